// Bulk find in files: the edge cases as a table, seeded trees and batches against a naive
// per-line multi-item search on 1, 2, 4 and 15 threads with small views and parts, per-file
// counts against rg, injected faults (out of memory in a part, a cancel during a view, an
// expression that does not compile, a mapping failure at a view), the walked tree through the
// bulk find, and the document object's find in files refusing in words until it is built.

#include "tests/support/document/grep_fixture.h"

#include "core/document/basic_doc.h"
#include "core/document/grep/grep_bulk.h"
#include "core/document/grep/grep_failure.h"
#include "core/document/grep/grep_find_run.h"
#include "core/document/grep/grep_format.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/settings/string_table.h"
#include "core/settings/list_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>

using namespace grep_test;

namespace {

constexpr uint32_t AnsiWithDetection = 0x10303;
constexpr uint64_t Case = ovFindReplaceCase;
constexpr uint64_t Word = ovFindReplaceOnlyWord;
constexpr uint64_t Multi = ovExFindMulti;

using Lines = std::vector<std::string>;

struct CTreeFile {
    std::string rel;
    std::string bytes;
};

void WriteTree(const CTree& tree, const std::vector<CTreeFile>& files)
{
    for (const CTreeFile& f : files) {
        const std::filesystem::path path = tree.Root() + "/" + f.rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << f.bytes;
    }
}

std::string Shown(const std::u16string& text, const std::string& root)
{
    std::string s = Narrow(text);
    for (size_t at; !root.empty() && (at = s.find(root)) != std::string::npos;)
        s.replace(at, root.size(), "R");
    return s;
}

CFindReplacePair Item(const std::string& find, uint64_t flags = Case)
{
    return CFindReplacePair(Widen(find), u"", flags);
}

struct CBulkRequest {
    std::vector<CFindReplacePair> items = {};
    uint8_t format = GrepFormat::FileAndLine;
    int32_t threads = 1;
    int64_t partUnits = 0;
    int64_t largestView = 0;
    uint32_t codePage = AnsiWithDetection;
    int64_t maxFound = 0;
    CDocProgress* progress = nullptr;
    void (*partHook)(CGrepData&, int32_t) = nullptr;
    bool (*viewMapped)(const CGrepFileInfo&, int64_t) = nullptr;
    int64_t waitNote = 0;
    const char16_t* spec = u"*";
    bool itemByItem = false;  // the batch find's item after item in place of the bulk find
    int64_t convertPiece = 0;  // bytes of a converted piece for searches that take pieces
    int64_t carriedHeadBytes = 0;  // bytes the head of a line carried across views keeps
};

struct CBulkOutcome {
    ov::HRESULT status = 0;
    Lines lines;
    int64_t found = 0;
    int32_t threads = 0;
};

CBulkOutcome RunBulk(const CTree& tree, const CBulkRequest& r)
{
    CGrepDoc doc;
    CGrepData run;
    CGrepRunSeams runSeams;
    runSeams.m_nThreads = r.threads;
    runSeams.m_nWaitStepNs = 1000000;
    runSeams.m_pProgress = r.progress;
    CGrepFileSeams fileSeams;
    fileSeams.m_nLargestView = r.largestView;
    fileSeams.m_pfnViewMapped = r.viewMapped;
    fileSeams.m_nConvertPiece = r.convertPiece;
    fileSeams.m_nCarriedHeadBytes = r.carriedHeadBytes;
    CGrepBulkSeams bulkSeams;
    bulkSeams.m_nPartUnits = r.partUnits;
    bulkSeams.m_nThreads = r.threads;
    bulkSeams.m_pfnPartHook = r.partHook;
    bulkSeams.m_nWaitNoteItems = r.waitNote;
    run.m_pRunSeams = &runSeams;
    run.m_pFileSeams = &fileSeams;
    run.m_pBulkSeams = &bulkSeams;
    run.m_nOutputFormat = r.format;
    run.m_nRunFlags = (r.items.empty() ? 0 : r.items[0].m_nFlags) | GrepRecursive;
    run.m_nCodePage = r.codePage;
    run.m_pszFileSpec = r.spec;
    run.m_nMaxFound = r.maxFound;
    const std::u16string folder = Widen(tree.Root() + "/");
    std::vector<std::u16string> folders;
    EXPECT_EQ(doc.GrepEnumFiles(run, folder.c_str(), folders), 0);
    EXPECT_EQ(doc.GrepMakeFileInfo(run, r.codePage), 0);
    CBulkOutcome out;
    const int64_t before = doc.GetLineCount();
    CGrepResult* items = nullptr;
    out.status = r.itemByItem ? doc.GrepFindBatchArray(run, r.items.data(), int(r.items.size()))
                              : doc.GrepBulkFind(run, r.items.data(), int(r.items.size()), items);
    EXPECT_EQ(items, nullptr) << "the prepared items go with the call";
    for (int64_t i = before; i < doc.GetLineCount(); ++i)
        out.lines.push_back(Shown(doc.TextOf(i), tree.Root()));
    out.found = run.m_nFound.load();
    out.threads = run.m_nThreads;
    return out;
}

// ---- The edge cases -----------------------------------------------------------------------

struct CEdgeCase {
    const char* name;
    std::vector<CFindReplacePair> items;
    std::vector<CTreeFile> files;
    uint8_t format;
    ov::HRESULT status;
    Lines lines;
    int64_t partUnits = 0;
    int32_t threads = 1;
    uint32_t codePage = AnsiWithDetection;
    int64_t largestView = 0;
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::vector<CEdgeCase> EdgeCases()
{
    const std::string longLine = Repeat("x", 5000) + "needle" + Repeat("y", 5000) + "\nneedle\n";
    return {
        {"ShortestItemWins", {Item("ab"), Item("abc")}, {{"a.txt", "xabc\n"}}, GrepFormat::MatchedOnly, 1, {"ab"}},
        {"LineOnceInFormat0", {Item("ab"), Item("abc")}, {{"a.txt", "xabc\n"}}, GrepFormat::FileAndLine, 1,
         {"R/a.txt(1): xabc"}},
        {"SecondMatchAfterFirst", {Item("ab")}, {{"a.txt", "abcab\n"}}, GrepFormat::FileMatched, 1,
         {"R/a.txt: ab", "R/a.txt: ab"}},
        {"OneLineInFormat2", {Item("ab")}, {{"a.txt", "abcab\n"}}, GrepFormat::LineOnly, 1, {"abcab"}},
        {"WholeWordTwice", {Item("ab", Case | Word)}, {{"a.txt", "ab ab\n"}}, GrepFormat::MatchedOnly, 1,
         {"ab", "ab"}},
        // The rest of a line after a match is searched within the whole line: "bar" inside
        // "foobar" is no whole word.
        {"WordInsideWordAfterMatch", {Item("foo"), Item("bar", Case | Word)}, {{"a.txt", "foobar\nfoo bar\n"}},
         GrepFormat::FileLineMatched, 1, {"R/a.txt(1): foo", "R/a.txt(2): foo", "R/a.txt(2): bar"}},
        {"IgnoreCaseList", {Item("NEEDLE", 0)}, {{"a.txt", "a Needle\nnone\n"}}, GrepFormat::FileAndLine, 1,
         {"R/a.txt(1): a Needle"}},
        {"RepeatedItemsOnce", {Item("ab"), Item("ab"), Item("AB", 0), Item("ab", 0)}, {{"a.txt", "ab AB\n"}},
         GrepFormat::MatchedOnly, 1, {"ab", "AB"}},
        {"FormatOneAcrossParts", {Item("needle")},
         {{"a.txt", Repeat("needle line\n", 200)}, {"b.txt", "no\n"}}, GrepFormat::FileNamesOnly, 1, {"R/a.txt: "},
         64, 4},
        {"NulByteSkipped", {Item("ab", Case | 0x80)}, {{"a.txt", std::string("ab\0", 3)}, {"b.txt", "ab\n"}},
         GrepFormat::FileAndLine, 1, {"R/b.txt(1): ab"}},
        {"NulByteSearchedWithout", {Item("ab")}, {{"a.txt", std::string("ab\0", 3)}}, GrepFormat::FileMatched, 1,
         {"R/a.txt: ab"}},
        // In a single-byte code page an item it cannot write is left out; the others are found.
        {"ItemNotWritableLeftOut", {Item("\u044f"), Item("caf\xc3\xa9")}, {{"a.txt", "un caf\xe9\n"}},
         GrepFormat::FileMatched, 1, {"R/a.txt: caf\u00e9"}, 0, 1, 1252},
        {"NoItemWritableSkipped", {Item("\u044f", Case | 0x200)}, {{"a.txt", "un caf\xe9\n"}},
         GrepFormat::FileMatched, StatusGrepNotWritable, {"*"}, 0, 1, 1252},
        // Views of 4 KiB cut without a line end: the match across the cut is found once.
        {"ViewCutWithoutLineEnd", {Item("needle")}, {{"a.txt", longLine}}, GrepFormat::FileLineMatched, 1,
         {"R/a.txt(1): needle", "R/a.txt(2): needle"}, 64, 4, AnsiWithDetection, 4096},
        {"Utf16BigEndian", {Item("ab")}, {{"a.txt", std::string("\xFE\xFF\0x\0a\0b\0\n", 10)}},
         GrepFormat::FileLineMatched, 1, {"R/a.txt(1): ab"}},
        {"RefusedFuzzy", {Item("ab"), Item("cd", Case | ovExFindFuzzy)}, {{"a.txt", "ab\n"}}, GrepFormat::FileAndLine,
         StatusGrepNoBulkFind, {}},
        {"RefusedLineBreak", {Item("ab"), Item("c\nd")}, {{"a.txt", "ab\n"}}, GrepFormat::FileAndLine,
         StatusGrepNoBulkFind, {}},
        {"RefusedRunFlag", {Item("ab", Case | 0x80000)}, {{"a.txt", "ab\n"}}, GrepFormat::FileAndLine,
         StatusGrepNoBulkFind, {}},
        {"ExpressionItem", {Item("zz"), Item("[0-9]+", Case | ovFindReplaceRegExp)}, {{"a.txt", "a 12 zz 3\n"}},
         GrepFormat::MatchedOnly, 1, {"12", "zz", "3"}},
    };
}

class GrepBulkEdge : public testing::TestWithParam<CEdgeCase> {};

TEST_P(GrepBulkEdge, Lines)
{
    const CEdgeCase& c = GetParam();
    CTree tree;
    WriteTree(tree, c.files);
    const CBulkOutcome out = RunBulk(tree, {.items = c.items,
                                            .format = c.format,
                                            .threads = c.threads,
                                            .partUnits = c.partUnits,
                                            .largestView = c.largestView,
                                            .codePage = c.codePage});
    EXPECT_EQ(out.status, c.status);
    if (c.lines == Lines{"*"}) {
        // One line that names the file and the encoding.
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_NE(out.lines[0].find("R/a.txt"), std::string::npos) << out.lines[0];
        EXPECT_NE(out.lines[0].find("1252"), std::string::npos) << out.lines[0];
    } else {
        EXPECT_EQ(out.lines, c.lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GrepBulkEdge, testing::ValuesIn(EdgeCases()),
                         [](const testing::TestParamInfo<CEdgeCase>& info) { return std::string(info.param.name); });

TEST(GrepBulk, CanBulkFindAnswers)
{
    CGrepResult plain, regex, fuzzy, broken;
    plain.m_strFind = u"ab";
    regex.m_strFind = u"a+";
    regex.m_nFlags = ovFindReplaceRegExp;
    fuzzy.m_strFind = u"ab";
    fuzzy.m_nFlags = ovExFindFuzzy;
    broken.m_strFind = u"ab";
    broken.m_strReplace = u"c\rd";
    const CGrepResult two[] = {plain, regex};
    EXPECT_EQ(GrepCanBulkFind(0, &plain, 1), 1);
    EXPECT_EQ(GrepCanBulkFind(0, two, 2), 2);
    EXPECT_EQ(GrepCanBulkFind(0, &fuzzy, 1), 0);
    EXPECT_EQ(GrepCanBulkFind(0, &broken, 1), 0);
    EXPECT_EQ(GrepCanBulkFind(0x100000, &plain, 1), 0);
    EXPECT_EQ(GrepCanBulkFind(0, nullptr, 0), 1);
}

// ---- Seeded trees against a naive per-line search -----------------------------------------

bool IsWordUnit(char16_t c) { return g_abBasicWordType[c] == 0; }

std::u16string Lower(std::u16string s)
{
    MakeLowerFast(s.data(), s.data(), long(s.size()));
    return s;
}

struct CRefItem {
    std::u16string find;  // lower-cased when it ignores case
    bool ignoreCase;
    bool word;
};

// The first match in line from p on: at each position the four lists in order (match case,
// ignore case, then at a word start the whole-word ones), the shortest item of a list first.
bool RefNext(const std::u16string& line, const std::u16string& lower, size_t from, const std::vector<CRefItem>& items,
             size_t& at, size_t& length)
{
    for (size_t p = from; p < line.size(); ++p) {
        const bool wordStart = p == 0 || !IsWordUnit(line[p - 1]) || !IsWordUnit(line[p]);
        for (int list = 0; list < 4; ++list) {
            const bool ic = list % 2 == 1, word = list >= 2;
            if (word && !wordStart)
                continue;
            size_t best = 0;
            for (const CRefItem& item : items) {
                if (item.ignoreCase != ic || item.word != word || item.find.empty())
                    continue;
                const size_t n = item.find.size();
                if (p + n > line.size() || (best && n >= best))
                    continue;
                if ((ic ? lower : line).compare(p, n, item.find) != 0)
                    continue;
                if (word) {
                    const size_t e = p + n;
                    if (!(e == line.size() || !IsWordUnit(line[e]) || !IsWordUnit(line[e - 1])))
                        continue;
                }
                best = n;
            }
            if (best) {
                at = p;
                length = best;
                return true;
            }
        }
    }
    return false;
}

Lines Reference(const std::vector<CTreeFile>& files, const std::vector<CRefItem>& items, uint8_t format)
{
    Lines out;
    std::vector<CTreeFile> sorted = files;
    std::sort(sorted.begin(), sorted.end(), [](const CTreeFile& a, const CTreeFile& b) { return a.rel < b.rel; });
    for (const CTreeFile& f : sorted) {
        const std::u16string text = Widen(f.bytes);
        size_t start = 0, k = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of(u"\r\n", start);
            if (end == std::u16string::npos)
                end = text.size();
            if (start == text.size() && end == start)
                break;
            const std::u16string line = text.substr(start, end - start);
            const std::u16string lower = Lower(line);
            const std::string prefix = "R/" + f.rel + "(" + std::to_string(k + 1) + "): ";
            size_t from = 0, at = 0, n = 0;
            while (RefNext(line, lower, from, items, at, n)) {
                const std::string m = Narrow(line.substr(at, n));
                if (format == GrepFormat::FileAndLine) {
                    out.push_back(prefix + Narrow(line));
                    break;
                }
                out.push_back(format == GrepFormat::MatchedOnly ? m
                              : format == GrepFormat::FileLineMatched ? prefix + m
                                                                      : "R/" + f.rel + ": " + m);
                from = at + n;
            }
            start = end + (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
            ++k;
        }
    }
    return out;
}

const char* const Words[] = {"ab", "abc", "b", "Ab", "cab", "x1", "bar", "foobar", "caf\u00e9", "\u044f\u0431", "\u042f"};

std::string SeededLine(std::mt19937& rng)
{
    std::string line;
    const int n = int(rng() % 12);
    for (int i = 0; i < n; ++i) {
        line += Words[rng() % std::size(Words)];
        const int sep = int(rng() % 4);
        line += sep == 0 ? "" : sep == 1 ? " " : sep == 2 ? "," : "_";
    }
    return line;
}

TEST(GrepBulk, SeededTreesMatchNaiveSearchOnAnyThreads)
{
    std::mt19937 rng(20261230);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CTree tree;
        std::vector<CTreeFile> files;
        const int fileCount = 1 + int(rng() % 5);
        for (int i = 0; i < fileCount; ++i) {
            std::string text;
            const int lines = int(rng() % 1200);
            for (int k = 0; k < lines; ++k)
                text += SeededLine(rng) + (rng() % 3 ? "\n" : "\r\n");
            if (rng() % 2)
                text += SeededLine(rng);
            files.push_back({"f" + std::to_string(i) + ".txt", text});
        }
        WriteTree(tree, files);
        std::vector<CFindReplacePair> pairs;
        std::vector<CRefItem> items;
        const int itemCount = 1 + int(rng() % 6);
        for (int i = 0; i < itemCount; ++i) {
            const std::string find = Words[rng() % std::size(Words)];
            const bool ic = rng() % 2, word = rng() % 3 == 0;
            pairs.push_back(Item(find, (ic ? 0 : Case) | (word ? Word : 0) | Multi));
            items.push_back({ic ? Lower(Widen(find)) : Widen(find), ic, word});
        }
        for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::MatchedOnly, GrepFormat::FileLineMatched,
                                     GrepFormat::FileMatched}) {
            const Lines want = Reference(files, items, format);
            Lines first;
            for (const int32_t threads : {1, 2, 4, 15}) {
                SCOPED_TRACE("format " + std::to_string(format) + ", threads " + std::to_string(threads));
                const CBulkOutcome out = RunBulk(tree, {.items = pairs,
                                                        .format = format,
                                                        .threads = threads,
                                                        .partUnits = 64,
                                                        .largestView = 16384});
                EXPECT_EQ(out.status, 1);
                size_t i = 0;
                while (i < out.lines.size() && i < want.size() && out.lines[i] == want[i])
                    ++i;
                ASSERT_EQ(out.lines.size(), want.size()) << "first difference at " << i << ": "
                                                         << (i < out.lines.size() ? out.lines[i] : "-") << " | "
                                                         << (i < want.size() ? want[i] : "-");
                ASSERT_EQ(i, want.size()) << out.lines[i] << " | " << want[i];
                EXPECT_EQ(out.found, int64_t(want.size()) - 0 * threads);
            }
        }
    }
}

// The bulk find against the batch find of the same items one after another: for batches
// whose matches cannot overlap, format 0 gives the union of the per-item lines merged by
// file and line, and format 4 the same matches per line.
TEST(GrepBulk, EqualsTheUnionOfTheBatchFind)
{
    static const char* const Vocabulary[] = {"alpha", "bravo", "delta", "kilo", "mike"};
    std::mt19937 rng(4242);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CTree tree;
        std::vector<CTreeFile> files;
        for (int i = 0; i < 3; ++i) {
            std::string text;
            const int lines = 50 + int(rng() % 300);
            for (int k = 0; k < lines; ++k) {
                const int words = int(rng() % 6);
                for (int w = 0; w < words; ++w)
                    text += std::string(Vocabulary[rng() % std::size(Vocabulary)]) + (rng() % 2 ? " " : "");
                text += "\n";
            }
            files.push_back({"f" + std::to_string(i) + ".txt", text});
        }
        WriteTree(tree, files);
        std::vector<CFindReplacePair> items;
        for (const char* word : Vocabulary)
            if (rng() % 2)
                items.push_back(Item(word, Case | Multi));
        if (items.empty())
            items.push_back(Item("kilo", Case | Multi));
        // Each line's key: file, line (both finds write the files in one order; sorted here
        // by path so that the per-item lines merge).
        auto key = [](const std::string& line) {
            const size_t open = line.find('('), close = line.find(')');
            return std::make_pair(line.substr(0, open), std::stoll(line.substr(open + 1, close - open - 1)));
        };
        for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::FileLineMatched}) {
            SCOPED_TRACE("format " + std::to_string(format));
            std::vector<CFindReplacePair> batchItems = items;
            for (CFindReplacePair& item : batchItems)
                item.m_nFlags &= ~Multi;
            // The batch find itself, item after item.
            CGrepDoc doc;
            CGrepData run;
            CGrepRunSeams seams;
            seams.m_nThreads = 4;
            run.m_pRunSeams = &seams;
            run.m_nOutputFormat = format;
            run.m_nRunFlags = GrepRecursive | Case;
            run.m_nCodePage = AnsiWithDetection;
            run.m_pszFileSpec = u"*";
            const std::u16string folder = Widen(tree.Root() + "/");
            std::vector<std::u16string> folders;
            ASSERT_EQ(doc.GrepEnumFiles(run, folder.c_str(), folders), 0);
            ASSERT_EQ(doc.GrepMakeFileInfo(run, AnsiWithDetection), 0);
            const int64_t before = doc.GetLineCount();
            ASSERT_EQ(doc.GrepFindBatchArray(run, batchItems.data(), int32_t(batchItems.size())), 1);
            Lines perItem;
            for (int64_t i = before; i < doc.GetLineCount(); ++i)
                perItem.push_back(Shown(doc.TextOf(i), tree.Root()));
            std::stable_sort(perItem.begin(), perItem.end(),
                             [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
            if (format == GrepFormat::FileAndLine)
                perItem.erase(std::unique(perItem.begin(), perItem.end()), perItem.end());
            const CBulkOutcome bulk = RunBulk(tree, {.items = items, .format = format, .threads = 4, .partUnits = 64,
                                                     .largestView = 16384});
            ASSERT_EQ(bulk.status, 1);
            Lines mine = bulk.lines;
            std::stable_sort(mine.begin(), mine.end(),
                             [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
            if (format == GrepFormat::FileLineMatched) {
                // Matches of one line come in text order in the bulk find, item order in the batch.
                auto byLine = [&](Lines lines) {
                    std::sort(lines.begin(), lines.end());
                    return lines;
                };
                EXPECT_EQ(byLine(mine), byLine(perItem));
                Lines keys, batchKeys;
                for (const std::string& l : mine)
                    keys.push_back(l.substr(0, l.find(')')));
                for (const std::string& l : perItem)
                    batchKeys.push_back(l.substr(0, l.find(')')));
                EXPECT_EQ(keys, batchKeys) << "lines in file and line order";
            } else {
                EXPECT_EQ(mine, perItem);
            }
        }
    }
}

// Many parts really run at once: a file of many parts on 15 threads reports parts made.
TEST(GrepBulk, ViewIsSearchedInParts)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", Repeat("one needle two\n", 400)}});
    const CBulkOutcome out =
        RunBulk(tree, {.items = {Item("needle")}, .format = GrepFormat::FileAndLine, .threads = 15, .partUnits = 64});
    EXPECT_EQ(out.lines.size(), 400u);
    EXPECT_EQ(out.threads, 15);
    const CBulkOutcome serial = RunBulk(tree, {.items = {Item("needle")}, .format = GrepFormat::FileAndLine});
    EXPECT_EQ(serial.lines, out.lines);
    EXPECT_EQ(serial.threads, 1);
}

std::atomic<int32_t> g_nLastPart{-1};
void NotePart(CGrepData&, int32_t part)
{
    int32_t seen = g_nLastPart.load();
    while (part > seen && !g_nLastPart.compare_exchange_weak(seen, part)) {
    }
}

// The bulk find keeps whole views for converted text even where pieces are small: a file of
// 24,000 units is still split into its 4 parts (pieces of 1 KiB would leave one part each).
TEST(GrepBulk, ConvertedTextKeepsWholeViewsForItsParts)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", Repeat("one needle two\n", 1600)}});
    g_nLastPart = -1;
    const CBulkOutcome out = RunBulk(tree, {.items = {Item("needle")},
                                            .format = GrepFormat::FileAndLine,
                                            .threads = 4,
                                            .partUnits = 4096,
                                            .largestView = 65536,
                                            .partHook = &NotePart,
                                            .convertPiece = 1024});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.lines.size(), 1600u);
    EXPECT_EQ(g_nLastPart.load(), 3);
}

// Per-file matching-line counts of ASCII literal lists equal rg -c -F -f.
TEST(GrepBulk, CountsMatchRg)
{
    std::mt19937 rng(11);
    CTree tree;
    std::vector<CTreeFile> files;
    for (int i = 0; i < 30; ++i) {
        std::string text;
        const int lines = 1 + int(rng() % 60);
        for (int k = 0; k < lines; ++k)
            text += SeededLine(rng) + "\n";
        files.push_back({"d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", text});
    }
    WriteTree(tree, files);
    const std::vector<std::string> list = {"abc", "x1", "bar", "cab", "foo"};
    const CTree listFolder;  // beside the tree, not searched
    const std::string listPath = listFolder.Root() + "/list.txt";
    {
        std::ofstream f(listPath);
        for (const std::string& s : list)
            f << s << "\n";
    }
    std::vector<CFindReplacePair> pairs;
    for (const std::string& s : list)
        pairs.push_back(Item(s, Case | Multi));
    const CBulkOutcome out = RunBulk(tree, {.items = pairs, .threads = 4, .partUnits = 64});
    std::map<std::string, int> ours;
    for (const std::string& line : out.lines)
        ++ours[line.substr(0, line.find('('))];
    bool skip = false;
    const std::map<std::string, int> theirs = RgCounts(tree.Root(), "-F -f '" + listPath + "'", skip);
    if (skip)
        GTEST_SKIP() << "rg is not installed";
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
}

// ---- Injected faults ----------------------------------------------------------------------

std::atomic<int> g_failPart{-1};

void NoMemoryInPart(CGrepData&, int32_t part)
{
    if (part == g_failPart.load())
        ov::RaiseNoMemory();
}

void CancelInPart(CGrepData& run, int32_t part)
{
    if (part == 0)
        run.m_bCancel.store(true);
}

bool FailSecondView(const CGrepFileInfo& file, int64_t view)
{
    return !(view == 1 && std::u16string_view(file.m_pszPath).ends_with(u"a.txt"));
}

std::string FailureOf(const CTree& tree, const std::string& rel, ov::HRESULT status, uint32_t second)
{
    const std::u16string path = Widen(tree.Root() + "/" + rel);
    return Shown(GrepFailureText(path.c_str(), status, second, nullptr), tree.Root());
}

TEST(GrepBulk, NoMemoryInOnePartKeepsTheOthers)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", Repeat("needle\n", 100)}, {"b.txt", "needle\n"}});
    g_failPart = 1;
    const CBulkOutcome out = RunBulk(tree, {.items = {Item("needle")},
                                            .format = GrepFormat::FileAndLine,
                                            .threads = 4,
                                            .partUnits = 64,
                                            .partHook = &NoMemoryInPart});
    g_failPart = -1;
    EXPECT_EQ(out.status, ov::E_OUTOFMEMORY);
    ASSERT_GE(out.lines.size(), 2u);
    EXPECT_LT(out.lines.size(), 101u) << "part 1's lines are not there";
    EXPECT_EQ(out.lines[0], "R/a.txt(1): needle");
    EXPECT_EQ(out.lines.back(), FailureOf(tree, "a.txt", ov::E_OUTOFMEMORY, 0));
    for (const std::string& line : out.lines)
        EXPECT_EQ(line.find("b.txt"), std::string::npos) << "the run ends after the file";
}

TEST(GrepBulk, CancelDuringViewEndsAfterIt)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", Repeat("needle\n", 100)}, {"b.txt", "needle\n"}});
    const CBulkOutcome out = RunBulk(tree, {.items = {Item("needle")},
                                            .format = GrepFormat::FileAndLine,
                                            .threads = 4,
                                            .partUnits = 64,
                                            .partHook = &CancelInPart});
    EXPECT_EQ(out.status, ov::E_ABORT);
    for (const std::string& line : out.lines)
        EXPECT_EQ(line.find("b.txt"), std::string::npos);
}

TEST(GrepBulk, BadExpressionIsTheRunsStatus)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", "ab\n"}, {"b.txt", "ab\n"}});
    const CBulkOutcome out =
        RunBulk(tree, {.items = {Item("ab"), Item("(", Case | ovFindReplaceRegExp)}, .format = GrepFormat::FileAndLine});
    EXPECT_EQ(out.status, StatusGrepBadExpression);
    EXPECT_EQ(out.lines, Lines{FailureOf(tree, "a.txt", StatusGrepBadExpression, 0)});
}

TEST(GrepBulk, MappingFailureAtSecondView)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", Repeat("needle " + Repeat("z", 60) + "\n", 200)}, {"b.txt", "needle\n"}});
    const CBulkOutcome out = RunBulk(tree, {.items = {Item("needle")},
                                            .format = GrepFormat::FileMatched,
                                            .largestView = 4096,
                                            .viewMapped = &FailSecondView});
    ASSERT_GE(out.lines.size(), 3u);
    EXPECT_EQ(out.lines.back(), "R/b.txt: needle");
    const std::string failure = out.lines[out.lines.size() - 2];
    EXPECT_NE(failure.find("R/a.txt"), std::string::npos) << failure;
    EXPECT_EQ(failure.rfind("R/a.txt: needle", 0), std::string::npos) << "a failure line: " << failure;
    EXPECT_EQ(out.status, 1);
}

TEST(GrepBulk, MatchLimitEndsTheRun)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", Repeat("needle\n", 10)}, {"b.txt", "needle\n"}});
    const CBulkOutcome out =
        RunBulk(tree, {.items = {Item("needle")}, .format = GrepFormat::MatchedOnly, .maxFound = 3});
    EXPECT_EQ(out.status, StatusGrepMatchLimit);
    EXPECT_EQ(out.found, 3);
    ASSERT_GE(out.lines.size(), 3u);
    EXPECT_EQ(Lines(out.lines.begin(), out.lines.begin() + 3), (Lines{"needle", "needle", "needle"}));
}

// Under a match limit the lines, count and status are those of one thread, byte for byte,
// on any number of threads: the files are taken in file order.
TEST(GrepBulk, MatchLimitSameOnAnyThreads)
{
    CTree tree;
    std::vector<CTreeFile> files;
    for (int f = 0; f < 8; ++f)
        files.push_back({"f" + std::to_string(f) + ".txt", Repeat("x needle " + std::to_string(f) + "\nnone\n", 3 + f)});
    WriteTree(tree, files);
    for (const int64_t limit : {1, 4, 9, 20}) {
        const CBulkRequest request{.items = {Item("needle"), Item("one")},
                                   .format = GrepFormat::FileLineMatched,
                                   .partUnits = 16,
                                   .maxFound = limit};
        CBulkRequest one = request;
        one.threads = 1;
        const CBulkOutcome reference = RunBulk(tree, one);
        EXPECT_EQ(reference.status, StatusGrepMatchLimit);
        EXPECT_EQ(reference.found, limit);
        for (const int32_t threads : {4, 15}) {
            CBulkRequest many = request;
            many.threads = threads;
            const CBulkOutcome out = RunBulk(tree, many);
            EXPECT_EQ(out.status, reference.status) << limit << " on " << threads;
            EXPECT_EQ(out.found, reference.found) << limit << " on " << threads;
            EXPECT_EQ(out.lines, reference.lines) << limit << " on " << threads;
        }
    }
}

// Out of memory outside a part (here while the second view of a.txt is mapped) keeps the
// file's lines so far, writes the failure line after them and ends the run, on one thread
// and with files searched at once.
bool NoMemoryAtSecondView(const CGrepFileInfo& file, int64_t view)
{
    if (view == 1 && std::u16string_view(file.m_pszPath).ends_with(u"a.txt"))
        ov::RaiseNoMemory();
    return true;
}

TEST(GrepBulk, NoMemoryAroundAViewKeepsTheFileAndEndsTheRun)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", Repeat("needle " + Repeat("z", 60) + "\n", 200)},
                     {"b.txt", "needle\n"},
                     {"c.txt", "needle\n"}});
    for (const int32_t threads : {1, 4}) {
        const CBulkOutcome out = RunBulk(tree, {.items = {Item("needle")},
                                                .format = GrepFormat::FileAndLine,
                                                .threads = threads,
                                                .largestView = 4096,
                                                .viewMapped = &NoMemoryAtSecondView});
        EXPECT_EQ(out.status, ov::E_OUTOFMEMORY) << threads;
        ASSERT_GE(out.lines.size(), 2u) << threads;
        EXPECT_LT(out.lines.size(), 201u) << threads;
        EXPECT_EQ(out.lines.back(), FailureOf(tree, "a.txt", ov::E_OUTOFMEMORY, 0)) << threads;
        // The first view's lines, in order.
        for (size_t i = 0; i + 1 < out.lines.size(); ++i)
            EXPECT_EQ(out.lines[i], "R/a.txt(" + std::to_string(i + 1) + "): needle " + Repeat("z", 60)) << threads;
        for (const std::string& line : out.lines) {
            EXPECT_EQ(line.find("b.txt"), std::string::npos) << "the run ends after the file";
            EXPECT_EQ(line.find("c.txt"), std::string::npos) << "the run ends after the file";
        }
    }
}

// Views of 12 KiB mapped at 4 KiB steps and a line of about 7,800 bytes that begins in the
// first half of a view and ends after it (the next view holds it whole): an expression match or a number placed anywhere across the view's end is found
// whole, once, and a number is never read in two pieces.
TEST(GrepBulk, ViewCutByItemKindOnALongLine)
{
    CTree tree;
    std::vector<CTreeFile> files;
    for (int k = 7150; k <= 7440; k += 10) {
        const std::string line = Repeat("x", k) + " 555 a123456789b " + Repeat("y", 7800 - k);
        files.push_back({"f" + std::to_string(k) + ".txt", Repeat("z\n", 2500) + line + "\n" + Repeat("z\n", 10)});
    }
    WriteTree(tree, files);
    struct CKind {
        const char* name;
        std::vector<CFindReplacePair> items;
        std::string shown;
    };
    const std::vector<CKind> kinds = {
        {"expression", {Item("zz"), Item("a[0-9]+b", Case | ovFindReplaceRegExp)}, "a123456789b"},
        {"number range", {Item("[555,555]", ovExFindNumberRange)}, "555"},
        {"number range with a plain item", {Item("zz"), Item("[555,555]", ovExFindNumberRange)}, "555"},
        // A piece of 555 would be in this range.
        {"no number in pieces", {Item("[1,99]", ovExFindNumberRange)}, ""},
    };
    for (const CKind& kind : kinds) {
        for (const int32_t threads : {1, 4}) {
            const CBulkOutcome out = RunBulk(tree, {.items = kind.items,
                                                    .format = GrepFormat::FileLineMatched,
                                                    .threads = threads,
                                                    .largestView = 12288});
            EXPECT_EQ(out.status, 1) << kind.name;
            Lines want;
            for (const CTreeFile& f : files)
                if (!kind.shown.empty())
                    want.push_back("R/" + f.rel + "(2501): " + kind.shown);
            Lines got = out.lines;
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << kind.name << " on " << threads;
        }
    }
}

// The bytes of text as a file: UTF-8, UTF-16 LE or BE with its signature, or 1252 (units below
// 256).
std::string EncodeAs(const std::u16string& text, uint32_t codePage)
{
    if (codePage == 65001)
        return Narrow(text);
    std::string bytes = codePage == 1200 ? "\xFF\xFE" : codePage == 1201 ? "\xFE\xFF" : "";
    for (const char16_t c : text) {
        if (codePage == 1201)
            bytes += char(c >> 8);
        bytes += char(c & 0xFF);
        if (codePage == 1200)
            bytes += char(c >> 8);
    }
    return bytes;
}

// Lines longer than a view (one of 40,000 units, or lines of 3,000 to 9,000) in UTF-8, UTF-16
// and 1252, searched with batches of plain items (whole words too) and expressions with a bound
// on what a match reads, in views of 4 and 8 KiB on 1 and 4 threads, in every format: views
// overlapping by twice what a match of any item reads find each match once, as one view larger
// than the file does (the matches, their lines and numbers, the count, the file names), with
// no notice. The formats that show a line's text (the path and line with the line, the line
// alone, the part around a match) show a line that crosses a view's end whole, or the part
// around its match as the whole line gives it, each line once. With a number range or an
// expression without a bound among the items such a line keeps the cut for the search: one
// notice for the file, however many of its lines are too long, and a line shown is still
// shown whole, never more often than one view shows it; a number range alone is cut before a
// number and needs none. Whole words beside the cuts are compared in the formats that show a
// line's text or the matched text.
TEST(GrepBulk, LinesLongerThanAViewAreSearchedInViewsOverlappingByTheReach)
{
    std::mt19937 random(3619);
    std::vector<CTreeFile> files, files1252;
    for (const bool lines : {false, true}) {
        const std::u16string text = LongLinesText(lines, false, false, random);
        const std::string name = lines ? "lines" : "one";
        files.push_back({name + "-8.txt", EncodeAs(text, 65001)});
        files.push_back({name + "-16.txt", EncodeAs(text, 1200)});
        files1252.push_back({name + "-1252.txt", EncodeAs(text, 1252)});
    }
    CTree tree, tree1252;
    WriteTree(tree, files);
    WriteTree(tree1252, files1252);
    const struct {
        const CTree* tree;
        uint32_t codePage;
        const char* name;
    } trees[] = {{&tree, AnsiWithDetection, "UTF-8 and UTF-16"}, {&tree1252, 1252, "1252"}};
    constexpr uint64_t Expression = Case | ovFindReplaceRegExp;
    const struct {
        const char* name;
        std::vector<CFindReplacePair> items;
    } batches[] = {
        {"plain items", {Item("ab"), Item("cab", 0), Item("ca", Case | Word), Item("BC", Word)}},
        {"expressions", {Item("a[bc]{1,3}", Expression), Item("(?<=b )a{1,2}(?!c)", Expression)}},
        {"plain items and expressions",
         {Item("ba"), Item("\\bab\\b", Expression), Item("A[B-C]\u00e9", ovFindReplaceRegExp),
          Item("ca", Case | Word)}},
    };
    // Every format, the value past the last one's too (its lines show the matched text).
    const uint8_t formats[] = {GrepFormat::FileAndLine,     GrepFormat::FileNamesOnly, GrepFormat::LineOnly,
                               GrepFormat::MatchedOnly,     GrepFormat::FileLineMatched, GrepFormat::FileMatched,
                               GrepFormat::FileLineTruncated, GrepFormat::Count};
    int64_t compared = 0, shownWhole = 0;
    for (const auto& set : trees) {
        for (const auto& batch : batches) {
            for (const uint8_t format : formats) {
                const bool wholeLines = format == GrepFormat::FileAndLine || format == GrepFormat::LineOnly ||
                                        format == GrepFormat::FileLineTruncated;
                for (const int32_t threads : {1, 4}) {
                    const CBulkOutcome whole = RunBulk(*set.tree, {.items = batch.items,
                                                                   .format = format,
                                                                   .threads = threads,
                                                                   .largestView = int64_t(1) << 20,
                                                                   .codePage = set.codePage});
                    for (const std::string& line : whole.lines)
                        ASSERT_EQ(line.find("too long"), line.npos) << line;
                    for (const int64_t view : {4096, 8192}) {
                        SCOPED_TRACE(std::string(set.name) + ", " + batch.name + ", format " +
                                     std::to_string(int(format)) + ", view " + std::to_string(view) + ", threads " +
                                     std::to_string(threads));
                        const CBulkOutcome out = RunBulk(*set.tree, {.items = batch.items,
                                                                     .format = format,
                                                                     .threads = threads,
                                                                     .partUnits = 512,
                                                                     .largestView = view,
                                                                     .codePage = set.codePage});
                        EXPECT_EQ(out.status, whole.status);
                        EXPECT_EQ(out.found, whole.found);
                        ASSERT_EQ(out.lines, whole.lines);
                        compared += int64_t(whole.lines.size());
                        if (wholeLines)
                            for (const std::string& line : whole.lines)
                                shownWhole += line.size() > size_t(view) ? 1 : 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 20000);
    // Lines longer than a view shown whole (the part around a match is short).
    EXPECT_GT(shownWhole, 300);
    // A whole word beside the views' cuts of a line that runs "xab  abx" again and again, in
    // UTF-8 and UTF-16, in the formats that show the matched text, the path and line with the
    // line, the line alone and the part around a match, as one view larger than the file: the unit after a match at a view's end and the one before a match at the
    // next view's start are words. A find one unit long (views that overlap by no unit) and one
    // of a surrogate pair too (the bulk's whole-word test reads single units, so that one is
    // held to one view larger than the file).
    for (const std::u16string& find : {std::u16string(u"ab"), std::u16string(u"a"), std::u16string(u"\U00010400")}) {
        const std::u16string unit = u"x" + find + u"  " + find + u"x";
        const std::string shown = Narrow(find);
        // An item as long as the find: with "a", every item is one unit and the views overlap
        // by none.
        const std::string other = find.size() == 1 ? "q" : "zz";
        for (const int phase : {0, 1, 2, 3, 4, 5, 6, 7}) {
            std::u16string text(size_t(phase), u'x');
            while (text.size() < 12000)
                text += unit;
            text += u" " + find + u"\n" + find;
            CTree runs;
            WriteTree(runs, {{"runs-8.txt", EncodeAs(text, 65001)}, {"runs-16.txt", EncodeAs(text, 1200)}});
            for (const uint8_t format : {GrepFormat::FileLineMatched, GrepFormat::FileAndLine, GrepFormat::LineOnly,
                                         GrepFormat::FileLineTruncated}) {
                const CBulkOutcome whole = RunBulk(runs, {.items = {Item(shown, Case | Word), Item(other)},
                                                          .format = format,
                                                          .largestView = int64_t(1) << 20});
                for (const int64_t view : {4096, 8192}) {
                    const CBulkOutcome out = RunBulk(runs, {.items = {Item(shown, Case | Word), Item(other)},
                                                            .format = format,
                                                            .largestView = view});
                    EXPECT_EQ(out.status, 1);
                    EXPECT_EQ(out.found, whole.found);
                    EXPECT_EQ(out.lines, whole.lines)
                        << shown << " format " << int(format) << " view " << view << " phase " << phase;
                    if (format != GrepFormat::FileLineMatched || (find.size() > 1 && find[0] >= 0xD800))
                        continue;
                    Lines got = out.lines;
                    std::sort(got.begin(), got.end());
                    EXPECT_EQ(got, (Lines{"R/runs-16.txt(1): " + shown, "R/runs-16.txt(2): " + shown,
                                          "R/runs-8.txt(1): " + shown, "R/runs-8.txt(2): " + shown}))
                        << shown << " " << view << " " << phase;
                }
            }
        }
    }
    // A line end swept across the stretch the next view reads again, with an expression item
    // and a whole word: the view ends after that line end, and every match is found once, on
    // its own line, as in one view larger than the file; the line after it, longer than a
    // view, is shown whole (or the part around its match) once.
    std::mt19937 filler(4107);
    auto fill = [&filler](size_t n) {
        const std::u16string alphabet = u"abcABC  ";
        std::u16string text;
        while (text.size() < n)
            text += alphabet[filler() % alphabet.size()];
        return text;
    };
    constexpr int64_t View = 4096;
    int64_t swept = 0;
    for (const uint32_t codePage : {65001u, 1200u, 1252u}) {
        const int64_t most = View / (codePage == 1200 ? 2 : 1) - 1 - (codePage == 1200 ? 1 : 0);
        for (int64_t k = most - 96; k < most + 16; ++k) {
            SCOPED_TRACE("code page " + std::to_string(codePage) + ", line end at " + std::to_string(k));
            const std::u16string text = fill(size_t(k)) + u"\n" + fill(6000) + u"\nb ab\nxyz";
            CTree one;
            WriteTree(one, {{"f.txt", EncodeAs(text, codePage)}});
            for (const uint8_t format : {GrepFormat::FileLineMatched, GrepFormat::FileAndLine, GrepFormat::LineOnly,
                                         GrepFormat::FileLineTruncated}) {
                SCOPED_TRACE("format " + std::to_string(int(format)));
                const CBulkRequest request = {.items = {Item("a[bc]{1,3}", Expression), Item("ca", Case | Word)},
                                              .format = format,
                                              .largestView = int64_t(1) << 20,
                                              .codePage = codePage == 1252 ? 1252u : AnsiWithDetection};
                const CBulkOutcome whole = RunBulk(one, request);
                CBulkRequest cut = request;
                cut.largestView = View;
                const CBulkOutcome out = RunBulk(one, cut);
                EXPECT_EQ(out.status, whole.status);
                EXPECT_EQ(out.lines, whole.lines);
                EXPECT_EQ(out.found, whole.found);
                swept += format == GrepFormat::FileLineMatched ? int64_t(whole.lines.size()) : 0;
            }
        }
    }
    EXPECT_GT(swept, 3 * 112 * 100);
    // Items without a bound on what a match reads: one notice a file, and each line shown (the
    // line whole, the part around a match, the matched text) shown no more often than one view
    // larger than the file shows it; a match across the cut may be missed, and the text has no
    // digit and no "a+b" without an "ab" for a false one. A number range alone is cut before a
    // number, never inside one, and needs no notice: every format equals one view larger than
    // the file, its lines in numbers of 3,000 to 9,000 units and in one of 40,000 (UTF-8 and
    // UTF-16) shown whole.
    std::vector<CTreeFile> numberFiles;
    for (const bool lines : {false, true}) {
        const std::u16string alphabet = u"ab 0123456789 .-";
        std::u16string text;
        size_t lineEnd = 3000 + random() % 6000;
        while (text.size() < 40000) {
            if (lines && text.size() >= lineEnd) {
                text += u'\n';
                lineEnd = text.size() + 3000 + random() % 6000;
            } else {
                text += alphabet[random() % alphabet.size()];
            }
        }
        const std::string name = lines ? "lines" : "one";
        numberFiles.push_back({name + "-8.txt", EncodeAs(text, 65001)});
        numberFiles.push_back({name + "-16.txt", EncodeAs(text, 1200)});
    }
    CTree numbers;
    WriteTree(numbers, numberFiles);
    const struct {
        const char* name;
        std::vector<CFindReplacePair> items;
        bool notice;
        const CTree* tree;
    } unbounded[] = {
        {"an expression without a bound", {Item("ab"), Item("a+b", Expression)}, true, &tree},
        {"a number range among plain items", {Item("ab"), Item("[5,9]", ovExFindNumberRange)}, true, &tree},
        {"a number range alone", {Item("[50,900]", ovExFindNumberRange)}, false, &numbers},
    };
    int64_t numbersShownWhole = 0;
    for (const auto& batch : unbounded) {
        for (const uint8_t format : formats) {
            if (batch.notice && format != GrepFormat::FileLineMatched && format != GrepFormat::FileAndLine &&
                format != GrepFormat::LineOnly && format != GrepFormat::FileLineTruncated)
                continue;
            SCOPED_TRACE(std::string(batch.name) + ", format " + std::to_string(int(format)));
            const CBulkOutcome out =
                RunBulk(*batch.tree, {.items = batch.items, .format = format, .largestView = 4096});
            const CBulkOutcome whole =
                RunBulk(*batch.tree, {.items = batch.items, .format = format, .largestView = int64_t(1) << 20});
            EXPECT_EQ(out.status, whole.status);
            std::map<std::string, int> notices;
            Lines shown;
            for (const std::string& line : out.lines) {
                if (line.find("*** a line is too long to search whole") != line.npos)
                    ++notices[line.substr(0, line.find(':'))];
                else
                    shown.push_back(line);
            }
            ASSERT_FALSE(shown.empty());
            if (!batch.notice) {
                EXPECT_EQ(notices, (std::map<std::string, int>{}));
                EXPECT_EQ(out.found, whole.found);
                EXPECT_EQ(out.lines, whole.lines);
                if (format == GrepFormat::FileAndLine)
                    for (const std::string& line : whole.lines)
                        numbersShownWhole += line.size() > 4096 ? 1 : 0;
                continue;
            }
            EXPECT_EQ(notices, (std::map<std::string, int>{{"R/lines-16.txt", 1},
                                                           {"R/lines-8.txt", 1},
                                                           {"R/one-16.txt", 1},
                                                           {"R/one-8.txt", 1}}));
            std::map<std::string, int> times, wholeTimes;
            for (const std::string& line : shown)
                ++times[line];
            for (const std::string& line : whole.lines)
                ++wholeTimes[line];
            for (const auto& [line, n] : times)
                EXPECT_LE(n, wholeTimes[line]) << line.substr(0, 80);
        }
    }
    EXPECT_GT(numbersShownWhole, 4);
}

// A line longer than the bound of the head carried across views (a seam here: 1,000 bytes,
// 500 units of the UTF-16 text the bulk find searches; a largest view's in the editor) is
// shown from its start up to the bound and then the rest of the view it ends in, with one
// notice for the file however many such lines it has, in UTF-8 and UTF-16, the path and line
// with the line and the line alone, on 4 threads and parts of 512 units.
TEST(GrepBulk, ALineLongerThanTheCarriedHeadsBoundIsShownCutWithOneNotice)
{
    std::mt19937 random(4473);
    auto longLine = [&random] {
        std::u16string line;
        while (line.size() < 9000)
            line += char16_t(u'a' + random() % 12);
        line.insert(line.size() - 40, u" mq ");
        return line;
    };
    const std::u16string lines[] = {longLine(), longLine()};
    int rows = 0;
    for (const uint32_t codePage : {65001u, 1200u}) {
        for (const uint8_t format : {GrepFormat::FileAndLine, GrepFormat::LineOnly}) {
            SCOPED_TRACE("code page " + std::to_string(codePage) + ", format " + std::to_string(int(format)));
            CTree tree;
            WriteTree(tree, {{"f.txt", EncodeAs(u"first\n" + lines[0] + u"\n" + lines[1] + u"\nlast mq\n", codePage)}});
            const CBulkOutcome out = RunBulk(tree, {.items = {Item("mq")},
                                                    .format = format,
                                                    .threads = 4,
                                                    .partUnits = 512,
                                                    .largestView = 4096,
                                                    .carriedHeadBytes = 1000});
            EXPECT_EQ(out.status, 1);
            EXPECT_EQ(out.found, 3);
            int notices = 0;
            Lines shown;
            for (const std::string& line : out.lines) {
                if (line.find("a line is too long to show whole") != line.npos)
                    ++notices;
                else
                    shown.push_back(line);
            }
            EXPECT_EQ(notices, 1);
            ASSERT_EQ(shown.size(), 3u);
            const bool paths = format == GrepFormat::FileAndLine;
            EXPECT_EQ(shown[2], paths ? "R/f.txt(4): last mq" : "last mq");
            for (int k = 0; k < 2; ++k) {
                const std::string prefix = paths ? "R/f.txt(" + std::to_string(k + 2) + "): " : "";
                ASSERT_EQ(shown[size_t(k)].substr(0, prefix.size()), prefix);
                const std::string got = shown[size_t(k)].substr(prefix.size());
                const std::string whole = Narrow(lines[k]);
                ASSERT_GT(got.size(), 500u);
                ASSERT_LT(got.size(), whole.size());
                EXPECT_EQ(got, whole.substr(0, 500) + whole.substr(whole.size() - (got.size() - 500)));
                ++rows;
            }
        }
    }
    EXPECT_EQ(rows, 8);
}

// Seeded texts of long lines (3,000 to 12,000 units) among short ones, line ends LF, CR LF and
// CR, in UTF-8, UTF-16 both ways and 1252, one or two files, searched by seeded batches (plain
// items with and without case and whole words, expressions with a bound on what a match reads,
// both together) in views of 4 and 8 KiB cut into parts of 64 or 512 units or left whole, on
// 1 and 4 threads, in every format, with a match limit at times: the same lines (a line longer
// than a view shown whole, the part around a match as the whole line gives it, each line
// once), numbers, count and status as one view larger than the file, and no notice line.
TEST(GrepBulk, SeededTextsOfLongAndShortLinesEqualOneViewLargerThanTheFile)
{
    constexpr uint64_t Expression = ovFindReplaceRegExp;
    // Ignoring case, a character of an expression may take three of the text: the longest
    // expression's reach would then pass what the overlap of a view of 4 KiB of UTF-8 may take
    // (a quarter of the view, four bytes a unit), which keeps the notice; it is matched in case.
    const struct {
        const char* find;
        bool expression, caseless;
    } finds[] = {{"a[bc]{1,3}", true, true},  {"(?<=b )a{1,2}(?!c)", true, true}, {"\\bab\\b", true, true},
                 {"^ca|bc$", true, true},     {"b[xyz ]{20,40}c", true, false},   {"x\u00e9?z", true, true},
                 {"ab", false, true},         {"b a", false, true},               {"bca", false, true},
                 {"ca", false, true},         {"BC", false, true},                {"\u00e9x", false, true}};
    const struct {
        uint32_t file, run;
    } pages[] = {{65001, AnsiWithDetection}, {1200, AnsiWithDetection}, {1201, AnsiWithDetection}, {1252, 1252}};
    int64_t compared = 0, longLines = 0, limited = 0;
    for (const unsigned seed : {2u, 9u, 17u}) {
        std::mt19937 random(seed);
        const CTree tree;
        for (int round = 0; round < 300; ++round) {
            const auto& page = pages[size_t(round) % std::size(pages)];
            const bool unicode = page.file != 1252;
            const std::u16string alphabet = u"abcxyz   \u00e9ABC";
            auto text = [&] { return SeededLongAndShortLines(random, alphabet, unicode); };
            const int fileCount = 1 + int(random() % 2);
            std::vector<CTreeFile> files;
            for (int f = 0; f < fileCount; ++f)
                files.push_back({"f" + std::to_string(f) + ".txt", EncodeAs(text(), page.file)});
            WriteTree(tree, files);
            // A batch of plain items, of expressions, or of both.
            const unsigned kinds = 1 + random() % 3;
            std::vector<CFindReplacePair> items;
            std::string names;
            const size_t count = 1 + random() % 4;
            while (items.size() < count) {
                const auto& find = finds[random() % std::size(finds)];
                if (!(kinds & (find.expression ? 2u : 1u)))
                    continue;
                uint64_t flags = (find.caseless && random() % 3 == 0 ? 0 : Case) | (find.expression ? Expression : 0);
                if (!find.expression && random() % 4 == 0)
                    flags |= Word;
                items.push_back(CFindReplacePair(Widen(find.find), u"", flags));
                names += std::string(find.find) + " (" + std::to_string(flags) + ") ";
            }
            CBulkRequest request{.items = items,
                                 .format = uint8_t(random() % 8),
                                 .threads = random() % 2 ? 4 : 1,
                                 .partUnits = std::array<int64_t, 3>{0, 64, 512}[random() % 3],
                                 .codePage = page.run};
            if (random() % 6 == 0)
                request.maxFound = 1 + int64_t(random() % 20);
            const int64_t view = random() % 2 ? 4096 : 8192;
            SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", code page " +
                         std::to_string(page.file) + ", files " + std::to_string(fileCount) + ", " + names +
                         "format " + std::to_string(int(request.format)) + ", threads " +
                         std::to_string(request.threads) + ", parts of " + std::to_string(request.partUnits) +
                         ", limit " + std::to_string(request.maxFound) + ", view " + std::to_string(view));
            request.largestView = int64_t(1) << 20;
            const CBulkOutcome whole = RunBulk(tree, request);
            request.largestView = view;
            const CBulkOutcome out = RunBulk(tree, request);
            for (const CTreeFile& f : files)
                std::filesystem::remove(tree.Root() + "/" + f.rel);
            for (const std::string& line : out.lines)
                ASSERT_EQ(line.find("too long"), line.npos) << line.substr(0, 200);
            EXPECT_EQ(out.status, whole.status);
            EXPECT_EQ(out.found, whole.found);
            ASSERT_EQ(out.lines, whole.lines);
            compared += int64_t(whole.lines.size());
            limited += request.maxFound ? 1 : 0;
            for (const std::string& line : whole.lines)
                longLines += line.size() > size_t(view) ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 20000);
    EXPECT_GT(longLines, 200);
    EXPECT_GT(limited, 60);
}

// The waiting note of a large batch goes through the progress object.
class CNoteProgress : public CDocProgress {
public:
    void Show() override { ++m_nShown; }
    void SaveText() override { ++m_nSaved; }
    void SetText(const char16_t* text) override { m_texts.push_back(text ? Narrow(text) : ""); }
    void RestoreText() override { ++m_nRestored; }
    int m_nShown = 0, m_nSaved = 0, m_nRestored = 0;
    std::vector<std::string> m_texts;
};

TEST(GrepBulk, WaitNoteForLargeBatch)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", "ab\n"}});
    for (const bool large : {false, true}) {
        CNoteProgress progress;
        const CBulkOutcome out = RunBulk(tree, {.items = {Item("ab"), Item("cd"), Item("ef")},
                                                .progress = &progress,
                                                .waitNote = large ? 3 : 4});
        EXPECT_EQ(out.lines, Lines{"R/a.txt(1): ab"});
        EXPECT_EQ(progress.m_nSaved, large ? 1 : 0);
        EXPECT_EQ(progress.m_nRestored, large ? 1 : 0);
        EXPECT_EQ(progress.m_texts, large ? std::vector<std::string>{"Please wait."} : std::vector<std::string>{});
    }
    // The note is string 343 of the strings file, as the filter's busy note is.
    auto& numbered = ov::GetStringTable().m_mapNumbered;
    const auto saved = numbered.find(343) == numbered.end() ? std::optional<std::u16string>{}
                                                           : std::optional<std::u16string>{numbered[343]};
    numbered[343] = u"Un moment.";
    CNoteProgress progress;
    RunBulk(tree, {.items = {Item("ab"), Item("cd"), Item("ef")}, .progress = &progress, .waitNote = 3});
    if (saved)
        numbered[343] = *saved;
    else
        numbered.erase(343);
    EXPECT_EQ(progress.m_texts, std::vector<std::string>{"Un moment."});
}

// ---- The whole road: walk, file list, bulk find, result lines -----------------------------

// The folder walked for *.txt, then the bulk find of the batch on two threads with small
// parts; the same batch item by item gives the lines per item, per file.
TEST(GrepBulk, WalkedTreeThroughTheBulkFindAndItemByItem)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", "foo\nbar x\n"}, {"s/b.txt", "xx foo bar\n"}, {"c.log", "foo\n"}});
    auto run = [&](bool bulk, int64_t& found) {
        const CBulkOutcome out = RunBulk(tree, {.items = {Item("bar", Case | Multi), Item("foo", Case)},
                                                .format = GrepFormat::FileAndLine,
                                                .threads = 2,
                                                .partUnits = 4,
                                                .spec = u"*.txt",
                                                .itemByItem = !bulk});
        found = out.found;
        return std::make_pair(out.status, out.lines);
    };
    int64_t found = 0;
    const auto [hr, lines] = run(true, found);
    EXPECT_EQ(hr, 1);
    EXPECT_EQ(lines, (Lines{"R/a.txt(1): foo", "R/a.txt(2): bar x", "R/s/b.txt(1): xx foo bar"}));
    EXPECT_EQ(found, 3);
    int64_t batchFound = 0;
    const auto [batchHr, batchLines] = run(false, batchFound);
    EXPECT_EQ(batchHr, 1);
    EXPECT_EQ(batchLines,
              (Lines{"R/a.txt(2): bar x", "R/s/b.txt(1): xx foo bar", "R/a.txt(1): foo", "R/s/b.txt(1): xx foo bar"}));
    EXPECT_EQ(batchFound, 4);
}

// Find in files from the document object is not built yet: it refuses in words and writes
// no line, whatever the batch.
class CMessages : public IDocPrompt {
public:
    void ShowMessage(const char16_t* text, uint32_t) override { m_texts.emplace_back(text); }
    std::vector<std::u16string> m_texts;
};

TEST(GrepBulk, DocumentFindInFilesRefusesInWords)
{
    CTree tree;
    WriteTree(tree, {{"a.txt", "foo\n"}});
    const std::u16string path = Widen(tree.Root() + "/*.txt");
    const std::vector<CFindReplacePair> items = {Item("foo", Case | GrepRecursive | Multi), Item("bar", Case)};
    CBasicDoc doc(nullptr, nullptr);
    CMessages messages;
    doc.m_pPrompt = &messages;
    const int64_t before = doc.GetLineCount();
    int64_t found = 7;
    EXPECT_EQ(doc.Grep(items.data(), int(items.size()), path.c_str(), 0, nullptr, 0, &found, 0, 0, 0, 0, nullptr,
                       nullptr),
              ov::E_NOTIMPL);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(doc.GetLineCount(), before);
    EXPECT_EQ(messages.m_texts, std::vector<std::u16string>{u"Find in files from the document is not built yet."});
    doc.m_pPrompt = nullptr;
}

}  // namespace
