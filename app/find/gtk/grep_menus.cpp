/*
 * Connects the find-in-files panel's menus to the window. The menu logic sits in one OVGrepMenus
 * object that lasts for the whole process and acts through the callbacks built in HooksOf. These
 * callbacks hold no panel pointer but look it up when they run, and mostly do nothing if it is not
 * made. The OVPopUp functions build a menu on each click, and a chosen row goes back to that
 * object, after which the panel refreshes which controls it shows.
 */
#include "app/find/gtk/grep_menus.h"

#include "app/commands/gtk/command_actions.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_init.h"
#include "app/find/find_panel.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/grep_advanced_dialog.h"
#include "app/find/gtk/grep_panel.h"
#include "app/find/gtk/syntax_menu_view.h"
#include "app/find/number_range.h"
#include "app/shell/beep.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace ov::gtk {

namespace {

/// The panel's window when the panel is made, else null: every choice goes through it.
OVGrepPanel* Panel()
{
    return OVGrepPanel::IfMade();
}

// Gives nothing when no document is current, or when its id no longer leads to one.
std::optional<COVGrepActiveDocument> ActiveDocument()
{
    const uint64_t id = OVCurrentDocumentId();
    const std::shared_ptr<COVDocument> document = id ? OVDocumentOf(id) : nullptr;
    if (!document)
        return std::nullopt;
    COVGrepActiveDocument active;
    active.path = OVDocumentPath(id);
    // A document without a path leaves currentFolder empty too. With a path such as
    // /work/src/a.txt the folder is /work/src.
    if (!active.path.empty())
        active.currentFolder = std::filesystem::path(active.path).parent_path().string();
    active.configurationName = document->ConfigurationName();
    return active;
}

/// The find or replace box of the current view in its current form.
GtkWidget* BoxOf(OVGrepPanel& panel, bool replace)
{
    const int view = panel.Model().CurrentView();
    // In multiline form the text view is used if there is one; otherwise this falls back to the
    // single-line control on the view's page.
    GtkWidget* box = panel.Model().Multiline() ? GTK_WIDGET(panel.MultiText(view, replace)) : nullptr;
    return box ? box : Control(panel.PageView(view), replace ? "IDC_REPLACE" : "IDC_FIND");
}

// The ancestor test is needed because a GTK entry hands the keyboard focus to a text widget inside
// it, so the focus is rarely the box itself.
bool FocusIn(OVGrepPanel& panel, GtkWidget* box)
{
    GtkWidget* focus = gtk_window_get_focus(panel.Window());
    return box && focus && (focus == box || gtk_widget_is_ancestor(focus, box));
}

/// Whether the replace box was being edited when the syntax menu last opened.
bool& ReplaceWasEditing()
{
    // Kept outside the panel because it is set when the syntax menu opens and read later, through
    // the replaceEditing hook, when the focus may have moved.
    static bool editing = false;
    return editing;
}

// Puts the text at the cursor in place of any selection, in whichever kind of box is in use, then
// passes the result to the other views through the model.
void InsertText(OVGrepPanel& panel, const std::string& text, bool replace)
{
    GtkWidget* box = BoxOf(panel, replace);
    if (GTK_IS_TEXT_VIEW(box)) {
        gtk_widget_grab_focus(box);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(box));
        gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
        gtk_text_buffer_insert_at_cursor(buffer, text.c_str(), -1);
    } else if (GTK_IS_EDITABLE(box)) {
        gtk_widget_grab_focus(box);
        gtk_editable_delete_selection(GTK_EDITABLE(box));
        // Read after the deletion, which can move the cursor. The insertion then advances it past
        // the new text: two characters inserted at 2 leave it at 4, where the cursor is set.
        int at = gtk_editable_get_position(GTK_EDITABLE(box));
        gtk_editable_insert_text(GTK_EDITABLE(box), text.c_str(), -1, &at);
        gtk_editable_set_position(GTK_EDITABLE(box), at);
    }
    // Every view's box holds the same text.
    OVGrepPanelModel& model = panel.Model();
    if (replace)
        model.SetReplaceString(model.ReplaceString());
    else
        model.SetFindString(model.FindString());
}

COVGrepMenuHooks HooksOf()
{
    COVGrepMenuHooks hooks;
    hooks.activeDocument = ActiveDocument;
    hooks.chooseFolder = [] {
        if (OVGrepPanel* panel = Panel())
            panel->ChooseFolder();
    };
    hooks.addFolder = [] {
        if (OVGrepPanel* panel = Panel())
            panel->AddFolder();
    };
    hooks.toggleMultiline = [] {
        if (OVGrepPanel* panel = Panel())
            panel->ToggleMultiline();
    };
    hooks.replaceEditing = [] { return ReplaceWasEditing(); };
    // The find box is focused by the panel itself. The replace box is looked up here, since it
    // depends on the view and on the multiline form.
    hooks.focusBox = [](bool replace) {
        OVGrepPanel* panel = Panel();
        if (!panel)
            return;
        if (!replace)
            panel->FocusFindBox();
        else if (GtkWidget* box = BoxOf(*panel, true))
            gtk_widget_grab_focus(box);
    };
    hooks.fuzzyOptions = [] {
        if (OVGrepPanel* panel = Panel())
            OVFuzzyOptions::BeginSheetForWindow(panel->Window(), {});
    };
    // The panel is checked twice, before the sheet opens and again when it closes. If it is
    // missing either time, done is not called, so callers must not count on an answer.
    hooks.numberRange = [](const std::u16string& find, std::function<void(std::optional<std::u16string>)> done) {
        if (OVGrepPanel* panel = Panel())
            OVNumberRange::BeginSheetForWindow(panel->Window(), find, [done = std::move(done)](std::optional<std::u16string> range) {
                if (Panel())
                    done(std::move(range));
            });
    };
    // The inner function is asked for the document's text with a policy and answers nothing when
    // no document is current.
    hooks.initialText = [](bool multiline, uint64_t& flags) {
        return OVFindDialogInitialText(multiline, flags, [](int64_t policy) -> std::optional<std::u16string> {
            const uint64_t id = OVCurrentDocumentId();
            if (!id)
                return std::nullopt;
            return OVTextForFindInit(id, policy);
        });
    };
    // The setting changes even without a panel; only showing the new font needs one.
    hooks.toggleEditorFont = [] {
        OVToggleFindEditorFont();
        if (OVGrepPanel* panel = Panel())
            panel->ApplyEditorFont();
    };
    hooks.insertText = [](const std::string& text, bool replace) {
        if (OVGrepPanel* panel = Panel())
            InsertText(*panel, text, replace);
    };
    return hooks;
}

/// The menu under button; a chosen row goes to chosen while the panel is there.
void PopUp(OVGrepPanel& panel, const std::vector<COVSyntaxItem>& menu, GtkWidget* button,
           std::function<void(OVGrepPanel&, const COVSyntaxItem&)> chosen)
{
    // The panel passed in serves just to give the menu its window. When a row is chosen the panel
    // is looked up anew, and ShowHide then fits the controls to the flags or text the choice may
    // have changed.
    OVPopUpSyntaxMenu(menu, button, G_OBJECT(panel.Window()), [chosen = std::move(chosen)](const COVSyntaxItem& item) {
        if (OVGrepPanel* panel = Panel()) {
            chosen(*panel, item);
            panel->ShowHide();
        }
    });
}

}  // namespace

OVGrepMenus& OVGrepPanelMenus(OVGrepPanel& panel)
{
    // The panel is made once per process and never let go (OVGrepPanel::Shared), so the
    // menus keep the first panel's model for good.
    static OVGrepMenus* menus = new OVGrepMenus(panel.Model(), HooksOf());
    return *menus;
}

void OVShowGrepPanelAdvanced(OVGrepPanel& panel)
{
    // Ends any edit in progress first, so that typed text has reached the model before the sheet
    // reads its starting values from there.
    panel.EndEditing();
    const bool shown = OVShowGrepAdvanced(
        panel.Window(), [] { return Panel() ? &Panel()->Model() : nullptr; },
        [] {
            if (OVGrepPanel* now = Panel())
                now->ShowHide();
        });
    // The sheet is refused if one is already up or its template cannot be loaded; the beep is the
    // only sign of that.
    if (!shown)
        OVBeep(2);
}

// The menu is built at each click, so it reflects the panel's present state. A row is identified
// by its tag alone.
void OVPopUpGrepPathMenu(OVGrepPanel& panel, GtkWidget* button)
{
    PopUp(panel, OVGrepPanelMenus(panel).PathMenu(), button,
          [](OVGrepPanel& now, const COVSyntaxItem& item) { OVGrepPanelMenus(now).PathItemChosen(item.tag); });
}

void OVPopUpGrepFileMenu(OVGrepPanel& panel, GtkWidget* button)
{
    PopUp(panel, OVGrepPanelMenus(panel).FileMenu(), button,
          [](OVGrepPanel& now, const COVSyntaxItem& item) { OVGrepPanelMenus(now).FileItemChosen(item.tag); });
}

void OVPopUpGrepSyntaxMenu(OVGrepPanel& panel, GtkWidget* button, bool replace)
{
    // The buttons do not take the focus: the box being edited still has it now.
    ReplaceWasEditing() = FocusIn(panel, BoxOf(panel, true));
    // The kind depends on which box the button belongs to, while the current find flags also shape
    // the menu. Here the whole item is passed on when chosen, not just its tag.
    const uint32_t kind = OVGrepPanelMenus(panel).SyntaxMenuKind(replace);
    PopUp(panel, OVSyntaxMenu(panel.Model().FindFlags(), kind), button,
          [](OVGrepPanel& now, const COVSyntaxItem& item) { OVGrepPanelMenus(now).MenuItemChosen(item); });
}

}  // namespace ov::gtk
