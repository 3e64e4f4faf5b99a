// The toolbar area's buttons at work (see toolbar_clicks.h).

#include "app/commands/toolbar/toolbar_clicks.h"

#include "app/commands/keys/key_strings.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace {

// Keeps toolbar buttons in step with the application, carries out their clicks and builds their
// menus. Validation writes each button's state into its view and collects the changed views until
// TakeChangedViews hands them over. A click goes by the button's item kind first, then by its list
// command, pop-up or action. A list command is one of these prefixes followed by an item's
// identity, which is looked up at the time of use because positions shift. Menu handlers copy what
// they need of the button but hold the host and lists by reference, so those must outlive the
// menu.
constexpr std::string_view PlugInPrefix = "ID_PLUG_IN1:";
constexpr std::string_view ToolPrefix = "ID_TOOL1:";
constexpr std::string_view SnipPrefix = "ID_INSERT_SNIPPET1:";
constexpr std::string_view MacroPrefix = "ID_MACRO1:";

// The caller must have matched the prefix first: substr throws when the command is shorter than
// it. "ID_TOOL1:abc" gives "abc".
std::string AfterPrefix(std::string_view command, std::string_view prefix)
{
    return std::string(command.substr(prefix.size()));
}

// An entry that holds an empty function counts as no handler, as it does in Choose.
bool Has(const COVToolbarListMenu& menu, const std::string& id)
{
    const auto it = menu.handlers.find(id);
    return it != menu.handlers.end() && bool(it->second);
}

// The list menu of a template with the handlers (enabled: the set of IDs allowed).
COVToolbarListMenu BuildListMenu(std::string_view name, std::map<std::string, std::function<void()>, std::less<>> handlers,
                                 const std::optional<std::set<std::string>>& enabled = std::nullopt)
{
    COVToolbarListMenu menu;
    // Moved in before the items are built, because the predicate below looks its IDs up in
    // menu.handlers and would find none otherwise.
    menu.handlers = std::move(handlers);
    menu.items = OVListMenuItemsNamed(name, [&menu](const std::string& id) { return Has(menu, id); }, enabled);
    return menu;
}

// Separators stay even when their neighbours go, so callers tidy them afterwards.
void RemoveIds(std::vector<COVListMenuItem>& items, std::initializer_list<std::string_view> ids)
{
    std::erase_if(items, [&](const COVListMenuItem& item) {
        return !item.separator && std::find(ids.begin(), ids.end(), item.id) != ids.end();
    });
}

void RetitleTerminal(std::vector<COVListMenuItem>& items)
{
    for (COVListMenuItem& item : items)
        if (item.id == "ID_LIST_CMD")
            item.title = OVLocalized("Open Terminal");
}

void DropLeadingSeparators(std::vector<COVListMenuItem>& items)
{
    while (!items.empty() && items.front().separator)
        items.erase(items.begin());
}

// From the last item to the first: a separator goes when it is first, last, or follows another.
void CleanSeparators(std::vector<COVListMenuItem>& items)
{
    // Going backwards, each test sees what is left after the later erasures. From separator, A,
    // separator, separator: index 3 goes as last, then index 2 is last and goes, A stays, and
    // index 0 goes as first.
    for (size_t i = items.size(); i-- > 0;) {
        if (!items[i].separator)
            continue;
        if (i == 0 || i + 1 == items.size() || items[i - 1].separator)
            items.erase(items.begin() + ptrdiff_t(i));
    }
}

// A folder favourite is its own folder; for a file such as "/a/b.txt" the answer is "/a".
std::string FolderOf(const COVToolbarFavorite& favorite)
{
    return favorite.folder ? favorite.path : std::filesystem::path(favorite.path).parent_path().string();
}

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: it would match at each position
// and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Puts the title in by plain text replacement, not by printf formatting, so percent signs in a
// title stay as typed. The English question stands in when the resource string is empty.
std::string RemoveQuestion(const std::string& title)
{
    std::string question = OVResourceString(2629);
    if (question.empty())
        question = "Are you sure you want to delete '%s'?";
    return ReplaceAll(question, "%s", title);
}

}  // namespace

// A handler alone is not enough: an id whose item was taken out of items, or is disabled, answers
// false and runs nothing. True means that the handler ran, not that its action succeeded, since a
// handler returns no result.
bool COVToolbarListMenu::Choose(const std::string& id) const
{
    const auto it = handlers.find(id);
    if (it == handlers.end() || !it->second)
        return false;
    const bool enabled = std::any_of(items.begin(), items.end(),
                                     [&](const COVListMenuItem& item) { return item.id == id && item.enabled; });
    if (!enabled)
        return false;
    it->second();
    return true;
}

// Turns a lasting identity into the position it has in this list now. With duplicates the first
// wins; -1 means that the item is gone.
int64_t OVToolbarIndexOfIdentity(const std::vector<COVToolbarListEntry>& entries, const std::string& identity)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].identity == identity)
            return int64_t(i);
    return -1;
}

// Maps the twelve consecutive styles to rows 0 to 11 (23258 gives 2) and the separate 23273 to row
// 12. Any other style gives -1, the value ValidateView also uses for no selection.
int64_t OVMarkdownComboIndexOf(int64_t style)
{
    if (style >= 23256 && style <= 23267)
        return style - 23256;
    return style == 23273 ? 12 : -1;
}

// A band without a row in the table gives no item, and MenuForEvent then adds neither the item nor
// its separator.
std::optional<COVMenuItem> OVToolbarCustomizeItemOf(int64_t band)
{
    struct CRow {
        int64_t band;
        const char* id;
        const char* action;
        const char* object;
        int64_t tag;
    };
    // The customizePage: rows name their dialog page in object. Tools and macros have actions of
    // their own and leave it empty.
    static const CRow Rows[] = {
        {int64_t(OVToolbarBandCsv), "ID_CUSTOMIZE_SV", "customizePage:", "IDD_CUSTOMIZE_CSV", 0},
        {OVToolbarBandFavorites, "ID_CUSTOMIZE_FAVORITES", "customizePage:", "IDD_CUSTOMIZE_FAVORITES", 0},
        {OVToolbarBandSnippets, "ID_CUSTOMIZE_SNIPPETS", "customizePage:", "IDD_CUSTOMIZE_SNIPPETS", 0},
        {OVToolbarBandTools, "ID_CUSTOMIZE_TOOLS", "customizeTools:", "", 0},
        {OVToolbarBandMacros, "ID_CUSTOMIZE_MACRO", "customizeMacros:", "", -1},
        {OVToolbarBandMarkers, "ID_CUSTOMIZE_MARKERS", "customizePage:", "IDD_CUSTOMIZE_MARKERS", 0},
        {OVToolbarBandTabs, "ID_CUSTOMIZE_TAB", "customizePage:", "IDD_CUSTOMIZE_TAB", 0},
    };
    // No band at all counts as the Tabs band.
    const int64_t which = band < 0 ? int64_t(OVToolbarBandTabs) : band;
    for (const CRow& row : Rows) {
        if (row.band != which)
            continue;
        COVMenuItem item;
        item.title = OVKeyboard::TitleOfCommand(row.id) + "...";
        item.identifier = row.id;
        item.action = row.action;
        item.object = COVCommandObject(std::string(row.object));
        item.tag = row.tag;
        return item;
    }
    return std::nullopt;
}

COVMenu OVToolbarsMenu(const std::function<std::optional<COVMenu>(const std::string&)>& namedMenu)
{
    // Without a lookup function or a named menu the result starts empty. Neither anchor item is
    // then found, so nothing is inserted below.
    std::optional<COVMenu> named = namedMenu ? namedMenu("IDR_REBAR_MENU") : std::nullopt;
    COVMenu menu = named ? std::move(*named) : COVMenu{};
    for (size_t i = 0; i < menu.items.size(); ++i) {
        if (menu.items[i].identifier != "ID_TOOLBAR1")
            continue;
        COVMenuItem sort;
        sort.title = OVResourceString(1038);
        if (sort.title.empty())
            sort.title = "Sort";
        sort.action = "toggleToolbarBand:";
        sort.tag = OVToolbarBandSort;
        // Inserting moves the later items, and the loop ends here, so just the first matching item
        // gets a Sort item after it.
        menu.items.insert(menu.items.begin() + ptrdiff_t(i) + 1, std::move(sort));
        break;
    }
    // After the bars, where the filter and find bars stand: in the area or above the text.
    for (size_t i = 0; i < menu.items.size(); ++i) {
        if (menu.items[i].identifier != "ID_SHOW_CELL_BAR")
            continue;
        std::vector<COVMenuItem> placements;
        for (const auto& [title, band] : {std::pair<const char*, OVToolbarBand>{"Filter Bar in Toolbar Area", OVToolbarBandFilter},
                                          std::pair<const char*, OVToolbarBand>{"Find Bar in Toolbar Area", OVToolbarBandFind}}) {
            COVMenuItem item;
            item.title = OVLocalized(title);
            item.action = "toggleToolbarBand:";
            item.tag = band;
            placements.push_back(std::move(item));
        }
        // Inserted as a group, which keeps the filter bar's item before the find bar's.
        menu.items.insert(menu.items.begin() + ptrdiff_t(i) + 1, placements.begin(), placements.end());
        break;
    }
    // Must come after the Sort item was inserted: the user toolbars are placed behind that item,
    // and without it they are left out.
    OVUpdateUserToolbarItems(menu);
    return menu;
}

// Each entry's id is its number of columns, and the tag carries both that number and the indent
// choice: id "4" gives tag 4, or 1004 for indent. OVTabColumnsOfTag takes the tag apart again, so
// the offset of 1000 must match there.
COVMenu OVTabColumnsMenu(bool indent, const std::optional<std::vector<COVMenuEntry>>& entries)
{
    COVMenu menu;
    if (!entries)
        return menu;
    for (const COVMenuEntry& entry : *entries) {
        int64_t columns = 0;
        const char* end = entry.id.data() + entry.id.size();
        const auto [at, error] = std::from_chars(entry.id.data(), end, columns);
        // The whole id must be a number. For "4x" the parse succeeds but stops before the end, so
        // the entry is skipped, as are an empty id and a number too large for int64_t.
        if (entry.kind != COVMenuEntry::Kind::Item || entry.id.empty() || error != std::errc() || at != end)
            continue;
        COVMenuItem item;
        item.title = OVDialogText(entry.title);  // "&2" shows as "2"
        item.action = "setTabColumns:";
        item.tag = columns + (indent ? 1000 : 0);
        menu.items.push_back(std::move(item));
    }
    return menu;
}

COVMenu OVTabColumnsMenu(bool indent)
{
    return OVTabColumnsMenu(indent, OVDialogTemplate::MenuNamed("IDR_TAB_COLUMN_POPUP"));
}

// Undoes the tag made by OVTabColumnsMenu and checks the range, which the menu does not. Tag 8 is
// 8 columns, 1008 is 8 columns of indent; 0, 101 to 1000 and 1101 upwards answer nothing.
std::optional<COVTabColumnsChoice> OVTabColumnsOfTag(int64_t tag)
{
    COVTabColumnsChoice choice;
    choice.indent = tag >= 1000;
    const int64_t columns = choice.indent ? tag - 1000 : tag;
    if (columns < 1 || columns > 100)
        return std::nullopt;
    choice.columns = int32_t(columns);
    return choice;
}

void OVResolveMenuTargets(COVMenu&)
{
    // The application's actions have one target each and its performers send the edit and
    // pane commands to the focused pane: there is no responder chain to search.
}

// Moves a prompt to an insertion point counted in the list as it was before the move. False means
// that from is out of range; a move that changes nothing still answers true.
bool OVAIMovePrompt(IOVToolbarLists& lists, uint64_t from, uint64_t to)
{
    const std::vector<COVToolbarListEntry> prompts = lists.Prompts();
    if (from >= prompts.size())
        return false;
    std::vector<COVToolbarListEntry> moved = prompts;
    COVToolbarListEntry prompt = moved[size_t(from)];
    moved.erase(moved.begin() + ptrdiff_t(from));
    // Taking the prompt out shifts the later positions down by one. In A, B, C, moving 0 to 2
    // leaves B, C, makes the target 1 and gives B, A, C.
    if (from < to)
        --to;
    // A target past the end is held to the end, so the prompt becomes the last one.
    moved.insert(moved.begin() + ptrdiff_t(std::min<uint64_t>(to, moved.size())), std::move(prompt));
    const auto names = [](const std::vector<COVToolbarListEntry>& list) {
        std::vector<std::string> out;
        for (const COVToolbarListEntry& e : list)
            out.push_back(e.identity);
        return out;
    };
    // Dropping a prompt on its own place, with to equal to from or from + 1, gives the same order
    // and is not stored. Just the identities are compared, not the titles or commands.
    if (names(moved) != names(prompts))
        lists.StorePrompts(moved);
    return true;
}

// ---- validation ----

COVMenuItem COVRebarActions::ValidationItemOf(const COVRebarView& button)
{
    // Both validation and the click send this same item, so the command that was checked and the
    // command that runs are described alike.
    COVMenuItem item;
    item.title = button.title;
    item.action = button.action;
    item.tag = button.tag;
    item.object = button.object;
    item.identifier = button.commandID.empty() ? button.identifier : button.commandID;
    return item;
}

// Writes the fresh state into the view and answers whether it differs from before. An inactive
// window disables the buttons, except AI prompts, which depend on the lists alone.
bool COVRebarActions::ValidateView(COVRebarView& view, bool active)
{
    const bool wasEnabled = view.enabled;
    const int64_t wasState = view.state;
    const int64_t wasSelected = view.selected;
    // Matched by identifier before the test of the kind, so it is updated whatever its kind. Its
    // change is judged by the selected row, not by state.
    if (view.identifier == "ID_MARKDOWN_STYLE") {
        bool enabled = false;
        std::optional<int64_t> style = active ? m_host.MarkdownComboStyle(enabled) : std::nullopt;
        view.enabled = style && enabled;
        // The row follows the style even while the combo is disabled. No style, as when the window
        // is inactive, clears the selection.
        view.selected = style ? OVMarkdownComboIndexOf(*style) : -1;
        return view.enabled != wasEnabled || view.selected != wasSelected;
    }
    // Chevrons and views that are not buttons keep their values and never count as changed here.
    if (view.kind != OVRebarViewKind::Button || view.chevron)
        return false;
    bool enabled = false;
    bool on = false;
    switch (view.itemKind) {
    case OVRebarItemKind::AIPrompt:
        enabled = m_lists.AIItemsEnabled();
        break;
    case OVRebarItemKind::Tool:
        enabled = active;
        break;
    case OVRebarItemKind::Macro: {
        bool checked = false;
        // MacroStatus stands before the test of active so that it is called, and can set checked,
        // in an inactive window too. Swapping the two operands would lose the check mark there.
        enabled = m_lists.MacroStatus(view.macroStatusCommand, checked) && active;
        on = checked;
        break;
    }
    case OVRebarItemKind::Snip:
        enabled = active && m_lists.SnipEnabled(view.itemIndex, m_host.Document());
        break;
    case OVRebarItemKind::PlugIn: {
        bool checked = false;
        // Unlike a macro, a plug-in is not asked about while the window is inactive, so its button
        // then shows as unchecked.
        if (active) {
            enabled = m_lists.PlugInStatus(view.itemIdentity, checked);
            on = checked;
        }
        break;
    }
    case OVRebarItemKind::Favorite:
        enabled = active;
        break;
    case OVRebarItemKind::None:
        // A button of no item kind may still stand for a list item, named by its command. The
        // prefix chooses the same question that the item's own button would ask.
        if (!view.listCommand.empty()) {
            const std::string& c = view.listCommand;
            if (c.starts_with(PlugInPrefix)) {
                bool checked = false;
                if (active) {
                    enabled = m_lists.PlugInStatus(AfterPrefix(c, PlugInPrefix), checked);
                    on = checked;
                }
            } else if (c.starts_with(SnipPrefix)) {
                // The command names the snippet by identity while SnipEnabled takes a position, so
                // the list is searched at each validation.
                enabled = active && m_lists.SnipEnabled(OVToolbarIndexOfIdentity(m_lists.Snippets(), AfterPrefix(c, SnipPrefix)),
                                                        m_host.Document());
            } else if (c.starts_with(MacroPrefix)) {
                bool checked = false;
                // MacroStatus takes the whole command with its prefix, whereas PlugInStatus takes
                // the bare name.
                enabled = m_lists.MacroStatus(c, checked) && active;
                on = checked;
            } else {
                enabled = active;
            }
        } else if (!view.action.empty()) {
            // No answer from the host means disabled, and an answer without a check value means
            // unchecked.
            if (active) {
                const std::optional<COVCommandState> state = m_host.ValidateItem(ValidationItemOf(view));
                enabled = state && state->enabled;
                on = state && state->checked.value_or(false);
            }
        } else {
            // Neither a list command nor an action is left to ask about, as with a button that
            // just opens a pop-up, so the active window decides.
            enabled = active;
        }
        break;
    }
    view.enabled = enabled;
    view.state = on ? 1 : 0;
    return view.enabled != wasEnabled || view.state != wasState;
}

// Checks each view of each band and answers those that changed in this pass. Callers here drop
// that answer, so the changes are also kept in m_changed.
std::vector<COVRebarView*> COVRebarActions::ValidateButtons()
{
    const bool active = m_host.WindowActive();
    // Comes once before the views are walked, and is left out for an inactive window, where
    // ValidateView asks the host nothing about commands.
    if (active)
        m_host.BeginValidation();
    std::vector<COVRebarView*> changed;
    for (const std::vector<COVRebarViewPtr>& band : m_rebar.Bands())
        for (const COVRebarViewPtr& view : band)
            if (ValidateView(*view, active))
                changed.push_back(view.get());
    // Several passes may add up before the views are taken, so a view can stand here more than
    // once.
    m_changed.insert(m_changed.end(), changed.begin(), changed.end());
    return changed;
}

// Walks the bands as they are now instead of answering m_changed itself. That drops the
// duplicates, puts the views in band order and leaves out pointers whose views have since gone
// from the bands.
std::vector<COVRebarView*> COVRebarActions::TakeChangedViews()
{
    std::vector<COVRebarView*> views;
    if (m_changed.empty())
        return views;
    // binary_search below needs the sorted order. The stored pointers are compared but not
    // followed, as their views may no longer exist.
    std::sort(m_changed.begin(), m_changed.end());
    for (const std::vector<COVRebarViewPtr>& band : m_rebar.Bands())
        for (const COVRebarViewPtr& view : band)
            if (std::binary_search(m_changed.begin(), m_changed.end(), view.get()))
                views.push_back(view.get());
    m_changed.clear();
    return views;
}

// ---- clicks ----

void COVRebarActions::ButtonClicked(COVRebarView& button)
{
    m_host.CloseStartWindow();
    // Read after the start window was closed, so the item works on the document that is current
    // then.
    const uint64_t document = m_host.Document();
    switch (button.itemKind) {
    case OVRebarItemKind::Favorite: {
        button.state = 0;
        // The button holds a copy of the favourite's data, so the stored one is looked up by path,
        // line and column. A favourite removed since the bar was built just beeps.
        const std::vector<COVToolbarFavorite> favorites = m_lists.Favorites();
        const auto it = std::find_if(favorites.begin(), favorites.end(), [&](const COVToolbarFavorite& f) {
            return f.path == button.itemIdentity && f.line == button.itemLine && f.column == button.itemColumn;
        });
        if (it == favorites.end() || !m_lists.OpenFavorite(*it))
            m_host.Beep();
        return;
    }
    case OVRebarItemKind::PlugIn:
        // Its state is not set to 0 as for the other kinds: a plug-in may be checked, and the
        // validation that follows sets the mark.
        m_lists.RunPlugIn(button.itemIdentity);
        ValidateButtons();
        return;
    case OVRebarItemKind::AIPrompt:
        button.state = 0;
        if (!m_lists.RunPrompt(button.itemIndex, document))
            m_host.Beep();
        return;
    case OVRebarItemKind::Tool:
        button.state = 0;
        if (!m_lists.RunTool(button.itemIndex, document))
            m_host.Beep();
        return;
    case OVRebarItemKind::Macro:
        button.state = 0;
        // Needs macros to be idle, a different test from the MacroRunning one in
        // PerformListCommand.
        if (!m_lists.MacroIdle()) {
            m_host.Beep();
            return;
        }
        m_lists.RunMacro(button.itemIndex);
        ValidateButtons();
        return;
    case OVRebarItemKind::Snip:
        button.state = 0;
        if (!m_lists.InsertSnip(button.itemIndex, document))
            m_host.Beep();
        return;
    case OVRebarItemKind::None:
        break;
    }
    // The list command comes before the pop-up and the pop-up before the action, so a button that
    // has several uses the first of them.
    if (!button.listCommand.empty()) {
        if (!PerformListCommand(button.listCommand))
            m_host.Beep();
    } else if (button.popUp != 0) {
        // The pop-up path returns without validating, unlike the list command and action paths.
        button.state = 0;
        COVMenu menu = MenuOfPopUp(button.popUp);
        OVResolveMenuTargets(menu);
        m_host.PopUpBelow(button, menu, false);
        return;
    } else if (!button.action.empty()) {
        // The activation path validates the command again now and records it for Repeat.
        m_host.SendCommand(ValidationItemOf(button));
    }
    // The command may have changed which buttons are enabled or checked, so they are all checked
    // again, even after a beep.
    ValidateButtons();
}

// The prefix picks the list, and the identity after it is turned into a current position. False
// means that the item is gone, unavailable or could not run, and ButtonClicked then beeps.
bool COVRebarActions::PerformListCommand(const std::string& c)
{
    const uint64_t document = m_host.Document();
    if (c.starts_with(PlugInPrefix)) {
        const std::string name = AfterPrefix(c, PlugInPrefix);
        bool checked = false;
        // A plug-in whose status is not enabled is not run. The checked value is needed for the
        // call but not used.
        return m_lists.PlugInStatus(name, checked) && m_lists.RunPlugIn(name);
    }
    if (c.starts_with(ToolPrefix)) {
        const int64_t index = OVToolbarIndexOfIdentity(m_lists.Tools(), AfterPrefix(c, ToolPrefix));
        return index >= 0 && m_lists.RunTool(index, document);
    }
    if (c.starts_with(SnipPrefix)) {
        const int64_t index = OVToolbarIndexOfIdentity(m_lists.Snippets(), AfterPrefix(c, SnipPrefix));
        return index >= 0 && m_lists.InsertSnip(index, document);
    }
    // A macro: it may start while another is being recorded, not while one runs.
    const int64_t index = c.starts_with(MacroPrefix) ? OVToolbarIndexOfIdentity(m_lists.Macros(), AfterPrefix(c, MacroPrefix))
                                                     : -1;
    // A command with none of the known prefixes also ends here, with index -1.
    if (index < 0 || m_lists.MacroRunning())
        return false;
    m_lists.RunMacro(index);
    return true;
}

// Answers whether a menu was shown. A disabled button or an empty menu shows nothing.
bool COVRebarActions::ShowDropDownOf(COVRebarView& button)
{
    // Brings enabled up to date before the test below, which would otherwise go by the last
    // validation.
    ValidateButtons();
    if (!button.enabled)
        return false;
    COVMenu menu;
    // This menu is built by the host for either tabs or indents, told apart by the button's
    // identifier. Other names are looked up as they stand.
    if (button.dropDownMenu == "IDR_TAB_COLUMN_POPUP") {
        menu = m_host.TabColumnsMenu(button.identifier == "ID_INDENT_COLUMN_POPUP");
    } else if (std::optional<COVMenu> named = m_host.NamedMenu(button.dropDownMenu)) {
        menu = std::move(*named);
    }
    if (menu.items.empty())
        return false;
    OVResolveMenuTargets(menu);
    m_host.PopUpBelow(button, menu, true);
    return true;
}

// Kinds other than 1 and 2, and a named menu that is not found, give an empty menu.
COVMenu COVRebarActions::MenuOfPopUp(int32_t kind)
{
    const char* name = kind == 2 ? "IDR_HEADING_POPUP" : kind == 1 ? "IDR_SV_SEP_POPUP" : nullptr;
    if (!name)
        return {};
    std::optional<COVMenu> menu = m_host.NamedMenu(name);
    return menu ? std::move(*menu) : COVMenu{};
}

// Builds the Toolbars menu afresh for each call and adds the customize item of the band under the
// point. The point must be in the coordinates that BandAt expects.
COVMenu COVRebarActions::MenuForEvent(double x, double y)
{
    COVMenu menu = OVToolbarsMenu([this](const std::string& name) { return m_host.NamedMenu(name); });
    if (std::optional<COVMenuItem> customize = OVToolbarCustomizeItemOf(m_rebar.BandAt(x, y))) {
        menu.items.push_back(COVMenuItem::Separator());
        menu.items.push_back(std::move(*customize));
    }
    OVResolveMenuTargets(menu);
    return menu;
}

// Fills either list or area. Favourites, snippets and tools answer their list menu whatever it
// holds, so a stale snippet or tool position leaves both unset; macros and AI prompts fall back to
// the area's menu instead.
COVRebarButtonMenu COVRebarActions::ButtonMenuForEvent(COVRebarView& button, double x, double y)
{
    COVRebarButtonMenu result;
    switch (button.itemKind) {
    case OVRebarItemKind::Favorite:
        result.list = FavoriteMenu(button);
        return result;
    case OVRebarItemKind::Snip:
        result.list = SnipMenu(button);
        return result;
    case OVRebarItemKind::Tool:
        result.list = ToolMenu(button);
        return result;
    case OVRebarItemKind::Macro:
        if ((result.list = MacroMenu(button)))
            return result;
        break;
    case OVRebarItemKind::AIPrompt:
        if ((result.list = AIMenu(button)))
            return result;
        break;
    default:
        break;
    }
    // The point is relative to the button, so the frame's origin is added: x 5 in a button at 40
    // asks for the band at 45.
    COVMenu menu = MenuForEvent(button.frame.x + x, button.frame.y + y);
    if (!button.commandID.empty()) {
        const std::optional<std::string> title = OVCommandTitle("ID_LIST_ASSIGN_KEY");
        COVMenuItem assign;
        assign.title = OVDialogText(title && !title->empty() ? *title : std::string("Assign Keyboard Shortcut..."));
        assign.action = "assignKeyboardShortcut:";
        assign.identifier = "ID_LIST_ASSIGN_KEY";
        assign.object = COVCommandObject(button.commandID);
        // Both inserts go to the front, so the separator goes in first and the assign item then
        // lands above it.
        menu.items.insert(menu.items.begin(), COVMenuItem::Separator());
        menu.items.insert(menu.items.begin(), std::move(assign));
    }
    result.area = std::move(menu);
    return result;
}

std::optional<COVToolbarListMenu> COVRebarActions::FavoriteMenu(const COVRebarView& button)
{
    // The folder flag starts as false and is taken from the matching stored favourite. It stays
    // false when none matches, and FolderOf then uses the parent of the path.
    COVToolbarFavorite favorite{button.itemIdentity, button.itemLine, button.itemColumn, false};
    for (const COVToolbarFavorite& f : m_lists.Favorites())
        if (f == favorite)
            favorite.folder = f.folder;
    IOVToolbarActionsHost& host = m_host;
    IOVToolbarLists& lists = m_lists;
    std::map<std::string, std::function<void()>, std::less<>> handlers;
    handlers["ID_LIST_OPEN"] = [&host, &lists, favorite] {
        host.CloseStartWindow();
        if (!lists.OpenFavorite(favorite))
            host.Beep();
    };
    handlers["ID_LIST_REMOVE"] = [&lists, favorite] {
        // The same favourite, else one with its path, line and column: a favourite's identity is those three.
        std::vector<COVToolbarFavorite> list = lists.Favorites();
        const auto it = std::find(list.begin(), list.end(), favorite);
        if (it == list.end())
            return;
        list.erase(it);
        lists.StoreFavorites(list);
    };
    handlers["ID_LIST_OPEN_FOLDER"] = [&host, favorite] { host.OpenPanelIn(FolderOf(favorite)); };
    handlers["ID_LIST_EXPLORER"] = [&host, favorite] { host.RevealFile(favorite.path); };
    handlers["ID_LIST_CMD"] = [&host, favorite] { host.OpenTerminalIn(FolderOf(favorite)); };
    handlers["ID_LIST_COPY"] = [&host, favorite] { host.CopyText(favorite.path); };
    COVToolbarListMenu menu = BuildListMenu("IDR_LIST_MENU", std::move(handlers));
    RemoveIds(menu.items, {"ID_LIST_PIN", "ID_LIST_UNPIN", "ID_LIST_POWERSHELL"});
    RetitleTerminal(menu.items);
    // Comes after the removals, which can leave separators side by side or at the ends.
    CleanSeparators(menu.items);
    return menu;
}

std::optional<COVToolbarListMenu> COVRebarActions::SnipMenu(const COVRebarView& button)
{
    const std::vector<COVToolbarListEntry> snippets = m_lists.Snippets();
    if (button.itemIndex < 0 || button.itemIndex >= int64_t(snippets.size()))
        return std::nullopt;
    // The serial and title as the band showed them: the position is looked up afresh each time.
    const std::string serial = button.itemIdentity.empty() ? snippets[size_t(button.itemIndex)].identity : button.itemIdentity;
    // The title is found by serial rather than by the button's position, which may now hold
    // another snippet. It stays empty if the serial is no longer listed.
    const int64_t now = OVToolbarIndexOfIdentity(snippets, serial);
    const std::string title = now >= 0 ? snippets[size_t(now)].title : std::string();
    IOVToolbarActionsHost& host = m_host;
    IOVToolbarLists& lists = m_lists;
    const auto current = [&lists, serial] { return OVToolbarIndexOfIdentity(lists.Snippets(), serial); };
    std::map<std::string, std::function<void()>, std::less<>> handlers;
    handlers["ID_LIST_REMOVE"] = [&host, &lists, current, title] {
        if (!host.Confirm(RemoveQuestion(title)))
            return;
        // The position is looked up after the question was answered, as the list may have changed
        // while it stood open. A snippet already gone removes nothing.
        if (const int64_t at = current(); at >= 0)
            lists.RemoveSnip(at);
    };
    // If the snippet is gone, current answers -1, the same argument that the general customize
    // item below passes.
    handlers["ID_TOOL_PROPERTIES"] = [&lists, current] { lists.CustomizeSnip(current()); };
    handlers["ID_CUSTOMIZE_SNIPPETS"] = [&lists] { lists.CustomizeSnip(-1); };
    COVToolbarListMenu menu = BuildListMenu("IDR_LIST_SNIP", std::move(handlers));
    RemoveIds(menu.items, {"ID_LIST_OPEN"});
    DropLeadingSeparators(menu.items);
    return menu;
}

std::optional<COVToolbarListMenu> COVRebarActions::AIMenu(const COVRebarView& button)
{
    const std::vector<COVToolbarListEntry> prompts = m_lists.Prompts();
    // No menu for a position outside the list, as when prompts were removed after the band was
    // built.
    if (button.itemIndex < 0 || button.itemIndex >= int64_t(prompts.size()))
        return std::nullopt;
    const int64_t index = button.itemIndex;
    const std::string name = prompts[size_t(index)].identity;
    IOVToolbarActionsHost& host = m_host;
    IOVToolbarLists& lists = m_lists;
    std::map<std::string, std::function<void()>, std::less<>> handlers;
    handlers["ID_NEW_PROMPT"] = [&lists, index] { lists.NewPromptFrom(index); };
    handlers["ID_LIST_REMOVE"] = [&host, &lists, index, name] {
        if (!host.Confirm(RemoveQuestion(name)))
            return;
        std::vector<COVToolbarListEntry> list = lists.Prompts();
        // Position and name must both still match after the question. If index 2 was "Fix" and now
        // holds "Sum", nothing is removed.
        if (index >= int64_t(list.size()) || list[size_t(index)].identity != name)
            return;
        list.erase(list.begin() + ptrdiff_t(index));
        lists.StorePrompts(list);
    };
    handlers["ID_TOOL_PROPERTIES"] = [&lists, index] { lists.CustomizePrompt(index); };
    handlers["ID_CUSTOMIZE_AI_LIST"] = [&lists] { lists.CustomizePrompt(-1); };
    // The allowed IDs are listed explicitly because a new prompt depends on the AI items being
    // enabled, while removing and customizing do not.
    std::set<std::string> enabled{"ID_LIST_REMOVE", "ID_TOOL_PROPERTIES", "ID_CUSTOMIZE_AI_LIST"};
    if (m_lists.AIItemsEnabled())
        enabled.insert("ID_NEW_PROMPT");
    COVToolbarListMenu menu = BuildListMenu("IDR_LIST_AI", std::move(handlers), enabled);
    // No menu rather than an empty one, so that ButtonMenuForEvent falls back to the area's menu.
    if (menu.items.empty())
        return std::nullopt;
    return menu;
}

std::optional<COVToolbarListMenu> COVRebarActions::ToolMenu(const COVRebarView& button)
{
    const std::vector<COVToolbarListEntry> tools = m_lists.Tools();
    if (button.itemIndex < 0 || button.itemIndex >= int64_t(tools.size()))
        return std::nullopt;
    const int64_t index = button.itemIndex;
    const std::string& command = tools[size_t(index)].command;
    // A command that needs a document to expand names no file; nor does a web address.
    std::string file;
    if (command.find("$(") == std::string::npos) {
        const COVToolCommandKind kind = m_lists.ToolCommandKind(command);
        if (kind.kind != 0 && kind.kind != 3)
            file = kind.filePath;
    }
    IOVToolbarActionsHost& host = m_host;
    std::map<std::string, std::function<void()>, std::less<>> handlers;
    // With no file these two handlers are left out, and the filter below then drops their items
    // from the menu.
    if (!file.empty()) {
        handlers["ID_LIST_EXPLORER"] = [&host, file] { host.RevealFile(file); };
        handlers["ID_LIST_COPY"] = [&host, file] { host.CopyText(file); };
    }
    const std::string commandID = button.commandID;
    // This handler and the next capture this, so the COVRebarActions object must also outlive the
    // menu.
    handlers["ID_LIST_ASSIGN_KEY"] = [this, commandID] { AssignKeyboardShortcut(commandID); };
    handlers["ID_TOOL_PROPERTIES"] = [this, index] { ToolPropertiesOfButton(index); };
    COVToolbarListMenu menu = BuildListMenu("IDR_LIST_MACRO", handlers);
    // The properties item is taken out even though it has a handler, because it is added again at
    // the end under its own separator.
    std::erase_if(menu.items, [&](const COVListMenuItem& item) {
        return !item.separator && (item.id == "ID_TOOL_PROPERTIES" || !Has(menu, item.id));
    });
    // The properties item takes its title from the snippet menu's template (its last such entry).
    std::string properties;
    for (const COVListMenuItem& item : OVListMenuItemsNamed("IDR_LIST_SNIP", [](const std::string&) { return true; }, {}))
        if (item.id == "ID_TOOL_PROPERTIES")
            properties = item.title;
    COVListMenuItem separator;
    separator.separator = true;
    menu.items.push_back(separator);
    menu.items.push_back({false, properties.empty() ? OVLocalized("Properties") : properties, "ID_TOOL_PROPERTIES", true});
    DropLeadingSeparators(menu.items);
    // The added separator may follow one from the template. Copy, separator, separator, Properties
    // becomes Copy, separator, Properties. Stopping at index 1 keeps i - 1 in range, and no
    // separator is last because Properties is.
    for (size_t i = menu.items.size(); i-- > 1;)
        if (menu.items[i].separator && menu.items[i - 1].separator)
            menu.items.erase(menu.items.begin() + ptrdiff_t(i));
    return menu;
}

std::optional<COVToolbarListMenu> COVRebarActions::MacroMenu(const COVRebarView& button)
{
    const std::vector<COVToolbarListEntry> macros = m_lists.Macros();
    if (button.itemIndex < 0 || button.itemIndex >= int64_t(macros.size()))
        return std::nullopt;
    const int64_t index = button.itemIndex;
    // A macro's identity serves as its file path here, and the folder items use that path's
    // parent.
    const std::string file = macros[size_t(index)].identity;
    const std::string folder = std::filesystem::path(file).parent_path().string();
    IOVToolbarActionsHost& host = m_host;
    IOVToolbarLists& lists = m_lists;
    std::map<std::string, std::function<void()>, std::less<>> handlers;
    handlers["ID_LIST_OPEN"] = [&host, file] { host.OpenFile(file); };
    handlers["ID_LIST_SET_DEFAULT"] = [&lists, file] { lists.SetCurrentMacro(file); };
    handlers["ID_LIST_REMOVE"] = [&lists, index, file] {
        const std::vector<COVToolbarListEntry> list = lists.Macros();
        // There is no question before the removal, but the position must still hold the same file;
        // otherwise the list stays as it is.
        if (index < int64_t(list.size()) && list[size_t(index)].identity == file)
            lists.RemoveMacro(index);
    };
    handlers["ID_LIST_OPEN_FOLDER"] = [&host, folder] { host.OpenPanelIn(folder); };
    handlers["ID_LIST_EXPLORER"] = [&host, file] { host.RevealFile(file); };
    handlers["ID_LIST_CMD"] = [&host, folder] { host.OpenTerminalIn(folder); };
    handlers["ID_LIST_COPY"] = [&host, file] { host.CopyText(file); };
    const std::string commandID = button.commandID;
    handlers["ID_LIST_ASSIGN_KEY"] = [this, commandID] { AssignKeyboardShortcut(commandID); };
    COVToolbarListMenu menu = BuildListMenu("IDR_LIST_MACRO", std::move(handlers));
    RemoveIds(menu.items, {"ID_LIST_POWERSHELL"});
    RetitleTerminal(menu.items);
    // As with AI prompts, an empty menu gives way to the area's menu.
    if (menu.items.empty())
        return std::nullopt;
    return menu;
}

void COVRebarActions::AssignKeyboardShortcut(const std::string& command)
{
    // Tests from left to right: an empty command or a document of 0 beeps without asking the host
    // to assign anything. A refusal by the host beeps as well.
    if (command.empty() || !m_host.Document() || !m_host.AssignKeyboardShortcut(command))
        m_host.Beep();
}

void COVRebarActions::ToolPropertiesOfButton(int64_t index)
{
    if (!m_lists.ShowToolProperties(index))
        m_host.Beep();
}
