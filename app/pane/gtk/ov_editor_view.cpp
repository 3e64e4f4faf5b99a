#include "app/pane/gtk/ov_editor_view.h"

#include "app/documents/argument_refusals.h"
#include "app/documents/document_record.h"
#include "app/find/find_errors.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/pane_entry_support.h"
#include "app/pane/pane_geometry.h"
#include "app/pane/pane_keys.h"
#include "app/pane/pending/macro_events.h"
#include "app/pane/pending/plug_in_host.h"
#include "app/pane/sort_commands.h"
#include "app/settings/gtk/appearance.h"
#include "app/settings/recent_fonts.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/launch.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/one_undo_group.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <utility>

struct _OvEditorView {
    GtkWidget parent;
    ov::gtk::COVPane* pane;
};

G_DEFINE_TYPE(OvEditorView, ov_editor_view, GTK_TYPE_WIDGET)

static void ov_editor_view_dispose(GObject* object)
{
    auto* self = OV_EDITOR_VIEW(object);
    if (ov::gtk::COVPane* pane = std::exchange(self->pane, nullptr)) {
        // The pane object's window forwards nothing from here on.
        pane->editor = nullptr;
        if (pane->autoscroll)
            g_source_remove(pane->autoscroll);
        // The text view may outlive the pane (someone holds it): it forgets the pane first.
        ov::gtk::OVDetachTextView(pane->text);
        // The pane object goes before its window and the document it registered with.
        pane->view.reset();
        pane->window.reset();
        if (pane->fontDesc)
            pango_font_description_free(std::exchange(pane->fontDesc, nullptr));
        for (GtkWidget* child : {GTK_WIDGET(pane->text), pane->vbar, pane->hbar})
            gtk_widget_unparent(child);
        g_clear_object(&pane->hadj);
        g_clear_object(&pane->vadj);
        ov::gtk::OVForgetPaneSerial(pane->serial);
        delete pane;
    }
    G_OBJECT_CLASS(ov_editor_view_parent_class)->dispose(object);
}

static void ov_editor_view_class_init(OvEditorViewClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = ov_editor_view_dispose;
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_layout_manager_type(widget, GTK_TYPE_GRID_LAYOUT);
    gtk_widget_class_set_css_name(widget, "oveditorview");
    // The caret moved or the text changed under it: the window's status fields follow.
    g_signal_new("caret-moved", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                 G_TYPE_NONE, 0);
    // A command of the pane failed: the message in words, for the window's status line.
    g_signal_new("status-message", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                 G_TYPE_NONE, 1, G_TYPE_STRING);
    // A command of the pane did its work: what it did, in words, shown plain (not as a failure).
    g_signal_new("status-note", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                 G_TYPE_NONE, 1, G_TYPE_STRING);
}

static void ov_editor_view_init(OvEditorView* self) { self->pane = nullptr; }

namespace ov::gtk {
namespace {

constexpr const char* ViewSettingsSignal = "OVViewSettingsChangedNotification";

void PlaceChild(OvEditorView* editor, GtkWidget* child, int column, int row)
{
    gtk_widget_set_parent(child, GTK_WIDGET(editor));
    GtkLayoutManager* manager = gtk_widget_get_layout_manager(GTK_WIDGET(editor));
    GtkLayoutChild* layoutChild = gtk_layout_manager_get_layout_child(manager, child);
    gtk_grid_layout_child_set_column(GTK_GRID_LAYOUT_CHILD(layoutChild), column);
    gtk_grid_layout_child_set_row(GTK_GRID_LAYOUT_CHILD(layoutChild), row);
}

void OnViewSettingsChanged(GObject*, gpointer data)
{
    auto* pane = static_cast<COVPane*>(data);
    pane->format = OVLineNumberFormatFromOptions();
    pane->cache.Clear();
    pane->rowEnds.Clear();
    ++pane->generation;
    pane->Sync();
}

// The theme changed: the view's own appearance and its colours follow.
void OnAppThemeChanged(GObject*, gpointer data)
{
    auto* pane = static_cast<COVPane*>(data);
    OVApplyViewAppearance(GTK_WIDGET(pane->editor));
    if (pane->dark == OVViewIsDark())
        return;
    pane->dark = OVViewIsDark();
    pane->cache.Clear();
    ++pane->generation;
    pane->Redraw();
}

// The pane states by serial, while they live (main thread).
std::unordered_map<uint64_t, COVPane*>& PanesBySerial()
{
    static std::unordered_map<uint64_t, COVPane*> panes;
    return panes;
}

double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

// ---- the pane object's window ---------------------------------------------------------------

COVPane* CPaneWindow::Pane() const
{
    // The pane state owns the pane object that calls here, so it outlives the call; while the
    // pane object goes (its pointer already cleared) nothing is forwarded.
    return m_pane && m_pane->view && m_pane->editor ? m_pane : nullptr;
}

void CPaneWindow::OnTextEdited()
{
    if (COVPane* pane = Pane())
        pane->TextEdited();
}

void CPaneWindow::OnLinesEdited(int64_t, int64_t)
{
    if (COVPane* pane = Pane()) {
        ++pane->generation;
        pane->Redraw();
    }
}

void CPaneWindow::OnCaretMoved(bool scroll)
{
    if (COVPane* pane = Pane())
        pane->CaretMoved(scroll);
}

void CPaneWindow::InvalidateText()
{
    if (COVPane* pane = Pane())
        pane->Redraw();
}

void CPaneWindow::ScrollPage(bool down)
{
    if (COVPane* pane = Pane()) {
        const int64_t rows = pane->layout.FullRows();
        OVScrollToViewLine(pane->editor, pane->layout.TopViewLine() + (down ? rows : -rows));
    }
}

void CPaneWindow::ScrollToColumn(int32_t column)
{
    if (COVPane* pane = Pane()) {
        const double cw = pane->layout.ColumnWidth();
        if (pane->layout.EnsureXVisible(column * cw, (column + 1) * cw)) {
            pane->SyncAdjustments();
            pane->Redraw();
        }
    }
}

void CPaneWindow::Beep()
{
    if (COVPane* pane = Pane())
        pane->Beep();
}

void CPaneWindow::ReportError(HRESULT status)
{
    // Only failures are told: an edit that succeeded reports nothing.
    if (status >= 0)
        return;
    if (uint32_t(status) == 0x8007000Eu) {
        OVRunAlert({OVLocalized("There is not enough memory."), "", 0, 0x10});
        return;
    }
    COVPane* pane = Pane();
    if (!pane)
        return;
    if (uint32_t(status) == 0xA000000Bu && gtk_widget_get_mapped(GTK_WIDGET(pane->editor))) {
        pane->message = OVErrorCodeText(status);
        OVRunAlert({pane->message, "", 0, 0x30});
        return;
    }
    ReportText(OVErrorCodeText(status));
}

void CPaneWindow::ReportText(const std::string& message)
{
    COVPane* pane = Pane();
    if (!pane)
        return;
    pane->message = message;
    pane->Beep();
    g_signal_emit_by_name(pane->editor, "status-message", pane->message.c_str());
}

void CPaneWindow::ShowMessage(const std::u16string& text)
{
    if (COVPane* pane = Pane())
        pane->message = U16ToUtf8(text);
}

// ---- the pane's layout and follow-ups ---------------------------------------------------------

void COVPane::Sync()
{
    CBasicDoc& d = *doc;
    layout.SetMetrics(d.m_CharsetInfo.m_dCellWidth, d.m_CharsetInfo.m_nLineHeight);
    layout.SetViewLineCount(d.GetViewLineCount());
    // Separated values: the column headings in a band above the rows, unless turned off.
    layout.SetHeaderHeight(d.m_nCsvMode != 0 && g_HostSettings.m_bShowHeader ? layout.RowHeight() : 0);
    layout.SetFrozenRows(d.m_nCsvMode != 0 ? view->GetNoScrollViewY() : 0);
    layout.SetFrozenWidth(d.m_nCsvMode != 0 ? double(view->GetNoScrollViewX()) * layout.ColumnWidth() : 0);
    layout.SetGutter(showLineNumbers, OVGutterColumns(OVLargestLineNumber(d, numberViewLines), format));
    // The band and the gutter change the rows and columns that fit: page moves count them.
    const int32_t columns = int32_t(std::max(layout.TextWidth() / layout.ColumnWidth(), 1.0));
    view->m_sizeWindow = tagSIZEU{columns, layout.FullRows()};
    // Unwrapped, the widest line in columns (wide characters may take two).
    if (d.m_byWrapMode != 0) {
        layout.SetContentWidth(0);
    } else {
        // The readers note the longest line; edits in memory do not: the rows in view count too.
        const double known = double(std::max<int64_t>(d.m_nMaxLineLength, d.m_nLongestLine)) * layout.ColumnWidth();
        const CPaneRows rows = layout.VisibleRows();
        const double seen = OVWidestRow(*view, rows.first, rows.end, &rowEnds);
        layout.SetContentWidth(std::max({known, seen, layout.ContentWidth()}));
    }
    view->m_ViewData.m_ptScroll.y = layout.TopViewLine();
    view->m_ViewData.m_ptScroll.x = 0;
    SyncAdjustments();
    Redraw();
}

void COVPane::SyncAdjustments()
{
    if (!hadj || !vadj)
        return;
    // Configuring an adjustment freezes and thaws its notifications and compares every value
    // even when none changes (a layout often changes one of the two, or neither): only the
    // one whose values differ from what it holds is configured.
    const auto configure = [](GtkAdjustment* adj, double value, double lower, double upper, double step,
                              double pageStep, double page) {
        if (gtk_adjustment_get_value(adj) == value && gtk_adjustment_get_lower(adj) == lower &&
            gtk_adjustment_get_upper(adj) == upper && gtk_adjustment_get_step_increment(adj) == step &&
            gtk_adjustment_get_page_increment(adj) == pageStep && gtk_adjustment_get_page_size(adj) == page)
            return;
        gtk_adjustment_configure(adj, value, lower, upper, step, pageStep, page);
    };
    syncing = true;
    const CPaneRange v = layout.VerticalRange();
    configure(vadj, v.value, v.lower, v.upper, v.step, std::max(v.page - 1, 1.0), v.page);
    const CPaneRange h = layout.HorizontalRange();
    configure(hadj, h.value, h.lower, h.upper, h.step, h.page * 0.9, h.page);
    syncing = false;
}

void COVPane::Resize(int32_t width, int32_t height)
{
    layout.SetSize(width, height);
    const int32_t columns = int32_t(std::max(layout.TextWidth() / layout.ColumnWidth(), 1.0));
    if (doc->m_byWrapMode == 2 && doc->m_nWrapWindowColumns != columns) {
        doc->SetWrap(2, columns, doc->m_nWrapPageColumns);
        cache.Clear();
        ++generation;
    }
    Sync();
}

void COVPane::ScrollCaretIntoView()
{
    int64_t viewLine = 0;
    const CViewData& d = view->m_ViewData;
    const double x = OVPaneDevX(*view, d.m_ptLogicalCaret, d.m_bCaretRowEnd != 0, &viewLine);
    // The document's widest line may not be known (or not yet): the caret's x widens it.
    if (doc->m_byWrapMode == 0 && x + layout.ColumnWidth() > layout.ContentWidth())
        layout.SetContentWidth(x + layout.ColumnWidth());
    bool moved = layout.EnsureRowVisible(viewLine);
    moved |= layout.EnsureXVisible(x, x + layout.ColumnWidth());
    if (moved)
        Scrolled();
}

void COVPane::Scrolled()
{
    view->m_ViewData.m_ptScroll.y = layout.TopViewLine();
    if (doc->m_byWrapMode == 0) {
        const CPaneRows rows = layout.VisibleRows();
        const double seen = OVWidestRow(*view, rows.first, rows.end, &rowEnds);
        if (seen > layout.ContentWidth())
            layout.SetContentWidth(seen);
    }
    SyncAdjustments();
    Redraw();
}

void COVPane::CaretMoved(bool scroll)
{
    // The last fill's options go once the selection left what it filled.
    if (view)
        view->DropStaleFillOption();
    if (scroll)
        ScrollCaretIntoView();
    UpdateAccessible();
    if (!dragging)
        ClaimPrimary();
    Redraw();
    g_signal_emit_by_name(editor, "caret-moved");
}

namespace {
int g_nInsideCoreUpdate = 0;
}  // namespace

bool OVInsideCoreUpdate() { return g_nInsideCoreUpdate > 0; }

void COVPane::TextEdited()
{
    struct CInside {
        CInside() { ++g_nInsideCoreUpdate; }
        ~CInside() { --g_nInsideCoreUpdate; }
    } inside;
    ++generation;
    ++editsFollowed;
    // ... and once the document changed after it.
    if (view)
        view->DropStaleFillOption();
    Sync();
    UpdateAccessible();
}

void COVPane::Redraw()
{
    if (text)
        gtk_widget_queue_draw(GTK_WIDGET(text));
}

void COVPane::Beep()
{
    if (text)
        OVErrorBell(GTK_WIDGET(text));
}

void COVPane::UpdateAccessible()
{
    if (!text || !view)
        return;
    const CPointU caret = view->m_ViewData.m_ptLogicalCaret;
    // The first 1,000 characters of the caret's line describe it: read and converted only
    // when the line or the text may differ from the one the description was made of (the
    // caret's line, the document's change count and line count, the display mode). The
    // label is made each time: its column follows the column widths, which a mode switch or
    // a boundary's drag change without an edit.
    // The key holds only while every change of the text bumps the change count or changes the
    // line count or the mode. RemoveInlineNL's split of a line at a break held inside it and
    // ApplyLayoutJoins' joins of lines rewrite the text through ActualReplace, which bumps no
    // count: they are caught only by the line count. A later rewrite that keeps the line count
    // and bumps nothing would leave the description stale.
    const std::array<uint64_t, 4> lineKey{uint64_t(caret.y), doc->m_nModifyCount.load(std::memory_order_relaxed),
                                          uint64_t(doc->GetLineCount()), uint64_t(doc->m_nCsvMode)};
    const bool sameLine = accessibleReadOnly >= 0 && lineKey == accessibleLineKey;
    std::string description;
    bool described = true;
    if (!sameLine) {
        std::u16string line(1000, u'\0');
        const CLineTextSegment seg = doc->GetLineTextSegment(caret.y, 0, line.data(), int64_t(line.size()));
        line.resize(seg.m_nStatus == 0 ? size_t(seg.m_cch) : 0);
        described = seg.m_nStatus == 0;
        description = U16ToUtf8(line);
    }
    std::string label = name + ", line " + std::to_string(caret.y + 1) + ", column " +
                        std::to_string(OVCaretColumn(editor) + 1);
    const int readOnly = OVDocEditable(*doc) ? 0 : 1;
    // A change count of 0 never occurs (it starts at 1): a failed read is tried again next time.
    accessibleLineKey = described ? lineKey : std::array<uint64_t, 4>{};
    // Every caret move, edit and layout change comes here (a mode switch several times a
    // pane). GTK itself sends assistive technology only the values that changed, so an
    // unchanged call sends nothing either way: what is saved here is the call, which turns the
    // arguments into accessible values (copying both texts) and compares each with the one kept.
    if (label == accessibleLabel && (sameLine || description == accessibleDescription) &&
        readOnly == accessibleReadOnly)
        return;
    if (!sameLine)
        accessibleDescription = std::move(description);
    gtk_accessible_update_property(GTK_ACCESSIBLE(text), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, accessibleDescription.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_MULTI_LINE, TRUE, GTK_ACCESSIBLE_PROPERTY_READ_ONLY,
                                   readOnly != 0, -1);
    accessibleLabel = std::move(label);
    accessibleReadOnly = readOnly;
}

CPaneDrawState COVPane::DrawState()
{
    CPaneDrawState s;
    s.view = view.get();
    s.layout = &layout;
    s.font = fontDesc;
    s.cache = &cache;
    s.rowTexts = &rowTexts;
    s.lineTexts = &lineTexts;
    s.generation = generation;
    s.showLineNumbers = showLineNumbers;
    s.numberViewLines = numberViewLines;
    s.format = format;
    s.caretShown = true;
    s.dark = dark;
    s.preedit = preedit;
    s.preeditCursor = preeditCursor;
    s.preeditAttrs = preeditAttrs.get();
    s.dropShown = cellMoving;
    s.dropTarget = dropTarget;
    s.dropSide = dropSide;
    s.fillDrag = fillDrag;
    s.fillOptionsShown = !fillDrag && view->m_nFillOption != 0;
    return s;
}

// ---- making a pane ------------------------------------------------------------------------------

OvEditorView* OVNewEditorView(std::shared_ptr<CBasicDoc> doc, const std::string& name)
{
    auto* editor = static_cast<OvEditorView*>(g_object_new(OV_TYPE_EDITOR_VIEW, nullptr));
    auto* pane = new COVPane;
    static uint64_t serials = 0;
    pane->serial = ++serials;
    PanesBySerial().emplace(pane->serial, pane);
    editor->pane = pane;
    pane->editor = editor;
    pane->doc = std::move(doc);
    pane->name = name;
    pane->format = OVLineNumberFormatFromOptions();
    pane->font = COVFontWidths::WidthsOfFont(OVPaneFontFamily(), OVPaneFontPoints());
    pane->fontDesc = pango_font_description_from_string(OVPaneFontFamily().c_str());
    pango_font_description_set_absolute_size(pane->fontDesc, pane->font->Pixels() * PANGO_SCALE);
    OVInstallMetrics(pane->doc->m_CharsetInfo, pane->font, OVTextProportional());
    // Wrap points depend on the widths just installed.
    if (pane->doc->m_byWrapMode != 0)
        pane->doc->ReCalcPos(true, 0, -1, false);
    pane->window = std::make_unique<CPaneWindow>(pane);
    pane->view = std::make_unique<ov::CBasicView>(pane->doc.get(), pane->window.get());
    pane->wrapMode = pane->doc->m_byWrapMode;

    pane->text = OVNewTextView(pane);
    pane->hadj = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 1, 1, 1, 1)));
    pane->vadj = GTK_ADJUSTMENT(g_object_ref_sink(gtk_adjustment_new(0, 0, 1, 1, 1, 1)));
    g_object_set(pane->text, "hadjustment", pane->hadj, "vadjustment", pane->vadj, nullptr);
    pane->vbar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, pane->vadj);
    pane->hbar = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, pane->hadj);
    PlaceChild(editor, GTK_WIDGET(pane->text), 0, 0);
    PlaceChild(editor, pane->vbar, 1, 0);
    PlaceChild(editor, pane->hbar, 0, 1);
    pane->settingsChanged =
        CSignalConnection(OVViewSettingsNotifier(), ViewSettingsSignal, G_CALLBACK(OnViewSettingsChanged), pane);
    if (GObject* theme = OVAppThemeNotifier())
        pane->themeChanged = CSignalConnection(theme, OVAppThemeChangedSignal, G_CALLBACK(OnAppThemeChanged), pane);
    pane->dark = OVViewIsDark();
    OVApplyViewAppearance(GTK_WIDGET(editor));
    OVNoteFontShown(OVFontOfPango(pane->fontDesc));
    pane->Sync();
    pane->UpdateAccessible();
    return editor;
}

OvEditorView* OVNewEditorView(const std::shared_ptr<CDocumentRecord>& record, const std::string& name)
{
    // The pane's document pointer shares the bundle's ownership.
    return OVNewEditorView(std::shared_ptr<CBasicDoc>(record, &record->Doc()), name);
}

COVPane* OVPaneOf(OvEditorView* editor) { return editor ? editor->pane : nullptr; }

OvEditorView* OVRefEditorOfPane(uint64_t serial)
{
    const auto it = PanesBySerial().find(serial);
    if (it == PanesBySerial().end() || !it->second->editor)
        return nullptr;
    return static_cast<OvEditorView*>(g_object_ref(it->second->editor));
}

void OVForgetPaneSerial(uint64_t serial) { PanesBySerial().erase(serial); }

namespace {

// What a pane does with the pointer and the keys ends before its state moves to another
// widget: drags, the autoscroll and the input method's composition.
void EndPointerAndComposition(COVPane& pane)
{
    if (pane.autoscroll)
        g_source_remove(std::exchange(pane.autoscroll, 0u));
    pane.dragging = pane.boxDrag = pane.addedDrag = pane.cellDrag = pane.separatorDrag = pane.headerDrag = false;
    pane.movePending = pane.cellMoving = pane.textDragging = pane.textDropped = pane.fillDrag = false;
    pane.headerAnchor = -1;
    pane.dropSeenX = pane.dropSeenY = -1;
    pane.scrollRest = 0;
    pane.preedit.clear();
    pane.preeditCursor = 0;
    pane.preeditAttrs.reset();
    if (pane.im) {
        // As the old road's focus-out did: an input method that answers later sends nothing
        // for this state into the one the widget takes.
        gtk_im_context_focus_out(pane.im.Get());
        gtk_im_context_reset(pane.im.Get());
    }
}

// The pane state now bound to its widgets follows their size and shows itself: layout,
// adjustments, the accessible text and, where the keys are, the active view of its document.
void FollowNewWidgets(COVPane& pane, bool shown)
{
    GtkWidget* text = GTK_WIDGET(pane.text);
    const int width = gtk_widget_get_width(text), height = gtk_widget_get_height(text);
    pane.cache.Clear();
    pane.rowEnds.Clear();
    ++pane.generation;
    if (shown && width > 0 && height > 0 && (width != pane.layout.Width() || height != pane.layout.Height()))
        pane.Resize(width, height);
    else if (shown)
        pane.Sync();
    else
        pane.SyncAdjustments();
    // A widget not shown now (parked, or in a window not mapped) lays its new state out at its
    // size when it is next allocated, even at the size it has.
    if (!shown)
        gtk_widget_queue_allocate(text);
    // The accessible label and text name the state's document at once, shown or not: a parked
    // widget is shown again on roads that do not swap (a move to another window, a switch with
    // a menu shown or of another shape). A widget in no window sends nothing to the bus.
    pane.UpdateAccessible();
    if (shown && gtk_widget_has_focus(text))
        pane.view->Activate();
    // The input method was told the keys left before the swap; the widget that has them
    // still takes them for this state.
    if (pane.im && gtk_widget_has_focus(text))
        gtk_im_context_focus_in(pane.im.Get());
}

// A press or a drag of the pointer is under way in the pane: its end would act on the state
// the widget holds then.
bool PointerBusy(const COVPane& pane)
{
    return pane.dragging || pane.movePending || pane.cellMoving || pane.textDragging || pane.fillDrag ||
           pane.separatorDrag || pane.cellDrag || pane.headerDrag || pane.boxDrag || pane.addedDrag;
}

}  // namespace

bool OVCanSwapPaneStates(OvEditorView* a, OvEditorView* b)
{
    const COVPane* pa = OVPaneOf(a);
    const COVPane* pb = OVPaneOf(b);
    return pa && pb && a != b && !pa->frozen && !pb->frozen && pa->view && pb->view && !PointerBusy(*pa) &&
           !PointerBusy(*pb);
}

bool OVSwapPaneStates(OvEditorView* a, OvEditorView* b)
{
    if (!OVCanSwapPaneStates(a, b))
        return false;
    COVPane* pa = OVPaneOf(a);
    COVPane* pb = OVPaneOf(b);
    EndPointerAndComposition(*pa);
    EndPointerAndComposition(*pb);
    // The widgets stay where they are; each state takes the other's.
    std::swap(pa->editor, pb->editor);
    std::swap(pa->text, pb->text);
    std::swap(pa->vbar, pb->vbar);
    std::swap(pa->hbar, pb->hbar);
    std::swap(pa->hadj, pb->hadj);
    std::swap(pa->vadj, pb->vadj);
    std::swap(pa->im, pb->im);
    std::swap(pa->accessibleLabel, pb->accessibleLabel);
    std::swap(pa->accessibleDescription, pb->accessibleDescription);
    std::swap(pa->accessibleReadOnly, pb->accessibleReadOnly);
    // The description each widget holds was made of the other state's document: each state
    // reads its caret's line again (a zero key matches none), even where its own key would
    // still hold (the same caret line, change count, line count and mode in both documents).
    pa->accessibleLineKey = {};
    pb->accessibleLineKey = {};
    std::swap(pa->pointerCursor, pb->pointerCursor);
    a->pane = pb;
    b->pane = pa;
    OVRebindTextView(pa->text, pa);
    OVRebindTextView(pb->text, pb);
    const bool aShown = gtk_widget_get_mapped(GTK_WIDGET(a));
    const bool bShown = gtk_widget_get_mapped(GTK_WIDGET(b));
    // The one left first: the one shown may take the keys' view of a shared document.
    FollowNewWidgets(*pa, bShown);
    FollowNewWidgets(*pb, aShown);
    return true;
}
uint64_t OVPaneStateSerial(OvEditorView* pane) { return OVPaneOf(pane) ? OVPaneOf(pane)->serial : 0; }
OvTextView* OVTextViewOf(OvEditorView* pane) { return OVPaneOf(pane) ? OVPaneOf(pane)->text : nullptr; }
ov::CBasicView* OVCoreViewOf(OvEditorView* pane) { return OVPaneOf(pane) ? OVPaneOf(pane)->view.get() : nullptr; }
OvEditorView* OVEditorViewOf(OvTextView* text) { return OVPaneOf(text) ? OVPaneOf(text)->editor : nullptr; }

GObject* OVViewSettingsNotifier()
{
    static GObject* notifier = [] {
        GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        g_signal_new(ViewSettingsSignal, G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                     G_TYPE_NONE, 0);
        return object;
    }();
    return notifier;
}

void OVInstallPaneToolkit()
{
    OVLaunchHook(OVLaunchStep::GlyphWidths) = [] {
        OVWarmFontWidths();
        return 0;
    };
}

// ---- view settings ------------------------------------------------------------------------------

void OVSetShowsLineNumbers(OvEditorView* editor, bool shown)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        pane->showLineNumbers = shown;
        pane->Sync();
    }
}

bool OVShowsLineNumbers(OvEditorView* editor) { return OVPaneOf(editor) && OVPaneOf(editor)->showLineNumbers; }

void OVSetLineNumbersOfViewLines(OvEditorView* editor, bool viewLines)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        pane->numberViewLines = viewLines;
        pane->Sync();
    }
}

void OVSetWrapMode(OvEditorView* editor, int32_t mode)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || mode < 0 || mode > 2)
        return;
    // Keep the caret's line in view across the new layout.
    const int64_t line = pane->view->m_ViewData.m_ptLogicalCaret.y;
    pane->doc->SetWrap(uint8_t(mode), pane->view->m_sizeWindow.cx, pane->doc->m_nWrapPageColumns);
    pane->wrapMode = pane->doc->m_byWrapMode;
    if (mode == 0 || pane->wrapMode == 0)
        pane->layout.SetScrollX(0);
    pane->cache.Clear();
    ++pane->generation;
    pane->Sync();
    pane->layout.ScrollToViewLine(pane->doc->LogicalToView(line, false) - pane->layout.FullRows() / 2);
    pane->Scrolled();
}

int32_t OVWrapMode(OvEditorView* editor) { return OVPaneOf(editor) ? OVPaneOf(editor)->wrapMode : 0; }
bool OVCellMode(OvEditorView* editor)
{
    const COVPane* pane = OVPaneOf(editor);
    return pane && pane->doc->m_nCsvMode != 0 && pane->doc->m_bCsvCellMode != 0;
}

// ---- scrolling and the caret -------------------------------------------------------------------

void OVScrollToViewLine(OvEditorView* editor, int64_t viewLine)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        pane->layout.ScrollToViewLine(viewLine);
        pane->Scrolled();
    }
}

int64_t OVTopViewLine(OvEditorView* editor) { return OVPaneOf(editor) ? OVPaneOf(editor)->layout.TopViewLine() : 0; }
double OVScrollX(OvEditorView* editor) { return OVPaneOf(editor) ? OVPaneOf(editor)->layout.ScrollX() : 0; }

void OVGoToLine(OvEditorView* editor, int64_t line, int64_t column)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return;
    const int64_t lines = std::max<int64_t>(pane->doc->GetLogicalLines(), 1);
    const int64_t y = std::clamp<int64_t>(line, 1, lines) - 1;
    // A column counts UTF-16 units: the jump takes one past the line's end to its end, one
    // between the halves of a pair to the pair's start.
    const int64_t x = std::max<int64_t>(column, 1) - 1;
    // A line of a file read in place that changed on disk cannot be measured: told in words,
    // the caret and the outline's folds as they were.
    if (const int32_t refused = pane->view->HoldJumpTarget(CPointU{x, y}); refused < 0) {
        OVReportError(editor, refused);
        return;
    }
    // A line inside a collapsed outline node is shown first.
    if (pane->doc->IsHiddenLine(y)) {
        pane->doc->EnsureOutlineVisible(CPointU{x, y});
        pane->TextEdited();
    }
    if (const int32_t refused = pane->view->GoToPosition(CPointU{x, y}); refused < 0) {
        OVReportError(editor, refused);
        return;
    }
    pane->ScrollCaretIntoView();
    pane->Redraw();
}

void OVSetCaretLogical(OvEditorView* editor, int64_t x, int64_t line, bool extend)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        pane->view->ClickAt(pane->view->LimitCaretLogical(CPointU{x, line}), false, extend);
        pane->Redraw();
    }
}

void OVMoveCaretToTop(OvEditorView* editor, bool scroll)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        pane->view->NoteCaretAfterEdit();
        pane->view->JumpLogical(CPointU{0, 0}, scroll, true, -1);
        if (scroll)
            OVScrollToViewLine(editor, 0);
    }
}

int64_t OVCaretViewLine(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return 0;
    int64_t viewLine = 0;
    const CViewData& d = pane->view->m_ViewData;
    pane->view->LogicalToColumn(d.m_ptLogicalCaret, d.m_bCaretRowEnd != 0, &viewLine);
    return viewLine;
}

int64_t OVCaretColumn(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return 0;
    const CViewData& d = pane->view->m_ViewData;
    return int64_t(std::llround(pane->view->LogicalToColumn(d.m_ptLogicalCaret, d.m_bCaretRowEnd != 0, nullptr)));
}

graphene_rect_t OVCaretRectInTextView(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return GRAPHENE_RECT_INIT(0, 0, 0, 0);
    int64_t viewLine = 0;
    const CViewData& d = pane->view->m_ViewData;
    const double x = OVPaneDevX(*pane->view, d.m_ptLogicalCaret, d.m_bCaretRowEnd != 0, &viewLine);
    const CPaneLayout& l = pane->layout;
    // A caret scrolled out of view keeps its place relative to the top row.
    const double y = l.TextTop() + double(viewLine - l.TopViewLine()) * l.RowHeight();
    return GRAPHENE_RECT_INIT(float(l.WidgetX(x)), float(y), 2.0f, float(l.RowHeight()));
}

// ---- text -------------------------------------------------------------------------------------

bool OVCanEdit(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    // A frozen pane's document is being changed by work on another thread.
    return pane && !pane->frozen && OVDocEditable(*pane->doc);
}

namespace {

/// The pane of editor when its document takes typing now; else null, with a beep when the
/// pane exists (typing while reading or read-only inserts nothing; the core beeps for its
/// own refusals).
COVPane* PaneTakingTyping(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (pane && !OVDocEditable(*pane->doc)) {
        pane->Beep();
        return nullptr;
    }
    return pane;
}

}  // namespace

bool OVInsertString(OvEditorView* editor, const std::u16string& text, bool overwrite, bool destNewlines)
{
    COVPane* pane = text.empty() ? nullptr : PaneTakingTyping(editor);
    if (!pane)
        return false;
    std::u16string units = text;
    if (destNewlines) {
        // One LF per line end: the core's typing turns it into the line's newline.
        std::u16string out;
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
                continue;
            out.push_back(units[i] == u'\r' ? u'\n' : units[i]);
        }
        units = std::move(out);
    }
    int32_t status = 0;
    if (overwrite)
        status = pane->view->OverwriteString(units, !destNewlines);
    else if (units.size() == 1)
        status = pane->view->Type(units[0]);
    else
        status = pane->view->TypeString(units, true);
    if (status < 0)
        return false;
    OVPlugInEditEnded();
    return true;
}

bool OVInsertTypedText(OvEditorView* editor, const std::u16string& text)
{
    return OVInsertString(editor, text, false, false);
}

bool OVInsertText(OvEditorView* editor, const std::u16string& text)
{
    const bool typed = OVInsertTypedText(editor, text);
    if (typed)
        OVPaneFireMacroEvent(OVMacroEventCharacterTyped);
    return typed;
}

bool OVTypeCharacters(OvEditorView* editor, const std::u16string& text)
{
    // Inserting, the text is typed as one string (one typed run); one unit goes through Type.
    if (text.size() < 2 || !g_HostSettings.m_bOverwrite)
        return OVInsertTypedText(editor, text);
    COVPane* pane = PaneTakingTyping(editor);
    if (!pane)
        return false;
    // Overwriting, each character goes through Type as its key would: the first replaces a
    // selection, each overwrites one character at every caret and every row of a box, a cell
    // edit begins as typing begins it; the whole commit is one undo step.
    bool typed = false;
    {
        const COneUndoGroup group(pane->doc->GetEditState());
        for (size_t i = 0; i < text.size();) {
            uint32_t unit = text[i++];
            if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
                unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i++] - 0xDC00);
            if (pane->view->Type(unit) < 0)
                break;
            typed = true;
        }
    }
    if (typed)
        OVPlugInEditEnded();
    return typed;
}

bool OVTypeCommittedText(OvEditorView* editor, const std::u16string& text)
{
    const bool typed = OVTypeCharacters(editor, text);
    if (typed)
        OVPaneFireMacroEvent(OVMacroEventCharacterTyped);
    return typed;
}

bool OVHasSelection(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    return pane && pane->view->HasSelection();
}

std::optional<std::u16string> OVSelectedTextLimit(OvEditorView* editor, int64_t limit)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || !pane->view->HasSelection())
        return std::nullopt;
    std::u16string text;
    const uint64_t cap = limit > 0 ? uint64_t(limit) : UINT64_MAX / 4;
    const bool whole = pane->view->GetSelTextCapped(text, cap, false, 0);
    if (!whole || (limit > 0 && int64_t(text.size()) >= limit))
        return std::nullopt;
    return text;
}

std::u16string OVSelectedTextOrWord(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return {};
    if (auto selected = OVSelectedTextLimit(editor, 0))
        return *selected;
    // The word at the caret: select it, take it, then put the caret back.
    const CPointU caret = pane->view->m_ViewData.m_ptLogicalCaret;
    const bool rowEnd = pane->view->m_ViewData.m_bCaretRowEnd != 0;
    pane->view->SelectWordAt(caret, 4);
    std::u16string word;
    if (pane->view->HasSelection())
        pane->view->GetSelTextCapped(word, 1 << 20, false, 0);
    pane->view->ClickAt(caret, rowEnd, false);
    return word;
}

namespace {

/// The title of the progress window of a long undo or redo ("Working").
constexpr unsigned ReplayProgressTitle = 170;

/// Undo or redo with progress and Stop: a long step reports to the document's edit progress
/// (every 20,000 records or batch, at most every 500 ms), so the progress window opens when
/// it runs long, and its Stop or Escape ends the replay there: the records replayed become a
/// step of the other list, the rest stays, and the document reads as modified. Discarding
/// undo is not its business: the window's discard boxes are hidden.
bool UndoRedoWithProgress(OvEditorView* editor, bool redo)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return false;
    CDocCore& core = *pane->doc;
    CProgressDlg progress;
    progress.Begin(ReplayProgressTitle, Utf8ToU16(OVLocalized(redo ? "Redoing" : "Undoing")).c_str(), true, false,
                   false);
    progress.Start(0, 0, 0, false);
    int32_t status = 0;
    {
        CDocProgress* const before = std::exchange(core.m_pEditProgress, &progress);
        status = pane->view->UndoRedo(redo);
        core.m_pEditProgress = before;
    }
    progress.End();
    // A stop the user asked for is no failure to beep at: the replay answers it (stopped
    // part-way or before any change), and an Escape after its last report still ends a walk
    // of several steps.
    const bool stopped = status == ov::E_ABORT || progress.m_bCancel;
    if (status == 0 && !stopped)
        pane->Beep();
    return status == 1 && !stopped;
}

}  // namespace

bool OVUndo(OvEditorView* editor)
{
    return UndoRedoWithProgress(editor, false);
}

bool OVRedo(OvEditorView* editor)
{
    return UndoRedoWithProgress(editor, true);
}

void OVBeginCombinedUndo(OvEditorView* editor)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        // A typed run still open belongs to the step before.
        pane->view->BeginCommand(false);
        CEditState& state = pane->doc->GetEditState();
        state.m_bNewUndoGroup = true;
        state.m_nCombineUndo = 2;
    }
}

void OVEndCombinedUndo(OvEditorView* editor)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        // The last typed run is recorded while the edits still combine.
        pane->view->BeginCommand(false);
        CEditState& state = pane->doc->GetEditState();
        state.m_nCombineUndo = 0;
        state.m_bNewUndoGroup = true;
    }
}

void OVTextEdited(OvEditorView* editor)
{
    if (COVPane* pane = OVPaneOf(editor))
        pane->TextEdited();
}

uint64_t OVPaneEditsFollowed(OvEditorView* editor)
{
    const COVPane* pane = OVPaneOf(editor);
    return pane ? pane->editsFollowed : 0;
}

void OVReportError(OvEditorView* editor, int32_t status)
{
    if (COVPane* pane = OVPaneOf(editor); pane && pane->window)
        pane->window->ReportError(status);
}

void OVCaretMoved(OvEditorView* editor)
{
    if (COVPane* pane = OVPaneOf(editor))
        pane->CaretMoved(false);
}

void OVInvalidateText(OvEditorView* editor)
{
    if (COVPane* pane = OVPaneOf(editor))
        pane->Redraw();
}

bool OVPaneCanJoinLines(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    return pane && pane->view->CanJoinLines();
}

bool OVRunPaneCommand(OvEditorView* editor, std::string_view name)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || OVPaneCommandId(name) == 0)
        return false;
    ov::CBasicView& v = *pane->view;
    const auto editable = [&] {
        if (OVDocEditable(*pane->doc))
            return true;
        pane->Beep();
        return false;
    };
    if (name == "ID_TAB" || name == "ID_SHIFT_TAB") {
        if (editable())
            v.Tab(name == "ID_SHIFT_TAB");
    } else if (name == "ID_ESCAPE") {
        // A cell edit is cancelled (its typing undone) before the selection goes.
        if (!v.Escape())
            v.Deselect();
        pane->TextEdited();
        pane->CaretMoved(false);
    } else if (const uint32_t move = OVPaneMoveNumber(name)) {
        v.Key(move);
    } else if (name == "ID_INSERT_CR" || name == "ID_INSERT_LF") {
        OVInsertTypedText(editor, name == "ID_INSERT_CR" ? u"\r" : u"\n");
    } else if (name == "ID_DELETE_LINE" || name == "ID_DUPLICATE_LINE") {
        // Nothing done beeps; a failure the command did not tell itself is told in words.
        if (editable()) {
            const uint64_t told = v.m_nErrorsTold;
            const int32_t status = name == "ID_DELETE_LINE" ? v.DeleteLines(false, nullptr, nullptr)
                                                            : v.DuplicateLine(OVOptionInt("DuplicateExtendSel") != 0);
            if (status == 1 || (status < 0 && v.m_nErrorsTold != told))
                pane->Beep();
            else if (status < 0)
                pane->window->ReportError(status);
        }
    } else if (name == "ID_LINE_OPEN_ABOVE" || name == "ID_LINE_OPEN_BELOW") {
        if (editable())
            v.OpenLine(name == "ID_LINE_OPEN_BELOW");
    } else if (name == "ID_JOIN_LINES" || name == "ID_DELETE_CR_WRAP") {
        // Nothing to join beeps; a failure is told in words (what was joined before it
        // stays, with its undo step).
        if (!v.CanJoinLines()) {
            pane->Beep();
        } else {
            bool partly = false;
            const uint64_t told = v.m_nErrorsTold;
            const int32_t status = v.JoinLines(name == "ID_JOIN_LINES", &partly);
            if (status == 1)
                pane->Beep();
            else if (status < 0 && v.m_nErrorsTold == told && partly)  // else told by the command
                pane->window->ReportText(OVJoinStoppedText(status, true));
            else if (status < 0 && v.m_nErrorsTold == told)
                pane->window->ReportError(status);
        }
    } else if (name == "ID_EDIT_UNDO") {
        OVUndo(editor);
    } else if (name == "ID_EDIT_REDO") {
        OVRedo(editor);
    } else if (name == "ID_EDIT_CUT") {
        OVCut(editor);
    } else if (name == "ID_EDIT_COPY") {
        OVCopy(editor);
    } else if (name == "ID_EDIT_PASTE") {
        OVPaste(editor);
    } else if (name == "ID_EDIT_SELECT_ALL") {
        v.SelectAll();
        pane->ClaimPrimary();
    }
    pane->Redraw();
    return true;
}

// ---- sort ------------------------------------------------------------------------------------

int32_t OVSortSelectionKind(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return 0;
    const CViewData& d = pane->view->m_ViewData;
    if (!d.m_bSel)
        return 0;
    if (d.m_bBox || (d.m_pSelArray && d.m_pSelArray->size() > 1))
        return 2;
    const CPointU top = std::min(d.m_ptSelStart, d.m_ptSelEnd, PosLess);
    const CPointU bottom = std::max(d.m_ptSelStart, d.m_ptSelEnd, PosLess);
    const bool oneLine = bottom.y == top.y || (bottom.y == top.y + 1 && bottom.x == 0);
    return oneLine ? 0 : 1;
}

int32_t OVEditRefusal(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return int32_t(0x80004005u);
    // A document being read cannot be changed either: it is told as being read.
    if (pane->doc->IsReading())
        return OVFindStillReading;
    return OVCanEdit(editor) ? 0 : OVStatusReadOnly;
}

int32_t OVSortByKeysRefusal(OvEditorView* editor, const std::vector<CSortInfo>& keys)
{
    // The core would leave these without a word (a read going on, a filter or a Markdown view
    // hiding lines: it answers that nothing was done; a selection reaching out of the narrowed
    // lines) or with no more than a code (a document that cannot be changed, a column key in a
    // document not shown as columns: a tab of the group may be such).
    if (const int32_t refused = OVEditRefusal(editor))
        return refused;
    COVPane* pane = OVPaneOf(editor);
    const CBasicDoc& doc = *pane->doc;
    if (doc.IsFilterApplied() || doc.m_pMarkdown)
        return OVStatusLinesHidden;
    // The range check of the sort, which tells nothing.
    if (pane->view->m_ViewData.m_bSel && !pane->view->SelInsideRestrict())
        return int32_t(0xA0000019u);
    const bool columnKey = std::any_of(keys.begin(), keys.end(), [](const CSortInfo& k) { return k.m_nColumn >= 0; });
    if (doc.m_nCsvMode == 0 && columnKey)
        return OVStatusNotColumns;
    return 0;
}

int32_t OVSortByKeys(OvEditorView* editor, const std::vector<CSortInfo>& keys, bool selectionOnly)
{
    constexpr int32_t Refused = int32_t(0x80004005u);
    COVPane* pane = OVPaneOf(editor);
    if (!pane || keys.empty())
        return Refused;
    // Refused in words before anything changes; the status is the one callers are promised:
    // a pane that cannot be edited, a column key outside separated values, and the sort's
    // "nothing done" for lines hidden (so that a run over a tab group goes on).
    if (const int32_t refused = OVSortByKeysRefusal(editor, keys)) {
        OVReportError(editor, refused);
        if (refused == OVStatusReadOnly || refused == OVFindStillReading)
            return Refused;
        if (refused == OVStatusNotColumns)
            return int32_t(0x80070057u);
        if (refused == OVStatusLinesHidden)
            return 1;
        return refused;
    }
    CBasicView& view = *pane->view;
    const CViewData& d = view.m_ViewData;
    const bool cells = d.m_ptCell.y >= 0 && (d.m_ptCellAnchor.x != d.m_ptCell.x || d.m_ptCellAnchor.y != d.m_ptCell.y);
    if (!selectionOnly && (d.m_nSelColFirst >= 0 || cells))
        view.JumpLogical(d.m_ptLogicalCaret, false, true, -1);
    const int32_t status = view.Sort(keys, OVSortLocale().c_str());
    pane->TextEdited();
    pane->CaretMoved(true);
    return status;
}

int64_t OVSortColumnsLine(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    return pane ? pane->view->SortColumnsLine() : -1;
}

std::optional<std::vector<int32_t>> OVPreSortColumns(OvEditorView* editor, const std::vector<int32_t>& columns,
                                                     int64_t line, uint32_t flags)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || columns.empty() || pane->doc->m_nCsvMode == 0 || pane->doc->IsReading())
        return std::nullopt;
    std::vector<int> order(columns.begin(), columns.end());
    const ov::HRESULT status = pane->doc->PreSortColumns(order, flags, line, OVSortLocale().c_str());
    if (status < 0)
        return std::nullopt;
    return std::vector<int32_t>(order.begin(), order.end());
}

std::u16string OVSelectionFirstLine(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || !pane->view->HasSelection())
        return {};
    // A selection of many lines is read only as far as its first line break.
    std::u16string text;
    for (uint64_t cap = 4096;; cap *= 16) {
        const bool whole = pane->view->GetSelTextCapped(text, cap, false, 0);
        const size_t end = text.find_first_of(u"\r\n");
        if (end != std::u16string::npos)
            return text.substr(0, end);
        if (whole || cap > (uint64_t(1) << 40))
            return text;
    }
}

int32_t OVSortSplitStrings(OvEditorView* editor, const std::u16string& separator, uint32_t flags)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return int32_t(0x80004005u);
    // The core splits at the text up to its first U+0000, and at nothing when it is empty:
    // such a separator is refused before anything changes.
    if (const int32_t refused = OVSplitSeparatorRefusal(separator)) {
        if (pane->window)
            pane->window->ReportError(refused);
        return refused;
    }
    constexpr uint32_t SortSplitStrings = 0x1000D;
    long converted = 0;
    const int32_t status =
        pane->view->Convert(SortSplitStrings, nullptr, separator.c_str(), flags, OVSortLocale().c_str(), &converted);
    pane->TextEdited();
    pane->CaretMoved(true);
    if (status == 0) {
        const std::string text = converted == 1 ? OVLocalized("1 line was converted.")
                                                : OVLocalizedWith("%lld lines were converted.", int64_t(converted));
        g_signal_emit_by_name(editor, "status-note", text.c_str());
    } else if (status == int32_t(0x80070057u)) {
        // The dialog gives a separator, so the refusal is of the text itself. The pane object
        // told it (with its one beep); these words give way to its general ones.
        pane->message = OVLocalized("The items could not be sorted: a line holds a NUL character together "
                                    "with every other character, so no character is left to stand for the "
                                    "NUL. Nothing was changed.");
        g_signal_emit_by_name(editor, "status-message", pane->message.c_str());
    }
    // Every other failure was told by the pane object.
    return status;
}

int32_t OVConvertFullHalf(OvEditorView* editor, uint32_t flags, const CFullHalfCore* table)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || !table)
        return int32_t(0x80004005u);
    long converted = 0;
    const int32_t status = pane->view->Convert(flags, table, nullptr, 0, nullptr, &converted);
    pane->TextEdited();
    pane->CaretMoved(true);
    if (status == 0) {
        const std::string text = converted == 1 ? OVLocalized("1 line was converted.")
                                                : OVLocalizedWith("%lld lines were converted.", int64_t(converted));
        g_signal_emit_by_name(editor, "status-note", text.c_str());
    }
    // The pane object told every failure but the refusal (0x80004005), which its caller beeps.
    return status;
}

// ---- find ------------------------------------------------------------------------------------

int32_t OVFindString(OvEditorView* editor, const std::u16string& text, uint64_t flags)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return 1;
    // The engine reads the text up to its first U+0000: refused before anything moves.
    if (entry::HoldsNul(text))
        return entry::TextHoldsNul;
    constexpr int32_t NoSelection = int32_t(0xA0000012u);
    if ((flags & ovFindReplaceSelOnly) && !pane->view->HasSearchRange())
        return NoSelection;
    const int32_t status = pane->view->Find(text.c_str(), flags);
    pane->TextEdited();
    pane->CaretMoved(true);
    return status;
}

int32_t OVFindStringFromTop(OvEditorView* editor, const std::u16string& text, uint64_t flags, bool fromTop)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return 1;
    // Refused before the caret goes to the top or the end.
    if (entry::HoldsNul(text))
        return entry::TextHoldsNul;
    CBasicDoc& doc = *pane->doc;
    const int64_t last = std::max<int64_t>(doc.GetLogicalLines() - 1, 0);
    const CPointU at = fromTop ? CPointU{0, 0} : CPointU{doc.GetLineLength(last, false), last};
    pane->view->JumpLogical(at, false, true, -1);
    return OVFindString(editor, text, flags);
}

std::optional<std::u16string> OVWordAtCaretForFind(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return std::nullopt;
    std::u16string word = pane->view->GetFindWordText(nullptr, nullptr, nullptr, nullptr);
    if (word.empty())
        return std::nullopt;
    return word;
}

bool OVSelectionForFindInSelection(OvEditorView* editor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return false;
    const CViewData& d = pane->view->m_ViewData;
    if (!d.m_bSel)
        return false;
    return d.m_pSelArray || d.m_bBox || d.m_ptSelStart.y != d.m_ptSelEnd.y;
}

// ---- input method ----------------------------------------------------------------------------

void OVUnmarkText(OvEditorView* editor)
{
    if (COVPane* pane = OVPaneOf(editor)) {
        pane->preedit.clear();
        pane->preeditCursor = 0;
        pane->preeditAttrs.reset();
        gtk_im_context_reset(pane->im.Get());
        pane->Redraw();
    }
}

void OVSetMarkedText(OvEditorView* editor, const std::string& utf8, int32_t cursor)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return;
    // A composition in a pane that cannot edit would go nowhere: refuse it at once.
    if (!utf8.empty() && !OVDocEditable(*pane->doc)) {
        pane->Beep();
        OVUnmarkText(editor);
        return;
    }
    pane->preedit = utf8;
    pane->preeditCursor = std::clamp<int32_t>(cursor, 0, int32_t(utf8.size()));
    if (utf8.empty())
        pane->preeditAttrs.reset();
    pane->Redraw();
}

void OVCommitText(OvEditorView* editor, const std::string& utf8)
{
    if (COVPane* pane = OVPaneOf(editor))
        pane->Commit(utf8);
}

std::string OVPaneMessage(OvEditorView* editor) { return OVPaneOf(editor) ? OVPaneOf(editor)->message : ""; }

// ---- measuring and pictures ----------------------------------------------------------------------

std::string OVBenchScrollFrames(OvEditorView* editor, int32_t frames)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane || frames <= 0)
        return "frames 0";
    PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(pane->text));
    pango_context_set_round_glyph_positions(context, TRUE);
    const double start = ProcessCpuMs();
    for (int32_t i = 0; i < frames; ++i) {
        OVScrollToViewLine(editor, pane->layout.TopViewLine() + pane->layout.FullRows());
        GtkSnapshot* snapshot = gtk_snapshot_new();
        OVDrawPane(snapshot, context, pane->DrawState());
        if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot))
            gsk_render_node_unref(node);
    }
    const double perFrame = (ProcessCpuMs() - start) / frames;
    char line[160];
    std::snprintf(line, sizeof line, "frames %d, top %lld, cpu %.3f ms per frame", int(frames),
                  static_cast<long long>(pane->layout.TopViewLine()), perFrame);
    return line;
}

GBytes* OVSnapshotPNG(OvEditorView* editor, PangoContext* context)
{
    COVPane* pane = OVPaneOf(editor);
    if (!pane)
        return nullptr;
    return OVRenderPanePNG(context ? context : gtk_widget_get_pango_context(GTK_WIDGET(pane->text)),
                           pane->DrawState());
}

}  // namespace ov::gtk
