// The Find panel's rules without a display: the boxes' layout over a page, the advanced
// options dialog, the option controls to and from the find flags, the enabled states and the
// advanced title, the command table, the CR question's test, pattern validation, the batch
// item texts, the initial find text and the move of the old lines-to-search default.

#include "app/find/find_advanced.h"
#include "app/find/find_boxes.h"
#include "app/find/find_init.h"
#include "app/find/find_panel.h"
#include "app/find/find_state.h"
#include "app/settings/user_defaults.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The end-of-line partner of ovExFindBOL. The expected flags below are built from it, so it has to
// stay the same bit that the dialog and the panel test.
constexpr uint64_t ovExFindEOL = uint64_t(1) << 58;

// ---- the boxes' layout -------------------------------------------------------------------

/// A replace page: the two boxes and their multi-line views, a label beside the find box, a
/// check box between the boxes, one below both, the right column and the add-to-batch row.
std::vector<COVFindBoxPlace> ReplacePage()
{
    // Frames are x, y, width, height. The order matters, since the layout test reads places 0, 1,
    // 2 and 5 by index. Each multi-line view has the frame of its one-line box, and the find box
    // ends at x 254, left of the column at 262.
    return {
        {"", {7, 7, 40, 16}},                 // label of the find box
        {"IDC_FIND", {54, 7, 200, 22}},
        {"IDC_FIND_MULTI", {54, 7, 200, 22}, true},
        {"IDC_BETWEEN", {7, 20, 90, 18}},     // between the two boxes
        {"IDC_REPLACE", {54, 30, 200, 22}},
        {"IDC_FIND_MULTI_R", {54, 30, 200, 22}, true},
        {"IDC_CASE", {7, 60, 90, 18}},        // below both
        {"IDC_FIND_DOWN", {262, 7, 61, 32}},  // the right column
        {"IDC_FIND_UP", {262, 60, 61, 32}},
        {"IDC_ADD_BATCH", {194, 120, 61, 32}},
        {"IDCANCEL", {262, 120, 61, 32}},     // right column, at the add-to-batch row
    };
}

struct CLayoutCase {
    const char* id;
    // 0 for a control that stays, 1 for one pushed down by the find box alone, 2 for one pushed
    // down by both boxes.
    double dyInMultiline;  // in multiples of the multi-line height
};

TEST(FindBoxesLayOut, MultilineMovesByOneOrTwoStepsAndBackRestoresEveryFrame)
{
    // The factor 2 gives a multi-line height of 96, and 2.5 in the next test gives 120, so one
    // unit is worth 48.
    OVFindBoxes boxes(ReplacePage(), {330, 160}, 2, "IDC_FIND_DOWN");
    ASSERT_TRUE(boxes.HasReplace());
    EXPECT_EQ(boxes.CyMultiline(), 96);
    COVSize size;
    const std::vector<COVFindBoxPlace> single = boxes.LayOut(&size);
    EXPECT_EQ(size, (COVSize{330, 160}));
    for (size_t i = 0; i < single.size(); ++i) {
        // The hidden multi-line views are checked for being hidden only; their frames in one-line
        // form are left open.
        const bool multi = single[i].id == "IDC_FIND_MULTI" || single[i].id == "IDC_FIND_MULTI_R";
        if (!multi) {
            EXPECT_EQ(single[i].frame, ReplacePage()[i].frame) << single[i].id;
        }
        EXPECT_EQ(single[i].hidden, multi) << single[i].id;
    }

    // This only changes the mode. Frames and page size come from the next LayOut call.
    boxes.SetMultiline(true);
    const std::vector<COVFindBoxPlace> multi = boxes.LayOut(&size);
    EXPECT_EQ(size, (COVSize{330, 160 + 2 * 96})) << "twice the multi-line height";
    const CLayoutCase cases[] = {
        {"IDC_FIND", 0}, {"IDC_BETWEEN", 1}, {"IDC_REPLACE", 1}, {"IDC_CASE", 2},
        {"IDC_FIND_DOWN", 0}, {"IDC_FIND_UP", 0}, {"IDC_ADD_BATCH", 2}, {"IDCANCEL", 2},
    };
    // Controls are looked up by id, and the ASSERT guards the dereference that follows.
    for (const CLayoutCase& c : cases) {
        const auto it = std::find_if(multi.begin(), multi.end(), [&](const COVFindBoxPlace& p) { return p.id == c.id; });
        ASSERT_NE(it, multi.end()) << c.id;
        // Counted from the template: IDC_BETWEEN goes from 20 to 116, IDC_REPLACE from 30 to 126
        // and IDC_CASE from 60 to 252. IDC_FIND_UP also starts at 60 but stays, being in the right
        // column; IDCANCEL is in that column too, yet moves because it is level with the
        // add-to-batch row.
        EXPECT_EQ(it->frame.y, boxes.TemplateFrameOf(c.id).y + c.dyInMultiline * 96) << c.id;
        EXPECT_EQ(it->frame.x, boxes.TemplateFrameOf(c.id).x) << c.id;
    }
    EXPECT_EQ(multi[0].frame, ReplacePage()[0].frame) << "the label beside the find box stays";
    EXPECT_EQ(multi[1].hidden, true) << "the one-line find box hides";
    // The view grows by one multi-line height, 22 + 96 = 118, and is 3 narrower than the one-line
    // box it stands in for.
    EXPECT_EQ(multi[2].frame, (COVRect{54, 7, 197, 96 + 22}));
    EXPECT_FALSE(multi[2].hidden);
    // The find view ends at 7 + 118 = 125 and this one starts at 126, the same gap of 1 as between
    // the one-line boxes (29 and 30).
    EXPECT_EQ(multi[5].frame, (COVRect{54, 30 + 96, 197, 96 + 22})) << "the replace view below the find view";

    boxes.SetMultiline(false);
    const std::vector<COVFindBoxPlace> back = boxes.LayOut(&size);
    // Whole places are compared, hidden state included, so a shift left over from the multi-line
    // layout would show here.
    EXPECT_EQ(back, single);
    EXPECT_EQ(boxes.TemplateFrameOf("IDC_NOT_THERE"), COVRect{});
}

TEST(FindBoxesLayOut, AFindPageHasOneBox)
{
    std::vector<COVFindBoxPlace> page = ReplacePage();
    // Both the replace box and its multi-line view go, which makes this a find page.
    std::erase_if(page, [](const COVFindBoxPlace& p) { return p.id == "IDC_REPLACE" || p.id == "IDC_FIND_MULTI_R"; });
    OVFindBoxes boxes(page, {330, 160}, 2.5, "IDC_FIND_DOWN");
    EXPECT_FALSE(boxes.HasReplace());
    boxes.SetMultiline(true);
    COVSize size;
    const std::vector<COVFindBoxPlace> places = boxes.LayOut(&size);
    // One box means one step: the page grows by 120, not by 240.
    EXPECT_EQ(size.height, 160 + 120);
    // Between and below no longer differ without a second box. Both controls move by one step,
    // from 20 to 140 and from 60 to 180.
    for (const COVFindBoxPlace& p : places)
        if (p.id == "IDC_CASE" || p.id == "IDC_BETWEEN") {
            EXPECT_EQ(p.frame.y, boxes.TemplateFrameOf(p.id).y + 120) << p.id;
        }
}

// ---- the advanced options dialog ---------------------------------------------------------

class FindAdvancedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DialogOK writes this process-wide setting, so its value is kept here and put back in
        // TearDown. Starting from 0 gives the tests the same starting count.
        m_lines = g_HostSettings.m_nLinesSearch;
        g_HostSettings.m_nLinesSearch = 0;
    }
    void TearDown() override { g_HostSettings.m_nLinesSearch = m_lines; }
    CSettingsTestHome m_home;
    int m_lines = 0;
};

TEST_F(FindAdvancedTest, EngineItemsBothWays)
{
    struct CCase {
        uint64_t engineBits;
        int32_t item;
        uint64_t stored;
    };
    // Item 0 stands for no engine bit. The Boost bit selects it as well, but OK then stores
    // nothing for it, so that bit does not survive the dialog, while the two Onigmo bits do.
    const CCase cases[] = {
        {0, 0, 0},
        {ovExFindRegexBoost, 0, 0},
        {ovExFindRegexOnigmo, 1, ovExFindRegexOnigmo},
        {ovExFindRegexOnigmoPerl, 2, ovExFindRegexOnigmoPerl},
    };
    for (const CCase& c : cases) {
        OVFindAdvancedDialog dialog(ovFindAround | c.engineBits);
        EXPECT_EQ(dialog.Selected("IDC_COMBO_REGEX_ENGINE"), c.item) << c.engineBits;
        ASSERT_TRUE(dialog.DialogOK());
        // ovFindAround has no part in the engine choice and must come through OK unchanged.
        EXPECT_EQ(dialog.Flags(), ovFindAround | c.stored) << c.engineBits;
    }
    const std::vector<std::string> titles = OVFindAdvancedDialog::EngineTitles();
    ASSERT_EQ(titles.size(), 3u);
    // The titles are in the order of the combo items, so index 1 and 2 here match the item numbers
    // in the table above.
    EXPECT_EQ(titles[1], "Onigmo.Ruby");
    EXPECT_EQ(titles[2], "Onigmo.Perl");
    EXPECT_NE(titles[0].find(" (Onigmo."), std::string::npos) << titles[0];
}

TEST_F(FindAdvancedTest, CheckBoxesEmbeddedNewlinesAndReset)
{
    // Only the end-of-line bit of the pair is set, so the tick on IDC_SEL_ONLY_BOL below and the
    // added ovExFindBOL after OK both start from half a pair.
    const uint64_t all = ovFindMatchDotNL | ovExFindLookaround | ovExFindNoOverlap | ovExFindEOL;
    OVFindAdvancedDialog dialog(all);
    EXPECT_EQ(dialog.Check("IDC_MATCH_DOT_NL"), 1);
    EXPECT_EQ(dialog.Check("IDC_SEL_ONLY_BOL"), 1) << "either line bit ticks it";
    EXPECT_EQ(dialog.Check("IDC_SEPARATE_CRLF"), 0);
    EXPECT_TRUE(dialog.Enabled("IDC_SEPARATE_CRLF"));

    dialog.SetCheck("IDC_EMBEDDED_NL", 1);
    // SetCheck is followed by ControlClicked because the click is what applies the rule between
    // the two boxes.
    dialog.ControlClicked("IDC_EMBEDDED_NL");
    EXPECT_EQ(dialog.Check("IDC_SEPARATE_CRLF"), 1) << "embedded newlines force CR and LF apart";
    EXPECT_FALSE(dialog.Enabled("IDC_SEPARATE_CRLF"));
    dialog.SetCheck("IDC_EMBEDDED_NL", 0);
    dialog.ControlClicked("IDC_EMBEDDED_NL");
    EXPECT_TRUE(dialog.Enabled("IDC_SEPARATE_CRLF"));
    EXPECT_EQ(dialog.Check("IDC_SEPARATE_CRLF"), 1) << "still ticked";
    ASSERT_TRUE(dialog.DialogOK());
    // The CR and LF bit is stored although the user did not tick that box: the forced tick
    // outlived the embedded newlines, which are off again and leave no bit.
    EXPECT_EQ(dialog.Flags(), all | ovExFindBOL | ovExFindSeparateCRLF) << "OK sets both line bits";

    // A value other than 0, so that the reset can be seen to act on the text field as well.
    dialog.SetText("IDC_LINES_SEARCH", "77");
    dialog.ControlClicked("IDC_RESET");
    for (const char* id : {"IDC_MATCH_DOT_NL", "IDC_EMBEDDED_NL", "IDC_SEPARATE_CRLF", "IDC_SEL_ONLY_BOL",
                           "IDC_USE_LOOKAROUND", "IDC_NO_OVERLAP"})
        EXPECT_EQ(dialog.Check(id), 0) << id;
    EXPECT_EQ(dialog.Selected("IDC_COMBO_REGEX_ENGINE"), 0);
    EXPECT_EQ(dialog.Text("IDC_LINES_SEARCH"), "0");
}

TEST_F(FindAdvancedTest, LinesToSearchAreClampedOnOK)
{
    struct CCase {
        const char* typed;
        int stored;
    };
    // The stored count stays within 0 and 10,000,000. The twenty-digit entry is larger than a
    // 64-bit integer can hold and still has to end at the upper limit instead of wrapping. 1234
    // has to stay last, because the check after the loop reads it back.
    const CCase cases[] = {{"20000000", 10'000'000}, {"-5", 0}, {"", 0}, {"99999999999999999999", 10'000'000}, {"1234", 1234}};
    for (const CCase& c : cases) {
        OVFindAdvancedDialog dialog(0);
        dialog.SetText("IDC_LINES_SEARCH", c.typed);
        ASSERT_TRUE(dialog.DialogOK());
        EXPECT_EQ(g_HostSettings.m_nLinesSearch, c.stored) << c.typed;
    }
    OVFindAdvancedDialog shown(0);
    EXPECT_EQ(shown.Text("IDC_LINES_SEARCH"), "1234") << "the dialog shows the stored setting";
    // Set to something other than the typed 9, so a Cancel that stored the text would be noticed.
    g_HostSettings.m_nLinesSearch = 5;
    OVFindAdvancedDialog cancelled(0);
    cancelled.SetText("IDC_LINES_SEARCH", "9");
    cancelled.ControlClicked("IDCANCEL");
    EXPECT_EQ(g_HostSettings.m_nLinesSearch, 5) << "Cancel leaves the setting";
}

// ---- options to and from the flags -------------------------------------------------------

COVFindPage Page(std::initializer_list<std::pair<const char*, bool>> on)
{
    // A page on which the listed controls exist and are off, except those named in the argument.
    // Tests then change single fields, so each case shows the effect of one control.
    COVFindPage page;
    for (const char* id : {"IDC_CASE", "IDC_ONLY_WORD", "IDC_AROUND", "IDC_SEL_ONLY", "IDC_FUZZY", "IDC_NONE", "IDC_REG_EXP",
                           "IDC_ESCAPE", "IDC_NUMBER_RANGE", "IDC_OPEN_DOC", "IDC_INCREMENTAL", "IDC_ADVANCED",
                           "IDC_FUZZY_OPTIONS"})
        page[id].exists = true;
    for (const auto& [id, state] : on)
        page[id].on = state;
    return page;
}

TEST(FindPanelOptions, TakeOptionsForEveryBoxAndRadio)
{
    struct CCase {
        const char* id;
        uint64_t bit;
    };
    const CCase boxes[] = {{"IDC_CASE", ovFindReplaceCase},   {"IDC_ONLY_WORD", ovFindReplaceOnlyWord},
                           {"IDC_AROUND", ovFindAround},      {"IDC_SEL_ONLY", ovFindReplaceSelOnly},
                           {"IDC_FUZZY", ovExFindFuzzy},      {"IDC_REG_EXP", ovFindReplaceRegExp},
                           {"IDC_ESCAPE", ovFindReplaceEscSeq}, {"IDC_NUMBER_RANGE", ovExFindNumberRange}};
    // The three bits of the radio group. TakeOptions clears them before it reads the page, so they
    // are treated differently from the check boxes below.
    const uint64_t kinds = ovFindReplaceRegExp | ovFindReplaceEscSeq | ovExFindNumberRange;
    for (const CCase& c : boxes) {
        // On sets the bit; the others off clear theirs; the kind bits of before are gone.
        EXPECT_EQ(OVFindPanel::TakeOptions(ovFindMatchDotNL | kinds, Page({{c.id, true}})), ovFindMatchDotNL | c.bit) << c.id;
        // A missing or hidden box leaves its bit as it was (radio buttons always start clear).
        COVFindPage missing = Page({});
        // For a check box such as IDC_CASE the bit passed in comes back; for a radio button such
        // as IDC_REG_EXP the result is 0, since nothing on the page sets the cleared bit again.
        missing[c.id].exists = false;
        COVFindPage hidden = Page({});
        hidden[c.id].hidden = true;
        const bool radio = (c.bit & kinds) != 0;
        EXPECT_EQ(OVFindPanel::TakeOptions(c.bit, missing), radio ? 0 : c.bit) << c.id;
        EXPECT_EQ(OVFindPanel::TakeOptions(c.bit, hidden), radio ? 0 : c.bit) << c.id;
    }
    // Both ways to zero at once: IDC_NONE leaves the kinds cleared, and IDC_CASE, present but off,
    // clears its own bit.
    EXPECT_EQ(OVFindPanel::TakeOptions(kinds | ovFindReplaceCase, Page({{"IDC_NONE", true}})), 0u);

    // Shown back: every box from its bit, the radio group from bits 8, 2 and 44.
    for (const CCase& c : boxes) {
        COVFindPage page = Page({});
        OVFindPanel::ShowFlags(c.bit, page);
        for (const CCase& other : boxes)
            EXPECT_EQ(page[other.id].on, other.id == std::string(c.id)) << c.id << " shows " << other.id;
        EXPECT_EQ(page["IDC_NONE"].on, (c.bit & kinds) == 0) << c.id;
        // Starting from 0, the bit can come only from what ShowFlags put on the page.
        EXPECT_EQ(OVFindPanel::TakeOptions(0, page), c.bit) << c.id << " round trip";
    }
}

TEST(FindPanelOptions, ShowHideRules)
{
    // The facts are what ShowHide knows besides the page. They are kept from one block to the
    // next, so a block changes just the fields it is about.
    COVFindShowHideFacts facts;
    facts.advancedTitle = "Advanced...";
    facts.incremental = true;

    COVFindPage page = Page({{"IDC_SEL_ONLY", true}});
    facts.flags = ovFindReplaceSelOnly;
    // An empty result means that the flags need no change; a value is the new set of flags for the
    // caller to store.
    EXPECT_FALSE(OVFindPanel::ShowHide(facts, page));
    EXPECT_TRUE(page["IDC_AROUND"].enabled);
    EXPECT_TRUE(page["IDC_INCREMENTAL"].on);
    EXPECT_TRUE(page["IDC_INCREMENTAL"].enabled);
    EXPECT_EQ(page["IDC_ADVANCED"].title, "Advanced...");

    // All documents: no wrap or selection only, and the selection-only bit goes.
    page = Page({{"IDC_SEL_ONLY", true}, {"IDC_OPEN_DOC", true}});
    // A zero that is present, not an empty result: removing the selection-only bit left no flags,
    // and that is a change to be stored.
    EXPECT_EQ(OVFindPanel::ShowHide(facts, page), std::optional<uint64_t>(0));
    EXPECT_FALSE(page["IDC_AROUND"].enabled);
    EXPECT_FALSE(page["IDC_SEL_ONLY"].enabled);
    EXPECT_FALSE(page["IDC_SEL_ONLY"].on);

    // A large file in front: incremental off and disabled, the stored option untouched.
    facts.flags = 0;
    // facts.incremental is still true here, so the cleared box can come only from the large file.
    facts.largeFile = true;
    page = Page({});
    OVFindPanel::ShowHide(facts, page);
    EXPECT_FALSE(page["IDC_INCREMENTAL"].on);
    EXPECT_FALSE(page["IDC_INCREMENTAL"].enabled);
    // Put back before the table, whose rows are about flags and lines alone.
    facts.largeFile = false;

    struct CCase {
        uint64_t flags;
        int64_t lines;
        bool word, fuzzy, fuzzyOptions, star;
    };
    // Regular expressions rule out fuzzy search, and a number range rules out whole words too. The
    // fuzzy options need both the fuzzy bit and an enabled fuzzy box, so they are off in the third
    // row. The star tells that some advanced option is set: one line to search is enough, as is
    // any one of the bits in the last eight rows, while fuzzy and the kinds do not count.
    const CCase cases[] = {
        {0, 0, true, true, false, false},
        {ovExFindFuzzy, 0, true, true, true, false},
        {ovExFindFuzzy | ovFindReplaceRegExp, 0, true, false, false, false},
        {ovExFindNumberRange, 0, false, false, false, false},
        {0, 1, true, true, false, true},
        {ovFindMatchDotNL, 0, true, true, false, true},
        {ovFindReplaceEmbeddedNL, 0, true, true, false, true},
        {ovExFindSeparateCRLF, 0, true, true, false, true},
        {ovExFindRegexBoost, 0, true, true, false, true},
        {ovExFindNoOverlap, 0, true, true, false, true},
        {ovExFindLookaround, 0, true, true, false, true},
        {ovExFindBOL, 0, true, true, false, true},
        {ovExFindEOL, 0, true, true, false, true},
    };
    for (const CCase& c : cases) {
        facts.flags = c.flags;
        facts.linesSearch = c.lines;
        page = Page({});
        OVFindPanel::ShowHide(facts, page);
        EXPECT_EQ(page["IDC_ONLY_WORD"].enabled, c.word) << c.flags;
        EXPECT_EQ(page["IDC_FUZZY"].enabled, c.fuzzy) << c.flags;
        EXPECT_EQ(page["IDC_FUZZY_OPTIONS"].enabled, c.fuzzyOptions) << c.flags;
        // The star is put behind facts.advancedTitle, which stays as it is, so repeated calls do
        // not pile up stars.
        EXPECT_EQ(page["IDC_ADVANCED"].title, c.star ? "Advanced... *" : "Advanced...") << c.flags << " " << c.lines;
    }
}

TEST(FindPanelOptions, MultilineOnlyForANotifiedNewline)
{
    struct Case {
        bool notified, multiline;
        std::u16string known, find;
        bool switches;
        const char* why;
    };
    // Four things are needed together: the string was notified, the panel is still one-line, the
    // string differs from the known one, and it holds a real CR or LF. Each row that does not
    // switch fails on one of them.
    const Case cases[] = {
        {true, false, u"", u"a\nb", true, "a new string with a line feed"},
        {true, false, u"x", u"a\rb", true, "a new string with a carriage return"},
        {false, false, u"", u"a\nb", false, "the panel's own string"},
        {true, true, u"", u"a\nb", false, "multi-line already"},
        {true, false, u"", u"a\\nb", false, "an escape sequence is no newline"},
        {true, false, u"a\nb", u"a\nb", false, "the same string: an option changed, the user's choice stays"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OVFindPanel::SwitchesToMultiline(c.notified, c.multiline, c.known, c.find), c.switches) << c.why;
}

// ---- the command table ---------------------------------------------------------------------

TEST(FindPanelCommands, TableRowsInOrder)
{
    using E = EFindPanelCommand;
    struct CCase {
        const char* id;
        bool batch;
        // The answer of the batch callback, which decides whether the batch page takes the command
        // for itself.
        bool batchTakes;
        E command;
    };
    // IDC_COUNT and IDC_FIND_DOWN keep their own command even when the batch callback says yes, so
    // they are settled before it counts. IDC_ADVANCED depends on it: Batch when taken, Advanced
    // otherwise. Outside a batch page the answer has no effect, as IDC_BATCH_REPLACE_DLG shows.
    // The option boxes without a command of their own end in TakeOptions.
    const CCase cases[] = {
        {"", false, false, E::None},
        {"IDC_COUNT", true, true, E::StoreOption},
        {"IDC_CLOSE_FINISHED", false, false, E::StoreOption},
        {"IDC_INCREMENTAL", false, false, E::StoreOption},
        {"IDC_OPEN_DOC", false, false, E::StoreOption},
        {"IDC_FIND_DOWN", true, true, E::FindNext},
        {"IDC_FIND_UP", false, false, E::FindPrevious},
        {"IDC_FIND_ALL", false, false, E::SelectAll},
        {"IDC_BOOKMARK_ALL", false, false, E::Bookmark},
        {"IDC_EXTRACT_ALL", false, false, E::Extract},
        {"IDC_REPLACE_NEXT", false, false, E::Replace},
        {"IDC_REPLACE_ALL", false, false, E::ReplaceAll},
        {"IDC_REPLACE_DLG", false, false, E::ShowReplace},
        {"IDC_FIND_DLG", false, false, E::ShowFind},
        {"IDC_ENABLE_ALL", true, true, E::Batch},
        {"IDC_ADVANCED", true, false, E::Advanced},
        {"IDC_ADVANCED", true, true, E::Batch},
        {"IDC_BROWSE_REG_EXP", false, false, E::SyntaxMenu},
        {"IDC_BROWSE_REG_EXP_R", false, false, E::SyntaxMenu},
        {"IDC_FUZZY_OPTIONS", false, false, E::FuzzyOptions},
        {"IDC_BATCH_FIND_DLG", false, false, E::ShowBatch},
        {"IDC_BATCH_REPLACE_DLG", false, true, E::ShowBatch},
        {"IDC_ADD_BATCH", false, false, E::AddBatch},
        {"IDCANCEL", false, false, E::Cancel},
        {"IDC_CASE", false, false, E::TakeOptions},
        {"IDC_FUZZY", false, false, E::TakeOptions},
        {"IDC_NUMBER_RANGE", false, false, E::TakeOptions},
    };
    for (const CCase& c : cases) {
        COVFindClickFacts facts;
        facts.batch = c.batch;
        // Captures the row by reference, which holds because CommandOf is called within the same
        // pass of the loop.
        facts.batchCommand = [&] { return c.batchTakes; };
        EXPECT_EQ(OVFindPanel::CommandOf(c.id, facts), c.command) << c.id << " batch " << c.batch;
    }
    COVFindClickFacts facts;
    // The same two ids gave TakeOptions in the table. These facts turn them into commands of their
    // own, so the caller has to fill them in before asking.
    facts.fuzzyTurnedOnVisible = true;
    EXPECT_EQ(OVFindPanel::CommandOf("IDC_FUZZY", facts), E::FuzzyTurnedOn);
    facts.numberRangeDialog = true;
    EXPECT_EQ(OVFindPanel::CommandOf("IDC_NUMBER_RANGE", facts), E::NumberRange);
    // These options belong to a batch item, so changing one marks the batch as modified. Wrapping,
    // selection only and the actions below are no part of an item.
    for (const char* id : {"IDC_CASE", "IDC_ONLY_WORD", "IDC_FUZZY", "IDC_NONE", "IDC_REG_EXP", "IDC_ESCAPE", "IDC_NUMBER_RANGE"})
        EXPECT_TRUE(OVFindPanel::MarksBatchModified(id)) << id;
    for (const char* id : {"IDC_AROUND", "IDC_SEL_ONLY", "IDC_COUNT", "IDC_FIND_DOWN"})
        EXPECT_FALSE(OVFindPanel::MarksBatchModified(id)) << id;
}

// ---- CR and LF, validation ---------------------------------------------------------------

TEST(FindPanelChecks, NeedsSeparateCRLF)
{
    struct CCase {
        const char16_t* text;
        uint64_t flags;
        bool asks;
    };
    // The question needs three things: a CR in the text, a kind that reads escapes, and CR and LF
    // not being separate yet. Without such a kind the backslash and the r are plain characters. In
    // an expression a real CR character asks just like the written one.
    const CCase cases[] = {
        {u"a\\rb", ovFindReplaceEscSeq, true},
        {u"a\\rb", ovFindReplaceRegExp, true},
        {u"a\\rb", ovFindReplaceEscSeq | ovFindReplaceRegExp, true},
        {u"a\\rb", 0, false},
        {u"a\\rb", ovFindReplaceEscSeq | ovExFindSeparateCRLF, false},
        {u"a\\nb", ovFindReplaceEscSeq, false},
        {u"", ovFindReplaceEscSeq, false},
        {u"a\rb", ovFindReplaceRegExp, true},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVFindPanel::NeedsSeparateCRLF(c.text, c.flags), c.asks) << std::string(c.text, c.text + 4) << " " << c.flags;
}

TEST(FindPanelChecks, InvalidString)
{
    EXPECT_FALSE(OVFindPanel::InvalidString(u"(", 0)) << "plain text is never invalid";
    EXPECT_FALSE(OVFindPanel::InvalidString(u"", 0));
    EXPECT_FALSE(OVFindPanel::InvalidString(u"a(b)", ovFindReplaceRegExp));
    // The result is the message, or nothing for a valid string; value_or keeps the comparison well
    // defined when no message comes back.
    EXPECT_EQ(OVFindPanel::InvalidString(u"a(b", ovFindReplaceRegExp).value_or(""), "The regular expression is not valid.");
    EXPECT_FALSE(OVFindPanel::InvalidString(u"[1,10]", ovExFindNumberRange));
    EXPECT_EQ(OVFindPanel::InvalidString(u"", ovExFindNumberRange).value_or(""),
              "An incorrect number/IP address range format was detected.");
    // Both bits: the number range decides, the expression is not looked at.
    EXPECT_FALSE(OVFindPanel::InvalidString(u"[1,10]", ovExFindNumberRange | ovFindReplaceRegExp));
    // This text is neither a range nor a valid expression, so only the presence of a message is
    // checked.
    EXPECT_TRUE(OVFindPanel::InvalidString(u"a(b", ovExFindNumberRange | ovFindReplaceRegExp));
}

TEST(FindPanelChecks, AddToBatchEscaping)
{
    struct CCase {
        const char16_t* find;
        const char16_t* replace;
        uint64_t flags;
        bool replaceMode;
        const char16_t* itemFind;
        const char16_t* itemReplace;
        bool escape, regex;
    };
    // Control characters are written as escapes, and the item is then marked as an escape
    // sequence, even if only the replace text needed it (second row). With a regular expression
    // the text is escaped too but the mark stays off, because the expression reads the escapes
    // itself. A lone backslash needs no mark, and outside replace mode the replace text is
    // dropped.
    const CCase cases[] = {
        {u"a\nb", u"x", 0, false, u"a\\nb", u"", true, false},
        {u"a\\b", u"x\ty", 0, true, u"a\\b", u"x\\ty", true, false},
        {u"a\\b", u"x", 0, true, u"a\\b", u"x", false, false},
        {u"a\n\\d", u"\t", ovFindReplaceRegExp, true, u"a\\n\\d", u"\\t", false, true},
        {u"plain", u"", ovFindReplaceCase, false, u"plain", u"", false, false},
    };
    for (const CCase& c : cases) {
        const OVBatchItem item = OVFindPanel::BatchItemOf(c.find, c.replace, c.flags, c.replaceMode);
        EXPECT_EQ(item.find, std::u16string(c.itemFind));
        EXPECT_EQ(item.replace, std::u16string(c.itemReplace));
        EXPECT_EQ(item.escapeSequence, c.escape);
        EXPECT_EQ(item.regularExpression, c.regex);
        EXPECT_EQ(item.matchCase, (c.flags & ovFindReplaceCase) != 0);
    }
}

// ---- the initial find text, the lines-to-search move ---------------------------------------

class FindPanelSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { OVForgetFindDialogInitForTests(); }
    void TearDown() override
    {
        // The chosen policy outlives a single test, so it is forgotten here as in SetUp, and the
        // lines setting goes back to 0.
        OVForgetFindDialogInitForTests();
        g_HostSettings.m_nLinesSearch = 0;
    }
    CSettingsTestHome m_home;
};

TEST_F(FindPanelSettingsTest, InitialTextByPolicyFormAndFlags)
{
    struct CCase {
        int64_t policy;
        const char16_t* document;  // null: no document
        bool multiline;
        uint64_t flags;
        std::optional<std::u16string> text;
        uint64_t flagsAfter;
    };
    // The document's text has to mean itself in the box. A tab in the one-line box becomes an
    // escape and turns the escape bit on, unless a number range is set; the multi-line box takes
    // it as it is. Under an expression the dot is escaped, and under escape sequences the
    // backslash is doubled.
    const CCase cases[] = {
        {3, u"a\tb", false, 0, u"a\\tb", ovFindReplaceEscSeq},
        {3, u"a\tb", true, 0, u"a\tb", 0},
        {3, u"a\tb", false, ovExFindNumberRange, u"a\tb", ovExFindNumberRange},
        {1, u"a.b", false, ovFindReplaceRegExp, u"a\\.b", ovFindReplaceRegExp},
        {1, u"a\\b", false, ovFindReplaceEscSeq, u"a\\\\b", ovFindReplaceEscSeq},
        {2, u"word", false, 0, u"word", 0},
        {0, u"word", false, 0, std::nullopt, 0},
        {3, u"", false, 0, std::nullopt, 0},
        {3, nullptr, false, 0, std::nullopt, 0},
    };
    for (const CCase& c : cases) {
        OVChooseFindDialogInit(c.policy);
        // A copy, since the call changes its argument when the text has to be escaped.
        uint64_t flags = c.flags;
        // No policy is negative, so -1 would show that the callback was not asked.
        int64_t asked = -1;
        const auto text = OVFindDialogInitialText(c.multiline, flags, [&](int64_t policy) -> std::optional<std::u16string> {
            asked = policy;
            if (!c.document)
                return std::nullopt;
            return std::u16string(c.document);
        });
        EXPECT_EQ(text, c.text) << c.policy;
        EXPECT_EQ(flags, c.flagsAfter) << c.policy;
        if (c.policy != 0) {
            EXPECT_EQ(asked, c.policy);
        }
    }
    OVUserDefaults::Standard().SetString("OVFindInitFixed", "fixed");
    // Policy 4 takes its text from the stored default instead of the document, which is why an
    // empty callback will do.
    OVChooseFindDialogInit(4);
    uint64_t flags = 0;
    EXPECT_EQ(OVFindDialogInitialText(false, flags, {}), std::optional<std::u16string>(u"fixed"));
    OVUserDefaults::Standard().SetString("OVFindInitFixed", "");
    EXPECT_EQ(OVFindDialogInitialText(false, flags, {}), std::nullopt);
}

TEST_F(FindPanelSettingsTest, OldLinesSearchIsMovedAndClamped)
{
    struct CCase {
        int64_t stored;
        int moved;
    };
    const CCase cases[] = {{20'000'000, 10'000'000}, {-5, 0}, {300, 300}};
    for (const CCase& c : cases) {
        // Differs from each expected value, so a setting that was not written would be noticed.
        g_HostSettings.m_nLinesSearch = 7;
        OVUserDefaults::Standard().SetInt("OVFindLinesSearch", c.stored);
        OVFindPanel::ApplyLinesSearch();
        EXPECT_EQ(g_HostSettings.m_nLinesSearch, c.moved) << c.stored;
        // Removing the key makes this a single move. Otherwise the old value would replace a newer
        // setting each time it is applied.
        EXPECT_FALSE(OVUserDefaults::Standard().Contains("OVFindLinesSearch")) << "the key is gone";
    }
    // The key went in the loop, so 300 is still the value moved by the last row.
    OVFindPanel::ApplyLinesSearch();
    EXPECT_EQ(g_HostSettings.m_nLinesSearch, 300) << "nothing stored: the setting stays";
}

}  // namespace

namespace {

// ---- the syntax menu's kind and tags ------------------------------------------------------

TEST(FindPanelMenu, KindsAndTags)
{
    EXPECT_EQ(OVFindPanel::SyntaxMenuKind(false, false), 0x98u);
    // The second argument adds 4 to either base: 0x98 becomes 0x9C and 0x41 becomes 0x45.
    EXPECT_EQ(OVFindPanel::SyntaxMenuKind(false, true), 0x9Cu);
    EXPECT_EQ(OVFindPanel::SyntaxMenuKind(true, false), 0x41u);
    EXPECT_EQ(OVFindPanel::SyntaxMenuKind(true, true), 0x45u);
    struct CCase {
        int64_t tag;
        int64_t policy;
    };
    // Only tags 1004 to 1008 stand for a policy, and not in numeric order (3, 1, 2, 0, 4), so the
    // policy can't be had by subtracting from the tag. For other tags -1 says that no policy was
    // chosen, which keeps them apart from policy 0.
    const CCase cases[] = {{1000, -1}, {1001, -1}, {1002, -1}, {1003, -1}, {1004, 3}, {1005, 1}, {1006, 2},
                           {1007, 0},  {1008, 4},  {1009, -1}, {1010, -1}, {1011, -1}, {1012, -1}, {1013, -1}, {0, -1}};
    for (const CCase& c : cases)
        EXPECT_EQ(OVFindPanel::PolicyOfTag(c.tag), c.policy) << c.tag;
    // A batch item chosen (1003) brings its kind and fuzzy bits; every other bit stays.
    const uint64_t flags = ovFindReplaceCase | ovFindReplaceRegExp | ovFindAround;
    // The item's escape kind replaces the expression kind and its fuzzy bit is added, but its
    // whole-word bit is ignored. Case and wrapping stay as the panel had them.
    EXPECT_EQ(OVFindPanel::FlagsWithBatchItem(flags, ovFindReplaceEscSeq | ovExFindFuzzy | ovFindReplaceOnlyWord),
              ovFindReplaceCase | ovFindAround | ovFindReplaceEscSeq | ovExFindFuzzy);
    EXPECT_EQ(OVFindPanel::FlagsWithBatchItem(flags, ovExFindNumberRange), ovFindReplaceCase | ovFindAround | ovExFindNumberRange);
}

}  // namespace
