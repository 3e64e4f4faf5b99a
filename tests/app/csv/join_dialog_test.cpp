// The Join CSV dialog without a display: the kinds and their stored flags, the boxes each
// kind enables, the separator's and the limit's rules, the list of both documents' columns
// and what OK makes of it, one document on both sides, a side without headings, the
// second document chosen by the runner, the settings OK stores and the export's kind.

#include "app/csv/join_dialog.h"

#include "app/csv/join_macro.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "core/document/basic_doc.h"
#include "tests/app/csv/sort_info_pairs.h"
#include "tests/app/settings/settings_test_home.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Host = COVHeadlessDialogHost;
using ov::csvtest::Keys;
using ov::csvtest::PairsOf;

// The fixture gives each test its own beep counter and a comma mode to lay documents out in.
// GoogleTest builds a new fixture object for each test, so beeps and files don't carry over
// between tests. Several tests below count on starting with no join settings stored, because they
// check the defaults a first use shows.
class JoinDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler captures this, so it must not outlive the fixture. TearDown replaces it with
        // nullptr before the object is destroyed.
        OVSetBeepSound([this] { ++m_beeps; });
        // The index returned here is what Candidate passes to AdjustColumns, so the mode has to
        // exist before a test builds its first document.
        m_mode = m_modes.AddMode(TestMode(u",", false, false, false));
    }
    void TearDown() override { OVSetBeepSound(nullptr); }
    /// A candidate holding text (its first line the headings) in the test's comma mode.
    COVJoinCandidate Candidate(uint64_t id, const std::string& name, const std::u16string& text, const std::string& path = {})
    {
        auto doc = std::make_shared<CBasicDoc>(nullptr, nullptr);
        // An empty slot is added for FillDocument to use. The vector belongs to the fixture, so
        // whatever lands in the slot stays until the test is over.
        m_files.emplace_back();
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // this function has to return a candidate.
        EXPECT_TRUE(FillDocument(*doc, EDocStorage::Memory, text, m_files.back()));
        doc->AdjustColumns(m_mode, 3, nullptr);
        COVJoinCandidate c;
        c.id = id;
        c.displayName = name;
        c.path = path;
        // A plain pointer that owns nothing. The shared owner set next to it keeps the document
        // alive once the local doc is gone, also in copies of the candidate.
        c.core = doc.get();
        c.owner = doc;
        return c;
    }
    // The usual pair: three columns on the left and two on the right make the five list rows many
    // tests index into, with rows 0 to 2 from document 1 and rows 3 and 4 from document 2. Only
    // the left one has a path, so a macro names it by path and the right one by its display name.
    std::vector<COVJoinCandidate> Two()
    {
        return {Candidate(1, "left.csv", u"id,name,city\n1,a,x\n", "/d/left.csv"), Candidate(2, "right.csv", u"id,amount\n1,5\n")};
    }
    // Presses OK through the headless host and gives the dialog's answer. A dialog that ends up
    // with no outcome counts as false, so a refused OK and an unanswered one look alike here.
    static bool Ok(OVJoinCsvDialog& dialog)
    {
        Host(dialog).Run(std::vector{Host::Click("IDOK")});
        return dialog.Outcome().value_or(false);
    }
    // Choosing a kind takes two steps: set the pop-up's item, then send its command, which is what
    // makes the dialog refresh the boxes that depend on the kind.
    static void Where(OVJoinCsvDialog& dialog, int32_t index)
    {
        dialog.SetSelected("IDC_COMBO_WHERE", index);
        dialog.DialogCommand("IDC_COMBO_WHERE");
    }

    CSettingsTestHome m_home;
    CModeScope m_modes;
    uint8_t m_mode = 0;
    // One slot for each candidate built, kept until the fixture is destroyed.
    std::vector<std::unique_ptr<CTempTestFile>> m_files;
    // Runs up through the whole test, so checks compare against a value taken just before the step
    // they look at.
    int m_beeps = 0;
};

TEST_F(JoinDialogTest, KindsAndTheIndexesStoredFlagsGive)
{
    // Position is the pop-up index. From index 3 on, the kinds come in pairs whose second member
    // adds 0x8000, the swapped form: 0x500 and 0x8500, 0x100 and 0x8100, and so on. The first
    // three have no swapped partner. The loop runs to KindCount, so a new kind needs an entry here
    // too.
    const uint32_t bits[] = {0, 0x20, 0x400, 0x500, 0x8500, 0x100, 0x8100, 0x200, 0x8200, 0x300, 0x8300};
    for (int32_t i = 0; i < OVJoinCsvDialog::KindCount; ++i) {
        EXPECT_EQ(OVJoinCsvDialog::KindBits(i), bits[i]) << i;
        // 0xC3 sets option bits that are no part of a kind, and the index must not change for
        // them: 0x5C3 still gives 3.
        EXPECT_EQ(OVJoinCsvDialog::KindIndex(bits[i] | 0xC3), i) << i;
    }
    // One past the last index gives no kind bits, the same as index 0.
    EXPECT_EQ(OVJoinCsvDialog::KindBits(11), 0u);
    EXPECT_EQ(OVJoinCsvDialog::KindIndex(0x8400), 2) << "split both has no swapped form";
    // The swap bit with no kind falls back to index 0, and beside 0x20, which has no swapped form,
    // it is ignored.
    EXPECT_EQ(OVJoinCsvDialog::KindIndex(0x8000), 0);
    EXPECT_EQ(OVJoinCsvDialog::KindIndex(0x600), 0) << "outside the table";
    EXPECT_EQ(OVJoinCsvDialog::KindIndex(0x8020), 1);
}

// Walks through a first use: what the dialog shows with nothing stored, then what OK returns,
// stores and writes as a macro when the user changes nothing.
TEST_F(JoinDialogTest, FirstUseTwoDocumentsAndTheirColumns)
{
    OVJoinCsvDialog dialog(nullptr, Two());
    EXPECT_EQ(dialog.Where(), 0);
    EXPECT_EQ(dialog.Check("IDC_IGNORE_HEADINGS_1"), 1) << "0xC0 when nothing is stored";
    EXPECT_EQ(dialog.Check("IDC_IGNORE_HEADINGS_2"), 1);
    EXPECT_EQ(dialog.Text("IDC_SEP"), ";");
    EXPECT_EQ(dialog.Text("IDC_LIMIT"), "1");
    // With no choice made, the first candidate is document 1 and the second is document 2.
    EXPECT_EQ(dialog.DocumentOf(0)->id, 1u);
    EXPECT_EQ(dialog.DocumentOf(1)->id, 2u);
    // The headings as the core gives them in a mode without heading lines.
    EXPECT_EQ(dialog.PopUpItems("IDC_COMBO_COL1"), (std::vector<std::string>{"1: id", "2: name", "3: city"}));
    EXPECT_EQ(dialog.PopUpItems("IDC_COMBO_WHERE").size(), 11u);
    const COVCsvList& list = *dialog.List("IDC_LIST");
    // The first cell of a row names the document and the next cell holds the numbered heading, so
    // the last row reads right.csv, then 2: amount.
    EXPECT_EQ(list.rows, (std::vector<std::string>{"left.csv", "left.csv", "left.csv", "right.csv", "right.csv"}));
    EXPECT_EQ(list.moreCells[4], std::vector<std::string>{"2: amount"});
    EXPECT_EQ(list.checks, (std::vector<int8_t>(5, 1)));
    // Bit 1 marks a row of the second document. Ticks are not part of these flags; they are held
    // in the list's checks.
    EXPECT_EQ(dialog.FlagsOfRows(), (std::vector<uint32_t>{0, 0, 0, 1, 1}));
    EXPECT_EQ(list.selection, COVIndexSet{0});
    EXPECT_TRUE(dialog.Enabled("IDOK"));
    ASSERT_TRUE(Ok(dialog));
    // Kind 0 adds no bits, so what is left is 0x40 and 0x80 from the two ignore-headings boxes.
    EXPECT_EQ(dialog.Flags(), 0xC0u);
    EXPECT_EQ(dialog.Key1(), 0);
    // Each pair is a zero-based column and its flags. A ticked row gains 2, so the left columns
    // carry 2 and the right ones 1 + 2 = 3.
    EXPECT_EQ(PairsOf(dialog.Columns()), (Keys{{0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}}));
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVJoinCsvFlags"), 0xC0);
    EXPECT_EQ(OVUserDefaults::Standard().String("OVJoinCsvSeparator"), ";");
    // The field's 1 is stored although the limit is off, while Limit() gives the join 0.
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVJoinCsvLimit"), 1);
    EXPECT_EQ(dialog.Limit(), 0) << "the limit is off";
    // Keys are written from one, so key index 0 becomes :1. Both documents have all their columns
    // included in order, which makes each an open run, 1-. Kind 0 does not split, so the separator
    // and the limit are written as an empty string and 0.
    const std::optional<std::u16string> text = dialog.MacroText(true);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, u"editor.Join(ovJoinIgnoreHeadings1 | ovJoinIgnoreHeadings2,\"/d/left.csv\",\":1\",\"right.csv\",\":1\","
                     u"\"/d/left.csv>1-,right.csv>1-\",\"\",0);\r\n");
}

// With a single candidate both sides point to the same document. Its columns are then listed once,
// two rows and not four, and none carries the second-document bit.
TEST_F(JoinDialogTest, OneCandidateOnBothSidesListsItsColumnsOnce)
{
    OVJoinCsvDialog dialog(nullptr, {Candidate(7, "only.csv", u"k,v\n1,2\n")});
    EXPECT_EQ(dialog.DocumentOf(0), dialog.DocumentOf(1));
    EXPECT_EQ(dialog.List("IDC_LIST")->rows.size(), 2u);
    ASSERT_TRUE(Ok(dialog));
    EXPECT_EQ(dialog.Document1()->id, 7u);
    EXPECT_EQ(dialog.Document2()->id, 7u);
    EXPECT_EQ(PairsOf(dialog.Columns()), (Keys{{0, 2}, {1, 2}}));
    EXPECT_EQ(OVJoinCsvDialog::Make({}), nullptr) << "no dialog without documents";
}

TEST_F(JoinDialogTest, TheBoxesEachKindEnablesAndTheFuzzyBoxItClears)
{
    // What one kind does to the boxes: keys covers the key pop-ups and the options beside them,
    // fuzzyKept tells whether a tick made earlier survives the choice, and split covers the
    // separator and limit boxes.
    struct CCase {
        int32_t where;
        bool keys, fuzzyEnabled, fuzzyKept, split;
    };
    // Kinds 2 to 4 split. Kind 1 turns the fuzzy box off but leaves its tick, while kinds 2 to 4,
    // 9 and 10 turn it off and clear it.
    const CCase cases[] = {
        {0, true, true, true, false},   {1, false, false, true, false}, {2, true, false, false, true},
        {3, true, false, false, true},  {4, true, false, false, true},  {5, true, true, true, false},
        {6, true, true, true, false},   {7, true, true, true, false},   {8, true, true, true, false},
        {9, true, false, false, false}, {10, true, false, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.where);
        // OK stores its settings, so each dialog after the first opens with what the case before
        // it left. The ticks are therefore set again for each case.
        OVJoinCsvDialog dialog(nullptr, Two());
        // The ticks have to be in place before the kind is chosen, otherwise there would be no
        // fuzzy tick for the kind to clear.
        dialog.SetCheck("IDC_FUZZY", 1);
        dialog.SetCheck("IDC_UNIQUE_KEY1", 1);
        dialog.SetCheck("IDC_ENABLE_LIMIT", 1);
        Where(dialog, c.where);
        for (const char* id : {"IDC_COMBO_COL1", "IDC_COMBO_COL2", "IDC_UNIQUE_KEY1", "IDC_UNIQUE_KEY2", "IDC_INCLUDE_ALL1",
                               "IDC_INCLUDE_ALL2", "IDC_IGNORE_HEADINGS_1", "IDC_IGNORE_HEADINGS_2", "IDC_CASE"})
            EXPECT_EQ(dialog.Enabled(id), c.keys) << id;
        EXPECT_EQ(dialog.Enabled("IDC_FUZZY"), c.fuzzyEnabled);
        EXPECT_EQ(dialog.Check("IDC_FUZZY"), c.fuzzyKept ? 1 : 0);
        // The options button needs the fuzzy box both enabled and ticked. Kind 1 shows the
        // difference: the tick is kept, yet the button is off.
        EXPECT_EQ(dialog.Enabled("IDC_FUZZY_OPTIONS"), c.fuzzyEnabled && c.fuzzyKept);
        for (const char* id : {"IDC_SEP", "IDC_ENABLE_LIMIT", "IDC_LIMIT", "IDC_SPIN_LIMIT"})
            EXPECT_EQ(dialog.Enabled(id), c.split) << id;
        ASSERT_TRUE(Ok(dialog));
        // A disabled box's state still counts.
        EXPECT_EQ(dialog.Flags() & (ovJoinUniqueKey1 | ovJoinFuzzy), ovJoinUniqueKey1 | (c.fuzzyKept ? ovJoinFuzzy : 0u));
        // The kind read back includes the swap bit, so index 4 must give 0x8500 and not the 0x500
        // of index 3.
        EXPECT_EQ(dialog.Flags() & (JoinKindField | ovJoinSwap), OVJoinCsvDialog::KindBits(c.where));
    }
}

// Tests the separator rule at three places: the OK button's state while typing, OK run directly,
// and the macro text, which runs OK itself. It then covers kinds that ignore the separator and a
// tab's way into the settings and back.
TEST_F(JoinDialogTest, ASplitKindNeedsASeparatorThatIsNotEmptyUnescaped)
{
    OVJoinCsvDialog dialog(nullptr, Two());
    Where(dialog, 3);
    // A lone backslash resolves to nothing; \0 and \u0000 to U+0000, which the join would
    // read as the separator's end ("a\0b" would split at "a" alone).
    const std::pair<const char*, bool> cases[] = {{";", true},       {"", false},        {"\\t", true},
                                                  {" ", true},       {"\\", false},     {"\\0", false},
                                                  {"a\\0b", false}, {"\\u0000", false}, {"\\\\", true}};
    // The field holds escaped text, so two typed backslashes stand for one real one and are
    // accepted, while a single one leaves nothing to split at.
    for (const auto& [typed, enabled] : cases) {
        dialog.SetText("IDC_SEP", typed);
        dialog.TextChanged("IDC_SEP");
        EXPECT_EQ(dialog.Enabled("IDOK"), enabled) << typed;
    }
    // OK itself (also run by the macro export) refuses U+0000 with a beep, storing nothing.
    dialog.SetText("IDC_SEP", "a\\0b");
    // The beeps below are counted from here on, one for each refusal: two direct calls of OK and
    // two macro requests make four.
    const int before = m_beeps;
    EXPECT_FALSE(dialog.DialogOK());
    EXPECT_EQ(m_beeps - before, 1);
    // nullopt means no separator was ever written, which differs from an empty one having been
    // stored.
    EXPECT_EQ(OVUserDefaults::Standard().String("OVJoinCsvSeparator"), std::nullopt);
    EXPECT_EQ(dialog.MacroText(true), std::nullopt);
    EXPECT_EQ(m_beeps - before, 2);
    // So is one that resolves to nothing, which OK would otherwise hand on as an empty
    // separator (the export runs OK without the disabled button).
    dialog.SetText("IDC_SEP", "\\");
    EXPECT_FALSE(dialog.DialogOK());
    EXPECT_EQ(m_beeps - before, 3);
    EXPECT_EQ(dialog.MacroText(false), std::nullopt);
    EXPECT_EQ(m_beeps - before, 4);
    EXPECT_EQ(OVUserDefaults::Standard().String("OVJoinCsvSeparator"), std::nullopt);
    // A kind that does not split leaves its separator unused: one holding U+0000, which the
    // setting could not give back whole, is not stored; the stored one stays and is the one
    // the macro names and the dialog shows again.
    {
        OVJoinCsvDialog unused(nullptr, Two());
        Where(unused, 0);
        unused.SetText("IDC_SEP", "a\\0b");
        unused.TextChanged("IDC_SEP");
        ASSERT_TRUE(Ok(unused));
        // Nothing is stored yet at this point, so the separator falls back to the default
        // semicolon.
        EXPECT_EQ(unused.Separator(), u";");
        EXPECT_EQ(OVUserDefaults::Standard().String("OVJoinCsvSeparator"), std::nullopt);
    }
    {
        OVJoinCsvDialog shown(nullptr, Two());
        EXPECT_EQ(shown.Text("IDC_SEP"), ";");
    }
    // Kinds that do not split ignore the separator.
    dialog.SetText("IDC_SEP", "");
    // The field was emptied without a TextChanged call, so it is the kind's command that
    // re-evaluates OK and enables it for kind 0.
    Where(dialog, 0);
    EXPECT_TRUE(dialog.Enabled("IDOK"));
    // A tab is unescaped and stored so.
    Where(dialog, 2);
    dialog.SetText("IDC_SEP", "\\t");
    dialog.TextChanged("IDC_SEP");
    ASSERT_TRUE(Ok(dialog));
    // The stored value is the one real tab character, not the two characters typed. A new dialog
    // escapes it again for display, so what is typed and what is shown stay the same.
    EXPECT_EQ(dialog.Separator(), u"\t");
    EXPECT_EQ(OVUserDefaults::Standard().String("OVJoinCsvSeparator"), "\t");
    OVJoinCsvDialog again(nullptr, Two());
    EXPECT_EQ(again.Text("IDC_SEP"), "\\t") << "shown escaped";
}

// Treats the two sources of a limit differently: a stored value is brought into 1 to 1,000,000 for
// display, whereas a typed value below 1 is refused.
TEST_F(JoinDialogTest, StoredLimitsAreShownClampedTypedOnesBelowOneRefusedAndCountOnlyWhenOn)
{
    // Pairs of the stored number and the text shown for it: -3 and 0 come up as 1, and 5,000,000
    // as 1,000,000.
    const std::pair<int64_t, const char*> shown[] = {{0, "1"}, {1, "1"}, {5, "5"}, {5000000, "1000000"}, {-3, "1"}};
    for (const auto& [stored, text] : shown) {
        OVUserDefaults::Standard().SetInt("OVJoinCsvLimit", stored);
        OVJoinCsvDialog dialog(nullptr, Two());
        EXPECT_EQ(dialog.Text("IDC_LIMIT"), text) << stored;
    }
    // A splitting kind with the limit turned on, since otherwise the limit field would not be read
    // and no row of the table could be refused.
    OVUserDefaults::Standard().SetInt("OVJoinCsvFlags", 0x500 | JoinEnableLimit);
    // A typed limit below 1 (0, a negative, not a number) is refused (OK off, and OK itself
    // beeps and stores nothing), not brought to 1 without a word; one above the stepper's
    // range is brought to 1,000,000 and stored as typed.
    OVUserDefaults::Standard().SetInt("OVJoinCsvLimit", 5);
    // stored is the setting expected after OK. For a refused entry it is 5, the value put there
    // beforehand, which proves that nothing was written. The last entry is too large for 64 bits
    // and is stored as INT64_MAX, while the join still gets 1,000,000.
    const struct {
        const char* typed;
        int32_t limit;  // 0: refused
        int64_t stored;
    } typedLimits[] = {{"0", 0, 5},
                       {"-4", 0, 5},
                       {"abc", 0, 5},
                       {"-99999999999999999999", 0, 5},
                       {"1", 1, 1},
                       {"12", 12, 12},
                       {"1000000", 1000000, 1000000},
                       {"2000000", 1000000, 2000000},
                       {"99999999999999999999", 1000000, INT64_MAX}};
    for (const auto& [typed, limit, stored] : typedLimits) {
        OVJoinCsvDialog dialog(nullptr, Two());
        dialog.SetText("IDC_LIMIT", typed);
        dialog.TextChanged("IDC_LIMIT");
        EXPECT_EQ(dialog.Enabled("IDOK"), limit != 0) << typed;
        // Taken anew for each entry, because the counter keeps the beeps of the entries before it.
        const int before = m_beeps;
        EXPECT_EQ(dialog.DialogOK(), limit != 0) << typed;
        EXPECT_EQ(m_beeps - before, limit == 0 ? 1 : 0) << typed;
        if (limit != 0) {
            EXPECT_EQ(dialog.Limit(), limit) << typed;
        }
        EXPECT_EQ(OVUserDefaults::Standard().Int("OVJoinCsvLimit"), stored) << typed;
        // Puts 5 back so that the next entry starts from the same setting; without it an accepted
        // 12 would remain and a later refusal could not be told by its 5.
        OVUserDefaults::Standard().SetInt("OVJoinCsvLimit", 5);
    }
    // Off, the limit field is not read.
    {
        OVJoinCsvDialog dialog(nullptr, Two());
        // The stored flags still have the limit on, so it must be turned off in the dialog.
        // TextChanged then has the dialog judge OK with the box unticked.
        dialog.SetCheck("IDC_ENABLE_LIMIT", 0);
        dialog.SetText("IDC_LIMIT", "0");
        dialog.TextChanged("IDC_LIMIT");
        EXPECT_TRUE(dialog.Enabled("IDOK"));
    }
    OVJoinCsvDialog off(nullptr, Two());
    off.SetCheck("IDC_ENABLE_LIMIT", 0);
    off.SetText("IDC_LIMIT", "7");
    ASSERT_TRUE(Ok(off));
    // The 7 typed is a valid limit, but with the box unticked the join gets 0.
    EXPECT_EQ(off.Limit(), 0);
}

// Flags with a swap bit on a kind that has no swapped form still open as that kind. OK writes back
// what the dialog shows, 0x400 + 0x10 = 0x410. The heading bits stay off, because their default
// applies when no flags are stored and here some are.
TEST_F(JoinDialogTest, StoredSplitBothWithSwapSelectsSplitBothAndStoresItWithout)
{
    OVUserDefaults::Standard().SetInt("OVJoinCsvFlags", 0x8400 | 0x10);
    OVJoinCsvDialog dialog(nullptr, Two());
    EXPECT_EQ(dialog.Where(), 2);
    EXPECT_EQ(dialog.Check("IDC_CASE"), 1);
    ASSERT_TRUE(Ok(dialog));
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVJoinCsvFlags"), 0x410);
}

TEST_F(JoinDialogTest, CombineMarksOfTheRowThatEndsFirstAreDroppedFromTheColumns)
{
    OVJoinCsvDialog dialog(nullptr, Two());
    COVCsvList& list = *dialog.List("IDC_LIST");
    // Row 3 is the right document's first column. The dialog learns of a selection set directly on
    // the list through ListChanged, which has to follow before the combine box is looked at.
    list.selection = COVIndexSet{3};
    dialog.ListChanged("IDC_LIST");
    ASSERT_TRUE(dialog.Enabled("IDC_COMBINE"));
    Host(dialog).Run(std::vector{Host::Click("IDC_COMBINE"), Host::Click("IDC_COALESCE")});
    // The row holds 1 for the second document, 4 for combine and 8 for coalesce. The columns after
    // OK add 2 for the tick, which makes 15.
    EXPECT_EQ(dialog.FlagsOfRows()[3], 1u | 4u | 8u);
    EXPECT_EQ(dialog.Check("IDC_COALESCE"), 1);
    ASSERT_TRUE(Ok(dialog));
    EXPECT_EQ(PairsOf(dialog.Columns())[3], (std::pair<int32_t, uint32_t>{0, 1 | 2 | 4 | 8}));

    OVJoinCsvDialog moved(nullptr, Two());
    moved.List("IDC_LIST")->selection = COVIndexSet{3};
    moved.ListChanged("IDC_LIST");
    moved.SetRowFlag(OVJoinCsvDialog::RowCombine, true);
    // Moves the marked row 3 to the top, where no row stands before it to combine with.
    Host(moved).Run(std::vector{Host::Click("IDC_TOP")});
    EXPECT_EQ(moved.FlagsOfRows()[0], 1u | 4u) << "kept in the row";
    EXPECT_FALSE(moved.Enabled("IDC_COMBINE")) << "row 0 combines with nothing";
    EXPECT_EQ(moved.List("IDC_LIST")->rows[0], "right.csv");
    ASSERT_TRUE(Ok(moved));
    // The row went from 3 to 0 with its combine mark kept, 1 + 4. The mark is left out when the
    // columns are made, giving 1 + 2 with the tick.
    EXPECT_EQ(PairsOf(moved.Columns())[0], (std::pair<int32_t, uint32_t>{0, 1 | 2})) << "dropped from the columns";
}

// Unticking all rows is a valid choice: OK stays enabled, no column carries the output bit and the
// select text comes out empty.
TEST_F(JoinDialogTest, NoTickedRowKeepsOkAndGivesNoIncludedEntry)
{
    OVJoinCsvDialog dialog(nullptr, Two());
    Host(dialog).Run(std::vector{Host::Click("IDC_ENABLE_ALL")});
    EXPECT_EQ(dialog.Check("IDC_ENABLE_ALL"), 0);
    EXPECT_EQ(dialog.List("IDC_LIST")->checks, (std::vector<int8_t>(5, 0)));
    EXPECT_TRUE(dialog.Enabled("IDOK"));
    ASSERT_TRUE(Ok(dialog));
    for (const CSortInfo& c : dialog.Columns())
        EXPECT_FALSE(c.m_dwFlags & JoinColumnOutput);
    EXPECT_EQ(OVJoinSelectText(dialog.Columns(), u"a", u"b", 3, 2), u"");
}

TEST_F(JoinDialogTest, ASideWithoutHeadingsHasNoKeyAndOkTakesMinusOne)
{
    // This candidate gets an id and a name but no document, so the dialog has no headings to offer
    // for its side.
    COVJoinCandidate none;
    none.id = 9;
    none.displayName = "untitled";
    OVJoinCsvDialog dialog(nullptr, {Candidate(1, "left.csv", u"a,b\n"), none});
    EXPECT_TRUE(dialog.PopUpItems("IDC_COMBO_COL2").empty());
    EXPECT_EQ(dialog.Selected("IDC_COMBO_COL2"), -1);
    ASSERT_TRUE(Ok(dialog));
    // The empty pop-up's selection of -1 is passed on as the key, while the side that has headings
    // keeps key 0.
    EXPECT_EQ(dialog.Key2(), -1);
    EXPECT_EQ(dialog.Key1(), 0);
}

TEST_F(JoinDialogTest, StoredKeysAreClampedAndTheSecondDocumentCanBeChosen)
{
    OVUserDefaults::Standard().SetInt("OVJoinCsvColumn1", 2);
    // The right document has two columns, so a stored index of 9 becomes 1, while the 2 stored for
    // the three-column left document is kept.
    OVUserDefaults::Standard().SetInt("OVJoinCsvColumn2", 9);
    std::vector<COVJoinCandidate> three = Two();
    three.push_back(Candidate(3, "third.csv", u"p,q,r,s\n"));
    OVJoinCsvDialog dialog(nullptr, three);
    EXPECT_EQ(dialog.Selected("IDC_COMBO_COL1"), 2);
    EXPECT_EQ(dialog.Selected("IDC_COMBO_COL2"), 1) << "clamped to the last column";
    std::vector<std::string> refilled;
    // Set after the dialog is built, so the list records later refills and none from the
    // construction.
    dialog.popUpItemsChanged = [&](const std::string& id) { refilled.push_back(id); };
    // The argument is a candidate's id, not its position, as the 42 further down shows.
    dialog.SelectSecondDocument(3);
    EXPECT_EQ(dialog.DocumentOf(1)->id, 3u);
    // The new document has four columns. Keeping 1 shows that the current selection is carried
    // over; clamping the stored 9 again would give 3.
    EXPECT_EQ(dialog.Selected("IDC_COMBO_COL2"), 1) << "the index kept";
    EXPECT_EQ(refilled, std::vector<std::string>{"IDC_COMBO_COL2"});
    // Three columns of the left document and four of the third.
    EXPECT_EQ(dialog.List("IDC_LIST")->rows.size(), 7u);
    dialog.SelectSecondDocument(3);
    dialog.SelectSecondDocument(42);
    EXPECT_EQ(refilled.size(), 1u) << "already chosen, or not a candidate: nothing changes";
    // Choosing document 1 in its pop-up rebuilds the list from it.
    dialog.SetSelected("IDC_COMBO_FILE1", 2);
    dialog.DialogCommand("IDC_COMBO_FILE1");
    EXPECT_EQ(dialog.List("IDC_LIST")->rows.size(), 4u) << "the same document on both sides";
    EXPECT_EQ(dialog.Selected("IDC_COMBO_COL1"), 2);
    ASSERT_TRUE(Ok(dialog));
    // OK replaces the stored 9 with the index that was in effect.
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVJoinCsvColumn2"), 1);
}

// The fuzzy box is settled later, through a callback: the click ticks it at once and hands out a
// function, and calling that with false takes the tick back, with true keeps it and enables the
// options button.
TEST_F(JoinDialogTest, TheFuzzyBoxWaitsForTheOptionsAnswer)
{
    OVJoinCsvDialog dialog(nullptr, Two());
    std::function<void(bool)> answer;
    // Holding the callback instead of calling it lets the test look at the dialog while the
    // question is still open.
    dialog.turnOnFuzzy = [&](std::function<void(bool)> done) { answer = std::move(done); };
    Host(dialog).Run(std::vector{Host::Click("IDC_FUZZY")});
    ASSERT_TRUE(answer);
    EXPECT_EQ(dialog.Check("IDC_FUZZY"), 1);
    EXPECT_FALSE(dialog.Enabled("IDC_FUZZY_OPTIONS")) << "refreshed only once answered";
    answer(false);
    EXPECT_EQ(dialog.Check("IDC_FUZZY"), 0);
    // Cleared so that the second click has to deliver a new callback; calling an empty
    // std::function throws.
    answer = nullptr;
    Host(dialog).Run(std::vector{Host::Click("IDC_FUZZY")});
    answer(true);
    EXPECT_EQ(dialog.Check("IDC_FUZZY"), 1);
    EXPECT_TRUE(dialog.Enabled("IDC_FUZZY_OPTIONS"));
}

// Tests the layout rule without a font: widths come from a function, and each row gives the boxes
// expected for them. No value means the row is left as it was.
TEST_F(JoinDialogTest, TheCaseRowIsFittedOnlyWhenTheCaseLabelDoesNotFit)
{
    struct CCase {
        const char* name;
        // A label's width shrinks by perPoint for each point taken off, so 130 at 5 per point is
        // 120 two points down.
        double caseWidth, fuzzyWidth, perPoint;  // the labels' widths at the system size, less per point
        double fuzzyX;
        std::optional<COVJoinCaseRow> fitted;
    };
    // Rectangles are x, y, width and height. The case box is 60 wide, so a label of 55 needs no
    // fitting, and the limit box at 276 bounds the row on the right.
    const COVRect caseBox{7, 97, 60, 10}, options{112, 95, 70, 14}, limit{276, 97, 35, 10};
    // Fitted boxes follow each other with gaps of 4 and 2: 7 + 70 + 4 = 81, then 81 + 30 + 2 =
    // 113. The button has to end by 272, 4 before the limit box. In the fourth case it would end
    // at 283, then at 273 one point down, and at 263 with two, so two are taken. In the last case
    // even three points are too wide, and the button is held at 272 - 70 = 202.
    const CCase cases[] = {
        {"the case label fits", 55, 30, 0, 70, std::nullopt},
        {"the fuzzy box is not to its right", 90, 30, 0, 5, std::nullopt},
        {"fits at the system size", 70, 30, 5, 70, COVJoinCaseRow{{7, 97, 70, 10}, {81, 97, 30, 10}, {113, 95, 70, 14}, 0}},
        {"two points smaller", 130, 70, 5, 70, COVJoinCaseRow{{7, 97, 120, 10}, {131, 97, 60, 10}, {193, 95, 70, 14}, 2}},
        {"none fits: the smallest, the button held before the limit box", 200, 90, 2,
         70, COVJoinCaseRow{{7, 97, 194, 10}, {205, 97, 84, 10}, {202, 95, 70, 14}, 3}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVJoinCaseRow row{caseBox, {c.fuzzyX, 97, 40, 10}, options, 0};
        // Label 0 is the case label, any other value the fuzzy one.
        const auto width = [&](int label, int smaller) { return (label ? c.fuzzyWidth : c.caseWidth) - c.perPoint * smaller; };
        const std::optional<COVJoinCaseRow> fitted = OVJoinCsvDialog::FitCaseRow(row, limit, width);
        // Must be fatal: the comparisons below read both optionals, and the continue tests just
        // one of them.
        ASSERT_EQ(fitted.has_value(), c.fitted.has_value());
        if (!fitted)
            continue;
        EXPECT_EQ(fitted->smaller, c.fitted->smaller);
        EXPECT_EQ(fitted->caseBox, c.fitted->caseBox);
        EXPECT_EQ(fitted->fuzzyBox, c.fitted->fuzzyBox);
        EXPECT_EQ(fitted->optionsButton, c.fitted->optionsButton);
    }
}

TEST_F(JoinDialogTest, TheExportKindFollowsTheExtensionThenTheChoice)
{
    struct CCase {
        const char* name;
        int32_t item;
        bool javaScript;
    };
    // A known extension decides in either letter case, whatever the item says. Otherwise item 0
    // means JavaScript and item 1 VBScript. In the last entry the dot belongs to a folder, so the
    // name has no extension and the item decides.
    const CCase cases[] = {
        {"/d/a.vbov", 0, false}, {"/d/a.VBOV", 0, false}, {"/d/a.jsov", 1, true}, {"/d/a.txt", 0, true},
        {"/d/a.txt", 1, false},  {"/d/noext", 1, false},  {"/d.vbov/a", 0, true},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVJoinCsvDialog::ExportIsJavaScript(c.name, c.item), c.javaScript) << c.name << " " << c.item;
    // The proposed name Join follows the chosen kind by changing its extension, and stays as it is
    // when the extension already matches.
    EXPECT_EQ(OVJoinCsvDialog::ExportNameForKind("/d/Join.jsov", 1), "/d/Join.vbov");
    EXPECT_EQ(OVJoinCsvDialog::ExportNameForKind("/d/Join.jsov", 0), "/d/Join.jsov");
    EXPECT_EQ(OVJoinCsvDialog::ExportNameForKind("/d/mine.jsov", 1), "/d/mine.jsov") << "a name of the user's own";
}

TEST_F(JoinDialogTest, TheJoinsOwnFailuresHaveWordsOfTheirOwn)
{
    // A filtered document, one opened as a large file, too little memory, more pairs or
    // more candidates than memory holds: the join's words, never a number; the rest are
    // the find's.
    for (const uint32_t status : {0xA0000018u, 0x80004001u, 0x8007000Eu, 0xA000009Eu, 0xA000009Fu}) {
        // The statuses are written as unsigned hexadecimal numbers, while the function takes a
        // signed value, hence the cast.
        const std::string text = OVJoinFailureText(int32_t(status));
        EXPECT_FALSE(text.empty()) << std::hex << status;
        // No digit may appear, which keeps the raw status out of the message.
        EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << text;
    }
    // Success and statuses that are not the join's own give an empty text, which tells the caller
    // to look elsewhere for words.
    for (const uint32_t status : {0u, 0x80004005u, 0xA0000005u})
        EXPECT_EQ(OVJoinFailureText(int32_t(status)), "") << std::hex << status;
    // Each refusal of a join memory cannot hold names the box that helps: the pairing the
    // second document's unique key (each key's first partner only), the weighing of
    // candidates the first document's (which weighs every candidate whatever the other).
    const struct {
        uint32_t status;
        const char* cause;
        const char* advice;
    } refusals[] = {{0xA000009Eu, "pair more lines than the memory free now", "turn on \u201cUnique key in the second document\u201d"},
                    {0xA000009Fu, "weighs every line of the second document", "Turn off \u201cUnique key in the first document\u201d"}};
    // The message must hold the cause, the advice and the statement that no result exists, in
    // whatever order.
    for (const auto& r : refusals) {
        const std::string text = OVJoinFailureText(int32_t(r.status));
        EXPECT_NE(text.find(r.cause), std::string::npos) << text;
        EXPECT_NE(text.find(r.advice), std::string::npos) << text;
        EXPECT_NE(text.find("Nothing was made."), std::string::npos) << text;
    }
}

}  // namespace
