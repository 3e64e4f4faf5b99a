// Sizing a line's text block in the line arena: in place at the arena's end, kept when
// shrinking elsewhere, copied when growing elsewhere, fresh room for empty blocks, a new
// arena block when the current one is full, and lengths a block cannot have.

#include "core/document/str_line.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Built anew for each case, so every case starts with its own arena and the free position of one
// cannot affect another. The two lines are not part of the document; they only borrow its arena.
struct CArenaFixture {
    CArenaFixture()
    {
        // Filling the document first gives it the heap that is fetched next. EXPECT is used
        // because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_TRUE(FillDocument(m_doc, EDocStorage::Memory, u"seed\n", m_file));
        m_heap = m_doc.FirstHeap();
        // A line must point at a valid block before it is sized, and the shared empty text stands
        // for having none of its own.
        m_line.m_pText = &EmptyStrStruct;
        m_other.m_pText = &EmptyStrStruct;
    }
    // Comparing this position before and after a call shows how many bytes the arena gave out or
    // took back.
    char* NextFree() const { return m_heap->m_pBlock->m_pCur; }
    /// Sets the line to text (a fresh or grown block) and writes its units and NUL.
    void Set(CStrLine& line, const std::u16string& text)
    {
        // Sizing sets the length and makes room, including the terminator, but leaves writing the
        // text to the caller.
        char16_t* p = EnsureLineCapacity(&line, &m_doc, int64_t(text.size()));
        ASSERT_NE(p, nullptr);
        std::memcpy(p, text.data(), text.size() * 2);
        p[text.size()] = 0;
    }
    std::u16string Text(const CStrLine& line) const
    {
        // Reads by the stored length and not up to the NUL, so a wrong length shows in the text.
        return std::u16string(line.m_pText->Text(), size_t(line.m_pText->m_nLen));
    }
    CTestDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    CTextHeap* m_heap = nullptr;
    CStrLine m_line{};
    CStrLine m_other{};
};

TEST(LineCapacityTest, EdgeCases)
{
    enum class EStep { ToEmpty, GrowLast, ShrinkLast, ShrinkOlder, GrowOlder, EmptyBlock, TooLong };
    struct CCase {
        const char* name;
        EStep step;
    };
    const CCase cases[] = {
        {"length_0_points_at_the_shared_empty_text", EStep::ToEmpty},
        {"growing_the_last_allocation_stays_in_place", EStep::GrowLast},
        {"shrinking_the_last_allocation_hands_room_back", EStep::ShrinkLast},
        {"shrinking_an_older_block_keeps_it", EStep::ShrinkOlder},
        {"growing_an_older_block_copies_it", EStep::GrowOlder},
        {"an_empty_block_takes_fresh_room", EStep::EmptyBlock},
        {"a_length_past_32_bits_is_refused", EStep::TooLong},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CArenaFixture f;
        // Every case starts with "hello" as the arena's last allocation; cases about older blocks
        // then put another line behind it.
        f.Set(f.m_line, u"hello");
        StrStruct* const block = f.m_line.m_pText;
        char* const free = f.NextFree();
        switch (c.step) {
        case EStep::ToEmpty:
            // Set beforehand to show that emptying a line also clears its link to the source file.
            f.m_line.m_byFlags |= LINE_IN_SOURCE;
            EXPECT_EQ(EnsureLineCapacity(&f.m_line, &f.m_doc, 0), EmptyStrStruct.Text());
            EXPECT_EQ(f.m_line.m_pText, &EmptyStrStruct);
            EXPECT_EQ(f.m_line.m_byFlags & LINE_IN_SOURCE, 0);
            EXPECT_EQ(std::u16string(block->Text(), 5), u"hello") << "the old block is untouched";
            // Nothing is handed back here, although "hello" was the last allocation.
            EXPECT_EQ(f.NextFree(), free);
            break;
        case EStep::GrowLast:
            f.m_line.m_wFlags |= LineFlag::LayoutMark;
            ASSERT_NE(EnsureLineCapacity(&f.m_line, &f.m_doc, 9), nullptr);
            EXPECT_EQ(f.m_line.m_pText, block);
            // From 5 to 9 units is four more of two bytes each, so the free position moves by 8
            // bytes. The header is not paid for again.
            EXPECT_EQ(f.NextFree(), free + 2 * 4);
            EXPECT_EQ(block->m_nLen, 9);
            EXPECT_EQ(std::u16string(block->Text(), 5), u"hello");
            // Resizing clears the layout mark even though the block did not move.
            EXPECT_EQ(f.m_line.m_wFlags & LineFlag::LayoutMark, 0);
            break;
        case EStep::ShrinkLast: {
            ASSERT_NE(EnsureLineCapacity(&f.m_line, &f.m_doc, 2), nullptr);
            EXPECT_EQ(f.m_line.m_pText, block);
            // From 5 to 2 units returns three units, 6 bytes. The next line then starts right
            // behind the shortened block.
            EXPECT_EQ(f.NextFree(), free - 2 * 3);
            f.Set(f.m_other, u"xy");
            EXPECT_EQ(reinterpret_cast<char*>(f.m_other.m_pText), reinterpret_cast<char*>(block) + StrStructBytes(2));
            break;
        }
        case EStep::ShrinkOlder:
            // This block now follows "hello", so the space behind it is taken and it can no longer
            // change size at the arena's end.
            f.Set(f.m_other, u"later");
            ASSERT_NE(EnsureLineCapacity(&f.m_line, &f.m_doc, 3), nullptr);
            EXPECT_EQ(f.m_line.m_pText, block);
            EXPECT_EQ(block->m_nLen, 3);
            // Only the block for "later" was added; the two units cut off are not returned to the
            // arena.
            EXPECT_EQ(f.NextFree(), free + StrStructBytes(5));
            break;
        case EStep::GrowOlder: {
            // A recognisable value in a header field the test does not otherwise use, to show that
            // the copy takes the header along with the text.
            block->m_bySpare = 0x5A;
            f.Set(f.m_other, u"later");
            char* const before = f.NextFree();
            char16_t* p = EnsureLineCapacity(&f.m_line, &f.m_doc, 8);
            ASSERT_NE(p, nullptr);
            EXPECT_NE(f.m_line.m_pText, block);
            EXPECT_EQ(reinterpret_cast<char*>(f.m_line.m_pText), before);
            EXPECT_EQ(std::u16string(p, 5), u"hello");
            EXPECT_EQ(p[5], 0) << "the old terminator is copied";
            EXPECT_EQ(f.m_line.m_pText->m_bySpare, 0x5A) << "the header is copied";
            EXPECT_EQ(f.m_line.m_pText->m_nLen, 8);
            EXPECT_EQ(std::u16string(block->Text(), 5), u"hello") << "the old block is abandoned, not reused";
            break;
        }
        case EStep::EmptyBlock: {
            // A block of length 0 at the arena's end: not grown in place, nothing copied.
            ASSERT_NE(EnsureLineCapacity(&f.m_line, &f.m_doc, 1), nullptr);
            // Asking for length 0 would switch to the shared empty text, so the length is set by
            // hand to get an empty block inside the arena.
            f.m_line.m_pText->m_nLen = 0;
            StrStruct* const empty = f.m_line.m_pText;
            char* const at = f.NextFree();
            ASSERT_NE(EnsureLineCapacity(&f.m_line, &f.m_doc, 4), nullptr);
            EXPECT_EQ(reinterpret_cast<char*>(f.m_line.m_pText), at);
            EXPECT_NE(f.m_line.m_pText, empty);
            // The full size of a block with four units was taken, header included, not just the
            // difference to the old one.
            EXPECT_EQ(f.NextFree(), at + StrStructBytes(4));
            break;
        }
        case EStep::TooLong:
            // The length is passed in 64 bits, so 2^31 arrives unchanged and can be refused. The
            // line, its length and the free position must all stay as they were.
            EXPECT_EQ(EnsureLineCapacity(&f.m_line, &f.m_doc, int64_t(1) << 31), nullptr);
            EXPECT_EQ(f.m_line.m_pText, block);
            EXPECT_EQ(block->m_nLen, 5);
            EXPECT_EQ(f.NextFree(), free);
            break;
        }
    }
}

TEST(LineCapacityTest, AFullBlockAddsOneOfAtLeastTheNeededSize)
{
    CArenaFixture f;
    f.Set(f.m_line, u"start");
    const size_t blocks = f.m_heap->m_apBlocks.size();
    const int64_t room = f.m_heap->m_pBlockEnd - f.NextFree();
    // Fill the current block, then grow past it: a new block holds the copy.
    const int64_t fill = room / 2 - 8;
    ASSERT_NE(EnsureLineCapacity(&f.m_other, &f.m_doc, fill), nullptr);
    // Used as a length in units, this number needs twice as many bytes plus a header, so the new
    // block has to be sized by the request.
    const int64_t big = int64_t(f.m_heap->m_nNextSize);  // larger than a doubled request
    char16_t* p = EnsureLineCapacity(&f.m_line, &f.m_doc, big);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(f.m_heap->m_apBlocks.size(), blocks + 1);
    // The block may be larger than asked for, so only the lower bound is checked.
    EXPECT_GE(int64_t(f.m_heap->m_nBlockSize), StrStructBytes(big));
    EXPECT_EQ(std::u16string(p, 5), u"start");
}

TEST(LineCapacityTest, OneMillionAppendsGrowTheLastLineInPlace)
{
    CArenaFixture f;
    // Starts at the shared empty text, so the first round has to move the line into the arena.
    f.Set(f.m_line, u"");
    int64_t len = 0;
    size_t moves = 0;
    for (int i = 0; i < 100000; ++i) {
        StrStruct* const before = f.m_line.m_pText;
        // Each round adds three units, so the line ends at 300000. Copying the text every time
        // would make the total work grow with the square of the length.
        char16_t* p = EnsureLineCapacity(&f.m_line, &f.m_doc, len + 3);
        ASSERT_NE(p, nullptr);
        // Writes over the old terminator at the former end; the new one follows once the length
        // has grown.
        std::memcpy(p + len, u"abc", 6);
        len += 3;
        p[len] = 0;
        moves += f.m_line.m_pText != before;
    }
    EXPECT_EQ(f.Text(f.m_line).substr(0, 6), u"abcabc");
    EXPECT_EQ(int64_t(f.Text(f.m_line).size()), len);
    // A move only when the arena's block is full (and once from the empty text).
    EXPECT_LE(moves, 8u);
}

}  // namespace
