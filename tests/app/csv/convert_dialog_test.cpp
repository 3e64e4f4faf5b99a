// The width dialog without a display: searching the character list (words in any case, a
// code point, nothing), the kind boxes' mixed state and what OK stores for it, the options'
// rows and the cells they change, the sort columns and their headers, and the defaults a run
// starts from.

#include "app/csv/csv_convert_dialog.h"

#include "app/settings/user_defaults.h"
#include "core/runtime/host/width/full_half_rows.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;

int RowOf(char16_t full)
{
    for (int i = 0; i < 200; ++i)
        if (aFullHalf[i].wFull == full)
            return i;
    return -1;
}

class ConvertDialogTest : public ::testing::Test {
protected:
    std::shared_ptr<OVConvertDialog> Make(bool selection = true)
    {
        std::shared_ptr<OVConvertDialog> dialog = OVConvertDialog::Make(selection);
        EXPECT_TRUE(dialog);
        return dialog;
    }
    /// Types text into the search field as the sheet hands it over.
    static void Search(OVConvertDialog& dialog, const std::string& text)
    {
        const COVHostStep steps[] = {Host::Type("IDC_SEARCH", text)};
        Host(dialog).Run(steps);
        dialog.TextChanged("IDC_SEARCH");
    }
    /// The tick of list row i set as a click leaves it.
    static void Tick(OVConvertDialog& dialog, const char* list, size_t i, int8_t on)
    {
        dialog.List(list)->checks.at(i) = on;
        dialog.ListChanged(list);
    }
    static OVUserDefaults& Defaults() { return OVUserDefaults::Standard(); }
    CSettingsTestHome m_home;
};

TEST_F(ConvertDialogTest, StartsFromTheDefaultsAndTheSelection)
{
    auto dialog = Make(false);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Check("IDC_HAN_TO_ZEN"), 1);
    EXPECT_EQ(dialog->Check("IDC_ZEN_TO_HAN"), 0);
    EXPECT_EQ(dialog->Check("IDC_ALL"), 1);
    EXPECT_FALSE(dialog->Enabled("IDC_SEL"));
    for (const char* box : OVConvertDialog::KindBoxes)
        EXPECT_EQ(dialog->Check(box), 1) << box;
    const COVCsvList& chars = *dialog->List("IDC_LIST_CHAR");
    EXPECT_EQ(chars.rows.size(), 200u) << "rows 200 and 201 are the options' rows";
    EXPECT_EQ(chars.title, "Half-width");
    EXPECT_EQ(chars.moreTitles, std::vector<std::string>{"Full-width"});
    EXPECT_EQ(chars.sortColumn, 0);
    EXPECT_EQ(dialog->Placeholder(), "Search");
    EXPECT_EQ(dialog->List("IDC_LIST_OPTION")->rows.size(), 4u);
    EXPECT_EQ(dialog->List("IDC_LIST_OPTION")->checks, (std::vector<int8_t>{0, 0, 1, 1}));
    // The cells: code points, the characters and their names.
    const int ga = RowOf(0x30AC);
    EXPECT_EQ(dialog->HalfCell(ga), "U+FF76 U+FF9E  ｶﾞ  (HALFWIDTH KATAKANA LETTER KA, HALFWIDTH KATAKANA VOICED SOUND MARK)");
    EXPECT_EQ(dialog->FullCell(ga), "U+30AC  ガ  (KATAKANA LETTER GA)");
    EXPECT_EQ(dialog->FullCell(RowOf(0xFF07)), "U+2019  \u2019  (RIGHT SINGLE QUOTATION MARK)") << "apostrophe option on";

    Defaults().SetBool("OVConvertZenToHan", true);
    Defaults().SetInt("OVConvertKinds", 0x400);
    dialog = Make(true);
    EXPECT_EQ(dialog->Check("IDC_ZEN_TO_HAN"), 1);
    EXPECT_EQ(dialog->Check("IDC_SEL"), 1);
    EXPECT_EQ(dialog->Check("IDC_KATA"), 1);
    for (const char* box : {"IDC_KANA_MARK", "IDC_ALPHANUMERIC", "IDC_MARK", "IDC_SPACE"})
        EXPECT_EQ(dialog->Check(box), 0) << box;
}

TEST_F(ConvertDialogTest, SearchKeepsTheRowsWhoseCellsHoldTheText)
{
    struct {
        const char* text;
        std::vector<char16_t> kept;  // full-width characters that must be shown
    } cases[] = {
        {"katakana letter ka", {0x30AB, 0x30AC}},
        {"KATAKANA Letter KA", {0x30AB, 0x30AC}},
        {"U+FF01", {0xFF01}},
        {"u+ff01", {0xFF01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto dialog = Make();
        Search(*dialog, c.text);
        const std::vector<int32_t>& shown = dialog->Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_LT(shown.size(), 10u);
        for (const char16_t full : c.kept)
            EXPECT_NE(std::find(shown.begin(), shown.end(), RowOf(full)), shown.end()) << int(full);
        std::string folded = c.text;
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char ch) { return char(std::toupper(ch)); });
        for (const int32_t row : shown)
            EXPECT_TRUE(dialog->HalfCell(row).find(folded) != std::string::npos ||
                        dialog->FullCell(row).find(folded) != std::string::npos)
                << row;
        EXPECT_EQ(dialog->List("IDC_LIST_CHAR")->rows.size(), shown.size());
    }
}

TEST_F(ConvertDialogTest, AnEmptyResultLeavesEnableAllOffAndChangesNoRow)
{
    auto dialog = Make();
    const std::vector<uint8_t> before(dialog->FullHalf().m_abRow, dialog->FullHalf().m_abRow + FullHalfRows);
    Search(*dialog, "no character is named so");
    EXPECT_TRUE(dialog->Shown().empty());
    EXPECT_EQ(dialog->Check("IDC_ENABLE_ALL"), 0);
    const COVHostStep steps[] = {Host::Click("IDC_ENABLE_ALL"), Host::Click("IDC_ENABLE_ALL")};
    Host(*dialog).Run(steps);
    EXPECT_EQ(std::vector<uint8_t>(dialog->FullHalf().m_abRow, dialog->FullHalf().m_abRow + FullHalfRows), before);
    // The shown rows only: a search, then the box cleared, leaves the hidden rows on.
    Search(*dialog, "katakana letter ka");
    Host(*dialog).Run(std::vector<COVHostStep>{Host::Click("IDC_ENABLE_ALL")});
    EXPECT_EQ(dialog->FullHalf().m_abRow[RowOf(0x30AB)], 0);
    EXPECT_EQ(dialog->FullHalf().m_abRow[RowOf(0x30AD)], 1);
    EXPECT_EQ(dialog->Check("IDC_KATA"), -1);
}

TEST_F(ConvertDialogTest, OneUntickedKatakanaStoresTheCustomList)
{
    Defaults().SetInt("OVConvertKinds", 0x7C00);
    auto dialog = Make();
    const std::vector<int32_t>& shown = dialog->Shown();
    const size_t ka = size_t(std::find(shown.begin(), shown.end(), RowOf(0x30AB)) - shown.begin());
    ASSERT_LT(ka, shown.size());
    Tick(*dialog, "IDC_LIST_CHAR", ka, 0);
    EXPECT_EQ(dialog->Check("IDC_KATA"), -1);
    EXPECT_EQ(dialog->Check("IDC_SPACE"), 1);
    EXPECT_EQ(dialog->Check("IDC_ENABLE_ALL"), -1);
    Host(*dialog).Run(std::vector<COVHostStep>{Host::Click("IDOK")});
    ASSERT_EQ(dialog->Outcome(), true);
    const uint32_t flags = dialog->Flags();
    EXPECT_TRUE(flags & FullHalfCustom);
    EXPECT_EQ(flags & FullHalfAllKinds, 0u);
    EXPECT_EQ(flags & FullHalfWholeDocument, 0u);
    EXPECT_EQ(flags & FullHalfConversionMask, FullHalfToFull);
    EXPECT_EQ(flags & FullHalfOptionBits, 0xC0u);
    std::u16string expected;
    for (int r = 0; r < 200; ++r)
        if (aFullHalf[r].wFull != 0x30AB)
            expected.push_back(aFullHalf[r].wFull);
    EXPECT_EQ(Utf8ToU16(Defaults().String("OVConvertCustomChars").value_or("")), expected);
    EXPECT_EQ(Defaults().Int("OVConvertKinds"), 0x7C00) << "kept";
    // A later run starts from the list: the row stays unticked.
    auto again = Make();
    EXPECT_EQ(again->FullHalf().m_abRow[RowOf(0x30AB)], 0);
    EXPECT_EQ(again->Check("IDC_KATA"), -1);
}

TEST_F(ConvertDialogTest, NoMixedBoxRemovesTheCustomList)
{
    Defaults().SetString("OVConvertCustomChars", "カ");
    auto dialog = Make();
    EXPECT_EQ(dialog->Check("IDC_KATA"), -1);
    EXPECT_EQ(dialog->Check("IDC_SPACE"), 0);
    // The mixed box clicked becomes on; the alphanumeric box on too.
    const COVHostStep steps[] = {Host::Click("IDC_KATA"), Host::Click("IDC_ALPHANUMERIC"), Host::Click("IDOK")};
    Host(*dialog).Run(steps);
    EXPECT_FALSE(Defaults().Contains("OVConvertCustomChars"));
    EXPECT_EQ(Defaults().Int("OVConvertKinds"), int64_t(FullHalfKatakana | FullHalfAlphanumeric));
    EXPECT_EQ(dialog->Flags() & (FullHalfAllKinds | FullHalfCustom), FullHalfKatakana | FullHalfAlphanumeric);
    auto again = Make();
    EXPECT_EQ(again->Check("IDC_KATA"), 1);
    EXPECT_EQ(again->Check("IDC_ALPHANUMERIC"), 1);
    EXPECT_EQ(again->Check("IDC_MARK"), 0);
}

TEST_F(ConvertDialogTest, YenClearsAndDisablesWonAndChangesTheCells)
{
    Defaults().SetJson("OVConvertOptions", "[false, true, true, true]");
    auto dialog = Make();
    EXPECT_EQ(dialog->List("IDC_LIST_OPTION")->checks, (std::vector<int8_t>{0, 1, 1, 1}));
    EXPECT_EQ(dialog->FullCell(RowOf(0xFF3C)), "U+FFE6  ￦  (FULLWIDTH WON SIGN)");
    Tick(*dialog, "IDC_LIST_OPTION", 0, 1);
    const COVCsvList& options = *dialog->List("IDC_LIST_OPTION");
    EXPECT_EQ(options.checks, (std::vector<int8_t>{1, 0, 1, 1}));
    ASSERT_TRUE(options.enabledRows);
    EXPECT_FALSE(options.enabledRows->Contains(1));
    EXPECT_TRUE(options.enabledRows->Contains(0));
    EXPECT_EQ(dialog->FullCell(RowOf(0xFF3C)), "U+FFE5  ￥  (FULLWIDTH YEN SIGN)");
    EXPECT_EQ(dialog->HalfCell(RowOf(0xFFE5)), "U+00A5  ¥  (YEN SIGN) [Half-width to full-width only]");
    // The list shows the new cells.
    const std::vector<int32_t>& shown = dialog->Shown();
    const size_t at = size_t(std::find(shown.begin(), shown.end(), RowOf(0xFF3C)) - shown.begin());
    EXPECT_EQ(dialog->List("IDC_LIST_CHAR")->moreCells.at(at).at(0), dialog->FullCell(RowOf(0xFF3C)));
    EXPECT_EQ(options.rows[0], "U+005C  \\  (REVERSE SOLIDUS) <=> U+FFE5  ￥  (FULLWIDTH YEN SIGN)");
    // OK carries the options but stores them only through the default button.
    Host(*dialog).Run(std::vector<COVHostStep>{Host::Click("IDC_DEFAULT")});
    EXPECT_EQ(Defaults().Json("OVConvertOptions").value_or(""), "[true,false,true,true]");
    Host(*dialog).Run(std::vector<COVHostStep>{Host::Click("IDOK")});
    EXPECT_EQ(dialog->Flags() & FullHalfOptionBits, 0xD0u);
}

TEST_F(ConvertDialogTest, HeadersSortOnceAndKeepTheSelectedRow)
{
    auto dialog = Make();
    std::vector<int32_t> rowOrder(200);
    std::iota(rowOrder.begin(), rowOrder.end(), 0);
    EXPECT_NE(dialog->Order(), rowOrder) << "by the half-width partner";
    EXPECT_TRUE(std::is_sorted(dialog->Order().begin(), dialog->Order().end(), [](int32_t a, int32_t b) {
        return aFullHalf[a].wHalf != aFullHalf[b].wHalf ? aFullHalf[a].wHalf < aFullHalf[b].wHalf
                                                        : aFullHalf[a].wMark < aFullHalf[b].wMark;
    }));
    COVCsvList& chars = *dialog->List("IDC_LIST_CHAR");
    chars.selection = COVIndexSet{5};
    dialog->ListChanged("IDC_LIST_CHAR");
    const int32_t selectedRow = dialog->Shown()[5];
    const uint64_t generation = chars.generation;
    dialog->ListHeaderClicked("IDC_LIST_CHAR", 0);
    dialog->ListHeaderClicked("IDC_LIST_CHAR", 2);
    EXPECT_EQ(chars.generation, generation) << "the sorted column and a column above 1 do nothing";
    dialog->ListHeaderClicked("IDC_LIST_CHAR", 1);
    EXPECT_EQ(dialog->Order(), rowOrder) << "by the full-width partner: row order";
    EXPECT_EQ(dialog->SortColumn(), 1);
    EXPECT_EQ(chars.sortColumn, 1);
    ASSERT_EQ(chars.selection.Count(), 1);
    EXPECT_EQ(dialog->Shown()[size_t(chars.selection.First())], selectedRow);
}

TEST_F(ConvertDialogTest, KindBoxesSwitchTheirRows)
{
    auto dialog = Make();
    Host(*dialog).Run(std::vector<COVHostStep>{Host::Click("IDC_SPACE")});
    EXPECT_EQ(dialog->FullHalf().m_abRow[RowOf(0x3000)], 0);
    EXPECT_EQ(dialog->Check("IDC_SPACE"), 0);
    EXPECT_EQ(dialog->Check("IDC_ENABLE_ALL"), -1);
    const std::vector<int32_t>& shown = dialog->Shown();
    const size_t at = size_t(std::find(shown.begin(), shown.end(), RowOf(0x3000)) - shown.begin());
    EXPECT_EQ(dialog->List("IDC_LIST_CHAR")->checks.at(at), 0);
    Host(*dialog).Run(std::vector<COVHostStep>{Host::Click("IDOK")});
    EXPECT_EQ(dialog->Flags() & (FullHalfAllKinds | FullHalfCustom), FullHalfAllKinds & ~FullHalfSpace);
}

}  // namespace
