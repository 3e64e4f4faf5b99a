#pragma once
// The toolbar area's buttons at work, without the toolkit: keeping their enabled and on states
// current (`validateButtons`), a click by the kind of button (`buttonClicked:`), list commands
// (`performListCommand:`), drop-down and pop-up menus (`showDropDownOf:`, `menuOfPopUp:`), the
// area's context menu with the toolbars menu (`menuForEvent:`, `OVToolbarsMenu`), and the
// buttons' own context menus: the list menus of favourites, snippets, AI prompts, tools and
// macros, and "Assign Keyboard Shortcut..." on top of the area's menu for the other buttons.
// A command button's click goes through the application's activation path, which validates
// the command again at the click (a document closed or turned read-only since the last
// validation leaves it disabled now: nothing runs) and records it for Repeat.

#include "app/commands/command_registry.h"
#include "app/commands/command_validation.h"
#include "app/commands/toolbar/toolbar_area.h"
#include "app/commands/toolbar/toolbar_lists.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/list_menu_items.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// What the buttons ask of the application and the toolkit.
class IOVToolbarActionsHost {
public:
    virtual ~IOVToolbarActionsHost() = default;
    /// Whether the area's window is the application's active window.
    virtual bool WindowActive() = 0;
    /// The area's document, 0 for none.
    virtual uint64_t Document() = 0;
    /// A validation pass of an area whose window is active begins (the host takes the state its
    /// answers read once); an inactive window's area asks nothing of the host.
    virtual void BeginValidation() {}
    /// The state the application's validation gives the item's action and tag; none when
    /// nothing takes the action.
    virtual std::optional<COVCommandState> ValidateItem(const COVMenuItem& item) = 0;
    /// The Markdown style at the caret as a command number and whether the pop-up is enabled;
    /// none when there is no pane to ask.
    virtual std::optional<int64_t> MarkdownComboStyle(bool& enabled) = 0;
    virtual void CloseStartWindow() = 0;
    /// Sends the item's action through the activation path (validated again, recorded as the
    /// last command); whether it ran.
    virtual bool SendCommand(const COVMenuItem& item) = 0;
    virtual void Beep() = 0;
    /// A named menu of the editor, none when there is no such menu.
    virtual std::optional<COVMenu> NamedMenu(const std::string& name) = 0;
    /// The tab-columns menu (indent: the indent-columns button's).
    virtual COVMenu TabColumnsMenu(bool indent) = 0;
    /// Pops menu up just below button (at 0, its height + 2); highlight: the button stays
    /// highlighted until the menu closes, and the area validates again then.
    virtual void PopUpBelow(COVRebarView& button, const COVMenu& menu, bool highlight) = 0;

    // What the list menus and drops do outside the lists.
    /// The file of a tab's document when it has one (a never-saved document has none).
    virtual std::optional<std::string> SavedDocumentPath(uint64_t document) = 0;
    virtual bool AddDocumentToFavorites(uint64_t document) = 0;
    /// Opens dropped files in the area's window; false when nothing opened.
    virtual bool OpenDroppedFiles(const std::vector<std::string>& files) = 0;
    /// Grants lasting access to a dropped file.
    virtual void GrantFile(const std::string& file) = 0;
    /// Shows the keyboard page of the document's configuration at command; false when it
    /// cannot (the caller beeps).
    virtual bool AssignKeyboardShortcut(const std::string& command) = 0;
    virtual bool RevealFile(const std::string& path) = 0;
    virtual bool OpenPanelIn(const std::string& folder) = 0;
    virtual bool OpenTerminalIn(const std::string& folder) = 0;
    virtual bool OpenFile(const std::string& path) = 0;
    virtual void CopyText(const std::string& text) = 0;
    /// Asks question with "No" and "Yes"; whether the user answered "Yes".
    virtual bool Confirm(const std::string& question) = 0;
    /// Tells the user in words why a drop did not finish (memory ran out, part of its files
    /// added); the host beeps with the words.
    virtual void TellDropStopped(const std::string& words) = 0;
};

/// A list menu: items as the list-menu builder makes them and the handler of each identifier.
struct COVToolbarListMenu {
    std::vector<COVListMenuItem> items;
    std::map<std::string, std::function<void()>, std::less<>> handlers;
    /// Runs the handler of id (a menu item chosen); false for none.
    bool Choose(const std::string& id) const;
};

/// A button's context menu: a list menu, or the area's menu (with "Assign Keyboard
/// Shortcut..." first and a separator for a button with a command).
struct COVRebarButtonMenu {
    std::optional<COVToolbarListMenu> list;
    std::optional<COVMenu> area;
};

/// The customize item the area's context menu ends with over band (-1: no band), none for
/// bands without one.
std::optional<COVMenuItem> OVToolbarCustomizeItemOf(int64_t band);
/// The toolbars menu: namedMenu's "IDR_REBAR_MENU" (none: empty) with the Sort band's item right
/// after "ID_TOOLBAR1" when it has one, the placement items of the filter and find bars ("Filter
/// Bar in Toolbar Area", "Find Bar in Toolbar Area": bands 51 and 52) right after
/// "ID_SHOW_CELL_BAR" when it has one, and the user toolbars' items.
COVMenu OVToolbarsMenu(const std::function<std::optional<COVMenu>(const std::string&)>& namedMenu);
/// The tab-columns menu of the tab-columns and indent-columns drop-downs: an item per entry of
/// entries (the "IDR_TAB_COLUMN_POPUP" template; none: empty) whose id is a whole number: its
/// title as a dialog text (without "&"), action `setTabColumns:`, tag the number (plus 1000
/// with indent). Other entries are skipped.
COVMenu OVTabColumnsMenu(bool indent, const std::optional<std::vector<COVMenuEntry>>& entries);
/// The same over the dialog templates' "IDR_TAB_COLUMN_POPUP".
COVMenu OVTabColumnsMenu(bool indent);
/// What a `setTabColumns:` tag sets: below 1000 the tab columns, from 1000 the indent columns
/// (tag - 1000); none for a count outside 1 … 100.
struct COVTabColumnsChoice {
    bool indent = false;
    int32_t columns = 0;
};
std::optional<COVTabColumnsChoice> OVTabColumnsOfTag(int64_t tag);
/// Gives a menu's items their targets: actions of the application have one target, and its
/// performers send edit and pane commands to the focused pane, so nothing is left to resolve.
void OVResolveMenuTargets(COVMenu& menu);
/// The style item the Markdown pop-up shows for a style's command number: 23256 … 23267 give
/// 0 … 11, 23273 gives 12, anything else -1 (none).
int64_t OVMarkdownComboIndexOf(int64_t style);
/// Moves AI prompt from before to (a position counted before the removal); false when from is
/// no prompt. The list is stored only when its order of names changed.
bool OVAIMovePrompt(IOVToolbarLists& lists, uint64_t from, uint64_t to);

/// The buttons of one area at work.
class COVRebarActions {
public:
    COVRebarActions(COVRebar& rebar, IOVToolbarActionsHost& host, IOVToolbarLists& lists)
        : m_rebar(rebar), m_host(host), m_lists(lists)
    {
    }

    /// `validateButtons`: every view's enabled and on state; the views whose state changed.
    /// They are also kept until TakeChangedViews, so a validation inside a click is drawn too.
    std::vector<COVRebarView*> ValidateButtons();
    /// The views whose state changed in any validation since the last call, each once, in the
    /// area's order; views the area no longer holds are left out.
    std::vector<COVRebarView*> TakeChangedViews();
    /// `buttonClicked:`.
    void ButtonClicked(COVRebarView& button);
    /// `performListCommand:`: whether the entry ran.
    bool PerformListCommand(const std::string& command);
    /// `showDropDownOf:`: whether a menu popped up.
    bool ShowDropDownOf(COVRebarView& button);
    /// `menuOfPopUp:` (never none: an empty menu for other kinds).
    COVMenu MenuOfPopUp(int32_t kind);
    /// `menuForEvent:` of the area at (x, y) of the area.
    COVMenu MenuForEvent(double x, double y);
    /// `menuForEvent:` of a button; none when it shows no menu.
    COVRebarButtonMenu ButtonMenuForEvent(COVRebarView& button, double x, double y);
    std::optional<COVToolbarListMenu> FavoriteMenu(const COVRebarView& button);
    std::optional<COVToolbarListMenu> SnipMenu(const COVRebarView& button);
    std::optional<COVToolbarListMenu> AIMenu(const COVRebarView& button);
    std::optional<COVToolbarListMenu> ToolMenu(const COVRebarView& button);
    std::optional<COVToolbarListMenu> MacroMenu(const COVRebarView& button);
    /// `assignKeyboardShortcut:` (beeps for a button without a command or outside a document).
    void AssignKeyboardShortcut(const std::string& command);
    /// `toolPropertiesOfButton:`.
    void ToolPropertiesOfButton(int64_t index);

private:
    /// The button's validation item: its action, tag, object and command ID.
    static COVMenuItem ValidationItemOf(const COVRebarView& button);
    bool ValidateView(COVRebarView& view, bool active);

    COVRebar& m_rebar;
    IOVToolbarActionsHost& m_host;
    IOVToolbarLists& m_lists;
    std::vector<COVRebarView*> m_changed;  // not drawn yet
};
