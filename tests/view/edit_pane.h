#pragma once
// An editing pane for the view core tests: a document that drops the pane's selection
// when the document asks for it and deletes a character for overwrite typing, hooks that
// delete a stream through the document as the pane does, and short text helpers.

#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <string>
#include <vector>

/// Hooks that delete a stream through the document, as the pane does.
class CEditHooks : public CTestViewHooks {
public:
    explicit CEditHooks(CViewCore& core) : CTestViewHooks(core), m_view(core) {}
    ov::HRESULT DeleteStringLogicalCheckMarkdown(CPointU caret, CPointU bottom) override
    {
        CPointU at = caret;
        const ov::HRESULT hr = m_view.m_pDoc->DeleteStringLogical(at, bottom, false, 0, false);
        m_view.SetLogicalCaretData(at, false);
        return hr;
    }
    CViewCore& m_view;
};

/// A document whose selection drop reaches the pane and whose overwrite deletion removes
/// the cluster at a position (a line end too unless asked to stop there).
class CEditDoc : public CViewDoc {
public:
    void EditDeselectAll(bool) const override
    {
        if (m_pHooks)
            m_pHooks->EditDeselect();
    }
    CPointU DeleteCharOverwrite(CPointU pos, bool& stopAtLineEnd) override
    {
        CStrLine* rec = GetStrLine(pos.y);
        if (!rec)
            return pos;
        const int64_t len = rec->GetLength();
        CPointU start = pos;
        if (pos.x < len) {
            const char16_t* text = rec->GetText();
            int64_t e = pos.x + 1;
            if (IsHighSurrogateUnit(text[pos.x]) && e < len && IsLowSurrogateUnit(text[e]))
                ++e;
            while (e < len && IsCombiningMark(text[e]))
                ++e;
            DeleteStringLogical(start, {e, pos.y}, false, 0, false);
            return start;
        }
        if (stopAtLineEnd || pos.y + 1 >= GetLineCount()) {
            stopAtLineEnd = false;
            return pos;
        }
        DeleteStringLogical(start, {0, pos.y + 1}, false, 0, false);
        return start;
    }
    CTestViewHooks* m_pHooks = nullptr;
};

/// Host settings of a test, restored afterwards.
class CHostSettingsGuard {
public:
    CHostSettingsGuard() : m_saved(g_HostSettings) {}
    ~CHostSettingsGuard() { g_HostSettings = m_saved; }

private:
    decltype(g_HostSettings) m_saved;
};

inline std::u16string LineOf(CDocCore& doc, int64_t line)
{
    CStrLine* rec = doc.GetStrLine(line);
    return rec && rec->GetText() ? std::u16string(rec->GetText(), size_t(rec->GetLength())) : std::u16string();
}

inline std::vector<std::u16string> AllLines(CDocCore& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(LineOf(doc, i));
    return out;
}

/// Printable form of a text: ASCII as is, other units as <XXXX>.
inline std::string Printable(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80 && c >= 0x20) {
            out += char(c);
        } else {
            char buf[12];
            snprintf(buf, sizeof buf, "<%04X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

/// A pane over an editing document, wired together.
struct CEditPane {
    CEditPane()
    {
        doc.m_pHooks = &hooks;
        g_HostSettings.m_bEnableMultiSel = true;
        g_HostSettings.m_bMultiselKeepSel = false;
        g_HostSettings.m_bOverwrite = false;
        g_HostSettings.m_bKeepCaretXPos = false;
    }
    void Load(const std::vector<std::u16string>& lines)
    {
        doc.AppendLines(lines);
        doc.ReCalcPos(true, 0, -1, false);
    }
    void Caret(CPointU p) { pane.core.SetLogicalCaretData(p, false); }
    void Select(CPointU a, CPointU b)
    {
        pane.data.m_bSel = 1;
        pane.data.m_ptSelStart = a;
        pane.data.m_ptSelEnd = b;
        Caret(b);
    }
    std::vector<CSel>& Array()
    {
        if (!pane.data.m_pSelArray)
            pane.data.m_pSelArray = new std::vector<CSel>;
        pane.data.m_bSel = 1;
        return *pane.data.m_pSelArray;
    }
    /// Types one unit or code point as the pane does.
    int Type(uint32_t ch)
    {
        if (!pane.core.InsertCharAllowedCore())
            return -1;
        const uint32_t unit = pane.core.InsertCharPrepareCore(hooks, ch);
        return unit ? pane.core.InsertCharCore(hooks, unit, 255, false) : 0;
    }
    bool Key(unsigned command) { return pane.core.OnMoveKeyCore(hooks, pane.data.m_sizeWindow, command); }
    CPointU CaretPos() const { return pane.data.m_ptLogicalCaret; }

    CHostSettingsGuard guard;
    CEditDoc doc;
    CTestPane pane{doc};
    CEditHooks hooks{pane.core};
};
