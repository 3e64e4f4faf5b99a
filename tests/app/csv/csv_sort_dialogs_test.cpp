// The dialogs that sort inside lines and rearrange columns, without a display: Sort Columns
// (the current-line title, typed lines, the boxes, the stored flags), the separator detection
// with its cut at a code point, Sort Split Strings (the escaped separator round trip, OK's
// refusals), Manage Columns (labels, paste, copy, cut, delete, keys, sorting the rows) and
// Combine Lines (a tick in one list unticks the other, OK's pairs, the separator as typed).

#include "app/csv/csv_manage_dialogs.h"
#include "app/csv/csv_sort_dialogs.h"

#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/locale/number_locale.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;
using Pairs = std::vector<std::pair<int32_t, uint32_t>>;

// Reduces each CSortInfo to its column and flag word, in order, so that a whole list can be
// compared with one EXPECT_EQ against a literal. Any other field of CSortInfo stays outside the
// comparison.
Pairs PairsOf(const std::vector<CSortInfo>& infos)
{
    Pairs out;
    for (const CSortInfo& i : infos)
        out.emplace_back(i.m_nColumn, i.m_dwFlags);
    return out;
}

/// A clipboard in memory.
class CTestClipboard final : public IOVCsvClipboard {
public:
    // False until the first SetText, which is how the tests get an empty clipboard and a disabled
    // Paste.
    bool OffersText() const override { return offers; }
    void SetText(const std::string& t) override
    {
        text = t;
        offers = true;
    }
    // Calls done before returning, so a test can look at the rows straight after a paste key. With
    // nothing offered it hands over an empty string instead of leaving the callback uncalled.
    void ReadText(std::function<void(std::string)> done) override { done(offers ? text : std::string()); }
    std::string text;
    bool offers = false;
};

// The beep hook counts refusals in m_beeps, and each test gets a new fixture object, so the count
// starts at zero. The hook captures this, so TearDown has to remove it before the fixture is
// destroyed. Dialogs made one after another in a test share the user defaults, so what one stores
// on OK the next one reads in its constructor; the order of the blocks inside a test therefore
// matters.
class CsvSortDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { OVSetBeepSound([this] { ++m_beeps; }); }
    void TearDown() override { OVSetBeepSound(nullptr); }
    CSettingsTestHome m_home;
    int m_beeps = 0;
};

// ---- Sort Columns ----------------------------------------------------------------------------

TEST_F(CsvSortDialogsTest, SortColumnsCurrentLineTitleAndOK)
{
    // The second argument is the zero-based current line, and -1 means there is none; the title
    // then shows a dash where the number would be.
    OVSortColumnsDialog none(nullptr, -1);
    EXPECT_NE(none.Text("IDC_RADIO_CURR_LINE").find("(-)"), std::string::npos) << none.Text("IDC_RADIO_CURR_LINE");
    Host(none).Run(std::vector{Host::Click("IDC_RADIO_CURR_LINE")});
    EXPECT_FALSE(none.Enabled("IDOK")) << "no current line";
    // Calls the OK handler directly, past the disabled button, to check that the handler refuses
    // by itself and beeps once.
    EXPECT_FALSE(none.DialogOK());
    EXPECT_EQ(m_beeps, 1);

    SetBasicNumberLocale(u"en-US", true);
    OVSortColumnsDialog far(nullptr, 1233);
    EXPECT_NE(far.Text("IDC_RADIO_CURR_LINE").find("(1,234)"), std::string::npos) << far.Text("IDC_RADIO_CURR_LINE");
    SetBasicNumberLocale(u"", false);

    // The dialog above chose the current line too, but its OK was refused, so this one still
    // starts from the defaults.
    OVSortColumnsDialog current(nullptr, 4);
    EXPECT_EQ(current.Check("IDC_RADIO_SPECIFIED_LINE"), 1) << "the typed line when nothing is stored";
    EXPECT_EQ(current.Text("IDC_LINE"), "1");
    EXPECT_EQ(current.Check("IDC_SORT"), 1) << "0x84000000 when nothing is stored";
    EXPECT_EQ(current.List("IDC_LIST_HOW")->selection, COVIndexSet{0});
    Host(current).Run(std::vector{Host::Click("IDC_RADIO_CURR_LINE"), Host::Click("IDOK")});
    EXPECT_EQ(current.Outcome(), true);
    // The line goes in and comes out zero-based; the one-based form exists only in the title and
    // in the typed field.
    EXPECT_EQ(current.Line(), 4);
    EXPECT_EQ(current.Flags(), 0x84000000u);
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVSortColumnsCurrentLine"), true);
    // The constructor picks up the radio choice that the OK above stored, so no click is needed
    // here.
    OVSortColumnsDialog again(nullptr, 4);
    EXPECT_EQ(again.Check("IDC_RADIO_CURR_LINE"), 1) << "the stored choice";
}

TEST_F(CsvSortDialogsTest, SortColumnsTypedLines)
{
    // line is the zero-based result and is compared only when valid is true; the -1 in the refused
    // rows is a filler.
    struct CCase {
        const char* typed;
        bool valid;
        int64_t line;
    };
    const CCase cases[] = {
        {"0", false, -1}, {"-1", false, -1}, {"abc", false, -1}, {"", false, -1}, {"12abc", true, 11},
        {" +3", true, 2},  {"1", true, 0},   {"99999999999999999999", true, INT64_MAX - 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.typed);
        OVSortColumnsDialog dialog(nullptr, 0);
        Host(dialog).Run(std::vector{Host::Type("IDC_LINE", c.typed)});
        dialog.TextChanged("IDC_LINE");
        // The button state and TakeValues have to agree for each text; otherwise OK could be
        // enabled for a line that is then refused, or the reverse.
        EXPECT_EQ(dialog.Enabled("IDOK"), c.valid);
        EXPECT_EQ(dialog.TakeValues(), c.valid);
        if (c.valid) {
            EXPECT_EQ(dialog.Line(), c.line);
        }
    }
}

TEST_F(CsvSortDialogsTest, SortColumnsBoxesAndTheStoredBitNine)
{
    OVSortColumnsDialog off(nullptr, 0);
    Host(off).Run(std::vector{Host::Check("IDC_SORT", 0), Host::Select("IDC_LIST_HOW", 3)});
    // Assigning the selection field tells the dialog nothing, so ShowHide is called afterwards to
    // work out the enabled states again. The selected how row must not count as something to do
    // when the three boxes are off.
    off.List("IDC_LIST_HOW")->selection = COVIndexSet{3};
    off.ShowHide();
    EXPECT_FALSE(off.Enabled("IDOK")) << "all three boxes off, a how row selected";
    EXPECT_FALSE(off.List("IDC_LIST_HOW")->enabled);

    OVSortColumnsDialog empty(nullptr, 0);
    // The how row is set before the Run, which then turns sorting off and presses OK. The row
    // still has to reach the flag word although sorting is off by then.
    empty.List("IDC_LIST_HOW")->selection = COVIndexSet{3};
    Host(empty).Run(std::vector{Host::Check("IDC_REMOVE_EMPTY", 1), Host::Check("IDC_SORT", 0), Host::Click("IDOK")});
    EXPECT_EQ(empty.Outcome(), true);
    // 0x200 is bit nine, set by the remove-empty box. The how bits are kept beside it, while the
    // sort tick is left out of the word.
    EXPECT_EQ(empty.Flags(), 0x200u | OVSortHowFlags(3));
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVSortColumnsFlags"), int64_t(0x200u | OVSortHowFlags(3)));
    // Reads the stored word back into the controls: bit nine ticks the box, the missing sort bit
    // leaves IDC_SORT off, and the how bits find row 3 again.
    OVSortColumnsDialog stored(nullptr, 0);
    EXPECT_EQ(stored.Check("IDC_REMOVE_EMPTY"), 1);
    EXPECT_EQ(stored.Check("IDC_SORT"), 0);
    EXPECT_EQ(stored.List("IDC_LIST_HOW")->selection, COVIndexSet{3}) << "the row of the stored flags";
}

// ---- separator detection -----------------------------------------------------------------------

TEST_F(CsvSortDialogsTest, DetectedSeparators)
{
    const std::u16string fifty(50, u'!');
    // Twenty symbols outside the basic plane (forty units) between two letters.
    std::u16string astral = u"a";
    // Each of these symbols takes two UTF-16 units, a high half and a low half, so the line is 1 +
    // 40 + 1 = 42 units long.
    for (int i = 0; i < 20; ++i)
        astral += u"\U0001F600";
    astral += u"b";
    struct CCase {
        const char* name;
        std::u16string line;
        std::u16string separator;
    };
    // The rows fix how runs of marks are weighed. Spaces give way to a semicolon, but a space
    // after a comma belongs to the separator. Two different marks give no separator. Order counts
    // for runs of unequal length: ",," followed by "," gives ",,", while "," followed by ",,"
    // gives nothing. A result is at most 39 units long. In the last row, 39 units would be 19
    // whole symbols and the first half of the twentieth, so 38 units are expected.
    const CCase cases[] = {
        {"semicolons", u"b;a;c", u";"},
        {"comma and space", u"a, b, c", u", "},
        {"spaces and one semicolon", u"a b c;d e", u";"},
        {"semicolon and comma", u"a;b,c", u""},
        {"double then single comma", u"a,,b,c", u",,"},
        {"single then double comma", u"a,b,,c", u""},
        {"no separator", u"abc", u""},
        {"empty line", u"", u""},
        {"only a run", u";;", u";;"},
        {"fifty marks cut to 39", u"a" + fifty + u"b", std::u16string(39, u'!')},
        {"letters of other scripts", u"\u00e9t\u00e9;\u00e0", u";"},
        {"a surrogate pair is not cut", astral, astral.substr(1, 38)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVDetectSplitSeparator(c.line), c.separator);
    }
    const std::u16string cut = OVDetectSplitSeparator(astral);
    // Stops the test here if the result is empty, because back() on an empty string is undefined.
    // The range below is that of the high halves, which may not stand at the end without their low
    // half.
    ASSERT_FALSE(cut.empty());
    EXPECT_FALSE(cut.back() >= 0xD800 && cut.back() <= 0xDBFF) << "no half character at the end";
}

// ---- Sort Split Strings -------------------------------------------------------------------------------

TEST_F(CsvSortDialogsTest, SortSplitStringsDetectsOrShowsTheStoredSeparator)
{
    // The second argument is the line that detection reads; its only marks are semicolons, so the
    // field is already filled and OK enabled before any input.
    OVSortSplitStringsDialog detect(nullptr, u"b;a;c");
    EXPECT_EQ(detect.Check("IDC_AUTO_DETECT"), 1);
    EXPECT_EQ(detect.Text("IDC_SEP"), ";");
    EXPECT_TRUE(detect.Enabled("IDOK"));
    Host(detect).Run(std::vector{Host::Click("IDOK")});
    EXPECT_EQ(detect.Outcome(), true);
    EXPECT_EQ(detect.Separator(), u";");
    EXPECT_EQ(detect.Flags(), 0x84000000u);

    // A stored tab shows as a backslash sequence and is stored back as a tab.
    OVUserDefaults::Standard().SetString("OVSortSelSeparator", "\t");
    // Detection is still on, so the semicolon found in this line wins over the stored tab until
    // the box is unticked.
    OVSortSplitStringsDialog tab(nullptr, u"a;b");
    EXPECT_EQ(tab.Text("IDC_SEP"), ";");
    tab.SetCheck("IDC_AUTO_DETECT", 0);  // the user's click, then its command
    tab.DialogCommand("IDC_AUTO_DETECT");
    EXPECT_EQ(tab.Text("IDC_SEP"), "\\t");
    Host(tab).Run(std::vector{Host::Click("IDOK")});
    // The separator is unescaped on the way out: the two typed characters become one tab, both in
    // the result and in the defaults. The next dialog escapes it again for display.
    EXPECT_EQ(tab.Separator(), u"\t");
    EXPECT_EQ(OVUserDefaults::Standard().String("OVSortSelSeparator"), "\t");
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVSortSelAutoDetect"), false);

    // Two different separators give an empty field, which keeps OK disabled.
    OVSortSplitStringsDialog mixed(nullptr, u"a;b,c");
    EXPECT_EQ(mixed.Text("IDC_SEP"), "\\t") << "detection is off as stored";
    // SetCheck only moves the tick; DialogCommand makes the dialog react to it. Detection then
    // runs on "a;b,c" and its empty result replaces the stored separator in the field.
    mixed.SetCheck("IDC_AUTO_DETECT", 1);
    mixed.DialogCommand("IDC_AUTO_DETECT");
    EXPECT_EQ(mixed.Text("IDC_SEP"), "");
    EXPECT_FALSE(mixed.Enabled("IDOK"));
    EXPECT_FALSE(mixed.DialogOK());
    // One beep in the whole test so far, so the two accepted OKs above were silent.
    EXPECT_EQ(m_beeps, 1);

    // Neither box on: refused.
    OVSortSplitStringsDialog neither(nullptr, u"a;b");
    Host(neither).Run(std::vector{Host::Check("IDC_SORT", 0), Host::Check("IDC_REMOVE_DUPILCATES", 0)});
    neither.ShowHide();
    EXPECT_FALSE(neither.Enabled("IDOK"));
    EXPECT_FALSE(neither.List("IDC_LIST_HOW")->enabled);
    EXPECT_FALSE(neither.DialogOK());
    EXPECT_EQ(m_beeps, 2);
}

// A separator that resolves to nothing (a lone backslash) or holds U+0000 (\0, \u0000: the
// split would stop at it and split at its part before) leaves OK enabled, as a field that is
// not empty does, and OK refuses it with a beep, storing nothing.
TEST_F(CsvSortDialogsTest, SortSplitStringsRefusesASeparatorItCannotSplitAt)
{
    // These are C++ literals, so each pair of backslashes is one typed character. "\\\\" is two
    // typed backslashes, which resolve to a single real one and are accepted; "\\" is the lone
    // backslash. "\\0" is typed as a backslash and a zero, and only unescaping makes it U+0000.
    const std::pair<const char*, bool> cases[] = {{";", true},       {"\\\\", true},      {"\\t", true},
                                                  {" ", true},       {"\\", false},       {"\\0", false},
                                                  {"a\\0b", false}, {"\\u0000", false}, {"a\\u0000", false}};
    for (const auto& [typed, accepted] : cases) {
        SCOPED_TRACE(typed);
        // Accepted cases store their separator, so the key is removed before each case. Otherwise
        // the check for nothing stored would find the value of an earlier case.
        OVUserDefaults::Standard().Remove("OVSortSelSeparator");
        OVSortSplitStringsDialog dialog(nullptr, u"b;a;c");
        Host(dialog).Run(std::vector{Host::Type("IDC_SEP", typed)});
        EXPECT_TRUE(dialog.Enabled("IDOK"));
        // m_beeps runs on across the cases, so each case is judged by the difference.
        const int before = m_beeps;
        EXPECT_EQ(dialog.DialogOK(), accepted);
        EXPECT_EQ(m_beeps - before, accepted ? 0 : 1);
        if (accepted) {
            // Expects what the shared unescape function makes of the typed text, so that the
            // dialog and that function cannot drift apart.
            EXPECT_EQ(dialog.Separator(), UnescapeString(Utf8ToU16(typed).c_str(), true));
        } else {
            EXPECT_EQ(OVUserDefaults::Standard().String("OVSortSelSeparator"), std::nullopt);
        }
    }
}

// ---- Manage Columns -------------------------------------------------------------------------------

TEST_F(CsvSortDialogsTest, ManageColumnsLabels)
{
    std::vector<std::string> letters;
    // Headings as a spreadsheet names them: A to Z for 0 to 25, then AA to AD for 26 to 29.
    for (int i = 0; i < 30; ++i)
        letters.push_back(i < 26 ? std::string(1, char('A' + i)) : "A" + std::string(1, char('A' + i - 26)));
    // The same label has to give different columns depending on the headings: "1" is column 0
    // where they start at 1, and column 1 where they start at 0.
    std::vector<std::string> fromOne, fromZero;
    for (int i = 0; i < 1000; ++i) {
        fromOne.push_back(std::to_string(i + 1));
        fromZero.push_back(std::to_string(i));
    }
    const int64_t none = OVManageColumnsDialog::NotFound;
    struct CCase {
        const std::vector<std::string>* headings;
        const char* label;
        int64_t column;
    };
    // Letters count in base 26 without a zero: AB is 26 * 1 + 1 = 27, and the digit of AB3 is
    // ignored. AE would be column 30, one past the last of thirty, so it is not found, nor is 1001
    // among a thousand numbered columns. Lower case names no column here. Numbers are read
    // leniently, so " +2x" is 2, column 1.
    const CCase cases[] = {
        {&letters, "A", 0},   {&letters, "Z", 25},  {&letters, "AA", 26},  {&letters, "AB3", 27}, {&letters, "B", 1},
        {&letters, "AD", 29}, {&letters, "AE", none}, {&letters, "AAA", none}, {&letters, "a", none}, {&letters, "", none},
        {&letters, "3", none}, {&fromOne, "1", 0},   {&fromOne, " +2x", 1}, {&fromOne, "0", none}, {&fromOne, "1001", none},
        {&fromOne, "x", none}, {&fromZero, "1", 1},  {&fromZero, "0", 0},   {&fromZero, "-1", none},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.label);
        OVManageColumnsDialog dialog(nullptr, *c.headings);
        EXPECT_EQ(dialog.ColumnOfLabel(c.label), c.column);
    }
    // AAA is column 702 where the columns reach it.
    std::vector<std::string> many(800, "x");
    // The first heading has to be A for the labels to be read as letters. AAA is 26 + 26 * 26 =
    // 702, which needs more than 702 columns, hence the 800.
    many[0] = "A";
    EXPECT_EQ(OVManageColumnsDialog(nullptr, many).ColumnOfLabel("AAA"), 702);
    // Pasting AB3 in a thirty-column document inserts column 27.
    OVManageColumnsDialog thirty(nullptr, letters);
    // With no row selected a paste goes to the end, so back() is the pasted column.
    thirty.List("IDC_LIST")->selection = {};
    thirty.PasteText("AB3");
    EXPECT_EQ(thirty.Cols().back(), 27);
}

TEST_F(CsvSortDialogsTest, ManageColumnsCopyPasteCutAndDelete)
{
    auto clipboard = std::make_shared<CTestClipboard>();
    // The heading "b" occurs twice, as columns 1 and 3, for the check further down that a paste by
    // name finds the first one.
    OVManageColumnsDialog dialog(nullptr, {"a", "b", "c", "b"});
    dialog.SetClipboard(clipboard);
    EXPECT_EQ(dialog.List("IDC_LIST")->selection, COVIndexSet{0});
    EXPECT_EQ(dialog.ListEnabled().count("ID_EDIT_PASTE"), 0u) << "an empty clipboard";

    // Copy rows 1 and 2, select row 0, paste: both inserted above row 0 and selected.
    dialog.List("IDC_LIST")->selection = COVIndexSet{1, 2};
    ASSERT_TRUE(dialog.ListKey("IDC_LIST", 'c'));
    // The clipboard holds headings and not column numbers, each ended by a line feed. A paste
    // therefore has to look the names up again.
    EXPECT_EQ(clipboard->text, "b\nc\n");
    dialog.List("IDC_LIST")->selection = COVIndexSet{0};
    ASSERT_TRUE(dialog.ListKey("IDC_LIST", 'v'));
    // The rows were 0 1 2 3; columns 1 and 2 now stand before them. Rows can repeat a column, and
    // the selection moves to the two new rows.
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{1, 2, 0, 1, 2, 3}));
    EXPECT_EQ(dialog.List("IDC_LIST")->selection, COVIndexSet::Range(0, 2));

    // The second of two equal headings pastes as the first.
    dialog.List("IDC_LIST")->selection = COVIndexSet{5};
    dialog.RunListCommand("ID_EDIT_COPY");
    EXPECT_EQ(clipboard->text, "b\n");
    dialog.List("IDC_LIST")->selection = {};
    dialog.RunListCommand("ID_EDIT_PASTE");
    EXPECT_EQ(dialog.Cols().back(), 1);

    // A text that names no column beeps; later lines that name none are left out.
    const int beeps = m_beeps;
    // The first line decides: it names no column, so the whole text is refused with a beep,
    // although the second line would be found.
    dialog.PasteText("nothing\nc\n");
    EXPECT_EQ(m_beeps, beeps + 1);
    dialog.List("IDC_LIST")->selection = {};
    // Only the text before the tab counts as the name. The size check below shows a single new
    // row, seven to eight: c goes in, and the "a" after the blank line and "nothing" does not.
    dialog.PasteText("c\tmore\n\nnothing\na\n");
    EXPECT_EQ(dialog.Cols().back(), 2);
    EXPECT_EQ(dialog.Cols().size(), 8u);

    // Cut with nothing selected does nothing (a beep: not possible now).
    dialog.List("IDC_LIST")->selection = {};
    const std::vector<int32_t> before = dialog.Cols();
    // The key counts as handled even though nothing can be cut, so the list does not go on to
    // treat it as its own.
    EXPECT_TRUE(dialog.ListKey("IDC_LIST", 'x'));
    EXPECT_EQ(dialog.Cols(), before);
    // One beep for the refused paste and one for this cut; the paste between them, which left
    // lines out, was silent.
    EXPECT_EQ(m_beeps, beeps + 2);

    // Deleting the last rows leaves no selection; deleting inside selects the row after.
    dialog.List("IDC_LIST")->selection = COVIndexSet{6, 7};
    EXPECT_TRUE(dialog.ListDeleteKey("IDC_LIST"));
    EXPECT_EQ(dialog.Cols().size(), 6u);
    EXPECT_TRUE(dialog.List("IDC_LIST")->selection.Empty());
    EXPECT_FALSE(dialog.Enabled("IDC_DELETE"));
    // Row 1 holds column 2, "c". After the cut, the row behind it moves up into index 1 and
    // becomes the selected one.
    dialog.List("IDC_LIST")->selection = COVIndexSet{1};
    dialog.RunListCommand("ID_EDIT_CUT");
    EXPECT_EQ(clipboard->text, "c\n");
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{1, 0, 1, 2, 3}));
    EXPECT_EQ(dialog.List("IDC_LIST")->selection, COVIndexSet{1});

    // Ctrl+A selects every row; a letter of no command is the list's.
    EXPECT_TRUE(dialog.ListKey("IDC_LIST", 'a'));
    EXPECT_EQ(dialog.List("IDC_LIST")->selection, COVIndexSet::Range(0, 5));
    // False hands the letter back to the list for its own handling.
    EXPECT_FALSE(dialog.ListKey("IDC_LIST", 'q'));
    // Every row selected: no move is possible, Ctrl+T beeps.
    EXPECT_TRUE(dialog.ListKey("IDC_LIST", 't'));
    EXPECT_EQ(m_beeps, beeps + 3);
    // Row 4 holds column 3, and moving it to the top shifts the others down by one without
    // changing their order.
    dialog.List("IDC_LIST")->selection = COVIndexSet{4};
    EXPECT_TRUE(dialog.ListKey("IDC_LIST", 't'));
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{3, 1, 0, 1, 2}));
    EXPECT_TRUE(dialog.Enabled("IDOK"));
    EXPECT_FALSE(dialog.Enabled("IDC_SORT")) << "no pane";

    // Every row deleted: OK refused.
    dialog.List("IDC_LIST")->selection = COVIndexSet::Range(0, 5);
    // No rows would mean a document without columns, so OK is disabled and its handler refuses as
    // well.
    dialog.DeleteRows();
    EXPECT_FALSE(dialog.Enabled("IDOK"));
    EXPECT_FALSE(dialog.DialogOK());
}

TEST_F(CsvSortDialogsTest, ManageColumnsSortsItsRowsThroughThePane)
{
    OVManageColumnsDialog dialog(nullptr, {"a", "b", "c"});
    EXPECT_FALSE(dialog.Enabled("IDC_SORT"));
    std::vector<int32_t> asked;
    bool refuse = false;
    // The first function stands in for the pane: it gets the current column order, the line and
    // the flags, and returns the new order or nothing when it refuses. The second one tells
    // whether sorting is possible; with it returning true, the Sort button becomes enabled.
    dialog.SetPane(
        [&](const std::vector<int32_t>& columns, int64_t line, uint32_t flags) -> std::optional<std::vector<int32_t>> {
            asked = columns;
            EXPECT_EQ(line, 1);
            EXPECT_EQ(flags, 0x04000000u);
            if (refuse)
                return std::nullopt;
            // Reversing the order gives a result that differs from the input, so the test can see
            // that the dialog takes the returned order and does not sort by itself.
            return std::vector<int32_t>(columns.rbegin(), columns.rend());
        },
        [] { return true; });
    EXPECT_TRUE(dialog.Enabled("IDC_SORT"));
    // Selects column 2 in the last row. After the reversal the selection has to be row 0, so it
    // follows the column and not the row index.
    dialog.List("IDC_LIST")->selection = COVIndexSet{2};
    dialog.SortRowsByLine(1, 0x04000000u);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(dialog.List("IDC_LIST")->selection, COVIndexSet{0});
    refuse = true;
    dialog.SortRowsByLine(1, 0x04000000u);
    EXPECT_EQ(dialog.Cols(), (std::vector<int32_t>{2, 1, 0})) << "a refused sort leaves the rows";
    EXPECT_EQ(m_beeps, 1);
    // The Sort button asks the toolkit side for its sheet.
    int opened = 0;
    // The dialog only calls this hook from its button, so a counter is enough to test it without a
    // sheet.
    dialog.sortRows = [&] { ++opened; };
    Host(dialog).Run(std::vector{Host::Click("IDC_SORT")});
    EXPECT_EQ(opened, 1);
    Host(dialog).Run(std::vector{Host::Click("IDOK")});
    EXPECT_EQ(dialog.Outcome(), true);
    EXPECT_EQ(dialog.Columns(), (std::vector<int32_t>{2, 1, 0}));
}

// ---- Combine Lines --------------------------------------------------------------------------------

TEST_F(CsvSortDialogsTest, CombineLinesTicksAndOK)
{
    // Flag 0x04000000 marks a column to inspect and ticks it in IDC_LIST; 0x80000000 marks one to
    // combine and ticks it in IDC_LIST2; 0 ticks neither. Rows follow the entries and not the
    // column numbers, so row 3 is column 7, which the three headings do not reach.
    const std::vector<CSortInfo> info = {{0, 0x04000000u}, {1, 0x80000000u}, {2, 0x80000000u}, {7, 0}};
    OVCombineLinesDialog dialog(nullptr, {"k", "v", "w"}, info);
    EXPECT_EQ(dialog.List("IDC_LIST")->rows, (std::vector<std::string>{"k", "v", "w", ""})) << "beyond the headings: empty";
    EXPECT_EQ(dialog.List("IDC_LIST")->checks, (std::vector<int8_t>{1, 0, 0, 0}));
    EXPECT_EQ(dialog.List("IDC_LIST2")->checks, (std::vector<int8_t>{0, 1, 1, 0}));
    EXPECT_EQ(dialog.List("IDC_LIST")->title, "Columns to inspect");
    EXPECT_EQ(dialog.List("IDC_LIST2")->title, "Columns to combine");
    EXPECT_EQ(dialog.Text("IDC_SEP"), ";");
    EXPECT_TRUE(dialog.Enabled("IDOK"));

    // Ticking column 1 as a key unticks it as a column to combine; the reverse for column 0.
    dialog.List("IDC_LIST")->checks[1] = 1;
    dialog.ListChanged("IDC_LIST");
    EXPECT_EQ(dialog.List("IDC_LIST2")->checks, (std::vector<int8_t>{0, 0, 1, 0}));
    // Row 3 was not ticked as a column to inspect, so that list keeps its ticks at rows 0 and 1.
    dialog.List("IDC_LIST2")->checks[3] = 1;
    dialog.ListChanged("IDC_LIST2");
    EXPECT_EQ(dialog.List("IDC_LIST")->checks, (std::vector<int8_t>{1, 1, 0, 0}));

    // Unticking every column to combine disables OK.
    const std::vector<int8_t> combined = dialog.List("IDC_LIST2")->checks;
    dialog.List("IDC_LIST2")->checks = {0, 0, 0, 0};
    dialog.ListChanged("IDC_LIST2");
    EXPECT_FALSE(dialog.Enabled("IDOK"));
    EXPECT_FALSE(dialog.DialogOK());
    EXPECT_EQ(m_beeps, 1);
    dialog.List("IDC_LIST2")->checks = combined;
    dialog.ListChanged("IDC_LIST2");

    Host(dialog).Run(std::vector{Host::Type("IDC_SEP", "\\t"), Host::Check("IDC_IGNORE_CASE", 1), Host::Click("IDOK")});
    EXPECT_EQ(dialog.Outcome(), true);
    // The entries come back in their original order with flags made anew from the ticks: rows 0
    // and 1 to inspect, rows 2 and 3 to combine. Column 1 has thus changed from 0x80000000 to
    // 0x04000000.
    EXPECT_EQ(PairsOf(dialog.Info()), (Pairs{{0, 0x04000000u}, {1, 0x04000000u}, {2, 0x80000000u}, {7, 0x80000000u}}))
        << "the column beyond the headings passed on";
    // Unlike Sort Split Strings, this dialog does not unescape the field: a backslash and a t are
    // both returned and stored.
    EXPECT_EQ(dialog.Separator(), "\\t") << "as typed: two characters";
    // 0x100 comes from the ignore-case box. No step here touched the how list, so the bits are
    // those of row 1, where it starts.
    EXPECT_EQ(dialog.Flags(), 0x100u | OVSortHowFlags(1));
    EXPECT_EQ(OVUserDefaults::Standard().String("OVCombineLinesSeparator"), "\\t");
}

TEST_F(CsvSortDialogsTest, CombineLinesBothTickedRefusedSilentlyAndStoredHowRow)
{
    OVCombineLinesDialog both(nullptr, {"k", "v"}, {{0, 0x04000000u}, {1, 0x80000000u}});
    // Without ListChanged nothing unticks the other list, so row 1 is ticked in both. The OK
    // handler has to catch this itself, and it does so without the beep that an empty list to
    // combine gives.
    both.List("IDC_LIST")->checks = {1, 1};  // set without the changed call
    EXPECT_FALSE(both.DialogOK());
    EXPECT_EQ(m_beeps, 0) << "silent";

    OVCombineLinesDialog sorted(nullptr, {"k", "v"}, {{0, 0x04000000u}, {1, 0x80000000u}});
    sorted.List("IDC_LIST_HOW")->selection = COVIndexSet{2};
    Host(sorted).Run(std::vector{Host::Click("IDOK")});
    EXPECT_EQ(sorted.Flags(), OVSortHowFlags(2)) << "sorting off keeps the how row's bits";
    // Takes its start from the word stored by the OK above: sorting stays off and the how list is
    // dimmed, but row 2 is still selected in it for when sorting is turned on.
    OVCombineLinesDialog next(nullptr, {"k", "v"}, {{0, 0x04000000u}, {1, 0x80000000u}});
    EXPECT_EQ(next.Check("IDC_SORT"), 0);
    EXPECT_EQ(next.List("IDC_LIST_HOW")->selection, COVIndexSet{2});
    EXPECT_FALSE(next.List("IDC_LIST_HOW")->enabled);
}

}  // namespace
