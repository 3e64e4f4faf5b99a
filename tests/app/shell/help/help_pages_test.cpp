// Help pages: the table from template names to pages (both rules and their exceptions), the
// language folder of the address, the start page for a window without a known page, and no
// address at all while no help site is set.

#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

// The base address, the opener and the string language are state shared by the whole process. The
// fixture replaces the first two before each test and resets all three afterwards, and the opener
// collects addresses in opened instead of starting a browser.
class HelpPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OVHelpSetBaseForTests("https://help.example");
        // The lambda holds a pointer to this fixture, so TearDown must take the opener out before
        // the fixture is destroyed; a later open would otherwise write into a dead object.
        OVHelpSetOpenerForTests([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override
    {
        OVHelpSetOpenerForTests(nullptr);
        // No value means going back to the build's own setting, which is different from setting a
        // base that is no help site.
        OVHelpSetBaseForTests(std::nullopt);
        OVSetStringLanguage(nullptr, nullptr);
    }
    std::vector<std::string> opened;
};

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative, hence the cast to unsigned char first.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(HelpPagesTest, EveryDialogOfBothRulesAndTheExceptionsHasItsPage)
{
    // Names of the first rule: "IDD_" is cut off and the rest, in lower case, is the folder, so
    // IDD_AUTO_FILL gives dlg/auto_fill/index.html. IDD_CUSTOMIZE_START belongs here and not in
    // the list below, because its page is dlg/customize_start and not dlg/customize/start.
    const std::vector<std::string> folders = {
        "IDD_ADVANCED_FILTER", "IDD_ADVANCED_OPEN", "IDD_AUTO_FILL", "IDD_BATCH_OPTIONS", "IDD_CLEAR_HISTORY", "IDD_COMBINE_COLUMNS",
        "IDD_COMBINE_LINES", "IDD_CONVERT", "IDD_CUSTOMIZE_START", "IDD_DELETE_DUPLICATE_ADVANCED", "IDD_DETECT_RESULT",
        "IDD_EXTRACT_COLUMNS", "IDD_EXTRACT_FREQUENT", "IDD_EXTRACT_OPTIONS", "IDD_FILE_ASSOCIATE", "IDD_FILTER_EXTRACT_OPTIONS",
        "IDD_FILTER_PROPSHEET", "IDD_FIND", "IDD_FUZZY_OPTIONS", "IDD_IMPORT_EXPORT", "IDD_JOIN_CSV", "IDD_JUMP",
        "IDD_MACRO_TEMP_OPTIONS", "IDD_MOVE_COLUMN", "IDD_NEW_PROMPT", "IDD_NUMBER_RANGE", "IDD_PIVOT_TABLE", "IDD_REPEAT_COUNT",
        "IDD_REPLACE", "IDD_SAVE_ALL_AS", "IDD_SORT_COLUMNS", "IDD_SORT_MULTI", "IDD_SPLIT_COLUMN", "IDD_TABLE", "IDD_TOOLS",
        "IDD_UNDO_HISTORY", "IDD_UNPIVOT"};
    // Names of the second rule, without their common prefix "IDD_CUSTOMIZE_": AI_LIST gives
    // dlg/customize/ai_list/index.html.
    const std::vector<std::string> customize = {
        "ACTIVE_STRING", "ADVANCED", "AI", "AI_LIST", "CLIPBOARD", "CSV", "CSV_OPTIONS", "EDIT", "ENCODINGS", "FAST_VIEW", "FAVORITES",
        "FILE", "FORMAT", "HELP", "HISTORY", "LANG", "LAYOUTS", "MARKDOWN", "MARKERS", "MARKS", "MENUS", "MOUSE", "NOTIFICATIONS",
        "OPTIMIZATION", "OUTLINE", "SEARCH", "SHORTCUT", "SNIPPETS", "SORT", "STATUS", "SYNC", "TAB", "TOOLBAR_BUTTONS",
        "TOOLBAR_OPTIONS", "UPDATE", "URI_SCHEMES", "VALIDATION", "VIEW", "WEB", "WINDOW", "WORKSPACE"};
    ASSERT_EQ(folders.size(), 37u);
    ASSERT_EQ(customize.size(), 41u);
    // The two lists account for 37 + 41 = 78 of the 142 entries, and the rows further down sample
    // the others. A dialog added to the table changes this number, and a dialog that follows a
    // rule also belongs in its list with that list's count.
    EXPECT_EQ(OVHelpPageCount(), 142u);
    // substr(4) drops the four characters of "IDD_", so a name in this list must begin with them.
    for (const std::string& name : folders)
        EXPECT_EQ(OVHelpPageOfDialog(name), "dlg/" + Lower(name.substr(4)) + "/index.html") << name;
    for (const std::string& page : customize)
        EXPECT_EQ(OVHelpPageOfDialog("IDD_CUSTOMIZE_" + page), "dlg/customize/" + Lower(page) + "/index.html") << page;
    struct CRow {
        const char* name;
        std::optional<std::string> page;
    };
    // Rows for the names whose page can't be worked out from the name, next to a few that follow
    // the rules. Several names may share one page, as IDD_FIND_ADVANCED and IDD_GREP_ADVANCED do.
    // The lookup is exact: other case, a trailing blank or the bare customize prefix finds
    // nothing, so no address is made up from an unknown name.
    const CRow rows[] = {
        {"IDD_FIND", "dlg/find/index.html"},
        {"IDD_CUSTOMIZE_UPDATE", "dlg/customize/update/index.html"},
        {"IDD_CUSTOMIZE_START", "dlg/customize_start/index.html"},
        {"IDD_START", "dlg/customize_start/index.html"},
        {"IDD_CUSTOMIZE_RENDERING", "dlg/customize/text_rendering/index.html"},
        {"IDD_CUSTOMIZE_TRAY", "dlg/tray/index.html"},
        {"IDD_ABOUTBOX", "dlg/about/index.html"},
        {"IDD_GREP", "dlg/find_in_files/index.html"},
        {"IDD_FIND_ADVANCED", "dlg/advanced/index.html"},
        {"IDD_GREP_ADVANCED", "dlg/advanced/index.html"},
        {"IDD_IMPORT_EXPORT_2", "dlg/import_export/index.html"},
        {"IDD_COMBINE_PROGRESS", "dlg/combine_files/combine_pros.html"},
        {"IDD_SORT_SEL", "dlg/split_column/index.html"},
        {"IDD_SELECT_EVENTS", "dlg/macro_customize/my_macros/select_events/index.html"},
        {"IDD_TOOL_PROP", "dlg/tools/properties/index.html"},
        // Unknown names, and names that only look alike, have none.
        {"IDD_NO_SUCH_DIALOG", std::nullopt},
        {"idd_find", std::nullopt},
        {"IDD_FIND ", std::nullopt},
        {"IDD_CUSTOMIZE_", std::nullopt},
        {"", std::nullopt},
    };
    for (const CRow& row : rows)
        EXPECT_EQ(OVHelpPageOfDialog(row.name), row.page) << row.name;
}

TEST_F(HelpPagesTest, TheAddressIsInTheUsersLanguageAndAWindowWithoutAPageOpensTheStart)
{
    struct CCase {
        const char* language;
        std::optional<std::string> dialog;
        const char* url;
    };
    // Chinese is split by script, zh-Hans to zh-cn and zh-Hant to zh-tw. Japanese and Korean have
    // folders of their own, and the other languages here, French and German among them, fall back
    // to en.
    const CCase cases[] = {
        {"zh-Hans", "IDD_GREP", "https://help.example/zh-cn/dlg/find_in_files/index.html"},
        {"zh-Hant", "IDD_FIND", "https://help.example/zh-tw/dlg/find/index.html"},
        {"ja", "IDD_ABOUTBOX", "https://help.example/ja/dlg/about/index.html"},
        {"ko", "IDD_JUMP", "https://help.example/ko/dlg/jump/index.html"},
        {"fr", "IDD_FIND", "https://help.example/en/dlg/find/index.html"},
        {"en-US", "IDD_FIND", "https://help.example/en/dlg/find/index.html"},
        // A sheet's page missing from the table, or nothing shown: the start page.
        {"de", "IDD_SHEET_UNKNOWN", "https://help.example/en/index.html"},
        {"ja", std::nullopt, "https://help.example/ja/index.html"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.language);
        OVSetStringLanguage(c.language, nullptr);
        // The list is shared by all the cases of this test, so the address of the case before has
        // to go first.
        opened.clear();
        OVHelpOpenPage(OVHelpPageFor(c.dialog));
        // Comparing the whole list also proves that the page was opened exactly once.
        EXPECT_EQ(opened, std::vector<std::string> {c.url});
    }
    // One slash between the base and the language, whatever the base ends with.
    OVHelpSetBaseForTests("https://help.example/manual/");
    // The loop ended with Japanese, so the language is set again to get the en folder expected
    // below.
    OVSetStringLanguage("en-US", nullptr);
    EXPECT_EQ(OVHelpURL("index.html"), "https://help.example/manual/en/index.html");
}

TEST_F(HelpPagesTest, WithoutAHelpSiteNoAddressIsFormedAndNothingOpens)
{
    OVHelpSetBaseForTests("");
    EXPECT_FALSE(OVHelpAvailable());
    EXPECT_EQ(OVHelpURL("dlg/find/index.html"), "");
    OVHelpOpenPage("dlg/find/index.html");
    OVHelpOpenURL("");
    EXPECT_TRUE(opened.empty());
    // A base that is no absolute web address with a host is no help site either.
    for (const char* base : {"/", "///", "help", "/manual/", "file:///usr/share/help", "ftp://help.example", "https://", "https:///x", "not a uri"}) {
        // The bases fail for different reasons: no scheme at all, a scheme other than http or
        // https, or a web scheme with no host after it. In each case both ways are checked,
        // forming an address and opening a page.
        SCOPED_TRACE(base);
        OVHelpSetBaseForTests(base);
        EXPECT_FALSE(OVHelpAvailable());
        EXPECT_EQ(OVHelpURL("dlg/find/index.html"), "");
        OVHelpOpenPage("dlg/find/index.html");
        EXPECT_TRUE(opened.empty());
    }
    // The scheme is matched without regard to case, and plain http, a port and a path are all
    // accepted.
    for (const char* base : {"https://help.example", "HTTP://help.example/manual/", "http://localhost:8080/"}) {
        SCOPED_TRACE(base);
        OVHelpSetBaseForTests(base);
        EXPECT_TRUE(OVHelpAvailable());
        EXPECT_NE(OVHelpURL("index.html"), "");
    }
    // The build's own setting is empty unless a site was configured.
    OVHelpSetBaseForTests(std::nullopt);
    // The build may or may not have a site configured, so the test compares the two answers with
    // each other and not with a fixed value.
    EXPECT_EQ(OVHelpAvailable(), !OVHelpBase().empty());
}

}  // namespace
