// The toolbar area's buttons at work without the toolkit, over a fake application and a fake
// list host: validation by kind of button as one table; clicks by kind (a command runs through
// the activation path, which validates it again at the click); drop-downs; the context menus
// by band and the toolbars menu; the list menus' edge cases; the AI prompt reorder; and the
// drops as one table, with the refusal of a drag whose list changed since it began.

#include "app/commands/command_registry.h"
#include "app/commands/command_table.h"
#include "app/commands/toolbar/toolbar_area.h"
#include "app/commands/toolbar/toolbar_clicks.h"
#include "app/commands/toolbar/toolbar_drops.h"
#include "app/commands/toolbar/toolbar_layout.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/settings/user_defaults.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

namespace {

// The lists, kept in memory; every store and run is logged.
class CFakeLists : public IOVToolbarLists {
public:
    // Tests edit these lists directly to play a change made while the area still shows its old
    // buttons, such as a favourite inserted while a drag is under way.
    std::vector<COVToolbarFavorite> favorites;
    std::vector<COVToolbarListEntry> prompts, snippets, tools, macros;
    // The starting values describe an application with nothing in the way: AI items on, no macro
    // recorded or running, each status allowing. A case then flips only the flag it is about.
    bool aiEnabled = true, macroIdle = true, macroRunning = false, macroStatus = true, macroChecked = false;
    bool snipEnabled = true, plugInStatus = true;
    std::map<std::string, COVToolCommandKind> toolKinds;
    std::vector<std::string> log;
    // The counts tell a store that leaves the same order from no store at all, which the lists
    // alone could not show.
    int favoriteStores = 0, promptStores = 0;
    /// Memory runs out at the favourite or macro added after this many, or at the store of
    /// the favourites (placing them) after this many (-1: never).
    int favoritesBeforeNoMemory = -1, macrosBeforeNoMemory = -1, storesBeforeNoMemory = -1;

    // The list is returned by value, so a caller's reordering has no effect here until it comes
    // back through StoreFavorites.
    std::vector<COVToolbarFavorite> Favorites() override { return favorites; }
    bool StoreFavorites(const std::vector<COVToolbarFavorite>& f) override
    {
        // The counter is lowered after the comparison: 0 fails this call, 1 lets one call pass and
        // fails the next. The failing call leaves it at -1, so later calls pass again. The failure
        // is raised before the assignment, so the old list stays whole.
        if (storesBeforeNoMemory >= 0 && storesBeforeNoMemory-- == 0)
            ov::RaiseNoMemory();
        favorites = f;
        ++favoriteStores;
        return true;
    }
    bool AddFavorite(const std::string& path, int64_t line, int64_t column) override
    {
        // Counted before the check for duplicates below, so a path that is already listed uses up
        // one of the allowed calls too.
        if (favoritesBeforeNoMemory >= 0 && favoritesBeforeNoMemory-- == 0)
            ov::RaiseNoMemory();
        // Paths are compared as exact strings. One already listed keeps its place, its line and
        // its column, and false tells the caller that nothing was added.
        for (const COVToolbarFavorite& f : favorites)
            if (f.path == path)
                return false;
        favorites.push_back({path, line, column, false});
        return true;
    }
    bool OpenFavorite(const COVToolbarFavorite& f) override { return Log("open favorite " + f.path); }
    bool AIItemsEnabled() override { return aiEnabled; }
    std::vector<COVToolbarListEntry> Prompts() override { return prompts; }
    bool StorePrompts(const std::vector<COVToolbarListEntry>& p) override
    {
        prompts = p;
        ++promptStores;
        return true;
    }
    // The logged words and the index are compared literally by the tests, so a change of wording
    // here has to be made in their expected lists as well.
    bool RunPrompt(int64_t i, uint64_t) override { return Log("run prompt " + std::to_string(i)); }
    bool NewPromptFrom(int64_t i) override { return Log("new prompt " + std::to_string(i)); }
    bool CustomizePrompt(int64_t i) override { return Log("customize prompt " + std::to_string(i)); }
    std::vector<COVToolbarListEntry> Snippets() override { return snippets; }
    bool SnipEnabled(int64_t, uint64_t) override { return snipEnabled; }
    bool InsertSnip(int64_t i, uint64_t) override { return Log("insert snip " + std::to_string(i)); }
    bool MoveSnip(int64_t from, int64_t to) override { return Move(snippets, from, to); }
    bool AddSnipText(const std::string& text, int64_t at) override
    {
        // The position goes straight into the iterator, so it must lie between 0 and the number of
        // snippets. The title is the dropped text, which the drop table checks.
        snippets.insert(snippets.begin() + at, {"new", text, ""});
        return true;
    }
    bool RemoveSnip(int64_t i) override
    {
        // Logged before the erase, because the identity is read from the entry that is about to
        // go; afterwards the same index would name its neighbour or nothing.
        Log("remove snip " + snippets[size_t(i)].identity);
        snippets.erase(snippets.begin() + i);
        return true;
    }
    bool CustomizeSnip(int64_t i) override { return Log("customize snip " + std::to_string(i)); }
    std::vector<COVToolbarListEntry> Tools() override { return tools; }
    bool RunTool(int64_t i, uint64_t) override { return Log("run tool " + std::to_string(i)); }
    bool MoveTool(int64_t from, int64_t to) override { return Move(tools, from, to); }
    COVToolCommandKind ToolCommandKind(const std::string& command) override
    {
        // Logged so that ListMenus can prove that a command was not classified at all, which the
        // resulting menu alone would not show.
        Log("classify " + command);
        // A command without an entry gets a default-made kind, and the lookup adds that entry to
        // the map.
        return toolKinds[command];
    }
    bool ShowToolProperties(int64_t i) override { return Log("tool properties " + std::to_string(i)); }
    std::vector<COVToolbarListEntry> Macros() override { return macros; }
    bool MacroStatus(const std::string&, bool& checked) override
    {
        // The check mark is handed over even when the status refuses the macro, so the caller gets
        // both answers from one call.
        checked = macroChecked;
        return macroStatus;
    }
    bool MacroIdle() override { return macroIdle; }
    bool MacroRunning() override { return macroRunning; }
    bool RunMacro(int64_t i) override { return Log("run macro " + std::to_string(i)); }
    bool MoveMacro(int64_t from, int64_t to) override { return Move(macros, from, to); }
    bool InsertMacros(const std::vector<std::string>& files, int64_t at) override
    {
        for (const std::string& f : files) {
            // Tested once per file, so the files before the failing one stay in the list. With a
            // limit of 1 and the files a, b and c, a is inserted, b raises and c is not reached.
            if (macrosBeforeNoMemory >= 0 && macrosBeforeNoMemory-- == 0)
                ov::RaiseNoMemory();
            // The position moves on with each file, which keeps the files in the order given: a
            // and b inserted at 2 end up at 2 and 3. Without the step they would come out
            // reversed.
            macros.insert(macros.begin() + at++, {f, f, ""});
        }
        return true;
    }
    bool RemoveMacro(int64_t i) override
    {
        macros.erase(macros.begin() + i);
        return true;
    }
    bool SetCurrentMacro(const std::string& f) override { return Log("current macro " + f); }
    bool PlugInStatus(const std::string&, bool& checked) override
    {
        checked = false;
        return plugInStatus;
    }
    bool RunPlugIn(const std::string& name) override { return Log("run plug-in " + name); }

private:
    bool Log(const std::string& s)
    {
        // Returns true so that an override can log and report success in one expression.
        log.push_back(s);
        return true;
    }
    bool Move(std::vector<COVToolbarListEntry>& list, int64_t from, int64_t to)
    {
        // Copied out first, because the erase on the next line destroys the entry.
        COVToolbarListEntry e = list[size_t(from)];
        list.erase(list.begin() + from);
        // The target is a gap in the list as it was before the removal, so gaps to the right of
        // the entry shift left by one. Moving Grep from 0 to gap 3 in Grep, Site, Notes leaves two
        // entries, lowers the target to 2 and gives Site, Notes, Grep.
        if (from < to)
            --to;
        // A target past the end is cut back to the end instead of running the iterator out of the
        // list.
        list.insert(list.begin() + std::min<int64_t>(to, int64_t(list.size())), e);
        return true;
    }
};

// The application: which actions have a target and what their validation says, what was sent.
class CFakeHost : public IOVToolbarActionsHost {
public:
    bool active = true;
    uint64_t document = 7;
    std::map<std::string, COVCommandState> states;  // by action; absent: no target
    std::optional<int64_t> markdownStyle;
    bool markdownEnabled = true;
    std::map<std::string, COVMenu> named;
    std::map<uint64_t, std::string> savedDocuments;
    bool confirm = true;
    // Passes begun and items asked are counted apart, so a test can show that an inactive window
    // neither starts a pass nor asks about a single item.
    int validations = 0, asked = 0, beeps = 0;
    std::vector<std::string> sent, popped, opened, log;

    bool WindowActive() override { return active; }
    uint64_t Document() override { return document; }
    void BeginValidation() override { ++validations; }
    std::optional<COVCommandState> ValidateItem(const COVMenuItem& item) override
    {
        // Counted before the lookup, so a question about an action without a target counts as
        // well.
        ++asked;
        const auto it = states.find(item.action);
        // No value means that nothing handles the action, which differs from a target that answers
        // with a disabled state. ValidationByKind expects a greyed button for both.
        return it == states.end() ? std::nullopt : std::optional<COVCommandState>(it->second);
    }
    std::optional<int64_t> MarkdownComboStyle(bool& enabled) override
    {
        // Set even when there is no style to return, so the caller can get "enabled" together with
        // "no style"; the Markdown test has a row for that pair.
        enabled = markdownEnabled;
        return markdownStyle;
    }
    void CloseStartWindow() override {}
    bool SendCommand(const COVMenuItem& item) override
    {
        // The activation path validates again at the click.
        const auto it = states.find(item.action);
        // Reads the state as it is now, not what the button last showed. This is how a click on a
        // button that still looks enabled can be refused.
        if (it == states.end() || !it->second.enabled)
            return false;
        // The identifier is recorded rather than the action, so expectations name the button that
        // was clicked.
        sent.push_back(item.identifier);
        return true;
    }
    void Beep() override { ++beeps; }
    std::optional<COVMenu> NamedMenu(const std::string& name) override
    {
        const auto it = named.find(name);
        return it == named.end() ? std::nullopt : std::optional<COVMenu>(it->second);
    }
    COVMenu TabColumnsMenu(bool indent) override
    {
        COVMenu menu;
        menu.items.push_back(Item(indent ? "indent" : "tabs", "setTabColumns:"));
        return menu;
    }
    void PopUpBelow(COVRebarView& button, const COVMenu& menu, bool highlight) override
    {
        // The entry holds the button, whether it was highlighted and the number of items, as in
        // "ID_FILE_OPEN highlighted 1". The menu's contents are not kept.
        popped.push_back(button.identifier + (highlight ? " highlighted " : " ") + std::to_string(menu.items.size()));
    }
    std::optional<std::string> SavedDocumentPath(uint64_t document) override
    {
        // A document missing from the map plays one that was never saved, like tab 42 in the drop
        // table.
        const auto it = savedDocuments.find(document);
        return it == savedDocuments.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool AddDocumentToFavorites(uint64_t) override { return true; }
    bool OpenDroppedFiles(const std::vector<std::string>& files) override
    {
        // Replaces the earlier list instead of adding to it, so only the last call can be checked.
        opened = files;
        return !files.empty();
    }
    void GrantFile(const std::string& file) override { log.push_back("grant " + file); }
    bool AssignKeyboardShortcut(const std::string& command) override
    {
        // Logged before the refusal, so ListMenus can check both the command that was asked for
        // and the beep that follows the false result.
        log.push_back("assign " + command);
        return false;  // the keyboard page does not exist yet
    }
    bool RevealFile(const std::string& path) override { return Log("reveal " + path); }
    bool OpenPanelIn(const std::string& folder) override { return Log("panel " + folder); }
    bool OpenTerminalIn(const std::string& folder) override { return Log("terminal " + folder); }
    bool OpenFile(const std::string& path) override { return Log("open " + path); }
    void CopyText(const std::string& text) override { log.push_back("copy " + text); }
    void TellDropStopped(const std::string& words) override { log.push_back("told " + words); }
    bool Confirm(const std::string& question) override
    {
        // The question goes into the log and the answer is whatever the test put in confirm, so
        // the exact wording can be checked without a dialog.
        log.push_back("ask " + question);
        return confirm;
    }

    // Static, so a test can write menu templates without a host. Title and identifier are the same
    // text, which keeps expected lists short.
    static COVMenuItem Item(const std::string& id, const std::string& action, int64_t tag = 0)
    {
        COVMenuItem item;
        item.title = id;
        item.identifier = id;
        item.action = action;
        item.tag = tag;
        return item;
    }

private:
    bool Log(const std::string& s)
    {
        log.push_back(s);
        return true;
    }
};

// The area, its lists and its application, each a fresh one.
class CToolbarWorld {
public:
    // The path is worked out by the lambda when the store asks for it, so the world must stay at
    // its address and m_home must outlive m_store.
    CToolbarWorld()
        : m_store([this] { return (m_home.Root() / "defaults.json").string(); }), m_rebar(m_areaHost),
          m_actions(m_rebar, m_host, m_lists), m_drops(m_rebar, m_host, m_lists)
    {
        // This setting is shared beyond the object: the world made last supplies the defaults, and
        // destroying a world clears them instead of restoring the earlier ones. Tests that make
        // worlds of their own therefore build and check those, not the fixture's.
        OVToolbarUseDefaults(&m_store);
        // A static local runs its initialiser once in the process, while this constructor runs for
        // each test and each table row. The shared registry thus gets the editor commands a single
        // time.
        static const bool registered = [] {
            OVRegisterEditorCommands(CCommandRegistry::Shared());
            return true;
        }();
        (void)registered;
        // Given to the area before any Build, since the favourite, prompt, snippet, tool and macro
        // buttons come from these lists.
        m_rebar.SetLists(&m_lists);
        m_lists.favorites = {{"/f/a.txt"}, {"/f/b.txt"}, {"/f/c.txt"}};
        m_lists.prompts = {{"p0", "P0", ""}, {"p1", "P1", ""}, {"p2", "P2", ""}, {"p3", "P3", ""}, {"p4", "P4", ""}};
        // The identities start at s10 so that an identity cannot be mistaken for an index: s12
        // sits at index 2.
        m_lists.snippets = {{"s10", "Ten", ""}, {"s11", "Eleven", ""}, {"s12", "Twelve", ""}};
        // One tool for each path through ToolMenu: a command with "$(" that needs a document, a
        // web address, and a plain file.
        m_lists.tools = {{"Grep", "Grep", "/usr/bin/grep $(Path)"}, {"Site", "Site", "https://example.org"},
                         {"Notes", "Notes", "/home/u/notes.txt"}};
        m_lists.macros = {{"/m/one.jsov", "one", ""}, {"/m/two.jsov", "two", ""}};
        // Of the two kinds set here only the one for Notes carries a path, and ListMenus expects
        // the Explorer and Copy items for Notes but not for Site.
        m_lists.toolKinds["https://example.org"] = {3, ""};
        m_lists.toolKinds["/home/u/notes.txt"] = {2, "/home/u/notes.txt"};
    }
    ~CToolbarWorld()
    {
        // The destructor's body runs before the members are destroyed, so the toolbar code lets go
        // of m_store while it still exists.
        OVToolbarUseDefaults(nullptr);
        // Takes back what UseTestMenus may have set, so a later test such as ShippedListTemplates
        // reads the shipped templates again.
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }

    // Only these bands, built and laid out wide enough for every button.
    void Build(std::initializer_list<OVToolbarBand> bands, const std::string& mainButtons = "")
    {
        // Every band is written, shown or hidden, so neither built-in defaults nor an earlier
        // Build on the same world can leave an extra band visible.
        for (OVToolbarBand b : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
            m_store.SetBool(OVToolbarBandKey(b), std::find(bands.begin(), bands.end(), b) != bands.end());
        if (!mainButtons.empty()) {
            // The caller passes a JSON array of command IDs, and it is wrapped here as the value
            // under the key of band 0. A failing ASSERT leaves only this function, not the test
            // that called it, and it needs the void return type.
            ASSERT_TRUE(m_store.SetJson("OVToolbarButtons", "{\"" + OVToolbarBandKey(0) + "\": " + mainButtons + "}"));
        }
        // One band a row: each band's frame stands alone.
        std::vector<COVToolbarLayoutEntry> layout;
        for (OVToolbarBand b : bands)
            layout.push_back({b, true, 0});
        // The order matters: the layout is stored first, Rebuild makes the views, and LayoutBands
        // gives them the frames that Over, LeftOf and RightOf read.
        OVSetToolbarLayout(layout);
        m_rebar.Rebuild();
        m_rebar.LayoutBands(4000);
    }
    // Gives a borrowed pointer to a view that the area owns, or null when the band is not shown or
    // has too few matches.
    COVRebarView* Find(OVToolbarBand band, const std::string& id, size_t nth = 0)
    {
        const int64_t b = m_rebar.IndexOfBand(band);
        if (b < 0)
            return nullptr;
        for (const COVRebarViewPtr& v : m_rebar.Bands()[size_t(b)])
            if (v->identifier == id && nth-- == 0)
                return v.get();
        return nullptr;
    }
    // Counts only the views that stand for a list entry, so n equals the index in the fake list:
    // Item(4, 1) is the button of /f/b.txt.
    COVRebarView* Item(OVToolbarBand band, size_t n)
    {
        const int64_t b = m_rebar.IndexOfBand(band);
        if (b < 0)
            return nullptr;
        for (const COVRebarViewPtr& v : m_rebar.Bands()[size_t(b)])
            if (v->itemKind != OVRebarItemKind::None && n-- == 0)
                return v.get();
        return nullptr;
    }
    // A point in the middle of a band's frame, dx from its left edge.
    COVToolbarDrag Over(OVToolbarBand band, double x) const
    {
        // The y lies halfway down the band's frame, while x is passed on unchanged. Callers take
        // it from LeftOf or RightOf, which give positions in the area's own coordinates.
        COVToolbarDrag drag;
        const COVRect f = m_rebar.FrameOfBand(band);
        drag.x = x;
        drag.y = f.y + f.height / 2;
        return drag;
    }
    // The x right of the n-th button of a band (past its middle).
    double RightOf(OVToolbarBand band, size_t n)
    {
        const COVRebarView* v = Item(band, n);
        // One unit inside the right edge: a button at 100 with a width of 24 gives 123, which a
        // drop takes as the gap after it. LeftOf gives 101 for the same button, the gap before it.
        // A missing button gives 0.
        return v ? v->frame.x + v->frame.width - 1 : 0;
    }
    double LeftOf(OVToolbarBand band, size_t n)
    {
        const COVRebarView* v = Item(band, n);
        return v ? v->frame.x + 1 : 0;
    }
    static std::vector<std::string> Ids(const std::vector<COVListMenuItem>& items)
    {
        std::vector<std::string> ids;
        // Turns a menu into strings that compare in one go: a separator becomes "-" and a disabled
        // item gets "(off)" after its ID.
        for (const COVListMenuItem& i : items)
            ids.push_back(i.separator ? "-" : i.id + (i.enabled ? "" : "(off)"));
        return ids;
    }
    std::vector<std::string> FavoritePaths() const
    {
        std::vector<std::string> paths;
        for (const COVToolbarFavorite& f : m_lists.favorites)
            paths.push_back(f.path);
        return paths;
    }
    static std::vector<std::string> Identities(const std::vector<COVToolbarListEntry>& list)
    {
        std::vector<std::string> ids;
        for (const COVToolbarListEntry& e : list)
            ids.push_back(e.identity);
        return ids;
    }
    void UseTestMenus()
    {
        // Holds until the world is destroyed. Menus fetched after this call come from the test
        // templates, whose entries the expected lists spell out.
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/commands/toolbar_menus.json");
    }

    // Members are made in this order and destroyed in reverse. The store needs the home folder,
    // the area needs its host, and the actions and drops hold on to the area, the host and the
    // lists, so they come last.
    CAppTestHome m_home;
    OVUserDefaults m_store;
    COVPlainToolbarAreaHost m_areaHost;
    COVRebar m_rebar;
    CFakeLists m_lists;
    CFakeHost m_host;
    COVRebarActions m_actions;
    COVRebarDrops m_drops;
};

// Inheriting the world lets the test bodies use its members and helpers by name. GoogleTest makes
// a new fixture object for each test, so nothing carries over in the lists or the host.
class ToolbarClicksTest : public ::testing::Test, public CToolbarWorld {};

// Every kind of button in an active and an inactive window, with the states the services give.
TEST_F(ToolbarClicksTest, ValidationByKind)
{
    struct CCase {
        const char* name;
        // Runs after the area is built and before it is validated, so it changes the answers a
        // button gets but not which buttons exist.
        std::function<void(CFakeLists&, CFakeHost&)> arrange;
        OVToolbarBand band;
        std::string id;  // a command button's ID, else "" and the first list button of the band
        bool enabled;
        int64_t state;
    };
    const auto inactive = [](CFakeLists&, CFakeHost& h) { h.active = false; };
    const auto none = [](CFakeLists&, CFakeHost&) {};
    // The rows name bands by number: 0 Main, 4 Favorites, 6 AI prompts, 7 Snippets, 8 Tools and 9
    // Macros. Note the AI prompt row: it stays enabled in an inactive window, where the command,
    // favourite, tool and macro rows are greyed.
    const CCase cases[] = {
        {"command, active, target enables", none, 0, "ID_FILE_SAVE", true, 0},
        {"command, target disables", [](CFakeLists&, CFakeHost& h) { h.states["saveDocument:"].enabled = false; }, 0,
         "ID_FILE_SAVE", false, 0},
        {"command without target", [](CFakeLists&, CFakeHost& h) { h.states.erase("saveDocument:"); }, 0, "ID_FILE_SAVE",
         false, 0},
        {"command, inactive window", inactive, 0, "ID_FILE_SAVE", false, 0},
        {"command, target checks", [](CFakeLists&, CFakeHost& h) { h.states["setNoWrap:"] = {true, true}; }, 0,
         "ID_WRAP_NONE", true, 1},
        {"favourite, active", none, 4, "", true, 0},
        {"favourite, inactive", inactive, 4, "", false, 0},
        {"tool, active", none, 8, "", true, 0},
        {"tool, inactive", inactive, 8, "", false, 0},
        {"AI prompt, inactive, items enabled", inactive, 6, "", true, 0},
        {"AI prompt, active, items disabled", [](CFakeLists& l, CFakeHost&) { l.aiEnabled = false; }, 6, "", false, 0},
        {"snippet, enabled at its index", none, 7, "", true, 0},
        {"snippet, not enabled", [](CFakeLists& l, CFakeHost&) { l.snipEnabled = false; }, 7, "", false, 0},
        {"macro while recording: status allows, checked",
         [](CFakeLists& l, CFakeHost&) {
             // Not idle stands for a recording. Validation goes by the macro's status and ignores
             // this flag, so the button stays enabled; the refusal comes only at the click, as
             // ClicksByKind shows.
             l.macroIdle = false;
             l.macroChecked = true;
         },
         9, "", true, 1},
        {"macro, status refuses", [](CFakeLists& l, CFakeHost&) { l.macroStatus = false; }, 9, "", false, 0},
        {"macro, inactive", inactive, 9, "", false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CToolbarWorld fresh;  // a clean fixture per case: lists, host, area
        fresh.Build({0, 4, 6, 7, 8, 9}, R"(["ID_FILE_SAVE", "ID_WRAP_NONE"])");
        // Only Save gets a target by default. The arrange step must come after this line, because
        // some rows disable or erase this very entry.
        fresh.m_host.states["saveDocument:"] = {true, std::nullopt};
        c.arrange(fresh.m_lists, fresh.m_host);
        fresh.m_actions.ValidateButtons();
        COVRebarView* view = c.id.empty() ? fresh.Item(c.band, 0) : fresh.Find(c.band, c.id);
        // An ASSERT ends the whole test, so the rows after a missing view would not run; the trace
        // above names the row at fault.
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->enabled, c.enabled);
        EXPECT_EQ(view->state, c.state);
        // A greyed result alone would not show that the host was left in peace, so the count of
        // questions is checked too.
        if (!fresh.m_host.active) {
            EXPECT_EQ(fresh.m_host.asked, 0) << "an inactive window asks no target";
        }
    }
}

TEST_F(ToolbarClicksTest, MarkdownStyleSelectsItsItemOrNone)
{
    Build({3});
    COVRebarView* combo = Find(3, "ID_MARKDOWN_STYLE");
    ASSERT_NE(combo, nullptr);
    // In these rows 23256 picks item 0 and 23267 item 11, which is the style less 23256. 23273
    // picks item 12 although it does not follow on, while 23268 and 23255 just outside the run
    // pick none. A disabled style still shows its item, and no style at all greys the box even
    // with enabled set.
    const struct {
        std::optional<int64_t> style;
        bool enabled, active;
        int64_t selected;
        bool shownEnabled;
    } cases[] = {
        {23256, true, true, 0, true},   {23267, true, true, 11, true}, {23273, false, true, 12, false},
        {23268, true, true, -1, true},  {23255, true, true, -1, true}, {std::nullopt, true, true, -1, false},
        {23260, true, false, -1, false},
    };
    // The same box goes through all the rows, so a selection left over from one row shows up in
    // the next: the 12 of 23273 has to turn into -1 for 23268.
    for (const auto& c : cases) {
        m_host.markdownStyle = c.style;
        m_host.markdownEnabled = c.enabled;
        m_host.active = c.active;
        m_actions.ValidateButtons();
        EXPECT_EQ(combo->selected, c.selected) << c.style.value_or(0);
        EXPECT_EQ(combo->enabled, c.shownEnabled) << c.style.value_or(0);
    }
}

// A click sends the command through the activation path; one that turned disabled since the
// last validation sends nothing, and the button takes the new state.
TEST_F(ToolbarClicksTest, ClickRunsTheCommandOnlyWhenItIsEnabledAtTheClick)
{
    Build({0}, R"(["ID_FILE_SAVE", "ID_EDIT_UNDO"])");
    m_host.states["saveDocument:"] = {true, std::nullopt};
    m_actions.ValidateButtons();
    COVRebarView* save = Find(0, "ID_FILE_SAVE");
    ASSERT_TRUE(save && save->enabled);
    // The state still holds from the validation above, so the host accepts the command and records
    // it.
    m_actions.ButtonClicked(*save);
    EXPECT_EQ(m_host.sent, std::vector<std::string>{"ID_FILE_SAVE"});
    // The document turned read-only after the last validation: the stale enabled state runs nothing.
    m_host.states["saveDocument:"].enabled = false;
    // Makes sure the button still shows the old state; if it were greyed already, the click below
    // would prove nothing about the second check.
    ASSERT_TRUE(save->enabled);
    m_actions.ButtonClicked(*save);
    // The count is still that of the first click, so the refused click sent nothing.
    EXPECT_EQ(m_host.sent.size(), 1u);
    EXPECT_FALSE(save->enabled) << "validated after the click";
}

// The views a click's own validation changed are kept for drawing until taken, each once;
// an inactive window's area takes no state from the host.
TEST_F(ToolbarClicksTest, TheViewsAClickChangedAreKeptUntilTaken)
{
    Build({0}, R"(["ID_FILE_SAVE", "ID_EDIT_UNDO", "ID_EDIT_REDO"])");
    m_host.states["undo:"] = {true, std::nullopt};
    m_host.states["redo:"] = {false, std::nullopt};
    m_actions.ValidateButtons();
    // Throws away the changes from the first validation, which would otherwise be mixed with those
    // of the click.
    m_actions.TakeChangedViews();
    COVRebarView* undo = Find(0, "ID_EDIT_UNDO");
    COVRebarView* redo = Find(0, "ID_EDIT_REDO");
    ASSERT_TRUE(undo && redo && undo->enabled && !redo->enabled);
    // Undoing the only change: Undo greys and Redo lights, both found by the click's validation.
    m_host.states["undo:"].enabled = false;
    m_host.states["redo:"].enabled = true;
    m_actions.ButtonClicked(*undo);
    // ValidateButtons returns the views it changed in that pass. The click has already brought
    // both buttons up to date, so this pass is empty, yet it must not clear the views that are
    // waiting to be taken.
    EXPECT_TRUE(m_actions.ValidateButtons().empty()) << "a second validation finds nothing new";
    // The views come in the order of the buttons, Undo before Redo. Save is not among them: it has
    // no target here, so it was greyed before and after.
    EXPECT_EQ(m_actions.TakeChangedViews(), (std::vector<COVRebarView*>{undo, redo}));
    EXPECT_TRUE(m_actions.TakeChangedViews().empty()) << "taken once";

    m_host.active = false;
    // The counters already hold the passes made above, so the check is that they do not move, not
    // that they are zero.
    const int validations = m_host.validations, asked = m_host.asked;
    m_actions.ValidateButtons();
    EXPECT_EQ(m_host.validations, validations);
    EXPECT_EQ(m_host.asked, asked);
    // Redo was lit by the click's validation, so this shows that an inactive window greys a button
    // without asking the host.
    EXPECT_FALSE(redo->enabled) << "an inactive window's buttons are greyed";
}

TEST_F(ToolbarClicksTest, ClicksByKind)
{
    Build({4, 6, 7, 8, 9});
    // The second argument counts from 0, so these clicks pick different indexes in different
    // bands, and a handler that used the wrong index would show in the log.
    m_actions.ButtonClicked(*Item(4, 1));
    m_actions.ButtonClicked(*Item(6, 2));
    m_actions.ButtonClicked(*Item(7, 0));
    m_actions.ButtonClicked(*Item(8, 1));
    m_actions.ButtonClicked(*Item(9, 1));
    EXPECT_EQ(m_lists.log, (std::vector<std::string>{"open favorite /f/b.txt", "run prompt 2", "insert snip 0",
                                                     "run tool 1", "run macro 1"}));
    // A macro button while a macro is recorded beeps and runs nothing; the same macro as a
    // list command on a user toolbar runs.
    m_lists.log.clear();
    // From here on a macro counts as being recorded. The click is stopped before RunMacro, so the
    // log stays empty and only the beep is seen.
    m_lists.macroIdle = false;
    m_actions.ButtonClicked(*Item(9, 0));
    EXPECT_EQ(m_host.beeps, 1);
    EXPECT_TRUE(m_lists.log.empty());
    // The text after the colon is an entry's identity, which is looked up in the present list:
    // /m/one.jsov is found at index 0. An identity that is not there, like Gone below, gives
    // false.
    EXPECT_TRUE(m_actions.PerformListCommand("ID_MACRO1:/m/one.jsov"));
    EXPECT_EQ(m_lists.log, std::vector<std::string>{"run macro 0"});
    // A running macro blocks the list command as well, whereas a recording does not.
    m_lists.macroRunning = true;
    EXPECT_FALSE(m_actions.PerformListCommand("ID_MACRO1:/m/one.jsov")) << "not while one runs";
    EXPECT_FALSE(m_actions.PerformListCommand("ID_TOOL1:Gone"));
    // Here the identity s12 turns into index 2, which shows that the number in the identity is not
    // used as the index.
    EXPECT_TRUE(m_actions.PerformListCommand("ID_INSERT_SNIPPET1:s12"));
    EXPECT_EQ(m_lists.log.back(), "insert snip 2");
    // A favourite removed since the band was built beeps.
    m_lists.favorites.erase(m_lists.favorites.begin());
    m_actions.ButtonClicked(*Item(4, 0));
    EXPECT_EQ(m_host.beeps, 2);
}

TEST_F(ToolbarClicksTest, DropDownsValidateFirstAndPopUpHighlighted)
{
    Build({0}, R"(["ID_FILE_OPEN", "ID_INDENT_COLUMN_POPUP"])");
    COVRebarView* open = Find(0, "ID_FILE_OPEN");
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->dropDownMenu, "IDR_FILE_OPEN_POPUP");
    // The action is taken from the button itself, so the state is set under the key the host will
    // be asked for.
    m_host.states[open->action] = {true, std::nullopt};
    // The button is enabled at this point and only the menu is missing, so the refusal comes from
    // the missing menu alone.
    EXPECT_FALSE(m_actions.ShowDropDownOf(*open)) << "no such menu: nothing pops up";
    // Indexing the map creates the named menu, so from this line on the host can find it.
    m_host.named["IDR_FILE_OPEN_POPUP"].items.push_back(CFakeHost::Item("ID_FILE_MRU_FILE1", "openRecentURL:"));
    EXPECT_TRUE(m_actions.ShowDropDownOf(*open));
    EXPECT_EQ(m_host.popped, std::vector<std::string>{"ID_FILE_OPEN highlighted 1"});
    // The menu exists now, so only the disabled state can keep it shut. It is changed after the
    // last validation, which shows that the drop-down validates once more.
    m_host.states[open->action].enabled = false;
    EXPECT_FALSE(m_actions.ShowDropDownOf(*open)) << "disabled at the validation before it opens";
    EXPECT_EQ(m_host.popped.size(), 1u);
    // A pop-up kind outside 1 and 2 gives an empty menu.
    EXPECT_TRUE(m_actions.MenuOfPopUp(3).items.empty());
    m_host.named["IDR_HEADING_POPUP"].items.push_back(CFakeHost::Item("ID_HEADING_1", "setHeading:"));
    // The heading menu belongs to kind 2, and giving the host that menu leaves kind 1 empty.
    EXPECT_EQ(m_actions.MenuOfPopUp(2).items.size(), 1u);
    EXPECT_TRUE(m_actions.MenuOfPopUp(1).items.empty());
}

// The area's context menu by the band under the pointer, and the toolbars menu.
TEST_F(ToolbarClicksTest, ContextMenusByBand)
{
    COVMenu rebarMenu;
    rebarMenu.items = {CFakeHost::Item("ID_TOOLBAR1", "toggleToolbarBand:"), COVMenuItem::Separator(),
                       CFakeHost::Item("ID_LOCK_TOOLBARS", "toggleToolbarOption:", 2)};
    m_host.named["IDR_REBAR_MENU"] = rebarMenu;
    Build({0, 8, 9});
    // An item without an identifier is shown by its title and tag instead, which is how the added
    // Sort item appears as "Sort/1".
    const auto ids = [](const COVMenu& menu) {
        std::vector<std::string> out;
        for (const COVMenuItem& i : menu.items)
            out.push_back(i.separator ? "-" : i.identifier.empty() ? i.title + "/" + std::to_string(i.tag) : i.identifier);
        return out;
    };
    // The template has three items and the menu four: Sort is put in right after ID_TOOLBAR1 and
    // before the separator.
    const std::vector<std::string> toolbars{"ID_TOOLBAR1", "Sort/1", "-", "ID_LOCK_TOOLBARS"};
    // Kept by value, because the Build near the end of this test lays the area out again with
    // other bands.
    const COVRect tools = m_rebar.FrameOfBand(8), macros = m_rebar.FrameOfBand(9), main = m_rebar.FrameOfBand(0);
    EXPECT_EQ(ids(m_actions.MenuForEvent(main.x + 30, main.y + 3)), toolbars) << "Main: the toolbars menu alone";
    std::vector<std::string> withTools = toolbars;
    // A band's own customise item comes last, behind a separator, so the toolbars menu stays the
    // same in front of it.
    withTools.insert(withTools.end(), {"-", "ID_CUSTOMIZE_TOOLS"});
    const COVMenu overTools = m_actions.MenuForEvent(tools.x + 30, tools.y + 3);
    EXPECT_EQ(ids(overTools), withTools);
    EXPECT_EQ(overTools.items.back().action, "customizeTools:");
    const COVMenu overMacros = m_actions.MenuForEvent(macros.x + 30, macros.y + 3);
    EXPECT_EQ(overMacros.items.back().identifier, "ID_CUSTOMIZE_MACRO");
    EXPECT_EQ(overMacros.items.back().tag, -1);
    // Each band has a row of its own and Macros is the last one here, so 50 units below it lies
    // outside every band.
    const COVMenu below = m_actions.MenuForEvent(10, macros.y + macros.height + 50);
    EXPECT_EQ(below.items.back().identifier, "ID_CUSTOMIZE_TAB") << "empty space counts as the Tabs band";
    // The item carries the name of the page to open as its object, so one action can serve several
    // pages.
    EXPECT_EQ(below.items.back().object, COVCommandObject(std::string("IDD_CUSTOMIZE_TAB")));
    EXPECT_EQ(below.items.back().title.substr(below.items.back().title.size() - 3), "...");
    // The Sort item only after "ID_TOOLBAR1".
    m_host.named["IDR_REBAR_MENU"].items.erase(m_host.named["IDR_REBAR_MENU"].items.begin());
    EXPECT_EQ(ids(OVToolbarsMenu([&](const std::string& n) { return m_host.NamedMenu(n); })),
              (std::vector<std::string>{"-", "ID_LOCK_TOOLBARS"}));
    EXPECT_TRUE(OVToolbarsMenu({}).items.empty()) << "no template: an empty menu";
    // The filter and find bars' placement items after the bars (the template's last bar item).
    m_host.named["IDR_REBAR_MENU"].items.insert(m_host.named["IDR_REBAR_MENU"].items.begin(),
                                                CFakeHost::Item("ID_SHOW_CELL_BAR", "toggleToolbarBand:"));
    const COVMenu placed = OVToolbarsMenu([&](const std::string& n) { return m_host.NamedMenu(n); });
    EXPECT_EQ(ids(placed), (std::vector<std::string>{"ID_SHOW_CELL_BAR", "Filter Bar in Toolbar Area/51",
                                                     "Find Bar in Toolbar Area/52", "-", "ID_LOCK_TOOLBARS"}));
    EXPECT_EQ(placed.items[1].action, "toggleToolbarBand:");
    EXPECT_EQ(placed.items[2].action, "toggleToolbarBand:");
    // A command button puts "Assign Keyboard Shortcut..." first, then a separator.
    m_host.named["IDR_REBAR_MENU"] = rebarMenu;
    // Builds the area afresh with Main alone, so the button is looked up again after this call.
    Build({0}, R"(["ID_FILE_SAVE"])");
    COVRebarButtonMenu menu = m_actions.ButtonMenuForEvent(*Find(0, "ID_FILE_SAVE"), 2, 2);
    ASSERT_TRUE(menu.area);
    // Checked before the items are indexed, since reading past the end of the vector would be
    // undefined.
    ASSERT_GE(menu.area->items.size(), 3u);
    EXPECT_EQ(menu.area->items[0].identifier, "ID_LIST_ASSIGN_KEY");
    EXPECT_EQ(menu.area->items[0].title, "Assign Keyboard Shortcut...");
    EXPECT_TRUE(menu.area->items[1].separator);
    EXPECT_EQ(menu.area->items[2].identifier, "ID_TOOLBAR1");
}

// The list menus' edge cases with test templates.
TEST_F(ToolbarClicksTest, ListMenus)
{
    UseTestMenus();
    Build({4, 6, 7, 8, 9});
    // Favourites: the dropped entries leave no separator first, last or twice in a row.
    const std::optional<COVToolbarListMenu> favorite = m_actions.FavoriteMenu(*Item(4, 1));
    ASSERT_TRUE(favorite);
    EXPECT_EQ(Ids(favorite->items), (std::vector<std::string>{"ID_LIST_OPEN", "-", "ID_LIST_REMOVE", "-", "ID_LIST_CMD", "-",
                                                              "ID_LIST_COPY"}));
    EXPECT_EQ(favorite->items[4].title, "Open Terminal");
    EXPECT_TRUE(favorite->Choose("ID_LIST_CMD"));
    EXPECT_TRUE(favorite->Choose("ID_LIST_COPY"));
    // The terminal opens in the folder that holds the file, so /f/b.txt gives /f, while Copy takes
    // the full path.
    EXPECT_EQ(m_host.log, (std::vector<std::string>{"terminal /f", "copy /f/b.txt"}));
    EXPECT_TRUE(favorite->Choose("ID_LIST_REMOVE"));
    EXPECT_EQ(FavoritePaths(), (std::vector<std::string>{"/f/a.txt", "/f/c.txt"}));
    // The choice still counts as handled although the entry has gone. The store count below stays
    // at 1, so neither another favourite nor the whole list was written.
    EXPECT_TRUE(favorite->Choose("ID_LIST_REMOVE"));
    EXPECT_EQ(m_lists.favoriteStores, 1) << "a favourite that is gone is not removed again";

    // A tool that needs a document: the assign item, a separator and the properties item only.
    const auto tool = [&](size_t n) { return Ids(m_actions.ToolMenu(*Item(8, n))->items); };
    const std::vector<std::string> bare{"ID_LIST_ASSIGN_KEY", "-", "ID_TOOL_PROPERTIES"};
    EXPECT_EQ(tool(0), bare);
    // The menu of Grep looks the same whether or not its command was classified, so the log is
    // searched for the question itself.
    EXPECT_EQ(std::count(m_lists.log.begin(), m_lists.log.end(), "classify /usr/bin/grep $(Path)"), 0)
        << "a \"$(\" command is not expanded without a document";
    EXPECT_EQ(tool(1), bare) << "a web address is no file";
    EXPECT_EQ(tool(2), (std::vector<std::string>{"ID_LIST_EXPLORER", "ID_LIST_COPY", "-", "ID_LIST_ASSIGN_KEY", "-",
                                                 "ID_TOOL_PROPERTIES"}));
    const std::optional<COVToolbarListMenu> toolMenu = m_actions.ToolMenu(*Item(8, 2));
    EXPECT_EQ(toolMenu->items.back().title, "Tool Settings") << "the last properties entry of the snippet menu";
    // Cleared so that the next check is not mixed with the terminal and copy entries from the
    // favourite's menu.
    m_host.log.clear();
    EXPECT_TRUE(toolMenu->Choose("ID_LIST_ASSIGN_KEY"));
    // The tool is named by its list command, the prefix and then the identity, which is the same
    // form that PerformListCommand takes.
    EXPECT_EQ(m_host.log, std::vector<std::string>{"assign ID_TOOL1:Notes"});
    EXPECT_EQ(m_host.beeps, 1) << "the keyboard page does not exist yet: a beep";

    // AI prompts: "ID_NEW_PROMPT" disabled while AI items are disabled, the other three enabled.
    m_lists.aiEnabled = false;
    EXPECT_EQ(Ids(m_actions.AIMenu(*Item(6, 0))->items),
              (std::vector<std::string>{"ID_NEW_PROMPT(off)", "-", "ID_LIST_REMOVE", "ID_TOOL_PROPERTIES",
                                        "ID_CUSTOMIZE_AI_LIST"}));

    // Snippets: removing after a reorder removes the same snippet, found by its serial.
    const std::optional<COVToolbarListMenu> snip = m_actions.SnipMenu(*Item(7, 0));
    ASSERT_TRUE(snip);
    EXPECT_EQ(Ids(snip->items).front(), "ID_LIST_REMOVE") << "no open item, no separator first";
    // The order is now s12, s11, s10. A removal by the old index 0 would take Twelve, so the
    // expected rest, s12 and s11, proves that Ten was found at its new place.
    std::swap(m_lists.snippets[0], m_lists.snippets[2]);
    EXPECT_TRUE(snip->Choose("ID_LIST_REMOVE"));
    // The question names the snippet, and confirm is true in this world, so the removal goes
    // ahead.
    EXPECT_EQ(m_host.log.back(), "ask Are you sure you want to delete 'Ten'?");
    EXPECT_EQ(Identities(m_lists.snippets), (std::vector<std::string>{"s12", "s11"}));

    // Macros: the PowerShell entry goes, the terminal item is retitled; a position outside
    // the list gives no menu, and the area's menu instead.
    const std::optional<COVToolbarListMenu> macro = m_actions.MacroMenu(*Item(9, 1));
    EXPECT_EQ(Ids(macro->items), (std::vector<std::string>{"ID_LIST_OPEN", "-", "ID_LIST_EXPLORER", "ID_LIST_COPY", "-",
                                                           "ID_LIST_CMD", "-", "ID_LIST_ASSIGN_KEY"}));
    // The band is not rebuilt after the list shrinks, so this button keeps standing for index 1
    // while the list ends at index 0.
    COVRebarView* gone = Item(9, 1);
    m_lists.macros.pop_back();
    EXPECT_FALSE(m_actions.MacroMenu(*gone));
    EXPECT_TRUE(m_actions.ButtonMenuForEvent(*gone, 1, 1).area);
}

TEST_F(ToolbarClicksTest, AIPromptReorder)
{
    // The target is a gap counted before the prompt is taken out. From 0 to 3 puts p0 after p2; 2
    // to 2 and 2 to 3 both mean its present place, which succeeds without a store. A source of 5
    // is outside the five prompts and fails, while a target of 99 is cut back to the end.
    const struct {
        uint64_t from, to;
        std::vector<std::string> order;
        bool result, stored;
    } cases[] = {
        {0, 3, {"p1", "p2", "p0", "p3", "p4"}, true, true},
        {4, 0, {"p4", "p0", "p1", "p2", "p3"}, true, true},
        {2, 2, {"p0", "p1", "p2", "p3", "p4"}, true, false},
        {2, 3, {"p0", "p1", "p2", "p3", "p4"}, true, false},
        {5, 0, {"p0", "p1", "p2", "p3", "p4"}, false, false},
        {1, 99, {"p0", "p2", "p3", "p4", "p1"}, true, true},
    };
    for (const auto& c : cases) {
        // Each row gets its own lists, so the order starts afresh and the store count from zero.
        CFakeLists lists;
        lists.prompts = m_lists.prompts;
        EXPECT_EQ(OVAIMovePrompt(lists, c.from, c.to), c.result) << c.from << " to " << c.to;
        EXPECT_EQ(Identities(lists.prompts), c.order) << c.from << " to " << c.to;
        EXPECT_EQ(lists.promptStores, c.stored ? 1 : 0) << c.from << " to " << c.to;
    }
}

// Drops as one table: what is dragged, where, the operation offered, what the drop does.
TEST_F(ToolbarClicksTest, Drops)
{
    using Op = OVToolbarDragOperation;
    struct CCase {
        const char* name;
        // Runs at the start of the drag with the whole world at hand, so some rows also set up
        // saved documents or a memory limit here.
        std::function<COVToolbarDrag(CToolbarWorld&)> drag;
        std::function<void(CToolbarWorld&)> arrange;  // between the drag's start and the drop
        // What DraggingUpdated must answer after the arrange step. It can differ from the result
        // of the drop: a row may offer Copy and still fail for want of memory.
        Op operation;
        bool done;
        std::function<void(CToolbarWorld&)> check;
    };
    // Takes from a button what a drag of it carries. It is captured before the arrange step, so
    // the drop can compare it with the list as it is by then.
    const auto entry = [](CToolbarWorld& t, OVToolbarBand band, size_t n) {
        return OVToolbarDraggedEntryOf(*t.Item(band, n));
    };
    const auto none = [](CToolbarWorld&) {};
    const CCase cases[] = {
        {"favourite 1 after 3",
         [&](CToolbarWorld& t) {
             // The right half of the third button means gap 3. Taking out entry 0 first makes that
             // the last place, so a, b, c becomes b, c, a.
             COVToolbarDrag d = t.Over(4, t.RightOf(4, 2));
             d.entry = entry(t, 4, 0);
             return d;
         },
         none, Op::Move, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.FavoritePaths(), (std::vector<std::string>{"/f/b.txt", "/f/c.txt", "/f/a.txt"}));
         }},
        {"favourite dropped in place stores nothing",
         [&](CToolbarWorld& t) {
             // The right half of the dragged button itself is gap 1, which for entry 0 is the
             // place it already has. The move is offered and succeeds, but nothing is written.
             COVToolbarDrag d = t.Over(4, t.RightOf(4, 0));
             d.entry = entry(t, 4, 0);
             return d;
         },
         none, Op::Move, true, [](CToolbarWorld& t) { EXPECT_EQ(t.m_lists.favoriteStores, 0); }},
        {"stale favourite index: the list changed since the drag began",
         [&](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(4, t.RightOf(4, 2));
             d.entry = entry(t, 4, 0);
             return d;
         },
         [](CToolbarWorld& t) { t.m_lists.favorites.insert(t.m_lists.favorites.begin(), {"/f/new.txt"}); },
         Op::None, false,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.FavoritePaths(), (std::vector<std::string>{"/f/new.txt", "/f/a.txt", "/f/b.txt", "/f/c.txt"}));
         }},
        {"stale macro index: the macro was removed",
         [&](CToolbarWorld& t) {
             // After the arrange step the list holds one macro, so the dragged index 1 lies
             // outside it.
             COVToolbarDrag d = t.Over(9, t.LeftOf(9, 0));
             d.entry = entry(t, 9, 1);
             return d;
         },
         [](CToolbarWorld& t) { t.m_lists.macros.erase(t.m_lists.macros.begin()); }, Op::None, false,
         [](CToolbarWorld& t) { EXPECT_EQ(Identities(t.m_lists.macros), std::vector<std::string>{"/m/two.jsov"}); }},
        {"three files, one already a favourite",
         [](CToolbarWorld& t) {
             // Gap 1 lies between a and b. The two new files go there in the order dropped, and c,
             // which is already listed, keeps its place at the end.
             COVToolbarDrag d = t.Over(4, t.LeftOf(4, 1));
             d.files = std::vector<std::string>{"/g/x.txt", "/f/c.txt", "/g/y.txt"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.FavoritePaths(),
                       (std::vector<std::string>{"/f/a.txt", "/g/x.txt", "/g/y.txt", "/f/b.txt", "/f/c.txt"}));
         }},
        {"a macro file with a capitalised extension",
         [](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(9, t.RightOf(9, 1));
             // The extension is matched without regard to case and the path keeps its spelling.
             // The text file is left out, and only the file that was added is granted.
             d.files = std::vector<std::string>{"/n/Three.JSOV", "/n/readme.txt"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(Identities(t.m_lists.macros),
                       (std::vector<std::string>{"/m/one.jsov", "/m/two.jsov", "/n/Three.JSOV"}));
             EXPECT_EQ(t.m_host.log, std::vector<std::string>{"grant /n/Three.JSOV"});
         }},
        {"other files over the Macros band open",
         [](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(9, t.RightOf(9, 1));
             // With no macro file among them, the files are treated as a drop on any other band
             // and opened.
             d.files = std::vector<std::string>{"/n/readme.txt"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) { EXPECT_EQ(t.m_host.opened, std::vector<std::string>{"/n/readme.txt"}); }},
        {"text over Snippets becomes a snippet",
         [](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(7, t.LeftOf(7, 0));
             d.text = "hello";
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) { EXPECT_EQ(t.m_lists.snippets.front().title, "hello"); }},
        {"text with a file URL is no snippet",
         [](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(7, t.LeftOf(7, 0));
             // The drag carries both text and files. The files win, so the snippets stay at three
             // and the file is opened.
             d.text = "file:///n/a.txt";
             d.files = std::vector<std::string>{"/n/a.txt"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.m_lists.snippets.size(), 3u);
             EXPECT_EQ(t.m_host.opened, std::vector<std::string>{"/n/a.txt"});
         }},
        {"a never-saved tab over Favorites",
         [](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(4, t.LeftOf(4, 0));
             // No saved path is set for 42, so there is nothing to list and the drag is refused as
             // soon as it is over the band.
             d.tab = 42;
             return d;
         },
         none, Op::None, false, [](CToolbarWorld& t) { EXPECT_EQ(t.m_lists.favoriteStores, 0); }},
        {"a saved tab over Favorites",
         [](CToolbarWorld& t) {
             // The file is already the third favourite, so dropping its tab at gap 0 moves that
             // entry to the front and adds no second one.
             t.m_host.savedDocuments[43] = "/f/c.txt";
             COVToolbarDrag d = t.Over(4, t.LeftOf(4, 0));
             d.tab = 43;
             return d;
         },
         none, Op::Move, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.FavoritePaths(), (std::vector<std::string>{"/f/c.txt", "/f/a.txt", "/f/b.txt"}));
         }},
        {"a tab elsewhere opens nothing",
         [](CToolbarWorld& t) {
             // The document has a path, so it is the band and not a missing file that makes the
             // drop refuse.
             t.m_host.savedDocuments[43] = "/f/c.txt";
             COVToolbarDrag d = t.Over(9, t.LeftOf(9, 0));
             d.tab = 43;
             return d;
         },
         none, Op::None, false, [](CToolbarWorld& t) { EXPECT_TRUE(t.m_host.opened.empty()); }},
        {"tools reorder over the Tools band",
         [&](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(8, t.RightOf(8, 2));
             d.entry = entry(t, 8, 0);
             return d;
         },
         none, Op::Move, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(Identities(t.m_lists.tools), (std::vector<std::string>{"Site", "Notes", "Grep"}));
         }},
        {"a tool over the Macros band is refused",
         [&](CToolbarWorld& t) {
             COVToolbarDrag d = t.Over(9, t.LeftOf(9, 0));
             // The entry comes from band 8 while the point lies over band 9, and a list entry may
             // be moved only within its own band.
             d.entry = entry(t, 8, 0);
             return d;
         },
         none, Op::None, false,
         [](CToolbarWorld& t) {
             EXPECT_EQ(Identities(t.m_lists.tools), (std::vector<std::string>{"Grep", "Site", "Notes"}));
         }},
        {"files over Favorites whose adding runs out of memory after the first",
         [](CToolbarWorld& t) {
             // Adding x passes and adding y fails. The file that was added stays at the end, not
             // at the gap pointed at, and the drop still counts as done because something was
             // added.
             t.m_lists.favoritesBeforeNoMemory = 1;
             COVToolbarDrag d = t.Over(4, t.LeftOf(4, 1));
             d.files = std::vector<std::string>{"/g/x.txt", "/g/y.txt", "/g/z.txt"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.FavoritePaths(), (std::vector<std::string>{"/f/a.txt", "/f/b.txt", "/f/c.txt", "/g/x.txt"}));
             EXPECT_EQ(t.m_host.log, std::vector<std::string>{"told Only one of the dropped files was added to "
                                                              "Favorites: there is not enough memory for the rest."});
         }},
        {"files over Favorites whose adding runs out of memory after the second",
         [](CToolbarWorld& t) {
             // Two files pass and the third fails, which reaches the plural wording with its
             // count; one file has a sentence of its own in the row above.
             t.m_lists.favoritesBeforeNoMemory = 2;
             COVToolbarDrag d = t.Over(4, t.LeftOf(4, 1));
             d.files = std::vector<std::string>{"/g/x.txt", "/g/y.txt", "/g/z.txt"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.m_host.log, std::vector<std::string>{"told Only 2 of the dropped files were added to "
                                                              "Favorites: there is not enough memory for the rest."});
         }},
        {"files over Favorites all added but not placed: memory runs out placing them",
         [](CToolbarWorld& t) {
             // The very first store fails while the adding itself is not limited. Both files stay
             // at the end of the list, and the message speaks of their place, not of missing
             // files.
             t.m_lists.storesBeforeNoMemory = 0;
             COVToolbarDrag d = t.Over(4, t.LeftOf(4, 1));
             d.files = std::vector<std::string>{"/g/x.txt", "/g/y.txt"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(t.FavoritePaths(),
                       (std::vector<std::string>{"/f/a.txt", "/f/b.txt", "/f/c.txt", "/g/x.txt", "/g/y.txt"}));
             EXPECT_EQ(t.m_host.log,
                       std::vector<std::string>{"told The dropped files were added to Favorites, but there is not "
                                                "enough memory to place them where they were dropped."});
         }},
        {"macro files whose adding runs out of memory after the first: only it is granted",
         [](CToolbarWorld& t) {
             // The first file is taken and the second fails. The grant comes before the message in
             // the log, and b and c appear in neither the list nor the grants.
             t.m_lists.macrosBeforeNoMemory = 1;
             COVToolbarDrag d = t.Over(9, t.RightOf(9, 1));
             d.files = std::vector<std::string>{"/n/a.jsov", "/n/b.jsov", "/n/c.jsov"};
             return d;
         },
         none, Op::Copy, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(Identities(t.m_lists.macros), (std::vector<std::string>{"/m/one.jsov", "/m/two.jsov", "/n/a.jsov"}));
             EXPECT_EQ(t.m_host.log, (std::vector<std::string>{"grant /n/a.jsov",
                                                               "told Only one of the dropped files was added to My "
                                                               "Macros: there is not enough memory for the rest."}));
         }},
        {"macro files whose adding runs out of memory at once",
         [](CToolbarWorld& t) {
             // Nothing is taken, so the drop reports failure although Copy was offered, and the
             // message has no count.
             t.m_lists.macrosBeforeNoMemory = 0;
             COVToolbarDrag d = t.Over(9, t.RightOf(9, 1));
             d.files = std::vector<std::string>{"/n/a.jsov", "/n/b.jsov"};
             return d;
         },
         none, Op::Copy, false,
         [](CToolbarWorld& t) {
             EXPECT_EQ(Identities(t.m_lists.macros), (std::vector<std::string>{"/m/one.jsov", "/m/two.jsov"}));
             EXPECT_EQ(t.m_host.log, std::vector<std::string>{"told There is not enough memory to add the dropped "
                                                              "files to My Macros."})
                 << "no file the list did not take is granted";
         }},
        {"prompt 0 after prompt 3",
         [&](CToolbarWorld& t) {
             // The right half of the button at index 2 means gap 3, so this drop gives the same
             // order as the {0, 3} row of AIPromptReorder.
             COVToolbarDrag d = t.Over(6, t.RightOf(6, 2));
             d.entry = entry(t, 6, 0);
             return d;
         },
         none, Op::Move, true,
         [](CToolbarWorld& t) {
             EXPECT_EQ(Identities(t.m_lists.prompts), (std::vector<std::string>{"p1", "p2", "p0", "p3", "p4"}));
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row, since most drops change the lists or the log.
        CToolbarWorld t;
        t.Build({4, 6, 7, 8, 9});
        // The order of these steps is the point of the table: the drag is captured first, then the
        // lists change, and only then do the update and the drop see it.
        const COVToolbarDrag drag = c.drag(t);
        c.arrange(t);
        EXPECT_EQ(t.m_drops.DraggingUpdated(drag), c.operation);
        EXPECT_EQ(t.m_drops.PerformDragOperation(drag), c.done);
        EXPECT_FALSE(t.m_drops.InsertMark().shown) << "the drop hides the mark";
        c.check(t);
    }
}

TEST_F(ToolbarClicksTest, InsertMarkAndPositions)
{
    Build({0, 4});
    // 50 units past the third button, so no button lies under the pointer and the index has to
    // come from the number of favourites.
    COVToolbarDrag drag = Over(4, RightOf(4, 2) + 50);
    drag.files = std::vector<std::string>{"/g/x.txt"};
    EXPECT_EQ(m_drops.FavoritesInsertIndex(drag), 3) << "right of every button: the number of favourites";
    EXPECT_EQ(m_drops.DraggingUpdated(drag), OVToolbarDragOperation::Copy);
    const COVToolbarInsertMark& mark = m_drops.InsertMark();
    ASSERT_TRUE(mark.shown);
    const COVRebarView* last = Item(4, 2);
    // The mark is two units wide and centred one unit beyond the button's right edge, on a whole
    // number. For a button at 100 with a width of 24 the centre is 125 and the mark starts at 124.
    EXPECT_EQ(mark.frame.x, std::round(last->frame.x + last->frame.width + 1) - 1);
    EXPECT_EQ(mark.frame.width, 2);
    EXPECT_EQ(mark.frame.height, last->frame.height);
    drag.x = LeftOf(4, 1);
    m_drops.DraggingUpdated(drag);
    // In front of a button the centre lies one unit before its left edge: for a button at 101 that
    // is 100, and the mark starts at 99.
    EXPECT_EQ(m_drops.InsertMark().frame.x, std::round(Item(4, 1)->frame.x - 1) - 1);
    // Over another band: none, and the mark hides.
    COVToolbarDrag elsewhere = Over(0, 20);
    elsewhere.files = drag.files;
    // Outside the Favorites band there is no place to insert at, which is a special value and not
    // 0, since 0 would mean in front of the first favourite.
    EXPECT_EQ(m_drops.FavoritesInsertIndex(elsewhere), OVToolbarNoIndex);
    EXPECT_EQ(m_drops.DraggingUpdated(elsewhere), OVToolbarDragOperation::Copy) << "files elsewhere open";
    EXPECT_FALSE(m_drops.InsertMark().shown);
    EXPECT_EQ(m_rebar.BandAt(-5, -5), -1);
}

// The shipped templates make the menus the toolbar shows.
TEST_F(ToolbarClicksTest, ShippedListTemplates)
{
    Build({4, 9});
    // UseTestMenus is not called in this test, so these menus come from the shipped templates.
    const std::optional<COVToolbarListMenu> favorite = m_actions.FavoriteMenu(*Item(4, 0));
    ASSERT_TRUE(favorite && !favorite->items.empty());
    EXPECT_EQ(favorite->items.front().id, "ID_LIST_OPEN");
    EXPECT_FALSE(favorite->items.back().separator);
    const std::optional<COVToolbarListMenu> macro = m_actions.MacroMenu(*Item(9, 0));
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->items.back().id, "ID_LIST_ASSIGN_KEY");
    for (const char* name : {"IDR_REBAR_MENU", "IDR_HEADING_POPUP", "IDR_SV_SEP_POPUP", "IDR_CONFIG_POPUP",
                             "IDR_NEW_CONFIG_POPUP", "IDR_FILE_OPEN_POPUP", "IDR_PASTE_POPUP", "IDR_UNDO_POPUP",
                             "IDR_REDO_POPUP", "IDR_FONT_POPUP", "IDR_OUTLINE_POPUP", "IDR_RELOAD_POPUP",
                             "IDR_TAB_COLUMN_POPUP", "IDR_LIST_MENU", "IDR_LIST_SNIP", "IDR_LIST_AI", "IDR_LIST_MACRO"}) {
        // An absent template and an empty one both fail the check, and the name is printed with
        // it.
        const auto entries = OVDialogTemplate::MenuNamed(name);
        EXPECT_TRUE(entries && !entries->empty()) << name;
    }
}

// The tab-columns menu: an item per whole-number entry (titles without their "&", tags the
// counts, 1000 more for the indent button), everything else skipped; a missing template gives
// an empty menu; the template's own entries; the tags read back to what they set.
TEST(ToolbarTabColumns, TheMenuAndItsTags)
{
    const auto entry = [](COVMenuEntry::Kind kind, const char* title, const char* id) {
        COVMenuEntry e;
        e.kind = kind;
        e.title = title;
        e.id = id;
        return e;
    };
    using K = COVMenuEntry::Kind;
    // Three of the eight entries may become items. Separators and submenus are skipped whatever
    // their ID, even "16", and an item needs an ID that is a number to its last character, so "8x"
    // and the empty one drop out.
    const std::vector<COVMenuEntry> entries = {
        entry(K::Item, "&2", "2"),       entry(K::Separator, "", ""),
        entry(K::Item, "&Four", "4"),    entry(K::Item, "Bad", "ID_TAB"),
        entry(K::Item, "Partial", "8x"), entry(K::Item, "Empty", ""),
        entry(K::Submenu, "Sub", "16"),  entry(K::Item, "1&6", "16")};
    for (const bool indent : {false, true}) {
        const COVMenu menu = OVTabColumnsMenu(indent, entries);
        std::vector<std::pair<std::string, int64_t>> got;
        for (const COVMenuItem& item : menu.items) {
            EXPECT_EQ(item.action, "setTabColumns:");
            got.emplace_back(item.title, item.tag);
        }
        // The added 1000 is what tells the two buttons' tags apart: four columns is 4 for tabs and
        // 1004 for the indent.
        const int64_t plus = indent ? 1000 : 0;
        EXPECT_EQ(got, (std::vector<std::pair<std::string, int64_t>>{{"2", 2 + plus}, {"Four", 4 + plus}, {"16", 16 + plus}}))
            << indent;
    }
    EXPECT_TRUE(OVTabColumnsMenu(false, std::nullopt).items.empty());
    std::vector<int64_t> tags;
    // Without the second argument the function reads its own template, so this list has to follow
    // any change to that template.
    for (const COVMenuItem& item : OVTabColumnsMenu(true).items)
        tags.push_back(item.tag);
    EXPECT_EQ(tags, (std::vector<int64_t>{1002, 1003, 1004, 1006, 1008, 1016})) << "the template's";

    // The rows stand at the edges of both ranges: 100 and 1100 are accepted, 101 and 1101 are not.
    // 1000 would be an indent of no columns and is refused like 0. The largest 64-bit value must
    // be refused before it is narrowed to the 32-bit column count.
    struct CTag {
        int64_t tag;
        bool valid, indent;
        int32_t columns;
    } const cases[] = {{3, true, false, 3},     {100, true, false, 100}, {1006, true, true, 6}, {1100, true, true, 100},
                       {0, false, false, 0},    {-4, false, false, 0},   {101, false, false, 0}, {1000, false, false, 0},
                       {1101, false, false, 0}, {INT64_MAX, false, false, 0}};
    for (const CTag& c : cases) {
        const std::optional<COVTabColumnsChoice> choice = OVTabColumnsOfTag(c.tag);
        ASSERT_EQ(choice.has_value(), c.valid) << c.tag;
        // The refused rows have no choice to read, so their last two values are only fillers.
        if (choice) {
            EXPECT_EQ(choice->indent, c.indent) << c.tag;
            EXPECT_EQ(choice->columns, c.columns) << c.tag;
        }
    }
}

}  // namespace
