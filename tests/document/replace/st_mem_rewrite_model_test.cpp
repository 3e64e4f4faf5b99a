// The rewrite, cell and extract passes over lines in memory against simple references:
// seeded sequences of replace all (whole document, stream, box and column ranges, in the
// plain, whole-word, regular-expression, number-range and fuzzy modes) with Undo and Redo
// between them, where after every step the text, the end point, the modified flag, what
// Undo and Redo offer and the caret they give equal the model; the new cell of the cell
// pass read back through the cell parser; extracted texts equal a model's pieces; a line
// longer than 65,536 units in the regular-expression mode.

#include "tests/document/replace/rewrite_support.h"

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/csv_modes.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace collect_test;
using namespace rewrite_test;
using find_model::CLine;
using CTexts = std::vector<std::u16string>;

/// The separated-values modes of the host for one test.
struct CCsvModes {
    CCsvModes() { ov::MakeDefaultCsvModes(g_SVArray); }
    ~CCsvModes() { g_SVArray = m_saved; }
    std::vector<CSV> m_saved = g_SVArray;
};

/// How a step ranges its replace.
enum class ERange { Whole, Stream, Box, Columns };

/// The searched span [begin, end) of each line of a step (begin -1: the line is out).
struct CSpan {
    int32_t begin = -1;
    int32_t end = -1;
};

/// The spans of a step over the document as it is before the step, from the document's own
/// geometry (box columns, cell ranges) and the stream rule.
std::vector<CSpan> Spans(CDocCore& doc, const CTexts& texts, ERange kind, CPointU start, CPointU end, CBox box,
                         int32_t colFirst, int32_t colLast)
{
    std::vector<CSpan> out(texts.size());
    for (int64_t y = 0; y < int64_t(texts.size()); ++y) {
        const int32_t n = int32_t(texts[size_t(y)].size());
        CSpan& s = out[size_t(y)];
        if (kind == ERange::Whole) {
            s = {0, n};
            continue;
        }
        if (y < start.y || y > end.y)
            continue;
        if (kind == ERange::Stream) {
            s.begin = y == start.y ? int32_t(start.x) : 0;
            s.end = y == end.y ? int32_t(end.x) : n;
        } else if (kind == ERange::Box) {
            int32_t b = -1, e = -1;
            doc.GetSelBoxSub(y, box.left, box.right, &b, &e, false);
            s = {b, e < 0 ? n : e};
        } else {
            int32_t width = 0;
            const int32_t b = CsvColumnRangeOf(GetSVFromMode(1), texts[size_t(y)].data(), n, colFirst, colLast,
                                               &width, false, nullptr, nullptr, nullptr);
            if (b >= 0)
                s = {b, b + width};
        }
    }
    return out;
}

/// A match of the reference: line, start and end.
struct CHit {
    int64_t y;
    int32_t x0, x1;
};

/// The plain reference: every non-overlapping occurrence inside the span, left to right,
/// ASCII letters folded when ignoring case.
std::vector<CHit> PlainHits(const CTexts& texts, const std::vector<CSpan>& spans, const std::u16string& find,
                            bool ignoreCase)
{
    auto fold = [&](char16_t c) { return ignoreCase && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    std::vector<CHit> out;
    for (size_t y = 0; y < texts.size(); ++y) {
        const std::u16string& t = texts[y];
        if (spans[y].begin < 0)
            continue;
        const size_t to = std::min<size_t>(size_t(spans[y].end), t.size());
        for (size_t at = size_t(spans[y].begin); at + find.size() <= to;) {
            bool match = true;
            for (size_t i = 0; i < find.size() && match; ++i)
                match = fold(t[at + i]) == fold(find[i]);
            if (match) {
                out.push_back({int64_t(y), int32_t(at), int32_t(at + find.size())});
                at += find.size();
            } else {
                ++at;
            }
        }
    }
    return out;
}

/// The text after replacing every hit by the replacement.
CTexts Apply(CTexts texts, std::vector<CHit> hits, const std::u16string& replace)
{
    std::sort(hits.begin(), hits.end(),
              [](const CHit& a, const CHit& b) { return a.y != b.y ? a.y > b.y : a.x0 > b.x0; });
    for (const CHit& h : hits)
        texts[size_t(h.y)].replace(size_t(h.x0), size_t(h.x1 - h.x0), replace);
    return texts;
}

/// One request of a step.
struct CStepAsk {
    std::u16string find;
    uint64_t flags = 0;
    std::u16string replace;
    bool plain = false;
    bool ignoreCase = false;
    const CNumRange* numRange = nullptr;
    const CFuzzyFind* fuzzy = nullptr;
};

/// What the user sees after a step.
struct CSeen {
    CTexts texts;
    bool modified = false;
    bool undo = false;
    bool redo = false;
    bool operator==(const CSeen&) const = default;
};

void PrintTo(const CSeen& seen, std::ostream* out)
{
    *out << "modified " << seen.modified << " undo " << seen.undo << " redo " << seen.redo << " text";
    for (const std::u16string& line : seen.texts)
        *out << " '" << std::string(line.begin(), line.end()) << "'";
}

CSeen Seen(CDocCore& doc)
{
    return {Texts(doc), doc.m_bModified != 0, !doc.IsUndoEmpty(), !doc.IsRedoEmpty()};
}

/// What the model says the user sees at state `at` of `history`: the text of that state,
/// modified unless it is the opened text, Undo offered past the first state and Redo
/// before the last.
CSeen Expected(const std::vector<CTexts>& history, size_t at)
{
    return {history[at], at != 0, at > 0, at + 1 < history.size()};
}

TEST(StMemRewriteModelTest, StepsOfReplaceAllUndoAndRedoEqualTheModelInEveryRangeAndMode)
{
    CCsvModes modes;
    static const char16_t* const Units[] = {u"a", u"b", u"ab", u" ", u",", u"A", u"1", u"12"};
    CNumRange numbers;
    ASSERT_NE(numbers.ParseStringChars(u"[5,20]", u'.', 0, 0), 0);
    CFuzzyFind fuzzy;
    const std::u16string fuzzyText = u"ab1";
    ASSERT_TRUE(g_HostFuzzy.SetFind(&fuzzy, fuzzyText.data(), int64_t(fuzzyText.size()), false));
    const CStepAsk asks[] = {
        {u"a", ovFindReplaceCase, u"XY", true, false},
        {u"ab", 0, u"", true, true},
        {u"b", ovFindReplaceCase, u"bb", true, false},
        {u"ab", ovFindReplaceCase | ovFindReplaceOnlyWord, u"W"},
        {u"a+b?", ovFindReplaceCase | ovFindReplaceRegExp, u"R"},
        {u"[5,20]", ovExFindNumberRange, u"N", false, false, &numbers},
        {fuzzyText, ovExFindFuzzy, u"F", false, false, nullptr, &fuzzy},
    };
    int steps = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };
        std::vector<CLine> lines(size_t(2 + below(6)));
        for (CLine& line : lines) {
            for (int i = below(9); i > 0; --i)
                line.text += Units[below(8)];
            line.kind = uint8_t(below(3));
        }
        lines.back().kind = LineEndNone;
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        doc.m_nCsvMode = 1;
        // The model: the states of the history and where the document stands in it.
        std::vector<CTexts> history{Texts(doc)};
        size_t at = 0;
        // The caret Undo and Redo give for each step, the first time.
        std::map<size_t, CPointU> undoCaret, redoCaret;
        for (int step = 0; step < 14; ++step, ++steps) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            const int what = below(10);
            if (what < 2 || what == 2) {
                const bool redo = what == 2;
                const bool can = redo ? at + 1 < history.size() : at > 0;
                CPointU caret{-1, -1};
                ASSERT_EQ(UndoOnce(doc, redo, &caret), can);
                if (can) {
                    at = redo ? at + 1 : at - 1;
                    std::map<size_t, CPointU>& seen = redo ? redoCaret : undoCaret;
                    const auto [it, first] = seen.emplace(at, caret);
                    EXPECT_TRUE(first || (it->second.x == caret.x && it->second.y == caret.y))
                        << "the same step gives the same caret";
                    ASSERT_LT(caret.y, doc.GetLineCount());
                    EXPECT_LE(caret.x, int64_t(Texts(doc)[size_t(caret.y)].size()));
                }
                EXPECT_EQ(Seen(doc), Expected(history, at));
                continue;
            }
            const CStepAsk& ask = asks[below(int(std::size(asks)))];
            const ERange kind = ERange(below(4));
            const CTexts before = Texts(doc);
            const int64_t count = int64_t(before.size());
            const int64_t y0 = below(int(count));
            const int64_t y1 = y0 + below(int(count - y0));
            CPointU start{0, y0}, end{0, y1};
            if (kind == ERange::Stream) {
                start.x = below(int(before[size_t(y0)].size()) + 1);
                end.x = below(int(before[size_t(y1)].size()) + 1);
                if (y0 == y1 && end.x < start.x)
                    std::swap(start.x, end.x);
            }
            CBox box{below(6), 0};
            box.right = box.left + 1 + below(8);
            const int32_t colFirst = below(3);
            const int32_t colLast = colFirst + below(2);
            const std::vector<CSpan> spans = Spans(doc, before, kind, start, end, box, colFirst, colLast);
            // The reference hits: the plain model, else the matches select all finds.
            std::vector<CHit> hits;
            if (ask.plain) {
                hits = PlainHits(before, spans, ask.find, ask.ignoreCase);
            } else {
                CRunner runner(doc);
                CAsk select{ask.find, ask.flags | ovFindSelectAll};
                select.numRange = ask.numRange;
                select.fuzzy = ask.fuzzy;
                select.ranged = kind != ERange::Whole;
                select.start = start;
                select.end = end;
                select.box = kind == ERange::Box;
                select.boxLeft = box.left;
                select.boxRight = box.right;
                select.columns = kind == ERange::Columns;
                select.colFirst = colFirst;
                select.colLast = colLast;
                const CRun run = runner.Run(select);
                ASSERT_EQ(run.status, 0);
                for (const CRange& r : run.ranges)
                    hits.push_back({r.y, r.xStart, r.xEnd});
                ClearMarks(doc);
            }
            const CTexts want = Apply(before, hits, ask.replace);
            const CRewrite run = ReplaceAll(doc, ask.find, ask.flags, ask.replace, kind != ERange::Whole, start, end,
                                            kind == ERange::Columns ? colFirst : -1, true,
                                            kind == ERange::Box ? &box : nullptr, ask.numRange, ask.fuzzy,
                                            kind == ERange::Columns ? colLast : -1);
            ASSERT_EQ(run.status, 0);
            ASSERT_EQ(Texts(doc), want) << "find '" << std::string(ask.find.begin(), ask.find.end()) << "' range "
                                        << int(kind);
            EXPECT_EQ(run.replaced, int64_t(hits.size()));
            if (kind == ERange::Stream) {
                int64_t endX = end.x;
                for (const CHit& h : hits)
                    if (h.y == end.y)
                        endX += int64_t(ask.replace.size()) - (h.x1 - h.x0);
                EXPECT_EQ(run.end.x, endX) << "the end point follows the text";
            }
            if (want != before) {
                history.resize(at + 1);
                history.push_back(want);
                ++at;
                undoCaret.erase(undoCaret.lower_bound(at - 1), undoCaret.end());
                redoCaret.erase(redoCaret.lower_bound(at), redoCaret.end());
            }
            EXPECT_EQ(Seen(doc), Expected(history, at));
        }
    }
    EXPECT_GT(steps, 500);
}

/// The cells of a line as the cell parser reads them.
std::vector<std::u16string> CellsOf(const CSV* csv, const std::u16string& text)
{
    std::vector<std::u16string> cells;
    CCellTextBuf buf;
    for (int32_t c = 0;; ++c) {
        int32_t width = 0;
        if (CsvCellRange(csv, text.data(), int32_t(text.size()), nullptr, nullptr, c, -1, false, &width) < 0)
            break;
        CsvGetCellText(csv, text.data(), int32_t(text.size()), nullptr, nullptr, c, -1, 0, buf);
        cells.emplace_back(buf.m_p ? buf.m_p : u"");
    }
    return cells;
}

TEST(StMemRewriteModelTest, TheCellPassWritesANewCellThatReadsBackAsTheMatchesOfItsColumns)
{
    CCsvModes modes;
    const CSV* csv = GetSVFromMode(1);
    ASSERT_NE(csv, nullptr);
    // Cell texts, quoted where the mode needs it; replacements that need quoting themselves.
    static const char16_t* const Cells[] = {u"a", u"b", u"aa", u"ab", u"x y", u"\"a,b\"", u"\"q\"\"a\"", u""};
    static const char16_t* const Replaces[] = {u"<\\0>", u"\\0,", u"\"\\0\"", u"\\0"};
    int checked = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };
        std::vector<CLine> lines(size_t(1 + below(5)));
        for (CLine& line : lines) {
            for (int c = 1 + below(4); c > 0; --c) {
                line.text += Cells[below(int(std::size(Cells)))];
                if (c > 1)
                    line.text += u",";
            }
        }
        lines.back().kind = LineEndNone;
        find_model::CFindDoc doc;
        find_model::Fill(doc, lines, false);
        doc.m_nCsvMode = 1;
        const int32_t first = below(2);
        const int32_t last = first + below(2);
        const std::u16string replace = Replaces[below(int(std::size(Replaces)))];
        // The model: each line's cells read through the parser; the new cell after the range
        // holds every run of "a" in the range's cells, each through the template.
        std::vector<std::vector<std::u16string>> cellsBefore;
        std::vector<std::u16string> newCell;
        for (const CLine& line : lines) {
            const std::vector<std::u16string> cells = CellsOf(csv, line.text);
            std::u16string made;
            for (int32_t c = first; c <= last && c < int32_t(cells.size()); ++c) {
                // Matches are found in the stored text; cells here hold "a" runs only where
                // stored and read texts agree on them.
                const std::u16string& t = cells[size_t(c)];
                for (size_t i = 0; i < t.size();) {
                    if (t[i] != u'a') {
                        ++i;
                        continue;
                    }
                    size_t j = i;
                    while (j < t.size() && t[j] == u'a')
                        ++j;
                    std::u16string expanded = replace;
                    const std::u16string run = t.substr(i, j - i);
                    for (size_t k; (k = expanded.find(u"\\0")) != std::u16string::npos;)
                        expanded.replace(k, 2, run);
                    made += expanded;
                    i = j;
                }
            }
            cellsBefore.push_back(cells);
            newCell.push_back(made);
        }
        const CTexts original = Texts(doc);
        const CRewrite run = ReplaceAll(doc, u"a+", ovFindReplaceCase | ovFindReplaceRegExp | ovFindExtract |
                                                        ovExFindInsertColumn,
                                        replace, true, {0, 0}, {0, int64_t(lines.size()) - 1}, first, true, nullptr,
                                        nullptr, nullptr, last);
        ASSERT_EQ(run.status, 0);
        const CTexts after = Texts(doc);
        for (size_t y = 0; y < lines.size(); ++y) {
            SCOPED_TRACE(testing::Message() << "line " << y << " '" << std::string(original[y].begin(), original[y].end())
                                            << "' -> '" << std::string(after[y].begin(), after[y].end()) << "'");
            const std::vector<std::u16string>& cells = cellsBefore[y];
            if (int32_t(cells.size()) <= last) {
                continue;  // a line without the range's columns is left as it is or padded
            }
            std::vector<std::u16string> want = cells;
            want.insert(want.begin() + last + 1, newCell[y]);
            EXPECT_EQ(CellsOf(csv, after[y]), want);
            ++checked;
        }
        if (after != original) {
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(Texts(doc), original);
        }
    }
    EXPECT_GT(checked, 100);
}

/// A job that writes into a string.
struct CJob {
    explicit CJob(uint8_t kind)
    {
        info.m_nKind = kind;
        info.m_bToString = 1;
        info.m_pHeap = &heap;
    }
    CHistoryHeap heap;
    CExtractInfo info;
};

TEST(StMemRewriteModelTest, ExtractedTextsEqualTheModelsPieces)
{
    static const char16_t* const Units[] = {u"a", u"b", u"ab", u" ", u"A"};
    for (const bool ignoreCase : {false, true}) {
        for (const uint8_t kind : {ExtractMatchedOnly, ExtractLineOnly}) {
            for (uint32_t seed = 1; seed <= 50; ++seed) {
                SCOPED_TRACE(testing::Message() << "case " << !ignoreCase << " kind " << int(kind) << " seed "
                                                << seed);
                std::mt19937 rng(seed);
                auto below = [&](int n) { return int(rng() % uint32_t(n)); };
                std::vector<CLine> lines(size_t(1 + below(8)));
                for (CLine& line : lines) {
                    for (int i = below(8); i > 0; --i)
                        line.text += Units[below(5)];
                    line.hidden = below(5) == 0;
                }
                lines.back().kind = LineEndNone;
                find_model::CFindDoc doc;
                find_model::Fill(doc, lines, true);
                const std::u16string find = below(2) ? u"ab" : u"a";
                const bool ranged = below(2) == 1;
                const int64_t y0 = below(int(lines.size()));
                const int64_t y1 = y0 + below(int(lines.size() - size_t(y0)));
                const CPointU start{below(int(lines[size_t(y0)].text.size()) + 1), y0};
                CPointU end{below(int(lines[size_t(y1)].text.size()) + 1), y1};
                if (y0 == y1 && end.x < start.x)
                    end.x = start.x;
                CTexts texts;
                for (const CLine& line : lines)
                    texts.push_back(line.text);
                std::vector<CSpan> spans =
                    Spans(doc, texts, ranged ? ERange::Stream : ERange::Whole, start, end, {}, 0, 0);
                for (size_t y = 0; y < lines.size(); ++y)
                    if (lines[y].hidden)
                        spans[y].begin = -1;
                const std::vector<CHit> hits = PlainHits(texts, spans, find, ignoreCase);
                // Matched texts are written by the pass; lines are only marked found (their
                // extraction writes them afterwards).
                std::u16string want;
                std::vector<uint8_t> marks(lines.size(), 0);
                for (const CHit& h : hits) {
                    if (kind == ExtractMatchedOnly)
                        want += texts[size_t(h.y)].substr(size_t(h.x0), size_t(h.x1 - h.x0)) + u"\r\n";
                    marks[size_t(h.y)] = LINE_FIND_MARK;
                }
                CJob job(kind);
                CAsk ask{find, ignoreCase ? 0 : ovFindReplaceCase};
                ask.extract = &job.info;
                ask.ranged = ranged;
                ask.start = start;
                ask.end = end;
                CRunner runner(doc);
                const CRun run = runner.Run(ask);
                ASSERT_EQ(run.status, 0);
                EXPECT_EQ(job.info.m_strOutput, want);
                EXPECT_EQ(Flags(doc, LINE_FIND_MARK), marks);
            }
        }
    }
}

TEST(StMemRewriteModelTest, ARegularExpressionReplacesPastUnit65536OfALongLine)
{
    std::u16string line(65540, u'x');
    for (const size_t at : {size_t(0), size_t(65530), size_t(65535), size_t(65537)})
        line.replace(at, 2, u"ab");
    for (const bool ranged : {false, true}) {
        SCOPED_TRACE(ranged);
        find_model::CFindDoc doc;
        find_model::Fill(doc, Lines({line.c_str(), u"ab"}), false);
        const CTexts original = Texts(doc);
        const CRewrite run = ReplaceAll(doc, u"a(b)", ovFindReplaceCase | ovFindReplaceRegExp, u"<\\1\\1>", ranged,
                                        {65531, 0}, {2, 1});
        ASSERT_EQ(run.status, 0);
        std::u16string want = line;
        for (const size_t at : {size_t(65537), size_t(65535), size_t(65530), size_t(0)})
            if (!ranged || at >= 65531)
                want.replace(at, 2, u"<bb>");
        EXPECT_EQ(Texts(doc), (CTexts{want, u"<bb>"}));
        EXPECT_EQ(run.replaced, ranged ? 3 : 5);
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Texts(doc), original);
        ASSERT_TRUE(UndoOnce(doc, true));
        EXPECT_EQ(Texts(doc), (CTexts{want, u"<bb>"}));
    }
}

}  // namespace

namespace {

TEST(StMemRewriteModelTest, TheJoinWithASeparatorMakesALineOf65540UnitsAndUndoesIt)
{
    // Mode 2 (every line joined, a separator between two lines) past 65,536 units: the
    // joined record holds every unit, one Undo gives the lines back, Redo the join.
    const std::u16string first(40000, u'a'), second(25537, u'b');
    find_model::CFindDoc doc;
    find_model::Fill(doc, Lines({first.c_str(), second.c_str(), u"c", u"tail"}), false);
    const CTexts original = Texts(doc);
    CPointU end{1, 2};
    ASSERT_EQ(doc.DeleteCrWrapLogical(CPointU{0, 0}, end, 2, u"|"), 0);
    const std::u16string joined = first + u"|" + second + u"|" + u"c";
    ASSERT_EQ(joined.size(), 65540u);
    EXPECT_EQ(Texts(doc), (CTexts{joined, u"tail"}));
    EXPECT_EQ(end.y, 0);
    EXPECT_EQ(end.x, 65540);
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(Texts(doc), original);
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(Texts(doc), (CTexts{joined, u"tail"}));
}

}  // namespace
