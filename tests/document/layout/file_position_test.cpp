// File byte positions of logical positions and back, the byte lengths of lines in each
// encoding class, and the index conversions within a line.

#include "core/document/basic_doc.h"
#include "core/runtime/host/codepage/code_page.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Each code unit becomes two bytes in the order asked for, so U+4E2D gives 2D 4E, or 4E 2D when
// bigEndian is set. No signature is added; callers that need one put it in front.
std::string Utf16Bytes(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (const char16_t c : text) {
        const char lo = char(c & 0xFF), hi = char(c >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

std::string Utf8Bytes(const std::u16string& text)
{
    // UTF-8 needs at most three bytes for one UTF-16 unit, so four are room enough, and the extra
    // four keep the buffer from being empty for empty text. The returned length then cuts it to
    // size.
    std::string out(text.size() * 4 + 4, '\0');
    out.resize(size_t(ov::Utf16ToMultiByte(65001, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr)));
    return out;
}

/// Lines of varied length and content, CR LF, LF and CR line ends, no end on the last.
std::u16string SeededText(uint32_t seed, bool ascii)
{
    std::mt19937 rng(seed);
    std::u16string text;
    const char16_t extra[] = {u'\u00e9', u'\u4e2d', u'\u0416'};
    for (int line = 0; line < 40; ++line) {
        const int n = int(rng() % 12);
        // With ascii set the || stops before drawing, so one seed gives different texts in the two
        // modes. Otherwise about one character in three comes from extra, and each of those is a
        // single UTF-16 unit.
        for (int i = 0; i < n; ++i)
            text += ascii || rng() % 3 ? char16_t(u'a' + rng() % 26) : extra[rng() % 3];
        // A lone CR before an empty line that ends in LF puts CR and LF side by side, which reads
        // as one line end. The loaded line count can thus be under 40, so take it from the
        // document.
        if (line < 39)
            text += rng() % 3 == 0 ? u"\r\n" : rng() % 2 ? u"\n" : u"\r";
    }
    return text;
}

// ascii keeps the text to letters of one byte, which the single-byte case needs because its bytes
// are made by narrowing each unit to char.
struct CEncodingCase {
    const char* name;
    uint32_t codePage;
    bool ascii;
};

class FilePositionTest : public ::testing::Test {
protected:
    // Loads the bytes through a temporary file that m_file holds for the test, since the lines are
    // read in place. The 16 is the bytes per line that the tests on page 65540 count with.
    void Open(const std::string& bytes, uint32_t codePage)
    {
        m_file = std::make_unique<CTempTestFile>(bytes);
        ASSERT_EQ(LoadLinesInPlace(m_doc, m_file->Path(), codePage, 16), 0);
        if (codePage == 1252) {
            m_doc.m_bSingleByteCP = true;
            for (int b = 0; b < 256; ++b)
                m_doc.m_aByteTable[b] = char16_t(b);
        }
    }
    CTestDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
};

TEST_F(FilePositionTest, Utf16WithByteOrderMark)
{
    Open("\xFF\xFE" + Utf16Bytes(u"hello world\r\nx", false), 65537);
    CStrLine* first = m_doc.RecordAt(0);
    // The record is moved past the two signature bytes, and its stored length drops by the same
    // two so that its end stays where it was.
    first->SetStoredPos(2);
    first->m_cbStored -= 2;
    m_doc.m_bSignature = true;
    EXPECT_EQ(m_doc.GetDiskPosCore(CPointU{5, 0}, 65537, nullptr), 12) << "from the record's own offset";
    // With the flag at 0 the position comes from walking the bytes and not from the stored offset,
    // and it must be the same 2 + 5 * 2 = 12.
    m_doc.m_bFileOrderIntact = 0;
    EXPECT_EQ(m_doc.GetDiskPosCore(CPointU{5, 0}, 65537, nullptr), 12) << "by the byte walk";
    EXPECT_EQ(m_doc.GetDiskPosCore(CPointU{1, 1}, 65537, nullptr), 2 + 26 + 2);
    // Offset 1 falls between FF and FE, inside the signature, where no line has a character.
    const CPointU inMark = m_doc.GetLogicalFromFilePosCore(1, false, 65537, nullptr);
    EXPECT_EQ(inMark.x, -1);
    EXPECT_EQ(inMark.y, -1);
}

// The signature the open finds counts before the first line in every storage, and a save
// the document adopts replaces it with the one it wrote.
TEST(FilePositionSignature, OpenedAndSavedSignatureCountsInEveryStorage)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        int64_t at50, at11;  // GetDiskPos of (5, 0) and of (1, 1)
    };
    const CCase cases[] = {
        {"utf16le_ff_fe", "\xFF\xFE" + Utf16Bytes(u"hello world\r\nx", false), 65537, 12, 2 + 26 + 2},
        {"utf16be_fe_ff", "\xFE\xFF" + Utf16Bytes(u"hello world\r\nx", true), 65538, 12, 2 + 26 + 2},
        {"utf16le_without", Utf16Bytes(u"hello world\r\nx", false), 65537, 10, 26 + 2},
        {"utf8_signature", "\xEF\xBB\xBFhello w\xC3\xB6rld\nx", 65001, 8, 3 + 13 + 1},
        {"utf8_without", "hello w\xC3\xB6rld\nx", 65001, 5, 13 + 1},
    };
    for (const CTextStorage& s : TextStorages) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(s.name) + " " + c.name);
            CTempTestFile file(c.bytes);
            CBasicDoc doc(nullptr, nullptr);
            ASSERT_EQ(OpenInStorage(doc, file.Path(), c.codePage, s), int64_t(c.bytes.size()));
            EXPECT_EQ(doc.GetDiskPos(CPointU{5, 0}), c.at50);
            EXPECT_EQ(doc.GetDiskPos(CPointU{1, 1}), c.at11);
            // The way back has to take the signature off again: offset 8 in the signed UTF-8 file
            // is character 5.
            const CPointU back = doc.GetLogicalFromFilePos(c.at50, false);
            EXPECT_EQ(back.x, 5);
            EXPECT_EQ(back.y, 0);
            if (s.readMode != 2)
                continue;
            // Saved as UTF-16LE with and without a signature: the positions follow the file.
            for (const bool signature : {true, false}) {
                // Both saves run on the same document, signed first, so the second must drop the
                // two bytes the first one added. The page of the save counts from here on: the
                // signed UTF-8 file moves (5, 0) from 8 to 12.
                CTempTestFile saved("");
                ASSERT_GT(doc.SaveFile(saved.Path(), 65537, signature, 0, false), 0);
                EXPECT_EQ(doc.GetDiskPos(CPointU{5, 0}), signature ? 12 : 10);
                EXPECT_EQ(ReadAll(std::u16string(saved.Path())).substr(0, 2) == "\xFF\xFE", signature);
            }
        }
    }
}

TEST_F(FilePositionTest, BinaryIndexCountsBytes)
{
    Open(std::string(40, '\x41'), 65540);
    // Units 6 to 8 of a line belong to its byte 2, so column 7 rounds down to 7 / 3 = 2 and the
    // offset is 18.
    EXPECT_EQ(m_doc.GetDiskPosCore(CPointU{7, 1}, 65540, nullptr), 16 + 2);
    m_doc.m_bFileOrderIntact = 0;
    EXPECT_EQ(m_doc.GetDiskPosCore(CPointU{7, 1}, 65540, nullptr), 16 + 2);
    EXPECT_EQ(m_doc.GetLogicalFromFilePos(5, true).y, -1) << "the document refuses the binary page";
}

// The binary view shows three units per byte: positions go to bytes and come back as byte
// indexes (the document refuses character indexes on this page).
TEST_F(FilePositionTest, BinaryRoundTripInBytes)
{
    std::string bytes;
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i)
        bytes += char(rng());
    Open(bytes, 65540);
    for (int k = 0; k < 100; ++k) {
        const int64_t y = int64_t(rng() % uint32_t(m_doc.GetLineCount()));
        // x is the first of a byte's three units, and the modulo keeps it inside the line. The 100
        // bytes make six lines of 16 and one of 4, so the divisor is never 0 and the last line
        // allows 0, 3, 6 and 9.
        const int64_t x = 3 * int64_t(rng() % uint32_t(m_doc.RecordAt(y)->m_cbStored));
        const int64_t disk = m_doc.GetDiskPosCore(CPointU{x, y}, 65540, nullptr);
        ASSERT_EQ(disk, 16 * y + x / 3);
        // Passing true asks for a byte index, so x = 9 comes back as 3.
        const CPointU back = m_doc.GetLogicalFromFilePosCore(disk, true, 65540, nullptr);
        ASSERT_EQ(back.y, y);
        ASSERT_EQ(back.x, x / 3);
    }
}

TEST_F(FilePositionTest, RoundTripOnSeededPositions)
{
    const CEncodingCase cases[] = {
        {"utf8", 65001, false},
        {"utf16le", 65537, false},
        {"utf16be", 65538, false},
        {"single_byte", 1252, true},
    };
    for (const CEncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        const std::u16string text = SeededText(7, c.ascii);
        // The narrowing to char in the single-byte branch loses nothing, because that case asked
        // for ASCII text.
        const std::string bytes = c.codePage == 65001   ? Utf8Bytes(text)
                                  : c.codePage == 1252 ? std::string(text.begin(), text.end())
                                                       : Utf16Bytes(text, c.codePage == 65538);
        CTempTestFile file(bytes);
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), c.codePage), 0);
        doc.m_bSingleByteCP = c.codePage == 1252;
        for (int b = 0; b < 256; ++b)
            doc.m_aByteTable[b] = char16_t(b);
        std::mt19937 rng(11);
        for (int edited = 0; edited < 2; ++edited) {
            if (edited) {
                CStrLine* rec = doc.GetStrLine(3);
                ASSERT_NE(rec, nullptr);
                ASSERT_EQ(rec->Replace(&doc, 0, 0, u"\u00e9\u00e9", 2), 0);
                rec->MarkEdited(&doc);
                ASSERT_EQ(doc.m_bFileOrderIntact.load(), 0) << "an edit clears the file order";
            }
            for (int k = 0; k < 200; ++k) {
                const int64_t y = int64_t(rng() % uint32_t(doc.GetLineCount()));
                // The + 1 includes the position after the last unit. SeededText makes no surrogate
                // pairs, so every x is a character boundary and can come back exactly.
                const int64_t x = int64_t(rng() % uint32_t(doc.GetLineLength(y, true) + 1));
                const CPointU p{x, y};
                const int64_t disk = doc.GetDiskPosCore(p, c.codePage, nullptr);
                ASSERT_GE(disk, 0);
                const CPointU back = doc.GetLogicalFromFilePosCore(disk, false, c.codePage, nullptr);
                ASSERT_EQ(back.y, y) << "x " << x << " edited " << edited;
                ASSERT_EQ(back.x, x) << "y " << y << " edited " << edited;
            }
        }
    }
}

// The offset of the document's end (the end of its last line, which has no line end) goes
// back to that end in every encoding class, lines held in memory and lines read in place,
// in a file of one line too.
TEST(FilePositionEndTest, TheEndOfTheFileGoesBackToTheEndOfTheLastLine)
{
    struct CEndCase {
        const char* name;
        uint32_t codePage;
        std::u16string text;
    };
    const CEndCase cases[] = {
        {"utf8", 65001, u"ab\r\n\u00e9\u4e2d\ncd"},
        {"utf8_one_line", 65001, u"\u00e9x"},
        {"utf16le", 65537, u"ab\r\ncd\u4e2d"},
        {"single_byte", 1252, u"ab\rcd\r\nef"},
    };
    for (const CEndCase& c : cases) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (inPlace ? " read in place" : " in memory"));
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            if (inPlace) {
                const std::string bytes = c.codePage == 65001  ? Utf8Bytes(c.text)
                                          : c.codePage == 1252 ? std::string(c.text.begin(), c.text.end())
                                                               : Utf16Bytes(c.text, false);
                file = std::make_unique<CTempTestFile>(bytes);
                ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), c.codePage), 0);
                doc.m_bFileOrderIntact = 0;  // by the byte walk
            } else {
                std::vector<std::u16string> lines;
                size_t from = 0;
                // Each CR or LF ends a line, and CR LF is skipped as a pair. In "ab\rcd\r\nef" the
                // hits at 2 and 5 give "ab" and "cd", the next starts are 3 and 7, and "ef" is
                // left for the push after the loop.
                for (size_t at; (at = c.text.find_first_of(u"\r\n", from)) != std::u16string::npos;) {
                    lines.push_back(c.text.substr(from, at - from));
                    from = at + (c.text.compare(at, 2, u"\r\n") == 0 ? 2 : 1);
                }
                lines.push_back(c.text.substr(from));
                // CR LF is passed whatever line ends the text had, so offsets can differ from
                // those of the file; the checks below compare the round trip, not fixed numbers.
                doc.AppendLines(lines, LineEndCrLf);
            }
            doc.m_bSingleByteCP = c.codePage == 1252;
            for (int b = 0; b < 256; ++b)
                doc.m_aByteTable[b] = char16_t(b);
            const int64_t last = doc.GetLineCount() - 1;
            const CPointU end{doc.GetLineLength(last, true), last};
            const int64_t disk = doc.GetDiskPosCore(end, c.codePage, nullptr);
            ASSERT_GT(disk, 0);
            const CPointU back = doc.GetLogicalFromFilePosCore(disk, false, c.codePage, nullptr);
            EXPECT_EQ(back.y, end.y);
            EXPECT_EQ(back.x, end.x);
            const CPointU past = doc.GetLogicalFromFilePosCore(disk + 1, false, c.codePage, nullptr);
            EXPECT_EQ(past.y, -1) << "an offset past the end is no position";
        }
    }
}

// Lines of four bytes; a view of bytes [0, 10) holds lines 0 and 1 whole and line 2 only
// in part, so the next view starts at line 2's offset.
TEST_F(FilePositionTest, MapViewSearchWithAndWithoutFileOrder)
{
    Open("abc\nabc\nabc\nabc\nabc", 65001);
    for (const uint8_t intact : {1, 0}) {
        SCOPED_TRACE(int(intact));
        m_doc.m_bFileOrderIntact = intact;
        uint64_t next = 0;
        EXPECT_EQ(m_doc.GetLogicalFromFilePosForMapView(0, 5, 0, 10, next), 2);
        EXPECT_EQ(next, 8u);
        // Four lines of four bytes and one of three without a line end make 19, so the view
        // reaches the end and the result is one past the last line.
        EXPECT_EQ(m_doc.GetLogicalFromFilePosForMapView(0, 5, 0, 19, next), 5) << "every line fits";
    }
}

TEST_F(FilePositionTest, ByteLengthVariants)
{
    CTestDoc doc;
    doc.AppendLines({u"0123456789", u"\u00e9", u"", std::u16string(47, u'A')}, LineEndCrLf);
    CLineBuf scratch;
    struct CCase {
        const char* name;
        int64_t line;
        // The variants are called through a plain function pointer with the record as first
        // argument, so each one listed must share the signature of GetByteLength.
        decltype(&CStrLine::GetByteLength) variant;
        uint32_t codePage;
        int64_t expected;
    };
    // Line ends count in the width of the page: ten characters and CR LF are 12 units, 24 bytes in
    // UTF-16 and 12 in the single-byte page. The binary variant counts whole groups of three
    // units, 47 / 3 = 15 with the rest dropped, and nothing for a line end. -1 means that no
    // length can be given.
    const CCase cases[] = {
        {"utf16_loaded_crlf", 0, &CStrLine::GetByteLengthUtf16, 65537, 24},
        {"utf8_e_acute", 1, &CStrLine::GetByteLength, 65001, 4},
        {"empty_crlf", 2, &CStrLine::GetByteLength, 65001, 2},
        {"empty_utf16", 2, &CStrLine::GetByteLengthUtf16, 65537, 4},
        {"empty_binary", 2, &CStrLine::GetByteLengthBinary, 65540, 0},
        {"binary_47_units", 3, &CStrLine::GetByteLengthBinary, 65540, 15},
        {"single_byte", 0, &CStrLine::GetByteLengthSbcs, 1252, 12},
        {"converter_variant_needs_a_converter", 0, &CStrLine::GetByteLengthConv, 65001, -1},
        {"unknown_page_fails", 1, &CStrLine::GetByteLength, 12345, -1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.variant(doc.RecordAt(c.line), &doc, c.codePage, scratch, nullptr), c.expected);
    }
    doc.RecordAt(3)->SetLineEnd(LineEndNone);
    EXPECT_EQ(CStrLine::GetByteLengthUtf16(doc.RecordAt(0), &doc, 65537, scratch, nullptr), 24);
    doc.m_bFileOrderIntact = 0;
    EXPECT_EQ(doc.GetDiskPosCore(CPointU{0, 2}, 12345, nullptr), -1) << "a line that cannot be measured";
}

TEST_F(FilePositionTest, StoredBytesInTheLineFile)
{
    CTestDoc doc;
    doc.AppendLines({std::u16string(10, u'x'), u"\u00e9"}, LineEndCr);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    for (int64_t line = 0; line < 2; ++line)
        doc.ReleaseLine(line);
    CStrLine* rec = doc.RecordAt(0);
    // Without this check the lengths below could come from text still in memory and would say
    // nothing about the stored bytes.
    ASSERT_FALSE(rec->InMemory());
    CLineBuf scratch;
    EXPECT_EQ(CStrLine::GetByteLengthSbcs(rec, &doc, 1252, scratch, nullptr), 11);
    EXPECT_EQ(CStrLine::GetByteLengthUtf16(rec, &doc, 65537, scratch, nullptr), 22);
    EXPECT_EQ(CStrLine::GetByteLength(doc.RecordAt(1), &doc, 65001, scratch, nullptr), 2) << "copied out and converted";
}

TEST(IndexConversions, WidthsAndCodePoints)
{
    CTestDoc doc;
    // The units are a at 0, the wide character at 1, b at 2, the pair at 3 and 4, and c at 5, so
    // unit 5 has four code points before it.
    doc.AppendLines({u"a\u4e2db\U0001F600c"});
    doc.m_bCheckChars = true;
    EXPECT_EQ(doc.LogicalToLogicalUtf32(CPointU{5, 0}).x, 4) << "a, wide, b, pair";
    // A wide character counts two in the narrow index, so the two units before x = 2 make 1 + 2 =
    // 3, and 3 leads back to 2.
    EXPECT_EQ(doc.LogicalWToLogicalA(CPointU{2, 0}, false).x, 3);
    EXPECT_EQ(doc.LogicalAToLogicalW(CPointU{3, 0}).x, 2);
    EXPECT_EQ(doc.LogicalAToLogicalW(CPointU{2, 0}).x, 1) << "the width ends inside a wide character";
    const std::u16string e = u"e\u0301x";
    EXPECT_EQ(WidthToLengthW(e.data(), int64_t(e.size()), 1), 2) << "a mark joins its base";
    EXPECT_EQ(WidthToLengthW(e.data(), int64_t(e.size()), 0), 0);
}

}  // namespace
