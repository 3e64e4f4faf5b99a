// The separated-values converter bar (see csv_converter_bar.h).

#include "app/csv/gtk/csv_converter_bar.h"

#include "app/csv/csv_converter.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_commands.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/range_rewrite.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <map>
#include <utility>

namespace ov::gtk {

namespace {

// Lets the user convert a document between fixed-width columns and separated values from a bar
// docked beside its page. One stored setting says whether bars show; changing it emits a signal,
// and FollowShown then docks or removes each open document's bar. A bar turns its list, boxes and
// widths field into a target list, a mode and flags, and converts the targets one after another,
// the text work running on a worker and its completion starting the next. Documents are held by id
// and looked up again after anything that runs a nested loop, since they may have closed
// meanwhile.
constexpr const char* ShownKey = "OVCsvConverterShown";
// The bar's action row: Convert and the quote buttons.
constexpr std::string_view ActionRow[] = {"IDC_CONVERT", "ID_REMOVE_UNNECESSARY_QUOTES", "ID_ADD_QUOTES",
                                          "ID_REMOVE_EMBEDDED_NL"};
constexpr const char* FlagsKey = "OVCsvConverterFlags";
constexpr const char* NewModeKey = "OVCsvNewMode";
constexpr const char* PosOption = "CsvConverterPos";

// Stays 0 until OVCsvConverterNotifier first runs and registers the signal;
// OVInstallCsvConverterBars makes that call when it connects its handler.
guint g_shownSignal = 0;

// The map owns the docked bars, at most one for each document id. Erasing an entry lets the bar go
// unless a caller still holds it, as DialogCommand does while it runs.
std::map<uint64_t, std::shared_ptr<OVCsvConverterBar>>& Bars()
{
    static std::map<uint64_t, std::shared_ptr<OVCsvConverterBar>> bars;
    return bars;
}

// The resource text goes through OVDialogText; the fallback is used as written when the string
// table has no text for the id.
std::string TableText(uint32_t id, const char* fallback)
{
    const std::string text = OVResourceString(id);
    return text.empty() ? std::string(fallback) : OVDialogText(text);
}

// Null for a closed document and also while one is being read, so callers that test the result
// leave half-read text alone. The pointer must not be kept across an alert or a worker job: ask
// again by id, as NeedSeparators and the completion in Convert do.
CBasicDoc* CoreOf(uint64_t id)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    return doc && !doc->Closed() && !doc->Reading() ? doc->CoreDocument() : nullptr;
}

// Falls back to the document's first pane when none is active, which lets group commands reach
// documents behind the current page. Null when the document has no pane.
OvEditorView* PaneOf(uint64_t id)
{
    if (OvEditorView* active = OVDocumentActivePane(id))
        return active;
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    return panes.empty() ? nullptr : panes.front();
}

void SetEnabled(GtkWidget* control, bool enabled)
{
    if (control)
        gtk_widget_set_sensitive(control, enabled);
}

// A missing control or one of another kind counts as unchecked, so a template without one of the
// boxes behaves as if that option were off.
bool Checked(GtkWidget* control)
{
    return control && GTK_IS_CHECK_BUTTON(control) && gtk_check_button_get_active(GTK_CHECK_BUTTON(control));
}

// Makes the document's panes show its text, layout and mode anew.
void PanesChanged(uint64_t id)
{
    for (OvEditorView* pane : OVDocumentPanes(id)) {
        OVTextChanged(OVTextViewOf(pane));
        OVTextEdited(pane);
        OVCaretMoved(pane);
    }
    OVUpdateStatus(id);
}

}  // namespace

// ---- the bar ----

std::shared_ptr<OVCsvConverterBar> OVCsvConverterBar::InitWithDocument(uint64_t id)
{
    // Null for an id with no document, which FollowShown takes as nothing to dock.
    if (!OVDocumentOf(id))
        return nullptr;
    // Build asks for weak_from_this, which works only once a shared_ptr owns the object. That is
    // why building is a second step here and not part of the constructor.
    std::shared_ptr<OVCsvConverterBar> bar(new OVCsvConverterBar(id));
    bar->Build();
    return bar;
}

OVCsvConverterBar::~OVCsvConverterBar()
{
    // The timer and the notifier outlive the bar, so both links are cut here. Disconnecting the
    // handler also frees the weak pointer that was allocated for it.
    if (m_widthsTimer)
        g_source_remove(m_widthsTimer);
    if (m_textChanged)
        g_signal_handler_disconnect(OVDocumentNotifier(), m_textChanged);
    // The list lets go of its widgets before they go.
    m_list.reset();
    if (m_root)
        g_object_unref(m_root);
}

// Creates the widgets, then wires the signals, then fills them through Refresh. Callbacks hold
// only a weak pointer to the bar: a shared one stored in the bar's own widgets would keep the bar
// alive for ever.
void OVCsvConverterBar::Build()
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_CSV_CONVERTER");
    const std::weak_ptr<OVCsvConverterBar> weak = weak_from_this();
    if (dialog) {
        const auto target = [weak](const COVControlClick& click) {
            if (auto self = weak.lock())
                self->DialogCommand(click.id, click.control);
        };
        // Two views are made from the same template: SplitActionRow leaves the options in the
        // first and the buttons in the second. Without a template there is one view and m_actions
        // stays unset, so Control looks in m_view only.
        m_view = MakeViewWithTarget(*dialog, target);
        m_actions = MakeViewWithTarget(*dialog, target);
    } else {
        m_view = OVNewDialogView({290, 640}, "IDD_CSV_CONVERTER");
    }
    const COVSize size = dialog ? dialog->Size() : COVSize{290, 640};
    m_scroll = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(m_scroll, TRUE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(m_scroll), TRUE);
    gtk_widget_set_size_request(m_scroll, int(size.width) + 16, -1);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(m_scroll), GTK_WIDGET(m_view));
    m_root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Turns the floating reference of the new box into one the bar owns. The root therefore
    // survives gtk_box_remove in FollowShown and is released in the destructor.
    g_object_ref_sink(m_root);
    gtk_box_append(GTK_BOX(m_root), m_scroll);
    gtk_widget_add_css_class(m_root, "ov-csv-converter");
    SplitActionRow();

    if (GtkWidget* list = Control("IDC_LIST"); list && GTK_IS_SCROLLED_WINDOW(list)) {
        m_list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(
            GTK_SCROLLED_WINDOW(list), {TableText(362, "Separated Values")}, {}, false);
        // This also runs when code changes the rows or the selection; ModeChosen tells the two
        // apart by m_bFilling.
        m_list->Model().changed = [weak] {
            if (auto self = weak.lock())
                self->ModeChosen();
        };
    }
    if (GtkWidget* field = Control("IDC_SEP_POS"); field && GTK_IS_EDITABLE(field)) {
        // The handler's weak pointer lives on the heap and is deleted by the closure's notify, so
        // it goes when the signal is disconnected or the field is destroyed.
        g_signal_connect_data(field, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                                  if (auto self = static_cast<std::weak_ptr<OVCsvConverterBar>*>(data)->lock())
                                      self->WidthsChanged();
                              }),
                              new std::weak_ptr<OVCsvConverterBar>(weak),
                              [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVCsvConverterBar>*>(data); },
                              GConnectFlags(0));
        GtkEventController* focus = gtk_event_controller_focus_new();
        // Leaving the field saves at once instead of waiting for the one-second timer. Text being
        // written by Refresh is not saved back.
        g_signal_connect_data(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
                                  if (auto self = static_cast<std::weak_ptr<OVCsvConverterBar>*>(data)->lock())
                                      if (!self->m_bWritingWidths)
                                          self->SaveWidths();
                              }),
                              new std::weak_ptr<OVCsvConverterBar>(weak),
                              [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVCsvConverterBar>*>(data); },
                              GConnectFlags(0));
        gtk_widget_add_controller(field, focus);
    }
    const int64_t flags = OVUserDefaults::Standard().Int(FlagsKey).value_or(0);
    const char* boxes[] = {"IDC_ALL_SINGLE_WIDTH", "IDC_DISCARD_UNDO", "IDC_TRUNCATE_UNFIT", "IDC_PROMPT_TRUNCATE"};
    // Box number n shows bit n of the stored flags, so the order of the names above must match the
    // bits Flags() builds. A stored 5 (binary 0101) checks IDC_ALL_SINGLE_WIDTH and
    // IDC_TRUNCATE_UNFIT and clears the other two.
    for (int bit = 0; bit < 4; ++bit)
        if (GtkWidget* box = Control(boxes[bit]); box && GTK_IS_CHECK_BUTTON(box))
            gtk_check_button_set_active(GTK_CHECK_BUTTON(box), (flags >> bit) & 1);
    // The notifier serves all documents, so the handler compares ids and refreshes only the bar of
    // the document that changed.
    m_textChanged = g_signal_connect_data(
        OVDocumentNotifier(), "OVDocumentTextChangedNotification",
        G_CALLBACK(+[](GObject*, guint64 id, gpointer data) {
            auto self = static_cast<std::weak_ptr<OVCsvConverterBar>*>(data)->lock();
            if (self && self->m_nDocument == id)
                self->Refresh();
        }),
        new std::weak_ptr<OVCsvConverterBar>(weak),
        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVCsvConverterBar>*>(data); }, GConnectFlags(0));
    Refresh();
}

// Both views contain every control of the template, so the lookup must pick the one that is
// visible: ids of the action row come from m_actions, the rest from m_view. Calls to the free
// function need the ov::gtk prefix because this method hides its name.
GtkWidget* OVCsvConverterBar::Control(std::string_view id) const
{
    if (m_actions && std::find(std::begin(ActionRow), std::end(ActionRow), id) != std::end(ActionRow))
        return ov::gtk::Control(m_actions, id);
    return m_view ? ov::gtk::Control(m_view, id) : nullptr;
}

// The action row stands below the scroller, so Convert shows however short the window: a
// second view of the template shows only its buttons, moved up to the top, and the first
// view hides them and ends above them. Access keys reach both views.
void OVCsvConverterBar::SplitActionRow()
{
    // Without the Convert button there is nothing to split off. Clearing m_actions then sends
    // every lookup to the first view, which keeps its buttons.
    GtkWidget* first = m_actions ? ov::gtk::Control(m_actions, ActionRow[0]) : nullptr;
    if (!first) {
        m_actions = nullptr;
        return;
    }
    const COVSize base = BaseSize(m_view);
    const COVRect top = FrameOf(m_actions, first);
    // With Convert at x 8, y 600 in a template 640 high, shift is 592: the button moves up to y 8,
    // the row's view becomes 48 high and the first view ends at 592. The left margin is thus used
    // as the top margin, and max keeps the shift from going negative.
    const double shift = std::max(0.0, top.y - top.x);  // the row keeps the template's margin above it
    std::vector<std::string> others;
    for (GtkWidget* control : Controls(m_actions)) {
        const std::string id = IdOfControl(m_actions, control);
        if (std::find(std::begin(ActionRow), std::end(ActionRow), id) == std::end(ActionRow)) {
            others.push_back(id);
            continue;
        }
        COVRect frame = FrameOf(m_actions, control);
        frame.y -= shift;
        SetFrame(m_actions, control, frame);
    }
    HideControls(m_actions, others);
    SetBaseSize(m_actions, {base.width, std::max(0.0, base.height - shift)});
    HideControls(m_view, std::vector<std::string>(std::begin(ActionRow), std::end(ActionRow)));
    SetBaseSize(m_view, {base.width, shift});
    gtk_box_append(GTK_BOX(m_root), GTK_WIDGET(m_actions));
    GtkEventController* keys = gtk_event_controller_key_new();
    // The capture phase lets the root see the key before the focused widget does, so an access key
    // works even while the widths field has the focus.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_data(
        keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers, gpointer data) -> gboolean {
            auto self = static_cast<std::weak_ptr<OVCsvConverterBar>*>(data)->lock();
            constexpr GdkModifierType held =
                GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
            // Only Alt by itself counts; Ctrl+Alt or Shift+Alt passes on. Lock keys are not in the
            // mask, so they do not get in the way.
            if (!self || (modifiers & held) != GDK_ALT_MASK)
                return FALSE;
            const gunichar c = g_unichar_tolower(gdk_keyval_to_unicode(keyval));
            // Keys without a character and characters outside ASCII pass on, because the key is
            // handed over as a single char.
            if (c == 0 || c > 127)
                return FALSE;
            const std::string key(1, char(c));
            // The second view is tried only when the first did not handle the key. A true result
            // stops the event from travelling further.
            return HandleAccessKey(self->m_view, key) || HandleAccessKey(self->m_actions, key);
        }),
        new std::weak_ptr<OVCsvConverterBar>(weak_from_this()),
        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<OVCsvConverterBar>*>(data); }, GConnectFlags(0));
    gtk_widget_add_controller(m_root, keys);
}

void OVCsvConverterBar::Click(std::string_view id)
{
    GtkWidget* control = Control(id);
    if (control && GTK_IS_CHECK_BUTTON(control))
        gtk_check_button_set_active(GTK_CHECK_BUTTON(control), !gtk_check_button_get_active(GTK_CHECK_BUTTON(control)));
    else
        DialogCommand(std::string(id), control);
}

int64_t OVCsvConverterBar::SelectedMode() const
{
    return m_list ? m_list->SelectedRow() : -1;
}

// Calls ModeChosen itself, so the choice is stored and the buttons follow without relying on the
// list to report a change made from code.
void OVCsvConverterBar::SetSelectedMode(int64_t row)
{
    if (m_list)
        m_list->SetSelectedRow(row);
    ModeChosen();
}

// Reads the boxes themselves, not the stored setting. DialogCommand stores this value, and
// csv_commands.cpp reads it back for convertToFixedWidth:, keeping the low four bits.
uint32_t OVCsvConverterBar::Flags() const
{
    uint32_t flags = 0;
    if (Checked(Control("IDC_ALL_SINGLE_WIDTH")))
        flags |= OVCsvConverterHalfWidth;
    if (Checked(Control("IDC_DISCARD_UNDO")))
        flags |= OVCsvConverterDiscardUndo;
    if (Checked(Control("IDC_TRUNCATE_UNFIT")))
        flags |= OVCsvConverterTruncateUnfit;
    if (Checked(Control("IDC_PROMPT_TRUNCATE")))
        flags |= OVCsvConverterPromptInvalid;
    return flags;
}

// Brings the list, the widths field and the enabled states in line with the document. It runs on
// every text change, so it must leave the user's selected row and any typing in progress alone.
void OVCsvConverterBar::Refresh()
{
    if (m_list) {
        OVListRowTexts rows;
        // Row 0 is fixed width and g_SVArray[i] stands at row i + 1, so a row number is also the
        // document mode to convert to. ShowHide and RunConvert rely on that equality.
        rows.push_back({TableText(569, "Fixed Width")});
        for (const CSV& mode : g_SVArray)
            rows.push_back({U16ToUtf8(mode.m_szName)});
        const int64_t before = m_list->SelectedRow();
        const int64_t last = int64_t(rows.size()) - 1;
        // Filling the list can report changes, which must not overwrite the stored mode;
        // ModeChosen ignores them while this is set.
        m_bFilling = true;
        m_list->SetRows(std::move(rows));
        int64_t row = before;
        // The stored mode is used on the first fill, or when the old row no longer exists; later
        // fills keep the user's row. Clamping covers a stored value beyond the list: 9 with a last
        // row of 4 selects row 4.
        if (!m_bRefreshed || row < 0 || row > last)
            row = std::clamp<int64_t>(OVUserDefaults::Standard().Int(NewModeKey).value_or(0), 0, last);
        m_list->SetSelectedRow(row);
        m_bFilling = false;
        m_bRefreshed = true;
    }
    GtkWidget* field = Control("IDC_SEP_POS");
    CBasicDoc* doc = CoreOf(m_nDocument);
    // The field is left alone while the user is in it. GTK gives the focus of an entry to a child
    // inside it, so the field's focus child is tested as well.
    if (doc && field && GTK_IS_EDITABLE(field) && !gtk_widget_has_focus(field) &&
        !gtk_widget_is_focus(field) && !(gtk_widget_get_focus_child(field))) {
        m_bWritingWidths = true;
        // Widths are shown only for a fixed-width document; in a separated-values mode the field
        // is emptied.
        const std::string text = doc->m_nCsvMode == 0 ? ::OVCsvConverter::WidthsTextOf(*doc) : std::string();
        // Setting the text emits "changed" at once, which m_bWritingWidths keeps from starting the
        // save timer. Equal text is not set again.
        if (text != gtk_editable_get_text(GTK_EDITABLE(field)))
            gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
        m_bWritingWidths = false;
    }
    ShowHide();
}

void OVCsvConverterBar::ModeChosen()
{
    if (m_bFilling)
        return;
    // With no row selected the stored mode stays as it was.
    if (const int64_t row = SelectedMode(); row >= 0)
        OVUserDefaults::Standard().SetInt(NewModeKey, row);
    ShowHide();
}

// Derives every enabled state from the selected row, the document's mode and whether its pane can
// edit. It changes no setting and no document, so it can be called after any change.
void OVCsvConverterBar::ShowHide()
{
    const int64_t row = SelectedMode();
    CBasicDoc* doc = CoreOf(m_nDocument);
    OvEditorView* pane = PaneOf(m_nDocument);
    const char* all[] = {"IDC_SEP_POS", "IDC_AUTO_ADD", "IDC_CONVERT", "ID_REMOVE_UNNECESSARY_QUOTES", "ID_ADD_QUOTES",
                         "ID_REMOVE_EMBEDDED_NL"};
    SetEnabled(Control("IDC_TRUNCATE_UNFIT"), row == 0);
    // No document here also means one still being read: its controls stay off until a later
    // Refresh.
    if (!doc || !pane) {
        for (const char* id : all)
            SetEnabled(Control(id), false);
        return;
    }
    const int64_t mode = doc->m_nCsvMode;
    const bool editable = OVCanEdit(pane);
    // Widths matter when either side of the conversion is fixed width: the target (row 0) or the
    // document itself (mode 0).
    SetEnabled(Control("IDC_SEP_POS"), row == 0 || mode == 0);
    SetEnabled(Control("IDC_AUTO_ADD"), mode == 0);
    // Converting to the mode the document already has is not offered: with mode 2, every row but
    // row 2 enables the button.
    SetEnabled(Control("IDC_CONVERT"), editable && row >= 0 && row != mode);
    // The quote commands are the pane's: enabled as its rows allow them.
    const int64_t tags[] = {7, 8, 9};
    const char* quotes[] = {"ID_REMOVE_UNNECESSARY_QUOTES", "ID_ADD_QUOTES", "ID_REMOVE_EMBEDDED_NL"};
    for (int i = 0; i < 3; ++i) {
        bool on = mode != 0 && editable && OVQueryCsvCommand(pane, tags[i]);
        if (i == 2)
            on = on && doc->GetEscape() == 0;
        SetEnabled(Control(quotes[i]), on);
    }
}

// Each keystroke restarts the one-second wait, so the layout is rebuilt once after typing pauses
// and not for every digit.
void OVCsvConverterBar::WidthsChanged()
{
    if (m_bWritingWidths)
        return;
    if (m_widthsTimer)
        g_source_remove(m_widthsTimer);
    auto* weak = new std::weak_ptr<OVCsvConverterBar>(weak_from_this());
    m_widthsTimer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1000,
        +[](gpointer data) -> gboolean {
            if (auto self = static_cast<std::weak_ptr<OVCsvConverterBar>*>(data)->lock()) {
                // Cleared before SaveWidths, which would otherwise remove the source that is
                // running now. The return value below removes it.
                self->m_widthsTimer = 0;
                self->SaveWidths();
            }
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<OVCsvConverterBar>*>(data); });
}

// True means the text could be read as widths, even if nothing had to be stored. False means no
// usable document or field, or text that is not a list of widths; the document then keeps its old
// positions.
bool OVCsvConverterBar::SaveWidths()
{
    // A direct save, from leaving the field or from Convert, makes the waiting one needless.
    if (m_widthsTimer) {
        g_source_remove(m_widthsTimer);
        m_widthsTimer = 0;
    }
    GtkWidget* field = Control("IDC_SEP_POS");
    CBasicDoc* doc = CoreOf(m_nDocument);
    if (!doc || !field || !GTK_IS_EDITABLE(field))
        return false;
    const std::optional<std::vector<int32_t>> widths =
        ::OVCsvConverter::WidthsOfText(gtk_editable_get_text(GTK_EDITABLE(field)));
    if (!widths)
        return false;
    std::vector<int32_t> positions = ::OVCsvConverter::PositionsOfWidths(*widths);
    // Only a fixed-width document takes the positions. Equal ones are skipped, so a save without a
    // change costs no new layout.
    if (positions != doc->m_anSepPos && doc->m_nCsvMode == 0) {
        doc->m_anSepPos = std::move(positions);
        doc->InvalidateLayout();
        for (OvEditorView* pane : OVDocumentPanes(m_nDocument))
            OVInvalidateText(pane);
    }
    return true;
}

// The bar's own document comes first, then the other documents of its window when IDC_ENTIRE_GROUP
// is checked. The result is a copy of ids, so a document that closes during a run is simply not
// found when its turn comes.
std::vector<uint64_t> OVCsvConverterBar::Targets() const
{
    std::vector<uint64_t> targets;
    if (!OVDocumentOf(m_nDocument))
        return targets;
    targets.push_back(m_nDocument);
    if (Checked(Control("IDC_ENTIRE_GROUP")))
        if (GtkWindow* window = OVDocumentWindow(m_nDocument))
            for (const uint64_t id : OVDocumentsIn(window))
                if (std::find(targets.begin(), targets.end(), id) == targets.end())
                    targets.push_back(id);
    return targets;
}

void OVCsvConverterBar::DialogCommand(const std::string& id, GtkWidget*)
{
    // A command may show an alert whose nested loop closes the page and erases the bar from
    // Bars(). This reference keeps the object alive until the method returns.
    const std::shared_ptr<OVCsvConverterBar> keep = shared_from_this();
    if (id.rfind("IDC_ALL_SINGLE", 0) == 0 || id == "IDC_DISCARD_UNDO" || id == "IDC_TRUNCATE_UNFIT" ||
        id == "IDC_PROMPT_TRUNCATE") {
        OVUserDefaults::Standard().SetInt(FlagsKey, Flags());
    } else if (id == "IDC_AUTO_ADD") {
        AutoAdd();
    } else if (id == "IDC_CONVERT") {
        if (!CoreOf(m_nDocument))
            return;
        RunConvert();
        // Returns without a Refresh because the conversion is still going on; ConvertNext
        // refreshes the bar when the last target has ended.
        return;
    } else if (id == "ID_REMOVE_UNNECESSARY_QUOTES") {
        RunQuoteCommand(7);
    } else if (id == "ID_ADD_QUOTES") {
        RunQuoteCommand(8);
    } else if (id == "ID_REMOVE_EMBEDDED_NL") {
        RunQuoteCommand(9);
    }
    Refresh();
}

// Adds separators to each target that is still fixed width, and stops at the first failure. The
// history and measuring switches are set for one document at a time and restored before any alert.
void OVCsvConverterBar::AutoAdd()
{
    const bool discard = Checked(Control("IDC_DISCARD_UNDO"));
    for (const uint64_t id : Targets()) {
        CBasicDoc* doc = CoreOf(id);
        OvEditorView* pane = PaneOf(id);
        // A document still being read, or one the command does not apply to, is left silently.
        if (!doc || !pane || doc->m_nCsvMode != 0 || doc->IsReading())
            continue;
        int32_t status = 0;
        {
            // The switches are cleared on every way out.
            struct CHistoryOff {
                CEditState& state;
                bool saved;
                ~CHistoryOff() { state.m_bHistoryOff = saved; }
            } off{doc->GetEditState(), doc->GetEditState().m_bHistoryOff};
            doc->GetEditState().m_bHistoryOff = discard;
            // The columns are found by the measure the conversion cuts with.
            struct COneUnit {
                CBasicDoc& doc;
                bool saved;
                ~COneUnit() { doc.m_bOneUnitColumns = saved; }
            } units{*doc, doc->m_bOneUnitColumns};
            doc->m_bOneUnitColumns = (Flags() & OVCsvConverterHalfWidth) != 0;
            // The status outlives the inner block on purpose: leaving the block restores both
            // switches, and only then is a failure reported.
            status = OVAutoAddSeparators(pane);
        }
        // A document it ran on that failed (its file changed on disk, memory ran out, a line
        // could not be read) keeps its layout: told in words as the menu command tells it
        // (once the switches are back: the alert waits in a nested loop, where the document
        // may go), and the documents after it are left.
        if (status < 0) {
            OVRunAlert(COVAlert(OVErrorCodeText(status), {}, 0, 0x10));
            break;
        }
    }
}

// Collects mode, flags, widths and targets once, at the start. Changes made in the bar during the
// run do not affect the targets still to come.
void OVCsvConverterBar::RunConvert()
{
    const int64_t row = SelectedMode();
    CBasicDoc* doc = CoreOf(m_nDocument);
    if (!doc || row < 0)
        return;
    std::optional<std::vector<int32_t>> widths;
    // The field matters only when one side is fixed width. Between two separated-values modes its
    // text is not even read, so unreadable text there cannot block the conversion.
    if (row == 0 || doc->m_nCsvMode == 0) {
        GtkWidget* field = Control("IDC_SEP_POS");
        const char* text = field && GTK_IS_EDITABLE(field) ? gtk_editable_get_text(GTK_EDITABLE(field)) : "";
        widths = ::OVCsvConverter::WidthsOfText(text);
        if (!widths) {
            const std::string message = OVResourceString(570);
            if (message.empty()) {
                OVBeep(2);
            } else {
                OVRunAlert(COVAlert(OVDialogText(message), {}, 0, 0x10));
            }
            if (field)
                gtk_widget_grab_focus(field);
            return;
        }
        SaveWidths();
        // An empty list means that no widths were given. Resetting it lets ConvertNext use a
        // document's own separators, or ask whether to add them.
        if (widths->empty())
            widths.reset();
    }
    auto run = std::make_shared<CConvertRun>();
    run->bar = weak_from_this();
    run->targets = Targets();
    run->mode = int32_t(row);
    run->flags = Flags();
    run->widths = std::move(widths);
    ConvertNext(run);
}

// Works through the targets as a chain: it starts one conversion and returns, and that
// conversion's callback calls it again. Targets that cannot be converted are passed over in the
// loop, and the bar is refreshed once at the end.
void OVCsvConverterBar::ConvertNext(const std::shared_ptr<CConvertRun>& run)
{
    // Each target's conversion ends on the main loop, where the next one begins.
    while (run->next < run->targets.size()) {
        // The index moves on before the conversion starts, so the callback finds the next target
        // even when Convert refuses and calls back before returning.
        const uint64_t id = run->targets[run->next++];
        CBasicDoc* target = CoreOf(id);
        if (!target)
            continue;
        // Only a fixed-width document going to separated values, with no widths from the bar, has
        // to have column positions of its own.
        if (run->mode != 0 && target->m_nCsvMode == 0 && !run->widths) {
            bool cancel = false;
            // Separators found on the question's Yes are measured as the conversion cuts; the
            // switch goes back on every way out (the question waits in a nested loop, where
            // the document may go: then nothing is put back).
            struct COneUnit {
                uint64_t id;
                bool saved;
                ~COneUnit()
                {
                    if (CBasicDoc* still = CoreOf(id))
                        still->m_bOneUnitColumns = saved;
                }
            } units{id, target->m_bOneUnitColumns};
            target->m_bOneUnitColumns = (run->flags & OVCsvConverterHalfWidth) != 0;
            const bool need = OVCsvConverter::NeedSeparators(id, cancel);
            if (!need) {
                // Cancel ends the whole run; a plain no leaves out this document and goes on to
                // the next.
                if (cancel)
                    break;
                continue;
            }
        }
        // The callback owns the run, while the run holds the bar only weakly. Hiding the bar in
        // the middle therefore neither keeps it alive nor stops the remaining conversions.
        OVCsvConverter::Convert(id, run->mode, run->flags, run->widths, [run](ov::HRESULT status) {
            // A Stop ends the run quietly; any other failure is heard, and a changed file or
            // memory running out is told in words.
            if (status < 0) {
                // Moving the index to the end makes the ConvertNext call below start nothing more
                // and go straight to the final refresh.
                run->next = run->targets.size();
                OVCsvConverter::TellFailure(status);
            }
            ConvertNext(run);
        });
        return;
    }
    if (const std::shared_ptr<OVCsvConverterBar> bar = run->bar.lock(); bar && OVDocumentOf(bar->m_nDocument))
        bar->Refresh();
}

// The tags 7, 8 and 9 are the ones ShowHide queries for the three buttons. Each target is asked
// again here, since the buttons were enabled for the bar's own document only.
void OVCsvConverterBar::RunQuoteCommand(int64_t tag)
{
    const bool discard = Checked(Control("IDC_DISCARD_UNDO"));
    for (const uint64_t id : Targets()) {
        CBasicDoc* doc = CoreOf(id);
        OvEditorView* pane = PaneOf(id);
        if (!doc || !pane || !OVQueryCsvCommand(pane, tag))
            continue;
        struct CHistoryOff {
            CEditState& state;
            bool saved;
            ~CHistoryOff() { state.m_bHistoryOff = saved; }
        } off{doc->GetEditState(), doc->GetEditState().m_bHistoryOff};
        doc->GetEditState().m_bHistoryOff = discard;
        OVRunCsvCommand(pane, tag);
    }
}

// ---- the class methods ----

namespace OVCsvConverter {

void Toggle()
{
    // The setting is stored before the signal goes out, because FollowShown reads it back through
    // IsShown.
    OVUserDefaults::Standard().SetBool(ShownKey, !IsShown());
    g_signal_emit(OVCsvConverterNotifier(), g_shownSignal, 0);
}

bool IsShown()
{
    return OVUserDefaults::Standard().Bool(ShownKey).value_or(false);
}

// Three outcomes: true when the document has positions to cut at; false with cancel clear when
// this document is to be left out; false with cancel set when the run should end, which includes a
// document that has gone.
bool NeedSeparators(uint64_t id, bool& cancel)
{
    cancel = false;
    CBasicDoc* doc = CoreOf(id);
    if (!doc) {
        cancel = true;
        return false;
    }
    if (!doc->m_anSepPos.empty())
        return true;
    std::string text = OVResourceString(367);
    text = text.empty() ? OVLocalized("Add separators automatically before the document is converted?")
                        : OVDialogText(text);
    const int answer = OVRunAlert(COVAlert(text, {}, 3, 0x30));
    doc = CoreOf(id);  // the question waited in a nested loop: the document may be gone
    // Answer 6 has the separators added and 7 leaves the document unconverted. Any other answer,
    // or a document closed during the question, falls through to cancel.
    if (answer == 6 && doc) {
        const ov::HRESULT status = doc->AutoAddSeparators();
        if (status < 0) {
            // A file changed on disk: the words say so; nothing is converted.
            OVRunAlert(COVAlert(OVErrorCodeText(status), {}, 0, 0x10));
            cancel = true;
            return false;
        }
        // Adding can succeed and still find no columns. There is then nothing to cut at, so the
        // run ends as if cancelled.
        if (doc->m_anSepPos.empty()) {
            cancel = true;
            return false;
        }
        return true;
    }
    if (answer == 7 && doc)
        return false;
    cancel = true;
    return false;
}

// Prepares the pane on the main thread, converts on the document's worker and finishes in the
// completion. Each way out calls done: directly for a refusal, from the completion otherwise, so a
// caller must be ready for it to run before Convert returns.
void Convert(uint64_t id, int32_t mode, uint32_t flags, std::optional<std::vector<int32_t>> widths,
             std::function<void(ov::HRESULT status)> done)
{
    const std::shared_ptr<COVDocument> owner = OVDocumentOf(id);
    CBasicDoc* doc = CoreOf(id);
    OvEditorView* pane = PaneOf(id);
    // Mode 0 is fixed width and the array's modes count from 1, so a mode equal to the size is
    // still valid: with five entries, 0 to 5 pass and 6 is refused.
    if (!owner || !doc || !pane || !OVCanEdit(pane) || mode < 0 || size_t(mode) > g_SVArray.size()) {
        done(ov::E_FAIL);
        return;
    }
    OVUnmarkText(pane);
    // Text still being typed is finished and a new undo group begun before the caret is recorded,
    // so the conversion is undone apart from the typing before it.
    doc->FinishTypedText(true);
    doc->GetEditState().m_bNewUndoGroup = true;
    // The worker's document has no view: the step opens with the pane's caret and
    // selections as the user sees them, read before the pane leaves cell mode for fixed
    // width, so Undo gives them back with cell mode.
    // Everything is allocated before cell mode goes: memory running out leaves it on.
    std::shared_ptr<CDocCore::CCaretBefore> leaving;
    if (ov::RunNoMemoryScope([&] {
            leaving = std::make_shared<CDocCore::CCaretBefore>();
            *leaving = OVCoreViewOf(pane)->LeaveForConversion(mode == 0);
        }) != 0) {
        // The record may exist although the scope failed partway, so the pane is put back from it
        // before the failure is passed on.
        if (leaving)
            OVCoreViewOf(pane)->BackFromFailedConversion(*leaving);
        done(ov::E_OUTOFMEMORY);
        return;
    }
    const std::shared_ptr<const CDocCore::CCaretBefore> caretBefore = std::move(leaving);
    // Refused, failed or the mode left as it was: the pane shows the cells it showed.
    const auto cellsBack = [id, caretBefore] {
        // The pane is looked up anew, since the one Convert began with may have closed while the
        // worker ran. Nothing happens when cell mode was not left in the first place.
        OvEditorView* p = PaneOf(id);
        if (caretBefore->m_bCellModeLeft && CoreOf(id) && p) {
            OVCoreViewOf(p)->BackFromFailedConversion(*caretBefore);
            PanesChanged(id);
        }
    };
    // Shared between the worker, which writes it, and the completion, which reads it. It starts as
    // a failure, so a job that never sets it is not taken for a success.
    auto status = std::make_shared<ov::HRESULT>(ov::E_FAIL);
    // The conversion and the layout after it on the worker; the document's progress shows in
    // the window's reading row, whose Stop ends the conversion with the old text.
    auto work = [owner, mode, flags, widths = std::move(widths), status, caretBefore](CDocumentRecord& record) {
        // The lambda's copy of owner keeps the document alive for as long as the work is held.
        CBasicDoc& core = record.Doc();
        // The row shows the job from its start: a Stop before the conversion begins ends it.
        record.m_progress.Begin(0, nullptr, true, false, false);
        if (owner->WorkStopped() || record.m_progress.m_bCancel.load()) {
            record.m_progress.End();
            *status = ov::E_ABORT;
            return;
        }
        // The core reports to the record's progress only during this call. The earlier pointer
        // goes back before the progress ends.
        CDocProgress* const before = std::exchange(core.m_pEditProgress, &record.m_progress);
        *status = core.ConvertCsv(mode, widths ? widths->data() : nullptr, widths ? int32_t(widths->size()) : 0,
                                  flags, caretBefore.get());
        core.m_pEditProgress = before;
        record.m_progress.End();
        // Column layout and validation follow only a successful conversion to separated values;
        // fixed-width text needs neither.
        if (*status >= 0 && mode != 0) {
            core.AdjustColumns(uint8_t(mode), 3, nullptr);
            core.ValidateCsv(10, 0, -1, 0);
        }
    };
    auto completion = [id, status, cellsBack, done](bool ran) {
        if (!ran)
            *status = ov::E_FAIL;
        // A conversion that left the separated-values mode (nothing to convert) keeps the
        // cells too: cellsBack does nothing once the text is fixed width.
        if (*status < 0 || (CoreOf(id) && CoreOf(id)->m_nCsvMode != 0))
            cellsBack();
        // Panes are shown anew before done runs, because done may start the next document or
        // refresh the bar.
        if (*status >= 0)
            PanesChanged(id);
        done(*status);
    };
    // When the job is not taken, the completion cannot be relied on, so the cells are given back
    // and done is called here.
    if (!OVRunDocumentWork(id, OVLocalized("Converting\u2026"), std::move(work), std::move(completion))) {
        cellsBack();
        done(ov::E_FAIL);
    }
}

std::shared_ptr<OVCsvConverterBar> BarOf(uint64_t id)
{
    auto it = Bars().find(id);
    return it == Bars().end() ? nullptr : it->second;
}

void TellFailure(ov::HRESULT status)
{
    // Success and a stop by the user are silent. Of the other failures, the statuses listed below
    // get an alert besides the beep.
    if (status >= 0 || status == ov::E_ABORT)
        return;
    OVBeep(2);
    if (status == E_SOURCE_CHANGED || status == ov::E_OUTOFMEMORY || status == S_REWRITE_KEPT_CHANGED ||
        status == S_COLUMNS_STOPPED_KEPT_AS_STEP)
        OVRunAlert(COVAlert(OVErrorCodeText(status), {}, 0, 0x10));
}

}  // namespace OVCsvConverter

// Created on first use and kept for the life of the program. The signal is registered in the same
// one-time initializer, so it cannot be registered twice.
GObject* OVCsvConverterNotifier()
{
    static GObject* notifier = [] {
        GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        g_shownSignal = g_signal_new("OVCsvConverterShownChanged", G_TYPE_OBJECT, G_SIGNAL_RUN_LAST, 0, nullptr,
                                     nullptr, nullptr, G_TYPE_NONE, 0);
        return object;
    }();
    return notifier;
}

namespace {

// Docks or removes the document's bar as the shown setting says.
void FollowShown(uint64_t id)
{
    const bool shown = OVCsvConverter::IsShown();
    std::shared_ptr<OVCsvConverterBar> bar = OVCsvConverter::BarOf(id);
    if (!shown) {
        if (bar) {
            // The focus in the bar goes back to the pane before the bar goes.
            GtkRoot* root = gtk_widget_get_root(bar->Widget());
            GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
            // Focus is moved only when it is inside the bar; a user working elsewhere in the
            // window keeps their place.
            if (focus && gtk_widget_is_ancestor(focus, bar->Widget())) {
                if (OvEditorView* pane = PaneOf(id))
                    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
                else
                    gtk_root_set_focus(root, nullptr);
            }
            if (GtkWidget* parent = gtk_widget_get_parent(bar->Widget()))
                gtk_box_remove(GTK_BOX(parent), bar->Widget());
            // The local pointer still holds the bar after this, so it is destroyed on return, when
            // its root has already left the page.
            Bars().erase(id);
        }
        return;
    }
    if (bar)
        return;
    // The stored position is clamped to the four dock sides, so 7 docks at side 3. It is read only
    // when a bar is made: a bar already docked stays where it is.
    const int side = int(std::clamp<int64_t>(OVOptionInt(PosOption), 0, 3));
    GtkBox* slot = OVDocumentDockSlot(id, side);
    if (!slot)
        return;
    bar = OVCsvConverterBar::InitWithDocument(id);
    if (!bar)
        return;
    Bars()[id] = bar;
    gtk_box_append(slot, bar->Widget());
    // The page goes with its document: so does the bar. The slot is destroyed with the page,
    // whether it is shown or behind (a page behind holds its content out of the window, where
    // nothing is realized or unrealized).
    g_signal_connect(slot, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         // The id travels inside the pointer itself, so there is nothing to free.
                         // The entry is erased only when the document is really gone.
                         const uint64_t closed = GPOINTER_TO_SIZE(data);
                         if (!OVDocumentOf(closed))
                             Bars().erase(closed);
                     }),
                     GSIZE_TO_POINTER(id));
    bar->Refresh();
}

}  // namespace

void OVInstallCsvConverterBars()
{
    // A second call would connect the handlers again and make FollowShown run twice for each
    // change.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_signal_connect(OVCsvConverterNotifier(), "OVCsvConverterShownChanged", G_CALLBACK(+[](GObject*, gpointer) {
                         for (const COVQuitDocument& doc : OVOpenDocuments())
                             FollowShown(doc.id);
                     }),
                     nullptr);
    // The listener covers pages added later and the loop below those already open. FollowShown
    // does nothing for a document that already has its bar, so an overlap does no harm.
    OVAddDocumentPageListener([](uint64_t id) { FollowShown(id); });
    for (const COVQuitDocument& doc : OVOpenDocuments())
        FollowShown(doc.id);
}

}  // namespace ov::gtk
