/*
 * Carries out the batch commands' requests on the real window: settings and messages go to the
 * panel, and searches go to the editor pane of the document that a view id names. The methods that
 * work in a pane look it up afresh through PaneOf, so a view that has closed or is still loading
 * yields a status instead of a pane. Two things last between calls: the extraction documents, held
 * from NewExtractDocument until ShowExtracted or DropExtracted, and the count's progress, which
 * lives from BeginCountProgress to EndCountProgress and which CountString lends to the document.
 * BeginCombinedUndo hands back a closure that must run after the replaces to close the undo step.
 */
#include "app/find/gtk/find_panel_batch.h"

#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/batch_panel.h"
#include "app/find/find_errors.h"
#include "app/find/find_state.h"
#include "app/find/gtk/batch_list.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/filter_bar.h"
#include "app/find/gtk/find_panel.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/history/history_checkpoint.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"
#include "core/view/undo_mark.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace ov::gtk {

namespace {

// As a signed value this is -2147467259, so it can never be mistaken for the 0 that means no
// refusal.
constexpr int32_t Refused = int32_t(0x80004005u);
/// The progress window's title ("Working").
constexpr unsigned CountProgressTitle = 170;

/// The pane of the view's document the command works in, or the refusal.
OvEditorView* PaneOf(uint64_t view, int32_t& refusal)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(view);
    // The first reason that applies wins: no document, then a document still being read. Only a 0
    // here lets the pane be looked up.
    refusal = !doc ? Refused : doc->Reading() ? OVFindStillReading : 0;
    OvEditorView* pane = refusal ? nullptr : OVFindTargetPane(view);
    // With this, a null pane always comes with a nonzero refusal and a real pane with 0, so
    // callers need to test just one of the two.
    if (!refusal && !pane)
        refusal = Refused;
    return pane;
}

}  // namespace

COVFindPanelBatchHost::COVFindPanelBatchHost(OVFindPanel& panel) : m_panel(panel) {}

// Releases the extraction documents that were neither shown nor dropped. The map is destroyed only
// after this body, so each document is still held here while its id is released.
COVFindPanelBatchHost::~COVFindPanelBatchHost()
{
    for (const auto& [id, doc] : m_extracts)
        OVReleaseExtracted(id);
}

uint64_t COVFindPanelBatchHost::PanelFlags()
{
    // Selection only and wrap around are the page's own boxes: a page without one counts it off,
    // so that no hidden setting of another page decides what a batch command changes.
    uint64_t flags = OVFindBar::FindFlags();
    // Both bits are overwritten whatever FindFlags gave. With IDC_SEL_ONLY ticked and IDC_AROUND
    // missing from the page, ovFindReplaceSelOnly ends up set and ovFindAround cleared; the other
    // bits pass through unchanged.
    for (const auto& [id, bit] : {std::pair<std::string_view, uint64_t>{"IDC_SEL_ONLY", ovFindReplaceSelOnly},
                                  std::pair<std::string_view, uint64_t>{"IDC_AROUND", ovFindAround}})
        flags = Option(id) ? flags | bit : flags & ~bit;
    return flags;
}

bool COVFindPanelBatchHost::Option(std::string_view id)
{
    // Only the current page's own control: a control the page lacks answers off.
    return m_panel.Option(id);
}

bool COVFindPanelBatchHost::ReplacePage()
{
    return m_panel.ShowsReplace();
}

void COVFindPanelBatchHost::ShowMessage(const std::string& text, bool error)
{
    m_panel.ShowMessage(text, error);
}

void COVFindPanelBatchHost::Beep()
{
    OVBeep(2);
}

// A panel without a batch list counts as having 0 rows.
int64_t COVFindPanelBatchHost::RowCount()
{
    return m_panel.BatchList() ? m_panel.BatchList()->List().Model().RowCount() : 0;
}

void COVFindPanelBatchHost::SelectRow(int64_t row)
{
    if (OVBatchList* list = m_panel.BatchList())
        list->List().SetSelectedRow(row);
}

// The widget last given to SetSender goes along with the command, so it has to be set before the
// command is run. Without a list the answer is false.
bool COVFindPanelBatchHost::ListCommand(std::string_view id)
{
    return m_panel.BatchList() && m_panel.BatchList()->Command(id, m_sender);
}

// The menu hangs from the sender, so with none set nothing pops up.
void COVFindPanelBatchHost::PopUpExtractMenu()
{
    if (m_sender)
        OVPopUpBatchExtractMenu(m_sender);
}

void COVFindPanelBatchHost::CloseIfFinished()
{
    if (m_panel.Option("IDC_CLOSE_FINISHED"))
        m_panel.Close();
}

void COVFindPanelBatchHost::ShowBatchItems()
{
    if (OVBatchList* list = m_panel.BatchList())
        list->ShowItems();
}

bool COVFindPanelBatchHost::AsksBeforeSearch(const std::u16string& find, uint64_t flags)
{
    // The leading :: picks the OVFindPanel at global scope. Without it the name would mean
    // ov::gtk::OVFindPanel, the window class behind m_panel.
    return ::OVFindPanel::NeedsSeparateCRLF(find, flags) && OVOptionInt("PromptSeparateCRLF") != 0;
}

void COVFindPanelBatchHost::AskBeforeSearch(const std::u16string& find, uint64_t, std::function<void(bool go)> answered)
{
    m_panel.AskSeparateCRLF(find, std::move(answered));
}

std::optional<std::vector<OVBatchItem>> COVFindPanelBatchHost::EnabledItems()
{
    return OVBatchPanel::Shared().EnabledItemsShowingErrorIn(reinterpret_cast<_GtkWindow*>(m_panel.Window()));
}

std::string COVFindPanelBatchHost::BatchPanelMessage()
{
    return OVBatchPanel::Shared().Message();
}

uint64_t COVFindPanelBatchHost::DocumentView()
{
    return OVFindPanel::DocumentView();
}

uint64_t COVFindPanelBatchHost::DocumentViewOrNil()
{
    return OVFindPanel::DocumentViewOrNil();
}

std::vector<uint64_t> COVFindPanelBatchHost::GroupDocumentViews(uint64_t view)
{
    return OVGroupDocuments(view);
}

// The reason for a refusal is dropped here: a closed document, one still being read and one
// without a pane all answer false.
bool COVFindPanelBatchHost::HasSearchRange(uint64_t view)
{
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    return pane && OVCoreViewOf(pane)->HasSearchRange();
}

void COVFindPanelBatchHost::ShowFindError(uint64_t view, int32_t status)
{
    OVShowFindError(view, status);
}

void COVFindPanelBatchHost::ClearStatusMessage(uint64_t view)
{
    OVShowStatusMessage(view, "", 0);
}

void COVFindPanelBatchHost::ShowFoundStatus(uint64_t view, const std::string& message)
{
    // The message (emptied without one), then why the highlight the batch set cannot show a
    // line too long for one of its expressions, as the finds of one string say.
    OVShowFoundWords(view, message);
}

void COVFindPanelBatchHost::SelectView(uint64_t view)
{
    OVSelectDocument(view);
}

// A refusal comes back through the same return value as the find's own status, so the caller has
// one number to check and to hand to ShowFindError.
int32_t COVFindPanelBatchHost::FindBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, bool next,
                                         bool around)
{
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    return pane ? OVFindBatch(pane, items, next, around) : refusal;
}

// The count is zeroed before anything can refuse, so after a failure the caller does not read a
// figure left from an earlier item. This holds for the other counting methods below too, and count
// must not be null in any of them.
int32_t COVFindPanelBatchHost::ReplaceBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items,
                                            uint64_t flags, int64_t* count)
{
    *count = 0;
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    return pane ? OVReplaceBatch(pane, items, flags | ovFindNext, count) : refusal;
}

// ovFindBookmark is added here, so the caller's flags need not carry it.
int32_t COVFindPanelBatchHost::BookmarkAllString(uint64_t view, const std::u16string& find, uint64_t flags,
                                                 int64_t* count)
{
    *count = 0;
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    return pane ? OVBookmarkAllString(pane, find, flags | ovFindNext | ovFindBookmark, count) : refusal;
}

int32_t COVFindPanelBatchHost::ReplaceAllString(uint64_t view, const std::u16string& find, const std::u16string& replace,
                                                uint64_t flags, int64_t* count)
{
    *count = 0;
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    if (!pane)
        return refusal;
    // A document that cannot be changed is refused before anything is tried.
    if (!OVCanEdit(pane))
        return Refused;
    return OVReplaceAllString(pane, find, replace, flags | ovFindNext, count);
}

// Without a progress the count runs directly. With one, the document's progress pointer is swapped
// for the length of this call and put back on the way out.
int32_t COVFindPanelBatchHost::CountString(uint64_t view, const std::u16string& find, uint64_t flags, int64_t* count)
{
    *count = 0;
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    if (!pane)
        return refusal;
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(view);
    if (!m_progress || !doc)
        return OVCountString(pane, find, flags | ovFindNext, count);
    // The count reports to the count's progress while it runs (the document's own is set aside),
    // so that Cancel stops it inside an item, not only between items.
    CBasicDoc& core = *doc->CoreDocument();
    // A destructor does the putting back, so it also happens if the count leaves by an exception.
    // The doc pointer above is declared earlier and so destroyed later, which keeps the core alive
    // until then.
    struct CRestore {
        CBasicDoc& doc;
        CDocProgress* own;
        ~CRestore() { doc.m_pProgress = own; }
    } restore{core, core.m_pProgress};
    // The old pointer has to be saved in restore before this line overwrites it. The document only
    // borrows the dialog; m_progress owns it, and EndCountProgress destroys it.
    core.m_pProgress = m_progress.get();
    return OVCountString(pane, find, flags | ovFindNext, count);
}

// There are three outcomes: 0 with end set when the step is open, 0 with end empty when there is
// no pane or document, and a nonzero status with end empty when opening failed. The caller has to
// test end before calling it.
int32_t COVFindPanelBatchHost::BeginCombinedUndo(uint64_t view, std::function<void()>& end)
{
    end = {};
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    std::shared_ptr<COVDocument> doc = OVDocumentOf(view);
    ov::CBasicView* paneView = pane ? OVCoreViewOf(pane) : nullptr;
    if (!paneView || !doc)
        return 0;  // nothing to open: the replace in it refuses by itself
    // The caret and selections go in front of the step, so that its one undo gives them back
    // with the text (the replaces inside record none while the step is held open). When the
    // items replaced nothing, the record goes and the history is as it was.
    struct CStep {
        // Keeps the document alive for as long as the closure exists. Being declared before the
        // checkpoint, it is also destroyed after it.
        std::shared_ptr<COVDocument> doc;
        std::optional<CHistoryCheckpoint> checkpoint;
        CHistoryMark before;
        CUndoMark recorded;
    };
    CBasicDoc& core = *doc->CoreDocument();
    OVBeginCombinedUndo(pane);
    std::shared_ptr<CStep> step;
    // Making the step, taking the checkpoint and recording the selection can each run out of
    // memory. The scope turns that into a status, so the combined undo begun above can be taken
    // back below.
    const int32_t status = RunNoMemoryScope([&] {
        // Raised before the step is made, so the failure branch must cope with a null step as well
        // as with one lacking a checkpoint.
        if (paneView->m_bReplaceNoMemoryForTest)
            RaiseNoMemory();
        step = std::make_shared<CStep>();
        // Taken before the selection is recorded, so that restoring it also covers that record.
        step->checkpoint.emplace(core);
        step->before = paneView->SaveHistorySel(0);
    });
    CEditState& state = core.GetEditState();
    if (status != 0) {
        // Nothing opened: the history as it was, the document untouched.
        if (step && step->checkpoint)
            step->checkpoint->Restore();
        state.m_nCombineUndo = 0;
        state.m_bNewUndoGroup = true;
        return status;
    }
    // core stays a valid reference after this move, because the step now holds the document.
    step->doc = std::move(doc);
    // Marked after the selection record went in; marked any earlier, that record would itself
    // count as a change and an empty step would stay in the history.
    step->recorded = CUndoMark::Of(core);
    // The step ends on the document it was opened on, whatever became of the tab or its panes.
    end = [step] {
        CBasicDoc& core = *step->doc->CoreDocument();
        // The checkpoint is settled once and then cleared, so a second call of end merely sets the
        // two undo fields again.
        if (step->checkpoint) {
            if (step->recorded.NothingRecordedSince(core)) {
                // Nothing was replaced: the selection record is taken back to the mark from before
                // it, and only then is the checkpoint restored.
                core.UndoHistory(step->before);
                step->checkpoint->Restore();
            } else {
                step->checkpoint->Commit();
            }
            step->checkpoint.reset();
        }
        CEditState& state = core.GetEditState();
        state.m_nCombineUndo = 0;
        state.m_bNewUndoGroup = true;
    };
    return 0;
}

// Returns 0 when no document could be made. Otherwise the map shares ownership until the id is
// passed to ShowExtracted or DropExtracted.
uint64_t COVFindPanelBatchHost::NewExtractDocument(uint64_t view)
{
    std::shared_ptr<COVDocument> doc = OVNewExtractDocument(view);
    if (!doc)
        return 0;
    // Read before the move in the next step, which leaves doc empty.
    const uint64_t id = doc->Id();
    m_extracts[id] = std::move(doc);
    return id;
}

int32_t COVFindPanelBatchHost::ExtractBatch(uint64_t view, const std::vector<CBasicDoc::CMultiItem>& items, bool replace,
                                            uint64_t flags, const std::u16string& separator, uint64_t into,
                                            int64_t* count)
{
    *count = 0;
    // Only an id from NewExtractDocument that is still pending is accepted. Any other is refused
    // before the source view is even looked at.
    const auto found = m_extracts.find(into);
    if (found == m_extracts.end())
        return Refused;
    int32_t refusal = 0;
    OvEditorView* pane = PaneOf(view, refusal);
    if (!pane)
        return refusal;
    return OVExtractBatch(pane, items, replace, flags | ovFindNext, separator,
                          *found->second->CoreDocument(), count);
}

bool COVFindPanelBatchHost::ShowExtracted(uint64_t document)
{
    // Once the entry is gone, the destructor no longer releases this document, which now belongs
    // on screen.
    m_extracts.erase(document);
    return OVShowExtracted(document) != 0;
}

void COVFindPanelBatchHost::DropExtracted(uint64_t document)
{
    // Removed from the map as well as released, so that the destructor does not release the same
    // id again.
    m_extracts.erase(document);
    OVReleaseExtracted(document);
}

std::optional<std::u16string> COVFindPanelBatchHost::BatchSeparator()
{
    return OVBatchOptions::BatchSeparator();
}

bool COVFindPanelBatchHost::FilterBarShown(uint64_t view)
{
    return OVFilterBarShown(view);
}

void COVFindPanelBatchHost::ShowFilterBar(uint64_t view)
{
    OVShowFilterBar(view);
}

// An empty list and no list differ: an empty vector is still a value and goes through the view,
// while nullopt reaches only a filter bar that already exists.
void COVFindPanelBatchHost::SetFilterConditions(uint64_t view, std::optional<std::vector<OVFilterCondition>> conditions)
{
    if (conditions)
        OVSetFilterBarConditions(view, std::move(*conditions));
    else if (OvFilterBar* bar = OVFilterBarOf(view))
        OVFilterBarSetConditions(bar, std::nullopt);
}

void COVFindPanelBatchHost::AbortFilter(uint64_t view)
{
    OVAbortFilterBar(view);
}

void COVFindPanelBatchHost::ApplyFilter(uint64_t view)
{
    OVApplyFilterBar(view);
}

std::string COVFindPanelBatchHost::FilterMessage(uint64_t view)
{
    OvFilterBar* bar = OVFilterBarOf(view);
    return bar ? OVFilterBarMessage(bar) : std::string();
}

// One stage is planned per item. The stage count is an int32_t, so a larger size is capped: 3
// items give 3 stages, 3000000000 would give 2147483647.
void COVFindPanelBatchHost::BeginCountProgress(size_t items)
{
    m_progress = std::make_unique<CProgressDlg>();
    m_progress->Begin(CountProgressTitle, Utf8ToU16(OVLocalized("Counting the matches")).c_str(), true, false, false);
    m_progress->m_nStages = int32_t(std::min<size_t>(items, INT32_MAX));
}

bool COVFindPanelBatchHost::CountStep(size_t index)
{
    if (!m_progress)
        return true;
    // The first item runs in the stage that is current from the start, so 3 items advance the
    // progress just twice, at index 1 and 2.
    if (index > 0)
        m_progress->NextStage(0);
    return m_progress->CheckCancel();
}

// Also fine without a progress begun. After the reset CountString counts directly again.
void COVFindPanelBatchHost::EndCountProgress()
{
    if (m_progress)
        m_progress->End();
    m_progress.reset();
}

}  // namespace ov::gtk
