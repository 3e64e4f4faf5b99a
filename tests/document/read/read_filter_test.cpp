// The open filter and the readers that keep only the lines passing it: the prepared
// patterns, one table of filter shapes over every encoding group, the mixed-case byte
// fault, a seeded equality check against the per-line test in every group, text store,
// record size and data access, the first character that does not convert, store failures
// and the hexadecimal view.

#include "tests/document/read/read_test_util.h"

#include "core/document/read/read_loss.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/document/read/read_filter.h"
#include "core/search/find_regex.h"
#include "tests/support/document/open_file_harness.h"
#include "tests/support/search/regex_window.h"

#include <random>

namespace {

using ov::S_OK;

struct CSetup {
    uint8_t store;
    bool small;
    bool streamed;
    std::string Name() const
    {
        return "store" + std::to_string(store) + (small ? "_small" : "_full") + (streamed ? "_streamed" : "_whole");
    }
};

std::vector<CSetup> AllSetups()
{
    std::vector<CSetup> setups;
    for (bool streamed : {false, true}) {
        setups.push_back({0, false, streamed});
        setups.push_back({0, true, streamed});
        setups.push_back({1, true, streamed});
        setups.push_back({2, true, streamed});
    }
    return setups;
}

/// Encodes text in a code page (65537/65538 UTF-16, else the code page's converter).
std::string Encode(std::u16string_view text, uint32_t codePage)
{
    if (codePage == 65537 || codePage == 65538)
        return Utf16Bytes(text, codePage == 65538);
    if (text.empty())
        return {};
    const int n = ov::Utf16ToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr);
    std::string out(size_t(n), '\0');
    ov::Utf16ToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr);
    return out;
}

struct CFilterRead {
    const char16_t* filter = u"";
    uint64_t flags = 0;
    uint64_t maxLineBytes = 0;
    uint8_t check = 0;
    bool stopBefore = false;
    int32_t hexBytesPerLine = 16;
};

class CFilterReadTest : public CSourceFileTest {
protected:
    /// Reads bytes of codePage into m_doc through the filtering reader the choice picks.
    ov::HRESULT Read(const std::string& bytes, uint32_t codePage, const CSetup& s, const CFilterRead& r)
    {
        m_file = std::make_unique<CTempTestFile>(bytes);
        std::unique_ptr<CMapSeam> seam;
        if (s.streamed) {
            seam = std::make_unique<CMapSeam>(-1);
            g_HostSettings.m_nMemoryThreshold = 101;
            g_nMaxMemoryFile = 0;
        } else {
            g_HostSettings.m_nMemoryThreshold = m_nThreshold;
            g_nMaxMemoryFile = m_nMaxFile;
        }
        m_doc.RemoveAll(true);
        if (s.small) {
            m_doc.m_aLines.FreeAllChunks();
            m_doc.m_aLines.m_bSmall = 1;
            m_doc.m_aLines.Grow();
            m_doc.m_aLines.UpdateEnd();
        }
        CMyFile& file = m_doc.m_File;
        ReleaseMyFile(file);
        file.m_pDoc = &m_doc;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cp = 0;
        EXPECT_EQ(Open(file, m_file->Path(), start, end, codePage, cp, 0, 2, nullptr, 0), S_OK);
        if (r.maxLineBytes)
            file.m_nMaxLineBytes = r.maxLineBytes;
        file.m_nHexBytesPerLine = r.hexBytesPerLine;
        const bool first = file.m_bUnicode     ? file.ReadFirstBufferW()
                           : file.m_bBinaryHex ? file.ReadFirstBufferHex()
                                               : file.ReadFirstBuffer();
        EXPECT_TRUE(first);
        if (!bytes.empty()) {
            EXPECT_EQ(file.m_nStorage == StorageStreamed, s.streamed);
        }
        m_data.reset(ov::NewReadData());
        CThreadReadData& data = *m_data;
        data.m_pDoc = &m_doc;
        data.m_pArray = &m_doc.m_aLines;
        data.m_pFile = &file;
        data.m_nCodePage = file.m_nCodePage;
        data.m_nTextStore = s.store;
        data.m_bCheckInvalid = r.check;
        if (r.stopBefore)
            data.RequestStop();
        data.m_nTotalBytes.store(file.m_nRangeEnd - file.m_nRangeStart);
        data.m_nReadBytes.store(file.m_nBomSize);
        m_doc.m_pReadData = &data;
        m_doc.m_nFileCodePage = file.m_nCodePage;
        m_doc.m_byDefReturnType = LineEndLf;
        m_doc.m_nInvalidPos = -1;
        m_doc.m_nInvalidLine = -1;
        m_doc.m_bInvalidFound = 0;
        m_doc.m_bTextNotFileBytes = 0;  // as an open clears it
        m_doc.m_notices.clear();
        m_doc.m_bSingleByteCP = m_doc.m_bAsciiSafeCP = false;
        if (!file.m_bUnicode && !file.m_bBinaryHex) {
            const ov::CMultiByte* map = ov::g_MultiByteMap.Set(file.m_nCodePage);
            data.m_cpMap[0] = m_doc.m_cpTable[0] = map->m_pMap;
            data.m_cpMap[1] = m_doc.m_cpTable[1] = map->m_pInvalid;
            m_doc.m_bSingleByteCP = map->m_bSingleByte;
            m_doc.m_bAsciiSafeCP = map->m_bAsciiSafe;
            if (map->m_pMap && map->m_bSingleByte)
                std::copy(map->m_pMap, map->m_pMap + 256, m_doc.m_aByteTable);
        }
        m_doc.m_TempLineFile.Close();
        if (s.store == 2) {
            EXPECT_TRUE(m_doc.m_TempLineFile.Open());
        }
        m_doc.SetOpenFilter(r.filter, r.flags);
        CReadFilterStrings filter;
        EXPECT_TRUE(m_doc.InitReadFilter(&data, filter));
        EXPECT_GT(data.m_nFindLen, 0);
        const ov::HRESULT status = m_doc.ThreadReadFileToArraySub0(&data, &m_doc.m_aLines, &file);
        m_doc.EndReadFilter(filter);
        m_doc.m_pReadData = nullptr;
        return status;
    }

    std::vector<std::u16string> Texts()
    {
        std::vector<std::u16string> texts;
        for (const CLineSeen& line : LinesOf(m_doc))
            texts.push_back(line.text);
        return texts;
    }

    CTestDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    CReadDataPtr m_data;
};

std::u16string Join(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? (i % 2 ? u"\r\n" : u"\n") : u"");
    return text;
}

constexpr uint64_t Case = ovFindReplaceCase;
constexpr uint64_t Esc = ovFindReplaceEscSeq;
constexpr uint64_t Regex = ovFindReplaceRegExp;

TEST(OpenFilterStrings, BytePatternsOnlyWhereBytesMatchTheText)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        const char16_t* text;
        bool matchCase;
        bool regex;
        bool bytes;
    };
    const CCase cases[] = {
        {"utf8_ascii_no_case", 65001, u"abc", false, false, true},
        {"utf8_ascii_case", 65001, u"abc", true, false, true},
        {"utf8_cyrillic_case", 65001, u"\u0440", true, false, true},
        {"utf8_cyrillic_no_case", 65001, u"\u0440", false, false, false},
        {"utf8_regex", 65001, u"abc", true, true, false},
        {"single_byte_ascii", 1252, u"abc", false, false, true},
        {"single_byte_not_ascii", 1252, u"\u00e9", true, false, false},
        {"double_byte_ascii", 932, u"abc", true, false, false},
        {"utf16", 65537, u"abc", true, false, false},
        {"hex", 65540, u"0D", true, false, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        const ov::CMultiByte* map = ov::g_MultiByteMap.Set(c.codePage);
        const bool bytePage = c.codePage < 65537;
        doc.m_bSingleByteCP = bytePage && map->m_bSingleByte;
        doc.m_bAsciiSafeCP = bytePage && map->m_bAsciiSafe;
        CReadDataPtr data(ov::NewReadData());
        data->m_nCodePage = c.codePage;
        doc.SetOpenFilter(c.text, (c.matchCase ? Case : 0) | (c.regex ? Regex : 0));
        CReadFilterStrings filter;
        ASSERT_TRUE(doc.InitReadFilter(data.get(), filter));
        EXPECT_EQ(data->m_pFindU8 != nullptr, c.bytes);
        EXPECT_EQ(data->m_pFindUpperU8 != nullptr, c.bytes && !c.matchCase);
        EXPECT_EQ(data->m_pFindUpper != nullptr, !c.matchCase);
        EXPECT_EQ(data->m_nFindLen, c.bytes ? int32_t(filter.m_strFindU8.size()) : filter.m_nChars);
        doc.EndReadFilter(filter);
        EXPECT_EQ(filter.m_pRegex, nullptr);
    }
}

TEST(OpenFilterStrings, BadExpressionOrEmptyText)
{
    CTestDoc doc;
    CReadDataPtr data(ov::NewReadData());
    data->m_nCodePage = 65001;
    CReadFilterStrings filter;
    doc.SetOpenFilter(u"a(b", Regex);
    EXPECT_FALSE(doc.InitReadFilter(data.get(), filter));
    CReadFilterStrings none;
    doc.SetOpenFilter(nullptr, Case);
    EXPECT_TRUE(doc.InitReadFilter(data.get(), none));
    EXPECT_EQ(none.m_nChars, 0);
    const std::u16string longText(300, u'q');
    doc.SetOpenFilter(longText.c_str(), Case | ovFindReplaceOnlyWord);
    EXPECT_EQ(doc.m_sOpenFilter.size(), 260u);
    EXPECT_EQ(doc.m_nOpenFilterFlags, Case);
    CReadFilterStrings cut;
    ASSERT_TRUE(doc.InitReadFilter(data.get(), cut));
    EXPECT_EQ(cut.m_nChars, 260);
    EXPECT_EQ(data->m_nFindLen, 260);
}

struct CShape {
    const char* name;
    std::vector<std::u16string> lines;
    std::u16string filter;
    uint64_t flags;
    std::vector<std::u16string> kept;
    bool asciiOnly = true;
};

std::vector<CShape> Shapes()
{
    const std::u16string a260(260, u'a');
    return {
        {"no_case_any_mix", {u"Alpha", u"beta", u"ALPHABET", u"aLpHa x"}, u"alpha", 0, {u"Alpha", u"ALPHABET", u"aLpHa x"}},
        {"match_case_exact_only", {u"Alpha", u"ALPHABET", u"alpha"}, u"ALPHA", Case, {u"ALPHABET"}},
        {"nothing_passes", {u"one", u"two"}, u"zzz", 0, {}},
        {"escape_stands_for_tab", {u"a\tb", u"a\\tb", u"ab"}, u"a\\tb", Esc | Case, {u"a\tb"}},
        {"escape_ignored_by_regex", {u"a\\tb", u"a\tb"}, u"a\\\\tb", Esc | Regex | Case, {u"a\\tb"}},
        {"caret_anchors_line_start", {u"abc", u"xabc", u"abcx"}, u"^abc", Regex, {u"abc", u"abcx"}},
        {"dollar_anchors_line_end", {u"abc", u"abcx", u"xabc"}, u"abc$", Regex, {u"abc", u"xabc"}},
        {"regex_no_case", {u"ABC", u"abd"}, u"a.c", Regex, {u"ABC"}},
        {"empty_match_keeps_no_empty_line", {u"", u"x", u"", u"y"}, u"q*", Regex, {u"x", u"y"}},
        {"whole_word_ignored", {u"cat", u"concat", u"dog"}, u"cat", ovFindReplaceOnlyWord, {u"cat", u"concat"}},
        {"line_end_in_pattern_keeps_nothing", {u"a", u"b", u"ab"}, u"a\\nb", Esc, {}},
        {"text_cut_to_260", {a260, u"aaa", a260 + u"b"}, a260 + u"bbbb", Case, {a260, a260 + u"b"}},
        {"non_ascii_no_case", {u"\u0420\u0443\u0441", u"\u0440\u0443\u0441", u"\u0444"}, u"\u0440\u0443\u0441", 0,
         {u"\u0420\u0443\u0441", u"\u0440\u0443\u0441"}, false},
    };
}

TEST_F(CFilterReadTest, FilterShapesInEveryEncodingGroup)
{
    const uint32_t pages[] = {65001, 1252, 65537, 65538, 1251, 932};
    for (const CShape& shape : Shapes()) {
        for (uint32_t cp : pages) {
            if (!shape.asciiOnly && (cp == 1252 || cp == 932))
                continue;
            for (uint8_t check : {0, 1}) {
                SCOPED_TRACE(std::string(shape.name) + " cp " + std::to_string(cp) + " check " + std::to_string(check));
                CFilterRead r;
                r.filter = shape.filter.c_str();
                r.flags = shape.flags;
                r.check = check;
                ASSERT_EQ(Read(Encode(Join(shape.lines), cp), cp, {0, false, false}, r), S_OK);
                EXPECT_EQ(Texts(), shape.kept);
            }
        }
    }
}

// Bytes of one character taken from the lower- and the other from the upper-case form of
// a pattern never make a match.
TEST_F(CFilterReadTest, MixedCaseBytesNeverMatch)
{
    const std::vector<std::u16string> lines = {u"\u0400", u"\u0460", u"\u0420", u"\u0440"};
    const std::vector<std::u16string> kept = {u"\u0420", u"\u0440"};
    for (uint32_t cp : {65001u, 65537u, 65538u}) {
        for (const CSetup& s : {CSetup{0, false, false}, CSetup{1, true, true}}) {
            SCOPED_TRACE(std::to_string(cp) + " " + s.Name());
            CFilterRead r;
            r.filter = u"\u0440";
            ASSERT_EQ(Read(Encode(Join(lines), cp), cp, s, r), S_OK);
            EXPECT_EQ(Texts(), kept);
        }
    }
}

// The model: lines of characters cut into pieces of at most maxBytes bytes that never
// split a character (UTF-8 and double-byte pieces end after the straddling character).
// UTF-16 pieces hold whole units: a surrogate pair may be cut.
std::vector<std::u16string> Pieces(std::vector<std::u16string> line, uint32_t cp, uint64_t maxBytes)
{
    if (cp == 65537 || cp == 65538) {
        std::vector<std::u16string> units;
        for (const auto& ch : line)
            for (char16_t u : ch)
                units.push_back(std::u16string(1, u));
        line = units;
    }
    std::vector<size_t> sizes;
    uint64_t total = 0;
    for (const auto& ch : line) {
        sizes.push_back(Encode(ch, cp).size());
        total += sizes.back();
    }
    std::vector<std::u16string> pieces;
    size_t i = 0;
    while (i < line.size() || pieces.empty()) {
        uint64_t left = 0;
        for (size_t k = i; k < line.size(); ++k)
            left += sizes[k];
        std::u16string piece;
        if (left <= maxBytes) {
            for (; i < line.size(); ++i)
                piece += line[i];
            pieces.push_back(piece);
            break;
        }
        uint64_t bytes = 0;
        while (i < line.size() && bytes < maxBytes) {
            bytes += sizes[i];
            piece += line[i++];
        }
        pieces.push_back(piece);
    }
    (void)total;
    return pieces;
}

bool ModelPasses(CRegex* regex, std::u16string text, std::u16string pattern, bool matchCase)
{
    if (text.empty())
        return false;
    if (regex)
        return FindRegexInString(regex, text.data(), text.data() + text.size(), true, nullptr, nullptr, nullptr) == 1;
    if (!matchCase) {
        MakeLowerFast(text.data(), text.data(), long(text.size()));
        MakeLowerFast(pattern.data(), pattern.data(), long(pattern.size()));
    }
    return text.find(pattern) != std::u16string::npos;
}

TEST_F(CFilterReadTest, KeepsExactlyTheLinesThePerLineTestKeeps)
{
    struct CPage {
        uint32_t cp;
        std::vector<std::u16string> alphabet;
    };
    const std::vector<std::u16string> ascii = {u"a", u"b", u"A", u"B", u" ", u"c"};
    std::vector<std::u16string> utf = ascii;
    for (const char16_t* ch : {u"\u0440", u"\u0420", u"\u00e9", u"\u00c9", u"\u20ac", u"\U0001F600"})
        utf.push_back(ch);
    std::vector<std::u16string> sjis = ascii;
    for (const char16_t* ch : {u"\u3042", u"\u30a2", u"\uff71"})
        sjis.push_back(ch);
    std::vector<std::u16string> latin = ascii;
    for (const char16_t* ch : {u"\u00e9", u"\u00c9"})
        latin.push_back(ch);
    const CPage pages[] = {{65001, utf}, {65537, utf}, {65538, utf}, {932, sjis}, {1252, latin}};
    std::mt19937 rng(20261218);
    for (const CPage& page : pages) {
        for (int round = 0; round < 6; ++round) {
            std::vector<std::vector<std::u16string>> lines(12);
            std::vector<std::u16string> joined;
            for (auto& line : lines) {
                const int n = int(rng() % 14);
                for (int k = 0; k < n; ++k)
                    line.push_back(page.alphabet[rng() % page.alphabet.size()]);
                std::u16string text;
                for (const auto& ch : line)
                    text += ch;
                joined.push_back(text);
            }
            std::u16string pattern;
            std::u16string firstChar;
            const int patternChars = 1 + int(rng() % 2);
            for (int k = 0; k < patternChars; ++k) {
                pattern += page.alphabet[rng() % page.alphabet.size()];
                if (k == 0)
                    firstChar = pattern;
            }
            const bool matchCase = rng() % 2;
            const bool regex = rng() % 4 == 0;
            if (regex)
                pattern = u"^" + firstChar;
            const uint8_t check = uint8_t(rng() % 2);
            const uint64_t maxBytes = page.cp == 65537 || page.cp == 65538 ? 8 : 5;
            CRegex* compiled = regex ? NewRegexHost(matchCase ? Case : 0, pattern.c_str(), nullptr, false) : nullptr;
            std::vector<std::u16string> expected;
            for (const auto& line : lines)
                for (const auto& piece : Pieces(line, page.cp, maxBytes))
                    if (ModelPasses(compiled, piece, pattern, matchCase))
                        expected.push_back(piece);
            DeleteRegexHost(compiled);
            for (const CSetup& s : AllSetups()) {
                SCOPED_TRACE("cp " + std::to_string(page.cp) + " round " + std::to_string(round) + " " + s.Name());
                CFilterRead r;
                r.filter = pattern.c_str();
                r.flags = (matchCase ? Case : 0) | (regex ? Regex : 0);
                r.maxLineBytes = maxBytes;
                r.check = check;
                ASSERT_EQ(Read(Encode(Join(joined), page.cp), page.cp, s, r), S_OK);
                EXPECT_EQ(Texts(), expected);
                EXPECT_EQ(m_doc.m_nViewLines.load(), m_doc.GetLineCount());
                EXPECT_EQ(m_data->m_nReadBytes.load(), m_file ? m_doc.m_File.m_nRangeEnd - m_doc.m_File.m_nRangeStart
                                                               : 0);
            }
        }
    }
}

TEST_F(CFilterReadTest, FirstInvalidSequenceOfAKeptLineIsAnnouncedOnce)
{
    struct CCase {
        const char* name;
        std::string bytes;
        int64_t kept;     // lines
        int32_t offset;   // of the first bad character in the first kept line, in UTF-16 units
    };
    const CCase cases[] = {
        // "keep \u00e9\u00e9" is 7 UTF-16 units and 9 bytes before the bad byte.
        {"a_bad_byte", "drop \xFF\nkeep \xC3\xA9\xC3\xA9\xFFz\nkeep \xFE\nkeep\n", 3, 7},
        // A byte that breaks a character after its lead: every store names the character.
        {"a_character_broken_after_its_lead", "keep \xC3\xA9\xF0\x8F\xEFz\n", 1, 6},
    };
    for (const CCase& c : cases) {
        for (uint8_t store : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " store " + std::to_string(store));
            CFilterRead r;
            r.filter = u"keep";
            r.check = 1;
            ASSERT_EQ(Read(c.bytes, 65001, {store, store != 0, false}, r), S_OK);
            EXPECT_EQ(m_doc.GetLineCount(), c.kept);
            ASSERT_EQ(m_doc.m_notices.size(), 1u);
            EXPECT_EQ(m_doc.m_notices[0], std::make_tuple(1103u, int64_t(0), c.offset));
            EXPECT_EQ(m_doc.m_bInvalidFound, 1);
        }
    }
    // Only a dropped line is invalid: nothing is reported.
    CFilterRead r;
    r.filter = u"keep";
    r.check = 1;
    ASSERT_EQ(Read("drop \xFF\nkeep\n", 65001, {1, true, false}, r), S_OK);
    EXPECT_TRUE(m_doc.m_notices.empty());
    EXPECT_EQ(m_doc.m_nInvalidPos, -1);
}

// A kept line a save in the page would write as other bytes (a character with two codes,
// UTF-7 in another form) is noted, so a save over the file asks first; a dropped one or a
// line that comes back as it is is not, in every store.
TEST_F(CFilterReadTest, KeptLinesASaveWritesOtherwiseAreNoted)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        bool rewritten;
    };
    const CCase cases[] = {
        {"shift-jis copy kept", "drop\nkeep \x87\x9A\n", 932, true},
        {"shift-jis copy dropped", "drop \x87\x9A\nkeep \x82\xA0\n", 932, false},
        {"big5 copy kept", "keep \xA2\xCC\n", 950, true},
        {"utf-7 plain letter encoded", "keep +AGE-\n", 65000, true},
        {"utf-7 as its encoder writes it", "keep a+AH4-b\n", 65000, false},
    };
    for (const CCase& c : cases) {
        for (uint8_t store : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " store " + std::to_string(store));
            CFilterRead r;
            r.filter = u"keep";
            ASSERT_EQ(Read(c.bytes, c.codePage, {store, store != 0, false}, r), S_OK);
            EXPECT_EQ(m_doc.GetLineCount(), 1);
            EXPECT_EQ((m_doc.m_bTextNotFileBytes & ReadLossRewritten) != 0, c.rewritten);
            EXPECT_EQ(m_doc.m_bTextNotFileBytes & ~ReadLossRewritten, 0);
        }
    }
}

// The filtering reader asks the one read message of every reader and obeys its answer: a
// refusal ends the read as refused after the line with the problem.
TEST_F(CFilterReadTest, RefusedMessageEndsTheRead)
{
    const std::string bytes = "keep a\nkeep \xFF\nkeep c\n";
    for (uint8_t store : {0, 1, 2}) {
        SCOPED_TRACE(int(store));
        CFilterRead r;
        r.filter = u"keep";
        r.check = 1;
        m_doc.m_bReadMessageGoOn = false;
        const ov::HRESULT status = Read(bytes, 65001, {store, store != 0, false}, r);
        m_doc.m_bReadMessageGoOn = true;
        EXPECT_EQ(status, ov::HRESULT(0xA0000033u));
        EXPECT_EQ(m_doc.m_notices.size(), 1u);
        EXPECT_EQ(m_data->m_nTotalBytes.load(), ~uint64_t(0));
        EXPECT_EQ(m_doc.GetLineCount(), 2);
    }
}

TEST_F(CFilterReadTest, TemporaryStoreFailureEndsTheRead)
{
    std::u16string text;
    for (int i = 0; i < 2000; ++i)
        text += u"line-" + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
    for (uint32_t cp : {65001u, 65537u, 65538u, 1252u}) {
        SCOPED_TRACE(cp);
        m_doc.m_TempLineFile.SetGeometryForTest(12, 4);
        m_doc.m_TempLineFile.m_pfnWriteFile = [](ov::FileHandle, const void*, uint64_t) { return false; };
        CFilterRead r;
        r.filter = u"line";
        const ov::HRESULT status = Read(Encode(text, cp), cp, {2, true, false}, r);
        EXPECT_TRUE(ov::Failed(status));
        EXPECT_LT(m_doc.GetLineCount(), 2000);
        m_doc.m_TempLineFile.m_pfnWriteFile = nullptr;
        m_doc.m_TempLineFile.Close();
    }
}

TEST_F(CFilterReadTest, HexadecimalRecordsAreTestedAsTheirText)
{
    std::string bytes(16 * 4 + 5, 'x');
    bytes[3] = '\r';
    bytes[4] = '\n';    // record 0 holds 0D 0A
    bytes[31] = '\r';   // record 1 ends with 0D, record 2 starts with 0A
    bytes[32] = '\n';
    bytes[16 * 4 + 2] = '\r';  // the short last record holds 0D 0A
    bytes[16 * 4 + 3] = '\n';
    struct CCase {
        const char16_t* filter;
        uint64_t flags;
    };
    for (const CCase& c : {CCase{u"0D 0A", Case}, CCase{u"0d 0a", 0}}) {
        for (const CSetup& s : AllSetups()) {
            SCOPED_TRACE(s.Name());
            CFilterRead r;
            r.filter = c.filter;
            r.flags = c.flags;
            ASSERT_EQ(Read(bytes, 65540, s, r), S_OK);
            const std::vector<std::u16string> texts = Texts();
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].substr(0, 18), u"78 78 78 0D 0A 78 ");
            EXPECT_EQ(texts[1], u"78 78 0D 0A 78 ");
            EXPECT_EQ(m_doc.m_nViewLines.load(), 2);
        }
    }
}

}  // namespace

namespace {

int64_t DriveRead(CTestDoc& doc, CThreadReadData& data, void*)
{
    doc.m_pReadData = &data;
    const int64_t result = doc.ThreadReadFileToArray2();
    doc.m_pReadData = nullptr;
    return result;
}

class CFilteredOpenTest : public CSourceFileTest {};

TEST_F(CFilteredOpenTest, OpenKeepsPassingLinesAndRefusesABadExpression)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        uint8_t openMode;
    };
    const std::string text = "alpha\r\nbeta\nALPHABET\n\ngamma alpha";
    const CCase cases[] = {
        {"utf8_in_memory", text, 65001, 2},
        {"utf8_temporary_store", text, 65001, 1},
        {"utf16_in_memory", "\xFF\xFE" + Utf16Bytes(u"alpha\r\nbeta\nALPHABET\n\ngamma alpha", false), 65001 | (3u << 17),
         2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile file(c.bytes);
        CTestDoc doc;
        doc.m_nOpenMode = c.openMode;
        doc.SetOpenFilter(u"ALPHA", ovFindReplaceOnlyWord);
        COpenFileHarness harness(doc);
        EXPECT_EQ(harness.OpenFile(file.Path(), c.codePage, 0, -1, &DriveRead), int64_t(c.bytes.size()));
        const std::vector<CLineSeen> expected = {{u"alpha", 0}, {u"ALPHABET", 2}, {u"gamma alpha", 0}};
        EXPECT_EQ(LinesOf(doc), expected);
        EXPECT_EQ(doc.m_nViewLines.load(), 3);

        CTestDoc bad;
        bad.SetOpenFilter(u"(alpha", ovFindReplaceRegExp);
        COpenFileHarness badHarness(bad);
        EXPECT_EQ(badHarness.OpenFile(file.Path(), c.codePage, 0, -1, &DriveRead), -1);
        EXPECT_EQ(bad.GetLineCount() <= 1, true);
    }
}

}  // namespace

namespace {

TEST_F(CFilterReadTest, LineThatCannotBeConvertedFailsTheRead)
{
    // A code page the converter does not know: no line can be tested, so the read fails
    // instead of dropping every line as if it were empty.
    CFilterRead r;
    r.filter = u"ab";
    r.flags = ovFindReplaceRegExp;
    const ov::HRESULT status = Read("xab\nab\n", 37, {0, false, false}, r);
    EXPECT_TRUE(ov::Failed(status));
    EXPECT_EQ(m_doc.GetLineCount(), 0);
}

}  // namespace

namespace {

TEST_F(CFilterReadTest, KeptCharactersFromU0300OnSetTheCheckFlag)
{
    struct CCase {
        const char* name;
        uint32_t codePage;
        std::u16string text;
        bool flag;
    };
    const CCase cases[] = {
        {"utf8_latin_only", 65001, u"keep \u00e9\u00ff\ndrop \u0300", false},
        {"utf8_combining_mark", 65001, u"drop\nkeep e\u0300", true},
        {"utf8_dropped_mark_only", 65001, u"keep e\ndrop \u0300", false},
        {"double_byte_kana", 932, u"keep \u3042", true},
        {"single_byte_latin", 1252, u"keep \u00e9", false},
        {"single_byte_euro", 1252, u"keep \u20ac", true},
    };
    for (const CCase& c : cases)
        for (uint8_t store : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " store " + std::to_string(store));
            m_doc.m_bCheckChars = false;
            CFilterRead r;
            r.filter = u"keep";
            ASSERT_EQ(Read(Encode(c.text, c.codePage), c.codePage, {store, true, false}, r), S_OK);
            EXPECT_EQ(m_doc.GetLineCount(), 1);
            EXPECT_EQ(m_doc.m_bCheckChars, c.flag);
        }
}

}  // namespace

namespace {

// A stop asked before the read ends it after the first line, kept or not, with the range
// cut to the bytes read.
TEST_F(CFilterReadTest, StopRequestEndsAfterOneLine)
{
    for (uint32_t cp : {65001u, 65537u, 65538u, 1252u}) {
        for (const CSetup& s : AllSetups()) {
            SCOPED_TRACE(std::to_string(cp) + " " + s.Name());
            const uint64_t unit = cp == 65537 || cp == 65538 ? 2 : 1;
            for (const char16_t* filter : {u"a", u"c"}) {
                CFilterRead r;
                r.filter = filter;
                r.stopBefore = true;
                ASSERT_EQ(Read(Encode(u"ab\r\ncd\nef", cp), cp, s, r), S_OK);
                EXPECT_EQ(m_doc.GetLineCount(), filter[0] == u'a' ? 1 : 0);
                EXPECT_EQ(m_doc.m_File.m_nRangeEnd, 4 * unit);
            }
        }
    }
}

// A CR that ends a streamed 64 MiB buffer and its LF at the start of the next make one CR
// LF line end; the lines around it are tested whole.
TEST_F(CFilterReadTest, CrLfSplitByAStreamedRefill)
{
    const size_t firstBytes = size_t(1) << 26;
    std::string text(firstBytes + 8, 'x');
    for (size_t i = 999; i < firstBytes - 2; i += 1000)
        text[i] = '\n';
    text[firstBytes - 1] = '\r';
    text[firstBytes] = '\n';
    text[firstBytes - 2] = 'k';  // only the split line and the last one hold a "k"
    text[firstBytes + 3] = 'k';
    const size_t lastLf = text.rfind('\n', firstBytes - 2);
    for (uint8_t store : {0, 1, 2}) {
        SCOPED_TRACE(int(store));
        CFilterRead r;
        r.filter = u"k";
        ASSERT_EQ(Read(text, 65001, {store, store != 0, true}, r), S_OK);
        ASSERT_EQ(m_doc.GetLineCount(), 2);
        EXPECT_EQ(m_doc.RecordAt(0)->GetLineEnd(), LineEndCrLf);
        EXPECT_EQ(m_doc.TextOf(0).size(), firstBytes - 1 - (lastLf + 1));
        EXPECT_EQ(m_doc.TextOf(1), u"xxkxxxx");
        EXPECT_EQ(m_data->m_nReadBytes.load(), text.size());
    }
}

}  // namespace

namespace {

// The read filter over lines longer than the engine's window (lowered by the seam): an
// expression with a bound keeps exactly the lines the engine keeps when it takes each line
// whole (the reference, computed at the engine's own window), matches across the window's
// edge included; one without a bound reads every line that fits and refuses the read at the
// first line past the window, instead of dropping it as if it held no match. Every filtering
// reader (UTF-8 and other byte code pages with and without the character check, UTF-16 both
// orders, hexadecimal rows), every text store (in memory, read in place, the temporary file),
// record size and data access.
TEST_F(CFilterReadTest, LinesLongerThanTheEnginesWindowAreFilteredSlicedOrTheReadIsRefused)
{
    std::u16string longLine(100, u'x');
    longLine.replace(60, 4, u"abbc");  // across the edge of a window of 64 units
    const std::vector<std::u16string> lines = {u"abc short", u"none", longLine, u"xx abbbc", std::u16string(90, u'y')};
    // Every filtering reader: byte code pages with and without the character check, UTF-16
    // both orders.
    struct CEncoding {
        const char* name;
        uint32_t codePage;
        uint8_t check;
    };
    const CEncoding encodings[] = {
        {"utf8", 65001, 0},         {"utf8_checked", 65001, 1}, {"single_byte", 1252, 0},
        {"double_byte", 932, 1},    {"utf16_le", 65537, 0},     {"utf16_be", 65538, 0},
    };
    // A bound reads the long line in slices; none refuses the read past the window, and reads
    // it whole within a window longer than every line.
    struct CFilter {
        const char* name;
        const char16_t* filter;
        int64_t window;
        bool refused;
    };
    const CFilter filters[] = {
        {"bounded", u"ab{1,3}c", 64, false},
        {"unbounded", u"ab+c", 64, true},
        {"unbounded_within_the_window", u"ab+c", 128, false},
    };
    for (const CFilter& f : filters) {
        std::vector<std::u16string> expected;
        {
            CRegex* regex = NewRegexHost(Case, f.filter, nullptr, false);
            ASSERT_NE(regex, nullptr);
            for (const std::u16string& line : lines)
                if (ModelPasses(regex, line, f.filter, true))
                    expected.push_back(line);
            DeleteRegexHost(regex);
        }
        // The refused read keeps the lines before the first one past the window.
        const std::vector<std::u16string> before = {u"abc short"};
        const ov::test::CRegexWindowGuard window(f.window);
        for (const CEncoding& e : encodings) {
            for (const CSetup& s : AllSetups()) {
                SCOPED_TRACE(std::string(e.name) + " " + f.name + " " + s.Name());
                CFilterRead r;
                r.filter = f.filter;
                r.flags = Regex | Case;
                r.check = e.check;
                const ov::HRESULT status = Read(Encode(Join(lines), e.codePage), e.codePage, s, r);
                if (f.refused) {
                    EXPECT_EQ(status, ov::E_READ_FILTER_LINE_TOO_LONG);
                    EXPECT_EQ(Texts(), before);
                } else {
                    ASSERT_EQ(status, S_OK);
                    EXPECT_EQ(Texts(), expected);
                }
            }
        }
    }
}

// Rows of the hexadecimal view (32 bytes: 96 units of text) past a window of 64 units.
TEST_F(CFilterReadTest, HexadecimalRowsLongerThanTheEnginesWindowAreFilteredSlicedOrTheReadIsRefused)
{
    std::string bytes(32 * 3, 'x');
    bytes[32 + 21] = '\r';  // row 1: 0D 0A across the 64th unit of its text
    bytes[32 + 22] = '\n';
    const ov::test::CRegexWindowGuard window(64);
    for (const CSetup& s : AllSetups()) {
        SCOPED_TRACE(s.Name());
        CFilterRead r;
        r.filter = u"0D 0A";
        r.flags = Regex | Case;
        r.hexBytesPerLine = 32;
        ASSERT_EQ(Read(bytes, 65540, s, r), S_OK);
        const std::vector<std::u16string> texts = Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].substr(63, 5), u"0D 0A");
        r.filter = u"0D( 0A)+";
        EXPECT_EQ(Read(bytes, 65540, s, r), ov::E_READ_FILTER_LINE_TOO_LONG);
        EXPECT_TRUE(Texts().empty());
    }
}

// The open that meets such a line fails on the read's own error path: the document is left
// empty, nothing of the file shown as read (that the real open leaves it untitled and without
// a path is checked in the open's own table of cases), and the read's message names the
// status whose words say why (never "no line passed").
TEST_F(CFilteredOpenTest, AnUnboundedFilterOverALineTooLongRefusesTheOpenInWords)
{
    const ov::test::CRegexWindowGuard window(64);
    const std::string text = "abc\n" + std::string(100, 'x') + "abbc\nabbc\n";
    struct CCase {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        uint8_t openMode;
        bool inPlace;
    };
    const std::string utf16 = "\xFF\xFE" + Utf16Bytes(std::u16string(text.begin(), text.end()), false);
    const CCase cases[] = {
        {"utf8_in_memory", text, 65001, 2, false},
        {"utf8_temporary_store", text, 65001, 1, false},
        {"utf8_read_in_place", text, 65001, 1, true},
        {"utf16_in_memory", utf16, 65001 | (3u << 17), 2, false},
        {"utf16_read_in_place", utf16, 65001 | (3u << 17), 1, true},
    };
    const bool savedInPlace = g_bUseTempFileRead;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_bUseTempFileRead = c.inPlace;
        CTempTestFile file(c.bytes);
        CTestDoc doc;
        doc.m_nOpenMode = c.openMode;
        doc.SetOpenFilter(u"ab+c", ovFindReplaceRegExp);
        COpenFileHarness harness(doc);
        EXPECT_EQ(harness.OpenFile(file.Path(), c.codePage, 0, -1, &DriveRead), -1);
        EXPECT_LE(doc.GetLineCount(), 1);
        if (doc.GetLineCount() == 1) {
            EXPECT_EQ(doc.TextOf(0), u"");
        }
        const std::vector<std::string> told = {"ErrorCode " + std::to_string(int32_t(ov::E_READ_FILTER_LINE_TOO_LONG)) +
                                               " style 16"};
        EXPECT_EQ(doc.m_prompt.m_asked, told);

        CTestDoc bounded;
        bounded.m_nOpenMode = c.openMode;
        bounded.SetOpenFilter(u"ab{1,2}c", ovFindReplaceRegExp | ovFindReplaceCase);
        COpenFileHarness boundedHarness(bounded);
        EXPECT_EQ(boundedHarness.OpenFile(file.Path(), c.codePage, 0, -1, &DriveRead), int64_t(c.bytes.size()));
        EXPECT_EQ(bounded.GetLineCount(), 3);
        EXPECT_EQ(bounded.TextOf(1), std::u16string(100, u'x') + u"abbc");
        EXPECT_TRUE(bounded.m_prompt.m_asked.empty());
    }
    g_bUseTempFileRead = savedInPlace;
}

}  // namespace
