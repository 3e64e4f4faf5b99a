/*
 * Runs the find-in-files panel: one window that swaps between four pages, numbered 0 find, 1
 * replace, 2 batch find and 3 batch replace, so an odd number means replace and 2 or more means
 * batch. A click goes from the page to the model, which answers with an action; the panel carries
 * it out through the search run, the batch list or a menu, then refreshes the controls. The model
 * and the run reach back through hooks that look the panel up when called. Code that writes to
 * controls raises m_writing, so that the signals it causes are not taken for the user's edits. The
 * panel is built on first use, model before run and run before batch list, and kept from then on.
 */
#include "app/find/gtk/grep_panel.h"

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/control_values.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/panel_resizer.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/find_resize_rules.h"
#include "app/documents/document.h"
#include "app/documents/encodings.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/extract_options.h"
#include "app/find/find_boxes.h"
#include "app/find/find_init.h"
#include "app/find/find_panel.h"
#include "app/find/gtk/batch_list.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/extract_menus.h"
#include "app/find/gtk/find_panel.h"
#include "app/find/gtk/grep_menus.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/syntax_menu.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/folder_access.h"
#include "app/shell/gtk/help_install.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "app/shell/url_channel/grep_request.h"
#include "app/find/batch_panel.h"
#include "app/dialogs/model/dialog_text.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>
#include <utility>

namespace ov::gtk {

namespace {

constexpr const char* TagsKey = "ov-grep-tags";
/// The progress line's refresh while a search runs.
constexpr guint ProgressMilliseconds = 200;

// The holder is allocated and not deleted, so the panel's destructor does not run among the static
// destructors at exit, when GTK may no longer be usable.
std::shared_ptr<OVGrepPanel>& Instance()
{
    static auto* panel = new std::shared_ptr<OVGrepPanel>();
    return *panel;
}

// The English title stands in when the string resource is missing or empty, so a pop-up does not
// get a blank row.
std::string Entry(uint32_t number, std::string_view english)
{
    std::string text = OVResourceString(number);
    return text.empty() ? std::string(english) : text;
}

std::string NotAvailableYet()
{
    return OVLocalized("Not available yet");
}

// The pointer is borrowed from the control and is good until SetTaggedItems fills that control
// again. Null means the control is missing or was not filled with tags.
const std::vector<int64_t>* TagsOf(GtkWidget* control)
{
    return control ? static_cast<const std::vector<int64_t>*>(g_object_get_data(G_OBJECT(control), TagsKey)) : nullptr;
}

/// Fills a pop-up with titles and their tags.
void SetTaggedItems(GtkWidget* control, const std::vector<std::string>& titles, std::vector<int64_t> tags)
{
    // Titles and tags pair up by position, so both lists need the same order and length. Storing
    // the new tags under the same key frees the old ones. Filling the list can move its selection
    // and emit signals, so callers raise m_writing around it.
    SetItems(OV_DIALOG_POP_UP(control), titles);
    g_object_set_data_full(G_OBJECT(control), TagsKey, new std::vector<int64_t>(std::move(tags)),
                           [](gpointer p) { delete static_cast<std::vector<int64_t>*>(p); });
}

/// The open list of "IDC_OUTPUT_HOW" (its tags are the positions): the choices not available
/// yet are shown dimmed and can be neither chosen nor selected.
void OfferOnlyOutputsAvailable(GtkDropDown* list)
{
    // GTK reuses row widgets while the list scrolls: setup makes the label once, while bind runs
    // for each item the row comes to show. Bind therefore sets text, activatable, selectable and
    // sensitive every time, or a reused row would keep the dimmed state of its previous item.
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
                         GtkWidget* label = gtk_label_new(nullptr);
                         gtk_label_set_xalign(GTK_LABEL(label), 0);
                         gtk_list_item_set_child(item, label);
                     }),
                     nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
                         GtkStringObject* title = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                         GtkWidget* label = gtk_list_item_get_child(item);
                         gtk_label_set_text(GTK_LABEL(label), title ? gtk_string_object_get_string(title) : "");
                         // The row's position is passed as if it were the tag, which holds because
                         // SetUpView gives this list the tags 0, 1, 2, 3 in order. Reordering the
                         // titles without keeping that match would dim the wrong rows.
                         const bool offered = OVGrepPanelModel::OutputHowOffered(int64_t(gtk_list_item_get_position(item)));
                         gtk_list_item_set_activatable(item, offered);
                         gtk_list_item_set_selectable(item, offered);
                         gtk_widget_set_sensitive(label, offered);
                     }),
                     nullptr);
    gtk_drop_down_set_list_factory(list, factory);
    // The drop-down holds its own reference to the factory by now, so the one from its creation is
    // given up.
    g_object_unref(factory);
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

OVGrepPanel& OVGrepPanel::Shared()
{
    // The pointer is stored before Build runs, and that order matters: Build calls
    // shared_from_this, which needs an owning shared_ptr, and the hooks it installs find the panel
    // through IfMade, which would give null from inside a constructor.
    std::shared_ptr<OVGrepPanel>& panel = Instance();
    if (!panel) {
        panel.reset(new OVGrepPanel());
        panel->Build();
    }
    return *panel;
}

// The heap copy of tick belongs to the timeout source and is deleted with it, when the source is
// removed. The callback returns G_SOURCE_CONTINUE, so the timer repeats until its id is passed to
// g_source_remove, as the stopTimer hook does.
uint64_t OVStartGrepProgressTimer(std::function<void()> tick)
{
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, ProgressMilliseconds,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_CONTINUE;
        },
        new std::function<void()>(std::move(tick)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Gives null until Shared has been called once. Signal handlers and hooks use this instead of
// Shared so that a late callback cannot create a panel.
OVGrepPanel* OVGrepPanel::IfMade()
{
    return Instance().get();
}

std::shared_ptr<COVDocument> OVGrepPanel::NewScratchDocument()
{
    return COVDocument::NewUnnumbered();
}

void OVGrepPanel::Build()
{
    m_window = GTK_WINDOW(gtk_window_new());
    // The panel's own reference, besides the one GTK keeps for a toplevel window, so m_window
    // stays a valid object for as long as the panel uses it.
    g_object_ref_sink(m_window);
    gtk_window_set_hide_on_close(m_window, TRUE);
    // It hides once the close request returns: the keys go back first.
    g_signal_connect(m_window, "close-request", G_CALLBACK(+[](GtkWindow* window, gpointer) -> gboolean {
                         OVGiveKeysToParent(window, OVCurrentDocumentWindow());
                         return FALSE;
                     }),
                     nullptr);
    OVHelpInstall(m_window, [] {
        // The topic is looked up when help is asked for, since the same window shows find or
        // replace at different times.
        OVGrepPanel* panel = OVGrepPanel::IfMade();
        return std::string(panel && panel->m_model->ShowsReplace() ? "IDD_REPLACE_FILES" : "IDD_GREP");
    });
    // Escape is Cancel: it stops a running search and closes the panel.
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) -> gboolean {
                         OVGrepPanel* panel = OVGrepPanel::IfMade();
                         // Escape with Control or Alt is passed on, while Shift+Escape still
                         // cancels. The controller works in the default bubble phase, so a focused
                         // control that handles Escape itself gets it first.
                         if (!panel || keyval != GDK_KEY_Escape || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK)))
                             return FALSE;
                         panel->Cancel();
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_add_controller(GTK_WIDGET(m_window), keys);

    const std::string findCaption = OVLocalized("Find in Files"), replaceCaption = OVLocalized("Replace in Files");
    std::array<std::string, 4> captions;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPage& page = m_pages[i];
        const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(OVGrepTemplates[i]);
        double unitY = 2;
        if (dialog) {
            page.view = MakeViewWithTarget(*dialog, [](const COVControlClick& click) {
                if (OVGrepPanel* panel = OVGrepPanel::IfMade())
                    panel->ControlClicked(click.control, click.id);
            });
            unitY = dialog->UnitY();
            captions[i] = dialog->Caption();
        } else {
            // Without a template the page is an empty view, 400 wide for the plain pages and 600
            // for the batch ones. Lookups of controls on it give null, which is why the accessors
            // below test for a missing control.
            page.view = OVNewDialogView({i < 2 ? 400.0 : 600.0, 300.0}, OVGrepTemplates[i]);
        }
        // Views and their content boxes are kept by the panel's own references. The window holds
        // one page at a time and drops its reference to the old one on a switch, which would
        // destroy the page without these.
        g_object_ref_sink(page.view);
        SetAccessKeysDisabled(page.view, [] { return OVOptionBool("DisableShortcuts"); });
        std::vector<COVFindBoxPlace> places;
        // Controls and places are filled in the same order, because LayOut later matches them by
        // index. A control hidden in the template is recorded as hidden here.
        for (GtkWidget* control : Controls(page.view)) {
            page.controls.push_back(control);
            places.push_back({IdOfControl(page.view, control), FrameOf(page.view, control), !gtk_widget_get_visible(control)});
        }
        page.boxes = std::make_unique<::OVFindBoxes>(std::move(places), BaseSize(page.view), unitY, "IDOK");
        page.content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        g_object_ref_sink(page.content);
        gtk_box_append(GTK_BOX(page.content), GTK_WIDGET(page.view));
    }
    // Captions: a find or replace template without one takes the localized name, a batch one
    // the find or replace caption.
    m_pages[0].caption = captions[0].empty() ? findCaption : captions[0];
    m_pages[1].caption = captions[1].empty() ? replaceCaption : captions[1];
    m_pages[2].caption = captions[2].empty() ? m_pages[0].caption : captions[2];
    m_pages[3].caption = captions[3].empty() ? m_pages[1].caption : captions[3];

    // The hooks capture nothing and ask IfMade at each call, so they hold no pointer that could
    // outlive the panel and do not keep it alive.
    COVGrepPanelHooks hooks;
    hooks.statusMessage = [](const std::string& text, bool error) {
        // With no current document there is no window to show the message in, and it is dropped.
        if (const uint64_t id = OVCurrentDocumentId())
            OVShowStatusMessage(id, text, error ? 1 : 0);
    };
    hooks.documentMessage = [](uint64_t document, const std::string& text) { OVShowStatusMessage(document, text, 0); };
    hooks.hide = [] {
        if (OVGrepPanel* panel = OVGrepPanel::IfMade())
            OVHideGivingKeysToParent(panel->m_window, OVCurrentDocumentWindow());
    };
    hooks.tell = [](const std::string& text, const std::string& informative) {
        if (OVGrepPanel* panel = OVGrepPanel::IfMade())
            panel->Tell(text, informative);
    };
    hooks.beep = [] { OVBeep(2); };
    hooks.showHide = [] {
        if (OVGrepPanel* panel = OVGrepPanel::IfMade())
            panel->ShowHide();
    };
    hooks.resize = [] {
        if (OVGrepPanel* panel = OVGrepPanel::IfMade())
            panel->ResizeTo(panel->m_pages[size_t(panel->m_model->CurrentView())]);
    };
    hooks.batchModified = [] {
        // Some calls can come while Build is still running, before the batch list exists, or while
        // the panel itself fills the boxes. Neither counts as a change by the user.
        if (OVGrepPanel* panel = OVGrepPanel::IfMade(); panel && panel->m_batchList && !panel->m_writing)
            panel->m_batchList->SetModified(true);
    };
    hooks.window = []() -> void* {
        OVGrepPanel* panel = OVGrepPanel::IfMade();
        return panel ? panel->m_window : nullptr;
    };
    m_model = std::make_unique<OVGrepPanelModel>(*this, std::move(hooks));
    COVGrepRunHooks runHooks;
    runHooks.newResultsDocument = [](std::string& error) {
        // A null document is reported through error; the run gets both the null and the text.
        std::shared_ptr<COVDocument> doc = NewScratchDocument();
        if (!doc)
            error = OVLocalized("A new document cannot be made.");
        return doc;
    };
    runHooks.setRunning = [](bool running) {
        if (OVGrepPanel* panel = OVGrepPanel::IfMade())
            panel->SetRunning(running);
    };
    runHooks.startTimer = OVStartGrepProgressTimer;
    runHooks.stopTimer = [](uint64_t id) { g_source_remove(guint(id)); };
    runHooks.showResults = [](const std::shared_ptr<COVDocument>& doc) -> uint64_t {
        GApplication* app = g_application_get_default();
        // Gives 0 in place of a document id when the default application is missing or is not a
        // GtkApplication.
        return GTK_IS_APPLICATION(app) ? OVShowNewDocument(GTK_APPLICATION(app), doc) : 0;
    };
    // A copy is kept before the hooks are moved into the run, because Shutdown makes a second run
    // from the same hooks.
    m_runHooks = runHooks;
    m_run = std::make_shared<COVGrepRun>(*m_model, std::move(runHooks));
    // The stored choice has to be in the model before LayOut below reads it, or the first layout
    // would be for the wrong kind of box.
    m_model->SetMultilineField(OVUserDefaults::Standard().Bool("OVGrepMultiline").value_or(false));
    m_resizer = OVPanelResizer::InitWithWindowKey(m_window, "OVGrepPanelGrowth");
    // Laid out twice on purpose. The first pass gives the controls their frames; SetUpView then
    // fills the pop-ups, and the second pass measures them with their real titles to decide
    // whether they need widening.
    LayOut(m_model->Multiline());
    for (CPage& page : m_pages)
        SetUpView(page);
    LayOut(m_model->Multiline());
    m_model->SetOutputHow(m_model->OutputHow());
    // The list gets a weak pointer to its owner. The panel owns the list, so a strong one would be
    // a cycle that keeps both alive.
    m_batchList = OVBatchList::InitWithFindViewReplaceViewOwner(m_pages[2].view, m_pages[3].view,
                                                                std::weak_ptr<OVBatchListOwner>(shared_from_this()));
    // Batch Find and Bulk Find run; the batch replaces come with replace in files.
    m_batchList->WithholdActions({"IDC_BATCH_REPLACE_ALL", "IDC_MULTI_REPLACE_ALL"});
    WatchBatchBoxes();
    for (int i : {2, 3})
        if (GtkWidget* button = Control(m_pages[size_t(i)].view, "IDC_BATCH_FIND"); GTK_IS_BUTTON(button))
            OVMakeSplitButton(GTK_BUTTON(button));
    gtk_window_set_child(m_window, m_pages[0].content);
    m_resizer->ShowContent(m_pages[0].content);
    m_resizer->SizeWindowToContent(m_pages[0].content);
    gtk_window_set_title(m_window, m_pages[0].caption.c_str());
    // The titles are read from the find page before a run or ShowHide rewrites the labels.
    // SetRunning puts the Find title back from here, and ShowHide derives the Advanced title from
    // here.
    for (const auto& [id, title] : {std::pair{"IDOK", &m_sFindTitle}, std::pair{"IDC_ADVANCED", &m_sAdvancedTitle}})
        if (GtkWidget* button = Control(m_pages[0].view, id))
            if (GtkLabel* label = TextLabelOf(button))
                *title = gtk_label_get_text(label);
    // Reading the settings writes to many controls. The raised count makes the handlers ignore
    // those changes, so loading does not mark the batch list modified. It is a count and not a
    // flag because SetText, SetCheck and SelectTag raise it again inside.
    ++m_writing;
    m_model->ReadSettings();
    --m_writing;
    ShowHide();
}

void OVGrepPanel::SetUpView(CPage& page)
{
    ++m_writing;
    if (GtkWidget* code = Control(page.view, "IDC_COMBO_CODE"); code && OV_IS_DIALOG_POP_UP(code)) {
        // The encodings of the open menu; a drop-down list has no separators.
        std::vector<std::string> titles;
        // The tag here is the code page, not the position, so leaving out an entry does not shift
        // the meaning of the ones after it.
        std::vector<int64_t> tags;
        for (const COVEncodingItem& item : OVEncodingMenu())
            if (item.codePage != 0) {
                titles.push_back(item.title);
                tags.push_back(item.codePage);
            }
        SetTaggedItems(code, titles, std::move(tags));
    }
    if (GtkWidget* how = Control(page.view, "IDC_OUTPUT_HOW"); how && OV_IS_DIALOG_POP_UP(how)) {
        // Tags equal positions in this list, and OfferOnlyOutputsAvailable depends on it.
        const std::vector<std::string> titles = {Entry(400, "Document"), Entry(401, "Output Bar"),
                                                 Entry(402, "Open Directly"), Entry(403, "Open Directly with Filter")};
        SetTaggedItems(how, titles, {0, 1, 2, 3});
        OfferOnlyOutputsAvailable(DropDownOf(OV_DIALOG_POP_UP(how)));
    }
    if (GtkWidget* display = Control(page.view, "IDC_OUTPUT_DISPLAY"); display && OV_IS_DIALOG_POP_UP(display))
        SetTaggedItems(display, OVExtractOptions::OutputDisplayTitlesForGrep(true), {0, 1, 2, 3, 4, 5, 6});
    // Lowered before the selections below, which go through SelectTag and SetCheck; these raise
    // the count themselves.
    --m_writing;
    // The index comes from the address, so page must be an element of m_pages itself. A copy would
    // give a meaningless number.
    const int index = int(&page - m_pages.data());
    SelectTag(index, "IDC_COMBO_CODE", OVAutoDetectCodePage);
    SelectTag(index, "IDC_OUTPUT_HOW", m_model->OutputHow());
    SelectTag(index, "IDC_OUTPUT_DISPLAY", m_model->OutputDisplay());
    // The maximum number of matches goes up to the largest value it is read as.
    OVSetStepperMaximum(Control(page.view, "IDC_SPIN_MAX_MATCHES"), OVGrepPanelModel::MaxMatchesLimit);
    for (const char* id : {"IDC_EXTRACT_ALL", "IDC_ADD_BATCH"})
        if (GtkWidget* button = Control(page.view, id); GTK_IS_BUTTON(button))
            OVMakeSplitButton(GTK_BUTTON(button));
    SetCheck(index, "IDC_NONE", true);
    for (const char* id : OVGrepPanelModel::ReplaceButtons)
        if (GtkWidget* button = Control(page.view, id))
            gtk_widget_set_tooltip_text(button, NotAvailableYet().c_str());
    // On the odd pages, the replace ones, IDOK gets the same tooltip as the buttons in
    // ReplaceButtons.
    if (index % 2 == 1)
        if (GtkWidget* button = Control(page.view, "IDOK"))
            gtk_widget_set_tooltip_text(button, NotAvailableYet().c_str());
    // A click on a syntax menu's button leaves the focus in the box being edited.
    for (const char* id : {"IDC_BROWSE_REG_EXP", "IDC_BROWSE_REG_EXP_R"})
        if (GtkWidget* button = Control(page.view, id))
            gtk_widget_set_focus_on_click(button, FALSE);
}

// The one-line boxes are watched on the batch pages alone, the multi-line ones on all four. Each
// handler checks m_writing, so text written by SetFindText or SetReplaceText passes unnoticed and
// only edits from outside the panel's code reach the model.
void OVGrepPanel::WatchBatchBoxes()
{
    // boxTextChanged: and textDidChange: mark the batch list modified.
    for (int v : {2, 3})
        for (const char* id : {"IDC_FIND", "IDC_REPLACE"})
            if (GtkWidget* box = Control(PageView(v), id); box && GTK_IS_EDITABLE(box))
                g_signal_connect(box, "changed", G_CALLBACK(+[](GtkEditable*, gpointer) {
                                     if (OVGrepPanel* panel = OVGrepPanel::IfMade(); panel && !panel->m_writing)
                                         panel->m_model->BoxTextChanged();
                                 }),
                                 nullptr);
    for (int v = 0; v < 4; ++v)
        for (const bool replace : {false, true})
            if (GtkTextView* text = MultiText(v, replace))
                g_signal_connect(gtk_text_view_get_buffer(text), "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer) {
                                     if (OVGrepPanel* panel = OVGrepPanel::IfMade(); panel && !panel->m_writing)
                                         panel->m_model->TextDidChange();
                                 }),
                                 nullptr);
}

void OVGrepPanel::LayOut(bool multiline)
{
    // The resizer's current layouts end before the frames are changed; each page then gets its new
    // base below. On a running panel, skipping this would mix old stretched frames with new ones.
    if (m_resizer)
        m_resizer->EndLayouts();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPage& page = m_pages[i];
        // This also decides which box the page uses: FindText, ReplaceText and FindBox ask
        // page.boxes, not the model, whether the multi-line box is in use.
        page.boxes->SetMultiline(multiline);
        COVSize size;
        const std::vector<COVFindBoxPlace> places = page.boxes->LayOut(&size);
        for (size_t c = 0; c < places.size() && c < page.controls.size(); ++c) {
            SetFrame(page.view, page.controls[c], places[c].frame);
            gtk_widget_set_visible(page.controls[c], !places[c].hidden);
        }
        SetBaseSize(page.view, size);
        gtk_widget_set_size_request(GTK_WIDGET(page.view), int(size.width), int(size.height));
        // Comes after the frames are set, as it measures against them, and before the resizer is
        // given the page, so that the widened pop-ups are part of the base.
        WidenPopUpsOf(page);
        if (m_resizer) {
            // Page 3 gives replace and batch both true, page 2 batch alone. A plain one-line page
            // passes category 2 and vertical false, a one-line batch page 1 and true, and any
            // multi-line page 2 and true.
            const bool replace = i % 2 == 1, batch = i >= 2;
            m_resizer->SetBaseOfContentViewRulesCategoryVertical(page.content, page.view, OVFindResizeRules(true, replace, batch),
                                                                 batch && !multiline ? 1 : 2, batch || multiline);
        }
    }
}

// Widens the pop-ups in the display pop-up's column up to the right edge of Cancel when a title
// does not fit. It is all or nothing: if any of them would run into another visible control, none
// is changed, so the column keeps one common width.
void OVGrepPanel::WidenPopUpsOf(CPage& page)
{
    GtkWidget* display = Control(page.view, "IDC_OUTPUT_DISPLAY");
    GtkWidget* cancel = Control(page.view, "IDCANCEL");
    if (!display || !OV_IS_DIALOG_POP_UP(display) || !cancel)
        return;
    const COVRect frame = FrameOf(page.view, display);
    int natural = 0;
    gtk_widget_measure(display, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    // Say the pop-up is at x 100 and 120 wide, needs 150, and Cancel ends at 300. The target is
    // 300 - 100 = 200; since 120 < 150 and 200 > 120, it is widened to 200. The target is the
    // column's limit, not the needed width, so a very long title may still be cut.
    const double needed = natural, target = FrameOf(page.view, cancel).Right() - frame.x;
    if (!(frame.width < needed && target > frame.width))
        return;
    std::vector<GtkWidget*> candidates;
    // Only pop-ups starting at exactly the same x take part, since the target width was worked out
    // from that x.
    for (const char* id : {"IDC_COMBO_CODE", "IDC_OUTPUT_HOW", "IDC_OUTPUT_DISPLAY"})
        if (GtkWidget* c = Control(page.view, id); c && OV_IS_DIALOG_POP_UP(c) && FrameOf(page.view, c).x == frame.x)
            candidates.push_back(c);
    for (GtkWidget* control : page.controls) {
        if (!gtk_widget_get_visible(control) || std::find(candidates.begin(), candidates.end(), control) != candidates.end())
            continue;
        const COVRect other = FrameOf(page.view, control);
        for (GtkWidget* c : candidates) {
            COVRect wide = FrameOf(page.view, c);
            // The test frame is 4 units shorter at top and bottom, so a neighbour that merely
            // touches or slightly overlaps the row does not block the widening. A pop-up at y 50
            // and 26 high is tested from 54 to 72.
            wide = {wide.x, wide.y + 4, target, wide.height - 8};
            if (other.x < wide.Right() && wide.x < other.Right() && other.y < wide.y + wide.height &&
                wide.y < other.y + other.height)
                return;
        }
    }
    for (GtkWidget* c : candidates) {
        COVRect wide = FrameOf(page.view, c);
        wide.width = target;
        SetFrame(page.view, c, wide);
    }
}

void OVGrepPanel::Follow(GtkWindow* active)
{
    // The panel itself becoming active must not make it its own parent, and windows without a
    // current document are passed over, so the panel stays with the last document window. An
    // unchanged parent is not set again.
    if (active && active != m_window && OVCurrentDocumentIn(active) && gtk_window_get_transient_for(m_window) != active)
        gtk_window_set_transient_for(m_window, active);
}

// ---- the views ----------------------------------------------------------------------------

bool OVGrepPanel::Has(int view, std::string_view id) const
{
    return Control(PageView(view), id) != nullptr;
}

bool OVGrepPanel::Shown(int view, std::string_view id) const
{
    GtkWidget* control = Control(PageView(view), id);
    return control && gtk_widget_get_visible(control);
}

bool OVGrepPanel::Check(int view, std::string_view id) const
{
    GtkWidget* control = Control(PageView(view), id);
    // A missing control, or one that is not a check button, reads as off.
    return GTK_IS_CHECK_BUTTON(control) && gtk_check_button_get_active(GTK_CHECK_BUTTON(control));
}

void OVGrepPanel::SetCheck(int view, std::string_view id, bool on)
{
    GtkWidget* control = Control(PageView(view), id);
    // GTK emits its signals during the set call, so raising m_writing just around it is enough for
    // ControlClicked to ignore them. An unchanged state returns early.
    if (!GTK_IS_CHECK_BUTTON(control) || bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(control))) == on)
        return;
    ++m_writing;
    gtk_check_button_set_active(GTK_CHECK_BUTTON(control), on);
    --m_writing;
}

std::string OVGrepPanel::Text(int view, std::string_view id) const
{
    GtkWidget* control = Control(PageView(view), id);
    return GTK_IS_EDITABLE(control) ? std::string(gtk_editable_get_text(GTK_EDITABLE(control))) : std::string();
}

void OVGrepPanel::SetText(int view, std::string_view id, const std::string& text)
{
    GtkWidget* control = Control(PageView(view), id);
    // Equal text is left alone, because setting it again would move the cursor and drop the
    // selection in a box the user may be editing.
    if (!GTK_IS_EDITABLE(control) || text == gtk_editable_get_text(GTK_EDITABLE(control)))
        return;
    ++m_writing;
    gtk_editable_set_text(GTK_EDITABLE(control), text.c_str());
    --m_writing;
}

void OVGrepPanel::SetEnabled(int view, std::string_view id, bool enabled)
{
    if (GtkWidget* control = Control(PageView(view), id))
        gtk_widget_set_sensitive(control, enabled);
}

bool OVGrepPanel::IsPopUp(int view, std::string_view id) const
{
    GtkWidget* control = Control(PageView(view), id);
    // A pop-up without tags does not count, so a true answer means SelectedTag and SelectTag can
    // work with the control.
    return control && OV_IS_DIALOG_POP_UP(control) && TagsOf(control);
}

std::optional<int64_t> OVGrepPanel::SelectedTag(int view, std::string_view id) const
{
    GtkWidget* control = Control(PageView(view), id);
    const std::vector<int64_t>* tags = control && OV_IS_DIALOG_POP_UP(control) ? TagsOf(control) : nullptr;
    if (!tags)
        return std::nullopt;
    // The position is turned into its tag: with the code pages at positions 0, 1, 2, selecting
    // position 1 gives the second code page, not 1. No selection, or a position beyond the tags,
    // gives nullopt.
    const guint selected = gtk_drop_down_get_selected(DropDownOf(OV_DIALOG_POP_UP(control)));
    if (selected == GTK_INVALID_LIST_POSITION || selected >= tags->size())
        return std::nullopt;
    return (*tags)[selected];
}

bool OVGrepPanel::SelectTag(int view, std::string_view id, int64_t tag)
{
    GtkWidget* control = Control(PageView(view), id);
    const std::vector<int64_t>* tags = control && OV_IS_DIALOG_POP_UP(control) ? TagsOf(control) : nullptr;
    if (!tags)
        return false;
    // True means the tag is selected afterwards, also when it was before. An unknown tag returns
    // false and leaves the selection as it was, so the caller can choose a fallback.
    const auto at = std::find(tags->begin(), tags->end(), tag);
    if (at == tags->end())
        return false;
    GtkDropDown* list = DropDownOf(OV_DIALOG_POP_UP(control));
    if (gtk_drop_down_get_selected(list) != guint(at - tags->begin())) {
        ++m_writing;
        gtk_drop_down_set_selected(list, guint(at - tags->begin()));
        --m_writing;
    }
    return true;
}

GtkTextView* OVGrepPanel::MultiText(int view, bool replace) const
{
    // The id belongs to the scrolled window around the text view, so the view itself has to be
    // taken out of it.
    GtkWidget* scroll = Control(PageView(view), replace ? "IDC_FIND_MULTI_R" : "IDC_FIND_MULTI");
    return GTK_IS_SCROLLED_WINDOW(scroll) ? OVTextViewOf(scroll) : nullptr;
}

std::u16string OVGrepPanel::FindText(int view) const
{
    // When the page is multi-line but has no such box, the one-line box is read instead.
    if (m_pages[size_t(view)].boxes->Multiline())
        if (GtkTextView* text = MultiText(view, false))
            return Utf8ToU16(OVTextOfTextView(text));
    return Utf8ToU16(Text(view, "IDC_FIND"));
}

void OVGrepPanel::SetFindText(int view, const std::u16string& text)
{
    const std::string utf8 = U16ToUtf8(text);
    // Both boxes get the text whichever is in use, so that a later change between one-line and
    // multi-line finds it already there.
    SetText(view, "IDC_FIND", utf8);
    if (GtkTextView* multi = MultiText(view, false); multi && OVTextOfTextView(multi) != utf8) {
        ++m_writing;
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(multi), utf8.c_str(), -1);
        --m_writing;
    }
}

bool OVGrepPanel::HasReplace(int view) const
{
    return m_pages[size_t(view)].boxes->HasReplace();
}

std::u16string OVGrepPanel::ReplaceText(int view) const
{
    // A page without a replace box gives an empty text; SetReplaceText likewise does nothing
    // there.
    if (!HasReplace(view))
        return {};
    if (m_pages[size_t(view)].boxes->Multiline())
        if (GtkTextView* text = MultiText(view, true))
            return Utf8ToU16(OVTextOfTextView(text));
    return Utf8ToU16(Text(view, "IDC_REPLACE"));
}

void OVGrepPanel::SetReplaceText(int view, const std::u16string& text)
{
    if (!HasReplace(view))
        return;
    const std::string utf8 = U16ToUtf8(text);
    SetText(view, "IDC_REPLACE", utf8);
    if (GtkTextView* multi = MultiText(view, true); multi && OVTextOfTextView(multi) != utf8) {
        ++m_writing;
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(multi), utf8.c_str(), -1);
        --m_writing;
    }
}

void OVGrepPanel::EndEditing()
{
    // Leaves no box focused. It is called before the view changes under the user and before the
    // folder field is read for adding to it.
    gtk_window_set_focus(m_window, nullptr);
}

GtkWidget* OVGrepPanel::FindBox() const
{
    const int view = m_model->CurrentView();
    if (m_pages[size_t(view)].boxes->Multiline())
        if (GtkTextView* text = MultiText(view, false))
            return GTK_WIDGET(text);
    return Control(PageView(view), "IDC_FIND");
}

void OVGrepPanel::FocusFindBox()
{
    if (GtkWidget* box = FindBox()) {
        gtk_widget_grab_focus(box);
        // The one-line box has its whole text selected, so typing replaces it. The multi-line box
        // gets just the focus and keeps its cursor and selection.
        if (GTK_IS_EDITABLE(box))
            gtk_editable_select_region(GTK_EDITABLE(box), 0, -1);
    }
}

// ---- showing ------------------------------------------------------------------------------

bool OVGrepPanel::Visible() const
{
    return m_window && gtk_widget_get_visible(GTK_WIDGET(m_window));
}

void OVGrepPanel::ResizeTo(CPage& page)
{
    const bool visible = Visible();
    // The position is taken before the content and size change, and put back afterwards, so a
    // visible panel keeps its top left corner. An empty frame means the position is not known, and
    // the window is then left where it is.
    const COVRect before = visible ? OVWindowFrame(m_window) : COVRect {};
    if (gtk_window_get_child(m_window) != page.content)
        gtk_window_set_child(m_window, page.content);
    m_resizer->ShowContent(page.content);
    m_resizer->SizeWindowToContent(page.content);
    if (visible && !before.Empty())
        OVMoveWindow(m_window, before.x, before.y);
}

void OVGrepPanel::ShowReplace(bool replace, bool batch)
{
    CPage& page = m_pages[size_t(OVGrepPanelModel::ViewOf(replace, batch))];
    const bool sameMode = replace == m_model->ShowsReplace() && batch == m_model->ShowsBatch();
    // The child is compared too, because the model can already be in the wanted mode while the
    // window still holds another page.
    if (sameMode && gtk_window_get_child(m_window) == page.content)
        return;
    // The model switches first: ShowHide and FocusFindBox below, and the resize hook, go by its
    // current view and would otherwise act on the page being left.
    m_model->SwitchTo(replace, batch);
    if (batch)
        m_batchList->ShowItems();
    ShowHide();
    ResizeTo(page);
    gtk_window_set_title(m_window, page.caption.c_str());
    FocusFindBox();
}

void OVGrepPanel::ShowPanelReplace(bool replace)
{
    const bool wasVisible = Visible();
    // The search text is taken from the document only when the panel was hidden. If it is already
    // open, asking for it again, or changing between find and replace, keeps what the user has
    // typed.
    if (!wasVisible) {
        EndEditing();
        OVLoadFindDialogInit();
        uint64_t flags = m_model->FindFlags();
        const std::optional<std::u16string> text =
            OVFindDialogInitialText(m_model->Multiline(), flags, [](int64_t policy) -> std::optional<std::u16string> {
                const uint64_t id = OVCurrentDocumentId();
                if (!id)
                    return std::nullopt;
                return OVTextForFindInit(id, policy);
            });
        // Text and flags are taken over together or not at all. Without an initial text the
        // previous search stays complete, its flags included.
        if (text) {
            m_model->SetFindFlags(flags);
            m_model->SetFindString(*text);
        }
    }
    // The folder and file-type init policies (grep_menus.h).
    OVGrepPanelMenus(*this).ApplyInitPolicies();
    ShowReplace(replace, m_model->ShowsBatch());
    // It follows the active document window of the running application.
    if (GApplication* app = g_application_get_default(); GTK_IS_APPLICATION(app) && app != m_app) {
        m_app = app;
        g_object_add_weak_pointer(G_OBJECT(app), &m_app);
        g_signal_connect_object(app, "notify::active-window", G_CALLBACK(+[](GtkApplication* self, GParamSpec*, gpointer) {
                                    if (OVGrepPanel* panel = OVGrepPanel::IfMade())
                                        panel->Follow(gtk_application_get_active_window(self));
                                }),
                                m_window, GConnectFlags(0));
    }
    // The signal reports changes only, so the window that is already in front has to be followed
    // by hand.
    if (GtkWindow* front = OVFrontDocumentWindow())
        Follow(front);
    ApplyEditorFont();
    const COVRect before = wasVisible ? OVWindowFrame(m_window) : COVRect {};
    gtk_window_present(m_window);
    if (!wasVisible) {
        // Centred on the screen (X11); elsewhere the window manager places it.
        m_bShownOnce = true;
        const COVRect screen = OVVisibleFrameOf(m_window);
        const COVSize size = m_resizer->SizeOfContent(m_pages[size_t(m_model->CurrentView())].content);
        // Half of the free space goes on each side: on a screen 1920 wide, a panel of 600 starts
        // 660 from its left edge. The max keeps a panel larger than the screen at the edge instead
        // of starting outside it.
        if (!screen.Empty())
            OVMoveWindow(m_window, screen.x + std::max(0.0, (screen.width - size.width) / 2),
                         screen.y + std::max(0.0, (screen.height - size.height) / 2));
    } else if (!before.Empty()) {
        OVMoveWindow(m_window, before.x, before.y);
    }
    FocusFindBox();
}

void OVGrepPanel::ApplyEditorFont()
{
    // Boxes are gathered from all four pages, the hidden ones as well, so a later change of view
    // needs no new call. The font is looked up at each showing and may be null, when the option is
    // off or no pane is found.
    std::vector<GtkWidget*> combos;
    std::vector<GtkTextView*> texts;
    for (int v = 0; v < int(m_pages.size()); ++v) {
        for (const char* id : {"IDC_FIND", "IDC_REPLACE"})
            if (GtkWidget* combo = Control(PageView(v), id))
                combos.push_back(combo);
        for (const bool replace : {false, true})
            if (GtkTextView* text = MultiText(v, replace))
                texts.push_back(text);
    }
    const PangoFontDescription* font = nullptr;
    if (OVFindEditorFont()) {
        // With no document there is no editor font: the boxes keep their own.
        const uint64_t id = OVCurrentDocumentId();
        OvEditorView* pane = id ? OVFindTargetPane(id) : nullptr;
        const COVPane* state = pane ? OVPaneOf(pane) : nullptr;
        font = state ? state->fontDesc : nullptr;
    }
    OVApplyFindEditorFont(combos, texts, font);
}

void OVGrepPanel::ToggleMultiline()
{
    const bool on = !m_model->Multiline();
    // Stored under the key that Build reads, so the choice is there when the panel is next made.
    OVUserDefaults::Standard().SetBool("OVGrepMultiline", on);
    m_model->SetMultiline(on);
    FocusFindBox();
}

void OVGrepPanel::ShowHide()
{
    if (!m_model)
        return;
    // The model's hooks can lead here while Build has not made the run yet; a missing run counts
    // as not searching.
    m_model->ApplyShowHide(m_run && m_run->Searching());
    // Built each time from the title saved in Build and not from the label, so a mark on the title
    // is not added twice. An empty result leaves the labels alone.
    const std::string advanced = OVGrepPanelModel::AdvancedTitle(m_sAdvancedTitle, m_model->AdvancedMarked());
    for (int v = 0; v < 4; ++v) {
        if (GtkWidget* button = Control(PageView(v), "IDC_ADVANCED"); button && !advanced.empty())
            if (GtkLabel* label = TextLabelOf(button); label && advanced != gtk_label_get_text(label))
                gtk_label_set_text(label, advanced.c_str());
    }
}

void OVGrepPanel::SetRunning(bool running)
{
    // The fallback serves a find page whose button had no readable label when the panel was built.
    const std::string title = running ? OVLocalized("Stop") : (m_sFindTitle.empty() ? OVLocalized("Find") : m_sFindTitle);
    // The access key follows the title: Stop's is its first letter, the button's own comes
    // back with its title.
    const auto retitle = [running](OvDialogView* view, GtkWidget* button, const std::string& text, std::string& ownKey) {
        // The button's own key is saved on the first start, before "s" takes its place. On later
        // starts ownKey is already filled and is kept.
        if (running && ownKey.empty())
            ownKey = AccessKeyOfControl(view, button);
        const std::string key = running ? std::string("s") : ownKey;
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // The position tells which letter carries the key: with "Find" and key "i" it is 1, with
        // "Stop" and "s" it is 0. Titles are lowered first because the key is compared in lower
        // case. A key that does not occur in the title falls back to 0.
        const size_t at = key.empty() ? std::string::npos : lower.find(key);
        SetAccessKeyAtOfControl(view, key, at == std::string::npos ? 0 : int32_t(at), button);
        if (GtkLabel* label = TextLabelOf(button))
            gtk_label_set_text(label, text.c_str());
    };
    // The find view's Find button; the batch find view has none, its Batch Find stops.
    if (GtkWidget* button = Control(PageView(0), "IDOK"))
        retitle(PageView(0), button, title, m_sFindKey);
    if (GtkWidget* button = Control(PageView(2), "IDC_BATCH_FIND")) {
        // Saved the first time through, while the label still has its own text. Reading it on
        // every call would pick up Stop as the title to go back to.
        if (GtkLabel* label = TextLabelOf(button); label && m_sBatchFindTitle.empty())
            m_sBatchFindTitle = gtk_label_get_text(label);
        retitle(PageView(2), button, running ? title : m_sBatchFindTitle, m_sBatchFindKey);
    }
    ShowHide();
}

void OVGrepPanel::ShowUnavailable()
{
    m_model->ShowMessage(NotAvailableYet(), true);
    OVBeep(2);
}

void OVGrepPanel::FillFromRequest(const COVGrepRequest& request)
{
    // Shown first, because opening a hidden panel may fill in text from the document and apply the
    // folder and file-type policies. The request's values are written afterwards and so win.
    ShowPanelReplace(request.replace.has_value());
    m_model->SetFindString(Utf8ToU16(request.find));
    m_model->SetFolder(request.folder);
    m_model->SetFileSpec(request.spec);
    constexpr uint64_t Cleared = ovFindReplaceCase | ovFindReplaceOnlyWord | ovFindReplaceRegExp | ovFindRecursive |
                                 ovExFindNumberRange | ovExFindFuzzy;
    // For the flags in Cleared the request decides alone, and the rest stay as the user had them.
    // If the model has ovFindReplaceCase and the request carries just ovFindReplaceRegExp, the
    // result has the second and not the first.
    m_model->SetFindFlags((m_model->FindFlags() & ~Cleared) | request.flags);
    if (request.codePage)
        m_model->SetCommandLineCodePage(*request.codePage);
    // Without a replace text, the replace string, backup folder and keep-open setting are left as
    // they were.
    if (request.replace) {
        m_model->SetReplaceString(Utf8ToU16(*request.replace));
        m_model->SetBackupFolder(request.backup);
        m_model->SetKeepOpen(request.keepOpen);
    }
    gtk_window_present(m_window);
    FocusFindBox();
}

// ---- clicks -------------------------------------------------------------------------------

void OVGrepPanel::ControlClicked(GtkWidget* control, const std::string& id)
{
    // A write by the panel sends the same signals as a click. Without this return, loading
    // settings could start actions or write values back into the model.
    if (m_writing)
        return;
    // The destination and display pop-ups are the panel's own fields.
    if (id == "IDC_OUTPUT_HOW") {
        const int64_t how = SelectedTag(m_model->CurrentView(), id).value_or(0);
        if (!OVGrepPanelModel::OutputHowOffered(how))
            ShowUnavailable();
        m_model->SetOutputHow(how);
        ShowHide();
        return;
    }
    if (id == "IDC_OUTPUT_DISPLAY") {
        // With nothing selected the last tag, 6, is used.
        m_model->SetOutputDisplay(SelectedTag(m_model->CurrentView(), id).value_or(6));
        return;
    }
    // Read before the model handles the click, so the decision rests on the state in which the
    // user clicked.
    const bool searching = m_run->Searching();
    // The model turns the id, the split arrow and the running state into one action and touches no
    // window for it; the switch below does the work. The lambda lets the model pass the click to
    // the batch list if it finds that the id belongs there.
    const COVGrepClick click = m_model->ControlClicked(id, OVIsSplitArrowClick(control), searching,
                                                       [&] { return m_batchList->Command(id, control); });
    switch (click.action) {
    case EGrepAction::None: break;
    case EGrepAction::Find: m_run->FindClicked(); break;
    case EGrepAction::Extract: m_run->FindWithCompletion({}, true); break;
    case EGrepAction::BatchExtractMenu: OVPopUpBatchExtractMenu(control); break;
    case EGrepAction::ExtractMenu: OVPopUpExtractMenu(control, true); break;
    case EGrepAction::AddBatchMenu:
    // Both actions end in the same call, as AddToBatch checks for itself whether the arrow was
    // clicked.
    case EGrepAction::AddBatch: AddToBatch(control); break;
    case EGrepAction::ShowView:
        EndEditing();
        ShowReplace(click.replace, click.batch);
        break;
    case EGrepAction::PathMenu: PopUpPathMenu(control); break;
    case EGrepAction::FileMenu: PopUpFileMenu(control); break;
    case EGrepAction::SyntaxMenu:
    case EGrepAction::ReplaceSyntaxMenu: PopUpSyntaxMenu(control, click.action == EGrepAction::ReplaceSyntaxMenu); break;
    case EGrepAction::Advanced: ShowAdvanced(); break;
    case EGrepAction::FuzzyOptions: break;
    case EGrepAction::Unavailable: ShowUnavailable(); break;
    // Returns and skips the ShowHide below: the panel has just been hidden, so there is nothing to
    // refresh.
    case EGrepAction::Cancel: Cancel(); return;
    }
    ShowHide();
}

void OVGrepPanel::AddToBatch(GtkWidget* button)
{
    // The menu can call back long after this method has returned, so added holds the panel weakly
    // and does nothing once it is gone.
    const std::weak_ptr<OVGrepPanel> weak = weak_from_this();
    const auto added = [weak, button] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (GtkLabel* label = GTK_IS_BUTTON(button) ? TextLabelOf(button) : nullptr)
            self->m_model->ShowMessage(OVDialogText(gtk_label_get_text(label)), false);
        self->m_batchList->ShowItems();
    };
    // The arrow opens the menu, which gets added as its callback. The button proper builds an item
    // from the current find and replace texts and flags, and calls added at once.
    if (OVIsSplitArrowClick(button)) {
        OVPopUpAddBatchMenu(button, (m_model->FindFlags() & ovFindReplaceCase) != 0, added);
        return;
    }
    OVBatchItem item = OVBatchItem::ItemWithFind(m_model->FindString(), m_model->ReplaceString());
    item.TakeFlags(m_model->FindFlags());
    // The shared list is copied, extended and set back whole. The new item goes at the end, and
    // equal items are not merged.
    std::vector<OVBatchItem> items = OVBatchPanel::Shared().Items();
    items.push_back(std::move(item));
    OVBatchPanel::Shared().SetItems(std::move(items));
    added();
}

// Fills the panel from a request and starts its search. When the search finishes well the panel
// hides; when there are results but it did not finish well, the panel stays open for the user to
// look at.
void OVGrepPanel::FindFromRequest(const COVGrepRequest& request)
{
    // A running search keeps the fields it was started with.
    if (m_run->RefusedWhileSearching({}))
        return;
    FillFromRequest(request);
    // Batch use is turned off after the fields are filled, so the search takes the request's own
    // find text and not the items of the batch list. The command-line options are set last, right
    // before the run that needs them.
    m_model->SetUseBatch(false);
    m_model->SetCommandLineFind(request);
    const std::weak_ptr<OVGrepPanel> weak = weak_from_this();
    m_run->FindWithCompletion(
        [weak](std::shared_ptr<COVDocument> results, bool ok) {
            const auto self = weak.lock();
            if (!self)
                return;
            // Nothing searched (a folder or find-text check failed): the request's options
            // do not carry over into the user's next find.
            if (!results)
                self->m_model->SetCommandLineFind(std::nullopt);
            else if (ok)
                OVHideGivingKeysToParent(self->m_window, OVCurrentDocumentWindow());
        },
        false);
}

// Stop is called whether or not a search is running, and before the window hides, so closing the
// panel does not leave a search going on unseen.
void OVGrepPanel::Cancel()
{
    m_run->Stop();
    OVHideGivingKeysToParent(m_window, OVCurrentDocumentWindow());
}

// Reached twice at an application's end (its shutdown, then the end of its state): the second
// call finds the fresh run idle, stops nothing and makes another idle one, which is harmless.
void OVGrepPanel::Shutdown()
{
    // IfMade and not Shared, so quitting without having used the panel does not build one.
    OVGrepPanel* panel = IfMade();
    if (!panel || !panel->m_run)
        return;
    const bool searching = panel->m_run->Searching();
    // The function passed in is for the run to call while it waits. It handles one pending
    // main-loop event without blocking, so what the search has posted to this thread still gets
    // through, and yields the processor when there is none.
    panel->m_run->Shutdown([] {
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::yield();
    });
    // The ended run stays quitting (its posts find it gone); a button that read Stop reads Find.
    panel->m_run = std::make_shared<COVGrepRun>(*panel->m_model, panel->m_runHooks);
    // Asked of the old run before it was shut down, since the new one has not started a search.
    // The buttons are put back after the new run is in place, because SetRunning calls ShowHide,
    // which asks m_run.
    if (searching)
        panel->SetRunning(false);
}

// ---- the options side: advanced dialog, folder, file-type and syntax menus --------------
// They open from app/find/gtk/grep_menus.h only.

void OVGrepPanel::ShowAdvanced()
{
    OVShowGrepPanelAdvanced(*this);
}

void OVGrepPanel::PopUpPathMenu(GtkWidget* button)
{
    OVPopUpGrepPathMenu(*this, button);
}

void OVGrepPanel::PopUpFileMenu(GtkWidget* button)
{
    OVPopUpGrepFileMenu(*this, button);
}

void OVGrepPanel::PopUpSyntaxMenu(GtkWidget* button, bool replace)
{
    OVPopUpGrepSyntaxMenu(*this, button, replace);
}

// ---- folders and alerts -------------------------------------------------------------------

void OVGrepPanel::ChooseFolder()
{
    RunFolderChooser(false);
}

void OVGrepPanel::AddFolder()
{
    RunFolderChooser(true);
}

// Shared by ChooseFolder, which replaces the folder field, and AddFolder, which appends to it. One
// chooser is open at a time; a second request beeps. The method returns while the dialog is still
// showing, and the choice arrives in the response handler.
void OVGrepPanel::RunFolderChooser(bool add)
{
    if (m_chooser) {
        OVBeep(2);
        return;
    }
    std::string start;
    if (add) {
        EndEditing();
        // The field is read now and travels with the dialog, so the new folder is joined to the
        // text as it was when the chooser opened.
        start = m_model->Folder();
    }
    const std::string remembered = start;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(OVLocalized("Choose a Folder").c_str(), m_window,
                                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                                OVLocalized("Choose").c_str(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (!add) {
        const std::vector<std::string> folders = OVGrepPanelModel::SplitFolders(m_model->Folder());
        // A replacing chooser starts in the first listed folder, and only if that exists as a
        // directory. Otherwise GTK picks the starting place.
        if (!folders.empty() && std::filesystem::is_directory(folders.front())) {
            GFile* folder = g_file_new_for_path(folders.front().c_str());
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
            g_object_unref(folder);
        }
    }
    // Holds no extra reference. A native dialog is not kept alive by GTK, so the reference from
    // its creation stays with this code until the response handler gives it up.
    m_chooser = GTK_NATIVE_DIALOG(chooser);
    struct CChoice {
        bool add;
        std::string remembered;
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                              const auto* choice = static_cast<CChoice*>(data);
                              OVGrepPanel* panel = OVGrepPanel::IfMade();
                              // The path is read before the dialog is released at the end of the
                              // handler. An empty path leaves the folder field as it is.
                              const std::string path = OVChosenPath(native, response);
                              if (panel && panel->m_chooser == native)
                                  panel->m_chooser = nullptr;
                              if (panel && !path.empty()) {
                                  // Access is granted before the model gets the folder. Adding
                                  // "/b" to "/a" gives "/a|/b"; with an empty field, or when
                                  // replacing, the path stands alone.
                                  OVFolderAccess::GrantUrl(path);
                                  panel->m_model->SetFolder(choice->add && !choice->remembered.empty()
                                                                ? choice->remembered + "|" + path
                                                                : path);
                              }
                              g_object_unref(native);
                          }),
                          new CChoice {add, remembered}, +[](gpointer data, GClosure*) { delete static_cast<CChoice*>(data); },
                          GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Shows one alert at a time: a new message destroys the one still open and takes its place. It
// does not wait for an answer, so the caller goes on while the alert is showing.
void OVGrepPanel::Tell(const std::string& text, const std::string& informative)
{
    if (m_alert)
        gtk_window_destroy(m_alert);
    // The text goes through "%s", so a percent sign in a search text or path is shown as it is and
    // not read as a format.
    GtkWidget* alert = gtk_message_dialog_new(m_window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                              GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
    if (!informative.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", informative.c_str());
    m_alert = GTK_WINDOW(alert);
    g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) {
                         // Forgets the alert only if it is still the current one, then destroys
                         // it. A stale m_alert would make the next Tell destroy a window that is
                         // already gone.
                         if (OVGrepPanel* panel = OVGrepPanel::IfMade(); panel && panel->m_alert == GTK_WINDOW(self))
                             panel->m_alert = nullptr;
                         OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                     }),
                     nullptr);
    gtk_window_present(m_alert);
}

// ---- commands -----------------------------------------------------------------------------

void OVInstallGrepPanelCommands()
{
    for (const bool replace : {false, true}) {
        COVCommandPerformer performer;
        // The panel is made when a command is first performed, not when it is installed, so
        // starting the application builds no window. Each performer keeps its own copy of replace.
        performer.perform = [replace](int64_t, const COVCommandObject&) { OVGrepPanel::Shared().ShowPanelReplace(replace); };
        OVSetCommandPerformer(replace ? "showReplaceInFiles:" : "showGrepPanel:", std::move(performer));
    }
}

}  // namespace ov::gtk
