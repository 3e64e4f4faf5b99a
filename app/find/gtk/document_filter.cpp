// The filter bar's owner: one bar per document page, made at first use in the slot above the
// panes; the incremental timer, the runs through the pane's filter, their messages, abort,
// bookmark and extract, and the commands.

#include "app/find/gtk/document_filter.h"

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/find/advanced_filter.h"
#include "app/find/filter_bar_model.h"
#include "app/find/find_errors.h"
#include "app/find/gtk/advanced_filter.h"
#include "app/find/gtk/bar_widgets.h"
#include "app/find/gtk/filter_bar.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "core/search/find_string.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace ov::gtk {

namespace {

/// The wait after the last change before an incremental filter runs.
constexpr guint IncrementalDelayMs = 300;
/// The wait before a run the busy filter refused is tried again.
constexpr guint BusyRetryMs = 50;
/// The progress window's title ("Working").
constexpr unsigned ProgressTitle = 170;
/// The flags an abort clears: whole line, newline, bookmarked only, unbookmarked only.
constexpr uint64_t AbortClearedFlags = ovFindWholeString | ovExFindMatchNL | ovExFindBookmarkedOnly |
                                       ovExFindUnbookmarkedOnly;
constexpr const char* ShowKey = "OVShowFilterBar";
/// The most cells of the first line that become column titles.
constexpr int32_t MaxColumnTitles = 1000;

/// The inputs of one run, taken from the bar when it was asked for.
struct CFilterInputs {
    std::u16string text;
    uint64_t flags = 0;
    int32_t column = -1;
    int32_t above = 0, below = 0;
    std::optional<std::vector<OVFilterCondition>> conditions;
    /// Bookmark All: the lines that pass are bookmarked, then the bar's own inputs run.
    bool bookmark = false;
};

struct CDocFilter {
    OvFilterBar* bar = nullptr;
    guint timer = 0;
    guint retry = 0;
    std::unique_ptr<COVFilterRunQueue<CFilterInputs>> queue;
    /// The conditions of the last Bookmark All, which the advanced filter reopens with.
    std::optional<std::vector<OVFilterCondition>> kept;
};

std::map<uint64_t, CDocFilter>& Filters()
{
    static std::map<uint64_t, CDocFilter> filters;
    return filters;
}

CDocFilter* FilterOf(uint64_t id)
{
    auto it = Filters().find(id);
    return it == Filters().end() ? nullptr : &it->second;
}

OvEditorView* TargetPane(uint64_t id)
{
    return OVFilterTargetPane(id);
}

void FocusText(uint64_t id)
{
    if (OvEditorView* pane = TargetPane(id))
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
}

void ShowMessage(uint64_t id, const std::string& text, int highlight)
{
    OVShowStatusMessage(id, text, highlight);
    if (OvFilterBar* bar = OVFilterBarOf(id))
        OVFilterBarShowMessage(bar, text);
}

CBasicDoc* CoreOf(uint64_t id)
{
    return OVFilterCoreOf(id);
}

/// The column titles of a separated-values document (`filterBarColumns:`): the heading
/// line's cells, else "Column 1" and on; none for another document.
std::vector<std::string> ColumnTitles(uint64_t id)
{
    CBasicDoc* doc = CoreOf(id);
    if (!doc || !doc->m_nCsvMode || doc->GetLineCount() == 0)
        return {};
    std::vector<std::string> titles;
    for (int32_t c = 0; c < MaxColumnTitles && doc->IsCellExist(CPointU{uint32_t(c), 0}); ++c) {
        std::string title;
        if (doc->m_nHeadingLines > 0)
            title = U16ToUtf8(doc->GetCellTextString(CPointU{uint32_t(c), 0}, 0));
        titles.push_back(title.empty() ? OVLocalizedWith("Column %d", int64_t(c) + 1) : title);
    }
    return titles;
}

std::function<void(uint64_t)>& RunObserver()
{
    static std::function<void(uint64_t)> observer;
    return observer;
}

CFilterInputs InputsOf(OvFilterBar* bar)
{
    CFilterInputs in;
    in.text = OVFilterBarString(bar);
    in.flags = OVFilterBarFlags(bar);
    in.column = OVFilterBarColumn(bar);
    in.above = OVFilterBarLinesAbove(bar);
    in.below = OVFilterBarLinesBelow(bar);
    in.conditions = OVFilterBarConditions(bar);
    return in;
}

/// Runs the work of a filter timer now, or, while an operation pumps the main loop (a long
/// undo reports with its text half replayed), once it ends: a filter never runs over a
/// document an operation is changing.
void WhenNoOperationRuns(std::function<void()> work)
{
    if (OVCoreOperationRunning())
        OVRunWhenIdleOfOperations(std::move(work));
    else
        work();
}

COVFilterRunQueue<CFilterInputs>& QueueOf(uint64_t id);

// One run through the pane's filter inside the progress frame: its message after it.
int32_t RunFilter(uint64_t id, const CFilterInputs& in)
{
    OvEditorView* pane = TargetPane(id);
    if (!pane || !CoreOf(id))
        return 0;
    CBasicView& view = *OVCoreViewOf(pane);
    CProgressDlg progress;
    progress.Begin(ProgressTitle, Utf8ToU16(OVLocalized("Filtering")).c_str(), true, false, false);
    long count = 0;
    int32_t status = 0;
    const bool filters = in.conditions || !in.text.empty() || (in.flags & OVFilterNoTextFlags);
    if (!filters) {
        status = view.Filter(u"", 0, 0, 0, &count);  // nothing to filter by: every line shows
    } else if (in.conditions) {
        status = view.Filter(OVAdvancedFilterSheet::CoreItems(*in.conditions), in.above, in.below, &count, nullptr);
    } else if (in.column >= 0 || (in.flags & ovFindWholeString)) {
        // A column, or the whole line, is a condition of its own.
        CFilterDlgItem item;
        item.m_strFind = in.text;
        item.m_nFlags = in.flags | FilterItemEnabled;
        item.m_nColumn = in.column;
        status = view.Filter(std::vector<CFilterDlgItem>{item}, in.above, in.below, &count, nullptr);
    } else {
        status = view.Filter(in.text.c_str(), in.flags, in.above, in.below, &count);
    }
    progress.End();
    if (RunObserver())
        RunObserver()(id);
    if (status == COVFilterRunQueue<CFilterInputs>::Busy)
        return status;
    if (in.bookmark) {
        if (CBasicDoc* doc = CoreOf(id); doc && status >= 0 && doc->IsFilterApplied())
            doc->BookmarkVisibleLines();
        // The bar's own filter comes back next, in this same drain of the queue.
        OvFilterBar* bar = OVFilterBarOf(id);
        QueueOf(id).Request(bar ? InputsOf(bar) : CFilterInputs{});
    }
    // The run let the main loop go on: the pane may have closed meanwhile.
    pane = TargetPane(id);
    if (!pane)
        return status;
    OVTextEdited(pane);
    OVCaretMoved(pane);
    if (in.bookmark)
        OVInvalidateText(pane);
    // A line too long for the expression: the find's words (the code means an edit too long
    // elsewhere), in the bar and the status line.
    if (uint32_t(status) == uint32_t(ov::E_REGEX_LINE_TOO_LONG))
        ShowMessage(id, OVFindErrorText(status), 2);
    else if (status < 0)
        OVReportError(pane, status);
    else if (filters)
        ShowMessage(id, OVLocalizedWith("%lld lines match.", int64_t(count)), status == 1 ? 2 : 0);
    else
        ShowMessage(id, "", 0);
    if (OvFilterBar* bar = OVFilterBarOf(id))
        OVFilterBarUpdateButtons(bar);
    OVInvalidateCommandStates();
    return status;
}

/// Forgets the entry of a document whose bar was destroyed while a run was under way, once
/// no run is.
void ForgetClosed(uint64_t id)
{
    if (CDocFilter* f = FilterOf(id); f && !f->bar && (!f->queue || !f->queue->Running()))
        Filters().erase(id);
}

COVFilterRunQueue<CFilterInputs>& QueueOf(uint64_t id)
{
    CDocFilter& f = Filters()[id];
    if (!f.queue)
        f.queue = std::make_unique<COVFilterRunQueue<CFilterInputs>>(
            [id](const CFilterInputs& in) { return RunFilter(id, in); },
            [id] {
                CDocFilter* filter = FilterOf(id);
                if (!filter || !filter->bar || filter->retry)
                    return;  // a closed bar tries nothing again
                filter->retry = g_timeout_add(BusyRetryMs, +[](gpointer data) -> gboolean {
                    const uint64_t doc = uint64_t(GPOINTER_TO_SIZE(data));
                    if (CDocFilter* f = FilterOf(doc))
                        f->retry = 0;
                    WhenNoOperationRuns([doc] {
                        if (CDocFilter* f = FilterOf(doc); f && f->queue) {
                            f->queue->Retry();
                            ForgetClosed(doc);
                        }
                    });
                    return G_SOURCE_REMOVE;
                }, GSIZE_TO_POINTER(id));
            });
    return *f.queue;
}

/// Asks the document's queue for a run; the entry of a bar closed meanwhile goes after it.
void RequestRun(uint64_t id, CFilterInputs inputs)
{
    QueueOf(id).Request(std::move(inputs));
    ForgetClosed(id);
}

void CancelTimer(uint64_t id)
{
    if (CDocFilter* f = FilterOf(id); f && f->timer)
        g_source_remove(std::exchange(f->timer, 0));
}

// `filterBarApply:`: the pending run goes; the filter runs now.
void Apply(uint64_t id)
{
    CancelTimer(id);
    OvFilterBar* bar = OVFilterBarOf(id);
    if (!bar || !CoreOf(id))
        return;
    RequestRun(id, InputsOf(bar));
}

// `filterBarChanged:`: one timer, restarted by every change.
void Changed(uint64_t id)
{
    CancelTimer(id);
    Filters()[id].timer = g_timeout_add(IncrementalDelayMs, +[](gpointer data) -> gboolean {
        const uint64_t doc = uint64_t(GPOINTER_TO_SIZE(data));
        if (CDocFilter* f = FilterOf(doc))
            f->timer = 0;
        WhenNoOperationRuns([doc] { Apply(doc); });
        return G_SOURCE_REMOVE;
    }, GSIZE_TO_POINTER(id));
}

// `filterBarAbort:`: no pending run, no conditions, the flags that filter without text off,
// an empty text and no filter.
void Abort(uint64_t id)
{
    CancelTimer(id);
    if (CDocFilter* f = FilterOf(id); f && f->queue)
        f->queue->Cancel();
    if (CDocFilter* f = FilterOf(id))
        f->kept.reset();
    OvFilterBar* bar = OVFilterBarOf(id);
    if (!bar)
        return;
    OVFilterBarSetConditions(bar, std::nullopt);
    OVFilterBarSetFlags(bar, OVFilterBarFlags(bar) & ~AbortClearedFlags);
    OVFilterBarSettings::SetFlags(OVFilterBarFlags(bar));
    OVFilterBarSetString(bar, u"");
    if (CoreOf(id))
        RequestRun(id, InputsOf(bar));
}

// Escape in the text box: every line shows again, but the text, the flags and the conditions
// stay in the bar (Return filters by them again) and nothing is stored.
void RemoveFilter(uint64_t id)
{
    CancelTimer(id);
    if (CDocFilter* f = FilterOf(id); f && f->queue)
        f->queue->Cancel();
    if (CoreOf(id))
        RequestRun(id, CFilterInputs{});
}

void Bookmark(uint64_t id)
{
    CBasicDoc* doc = CoreOf(id);
    OvEditorView* pane = TargetPane(id);
    if (!doc || !pane || !doc->IsFilterApplied()) {
        OVBeep(1);
        return;
    }
    doc->BookmarkVisibleLines();
    OVInvalidateText(pane);
    OVInvalidateCommandStates();
}

void Extract(uint64_t id, bool matches)
{
    CBasicDoc* doc = CoreOf(id);
    OvEditorView* pane = TargetPane(id);
    if (!doc || !pane || !doc->IsFilterApplied()) {
        ShowMessage(id, OVLocalized("The document is not filtered."), 2);
        OVBeep(1);
        return;
    }
    // The delimiter goes to the core as text ending at its first U+0000: one holding U+0000
    // is refused before a document is made.
    const std::u16string separator = OVFilterExtractOptions::Delimiter();
    if (matches && OVFilterExtractOptions::AllMatches() && HoldsNul(separator)) {
        ShowMessage(id, OVFindErrorText(OVSeparatorHoldsNul), 2);
        OVBeep(1);
        return;
    }
    const std::shared_ptr<COVDocument> into = OVNewExtractDocument(id);
    if (!into)
        return;  // the user was told
    int64_t lines = 0;
    const int32_t status = matches ? doc->ExtractFilterMatches(*into->CoreDocument(), OVFilterExtractOptions::AllMatches(),
                                                               separator.c_str(), &lines)
                                   : doc->ExtractVisibleLines(*into->CoreDocument(), &lines);
    if (status != 0) {
        OVReleaseExtracted(into->Id());
        if (status < 0)
            OVReportError(pane, status);
        else
            OVBeep(1);
        return;
    }
    OVShowExtracted(into->Id());
}

void Act(uint64_t id, EFilterBarAction action)
{
    switch (action) {
    case EFilterBarAction::Changed: Changed(id); break;
    case EFilterBarAction::Apply: Apply(id); break;
    case EFilterBarAction::Abort: Abort(id); break;
    case EFilterBarAction::Escape:
        // Escape shows every line again, then leaves the bar.
        RemoveFilter(id);
        if (OVOptionBool("FindBarEscClose"))
            OVHideFilterBar(id);
        else
            FocusText(id);
        break;
    case EFilterBarAction::Close: OVHideFilterBar(id); break;
    case EFilterBarAction::Bookmark: Bookmark(id); break;
    case EFilterBarAction::Extract: Extract(id, false); break;
    case EFilterBarAction::ExtractMatches: Extract(id, true); break;
    case EFilterBarAction::Advanced: OVShowAdvancedFilter(id); break;
    default: break;
    }
}

OvFilterBar* MakeBar(uint64_t id)
{
    GtkBox* slot = OVDocumentBarSlot(id);
    if (!slot)
        return nullptr;
    COVFilterBarDelegate delegate;
    delegate.act = [id](EFilterBarAction action) { Act(id, action); };
    delegate.columns = [id] { return ColumnTitles(id); };
    delegate.filterMode = [id] {
        CBasicDoc* doc = CoreOf(id);
        return doc && doc->IsFilterApplied();
    };
    OvFilterBar* bar = OVNewFilterBar(std::move(delegate));
    g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         const uint64_t doc = uint64_t(GPOINTER_TO_SIZE(data));
                         if (CDocFilter* f = FilterOf(doc)) {
                             for (guint* source : {&f->timer, &f->retry})
                                 if (*source)
                                     g_source_remove(std::exchange(*source, 0));
                             // A run under way finishes on its own; the entry goes after it.
                             f->bar = nullptr;
                             ForgetClosed(doc);
                         }
                     }),
                     GSIZE_TO_POINTER(id));
    gtk_box_append(slot, GTK_WIDGET(bar));
    Filters()[id].bar = bar;
    // While its band is placed in the toolbar area, the bar stands there when it comes on.
    OVToolbarFollowBar(GTK_WIDGET(bar), id);
    return bar;
}

/// The current document when its filter can run (open, not reading), else 0.
uint64_t CommandDocument()
{
    const uint64_t id = OVCurrentDocumentId();
    return id && CoreOf(id) && TargetPane(id) ? id : 0;
}

COVCommandPerformer DocumentPerformer(std::function<void(uint64_t id)> run, std::function<bool(uint64_t id)> checked = {})
{
    COVCommandPerformer performer;
    performer.perform = [run = std::move(run)](int64_t, const COVCommandObject&) {
        if (const uint64_t id = CommandDocument())
            run(id);
    };
    performer.checkable = bool(checked);
    performer.validate = [checked = std::move(checked)](int64_t) {
        COVCommandState state;
        const uint64_t id = CommandDocument();
        state.enabled = id != 0;
        if (checked)
            state.checked = id != 0 && checked(id);
        return state;
    };
    return performer;
}

}  // namespace

OvEditorView* OVFilterTargetPane(uint64_t id)
{
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    OvEditorView* responder = OVResponderPane();
    if (responder && std::find(panes.begin(), panes.end(), responder) != panes.end())
        return responder;
    return panes.empty() ? nullptr : OVDocumentActivePane(id);
}

CBasicDoc* OVFilterCoreOf(uint64_t id)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    return doc && !doc->Reading() ? doc->CoreDocument() : nullptr;
}

void OVSetFilterBarConditions(uint64_t id, std::vector<OVFilterCondition> conditions)
{
    if (CDocFilter* f = FilterOf(id))
        f->kept.reset();
    if (OvFilterBar* bar = OVFilterBarOf(id))
        OVFilterBarSetConditions(bar, std::move(conditions));
}

void OVBookmarkFilterConditions(uint64_t id, std::vector<OVFilterCondition> conditions)
{
    if (!CoreOf(id) || !TargetPane(id)) {
        OVBeep(1);
        return;
    }
    Filters()[id].kept = conditions;
    CFilterInputs in;
    in.conditions = std::move(conditions);
    in.bookmark = true;
    RequestRun(id, std::move(in));
}

std::optional<std::vector<OVFilterCondition>> OVAdvancedFilterConditions(uint64_t id)
{
    if (CDocFilter* f = FilterOf(id); f && f->kept)
        return f->kept;
    OvFilterBar* bar = OVFilterBarOf(id);
    return bar ? OVFilterBarConditions(bar) : std::nullopt;
}

bool OVFilterBarShown(uint64_t id)
{
    OvFilterBar* bar = OVFilterBarOf(id);
    return bar && gtk_widget_get_visible(GTK_WIDGET(bar));
}

OvFilterBar* OVFilterBarOf(uint64_t id)
{
    CDocFilter* f = FilterOf(id);
    return f ? f->bar : nullptr;
}

void OVShowFilterBar(uint64_t id)
{
    OvFilterBar* bar = OVFilterBarOf(id);
    if (!bar && !(bar = MakeBar(id)))
        return;
    // A menu of the window that ran the command closes before the bar takes the keys.
    bool menuClosed = false;
    if (GtkWindow* window = OVDocumentWindow(id))
        for (GtkWidget* w = gtk_window_get_focus(window); w; w = gtk_widget_get_parent(w))
            if (GTK_IS_POPOVER(w)) {
                gtk_popover_popdown(GTK_POPOVER(w));
                menuClosed = true;
            }
    gtk_widget_set_visible(GTK_WIDGET(bar), TRUE);
    OVUserDefaults::Standard().SetBool(ShowKey, true);
    OVFilterBarFocusField(bar);
    // A menu that ran the command gives the focus back as it closes: the bar takes it again.
    // Only then: after a key the keys stay where the user puts them next (a late grab took
    // them from the text the user clicked into). The take-back waits for an idle moment,
    // which other work can hold off: a click or touch in the window since (the user placing
    // the keys) cancels it. Keys do not: typed at once after the menu, they are meant for
    // the box, and one that reached the text must not keep the rest there.
    if (GtkWindow* window = OVDocumentWindow(id); menuClosed && window) {
        struct CTakeBack {
            uint64_t doc = 0;
            bool pressed = false;
            GtkEventController* watch = nullptr;  // held by the window; weak here
        };
        auto* back = new CTakeBack{id};
        back->watch = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(back->watch, GTK_PHASE_CAPTURE);
        g_signal_connect(back->watch, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
            const GdkEventType type = gdk_event_get_event_type(event);
            if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN)
                static_cast<CTakeBack*>(data)->pressed = true;
            return gboolean(FALSE);
        }), back);
        g_object_add_weak_pointer(G_OBJECT(back->watch), reinterpret_cast<gpointer*>(&back->watch));
        gtk_widget_add_controller(GTK_WIDGET(window), back->watch);
        g_idle_add_full(G_PRIORITY_LOW, +[](gpointer data) -> gboolean {
            auto* back = static_cast<CTakeBack*>(data);
            const uint64_t doc = back->doc;
            // Only while the bar stands in its window for the current document: a page left
            // meanwhile keeps what was typed in its box (a late grab selected it all).
            GtkWindow* window = OVDocumentWindow(doc);
            if (OvFilterBar* b = OVFilterBarShown(doc) ? OVFilterBarOf(doc) : nullptr;
                !back->pressed && b && window && OVCurrentDocumentIn(window) == doc &&
                gtk_widget_get_root(OVFilterBarField(b)) && !OVFocusWithin(OVFilterBarField(b)))
                OVFilterBarFocusField(b);
            return G_SOURCE_REMOVE;
        }, back, +[](gpointer data) {
            auto* back = static_cast<CTakeBack*>(data);
            if (GtkEventController* watch = back->watch) {
                g_object_remove_weak_pointer(G_OBJECT(watch), reinterpret_cast<gpointer*>(&back->watch));
                if (GtkWidget* owner = gtk_event_controller_get_widget(watch))
                    gtk_widget_remove_controller(owner, watch);
            }
            delete back;
        });
    }
    if (!OVFilterBarString(bar).empty())
        Apply(id);
    OVInvalidateCommandStates();
}

void OVHideFilterBar(uint64_t id)
{
    OvFilterBar* bar = OVFilterBarOf(id);
    if (!bar || !gtk_widget_get_visible(GTK_WIDGET(bar)))
        return;
    CancelTimer(id);
    const bool focused = OVFilterBarHasFocus(bar);
    gtk_widget_set_visible(GTK_WIDGET(bar), FALSE);
    OVUserDefaults::Standard().SetBool(ShowKey, false);
    if (focused)
        FocusText(id);
    OVInvalidateCommandStates();
}

void OVToggleFilterBar(uint64_t id)
{
    if (OVFilterBarShown(id))
        OVHideFilterBar(id);
    else
        OVShowFilterBar(id);
}

void OVApplyFilterBar(uint64_t id)
{
    Apply(id);
}

void OVAbortFilterBar(uint64_t id)
{
    Abort(id);
}

std::vector<std::string> OVFilterBarColumnTitles(uint64_t id)
{
    return ColumnTitles(id);
}

bool OVFilterBarTimerPending(uint64_t id)
{
    CDocFilter* f = FilterOf(id);
    return f && f->timer != 0;
}

bool OVFilterBarKnown(uint64_t id)
{
    return FilterOf(id) != nullptr;
}

uint64_t OVFilterBarRequestsDuringRun(uint64_t id)
{
    CDocFilter* f = FilterOf(id);
    return f && f->queue ? f->queue->RequestsDuringRun() : 0;
}

void OVSetFilterRunObserver(std::function<void(uint64_t id)> observer)
{
    RunObserver() = std::move(observer);
}

bool OVFilterBarCommand(uint64_t id, std::string_view commandId)
{
    OvFilterBar* bar = OVFilterBarShown(id) ? OVFilterBarOf(id) : nullptr;
    return bar && OVFilterBarPerformCommand(bar, commandId);
}

void OVInstallFilterBarCommands()
{
    // A bar the user left shown comes back with the next document page.
    OVAddDocumentPageListener([](uint64_t id) {
        if (!OVUserDefaults::Standard().Bool(ShowKey).value_or(false))
            return;
        g_idle_add(+[](gpointer data) -> gboolean {
            const uint64_t doc = uint64_t(GPOINTER_TO_SIZE(data));
            if (OVDocumentOf(doc) && !OVFilterBarOf(doc))
                if (OvFilterBar* bar = MakeBar(doc))
                    gtk_widget_set_visible(GTK_WIDGET(bar), TRUE);
            return G_SOURCE_REMOVE;
        }, GSIZE_TO_POINTER(id));
    });
    OVSetCommandPerformer("showFilterBar:", DocumentPerformer([](uint64_t id) { OVToggleFilterBar(id); },
                                                              [](uint64_t id) { return OVFilterBarShown(id); }));
    OVSetCommandPerformer("closeFilterBar:", DocumentPerformer([](uint64_t id) { OVHideFilterBar(id); }));
    OVInstallAdvancedFilterCommands();
}

}  // namespace ov::gtk
