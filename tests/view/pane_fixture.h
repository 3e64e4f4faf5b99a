#pragma once
// A document object for pane tests (default settings, no wrapping, the counting macro
// recorder) and panes over it with recording windows.

#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/view/test_view_window.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

/// The configuration, made before the document that points at it.
struct CPaneConfig {
    CPaneConfig()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

class CPaneDoc : public CPaneConfig, public CBasicDoc {
public:
    CPaneDoc() : CBasicDoc(&m_config, nullptr), m_recorder(this) { m_pMacroRecorder = &m_recorder; }
    /// One line per entry (line feeds between them) into the new document, then the layout.
    void Load(const std::vector<std::u16string>& lines)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;  // not narrowed, as after NewDocument
        AppendTestLines(*this, lines, 2);
        ReCalcPos(true, 0, -1, false);
        m_bUnmodifiedEmpty = IsEmpty();  // as opened
    }
    std::u16string Line(int64_t y) { return GetLineText(y); }
    CConfigCore& Config() { return m_config; }
    /// The document's own wrap width, or this one when above 0.
    void PreReCalcPos() override
    {
        if (m_nFixedWrapWidth > 0)
            m_nMaxLineWidth.store(m_nFixedWrapWidth, std::memory_order_relaxed);
        else
            CBasicDoc::PreReCalcPos();
    }
    int32_t m_nFixedWrapWidth = 0;

    CCountingRecorder m_recorder;
};

/// A pane over a document with its recording window.
struct CTestPaneView {
    explicit CTestPaneView(CBasicDoc& doc) : view(&doc, &window) {}
    CTestViewWindow window;
    ov::CBasicView view;
    CViewData& data() { return view.m_ViewData; }
    CPointU Caret() const { return view.m_ViewData.m_ptLogicalCaret; }
};

/// A stream selection from `from` to `to`, the caret at `to`.
inline void SetStreamSelection(CTestPaneView& p, CPointU from, CPointU to)
{
    CViewData& d = p.data();
    d.m_ptSelStart = from;
    d.m_ptSelEnd = to;
    d.m_bSel = 1;
    p.view.SetLogicalCaretData(to, false);
}

/// A stream selection alone from `from` to `to`, the caret at `to`: any multi-selection or
/// box goes first.
inline void SelectStreamAlone(CTestPaneView& p, CPointU from, CPointU to)
{
    p.view.Deselect();
    p.data().m_bBox = 0;
    SetStreamSelection(p, from, to);
}

/// A caret alone at each point (given bottom first, as the multi-selection holds them),
/// with multi-selection on; the caret at the bottom one.
inline void CaretsAlone(CTestPaneView& p, const std::vector<CPointU>& bottomFirst)
{
    g_HostSettings.m_bEnableMultiSel = true;
    p.view.Deselect();
    CViewData& d = p.data();
    auto* sels = new std::vector<CSel>;
    for (const CPointU at : bottomFirst)
        sels->push_back(MakeSel(at, at, at));
    d.m_pSelArray = sels;
    d.m_bSel = 1;
    d.m_ptSelStart = d.m_ptSelEnd = bottomFirst.front();
    p.view.SetLogicalCaretData(bottomFirst.front(), false);
}

/// Host settings of a test, restored afterwards.
class CPaneSettingsGuard {
public:
    CPaneSettingsGuard() : m_saved(g_HostSettings) {}
    ~CPaneSettingsGuard() { g_HostSettings = m_saved; }

private:
    decltype(g_HostSettings) m_saved;
};

/// Lines "line0" ... of n lines.
inline std::vector<std::u16string> NumberedLines(int n)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < n; ++i) {
        const std::string s = "line" + std::to_string(i);
        lines.emplace_back(s.begin(), s.end());
    }
    return lines;
}

/// The document's lines with "|" between them.
inline std::u16string LinesJoined(CPaneDoc& doc)
{
    std::u16string text;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        text += (y ? u"|" : u"") + doc.Line(y);
    return text;
}

inline std::string PosText(CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

/// Every selection of the multi-selection in storage order ("multi (x,y)-(x,y) ...; "), or
/// nothing when there is none.
inline std::string SelArrayShown(const CViewData& d)
{
    std::string s;
    if (d.m_pSelArray) {
        s += "multi";
        for (const CSel& e : *d.m_pSelArray)
            s += " " + PosText({e.m_nStartPos, e.m_nStartLine}) + "-" + PosText({e.m_nEndPos, e.m_nEndLine});
        s += "; ";
    }
    return s;
}

/// What the user sees of the selection: every selection of a multi-selection, the plain
/// selection (top to bottom, " box" after a box) and the caret.
inline std::string ShownSelection(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::string s = SelArrayShown(d);
    // With a multi-selection its array is what shows; a selection of nothing shows as the
    // caret alone.
    if (d.m_bSel && !d.m_pSelArray) {
        CPointU top, bottom;
        pane.view.GetLogicalSelTopBottom(top, bottom, true);
        if (top.x != bottom.x || top.y != bottom.y)
            s += "sel " + PosText(top) + "-" + PosText(bottom) + (d.m_bBox ? " box" : "") + "; ";
    }
    return s + "caret " + PosText(d.m_ptLogicalCaret);
}

/// The walk of a seeded model check: steps calls of step(name, why), each taking one step,
/// naming it, and returning false with why on a difference from the reference; false at the
/// first such step, report then naming it, why, and the steps taken before it.
template <class TStep>
bool RunModelSteps(int steps, std::string& report, TStep&& step)
{
    std::ostringstream log;
    for (int i = 0; i < steps; ++i) {
        std::string name;
        if (!step(name, report)) {
            report = "step " + std::to_string(i) + " (" + name + "): " + report + "\n" + log.str();
            return false;
        }
        log << "  " << name << "\n";
    }
    return true;
}
