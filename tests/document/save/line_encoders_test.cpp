// The line encoders: exact bytes of references, hexadecimal text, wide forms and code
// pages; failures that must not drop text; lossy characters counted with their position.

#include "core/document/layout/file_bytes.h"
#include "core/document/save/line_encoders.h"
#include "core/document/save/my_file_write.h"

#include "core/runtime/host/html_entities.h"
#include "core/runtime/platform/files.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Each encoding case travels through a real file: EncodeToFile opens a writer, encodes one line,
// closes the writer and reads the bytes back, and Hex turns them into text that is compared with
// the expected bytes. A test that needs the loss counters passes in its own writer and reads them
// after the call. The later tests call the measuring function, the record setup, the entity table
// and the document's position walk directly. The failure test keeps one writer open across several
// encodes, because the error it keeps is what is being tested.
std::string Hex(const std::string& bytes)
{
    std::string s;
    // Room for a blank, two digits and the closing zero, the longest piece written per byte.
    char b[4];
    // The loop variable is unsigned because a plain char may be signed: E9 would then widen to a
    // negative int and no longer print as two digits.
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", c);
        s += b;
    }
    return s;
}

// Selects the conversion record handed to the encoder. For a character that 1252 lacks, such as
// U+4E2D, None passes no record and gives "?", while Numeric gives "&#20013;".
enum class ERecord { None, Numeric, Named };

struct CEncodeCase {
    const char* name;
    std::u16string text;
    uint32_t codePage;
    ERecord record;
    // Null selects EncodeLine; any other pointer selects EncodeLineEol, even with a length of 0.
    const char* eol;
    // Given apart from the pointer because wide line ends contain zero bytes: the UTF-16BE end
    // "\0\r\0\n" is 4 bytes, but strlen would give 0.
    int eolLen;
    const char* expected;  // hexadecimal bytes
};

// Encodes each case alone into a file and returns its bytes.
// A writer buffer of 8 bytes sends every encoder through its scratch buffer; the default
// one lets them write straight into the writer.
std::string EncodeToFile(const CEncodeCase& c, bool asciiSafe, bool* ok, CMyFileWrite* keep = nullptr,
                         uint32_t bufferBytes = 0)
{
    CTempTestFile file("");
    CMyFileWrite own;
    // With keep the counters outlive the call; otherwise the writer ends with this function.
    CMyFileWrite& writer = keep ? *keep : own;
    writer.SetBufferBytes(bufferBytes);
    EXPECT_EQ(writer.Open(file.Path(), true, false), 0);
    IMLangConvertCharset record;
    InitConvertCharset(record, c.codePage, c.record == ERecord::Named);
    CSaveBuf buf;
    // The record is filled in either way, but a null pointer is what tells the encoder to write no
    // references.
    IMLangConvertCharset* conv = c.record == ERecord::None ? nullptr : &record;
    *ok = c.eol ? EncodeLineEol(writer, c.text.data(), int64_t(c.text.size()), c.codePage, conv, buf, asciiSafe,
                                c.eol, c.eolLen)
                : EncodeLine(writer, c.text.data(), int64_t(c.text.size()), c.codePage, conv, buf, asciiSafe);
    // Closing comes before reading because the last bytes may still sit in the writer's buffer.
    // The encoder's result was stored earlier, so ok speaks for the encode alone.
    writer.Close();
    return ReadAll(file.m_path);
}

TEST(LineEncoders, ExactBytes)
{
    // In the hexadecimal cases a digit followed by a blank fills the high half of its byte and a
    // single last digit the low half, so "4 1" gives 40 01. A surrogate pair makes one reference
    // with the whole code point, &#128512;, while a lone surrogate is written with its own value,
    // &#55296;.
    const CEncodeCase cases[] = {
        {"1252_numeric_reference", u"a\u4E2Db", 1252, ERecord::Numeric, nullptr, 0,
         "61 26 23 32 30 30 31 33 3B 62"},
        {"1251_named_reference", u"\u00E9", 1251, ERecord::Named, nullptr, 0, "26 65 61 63 75 74 65 3B"},
        {"932_yen_as_backslash", u"\u00A5", 932, ERecord::Numeric, nullptr, 0, "5C"},
        {"932_yen_named_record", u"x\u00A5y", 932, ERecord::Named, nullptr, 0, "78 5C 79"},
        {"surrogate_pair_one_reference", u"\U0001F600", 1252, ERecord::Numeric, nullptr, 0,
         "26 23 31 32 38 35 31 32 3B"},
        {"named_outside_latin1_is_numeric", u"\u4E2D", 1252, ERecord::Named, nullptr, 0, "26 23 32 30 30 31 33 3B"},
        {"representable_needs_no_reference", u"caf\u00E9", 1252, ERecord::Named, "\r\n", 2, "63 61 66 E9 0D 0A"},
        {"lone_surrogate_reference", u"a\xD800", 1252, ERecord::Numeric, nullptr, 0, "61 26 23 35 35 32 39 36 3B"},
        {"hex_digit_then_blank", u"4 1", 65540, ERecord::None, nullptr, 0, "40 01"},
        {"hex_pair_then_lone_last", u"41 4", 65540, ERecord::None, nullptr, 0, "41 04"},
        {"hex_lower_and_junk", u"ff-0a zz", 65540, ERecord::None, "\r\n", 0, "FF 0A"},
        {"utf16be_crlf", u"A", 65538, ERecord::None, "\0\r\0\n", 4, "00 41 00 0D 00 0A"},
        {"utf16le_lf", u"A\u00E9", 65537, ERecord::None, "\n\0", 2, "41 00 E9 00 0A 00"},
        {"65539_low_bytes", u"A\u0141", 65539, ERecord::None, nullptr, 0, "41 41"},
        {"utf8_with_cr", u"\u00E9\U0001F600", 65001, ERecord::None, "\r", 1, "C3 A9 F0 9F 98 80 0D"},
        {"1252_plain", u"a\u20AC", 1252, ERecord::None, "\n", 1, "61 80 0A"},
        {"empty_text_line_end_only", u"", 1252, ERecord::None, "\r\n", 2, "0D 0A"},
        {"932_double_byte", u"\u4E2D", 932, ERecord::None, nullptr, 0, "92 86"},
    };
    for (uint32_t bufferBytes : {0u, 8u}) {
        // The ascii-safe flag must not change the output, so both settings share one expected
        // string.
        for (bool asciiSafe : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (asciiSafe ? " ascii-safe" : "") + (bufferBytes ? " scratch" : ""));
                bool ok = false;
                EXPECT_EQ(Hex(EncodeToFile(c, asciiSafe, &ok, nullptr, bufferBytes)), c.expected);
                EXPECT_TRUE(ok);
            }
        }
    }
}

TEST(LineEncoders, LossyCharactersAreCountedWithTheFirstPosition)
{
    for (bool asciiSafe : {false, true}) {
        SCOPED_TRACE(asciiSafe);
        CMyFileWrite writer;
        // The lost characters stand at columns 2, 4 and 5. The surrogate pair at 5 and 6 counts
        // once and gives one "?", so three are lost from seven UTF-16 units.
        const CEncodeCase c{"", u"ab\u4E2Dc\u4E2E\U0001F600", 1252, ERecord::None, nullptr, 0, ""};
        bool ok = false;
        // Set before the writer is opened inside EncodeToFile; the 7 expected below shows that
        // opening leaves it alone.
        writer.m_yLine = 7;
        const std::string bytes = EncodeToFile(c, asciiSafe, &ok, &writer);
        EXPECT_TRUE(ok);
        EXPECT_EQ(Hex(bytes), "61 62 3F 63 3F 3F");
        EXPECT_EQ(writer.m_nLossyChars, 3u);
        EXPECT_EQ(writer.m_yFirstLossy, 7);
        EXPECT_EQ(writer.m_xFirstLossy, 2);
    }
    CMyFileWrite writer;
    // A loss in the very first column must be recorded as 0, which has to stay distinct from the
    // -1 that means no loss.
    const CEncodeCase c{"", u"\u4E2D", 1252, ERecord::None, nullptr, 0, ""};
    bool ok = false;
    EXPECT_EQ(Hex(EncodeToFile(c, false, &ok, &writer)), "3F");
    EXPECT_EQ(writer.m_nLossyChars, 1u);
    EXPECT_EQ(writer.m_xFirstLossy, 0);
}

// UTF-8 cannot hold a surrogate without its other half: the encoder writes U+FFFD for it
// and counts it as lost, with the column of the first; whole pairs are kept and not counted.
TEST(LineEncoders, Utf8CountsLoneSurrogatesAsLost)
{
    struct CCase {
        std::u16string text;
        const char* hex;
        uint64_t lost;
        // Counted in UTF-16 units, with -1 for no loss: after a whole pair in columns 0 and 1, a
        // lone half is at 2.
        int64_t first;
    };
    // In DBFF D800 DFFF the first unit is lost because another high half follows it, while the
    // other two join as U+103FF. A U+FFFD already in the text gives the same bytes as a
    // replacement but is not counted, so the last case loses 2, the first at column 1. One literal
    // is split before "b" because the hexadecimal escape would take that letter as a further
    // digit.
    const CCase cases[] = {
        {u"abc", "61 62 63", 0, -1},
        {u"\U0001F600\u00e9", "F0 9F 98 80 C3 A9", 0, -1},
        {u"a\xD800" u"b", "61 EF BF BD 62", 1, 1},
        {u"\xDC00", "EF BF BD", 1, 0},
        {u"\U0001F600\xDE00", "F0 9F 98 80 EF BF BD", 1, 2},
        {u"\xDBFF\xD800\xDFFF", "EF BF BD F0 90 8F BF", 1, 0},
        {u"\u4e2d\xD83D", "E4 B8 AD EF BF BD", 1, 1},
        {u"\uFFFD\xD800\xD800", "EF BF BD EF BF BD EF BF BD", 2, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.hex);
        CMyFileWrite writer;
        writer.m_yLine = 4;
        bool ok = false;
        const CEncodeCase e{"", c.text, 65001, ERecord::None, nullptr, 0, ""};
        EXPECT_EQ(Hex(EncodeToFile(e, false, &ok, &writer)), c.hex);
        EXPECT_TRUE(ok);
        EXPECT_EQ(writer.m_nLossyChars, c.lost);
        EXPECT_EQ(writer.m_xFirstLossy, c.first);
        EXPECT_EQ(writer.m_yFirstLossy, c.lost ? 4 : -1);
    }
}

// A text that converts to nothing fails the encode instead of vanishing from the file.
TEST(LineEncoders, RefusedCodePagesFailInsteadOfDroppingText)
{
    for (uint32_t codePage : {10001u, 10002u, 10003u, 10008u, 12345u}) {
        SCOPED_TRACE(codePage);
        const CEncodeCase c{"", u"abc", codePage, ERecord::None, "\n", 1, ""};
        for (uint32_t bufferBytes : {0u, 8u}) {
            // Starts as true so that the false expected below must come from the encoder.
            bool ok = true;
            // The line end is missing too: a refused text must not leave a bare "\n" that looks
            // like an empty line.
            EXPECT_EQ(EncodeToFile(c, false, &ok, nullptr, bufferBytes), "");
            EXPECT_FALSE(ok);
            // A record does not rescue the text either: no references are written in place of the
            // letters.
            const CEncodeCase r{"", u"abc", codePage, ERecord::Numeric, nullptr, 0, ""};
            EXPECT_EQ(EncodeToFile(r, false, &ok, nullptr, bufferBytes), "");
            EXPECT_FALSE(ok);
        }
    }
}

TEST(LineEncoders, FileBytesMeasureEqualsWhatIsWrittenAndOverflowFails)
{
    IMLangConvertCharset record;
    InitConvertCharset(record, 1252, true);
    const std::u16string text = u"x\u00E9\u4E2Dy\U0001F600\u00A0";
    // A null output pointer asks for the size only. Here it is 1 + 1 + 8 + 1 + 9 + 1 = 21 bytes,
    // the 8 and 9 being the two numeric references.
    const int64_t measured = Utf16ToFileBytes(&record, text.data(), int64_t(text.size()), nullptr, 0);
    char out[64];
    const int64_t written = Utf16ToFileBytes(&record, text.data(), int64_t(text.size()), out, sizeof out);
    EXPECT_EQ(measured, written);
    EXPECT_EQ(std::string(out, size_t(written)), "x\xE9&#20013;y&#128512;\xA0");
    // Five bytes would hold "x", the accented letter and three bytes of the reference; the result
    // is -1, not a partial count.
    EXPECT_EQ(Utf16ToFileBytes(&record, text.data(), int64_t(text.size()), out, 5), -1);
    // A size of 0 with a real pointer is a full buffer, not a request to measure.
    EXPECT_EQ(Utf16ToFileBytes(&record, text.data(), int64_t(text.size()), out, 0), -1);
    EXPECT_EQ(Utf16ToFileBytes(&record, text.data(), 0, out, sizeof out), 0);
    // The text has only 7 units, so a length of 2^31 must be refused before anything is read.
    EXPECT_EQ(Utf16ToFileBytes(&record, text.data(), int64_t(1) << 31, out, sizeof out), -1);
    // The measure-only form the file-position walks use.
    EXPECT_EQ(Utf16ToFileBytes(&record, text.data(), int64_t(text.size())), measured);
}

TEST(LineEncoders, RecordFieldsFollowTheTargetCodePage)
{
    IMLangConvertCharset r;
    InitConvertCharset(r, 50220, false);
    EXPECT_EQ(r.m_nTestCodePage, 932u);
    EXPECT_EQ(r.m_dwFlags, 0u);
    EXPECT_EQ(r.m_dwTestFlags, 0x400u);
    EXPECT_TRUE(r.m_bYenToBackslash);
    // The same record is filled again, so every field checked must be set anew: the yen flag left
    // true by the first call has to return to false.
    InitConvertCharset(r, 1252, true);
    EXPECT_EQ(r.m_nTestCodePage, 1252u);
    EXPECT_EQ(r.m_dwFlags, 0x400u);
    EXPECT_EQ(r.m_dwTestFlags, 0x400u);
    EXPECT_FALSE(r.m_bYenToBackslash);
    EXPECT_TRUE(r.m_bNamedEntity);
}

// Each of the 96 names is an HTML entity of its own code point, and none repeats.
TEST(LineEncoders, NamedTableHoldsTheHtml4NamesOfLatin1)
{
    std::set<std::u16string> seen;
    for (uint32_t code = 0xA0; code <= 0xFF; ++code) {
        const char16_t* name = HtmlLatin1Names[code - 0xA0];
        SCOPED_TRACE(code);
        EXPECT_EQ(FindHtmlEntity(name), int(code));
        // insert reports false for a name already in the set, which is how a repeat is found.
        EXPECT_TRUE(seen.insert(name).second);
    }
    EXPECT_EQ(std::u16string(HtmlLatin1Names[0]), u"nbsp");
    EXPECT_EQ(std::u16string(HtmlLatin1Names[95]), u"yuml");
}

}  // namespace

namespace {

// After a failed write nothing more is appended, through either path of the encoders.
TEST(LineEncoders, NothingIsAppendedAfterAFailedWrite)
{
    CTempTestFile file("");
    for (uint32_t bufferBytes : {16u, 4096u}) {
        SCOPED_TRACE(bufferBytes);
        CMyFileWrite writer;
        writer.SetBufferBytes(bufferBytes);
        ASSERT_EQ(writer.Open(file.Path(), true, false), 0);
        CSaveBuf buf;
        {
            CWriteFaultInjector faults;
            // Just the first Pwrite fails, so the refusals after this block come from the status
            // the writer keeps, not from the disk.
            faults.FailAt(EWriteCall::Pwrite, 1, ENOSPC);
            // 5000 bytes exceed both buffer sizes, so the write, and its failure, happens during
            // the encode and not first at Close.
            const std::u16string big(5000, u'a');
            EXPECT_FALSE(EncodeLine(writer, big.data(), int64_t(big.size()), 65001, nullptr, buf, false));
        }
        EXPECT_EQ(writer.m_hr, ov::E_DISK_FULL);
        EXPECT_FALSE(EncodeLineEol(writer, u"b", 1, 1252, nullptr, buf, false, "\n", 1));
        EXPECT_FALSE(EncodeLine(writer, u"c", 1, 65538, nullptr, buf, false));
        EXPECT_EQ(writer.Close(), -1);
    }
}

}  // namespace

namespace {

// The file-position walks measure lines through the same conversion as the saved bytes.
TEST(LineEncoders, FilePositionsMeasureReferences)
{
    CTestDoc doc;
    doc.AppendLines({u"a\u4E2Db", u"x"});
    IMLangConvertCharset record;
    InitConvertCharset(record, 1252, false);
    EXPECT_EQ(doc.GetDiskPosCore(CPointU{0, 1}, 1252, &record), 11);
    // Column 2 lies after "a" and the 8-byte reference, hence 9.
    EXPECT_EQ(doc.GetDiskPosCore(CPointU{2, 0}, 1252, &record), 9);
}

}  // namespace
