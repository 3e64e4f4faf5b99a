/*
 * Builds the GTK window over a sheet model and keeps the two in step in both directions. An edit
 * or click is read into the model first, the model is told which control changed, and PushPage
 * then writes the page's values and states back to its widgets. m_bPushing is up during those
 * writes and while the page list is set from code, so the resulting signals are not taken for the
 * user's. Pages are built on demand and kept in m_views, which also tells which pages a push can
 * reach. Handlers hold the sheet weakly; while the window is shown, m_selfWhileShown keeps it
 * alive until Close.
 */
#include "app/dialogs/gtk/property_sheet.h"

#include "app/dialogs/gtk/alerts.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/control_values.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/filter_pages_dialog.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/filter_pages.h"
#include "app/dialogs/pending/stand_ins.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/help_install.h"
#include "app/shell/gtk/window_frame.h"
#include "app/documents/document_record.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "app/shell/gtk/popover_hold.h"

#include <algorithm>

namespace ov::gtk {

namespace {

constexpr double kListWidth = 170;
constexpr double kButtonWidth = 96;

/// The button's label in a sheet's bottom row: a localized title, at least 96 points wide.
GtkWidget* BottomButton(const char* english)
{
    GtkWidget* button = gtk_button_new_with_label(OVLocalized(english).c_str());
    gtk_widget_set_size_request(button, int(kButtonWidth), 32);
    return button;
}

}  // namespace

std::optional<std::string> COVStandardSheetDefaults::Json(std::string_view key) const
{
    return OVUserDefaults::Standard().Json(key);
}

bool COVStandardSheetDefaults::SetJson(std::string_view key, std::string_view json)
{
    return OVUserDefaults::Standard().SetJson(key, json);
}

// The sheet must already be owned by a shared_ptr when Build runs, because Build takes
// weak_from_this() for its handlers; called from the constructor, that pointer would be empty and
// no handler would ever reach the sheet. The constructor is private, so make_shared cannot be used
// here.
std::shared_ptr<OVPropertySheet> OVPropertySheet::Make(std::unique_ptr<COVSheetModel> model)
{
    std::shared_ptr<OVPropertySheet> sheet(new OVPropertySheet());
    sheet->m_model = std::move(model);
    sheet->m_model->SetHost(sheet.get());
    sheet->Build();
    return sheet;
}

// The model loses its host first, so nothing it does while being torn down calls into a
// half-destroyed sheet. The lists go before the window because they were made over scroll views
// inside it. The window needs an explicit destroy: GTK itself keeps a reference to every toplevel.
OVPropertySheet::~OVPropertySheet()
{
    if (m_model)
        m_model->SetHost(nullptr);
    m_list.reset();
    m_checkLists.clear();
    if (m_window)
        gtk_window_destroy(m_window);
}

// Creates the fixed frame (search field, page list, stack, buttons), connects the handlers, and
// only then loads the list and shows the first page, since both of those calls use m_list and
// m_stack.
void OVPropertySheet::Build()
{
    m_window = GTK_WINDOW(OVNewModalWindow());
    gtk_window_set_title(m_window, m_model->Title().c_str());
    // Closing only hides the window, so m_window and all widget pointers kept here stay valid
    // until the destructor.
    gtk_window_set_hide_on_close(m_window, TRUE);
    // The model is fitted to the visible area before its content size and layout are read below.
    // An empty area, when no frame is known, leaves the model's size as it is.
    if (const COVRect area = OVVisibleFrameOf(OVModalParentWindow()); !area.Empty())
        m_model->FitToWorkArea({area.width, area.height});
    const COVSize content = m_model->ContentSize();
    gtk_window_set_default_size(m_window, int(content.width), int(content.height));
    gtk_window_set_resizable(m_window, TRUE);

    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_widget_set_margin_start(root, 12);
    gtk_widget_set_margin_end(root, 12);
    gtk_widget_set_margin_top(root, 12);
    gtk_widget_set_margin_bottom(root, 10);
    const COVSheetLayout& layout = m_model->Layout();
    // A size request does not include margins, so they are taken off: 12 + 12 across and 12 + 10
    // down. For a content of 800 x 600 the box asks for 776 x 578, and with its margins fills
    // exactly 800 x 600.
    gtk_widget_set_size_request(root, int(layout.content.width - 24), int(layout.content.height - 22));
    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_vexpand(body, TRUE);
    gtk_box_append(GTK_BOX(root), body);

    // The left column: search field and More button, then the page list.
    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_size_request(left, int(kListWidth), -1);
    // The list keeps its width: the search field's own expansion stops here.
    gtk_widget_set_hexpand(left, FALSE);
    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    m_search = GTK_SEARCH_ENTRY(gtk_search_entry_new());
    std::string search = OVResourceString(1042);
    if (search.empty())
        search = "Search";
    g_object_set(m_search, "placeholder-text", (search + " (Ctrl+F)").c_str(), nullptr);
    gtk_widget_set_hexpand(GTK_WIDGET(m_search), TRUE);
    // A small minimum width lets the entry shrink to what the column leaves beside the More
    // button; the expansion set above then fills that space.
    gtk_editable_set_width_chars(GTK_EDITABLE(m_search), 1);
    gtk_box_append(GTK_BOX(top), GTK_WIDGET(m_search));
    m_more = gtk_button_new_with_label(">");
    gtk_widget_set_name(m_more, "IDW_PROPSHEET_BUTTON");
    gtk_widget_set_size_request(m_more, 26, 24);
    gtk_box_append(GTK_BOX(top), m_more);
    gtk_box_append(GTK_BOX(left), top);
    m_listScroll = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
    gtk_scrolled_window_set_has_frame(m_listScroll, TRUE);
    gtk_scrolled_window_set_policy(m_listScroll, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(GTK_WIDGET(m_listScroll), TRUE);
    gtk_box_append(GTK_BOX(left), GTK_WIDGET(m_listScroll));
    gtk_box_append(GTK_BOX(body), left);
    m_list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(m_listScroll, {}, {}, false);

    // The page box: the current page's view, top-aligned, growing with the window.
    m_stack = GTK_STACK(gtk_stack_new());
    gtk_widget_set_hexpand(GTK_WIDGET(m_stack), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(m_stack), TRUE);
    // The page area is a minimum for the stack, so a small page does not pull the window together.
    gtk_widget_set_size_request(GTK_WIDGET(m_stack), int(layout.pageArea.width), int(layout.pageArea.height));
    gtk_box_append(GTK_BOX(body), GTK_WIDGET(m_stack));

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    m_cancel = BottomButton("Cancel");
    m_ok = BottomButton("OK");
    gtk_widget_add_css_class(m_ok, "suggested-action");
    gtk_box_append(GTK_BOX(buttons), m_cancel);
    gtk_box_append(GTK_BOX(buttons), m_ok);
    gtk_box_append(GTK_BOX(root), buttons);
    gtk_window_set_child(m_window, root);
    // Enter activates OK where the focused widget does not use the key itself; the style class
    // above only changes the look.
    gtk_window_set_default_widget(m_window, m_ok);

    // The handlers get weak pointers because the sheet owns the window and the window owns the
    // handlers' data. A strong pointer there would close a circle, and the destructor would never
    // run.
    const std::weak_ptr<OVPropertySheet> weak = weak_from_this();
    struct CHold {
        std::weak_ptr<OVPropertySheet> sheet;
    };
    // Each connection gets its own CHold, freed by the closure's notify when the handler is
    // disconnected or the widget goes. That is why the callbacks are plain functions without
    // captures and find the sheet through data.
    auto connect = [](gpointer instance, const char* signal, GCallback callback, std::weak_ptr<OVPropertySheet> sheet) {
        g_signal_connect_data(instance, signal, callback, new CHold {std::move(sheet)},
                              [](gpointer data, GClosure*) { delete static_cast<CHold*>(data); }, GConnectFlags(0));
    };
    connect(m_ok, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                if (auto self = static_cast<CHold*>(data)->sheet.lock()) {
                    // A field being edited commits first (its text is in the model already).
                    gtk_window_set_focus(self->m_window, nullptr);
                    // The locked self keeps the sheet alive even when the model closes it from
                    // here. All built pages are then pushed, so whatever the model changed or
                    // marked invalid shows on each of them.
                    self->m_model->OkClicked();
                    for (const auto& [page, view] : self->m_views)
                        self->PushPage(page);
                }
            }), weak);
    connect(m_cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                if (auto self = static_cast<CHold*>(data)->sheet.lock())
                    self->m_model->CancelClicked();
            }), weak);
    connect(m_more, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                if (auto self = static_cast<CHold*>(data)->sheet.lock())
                    self->MoreClicked();
            }), weak);
    // GTK holds this signal back briefly while the user types, so one call can stand for several
    // keystrokes; the text is therefore read from the field now.
    connect(m_search, "search-changed", G_CALLBACK(+[](GtkSearchEntry* entry, gpointer data) {
                auto self = static_cast<CHold*>(data)->sheet.lock();
                // The field cleared by the sheet itself (a revealed page) is no search: the
                // list keeps every page until the user searches again.
                if (self && self->m_model->SearchText() != gtk_editable_get_text(GTK_EDITABLE(entry))) {
                    self->m_model->SetSearchText(gtk_editable_get_text(GTK_EDITABLE(entry)));
                    // Empty page and id: the change belongs to the search field and not to a
                    // control on a page. The list is reloaded after the model has the new text,
                    // because its shown pages and selected row are read back from the model.
                    self->m_model->ControlTextDidChange({}, {});
                    self->ReloadList();
                    self->ShowCurrentPage();
                }
            }), weak);
    // Selections made by ReloadList and ShowCurrentPage arrive with m_bPushing up and are dropped;
    // without that check, code moving the highlight would select a row in the model again.
    m_list->Model().changed = [weak] {
        auto self = weak.lock();
        if (!self || self->m_bPushing)
            return;
        self->m_model->SelectRow(self->m_list->SelectedRow());
        self->ShowCurrentPage();
    };

    // Ctrl+F: the search field; Escape: Cancel.
    GtkEventController* keys = gtk_shortcut_controller_new();
    // Managed scope hands the shortcuts to the window, so they do not depend on which control
    // inside it has the focus.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_MANAGED);
    // Adds one key to the controller. The action is a plain function pointer that gets the sheet
    // as an argument, and CAct carries the weak pointer beside it. The key counts as handled even
    // when the sheet is gone.
    auto shortcut = [keys, weak](const char* trigger, void (*act)(OVPropertySheet&)) {
        struct CAct {
            std::weak_ptr<OVPropertySheet> sheet;
            void (*act)(OVPropertySheet&);
        };
        GtkShortcutAction* action = gtk_callback_action_new(
            [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                const auto* a = static_cast<CAct*>(data);
                if (auto self = a->sheet.lock())
                    a->act(*self);
                return TRUE;
            },
            new CAct {weak, act}, [](gpointer data) { delete static_cast<CAct*>(data); });
        // The shortcut takes over trigger and action, and the controller takes over the shortcut,
        // so nothing is released here.
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys), gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), action));
    };
    shortcut("<Control>f", [](OVPropertySheet& self) { self.m_model->ShowFindDialog(); });
    // Escape closes a colour or font panel shown over the sheet first; only then the sheet.
    shortcut("Escape", [](OVPropertySheet& self) {
        if (!OVHideFloatingPanels())
            self.m_model->CancelClicked();
    });
    gtk_widget_add_controller(GTK_WIDGET(m_window), keys);

    // The size the window is left at is the size it comes back at.
    auto resized = +[](GObject* object, GParamSpec*, gpointer data) {
        // Width and height notify separately, so one resize can report twice. Sizes below the
        // layout's content in either direction are not passed on: with a content of 800 x 600, 900
        // x 590 is ignored and 900 x 600 is kept. An unset default size fails the same test.
        if (auto self = static_cast<CHold*>(data)->sheet.lock()) {
            int width = 0, height = 0;
            gtk_window_get_default_size(GTK_WINDOW(object), &width, &height);
            const COVSize min = self->m_model->Layout().content;
            if (width >= min.width && height >= min.height)
                self->m_model->WindowResized({double(width), double(height)});
        }
    };
    connect(m_window, "notify::default-width", G_CALLBACK(resized), weak);
    connect(m_window, "notify::default-height", G_CALLBACK(resized), weak);

    // The page is asked for at the time of the call, so the answer follows the selection; it is
    // empty once the sheet has gone.
    OVHelpInstall(m_window, [weak] {
        auto self = weak.lock();
        return self ? self->m_model->CurrentPage() : std::string();
    });
    ReloadList();
    ShowCurrentPage();
}

// Rebuilds the rows from the model's shown pages and copies its selection. A negative selected row
// means none: with three shown pages, row 1 highlights the second and -1 clears the highlight.
// Rows go in before the selection, which counts among them.
void OVPropertySheet::ReloadList()
{
    m_bPushing = true;
    OVListRowTexts rows;
    for (const std::string& page : m_model->Shown())
        rows.push_back({m_model->CaptionOf(page)});
    m_list->SetRows(std::move(rows));
    if (m_model->SelectedRow() >= 0)
        m_list->SetSelectedRow(m_model->SelectedRow());
    else
        m_list->SetSelectedRows({});
    m_bPushing = false;
}

OvDialogView* OVPropertySheet::ViewOfPage(const std::string& page) const
{
    const auto it = m_views.find(page);
    return it == m_views.end() ? nullptr : it->second;
}

GtkWidget* OVPropertySheet::Control(const std::string& page, std::string_view id) const
{
    OvDialogView* view = ViewOfPage(page);
    // The qualified name is needed, as this member hides the free function of the same name.
    return view ? ov::gtk::Control(view, id) : nullptr;
}

// Brings stack and list highlight in line with the model's current page, building the page if
// necessary. With no current page, or a page without a template, it returns early and the stack
// keeps what it shows.
void OVPropertySheet::ShowCurrentPage()
{
    const std::string page = m_model->CurrentPage();
    OvDialogView* view = page.empty() ? nullptr : BuildPage(page);
    if (!view)
        return;
    gtk_stack_set_visible_child(m_stack, GTK_WIDGET(view));
    // After a click in the list both rows already agree and nothing is set; they differ when the
    // model has moved to another page by itself.
    if (m_model->SelectedRow() != m_list->SelectedRow()) {
        m_bPushing = true;
        if (m_model->SelectedRow() >= 0)
            m_list->SetSelectedRow(m_model->SelectedRow());
        else
            m_list->SetSelectedRows({});
        m_bPushing = false;
    }
}

// Pages that already have a view are returned as they are, so calling this twice builds nothing
// new.
void OVPropertySheet::BuildAllPages()
{
    for (const std::string& page : m_model->Pages())
        BuildPage(page);
}

// Makes a page's view once: from the template, then margins and resize layout, lists, field
// handlers, and finally the first push of values. Returns null when no template has that name, and
// records nothing in that case.
OvDialogView* OVPropertySheet::BuildPage(const std::string& page)
{
    if (OvDialogView* view = ViewOfPage(page))
        return view;
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(page);
    if (!dialog)
        return nullptr;
    const std::weak_ptr<OVPropertySheet> weak = weak_from_this();
    // page is captured by value because the argument is a reference that need not outlive this
    // call, while clicks come much later.
    OvDialogView* view = MakeViewWithTarget(*dialog, [weak, page](const COVControlClick& click) {
        if (auto self = weak.lock())
            self->ControlClicked(page, click.control);
    });
    // The page keeps its own size plus the window's growth: it fills the page box less what
    // it is smaller than the page area by.
    const COVSize area = m_model->Layout().pageArea;
    const COVSize base = dialog->Size();
    // The margins hold the difference between page and page area constant. In an area of 500 x
    // 400, a page of 460 x 400 gets an end margin of 40 and a bottom margin of 0; when the box
    // grows to 600 across, the page becomes 560 wide. A page larger than the area gets 0, as
    // margins cannot be negative.
    gtk_widget_set_margin_end(GTK_WIDGET(view), int(std::max(0.0, area.width - base.width)));
    gtk_widget_set_margin_bottom(GTK_WIDGET(view), int(std::max(0.0, area.height - base.height)));
    BeginResizeLayout(view);
    // Recorded before the push below, since PushPage finds the view through this map. The pointer
    // is a plain one: the stack owns the view once it is added.
    m_views[page] = view;
    // Check lists and shown lists of the page: a dialog list over each one's scroll view.
    COVDialogModel* controls = m_model->ViewOfPage(page);
    for (const std::string& id : controls->Ids()) {
        const OVSheetList model = m_model->ListOf(page, id);
        GtkWidget* scroll = ov::gtk::Control(view, id);
        if (!model || !GTK_IS_SCROLLED_WINDOW(scroll))
            continue;
        auto list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(scroll), m_model->ListTitlesOf(page, id), {},
                                                                          model->Checkable());
        // Ticks take the same way as other edits: into the model, then the notice, then a push for
        // controls that depend on them. The handler looks its list up in m_checkLists; capturing
        // the shared pointer would make the list own itself.
        list->Model().changed = [weak, page, id] {
            auto self = weak.lock();
            if (!self || self->m_bPushing)
                return;
            self->m_model->ListOf(page, id)->SetChecks(self->m_checkLists[page][id]->Checks());
            self->m_model->ControlChanged(page, id);
            self->PushPage(page);
        };
        m_checkLists[page][id] = std::move(list);
    }
    ConnectFields(page, view);
    // The view must be a child of the stack before ShowCurrentPage can make it the visible one.
    gtk_stack_add_named(m_stack, GTK_WIDGET(view), page.c_str());
    PushPage(page);
    return view;
}

// Follows typing in single-line and multi-line text controls; other controls report through the
// click callback given to the view in BuildPage.
void OVPropertySheet::ConnectFields(const std::string& page, OvDialogView* view)
{
    struct CField {
        std::weak_ptr<OVPropertySheet> sheet;
        std::string page;
        GtkWidget* control;
    };
    for (GtkWidget* control : Controls(view)) {
        // A multi-line field is a scroll view with the text view as its child, so the child
        // decides whether this control holds text.
        GtkWidget* text = GTK_IS_SCROLLED_WINDOW(control) ? gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(control)) : nullptr;
        if (!GTK_IS_EDITABLE(control) && !GTK_IS_TEXT_VIEW(text))
            continue;
        // An editable emits "changed" itself, but for a text view the signal comes from its
        // buffer. CField therefore keeps the control, as the emitting object may not be it.
        gpointer source = GTK_IS_EDITABLE(control) ? gpointer(control) : gpointer(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)));
        g_signal_connect_data(source, "changed", G_CALLBACK(+[](GObject*, gpointer data) {
                                  const auto* field = static_cast<CField*>(data);
                                  auto self = field->sheet.lock();
                                  if (!self || self->m_bPushing)
                                      return;
                                  // The value goes into the model before the model hears of the
                                  // change, so it reacts to the new text and not to the previous
                                  // one.
                                  self->TakeValueOf(field->page, field->control);
                                  const std::string id = IdOfControl(self->ViewOfPage(field->page), field->control);
                                  self->m_model->ControlTextDidChange(field->page, id);
                                  self->PushPage(field->page);
                              }),
                              new CField {weak_from_this(), page, control}, [](gpointer data, GClosure*) { delete static_cast<CField*>(data); },
                              GConnectFlags(0));
    }
}

// The reverse of PushPage for a single control. A page without a view, or a control the model has
// no value for, is passed over without effect.
void OVPropertySheet::TakeValueOf(const std::string& page, GtkWidget* control)
{
    OvDialogView* view = ViewOfPage(page);
    COVDialogModel* controls = m_model->ViewOfPage(page);
    if (!view || !controls)
        return;
    if (COVControlValue* value = controls->Value(IdOfControl(view, control)))
        OVTakeControlValue(control, *value);
}

void OVPropertySheet::ControlClicked(const std::string& page, GtkWidget* control)
{
    if (m_bPushing)
        return;
    // Keeps the sheet alive up to the final push, even if the model's reaction to the click drops
    // another owner.
    const std::shared_ptr<OVPropertySheet> hold = shared_from_this();
    TakeValueOf(page, control);
    m_model->ControlClicked(page, IdOfControl(ViewOfPage(page), control));
    PushPage(page);
}

// Copies the model's state of one page into its widgets; a page not built yet is skipped and gets
// its values at the end of BuildPage.
void OVPropertySheet::PushPage(const std::string& page)
{
    OvDialogView* view = ViewOfPage(page);
    COVDialogModel* controls = m_model->ViewOfPage(page);
    if (!view || !controls)
        return;
    // Setting widgets fires the same signals as the user does, and the handlers return while this
    // is up. It is a plain flag and not a count, so a PushPage or ReloadList nested inside this
    // loop would lower it too early.
    m_bPushing = true;
    for (GtkWidget* control : Controls(view)) {
        const std::string id = IdOfControl(view, control);
        const COVControlValue* value = controls->Value(id);
        // Without a value the control is left out altogether, including the list and opacity steps
        // further down.
        if (!value)
            continue;
        // A pop-up's items first: its selection counts among them.
        if (OV_IS_DIALOG_POP_UP(control)) {
            OvDialogPopUp* popUp = OV_DIALOG_POP_UP(control);
            const std::vector<std::string>& items = m_model->PopUpItems(page, id);
            GListModel* shown = gtk_drop_down_get_model(DropDownOf(popUp));
            // The items are set only when the counts differ or the drop-down has no model yet, so
            // repeated pushes do not rebuild it on each keystroke. An empty list from the model
            // leaves the pop-up's present items alone.
            if (!items.empty() && (!shown || g_list_model_get_n_items(shown) != items.size()))
                SetItems(popUp, items);
        }
        OVPushControlValue(control, *value);
        // An integer field holding no number is marked; it is never stored.
        if (GTK_IS_EDITABLE(control)) {
            if (m_model->FieldInvalid(page, id))
                gtk_widget_add_css_class(control, "error");
            else
                gtk_widget_remove_css_class(control, "error");
        }
        // Looked up with find, because operator[] would add empty entries for pages and controls
        // that have no list.
        if (const auto lists = m_checkLists.find(page); lists != m_checkLists.end())
            if (const auto list = lists->second.find(id); list != lists->second.end()) {
                const OVSheetList model = m_model->ListOf(page, id);
                // Rows and the set of enabled rows are replaced together when the row counts
                // differ. With three rows of which row 1 is disabled, the set becomes 0 and 2. The
                // ticks follow afterwards, as they refer to these rows.
                if (list->second->Model().RowCount() != model->RowCount()) {
                    list->second->SetRowSource(model->Rows());
                    COVIndexSet enabled;
                    for (int64_t row = 0; row < model->RowCount(); ++row)
                        if (model->RowEnabled(row))
                            enabled.Add(row);
                    list->second->Model().SetEnabledRows(std::move(enabled));
                }
                if (list->second->Checks() != model->Checks())
                    list->second->SetChecks(model->Checks());
            }
        // A shown list without a value, and a scroll view the changes-only mode dimmed, stand
        // at half opacity; the dimmed one's document view is disabled too.
        if (GTK_IS_SCROLLED_WINDOW(control)) {
            const OVSheetList list = m_model->ListOf(page, id);
            const bool dimmed = m_model->DimmedForChanges(page, id);
            // Written on every push, both ways, so a control returns to full opacity once it is no
            // longer dimmed. A checkable list that is not dimmed gets 1.0; a list without check
            // boxes stays at 0.5 either way.
            gtk_widget_set_opacity(control, dimmed || (list && !list->Checkable()) ? 0.5 : 1.0);
            if (GtkWidget* document = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(control)))
                gtk_widget_set_sensitive(document, !dimmed);
        }
    }
    m_bPushing = false;
}

void OVPropertySheet::ShowSheet()
{
    // The model is filled first, then the pages built earlier are pushed; a page built by
    // ShowCurrentPage below pushes itself.
    m_model->Fill();
    for (const auto& [page, view] : m_views)
        PushPage(page);
    ReloadList();
    ShowCurrentPage();
    // The sheet holds itself while shown, so a caller may drop its own pointer right after this
    // call returns. Close gives this reference up.
    m_selfWhileShown = shared_from_this();
    const std::weak_ptr<OVPropertySheet> weak = weak_from_this();
    // The callback takes the same way as the Cancel button, so the model decides what follows.
    OVShowWindowModal(m_window, OVModalParentWindow(), [weak] {
        if (auto self = weak.lock())
            self->m_model->CancelClicked();
    });
}

// The menu is built anew from the model at each call, so it shows the items as they are now. The
// returned popover is valid only until shortly after it closes, when it is unparented.
GtkPopover* OVPropertySheet::MoreClicked()
{
    GtkWidget* popover = gtk_popover_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (const COVSheetMenuItem& item : m_model->MoreMenu()) {
        if (item.Separator()) {
            gtk_box_append(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
            continue;
        }
        GtkWidget* button = gtk_button_new_with_label(item.title.c_str());
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_set_halign(gtk_button_get_child(GTK_BUTTON(button)), GTK_ALIGN_START);
        struct CItem {
            std::weak_ptr<OVPropertySheet> sheet;
            int64_t tag;
            GtkWidget* popover;
        };
        g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                                  const auto* chosen = static_cast<CItem*>(data);
                                  // Tag and sheet are taken out before the popover goes down, and
                                  // chosen is not used after that: the popover, its buttons and
                                  // this CItem may be freed while MoreChosen is still running.
                                  const int64_t tag = chosen->tag;
                                  auto self = chosen->sheet.lock();
                                  gtk_popover_popdown(GTK_POPOVER(chosen->popover));
                                  if (self)
                                      self->m_model->MoreChosen(tag);
                              }),
                              new CItem {weak_from_this(), item.tag, popover}, [](gpointer data, GClosure*) { delete static_cast<CItem*>(data); },
                              GConnectFlags(0));
        gtk_box_append(GTK_BOX(box), button);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), box);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    // A popover attached with set_parent is not removed by its parent's layout or by closing, so
    // the "closed" handler below has to unparent it.
    gtk_widget_set_parent(popover, m_more);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                         // Unparented once the click that closed it has been handled.
                         g_idle_add_once([](gpointer p) { gtk_widget_unparent(GTK_WIDGET(p)); }, self);
                     }),
                     nullptr);
    ov::gtk::PopUpHeld(GTK_POPOVER(popover));
    return GTK_POPOVER(popover);
}

size_t OVPropertySheet::Ask(const std::string& message, const std::vector<std::string>&)
{
    const int answer = OVRunAlert(COVAlert(message, {}, 3, 0x30));
    // Turns the alert's answer into an index: 6 gives 0, 7 gives 1, and any other answer gives 2.
    return answer == 6 ? 0 : answer == 7 ? 1 : 2;
}

// The model can call this from inside its own handlers, for example during OkClicked. Dropping the
// last reference here would destroy the sheet, and the model with it, under the running code, so
// the reference moves to the heap and is released from the main loop. If the sheet was not shown,
// the moved pointer is empty and the idle call has no effect.
void OVPropertySheet::Close()
{
    OVCloseWindowModal(m_window);
    // The sheet outlives its window's showing only through its owner.
    g_idle_add_once([](gpointer data) { delete static_cast<std::shared_ptr<OVPropertySheet>*>(data); },
                    new std::shared_ptr<OVPropertySheet>(std::move(m_selfWhileShown)));
}

void OVPropertySheet::ShowQuickLaunch(int32_t mode, bool defaultRun, const std::string& search)
{
    OVShowQuickLaunch(mode, defaultRun, search);
}

// An empty name stands for all pages built so far.
void OVPropertySheet::ValuesChanged(const std::string& page)
{
    if (!page.empty()) {
        PushPage(page);
        return;
    }
    for (const auto& [name, view] : m_views)
        PushPage(name);
}

// An empty refusal means available. Otherwise the user is told here, so a caller that gets false
// has no message left to show.
bool OVPropertySheet::QuickLaunchAvailable()
{
    const std::string refusal = OVQuickLaunchRefusal();
    if (refusal.empty())
        return true;
    OVBeep(1);
    OVRunAlert(COVAlert(refusal, {}, 0, 0x30));
    return false;
}

void OVPropertySheet::ShowFilterPages(std::shared_ptr<ov::COVFilterPages> rows)
{
    const std::weak_ptr<OVPropertySheet> weak = weak_from_this();
    // The model gets the result whether or not it was confirmed. List and page are refreshed
    // afterwards, since the shown pages and the current one may have changed.
    OVFilterPagesDialog::Show(m_window, std::move(rows), [weak](const ov::COVFilterPages& chosen, bool ok) {
        if (auto self = weak.lock()) {
            self->m_model->FilterPagesDone(chosen, ok);
            self->ReloadList();
            self->ShowCurrentPage();
        }
    });
}

// Moves the keyboard focus to where the model points; an empty page means the search field.
void OVPropertySheet::FocusChanged()
{
    const auto& [page, id] = m_model->Focus();
    if (page.empty()) {
        gtk_widget_grab_focus(GTK_WIDGET(m_search));
        return;
    }
    ReloadList();
    // The page has to be shown before its control is looked up, as a page not built yet has no
    // controls and the lookup would give null.
    ShowCurrentPage();
    g_object_set(m_search, "text", "", nullptr);
    if (GtkWidget* control = Control(page, id))
        gtk_widget_grab_focus(control);
}

}  // namespace ov::gtk
