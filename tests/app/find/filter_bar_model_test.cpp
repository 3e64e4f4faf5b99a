// The filter bar's model without a display: the item table and the band's default list, the
// placed items, the row layout, the exclusive flag kinds, bookmarked against unbookmarked,
// the newline kinds, the enabling with and without conditions, the context-line boxes, the
// history, the column chooser, the extract options and their sheet, the incremental
// listeners, and the run queue that never drops a change made while a filter runs.

#include "app/find/filter_bar_model.h"
#include "app/settings/user_defaults.h"
#include "core/document/basic_doc.h"
#include "core/search/find_flags.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::string>;

// GoogleTest builds a fresh fixture for each TEST_F, so m_home is set up before the test body and
// torn down after it. The tests that read or store settings derive from it or make a home of their
// own; the table, layout and rule tests use plain TEST.
class FilterBarModelTest : public ::testing::Test {
protected:
    CSettingsTestHome m_home;
};

// Looks a table row up by its id for the checks and clicks below. The id has to be one of the
// table's. The function returns a value, so the fatal ASSERT_NE cannot be used here and a missing
// id is reported by name through the non-fatal form.
const CFilterButton& Row(const char* id)
{
    const CFilterButton* row = OVFilterButtonOf(id);
    EXPECT_NE(row, nullptr) << id;
    return *row;
}

TEST(FilterBarTable, RowsDefaultBandAndPlacedItems)
{
    ASSERT_EQ(OVFilterButtons().size(), 33u);
    const Ids band = OVFilterBarDefaultButtons();
    // The band has as many entries as the table has rows, but ten of the band's 33 are separators,
    // which leaves 23 items.
    ASSERT_EQ(band.size(), 33u);
    EXPECT_EQ(band.front(), "ID_FILTER");
    EXPECT_EQ(band[5], "|");
    EXPECT_EQ(band.back(), "IDS_VISIBLE_LINES_BELOW");
    EXPECT_EQ(std::count(band.begin(), band.end(), "|"), 10);
    EXPECT_EQ(Row("ID_FILTERBAR_NEGATIVE").findFlag, ovFindNegative);
    EXPECT_EQ(Row("ID_FILTERBAR_MATCH_NL").kind, 9);
    EXPECT_EQ(Row("ID_FILTERBAR_EXTRACT").imageIndex, 113);
    // Arranging leaves the count at 33, so the default band has no doubled or unknown id, no
    // separator at an edge and no two side by side. The cases below show that each of these would
    // be taken out.
    EXPECT_EQ(OVArrangeFilterBarItems(band).size(), 33u);

    struct CCase {
        const char* name;
        Ids band;
        Ids placed;
    };
    // A missing text box is put in front, but one that is present keeps its place, even behind
    // another item. Separators stay only between two items, one at a time: of the seven entries in
    // the fourth case, the two leading bars, one of the middle pair and the trailing bar go,
    // leaving three. Ids not in the table and second copies are dropped.
    const CCase cases[] = {
        {"empty", {}, {"ID_FILTER"}},
        {"text box missing", {"ID_FILTERBAR_CASE"}, {"ID_FILTER", "ID_FILTERBAR_CASE"}},
        {"text box late", {"ID_COLUMN", "ID_FILTER"}, {"ID_COLUMN", "ID_FILTER"}},
        {"separators", {"|", "|", "ID_FILTER", "|", "|", "ID_COLUMN", "|"}, {"ID_FILTER", "|", "ID_COLUMN"}},
        {"doubled and unknown", {"ID_FILTER", "ID_X", "ID_COLUMN", "ID_COLUMN"}, {"ID_FILTER", "ID_COLUMN"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVArrangeFilterBarItems(c.band), c.placed);
    }
}

TEST(FilterBarTable, LayoutClipsFromTheFirstItemThatDoesNotFit)
{
    using EKind = CFilterBarLayoutItem::EKind;
    // The text box, the column chooser (120), a separator, two buttons of 22.
    const std::vector<CFilterBarLayoutItem> items = {
        {EKind::TextBox, 0, 2, false}, {EKind::Other, 120, 2, false}, {EKind::Separator, 0, 0, false},
        {EKind::Other, 22, 0, false},  {EKind::Other, 22, 0, false}};
    // Needs 202 + 122 + 7 + 22 + 22 = 375.
    const CFindBarLayout wide = OVLayoutFilterBar(items, 391, 0, 16);
    // The row has a margin of 8 on each side, so a width of 391 leaves 375, exactly what the items
    // need. An exact fit shows no chevron.
    EXPECT_FALSE(wide.chevronShown);
    EXPECT_EQ(wide.places[0].x, 8);
    EXPECT_EQ(wide.places[0].width, 200);
    EXPECT_EQ(wide.places[1].x, 210);
    // The text box with its gap takes 202 and the chooser with its gap 122, so the separator's
    // slot starts 324 into the row. The slot is 7 wide and its line, 1 wide, stands 3 into it.
    EXPECT_EQ(wide.places[2].x, 8 + 324 + 3);
    EXPECT_EQ(wide.places[2].width, 1);
    // The first button starts at 331, after the separator's slot (324 + 7), and the second one a
    // button's width of 22 further.
    EXPECT_EQ(wide.places[4].x, 8 + 331 + 22);
    EXPECT_EQ(wide.height, 30);
    // The natural width comes to 403, which is more than the 391 at which every item already fits.
    EXPECT_EQ(OVFilterBarNaturalWidth(items, 0), 32 + 200 + 120 + 7 + 44);

    // One less than the exact fit: 374 is left where 375 is needed, so the chevron appears and
    // takes 16 of it. In the remaining 358 the first button ends at 353 and stays, while the
    // second would end at 375.
    const CFindBarLayout narrow = OVLayoutFilterBar(items, 390, 0, 16);
    EXPECT_TRUE(narrow.chevronShown);
    EXPECT_FALSE(narrow.places[3].clipped);
    EXPECT_TRUE(narrow.places[4].clipped) << "room 358: the last button no longer fits";
    EXPECT_EQ(narrow.chevronX, 8 + 374 - 16);
    // Once one item is clipped every one after it is, even one that would fit.
    std::vector<CFilterBarLayoutItem> gap = items;
    // The widened button would end at 331 + 60 = 391, past the 358 that are left. The last button,
    // placed in its stead, would end at 353 and fit, yet it is clipped too, so the row shows no
    // items out of order.
    gap[3].width = 60;
    const CFindBarLayout gapped = OVLayoutFilterBar(gap, 390, 0, 16);
    EXPECT_TRUE(gapped.places[3].clipped);
    EXPECT_TRUE(gapped.places[4].clipped);
    // With a grip the row moves right; the first item is clipped too when it does not fit.
    EXPECT_EQ(OVLayoutFilterBar(items, 391 + 12, 12, 16).places[0].x, 20);
    const std::vector<CFilterBarLayoutItem> big = {{EKind::Other, 300, 0, false}};
    // A single item of 300 in a bar of 100: being first does not exempt an item from clipping.
    EXPECT_TRUE(OVLayoutFilterBar(big, 100, 0, 16).places[0].clipped);
}

TEST(FilterBarRules, FlagKindsBookmarksAndNewlines)
{
    struct CCase {
        const char* name;
        uint64_t before, bit;
        bool on;
        uint64_t after;
    };
    const uint64_t R = ovFindReplaceRegExp, E = ovFindReplaceEscSeq, Num = ovExFindNumberRange, F = ovExFindFuzzy,
                   B = ovExFindBookmarkedOnly, U = ovExFindUnbookmarkedOnly, C = ovFindReplaceCase;
    // Each case gives the flags before, the bit clicked, whether it goes on, and the flags after.
    // Expression, number range and fuzzy push each other out, and so do expression and escape
    // sequences, but fuzzy and escape sequences can stand together. Flags outside the conflict
    // stay, as match case does in the first case. Turning a bit off touches no other: R | B
    // without R is B.
    const CCase cases[] = {
        {"expression clears number range", Num | C, R, true, R | C},
        {"number range clears fuzzy", F, Num, true, Num},
        {"fuzzy clears expression and number range", R | Num, F, true, F},
        {"fuzzy keeps escape sequences", E, F, true, E | F},
        {"escape clears expression", R, E, true, E},
        {"expression clears fuzzy", F | E, R, true, R},
        {"unbookmarked clears bookmarked", B, U, true, U},
        {"bookmarked clears unbookmarked", U, B, true, B},
        {"off clears only its bit", R | B, R, false, B},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVFilterFlagsAfterClick(c.before, c.bit, c.on), c.after);
    }
    // The newline option and its four kinds are separate bits. The option goes on with all four
    // kinds when none is chosen, and otherwise with those already there. Because switching it off
    // leaves the kinds set, switching it on again brings back the same choice. Toggling a kind
    // flips that one bit.
    const uint64_t NL = ovExFindMatchNL, kinds = ovExFindCrOnly | ovExFindLfOnly | ovExFindCrLf | ovExFindNLOthers;
    EXPECT_EQ(OVFilterFlagsAfterNewlineToggle(0, NL), NL | kinds) << "no kind chosen: all four";
    EXPECT_EQ(OVFilterFlagsAfterNewlineToggle(ovExFindLfOnly, NL), NL | ovExFindLfOnly) << "one kind stays alone";
    EXPECT_EQ(OVFilterFlagsAfterNewlineToggle(NL | kinds, NL), kinds) << "off keeps the kinds";
    EXPECT_EQ(OVFilterFlagsAfterNewlineToggle(NL | kinds, ovExFindCrOnly), NL | (kinds & ~ovExFindCrOnly));

    struct CLines {
        const char* text;
        int32_t lines;
    };
    // The result is held between 0 and 99: 150 and the number too long for 32 bits both give 99,
    // and -3 gives 0. Leading spaces are skipped and reading stops at the first character that is
    // no digit, so "12x" gives 12. The third text starts with the UTF-8 bytes of the minus sign
    // U+2212. Its literal is split because a hex escape takes in every hex digit that follows, the
    // 3 included.
    for (const CLines& l : {CLines{"150", 99}, CLines{"-3", 0}, CLines{"\xe2\x88\x92" "3", 0}, CLines{"abc", 0},
                            CLines{"", 0}, CLines{" 7", 7}, CLines{"12x", 12}, CLines{"99999999999999", 99}})
        EXPECT_EQ(OVFilterLinesOf(l.text), l.lines) << l.text;
}

TEST_F(FilterBarModelTest, EnablingWithConditionsTextAndTheOwnersAnswers)
{
    COVFilterBarModel model;
    CFilterBarContext context;
    // Captures by reference, so each call sees the model and the context as they are at that
    // moment, after the changes made between the checks.
    const auto state = [&](const char* id) { return model.CommandState(id, context); };
    EXPECT_FALSE(state("ID_FILTERBAR_REFRESH").enabled) << "no text and no flag that needs none";
    // Each of these flags alone is enough to refresh with an empty text. SetFlags replaces the
    // whole set, so the bits are tried one at a time.
    for (const uint64_t bit : {ovFindWholeString, ovExFindMatchNL, ovExFindBookmarkedOnly, ovExFindUnbookmarkedOnly}) {
        model.SetFlags(bit);
        EXPECT_TRUE(state("ID_FILTERBAR_REFRESH").enabled) << bit;
    }
    model.SetFlags(0);
    model.SetText(u"a");
    EXPECT_TRUE(state("ID_FILTERBAR_REFRESH").enabled);
    // Barred buttons.
    model.SetFlags(ovExFindNumberRange);
    // Number range bars the options that make no sense beside it, but its own button stays checked
    // so that the mode can be seen.
    EXPECT_FALSE(state("ID_FILTERBAR_CASE").enabled);
    EXPECT_FALSE(state("ID_FILTERBAR_ONLY_WORD").enabled);
    EXPECT_FALSE(state("ID_FILTERBAR_FUZZY").enabled);
    EXPECT_TRUE(state("ID_FILTERBAR_NUMBER_RANGE").checked);
    EXPECT_TRUE(state("ID_FILTERBAR_BROWSE_EXP_F").enabled) << "a mode with a syntax";
    model.SetFlags(ovExFindFuzzy);
    EXPECT_FALSE(state("ID_FILTERBAR_WHOLE_STRING").enabled);
    model.SetFlags(0);
    EXPECT_FALSE(state("ID_FILTERBAR_BROWSE_EXP_F").enabled);
    // The owner's answer of the filter mode.
    EXPECT_TRUE(state("ID_FILTERBAR_ABORT").enabled) << "an owner that does not answer";
    // From here the owner says whether it is filtered, and abort, bookmark and extract are
    // disabled as long as it is not. Before this an owner without an answer had abort enabled.
    context.answersFilterMode = true;
    EXPECT_FALSE(state("ID_FILTERBAR_ABORT").enabled);
    EXPECT_FALSE(state("ID_FILTERBAR_BOOKMARK").enabled);
    EXPECT_FALSE(state("ID_FILTERBAR_EXTRACT").enabled);
    context.filtered = true;
    EXPECT_TRUE(state("ID_FILTERBAR_EXTRACT").enabled);
    // Unfiltered again while the owner still answers, so the enabled abort button further down can
    // come only from the conditions.
    context.filtered = false;

    // Conditions set: the placeholder counts the enabled ones and the inputs are disabled.
    model.SetColumns({"a", "b"});
    EXPECT_TRUE(model.ChooserEnabled());
    model.SetFlags(ovFindReplaceCase);
    // The second argument holds the condition's flags, and bit 1 marks it as enabled. The second
    // condition has 0 and is left out of the count, hence "1 condition" for a list of two.
    model.SetConditions(std::vector<OVFilterCondition>{OVFilterCondition::ConditionWithString(u"x", 1),
                                                       OVFilterCondition::ConditionWithString(u"y", 0)});
    // The text "a" was set earlier; while conditions are set the model reports an empty text, and
    // the placeholder speaks for them.
    EXPECT_EQ(model.Text(), u"");
    EXPECT_EQ(model.Placeholder(), "Advanced Filter: 1 condition");
    for (const char* id : {"ID_FILTER", "ID_COLUMN", "ID_FILTERBAR_INCREMENTAL", "ID_FILTERBAR_CASE",
                           "ID_FILTERBAR_REG_EXP", "ID_FILTERBAR_MATCH_NL", "ID_FILTERBAR_NEGATIVE"})
        EXPECT_FALSE(state(id).enabled) << id;
    EXPECT_TRUE(state("ID_FILTERBAR_ABORT").enabled) << "abort stays enabled unfiltered";
    EXPECT_TRUE(state("ID_FILTERBAR_REFRESH").enabled);
    EXPECT_TRUE(state("ID_FILTERBAR_ADVANCED").checked);
    EXPECT_TRUE(state("ID_FILTERBAR_ADVANCED").enabled) << "the advanced filter opens with conditions too";
    EXPECT_FALSE(model.CanPerformMenuCommand("ID_FILTERBAR_CR_ONLY"));
    model.SetConditions(std::vector<OVFilterCondition>{OVFilterCondition::ConditionWithString(u"x", 1),
                                                       OVFilterCondition::ConditionWithString(u"y", 1)});
    EXPECT_EQ(model.Placeholder(), "Advanced Filter: 2 conditions");
    // Passing nullopt takes the conditions away, which brings back the plain placeholder and
    // enables the text box again.
    model.SetConditions(std::nullopt);
    EXPECT_EQ(model.Placeholder(), "Filter");
    EXPECT_TRUE(state("ID_FILTER").enabled);
}

TEST_F(FilterBarModelTest, ClicksStoreTheFlagsAndMenuCommandsReachTheNewlineKinds)
{
    COVFilterBarModel model;
    // A click on a flag button changes the model's flags and stores them in the settings in the
    // same call. The returned action tells the bar what is left to do.
    EXPECT_EQ(model.ButtonClicked(Row("ID_FILTERBAR_REG_EXP"), true), EFilterBarAction::Changed);
    EXPECT_EQ(OVFilterBarSettings::Flags(), ovFindReplaceRegExp);
    // The fuzzy flag is already set when the confirmation is asked for, and it has pushed out the
    // expression flag of the click before.
    EXPECT_EQ(model.ButtonClicked(Row("ID_FILTERBAR_FUZZY"), true), EFilterBarAction::FuzzyConfirm);
    EXPECT_EQ(model.Flags(), ovExFindFuzzy);
    EXPECT_EQ(model.ButtonClicked(Row("ID_FILTERBAR_NUMBER_RANGE"), true), EFilterBarAction::NumberRange);
    // This click asks for the menu and leaves the newline option off, which is why the line-feed
    // command is still refused below. ToggleNewlineFlag is what turns the option on.
    EXPECT_EQ(model.ButtonClicked(Row("ID_FILTERBAR_MATCH_NL"), true), EFilterBarAction::NewlineMenu);
    EXPECT_EQ(model.ButtonClicked(Row("ID_FILTERBAR_EXTRACT"), false), EFilterBarAction::ExtractMenu);
    EXPECT_EQ(model.ButtonClicked(Row("ID_FILTERBAR_ABORT"), false), EFilterBarAction::Abort);

    EXPECT_FALSE(model.CanPerformMenuCommand("ID_FILTERBAR_LF_ONLY")) << "the newline option is off";
    EXPECT_TRUE(model.CanPerformMenuCommand("ID_FILTERBAR_EXTRACT_OPTIONS"));
    // Match case is a bar button and no menu command, so it cannot be performed from a menu.
    // Performing it anyway does nothing and answers None.
    EXPECT_FALSE(model.CanPerformMenuCommand("ID_FILTERBAR_CASE"));
    // No kind is chosen yet, so this turns on the option and all four kinds. The line-feed command
    // that follows therefore switches its kind off, not on.
    model.ToggleNewlineFlag(ovExFindMatchNL);
    ASSERT_TRUE(model.CanPerformMenuCommand("ID_FILTERBAR_LF_ONLY"));
    EXPECT_EQ(model.PerformMenuCommand("ID_FILTERBAR_LF_ONLY"), EFilterBarAction::Changed);
    EXPECT_FALSE(model.Flags() & ovExFindLfOnly);
    EXPECT_EQ(OVFilterBarSettings::Flags(), model.Flags());
    EXPECT_EQ(model.PerformMenuCommand("ID_FILTERBAR_EXTRACT_MATCHES"), EFilterBarAction::ExtractMatches);
    EXPECT_EQ(model.PerformMenuCommand("ID_FILTERBAR_CASE"), EFilterBarAction::None);

    // A new bar starts with the stored flags, masked.
    OVUserDefaults::Standard().SetInt("OVFilterFlags", int64_t(ovFindReplaceCase | (uint64_t(1) << 12)));
    // The stored value also holds bit 12, which is not among the kept flags. It is dropped on
    // reading and match case remains.
    EXPECT_EQ(COVFilterBarModel().Flags(), ovFindReplaceCase);
    COVFilterBarModel other;
    // SetFlags applies the same mask: with every bit set, exactly the kept ones remain.
    other.SetFlags(~uint64_t(0));
    EXPECT_EQ(other.Flags(), OVFilterKeptFlags);
}

TEST_F(FilterBarModelTest, HistoryIncrementalListenersAndTheColumnChooser)
{
    // The texts run from "tb" (i = 1) to "tv" (i = 21), newest first in the history. With 20
    // places "tb" drops out and "tc" becomes the oldest.
    for (int i = 1; i <= 21; ++i)
        OVFilterBarSettings::AddRecent(u"t" + std::u16string(1, char16_t(u'a' + i)));
    std::vector<std::u16string> history = OVFilterBarSettings::History();
    ASSERT_EQ(history.size(), 20u) << "the 21st pushes the oldest out";
    EXPECT_EQ(history.front(), u"tv");
    EXPECT_EQ(history.back(), u"tc");
    // A text already in the history moves to the front and is not added twice, so the count stays
    // at 20.
    OVFilterBarSettings::AddRecent(u"tk");
    history = OVFilterBarSettings::History();
    EXPECT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), u"tk");
    EXPECT_EQ(std::count(history.begin(), history.end(), u"tk"), 1);
    // The limit is 65536 units: one more is turned away here, while a text of exactly that length
    // is kept below.
    OVFilterBarSettings::AddRecent(std::u16string(65537, u'x'));
    OVFilterBarSettings::AddRecent(u"");
    EXPECT_EQ(OVFilterBarSettings::History().front(), u"tk") << "too long and empty texts are not kept";
    OVFilterBarSettings::AddRecent(std::u16string(65536, u'x'));
    EXPECT_EQ(OVFilterBarSettings::History().front().size(), 65536u);

    // A settings file edited by hand: more entries than are kept, a text too long, an empty one.
    std::vector<std::string> stored = {std::string(65537, 'y'), ""};
    for (int i = 0; i < 30; ++i)
        stored.push_back("h" + std::to_string(i));
    OVUserDefaults::Standard().SetStrings("OVFilterHistory", stored);
    history = OVFilterBarSettings::History();
    ASSERT_EQ(history.size(), 20u) << "only the first twenty kept texts are read";
    EXPECT_EQ(history.front(), u"h0");
    EXPECT_EQ(history.back(), u"h19");

    EXPECT_TRUE(OVFilterBarSettings::Incremental()) << "on when absent";
    int heard = 0;
    uint64_t second = 0;
    // The first listener removes the second while the listeners are being called. The second must
    // then not be called any more: heard ends at 1, where 11 would mean it was. The id is captured
    // by reference because it is assigned only after this registration.
    const uint64_t first = OVFilterBarSettings::AddIncrementalListener([&] {
        ++heard;
        OVFilterBarSettings::RemoveIncrementalListener(second);  // a bar closing meanwhile
    });
    second = OVFilterBarSettings::AddIncrementalListener([&] { heard += 10; });
    COVFilterBarModel model;
    // The click stores the setting and tells the listeners itself, so None is left for the bar to
    // do.
    EXPECT_EQ(model.ButtonClicked(Row("ID_FILTERBAR_INCREMENTAL"), false), EFilterBarAction::None);
    EXPECT_FALSE(OVFilterBarSettings::Incremental());
    EXPECT_EQ(heard, 1);
    // Both listeners capture locals of this test by reference, so neither may stay registered past
    // its end. The second is already gone, and the change that follows is heard by none.
    OVFilterBarSettings::RemoveIncrementalListener(first);
    OVFilterBarSettings::SetIncremental(true);
    EXPECT_EQ(heard, 1);

    EXPECT_EQ(model.Column(), -1);
    EXPECT_FALSE(model.ChooserEnabled()) << "no columns";
    model.SetColumns({"name", "price", "n"});
    // The chooser's entry 0 is "All Columns", so entry 2 is the document's column 1, "price".
    // Column -1 stands for all columns.
    model.ChooseColumn(2);
    EXPECT_EQ(model.Column(), 1);
    model.SetColumns({"n", "price"});
    EXPECT_EQ(model.Column(), 1) << "the chosen title stays chosen";
    EXPECT_EQ(model.ChooserTitles().front(), "All Columns");
    // The chosen title is no longer among the columns, so the choice falls back to all of them.
    model.SetColumns({"other"});
    EXPECT_EQ(model.Column(), -1);
}

TEST_F(FilterBarModelTest, ExtractOptionsAndTheirSheet)
{
    EXPECT_FALSE(OVFilterExtractOptions::AllMatches());
    // The default is two characters, a backslash and a t, and not a tab character.
    EXPECT_EQ(OVFilterExtractOptions::Delimiter(), u"\\t");
    OVFilterExtractOptionsDialog dialog;
    EXPECT_FALSE(dialog.radioAll);
    EXPECT_FALSE(dialog.delimiterEnabled);
    dialog.radioAll = true;
    // The command reads the radio state, so radioAll has to be set before it. Setting the field
    // alone does not enable the delimiter.
    dialog.DialogCommand("IDC_RADIO_ALL");
    EXPECT_TRUE(dialog.delimiterEnabled);
    dialog.delimiter = u", ";
    // OK writes the sheet's fields to the settings, and a sheet opened afterwards starts from
    // them.
    dialog.DialogOK();
    EXPECT_TRUE(OVFilterExtractOptions::AllMatches());
    EXPECT_EQ(OVFilterExtractOptions::Delimiter(), u", ");
    OVFilterExtractOptionsDialog again;
    EXPECT_TRUE(again.radioAll);
    EXPECT_EQ(again.delimiter, u", ");
    again.DialogCommand("IDC_RESET");
    EXPECT_FALSE(again.radioAll);
    EXPECT_EQ(again.delimiter, u"\\t");
    EXPECT_FALSE(again.delimiterEnabled);
    // After the reset the delimiter's field is disabled, yet OK still stores its text. Empty is a
    // value of its own and does not turn back into the default.
    again.delimiter.clear();
    again.DialogOK();
    EXPECT_EQ(OVFilterExtractOptions::Delimiter(), u"") << "an empty delimiter is kept as chosen";
}

// ---- runs that overlap ---------------------------------------------------------------------

TEST(FilterRunQueue, AChangeDuringARunOrABusyFilterIsRunAfterItTheLastWinning)
{
    std::vector<std::string> runs;
    bool retryAsked = false;
    // The run callback needs the queue that is still being constructed, so it goes through this
    // pointer, which has to be set before the first Request.
    COVFilterRunQueue<std::string>* self = nullptr;
    // The callback empties this list with std::exchange before it makes the requests, so the run
    // that follows from them does not ask for the same texts again.
    std::vector<std::string> typedDuringRun;
    int busyTimes = 0;
    COVFilterRunQueue<std::string> queue(
        [&](const std::string& text) {
            runs.push_back(text);
            // Requests a timer or an automation call made while the run's pump went on.
            for (const std::string& t : std::exchange(typedDuringRun, {}))
                self->Request(t);
            // Each busy answer uses up one of busyTimes. With 1, the first run is refused and the
            // retry goes through.
            if (busyTimes > 0) {
                --busyTimes;
                return COVFilterRunQueue<std::string>::Busy;
            }
            return 0;
        },
        [&] { retryAsked = true; });
    self = &queue;

    // During the run of "a" both texts are asked for. "abc" replaces "ab", which is never run,
    // though both count as requests during a run.
    typedDuringRun = {"ab", "abc"};
    queue.Request("a");
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "abc"})) << "the last text asked for meanwhile runs once after";
    EXPECT_FALSE(queue.Pending());
    EXPECT_EQ(queue.RequestsDuringRun(), 2u) << "both arrived while the first run went on";

    // A busy filter keeps the inputs until the retry; newer ones replace them.
    runs.clear();
    busyTimes = 1;
    queue.Request("b");
    EXPECT_TRUE(retryAsked);
    EXPECT_TRUE(queue.Pending());
    queue.Request("bc");  // typed while waiting: kept, not run over the busy filter
    EXPECT_EQ(runs, std::vector<std::string>{"b"});
    // The retry runs "bc", the text that replaced "b" during the wait. This time the filter is not
    // busy, so nothing stays pending.
    queue.Retry();
    EXPECT_EQ(runs, (std::vector<std::string>{"b", "bc"}));
    EXPECT_FALSE(queue.Pending());
}

TEST(FilterRunQueue, TheDocumentEndsFilteredByTheLastTextOfALongRun)
{
    CSettingsTestHome home;
    // A long document: every line holds "alpha"; every third "beta", every fifth "gamma".
    std::u16string text;
    const int lines = 200000;
    // A line takes 27 units, and "beta " adds 5 to every third and "gamma " 6 to every fifth: just
    // under 30 on average, so 32 a line saves the text from growing step by step.
    text.reserve(size_t(lines) * 32);
    for (int i = 0; i < lines; ++i) {
        text += u"line alpha ";
        if (i % 3 == 0)
            text += u"beta ";
        if (i % 5 == 0)
            text += u"gamma ";
        text += u"padding padding\n";
    }
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(2);
    CPointU at{0, 0};
    doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    // Both are asked for during the run of "alpha". "bet" would match other lines than "gamma", so
    // the document shows which of them was run last.
    std::vector<std::u16string> typed = {u"bet", u"gamma"};
    COVFilterRunQueue<std::u16string>* self = nullptr;
    int runs = 0;
    COVFilterRunQueue<std::u16string> queue(
        [&](const std::u16string& find) {
            ++runs;
            // Requests arrive while the run goes on (a timer or automation its pump dispatched).
            int64_t count = 0;
            // The filter's own status goes back to the queue as the answer of the run. The
            // requests are made before the callback returns, so for the queue they still fall
            // within the run.
            const int32_t status = doc.Filter(find.c_str(), 0, 0, 0, &count);
            for (const std::u16string& t : std::exchange(typed, {}))
                self->Request(t);
            return status;
        },
        {});
    self = &queue;
    queue.Request(u"alpha");
    EXPECT_EQ(runs, 2) << "alpha, then only the last text asked for during it";
    EXPECT_EQ(queue.RequestsDuringRun(), 2u);
    ASSERT_TRUE(doc.IsFilterApplied());
    // The second run replaced the filter of "alpha" and did not add to it: one condition is left.
    ASSERT_EQ(doc.m_Filter.m_aFilter.size(), 1u);
    EXPECT_EQ(doc.m_Filter.m_aFilter[0].m_strFind, u"gamma");
    int64_t shown = 0;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        shown += doc.IsHiddenLine(y) ? 0 : 1;
    // A fifth of 200,000 lines is 40,000. The text ends with a line break, so an empty line
    // follows it and stays shown, which makes 40,001.
    EXPECT_EQ(shown, lines / 5 + 1) << "the gamma lines and the last empty line";
}

// A seeded run of requests, busy answers, retries, cancels and requests made from inside a
// run, checked after every step: no run starts while another runs, every run takes the
// latest inputs asked for, and once nothing waits for a retry nothing is pending and, unless
// a cancel came after the last request, the last run was of the last inputs and succeeded.
TEST(FilterRunQueue, SeededRequestsBusyAnswersRetriesAndCancelsAgainstAReference)
{
    constexpr int32_t Busy = COVFilterRunQueue<int>::Busy;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // Names the seed in a failure, so the same sequence can be played again. The output of
        // std::mt19937 is fixed by the standard, and plain remainders are taken from it.
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Each request gets a new number from next, so comparing numbers tells exactly which
        // request a run belongs to. While latest is 0 nothing has been asked for yet.
        int depth = 0, latest = 0, next = 1;
        bool overlapped = false, stale = false, retryAsked = false, cancelled = false;
        uint64_t reentered = 0;
        std::vector<int> runs;
        int32_t lastAnswer = 0;
        COVFilterRunQueue<int>* self = nullptr;
        COVFilterRunQueue<int> queue(
            [&](int inputs) {
                overlapped |= depth > 0;
                // Compared at the start of the run, before the nested request below changes
                // latest. A run of anything but the newest inputs is caught here.
                stale |= inputs != latest;
                ++depth;
                runs.push_back(inputs);
                if (rng() % 3 == 0) {  // a timer or automation the run's pump dispatched
                    // The reference values are updated before Request, so they are already right
                    // should the queue start a run within that call.
                    latest = next++;
                    cancelled = false;
                    ++reentered;
                    self->Request(latest);
                }
                --depth;
                // One answer in four is busy. The others are 0 or 1, and either of them ends the
                // run for the queue, which does not ask for a retry.
                return lastAnswer = rng() % 4 == 0 ? Busy : int32_t(rng() % 2);
            },
            [&] { retryAsked = true; });
        self = &queue;
        for (int step = 0; step < 60; ++step) {
            switch (rng() % 5) {
            case 0:
            case 1:
                latest = next++;
                cancelled = false;
                queue.Request(latest);
                break;
            case 2:
            case 3:
                if (retryAsked) {  // the owner's timer
                    // Cleared before the call, because the retried run may be busy again and set
                    // it anew. Clearing it afterwards would lose that second request for a retry.
                    retryAsked = false;
                    queue.Retry();
                }
                break;
            default:
                // retryAsked is left as it is, since a timer already started would still fire. A
                // Retry can therefore follow a Cancel with no inputs waiting.
                queue.Cancel();
                cancelled = true;
                break;
            }
            ASSERT_FALSE(overlapped) << "a run started inside another at step " << step;
            ASSERT_FALSE(stale) << "a run took old inputs at step " << step;
            ASSERT_FALSE(queue.Running());
            ASSERT_EQ(queue.RequestsDuringRun(), reentered) << step;
            // While a retry is due, inputs may rightly be waiting, so the checks below do not
            // apply. What must hold is that the last run was answered busy.
            if (retryAsked) {
                EXPECT_EQ(lastAnswer, Busy) << step;
                continue;
            }
            ASSERT_FALSE(queue.Pending()) << "nothing waits, yet inputs are pending at step " << step;
            // After a cancel the last run may be of older inputs, and before the first request
            // there is none, so the comparison is left out in both cases.
            if (!cancelled && latest > 0) {
                ASSERT_FALSE(runs.empty());
                EXPECT_EQ(runs.back(), latest) << step;
                EXPECT_NE(lastAnswer, Busy) << step;
                EXPECT_EQ(queue.LastStatus(), lastAnswer) << step;
            }
        }
    }
}

}  // namespace
