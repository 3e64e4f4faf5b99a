// The line-store steps of the readers: the six UTF-16 steps, the swapped write to the
// temporary line file and its block arithmetic, the byte steps, and the length and
// validity of byte lines with the Japanese decoders.

#include "tests/support/document/test_doc.h"

#include "core/document/read/read_text.h"
#include "core/runtime/lines/temp_file_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using ov::S_OK;

using PFN_STEP = ov::HRESULT (CStrLine::*)(CDocCore*, const char16_t*, int32_t, uint64_t*, uint8_t, uint8_t*);

// The bytes are copied as they lie, so each unit takes the host's byte order: on a little-endian
// host "\0A" becomes 0x4100, the input a swapping step needs. The halved size rounds down, so an
// odd last byte would be dropped.
std::u16string FromBytes(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

std::u16string TextOfRecord(const CStrLine& rec)
{
    return rec.m_pText ? std::u16string(rec.m_pText->Text(), size_t(rec.m_pText->m_nLen)) : u"<none>";
}

TEST(LineStoreSteps, WideStepsCopySwapAndReplaceNul)
{
    // Built by count, because a NUL written inside a u"" literal would end the string when the
    // pieces are joined.
    const std::u16string nul(1, u'\0');
    struct CCase {
        const char* name;
        PFN_STEP step;
        bool bigEndianInput;
        // Steps with this set record the view line and comment state and advance the counter; the
        // others must leave the counter as it was.
        bool row;
        std::u16string expected;
    };
    const CCase cases[] = {
        {"StoreLineW", &CStrLine::StoreLineW, false, false, u"A B"},
        {"StoreLineWSwap", &CStrLine::StoreLineWSwap, true, false, u"A B"},
        {"StoreLineWRow", &CStrLine::StoreLineWRow, false, true, u"A B"},
        {"StoreLineWRowKeepNul", &CStrLine::StoreLineWRowKeepNul, false, true, u"A" + nul + u"B"},
        {"StoreLineWSwapRow", &CStrLine::StoreLineWSwapRow, true, true, u"A B"},
        {"StoreLineWSwapRowKeepNul", &CStrLine::StoreLineWSwapRowKeepNul, true, true, u"A" + nul + u"B"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        // The length 6 is given because a string built from the literal alone would stop at the
        // first NUL, which in the big-endian bytes is the very first one.
        const std::string bytes = c.bigEndianInput ? std::string("\0A\0\0\0B", 6) : std::string("A\0\0\0B\0", 6);
        const std::u16string input = FromBytes(bytes);
        CStrLine rec{};
        // The record starts out marked, so the checks can tell kept bits from cleared ones: the
        // bookmark has to survive the store and LayoutMark has to go.
        rec.m_byFlags = LINE_IN_SOURCE | LINE_BOOKMARK;
        rec.m_wFlags = LineFlag::LayoutMark;
        // A value above 32 bits: a record that kept only the low half would give back 7.
        uint64_t counter = (uint64_t(1) << 32) + 7;
        uint8_t comment = 0x10;
        ASSERT_EQ((rec.*c.step)(&doc, input.data(), 3, &counter, LineEndCr, &comment), S_OK);
        EXPECT_EQ(TextOfRecord(rec), c.expected);
        // Index 3 is one past the three units of the line: the block ends with a NUL that m_nLen
        // does not count.
        EXPECT_EQ(rec.m_pText->Text()[3], 0);
        EXPECT_EQ(rec.GetLineEnd(), LineEndCr);
        EXPECT_TRUE(rec.m_byFlags & LINE_BOOKMARK) << "other flag bits stay";
        EXPECT_FALSE(rec.m_wFlags & LineFlag::LayoutMark);
        EXPECT_TRUE(rec.m_wFlags & LineFlag::Held);
        if (c.row) {
            EXPECT_EQ(rec.GetViewLine(), (uint64_t(1) << 32) + 7) << "bits 32 to 39 in the high byte";
            // The record took the value from before the step, and the counter has moved one past
            // it for the next line.
            EXPECT_EQ(counter, (uint64_t(1) << 32) + 8);
            EXPECT_EQ(rec.GetCommentState(&doc), 0x10);
        } else {
            EXPECT_EQ(counter, (uint64_t(1) << 32) + 7);
        }
    }
}

TEST(LineStoreSteps, EmptyLineTakesTheSharedBlockAndStillCounts)
{
    CTestDoc doc;
    CStrLine rec{};
    rec.m_byFlags = LINE_IN_SOURCE;
    uint64_t counter = 5;
    uint8_t comment = 0;
    ASSERT_EQ(rec.StoreLineWRow(&doc, u"", 0, &counter, LineEndLf, &comment), S_OK);
    // The pointer is compared, not the text: a separate empty block would read the same but cost a
    // block for each empty line.
    EXPECT_EQ(rec.m_pText, &EmptyStrStruct);
    EXPECT_FALSE(rec.InSourceFile());
    EXPECT_TRUE(rec.m_wFlags & LineFlag::Held);
    EXPECT_EQ(counter, 6u);
    // Flushed to an open temporary line file it keeps the shared block with no bytes.
    ASSERT_TRUE(doc.m_TempLineFile.Open());
    CStrLine flushed{};
    // The steps without a row use neither the counter nor the comment state, so null is passed for
    // both.
    ASSERT_EQ(flushed.StoreLineW(&doc, u"", 0, nullptr, LineEndLf, nullptr), S_OK);
    EXPECT_EQ(flushed.m_pText, &EmptyStrStruct);
    EXPECT_EQ(flushed.m_cbStored, 0u);
    // A line with text moves to the file and reads back.
    CStrLine moved{};
    // 0x4100 and 0x4200 are "A" and "B" with their bytes exchanged, so the file must end up
    // holding 0x0041 and 0x0042.
    ASSERT_EQ(moved.StoreLineWSwap(&doc, u"\x4100\x4200", 2, nullptr, LineEndLf, nullptr), S_OK);
    // Once the text is in the file the record keeps just its position and byte count; it holds no
    // block and the Held bit goes with it.
    EXPECT_EQ(moved.m_pText, nullptr);
    EXPECT_FALSE(moved.m_wFlags & LineFlag::Held);
    char16_t back[2] = {};
    ASSERT_TRUE(doc.m_TempLineFile.Read(back, moved.GetStoredPos(), moved.m_cbStored));
    EXPECT_EQ(std::u16string(back, 2), u"AB");
}

TEST(LineStoreSteps, WriteTempSwapWritesHostOrderWithSpaces)
{
    CTestDoc doc;
    ASSERT_TRUE(doc.m_TempLineFile.Open());
    const std::u16string input = FromBytes(std::string("\0A\0\0\0B", 6));
    CStrLine rec{};
    EXPECT_FALSE(rec.WriteTempSwap(&doc, input.data(), 3, true, nullptr)) << "NUL replacement needs a buffer";
    CLineBuf scratch;
    CStrLine first{};
    // These two units fill bytes 0 to 3, so the next record has to start at 4. That also shows
    // that the refused write above took no space in the file.
    ASSERT_TRUE(first.WriteTempSwap(&doc, u"xy", 2, false, nullptr));
    ASSERT_TRUE(rec.WriteTempSwap(&doc, input.data(), 3, true, &scratch));
    EXPECT_EQ(rec.GetStoredPos(), 4u);
    EXPECT_EQ(rec.m_cbStored, 6u);
    char16_t back[3] = {};
    ASSERT_TRUE(doc.m_TempLineFile.Read(back, rec.GetStoredPos(), 6));
    EXPECT_EQ(std::u16string(back, 3), u"A B");
}

TEST(LineStoreSteps, SwappedStoreWriteCrossesBlocks)
{
    struct CCase {
        const char* name;
        uint64_t pos;
        uint64_t n;
        // Valid bytes are counted from the start of the last block, not from the start of the
        // range: 20 bytes written at position 10 give 30.
        uint32_t lastBlockUsed;
        // A range that ends exactly at 4096 stays in block 0. One of 4100 bytes from 4094 takes 2
        // bytes of block 0, all of block 1 and 2 of block 2.
        size_t blocksTouched;
    };
    // Blocks of 4 KiB.
    const CCase cases[] = {
        {"ends_on_a_boundary", 4096 - 64, 64, 4096, 1},
        {"spans_three_blocks", 4096 - 2, 4096 + 4, 2, 3},
        {"inside_one_block", 10, 20, 30, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFileStore store;
        // The first argument is the block shift: 1 << 12 gives blocks of 4096 bytes.
        store.SetGeometryForTest(12, 8);
        ASSERT_TRUE(store.Open());
        std::string src(c.n, '\0');
        // Neighbouring bytes differ by 7, so a pair left unswapped cannot pass the comparison
        // below.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = char(i * 7 + 1);
        ASSERT_TRUE(store.WriteSwap(c.pos, src.data(), c.n));
        EXPECT_EQ(store.m_nEnd, c.pos + c.n);
        EXPECT_EQ(store.CachedBlocks(), c.blocksTouched);
        std::string back(c.n, '\0');
        ASSERT_TRUE(store.Read(back.data(), c.pos, uint32_t(c.n)));
        // Positions and lengths in the table are all even, so no pair is split between two blocks.
        for (size_t i = 0; i + 1 < c.n; i += 2) {
            ASSERT_EQ(back[i], src[i + 1]);
            ASSERT_EQ(back[i + 1], src[i]);
        }
        CTempFileBlock* last = store.GetBlockRead(uint32_t(store.LastBlockOf(c.pos, c.n)));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Valid(), c.lastBlockUsed);
    }
}

TEST(LineStoreSteps, ByteStepsConvertAndNoteTheFirstInvalidCharacter)
{
    CTestDoc doc;
    // -1 means that nothing invalid was found yet. A step writes an index only while that holds,
    // so one variable can be passed along over many lines.
    int32_t invalid = -1;
    CStrLine rec{};
    // The explicit length makes the NUL a byte of the line; with the flag set it becomes a space,
    // and C3 A9 becomes one unit.
    ASSERT_EQ(rec.StoreWideTextValidate(&doc, "a\0\xC3\xA9", 4, 65001, true, &invalid, nullptr), S_OK);
    EXPECT_EQ(TextOfRecord(rec), u"a \u00E9");
    EXPECT_EQ(invalid, -1);
    // C0 80 is an overlong form, which UTF-8 does not allow. The step notes its index, 2 after
    // "ab", and still succeeds: bad bytes in a line do not fail the store.
    ASSERT_EQ(rec.StoreWideTextValidate(&doc, "ab\xC0\x80", 4, 65001, false, &invalid, nullptr), S_OK);
    EXPECT_EQ(invalid, 2);
    ASSERT_EQ(rec.StoreWideTextValidate(&doc, "\xFF", 1, 65001, false, &invalid, nullptr), S_OK);
    EXPECT_EQ(invalid, 2) << "the first one found stays";
    // Each byte is looked up here: 1 gives U+0401, 2 gives U+0402, and entry 0 is the space
    // expected for the NUL.
    char16_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = i == 0 ? u' ' : char16_t(0x400 + i);
    ASSERT_EQ(rec.StoreSingleByteText(&doc, "\x01\0\x02", 3, 1251, true, &invalid, nullptr, table), S_OK);
    EXPECT_EQ(TextOfRecord(rec), u"\u0401 \u0402");
    EXPECT_TRUE(doc.m_bCheckChars) << "units from U+0300 up ask for the character check";
    ASSERT_EQ(rec.StoreWideText(&doc, "", 0, 65001, false, nullptr, nullptr), S_OK);
    EXPECT_EQ(rec.m_pText, &EmptyStrStruct);
}

// A conversion that fails is a failure of the read, never a line stored empty.
TEST(LineStoreSteps, FailedConversionIsAFailureNotAnEmptyLine)
{
    CTestDoc doc;
    CStrLine rec{};
    EXPECT_TRUE(ov::Failed(rec.StoreWideText(&doc, "abc", 3, 12345, false, nullptr, nullptr)));
    // Not even the shared empty block is set, so the failed line cannot pass for an empty one.
    EXPECT_EQ(rec.m_pText, nullptr);
}

TEST(ByteLineValidity, FirstInvalidCharacterAndWideLength)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        std::string bytes;
        // The index counts UTF-16 units, not bytes, and is -1 when the whole line is valid. The
        // four bytes F0 9F 98 80 make two units, so the FF after them is reported at 2 and not at
        // 4.
        int64_t firstInvalid;
    };
    // The code page decides as much as the bytes do: 50220 refuses the kana escape 1B 28 49 that
    // 50221 accepts. A character cut off by the end of the line is invalid at its first byte, so
    // E2 82 after "ab" gives 2.
    const CCase cases[] = {
        {"utf8_overlong", 65001, "a\xC0\x80", 1},
        {"utf8_ascii", 65001, "ab", -1},
        {"utf8_euro", 65001, "a\xE2\x82\xAC", -1},
        {"utf8_cut_at_end", 65001, "ab\xE2\x82", 2},
        {"utf8_astral_counts_two", 65001, "\xF0\x9F\x98\x80\xFF", 2},
        {"eucjp_bad_kana", 51932, "a\x8E\xE0", 1},
        {"eucjp_lone_last", 51932, "ab\xA4", 2},
        {"eucjp_valid", 51932, "\xA4\xA2", -1},
        {"jis_kana_50220", 50220, "\x1B\x28\x49\x31", 0},
        {"jis_kana_50221", 50221, "\x1B\x28\x49\x31", -1},
        // The index is that of the refused byte, after the units before it.
        {"jis_high_byte_single_mode", 50222, "ab\x80", 2},
        // The converter's strict decoding decides: a second SO is data in shift mode,
        // which 50220 refuses; a JIS code with no character is refused, not U+30FB.
        {"jis_second_so_50220", 50220, "\x0E\x0E", 0},
        {"jis_second_so_after_text", 50220, "a\x0E\x0E", 1},
        {"jis_shift_only_is_valid", 50220, "\x1B\x28\x42", -1},
        {"eucjp_code_without_character", 51932, "a\xCF\xD8" "b", 1},
        {"eucjp_lone_first_byte", 51932, "\x89", 0},
        {"hz_bad_escape", 52936, "a~{VP~x", 2},
        {"hz_valid", 52936, "a~{VP~}b", -1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindFirstInvalidChar(c.codePage, c.bytes.data(), int64_t(c.bytes.size())), c.firstInvalid);
    }
    // The invalid pair 8E E0 adds nothing to the length: "a" and A4 A2 make two units with it or
    // without it.
    EXPECT_EQ(GetWideLength(51932, "a\xA4\xA2\x8E\xE0", 5), 2);
    EXPECT_EQ(GetWideLength(51932, "a\xA4\xA2", 3), 2);
}

TEST(ByteLineValidity, JapaneseDecodersIntoASink)
{
    char16_t out[8] = {};
    // Each decode gets a fresh sink with a count of zero over the same array, so the text must be
    // compared before the next decode overwrites it.
    CDecodeSink sink{out, 8, 0, 0};
    EXPECT_EQ(DecodeEucJp(true, "\xA4\xA2x\x8E\xB1", 5, sink), 0);
    EXPECT_EQ(std::u16string(out, size_t(sink.m_nCount)), u"\u3042x\uFF71");
    CDecodeSink lenient{out, 8, 0, 0};
    // Without strict decoding, malformed input is no failure: 8E before 41 is dropped and "A"
    // kept, and 81 81 becomes a single U+30FB.
    EXPECT_EQ(DecodeEucJp(false, "\x8E\x41\x81\x81", 4, lenient), 0);
    EXPECT_EQ(std::u16string(out, size_t(lenient.m_nCount)), u"A\u30FB");
    // There is room for "a" alone. When "b" does not fit, the result is no longer 0, the sink is
    // marked full and the count stays at its capacity.
    CDecodeSink small{out, 1, 0, 0};
    EXPECT_EQ(DecodeEucJp(false, "ab", 2, small), 2);
    EXPECT_TRUE(small.m_bFull);
    EXPECT_EQ(small.m_nCount, 1);
    CDecodeSink jis{out, 8, 0, 0};
    // "a", then the two-byte mode with the JIS code of U+3042, then back to ASCII "b".
    EXPECT_EQ(DecodeIso2022Jp(50220, true, "a\x1B\x24\x42\x24\x22\x1B\x28\x42" "b", 10, jis), 0);
    EXPECT_EQ(std::u16string(out, size_t(jis.m_nCount)), u"a\u3042b");
    CDecodeSink shifted{out, 8, 0, 0};
    // 0E shifts to single-byte kana, where 31 is U+FF71, and 0F shifts back, so "z" is plain ASCII
    // again.
    EXPECT_EQ(DecodeIso2022Jp(50222, false, "\x0E\x31\x0Fz", 4, shifted), 0);
    EXPECT_EQ(std::u16string(out, size_t(shifted.m_nCount)), u"\uFF71z");
}

}  // namespace
