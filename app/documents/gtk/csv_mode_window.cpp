#include "app/documents/gtk/csv_mode_window.h"

#include "app/documents/csv_mode_switch.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace ov::gtk;

namespace {

std::function<void()>& WorkHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& WorkEndHook()
{
    static std::function<void()> hook;
    return hook;
}

// The switch's end on the main loop: the views told, the new mode's defaults, every pane
// laid out again; a failure other than the user's Stop said in words. Each pane is laid out
// once: one that the start or end of cell mode laid out already is not laid out again, and
// the status fields are filled once, as they stand at the end.
void Conclude(uint64_t id, int64_t linesBefore, ov::HRESULT status, const std::function<void(bool, bool)>& done,
              bool skipped = false)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    const bool stopped = status == ov::E_ABORT && !skipped;
    if (!doc || doc->Closed()) {
        if (done)
            done(false, stopped);
        return;
    }
    CBasicDoc& core = *doc->CoreDocument();
    const COVStatusHold hold(id);
    // The pane whose caret and selection the status shows (the one that had the keys) is told
    // of its caret last, so it stays the one shown.
    OvEditorView* const active = OVDocumentActivePane(id);
    // Each pane's layouts so far: a pane that turning cell mode on or off lays out is not laid
    // out again below. That is right only while turning cell mode on or off is the last change
    // of the switch's end that a layout reads (out of a mode the layout reads no headings).
    std::vector<std::pair<OvEditorView*, uint64_t>> panes;
    for (OvEditorView* pane : OVDocumentPanes(id))
        panes.emplace_back(pane, OVPaneEditsFollowed(pane));
    OVFinishCsvModeSwitch(core);
    // A new mode brings its heading lines and columns and, under "AutoCsvCell", cell mode:
    // the same step as a file opened in it.
    if (status == ov::S_OK)
        OVTakeCsvModeDefaults(core, OVOptionBool("AutoCsvCell"));
    const int64_t lines = core.GetLogicalLines();
    for (const auto& [pane, followed] : panes) {
        // Records split or joined: each caret stays on its line (or the last), nothing selected.
        if (lines != linesBefore && lines > 0) {
            const CPointU caret = OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret;
            OVSetCaretLogical(pane, caret.x, std::min<int64_t>(caret.y, lines - 1), false);
        }
        OVTextChanged(OVTextViewOf(pane));
        if (OVPaneEditsFollowed(pane) == followed)
            OVTextEdited(pane);
        if (pane != active)
            OVCaretMoved(pane);
    }
    for (const auto& entry : panes)
        if (entry.first == active)
            OVCaretMoved(active);
    if (skipped)
        OVShowStatusMessage(id, OVLocalized("The mode can be changed once the file has been read."), 2);
    else if (ov::Failed(status) && !stopped)
        OVShowStatusMessage(id, OVErrorCodeText(status), 2);
    if (done)
        done(!ov::Failed(status), stopped);
}

}  // namespace

void OVSetCsvModeSwitchWorkHookForTest(std::function<void()> hook)
{
    WorkHook() = std::move(hook);
}

void OVSetCsvModeSwitchWorkEndHookForTest(std::function<void()> hook)
{
    WorkEndHook() = std::move(hook);
}

bool OVStartDocumentCsvMode(uint64_t id, int64_t mode, std::function<void(bool ok, bool stopped)> done)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (!doc || doc->Closed()) {
        if (done)
            done(false, false);
        return false;
    }
    if (doc->Reading()) {
        OVShowStatusMessage(id, OVLocalized("The mode can be changed once the file has been read."), 2);
        if (done)
            done(false, false);
        return false;
    }
    CBasicDoc& core = *doc->CoreDocument();
    const int64_t linesBefore = core.GetLogicalLines();
    auto job = std::make_shared<COVCsvModeSwitch>();
    if (const ov::HRESULT prepared = OVPrepareCsvModeSwitch(core, mode, *job); prepared != ov::S_OK) {
        // Nothing to lay out (the mode it has), or a mode the table does not hold.
        Conclude(id, linesBefore, prepared, done);
        return !ov::Failed(prepared);
    }
    auto status = std::make_shared<ov::HRESULT>(ov::E_ABORT);
    const bool started = OVRunDocumentWorkInPlace(
        id, OVLocalized("Laying out the columns\u2026"),
        [job, status, hook = WorkHook(), endHook = WorkEndHook()](CDocumentRecord& record) {
            if (hook)
                hook();
            try {
                *status = OVRunCsvModeSwitch(record.Doc(), *job);
            } catch (const std::bad_alloc&) {
                *status = ov::E_OUTOFMEMORY;
            }
            if (endHook)
                endHook();
        },
        [id, linesBefore, status, done](bool ran) {
            // Work the queue skipped (the document closed or read): nothing changed, and
            // nobody stopped it.
            Conclude(id, linesBefore, ran ? *status : ov::E_ABORT, done, !ran);
        });
    if (!started) {
        if (done)
            done(false, false);
        return false;
    }
    return true;
}

bool OVSetDocumentCsvMode(uint64_t id, int64_t mode, bool* stopped, const std::function<void()>& meanwhile)
{
    if (stopped)
        *stopped = false;
    struct CEnd {
        bool finished = false, ok = false, stopped = false;
    };
    auto end = std::make_shared<CEnd>();
    const auto done = [end](bool ok, bool wasStopped) {
        end->finished = true;
        end->ok = ok;
        end->stopped = wasStopped;
    };
    const auto runMeanwhile = [&meanwhile] {
        if (meanwhile)
            meanwhile();
    };
    if (OVCoreOperationRunning()) {
        // Inside an operation's pump the work queue's end could not reach this loop: the
        // switch runs here, with the progress window.
        runMeanwhile();
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
        if (!doc || doc->Closed() || doc->Reading())
            return OVStartDocumentCsvMode(id, mode, {});  // refused, in words
        CBasicDoc& core = *doc->CoreDocument();
        const int64_t linesBefore = core.GetLogicalLines();
        COVCsvModeSwitch job;
        job.m_bShowProgress = true;
        ov::HRESULT status = OVPrepareCsvModeSwitch(core, mode, job);
        if (status == ov::S_OK)
            status = OVRunCsvModeSwitch(core, job);
        Conclude(id, linesBefore, status, done);
    } else if (OVStartDocumentCsvMode(id, mode, done)) {
        runMeanwhile();
        while (!end->finished)
            g_main_context_iteration(nullptr, TRUE);
    } else {
        runMeanwhile();
    }
    if (stopped)
        *stopped = end->stopped;
    return end->ok;
}
