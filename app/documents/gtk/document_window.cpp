// Document windows (see document_window.h).

#include "app/documents/gtk/document_window.h"
#include "app/documents/gtk/cell_bar.h"
#include "app/documents/gtk/picture_box.h"
#include "app/commands/gtk/key_event.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/gtk/main_menu.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/tab_bar.h"
#include "app/commands/gtk/tab_commands.h"

#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/documents/document_list.h"
#include "app/documents/encodings.h"
#include "app/documents/main_queue.h"
#include "app/documents/pending/stand_ins.h"
#include "app/documents/pending_open.h"
#include "app/documents/recent_files.h"
#include "app/documents/status_text.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/app_settings.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/settings/file_attrs.h"
#include "app/settings/gtk/appearance.h"
#include "app/settings/gtk/settings_toolkit.h"
#include "app/settings/status_items.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/keys_back.h"
#include "app/shell/gtk/popover_hold.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/launch.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "app/shell/url_channel/pending_options.h"
#include "core/document/save/save_driver.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <utility>

#include <sys/stat.h>

// The box below the tab bar (CDocWindow::shown): what the current page shows, laid out as the
// page's rows, each child by its part (PagePartQuark): the page's head (its bars and top dock)
// across the top, its foot (bottom dock, reading row, status bar) across the bottom, and
// between them its left dock, its panes and its right dock. The children stand in that order,
// so the keyboard's focus order and the accessibility tree follow what the eye sees (the text
// after the bars above it and before the status bar), and the box asks for the minimum sizes of
// all of them, the panes' too: a window made as short as it can be keeps every part apart.
G_BEGIN_DECLS
#define OV_TYPE_PAGE_HOST (ov_page_host_get_type())
G_DECLARE_FINAL_TYPE(OvPageHost, ov_page_host, OV, PAGE_HOST, GtkWidget)
G_END_DECLS

struct _OvPageHost {
    GtkWidget parent;
};

G_DEFINE_TYPE(OvPageHost, ov_page_host, GTK_TYPE_WIDGET)

namespace {

// The parts of a page in the box, in their order there.
enum class EPagePart : uintptr_t { None, Head, Start, Panes, End, Foot };

GQuark PagePartQuark()
{
    static const GQuark quark = g_quark_from_static_string("ov-page-part");
    return quark;
}

void SetPagePart(GtkWidget* widget, EPagePart part)
{
    g_object_set_qdata(G_OBJECT(widget), PagePartQuark(), GSIZE_TO_POINTER(uintptr_t(part)));
}

EPagePart PagePartOf(GtkWidget* child)
{
    return EPagePart(GPOINTER_TO_SIZE(g_object_get_qdata(G_OBJECT(child), PagePartQuark())));
}

// The least and natural sizes of the box's children of one part along orientation (the
// largest of each: while a switch runs, the parts of two pages may stand in the box).
struct CPartSize {
    int minimum = 0;
    int natural = 0;
};

CPartSize MeasurePart(GtkWidget* host, EPagePart part, GtkOrientation orientation, int forSize)
{
    CPartSize size;
    for (GtkWidget* child = gtk_widget_get_first_child(host); child; child = gtk_widget_get_next_sibling(child)) {
        if (PagePartOf(child) != part || !gtk_widget_should_layout(child))
            continue;
        int childMin = 0, childNat = 0;
        gtk_widget_measure(child, orientation, forSize, &childMin, &childNat, nullptr, nullptr);
        size.minimum = std::max(size.minimum, childMin);
        size.natural = std::max(size.natural, childNat);
    }
    return size;
}

// Lengths of two parts that sit beside one across a length that the middle fills: each at
// its natural length while the middle keeps its minimum, else from the minimums up, the first
// part served first. first and second come back.
void ShareLength(int length, const CPartSize& a, const CPartSize& b, int middleMinimum, int& first, int& second)
{
    first = a.minimum;
    second = b.minimum;
    int extra = length - middleMinimum - first - second;
    const int toFirst = std::clamp(a.natural - a.minimum, 0, std::max(extra, 0));
    first += toFirst;
    extra -= toFirst;
    second += std::clamp(b.natural - b.minimum, 0, std::max(extra, 0));
}

void PageHostMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                     int* minimumBaseline, int* naturalBaseline)
{
    *minimumBaseline = *naturalBaseline = -1;
    const CPartSize head = MeasurePart(widget, EPagePart::Head, orientation, -1);
    const CPartSize foot = MeasurePart(widget, EPagePart::Foot, orientation, -1);
    const CPartSize start = MeasurePart(widget, EPagePart::Start, orientation, -1);
    const CPartSize panes = MeasurePart(widget, EPagePart::Panes, orientation, -1);
    const CPartSize end = MeasurePart(widget, EPagePart::End, orientation, -1);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        *minimum = std::max({head.minimum, foot.minimum, start.minimum + panes.minimum + end.minimum});
        *natural = std::max({head.natural, foot.natural, start.natural + panes.natural + end.natural});
    } else {
        *minimum = head.minimum + foot.minimum + std::max({start.minimum, panes.minimum, end.minimum});
        *natural = head.natural + foot.natural + std::max({start.natural, panes.natural, end.natural});
    }
}

void AllocatePart(GtkWidget* host, EPagePart part, int x, int y, int width, int height)
{
    const graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y));
    for (GtkWidget* child = gtk_widget_get_first_child(host); child; child = gtk_widget_get_next_sibling(child))
        if (PagePartOf(child) == part && gtk_widget_should_layout(child))
            gtk_widget_allocate(child, std::max(width, 0), std::max(height, 0), -1,
                                gsk_transform_translate(nullptr, &at));
}

void PageHostAllocate(GtkWidget* widget, int width, int height, int)
{
    const CPartSize head = MeasurePart(widget, EPagePart::Head, GTK_ORIENTATION_VERTICAL, width);
    const CPartSize foot = MeasurePart(widget, EPagePart::Foot, GTK_ORIENTATION_VERTICAL, width);
    const CPartSize startWidth = MeasurePart(widget, EPagePart::Start, GTK_ORIENTATION_HORIZONTAL, -1);
    const CPartSize panesWidth = MeasurePart(widget, EPagePart::Panes, GTK_ORIENTATION_HORIZONTAL, -1);
    const CPartSize endWidth = MeasurePart(widget, EPagePart::End, GTK_ORIENTATION_HORIZONTAL, -1);
    int start = 0, end = 0;
    ShareLength(width, startWidth, endWidth, panesWidth.minimum, start, end);
    const int middleWidth = std::max(width - start - end, panesWidth.minimum);
    int middleMinimum = 0;
    for (const auto& [part, partWidth] : {std::pair{EPagePart::Start, start}, std::pair{EPagePart::Panes, middleWidth},
                                          std::pair{EPagePart::End, end}})
        middleMinimum = std::max(middleMinimum, MeasurePart(widget, part, GTK_ORIENTATION_VERTICAL, partWidth).minimum);
    int top = 0, bottom = 0;
    ShareLength(height, head, foot, middleMinimum, top, bottom);
    const int middle = std::max(height - top - bottom, middleMinimum);
    // Right to left, the left dock stands on the right and the right dock on the left (the
    // children keep their order: the walk of Tab reads the row from the right there too).
    const bool mirrored = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
    AllocatePart(widget, EPagePart::Head, 0, 0, width, top);
    AllocatePart(widget, EPagePart::Start, mirrored ? width - start : 0, top, start, middle);
    AllocatePart(widget, EPagePart::Panes, mirrored ? end : start, top, middleWidth, middle);
    AllocatePart(widget, EPagePart::End, mirrored ? 0 : width - end, top, end, middle);
    AllocatePart(widget, EPagePart::Foot, 0, top + middle, width, bottom);
}

GtkSizeRequestMode PageHostRequestMode(GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }

// The parts in the box measured and given their places now, in the box's size: the parts a
// switch put in the box stood nowhere until the window's next frame laid them out (a widget
// taken out of a box loses its size and place), so whatever asked for a part's place right after
// the switch (the text's or a dock's size, a point in them) got none, or the place it had
// when its page was shown last. The place given at once is in the box's present (old) size:
// when the toolbar area changes height with the document (its bars follow the page shown, so a
// find bar standing there on one page and not on the other makes it taller or shorter), the
// box's size changes on the next frame, which places the parts again as always. (Placing the
// window's whole content at once instead loses the toolbar area's own requests to be laid out
// again made while it is placed.) A box not laid out yet (before the window's first frame) is
// left to that frame.
void PlacePageHostNow(GtkWidget* host)
{
    const int width = gtk_widget_get_width(host), height = gtk_widget_get_height(host);
    if (!gtk_widget_get_mapped(host) || width <= 0 || height <= 0)
        return;
    PageHostAllocate(host, width, height, -1);
}

// Tab and Shift+Tab move over the box's children in their order (the page's reading order),
// whatever their allocations say. The toolkit's own walk sorts a widget's children by where
// they stand (their middles, top to bottom, then left to right), and the parts a switch puts in
// the box stand nowhere until the window's next frame lays them out (a widget taken out of a
// box loses its size and place): right after a switch between pages of one shape, the new
// page's parts sorted before the panes the window kept, and Tab from the find bar went to the
// status bar's row and past the text. Right to left the docks change sides (see
// PageHostAllocate) and the order stays: the row between head and foot is read from the right,
// the left dock (standing on the right) first, as the toolkit's walk reads a row there. Other
// directions (the arrows) keep the toolkit's walk.
gboolean PageHostFocus(GtkWidget* widget, GtkDirectionType direction)
{
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return GTK_WIDGET_CLASS(ov_page_host_parent_class)->focus(widget, direction);
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    const auto step = [forward](GtkWidget* child) {
        return forward ? gtk_widget_get_next_sibling(child) : gtk_widget_get_prev_sibling(child);
    };
    // From the child that holds the keys (it moves them on inside itself first), else from the
    // first child in the walk's direction.
    GtkWidget* from = gtk_widget_get_focus_child(widget);
    GtkWidget* child = from ? from : forward ? gtk_widget_get_first_child(widget) : gtk_widget_get_last_child(widget);
    for (; child; child = step(child)) {
        if (child != from && (!gtk_widget_is_drawable(child) || !gtk_widget_is_sensitive(child)))
            continue;
        if (gtk_widget_child_focus(child, direction))
            return TRUE;
    }
    return FALSE;
}

}  // namespace

static void ov_page_host_dispose(GObject* object)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(ov_page_host_parent_class)->dispose(object);
}

static void ov_page_host_class_init(OvPageHostClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = ov_page_host_dispose;
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->measure = PageHostMeasure;
    widget->size_allocate = PageHostAllocate;
    widget->get_request_mode = PageHostRequestMode;
    widget->focus = PageHostFocus;
}

static void ov_page_host_init(OvPageHost*) {}

namespace ov::gtk {

namespace {

guint g_textChangedSignal = 0;
guint g_pageSwitchedSignal = 0;

void EmitTextChanged(uint64_t id)
{
    GObject* notifier = OVDocumentNotifier();  // registers the signal on first use
    g_signal_emit(notifier, g_textChangedSignal, 0, guint64(id));
}

struct CDocWindow;

struct CDocPage {
    std::shared_ptr<COVDocument> doc;
    CDocWindow* window = nullptr;
    // What the page shows around its panes, in four parts (each held): its content (the bar
    // slot over the top dock), the left dock, the right dock and its foot (the bottom dock,
    // the reading row and the status bar). In its window's shown box while it is the window's
    // current page, there in the order the eye reads them with the panes between the docks
    // (see OvPageHost), otherwise out of every widget tree, hidden. None of them is on the way
    // from the window to the text: every widget there costs every switch its accessible
    // object made and dropped.
    GtkWidget* content = nullptr;
    GtkWidget* foot = nullptr;
    // What stands in the panes' place: an empty area while the document reads, its one pane,
    // or, split, a paned of the two (there only while split). Held by the page: in the
    // window's shown box while the page is current, else out of every widget tree. A switch
    // between pages of the same shape leaves the window's panes where they are and gives them
    // the state of the page shown (RebindPanes).
    GtkWidget* panesPlace = nullptr;
    GtkWidget* paned = nullptr;
    GtkWidget* barSlot = nullptr;  // the bars above the panes (the find bar)
    GtkWidget* dock[4] = {};       // the docked side bars: left, top, right, bottom of the panes
    // The editor panes over the document; none while it reads (the reader owns the core's
    // lines until it ends), and the split is made again when the read ends.
    OvEditorView* panes[2] = {nullptr, nullptr};
    OvEditorView* active = nullptr;  // the pane whose caret the status shows
    bool split = false;
    GtkWidget* readingRow = nullptr;
    GtkProgressBar* progress = nullptr;
    GtkWidget* statusBar = nullptr;
    GtkLabel* message = nullptr;
    std::vector<GtkLabel*> fields;
    // The status fields' holds (COVStatusHold), whether a fill waits for their end, and the
    // fills so far.
    int statusHolds = 0;
    bool statusWaits = false;
    uint64_t statusFills = 0;
    // The fields the pane fills that the status bar's item settings show (OVStatusPaneItems,
    // one label each; hidden unless shown there), and the items in the order they were last
    // laid out in (the fields above among them).
    std::vector<std::pair<int, GtkLabel*>> items;
    std::vector<int> itemsLaid;
    // A click on a field that shows a placeholder computes what it stands for (the average
    // and the sum are clicked together): for the selection and the text it was clicked at,
    // kept (field code and text) until either changes, never counted again at each fill.
    std::map<int, std::string> clickedTexts;
    uint8_t clickedSel = 0, clickedBox = 0, clickedLine = 0;
    CPointU clickedSelStart, clickedSelEnd;
    size_t clickedSels = 0;
    int64_t clickedLines = -1;
    std::string messageText;
    int messageHighlight = 0;
    guint timer = 0;
    guint refresh = 0;  // the follow-up of a core change, at idle
    // Work in place runs without its reading row yet (OVRunDocumentWorkInPlace): a report's
    // begin leaves the row hidden, and rowTimer shows it when the work runs long.
    bool rowDelayed = false;
    guint rowTimer = 0;
    std::string rowMessage;  // the work's message, shown with the row
    // The progress the row shows once it shows: a hidden row's bar is given nothing.
    double rowFraction = 0;
    uint64_t rowProgressSets = 0;  // values given to the row's bar (for tests)
    // While work in place runs, the core's change reports wait for its end (the title, status
    // and tab would show a busy document for a moment and then the same again).
    bool inPlace = false;
    bool changedInPlace = false;
    // The first read of an opened file gives back the caret and bookmarks remembered at its
    // last close; a read again does not.
    bool restoreAttrs = false;
    // A configuration without colours of its own follows the appearance.
    CSignalConnection themeChanged;
    // What its tab last showed of it (title, edited, read-only, filter, path): its window's
    // tab bar is refreshed only when this changes, never at every caret move.
    std::string tabState;
    // The widget that had the keys when the page was left, if it is the page's own (in the
    // page, a dock, or a bar of its document lent to the toolbar area): it takes them again
    // when the page comes back. Weak: null once the widget went.
    GtkWidget* focusBack = nullptr;
};

struct CDocWindow {
    GtkWindow* window = nullptr;
    // The box that shows the content of the window's current page (see SwitchTo).
    GtkWidget* shown = nullptr;
    GtkWidget* menuBar = nullptr;  // the application's menu bar, in a holder that may clip it
    CSignalConnection closeRequest, active, menuModel;
    // The window keeps its pages itself: in the order of its tabs, and which one is current
    // (null only while it has none). No widget of the toolkit holds a page.
    std::vector<CDocPage*> order;
    CDocPage* current = nullptr;
    // The page that stopped being current when its close began: it still shows until the
    // switch to the page that takes its place takes its content and keys (see TakePageOut).
    CDocPage* leaving = nullptr;
};

struct CDocuments {
    std::map<uint64_t, std::unique_ptr<CDocPage>> pages;
    std::vector<std::unique_ptr<CDocWindow>> windows;  // in the order they were made
    std::vector<uint64_t> activation;                  // documents, the most recently activated first
    bool statusBarsShown = true;
    COVDocumentHooks hooks;
    OVOpenOptionsApplier optionsApplier;
    GtkWidget* alert = nullptr;
    // The core's questions waiting in nested main loops, the innermost last, and the work
    // that waits until they have all returned.
    std::vector<GtkWidget*> waiting;
    std::vector<std::function<void()>> afterWaiting;
    // The panes of a page closed while work in place ran on its document, kept (one
    // reference each) until the work's end: their core views go only once the worker is
    // done with the document.
    std::map<uint64_t, std::vector<OvEditorView*>> panesSetAside;
};

CDocuments& Docs()
{
    static CDocuments docs;
    return docs;
}

// The page's parts around its panes, in their order in the shown box (see CDocPage::content).
std::array<GtkWidget*, 4> PartsOf(const CDocPage& page)
{
    return {page.content, page.dock[0], page.dock[2], page.foot};
}

std::vector<std::function<void(uint64_t)>>& PageListeners()
{
    static std::vector<std::function<void(uint64_t)>> listeners;
    return listeners;
}

CDocPage* Find(uint64_t id)
{
    auto it = Docs().pages.find(id);
    return it == Docs().pages.end() ? nullptr : it->second.get();
}

void EditedChanged()
{
    if (Docs().hooks.editedChanged)
        Docs().hooks.editedChanged();
}

// ---- the progress area of long core operations (CProgressDlg::s_pWindow) ----

// Core operations report from any thread; the window's widgets change on the main loop. The
// progress object of a document (COVProgress) shows in that document's page, others in the
// current document's.
class CProgressArea final : public IProgressWindow {
public:
    void Begin(CDocProgress* progress, const char16_t* text, bool, bool, bool) override
    {
        const uint64_t id = PageOf(progress);
        {
            std::lock_guard lock(m_mutex);
            m_active[progress] = id;
            // A row that waits (work in place) shows no begin: it starts at no progress,
            // which it shows already unless a fraction came since.
            if (m_rowWaits.count(id) && !m_rowWaitMoved.count(id))
                return;
            m_rowWaitMoved.erase(id);
            ++m_posted[id];
        }
        std::string label = text ? U16ToUtf8(text) : std::string();
        OVPostToMain([id, label] {
            if (CDocPage* page = Find(id)) {
                page->rowFraction = 0;
                // Work in place whose row waits: the row gives its own text when it shows.
                if (page->rowDelayed)
                    return;
                gtk_widget_set_visible(page->readingRow, TRUE);
                ++page->rowProgressSets;
                gtk_progress_bar_set_fraction(page->progress, 0);
                gtk_progress_bar_set_text(page->progress, label.empty() ? nullptr : label.c_str());
            }
        });
    }
    void End(CDocProgress* progress) override
    {
        uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_active.find(progress);
            if (it == m_active.end())
                return;
            id = it->second;
            m_active.erase(it);
            // The row of work in place goes with the work's end, not with its progress's.
            if (m_rowWaits.count(id))
                return;
            ++m_posted[id];
        }
        OVPostToMain([id] {
            if (CDocPage* page = Find(id))
                gtk_widget_set_visible(page->readingRow, page->doc->Reading() && !page->rowDelayed);
        });
    }
    bool SetPos(CDocProgress* progress, int64_t pos, uint32_t total, bool) override
    {
        uint64_t id = 0;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_active.find(progress);
            id = it == m_active.end() ? 0 : it->second;
            if (id && m_rowWaits.count(id))
                m_rowWaitMoved.insert(id);
            if (id)
                ++m_posted[id];
        }
        const int64_t whole = progress->m_nTotal > 0 ? progress->m_nTotal : int64_t(total);
        const double fraction = whole > 0 ? std::clamp(double(pos) / double(whole), 0.0, 1.0) : 0.0;
        if (id) {
            OVPostToMain([id, fraction] {
                if (CDocPage* page = Find(id)) {
                    page->rowFraction = fraction;
                    if (gtk_widget_get_visible(page->readingRow)) {
                        ++page->rowProgressSets;
                        gtk_progress_bar_set_fraction(page->progress, fraction);
                    }
                }
            });
        }
        return !progress->m_bCancel;
    }
    void Show(CDocProgress*) override {}
    void SetText(CDocProgress*, const char16_t*) override {}
    void SaveText(CDocProgress*) override {}
    void RestoreText(CDocProgress*) override {}
    void EnableCancel(CDocProgress*, bool, bool) override {}
    void ForceDiscardUndo(CDocProgress*) override {}
    void SetFraction(CDocProgress*, uint32_t) override {}
    bool Step(CDocProgress* progress) override { return !progress->m_bCancel; }
    void NextStage(CDocProgress*, int64_t) override {}
    void PrevStage(CDocProgress*) override {}
    bool CheckCancel(CDocProgress* progress) override { return !progress->m_bCancel; }

    /// Stop in a page cancels the operations shown there.
    void CancelIn(uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        for (auto& [progress, page] : m_active)
            if (page == id)
                progress->m_bCancel = true;
    }

private:
    // The id of the document whose page shows the operation.
    uint64_t PageOf(CDocProgress* progress)
    {
        if (auto* own = dynamic_cast<COVProgress*>(progress); own && own->m_pDoc) {
            std::lock_guard lock(m_mutex);
            auto it = m_cores.find(own->m_pDoc);
            if (it != m_cores.end())
                return it->second;
        }
        return m_nCurrent.load();
    }

public:
    /// Whether the page's row waits for work in place to run long (OVRunDocumentWorkInPlace):
    /// the work's progress then tells the main loop only the fractions it reaches.
    void SetRowWaits(uint64_t id, bool waits)
    {
        std::lock_guard lock(m_mutex);
        if (waits)
            m_rowWaits.insert(id);
        else
            m_rowWaits.erase(id);
        m_rowWaitMoved.erase(id);
    }
    void NoteCore(CBasicDoc* core, uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        if (id)
            m_cores[core] = id;
        else
            m_cores.erase(core);
    }
    std::atomic<uint64_t> m_nCurrent {0};
    /// The reports of a page's progress posted to the main loop (begins, fractions, ends).
    uint64_t Posted(uint64_t id)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_posted.find(id);
        return it == m_posted.end() ? 0 : it->second;
    }

private:
    std::mutex m_mutex;
    std::map<CDocProgress*, uint64_t> m_active;
    std::map<CBasicDoc*, uint64_t> m_cores;
    std::set<uint64_t> m_rowWaits, m_rowWaitMoved;
    std::map<uint64_t, uint64_t> m_posted;  // for tests
};

CProgressArea& ProgressArea()
{
    static CProgressArea area;
    return area;
}

// ---- titles and status ----

std::string WindowTitle(const COVDocument& doc)
{
    return doc.DisplayName() + (doc.IsEdited() ? " \u2022" : "") + " \u2014 Orvane";
}

// Notes what the page's tab shows; when it changed, the bar of the page's own window checks
// its state at idle.
void NoteTabState(CDocPage& page)
{
    const COVDocument& doc = *page.doc;
    std::string state = doc.DisplayName();
    state += '\0';
    state += doc.Path();
    state += '\0';
    state += doc.IsEdited() ? 'e' : '-';
    if (!doc.Reading()) {  // the core's fields belong to a running read until it ends
        state += doc.CoreDocument()->m_bReadOnly ? 'r' : '-';
        state += doc.CoreDocument()->IsFilterApplied() ? 'f' : '-';
    }
    if (state == page.tabState)
        return;
    page.tabState = std::move(state);
    OVTabBarNeedsRefresh(page.window->window);
}

// Gives the page's window the page's title. The toolkit sets a title anew each time it is
// given one (the window system's properties, the property's notification, the window's
// accessible name sent to assistive tools), so it is given only when it changed: every caret
// move and status refresh comes here, and a switch to a tab of the same name changes nothing.
void GiveWindowTitle(CDocPage& page)
{
    const std::string title = WindowTitle(*page.doc);
    const char* shown = gtk_window_get_title(page.window->window);
    if (!shown || title != shown)
        gtk_window_set_title(page.window->window, title.c_str());
}

void UpdateTitle(CDocPage& page)
{
    if (page.window->current == &page)
        GiveWindowTitle(page);
    NoteTabState(page);
}

OvEditorView* StatusPane(const CDocPage& page)
{
    for (OvEditorView* pane : page.panes)
        if (pane && pane == page.active)
            return pane;
    return page.panes[0];
}

// Gives a status label its text and shows it when it has one, each only when it changes (each
// call freezes and thaws the widget's notifications even when nothing changes).
void ShowStatusLabel(GtkLabel* field, const std::string& text)
{
    if (text != gtk_label_get_text(field))
        gtk_label_set_text(field, text.c_str());
    if (gtk_widget_get_visible(GTK_WIDGET(field)) != !text.empty())
        gtk_widget_set_visible(GTK_WIDGET(field), !text.empty());
}

// Whether the pane's selection and the document's lines are those the computed texts were
// clicked at.
bool SameClickedSelection(const CDocPage& page, const CViewData& v, int64_t lines)
{
    const auto same = [](CPointU a, CPointU b) { return a.x == b.x && a.y == b.y; };
    return page.clickedSel == v.m_bSel && page.clickedBox == v.m_bBox && page.clickedLine == v.m_bLine &&
           same(page.clickedSelStart, v.m_ptSelStart) && same(page.clickedSelEnd, v.m_ptSelEnd) &&
           page.clickedSels == (v.m_pSelArray ? v.m_pSelArray->size() : 0) && page.clickedLines == lines;
}

void NoteClickedSelection(CDocPage& page, const CViewData& v, int64_t lines)
{
    if (!SameClickedSelection(page, v, lines))
        page.clickedTexts.clear();
    page.clickedSel = v.m_bSel;
    page.clickedBox = v.m_bBox;
    page.clickedLine = v.m_bLine;
    page.clickedSelStart = v.m_ptSelStart;
    page.clickedSelEnd = v.m_ptSelEnd;
    page.clickedSels = v.m_pSelArray ? v.m_pSelArray->size() : 0;
    page.clickedLines = lines;
}

void HidePaneItems(CDocPage& page)
{
    for (auto& [code, label] : page.items)
        ShowStatusLabel(label, {});
}

// The items the status bar's settings show, in their order: read and parsed once per change
// of the settings (OVStatusItemsChanged), not at each fill.
struct CShownItems {
    bool valid = false;
    std::vector<int> items;
};

CShownItems& ShownItemsCache()
{
    static CShownItems cache;
    return cache;
}

const std::vector<int>& ShownStatusItems()
{
    CShownItems& cache = ShownItemsCache();
    if (!cache.valid) {
        cache.items = OVShownStatusItems(OVStatusShowBits(), OVStatusItemOrder());
        cache.valid = true;
    }
    return cache.items;
}

bool ItemShown(int item)
{
    const std::vector<int>& shown = ShownStatusItems();
    return std::find(shown.begin(), shown.end(), item) != shown.end();
}

GtkLabel* LabelOfItem(CDocPage& page, int item)
{
    for (size_t i = 0; i < std::size(OVStatusWindowItems) && i < page.fields.size(); ++i)
        if (OVStatusWindowItems[i] == item)
            return page.fields[i];
    for (auto& [code, label] : page.items)
        if (code == item)
            return label;
    return nullptr;
}

// Lays the fields the settings show out after the message, in the settings' order; the
// reading progress last.
void LayOutStatusItems(CDocPage& page)
{
    const std::vector<int>& shown = ShownStatusItems();
    if (shown == page.itemsLaid)
        return;
    GtkWidget* after = GTK_WIDGET(page.message);
    for (int item : shown)
        if (GtkLabel* label = LabelOfItem(page, item)) {
            gtk_box_reorder_child_after(GTK_BOX(page.statusBar), GTK_WIDGET(label), after);
            after = GTK_WIDGET(label);
        }
    gtk_box_reorder_child_after(GTK_BOX(page.statusBar), GTK_WIDGET(page.fields.back()), after);
    page.itemsLaid = shown;
}

// The pane's fields that the item settings show, each asked of the pane; the others hidden.
void FillPaneItems(CDocPage& page, const std::function<bool(int, std::u16string&)>& field)
{
    LayOutStatusItems(page);
    std::u16string text;
    for (auto& [code, label] : page.items) {
        if (!ItemShown(code) || !field(code, text))
            text.clear();
        ShowStatusLabel(label, U16ToUtf8(text));
    }
}

void FillStatus(CDocPage& page)
{
    if (page.statusHolds > 0) {
        page.statusWaits = true;
        return;
    }
    ++page.statusFills;
    // The cell bar follows the caret's cell as the status does.
    OVRefreshCellBar(page.doc->Id());
    COVDocument& doc = *page.doc;
    COVStatusFields f;
    f.reading = doc.Reading();
    f.codePage = doc.CodePage();
    if (f.reading) {
        // The core's fields belong to the reader until it ends: only the progress shows.
        doc.ReadProgress(f.readBytes, f.totalBytes);
        HidePaneItems(page);
    } else {
        if (OvEditorView* pane = StatusPane(page)) {
            const CPointU caret = OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret;
            f.line = caret.y + 1;
            f.column = caret.x + 1;
            // The line and column as the pane counts them (by the configuration's column
            // mode: display columns, a tab one column or to its stop, or code points); none
            // when the pane can compute none.
            ov::CBasicView* view = OVCoreViewOf(pane);
            std::u16string text;
            if (view->GetStatusText(2, text, false)) {
                f.position = U16ToUtf8(text);
                f.positionAsked = true;
            }
            // The selected lines of all lines, and the document's line ends (mixed ones too),
            // in the pane's words.
            const CViewData& v = view->m_ViewData;
            const int64_t lines = doc.CoreDocument()->GetLineCount();
            if (!SameClickedSelection(page, v, lines))
                page.clickedTexts.clear();  // a click counts for the selection it was made at
            // A clicked field shows the value its click computed; the others their text,
            // or the placeholder a click computes on a large selection.
            const auto field = [&](int code, std::u16string& out) {
                if (auto it = page.clickedTexts.find(code); it != page.clickedTexts.end()) {
                    out = Utf8ToU16(it->second);
                    return true;
                }
                return view->GetStatusText(code, out, false);
            };
            if (field(11, text))
                f.selectedLines = U16ToUtf8(text);
            if (field(8, text))
                f.lineEnds = U16ToUtf8(text);
            // The selected characters (0 without a selection), or the placeholder a click
            // computes on a large selection; none when the pane can count none.
            if (field(9, text))
                f.characters = U16ToUtf8(text);
            FillPaneItems(page, field);
        }
        f.lines = doc.LineCount();
        f.signature = doc.Signature();
        f.newline = doc.CoreDocument()->m_byDefReturnType;
        f.readOnly = doc.CoreDocument()->m_bReadOnly != 0;
        NoteTabState(page);  // the tab's read-only and filter symbols follow
    }
    f.overwrite = g_HostSettings.m_bOverwrite;
    const std::vector<std::string> texts = OVStatusFieldTexts(f);
    // Most fills change one field or none (a caret move in the line, a mode switch): a label
    // is given only a text it does not hold, and shown or hidden only when that changes (each
    // call freezes and thaws the widget's notifications even when nothing changes).
    // A field the item settings hide shows no text (the reading progress shows whatever they say).
    LayOutStatusItems(page);
    for (size_t i = 0; i < page.fields.size() && i < texts.size(); ++i)
        ShowStatusLabel(page.fields[i],
                        i >= std::size(OVStatusWindowItems) || ItemShown(OVStatusWindowItems[i]) ? texts[i] : "");
}

void SetMessage(CDocPage& page, const std::string& text, int highlight)
{
    page.messageText = text;
    page.messageHighlight = text.empty() ? 0 : highlight;
    GtkWidget* label = GTK_WIDGET(page.message);
    for (const char* css : {"ov-status-yellow", "ov-status-red", "ov-status-selected"})
        gtk_widget_remove_css_class(label, css);
    gtk_label_set_text(page.message, text.c_str());
    // Giving a tool tip asks the X server where the pointer is (synchronous requests), even
    // when it is the text the label has: given only when it changes (a failing command
    // repeated shows the same message each time).
    const char* tip = text.empty() ? nullptr : text.c_str();
    if (g_strcmp0(gtk_widget_get_tooltip_text(label), tip) != 0)
        gtk_widget_set_tooltip_text(label, tip);
    if (text.empty() || highlight == 0)
        return;
    gtk_widget_add_css_class(label, highlight == 2   ? "ov-status-yellow"
                                    : highlight == 3 ? "ov-status-red"
                                                     : "ov-status-selected");
}

// ---- the panes ----

// Title, status and the application's edited state from the document as it is now.
void Refresh(CDocPage& page)
{
    UpdateTitle(page);
    FillStatus(page);
    EditedChanged();
}

// The core tells of a change before it marks the document modified: the follow-up runs at
// once and again at idle, when the edit has ended.
void CoreChanged(CDocPage& page)
{
    page.clickedTexts.clear();  // a value clicked for the old text counts no longer
    Refresh(page);
    EmitTextChanged(page.doc->Id());
    if (page.refresh)
        return;
    page.refresh = g_idle_add(
        [](gpointer data) -> gboolean {
            // During an operation's progress pump the document is half rewritten: the
            // refresh waits for the operation's end.
            if (OVCoreOperationRunning()) {
                // This source ends here: the page must not keep its id.
                if (CDocPage* p = Find(GPOINTER_TO_SIZE(data)))
                    p->refresh = 0;
                OVRunWhenIdleOfOperations([id = GPOINTER_TO_SIZE(data)] {
                    if (CDocPage* p = Find(id)) {
                        p->refresh = 0;
                        Refresh(*p);
                    }
                });
                return G_SOURCE_REMOVE;
            }
            if (CDocPage* p = Find(GPOINTER_TO_SIZE(data))) {
                p->refresh = 0;
                Refresh(*p);
            }
            return G_SOURCE_REMOVE;
        },
        GSIZE_TO_POINTER(page.doc->Id()));
}

// A caret moves after the edit that moved it has ended.
void OnPaneCaretMoved(OvEditorView* pane, gpointer data)
{
    if (CDocPage* page = Find(GPOINTER_TO_SIZE(data))) {
        page->active = pane;
        Refresh(*page);
    }
}

// A pane's command failed: its message in words in the status line.
void OnPaneMessage(OvEditorView*, const char* text, gpointer data)
{
    if (CDocPage* page = Find(GPOINTER_TO_SIZE(data)))
        SetMessage(*page, text ? text : "", 3);
}

void OnPaneNote(OvEditorView*, const char* text, gpointer data)
{
    if (CDocPage* page = Find(GPOINTER_TO_SIZE(data)))
        SetMessage(*page, text ? text : "", 0);
}

// The page's handlers leave a pane that goes.
void DisconnectPane(OvEditorView* pane, uint64_t id)
{
    g_signal_handlers_disconnect_by_data(pane, GSIZE_TO_POINTER(id));
}

// The page's handlers of what its pane tells (the caret's moves and its messages).
void ConnectPane(OvEditorView* pane, uint64_t id)
{
    g_signal_connect(pane, "caret-moved", G_CALLBACK(OnPaneCaretMoved), GSIZE_TO_POINTER(id));
    g_signal_connect(pane, "status-message", G_CALLBACK(OnPaneMessage), GSIZE_TO_POINTER(id));
    g_signal_connect(pane, "status-note", G_CALLBACK(OnPaneNote), GSIZE_TO_POINTER(id));
}

OvEditorView* NewPane(CDocPage& page)
{
    OvEditorView* pane = OVNewEditorView(page.doc->CoreOwner(), page.doc->DisplayName());
    gtk_widget_set_vexpand(GTK_WIDGET(pane), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(pane), TRUE);
    ConnectPane(pane, page.doc->Id());
    return pane;
}

// An empty area in place of the panes while the document reads.
GtkWidget* NewPanePlaceholder()
{
    GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(empty, TRUE);
    gtk_widget_set_hexpand(empty, TRUE);
    return empty;
}

// Puts the page's panes into host (the shown box of its window) between its left and right
// docks; nothing when they stand there already.
void HostPanes(GtkWidget* host, CDocPage& page)
{
    GtkWidget* panes = page.panesPlace;
    SetPagePart(panes, EPagePart::Panes);
    // After the left dock, else before the right dock or the foot: never behind the foot.
    const auto inHost = [host](GtkWidget* part) { return part && gtk_widget_get_parent(part) == host; };
    GtkWidget* after = inHost(page.dock[0]) ? page.dock[0] : nullptr;
    GtkWidget* before = after ? nullptr : inHost(page.dock[2]) ? page.dock[2] : inHost(page.foot) ? page.foot : nullptr;
    GtkWidget* parent = gtk_widget_get_parent(panes);
    if (parent && parent != host)
        gtk_widget_unparent(panes);
    const bool placed = parent == host && (after    ? gtk_widget_get_prev_sibling(panes) == after
                                           : before ? gtk_widget_get_next_sibling(panes) == before
                                                    : true);
    if (!placed && after)
        gtk_widget_insert_after(panes, host, after);  // in, or moved to its place
    else if (!placed && before)
        gtk_widget_insert_before(panes, host, before);
    else if (parent != host)
        gtk_widget_set_parent(panes, host);
    gtk_widget_queue_resize(host);
}

// Whether the page's panes stand in a window (its shown box).
bool PanesHosted(const CDocPage& page)
{
    return page.panesPlace && gtk_widget_get_parent(page.panesPlace);
}

// Puts widget in the panes' place of the page instead of what stood there (which goes unless
// its caller holds it); in the window when the page's panes were there.
void PlacePanes(CDocPage& page, GtkWidget* widget)
{
    GtkWidget* host = page.panesPlace ? gtk_widget_get_parent(page.panesPlace) : nullptr;
    GtkWidget* old = std::exchange(page.panesPlace, GTK_WIDGET(g_object_ref_sink(widget)));
    if (old) {
        if (gtk_widget_get_parent(old))
            gtk_widget_unparent(old);
        g_object_unref(old);
    }
    if (host)
        HostPanes(host, page);
}

// Whether widget is in what the page shows (its parts or its panes).
bool InPage(GtkWidget* widget, const CDocPage& page)
{
    if (!widget)
        return false;
    for (GtkWidget* part : PartsOf(page))
        if (widget == part || gtk_widget_is_ancestor(widget, part))
            return true;
    return page.panesPlace && (widget == page.panesPlace || gtk_widget_is_ancestor(widget, page.panesPlace));
}

// If the keys of widget's window are in widget (or are widget), the window lets go of them;
// returns what had them (nullptr if they were elsewhere or widget has no window).
GtkWidget* LetGoOfKeysIn(GtkWidget* widget)
{
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (!focus || (focus != widget && !gtk_widget_is_ancestor(focus, widget)))
        return nullptr;
    gtk_root_set_focus(root, nullptr);
    return focus;
}

// Around a change of what stands in the panes' place: keys that were in it are let go of
// first (the window would move keys taken out of it on its own later, past the place they
// were given back to) and given back at the end, to where they were if that stays in the page,
// else to the first pane.
class CPanesKeys {
public:
    explicit CPanesKeys(CDocPage& page) : m_page(page)
    {
        // Held: the widget may leave the page during the change.
        if (GtkWidget* keys = LetGoOfKeysIn(page.panesPlace))
            m_keys = GTK_WIDGET(g_object_ref(keys));
    }
    ~CPanesKeys()
    {
        if (!m_keys)
            return;
        GtkWidget* to = m_keys;
        if (!InPage(to, m_page) && m_page.panes[0])
            to = GTK_WIDGET(OVTextViewOf(m_page.panes[0]));
        if (InPage(to, m_page))
            OVGiveKeysBack(to);
        g_object_unref(m_keys);
    }
    CPanesKeys(const CPanesKeys&) = delete;
    CPanesKeys& operator=(const CPanesKeys&) = delete;

private:
    CDocPage& m_page;
    GtkWidget* m_keys = nullptr;
};

// The split: the first pane and a second below it, in a paned made for it (a page not split
// has none: one widget less between the window and the text).
void AddSecondPane(CDocPage& page)
{
    GtkWidget* first = GTK_WIDGET(page.panes[0]);
    const int height = gtk_widget_get_height(first);
    CPanesKeys keys(page);
    g_object_ref(first);
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_VERTICAL);
    gtk_paned_set_shrink_start_child(GTK_PANED(paned), FALSE);
    PlacePanes(page, paned);
    page.paned = paned;
    page.panes[1] = NewPane(page);
    gtk_paned_set_start_child(GTK_PANED(paned), first);
    gtk_paned_set_end_child(GTK_PANED(paned), GTK_WIDGET(page.panes[1]));
    g_object_unref(first);
    if (height > 0)
        gtk_paned_set_position(GTK_PANED(paned), height / 2);
}

// The split ends: the second pane goes, the first takes the panes' place again.
void RemoveSecondPane(CDocPage& page)
{
    CPanesKeys keys(page);
    DisconnectPane(page.panes[1], page.doc->Id());
    if (page.active == page.panes[1])
        page.active = page.panes[0];
    page.panes[1] = nullptr;
    GtkWidget* first = GTK_WIDGET(g_object_ref(page.panes[0]));
    gtk_paned_set_start_child(GTK_PANED(page.paned), nullptr);
    page.paned = nullptr;
    PlacePanes(page, first);
    g_object_unref(first);
}

// The panes over the document's text, the caret at its start (after a read).
void ShowPanes(CDocPage& page)
{
    if (page.panes[0])
        return;
    page.panes[0] = NewPane(page);
    page.active = page.panes[0];
    PlacePanes(page, GTK_WIDGET(page.panes[0]));
    if (page.split)
        AddSecondPane(page);
    if (page.window->current == &page)
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(page.panes[0])));
}

// Takes the panes away before a read: the reader changes the core's lines on a worker.
void DropPanes(CDocPage& page)
{
    if (!page.panes[0])
        return;
    CPanesKeys keys(page);
    for (OvEditorView* pane : page.panes)
        if (pane)
            DisconnectPane(pane, page.doc->Id());
    page.panes[0] = page.panes[1] = page.active = nullptr;
    page.paned = nullptr;
    PlacePanes(page, NewPanePlaceholder());
}

void SetReadingView(CDocPage& page, bool reading)
{
    gtk_widget_set_visible(page.readingRow, reading);
}

// ---- windows ----

CDocWindow* WindowOf(GtkWindow* window)
{
    for (auto& w : Docs().windows)
        if (w->window == window)
            return w.get();
    return nullptr;
}

std::vector<uint64_t> DocumentsIn(const CDocWindow& window)
{
    std::vector<uint64_t> ids;
    for (auto& [id, page] : Docs().pages)
        if (page->window == &window)
            ids.push_back(id);
    return ids;
}

gboolean OnCloseRequest(GtkWindow* window, gpointer)
{
    // A close asked by the window manager while an operation's progress pump runs (the
    // pump holds back input, not this request) would free documents the operation still
    // works on: the window stays, and the close is asked again once the operation ended.
    if (OVCoreOperationRunning()) {
        OVRunWhenIdleOfOperations([window] {
            if (WindowOf(window))
                gtk_window_close(window);
        });
        return TRUE;
    }
    CDocWindow* w = WindowOf(window);
    const std::vector<uint64_t> ids = w ? DocumentsIn(*w) : std::vector<uint64_t>();
    if (ids.empty())
        return FALSE;
    if (Docs().windows.size() <= 1)
        return Docs().hooks.closeRequested && Docs().hooks.closeRequested(ids.front());
    OVCloseDocuments(ids, [](bool) {});
    return TRUE;
}

void NoteActivated(uint64_t id)
{
    std::vector<uint64_t>& order = Docs().activation;
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    order.insert(order.begin(), id);
}

// A page about to become its window's current one: its document is the current document.
void AnnounceCurrent(CDocPage& page)
{
    const uint64_t id = page.doc->Id();
    NoteActivated(id);
    CDocumentList::Shared().SetCurrent(id);
    ProgressArea().m_nCurrent = id;
    GiveWindowTitle(page);
    EditedChanged();  // another current document: the commands' states follow
    OVKeyboardMainConfigurationChanged();  // and the keys its configuration gives
}

void AddDropTarget(GtkApplication* app, GtkWindow* window);
uint64_t CurrentIn(GtkWindow* window);

// A shortcut whose command is disabled (or not there yet) rings the bell instead of doing
// nothing. It listens last: the application's shortcuts run enabled commands and the focused
// widget takes the keys it knows (the pane copies with Ctrl+C whatever the command's state)
// before this sees the key.
gboolean OnShortcutKey(GtkEventControllerKey* controller, guint, guint, GdkModifierType, gpointer)
{
    const std::optional<OVKeyString> key =
        OVKeyOfEvent(gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)));
    if (!key || !OVKeyboardIsEligible(*key) || !OVKeyboardService().AssignsKey(*key))
        return FALSE;
    OVTraceLine("disabled shortcut " + U16ToUtf8(*key));
    OVErrorBell(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    return TRUE;
}

void AddShortcutBell(GtkApplication* app, GtkWindow* window)
{
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(OnShortcutKey), app);
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

// A window coming to the front activates its selected document.
void OnActiveChanged(GtkWindow* window, GParamSpec*, gpointer)
{
    if (!gtk_window_is_active(window))
        return;
    if (const uint64_t id = CurrentIn(window)) {
        NoteActivated(id);
        CDocumentList::Shared().SetCurrent(id);
        EditedChanged();
        OVKeyboardMainConfigurationChanged();
    }
}

// A window keeps its pages itself (CDocWindow::order and current): no widget of the toolkit
// holds a page. What a page shows (panes, bars, docks, status bar) is its content; the
// content of the current page stands in the window's shown box, every other lives outside
// every widget tree, hidden (every pane and bar stays, for the commands, the tools and the
// find that reach a document without showing it). With hundreds of documents, any widget per
// page inside the window cost every switch and every frame a walk over all of them: the
// toolkit's style pass, its accessibility objects finding their place among the pages, a
// page stack's measure. The content comes in before the page becomes current (the focus can
// then move into it) and the page left lets go of it after.
void ShowContentOf(CDocWindow& w, CDocPage& page)
{
    // Visible before they are given their places, and their own layout asked for after: a
    // hidden child given a parent queues no resize on itself, and showing it queues one on the
    // box alone, so content that left the box and came back in one dispatch (a middle click
    // on a tab behind shows that tab, closes it and shows the page before again) kept the
    // empty size it was left with when the box's size did not change.
    // The parts before the panes go right before the panes the window kept for the page
    // (RebindPanes), else first in the box, and those after them right after those panes,
    // else last: the kept panes never move (what another page left in the box goes once this
    // page is current).
    GtkWidget* kept = page.panesPlace && gtk_widget_get_parent(page.panesPlace) == w.shown ? page.panesPlace : nullptr;
    GtkWidget* previous = nullptr;
    for (GtkWidget* part : {page.content, page.dock[0]}) {
        gtk_widget_set_visible(part, TRUE);
        if (GtkWidget* parent = gtk_widget_get_parent(part); parent != w.shown) {
            if (parent)
                gtk_widget_unparent(part);
            if (kept)
                gtk_widget_insert_before(part, w.shown, kept);
            else
                gtk_widget_insert_after(part, w.shown, previous);
        }
        previous = part;
    }
    previous = kept;
    for (GtkWidget* part : {page.dock[2], page.foot}) {
        gtk_widget_set_visible(part, TRUE);
        if (GtkWidget* parent = gtk_widget_get_parent(part); parent != w.shown) {
            if (parent)
                gtk_widget_unparent(part);
            if (previous)
                gtk_widget_insert_after(part, w.shown, previous);
            else
                gtk_widget_insert_before(part, w.shown, nullptr);
        }
        previous = part;
    }
    for (GtkWidget* part : PartsOf(page))
        gtk_widget_queue_resize(part);
    if (page.panesPlace)
        HostPanes(w.shown, page);
}

// The page's panes leave the window (the keys in them first, as for its content).
void TakePanesOutOf(CDocPage& page)
{
    if (!PanesHosted(page))
        return;
    LetGoOfKeysIn(page.panesPlace);
    gtk_widget_unparent(page.panesPlace);
}

void TakeContentOutOf(CDocPage& page)
{
    for (GtkWidget* part : PartsOf(page)) {
        if (!gtk_widget_get_parent(part)) {
            gtk_widget_set_visible(part, FALSE);
            continue;
        }
        // Its text boxes keep their carets out of the window.
        const COVTextCarets carets(part);
        // Keys still in it (the page shown next has nothing to take them yet, as while its
        // file is read) leave it first: a window that hides the widget with its keys keeps a
        // reference to what it hid, to move the keys from later, and so kept a closed page's
        // content and its bars alive.
        LetGoOfKeysIn(part);
        // Out of the window first, then hidden: hidden in it, it would tell assistive tools of
        // its new state just before telling them it went.
        gtk_widget_unparent(part);
        gtk_widget_set_visible(part, FALSE);
    }
    TakePanesOutOf(page);
}

void SetFocusBack(CDocPage& page, GtkWidget* widget)
{
    if (page.focusBack)
        g_object_remove_weak_pointer(G_OBJECT(page.focusBack), reinterpret_cast<gpointer*>(&page.focusBack));
    page.focusBack = widget;
    if (widget)
        g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&page.focusBack));
}

GtkWidget* FocusOf(const CDocWindow& w)
{
    return gtk_root_get_focus(GTK_ROOT(w.window));
}

// Where the user's keys are in the window: its focus, or while a menu has it (a command chosen
// from the menu bar or a pop-up menu runs with the keys on the menu's title or item) the widget
// that had it before the menu opened.
GtkWidget* KeysOutsideMenus(const CDocWindow& w)
{
    return OVFocusOutsideMenus(w.window);
}

// Whether widget is in a bar that the toolbar area of the window holds (the bars of the
// window's current document).
bool InAreaBar(const CDocWindow& w, GtkWidget* widget)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(w.window);
    if (!rebar)
        return false;
    for (const OVToolbarBand band : {OVToolbarBandFilter, OVToolbarBandFind, OVToolbarBandCell})
        if (GtkWidget* bar = OVRebarBarOf(rebar, band); bar && (widget == bar || gtk_widget_is_ancestor(widget, bar)))
            return true;
    return false;
}

// Whether focus is the keys of the window's current page: inside the page, or inside a bar
// of its document (the window's current one) that the toolbar area holds.
bool KeysOfPage(const CDocWindow& w, const CDocPage& page, GtkWidget* focus)
{
    return focus && (InPage(focus, page) || InAreaBar(w, focus));
}

// Where the keys go when the page is shown: the widget that had them when it was left while
// it stands shown in this window, in the page's content (the page, a dock, its document's bar
// above the panes) or in its document's bar in the toolbar area; else its active pane.
GtkWidget* KeysTargetOf(CDocPage& page, const CDocWindow& w)
{
    if (GtkWidget* back = page.focusBack;
        back && gtk_widget_get_root(back) == GTK_ROOT(w.window) && gtk_widget_is_visible(back) &&
        (InPage(back, page) || InAreaBar(w, back)))
        return back;
    return page.active ? GTK_WIDGET(OVTextViewOf(page.active)) : nullptr;
}

// The widget that has the keys of page (one of w's): for the current page, the window's keys
// (outside its menus) when they are in the page or its document's bar in the toolbar area;
// for a page behind, the widget it had them in when it was left; null for its pane.
GtkWidget* KeysOfPageNow(const CDocWindow& w, const CDocPage& page)
{
    if (w.current != &page)
        return page.focusBack;
    GtkWidget* keys = KeysOutsideMenus(w);
    return KeysOfPage(w, page, keys) ? keys : nullptr;
}

// A page moved into w (its new window) and current there takes its keys: widget, the one that
// had them in the old window, while it stands shown in w, in the page or in its document's bar
// in the toolbar area (a bar the area takes later keeps them); else the page's active pane. A
// text box keeps its caret and selection.
// With no widget (the keys were not the page's), a window that has its keys elsewhere keeps
// them there; a window made for the page (fresh) gives them to its pane.
void GiveMovedPageItsKeys(CDocWindow& w, CDocPage& page, GtkWidget* widget, bool fresh)
{
    if (w.current != &page || (!widget && !fresh && FocusOf(w)))
        return;
    SetFocusBack(page, widget);
    GtkWidget* target = KeysTargetOf(page, w);
    SetFocusBack(page, nullptr);
    GtkWidget* focus = FocusOf(w);
    if (target && focus != target && !(focus && gtk_widget_is_ancestor(focus, target)))
        OVGiveKeysBack(target);
}

// Whether a switch from the page shown (from, whose panes stand in the window) to a page
// behind (to, of the same window) can leave the window's panes where they are and give them
// to's state: both have their panes (neither reads), of the same shape (split or not), no
// worker owns either document, no operation pumps the main loop and each pair of panes can
// swap (no press or drag of the pointer under way in either: its end would act on the other
// document).
bool CanRebindPanes(const CDocPage& from, const CDocPage& to)
{
    if (OVCoreOperationRunning() || &from == &to || from.window != to.window)
        return false;
    for (const CDocPage* p : {&from, &to}) {
        if (!p->panes[0] || p->doc->Reading() || p->doc->Working() || p->inPlace)
            return false;
    }
    if ((from.panes[1] != nullptr) != (to.panes[1] != nullptr) || (from.paned != nullptr) != (to.paned != nullptr))
        return false;
    for (int i = 0; i < 2; ++i)
        if (from.panes[i] && !OVCanSwapPaneStates(from.panes[i], to.panes[i]))
            return false;
    return PanesHosted(from) && gtk_widget_get_parent(from.panesPlace) == from.window->shown && !PanesHosted(to);
}

// The switch from the page shown to a page behind of the same shape (CanRebindPanes): the
// window's panes (editor views, their text views and scroll bars, and the paned when split)
// stay in the window and are given the state of the page shown (its document, core view,
// caret, selections, scroll, layout); the page left takes the widgets the page shown had, out of
// the window, with its own state. Each page's records (its panes, the one active, the paned,
// the handlers of its panes, where its keys were) follow. False, with nothing changed, when a
// pair of panes cannot swap.
bool RebindPanes(CDocPage& from, CDocPage& to)
{
    for (int i = 0; i < 2; ++i)
        if (from.panes[i] && !OVCanSwapPaneStates(from.panes[i], to.panes[i]))
            return false;
    const uint64_t fromId = from.doc->Id(), toId = to.doc->Id();
    // Where the keys were in a pane, by its text view: the text views stay with the widgets.
    auto keysIn = [](const CDocPage& page) -> int {
        for (int i = 0; i < 2; ++i)
            if (OvEditorView* pane = page.panes[i];
                pane && page.focusBack &&
                (page.focusBack == GTK_WIDGET(pane) || gtk_widget_is_ancestor(page.focusBack, GTK_WIDGET(pane))))
                return i;
        return -1;
    };
    const int fromKeys = keysIn(from), toKeys = keysIn(to);
    const int fromActive = from.active == from.panes[1] && from.panes[1] ? 1 : 0;
    const int toActive = to.active == to.panes[1] && to.panes[1] ? 1 : 0;
    const int fromPosition = from.paned ? gtk_paned_get_position(GTK_PANED(from.paned)) : 0;
    const int toPosition = to.paned ? gtk_paned_get_position(GTK_PANED(to.paned)) : 0;
    for (int i = 0; i < 2; ++i) {
        if (!from.panes[i])
            continue;
        OVSwapPaneStates(from.panes[i], to.panes[i]);  // each pair can: checked above
        DisconnectPane(from.panes[i], fromId);
        DisconnectPane(to.panes[i], toId);
        ConnectPane(from.panes[i], toId);
        ConnectPane(to.panes[i], fromId);
        std::swap(from.panes[i], to.panes[i]);
    }
    std::swap(from.paned, to.paned);
    std::swap(from.panesPlace, to.panesPlace);
    from.active = from.panes[fromActive];
    to.active = to.panes[toActive];
    if (from.paned) {
        gtk_paned_set_position(GTK_PANED(to.paned), toPosition);
        gtk_paned_set_position(GTK_PANED(from.paned), fromPosition);
    }
    // The keys each page had in a pane are in the widget its state went to (the editor view
    // itself, else its text view).
    const auto keysBack = [](CDocPage& page, int pane, OvEditorView* was) {
        if (pane < 0)
            return;
        OvEditorView* now = page.panes[pane];
        SetFocusBack(page, page.focusBack == GTK_WIDGET(was) ? GTK_WIDGET(now) : GTK_WIDGET(OVTextViewOf(now)));
    };
    if (fromKeys >= 0)
        keysBack(from, fromKeys, to.panes[fromKeys]);
    if (toKeys >= 0)
        keysBack(to, toKeys, from.panes[toKeys]);
    SetPagePart(to.panesPlace, EPagePart::Panes);
    SetPagePart(from.panesPlace, EPagePart::Panes);
    if (GtkWidget* host = gtk_widget_get_parent(to.panesPlace))
        gtk_widget_queue_allocate(host);
    return true;
}

// Makes page (one of w's) the window's current page; nothing when it is current already. In
// this order: the tab bar's selection follows at its next refresh; unless quiet (a window's
// first page, made before its document is listed), the page's document becomes the current
// document (activation, title, the commands' states and keys); the page left remembers where
// its keys were (in the page, a dock or a bar of its document in the toolbar area) when they
// were its own (or no widget's); the page shown takes its content back and those keys at once,
// before anything holding them is hidden or taken out of the window (the toolkit would move
// keys it found there later, past the place they were given back to), without selecting the
// text of a box; the page is current; the page left lets go of its content; the toolbar area
// follows the document (its bars take their places); the keys moved stand where the page
// shown had them (a bar moved into the area keeps them; they are given again if anything
// took them), and the page left keeps its widget only if it went back into the page with its
// document's bars. Keys held elsewhere in the window stay where they are, and so do keys in a
// menu shown (the menu gives them to the page shown when it closes).
// leaving: the page shown until now (the current one, or the page whose close began).
void SwitchFrom(CDocWindow& w, CDocPage* leaving, CDocPage& page, bool quiet)
{
    if (w.current == &page)
        return;
    OVTabBarSelectionChanged(w.window);
    if (!quiet)
        AnnounceCurrent(page);
    // A menu shown holds the keys: the switch is not its command (a script's, a file handed
    // over, a window's key); the keys stay in the menu, the page left remembers its own, and
    // the page shown keeps its memory for the menu's close to give it the keys.
    const bool menuHeld = OVMenuShownIn(w.window);
    GtkWidget* had = menuHeld ? FocusOf(w) : KeysOutsideMenus(w);
    const bool moved = leaving && (!had || KeysOfPage(w, *leaving, had));
    if (moved)
        SetFocusBack(*leaving, had);
    else if (GtkWidget* before = menuHeld && leaving ? KeysOutsideMenus(w) : nullptr;
             before && KeysOfPage(w, *leaving, before))
        SetFocusBack(*leaving, before);
    // With a menu shown, the panes move as before: the menu's close gives the keys back to the
    // widget that had them before it opened while that widget is still shown, and a pane kept
    // in the window would then take them from what the page shown had them in (a bar's box).
    if (leaving && !menuHeld && CanRebindPanes(*leaving, page))
        RebindPanes(*leaving, page);
    ShowContentOf(w, page);
    if (moved)
        if (GtkWidget* target = KeysTargetOf(page, w); target && !OVGiveKeysBack(target) && page.active)
            OVGiveKeysBack(GTK_WIDGET(OVTextViewOf(page.active)));
    w.current = &page;
    if (leaving)
        TakeContentOutOf(*leaving);
    OVToolbarDocumentChanged(w.window);
    if (leaving && leaving->focusBack && !InPage(leaving->focusBack, *leaving))
        SetFocusBack(*leaving, nullptr);
    GtkWidget* target = moved ? KeysTargetOf(page, w) : nullptr;
    if (!menuHeld)
        SetFocusBack(page, nullptr);
    GtkWidget* focus = FocusOf(w);
    if (target && focus != target && !(focus && gtk_widget_is_ancestor(focus, target)))
        OVGiveKeysBack(target);
    // The page's parts have their places before the switch returns to the main loop.
    PlacePageHostNow(w.shown);
    GObject* notifier = OVDocumentNotifier();  // registers the signal on first use
    g_signal_emit(notifier, g_pageSwitchedSignal, 0, gpointer(w.window), guint64(page.doc->Id()));
}

// During a close the page shown is the one leaving: a switch then takes its content and keys
// (the close then has nothing left to switch from), and is never a switch to it.
void SwitchTo(CDocWindow& w, CDocPage& page, bool quiet = false)
{
    if (&page == w.leaving)
        return;
    CDocPage* shown = w.current ? w.current : std::exchange(w.leaving, nullptr);
    SwitchFrom(w, shown, page, quiet);
}

// The page stops being its window's current one: its close began. Until the switch in
// TakePageOut it still shows, but no command, timer, notification or status asking for the
// window's current document finds it.
void StopBeingCurrent(CDocWindow& w, CDocPage& page)
{
    if (w.current != &page)
        return;
    w.current = nullptr;
    w.leaving = &page;
}

// Puts page into w's tabs at index (the end past the last): the window's first page becomes
// current (quiet: see SwitchTo), any other stays behind with its content out.
void AddPage(CDocWindow& w, CDocPage& page, size_t index, bool quiet)
{
    w.order.insert(w.order.begin() + ptrdiff_t(std::min(index, w.order.size())), &page);
    OVTabBarNeedsRefresh(w.window);
    if (w.current || w.leaving)
        TakeContentOutOf(page);
    else
        SwitchTo(w, page, quiet);
}

// Takes a page out of its window's tabs. A page shown gives way first to the tab after it,
// else the one before it; a window's last page leaves with its content (another window shows
// it, or none).
void TakePageOut(CDocWindow& w, CDocPage& page)
{
    // The page shown is no longer current during the switch to the one taking its place.
    StopBeingCurrent(w, page);
    if (w.leaving == &page) {
        const auto at = std::find(w.order.begin(), w.order.end(), &page);
        if (at != w.order.end() && w.order.size() > 1)
            SwitchFrom(w, &page, at + 1 != w.order.end() ? **(at + 1) : **(at - 1), false);
        w.leaving = nullptr;
    }
    std::erase(w.order, &page);
    TakeContentOutOf(page);
    // The switch away noted where its keys were: a page that leaves keeps no widget to give
    // them back to (the record of a closed page goes right after, and the widget's weak
    // pointer must not outlive it).
    SetFocusBack(page, nullptr);
    OVTabBarNeedsRefresh(w.window);
}

// A menu of the menu bar opens at its top, as users expect, whatever its scroll was when it
// last closed (a menu taller than the screen scrolls). The toolkit also places a submenu
// from its row's place in an unscrolled menu, so a menu that opened scrolled put its
// submenus away from their rows (off the screen, where a click runs nothing).
void MenuOpensAtTop(GtkWidget* popover, gpointer);

// While a press or a release of a mouse button in a menu of the bar is handled (a click on an
// item runs it and closes its menus), the bar takes no pointer. As the toolkit (GTK 4.8 on
// X11) takes a menu off the screen it makes the pointer enter the window at the point the
// pointer had in that menu, counted from the window's corner instead: the first item of a
// menu lies where a title of the bar stands, and the bar, its menu still open, opened that
// title's menu as if the pointer had moved onto it (View > Split > Split Window clicked left
// the Edit menu open, with the keys in it). The bar takes the pointer again once the event
// has been handled, before anything is drawn.
gboolean BarIgnoresPointerDuringMenuClick(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer)
{
    const GdkEventType type = gdk_event_get_event_type(event);
    GtkWidget* menu = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    GtkWidget* bar = gtk_widget_get_ancestor(menu, GTK_TYPE_POPOVER_MENU_BAR);
    if ((type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) || !bar || !gtk_widget_get_can_target(bar))
        return FALSE;
    gtk_widget_set_can_target(bar, FALSE);
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
                        gtk_widget_set_can_target(GTK_WIDGET(data), TRUE);
                        return G_SOURCE_REMOVE;
                    }, g_object_ref(bar), g_object_unref);
    return FALSE;
}

void WatchMenuPopovers(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && !g_object_get_data(G_OBJECT(child), "ov-opens-at-top")) {
            g_object_set_data(G_OBJECT(child), "ov-opens-at-top", GINT_TO_POINTER(1));
            g_signal_connect(child, "show", G_CALLBACK(MenuOpensAtTop), nullptr);
            GtkEventController* clicks = gtk_event_controller_legacy_new();
            gtk_event_controller_set_propagation_phase(clicks, GTK_PHASE_CAPTURE);
            g_signal_connect(clicks, "event", G_CALLBACK(BarIgnoresPointerDuringMenuClick), nullptr);
            gtk_widget_add_controller(child, clicks);
            // A menu left without a choice (Escape, a click elsewhere) gives the keys back to
            // where they were before it opened, as a command chosen from it does.
            g_signal_connect(child, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                                 if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self)); root && GTK_IS_WINDOW(root))
                                     OVReturnFocusFromMenuBar(GTK_WINDOW(root));
                             }),
                             nullptr);
            // A menu still open when its row or the bar goes (the window closed) pops down.
            ov::gtk::PopDownWhenParentGoes(GTK_POPOVER(child));
        }
        WatchMenuPopovers(child);
    }
}

void ScrollMenusToTop(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_SCROLLED_WINDOW(child)) {
            GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(child));
            gtk_adjustment_set_value(v, gtk_adjustment_get_lower(v));
        }
        ScrollMenusToTop(child);
    }
}

void MenuOpensAtTop(GtkWidget* popover, gpointer)
{
    // Submenus added since the bar's model was set are watched from here on.
    WatchMenuPopovers(popover);
    ScrollMenusToTop(popover);
}

/// Watches the bar's menus now and again before each press on the bar opens one: the bar
/// makes its menus again whenever its model's items change.
void OpenMenusAtTop(GtkWidget* bar)
{
    WatchMenuPopovers(bar);
    // Menus the bar made since it last watched them (its model's items changed, then F10
    // opened one) pop down with the bar as well: one left shown kept the keys from every window.
    ov::gtk::PopDownMenusUnderWhenGone(bar);
    GtkGesture* press = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick* self, int, double, double, gpointer) {
                         GtkWidget* owner = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
                         WatchMenuPopovers(owner);
                         ScrollMenusToTop(owner);
                     }),
                     nullptr);
    gtk_widget_add_controller(bar, GTK_EVENT_CONTROLLER(press));
}

// The application's menu bar, or one empty menu while it has none (a program that makes
// windows before, or without, installing the main menu): a bar never takes a null model.
GMenuModel* MenuBarModel(GtkApplication* app)
{
    if (GMenuModel* model = gtk_application_get_menubar(app))
        return model;
    static GMenu* empty = g_menu_new();
    return G_MENU_MODEL(empty);
}

int g_nWindowsMade = 0;

CDocWindow* NewWindow(GtkApplication* app)
{
    ++g_nWindowsMade;
    auto w = std::make_unique<CDocWindow>();
    w->window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_default_size(w->window, 900, 640);
    // Every document window shows the application's menu bar. Its holder clips it rather
    // than widen the window: a window stays as narrow as the user (or an arrangement) makes it.
    GtkWidget* holder = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(holder), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(holder), TRUE);
    w->menuBar = gtk_popover_menu_bar_new_from_model(MenuBarModel(app));
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(holder), w->menuBar);
    OpenMenusAtTop(w->menuBar);
    w->menuModel = CSignalConnection(app, "notify::menubar", G_CALLBACK(+[](GtkApplication* self, GParamSpec*, gpointer bar) {
                                         gtk_popover_menu_bar_set_menu_model(GTK_POPOVER_MENU_BAR(bar), MenuBarModel(self));
                                         WatchMenuPopovers(GTK_WIDGET(bar));
                                     }),
                                     w->menuBar);
    GtkWidget* content = OVNewPictureBox(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), holder);
    // The toolbar area below the menu bar; it is built once the first page is in place.
    // It seldom changes and has hundreds of nodes: it is drawn as one picture (see picture_box.h).
    if (OvRebar* area = OVInstallToolbars(w->window, GTK_BOX(content)))
        OVDrawChildAsPicture(GTK_WIDGET(area), true);
    OVInstallTabBar(w->window, GTK_BOX(content));
    // Below the tab bar: the current page's content.
    w->shown = GTK_WIDGET(g_object_new(OV_TYPE_PAGE_HOST, nullptr));
    gtk_widget_set_vexpand(w->shown, TRUE);
    gtk_widget_set_hexpand(w->shown, TRUE);
    gtk_box_append(GTK_BOX(content), w->shown);
    gtk_window_set_child(w->window, content);
    w->closeRequest = CSignalConnection(w->window, "close-request", G_CALLBACK(OnCloseRequest), nullptr);
    w->active = CSignalConnection(w->window, "notify::is-active", G_CALLBACK(OnActiveChanged), nullptr);
    AddDropTarget(app, w->window);
    AddShortcutBell(app, w->window);
    OVKeyboardAttachWindow(w->window);
    OVAttachMenuBarFit(w->window, holder, w->menuBar);
    Docs().windows.push_back(std::move(w));
    return Docs().windows.back().get();
}

// The window a new document goes to: a tab of the active document window when tabs are on.
CDocWindow* WindowForNew(GtkApplication* app, bool hasFile)
{
    const int mode = OVOpenIn();
    if (mode == 1 || (mode == 2 && hasFile)) {
        if (CDocWindow* active = WindowOf(gtk_application_get_active_window(app)))
            return active;
        if (!Docs().windows.empty())
            return Docs().windows.back().get();
    }
    return NewWindow(app);
}

void PresentPage(CDocPage& page)
{
    SwitchTo(*page.window, page);
    CDocumentList::Shared().SetCurrent(page.doc->Id());
    NoteActivated(page.doc->Id());
    ProgressArea().m_nCurrent = page.doc->Id();
    // The editor for agents makes its windows, so that tools act on real panes, and shows none.
    if (!OVHeadlessMcpServer())
        gtk_window_present(page.window->window);
}

void OnStopClicked(GtkButton*, gpointer data)
{
    OVStopReading(GPOINTER_TO_SIZE(data));
}

// The status field code a label shows (kept on the label).
constexpr const char* StatusCodeKey = "ov-status-code";

// A click on a status field that shows a placeholder computes it for the selection as it is:
// that field, or the average and the sum together.
void OnStatusFieldPressed(GtkGestureClick* press, int, double, double, gpointer data)
{
    CDocPage* page = Find(GPOINTER_TO_SIZE(data));
    // While an operation's progress pumps the loop, or work runs on the document (a count
    // clicked before among it), the text is not the document's to count: the click is refused.
    if (!page || page->doc->Closed() || page->doc->Reading() || page->doc->Working() || OVCoreOperationRunning())
        return;
    OvEditorView* pane = StatusPane(*page);
    if (!pane)
        return;
    const int code = GPOINTER_TO_INT(
        g_object_get_data(G_OBJECT(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(press))), StatusCodeKey));
    ov::CBasicView* view = OVCoreViewOf(pane);
    const int64_t lines = page->doc->CoreDocument()->GetLineCount();
    NoteClickedSelection(*page, view->m_ViewData, lines);
    std::vector<int> codes = code == 13 || code == 14 ? std::vector<int>{13, 14} : std::vector<int>{code};
    std::erase_if(codes, [&](int c) { return page->clickedTexts.count(c) != 0; });
    if (codes.empty())
        return;
    // A selection of many lines (or lines of a document of many, for the line ends) is
    // counted as long work: on the document's work queue, the panes frozen meanwhile, the
    // reading row with its Stop shown once it runs long; a new click waits for its end.
    const bool large = !view->CanComputeSelectionStatus(false) || (code == 8 && lines > 4096);
    if (!large) {
        std::u16string text;
        for (int c : codes)
            if (view->GetStatusText(c, text, true))
                page->clickedTexts[c] = U16ToUtf8(text);
        FillStatus(*page);
        return;
    }
    const uint64_t id = page->doc->Id();
    auto texts = std::make_shared<std::map<int, std::string>>();
    auto stopped = std::make_shared<bool>(false);
    OVRunDocumentWorkInPlace(
        id, OVLocalized("Counting the selection\u2026"),
        [view, codes, texts, stopped](CDocumentRecord& record) {
            const std::shared_ptr<std::atomic<bool>> stop = record.m_progress.m_pWorkStop;
            {
                // Cleared however the counts end (memory running out too): the pool thread
                // keeps no Stop of this run.
                const ov::CStatusStopScope scope(stop.get());
                std::u16string text;
                for (int c : codes)
                    if (view->GetStatusText(c, text, true))
                        (*texts)[c] = U16ToUtf8(text);
            }
            *stopped = stop && stop->load();
        },
        [id, texts, stopped](bool ran) {
            CDocPage* p = Find(id);
            if (!p || !ran || *stopped)
                return;  // a count stopped shows its placeholder again
            OvEditorView* now = StatusPane(*p);
            if (!now || !SameClickedSelection(*p, OVCoreViewOf(now)->m_ViewData,
                                              p->doc->CoreDocument()->GetLineCount()))
                return;
            for (auto& [c, text] : *texts)
                p->clickedTexts[c] = text;
            FillStatus(*p);
        });
}

// hasFile: the document is about to read a file (its path is not set yet).
// Installs the configuration name in the document once its read and queued work ended
// (trying again every 100 ms until then); its panes then draw in the new colours.
void SwitchConfigurationWhenFree(uint64_t id, const std::u16string& name)
{
    CDocPage* page = Find(id);
    if (!page || page->doc->Closed())
        return;
    if (!page->doc->SetConfiguration(name)) {
        struct CRetry {
            uint64_t id;
            std::u16string name;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 100,
            [](gpointer data) -> gboolean {
                const auto* retry = static_cast<CRetry*>(data);
                SwitchConfigurationWhenFree(retry->id, retry->name);
                return G_SOURCE_REMOVE;
            },
            new CRetry{id, name}, [](gpointer data) { delete static_cast<CRetry*>(data); });
        return;
    }
    for (OvEditorView* pane : page->panes)
        if (pane)
            OVInvalidateText(pane);
    Refresh(*page);
    OVKeyboardMainConfigurationChanged();  // the keys of the new configuration
}

// The appearance changed: a configuration without colours of its own is loaded again, in the
// built-in colours of the new appearance.
void OnThemeChanged(GObject*, gpointer data)
{
    const uint64_t id = GPOINTER_TO_SIZE(data);
    if (CDocPage* page = Find(id); page && !page->doc->OwnColours())
        SwitchConfigurationWhenFree(id, Utf8ToU16(page->doc->ConfigurationName()));
}

// A configuration file was written, reset, deleted or received: its documents load it again.
void ReloadConfiguration(const std::u16string& name)
{
    const std::string utf8 = U16ToUtf8(name);
    std::vector<uint64_t> ids;
    for (const auto& [id, page] : Docs().pages)
        if (page->doc->ConfigurationName() == utf8)
            ids.push_back(id);
    for (uint64_t id : ids)
        SwitchConfigurationWhenFree(id, name);
}

CDocPage& MakePage(GtkApplication* app, std::shared_ptr<COVDocument> doc, bool hasFile)
{
    auto owned = std::make_unique<CDocPage>();
    CDocPage& page = *owned;
    page.doc = doc;
    page.window = WindowForNew(app, hasFile);
    const gpointer key = GSIZE_TO_POINTER(doc->Id());
    page.readingRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    page.progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_progress_bar_set_show_text(page.progress, TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(page.progress), TRUE);
    gtk_widget_set_valign(GTK_WIDGET(page.progress), GTK_ALIGN_CENTER);
    GtkWidget* stop = gtk_button_new_with_label(OVLocalized("Stop").c_str());
    g_signal_connect(stop, "clicked", G_CALLBACK(OnStopClicked), key);
    gtk_box_append(GTK_BOX(page.readingRow), GTK_WIDGET(page.progress));
    gtk_box_append(GTK_BOX(page.readingRow), stop);
    gtk_widget_set_visible(page.readingRow, FALSE);

    page.statusBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    page.message = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_xalign(page.message, 0);
    gtk_label_set_ellipsize(page.message, PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(GTK_WIDGET(page.message), TRUE);
    gtk_box_append(GTK_BOX(page.statusBar), GTK_WIDGET(page.message));
    // A field that may show a placeholder computes its value on a click.
    // However many fields show, the bar keeps to the window's width: a field short of room
    // is cut at its end (its whole text stays the label's).
    const auto fits = [](GtkLabel* label) { gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END); };
    const auto clickable = [&](GtkLabel* label, int code) {
        g_object_set_data(G_OBJECT(label), StatusCodeKey, GINT_TO_POINTER(code));
        GtkGesture* press = gtk_gesture_click_new();
        g_signal_connect(press, "pressed", G_CALLBACK(OnStatusFieldPressed), key);
        gtk_widget_add_controller(GTK_WIDGET(label), GTK_EVENT_CONTROLLER(press));
    };
    for (int i = 0; i < 8; ++i) {
        page.fields.push_back(GTK_LABEL(gtk_label_new("")));
        fits(page.fields.back());
        gtk_box_append(GTK_BOX(page.statusBar), GTK_WIDGET(page.fields.back()));
        if (i == 1 || i == 2 || i == 4)  // the selected characters, the selected lines, the line ends
            clickable(page.fields.back(), i == 1 ? 9 : i == 2 ? 11 : 8);
    }
    for (int code : OVStatusPaneItems) {
        GtkLabel* label = GTK_LABEL(gtk_label_new(""));
        fits(label);
        gtk_widget_set_visible(GTK_WIDGET(label), FALSE);
        gtk_box_append(GTK_BOX(page.statusBar), GTK_WIDGET(label));
        page.items.emplace_back(code, label);
        if (code == 10 || code == 13 || code == 14)  // the selected words, the average, the sum
            clickable(label, code);
    }

    gtk_widget_set_visible(page.statusBar, Docs().statusBarsShown);

    page.barSlot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // What the page shows, held by the page and in the window only while it is the window's
    // current page (see SwitchTo): its parts (see CDocPage::content), the left and right docks
    // beside the panes.
    for (int side = 0; side < 4; ++side)
        page.dock[side] = gtk_box_new(side % 2 ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(content), page.barSlot);
    gtk_box_append(GTK_BOX(content), page.dock[1]);
    GtkWidget* foot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(foot), page.dock[3]);
    gtk_box_append(GTK_BOX(foot), page.readingRow);
    gtk_box_append(GTK_BOX(foot), page.statusBar);
    page.content = content;
    page.foot = foot;
    const EPagePart parts[] = {EPagePart::Head, EPagePart::Start, EPagePart::End, EPagePart::Foot};
    for (size_t i = 0; i < std::size(parts); ++i) {
        GtkWidget* part = PartsOf(page)[i];
        g_object_ref_sink(part);
        gtk_widget_set_visible(part, FALSE);
        SetPagePart(part, parts[i]);
        // Nothing of a part shows or takes the pointer outside its place. A part put in the box
        // at a switch has no place until the window's next frame lays it out (a widget taken
        // out of a box loses its size and place), and meanwhile its insides kept where they
        // stood in it: the foot, the box's last child and so the first the pointer finds, had
        // its status bar over the text, and a press on the text went to a label of it.
        gtk_widget_set_overflow(part, GTK_OVERFLOW_HIDDEN);
    }
    PlacePanes(page, NewPanePlaceholder());
    // The document is not listed yet: a window's first page becomes current quietly (its
    // callers present it).
    AddPage(*page.window, page, page.window->order.size(), true);
    OVBuildToolbars(page.window->window);

    // The core tells of every change of text or undo state, made in a pane or elsewhere.
    std::weak_ptr<COVDocument> weak = doc;
    doc->m_onTextChanged = [weak] {
        if (auto d = weak.lock())
            if (CDocPage* p = Find(d->Id())) {
                if (p->inPlace)
                    p->changedInPlace = true;
                else
                    CoreChanged(*p);
            }
    };
    if (GObject* theme = OVAppThemeNotifier())
        page.themeChanged = CSignalConnection(theme, OVAppThemeChangedSignal, G_CALLBACK(OnThemeChanged), key);
    Docs().pages.emplace(doc->Id(), std::move(owned));
    CDocumentList::Shared().Add(doc);
    ProgressArea().NoteCore(doc->CoreDocument(), doc->Id());
    ProgressArea().m_nCurrent = doc->Id();
    if (!hasFile)
        ShowPanes(page);
    UpdateTitle(page);
    FillStatus(page);
    OVAutoArrangeInserted(doc->Id());
    for (const auto& listener : PageListeners())
        listener(doc->Id());
    return page;
}

// A window whose page went: closed when it has none left, else its titles follow.
void WindowLostPage(CDocWindow* window)
{
    if (window->order.empty()) {
        window->closeRequest.Disconnect();
        window->active.Disconnect();
        window->menuModel.Disconnect();
        GtkWindow* gtkWindow = window->window;
        auto& windows = Docs().windows;
        windows.erase(std::remove_if(windows.begin(), windows.end(), [window](auto& w) { return w.get() == window; }),
                      windows.end());
        gtk_window_destroy(gtkWindow);
    } else {
        for (auto& [otherId, other] : Docs().pages)
            if (other->window == window)
                UpdateTitle(*other);
    }
}

// The caret and bookmarks of a document that closes, for its next open: not while it reads,
// in the large-file mode or while all settings are reset.
void RememberAttrs(const CDocPage& page)
{
    const COVDocument& doc = *page.doc;
    OvEditorView* pane = StatusPane(page);
    if (doc.Path().empty() || doc.Reading() || doc.DiskMode() || OVResettingSettings() || !pane)
        return;
    const CPointU caret = OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    doc.CoreDocument()->GetBookmarks(&ranges);
    std::vector<int64_t> bookmarks;
    for (const auto& [first, last] : ranges)
        bookmarks.insert(bookmarks.end(), {first, last});
    OVRememberFileAttr(doc.Path(), caret.x, caret.y, bookmarks);
}

// After the first read: the remembered caret (clamped to the text) and, for the same file,
// the bookmarks.
void RestoreAttrs(CDocPage& page)
{
    COVDocument& doc = *page.doc;
    if (!std::exchange(page.restoreAttrs, false) || doc.DiskMode() || !page.panes[0])
        return;
    const std::optional<COVFoundFileAttr> found = OVFileAttrOf(doc.Path());
    if (!found)
        return;
    CBasicDoc* core = doc.CoreDocument();
    const COVFileAttrRestore restore = OVFileAttrRestoreOf(
        *found, core->GetLineCount(), [core](int64_t y) { return int64_t(core->GetLineLength(y, false)); });
    if (!restore.bookmarks.empty())
        core->SetBookmarks(&restore.bookmarks);
    if (restore.caret)
        OVGoToLine(page.panes[0], restore.caret->second + 1, restore.caret->first + 1);
}

// Work on the document stops: a read, work begun by BeginWork, and the display of a layout
// already running (its steps read the progress's cancel, not the work's stop).
void StopWorkOf(CDocPage& page)
{
    page.doc->StopReading();
    if (page.doc->Working())
        page.doc->CoreOwner()->m_progress.m_bCancel = true;
}

void DestroyPage(uint64_t id)
{
    auto it = Docs().pages.find(id);
    if (it == Docs().pages.end())
        return;
    OVForgetCellBar(id);
    std::unique_ptr<CDocPage> page = std::move(it->second);
    Docs().pages.erase(it);
    // From here on the window has no current page until the tab taking its place is shown.
    StopBeingCurrent(*page->window, *page);
    if (page->doc->Working()) {
        // The worker owns the document: it stops, and the panes' core views (which note the
        // caret and leave the document as they go) wait for the work's end.
        StopWorkOf(*page);
        for (OvEditorView* pane : page->panes)
            if (pane) {
                g_object_ref(pane);
                Docs().panesSetAside[id].push_back(pane);
            }
    }
    SetFocusBack(*page, nullptr);
    CDocumentList::Shared().Remove(id);
    ProgressArea().NoteCore(page->doc->CoreDocument(), 0);
    if (auto current = CDocumentList::Shared().Current())
        ProgressArea().m_nCurrent = current->Id();
    if (page->timer)
        g_source_remove(page->timer);
    if (page->refresh)
        g_source_remove(page->refresh);
    if (page->rowTimer)
        g_source_remove(page->rowTimer);
    RememberAttrs(*page);
    for (OvEditorView* pane : page->panes)
        if (pane)
            DisconnectPane(pane, id);
    if (!page->doc->Path().empty())
        CRecentFiles::Shared().NoteClosed(page->doc->Path());
    page->doc->Close();
    std::erase(Docs().activation, id);
    CDocWindow* window = page->window;
    // What the page showed goes with it (the page holds the only reference left once the
    // content is out of the window), its bars and their handlers too.
    TakePageOut(*window, *page);
    for (GtkWidget* part : PartsOf(*page))
        g_object_unref(part);
    page->content = page->foot = page->dock[0] = page->dock[2] = nullptr;
    g_object_unref(std::exchange(page->panesPlace, nullptr));
    WindowLostPage(window);
    EditedChanged();
}

// ---- reading ----

gboolean OnReadTimer(gpointer data)
{
    CDocPage* page = Find(GPOINTER_TO_SIZE(data));
    if (!page)
        return G_SOURCE_REMOVE;
    if (OVCoreOperationRunning())
        return G_SOURCE_CONTINUE;  // the next tick after the operation shows the progress
    uint64_t read = 0, total = 0;
    if (page->doc->ReadProgress(read, total) && total) {
        gtk_progress_bar_set_fraction(page->progress, double(read) / double(total));
        const std::string text = OVGroupedNumber(int64_t(read >> 20)) + " / " +
                                 OVGroupedNumber(int64_t(total >> 20)) + " MiB";
        gtk_progress_bar_set_text(page->progress, text.c_str());
    }
    FillStatus(*page);
    return G_SOURCE_CONTINUE;
}

// The read's end as the user sees it: the panes over the text, the remembered caret, the
// file's size in the status, the file among the recent ones.
void ShowReadDocument(CDocPage& page)
{
    SetReadingView(page, false);
    ShowPanes(page);
    RestoreAttrs(page);
    COVDocument& doc = *page.doc;
    SetMessage(page, OVFileSizeStatusText(doc.BytesTotal(), doc.LineCount(), doc.ReadSeconds()), 0);
    Refresh(page);                     // the read's end changes what the commands may do
    EmitTextChanged(page.doc->Id());  // the text is the file's now: its bars (the converter's) show it
    CRecentFiles::Shared().NoteNewRecentDocument(doc.Path());
}

// The read ended: a failure closes the page; otherwise the open's column step (detection and
// layout) runs as one job on the document's work queue when it has anything to do, the
// reading row showing its progress and Stop and no pane over the text meanwhile; then the
// document is shown. done(ok, error) at the end: ok false when the page went meanwhile or
// the job did not run.
void ReadFinished(uint64_t id, bool ok, const std::string& error,
                  std::function<void(bool, const std::string&)> done)
{
    CDocPage* page = Find(id);
    if (!page) {
        if (done)
            done(ok, error);
        return;
    }
    if (page->timer)
        g_source_remove(page->timer);
    page->timer = 0;
    if (!ok) {
        SetReadingView(*page, false);
        // The core told the user why in words; a failure it did not tell is told here. The
        // editor keeps running: an empty document takes the window when no other is open.
        GtkApplication* app = gtk_window_get_application(page->window->window);
        DestroyPage(id);
        if (app && CDocumentList::Shared().Documents().empty())
            OVOpenUntitledDocument(app);
        if (!error.empty())
            OVShowFailure(error);
        if (done)
            done(ok, error);
        return;
    }
    if (page->doc->PrepareColumnsStep()) {
        SetReadingView(*page, true);
        gtk_progress_bar_set_fraction(page->progress, 0);
        gtk_progress_bar_set_text(page->progress, nullptr);
        // A mode found (or kept) is laid out; a detection left to the job may find none.
        SetMessage(*page,
                   OVLocalized(page->doc->CoreDocument()->m_nCsvMode != 0 ? "Laying out the columns\u2026"
                                                                           : "Finishing the open\u2026"),
                   0);
        page->doc->LayOutColumnsAtOpen([id, done](bool ran, uint8_t) {
            CDocPage* p = Find(id);
            if (p)
                ShowReadDocument(*p);
            if (done)
                done(ran && p != nullptr, {});
        });
        FillStatus(*page);
        return;
    }
    ShowReadDocument(*page);
    if (done)
        done(true, error);
}

// Reads path into the page's document: at once below the background size (answers false
// with error on failure), else on a worker with progress (answers true; done tells the end,
// after the open's column step).
bool StartRead(CDocPage& page, const std::string& path, uint32_t codePage, std::string& error,
               std::function<void(bool, const std::string&)> done)
{
    const uint64_t id = page.doc->Id();
    DropPanes(page);
    struct stat st {};
    const bool background = ::stat(path.c_str(), &st) == 0 && uint64_t(st.st_size) >= OVAsyncReadBytes();
    // The open takes the configuration the file's name chooses: its keys apply from now on
    // (a failed open keeps the keys there were).
    if (!background) {
        const bool ok = page.doc->Open(path, codePage, error);
        if (ok)
            OVKeyboardMainConfigurationChanged();
        ReadFinished(id, ok, error, std::move(done));
        return ok;
    }
    SetReadingView(page, true);
    gtk_progress_bar_set_fraction(page.progress, 0);
    SetMessage(page, OVLocalized("Reading\u2026"), 0);
    page.timer = g_timeout_add(100, OnReadTimer, GSIZE_TO_POINTER(id));
    page.doc->OpenInBackground(path, codePage, [id, done](bool ok, const std::string& why) {
        ReadFinished(id, ok, why, done);
    });
    OVKeyboardMainConfigurationChanged();
    FillStatus(page);
    return true;
}

// ---- the alert of the core's questions ----

const char* ButtonLabel(int code)
{
    switch (code) {
    case 1: return "OK";
    case 2: return "Cancel";
    case 4: return "&Retry";
    case 6: return "&Yes";
    default: return "&No";
    }
}

std::vector<int> ButtonsOf(uint32_t buttons)
{
    switch (buttons & 0xF) {
    case 1: return {2, 1};
    case 3: return {2, 7, 6};
    case 4: return {7, 6};
    case 5: return {2, 4};
    default: return {1};
    }
}

GtkWidget* NewAlertDialog(const COVAlert& alert)
{
    const GtkMessageType type = (alert.style & 0xF0) == 0x10   ? GTK_MESSAGE_ERROR
                                : (alert.style & 0xF0) == 0x30 ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
    GtkWindow* parent = alert.overDocument ? OVDocumentWindow(alert.overDocument) : nullptr;
    if (!parent)
        if (auto current = CDocumentList::Shared().Current())
            parent = OVDocumentWindow(current->Id());
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               alert.message.c_str());
    if (!alert.detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.detail.c_str());
    // The buttons answer their access keys: a letter alone, or with Alt.
    std::vector<std::string> titles;
    std::vector<GtkWidget*> buttons;
    for (int code : ButtonsOf(alert.buttons)) {
        const std::string& own = code == 6 ? alert.yesLabel : code == 7 ? alert.noLabel : std::string();
        titles.push_back(own.empty() ? OVLocalized(ButtonLabel(code)) : own);
        buttons.push_back(OVAddAlertButton(GTK_DIALOG(dialog), titles.back(), code));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), OVAlertDefaultAnswer(alert.buttons));
    OVInstallAlertAccessKeys(GTK_WINDOW(dialog), std::move(titles), std::move(buttons));
    return dialog;
}

// Shows the alert and calls done(code) once; closing the dialog answers the default.
GtkWidget* ShowAlert(const COVAlert& alert, std::function<void(int)> done)
{
    GtkWidget* dialog = NewAlertDialog(alert);
    using CDone = std::function<void(int)>;
    const int fallback = OVAlertDefaultAnswer(alert.buttons);
    struct CState {
        CDone done;
        int fallback;
    };
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              auto* state = static_cast<CState*>(data);
                              CDone answer = std::move(state->done);
                              state->done = nullptr;
                              if (Docs().alert == GTK_WIDGET(self))
                                  Docs().alert = nullptr;
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              const int code = response > 0 ? response : state->fallback;
                              OVTraceLine("answer " + std::to_string(code));
                              if (answer)
                                  answer(code);
                          }),
                          new CState {std::move(done), fallback},
                          [](gpointer data, GClosure*) { delete static_cast<CState*>(data); }, GConnectFlags(0));
    Docs().alert = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
    OVTraceLine("alert " + alert.message + (alert.detail.empty() ? "" : " | " + alert.detail));
    return dialog;
}

// The core asks on the main thread and waits for the answer in a nested loop. The calls
// below it on the stack (an open, a save) still run: work that would end them (the end of
// the program) waits until the outermost question has returned.
int RunAlertNow(const COVAlert& alert)
{
    int answer = 0;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* dialog = ShowAlert(alert, [&answer, loop](int code) {
        answer = code;
        g_main_loop_quit(loop);
    });
    Docs().waiting.push_back(dialog);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    std::erase(Docs().waiting, dialog);
    if (Docs().waiting.empty())
        for (std::function<void()>& work : std::exchange(Docs().afterWaiting, {}))
            OVPostToMain(std::move(work));
    return answer;
}

// ---- actions ----

uint64_t CurrentIn(GtkWindow* window)
{
    CDocWindow* w = WindowOf(window);
    if (!w)
        return 0;
    return w->current ? w->current->doc->Id() : 0;
}

// The save panel for the document, with its encoding among the panel's choices; done(saved)
// once (a cancel is not saved). The panel's encoding starts at the document's (the first
// choice). A panel shown again after the question about text the chosen encoding cannot hold
// proposes the name and folder the user chose (again) and UTF-8 in place of the encoding
// refused (again: that encoding's code page).
void ShowSavePanel(GtkWindow* window, uint64_t id, std::function<void(bool)> done = nullptr,
                   const std::string& again = {}, uint32_t refused = 0)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(OVLocalized("Save As").c_str(), window,
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    const auto doc = OVDocumentOf(id);
    // The encoding Save writes first, or UTF-8 in place of the one refused.
    const uint32_t proposed = refused != 0 ? 65001u : doc ? doc->SaveEncoding().codePage : 65001u;
    std::vector<std::string> ids, titles;
    for (const COVEncodingItem& item : OVSavePanelEncodings(proposed)) {
        ids.push_back(std::to_string(item.codePage));
        titles.push_back(item.title);
    }
    std::vector<const char*> idList, titleList;
    for (size_t i = 0; i < ids.size(); ++i) {
        idList.push_back(ids[i].c_str());
        titleList.push_back(titles[i].c_str());
    }
    idList.push_back(nullptr);
    titleList.push_back(nullptr);
    // Leaving the first choice saves in the encoding proposed only when that choice is it
    // (a page the panel cannot list leaves UTF-8 first, and UTF-8 is then what is written).
    const uint32_t first = ids.empty() ? proposed : uint32_t(std::strtoul(ids.front().c_str(), nullptr, 10));
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_add_choice(files, "encoding", OVLocalized("Encoding").c_str(), idList.data(), titleList.data());
    // Told too, for a portal's panel (the toolkit's own shows the first).
    if (!ids.empty())
        gtk_file_chooser_set_choice(files, "encoding", ids.front().c_str());
    if (!again.empty()) {
        GFreePtr<char> folder(g_path_get_dirname(again.c_str()));
        GFreePtr<char> name(g_path_get_basename(again.c_str()));
        GObjectPtr<GFile> place = GObjectPtr<GFile>::Take(g_file_new_for_path(folder.Get()));
        gtk_file_chooser_set_current_folder(files, place.Get(), nullptr);
        gtk_file_chooser_set_current_name(files, name.Get());
    }
    struct CState {
        uint64_t id;
        std::function<void(bool)> done;
        uint32_t first;  // the panel's first choice
        bool proposal;   // the first choice is the encoding proposed (none was refused)
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
                              auto* state = static_cast<CState*>(data);
                              bool saved = false;
                              GObjectPtr<GFile> file;
                              if (response == GTK_RESPONSE_ACCEPT)
                                  file = GObjectPtr<GFile>::Take(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self)));
                              GFreePtr<char> path(file ? g_file_get_path(file.Get()) : nullptr);
                              if (auto doc = OVDocumentOf(state->id); doc && path) {
                                  const char* choice = gtk_file_chooser_get_choice(GTK_FILE_CHOOSER(self), "encoding");
                                  const uint32_t chosen =
                                      choice ? uint32_t(std::strtoul(choice, nullptr, 10)) : state->first;
                                  // The choice left at the proposal saves in the encoding proposed
                                  // for the file chosen (its folder's .editorconfig charset).
                                  COVSaveEncoding asked = doc->ProposedEncodingFor(path.Get());
                                  if (chosen != state->first || !state->proposal) {
                                      const COVSaveEncoding own = doc->SaveEncoding();
                                      asked.signature = chosen == own.codePage && own.signature;
                                      asked.codePage = chosen;
                                  }
                                  std::string error;
                                  saved = OVSaveDocumentAs(state->id, path.Get(), asked.codePage, asked.signature,
                                                           doc->SaveNewline(), error);
                                  // Text the encoding cannot hold, answered "another encoding":
                                  // the panel asks again.
                                  if (!saved && doc->CoreDocument()->m_hrSave == StatusSaveInOtherEncoding) {
                                      ShowSavePanel(gtk_native_dialog_get_transient_for(self), state->id,
                                                    std::move(state->done), path.Get(), asked.codePage);
                                      g_object_unref(self);
                                      return;
                                  }
                                  if (!saved)
                                      OVShowStatusMessage(state->id, error, 3);
                              }
                              if (auto done = std::move(state->done))
                                  done(saved);
                              g_object_unref(self);
                          }),
                          new CState {id, std::move(done), first, refused == 0 && first == proposed},
                          [](gpointer data, GClosure*) { delete static_cast<CState*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void AddDropTarget(GtkApplication* app, GtkWindow* window)
{
    GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    g_signal_connect(target, "drop", G_CALLBACK(+[](GtkDropTarget* self, const GValue* value, double, double,
                                                    gpointer data) -> gboolean {
                         std::vector<std::string> paths;
                         for (GSList* item = static_cast<GSList*>(g_value_get_boxed(value)); item; item = item->next)
                             if (GFreePtr<char> path {g_file_get_path(G_FILE(item->data))})
                                 paths.push_back(path.Get());
                         GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
                         return OVOpenDroppedFiles(GTK_APPLICATION(data), paths, GTK_WINDOW(widget));
                     }),
                     app);
    gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(target));
}

// The review's questions are the application's save question; saves ask for a file where
// the document has none.
IOVReviewHost& ReviewHost()
{
    class CHost final : public IOVReviewHost {
    public:
        void Ask(const COVReviewItem& item, bool offerAll, std::function<void(OVReviewChoice, bool)> done) override
        {
            if (!Docs().hooks.askSave) {
                done(OVReviewChoice::Cancel, false);
                return;
            }
            Docs().hooks.askSave({item.id, item.title, true, false}, offerAll, [done](OVReviewAnswer answer, bool forAll) {
                done(answer == OVReviewAnswer::Save       ? OVReviewChoice::Save
                     : answer == OVReviewAnswer::DontSave ? OVReviewChoice::DontSave
                                                          : OVReviewChoice::Cancel,
                     forAll);
            });
        }
        void Save(uint64_t id, std::function<void(bool)> done) override { OVSaveStayingOpen(id, std::move(done)); }
        void Close(uint64_t id) override { DestroyPage(id); }
        bool IsEdited(uint64_t id) override
        {
            const CDocPage* page = Find(id);
            return page && page->doc->IsEdited();
        }
    };
    static CHost host;
    return host;
}

// Whether an open with command-line options goes on to a document: a save-as target, a
// workspace file and a solution are not documents (error set for what cannot run yet). The
// large-file view does not exist yet, so a request for it opens the file in the editor.
bool TakesOpen(const OVCommandLineOptions& options, std::string& error)
{
    if (options.saveAsTarget)
        return false;
    if (options.workspace != 0) {
        error = options.path + ": " + OVLocalized("workspace files are not available yet");
        return false;
    }
    if (options.solution) {
        error = options.path + ": " + OVLocalized("project solutions are not available yet");
        return false;
    }
    return true;
}

}  // namespace

void OVSetDocumentHooks(COVDocumentHooks hooks)
{
    Docs().hooks = std::move(hooks);
}

uint64_t OVOpenUntitledDocument(GtkApplication* app)
{
    CDocPage& page = MakePage(app, COVDocument::NewUntitled(), false);
    PresentPage(page);
    return page.doc->Id();
}

uint64_t OVOpenDocument(GtkApplication* app, const std::string& path, std::string& error)
{
    // Options the command line left for this file (`takeOptionsForURL:`).
    std::shared_ptr<OVCommandLineOptions> options = COVPendingOptions::Shared().Take(path);
    if (options && !TakesOpen(*options, error))
        return 0;
    if (auto open = CDocumentList::Shared().FindByPath(path)) {
        PresentPage(*Find(open->Id()));
        if (options && Docs().optionsApplier)
            Docs().optionsApplier(open->Id(), options);
        return open->Id();
    }
    if (std::string refusal = OVOpenRefusal(path); !refusal.empty()) {
        error = std::move(refusal);
        return 0;
    }
    if (options && options->codePage != 0)
        OVSetCodePageForPaths(options->codePage, {path});
    const std::shared_ptr<COVDocument> empty = CDocumentList::Shared().EmptyUntitled();
    const uint32_t codePage = OVTakeCodePageForPath(path).value_or(OVAutoDetectCodePage);
    CDocPage& page = MakePage(app, COVDocument::NewUntitled(), true);
    const uint64_t id = page.doc->Id();
    page.restoreAttrs = true;
    PresentPage(page);
    if (!StartRead(page, path, codePage, error, nullptr))
        return 0;
    // The empty untitled front document gives way to the opened one.
    if (empty && empty->Id() != id && empty->IsEmptyUntitled())
        DestroyPage(empty->Id());
    if (options && Docs().optionsApplier) {
        options->openedByCommand = true;
        Docs().optionsApplier(id, options);
    }
    return id;
}

void OVSetOpenOptionsApplier(OVOpenOptionsApplier applier)
{
    Docs().optionsApplier = std::move(applier);
}

bool OVOpenDroppedFiles(GtkApplication* app, const std::vector<std::string>& paths, GtkWindow* window)
{
    if (paths.empty())
        return false;
    OVSetDroppedFiles(paths);
    if (!OVMacroHandlesFileDropped()) {
        if (window)
            gtk_window_present(window);
        for (const std::string& path : paths) {
            std::string error;
            if (OVOpenDocument(app, path, error) == 0 && !error.empty())
                OVShowFailure(error);
        }
    }
    OVFireFileDroppedEvent(window);
    return true;
}

void OVShowOpenPanel(GtkApplication* app, GtkWindow* parent, const std::string& folder)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(OVLocalized("Open").c_str(), parent,
                                                                GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!folder.empty()) {
        GObjectPtr<GFile> start = GObjectPtr<GFile>::Take(g_file_new_for_path(folder.c_str()));
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.Get(), nullptr);
    }
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GObjectPtr<GListModel> files =
                                 GObjectPtr<GListModel>::Take(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(self)));
                             for (guint i = 0; i < g_list_model_get_n_items(files.Get()); ++i) {
                                 GObjectPtr<GFile> file =
                                     GObjectPtr<GFile>::Take(G_FILE(g_list_model_get_item(files.Get(), i)));
                                 GFreePtr<char> path(g_file_get_path(file.Get()));
                                 std::string error;
                                 const bool failed =
                                     path && OVOpenDocument(GTK_APPLICATION(data), path.Get(), error) == 0;
                                 if (failed && !error.empty())
                                     OVShowFailure(error);
                             }
                         }
                         g_object_unref(self);
                     }),
                     app);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::vector<COVQuitDocument> OVOpenDocuments()
{
    std::vector<COVQuitDocument> documents;
    for (const auto& doc : CDocumentList::Shared().Documents())
        documents.push_back({doc->Id(), doc->DisplayName(), doc->IsEdited(), doc->Reading()});
    return documents;
}

std::shared_ptr<COVDocument> OVDocumentOf(uint64_t id)
{
    return CDocumentList::Shared().Find(id);
}

GtkWindow* OVDocumentWindow(uint64_t id)
{
    CDocPage* page = Find(id);
    return page ? page->window->window : nullptr;
}

GtkWindow* OVCurrentDocumentWindow()
{
    const std::shared_ptr<COVDocument> current = CDocumentList::Shared().Current();
    return current ? OVDocumentWindow(current->Id()) : nullptr;
}

std::vector<OvEditorView*> OVDocumentPanes(uint64_t id)
{
    std::vector<OvEditorView*> panes;
    // A busy document (a read, or work in place whose panes are frozen) offers no pane: no
    // road reaches its text while a worker owns it.
    if (CDocPage* page = Find(id); page && !page->doc->Reading())
        for (OvEditorView* pane : page->panes)
            if (pane)
                panes.push_back(pane);
    return panes;
}

OvEditorView* OVDocumentActivePane(uint64_t id)
{
    CDocPage* page = Find(id);
    return page && !page->doc->Reading() ? StatusPane(*page) : nullptr;
}

GtkBox* OVDocumentDockSlot(uint64_t id, int side)
{
    CDocPage* page = Find(id);
    return page && side >= 0 && side < 4 ? GTK_BOX(page->dock[side]) : nullptr;
}

void OVAddDocumentPageListener(std::function<void(uint64_t id)> listener)
{
    if (listener)
        PageListeners().push_back(std::move(listener));
}

GtkBox* OVDocumentBarSlot(uint64_t id)
{
    CDocPage* page = Find(id);
    return page ? GTK_BOX(page->barSlot) : nullptr;
}

std::string OVDocumentPath(uint64_t id)
{
    CDocPage* page = Find(id);
    return page ? page->doc->Path() : std::string();
}

void OVSaveDocument(uint64_t id, std::function<void(bool ok, const std::string& reason)> done)
{
    using CDone = std::function<void(bool, const std::string&)>;
    // Saves complete later, as the quit path expects.
    OVPostToMain([id, done = CDone(std::move(done))] {
        CDocPage* page = Find(id);
        if (!page) {
            done(false, OVLocalized("the document was closed"));
            return;
        }
        std::string error;
        if (page->doc->Path().empty()) {
            done(false, OVLocalized("an untitled document needs a file name first"));
            return;
        }
        if (!page->doc->Save(error)) {
            // The lossy-save question answered "another encoding": the save panel asks which.
            if (page->doc->CoreDocument()->m_hrSave == StatusSaveInOtherEncoding) {
                ShowSavePanel(page->window->window, id, [done](bool saved) {
                    done(saved, saved ? std::string() : OVLocalized("The document was not saved."));
                }, page->doc->Path(), page->doc->SaveEncoding().codePage);
                return;
            }
            SetMessage(*page, error, 3);
            done(false, error);
            return;
        }
        SetMessage(*page, "", 0);
        EditedChanged();
        done(true, {});
    });
}

bool OVSaveDocumentAs(uint64_t id, const std::string& path, uint32_t codePage, bool signature, uint8_t newline,
                      std::string& error)
{
    CDocPage* page = Find(id);
    if (!page) {
        error = OVLocalized("the document was closed");
        return false;
    }
    const std::string old = page->doc->Path();
    if (!page->doc->SaveAs(path, codePage, signature, newline, error))
        return false;
    if (old != path)
        CRecentFiles::Shared().NoteNewRecentDocument(path);
    UpdateTitle(*page);
    FillStatus(*page);
    EditedChanged();
    return true;
}

void OVUntitleDocument(uint64_t id)
{
    if (CDocPage* page = Find(id)) {
        page->doc->Untitle();
        Refresh(*page);
    }
}

void OVSetGrepTitle(uint64_t id, std::optional<std::string> title)
{
    if (CDocPage* page = Find(id)) {
        page->doc->SetGrepTitle(std::move(title));
        Refresh(*page);
    }
}

void OVMarkDocumentUnchanged(uint64_t id)
{
    if (CDocPage* page = Find(id); page && !page->doc->Reading()) {
        page->doc->CoreDocument()->SetModifiedFlag(false);
        UpdateTitle(*page);
    }
}

void OVCloseDocument(uint64_t id)
{
    DestroyPage(id);
}

void OVCloseDocuments(const std::vector<uint64_t>& ids, std::function<void(bool)> done)
{
    std::vector<COVReviewItem> items;
    for (uint64_t id : ids)
        if (CDocPage* page = Find(id)) {
            // A read or work in progress stops; the document closes from here and its read's end finds it closed.
            StopWorkOf(*page);
            items.push_back({id, page->doc->DisplayName(), page->doc->IsEdited()});
        }
    COVReview::Run(ReviewHost(), std::move(items), -1, true, std::move(done));
}

void OVReloadDocument(uint64_t id, uint32_t codePage, std::function<void(bool, const std::string&)> done)
{
    CDocPage* page = Find(id);
    if (!page || page->doc->Path().empty() || page->doc->Reading()) {
        done(false, OVLocalized("The document has no file to read again."));
        return;
    }
    auto reload = [id, codePage, done] {
        CDocPage* p = Find(id);
        if (!p) {
            done(false, {});
            return;
        }
        std::string error;
        StartRead(*p, p->doc->Path(), codePage, error, done);
    };
    if (!page->doc->IsEdited()) {
        reload();
        return;
    }
    std::string message = OVLocalized("Do you want to read \u201c%s\u201d again and lose your changes?");
    if (size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, page->doc->DisplayName());
    ShowAlert({message, OVLocalized("Your changes will be lost."), 1, 0x30}, [reload, done](int answer) {
        if (answer == 1)
            reload();
        else
            done(false, {});
    });
}

bool OVSetDocumentConfiguration(uint64_t id, const std::string& name)
{
    const std::u16string wanted = Utf8ToU16(name);
    if (!Find(id) || !OVIsListedConfiguration(wanted))
        return false;
    SwitchConfigurationWhenFree(id, wanted);
    return true;
}

std::string OVDocumentConfiguration(uint64_t id)
{
    const CDocPage* page = Find(id);
    return page ? page->doc->ConfigurationName() : std::string();
}

void OVStopReading(uint64_t id)
{
    if (CDocPage* page = Find(id))
        page->doc->StopReading();
    ProgressArea().CancelIn(id);
}

namespace {

/// What a pane showed before long work took it away. In a separated-values mode its
/// selection is told by cells as well (the cells, the anchor, the active cell, whole columns,
/// a box or a multi-selection): work that keeps the cells (a conversion between separators)
/// gives it back whole, over the text as the work left it.
struct CPaneState {
    CPointU caret, anchor;
    bool selection = false;
    /// The pane the work was run from (its redo gives this pane's selection).
    bool active = false;
    int64_t top = 0;
    ov::CBasicView::CSelectionInCells cells;
    /// Memory ran out as the cells were read: the caret and the anchor come back.
    bool cellsLost = false;
};

/// Told when memory ran out as the selection was kept: the text is as the work left it.
std::string SelectionLostText()
{
    return OVLocalized("There was not enough memory to keep the selection: only the caret came back.");
}

std::vector<CPaneState> PaneStates(const CDocPage& page)
{
    std::vector<CPaneState> states;
    for (OvEditorView* pane : page.panes) {
        if (!pane)
            continue;
        const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
        const bool plain = d.m_bSel && !d.m_bBox && !(d.m_pSelArray && d.m_pSelArray->size() > 1);
        CPaneState state{d.m_ptLogicalCaret, d.m_ptSelStart, plain, pane == page.active, OVTopViewLine(pane), {},
                         false};
        if (ov::RunNoMemoryScope([&] { state.cells = OVCoreViewOf(pane)->SelectionInCells(); }) != 0)
            state.cellsLost = true;
        states.push_back(std::move(state));
    }
    return states;
}

/// The state of the pane the work was run from (the first pane when none was).
const CPaneState* ActiveState(const std::vector<CPaneState>& states)
{
    for (const CPaneState& s : states)
        if (s.active)
            return &s;
    return states.empty() ? nullptr : &states.front();
}

/// The work's edits end where the selection of the pane it was run from comes back: their
/// redo gives it (noted before the panes are made: the new pane's first moves would note
/// another). False when memory ran out for the record (the caret is noted then).
bool NoteStateAfterWork(CBasicDoc& doc, const std::vector<CPaneState>& states)
{
    const CPaneState* s = ActiveState(states);
    if (!s)
        return true;
    CDocCore::CCaretBefore record;
    bool inCells = false;
    const bool memory = ov::RunNoMemoryScope([&] {
        inCells = ov::CBasicView::RecordOfSelectionInCells(doc, s->cells, record);
        if (inCells)
            doc.NoteCaretAfterEdit(record.m_ptCaret, record.m_ptSelStart, record.m_ptSelEnd, record.m_nViewFlags,
                                   record.m_bMulti ? &record.m_aSels : nullptr);
    }) == 0;
    if (!memory || !inCells)
        doc.NoteCaretAfterEdit(s->caret, s->selection ? s->anchor : s->caret, s->caret, 0, nullptr);
    return memory;
}

/// Gives each pane back what it showed; the pane the work was run from is the active one
/// again. False when memory ran out for a pane's cells (its caret came back).
bool RestorePaneStates(CDocPage& page, const std::vector<CPaneState>& states)
{
    bool kept = true;
    for (size_t i = 0; i < states.size() && i < 2; ++i) {
        OvEditorView* pane = page.panes[i];
        if (!pane)
            continue;
        const CPaneState& s = states[i];
        bool inCells = false;
        const bool memory =
            ov::RunNoMemoryScope([&] { inCells = OVCoreViewOf(pane)->PutSelectionInCells(s.cells); }) == 0;
        if (!memory)
            inCells = false;
        kept = kept && !s.cellsLost && memory;
        if (inCells) {
            OVScrollToViewLine(pane, s.top);
            continue;
        }
        if (s.selection) {
            OVSetCaretLogical(pane, s.anchor.x, s.anchor.y, false);
            OVSetCaretLogical(pane, s.caret.x, s.caret.y, true);
        } else {
            OVSetCaretLogical(pane, s.caret.x, s.caret.y, false);
        }
        OVScrollToViewLine(pane, s.top);
    }
    // Last: the panes' caret moves above made the last one moved the active one.
    for (size_t i = 0; i < states.size() && i < 2; ++i)
        if (states[i].active && page.panes[i]) {
            page.active = page.panes[i];
            if (page.window->current == &page)
                gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(page.panes[i])));
        }
    return kept;
}

}  // namespace

bool OVRunDocumentWork(uint64_t id, const std::string& message, std::function<void(CDocumentRecord&)> work,
                       std::function<void(bool ran)> completion)
{
    CDocPage* page = Find(id);
    if (!page || page->doc->Reading() || page->doc->Closed())
        return false;
    std::vector<CPaneState> states = PaneStates(*page);
    // The dropped panes let go of the core now, even where something still holds one (the
    // window's focus, an accessible object): their view of the core goes at dispose.
    std::vector<OvEditorView*> dropped;
    for (OvEditorView* pane : page->panes)
        if (pane)
            dropped.push_back(static_cast<OvEditorView*>(g_object_ref(pane)));
    DropPanes(*page);
    for (OvEditorView* pane : dropped) {
        g_object_run_dispose(G_OBJECT(pane));
        g_object_unref(pane);
    }
    // A view left over the core would read lines the work rewrites: nothing runs then.
    if (!page->doc->CoreDocument()->m_aViews.empty()) {
        ShowPanes(*page);
        if (!RestorePaneStates(*page, states))
            SetMessage(*page, SelectionLostText(), 2);
        return false;
    }
    page->doc->BeginWork();
    SetReadingView(*page, true);
    gtk_progress_bar_set_fraction(page->progress, 0);
    gtk_progress_bar_set_text(page->progress, nullptr);
    SetMessage(*page, message, 0);
    Refresh(*page);  // the commands see the busy document
    page->doc->CoreOwner()->RunCoreWork(
        std::move(work), [id, states = std::move(states), completion = std::move(completion)](bool ran) {
            if (CDocPage* p = Find(id)) {
                p->doc->EndWork();
                const bool noted = NoteStateAfterWork(*p->doc->CoreDocument(), states);
                SetReadingView(*p, false);
                SetMessage(*p, {}, 0);
                ShowPanes(*p);
                if (!RestorePaneStates(*p, states) || !noted)
                    SetMessage(*p, SelectionLostText(), 2);
                UpdateTitle(*p);
                Refresh(*p);
                EmitTextChanged(id);
                EditedChanged();
            }
            if (completion)
                completion(ran);
        });
    return true;
}

namespace {

std::atomic<unsigned>& RowDelay()
{
    static std::atomic<unsigned> delay {OVDocumentWorkRowDelayMs};
    return delay;
}

unsigned RowDelayMs()
{
    return RowDelay().load();
}

// Work in place has run long: its reading row shows, with the progress it reached meanwhile.
void ShowWaitingRow(CDocPage& p)
{
    p.rowDelayed = false;
    ProgressArea().SetRowWaits(p.doc->Id(), false);
    gtk_widget_set_visible(p.readingRow, TRUE);
    ++p.rowProgressSets;
    gtk_progress_bar_set_fraction(p.progress, p.rowFraction);
    gtk_progress_bar_set_text(p.progress, nullptr);
    SetMessage(p, p.rowMessage, 0);
    Refresh(p);
}

}  // namespace

bool OVRunDocumentWorkInPlace(uint64_t id, const std::string& message, std::function<void(CDocumentRecord&)> work,
                              std::function<void(bool ran)> completion)
{
    CDocPage* page = Find(id);
    if (!page || page->doc->Reading() || page->doc->Closed())
        return false;
    const std::shared_ptr<CDocumentRecord> record = page->doc->CoreOwner();
    // Typing not yet recorded is closed first, its caret noted: its record comes before the
    // work's own, and the next keys after the work begin a step of their own.
    OvEditorView* noting = page->active ? page->active : page->panes[0];
    for (OvEditorView* pane : page->panes)
        if (pane && OVCoreViewOf(pane) &&
            record->Doc().m_pNoteView == static_cast<const CViewCore*>(OVCoreViewOf(pane)))
            noting = pane;
    if (noting && OVCoreViewOf(noting))
        OVCoreViewOf(noting)->BeginCommand(false);
    page->doc->BeginWork();
    // The core tells no view anything from the worker, and the panes read nothing of it.
    record->Doc().SetViewsAside(true);
    for (OvEditorView* pane : page->panes)
        if (pane)
            OVFreezePane(pane, true);
    // A short run shows nothing new: no row and no message to lay the window out for.
    page->rowDelayed = true;
    page->inPlace = true;
    page->changedInPlace = false;
    page->rowMessage = message;
    page->rowTimer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, RowDelayMs(),
        [](gpointer data) -> gboolean {
            if (CDocPage* p = Find(GPOINTER_TO_SIZE(data))) {
                p->rowTimer = 0;
                ShowWaitingRow(*p);
            }
            return G_SOURCE_REMOVE;
        },
        GSIZE_TO_POINTER(id), nullptr);
    page->rowFraction = 0;
    ProgressArea().SetRowWaits(id, true);
    record->RunCoreWork(std::move(work), [id, record, completion = std::move(completion)](bool ran) {
        // What the work's end tells the page's parts (the row going, the panes thawed, the
        // completion's own steps) fills the status fields once, as it stands at the end.
        const COVStatusHold hold(id);
        ProgressArea().SetRowWaits(id, false);
        // The views come back whether or not the page is still there.
        record->Doc().SetViewsAside(false);
        if (CDocPage* p = Find(id)) {
            p->doc->EndWork();
            const bool shown = !p->rowDelayed;
            if (p->rowTimer)
                g_source_remove(p->rowTimer);
            p->rowTimer = 0;
            p->rowDelayed = false;
            // The keys were on the row's Stop: they go back to the pane the row goes from under.
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(p->window->window));
            const bool focusInRow = focus && (focus == p->readingRow || gtk_widget_is_ancestor(focus, p->readingRow));
            SetReadingView(*p, false);
            if (focusInRow && p->active)
                gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(p->active)));
            if (shown) {
                SetMessage(*p, {}, 0);
                Refresh(*p);
            }
            for (OvEditorView* pane : p->panes)
                if (pane)
                    OVFreezePane(pane, false);
            p->inPlace = false;
            // Split Window chosen while the work ran.
            if (p->panes[0] && p->split != (p->panes[1] != nullptr)) {
                if (p->split)
                    AddSecondPane(*p);
                else
                    RemoveSecondPane(*p);
                FillStatus(*p);
            }
            if (std::exchange(p->changedInPlace, false))
                CoreChanged(*p);
        }
        if (completion)
            completion(ran);
        // A page closed meanwhile: its panes go now, the worker done with the document.
        if (auto held = Docs().panesSetAside.extract(id))
            for (OvEditorView* pane : held.mapped())
                g_object_unref(pane);
    });
    return true;
}

void OVSetDocumentWorkRowDelayForTest(unsigned ms)
{
    RowDelay() = ms;
}

bool OVElapseDocumentWorkRowDelayForTest(uint64_t id)
{
    CDocPage* page = Find(id);
    if (!page || !page->rowTimer)
        return false;
    g_source_remove(std::exchange(page->rowTimer, 0));
    ShowWaitingRow(*page);
    return true;
}

bool OVReadingRowShown(uint64_t id)
{
    const CDocPage* page = Find(id);
    return page && gtk_widget_get_visible(page->readingRow);
}

uint64_t OVProgressReportsPosted(uint64_t id)
{
    return ProgressArea().Posted(id);
}

uint64_t OVReadingRowProgressSets(uint64_t id)
{
    const CDocPage* page = Find(id);
    return page ? page->rowProgressSets : 0;
}

void OVToggleSplit(uint64_t id)
{
    CDocPage* page = Find(id);
    if (!page)
        return;
    page->split = !page->split;
    // A pane made now would read a document that work in place changes, and one taken away
    // would leave it under the worker: the split follows when the work ends.
    if (!page->panes[0] || page->doc->Working())
        return;  // a reading document gets its split when the read ends
    if (page->split) {
        AddSecondPane(*page);
        return;
    }
    RemoveSecondPane(*page);
    FillStatus(*page);
}

void OVShowStatusMessage(uint64_t id, const std::string& text, int highlight)
{
    if (CDocPage* page = Find(id))
        SetMessage(*page, text, highlight);
}

GtkWidget* OVStatusMessageLabel(uint64_t id)
{
    CDocPage* page = Find(id);
    return page ? GTK_WIDGET(page->message) : nullptr;
}

std::string OVStatusMessage(uint64_t id)
{
    CDocPage* page = Find(id);
    return page ? page->messageText : std::string();
}

int OVStatusMessageHighlight(uint64_t id)
{
    CDocPage* page = Find(id);
    return page ? page->messageHighlight : 0;
}

void OVUpdateStatus(uint64_t id)
{
    if (CDocPage* page = Find(id))
        FillStatus(*page);
}

COVStatusHold::COVStatusHold(uint64_t id) : m_nId(id)
{
    if (CDocPage* page = Find(id)) {
        ++page->statusHolds;
        m_bHeld = true;
    }
}

COVStatusHold::~COVStatusHold()
{
    // A page closed meanwhile took its count with it.
    CDocPage* page = m_bHeld ? Find(m_nId) : nullptr;
    if (page && --page->statusHolds == 0 && std::exchange(page->statusWaits, false))
        FillStatus(*page);
}

uint64_t OVStatusFills(uint64_t id)
{
    const CDocPage* page = Find(id);
    return page ? page->statusFills : 0;
}

std::vector<std::string> OVStatusFields(uint64_t id)
{
    std::vector<std::string> texts;
    if (CDocPage* page = Find(id))
        for (GtkLabel* field : page->fields)
            texts.push_back(gtk_label_get_text(field));
    return texts;
}

std::vector<std::pair<int, std::string>> OVStatusItemFields(uint64_t id)
{
    std::vector<std::pair<int, std::string>> items;
    CDocPage* page = Find(id);
    if (!page)
        return items;
    // In bar order: the labels after the message.
    for (GtkWidget* w = gtk_widget_get_next_sibling(GTK_WIDGET(page->message)); w;
         w = gtk_widget_get_next_sibling(w))
        for (const auto& [code, label] : page->items)
            if (GTK_WIDGET(label) == w && gtk_widget_get_visible(w))
                items.emplace_back(code, gtk_label_get_text(label));
    return items;
}

GtkWidget* OVStatusItemLabel(uint64_t id, int code)
{
    if (CDocPage* page = Find(id))
        if (GtkLabel* label = LabelOfItem(*page, code))
            return GTK_WIDGET(label);
    return nullptr;
}

std::vector<COVStatusFieldPlace> OVStatusFieldPlaces(uint64_t id)
{
    std::vector<COVStatusFieldPlace> places;
    CDocPage* page = Find(id);
    if (!page)
        return places;
    for (GtkLabel* field : page->fields) {
        COVStatusFieldPlace place;
        place.text = gtk_label_get_text(field);
        place.shown = gtk_widget_get_visible(GTK_WIDGET(field));
        graphene_rect_t bounds;
        GtkNative* native = gtk_widget_get_native(GTK_WIDGET(field));
        if (place.shown && native && gtk_widget_get_mapped(GTK_WIDGET(field)) &&
            gtk_widget_compute_bounds(GTK_WIDGET(field), GTK_WIDGET(native), &bounds)) {
            place.x = int(std::lround(bounds.origin.x));
            place.width = int(std::lround(bounds.size.width));
        }
        places.push_back(std::move(place));
    }
    return places;
}

GtkProgressBar* OVReadingProgress(uint64_t id)
{
    CDocPage* page = Find(id);
    return page && gtk_widget_get_visible(page->readingRow) ? page->progress : nullptr;
}

void OVInstallDocumentToolkit()
{
    // The main loop's own hand-off between threads is a lock a race checker does not see:
    // the work is released through an atomic of the C++ library after it is made and
    // acquired before it runs (ordering that the loop's lock gives anyway).
    static std::atomic<uint64_t> posted {0};
    OVSetMainPoster([](std::function<void()> work) {
        auto* run = new std::function<void()>(std::move(work));
        posted.fetch_add(1, std::memory_order_release);
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
            (void)posted.load(std::memory_order_acquire);
            std::unique_ptr<std::function<void()>> held(static_cast<std::function<void()>*>(data));
            (*held)();
            return G_SOURCE_REMOVE;
        }, run, nullptr);
    });
    OVSetAlertRunner(RunAlertNow);
    // Operations of the main thread show the progress window; those of other threads the
    // page's reading row.
    OVInstallProgressWindow(&ProgressArea());
    static const uint64_t configurationListener = OVAddConfigurationSavedListener(ReloadConfiguration);
    (void)configurationListener;
    // The status bar's item settings changed: every page lays its fields out again.
    static const gulong statusItemsListener =
        g_signal_connect(ov::gtk::OVSettingsNotifier(), "OVStatusItemsChanged", G_CALLBACK(+[](GObject*, gpointer) {
                             ShownItemsCache().valid = false;
                             for (auto& [id, page] : Docs().pages)
                                 FillStatus(*page);
                         }),
                         nullptr);
    (void)statusItemsListener;
    static bool cssAdded = false;
    if (!cssAdded && gdk_display_get_default()) {
        cssAdded = true;
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
                                        ".ov-status-yellow { background: #ffeb3b; color: black; }"
                                        ".ov-status-red { background: #c62828; color: white; }"
                                        ".ov-status-selected { background: @theme_selected_bg_color;"
                                        " color: @theme_selected_fg_color; }",
                                        -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }
}

GtkWidget* OVOpenAlert()
{
    return Docs().alert;
}

int OVDocumentWindowsMade()
{
    return g_nWindowsMade;
}

bool OVAlertWaiting()
{
    return !Docs().waiting.empty();
}

void OVWhenNoAlertWaits(std::function<void()> work)
{
    if (Docs().waiting.empty())
        work();
    else
        Docs().afterWaiting.push_back(std::move(work));
}

void OVAnswerWaitingAlerts()
{
    for (GtkWidget* dialog : std::vector<GtkWidget*>(Docs().waiting))
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
}

void OVShowFailure(const std::string& message, const std::string& detail)
{
    std::fprintf(stderr, "Orvane: %s%s%s\n", message.c_str(), detail.empty() ? "" : " ", detail.c_str());
    if (gdk_display_get_default())
        ShowAlert({message, detail, 0, 0x30}, nullptr);
}

void OVSaveStayingOpen(uint64_t id, std::function<void(bool)> done)
{
    CDocPage* page = Find(id);
    if (!page) {
        done(false);
        return;
    }
    if (!page->doc->Path().empty()) {
        OVSaveDocument(id, [id, done](bool ok, const std::string& reason) {
            if (!ok)
                OVShowStatusMessage(id, reason, 3);
            done(ok);
        });
        return;
    }
    ShowSavePanel(page->window->window, id, std::move(done));
}

void OVSaveBeforeClose(const std::vector<uint64_t>& ids, std::function<void(bool)> done)
{
    struct CState {
        std::vector<uint64_t> ids;
        size_t next = 0;
        std::function<void(bool)> done;
    };
    auto state = std::make_shared<CState>(CState {ids, 0, std::move(done)});
    auto step = std::make_shared<std::function<void()>>();
    *step = [state, step] {
        while (state->next < state->ids.size()) {
            const uint64_t id = state->ids[state->next++];
            if (auto doc = OVDocumentOf(id); doc && doc->IsEdited()) {
                OVSaveStayingOpen(id, [state, step](bool saved) {
                    if (!saved) {
                        auto done = std::move(state->done);
                        *step = nullptr;  // ends the cycle of the step and its state
                        done(false);
                        return;
                    }
                    (*step)();
                });
                return;
            }
        }
        auto done = std::move(state->done);
        *step = nullptr;
        done(true);
    };
    (*step)();
}

void OVSaveAllThenClose(std::function<void(bool)> done)
{
    std::vector<uint64_t> ids;
    for (const auto& doc : CDocumentList::Shared().Documents())
        ids.push_back(doc->Id());
    OVSaveBeforeClose(ids, [done = std::move(done)](bool saved) {
        if (!saved) {
            done(false);
            return;
        }
        // The list as it is now, after the saves: edits may have come in the meantime.
        const auto documents = CDocumentList::Shared().Documents();
        std::vector<uint64_t> edited;
        for (const auto& doc : documents)
            if (doc->IsEdited())
                edited.push_back(doc->Id());
        for (const auto& doc : documents)
            if (std::find(edited.begin(), edited.end(), doc->Id()) == edited.end())
                DestroyPage(doc->Id());
        OVCloseDocuments(edited, done);
    });
}

namespace {

// Saves the documents in turn; failed collects those whose save failed. A save may ask the
// user (text its encoding cannot hold, bytes that did not read as text): the next save starts
// only once it was answered and done.
void SaveInTurn(std::shared_ptr<std::vector<uint64_t>> ids, size_t next, std::shared_ptr<std::vector<uint64_t>> failed,
                std::function<void()> done)
{
    if (next == ids->size()) {
        done();
        return;
    }
    OVSaveDocument((*ids)[next], [ids, next, failed, done](bool ok, const std::string&) {
        if (!ok)
            failed->push_back((*ids)[next]);
        SaveInTurn(ids, next + 1, failed, done);
    });
}

}  // namespace

void OVSaveFiledThenCloseAll(std::function<void(bool)> done)
{
    auto filed = std::make_shared<std::vector<uint64_t>>();
    for (const auto& doc : CDocumentList::Shared().Documents())
        if (doc->IsEdited() && !doc->Path().empty() && !doc->Reading())
            filed->push_back(doc->Id());
    auto failed = std::make_shared<std::vector<uint64_t>>();
    SaveInTurn(filed, 0, failed, [failed, done = std::move(done)] {
        // The list as it is now: a document whose save failed stays open with its text and
        // message; one still edited (untitled, or edited after its save) is asked about.
        std::vector<uint64_t> edited;
        const auto documents = CDocumentList::Shared().Documents();
        for (const auto& doc : documents) {
            const bool kept = std::find(failed->begin(), failed->end(), doc->Id()) != failed->end();
            if (kept)
                continue;
            if (doc->IsEdited())
                edited.push_back(doc->Id());
            else
                DestroyPage(doc->Id());
        }
        OVCloseDocuments(edited, [failed, done](bool closed) { done(closed && failed->empty()); });
    });
}

void OVCloseAllDocuments(std::function<void(bool)> done)
{
    std::vector<uint64_t> ids;
    for (const auto& doc : CDocumentList::Shared().Documents())
        ids.push_back(doc->Id());
    OVCloseDocuments(ids, std::move(done));
}

void OVReviewDocuments(const std::vector<uint64_t>& ids, int answerForAll, std::function<void(bool)> done)
{
    std::vector<COVReviewItem> items;
    for (uint64_t id : ids)
        if (auto doc = OVDocumentOf(id))
            items.push_back({id, doc->DisplayName(), doc->IsEdited()});
    COVReview::Run(ReviewHost(), std::move(items), answerForAll, false, std::move(done));
}

uint64_t OVReopenClosedDocument(GtkApplication* app)
{
    for (const std::string& path : CRecentFiles::Shared().RecentlyClosed()) {
        // A file opened again meanwhile is passed over, under any of its names.
        if (CDocumentList::Shared().FindByPath(path))
            continue;
        std::string error;
        if (const uint64_t id = OVOpenDocument(app, path, error))
            return id;
        if (!error.empty())
            OVShowFailure(error);
        return 0;
    }
    if (GtkWindow* window = gtk_application_get_active_window(app))
        OVErrorBell(GTK_WIDGET(window));
    return 0;
}

void OVCloseAllOthers(std::function<void(bool)> done)
{
    const auto current = CDocumentList::Shared().Current();
    std::vector<uint64_t> others;
    for (const auto& doc : CDocumentList::Shared().Documents())
        if (!current || doc->Id() != current->Id())
            others.push_back(doc->Id());
    OVCloseDocuments(others, std::move(done));
}

uint64_t OVCurrentDocumentIn(GtkWindow* window)
{
    return CurrentIn(window);
}

bool OVSelectSideDocument(GtkWindow* window, int by)
{
    CDocWindow* w = WindowOf(window);
    const int count = w ? int(w->order.size()) : 0;
    if (count < 2) {
        if (window)
            OVErrorBell(GTK_WIDGET(window));
        return false;
    }
    // During a close its neighbours are those of the page whose close began.
    const auto at = std::find(w->order.begin(), w->order.end(), w->current ? w->current : w->leaving);
    const int current = at == w->order.end() ? 0 : int(at - w->order.begin());
    SwitchTo(*w, *w->order[size_t(((current + by) % count + count) % count)]);
    return true;
}

uint64_t OVNewAndPaste(GtkApplication* app, std::function<void(bool)> done)
{
    const uint64_t id = OVOpenUntitledDocument(app);
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    if (panes.empty()) {
        if (done)
            done(false);
        return id;
    }
    OVPaste(panes.front(), std::move(done));
    return id;
}

GObject* OVDocumentNotifier()
{
    static GObject* notifier = [] {
        // A type of its own, so the signal is not added to every object.
        const GType type = g_type_register_static_simple(G_TYPE_OBJECT, "OvDocumentNotifier", sizeof(GObjectClass),
                                                         nullptr, sizeof(GObject), nullptr, GTypeFlags(0));
        g_textChangedSignal = g_signal_new("OVDocumentTextChangedNotification", type, G_SIGNAL_RUN_LAST, 0, nullptr,
                                           nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_UINT64);
        g_pageSwitchedSignal = g_signal_new("OVPageSwitchedNotification", type, G_SIGNAL_RUN_LAST, 0, nullptr,
                                            nullptr, nullptr, G_TYPE_NONE, 2, G_TYPE_POINTER, G_TYPE_UINT64);
        return G_OBJECT(g_object_new(type, nullptr));
    }();
    return notifier;
}

GMenu* OVNewEncodingMenu()
{
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    for (const COVEncodingItem& item : OVEncodingMenu()) {
        if (item.codePage == 0) {
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
            g_object_unref(section);
            section = g_menu_new();
            continue;
        }
        GMenuItem* entry = g_menu_item_new(item.title.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(entry, "app.reopenWithEncoding", g_variant_new_int64(item.codePage));
        g_menu_append_item(section, entry);
        g_object_unref(entry);
    }
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    return menu;
}

void OVShowSaveAsPanel(uint64_t id)
{
    if (CDocPage* page = Find(id))
        ShowSavePanel(page->window->window, id);
}

std::vector<GtkWindow*> OVDocumentWindows()
{
    std::vector<GtkWindow*> windows;
    for (auto& w : Docs().windows)
        windows.push_back(w->window);
    return windows;
}

GtkWidget* OVDocumentContent(uint64_t id)
{
    const CDocPage* page = Find(id);
    return page ? page->content : nullptr;
}

std::vector<GtkWidget*> OVDocumentPageParts(uint64_t id)
{
    const CDocPage* page = Find(id);
    if (!page)
        return {};
    return {page->content, page->dock[0], page->panesPlace, page->dock[2], page->foot};
}

std::vector<uint64_t> OVDocumentsIn(GtkWindow* window)
{
    std::vector<uint64_t> ids;
    CDocWindow* w = WindowOf(window);
    if (!w)
        return ids;
    ids.reserve(w->order.size());
    for (const CDocPage* page : w->order)
        ids.push_back(page->doc->Id());
    return ids;
}

GtkWidget* OVKeysTargetOfTabShown(GtkWindow* window)
{
    CDocWindow* w = WindowOf(window);
    if (!w || !w->current)
        return nullptr;
    GtkWidget* target = KeysTargetOf(*w->current, *w);
    SetFocusBack(*w->current, nullptr);  // the page shown remembers nothing from now
    return target;
}

GtkWindow* OVMoveDocumentToWindow(uint64_t id, GtkWindow* target, int index)
{
    CDocPage* page = Find(id);
    CDocWindow* to = target ? WindowOf(target) : nullptr;
    if (!page || (target && !to))
        return nullptr;
    CDocWindow* from = page->window;
    if (to == from)
        return from->window;
    const bool fresh = !to;
    if (!to)
        to = NewWindow(gtk_window_get_application(from->window));
    // Where the page's keys are goes with it.
    const GObjectPtr<GtkWidget> keys = GObjectPtr<GtkWidget>::Ref(KeysOfPageNow(*from, *page));
    // The focus leaves the page first (a paned would otherwise look for its focus child in
    // the old window).
    for (GtkWidget* part : PartsOf(*page))
        LetGoOfKeysIn(part);
    if (page->panesPlace)
        LetGoOfKeysIn(page->panesPlace);
    TakePageOut(*from, *page);
    page->window = to;
    AddPage(*to, *page, index < 0 ? to->order.size() : size_t(index), false);
    OVBuildToolbars(to->window);
    WindowLostPage(from);
    UpdateTitle(*page);
    PresentPage(*page);
    GiveMovedPageItsKeys(*to, *page, keys.Get(), fresh);
    return to->window;
}

void OVOrderDocumentsIn(GtkWindow* window, const std::vector<uint64_t>& order)
{
    CDocWindow* w = WindowOf(window);
    if (!w)
        return;
    // The pages named, in their new order, then those the order left out, as they were.
    std::vector<CDocPage*> reordered;
    reordered.reserve(w->order.size());
    for (uint64_t id : order)
        if (CDocPage* page = Find(id); page && page->window == w &&
                                       std::find(reordered.begin(), reordered.end(), page) == reordered.end())
            reordered.push_back(page);
    for (CDocPage* child : w->order)
        if (std::find(reordered.begin(), reordered.end(), child) == reordered.end())
            reordered.push_back(child);
    if (reordered == w->order)
        return;
    w->order = std::move(reordered);
    OVTabBarNeedsRefresh(window);
}

bool OVSelectDocument(uint64_t id)
{
    CDocPage* page = Find(id);
    if (!page)
        return false;
    PresentPage(*page);
    return true;
}

std::vector<uint64_t> OVDocumentsByActivation()
{
    std::vector<uint64_t> order = Docs().activation;
    // Documents never activated (opened behind others) come last, in controller order.
    for (const auto& doc : CDocumentList::Shared().Documents())
        if (std::find(order.begin(), order.end(), doc->Id()) == order.end())
            order.push_back(doc->Id());
    return order;
}

void OVSetStatusBarsShown(bool shown)
{
    Docs().statusBarsShown = shown;
    for (auto& [id, page] : Docs().pages)
        gtk_widget_set_visible(page->statusBar, shown);
}

bool OVStatusBarVisible(uint64_t id)
{
    CDocPage* page = Find(id);
    return page && gtk_widget_get_visible(page->statusBar);
}

// ---- documents that receive an extraction ------------------------------------------------------

namespace {

struct CExtractPending {
    std::shared_ptr<COVDocument> doc;
    std::shared_ptr<GWeakRef> app;  // the application ends, with no window made, if it ends first
};

std::map<uint64_t, CExtractPending>& ExtractPending()
{
    static std::map<uint64_t, CExtractPending> pending;
    return pending;
}

}  // namespace

std::shared_ptr<COVDocument> OVNewExtractDocument(uint64_t sourceId)
{
    const std::shared_ptr<COVDocument> source = OVDocumentOf(sourceId);
    GtkWindow* window = OVDocumentWindow(sourceId);
    GtkApplication* app = window ? gtk_window_get_application(window) : nullptr;
    if (!source || !app) {
        OVShowFailure(OVLocalized("A new document cannot be made for the result."));
        return nullptr;
    }
    // Its "Untitled N" number is taken when it is shown: a failed extraction uses none up.
    std::shared_ptr<COVDocument> doc = COVDocument::NewUnnumbered();
    if (!doc) {
        OVShowFailure(OVLocalized("A new document cannot be made for the result."));
        return nullptr;
    }
    doc->SetConfiguration(Utf8ToU16(source->ConfigurationName()));
    ExtractPending()[doc->Id()] = {doc, SharedWeakRef(app)};
    return doc;
}

uint64_t OVShowExtracted(uint64_t id)
{
    auto found = ExtractPending().find(id);
    if (found == ExtractPending().end())
        return 0;
    CExtractPending pending = std::move(found->second);
    ExtractPending().erase(found);
    auto* app = static_cast<GtkApplication*>(g_weak_ref_get(pending.app.get()));
    if (!app)
        return 0;
    CBasicDoc& core = *pending.doc->CoreDocument();
    core.ClearUndoHistory();
    core.SetModifiedFlag(true);
    pending.doc->TakeUntitledNumber();
    CDocPage& page = MakePage(app, pending.doc, false);
    g_object_unref(app);  // the window holds it now
    PresentPage(page);
    return page.doc->Id();
}

void OVReleaseExtracted(uint64_t id)
{
    ExtractPending().erase(id);
}

uint64_t OVShowNewDocument(GtkApplication* app, const std::shared_ptr<COVDocument>& doc)
{
    doc->TakeUntitledNumber();
    CDocPage& page = MakePage(app, doc, false);
    PresentPage(page);
    return page.doc->Id();
}

}  // namespace ov::gtk
