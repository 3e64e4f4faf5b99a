// The pane object's find-all commands over a real document object: their edge cases as one
// table (count and the highlight, selection-only counting, bookmarks, whole words of select
// all occurrences, the primary selection, nothing found, a bad expression, filter bookmarks,
// frequent items of several documents), extract inside the selection, the items of each
// selection shape, frequent items refusing bad arguments before collecting, the two mended faults
// (memory running out while frequent items are collected, a filter that cannot be taken
// away again), and a seeded model check of select all and count against a naive scan.

#include "core/document/colour/colour_state.h"
#include "core/document/frequency/collect_words.h"
#include "core/search/find_flags.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// As int32_t these codes are negative because their top bit is set. A failed call can therefore be
// told from the two ordinary answers of the find commands, 0 for done and 1 for nothing found. The
// cast is needed because the literals do not fit a signed 32-bit value.
constexpr int32_t NoSelection = int32_t(0xA0000012u);
constexpr int32_t NotAvailable = int32_t(0x80004001u);
constexpr int32_t OutOfMemory = int32_t(0x8007000Eu);
constexpr int32_t Failed = int32_t(0x80004005u);

/// A document the large-file model holds.
class CLargeFileDoc : public CPaneDoc {
public:
    // Overriding this one question is enough to make a document count as a large file, so a test
    // needs no large text to reach the refusal.
    bool HeldByLargeFileModel() const override { return true; }
};

// The selection goes first, so that what Shown reports afterwards is the caret alone. A step can
// call this after a select all without old matches leaking into its result.
void Caret(CTestPaneView& pane, CPointU at)
{
    pane.view.Deselect();
    pane.view.SetLogicalCaretData(at, false);
}

/// What the user sees of the selection: every selection of the multi-selection (storage
/// order), the plain selection and the caret.
std::string Shown(CTestPaneView& pane)
{
    // The result is one line that can be compared as a whole, such as "multi (7,0)-(12,0)
    // (0,0)-(5,0); sel (0,0)-(5,0); caret (5,0)". Positions read (column,line), both from zero.
    const CViewData& d = pane.data();
    std::string s = SelArrayShown(d);
    // The plain selection appears only while m_bSel is set, so stale end points left by an earlier
    // selection cannot make two equal states look different.
    if (d.m_bSel)
        s += "sel " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd) + (d.m_bBox ? " box" : "") + "; ";
    return s + "caret " + PosText(d.m_ptLogicalCaret);
}

// Tells the kept search range as text, so that tests can see whether a command left one behind,
// removed its own or touched an older one.
std::string SearchRange(CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    // A start line of -1 is the mark for no range; the end point is not looked at then.
    return d.m_ptSearchStart.y == -1 ? "none" : PosText(d.m_ptSearchStart) + "-" + PosText(d.m_ptSearchEnd);
}

std::string Bookmarks(CPaneDoc& doc)
{
    std::string s;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        if (doc.IsBookmarkLine(y))
            s += std::to_string(y) + " ";
    return s;
}

// Narrows each UTF-16 unit to one char, which keeps ASCII text as it is. The expected literals
// compared with it are ASCII; lists holding other characters are compared as UTF-16 through
// ListRows.
std::string Utf8(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

/// The text with its CR units left out (heading lines end in the document's own line end).
std::string NoCr(const std::u16string& text)
{
    std::string s;
    for (const char16_t c : text)
        if (c != u'\r')
            s += char(c);
    return s;
}

/// The output's lines without their line ends, sorted.
std::vector<std::string> SortedRows(CPaneDoc& output)
{
    // Sorting makes the comparison independent of the order of items with equal counts: "b,2"
    // before "a,2" in the output still gives {"a,2", "b,2"}.
    std::vector<std::string> rows;
    std::string row;
    for (const char c : NoCr(output.GetText())) {
        if (c == '\n') {
            rows.push_back(row);
            row.clear();
        } else {
            row += c;
        }
    }
    // A last line without a line end still counts as a row. After a final line end the row is
    // empty, and adding it would put a false blank entry first in the sorted list.
    if (!row.empty())
        rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Sets only the text to find; the other fields keep the defaults of the type.
CFilterDlgItem Condition(const std::u16string& find)
{
    CFilterDlgItem item;
    item.m_strFind = find;
    return item;
}

// One row of the table: the text to load and the steps to run on it. The check is a void function,
// so a failing ASSERT inside it ends that case alone and the loop goes on with the next one.
struct CEdgeCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::function<void(CPaneDoc& doc, CTestPaneView& pane)> check;
};

TEST(BasicViewFindAll, EdgeCases)
{
    // The test changes a global setting, so the guard comes before the change. A case that
    // switches the option off must switch it on again itself, since the guard spans the whole
    // table and the later cases rely on it.
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    const std::vector<CEdgeCase> cases = {
        {"an empty count leaves the highlight",
         {u"alpha beta alpha"},
         [](CPaneDoc& doc, CTestPaneView& pane) {
             // Results start at -1, a value no count can have, so a command that forgets to write
             // its result is noticed even where 0 is expected.
             int64_t count = -1;
             ASSERT_EQ(pane.view.Count(u"alpha", ovFindNext, &count, nullptr), 0);
             EXPECT_EQ(count, 2);
             ASSERT_EQ(doc.m_bFindHiliteOn, 1);
             // The flag alone would not show a highlight that was rebuilt with the same state. The
             // epoch taken here must still be the same after the empty count.
             const uint64_t epoch = doc.ColourState().m_nEpoch;
             pane.view.Count(u"", ovFindNext, &count, nullptr);
             EXPECT_EQ(count, 0);
             EXPECT_EQ(doc.m_bFindHiliteOn, 1);
             EXPECT_EQ(doc.ColourState().m_nEpoch, epoch) << "the highlight untouched";
         }},
        {"a selection-only count counts inside the selection and leaves no range",
         {u"alpha beta alpha", u"alpha"},
         [](CPaneDoc&, CTestPaneView& pane) {
             int64_t count = -1, lines = -1;
             Caret(pane, {0, 0});
             // A caret without a selection gives nothing to search in. The call is refused, and
             // count must come back as 0 and not keep its -1.
             EXPECT_EQ(pane.view.Count(u"alpha", ovFindReplaceSelOnly, &count, &lines), NoSelection);
             EXPECT_EQ(count, 0);
             SelectStreamAlone(pane, {3, 0}, {3, 1});
             const std::string before = Shown(pane);
             EXPECT_EQ(pane.view.Count(u"alpha", ovFindReplaceSelOnly, &count, &lines), 0);
             EXPECT_EQ(count, 1) << "only the second alpha of line 0 lies inside";
             EXPECT_EQ(lines, 1);
             // Counting inside a selection needs a range for the search, but none may be left
             // afterwards, or the next selection-only command would work on it.
             EXPECT_EQ(SearchRange(pane), "none");
             EXPECT_EQ(Shown(pane), before);
             // A range there before stays.
             ASSERT_TRUE(pane.view.CopySelToSearchSel());
             // With the selection gone, the range copied from it is the only limit left. The count
             // of 1 shows that it is used, and the check below that a count does not remove a
             // range it did not make.
             pane.view.Deselect();
             EXPECT_EQ(pane.view.Count(u"alpha", ovFindReplaceSelOnly, &count, &lines), 0);
             EXPECT_EQ(count, 1);
             EXPECT_EQ(SearchRange(pane), "(3,0)-(3,1)");
         }},
        {"bookmark all marks each line with matches once",
         {u"alpha alpha", u"beta", u"x alpha"},
         [](CPaneDoc& doc, CTestPaneView& pane) {
             int64_t count = -1, lines = -1;
             EXPECT_EQ(pane.view.BookmarkAllFound(u"alpha", ovFindNext, &count, &lines), 0);
             EXPECT_EQ(lines, 2);
             EXPECT_EQ(Bookmarks(doc), "0 2 ");
             EXPECT_EQ(doc.m_nBookmarks.load(), 2);
             EXPECT_TRUE(pane.window.Called("OnTextEdited"));
             EXPECT_EQ(pane.view.BookmarkAllFound(u"alpha", ovFindNext, &count, &lines), 0);
             EXPECT_EQ(doc.m_nBookmarks.load(), 2) << "a second time marks nothing twice";
             // Forgets the calls recorded so far; the OnTextEdited of the earlier bookmarking
             // would otherwise satisfy the check meant for the refusal.
             pane.window.Clear();
             EXPECT_EQ(pane.view.BookmarkAllFound(u"alpha", ovFindReplaceSelOnly, &count, nullptr), NoSelection);
             EXPECT_FALSE(pane.window.Called("OnTextEdited")) << "the refusal tells the window nothing";
         }},
        {"select all occurrences drops whole words for a part of a word",
         {u"alpha alph alpha"},
         [](CPaneDoc&, CTestPaneView& pane) {
             int64_t count = -1;
             std::u16string word;
             // Columns 0 to 4 take "alph" out of "alpha", so the selection ends inside a word.
             // Matching whole words would miss the very text selected; the plain search finds it
             // at 0, 6 and 11.
             SelectStreamAlone(pane, {0, 0}, {4, 0});
             EXPECT_EQ(pane.view.SelectAllOccurrences(ovFindReplaceOnlyWord, &count, &word), 0);
             EXPECT_EQ(Utf8(word), "alph");
             EXPECT_EQ(count, 3);
             // Columns 6 to 10 are the middle word itself, with a blank on both sides. The
             // whole-word bit holds here and the longer words at 0 and 11 do not match.
             SelectStreamAlone(pane, {6, 0}, {10, 0});
             EXPECT_EQ(pane.view.SelectAllOccurrences(ovFindReplaceOnlyWord, &count, &word), 0);
             EXPECT_EQ(count, 1) << "a whole word keeps whole-word matching";
             // The previous call replaced the selection with its matches, so the word is selected
             // anew. Only the missing flag then differs from the call before, and the count goes
             // from 1 to 3.
             SelectStreamAlone(pane, {6, 0}, {10, 0});
             EXPECT_EQ(pane.view.SelectAllOccurrences(0, &count, &word), 0);
             EXPECT_EQ(count, 3) << "without the caller's whole-word bit";
         }},
        {"select all occurrences refuses without the option or text",
         {u"alpha  alpha"},
         [](CPaneDoc&, CTestPaneView& pane) {
             int64_t count = -1;
             CPaneDoc empty;
             // A document of one empty line has no word at the caret to search for. The answer is
             // 1, nothing found, and not an error code.
             empty.Load({u""});
             CTestPaneView nothing(empty);
             EXPECT_EQ(nothing.view.SelectAllOccurrences(0, &count, nullptr), 1) << "an empty document";
             EXPECT_EQ(count, 0);
             g_HostSettings.m_bEnableMultiSel = false;
             // The caret stands inside the first word, so there is a word to find, and the answer
             // of 1 can come only from the option being off.
             Caret(pane, {1, 0});
             EXPECT_EQ(pane.view.SelectAllOccurrences(0, &count, nullptr), 1);
             EXPECT_EQ(Shown(pane), "caret (1,0)");
             // The same call with the option on must succeed. This also restores the setting that
             // the remaining cases of the table need.
             g_HostSettings.m_bEnableMultiSel = true;
             EXPECT_EQ(pane.view.SelectAllOccurrences(0, &count, nullptr), 0);
             EXPECT_EQ(count, 2);
             // Without a selection the word at the caret is taken. Its matches are stored from the
             // last to the first, while the match around the caret becomes the plain selection and
             // the caret moves to its end.
             EXPECT_EQ(Shown(pane), "multi (7,0)-(12,0) (0,0)-(5,0); sel (0,0)-(5,0); caret (5,0)");
         }},
        {"select all found: the primary is the first match ending at or after the caret, else the top one",
         {u"ab x ab", u"ab z"},
         [](CPaneDoc&, CTestPaneView& pane) {
             int64_t count = -1, lines = -1;
             // The matches are the same for each caret position; only the primary one changes. The
             // storage order runs from the bottom match to the top one.
             const std::string multi = "multi (0,1)-(2,1) (5,0)-(7,0) (0,0)-(2,0); ";
             for (const auto& [caret, primary] :
                  std::vector<std::pair<CPointU, std::string>>{{{0, 0}, "sel (0,0)-(2,0); caret (2,0)"},
                                                               {{2, 0}, "sel (0,0)-(2,0); caret (2,0)"},
                                                               {{3, 0}, "sel (5,0)-(7,0); caret (7,0)"},
                                                               {{0, 1}, "sel (0,1)-(2,1); caret (2,1)"},
                                                               {{2, 1}, "sel (0,1)-(2,1); caret (2,1)"},
                                                               // After the last match: none qualifies.
                                                               {{4, 1}, "sel (0,0)-(2,0); caret (2,0)"}}) {
                 // Sets the caret anew and drops the matches of the previous round, since the
                 // command moves the caret to the end of the match it chose.
                 Caret(pane, caret);
                 EXPECT_EQ(pane.view.SelectAllFound(u"ab", ovFindNext, &count, &lines), 0);
                 EXPECT_EQ(count, 3);
                 EXPECT_EQ(lines, 2);
                 EXPECT_EQ(Shown(pane), multi + primary) << PosText(caret);
             }
             EXPECT_TRUE(pane.window.Called("OnCaretMoved 1"));
         }},
        {"select all found that finds nothing keeps the selection; a bad expression passes",
         {u"ab x ab"},
         [](CPaneDoc& doc, CTestPaneView& pane) {
             int64_t count = -1;
             // The selected "x" is something to lose: if the command cleared the selection before
             // it knew that there were matches, the comparison below would show it.
             SelectStreamAlone(pane, {3, 0}, {4, 0});
             const std::string before = Shown(pane);
             EXPECT_EQ(pane.view.SelectAllFound(u"zz", ovFindNext, &count, nullptr), 1);
             EXPECT_EQ(count, 0);
             EXPECT_EQ(Shown(pane), before);
             long long n = 0;
             // The document's own search is asked first which code a bad expression gives, so the
             // test does not fix the number. The pane commands must pass that same code on
             // unchanged.
             const int32_t bad = doc.FindAll(u"(", ovFindReplaceRegExp, &n, nullptr, nullptr, nullptr);
             // Makes sure the code is a real failure. If it were 0 or 1, the comparisons below
             // would mistake an ordinary answer for the error passed on.
             ASSERT_LT(bad, 0);
             EXPECT_EQ(pane.view.SelectAllFound(u"(", ovFindNext | ovFindReplaceRegExp, &count, nullptr), bad);
             EXPECT_EQ(Shown(pane), before);
             EXPECT_EQ(pane.view.Count(u"(", ovFindReplaceRegExp, &count, nullptr), bad);
             // The selection from the steps above would make a selection-only search possible, so
             // it is removed to reach the refusal.
             Caret(pane, {0, 0});
             EXPECT_EQ(pane.view.SelectAllFound(u"ab", ovFindReplaceSelOnly, &count, nullptr), NoSelection);
         }},
        {"select all found inside a selection keeps the range it made",
         {u"ab ab ab"},
         [](CPaneDoc&, CTestPaneView& pane) {
             int64_t count = -1;
             // The matches lie at 0, 3 and 6. The selection from 2 to 8 leaves out the first, so
             // two are found.
             SelectStreamAlone(pane, {2, 0}, {8, 0});
             EXPECT_EQ(pane.view.SelectAllFound(u"ab", ovFindReplaceSelOnly, &count, nullptr), 0);
             EXPECT_EQ(count, 2);
             // Here the range stays, unlike after a count: the command replaces the selection with
             // the matches, and the range is what still tells where the search was confined.
             EXPECT_EQ(SearchRange(pane), "(2,0)-(8,0)");
         }},
        {"filter bookmark on an unfiltered document leaves it unfiltered",
         {u"alpha", u"beta", u"alpha beta", u"gamma"},
         [](CPaneDoc& doc, CTestPaneView& pane) {
             long count = -1;
             EXPECT_EQ(pane.view.FilterBookmark({Condition(u"alpha")}, 0, 0, &count), 0);
             EXPECT_EQ(count, 2);
             EXPECT_EQ(Bookmarks(doc), "0 2 ");
             EXPECT_FALSE(doc.IsFilterApplied());
             for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
                 EXPECT_FALSE(doc.IsHiddenLine(y)) << y;
             // With a filter in force before, the new one stays.
             ASSERT_EQ(pane.view.Filter(u"a", 0, 0, 0, nullptr), 0);
             EXPECT_EQ(pane.view.FilterBookmark({Condition(u"gamma")}, 0, 0, &count), 0);
             EXPECT_EQ(Bookmarks(doc), "0 2 3 ");
             EXPECT_TRUE(doc.IsFilterApplied());
             EXPECT_TRUE(doc.IsHiddenLine(0));
         }},
        {"frequent items of several documents with one in large-file mode write nothing",
         {u"b a b"},
         [](CPaneDoc& doc, CTestPaneView& pane) {
             CPaneDoc other, output;
             other.Load({u"a c"});
             output.Load({u""});
             CLargeFileDoc large;
             large.Load({u"a"});
             // The large document stands between two ordinary ones, so a check made only on the
             // first or the last entry of the list would not catch it.
             const std::vector<CBasicDoc*> docs = {&doc, &large, &other};
             EXPECT_EQ(pane.view.ExtractFrequent(output, ovFindReplaceOpenDoc, 1, nullptr, 10, 1, &docs),
                       NotAvailable);
             // The refusal concerns the whole request. Items of the first document must not reach
             // the output, and the output must not count as changed.
             EXPECT_EQ(Utf8(output.GetText()), "");
             EXPECT_FALSE(output.m_bModified);
             // Asking for several documents without handing over a list is an invalid argument.
             // The cast to unsigned lets the result be compared with the literal.
             EXPECT_EQ(uint32_t(pane.view.ExtractFrequent(output, ovFindReplaceOpenDoc, 1, nullptr, 10, 1, nullptr)),
                       0x80070057u);
             // Without the large one: every item of both, the most frequent first.
             const std::vector<CBasicDoc*> two = {&doc, &other};
             EXPECT_EQ(pane.view.ExtractFrequent(output, ovFindReplaceOpenDoc, 1, nullptr, 10, 1, &two), 0);
             // "b a b" gives b twice and a once, "a c" gives a and c once. Added up over both
             // documents this is a 2, b 2 and c 1.
             EXPECT_EQ(SortedRows(output), (std::vector<std::string>{"a,2", "b,2", "c,1"}));
         }},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Document and pane are new for each case, so text, bookmarks, filters and ranges do not
        // carry over. The pane is declared after its document and is therefore destroyed before
        // it.
        CPaneDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        c.check(doc, pane);
    }
}

TEST(BasicViewFindAll, ExtractInsideTheSelectionAndABatch)
{
    CPaneDoc doc, output;
    doc.Load({u"alpha 1", u"beta 2", u"alpha 3", u"gamma"});
    output.Load({u""});
    CTestPaneView pane(doc);
    int64_t count = -1, lines = -1;
    // Without a selection or a kept range the selection-only extract is refused, before the case
    // with a real selection is tried on the same pane.
    Caret(pane, {0, 0});
    EXPECT_EQ(pane.view.Extract(u"alpha", nullptr, ovFindNext | ovFindReplaceSelOnly, output, &count, 0, 0, nullptr,
                                nullptr, &lines),
              NoSelection);
    SelectStreamAlone(pane, {0, 1}, {0, 3});
    EXPECT_EQ(pane.view.Extract(u"alpha", nullptr, ovFindNext | ovFindReplaceSelOnly, output, &count, 0, 0, nullptr,
                                nullptr, &lines),
              0);
    EXPECT_EQ(count, 1);
    // The numbers written count from one, so line index 2 appears as "(3)".
    EXPECT_EQ(NoCr(output.GetText()), "(3): alpha 3\n") << "the line number before each extracted line";
    EXPECT_EQ(SearchRange(pane), "none") << "the range it made goes";
    EXPECT_EQ(pane.view.Extract(u"alpha", nullptr, ovFindNext, output, &count, 0, 0, nullptr, nullptr, &lines), 0);
    EXPECT_EQ(count, 2);
    // The output holds just the two new rows. The row of the extract before it is gone, so each
    // extract replaces the text of the output and does not append to it.
    EXPECT_EQ(NoCr(output.GetText()), "(1): alpha 1\n(3): alpha 3\n");

    const std::vector<CBasicDoc::CMultiItem> items = {{u"beta", u"", 0}, {u"gamma", u"", 0}};
    // $(Find) in the heading becomes the text of the item whose rows follow. With ovFindLineOnly
    // the rows come without their number, and the count is the sum over both items.
    EXPECT_EQ(pane.view.ExtractMulti(items, false, ovFindNext | ovFindLineOnly, output, &count, 0, 0, nullptr,
                                     u"== $(Find) =="),
              0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(NoCr(output.GetText()), "== beta ==\nbeta 2\n== gamma ==\ngamma\n");
}

TEST(BasicViewFindAll, MemoryRunningOutWhileItemsAreCollectedWritesNothing)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc, output;
    std::vector<std::u16string> lines;
    // The letters after each w run from a to t and from a to g, so no second w arises. Each line
    // has exactly two matches, which makes the 2,000 selections expected below.
    for (int i = 0; i < 1000; ++i)
        lines.push_back(u"x w" + std::u16string(1, char16_t(u'a' + i % 20)) + u" y w" +
                        std::u16string(1, char16_t(u'a' + i % 7)) + u" z");
    doc.Load(lines);
    output.Load({u""});
    CTestPaneView pane(doc);
    // The items of 2,000 selections: the list of their ranges and the items outgrow 16 KiB.
    int64_t count = 0;
    ASSERT_EQ(pane.view.SelectAllFound(u"w", ovFindNext | ovFindReplaceCase, &count, nullptr), 0);
    ASSERT_EQ(count, 2000);
    const std::string selections = Shown(pane);
    // Runs both ways of collecting, first from the ranges of the selection and then from the whole
    // document, since both must survive a refused allocation.
    for (const uint64_t flags : {ovFindReplaceSelOnly, uint64_t(0)}) {
        int32_t status = 0;
        {
            // The limit holds just for the one call. It ends with this block, so the strings built
            // by the checks below can be allocated again.
            CFailLargeAllocations fail(16 * 1024);
            status = pane.view.ExtractFrequent(output, flags, 1, nullptr, 10, 1, nullptr);
        }
        EXPECT_EQ(status, OutOfMemory) << flags;
        EXPECT_EQ(Utf8(output.GetText()), "") << flags;
        EXPECT_FALSE(output.m_bModified) << flags;
        // The selections are compared too: a command that gives up halfway must not have reordered
        // or dropped any of them.
        EXPECT_EQ(Shown(pane), selections) << flags;
    }
    // The command works again once memory is there.
    EXPECT_EQ(pane.view.ExtractFrequent(output, ovFindReplaceSelOnly, 1, nullptr, 3, 1, nullptr), 0);
    EXPECT_NE(Utf8(output.GetText()), "");
}

/// 1,000 lines of "x", a word of 20, "y" and "z" in doc; an empty output document.
void LoadItemLines(CPaneDoc& doc, CPaneDoc& output)
{
    // Each of x, y and z occurs 1,000 times, while the 20 other words share the lines at 50 each.
    // The most frequent items are thus a tie of three with a wide gap below them.
    std::vector<std::u16string> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(u"x w" + std::u16string(1, char16_t(u'a' + i % 20)) + u" y z");
    doc.Load(lines);
    output.Load({u""});
}

TEST(BasicViewFindAll, FrequentItemsRefuseBadArgumentsBeforeCollectingAnything)
{
    CPaneDoc doc, output;
    LoadItemLines(doc, output);
    CTestPaneView pane(doc);
    // The argument or state a row varies, and the code it must give. Here ownDocument passes the
    // source itself as the output, and outputReading marks the output as still loading.
    struct CCase {
        const char* name;
        bool ownDocument;
        bool outputReading;
        int32_t lines;
        uint8_t csvMode;
        uint32_t want;
    };
    // Each row departs in one point from a call that would be accepted, with 10 lines, mode 1 and
    // a separate output. A refusal can thus be put down to that one point.
    const CCase cases[] = {
        {"no line to write", false, false, 0, 1, 0x80070057u},
        {"a negative line count", false, false, -5, 1, 0x80070057u},
        {"the pane's own document as output", true, false, 10, 1, 0x80070057u},
        {"no separated-values mode", false, false, 10, 0, 0x80070057u},
        {"a mode that does not exist", false, false, 10, 250, 0x80070057u},
        {"an output still reading", false, true, 10, 1, 0x80004005u},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is shared by the rows, so the mark is written for each of them and cleared
        // again after the call.
        output.m_bReading = c.outputReading ? 1 : 0;
        int32_t status = 0;
        {
            // Collecting the whole document would need more than this: a refusal proves
            // that nothing was collected first.
            CFailLargeAllocations fail(16 * 1024);
            status = pane.view.ExtractFrequent(c.ownDocument ? doc : output, 0, 1, nullptr, c.lines, c.csvMode,
                                               nullptr);
        }
        output.m_bReading = 0;
        EXPECT_EQ(uint32_t(status), c.want);
        EXPECT_EQ(Utf8(output.GetText()), "");
        EXPECT_FALSE(output.m_bModified);
        // Matters most for the row that names the source as its own output: the refusal must come
        // before the text is replaced.
        EXPECT_FALSE(doc.m_bModified);
    }
}

TEST(BasicViewFindAll, AFilterThatCannotBeTakenAwayAgainIsReportedAndReturned)
{
    CPaneDoc doc;
    doc.Load({u"alpha", u"beta", u"alpha"});
    CTestPaneView pane(doc);
    // Makes the step that takes the filter away report this failure. Finding and bookmarking the
    // lines still go through, so the test sees what happens when only the last step fails.
    pane.view.m_nFilterRemovalFailsForTest = Failed;
    long count = -1;
    EXPECT_EQ(pane.view.FilterBookmark({Condition(u"alpha")}, 0, 0, &count), Failed);
    EXPECT_EQ(count, 2);
    // The window gets the code as an unsigned decimal number. For Failed that is 2147500037, so
    // the text is built from the cast value and not from the negative one.
    EXPECT_TRUE(pane.window.Called("ReportError " + std::to_string(uint32_t(Failed))));
    EXPECT_EQ(Bookmarks(doc), "0 2 ") << "the bookmarks stay";
    EXPECT_TRUE(doc.IsFilterApplied()) << "the document really stays filtered";
    // The bookmarks did change, so the window must hear of it even though the command as a whole
    // ends with an error.
    EXPECT_TRUE(pane.window.Called("OnTextEdited"));
}

// ---- model check ------------------------------------------------------------------------

struct CMatch {
    // The match covers start up to but not including end. Both lie on one line, since the naive
    // scan works line by line.
    CPointU start, end;
};

// Letters are enough here, because the model's text is made of a, b, their capitals and blanks.
bool IsWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Folds ASCII capitals by adding 32, so 'A' (65) becomes 'a' (97); the model's alphabet needs no
// other folding.
char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

/// One search pattern of the model: a plain text (whole word or not), or an expression
/// "X(?=Y)" of one unit X followed by the unit Y (or a blank when Y is ' ').
struct CPattern {
    // The pane receives this text as it is. For an expression the model does not parse it but uses
    // the two units below, so the three have to agree: "a(?=b)" goes with unit a and ahead b.
    std::u16string text;
    bool regex = false;
    char16_t unit = 0, ahead = 0;
};

/// The naive scan: non-overlapping matches from left to right inside [top, bottom).
std::vector<CMatch> NaiveMatches(const std::vector<std::u16string>& lines, const CPattern& p, bool matchCase,
                                 bool wholeWord, CPointU top, CPointU bottom)
{
    auto same = [&](char16_t a, char16_t b) { return matchCase ? a == b : Lower(a) == Lower(b); };
    std::vector<CMatch> out;
    // Lines are scanned from top to bottom, so the matches come out in reading order. The line
    // count and the choice of the primary match in the test rely on that.
    for (int64_t y = top.y; y <= bottom.y && y < int64_t(lines.size()); ++y) {
        const std::u16string& s = lines[size_t(y)];
        const int64_t from = y == top.y ? top.x : 0;
        const int64_t to = y == bottom.y ? std::min<int64_t>(bottom.x, int64_t(s.size())) : int64_t(s.size());
        for (int64_t i = from; i < to;) {
            int64_t len = 0;
            if (p.regex) {
                // The unit itself must lie inside the range, but the look-ahead may read past its
                // end, up to the end of the line. In "ab" with a range ending at column 1,
                // "a(?=b)" still matches. At the end of a line there is no next unit and so no
                // match.
                if (same(s[size_t(i)], p.unit) && i + 1 < int64_t(s.size()) && same(s[size_t(i + 1)], p.ahead))
                    len = 1;
            } else if (i + int64_t(p.text.size()) <= to) {
                // A plain text must fit wholly inside the range, unlike the look-ahead above. The
                // bound tested before this also keeps the comparison within the line.
                bool ok = true;
                for (size_t k = 0; k < p.text.size() && ok; ++k)
                    ok = same(s[size_t(i) + k], p.text[k]);
                if (ok && wholeWord) {
                    const size_t e = size_t(i) + p.text.size();
                    // Word borders are judged on the whole line and not on the range. In "aab"
                    // with a range starting at column 1, "ab" fits inside, but the a before it
                    // means that it is no whole word.
                    ok = (i == 0 || !IsWordChar(s[size_t(i - 1)])) && (e >= s.size() || !IsWordChar(s[e]));
                }
                if (ok)
                    len = int64_t(p.text.size());
            }
            if (len > 0) {
                out.push_back({{i, y}, {i + len, y}});
                // Jumping past the match keeps matches from overlapping: "aa" in "aaa" is found
                // once, at 0. A rejected position moves on by one unit.
                i += len;
            } else {
                ++i;
            }
        }
    }
    return out;
}

// Reading order: the line decides first, then the column. Equal positions are not before each
// other, so a match ending exactly at the caret still qualifies below.
bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

TEST(BasicViewFindAll, SeededModelOfSelectAllAndCountAgainstANaiveScan)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    // The seed is fixed and the raw numbers are reduced with %, not by a library distribution, so
    // each platform sees the same sequence. A failing step number can be run again as it was.
    std::mt19937 rng(199);
    // The blank stands in twice, so about a third of the units are blanks. That gives enough word
    // borders for whole-word matching and for the expressions that look at a blank.
    const std::u16string units = u"abAB  ";
    std::vector<std::u16string> lines;
    for (int y = 0; y < 12; ++y) {
        std::u16string s;
        // Lengths run from 0 to 23, so empty lines can occur among the twelve.
        const int n = int(rng() % 24);
        for (int i = 0; i < n; ++i)
            s += units[rng() % units.size()];
        lines.push_back(s);
    }
    CPaneDoc doc;
    doc.Load(lines);
    CTestPaneView pane(doc);
    const std::vector<CPattern> patterns = {
        {u"ab"}, {u"a"}, {u"ba"}, {u"aa"}, {u"Ab"}, {u"b a"}, {u"a(?=b)", true, u'a', u'b'},
        {u"b(?= )", true, u'b', u' '}, {u"B(?=A)", true, u'B', u'A'},
    };
    // Searching must not be an edit. Text, sizes of the undo and redo lists and the modified flag
    // are taken once here and compared after each step.
    const std::u16string text = doc.GetText();
    const size_t undo = doc.m_UndoList.Size(), redo = doc.m_RedoList.Size();
    const uint8_t modified = doc.m_bModified;
    auto randomPos = [&] {
        const int64_t y = int64_t(rng() % lines.size());
        // The extra one allows the position after the last unit, and on an empty line column 0.
        return CPointU{int64_t(rng() % (lines[size_t(y)].size() + 1)), y};
    };
    int selectedSteps = 0, rangeSteps = 0;
    for (int step = 0; step < 1000; ++step) {
        const CPattern& p = patterns[rng() % patterns.size()];
        const bool matchCase = rng() % 2 == 0;
        // The model looks at whole words for plain texts only, so expressions do not get the flag.
        // For them the second number is not drawn at all, which is part of the fixed sequence.
        const bool wholeWord = !p.regex && rng() % 3 == 0;
        // 0 the whole document, 1 inside a selection, 2 inside a range kept before.
        const int scope = int(rng() % 3);
        // A select all inside a selection leaves its range behind. Without this the next step
        // would search that old range and not the scope drawn for it.
        pane.view.SearchDeselect();
        CPointU a = randomPos(), b = randomPos();
        // The model needs top at or before bottom, while the two positions were drawn without
        // regard to order.
        if (Before(b, a))
            std::swap(a, b);
        CPointU top{0, 0}, bottom{int64_t(lines.back().size()), int64_t(lines.size() - 1)};
        if (scope == 0) {
            // Without the selection-only flag a selection must not narrow the search, so the whole
            // document is searched with one present about half the time.
            if (rng() % 2)
                SelectStreamAlone(pane, a, b);
            else
                Caret(pane, randomPos());
        } else {
            top = a;
            bottom = b;
            SelectStreamAlone(pane, a, b);
            // The selection becomes the kept range and is then replaced by a caret somewhere else.
            // The range alone has to confine the search, and the caret may lie outside it.
            if (scope == 2) {
                ASSERT_TRUE(pane.view.CopySelToSearchSel());
                Caret(pane, randomPos());
            }
        }
        const uint64_t flags = ovFindNext | (matchCase ? ovFindReplaceCase : 0) |
                               (wholeWord ? ovFindReplaceOnlyWord : 0) | (p.regex ? ovFindReplaceRegExp : 0) |
                               (scope != 0 ? ovFindReplaceSelOnly : 0);
        const std::vector<CMatch> model = NaiveMatches(lines, p, matchCase, wholeWord, top, bottom);
        int64_t modelLines = 0;
        for (size_t i = 0; i < model.size(); ++i)
            if (i == 0 || model[i].end.y != model[i - 1].end.y)
                ++modelLines;
        const std::string rangeBefore = SearchRange(pane);
        const std::string before = Shown(pane);
        // Taken before the command runs, because select all moves the caret, and the primary match
        // is chosen by where it stood.
        const CPointU caret = pane.Caret();
        const std::string where = "step " + std::to_string(step) + " " + Utf8(p.text) + " flags " +
                                  std::to_string(flags) + " range " + PosText(top) + "-" + PosText(bottom);
        int64_t count = -1, found = -1;
        if (rng() % 2) {
            EXPECT_EQ(pane.view.Count(p.text.c_str(), flags, &count, &found), model.empty() ? 1 : 0) << where;
            EXPECT_EQ(Shown(pane), before) << where;
            // After a count the range is there only if it was there before. The one made for a
            // plain selection must be gone, and the one kept in scope 2 must be unchanged.
            EXPECT_EQ(SearchRange(pane), scope == 2 ? rangeBefore : "none") << where;
        } else {
            const int32_t status = pane.view.SelectAllFound(p.text.c_str(), flags, &count, &found);
            if (model.empty()) {
                EXPECT_EQ(status, 1) << where;
                EXPECT_EQ(Shown(pane), before) << where;
            } else {
                ASSERT_EQ(status, 0) << where;
                ++selectedSteps;
                rangeSteps += scope != 0;
                // Builds the expected text in the form of Shown. The matches go in backwards,
                // because the multi-selection stores the last one first.
                std::string expect = "multi";
                for (auto it = model.rbegin(); it != model.rend(); ++it)
                    expect += " " + PosText(it->start) + "-" + PosText(it->end);
                // The first match whose end is at or after the caret. When the caret is beyond
                // them all, the first match of the scope is used.
                const auto primary = std::find_if(model.begin(), model.end(),
                                                  [&](const CMatch& m) { return !Before(m.end, caret); });
                const CMatch& chosen = primary == model.end() ? model.front() : *primary;
                expect += "; sel " + PosText(chosen.start) + "-" + PosText(chosen.end) + "; caret " +
                          PosText(chosen.end);
                EXPECT_EQ(Shown(pane), expect) << where;
            }
            // Select all leaves a range whether it found something or not, so this check stands
            // outside the branches above.
            if (scope != 0) {
                EXPECT_NE(SearchRange(pane), "none") << where;
            }
        }
        EXPECT_EQ(count, int64_t(model.size())) << where;
        EXPECT_EQ(found, modelLines) << where;
        ASSERT_EQ(doc.GetText(), text) << where;
        ASSERT_EQ(doc.m_UndoList.Size(), undo) << where;
        ASSERT_EQ(doc.m_RedoList.Size(), redo) << where;
        ASSERT_EQ(doc.m_bModified, modified) << where;
        // Stops at the first step that goes wrong. The steps after it could fail as a mere
        // consequence and would bury the message that matters.
        if (HasFailure())
            break;
    }
    // The seed reaches the cases that matter: matches selected, also inside ranges.
    EXPECT_GT(selectedSteps, 150);
    EXPECT_GT(rangeSteps, 50);
}

}  // namespace

namespace {

TEST(BasicViewFindAll, FrequentItemsOfTheSelectionOnly)
{
    CPaneDoc doc, output;
    doc.Load({u"red red blue", u"green green green", u"blue"});
    output.Load({u""});
    CTestPaneView pane(doc);
    Caret(pane, {0, 0});
    // Frequent items answer an empty selection with the general failure code, whereas the count
    // and select-all commands give NoSelection.
    EXPECT_EQ(pane.view.ExtractFrequent(output, ovFindReplaceSelOnly, 1, nullptr, 10, 1, nullptr), Failed)
        << "nothing selected";
    EXPECT_EQ(NoCr(output.GetText()), "");
    // The view core's ranges: only what the selection covers.
    CWordList words;
    CMyHeap<char16_t, 4u, 16ul> heap;
    SelectStreamAlone(pane, {4, 0}, {5, 1});
    ASSERT_EQ(pane.view.ExtractWordsCore(nullptr, &words, ovFindReplaceSelOnly, 1, nullptr, &heap), 0);
    std::vector<std::string> got;
    for (const char16_t* w : words)
        got.push_back(Utf8(w));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"blue", "green", "red"}));
    // A list to fill but no heap to go with it is refused as an invalid argument.
    EXPECT_EQ(pane.view.ExtractWordsCore(nullptr, &words, 0, 1, nullptr, nullptr), int32_t(0x80070057u));
    EXPECT_EQ(pane.view.ExtractFrequent(output, ovFindReplaceSelOnly, 1, nullptr, 10, 1, nullptr), 0);
    // One count a line, "item,count": each of the three once inside the selection.
    EXPECT_EQ(SortedRows(output), (std::vector<std::string>{"blue,1", "green,1", "red,1"}));
}

/// Typing over every match of a select all is one step: undo gives the text, the matches,
/// the primary selection and the caret back, and redo types them over again.
TEST(BasicViewFindAll, TypingOverSelectAllUndoesAndRedoesWithTheSelections)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    doc.Load({u"alpha beta alpha", u"alpha"});
    // Starts from an unmodified document, so that undo can be seen to bring the flag back to 0.
    doc.m_bModified = 0;
    CTestPaneView pane(doc);
    // Joins text, selections, caret and the state of undo and redo in one string. A single
    // comparison then shows that a step restored the lot.
    auto seen = [&] {
        return Utf8(doc.GetText()) + " | " + Shown(pane) + " | modified " + std::to_string(int(doc.m_bModified)) +
               " undo " + std::to_string(!doc.IsUndoEmpty()) + " redo " + std::to_string(!doc.IsRedoEmpty());
    };
    Caret(pane, {2, 0});
    int64_t count = 0;
    pane.view.BeginCommand(false);
    ASSERT_EQ(pane.view.SelectAllOccurrences(0, &count, nullptr), 0);
    ASSERT_EQ(count, 3);
    const std::string selected = seen();
    EXPECT_EQ(selected, "alpha beta alpha\nalpha | multi (0,1)-(5,1) (11,0)-(16,0) (0,0)-(5,0); sel (0,0)-(5,0); "
                        "caret (5,0) | modified 0 undo 0 redo 0");
    // Each command is opened separately, so the typing forms a step apart from the select all and
    // one undo takes back all three replacements.
    pane.view.BeginCommand(false);
    pane.view.TypeString(u"X", false);
    const std::string typed = seen();
    EXPECT_EQ(typed.substr(0, typed.find(" | ")), "X beta X\nX");
    pane.view.BeginCommand(false);
    // One call has to restore the three words together with the multi-selection. Undo is then
    // empty again and redo has one step to offer.
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(seen(), "alpha beta alpha\nalpha | multi (0,1)-(5,1) (11,0)-(16,0) (0,0)-(5,0); sel (0,0)-(5,0); "
                      "caret (5,0) | modified 0 undo 0 redo 1");
    pane.view.BeginCommand(false);
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    // The full state is compared, not just the text: the carets after the redo must stand where
    // typing had left them.
    EXPECT_EQ(seen(), typed);
}

/// The four shapes of a selection and hidden lines: which items the view core hands on, in
/// the order it hands them.
TEST(BasicViewFindAll, ItemsOfEachSelectionShapeInDocumentOrder)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        // Prepares the selection on a new document. The modes are passed in because a
        // separated-values case has to register its own.
        std::function<void(CPaneDoc& doc, CTestPaneView& pane, CTestModes& modes)> select;
        uint64_t flags;
        std::vector<std::string> want;
    };
    const std::vector<CCase> cases = {
        {"a multi-selection gives its pieces in document order",
         {u"cq zz aq", u"bq zz"},
         [](CPaneDoc&, CTestPaneView& pane, CTestModes&) {
             int64_t count = 0;
             // The matches are stored from the last to the first, which would give bq, aq, cq. The
             // expected list shows that they are handed on in document order and not in storage
             // order.
             ASSERT_EQ(pane.view.SelectAllFound(u"[a-c]q", ovFindNext | ovFindReplaceRegExp, &count, nullptr), 0);
             ASSERT_EQ(count, 3);
         },
         ovFindReplaceSelOnly,
         {"cq", "aq", "bq"}},
        {"a column selection gives only the cells of its columns from its line down",
         {u"h1,h2,h3", u"a1,b1,c1", u"a2,b2,c2"},
         [](CPaneDoc& doc, CTestPaneView& pane, CTestModes& modes) {
             doc.m_nCsvMode = modes.Add(u",", false, false);
             SelectStreamAlone(pane, {0, 1}, {8, 2});
             pane.data().m_nSelColFirst = 1;
             pane.data().m_nSelColLast = 1;
         },
         ovFindReplaceSelOnly,
         {"b1", "b2"}},
        {"a box gives the piece of each line between its corners",
         {u"abc def ghi", u"jkl mno pqr", u"stu vwx yza"},
         [](CPaneDoc&, CTestPaneView& pane, CTestModes&) {
             SelectStreamAlone(pane, {4, 0}, {7, 1});
             pane.data().m_bBox = 1;
         },
         ovFindReplaceSelOnly,
         {"def", "mno"}},
        {"hidden lines give no items",
         {u"keep red", u"drop blue", u"keep green"},
         [](CPaneDoc& doc, CTestPaneView& pane, CTestModes&) {
             ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, nullptr), 0);
             ASSERT_TRUE(doc.IsHiddenLine(1));
         },
         0,
         {"green", "keep", "keep", "red"}},
        {"hidden lines inside a stream selection give no items",
         {u"keep red", u"drop blue", u"keep green"},
         [](CPaneDoc& doc, CTestPaneView& pane, CTestModes&) {
             ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, nullptr), 0);
             ASSERT_TRUE(doc.IsHiddenLine(1));
             SelectStreamAlone(pane, {5, 0}, {4, 2});
         },
         ovFindReplaceSelOnly,
         {"red", "keep"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        c.select(doc, pane, modes);
        CWordList words;
        CMyHeap<char16_t, 4u, 16ul> heap;
        ASSERT_EQ(pane.view.ExtractWordsCore(nullptr, &words, c.flags, 1, nullptr, &heap), 0);
        std::vector<std::string> got;
        for (const char16_t* w : words)
            got.push_back(Utf8(w));
        // Whole lines are split on several workers: only the ranges keep their order.
        if (!(c.flags & ovFindReplaceSelOnly))
            std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
        // Without a list, each range adds its number of items to the count.
        long long count = 0;
        // The count starts at 0 because the call adds to it; a value left from before would be
        // included.
        ASSERT_EQ(pane.view.ExtractWordsCore(nullptr, nullptr, c.flags, 1, &count, &heap), 0);
        EXPECT_EQ(count, (long long)c.want.size());
        doc.m_nCsvMode = 0;
    }
}

}  // namespace

namespace {

/// An ASCII text as UTF-16.
std::u16string Ascii16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// A cell range of cell selection mode, its anchor below and right of its active cell, over
/// 241 lines (several workers, blocks of 3 lines): the cells of its columns from its top line
/// to its bottom line, a hidden line giving none, a quoted cell holding the separator as one
/// cell, an empty line none; counting only gives the number of their words.
TEST(BasicViewFindAll, ACellRangeGivesTheCellsOfItsColumnsOnEveryWorker)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 241; ++i) {
        if (i == 100) {
            lines.push_back(u"");
            continue;
        }
        const std::u16string n = Ascii16(std::to_string(i));
        lines.push_back((i % 50 == 7 ? u"drop" : u"keep") + n + u",\"q," + Ascii16(std::to_string(i % 5)) + u"\",c" +
                        Ascii16(std::to_string(i % 3)) + u",tail");
    }
    for (bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "no filter");
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(lines);
        CTestPaneView pane(doc);
        // The last argument names the quote character, without which the second column would break
        // in two at its inner comma.
        doc.m_nCsvMode = modes.Add(u",", true, false, u'"');
        if (filtered) {
            ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, nullptr), 0);
            ASSERT_TRUE(doc.IsHiddenLine(57));
        }
        const CCollectSeams seams{4, 3, -1, -1};
        doc.m_pCollectSeamsForTest = &seams;
        doc.m_bCsvCellMode = 1;
        CViewData& d = pane.data();
        d.m_bCellEdit = 0;
        d.m_ptCellAnchor = {2, 230};
        d.m_ptCell = {1, 10};
        std::vector<std::string> cells, words;
        for (int i = 10; i <= 230; ++i) {
            if (i == 100 || (filtered && i % 50 == 7))
                continue;
            // As a cell the text keeps its quotes. As words the same cell falls apart into q and
            // the digit, which is why a line gives two cells but three words.
            cells.push_back("\"q," + std::to_string(i % 5) + "\"");
            cells.push_back("c" + std::to_string(i % 3));
            words.push_back("q");
            words.push_back(std::to_string(i % 5));
            words.push_back("c" + std::to_string(i % 3));
        }
        for (uint8_t kind : {uint8_t(2), uint8_t(1)}) {
            SCOPED_TRACE(kind == 2 ? "cells" : "words");
            const std::vector<std::string>& want = kind == 2 ? cells : words;
            CWordList got;
            CMyHeap<char16_t, 4u, 16ul> heap;
            ASSERT_EQ(pane.view.ExtractWordsCore(nullptr, &got, ovFindReplaceSelOnly, kind, nullptr, &heap), 0);
            std::vector<std::string> texts;
            for (const char16_t* w : got)
                texts.push_back(Utf8(w));
            // The workers hand their blocks on as they finish them.
            std::vector<std::string> sorted = want;
            std::sort(texts.begin(), texts.end());
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(texts, sorted);
            // Counting only counts the words of the cells, whatever the kind.
            long long count = 0;
            // For kind 2 the count therefore differs from the length of the list collected above:
            // 660 words against 440 cells without the filter.
            ASSERT_EQ(pane.view.ExtractWordsCore(nullptr, nullptr, ovFindReplaceSelOnly, kind, &count, &heap), 0);
            EXPECT_EQ(count, (long long)words.size());
        }
        // Detaches the settings object, which is local to this round, before the round ends.
        doc.m_pCollectSeamsForTest = nullptr;
        doc.m_nCsvMode = 0;
    }
}

}  // namespace

namespace {

/// The document's progress object for a test: answers "stop" at its stopAt-th report (0:
/// never) and counts the reports.
class CStoppingProgress : public CDocProgress {
public:
    // Reports are counted from 1, so a stopAt of 0 is not reached and the work runs to its end.
    explicit CStoppingProgress(int stopAt) : m_nStopAt(stopAt) {}
    bool ReportPos(int64_t, int64_t, bool) override
    {
        // Keeps the stage that was current when the report came in. The stage read after the
        // command could have been set without a single report made in it.
        m_nLastStage = m_nStage;
        // Counts first and compares then, so a stopAt of 1 answers false, meaning stop, to the
        // very first report.
        return ++m_nReports != m_nStopAt;
    }
    int m_nStopAt;
    int m_nReports = 0;
    // Stays -1 until a report arrives, which tells no report apart from a report in stage 0.
    int32_t m_nLastStage = -1;
};

}  // namespace

// The count of the frequent items reports to the document's progress object as the second
// of two stages (the collection the first): a stop there leaves the output document and the
// selections as they were; not stopped, it writes the list. Over all documents the others'
// collection reports to that same object, never to their own.
TEST(BasicViewFindAll, FrequentItemsStoppedWhileCountedWriteNothing)
{
    CPaneDoc doc, output;
    LoadItemLines(doc, output);
    CTestPaneView pane(doc);
    const std::string shown = Shown(pane);
    {
        CStoppingProgress stop(1);
        doc.m_pProgress = &stop;
        // The first report is answered with stop, and the command must give the code for an
        // aborted operation.
        EXPECT_EQ(uint32_t(pane.view.ExtractFrequent(output, 0, 1, nullptr, 10, 1, nullptr)), 0x80004004u);
        // The progress object ends with this block while the document lives on, so the pointer is
        // taken out first.
        doc.m_pProgress = nullptr;
        // After the stop no further report may come; a second one would mean that the work went
        // on.
        EXPECT_EQ(stop.m_nReports, 1);
        EXPECT_EQ(Utf8(output.GetText()), "");
        EXPECT_FALSE(output.m_bModified);
        EXPECT_EQ(Shown(pane), shown);
    }
    CStoppingProgress goOn(0);
    doc.m_pProgress = &goOn;
    EXPECT_EQ(pane.view.ExtractFrequent(output, 0, 1, nullptr, 2, 1, nullptr), 0);
    doc.m_pProgress = nullptr;
    EXPECT_GE(goOn.m_nReports, 1);
    EXPECT_EQ(goOn.m_nStages, 2);
    EXPECT_EQ(goOn.m_nStage, 1);
    EXPECT_EQ(goOn.m_nLastStage, 1) << "the count reports in the second stage";
    // The limit was 2, yet three rows are expected: x, y and z share the count of 1,000, and the
    // list does not cut through items of equal count.
    EXPECT_EQ(NoCr(output.GetText()), "x,1000\ny,1000\nz,1000\n");

    CPaneDoc other, all;
    other.Load({u"x q"});
    all.Load({u""});
    CStoppingProgress source(0), others(0);
    doc.m_pProgress = &source;
    other.m_pProgress = &others;
    std::vector<CBasicDoc*> docs{&doc, &other};
    // The 1,000 of the first document and the one in "x q" make 1,001. That breaks the tie, so a
    // limit of 1 now gives a single row.
    EXPECT_EQ(pane.view.ExtractFrequent(all, ovFindReplaceOpenDoc, 1, nullptr, 1, 1, &docs), 0);
    doc.m_pProgress = nullptr;
    other.m_pProgress = nullptr;
    EXPECT_GE(source.m_nReports, 1);
    EXPECT_EQ(source.m_nStage, 1);
    EXPECT_EQ(others.m_nReports, 0);
    EXPECT_EQ(others.m_nStages, 0) << "the other document's progress is left alone";
    EXPECT_EQ(NoCr(all.GetText()), "x,1001\n");
}

namespace {

/// The rows of a list document as written, in order.
std::vector<std::u16string> ListRows(CPaneDoc& output)
{
    std::vector<std::u16string> rows;
    // Leaves out the last line, which is the empty one after the final line end. An output without
    // any rows gives an empty list.
    for (int64_t y = 0; y + 1 < output.GetLineCount(); ++y)
        rows.push_back(output.Line(y));
    return rows;
}

}  // namespace

/// Frequent items of hostile text through the pane, for each selection shape (a stream
/// ending inside a word, a box, a multi-selection, the whole document) and both case
/// settings: the list is the one of the pieces the shape covers, and the source keeps
/// everything the user sees: its text, caret, selections, modified flag and what undo and
/// redo offer.
TEST(BasicViewFindAll, FrequentItemsOfHostileTextLeaveTheSourceAsItWas)
{
    using namespace std::string_literals;
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    // The s suffix gives each literal its full length. Without it a string would end at its first
    // U+0000 and the test would lose the text it is about.
    const std::vector<std::u16string> lines = {
        u"Stra\u00DFe STRASSE strasse \U00010400x \U00010428x"s, u"n\0l n\0m n\0l a\U0001F44Db \xD800z"s,
        u"\u03A3\u03C3 \u03C3\u03C3 cafe\u0301 caf\u00E9"s, u""s, u"alpha Alpha alphabet"s};
    // The last line once typed to: "alphabets".
    struct CShape {
        const char* name;
        std::function<void(CTestPaneView&)> select;
        uint64_t flags;
        // The rows expected without and with match case. The stream shape starts at column 8,
        // inside STRASSE, so its first item is TRASSE with case and trasse without; its end at
        // column 3 of the last line cuts alpha to alp.
        std::vector<std::u16string> folded, cased;
    };
    // A character outside the basic plane and a combining mark end a word; ß and SS stay
    // apart, Σ folds to σ.
    const std::vector<CShape> shapes = {
        {"a stream starting and ending inside a word",
         [](CTestPaneView& pane) { SelectStreamAlone(pane, {8, 0}, {3, 4}); },
         ovFindReplaceSelOnly,
         {u"n,3", u"l,2", u"x,2", u"\u03C3\u03C3,2", u"a,1", u"alp,1", u"b,1", u"cafe,1", u"caf\u00E9,1", u"m,1",
          u"strasse,1", u"trasse,1", u"z,1"},
         {u"n,3", u"l,2", u"x,2", u"TRASSE,1", u"a,1", u"alp,1", u"b,1", u"cafe,1", u"caf\u00E9,1", u"m,1",
          u"strasse,1", u"z,1", u"\u03A3\u03C3,1", u"\u03C3\u03C3,1"}},
        {"a box over the first two lines",
         [](CTestPaneView& pane) {
             SelectStreamAlone(pane, {0, 0}, {3, 1});
             pane.data().m_bBox = 1;
         },
         ovFindReplaceSelOnly,
         {u"l,1", u"n,1", u"str,1"},
         {u"Str,1", u"l,1", u"n,1"}},
        {"a multi-selection",
         [](CTestPaneView& pane) {
             int64_t count = 0;
             // Finds alpha as a word, alpha at the start of the longer last word, and strasse.
             // Only the selected piece is an item, so the longer word counts as a second alpha,
             // while Alpha and STRASSE are left out by the case flag.
             ASSERT_EQ(pane.view.SelectAllFound(u"alpha|strasse", ovFindNext | ovFindReplaceRegExp | ovFindReplaceCase,
                                                &count, nullptr),
                       0);
             ASSERT_EQ(count, 3);
         },
         ovFindReplaceSelOnly,
         {u"alpha,2", u"strasse,1"},
         {u"alpha,2", u"strasse,1"}},
        {"the whole document",
         [](CTestPaneView& pane) { Caret(pane, {2, 1}); },
         0,
         {u"n,3", u"alpha,2", u"l,2", u"strasse,2", u"x,2", u"\u03C3\u03C3,2", u"a,1", u"alphabets,1", u"b,1",
          u"cafe,1", u"caf\u00E9,1", u"m,1", u"stra\u00DF" u"e,1", u"z,1"},
         {u"n,3", u"l,2", u"x,2", u"Alpha,1", u"STRASSE,1", u"Stra\u00DF" u"e,1", u"a,1", u"alpha,1", u"alphabets,1",
          u"b,1", u"cafe,1", u"caf\u00E9,1", u"m,1", u"strasse,1", u"z,1", u"\u03A3\u03C3,1",
          u"\u03C3\u03C3,1"}},
    };
    for (const CShape& shape : shapes)
        for (const bool matchCase : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (matchCase ? ", case" : ", folded"));
            CPaneDoc doc, output;
            doc.Load(lines);
            output.Load({u""});
            CTestPaneView pane(doc);
            // Two typed steps at the end, one undone: undo and redo both have one to offer.
            Caret(pane, {20, 4});
            pane.view.BeginCommand(false);
            pane.view.TypeString(u"s", false);
            pane.view.BeginCommand(false);
            pane.view.TypeString(u"!", false);
            pane.view.BeginCommand(false);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            ASSERT_EQ(doc.GetLineCount(), int64_t(lines.size()));
            // The selection is made after the typing and the undo, since both of these move the
            // caret and would disturb it.
            shape.select(pane);
            auto seen = [&] {
                return Utf8(doc.GetText()) + " | " + Shown(pane) + " | modified " +
                       std::to_string(int(doc.m_bModified)) + " undo " + std::to_string(!doc.IsUndoEmpty()) +
                       " redo " + std::to_string(!doc.IsRedoEmpty());
            };
            // Taken right before the command, so a difference at the end can come from nothing but
            // the extraction.
            const std::string before = seen();
            ASSERT_EQ(pane.view.ExtractFrequent(output, shape.flags | (matchCase ? ovFindReplaceCase : 0), 1, nullptr,
                                                100, 1, nullptr),
                      0);
            std::vector<std::u16string> want = matchCase ? shape.cased : shape.folded;
            // Equal counts in code-unit order.
            std::vector<std::u16string> got = ListRows(output);
            // The count follows the last comma of a row, so "n,3" gives 3.
            auto countOf = [](const std::u16string& row) { return std::stoi(Utf8(row.substr(row.rfind(u',') + 1))); };
            std::stable_sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
                // Larger counts come first, then code-unit order. The comma is below the letters,
                // so a word sorts before a longer one that begins with it, as a before alp.
                return countOf(a) != countOf(b) ? countOf(a) > countOf(b) : a < b;
            });
            // Only the expected rows were sorted. The output is compared as it was written, so its
            // order is part of the check.
            EXPECT_EQ(got, want);
            EXPECT_EQ(seen(), before);
        }
}

/// Strings to ignore remove addresses as the list shows them, also without match case
/// (addresses are never folded, so a folded string to ignore would never match one).
TEST(BasicViewFindAll, StringsToIgnoreRemoveAddressesAsWritten)
{
    CPaneDoc doc, output;
    doc.Load({u"FE80::A fe80::1 FE80::A 10.0.0.1", u"2001:DB8::1"});
    output.Load({u""});
    CTestPaneView pane(doc);
    Caret(pane, {0, 0});
    for (const uint64_t flags : {uint64_t(0), uint64_t(ovFindReplaceCase)}) {
        SCOPED_TRACE(flags ? "case" : "folded");
        // The strings to ignore come as one text with a line for each. They take out three
        // occurrences, one of them from the second line, and leave a single row. The dotted
        // address is not among the items of this kind.
        ASSERT_EQ(pane.view.ExtractFrequent(output, flags, 4, u"FE80::A\n2001:DB8::1", 100, 1, nullptr), 0);
        EXPECT_EQ(ListRows(output), (std::vector<std::u16string>{u"fe80::1,1"}));
    }
}

/// Whole lines of every document of the window's tab group, lines holding U+0000 among
/// them: each line is one item, counted and written whole, over both documents.
TEST(BasicViewFindAll, WholeLinesOfEveryTabKeepTheirNuls)
{
    using namespace std::string_literals;
    CPaneDoc doc, other, output;
    doc.Load({u"n\0l"s, u"n\0m"s, u"alpha"s});
    other.Load({u"n\0l"s, u"\0"s, u"alpha"s});
    output.Load({u""});
    CTestPaneView pane(doc);
    Caret(pane, {0, 0});
    const std::vector<CBasicDoc*> docs = {&doc, &other};
    // Kind 0 takes whole lines as items, where the words of kind 1 would be split at the U+0000.
    ASSERT_EQ(pane.view.ExtractFrequent(output, ovFindReplaceOpenDoc | ovFindReplaceCase, 0, nullptr, 100, 1, &docs),
              0);
    // Cut at the U+0000, three of the lines would fall together as "n" with a count of 3. Kept
    // whole they give 2 and 1, and the line holding just U+0000 comes before n\0m in code-unit
    // order.
    EXPECT_EQ(ListRows(output),
              (std::vector<std::u16string>{u"alpha,2"s, u"n\0l,2"s, u"\0,1"s, u"n\0m,1"s}));
}
