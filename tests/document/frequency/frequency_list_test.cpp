// Frequent-item lists: the list's edge cases as a table run through both forms (word
// vector and word-count map); the extract commands' frequency mode with the host's
// settings; a seeded model check of the collecting pass and the list against a reference
// (items split line by line, counted in a std::map, ordered by count then code units,
// ignore list and ties applied) for every item kind, both case settings, a filter hiding
// lines, lines in memory and file-backed; parallel runs against the serial one; and the
// faults: out of memory in a worker and in a copy, a line that cannot be read, the ignore
// list's heap, the final line.

#include "core/document/basic_doc.h"

#include "core/document/convert/column_span.h"
#include "core/document/find/extract_info.h"
#include "core/document/frequency/collect_words.h"
#include "core/document/frequency/frequency_engine.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/search/find_flags.h"
#include "tests/support/latch.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/list_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using V = std::vector<std::u16string>;



/// The texts of a word list in code-unit order.
V Sorted(const CWordList& list)
{
    V out(list.begin(), list.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::u16string U(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

/// The host's frequency settings for a test's life.
class CFreqSettings {
public:
    CFreqSettings(int32_t csv, int32_t lines, std::u16string ignore)
        : m_csv(g_HostSettings.m_nExtractFreqCsv), m_lines(g_HostSettings.m_nExtractFreqLines),
          m_ignore(g_HostSettings.m_sExtractFreqIgnore)
    {
        g_HostSettings.m_nExtractFreqCsv = csv;
        g_HostSettings.m_nExtractFreqLines = lines;
        g_HostSettings.m_sExtractFreqIgnore = std::move(ignore);
    }
    ~CFreqSettings()
    {
        g_HostSettings.m_nExtractFreqCsv = m_csv;
        g_HostSettings.m_nExtractFreqLines = m_lines;
        g_HostSettings.m_sExtractFreqIgnore = m_ignore;
    }

private:
    int32_t m_csv, m_lines;
    std::u16string m_ignore;
};

/// Copies of texts in a heap, one entry per occurrence.
CWordList Words(CWordHeap& heap, const V& texts)
{
    CWordStore store(heap);
    CWordList list;
    for (const std::u16string& t : texts)
        PushWord(list, t.data(), int64_t(t.size()), store);
    return list;
}

V Repeat(const std::u16string& word, int times)
{
    return V(size_t(times), word);
}

V Concat(std::initializer_list<V> parts)
{
    V out;
    for (const V& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

/// The list of words through the vector form and through the map form; both must agree.
struct CListRun {
    ov::HRESULT status;
    V lines;
};
CListRun BothForms(const V& words, uint64_t flags, const char16_t* ignore, int32_t limit, uint8_t mode)
{
    CBasicDoc src(nullptr, nullptr), vecResult(nullptr, nullptr), mapResult(nullptr, nullptr);
    FillListDoc(vecResult, u"old");
    FillListDoc(mapResult, u"old");
    CWordHeap heap;
    CWordList list = Words(heap, words);
    const ov::HRESULT a = src.ExtractFrequentInto(list, heap, flags, ignore, limit, mode, vecResult);
    std::unordered_map<std::u16string, int64_t, CFrequentHash> counts;
    for (const std::u16string& w : words)
        ++counts[w];
    CWordHeap mapHeap;
    const ov::HRESULT b = src.ExtractFrequentInto(counts, mapHeap, flags, ignore, limit, mode, mapResult);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ListDocLines(vecResult), ListDocLines(mapResult));
    if (a >= 0) {
        EXPECT_EQ(vecResult.m_nCsvMode, mode);
        // An untitled result holding only its final empty line does not count as changed.
        EXPECT_EQ(vecResult.m_bModified != 0, vecResult.GetLineCount() > 1);
    }
    return {a, ListDocLines(vecResult)};
}

}  // namespace

TEST(FrequencyList, EdgeCases)
{
    CModeScope scope;
    const uint8_t quoted = scope.AddMode(TestMode(u",", true, false, false));
    const uint8_t escaped = scope.AddMode(TestMode(u",", false, false, true));
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    struct CCase {
        const char* name;
        V words;
        uint64_t flags;
        const char16_t* ignore;
        int32_t limit;
        uint8_t mode;
        CListRun want;
    };
    const V counts95552 = Concat({Repeat(u"a", 9), Repeat(u"b", 5), Repeat(u"c", 5), Repeat(u"d", 5), Repeat(u"e", 2)});
    const CCase Cases[] = {
        {"limit 3 over 9, 5, 5, 5, 2 keeps the ties", counts95552, 0, nullptr, 3, tab,
         {0, V{u"a\t9", u"b\t5", u"c\t5", u"d\t5", u""}}},
        {"an ignored word gives its place to the next", counts95552, 0, u"a", 3, tab,
         {0, V{u"b\t5", u"c\t5", u"d\t5", u""}}},
        {"ignore text with CR LF, lone CR and LF", counts95552, 0, u"a\r\nb\rc\n", 2, tab,
         {0, V{u"d\t5", u"e\t2", u""}}},
        {"an ignored word among the ties is left out", counts95552, 0, u"c", 2, tab,
         {0, V{u"a\t9", u"b\t5", u"d\t5", u""}}},
        {"ignore words folded without match case", Concat({Repeat(u"x", 2), Repeat(u"y", 1)}), 0, u"X", 5, tab,
         {0, V{u"y\t1", u""}}},
        {"ignore words kept with match case", Concat({Repeat(u"x", 2), Repeat(u"y", 1)}), ovFindReplaceCase, u"X",
         5, tab, {0, V{u"x\t2", u"y\t1", u""}}},
        {"ties in code-unit order", Concat({Repeat(u"a", 2), Repeat(u"B", 2), Repeat(u"\u8000", 2)}), 0, nullptr, 5,
         tab, {0, V{u"B\t2", u"a\t2", u"\u8000\t2", u""}}},
        {"quoting: separator, quote inside, a word enclosed in quotes (it reads back whole), empty",
         Concat({Repeat(u"x,y", 4), Repeat(u"a\"b", 3), Repeat(u"\"q\"", 2), Repeat(u"", 1)}), 0, nullptr, 9, quoted,
         {0, V{u"\"x,y\",4", u"\"a\"\"b\",3", u"\"\"\"q\"\"\",2", u",1", u""}}},
        {"escapes: separator and backslash", Concat({Repeat(u"a,b\\", 2), Repeat(u"c", 1)}), 0, nullptr, 9, escaped,
         {0, V{u"a\\,b\\\\,2", u"c,1", u""}}},
        {"no words: only the final line", V{}, 0, nullptr, 3, tab, {0, V{u""}}},
        {"limit below 1", counts95552, 0, nullptr, 0, tab, {ov::E_INVALIDARG, V{u"old"}}},
        {"mode without settings", counts95552, 0, nullptr, 3, 250, {ov::E_INVALIDARG, V{u"old"}}},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const CListRun got = BothForms(c.words, c.flags, c.ignore, c.limit, c.mode);
        EXPECT_EQ(got.status, c.want.status);
        EXPECT_EQ(got.lines, c.want.lines);
    }
}

TEST(FrequencyList, Refusals)
{
    CBasicDoc doc(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(doc, u"keep\n");
    CWordHeap heap;
    CWordList list = Words(heap, V{u"a"});
    EXPECT_EQ(doc.ExtractFrequentInto(list, heap, 0, nullptr, 3, 1, doc), ov::E_INVALIDARG);
    EXPECT_EQ(ListDocLines(doc), (V{u"keep", u""}));
    // A word list holding null is a caller's fault: nothing is sorted or written.
    list.push_back(nullptr);
    EXPECT_EQ(doc.ExtractFrequentInto(list, heap, 0, nullptr, 3, 1, result), ov::E_INVALIDARG);
    EXPECT_EQ(ListDocLines(result), (V{u""}));
}

TEST(FrequencyList, CollectingRangesAndArguments)
{
    CModeScope scope;
    const uint8_t escaped = scope.AddMode(TestMode(u",", false, false, true));
    CBasicDoc doc(nullptr, nullptr);
    FillListDoc(doc, u"Ab,c\\,d,\nx,Y\ne,f\n");
    doc.m_nCsvMode = escaped;
    struct CCase {
        const char* name;
        CPointU start, end;
        uint8_t kind;
        bool matchCase;
        ov::HRESULT status;
        V items;
    };
    const CCase Cases[] = {
        {"cells of every line, escaped separator kept, empty last cell", {0, 0}, {0, 4}, 2, true, 0,
         V{u"Ab", u"c\\,d", u"", u"x", u"Y", u"e", u"f", u""}},
        {"cells lower-cased, same boundaries", {0, 1}, {0, 2}, 2, false, 0, V{u"x", u"y"}},
        {"a range within one line", {1, 0}, {3, 0}, 0, true, 0, V{u"b,"}},
        {"partial first and last lines, words", {3, 0}, {1, 2}, 1, false, 0, V{u"c", u"d", u"x", u"y", u"e"}},
        {"cells of a partial last line end at the position", {0, 1}, {2, 2}, 2, true, 0, V{u"x", u"Y", u"e"}},
        {"start after the end", {2, 1}, {0, 1}, 0, true, ov::E_INVALIDARG, V{}},
        {"end past the document", {0, 0}, {0, 9}, 0, true, ov::E_INVALIDARG, V{}},
        {"negative column", {-1, 0}, {0, 2}, 0, true, ov::E_INVALIDARG, V{}},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CWordHeap heap;
        CWordList words;
        EXPECT_EQ(doc.GetSelWords(nullptr, c.start, c.end, false, &words, c.matchCase, c.kind, nullptr, heap),
                  c.status);
        V got;
        for (const char16_t* w : words)
            got.emplace_back(w);
        std::sort(got.begin(), got.end());
        V want = c.items;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    // An address the range ends right after is taken, whatever follows it outside the range.
    {
        CBasicDoc ips(nullptr, nullptr);
        FillListDoc(ips, u"10.0.0.1abc\n10.0.0.1.5\n");
        for (int64_t line : {0, 1}) {
            SCOPED_TRACE("IPv4 range ending after the address, line " + std::to_string(line));
            CWordHeap heap;
            CWordList words;
            ASSERT_EQ(ips.GetSelWords(nullptr, {0, line}, {8, line}, false, &words, true, 3, nullptr, heap), 0);
            ASSERT_EQ(words.size(), 1u);
            EXPECT_EQ(std::u16string(words[0]), u"10.0.0.1");
            CWordList whole;
            ASSERT_EQ(ips.GetSelWords(nullptr, {0, line}, {0, line + 1}, false, &whole, true, 3, nullptr, heap), 0);
            EXPECT_TRUE(whole.empty());
        }
    }
    // Cells need a separated-values mode.
    doc.m_nCsvMode = 0;
    CWordHeap heap;
    CWordList words;
    EXPECT_EQ(doc.GetSelWords(nullptr, {0, 0}, {0, 2}, false, &words, true, 2, nullptr, heap), ov::E_FAIL);
}

// ---- The extract commands' frequency mode -----------------------------------------------

TEST(FrequencyList, ExtractInFrequencyMode)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const int32_t tabSetting = int32_t(tab) - 1;
    constexpr uint64_t Matched = ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency;
    constexpr uint64_t FoundLines = ovFindLineOnly | ovExFindCountFrequency;
    struct CCase {
        const char* name;
        int32_t csv, lines;
        std::u16string ignore;
        const char16_t* find;
        uint64_t flags;
        ov::HRESULT status;
        V want;
        uint8_t mode;
    };
    const std::u16string text = u"ab AB Ab cd\nab x\nline x\nline x\nab\n";
    const CCase Cases[] = {
        {"matched texts folded to lower case", tabSetting, 5, u"", u"ab", Matched, 0, V{u"ab\t5", u""}, tab},
        {"match case keeps them apart", tabSetting, 5, u"", u"[aA][bB]", Matched | ovFindReplaceCase |
         ovFindReplaceRegExp, 0, V{u"ab\t3", u"AB\t1", u"Ab\t1", u""}, tab},
        {"found lines counted whole", tabSetting, 5, u"", u"x", FoundLines, 0, V{u"line x\t2", u"ab x\t1", u""},
         tab},
        {"ignore list from the settings with CR LF", tabSetting, 5, u"line x\r\nab x", u"x", FoundLines, 0, V{u""},
         tab},
        {"lines 0 gives 100 lines plus ties", tabSetting, 0, u"", u"x", FoundLines, 0,
         V{u"line x\t2", u"ab x\t1", u""}, tab},
        {"csv -1 gives mode 1", -1, 1, u"", u"x", FoundLines, 0, V{u"line x,2", u""}, 1},
        {"nothing found: 1", tabSetting, 5, u"", u"zz", Matched, 1, V{u""}, tab},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const CFreqSettings settings(c.csv, c.lines, c.ignore);
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        FillListDoc(src, text);
        result.SetWrapMode(1, 0);
        int64_t matches = 0, lines = 0;
        EXPECT_EQ(src.Extract(c.find, nullptr, c.flags, result, &matches, nullptr, 0, 0, nullptr, &lines), c.status);
        EXPECT_EQ(ListDocLines(result), c.want);
        EXPECT_EQ(result.m_nCsvMode, c.mode);
        // A separated-values list does not wrap, so the wrap mode is not given back.
        EXPECT_EQ(result.m_byWrapMode, 0);
        EXPECT_EQ(ListDocLines(src), (V{u"ab AB Ab cd", u"ab x", u"line x", u"line x", u"ab", u""}));
    }
}

TEST(FrequencyList, ExtractOpenDocsCountsOverEverySource)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const CFreqSettings settings(int32_t(tab) - 1, 10, u"");
    CBasicDoc a(nullptr, nullptr), b(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(a, u"k1 k2\nk1\n");
    FillListDoc(b, u"k2 k2\n");
    int64_t matches = 0, lines = 0;
    EXPECT_EQ(a.ExtractOpenDocs(u"k\\d", nullptr,
                                ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency | ovFindReplaceRegExp,
                                result, &matches, {&a, &b}, 0, 0, nullptr, &lines),
              0);
    EXPECT_EQ(matches, 5);
    EXPECT_EQ(ListDocLines(result), (V{u"k2\t3", u"k1\t2", u""}));
}

// ---- The collecting pass against a reference --------------------------------------------

namespace {

const char16_t* const Vocabulary[] = {
    u"alpha", u"Alpha", u"beta", u"BETA", u"x_y", u"\u65E5\u672C", u"\u30C6\u30B9\u30C8", u"a1", u"1.2.3.4",
    u"10.0.0.1", u"256.1.1.1", u"01.2.3.4", u"2001:db8::1", u"fe80::1", u"FE80::1", u"2001:0db8::1",
    u"http://a.org/x", u"HTTP://B.org", u"https://c.d/e", u"john@example.com", u"Ann@Ex.org", u"bad@x",
};

/// The URI schemes of the vocabulary for a test's life.

bool IsIPv4Token(const std::u16string& t)
{
    return t == u"1.2.3.4" || t == u"10.0.0.1";
}
bool IsIPv6Token(const std::u16string& t)
{
    return t == u"2001:db8::1" || t == u"fe80::1" || t == u"FE80::1";
}
std::u16string AsciiLower(std::u16string t)
{
    for (char16_t& c : t)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return t;
}
bool IsUriToken(const std::u16string& t, bool matchCase)
{
    const std::u16string s = matchCase ? t : AsciiLower(t);
    return s.rfind(u"http://", 0) == 0 || s.rfind(u"https://", 0) == 0;
}
bool IsMailToken(const std::u16string& t)
{
    return t == u"john@example.com" || t == u"Ann@Ex.org";
}

V Tokens(const std::u16string& line)
{
    V out;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(u' ', from);
        out.push_back(line.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from));
        if (at == std::u16string::npos)
            return out;
        from = at + 1;
    }
}

/// Words by the classes: runs of one class other than 1.
V ReferenceWords(const std::u16string& text)
{
    V out;
    std::u16string run;
    int kind = 1;
    for (char16_t c : text) {
        const int k = g_abBasicWordType[c];
        if (k != kind && !run.empty()) {
            out.push_back(run);
            run.clear();
        }
        if (k != 1)
            run += c;
        kind = k;
    }
    if (!run.empty())
        out.push_back(run);
    return out;
}

/// The items of one line (or part of a line) by the rules of each kind.
V ReferenceItems(const std::u16string& text, uint8_t kind, bool matchCase)
{
    const std::u16string folded = matchCase ? text : AsciiLower(text);
    V out;
    switch (kind) {
    case 1:
        return ReferenceWords(folded);
    case 2:
        return Tokens(folded);
    case 3:
    case 4:
        for (const std::u16string& t : Tokens(text))
            if (kind == 3 ? IsIPv4Token(t) : IsIPv6Token(t))
                out.push_back(t);
        return out;
    case 5:
    case 6:
        for (const std::u16string& t : Tokens(text))
            if (kind == 5 ? IsUriToken(t, matchCase) : IsMailToken(t))
                out.push_back(matchCase ? t : AsciiLower(t));
        return out;
    default:
        return {folded};
    }
}

V ReferenceList(const std::map<std::u16string, int64_t>& counts, const V& ignore, int32_t limit)
{
    std::vector<std::pair<std::u16string, int64_t>> pairs(counts.begin(), counts.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    V out;
    int64_t last = -1;
    for (const auto& [word, count] : pairs) {
        if (int32_t(out.size()) >= limit && count != last)
            break;
        if (std::find(ignore.begin(), ignore.end(), word) != ignore.end())
            continue;
        out.push_back(word + u"\t" + U(std::to_string(count)));
        last = count;
    }
    out.push_back(u"");
    return out;
}

struct CModelRun {
    EDocStorage storage;
    uint8_t kind;
    bool matchCase;
    bool skipHidden;
    bool useMap;
    int32_t slots;
};

std::string Describe(const CModelRun& r, uint32_t seed)
{
    return std::string(DocStorageName(r.storage)) + " kind " + std::to_string(r.kind) + (r.matchCase ? " case" : "") +
           (r.skipHidden ? " skip-hidden" : "") + (r.useMap ? " map" : " vector") + " slots " +
           std::to_string(r.slots) + " seed " + std::to_string(seed);
}

}  // namespace

TEST(FrequencyList, ModelCheckAgainstAReference)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const uint8_t space = scope.AddMode(TestMode(u" ", false, false, false));
    const CUriSchemesScope schemes({u"http://", u"https://"});
    const int32_t Slots[] = {1, 2, 4, 15};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        const CModelRun run{AllDocStorages[seed % 4], uint8_t(seed % 7), (seed / 7) % 2 == 1, (seed / 2) % 2 == 0,
                            (seed / 3) % 2 == 1, Slots[(seed / 5) % 4]};
        SCOPED_TRACE(Describe(run, seed));
        // The text: lines of 0 to 6 tokens joined by single spaces.
        std::u16string text;
        const int lineCount = 20 + int(rng() % 60);
        for (int i = 0; i < lineCount; ++i) {
            const int tokens = int(rng() % 7);
            for (int k = 0; k < tokens; ++k) {
                if (k)
                    text += u' ';
                text += Vocabulary[rng() % std::size(Vocabulary)];
            }
            text += u'\n';
        }
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, run.storage, text, file));
        src.m_nCsvMode = space;
        const CCollectSeams seams{run.slots, 3, -1, -1};
        src.m_pCollectSeamsForTest = &seams;
        src.m_FrequencyTuningForTest = {16, run.slots};
        // Some lines carry the hidden flag; only a pass that skips hidden lines leaves them out.
        std::vector<bool> hidden(size_t(src.GetLineCount()), false);
        for (int64_t i = 0; i < src.GetLineCount(); ++i)
            if (rng() % 4 == 0) {
                hidden[size_t(i)] = true;
                src.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
            }
        // Words and whole lines also try a range that starts and ends inside lines.
        const bool partial = (run.kind == 0 || run.kind == 1) && rng() % 2 == 0;
        const int64_t lines = src.GetLineCount();
        CPointU start{0, 0}, end{0, lines};
        if (partial) {
            start = {int64_t(rng() % 5), int64_t(rng() % 5)};
            end = {int64_t(rng() % 5), lines - 2 - int64_t(rng() % 5)};
        }
        std::map<std::u16string, int64_t> counts;
        int64_t referenceWords = 0;
        for (int64_t i = start.y; i <= std::min(end.y, lines - 1); ++i) {
            if (run.skipHidden && hidden[size_t(i)])
                continue;
            std::u16string line = src.RecordAt(i)->GetCString(&src);
            const size_t from = i == start.y ? std::min<size_t>(size_t(start.x), line.size()) : 0;
            size_t to = line.size();
            if (i == end.y) {
                if (end.x == 0)
                    continue;
                to = std::min<size_t>(size_t(end.x), line.size());
            }
            if (partial && ((i == start.y && start.x > 0) || i == end.y)) {
                if (to <= from)
                    continue;
                line = line.substr(from, to - from);
            }
            for (const std::u16string& item : ReferenceItems(line, run.kind, run.matchCase))
                ++counts[item];
            referenceWords += int64_t(ReferenceWords(line).size());
        }
        // The list.
        const int32_t limit = 1 + int32_t(rng() % 8);
        V ignore;
        std::u16string ignoreText;
        for (const auto& [word, count] : counts)
            if (!word.empty() && rng() % 5 == 0) {
                ignore.push_back(word);
                ignoreText += word + u"\r\n";
            }
        CWordHeap heap;
        CWordList words;
        ASSERT_EQ(src.GetSelWords(nullptr, start, end, run.skipHidden, &words, run.matchCase, run.kind, nullptr, heap),
                  0);
        const uint64_t flags = ovFindReplaceCase;  // the items are folded already
        ov::HRESULT listed;
        if (run.useMap) {
            std::unordered_map<std::u16string, int64_t, CFrequentHash> map;
            for (const char16_t* w : words)
                ++map[w];
            listed = src.ExtractFrequentInto(map, heap, flags, ignoreText.c_str(), limit, tab, result);
        } else {
            listed = src.ExtractFrequentInto(words, heap, flags, ignoreText.c_str(), limit, tab, result);
        }
        ASSERT_EQ(listed, 0);
        EXPECT_EQ(ListDocLines(result), ReferenceList(counts, ignore, limit));
        // Counting only.
        int64_t counted = 7;
        ASSERT_EQ(src.GetSelWords(nullptr, start, end, run.skipHidden, nullptr, run.matchCase, run.kind, &counted,
                                  heap),
                  0);
        EXPECT_EQ(counted, 7 + referenceWords);
    }
}

TEST(FrequencyList, ParallelRunsEqualTheSerialOne)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const uint8_t space = scope.AddMode(TestMode(u" ", false, false, false));
    const CUriSchemesScope schemes({u"http://", u"https://"});
    std::mt19937 rng(7);
    std::u16string text;
    for (int i = 0; i < 3000; ++i) {
        text += Vocabulary[rng() % std::size(Vocabulary)];
        text += u' ';
        text += Vocabulary[rng() % std::size(Vocabulary)];
        text += u'\n';
    }
    std::vector<bool> hidden(3000);
    for (size_t i = 0; i < hidden.size(); ++i)
        hidden[i] = rng() % 5 == 0;
    // Rows with the copy threshold at 1 copy the handed-back lists on all workers, after
    // items the caller's list held already.
    struct CRow {
        int32_t slots;
        int64_t copyOnOneThreadItems;
        int before;
    };
    const CRow Rows[] = {{1, 0, 0}, {2, 0, 0}, {4, 0, 0}, {15, 0, 0}, {4, 1, 3}, {15, 1, 3}};
    // A worker's list in pieces of the default size, of 1 and of 7 items: one worker gives
    // the items of the default pieces in their order.
    const int64_t PieceItems[] = {0, 1, 7};
    for (uint8_t kind = 0; kind <= 6; ++kind)
        for (const bool matchCase : {false, true})
            for (const bool skipHidden : {false, true}) {
                SCOPED_TRACE("kind " + std::to_string(kind) + (matchCase ? " case" : " folded") +
                             (skipHidden ? " skip-hidden" : ""));
                V serial, serialItems, serialOrder;
                for (const int64_t pieceItems : PieceItems)
                    for (const CRow& row : Rows) {
                        SCOPED_TRACE(std::to_string(row.slots) + " workers, copy threshold " +
                                     std::to_string(row.copyOnOneThreadItems) + ", " + std::to_string(row.before) +
                                     " before, pieces of " + std::to_string(pieceItems));
                        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
                        FillListDoc(src, text);
                        for (int64_t i = 0; i < src.GetLineCount(); ++i)
                            if (hidden[size_t(i)])
                                src.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
                        src.m_nCsvMode = space;
                        CCollectSeams seams{row.slots, 3, -1, -1};
                        seams.nCopyOnOneThreadItems = row.copyOnOneThreadItems;
                        seams.nListPieceItems = pieceItems;
                        src.m_pCollectSeamsForTest = &seams;
                        src.m_FrequencyTuningForTest = {16, row.slots};
                        CWordHeap heap;
                        CWordList words = Words(heap, V(size_t(row.before), u"before"));
                        ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, skipHidden, &words,
                                                  matchCase, kind, nullptr, heap),
                                  0);
                        ASSERT_GE(words.size(), size_t(row.before));
                        for (int k = 0; k < row.before; ++k)
                            EXPECT_EQ(std::u16string(words[size_t(k)]), u"before");
                        words.erase(words.begin(), words.begin() + row.before);
                        const V order(words.begin(), words.end());
                        ASSERT_EQ(src.ExtractFrequentInto(words, heap, matchCase ? ovFindReplaceCase : 0, nullptr,
                                                          1000, tab, result),
                                  0);
                        if (row.slots == 1 && pieceItems == 0) {
                            serial = ListDocLines(result);
                            serialItems = Sorted(words);
                            serialOrder = order;
                        } else {
                            EXPECT_EQ(ListDocLines(result), serial);
                            EXPECT_EQ(Sorted(words), serialItems);
                            if (row.slots == 1) {
                                EXPECT_EQ(order, serialOrder);
                            }
                        }
                    }
                EXPECT_GT(serial.size(), 1u);
            }
}

// Both roads of the caller's list: the workers' pieces copied into their places on all
// workers (the list grows once), and the direct road, where workers claim small chunks of
// the list's room and write their items straight in, with room for every item or with a
// room that runs out part-way (the rest goes on in pieces): on every storage, item kind,
// case setting and hidden-line setting, on 1, 2, 4 and 15 workers, into an empty list, into
// a list already holding items at its capacity (it grows) and into one with room to spare
// (it does not), the list holds the items before it unchanged and then exactly the items
// the reference splits line by line (as a multiset; one worker also in line order), and no
// entry is null.
TEST(FrequencyList, EveryStorageCollectsIntoTheCallersListWhatTheReferenceSplits)
{
    CModeScope scope;
    const uint8_t space = scope.AddMode(TestMode(u" ", false, false, false));
    const CUriSchemesScope schemes({u"http://", u"https://"});
    std::mt19937 rng(163);
    std::u16string text;
    for (int i = 0; i < 400; ++i) {
        const int tokens = int(rng() % 6);
        for (int k = 0; k < tokens; ++k) {
            if (k)
                text += u' ';
            text += Vocabulary[rng() % std::size(Vocabulary)];
        }
        text += u'\n';
    }
    struct CBefore {
        const char* name;
        size_t items;
        size_t spare;
    };
    const CBefore Befores[] = {{"an empty list", 0, 0}, {"a full list", 3, 0}, {"a list with room", 3, 100000}};
    struct CRoad {
        const char* name;
        int64_t roomItems, chunkItems;
    };
    const CRoad Roads[] = {{"pieces", -1, 0}, {"direct", 50000, 3}, {"direct, room running out", 7, 2}};
    const int32_t Slots[] = {1, 2, 4, 15};
    for (const EDocStorage storage : AllDocStorages) {
        CBasicDoc src(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, storage, text, file));
        src.m_nCsvMode = space;
        const int64_t lines = src.GetLineCount();
        std::vector<bool> hidden(size_t(lines), false);
        for (int64_t i = 0; i < lines; ++i)
            if (rng() % 4 == 0) {
                hidden[size_t(i)] = true;
                src.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
            }
        for (uint8_t kind = 0; kind <= 6; ++kind)
            for (const bool matchCase : {false, true})
                for (const bool skipHidden : {false, true}) {
                    V reference;
                    for (int64_t i = 0; i < lines; ++i)
                        if (!(skipHidden && hidden[size_t(i)]))
                            for (std::u16string& item :
                                 ReferenceItems(src.RecordAt(i)->GetCString(&src), kind, matchCase))
                                reference.push_back(std::move(item));
                    V sortedReference = reference;
                    std::sort(sortedReference.begin(), sortedReference.end());
                    for (const int32_t slots : Slots)
                        for (const CBefore& before : Befores)
                            for (const CRoad& road : Roads) {
                                SCOPED_TRACE(std::string(DocStorageName(storage)) + " kind " + std::to_string(kind) +
                                             (matchCase ? " case" : " folded") + (skipHidden ? " skip-hidden " : " ") +
                                             std::to_string(slots) + " workers into " + before.name + ", " + road.name);
                                CCollectSeams seams{slots, 3, -1, -1};
                                seams.nCopyOnOneThreadItems = 1;
                                seams.nListPieceItems = 5;
                                seams.nRoomItems = road.roomItems;
                                seams.nRoomChunkItems = road.chunkItems;
                                src.m_pCollectSeamsForTest = &seams;
                                CWordHeap heap;
                                CWordList words = Words(heap, V(before.items, u"before"));
                                words.reserve(words.size() + before.spare);
                                const size_t capacity = words.capacity();
                                ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, lines}, skipHidden, &words, matchCase,
                                                          kind, nullptr, heap),
                                          0);
                                src.m_pCollectSeamsForTest = nullptr;
                                ASSERT_EQ(words.size(), before.items + reference.size());
                                if (before.spare > 0) {
                                    EXPECT_EQ(words.capacity(), capacity);
                                }
                                for (size_t k = 0; k < before.items; ++k)
                                    EXPECT_EQ(std::u16string(words[k]), u"before");
                                ASSERT_TRUE(std::none_of(words.begin(), words.end(),
                                                         [](const char16_t* w) { return w == nullptr; }));
                                const V got(words.begin() + ptrdiff_t(before.items), words.end());
                                if (slots == 1) {
                                    EXPECT_EQ(got, reference);
                                } else {
                                    V sorted = got;
                                    std::sort(sorted.begin(), sorted.end());
                                    EXPECT_EQ(sorted, sortedReference);
                                }
                            }
                }
    }
}

TEST(FrequencyList, ABigCollectEqualsTheSerialOneAndAFailedOneLeavesTheList)
{
    // 100,000 items: above the default copy threshold, so the handed-back lists are copied on
    // all workers without a seam, and above the least estimate of the direct road, whose
    // default chunks, and chunks so large that most of each is left unclaimed (the items
    // above the end then move down on all workers), run too; with items in the caller's list
    // before, then a read fault.
    std::u16string text;
    for (int i = 0; i < 50000; ++i)
        text += u"w" + U(std::to_string(i % 977)) + u" x" + U(std::to_string(i % 13)) + u"\n";
    struct CRoad {
        const char* name;
        int64_t roomItems, chunkItems;
    };
    const CRoad Roads[] = {{"by the estimate", 0, 0}, {"pieces", -1, 0}, {"direct, large chunks", 3000000, 100000}};
    V serial;
    for (const CRoad& road : Roads)
        for (int32_t slots : {1, 4, 15}) {
            for (int before : {0, 3}) {
                SCOPED_TRACE(std::string(road.name) + ", " + std::to_string(slots) + " workers, " +
                             std::to_string(before) + " before");
                CBasicDoc src(nullptr, nullptr);
                FillListDoc(src, text);
                CCollectSeams seams{slots, 3, -1, -1};
                seams.nRoomItems = road.roomItems;
                seams.nRoomChunkItems = road.chunkItems;
                src.m_pCollectSeamsForTest = &seams;
                CWordHeap heap;
                CWordList words = Words(heap, V(size_t(before), u"before"));
                ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false, &words, true, 1, nullptr,
                                          heap),
                          0);
                ASSERT_EQ(words.size(), size_t(before) + 100000u);
                for (int k = 0; k < before; ++k)
                    EXPECT_EQ(std::u16string(words[size_t(k)]), u"before");
                const V got = Sorted(CWordList(words.begin() + before, words.end()));
                if (serial.empty())
                    serial = got;
                else
                    EXPECT_EQ(got, serial);
                CCollectSeams failing = seams;
                failing.nUnreadableLine = 40000;
                src.m_pCollectSeamsForTest = &failing;
                const size_t had = words.size();
                EXPECT_LT(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false, &words, true, 1, nullptr,
                                          heap),
                          0);
                EXPECT_EQ(words.size(), had);
            }
        }
}

namespace {

/// The list as the engine made it before it counted by hashing: every word sorted by
/// `CompareStrFast`, runs of equal words counted, the pairs sorted by `CompareWordCount`,
/// then the walk that drops ignored words and keeps the ties of the last kept pair.
V SortedRoadList(CWordList words, const V& ignore, int32_t limit, const CSV& mode)
{
    std::sort(words.begin(), words.end(), CLessStrFast{});
    std::vector<CWordCount> pairs;
    for (size_t i = 0; i < words.size();) {
        size_t j = i + 1;
        while (j < words.size() && std::u16string_view(words[j]) == std::u16string_view(words[i]))
            ++j;
        pairs.emplace_back(words[i], int64_t(j - i));
        i = j;
    }
    std::sort(pairs.begin(), pairs.end(), CompareWordCount);
    V out;
    std::u16string line;
    int64_t last = 0;
    for (const CWordCount& pair : pairs) {
        if (int32_t(out.size()) >= limit && (out.empty() || pair.second != last))
            break;
        if (std::find(ignore.begin(), ignore.end(), std::u16string(pair.first)) != ignore.end())
            continue;
        FrequencyLineText(line, mode, pair.first, pair.second);
        out.push_back(line);
        last = pair.second;
    }
    out.push_back(u"");
    return out;
}

/// A token of the hashed-count check: the model's vocabulary, short random words over a
/// few letters of both cases and units above 0x7FFF (many distinct items, many ties), or
/// a cell with a quote or separator in it.
std::u16string RandomToken(std::mt19937& rng)
{
    switch (rng() % 4) {
    case 0:
        return Vocabulary[rng() % std::size(Vocabulary)];
    case 1: {
        static const char16_t Units[] = {u'a', u'B', u'b', u'\u00C9', u'\u8000', u'\uFF21', u'z', u'"'};
        std::u16string t;
        const int n = 1 + int(rng() % 4);
        for (int i = 0; i < n; ++i)
            t += Units[rng() % std::size(Units)];
        return t;
    }
    default:
        return u"w" + U(std::to_string(rng() % (1 + rng() % 400)));
    }
}

}  // namespace

TEST(FrequencyList, TheHashedCountGivesWhatTheSortedCountGave)
{
    CModeScope scope;
    const uint8_t quoted = scope.AddMode(TestMode(u"\t", true, false, false));
    const uint8_t space = scope.AddMode(TestMode(u" ", false, false, false));
    const CUriSchemesScope schemes({u"http://", u"https://"});
    const int32_t Slots[] = {1, 2, 4, 15};
    const int64_t PartWords[] = {16, 262144};
    for (uint32_t seed = 1; seed <= 56; ++seed) {
        std::mt19937 rng(seed * 7919u);
        const EDocStorage storage = AllDocStorages[seed % 4];
        const uint8_t kind = uint8_t(seed % 7);
        const bool matchCase = (seed / 7) % 2 == 1, skipHidden = (seed / 2) % 3 == 0;
        const int32_t slots = Slots[(seed / 3) % 4];
        const int64_t partWords = PartWords[(seed / 5) % 2];
        SCOPED_TRACE(std::string(DocStorageName(storage)) + " kind " + std::to_string(kind) +
                     (matchCase ? " case" : "") + (skipHidden ? " skip-hidden" : "") + " slots " +
                     std::to_string(slots) + " part words " + std::to_string(partWords) + " seed " +
                     std::to_string(seed));
        std::u16string text;
        const int lineCount = 300 + int(rng() % 900);
        for (int i = 0; i < lineCount; ++i) {
            const int tokens = int(rng() % 6);
            for (int k = 0; k < tokens; ++k) {
                if (k)
                    text += u' ';
                text += RandomToken(rng);
            }
            text += u'\n';
        }
        CBasicDoc src(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, storage, text, file));
        src.m_nCsvMode = space;
        // Both counting roads, and hashes cut down to 5 bits (long probe runs, equal hashes of
        // different words, wrap-around) on every other pair of seeds.
        const int32_t road = int32_t(seed % 3);
        const uint64_t mask = (seed / 4) % 2 == 1 ? 0xC000000000000007ull : 0;
        // Road 0's tables take 1, 3 or 50 distinct words a part (the rest set aside) or the
        // number in use.
        const int64_t TableWords[] = {1, 3, 50, FrequencyTableWords};
        const int64_t tableWords = TableWords[(seed / 6) % 4];
        src.m_FrequencyTuningForTest = {partWords, slots, -1, road, mask, 0, tableWords};
        SCOPED_TRACE("road " + std::to_string(road) + (mask ? " masked hash" : "") + " table words " +
                     std::to_string(tableWords));
        for (int64_t i = 0; i < src.GetLineCount(); ++i)
            if (rng() % 5 == 0)
                src.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
        // A worker's list in pieces of the default size, of 1 and of 7 items: the same items
        // (one worker: in the same order), the same list.
        V firstOrder, firstItems;
        V ignore;
        std::u16string ignoreText;
        const int32_t drawn = 1 + int32_t(rng() % 40);
        for (const int64_t pieceItems : {int64_t(0), int64_t(1), int64_t(7)}) {
            SCOPED_TRACE("pieces of " + std::to_string(pieceItems));
            CCollectSeams seams{slots, 3, -1, -1};
            seams.nListPieceItems = pieceItems;
            src.m_pCollectSeamsForTest = &seams;
            CBasicDoc result(nullptr, nullptr);
            CWordHeap heap;
            CWordList words;
            ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, skipHidden, &words, matchCase, kind,
                                      nullptr, heap),
                      0);
            if (pieceItems == 0) {
                firstOrder.assign(words.begin(), words.end());
                firstItems = Sorted(words);
                for (const char16_t* w : words)
                    if (*w && rng() % 97 == 0) {
                        ignore.push_back(w);
                        ignoreText += std::u16string(w) + u"\n";
                    }
            } else {
                EXPECT_EQ(Sorted(words), firstItems);
                if (slots == 1) {
                    EXPECT_EQ(V(words.begin(), words.end()), firstOrder);
                }
            }
            // Every pair is compared for a quarter of the seeds.
            const int32_t limit = seed % 4 == 0 ? 0x7FFFFFFF : drawn;
            const V want = SortedRoadList(words, ignore, limit, *GetSVFromMode(quoted));
            const CWordList before = words;
            ASSERT_EQ(
                src.ExtractFrequentInto(words, heap, ovFindReplaceCase, ignoreText.c_str(), limit, quoted, result),
                0);
            EXPECT_EQ(ListDocLines(result), want);
            EXPECT_EQ(words, before);
        }
    }
}

TEST(FrequencyList, MemoryRunningOutWhileCountingFailsTheList)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const CFreqSettings settings(int32_t(tab) - 1, 5, u"");
    V texts;
    for (int i = 0; i < 400; ++i)
        texts.push_back(u"w" + U(std::to_string(i % 53)));
    // Parts 0 to 3 count, 4 onwards are the merges (or the counts) of the hash partitions;
    // road 0's tables take 8 of the 53 distinct words, the others are set aside.
    const std::pair<int64_t, int32_t> Cases[] = {{0, 1}, {3, 1}, {4 + 0, 1}, {4 + 63, 1}, {0, 2},
                                                 {3, 2}, {4 + 0, 2}, {4 + 255, 2}, {2, 0}, {4 + 100, 0}};
    for (const auto& [failing, road] : Cases) {
        SCOPED_TRACE("memory runs out in part " + std::to_string(failing) + " road " + std::to_string(road));
        for (bool finish : {false, true}) {
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            FillListDoc(result, u"old");
            src.m_FrequencyTuningForTest = {16, 4, failing, road, 0, 0, 8};
            CWordHeap heap;
            CWordList words = Words(heap, texts);
            ov::HRESULT status;
            if (finish) {
                CExtractInfo job;
                job.m_pHeap = &heap;
                ASSERT_EQ(src.ExtractBegin(job, ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency, 1,
                                           result, 0, 0, nullptr),
                          0);
                status = src.FinishFrequencyCount(job, words, 0, heap, result, 0);
            } else {
                status = src.ExtractFrequentInto(words, heap, 0, nullptr, 5, tab, result);
            }
            EXPECT_EQ(status, ov::E_OUTOFMEMORY);
            EXPECT_EQ(ListDocLines(result), (V{u""}));
        }
    }
}

namespace {

/// A counting road, its parts, the mask put on every hash (0: none) and the distinct words
/// a part's table takes on road 0.
struct CCountRun {
    int32_t road, parts;
    uint64_t mask;
    int64_t tableWords = FrequencyTableWords;
};

/// The list of texts (parts of 16 words) on every run, unlimited and with limit, equals the
/// sort-based list.
template <size_t N>
void ExpectEveryRunCountsAsTheSort(const V& texts, const CCountRun (&runs)[N], int32_t limit, uint8_t mode)
{
    for (const CCountRun& run : runs) {
        SCOPED_TRACE("road " + std::to_string(run.road) + " parts " + std::to_string(run.parts) +
                     (run.mask ? " masked hash " + std::to_string(run.mask) : "") + " table words " +
                     std::to_string(run.tableWords));
        for (int32_t most : {0x7FFFFFFF, limit}) {
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            src.m_FrequencyTuningForTest = {16, run.parts, -1, run.road, run.mask, 0, run.tableWords};
            CWordHeap heap;
            CWordList words = Words(heap, texts);
            const V want = SortedRoadList(words, {}, most, *GetSVFromMode(mode));
            ASSERT_EQ(src.ExtractFrequentInto(words, heap, 0, nullptr, most, mode, result), 0);
            EXPECT_EQ(ListDocLines(result), want);
        }
    }
}

}  // namespace

TEST(FrequencyList, ManyDistinctWordsCountTheSameOnEveryRoad)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    V texts;
    // 20,000 distinct words, most once, every seventh three times: more distinct words than
    // the part tables hold, so the automatic road places the words by partition.
    for (int i = 0; i < 20000; ++i)
        for (int k = 0; k < (i % 7 == 0 ? 3 : 1); ++k)
            texts.push_back(u"d" + U(std::to_string(i)));
    std::mt19937 rng(5);
    std::shuffle(texts.begin(), texts.end(), rng);
    const CCountRun Runs[] = {{0, 1, 0},
                              {0, 4, 0},
                              {1, 4, 0},
                              {2, 1, 0},
                              {2, 15, 0},
                              {2, 4, 0xC000000000000007ull},
                              {1, 4, 0xC000000000000007ull},
                              {0, 4, 0, 0},
                              {0, 4, 0, 1},
                              {0, 15, 0, 100},
                              {0, 4, 0xC000000000000007ull, 7}};
    ExpectEveryRunCountsAsTheSort(texts, Runs, 10, tab);
}

TEST(FrequencyList, APartTableGivesUpTheWordsItMetFirstWhenOthersAreSetAside)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    std::mt19937 rng(1163);
    // Rare distinct words met once each, then many words of few values (or the other way
    // round): a part's table of 64 words keeps the frequent ones, whatever comes first, and
    // memory is asked for only for the words set aside.
    auto texts = [&](int rare, int frequent, bool rareFirst) {
        V rares, frequents;
        for (int i = 0; i < rare; ++i)
            rares.push_back(u"rare" + U(std::to_string(i)));
        for (int i = 0; i < 20000; ++i)
            frequents.push_back(u"w" + U(std::to_string(rng() % unsigned(frequent))));
        V all = rareFirst ? rares : frequents;
        const V& rest = rareFirst ? frequents : rares;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    struct CCase {
        const char* name;
        V texts;
        int64_t mostSetAside;
    };
    const CCase Cases[] = {
        {"rare words fill the table first", texts(64, 32, true), 2 * 64},
        {"rare words fill the table first, many parts", texts(200, 32, true), 4 * 2 * 64},
        {"every word fits the table", texts(40, 24, true), 0},
        {"frequent words first", texts(1000, 32, false), 1000},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        const int32_t parts = c.mostSetAside > 2 * 64 ? 4 : 1;
        CFrequencyStatsForTest stats{-1, -1};
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        src.m_FrequencyTuningForTest = {16, parts, -1, 0, 0, 0, 64, &stats};
        CWordHeap heap;
        CWordList words = Words(heap, c.texts);
        const V want = SortedRoadList(words, {}, 0x7FFFFFFF, *GetSVFromMode(tab));
        ASSERT_EQ(src.ExtractFrequentInto(words, heap, 0, nullptr, 0x7FFFFFFF, tab, result), 0);
        EXPECT_EQ(ListDocLines(result), want);
        EXPECT_GE(stats.nSetAside, 0);
        EXPECT_LE(stats.nSetAside, c.mostSetAside);
        // Room is asked for only as words are set aside: none when the tables take every
        // word, else at most one first block of 1,024 words a part beyond twice the words.
        if (stats.nSetAside == 0)
            EXPECT_EQ(stats.nAsideRoom, 0);
        else
            EXPECT_LE(stats.nAsideRoom, 2 * stats.nSetAside + 1024 * parts);
    }
}

TEST(FrequencyList, WordsAroundTheSlotsKeptLengthCountAlikeOnEveryRoad)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    // Words of 1 to 12 units over a shared start, differing only at one unit around the 8
    // units a counting slot keeps of a word (before, at and after its last kept unit), with
    // units above 0x7FFF and 0xFFFF among them; many words equal up to that unit.
    static const char16_t Units[] = {u'a', u'Z', u'\u8000', u'\uFFFF', u'\u00E9', u'0'};
    const std::u16string Start = u"\u8001b\uFFFEdefghijkl";
    std::mt19937 rng(163);
    V texts;
    for (size_t length = 1; length <= 12; ++length)
        for (size_t at = 0; at < length; ++at)
            for (char16_t unit : Units) {
                std::u16string word = Start.substr(0, length);
                word[at] = unit;
                const int times = 1 + int(rng() % 5);
                for (int k = 0; k < times; ++k)
                    texts.push_back(word);
            }
    std::shuffle(texts.begin(), texts.end(), rng);
    const CCountRun Runs[] = {{0, 1, 0},
                              {1, 4, 0},
                              {2, 1, 0},
                              {2, 15, 0},
                              {1, 15, 0xC000000000000007ull},
                              {2, 4, 0xC000000000000007ull},
                              {1, 4, 0x8000000000000000ull},
                              {2, 4, 0},
                              {0, 4, 0, 3},
                              {0, 15, 0xC000000000000007ull, 20}};
    ExpectEveryRunCountsAsTheSort(texts, Runs, 7, tab);
}

TEST(FrequencyList, ATableGrowthRunningOutOnAPoolThreadFailsTheList)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    V texts;
    for (int i = 0; i < 20000; ++i)
        texts.push_back(u"g" + U(std::to_string(i)));
    struct CCase {
        const char* name;
        int32_t road;
        uint64_t mask;
        int64_t failAtSlots;
        int64_t tableWords = FrequencyTableWords;
    };
    // A part's table past 8 distinct words grows to 32 slots with its words moved out; the
    // merge's table is sized up front; with 4 hash partitions a partition's table (1,024 words
    // up front) grows to 4,096 slots halfway through its 5,000 distinct words.
    const CCase Cases[] = {
        {"part table growth", 1, 0, 32},
        {"merge table sizing", 1, 0, 1024},
        {"partition table sizing", 2, 0, 64},
        {"partition table growth", 2, 0xC000000000000007ull, 4096},
        {"set-aside words' partition table growth", 0, 0xC000000000000007ull, 4096, 8},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        for (bool finish : {false, true}) {
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            FillListDoc(result, u"old");
            src.m_FrequencyTuningForTest = {16, 4, -1, c.road, c.mask, c.failAtSlots, c.tableWords};
            CWordHeap heap;
            CWordList words = Words(heap, texts);
            ov::HRESULT status;
            if (finish) {
                CExtractInfo job;
                job.m_pHeap = &heap;
                ASSERT_EQ(src.ExtractBegin(job, ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency, 1,
                                           result, 0, 0, nullptr),
                          0);
                status = src.FinishFrequencyCount(job, words, 0, heap, result, 0);
            } else {
                status = src.ExtractFrequentInto(words, heap, 0, nullptr, 5, tab, result);
            }
            EXPECT_EQ(status, ov::E_OUTOFMEMORY);
            EXPECT_EQ(ListDocLines(result), (V{u""}));
        }
    }
}

TEST(FrequencyList, AColumnRunCollectsWhatOneCallPerLineCollects)
{
    CModeScope scope;
    const uint8_t Modes[] = {scope.AddMode(TestMode(u",", false, false, false)),
                             scope.AddMode(TestMode(u",", true, false, false)),
                             scope.AddMode(TestMode(u",", false, false, true)),
                             scope.AddMode(TestMode(u",", true, true, false))};
    const CUriSchemesScope schemes({u"http://", u"https://"});
    const int32_t Slots[] = {1, 2, 4, 15};
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        std::mt19937 rng(seed * 104729u);
        const EDocStorage storage = AllDocStorages[seed % 4];
        const uint8_t kind = uint8_t(seed % 8);  // 7: counting words only
        const bool matchCase = (seed / 8) % 2 == 1, skipHidden = (seed / 3) % 2 == 0;
        const int32_t slots = Slots[(seed / 5) % 4];
        const uint8_t mode = Modes[(seed / 2) % 4];
        SCOPED_TRACE(std::string(DocStorageName(storage)) + " kind " + std::to_string(kind) +
                     (matchCase ? " case" : "") + (skipHidden ? " skip-hidden" : "") + " slots " +
                     std::to_string(slots) + " seed " + std::to_string(seed));
        // Lines of 0 to 5 cells: tokens joined by blanks, quoted cells with separators, escaped
        // separators, a quoted cell holding a line break (cut per line on both roads).
        static const char16_t* const Extras[] = {u"\"q,r\"", u"a\\,b", u"\"\"", u"", u"x y", u"\"m\nn,o\""};
        std::u16string text;
        const int lineCount = 50 + int(rng() % 400);
        for (int i = 0; i < lineCount; ++i) {
            const int cells = int(rng() % 6);
            for (int k = 0; k < cells; ++k) {
                if (k)
                    text += u',';
                text += rng() % 4 == 0 ? std::u16string(Extras[rng() % std::size(Extras)]) : RandomToken(rng);
                if (rng() % 3 == 0)
                    text += u" " + std::u16string(Vocabulary[rng() % std::size(Vocabulary)]);
            }
            text += u'\n';
        }
        CBasicDoc src(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, storage, text, file));
        src.m_nCsvMode = mode;
        for (int64_t i = 0; i < src.GetLineCount(); ++i)
            if (rng() % 5 == 0)
                src.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
        const int32_t first = int32_t(rng() % 4), last = first + int32_t(rng() % 3);
        const int64_t top = int64_t(rng() % 10), bottom = src.GetLineCount() - 1 - int64_t(rng() % 10);
        const bool countOnly = kind == 7;
        // One call per line over the line's span, as the pane collected a column before.
        CWordHeap heap;
        CWordList want{};
        int64_t wantCount = 3;
        const CSV& csv = *GetSVFromMode(mode);
        for (int64_t line = top; line <= bottom; ++line) {
            const std::u16string t = src.RecordAt(line)->GetCString(&src);
            int32_t start = 0, length = 0;
            if (!ov::conv1::GetColumnSpan(csv, t.data(), int32_t(t.size()), first, last, start, length))
                continue;
            ASSERT_EQ(src.GetSelWords(nullptr, {start, line}, {int64_t(start) + length, line}, skipHidden,
                                      countOnly ? nullptr : &want, matchCase, countOnly ? 1 : kind, &wantCount, heap),
                      0);
        }
        const CCollectSeams seams{slots, 3, -1, -1};
        src.m_pCollectSeamsForTest = &seams;
        CWordList got = Words(heap, V{u"before"});
        int64_t gotCount = 3;
        ASSERT_EQ(src.GetColumnWords(nullptr, top, bottom, first, last, skipHidden, countOnly ? nullptr : &got,
                                     matchCase, countOnly ? 1 : kind, &gotCount, heap),
                  0);
        EXPECT_EQ(gotCount, wantCount);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(std::u16string(got[0]), u"before");
        got.erase(got.begin());
        EXPECT_EQ(Sorted(got), Sorted(want));
    }
}

TEST(FrequencyList, AColumnRunRefusesAndFailsAsTheLineRun)
{
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", false, false, false));
    std::u16string text;
    for (int i = 0; i < 2000; ++i)
        text += u"w" + U(std::to_string(i % 37)) + u",v" + U(std::to_string(i % 5)) + u"\n";
    const ov::HRESULT Unreadable = static_cast<ov::HRESULT>(0x8007001Eu);
    struct CCase {
        const char* name;
        int64_t top, bottom;
        int32_t first, last;
        bool mode;
        int64_t noMemoryLine, unreadableLine;
        ov::HRESULT status;
    };
    const CCase Cases[] = {
        {"lines past the end", 0, 2001, 0, 0, true, -1, -1, ov::E_INVALIDARG},
        {"a negative first line", -1, 5, 0, 0, true, -1, -1, ov::E_INVALIDARG},
        {"lines upside down", 9, 5, 0, 0, true, -1, -1, ov::E_INVALIDARG},
        {"a negative column", 0, 5, -1, 0, true, -1, -1, ov::E_INVALIDARG},
        {"columns upside down", 0, 5, 1, 0, true, -1, -1, ov::E_INVALIDARG},
        {"no separated-values mode", 0, 5, 0, 0, false, -1, -1, ov::E_FAIL},
        {"out of memory in a worker", 0, 1999, 0, 1, true, 500, -1, ov::E_OUTOFMEMORY},
        {"a line that cannot be read", 0, 1999, 1, 1, true, -1, 900, Unreadable},
    };
    for (const EDocStorage storage : AllDocStorages) {
        for (const CCase& c : Cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + DocStorageName(storage));
            CBasicDoc src(nullptr, nullptr);
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(src, storage, text, file));
            src.m_nCsvMode = c.mode ? comma : 0;
            const CCollectSeams seams{4, 3, c.noMemoryLine, c.unreadableLine};
            src.m_pCollectSeamsForTest = &seams;
            CWordHeap heap;
            CWordList words = Words(heap, V{u"before"});
            int64_t count = 5;
            EXPECT_EQ(src.GetColumnWords(nullptr, c.top, c.bottom, c.first, c.last, false, &words, true, 2, &count,
                                         heap),
                      c.status);
            EXPECT_EQ(words.size(), 1u);
            EXPECT_EQ(count, 5);
        }
    }
}

// ---- Faults ------------------------------------------------------------------------------

TEST(FrequencyList, CollectingFaults)
{
    constexpr int64_t Whole = -1;  // a range end: the end of the document
    struct CCase {
        const char* name;
        int64_t noMemoryLine, unreadableLine, copiesBeforeFail;
        ov::HRESULT status;
        CPointU start{0, 0};
        CPointU end{0, Whole};
    };
    const ov::HRESULT Unreadable = static_cast<ov::HRESULT>(0x8007001Eu);
    const CCase Cases[] = {
        {"out of memory in a worker", 500, -1, -1, ov::E_OUTOFMEMORY},
        {"out of memory in a splitter's copy", -1, -1, 700, ov::E_OUTOFMEMORY},
        {"a line that cannot be read", -1, 900, -1, Unreadable},
        {"a partial first line that cannot be read", -1, 900, -1, Unreadable, {1, 900}},
        {"a partial last line that cannot be read", -1, 900, -1, Unreadable, {0, 0}, {2, 900}},
        {"a range within a line that cannot be read", -1, 900, -1, Unreadable, {1, 900}, {3, 900}},
    };
    std::u16string text;
    for (int i = 0; i < 2000; ++i)
        text += u"w" + U(std::to_string(i % 37)) + u" v\n";
    // The last row copies the handed-back lists on all workers (copy threshold 1).
    struct CWorkers {
        int32_t slots;
        int64_t copyOnOneThreadItems;
    };
    const CWorkers Workers[] = {{1, 0}, {4, 0}, {4, 1}};
    for (const EDocStorage storage : AllDocStorages) {
        for (const CCase& c : Cases) {
            for (const auto& [slots, copyOnOneThreadItems] : Workers) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(slots) + " workers, copy threshold " +
                             std::to_string(copyOnOneThreadItems) + ", " + DocStorageName(storage));
                CBasicDoc src(nullptr, nullptr);
                std::unique_ptr<CTempTestFile> file;
                ASSERT_TRUE(FillDocument(src, storage, text, file));
                CCollectSeams seams{slots, 3, c.noMemoryLine, c.unreadableLine};
                seams.nCopyOnOneThreadItems = copyOnOneThreadItems;
                src.m_pCollectSeamsForTest = &seams;
                const CPointU end = c.end.y == Whole ? CPointU{0, src.GetLineCount()} : c.end;
                CWordHeap heap;
                CWordList words = Words(heap, V{u"before"});
                int64_t count = 5;
                g_nWordCopiesBeforeFailForTest = c.copiesBeforeFail;
                const ov::HRESULT status = src.GetSelWords(nullptr, c.start, end, false, &words, true, 1, &count, heap);
                g_nWordCopiesBeforeFailForTest = -1;
                EXPECT_EQ(status, c.status);
                EXPECT_EQ(words.size(), 1u);
                EXPECT_EQ(std::u16string(words[0]), u"before");
                EXPECT_EQ(count, 5);
                if (c.copiesBeforeFail < 0) {
                    // Counting only meets the same lines.
                    EXPECT_EQ(src.GetSelWords(nullptr, c.start, end, false, nullptr, true, 1, &count, heap), c.status);
                }
            }
        }
    }
}

TEST(FrequencyList, ManyOneLineCallsTakeMemoryInProportionToTheText)
{
    // The pane collects a column or box selection with one call per line: each call's copies
    // must cost about its items, not a block sized for a whole worker's run.
    CModeScope scope;
    const uint8_t comma = scope.AddMode(TestMode(u",", false, false, false));
    constexpr int64_t LineCount = 10000;
    std::u16string text;
    for (int64_t i = 0; i < LineCount; ++i)
        text += u"ab,cd,ef\n";
    CBasicDoc doc(nullptr, nullptr);
    FillListDoc(doc, text);
    doc.m_nCsvMode = comma;
    struct CCase {
        const char* name;
        uint8_t kind;
        int64_t from, to;
        size_t itemsPerLine;
    };
    const CCase Cases[] = {
        {"the second cell of each line", 2, 3, 5, 1},
        {"the words of a span inside each line", 1, 0, 8, 3},
        {"a partial line", 0, 1, 7, 1},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CWordHeap heap;
        CWordList words;
        for (int64_t i = 0; i < LineCount; ++i)
            ASSERT_EQ(doc.GetSelWords(nullptr, {c.from, i}, {c.to, i}, false, &words, true, c.kind, nullptr, heap), 0);
        EXPECT_EQ(words.size(), size_t(LineCount) * c.itemsPerLine);
        // 2n + 2 units a call (n <= 8) and a block header: far below a page a call.
        EXPECT_LE(ov::detail::PrivateHeapBytes(heap.m_hHeap), uint64_t(LineCount) * 128);
        EXPECT_LE(ov::detail::PrivateHeapBlockCount(heap.m_hHeap), uint64_t(LineCount));
    }
}

TEST(FrequencyList, AFailedUpFrontReserveStillCollectsEverything)
{
    std::u16string text;
    for (int i = 0; i < 600; ++i)
        text += u"w" + U(std::to_string(i % 11)) + u" v\n";
    for (bool skipHidden : {false, true}) {
        SCOPED_TRACE(skipHidden ? "hidden lines skipped" : "every line");
        CBasicDoc src(nullptr, nullptr);
        FillListDoc(src, text);
        CWordHeap heap;
        CWordList want;
        ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, skipHidden, &want, true, 1, nullptr, heap),
                  0);
        CCollectSeams seams{4, 3, -1, -1};
        seams.bReserveFails = true;
        src.m_pCollectSeamsForTest = &seams;
        CWordList got;
        ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, skipHidden, &got, true, 1, nullptr, heap),
                  0);
        EXPECT_EQ(Sorted(got), Sorted(want));
        EXPECT_EQ(got.size(), size_t(1200));
    }
}

TEST(FrequencyList, AWorkersListInPiecesGivesTheItemsOfOneList)
{
    // Pieces of 1, 7 and 1,000 items and the default on 1, 4 and 15 workers, through the line
    // and the column road, after items already in the caller's list: one worker gives the
    // one-worker list of the default pieces item for item, more workers the same items.
    std::u16string text;
    for (int i = 0; i < 2500; ++i)
        text += u"w" + U(std::to_string(i % 97)) + u" x" + U(std::to_string(i % 13)) + u" y\n";
    CModeScope scope;
    const uint8_t space = scope.AddMode(TestMode(u" ", false, false, false));
    struct CRoad {
        const char* name;
        bool column;
        uint8_t kind;
    };
    const CRoad Roads[] = {{"words", false, 1}, {"cells", false, 2}, {"lines", false, 0}, {"column 2", true, 2}};
    for (const EDocStorage storage : AllDocStorages) {
        CBasicDoc src(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, storage, text, file));
        src.m_nCsvMode = space;
        for (const CRoad& road : Roads) {
            V one;
            for (const int32_t slots : {1, 4, 15}) {
                for (const int64_t pieceItems : {int64_t(0), int64_t(1000), int64_t(7), int64_t(1)}) {
                    SCOPED_TRACE(std::string(road.name) + ", " + DocStorageName(storage) + ", " +
                                 std::to_string(slots) + " workers, pieces of " + std::to_string(pieceItems));
                    CCollectSeams seams{slots, 3, -1, -1};
                    seams.nListPieceItems = pieceItems;
                    src.m_pCollectSeamsForTest = &seams;
                    CWordHeap heap;
                    CWordList words = Words(heap, V(3, u"before"));
                    const ov::HRESULT status =
                        road.column ? src.GetColumnWords(nullptr, 0, src.GetLineCount() - 1, 1, 1, false, &words, true,
                                                         road.kind, nullptr, heap)
                                    : src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false, &words, true,
                                                      road.kind, nullptr, heap);
                    src.m_pCollectSeamsForTest = nullptr;
                    ASSERT_EQ(status, 0);
                    ASSERT_GE(words.size(), 3u);
                    const V got(words.begin() + 3, words.end());
                    EXPECT_EQ(V(words.begin(), words.begin() + 3), V(3, u"before"));
                    if (one.empty()) {
                        one = got;
                        ASSERT_GT(one.size(), 2000u);
                    } else if (slots == 1) {
                        EXPECT_EQ(got, one);
                    } else {
                        EXPECT_EQ(Sorted(CWordList(words.begin() + 3, words.end())), Sorted(Words(heap, one)));
                    }
                }
            }
        }
    }
}

// The direct road, with room for every item and with a room that runs out part-way (the
// rest in pieces), into an empty list and after items already in it, on 1, 4 and 15 workers,
// over every storage: memory running out in a worker at a line, in a splitter's copy or at
// each allocation of the pieces' bookkeeping in turn, and a line that cannot be read, leave
// the list as it was (an empty list also gives back the room made for it) or, when the
// run succeeds, complete; a list that cannot grow for the room collects everything through
// the pieces.
TEST(FrequencyList, TheDirectRoadLeavesTheListAsItWasOrComplete)
{
    std::u16string text;
    for (int i = 0; i < 3000; ++i)
        text += u"w" + U(std::to_string(i % 37)) + u" v x" + U(std::to_string(i % 11)) + u"\n";
    struct CFault {
        const char* name;
        int64_t noMemoryLine, unreadableLine, copiesBeforeFail, pieceAlloc;
        bool roomFails;
    };
    const CFault Faults[] = {
        {"no fault", -1, -1, -1, 0, false},
        {"out of memory at the first line", 0, -1, -1, 0, false},
        {"out of memory at line 1,777", 1777, -1, -1, 0, false},
        {"out of memory at the last line", 2999, -1, -1, 0, false},
        {"the first copy failing", -1, -1, 1, 0, false},
        {"copy 4,000 failing", -1, -1, 4000, 0, false},
        {"the last copy failing", -1, -1, 9000, 0, false},
        {"line 1,500 unreadable", -1, 1500, -1, 0, false},
        {"the list cannot grow for the room", -1, -1, -1, 0, true},
    };
    struct CRoad {
        const char* name;
        int64_t roomItems, chunkItems;
    };
    const CRoad Roads[] = {{"room for every item", 20000, 7}, {"a room running out", 100, 7}};
    for (const EDocStorage storage : AllDocStorages) {
        CBasicDoc src(nullptr, nullptr);
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(src, storage, text, file));
        CWordHeap wantHeap;
        CWordList want;
        ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false, &want, true, 1, nullptr, wantHeap),
                  0);
        ASSERT_EQ(want.size(), 9000u);
        const V wantSorted = Sorted(want);
        for (const CRoad& road : Roads)
            for (const int32_t slots : {1, 4, 15})
                for (const size_t before : {size_t(0), size_t(3)}) {
                    auto run = [&](const CCollectSeams& seams, CWordList& words, CWordHeap& heap) {
                        src.m_pCollectSeamsForTest = &seams;
                        const ov::HRESULT status = src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false,
                                                                   &words, true, 1, nullptr, heap);
                        src.m_pCollectSeamsForTest = nullptr;
                        return status;
                    };
                    auto check = [&](ov::HRESULT status, const CWordList& words, size_t capacity) {
                        ASSERT_GE(words.size(), before);
                        EXPECT_EQ(V(words.begin(), words.begin() + ptrdiff_t(before)), V(before, u"before"));
                        if (status == 0) {
                            ASSERT_EQ(words.size(), before + want.size());
                            EXPECT_EQ(Sorted(CWordList(words.begin() + ptrdiff_t(before), words.end())), wantSorted);
                            if (slots == 1) {
                                EXPECT_EQ(V(words.begin() + ptrdiff_t(before), words.end()),
                                          V(want.begin(), want.end()));
                            }
                        } else {
                            EXPECT_EQ(words.size(), before);
                            // The room the run grew the list by is given back.
                            EXPECT_LE(words.capacity(), capacity);
                            if (before == 0) {
                                EXPECT_EQ(words.capacity(), 0u);
                            }
                        }
                    };
                    CCollectSeams base{slots, 3, -1, -1};
                    base.nRoomItems = road.roomItems;
                    base.nRoomChunkItems = road.chunkItems;
                    base.nListPieceItems = 60;
                    for (const CFault& fault : Faults) {
                        SCOPED_TRACE(std::string(fault.name) + ", " + road.name + ", " + std::to_string(slots) +
                                     " workers, " + std::to_string(before) + " before, " + DocStorageName(storage));
                        CCollectSeams seams = base;
                        seams.nNoMemoryLine = fault.noMemoryLine;
                        seams.nUnreadableLine = fault.unreadableLine;
                        seams.bRoomFails = fault.roomFails;
                        CWordHeap heap;
                        CWordList words = Words(heap, V(before, u"before"));
                        g_nWordCopiesBeforeFailForTest = fault.copiesBeforeFail;
                        const size_t capacity = words.capacity();
                        const int64_t directBefore = g_nDirectCollectRangesForTest.load();
                        const ov::HRESULT status = run(seams, words, heap);
                        g_nWordCopiesBeforeFailForTest = -1;
                        // A run that succeeds with room for it wrote items straight into the list.
                        if (status == 0 && !fault.roomFails) {
                            EXPECT_GT(g_nDirectCollectRangesForTest.load(), directBefore);
                        }
                        const bool fails = fault.noMemoryLine >= 0 || fault.copiesBeforeFail > 0;
                        EXPECT_EQ(status, fails ? ov::E_OUTOFMEMORY
                                                : fault.unreadableLine >= 0 ? static_cast<ov::HRESULT>(0x8007001Eu)
                                                                            : 0);
                        check(status, words, capacity);
                    }
                    // Each allocation of the pieces' bookkeeping failing in turn (a room that
                    // runs out sends the rest to pieces), until the countdown passes them all.
                    bool whole = false;
                    int failures = 0;
                    for (int64_t at = 1; at < 4000 && !whole; ++at) {
                        SCOPED_TRACE(std::string("piece allocation ") + std::to_string(at) + ", " + road.name + ", " +
                                     std::to_string(slots) + " workers, " + std::to_string(before) + " before, " +
                                     DocStorageName(storage));
                        CCollectSeams seams = base;
                        seams.nNoMemoryAtPieceAlloc = at;
                        CWordHeap heap;
                        CWordList words = Words(heap, V(before, u"before"));
                        const size_t capacity = words.capacity();
                        const ov::HRESULT status = run(seams, words, heap);
                        if (status == 0)
                            whole = true;
                        else
                            ++failures;
                        EXPECT_TRUE(status == 0 || status == ov::E_OUTOFMEMORY) << status;
                        check(status, words, capacity);
                    }
                    EXPECT_TRUE(whole);
                    if (road.roomItems < 9000) {
                        EXPECT_GT(failures, 100);
                    }
                }
    }
}

TEST(FrequencyList, EachPieceAllocationRunningOutFailsTheRunAndKeepsTheList)
{
    // Pieces of 5 items: every allocation of the pieces' bookkeeping (a new piece, a worker's
    // and the run's piece lists) running out in turn, on one and on four workers, through the
    // line road (words) and the column road (column 2): out of memory, the caller's list and
    // count as they were; once the countdown passes every allocation, the whole list.
    std::u16string text;
    for (int i = 0; i < 400; ++i)
        text += u"w" + U(std::to_string(i % 31)) + u" v\n";
    CModeScope scope;
    const uint8_t space = scope.AddMode(TestMode(u" ", false, false, false));
    CBasicDoc src(nullptr, nullptr);
    FillListDoc(src, text);
    src.m_nCsvMode = space;
    struct CRoad {
        const char* name;
        bool column;
        // 800 words or 400 cells in pieces of 5: this many allocations at least fail in turn.
        int leastFailures;
    };
    const CRoad Roads[] = {{"words", false, 100}, {"column 2", true, 50}};
    for (const CRoad& road : Roads) {
        auto collect = [&](CWordList& words, int64_t* count, CWordHeap& heap) {
            return road.column ? src.GetColumnWords(nullptr, 0, src.GetLineCount() - 1, 1, 1, false, &words, true, 2,
                                                    count, heap)
                               : src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false, &words, true, 1,
                                                 count, heap);
        };
        CWordHeap wantHeap;
        CWordList want;
        ASSERT_EQ(collect(want, nullptr, wantHeap), 0);
        ASSERT_GT(want.size(), 0u);
        for (const int32_t slots : {1, 4}) {
            int failures = 0;
            bool whole = false;
            for (int64_t at = 1; at < 2000 && !whole; ++at) {
                SCOPED_TRACE(std::string(road.name) + ", " + std::to_string(slots) + " workers, allocation " +
                             std::to_string(at));
                CCollectSeams seams{slots, 3, -1, -1};
                seams.nListPieceItems = 5;
                seams.nNoMemoryAtPieceAlloc = at;
                src.m_pCollectSeamsForTest = &seams;
                CWordHeap heap;
                CWordList words = Words(heap, V{u"before"});
                int64_t count = 5;
                const ov::HRESULT status = collect(words, &count, heap);
                src.m_pCollectSeamsForTest = nullptr;
                if (status == 0) {
                    whole = true;
                    EXPECT_EQ(words.size(), want.size() + 1);
                    EXPECT_EQ(Sorted(CWordList(words.begin() + 1, words.end())), Sorted(want));
                    continue;
                }
                ++failures;
                EXPECT_EQ(status, ov::E_OUTOFMEMORY);
                ASSERT_EQ(words.size(), 1u);
                EXPECT_EQ(std::u16string(words[0]), u"before");
                EXPECT_EQ(count, 5);
            }
            EXPECT_TRUE(whole);
            EXPECT_GT(failures, road.leastFailures);
        }
    }
}

TEST(FrequencyList, ListFaults)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const V words = Concat({Repeat(u"a", 3), Repeat(u"b", 2), Repeat(u"c", 1)});
    struct CCase {
        const char* name;
        std::function<void(CBasicDoc&)> arm;
        const char16_t* ignore;
        ov::HRESULT status;
        V lines;
    };
    const CCase Cases[] = {
        {"the ignore list's heap fails: nothing touched", [](CBasicDoc& d) { d.m_bIgnoreHeapFailsForTest = true; },
         u"a", ov::E_OUTOFMEMORY, V{u"old"}},
        {"the final line fails", [](CBasicDoc& d) { d.m_bFrequencyLastLineFailsForTest = true; }, nullptr,
         ov::E_OUTOFMEMORY, V{u"a\t3", u"b\t2", u"c\t1"}},
        {"memory runs out while the list is closed",
         [](CBasicDoc& d) { d.m_bFrequencyCloseRunsOutForTest = true; }, nullptr, ov::E_OUTOFMEMORY,
         V{u"a\t3", u"b\t2", u"c\t1", u""}},
        {"a list line fails to store",
         [](CBasicDoc& d) { d.m_pfnExtractStoreFailsForTest = [](int64_t line) { return line == 1; }; }, nullptr,
         ov::E_OUTOFMEMORY, V{u"a\t3", u""}},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        FillListDoc(result, u"old");
        c.arm(src);
        CWordHeap heap;
        CWordList list = Words(heap, words);
        EXPECT_EQ(src.ExtractFrequentInto(list, heap, 0, c.ignore, 5, tab, result), c.status);
        EXPECT_EQ(ListDocLines(result), c.lines);
    }
}

TEST(FrequencyList, FinishWithAFailedCollectionWritesOnlyTheFinalLine)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const CFreqSettings settings(int32_t(tab) - 1, 5, u"a");
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    FillListDoc(result, u"old");
    CWordHeap heap;
    CExtractInfo job;
    job.m_pHeap = &heap;
    ASSERT_EQ(src.ExtractBegin(job, ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency, 1, result, 0, 0,
                               nullptr),
              0);
    CWordList words = Words(heap, V{u"x", u"x"});
    EXPECT_EQ(src.FinishFrequencyCount(job, words, 0, heap, result, ov::E_ABORT), ov::E_ABORT);
    EXPECT_EQ(ListDocLines(result), (V{u""}));
    // The ignore list failing in the finish is a failure, never a list that shows it.
    CExtractInfo second;
    second.m_pHeap = &heap;
    ASSERT_EQ(src.ExtractBegin(second, ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency, 1, result, 0,
                               0, nullptr),
              0);
    src.m_bIgnoreHeapFailsForTest = true;
    EXPECT_EQ(src.FinishFrequencyCount(second, words, 0, heap, result, 0), ov::E_OUTOFMEMORY);
    EXPECT_EQ(ListDocLines(result), (V{u""}));
}

namespace {

/// The kernel family chosen up to want for a scope (the environment is left alone); the
/// machine's own choice again afterwards.
class CKernelFamilyScope {
public:
    explicit CKernelFamilyScope(ov::EKernelSelection want) { ov::SetVectorKernelsUpTo(want); }
    ~CKernelFamilyScope() { ov::SetVectorKernels(); }
    CKernelFamilyScope(const CKernelFamilyScope&) = delete;
    CKernelFamilyScope& operator=(const CKernelFamilyScope&) = delete;
};

}  // namespace

TEST(FrequencyList, CountingWordsGivesTheLookupCountOnEveryKernelFamily)
{
    // Lines of ASCII words and separators with units of other classes among them (letters
    // past ASCII, kana, ideographs, full-width letters, the ideographic space, surrogate
    // pairs and lone halves, units above 0x7FFF), long enough to cross the 8- and 16-unit
    // blocks at every place.
    const std::u16string Ascii = u"abcxyzAZ0189 ,.-_\t;";
    const std::u16string Other = u"\u00E9\u00C9\u3042\u30A2\u4E00\uFF21\u3000\xD83D\xDE00\u8000\uFFFF\u0410";
    std::mt19937 rng(1630);
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const EDocStorage storage = AllDocStorages[seed % 4];
        SCOPED_TRACE(std::string(DocStorageName(storage)) + " seed " + std::to_string(seed));
        std::u16string text;
        for (int line = 0; line < 200; ++line) {
            const size_t length = size_t(rng() % 90);
            for (size_t i = 0; i < length; ++i)
                text += rng() % (seed % 3 == 0 ? 4 : 12) == 0 ? Other[rng() % Other.size()] : Ascii[rng() % Ascii.size()];
            text += u"\n";
        }
        struct CFamily {
            const char* name;
            ov::EKernelSelection want;
        };
        for (const CFamily& family : {CFamily{"scalar", ov::EKernelSelection::Scalar},
                                      CFamily{"sse2", ov::EKernelSelection::Sse2},
                                      CFamily{"the machine's family", ov::EKernelSelection::Avx2}}) {
            SCOPED_TRACE(family.name);
            const CKernelFamilyScope scope(family.want);
            CBasicDoc src(nullptr, nullptr);
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(src, storage, text, file));
            // The lines as the storage keeps them (a file may not keep a lone surrogate half).
            int64_t reference = 0;
            for (int64_t i = 0; i < src.GetLineCount(); ++i)
                reference += int64_t(ReferenceWords(src.RecordAt(i)->GetCString(&src)).size());
            const CCollectSeams seams{int32_t(1 + seed % 4), 3, -1, -1};
            src.m_pCollectSeamsForTest = &seams;
            CWordHeap heap;
            int64_t counted = 0;
            ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false, nullptr, true, 1, &counted,
                                      heap),
                      0);
            EXPECT_EQ(counted, reference);
            CWordList words;
            ASSERT_EQ(src.GetSelWords(nullptr, {0, 0}, {0, src.GetLineCount()}, false, &words, true, 1, nullptr,
                                      heap),
                      0);
            EXPECT_EQ(int64_t(words.size()), reference);
        }
    }
}

namespace {

/// A progress object that answers "stop" at its stopAt-th report (0: never) and keeps every
/// report's position and total.
class CStopAtReport : public CDocProgress {
public:
    explicit CStopAtReport(int stopAt) : m_nStopAt(stopAt) {}
    bool ReportPos(int64_t pos, int64_t total, bool) override
    {
        m_aReports.push_back({pos, total});
        return int(m_aReports.size()) != m_nStopAt;
    }
    int m_nStopAt;
    std::vector<std::pair<int64_t, int64_t>> m_aReports;
};

}  // namespace

// Stopped at each of its reporting points in turn, the count leaves the caller's words, the
// document they came from and the result document as they were; a count not stopped gives
// the list the count without a progress object gives, and its positions never go back.
TEST(FrequencyList, AStopAtEachReportingPointLeavesTheWordsAndTheDocuments)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    V texts;
    std::mt19937 random(163);
    for (int i = 0; i < 30000; ++i)
        texts.push_back(u"w" + U(std::to_string(random() % (i % 3 == 0 ? 40 : 5000))));
    // Road 0 with small tables (words set aside and placed), every word in the tables, every
    // word placed; one part and four.
    const std::pair<int32_t, int32_t> Runs[] = {{0, 4}, {0, 1}, {1, 4}, {2, 4}};
    for (const auto& [road, parts] : Runs) {
        SCOPED_TRACE("road " + std::to_string(road) + " parts " + std::to_string(parts));
        CFrequencyTuning tuning{16, parts, -1, road, 0, 0, 8};
        tuning.nReportMs = 0;
        V want;
        {
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            src.m_FrequencyTuningForTest = tuning;
            CWordHeap heap;
            CWordList words = Words(heap, texts);
            ASSERT_EQ(src.ExtractFrequentInto(words, heap, 0, nullptr, 20, tab, result), 0);
            want = ListDocLines(result);
        }
        int reports = 0;
        for (int stopAt = 1;; ++stopAt) {
            ASSERT_LT(stopAt, 100000) << "the count never ends";
            CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
            FillListDoc(src, u"source\n");
            FillListDoc(result, u"old\n");
            const uint8_t modified = result.m_bModified;
            src.m_FrequencyTuningForTest = tuning;
            CWordHeap heap;
            CWordList words = Words(heap, texts);
            const CWordList before = words;
            CStopAtReport progress(stopAt);
            const ov::HRESULT status = src.ExtractFrequentInto(words, heap, 0, nullptr, 20, tab, result, &progress);
            ASSERT_EQ(words, before) << "stop at " << stopAt;
            EXPECT_EQ(V(words.begin(), words.end()), texts);
            EXPECT_EQ(ListDocLines(src), (V{u"source", u""}));
            for (size_t r = 0; r < progress.m_aReports.size(); ++r) {
                const auto [pos, total] = progress.m_aReports[r];
                EXPECT_EQ(total, 2 * int64_t(texts.size()));
                EXPECT_GE(pos, r ? progress.m_aReports[r - 1].first : 0);
                EXPECT_LE(pos, total);
            }
            if (status == 0) {
                // The calling thread's share of the partitions varies from run to run.
                EXPECT_LT(int(progress.m_aReports.size()), stopAt) << "a count that ends was never told to stop";
                EXPECT_EQ(ListDocLines(result), want);
                reports = stopAt - 1;
                break;
            }
            ASSERT_EQ(status, CountStopped) << "stop at " << stopAt;
            EXPECT_EQ(int(progress.m_aReports.size()), stopAt) << "no report after the stop";
            EXPECT_EQ(ListDocLines(result), (V{u"old", u""})) << "stop at " << stopAt;
            EXPECT_EQ(result.m_bModified, modified);
        }
        // The start and the two stage ends always; the parts and partitions the calling
        // thread counted (a report every 4,096 words) as the team shared them out.
        EXPECT_GE(reports, 3);
    }
}

// Without a progress object, or with one whose reports are due only every 500 ms of its
// clock, the count reports at the start and at the ends of its two stages only while the
// clock stands still.
TEST(FrequencyList, ACountReportsOnlyWhenItsIntervalPassed)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    V texts;
    for (int i = 0; i < 20000; ++i)
        texts.push_back(u"w" + U(std::to_string(i % 700)));
    CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
    src.m_FrequencyTuningForTest = {16, 4, -1, 0, 0, 0, 8};
    src.m_FrequencyTuningForTest.pfnClockForTest = [] { return int64_t(7); };
    CWordHeap heap;
    CWordList words = Words(heap, texts);
    CStopAtReport progress(0);
    ASSERT_EQ(src.ExtractFrequentInto(words, heap, 0, nullptr, 5, tab, result, &progress), 0);
    EXPECT_EQ(progress.m_aReports.size(), 3u);
    EXPECT_EQ(progress.m_aReports.back().first, int64_t(texts.size()) * 2);
}

namespace {

using ov::test::CLatch;

/// The parts of a two-part count: in the stage held, the part a pool thread takes is held
/// until a report made after the calling thread's part of that stage ended lets it go; the
/// clock stands still until then.
struct CHeldPart {
    int stage = 0;
    CLatch held, release;
    std::atomic<bool> callerEnded{false}, releasedByReport{false}, heldEnded{false};
    std::atomic<int64_t> now{0};
};

CHeldPart* g_pHeldPart = nullptr;

void HoldPoolPart(int stage, int64_t, int member, bool ended)
{
    CHeldPart& h = *g_pHeldPart;
    if (stage != h.stage)
        return;
    if (member == 0) {
        if (!ended) {
            // The other part must go to the pool thread.
            EXPECT_TRUE(h.held.Wait()) << "no pool thread took the other part";
        } else {
            h.callerEnded = true;
            h.now += 1000;
        }
    } else if (!ended) {
        h.held.Open();
        h.releasedByReport = h.release.Wait();
    } else {
        h.heldEnded = true;
    }
}

/// Answers "stop" (or goes on) at the first report made after the calling thread's part
/// ended, and lets the held part go there.
class CReleaseAtWait : public CDocProgress {
public:
    explicit CReleaseAtWait(bool stop) : m_bStop(stop) {}
    bool ReportPos(int64_t pos, int64_t total, bool) override
    {
        m_aReports.push_back({pos, total});
        CHeldPart& h = *g_pHeldPart;
        if (!h.callerEnded || h.release.IsOpen())
            return true;
        m_nReleasedAt = int(m_aReports.size());
        h.release.Open();
        return !m_bStop;
    }
    bool m_bStop;
    int m_nReleasedAt = 0;
    std::vector<std::pair<int64_t, int64_t>> m_aReports;
};

}  // namespace

// The calling thread's part of the counting or of the placing by partition ends while a
// pool thread's part is still held: the calling thread goes on reporting while it waits,
// once its clock says a report is due. A stop
// answered there ends the count (a calling thread that waited without reporting would
// leave the part held until its latch gave up): CountStopped, no
// pairs, no report after the stop, the words untouched; a count not stopped there gives
// the pairs a count without a progress object gives.
TEST(FrequencyList, AStopWhileOnlyAPoolThreadCountsEndsTheCount)
{
    V texts;
    std::mt19937 random(1631);
    for (int i = 0; i < 40000; ++i)
        texts.push_back(u"w" + U(std::to_string(random() % 3000)));
    CWordHeap heap;
    const CWordList words = Words(heap, texts);
    const int64_t n = int64_t(words.size());
    CFrequencyTuning plain{10000, 2, -1, 1, 0, 0, 8};
    std::vector<CWordCount> want;
    ASSERT_EQ(CountFrequentWords(words, want, plain), 0);
    auto key = [](const std::vector<CWordCount>& pairs) {
        std::vector<std::pair<std::u16string, int64_t>> out;
        for (const CWordCount& p : pairs)
            out.push_back({std::u16string(p.first), p.second});
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::pair<int, bool> Cases[] = {{0, true}, {0, false}, {1, true}, {1, false}};
    for (const auto& [stage, stop] : Cases) {
        SCOPED_TRACE(std::string(stop ? "stopped" : "going on") + " in stage " + std::to_string(stage));
        CHeldPart h;
        h.stage = stage;
        g_pHeldPart = &h;
        CFrequencyTuning tuning = plain;
        tuning.nReportMs = 500;
        tuning.pfnClockForTest = [] { return g_pHeldPart->now.load(); };
        tuning.nWaitStepMs = 1;
        tuning.pfnPartForTest = HoldPoolPart;
        CReleaseAtWait progress(stop);
        std::vector<CWordCount> pairs{{words[0], 7}};
        const CWordList before = words;
        const ov::HRESULT status = CountFrequentWords(words, pairs, tuning, &progress);
        EXPECT_TRUE(h.releasedByReport.load()) << "no report while only the pool thread counted";
        EXPECT_EQ(words, before);
        // Counting: the start, then the report of the wait at the calling thread's half of
        // the words. Placing: the start, the end of the counting, then the wait's report,
        // all words counted and none placed.
        const size_t at = stage == 0 ? 2 : 3;
        ASSERT_GE(progress.m_aReports.size(), at);
        EXPECT_EQ(progress.m_aReports[0], (std::pair<int64_t, int64_t>{0, 2 * n}));
        EXPECT_EQ(progress.m_nReleasedAt, int(at));
        EXPECT_EQ(progress.m_aReports[at - 1], (std::pair<int64_t, int64_t>{stage == 0 ? n / 2 : n, 2 * n}));
        for (size_t r = 1; r < progress.m_aReports.size(); ++r)
            EXPECT_GE(progress.m_aReports[r].first, progress.m_aReports[r - 1].first);
        if (stop) {
            EXPECT_EQ(status, CountStopped);
            EXPECT_TRUE(pairs.empty());
            // Whether the held part reaches its end is not fixed: it is let go inside the
            // report, before the calling thread takes the answer.
            EXPECT_EQ(progress.m_aReports.size(), at) << "no report after the stop";
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(h.heldEnded.load());
            EXPECT_EQ(key(pairs), key(want));
            EXPECT_EQ(progress.m_aReports.back().first, 2 * n);
        }
        g_pHeldPart = nullptr;
    }
}

// The count at the end of a find in frequency mode reports to the document's progress; a
// stop there fails the list as a failed collection does: only the final line is written and
// the stop is the job's status. A count not stopped writes the list.
TEST(FrequencyList, AFinishStoppedInTheDocumentsProgressFailsTheList)
{
    CModeScope scope;
    const uint8_t tab = scope.AddMode(TestMode(u"\t", false, false, false));
    const CFreqSettings settings(int32_t(tab) - 1, 5, u"");
    const std::pair<int, ov::HRESULT> Cases[] = {{1, CountStopped}, {2, CountStopped}, {0, ov::S_OK}};
    for (const auto& [stopAt, want] : Cases) {
        SCOPED_TRACE("stop at " + std::to_string(stopAt));
        CBasicDoc src(nullptr, nullptr), result(nullptr, nullptr);
        src.m_FrequencyTuningForTest = {16, 1, -1, 0, 0, 0, 8};
        src.m_FrequencyTuningForTest.nReportMs = 0;
        FillListDoc(result, u"old");
        CStopAtReport progress(stopAt);
        src.m_pProgress = &progress;
        CWordHeap heap;
        CExtractInfo job;
        job.m_pHeap = &heap;
        ASSERT_EQ(src.ExtractBegin(job, ovFindFileNamesOnly | ovFindLineOnly | ovExFindCountFrequency, 1, result, 0, 0,
                                   nullptr),
                  0);
        CWordList words = Words(heap, V{u"x", u"y", u"x"});
        EXPECT_EQ(src.FinishFrequencyCount(job, words, ovFindReplaceCase, heap, result, 0), want);
        if (stopAt)
            EXPECT_EQ(int(progress.m_aReports.size()), stopAt) << "no report after the stop";
        else
            EXPECT_GE(progress.m_aReports.size(), 3u) << "the start and the two stage ends";
        if (want == CountStopped)
            EXPECT_EQ(ListDocLines(result), (V{u""}));
        else
            EXPECT_GT(ListDocLines(result).size(), 2u);
        src.m_pProgress = nullptr;
    }
}
