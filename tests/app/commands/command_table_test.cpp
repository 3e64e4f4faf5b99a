// The command table: the family rows (ID -> action, tag, object), the reload and layout rows,
// the signature saves, every ID once per step, and a typo in table data reported.

#include "app/commands/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Registering the whole table yields two results, the filled registry and the IDs reported as
// conflicting, and this type keeps both so that the tests can share one run.
struct CRegistered {
    CCommandRegistry registry;
    std::vector<std::string> conflicts;
    // `registry` is declared first and is therefore already constructed when the body fills it.
    CRegistered() { conflicts = OVRegisterEditorCommands(registry); }
};

// The static local is built on the first call and reused after that. It is handed out as const, so
// no test can change what another one sees; a test that needs its own rows creates its own
// registry.
const CRegistered& Registered()
{
    static const CRegistered registered;
    return registered;
}

TEST(CommandTable, FamilyRowsReachTheirActionsWithTheirTags)
{
    const CCommandRegistry& registry = Registered().registry;
    // The tags follow each family's own counting. "ID_OUTLINE_LEVEL_2" has tag 1 and
    // "ID_OUTLINE_LEVEL_16" tag 15, one less than the level, and "ID_USER_MENU8" has 7; several
    // backward commands such as "ID_SPELL_PREV" have -1.
    struct CCase {
        const char* id;
        const char* action;
        int64_t tag;
    } cases[] = {
        {"ID_INDENT", "convertText:", 14},
        {"ID_ENCODE_BASE64_UTF8", "convertText:", 65548},
        {"ID_HTML_TO_TEXT", "convertText:", 131076},
        {"ID_VIEW_MARKS", "toggleConfigOption:", 25},
        {"ID_SPELL_PREV", "spellNext:", -1},
        {"ID_SORT_SIMILARITY", "sortLines:", 19},
        {"ID_INSERT_MACRON", "insertAccent:", 3861},
        {"ID_FILL_OPTION_CONTINUE_NEW", "fillOption:", 32},
        {"ID_WINDOW_TILE_VERT", "arrangeDocumentWindows:", 2},
        {"ID_UNPIVOT", "csvMenuCommand:", 18},
        {"ID_FILE_RELOAD_EUC", "reopenWithEncoding:", 65617},
        {"ID_SYNC_RESTORE_POS", "compareOption:", 65536},
        {"ID_WINDOW_SPLIT_VERT_TOGGLE", "toggleSplit:", 1},
        {"ID_OUTLINE_LEVEL_2", "collapseToLevel:", 1},
        {"ID_OUTLINE_LEVEL_16", "collapseToLevel:", 15},
        {"ID_WINDOW_COMBINE_OFF", "enableTabs:", -1},
        {"ID_USER_MENU8", "showUserMenu:", 7},
        {"ID_ALIGN_CENTER", "alignColumn:", 2},
        {"ID_NEXT_ZORDER_DOC", "selectAccessedDocument:", 1},
        {"ID_NEW_PASTE_PREFIX_RETURN", "newAndPaste:", 2},
        {"ID_CUSTOMIZE_MACRO", "customizeMacros:", -1},
        {"ID_LEFT_DOC", "selectSideDocument:", -1},
        {"ID_FILE_SAVE_EUC", "saveInEncoding:", 65617},
        {"ID_SAVE_AS_LF", "saveWithNewlines:", 3},
        {"ID_MODE_DSV", "setCsvMode:", 3},
        {"ID_NEW_GROUP_MINIMIZE", "newGroup:", 4},
        {"ID_APP_EXIT", "performClose:", 0},
        {"ID_INSERT", "toggleOverwrite:", 0},
        {"ID_QUIT_ALL", "closeAllWithoutSave:", 0},
        {"ID_MOST_RECENT_CLOSED_FILE", "openMostRecentlyClosed:", 0},
        {"ID_VIEW_STATUS_BAR", "toggleStatusBar:", 0},
        {"ID_SAVE_EXIT_ALL", "saveAndCloseAll:", 0},
        {"ID_EXIT_ALL", "exitAll:", 0},
        {"ID_CLOSE_ALL_OTHERS", "closeAllOthers:", 0},
        {"ID_MARKDOWN_HEADING6", "markdownCommand:", 23262},
        {"ID_BOOKMARK_PREV", "groupBookmark:", -1},
        {"ID_NEW_GROUP_CASCADE", "newGroup:", 1},
        {"ID_MOVE_PREV_GROUP", "moveToGroup:", -1},
        {"ID_LOCK_TOOLBARS", "toggleToolbarOption:", 2},
        {"ID_EDIT_FIND", "showFindDialog:", 0},
        {"ID_SHOW_FIND_BAR", "toggleFindBar:", 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.id);
        const COVCommandEntry* entry = registry.Entry(c.id);
        // A null entry must not be dereferenced below. `ASSERT_NE` leaves the whole test, so the
        // rows after a missing ID are not checked in that run.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->action, c.action);
        EXPECT_EQ(entry->tag, c.tag);
    }
}

TEST(CommandTable, ReloadLayoutSignatureAndObjectRows)
{
    const CCommandRegistry& registry = Registered().registry;
    // The ANSI and UTF8 reloads are separate IDs with the same action and tag, so they do the same
    // thing when chosen.
    EXPECT_EQ(registry.Entry("ID_FILE_RELOAD_ANSI")->tag, 65001);
    EXPECT_EQ(registry.Entry("ID_FILE_RELOAD_UTF8")->tag, 65001);
    EXPECT_EQ(registry.Entry("ID_FILE_RELOAD_ANSI")->action, "reopenWithEncoding:");
    EXPECT_EQ(registry.Entry("ID_FILE_RELOAD_DETECT_ALL")->tag, 2031081);
    // Sixteen IDs are checked although the layout section has only 14 rows, by the size test
    // below, so at least two of them are bound in another section.
    for (int n = 1; n <= 16; ++n) {
        const std::string id = "ID_LAYOUT" + std::to_string(n);
        SCOPED_TRACE(id);
        ASSERT_NE(registry.Entry(id), nullptr);
        EXPECT_EQ(registry.Entry(id)->action, "toggleLayoutOfKey:");
        EXPECT_EQ(registry.Entry(id)->tag, n);
    }
    struct CSave {
        const char* id;
        // A pair such as "ID_SAVE_UTF8_SIGN" and "ID_SAVE_UTF8_NOSIGN" has the same action and the
        // same tag. Only the object, 1 or 0, separates them, so it must reach the action along
        // with the tag.
        int64_t codePage, signature;
    } saves[] = {{"ID_SAVE_UTF8_SIGN", 65001, 1},     {"ID_SAVE_UTF8_NOSIGN", 65001, 0},
                 {"ID_SAVE_UTF16LE_SIGN", 65537, 1},  {"ID_SAVE_UTF16LE_NOSIGN", 65537, 0},
                 {"ID_SAVE_UTF16BE_SIGN", 65538, 1},  {"ID_SAVE_UTF16BE_NOSIGN", 65538, 0}};
    for (const CSave& save : saves) {
        SCOPED_TRACE(save.id);
        const COVCommandEntry* entry = registry.Entry(save.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->action, "saveInEncoding:");
        EXPECT_EQ(entry->tag, save.codePage);
        // The type is asserted first because `std::get<int64_t>` would throw on a string or empty
        // object. An object of another integer type would not do either.
        ASSERT_TRUE(std::holds_alternative<int64_t>(entry->object));
        EXPECT_EQ(std::get<int64_t>(entry->object), save.signature);
    }
    const COVCommandEntry* bar = registry.Entry("ID_FILTERBAR_LIMIT");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->action, "barButtonCommand:");
    // The object repeats the row's own ID, which lets one action tell apart the commands bound to
    // it.
    EXPECT_EQ(std::get<std::string>(bar->object), "ID_FILTERBAR_LIMIT");
    EXPECT_EQ(std::get<std::string>(registry.Entry("ID_CUSTOMIZE_OUTLINE")->object), "IDD_CUSTOMIZE_OUTLINE");
    EXPECT_EQ(registry.Entry("ID_CUSTOMIZE_OUTLINE")->tag, 2);
    EXPECT_EQ(std::get<std::string>(registry.Entry("ID_MARKER_CLEAR_COUNT")->object), "ID_MARKER_CLEAR_COUNT");
}

TEST(CommandTable, EveryIdAppearsOnceAndTheSectionsHaveTheirSizes)
{
    // `operator[]` creates a missing section with count 0, so counting needs no setup, and a
    // section without rows would compare as 0 below.
    std::map<OVCommandSection, size_t> sizes;
    // The sets hold views, not copies, so they rely on the table's text living on after the loop.
    std::set<std::string_view> ids;
    std::vector<std::string_view> repeated;
    for (const COVCommandRow& row : OVCommandTable()) {
        ++sizes[row.section];
        // `insert` returns false in `second` when the ID is already present, so an ID used three
        // times is listed twice.
        if (!ids.insert(row.id).second)
            repeated.push_back(row.id);
        EXPECT_EQ(row.id.substr(0, 3), "ID_");
        EXPECT_EQ(row.action.back(), ':') << row.id;
    }
    // gtest evaluates the streamed message only when the check fails, so `front()` is not reached
    // on an empty vector.
    EXPECT_TRUE(repeated.empty()) << repeated.front();
    // Adding or removing a row means changing the count of its section here. The four sizes sum to
    // 533.
    EXPECT_EQ(sizes[OVCommandSection::Main], 469u);
    EXPECT_EQ(sizes[OVCommandSection::Layouts], 14u);
    EXPECT_EQ(sizes[OVCommandSection::BarButtons], 44u);
    EXPECT_EQ(sizes[OVCommandSection::SignatureSaves], 6u);
    EXPECT_TRUE(Registered().conflicts.empty());
    // With no repeated IDs, each row must give exactly one entry; a smaller registry would mean
    // that a row was skipped.
    EXPECT_EQ(Registered().registry.Size(), ids.size());
}

TEST(CommandTable, ARowBindingAnIdAgainToAnotherActionIsReported)
{
    // Both IDs occur twice. "ID_B" keeps its action and changes only the tag from 0 to 1, which is
    // no conflict; "ID_A" goes from "first:" to "typo:", which is.
    const COVCommandRow rows[] = {{OVCommandSection::Main, "ID_A", "first:", 0, {}},
                                  {OVCommandSection::Main, "ID_B", "same:", 0, {}},
                                  {OVCommandSection::Main, "ID_B", "same:", 1, {}},
                                  {OVCommandSection::Main, "ID_A", "typo:", 2, {}}};
    CCommandRegistry registry;
    EXPECT_EQ(OVRegisterCommandRows(registry, rows), (std::vector<std::string> {"ID_A"}));
    EXPECT_EQ(registry.Entry("ID_A")->action, "typo:") << "the second registration still replaces the first";
    // The later row wins here as well, so a changed tag takes effect without being reported.
    EXPECT_EQ(registry.Entry("ID_B")->tag, 1);
}

}  // namespace
