// The plain-string scan loops over lines in memory against a naive reference
// (tests/document/find/find_model.h): every one of the 32 loops, seeded documents and find
// texts, stepping through the matches from random starts.

#include "core/document/find/find_args.h"
#include "tests/document/find/find_model.h"
#include "tests/support/text/hostile_text.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;
using find_model::CLine;
using find_model::CQuery;
using find_model::CResult;

/// One loop of the family: match kind, direction, filter, range and line ends.
struct CMember {
    bool matchCase, forward, visible, sel, multiLine;
};

CMember MemberOf(int index)
{
    // Each bit of the index is one choice, from match case in bit 0 to multi-line in bit 4. Index
    // 22 (binary 10110) is forward, visible and multi-line, which MemberName spells
    // "NoCase_Next_Visible_Doc_MultiLine".
    return CMember{(index & 1) != 0, (index & 2) != 0, (index & 4) != 0, (index & 8) != 0, (index & 16) != 0};
}

std::string MemberName(int index)
{
    // Every field has to appear in the name, because gtest needs a distinct name for each of the
    // 32 parameters.
    const CMember m = MemberOf(index);
    return std::string(m.matchCase ? "Case" : "NoCase") + (m.forward ? "_Next" : "_Prev") +
           (m.visible ? "_Visible" : "_All") + (m.sel ? "_Sel" : "_Doc") + (m.multiLine ? "_MultiLine" : "_Lines");
}

// The tokens hold pairs that differ in case alone, among them U+10428 and U+10400, which take two
// UTF-16 units each. There is also a letter with a combining accent, and space, underscore and
// period bring in varied neighbours for whole-word searches.
const std::u16string Tokens[] = {u"a",  u"b",          u"A",          u"B",          u"\u00E9", u"\u00C9",
                                 u"\u4E2D", u"\U0001F600", u"\U00010428", u"\U00010400", u"e\u0301", u" ",
                                 u"_",  u".",          u"ab",         u"AB"};

std::string Describe(const std::vector<CLine>& lines, const CQuery& q, const CResult& got, const CResult& want)
{
    std::ostringstream out;
    for (size_t i = 0; i < lines.size(); ++i)
        out << "line " << i << " kind " << int(lines[i].kind) << (lines[i].hidden ? " hidden" : "") << " \""
            << UnitEscaped(lines[i].text) << "\"\n";
    out << "find \"" << UnitEscaped(q.find) << "\" span " << q.span << " start (" << q.start.x << "," << q.start.y << ")"
        << (q.skip ? " skip" : "") << (q.wholeWord ? " word" : "") << (q.around ? " around" : "")
        << (q.box ? " box" : "");
    if (q.sel)
        out << " sel (" << q.selStart.x << "," << q.selStart.y << ")-(" << q.selEnd.x << "," << q.selEnd.y << ")";
    out << "\ngot " << got.status << " (" << got.s.x << "," << got.s.y << ")-(" << got.e.x << "," << got.e.y << ")"
        << " want " << want.status << " (" << want.s.x << "," << want.s.y << ")-(" << want.e.x << "," << want.e.y
        << ")";
    return out.str();
}

class CGenerator {
public:
    explicit CGenerator(uint32_t seed) : m_rng(seed) {}

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

    std::vector<CLine> Document(bool hide)
    {
        std::vector<CLine> lines(size_t(Int(1, 10)));
        for (CLine& line : lines) {
            for (int k = Int(0, 7); k > 0; --k)
                line.text += Tokens[Int(0, int(std::size(Tokens)) - 1)];
            // Each line draws its own kind of line end, so one document can mix them.
            line.kind = uint8_t(Int(0, 2));
            line.hidden = hide && Chance(30);
        }
        // Most documents end without a line end; the others keep the kind drawn for the last line.
        if (Chance(75))
            lines.back().kind = LineEndNone;
        return lines;
    }

    /// A piece of the document's text (with line ends as the loop sees them), a lone CR,
    /// or random tokens.
    std::u16string FindText(const std::vector<CLine>& lines, bool multiLine)
    {
        // One text in ten is a lone CR and one in ten is two random tokens, which may not occur at
        // all. The rest are cut from the document itself, so that hits are common.
        const int kind = Int(0, 9);
        if (kind == 0)
            return u"\r";
        if (kind == 1)
            return Tokens[Int(0, int(std::size(Tokens)) - 1)] + Tokens[Int(0, int(std::size(Tokens)) - 1)];
        std::u16string text;
        for (const CLine& line : lines) {
            text += line.text;
            // A multi-line search sees the real line end of each line, while the other loops see a
            // single LF whatever the kind.
            if (multiLine)
                text += find_model::Newline(line.kind);
            else if (line.kind != LineEndNone)
                text += u'\n';
        }
        // Lines without text or line ends leave nothing to cut from, and the draw below would get
        // the reversed range 0 to -1.
        if (text.empty())
            return u"a";
        const int at = Int(0, int(text.size()) - 1);
        // The piece has one to six units and stops at the end of the text: from position 3 of 4
        // units just one can be taken. The cut goes by units, so it can split a surrogate pair or
        // a CR LF.
        const int n = Int(1, std::min<int>(6, int(text.size()) - at));
        return text.substr(size_t(at), size_t(n));
    }

    CPointU Position(const std::vector<CLine>& lines, int beyond)
    {
        // As with the start of a query, line -1 and lines past the end are possible; callers that
        // need a real line pass 0 for beyond and raise -1 to 0.
        const int64_t y = Int(-1, int(lines.size()) - 1 + beyond);
        const int64_t len = y >= 0 && y < int64_t(lines.size()) ? int64_t(lines[size_t(y)].text.size()) : 3;
        return CPointU{Int(0, int(len) + 3), y};
    }

private:
    std::mt19937 m_rng;
};

int LineBreaks(const std::u16string& find)
{
    int breaks = 0;
    for (size_t i = 0; i < find.size(); ++i) {
        // Steps from the CR to its LF, which the next test then counts, so the pair makes one
        // break. "\r\n\n\r" gives 3.
        if (find[i] == u'\r' && i + 1 < find.size() && find[i + 1] == u'\n')
            ++i;
        if (find[i] == u'\r' || find[i] == u'\n')
            ++breaks;
    }
    return breaks;
}

CResult RunEngine(find_model::CFindDoc& doc, const CQuery& q, std::string& problem)
{
    uint64_t flags = 0;
    if (q.forward)
        flags |= ovFindNext;
    if (q.matchCase)
        flags |= ovFindReplaceCase;
    if (q.sel)
        flags |= ovFindReplaceSelOnly;
    // The lowest bit of the start column picks one of the two multi-line flags, so both get used
    // without another random draw. Column 3 takes ovFindReplaceEmbeddedNL and column 4 takes
    // ovExFindSeparateCRLF; the flag may change from step to step.
    if (q.multiLine)
        flags |= (q.start.x & 1) ? ovFindReplaceEmbeddedNL : ovExFindSeparateCRLF;
    if (q.wholeWord)
        flags |= ovFindReplaceOnlyWord;
    if (q.around)
        flags |= ovFindAround;
    // No generated position has these values, so outputs written after a miss are noticed.
    const CPointU unset{-7, -7};
    CPointU fs = q.sel ? q.selStart : unset;
    CPointU fe = q.sel ? q.selEnd : unset;
    const CPointU fsBefore = fs, feBefore = fe;
    std::u16string replaced;
    const char16_t* match = nullptr;
    int matchLen = -1;
    const uint32_t status = uint32_t(doc.FindStringLogical(q.find.c_str(), q.start, fs, fe, q.skip, flags, replaced,
                                                           nullptr, nullptr, nullptr, q.span, false, q.box, &match,
                                                           &matchLen, 0, nullptr));
    if (status == 0) {
        // The found length must equal that of the find text in units. The pointer is merely
        // checked for being set, as a match with line ends in it does not lie in one line's text.
        if (matchLen != int(q.find.size()) || !match)
            problem = "match length or pointer not written";
    } else if (!find_model::Same(fs, fsBefore) || !find_model::Same(fe, feBefore)) {
        problem = "found positions written without a match";
    }
    return CResult{status, fs, fe};
}

class ScanPlainMemTest : public testing::TestWithParam<int> {};

TEST_P(ScanPlainMemTest, MatchesTheReferenceFromRandomStarts)
{
    const CMember member = MemberOf(GetParam());
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        // The parameter is below 131, so every pair of seed and parameter has its own generator
        // seed; seed 2 with parameter 5 gives 267.
        CGenerator gen(seed * 131 + uint32_t(GetParam()));
        const std::vector<CLine> lines = gen.Document(member.visible);
        find_model::CFindDoc doc;
        // Every third document keeps its lines in the small (24-byte) records.
        if (seed % 3 == 0)
            doc.m_aLines.m_bSmall = 1;
        find_model::Fill(doc, lines, member.visible);
        if (lines.size() > 1) {
            // The distance between two neighbouring records proves that the requested record size
            // is really in use. It takes two lines to measure.
            ASSERT_EQ(reinterpret_cast<char*>(doc.RecordAt(1)) - reinterpret_cast<char*>(doc.RecordAt(0)),
                      seed % 3 == 0 ? 24 : 32);
        }
        for (int query = 0; query < 12; ++query) {
            CQuery q;
            q.forward = member.forward;
            q.matchCase = member.matchCase;
            q.visible = member.visible;
            q.sel = member.sel;
            q.multiLine = member.multiLine;
            q.find = gen.FindText(lines, member.multiLine);
            // Searches that ignore case get a find text already in lower case, converted in place.
            // The reference receives the same converted text.
            if (!q.matchCase)
                MakeLowerFast(q.find.data(), q.find.data(), long(q.find.size()));
            // The span is usually the true number of line breaks, but sometimes one too many or
            // five too few. A text with 2 breaks can thus be given 2, 3, -3 or -2, and engine and
            // reference must agree on each.
            q.span = LineBreaks(q.find) + (gen.Chance(20) ? 1 : 0) - (gen.Chance(5) ? 5 : 0);
            q.wholeWord = gen.Chance(30);
            q.around = gen.Chance(50);
            q.skip = gen.Chance(30);
            q.start = gen.Position(lines, 2);
            if (q.sel) {
                q.selStart = gen.Position(lines, 0);
                q.selEnd = gen.Position(lines, 0);
                // Line -1 is raised to 0. The two ends may still be in reverse order or equal.
                q.selStart.y = std::max<int64_t>(q.selStart.y, 0);
                q.selEnd.y = std::max<int64_t>(q.selEnd.y, 0);
                q.box = gen.Chance(40);
                if (q.box) {
                    CPointU a = q.selStart, b = q.selEnd;
                    if (find_model::Less(b, a))
                        std::swap(a, b);
                    // The corners are compared as view columns, since the later one in the text
                    // may be the left one on screen.
                    const int64_t va = doc.LogicalToView(a, false, true).x;
                    const int64_t vb = doc.LogicalToView(b, false, true).x;
                    for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
                        int32_t s = -1, e = -1;
                        doc.GetSelBoxSub(y, int32_t(std::min(va, vb)), int32_t(std::max(va, vb)), &s, &e, false);
                        // One entry is added for every line, covered or not, so that the list can
                        // be indexed by line number.
                        q.boxCols.emplace_back(s, e);
                    }
                }
            }
            for (int step = 0; step < 5; ++step) {
                std::string problem;
                const CResult got = RunEngine(doc, q, problem);
                const CResult want = find_model::Find(lines, q);
                // A mismatch ends the whole test for this member, because the following steps
                // would start from a wrong hit.
                ASSERT_TRUE(got == want && problem.empty())
                    << "seed " << seed << " query " << query << " step " << step << " " << problem << "\n"
                    << Describe(lines, q, got, want);
                if (got.status != 0)
                    break;
                // The next search starts on the near edge of the hit and passes over it. After a
                // hit from 4 to 6, forward starts at 4 and backward at 6.
                q.start = q.forward ? got.s : got.e;
                q.skip = true;
            }
        }
    }
}

// The 32 parameters are all the combinations of the five bits that MemberOf reads.
INSTANTIATE_TEST_SUITE_P(AllMembers, ScanPlainMemTest, testing::Range(0, 32),
                         [](const testing::TestParamInfo<int>& info) { return MemberName(info.param); });

}  // namespace
