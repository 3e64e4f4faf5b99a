// The checked loaders of the save writers: results, where the text points, the scratch
// growth of every kind, a closed big-endian source, and block-wise backing reads.

#include "tests/support/document/test_doc.h"

#include "core/document/read/line_reader.h"
#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Codes in the order they were reported. The list is global because the host's callback is a plain
// function pointer and can capture nothing.
std::vector<int> g_criticalErrors;

void RecordCritical(int code, void*)
{
    g_criticalErrors.push_back(code);
}

// The host settings are shared by the whole process, so the destructor puts the saved callback
// back even when an ASSERT leaves the test early. Clearing the list on entry keeps codes from
// earlier tests out of the comparison.
struct CCriticalHook {
    CCriticalHook()
    {
        g_criticalErrors.clear();
        m_saved = g_HostSettings.m_pfnCriticalError;
        g_HostSettings.m_pfnCriticalError = RecordCritical;
    }
    ~CCriticalHook() { g_HostSettings.m_pfnCriticalError = m_saved; }
    PFN_CRITICAL_ERROR m_saved;
};

// 37 is odd, so the values pass through all 256 bytes before they repeat, starting 0B, 30, 55.
// Long runs therefore contain NUL and line-end bytes too, which a hexadecimal row must treat as
// data.
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i * 37 + 11);
    return s;
}

std::u16string HexText(const std::string& bytes)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string s;
    // The unsigned type matters: with a signed char, bytes from 80 up would shift to a negative
    // index into the digits.
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
        s += u' ';
    }
    return s;
}

// A 65540 row of 100 bytes needs 300 units, more than a scratch sized by its byte count:
// the buffer grows to them before anything is written (ASan sees any overrun).
TEST(LineTextLoaders, HexRowGrowsTheScratchBeforeWriting)
{
    const std::string bytes = Bytes(100) + std::string("\x00\xFF", 2);
    CTempTestFile file(bytes);
    CTestDoc doc;
    // The last argument is the row width in bytes, so the 102 bytes make one row of 100 and one of
    // 2.
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540, 100), ov::S_OK);
    CLineBuf buf;
    buf.GetBuf(0);  // 256 units of slack only
    CStrPtrT<char16_t> text;
    ASSERT_TRUE(LoadStrLineTextHex(*doc.RecordAt(0), &doc, text, buf));
    EXPECT_GT(buf.m_n, 300);
    EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), HexText(bytes.substr(0, 100)));
    CStrPtrT<char16_t> last;
    // The buffer is used again, which overwrites the first row. Its text points into the buffer
    // and had to be compared before this call.
    ASSERT_TRUE(LoadStrLineTextHex(*doc.RecordAt(1), &doc, last, buf));
    EXPECT_EQ(std::u16string(last.m_p, size_t(last.m_nLen)), u"00 FF ");
}

TEST(LineTextLoaders, EveryKindGrowsAnEmptyScratch)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        std::string bytes;
        std::u16string expected;
    };
    std::string be, le;
    // 400 characters of two bytes each, with no line end among them, so each string is a single
    // line of 800 bytes.
    for (int i = 0; i < 400; ++i) {
        be += std::string("\0z", 2);
        le += std::string("z\0", 2);
    }
    const CCase cases[] = {
        {"hex", 65540, Bytes(300), HexText(Bytes(300))},
        {"utf16be", 65538, be, std::u16string(400, u'z')},
        {"utf8", 65001, std::string(600, 'q'), std::u16string(600, u'q')},
        {"932", 932, std::string(600, 'k'), std::u16string(600, u'k')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile file(c.bytes);
        CTestDoc doc;
        // The width of 300 cuts rows for 65540 alone; the 600 bytes of the UTF-8 and 932 cases
        // still come back as one line.
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), c.codePage, 300), ov::S_OK);
        CLineBuf buf;  // no array at all
        CStrPtrT<char16_t> text;
        const CStrLine& rec = *doc.RecordAt(0);
        // Each kind goes through the loader that serves it: the hexadecimal one, the checked one
        // for big-endian text, and the general one for the byte code pages.
        const bool ok = c.codePage == 65540   ? LoadStrLineTextHex(rec, &doc, text, buf)
                        : c.codePage == 65538 ? LoadStrLineTextChecked(rec, &doc, text, buf)
                                              : LoadStrLineText(rec, &doc, text, buf);
        ASSERT_TRUE(ok);
        // All these kinds have to be converted, so the text cannot point at the source bytes and
        // must start where the scratch does.
        EXPECT_EQ(text.m_p, buf.m_p);
        // m_n is the size of the array, which has to be larger than the text and not merely equal
        // to it.
        EXPECT_GT(buf.m_n, text.m_nLen);
        EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), c.expected);
    }
}

TEST(LineTextLoaders, Utf8OfAFileHeldWholeDecodesFromTheHeldBytes)
{
    const std::string line = "h\xC3\xA9" + std::string(500, 'x');
    // Three lines: one with a two-byte character, an empty one, and one that ends with the file
    // and has no line end.
    CTempTestFile file(line + "\n\n\xE2\x82\xAC");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
    // The records were made before the file was held whole and remain usable afterwards; from here
    // on the loaders decode from the held bytes.
    ASSERT_TRUE(doc.m_File.MapWhole());
    CLineBuf buf;  // grown by the loader
    CStrPtrT<char16_t> text;
    ASSERT_TRUE(LoadStrLineText(*doc.RecordAt(0), &doc, text, buf));
    EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), u"h\u00E9" + std::u16string(500, u'x'));
    CStrPtrT<char16_t> empty;
    EXPECT_TRUE(LoadStrLineText(*doc.RecordAt(1), &doc, empty, buf));
    EXPECT_EQ(empty.m_nLen, 0);
    CStrPtrT<char16_t> euro;
    ASSERT_TRUE(LoadStrLineText(*doc.RecordAt(2), &doc, euro, buf));
    EXPECT_EQ(std::u16string(euro.m_p, size_t(euro.m_nLen)), u"\u20AC");
    // A record that points past the held range is refused, not read beyond it.
    doc.RecordAt(2)->m_cbStored = 100;
    CStrPtrT<char16_t> beyond;
    EXPECT_FALSE(LoadStrLineText(*doc.RecordAt(2), &doc, beyond, buf));
}

TEST(LineTextLoaders, LittleEndianTextPointsIntoTheSourceBytes)
{
    CTempTestFile file(std::string("a\0b\0\n\0c\0", 8));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65537), ov::S_OK);
    CLineBuf buf;
    buf.GetBuf(8);
    CStrPtrT<char16_t> text;
    ASSERT_TRUE(LoadStrLineTextChecked(*doc.RecordAt(0), &doc, text, buf));
    EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), u"ab");
    // Little-endian units already have the form the caller wants, so the scratch stays unused
    // although it was given room.
    EXPECT_FALSE(text.m_p >= buf.m_p && text.m_p < buf.m_p + buf.m_n);
    // The text may lie in the block window or in the view of the whole file. Both belong to
    // doc.m_File, so the pointer must not be used after that memory is released or refilled.
    const char* window = doc.m_File.m_window.m_pBuf;
    const char* p = reinterpret_cast<const char*>(text.m_p);
    const bool inWindow = window && p >= window && p < window + doc.m_File.BlockBytes();
    const bool inData = doc.m_File.m_pData && p >= doc.m_File.m_pData;
    EXPECT_TRUE(inWindow || inData);
}

TEST(LineTextLoaders, ClosedBigEndianSourceGivesFalseAndCriticalError12)
{
    CCriticalHook hook;
    CTempTestFile file(std::string("\0a\0\n\0b", 6));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65538), ov::S_OK);
    // Closed only after the load: the records still describe the lines, but their bytes can no
    // longer be fetched.
    CloseMyFile(doc.m_File);
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    EXPECT_FALSE(LoadStrLineTextChecked(*doc.RecordAt(0), &doc, text, buf));
    EXPECT_EQ(text.m_p, nullptr);
    // The whole list is compared, so the failure must be reported exactly once; a second report of
    // 12 would fail here as well.
    EXPECT_EQ(g_criticalErrors, std::vector<int>{12});
}

TEST(LineTextLoaders, HeldAndEmptyLinesAreTrueAndUndecodableBytesFalse)
{
    CTestDoc doc;
    doc.AppendLines({u"held", u""});
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    ASSERT_TRUE(LoadStrLineText(*doc.RecordAt(0), &doc, text, buf));
    EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), u"held");
    CStrPtrT<char16_t> empty;
    // An empty line is a success of length 0. Callers can therefore take false to mean that the
    // text could not be had, and must not write such a line as empty.
    EXPECT_TRUE(LoadStrLineTextChecked(*doc.RecordAt(1), &doc, empty, buf));
    EXPECT_EQ(empty.m_nLen, 0);
    // A line whose source bytes cannot be read any more.
    CTempTestFile file("abc\ndef");
    CTestDoc source;
    ASSERT_EQ(LoadLinesInPlace(source, file.Path(), 65001), ov::S_OK);
    CloseMyFile(source.m_File);
    CStrPtrT<char16_t> gone;
    EXPECT_FALSE(LoadStrLineText(*source.RecordAt(0), &source, gone, buf));
}

TEST(LineTextLoaders, TemporaryLineFileTextIsCopiedOnlyAcrossBlocks)
{
    CTestDoc doc;
    std::vector<std::u16string> lines;
    // Lengths run from 3 to 15 units and come to 7179 units, or 14358 bytes, enough to pass
    // several boundaries of 4 KiB blocks.
    for (int i = 0; i < 800; ++i)
        lines.push_back(std::u16string(size_t(i % 13 + 3), char16_t(u'a' + i % 26)));
    doc.AppendLines(lines);
    // The block size is set before the lines move to the file, since their positions are laid out
    // against it.
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    int crossing = 0, inside = 0;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i) {
        const CStrLine& rec = *doc.RecordAt(i);
        ASSERT_EQ(rec.m_pText, nullptr);
        const bool crosses = !doc.m_TempLineFile.InOneBlock(rec.GetStoredPos(), rec.m_cbStored);
        (crosses ? crossing : inside) += 1;
        CLineBuf buf;
        CStrPtrT<char16_t> text;
        ASSERT_TRUE(LoadStrLineTextChecked(rec, &doc, text, buf));
        // A line inside one block is pointed at where it lies; one that crosses a boundary has no
        // contiguous bytes there and is put together in the scratch.
        EXPECT_EQ(text.m_p == buf.m_p, crosses) << "line " << i;
        EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), lines[size_t(i)]);
    }
    // Both kinds must have occurred, or the loop would have checked one path alone.
    EXPECT_GE(crossing, 1);
    EXPECT_GE(inside, 1);
}

// With 64 KiB blocks, a range of 150 KiB from 10 KiB copies 54 KiB of block 0, all of
// block 1 and 32 KiB of block 2, the same shape as 150 MiB from 10 MiB in 64 MiB blocks.
TEST(LineTextLoaders, BackingReadGoesBlockByBlock)
{
    const std::string bytes = Bytes(200 * 1024);
    CTempTestFile file(bytes);
    CMyFile source;
    source.SetBlockShiftForTest(16);
    ASSERT_EQ(source.Open(file.Path()), ov::S_OK);
    source.SetBlockShiftForTest(16);
    std::string copy(150 * 1024, '\0');
    CReadWindow window;
    // The test owns this buffer and frees it at the end. It is allocated after the block shift is
    // set, because a window has to hold a block of that size.
    window.m_pBuf = source.AllocWindow();
    ASSERT_TRUE(source.ReadRangeUnlocked(copy.data(), 10 * 1024, copy.size(), false, window));
    EXPECT_EQ(copy, bytes.substr(10 * 1024, 150 * 1024));
    // The range ends at 160 KiB, inside block 2 (128 to 192 KiB), so that is the block the window
    // is left with.
    EXPECT_EQ(window.m_nBlock, 2);
    ov::AlignedFree(window.m_pBuf);
}

}  // namespace

namespace {

// The wide reader with a result: little-endian in place, big-endian swapped, hexadecimal
// text; a code page it does not read is refused, never read as UTF-16.
TEST(LineTextLoaders, GetTextPtrCtx3ReadsWidePagesAndRefusesOthers)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        std::string bytes;
        std::u16string expected;
        bool bRead;
    };
    // The hexadecimal row keeps 0A as data and shows it as "0A ", where a text page would end the
    // line.
    const CCase cases[] = {
        {"utf16le", 65537, std::string("a\0,\0", 4), u"a,", true},
        {"utf16be", 65538, std::string("\0a\0,", 4), u"a,", true},
        {"hex", 65540, std::string("\x41\x0A", 2), u"41 0A ", true},
        {"utf8_refused", 65001, std::string("a,b\0", 4), u"", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile file(c.bytes);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), c.codePage, 16), ov::S_OK);
        CLineBuf buf;
        CStrPtrT<char16_t> text;
        // A stale length, so the refused read has to reset it to 0 and cannot pass by leaving the
        // text untouched.
        text.m_nLen = 7;
        // A refusal takes two forms: with NDEBUG the call returns false and empties the text,
        // without it the call ends the process, which EXPECT_DEATH observes.
        if (!c.bRead) {
#ifdef NDEBUG
            EXPECT_FALSE(doc.RecordAt(0)->GetTextPtrCtx3(&doc, text, buf, nullptr));
            EXPECT_EQ(text.m_p, nullptr);
            EXPECT_EQ(text.m_nLen, 0);
#else
            EXPECT_DEATH(doc.RecordAt(0)->GetTextPtrCtx3(&doc, text, buf, nullptr), "");
#endif
            continue;
        }
        ASSERT_TRUE(doc.RecordAt(0)->GetTextPtrCtx3(&doc, text, buf, nullptr));
        EXPECT_EQ(std::u16string(text.m_p, size_t(text.m_nLen)), c.expected);
    }
}

}  // namespace
