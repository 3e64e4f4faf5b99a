// Applying replacement lists: the checks before any change, the history of one call, the
// too-large prompt, the cases of the loops (joins, splits, line ends, marks), final
// positions and selections, long lines, and failures injected at every step.

#include "core/document/replace/apply_positions.h"
#include "core/document/replace/insert_lines.h"
#include "core/document/replace/line_guards.h"
#include "core/document/replace/replace_predicates.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/process_memory_load.h"
#include "tests/support/document/replace_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bit 32 of the flags keeps the CR, LF and CR LF of a replacement text as given. With flags 0 a
// break takes the document's line end instead: in LoopCases the text "X\nY" put into a CR LF line
// gives "abX\r\nYcd\r\nz".
constexpr uint64_t Literal = uint64_t(1) << 32;
// The status for a list that fails the checks made before any change, so a test that gets it can
// also demand the old text and an empty undo list.
constexpr ov::HRESULT Bad = static_cast<ov::HRESULT>(0x80004005u);
// Unlike Bad, this status does not promise an unchanged text. A refusal at the record limit leaves
// everything as it was, but a stop inside the loop keeps the records applied so far, together with
// their undo step.
constexpr ov::HRESULT Cancelled = static_cast<ov::HRESULT>(0x80004004u);

// The record stores the pointer and not the characters, so the text must live until the call that
// applies it is over; string literals do. The length is counted up to the first U+0000, so a text
// that holds one has to go through RecN.
CReplaceInfo Rec(CPointU s, CPointU e, const char16_t* text)
{
    CReplaceInfo r;
    r.m_pText = text;
    r.m_nLength = int32_t(std::char_traits<char16_t>::length(text));
    r.m_ptStart = s;
    r.m_ptEnd = e;
    return r;
}

// Replaces the counted length with the string's own size, which keeps characters behind a U+0000:
// for NulText the length is 4, where Rec alone would give 1. The record points into the caller's
// string, so that string has to be a named object that outlives the call, not a temporary.
CReplaceInfo RecN(CPointU s, CPointU e, const std::u16string& text)
{
    CReplaceInfo r = Rec(s, e, text.c_str());
    r.m_nLength = int32_t(text.size());
    return r;
}

// The explicit count of 4 is needed: built from the literal alone, the string would end at the
// U+0000 and hold just "x", losing the line feed that the test is about.
const std::u16string NulText(u"x\0\ny", 4);

// Applies a list as one undo step of its own: the new-group mark is set before each call, so a
// single UndoOnce takes back the whole list. The list is taken by value because ActualReplace gets
// a non-const pointer to it; the caller's records stay as written and can be used for the
// reference text afterwards. Calls that need their own progress object, or history off, go to
// ActualReplace directly.
ov::HRESULT Apply(CTestDoc& doc, std::vector<CReplaceInfo> infos, uint64_t flags = Literal, bool array = false,
                  std::vector<CSel>* sels = nullptr, uint8_t mode = 0)
{
    doc.m_state.m_bNewUndoGroup = true;
    CDocProgress progress;
    return doc.ActualReplace(&infos, &progress, flags, array, sels, mode, false);
}

// Gives each line record with its break, for checks where the joined text would look the same
// whichever record holds the break.
std::vector<std::u16string> Lines(CTestDoc& doc)
{
    return TextLines(doc);
}

// ---- Checks before any change -------------------------------------------------------

TEST(ApplyReplaceTest, RecordsThatCannotBeAppliedChangeNothing)
{
    struct CCase {
        const char* name;
        CReplaceInfo rec;
    };
    // A null pointer with a length of 1. The pointer is replaced after Rec has run, since Rec
    // measures the text and cannot be given null.
    CReplaceInfo nullText = Rec({0, 0}, {1, 0}, u"x");
    nullText.m_pText = nullptr;
    // The empty text gives length 0 first; the field is then forced to -1, a value Rec cannot
    // produce.
    CReplaceInfo negative = Rec({0, 0}, {1, 0}, u"");
    negative.m_nLength = -1;
    // Columns count the text and then its break, so on "abc" column 3 is the end of the text.
    // Column 4, the text length plus one, exists just on a CR LF line, where it lies between the
    // CR and the LF; this line ends with LF, so the record is refused. The last line "gh" has no
    // break, which makes column 3 there invalid as well.
    const CCase cases[] = {
        {"end_before_start", Rec({2, 0}, {1, 0}, u"")},
        {"line_outside", Rec({0, 3}, {0, 3}, u"x")},
        {"negative_line", Rec({0, -1}, {0, 0}, u"x")},
        {"column_past_the_line", Rec({0, 1}, {4, 1}, u"")},
        {"between_cr_and_lf_of_an_lf_line", Rec({0, 0}, {4, 0}, u"")},
        {"past_the_last_line", Rec({0, 2}, {3, 2}, u"")},
        {"negative_length", negative},
        {"null_text_with_a_length", nullText},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"abc", u"def", u"gh"});
        const std::u16string before = DocText(doc);
        EXPECT_EQ(Apply(doc, {c.rec}), Bad);
        EXPECT_EQ(DocText(doc), before);
        EXPECT_TRUE(doc.m_UndoList.Empty());
    }
}

TEST(ApplyReplaceTest, OrderOverlapAndTouching)
{
    CTestDoc doc;
    doc.AppendLines({u"abcdef"});
    // The ranges 0 to 3 and 2 to 4 share column 2, so the list is refused as a whole. The next
    // list has no overlap but is given in descending order, which is refused too: records have to
    // come in document order.
    EXPECT_EQ(Apply(doc, {Rec({0, 0}, {3, 0}, u"X"), Rec({2, 0}, {4, 0}, u"Y")}), Bad);
    EXPECT_EQ(Apply(doc, {Rec({4, 0}, {5, 0}, u"X"), Rec({0, 0}, {1, 0}, u"Y")}), Bad);
    EXPECT_EQ(DocText(doc), u"abcdef");
    std::vector<CReplaceInfo> none;
    CDocProgress progress;
    // An empty list is a success with nothing to do, status 0 rather than 1, and leaves no undo
    // step.
    EXPECT_EQ(doc.ActualReplace(&none, &progress, Literal, false, nullptr, 0, false), 0);
    EXPECT_TRUE(doc.m_UndoList.Empty());
    // Touching is not overlapping: the first range ends at column 3, where the second begins.
    // "abc" becomes X, "d" becomes Y and "ef" stays.
    EXPECT_EQ(Apply(doc, {Rec({0, 0}, {3, 0}, u"X"), Rec({3, 0}, {4, 0}, u"Y")}), 0);
    EXPECT_EQ(DocText(doc), u"XYef");
}

// ---- History ----------------------------------------------------------------------

TEST(ApplyReplaceTest, HistoryHoldsFinalPositionsBottomMostFirst)
{
    CTestDoc doc;
    doc.AppendLines({u"abcdef", u"x"});
    ASSERT_EQ(Apply(doc, {Rec({0, 0}, {1, 0}, u"AA"), Rec({2, 0}, {3, 0}, u"CC"), Rec({4, 0}, {5, 0}, u"EE")}), 0);
    EXPECT_EQ(DocText(doc), u"AAbCCdEEf\nx");
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (size_t i = 0; i < doc.m_UndoList.Size(); ++i) {
        const CHistoryRecord& r = doc.m_UndoList[i];
        if (r.Op() == HistoryOp::Replacement)
            got.push_back({r.topX, r.bottomX});
    }
    // Records are applied from the bottom up, so at its own moment EE goes in at column 4. CC and
    // AA then each lengthen the text before it by one, and the history must hold the place in the
    // finished line "AAbCCdEEf": 6 to 8 for EE, 3 to 5 for CC, 0 to 2 for AA. An undo that used
    // the columns of the moment would cut the wrong characters.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{6, 8}, {3, 5}, {0, 2}};
    EXPECT_EQ(got, want);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(DocText(doc), u"abcdef\nx");
}

TEST(ApplyReplaceTest, ALineFeedShiftsTheLinesOfLaterChanges)
{
    CTestDoc doc;
    doc.AppendLines({u"a", u"b", u"c", u"dd", u"ee"});
    ASSERT_EQ(Apply(doc, {Rec({0, 3}, {1, 3}, u"X\nY"), Rec({0, 4}, {1, 4}, u"Z")}), 0);
    EXPECT_EQ(DocText(doc), u"a\nb\nc\nX\nYd\nZe");
    std::vector<int64_t> lines;
    for (size_t i = 0; i < doc.m_UndoList.Size(); ++i)
        if (doc.m_UndoList[i].Op() == HistoryOp::Replacement)
            lines.push_back(doc.m_UndoList[i].topY);
    EXPECT_EQ(lines, (std::vector<int64_t>{5, 3}));
}

TEST(ApplyReplaceTest, NoChangeWritesNoHistory)
{
    CTestDoc doc;
    doc.AppendLines({u"abc"});
    // Inserting an empty text at one point changes nothing. Status 1 reports that no undo step was
    // recorded; it does not prove an unchanged text, since a list whose history found no room is
    // applied and gives 1 as well.
    EXPECT_EQ(Apply(doc, {Rec({1, 0}, {1, 0}, u"")}), 1);
    EXPECT_TRUE(doc.m_UndoList.Empty());
}

TEST(ApplyReplaceTest, AReplaceStepStartsWithItsMarkerAndAnUndoGoesToTheRedoList)
{
    CTestDoc doc;
    doc.AppendLines({u"abc", u"def"});
    // The fourth argument is what this test varies: with it set, the step has to open with a
    // Marker record ahead of its Replacement records.
    ASSERT_EQ(Apply(doc, {Rec({0, 1}, {1, 1}, u"X")}, Literal, true), 0);
    // Must stop the test when it fails, because the two checks below index the list.
    ASSERT_GE(doc.m_UndoList.Size(), 2u);
    EXPECT_EQ(doc.m_UndoList[0].Op(), HistoryOp::Marker);
    EXPECT_EQ(doc.m_UndoList[1].Op(), HistoryOp::Replacement);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(DocText(doc), u"abc\ndef");
    bool replaced = false;
    // The redo list is searched as a whole, so the test does not depend on where the replacement
    // record stands among the others.
    for (size_t i = 0; i < doc.m_RedoList.Size(); ++i)
        replaced |= doc.m_RedoList[i].Op() == HistoryOp::Replacement;
    EXPECT_TRUE(replaced);
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(DocText(doc), u"abc\nXef");
}

// ---- The too-large prompt, declined room and the memory check --------------------------

TEST(ApplyReplaceTest, TooManyRecordsAskToGoOnWithoutUndo)
{
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        CTestDoc doc;
        CReplaceTuning tuning;
        // Five records against a limit of 4 bring up the prompt before the first record is
        // applied, which is why a refusal can leave the text untouched.
        tuning.m_nUndoRecordLimit = 4;
        doc.m_pReplaceTuning = &tuning;
        doc.m_prompt.m_bConfirm = confirm;
        doc.AppendLines({u"abcdefgh"});
        doc.m_bCsvCellMode = 1;
        doc.m_aCellEnd.push_back({0, 0, 2, 6});
        std::vector<CReplaceInfo> infos;
        for (int64_t x = 0; x < 5; ++x)
            infos.push_back(Rec({x, 0}, {x + 1, 0}, u"Z"));
        EXPECT_EQ(Apply(doc, infos), confirm ? 0 : Cancelled);
        EXPECT_EQ(DocText(doc), confirm ? u"ZZZZZfgh" : u"abcdefgh");
        // A refusal leaves undo on and the cell ends where they were; consent gives undo
        // up for this run only (the history is on again for the next step).
        EXPECT_FALSE(doc.m_state.m_bHistoryOff);
        EXPECT_EQ(doc.m_state.m_bHistoryLost, confirm);
        // Each record puts one character in place of one, so the cell's end is 6 after an applied
        // list too; a different value would mean that it was shifted without a change in length or
        // not put back after the refusal.
        EXPECT_EQ(doc.m_aCellEnd[0].m_nEnd, 6);
        EXPECT_TRUE(doc.m_UndoList.Empty());
    }
}

TEST(ApplyReplaceTest, DeclinedRoomForHistoryDropsTheOlderHistory)
{
    CTestDoc doc;
    doc.AppendLines({u"abc", u"def"});
    ASSERT_EQ(Apply(doc, {Rec({0, 0}, {1, 0}, u"X")}), 0);
    ASSERT_FALSE(doc.m_UndoList.Empty());
    // Set after the first call, so that there is an older step to lose. The two records of the
    // next call do not fit into one history record; the text is changed all the same, and the step
    // for "abc" has to go, because its positions belong to a text that no longer leads to the
    // present one.
    doc.m_nUndoRecordLimit = 1;
    EXPECT_EQ(Apply(doc, {Rec({0, 1}, {1, 1}, u"Y"), Rec({2, 1}, {3, 1}, u"W")}), 1);
    EXPECT_EQ(DocText(doc), u"Xbc\nYeW");
    // No older record may replay onto the changed text.
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_FALSE(UndoOnce(doc, false));
}

TEST(ApplyReplaceTest, MemoryLoadAsksToDiscardUndo)
{
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        CTestDoc doc;
        CReplaceTuning tuning;
        // The three limits are lowered so that a list of four records reaches the memory check in
        // the loop, with a progress interval that does not depend on how fast the test runs.
        tuning.m_nMemoryCheckRecords = 2;
        tuning.m_nProgressInterval = 2;
        tuning.m_nProgressMs = 0;
        // Stands in for the system's figure and reports a full load, so the prompt comes up on
        // every machine.
        tuning.m_pfnMemoryLoad = [] { return 100u; };
        doc.m_pReplaceTuning = &tuning;
        doc.m_prompt.m_bConfirm = confirm;
        doc.AppendLines({u"a", u"b", u"c", u"d"});
        std::vector<CReplaceInfo> infos;
        for (int64_t y = 0; y < 4; ++y)
            infos.push_back(Rec({0, y}, {1, y}, u"X\nY"));
        const ov::HRESULT status = Apply(doc, infos);
        if (!confirm) {
            // Stopped at the second record: the bottom one stays applied, with its new line
            // and its undo step.
            EXPECT_EQ(status, Cancelled);
            EXPECT_EQ(DocText(doc), u"a\nb\nc\nX\nY");
            EXPECT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(DocText(doc), u"a\nb\nc\nd");
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(DocText(doc), u"X\nY\nX\nY\nX\nY\nX\nY");
            // Consent comes when the bottom record is already applied and recorded. That record
            // has to leave the history too, as it would otherwise undo one change out of four.
            EXPECT_TRUE(doc.m_UndoList.Empty());
        }
        EXPECT_FALSE(doc.m_state.m_bHistoryOff) << "off for that run only";
    }
}

// Without a source of its own in the tuning, the loop's memory check reads the document's:
// its hook, else the process-wide source, as the undo checks do (one source decides for the
// process); a high load there asks to go on without undo.
TEST(ApplyReplaceTest, TheMemoryCheckWithoutASourceOfItsOwnFollowsTheDocumentAndTheProcess)
{
    for (const ov::test::CProcessLoadCase& c : ov::test::ProcessLoadCases) {
        SCOPED_TRACE(c.name);
        // Sets the process-wide load for this case and lives to the end of the loop body, so it
        // covers the call below. The tuning gets no m_pfnMemoryLoad here, which is what sends the
        // check on to the document and the process.
        const ov::test::CProcessMemoryLoadForTheCase load(c.processLoad);
        CTestDoc doc;
        CReplaceTuning tuning;
        tuning.m_nMemoryCheckRecords = 2;
        tuning.m_nProgressInterval = 2;
        tuning.m_nProgressMs = 0;
        doc.m_pReplaceTuning = &tuning;
        if (c.documentLow)
            doc.m_pfnMemoryLoad = [] { return 10u; };
        doc.AppendLines({u"a", u"b", u"c", u"d"});
        std::vector<CReplaceInfo> infos;
        for (int64_t y = 0; y < 4; ++y)
            infos.push_back(Rec({0, y}, {1, y}, u"X"));
        EXPECT_EQ(Apply(doc, infos), 0);
        EXPECT_EQ(DocText(doc), u"X\nX\nX\nX");
        // The comparison is with the whole list of prompts, so at a high load the question must
        // come exactly once, and at a low load not at all.
        EXPECT_EQ(doc.m_prompt.m_asked, c.highSeen ? std::vector<std::string>{"ConfirmNoUndo cancel"} : std::vector<std::string>{});
        EXPECT_EQ(doc.m_UndoList.Empty(), c.highSeen) << "undo given up only at a high load";
    }
}

// ---- Cases of the loops -------------------------------------------------------------

TEST(ApplyReplaceTest, LoopCases)
{
    struct CCase {
        const char* name;
        std::u16string text;
        std::vector<CReplaceInfo> recs;
        uint64_t flags;
        // An empty string here means that the expected text is worked out by ApplyToText. This is
        // unambiguous because none of the cases ends with an empty document.
        std::u16string after;
        // The number of line records after the call. It catches a text that is right as a whole
        // but cut into lines at the wrong places, such as a CR and its LF left as two breaks.
        int64_t lines;
    };
    // A column one past the text length lies between CR and LF. Deleting (1,0) to (3,0) in
    // "ab\r\ncd" takes "b" and the CR, and the LF left over ends the line: "a\ncd". The other way
    // round, "Z\r" inserted before an LF forms one CR LF, so the count stays at 2 lines. In
    // touching_three_in_a_row the ranges cover "a\r", "\n" and "b\r", which gives "123\nc" and 2
    // lines.
    const CCase cases[] = {
        {"join_end_of_line_1_to_start_of_line_3", u"a\nbc\nd\ne", {Rec({2, 1}, {0, 3}, u"")}, Literal,
         u"a\nbce", 2},
        {"three_chained_joins", u"a\nb\nc\nd", {Rec({1, 0}, {0, 1}, u""), Rec({1, 1}, {0, 2}, u""), Rec({1, 2}, {0, 3}, u"")},
         Literal, u"abcd", 1},
        {"end_between_cr_and_lf_leaves_lf", u"ab\r\ncd", {Rec({1, 0}, {3, 0}, u"")}, Literal, u"a\ncd", 2},
        {"start_between_cr_and_lf_keeps_cr", u"ab\r\ncd\nef", {Rec({3, 0}, {1, 1}, u"X")}, Literal,
         u"ab\rXd\nef", 3},
        {"insert_between_cr_and_lf", u"ab\r\ncd", {Rec({3, 0}, {3, 0}, u"X")}, Literal, u"ab\rX\ncd", 3},
        {"commas_to_line_feeds_document_style", u"a,b,c\r\nz", {Rec({1, 0}, {2, 0}, u"\n"), Rec({3, 0}, {4, 0}, u"\n")},
         0, u"a\r\nb\r\nc\r\nz", 4},
        {"x_lf_y_in_a_crlf_line", u"abcd\r\nz", {Rec({2, 0}, {2, 0}, u"X\nY")}, 0, u"abX\r\nYcd\r\nz", 3},
        {"x_cr_y_literal", u"abcd\r\nz", {Rec({2, 0}, {2, 0}, u"X\rY")}, Literal, u"abX\rYcd\r\nz", 3},
        {"trailing_cr_joins_the_lf", u"ab\ncd", {Rec({2, 0}, {2, 0}, u"Z\r")}, Literal, u"abZ\r\ncd", 2},
        {"range_across_lines_by_one_letter", u"0\n1\n2\nabcdef\n4\nxyzw\n6",
         {Rec({3, 3}, {2, 5}, u"Z")}, Literal, u"0\n1\n2\nabcZzw\n6", 5},
        {"range_across_lines_reuses_lines", u"0\nabcdef\n2\nxyzw\n4",
         {Rec({3, 1}, {2, 3}, u"P\nQ\nR")}, Literal, u"0\nabcP\nQ\nRzw\n4", 5},
        {"nul_in_a_text_does_not_hide_a_break", u"ab\ncd", {RecN({1, 0}, {1, 0}, NulText)},
         Literal, u"", 3},
        {"insert_lf_x_at_the_end_of_three_lines", u"a\nb\nc\nd",
         {Rec({1, 0}, {1, 0}, u"\nx"), Rec({1, 1}, {1, 1}, u"\nx"), Rec({1, 2}, {1, 2}, u"\nx")}, 0,
         u"a\nx\nb\nx\nc\nx\nd", 7},
        {"run_swallowing_the_cr", u"abc\r\nd", {Rec({0, 0}, {1, 0}, u"X"), Rec({2, 0}, {4, 0}, u"YY")}, Literal,
         u"XbYY\nd", 2},
        // Records that touch between a CR and its LF (a find with CR and LF as characters of
        // their own gives such pairs) are applied as they touch.
        {"touching_cr_and_lf_replaced_apart", u"ab\r\ncd", {Rec({2, 0}, {3, 0}, u"X"), Rec({3, 0}, {0, 1}, u"Y")},
         Literal, u"abXYcd", 1},
        {"touching_halves_deleted", u"ab\r\ncd", {Rec({1, 0}, {3, 0}, u""), Rec({3, 0}, {1, 1}, u"")}, Literal, u"ad",
         1},
        {"touching_cr_kept_lf_replaced", u"ab\r\ncd\r\nef", {Rec({2, 0}, {3, 0}, u"\r"), Rec({3, 0}, {0, 1}, u"-")},
         Literal, u"", 3},
        {"touching_three_in_a_row", u"a\r\nb\r\nc",
         {Rec({0, 0}, {2, 0}, u"1"), Rec({2, 0}, {0, 1}, u"2"), Rec({0, 1}, {2, 1}, u"3")}, Literal, u"", 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CReplaceDoc d;
        ASSERT_TRUE(OpenText(d, c.text, EStorage::Memory));
        std::u16string after = c.after;
        if (after.empty()) {
            const std::vector<CReplaceInfo> recs = c.recs;
            // The reference has to be made before the call, because ApplyToText uses the document
            // to turn lines and columns into text offsets, and the records refer to the lines as
            // they are now.
            after = ApplyToText(d.doc, DocText(d.doc), recs, u"");
        }
        const std::u16string before = DocText(d.doc);
        EXPECT_EQ(Apply(d.doc, c.recs, c.flags), 0);
        EXPECT_EQ(Printable(DocText(d.doc)), Printable(after));
        EXPECT_EQ(d.doc.GetLineCount(), c.lines);
        ASSERT_TRUE(UndoOnce(d.doc, false));
        EXPECT_EQ(Printable(DocText(d.doc)), Printable(before));
    }
}

TEST(ApplyReplaceTest, AJoinFromColumnZeroTakesTheEndLinesBookmark)
{
    for (bool endMarked : {false, true}) {
        SCOPED_TRACE(endMarked);
        CTestDoc doc;
        doc.AppendLines({u"ab", u"cd", u"ef"});
        // The start line is bookmarked in both rounds, and the deletion from column 0 leaves
        // nothing of it. The joined line is the rest of "cd" and takes over that line's state:
        // with an unmarked end line the bookmark disappears and the count drops to 0, with a
        // marked one it stays at 1, not 2.
        doc.BookmarkToggle(0, 1);
        if (endMarked)
            doc.BookmarkToggle(1, 1);
        ASSERT_EQ(Apply(doc, {Rec({0, 0}, {1, 1}, u"")}), 0);
        EXPECT_EQ(DocText(doc), u"d\nef");
        EXPECT_EQ((doc.RecordAt(0)->m_byFlags & LINE_BOOKMARK) != 0, endMarked);
        EXPECT_EQ(doc.m_nBookmarks.load(), endMarked ? 1 : 0);
    }
}

TEST(ApplyReplaceTest, ModeTwoSplitsInlineBreaksWithoutMarkingLinesModified)
{
    CTestDoc doc;
    doc.AppendLines({u"ok", std::u16string(u"a\r\nb"), u"c\r\r\nd"});
    // Clears the bit beforehand, so that finding it set at the end could be blamed on the call
    // alone.
    doc.RecordAt(1)->m_wFlags &= uint16_t(~LineFlag::Changed);
    // Each record replaces a break held inside a line record with the same characters, so the text
    // stays equal and just the division into records changes. "\r\r\n" has to come apart as a lone
    // CR followed by a CR LF, which gives the lines "c\r", "\r\n" and "d".
    std::vector<CReplaceInfo> infos = {Rec({1, 1}, {3, 1}, u"\r\n"), Rec({1, 2}, {4, 2}, u"\r\r\n")};
    doc.m_state.m_bHistoryOff = true;
    CDocProgress progress;
    ASSERT_EQ(doc.ActualReplace(&infos, &progress, Literal, false, nullptr, 2, false), 0);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"ok\n", u"a\r\n", u"b\n", u"c\r", u"\r\n", u"d"}));
    EXPECT_EQ(doc.RecordAt(1)->m_wFlags & LineFlag::Changed, 0);
}

TEST(ApplyReplaceTest, ModeOneWritesNoHistory)
{
    CTestDoc doc;
    doc.AppendLines({u"a;b", u"c;d"});
    std::vector<CReplaceInfo> infos = {Rec({1, 0}, {2, 0}, u","), Rec({1, 1}, {2, 1}, u",")};
    CDocProgress progress;
    // Mode 1 has to leave the undo list empty by itself: unlike in the mode 2 test, the history is
    // not switched off before the call.
    ASSERT_EQ(doc.ActualReplace(&infos, &progress, Literal, false, nullptr, 1, false), 0);
    EXPECT_EQ(DocText(doc), u"a,b\nc,d");
    EXPECT_TRUE(doc.m_UndoList.Empty());
}

// ---- Final positions and selections ----------------------------------------------------

TEST(ApplyReplaceTest, FinalPositionsOfTheChanges)
{
    struct CCase {
        const char* name;
        // Positions as they were when each change was made, bottom-most first; at that time the
        // changes above it had not been made yet.
        std::vector<CStartEndBuf> moment;
        // The same entries in the finished text, in the same order. An entry moves by what the
        // entries after it in the list, which lie above it, add or take away.
        std::vector<CStartEndBuf> final;
    };
    auto E = [](CPointU s, CPointU o, CPointU n) { return CStartEndBuf{s, o, n, nullptr}; };
    const CCase cases[] = {
        {"three_on_one_line",
         {E({4, 0}, {5, 0}, {6, 0}), E({2, 0}, {3, 0}, {4, 0}), E({0, 0}, {1, 0}, {2, 0})},
         {E({6, 0}, {7, 0}, {8, 0}), E({3, 0}, {4, 0}, {5, 0}), E({0, 0}, {1, 0}, {2, 0})}},
        {"middle_one_with_a_line_feed",
         {E({4, 0}, {5, 0}, {6, 0}), E({2, 0}, {3, 0}, {1, 1}), E({0, 0}, {1, 0}, {2, 0})},
         {E({2, 1}, {3, 1}, {4, 1}), E({3, 0}, {4, 0}, {1, 1}), E({0, 0}, {1, 0}, {2, 0})}},
        {"a_line_feed_on_line_3_moves_the_later_ones",
         {E({0, 6}, {1, 6}, {1, 6}), E({0, 3}, {1, 3}, {0, 4})},
         {E({0, 7}, {1, 7}, {1, 7}), E({0, 3}, {1, 3}, {0, 4})}},
        {"a_single_entry", {E({2, 5}, {3, 7}, {1, 5})}, {E({2, 5}, {3, 7}, {1, 5})}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CStartEndBuf> entries = c.moment;
        ActualReplaceSub<false>(entries);
        ASSERT_EQ(entries.size(), c.final.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(entries[i].m_ptStart.x, c.final[i].m_ptStart.x);
            EXPECT_EQ(entries[i].m_ptStart.y, c.final[i].m_ptStart.y);
            EXPECT_EQ(entries[i].m_ptNewEnd.x, c.final[i].m_ptNewEnd.x);
            EXPECT_EQ(entries[i].m_ptNewEnd.y, c.final[i].m_ptNewEnd.y);
        }
    }
}

TEST(ApplyReplaceTest, SelectionsArePlacedOnTheReplacedText)
{
    CTestDoc doc;
    doc.AppendLines({u"abcdef", u"gh"});
    // Bottom-most change first; each selection reaches back 2 and forward 0 from its end.
    std::vector<CSel> sels(2);
    for (CSel& s : sels) {
        s = CSel{0, 0, 0, 2, 0, 0, 0};
    }
    ASSERT_EQ(Apply(doc, {Rec({0, 0}, {1, 0}, u"XY"), Rec({0, 1}, {1, 1}, u"ZW")}, Literal, false, &sels), 0);
    EXPECT_EQ(DocText(doc), u"XYbcdef\nZWh");
    EXPECT_EQ(sels[0].m_nStartLine, 1);
    EXPECT_EQ(sels[0].m_nStartPos, 0);
    EXPECT_EQ(sels[0].m_nEndPos, 2);
    EXPECT_EQ(sels[1].m_nStartLine, 0);
    EXPECT_EQ(sels[1].m_nEndPos, 2);
    EXPECT_EQ(sels[1].m_nExtra, -1);
    // Reaching back across the document's start gives (0, 0).
    std::vector<CSel> far(1, CSel{0, 0, 0, 50, 0, 0, 0});
    ASSERT_EQ(Apply(doc, {Rec({0, 1}, {1, 1}, u"Q")}, Literal, false, &far), 0);
    EXPECT_EQ(far[0].m_nStartLine, 0);
    EXPECT_EQ(far[0].m_nStartPos, 0);
}

TEST(ApplyReplaceTest, TouchingRecordsWithSelectionsPlaceOneCaretEach)
{
    // Records that touch between a CR and its LF are applied as one; each of the caller's
    // records still gets its selection, at the end of its own part of the joined text.
    struct CCase {
        const char* name;
        std::u16string text;
        std::vector<CReplaceInfo> recs;
        std::u16string after;
        std::vector<CPointU> carets;  // per record, in document order
    };
    const CCase cases[] = {
        {"cr_and_lf_replaced_apart", u"ab\r\ncd", {Rec({2, 0}, {3, 0}, u"X"), Rec({3, 0}, {0, 1}, u"Y")}, u"abXYcd",
         {{3, 0}, {4, 0}}},
        {"cr_kept_lf_replaced", u"ab\r\ncd\r\nef", {Rec({2, 0}, {3, 0}, u"\r"), Rec({3, 0}, {0, 1}, u"-")},
         u"ab\r-cd\r\nef", {{0, 1}, {1, 1}}},
        {"joined_text_holds_a_cr_lf_split_between_the_records", u"ab\r\ncd",
         {Rec({2, 0}, {3, 0}, u"1\r"), Rec({3, 0}, {0, 1}, u"\n2")}, u"ab1\r\n2cd", {{4, 0}, {1, 1}}},
        {"three_in_a_row_then_one_apart", u"a\r\nb\r\nc\nxyz",
         {Rec({0, 0}, {2, 0}, u"1"), Rec({2, 0}, {0, 1}, u"2"), Rec({0, 1}, {2, 1}, u"3"), Rec({1, 3}, {2, 3}, u"YY")},
         u"123\nc\nxYYz", {{1, 0}, {2, 0}, {3, 0}, {3, 2}}},
        {"deleted_halves", u"ab\r\ncd", {Rec({1, 0}, {3, 0}, u""), Rec({3, 0}, {1, 1}, u"")}, u"ad", {{1, 0}, {1, 0}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CReplaceDoc d;
        ASSERT_TRUE(OpenText(d, c.text, EStorage::Memory));
        const std::u16string before = DocText(d.doc);
        const size_t n = c.recs.size();
        std::vector<CSel> sels(n, CSel{0, 0, 0, 0, 0, 0, 0});
        ASSERT_EQ(Apply(d.doc, c.recs, Literal, false, &sels), 0);
        EXPECT_EQ(Printable(DocText(d.doc)), Printable(c.after));
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(j);
            // The carets are listed in document order and the selections from the bottom up, so
            // the index runs backwards.
            const CSel& sel = sels[n - 1 - j];  // bottom-most first
            EXPECT_EQ(sel.m_nStartLine, c.carets[j].y);
            EXPECT_EQ(sel.m_nStartPos, c.carets[j].x);
            EXPECT_EQ(sel.m_nEndLine, c.carets[j].y);
            EXPECT_EQ(sel.m_nEndPos, c.carets[j].x);
        }
        // One undo has to restore the text although the number of applied changes differs from the
        // number of records given.
        ASSERT_TRUE(UndoOnce(d.doc, false));
        EXPECT_EQ(Printable(DocText(d.doc)), Printable(before));
    }
}

// ---- Long lines ---------------------------------------------------------------------

TEST(ApplyReplaceTest, LongLinesAreSplitAtTheMaximumLength)
{
    for (uint64_t flags : {uint64_t(0), Literal}) {
        SCOPED_TRACE(flags);
        CReplaceDoc d;
        std::u16string flat;
        // Five records replace the breaks between these six lines with "-", which makes one line
        // of 6 * 30 + 5 = 185 units against a maximum of 64. The sixth record lengthens "end" to
        // 103 units, so splitting is tested for a join and for an insertion.
        for (int i = 0; i < 6; ++i)
            flat += std::u16string(30, char16_t(u'a' + i)) + u"\n";
        flat += u"end";
        ASSERT_TRUE(OpenText(d, flat, EStorage::Memory));
        CReplaceTuning tuning;
        tuning.m_nMaxLineLength = 64;
        d.doc.m_pReplaceTuning = &tuning;
        std::vector<CReplaceInfo> infos;
        for (int64_t y = 0; y < 5; ++y)
            infos.push_back(Rec({30, y}, {0, y + 1}, u"-"));
        // The record keeps a pointer into this string, so it has to outlive the block it is used
        // in.
        static const std::u16string zs(100, u'z');
        infos.push_back(RecN({3, 6}, {3, 6}, zs));
        std::u16string model;
        {
            std::vector<CReplaceInfo> copy = infos;
            // Taken from the unchanged document, before the call. No replacement text here
            // contains a break, so one reference serves both flag settings.
            model = ApplyToText(d.doc, DocText(d.doc), copy, u"");
        }
        const ov::HRESULT status = Apply(d.doc, infos, flags);
        // Both values are accepted because the status depends on whether an undo step was kept,
        // and a run that splits a long line may give undo up.
        EXPECT_TRUE(status == 0 || status == 1) << status;
        // Records joined by kind 3 read as one line: the text with kind 3 ends is the model.
        EXPECT_EQ(DocText(d.doc), model);
        EXPECT_TRUE(LinesWithin(d.doc, 64));
        bool told = false;
        for (const std::string& e : d.doc.m_observer.m_events)
            told |= e == "EditEvent 18";
        EXPECT_TRUE(told);
    }
}

// ---- Failures injected at every step --------------------------------------------------

/// A progress that cancels at its k-th report.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int k) : m_nAt(k) {}
    bool ReportPos(int64_t pos, int64_t total, bool part) override
    {
        CDocProgress::ReportPos(pos, total, part);
        // Returns false at the k-th report alone, whatever the base class answered. If the run
        // makes fewer than k reports, nothing is cancelled and the list is applied to its end.
        return ++m_nReports != m_nAt;
    }
    int m_nAt;
    int m_nReports = 0;
};

struct CFaultList {
    std::u16string text;
    // Owns the characters that the records point to. A moved list keeps these string objects in
    // place, while a copied one would have records that point into the strings of the original.
    std::vector<std::u16string> texts;
    std::vector<CReplaceInfo> infos;
};

/// A cell under edit on the line of the bottom record ("gg,hh", its second cell): its end
/// moves only when that record is applied.
void AddCellEnd(CTestDoc& doc)
{
    doc.m_bCsvCellMode = 1;
    doc.m_aCellEnd.push_back({1, 4, 3, 5});
}

/// A list of every shape: joins, splits, deletions and a run on one line.
CFaultList FaultList()
{
    CFaultList f;
    f.text = u"aa,bb\r\ncc\ndd,ee\nff\r\ngg,hh\nii";
    // All texts have to be in place before the records take their pointers; adding one later could
    // move the short strings, whose characters lie inside the string objects.
    f.texts = {u"X\nY", u"", u"Q", u"R\r\nS", u"", u"TTTT"};
    f.infos = {Rec({2, 0}, {3, 0}, f.texts[0].c_str()), Rec({5, 0}, {1, 1}, f.texts[1].c_str()),
               Rec({0, 2}, {2, 2}, f.texts[2].c_str()), Rec({3, 2}, {4, 2}, f.texts[3].c_str()),
               Rec({5, 2}, {0, 4}, f.texts[4].c_str()), Rec({3, 4}, {4, 4}, f.texts[5].c_str())};
    return f;
}

/// The text is that of some bottom part of the list applied (nothing lost or doubled).
bool IsSuffixApplied(CDocCore& before, const std::u16string& text, const std::vector<CReplaceInfo>& infos,
                     const std::u16string& actual)
{
    // Records go in from the bottom up, so a run that stopped after j of them must equal the text
    // with the last j applied. The loop includes j = 0, nothing applied, and j = 6, everything
    // applied. The document passed as before has to be an unchanged one, as the records' positions
    // are looked up in it.
    for (size_t j = 0; j <= infos.size(); ++j) {
        const std::vector<CReplaceInfo> tail(infos.end() - ptrdiff_t(j), infos.end());
        if (ApplyToText(before, text, tail, u"") == actual)
            return true;
    }
    return false;
}

void CheckAfterFault(CReplaceDoc& d, CReplaceDoc& ref, const CFaultList& f, ov::HRESULT status)
{
    const std::u16string actual = DocText(d.doc);
    EXPECT_TRUE(IsSuffixApplied(ref.doc, f.text, f.infos, actual)) << Printable(actual) << " status " << status;
    EXPECT_TRUE(LinesWithin(d.doc, 67108860));
    d.doc.m_pReplaceTuning = nullptr;  // the undo runs without the injected fault
    // A false result is no error: a run that failed before it recorded anything has no step to
    // undo. When there is a step, it has to lead back to the full starting text in one go, however
    // many records had been applied.
    if (UndoOnce(d.doc, false)) {
        EXPECT_EQ(Printable(DocText(d.doc)), Printable(f.text));
    }
}

class ApplyReplaceFaultTest : public ::testing::TestWithParam<EStorage> {};

TEST_P(ApplyReplaceFaultTest, OutOfMemoryAtEveryAllocationKeepsTheAppliedRecords)
{
    const CFaultList f = FaultList();
    for (int k = 1; k <= 24; ++k) {
        SCOPED_TRACE(k);
        // ref holds the same text and is left unchanged, because the positions in the records no
        // longer fit d after the call.
        CReplaceDoc d, ref;
        ASSERT_TRUE(OpenText(d, f.text, GetParam()));
        ASSERT_TRUE(OpenText(ref, f.text, EStorage::Memory));
        AddCellEnd(d.doc);
        CReplaceTuning tuning;
        tuning.m_nFailAllocAt = k;
        d.doc.m_pReplaceTuning = &tuning;
        const ov::HRESULT status = Apply(d.doc, f.infos);
        // Success is allowed because a high k can lie beyond the last allocation the run makes, in
        // which case no fault occurs. The upper bound of 24 therefore need not match the real
        // number of allocations.
        EXPECT_TRUE(status == 0 || status == ov::E_OUTOFMEMORY) << status;
        CheckAfterFault(d, ref, f, status);
    }
}

TEST_P(ApplyReplaceFaultTest, CancelAtEveryReportKeepsTheAppliedRecords)
{
    const CFaultList f = FaultList();
    for (int k = 1; k <= int(f.infos.size()) + 1; ++k) {
        SCOPED_TRACE(k);
        CReplaceDoc d, ref;
        ASSERT_TRUE(OpenText(d, f.text, GetParam()));
        ASSERT_TRUE(OpenText(ref, f.text, EStorage::Memory));
        AddCellEnd(d.doc);
        CReplaceTuning tuning;
        // With a report for each record, the k-th report can be tied to a particular record in the
        // loop.
        tuning.m_nProgressInterval = 1;
        tuning.m_nProgressMs = 0;
        d.doc.m_pReplaceTuning = &tuning;
        d.doc.m_state.m_bNewUndoGroup = true;
        CCancelAt progress(k);
        std::vector<CReplaceInfo> infos = f.infos;
        const ov::HRESULT status = d.doc.ActualReplace(&infos, &progress, Literal, false, nullptr, 0, false);
        // The list has six records and a report for each, so k from 1 to 6 cancels. The extra
        // round with k = 7 is not reached by any report and checks that the same list runs through
        // undisturbed.
        EXPECT_EQ(status, k <= int(f.infos.size()) ? Cancelled : 0);
        CheckAfterFault(d, ref, f, status);
    }
}

std::string StorageName(const ::testing::TestParamInfo<EStorage>& info)
{
    static const char* const Names[] = {"Memory", "TempFile", "Utf16File", "Utf8File", "SmallMemory"};
    // The enumerator's value is the index, so the names have to stay in the order of EStorage.
    return Names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Storages, ApplyReplaceFaultTest,
                         ::testing::Values(EStorage::Memory, EStorage::TempFile, EStorage::Utf16File,
                                           EStorage::SmallMemory),
                         StorageName);

TEST(ApplyReplaceTest, CellEndsInsideADeletedRangeMoveToItsStart)
{
    CTestDoc doc;
    doc.AppendLines({u"abcdefgh"});
    doc.m_bCsvCellMode = 1;
    doc.m_aCellEnd.push_back({0, 0, 3, 5});
    // Both ends of the cell, 3 and 5, lie inside the deleted range 2 to 7 and fall back to its
    // start. Subtracting the deleted length of 5 would have given negative columns.
    ASSERT_EQ(Apply(doc, {Rec({2, 0}, {7, 0}, u"")}), 0);
    EXPECT_EQ(DocText(doc), u"abh");
    EXPECT_EQ(doc.m_aCellEnd[0].m_nStart, 2);
    EXPECT_EQ(doc.m_aCellEnd[0].m_nEnd, 2);
    // A shift by -2 would take both ends from 2 to 0, in front of the position 1 where the change
    // happens, so they have to stop at 1.
    doc.AdjustCellEnd(0, 1, -2);
    EXPECT_EQ(doc.m_aCellEnd[0].m_nStart, 1);
    EXPECT_EQ(doc.m_aCellEnd[0].m_nEnd, 1);
}

// ---- Collected lines ------------------------------------------------------------------

TEST(ApplyReplaceTest, CollectedLinesGoInInOnePass)
{
    struct CCase {
        const char* name;
        std::vector<CInsertLineInfo> infos;
        std::vector<std::u16string> after;
    };
    char16_t x[] = u"X", y[] = u"Y", z[] = u"Z";
    const CCase cases[] = {
        {"three_before_line_5",
         {{z, 5, 1, LineEndLf}, {y, 5, 1, LineEndLf}, {x, 5, 1, LineEndLf}},
         {u"0", u"1", u"2", u"3", u"4", u"X", u"Y", u"Z", u"5", u"6", u"7", u"8", u"9"}},
        {"before_lines_7_and_2",
         {{y, 7, 1, LineEndLf}, {x, 2, 1, LineEndLf}},
         {u"0", u"1", u"X", u"2", u"3", u"4", u"5", u"6", u"Y", u"7", u"8", u"9"}},
        {"an_empty_line", {{nullptr, 1, 0, LineEndLf}}, {u"0", u"", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9"});
        std::vector<CInsertLineInfo> infos = c.infos;
        ASSERT_EQ(InsertCollectedLines(doc.m_aLines, &doc, infos, true), 0);
        std::vector<std::u16string> got;
        for (int64_t i = 0; i < doc.GetLineCount(); ++i)
            got.push_back(doc.TextOf(i));
        EXPECT_EQ(got, c.after);
    }
}

// ---- Guards and helpers -----------------------------------------------------------------

TEST(ApplyReplaceTest, LineArrayLockIsRecursiveAndLeftOnce)
{
    CTestDoc doc;
    {
        CCS outer(&doc);
        {
            CCS inner(&doc);
            inner.Leave();
            // The second Leave must have no effect. If it released the lock once more, it would
            // take away the level held by outer, and the check below would find the lock free
            // while outer is still in scope.
            inner.Leave();
            EXPECT_TRUE(doc.m_aLines.m_cs.IsOwnedByCaller());
        }
        EXPECT_TRUE(doc.m_aLines.m_cs.IsOwnedByCaller());
    }
    EXPECT_FALSE(doc.m_aLines.m_cs.IsOwnedByCaller());
}

TEST(ApplyReplaceTest, SelectionHelpers)
{
    std::vector<CSel> sels(2, CSel{1, 1, 1, 0, 1, 1, 0});
    sels.reserve(2);
    // A larger capacity must not touch the size or the contents; the two checks after the capacity
    // cover that.
    EXPECT_TRUE(TryReserveSelArray(sels, 1000));
    EXPECT_GE(sels.capacity(), 1000u);
    EXPECT_EQ(sels.size(), 2u);
    EXPECT_EQ(sels[1].m_nEndPos, 1);
    // The replaced text in sels[1] now ends one character later on the same line.
    sels[1].m_nEndPos = 3;
    sels[0] = CSel{1, 1, 1, 4, 5, 4, 0};
    // The point passed is where the text of sels[1] ended before, column 2; it now ends at 3. The
    // selection behind it on the same line follows by the difference of 1, from 4 and 5 to 5 and
    // 6.
    AdjustAfterReplaceSel(sels, &sels[1], CPointU{2, 1});
    EXPECT_EQ(sels[0].m_nStartPos, 5);
    EXPECT_EQ(sels[0].m_nEndPos, 6);

    CTestDoc doc;
    doc.AppendLines({u"abc", u"defg"});
    CSaveBottomPos keep(&doc, CPointU{2, 1});
    std::vector<CReplaceInfo> infos = {Rec({0, 0}, {0, 0}, u"x\ny\n")};
    CDocProgress progress;
    ASSERT_EQ(doc.ActualReplace(&infos, &progress, Literal, false, nullptr, 0, false), 0);
    const CPointU pos = keep.GetPos();
    EXPECT_EQ(pos.y, 3);
    EXPECT_EQ(pos.x, 2);
}

TEST(ApplyReplaceTest, TextDifferenceDecision)
{
    constexpr uint64_t Diff = uint64_t(1) << 56;
    struct CCase {
        const char* name;
        const char16_t* find;
        const char16_t* repl;
        uint64_t flags;
        bool want;
    };
    // With the difference bit clear the answer is false even for equal texts. With it set, a
    // shared beginning ("ab") or a shared end ("bc") is enough, and the regular expression bit
    // gives true although "abc" and "xyz" share nothing. Without bit 0x1 case is ignored: "ABX" is
    // compared in lower case and shares "ab" with the find text.
    const CCase cases[] = {
        {"bit_clear", u"abc", u"abc", 0x1, false},
        {"common_prefix", u"abc", u"abXc", Diff | 0x1, true},
        {"nothing_in_common", u"abc", u"xyz", Diff | 0x1, false},
        {"regular_expression", u"abc", u"xyz", Diff | 0x100, true},
        {"ignore_case_lowers_the_replacement", u"abc", u"ABX", Diff, true},
        {"empty_replacement", u"abc", u"", Diff | 0x1, false},
        {"common_suffix", u"xbc", u"ybc", Diff | 0x1, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NeedTextDiff(c.find, int(std::char_traits<char16_t>::length(c.find)), c.repl,
                               int(std::char_traits<char16_t>::length(c.repl)), c.flags),
                  c.want);
    }
}

}  // namespace

namespace {

TEST(ApplyReplaceTest, KeptTextIsTheTextOfTheRange)
{
    const std::u16string texts[] = {u"ab\r\ncd\re\nf", u"a\r\r\nb\r\n\r\nc", u"x\r\n\ny\r", u"\r\n\r\n"};
    for (const std::u16string& flat : texts) {
        CReplaceDoc d;
        ASSERT_TRUE(OpenText(d, flat, EStorage::Memory));
        // The second argument adds the positions between a CR and its LF, so the ranges below also
        // begin and end inside a break.
        const CPositions p = AllPositions(d.doc, true);
        for (size_t a = 0; a < p.pos.size(); ++a) {
            for (size_t b = a + 1; b < p.pos.size(); ++b) {
                CPointU s = p.pos[a], e = p.pos[b];
                char16_t* kept = nullptr;
                int64_t n = 0;
                ASSERT_EQ(d.doc.ActualReplaceSaveText(s, e, &n, &kept, &d.doc.m_UndoList.m_heap, false), 0);
                const std::u16string want = flat.substr(size_t(p.off[a]), size_t(p.off[b] - p.off[a]));
                // The length comes back separately from the pointer, so the string is built from
                // both. A null pointer is read as an empty text, which fails here because every
                // range with b greater than a holds at least one character.
                EXPECT_EQ(Printable(kept ? std::u16string(kept, size_t(n)) : std::u16string()), Printable(want))
                    << Printable(flat) << " (" << s.x << "," << s.y << ")-(" << e.x << "," << e.y << ")";
            }
        }
    }
}

}  // namespace

namespace {

TEST(ApplyReplaceTest, LineRebuildSteps)
{
    struct CCase {
        const char* name;
        std::u16string text;
        uint8_t kind;
        int32_t from, to;
        bool join;
        ov::HRESULT result;
        std::u16string after;
        uint8_t kindAfter;
        bool endChanged;
    };
    // The break counts as columns after the text: on "abc" with CR LF, 3 to 4 is the CR and 4 to 5
    // the LF, and the half that stays becomes the line's end. The end-changed output is expected
    // just when the CR is taken. With an LF end, column 4 is already past everything, so the
    // result is 0 and the line stays as it is. A join keeps the text before the range and takes
    // the next line's text and its break.
    const CCase cases[] = {
        {"past_the_line_end", u"abc", LineEndLf, 4, 5, false, 0, u"abc", LineEndLf, false},
        {"takes_the_cr", u"abc", LineEndCrLf, 3, 4, false, 1, u"abc", LineEndLf, true},
        {"takes_the_lf", u"abc", LineEndCrLf, 4, 5, false, 1, u"abc", LineEndCr, false},
        {"inside", u"abcdef", LineEndLf, 1, 3, false, 1, u"adef", LineEndLf, false},
        {"join_takes_the_next_line_end", u"abc", LineEndLf, 1, 4, true, 1, u"axyz", LineEndCr, false},
        {"empty_stays_empty", u"", LineEndLf, 0, 0, false, 1, u"", LineEndLf, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({c.text, u"xyz", u"end"});
        doc.RecordAt(0)->SetLineEnd(c.kind);
        // The next line gets a break of another kind than the first line has, so the join case can
        // tell whose break the joined line kept.
        doc.RecordAt(1)->SetLineEnd(LineEndCr);
        bool changed = false;
        const ov::HRESULT result = doc.RecordAt(0)->DeleteStringNoRecalc(&doc, c.from, c.to, 0, &changed, 1,
                                                                         c.join ? doc.RecordAt(1) : nullptr, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(doc.TextOf(0), c.after);
        EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), c.kindAfter);
        EXPECT_EQ(changed, c.endChanged);
        // EmptyStrStruct is a global, so a step that wrote a length into it would affect more than
        // this line; the check is made after every case, the one with an empty line included.
        EXPECT_EQ(EmptyStrStruct.m_nLen, 0);
    }
    CTestDoc doc;
    doc.AppendLines({u"abc"});
    // The position 1 is ignored when the count is 0: the result is "abcXY" and not "aXYbc".
    // Callers that want to insert inside the text cannot do it with a count of 0.
    ASSERT_EQ(doc.RecordAt(0)->SpliceText(&doc, 1, 0, u"XY", 2), 0);
    EXPECT_EQ(doc.TextOf(0), u"abcXY") << "a count of 0 appends the source";
    // The counter starts at 5 to show that the call adds to it, here one for a single short line,
    // instead of setting it.
    uint64_t counter = 5;
    doc.RecordAt(0)->AddViewLineCount(&doc, &counter);
    EXPECT_EQ(counter, 6u);
}

}  // namespace

namespace {

TEST(ApplyReplaceTest, ModeOneJoinKeepsAnUnmodifiedLineUnmodified)
{
    for (bool endModified : {false, true}) {
        SCOPED_TRACE(endModified);
        CTestDoc doc;
        doc.AppendLines({u"ab", u"cd", u"ef"});
        for (int64_t y = 0; y < 3; ++y)
            doc.RecordAt(y)->m_wFlags &= uint16_t(~LineFlag::Changed);
        if (endModified)
            doc.RecordAt(1)->m_wFlags |= LineFlag::Changed;
        doc.BookmarkToggle(1, 1);
        std::vector<CReplaceInfo> infos = {Rec({1, 0}, {1, 1}, u";")};
        CDocProgress progress;
        ASSERT_EQ(doc.ActualReplace(&infos, &progress, Literal, false, nullptr, 1, false), 0);
        EXPECT_EQ(DocText(doc), u"a;d\nef");
        EXPECT_EQ((doc.RecordAt(0)->m_wFlags & LineFlag::Changed) != 0, endModified);
        EXPECT_NE(doc.RecordAt(0)->m_byFlags & LINE_BOOKMARK, 0) << "the end line's bookmark moves";
        EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    }
}

}  // namespace

namespace {

TEST(ApplyReplaceTest, CellsUnderEditFollowJoinsAndSplits)
{
    struct CCase {
        const char* name;
        CReplaceInfo rec;
        CCellPos after;
    };
    const CCase cases[] = {
        {"join_moves_the_cell_to_the_start_line", Rec({1, 0}, {1, 1}, u"X"), {0, 0, 3, 5}},
        {"split_moves_it_down", Rec({0, 1}, {0, 1}, u"Q\n"), {0, 2, 2, 4}},
        {"insertion_at_its_start_goes_in", Rec({2, 1}, {2, 1}, u"zz"), {0, 1, 2, 6}},
        {"deleted_range_over_it", Rec({1, 1}, {4, 1}, u""), {0, 1, 1, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"ab", u"cdef", u"g"});
        doc.m_bCsvCellMode = 1;
        doc.m_aCellEnd.push_back({0, 1, 2, 4});
        ASSERT_EQ(Apply(doc, {c.rec}), 0);
        ASSERT_EQ(doc.m_aCellEnd.size(), 1u);
        EXPECT_EQ(doc.m_aCellEnd[0].m_nLine, c.after.m_nLine);
        EXPECT_EQ(doc.m_aCellEnd[0].m_nStart, c.after.m_nStart);
        EXPECT_EQ(doc.m_aCellEnd[0].m_nEnd, c.after.m_nEnd);
    }
}

}  // namespace

namespace {

TEST(ApplyReplaceTest, NarrowedRangeFollowsJoinsAndNewLines)
{
    struct CCase {
        const char* name;
        std::vector<CReplaceInfo> recs;
        int64_t top, bottom;
    };
    const CCase cases[] = {
        {"new_lines_inside", {Rec({1, 2}, {1, 2}, u"x\ny\nz")}, 1, 5},
        {"join_inside", {Rec({1, 1}, {1, 2}, u"")}, 1, 2},
        {"join_then_split_after_the_range", {Rec({1, 1}, {1, 2}, u""), Rec({0, 3}, {0, 3}, u"q\n")}, 1, 2},
        {"new_lines_above", {Rec({0, 0}, {0, 0}, u"a\nb\n")}, 3, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"l0", u"l1", u"l2", u"l3", u"l4"});
        doc.m_nRestrictTop = 1;
        doc.m_nRestrictBottom = 3;
        ASSERT_EQ(Apply(doc, c.recs), 0);
        EXPECT_EQ(doc.m_nRestrictTop, c.top);
        EXPECT_EQ(doc.m_nRestrictBottom, c.bottom);
    }
}

}  // namespace

namespace {

TEST(ApplyReplaceTest, ModeOneKeepsLineBreaksOfAJoinInsideTheLine)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"cd", u"ef"});
    std::vector<CReplaceInfo> infos = {Rec({1, 0}, {1, 1}, u"\r\n")};
    CDocProgress progress;
    ASSERT_EQ(doc.ActualReplace(&infos, &progress, Literal, false, nullptr, 1, false), 0);
    // Two lines instead of three: mode 1 joins the lines but does not split at the CR LF it puts
    // in, where mode 2 would. The count and the text of the record are checked because the joined
    // document text would look the same if the line had been split.
    EXPECT_EQ(doc.GetLineCount(), 2);
    EXPECT_EQ(doc.TextOf(0), u"a\r\nd");
}

}  // namespace
