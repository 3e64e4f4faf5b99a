// Whole-document line passes and output buffers: the document's line-end kind, the line
// ends of all lines, line digests with their options, the split writer's buffering, the
// replacement buffer's growth and the scratch buffer that reports running out of memory.

#include "core/document/line_passes.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/removed_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Checks passes that look at all lines of a document and the buffers they write through. The
// line-end tests set kinds on records and read back one verdict for the document, where 255 means
// mixed, or one kind per line. The digest tests hash pairs of texts under options that ignore case
// or blanks and compare the results. The buffer tests follow the fill counts and capacities across
// growth, direct writes and failure, and the last test joins in-place loading, a thread's read
// context and its digest array.
TEST(LinePassesTest, DocReturnType)
{
    struct CCase {
        const char* name;
        std::vector<uint8_t> kinds;  // the last gets none
        uint8_t expected;
    };
    const CCase cases[] = {
        {"all_lf", {LineEndLf, LineEndLf, LineEndLf}, LineEndLf},
        {"one_crlf_among_lf", {LineEndLf, LineEndCrLf, LineEndLf}, 255},
        {"one_line", {}, LineEndCr},
        {"none_shared", {LineEndNone, LineEndNone}, LineEndCr},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        // The default differs from the kinds in the table, so a result of LineEndCr shows that the
        // fallback was taken: with a single line, or when the lines share LineEndNone.
        doc.m_byDefReturnType = LineEndCr;
        // One line more than there are kinds, because the last line has no line end to set.
        std::vector<std::u16string> lines(c.kinds.size() + 1, u"x");
        doc.AppendLines(lines);
        for (size_t i = 0; i < c.kinds.size(); ++i)
            doc.RecordAt(int64_t(i))->SetLineEnd(c.kinds[i]);
        EXPECT_EQ(doc.GetDocReturnType(), c.expected);
    }
}

// 300,000 records run on the parallel loop; a single differing line is found wherever it is.
TEST(LinePassesTest, LargeDocumentsOnTheParallelLoop)
{
    const int saved = g_nMaxThread;
    // The thread limit is global; it is raised so that the loop can split the work, and put back
    // at the end.
    g_nMaxThread = 8;
    CTestDoc doc;
    const int64_t n = 300000;
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, n));
    for (int64_t i = 0; i < n; ++i)
        doc.RecordAt(i)->SetLineEnd(LineEndLf);
    EXPECT_EQ(doc.GetDocReturnType(), LineEndLf);
    // The differing line sits close to the end, where a pass that stopped early or skipped the
    // last piece of the range would miss it.
    doc.RecordAt(n - 2)->SetLineEnd(LineEndCr);
    EXPECT_EQ(doc.GetDocReturnType(), 255);
    // 9 is none of the expected kinds. Finding one LineEndCr and n - 1 LineEndLf below accounts
    // for all n entries, so none was left unwritten. The end of -1 stands for the last line.
    std::vector<uint8_t> kinds(size_t(n), 9);
    doc.GetAllCrLf(kinds.data(), 0, -1);
    EXPECT_EQ(kinds[size_t(n - 2)], LineEndCr);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LineEndLf), n - 1);
    g_nMaxThread = saved;
}

std::string Digest(const std::u16string& text, uint32_t options)
{
    CWideBuf a, b;
    uint8_t digest[32];
    HashLineText(text.data(), int32_t(text.size()), options, a, b, digest);
    // The length is passed explicitly because a digest may contain zero bytes, which would
    // otherwise cut the string short.
    return std::string(reinterpret_cast<const char*>(digest), 32);
}

TEST(LinePassesTest, LineDigestOptions)
{
    struct CCase {
        const char* name;
        std::u16string a, b;
        uint32_t options;
        bool same;
    };
    // Ignoring inner blanks leaves those at both ends alone: " a\tb " equals " ab ", but " ab"
    // differs from "ab". It takes all three blank options together to make " a b " equal "ab".
    const CCase cases[] = {
        {"plain", u"ab", u"ab", 0, true},
        {"case", u"AbC", u"abc", HashIgnoreCase, true},
        {"case_not_asked", u"AbC", u"abc", 0, false},
        {"inside_blanks", u"a b", u"ab", HashIgnoreInside, true},
        {"inside_keeps_leading", u" ab", u"ab", HashIgnoreInside, false},
        {"inside_keeps_leading_blanks_around", u" a\tb ", u" ab ", HashIgnoreInside, true},
        {"leading", u" \tab", u"ab", HashIgnoreLeading, true},
        {"trailing", u"ab \t", u"ab", HashIgnoreTrailing, true},
        {"all_blanks", u" a b ", u"ab", HashIgnoreLeading | HashIgnoreTrailing | HashIgnoreInside, true},
        {"only_blanks", u"  ", u"", HashIgnoreLeading, true},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Digest(c.a, c.options) == Digest(c.b, c.options), c.same) << c.name;
}

std::string ReadAll(const std::string& path)
{
    std::string out;
    // Opens the file anew, so it sees only what was really written and nothing that still waits in
    // a writer's buffer.
    int fd = open(path.c_str(), O_RDONLY);
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fd);
    return out;
}

TEST(LinePassesTest, SplitWriterBuffersBelowOneMebibyte)
{
    std::string name = testing::TempDir() + "ov_split_XXXXXX";
    // mkstemp replaces the X's inside the string itself, so the path is taken from name only
    // afterwards.
    const int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    const CRemovedPath removed(name);
    const char* const path = name.c_str();
    CSplitWriter writer;
    writer.m_hFile = ov::HandleFromDescriptor(fd);
    std::string small(1000, 's'), large(CSplitWriter::BufferBytes, 'L');
    ASSERT_TRUE(WriteSplitBuffered(writer, small.data(), small.size()));
    EXPECT_EQ(writer.m_nUsed, small.size());
    EXPECT_EQ(ReadAll(path).size(), 0u) << "small writes stay in the buffer";
    // The text is as large as the whole buffer, so copying it in would gain nothing. The 1000
    // waiting bytes must be written first, or the file would have the two in the wrong order.
    ASSERT_TRUE(WriteSplitBuffered(writer, large.data(), large.size()));
    EXPECT_EQ(writer.m_nUsed, 0u) << "1 MiB goes straight to the file after the buffer";
    EXPECT_EQ(ReadAll(path), small + large);
    close(fd);
    CSplitWriter failing;
    // A directory opened for reading refuses writes. The text is large enough to skip the buffer,
    // so the error shows in this call and is kept in m_hr as a negative value.
    failing.m_hFile = ov::HandleFromDescriptor(open("/", O_RDONLY | O_DIRECTORY));
    EXPECT_FALSE(WriteSplitBuffered(failing, large.data(), large.size()));
    EXPECT_LT(failing.m_hr, 0);
    close(ov::FileDescriptor(failing.m_hFile));
    ov::AlignedFree(writer.m_pBuf);
}

TEST(LinePassesTest, ReplaceBufferGrowsKeepingItsText)
{
    CBuf<char16_t, int, false, false> buffer;
    char16_t* cursor = nullptr;
    // With no buffer allocated yet there is nothing to grow, so the call fails and leaves the
    // cursor null.
    EXPECT_FALSE(GrowReplaceBuffer(buffer, cursor, u"x", 1));
    EXPECT_EQ(cursor, nullptr);
    buffer.GetBuf(4);
    cursor = buffer.m_p;
    std::u16string expected;
    for (int i = 0; i < 2000; ++i) {
        const std::u16string piece = u"piece " + std::u16string(size_t(i % 7), u'z');
        // The buffer starts with 4 units and the pieces have 6 to 12, so it has to move
        // repeatedly. The cursor is passed by reference because it must follow the text into the
        // new memory.
        ASSERT_TRUE(GrowReplaceBuffer(buffer, cursor, piece.data(), int64_t(piece.size())));
        expected += piece;
    }
    EXPECT_EQ(std::u16string(buffer.m_p, size_t(cursor - buffer.m_p)), expected);
    // The pieces add up to 17995 units, so at least 18027 must be allocated: 32 units of room stay
    // free behind the text.
    EXPECT_GE(buffer.m_n, int(expected.size()) + 32);
}

TEST(LinePassesTest, TryGetBufReportsInsteadOfRaising)
{
    CWideBuf buf;
    ASSERT_NE(buf.TryGetBuf(0), nullptr);
    // The capacity is the request plus 256 spare units: 0 gives 256, and 10 gives 266 below.
    EXPECT_EQ(buf.m_n, 256);
    EXPECT_EQ(buf.TryGetBuf(int64_t(1) << 50), nullptr) << "a petabyte cannot be had";
    // The old memory is gone after a failure, and pointer and size are both cleared, so the buffer
    // can be used again by the next request.
    EXPECT_EQ(buf.m_p, nullptr);
    EXPECT_EQ(buf.m_n, 0);
    ASSERT_NE(buf.TryGetBuf(10), nullptr);
    EXPECT_EQ(buf.m_n, 266);
}

}  // namespace

// The digest passes' per-thread record reads lines read in place through its own read
// context and keeps the digests in its aligned scratch array; both go with the record.
TEST(LinePassesTest, DigestRecordReadsThroughItsOwnContext)
{
    CTestDoc doc;
    const std::u16string texts[] = {u"alpha", u"", u"  Beta gamma ", u"\u3042\u3044"};
    std::string bytes;
    for (size_t i = 0; i < std::size(texts); ++i) {
        const std::u16string line = texts[i] + (i + 1 < std::size(texts) ? u"\r\n" : u"");
        for (char16_t c : line) {
            // Writes UTF-16 with the low byte first: U+3042 becomes 42 30.
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
    }
    CTempTestFile file(bytes);
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65537), 0);
    ASSERT_EQ(doc.GetLineCount(), 4);
    {
        CThreadUniqueDataDD<UINT256> slot;
        ASSERT_EQ(slot.Initialize(&doc, nullptr), 0);
        ASSERT_NE(slot.pThreadContext, nullptr);
        // The request for four digests fixes the size of the array that the later, smaller request
        // gets back.
        UINT256* digests = slot.Scratch(size_t(doc.GetLineCount()));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(digests) % 64, 0u);
        CWideBuf a, b;
        CLineBuf buf;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            CStrPtrT<char16_t> text;
            doc.RecordAt(y)->GetTextPtrCtx(&doc, text, buf, slot.pThreadContext);
            // An empty line may come with a null pointer, which std::u16string must not be given.
            ASSERT_EQ(std::u16string(text.m_p ? text.m_p : u"", size_t(text.m_nLen)), texts[y]) << y;
            HashLineText(text.m_p, text.m_nLen, HashIgnoreCase | HashIgnoreInside, a, b,
                         reinterpret_cast<uint8_t*>(&digests[y]));
        }
        UINT256 expected;
        // What should remain of "  Beta gamma ": case folded and the inner blank dropped, but the
        // two leading blanks and the trailing one kept. Hashed without options, it has to give the
        // same digest.
        const std::u16string folded = u"  betagamma ";
        HashLineText(folded.data(), int32_t(folded.size()), 0, a, b, reinterpret_cast<uint8_t*>(&expected));
        EXPECT_EQ(slot.Scratch(2)[2], expected) << "a smaller request keeps the array";
        EXPECT_FALSE(digests[0] == digests[1]);
    }
}
