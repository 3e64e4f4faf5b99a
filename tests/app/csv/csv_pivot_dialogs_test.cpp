// The Pivot Table and Unpivot dialogs without a display: the first run's fields, sorts and
// totals, stored choices lowered to the headings, the heading-line pop-ups, what a missing
// column field or a count greys, decimal places kept within 0 to 16, the sort word stored and
// the one handed to the core, labels cut at a code point (never inside a surrogate pair),
// the unpivot's ticks and its OK, and Cancel storing nothing.

#include "app/csv/csv_dialogs.h"
#include "app/csv/csv_pivot_dialogs.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "tests/app/csv/without_entries.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;

/// The items and selections the Pivot Table dialog shows.
struct CPivotShown {
    int32_t row, col, value, type, sortRow, sortCol, header;
    // Check gives -1 for a box that is partly ticked, besides 0 and 1, hence a signed number and
    // not a bool.
    int8_t totalRow, totalCol;
    std::string decimals;
    bool operator==(const CPivotShown&) const = default;
};

// Lets a failed EXPECT_EQ print the whole struct in words. The int casts matter: int8_t is a
// character type and would print as one.
std::ostream& operator<<(std::ostream& out, const CPivotShown& s)
{
    return out << "{row " << s.row << " col " << s.col << " value " << s.value << " type " << s.type << " sorts "
               << s.sortRow << "/" << s.sortCol << " header " << s.header << " totals " << int(s.totalRow) << "/"
               << int(s.totalCol) << " decimals " << s.decimals << "}";
}

// The values must stay in the order of the fields. The seven selections are all int32_t, so two
// swapped ones would still compile and the cases would compare the wrong pop-ups.
CPivotShown ShownOf(const OVPivotTableDialog& d)
{
    return {d.Selected("IDC_COMBO_ROW"),  d.Selected("IDC_COMBO_COL"),  d.Selected("IDC_COMBO_VALUE"),
            d.Selected("IDC_COMBO_TYPE"), d.Selected("IDC_SORT_ROW"),   d.Selected("IDC_SORT_COL"),
            d.Selected("IDC_COMBO_HEADER"), d.Check("IDC_TOTAL_ROW"),   d.Check("IDC_TOTAL_COL"),
            d.Text("IDC_EDIT_DEC_PLACE")};
}

// Keeps a beep count per test; TearDown must drop the lambda, which holds this, before the fixture
// goes.
class CsvPivotDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { OVSetBeepSound([this] { ++m_beeps; }); }
    void TearDown() override { OVSetBeepSound(nullptr); }
    // Parses what the defaults hold under key. With nothing stored the document stays null, so a
    // caller must assert IsObject before it looks up a member; rapidjson asserts on a lookup in
    // anything else.
    static rapidjson::Document Stored(const char* key)
    {
        rapidjson::Document doc;
        const std::optional<std::string> json = OVUserDefaults::Standard().Json(key);
        if (json)
            doc.Parse(json->c_str());
        return doc;
    }

    CSettingsTestHome m_home;
    int m_beeps = 0;
};

TEST_F(CsvPivotDialogsTest, OpensWithTheStoredChoicesLoweredToTheHeadings)
{
    struct CCase {
        const char* name;
        const char* stored;  // null: none
        std::vector<std::string> headings;
        // Heading lines proposed by the caller. The pop-up starts at 0 and ends at 4, so the count
        // is also the item, and 7 is lowered to 4.
        int32_t header;
        // Row, column and value default to columns 0, 1 and 2. With two headings value 2 is
        // lowered to 1, which is item 2 after "(None)". In the last case flags 1 is a sum with
        // both total bits clear, and sortRow 1140850688 is 0x44000000, numeric descending, the
        // fourth sort row and so item 4.
        CPivotShown shown;
    };
    // Item 1 of a sort pop-up is the ascending text row; pop-ups with "(None)" first are one
    // item past their column.
    const CCase cases[] = {
        {"first run on two headings: value lowered to the last column", nullptr, {"city", "amount"}, 1,
         {0, 2, 2, 0, 1, 1, 1, 1, 1, "0"}},
        {"stored col and value -1: the value raised to column 0", R"({"col": -1, "value": -1})", {"a", "b", "c"}, 0,
         {0, 0, 1, 0, 1, 1, 0, 1, 1, "0"}},
        {"seven heading lines show 4", nullptr, {"a", "b", "c"}, 7, {0, 2, 3, 0, 1, 1, 4, 1, 1, "0"}},
        {"stored sum without totals, numeric descending rows, no column sort",
         R"({"row": 2, "col": 0, "value": 1, "flags": 1, "sortRow": 1140850688, "sortCol": 0, "decimals": 3})",
         {"a", "b", "c"}, 2, {2, 1, 2, 1, 4, 0, 2, 0, 0, "3"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case stores a choice and the third needs none, so each case starts from an
        // empty key.
        OVUserDefaults::Standard().Remove("OVPivotTable");
        if (c.stored) {
            ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVPivotTable", c.stored));
        }
        const auto d = OVPivotTableDialog::Make(c.headings, c.header);
        ASSERT_TRUE(d);
        EXPECT_EQ(ShownOf(*d), c.shown);
    }
}

TEST_F(CsvPivotDialogsTest, ThePopUpsHoldTheHeadingsTheSortsTheKindsAndTheHeadingLines)
{
    const auto d = OVPivotTableDialog::Make({"city", "amount"}, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->PopUpItems("IDC_COMBO_ROW"), (std::vector<std::string>{"city", "amount"}));
    EXPECT_EQ(d->PopUpItems("IDC_COMBO_COL"), (std::vector<std::string>{"(None)", "city", "amount"}));
    // The position of each kind is also the number used for it: item 1 is the sum, stored as 1 in
    // the flags.
    EXPECT_EQ(d->PopUpItems("IDC_COMBO_TYPE"), (std::vector<std::string>{"Count", "Sum", "Average", "Maximum", "Minimum"}));
    EXPECT_EQ(d->PopUpItems("IDC_COMBO_HEADER"), OVNumberTitlesFrom(0));
    EXPECT_EQ(OVNumberTitlesFrom(1), (std::vector<std::string>{"1", "2", "3", "4"}));
    const std::vector<std::string> sorts = d->PopUpItems("IDC_SORT_ROW");
    ASSERT_EQ(sorts.size(), 17u) << "(None) and every sort-how row but random and reverse";
    EXPECT_EQ(sorts[0], "(None)");
    const std::vector<std::string> how = OVSortHowTitles();
    // Sort item n is row n - 1 of OVSortHowTitles, because of "(None)" in front; the rows used are
    // its first 16, in the same order.
    EXPECT_EQ(std::vector<std::string>(sorts.begin() + 1, sorts.end()), std::vector<std::string>(how.begin(), how.begin() + 16));
    EXPECT_EQ(d->Text("IDC_EDIT_TOTAL_ROW"), "Grand Total");
    EXPECT_EQ(d->Text("IDC_EDIT_TOTAL_COL"), "Grand Total");
}

TEST_F(CsvPivotDialogsTest, OVFillPopUpSelectsOnlyAnIndexAmongTheItems)
{
    const auto d = OVPivotTableDialog::Make({"a", "b"}, 1);
    ASSERT_TRUE(d);
    std::vector<std::string> items;
    // Item 1 is set beforehand, so an index out of range can be seen to leave the selection alone.
    // With two items, 2 is the first index past the end; the call with 0 then shows that a valid
    // one does select.
    d->SetSelected("IDC_COMBO_ROW", 1);
    for (const int64_t index : {int64_t(-1), int64_t(2), int64_t(7)}) {
        OVFillPopUp(*d, "IDC_COMBO_ROW", items, {"x", "y"}, index);
        EXPECT_EQ(d->Selected("IDC_COMBO_ROW"), 1) << index << ": the selection as the pop-up has it";
    }
    OVFillPopUp(*d, "IDC_COMBO_ROW", items, {"x", "y"}, 0);
    EXPECT_EQ(d->Selected("IDC_COMBO_ROW"), 0);
    EXPECT_EQ(items, (std::vector<std::string>{"x", "y"}));
}

TEST_F(CsvPivotDialogsTest, WithoutAColumnFieldTheRowSortAndTotalGreyAndCountGreysTheDecimals)
{
    // The first run has a column field and counts, so the row sort and total are open while the
    // decimal places are greyed.
    const auto d = OVPivotTableDialog::Make({"a", "b", "c"}, 1);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->Enabled("IDC_SORT_ROW"));
    EXPECT_TRUE(d->Enabled("IDC_EDIT_TOTAL_ROW"));
    EXPECT_FALSE(d->Enabled("IDC_EDIT_DEC_PLACE")) << "count";
    EXPECT_FALSE(d->Enabled("IDC_SPIN_DEC_PLACE"));
    Host(*d).Run(std::vector<COVHostStep>{Host::Select("IDC_COMBO_COL", 0), Host::Click("IDC_COMBO_COL"),
                                          Host::Select("IDC_COMBO_TYPE", 1), Host::Click("IDC_COMBO_TYPE")});
    for (const char* id : {"IDC_SORT_ROW", "IDC_TOTAL_ROW", "IDC_EDIT_TOTAL_ROW"})
        EXPECT_FALSE(d->Enabled(id)) << id;
    EXPECT_TRUE(d->Enabled("IDC_EDIT_DEC_PLACE")) << "sum";
    EXPECT_TRUE(d->Enabled("IDOK")) << "a value field is enough";
    // No column and no value field: nothing to aggregate.
    Host(*d).Run(std::vector<COVHostStep>{Host::Select("IDC_COMBO_VALUE", 0), Host::Click("IDC_COMBO_VALUE")});
    // OK needs a column field or a value field. Here both pop-ups stand at "(None)", the column
    // since the earlier steps, so this block depends on them.
    EXPECT_FALSE(d->Enabled("IDOK"));
    EXPECT_FALSE(d->DialogOK());
    EXPECT_EQ(m_beeps, 0) << "no beep: OK is greyed";
    // The total label of the column totals follows its box.
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDC_TOTAL_COL")});
    EXPECT_FALSE(d->Enabled("IDC_EDIT_TOTAL_COL"));
}

// A number out of range is moved to the nearest end, not refused. Leading blanks and a tail, as in
// "  7x", do no harm, an empty text gives 0, and a number too long for 64 bits still counts as
// large and gives 16, not a wrapped value.
TEST_F(CsvPivotDialogsTest, DecimalPlacesAreKeptWithinZeroToSixteen)
{
    const struct {
        const char* typed;
        int32_t stored;
    } cases[] = {{"20", 16}, {"-3", 0}, {"  7x", 7}, {"", 0}, {"99999999999999999999", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto d = OVPivotTableDialog::Make({"a", "b", "c"}, 1);
        ASSERT_TRUE(d);
        d->SetText("IDC_EDIT_DEC_PLACE", c.typed);
        // Count is the kind chosen by default, so the field is greyed here, yet Save reads it all
        // the same.
        ASSERT_TRUE(d->Save());
        EXPECT_EQ(d->Data().m_nDecimals, c.stored);
    }
}

TEST_F(CsvPivotDialogsTest, OKStoresTheChosenSortAndHandsTheCoreTheSortOptionsWithIt)
{
    // With no sort options stored, the core gets the default ones, 0x21000400 in the checks below.
    OVUserDefaults::Standard().Remove("OVSortOptions");
    const auto d = OVPivotTableDialog::Make({"a", "b", "c"}, 1);
    ASSERT_TRUE(d);
    // Row 3 of the sort-how list is numeric descending ("ID_SORT_NUM_D").
    EXPECT_EQ(OVSortHowFlags(3), 0x40000000u);
    // Item 4 is row 3 of the list, one further on for "(None)".
    const size_t steps = Host(*d).Run(std::vector<COVHostStep>{Host::Select("IDC_SORT_ROW", 4), Host::Click("IDC_SORT_ROW"),
                                                               Host::Select("IDC_COMBO_TYPE", 1), Host::Click("IDOK")});
    EXPECT_EQ(steps, 4u);
    ASSERT_EQ(d->Outcome(), std::optional<bool>(true));
    const rapidjson::Document stored = Stored("OVPivotTable");
    ASSERT_TRUE(stored.IsObject());
    // 0x40000000 for numeric descending together with 0x04000000, the bit that says a sort is
    // chosen.
    EXPECT_EQ(stored["sortRow"].GetInt64(), 0x44000000);
    // The column sort was left at its default, item 1. This word does not fit a signed 32-bit
    // integer, so the stored numbers are read as 64-bit ones.
    EXPECT_EQ(stored["sortCol"].GetInt64(), 0x84000000);
    // 0x1 is the sum and 0x3000 the two totals.
    EXPECT_EQ(stored["flags"].GetInt64(), 0x3001);
    EXPECT_EQ(stored["row"].GetInt64(), 0);
    EXPECT_EQ(stored["col"].GetInt64(), 1);
    EXPECT_EQ(stored["value"].GetInt64(), 2);
    EXPECT_EQ(std::string(stored["totalRowLabel"].GetString()), "Grand Total");
    // The sort options are added only to the word for the core: 0x44000000 | 0x21000400 is
    // 0x65000400. The stored word checked above stays without them.
    EXPECT_EQ(d->Data().m_dwRowSort, 0x44000000u | 0x21000400u);
    EXPECT_EQ(d->Data().m_dwColSort, 0x84000000u | 0x21000400u);
    EXPECT_EQ(d->Data().m_nType, PivotSum);
    EXPECT_TRUE(d->Data().m_bTotalRows);
    EXPECT_TRUE(d->Data().m_bTotalCols);
    EXPECT_EQ(d->Data().m_nHeadingLines, 1);
    EXPECT_EQ(d->Data().m_szLocale[0], 0) << "the pane fills the locale";
    // "(None)" hands the core no sort at all.
    const auto none = OVPivotTableDialog::Make({"a", "b", "c"}, 1);
    ASSERT_TRUE(none);
    none->SetSelected("IDC_SORT_COL", 0);
    ASSERT_TRUE(none->DialogOK());
    // No sort is a plain 0: the sort options must not be added either, or the word would no longer
    // be empty.
    EXPECT_EQ(none->Data().m_dwColSort, 0u);
    EXPECT_EQ(none->SortFlagsOf("IDC_SORT_ROW"), 0x44000000u) << "the sort chosen last time";
    // The pop-up has items 0 to 16, so 19 stands for no row and brings no flags of its own.
    none->SetSelected("IDC_SORT_ROW", 19);
    EXPECT_EQ(none->SortFlagsOf("IDC_SORT_ROW"), 0x04000000u) << "an item past the rows keeps the sort bit alone";
}

// A label holds 79 UTF-16 units. 78 letters and a pair make 80: cutting at 79 would leave half the
// pair, so the whole character goes and 78 remain. 77 letters and a pair make 79 exactly, so the
// pair stays and only z is cut.
TEST_F(CsvPivotDialogsTest, LabelsAreCutAtACodePointNeverInsideASurrogatePair)
{
    const std::string a78(78, 'a');
    const std::string face = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
    const struct {
        std::string typed;
        std::u16string kept;
    } cases[] = {
        {a78 + "b", std::u16string(78, u'a') + u"b"},
        {a78 + "bc", std::u16string(78, u'a') + u"b"},
        {a78 + face, std::u16string(78, u'a')},
        {std::string(77, 'a') + face + "z", std::u16string(77, u'a') + u"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.size());
        const auto pivot = OVPivotTableDialog::Make({"a", "b"}, 1);
        const auto unpivot = OVUnpivotDialog::Make({"a", "b"}, 1);
        ASSERT_TRUE(pivot && unpivot);
        pivot->SetText("IDC_EDIT_TOTAL_ROW", c.typed);
        pivot->SetText("IDC_EDIT_TOTAL_COL", c.typed);
        unpivot->SetText("IDC_EDIT_ATTR_LABEL", c.typed);
        unpivot->SetText("IDC_EDIT_VALUE_LABEL", c.typed);
        pivot->Save();
        unpivot->Save();
        EXPECT_EQ(std::u16string(pivot->Data().m_szTotalRowLabel), c.kept);
        EXPECT_EQ(std::u16string(pivot->Data().m_szTotalColLabel), c.kept);
        EXPECT_EQ(std::u16string(unpivot->Data().m_szAttrLabel), c.kept);
        EXPECT_EQ(std::u16string(unpivot->Data().m_szValueLabel), c.kept);
    }
    CPivotData data;
    // 83 units and a pair make 85, one over 84, so the pair is dropped as a whole.
    OVFillPivotLocale(data, std::u16string(83, u'x') + u"\U0001F600");
    EXPECT_EQ(std::u16string(data.m_szLocale), std::u16string(83, u'x')) << "the locale cut at 84 units likewise";
    OVFillPivotLocale(data, u"de-DE");
    EXPECT_EQ(std::u16string(data.m_szLocale), std::u16string(83, u'x')) << "a locale given stays";
}

TEST_F(CsvPivotDialogsTest, UnpivotTicksEveryColumnButTheFirstAndNeedsOneTicked)
{
    const auto d = OVUnpivotDialog::Make({"id", "a", "b"}, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->List("IDC_LIST")->checks, (std::vector<int8_t>{0, 1, 1}));
    EXPECT_EQ(d->List("IDC_LIST")->rows, (std::vector<std::string>{"id", "a", "b"}));
    EXPECT_EQ(d->List("IDC_LIST")->title, "Column");
    EXPECT_EQ(d->Check("IDC_ENABLE_ALL"), -1) << "some ticked";
    // This pop-up starts at 1, unlike the pivot's, so the item is the line count less 1: 0 lines
    // are raised to 1, item 0, and the 9 given further down are lowered to 4, item 3.
    EXPECT_EQ(d->Selected("IDC_COMBO_HEADER"), 0) << "0 heading lines show 1";
    EXPECT_EQ(d->PopUpItems("IDC_COMBO_HEADER"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(d->Text("IDC_EDIT_ATTR_LABEL"), "Attribute");
    EXPECT_EQ(d->Text("IDC_EDIT_VALUE_LABEL"), "Value");
    EXPECT_TRUE(d->Enabled("IDOK"));
    // The ticks are written straight into the list, so ListChanged has to tell the dialog before
    // OK and the enable-all box are read.
    d->List("IDC_LIST")->checks = {0, 0, 0};
    d->ListChanged("IDC_LIST");
    EXPECT_FALSE(d->Enabled("IDOK"));
    EXPECT_EQ(d->Check("IDC_ENABLE_ALL"), 0);
    EXPECT_FALSE(d->DialogOK());
    // The enable-all box ticks them all again.
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDC_ENABLE_ALL"),
                                          Host::Select("IDC_COMBO_FOOTER", 2), Host::Type("IDC_EDIT_ATTR_LABEL", "k"),
                                          Host::Click("IDOK")});
    ASSERT_EQ(d->Outcome(), std::optional<bool>(true));
    EXPECT_EQ(d->Data().m_vColumns, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(d->Data().m_nHeadingLines, 1);
    // Item 2 of the footer pop-up is two lines, while item 0 of the heading pop-up is one line.
    EXPECT_EQ(d->Data().m_nFooterLines, 2);
    EXPECT_EQ(std::u16string(d->Data().m_szAttrLabel), u"k");
    const rapidjson::Document stored = Stored("OVUnpivot");
    ASSERT_TRUE(stored.IsObject());
    EXPECT_EQ(std::string(stored["attr"].GetString()), "k");
    EXPECT_EQ(std::string(stored["value"].GetString()), "Value");
    EXPECT_EQ(stored["footer"].GetInt64(), 2);
    // The next run starts from them, with four heading lines at most.
    const auto next = OVUnpivotDialog::Make({"id", "a"}, 9);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Text("IDC_EDIT_ATTR_LABEL"), "k");
    EXPECT_EQ(next->Selected("IDC_COMBO_FOOTER"), 2);
    EXPECT_EQ(next->Selected("IDC_COMBO_HEADER"), 3);
}

TEST_F(CsvPivotDialogsTest, CancelStoresNothing)
{
    for (const bool unpivot : {false, true}) {
        SCOPED_TRACE(unpivot);
        std::shared_ptr<COVCsvDialog> d;
        if (unpivot)
            d = OVUnpivotDialog::Make({"id", "a", "b"}, 1);
        else
            d = OVPivotTableDialog::Make({"id", "a", "b"}, 1);
        ASSERT_TRUE(d);
        Host(*d).Run(std::vector<COVHostStep>{Host::Select("IDC_COMBO_HEADER", 2), Host::Click("IDCANCEL")});
        EXPECT_EQ(d->Outcome(), std::optional<bool>(false));
        // The key must be absent altogether, which also shows that opening a dialog on its
        // first-run values does not write them.
        EXPECT_FALSE(OVUserDefaults::Standard().Json(unpivot ? "OVUnpivot" : "OVPivotTable"));
    }
}

TEST_F(CsvPivotDialogsTest, TheSumAverageMaximumAndMinimumItemsAreEmptyWhenTheirEntriesAre)
{
    const ov::test::CWithoutEntries without{1032, 1033, 1034, 1035};
    ASSERT_TRUE(without.HadAll());
    const auto d = OVPivotTableDialog::Make({"city", "amount"}, 1);
    ASSERT_TRUE(d);
    // The items keep their places with empty texts. Dropping them would shift the positions, which
    // serve as the numbers of the kinds.
    EXPECT_EQ(d->PopUpItems("IDC_COMBO_TYPE"), (std::vector<std::string>{"Count", "", "", "", ""}));
}

}  // namespace
