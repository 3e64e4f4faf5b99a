// The whole-line plain matchers and rewriters against the naive model of
// line_routines_model.h on seeded lines (CJK, surrogate pairs and lone halves, combining
// marks, delimiters at both ends, case pairs with a third member), the edge cases of the
// matchers and of the rewriters as one table each, and the faults: an empty find text, a
// line grown past the longest line, lists passed as null.

#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/line_replace.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/document/replace/line_routines_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace line_model;

// Picked so that units join up by chance: a lone high half followed by a lone low half forms a
// pair, and a combining mark may land after any token. s, S and U+017F share the upper-case form
// S, and U+212A is the Kelvin sign, which looks like K but is a unit of its own.
const std::u16string Tokens[] = {u"a",      u"b",      u"A",      u"B",      u"s",      u"S", u"\u017f",
                                 u" ",      u",",      u"\u4e2d", u"\u00e9", u"\u0301", u"1", u"\U0001F600",
                                 u"\xDE00", u"\xD83D", u"ab",     u"K",      u"\u212a"};

// maxTokens counts tokens, not units: "ab" and the emoji add two units each, so 12 tokens can give
// 24 units. The standard leaves the algorithm of uniform_int_distribution open, so a seed stands
// for the same text only with the same library.
std::u16string RandomText(std::mt19937& rng, int maxTokens)
{
    std::uniform_int_distribution<int> count(0, maxTokens);
    std::uniform_int_distribution<size_t> pick(0, std::size(Tokens) - 1);
    std::u16string s;
    for (int i = count(rng); i > 0; --i)
        s += Tokens[pick(rng)];
    return s;
}

// Unit for unit, so the length stays the same and positions carry over.
std::u16string Lower(const std::u16string& s)
{
    std::u16string out(s.size(), u'\0');
    MakeLowerFast(s.data(), out.data(), long(s.size()));
    return out;
}

std::u16string UpperOf(const std::u16string& s)
{
    std::u16string out(s.size(), u'\0');
    MakeUpperFast(s.data(), out.data(), long(s.size()));
    return out;
}

/// The model's outcome of a matcher: matches recorded as the flags say.
COutcome ModelFind(const std::u16string& t, const std::u16string& f, const std::u16string& r, uint64_t flags,
                   const std::vector<int64_t>& matches, bool cells)
{
    // The line length stays that of t, and the bound keeps the default of COutcome, because a find
    // changes neither. Records and ranges are added only when their flag bit is set, while the
    // result counts the matches in any case.
    COutcome o;
    o.result = int32_t(matches.size());
    o.lineLen = int64_t(t.size());
    const int64_t n = int64_t(f.size());
    for (int64_t p : matches) {
        if (flags & FindCollectRecords)
            AddInfo(o.infos, p, p + n, r);
        if (flags & ovFindSelectAll)
            o.ranges.emplace_back(int32_t(p), int32_t(p + n));
    }
    o.bMarked = (flags & FindMarkFound) && !matches.empty();
    // cells is true for the single finds, which report their match through the two cells, and
    // false for find-all, which leaves them as they were.
    if (cells && !matches.empty()) {
        o.matchStart = int32_t(matches[0]);
        o.matchEnd = int32_t(matches[0] + n);
    }
    return o;
}

/// The model's outcome of a rewrite with those matches (bound: the value a call without
/// replacements leaves).
COutcome ModelRewrite(const std::u16string& t, const std::u16string& f, const std::u16string& r,
                      const std::vector<int64_t>& matches, bool keepText, int32_t boundWithout, bool movesBound = true)
{
    // Rebuilds the line from left to right. For "aaaa" with "aa" replaced by "b", the matches 0
    // and 2 give the undo spans {0,1} and {1,2} and the line "bb". matches must be in ascending
    // order without overlap, or the gap lengths below would turn negative.
    COutcome o;
    o.lineLen = int64_t(t.size());
    o.bound = boundWithout;
    // Without matches the result, the line text and the undo list keep their defaults; only the
    // length and the bound have been set.
    if (matches.empty())
        return o;
    o.result = int32_t(matches.size());
    const int64_t n = int64_t(f.size());
    int64_t from = 0;
    for (int64_t p : matches) {
        o.line.append(t, size_t(from), size_t(p - from));
        const std::u16string old = t.substr(size_t(p), size_t(n));
        // The old text is kept only where it differs from the find text. Replacing "cat" while
        // ignoring case stores "Cat" for that match, but nothing for an exact "cat", whose old
        // text is the find text itself.
        const bool text = keepText && old != f;
        // The span is taken before r is appended, so it gives the place of the replacement in the
        // new line and not that of the match in the old one.
        o.undo.push_back({int64_t(o.line.size()), int64_t(o.line.size() + r.size()), text, text ? old : u""});
        o.line += r;
        from = p + n;
    }
    o.line.append(t, size_t(from), std::u16string::npos);
    o.lineLen = int64_t(o.line.size());
    // The counting rewriters pass false here: they leave the bound at its entry value even after
    // replacing.
    if (movesBound)
        o.bound = int32_t(o.line.size());
    return o;
}

// Units are printed as decimal numbers because a lone surrogate half has no valid UTF-8 form and a
// combining mark would be hard to make out in a failure message.
std::string Seeded(uint32_t seed, const std::u16string& t, const std::u16string& f, uint64_t flags, int32_t s)
{
    std::string out = "seed " + std::to_string(seed) + " flags " + std::to_string(flags) + " start " +
                      std::to_string(s) + " line";
    for (char16_t c : t)
        out += " " + std::to_string(int(c));
    out += " find";
    for (char16_t c : f)
        out += " " + std::to_string(int(c));
    return out;
}

void RunPlainModel();

/// Runs body with the scalar kernels, then with the vector ones (the scalar ones after).
template <class TBody>
void WithEachKernelSet(TBody&& body)
{
    // The first round sets nothing and so relies on the scalar kernels being in force on entry.
    // That is why the scalar set is restored after the loop, for the next test as much as for this
    // one.
    for (const bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector kernels" : "scalar kernels");
        if (vector)
            ov::SetVectorKernels();
        body();
    }
    ov::SetScalarKernels();
}

TEST(LinePlainModel, EveryRoutineEqualsTheModelOnSeededLines)
{
    WithEachKernelSet([] { RunPlainModel(); });
}

// Each seed gives one line, find text, replacement, set of flags and start, which then go through
// the find-all, single-find and replace routines in both case modes and through the two counting
// rewriters. Whole outcomes are compared, so a stray change to any field counts as a failure and
// not just a wrong match.
void RunPlainModel()
{
    CTestDoc doc;
    const uint64_t optional[] = {ovFindNext, ovFindReplaceOnlyWord, ovFindSelectAll, FindMarkFound, FindCollectRecords};
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 rng(seed);
        const std::u16string t = RandomText(rng, 12);
        std::u16string f = RandomText(rng, 2);
        // Independent random texts would seldom match, so about a third of the non-empty lines
        // supply their own find text of 1 to 3 units. The cut may fall inside a surrogate pair;
        // substr stops at the end of the line.
        if (!t.empty() && rng() % 3 == 0) {
            const size_t at = rng() % t.size();
            f = t.substr(at, 1 + rng() % 3);
        }
        // The model is run with a find text of at least one unit; the empty one is covered by
        // tests of its own.
        if (f.empty())
            f = u"a";
        // Capitals in the find text make the two case modes give different answers on the same
        // line.
        if (rng() % 4 == 0)
            f = UpperOf(f);
        const std::u16string r = RandomText(rng, 2);
        uint64_t flags = 0;
        for (uint64_t bit : optional)
            if (rng() % 2)
                flags |= bit;
        // Runs from 0 to size + 1, so the exact end of the line and one position past it both
        // occur.
        const int32_t s = t.empty() ? 0 : int32_t(rng() % (t.size() + 2));
        SCOPED_TRACE(Seeded(seed, t, f, flags, s));
        const bool word = (flags & ovFindReplaceOnlyWord) != 0;
        const bool forward = (flags & ovFindNext) != 0;
        const int64_t len = int64_t(t.size()), n = int64_t(f.size());
        // The model is asked only if the start lies within the line and the rest can hold the find
        // text. The values are signed, so a start past the end cannot wrap round to a large
        // remainder.
        const bool inLine = s <= len && len - s >= n;
        for (ECompare how : {ECompare::Exact, ECompare::Ordinal}) {
            SCOPED_TRACE(how == ECompare::Exact ? "match case" : "ignore case");
            const std::vector<int64_t> all = inLine ? AllMatches(t, s, f, how, word) : std::vector<int64_t>{};
            {
                CLineCall call(doc);
                const CLineArgs a = call.Args(t, f, r, flags, s);
                const int32_t got = how == ECompare::Exact ? FindAllInLineMatchCase(a) : FindAllInLineIgnoreCase(a);
                EXPECT_EQ(call.Outcome(got, false), ModelFind(t, f, r, flags, all, false));
            }
            {
                std::vector<int64_t> first;
                // Forward, the single find must give the first of all the matches. Backward, the
                // model is asked by itself through LastMatch and the end of the find-all list is
                // not used.
                const int64_t p = !inLine ? -1 : forward ? (all.empty() ? -1 : all[0]) : LastMatch(t, s, f, how, word);
                if (p >= 0)
                    first.push_back(p);
                CLineCall call(doc);
                const CLineArgs a = call.Args(t, f, r, flags, s);
                const int32_t got = how == ECompare::Exact ? FindInLineMatchCase(a) : FindInLineIgnoreCase(a);
                EXPECT_EQ(call.Outcome(got, false), ModelFind(t, f, r, flags, first, true));
            }
            {
                // What the bound holds when nothing is replaced depends on the reason. A start
                // past the end leaves -7. A line shorter than the find text leaves the line's
                // length, so "ab" with "abc" gives 2. In the remaining cases, including a rest
                // that is too short, it is -7 again.
                const int32_t without = s > len ? -7 : len < n ? int32_t(len) : -7;
                CLineCall call(doc);
                const CLineArgs a = call.Args(t, f, r, flags, s);
                const int32_t got = how == ECompare::Exact ? ReplaceInLineMatchCase(a) : ReplaceInLineIgnoreCase(a);
                // Old text is expected only when case is ignored: an exact match always equals the
                // find text.
                EXPECT_EQ(call.Outcome(got, true), ModelRewrite(t, f, r, all, how != ECompare::Exact, without));
            }
        }
        // The counting rewriters: the whole line, every unit a candidate, ignoring case by
        // the kernels' rule against the lower-cased find text and its upper form.
        {
            CLineCall call(doc);
            const CLineArgs a = call.Args(t, f, r, flags, 0);
            const int32_t got = FastReplaceInLineMatchCase(a);
            // flags may still carry the whole-word bit, but the model is called with false: the
            // counting rewriters replace inside words too. They also start at 0 whatever s is.
            const std::vector<int64_t> all = AllMatches(t, 0, f, ECompare::Exact, false);
            EXPECT_EQ(call.Outcome(got, true), ModelRewrite(t, f, r, all, false, -7, false)) << "fast, match case";
        }
        {
            // The routine takes the find text already lower-cased together with its upper form.
            // The upper form is made from the lower-cased text and not from f, so both strings
            // describe the same letters at each position.
            const std::u16string lower = Lower(f), upper = UpperOf(lower);
            CLineCall call(doc);
            const CLineArgs a = call.Args(t, lower, r, flags, 0);
            const int32_t got = FastReplaceInLineIgnoreCase(a, upper.c_str());
            const std::vector<int64_t> all = AllMatches(t, 0, lower, ECompare::Kernel, false, upper);
            // The model compares old text with lower, not with f, so a match written "A" keeps its
            // text even if the seeded find text was itself "A".
            EXPECT_EQ(call.Outcome(got, true), ModelRewrite(t, lower, r, all, true, -7, false)) << "fast, ignore case";
        }
    }
}

// ---- the matchers' edge cases -------------------------------------------------------------

struct CFindCase {
    const char* name;
    std::u16string line, find;
    uint64_t flags;
    int32_t start;
    // Together with all, this picks one of the four matchers.
    bool matchCase;
    bool all;
    int32_t result;
    std::vector<std::pair<int32_t, int32_t>> ranges;
};

TEST(LinePlainFind, EdgeCases)
{
    constexpr uint64_t Fwd = ovFindNext, Word = ovFindReplaceOnlyWord, Sel = ovFindSelectAll;
    // In "a.xy" the match ".x" runs straight into y and is no whole word, while in "a.x y" the a
    // before the full stop does no harm. An empty find text gives the single find {3,3}, the end
    // of "abc", even backward from 1, but find-all answers 0. A low half matches at unit 0, where
    // it stands alone, and never as the second half of a pair.
    const CFindCase cases[] = {
        {"line_as_long_as_the_find_text", u"abc", u"abc", Fwd | Word | Sel, 0, true, false, 1, {{0, 3}}},
        {"forward_first", u"abcab", u"ab", Fwd | Sel, 0, true, false, 1, {{0, 2}}},
        {"backward_last", u"abcab", u"ab", Sel, 0, true, false, 1, {{3, 5}}},
        {"all_of_abcab", u"abcab", u"ab", Sel, 0, true, true, 2, {{0, 2}, {3, 5}}},
        {"all_never_overlapping", u"aaaa", u"aa", Sel, 0, true, true, 2, {{0, 2}, {2, 4}}},
        {"word_forward", u"ab,xab ab", u"ab", Fwd | Word | Sel, 0, true, false, 1, {{0, 2}}},
        {"word_all_skips_xab", u"ab,xab ab", u"ab", Word | Sel, 0, true, true, 2, {{0, 2}, {7, 9}}},
        {"word_backward_at_line_start", u"ab cd", u"ab", Word | Sel, 0, true, false, 1, {{0, 2}}},
        {"word_full_stop_then_y", u"a.xy", u".x", Fwd | Word | Sel, 0, true, false, 0, {}},
        {"word_full_stop_then_space", u"a.x y", u".x", Fwd | Word | Sel, 0, true, false, 1, {{1, 3}}},
        {"ignore_case_ABC", u"ABC aBc abc", u"abc", Sel, 0, false, true, 3, {{0, 3}, {4, 7}, {8, 11}}},
        {"match_case_abc_only", u"ABC aBc abc", u"abc", Sel, 0, true, true, 1, {{8, 11}}},
        {"start_at_line_end", u"abc", u"c", Fwd | Sel, 3, true, false, 0, {}},
        {"empty_find_at_line_end", u"abc", u"", Fwd | Sel, 3, true, false, 1, {{3, 3}}},
        {"empty_find_backward", u"abc", u"", Sel, 1, true, false, 1, {{3, 3}}},
        {"empty_find_all_answers_0", u"abc", u"", Sel, 0, true, true, 0, {}},
        {"low_surrogate_tried_first", u"\xDE00x\xD83D\xDE00", u"\xDE00", Fwd | Sel, 0, true, true, 1, {{0, 1}}},
        {"low_surrogate_never_by_a_step", u"x\xD83D\xDE00", u"\xDE00", Fwd | Sel, 0, true, true, 0, {}},
        {"start_beyond_the_line", u"abc", u"a", Fwd | Sel, 4, true, false, 0, {}},
    };
    CTestDoc doc;
    for (const CFindCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLineCall call(doc);
        // ovFindSelectAll comes from each case, while FindMarkFound is added for all, so the mark
        // can be checked against the result on every row.
        const CLineArgs a = call.Args(c.line, c.find, u"R", c.flags | FindMarkFound, c.start);
        const int32_t got = c.all ? (c.matchCase ? FindAllInLineMatchCase(a) : FindAllInLineIgnoreCase(a))
                                  : (c.matchCase ? FindInLineMatchCase(a) : FindInLineIgnoreCase(a));
        const COutcome o = call.Outcome(got, false);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.ranges, c.ranges);
        EXPECT_EQ(o.bMarked, c.result > 0);
        EXPECT_TRUE(o.infos.empty());
        // The bound and, without a match, the two cells keep their entry values.
        EXPECT_EQ(o.bound, -7);
        // Find-all leaves the cells alone even when it has matches, so it shares this branch with
        // the searches that found nothing.
        if (c.result == 0 || c.all) {
            EXPECT_EQ(o.matchStart, -7);
            EXPECT_EQ(o.matchEnd, -7);
        } else {
            EXPECT_EQ(o.matchStart, c.ranges[0].first);
            EXPECT_EQ(o.matchEnd, c.ranges[0].second);
        }
    }
}

TEST(LinePlainFind, EveryMemberOfAUnitsCaseClassIsFound)
{
    // The case classes: units sharing their simple upper-case form. Whatever their sizes,
    // ignoring case finds every member of the find unit's class and nothing else.
    std::vector<std::u16string> classes(65536);
    // Groups the units under their upper-case form in ascending order. The class of s is S, s and
    // U+017F, so all three are stored at the index of S.
    for (uint32_t u = 1; u < 65536; ++u)
        classes[Upper(char16_t(u))].push_back(char16_t(u));
    CTestDoc doc;
    for (uint32_t u = 1; u < 65536; ++u) {
        // A surrogate half is not a character by itself, and in a line it could join a neighbour,
        // so the halves are not used as find units.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const std::u16string& members = classes[Upper(char16_t(u))];
        const char16_t sep = u == u'|' ? u'~' : u'|';
        std::u16string line;
        for (char16_t m : members)
            line += {m, sep};
        line += u == u'#' ? u'%' : u'#';
        CLineCall call(doc);
        const CLineArgs a = call.Args(line, std::u16string(1, char16_t(u)), u"", ovFindNext);
        // ASSERT stops at the first unit that fails; a broken case rule could otherwise report
        // tens of thousands of them.
        ASSERT_EQ(FindAllInLineIgnoreCase(a), int32_t(members.size())) << "unit " << u;
    }
}

TEST(LinePlainFind, ListsPassedAsNullAreSkipped)
{
    CTestDoc doc;
    CLineCall call(doc);
    // All three kinds of output are requested, and then the list, the ranges and the line are
    // taken away. The matches must still be counted: 2 for find-all, 1 for the single find.
    CLineArgs a = call.Args(u"ab ab", u"ab", u"x", FindCollectRecords | ovFindSelectAll | FindMarkFound, 0);
    a.pInfos = nullptr;
    a.pRanges = nullptr;
    a.pLine = nullptr;
    EXPECT_EQ(FindAllInLineMatchCase(a), 2);
    EXPECT_EQ(FindInLineIgnoreCase(a), 1);
    // A heap missing beside a list also skips the records.
    CLineArgs b = call.Args(u"ab ab", u"ab", u"x", FindCollectRecords, 0);
    b.pHeap = nullptr;
    EXPECT_EQ(FindAllInLineIgnoreCase(b), 2);
    EXPECT_TRUE(call.m_infos.empty());
    EXPECT_TRUE(call.m_ranges.empty());
}

// ---- the rewriters' edge cases ------------------------------------------------------------

struct CRewriteCase {
    const char* name;
    std::u16string line, find, replace;
    uint64_t flags;
    int32_t start;
    bool matchCase;
    int32_t result;
    // Left empty where nothing is replaced, because the outcome then holds no rewritten line.
    std::u16string rewritten;
    // The new line's length after a replacement, otherwise the value that the reason for doing
    // nothing leaves behind.
    int32_t bound;
    std::vector<CUndoStep> undo;
};

TEST(LinePlainRewrite, EdgeCases)
{
    constexpr uint64_t Word = ovFindReplaceOnlyWord;
    // In "Cat cat concat" the third "cat" ends a longer word and stays. The first record keeps
    // "Cat", while the second match equals the find text and stores nothing. Removing both halves
    // of "abab" gives two records at {0,0}, since each replacement is empty and the new line never
    // grows.
    const CRewriteCase cases[] = {
        {"word_ignore_case_cat", u"Cat cat concat", u"cat", u"dog", Word, 0, false, 2, u"dog dog concat", 14,
         {{0, 3, true, u"Cat"}, {4, 7, false, u""}}},
        {"aa_by_b_in_aaaa", u"aaaa", u"aa", u"b", 0, 0, true, 2, u"bb", 2, {{0, 1, false, u""}, {1, 2, false, u""}}},
        {"ignore_case_old_text", u"ABC abc", u"abc", u"x", 0, 0, false, 2, u"x x", 3,
         {{0, 1, true, u"ABC"}, {2, 3, false, u""}}},
        {"start_beyond_the_line", u"abcde", u"a", u"x", 0, 7, true, 0, u"", -7, {}},
        {"line_shorter_than_the_find_text", u"ab", u"abc", u"x", 0, 0, true, 0, u"", 2, {}},
        {"rest_shorter_than_the_find_text", u"abcab", u"ab", u"x", 0, 4, true, 0, u"", -7, {}},
        {"no_match_restores_the_bound", u"abc", u"x", u"y", 0, 0, true, 0, u"", -7, {}},
        {"empty_find_answers_0", u"abc", u"", u"y", 0, 0, true, 0, u"", -7, {}},
        {"shortening_to_empty", u"abab", u"ab", u"", 0, 0, true, 2, u"", 0, {{0, 0, false, u""}, {0, 0, false, u""}}},
    };
    CTestDoc doc;
    for (const CRewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLineCall call(doc);
        const CLineArgs a = call.Args(c.line, c.find, c.replace, c.flags, c.start);
        const int32_t got = c.matchCase ? ReplaceInLineMatchCase(a) : ReplaceInLineIgnoreCase(a);
        const COutcome o = call.Outcome(got, true);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.line, c.rewritten);
        EXPECT_EQ(o.bound, c.bound);
        // With no replacement, rewritten is empty, so the length to expect is that of the original
        // line.
        EXPECT_EQ(o.lineLen, c.result > 0 ? int64_t(c.rewritten.size()) : int64_t(c.line.size()));
        EXPECT_EQ(o.undo, c.undo);
    }
}

TEST(LinePlainRewrite, RecordsCarryTheLinesRevisionAndStopWhereUndoIsOff)
{
    CTestDoc doc;
    doc.m_nRevision = 41;
    {
        CLineCall call(doc);
        const CLineArgs a = call.Args(u"a a", u"a", u"b", 0);
        ASSERT_EQ(ReplaceInLineMatchCase(a), 2);
        // Fatal, because the records are indexed next.
        ASSERT_EQ(call.m_history.Size(), 2u);
        EXPECT_EQ(call.m_history.m_aRecords[0].revision, 41u);
        EXPECT_EQ(call.m_history.m_aRecords[0].topY, 3);
    }
    {
        CLineCall call(doc);
        // A line already flagged as changed must have its records marked RevisionModified in place
        // of the document's revision.
        call.m_rec.m_wFlags = LineFlag::Changed;
        const CLineArgs a = call.Args(u"a a", u"a", u"b", 0);
        ASSERT_EQ(FastReplaceInLineMatchCase(a), 2);
        EXPECT_EQ(call.m_history.m_aRecords[1].revision, RevisionModified);
    }
    {
        // Bit 0 of the line-break byte, and the document's undo off, keep records out.
        CLineCall call(doc);
        // The replacements still have to happen and be counted; only the undo records are left
        // out. The byte goes back to 0 before undo is switched off, so each of the two conditions
        // is tested by itself.
        call.m_lineBreak = 1;
        EXPECT_EQ(ReplaceInLineIgnoreCase(call.Args(u"a a", u"a", u"b", 0)), 2);
        EXPECT_EQ(call.m_history.Size(), 0u);
        call.m_lineBreak = 0;
        doc.GetOperationState().m_bHistoryOff = true;
        EXPECT_EQ(FastReplaceInLineIgnoreCase(call.Args(u"a a", u"a", u"b", 0), u"A"), 2);
        EXPECT_EQ(ReplaceInLineMatchCase(call.Args(u"a a", u"a", u"b", 0)), 2);
        EXPECT_EQ(call.m_history.Size(), 0u);
        doc.GetOperationState().m_bHistoryOff = false;
    }
}

TEST(LinePlainRewrite, LengthyUndoIsGivenUpBeforeTheLineAddsItsRecords)
{
    CTestDoc doc;
    CReplaceTuning tuning;
    tuning.m_nLengthyUndoRecords = 5;
    doc.m_pReplaceTuning = &tuning;
    // The setting is global to the process, so its value is kept and written back at the end of
    // the test.
    const bool before = g_HostSettings.m_bDiscardLengthyUndo;
    g_HostSettings.m_bDiscardLengthyUndo = true;
    CLineCall call(doc);
    // 2 held + 3 of this line stay at the mark; 3 more pass it.
    ASSERT_EQ(FastReplaceInLineMatchCase(call.Args(u"a a", u"a", u"bb", 0)), 2);
    ASSERT_EQ(FastReplaceInLineMatchCase(call.Args(u"a a a", u"a", u"bb", 0)), 3);
    EXPECT_EQ(call.m_history.Size(), 5u);
    EXPECT_EQ(doc.m_bDiscardUndo.load(), 0);
    // 5 held + 3 new = 8 records would pass the mark of 5. The history is emptied before this line
    // could add its own, so it ends at 0 and not at 3. The document's discard flag goes up, and
    // the line is rewritten all the same.
    EXPECT_EQ(FastReplaceInLineIgnoreCase(call.Args(u"a a a", u"a", u"bb", 0), u"A"), 3);
    EXPECT_EQ(call.m_history.Size(), 0u);
    EXPECT_EQ(doc.m_bDiscardUndo.load(), 1);
    EXPECT_EQ(std::u16string(call.m_out.m_p, size_t(call.m_lineLen)), u"bb bb bb");
    g_HostSettings.m_bDiscardLengthyUndo = before;
}

// ---- faults -------------------------------------------------------------------------------

TEST(LinePlainFaults, ALineGrownPastTheLongestLineIsRefusedUntouched)
{
    CTestDoc doc;
    CReplaceTuning tuning;
    tuning.m_nMaxLineLength = 10;
    doc.m_pReplaceTuning = &tuning;
    using PFN = int32_t (*)(const CLineArgs&);
    // One signature lets all four rewriters share the loop. The fast ignore-case one needs the
    // upper form of the find text as well, so a lambda without captures, which converts to a plain
    // function pointer, supplies "AB".
    const std::pair<const char*, PFN> rewriters[] = {
        {"ignore case", ReplaceInLineIgnoreCase},
        {"match case", ReplaceInLineMatchCase},
        {"fast match case", FastReplaceInLineMatchCase},
        {"fast ignore case", [](const CLineArgs& a) { return FastReplaceInLineIgnoreCase(a, u"AB"); }},
    };
    for (const auto& [name, rewrite] : rewriters) {
        SCOPED_TRACE(name);
        CLineCall call(doc);
        // A record of an earlier line stays; the buffer keeps its array and contents.
        ASSERT_EQ(rewrite(call.Args(u"ab", u"ab", u"x", 0)), 1);
        const char16_t* buffer = call.m_out.m_p;
        // 4 + 2 x 4 = 12 units: two more than the longest line.
        EXPECT_EQ(rewrite(call.Args(u"abab", u"ab", u"wxyzwx", 0)), -1);
        EXPECT_EQ(call.m_out.m_p, buffer);
        EXPECT_EQ(call.m_out.m_p[0], u'x');
        EXPECT_EQ(call.m_history.Size(), 1u);
        // The length is still that of the unchanged line "abab" passed to Args.
        EXPECT_EQ(call.m_lineLen, 4);
        // Exactly the longest line is written.
        EXPECT_EQ(rewrite(call.Args(u"abab", u"ab", u"wxyzw", 0)), 2);
        EXPECT_EQ(call.m_lineLen, 10);
    }
}

// Loops that move on by the length of the find text would make no progress with an empty one, so
// these six must answer 0 before they start. The flags ask for records and ranges to show that
// nothing is written on the way out.
TEST(LinePlainFaults, AnEmptyFindTextAnswersAtOnceInEveryLoopingRoutine)
{
    CTestDoc doc;
    CLineCall call(doc);
    const CLineArgs a = call.Args(u"abc", u"", u"x", FindCollectRecords | ovFindSelectAll | ovFindNext);
    EXPECT_EQ(FindAllInLineMatchCase(a), 0);
    EXPECT_EQ(FindAllInLineIgnoreCase(a), 0);
    EXPECT_EQ(ReplaceInLineMatchCase(a), 0);
    EXPECT_EQ(ReplaceInLineIgnoreCase(a), 0);
    EXPECT_EQ(FastReplaceInLineMatchCase(a), 0);
    EXPECT_EQ(FastReplaceInLineIgnoreCase(a, u""), 0);
    EXPECT_TRUE(call.m_infos.empty());
    EXPECT_TRUE(call.m_ranges.empty());
    EXPECT_EQ(call.m_history.Size(), 0u);
}

}  // namespace
