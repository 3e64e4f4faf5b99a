#pragma once
// What the window tests of a long undo share: the replay's clock that runs a second on at
// every read with the progress window shown at once (CEveryReportAtOnce), the one long step
// they undo (an "x" typed on every line), documents of lines "ab", the progress window that
// runs steps at the first report the panel shows at (COnceShown), keys sent to a window
// while the undo runs, taken by its pump, and a document's panes kept frozen by work of
// another thread (CFrozenByWork).

#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/dialogs/progress/progress_model.h"
#include "app/documents/gtk/document_window.h"
#include "core/document/basic_doc.h"
#include "core/document/history/replay_clock.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/document/forwarding_progress_window.h"

#include <gdk/gdk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ov::gtk::undotest {

/// A clock a second further on at every read: every report the records allow is made.
inline int64_t FastClock()
{
    static int64_t now = 0;
    return now += 1000;
}

/// While it lives, the replay reads the clock a second further on at every read and the
/// progress window shows at once, so every report the records allow is made and seen; the
/// clock and the delay are given back however the case ends.
class CEveryReportAtOnce {
public:
    CEveryReportAtOnce()
    {
        ov::history::SetReplayClockForTest(FastClock);
        OVSetProgressShowDelayForTest(0);
    }
    ~CEveryReportAtOnce()
    {
        ov::history::SetReplayClockForTest(nullptr);
        OVSetProgressShowDelayForTest(ov::OVProgressDefaultDelayMs);
    }
    CEveryReportAtOnce(const CEveryReportAtOnce&) = delete;
    CEveryReportAtOnce& operator=(const CEveryReportAtOnce&) = delete;
};

/// The text of lines lines "ab".
inline std::string LinesOfAb(int64_t lines)
{
    std::string text;
    text.reserve(size_t(lines) * 3);
    for (int64_t y = 0; y < lines; ++y)
        text += "ab\n";
    return text;
}

/// One undo step typing an "x" on each line but the empty last one (a script's combined
/// undo): at column 1, on the first line at firstColumn.
inline void TypeXOnEveryLine(CBasicDoc& doc, int64_t firstColumn = 1)
{
    const int64_t lines = doc.GetLineCount();
    CEditState& state = doc.GetEditState();
    state.m_bNewUndoGroup = true;
    state.m_nCombineUndo = 2;
    for (int64_t y = 0; y + 1 < lines; ++y)
        doc.InsertCharLogical({y == 0 ? firstColumn : 1, y}, u'x', 0xFF, false);
    doc.GetMacroRecorder()->FinishInsert(true);
    state.m_nCombineUndo = 0;
    state.m_bNewUndoGroup = true;
}

/// The progress window as the user meets it: every call goes on to the application's own
/// window; the reports are counted, and at the first report the panel shows at, steps run
/// once (inside the operation).
class COnceShown final : public ov::test::CForwardingProgressWindow {
public:
    explicit COnceShown(std::function<void()> steps) : m_steps(std::move(steps)) {}

    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        ++m_reports;
        const bool goOn = Previous().SetPos(p, pos, part, usePart);
        if (!m_ran && OVProgressPanel()) {
            m_ran = true;
            m_steps();
        }
        return goOn;
    }

    int m_reports = 0;
    bool m_ran = false;

private:
    std::function<void()> m_steps;
};

/// Keys (xdotool names) to the window of xid, given the focus first (a key sent to another
/// one is a synthetic event the toolkit drops), while an operation runs: they reach this
/// process and its pump takes them.
inline bool KeysDuringTheOperation(const std::string& xid, const std::vector<std::string>& keys)
{
    std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    const bool sent = GtkTestXDo(xid, args);
    gdk_display_sync(gdk_display_get_default());
    for (int k = 0; k < 50; ++k)
        OVPumpOperationEvents();
    return sent;
}

/// While it lives, work of another thread runs on a document in place and keeps its panes
/// frozen until Release. What the worker and the end share is owned by both, and the
/// destructor releases the work and waits for its end, so a check that fails and returns
/// early leaves no worker behind and nothing pointing into a gone frame.
class CFrozenByWork {
public:
    /// Starts the work on document id and waits until it runs (Started tells whether it did).
    explicit CFrozenByWork(uint64_t id) : m_shared(std::make_shared<CShared>())
    {
        const std::shared_ptr<CShared> shared = m_shared;
        const auto work = [shared](CDocumentRecord&) {
            shared->started = true;
            // Bounded only so that a failed case lets the worker go.
            for (int i = 0; !shared->release && i < int(GtkTestPatience * 1000); ++i)
                g_usleep(1000);
        };
        m_started = OVRunDocumentWorkInPlace(id, "Working", work, [shared](bool) { shared->ended = true; }) &&
                    SpinUntil([&] { return shared->started.load(); });
    }
    ~CFrozenByWork()
    {
        Release();
        if (m_started)
            SpinUntil([this] { return Ended(); });
    }
    CFrozenByWork(const CFrozenByWork&) = delete;
    CFrozenByWork& operator=(const CFrozenByWork&) = delete;

    bool Started() const { return m_started; }
    /// Lets the work end (its panes thaw on the main loop).
    void Release() { m_shared->release = true; }
    /// Whether the work's end has run on the main loop.
    bool Ended() const { return m_shared->ended; }

private:
    struct CShared {
        std::atomic<bool> started {false}, release {false};
        bool ended = false;  // main loop only
    };
    std::shared_ptr<CShared> m_shared;
    bool m_started = false;
};

/// An application of its own for the long-undo cases.
class CLongUndoFixture : public findtest::CDocumentFindFixture {
protected:
    /// Opens a document named name of lines lines "ab" and waits until it is read and shown
    /// (0 when it was not).
    uint64_t OpenLines(const std::string& name, int64_t lines)
    {
        const uint64_t id = Open(name, LinesOfAb(lines));
        return SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }) ? id : 0;
    }
    GtkWidget* TextWidget(uint64_t id) { return GTK_WIDGET(OVTextViewOf(Pane(id))); }
};

}  // namespace ov::gtk::undotest
