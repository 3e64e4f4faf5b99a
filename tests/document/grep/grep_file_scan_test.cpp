// Find in one file: the edge cases of the plain and number-range scans as one table, a model
// check of seeded files in six encodings against a scan of the whole decoded text, views
// lowered to a few KiB, parallel claiming, injected faults, and line counts against rg.

#include "tests/support/document/grep_fixture.h"

#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_find_run.h"
#include "core/document/grep/grep_format.h"
#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/search/find_flags.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"
#include "core/search/regex_bound.h"
#include "core/document/colour/regex_for_each_match.h"
#include "core/runtime/host/regex/regex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace grep_test;

namespace {

constexpr uint32_t Utf8 = 65001, Le = 65537, Be = 65538, W1252 = 1252, Sjis = 932;

std::string Utf8Of(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Encode(const std::u16string& text, uint32_t cp, bool signature)
{
    std::string out;
    if (cp == Utf8)
        return (signature ? std::string("\xEF\xBB\xBF") : std::string()) + Utf8Of(text);
    if (cp == Le || cp == Be) {
        if (signature)
            out += cp == Le ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
        for (char16_t c : text) {
            const char lo = char(c & 0xFF), hi = char(c >> 8);
            out += cp == Le ? lo : hi;
            out += cp == Le ? hi : lo;
        }
        return out;
    }
    out.resize(text.size() * 4 + 16);
    const int64_t n = WideToMultiByteHost(cp, text.data(), int64_t(text.size()), out.data(), int64_t(out.size()));
    out.resize(size_t(std::max<int64_t>(n, 0)));
    return out;
}

std::u16string Lower(std::u16string s)
{
    MakeLowerFast(s.data(), s.data(), long(s.size()));
    return s;
}
std::u16string Upper(std::u16string s)
{
    MakeUpperFast(s.data(), s.data(), long(s.size()));
    return s;
}

struct CScanFile {
    std::string bytes;
    uint32_t cpWord = Utf8;
};

struct CScanRequest {
    std::u16string find;
    uint64_t flags = GrepMatchCase;
    uint8_t format = GrepFormat::FileLineMatched;
    int32_t before = 0, after = 0;
    int64_t maxFound = 0;
    int64_t largestView = 16384;
    int64_t convertPiece = 0;  ///< bytes of one converted piece (0: the run's own)
    int64_t fixedCut = 0;      ///< the cut of a view without a line end in its second half (0: the run's own)
    int tasks = 1;
    std::u16string range;  ///< a number range instead of a plain find
    int32_t largeFiles = 0;
    void (*claimed)(CGrepData&, int32_t) = nullptr;
    bool (*viewMapped)(const CGrepFileInfo&, int64_t) = nullptr;
    void (*nextSlice)(CGrepData&) = nullptr;
    int64_t binaryReach = 0;
    int64_t carriedHeadBytes = 0;  ///< bytes a line's head carried across views keeps (0: the run's own)
    const char* separator = nullptr;
    bool missingFirst = false;  ///< the first file is removed before the scan
    int64_t foundBefore = 0;    ///< matches other tasks found before this scan
    unsigned long retryLimit = 0;  ///< backtracking steps one expression search may take
    char16_t group = 0;            ///< the number range's group separator
    void (*compiled)(const CGrepUniqueData&) = nullptr;  ///< called by a task after its compile
    bool wholeViews = false;       ///< an expression is run over whole views only
    bool unitLines = false;        ///< an expression's lines are never picked in a file's bytes
    bool frequency = false;        ///< the found texts are gathered for a frequency count

    CScanRequest& Reach(int64_t n) { binaryReach = n; return *this; }
    CScanRequest& Range(std::u16string text) { range = std::move(text); return *this; }
    CScanRequest& Missing() { missingFirst = true; return *this; }
    CScanRequest& Max(int64_t n) { maxFound = n; return *this; }
    CScanRequest& Context(int32_t b, int32_t a)
    {
        before = b;
        after = a;
        separator = "--";
        return *this;
    }
};

CScanRequest Req(std::u16string find, uint64_t flags = GrepMatchCase, uint8_t format = GrepFormat::FileLineMatched)
{
    CScanRequest request;
    request.find = std::move(find);
    request.flags = flags;
    request.format = format;
    return request;
}

struct CScanOutcome {
    std::vector<ov::HRESULT> tasks;
    std::vector<std::vector<std::string>> lines;  ///< per file: "line:text", or "* text" for text lines
    std::vector<bool> done;
    int64_t found = 0;
    int32_t filesDone = 0;
    bool maxReached = false;
    int64_t lineViews = 0;  ///< views an expression was run on line by line
    int64_t byteViews = 0;  ///< views of bytes an expression was run on line by line
    int32_t fileFraction = 0;  ///< the run's progress fraction of its one file at the end
    std::vector<std::string> frequency;  ///< the found texts of a frequency count, task by task
};

std::string Render(const CGrepResultLine& line, const std::string& root)
{
    std::string text = Narrow(std::u16string(line.m_pszText, line.m_nLength));
    if (!line.m_pszPath) {
        for (size_t at; (at = text.find(root)) != std::string::npos;)
            text.replace(at, root.size(), "R");
        return "* " + text;
    }
    return std::to_string(line.m_nLine) + ":" + text;
}

// The paths of a scan's files live as long as its tree.
CScanOutcome Scan(const CTree& tree, const std::vector<CScanFile>& files, const CScanRequest& r)
{
    CGrepDoc doc;
    CGrepData run;
    CGrepFileSeams seams;
    seams.m_nLargestView = r.largestView;
    seams.m_nConvertPiece = r.convertPiece;
    seams.m_nFixedCut = r.fixedCut;
    seams.m_pfnClaimed = r.claimed;
    seams.m_pfnViewMapped = r.viewMapped;
    seams.m_pfnNextSlice = r.nextSlice;
    seams.m_nBinaryReach = r.binaryReach;
    seams.m_nCarriedHeadBytes = r.carriedHeadBytes;
    seams.m_nRegexRetryLimit = r.retryLimit;
    seams.m_pfnCompiled = r.compiled;
    seams.m_bRegexWholeViews = r.wholeViews;
    std::atomic<int64_t> lineViews{0};
    seams.m_pRegexLineViews = &lineViews;
    seams.m_bRegexUnitLines = r.unitLines;
    std::atomic<int64_t> byteViews{0};
    seams.m_pRegexByteViews = &byteViews;
    run.m_pFileSeams = &seams;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = tree.Root() + "/f" + std::to_string(i) + ".txt";
        std::ofstream(path, std::ios::binary) << files[i].bytes;
        const std::u16string wide = Widen(path);
        CGrepFoundFile found;
        found.m_pszPath = run.CopyText(wide.data(), wide.size());
        found.m_nSize = files[i].bytes.size();
        run.m_Files.emplace_back(found, &run.m_Heap, files[i].cpWord);
        if (i == 0 && r.missingFirst)
            ::unlink(path.c_str());
    }
    run.m_nLargeFiles = r.largeFiles;
    const bool ignoreCase = !(r.flags & GrepMatchCase);
    // An expression is compiled as given (lowering it would turn \R into \r).
    const std::u16string find = ignoreCase && !(r.flags & GrepRegExp) ? Lower(r.find) : r.find;
    const std::u16string upper = ignoreCase ? Upper(r.find) : std::u16string();
    const std::string find8 = Utf8Of(find), upper8 = Utf8Of(upper);
    CNumRange range;
    run.m_nFindFlags = r.flags | (r.frequency ? ovExFindCountFrequency : 0);
    if (!r.range.empty()) {
        EXPECT_GT(range.ParseStringChars(r.range.c_str(), u'.', r.group, 0), 0);
        run.m_pNumRange = &range;
        run.m_nFindFlags |= GrepNumberRange;
    }
    const std::u16string& findText = r.range.empty() ? find : r.range;
    run.m_pszFind = findText.c_str();
    run.m_nFindLen = int32_t(findText.size());
    run.m_pszFindUpper = ignoreCase ? upper.c_str() : nullptr;
    run.m_pszFindUtf8 = run.m_pszFindAnsi = find8.c_str();
    run.m_pszFindUtf8Upper = run.m_pszFindAnsiUpper = ignoreCase ? upper8.c_str() : "";
    run.m_nFindUtf8Len = run.m_nFindAnsiLen = int32_t(find8.size());
    run.m_bFindAscii = std::all_of(find8.begin(), find8.end(), [](char c) { return uint8_t(c) < 0x80; });
    run.m_nFindLineBreaks = GrepFindLineBreaks(r.find, (r.flags & GrepRegExp) != 0);
    if (run.m_nFindLineBreaks == 0)
        run.m_nFindFlags |= GrepLiteralBreaks;
    run.m_nOutputFormat = r.format;
    run.m_nLinesBefore = r.before;
    run.m_nLinesAfter = r.after;
    run.m_nMaxFound = r.maxFound;
    run.m_nFound = r.foundBefore;
    run.m_pszSeparator = r.separator ? u"--" : nullptr;
    CScanOutcome out;
    out.tasks.resize(size_t(r.tasks));
    std::vector<std::unique_ptr<CGrepUniqueData>> records;
    std::vector<std::vector<const char16_t*>> frequency(size_t(r.tasks));
    for (int t = 0; t < r.tasks; ++t) {
        records.push_back(std::make_unique<CGrepUniqueData>());
        if (r.frequency)
            records.back()->m_pFrequencyTexts = &frequency[size_t(t)];
    }
    if (r.tasks == 1) {
        out.tasks[0] = ThreadGrepFile(doc, run, *records[0]);
    } else {
        std::vector<std::thread> threads;
        for (int t = 0; t < r.tasks; ++t)
            threads.emplace_back([&, t] { out.tasks[size_t(t)] = ThreadGrepFile(doc, run, *records[size_t(t)]); });
        for (auto& thread : threads)
            thread.join();
    }
    for (const CGrepFileInfo& file : run.m_Files) {
        std::vector<std::string> lines;
        for (const CGrepResultLine& line : file.m_Results.m_Lines)
            lines.push_back(Render(line, tree.Root()));
        out.lines.push_back(lines);
        out.done.push_back(file.m_bDone.load());
    }
    out.found = run.m_nFound.load();
    out.filesDone = run.m_nFilesDone.load();
    out.maxReached = run.m_bMaxReached.load();
    out.lineViews = lineViews.load();
    out.byteViews = byteViews.load();
    out.fileFraction = run.m_nFileFraction;
    for (const auto& texts : frequency)
        for (const char16_t* text : texts)
            out.frequency.push_back(Utf8Of(text));
    return out;
}

using Lines = std::vector<std::string>;

/// "" when got equals want, else the first line where they differ (long lists of matches
/// are not printed whole).
std::string FirstDifference(const Lines& got, const Lines& want)
{
    size_t first = 0;
    while (first < got.size() && first < want.size() && got[first] == want[first])
        ++first;
    if (first == got.size() && first == want.size())
        return "";
    // Both lines shown from a little before their first different byte (long lines).
    size_t from = 0;
    if (first < got.size() && first < want.size()) {
        const std::string& a = got[first];
        const std::string& b = want[first];
        while (from < a.size() && from < b.size() && a[from] == b[from])
            ++from;
        from = from > 40 ? from - 40 : 0;
    }
    auto shown = [from](const Lines& lines, size_t at) {
        return at < lines.size() ? lines[at].substr(std::min(from, lines[at].size()), 100) : std::string("(none)");
    };
    return "match " + std::to_string(first) + " of " + std::to_string(got.size()) + " / " +
           std::to_string(want.size()) + (from > 0 ? " from byte " + std::to_string(from) : std::string()) +
           ": got \"" + shown(got, first) + "\" want \"" + shown(want, first) + "\"";
}

// The request of one round of a seeded expression test: a format drawn from random, the
// round's pattern with case matched and ignored, on the text and on its lower-cased copy
// (the rounds pass over the patterns patternCount at a time), one of the three engines by
// the round, and whole words, context lines (in contextFormats only) and a match limit
// drawn from random.
CScanRequest SeededExpressionRequest(const std::u16string& pattern, int round, size_t patternCount,
                                     std::mt19937& random, std::initializer_list<uint8_t> contextFormats)
{
    static constexpr uint64_t engines[] = {0, ovExFindRegexOnigmo, ovExFindRegexOnigmoPerl};
    const uint8_t format = uint8_t(random() % 7);
    const unsigned cases = unsigned(round) / unsigned(patternCount);
    CScanRequest request = Req(pattern, (cases % 2 ? 0 : GrepMatchCase) | GrepRegExp, format);
    if (cases % 4 >= 2)
        request.flags |= GrepLowerCopy;
    request.flags |= engines[size_t(round) % std::size(engines)];
    if (random() % 5 == 0)
        request.flags |= GrepWholeWord;
    if (std::find(contextFormats.begin(), contextFormats.end(), format) != contextFormats.end() && random() % 3 == 0)
        request.Context(1, 2);
    if (random() % 6 == 0)
        request.Max(1 + random() % 20);
    request.largestView = 4096;
    return request;
}

}  // namespace

// The edge cases of finding in one file: signatures, NUL bytes, code pages that cannot be
// searched or cannot hold the find text, whole words at the file's ends, format 1, a file
// that cannot be opened, the byte route that would accept a third character.
TEST(GrepFileScan, EdgeCases)
{
    struct {
        const char* name;
        std::vector<CScanFile> files;
        CScanRequest request;
        std::vector<Lines> lines;
        ov::HRESULT status;
    } cases[] = {
        {"a UTF-16 file of its signature alone", {{"\xFF\xFE", Le}}, Req(u"a"), {{}}, 1},
        {"UTF-16 big-endian with its signature", {{Encode(u"xab\nab", Be, true), Be}}, Req(u"ab"), {{"0:ab", "1:ab"}}, 1},
        {"a UTF-8 signature is no text and shifts no line",
         {{"\xEF\xBB\xBF" "ab\r\nab", Utf8 | 0x20000}}, Req(u"ab", GrepMatchCase, GrepFormat::FileAndLine),
         {{"0:ab", "1:ab"}}, 1},
        {"a NUL byte without 0x80 is searched", {{std::string("ab\0ab", 5), Utf8}}, Req(u"ab"), {{"0:ab", "0:ab"}}, 1},
        {"a NUL byte with 0x80 skips the file", {{std::string("ab\0ab", 5), Utf8}},
         Req(u"ab", GrepMatchCase | GrepSkipBinary), {{}}, StatusGrepNulByte},
        {"with 0x200 the skipped file is listed", {{std::string("ab\0ab", 5), Utf8}},
         Req(u"ab", GrepMatchCase | GrepSkipBinary | GrepShowIgnored), {{"* R/f0.txt: *** "}}, StatusGrepNulByte},
        {"a NUL byte past the head's reach is searched", {{std::string("ab ab ab\0", 9), Utf8}},
         Req(u"ab", GrepMatchCase | GrepSkipBinary).Reach(4),
         {{"0:ab", "0:ab", "0:ab"}}, 1},
        {"UTF-16 files are never binary", {{Encode(u"ab", Le, true), Le}}, Req(u"ab", GrepMatchCase | GrepSkipBinary),
         {{"0:ab"}}, 1},
        {"code page 65540 cannot be searched", {{"ab", 65540}}, Req(u"ab"), {{"* R/f0.txt: *** "}}, ov::E_INVALIDARG},
        {"a find text Shift-JIS lacks skips the file", {{"ab", Sjis}}, Req(u"\u0101b"), {{}}, StatusGrepNotWritable},
        {"and with 0x200 names the encoding", {{"ab", Sjis}}, Req(u"\u0101b", GrepMatchCase | GrepShowIgnored),
         {{"* R/f0.txt: *** "}}, StatusGrepNotWritable},
        {"whole words at the very start and end, not inside longer words",
         {{"ab xab abx ab", Utf8}}, Req(u"ab", GrepMatchCase | GrepWholeWord, GrepFormat::FileMatched),
         {{"0:ab", "0:ab"}}, 1},
        {"format 1 writes one line per matching file", {{"ab\nab\nab", Utf8}, {"x", Utf8}, {"ab", Utf8}},
         Req(u"ab", GrepMatchCase, GrepFormat::FileNamesOnly), {{"0:"}, {}, {"0:"}}, 0},
        {"ignoring case in UTF-8: я does not find Џ or ѯ", {{"\u042f \u040f \u046f \u044f", Utf8}},
         Req(u"\u044f", 0, GrepFormat::FileMatched), {{"0:\u042f", "0:\u044f"}}, 1},
        {"ignoring case in UTF-8 as bytes: ASCII", {{"Ab aB", Utf8}}, Req(u"ab", 0, GrepFormat::FileMatched),
         {{"0:Ab", "0:aB"}}, 1},
        {"a file that cannot be opened", {{"ab", Utf8}}, Req(u"ab").Missing(), {{"* R/f0.txt: *** "}}, StatusGrepCannotOpen},
        {"a line break of the find text matches CR, LF and CR LF", {{"a\nb a\r\nb a\rb", Utf8}},
         Req(u"a\nb"), {{"0:a\nb", "1:a\r\nb", "2:a\rb"}}, 1},
        {"context lines and separators", {{"m1\na\nb\nm2\nc\nd\ne\nm3", Utf8}},
         Req(u"m", GrepMatchCase, GrepFormat::FileAndLine).Context(1, 1),
         {{"0:m1", "1:a", "2:b", "3:m2", "4:c", "* --", "6:e", "7:m3"}}, 1},
        {"a match on a line written as a line after is counted and written once", {{"m1\nm2\nx", Utf8}},
         Req(u"m", GrepMatchCase, GrepFormat::FileAndLine).Context(0, 1), {{"0:m1", "1:m2", "2:x"}}, 1},
        {"number range [100,200)", {{"99 100 150\n200 199", W1252}},
         Req(u"").Range(u"[100,200)"),
         {{"0:100", "0:150", "1:199"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTree tree;
        const CScanOutcome out = Scan(tree, c.files, c.request);
        ASSERT_EQ(out.lines.size(), c.lines.size());
        for (size_t f = 0; f < c.lines.size(); ++f) {
            ASSERT_EQ(out.lines[f].size(), c.lines[f].size()) << "file " << f;
            for (size_t k = 0; k < c.lines[f].size(); ++k) {
                const std::string& want = c.lines[f][k];
                if (want.rfind("* ", 0) == 0)  // failure lines: their start (the words follow)
                    EXPECT_EQ(out.lines[f][k].substr(0, want.size()), want);
                else
                    EXPECT_EQ(out.lines[f][k], want);
            }
            EXPECT_TRUE(out.done[f]);
        }
        EXPECT_EQ(out.tasks[0], c.status);
    }
    EXPECT_FALSE(GrepUtf8CaseFormsSearchable("\xD1\x8F", "\xD0\xAF", 2));
    EXPECT_TRUE(GrepUtf8CaseFormsSearchable("\xC3\xA9x", "\xC3\x89X", 3));
}

namespace {

// The reference: the whole decoded text scanned unit by unit.
struct CReference {
    std::u16string text;
    std::u16string find, upper;  // upper empty: match case
    bool anyBreaks = false;
    bool wholeWord = false;
    uint8_t format = 0;
    int64_t rangeMin = -1, rangeEnd = -1;  // a number range [min, end) instead of a find text

    bool Word(char16_t c) const { return g_abBasicWordType[c] == 0; }
    bool Same(char16_t t, size_t i) const { return t == find[i] || (!upper.empty() && t == upper[i]); }
    // The length matched at p, or 0.
    size_t MatchAt(size_t p) const
    {
        if (rangeMin >= 0) {
            // A whole run of digits whose value lies in the range.
            auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
            if (!digit(text[p]) || (p > 0 && digit(text[p - 1])))
                return 0;
            size_t end = p;
            int64_t value = 0;
            while (end < text.size() && digit(text[end]))
                value = std::min<int64_t>(value * 10 + (text[end++] - u'0'), 1000000000000);
            return value >= rangeMin && value < rangeEnd ? end - p : 0;
        }
        size_t at = p;
        for (size_t i = 0; i < find.size(); ++i) {
            if (at >= text.size())
                return 0;
            if (anyBreaks && (find[i] == u'\n' || find[i] == u'\r')) {
                if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
                    at += 2;
                else if (text[at] == u'\r' || text[at] == u'\n')
                    ++at;
                else
                    return 0;
                continue;
            }
            if (!Same(text[at], i))
                return 0;
            ++at;
        }
        return at - p;
    }
    std::vector<size_t> breaks;  // the unit of each line end, in order (by Expected)
    size_t LinesBefore(size_t p) const
    {
        return size_t(std::lower_bound(breaks.begin(), breaks.end(), p) - breaks.begin());
    }
    Lines Expected()
    {
        breaks.clear();
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == u'\n' || (text[i] == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n')))
                breaks.push_back(i);
        Lines out;
        for (size_t p = 0; p < text.size();) {
            const size_t n = MatchAt(p);
            if (n == 0 || (wholeWord && ((p > 0 && Word(text[p - 1]) && Word(text[p])) ||
                                         (p + n < text.size() && Word(text[p + n - 1]) && Word(text[p + n]))))) {
                ++p;
                continue;
            }
            size_t start = p;
            while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
                --start;
            size_t end = p;
            while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
                ++end;
            const std::string shown = Narrow(format <= 2 || format == 6 ? text.substr(start, end - start)
                                                                          : text.substr(p, n));
            if (format == GrepFormat::FileNamesOnly)
                return {"0:"};
            if (format == GrepFormat::FileLineMatched)
                out.push_back(std::to_string(LinesBefore(p)) + ":" + shown);
            else if (format == GrepFormat::FileAndLine || format == GrepFormat::FileLineTruncated)
                out.push_back(std::to_string(LinesBefore(start)) + ":" + shown);
            else
                out.push_back("0:" + shown);
            p = format == 0 || format == 2 || format == 6 ? std::max(p + n, end) : p + n;
        }
        return out;
    }
};

struct CEncoding {
    uint32_t cp;
    bool signature;
    const char16_t* extra;  // characters beyond ASCII the encoding holds
};

}  // namespace

// Seeded files in six encodings with CR, LF and CR LF, views of 16 KiB (cut from 8 KiB),
// long lines crossing views in the formats that report matches, and seeded finds (case,
// whole words, line breaks): the result lines equal those of a scan of the whole text.
TEST(GrepFileScan, MatchesAReferenceOverTheWholeText)
{
    const CEncoding encodings[] = {{Utf8, false, u"\u00e9\u00c9\u044f\u042f\u4e9c"}, {Utf8, true, u"\u00e9\u00c9"},
                                   {Le, true, u"\u00e9\u044f\u042f\u4e9c"},          {Be, true, u"\u00e9\u00c9\u4e9c"},
                                   {W1252, false, u"\u00e9\u00c9"},                  {Sjis, false, u"\u4e9c\u3042"}};
    const uint8_t formats[] = {0, 1, 2, 3, 4, 5, 6};
    std::mt19937 random(20261229);
    int compared = 0;
    for (int round = 0; round < 240; ++round) {
        const CEncoding& enc = encodings[round % 6];
        const uint8_t format = formats[random() % 7];
        const bool lineFormat = format <= 2 || format == 6;
        std::u16string alphabet = u"abAB  xy";
        alphabet += enc.extra;
        std::u16string text;
        // Rounds in pieces: files larger than their 64 KiB views (about 45 to 200 KB).
        const bool inPieces = (round / 6) % 2 == 1;
        const size_t units = inPieces ? 30000 + random() % 100000 : 200 + random() % 30000;
        const size_t longest = format == 6 ? 30 : lineFormat ? 1500 : 20000;
        size_t lineLength = 0;
        const bool crOnly = round % 7 == 3;  // files whose lines end in a lone CR
        while (text.size() < units) {
            const unsigned pick = random() % 40;
            if (pick < 3 || lineLength >= longest) {
                text += crOnly ? u"\r" : pick == 0 ? u"\r\n" : pick == 1 ? u"\r" : u"\n";
                lineLength = 0;
            } else {
                text += alphabet[random() % alphabet.size()];
                ++lineLength;
            }
        }
        const bool numbers = round % 5 == 4;
        if (numbers) {
            // Numbers of one to seven digits among words, spaces and line ends.
            text.clear();
            lineLength = 0;
            while (text.size() < units) {
                const unsigned pick = random() % 12;
                if (pick == 0 || lineLength >= longest) {
                    text += random() % 2 ? u"\r\n" : u"\n";
                    lineLength = 0;
                    continue;
                }
                std::u16string piece = pick < 4 ? u" " : pick < 6 ? u"ab " : u"";
                for (unsigned d = 0, n = 1 + random() % 7; pick >= 6 && d < n; ++d)
                    piece += char16_t(u'0' + random() % 10);
                text += piece;
                lineLength += piece.size();
            }
        }
        CReference ref;
        ref.text = text;
        ref.format = format;
        CScanRequest request;
        request.format = format;
        if (inPieces) {
            // Converted text searched in pieces of mapped views (pieces of 256 to 4,351
            // bytes, doubled where their second half has no line end).
            request.largestView = 65536;
            request.convertPiece = 256 + int64_t(random() % 4096);
        }
        const bool matchCase = random() % 2;
        request.flags = matchCase ? GrepMatchCase : 0;
        if (random() % 4 == 0)
            request.flags |= GrepWholeWord;
        // A find text: a piece of the text, at times over a line end (one "\n" in it).
        const size_t at = random() % (text.size() - 8);
        std::u16string find = text.substr(at, 1 + random() % 4);
        for (char16_t& c : find)
            if (c == u'\r')
                c = u'\n';
        find.erase(std::unique(find.begin(), find.end(), [](char16_t a, char16_t b) { return a == u'\n' && b == u'\n'; }),
                   find.end());
        if (find.front() == u'\n' || find.back() == u'\n' || std::all_of(find.begin(), find.end(), [](char16_t c) { return c == u' '; }))
            find = u"ab";
        request.find = find;
        if (numbers) {
            const int64_t low = int64_t(random() % 5000), span = 1 + int64_t(random() % 200000);
            request.find.clear();
            request.flags &= ~GrepWholeWord;
            request.range = u"[" + Widen(std::to_string(low)) + u"," + Widen(std::to_string(low + span)) + u")";
            ref.rangeMin = low;
            ref.rangeEnd = low + span;
        }
        ref.find = matchCase ? find : Lower(find);
        ref.upper = matchCase ? u"" : Upper(find);
        ref.anyBreaks = find.find(u'\n') != std::u16string::npos;
        ref.wholeWord = request.flags & GrepWholeWord;
        if (numbers)
            ref.find = ref.upper = u"";
        const std::string bytes = Encode(text, enc.cp, enc.signature);
        ASSERT_FALSE(bytes.empty());
        CTree tree;
        const CScanOutcome out = Scan(tree, {{bytes, enc.cp | (enc.signature ? 0x20000u : 0u)}}, request);
        SCOPED_TRACE("round " + std::to_string(round) + " code page " + std::to_string(enc.cp) + " format " +
                     std::to_string(format) + " find \"" + Narrow(find) + "\"" + Narrow(request.range));
        ASSERT_EQ(out.lines.size(), 1u);
        const Lines want = ref.Expected();
        const Lines& got = out.lines[0];
        size_t first = 0;
        while (first < got.size() && first < want.size() && got[first] == want[first])
            ++first;
        ASSERT_TRUE(first == got.size() && first == want.size())
            << "line " << first << " of " << got.size() << " / " << want.size() << ": got \""
            << (first < got.size() ? got[first] : "(none)") << "\" want \""
            << (first < want.size() ? want[first] : "(none)") << "\"";
        EXPECT_EQ(out.tasks[0], format == 1 && !want.empty() ? 0 : 1);
        if (format != 1) {
            EXPECT_EQ(out.found, int64_t(want.size()));
        }
        compared += int(want.size());
    }
    EXPECT_GT(compared, 1000);
}

// Converted text in pieces at their edges: a find over a line end across a piece cut, a
// UTF-8 signature before the first piece's only line end (a number and a character across
// the piece end), CR LF and a lone CR at a piece end, a line longer than a piece across the
// end of a mapped view: the lines of a scan of the whole text, and of the scan without pieces.
TEST(GrepFileScan, PiecesKeepMatchesAtTheirEdges)
{
    const auto times = [](size_t n, char16_t c) { return std::u16string(n, c); };
    std::u16string lines, longLine, numbers;
    while (lines.size() < 54000)  // the long line crosses byte 65,536 in both encodings
        lines += u"ab 12 \u00e9\n";
    for (int k = 0; k < 12; ++k)
        longLine += times(997, u'y') + u" ab 15";
    numbers = lines + longLine + u"\n" + lines;
    struct {
        const char* name;
        std::u16string text;
        uint32_t cp;
        bool signature;
        std::u16string find;
        int64_t rangeMin, rangeEnd;  // a number range instead when rangeMin >= 0
        int64_t piece, view;
        bool word = false;  // whole words (UTF-8 then takes the converted route)
    } cases[] = {
        {"a find over a line end across a piece cut (Windows-1252)",
         times(200, u'x') + u"a\nb" + times(400, u'y') + u"\ntail a\nb\n", W1252, false, u"a\nb", -1, -1, 256, 16384},
        {"a find over a line end across a piece cut (UTF-8, whole words)",
         times(200, u'x') + u" a\nb " + times(400, u'y') + u"\ntail\n", Utf8, false, u"a\nb", -1, -1, 256, 16384, true},
        {"a signature before the first piece's only line end: a number across the piece end",
         times(125, u'a') + u"\n" + times(124, u'b') + u" 1234567\n", Utf8, true, u"", 1234567, 1234568, 256, 16384},
        {"a signature before the first piece's only line end: a character across the piece end",
         times(125, u'a') + u"\n" + times(125, u'b') + u" \u00e9 z\n", Utf8, true, u"\u00e9", -1, -1, 256, 16384, true},
        {"CR LF split at a piece end", times(253, u'q') + u"ab\r\nab" + times(300, u'q') + u"\nab\n", W1252, false,
         u"ab", -1, -1, 256, 16384},
        {"a lone CR at a piece end", times(253, u'q') + u"ab\rab" + times(300, u'q') + u"\rab\r", W1252, false, u"ab",
         -1, -1, 256, 16384},
        {"a line longer than a piece across a view end", numbers, Utf8, false, u"ab", -1, -1, 1024, 65536},
        {"a line longer than a piece across a view end, numbers", numbers, Utf8, false, u"", 10, 20, 1024, 65536},
        {"a line longer than a piece across a view end, Windows-1252", numbers, W1252, false, u"\u00e9", -1, -1, 300,
         65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CReference ref;
        ref.text = c.text;
        ref.format = GrepFormat::FileLineMatched;
        ref.find = c.find;
        ref.anyBreaks = c.find.find(u'\n') != std::u16string::npos;
        ref.rangeMin = c.rangeMin;
        ref.rangeEnd = c.rangeEnd;
        ref.wholeWord = c.word;
        const Lines want = ref.Expected();
        ASSERT_FALSE(want.empty());
        CScanRequest request = Req(c.find);
        if (c.rangeMin >= 0)
            request.Range(u"[" + Widen(std::to_string(c.rangeMin)) + u"," + Widen(std::to_string(c.rangeEnd)) + u")");
        request.largestView = c.view;
        if (c.word)
            request.flags |= GrepWholeWord;
        const std::vector<CScanFile> files = {{Encode(c.text, c.cp, c.signature), c.cp | (c.signature ? 0x20000u : 0u)}};
        if (c.view > 16384) {
            ASSERT_GT(files[0].bytes.size(), size_t(c.view)) << "the file spans views";
        }
        for (const int64_t piece : {c.piece, int64_t(0)}) {
            SCOPED_TRACE(piece ? "in pieces" : "whole views");
            request.convertPiece = piece;
            CTree tree;
            const CScanOutcome out = Scan(tree, files, request);
            ASSERT_EQ(out.lines.size(), 1u);
            EXPECT_EQ(out.lines[0], want);
            EXPECT_EQ(out.tasks[0], 1);
        }
    }
}

namespace {

/// The matches of an integer range as a scan of each line alone finds them: the number
/// scan called with the line as its bounds, from the line's start and after each match.
Lines RangeMatchesLineByLine(const std::u16string& text, const CNumRange& range)
{
    Lines out;
    const char16_t* const end = text.data() + text.size();
    uint64_t line = 0;
    for (const char16_t* lineStart = text.data();; ++line) {
        const char16_t* lineEnd = NextCrLfW(lineStart, end);
        lineEnd = lineEnd ? lineEnd : end;
        const char16_t* match[2] = {};
        for (const char16_t* cur = lineStart;
             cur < lineEnd && FindNumRangeInString(cur, lineStart, lineEnd, range, match);) {
            if (match[1] <= match[0]) {
                cur = match[0] + 1;
                continue;
            }
            out.push_back(std::to_string(line) + ":" + Narrow(std::u16string(match[0], match[1])));
            cur = match[1];
        }
        if (lineEnd >= end)
            return out;
        lineStart = lineEnd + (*lineEnd == u'\r' && lineEnd + 1 < end && lineEnd[1] == u'\n' ? 2 : 1);
    }
}

}  // namespace

// An integer range is looked for over many lines at once (no search for each line's end):
// on seeded texts of numbers with minus signs, decimal and group separators, affixes and
// every kind of line end, in the in-place, converted and piece routes, with texts longer
// than one call of the scan, the matches equal those of the scan of each line alone.
// Views of 8 and 4 KiB begin at every offset within the mapping step of 4 KiB.
TEST(GrepFileScan, IntegerRangesAcrossLinesFindWhatEachLineAloneFinds)
{
    static const char16_t* const tokens[] = {u"12",  u"150",   u"-",  u".",  u",",    u" ",  u"ab", u"x",
                                             u"y",   u"\u00e9", u"\n", u"\r", u"\r\n", u"0",  u"99", u"1,234",
                                             u"7.5", u"-42",   u"x1", u"1y", u"12345678901234567890"};
    struct {
        const char* name;
        const char16_t* range;
        char16_t group;
    } ranges[] = {{"plain", u"[10,200)", 0},
                  {"negative", u"[-50,50]", 0},
                  {"a prefix and a suffix", u"x[1,99]y", 0},
                  {"group separators", u"[1000,2000)", u','},
                  {"wide", u"[0,1000000000)", 0}};
    struct {
        uint32_t cp;
        int64_t view, piece;
    } routes[] = {{Le, 1 << 20, 0}, {Utf8, 1 << 20, 0}, {Le, 16384, 0}, {W1252, 16384, 700}, {Utf8, 16384, 300},
                  {Utf8, 8192, 0},    {Le, 4096, 0},       {W1252, 4096, 0}};
    std::mt19937 random(170);
    int compared = 0;
    for (int round = 0; round < 12; ++round) {
        std::u16string text;
        // Some texts hold more than one call of the scan covers (65,536 units).
        const size_t size = round % 3 == 0 ? 150000 : 300 + random() % 3000;
        while (text.size() < size)
            text += tokens[random() % std::size(tokens)];
        for (const auto& r : ranges) {
            CNumRange range;
            ASSERT_GT(range.ParseStringChars(r.range, u'.', r.group, 0), 0);
            ASSERT_TRUE(range.m_bInteger);
            const Lines want = RangeMatchesLineByLine(text, range);
            for (const auto& route : routes) {
                SCOPED_TRACE(std::string("round ") + std::to_string(round) + ", " + r.name + ", code page " +
                             std::to_string(route.cp) + ", view " + std::to_string(route.view));
                CScanRequest request = Req(u"").Range(r.range);
                request.group = r.group;
                request.largestView = route.view;
                request.convertPiece = route.piece;
                CTree tree;
                const CScanOutcome out = Scan(tree, {{Encode(text, route.cp, false), route.cp}}, request);
                ASSERT_EQ(out.lines.size(), 1u);
                size_t first = 0;
                while (first < out.lines[0].size() && first < want.size() && out.lines[0][first] == want[first])
                    ++first;
                EXPECT_TRUE(first == out.lines[0].size() && first == want.size())
                    << "match " << first << " of " << out.lines[0].size() << " / " << want.size() << ": got \""
                    << (first < out.lines[0].size() ? out.lines[0][first] : "(none)") << "\" want \""
                    << (first < want.size() ? want[first] : "(none)") << "\"";
                EXPECT_EQ(out.tasks[0], 1);
                compared += int(want.size());
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

// The same texts under every kernel family: the vector families take integers by digit
// runs, the scalar one unit by unit; each family's scan of the file finds the matches the
// scalar scan of each line alone finds.
TEST(GrepFileScan, IntegerRangesUnderEveryKernelFamilyFindWhatTheUnitScanFinds)
{
    static const char16_t* const tokens[] = {u"12",  u"150", u"-",  u".",   u",",  u" ",    u"ab",  u"x",
                                             u"\n", u"\r",  u"0",  u"99",  u"-42", u"1,234", u"7.5", u"1y",
                                             u"12345678901234567890", u"0000150", u"\u00a0"};
    const std::pair<const char16_t*, char16_t> ranges[] = {
        {u"[10,200)", 0}, {u"[-50,50]", 0}, {u"x[1,99]y", 0}, {u"[1000,2000)", u','}, {u"[0,1000000000)", 0}};
    struct {
        uint32_t cp;
        int64_t view, piece;
    } routes[] = {{Le, 1 << 20, 0}, {Utf8, 16384, 300}, {Le, 4096, 0}};
    struct CRestore {
        ~CRestore() { ov::SetVectorKernelsUpTo(was); }
        const ov::EKernelSelection was = ov::KernelSelection();
    } restore;
    std::mt19937 random(1700);
    int compared = 0;
    for (int round = 0; round < 6; ++round) {
        std::u16string text;
        const size_t size = round % 2 == 0 ? 100000 : 500 + random() % 3000;
        while (text.size() < size)
            text += tokens[random() % std::size(tokens)];
        for (const auto& [r, group] : ranges) {
            CNumRange range;
            ASSERT_GT(range.ParseStringChars(r, u'.', group, 0), 0);
            ASSERT_TRUE(range.m_bInteger);
            ov::SetVectorKernelsUpTo(ov::EKernelSelection::Scalar);
            const Lines want = RangeMatchesLineByLine(text, range);
            for (const ov::EKernelSelection family :
                 {ov::EKernelSelection::Scalar, ov::EKernelSelection::Sse2, ov::EKernelSelection::Avx2}) {
                ov::SetVectorKernelsUpTo(family);
                for (const auto& route : routes) {
                    SCOPED_TRACE("round " + std::to_string(round) + ", range " + Narrow(r) + ", kernel family " +
                                 std::to_string(int(ov::KernelSelection())) + ", code page " +
                                 std::to_string(route.cp) + ", view " + std::to_string(route.view));
                    CScanRequest request = Req(u"").Range(r);
                    request.group = group;
                    request.largestView = route.view;
                    request.convertPiece = route.piece;
                    CTree tree;
                    const CScanOutcome out = Scan(tree, {{Encode(text, route.cp, false), route.cp}}, request);
                    ASSERT_EQ(out.lines.size(), 1u);
                    EXPECT_EQ(out.lines[0], want);
                    compared += int(want.size());
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

namespace {

std::atomic<int> g_nSlices{0};
void CancelAtNextSlice(CGrepData& run)
{
    ++g_nSlices;
    run.m_bCancel.store(true);
}

}  // namespace

// The integer-range scan across lines takes a view in slices of 65,536 units, each ending at
// the first line end after them: a number, '-', ',' or '.' just before that line end, and a
// CR, LF or CR LF there (a CR LF counted as one line end), at and around unit 65,536, in
// UTF-16 and UTF-8; a cancel between two slices ends the file as cancelled with no lines.
TEST(GrepFileScan, IntegerRangesAtTheEndOfAScanSlice)
{
    const char16_t* const lasts[] = {u"150", u"-150", u"150,", u"150.", u"1,150", u"150-", u"-"};
    const char16_t* const breaks[] = {u"\r", u"\n", u"\r\n"};
    int compared = 0;
    for (const char16_t* last : lasts) {
        for (const char16_t* lineEnd : breaks) {
            for (const size_t at : {size_t(65535), size_t(65536), size_t(65537), size_t(65540)}) {
                const std::u16string tail = std::u16string(u" ") + last;
                std::u16string text = u"12 x\n";
                text += std::u16string(at - text.size() - tail.size(), u'y') + tail + lineEnd;
                text += u"-42 150\r\n" + std::u16string(70000, u'z') + u" 99" + lineEnd + u"7";
                CNumRange range;
                ASSERT_GT(range.ParseStringChars(u"[-200,200]", u'.', 0, 0), 0);
                const Lines want = RangeMatchesLineByLine(text, range);
                ASSERT_GE(want.size(), 5u);
                for (const uint32_t cp : {Le, Utf8}) {
                    SCOPED_TRACE(Narrow(last) + " then line end " + std::to_string(int(lineEnd[0])) + "/" +
                                 std::to_string(std::char_traits<char16_t>::length(lineEnd)) + " at unit " +
                                 std::to_string(at) + ", code page " + std::to_string(cp));
                    CScanRequest request = Req(u"").Range(u"[-200,200]");
                    request.largestView = 1 << 20;
                    CTree tree;
                    const CScanOutcome out = Scan(tree, {{Encode(text, cp, cp == Le), cp}}, request);
                    ASSERT_EQ(out.lines.size(), 1u);
                    EXPECT_EQ(out.lines[0], want);
                    EXPECT_EQ(out.tasks[0], 1);
                    compared += int(want.size());
                }
            }
        }
    }
    EXPECT_GT(compared, 300);
    // A cancel noticed at the second slice of a view.
    std::u16string text;
    while (text.size() < 200000)
        text += u"150 ab -42\r\n";
    for (const uint32_t cp : {Le, Utf8}) {
        SCOPED_TRACE("a cancel between two slices, code page " + std::to_string(cp));
        g_nSlices = 0;
        CScanRequest request = Req(u"").Range(u"[-200,200]");
        request.largestView = 1 << 20;
        request.nextSlice = CancelAtNextSlice;
        CTree tree;
        const CScanOutcome out = Scan(tree, {{Encode(text, cp, cp == Le), cp}}, request);
        EXPECT_EQ(g_nSlices.load(), 1);
        EXPECT_EQ(out.tasks[0], ov::E_ABORT);
        EXPECT_EQ(uint32_t(out.tasks[0]), 0x80004004u);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_TRUE(out.lines[0].empty()) << out.lines[0].size() << " lines, first " << out.lines[0][0];
        EXPECT_EQ(out.filesDone, 0);  // the file is not counted as searched
    }
}

namespace {

std::vector<CScanFile> SeededList(std::mt19937& random, int files)
{
    std::vector<CScanFile> list;
    for (int i = 0; i < files; ++i) {
        std::string text;
        const size_t n = 1 + random() % (i < 3 ? 60000 : 3000);
        while (text.size() < n)
            text += random() % 7 == 0 ? "needle " : random() % 9 == 0 ? "\n" : "hay ";
        list.push_back({text, Utf8});
    }
    return list;
}

std::atomic<int> g_nClaims{0};
void CountClaim(CGrepData&, int32_t) { ++g_nClaims; }

// Compiles by task record: every task compiles its own expression once.
std::mutex g_CompilesLock;
std::map<const CGrepUniqueData*, int> g_Compiles;
void CountCompile(const CGrepUniqueData& task)
{
    std::lock_guard lock(g_CompilesLock);
    ++g_Compiles[&task];
}
void ResetCompiles()
{
    std::lock_guard lock(g_CompilesLock);
    g_Compiles.clear();
}
std::vector<int> Compiles()
{
    std::lock_guard lock(g_CompilesLock);
    std::vector<int> out;
    for (const auto& [task, n] : g_Compiles)
        out.push_back(n);
    return out;
}

}  // namespace

// 1, 2, 4 and 15 tasks over seeded lists whose first three files count as large give every
// file exactly the lines one task gives it, and every file is done once; plain finds and
// expressions.
TEST(GrepFileScan, ParallelTasksGiveTheLinesOfOne)
{
    std::mt19937 random(7);
    for (int list = 0; list < 6; ++list) {
        const std::vector<CScanFile> files = SeededList(random, 5 + int(random() % 30));
        // Plain finds, expressions (each task compiles its own) and fuzzy patterns.
        CScanRequest request = list % 2 ? Req(u"need[a-z]e") : Req(u"needle", GrepMatchCase | GrepRegExp);
        if (list % 2)
            request.flags |= GrepRegExp;
        if (list == 2 || list == 3)
            request = Req(u"needle");
        if (list >= 4)
            request = Req(u"needlx", (list % 2 ? GrepMatchCase : 0) | GrepFuzzy);
        const bool compiles = (request.flags & GrepRegExp) != 0;
        request.largeFiles = 3;
        request.claimed = CountClaim;
        request.compiled = CountCompile;
        CTree tree;
        g_nClaims = 0;
        ResetCompiles();
        const CScanOutcome serial = Scan(tree, files, request);
        EXPECT_EQ(g_nClaims.load(), int(files.size()));
        EXPECT_EQ(Compiles(), compiles ? std::vector<int>{1} : std::vector<int>{});
        for (int tasks : {2, 4, 15}) {
            SCOPED_TRACE(std::to_string(tasks) + " tasks, list " + std::to_string(list));
            request.tasks = tasks;
            g_nClaims = 0;
            ResetCompiles();
            const CScanOutcome out = Scan(tree, files, request);
            EXPECT_EQ(Compiles(), compiles ? std::vector<int>(size_t(tasks), 1) : std::vector<int>{})
                << "one compile per task";
            EXPECT_EQ(out.lines, serial.lines);
            EXPECT_EQ(out.filesDone, int32_t(files.size()));
            EXPECT_EQ(out.found, serial.found);
            EXPECT_EQ(g_nClaims.load(), int(files.size()));
            for (bool done : out.done)
                EXPECT_TRUE(done);
        }
    }
}

namespace {

void CancelAtSecond(CGrepData& run, int32_t index)
{
    if (index == 1)
        run.m_bCancel.store(true);
}
void NoHeapAtSecond(CGrepData&, int32_t index)
{
    if (index == 1)
        ov::detail::SetHeapRecordCap(ov::detail::LivePrivateHeaps());
}
void NoHeapAtFirst(CGrepData&, int32_t index)
{
    if (index == 0)
        ov::detail::SetHeapRecordCap(ov::detail::LivePrivateHeaps());
}
bool SecondViewFails(const CGrepFileInfo&, int64_t view) { return view != 1; }
bool TruncateAtSecondView(const CGrepFileInfo& file, int64_t view)
{
    if (view == 1) {
        EXPECT_EQ(::truncate(Narrow(file.m_pszPath).c_str(), 100), 0);
    }
    return true;
}

}  // namespace

// Faults of one file: a view that cannot be mapped, a file cut short while it is mapped (the
// guard turns the fault into the file's failure line), out of memory in the decode buffer,
// a cancel, the match limit reached here and by another task.
TEST(GrepFileScan, FaultsEndTheFileAsItsStatusSays)
{
    std::string big, late;
    while (big.size() < 60000)
        big += "needle hay\n";
    while (late.size() < 60000)
        late += "hay hay\n";
    late += "needle";
    const std::vector<CScanFile> two = {{"needle", Utf8}, {big, Utf8}, {"needle", Utf8}};
    const std::vector<CScanFile> lateMatch = {{"needle", Utf8}, {late, Utf8}, {"needle", Utf8}};
    const std::string le = Encode(u"NEEDLE", Le, true);
    // Plain finds, expressions (on the lower-cased copy) and fuzzy patterns.
    for (const uint64_t kind : {uint64_t(0), GrepRegExp | GrepLowerCopy, GrepFuzzy}) {
        SCOPED_TRACE(kind == 0 ? "plain" : kind == GrepFuzzy ? "fuzzy" : "expression");
        auto find = [kind] { return Req(u"needle", kind == GrepFuzzy ? GrepFuzzy : GrepMatchCase | kind); };
        struct {
            const char* name;
            std::vector<CScanFile> files;
            CScanRequest request;
            ov::HRESULT status;
            std::vector<bool> done;
            std::vector<size_t> lines;  // per file; a failure line counts
            bool lastLineFails;         // the second file's last line is its failure line
        } cases[] = {
            {"a view that cannot be mapped", lateMatch, find(), 1, {true, true, true}, {1, 0, 1}, true},
            {"a file cut short while mapped", lateMatch, find(), 1, {true, true, true}, {1, 0, 1}, true},
            {"out of memory in the decode buffer", {{"needle", Utf8}, {"needle", W1252}, {"needle", Utf8}}, find(),
             ov::E_OUTOFMEMORY, {true, false, false}, {1, 0, 0}, false},
            {"a cancel drops the lines of the file being scanned", two, find(), ov::E_ABORT, {true, true, false},
             {1, 0, 0}, false},
            {"the match limit: the file that reached it keeps its lines", two,
             find().Max(3), StatusGrepMatchLimit,
             {true, true, false}, {1, 2, 0}, true},
            {"the limit reached by another task before a file is begun", two,
             find().Max(3), StatusGrepStoppedAtLimit,
             {false, false, false}, {0, 0, 0}, false},
            {"out of memory for the lower-cased copy",
             {{le, Le}, {"needle", Utf8}}, find(), ov::E_OUTOFMEMORY, {false, false}, {0, 0}, false},
        };
        cases[0].request.viewMapped = SecondViewFails;
        cases[1].request.viewMapped = TruncateAtSecondView;
        cases[2].request.claimed = NoHeapAtSecond;
        cases[3].request.claimed = CancelAtSecond;
        cases[5].request.foundBefore = 3;
        cases[6].request.claimed = NoHeapAtFirst;
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The expression and fuzzy scans decode the first file too: the heap is there already.
            if (kind != 0 && c.request.claimed == NoHeapAtSecond)
                continue;
            // Only the expression scan needs a block for a UTF-16 file of its own byte order.
            if (!(kind & GrepLowerCopy) && c.request.claimed == NoHeapAtFirst)
                continue;
            CTree tree;
            const CScanOutcome out = Scan(tree, c.files, c.request);
            ov::detail::SetHeapRecordCap(-1);
            EXPECT_EQ(out.tasks[0], c.status);
            EXPECT_EQ(out.done, c.done);
            ASSERT_EQ(out.lines.size(), c.lines.size());
            for (size_t f = 0; f < c.lines.size(); ++f) {
                size_t matches = 0;
                for (const std::string& line : out.lines[f])
                    matches += line.rfind("* ", 0) != 0;
                EXPECT_EQ(matches, c.lines[f]) << "file " << f;
            }
            if (c.lastLineFails) {
                ASSERT_FALSE(out.lines[1].empty());
                EXPECT_EQ(out.lines[1].back().substr(0, 11), "* R/f1.txt:");
            }
        }
    }
}

// The matching-line counts of ASCII literals over generated ASCII and UTF-8 files (some with
// a NUL byte in their head) equal rg's, with 0x80 standing for rg's rule for binary files.
TEST(GrepFileScan, LineCountsEqualRg)
{
    FILE* probe = ::popen("rg --version 2>/dev/null", "r");
    char buffer[256] = {};
    const bool found = probe && std::fgets(buffer, sizeof buffer, probe) != nullptr;
    if (probe)
        ::pclose(probe);
    if (!found) {
        const char* ci = std::getenv("CI");
        ASSERT_FALSE(ci && std::string(ci) == "true") << "rg is needed (scripts/apt-packages.txt)";
        GTEST_SKIP() << "rg is not installed";
    }
    std::mt19937 random(42);
    const char* pieces[] = {"needle", "Needle", "hay", " ", "n\xC3\xA9\x65", "\xE4\xBA\x9C", "\n", "\r\n", "needleneedle"};
    std::vector<CScanFile> files;
    for (int i = 0; i < 40; ++i) {
        std::string text;
        const size_t n = 1 + random() % (i % 10 == 0 ? 50000 : 4000);
        while (text.size() < n)
            text += pieces[random() % 9];
        if (i % 7 == 3)
            text[random() % std::min<size_t>(text.size(), 100)] = '\0';
        files.push_back({text, Utf8});
    }
    for (const char* find : {"needle", "hay", "e n"}) {
        SCOPED_TRACE(find);
        CTree tree;
        CScanRequest request;
        request.find = Widen(find);
        request.flags = GrepMatchCase | GrepSkipBinary;
        request.format = GrepFormat::FileAndLine;
        const CScanOutcome out = Scan(tree, files, request);
        std::map<std::string, size_t> ours, theirs;
        for (size_t f = 0; f < files.size(); ++f)
            if (!out.lines[f].empty())
                ours["f" + std::to_string(f) + ".txt"] = out.lines[f].size();
        const std::string command = "rg --no-ignore --hidden --no-messages -c -F '" + std::string(find) + "' " +
                                    tree.Root();
        FILE* rg = ::popen(command.c_str(), "r");
        ASSERT_NE(rg, nullptr);
        char line[4096];
        while (std::fgets(line, sizeof line, rg)) {
            std::string text(line);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            const size_t colon = text.rfind(':');
            ASSERT_NE(colon, std::string::npos) << text;
            const std::string path = text.substr(0, colon);
            theirs[path.substr(path.rfind('/') + 1)] = std::stoul(text.substr(colon + 1));
        }
        ::pclose(rg);
        EXPECT_EQ(ours, theirs);
    }
}

namespace {

// The matches of an expression over the whole text, as the engine gives them.
struct CWholeMatches {
    std::vector<std::pair<size_t, size_t>> spans;
    const char16_t* start = nullptr;
    static bool Add(void* context, const char16_t* s, const char16_t* e)
    {
        auto& self = *static_cast<CWholeMatches*>(context);
        self.spans.emplace_back(size_t(s - self.start), size_t(e - self.start));
        return true;
    }
};

// The result lines of a format for the matches spans of the whole text, as the result-line
// handler takes them (an empty match between CR and LF is none, one at the end stops).
Lines ReferenceLines(const std::u16string& text, const std::vector<std::pair<size_t, size_t>>& spans, uint8_t format);

// The result lines a scan of the whole text gives for an expression.
Lines RegexReference(const std::u16string& text, const std::u16string& pattern, uint64_t flags, uint8_t format)
{
    CRegex* regex = NewRegexHost(flags | GrepCompileOverFiles, pattern.c_str(), nullptr, false);
    EXPECT_NE(regex, nullptr);
    std::u16string searched = text;
    if (flags & GrepLowerCopy)
        MakeLowerFast(searched.data(), searched.data(), long(searched.size()));
    CWholeMatches whole;
    whole.start = searched.data();
    RegexForEachMatch(regex, CWholeMatches::Add, &whole, searched.data(), searched.data() + searched.size(), 3,
                      searched.data(), searched.data() + searched.size(), false);
    DeleteRegexHost(regex);
    return ReferenceLines(text, whole.spans, format);
}

// The result lines a fuzzy scan of the whole text gives for a pattern.
Lines FuzzyReference(const std::u16string& text, const std::u16string& pattern, uint64_t flags, uint8_t format)
{
    CWholeMatches whole;
    whole.start = text.data();
    g_HostFuzzy.Grep(CWholeMatches::Add, &whole, flags, text.data(), text.data() + text.size(), pattern.data(),
                     int32_t(pattern.size()));
    return ReferenceLines(text, whole.spans, format);
}

Lines ReferenceLines(const std::u16string& text, const std::vector<std::pair<size_t, size_t>>& spans, uint8_t format)
{
    const bool lines = format <= 2 || format == 6;
    Lines out;
    size_t scan = 0;
    auto lineBreaksBefore = [&](size_t p) {
        size_t n = 0;
        for (size_t i = 0; i < p; ++i)
            n += text[i] == u'\n' || (text[i] == u'\r' && !(i + 1 < text.size() && text[i + 1] == u'\n'));
        return n;
    };
    for (auto [s, e] : spans) {
        if (s < scan)
            continue;
        if (s == e && s > 0 && s < text.size() && text[s - 1] == u'\r' && text[s] == u'\n')
            continue;
        if (s == e && s == text.size())
            break;
        size_t at = s;
        if (at > 0 && at < text.size() && text[at] == u'\n' && text[at - 1] == u'\r')
            --at;
        size_t lineStart = at, lineEnd = at;
        while (lineStart > 0 && text[lineStart - 1] != u'\n' && text[lineStart - 1] != u'\r')
            --lineStart;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        if (format == GrepFormat::FileNamesOnly)
            return {"0:"};
        const std::string shown = Narrow(lines ? text.substr(lineStart, lineEnd - lineStart) : text.substr(s, e - s));
        if (format == GrepFormat::FileLineMatched)
            out.push_back(std::to_string(lineBreaksBefore(s)) + ":" + shown);
        else if (format == GrepFormat::FileAndLine || format == GrepFormat::FileLineTruncated)
            out.push_back(std::to_string(lineBreaksBefore(lineStart)) + ":" + shown);
        else
            out.push_back("0:" + shown);
        scan = s + std::max<size_t>(e - s, 1);
        if (lines)
            scan = std::max(scan, lineEnd);
    }
    return out;
}

std::string DebugTail(const std::u16string& text)
{
    std::string out = " units " + std::to_string(text.size()) + " tail";
    for (size_t i = text.size() > 6 ? text.size() - 6 : 0; i < text.size(); ++i)
        out += " " + std::to_string(int(text[i]));
    return out;
}

// The lines without an expression's notice of a line too long for it ("* R/..."); the
// separators stay.
Lines WithoutLongLineNotices(const Lines& lines)
{
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind("* R/", 0) != 0)
            out.push_back(line);
    return out;
}

Lines WithoutNotices(const Lines& lines)
{
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind("* ", 0) != 0)
            out.push_back(line);
    return out;
}

}  // namespace

// Seeded files in UTF-8, UTF-16 LE and BE and 1252 with views of 16 and 4 KiB, seeded expressions
// (anchors, alternations, classes, a line break, whole words, the lower-cased copy): the
// result lines of every format equal those of the expression run once over the whole text.
TEST(GrepFileScan, ExpressionsMatchAReferenceOverTheWholeText)
{
    const CEncoding encodings[] = {{Utf8, false, u"\u00e9\u00c9\u044f\u042f"}, {Le, true, u"\u00e9\u044f\u042f"},
                                   {Be, true, u"\u00e9\u00c9"}, {W1252, false, u"\u00e9\u00c9"}};
    const char16_t* patterns[] = {u"ab", u"a.b", u"[ab]+", u"^a", u"b$", u"a|xy", u"\\bab\\b", u"(?=x)", u"^",
                                  u"$", u"a\\nb", u"y\\r?$", u"\u00e9+", u"x[^a]{2}", u"a\\sb", u".\\n.",
                                  u"b\\Ra"};
    std::mt19937 random(1712);
    int compared = 0;
    for (int round = 0; round < 200; ++round) {
        const CEncoding& enc = encodings[round % 4];
        const uint8_t format = uint8_t(random() % 7);
        std::u16string alphabet = u"abAB  xy";
        alphabet += enc.extra;
        std::u16string text;
        // Rounds in pieces: files larger than their 64 KiB views (about 45 to 200 KB).
        const bool inPieces = (round / 6) % 2 == 1;
        const size_t units = inPieces ? 30000 + random() % 100000 : 200 + random() % 30000;
        const size_t longest = format == 6 ? 30 : 2000;
        size_t lineLength = 0;
        const bool crOnly = round % 7 == 3;  // files whose lines end in a lone CR
        while (text.size() < units) {
            const unsigned pick = random() % 40;
            if (pick < 3 || lineLength >= longest) {
                text += crOnly ? u"\r" : pick == 0 ? u"\r\n" : pick == 1 ? u"\r" : u"\n";
                lineLength = 0;
            } else {
                text += alphabet[random() % alphabet.size()];
                ++lineLength;
            }
        }
        const std::u16string pattern = patterns[random() % std::size(patterns)];
        CScanRequest request = Req(pattern, (random() % 2 ? GrepMatchCase : 0) | GrepRegExp, format);
        if (random() % 5 == 0)
            request.flags |= GrepLowerCopy;
        if (round % 3 == 2)
            request.largestView = 4096;
        const std::string bytes = Encode(text, enc.cp, enc.signature);
        CTree tree;
        const CScanOutcome out = Scan(tree, {{bytes, enc.cp}}, request);
        SCOPED_TRACE("round " + std::to_string(round) + " code page " + std::to_string(enc.cp) + " format " +
                     std::to_string(format) + " pattern " + Narrow(pattern));
        const Lines want = RegexReference(text, pattern, request.flags | GrepLiteralBreaks, format);
        const Lines got = WithoutNotices(out.lines[0]);
        size_t first = 0;
        while (first < got.size() && first < want.size() && got[first] == want[first])
            ++first;
        ASSERT_TRUE(first == got.size() && first == want.size())
            << "line " << first << " of " << got.size() << " / " << want.size() << ": got \""
            << (first < got.size() ? got[first] : "(none)") << "\" want \""
            << (first < want.size() ? want[first] : "(none)") << "\"" << DebugTail(text);
        compared += int(want.size());
    }
    EXPECT_GT(compared, 1000);
}

// The line-by-line road of an expression (the lines its literal or its anchor picks, each
// its own subject) against the search of each whole view: seeded files in UTF-8, UTF-16 LE
// and BE and 1252 with views of 4 KiB, lines ending in CR, LF and CR LF, lines longer than a
// view; seeded expressions with and without a usable literal, anchored ones, ones that may
// take a line end (which keep the whole-view search); case matched and ignored, the
// lower-cased copy, whole words, every format, context lines: the same lines, statuses and
// counts.
TEST(GrepFileScan, ExpressionsLineByLineEqualTheWholeViewSearch)
{
    const CEncoding encodings[] = {{Utf8, false, u"\u00e9\u00c9\u212a\u0130\u00df"},
                                   {Le, true, u"\u00e9\u212a\u00df\U0001F600"},
                                   {Be, true, u"\u00e9\u00c9\u212a"},
                                   {W1252, false, u"\u00e9\u00c9\u00df"}};
    const char16_t* patterns[] = {
        u"needle[0-9]+", u"ne+dle", u"NeedLe [0-9]", u"k[0-9],", u"x[0-9]{2},", u"ab.c", u"\\bab\\b", u"ab$",
        u"^ab", u"^[0-9]+,[a-z]{3},", u"^[a-z]+", u"^\\d{2}", u"(?:ab|cd)ef", u"\u00e9ab", u"\u00e9\u00e9",
        u"ss,", u"[a-c]+,needle", u"ab\\.c|needle", u"a\\nb", u"ab\\s+c", u"[^,]+,ab", u"\\Aab", u"ab\\z",
        u"(?=ne)needle", u"ilo[0-9]", u"ab\\r?$", u"[[:alpha:]]{2}99", u"[\\w]+,9", u"^.", u"^x*", u"c ?\\s?x"};
    const char16_t* words[] = {u"needle", u"Needle", u"NEEDLE", u"ab", u"abc", u"cdef", u"x12,", u"ab.c", u"99,",
                               u"ss,", u"k7,", u"NeedLe 4", u"kilo9,"};
    // Patterns that may take a line end, or have neither a literal every match holds nor a
    // line-start anchor: always searched over whole views.
    const std::set<std::u16string> wholeViewsOnly = {u"a\\nb",         u"ab\\s+c", u"[^,]+,ab",
                                                     u"\\Aab",         u"ab\\z",   u"(?=ne)needle",
                                                     u"ab\\r?$",       u"^x*",     u"c ?\\s?x",
                                                     u"ab\\.c|needle"};
    std::map<std::u16string, int64_t> lineViews;
    std::mt19937 random(17101);
    int compared = 0;
    for (int round = 0; round < 248; ++round) {
        const CEncoding& enc = encodings[round % 4];
        std::u16string text;
        const size_t units = 3000 + random() % 40000;
        while (text.size() < units) {
            const unsigned pick = random() % 30;
            if (pick < 3)
                text += pick == 0 ? u"\r\n" : pick == 1 ? u"\r" : u"\n";
            else if (pick < 8)
                text += words[random() % std::size(words)];
            else if (pick < 10)
                text += char16_t(u'0' + random() % 10);
            else if (pick < 12)
                text += u',';
            else if (pick == 12 && random() % 40 == 0)
                text += std::u16string(5000, u'z');  // a line longer than a view
            else if (pick < 16)
                text += enc.extra;
            else if (pick == 16 && enc.cp != W1252)
                // The Kelvin sign (ignoring case it matches "k") and İ; the lower-cased copy
                // keeps both outside ASCII.
                text += u"\u212a7,\u0130lo9";
            else
                text += u"abcxyz ,"[random() % 8];
        }
        // Every pattern in every encoding (the counts are coprime).
        static_assert(std::size(patterns) % 2 == 1);
        const std::u16string pattern = patterns[size_t(round) % std::size(patterns)];
        const CScanRequest request =
            SeededExpressionRequest(pattern, round, std::size(patterns), random, {GrepFormat::FileAndLine});
        const uint8_t format = request.format;
        SCOPED_TRACE("round " + std::to_string(round) + " code page " + std::to_string(enc.cp) + " format " +
                     std::to_string(format) + " flags " + std::to_string(request.flags) + " pattern " +
                     Narrow(pattern));
        const std::vector<CScanFile> files = {{Encode(text, enc.cp, enc.signature), enc.cp}};
        CTree lineTree, viewTree;
        CScanRequest whole = request;
        whole.wholeViews = true;
        const CScanOutcome views = Scan(viewTree, files, whole);
        const CScanOutcome lines = Scan(lineTree, files, request);
        ASSERT_EQ(FirstDifference(lines.lines[0], views.lines[0]), "");
        EXPECT_EQ(lines.tasks, views.tasks);
        EXPECT_EQ(lines.found, views.found);
        EXPECT_EQ(lines.done, views.done);
        EXPECT_EQ(views.lineViews, 0);
        lineViews[pattern] += lines.lineViews;
        compared += int(views.lines[0].size());
    }
    EXPECT_GT(compared, 5000);
    // The line road is taken for every pattern with a literal or a line-start anchor.
    for (const char16_t* pattern : patterns) {
        SCOPED_TRACE(Narrow(pattern));
        if (wholeViewsOnly.count(pattern))
            EXPECT_EQ(lineViews[pattern], 0);
        else
            EXPECT_GT(lineViews[pattern], 0);
    }
}

// An expression with an ASCII literal searches a UTF-8 file's bytes and converts only the
// lines the literal picks: seeded files with CR, LF and CR LF, invalid UTF-8 bytes, NUL
// bytes, characters beyond ASCII around the literal, the Kelvin sign and the long s (which
// match "k" and "s" ignoring case), lines longer than a view, with and without a signature,
// searched in every format, with context lines, the match limit, whole words, the lower-cased
// copy and the three engines give the lines of the search over whole converted views and of
// the lines converted with their views; a counting seam shows the bytes were searched for
// every pattern with an ASCII literal (never in format 6, never for a literal beyond ASCII).
TEST(GrepFileScan, ExpressionsOverUtf8BytesEqualTheConvertedSearch)
{
    const char16_t* patterns[] = {u"needle[0-9]+", u"ne+dle",     u"NeedLe [0-9]", u"k[0-9],",      u"kilo[0-9]",
                                  u"s[0-9]+",      u"st[0-9]",    u"\\bab\\b",     u"ab$",          u"^ab",
                                  u"^needle",      u"x[0-9]{2},", u"[a-c]+,needle", u"ab.c",        u"(?:ab|cd)ef",
                                  u"a.b",          u"\u00e9\u00e9", u"needle.",      u"[[:alpha:]]+99", u"e\\w*d"};
    // Pieces of the text: words, characters beyond ASCII (é, the Kelvin sign, the long s, the
    // ligature st, İ, ß, a pair), and bytes that are no UTF-8: a lone lead, a cut
    // character, a surrogate, a lone continuation, an overlong form, a byte never used.
    const char* pieces[] = {"needle", "Needle", "NEEDLE", "ab", "abc", "cdef", "x12,", "ab.c", "99,", "k7,",
                            "NeedLe 4", "kilo9,", "s42", "st5", "\xC3\xA9", "\xE2\x84\xAA" "7,", "\xE2\x84\xAA" "ilo3",
                            "\xC5\xBF" "5", "\xC5\xBF" "t6", "\xEF\xAC\x86" "7", "\xC4\xB0", "\xC3\x9F", "\xF0\x9F\x98\x80",
                            "ne\xC3\xA9" "dle", "\xC3" "ab", "\xE2\x84" "needle1", "\xED\xA0\x80", "\x80" "ab",
                            "\xC0\xAF", "\xFF" "needle2", "needle\xF4\x90\x80\x80" "3", "a\xC3\xA9" "b", "\xC3\xA9" "ab"};
    std::map<std::u16string, int64_t> byteViews;
    std::mt19937 random(17102);
    int compared = 0, counted = 0;
    for (int round = 0; round < 160; ++round) {
        std::string bytes = round % 5 == 0 ? "\xEF\xBB\xBF" : "";
        const size_t size = 3000 + random() % 16000;
        while (bytes.size() < size) {
            const unsigned pick = random() % 32;
            if (pick < 3)
                bytes += pick == 0 ? "\r\n" : pick == 1 ? "\r" : "\n";
            else if (pick < 12)
                bytes += pieces[random() % std::size(pieces)];
            else if (pick < 14)
                bytes += char('0' + random() % 10);
            else if (pick < 15)
                bytes += ',';
            else if (pick == 15 && random() % 30 == 0)
                bytes += std::string(5000, 'z') + "\xC3\xA9";  // a line longer than a view
            else if (pick == 16 && random() % 8 == 0)
                bytes += '\0';
            else
                bytes += "abcxyz ,"[random() % 8];
        }
        const std::u16string pattern = patterns[size_t(round) % std::size(patterns)];
        CScanRequest request = SeededExpressionRequest(pattern, round, std::size(patterns), random,
                                                       {GrepFormat::FileAndLine, GrepFormat::LineOnly});
        const uint8_t format = request.format;
        // Every pattern in some rounds gathers its found texts for a frequency count (the
        // byte road converts each found text alone).
        request.frequency = round % 3 == 1;
        SCOPED_TRACE("round " + std::to_string(round) + " format " + std::to_string(format) + " flags " +
                     std::to_string(request.flags) + " pattern " + Narrow(pattern));
        const std::vector<CScanFile> files = {{bytes, Utf8}};
        CTree byteTree, viewTree, unitTree;
        CScanRequest whole = request;
        whole.wholeViews = true;
        CScanRequest units = request;
        units.unitLines = true;
        const CScanOutcome views = Scan(viewTree, files, whole);
        const CScanOutcome unitLines = Scan(unitTree, files, units);
        const CScanOutcome got = Scan(byteTree, files, request);
        ASSERT_EQ(FirstDifference(got.lines[0], views.lines[0]), "");
        ASSERT_EQ(FirstDifference(unitLines.lines[0], views.lines[0]), "");
        ASSERT_EQ(FirstDifference(got.frequency, views.frequency), "");
        ASSERT_EQ(FirstDifference(unitLines.frequency, views.frequency), "");
        EXPECT_EQ(got.tasks, views.tasks);
        EXPECT_EQ(got.found, views.found);
        EXPECT_EQ(got.done, views.done);
        EXPECT_EQ(views.byteViews, 0);
        EXPECT_EQ(unitLines.byteViews, 0);
        if (format == GrepFormat::FileLineTruncated)
            EXPECT_EQ(got.byteViews, 0);
        else
            byteViews[pattern] += got.byteViews;
        compared += int(views.lines[0].size());
        counted += int(views.frequency.size());
    }
    EXPECT_GT(compared, 2000);
    EXPECT_GT(counted, 300);
    for (const char16_t* pattern : patterns) {
        SCOPED_TRACE(Narrow(pattern));
        if (std::u16string(pattern) == u"\u00e9\u00e9")
            EXPECT_EQ(byteViews[pattern], 0);
        else
            EXPECT_GT(byteViews[pattern], 0);
    }
}

// In a one-file run each reported match moves the progress fraction to the file byte it
// begins at: a file that is one view, searched up to the match limit, ends at the fraction
// of the last match (the file loop alone moves it only between views), on the expression
// roads of UTF-8 bytes and of converted text, in UTF-16 and for fuzzy patterns.
TEST(GrepFileScan, MatchesMoveTheProgressOfAOneFileRun)
{
    std::u16string text;
    for (int k = 0; k < 40; ++k)
        text += u"alpha bravo charlie " + std::u16string(k % 7 == 3 ? u"needle7 " : u"") + u"delta\n";
    const size_t second = text.find(u"needle7", text.find(u"needle7") + 1);
    struct CRow {
        const char* name;
        uint32_t cp;
        uint64_t flags;
        bool wholeViews;
        size_t bytesBefore;  // file bytes before the text's first unit
        size_t bytesPerUnit;
    };
    const CRow rows[] = {
        {"expression over UTF-8 bytes", Utf8, GrepMatchCase | GrepRegExp, false, 0, 1},
        {"expression over converted UTF-8", Utf8, GrepMatchCase | GrepRegExp, true, 0, 1},
        {"expression over UTF-16", Le, GrepMatchCase | GrepRegExp, false, 2, 2},
        {"fuzzy pattern", Utf8, GrepMatchCase | GrepFuzzy, false, 0, 1},
    };
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy.m_nMaxEditDist = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = Encode(text, row.cp, row.cp == Le);
        CScanRequest request = Req(row.flags & GrepRegExp ? u"needle[0-9]" : u"needle7", row.flags,
                                   GrepFormat::FileLineMatched);
        request.wholeViews = row.wholeViews;
        request.Max(2);
        CTree tree;
        const CScanOutcome out = Scan(tree, {{bytes, row.cp}}, request);
        EXPECT_EQ(out.found, 2);
        const double byte = double(row.bytesBefore + second * row.bytesPerUnit);
        EXPECT_EQ(out.fileFraction, int32_t(byte * 65536.0 / double(bytes.size())));
    }
    g_HostFuzzy = saved;
}

// A line end followed by a stray continuation byte, then a line longer than a view: the view
// that begins at that line end moves on, on every expression road (the next view's start
// was moved back over the continuation byte to the line end itself, and the view that began
// there was searched for ever).
TEST(GrepFileScan, AViewBegunAtALineEndBeforeAStrayContinuationByteMovesOn)
{
    const std::string bytes = "needle1\n\n\x80" "ab needle2\r\n" + std::string(5000, 'z') + "\nneedle3\n";
    static std::atomic<int64_t> views{0};
    for (int road = 0; road < 3; ++road) {
        SCOPED_TRACE("road " + std::to_string(road));
        CScanRequest request = Req(u"needle[0-9]", GrepMatchCase | GrepRegExp);
        request.largestView = 4096;
        request.wholeViews = road == 0;
        request.unitLines = road == 1;
        // A view mapped for the hundredth time fails: the search ends instead of hanging.
        views = 0;
        request.viewMapped = [](const CGrepFileInfo&, int64_t) { return ++views < 100; };
        CTree tree;
        const CScanOutcome out = Scan(tree, {{bytes, Utf8}}, request);
        EXPECT_EQ(out.found, 3);
        EXPECT_LT(views.load(), 10);
        EXPECT_EQ(out.tasks, std::vector<ov::HRESULT>{1});
    }
}

// A view that begins at the lone CR the view before ended at, with its only other line end
// past its middle, moves on (it was searched again for ever): the matches of one run over
// the whole text, in UTF-8 and UTF-16.
// A view whose first line fills more than half of it and ends in its second half, the next
// line running past the view's end, while no line is longer than a view: the next view begins
// at that line start, in UTF-8 and UTF-16, with LF and lone CR line ends and every offset of
// the matches against the cut. No notice line and every match of the plain, number-range and
// expression scans (a pattern that stays in lines on either road); a pattern that may take a
// line end finds every match inside the lines and tells once that one across the line end at
// such a cut is not found.
TEST(GrepFileScan, AViewWhoseFirstLineFillsItsSecondHalfGoesOnAtTheNextLine)
{
    for (const uint32_t cp : {Utf8, Le}) {
        const size_t unit = cp == Utf8 ? 1 : 2;
        for (const char16_t* end : {u"\n", u"\r"}) {
            for (size_t shift = 0; shift < 4; ++shift) {
                auto line = [&](size_t bytes) {
                    std::u16string text;
                    while (text.size() < bytes / unit)
                        text += u"XY5 ";
                    text.resize(bytes / unit);
                    return text + end;
                };
                const std::u16string text = line(100 + shift * unit) + line(3000) + line(3000) + line(3000) + line(100);
                CNumRange range;
                ASSERT_GT(range.ParseStringChars(u"[1,9]", u'.', 0, 0), 0);
                CReference plain;
                plain.text = text;
                plain.format = GrepFormat::FileLineMatched;
                plain.find = u"XY";
                const Lines wantPlain = plain.Expected();
                const Lines wantRange = RangeMatchesLineByLine(text, range);
                struct CRow {
                    const char* name;
                    CScanRequest request;
                    Lines want;
                    bool notice;
                };
                const CRow rows[] = {
                    {"plain", Req(u"XY"), wantPlain, false},
                    {"number range", Req(u"").Range(u"[1,9]"), wantRange, false},
                    {"expression by lines", Req(u"XY5", GrepMatchCase | GrepRegExp),
                     RegexReference(text, u"XY5", GrepMatchCase | GrepRegExp | GrepLiteralBreaks,
                                    GrepFormat::FileLineMatched),
                     false},
                    {"expression in lines by views", Req(u"[X]Y", GrepMatchCase | GrepRegExp),
                     RegexReference(text, u"[X]Y", GrepMatchCase | GrepRegExp | GrepLiteralBreaks,
                                    GrepFormat::FileLineMatched),
                     false},
                    {"expression that may take a line end", Req(u"Y\\s*5", GrepMatchCase | GrepRegExp),
                     RegexReference(text, u"Y\\s*5", GrepMatchCase | GrepRegExp | GrepLiteralBreaks,
                                    GrepFormat::FileLineMatched),
                     true},
                };
                for (const CRow& row : rows) {
                    SCOPED_TRACE(std::string(row.name) + ", code page " + std::to_string(cp) + ", end " +
                                 std::to_string(int(end[0])) + ", shift " + std::to_string(shift));
                    ASSERT_FALSE(row.want.empty());
                    CScanRequest request = row.request;
                    request.largestView = 4096;
                    request.wholeViews = std::string(row.name) == "expression in lines by views";
                    CTree tree;
                    const CScanOutcome out = Scan(tree, {{Encode(text, cp, false), cp}}, request);
                    EXPECT_EQ(FirstDifference(WithoutNotices(out.lines[0]), row.want), "");
                    EXPECT_EQ(out.lines[0].size() - row.want.size(), row.notice ? 1u : 0u);
                    EXPECT_EQ(out.tasks[0], 1);
                }
            }
        }
    }
}

TEST(GrepFileScan, AViewBegunAtALoneCrMovesOn)
{
    for (const uint32_t cp : {Utf8, Le}) {
        const size_t unit = cp == Utf8 ? 1 : 2;
        const std::u16string text = std::u16string(100 / unit, u'a') + u"\r" + std::u16string(3000 / unit, u'b') +
                                    u"\r" + std::u16string(5000 / unit, u'c') + u"\nend\n";
        for (const char16_t* pattern : {u"[abc]\\r", u"nd$"}) {
            SCOPED_TRACE(Narrow(pattern) + ", code page " + std::to_string(cp));
            CScanRequest request = Req(pattern, GrepMatchCase | GrepRegExp, GrepFormat::FileLineMatched);
            request.largestView = 4096;
            CTree tree;
            const CScanOutcome out = Scan(tree, {{Encode(text, cp, false), cp}}, request);
            const Lines want = RegexReference(text, pattern, request.flags | GrepLiteralBreaks, request.format);
            EXPECT_FALSE(want.empty());
            EXPECT_EQ(WithoutNotices(out.lines[0]), want);
            EXPECT_EQ(out.tasks[0], 1);
        }
    }
}

namespace {

// One edge case of a scan of one UTF-8 file: the lines it gives (a line beginning "* " is
// compared by that beginning, a notice's words following it) and the task's status.
struct CEdgeRow {
    const char* name;
    std::string text;
    CScanRequest request;
    Lines lines;
    ov::HRESULT status;
};

// Scans each row's file and checks its lines and status, then calls after() for the row.
template <size_t N, class TAfter>
void ExpectRows(const CEdgeRow (&rows)[N], TAfter after)
{
    for (const CEdgeRow& c : rows) {
        SCOPED_TRACE(c.name);
        CTree tree;
        const CScanOutcome out = Scan(tree, {{c.text, Utf8}}, c.request);
        ASSERT_EQ(out.lines[0].size(), c.lines.size());
        for (size_t k = 0; k < c.lines.size(); ++k) {
            const std::string& want = c.lines[k];
            if (want.rfind("* ", 0) == 0)
                EXPECT_EQ(out.lines[0][k].substr(0, want.size()), want);
            else
                EXPECT_EQ(out.lines[0][k], want);
        }
        EXPECT_EQ(out.tasks[0], c.status);
        after();
    }
}

}  // namespace

// The edge cases of expressions over files: anchors and empty matches, two matches on a
// line in every format, a match over a line end, matches in a second view with their true
// line numbers, format 1 over several views, the lower-cased copy, the match limit, a line
// longer than a view, an expression that does not compile. Every expression is freed.
TEST(GrepFileScan, ExpressionEdgeCases)
{
    std::string views;  // three views of 16 KiB: "hay" lines, then a match in the last
    while (views.size() < 40000)
        views += "hay hay\n";
    views += "needle 42\n";
    std::string longLine(40000, 'x');
    longLine += "needle\n";
    const CEdgeRow cases[] = {
        {"a caret alone over three lines", "a\nb\r\nc", Req(u"^", GrepMatchCase | GrepRegExp), {"0:", "1:", "2:"}, 1},
        {"no empty match between CR and LF, none at the end", "a\r\nb\n", Req(u"$", GrepMatchCase | GrepRegExp),
         {"1:"}, 1},
        {"a look-ahead's empty match", "xax", Req(u"(?=x)", GrepMatchCase | GrepRegExp, GrepFormat::FileLineMatched),
         {"0:", "0:"}, 1},
        {"two matches on a line: format 4 lists both", "ab ab\nab",
         Req(u"ab", GrepMatchCase | GrepRegExp, GrepFormat::FileLineMatched), {"0:ab", "0:ab", "1:ab"}, 1},
        {"two matches on a line: format 0 lists the line once", "ab ab\nab",
         Req(u"ab", GrepMatchCase | GrepRegExp, GrepFormat::FileAndLine), {"0:ab ab", "1:ab"}, 1},
        {"two matches on a line: format 3", "ab ab", Req(u"ab", GrepMatchCase | GrepRegExp, GrepFormat::MatchedOnly),
         {"0:ab", "0:ab"}, 1},
        {"a match over a line end", "xa\nby", Req(u"a\\nb", GrepMatchCase | GrepRegExp, GrepFormat::FileMatched),
         {"0:a\nb"}, 1},
        {"a match in the third view keeps its line number", views,
         Req(u"needle [0-9]+", GrepMatchCase | GrepRegExp, GrepFormat::FileLineMatched), {"5000:needle 42"}, 1},
        {"format 1 over several views: one line", views + views,
         Req(u"needle", GrepMatchCase | GrepRegExp, GrepFormat::FileNamesOnly), {"0:"}, 0},
        {"the lower-cased copy shows the text itself", "NeeDle",
         Req(u"needle", GrepMatchCase | GrepRegExp | GrepLowerCopy, GrepFormat::FileMatched), {"0:NeeDle"}, 1},
        {"the match limit", "ab ab ab", Req(u"ab", GrepMatchCase | GrepRegExp, GrepFormat::FileMatched).Max(2),
         {"0:ab", "0:ab", "* R/f0.txt: *** "}, StatusGrepMatchLimit},
        {"a line longer than a view is searched in overlapping views", longLine,
         Req(u"needle", GrepMatchCase | GrepRegExp, GrepFormat::FileMatched), {"0:needle"}, 1},
        {"a line longer than a view gets a notice for an expression without a bound", longLine,
         Req(u"ne+dle", GrepMatchCase | GrepRegExp, GrepFormat::FileMatched), {"* R/f0.txt: *** ", "0:needle"}, 1},
        {"an expression that does not compile", "ab", Req(u"a(b", GrepMatchCase | GrepRegExp), {},
         StatusGrepBadExpression},
    };
    const int64_t live = LiveRegexCount();
    ExpectRows(cases, [live] { EXPECT_EQ(LiveRegexCount(), live); });
}

namespace {

// "hay hay" lines filling a file to about `units` units, then `tail`.
std::u16string HayThen(size_t units, const std::u16string& tail)
{
    std::u16string text;
    while (text.size() + 8 <= units)
        text += u"hay hay\n";
    return text + tail;
}

}  // namespace

// Views cut inside a file lose and repeat nothing, on the UTF-16 route and the converted
// one: a match across the last line end of a view (with a line-break count set by the
// driver's rule, and with a count of zero), a match that begins before the lines the next
// view searches again, a file whose lines end in a lone CR. Each row is compared with one
// run of the expression over the whole text.
TEST(GrepFileScan, ExpressionsAcrossAViewCut)
{
    const std::u16string run(7000, u'z');  // no line end up to the next view, shorter than one
    struct {
        const char* name;
        std::u16string tail;  // placed so that its last line end is the cut (second half of view 1)
        const char16_t* pattern;
        size_t wantMatches;
    } rows[] = {
        {"a\\nb across the cut's line end, the line before it", u"xa\nby\n" + run, u"a\\nb", 1},
        {"a\\nb across the cut's line end itself", u"xa\nby" + run, u"a\\nb", 1},
        {"a count of zero: a class takes the cut's line end", u"xa\nby" + run, u"a\\sb", 1},
        {"a count of zero: a line-break escape \\R", u"xa\r\nby" + run, u"a\\Rb", 1},
        {"a match begun before the searched-again line is not repeated", u"xb\nc\ney" + run, u"[bc]\\n[ce]", 1},
    };
    const struct {
        uint32_t cp;
        size_t fill;  // units before the tail: past the middle of the first 16 KiB view
    } encodings[] = {{Utf8, 10000}, {Le, 5000}, {W1252, 10000}};
    for (const auto& row : rows) {
        for (const auto& enc : encodings) {
            SCOPED_TRACE(std::string(row.name) + " code page " + std::to_string(enc.cp));
            const std::u16string text = HayThen(enc.fill, row.tail) + u"\nend\n";
            for (const uint8_t format : {GrepFormat::FileLineMatched, GrepFormat::FileAndLine}) {
                const CScanRequest request = Req(row.pattern, GrepMatchCase | GrepRegExp, format);
                CTree tree;
                const CScanOutcome out = Scan(tree, {{Encode(text, enc.cp, false), enc.cp}}, request);
                const Lines want = RegexReference(text, row.pattern, request.flags | GrepLiteralBreaks, format);
                EXPECT_EQ(want.size(), row.wantMatches);
                EXPECT_EQ(out.lines[0], want);
                EXPECT_EQ(out.tasks[0], 1);
            }
        }
    }
    // Lines ending in a lone CR over several views: no notice of a long line, no line twice,
    // no caret at a view's start that is not a line start.
    std::u16string cr;
    for (int k = 0; k < 6000; ++k)
        cr += (k % 3 ? u"ab\r" : u"b\r");
    for (const char16_t* pattern : {u"^", u"^a", u"b$", u"b\\ra"}) {
        for (const uint32_t cp : {Utf8, Le}) {
            SCOPED_TRACE(Narrow(pattern) + " over lone CRs, code page " + std::to_string(cp));
            const CScanRequest request = Req(pattern, GrepMatchCase | GrepRegExp, GrepFormat::FileLineMatched);
            CTree tree;
            const CScanOutcome out = Scan(tree, {{Encode(cr, cp, false), cp}}, request);
            EXPECT_EQ(out.lines[0], RegexReference(cr, pattern, request.flags | GrepLiteralBreaks, request.format));
        }
    }
}

// Expressions that match empty texts, anchors and word tests at the ends of views, in files
// over several 4 KiB views that end with a line end and without one, in UTF-8 and UTF-16:
// the lines of one run over the whole text (an empty match after a surrogate pair's first
// half is none; one at the text's end stops the run).
TEST(GrepFileScan, EmptyMatchesAndAnchorsAtViewEnds)
{
    for (const bool finalBreak : {true, false}) {
        std::u16string text = HayThen(9000, u"x\U0001F600y ab\r\nxa");
        if (finalBreak)
            text += u"\n";
        for (const char16_t* pattern : {u"^", u"$", u"\\b", u"(?=x)", u"x*", u"(?=a)|$"}) {
            for (const uint32_t cp : {Utf8, Le}) {
                for (const uint8_t format : {GrepFormat::FileLineMatched, GrepFormat::FileAndLine}) {
                    SCOPED_TRACE(Narrow(pattern) + (finalBreak ? " with" : " without") + " a final line end, page " +
                                 std::to_string(cp) + " format " + std::to_string(format));
                    CScanRequest request = Req(pattern, GrepMatchCase | GrepRegExp, format);
                    request.largestView = 4096;
                    CTree tree;
                    const CScanOutcome out = Scan(tree, {{Encode(text, cp, cp == Le), cp}}, request);
                    const Lines want = RegexReference(text, pattern, request.flags | GrepLiteralBreaks, format);
                    EXPECT_EQ(FirstDifference(WithoutNotices(out.lines[0]), want), "");
                    EXPECT_EQ(out.found, int64_t(want.size())) << "every match counted";
                    EXPECT_EQ(out.tasks[0], 1);
                }
            }
        }
    }
    // An expression empty everywhere steps one character at a time, a surrogate pair as one.
    CTree tree;
    const CScanOutcome out =
        Scan(tree, {{Utf8Of(u"a\U0001F600b"), Utf8}}, Req(u"x*", GrepMatchCase | GrepRegExp, GrepFormat::FileMatched));
    EXPECT_EQ(out.lines[0], (Lines{"0:", "0:", "0:"}));
}

// Matches inside context lines are counted, and not reported again: with one line after
// and no separator, matches on lines 5, 6 and 9 give line 5, line 6 once (the context line
// of 5, also matched), its own line after (7), 9 and 10, and three matches; for expressions
// and fuzzy patterns.
TEST(GrepFileScan, MatchesInContextLinesAreCounted)
{
    std::u16string text;
    for (int line = 0; line < 12; ++line)
        text += line == 5 || line == 6 || line == 9 ? u"has needle\n" : u"plain\n";
    for (const uint64_t kind : {GrepRegExp, GrepFuzzy}) {
        SCOPED_TRACE(kind == GrepRegExp ? "expression" : "fuzzy");
        CScanRequest request = Req(u"needle", GrepMatchCase | kind, GrepFormat::FileAndLine);
        request.after = 1;
        CTree tree;
        const CScanOutcome out = Scan(tree, {{Utf8Of(text), Utf8}}, request);
        EXPECT_EQ(out.lines[0], (Lines{"5:has needle", "6:has needle", "7:plain", "9:has needle", "10:plain"}));
        EXPECT_EQ(out.found, 3);
    }
}

// The edge cases of the fuzzy scan: edits, two matches on a line in every format, the
// overlap that finds a match across a view cut without a line end, format 1 over several
// views, the match limit, case, a converted page, context lines.
TEST(GrepFileScan, FuzzyEdgeCases)
{
    std::string views;  // three views of 16 KiB: "hay" lines, then a match in the last
    while (views.size() < 40000)
        views += "hay hay\n";
    views += "needle 42\n";
    std::string across(16380, 'z');  // "needle" over the first view's end, no line end before it
    across += "needle zz\n";
    const CEdgeRow cases[] = {
        {"one edit of five units", "hello\nhallo\nhxllo world\nxyz\n", Req(u"hello", GrepMatchCase | GrepFuzzy),
         {"0:hello", "1:hallo", "2:hxllo"}, 1},
        {"two matches on a line: format 4 lists both", "hello hallo\nhello",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::FileLineMatched), {"0:hello", "0:hallo", "1:hello"}, 1},
        {"two matches on a line: format 0 lists the line once", "hello hallo\nhello",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::FileAndLine), {"0:hello hallo", "1:hello"}, 1},
        {"two matches on a line: format 2", "hello hallo",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::LineOnly), {"0:hello hallo"}, 1},
        {"two matches on a line: format 3", "hello hallo",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::MatchedOnly), {"0:hello", "0:hallo"}, 1},
        {"two matches on a line: format 5", "hello hallo",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::FileMatched), {"0:hello", "0:hallo"}, 1},
        {"two matches on a line: format 6", "hello hallo",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::FileLineTruncated), {"0:hello hallo"}, 1},
        {"a match in the third view keeps its line number", views,
         Req(u"needle", GrepMatchCase | GrepFuzzy, GrepFormat::FileLineMatched), {"5000:needle"}, 1},
        {"a match across a view cut with no line end near it", across,
         Req(u"needle", GrepMatchCase | GrepFuzzy, GrepFormat::FileMatched), {"0:needle"}, 1},
        {"format 1 over several views: one line", views + views,
         Req(u"needle", GrepMatchCase | GrepFuzzy, GrepFormat::FileNamesOnly), {"0:"}, 0},
        {"the match limit", "hello hallo hullo",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::FileMatched).Max(2),
         {"0:hello", "0:hallo", "* R/f0.txt: *** "}, StatusGrepMatchLimit},
        {"case ignored", "HELLO\nhello", Req(u"hello", GrepFuzzy, GrepFormat::FileMatched), {"0:HELLO", "0:hello"}, 1},
        {"case matched", "HELLO\nhello", Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::FileMatched),
         {"0:hello"}, 1},
        {"context lines around a match", "a\nb\nhello\nc\nd\n",
         Req(u"hello", GrepMatchCase | GrepFuzzy, GrepFormat::FileAndLine).Context(1, 1),
         {"* --", "1:b", "2:hello", "3:c"}, 1},
        {"no match", "abc\ndef\n", Req(u"needle", GrepMatchCase | GrepFuzzy), {}, 1},
    };
    ExpectRows(cases, [] {});
    // A file in 1252 takes the convert route: the match shows decoded.
    CTree tree;
    const CScanOutcome out = Scan(tree, {{Encode(u"caf\u00e9 olé\nx\n", W1252, false), W1252}},
                                  Req(u"caf\u00e9", GrepMatchCase | GrepFuzzy, GrepFormat::FileMatched));
    ASSERT_EQ(out.lines[0].size(), 1u);
    EXPECT_EQ(out.lines[0][0], "0:" + Narrow(u"caf\u00e9"));
}

namespace {

// The seeded fuzzy model check: random files in 4 encodings and 7 formats, views of 4 KiB
// (some files of several pieces of 64 Ki units in one view of 1 MiB), against one fuzzy run
// over the whole text; the matches compared. With marks, the whole matches carry runs of up
// to 40 combining marks after their letters (not in 1252, not in format 6, whose lines stay
// short), so that a treatment stripping marks makes a match's units far more than the
// pattern and its edits.
int FuzzyModelCheck(uint32_t seed, int rounds, bool marks, const std::vector<std::u16string>* clusters = nullptr)
{
    const CEncoding encodings[] = {{Utf8, false, u"\u00e9\u00c9\u044f\u042f"}, {Le, true, u"\u00e9\u044f\u042f"},
                                   {Be, true, u"\u00e9\u00c9"}, {W1252, false, u"\u00e9\u00c9"}};
    const char16_t* patterns[] = {u"abxy", u"needle12", u"xyab", u"a\u00e9ba", u"bbbbb"};
    std::mt19937 random(seed);
    int compared = 0;
    for (int round = 0; round < rounds; ++round) {
        const CEncoding& enc = encodings[round % 4];
        // With marks every format but 6 (whose lines stay short): whole lines longer than a
        // view (formats 0 and 2) and the matched texts.
        const uint8_t format = marks ? uint8_t(random() % 6) : uint8_t(random() % 7);
        std::u16string alphabet = u"abAB  xy";
        alphabet += enc.extra;
        const bool markRuns = marks && enc.cp != W1252 && format != 6;  // format 6 keeps lines short
        std::u16string text;
        const bool pieces = round % 10 == 9;
        const size_t units = pieces ? 150000 + random() % 150000 : 200 + random() % 40000;
        // Lines longer than a view (cut with an overlap) in every fifth round, every second
        // with marks.
        const size_t longest = format == 6 ? 30 : round % (marks ? 2 : 5) == 0 ? 9000 : 600;
        size_t lineLength = 0;
        while (text.size() < units) {
            const unsigned pick = random() % 60;
            if (pick < 3 || lineLength >= longest) {
                text += pick == 0 ? u"\r\n" : pick == 1 ? u"\r" : u"\n";
                lineLength = 0;
            } else if (pick == 3 || (markRuns && pick < 6)) {
                // Whole matches among the near ones.
                for (const char16_t c : std::u16string_view(u"needle12")) {
                    text += c;
                    const size_t run = markRuns ? random() % 41 : 0;
                    text.append(run, u'\u0301');
                    lineLength += 1 + run;
                }
            } else if (clusters && enc.cp != W1252 && pick < 12) {
                // A character of several units (a tone, keycap, joined emoji, a pair).
                const std::u16string& c = (*clusters)[random() % clusters->size()];
                text += c;
                lineLength += c.size();
            } else {
                text += alphabet[random() % alphabet.size()];
                ++lineLength;
            }
        }
        const std::u16string pattern = patterns[random() % std::size(patterns)];
        CScanRequest request = Req(pattern, (random() % 2 ? GrepMatchCase : 0) | GrepFuzzy, format);
        request.largestView = pieces ? 1 << 20 : 4096;
        const std::string bytes = Encode(text, enc.cp, enc.signature);
        CTree tree;
        const CScanOutcome out = Scan(tree, {{bytes, enc.cp}}, request);
        SCOPED_TRACE("round " + std::to_string(round) + " code page " + std::to_string(enc.cp) + " format " +
                     std::to_string(format) + " pattern " + Narrow(pattern));
        const Lines want = FuzzyReference(text, pattern, request.flags, format);
        EXPECT_EQ(FirstDifference(out.lines[0], want), "") << DebugTail(text);
        if (::testing::Test::HasFailure())
            break;
        compared += int(want.size());
    }
    return compared;
}

// The host's fuzzy settings of one test, restored after it.
struct CFuzzySettings {
    CFuzzyCore saved = g_HostFuzzy;
    ~CFuzzySettings() { g_HostFuzzy = saved; }
};

}  // namespace

// Seeded files in UTF-8, UTF-16 LE and BE and 1252 with views of 4 KiB (and some of 1 MiB
// holding several of the matcher's pieces), lines longer than a view among them, seeded
// fuzzy patterns with and without case: the result lines of every format equal those of the
// fuzzy matcher run once over the whole text.
TEST(GrepFileScan, FuzzyMatchesAReferenceOverTheWholeText)
{
    EXPECT_GT(FuzzyModelCheck(1717, 120, false), 1000);
}

// The same with the text treated: marks stripped (0x01), the fuzzy option 0x02 and a
// "treat as" item ("\u00df" as "ss", a character the texts do not hold): a match's units
// have no bound, the overlap of a cut grows with them.
TEST(GrepFileScan, FuzzyOverTreatedTextMatchesAReference)
{
    CFuzzySettings settings;
    g_HostFuzzy.m_nFlags = 0x4000 | 0x01 | 0x02;
    g_HostFuzzy.m_CCArray.resize(1);
    g_HostFuzzy.m_CCArray[0].Set(-1, -1, nullptr, u"\u00df", u"ss", false, true);
    ASSERT_TRUE(g_HostFuzzy.NeedTreat());
    EXPECT_GT(FuzzyModelCheck(1718, 40, true), 300);
}

// Characters of several units (letters with tones and keycaps, joined emoji, flags, pairs),
// marks ignored and a "treat as" item: whole characters at every view and cut, as over the
// whole text.
TEST(GrepFileScan, FuzzyOverCharactersOfSeveralUnitsMatchesAReference)
{
    CFuzzySettings settings;
    g_HostFuzzy.m_nFlags = 0x4000 | 0x01;
    g_HostFuzzy.m_CCArray.resize(1);
    g_HostFuzzy.m_CCArray[0].Set(-1, -1, nullptr, u"\u00df", u"ss", false, true);
    const std::vector<std::u16string> clusters = {u"a\U0001F3FD", u"e\u20E3", u"\U0001F44D\U0001F3FD",
                                                  u"\U0001F468\u200D\U0001F469", u"\U0001F1EB\U0001F1F7",
                                                  u"\U0001F600", u"b\uFE0F", u"\u00df"};
    EXPECT_GT(FuzzyModelCheck(1719, 40, false, &clusters), 300);
}

// A whole match of 8 letters with 30 marks after each in a line longer than the view, cut
// at many places near the view's end: found once, whole, as over the whole text, and its
// whole line shown in formats 0 and 2 (UTF-8, UTF-16 LE and BE).
TEST(GrepFileScan, FuzzyMatchWithManyMarksAtAViewCut)
{
    CFuzzySettings settings;
    g_HostFuzzy.m_nFlags = 0x4000 | 0x01;
    std::u16string match;
    for (const char16_t c : std::u16string_view(u"abcdefgh")) {
        match += c;
        match.append(30, u'\u0301');
    }
    int compared = 0;
    for (const uint32_t cp : {Utf8, Le, Be}) {
        for (const uint8_t format : {uint8_t(0), uint8_t(2), uint8_t(3), uint8_t(4), uint8_t(5)}) {
            for (size_t at = 1700; at <= 4000; at += 50) {
                std::u16string text(at, u'x');
                text += match;
                text.append(3000, u'y');
                CScanRequest request = Req(u"abcdefgh", GrepFuzzy, format);
                request.largestView = 4096;
                CTree tree;
                const CScanOutcome out = Scan(tree, {{Encode(text, cp, cp == Le), cp}}, request);
                SCOPED_TRACE("code page " + std::to_string(cp) + " format " + std::to_string(format) + " at " +
                             std::to_string(at));
                const Lines want = FuzzyReference(text, u"abcdefgh", request.flags, format);
                ASSERT_EQ(want.size(), 1u);
                ASSERT_EQ(FirstDifference(out.lines[0], want), "");
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 3 * 5 * 47);
}

// Numbers, plain finds and expressions whose text crosses a view cut: a number with a digit,
// '-', ',', '.', CR, LF or CR LF in it, among multi-byte characters, over lines and over one
// long line (the fixed cut), in UTF-8, UTF-16 and 1252, with views of 4 and 8 KiB and with the
// fixed cut at half the view as a view of 128 MiB has it for bytes: the lines of a scan of
// the whole text (an expression over one long line too: its views overlap by what a match
// reads).
TEST(GrepFileScan, MatchesAndNumbersAcrossAViewCut)
{
    const char16_t* const separators[] = {u"5", u"-", u",", u".", u"\r", u"\n", u"\r\n"};
    struct {
        const char* name;
        uint32_t cp;
        int64_t view, fixedCut, piece;
    } routes[] = {{"UTF-8, 4 KiB", Utf8, 4096, 0, 0},
                  {"UTF-8, 8 KiB", Utf8, 8192, 0, 0},
                  {"UTF-8, 8 KiB in pieces of 1 KiB", Utf8, 8192, 0, 1024},
                  {"UTF-8, the fixed cut of a large view", Utf8, 8192, 4096, 0},
                  {"UTF-16, 4 KiB", Le, 4096, 0, 0},
                  {"UTF-16, 8 KiB", Le, 8192, 0, 0},
                  {"1252, 4 KiB", W1252, 4096, 0, 0},
                  {"1252, the fixed cut of a large view", W1252, 8192, 4096, 0}};
    std::mt19937 random(1231);
    int compared = 0;
    for (const char16_t* separator : separators) {
        const std::u16string sep = separator;
        const bool lineEnd = sep[0] == u'\r' || sep[0] == u'\n';
        for (const bool oneLine : {false, true}) {
            const std::u16string number = u"12" + sep + u"345";
            std::u16string text;
            while (text.size() < 30000) {
                const unsigned pick = random() % 9;
                text += pick < 4    ? number
                        : pick == 4 ? u"\u00e9"
                        : pick == 5 ? u" "
                        : pick == 6 ? (oneLine ? u"\u00e9\u00e9" : u"\r\n")
                        : pick == 7 ? (oneLine ? u" " : u"\n")
                                    : u"-7";
            }
            CNumRange range;
            ASSERT_GT(range.ParseStringChars(u"[-500,500]", u'.', 0, 0), 0);
            const Lines wantRange = RangeMatchesLineByLine(text, range);
            CReference plain;
            plain.text = text;
            plain.format = GrepFormat::FileLineMatched;
            plain.find = lineEnd ? u"2\n3" : u"2" + sep + u"3";
            plain.anyBreaks = lineEnd;
            const Lines wantPlain = plain.Expected();
            const char16_t* const pattern = u"2\\R?[-,.5]?3";
            const Lines wantExpression =
                RegexReference(text, pattern, GrepMatchCase | GrepRegExp | GrepLiteralBreaks, GrepFormat::FileLineMatched);
            ASSERT_FALSE(wantRange.empty());
            ASSERT_FALSE(wantPlain.empty());
            ASSERT_FALSE(wantExpression.empty());
            for (const auto& route : routes) {
                SCOPED_TRACE(std::string(route.name) + ", separator " + std::to_string(int(sep.back())) +
                             (oneLine ? ", one line" : ", lines"));
                const std::vector<CScanFile> files = {{Encode(text, route.cp, false), route.cp}};
                ASSERT_GT(files[0].bytes.size(), size_t(route.view) * 3);
                for (int search = 0; search < 3; ++search) {
                    SCOPED_TRACE(search == 0 ? "number range" : search == 1 ? "plain" : "expression");
                    CScanRequest request = search == 0   ? Req(u"").Range(u"[-500,500]")
                                           : search == 1 ? Req(plain.find)
                                                         : Req(pattern, GrepMatchCase | GrepRegExp);
                    request.largestView = route.view;
                    request.fixedCut = route.cp == Le || !route.fixedCut ? 0 : route.fixedCut;
                    request.convertPiece = route.piece;
                    CTree tree;
                    const CScanOutcome out = Scan(tree, files, request);
                    ASSERT_EQ(out.lines.size(), 1u);
                    const Lines& want = search == 0 ? wantRange : search == 1 ? wantPlain : wantExpression;
                    EXPECT_EQ(FirstDifference(out.lines[0], want), "");
                    EXPECT_EQ(out.tasks[0], 1);
                    compared += int(want.size());
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

// The first match of format 1 and the match that reaches the limit end the file even when
// their line crosses the view's end; an engine that gives up ends its file with a failure
// line in words, not as fully searched, and the next file is still searched.
TEST(GrepFileScan, StopsOnALineCrossingTheViewEnd)
{
    const std::string longLine = "needle" + std::string(30000, 'x') + "\nneedle\n";
    struct {
        const char* name;
        CScanRequest request;
        Lines lines;  // each compares the start of its line
        ov::HRESULT status;
    } cases[] = {
        {"format 1: one line", Req(u"needle", GrepMatchCase, GrepFormat::FileNamesOnly), {"0:"}, 0},
        {"format 1, expression: one line",
         Req(u"needle", GrepMatchCase | GrepRegExp, GrepFormat::FileNamesOnly), {"0:"}, 0},
        {"format 1, expression without a bound: one line after the long line's notice",
         Req(u"needle.*", GrepMatchCase | GrepRegExp, GrepFormat::FileNamesOnly),
         {"* R/f0.txt: *** a line is too long", "0:"}, 0},
        {"the limit on a crossing line", Req(u"needle", GrepMatchCase, GrepFormat::FileAndLine).Max(1),
         {"0:needlexxx", "* R/f0.txt: *** "}, StatusGrepMatchLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTree tree;
        const CScanOutcome out = Scan(tree, {{longLine, Utf8}}, c.request);
        ASSERT_EQ(out.lines[0].size(), c.lines.size());
        for (size_t k = 0; k < c.lines.size(); ++k) {
            const std::string& want = c.lines[k];
            EXPECT_EQ(out.lines[0][k].substr(0, want.size()), want);
        }
        EXPECT_EQ(out.tasks[0], c.status);
    }
    // A runaway expression with a small step limit.
    CScanRequest request = Req(u"(?:a|a)*[^a]", GrepMatchCase | GrepRegExp, GrepFormat::FileLineMatched);
    request.retryLimit = 1000;
    CTree tree;
    const CScanOutcome out = Scan(tree, {{"b", Utf8}, {std::string(40, 'a'), Utf8}}, request);
    EXPECT_EQ(out.lines[0], Lines{"0:b"});
    ASSERT_EQ(out.lines[1].size(), 1u);
    EXPECT_EQ(out.lines[1][0], "* R/f1.txt: *** the expression gave up in this file (too many steps or too little "
                               "memory); matches after that point are unknown ***");
    EXPECT_EQ(out.filesDone, 2);
    EXPECT_EQ(out.tasks[0], StatusGrepExpressionGaveUp);
}

// Expressions over lines longer than a view, against one search of the whole text: views of
// 4 and 8 KiB overlap by twice what a match reads (its reach), so that matches at, across and
// past each view's end are found once and none is made up, in every text route (UTF-8 in its
// bytes, converted by lines and by whole views; UTF-16 both ways; 1252; Shift-JIS) and
// formats; look-arounds, word tests, anchors, whole words, ignored case, surrogate pairs and
// matches over line ends among lines too long to search again. Context lines (before, after
// and both, one and three lines, whole lines and the part around the match), the count and
// the part of the line around the match against the same scan in one view larger than the
// file: the same lines, numbers, texts and separators. No notice line: only an expression
// without a bound keeps the notice (and the fixed cut).
TEST(GrepFileScan, LinesLongerThanAViewAreSearchedInViewsOverlappingByTheReach)
{
    const struct {
        const char* name;
        const char16_t* pattern;
        uint64_t flags;
    } patterns[] = {
        {"classes", u"a[bc]{1,3}", GrepMatchCase},
        {"look-behind and look-ahead", u"(?<=b )a{1,2}(?!c)", GrepMatchCase},
        {"word boundaries", u"\\bab\\b", GrepMatchCase},
        {"anchors", u"^ca|bc$", GrepMatchCase},
        {"whole words", u"ab|ca", GrepMatchCase | GrepWholeWord},
        {"ignored case", u"A[B-C]\u00c9", 0},
        {"ignored case on the lower-cased copy", u"a[b-c]\u00e9", GrepMatchCase | GrepLowerCopy},
        {"a character outside ASCII", u"\u00e9.{0,4}b", GrepMatchCase},
        {"over line ends", u"[bc]\\n[ab]{1,2}", GrepMatchCase},
        {"a surrogate pair", u"\\x{1F600}[^a]", GrepMatchCase},
    };
    const struct {
        const char* name;
        uint32_t cp;
        bool unitLines, wholeViews;
    } routes[] = {{"UTF-8 in bytes", Utf8, false, false},     {"UTF-8 by lines", Utf8, true, false},
                  {"UTF-8 by whole views", Utf8, true, true}, {"UTF-16 LE", Le, false, false},
                  {"UTF-16 BE", Be, false, true},             {"1252", W1252, false, false},
                  {"Shift-JIS", Sjis, false, false}};
    // The count, the part around the match and lines with context lines (format 4 writes
    // none: its lines are the matches).
    const struct {
        uint8_t format;
        int32_t before, after;
    } shapes[] = {{GrepFormat::FileLineMatched, 2, 1},   {GrepFormat::Count, 0, 0},
                  {GrepFormat::FileLineTruncated, 0, 0}, {GrepFormat::FileAndLine, 1, 1},
                  {GrepFormat::FileLineTruncated, 1, 2}, {GrepFormat::FileAndLine, 1, 0},
                  {GrepFormat::LineOnly, 0, 1},          {GrepFormat::FileAndLine, 3, 3},
                  {GrepFormat::FileLineTruncated, 3, 0}, {GrepFormat::LineOnly, 0, 3}};
    std::mt19937 random(3517);
    int compared = 0, shaped = 0, grouped = 0;
    for (const bool lines : {false, true}) {
        for (const auto& route : routes) {
            const bool unicode = route.cp == Utf8 || route.cp == Le || route.cp == Be;
            const std::u16string text = LongLinesText(lines, unicode, route.cp == Sjis, random);
            const std::string bytes = Encode(text, route.cp, false);
            ASSERT_FALSE(bytes.empty());
            for (const auto& pattern : patterns) {
                const std::u16string_view find = pattern.pattern;
                if (!unicode && find.find(u"1F600") != find.npos)
                    continue;
                if (route.cp == Sjis && find.find_first_of(u"\u00e9\u00c9") != find.npos)
                    continue;  // not written in the page: not searched
                for (const int64_t view : {4096, 8192}) {
                    for (const uint8_t format : {GrepFormat::MatchedOnly, GrepFormat::FileAndLine}) {
                        SCOPED_TRACE(std::string(route.name) + ", " + pattern.name + (lines ? ", lines" : ", one line") +
                                     ", view " + std::to_string(view) + ", format " + std::to_string(int(format)));
                        CScanRequest request = Req(pattern.pattern, pattern.flags | GrepRegExp, format);
                        request.largestView = view;
                        request.unitLines = route.unitLines;
                        request.wholeViews = route.wholeViews;
                        CTree tree;
                        const CScanOutcome out = Scan(tree, {{bytes, route.cp}}, request);
                        const Lines want = RegexReference(text, pattern.pattern, request.flags | GrepLiteralBreaks, format);
                        EXPECT_EQ(FirstDifference(out.lines[0], want), "");
                        EXPECT_EQ(out.tasks[0], 1);
                        compared += int(want.size());
                    }
                }
                // Context lines, the count and the part of the line around each match (the
                // held lines and the carried head of a long line, a lead of hundreds of
                // units): against the same scan in one view larger than the file.
                for (const auto& shape : shapes) {
                    SCOPED_TRACE(std::string(route.name) + ", " + pattern.name + (lines ? ", lines" : ", one line") +
                                 ", format " + std::to_string(int(shape.format)) + ", context " +
                                 std::to_string(shape.before) + "/" + std::to_string(shape.after));
                    CScanRequest request = Req(pattern.pattern, pattern.flags | GrepRegExp, shape.format);
                    request.before = shape.before;
                    request.after = shape.after;
                    request.unitLines = route.unitLines;
                    request.wholeViews = route.wholeViews;
                    request.largestView = int64_t(1) << 20;
                    CTree wholeTree;
                    const CScanOutcome whole = Scan(wholeTree, {{bytes, route.cp}}, request);
                    request.largestView = 4096;
                    CTree tree;
                    const CScanOutcome out = Scan(tree, {{bytes, route.cp}}, request);
                    EXPECT_EQ(out.tasks[0], 1);
                    EXPECT_EQ(whole.tasks[0], 1);
                    for (const std::string& line : whole.lines[0])
                        EXPECT_EQ(line.find("***"), line.npos) << line;
                    EXPECT_EQ(FirstDifference(out.lines[0], whole.lines[0]), "");
                    EXPECT_EQ(out.found, whole.found);
                    shaped += int(whole.lines[0].size());
                    if (shape.before > 0 || shape.after > 0)
                        grouped += int(whole.lines[0].size());
                }
            }
        }
    }
    EXPECT_GT(compared, 50000);
    EXPECT_GT(shaped, 100000);
    EXPECT_GT(grouped, 50000);
    // Without a bound on its matches an expression still gets the notice over a line longer
    // than a view, in words, once for the file however many of its lines are too long.
    const std::u16string line = std::u16string(20000, u'a') + u"b\n";
    for (const auto& shape : shapes) {
        SCOPED_TRACE("format " + std::to_string(int(shape.format)) + ", context " + std::to_string(shape.before) +
                     "/" + std::to_string(shape.after));
        CScanRequest request = Req(u"a+b", GrepMatchCase | GrepRegExp, shape.format);
        request.before = shape.before;
        request.after = shape.after;
        request.largestView = 4096;
        CTree tree;
        const CScanOutcome out = Scan(tree, {{Encode(line + u"ab\n" + line + line, Utf8, false), Utf8}}, request);
        ASSERT_FALSE(out.lines[0].empty());
        EXPECT_EQ(out.lines[0][0], "* R/f0.txt: *** a line is too long to search whole; a match across its cut is "
                                   "not found, and one beside the cut may be false (an anchor or word test) ***");
        EXPECT_EQ(std::count_if(out.lines[0].begin(), out.lines[0].end(),
                                [](const std::string& l) { return l.find("too long") != l.npos; }),
                  1);
    }
}

namespace {

// Filler of a long line: none of the letters the overlap's expressions look for.
std::u16string Filler(size_t n, std::mt19937& random)
{
    static constexpr char16_t Units[] = u"xyz ";
    std::u16string text;
    for (size_t i = 0; i < n; ++i)
        text += Units[random() % 4];
    return text;
}

// A match of each of the overlap's expressions from every period-th unit of line from first
// on: "b ab" and, 65 units of filler after its last "b", a "c".
void PutMatches(std::u16string& line, size_t first, size_t period)
{
    for (size_t o = first; o + 80 < line.size(); o += period) {
        line.replace(o, 4, u"b ab");
        line[o + 69] = u'c';
    }
}

}  // namespace

// What a view hands the next one when the next begins inside what it read: a line longer than
// a view searched in views of 4 KiB overlapping by twice the expression's reach, with matches
// at every distance from the overlap's start and end, a line end swept across the overlap (the
// line after it long too), and many short lines after a long line. Context lines before, after
// and both (one and three lines, whole lines and the part around the match), whole lines, the
// part around the match, the matches and the count: the same lines, numbers, texts, separators
// and count as one view larger than the file, for an expression over a line end, one with
// look-arounds and one whose reach is longer than the part shown around a match; in UTF-8,
// UTF-16 and 1252.
TEST(GrepFileScan, StatesCarriedAcrossTheOverlapOfALongLineEqualOneView)
{
    const struct {
        uint8_t format;
        int32_t before, after;
    } shapes[] = {{GrepFormat::FileAndLine, 1, 0},       {GrepFormat::FileAndLine, 0, 1},
                  {GrepFormat::FileAndLine, 3, 3},       {GrepFormat::LineOnly, 1, 1},
                  {GrepFormat::LineOnly, 0, 3},          {GrepFormat::FileLineTruncated, 3, 0},
                  {GrepFormat::FileLineTruncated, 1, 2}, {GrepFormat::FileLineTruncated, 0, 0},
                  {GrepFormat::FileAndLine, 0, 0},       {GrepFormat::Count, 0, 0},
                  {GrepFormat::FileLineMatched, 0, 0}};
    const struct {
        const char* name;
        uint32_t cp;
        int64_t unitBytes;
    } routes[] = {{"UTF-8", Utf8, 1}, {"UTF-16 LE", Le, 2}, {"1252", W1252, 1}};
    const char16_t* const patterns[] = {u"[bc]\\n[ab]{1,2}", u"(?<=b )a{1,2}(?!c)", u"b[xyz ]{60,70}c"};
    enum class Layout { MatchesAtEveryPhase, FirstMatchInTheOverlap, LineEndInTheOverlap, ShortLinesAfterALongOne };
    const Layout layouts[] = {Layout::MatchesAtEveryPhase, Layout::FirstMatchInTheOverlap,
                              Layout::LineEndInTheOverlap, Layout::ShortLinesAfterALongOne};
    const char* const layoutNames[] = {"matches at every phase", "a line's first match in the overlap",
                                       "a line end in the overlap", "short lines after a long one"};
    constexpr int64_t View = 4096;
    constexpr size_t Period = 211;
    // One folder for every scan, its file removed before the next is written (a file cut to
    // nothing and written again is written through to the disk on close).
    const CTree tree;
    const std::string path = tree.Root() + "/f0.txt";
    int64_t compared = 0, texts = 0;
    for (const auto& route : routes) {
        // The last unit a view of the long line holds (each view's searched text ends there
        // or before), and the most an overlap reaches back from it: twice the reach and two
        // units, a unit of byte text counting as up to four bytes.
        const int64_t most = View / route.unitBytes - 1;
        for (const char16_t* pattern : patterns) {
            const uint64_t flags = GrepMatchCase | GrepRegExp;
            const int64_t reach = ov::RegexReach(pattern, false, RegexEngineOfFlags(flags) == 2);
            ASSERT_GT(reach, 0);
            const int64_t back = 2 * (reach + 2) * (route.unitBytes == 1 ? 4 : 1) + 16;
            for (const Layout layout : layouts) {
                // The swept offset: the phase of the matches, or where the line's first match,
                // the line end or the long line's end lies.
                int64_t from = 0, to = int64_t(Period), step = 11;
                if (layout == Layout::LineEndInTheOverlap || layout == Layout::FirstMatchInTheOverlap) {
                    from = std::max<int64_t>(most - back, 1);
                    to = most + 16;
                    step = std::max<int64_t>((to - from) / 30, 1);
                } else if (layout == Layout::ShortLinesAfterALongOne) {
                    from = 0;
                    to = most;
                    step = most / 23;
                }
                for (int64_t k = from; k < to; k += step) {
                    std::mt19937 random(uint32_t(k) * 31 + 7);
                    std::u16string text;
                    if (layout == Layout::MatchesAtEveryPhase) {
                        std::u16string first = Filler(9000, random), second = Filler(5000, random);
                        PutMatches(first, size_t(k), Period);
                        PutMatches(second, 500, Period);
                        first.back() = u'b';
                        second.front() = u'a';
                        text = u"b ab\nxyz\nb\n" + first + u"\nxy b ab\n" + second + u"\nab\n";
                    } else if (layout == Layout::FirstMatchInTheOverlap) {
                        std::u16string line = Filler(9000, random);
                        PutMatches(line, size_t(k), Period);
                        text = line + u"\nb ab\nxyz";
                    } else if (layout == Layout::LineEndInTheOverlap) {
                        std::u16string first = Filler(size_t(k), random), second = Filler(6000, random);
                        PutMatches(first, 17, Period);
                        PutMatches(second, 3, Period);
                        first.back() = u'b';
                        second.front() = u'a';
                        text = first + u"\n" + second + u"\nb ab\nxyz";
                    } else {
                        std::u16string first = Filler(size_t(2 * most + k), random);
                        PutMatches(first, 5, Period);
                        first.back() = u'b';
                        text = first;
                        for (int i = 0; i < 200; ++i)
                            text += i % 3 == 0 ? u"\nab b ab" : i % 3 == 1 ? u"\nxyz" : u"\nb";
                    }
                    const std::string bytes = Encode(text, route.cp, false);
                    ++texts;
                    for (const auto& shape : shapes) {
                        SCOPED_TRACE(std::string(route.name) + ", " + Narrow(pattern) + ", " +
                                     layoutNames[int(layout)] + " " + std::to_string(k) + ", format " +
                                     std::to_string(int(shape.format)) + ", context " + std::to_string(shape.before) +
                                     "/" + std::to_string(shape.after));
                        CScanRequest request = Req(pattern, flags, shape.format);
                        if (shape.before > 0 || shape.after > 0)
                            request.Context(shape.before, shape.after);
                        request.largestView = int64_t(1) << 20;
                        const CScanOutcome whole = Scan(tree, {{bytes, route.cp}}, request);
                        ::unlink(path.c_str());
                        request.largestView = View;
                        const CScanOutcome out = Scan(tree, {{bytes, route.cp}}, request);
                        ::unlink(path.c_str());
                        ASSERT_EQ(FirstDifference(out.lines[0], whole.lines[0]), "");
                        EXPECT_EQ(out.found, whole.found);
                        EXPECT_EQ(out.tasks[0], 1);
                        EXPECT_EQ(whole.tasks[0], 1);
                        compared += int64_t(whole.lines[0].size());
                    }
                }
            }
        }
    }
    EXPECT_GT(texts, 800);
    EXPECT_GT(compared, 50000);
}

// Seeded texts of long lines (3,000 to 12,000 units) among short ones, line ends LF, CR LF and
// CR, in UTF-8 (its bytes, by lines, by whole views), UTF-16 both ways, 1252 and Shift-JIS,
// searched in views of 4 and 8 KiB for expressions with a bound on what a match reads and for
// plain strings, in every format, with context lines before and after drawn in the formats
// that write them, whole words, ignored case and a match limit at times: the same lines,
// numbers, texts, separators, count and status as one view larger than the file, and no
// notice line.
TEST(GrepFileScan, SeededTextsOfLongAndShortLinesEqualOneViewLargerThanTheFile)
{
    const struct {
        uint32_t cp;
        bool unitLines, wholeViews;
    } routes[] = {{Utf8, false, false}, {Utf8, true, false}, {Utf8, true, true}, {Le, false, false},
                  {Be, false, true},    {W1252, false, false}, {Sjis, false, false}};
    // Ignoring case, a character of an expression may take three of the text: the longest
    // expression's reach would then pass what an overlap of a view of 4 KiB of UTF-8 may take
    // (a quarter of the view, four bytes a unit), which keeps the notice.
    const struct {
        const char16_t* find;
        bool expression, caseless;
    } finds[] = {{u"a[bc]{1,3}", true, true},     {u"(?<=b )a{1,2}(?!c)", true, true},
                 {u"[bc]\\n[ab]{1,2}", true, true}, {u"\\bab\\b", true, true},
                 {u"^ca|bc$", true, true},        {u"b[xyz ]{20,40}c", true, false},
                 {u"c\\r?\\n\\r?\\n?a", true, true}, {u"ab", false, true},
                 {u"b a", false, true},           {u"bca", false, true}};
    const uint8_t contextFormats[] = {GrepFormat::FileAndLine, GrepFormat::LineOnly, GrepFormat::FileLineTruncated};
    const CTree tree;
    const std::string path = tree.Root() + "/f0.txt";
    int64_t compared = 0, grouped = 0;
    // Seeds whose rounds found a line reported twice across an overlap, a whole word false
    // at a view's end, a part shown twice.
    for (const unsigned seed : {1u, 6u, 12u}) {
        std::mt19937 random(seed);
        for (int round = 0; round < 1400; ++round) {
            const auto& route = routes[size_t(round) % std::size(routes)];
            const auto& find = finds[size_t(round / int(std::size(routes))) % std::size(finds)];
            const bool unicode = route.cp == Utf8 || route.cp == Le || route.cp == Be;
            const std::u16string alphabet = route.cp == Sjis ? u"abcxyz   \u3042" : u"abcxyz   \u00e9";
            const std::u16string text = SeededLongAndShortLines(random, alphabet, unicode);
            // Half the rounds in a format that writes context lines.
            const uint8_t format = random() % 2 ? contextFormats[random() % 3] : uint8_t(random() % 8);
            CScanRequest request =
                Req(find.find,
                    (find.caseless && random() % 3 == 0 ? 0 : GrepMatchCase) | (find.expression ? GrepRegExp : 0),
                    format);
            if (random() % 5 == 0)
                request.flags |= GrepWholeWord;
            if (std::find(std::begin(contextFormats), std::end(contextFormats), format) != std::end(contextFormats) &&
                random() % 4 != 0)
                request.Context(int32_t(random() % 4), int32_t(random() % 4));
            if (random() % 6 == 0)
                request.Max(1 + random() % 20);
            request.unitLines = route.unitLines;
            request.wholeViews = route.wholeViews;
            const int64_t view = random() % 2 == 0 ? 4096 : 8192;
            SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", code page " +
                         std::to_string(route.cp) + ", " + Narrow(find.find) + ", flags " +
                         std::to_string(request.flags) + ", format " + std::to_string(int(format)) + ", context " +
                         std::to_string(request.before) + "/" + std::to_string(request.after) + ", limit " +
                         std::to_string(request.maxFound) + ", view " + std::to_string(view));
            const std::string bytes = Encode(text, route.cp, false);
            ASSERT_FALSE(bytes.empty());
            request.largestView = int64_t(1) << 20;
            const CScanOutcome whole = Scan(tree, {{bytes, route.cp}}, request);
            ::unlink(path.c_str());
            request.largestView = view;
            const CScanOutcome out = Scan(tree, {{bytes, route.cp}}, request);
            ::unlink(path.c_str());
            for (const std::string& line : out.lines[0])
                ASSERT_EQ(line.find("too long"), line.npos) << line.substr(0, 200);
            ASSERT_EQ(FirstDifference(out.lines[0], whole.lines[0]), "");
            EXPECT_EQ(out.found, whole.found);
            EXPECT_EQ(out.tasks[0], whole.tasks[0]);
            compared += int64_t(whole.lines[0].size());
            if (request.before > 0 || request.after > 0)
                grouped += int64_t(whole.lines[0].size());
        }
    }
    EXPECT_GT(compared, 50000);
    EXPECT_GT(grouped, 8000);
}

// Whole words over a line longer than a view, whose views overlap by the find length: the
// line runs "xab  abx" again and again, so that an "ab" ending at a view's end has a space
// before it and a word unit after it in the next view, and one at the next view's start a word
// unit before it in the view before; only the whole words at the line's end and on the next
// line are found, in UTF-16, UTF-8, 1252 and Shift-JIS, views of 4 and 8 KiB, at every phase
// of the run against the views. A find one unit long (no overlap at all: the cut inside the
// line is known without one) too, and one of a surrogate pair in UTF-16 and UTF-8, held to one
// view larger than the file (the whole-word test reads single units, and a surrogate is no
// word unit: every one of its matches is a whole word).
TEST(GrepFileScan, WholeWordsAcrossTheCutOfALongLineSeeTheUnitsBesideThem)
{
    const CTree tree;
    const std::string path = tree.Root() + "/f0.txt";
    const struct {
        std::u16string find;
        std::vector<uint32_t> pages;
    } finds[] = {
        {u"ab", {Le, Utf8, W1252, Sjis}},
        {u"a", {Le, Utf8, W1252, Sjis}},
        {u"\U00010400", {Le, Utf8}},
    };
    int scanned = 0, want = 0;
    for (const auto& row : finds) {
        const std::u16string unit = u"x" + row.find + u"  " + row.find + u"x";
        for (const uint32_t cp : row.pages) {
            for (const int64_t view : {4096, 8192}) {
                for (int phase = 0; phase < 8; ++phase) {
                    SCOPED_TRACE("find " + Narrow(row.find) + ", code page " + std::to_string(cp) + ", view " +
                                 std::to_string(view) + ", phase " + std::to_string(phase));
                    std::u16string text(size_t(phase), u'x');
                    while (text.size() < 12000)
                        text += unit;
                    text += u" " + row.find + u"\n" + row.find;
                    for (const uint64_t caseFlag : {GrepMatchCase, uint64_t(0)}) {
                        CScanRequest request = Req(row.find, caseFlag | GrepWholeWord, GrepFormat::FileLineMatched);
                        request.largestView = view;
                        const CScanOutcome out = Scan(tree, {{Encode(text, cp, false), cp}}, request);
                        ::unlink(path.c_str());
                        if (row.find[0] >= 0xD800 && row.find[0] < 0xE000) {
                            request.largestView = int64_t(1) << 20;
                            const CScanOutcome whole = Scan(tree, {{Encode(text, cp, false), cp}}, request);
                            ::unlink(path.c_str());
                            EXPECT_EQ(out.lines, whole.lines);
                            EXPECT_EQ(out.found, whole.found);
                            EXPECT_GT(whole.found, 2000);
                        } else {
                            EXPECT_EQ(out.lines[0], (Lines{"0:" + Narrow(row.find), "1:" + Narrow(row.find)}));
                            EXPECT_EQ(out.found, 2);
                        }
                        ++scanned;
                    }
                    want += 2;
                }
            }
        }
    }
    EXPECT_EQ(scanned, want);
    EXPECT_EQ(want, 128 * 2 + 64);
}

// A lone surrogate half over a UTF-16 line of pairs longer than a view: a view cut between
// the halves of a pair never lets the low half at the next view's start, or the high half at
// the view's end, pass for a lone one. Only the lone halves at the line's end and on the next
// line are found, views of 4 and 8 KiB, at every phase of the pairs against the views, with
// and without match case, as one view larger than the file finds them.
TEST(GrepFileScan, ALoneHalfAcrossTheCutOfALongLineOfPairsMatchesOnlyALoneHalf)
{
    const CTree tree;
    const std::string path = tree.Root() + "/f0.txt";
    const struct {
        std::u16string find;
        int64_t found;
    } finds[] = {{u"\xDC00", 2}, {u"\xD801", 1}, {u"\xDC00\xD801", 0}};
    int scanned = 0;
    for (const auto& row : finds) {
        for (const int64_t view : {int64_t(4096), int64_t(8192), int64_t(1) << 20}) {
            for (int phase = 0; phase < 8; ++phase) {
                SCOPED_TRACE("find of " + std::to_string(row.find.size()) + " units, view " + std::to_string(view) +
                             ", phase " + std::to_string(phase));
                std::u16string text(size_t(phase), u'x');
                while (text.size() < 12000)
                    text += u"\U00010400";
                text += u" \xDC00 \xD801\n\xDC00";
                for (const uint64_t caseFlag : {GrepMatchCase, uint64_t(0)}) {
                    CScanRequest request = Req(row.find, caseFlag, GrepFormat::FileLineMatched);
                    request.largestView = view;
                    const CScanOutcome out = Scan(tree, {{Encode(text, Le, false), Le}}, request);
                    ::unlink(path.c_str());
                    EXPECT_EQ(out.found, row.found);
                    ++scanned;
                }
            }
        }
    }
    EXPECT_EQ(scanned, 3 * 3 * 8 * 2);
}

// Multi-byte pages cut inside a line longer than a view: the cut moves to a character
// boundary with enough overlap, so every match of a seeded long line is found once (an
// expression's too, its views overlapping by what a match reads). GB18030
// (four-byte characters with bytes 0x30-0x39), EUC-JP, Shift-JIS.
TEST(GrepFileScan, MultiByteCutsKeepCharacters)
{
    const struct {
        uint32_t cp;
        std::u16string alphabet;
        std::u16string find;
    } pages[] = {
        {54936, u"\U00020000\U00020001\u00e9a", u"\U00020001a"},
        {54936, u"\U00020000\U00020001", u"\U00020001\U00020000"},
        {51932, u"\u4e9c\u3042a", u"\u3042a"},
        {Sjis, u"\u4e9c\u3042a", u"\u3042a"},
    };
    std::mt19937 random(5210);
    for (const auto& page : pages) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("code page " + std::to_string(page.cp) + " round " + std::to_string(round));
            std::u16string text;
            std::vector<std::u16string> characters;  // surrogate pairs kept whole
            for (size_t at = 0; at < page.alphabet.size(); ++at) {
                const bool pair = page.alphabet[at] >= 0xD800 && page.alphabet[at] < 0xDC00;
                characters.push_back(page.alphabet.substr(at, pair ? 2 : 1));
                at += pair;
            }
            while (text.size() < 30000)
                text += characters[random() % characters.size()];
            text += u"\n";
            const std::string bytes = Encode(text, page.cp, false);
            ASSERT_FALSE(bytes.empty());
            size_t want = 0;
            for (size_t at = 0; (at = text.find(page.find, at)) != std::u16string::npos; at += page.find.size())
                ++want;
            for (const uint64_t flags : {GrepMatchCase, uint64_t(0), GrepMatchCase | GrepRegExp}) {
                const CScanRequest request = Req(page.find, flags, GrepFormat::MatchedOnly);
                CTree tree;
                const CScanOutcome out = Scan(tree, {{bytes, page.cp}}, request);
                // An expression over a line longer than a view too: its views overlap by
                // what a match reads, with no notice.
                const size_t got = WithoutNotices(out.lines[0]).size();
                EXPECT_EQ(got, want) << "flags " << flags;
                EXPECT_EQ(out.lines[0].size(), got) << "flags " << flags;
                for (const std::string& line : WithoutNotices(out.lines[0]))
                    EXPECT_EQ(line, "0:" + Narrow(page.find));
            }
        }
    }
}

// Lines after a match are written whole when they lie past the end of the view holding the
// match: the match stands at every line around the first view's cut of a file of several views.
TEST(GrepFileScan, LinesAfterAMatchNearAViewsEndAreWrittenFromTheNextView)
{
    for (int at = 395; at <= 412; ++at) {
        SCOPED_TRACE(at);
        std::string bytes;
        // The separator stands before the group: lines before it were left out.
        std::vector<std::string> want = {"* --"};
        for (int line = 0; line < 1200; ++line) {
            const std::string text = line == at ? "m" : "x" + std::to_string(line) + std::string(8 - std::to_string(line).size(), 'x');
            bytes += text + "\n";
            if (line >= at && line <= at + 3)
                want.push_back(std::to_string(line) + ":" + text);
        }
        CScanRequest request = Req(u"m", GrepMatchCase, GrepFormat::FileAndLine).Context(0, 3);
        request.largestView = 4096;
        CTree tree;
        const CScanOutcome out = Scan(tree, {{bytes, Utf8}}, request);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0], want);
    }
}

namespace {

// The lines of a whole text (CR LF, a lone CR or an LF ends one; no line after a final line
// end), as [start, end) units.
std::vector<std::pair<size_t, size_t>> TextLines(const std::u16string& text)
{
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.push_back({start, i});
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back({start, text.size()});
    return lines;
}

// The result lines of a context run over the whole text, written independently of the scan:
// every line holding the marker is matched; each line within before and after lines of a
// match is written once, in order, as "line:text", a separator line "* --" before every group
// that does not follow the last line written (the first group too, unless it starts at line
// 0). Lines are shorter than format 6's reach, so every format shows them whole.
// With a limit, only that many matched lines are taken.
Lines ContextReference(const std::u16string& text, const std::u16string& marker, int before, int after,
                       int64_t& matched, int64_t limit = 0)
{
    const auto lines = TextLines(text);
    std::vector<bool> shown(lines.size(), false);
    matched = 0;
    for (size_t k = 0; k < lines.size() && (limit == 0 || matched < limit); ++k) {
        const std::u16string line = text.substr(lines[k].first, lines[k].second - lines[k].first);
        if (line.find(marker) == std::u16string::npos)
            continue;
        ++matched;
        for (size_t i = k >= size_t(before) ? k - size_t(before) : 0; i <= std::min(lines.size() - 1, k + size_t(after));
             ++i)
            shown[i] = true;
    }
    Lines out;
    int64_t last = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!shown[i])
            continue;
        if (int64_t(i) != last + 1)
            out.push_back("* --");
        out.push_back(std::to_string(i) + ":" + Narrow(text.substr(lines[i].first, lines[i].second - lines[i].first)));
        last = int64_t(i);
    }
    return out;
}

// Without context lines: the reference's matched lines of the marker " mq 5 " alone, without
// separators (format 2 counts no lines).
Lines MatchedLinesReference(const std::u16string& text, uint8_t format, int64_t& matched)
{
    Lines want;
    for (const std::string& line : ContextReference(text, u" mq 5 ", 0, 0, matched))
        if (line != "* --")
            want.push_back(format == GrepFormat::LineOnly ? "0" + line.substr(line.find(':')) : line);
    return want;
}

// The three scans whose views are cut in three ways (at a line end or with an overlap, at a
// line or before a number, before the last whole line), each finding exactly the marker
// " mq 5 " in texts whose other digits are 0 to 4 and which hold no other "q".
enum class ContextScan { Plain, PlainIgnoringCase, Expression, NumberRange };

CScanRequest ContextRequest(ContextScan scan, uint8_t format, int before, int after)
{
    CScanRequest request;
    switch (scan) {
    case ContextScan::Plain:
        request = Req(u"mq 5", GrepMatchCase, format);
        break;
    case ContextScan::PlainIgnoringCase:
        request = Req(u"MQ 5", 0, format);
        break;
    case ContextScan::Expression:
        request = Req(u"mq+ [5-9]", GrepMatchCase | GrepRegExp, format);
        break;
    case ContextScan::NumberRange:
        request = Req(u"", 0, format).Range(u"[5,10)");
        break;
    }
    request.Context(before, after);
    request.largestView = 4096;
    return request;
}

const char* ContextScanName(ContextScan scan)
{
    static const char* const names[] = {"plain", "plain ignoring case", "expression", "number range"};
    return names[int(scan)];
}

// n in digits 0 to 4 (no number the range below takes).
std::u16string Base5(int n)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + n % 5));
        n /= 5;
    } while (n > 0);
    return digits;
}

struct CContextRoute {
    uint32_t cp;
    bool signature;
    const char16_t* extra;  // a character beyond ASCII the encoding holds
};

// UTF-8 searched as bytes (with and without a signature), UTF-16 both ways, a single-byte
// and two double-byte code pages converted (their views cut elsewhere in units).
const CContextRoute ContextRoutes[] = {{Utf8, false, u"\u044f"}, {Utf8, true, u"\u4e9c"}, {Le, true, u"\u00e9"},
                                       {Be, true, u"\u4e9c"},    {W1252, false, u"\u00e9"}, {Sjis, false, u"\u3042"},
                                       {936, false, u"\u4e2d"}};

}  // namespace

namespace {

// ---- the part of a line format 6 shows, over the whole text, written independently of the scan

constexpr size_t ShownReach = 100;

bool RefRegionalAt(const std::u16string& s, size_t i, size_t end)
{
    return i + 1 < end && s[i] == 0xD83C && s[i + 1] >= 0xDDE6 && s[i + 1] <= 0xDDFF;
}

// Whether unit i of the line [lineStart, end) of s lies inside the character that begins
// before it, for the characters the tests' texts hold: the second half of a surrogate pair,
// a combining acute accent, a variation selector, a joiner or what follows one, a skin tone,
// the second flag letter of a pair of them, a Hangul vowel or final after what it joins.
bool RefInside(const std::u16string& s, size_t lineStart, size_t i, size_t end)
{
    const char16_t c = s[i], before = s[i - 1];
    if (c >= 0xDC00 && c <= 0xDFFF)
        return before >= 0xD800 && before <= 0xDBFF;
    if (c == 0x0301 || c == 0xFE0F || c == 0x200D || before == 0x200D)
        return true;
    if (i + 1 < end && c == 0xD83C && s[i + 1] >= 0xDFFB && s[i + 1] <= 0xDFFF)
        return true;
    if (RefRegionalAt(s, i, end)) {
        size_t pairs = 0;
        for (size_t q = i; q >= lineStart + 2 && RefRegionalAt(s, q - 2, end); q -= 2)
            ++pairs;
        return pairs % 2 == 1;
    }
    if (c >= 0x1160 && c <= 0x11A7)
        return (before >= 0x1100 && before <= 0x115F) || (before >= 0x1160 && before <= 0x11A7) ||
               (before >= 0xAC00 && before <= 0xD7A3 && (before - 0xAC00) % 28 == 0);
    if (c >= 0x11A8 && c <= 0x11FF)
        return (before >= 0x1160 && before <= 0x11FF) || (before >= 0xAC00 && before <= 0xD7A3);
    return false;
}

// Where a shown part's end at point moves to out of a character: at most 30 units on (a run
// of marks or a joined chain longer than that is cut there), one more when that bound would
// split a surrogate pair.
template <class TString, class TInside>
size_t RefEndOutOf(const TString& line, size_t point, const TInside& inside)
{
    size_t last = point;
    while (last < line.size() && inside(last) && last - point < 30)
        ++last;
    if constexpr (sizeof(line[0]) == 2)
        if (last < line.size() && last - point == 30 && line[last] >= 0xDC00 && line[last] <= 0xDFFF &&
            line[last - 1] >= 0xD800 && line[last - 1] <= 0xDBFF)
            ++last;
    return last;
}

// The shown part [first, last) of a line of UTF-16 units (or of UTF-8 bytes with bytes)
// holding a match [m, m + n): from the line's start when the match begins at most 99 units
// (100 in the text's first line) after it, else 99 units before the match, moved forward out
// of a character; to the line's end when that is at most 100 units after the match's end,
// else 100 units after it, moved forward out of a character.
template <class TString>
std::pair<size_t, size_t> RefShownPart(const TString& line, size_t m, size_t n, bool firstLine)
{
    auto inside = [&line](size_t i) {
        if constexpr (sizeof(line[0]) == 1)
            return (uint8_t(line[i]) & 0xC0) == 0x80;
        else
            return RefInside(line, 0, i, line.size());
    };
    size_t first = 0;
    if (m > ShownReach - 1 + (firstLine ? 1 : 0)) {
        first = m - (ShownReach - 1);
        while (first < m && inside(first))
            ++first;
    }
    size_t last = line.size();
    if (line.size() - (m + n) > ShownReach) {
        last = m + n + ShownReach;
        last = RefEndOutOf(line, last, inside);
    }
    return {first, last};
}

// A context line of format 6: its first 100 units (bytes), moved forward out of a character.
template <class TString>
size_t RefContextEnd(const TString& line)
{
    if (line.size() <= ShownReach)
        return line.size();
    size_t last = ShownReach;
    if constexpr (sizeof(line[0]) == 1)
        while (last < line.size() && (uint8_t(line[last]) & 0xC0) == 0x80)
            ++last;
    else
        last = RefEndOutOf(line, last, [&line](size_t i) { return RefInside(line, 0, i, line.size()); });
    return last;
}

// The result lines of a format 6 run over the whole text: as ContextReference, with every
// matched line shown as the part around its first match (the marker's "mq 5", or its "5" for
// a number range) and every context line as its first 100 units (also a matched line that
// lies among the lines after an earlier match: it was written as one of them); bytes counts
// bytes of the UTF-8 text (a UTF-8 file searched as bytes). Without context lines, no
// separators.
Lines TruncatedReference(const std::u16string& text, const std::u16string& marker, bool numberRange, bool bytes,
                         int before, int after, int64_t& matched)
{
    const auto lines = TextLines(text);
    std::vector<bool> shown(lines.size(), false), isMatch(lines.size(), false);
    matched = 0;
    int64_t lastMatch = -1 - after;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::u16string line = text.substr(lines[k].first, lines[k].second - lines[k].first);
        if (line.find(marker) == std::u16string::npos)
            continue;
        ++matched;
        // A matched line among the lines after an earlier match was written as one of them.
        isMatch[k] = int64_t(k) - lastMatch > after;
        lastMatch = int64_t(k);
        for (size_t i = k >= size_t(before) ? k - size_t(before) : 0;
             i <= std::min(lines.size() - 1, k + size_t(after)); ++i)
            shown[i] = true;
    }
    const bool context = before > 0 || after > 0;
    Lines out;
    int64_t last = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!shown[i])
            continue;
        if (context && int64_t(i) != last + 1)
            out.push_back("* --");
        const std::u16string line = text.substr(lines[i].first, lines[i].second - lines[i].first);
        std::string part;
        if (isMatch[i]) {
            const size_t at = line.find(marker) + (numberRange ? 4 : 1);
            const size_t length = numberRange ? 1 : 4;
            if (bytes) {
                const std::string line8 = Utf8Of(line);
                const size_t at8 = Utf8Of(line.substr(0, at)).size();
                const auto [from, to] = RefShownPart(line8, at8, length, i == 0);
                part = line8.substr(from, to - from);
            } else {
                const auto [from, to] = RefShownPart(line, at, length, i == 0);
                part = Utf8Of(line.substr(from, to - from));
            }
        } else if (bytes) {
            const std::string line8 = Utf8Of(line);
            part = line8.substr(0, RefContextEnd(line8));
        } else {
            part = Utf8Of(line.substr(0, RefContextEnd(line)));
        }
        out.push_back(std::to_string(i) + ":" + part);
        last = int64_t(i);
    }
    return out;
}

// The characters of a route's texts, each whole (a marker is put between two of them): plain
// letters, spaces and digits 0 to 4, the route's character beyond ASCII, and where the
// encoding holds them a surrogate pair, flags, a joined emoji sequence, an emoji with its
// variation selector and skin tone, a letter with combining accents and Hangul jamo.
std::vector<std::u16string> TruncatedAlphabet(const CContextRoute& route)
{
    std::vector<std::u16string> characters = {u"a", u"b", u"x", u"y", u" ", u"0", u"1", u"3", u"ab", route.extra};
    if (route.cp == Utf8 || route.cp == Le || route.cp == Be) {
        characters.insert(characters.end(), {u"\U0001F600", u"\U0001F1E9\U0001F1EA",
                                     u"\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9",
                                     u"\U0001F468\u200D\U0001F469\u200D\U0001F467", u"\u2764\uFE0F",
                                     u"\U0001F44D\U0001F3FD", u"e\u0301", u"e\u0301\u0301\u0301", u"\u1100\u1161\u11A8",
                                     u"\uAC00\u11A8", u"\u044f"});
    }
    return characters;
}

// Which scans search a UTF-8 file as bytes (format 6 then counts bytes).
bool SearchesUtf8AsBytes(ContextScan scan)
{
    return scan == ContextScan::Plain || scan == ContextScan::PlainIgnoringCase;
}

CScanRequest TruncatedRequest(ContextScan scan, bool fuzzy, int before, int after, int64_t view)
{
    CScanRequest request = fuzzy ? Req(u"mq 5", GrepMatchCase | GrepFuzzy, GrepFormat::FileLineTruncated)
                                 : ContextRequest(scan, GrepFormat::FileLineTruncated, before, after);
    request.before = before;
    request.after = after;
    request.separator = before || after ? "--" : nullptr;
    request.largestView = view;
    return request;
}

// One scan of text in format 6 compared with the reference over the whole text.
void ExpectTruncatedLinesOfTheWholeText(const std::u16string& text, const CContextRoute& route, ContextScan scan,
                                        bool fuzzy, int before, int after, int64_t view)
{
    const bool bytes = route.cp == Utf8 && !fuzzy && SearchesUtf8AsBytes(scan);
    int64_t matched = 0;
    const Lines want =
        TruncatedReference(text, u" mq 5 ", !fuzzy && scan == ContextScan::NumberRange, bytes, before, after, matched);
    // One folder for all the rows of the process, the row's file removed after its scan: a
    // folder made and removed for each of the tens of thousands of rows took most of a case's
    // time on a busy disk (several times what the scans take).
    static const CTree tree;
    struct CRowFileGone {
        std::string path;
        ~CRowFileGone() { ::unlink(path.c_str()); }
    } const gone{tree.Root() + "/f0.txt"};
    const CScanOutcome out =
        Scan(tree, {{Encode(text, route.cp, route.signature), route.cp | (route.signature ? 0x20000u : 0u)}},
             TruncatedRequest(scan, fuzzy, before, after, view));
    ASSERT_EQ(out.lines.size(), 1u);
    const Lines got = WithoutLongLineNotices(out.lines[0]);
    ASSERT_EQ(FirstDifference(got, want).substr(0, 400), "");
    EXPECT_EQ(out.found, matched);
    EXPECT_EQ(out.tasks[0], 1);
}

}  // namespace

// Every line of a context group is written once across the cuts of views of 4 KiB: matches
// on every 37th, 5th or 2nd line at every offset, so that a group begins, ends or lies
// across each cut at every distance from it (lines before a match just after a cut, lines
// after one just before it, a match inside the lines after one of the view before); for
// the three ways of cutting a view, formats 0, 2 and 6, lines ending in LF, CR LF and CR,
// and every text route; in format 6 also long lines (the part around a match, and a context
// line's start, across cuts) and views of 8 KiB. The result lines equal the reference's over
// the whole text.
TEST(GrepFileScan, ContextGroupsAcrossViewCutsEqualAReferenceOfTheWholeText)
{
    const char16_t* const breaks[] = {u"\n", u"\r\n", u"\r"};
    const uint8_t formats[] = {GrepFormat::FileAndLine, GrepFormat::LineOnly, GrepFormat::FileLineTruncated};
    const std::pair<int, int> contexts[] = {{0, 3}, {3, 0}, {2, 2}, {1, 4}, {4, 1}};
    const int periods[] = {37, 5, 2};
    int rows = 0;
    for (const CContextRoute& route : ContextRoutes) {
        for (const ContextScan scan : {ContextScan::Plain, ContextScan::Expression, ContextScan::NumberRange}) {
            for (size_t b = 0; b < std::size(breaks); ++b) {
                for (int offset = 0; offset < 37; ++offset) {
                    const int period = periods[size_t(offset) % 3];
                    const uint8_t format = formats[size_t(offset + int(b)) % 3];
                    const auto [before, after] = contexts[size_t(offset + int(scan)) % std::size(contexts)];
                    const bool truncated = format == GrepFormat::FileLineTruncated;
                    std::u16string text;
                    for (int line = 0; line < 700; ++line) {
                        // In format 6 every ninth line is long (130 to 6,100 units), its
                        // match after or before the long part: lines across cuts.
                        std::u16string filler;
                        if (truncated && line % 9 == 4) {
                            const size_t length = std::initializer_list<size_t>{130, 2600, 6100}.begin()[line / 9 % 3];
                            while (filler.size() < length)
                                filler += u"ab" + std::u16string(route.extra) + u"1 3";
                        }
                        text += u"x" + Base5(line) + route.extra;
                        if (line % 18 == 4)
                            text += filler;
                        if (line % period == offset % period)
                            text += u" mq 5 ";
                        if (line % 18 == 13)
                            text += filler;
                        text += std::u16string(size_t(line * 7 % 13), u'a');
                        text += breaks[b];
                    }
                    CScanRequest request = ContextRequest(scan, format, before, after);
                    if (truncated && offset % 2 == 1)
                        request.largestView = 8192;
                    SCOPED_TRACE(std::string("code page ") + std::to_string(route.cp) + " " + ContextScanName(scan) +
                                 " break " + std::to_string(b) + " offset " + std::to_string(offset) + " format " +
                                 std::to_string(format) + " context " + std::to_string(before) + "/" +
                                 std::to_string(after) + " view " + std::to_string(request.largestView));
                    int64_t matched = 0;
                    const Lines want =
                        truncated ? TruncatedReference(text, u" mq 5 ", scan == ContextScan::NumberRange,
                                                       route.cp == Utf8 && scan == ContextScan::Plain, before, after,
                                                       matched)
                                  : ContextReference(text, u" mq 5 ", before, after, matched);
                    CTree tree;
                    const std::string bytes = Encode(text, route.cp, route.signature);
                    const CScanOutcome out =
                        Scan(tree, {{bytes, route.cp | (route.signature ? 0x20000u : 0u)}}, request);
                    ASSERT_EQ(out.lines.size(), 1u);
                    const Lines got = truncated ? WithoutLongLineNotices(out.lines[0]) : out.lines[0];
                    ASSERT_EQ(FirstDifference(got, want), "");
                    EXPECT_EQ(out.found, matched);
                    EXPECT_EQ(out.tasks[0], 1);
                    ++rows;
                }
            }
        }
    }
    EXPECT_EQ(rows, 7 * 3 * 3 * 37);
}

// Seeded files in every text route with lines of 0 to 80 units (26 in format 6; in formats 0
// and 2 at times lines longer than a view, half of them just before a matched line) ending
// in LF, CR LF or CR
// (mixed, and at times none at the file's end), markers on a seeded share of the lines (at
// times runs of them), seeded lines before and after, the three ways of cutting a view,
// formats 0, 2 and 6, views of 4 KiB (some of 1 KiB and 8 KiB), expressions over whole views
// and over picked lines: the result lines and the count equal the reference's over the
// whole text.
TEST(GrepFileScan, SeededContextLinesEqualAReferenceOfTheWholeText)
{
    const uint8_t formats[] = {GrepFormat::FileAndLine, GrepFormat::LineOnly, GrepFormat::FileLineTruncated};
    const ContextScan scans[] = {ContextScan::Plain, ContextScan::PlainIgnoringCase, ContextScan::Expression,
                                 ContextScan::NumberRange};
    std::mt19937 random(17024);
    int64_t compared = 0;
    for (int round = 0; round < 420; ++round) {
        const CContextRoute& route = ContextRoutes[size_t(round) % std::size(ContextRoutes)];
        const ContextScan scan = scans[size_t(round / int(std::size(ContextRoutes))) % std::size(scans)];
        const uint8_t format = formats[random() % 3];
        const int before = int(random() % 5), after = int(random() % 6);
        const unsigned share = 1 + random() % 30;  // in 100 lines
        const unsigned breakKind = random() % 4;    // LF, CR LF, CR, or any of them
        const bool longLines = format != GrepFormat::FileLineTruncated && random() % 3 == 0;
        std::u16string alphabet = u"abxy 01234 ";
        alphabet += route.extra;
        std::u16string text;
        const size_t units = 500 + random() % 30000;
        int run = 0;
        bool markNext = false;  // a line longer than a view is just before this one
        while (text.size() < units) {
            // Format 6 shows whole lines up to 100 units (bytes of byte text) around a match.
            size_t length = random() % 4 == 0 ? random() % (format == GrepFormat::FileLineTruncated ? 26 : 80)
                                              : random() % 20;
            // In a third of the rounds of formats 0 and 2, lines longer than a view at times.
            bool longLine = false;
            if (longLines && (random() % 40 == 0 || (markNext && random() % 2 == 0))) {
                length = 1500 + random() % 9000;
                longLine = true;
            }
            std::u16string line;
            for (size_t i = 0; i < length; ++i)
                line += alphabet[random() % alphabet.size()];
            const bool marked = markNext || run > 0 || random() % 100 < share;
            markNext = longLine && random() % 2 == 0;
            if (marked) {
                line.insert(random() % (line.size() + 1), u" mq 5 ");
                run = run > 0 ? run - 1 : random() % 8 == 0 ? int(random() % 10) : 0;
            }
            text += line;
            const unsigned kind = breakKind == 3 ? random() % 3 : breakKind;
            text += kind == 0 ? u"\n" : kind == 1 ? u"\r\n" : u"\r";
        }
        if (random() % 3 == 0) {
            // No line end after the last line.
            while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
                text.pop_back();
            text += u"y";
        }
        CScanRequest request = ContextRequest(scan, format, before, after);
        const unsigned view = random() % 6;
        request.largestView = view == 0 ? 1024 : view == 1 ? 8192 : 4096;
        if (scan == ContextScan::Expression) {
            request.wholeViews = random() % 3 == 0;
            request.unitLines = random() % 3 == 0;
        }
        SCOPED_TRACE("round " + std::to_string(round) + " code page " + std::to_string(route.cp) + " " +
                     ContextScanName(scan) + " format " + std::to_string(format) + " context " +
                     std::to_string(before) + "/" + std::to_string(after) + " view " +
                     std::to_string(request.largestView));
        int64_t matched = 0;
        Lines want;
        if (before == 0 && after == 0) {
            want = MatchedLinesReference(text, format, matched);
            request.separator = nullptr;
        } else {
            want = ContextReference(text, u" mq 5 ", before, after, matched);
        }
        CTree tree;
        const std::string bytes = Encode(text, route.cp, route.signature);
        const CScanOutcome out = Scan(tree, {{bytes, route.cp | (route.signature ? 0x20000u : 0u)}}, request);
        ASSERT_EQ(out.lines.size(), 1u);
        const Lines got = WithoutLongLineNotices(out.lines[0]);
        ASSERT_EQ(FirstDifference(got, want).substr(0, 300), "");
        EXPECT_EQ(out.found, matched);
        EXPECT_EQ(out.tasks[0], 1);
        compared += int64_t(want.size());
    }
    EXPECT_GT(compared, 20000);
    // Format 6 with lines of any length: short ones, ones of 100 to 400 units around the
    // part's reach, ones longer than a view (views of 4 and 8 KiB), of the characters of
    // several units a route holds, the match between two of them near a line's start, at
    // about 100 units, in the middle and near its end; the plain, expression, number-range
    // and fuzzy scans, with and without context lines.
    int64_t truncatedCompared = 0;
    for (int round = 0; round < 600; ++round) {
        const CContextRoute& route = ContextRoutes[size_t(round) % std::size(ContextRoutes)];
        const int scanIndex = int(random() % 5);
        const bool fuzzy = scanIndex == 4;
        const ContextScan scan = fuzzy ? ContextScan::Plain : ContextScan(scanIndex);
        const bool context = !fuzzy && random() % 2 == 0;
        const int before = context ? int(random() % 4) : 0, after = context ? int(random() % 4) : 0;
        const unsigned share = 5 + random() % 60;  // lines with a match, in 100
        const unsigned breakKind = random() % 4;
        const std::vector<std::u16string> characters = TruncatedAlphabet(route);
        std::u16string text;
        const size_t units = 2000 + random() % 40000;
        while (text.size() < units) {
            const unsigned kind = random() % 10;
            const size_t length = kind < 4   ? random() % 60
                                  : kind < 8 ? 60 + random() % 340
                                             : 1500 + random() % 9000;
            std::vector<std::u16string> line;
            for (size_t n = 0; n < length;) {
                std::u16string character = characters[random() % characters.size()];
                if (random() % 50 == 0)  // a run of flag letters or of combining accents
                    character = random() % 2 ? std::u16string(u"e") + std::u16string(1 + random() % 150, u'\u0301')
                                         : std::u16string();
                if (character.empty() && characters.size() > 10)
                    for (size_t k = 1 + random() % 90; k > 0; --k)
                        character += u"\U0001F1EB";
                if (character.find(u'\u0301') != std::u16string::npos && characters.size() <= 10)
                    character = u"ab";
                n += character.size();
                line.push_back(character);
            }
            std::u16string whole;
            const bool marked = random() % 100 < share;
            size_t at = 0;
            if (marked) {
                const unsigned where = random() % 5;
                if (where == 0)
                    at = random() % 4;  // near the line's start
                else if (where == 1)
                    at = 95 + random() % 10;  // about the part's reach after it
                else if (where == 2)
                    at = random() % (length + 1);
                else if (where == 3)
                    at = length - std::min(length, size_t(random() % 110));  // near its end
                else
                    at = length;
            }
            bool placed = !marked;
            for (const std::u16string& character : line) {
                if (!placed && whole.size() >= at) {
                    whole += u" mq 5 ";
                    placed = true;
                }
                whole += character;
            }
            if (!placed)
                whole += u" mq 5 ";
            text += whole;
            const unsigned breakUnit = breakKind == 3 ? random() % 3 : breakKind;
            text += breakUnit == 0 ? u"\n" : breakUnit == 1 ? u"\r\n" : u"\r";
        }
        if (random() % 3 == 0) {
            while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
                text.pop_back();
            text += u"y";
        }
        const int64_t view = random() % 2 ? 4096 : 8192;
        SCOPED_TRACE("format 6 round " + std::to_string(round) + " code page " + std::to_string(route.cp) + " " +
                     (fuzzy ? "fuzzy" : ContextScanName(scan)) + " context " + std::to_string(before) + "/" +
                     std::to_string(after) + " view " + std::to_string(view));
        ExpectTruncatedLinesOfTheWholeText(text, route, scan, fuzzy, before, after, view);
        if (HasFatalFailure())
            return;
        truncatedCompared += int64_t(TextLines(text).size());
    }
    EXPECT_GT(truncatedCompared, 10000);
}

// A CR LF whose LF stands exactly where a view's cut may begin (half of a view of 4 KiB) and
// whose line after it fills the rest of the view: the view is cut at its CR, so that the line
// end is counted once and the line after it is still the next line (plain, number-range and
// expression scans, UTF-8 bytes and UTF-16, formats 0 and 2 with and without context).
TEST(GrepFileScan, ACrLfAtTheCutThresholdIsOneLineEnd)
{
    for (const uint32_t cp : {Utf8, Le}) {
        const size_t unitBytes = cp == Le ? 2 : 1;
        const size_t threshold = 2048 / unitBytes;  // units
        std::u16string text;
        for (int line = 0; text.size() + 12 < threshold - 1; ++line)
            text += u"x" + Base5(line) + u"\n";
        text += std::u16string(threshold - 1 - text.size(), u'y');
        const int crLine = int(TextLines(text + u"\r\n").size()) - 1;
        text += u"\r\n";  // the LF at the threshold
        text += std::u16string(4096 / unitBytes, u'z') + u" mq 5 z\n";
        text += u"after mq 5\nlast\n";
        for (const ContextScan scan : {ContextScan::Plain, ContextScan::Expression, ContextScan::NumberRange}) {
            for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::LineOnly}) {
                for (const int after : {0, 1}) {
                    SCOPED_TRACE(std::string(ContextScanName(scan)) + " code page " + std::to_string(cp) + " format " +
                                 std::to_string(format) + " after " + std::to_string(after));
                    CScanRequest request = ContextRequest(scan, format, 0, after);
                    if (after == 0)
                        request.separator = nullptr;
                    CTree tree;
                    const CScanOutcome out =
                        Scan(tree, {{Encode(text, cp, cp == Le), cp | (cp == Le ? 0x20000u : 0u)}}, request);
                    ASSERT_EQ(out.lines.size(), 1u);
                    const std::vector<std::string>& got = out.lines[0];
                    ASSERT_GE(got.size(), 2u);
                    const std::string afterLine = got[got.size() - 1 - size_t(after)];
                    const std::string number = format == GrepFormat::LineOnly && after == 0 ? "0" : std::to_string(crLine + 2);
                    EXPECT_EQ(afterLine, number + ":after mq 5");
                    if (after == 1) {
                        EXPECT_EQ(got.back(), std::to_string(crLine + 3) + ":last");
                    }
                }
            }
        }
    }
}

// Lines longer than a view (about 9,000 units, views of 4 KiB) are shown whole in formats 0
// and 2, as matched lines and as context lines: the match near the line's start (the line
// runs on past its view), in its middle and near its end (the line began in the views
// before), the long line as the line before or after a match (also with the lines before it
// asked for, which the views before the match's held); for the plain, expression,
// number-range and fuzzy scans and every text route (cuts inside multi-byte characters).
TEST(GrepFileScan, LinesLongerThanAViewAreShownWhole)
{
    int rows = 0;
    for (const CContextRoute& route : ContextRoutes) {
        std::u16string unit = u"ab ";
        unit += route.extra;
        unit += u"ba";
        std::u16string body;
        while (body.size() < 9000)
            body += unit;
        for (const int scan : {0, 1, 2, 3}) {
            for (const size_t at : {size_t(100), size_t(4500), body.size() - 40, size_t(0), size_t(1)}) {
                for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::LineOnly}) {
                    for (const std::pair<int, int>& context : {std::pair{0, 0}, {1, 1}, {0, 2}, {2, 0}, {3, 1}}) {
                        // at 0: the marker is on the lines around the long line, not in it; at
                        // 1: only on the line after it, as long (so that a view may be cut at
                        // the first one's end and begin with the match).
                        std::u16string text = u"first xy\n";
                        text += at == 0 ? u"x mq 5 y\n" : u"x y\n";
                        text += at <= 1 ? body : body.substr(0, at) + u" mq 5 " + body.substr(at);
                        text += at == 1 ? u"\nlast mq 5 y" + body + u"\nend\n"
                                        : at == 0 ? u"\nlast mq 5 y\nend\n" : u"\nlast y\nend\n";
                        const auto [before, after] = context;
                        CScanRequest request = scan == 3 ? Req(u"mq 5", GrepMatchCase | GrepFuzzy, format)
                                                         : ContextRequest(ContextScan(scan == 0 ? 0 : scan + 1),
                                                                          format, before, after);
                        request.before = before;
                        request.after = after;
                        request.largestView = 4096;
                        request.separator = before || after ? "--" : nullptr;
                        SCOPED_TRACE(std::string("code page ") + std::to_string(route.cp) + " scan " +
                                     std::to_string(scan) + " at " + std::to_string(at) + " format " +
                                     std::to_string(format) + " context " + std::to_string(before) + "/" +
                                     std::to_string(after));
                        int64_t matched = 0;
                        Lines want;
                        if (before == 0 && after == 0) {
                            want = MatchedLinesReference(text, format, matched);
                        } else {
                            want = ContextReference(text, u" mq 5 ", before, after, matched);
                        }
                        CTree tree;
                        const CScanOutcome out =
                            Scan(tree, {{Encode(text, route.cp, route.signature), route.cp | (route.signature ? 0x20000u : 0u)}},
                                 request);
                        ASSERT_EQ(out.lines.size(), 1u);
                        const Lines got = WithoutLongLineNotices(out.lines[0]);
                        ASSERT_EQ(FirstDifference(got, want).substr(0, 300), "");
                        EXPECT_EQ(out.found, matched);
                        ++rows;
                    }
                }
            }
        }
    }
    EXPECT_EQ(rows, 7 * 4 * 5 * 2 * 5);
}

// A line longer than a view just before a matched line, with lines before asked for: the lines
// before the long line come from what the views before held (the long line began one or more
// views back, so the view the match is in begins inside it), and every character across a
// view's cut stays whole. Seeded over every text route, the plain, expression and
// number-range scans, formats 0 and 2, views of 4 and 8 KiB and texts of multi-byte
// characters, hexadecimal letters and digits 0 to 4 (so that a number cut moves back over
// them); the result lines equal the reference's over the whole text.
TEST(GrepFileScan, LinesBeforeALongLineAndItsCharactersAcrossCutsAreKept)
{
    const ContextScan scans[] = {ContextScan::Plain, ContextScan::Expression, ContextScan::NumberRange};
    const uint8_t formats[] = {GrepFormat::FileAndLine, GrepFormat::LineOnly};
    std::mt19937 random(1702);
    int rounds = 0;
    for (const CContextRoute& route : ContextRoutes) {
        for (const ContextScan scan : scans) {
            for (int round = 0; round < 6; ++round) {
                std::u16string alphabet = u"ab1 3";
                alphabet += route.extra;
                alphabet += route.extra;
                alphabet += route.extra;
                const int before = 1 + int(random() % 3), after = int(random() % 4);
                const uint8_t format = formats[random() % 2];
                std::u16string text;
                const int lines = 4 + int(random() % 5);
                for (int line = 0; line < lines; ++line)
                    text += u"x" + Base5(line) + route.extra + u"\n";
                // The long line: the match is on the line after it, or on it near its end.
                const size_t length = 9000 + random() % 5000;
                std::u16string longLine;
                while (longLine.size() < length)
                    longLine += alphabet[random() % alphabet.size()];
                const bool onLong = round % 3 == 2;
                if (onLong)
                    longLine.insert(longLine.size() - 30, u" mq 5 ");
                text += longLine + u"\n";
                // The line after it runs past the view the long line ends in (at times the
                // view is cut at the long line's end, so that the match begins the next view).
                std::u16string next = onLong ? u"next y " : u"x mq 5 y ";
                for (size_t length = 4500 + random() % 4500; next.size() < length;)
                    next += alphabet[random() % alphabet.size()];
                text += next + u"\n";
                for (int line = 0; line < 300; ++line)
                    text += u"z" + Base5(line) + u"\n";
                CScanRequest request = ContextRequest(scan, format, before, after);
                request.largestView = round % 2 == 0 ? 4096 : 8192;
                SCOPED_TRACE("code page " + std::to_string(route.cp) + " " + ContextScanName(scan) + " round " +
                             std::to_string(round) + " format " + std::to_string(format) + " context " +
                             std::to_string(before) + "/" + std::to_string(after));
                int64_t matched = 0;
                const Lines want = ContextReference(text, u" mq 5 ", before, after, matched);
                CTree tree;
                const CScanOutcome out = Scan(
                    tree, {{Encode(text, route.cp, route.signature), route.cp | (route.signature ? 0x20000u : 0u)}},
                    request);
                ASSERT_EQ(out.lines.size(), 1u);
                const Lines got = WithoutLongLineNotices(out.lines[0]);
                ASSERT_EQ(FirstDifference(got, want).substr(0, 300), "");
                EXPECT_EQ(out.found, matched);
                ++rounds;
            }
        }
    }
    EXPECT_EQ(rounds, 7 * 3 * 6);
}

// The head of a line carried across views keeps at most the bytes it is given (a seam here;
// a largest view's in the editor) whatever the unit: 1,000 bytes are 1,000 units of bytes
// searched as they are and 500 of UTF-16 text (a file of UTF-16 or bytes converted to it). A
// longer line is shown from its start up to that and then the rest of the view it ends in,
// with one notice for the file (the plain scan's says the line is not shown whole; the
// others' is their search's own, which a line that long already told).
TEST(GrepFileScan, TheCarriedHeadOfALongLineIsBoundedInBytes)
{
    std::mt19937 random(4471);
    std::u16string line;
    while (line.size() < 9000)
        line += char16_t(u'a' + random() % 20);
    line.insert(line.size() - 40, u" mq 5 ");
    const struct {
        uint32_t cp;
        bool signature;
        ContextScan scan;
        size_t head;  // units kept
    } rows[] = {{Utf8, false, ContextScan::Plain, 1000}, {Utf8, false, ContextScan::NumberRange, 500},
                {Le, true, ContextScan::Plain, 500},     {Be, true, ContextScan::Expression, 500},
                {W1252, false, ContextScan::Plain, 500}};
    for (const auto& row : rows) {
        for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::LineOnly}) {
            SCOPED_TRACE("code page " + std::to_string(row.cp) + " " + ContextScanName(row.scan) + " format " +
                         std::to_string(format));
            CScanRequest request = ContextRequest(row.scan, format, 0, 0);
            request.separator = nullptr;
            request.carriedHeadBytes = 1000;
            CTree tree;
            const CScanOutcome out = Scan(
                tree, {{Encode(u"first\n" + line + u"\nlast\n", row.cp, row.signature),
                        row.cp | (row.signature ? 0x20000u : 0u)}},
                request);
            ASSERT_EQ(out.lines.size(), 1u);
            const Lines got = WithoutNotices(out.lines[0]);
            ASSERT_EQ(got.size(), 1u);
            ASSERT_EQ(out.lines[0].size(), 2u) << "one notice";
            const std::string& notice = out.lines[0][out.lines[0][0].rfind("* ", 0) == 0 ? 0 : 1];
            EXPECT_NE(notice.find("too long"), notice.npos) << notice;
            if (row.scan == ContextScan::Plain) {
                EXPECT_NE(notice.find("a line is too long to show whole"), std::string::npos) << notice;
            }
            const std::string prefix = format == GrepFormat::LineOnly ? "0:" : "1:";
            ASSERT_EQ(got[0].substr(0, 2), prefix);
            const std::string shown = got[0].substr(2);
            const std::string whole = Narrow(line);
            ASSERT_GT(shown.size(), row.head);
            ASSERT_LT(shown.size(), whole.size());
            EXPECT_EQ(shown, whole.substr(0, row.head) + whole.substr(whole.size() - (shown.size() - row.head)));
        }
    }
}

// Once its bound cut the carried head of a long line, the views after add nothing to it: a
// bound that falls inside a surrogate pair leaves the pair out, and no unit of a later view
// follows (it would stand where the line's units are missing, at worst half a pair), nor
// the rest of a character the view where the line ends begins inside. UTF-16 both ways (the
// plain, expression and number-range scans) and UTF-8 searched as bytes, formats 0 and 2.
TEST(GrepFileScan, ACarriedHeadCutByItsBoundTakesNothingMore)
{
    std::u16string line;
    for (int i = 0; line.size() < 9000; ++i) {
        if (i % 3 == 0)
            line += char16_t(u'a' + i % 26);
        else
            line += std::u16string{char16_t(0xD83D), char16_t(0xDE00 + i % 50)};
    }
    while (!(line[499] >= 0xD800 && line[499] < 0xDC00))
        line.insert(line.begin(), u'x');
    line.insert(line.size() - 40, u" mq 5 ");
    int rows = 0;
    for (const uint32_t cp : {Le, Be}) {
        for (const ContextScan scan : {ContextScan::Plain, ContextScan::Expression, ContextScan::NumberRange}) {
            for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::LineOnly}) {
                SCOPED_TRACE("code page " + std::to_string(cp) + " " + ContextScanName(scan) + " format " +
                             std::to_string(format));
                CScanRequest request = ContextRequest(scan, format, 0, 0);
                request.separator = nullptr;
                request.carriedHeadBytes = 1000;  // 500 units, the last the first half of a pair
                CTree tree;
                const CScanOutcome out =
                    Scan(tree, {{Encode(u"first\n" + line + u"\nlast\n", cp, true), cp | 0x20000u}}, request);
                ASSERT_EQ(out.lines.size(), 1u);
                const Lines got = WithoutNotices(out.lines[0]);
                ASSERT_EQ(got.size(), 1u);
                ASSERT_EQ(got[0].substr(0, 2), format == GrepFormat::LineOnly ? "0:" : "1:");
                const std::u16string shown = Widen(got[0].substr(2));
                ASSERT_GT(shown.size(), 499u);
                ASSERT_LT(shown.size(), line.size());
                EXPECT_EQ(shown.find(u'\uFFFD'), std::u16string::npos);
                EXPECT_EQ(Narrow(shown), Narrow(line.substr(0, 499) + line.substr(line.size() - (shown.size() - 499))));
                ++rows;
            }
        }
    }
    // UTF-8 searched as bytes: the bound of 1,000 bytes falls inside a character of four.
    std::u16string lineOfBytes = line;
    while ((uint8_t(Utf8Of(lineOfBytes)[1000]) & 0xC0) != 0x80)
        lineOfBytes.insert(lineOfBytes.begin(), u'x');
    const std::string line8 = Utf8Of(lineOfBytes);
    size_t kept = 1000;
    while ((uint8_t(line8[kept]) & 0xC0) == 0x80)
        --kept;
    ASSERT_LT(kept, 1000u);
    for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::LineOnly}) {
        SCOPED_TRACE("UTF-8 format " + std::to_string(format));
        CScanRequest request = ContextRequest(ContextScan::Plain, format, 0, 0);
        request.separator = nullptr;
        request.carriedHeadBytes = 1000;
        CTree tree;
        const CScanOutcome out =
            Scan(tree, {{Encode(u"first\n" + lineOfBytes + u"\nlast\n", Utf8, false), Utf8}}, request);
        ASSERT_EQ(out.lines.size(), 1u);
        const Lines got = WithoutNotices(out.lines[0]);
        ASSERT_EQ(got.size(), 1u);
        const std::string shown = got[0].substr(2);
        ASSERT_GT(shown.size(), kept);
        ASSERT_LT(shown.size(), line8.size());
        EXPECT_EQ(Widen(shown).find(u'\uFFFD'), std::u16string::npos);
        EXPECT_EQ(shown, line8.substr(0, kept) + line8.substr(line8.size() - (shown.size() - kept)));
        ++rows;
    }
    EXPECT_EQ(rows, 14);
}

// The match that reaches the limit near a view's end keeps its lines after it that lie in the
// next view, and a matched line longer than a view is shown whole: the next views are read
// for them alone (no match there is reported or counted). The match stands at every line
// around the first view's cut; limits of 1 and 2, lines before and after, UTF-8 and UTF-16,
// formats 0 and 2; the result lines equal the reference's with the limit.
TEST(GrepFileScan, TheMatchThatReachesTheLimitKeepsItsLinesInTheNextView)
{
    int rows = 0;
    for (const uint32_t cp : {Utf8, Le}) {
        const int lineCount = cp == Le ? 600 : 1200;
        for (int at = cp == Le ? 190 : 395; at <= (cp == Le ? 212 : 412); ++at) {
            for (const int64_t limit : {1, 2}) {
                const int before = at % 2, after = 3;
                const uint8_t format = at % 3 == 0 ? GrepFormat::LineOnly : GrepFormat::FileAndLine;
                std::u16string text;
                for (int line = 0; line < lineCount; ++line) {
                    const bool marked = line == at || (limit == 2 && line == 5) || line == at + 2 || line > at + 5;
                    text += marked ? u"x mq 5 " + Base5(line) : u"x" + Base5(line) + u"xxx";
                    text += u"\n";
                }
                SCOPED_TRACE("code page " + std::to_string(cp) + " at " + std::to_string(at) + " limit " +
                             std::to_string(limit) + " format " + std::to_string(format));
                int64_t matched = 0;
                const Lines want = ContextReference(text, u" mq 5 ", before, after, matched, limit);
                CScanRequest request = ContextRequest(ContextScan::Plain, format, before, after).Max(limit);
                CTree tree;
                const CScanOutcome out = Scan(tree, {{Encode(text, cp, cp == Le), cp | (cp == Le ? 0x20000u : 0u)}},
                                              request);
                ASSERT_EQ(out.lines.size(), 1u);
                // The notice of the limit ends the file's lines.
                Lines got = out.lines[0];
                ASSERT_FALSE(got.empty());
                EXPECT_EQ(got.back().substr(0, 11), "* R/f0.txt:");
                got.pop_back();
                EXPECT_EQ(FirstDifference(got, want), "");
                EXPECT_EQ(out.found, limit);
                EXPECT_EQ(out.tasks[0], StatusGrepMatchLimit);
                ++rows;
            }
        }
    }
    // A matched line of about three views, the match near its start.
    for (const uint32_t cp : {Utf8, Le, W1252}) {
        for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::LineOnly}) {
            SCOPED_TRACE("long line, code page " + std::to_string(cp) + " format " + std::to_string(format));
            std::u16string line = u"x mq 5 ";
            while (line.size() < 9000)
                line += u"ab " + Base5(int(line.size()));
            const std::u16string text = u"first\n" + line + u"\nx mq 5 again\nlast\n";
            CScanRequest request = ContextRequest(ContextScan::Plain, format, 0, 0).Max(1);
            request.separator = nullptr;
            CTree tree;
            const CScanOutcome out =
                Scan(tree, {{Encode(text, cp, cp == Le), cp | (cp == Le ? 0x20000u : 0u)}}, request);
            ASSERT_EQ(out.lines.size(), 1u);
            const Lines want = {(format == GrepFormat::LineOnly ? "0:" : "1:") + Narrow(line)};
            EXPECT_EQ(FirstDifference(WithoutNotices(out.lines[0]), want), "");
            EXPECT_EQ(out.found, 1);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 18 * 2 + 23 * 2 + 6);
}

// Format 6: the match that reaches the limit near the end of the first view, on a line
// that runs on into the next, keeps the part the whole text shows: the next view is read to
// complete it (and nothing there is reported or counted). UTF-16 and UTF-8 searched as
// bytes, matches at every few units up to the view's end.
TEST(GrepFileScan, TheMatchThatReachesTheLimitKeepsItsWholePartInTheNextView)
{
    int rows = 0;
    for (const uint32_t cp : {Le, Utf8}) {
        const size_t viewEnd = cp == Le ? (4096 - 2) / 2 - 6 : 4096 - 6;  // in the long line
        for (size_t at = viewEnd - 150; at + 6 < viewEnd; at += 3) {
            std::u16string line;
            for (int i = 0; line.size() < 9000; ++i)
                line += char16_t(u'a' + i * 7 % 26);
            line.insert(at, u" mq 5 ");
            const std::u16string text = u"first\n" + line + u"\nx mq 5 again\n";
            SCOPED_TRACE("code page " + std::to_string(cp) + " at " + std::to_string(at));
            CScanRequest request = Req(u"mq 5", GrepMatchCase, GrepFormat::FileLineTruncated).Max(1);
            request.largestView = 4096;
            CTree tree;
            const CScanOutcome out =
                Scan(tree, {{Encode(text, cp, cp == Le), cp | (cp == Le ? 0x20000u : 0u)}}, request);
            ASSERT_EQ(out.lines.size(), 1u);
            const Lines got = WithoutNotices(out.lines[0]);
            const auto [from, to] = RefShownPart(line, at + 1, 4, false);
            EXPECT_EQ(got, Lines{"1:" + Narrow(line.substr(from, to - from))});
            EXPECT_EQ(out.found, 1);
            EXPECT_EQ(out.tasks[0], StatusGrepMatchLimit);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 2 * 48);
}

namespace {

std::atomic<CGrepData*> g_pCancelRun{nullptr};

void KeepTheRun(CGrepData& run, int32_t) { g_pCancelRun.store(&run); }
bool CancelAtTheSecondView(const CGrepFileInfo&, int64_t view)
{
    if (view == 1)
        g_pCancelRun.load()->m_bCancel.store(true);
    return true;
}

}  // namespace

// The lines after a match near the first view's end come from the second view only when it
// is read: read, they are all written; a second view that cannot be mapped leaves the lines
// the first view held and the file's failure line; a cancel as the second view is mapped
// drops the file (nothing of the second view is written). Plain and expression scans, UTF-8
// bytes and UTF-16.
TEST(GrepFileScan, LinesAfterAMatchComeFromTheNextViewOnlyWhenItIsRead)
{
    for (const uint32_t cp : {Utf8, Le}) {
        for (const ContextScan scan : {ContextScan::Plain, ContextScan::Expression}) {
            SCOPED_TRACE(std::string(ContextScanName(scan)) + " code page " + std::to_string(cp));
            // The match three lines before the last line that ends in the first view of 4 KiB.
            const size_t viewUnits = cp == Le ? (4096 - 2) / 2 : 4096;
            size_t units = 0;
            int lastInView = 0;
            for (int line = 0; units + Base5(line).size() + 2 <= viewUnits; ++line) {
                units += Base5(line).size() + 2;
                lastInView = line;
            }
            std::u16string text;
            for (int line = 0; line < 1200; ++line)
                text += u"x" + Base5(line) + u"\n";
            const auto lines = TextLines(text);
            text.insert(lines[size_t(lastInView - 3)].second, u" mq 5");
            int64_t matched = 0;
            const Lines want = ContextReference(text, u" mq 5", 0, 8, matched);
            ASSERT_EQ(want.size(), 10u);
            const std::vector<CScanFile> files = {{Encode(text, cp, cp == Le), cp | (cp == Le ? 0x20000u : 0u)}};
            CScanRequest request = ContextRequest(scan, GrepFormat::FileAndLine, 0, 8);
            CTree readTree, refusedTree, cancelTree;
            const CScanOutcome read = Scan(readTree, files, request);
            EXPECT_EQ(read.lines[0], want);
            request.viewMapped = SecondViewFails;
            const CScanOutcome refused = Scan(refusedTree, files, request);
            ASSERT_GE(refused.lines[0].size(), 3u);
            EXPECT_EQ(refused.lines[0].back().substr(0, 11), "* R/f0.txt:");
            const Lines kept(refused.lines[0].begin(), refused.lines[0].end() - 1);
            EXPECT_LT(kept.size(), want.size());
            EXPECT_EQ(kept, Lines(want.begin(), want.begin() + std::ptrdiff_t(kept.size())));
            request.viewMapped = CancelAtTheSecondView;
            request.claimed = KeepTheRun;
            const CScanOutcome cancelled = Scan(cancelTree, files, request);
            EXPECT_EQ(cancelled.tasks[0], ov::E_ABORT);
            EXPECT_TRUE(cancelled.lines[0].empty());
        }
    }
}

// Format 6 shows the same part of a matched line whatever the views the file is cut into:
// lines of 150 to 9,000 units (longer than views of 4 and 8 KiB) with the match at offsets
// from 0 to the line's end in steps that put it at every distance from the views' cuts,
// short lines between them, lines ending in LF, CR LF and CR, with and without context
// lines, for the plain, expression, number-range and fuzzy scans and every text route
// (characters of several units across the cuts: surrogate pairs, flags, joined emoji,
// combining accents, Hangul jamo). The result lines equal the reference's over the whole
// text.
TEST(GrepFileScan, TruncatedLinesAcrossViewCutsEqualAReferenceOfTheWholeText)
{
    const char16_t* const breaks[] = {u"\n", u"\r\n", u"\r"};
    const size_t lengths[] = {150, 320, 2100, 4600, 9000, 260, 6100};
    const std::pair<int, int> contexts[] = {{0, 0}, {1, 1}, {2, 0}, {0, 2}};
    int rows = 0;
    for (const CContextRoute& route : ContextRoutes) {
        const std::vector<std::u16string> characters = TruncatedAlphabet(route);
        for (int scanIndex = 0; scanIndex < 5; ++scanIndex) {
            const bool fuzzy = scanIndex == 4;
            const ContextScan scan = fuzzy ? ContextScan::Plain : ContextScan(scanIndex);
            for (size_t b = 0; b < std::size(breaks); ++b) {
                std::u16string text;
                size_t character = size_t(scanIndex) * 7 + b;
                for (int line = 0; line < 48; ++line) {
                    const size_t length = lengths[size_t(line) % std::size(lengths)] + size_t(line) * 13 % 29;
                    std::u16string body;
                    const bool emoji = characters.size() > 10;
                    while (body.size() < length) {
                        if (emoji && line % 7 == 5) {
                            // Runs of flag letters, odd and even in number.
                            body += character++ % 9 == 0 ? u"\U0001F1E9 " : u"\U0001F1E9\U0001F1EA";
                        } else if (emoji && line % 7 == 2 && body.empty()) {
                            // A run of 60 to 3,000 flag letters, odd and even in number, longer
                            // than a view at times: the match lands just before or after it.
                            const size_t letters = 60 + size_t(line) * 263 % 2941 + size_t(line) % 2;
                            for (size_t i = 0; i < letters; ++i)
                                body += i % 2 ? u"\U0001F1EA" : u"\U0001F1E9";
                        } else if (emoji && line % 11 == 7 && character % 23 == 0) {
                            body += u"e" + std::u16string(130 + character % 90, u'\u0301');
                            ++character;
                        } else {
                            body += characters[character++ * 7 % characters.size()];
                        }
                    }
                    // The match near the line's start, at 100 units (bytes) around it, in
                    // the middle, and near its end.
                    const size_t offsets[] = {0, 1, 57, 98, 99, 100, 101, 102, 160, body.size() / 2,
                                              body.size() - 1, body.size() - 60, body.size() - 103};
                    size_t at = std::min(offsets[size_t(line) % std::size(offsets)], body.size());
                    if (line % 5 == 3)
                        at = size_t(line) * 211 % (body.size() + 1);
                    // Between two whole characters.
                    size_t cut = 0;
                    std::u16string marked;
                    for (size_t k = 0; k < body.size();) {
                        size_t next = k;
                        do
                            ++next;
                        while (next < body.size() && body[next] != u' ' && body[next] != u'a' && body[next] != u'b' &&
                               body[next] != u'x' && body[next] != u'y' && !(body[next] >= u'0' && body[next] <= u'4'));
                        if (cut == 0 && next > at) {
                            marked += u" mq 5 ";
                            cut = 1;
                        }
                        marked += body.substr(k, next - k);
                        k = next;
                    }
                    if (cut == 0)
                        marked += u" mq 5 ";
                    // Some long lines hold no match: context lines of format 6 across cuts.
                    if (line % 6 == 4)
                        marked = body;
                    text += (line % 3 == 1 ? u"x" + Base5(line) : std::u16string()) + marked + breaks[b];
                    if (line % 4 == 2)
                        text += u"short " + Base5(line) + breaks[b];
                }
                for (const int64_t view : {4096, 8192}) {
                    const auto [before, after] = contexts[size_t(rows) % std::size(contexts)];
                    SCOPED_TRACE(std::string("code page ") + std::to_string(route.cp) + " " +
                                 (fuzzy ? "fuzzy" : ContextScanName(scan)) + " break " + std::to_string(b) +
                                 " view " + std::to_string(view) + " context " + std::to_string(before) + "/" +
                                 std::to_string(after));
                    ExpectTruncatedLinesOfTheWholeText(text, route, scan, fuzzy, before, after, view);
                    ++rows;
                }
            }
        }
    }
    EXPECT_EQ(rows, 7 * 5 * 3 * 2);
}

// A run of combining marks or a joined chain after the point 100 units past a match ends the
// shown part at most 30 units on (31 to keep a surrogate pair whole), however long the run
// and whatever views the file is cut into: one view and views of 4 KiB give the reference's
// part, in UTF-16 LE and BE and in UTF-8 (searched as bytes, where the end only leaves a
// byte sequence, and converted).
TEST(GrepFileScan, AShownPartEndsBoundedInALongRunOfMarks)
{
    const std::pair<const char16_t*, const char16_t*> runs[] = {{u"\u0301", u"marks"},
                                                                {u"\u200D\U0001F469", u"a joined chain"}};
    int rows = 0;
    for (const CContextRoute& route : ContextRoutes) {
        if (route.cp != Utf8 && route.cp != Le && route.cp != Be)
            continue;
        for (const auto& [piece, name] : runs)
            for (const size_t count : {40, 5000, 9000})
                for (const size_t lead : {0, 1, 60}) {
                    std::u16string run = u"e";
                    while (run.size() < count)
                        run += piece;
                    const std::u16string text = u"first\nx mq 5 " + std::u16string(lead, u'a') + run + u"tail\nlast\n";
                    for (const ContextScan scan : {ContextScan::Plain, ContextScan::Expression})
                        for (const int64_t view : {int64_t(4096), int64_t(64) << 20}) {
                            SCOPED_TRACE(std::string("code page ") + std::to_string(route.cp) + " run of " +
                                         std::to_string(count) + " lead " + std::to_string(lead) + " " +
                                         ContextScanName(scan) + " view " + std::to_string(view) +
                                         (name[0] == u'm' ? " marks" : " chain"));
                            ExpectTruncatedLinesOfTheWholeText(text, route, scan, false, 0, 0, view);
                            ++rows;
                        }
                }
    }
    EXPECT_GE(rows, 3 * 2 * 3 * 3 * 2 * 2);
}

// A run of flag letters (pairs of them are flags, so a point inside the run is inside a flag
// after an odd number of letters), odd and even in number, 60 to 3,000 letters long, ending
// just before a match or beginning just after one, at every unit from 120 before to 120
// after a cut of views of 4 KiB (the first, or the first after a run that fills views): the part shown around the match is the
// reference's over the whole text, whose rules count the run's letters from its start.
TEST(GrepFileScan, AShownPartInARunOfFlagsAcrossACutCountsTheRunsPairs)
{
    int rows = 0;
    for (const CContextRoute& route : ContextRoutes) {
        if (route.cp != Utf8 && route.cp != Le && route.cp != Be)
            continue;
        // Where the first view ends, in the file's units (bytes in UTF-8, where a flag letter
        // takes 4 of them).
        const size_t cut = route.cp == Utf8 ? 4096 - (route.signature ? 3 : 0) : (4096 - (route.signature ? 2 : 0)) / 2;
        for (const size_t letters : {60, 61, 251, 1500, 2999, 3000})
            for (const bool runFirst : {true, false}) {
                std::u16string run;
                for (size_t i = 0; i < letters; ++i)
                    run += i % 2 ? u"\U0001F1EA" : u"\U0001F1E9";
                // The cut of the first view, or of the first after a run before the match
                // (views of one long line follow each other without overlap).
                const size_t runUnits = run.size() * (route.cp == Utf8 ? 2 : 1);
                const size_t before = runFirst ? runUnits : 0;
                const size_t near = (before + 128 + cut - 1) / cut * cut;
                for (size_t at = near - 120; at <= near + 120; ++at) {
                    if (at < before + 8)
                        continue;
                    const std::u16string pad(at - before - 8, u'a');
                    const std::u16string text = u"first\n" + pad + (runFirst ? run + u" mq 5 " : u" mq 5 " + run) +
                                                u"b tail\nlast\n";
                    for (const ContextScan scan : {ContextScan::Plain, ContextScan::PlainIgnoringCase}) {
                        SCOPED_TRACE(std::string("code page ") + std::to_string(route.cp) + " letters " +
                                     std::to_string(letters) + (runFirst ? " before" : " after") + " at " +
                                     std::to_string(at) + " " + ContextScanName(scan));
                        ExpectTruncatedLinesOfTheWholeText(text, route, scan, false, 0, 0, 4096);
                        if (HasFailure())
                            return;
                        ++rows;
                    }
                }
            }
    }
    EXPECT_GT(rows, 10000);
}

namespace {

/// The scan of text as the one file of route, in one view holding it whole and in views of
/// 4 or 8 KiB (the request keeps the cut view's size).
std::pair<CScanOutcome, CScanOutcome> ScanWholeAndCut(const std::u16string& text, const CContextRoute& route,
                                                      CScanRequest& request, std::mt19937& random)
{
    const std::string bytes = Encode(text, route.cp, route.signature);
    const std::vector<CScanFile> files = {{bytes, route.cp | (route.signature ? 0x20000u : 0u)}};
    request.largestView = 16 << 20;
    CTree a, b;
    CScanOutcome whole = Scan(a, files, request);
    request.largestView = random() % 2 ? 4096 : 8192;
    CScanOutcome cut = Scan(b, files, request);
    return {std::move(whole), std::move(cut)};
}

}  // namespace

// Format 6 with views of 4 and 8 KiB gives the result lines of one view holding the whole
// file, for seeded texts of the characters of several units each route holds, one match or
// none on a line at any place, lines of any length: the plain scan with case matched, ignoring
// case, with whole words and with a find text over a line end, expressions, number ranges and
// fuzzy patterns, with and without context lines. (The scans compared with themselves also
// where the reference's rules stop: whole words, a find text over a line end.)
TEST(GrepFileScan, Format6ShowsWithSmallViewsWhatOneViewShows)
{
    std::mt19937 random(99);
    int rounds = 0;
    for (int round = 0; round < 700; ++round) {
        const CContextRoute& route = ContextRoutes[size_t(round) % std::size(ContextRoutes)];
        const std::vector<std::u16string> characters = TruncatedAlphabet(route);
        std::u16string text;
        const size_t units = 3000 + random() % 30000;
        while (text.size() < units) {
            const unsigned kind = random() % 10;
            const size_t length = kind < 4 ? random() % 60 : kind < 8 ? 60 + random() % 340 : 1500 + random() % 9000;
            std::u16string line;
            const size_t at = random() % 2 ? random() % (length + 1) : size_t(-1);
            while (line.size() < length) {
                if (line.size() >= at && line.size() < at + 8)
                    line += random() % 2 ? u" mq 5 " : u"MQ 7";
                line += characters[random() % characters.size()];
            }
            text += line;
            const unsigned b = random() % 3;
            text += b == 0 ? u"\n" : b == 1 ? u"\r\n" : u"\r";
        }
        const int scanIndex = int(random() % 6);
        CScanRequest request;
        switch (scanIndex) {
        case 0: request = Req(u"mq 5", GrepMatchCase, 6); break;
        case 1: request = Req(u"MQ", 0, 6); break;
        case 2: request = Req(u"m[qQ]+\\s+[57]", GrepMatchCase | GrepRegExp, 6); break;
        case 3: request = Req(u"", 0, 6).Range(u"[5,10)"); break;
        case 4: request = Req(u"mq 5", GrepMatchCase | GrepFuzzy, 6); break;
        default: request = Req(u"5\n", GrepMatchCase, 6); break;
        }
        if (random() % 2) {
            request.before = int(random() % 3);
            request.after = int(random() % 3);
            request.separator = "--";
        }
        if (random() % 4 == 0)
            request.flags |= GrepWholeWord;
        const auto [whole, cut] = ScanWholeAndCut(text, route, request, random);
        SCOPED_TRACE("round " + std::to_string(round) + " code page " + std::to_string(route.cp) + " scan " +
                     std::to_string(scanIndex) + " context " + std::to_string(request.before) + "/" +
                     std::to_string(request.after) + " view " + std::to_string(request.largestView));
        ASSERT_EQ(cut.lines.size(), 1u);
        ASSERT_EQ(FirstDifference(WithoutNotices(cut.lines[0]), WithoutNotices(whole.lines[0])).substr(0, 300), "");
        EXPECT_EQ(cut.found, whole.found);
        EXPECT_EQ(cut.tasks[0], whole.tasks[0]);
        ++rounds;
    }
    EXPECT_EQ(rounds, 700);
}

// Formats 0 and 2 (the whole line) with views of 4 and 8 KiB give the result lines of one
// view holding the whole file, on every route, for seeded texts with lines longer than a
// view (up to 12,000 units, a match or none at any place, runs of combining marks inside and
// around the matches on the routes that hold them), for the plain scan with case matched and
// ignoring case, expressions, number ranges, fuzzy patterns and a find text over a line end,
// with and without context lines, and with the text treated for the fuzzy scan (marks
// stripped, the fuzzy option 0x02, "\u00df" treated as "ss"), where a view's cut is widened
// back until the treated overlap covers the pattern.
TEST(GrepFileScan, WholeLinesShowWithSmallViewsWhatOneViewShows)
{
    CFuzzySettings settings;
    std::mt19937 random(2602);
    int rounds = 0, treatedRounds = 0, toldLongLine = 0;
    for (int round = 0; round < 560; ++round) {
        const CContextRoute& route = ContextRoutes[size_t(round) % std::size(ContextRoutes)];
        const bool unicode = route.cp == Utf8 || route.cp == Le || route.cp == Be;
        const bool treated = round / int(std::size(ContextRoutes)) % 2 == 1;
        g_HostFuzzy = settings.saved;
        if (treated) {
            g_HostFuzzy.m_nFlags = 0x4000 | 0x01 | 0x02;
            g_HostFuzzy.m_CCArray.resize(1);
            g_HostFuzzy.m_CCArray[0].Set(-1, -1, nullptr, u"\u00df", u"ss", false, true);
            ASSERT_TRUE(g_HostFuzzy.NeedTreat());
        }
        const std::vector<std::u16string> characters = TruncatedAlphabet(route);
        // Marks after the letters of a match make its units many more than the pattern's.
        auto marks = [&] { return unicode && random() % 2 ? std::u16string(random() % 40, u'\u0301') : u""; };
        std::u16string text;
        const size_t units = 3000 + random() % 30000;
        while (text.size() < units) {
            const unsigned kind = random() % 10;
            const size_t length = kind < 4 ? random() % 60 : kind < 7 ? 60 + random() % 340 : 1500 + random() % 10500;
            std::u16string line;
            const size_t at = random() % 2 ? random() % (length + 1) : size_t(-1);
            while (line.size() < length) {
                if (line.size() >= at && line.size() < at + 8) {
                    if (random() % 2)
                        line += u" m" + marks() + u"q" + marks() + u" 5" + marks() + u" ";
                    else
                        line += u"MQ 7";
                }
                if (random() % 50 == 0 && (unicode || route.cp == W1252))
                    line += u"\u00df";
                // Treated, a long line holds many marked matches: some of them cross a cut.
                if (treated && unicode && length > 1500 && random() % 90 == 0)
                    line += u" m" + marks() + u"q" + marks() + u" 5" + marks() + u" ";
                line += characters[random() % characters.size()];
            }
            text += line;
            const unsigned b = random() % 3;
            text += b == 0 ? u"\n" : b == 1 ? u"\r\n" : u"\r";
        }
        const uint8_t format = random() % 2 ? GrepFormat::FileAndLine : GrepFormat::LineOnly;
        const int scanIndex = treated ? 4 : int(random() % 6);
        CScanRequest request;
        switch (scanIndex) {
        case 0: request = Req(u"mq 5", GrepMatchCase, format); break;
        case 1: request = Req(u"MQ", 0, format); break;
        case 2: request = Req(u"m[qQ]+\\s+[57]", GrepMatchCase | GrepRegExp, format); break;
        case 3: request = Req(u"", 0, format).Range(u"[5,10)"); break;
        case 4: request = Req(u"mq 5", (random() % 2 ? GrepMatchCase : 0) | GrepFuzzy, format); break;
        default: request = Req(u"5\n", GrepMatchCase, format); break;
        }
        if (random() % 2) {
            request.before = int(random() % 3);
            request.after = int(random() % 3);
            request.separator = "--";
        }
        if (!treated && random() % 4 == 0)
            request.flags |= GrepWholeWord;
        const auto [whole, cut] = ScanWholeAndCut(text, route, request, random);
        SCOPED_TRACE("round " + std::to_string(round) + " code page " + std::to_string(route.cp) + " format " +
                     std::to_string(format) + " scan " + std::to_string(scanIndex) + (treated ? " treated" : "") +
                     " context " + std::to_string(request.before) + "/" + std::to_string(request.after) + " view " +
                     std::to_string(request.largestView));
        ASSERT_EQ(cut.lines.size(), 1u);
        // An expression over a line longer than a view is cut at a fixed length and says so
        // in a notice line; its matches beside that cut may differ (left open).
        if (scanIndex == 2 && WithoutNotices(cut.lines[0]).size() != cut.lines[0].size()) {
            ++toldLongLine;
            continue;
        }
        ASSERT_EQ(FirstDifference(WithoutNotices(cut.lines[0]), WithoutNotices(whole.lines[0])).substr(0, 300), "");
        EXPECT_EQ(cut.found, whole.found);
        EXPECT_EQ(cut.tasks[0], whole.tasks[0]);
        ++rounds;
        treatedRounds += treated;
    }
    EXPECT_EQ(rounds + toldLongLine, 560);
    EXPECT_LT(toldLongLine, 56);
    EXPECT_EQ(treatedRounds, 280);
}

// Find in files over a UTF-16 file with a lone high surrogate, as the editor's other roads
// read it: one character of its own, the unit after it (or the line's end) one more, and a
// pattern naming U+FFFF takes only a real U+FFFF (on main the expression read the lone
// half and the unit after it as one character, missed the end after a lone half ending a
// line, and U+FFFF in a pattern took the lone half too).
TEST(GrepFileScan, AnExpressionReadsALoneHighHalfAsOneCharacterOfItsOwn)
{
    const CTree tree;
    const std::string path = tree.Root() + "/f0.txt";
    const std::u16string high(1, char16_t(0xD801));
    const struct {
        const char* name;
        std::u16string text, pattern;
        int64_t found;
        std::vector<std::string> lines;  // empty: not looked at
    } rows[] = {
        {"the unit after a lone half", u"a" + high + u"b\nb\n", u"b", 2, {"0:b", "1:b"}},
        {"the end after a lone half", u"a" + high + u"\nc\n", u"(?<=a.)$", 1, {"0:"}},
        {"the end of a line of a lone half alone", high + u"\nc\n", u"^.$", 2, {}},
        {"U+FFFF named", u"a" + high + u"b\uFFFF\n", u"\\x{FFFF}", 1, {}},
        {"every character", u"a" + high + u"b\n", u".", 3, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CScanOutcome out = Scan(tree, {{Encode(row.text, Le, false), Le}},
                                      Req(row.pattern, GrepMatchCase | GrepRegExp, GrepFormat::FileLineMatched));
        ::unlink(path.c_str());
        EXPECT_EQ(out.found, row.found);
        if (!row.lines.empty()) {
            ASSERT_EQ(out.lines.size(), 1u);
            EXPECT_EQ(out.lines[0], row.lines);
        }
    }
}
