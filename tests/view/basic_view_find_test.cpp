// The pane object's find commands over a real document object: the edge cases of find (an
// empty text, the line-end bits, a selection-only find that fails, the fuzzy scan chosen or
// not, a cluster stepped over, wrap-around at the top of the narrowed range), the word text,
// add next occurrence refusing, the search range; the two mended faults (a selection longer
// than the word limit, a failed selection-only find); the stand-in's range contract; and a
// seeded model check of add next occurrence and find word against a list of occurrences.

#include "core/document/colour/colour_state.h"
#include "core/search/find_flags.h"
#include "tests/view/pane_fixture.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

/// A document that counts the fuzzy scan's range finds and keeps their ranges.
class CScanDoc : public CPaneDoc {
public:
    // Records the range before passing the call on, so a scan that finds nothing or covers an
    // empty range is counted as well. The base class does the real search, which keeps statuses
    // and selections genuine.
    ov::HRESULT FindScanRange(const char16_t* find, uint64_t flags, CPointU first, CPointU second, CPointU& start,
                              CPointU& end) override
    {
        m_scans.push_back(PosText(first) + "-" + PosText(second));
        return CPaneDoc::FindScanRange(find, flags, first, second, start, end);
    }
    std::vector<std::string> m_scans;
};

constexpr int32_t InvalidArgument = int32_t(0x80070057u);
constexpr int32_t BadRegex = int32_t(0xA0000040u);

// Drops the selection before placing the caret, because a find steps over a selected match and
// would otherwise not start at the bare position under test.
void Caret(CTestPaneView& pane, CPointU at)
{
    pane.view.Deselect();
    pane.view.SetLogicalCaretData(at, false);
}

/// What the user sees of the selection: the plain selection or every selection of the
/// multi-selection (storage order), and the caret.
std::string Shown(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    // The selection array, if there is one, comes first, so a multi-selection reads as "multi ...;
    // sel ...; caret ...". Ends are printed as stored, not sorted: a selection made leftwards
    // shows as "(8,0)-(4,0)", which lets a test see its direction.
    std::string s = SelArrayShown(d);
    if (d.m_bSel)
        s += "sel " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + (d.m_bBox ? " box" : "") + "; ";
    return s + "caret " + PosText(d.m_ptLogicalCaret);
}

// Reads the stored range without asking the view, so looking at it cannot create one as
// GetSearchRange does. A start row of -1 means that no range is held.
std::string SearchRange(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    return d.m_ptSearchStart.y == -1 ? "none" : PosText(d.m_ptSearchStart) + "-" + PosText(d.m_ptSearchEnd);
}

// The two commands differ on an empty text: Find treats it, like a null pointer, as a bad
// argument, while the incremental find answers 1, the plain not-found status. Neither may touch
// the selection that the test sets first.
TEST(BasicViewFind, AnEmptyTextChangesNothing)
{
    CPaneDoc doc;
    doc.Load({u"alpha beta"});
    CTestPaneView pane(doc);
    SetStreamSelection(pane, {0, 0}, {5, 0});
    pane.window.Clear();
    const std::string before = Shown(pane);
    EXPECT_EQ(pane.view.Find(u"", ovFindNext), InvalidArgument);
    EXPECT_EQ(pane.view.Find(nullptr, ovFindNext), InvalidArgument);
    EXPECT_EQ(Shown(pane), before);
    EXPECT_EQ(doc.m_bFindHiliteOn, 0);
    EXPECT_TRUE(pane.window.m_calls.empty());
    EXPECT_EQ(pane.view.FindIncremental(u"", ovFindNext), 1);
    EXPECT_EQ(Shown(pane), before);
}

TEST(BasicViewFind, FindSelectsTheMatchAndSetsTheHighlight)
{
    CPaneDoc doc;
    doc.Load({u"alpha beta", u"beta alpha"});
    CTestPaneView pane(doc);
    Caret(pane, {0, 0});
    EXPECT_EQ(pane.view.Find(u"beta", ovFindNext | ovFindReplaceEmbeddedNL), 0);
    EXPECT_EQ(Shown(pane), "sel (6,0)-(10,0); caret (10,0)");
    EXPECT_EQ(doc.m_bFindHiliteOn, 1);
    EXPECT_TRUE(pane.window.Called("OnCaretMoved 1"));
    EXPECT_EQ(pane.view.Find(u"beta", ovFindNext), 0) << "the selected match is stepped over";
    EXPECT_EQ(Shown(pane), "sel (0,1)-(4,1); caret (4,1)");
    EXPECT_EQ(pane.view.Find(u"beta", 0), 0) << "backward";
    EXPECT_EQ(Shown(pane), "sel (6,0)-(10,0); caret (10,0)");
    EXPECT_EQ(pane.view.Find(u"gamma", ovFindNext), 1);
    EXPECT_EQ(Shown(pane), "sel (6,0)-(10,0); caret (10,0)") << "not found leaves the selection";
    // Every highlight change moves the colour epoch: no pane keeps rows of the old one.
    const uint64_t epoch = doc.ColourState().m_nEpoch;
    pane.view.HideFindHilite();
    EXPECT_EQ(doc.m_bFindHiliteOn, 0);
    EXPECT_GT(doc.ColourState().m_nEpoch, epoch);
    pane.window.Clear();
    pane.view.HideFindHilite();
    EXPECT_TRUE(pane.window.m_calls.empty()) << "already off: nothing";
    EXPECT_EQ(pane.view.FindIncremental(u"alp", 0), 0) << "incremental runs forward";
    EXPECT_EQ(Shown(pane), "sel (5,1)-(8,1); caret (8,1)");
    EXPECT_EQ(pane.view.FindIncremental(u"", 0), 1);
    EXPECT_EQ(doc.m_bFindHiliteOn, 0);
}

/// A pane object that keeps the flags its expression hook is given and compiles nothing.
class CFlagView : public ov::CBasicView {
public:
    using ov::CBasicView::CBasicView;
    uint64_t m_nRegexFlags = 0;

private:
    // Returning null makes Find stop with BadRegex after the flags have been recorded, so the test
    // needs no working expression engine.
    CRegex* NewRegex(const char16_t*, uint64_t flags, const char16_t*, bool) override
    {
        m_nRegexFlags = flags;
        return nullptr;
    }
};

// When the caller passes ovFindReplaceEmbeddedNL, the expression hook must also receive
// ovExFindSeparateCRLF, which the caller did not pass itself.
TEST(BasicViewFind, BitTwentyNineArrivesWithBitThirtyTwo)
{
    CPaneDoc doc;
    doc.Load({u"a(b", u"c"});
    CTestViewWindow window;
    CFlagView view(&doc, &window);
    EXPECT_EQ(view.Find(u"a(", ovFindNext | ovFindReplaceRegExp | ovFindReplaceEmbeddedNL), BadRegex);
    EXPECT_TRUE(view.m_nRegexFlags & ovFindReplaceEmbeddedNL);
    EXPECT_TRUE(view.m_nRegexFlags & ovExFindSeparateCRLF);
    EXPECT_EQ(view.Find(u"a(", ovFindNext | ovFindReplaceRegExp), BadRegex);
    EXPECT_FALSE(view.m_nRegexFlags & ovExFindSeparateCRLF) << "not without bit 29";
}

TEST(BasicViewFind, ASelectionOnlyFindThatFindsNothingKeepsTheSelectionAndItsRange)
{
    CPaneDoc doc;
    doc.Load({u"abc abc xyz", u"abc"});
    CTestPaneView pane(doc);
    SetStreamSelection(pane, {0, 0}, {7, 0});
    EXPECT_EQ(pane.view.Find(u"xyz", ovFindNext | ovFindReplaceSelOnly), 1);
    EXPECT_EQ(Shown(pane), "sel (0,0)-(7,0); caret (7,0)");
    EXPECT_EQ(SearchRange(pane), "(0,0)-(7,0)");
    EXPECT_EQ(pane.view.Find(u"abc", ovFindNext | ovFindReplaceSelOnly), 0) << "the same range";
    EXPECT_EQ(Shown(pane), "sel (0,0)-(3,0); caret (3,0)");
    // The selection is now just the first "abc". A range rebuilt from it would end at column 3 and
    // miss the match at column 4, so success here shows that the first range is still used.
    EXPECT_EQ(pane.view.Find(u"abc", ovFindNext | ovFindReplaceSelOnly), 0);
    EXPECT_EQ(Shown(pane), "sel (4,0)-(7,0); caret (7,0)");
    EXPECT_EQ(pane.view.Find(u"abc", ovFindNext | ovFindReplaceSelOnly), 1) << "line 1 lies outside the range";
    EXPECT_EQ(SearchRange(pane), "(0,0)-(7,0)");
    EXPECT_EQ(pane.view.Find(u"abc", ovFindNext), 0) << "a find without the bit drops the range";
    EXPECT_EQ(SearchRange(pane), "none");
    EXPECT_EQ(Shown(pane), "sel (0,1)-(3,1); caret (3,1)");
}

// Here the find fails with an error rather than finding nothing. The selection must come back with
// its direction, anchor at 8 and caret at 4, whereas the stored range is put in document order, 4
// to 8.
TEST(BasicViewFind, AFailedSelectionOnlyFindGivesTheSelectionBack)
{
    CPaneDoc doc;
    doc.Load({u"one two three"});
    CTestPaneView pane(doc);
    SetStreamSelection(pane, {8, 0}, {4, 0});  // anchor right of the caret
    EXPECT_EQ(pane.view.Find(u"(unclosed", ovFindNext | ovFindReplaceSelOnly | ovFindReplaceRegExp), BadRegex);
    EXPECT_EQ(Shown(pane), "sel (8,0)-(4,0); caret (4,0)");
    EXPECT_EQ(SearchRange(pane), "(4,0)-(8,0)") << "the range made stays";
}

// The choice is seen through the scans CScanDoc records, not through the find result, since
// another road may find the same match. Apart from the plain row, each row adds one condition to a
// fuzzy find.
TEST(BasicViewFind, TheFuzzyScanIsChosenOnlyForPlainLines)
{
    struct Row {
        const char* name;
        const char16_t* text;
        uint64_t flags;
        // Value 4 sets a filter as 2 does and then suspends it through m_bFilterOff, so the filter
        // exists but does not rule the scan out.
        int setup;  // 0 none, 1 a selection, 2 a line filter in force, 3 cell mode
        bool scan;
    };
    const Row rows[] = {
        {"plain fuzzy", u"beta", 0, 0, true},
        {"a line break", u"beta\ngamma", 0, 0, false},
        {"a carriage return", u"beta\rgamma", 0, 0, false},
        {"selection only", u"beta", ovFindReplaceSelOnly, 1, false},
        {"expression", u"be.a", ovFindReplaceRegExp, 0, false},
        {"number range", u"1-5", ovExFindNumberRange, 0, false},
        {"embedded line ends", u"beta", ovFindReplaceEmbeddedNL, 0, false},
        {"separate line ends", u"beta", ovExFindSeparateCRLF, 0, false},
        {"a filter in force", u"beta", 0, 2, false},
        {"a suspended filter", u"beta", 0, 4, true},
        {"cell mode", u"beta", 0, 3, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CScanDoc doc;
        doc.Load({u"alpha,beta", u"gamma,beta"});
        CTestPaneView pane(doc);
        Caret(pane, {0, 0});
        if (r.setup == 1)
            SetStreamSelection(pane, {0, 0}, {10, 1});
        if (r.setup == 2 || r.setup == 4) {
            SetFilterInForce(doc, true);
            doc.m_bFilterOff = r.setup == 4 ? 1 : 0;
        }
        if (r.setup == 3) {
            doc.AdjustColumns(1, 0, nullptr);
            ASSERT_TRUE(pane.view.SetCellMode(true));
        }
        const int32_t status = pane.view.Find(r.text, ovFindNext | ovExFindFuzzy | r.flags);
        EXPECT_EQ(!doc.m_scans.empty(), r.scan);
        if (r.scan) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(Shown(pane), "sel (6,0)-(10,0); caret (10,0)");
        }
        SetFilterInForce(doc, false);
    }
}

TEST(BasicViewFind, TheFuzzyScanStepsOverASelectedClusterWhole)
{
    // Three "e" with a combining acute; the middle one is selected.
    CScanDoc doc;
    // Each letter with its accent takes two units, so the clusters lie at columns 0-2, 3-5 and
    // 6-8, with spaces at 2 and 5.
    doc.Load({u"e\u0301 e\u0301 e\u0301"});
    CTestPaneView pane(doc);
    SetStreamSelection(pane, {3, 0}, {5, 0});
    // Stepping over one unit would start the scan at column 4, between the letter and its accent.
    // The scan has to start behind the whole cluster, and so finds the third one.
    EXPECT_EQ(pane.view.Find(u"e\u0301", ovFindNext | ovExFindFuzzy), 0);
    EXPECT_EQ(Shown(pane), "sel (6,0)-(8,0); caret (8,0)");
    SetStreamSelection(pane, {3, 0}, {5, 0});
    EXPECT_EQ(pane.view.Find(u"e\u0301", ovExFindFuzzy), 0);
    EXPECT_EQ(Shown(pane), "sel (0,0)-(2,0); caret (2,0)");
    // One selected unit steps one unit: the same letter is not found again.
    CScanDoc one;
    one.Load({u"aaa"});
    CTestPaneView p1(one);
    SetStreamSelection(p1, {1, 0}, {2, 0});
    EXPECT_EQ(p1.view.Find(u"a", ovFindNext | ovExFindFuzzy), 0);
    EXPECT_EQ(Shown(p1), "sel (2,0)-(3,0); caret (3,0)");
    SetStreamSelection(p1, {1, 0}, {2, 0});
    EXPECT_EQ(p1.view.Find(u"a", ovExFindFuzzy), 0);
    EXPECT_EQ(Shown(p1), "sel (0,0)-(1,0); caret (1,0)");
}

TEST(BasicViewFind, WrapAroundFromTheTopOfTheNarrowedRange)
{
    CScanDoc doc;
    doc.Load({u"zeta", u"one", u"two", u"three", u"zeta"});
    CTestPaneView pane(doc);
    SetStreamSelection(pane, {0, 1}, {0, 4});
    pane.view.NarrowingOn();
    ASSERT_EQ(doc.GetRestrictTop(0), 1);
    Caret(pane, {0, 1});
    EXPECT_EQ(pane.view.Find(u"zeta", ovFindNext | ovFindAround | ovExFindFuzzy), 1);
    EXPECT_EQ(doc.m_scans, std::vector<std::string>{"(0,1)-(5,3)"}) << "forward from the top: one scan";
    doc.m_scans.clear();
    // The failed find left the caret at the top, so nothing lies before it: the first scan is
    // empty, and wrapping has to search the whole range in the second.
    EXPECT_EQ(pane.view.Find(u"zeta", ovFindAround | ovExFindFuzzy), 1);
    EXPECT_EQ(doc.m_scans, (std::vector<std::string>{"(0,1)-(0,1)", "(0,1)-(5,3)"}))
        << "backward: the whole range in the second scan";
    doc.m_scans.clear();
    Caret(pane, {1, 2});
    EXPECT_EQ(pane.view.Find(u"one", ovFindNext | ovFindAround | ovExFindFuzzy), 0) << "wrapped";
    EXPECT_EQ(Shown(pane), "sel (0,1)-(3,1); caret (3,1)");
    EXPECT_EQ(doc.m_scans, (std::vector<std::string>{"(1,2)-(5,3)", "(0,1)-(1,2)"}));
}

TEST(BasicViewFind, TheRangeFindBetweenTwoPositions)
{
    CPaneDoc doc;
    doc.Load({u"ab ab", u"ab"});
    struct Row {
        uint64_t flags;
        CPointU first, second;
        int32_t status;
        std::string match;
    };
    // A match must lie wholly between the two positions. From (4,0) to (1,1) the text holds the
    // tail of one "ab" and the head of another, so the status is 1. From (1,0) the "ab" at column
    // 0 is cut off and the one at column 3 comes first.
    const Row rows[] = {
        {ovFindNext, {0, 0}, {0, 0}, 0, "(0,0)-(2,0)"},  // forward with both at the origin: the whole document
        {0, {0, 0}, {0, 0}, 1, ""},  // backward with both at the origin: nothing searched
        {ovFindNext, {1, 0}, {2, 1}, 0, "(3,0)-(5,0)"},
        {ovFindNext, {4, 0}, {1, 1}, 1, ""},
        {0, {0, 0}, {2, 1}, 0, "(0,1)-(2,1)"},
        {0, {1, 0}, {1, 1}, 0, "(3,0)-(5,0)"},
        {ovFindNext | ovFindAround, {4, 0}, {1, 1}, 1, ""},  // never wraps
        {ovFindNext | ovExFindFuzzy, {1, 0}, {2, 1}, 0, "(3,0)-(5,0)"},
    };
    for (const Row& r : rows) {
        // Both outputs start at a position that no row expects, so a status of 0 without filled
        // outputs would show up as a mismatch.
        CPointU s{-7, -7}, e{-7, -7};
        SCOPED_TRACE(PosText(r.first) + "-" + PosText(r.second) + " flags " + std::to_string(r.flags));
        EXPECT_EQ(doc.FindScanRange(u"ab", r.flags, r.first, r.second, s, e), r.status);
        EXPECT_EQ(r.status == 0 ? PosText(s) + "-" + PosText(e) : "", r.match);
    }
}

// With no selection, or with a box over several lines, the text is the word around the caret; a
// plain selection gives its own text. fromSel tells the two apart, and whole says if the selected
// text is a full word.
TEST(BasicViewFind, TheWordText)
{
    CPaneDoc doc;
    doc.Load({u"alpha beta", u"gamma_x delta"});
    CTestPaneView pane(doc);
    CPointU top, bottom;
    bool fromSel = true, whole = false;
    Caret(pane, {2, 1});
    EXPECT_EQ(pane.view.GetFindWordText(&top, &bottom, &fromSel, &whole), u"gamma_x") << "'_' is a word character";
    EXPECT_FALSE(fromSel);
    EXPECT_EQ(PosText(top), "(0,1)");
    SetStreamSelection(pane, {1, 0}, {2, 1});
    pane.data().m_bBox = 1;
    EXPECT_EQ(pane.view.GetFindWordText(&top, &bottom, &fromSel, &whole), u"gamma_x") << "a box over lines";
    EXPECT_FALSE(fromSel);
    pane.data().m_bBox = 0;
    SetStreamSelection(pane, {6, 0}, {10, 0});
    EXPECT_EQ(pane.view.GetFindWordText(nullptr, nullptr, &fromSel, &whole), u"beta");
    EXPECT_TRUE(fromSel);
    EXPECT_TRUE(whole);
    SetStreamSelection(pane, {1, 0}, {4, 0});
    EXPECT_EQ(pane.view.GetFindWordText(nullptr, nullptr, &fromSel, &whole), u"lph");
    EXPECT_FALSE(whole);
}

TEST(BasicViewFind, AddNextOccurrenceRefusesAndDropsTheWholeWordBit)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"xcat xcat cat"});
    CTestPaneView pane(doc);
    SetStreamSelection(pane, {1, 0}, {4, 0});
    g_HostSettings.m_bEnableMultiSel = false;
    pane.window.Clear();
    EXPECT_EQ(pane.view.AddNextOccurrence(false, ovFindReplaceOnlyWord, nullptr), 1);
    EXPECT_EQ(Shown(pane), "sel (1,0)-(4,0); caret (4,0)");
    EXPECT_TRUE(pane.window.m_calls.empty());
    g_HostSettings.m_bEnableMultiSel = true;
    std::u16string word;
    // Had the whole-word bit been kept, the next match would be the lone "cat" at column 10. The
    // match at column 6, inside the second "xcat", shows that the bit is dropped when the
    // selection is part of a word.
    EXPECT_EQ(pane.view.AddNextOccurrence(false, ovFindReplaceOnlyWord, &word), 0);
    EXPECT_EQ(word, u"cat");
    EXPECT_EQ(Shown(pane), "multi (6,0)-(9,0) (1,0)-(4,0); sel (6,0)-(9,0); caret (9,0)")
        << "the part of a word is found inside words";

    CPaneDoc empty;
    empty.Load({u""});
    CTestPaneView none(empty);
    EXPECT_EQ(none.view.AddNextOccurrence(false, 0, nullptr), 1) << "an empty document";
}

// GetSearchRange answers true when no range existed before the call and false when one did, and it
// makes one from a selection on the way. HasSearchRange just asks, and counts a selection as
// enough.
TEST(BasicViewFind, TheSearchRangeQueries)
{
    CPaneDoc doc;
    doc.Load({u"alpha beta", u"gamma"});
    CTestPaneView pane(doc);
    Caret(pane, {0, 0});
    EXPECT_FALSE(pane.view.HasSearchRange());
    CBasicDoc::CReplaceRange range;
    EXPECT_TRUE(pane.view.GetSearchRange(range)) << "none existed, and none was made";
    EXPECT_EQ(range.m_ptTop.y, -1);
    SetStreamSelection(pane, {3, 1}, {2, 0});
    EXPECT_TRUE(pane.view.HasSearchRange()) << "a selection and no range yet";
    EXPECT_TRUE(pane.view.GetSearchRange(range));
    EXPECT_EQ(PosText(range.m_ptTop) + PosText(range.m_ptBottom), "(2,0)(3,1)");
    EXPECT_EQ(range.m_pSels, nullptr);
    EXPECT_EQ(range.m_nSelType, 0);
    EXPECT_FALSE(range.m_bCells);
    EXPECT_EQ(SearchRange(pane), "(2,0)-(3,1)") << "the range stays";
    EXPECT_FALSE(pane.view.GetSearchRange(range)) << "it existed";
    pane.view.Deselect();
    EXPECT_TRUE(pane.view.HasSearchRange()) << "the range alone";
}

/// Find word with a selection that gives no word: nothing found, the word and the view
/// as they were, no highlight.
void ExpectFindWordFindsNothing(CPaneDoc& doc, CTestPaneView& pane)
{
    const std::string before = Shown(pane);
    // The marker text shows whether FindWord writes to its output when it finds nothing: an empty
    // string stored there would fail the check too.
    std::u16string word = u"untouched";
    EXPECT_EQ(pane.view.FindWord(true, 0, &word), 1);
    EXPECT_EQ(word, u"untouched");
    EXPECT_EQ(Shown(pane), before);
    EXPECT_EQ(doc.m_bFindHiliteOn, 0);
}

// The limit is 0x10000 units. A longer selection must be refused, not searched by its first part;
// the two equal lines would give such a search a match.
TEST(BasicViewFind, ASelectionBeyondTheWordLimitIsNoWord)
{
    std::u16string longLine(70000, u'a');
    CPaneDoc doc;
    doc.Load({longLine, longLine});
    CTestPaneView pane(doc);
    SetStreamSelection(pane, {0, 0}, {70000, 0});
    pane.window.Clear();
    const std::string before = Shown(pane);
    ExpectFindWordFindsNothing(doc, pane);
    EXPECT_TRUE(pane.window.m_calls.empty());
    EXPECT_EQ(pane.view.AddNextOccurrence(false, 0, nullptr), 1);
    EXPECT_EQ(Shown(pane), before);
    // At the limit the whole text is searched.
    const std::u16string limitLine = u"b" + std::u16string(0x10000, u'a') + u"b";
    CPaneDoc limit;
    limit.Load({limitLine, limitLine});
    CTestPaneView atLimit(limit);
    SetStreamSelection(atLimit, {1, 0}, {0x10001, 0});
    std::u16string word;
    EXPECT_EQ(atLimit.view.FindWord(true, 0, &word), 0);
    EXPECT_EQ(word.size(), 0x10000u);
    EXPECT_EQ(Shown(atLimit), "sel (1,1)-(65537,1); caret (65537,1)");
}

// A find text ends at its first U+0000 unit: a selection holding one gives no word, so the
// word commands never search for the text before the unit (the copy of a selection to the find
// box refuses such a text on its own road, see the find state tests).
TEST(BasicViewFind, ASelectionHoldingANulUnitIsNoWord)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    // Built from a count and a character, because a string made from the literal u"\0" would stop
    // at its first unit and be empty.
    const std::u16string Nul(1, u'\0');
    struct CRow {
        const char* name;
        // The last line is a bare "ab" in each row. Where "ab" stands before the U+0000 unit, a
        // search text cut off at the unit would match that line and move the selection.
        std::vector<std::u16string> lines;
        CPointU anchor, end;
        bool multi;  ///< the selection is the first of a multi-selection
    };
    const CRow rows[] = {
        {"one_line_nul_at_the_start", {Nul + u"ab", u"ab"}, {0, 0}, {3, 0}, false},
        {"one_line_nul_in_the_middle", {u"ab" + Nul + u"c", u"ab"}, {0, 0}, {4, 0}, false},
        {"one_line_nul_at_the_end", {u"ab" + Nul, u"ab"}, {0, 0}, {3, 0}, false},
        {"several_lines", {u"ab" + Nul, u"c", u"ab"}, {0, 0}, {1, 1}, false},
        {"a_multi_selection", {u"ab" + Nul + u"c", u"ab"}, {0, 0}, {4, 0}, true},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CPaneDoc doc;
        doc.Load(row.lines);
        CTestPaneView pane(doc);
        SetStreamSelection(pane, row.anchor, row.end);
        if (row.multi)
            pane.data().m_pSelArray = new std::vector<CSel>{MakeSel(row.anchor, row.end, row.end)};
        // Starts as false so that true must come from the call: the empty text is the selection's
        // answer, not a missing word at the caret.
        bool fromSel = false;
        EXPECT_EQ(pane.view.GetFindWordText(nullptr, nullptr, &fromSel, nullptr), u"");
        EXPECT_TRUE(fromSel);
        const std::string before = Shown(pane);
        ExpectFindWordFindsNothing(doc, pane);
        EXPECT_EQ(pane.view.AddNextOccurrence(false, 0, nullptr), 1);
        EXPECT_EQ(Shown(pane), before);
        std::u16string word = u"untouched";
        // Unlike FindWord, this command writes its output even when it finds nothing, so the
        // marker is replaced by an empty string.
        EXPECT_EQ(pane.view.SelectAllOccurrences(0, nullptr, &word), 1);
        EXPECT_EQ(word, u"");
        EXPECT_EQ(Shown(pane), before);
    }
}

// ---- the model check -------------------------------------------------------------------

/// The occurrences of one word in a text of words from a small set, in document order.
struct COccurrenceModel {
    struct Range {
        CPointU start, end;
    };
    std::vector<std::vector<std::u16string>> words;  // per line
    // Walks each line and adds up the word lengths. In "foo quux foo" the words start at 0, 4 and
    // 9, so Of("foo") gives 0-3 and 9-12. Indexes into the result stay valid in the model check
    // because its text does not change.
    std::vector<Range> Of(const std::u16string& w) const
    {
        std::vector<Range> out;
        for (size_t y = 0; y < words.size(); ++y) {
            int32_t x = 0;
            for (const std::u16string& t : words[y]) {
                if (t == w)
                    out.push_back({{x, int64_t(y)}, {x + int32_t(t.size()), int64_t(y)}});
                // The 1 is the single space between words, so the test must join the words of a
                // line with exactly one space.
                x += int32_t(t.size()) + 1;
            }
        }
        return out;
    }
};

bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

TEST(BasicViewFind, ModelOfAddNextOccurrenceAndFindWord)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    // No word contains another and spaces set them apart, so a search for plain text finds the
    // same places as the model's comparison of whole words.
    const std::u16string vocabulary[] = {u"foo", u"bar", u"quux"};
    std::mt19937 rng(183);
    COccurrenceModel model;
    std::vector<std::u16string> lines;
    for (int y = 0; y < 12; ++y) {
        std::vector<std::u16string> ws;
        std::u16string line;
        const int n = 1 + int(rng() % 6);
        for (int i = 0; i < n; ++i) {
            ws.push_back(vocabulary[rng() % 3]);
            line += (i ? u" " : u"") + ws.back();
        }
        model.words.push_back(ws);
        lines.push_back(line);
    }
    CPaneDoc doc;
    doc.Load(lines);
    CTestPaneView pane(doc);

    // The model's view: the word, its selected occurrences (indexes into Of(word)), the
    // primary occurrence and the caret.
    std::u16string word;
    std::vector<size_t> multi;  // ascending indexes
    long primary = -1;          // index of the plain or primary selection, -1: caret only
    CPointU caret{0, 0};
    // Captures by reference, so each call describes the model's current state. Entries come out in
    // reverse, because the view stores the bottom-most selection first.
    auto expected = [&] {
        const auto occ = model.Of(word);
        std::string s;
        if (multi.size() > 1) {
            s += "multi";
            for (auto it = multi.rbegin(); it != multi.rend(); ++it)
                s += " " + PosText(occ[*it].start) + "-" + PosText(occ[*it].end);
            s += "; ";
        }
        if (primary >= 0)
            s += "sel " + PosText(occ[size_t(primary)].start) + "-" + PosText(occ[size_t(primary)].end) + "; ";
        return s + "caret " + PosText(caret);
    };
    for (int step = 0; step < 2000; ++step) {
        const int op = int(rng() % 6);
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        if (op == 0 || (primary < 0 && op >= 3)) {
            // Select one occurrence of a random word, as a double click would.
            word = vocabulary[rng() % 3];
            const auto occ = model.Of(word);
            if (occ.empty())
                continue;
            const size_t i = rng() % occ.size();
            pane.view.Deselect();
            SetStreamSelection(pane, occ[i].start, occ[i].end);
            multi.clear();
            primary = long(i);
            caret = occ[i].end;
        } else if (op == 1) {
            // The caret inside a word: add next occurrence selects that word.
            const size_t y = rng() % model.words.size();
            const size_t k = rng() % model.words[y].size();
            int32_t x = 0;
            for (size_t j = 0; j < k; ++j)
                x += int32_t(model.words[y][j].size()) + 1;
            word = model.words[y][k];
            Caret(pane, {x + 1, int64_t(y)});
            ASSERT_EQ(pane.view.AddNextOccurrence(false, ovFindReplaceCase, nullptr), 0);
            const auto occ = model.Of(word);
            multi.clear();
            for (size_t i = 0; i < occ.size(); ++i)
                if (occ[i].start.x == x && occ[i].start.y == int64_t(y))
                    primary = long(i);
            caret = occ[size_t(primary)].end;
        } else if (op == 2 || op == 3) {
            // Add next occurrence, with skip for op 3.
            const bool skip = op == 3;
            // With six occurrences and the primary at index 3, the plain command adds index 4 and
            // skip adds index 5. With the primary at 4, skip just moves to 5 and the status is 1.
            // The search does not wrap to the start.
            const auto occ = model.Of(word);
            if (multi.empty())
                multi.push_back(size_t(primary));
            // The search goes on from the primary, which lies below the last entry of multi after
            // a skip that moved without adding.
            const size_t last = size_t(primary);
            int32_t want = 1;
            // Without an addition the caret stays at the bottom-most selection (where the
            // command put it first) or at the occurrence the skip moved to.
            caret = occ[multi.back()].end;
            if (!skip && last + 1 < occ.size()) {
                multi.push_back(last + 1);
                primary = long(last + 1);
                want = 0;
                caret = occ[last + 1].end;
            } else if (skip && last + 2 < occ.size()) {
                multi.push_back(last + 2);
                primary = long(last + 2);
                want = 0;
                caret = occ[last + 2].end;
            } else if (skip && last + 1 < occ.size()) {
                primary = long(last + 1);  // moved, nothing added
                caret = occ[last + 1].end;
            }
            // Nothing was added to a lone selection, so it stays a plain one, and even the move
            // made by a skip is taken back.
            if (multi.size() == 1) {
                primary = long(multi.front());
                caret = occ[multi.front()].end;
            }
            ASSERT_EQ(pane.view.AddNextOccurrence(skip, ovFindReplaceCase, nullptr), want);
            if (multi.size() == 1)
                multi.clear();
        } else {
            // Find word forward (4) or backward (5) from a plain selection.
            if (!multi.empty())
                continue;
            const bool next = op == 4;
            const auto occ = model.Of(word);
            // Signed, so that going back from index 0 gives -1, which the next line reads as not
            // found. An unsigned index would wrap to a huge value.
            long want = next ? primary + 1 : primary - 1;
            const bool found = want >= 0 && want < long(occ.size());
            ASSERT_EQ(pane.view.FindWord(next, ovFindReplaceCase, nullptr), found ? 0 : 1);
            if (found) {
                primary = want;
                caret = occ[size_t(primary)].end;
            }
        }
        ASSERT_EQ(Shown(pane), expected());
        if (pane.data().m_pSelArray)
            for (size_t i = 1; i < pane.data().m_pSelArray->size(); ++i) {
                // The array runs from the bottom of the document upwards, so the entry before
                // another must start later in the text, as in "(6,0)-(9,0) (1,0)-(4,0)".
                const CSel& lower = (*pane.data().m_pSelArray)[i - 1];
                const CSel& upper = (*pane.data().m_pSelArray)[i];
                ASSERT_TRUE(Before({upper.m_nStartPos, upper.m_nStartLine}, {lower.m_nStartPos, lower.m_nStartLine}));
            }
    }
}

}  // namespace
