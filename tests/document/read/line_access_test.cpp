// Line text access: lookup while reading, the readers of every code-page kind (locked and
// unlocked, whole and limited) into a scratch buffer smaller than the line, lengths
// without loading, middle strings, the bounded list of loaded lines.

#include "tests/support/document/test_doc.h"

#include "core/document/read/thread_buf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace {

std::string Repeat(const std::string& unit, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += unit;
    return s;
}

std::u16string ReadWith(CTestDoc& doc, int64_t line, bool limited, uint32_t limit = 0)
{
    CLineBuf buf;
    buf.GetBuf(2);
    CStrPtrT<char16_t> text;
    const CStrLine* rec = doc.RecordAt(line);
    if (limited)
        rec->GetStrPtrBufLimit(&doc, text, buf, limit);
    else
        rec->GetStrPtrBuf(&doc, text, buf);
    return text.m_p ? std::u16string(text.m_p, size_t(text.m_nLen)) : u"<none>";
}

struct CReaderCase {
    const char* name;
    uint32_t codePage;
    std::string bytes;
    // When set, the test switches the document to an identity byte table after loading, so byte
    // 0xE9 reads as U+00E9.
    bool singleByteTable;
    std::u16string firstLine;
};

// Byte and character counts differ on purpose: 500 two-byte UTF-8 sequences are 1000 bytes but 500
// characters. Literals holding NUL bytes need an explicit length, or the string would end at the
// first NUL.
std::vector<CReaderCase> ReaderCases()
{
    // One hex row shows 16 bytes, each as two digits and a space: 48 characters for the first 16
    // of the 40 bytes.
    std::u16string hexLine;
    for (int i = 0; i < 16; ++i)
        hexLine += u"41 ";
    return {
        {"utf16be_long_line", 65538, Repeat(std::string("\0x", 2), 600) + std::string("\0\n\0y", 4), false,
         std::u16string(600, u'x')},
        {"utf16le", 65537, Repeat(std::string("x\0", 2), 600) + std::string("\n\0y\0", 4), false,
         std::u16string(600, u'x')},
        {"hex_view", 65540, std::string(40, 'A'), false, hexLine},
        {"single_byte_table", 1252, std::string(700, '\xE9') + "\ny", true, std::u16string(700, u'\u00E9')},
        {"utf8", 65001, Repeat("\xC3\xA9", 500) + "\ny", false, std::u16string(500, u'\u00E9')},
        {"converted_byte_page", 932, std::string(700, 'k') + "\ny", false, std::u16string(700, u'k')},
    };
}

TEST(LineAccess, ReadersOfEveryKindGrowASmallScratchBuffer)
{
    for (const auto& c : ReaderCases()) {
        for (int locked = 0; locked < 2; ++locked) {
            SCOPED_TRACE(std::string(c.name) + (locked ? " locked" : " unlocked"));
            CTempTestFile file(c.bytes);
            CTestDoc doc;
            doc.m_bLockedAccess = locked != 0;
            ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), c.codePage), ov::S_OK);
            if (c.singleByteTable) {
                doc.m_bSingleByteCP = true;
                for (int b = 0; b < 256; ++b)
                    doc.m_aByteTable[b] = char16_t(b);
            }
            // The direct record reads run before GetStrLine, so they can't lean on text that call
            // loaded.
            EXPECT_EQ(ReadWith(doc, 0, false), c.firstLine);
            EXPECT_EQ(doc.RecordAt(0)->GetCString(&doc), c.firstLine);
            // The 8 is no exact length: the column limit is shared by the whole process and only
            // grows, so an earlier, larger one may return more. Hence only a non-empty prefix is
            // required.
            const std::u16string limited = ReadWith(doc, 0, true, 8);
            EXPECT_FALSE(limited.empty());
            EXPECT_EQ(c.firstLine.compare(0, limited.size(), limited), 0) << "a limited read is a prefix";
            CStrLine* rec = doc.GetStrLine(0);
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(std::u16string(rec->GetText(), size_t(rec->GetLength())), c.firstLine);
        }
    }
}

// Needs every earlier limit in this process to be below the largest value asked, just over 1000000
// at most, and leaves the raised limit behind for later tests.
TEST(LineAccess, LimitOnlyGrowsAndIsAnAtomicMaximum)
{
    std::vector<std::thread> threads;
    std::vector<uint32_t> asked;
    std::mt19937 rng(7);
    for (int t = 0; t < 8; ++t)
        asked.push_back(1000000 + rng() % 1000);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread asks for its own maximum first and then for values up to 2 lower, so a
            // lost or overwriting update would show as a smaller final limit.
            for (int k = 0; k < 1000; ++k)
                RaiseColLimit(asked[size_t(t)] - uint32_t(k % 3));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(g_xColLimit.load(), *std::max_element(asked.begin(), asked.end()));

    // Three million characters exceed any limit asked above, so the limit ends the read, not the
    // line.
    CTempTestFile file(std::string(3000000, 'a'));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
    EXPECT_EQ(ReadWith(doc, 0, true, 10).size(), size_t(g_xColLimit.load()))
        << "a lower limit still reads up to the earlier, larger one";
}

TEST(LineAccess, TheLineStillBeingReadIsNotVisible)
{
    CTempTestFile file("a\nb\nc\nd");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
    // Set by hand to imitate a load in progress; index 3, the unterminated "d", is then the line
    // still growing. GetStrLineFast returns it regardless.
    doc.m_bReading = 1;
    EXPECT_EQ(doc.GetStrLine(3), nullptr);
    EXPECT_NE(doc.GetStrLineFast(3), nullptr);
    EXPECT_NE(doc.GetStrLine(2), nullptr) << "locked reads go through the shared context";
    doc.m_bLastLineComplete = true;
    EXPECT_NE(doc.GetStrLine(3), nullptr);
    doc.m_bReading = 0;
}

TEST(LineAccess, LengthsAndMiddleStringsWithoutLoading)
{
    CTempTestFile file("\xC3\xA9\xC3\xA9x\nabcdef\n");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
    // With false the length is in stored bytes, 2 + 2 + 1 = 5; with true it is in characters, 3. A
    // line past the end measures 0.
    EXPECT_EQ(doc.GetLineLength(0, false), 5);
    EXPECT_EQ(doc.GetLineLength(0, true), 3);
    EXPECT_EQ(doc.GetLineLength(9, true), 0);
    CLineBuf buf;
    char16_t dst[8] = {};
    doc.RecordAt(1)->GetMidString(&doc, 4, 99, dst, 8, buf);
    EXPECT_EQ(std::u16string(dst), u"ef") << "clamped to the line";
    // Clears the earlier "ef" and supplies the terminator: two characters fill the capacity of 2,
    // so the zero at dst[2] must already be there.
    std::fill(std::begin(dst), std::end(dst), 0);
    doc.RecordAt(1)->GetMidString(&doc, -3, 3, dst, 2, buf);
    EXPECT_EQ(std::u16string(dst), u"ab") << "clamped to the capacity";
    // Still null, so neither the lengths nor the middle strings loaded the line.
    EXPECT_EQ(doc.RecordAt(1)->m_pText, nullptr);

    CTempTestFile hex("ABCD");
    CTestDoc hexDoc;
    ASSERT_EQ(LoadLinesInPlace(hexDoc, hex.Path(), 65540), ov::S_OK);
    std::fill(std::begin(dst), std::end(dst), 0);
    // On the hex page a middle string comes back empty, even though the row has text.
    hexDoc.RecordAt(0)->GetMidString(&hexDoc, 0, 3, dst, 8, buf);
    EXPECT_EQ(dst[0], 0);
}

class LoadedLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<std::u16string> lines;
        // Lengths cycle through 6 to 12 characters, so stored lines start at varying offsets, and
        // 300 lines are enough to overflow the list of 256.
        for (int i = 0; i < 300; ++i)
            lines.push_back(u"line " + std::u16string(size_t(i % 7 + 1), char16_t(u'a' + i % 26)));
        m_doc.AppendLines(lines);
        m_doc.m_TempLineFile.SetGeometryForTest(12, 4);
        ASSERT_EQ(m_doc.SetWriteTempSub(), 1);
    }
    CTestDoc m_doc;
};

TEST_F(LoadedLinesTest, The257thLoadedLineReleasesTheOldest)
{
    for (int64_t i = 0; i < 256; ++i)
        ASSERT_NE(m_doc.GetStrLine(i), nullptr);
    EXPECT_NE(m_doc.RecordAt(0)->m_pText, nullptr);
    ASSERT_NE(m_doc.GetStrLine(0), nullptr);  // touched: now the newest
    ASSERT_NE(m_doc.GetStrLine(256), nullptr);
    EXPECT_EQ(m_doc.m_aLoadedLines.size(), 256u);
    EXPECT_NE(m_doc.RecordAt(0)->m_pText, nullptr);
    EXPECT_EQ(m_doc.RecordAt(1)->m_pText, nullptr) << "line 1 was the oldest";
    // Releasing drops only the loaded copy; the text can still be read back.
    EXPECT_EQ(m_doc.TextOf(1), u"line bb");
}

TEST_F(LoadedLinesTest, ALineAcrossABlockBoundaryIsCopied)
{
    CStrLineFile& store = m_doc.m_TempLineFile;
    int crossing = 0;
    for (int64_t i = 0; i < m_doc.GetLineCount(); ++i) {
        const CStrLine* rec = m_doc.RecordAt(i);
        if (rec->m_cbStored == 0)
            continue;
        const bool crosses = !store.InOneBlock(rec->GetStoredPos(), rec->m_cbStored);
        crossing += crosses;
        CLineBuf buf;
        CStrPtrT<char16_t> text;
        rec->GetStrPtrBuf(&m_doc, text, buf);
        ASSERT_NE(text.m_p, nullptr);
        // A line within one block is handed out without using the scratch buffer; one that spans
        // two blocks is assembled in buf.
        EXPECT_EQ(text.m_p == buf.m_p, crosses) << "line " << i;
        // Stored text is UTF-16, two bytes a unit, so 12 stored bytes make 6 characters.
        EXPECT_EQ(text.m_nLen, int32_t(rec->m_cbStored / 2));
        EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), m_doc.TextOf(i));
    }
    // Without at least one crossing line the copied path would go untested and the loop would
    // still pass.
    EXPECT_GE(crossing, 1);
}

}  // namespace
