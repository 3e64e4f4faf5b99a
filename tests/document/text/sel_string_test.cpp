// Span text: one table of spans run on every storage (lines in memory, in the temporary
// line file, read in place from UTF-16 LE/BE, UTF-8, single-byte and binary files, with
// and without the mapped view) against a plain model of the copy; buffer edges; the part
// split of large ranges.

#include "core/document/text/sel_string.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/alloc/alloc_countdown.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds documents with known lines, asks them for the text between two points and compares the
// result with Model or with literal text. Make turns one list of lines into a document on a chosen
// storage; Model reads the texts and line ends back from that same document, so it also fits views
// that lay out their own rows. The fixture owns what the documents point to, the configuration and
// the temporary files, and puts the global thread count back after each test. The constant is
// E_FAIL, 0x80004005, as a sign-extended 64-bit number.
constexpr int64_t E_FAIL_STATUS = -0x7FFFBFFB;
const char16_t* const Prefix = u"> ";

// One line to store: its text without a line end, and the kind of end, which is also the index
// into the table in EndOf.
struct CLineSpec {
    std::u16string text;
    uint8_t kind;
};

// Six lines with each kind of line end, an empty line and a last line without an end. A
// single-byte file holds one byte per unit, so narrow swaps the two CJK units for two ASCII
// letters; the length stays 2, and the same span columns fit both sets.
std::vector<CLineSpec> Lines(bool narrow)
{
    return {{u"alpha", LineEndCrLf},      {u"", LineEndLf},   {u"b\u00e9ta", LineEndCr},
            {narrow ? u"zz" : u"\u4e2d\u6587", LineEndCrLf}, {u"x", LineEndLf}, {u"last", LineEndNone}};
}

// The line end a copy writes for a line: mode 0 the stored one, mode 1 LF, mode 2 CR LF, mode 3
// none. A line stored without an end gets none in any mode.
const char16_t* EndOf(uint8_t mode, uint8_t kind)
{
    // Indexed by the line-end kind, so the order must follow the numeric values of the LineEnd
    // constants.
    static const char16_t* const Stored[4] = {u"\r\n", u"\r", u"\n", u""};
    if (mode == 0)
        return Stored[kind];
    if (mode == 3 || kind == LineEndNone)
        return u"";
    return mode == 1 ? u"\n" : u"\r\n";
}

std::u16string TextOf(CTestDoc& doc, int64_t line)
{
    // A record either has its text in memory or only a stored byte count; the emptiness test picks
    // whichever applies, and an empty line is answered without asking the document for its text.
    const CStrLine* rec = doc.RecordAt(line);
    const bool empty = rec->m_pText ? rec->m_pText->m_nLen == 0 : rec->m_cbStored == 0;
    return empty ? u"" : doc.TextOf(line);
}

/// The copy as a plain model over the document's own line texts.
std::u16string Model(CTestDoc& doc, CPointU start, CPointU end, bool quote, uint8_t mode, bool skipHidden)
{
    std::u16string out;
    const std::u16string prefix = quote ? Prefix : u"";
    // A line with its end. For the last line of the span modes 1 and 2 put an end even where none
    // is stored; the caller then cuts at end.x, so it shows only when the span reaches past the
    // text. With end {6, 0} on "alpha", mode 1 gives "alpha" LF, mode 2 "alpha" CR and mode 3 just
    // "alpha".
    auto ext = [&](int64_t y, bool last) {
        std::u16string e = EndOf(mode, doc.RecordAt(y)->GetLineEnd());
        if (last && mode == 1)
            e = u"\n";
        if (last && mode == 2)
            e = u"\r\n";
        return TextOf(doc, y) + e;
    };
    int64_t y = start.y;
    // A first line entered past column 0 is handled apart from the whole lines and is copied even
    // if hidden. From {6, 0} on "alpha" CR LF, mode 0 yields just the LF; the other modes clamp 6
    // to the text length 5, take no text and then add their full line end.
    if (start.y < end.y && start.x >= 1) {
        // Mode 0 may start inside the stored line end; the other modes write their end whole.
        const std::u16string text = TextOf(doc, y);
        const std::u16string e = mode == 0 ? ext(y, false) : text;
        out += prefix + e.substr(std::min<size_t>(size_t(start.x), e.size()));
        if (mode != 0)
            out += EndOf(mode, doc.RecordAt(y)->GetLineEnd());
        ++y;
    }
    // Lines copied whole, including the first one when the span starts at column 0. The hidden
    // flag counts only here; a skipped line loses its prefix too.
    for (; y < end.y; ++y)
        if (!(skipHidden && (doc.RecordAt(y)->m_byFlags & LINE_HIDDEN)))
            out += prefix + ext(y, false);
    // A span ending at column 0 takes nothing from its last line, not even the prefix. An empty
    // span at column 2 does come here, so when quoted it yields the bare prefix.
    if (end.x >= 1) {
        const std::u16string e = ext(end.y, true);
        const size_t x0 = start.y == end.y ? size_t(start.x) : 0;
        // Both minimums are needed: substr throws when its start lies past the end of the string,
        // and the unsigned subtraction would wrap if x0 exceeded end.x. For {1, 2} to {3, 2} it
        // takes 2 units from column 1.
        out += prefix + e.substr(std::min(x0, e.size()), size_t(end.x) - std::min<size_t>(x0, size_t(end.x)));
    }
    return out;
}

// The bytes of a file holding the lines with their stored ends, without a byte order mark.
std::string Encode(const std::vector<CLineSpec>& lines, uint32_t codePage)
{
    std::u16string text;
    for (const CLineSpec& l : lines)
        text += l.text + EndOf(0, l.kind);
    // Two bytes per unit, low byte first for 65537 and high byte first for 65538.
    if (codePage == 65537 || codePage == 65538) {
        std::string out;
        for (const char16_t c : text) {
            const char lo = char(c & 0xFF), hi = char(c >> 8);
            out += codePage == 65538 ? hi : lo;
            out += codePage == 65538 ? lo : hi;
        }
        return out;
    }
    // Each unit is cut to its low byte. U+00E9 survives as 0xE9, which the identity table set in
    // Make turns back into the same unit.
    if (codePage == 1252 || codePage == 65540)
        return std::string(text.begin(), text.end());
    // UTF-8 needs at most three bytes per UTF-16 unit, so four leave room to spare; the string is
    // then shortened to the count the conversion returns.
    std::string out(text.size() * 4, '\0');
    out.resize(size_t(ov::Utf16ToMultiByte(65001, 0, text.data(), int(text.size()), out.data(), int(out.size()), nullptr)));
    return out;
}

enum class EStorage { Memory, LineFile, InPlace, InPlaceMapped };

struct CStorageCase {
    const char* name;
    EStorage storage;
    uint32_t codePage;
};

// Shared setup: a configuration with the quote prefix, the files that in-place documents read, and
// the saved thread count.
class SelStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must spell the same text as Prefix, since Model quotes with that constant and the
        // document with this setting.
        m_config.m_CustomizeInfo.m_szPrefix[0] = u'>';
        m_config.m_CustomizeInfo.m_szPrefix[1] = u' ';
        m_config.m_CustomizeInfo.m_szPrefix[2] = 0;
        m_nSavedThreads = g_nMaxThread;
    }
    // The thread count is global and some tests set it to 1 or 8; without this the value would
    // leak into later tests.
    void TearDown() override { g_nMaxThread = m_nSavedThreads; }

    // Builds a document on the storage of the case, from the given lines or else from Lines. The
    // document keeps a pointer to m_config, so it must not outlive the fixture.
    std::unique_ptr<CTestDoc> Make(const CStorageCase& c, const std::vector<CLineSpec>* given = nullptr)
    {
        auto doc = std::make_unique<CTestDoc>();
        doc->m_pConfig = &m_config;
        const std::vector<CLineSpec> lines = given ? *given : Lines(c.codePage == 1252);
        if (c.storage == EStorage::Memory || c.storage == EStorage::LineFile) {
            std::vector<std::u16string> texts;
            for (const CLineSpec& l : lines)
                texts.push_back(l.text);
            doc->AppendLines(texts);
            // The lines are appended with one common line end, then each record gets its own kind.
            for (size_t i = 0; i < lines.size(); ++i)
                doc->RecordAt(int64_t(i))->SetLineEnd(lines[i].kind);
            // The temporary file has to be set up before the lines are released, so that their
            // text has somewhere to go.
            if (c.storage == EStorage::LineFile) {
                EXPECT_EQ(doc->SetWriteTempSub(), 1);
                for (int64_t i = 0; i < doc->GetLineCount(); ++i)
                    doc->ReleaseLine(i);
            }
            return doc;
        }
        // The file object stays in the fixture because the document goes on reading from it after
        // loading; the document is a local of the test and is gone first.
        m_files.push_back(std::make_unique<CTempTestFile>(Encode(lines, c.codePage)));
        EXPECT_EQ(LoadLinesInPlace(*doc, m_files.back()->Path(), c.codePage, 5), 0);
        // The table maps each byte to the unit of the same value, the inverse of the narrowing in
        // Encode.
        if (c.codePage == 1252) {
            doc->m_bSingleByteCP = true;
            for (int b = 0; b < 256; ++b)
                doc->m_aByteTable[b] = char16_t(b);
        }
        if (c.storage == EStorage::InPlaceMapped) {
            EXPECT_TRUE(doc->m_File.MapWhole());
        }
        return doc;
    }

    CConfigCore m_config;
    std::vector<std::unique_ptr<CTempTestFile>> m_files;
    int m_nSavedThreads = 1;
};

// The memory entry must stay first, as some tests take Storages[0] for it. Its code page only
// keeps Make from choosing the narrow lines.
const CStorageCase Storages[] = {
    {"memory", EStorage::Memory, 65001},
    {"line_file", EStorage::LineFile, 65001},
    {"utf16le", EStorage::InPlace, 65537},
    {"utf16be", EStorage::InPlace, 65538},
    {"utf16le_mapped", EStorage::InPlaceMapped, 65537},
    {"utf8", EStorage::InPlace, 65001},
    {"utf8_mapped", EStorage::InPlaceMapped, 65001},
    {"single_byte", EStorage::InPlace, 1252},
    {"binary", EStorage::InPlace, 65540},
    {"binary_mapped", EStorage::InPlaceMapped, 65540},
};

struct CSpanCase {
    const char* name;
    CPointU start, end;
    bool quote;
    bool skipHidden;
};

TEST_F(SelStringTest, SpansOnEveryStorage)
{
    // Line 0 "alpha" CR LF (index 6 lies between CR and LF), line 3 CR LF as well.
    const CSpanCase spans[] = {
        {"whole_document", {0, 0}, {4, 5}, false, false},
        {"start_between_cr_and_lf", {6, 0}, {2, 2}, false, false},
        {"end_between_cr_and_lf", {1, 0}, {6, 0}, false, false},
        {"end_between_cr_and_lf_later_line", {2, 2}, {3, 3}, false, false},
        {"start_in_the_line_end", {5, 0}, {1, 1}, false, false},
        {"quote_partial_and_whole", {2, 0}, {3, 4}, true, false},
        {"quote_whole_lines", {0, 1}, {0, 5}, true, false},
        {"hidden_lines_skipped", {0, 0}, {2, 5}, true, true},
        {"ends_at_column_zero", {1, 0}, {0, 3}, true, false},
        {"one_line", {1, 2}, {3, 2}, false, false},
        {"empty_span", {2, 2}, {2, 2}, false, false},
        {"empty_span_quoted", {2, 2}, {2, 2}, true, false},
    };
    for (const CStorageCase& s : Storages) {
        SCOPED_TRACE(s.name);
        std::unique_ptr<CTestDoc> doc = Make(s);
        // The binary view makes its own rows from the bytes, so the count of six is a demand on
        // the text storages only.
        ASSERT_EQ(doc->GetLineCount(), s.codePage == 65540 ? 0 + doc->GetLineCount() : 6);
        for (const CSpanCase& c : spans) {
            SCOPED_TRACE(c.name);
            CPointU end = c.end;
            if (s.codePage == 65540)
                end.y = std::min<int64_t>(end.y, doc->GetLineCount() - 1);
            // One document serves all the spans, so the flag has to be cleared as well as set;
            // otherwise a case would inherit the hidden lines of the one before.
            for (int64_t line : {2, 4}) {
                if (line < doc->GetLineCount()) {
                    CStrLine* rec = doc->RecordAt(line);
                    rec->m_byFlags = uint8_t(c.skipHidden ? rec->m_byFlags | LINE_HIDDEN : rec->m_byFlags & ~LINE_HIDDEN);
                }
            }
            for (uint8_t mode = 0; mode < 4; ++mode) {
                SCOPED_TRACE(int(mode));
                const std::u16string expected = Model(*doc, c.start, end, c.quote, mode, c.skipHidden);
                std::vector<char16_t> buf(expected.size() + 8, u'#');
                const int64_t n = doc->GetSelStringLogicalBuf(buf.data(), buf.size(), c.start, end, c.quote, mode,
                                                              false, c.skipHidden, false, false);
                // The buffer is read as a NUL-terminated string, so equality also shows that the
                // NUL stands right after the text. The returned count includes it: an empty span
                // returns 1.
                EXPECT_EQ(std::u16string(buf.data()), expected);
                ASSERT_EQ(n, int64_t(expected.size()) + 1);
            }
        }
    }
}

TEST_F(SelStringTest, BufferEdges)
{
    // The binary view is left out because the expected literals below are lines of text.
    for (const CStorageCase& s : Storages) {
        if (s.codePage == 65540)
            continue;
        SCOPED_TRACE(s.name);
        std::unique_ptr<CTestDoc> doc = Make(s);
        // "alpha" exactly fills a buffer of 5: no room for the NUL.
        char16_t exact[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
        EXPECT_EQ(doc->GetSelStringLogicalBuf(exact, 5, CPointU{0, 0}, CPointU{5, 0}, false, 0, false, false, false, false),
                  E_FAIL_STATUS);
        EXPECT_EQ(std::u16string(exact, 5), std::u16string(u"alph") + char16_t(0));
        EXPECT_EQ(exact[5], u'#') << "nothing written past the buffer";
        // Whole lines cut where the buffer ends: success, the text one unit short of the end.
        std::vector<char16_t> small(9, u'#');
        // "alpha" CR LF is 7 units, the empty line's LF the 8th and the NUL the 9th. The result
        // equals the buffer size, just as for a copy that fits exactly, so the count alone does
        // not tell a cut text from a complete one.
        const int64_t n = doc->GetSelStringLogicalBuf(small.data(), small.size(), CPointU{0, 0}, CPointU{0, 4}, false, 0,
                                                      false, false, false, false);
        EXPECT_EQ(n, 9);
        EXPECT_EQ(std::u16string(small.data()), u"alpha\r\n\n") << "the window keeps the last unit for the NUL";
        // A non-ASCII line longer than the window is converted from a bounded prefix.
        std::vector<char16_t> cut(4, u'#');
        EXPECT_EQ(doc->GetSelStringLogicalBuf(cut.data(), cut.size(), CPointU{0, 2}, CPointU{0, 4}, false, 0, false, false,
                                              false, false),
                  4);
        EXPECT_EQ(std::u16string(cut.data()), u"b\u00e9t");
        // A first line that fills the buffer leaves whole lines no room: E_FAIL, NUL last.
        std::vector<char16_t> full(5, u'#');
        // From column 2, "pha" CR LF needs 5 units and the window offers 4 before the NUL, so the
        // LF is dropped.
        EXPECT_EQ(doc->GetSelStringLogicalBuf(full.data(), full.size(), CPointU{2, 0}, CPointU{0, 3}, false, 0, false,
                                              false, false, false),
                  E_FAIL_STATUS);
        EXPECT_EQ(std::u16string(full.data(), 5), std::u16string(u"pha\r") + char16_t(0));
        // A partial first line whose line end does not fit fails.
        std::vector<char16_t> tiny(4, u'#');
        EXPECT_EQ(doc->GetSelStringLogicalBuf(tiny.data(), tiny.size(), CPointU{2, 0}, CPointU{0, 2}, false, 0, false,
                                              false, false, false),
                  E_FAIL_STATUS);
        EXPECT_EQ(tiny.back(), 0);
        char16_t none = u'#';
        // A buffer of size 0 has no room even for the NUL: the result is 0 and nothing is written.
        EXPECT_EQ(doc->GetSelStringLogicalBuf(&none, 0, CPointU{0, 0}, CPointU{1, 0}, false, 0, false, false, false, false),
                  0);
        EXPECT_EQ(none, u'#');
    }
}

TEST_F(SelStringTest, SpanAsString)
{
    CStorageCase memory = Storages[0];
    std::unique_ptr<CTestDoc> doc = Make(memory);
    EXPECT_EQ(doc->GetSelCStringLogical(CPointU{1, 0}, CPointU{2, 2}, 1, 0, false, false), u"lpha\n\nb\u00e9");
    EXPECT_EQ(doc->GetSelCStringLogical(CPointU{1, 0}, CPointU{2, 2}, 0, 4, false, false), u"lpha") << "the first cchMax";
    EXPECT_EQ(doc->GetSelCStringLogical(CPointU{1, 0}, CPointU{2, 2}, 0, 4, true, false), u"") << "over the limit";
    EXPECT_EQ(doc->GetSelCStringLogical(CPointU{2, 2}, CPointU{1, 2}, 0, 0, false, false), u"") << "start after end";
}

// The string copy keeps every U+0000 unit of the text: the one before it, in the middle of
// a line or at its end, over one line and over several.
TEST_F(SelStringTest, TheStringCopyKeepsItsNulUnits)
{
    // Built by count, because a string made from a literal would end at its first NUL and come out
    // empty.
    const std::u16string Nul(1, u'\0');
    const std::vector<CLineSpec> lines = {
        {Nul + u"ab", LineEndCrLf}, {u"c" + Nul + u"d", LineEndLf}, {u"ef" + Nul, LineEndNone}};
    struct CCase {
        const char* name;
        CPointU start, end;
        std::u16string expected;  ///< line ends as LF
    };
    const CCase cases[] = {
        {"one_line_nul_at_the_start", {0, 0}, {3, 0}, Nul + u"ab"},
        {"one_line_nul_in_the_middle", {0, 1}, {3, 1}, u"c" + Nul + u"d"},
        {"one_line_nul_at_the_end", {0, 2}, {3, 2}, u"ef" + Nul},
        {"a_nul_alone", {1, 1}, {2, 1}, Nul},
        {"several_lines_from_a_nul", {0, 0}, {1, 1}, Nul + u"ab\nc"},
        {"several_lines_over_a_nul", {2, 0}, {3, 1}, u"b\nc" + Nul + u"d"},
        {"several_lines_to_a_nul", {1, 1}, {3, 2}, Nul + u"d\nef" + Nul},
        {"the_whole_text", {0, 0}, {3, 2}, Nul + u"ab\nc" + Nul + u"d\nef" + Nul},
    };
    for (const CStorageCase& storage : Storages) {
        if (storage.codePage == 65540)
            continue;  // the hexadecimal view shows bytes, not these units
        SCOPED_TRACE(storage.name);
        std::unique_ptr<CTestDoc> doc = Make(storage, &lines);
        for (const CCase& c : cases) {
            SCOPED_TRACE(c.name);
            // A limit of 0 means no limit.
            EXPECT_EQ(doc->GetSelCStringLogical(c.start, c.end, 1, 0, false, false), c.expected);
            // A limit of the text's length changes nothing; a shorter one keeps that many units.
            EXPECT_EQ(doc->GetSelCStringLogical(c.start, c.end, 1, uint32_t(c.expected.size()), false, false),
                      c.expected);
            // For a single unit the shorter limit would be 0, which asks for the whole text
            // instead of less of it.
            if (c.expected.size() > 1) {
                EXPECT_EQ(doc->GetSelCStringLogical(c.start, c.end, 1, uint32_t(c.expected.size() - 1), false, false),
                          c.expected.substr(0, c.expected.size() - 1));
            }
        }
        std::u16string lineText;
        // The last line, 2, is included, and having no stored end it adds none to the text.
        ASSERT_EQ(doc->GetLinesText(0, 2, 1, lineText), 1);
        EXPECT_EQ(lineText, Nul + u"ab\nc" + Nul + u"d\nef" + Nul) << "the lines a line command copies";
    }
}

// Lines before the first and after the last are passed over. The expected text is literal, since
// Model would ask for records that do not exist. The count is 6 + 1 + 5 + 3 + 2 + 4 units plus the
// NUL, 22.
TEST_F(SelStringTest, SpanPastTheEndCopiesWhatExists)
{
    std::unique_ptr<CTestDoc> doc = Make(Storages[0]);
    std::vector<char16_t> buf(64, u'#');
    const int64_t n = doc->GetSelStringLogicalBuf(buf.data(), buf.size(), CPointU{0, -3}, CPointU{0, 40}, false, 1, false,
                                                  false, false, false);
    EXPECT_EQ(std::u16string(buf.data()), u"alpha\n\nb\u00e9ta\n\u4e2d\u6587\nx\nlast");
    EXPECT_EQ(n, 22);
}

// The number of parts depends on the line count, the thread limit, the longest line and the code
// page. At the default line length 9999 lines stay in one part and 10000 are split.
TEST_F(SelStringTest, PartCounts)
{
    CTestDoc doc;
    g_nMaxThread = 8;
    EXPECT_EQ(ov::detail::SelStringPartCount(&doc, 9999), 1);
    EXPECT_EQ(ov::detail::SelStringPartCount(&doc, 100000), 4);
    EXPECT_EQ(ov::detail::SelStringPartCount(&doc, 10000), 2) << "halving keeps two";
    // With a very long longest line even 20 lines are worth splitting.
    doc.m_nMaxLineLength = 100000;
    EXPECT_EQ(ov::detail::SelStringPartCount(&doc, 20), 2) << "min(20 / 10 + 1, 8) halved, raised to 2";
    doc.m_nMaxLineLength = 1000000;
    EXPECT_EQ(ov::detail::SelStringPartCount(&doc, 20), 4);
    doc.m_nFileCodePage = 65540;
    EXPECT_EQ(ov::detail::SelStringPartCount(&doc, 100000), 1);
    // The code page goes back to text at the same time, so the single part here comes from the
    // thread limit alone.
    g_nMaxThread = 1;
    doc.m_nFileCodePage = 65001;
    EXPECT_EQ(ov::detail::SelStringPartCount(&doc, 100000), 1);
}

TEST_F(SelStringTest, LargeRangesByPartsMatchTheModel)
{
    g_nMaxThread = 8;
    // By the counts in PartCounts, 9999 lines are copied in one part and 100000 in four, so both
    // paths meet the same expectation.
    for (const int64_t count : {9999, 100000}) {
        SCOPED_TRACE(count);
        CTestDoc doc;
        doc.m_pConfig = &m_config;
        std::vector<std::u16string> texts{size_t(count)};
        std::u16string expected;
        // Every fifth whole line is hidden: neither its prefix nor its text is copied.
        for (int64_t i = 0; i < count; ++i) {
            // Line lengths run from 1 to 7 units, so where a part's text begins depends on the
            // lines before it and not just on their number.
            texts[size_t(i)] = u"L" + std::u16string(size_t(i % 7), char16_t(u'a' + i % 26));
            // The last line is copied up to its end column and not as a whole line, so it is never
            // left out: with 9999 lines the last index is 9998, and 9998 % 5 is 3, yet it belongs
            // to the text. The flag loop below stops short of it too.
            if (i % 5 != 3 || i + 1 == count)
                expected += Prefix + texts[size_t(i)] + (i + 1 < count ? u"\r\n" : u"");
        }
        doc.AppendLines(texts, LineEndLf);
        // Every third line ends in CR and the rest in LF, while mode 2 writes CR LF for both; each
        // whole line copied is thus one unit longer than stored.
        for (int64_t i = 0; i + 1 < count; i += 3)
            doc.RecordAt(i)->SetLineEnd(LineEndCr);
        for (int64_t i = 3; i + 1 < count; i += 5)
            doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
        const CPointU end{int64_t(texts.back().size()), count - 1};
        // Exactly the text and its NUL, so a part that wrote more than its share would have no
        // slack to hide in.
        std::vector<char16_t> buf(expected.size() + 1);
        ASSERT_EQ(doc.GetSelStringLogicalBuf(buf.data(), buf.size(), CPointU{0, 0}, end, true, 2, false, true, false,
                                             true),
                  int64_t(buf.size()));
        EXPECT_TRUE(std::u16string(buf.data()) == expected);
    }
}

// A copy of whole lines taken in several parts with each allocation on the copying thread
// failing in turn: the whole text, or out of memory said as such; never a text missing the
// lines of a part that found no memory, nor "the operation failed".
TEST_F(SelStringTest, APartWithoutMemoryFailsTheCopyAsOutOfMemory)
{
    g_nMaxThread = 8;
    constexpr int64_t Count = 40000;
    CTestDoc doc;
    doc.m_pConfig = &m_config;
    std::vector<std::u16string> texts{size_t(Count)};
    std::u16string expected;
    for (int64_t i = 0; i < Count; ++i) {
        texts[size_t(i)] = u"L" + std::u16string(size_t(i % 5), char16_t(u'a' + i % 26));
        expected += texts[size_t(i)] + (i + 1 < Count ? u"\n" : u"");
    }
    doc.AppendLines(texts, LineEndLf);
    // Without a split the sweep would never reach the allocations made for parts.
    ASSERT_GE(ov::detail::SelStringPartCount(&doc, Count), 2);
    const CPointU end{int64_t(texts.back().size()), Count - 1};
    std::vector<char16_t> buf(expected.size() + 1);
    int failures = 0;
    bool whole = false;
    // Round number at makes that allocation fail. The sweep ends at the first round in which the
    // countdown does not fire, as the copy then made fewer allocations than that; if 200 rounds
    // are not enough, whole stays false and the test fails.
    for (int64_t at = 1; at < 200; ++at) {
        SCOPED_TRACE(at);
        int64_t got = 0;
        bool fired = false;
        bool returned = false;
        {
            // The countdown lives only in this block, so the checks and their messages can
            // allocate again; Fired must be read before it ends.
            const CAllocationCountdown countdown(at);
            auto copy = [&] {
                got = doc.GetSelStringLogicalBuf(buf.data(), buf.size(), CPointU{0, 0}, end, false, 1, false, false,
                                                 false, false);
            };
            returned = ov::CallCatchNoMemory(copy);
            fired = countdown.Fired();
        }
        if (!fired) {
            ASSERT_EQ(got, int64_t(buf.size()));
            EXPECT_TRUE(std::u16string(buf.data()) == expected);
            whole = true;
            break;
        }
        ++failures;
        if (!returned)
            continue;  // the caller's scope gave up
        // A failed allocation need not fail the copy, but a full count is accepted only together
        // with the full text.
        if (got == int64_t(buf.size())) {
            EXPECT_TRUE(std::u16string(buf.data()) == expected) << "a copy that succeeds is whole";
        } else {
            EXPECT_EQ(got, int64_t(ov::E_OUTOFMEMORY)) << "a copy without memory says so";
        }
    }
    // Shows that the countdown really hit the copy; a sweep that passed at the first round would
    // have tested no failure.
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(whole) << "the sweep reached a copy with every allocation made";
}

}  // namespace
