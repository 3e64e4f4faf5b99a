// Ranges of the source file for lines read in place, their conversion to UTF-16 and their
// lengths without converting.

#include "tests/document/read/source_file_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ov;

// Each byte converts to the code unit of the same value, so a test can build the text it expects
// straight from the file's bytes. The file code page is left as it was; a test that depends on it
// sets it itself.
void IdentityTable(CDocCore& doc)
{
    doc.m_bSingleByteCP = true;
    for (int i = 0; i < 256; ++i)
        doc.m_aByteTable[i] = char16_t(i);
}

// The cases share one open file and run in order, since the window keeps its block from one call
// to the next. Moving or dropping a case can change the block the following ones should see.
TEST_F(CSourceFileTest, BlockWindowServesRangesInsideOneBlock)
{
    const std::string& bytes = BigBytes();
    CTempTestFile path(bytes);
    CTestDoc doc;
    ASSERT_EQ(doc.m_File.Open(path.Path()), S_OK);
    CMyFile& file = doc.m_File;
    struct CCase {
        const char* name;
        uint64_t pos, n;
        bool served;
        int64_t block;  // the window's block afterwards
    };
    // A range is served by the block window only when its first and last byte share a block. Ten
    // bytes from FileBlockBytes - 10 end at byte FileBlockBytes - 1, so they belong to block 0. A
    // full block's length from position 1 touches blocks 0 and 1: it is still served, but the
    // window is left empty (-1). The last case is refused before anything is loaded, so block 1
    // remains from the case before it.
    const CCase cases[] = {
        {"64_MiB_on_a_block_boundary", 0, FileBlockBytes, true, 0},
        {"64_MiB_one_byte_later", 1, FileBlockBytes, true, -1},
        {"ends_on_the_boundary_belongs_before", FileBlockBytes - 10, 10, true, 0},
        {"inside_the_last_block", FileBlockBytes + 5, 100, true, 1},
        {"64_MiB_plus_one", 0, FileBlockBytes + 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* p = file.GetBytes(c.pos, c.n);
        ASSERT_EQ(p != nullptr, c.served);
        EXPECT_EQ(file.m_window.m_nBlock, c.block);
        if (p) {
            EXPECT_EQ(std::memcmp(p, bytes.data() + c.pos, c.n), 0);
        }
    }
    // A range over 64 MiB still converts, through a buffer of its own.
    IdentityTable(doc);
    char16_t text[16];
    // The result counts the terminator: a capacity of 16 gives 15 characters, bytes 7 to 21, which
    // is why the expected text stops before byte 22.
    EXPECT_EQ(file.ReadAsUnicode(&doc, text, 16, 7, 7 + int64_t(FileBlockBytes) + 1), 16);
    EXPECT_EQ(std::u16string(text), std::u16string(bytes.begin() + 7, bytes.begin() + 22));
}

TEST_F(CSourceFileTest, GetBytesUsesHeldDataAndTheCurrentView)
{
    CTempTestFile path("0123456789abcdef");
    CMyFile file;
    ASSERT_EQ(file.Open(path.Path()), S_OK);
    // The view starts at file position 4, so position 6 is found at m_pData + 2, while position 0
    // lies before the view and has to come from elsewhere.
    ASSERT_TRUE(file.MapViewsFrom(4));
    ASSERT_EQ(file.m_nStorage, StoragePartialViews);
    EXPECT_EQ(file.GetBytes(6, 4), file.m_pData + 2) << "inside the view";
    EXPECT_EQ(std::string(file.GetBytes(0, 3), 3), "012") << "outside: the block window";
    file.CloseMapping();
    // Once the file is mapped whole, m_pData stands for position 0 and offsets equal file
    // positions. The range checked next ends exactly at the file's sixteenth and last byte.
    ASSERT_TRUE(file.MapWhole());
    EXPECT_EQ(file.GetBytes(10, 6), file.m_pData + 10);
}

// ConversionToUtf16 calls the converter on bytes in memory, with no file opened, so the document
// and file fields it reads are set by hand.
TEST_F(CSourceFileTest, ConversionToUtf16)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t fileCodePage;  // 65537/65538 make the file UTF-16
        bool singleByte;
        uint64_t capacity;
        int64_t result;
        std::u16string text;
    };
    const CCase cases[] = {
        {"utf16_le_nul_units_become_spaces", std::string("a\0\0\0b\0", 6), 65537, false, 10, 4, u"a b"},
        {"utf16_be_swapped", std::string("\0a\0b", 4), 65538, false, 10, 3, u"ab"},
        {"utf16_capacity_1_only_nul", std::string("a\0b\0", 4), 65537, false, 1, 1, u""},
        {"utf16_cut_to_capacity", std::string("a\0b\0c\0", 6), 65537, false, 3, 3, u"ab"},
        {"byte_table_nul_becomes_space", std::string("x\0y", 3), 1252, true, 10, 4, u"x y"},
        {"hex_view", std::string("\x01\xAB", 2), 65540, true, 10, 7, u"01 AB "},
        {"code_page_nul_becomes_space", std::string("\xC3\xA9\0z", 4), 65001, false, 10, 4, u"\u00E9 z"},
        {"code_page_cut_keeps_what_fits", "h\xC3\xA9llo", 65001, false, 3, 3, u"h\u00E9"},
        {"code_page_empty", "", 65001, false, 4, 1, u""},
        {"unknown_code_page_fails", "abc", 12345, false, 10, 0, u""},
        // Bytes that convert to no unit are an empty text, not a failure.
        {"shift_sequence_only_is_empty", "\x1B(B", 50220, false, 10, 1, u""},
        {"lone_euc_lead_is_empty", "\x89", 51932, false, 10, 1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_nFileCodePage = c.fileCodePage;
        if (c.singleByte)
            IdentityTable(doc);
        doc.m_File.m_bUnicode = c.fileCodePage == 65537 || c.fileCodePage == 65538;
        doc.m_File.m_bBigEndian = c.fileCodePage == 65538;
        // The four extra units hold a marker, so a terminator written one place too far shows up
        // at index capacity.
        std::vector<char16_t> out(c.capacity + 4, u'#');
        EXPECT_EQ(doc.m_File.ConvertToUnicode(&doc, out.data(), c.capacity, c.bytes.data(), c.bytes.size()), c.result);
        if (c.result > 0) {
            // The string is built up to the first NUL, so this also proves that the terminator was
            // written and that no NUL from the source stayed inside the text.
            EXPECT_EQ(std::u16string(out.data()), c.text);
        }
        EXPECT_EQ(out[c.capacity], u'#') << "nothing written beyond the capacity";
    }
}

TEST_F(CSourceFileTest, LengthsWithoutConverting)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        bool singleByte;
        int64_t from, to;
        bool characters, codePoints;
        int64_t length;
    };
    // A length of -1 means it cannot be told without converting, or that the range goes past the
    // file. The bytes C3 A9 61 62 hold three code points, yet their UTF-16 length stays unknown.
    // That literal is split in two because "ab" would otherwise be read as more hex digits of the
    // escape.
    const CCase cases[] = {
        {"hex_view_three_per_byte", "abcd", 65540, true, 0, 4, true, false, 12},
        {"utf16_half_the_bytes", std::string("a\0b\0", 4), 65537, false, 0, 4, true, false, 2},
        {"utf16_code_points_unknown", std::string("a\0b\0", 4), 65537, false, 0, 4, true, true, -1},
        {"bytes_without_characters_flag", "h\xC3\xA9", 65001, false, 0, 3, false, false, 3},
        {"single_byte_page", "abc", 1252, true, 0, 3, true, true, 3},
        {"utf8_units_unknown", "h\xC3\xA9", 65001, false, 0, 3, true, false, -1},
        {"utf8_code_points_held_whole", "\xC3\xA9" "ab", 65001, false, 0, 4, true, true, 3},
        {"beyond_the_range", "abc", 1252, true, 0, 4, true, true, -1},
        {"multibyte_page_unknown", "abc", 932, false, 0, 3, true, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile path(c.bytes);
        CTestDoc doc;
        doc.m_nFileCodePage = c.codePage;
        doc.m_bSingleByteCP = c.singleByte;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cp = 0;
        ASSERT_EQ(Open(doc.m_File, path.Path(), start, end, c.codePage, cp, 0, 2, nullptr, 0), S_OK);
        EXPECT_EQ(doc.m_File.GetUnicodeLength(&doc, c.from, c.to, c.characters, c.codePoints), c.length);
    }
}

TEST_F(CSourceFileTest, Utf8LengthWalksViewsAndLeavesNoneBehind)
{
    std::string bytes = BigBytes();
    // Two-byte characters start at 50, 1050, 2050 and so on; the loop's bound keeps both bytes
    // inside the data.
    for (size_t i = 50; i + 1 < bytes.size(); i += 1000) {
        bytes[i] = '\xC3';
        bytes[i + 1] = '\xA9';
    }
    // The division rounds up: for 2050 bytes it gives (2000 + 999) / 1000 = 2, the pairs at 50 and
    // 1050.
    const int64_t pairs = int64_t((bytes.size() - 50 + 999) / 1000);
    CTempTestFile path(bytes);
    CTestDoc doc;
    doc.m_nFileCodePage = 65001;
    g_HostSettings.m_nMemoryThreshold = 0;  // views of 64 MiB
    ASSERT_EQ(doc.m_File.Open(path.Path()), S_OK);
    // The baseline is taken after the open, so the comparison at the end covers just what the
    // count itself maps and releases.
    const int64_t before = g_nMemoryUsed.load();
    // Every pair is two bytes but one code point, so each takes one off the byte count. Starting
    // at byte 10 skips none of them, as the first is at 50.
    EXPECT_EQ(doc.m_File.GetUnicodeLength(&doc, 10, int64_t(bytes.size()), true, true),
              int64_t(bytes.size()) - 10 - pairs);
    EXPECT_EQ(doc.m_File.m_pView, nullptr);
    EXPECT_EQ(doc.m_File.m_hMap, nullptr);
    EXPECT_EQ(doc.m_File.m_nStorage, StorageNone);
    EXPECT_EQ(g_nMemoryUsed.load(), before);

    // A raised count stands for a caller still holding views. The length walk maps views of its
    // own, so it must decline instead of replacing them; the count is put back afterwards.
    doc.m_File.m_nEnumMapViews++;
    EXPECT_EQ(doc.m_File.GetUnicodeLength(&doc, 0, 100, true, true), -1) << "views are in use";
    doc.m_File.m_nEnumMapViews--;
}

// The whole-range copy and the block window are two buffers: loading a block never writes
// into a copy smaller than a block.
TEST_F(CSourceFileTest, BlockWindowIsNotTheWholeCopy)
{
    const std::string bytes(5000, 'c');
    CTempTestFile path(bytes);
    // With views refused the open falls back to reading the 5000 bytes into a buffer of that size,
    // far smaller than a block.
    CMapSeam seam(-1);
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 1252, cp, 0, 2, nullptr, 0), S_OK);
    ASSERT_EQ(file.m_nStorage, StorageReadWhole);
    // The block is loaded directly because GetBytes would answer from the held copy and never
    // touch the window.
    ASSERT_TRUE(file.ReadBlock(0));
    EXPECT_NE(file.m_window.m_pBuf, file.m_pDataBuf);
    EXPECT_EQ(file.m_window.m_nBlock, 0);
    EXPECT_EQ(std::string(file.m_pDataBuf, bytes.size()), bytes);
    EXPECT_EQ(file.GetBytes(10, 20), file.m_pDataBuf + 10) << "held data first";
}

TEST_F(CSourceFileTest, ReadBlockFailureLeavesTheWindowEmpty)
{
    CTempTestFile path(std::string(10000, 'r'));
    CMyFile file;
    ASSERT_EQ(file.Open(path.Path()), S_OK);
    // A good load comes first, so that the window holds block 0 when the file shrinks. The failed
    // reload must then clear it; a window still marked 0 would go on serving bytes the file no
    // longer has.
    ASSERT_TRUE(file.ReadBlock(0));
    EXPECT_EQ(file.m_window.m_nBlock, 0);
    Truncate(path.Path(), 10);
    EXPECT_FALSE(file.ReadBlock(0));
    EXPECT_EQ(file.m_window.m_nBlock, -1);
    // Position 100 is past the ten bytes left, so a fresh attempt cannot fill the range either and
    // the caller gets null.
    EXPECT_EQ(file.GetBytes(100, 10), nullptr);
}

}  // namespace
