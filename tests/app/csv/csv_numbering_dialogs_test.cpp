// The Numbering and Auto Fill dialogs without a display: every rule of the numbering check
// (increments, counts and limits, each format's first value, the character range, the
// 64-bit ends), the boxes each format and a fixed count enable and the flags they give, what
// OK stores and Cancel leaves; the fill's difference shown by direction, the directions of
// several examples, refused counts and differences (a count that would grow the document
// past its most lines among them), copy only, and the count's label.

#include "app/csv/csv_numbering_dialogs.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "tests/app/csv/without_entries.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;

// What one dialog's OK stores is what the next Make in the same test opens with, so the blocks
// inside a test depend on their order.
class CsvNumberingDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OVLoadStringTable();
        // Counts beeps instead of sounding them, which lets a test tell a refusal that beeps from
        // a silent one.
        OVSetBeepSound([this] { ++m_beeps; });
    }
    // Drops the lambda, which holds this, before the fixture goes; a later beep would otherwise
    // write to a destroyed m_beeps.
    void TearDown() override { OVSetBeepSound(nullptr); }

    CSettingsTestHome m_home;
    int m_beeps = 0;
};

// Each row is one call of OVCheckNumbering. The check has to hold for the whole run of values, so
// the last one, first + increment * (lines - 1), matters as much as the first: from 0 in steps of
// 4611686018427387904, the third line would need 9223372036854775808, one more than INT64_MAX, and
// the row is refused.
TEST(CsvNumberingCheckTest, EveryRuleOfTheCheck)
{
    constexpr int64_t NoLimit = INT64_MAX;
    const struct {
        const char* name;
        // The texts as typed, in UTF-16. The increment is a strict decimal with an optional minus,
        // and must fit 64 bits even when a single line makes no use of it. In the number formats
        // the first value is read more loosely: it needs a digit of its base somewhere, so decimal
        // A1 passes and A does not.
        std::u16string first, increment;
        int64_t lines;
        // Bit 0 marks a fixed count. The format sits above the low byte: 0 decimal, 0x100
        // hexadecimal, 0x200 octal, 0x300 base 2, 0x400 characters. A first value too large for 64
        // bits is refused in decimal but saturates in hexadecimal.
        uint32_t flags;
        // The most lines allowed, itself included: a count of 4 passes a limit of 4 and 5 does
        // not.
        int64_t limit;
        bool ok;
    } cases[] = {
        {"plain", u"1", u"1", 10, 0, NoLimit, true},
        {"no first value", u"", u"1", 10, 0, NoLimit, false},
        {"empty increment is 0", u"1", u"", 10, 0, NoLimit, true},
        {"a lone minus is 0", u"1", u"-", 10, 0, NoLimit, true},
        {"a plus sign", u"1", u"+1", 10, 0, NoLimit, false},
        {"a leading space", u"1", u" 1", 10, 0, NoLimit, false},
        {"a decimal point", u"1", u"1.5", 10, 0, NoLimit, false},
        {"an increment past 64 bits", u"1", u"9223372036854775808", 1, 0, NoLimit, false},
        {"the smallest increment", u"0", u"-9223372036854775808", 1, 0, NoLimit, true},
        {"no lines", u"1", u"1", 0, 0, NoLimit, false},
        {"fixed 5 over limit 4", u"1", u"1", 5, 1, 4, false},
        {"at the limit", u"1", u"1", 4, 1, 4, true},
        {"A1 in decimal reads 0", u"A1", u"1", 10, 0, NoLimit, true},
        {"A in decimal has no digit", u"A", u"1", 10, 0, NoLimit, false},
        {"decimal first past 64 bits", u"9223372036854775808", u"0", 1, 0, NoLimit, false},
        {"hexadecimal top, 1 line", u"0x7fffffffffffffff", u"1", 1, 0x100, NoLimit, true},
        {"hexadecimal top, 2 lines overflow", u"0x7fffffffffffffff", u"1", 2, 0x100, NoLimit, false},
        {"hexadecimal saturates", u"ffffffffffffffffff", u"0", 3, 0x100, NoLimit, true},
        {"hexadecimal zz", u"zz", u"1", 2, 0x100, NoLimit, false},
        {"hexadecimal z1 reads 0", u"z1", u"1", 2, 0x100, NoLimit, true},
        {"octal 8 has no octal digit", u"8", u"1", 2, 0x200, NoLimit, false},
        {"octal 17", u"17", u"1", 2, 0x200, NoLimit, true},
        {"base 2 of 2", u"2", u"1", 2, 0x300, NoLimit, false},
        {"base 2 of 101", u"101", u"1", 2, 0x300, NoLimit, true},
        {"characters from A", u"A", u"1", 10, 0x400, NoLimit, true},
        {"characters from a tab", u"\t", u"1", 10, 0x400, NoLimit, false},
        {"characters: two letters", u"AB", u"1", 10, 0x400, NoLimit, false},
        {"characters: a surrogate pair", u"\U0001F600", u"1", 2, 0x400, NoLimit, true},
        {"characters past Unicode", u"A", u"1114097", 2, 0x400, NoLimit, false},
        {"characters down to 14", u"A", u"-51", 2, 0x400, NoLimit, true},
        {"characters below 14", u"A", u"-52", 2, 0x400, NoLimit, false},
        {"characters with a huge count", u"A", u"1", INT64_MAX, 0x400, NoLimit, false},
        {"smallest value, increment 0", u"-9223372036854775808", u"0", 5, 0, NoLimit, true},
        {"smallest value, increment -1, 2 lines", u"-9223372036854775808", u"-1", 2, 0, NoLimit, false},
        {"a product past 64 bits", u"0", u"4611686018427387904", 3, 0, NoLimit, false},
        {"an unused format code reads decimal", u"5", u"1", 2, 0x500, NoLimit, true},
    };
    // In the character format the run must stay between 14 and the last Unicode code point,
    // 1114111. From A, which is 65, an increment of -51 over two lines ends at 14 and passes, -52
    // ends at 13 and fails, and 1114097 ends at 1114162 and fails. A tab is 9, too low for a first
    // value.
    for (const auto& c : cases)
        EXPECT_EQ(OVCheckNumbering(c.first, c.increment, c.lines, c.flags, c.limit), c.ok) << c.name;
}

TEST_F(CsvNumberingDialogsTest, OpensWithTheStoredValuesAndTheProposedCount)
{
    // Make takes the proposed count, the flags and the limit. Flags of 0 leave the count editable,
    // and a limit of 0 means none, which UpperLimit gives as INT64_MAX.
    const auto d = OVNumberingDialog::Make(10, 0, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Text("IDC_EDIT1"), "1");
    EXPECT_EQ(d->Text("IDC_EDIT2"), "1");
    EXPECT_EQ(d->Text("IDC_LINES"), "10");
    EXPECT_EQ(d->Check("IDC_DEC"), 1);
    EXPECT_TRUE(d->Enabled("IDC_LINES"));
    EXPECT_FALSE(d->Enabled("IDC_CAPITAL_LETTERS"));
    EXPECT_EQ(d->UpperLimit(), INT64_MAX) << "no limit";
    for (const char* id : {"IDC_SKIP_EMPTY_LINES", "IDC_RESTART_NUMBERING", "IDC_RESTART_NUM_DISCONTINUOUS"})
        EXPECT_FALSE(d->Enabled(id)) << id;
    EXPECT_TRUE(d->Enabled("IDOK"));

    OVUserDefaults& defaults = OVUserDefaults::Standard();
    defaults.SetString("OVNumberingFirst", "ff");
    defaults.SetString("OVNumberingIncrement", "2");
    defaults.SetInt("OVNumberingFlags", 0x100 | 0x2 | 0x4 | 0x10);
    const auto fixed = OVNumberingDialog::Make(3, 1, 100);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->Text("IDC_EDIT1"), "ff");
    EXPECT_EQ(fixed->Check("IDC_HEX"), 1);
    EXPECT_EQ(fixed->Check("IDC_DEC"), 0);
    EXPECT_TRUE(fixed->Enabled("IDC_CAPITAL_LETTERS"));
    EXPECT_FALSE(fixed->Enabled("IDC_LINES"));
    EXPECT_TRUE(fixed->Enabled("IDC_SKIP_EMPTY_LINES"));
    // TakeValues reads the controls, and Flags is compared after it. The stored 0x116 comes back
    // with bit 0 from Make added, 0x117 in all.
    ASSERT_TRUE(fixed->TakeValues());
    EXPECT_EQ(fixed->Flags(), 0x1u | 0x100 | 0x2 | 0x4 | 0x10);
    // A stored format no radio stands for turns none on.
    defaults.SetInt("OVNumberingFlags", 0x600);
    const auto none = OVNumberingDialog::Make(3, 0, 0);
    ASSERT_TRUE(none);
    for (const char* id : {"IDC_DEC", "IDC_HEX", "IDC_OCT", "IDC_BIN", "IDC_OTHER"})
        EXPECT_EQ(none->Check(id), 0) << id;
}

// The stored flags are 0x1E throughout and the count is not fixed. The same boxes then give 0 in
// decimal, 0x102 once hexadecimal is chosen, and 0x200 in octal: a box may stay ticked while
// disabled, but its bit is left out of Flags.
TEST_F(CsvNumberingDialogsTest, TheCapitalBoxCountsOnlyInHexadecimalAndFixedOnlyBoxesOnlyWhenFixed)
{
    OVUserDefaults::Standard().SetInt("OVNumberingFlags", 0x2 | 0x4 | 0x8 | 0x10);
    const auto d = OVNumberingDialog::Make(4, 0, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Check("IDC_CAPITAL_LETTERS"), 1);
    EXPECT_EQ(d->Check("IDC_RESTART_NUMBERING"), 1) << "kept while disabled";
    ASSERT_TRUE(d->TakeValues());
    EXPECT_EQ(d->Flags(), 0u) << "decimal, not fixed: the boxes add nothing";
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDC_HEX")});
    EXPECT_TRUE(d->Enabled("IDC_CAPITAL_LETTERS"));
    ASSERT_TRUE(d->TakeValues());
    EXPECT_EQ(d->Flags(), 0x102u);
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDC_OCT")});
    EXPECT_FALSE(d->Enabled("IDC_CAPITAL_LETTERS"));
    ASSERT_TRUE(d->TakeValues());
    EXPECT_EQ(d->Flags(), 0x200u);
}

TEST_F(CsvNumberingDialogsTest, OKIsGreyedWhileTheValuesFailAndStoresThemWhenTheyPass)
{
    const auto d = OVNumberingDialog::Make(10, 0, 0);
    ASSERT_TRUE(d);
    d->SetText("IDC_EDIT2", "1.5");
    // SetText is followed by TextChanged by hand so that the dialog checks the new text before the
    // state of OK is read.
    d->TextChanged("IDC_EDIT2");
    EXPECT_FALSE(d->Enabled("IDOK"));
    EXPECT_FALSE(d->DialogOK());
    EXPECT_EQ(m_beeps, 1) << "a refused OK beeps";
    // The count " 3x" shows the looser reading of this dialog: the blank is skipped, 3 is read and
    // reading stops at x. OVWholeInteger, tested below, refuses a text with such a tail.
    Host(*d).Run(std::vector<COVHostStep>{Host::Type("IDC_EDIT1", "10"), Host::Type("IDC_EDIT2", "5"),
                                          Host::Type("IDC_LINES", " 3x")});
    d->TextChanged("IDC_LINES");
    EXPECT_TRUE(d->Enabled("IDOK"));
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDOK")});
    ASSERT_EQ(d->Outcome(), std::optional<bool>(true));
    EXPECT_EQ(d->First(), "10");
    EXPECT_EQ(d->Increment(), "5");
    EXPECT_EQ(d->Lines(), 3) << "read as strtoll reads it";
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    EXPECT_EQ(defaults.String("OVNumberingFirst"), std::optional<std::string>("10"));
    EXPECT_EQ(defaults.String("OVNumberingIncrement"), std::optional<std::string>("5"));
    EXPECT_EQ(defaults.Int("OVNumberingLines"), std::optional<int64_t>(3));
    EXPECT_EQ(defaults.Int("OVNumberingFlags"), std::optional<int64_t>(0));

    // A fixed count is not stored, nor is bit 0.
    const auto fixed = OVNumberingDialog::Make(7, 1, 0);
    ASSERT_TRUE(fixed);
    Host(*fixed).Run(std::vector<COVHostStep>{Host::Click("IDC_SKIP_EMPTY_LINES"), Host::Click("IDOK")});
    ASSERT_EQ(fixed->Outcome(), std::optional<bool>(true));
    // 0x1 comes from Make and 0x4 from the box. The store gets 0x4 alone, and its count stays at
    // the 3 of the earlier run, not 7.
    EXPECT_EQ(fixed->Flags(), 0x5u);
    EXPECT_EQ(defaults.Int("OVNumberingLines"), std::optional<int64_t>(3));
    EXPECT_EQ(defaults.Int("OVNumberingFlags"), std::optional<int64_t>(0x4));

    // Cancel stores nothing.
    const auto cancelled = OVNumberingDialog::Make(7, 0, 0);
    ASSERT_TRUE(cancelled);
    Host(*cancelled).Run(std::vector<COVHostStep>{Host::Type("IDC_EDIT1", "99"), Host::Click("IDCANCEL")});
    EXPECT_EQ(defaults.String("OVNumberingFirst"), std::optional<std::string>("10"));
}

// Unlike strtoll, OVWholeInteger takes the text whole or not at all. Blanks at both ends and a
// plus sign are fine; a tail, a second number, nothing but blanks or a value past 64 bits gives
// nullopt, not a clamped or partial number.
TEST(CsvWholeIntegerTest, OneIntegerWithBlanksAroundItAndNothingElse)
{
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {{"3", 3},        {" +7 ", 7},        {"-1", -1},      {"", std::nullopt},  {"3a", std::nullopt},
                 {" ", std::nullopt}, {"1 2", std::nullopt}, {"99999999999999999999", std::nullopt},
                 {"-9223372036854775808", INT64_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(OVWholeInteger(c.text), c.value) << "[" << c.text << "]";
    // Built with its length, since a plain literal would end at the NUL and pass as 3. The cases
    // above are const char* and cannot carry this one.
    EXPECT_EQ(OVWholeInteger(std::string("3\0x", 3)), std::nullopt) << "a NUL inside the text";
}

/// Which of right, down, left, up are enabled.
std::string EnabledDirections(const OVAutoFillDialog& d)
{
    std::string shown;
    for (const char* id : {"IDC_RADIO_RIGHT", "IDC_RADIO_DOWN", "IDC_RADIO_LEFT", "IDC_RADIO_UP"})
        shown += d.Enabled(id) ? "1" : "0";
    return shown;
}

TEST_F(CsvNumberingDialogsTest, SeveralExamplesFixTheDifferenceShownByTheDirection)
{
    // Make takes the difference, the count, the direction, the type, whether several examples were
    // given and whether the count is of cells. Direction 1 is down, so the examples lie in a
    // column and only down and up can continue them.
    const auto d = OVAutoFillDialog::Make(5, 3, 1, 1, true, false);
    ASSERT_TRUE(d);
    EXPECT_EQ(EnabledDirections(*d), "0101") << "down and up only";
    EXPECT_FALSE(d->Enabled("IDC_EDIT2"));
    EXPECT_EQ(d->Text("IDC_EDIT2"), "5");
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDC_RADIO_UP")});
    EXPECT_EQ(d->Text("IDC_EDIT2"), "-5") << "shown negated upwards";
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDOK")});
    ASSERT_EQ(d->Outcome(), std::optional<bool>(true));
    // Only the text is negated for up. Diff keeps the 5 the dialog was made with, and the
    // direction travels separately in Dir.
    EXPECT_EQ(d->Diff(), 5) << "passed on with its sign";
    EXPECT_EQ(d->Dir(), 3);
    EXPECT_EQ(d->Type(), 1);
    EXPECT_EQ(d->Lines(), 3);

    const auto right = OVAutoFillDialog::Make(2, 4, 0, 2, true, false);
    ASSERT_TRUE(right);
    EXPECT_EQ(EnabledDirections(*right), "1010") << "right and left only";
    EXPECT_FALSE(right->Enabled("IDC_EDIT2"));
    EXPECT_EQ(right->Text("IDC_STATIC_LINES"), "Columns:");
    // An empty difference is no matter while several examples give it.
    right->SetText("IDC_EDIT2", "");
    EXPECT_TRUE(right->Validate());
}

TEST_F(CsvNumberingDialogsTest, RefusedCountsAndDifferencesGreyOK)
{
    const struct {
        const char* name;
        const char* diff;
        const char* lines;
        // The limit applies to the document as it would become: 5 lines plus 1099511627770 make
        // 1099511627775, the most accepted, and one more is refused.
        int64_t documentLines;
        bool ok;
    } cases[] = {
        {"plain", "1", "3", 0, true},
        {"count 0", "1", "0", 0, false},
        {"count -1", "1", "-1", 0, false},
        {"count 3a", "1", "3a", 0, false},
        {"difference +7", "+7", "3", 0, true},
        {"empty difference", "", "3", 0, false},
        {"difference 1x", "1x", "3", 0, false},
        {"count of 10^15", "1", "1000000000000000", 0, false},
        {"count up to the most lines", "1", "1099511627770", 5, true},
        {"count one past them", "1", "1099511627771", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row keeps one row's texts and refusal from affecting the next.
        const auto d = OVAutoFillDialog::Make(1, 10, 1, 1, false, true);
        ASSERT_TRUE(d);
        d->SetDocumentLines(c.documentLines);
        d->SetText("IDC_EDIT2", c.diff);
        d->SetText("IDC_LINES", c.lines);
        // Only the count is reported as changed, yet rows with a bad difference grey OK too: the
        // check covers both fields whichever one changed.
        d->TextChanged("IDC_LINES");
        EXPECT_EQ(d->Enabled("IDOK"), c.ok);
        EXPECT_EQ(d->DialogOK(), c.ok);
    }
    EXPECT_EQ(m_beeps, 0) << "a greyed OK pressed by key does not beep";
}

TEST_F(CsvNumberingDialogsTest, CopyOnlyAndTheCountsLabel)
{
    // Type 0 allows copying only, so the series radio and the difference are both disabled.
    const auto d = OVAutoFillDialog::Make(1, 4, 1, 0, false, false);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->Enabled("IDC_RADIO_SERIES"));
    EXPECT_EQ(d->Check("IDC_RADIO_COPY"), 1);
    EXPECT_FALSE(d->Enabled("IDC_EDIT2")) << "the difference is for a series";
    EXPECT_EQ(d->Text("IDC_STATIC_LINES"), "Lines:");
    ASSERT_TRUE(d->Validate());
    EXPECT_EQ(d->Type(), 0);
    Host(*d).Run(std::vector<COVHostStep>{Host::Click("IDC_RADIO_RIGHT")});
    EXPECT_EQ(d->Text("IDC_STATIC_LINES"), "Columns:");
    // Cells show their label whatever the direction.
    for (const int32_t dir : {0, 1, 2, 3}) {
        const auto cells = OVAutoFillDialog::Make(1, 4, dir, 2, false, true);
        ASSERT_TRUE(cells);
        EXPECT_EQ(cells->Text("IDC_STATIC_LINES"), "Cells:") << dir;
        EXPECT_EQ(cells->SelectedDir(), dir);
    }
    // No direction on: down.
    const auto noDir = OVAutoFillDialog::Make(1, 4, 9, 2, false, false);
    ASSERT_TRUE(noDir);
    EXPECT_EQ(noDir->SelectedDir(), 1);
}

TEST_F(CsvNumberingDialogsTest, TheCountsLabelIsEmptyWhenItsEntryIs)
{
    const ov::test::CWithoutEntries without{831, 832, 833};
    // Without this, an entry that was absent anyway would let the test pass for nothing.
    ASSERT_TRUE(without.HadAll());
    for (const bool cells : {true, false}) {
        // With cells true both directions use the cells label; with it false, 0 uses the columns
        // label and 1 the lines label, so the loops reach all three.
        for (const int32_t dir : {0, 1}) {
            const auto d = OVAutoFillDialog::Make(1, 4, dir, 2, false, cells);
            ASSERT_TRUE(d);
            EXPECT_EQ(d->Text("IDC_STATIC_LINES"), "") << cells << dir;
        }
    }
}

}  // namespace
