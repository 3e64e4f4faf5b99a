// Selected text against a plain model: stream, box, multi-selection and cell selections in
// every line-end mode, over LF, CR LF and mixed documents held in memory or read in place
// (UTF-16 and UTF-8), with and without lines hidden by a filter. Counts, copies and every
// small capacity are checked; guard units after the buffer catch any overrun.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/view/view_core_celltext.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

namespace {

// Builds a random document together with a plain line-by-line model of it, puts selections
// straight into the pane's data and compares what GetSelStringBufCore gives with text worked out
// from the model. SetUp draws model and document from one generator with a fixed seed for the
// case, so every run sees the same lines. Each test then works in rounds: ResetView clears the
// previous selection, the test stores a new one and sets the line-end mode, and CheckText compares
// the counts and the copies. The model works on logical lines and character offsets alone and
// knows nothing of view rows or encodings.
struct CModelLine {
    std::u16string text;
    uint8_t end;  // LineEnd* kind
};

std::u16string OwnEndText(uint8_t kind)
{
    return kind == LineEndLf ? u"\n" : kind == LineEndCr ? u"\r" : kind == LineEndCrLf ? u"\r\n" : u"";
}

// Mode 0 keeps the line's own end, 1 gives LF, 2 gives CR LF and 3 gives none. A line without an
// end gets none in any mode, so the document's last line adds nothing even in mode 2.
std::u16string ModeEnd(uint8_t kind, uint8_t mode)
{
    if (kind == LineEndNone || mode == 3)
        return u"";
    return mode == 1 ? u"\n" : mode == 2 ? u"\r\n" : OwnEndText(kind);
}

// Makes line ends visible in failure messages: "a" followed by CR LF is shown as "a<D><A>".
std::string Show(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[12];
            snprintf(buf, sizeof buf, "<%X>", unsigned(c));
            out += buf;
        }
    }
    return out;
}

/// The plain model of the document and its hidden lines.
struct CModel {
    std::vector<CModelLine> lines;
    // Stays empty in the cases without a filter; Hidden() then answers false for every line
    // through its size check.
    std::vector<bool> hidden;

    bool Hidden(int64_t y) const { return y >= 0 && y < int64_t(hidden.size()) && hidden[size_t(y)]; }
    int64_t Len(int64_t y) const { return int64_t(lines[size_t(y)].text.size()); }

    /// Stream text from a to b (both inside their lines), the filter's hidden lines left out
    /// as the view limits the ends first.
    std::u16string Stream(CPointU a, CPointU b, uint8_t mode, bool adjust) const
    {
        if (adjust && !hidden.empty()) {
            if (b.y > a.y && Hidden(b.y)) {
                int64_t v = -1;
                for (int64_t y = b.y - 1; y >= a.y; --y)
                    if (!Hidden(y)) {
                        v = y;
                        break;
                    }
                b = CPointU{0, v >= 0 ? v + 1 : a.y + 1};
            }
            // A start on a hidden line moves to column 0 of the next line. This runs after the end
            // was limited, so when the whole range is hidden the start meets the end on a hidden
            // line and the check below returns nothing.
            while (a.y < b.y && Hidden(a.y))
                a = CPointU{0, a.y + 1};
            if (Hidden(a.y))
                return u"";
        }
        std::u16string s;
        for (int64_t y = a.y; y <= b.y; ++y) {
            const CModelLine& l = lines[size_t(y)];
            const int64_t from = y == a.y ? a.x : 0;
            if (y < b.y) {
                if (y != a.y && Hidden(y))
                    continue;
                if (y == a.y && a.x == 0 && Hidden(y))
                    continue;
                // A start between CR and LF takes the rest of the line's own line end, or the
                // mode's whole line end.
                if (from > Len(y) && mode == 0)
                    s += OwnEndText(l.end).substr(size_t(from - Len(y)));
                else
                    s += l.text.substr(size_t(std::min<int64_t>(from, Len(y)))) + ModeEnd(l.end, mode);
            } else {
                // On the last line the text stops at the line's length; a start past that length
                // fails the test and takes no text.
                if (std::min<int64_t>(b.x, Len(y)) > from)
                    s += l.text.substr(size_t(from), size_t(std::min<int64_t>(b.x, Len(y)) - from));
                // An end between CR and LF takes what lies before it of the line end.
                if (b.x > Len(y) && mode != 3) {
                    const std::u16string end = mode == 1 ? u"\n" : mode == 2 ? u"\r\n" : OwnEndText(l.end);
                    // The offsets e0 and e1 count within the line end, not the line. For "ab" with
                    // CR LF and an end at column 3, mode 2 gives e0 = 0 and e1 = 1, so only the CR
                    // is taken; in mode 1 the one LF is taken whole.
                    const int64_t e0 = std::max<int64_t>(from, Len(y)) - Len(y);
                    const int64_t e1 = std::min<int64_t>(b.x, Len(y) + int64_t(end.size())) - Len(y);
                    if (e1 > e0)
                        s += end.substr(size_t(e0), size_t(e1 - e0));
                }
            }
        }
        return s;
    }

    /// Cells c1..c2 of a comma-separated line (plain cells).
    static std::u16string Cells(const std::u16string& t, int32_t c1, int32_t c2)
    {
        if (t.empty())
            return u"";
        // Offsets at which the cells start: "a,bb,c" gives 0, 2 and 5. Cell 1 alone then runs from
        // 2 to 5 - 1 = 4, which is "bb" without the comma after it.
        std::vector<size_t> starts{0};
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i] == u',')
                starts.push_back(i + 1);
        // Lines may have fewer cells than the selection's first column; they give no text.
        if (size_t(c1) >= starts.size())
            return u"";
        const size_t a = starts[size_t(c1)];
        // A last column past the line's cells takes the rest of the line, so columns 1 to 5 of
        // "a,bb,c" give "bb,c".
        const size_t b = size_t(c2) + 1 < starts.size() ? starts[size_t(c2) + 1] - 1 : t.size();
        return t.substr(a, b - a);
    }
};

enum class EStore { Memory, Utf16, Utf8 };
enum class EEnds { Lf, CrLf, Mixed };

struct CCase {
    EStore store;
    EEnds ends;
    bool hide;
};

// GoogleTest requires the names of a suite's parameters to be unique and to hold only letters,
// digits and underscores.
std::string CaseName(const testing::TestParamInfo<CCase>& info)
{
    const CCase& c = info.param;
    std::string s = c.store == EStore::Memory ? "memory" : c.store == EStore::Utf16 ? "utf16_file" : "utf8_file";
    s += c.ends == EEnds::Lf ? "_lf" : c.ends == EEnds::CrLf ? "_crlf" : "_mixed";
    return s + (c.hide ? "_hidden" : "_shown");
}

std::vector<CCase> AllCases()
{
    std::vector<CCase> v;
    for (EStore s : {EStore::Memory, EStore::Utf16, EStore::Utf8})
        for (EEnds e : {EEnds::Lf, EEnds::CrLf, EEnds::Mixed})
            for (bool h : {false, true})
                v.push_back({s, e, h});
    return v;
}

/// A document of comma-separated ASCII lines for the case, with its model.
class CTextOutFixture : public testing::TestWithParam<CCase> {
protected:
    void SetUp() override
    {
        const CCase& c = GetParam();
        // The weights keep the seeds of all 18 cases apart, so a case with hidden lines also has
        // other text than its shown counterpart.
        std::mt19937 rng(1234 + int(c.store) * 10 + int(c.ends) * 3 + c.hide);
        const int n = 40;
        for (int i = 0; i < n; ++i) {
            std::u16string t;
            // Gives one to five cells of zero to five letters. The cell test selects among six
            // columns, so its last column is missing from every line.
            const int cells = int(rng() % 5);
            for (int k = 0; k <= cells; ++k) {
                if (k)
                    t += u',';
                const int len = int(rng() % 6);
                for (int j = 0; j < len; ++j)
                    t += char16_t(u'a' + rng() % 26);
            }
            // Blank lines are mixed in, as they have no cells and no text to clamp to.
            if (rng() % 9 == 0)
                t.clear();
            uint8_t end = c.ends == EEnds::Lf ? LineEndLf : c.ends == EEnds::CrLf ? LineEndCrLf
                                                                                 : (rng() % 2 ? LineEndLf : LineEndCrLf);
            // The last line stays without an end; a line end there would make the file open with
            // one more, empty line than the model has.
            if (i == n - 1)
                end = LineEndNone;
            model.lines.push_back({t, end});
        }
        if (c.store == EStore::Memory) {
            std::vector<std::u16string> texts;
            for (const auto& l : model.lines)
                texts.push_back(l.text);
            doc.AppendLines(texts);
            for (int i = 0; i < n; ++i)
                doc.RecordAt(i)->SetLineEnd(model.lines[size_t(i)].end);
        } else {
            std::string bytes;
            for (const auto& l : model.lines) {
                const std::u16string all = l.text + OwnEndText(l.end);
                for (char16_t ch : all) {
                    // Low byte first and without a byte order mark, so the code page passed to the
                    // load has to tell the encoding. The text is ASCII, which makes one byte per
                    // character valid UTF-8 in the other branch.
                    if (c.store == EStore::Utf16) {
                        bytes += char(ch & 0xFF);
                        bytes += char(ch >> 8);
                    } else {
                        bytes += char(ch);
                    }
                }
            }
            file = std::make_unique<CTempTestFile>(bytes);
            // GoogleTest skips the test body after a fatal failure in SetUp, so no test runs with
            // a pane that was not made.
            ASSERT_EQ(LoadLinesInPlace(doc, file->Path(), c.store == EStore::Utf16 ? 65537 : 65001), 0);
            // Makes sure the file cases really go through the in-place reading and not through
            // lines held in memory.
            ASSERT_TRUE(doc.ReadsLinesInPlace());
            ASSERT_EQ(doc.GetLineCount(), n);
        }
        if (c.hide) {
            model.hidden.assign(size_t(n), false);
            SetFilterInForce(doc, true);
            for (int i = 0; i < n; ++i)
                if (rng() % 4 == 0) {
                    model.hidden[size_t(i)] = true;
                    // The flag is set on the record directly, before the positions are
                    // recalculated below, so that the view rows are counted without the hidden
                    // lines.
                    doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
                }
        }
        doc.ReCalcPos(true, 0, -1, false);
        if (c.hide)
            doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        pane = std::make_unique<CTestPane>(doc);
    }
    // The setting is global and the multi-selection test changes it; without this it would carry
    // over into later tests.
    void TearDown() override { g_bMultiselCopyNL = false; }

    // Gives a column from 0 to the line's length, both included, on any line, hidden ones too. The
    // request for a place inside CR LF has no effect on a line with another end.
    CPointU RandomPos(std::mt19937& rng, bool insideCrLf = false) const
    {
        const int64_t y = int64_t(rng() % model.lines.size());
        if (insideCrLf && model.lines[size_t(y)].end == LineEndCrLf)
            return CPointU{model.Len(y) + 1, y};  // between the CR and the LF
        return CPointU{int64_t(rng() % (model.Len(y) + 1)), y};
    }

    void ResetView()
    {
        CViewData& d = pane->data;
        // The array of the previous round was made with new and handed to the pane's data, so it
        // is freed here before the pointer is cleared.
        delete d.m_pSelArray;
        d.m_pSelArray = nullptr;
        d.m_bSel = 1;
        d.m_bBox = 0;
        d.m_bLine = 0;
        d.m_ptCell = {0, -1};
        d.m_ptCellAnchor = {0, -1};
        d.m_nSelColFirst = d.m_nSelColLast = -1;
        doc.m_bCsvCellMode = 0;
    }

    /// Checks the count and the copies of every small capacity against the expected text.
    void CheckText(const std::u16string& want, const std::string& what)
    {
        // An ASSERT in this helper leaves only the helper and the caller's loop goes on, so the
        // trace is what tells which round failed.
        SCOPED_TRACE(what + " want \"" + Show(want) + "\"");
        CViewCore& core = pane->core;
        // With no buffer the call only counts. The count includes the terminating zero, so an
        // empty selection gives 1.
        const int64_t exact = core.GetSelStringBufCore(nullptr, 0, nullptr, false, mode, true, false, false);
        ASSERT_EQ(exact, int64_t(want.size()) + 1);
        // The quick count may be too high but not too low, so a buffer of that size holds the
        // text.
        const int64_t rough = core.GetSelStringBufCore(nullptr, 0, nullptr, false, mode, false, false, false);
        ASSERT_GE(rough, exact);
        const uint64_t n = uint64_t(exact);
        // For "abc" n is 4 and the capacities are 1, 2, 3, 4 and 7: room for the terminator alone,
        // one character, one unit short, an exact fit and room to spare.
        for (uint64_t cap : {uint64_t(1), uint64_t(2), n > 1 ? n - 1 : 1, n, n + 3}) {
            std::vector<char16_t> buf(size_t(cap) + 8, char16_t(0xABCD));
            bool cut = false;
            const int64_t r = core.GetSelStringBufCore(buf.data(), cap, nullptr, false, mode, false, false, false, &cut);
            for (size_t i = size_t(cap); i < buf.size(); ++i)
                ASSERT_EQ(buf[i], char16_t(0xABCD)) << "overrun at capacity " << cap;
            ASSERT_GE(r, 1) << "capacity " << cap;
            ASSERT_LE(uint64_t(r), cap);
            ASSERT_EQ(buf[size_t(r - 1)], 0) << "unterminated at capacity " << cap;
            const std::u16string got(buf.data(), size_t(r - 1));
            // A short buffer may hold less than would fit, as long as it holds a prefix; the whole
            // text is required only from capacity n on.
            ASSERT_EQ(Show(got), Show(want.substr(0, got.size()))) << "not a prefix at capacity " << cap;
            // The flag has to be set exactly when text is missing, so an exact fit does not count
            // as cut.
            ASSERT_EQ(cut, got.size() < want.size()) << "capacity " << cap;
            if (cap >= n) {
                ASSERT_EQ(Show(got), Show(want));
            }
        }
    }

    CViewDoc doc;
    CModel model;
    std::unique_ptr<CTempTestFile> file;
    std::unique_ptr<CTestPane> pane;
    // CheckText passes this on to the core, so a test sets it before the call and works out its
    // expected text with the same value.
    uint8_t mode = 0;
};


TEST_P(CTextOutFixture, StreamSelectionsEqualTheModel)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        ResetView();
        // Every third selection has an end between a CR and its LF, as the view allows when
        // it keeps the two apart.
        pane->data.m_bSeparateCrLf = 1;
        CPointU a = RandomPos(rng, i % 3 == 1), b = RandomPos(rng, i % 3 == 2);
        // The ends are stored as drawn, so about half of the selections run backwards; only the
        // model gets them in document order.
        pane->data.m_ptSelStart = a;
        pane->data.m_ptSelEnd = b;
        if (PosLess(b, a))
            std::swap(a, b);
        // The place of the ends repeats every 3 rounds and the mode every 4, so 60 rounds meet
        // each of the 12 pairs five times.
        mode = uint8_t(i % 4);
        unsigned type = 0;
        pane->core.GetSelStringBufCore(nullptr, 0, &type, false, mode, false, false, false);
        EXPECT_EQ(type, 1u);
        CheckText(model.Stream(a, b, mode, true), "stream " + std::to_string(i));
    }
}

TEST_P(CTextOutFixture, BoxSelectionsEqualTheModel)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 40; ++i) {
        ResetView();
        // The ends of a box lie on shown lines, as a caret does.
        CPointU a = RandomPos(rng), b = RandomPos(rng);
        // Moves the second end one to five lines on, wrapping at the document's end, so a box
        // always covers at least two lines.
        if (a.y == b.y)
            b.y = (a.y + 1 + int64_t(rng() % 5)) % int64_t(model.lines.size());
        if (model.Hidden(a.y) || model.Hidden(b.y)) {
            // Steps back so that a rejected draw does not use up a round; the generator has moved
            // on, so the next draw differs.
            --i;
            continue;
        }
        a.x = int64_t(rng() % 8);
        // Every seventh box has no width: each of its rows gives only a line end.
        b.x = i % 7 == 0 ? a.x : int64_t(rng() % 8);
        pane->data.m_bBox = 1;
        pane->data.m_ptSelStart = a;
        pane->data.m_ptSelEnd = b;
        mode = uint8_t(i % 4);
        const int64_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
        std::u16string want;
        for (int64_t y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
            if (model.Hidden(y))
                continue;
            const std::u16string& t = model.lines[size_t(y)].text;
            // Both edges are clamped to the line: columns 2 to 6 of "abc" give "c", and columns 5
            // to 7 give nothing.
            const int64_t l = std::min<int64_t>(left, int64_t(t.size())), r = std::min<int64_t>(right, int64_t(t.size()));
            // Every shown row ends with a line break, the last one too. Only mode 1 gives LF; mode
            // 3, which drops line ends in a stream, still gives CR LF here.
            want += t.substr(size_t(l), size_t(r - l)) + (mode == 1 ? u"\n" : u"\r\n");
        }
        unsigned type = 0;
        pane->core.GetSelStringBufCore(nullptr, 0, &type, false, mode, false, false, false);
        EXPECT_EQ(type, 3u);
        CheckText(want, "box " + std::to_string(i));
    }
}

TEST_P(CTextOutFixture, MultiSelectionsEqualTheModel)
{
    std::mt19937 rng(13);
    const int64_t n = int64_t(model.lines.size());
    for (int i = 0; i < 48; ++i) {
        ResetView();
        // Pieces in document order, then stored bottom-most first.
        std::vector<std::pair<CPointU, CPointU>> pieces;
        int64_t y = int64_t(rng() % 3);
        while (y < n && pieces.size() < 6) {
            const bool multi = rng() % 3 == 0;
            const int64_t y2 = multi ? std::min(n - 1, y + 1 + int64_t(rng() % 3)) : y;
            CPointU a{int64_t(rng() % (model.Len(y) + 1)), y}, b{int64_t(rng() % (model.Len(y2) + 1)), y2};
            // The ends of a piece over several lines may lie between a CR and its LF.
            if (y2 > y && rng() % 3 == 0 && model.lines[size_t(y)].end == LineEndCrLf)
                a.x = model.Len(y) + 1;
            if (y2 > y && rng() % 3 == 0 && model.lines[size_t(y2)].end == LineEndCrLf)
                b.x = model.Len(y2) + 1;
            if (y2 == y && b.x < a.x)
                std::swap(a, b);
            pieces.push_back({a, b});
            // The next piece starts at least one line below this one, so pieces never share a line
            // or overlap.
            y = y2 + 1 + int64_t(rng() % 2);
        }
        auto* sels = new std::vector<CSel>;
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            sels->push_back(MakeSel(it->first, it->second, it->second));
        // The pane's data takes over the array; the next ResetView deletes it.
        pane->data.m_pSelArray = sels;
        pane->data.m_bBox = uint8_t(i % 2);
        g_bMultiselCopyNL = (i / 2) % 2 != 0;
        // The box flag, the copy setting and the mode change at different rates, so 48 rounds meet
        // all 16 combinations three times.
        mode = uint8_t((i / 4) % 4);
        // A separator follows every piece, the last included, but only with several pieces, with
        // the box flag or the setting on, and not in mode 3.
        const bool sep = mode != 3 && pieces.size() > 1 && (pane->data.m_bBox || g_bMultiselCopyNL);
        std::u16string want;
        for (const auto& [a, b] : pieces) {
            // A piece within one line is copied even if a filter hides that line; only pieces over
            // several lines leave hidden lines out.
            if (a.y == b.y)
                want += model.lines[size_t(a.y)].text.substr(size_t(a.x), size_t(b.x - a.x));
            else
                want += model.Stream(a, b, mode, true);
            if (sep)
                want += u"\r\n";
        }
        CheckText(want, "multi " + std::to_string(i) + " " + Describe(*sels));
    }
}

TEST_P(CTextOutFixture, CellSelectionsEqualTheModel)
{
    std::mt19937 rng(17);
    const int64_t n = int64_t(model.lines.size());
    // Comma-separated cells in six columns (the cell text needs no layout).
    doc.m_nCsvMode = 1;
    for (int32_t i = 0; i < 6; ++i)
        doc.m_anSepPos.push_back(10 * (i + 1));
    for (int i = 0; i < 60; ++i) {
        ResetView();
        // In cell mode the selection is given by the anchor and the current cell, not by the
        // stream ends; the column kind turns this on again.
        pane->data.m_bSel = 0;
        const int kind = i % 3;  // range, whole rows, whole columns
        int32_t c1 = int32_t(rng() % 6), c2 = int32_t(rng() % 6);
        if (c2 < c1)
            std::swap(c1, c2);
        int64_t y1 = int64_t(rng() % n), y2 = int64_t(rng() % n);
        if (y2 < y1)
            std::swap(y1, y2);
        // Makes some ranges reach the last line, whose row gets no line end.
        if (i % 10 == 0)
            y2 = n - 1;
        mode = uint8_t((i / 3) % 4);
        unsigned cellMode = 1;
        if (kind == 2) {
            // A column selection (a box over the columns): every line from the selection's
            // first line on.
            y1 = std::min(y1, n - 2);
            pane->data.m_bSel = 1;
            pane->data.m_bBox = 1;
            // The columns are stored larger first, so the core has to put them in order itself.
            pane->data.m_nSelColFirst = c2;
            pane->data.m_nSelColLast = c1;
            pane->data.m_ptSelStart = {0, y1};
            pane->data.m_ptSelEnd = {0, n - 1};
            y2 = n - 1;
            cellMode = 2;
        } else {
            doc.m_bCsvCellMode = 1;
            // The anchor is the bottom right corner and the current cell the top left one, the
            // reverse of a selection dragged downwards.
            pane->data.m_ptCellAnchor = {c2, y2};
            pane->data.m_ptCell = {c1, y1};
            if (kind == 1) {
                pane->data.m_bLine = 1;
                c1 = 0;
                c2 = 5;
                pane->data.m_ptCellAnchor.x = 5;
                pane->data.m_ptCell.x = 0;
                cellMode = 3;
            }
        }
        const bool rowEnds = y1 != y2 || cellMode == 3;
        // A range that stops before the last column ends its rows with CR LF even in modes 0 and
        // 1. Whole rows, and ranges up to column 5, follow the mode: LF in mode 1, the line's own
        // end in mode 0.
        const bool crlf = mode > 1 || (cellMode != 3 && c2 < 5);
        std::u16string want;
        for (int64_t y = y1; y <= y2; ++y) {
            if (model.Hidden(y))
                continue;
            want += CModel::Cells(model.lines[size_t(y)].text, c1, c2);
            if (rowEnds && y != n - 1) {
                const uint8_t e = model.lines[size_t(y)].end;
                want += crlf ? u"\r\n" : mode == 1 ? u"\n" : (e == LineEndLf ? u"\n" : u"\r\n");
            }
        }
        const std::string what = "cells " + std::to_string(i) + " kind " + std::to_string(kind) + " columns " +
                                 std::to_string(c1) + "-" + std::to_string(c2) + " lines " + std::to_string(y1) +
                                 "-" + std::to_string(y2);
        if (kind != 2) {
            unsigned type = 0;
            const int64_t r = pane->core.GetSelStringBufCore(nullptr, 0, &type, false, mode, false, false, false);
            // A count below 2 is the terminator alone; such an empty selection is reported as type
            // 1, whatever its kind.
            EXPECT_EQ(type, r < 2 ? 1u : kind == 1 ? 2u : 4u) << what;
        }
        CheckText(want, what);
    }
}

// Runs the four tests for each of the 18 cases.
INSTANTIATE_TEST_SUITE_P(TextOut, CTextOutFixture, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
