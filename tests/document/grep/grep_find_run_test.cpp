// Find in files end to end: the driver's edge cases as a table, seeded trees and batches
// against a reference that walks, decodes and scans every file naively item after item on
// 1, 2, 4 and 15 threads, per-file counts against rg, and injected faults (out of memory in
// a task and in the retry, an expression that does not compile, a cancel at a wait step, the
// match limit, a results document that refuses lines, a driver that runs out of memory while
// its tasks run).

#include "tests/support/document/grep_fixture.h"

#include "core/document/find/find_setup.h"
#include "core/document/grep/grep_failure.h"
#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_find_run.h"
#include "core/document/grep/grep_format.h"
#include "core/document/grep/grep_write_lines.h"
#include "core/document/str_line.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "core/settings/list_records.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace grep_test;

namespace {

constexpr uint32_t AnsiWithDetection = 0x10303;

std::string Utf16Bytes(const std::u16string& text, bool bigEndian)
{
    std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (const char16_t c : text) {
        const char lo = char(c & 0xFF), hi = char(c >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// One file of a tree: its relative path and bytes.
struct CTreeFile {
    std::string rel;
    std::string bytes;
};

// A request of a run as the document object makes it.
struct CRunRequest {
    std::vector<CFindReplacePair> items = {};
    uint8_t format = GrepFormat::FileAndLine;
    int32_t before = 0, after = 0;
    const char16_t* header = nullptr;
    int64_t maxFound = 0;
    int32_t threads = 1;
    uint64_t largeBytes = GrepLargeFileBytes;
    int64_t stepNs = 1000000;  // 1 ms: the steps a test waits in are short
    CDocProgress* progress = nullptr;
    uint32_t ansi = 0;
    std::vector<std::string> vanish = {};  // files removed after the walk
    std::vector<std::string> shrink = {};  // files cut to 2 bytes after the walk
    CGrepFileSeams* fileSeams = nullptr;
    void (*recordMade)(CGrepData&, int32_t) = nullptr;
    void (*taskEnded)(CGrepData&, int32_t, ov::HRESULT) = nullptr;
    void (*taskHook)(CDocCore&, CGrepData&, CGrepUniqueData&) = nullptr;
    IGrepOutputLines* (*outputLines)(CDocCore&) = nullptr;
    std::vector<const char16_t*>* frequency = nullptr;
};

struct CRunOutcome {
    ov::HRESULT status = 0;
    std::vector<std::string> lines;  // the results document's new lines, the root as "R"
    std::vector<std::string> files;  // the file list in order, the root as "R"
    int64_t found = 0;
    int32_t threads = 0;
    std::vector<std::string> frequency;
};

std::string Shown(const std::u16string& text, const std::string& root)
{
    std::string s = Narrow(text);
    for (size_t at; !root.empty() && (at = s.find(root)) != std::string::npos;)
        s.replace(at, root.size(), "R");
    return s;
}

void WriteTree(const CTree& tree, const std::vector<CTreeFile>& files)
{
    for (const CTreeFile& f : files) {
        const std::filesystem::path path = tree.Root() + "/" + f.rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << f.bytes;
    }
}

CRunOutcome RunBatch(const CTree& tree, const CRunRequest& r)
{
    CGrepDoc doc;
    CGrepData run;
    CGrepRunSeams seams;
    seams.m_nThreads = r.threads;
    seams.m_nWaitStepNs = r.stepNs;
    seams.m_pProgress = r.progress;
    seams.m_nAnsiCodePage = r.ansi;
    seams.m_pfnRecordMade = r.recordMade;
    seams.m_pfnTaskEnded = r.taskEnded;
    run.m_pRunSeams = &seams;
    run.m_pFileSeams = r.fileSeams;
    run.m_pfnTaskHook = r.taskHook;
    run.m_nLargeFileBytes = r.largeBytes;
    run.m_nOutputFormat = r.format;
    run.m_nRunFlags = (r.items.empty() ? 0 : r.items[0].m_nFlags) | GrepRecursive;
    run.m_nCodePage = AnsiWithDetection;
    run.m_pszFileSpec = u"*";
    run.m_bHeader = r.header != nullptr;
    run.m_pszHeader = r.header;
    run.m_nLinesBefore = r.before;
    run.m_nLinesAfter = r.after;
    run.m_pszSeparator = u"--";
    run.m_nMaxFound = r.maxFound;
    run.m_pFrequencyTexts = r.frequency;
    if (r.outputLines)
        run.m_pOutputLines = r.outputLines(doc);
    const std::u16string folder = Widen(tree.Root() + "/");
    std::vector<std::u16string> folders;
    EXPECT_EQ(doc.GrepEnumFiles(run, folder.c_str(), folders), 0);
    EXPECT_EQ(doc.GrepMakeFileInfo(run, AnsiWithDetection), 0);
    for (const std::string& rel : r.vanish)
        std::filesystem::remove(tree.Root() + "/" + rel);
    for (const std::string& rel : r.shrink)
        std::filesystem::resize_file(tree.Root() + "/" + rel, 2);
    CRunOutcome out;
    for (const CGrepFileInfo& f : run.m_Files)
        out.files.push_back(Shown(f.m_pszPath, tree.Root()));
    const int64_t before = doc.GetLineCount();
    out.status = doc.GrepFindBatchArray(run, r.items.data(), int32_t(r.items.size()));
    // The first line of a new document is its empty line; results follow it.
    for (int64_t i = before; i < doc.GetLineCount(); ++i)
        out.lines.push_back(Shown(doc.TextOf(i), tree.Root()));
    EXPECT_EQ(run.m_nOutLine, doc.GetLineCount() - before);
    out.found = run.m_nFound.load();
    out.threads = run.m_nThreads;
    for (const CGrepFileInfo& f : run.m_Files) {
        EXPECT_FALSE(f.m_bDone.load()) << "every file starts undone for the next item";
        EXPECT_EQ(f.m_Results.m_nCount, 0u) << "no line is left behind";
    }
    if (r.frequency)
        for (const char16_t* t : *r.frequency)
            out.frequency.push_back(Narrow(t));
    return out;
}

CFindReplacePair Item(const std::u16string& find, uint64_t flags = ovFindReplaceCase)
{
    return CFindReplacePair(find, u"", flags);
}

using Lines = std::vector<std::string>;

// ---- The naive reference ---------------------------------------------------------------

// The text of a file as a reader sees it: its signature decides, else UTF-8.
std::u16string Decode(const std::string& bytes)
{
    if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
        const bool be = bytes[0] == '\xFE';
        std::u16string out;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
            out += char16_t(be ? (a << 8 | b) : (b << 8 | a));
        }
        return out;
    }
    std::u16string out = Widen(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes);
    std::replace(out.begin(), out.end(), u'\0', u' ');
    return out;
}

bool SameUnit(char16_t text, char16_t find, bool ignoreCase)
{
    if (text == find)
        return true;
    if (!ignoreCase)
        return false;
    auto lower = [](char16_t c) -> char16_t {
        if (c >= u'A' && c <= u'Z')
            return char16_t(c - u'A' + u'a');
        if (c >= 0x410 && c <= 0x42F)  // Cyrillic capitals
            return char16_t(c + 0x20);
        return c;
    };
    return lower(text) == lower(find);
}

struct CRefLine {
    size_t start, end;  // units of the line in the text (end at its line end)
};

std::vector<CRefLine> SplitLines(const std::u16string& text)
{
    std::vector<CRefLine> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            lines.push_back({start, i});
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size() || lines.empty())
        lines.push_back({start, text.size()});
    return lines;
}

// The document lines a reference run writes for one file.
void ReferenceFile(const std::string& path, const std::u16string& text, const std::u16string& find, bool ignoreCase,
                   const CRunRequest& r, Lines& out)
{
    const std::vector<CRefLine> lines = SplitLines(text);
    const std::string p = path;
    auto lineText = [&](size_t k) { return Narrow(text.substr(lines[k].start, lines[k].end - lines[k].start)); };
    auto prefix = [&](size_t k) {
        const bool hasLine = GrepFormatHasLine(r.format);
        return p + (hasLine ? "(" + std::to_string(k + 1) + ")" : "") + ": ";
    };
    std::vector<std::pair<size_t, size_t>> matches;  // (start, line)
    for (size_t k = 0; k < lines.size(); ++k) {
        for (size_t at = lines[k].start; at + find.size() <= lines[k].end;) {
            bool same = true;
            for (size_t i = 0; i < find.size() && same; ++i)
                same = SameUnit(text[at + i], find[i], ignoreCase);
            if (same) {
                matches.push_back({at, k});
                at += find.size();
            } else {
                ++at;
            }
        }
    }
    if (matches.empty())
        return;
    const uint8_t f = r.format;
    if (f == GrepFormat::FileNamesOnly) {
        out.push_back(p + ": ");
        return;
    }
    if (f == GrepFormat::MatchedOnly || f == GrepFormat::FileLineMatched || f == GrepFormat::FileMatched) {
        for (const auto& [at, k] : matches) {
            const std::string m = Narrow(text.substr(at, find.size()));
            out.push_back(f == GrepFormat::MatchedOnly ? m : prefix(k) + m);
        }
        return;
    }
    // Whole lines (formats 0, 2, 6 with lines shorter than the truncation reach), each once,
    // with their context groups.
    std::set<size_t> matched;
    for (const auto& m : matches)
        matched.insert(m.second);
    std::vector<bool> shown(lines.size(), false);
    for (size_t k : matched) {
        const size_t from = k >= size_t(r.before) ? k - size_t(r.before) : 0;
        const size_t to = std::min(lines.size() - 1, k + size_t(r.after));
        for (size_t i = from; i <= to; ++i)
            shown[i] = true;
    }
    const bool context = r.before > 0 || r.after > 0;
    int64_t last = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!shown[i])
            continue;
        if (context && int64_t(i) != last + 1)
            out.push_back("--");
        out.push_back(f == GrepFormat::LineOnly ? lineText(i) : prefix(i) + lineText(i));
        last = int64_t(i);
    }
}

// The whole run: item after item, the header, then every file of the list in list order.
Lines Reference(const CTree& tree, const std::map<std::string, std::string>& bytes, const std::vector<std::string>& order,
                const CRunRequest& r, bool skipBinary)
{
    Lines out;
    for (const CFindReplacePair& item : r.items) {
        const std::u16string find = item.m_strFind;
        if (r.header) {
            std::string h = Narrow(r.header);
            for (size_t at = h.find("$(Find)"); at != std::string::npos; at = h.find("$(Find)", at + find.size()))
                h.replace(at, 7, Narrow(find));
            out.push_back(h);
        }
        const bool ignoreCase = !(item.m_nFlags & ovFindReplaceCase);
        for (const std::string& shown : order) {
            const std::string rel = shown.substr(2);
            const auto it = bytes.find(rel);
            if (it == bytes.end()) {
                // Gone after the walk: its failure line.
                const std::u16string path = Widen(tree.Root() + "/" + rel);
                out.push_back(Shown(GrepFailureText(path.c_str(), StatusGrepCannotOpen, ENOENT, nullptr), tree.Root()));
                continue;
            }
            const std::string& b = it->second;
            const bool utf16 = b.size() >= 2 && (b.compare(0, 2, "\xFF\xFE") == 0 || b.compare(0, 2, "\xFE\xFF") == 0);
            if (skipBinary && !utf16 && b.find('\0') != std::string::npos)
                continue;
            ReferenceFile(shown, Decode(b), find, ignoreCase, r, out);
        }
    }
    return out;
}

// ---- Seeded trees -----------------------------------------------------------------------

const char* const Words[] = {"alpha", "beta", "Gamma", "needle", "NEEDLE", "needles", "\u044f", "\u042f\u0431",
                             "x1",    "caf\u00e9", "\u0800z", "Needle", "ab", "AB"};

std::string SeededLine(std::mt19937& rng)
{
    std::string line;
    const int words = int(rng() % 6);
    for (int w = 0; w < words; ++w)
        line += std::string(w ? " " : "") + Words[rng() % std::size(Words)];
    return line;
}

// A tree of n files in three folders: UTF-8 with and without a signature, UTF-16 both ways,
// binary files (NUL bytes beside bytes of 0x80 and up), a few large ones (of up to
// largeLines lines).
std::vector<CTreeFile> SeededTree(std::mt19937& rng, int n, int largeLines = 60)
{
    std::vector<CTreeFile> files;
    for (int i = 0; i < n; ++i) {
        CTreeFile f;
        f.rel = "d" + std::to_string(rng() % 3) + "/f" + std::to_string(i) + ".txt";
        const int kind = int(rng() % 6);
        const int lineCount = 1 + int(rng() % unsigned(i % 5 == 0 ? largeLines : 8));
        std::string text;
        for (int k = 0; k < lineCount; ++k) {
            text += SeededLine(rng);
            if (kind == 4 && rng() % 3 == 0)
                text += std::string(1, '\0') + "\xE0\xA0\x80";  // a NUL and U+0800
            if (k + 1 < lineCount || rng() % 2)
                text += rng() % 2 ? "\n" : "\r\n";
        }
        if (text.empty())
            text = "x";
        if (kind == 1)
            f.bytes = "\xEF\xBB\xBF" + text;
        else if (kind == 2 || kind == 3)
            f.bytes = Utf16Bytes(Widen(text), kind == 3);
        else
            f.bytes = text;
        files.push_back(f);
    }
    return files;
}

}  // namespace

// ---- Edge cases ---------------------------------------------------------------------------

// The driver's edge cases: an empty find text, no files, one file and many, headers with and
// without "$(Find)", an item with its own case, the run's format for every item.
TEST(GrepFindRun, EdgeCases)
{
    const std::vector<CTreeFile> two = {{"a.txt", "needle one\nNeedle two\n"}, {"b.txt", "x needle\n"}};
    struct {
        const char* name;
        std::vector<CTreeFile> files;
        CRunRequest request;
        Lines lines;
        ov::HRESULT status;
    } cases[] = {
        {"an empty find text writes only the header", two,
         {.items = {Item(u"")}, .header = u"Find $(Find)!", .largeBytes = 20}, {"Find !"}, 1},
        {"escapes that leave nothing are an empty find", two,
         {.items = {Item(u"", ovFindReplaceCase | ovFindReplaceEscSeq)}}, {}, 1},
        {"no files: the header alone", {}, {.items = {Item(u"needle")}, .header = u"== $(Find) =="},
         {"== needle =="}, 1},
        {"a header with $(Find) twice shows the text twice", {{"a.txt", "needle"}},
         {.items = {Item(u"needle")}, .header = u"$(Find) and $(Find)"}, {"needle and needle", "R/a.txt(1): needle"}, 1},
        {"a find text holding $(Find) is not expanded again", {},
         {.items = {Item(u"$(Find)")}, .header = u"[$(Find)]"}, {"[$(Find)]"}, 1},
        {"a header without $(Find) is written unchanged, with its line breaks", {},
         {.items = {Item(u"x")}, .header = u"one\r\ntwo\n"}, {"one", "two", ""}, 1},
        {"one file", {{"a.txt", "a needle\nnone\nneedle b"}}, {.items = {Item(u"needle")}},
         {"R/a.txt(1): a needle", "R/a.txt(3): needle b"}, 1},
        {"many files in list order (a.txt large, so first)", two, {.items = {Item(u"needle")}, .largeBytes = 20},
         {"R/a.txt(1): needle one", "R/b.txt(1): x needle"}, 1},
        {"the header shows the find text as given; the second item has match case while the first does not; "
         "the run's format holds for both", two,
         {.items = {Item(u"NEEDLE", 0), Item(u"Needle")}, .format = GrepFormat::FileLineMatched, .header = u"# $(Find)",
          .largeBytes = 20},
         {"# NEEDLE", "R/a.txt(1): needle", "R/a.txt(2): Needle", "R/b.txt(1): needle", "# Needle",
          "R/a.txt(2): Needle"},
         1},
        {"context lines apply to every item; a group at the first line has no separator before it",
         {{"a.txt", "p\nneedle\nq\nr\ns\nNeedle"}},
         {.items = {Item(u"needle"), Item(u"Needle")}, .before = 1, .after = 0},
         {"R/a.txt(1): p", "R/a.txt(2): needle", "--", "R/a.txt(5): s", "R/a.txt(6): Needle"}, 1},
        {"ignoring case, a character whose capital has another UTF-8 length: its file is converted",
         {{"a.txt", "\u2c6f \u0250 a"}}, {.items = {Item(u"\u0250", 0)}, .format = GrepFormat::MatchedOnly},
         {"\u2c6f", "\u0250"}, 1},
        {"a lone low half matches a lone half of a UTF-16 file, never the half of a pair",
         {{"a.txt", Utf16Bytes(u"\U00010400\xDC00 \U00010428", false)}},
         {.items = {Item(u"\\udc00", ovFindReplaceCase | ovFindReplaceEscSeq)}, .format = GrepFormat::FileLineMatched},
         {"R/a.txt(1): \xEF\xBF\xBD"}, 1},
        {"a find ending in a high half does not end inside a pair",
         {{"a.txt", Utf16Bytes(u"a\U00010400 a\xD801", false)}},
         {.items = {Item(u"a\\ud801", ovFindReplaceCase | ovFindReplaceEscSeq)}, .format = GrepFormat::MatchedOnly},
         {"a\xEF\xBF\xBD"}, 1},
        {"a lone half never matches the U+FFFD of a UTF-8 file (its bytes would be the same)",
         {{"a.txt", "x\xEF\xBF\xBDy\n"}},
         {.items = {Item(u"\\udc00", ovFindReplaceCase | ovFindReplaceEscSeq)}},
         {},
         1},
        {"ignoring case a small Deseret letter finds its capital, in UTF-8 and UTF-16 files",
         {{"a.txt", "\xF0\x90\x90\x80 x"}, {"b.txt", Utf16Bytes(u"y \U00010400", false)}},
         {.items = {Item(u"\U00010428", 0)}, .format = GrepFormat::FileLineMatched},
         {"R/a.txt(1): \xF0\x90\x90\x80", "R/b.txt(1): \xF0\x90\x90\x80"}, 1},
        {"an expression that does not compile", two, {.items = {Item(u"(", ovFindReplaceRegExp)}}, {},
         StatusGrepBadExpression},
        {"a number range that does not parse", two, {.items = {Item(u"[1,", ovExFindNumberRange)}}, {},
         StatusGrepBadRange},
        {"a fuzzy item finds near matches in every file, ignoring case",
         {{"a.txt", "x neddle\nnone\n"}, {"b.txt", "NEEDLE\n"}}, {.items = {Item(u"needle", ovExFindFuzzy)}},
         {"R/a.txt(1): x neddle", "R/b.txt(1): NEEDLE"}, 1},
        {"a batch of no items", two, {}, {}, 1},
        {"files and folders named in bytes that are not UTF-8 are searched; lines show U+FFFD for each such byte",
         {{"caf\xE9.txt", "a needle\n"}, {"d\xE9j\xE0/n.txt", "needle"}}, {.items = {Item(u"needle")}},
         {"R/caf\xEF\xBF\xBD.txt(1): a needle", "R/d\xEF\xBF\xBDj\xEF\xBF\xBD/n.txt(1): needle"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int32_t threads : {1, 4}) {
            CTree tree;
            WriteTree(tree, c.files);
            CRunRequest request = c.request;
            request.threads = threads;
            const CRunOutcome out = RunBatch(tree, request);
            EXPECT_EQ(out.lines, c.lines);
            EXPECT_EQ(out.status, c.status);
        }
    }
}

// A small file (read whole rather than mapped) cut short after the walk gives its failure
// line, and the files after it are searched.
TEST(GrepFindRun, AFileCutShortAfterTheWalkIsAFailureLine)
{
    for (const int32_t threads : {1, 4}) {
        CTree tree;
        WriteTree(tree, {{"a.txt", "needle one two"}, {"b.txt", "needle"}});
        const CRunOutcome out =
            RunBatch(tree, {.items = {Item(u"needle")}, .threads = threads, .largeBytes = 10, .shrink = {"a.txt"}});
        EXPECT_EQ(out.status, 1);
        const std::u16string path = Widen(tree.Root() + "/a.txt");
        EXPECT_EQ(out.lines, (Lines{Shown(GrepFailureText(path.c_str(), StatusGrepViewFailed, EIO, nullptr), tree.Root()),
                                    "R/b.txt(1): needle"}));
    }
}

// A header too long for the results document once "$(Find)" is replaced is refused before
// anything is allocated; a header's line ends give lines of their kinds and a text that ends
// with a line end a last, empty line.
TEST(GrepFindRun, HeaderLimitsAndLineEnds)
{
    CTree tree;
    std::u16string header;
    for (int i = 0; i < 1000; ++i)
        header += u"$(Find)";
    const CRunOutcome tooLong =
        RunBatch(tree, {.items = {Item(std::u16string(3000000, u'a'))}, .header = header.c_str()});
    EXPECT_EQ(tooLong.status, ov::E_INVALIDARG);
    EXPECT_TRUE(tooLong.lines.empty());

    CGrepDoc doc;
    doc.m_byDefReturnType = LineEndLf;  // the last piece does not take the document's default
    CGrepData run;
    const int64_t before = doc.GetLineCount();
    const std::u16string text = u"a\r\nb\rc\n";
    ASSERT_EQ(GrepOutputText(doc, run, text.data(), int64_t(text.size())), 0);
    ASSERT_EQ(doc.GetLineCount() - before, 4);
    const std::vector<std::pair<std::string, uint8_t>> want = {
        {"a", LineEndCrLf}, {"b", LineEndCr}, {"c", LineEndLf}, {"", LineEndCrLf}};
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Narrow(doc.TextOf(before + i)), want[size_t(i)].first) << i;
        EXPECT_EQ(doc.GetStrLine(before + i)->GetLineEnd(), want[size_t(i)].second) << i;
        EXPECT_EQ(doc.GetStrLine(before + i)->GetViewLine(), uint64_t(i)) << "the run's output-line counter";
    }
    EXPECT_EQ(run.m_nOutLine, 4);
}

// The tasks of a run: large files on at most half of the threads, at least one.
TEST(GrepFindRun, TaskCounts)
{
    struct {
        int32_t threads, files, large, tasks, onLarge;
    } cases[] = {
        {8, 103, 3, 8, 3}, {8, 30, 20, 8, 4}, {8, 20, 20, 4, 4}, {1, 5, 2, 1, 1},
        {8, 0, 0, 0, 0},   {15, 2, 0, 2, 0},  {2, 3, 3, 1, 1},   {0, 3, 0, 1, 0},
    };
    for (const auto& c : cases) {
        int32_t onLarge = -1;
        EXPECT_EQ(GrepTaskCount(c.threads, c.files, c.large, onLarge), c.tasks) << c.threads << " " << c.files;
        EXPECT_EQ(onLarge, c.onLarge) << c.threads << " " << c.files;
    }
}

namespace {

std::mutex g_hookLock;
std::vector<bool> g_smallAtStart;
struct CSeen {
    uint64_t flags = 0;
    std::string utf8, utf8Upper, ansi, ansiUpper;
    bool single = false, ascii = false;
    int32_t breaks = 0;
};
std::vector<CSeen> g_seen;

void RecordTask(CDocCore&, CGrepData& run, CGrepUniqueData& task)
{
    std::lock_guard lock(g_hookLock);
    g_smallAtStart.push_back(task.m_bSmallFiles);
    CSeen seen;
    seen.flags = run.m_nFindFlags;
    seen.utf8 = run.m_pszFindUtf8 ? run.m_pszFindUtf8 : "";
    seen.utf8Upper = run.m_pszFindUtf8Upper ? run.m_pszFindUtf8Upper : "";
    seen.ansi = run.m_pszFindAnsi ? std::string(run.m_pszFindAnsi, size_t(run.m_nFindAnsiLen)) : "";
    seen.ansiUpper = run.m_pszFindAnsiUpper ? run.m_pszFindAnsiUpper : "";
    seen.single = run.m_bSingleLine;
    seen.ascii = run.m_bFindAscii;
    seen.breaks = run.m_nFindLineBreaks;
    g_seen.push_back(seen);
}

}  // namespace

// With 8 threads, 3 large files (the threshold lowered) and 10 small ones, 3 tasks start with
// the large files and 5 with the small ones; the large files come first in the output.
TEST(GrepFindRun, LargeFilesOnAtMostHalfTheTasks)
{
    CTree tree;
    std::vector<CTreeFile> files;
    for (int i = 0; i < 3; ++i)
        files.push_back({"L" + std::to_string(i) + ".txt", std::string(3000, 'x') + "needle"});
    for (int i = 0; i < 10; ++i)
        files.push_back({"s" + std::to_string(i) + ".txt", "needle"});
    WriteTree(tree, files);
    g_smallAtStart.clear();
    const CRunOutcome out =
        RunBatch(tree, {.items = {Item(u"needle")}, .format = GrepFormat::FileNamesOnly, .threads = 8,
                        .largeBytes = 1000, .taskHook = RecordTask});
    EXPECT_EQ(out.threads, 8);
    ASSERT_EQ(g_smallAtStart.size(), 8u);
    EXPECT_EQ(std::count(g_smallAtStart.begin(), g_smallAtStart.end(), false), 3);
    ASSERT_EQ(out.lines.size(), 13u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.lines[size_t(i)].substr(0, 3), "R/L") << out.lines[size_t(i)];
    Lines want;
    for (const std::string& f : out.files)
        want.push_back(f + ": ");
    EXPECT_EQ(out.lines, want);
}

// The prepared forms of an item as the tasks see them: UTF-8 and its capital twin only where
// byte matching is sound, the ANSI bytes only where they come back unchanged, ASCII letters
// alone changed in the ANSI twin, the literal kernels for a text without line breaks.
TEST(GrepFindRun, PreparedForms)
{
    struct {
        const char* name;
        std::u16string find;
        uint64_t flags;
        uint32_t ansi;
        CSeen want;
    } cases[] = {
        {"match case: the UTF-8 form alone", u"Caf\u00e9", ovFindReplaceCase, 65001,
         {ovFindReplaceCase | ovExFindSeparateCRLF, "Caf\u00e9", "", "", "", true, true, 0}},
        {"ignoring case: both UTF-8 forms", u"Caf\u00e9", 0, 65001,
         {ovExFindSeparateCRLF, "caf\u00e9", "CAF\u00c9", "", "", true, true, 0}},
        {"a character whose capital has another UTF-8 length: no capital bytes", u"x\u0250", 0, 65001,
         {ovExFindSeparateCRLF, "x\u0250", "", "", "", true, true, 0}},
        {"1252 holds the text: lower ANSI bytes and their ASCII capitals", u"Caf\u00e9", 0, 1252,
         {ovExFindSeparateCRLF, "caf\u00e9", "CAF\u00c9", "caf\xe9", "CAF\xe9", true, false, 0}},
        {"1252 lacks the text: no ANSI bytes", u"\u044f", ovFindReplaceCase, 1252,
         {ovFindReplaceCase | ovExFindSeparateCRLF, "\u044f", "", "", "", true, true, 0}},
        {"932 holds it", u"\u65e5a", ovFindReplaceCase, 932,
         {ovFindReplaceCase | ovExFindSeparateCRLF, "\u65e5a", "", "\x93\xfa" "a", "", true, false, 0}},
        {"932 ignoring case: only single-byte letters fold, never a trail byte", u"\u30a2a", 0, 932,
         {ovExFindSeparateCRLF, "\u30a2a", "\u30a2A", "\x83\x41" "a", "\x83\x41" "A", true, false, 0}},
        {"line breaks: no literal kernels, two breaks", u"a\r\nb", ovFindReplaceCase, 65001,
         {ovFindReplaceCase, "a\r\nb", "", "", "", false, true, 2}},
        {"an expression: no byte forms, its escapes counted", u"a\\nb\\\\n[x]", ovFindReplaceCase | ovFindReplaceRegExp,
         65001, {ovFindReplaceCase | ovFindReplaceRegExp, "", "", "", "", false, true, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTree tree;
        WriteTree(tree, {{"a.txt", "x"}});
        g_seen.clear();
        RunBatch(tree, {.items = {Item(c.find, c.flags)}, .ansi = c.ansi, .taskHook = RecordTask});
        ASSERT_EQ(g_seen.size(), 1u);
        const CSeen& s = g_seen[0];
        EXPECT_EQ(s.flags & ~GrepRecursive, c.want.flags);
        EXPECT_EQ(s.utf8, c.want.utf8);
        EXPECT_EQ(s.utf8Upper, c.want.utf8Upper);
        EXPECT_EQ(s.ansi, c.want.ansi);
        EXPECT_EQ(s.ansiUpper, c.want.ansiUpper);
        EXPECT_EQ(s.single, c.want.single);
        EXPECT_EQ(s.ascii, c.want.ascii);
        EXPECT_EQ(s.breaks, c.want.breaks);
    }
    CGrepDoc doc;
    EXPECT_EQ(GrepAnsiPattern(doc, u"caf\u00e9", 1252), "caf\xe9");
    EXPECT_EQ(GrepAnsiPattern(doc, u"\u044f", 1252), "") << "a substituted character does not round-trip";
    EXPECT_EQ(GrepAnsiPattern(doc, u"caf\u00e9", 65001), "") << "a UTF-8 system page has no ANSI form";
    EXPECT_EQ(Utf16ToUtf8String(u"a\u00e9\U0001F600"), "a\u00e9\U0001F600");
}

namespace {

// A progress object that records the reports and answers "cancelled" from the k-th report
// made once at least `after` files were done (0: never).
class CRecordingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        std::lock_guard lock(m_lock);
        m_reports.push_back({pos, total, usePart, m_nItems, m_nStagesDone});
        m_seen.notify_all();
        if (m_nCancelAt != 0 && m_nItems >= m_nAfter && ++m_nCounted >= m_nCancelAt)
            m_bCancel = true;
        return !m_bCancel;
    }
    void NextStage(int64_t) override { ++m_nStagesDone; }
    struct CReport {
        int64_t pos, total;
        bool usePart;
        int64_t items;
        int stage;
    };
    std::mutex m_lock;
    std::condition_variable m_seen;
    std::vector<CReport> m_reports;
    int m_nCancelAt = 0, m_nAfter = 0, m_nCounted = 0, m_nStagesDone = 0;
};

CRecordingProgress* g_pProgress = nullptr;

// Blocks the task at view k of a file until the driver reported after it was mapped.
bool WaitForReport(const CGrepFileInfo&, int64_t view)
{
    if (view == 0)
        return true;
    std::unique_lock lock(g_pProgress->m_lock);
    const size_t seen = g_pProgress->m_reports.size();
    g_pProgress->m_seen.wait(lock, [&] { return g_pProgress->m_reports.size() > seen + 1; });
    return true;
}

}  // namespace

// With one file the progress follows the part of the file searched (a number range) and the
// matches; with several the files done and the matches. A batch tells each item's end.
TEST(GrepFindRun, Progress)
{
    CTree tree;
    std::string numbers;
    for (int i = 0; i < 3000; ++i)
        numbers += "100\n";
    numbers += "999\n";
    WriteTree(tree, {{"n.txt", numbers}});
    CRecordingProgress progress;
    g_pProgress = &progress;
    CGrepFileSeams seams;
    seams.m_nLargestView = 4096;
    seams.m_pfnViewMapped = WaitForReport;
    const CRunOutcome one = RunBatch(tree, {.items = {Item(u"[900,1000)", ovExFindNumberRange)},
                                            .format = GrepFormat::FileNamesOnly, .progress = &progress,
                                            .fileSeams = &seams});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.lines, Lines{"R/n.txt: "});
    ASSERT_FALSE(progress.m_reports.empty());
    int64_t lastPart = -1;
    for (const auto& report : progress.m_reports) {
        EXPECT_TRUE(report.usePart);
        EXPECT_GE(report.total, lastPart) << "the part searched only grows";
        lastPart = report.total;
    }
    EXPECT_GT(lastPart, 0);
    EXPECT_LT(lastPart, 65536);

    CTree many;
    WriteTree(many, {{"a.txt", "needle"}, {"b.txt", "needle needle"}, {"c.txt", "x"}});
    CRecordingProgress several;
    g_pProgress = &several;
    const CRunOutcome out = RunBatch(many, {.items = {Item(u"needle"), Item(u"x")}, .progress = &several});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(several.m_nStagesDone, 2);
    EXPECT_EQ(several.m_nTotal, 3);
    EXPECT_EQ(several.m_wMessage, 670);
    std::vector<int64_t> firstOfItem;  // the count each item shows first
    for (const auto& report : several.m_reports) {
        EXPECT_FALSE(report.usePart);
        EXPECT_LE(report.items, 3);
        EXPECT_EQ(report.total, 3);
        if (size_t(report.stage) == firstOfItem.size())
            firstOfItem.push_back(report.pos);
    }
    // Two lines hold "needle": the second item shows that count from its first report on.
    EXPECT_EQ(firstOfItem, (std::vector<int64_t>{0, 2})) << "each item shows at once the matches found before it";
}

// ---- Against the reference ----------------------------------------------------------------

// Seeded trees (UTF-8 with and without a signature, UTF-16 both ways, binary files, large
// files with the threshold lowered, a file gone after the walk) and seeded batches of 1 to 5
// items in every format with context lines: the results document equals the reference on
// 1, 2, 4 and 15 threads.
TEST(GrepFindRun, MatchesTheReference)
{
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        CTree tree;
        std::vector<CTreeFile> files = SeededTree(rng, 6 + int(rng() % 20));
        WriteTree(tree, files);
        std::map<std::string, std::string> bytes;
        for (const CTreeFile& f : files)
            bytes[f.rel] = f.bytes;
        CRunRequest r;
        const int items = 1 + int(rng() % 5);
        const bool skipBinary = rng() % 2;
        for (int i = 0; i < items; ++i) {
            std::string word = Words[rng() % std::size(Words)];
            if (rng() % 3 == 0 && word.size() > 2 && uint8_t(word[0]) < 0x80)
                word = word.substr(0, 2);
            uint64_t flags = rng() % 2 ? ovFindReplaceCase : 0;
            if (skipBinary)
                flags |= ovFindAround;
            r.items.push_back(Item(Widen(word), flags));
        }
        r.format = uint8_t(rng() % GrepFormat::Count);
        if (r.format == 0 || r.format == 2 || r.format == 6) {
            r.before = int32_t(rng() % 3);
            r.after = int32_t(rng() % 3);
        }
        r.header = rng() % 2 ? u"-- $(Find) --" : nullptr;
        r.largeBytes = 400;
        const std::string gone = files[rng() % files.size()].rel;
        const std::string goneBytes = bytes[gone];
        r.vanish = {gone};
        bytes.erase(gone);
        std::vector<std::string> order;
        Lines want;
        for (const int32_t threads : {1, 2, 4, 15}) {
            r.threads = threads;
            const CRunOutcome out = RunBatch(tree, r);
            if (order.empty()) {
                order = out.files;
                want = Reference(tree, bytes, order, r, skipBinary);
            }
            EXPECT_EQ(out.files, order);
            EXPECT_EQ(out.status, 1);
            ASSERT_EQ(out.lines, want) << "threads " << threads << ", format " << int(r.format);
            WriteTree(tree, {{gone, goneBytes}});
        }
    }
}

// The same with views of 4 KiB and large files of up to 1,500 lines (about 30 KB, several
// views each), every run with lines before or after in formats 0, 2 and 6: each group of
// context lines is whole across the views' cuts, as the reference over the whole text has it.
TEST(GrepFindRun, MatchesTheReferenceWithContextAcrossViewsOfFourKiB)
{
    const uint8_t formats[] = {GrepFormat::FileAndLine, GrepFormat::LineOnly, GrepFormat::FileLineTruncated};
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed + 1000);
        CTree tree;
        std::vector<CTreeFile> files = SeededTree(rng, 4 + int(rng() % 8), 1500);
        WriteTree(tree, files);
        std::map<std::string, std::string> bytes;
        for (const CTreeFile& f : files)
            bytes[f.rel] = f.bytes;
        CRunRequest r;
        const int items = 1 + int(rng() % 3);
        for (int i = 0; i < items; ++i) {
            std::string word = Words[rng() % std::size(Words)];
            r.items.push_back(Item(Widen(word), rng() % 2 ? ovFindReplaceCase : 0));
        }
        r.format = formats[rng() % 3];
        r.before = int32_t(rng() % 4);
        r.after = int32_t(rng() % 4);
        if (r.before == 0 && r.after == 0)
            r.after = 2;
        CGrepFileSeams seams;
        seams.m_nLargestView = 4096;
        r.fileSeams = &seams;
        r.largeBytes = 4096;
        std::vector<std::string> order;
        Lines want;
        for (const int32_t threads : {1, 4}) {
            r.threads = threads;
            const CRunOutcome out = RunBatch(tree, r);
            if (order.empty()) {
                order = out.files;
                want = Reference(tree, bytes, order, r, false);
            }
            EXPECT_EQ(out.files, order);
            EXPECT_EQ(out.status, 1);
            ASSERT_EQ(out.lines, want) << "threads " << threads << ", format " << int(r.format) << ", context "
                                       << r.before << "/" << r.after;
        }
    }
}

// Per-file counts of ASCII literals on a generated tree equal rg -c -F (matching lines per
// file), ignoring case or not.
TEST(GrepFindRun, CountsMatchRg)
{
    std::mt19937 rng(7);
    CTree tree;
    std::vector<CTreeFile> files;
    for (int i = 0; i < 40; ++i) {
        std::string text;
        const int lines = 1 + int(rng() % 50);
        for (int k = 0; k < lines; ++k)
            text += SeededLine(rng) + (rng() % 2 ? "\n" : "\r\n");
        files.push_back({"d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt", text});
    }
    WriteTree(tree, files);
    for (const auto& [find, ignoreCase] : std::vector<std::pair<std::string, bool>>{
             {"needle", false}, {"needle", true}, {"ab", false}, {"Gamma b", true}}) {
        SCOPED_TRACE(find);
        const CRunOutcome out =
            RunBatch(tree, {.items = {Item(Widen(find), ignoreCase ? 0 : ovFindReplaceCase)}, .threads = 4});
        std::map<std::string, int> ours;
        for (const std::string& line : out.lines)
            ++ours[line.substr(0, line.find('('))];
        bool skip = false;
        const std::map<std::string, int> theirs =
            RgCounts(tree.Root(), std::string("-F ") + (ignoreCase ? "-i " : "") + "'" + find + "'", skip);
        if (skip)
            GTEST_SKIP() << "rg is not installed";
        EXPECT_EQ(ours, theirs);
    }
}

// ---- Injected faults ----------------------------------------------------------------------

namespace {

std::atomic<int> g_noMemoryFile{-1};      // the file (by its name's number) that runs out of memory
std::atomic<bool> g_noMemoryInRetry{false};
std::atomic<int> g_noMemoryHits{0};
std::atomic<int> g_scans[64];

int FileNumber(const CGrepFileInfo& file)
{
    const std::u16string path = file.m_pszPath;
    const size_t at = path.rfind(u'f');
    return std::stoi(Narrow(path.substr(at + 1)));
}

bool RunOutOfMemory(const CGrepFileInfo& file, int64_t view)
{
    if (view != 0)
        return true;
    const int n = FileNumber(file);
    ++g_scans[n];
    if (n == g_noMemoryFile.load()) {
        const int hit = ++g_noMemoryHits;
        if (hit == 1 || g_noMemoryInRetry.load())
            ov::RaiseNoMemory();
    }
    return true;
}

std::vector<CTreeFile> NumberedFiles(int n)
{
    std::vector<CTreeFile> files;
    for (int i = 0; i < n; ++i)
        files.push_back({"f" + std::to_string(i), "needle " + std::to_string(i) + "\nnone\nneedle"});
    return files;
}

Lines ExpectedOfNumbered(const CRunOutcome& out, std::set<int> only = {})
{
    Lines want;
    for (const std::string& file : out.files) {
        const int n = std::stoi(file.substr(file.rfind('f') + 1));
        if (!only.empty() && !only.count(n))
            continue;
        want.push_back(file + "(1): needle " + std::to_string(n));
        want.push_back(file + "(3): needle");
    }
    return want;
}

}  // namespace

// Out of memory in the task that scans file j: the retry searches every file left, large and
// small, from the first, and the output is exactly the reference's, every file once.
TEST(GrepFindRun, OutOfMemoryInATaskIsMendedByTheRetry)
{
    for (const int32_t threads : {1, 2, 4, 15}) {
        for (const int j : {0, 3, 11}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", file " + std::to_string(j));
            CTree tree;
            WriteTree(tree, NumberedFiles(12));
            for (auto& s : g_scans)
                s = 0;
            g_noMemoryFile = j;
            g_noMemoryHits = 0;
            g_noMemoryInRetry = false;
            CGrepFileSeams seams;
            seams.m_pfnViewMapped = RunOutOfMemory;
            const CRunOutcome out = RunBatch(tree, {.items = {Item(u"needle")}, .threads = threads, .fileSeams = &seams});
            EXPECT_EQ(out.status, 1);
            EXPECT_EQ(out.lines, ExpectedOfNumbered(out));
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(g_scans[i].load(), i == j ? 2 : 1) << "file " << i;
        }
    }
    g_noMemoryFile = -1;
}

// Out of memory in the retry too: 0x8007000E, and the files that were searched are written.
TEST(GrepFindRun, OutOfMemoryInTheRetryFailsTheItem)
{
    CTree tree;
    WriteTree(tree, NumberedFiles(6));
    g_noMemoryFile = 2;
    g_noMemoryHits = 0;
    g_noMemoryInRetry = true;
    CGrepFileSeams seams;
    seams.m_pfnViewMapped = RunOutOfMemory;
    const CRunOutcome out =
        RunBatch(tree, {.items = {Item(u"needle"), Item(u"none")}, .threads = 2, .fileSeams = &seams});
    EXPECT_EQ(out.status, ov::E_OUTOFMEMORY) << "the batch stops at the item";
    std::set<int> searched = {0, 1, 3, 4, 5};
    EXPECT_EQ(out.lines, ExpectedOfNumbered(out, searched));
    g_noMemoryFile = -1;
    g_noMemoryInRetry = false;
}

namespace {

// A task that claims file 3 or later waits until the run is cancelled.
void HoldFromFile3(CGrepData& run, int32_t index)
{
    if (index < 3)
        return;
    while (!run.m_bCancel.load())
        std::this_thread::yield();
}

}  // namespace

// A cancel at the k-th wait step: 0x80004004, and the output holds only whole files.
TEST(GrepFindRun, CancelAtAWaitStep)
{
    for (const int32_t threads : {1, 4}) {
        for (const int k : {1, 3}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", step " + std::to_string(k));
            CTree tree;
            WriteTree(tree, NumberedFiles(8));
            CRecordingProgress progress;
            progress.m_nCancelAt = k;
            progress.m_nAfter = 3;
            CGrepFileSeams seams;
            seams.m_pfnClaimed = HoldFromFile3;
            const CRunOutcome out = RunBatch(
                tree, {.items = {Item(u"needle"), Item(u"none")}, .threads = threads, .progress = &progress, .fileSeams = &seams});
            EXPECT_EQ(out.status, ov::E_ABORT);
            Lines want = ExpectedOfNumbered(out);
            want.resize(6);  // the first three files of the list, whole
            EXPECT_EQ(out.lines, want);
        }
    }
}

namespace {

std::vector<ov::HRESULT> g_taskStatuses;  // filled by the driver's thread only

void RecordTaskStatus(CGrepData&, int32_t task, ov::HRESULT status)
{
    EXPECT_EQ(size_t(task), g_taskStatuses.size());
    g_taskStatuses.push_back(status);
}

}  // namespace

// The match limit: every task ends with 0x20000007 or 0xA0000031 (one task alone: the
// former), the item's status is 0x20000007 and the batch stops there. The lines are in file
// order, each file whole or cut after the match that reached the limit and its line.
TEST(GrepFindRun, MatchLimit)
{
    for (const int32_t threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        CTree tree;
        WriteTree(tree, NumberedFiles(10));
        g_taskStatuses.clear();
        const CRunOutcome out =
            RunBatch(tree, {.items = {Item(u"needle"), Item(u"none")}, .header = u"# $(Find)", .maxFound = 3,
                            .threads = threads, .taskEnded = RecordTaskStatus});
        EXPECT_EQ(out.status, StatusGrepMatchLimit);
        ASSERT_FALSE(out.lines.empty());
        EXPECT_EQ(out.lines[0], "# needle");
        EXPECT_GE(out.found, 3);
        EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "# none"), 0) << "no item after the limit";
        ASSERT_EQ(g_taskStatuses.size(), size_t(threads));
        for (const ov::HRESULT s : g_taskStatuses)
            EXPECT_TRUE(s == StatusGrepMatchLimit || s == StatusGrepStoppedAtLimit) << std::hex << s;
        // Files in file order; each whole, or its first lines and then the line that tells
        // the limit was reached in it. A file a task was stopped in adds nothing.
        const std::string limitLine = ": *** The match limit was reached; the search stopped here ***";
        const Lines results(out.lines.begin() + 1, out.lines.end());
        Lines want;
        int lastFile = -1;
        for (size_t i = 0; i < results.size();) {
            const std::string file = results[i].substr(0, results[i].find_first_of("(:"));
            const int n = std::stoi(file.substr(file.rfind('f') + 1));
            EXPECT_GT(n, lastFile) << "file order: " << testing::PrintToString(results);
            lastFile = n;
            Lines mine = ExpectedOfNumbered(out, {n});
            size_t k = 0;
            while (k < mine.size() && i + k < results.size() && results[i + k] == mine[k])
                ++k;
            // The limit line follows the match that reached it (which may be the file's last).
            if (k < mine.size() || (i + k < results.size() && results[i + k] == file + limitLine)) {
                mine.resize(k);
                mine.push_back(file + limitLine);
            }
            want.insert(want.end(), mine.begin(), mine.end());
            i += mine.size();
        }
        EXPECT_EQ(results, want) << "whole files, or the first lines of one and the limit";
        if (threads == 1) {
            EXPECT_EQ(g_taskStatuses, std::vector<ov::HRESULT>{StatusGrepMatchLimit});
            EXPECT_EQ(results, (Lines{"R/f0(1): needle 0", "R/f0(3): needle", "R/f1(1): needle 1", "R/f1" + limitLine}));
        }
    }
}

namespace {

// A results document that refuses its k-th record.
class CRefusingLines final : public IGrepOutputLines {
public:
    explicit CRefusingLines(CDocCore& doc) : m_own(doc) {}
    bool UsesLineFile() override { return m_own.UsesLineFile(); }
    CStrLine* AppendRecord() override { return ++m_nRecords == m_nFailAt ? nullptr : m_own.AppendRecord(); }
    void RemoveLastRecord() override { m_own.RemoveLastRecord(); }
    StrStruct* AllocText(int64_t n) override { return m_own.AllocText(n); }
    bool WriteTemp(CStrLine* record, const char16_t* text, int64_t n) override { return m_own.WriteTemp(record, text, n); }
    CGrepDocOutputLines m_own;
    int m_nRecords = 0;
    int m_nFailAt = 0;
};

int g_refuseAt = 0;
std::unique_ptr<CRefusingLines> g_refusing;

IGrepOutputLines* Refusing(CDocCore& doc)
{
    g_refusing = std::make_unique<CRefusingLines>(doc);
    g_refusing->m_nFailAt = g_refuseAt;
    return g_refusing.get();
}

std::atomic<int> g_hooksIn{0}, g_hooksOut{0};

void SlowTask(CDocCore&, CGrepData&, CGrepUniqueData&)
{
    ++g_hooksIn;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++g_hooksOut;
}

void TaskHeldUntilCancel(CDocCore&, CGrepData& run, CGrepUniqueData&)
{
    ++g_hooksIn;
    while (!run.m_bCancel.load())
        std::this_thread::yield();
    ++g_hooksOut;
}

void NoMemoryAtRecord2(CGrepData&, int32_t task)
{
    if (task == 2)
        ov::RaiseNoMemory();
}

}  // namespace

// A results document that cannot take a line (the header's or a result's): the item ends
// with 0x8007000E and the run stops, the lines before stay.
TEST(GrepFindRun, ResultsThatCannotBeWrittenStopTheRun)
{
    struct {
        int refuseAt;
        size_t linesKept;
    } cases[] = {{1, 0}, {2, 1}, {4, 3}};
    for (const auto& c : cases) {
        CTree tree;
        WriteTree(tree, NumberedFiles(4));
        g_refuseAt = c.refuseAt;
        const CRunOutcome out = RunBatch(tree, {.items = {Item(u"needle"), Item(u"none")}, .header = u"# $(Find)",
                                                .threads = 2, .outputLines = Refusing});
        EXPECT_EQ(out.status, ov::E_OUTOFMEMORY) << c.refuseAt;
        EXPECT_EQ(out.lines.size(), c.linesKept) << c.refuseAt;
        g_refusing.reset();
    }
}

// The driver running out of memory while tasks run (making the third task's record): every
// task started is waited for before the item returns 0x8007000E.
TEST(GrepFindRun, EveryTaskIsWaitedForWhenTheDriverRunsOutOfMemory)
{
    CTree tree;
    WriteTree(tree, NumberedFiles(6));
    g_hooksIn = 0;
    g_hooksOut = 0;
    const CRunOutcome out = RunBatch(tree, {.items = {Item(u"needle")}, .threads = 4, .recordMade = NoMemoryAtRecord2,
                                            .taskHook = SlowTask});
    EXPECT_EQ(out.status, ov::E_OUTOFMEMORY);
    EXPECT_EQ(g_hooksIn.load(), 2);
    EXPECT_EQ(g_hooksOut.load(), 2) << "a task was still running when the item returned";

    // The tasks already started are cancelled, not left to search every file: each waits in
    // its hook until the run is cancelled (the test would hang otherwise).
    g_hooksIn = 0;
    g_hooksOut = 0;
    const CRunOutcome held = RunBatch(tree, {.items = {Item(u"needle")}, .threads = 4,
                                             .recordMade = NoMemoryAtRecord2, .taskHook = TaskHeldUntilCancel});
    EXPECT_EQ(held.status, ov::E_OUTOFMEMORY);
    EXPECT_EQ(g_hooksIn.load(), 2);
    EXPECT_EQ(g_hooksOut.load(), 2);
}

// "needle" with the letters whose bit is set in pattern in capitals.
std::string NeedleCased(int pattern)
{
    std::string text = "needle";
    for (size_t i = 0; i < text.size(); ++i)
        if (pattern & (1 << i))
            text[i] = char(text[i] - 'a' + 'A');
    return text;
}

// Frequency texts come in file order whatever the tasks, and a file given up by a task that
// ran out of memory adds its texts once. Every file has found texts of its own (the search
// ignores case), so any other order shows.
TEST(GrepFindRun, FrequencyTextsInFileOrder)
{
    for (const int32_t threads : {1, 4, 15}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        CTree tree;
        std::vector<CTreeFile> files;
        for (int i = 0; i < 12; ++i)
            files.push_back({"f" + std::to_string(i), NeedleCased(i) + "\nnone\n" + NeedleCased(i + 32)});
        WriteTree(tree, files);
        g_noMemoryFile = 5;
        g_noMemoryHits = 0;
        g_noMemoryInRetry = false;
        CGrepFileSeams seams;
        seams.m_pfnViewMapped = RunOutOfMemory;
        std::vector<const char16_t*> texts;
        const CRunOutcome out =
            RunBatch(tree, {.items = {Item(u"needle", ovExFindCountFrequency)}, .format = GrepFormat::MatchedOnly,
                            .threads = threads, .fileSeams = &seams, .frequency = &texts});
        EXPECT_EQ(out.status, 1);
        Lines want;
        for (const std::string& file : out.files) {
            const int n = std::stoi(file.substr(file.rfind('f') + 1));
            want.push_back(NeedleCased(n));
            want.push_back(NeedleCased(n + 32));
        }
        ASSERT_EQ(want.size(), 24u);
        EXPECT_EQ(out.frequency, want);
        EXPECT_EQ(g_noMemoryHits.load(), 2) << "file 5 ran out of memory once and was searched again";
    }
    g_noMemoryFile = -1;
}

// An empty batch finds nothing; a count without its items is refused, not taken for success.
TEST(GrepFindRun, ABatchWithoutItsItemsIsRefused)
{
    CGrepDoc doc;
    CGrepData run;
    const CFindReplacePair item = Item(u"needle");
    EXPECT_EQ(doc.GrepFindBatchArray(run, &item, 0), 1);
    EXPECT_EQ(doc.GrepFindBatchArray(run, nullptr, 0), 1);
    EXPECT_EQ(doc.GrepFindBatchArray(run, nullptr, 2), ov::E_INVALIDARG);
}

// A find text whose escapes give U+0000 (\x00, \0, \x without digits, \8, \u without
// digits) is refused by find in files with the status the document's find refuses it with,
// before the header or any line is written, also as the second item of a batch (checked
// before the first item runs, so the batch writes nothing) and over a UTF-16 file that
// holds U+0000 next to the text before it; an escape of another character is found. The
// bulk find of a batch refuses it too.
TEST(GrepFindRun, AFindTextWhoseEscapesGiveANulIsRefusedAsTheDocumentsFindRefusesIt)
{
    constexpr uint64_t Esc = ovFindReplaceCase | ovFindReplaceEscSeq;
    const std::vector<CTreeFile> files = {{"a.txt", Utf16Bytes(std::u16string(u"xa\0ab\nza", 8), false)},
                                          {"b.txt", "xab\n"}};
    for (const char16_t* typed : {u"a\\x00", u"a\\0", u"a\\x", u"a\\8", u"a\\u"}) {
        SCOPED_TRACE(Narrow(typed));
        CGrepDoc doc;
        CFindSetup setup;
        EXPECT_EQ(doc.SetupFind(typed, Esc, setup), StatusFindHoldsNul) << "the document's find refuses it";
        for (const int32_t threads : {1, 4}) {
            CTree tree;
            WriteTree(tree, files);
            const CRunOutcome alone =
                RunBatch(tree, {.items = {Item(typed, Esc)}, .header = u"# $(Find)", .threads = threads});
            EXPECT_EQ(alone.status, StatusFindHoldsNul);
            EXPECT_TRUE(alone.lines.empty());
            EXPECT_EQ(alone.found, 0);
            const CRunOutcome second = RunBatch(
                tree, {.items = {Item(u"a\\x62", Esc), Item(typed, Esc)}, .header = u"# $(Find)", .threads = threads});
            EXPECT_EQ(second.status, StatusFindHoldsNul);
            EXPECT_TRUE(second.lines.empty());
            EXPECT_EQ(second.found, 0);
            // The bulk find of a batch.
            CGrepDoc bulkDoc;
            CGrepData run;
            const CFindReplacePair pairs[] = {Item(u"ab", ovFindReplaceCase), Item(typed, Esc)};
            CGrepResult* items = nullptr;
            EXPECT_EQ(bulkDoc.GrepBulkFind(run, pairs, 2, items), StatusFindHoldsNul);
            EXPECT_EQ(items, nullptr);
        }
    }
}
