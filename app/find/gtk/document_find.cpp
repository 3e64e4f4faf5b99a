// The find bar's owner: one bar per document page, made at first use in the slot above the
// panes; the finds, counts and messages of the bar and of the find commands.

#include "app/find/gtk/document_find.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/csv/gtk/csv_dialogs.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/extract_options.h"
#include "app/find/find_errors.h"
#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/range_sheets.h"
#include "app/find/number_range.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/extract_menus.h"
#include "app/find/gtk/find_bar.h"
#include "app/find/gtk/find_panel.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/colour/color_pos.h"
#include "core/document/colour/find_hilite_refusal.h"
#include "core/document/find/find_setup.h"
#include "core/runtime/host/find_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/view/basic_view.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ov::gtk {

namespace {

constexpr int32_t NotFound = 1;
constexpr uint32_t Cancelled = 0x80004004u;
constexpr uint32_t NotImplemented = 0x80004001u;
constexpr uint32_t BadArgument = 0x80070057u;
constexpr uint32_t BadRegex = 0xA0000040u;
constexpr uint32_t NoSelection = 0xA0000012u;
// A document with no editor pane to work in (closed, or not shown in one): a general failure,
// whose words say the document cannot be changed now.
constexpr int32_t NoEditor = int32_t(0x80004005u);
/// Matches asked for per page while counting (their texts are not kept).
constexpr int64_t CountPage = 1 << 16;

/// The document's progress while a count goes page by page: each page begins, restarts and
/// ends it as its own display, while the count's window stays as it is; the positions the
/// search reports inside a page reach the count's window, and its Cancel stops the search
/// there.
class CCountPageProgress : public CDocProgress {
public:
    explicit CCountPageProgress(CDocProgress& count) : m_count(count) {}
    void Begin(unsigned, const char16_t*, bool, bool, bool) override
    {
        m_nStartTime = m_nLastTime = m_count.m_nLastTime;
        m_nLastPos = -1;
    }
    bool Step() override { return Cancel(m_count.Step()); }
    bool CheckCancel() override { return Cancel(m_count.CheckCancel()); }
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        m_nLastPos = pos;
        const bool goOn = Cancel(m_count.ReportPos(pos, total, usePart));
        m_nLastTime = m_count.m_nLastTime;
        return goOn;
    }

private:
    bool Cancel(bool goOn)
    {
        if (!goOn || m_count.m_bCancel.load(std::memory_order_relaxed))
            m_bCancel = true;
        return !m_bCancel;
    }
    CDocProgress& m_count;
};

/// Sets a document's progress object for a while, given back however the scope ends.
struct CProgressSwap {
    CProgressSwap(CBasicDoc& doc, CDocProgress* progress) : m_doc(doc), m_own(doc.m_pProgress)
    {
        doc.m_pProgress = progress;
    }
    ~CProgressSwap() { m_doc.m_pProgress = m_own; }
    CProgressSwap(const CProgressSwap&) = delete;
    CProgressSwap& operator=(const CProgressSwap&) = delete;
    CBasicDoc& m_doc;
    CDocProgress* m_own;
};
/// The progress window's title ("Working") and its line message ("Line %s: %s of %s") while
/// counting.
constexpr unsigned CountProgressTitle = 170;
constexpr uint16_t CountProgressMessage = 202;
/// The beep level of a failed find.
constexpr int FindBeepLevel = 2;

std::map<uint64_t, OvFindBar*>& Bars()
{
    static std::map<uint64_t, OvFindBar*> bars;
    return bars;
}

struct CIncremental {
    uint64_t id = 0;
    guint source = 0;
    int waits = 0;  // idles passed over because input was pending
};
/// The most idles an incremental find waits for pending input: a source that is always
/// ready (an animation) must not starve it.
constexpr int MaxIncrementalWaits = 16;
CIncremental g_incremental;

void FocusText(uint64_t id)
{
    if (OvEditorView* pane = OVFindTargetPane(id))
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
}

// A find of text with flags the core can run: 0, or the status the find would fail with.
int32_t CheckFind(CBasicDoc& doc, const std::u16string& text, uint64_t flags)
{
    if (text.empty())
        return NotFound;
    CFindSetup setup;
    const int32_t status = doc.SetupFind(text.c_str(), flags, setup);
    if (uint32_t(status) == BadArgument)
        return (flags & ovFindReplaceRegExp) ? int32_t(BadRegex) : NotFound;
    return status < 0 ? status : 0;
}

// Whether doc holds a match of text anywhere: 1 none, 0 one, or the failure.
int32_t HasMatch(CBasicDoc& doc, const std::u16string& text, uint64_t flags)
{
    CFindMatchesResult result;
    const int32_t status = doc.FindMatchesPage(text.c_str(), flags | ovFindNext, nullptr, nullptr, 1, 0, result, nullptr);
    if (status < 0)
        return status;
    return result.m_nMatches > 0 ? 0 : NotFound;
}

// Whether the pane's Replace with find, replace and flags replaces its selection itself (1;
// any other selection is first moved to the next match: 0), judged by the pane with the
// preparation its Replace uses; below 0 the judgement failed.
int32_t SelectionIsMatch(OvEditorView* pane, const std::u16string& find, const std::u16string& replace,
                         uint64_t flags)
{
    ov::CBasicView* view = OVCoreViewOf(pane);
    if (!view)
        return 0;
    const CViewData& d = view->m_ViewData;
    if (!d.m_bSel || d.m_bBox || d.m_pSelArray)
        return 0;
    return view->SelectionIsMatch(find.c_str(), replace.c_str(), (flags & ~ovFindReplaceSelOnly) | ovFindNext);
}

// The tabs after (forward) or before the current one, nearest first, wrapping round.
std::vector<uint64_t> OtherTabs(uint64_t id, bool forward)
{
    std::vector<uint64_t> tabs = OVDocumentsIn(OVDocumentWindow(id));
    const auto at = std::find(tabs.begin(), tabs.end(), id);
    if (at == tabs.end())
        return {};
    std::rotate(tabs.begin(), at, tabs.end());
    tabs.erase(tabs.begin());
    if (!forward)
        std::reverse(tabs.begin(), tabs.end());
    return tabs;
}

// The search in the window's other tabs, then (with wrap) in the current one from its far end.
int32_t FindInOtherTabs(uint64_t id, const std::u16string& text, uint64_t flags, bool forward)
{
    for (uint64_t other : OtherTabs(id, forward)) {
        OvEditorView* pane = OVFindTargetPane(other);
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(other);
        if (!pane || !doc || doc->Reading())  // half a text is no answer
            continue;
        const int32_t has = HasMatch(*doc->CoreDocument(), text, flags);
        if (has < 0)
            return has;
        if (has == NotFound)
            continue;
        const int32_t status = OVFindStringFromTop(pane, text, flags, forward);
        if (status == 0)
            OVSelectDocument(other);
        return status;
    }
    return NotFound;
}

// The ranges a selection-only count looks in: the pane's search range (the range of the last
// find in the selection), else the selection itself, which stays a selection (the count makes
// no search range of it); none without either.
std::optional<std::vector<CFindMatchesRange>> CountRanges(OvEditorView* pane)
{
    CBasicView& view = *OVCoreViewOf(pane);
    if (!view.HasSearchRange())
        return std::nullopt;
    CBasicDoc::CReplaceRange range;
    const bool made = view.GetSearchRange(range);
    std::vector<CFindMatchesRange> ranges;
    if (range.m_pSels && !range.m_pSels->empty()) {
        for (const CSel& sel : *range.m_pSels) {
            CPointU start{sel.m_nStartPos, sel.m_nStartLine}, end{sel.m_nEndPos, sel.m_nEndLine};
            if (PosLess(end, start))
                std::swap(start, end);
            if (PosLess(start, end))
                ranges.push_back(CFindMatchesRange{start, end, 0});
        }
    } else {
        CPointU top = range.m_ptTop, bottom = range.m_ptBottom;
        if (range.m_bCells) {
            top = view.m_pDoc->CellToLogical(range.m_ptTop, nullptr);
            int32_t endColumn = 0;
            bottom = view.m_pDoc->CellToLogical(range.m_ptBottom, &endColumn);
            bottom.x = endColumn;
        }
        ranges.push_back(CFindMatchesRange{top, bottom, uint8_t(range.m_nSelType == 1)});
    }
    if (made)
        view.SearchDeselect();
    return ranges;
}

void ShowMessage(uint64_t id, const std::string& text, int highlight)
{
    OVShowStatusMessage(id, text, highlight);
    if (OvFindBar* bar = OVFindBarOf(id))
        OVFindBarShowMessage(bar, text);
}

}  // namespace

void OVShowFoundWords(uint64_t id, std::string message, int highlight)
{
    if (const std::string words = OVFindHighlightWords(id); !words.empty()) {
        message = message.empty() ? words : message + " " + words;
        highlight = 3;
    }
    ShowMessage(id, message, highlight);
}

namespace {

// The bar's find next or previous (`findBar:findNext:`).
void FindFromBar(uint64_t id, bool forward)
{
    OVFindBar::SetFromBar(true);
    const std::u16string text = OVFindBar::FindString();
    const uint64_t flags = OVFindBar::FindFlags();
    const int32_t status = OVFindForward(id, forward, OVFindBar::AllDocuments(), (flags & ovFindReplaceSelOnly) != 0);
    // The tab with the match is the current one now.
    const uint64_t current = OVFindBar::AllDocuments() ? OVCurrentDocumentId() : id;
    if (status == 0) {
        OVShowFoundWords(current, "", 0);
        OVFindBar::AddRecentFindString(text);
        if (OVFindBar::CountMatches())
            OVCountMatches(current, OVFindBar::AllDocuments(), true);
    } else {
        OVShowFindError(id, status);
    }
    OVFindBar::SetFromBar(false);
    OvFindBar* bar = OVFindBarOf(current);
    if (OVOptionBool("FindBarFocusView") && bar && OVFindBarHasFocus(bar))
        FocusText(current);
}

// The bar's replace and replace all (`findBarReplace:`, `findBarReplaceAll:`): both strings
// join the bar's histories, the pair with them, once the replace found its string.
void ReplaceFromBar(uint64_t id, bool all)
{
    OVFindBar::SetFromBar(true);
    const std::u16string find = OVFindBar::FindString(), replace = OVFindBar::ReplaceString();
    const bool allDocuments = OVFindBar::AllDocuments();
    const int64_t result = all ? OVReplaceAllMatches(id, allDocuments) : OVReplaceNext(id, allDocuments);
    if (all ? result > 0 : result == 0) {
        OVFindBar::AddRecentFindString(find);
        OVFindBar::AddRecentReplaceString(replace);
    }
    OVFindBar::SetFromBar(false);
}

// Runs the incremental find once no input waits: keys typed during a scan coalesce.
gboolean RunIncremental(gpointer)
{
    if (g_main_context_pending(nullptr) && ++g_incremental.waits < MaxIncrementalWaits)
        return G_SOURCE_CONTINUE;
    g_incremental.source = 0;
    g_incremental.waits = 0;
    const uint64_t id = std::exchange(g_incremental.id, 0);
    const int32_t status = OVFindIncremental(id);
    if (status == NotFound || status < 0) {
        ShowMessage(id, OVFindErrorText(status), status == NotFound ? 2 : 3);
    } else {
        OVShowFoundWords(id, "", 0);
    }
    return G_SOURCE_REMOVE;
}

void ScheduleIncremental(uint64_t id)
{
    g_incremental.id = id;
    if (!g_incremental.source)
        g_incremental.source = g_idle_add(RunIncremental, nullptr);
}

void CloseFromBar(uint64_t id)
{
    FocusText(id);
    if (OVOptionBool("FindBarEscClose"))
        OVHideFindBar(id);
}

/// Runs then, once the sheet that ended has gone, only while the document still shows its
/// bar: a sheet ended by its window's closing changes nothing.
void WhileOpen(uint64_t id, std::function<void()> then)
{
    auto* pending = new std::pair<uint64_t, std::function<void()>>(id, std::move(then));
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
                        auto* p = static_cast<std::pair<uint64_t, std::function<void()>>*>(data);
                        if (OVFindBarOf(p->first) && OVDocumentOf(p->first))
                            p->second();
                        return G_SOURCE_REMOVE;
                    },
                    pending, [](gpointer data) { delete static_cast<std::pair<uint64_t, std::function<void()>>*>(data); });
}

void Act(uint64_t id, EFindBarAction action)
{
    switch (action) {
    case EFindBarAction::FindNext:
    case EFindBarAction::FindPrevious: FindFromBar(id, action == EFindBarAction::FindNext); break;
    case EFindBarAction::Count:
        OVFindBar::SetFromBar(true);
        OVCountMatches(id, OVFindBar::AllDocuments());
        OVFindBar::SetFromBar(false);
        break;
    case EFindBarAction::FuzzyConfirm:
        // Cancel turns fuzzy find off again.
        OVFuzzyOptions::TurnOnForWindow(OVDocumentWindow(id), [id](int result) {
            if (result == 0)
                WhileOpen(id, [] { OVFindBar::SetFindFlags(OVFindBar::FindFlags() & ~ovExFindFuzzy); });
        });
        break;
    case EFindBarAction::NumberRange:
        // The range replaces the find text; Cancel turns number range off again.
        if (OVNumberRange::ShowsDialog())
            OVNumberRange::BeginSheetForWindow(OVDocumentWindow(id), OVFindBar::FindString(),
                                               [id](std::optional<std::u16string> range) {
                                                   WhileOpen(id, [range] {
                                                       if (range)
                                                           OVFindBar::SetFindString(*range);
                                                       else
                                                           OVFindBar::SetFindFlags(OVFindBar::FindFlags() & ~ovExFindNumberRange);
                                                   });
                                               });
        break;
    case EFindBarAction::Advanced:
        if (const std::string refusal = ov::gtk::OVFindPanel::ShowAdvancedForWindow(OVDocumentWindow(id)); !refusal.empty()) {
            ShowMessage(id, refusal, 3);
            OVBeep(1);
        }
        break;
    case EFindBarAction::Replace:
    case EFindBarAction::ReplaceAll: ReplaceFromBar(id, action == EFindBarAction::ReplaceAll); break;
    case EFindBarAction::SyntaxMenu: break;             // the bar pops its menus up itself
    case EFindBarAction::ModeChanged:
    case EFindBarAction::None: break;
    }
}

OvFindBar* MakeBar(uint64_t id)
{
    GtkBox* slot = OVDocumentBarSlot(id);
    if (!slot)
        return nullptr;
    COVFindBarDelegate delegate;
    delegate.act = [id](EFindBarAction action) { Act(id, action); };
    delegate.incremental = [id] { ScheduleIncremental(id); };
    delegate.close = [id] { CloseFromBar(id); };
    delegate.initialText = [id](int64_t policy) {
        OVTakeFindBarInitialText([id](int64_t p) { return OVTextForFindInit(id, p); }, policy);
    };
    OvFindBar* bar = OVNewFindBar(std::move(delegate));
    g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         Bars().erase(uint64_t(GPOINTER_TO_SIZE(data)));
                     }),
                     GSIZE_TO_POINTER(id));
    gtk_box_prepend(slot, GTK_WIDGET(bar));
    Bars()[id] = bar;
    // While its band is placed in the toolbar area, the bar stands there when it comes on.
    OVToolbarFollowBar(GTK_WIDGET(bar), id);
    return bar;
}

// ---- commands ------------------------------------------------------------------------------

/// The current document when its finds can run (open, not reading), else 0: the find
/// commands are off while the document reads, as every other pane command is.
uint64_t CommandDocument()
{
    const uint64_t id = OVCurrentDocumentId();
    const std::shared_ptr<COVDocument> doc = id ? OVDocumentOf(id) : nullptr;
    return doc && !doc->Reading() && OVFindTargetPane(id) ? id : 0;
}

void FindFromCommand(bool forward)
{
    const uint64_t id = CommandDocument();
    if (!id)
        return;
    if (OVFindBar::FindString().empty()) {
        OVShowFindBar(id, false);
        return;
    }
    const uint64_t flags = OVFindBar::FindFlags();
    const int32_t status = OVFindForward(id, forward, OVFindBar::AllDocuments(), (flags & ovFindReplaceSelOnly) != 0);
    if (status == 0) {
        OVShowFoundWords(OVCurrentDocumentId(), "", 0);
        OVFindBar::AddRecentFindString(OVFindBar::FindString());
    } else {
        OVShowFindError(id, status);
    }
}

COVCommandPerformer DocumentPerformer(std::function<void(uint64_t id, const COVCommandObject&)> run,
                                      std::function<std::optional<bool>(uint64_t id)> checked = {})
{
    COVCommandPerformer performer;
    performer.perform = [run = std::move(run)](int64_t, const COVCommandObject& object) {
        if (const uint64_t id = CommandDocument())
            run(id, object);
    };
    performer.checkable = bool(checked);
    performer.validate = [checked = std::move(checked)](int64_t) {
        COVCommandState state;
        const uint64_t id = CommandDocument();
        state.enabled = id != 0;
        if (checked)
            state.checked = id != 0 && *checked(id);
        return state;
    };
    return performer;
}

}  // namespace

bool OVFindBarShown(uint64_t id)
{
    OvFindBar* bar = OVFindBarOf(id);
    return bar && gtk_widget_get_visible(GTK_WIDGET(bar));
}

OvFindBar* OVFindBarOf(uint64_t id)
{
    auto it = Bars().find(id);
    return it == Bars().end() ? nullptr : it->second;
}

void OVShowFindBar(uint64_t id, bool initialText)
{
    if (initialText)
        OVTakeFindBarInitialText([id](int64_t policy) { return OVTextForFindInit(id, policy); }, OVFindBarInit());
    OvFindBar* bar = OVFindBarOf(id);
    if (!bar && !(bar = MakeBar(id)))
        return;
    gtk_widget_set_visible(GTK_WIDGET(bar), TRUE);
    OVFindBarFocusFindField(bar);
    OVInvalidateCommandStates();
}

void OVHideFindBar(uint64_t id)
{
    OvFindBar* bar = OVFindBarOf(id);
    if (!bar || !gtk_widget_get_visible(GTK_WIDGET(bar)))
        return;
    const bool focused = OVFindBarHasFocus(bar);
    gtk_widget_set_visible(GTK_WIDGET(bar), FALSE);
    if (focused)
        FocusText(id);
    OVInvalidateCommandStates();
}

void OVToggleFindBar(uint64_t id)
{
    if (OVFindBarShown(id))
        OVHideFindBar(id);
    else
        OVShowFindBar(id, true);
}

OvEditorView* OVFindTargetPane(uint64_t id)
{
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    OvEditorView* responder = OVResponderPane();
    if (responder && std::find(panes.begin(), panes.end(), responder) != panes.end())
        return responder;
    return panes.empty() ? nullptr : OVDocumentActivePane(id);
}

std::u16string OVTextForFindInit(uint64_t id, int64_t policy)
{
    OvEditorView* pane = OVFindTargetPane(id);
    if (!pane)
        return {};
    if (policy & 1)
        if (std::optional<std::u16string> selected = OVSelectedTextLimit(pane, int64_t(OVMaxFindTextUnits) + 1))
            if (!selected->empty())
                return *selected;
    if (policy & 2)
        if (std::optional<std::u16string> word = OVWordAtCaretForFind(pane))
            return *word;
    return {};
}

int32_t OVFindForward(uint64_t id, bool forward, bool allDocuments, bool selectionOnly)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (doc && doc->Reading())  // half a text (and no pane yet): refused, never "not found"
        return OVFindStillReading;
    OvEditorView* pane = OVFindTargetPane(id);
    if (!pane || !doc)
        return NotFound;
    const std::u16string text = OVFindBar::FindString();
    uint64_t flags = OVFindBar::FindFlags() & ~(ovFindReplaceSelOnly | ovFindNext);
    flags |= (forward ? ovFindNext : 0) | (selectionOnly && !allDocuments ? ovFindReplaceSelOnly : 0);
    if (const int32_t checked = CheckFind(*doc->CoreDocument(), text, flags))
        return checked;
    if (!allDocuments)
        return OVFindString(pane, text, flags);
    const uint64_t once = flags & ~ovFindAround;
    const int32_t here = OVFindString(pane, text, once);
    if (here != NotFound)
        return here;
    const int32_t there = FindInOtherTabs(id, text, once, forward);
    if (there != NotFound || !(flags & ovFindAround))
        return there;
    return OVFindStringFromTop(pane, text, once, forward);
}

int32_t OVFindIncremental(uint64_t id)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (doc && doc->Reading())  // half a text (and no pane yet): refused, never "not found"
        return OVFindStillReading;
    OvEditorView* pane = OVFindTargetPane(id);
    if (!pane || !doc)
        return NotFound;
    const std::u16string text = OVFindBar::FindString();
    const uint64_t flags = OVFindBar::FindFlags();
    if (text.empty()) {
        OVCoreViewOf(pane)->HideFindHilite();
        OVInvalidateText(pane);
        return NotFound;
    }
    if (const int32_t checked = CheckFind(*doc->CoreDocument(), text, flags))
        return checked;
    const int32_t status = OVCoreViewOf(pane)->FindIncremental(text.c_str(), flags);
    OVTextEdited(pane);
    OVCaretMoved(pane);
    return status;
}

int64_t OVCountMatches(uint64_t id, bool allDocuments, bool afterFind)
{
    const std::u16string text = OVFindBar::FindString();
    const uint64_t flags = (OVFindBar::FindFlags() & ~ovFindReplaceSelOnly) | ovFindNext;
    std::vector<uint64_t> ids = {id};
    if (allDocuments)
        ids = OVDocumentsIn(OVDocumentWindow(id));
    if (const std::shared_ptr<COVDocument> current = OVDocumentOf(id); current && current->Reading()) {
        OVShowFindError(id, OVFindStillReading);
        return OVFindStillReading;
    }
    // Selection only counts in the current document's selection, as its find looks there;
    // over all documents the option is off, as it is for the find.
    std::optional<std::vector<CFindMatchesRange>> ranges;
    if ((OVFindBar::FindFlags() & ovFindReplaceSelOnly) && !allDocuments) {
        OvEditorView* pane = OVFindTargetPane(id);
        if (pane)
            ranges = CountRanges(pane);
        if (!ranges) {
            OVShowFindError(id, int32_t(NoSelection));
            return int32_t(NoSelection);
        }
    }
    // The count is long work on a large text: it reports the line it reached after every
    // page, so the progress window opens when it runs long, and its Cancel stops the count
    // between pages or inside one (the page watches the same flag). Undo is not its business:
    // the window's discard boxes are hidden.
    CProgressDlg progress;
    progress.Begin(CountProgressTitle, Utf8ToU16(OVLocalized("Counting the matches")).c_str(), true, false, false);
    progress.m_nStages = int32_t(ids.size());
    const auto cancelled = [&] {
        OVShowFindError(id, int32_t(Cancelled));
        return int32_t(Cancelled);
    };
    int64_t total = 0;
    int64_t skipped = 0;  // tabs still being read
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k > 0)
            progress.NextStage(0);
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(ids[k]);
        if (!doc)
            continue;
        if (doc->Reading()) {
            ++skipped;
            continue;
        }
        CBasicDoc& core = *doc->CoreDocument();
        if (const int32_t checked = CheckFind(core, text, flags); checked != 0 && checked != NotFound) {
            OVShowFindError(id, checked);
            return checked;
        }
        const int64_t lines = core.GetLineCount();
        progress.Start(0, lines, CountProgressMessage, false);
        if (!ranges) {
            // The whole document: the engine's counting pass on all workers, no match found
            // one by one. The pass reports to the count's progress (the document's own is set
            // aside meanwhile), so the count's Cancel stops it inside the document.
            if (progress.m_bCancel)
                return cancelled();
            long long found = 0;
            int32_t status = 0;
            {
                const CProgressSwap swap(core, &progress);
                status = core.FindAll(text.c_str(), flags | ((flags & ovFindReplaceEmbeddedNL) << 3), &found, nullptr,
                                      nullptr, nullptr);
            }
            progress.Start(0, lines, CountProgressMessage, false);
            if (uint32_t(status) == Cancelled)
                return cancelled();
            // Lines the pass cannot read (read in place from the file, or in the temporary
            // line file) are counted page by page below, as a selection is.
            if (uint32_t(status) != NotImplemented) {
                if (status < 0) {
                    OVShowFindError(id, status);
                    return status;
                }
                total += found;
                if (!progress.SetPos(lines, lines))
                    return cancelled();
                continue;
            }
        }
        // Page by page: the search inside each page reports to the count's window through
        // the document's progress, and stops there when the count is cancelled.
        CCountPageProgress pageProgress(progress);
        const CProgressSwap swap(core, &pageProgress);
        CFindMatchesResult page;
        CPointU next{0, 0};
        const CPointU* start = nullptr;
        do {
            page = CFindMatchesResult();
            // A counting page: the matches are counted, none is kept.
            const int32_t status = core.FindMatchesPage(text.c_str(), flags, ranges ? &*ranges : nullptr, start,
                                                        CountPage, FindMatchesCountOnly, page, &progress.m_bCancel);
            if (uint32_t(status) == Cancelled || pageProgress.m_bCancel)
                return cancelled();
            if (status < 0) {
                OVShowFindError(id, status);
                return status;
            }
            total += page.m_nMatches;
            next = page.m_ptNext;
            start = &next;
            progress.m_nItems = page.m_bMore ? std::clamp<int64_t>(next.y, 0, lines) : lines;
            if (!progress.SetPos(progress.m_nItems, lines))
                return cancelled();
        } while (page.m_bMore);
    }
    if (total == 0 && skipped == 0) {
        OVShowFindError(id, NotFound);
        return 0;
    }
    std::string message = total == 0   ? OVLocalized("No match was found.")
                          : total == 1 ? OVLocalized("1 match was found.")
                                       : OVLocalizedWith("%lld matches were found.", total);
    if (skipped > 0)
        message += " " + (skipped == 1 ? OVLocalized("1 document still being read was not counted.")
                                       : OVLocalizedWith("%lld documents still being read were not counted.", skipped));
    // The count's own pass sets no highlight: nothing is said of one, unless the find just
    // before set it (its words would go with this message).
    if (afterFind)
        OVShowFoundWords(id, message, total == 0 ? 2 : 0);
    else
        ShowMessage(id, message, total == 0 ? 2 : 0);
    if (total == 0)
        OVBeep(FindBeepLevel);
    return total;
}

void OVAutoFindHighlight(uint64_t id, const std::u16string& text, uint64_t flags)
{
    OvEditorView* pane = OVFindTargetPane(id);
    if (!pane)
        return;
    CBasicView& view = *OVCoreViewOf(pane);
    if (text.empty()) {
        view.HideFindHilite();
    } else {
        SetFindHiliteString(view.m_pDoc, text, flags);
        // The colouring shows nothing on a line its expression cannot search; the bar that
        // set the highlight says so, once for the highlight it set.
        if (ov::RefuseFindHiliteLinesTooLongKept(*view.m_pDoc) != 0)
            ShowMessage(id, OVHighlightTooLongText(), 3);
        else if (OVStatusMessage(id) == OVHighlightTooLongText())
            ShowMessage(id, "", 0);  // told of an earlier highlight: no longer so
    }
    OVInvalidateText(pane);
}

std::string OVFindHighlightWords(uint64_t id)
{
    OvEditorView* pane = OVFindTargetPane(id);
    if (!pane)
        return {};
    return ov::RefuseFindHiliteLinesTooLongKept(*OVCoreViewOf(pane)->m_pDoc) != 0 ? OVHighlightTooLongText()
                                                                                   : std::string();
}

void OVShowFindError(uint64_t id, int32_t status)
{
    if (status == 0 || uint32_t(status) == Cancelled) {
        ShowMessage(id, "", 0);
        return;
    }
    // A document that could not be changed because it is read-only says so.
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    const bool unchangeable = uint32_t(status) == 0x80004005u || status == OVStatusReadOnly;
    if (unchangeable && doc && (doc->CoreDocument()->m_bReadOnly & 1)) {
        ShowMessage(id, OVLocalized("The document is read-only."), 3);
        OVBeep(FindBeepLevel);
        return;
    }
    // A selection needed: the warning alert while the main loop runs and no macro does, else
    // the find's message.
    if (uint32_t(status) == NoSelection && g_main_depth() > 0 && !OVMacroIsRunning()) {
        ShowMessage(id, "", 0);
        OVShowSelectionNeeded();
        return;
    }
    const std::string text = OVFindErrorText(status);
    ShowMessage(id, text, status == NotFound || uint32_t(status) == NoSelection ? 2 : 3);
    OVBeep(FindBeepLevel);
}

void OVShowFrequentError(uint64_t id, int32_t status)
{
    if (status >= 0) {
        ShowMessage(id, "", 0);
        return;
    }
    ShowMessage(id, OVFrequentErrorText(status), 3);
    OVBeep(FindBeepLevel);
}

void OVShowFrequentStopped(uint64_t id)
{
    ShowMessage(id, OVLocalized("The count was stopped. No list was made."), 2);
}

void OVShowFrequentRefusal(uint64_t id, const std::string& words)
{
    ShowMessage(id, words, 3);
    OVBeep(FindBeepLevel);
}

void OVShowReplaceError(uint64_t id, int32_t status)
{
    if (status == 0 || uint32_t(status) == Cancelled) {
        ShowMessage(id, "", 0);
        return;
    }
    ShowMessage(id, OVReplaceErrorText(status), status == NotFound || uint32_t(status) == NoSelection ? 2 : 3);
    OVBeep(FindBeepLevel);
}

void OVShowReplaceBar(uint64_t id)
{
    OVShowFindBar(id, true);
    if (OvFindBar* bar = OVFindBarOf(id))
        OVFindBarSetShowsReplace(bar, true);
}

std::vector<uint64_t> OVGroupDocuments(uint64_t id)
{
    std::vector<uint64_t> ids = {id};
    const std::vector<uint64_t> others = OtherTabs(id, true);
    ids.insert(ids.end(), others.begin(), others.end());
    return ids;
}

int32_t OVReplaceNext(uint64_t id, bool allDocuments)
{
    const auto fail = [id](int32_t status) {
        OVShowReplaceError(id, status);
        return status;
    };
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (doc && doc->Reading())
        return fail(OVFindStillReading);
    OvEditorView* pane = OVFindTargetPane(id);
    if (!pane || !doc)
        return fail(NoEditor);
    const std::u16string find = OVFindBar::FindString(), replace = OVFindBar::ReplaceString();
    uint64_t flags = OVFindBar::FindFlags() | ovFindNext;
    if (allDocuments)
        flags &= ~ovFindReplaceSelOnly;  // over all documents the option is off, as for the find
    if (const int32_t checked = CheckFind(*doc->CoreDocument(), find, flags))
        return fail(checked);
    // A selection that is no match is first moved to the next match (inside the selection
    // the pane's own replace decides); the match selected is replaced, and the next selected.
    const int32_t judged = (flags & ovFindReplaceSelOnly) ? 1 : SelectionIsMatch(pane, find, replace, flags);
    if (judged < 0) {
        OVShowFindError(id, judged);  // the selection could not be compared: nothing runs
        return judged;
    }
    const bool replaces = judged == 1;
    const auto here = [&](uint64_t f) {
        return replaces ? OVReplaceString(pane, find, replace, f) : OVFindString(pane, find, f);
    };
    int32_t status = 0;
    if (!allDocuments) {
        status = here(flags);
    } else {
        // This document without wrapping, then the following tabs from their tops, then (with
        // wrap) this one from its top: the tab with the next match becomes current.
        const uint64_t once = flags & ~ovFindAround;
        status = here(once);
        if (status == NotFound)
            status = FindInOtherTabs(id, find, once, true);
        if (status == NotFound && (flags & ovFindAround))
            status = OVFindStringFromTop(pane, find, once, true);
    }
    if (status != 0)
        return fail(status);
    OVShowFoundWords(OVCurrentDocumentId(), "", 0);
    return 0;
}

int64_t OVReplaceAllMatches(uint64_t id, bool allDocuments)
{
    const auto fail = [](uint64_t where, int32_t status) {
        OVShowReplaceError(where, status);
        return int64_t(status);
    };
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (doc && doc->Reading())
        return fail(id, OVFindStillReading);
    if (!doc || !OVFindTargetPane(id))
        return fail(id, NoEditor);
    const std::u16string find = OVFindBar::FindString(), replace = OVFindBar::ReplaceString();
    const std::vector<uint64_t> ids = allDocuments ? OVGroupDocuments(id) : std::vector<uint64_t>{id};
    uint64_t flags = OVFindBar::FindFlags() | ovFindNext;
    if (ids.size() > 1)
        flags &= ~ovFindReplaceSelOnly;
    // A bad expression or range fails before any document changes.
    if (const int32_t checked = CheckFind(*doc->CoreDocument(), find, flags))
        return fail(id, checked);
    int64_t total = 0;
    for (const uint64_t each : ids) {
        const std::shared_ptr<COVDocument> target = OVDocumentOf(each);
        if (!target)
            continue;  // closed meanwhile
        OvEditorView* pane = target->Reading() ? nullptr : OVFindTargetPane(each);
        int64_t count = 0;
        const int32_t status = !pane ? (target->Reading() ? OVFindStillReading : NoEditor)
                                     : OVReplaceAllString(pane, find, replace, flags, &count);
        // A failing document's count is what it replaced before it stopped: those changes
        // stay, as one undo step of its own.
        total += count;
        if (status == int32_t(NoSelection))
            return fail(each, status);  // one document only: the selection-only option travels there alone
        if (status < 0) {
            // The tabs before this one were changed: the message says how many strings were,
            // and the failing tab comes forward.
            if (each != id)
                OVSelectDocument(each);
            std::string text = OVReplaceErrorText(status);
            // The changed file stopped this document before a change of its own: the words
            // say this document, as the others were changed.
            if (total > 0 && uint32_t(status) == 0x8007001Eu)
                text = OVLocalized("The file changed on disk after it was opened, so its text could not be read. "
                                   "This document was not changed; open the file again to go on.");
            if (total > 0)
                text = (total == 1 ? OVLocalized("1 string was replaced before the error:")
                                   : OVLocalizedWith("%lld strings were replaced before the error:", total)) +
                       " " + text;
            ShowMessage(each, text, 3);
            OVBeep(FindBeepLevel);
            return status;
        }
    }
    if (total == 0) {
        fail(id, NotFound);
        return 0;
    }
    // A replace of every match sets no highlight: nothing is said of one.
    ShowMessage(id, total == 1 ? OVLocalized("1 string was replaced.") : OVLocalizedWith("%lld strings were replaced.", total),
                0);
    return total;
}

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);

void ShowFindAllError(uint64_t id, int32_t status, std::string (*words)(int32_t) = OVFindErrorText)
{
    if (status == 0 || uint32_t(status) == Cancelled) {
        ShowMessage(id, "", 0);
        return;
    }
    ShowMessage(id, words(status), status == NotFound || uint32_t(status) == NoSelection ? 2 : 3);
    OVBeep(FindBeepLevel);
}

void ShowFound(uint64_t id, int64_t count)
{
    ShowMessage(id, count == 1 ? OVLocalized("1 match was found.") : OVLocalizedWith("%lld matches were found.", count),
                0);
}

/// The shared find string and flags of a find-all operation, checked against the document:
/// the flags, or the failure told.
std::optional<uint64_t> FindAllFlags(uint64_t id, bool allDocuments, const std::u16string& find)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (doc && doc->Reading()) {
        ShowFindAllError(id, OVFindStillReading);
        return std::nullopt;
    }
    if (!doc || !OVFindTargetPane(id)) {
        ShowMessage(id, OVReplaceErrorText(NoEditor), 3);
        OVBeep(FindBeepLevel);
        return std::nullopt;
    }
    uint64_t flags = OVFindBar::FindFlags() | ovFindNext;
    if (allDocuments && OVGroupDocuments(id).size() > 1)
        flags &= ~ovFindReplaceSelOnly;  // over all documents the option is off, as for the find
    if (const int32_t checked = CheckFind(*doc->CoreDocument(), find, flags)) {
        ShowFindAllError(id, checked);
        return std::nullopt;
    }
    return flags;
}

/// Runs one pane entry over the document, or over every tab from it with allDocuments; the
/// counts add up, and a failure other than a missing selection stops the run.
int64_t OverDocuments(uint64_t id, bool allDocuments,
                      const std::function<int32_t(OvEditorView*, uint64_t flags, int64_t* count)>& entry)
{
    const std::u16string find = OVFindBar::FindString();
    const std::optional<uint64_t> flags = FindAllFlags(id, allDocuments, find);
    if (!flags)
        return 0;
    const std::vector<uint64_t> ids = allDocuments ? OVGroupDocuments(id) : std::vector<uint64_t>{id};
    int64_t total = 0;
    int32_t last = NotFound;
    for (const uint64_t each : ids) {
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(each);
        OvEditorView* pane = doc && !doc->Reading() ? OVFindTargetPane(each) : nullptr;
        if (!pane)
            continue;
        int64_t count = 0;
        const int32_t status = entry(pane, *flags, &count);
        total += std::max<int64_t>(count, 0);
        if (status < 0 && status != int32_t(NoSelection)) {
            ShowFindAllError(each, status);
            return status;
        }
        if (status != NotFound)
            last = status;
    }
    if (total == 0) {
        ShowFindAllError(id, last == int32_t(NoSelection) ? last : NotFound);
        return 0;
    }
    ShowFound(id, total);
    return total;
}

}  // namespace

int64_t OVSelectAllMatches(uint64_t id)
{
    const std::u16string find = OVFindBar::FindString();
    return OverDocuments(id, false, [&find](OvEditorView* pane, uint64_t flags, int64_t* count) {
        return OVSelectAllString(pane, find, flags | ovFindSelectAll, count);
    });
}

int64_t OVBookmarkAllMatches(uint64_t id, bool allDocuments)
{
    const std::u16string find = OVFindBar::FindString();
    return OverDocuments(id, allDocuments, [&find](OvEditorView* pane, uint64_t flags, int64_t* count) {
        return OVBookmarkAllString(pane, find, flags | ovFindBookmark, count);
    });
}

int64_t OVExtractMatches(uint64_t id, bool allDocuments, bool replace)
{
    const std::u16string find = OVFindBar::FindString(), replacement = OVFindBar::ReplaceString();
    const std::optional<uint64_t> checked = FindAllFlags(id, allDocuments, find);
    if (!checked)
        return 0;
    OvEditorView* pane = OVFindTargetPane(id);
    const uint64_t f = *checked;
    if (replace && OVExtractOptions::ReplaceInsertColumn()) {
        // Into a new column beside the selected columns; the replacement is a template only
        // for an expression or a number range.
        const std::u16string with = (f & (ovFindReplaceRegExp | ovExFindNumberRange)) ? replacement : std::u16string();
        int64_t count = 0;
        const int32_t status =
            OVReplaceAllString(pane, find, with, f | ovFindExtract | ovExFindInsertColumn, &count);
        if (status < 0 || status == NotFound) {
            OVShowReplaceError(id, status);
            return status < 0 ? status : 0;
        }
        ShowFound(id, count);
        return count;
    }
    const int32_t mode = OVExtractOptions::OutputDisplayForGrep(false);
    const uint64_t flags =
        (f & ~(OVOutputDisplayBits | ovFindNext)) | ovFindExtract | OVExtractOptions::FlagsOfOutputDisplay(mode);
    const std::shared_ptr<COVDocument> into = OVNewExtractDocument(id);
    if (!into)
        return Refused;  // the user was told
    std::vector<CBasicDoc*> documents;
    std::vector<std::shared_ptr<COVDocument>> held;
    if (allDocuments)
        for (const uint64_t each : OVGroupDocuments(id))
            if (std::shared_ptr<COVDocument> doc = OVDocumentOf(each); doc && !doc->Reading()) {
                documents.push_back(doc->CoreDocument());
                held.push_back(std::move(doc));
            }
    // An empty replacement extracts the matches themselves; as for the new column, the
    // replacement is a template only for an expression or a number range (the engine refuses
    // one for a plain find).
    const bool templated = replace && (f & (ovFindReplaceRegExp | ovExFindNumberRange)) != 0;
    const std::u16string with = templated ? replacement : std::u16string();
    CBasicDoc& target = *into->CoreDocument();
    int64_t count = 0;
    // The pane writes the context lines and separator the extract options give the mode.
    OVSetExtractDisplayOfFlags(pane, true);
    const int32_t status = allDocuments ? OVExtractString(pane, find, with, flags, target, &count, documents)
                                        : OVExtractString(pane, find, with, flags, target, &count);
    OVSetExtractDisplayOfFlags(pane, false);
    if (status != 0) {
        // Nothing found shows its message and no window.
        OVReleaseExtracted(into->Id());
        ShowFindAllError(id, status, OVExtractErrorText);
        return status < 0 ? status : 0;
    }
    // The file-names output writes one line per document holding a match and nothing else (no
    // lines around a match, no separator lines), and ends with an empty line: its lines but
    // the last are the names written. A change of that output must change this count too.
    const int64_t names = std::max<int64_t>(target.GetLineCount() - 1, 0);
    OVShowExtracted(into->Id());
    // The file-names output counts no match: the names it wrote are told instead.
    ShowMessage(id, OVExtractedText(flags, templated, count, names), 0);
    return count;
}

void OVInstallFindBarCommands()
{
    OVSetBeepSound([] { OVErrorBell(nullptr); });
    OVInstallRangeSheets();
    OVInstallExtractOptionsSheet();
    // Find… and Replace… open the Find panel (find_panel.cpp); the bar is View > Find Bar.
    OVSetCommandPerformer("toggleFindBar:", DocumentPerformer([](uint64_t id, auto&) { OVToggleFindBar(id); },
                                                              [](uint64_t id) { return OVFindBarShown(id); }));
    // A hidden bar takes its initial text as it shows, as View > Find Bar's does.
    OVSetCommandPerformer("focusFindBar:", DocumentPerformer([](uint64_t id, auto&) { OVShowFindBar(id, !OVFindBarShown(id)); }));
    OVSetCommandPerformer("closeFindBar:", DocumentPerformer([](uint64_t id, auto&) { OVHideFindBar(id); }));
    OVSetCommandPerformer("findNext:", DocumentPerformer([](uint64_t, auto&) { FindFromCommand(true); }));
    OVSetCommandPerformer("findPrevious:", DocumentPerformer([](uint64_t, auto&) { FindFromCommand(false); }));
    OVSetCommandPerformer("barButtonCommand:", DocumentPerformer([](uint64_t id, const COVCommandObject& object) {
                              const std::string* command = std::get_if<std::string>(&object);
                              if (command && command->rfind("ID_FILTERBAR_", 0) == 0) {
                                  if (!OVFilterBarCommand(id, *command))
                                      OVBeep(1);
                                  return;
                              }
                              OvFindBar* bar = OVFindBarShown(id) ? OVFindBarOf(id) : nullptr;
                              if (!command || !bar || !OVFindBarPerformCommand(bar, *command))
                                  OVBeep(1);
                          }));
}

}  // namespace ov::gtk
