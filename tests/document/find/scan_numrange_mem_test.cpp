// The eight number-range scan loops over lines in memory against a line-by-line
// reference: seeded documents of numbers and addresses, hidden lines, stream and box
// selections, wrap-around and passing over the first hit, every match stepped through.

#include "core/document/find/find_args.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/num_range.h"
#include "tests/document/find/find_model.h"
#include "tests/search/num_range_model.h"
#include "tests/support/document/cancel_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using find_model::CLine;
using find_model::Less;

// Two directions, two line filters and two search ranges (whole document or selection) give the
// eight loops under test.
struct CMember {
    bool forward, visible, sel;
};

CMember MemberOf(int index)
{
    // Bit 0 is the direction, bit 1 the visible filter and bit 2 the selection. Index 5 (binary
    // 101) searches forward over all lines inside a selection, and MemberName calls it
    // "Next_All_Sel".
    return CMember{(index & 1) != 0, (index & 2) != 0, (index & 4) != 0};
}

// The names become gtest parameter names, so they must stay unique for the indexes 0 to 7 and use
// letters, digits and underscores.
std::string MemberName(int index)
{
    const CMember m = MemberOf(index);
    return std::string(m.forward ? "Next" : "Prev") + (m.visible ? "_Visible" : "_All") + (m.sel ? "_Sel" : "_Doc");
}

struct CQuery {
    bool forward = true, visible = false, sel = false, box = false, around = false, skip = false;
    CPointU start, selStart, selEnd;
    // Holds the first and end column of the box on each line, indexed by line number. It is filled
    // just for box selections, and Reference reads it only then.
    std::vector<std::pair<int32_t, int32_t>> boxCols;
    // Reference takes the bounds from the CNumRange passed beside the query. Of this text it reads
    // nothing but the last unit, which must therefore exist.
    std::u16string pattern = u"[1,20]";
};

struct CResult {
    // Status 0 means found. Starting at 1 lets Reference write "return {}" for no match.
    uint32_t status = 1;
    CPointU s, e;
    bool operator==(const CResult& o) const
    {
        // Positions count only when both sides found something. After a miss the engine's result
        // carries the positions it was given, while the reference's are left at their defaults, so
        // comparing them would report false differences.
        return status == o.status && (status != 0 || (find_model::Same(s, o.s) && find_model::Same(e, o.e)));
    }
};

/// The frame's rules over whole lines with the plain line matcher.
CResult Reference(const std::vector<CLine>& lines, const CQuery& q, const CNumRange& range)
{
    const int64_t count = int64_t(lines.size());
    auto hidden = [&](int64_t l) { return q.visible && l < count && lines[size_t(l)].hidden; };
    auto len = [&](int64_t l) { return int64_t(lines[size_t(l)].text.size()); };
    int64_t top = 0, bottom = count;
    // Hidden lines at the top are cut off first, because the start is clamped against the first
    // line that can be searched. When every line is hidden, nothing is left and the result is no
    // match.
    while (top < bottom && hidden(top))
        ++top;
    if (top >= bottom)
        return {};
    int64_t L0 = std::max(top, q.start.y);
    int64_t c0 = q.start.y < top ? 0 : std::max<int64_t>(q.start.x, 0);
    // A start below the document moves to the end of the last line, so a backward search still
    // covers that whole line and a forward one has little left but the wrap.
    if (L0 >= bottom) {
        L0 = bottom - 1;
        c0 = len(L0);
    }
    CPointU ss = q.selStart, se = q.selEnd;
    if (q.sel) {
        // The selection may arrive with its ends reversed. From here on ss is the earlier end, and
        // bottom stays exclusive, hence the added 1.
        if (Less(se, ss))
            std::swap(ss, se);
        top = std::max(top, ss.y);
        bottom = std::min(bottom, se.y + 1);
        while (top < bottom && hidden(top))
            ++top;
        if (top >= bottom)
            return {};
        const CPointU pos{c0, L0};
        // A start outside the selection moves to the edge where the search begins: the selection
        // start going forward, its end going backward.
        if (Less(pos, ss) || Less(se, pos)) {
            const CPointU moved = q.forward ? ss : se;
            L0 = moved.y;
            c0 = std::max<int64_t>(moved.x, 0);
        }
        // The selection may begin on hidden lines that top has already passed, so the moved start
        // is clamped again.
        if (L0 < top) {
            L0 = top;
            c0 = 0;
        } else if (L0 >= bottom) {
            L0 = bottom - 1;
            c0 = len(L0);
        }
    }
    const bool box = q.sel && q.box;
    // The searched stretch of a line; false when it gives no hit.
    auto bounds = [&](int64_t l, int64_t& from, int64_t& to) {
        from = 0;
        to = len(l);
        if (box) {
            const auto cols = q.boxCols[size_t(l)];
            // A negative first column or reversed columns mean that the box does not cover this
            // line.
            if (cols.first < 0 || cols.second < cols.first)
                return false;
            from = cols.first;
            // The end is cut to the line, the beginning is not. A box over columns 4 to 9 gives 4
            // to 6 on a line of 6 units, but on a line of 3 units it gives 4 to 3, which the final
            // test rejects.
            to = std::min<int64_t>(cols.second, to);
        } else if (q.sel) {
            // Two separate tests, because a selection within one line has to be trimmed at both
            // ends. Lines between the first and the last are searched whole.
            if (l == ss.y)
                from = std::max<int64_t>(ss.x, 0);
            if (l == se.y)
                to = std::min<int64_t>(std::max<int64_t>(se.x, 0), to);
        }
        return from <= to;
    };
    auto hit = [&](int64_t l, num_range_model::CSpan span) {
        return CResult{0, CPointU{int64_t(span.first), l}, CPointU{int64_t(span.last), l}};
    };
    // The start line.
    if (!hidden(L0)) {
        int64_t from = 0, to = 0;
        if (bounds(L0, from, to)) {
            const std::u16string& s = lines[size_t(L0)].text;
            if (q.forward) {
                // The start line is searched from the later of the start column and the beginning
                // of the allowed stretch.
                const int64_t at = std::max(c0, from);
                if (at <= to) {
                    auto m = num_range_model::First(s, size_t(at), size_t(to), range);
                    // The end of a span is one past its last unit, so the second look begins right
                    // behind the hit passed over. Passing over applies to this first visit of the
                    // start line alone; a hit on a later line is taken as it comes.
                    if (m && q.skip)
                        m = num_range_model::First(s, m->last, size_t(to), range);
                    if (m)
                        return hit(L0, *m);
                }
            } else {
                const int64_t at = std::min(c0, to);
                if (at >= from) {
                    // The start column and the end of the stretch are separate arguments here,
                    // since the start may lie in the middle of the line. The loop over the other
                    // lines passes the end for both.
                    auto m = num_range_model::Last(s, size_t(from), size_t(at), size_t(to), range);
                    if (m && q.skip)
                        m = num_range_model::Last(s, size_t(from), m->first, size_t(to), range);
                    if (m)
                        return hit(L0, *m);
                }
            }
        }
    }
    // The other lines in search order, then once more after the wrap.
    std::vector<int64_t> order;
    if (q.forward) {
        for (int64_t l = L0 + 1; l < bottom; ++l)
            order.push_back(l);
        if (q.around)
            for (int64_t l = top; l <= L0; ++l)
                order.push_back(l);
    } else {
        for (int64_t l = L0 - 1; l >= top; --l)
            order.push_back(l);
        if (q.around)
            for (int64_t l = bottom - 1; l >= L0; --l)
                order.push_back(l);
    }
    for (int64_t l : order) {
        if (hidden(l))
            continue;
        int64_t from = 0, to = 0;
        if (!bounds(l, from, to))
            continue;
        // A stream selection ending at the start of a line gives that line (the last of a
        // pass) nothing, unless the range text ends with a line end; a wrap still follows.
        const char16_t last = q.pattern.back();
        // This has to continue rather than return, because the lines of the wrap stand behind this
        // one in the same list.
        if (q.forward && q.sel && !box && l == se.y && se.x <= 0 && last != u'\n' && last != u'\r')
            continue;
        const std::u16string& s = lines[size_t(l)].text;
        const auto m = q.forward ? num_range_model::First(s, size_t(from), size_t(to), range)
                                 : num_range_model::Last(s, size_t(from), size_t(to), size_t(to), range);
        if (m)
            return hit(l, *m);
    }
    return {};
}

// Every choice comes from one random engine, so a case depends on all draws before it. Adding or
// moving a draw changes the documents and queries that follow for the same seed.
class CGenerator {
public:
    explicit CGenerator(uint32_t seed) : m_rng(seed) {}
    // Both ends are included, and lo must not exceed hi. The standard leaves the distribution's
    // algorithm open, so a seed can give other cases under another standard library.
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    std::vector<CLine> Document(bool hide)
    {
        static const char16_t* const Tokens[] = {u"7",  u"12",     u"-3",    u"25",  u"1.5", u"10.0.0.1", u"10.1.2.300",
                                                 u" ",  u"x",      u",",     u"$",   u"kg",  u"1,234",    u"192.168.1.9",
                                                 u"0",  u"19",     u"\u00E9", u"200"};
        std::vector<CLine> lines(size_t(Int(1, 9)));
        for (CLine& line : lines) {
            // Zero tokens are possible and leave the line empty.
            for (int k = Int(0, 8); k > 0; --k)
                line.text += Tokens[Int(0, int(std::size(Tokens)) - 1)];
            line.hidden = hide && Chance(30);
        }
        return lines;
    }

    CPointU Position(const std::vector<CLine>& lines, int beyond)
    {
        // The line runs from -1, above the document, to beyond lines past the last one. Four lines
        // with beyond 2 give -1 to 5. The column may lie up to two units past the line's end.
        const int64_t y = Int(-1, int(lines.size()) - 1 + beyond);
        const int64_t len = y >= 0 && y < int64_t(lines.size()) ? int64_t(lines[size_t(y)].text.size()) : 3;
        return CPointU{Int(0, int(len) + 2), y};
    }

    /// A range; an integer range (whole bounds, the integer scan) when integer is set.
    CNumRange Range(bool integer = false)
    {
        CNumRange r;
        if (!integer && Chance(30)) {
            r.m_bInteger = false;
            r.m_bIPv4 = true;
            r.m_nIPv4Min = Chance(50) ? 0 : 10u << 24;
            r.m_nIPv4Max = Chance(50) ? UINT32_MAX : (11u << 24) - 1;
        } else {
            if (integer) {
                // The low bound is at most 10 and the high one at least 10, so the bounds are
                // never reversed.
                r.SetRealBounds(Int(-25, 10), true, Int(10, 300), Chance(70));
                r.m_bInteger = true;
            } else {
                r.SetRealBounds(Int(-5, 10), true, Int(10, 30), Chance(70));
            }
            // The group sign, prefix and suffix all occur among the document's tokens, so ranges
            // that use them can meet fitting text.
            if (Chance(20))
                r.m_chGroup = u',';
            if (Chance(15))
                r.m_sPrefix = u"$";
            if (Chance(10))
                r.m_sSuffix = u"kg";
        }
        return r;
    }

private:
    std::mt19937 m_rng;
};

CResult RunEngine(find_model::CFindDoc& doc, const CQuery& q, const CNumRange& range, std::string& problem)
{
    // The visible filter has no flag here. It reaches the engine through the document, since Fill
    // is given the same setting.
    uint64_t flags = ovExFindNumberRange;
    if (q.forward)
        flags |= ovFindNext;
    if (q.sel)
        flags |= ovFindReplaceSelOnly;
    if (q.around)
        flags |= ovFindAround;
    // The generator makes no such position, so a write to the outputs after a miss shows up.
    const CPointU unset{-7, -7};
    // These two go both ways: they bring the selection in and take the found positions out. The
    // copies below are what a miss is checked against.
    CPointU fs = q.sel ? q.selStart : unset;
    CPointU fe = q.sel ? q.selEnd : unset;
    const CPointU fsBefore = fs, feBefore = fe;
    std::u16string replaced;
    const char16_t* match = nullptr;
    int matchLen = -1;
    const uint32_t status =
        uint32_t(doc.FindStringLogical(q.pattern.c_str(), q.start, fs, fe, q.skip, flags, replaced, nullptr, &range,
                                       nullptr, 0, false, q.box, &match, &matchLen, 0, nullptr));
    if (status == 0) {
        // The match points into the line's own text.
        const CStrLine* rec = doc.RecordAt(fs.y);
        // A hit lies within one line, so its pointer must be that line's text plus the start
        // column and its length the difference of the columns.
        if (!match || !rec->GetText() || match != rec->GetText() + fs.x || matchLen != int(fe.x - fs.x))
            problem = "match pointer or length wrong";
    } else if (!find_model::Same(fs, fsBefore) || !find_model::Same(fe, feBefore)) {
        problem = "found positions written without a match";
    }
    return CResult{status, fs, fe};
}

std::string Describe(const std::vector<CLine>& lines, const CQuery& q, const CResult& got, const CResult& want)
{
    std::ostringstream out;
    for (size_t i = 0; i < lines.size(); ++i)
        out << "line " << i << (lines[i].hidden ? " hidden" : "") << " \""
            << std::string(lines[i].text.begin(), lines[i].text.end()) << "\"\n";
    out << "start (" << q.start.x << "," << q.start.y << ")" << (q.skip ? " skip" : "") << (q.around ? " around" : "")
        << (q.box ? " box" : "");
    if (q.sel)
        out << " sel (" << q.selStart.x << "," << q.selStart.y << ")-(" << q.selEnd.x << "," << q.selEnd.y << ")";
    out << "\ngot " << got.status << " (" << got.s.x << "," << got.s.y << ")-(" << got.e.x << "," << got.e.y << ")"
        << " want " << want.status << " (" << want.s.x << "," << want.s.y << ")-(" << want.e.x << "," << want.e.y
        << ")";
    return out.str();
}

/// Steps through the matches of seeded queries of one member over seeded documents and
/// compares each with the reference; the hits.
int StepThroughSeededQueries(int memberIndex, bool integer, uint32_t seeds)
{
    const CMember member = MemberOf(memberIndex);
    int hits = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        // The member index is below 977, so no two pairs of seed and member share a generator
        // seed: seed 2 with member 3 gives 1957. The kernel family is not part of it, so every
        // family meets the same cases.
        CGenerator gen(seed * 977 + uint32_t(memberIndex));
        const std::vector<CLine> lines = gen.Document(member.visible);
        find_model::CFindDoc doc;
        // Both record sizes give the same hits.
        if (seed % 2 == 0)
            doc.m_aLines.m_bSmall = 1;
        find_model::Fill(doc, lines, member.visible);
        for (int query = 0; query < 8; ++query) {
            const CNumRange range = gen.Range(integer);
            CQuery q;
            q.forward = member.forward;
            q.visible = member.visible;
            q.sel = member.sel;
            q.around = gen.Chance(50);
            q.skip = gen.Chance(30);
            q.start = gen.Position(lines, 2);
            // A pattern ending in a line end switches off the reference's rule for selections that
            // end at column 0.
            if (gen.Chance(10))
                q.pattern = u"[1,20]\n";
            if (q.sel) {
                q.selStart = gen.Position(lines, 0);
                q.selEnd = gen.Position(lines, 0);
                // Position can return line -1, which a selection may not have here, so it is
                // raised to 0.
                q.selStart.y = std::max<int64_t>(q.selStart.y, 0);
                q.selEnd.y = std::max<int64_t>(q.selEnd.y, 0);
                q.box = gen.Chance(40);
                if (q.box) {
                    CPointU a = q.selStart, b = q.selEnd;
                    if (Less(b, a))
                        std::swap(a, b);
                    // The box is spanned between view columns, and either corner may be the left
                    // one, hence the min and max below. GetSelBoxSub then turns them into columns
                    // of each line, and a line it leaves at -1 counts as not covered.
                    const int64_t va = doc.LogicalToView(a, false, true).x;
                    const int64_t vb = doc.LogicalToView(b, false, true).x;
                    for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
                        int32_t s = -1, e = -1;
                        doc.GetSelBoxSub(y, int32_t(std::min(va, vb)), int32_t(std::max(va, vb)), &s, &e, false);
                        q.boxCols.emplace_back(s, e);
                    }
                }
            }
            for (int step = 0; step < 8; ++step) {
                std::string problem;
                const CResult got = RunEngine(doc, q, range, problem);
                const CResult want = Reference(lines, q, range);
                // ASSERT_TRUE needs a function returning void, so this one uses EXPECT_TRUE and
                // then returns by hand at the first mismatch.
                EXPECT_TRUE(got == want && problem.empty())
                    << "seed " << seed << " query " << query << " step " << step << " " << problem << "\n"
                    << Describe(lines, q, got, want);
                if (!(got == want && problem.empty()))
                    return hits;
                if (got.status != 0)
                    break;
                ++hits;
                // On from the hit: past its end, or from its start passing over it.
                q.skip = gen.Chance(50);
                // For a hit from 4 to 6, forward goes on from 4 when passing over and from 6 when
                // not. Backward is the mirror image: from 6 when passing over and from 4 when not.
                q.start = q.forward == q.skip ? got.s : got.e;
                if (q.forward && !q.skip)
                    q.start = got.e;
            }
        }
    }
    return hits;
}

class ScanNumRangeMemTest : public testing::TestWithParam<int> {};

TEST_P(ScanNumRangeMemTest, StepsThroughTheMatchesOfTheReference)
{
    // The minimum number of hits keeps the test from passing on queries where both sides merely
    // agree that nothing is there.
    EXPECT_GT(StepThroughSeededQueries(GetParam(), false, 400), 1000);
}

/// Puts the kernel family a test found back after it.
struct CKernelFamilyScope {
    ~CKernelFamilyScope() { ov::SetVectorKernelsUpTo(was); }
    // Read when the object is made, so the object must be created before the first change of the
    // kernel family.
    const ov::EKernelSelection was = ov::KernelSelection();
};

// Integer ranges take the scan by digit runs under the vector kernel families and the
// unit-by-unit scan under the scalar one: every family steps through the reference's
// matches in every member of the find.
TEST(ScanNumRangeMem, IntegerRangesStepThroughTheReferenceUnderEveryKernelFamily)
{
    CKernelFamilyScope restore;
    for (const ov::EKernelSelection family :
         {ov::EKernelSelection::Scalar, ov::EKernelSelection::Sse2, ov::EKernelSelection::Avx2}) {
        ov::SetVectorKernelsUpTo(family);
        // The trace asks for the selection after setting it, so a failure names the family
        // reported as active, not the one requested.
        SCOPED_TRACE("kernel family " + std::to_string(int(ov::KernelSelection())));
        for (int member = 0; member < 8; ++member) {
            SCOPED_TRACE(MemberName(member));
            EXPECT_GT(StepThroughSeededQueries(member, true, 200), 300);
        }
    }
}

// The end of the range is exclusive. It must grow with the number of bits MemberOf reads.
INSTANTIATE_TEST_SUITE_P(AllMembers, ScanNumRangeMemTest, testing::Range(0, 8),
                         [](const testing::TestParamInfo<int>& info) { return MemberName(info.param); });

ov::HRESULT FindRange(CDocCore& doc, const CNumRange& range, CPointU start, uint64_t flags, CPointU& fs, CPointU& fe)
{
    std::u16string replaced;
    return doc.FindStringLogical(u"[10,20]", start, fs, fe, false, flags, replaced, nullptr, &range, nullptr, 0, false,
                                 false, nullptr, nullptr, 0, nullptr);
}

TEST(ScanNumRangeMem, EmptyLinesArePassedOver)
{
    find_model::CFindDoc doc;
    find_model::Fill(doc, {CLine{u"x"}, CLine{u""}, CLine{u"15"}}, false);
    CNumRange range;
    range.SetRealBounds(10, true, 20, true);
    CPointU fs, fe;
    // The positions mean something only after a hit, so a miss ends the test here.
    ASSERT_EQ(FindRange(doc, range, {0, 0}, ovFindNext, fs, fe), 0);
    EXPECT_EQ(fs.y, 2);
    EXPECT_EQ(fs.x, 0);
    EXPECT_EQ(fe.x, 2);
}

int64_t g_nClock = 0;
int64_t TestClock()
{
    // Each reading is 1000 later than the one before, so time passes for the scan without any real
    // waiting.
    return g_nClock += 1000;
}

class CCancelDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return &m_progress; }
    ov::test::CCancelFromReport m_progress;  // "cancel" at the first report
};

TEST(ScanNumRangeMem, CancelEndsTheScanWithoutOutputs)
{
    // Without ovFindNext the search runs backward.
    for (const uint64_t direction : {ovFindNext, uint64_t(0)}) {
        CCancelDoc doc;
        // No line holds a digit, so a hit cannot end the scan before the cancel does.
        AppendTestLines(doc, std::vector<std::u16string>(50, u"no number"));
        doc.m_findTuning.m_pfnNowMs = TestClock;
        doc.m_progress.Start(-1, 0, 0, false);
        CNumRange range;
        CPointU fs{-7, -7}, fe{-7, -7};
        // 0x80004004 is E_ABORT. The start in the middle of the 50 lines leaves lines to scan in
        // both directions.
        EXPECT_EQ(uint32_t(FindRange(doc, range, {0, 25}, direction | ovFindAround, fs, fe)), 0x80004004u);
        // Exactly one report shows that the scan stopped at the first cancel and did not carry on
        // to another.
        EXPECT_EQ(doc.m_progress.m_nReports, 1);
        EXPECT_EQ(fs.x, -7);
    }
}

}  // namespace
