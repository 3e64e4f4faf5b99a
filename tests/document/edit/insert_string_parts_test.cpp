// Pieces of a text insertion: the undo description, cutting a tail, storing a new line's
// text and shifting the narrowed range.

#include "core/document/edit/insert_string.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

namespace {

// Checks the building blocks of a text insertion one at a time, without running a whole insertion.
// The line operations work on records of a small document: one cuts a line and hands its tail to a
// buffer, others store text in a record, and the last kind moves the narrowed range when lines are
// added. Most tests walk a table of cases and build a new document for each, so no state carries
// over.
TEST(MakeStringNTest, KeepsShortTextsAndShortensLongOnes)
{
    struct CCase {
        const char16_t* text;
        int64_t n;
        std::u16string want;
    };
    const std::u16string sixtyFive(65, u'x');
    const std::u16string sixtyFour(64, u'y');
    // A text is kept whole if its NUL lies within the first n units; otherwise n - 3 units and
    // three dots remain, so 5 gives "ab...". The dots are written even when n is 2, which makes
    // the result longer than n. The 64-unit text needs n = 65 to be kept, and null gives an empty
    // string.
    const CCase cases[] = {
        {u"abcdef", 5, u"ab..."},
        {u"abc", 5, u"abc"},
        {u"abcdef", 2, u"..."},
        {u"abcdef", 6, u"abc..."},  // no NUL within the first n: shortened
        {sixtyFive.c_str(), 64, std::u16string(61, u'x') + u"..."},
        {sixtyFour.c_str(), 64 + 1, sixtyFour},
        {nullptr, 64, u""},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(MakeStringN(c.text, c.n), c.want) << int(c.n);
}

TEST(SplitTailTest, CutsTheLineAndHandsOverItsTail)
{
    struct CCase {
        const char* name;
        uint8_t kindBefore;
        int32_t x;
        uint8_t kind;
        std::u16string lineAfter;
        uint8_t kindAfter;
        std::u16string tail;
    };
    // Kind 255 leaves the line's kind as it was. Column 6 of a CR LF line lies between the two
    // characters: the line keeps CR, whatever kind is passed, and the LF becomes the text of the
    // tail.
    const CCase cases[] = {
        {"middle", LineEndCrLf, 2, LineEndLf, u"HE", LineEndLf, u"LLO"},
        {"end", LineEndLf, 5, LineEndCr, u"HELLO", LineEndCr, u""},
        {"start_keeps_kind", LineEndLf, 0, 255, u"", LineEndLf, u"HELLO"},
        {"between_cr_and_lf", LineEndCrLf, 6, LineEndLf, u"HELLO", LineEndCr, u"\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"HELLO", u"next"}, c.kindBefore);
        CStrLine* rec = doc.GetStrLine(0);
        // The longest tail, "HELLO", takes six units with the NUL that the comparison below relies
        // on.
        char16_t buffer[8];
        rec->SplitTail(&doc, c.x, 0, c.kind, buffer, 8);
        EXPECT_EQ(doc.TextOf(0), c.lineAfter);
        EXPECT_EQ(rec->GetLineEnd(), c.kindAfter);
        EXPECT_EQ(std::u16string(buffer), c.tail);
        // Expected in the "end" case too, where the tail is empty and just the line end changes.
        EXPECT_TRUE(rec->m_wFlags & LineFlag::Changed);
        EXPECT_TRUE(rec->m_wFlags & LineFlag::Held);
        EXPECT_FALSE(rec->InSourceFile());
    }
}

TEST(StoreTextTest, StoresInTheArenaOrTheLineFileWithSerialAndKind)
{
    for (bool temp : {false, true}) {
        SCOPED_TRACE(temp);
        CTestDoc doc;
        if (temp) {
            ASSERT_TRUE(doc.m_TempLineFile.Open());
        }
        doc.AppendLines({u"a", u"b"});
        ASSERT_TRUE(doc.m_aLines.InsertRange(1, 1));  // a new, cleared record
        // Starts above 32 bits, so a serial cut to 32 bits anywhere would show. The record
        // receives the value before the call, 2^32 + 7, and the counter moves on by one.
        uint64_t counter = (uint64_t(1) << 32) + 7;
        CStrLine* rec = doc.RecordAt(1);
        ASSERT_EQ(rec->StoreText(&doc, u"new text", 8, &counter, LineEndCr), ov::S_OK);
        EXPECT_EQ(counter, (uint64_t(1) << 32) + 8);
        EXPECT_EQ(rec->GetViewLine(), (uint64_t(1) << 32) + 7);
        EXPECT_EQ(rec->GetLineEnd(), LineEndCr);
        EXPECT_EQ(doc.TextOf(1), u"new text");
        // Stores again over the same record. An empty text takes no bytes in the line file, so the
        // stored size is checked there; in the arena the record points at the shared empty string
        // instead of a block of its own.
        ASSERT_EQ(rec->StoreText(&doc, u"", 0, &counter, LineEndLf), ov::S_OK);
        if (temp) {
            EXPECT_EQ(rec->m_cbStored, 0u);
        } else {
            EXPECT_EQ(doc.TextOf(1), u"");
            EXPECT_EQ(rec->m_pText, &EmptyStrStruct);
        }
    }
}

TEST(AdjustDiffAfterInsertTest, NarrowedRangeFollowsInsertedLines)
{
    struct CCase {
        const char* name;
        int32_t endX;
        int64_t first, count;
        int64_t top, bottom;
    };
    // The range [2, 5) of ten lines (bottom is its last line, 4).
    const CCase cases[] = {
        {"above_the_range", 3, 1, 1, 3, 5},
        {"at_the_top", 3, 2, 1, 2, 5},
        {"below_the_bottom_ending_at_column_0", 0, 5, 1, 2, 5},
        {"at_the_bottom", 3, 4, 2, 2, 6},
        {"below_the_range", 3, 6, 3, 2, 4},
        {"nothing_inserted", 3, 1, 0, 2, 4},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(std::vector<std::u16string>(10, u"l"));
        doc.m_nRestrictTop = 2;
        doc.m_nRestrictBottom = 4;
        doc.AdjustDiffAfterInsert(c.endX, c.first, c.count);
        EXPECT_EQ(doc.m_nRestrictTop, c.top);
        EXPECT_EQ(doc.m_nRestrictBottom, c.bottom);
    }
}

}  // namespace

namespace {

TEST(SetNewStringTest, ReplacesTheWholeTextAlsoFromItsOwnBlock)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int32_t n;
        bool edited;
        std::u16string want;
    };
    // A length of -1 takes the text up to its NUL; 3 takes "xyz" out of "xyz123".
    const CCase cases[] = {
        {"longer", u"a much longer text", -1, true, u"a much longer text"},
        {"shorter_given_length", u"xyz123", 3, false, u"xyz"},
        {"empty", u"", -1, true, u""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({u"old text", u"next"});
        CStrLine* rec = doc.GetStrLine(0);
        // Cleared first, so that the flag seen afterwards comes from this call and can be compared
        // with the edited argument.
        rec->m_wFlags &= uint16_t(~LineFlag::Changed);
        ASSERT_EQ(rec->SetNewString(&doc, c.text.c_str(), c.n, 0, c.edited), ov::S_OK);
        EXPECT_EQ(doc.TextOf(0), c.want);
        EXPECT_EQ((rec->m_wFlags & LineFlag::Changed) != 0, c.edited);
        // The neighbour must survive a text that outgrows the old one.
        EXPECT_EQ(doc.TextOf(1), u"next");
    }
    // Its own text, shifted: the source is read before the block is reused.
    CTestDoc doc;
    doc.AppendLines({u"abcdef", u""});
    CStrLine* rec = doc.GetStrLine(0);
    // The source starts at the "c" inside the record's own text, and its four units overlap the
    // place being written.
    ASSERT_EQ(rec->SetNewString(&doc, rec->GetText() + 2, 4, 0, true), ov::S_OK);
    EXPECT_EQ(doc.TextOf(0), u"cdef");
}

}  // namespace
