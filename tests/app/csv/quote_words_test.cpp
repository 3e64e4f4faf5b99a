// The words of the quote commands about the cells they left: the English texts of one cell
// and of many (the count grouped by thousands), none for no cell, and the interface
// language's texts from the application's string table.

#include "app/csv/quote_words.h"

#include "app/shell/strings.h"
#include "tests/app/shell/app_test_home.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuoteWords, CellsLeftInEnglish)
{
    struct CCase {
        int64_t left;
        bool add;
        const char* words;
    };
    const CCase cases[] = {
        {0, true, ""},
        {-3, false, ""},
        {1, true, "1 cell was left as it is: quoting it would change what it reads."},
        {1, false, "1 cell was left as it is: taking its quotes off would change what it reads."},
        {2, true, "2 cells were left as they are: quoting them would change what they read."},
        {12345, false, "12,345 cells were left as they are: taking their quotes off would change what they read."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + (c.add ? " add" : " remove"));
        EXPECT_EQ(OVCellsLeftWords(c.left, c.add), c.words);
    }
}

// In another interface language the words are that language's from the string table, the
// count in place of its placeholder.
TEST(QuoteWords, CellsLeftComeFromTheStringTable)
{
    CAppTestHome home;
    CAppTestHome::Write(home.Root() / "res" / "strings.json", "{}");
    CAppTestHome::Write(
        home.Root() / "res" / "app-strings.json",
        R"j({"1 cell was left as it is: quoting it would change what it reads.": {"xx": "one left"},)j"
        R"j( "%lld cells were left as they are: taking their quotes off would change what they read.":)j"
        R"j( {"xx": "left: %lld"}})j");
    OVSetResourceFolders({(home.Root() / "res").string()});
    OVForgetStringsForTest();
    const std::string path = (home.Root() / "res" / "strings.json").string();
    OVSetStringLanguage("xx", &path);
    EXPECT_EQ(OVCellsLeftWords(1, true), "one left");
    EXPECT_EQ(OVCellsLeftWords(4000, false), "left: 4,000");
    // A text the table does not translate stays English.
    EXPECT_EQ(OVCellsLeftWords(2, true), "2 cells were left as they are: quoting them would change what they read.");
    OVSetStringLanguage(nullptr, nullptr);
    OVForgetStringsForTest();
    OVSetResourceFolders({});
}

}  // namespace
