// Caret keys over wrapped rows of hostile text against a plain reference: Up and Down keep
// the remembered column (the column the last horizontal move left) and land on the last
// cluster boundary at or before it on the row above or below, at a row's end when the row
// is shorter (shown at the end of that row when the column is beyond 1); Home and End go
// to the start and the end of
// the caret's own row, and take their column as the remembered one. Right and Left step as
// the document steps and leave the remembered column at the caret's. The rows, columns and
// view lines come from the reference of the wrap model; after each key the logical caret,
// the view caret and the remembered column must agree with it.

#include "core/document/read/read_workers.h"
#include "core/document/read/my_file.h"
#include "tests/support/document/wrap_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::test::wrapref;

/// Hostile text without the one place where the layout and the reference part on purpose:
/// the reference takes a mark or selector after a tab into the tab's cluster (a cluster is
/// a base and its marks, whatever the base), where the layout measures it as a character
/// of its own after the tab's stop. Such a tab becomes a letter; every other hostile run
/// (marks and selectors with no base, lone surrogates, emoji sequences) stays.
std::u16string Sanitized(std::u16string text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\t' && ClusterEndAt(text, i) > i + 1)
            text[i] = u'r';
    return text;
}

/// Where a caret may stand: the reference's caret stops (emoji sequences whole).
std::vector<size_t> CaretStops(const std::u16string& text)
{
    return CaretBoundaries(text);
}

struct CMoveSetup {
    const char* name;
    int32_t width;
    bool wordWrap;
};

class CMoveModel {
public:
    CMoveModel(const CMoveSetup& setup, uint32_t seed) : m_setup(setup), m_rng(seed)
    {
        CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
        info.m_nTabSpace = TabWidth;
        info.m_bWordWrap = setup.wordWrap;
        info.m_bWordWrapMark = false;
        info.m_bKinsokuWrap = false;
        info.m_bFaceWrap = false;
        info.m_szPrefix[0] = 0;
        info.m_bWrapIndent = 0;
        doc.m_bCheckChars = true;
        doc.m_byWrapMode = 2;
        doc.m_nFixedWrapWidth = setup.width;
        for (int i = 0; i < 40; ++i)
            m_lines.push_back(Sanitized(HostileLine(m_rng, 70)));
        doc.Load(m_lines);
        pane = std::make_unique<CTestPaneView>(doc);
        for (size_t y = 0; y < m_lines.size(); ++y) {
            m_first.push_back(m_views);
            m_starts.push_back({0});
            for (const int32_t r : ReferenceRows(m_lines[y], setup.width, setup.wordWrap, false))
                m_starts.back().push_back(size_t(r));
            m_views += int64_t(m_starts.back().size());
        }
    }

    /// The row of x on line y; at a wrap point the row above when rowEnd.
    size_t RowOf(int64_t y, size_t x, bool rowEnd) const
    {
        const std::vector<size_t>& s = m_starts[size_t(y)];
        size_t r = 0;
        while (r + 1 < s.size() && s[r + 1] <= x)
            ++r;
        if (rowEnd && r > 0 && x == s[r])
            --r;
        return r;
    }
    size_t RowEnd(int64_t y, size_t r) const
    {
        const std::vector<size_t>& s = m_starts[size_t(y)];
        return r + 1 < s.size() ? s[r + 1] : m_lines[size_t(y)].size();
    }
    int64_t Column(int64_t y, size_t r, size_t x) const
    {
        return ReferenceColumn(m_lines[size_t(y)], m_starts[size_t(y)][r], x);
    }
    /// The line and row of a view line.
    std::pair<int64_t, size_t> LineOfView(int64_t v) const
    {
        int64_t y = 0;
        while (y + 1 < int64_t(m_first.size()) && m_first[size_t(y) + 1] <= v)
            ++y;
        return {y, size_t(v - m_first[size_t(y)])};
    }
    /// The place at column c of a row: what the row from its start to column c takes (the
    /// clusters that fit, a character crossing c given back whole), at most the row's end.
    void Pick(int64_t y, size_t r, int64_t c)
    {
        const std::u16string& line = m_lines[size_t(y)];
        const size_t from = m_starts[size_t(y)][r], to = RowEnd(y, r);
        const size_t best = std::min(from + RowUnits(line, from, c, false), to);
        m_caret = CPointU{int64_t(best), y};
        // The move keeps the caret at the end of the row it lands on when the column asked
        // for lies past the wrap indentation and beyond column 1 (the document's rule); at
        // column 1 a landing at a row's end shows at the start of the next row.
        m_rowEnd = c > 1;
    }

    CPointU View() const
    {
        const size_t r = RowOf(m_caret.y, size_t(m_caret.x), m_rowEnd);
        return CPointU{Column(m_caret.y, r, size_t(m_caret.x)), m_first[size_t(m_caret.y)] + int64_t(r)};
    }

    /// The key by the reference; Right and Left are taken from the pane afterwards.
    void Step(unsigned key)
    {
        const CPointU view = View();
        const size_t r = RowOf(m_caret.y, size_t(m_caret.x), m_rowEnd);
        switch (key) {
        case ov::ID_UP:
        case ov::ID_DOWN: {
            const int64_t target =
                std::clamp<int64_t>(view.y + (key == ov::ID_DOWN ? 1 : -1), 0, m_views - 1);
            const auto [line, row] = LineOfView(target);
            Pick(line, row, m_remX != -1 ? m_remX : view.x);
            break;
        }
        case ov::ID_HOME:
            m_caret.x = int64_t(m_starts[size_t(m_caret.y)][r]);
            m_rowEnd = false;
            m_remX = int32_t(View().x);
            break;
        case ov::ID_END:
            m_caret.x = int64_t(RowEnd(m_caret.y, r));
            m_rowEnd = r + 1 < m_starts[size_t(m_caret.y)].size();
            m_remX = int32_t(View().x);
            break;
        default: break;
        }
    }

    CMoveSetup m_setup;
    std::mt19937 m_rng;
    CPaneDoc doc;
    std::unique_ptr<CTestPaneView> pane;
    std::vector<std::u16string> m_lines;
    std::vector<std::vector<size_t>> m_starts;
    std::vector<int64_t> m_first;
    int64_t m_views = 0;
    CPointU m_caret{0, 0};
    bool m_rowEnd = false;
    int32_t m_remX = -1;
};

std::string P(CPointU p)
{
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

TEST(WrapCaretMoves, UpDownHomeEndOverWrappedRowsFollowTheReference)
{
    const CMoveSetup setups[] = {
        {"one_column", 1, false}, {"three_columns_word_wrap", 3, true}, {"seven_columns", 7, false},
        {"twelve_columns_word_wrap", 12, true}, {"twenty_five_columns", 25, false},
    };
    const unsigned keys[] = {ov::ID_UP,   ov::ID_DOWN, ov::ID_DOWN, ov::ID_UP,  ov::ID_HOME,
                             ov::ID_END,  ov::ID_RIGHT, ov::ID_LEFT, ov::ID_DOWN, ov::ID_UP};
    CPaneSettingsGuard settings;
    g_HostSettings.m_bKeyDownRepeat = false;
    g_HostSettings.m_bKeepCaretXPos = false;
    for (const CMoveSetup& setup : setups) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(testing::Message() << setup.name << " seed " << seed);
            CMoveModel m(setup, seed);
            CViewData& d = m.pane->data();
            ASSERT_EQ(m.doc.GetViewLineCount(), m.m_views) << "the rows are the reference's";
            m.pane->view.JumpLogical({0, 0}, false, true, -1);
            std::vector<std::string> log;
            for (int i = 0; i < 1500; ++i) {
                if (i % 100 == 0) {
                    // A jump to a cluster boundary; the pane's column is the one to keep.
                    const int64_t y = int64_t(m.m_rng() % m.m_lines.size());
                    const std::vector<size_t> at = CaretStops(m.m_lines[size_t(y)]);
                    m.pane->view.JumpLogical({int64_t(at[m.m_rng() % at.size()]), y}, false, true, -1);
                    m.m_caret = d.m_ptLogicalCaret;
                    m.m_rowEnd = d.m_bCaretRowEnd != 0;
                    m.m_remX = d.m_nRememberedX;
                    log.clear();
                }
                const unsigned key = keys[m.m_rng() % std::size(keys)];
                const CPointU before = m.m_caret;
                m.Step(key);
                m.pane->view.Key(key);
                if (key == ov::ID_RIGHT || key == ov::ID_LEFT) {
                    m.m_caret = d.m_ptLogicalCaret;
                    m.m_rowEnd = d.m_bCaretRowEnd != 0;
                    m.m_remX = int32_t(m.View().x);
                    // Never inside a pair, never between a base and its marks or selector (a
                    // step may start inside an emoji sequence a row split).
                    const std::u16string& line = m.m_lines[size_t(m.m_caret.y)];
                    const size_t x = size_t(m.m_caret.x);
                    const std::vector<size_t> at = Boundaries(line);
                    const bool inPair = x > 0 && x < line.size() && IsLow(line[x]) && IsHigh(line[x - 1]);
                    const bool onTail = x < line.size() && (IsMark(line[x]) || IsSelector(line[x])) &&
                                        std::find(at.begin(), at.end(), x) == at.end();
                    ASSERT_FALSE(inPair || onTail) << "a step splits a cluster: " << P(m.m_caret);
                }
                log.push_back(std::to_string(key) + " " + P(before) + " -> " + P(m.m_caret));
                auto trail = [&] {
                    std::ostringstream out;
                    for (size_t k = log.size() > 8 ? log.size() - 8 : 0; k < log.size(); ++k)
                        out << " | " << log[k];
                    const std::u16string& line = m.m_lines[size_t(m.m_caret.y)];
                    const size_t x = size_t(m.m_caret.x);
                    out << " | rows";
                    for (const size_t r : m.m_starts[size_t(m.m_caret.y)])
                        out << ' ' << r;
                    out << " | units from " << (x > 12 ? x - 12 : 0) << ":" << Units(line, x > 12 ? x - 12 : 0, x + 16);
                    return out.str();
                };
                ASSERT_EQ(P(d.m_ptLogicalCaret), P(m.m_caret)) << trail();
                ASSERT_EQ(P(d.m_ptViewCaret), P(m.View())) << trail();
                ASSERT_EQ(d.m_nRememberedX, m.m_remX) << trail();
            }
        }
    }
}

}  // namespace

namespace {

// A file read in place keeps small line records, which never wrap: wrapping asked for before
// the open and after it leaves one row a line, so a caret key over the file another program
// cut finds no wrapped row to work on. Each move that needs a line of the cut part is told in
// words ("the file changed") and moves no caret; one between lines in memory moves as usual.
// (The wrapped-row road over a changed file cannot be reached: its records cannot wrap.)
TEST(WrapCaretMoves, OverAFileCutUnderTheEditorWrapIsRefusedAndAMoveIsToldAndMovesNothing)
{
    constexpr int Lines = 200;
    const std::string words = " of some words that would wrap at ten columns";
    std::string bytes;
    for (int i = 0; i < Lines; ++i)
        bytes += "line" + std::to_string(i) + words + "\n";
    const int64_t end10 = int64_t(std::string("line10").size() + words.size());
    // The read-fault status, which the window tells in words ("The file changed on disk
    // after it was opened, so its text could not be read. Nothing was changed; ...").
    const std::string told = "ReportError " + std::to_string(uint32_t(ov::E_READ_FAULT));
    struct CCutCase {
        const char* name;
        unsigned key;
        CPointU from;
        CPointU to;  // (-1, -1): told, nothing moves
    };
    const CCutCase cases[] = {
        {"Down onto a line in the cut part", ov::ID_DOWN, {3, 50}, {-1, -1}},
        {"Up from a line in the cut part", ov::ID_UP, {3, 100}, {-1, -1}},
        {"Home on a line in the cut part", ov::ID_HOME, {7, 100}, {-1, -1}},
        {"End on a line in the cut part", ov::ID_END, {7, 100}, {-1, -1}},
        {"Down between lines in memory", ov::ID_DOWN, {3, 10}, {3, 11}},
        {"End on a line in memory", ov::ID_END, {3, 10}, {end10, 10}},
    };
    const ov::test::wrapref::CKeepValue keepStore(g_bUseTempFileRead);
    g_bUseTempFileRead = true;
    for (const CCutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile file(bytes);
        CPaneDoc doc;
        doc.m_byWrapMode = 2;
        doc.m_nFixedWrapWidth = 10;
        ASSERT_EQ(doc.OpenFile(file.Path(), 65001, 1, 0, ~uint64_t(0)), int64_t(bytes.size()));
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        EXPECT_EQ(doc.m_byWrapMode, 0) << "the open switched wrapping off";
        doc.SetWrap(2, 13, 13);
        EXPECT_EQ(doc.m_byWrapMode, 0) << "small records refuse it";
        ASSERT_EQ(doc.GetViewLineCount(), Lines + 1);
        for (int64_t y = 0; y <= 50; ++y)
            ASSERT_NE(doc.GetStrLine(y), nullptr);
        const std::string path(file.m_path.begin(), file.m_path.end());
        ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.find("line60 "))), 0);
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.from, false, true, -1);
        pane.window.Clear();
        pane.view.Key(c.key);
        const bool isTold = c.to.y < 0;
        EXPECT_EQ(pane.window.Count(told), isTold ? 1 : 0);
        EXPECT_EQ(P(pane.Caret()), P(isTold ? c.from : c.to));
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        EXPECT_FALSE(doc.m_bModified);
    }
}

}  // namespace
