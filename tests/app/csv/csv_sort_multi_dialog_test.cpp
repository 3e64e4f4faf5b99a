// The multi-key Sort dialog without a display: the how table both ways, the first run's key,
// stored keys that are malformed or name a missing column dropped whole, the column pop-up
// over mixed keys, Add and Delete, the drag of keys with their flags and checks in step, the
// how list, Cancel remembering, Opposite Order, the boxes' enabling and the keys a run sorts by.

#include "app/csv/csv_sort_multi_dialog.h"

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
using Pairs = ov::csvtest::Keys;
using ov::csvtest::PairsOf;

// Store writes raw JSON for the stored keys, so a test can plant lists that the dialog itself
// would not write. The dialog reads them in its constructor, so Store has to come first. Abc gives
// three headings, which makes 0 to 2 the valid columns, with -1 for the whole line. The beep hook
// captures this and is removed in TearDown before the fixture goes away.
class CsvSortMultiDialogTest : public ::testing::Test {
protected:
    void SetUp() override { OVSetBeepSound([this] { ++m_beeps; }); }
    void TearDown() override { OVSetBeepSound(nullptr); }
    static void Store(const char* json) { OVUserDefaults::Standard().SetJson("OVSortMultiKeys", json); }
    static std::vector<std::string> Abc() { return {"a", "b", "c"}; }
    CSettingsTestHome m_home;
    int m_beeps = 0;
};

TEST_F(CsvSortMultiDialogTest, HowRowsOfFlagWordsBothWays)
{
    // Up to row 15 the rows go in pairs that differ in the top bit: set for the even row, clear
    // for the odd one. Rows 16 and 17 ignore that bit, so 0x00008000 and 0x80008000 are both row
    // 16. The last two words carry unrelated bits as well, 0x04000000, 0x200 and 1, which must not
    // change the row.
    const struct {
        uint32_t flags;
        int64_t row;
    } rows[] = {
        {0x80000000u, 0},  {0x00000000u, 1},  {0xC0000000u, 2},  {0x40000000u, 3},  {0x80400000u, 4},
        {0x00400000u, 5},  {0x80100000u, 6},  {0x00100000u, 7},  {0x80080000u, 8},  {0x00080000u, 9},
        {0x80200000u, 10}, {0x00200000u, 11}, {0x80004000u, 12}, {0x00004000u, 13}, {0x80002000u, 14},
        {0x00002000u, 15}, {0x00008000u, 16}, {0x80008000u, 16}, {0x00006000u, 17}, {0x80006000u, 17},
        {0x0000A000u, 17}, {0x8000A000u, 17}, {0x84000200u, 0},  {0x04000001u, 1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(OVSortMultiDialog::HowOfFlags(r.flags), r.row) << std::hex << r.flags;
    // The round trip starts from the row, because several flag words share a row and cannot all
    // come back unchanged.
    for (int64_t row = 0; row < 18; ++row)
        EXPECT_EQ(OVSortMultiDialog::HowOfFlags(OVSortMultiDialog::FlagsOfHow(row)), row) << row;
    EXPECT_EQ(OVSortMultiDialog::FlagsOfHow(17), 0x8000A000u) << "similarity, not the reverse order";
    // Rows outside 0 to 17 give 0 and no error. HowOfFlags reads that word as row 1, so a bad row
    // cannot be recognised by its flags.
    EXPECT_EQ(OVSortMultiDialog::FlagsOfHow(18), 0u);
    EXPECT_EQ(OVSortMultiDialog::FlagsOfHow(-1), 0u);
}

TEST_F(CsvSortMultiDialogTest, AFirstRunShowsOneWholeLineAscendingTextKeyTicked)
{
    // The two booleans say whether there is a group and whether the pane has a selection. Make can
    // return null, so the ASSERT stands before the first use of the pointer.
    const std::shared_ptr<OVSortMultiDialog> dialog = OVSortMultiDialog::Make(Abc(), false, false);
    ASSERT_TRUE(dialog) << "the template loads";
    EXPECT_EQ(dialog->Cols(), std::vector<int32_t>{-1});
    // The flag word holds only how to sort. Whether the key is used is kept apart, as the tick in
    // the list's checks.
    EXPECT_EQ(dialog->Flags(), std::vector<uint32_t>{0x80000000u});
    // A reference to the dialog's own list, so each later look at keys sees its present state.
    COVCsvList& keys = *dialog->List("IDC_LIST");
    EXPECT_EQ(keys.rows, std::vector<std::string>{"Whole line"});
    // Checked with ASSERT because the next line indexes the first row's extra cells.
    ASSERT_EQ(keys.moreCells.size(), 1u);
    EXPECT_EQ(keys.moreCells[0], std::vector<std::string>{dialog->HowTitles()[0]});
    EXPECT_EQ(keys.checks, std::vector<int8_t>{1});
    EXPECT_EQ(keys.selection, COVIndexSet{0});
    EXPECT_EQ(keys.title, "Columns");
    EXPECT_EQ(keys.moreTitles, std::vector<std::string>{"How to sort"});
    // Item 0 is the whole line, so column n is item n + 1, and the whole line's -1 falls on item
    // 0.
    EXPECT_EQ(dialog->PopUpItems("IDC_COMBO_COL"), (std::vector<std::string>{"Whole line", "a", "b", "c"}));
    EXPECT_EQ(dialog->Selected("IDC_COMBO_COL"), 0);
    EXPECT_TRUE(dialog->Enabled("IDC_COMBO_COL"));
    EXPECT_EQ(dialog->List("IDC_LIST_HOW")->selection, COVIndexSet{0});
    EXPECT_EQ(dialog->List("IDC_LIST_HOW")->rows.size(), 18u);
    EXPECT_EQ(dialog->HowTitles()[17], "Sort by Similarity");
    EXPECT_TRUE(dialog->Enabled("IDOK"));
    EXPECT_TRUE(dialog->Enabled("IDC_SORT_OPPOSITE"));
    EXPECT_FALSE(dialog->Enabled("IDC_ENTIRE_GROUP")) << "no group";
    EXPECT_FALSE(dialog->Enabled("IDC_SEL_ONLY")) << "no selection and no group";
    EXPECT_FALSE(dialog->Enabled("IDC_OPTIONS")) << "no Customize dialog to open";
    EXPECT_EQ(dialog->Check("IDC_ENABLE_ALL"), 1);
}

// Every stored entry that is not two whole numbers in range is dropped whole; a flag word
// past 32 bits is never cut into another key.
TEST_F(CsvSortMultiDialogTest, StoredKeysThatAreMalformedOrOutOfRangeAreDropped)
{
    // JSON has no hexadecimal numbers, so the flags are in decimal: 2214592512 is 0x84000000,
    // 1140850688 is 0x44000000 and 67108864 is 0x04000000. That last bit says the key is used. The
    // dialog takes it out of the word and shows it as a tick, so 0x84000000 is kept as 0x80000000
    // with check 1.
    const struct {
        const char* json;
        Pairs keys;  // (column, flags with the used bit) as the dialog keeps them
        std::vector<int8_t> checks;
    } cases[] = {
        {"[[2, 2214592512], [0, 1140850688]]", {{2, 0x80000000u}, {0, 0x40000000u}}, {1, 1}},
        {"[[1, 0]]", {{1, 0}}, {0}},
        {"[[-1, 67108864]]", {{-1, 0}}, {1}},
        {"[[5, 2214592512]]", {{-1, 0x80000000u}}, {1}},
        {"[[3, 2214592512], [1, 67108864]]", {{1, 0}}, {1}},
        {"[[-2, 0], [1, 0]]", {{1, 0}}, {0}},
        {"[[1, -1], [2, 0]]", {{2, 0}}, {0}},
        {"[[1, 4294967296], [2, 0]]", {{2, 0}}, {0}},
        {"[[1, 4294967295]]", {{1, 0xFBFFFFFFu}}, {1}},
        {"[[1.5, 0], [0, 2.0], [\"1\", 0], [1], [0, 0, 9]]", {{0, 0}}, {0}},
        {"[[9223372036854775807, 0], [0, 18446744073709551615]]", {{-1, 0x80000000u}}, {1}},
        {"{\"a\": 1}", {{-1, 0x80000000u}}, {1}},
        {"[]", {{-1, 0x80000000u}}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Each case replaces the stored list before its dialog is constructed, so nothing carries
        // over from the case before.
        Store(c.json);
        OVSortMultiDialog dialog(nullptr, Abc(), true, true);
        Pairs kept;
        // Cols and Flags are parallel lists, one entry a key; they are joined here to be compared
        // as pairs.
        for (size_t i = 0; i < dialog.Cols().size(); ++i)
            kept.emplace_back(dialog.Cols()[i], dialog.Flags()[i]);
        EXPECT_EQ(kept, c.keys);
        EXPECT_EQ(dialog.List("IDC_LIST")->checks, c.checks);
    }
}

TEST_F(CsvSortMultiDialogTest, WithoutHeadingsOnlyWholeLineKeysAndTheColumnPopUpIsDisabled)
{
    // Column 0 does not exist without headings, so that key is dropped, and the whole-line key
    // stays with its own flags instead of the first run's.
    Store("[[0, 2214592512], [-1, 1140850688]]");
    OVSortMultiDialog dialog(nullptr, {}, false, true);
    EXPECT_EQ(dialog.Cols(), std::vector<int32_t>{-1});
    EXPECT_EQ(dialog.Flags(), std::vector<uint32_t>{0x40000000u});
    EXPECT_EQ(dialog.PopUpItems("IDC_COMBO_COL"), std::vector<std::string>{"Whole line"});
    EXPECT_FALSE(dialog.Enabled("IDC_COMBO_COL"));
    EXPECT_TRUE(dialog.Enabled("IDC_SEL_ONLY")) << "the pane has a selection";
    // An empty heading shows as a space in the pop-up.
    OVSortMultiDialog blank(nullptr, {"x", ""}, false, false);
    EXPECT_EQ(blank.PopUpItems("IDC_COMBO_COL"), (std::vector<std::string>{"Whole line", "x", " "}));
}

TEST_F(CsvSortMultiDialogTest, MixedColumnsLeaveThePopUpEmptyAndAChoiceSetsEveryKey)
{
    // 3288334336 is 0xC4000000, numbers ascending, against ascending text in the first key. The
    // two keys differ in both column and how row.
    Store("[[0, 2214592512], [2, 3288334336]]");
    OVSortMultiDialog dialog(nullptr, Abc(), false, false);
    COVCsvList& keys = *dialog.List("IDC_LIST");
    // Setting the field does not notify the dialog; ListChanged makes it bring the pop-up and the
    // how list in line with the selection.
    keys.selection = COVIndexSet{0, 1};
    dialog.ListChanged("IDC_LIST");
    EXPECT_EQ(dialog.Selected("IDC_COMBO_COL"), -1) << "two columns";
    EXPECT_TRUE(dialog.List("IDC_LIST_HOW")->selection.Empty()) << "text and numbers";
    // The how list stays enabled although no row fits both keys, so that one choice can still be
    // made for both.
    EXPECT_TRUE(dialog.List("IDC_LIST_HOW")->enabled);
    // Item 2 is column 1, "b". Choosing it sets both selected keys, and two keys on the same
    // column are allowed. The pop-up then has one answer to show again.
    Host(dialog).Run(std::vector{Host::Select("IDC_COMBO_COL", 2), Host::Click("IDC_COMBO_COL")});
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(keys.rows, (std::vector<std::string>{"b", "b"}));
    EXPECT_EQ(dialog.Selected("IDC_COMBO_COL"), 2);

    // A how row chosen sets the whole flag word of both keys.
    dialog.List("IDC_LIST_HOW")->selection = COVIndexSet{3};
    dialog.ListChanged("IDC_LIST_HOW");
    // Both words become 0x40000000, so nothing remains of the earlier difference between text and
    // numbers.
    EXPECT_EQ(dialog.Flags(), (std::vector<uint32_t>{0x40000000u, 0x40000000u}));
    EXPECT_EQ(keys.moreCells[1], std::vector<std::string>{dialog.HowTitles()[3]});

    // Without a selected key the how list is dimmed and Delete is disabled.
    keys.selection.Clear();
    dialog.ListChanged("IDC_LIST");
    EXPECT_FALSE(dialog.List("IDC_LIST_HOW")->enabled);
    EXPECT_FALSE(dialog.Enabled("IDC_DELETE"));
    EXPECT_FALSE(dialog.Enabled("IDC_COMBO_COL"));
    // A selection left over from a longer list counts for nothing.
    keys.selection = COVIndexSet{5};
    dialog.ListChanged("IDC_LIST");
    EXPECT_TRUE(dialog.SelectedKeys().Empty());
}

TEST_F(CsvSortMultiDialogTest, AddTakesTheSelectedKeysHowAndDeleteSelectsTheNextKey)
{
    Store("[[1, 1140850688]]");  // b, numbers descending, used
    OVSortMultiDialog dialog(nullptr, Abc(), false, false);
    COVCsvList& keys = *dialog.List("IDC_LIST");
    // Add puts the new key at the end, ticked and selected, always for the whole line; only the
    // how bits are taken from the key selected before.
    Host(dialog).Run(std::vector{Host::Click("IDC_ADD")});
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(dialog.Flags(), (std::vector<uint32_t>{0x40000000u, 0x40000000u})) << "whole line, numbers descending";
    EXPECT_EQ(keys.checks, (std::vector<int8_t>{1, 1}));
    EXPECT_EQ(keys.selection, COVIndexSet{1});
    // Clears the selection so that the next Add has no key to copy from and falls back to the
    // first run's flags.
    keys.selection.Clear();
    dialog.ListChanged("IDC_LIST");
    Host(dialog).Run(std::vector{Host::Click("IDC_ADD")});
    EXPECT_EQ(dialog.Flags().back(), 0x80000000u) << "no selection: ascending text";
    EXPECT_EQ(keys.selection, COVIndexSet{2});

    // Deleting the last key selects the new last key; deleting every key leaves none
    // selected and OK disabled.
    Host(dialog).Run(std::vector{Host::Click("IDC_DELETE")});
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(keys.selection, COVIndexSet{1});
    // Deletes both remaining keys at once. An empty list is allowed while the dialog is open, but
    // it cannot be run in either order.
    keys.selection = COVIndexSet{0, 1};
    dialog.ListChanged("IDC_LIST");
    Host(dialog).Run(std::vector{Host::Click("IDC_DELETE")});
    EXPECT_TRUE(dialog.Cols().empty());
    EXPECT_TRUE(keys.rows.empty());
    EXPECT_TRUE(keys.selection.Empty());
    EXPECT_FALSE(dialog.Enabled("IDOK"));
    EXPECT_FALSE(dialog.Enabled("IDC_SORT_OPPOSITE"));
    EXPECT_EQ(dialog.Check("IDC_ENABLE_ALL"), 0);
}

TEST_F(CsvSortMultiDialogTest, DraggedKeysKeepTheirFlagsAndChecks)
{
    // Five keys named A to E below. A and E share column 0, and B and D share flags 0 once the
    // used bit is taken out, so columns, flags and checks each have to be compared to see that
    // they moved together.
    Store("[[0, 2214592512], [1, 0], [2, 1140850688], [-1, 67108864], [0, 4194304]]");
    OVSortMultiDialog dialog(nullptr, Abc(), false, false);
    COVCsvList& keys = *dialog.List("IDC_LIST");
    ASSERT_EQ(keys.checks, (std::vector<int8_t>{1, 0, 1, 1, 0}));
    // Rows A B C D E, A and C dropped at row 4: B D A C E with rows 2 and 3 selected.
    dialog.ListRowsMoved("IDC_LIST", COVIndexSet{0, 2}, 4);
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{1, -1, 0, 2, 0}));
    EXPECT_EQ(dialog.Flags(), (std::vector<uint32_t>{0, 0, 0x80000000u, 0x40000000u, 0x400000u}));
    EXPECT_EQ(keys.checks, (std::vector<int8_t>{0, 1, 1, 1, 0}));
    EXPECT_EQ(keys.rows, (std::vector<std::string>{"b", "Whole line", "a", "c", "a"}));
    EXPECT_EQ(keys.selection, (COVIndexSet{2, 3}));
    EXPECT_EQ(dialog.Check("IDC_ENABLE_ALL"), -1) << "some keys used";
    // Dropped past the end or before row 0: nothing moves.
    const std::vector<int32_t> before = dialog.Cols();
    // Neither call may change the keys: row 9 is beyond the five rows, and in the second call the
    // dragged row 7 does not exist.
    dialog.ListRowsMoved("IDC_LIST", COVIndexSet{1}, 9);
    dialog.ListRowsMoved("IDC_LIST", COVIndexSet{7}, 0);
    EXPECT_EQ(dialog.Cols(), before);
    // The enable-all box left mixed ticks every key.
    dialog.SetCheck("IDC_ENABLE_ALL", -1);
    Host(dialog).Run(std::vector{Host::Click("IDC_ENABLE_ALL")});
    EXPECT_EQ(keys.checks, (std::vector<int8_t>{1, 1, 1, 1, 1}));
}

TEST_F(CsvSortMultiDialogTest, CancelRemembersTheKeysAndOptionsForTheNextRun)
{
    // Made with a group and a selection, so that both boxes can be used before Cancel.
    OVSortMultiDialog dialog(nullptr, Abc(), true, true);
    Host(dialog).Run(std::vector{Host::Select("IDC_COMBO_COL", 3), Host::Click("IDC_COMBO_COL"),
                                 Host::Check("IDC_ENTIRE_GROUP", 1), Host::Check("IDC_SEL_ONLY", 1),
                                 Host::Click("IDCANCEL")});
    // The outcome is that of a cancelled dialog, yet the key and the boxes are stored, as the next
    // dialog shows.
    EXPECT_EQ(dialog.Outcome(), false);
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVSortMultiEntireGroup"), true);
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVSortMultiSelOnly"), true);
    OVSortMultiDialog next(nullptr, Abc(), false, false);
    // Pop-up item 3 is column 2, since item 0 is the whole line.
    EXPECT_EQ(next.Cols(), std::vector<int32_t>{2});
    EXPECT_EQ(next.List("IDC_LIST")->rows, std::vector<std::string>{"c"});
    EXPECT_EQ(next.Check("IDC_ENTIRE_GROUP"), 1) << "stored whatever the group";
    EXPECT_EQ(next.Check("IDC_SEL_ONLY"), 0) << "on only with a selection";
    Host(next).Run(std::vector{Host::Click("IDOK")});
    // The box may show a stored tick without a group, but the result may not claim one, so
    // EntireGroup is false after OK.
    EXPECT_FALSE(next.EntireGroup()) << "no group to sort";
    // Keys puts the used bit back into the word: 0x80000000 with a tick becomes 0x84000000.
    EXPECT_EQ(PairsOf(next.Keys()), (Pairs{{2, 0x84000000u}}));
}

TEST_F(CsvSortMultiDialogTest, OppositeOrderTurnsEveryUsedKeyRoundWithTheSortOptions)
{
    Store("[[1, 3288334336], [0, 67108864], [2, 0]]");  // b numbers ascending, a text descending, c unused
    OVSortMultiDialog dialog(nullptr, Abc(), false, false);
    // This button ends the dialog as OK does, with Opposite set. The keys come back as they were;
    // turning them round is left to OVSortMultiRunKeys.
    Host(dialog).Run(std::vector{Host::Click("IDC_SORT_OPPOSITE")});
    EXPECT_EQ(dialog.Outcome(), true);
    EXPECT_TRUE(dialog.Opposite());
    EXPECT_EQ(PairsOf(dialog.Keys()), (Pairs{{1, 0xC4000000u}, {0, 0x04000000u}, {2, 0}}));
    // For b, 0xC4000000 loses the used bit, giving 0xC0000000, the top bit is flipped, giving
    // 0x40000000, and the options 0x21000400 are added, giving 0x61000400. For a, 0x04000000 goes
    // to 0, then 0x80000000, then 0xA1000400. Key c has no used bit and is left out.
    EXPECT_EQ(PairsOf(OVSortMultiRunKeys(dialog.Keys(), true, 0x21000400u)),
              (Pairs{{1, 0x61000400u}, {0, 0xA1000400u}}));
    // Without the opposite order and without options only the used bit goes. The flags of a are
    // then 0, which is still a key to sort by.
    EXPECT_EQ(PairsOf(OVSortMultiRunKeys(dialog.Keys(), false, 0)), (Pairs{{1, 0xC0000000u}, {0, 0}}));
    // 0x80000000 says how to sort and not that the key is used, so neither key counts and the list
    // is empty.
    EXPECT_TRUE(OVSortMultiRunKeys({{0, 0x80000000u}, {1, 0}}, false, 0x400).empty()) << "no key used";
    // The opposite order is not remembered.
    OVSortMultiDialog next(nullptr, Abc(), false, false);
    Host(next).Run(std::vector{Host::Return()});
    EXPECT_FALSE(next.Opposite());
}

TEST_F(CsvSortMultiDialogTest, SortOptionsIsEnabledOnlyWhileItsCommandIs)
{
    OVSortMultiDialog dialog(nullptr, Abc(), false, false);
    bool enabled = false;
    int shown = 0;
    // Both hooks capture local variables by reference, so the test can change the answer while the
    // dialog is alive. Here optionsEnabled decides the button's state and showOptions runs on its
    // click.
    dialog.optionsEnabled = [&] { return enabled; };
    dialog.showOptions = [&] { ++shown; };
    dialog.ShowItem();
    EXPECT_FALSE(dialog.Enabled("IDC_OPTIONS"));
    enabled = true;
    // ShowItem asks the hook again; the button follows the command's state at that moment.
    dialog.ShowItem();
    EXPECT_TRUE(dialog.Enabled("IDC_OPTIONS"));
    Host(dialog).Run(std::vector{Host::Click("IDC_OPTIONS")});
    EXPECT_EQ(shown, 1);
    // Opening the options must leave the Sort dialog open, with no outcome yet.
    EXPECT_FALSE(dialog.Finished());
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace
