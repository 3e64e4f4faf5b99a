// The column dialogs without a display: the sort-how table, Extract Columns (results, the
// combine box and its mixed state, moves), Move Columns (places, the greyed list, the stored
// copy), Combine and Split Column (first use, stored limits read back clamped, escapes,
// coalesce, refusals and a typed limit past the stepper), Delete Duplicates (keys, bookmark,
// group, selection, bookmark-only), and the makers' fixed choices.

#include "app/csv/csv_dialogs.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "tests/app/csv/sort_info_pairs.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;
using ov::csvtest::Keys;
using ov::csvtest::PairsOf;

class CsvDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { OVSetBeepSound([this] { ++m_beeps; }); }
    void TearDown() override { OVSetBeepSound(nullptr); }
    CSettingsTestHome m_home;
    int m_beeps = 0;
};

TEST_F(CsvDialogsTest, SortHowRowsOfFlagWords)
{
    const std::pair<uint32_t, int64_t> cases[] = {
        {0, 1}, {0x80000000u, 0}, {0xA000, 0}, {0x8000A000u, 0}, {0x8000, 16}, {0x80008000u, 16},
        {0x6000, 17}, {0x80006000u, 17}, {0xC0000000u, 2}, {0x00400000u, 5}, {0x84000000u, 0},
    };
    for (auto [flags, row] : cases)
        EXPECT_EQ(OVSortHowIndex(flags), row) << std::hex << flags;
    EXPECT_EQ(OVSortHowFlags(18), 0u);
    EXPECT_EQ(OVSortHowFlags(-1), 0u);
    EXPECT_EQ(OVSortHowFlags(2), 0xC0000000u);
    EXPECT_EQ(OVSortHowTitles().size(), 18u);
    const COVCsvList how = OVMakeSortHowList(0x80008000u);
    EXPECT_EQ(how.rows.size(), 18u);
    EXPECT_FALSE(how.checkable);
    EXPECT_EQ(how.selection, COVIndexSet{16});
    EXPECT_EQ(how.title, "How to sort");
}

TEST_F(CsvDialogsTest, ExtractResultsOfTicksAndCombineBits)
{
    struct CCase {
        const char* name;
        bool untickFirst;
        Keys result;
    };
    const CCase cases[] = {
        {"all ticked", false, {{0, 2}, {1, 6}, {2, 2}}},
        {"first unticked", true, {{0, 0}, {1, 6}, {2, 2}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVExtractColumnsDialog dialog(nullptr, {"a", "b", "c"});
        dialog.List("IDC_LIST")->selection = COVIndexSet{1};
        dialog.ShowHide();
        ASSERT_TRUE(dialog.Enabled("IDC_COMBINE"));
        Host(dialog).Run(std::vector{Host::Click("IDC_COMBINE")});
        if (c.untickFirst) {
            dialog.List("IDC_LIST")->checks[0] = 0;
            dialog.ListChanged("IDC_LIST");
        }
        Host(dialog).Run(std::vector{Host::Click("IDOK")});
        ASSERT_TRUE(dialog.Columns());
        EXPECT_EQ(PairsOf(*dialog.Columns()), c.result);
    }
}

TEST_F(CsvDialogsTest, ExtractCombineBoxRadiosMovesAndOK)
{
    OVExtractColumnsDialog dialog(nullptr, {"a", "b", "c"});
    EXPECT_FALSE(dialog.Columns()) << "nil until OK";
    // A selection that holds row 0 disables the box and the radios.
    dialog.List("IDC_LIST")->selection = COVIndexSet{0, 1};
    dialog.ShowHide();
    EXPECT_FALSE(dialog.Enabled("IDC_COMBINE"));
    EXPECT_FALSE(dialog.Enabled("IDC_CONCAT"));
    EXPECT_FALSE(dialog.Enabled("IDC_COALESCE"));
    // Rows 1 and 2, one with the combine bit: mixed; a click leaves it on for both.
    dialog.List("IDC_LIST")->selection = COVIndexSet{1};
    dialog.SetFlag(OVExtractColumnsDialog::Combine, true);
    dialog.List("IDC_LIST")->selection = COVIndexSet{1, 2};
    dialog.ShowHide();
    EXPECT_EQ(dialog.Check("IDC_COMBINE"), -1);
    Host(dialog).Run(std::vector{Host::Click("IDC_COMBINE")});
    EXPECT_EQ(dialog.Check("IDC_COMBINE"), 1);
    EXPECT_EQ(dialog.Flags(), (std::vector<uint32_t>{0, 4, 4}));
    Host(dialog).Run(std::vector{Host::Check("IDC_COALESCE", 1), Host::Click("IDC_COALESCE")});
    EXPECT_EQ(dialog.Flags(), (std::vector<uint32_t>{0, 12, 12}));
    // Moved to the top, the marked row keeps its bits, the result drops them there.
    dialog.List("IDC_LIST")->selection = COVIndexSet{2};
    EXPECT_TRUE(dialog.ListKey("IDC_LIST", 't'));
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(dialog.Flags()[0], 12u);
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, (std::vector<std::string>{"c", "a", "b"}));
    // Unticking every row disables OK.
    Host(dialog).Run(std::vector{Host::Click("IDC_ENABLE_ALL")});
    EXPECT_FALSE(dialog.Enabled("IDOK"));
    Host(dialog).Run(std::vector{Host::Click("IDC_ENABLE_ALL")});
    Host(dialog).Run(std::vector{Host::Click("IDOK")});
    EXPECT_EQ(PairsOf(*dialog.Columns()), (Keys{{2, 2}, {0, 2}, {1, 14}}));
}

TEST_F(CsvDialogsTest, MovePlacesGreyedListAndStoredCopy)
{
    const std::vector<std::string> five = {"a", "b", "c", "d", "e"};
    struct CCase {
        const char* radio;
        int64_t selected;
        int64_t drop;
    };
    const CCase cases[] = {{"IDC_LAST", 3, 5}, {"IDC_FIRST", 3, 0}, {"IDC_LAST", -1, 5}, {"IDC_FIRST", -1, 0}, {"IDC_ITEM", 2, 2}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.radio);
        OVMoveColumnsDialog dialog(nullptr, five, c.selected);
        Host(dialog).Run(std::vector{Host::Click(c.radio)});
        EXPECT_EQ(dialog.List("IDC_LIST")->enabled, std::string_view(c.radio) == "IDC_ITEM");
        EXPECT_TRUE(dialog.Enabled("IDOK"));
        Host(dialog).Run(std::vector{Host::Click("IDOK")});
        EXPECT_EQ(dialog.Outcome(), true);
        EXPECT_EQ(dialog.DropColumn(), c.drop);
    }
    OVMoveColumnsDialog none(nullptr, five, -1);
    EXPECT_FALSE(none.Enabled("IDOK")) << "before the chosen column, none chosen";
    EXPECT_FALSE(none.DialogOK());
    EXPECT_EQ(m_beeps, 1);

    OVUserDefaults::Standard().SetBool("OVMoveColumnsCopy", true);
    OVMoveColumnsDialog copy(nullptr, five, 0);
    EXPECT_EQ(copy.Check("IDC_COPY"), 1);
    Host(copy).Run(std::vector{Host::Click("IDC_MOVE"), Host::Click("IDOK")});
    EXPECT_FALSE(copy.Copy());
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVMoveColumnsCopy"), false);
}

TEST_F(CsvDialogsTest, CombineFirstUseAndCoalesce)
{
    OVCombineColumnsDialog dialog(nullptr);
    EXPECT_EQ(dialog.Text("IDC_INSERT"), ";");
    EXPECT_EQ(dialog.Check("IDC_CONCAT"), 1);
    EXPECT_EQ(dialog.Check("IDC_SORT"), 0);
    EXPECT_EQ(dialog.List("IDC_LIST_HOW")->selection, COVIndexSet{1});
    EXPECT_FALSE(dialog.List("IDC_LIST_HOW")->enabled);
    Host(dialog).Run(std::vector{Host::Check("IDC_REMOVE_EMPTY", 1), Host::Click("IDC_COALESCE"), Host::Click("IDOK")});
    EXPECT_EQ(dialog.Flags(), 3u);
    EXPECT_EQ(dialog.Insert(), "");
    EXPECT_EQ(OVUserDefaults::Standard().String("OVCombineColumnsSeparator"), std::nullopt) << "left as it was";

    OVCombineColumnsDialog concat(nullptr);
    EXPECT_EQ(concat.Check("IDC_COALESCE"), 1) << "the stored choice";
    Host(concat).Run(std::vector{Host::Click("IDC_CONCAT"), Host::Type("IDC_INSERT", "-"), Host::Click("IDC_SORT"), Host::Click("IDOK")});
    EXPECT_EQ(concat.Flags(), 0x04000002u | OVSortHowFlags(1));
    EXPECT_EQ(concat.Insert(), "-");
}

TEST_F(CsvDialogsTest, SplitFirstUseStoredLimitsAndEscapes)
{
    OVSplitColumnDialog first(nullptr, {"a", "b", "c"}, 1, 1);
    EXPECT_EQ(first.Text("IDC_LIMIT"), "1");
    EXPECT_EQ(first.Check("IDC_ENABLE_LIMIT"), 0);
    EXPECT_EQ(first.Check("IDC_RADIO_COL"), 1);
    EXPECT_EQ(first.Text("IDC_SEP"), ";");
    EXPECT_EQ(first.Check("IDC_DISCARD_EXTRA"), 1);
    EXPECT_EQ(first.List("IDC_LIST")->checks, (std::vector<int8_t>{0, 1, 0}));
    EXPECT_EQ(first.Check("IDC_ENABLE_ALL"), -1);

    const std::pair<int64_t, const char*> limits[] = {{0, "1"}, {-5, "1"}, {5000000, "1000000"}, {99999999999, "1000000"}};
    for (auto [stored, shown] : limits) {
        OVUserDefaults::Standard().SetInt("OVSplitColumnLimit", stored);
        OVSplitColumnDialog dialog(nullptr, {"a"}, 0, 0);
        EXPECT_EQ(dialog.Text("IDC_LIMIT"), shown) << stored;
    }

    // A typed backslash-t reaches the pane as a tab, is stored as one and shown escaped.
    OVSplitColumnDialog tab(nullptr, {"a", "b"}, 0, 0);
    Host(tab).Run(std::vector{Host::Type("IDC_SEP", "\\t"), Host::Click("IDOK")});
    ASSERT_EQ(tab.Outcome(), true);
    EXPECT_EQ(tab.Separator(), u"\t");
    EXPECT_EQ(OVUserDefaults::Standard().String("OVSplitColumnSeparator"), "\t");
    EXPECT_EQ(tab.CheckedColumns(), (std::vector<int32_t>{0}));
    EXPECT_EQ(tab.Type(), 4);
    EXPECT_EQ(tab.Limit(), 0);
    OVSplitColumnDialog again(nullptr, {"a"}, 0, 0);
    EXPECT_EQ(again.Text("IDC_SEP"), "\\t");
}

TEST_F(CsvDialogsTest, SplitRefusalsAndTheMixedEnableAll)
{
    OVSplitColumnDialog none(nullptr, {"a", "b"}, 0, 0);
    Host(none).Run(std::vector{Host::Click("IDC_RADIO_NONE")});
    EXPECT_FALSE(none.Enabled("IDOK")) << "neither sort nor remove duplicates";
    Host(none).Run(std::vector{Host::Click("IDC_SORT")});
    EXPECT_TRUE(none.Enabled("IDOK"));
    EXPECT_TRUE(none.List("IDC_LIST_HOW")->enabled);

    // A limit below 1 or above the stepper's range beeps and the dialog stays; the typed
    // value is stored only by an accepted OK.
    struct CCase {
        const char* typed;
        bool accepted;
        int32_t limit;
    };
    const CCase cases[] = {{"0", false, 0}, {"-3", false, 0}, {"99999999999", false, 0}, {"1000001", false, 0},
                           {" +7", true, 7}, {"1000000", true, 1000000}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.typed);
        OVSplitColumnDialog dialog(nullptr, {"a", "b"}, 0, 1);
        const int before = m_beeps;
        Host(dialog).Run(std::vector{Host::Check("IDC_ENABLE_LIMIT", 1), Host::Click("IDC_RADIO_COL"),
                                     Host::Type("IDC_LIMIT", c.typed), Host::Click("IDOK")});
        EXPECT_EQ(dialog.Finished(), c.accepted);
        EXPECT_EQ(m_beeps - before, c.accepted ? 0 : 1);
        if (c.accepted) {
            EXPECT_EQ(dialog.Limit(), c.limit);
        }
    }
    // The limit off: any typed value is stored and read back clamped.
    OVSplitColumnDialog off(nullptr, {"a"}, 0, 0);
    Host(off).Run(std::vector{Host::Check("IDC_ENABLE_LIMIT", 0),
                              Host::Type("IDC_LIMIT", "99999999999"), Host::Click("IDOK")});
    EXPECT_EQ(off.Outcome(), true);
    EXPECT_EQ(off.Limit(), 0);
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVSplitColumnLimit"), 99999999999);
    EXPECT_EQ(OVSplitColumnDialog(nullptr, {"a"}, 0, 0).Text("IDC_LIMIT"), "1000000");

    // A separator that resolves to nothing (a lone backslash) or holds U+0000 (\0, \u0000),
    // which the split would read as its end ("a\0b" splitting at "a" alone), is refused as an
    // empty one: a beep, the dialog stays, nothing stored.
    struct CSeparator {
        const char* typed;
        bool accepted;
        std::u16string separator;
    };
    const CSeparator separators[] = {{"\\", false, u""},     {"\\0", false, u""},   {"a\\0b", false, u""},
                                     {"\\u0000", false, u""}, {"\\\\", true, u"\\"}, {"\\x2c", true, u","}};
    for (const CSeparator& c : separators) {
        SCOPED_TRACE(c.typed);
        OVUserDefaults::Standard().Remove("OVSplitColumnSeparator");
        OVSplitColumnDialog dialog(nullptr, {"a", "b"}, 0, 1);
        const int before = m_beeps;
        Host(dialog).Run(std::vector{Host::Type("IDC_SEP", c.typed), Host::Click("IDOK")});
        EXPECT_EQ(dialog.Finished(), c.accepted);
        EXPECT_EQ(m_beeps - before, c.accepted ? 0 : 1);
        if (c.accepted) {
            EXPECT_EQ(dialog.Separator(), c.separator);
        } else {
            EXPECT_EQ(OVUserDefaults::Standard().String("OVSplitColumnSeparator"), std::nullopt);
        }
    }

    // A mixed enable-all box clicked turns on and checks every column.
    OVSplitColumnDialog mixed(nullptr, {"a", "b", "c"}, 1, 1);
    ASSERT_EQ(mixed.Check("IDC_ENABLE_ALL"), -1);
    Host(mixed).Run(std::vector{Host::Click("IDC_ENABLE_ALL")});
    EXPECT_EQ(mixed.Check("IDC_ENABLE_ALL"), 1);
    EXPECT_EQ(mixed.List("IDC_LIST")->checks, (std::vector<int8_t>{1, 1, 1}));
}

TEST_F(CsvDialogsTest, DuplicateKeysOfEachChoice)
{
    const std::vector<std::string> four = {"a", "b", "c", "d"};
    OVDeleteDuplicatesDialog columns(nullptr, four, true, 0, false);
    Host(columns).Run(std::vector{Host::Click("IDC_SPECIFIED_COLUMNS_ONLY"), Host::Check("IDC_IGNORE_CASE", 1)});
    columns.List("IDC_LIST")->checks = {1, 0, 1, 0};
    Host(columns).Run(std::vector{Host::Click("IDOK")});
    EXPECT_EQ(PairsOf(columns.Keys()), (Keys{{0, 0x0C000001u}, {2, 0x0C000001u}}));

    OVUserDefaults::Standard().SetBool("OVDeleteDuplicateIgnoreCase", false);
    OVDeleteDuplicatesDialog bookmark(nullptr, four, false, 0, false);
    Host(bookmark).Run(std::vector{Host::Click("IDC_BOOKMARK")});
    EXPECT_EQ(bookmark.Outcome(), true);
    EXPECT_EQ(PairsOf(bookmark.Keys()), (Keys{{-1, 0x0C200000u}}));

    // No headings: the column choice is disabled and the keys are the whole line.
    OVDeleteDuplicatesDialog bare(nullptr, {}, false, 0, false);
    EXPECT_FALSE(bare.Enabled("IDC_SPECIFIED_COLUMNS_ONLY"));
    Host(bare).Run(std::vector{Host::Click("IDOK")});
    EXPECT_EQ(PairsOf(bare.Keys()), (Keys{{-1, 0x0C000000u}}));

    // Without a group the box is disabled, its state still stored, entireGroup NO; no
    // selection and no group disable both selection boxes.
    OVDeleteDuplicatesDialog alone(nullptr, four, false, 0, false);
    EXPECT_FALSE(alone.Enabled("IDC_ENTIRE_GROUP"));
    EXPECT_FALSE(alone.Enabled("IDC_SEL_ONLY"));
    EXPECT_FALSE(alone.Enabled("IDC_INSPECT_SEL_ONLY"));
    Host(alone).Run(std::vector{Host::Check("IDC_ENTIRE_GROUP", 1), Host::Click("IDOK")});
    EXPECT_FALSE(alone.EntireGroup());
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVDeleteDuplicateEntireGroup"), true);

    // Bookmark-only: OK disabled, Return presses the bookmark button.
    OVDeleteDuplicatesDialog only(nullptr, four, false, 1, true);
    EXPECT_FALSE(only.Enabled("IDOK"));
    EXPECT_TRUE(only.Value("IDC_BOOKMARK")->isDefault);
    EXPECT_EQ(only.Check("IDC_SEL_ONLY"), 1);
    Host(only).Run(std::vector{Host::Return()});
    EXPECT_EQ(only.Outcome(), true);
    ASSERT_EQ(only.Keys().size(), 1u);
    EXPECT_TRUE(only.Keys()[0].m_dwFlags & 0x00200000u);
}

}  // namespace
