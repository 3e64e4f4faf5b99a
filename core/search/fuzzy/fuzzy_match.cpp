// The fuzzy line matchers: the match at one position (an exact comparison of the
// common start, a quick count of foreign units, then one row of edit distances), the
// forward search of a line and the backward one, with the backward search of treated
// text (FuzzyFindInSpan) that it runs.

#include "core/search/fuzzy/fuzzy_find.h"

#include "core/search/fuzzy/detail/walk_filters.h"

#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool IsCrLf(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsWordUnit(char16_t c) { return g_abBasicWordType[c] == 0; }

/// The caller's scratch row of the edit-distance pass, sized to the pattern rest on
/// every call (one entry per remaining pattern unit plus one), never capped below it.
std::vector<int>& DistanceRow()
{
    thread_local std::vector<int> row;
    return row;
}

/// Whether an end j of text [text, text + avail) suits a candidate: never between the
/// halves of a surrogate pair, after a line break when the pattern ends with one, and at a
/// word end for whole-word finds.
template <bool Word>
bool EndAllowed(const char16_t* text, int64_t avail, bool endNewLine, int64_t j)
{
    if (endNewLine && !IsCrLf(text[j - 1]))
        return false;
    if (j >= avail)
        return true;
    const char16_t before = text[j - 1], after = text[j];
    return !(IsHigh(before) && IsLow(after)) && !(Word && IsWordUnit(before) && IsWordUnit(after));
}

/// The one distance table of a fuzzy match, kept as one banded row: text [text, text +
/// walk) read forward against the pattern rest [pat, pat + m), ends better than bound
/// only; ends are judged within the text [text, text + avail) (avail >= walk). The end
/// (an offset from text) of the candidate with the smallest distance, the earliest among
/// equal ones, or -1; *budget loses that distance. The row is capped at
/// budget + 1, so only the band within the budget of the diagonal is computed, and the
/// walk stops once no later end can do better (at most m + budget units on).
template <bool Word>
int64_t EditDistanceRow(const char16_t* text, int64_t walk, int64_t avail, const char16_t* pat, int64_t m,
                        bool endNewLine, int bound, int* budget)
{
    const int e = *budget;
    int64_t bestEnd = -1;
    int bestDist = bound;
    const int cap = e + 1;
    std::vector<int>& row = DistanceRow();
    row.resize(size_t(m) + 1);
    for (int64_t k = 0; k <= m; ++k)
        row[size_t(k)] = int(std::min<int64_t>(k, cap));
    for (int64_t i = 1; i <= walk; ++i) {
        const char16_t t = text[i - 1];
        const int64_t lo = std::max<int64_t>(1, i - e);
        const int64_t hi = std::min<int64_t>(m, i + e);
        int diag = row[size_t(lo - 1)];
        row[0] = int(std::min<int64_t>(i, cap));
        if (lo - 1 >= 1)
            row[size_t(lo - 1)] = cap;
        int left = row[size_t(lo - 1)];
        int least = row[0];
        for (int64_t k = lo; k <= hi; ++k) {
            const int up = row[size_t(k)];
            int v = t == pat[k - 1] ? diag : 1 + std::min({left, diag, up});
            v = std::min(v, cap);
            row[size_t(k)] = v;
            diag = up;
            left = v;
            least = std::min(least, v);
        }
        const int d = hi == m ? row[size_t(m)] : cap;
        if (d <= e && d < bestDist && EndAllowed<Word>(text, avail, endNewLine, i)) {
            bestDist = d;
            bestEnd = i;
        }
        if (least > e || least >= bestDist)
            break;  // no later end can do better
    }
    if (bestEnd < 0)
        return -1;
    *budget -= bestDist;
    return bestEnd;
}

/// Ends inside the common start [0, c): that prefix of the pattern of n units with the
/// rest deleted, the longest within budget e whose end is allowed.
template <bool Word>
void CommonStartEnd(const char16_t* text, int64_t avail, bool endNewLine, int64_t c, int64_t n, int e,
                    int64_t& bestEnd, int& bestDist)
{
    for (int64_t j = c; j >= 1 && n - j <= e; --j)
        if (EndAllowed<Word>(text, avail, endNewLine, j)) {
            bestEnd = j;
            bestDist = int(n - j);
            return;
        }
}

/// The edit-distance pass over text [c, window) against pattern [c, n): the ends inside
/// the common start, then the row over the rest. As EditDistanceRow, offsets from text.
template <bool Word>
int64_t EditDistancePass(const char16_t* text, int64_t c, int64_t window, int64_t avail, const CFuzzyFind& find,
                         int* budget)
{
    const int64_t n = int64_t(find.m_strFind.size());
    const int e = *budget;
    int64_t bestEnd = -1;
    int bestDist = INT_MAX;
    CommonStartEnd<Word>(text, avail, find.m_bEndNewLine, c, n, e, bestEnd, bestDist);
    int rest = e;
    const int64_t end = window > c ? EditDistanceRow<Word>(text + c, window - c, avail - c, find.m_strFind.data() + c,
                                                           n - c, find.m_bEndNewLine, bestDist, &rest)
                                   : -1;
    if (end > 0) {
        *budget = rest;
        return c + end;
    }
    if (bestEnd < 0)
        return -1;
    *budget -= bestDist;
    return bestEnd;
}

/// The pattern's match masks for the bit-parallel pass: bit i of Peq(u) is set when
/// pattern unit i is u. Kept per thread for the last pattern seen (an all-ASCII pattern of
/// at most 64 units), so a search builds them once.
const uint64_t* PatternMasks(const CFuzzyFind& find)
{
    struct CMasks {
        std::u16string pattern;
        uint64_t peq[128] = {};
    };
    thread_local CMasks masks;
    if (masks.pattern != find.m_strFind) {
        masks.pattern = find.m_strFind;
        std::fill(std::begin(masks.peq), std::end(masks.peq), 0);
        for (size_t i = 0; i < masks.pattern.size(); ++i)
            masks.peq[masks.pattern[i]] |= uint64_t(1) << i;
    }
    return masks.peq;
}

/// The same distance row as EditDistanceRow, kept as bit vectors, for an all-ASCII pattern
/// of at most 64 units: the distances of every end to pattern [c, n) come from one bit-parallel column step per
/// text unit (the vertical and horizontal differences of the distance table as bit
/// vectors; the table's first row grows by one a unit, as the start is fixed).
int64_t BitParallelPass(const char16_t* text, int64_t c, int64_t window, int64_t avail, const CFuzzyFind& find,
                        bool wholeWord, const uint64_t* peq, int* budget)
{
    const int64_t n = int64_t(find.m_strFind.size());
    const int64_t m = n - c;
    const int e = *budget;
    auto endOk = [&](int64_t j) {
        return wholeWord ? EndAllowed<true>(text, avail, find.m_bEndNewLine, j)
                         : EndAllowed<false>(text, avail, find.m_bEndNewLine, j);
    };
    int64_t bestEnd = -1;
    int bestDist = INT_MAX;
    if (wholeWord)
        CommonStartEnd<true>(text, avail, find.m_bEndNewLine, c, n, e, bestEnd, bestDist);
    else
        CommonStartEnd<false>(text, avail, find.m_bEndNewLine, c, n, e, bestEnd, bestDist);
    const uint64_t top = uint64_t(1) << (m - 1);
    uint64_t vp = ~uint64_t(0), vn = 0;
    int d = int(m);
    for (int64_t j = c; j < window; ++j) {
        const char16_t t = text[j];
        const uint64_t eq = t < 128 ? peq[t] >> c : 0;
        const uint64_t xv = eq | vn;
        const uint64_t xh = (((eq & vp) + vp) ^ vp) | eq;
        uint64_t ph = vn | ~(xh | vp);
        uint64_t mh = vp & xh;
        d += (ph & top) ? 1 : (mh & top) ? -1 : 0;
        ph = (ph << 1) | 1;
        mh <<= 1;
        vp = mh | ~(xv | ph);
        vn = ph & xv;
        if (d <= e && d < bestDist && endOk(j + 1)) {
            bestDist = d;
            bestEnd = j + 1;
            if (d == 0)
                break;  // no later end does better
        }
    }
    if (bestEnd < 0)
        return -1;
    *budget -= bestDist;
    return bestEnd;
}

/// Whether a match may start at p of the searched text [s, ...) with whole word on.
bool WordStart(const char16_t* s, const char16_t* p)
{
    return p == s || !IsWordUnit(p[-1]) || !IsWordUnit(*p);
}

/// The searched form of a line (CFuzzySearchedForm): the line itself, a lower-cased copy, or
/// the treated text lower-cased unless matching case; mapped when treated offsets need mapping
/// back.
using SearchedText = CFuzzySearchedForm;

void PrepareText(const CFuzzyCore& core, const char16_t* text, const char16_t* end, bool matchCase,
                 SearchedText& out)
{
    if (core.NeedTreat() && core.TreatStr(out.work, text, end)) {
        if (!matchCase)
            MakeLowerFast(out.work.data(), out.work.data(), long(out.work.size()));
        out.begin = out.work.data();
        out.end = out.begin + out.work.size();
        out.mapped = true;
        return;
    }
    if (matchCase) {
        out.begin = text;
        out.end = end;
        return;
    }
    out.work.resize(size_t(end - text));
    MakeLowerFast(text, out.work.data(), long(end - text));
    out.begin = out.work.data();
    out.end = out.begin + out.work.size();
}

/// The same windows for a backward walk, gathered at once: the sorted, disjoint ranges
/// [lo, hi] of start offsets from begin (with no edits, the pattern's own occurrences).
/// False when the slices bound nothing (slices shorter than two units).
bool CollectSliceWindows(const CFuzzyFind& find, const char16_t* begin, const char16_t* end,
                         std::vector<std::pair<int64_t, int64_t>>& out)
{
    out.clear();
    const int64_t n = int64_t(find.m_strFind.size());
    const int64_t e = std::max(find.m_nMaxEdit, 0);
    const int64_t k = e + 1;
    if (n / k < 2)
        return false;
    for (int64_t i = 0; i < k; ++i) {
        const int64_t from = i * n / k;
        const int len = int((i + 1) * n / k - from);
        const char16_t* slice = find.m_strFind.data() + from;
        for (const char16_t* q = end - begin >= len ? wmemstr(begin, end, slice, len) : nullptr; q;
             q = end - (q + 1) >= len ? wmemstr(q + 1, end, slice, len) : nullptr)
            if (q - begin - from + e >= 0)  // a window wholly before the text holds no start
                out.emplace_back(std::max<int64_t>(q - begin - from - e, 0), q - begin - from + e);
    }
    std::sort(out.begin(), out.end());
    size_t w = 0;
    for (size_t r = 0; r < out.size(); ++r) {
        if (w > 0 && out[r].first <= out[w - 1].second + 1)
            out[w - 1].second = std::max(out[w - 1].second, out[r].second);
        else
            out[w++] = out[r];
    }
    out.resize(w);
    return true;
}

/// The masks of the bit-parallel pass when it applies to the pattern, else null.
const uint64_t* MasksFor(const CFuzzyFind& find)
{
    return find.m_bAllAscii && find.m_strFind.size() <= 64 && find.m_nMaxEdit > 0 ? PatternMasks(find) : nullptr;
}

/// FuzzyMatchAt with the pattern's masks fetched by the caller (MasksFor), once a search.
int MatchAt(const char16_t* text, int64_t avail, const CFuzzyFind& find, bool wholeWord, int* edits,
            const uint64_t* peq, bool fetchMasks = false)
{
    const char16_t* pat = find.m_strFind.data();
    const int64_t n = int64_t(find.m_strFind.size());
    const int e = std::max(find.m_nMaxEdit, 0);
    if (avail <= 0 || n == 0)
        return 0;
    if (e == 0) {
        if (avail < n || !std::equal(pat, pat + n, text))
            return 0;
        if (wholeWord && avail > n && IsWordUnit(text[n - 1]) && IsWordUnit(text[n]))
            return 0;
        if (edits)
            *edits = 0;
        return int(n);
    }
    if (find.m_bStartNewLine && !IsCrLf(text[0]))
        return 0;
    const int64_t limit = std::min(n, avail);
    int64_t c = 0;
    while (c < limit && text[c] == pat[c])
        ++c;
    if (c == n) {
        if (wholeWord && c < avail && IsWordUnit(text[c - 1]) && IsWordUnit(text[c])) {
            // Lengthened to the word's end: the first further unit is free, each other
            // costs one edit, and one edit must stay unspent.
            int64_t k = 0;
            while (c + k < avail && IsWordUnit(text[c + k]))
                ++k;
            if (k > e)
                return 0;
            if (edits)
                *edits = int(k - 1);
            return int(c + k);
        }
        if (edits)
            *edits = 0;
        return int(n);
    }
    // Quick count of text units that cannot take part in the match.
    const int64_t m = n - c;
    const int64_t take = std::min(m, avail - c);
    int cost = 0;
    if (find.m_bAllAscii) {
        for (int64_t k = 0; k < take; ++k) {
            const char16_t t = text[c + k];
            if ((t >= 0x80 || !find.m_abAscii[t]) && ++cost > e)
                return 0;
        }
    } else {
        for (int64_t k = 0; k < take; ++k) {
            const char16_t t = text[c + k];
            const int64_t lo = std::max<int64_t>(0, k - e - 1);
            const int64_t hi = std::min<int64_t>(m - 1, k + e + 1);
            if (std::find(pat + c + lo, pat + c + hi + 1, t) == pat + c + hi + 1 && ++cost > e)
                return 0;
        }
    }
    const int64_t window = std::min<int64_t>(avail, c + m + e + (wholeWord ? 1 : 0));
    // Masks are fetched only for a position that passed the quick check.
    if (fetchMasks)
        peq = MasksFor(find);
    int budget = e;
    const int64_t end = peq         ? BitParallelPass(text, c, window, avail, find, wholeWord, peq, &budget)
                        : wholeWord ? EditDistancePass<true>(text, c, window, avail, find, &budget)
                                    : EditDistancePass<false>(text, c, window, avail, find, &budget);
    if (end <= 0)
        return 0;
    if (edits)
        *edits = e - budget;
    return int(end);
}

}  // namespace

const char16_t* FuzzyEditDistanceWord(const char16_t* text, const char16_t* end, const CFuzzyFind& find,
                                      const char16_t* rest, const char16_t* restEnd, int* budget)
{
    if (!text || end <= text || !rest || restEnd <= rest || !budget || *budget < 0)
        return nullptr;
    const int64_t at = EditDistanceRow<true>(text, end - text, end - text, rest, restEnd - rest, find.m_bEndNewLine,
                                             INT_MAX, budget);
    return at > 0 ? text + at : nullptr;
}

const char16_t* FuzzyEditDistancePlain(const char16_t* text, const char16_t* end, const CFuzzyFind& find,
                                       const char16_t* rest, const char16_t* restEnd, int* budget)
{
    if (!text || end <= text || !rest || restEnd <= rest || !budget || *budget < 0)
        return nullptr;
    const int64_t at = EditDistanceRow<false>(text, end - text, end - text, rest, restEnd - rest, find.m_bEndNewLine,
                                              INT_MAX, budget);
    return at > 0 ? text + at : nullptr;
}

int FuzzyFindAtPos(const CFuzzyCore* /*core*/, const char16_t* pos, int avail, CFuzzyFind* find, bool wholeWord,
                   int* distance)
{
    if (!pos || !find || avail <= 0)
        return 0;
    int edits = 0;
    const int length = MatchAt(pos, avail, *find, wholeWord, &edits, nullptr, true);
    if (length > 0 && distance)
        *distance = edits;
    return length;
}

int FuzzyMatchAt(const CFuzzyCore& /*core*/, const char16_t* text, int64_t avail, const CFuzzyFind& find,
                 bool wholeWord, int* edits)
{
    return MatchAt(text, avail, find, wholeWord, edits, MasksFor(find));
}

namespace {

/// The searched form of [text, end) with a place of it: own, a character start of the text,
/// and work, the same place in the searched form. A match at or after work maps back from
/// there, so a walk over many matches maps each from the one before.
struct CSearchFrom {
    const char16_t* own = nullptr;
    const char16_t* work = nullptr;
    /// Where matches map back from: own where a walk may begin there (FuzzyAnchorsAt), else
    /// an earlier such place (the text's start at worst), with its place in the searched form.
    const char16_t* anchor = nullptr;
    const char16_t* anchorWork = nullptr;
};

/// The first match of the line search at or after at.work in the searched form, mapped back
/// to whole characters of the text from at.anchor, or null; *length receives its length.
/// *lineEnd (may be null) keeps the line end last found and the place it was found from: it
/// serves a search from that place or after it that begins before that end (no break lies
/// between), so a walk that searches again and again from later places of one long line
/// looks for its end once; a search from an earlier place looks again.
const char16_t* SearchFrom(const CFuzzyCore& core, const SearchedText& st, const char16_t* end, CSearchFrom at,
                           const CFuzzyFind& find, int* length, bool wholeWord, CFuzzyLineEnd* lineEnd = nullptr)
{
    const char16_t* s = st.begin;
    const char16_t* se = st.end;
    const char16_t* pos = at.work;
    const auto mapBack = [&](const char16_t* hit, int64_t len) {
        int64_t offset = hit - at.anchorWork;
        FuzzyTextSpan(core, at.anchor, end, st.mapped, offset, len, &offset, &len);
        if (length)
            *length = int(len);
        return at.anchor + offset;
    };
    const int64_t n = int64_t(find.m_strFind.size());
    const int e = std::max(find.m_nMaxEdit, 0);
    if (!wholeWord && e == 0) {
        const char16_t* hit = n <= se - pos ? wmemstr(pos, se, find.m_strFind.data(), int(n)) : nullptr;
        return hit ? mapBack(hit, n) : nullptr;
    }
    // The slice windows test what HasPart tests, and their searches serve the walk.
    ov::fuzzy_detail::CSliceWindows windows(find, s, se);
    if (windows.Active() ? !windows.Next(pos) : !find.HasPart(pos, se, false))
        return nullptr;
    // Only walks the slice windows do not bound use the potential test.
    ov::fuzzy_detail::CPotentialCursor potentials(find);
    const uint64_t* peq = MasksFor(find);
    const char16_t* best = nullptr;
    int bestEdits = 0;
    int bestLen = 0;
    const char16_t* segEnd =
        lineEnd && lineEnd->end && lineEnd->from && lineEnd->from <= pos && lineEnd->end > pos ? lineEnd->end
                                                                                             : nullptr;
    // Past the last start the pattern shortened by its edits no longer fits.
    while (pos < se && (se - pos) + e >= n) {
        // A line break is a start that does not match: it ends the run, as it does for the
        // line search, since a match never spans a break.
        if (!find.m_bHasNewLine && IsCrLf(*pos)) {
            if (best)
                break;
            ++pos;
            continue;
        }
        if (!segEnd || pos >= segEnd) {
            segEnd = find.m_bHasNewLine ? se : NextCrLfW(pos, se);
            if (!segEnd)
                segEnd = se;
            if (lineEnd) {
                lineEnd->from = pos;
                lineEnd->end = segEnd;
            }
        }
        // The slice windows bound the starts more tightly than the potential test, and
        // skipping starts that cannot match changes nothing before a best one exists.
        if (!best && !windows.Active()) {
            const char16_t* potential = potentials.At(pos, segEnd);
            if (!potential) {
                pos = segEnd;
                continue;
            }
            if (potential > pos) {
                pos = potential;
                if (pos > s && IsLow(*pos) && IsHigh(pos[-1]))
                    ++pos;
                if (pos >= segEnd)
                    continue;
            }
        }
        if (windows.Active()) {
            // Outside every window no match can start: a miss.
            const char16_t* next = windows.Next(pos);
            if (next != pos) {
                if (best || !next)
                    break;
                pos = next;
                if (pos > s && IsLow(*pos) && IsHigh(pos[-1]))
                    ++pos;
                continue;
            }
        }
        int len = 0;
        int ed = 0;
        if ((!wholeWord || WordStart(s, pos)) && (!peq || !windows.Active() || windows.Admits(pos, peq)))
            len = MatchAt(pos, segEnd - pos, find, wholeWord, &ed, peq);
        if (len > 0 && ed == 0)
            return mapBack(pos, len);
        if (len > 0) {
            if (!best || ed < bestEdits || (ed == bestEdits && len == n)) {
                best = pos;
                bestEdits = ed;
                bestLen = len;
            }
        } else if (best) {
            break;
        }
        pos += pos + 1 < se && IsHigh(*pos) && IsLow(pos[1]) ? 2 : 1;
    }
    if (!best)
        return nullptr;
    // The best start's own length (its segment is the one it was tried in), never that
    // of a start tried later.
    return mapBack(best, bestLen);
}

/// The searched form of [text, end) prepared, and the place of from in it (a search begun
/// inside a character begins after it); false when nothing can be searched.
bool PrepareFrom(const CFuzzyCore& core, const char16_t* from, const char16_t* text, const char16_t* end,
                 const CFuzzyFind& find, uint64_t flags, SearchedText& st, CSearchFrom& at)
{
    if (!from || !text || from < text || from > end || find.m_strFind.empty())
        return false;
    PrepareText(core, text, end, (flags & FuzzyFlagMatchCase) != 0, st);
    if (from > text)
        from = FuzzyCharacterStart(core, text, end, from);
    at.own = from;
    at.work = st.begin + (st.mapped ? std::min<int64_t>(core.GetTreatedLen(text, from), st.end - st.begin)
                                    : from - text);
    const bool anchors = !st.mapped || FuzzyAnchorsAt(core, text, end, from);
    at.anchor = anchors ? at.own : text;
    at.anchorWork = anchors ? at.work : st.begin;
    return true;
}

/// The searched form of [text, end) prepared into form for many searches.
void KeepSearchedForm(const CFuzzyCore& core, const char16_t* text, const char16_t* end, uint64_t flags,
                      CFuzzySearchedForm& form)
{
    SearchedText st;
    PrepareText(core, text, end, (flags & FuzzyFlagMatchCase) != 0, st);
    form.Adopt(text, std::move(st));
}

}  // namespace

void CFuzzySearchedForm::Adopt(const char16_t* text, CFuzzySearchedForm&& other)
{
    const int64_t size = other.end - other.begin;
    const bool own = other.begin == text;
    work = std::move(other.work);
    mapped = other.mapped;
    begin = own ? text : work.data();
    end = begin + size;
}

const char16_t* FuzzyFindInStringBare(const CFuzzyCore& core, const char16_t* from, const char16_t* text,
                                      const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags)
{
    return CFuzzyLineForward(core, text, end, find, flags).Find(from, length);
}

CFuzzyLineForward::CFuzzyLineForward(const CFuzzyCore& core, const char16_t* text, const char16_t* end,
                                     const CFuzzyFind& find, uint64_t flags)
    : m_core(core), m_text(text), m_textEnd(end), m_find(find), m_flags(flags)
{
}

const char16_t* CFuzzyLineForward::Find(const char16_t* from, int* length)
{
    if (!from || !m_text || from < m_text || from > m_textEnd || m_find.m_strFind.empty())
        return nullptr;
    if (!m_prepared) {
        KeepSearchedForm(m_core, m_text, m_textEnd, m_flags, m_form);
        m_map.emplace(m_core, m_text, m_textEnd, m_form.mapped, int64_t(m_form.end - m_form.begin));
        m_prepared = true;
    }
    // A search begun inside a character begins after it; matches map back from the nearest
    // place before it that a walk may begin at.
    int64_t work = 0, anchor = 0, anchorWork = 0;
    const int64_t own = m_map->Start(from - m_text, &work, &anchor, &anchorWork);
    CSearchFrom at;
    at.own = m_text + own;
    at.work = m_form.begin + work;
    const bool anchors = !m_form.mapped || FuzzyAnchorsAt(m_core, m_text, m_textEnd, at.own);
    at.anchor = anchors ? at.own : m_text + anchor;
    at.anchorWork = anchors ? at.work : m_form.begin + anchorWork;
    // The next search (after a match the caller refuses) begins later: its walk to its place
    // begins here.
    m_map->Near(at.anchor - m_text, at.anchorWork - m_form.begin);
    // The line end found from an earlier place serves a later one before it.
    return SearchFrom(m_core, m_form, m_textEnd, at, m_find, length, (m_flags & FuzzyFlagWholeWord) != 0,
                      &m_lineEnd);
}

const char16_t* FuzzyFindInString(const CFuzzyCore& core, const char16_t* from, const char16_t* text,
                                  const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags)
{
    SearchedText st;
    CSearchFrom at;
    if (!PrepareFrom(core, from, text, end, find, flags, st, at))
        return nullptr;
    const bool wholeWord = (flags & FuzzyFlagWholeWord) != 0;
    CFuzzyLineEnd lineEnd;
    for (;;) {
        int len = 0;
        const char16_t* hit = SearchFrom(core, st, end, at, find, &len, wholeWord, &lineEnd);
        // A match covers at least one character of the text (none is past its end).
        if (hit && (len <= 0 || hit >= end))
            return nullptr;
        if (!hit || !wholeWord || FuzzyWholeWordIn(text, end, hit, hit + len)) {
            if (hit && length)
                *length = len;
            return hit;
        }
        // Whole characters that are no whole word of the text itself: the search begins
        // again after the first of them.
        const char16_t* next = std::min(FuzzyCharacterStart(core, at.anchor, end, hit + 1), end);
        at.work = at.anchorWork + (st.mapped ? core.GetTreatedLen(at.anchor, next) : next - at.anchor);
        at.own = next;
        if (at.work > st.end)
            return nullptr;
        if (!st.mapped || FuzzyAnchorsAt(core, text, end, next)) {
            at.anchor = at.own;
            at.anchorWork = at.work;
        }
    }
}

namespace {

/// The walk of FuzzyFindInSpan from start over [low, end), whose quick test passed, with the
/// span's slice windows (offsets from low; bounded false when they bound nothing). The walk
/// tries no start before floor (at or after low; low itself when nothing else bounds it): the
/// best of a run of starts is then taken among those at or after floor, while word starts are
/// still told from low.
const char16_t* SpanWalk(const char16_t* start, const char16_t* low, const char16_t* end, const CFuzzyFind& find,
                         int* length, uint64_t flags, const std::vector<std::pair<int64_t, int64_t>>& windows,
                         bool bounded, const char16_t* floor)
{
    // Starts at or past the span end fail: the walk begins at the end.
    const char16_t* pos = std::min(start, end);
    const bool wholeWord = (flags & FuzzyFlagWholeWord) != 0;
    const int64_t n = int64_t(find.m_strFind.size());
    // Starts outside every slice window are misses (see CSliceWindows).
    size_t wi = 0;
    bool placed = false;
    const uint64_t* peq = MasksFor(find);
    const char16_t* best = nullptr;
    int bestEdits = 0;
    int bestLen = 0;
    for (;;) {
        if (pos < end && pos > low && IsLow(*pos) && IsHigh(pos[-1]))
            --pos;  // never start on the second unit of a pair
        if (pos < floor)
            break;
        if (bounded) {
            const int64_t off = pos - low;
            if (!placed) {
                // The windows that begin at or before the first start.
                wi = size_t(std::upper_bound(windows.begin(), windows.end(), off,
                                             [](int64_t v, const std::pair<int64_t, int64_t>& w) {
                                                 return v < w.first;
                                             }) -
                            windows.begin());
                placed = true;
            }
            while (wi > 0 && windows[wi - 1].first > off)
                --wi;
            if (wi == 0)
                break;
            if (off > windows[wi - 1].second) {
                if (best)
                    break;
                pos = low + windows[wi - 1].second;
                continue;
            }
        }
        int len = 0;
        int ed = 0;
        if (pos < end && (!wholeWord || WordStart(low, pos)))
            len = MatchAt(pos, end - pos, find, wholeWord, &ed, peq);
        if (len > 0 && ed == 0) {
            if (length)
                *length = len;
            return pos;
        }
        if (len > 0) {
            if (!best || ed < bestEdits || (ed == bestEdits && len == n)) {
                best = pos;
                bestEdits = ed;
                bestLen = len;
            }
        } else if (best) {
            break;
        }
        if (pos <= floor)
            break;
        pos -= pos - low >= 2 && IsLow(pos[-1]) && IsHigh(pos[-2]) ? 2 : 1;
    }
    if (!best)
        return nullptr;
    // The best start's own length, never that of a start tried later.
    if (length)
        *length = bestLen;
    return best;
}

}  // namespace

const char16_t* FuzzyFindInSpan(const CFuzzyCore& /*core*/, const char16_t* start, const char16_t* low,
                                const char16_t* end, const CFuzzyFind& find, int* length, uint64_t flags)
{
    if (!start || !low || !end || start < low || low > end || find.m_strFind.empty())
        return nullptr;
    if (!find.HasPart(low, end, false))
        return nullptr;
    thread_local std::vector<std::pair<int64_t, int64_t>> windows;
    const bool bounded = CollectSliceWindows(find, low, end, windows);
    return SpanWalk(start, low, end, find, length, flags, windows, bounded, low);
}

namespace {

/// The thread's list of slice windows for the backward searches, and whether one holds it.
std::vector<std::pair<int64_t, int64_t>>& SharedWindows(bool** inUse)
{
    thread_local std::vector<std::pair<int64_t, int64_t>> windows;
    thread_local bool held = false;
    *inUse = &held;
    return windows;
}

}  // namespace

CFuzzySpanBack::CFuzzySpanBack(const CFuzzyFind& find, const char16_t* low, const char16_t* end)
    : m_find(find), m_low(low), m_end(end)
{
    m_bPossible = low && end && low <= end && !find.m_strFind.empty() && find.HasPart(low, end, false);
    if (!m_bPossible)
        return;
    bool* held = nullptr;
    std::vector<std::pair<int64_t, int64_t>>& shared = SharedWindows(&held);
    m_pWindows = *held ? &m_own : &shared;
    m_bBounded = CollectSliceWindows(find, low, end, *m_pWindows);
    // Held only once the list is filled: a fill that runs out of memory leaves it free.
    m_bShared = !*held;
    *held = true;
}

CFuzzySpanBack::~CFuzzySpanBack()
{
    if (m_bShared) {
        bool* held = nullptr;
        SharedWindows(&held);
        *held = false;
    }
}

const char16_t* CFuzzySpanBack::Find(const char16_t* start, int* length, uint64_t flags,
                                     const char16_t* floor) const
{
    const char16_t* const least = floor && floor > m_low ? floor : m_low;
    if (!m_bPossible || !start || start < least)
        return nullptr;
    return SpanWalk(start, m_low, m_end, m_find, length, flags, *m_pWindows, m_bBounded, least);
}

CFuzzyLineBack::CFuzzyLineBack(const CFuzzyCore& core, const char16_t* lineStart, const char16_t* lineEnd,
                               const CFuzzyFind& find, uint64_t flags)
    : m_core(core), m_lineStart(lineStart), m_lineEnd(lineEnd), m_find(find), m_flags(flags)
{
}

const char16_t* CFuzzyLineBack::Find(const char16_t* start, int* length, bool textWords)
{
    if (!start || !m_lineStart || start < m_lineStart || m_find.m_strFind.empty())
        return nullptr;
    const bool wholeWord = (m_flags & FuzzyFlagWholeWord) != 0;
    const bool floored = m_floor && m_floor > m_lineStart;
    if (!m_searched && floored) {
        // A single search walks to the line's start: with a floor the searched form is kept
        // and the prepared walk below searches.
        KeepSearchedForm(m_core, m_lineStart, m_lineEnd, m_flags, m_form);
        m_searched = true;
    }
    if (!m_searched) {
        // The first search of the line alone prepares nothing more than its searched form
        // (most lines are searched once); the quick test, windows and map come with a second.
        m_searched = true;
        const char16_t* q = FirstFind(start, length);
        if (!q || !textWords || !wholeWord || FuzzyWholeWordIn(m_lineStart, m_lineEnd, q, q + m_firstUnits))
            return q;
        // No whole word of the text itself: the search begins again from the character before.
        start = std::min(q, std::min(start, m_lineEnd));
        if (start <= m_lineStart)
            return nullptr;
        --start;
    }
    if (!m_span) {
        // The quick test, windows and map, once for every later search of the line.
        m_span.emplace(m_find, m_form.begin, m_form.end);
        if (m_span->Possible())
            m_map.emplace(m_core, m_lineStart, m_lineEnd, m_form.mapped, int64_t(m_form.end - m_form.begin));
    }
    // The pattern's quick test rules the whole line out.
    if (!m_map)
        return nullptr;
    const int64_t total = m_form.end - m_form.begin;
    if (floored && m_floorWork < 0) {
        // The floor's place in the searched form: that of the first character starting at or
        // after it (a match there maps to it or to a later character).
        int64_t anchor = 0, anchorWork = 0;
        m_map->Start(std::min<int64_t>(m_floor - m_lineStart, m_lineEnd - m_lineStart), &m_floorWork, &anchor,
                     &anchorWork);
    }
    const char16_t* const floor = floored ? m_form.begin + m_floorWork : nullptr;
    for (;;) {
        if (start > m_lineEnd)
            start = m_lineEnd;
        // A search begun inside a character begins at its start.
        int64_t work = 0;
        const int64_t held = m_map->Holding(start - m_lineStart, &work);
        // A match at the character's treated start begins at the first character after it
        // whose treated form is not empty: from one whose form is empty, the text before it.
        if (m_form.mapped && work < total) {
            int64_t first = 0, units = 0;
            m_map->Map(work, 1, &first, &units);
            if (first > held) {
                if (work == 0)
                    return nullptr;
                --work;
            }
        }
        int len = 0;
        const char16_t* hit = m_span->Find(m_form.begin + work, &len, m_flags & FuzzyFlagWholeWord, floor);
        if (!hit)
            return nullptr;
        int64_t at = 0, units = 0;
        m_map->Map(hit - m_form.begin, len, &at, &units);
        const char16_t* q = m_lineStart + at;
        if (!textWords || !wholeWord || FuzzyWholeWordIn(m_lineStart, m_lineEnd, q, q + units)) {
            if (length)
                *length = int(units);
            return q;
        }
        // No whole word of the text itself: the search begins again from the character before
        // (never from the same place again, also where a mapped match lies after the start).
        start = std::min(q, start);
        if (start <= m_lineStart)
            return nullptr;
        --start;
    }
}

namespace {

/// One backward search of [lineStart, lineEnd) from start over its searched form [begin, end)
/// (mapped: the treated text), as FuzzyFindInLineBare: the match and *units its length. Inlined
/// with FindInLineOnce into the line searches: Find Previous over a document searches each line
/// once, and calls of ten arguments each cost a per-line search of a short line several per cent.
[[gnu::always_inline]] inline const char16_t* SingleBack(const CFuzzyCore& core, const char16_t* start,
                                                         const char16_t* lineStart, const char16_t* lineEnd,
                                                         const CFuzzyFind& find, uint64_t flags,
                                                         const char16_t* begin, const char16_t* end, bool mapped,
                                                         int64_t* units)
{
    if (start > lineEnd)
        start = lineEnd;
    // A search begun inside a character begins at its start; one from the line's end at the
    // searched form's end.
    const bool atEnd = start == lineEnd;
    const char16_t* from = atEnd ? lineEnd : FuzzyCharacterHolding(core, lineStart, lineEnd, start);
    const int64_t total = end - begin;
    int64_t work = atEnd    ? total
                   : mapped ? std::min<int64_t>(core.GetTreatedLen(lineStart, from), total)
                            : from - lineStart;
    // From a character whose treated form is empty, the treated text before it (see
    // CFuzzyLineBack::Find).
    if (mapped && work < total) {
        int64_t first = 0, length = 0;
        FuzzyTextSpan(core, lineStart, lineEnd, true, work, 1, &first, &length);
        if (first > from - lineStart) {
            if (work == 0)
                return nullptr;
            --work;
        }
    }
    int len = 0;
    const char16_t* hit = FuzzyFindInSpan(core, begin + work, begin, end, find, &len, flags & FuzzyFlagWholeWord);
    if (!hit)
        return nullptr;
    int64_t at = 0;
    FuzzyTextSpan(core, lineStart, lineEnd, mapped, hit - begin, len, &at, units);
    return lineStart + at;
}

/// The search of FindInLineOnce on from the character before back (a match that was no whole
/// word of the text) through a prepared line taking over the searched form. Kept out of the
/// single search, which then needs no room for a prepared line: a line searched once is the
/// common case of Find Previous over a document.
[[gnu::noinline]] const char16_t* FindInLineOnAfterARefusedWord(const CFuzzyCore& core, const char16_t* back,
                                                                const char16_t* lineStart, const char16_t* lineEnd,
                                                                const CFuzzyFind& find, int* length, uint64_t flags,
                                                                SearchedText& st)
{
    CFuzzyLineBack line(core, lineStart, lineEnd, find, flags);
    line.TakeSearchedForm(std::move(st));
    return line.Find(back - 1, length, true);
}

/// FuzzyFindInLine (textWords) or FuzzyFindInLineBare as one single search; only a match that
/// is no whole word of the text sends the search on through a prepared line.
[[gnu::always_inline]] inline const char16_t* FindInLineOnce(const CFuzzyCore& core, const char16_t* start,
                                                             const char16_t* lineStart, const char16_t* lineEnd,
                                                             const CFuzzyFind& find, int* length, uint64_t flags,
                                                             bool textWords)
{
    if (!start || !lineStart || start < lineStart || find.m_strFind.empty())
        return nullptr;
    SearchedText st;
    PrepareText(core, lineStart, lineEnd, (flags & FuzzyFlagMatchCase) != 0, st);
    int64_t units = 0;
    const char16_t* q = SingleBack(core, start, lineStart, lineEnd, find, flags, st.begin, st.end, st.mapped, &units);
    if (!q || !textWords || !(flags & FuzzyFlagWholeWord) || FuzzyWholeWordIn(lineStart, lineEnd, q, q + units)) {
        if (q && length)
            *length = int(units);
        return q;
    }
    // No whole word of the text itself: the search begins again from the character before.
    const char16_t* back = std::min(q, std::min(start, lineEnd));
    if (back <= lineStart)
        return nullptr;
    return FindInLineOnAfterARefusedWord(core, back, lineStart, lineEnd, find, length, flags, st);
}

}  // namespace

void CFuzzyLineBack::TakeSearchedForm(CFuzzySearchedForm&& form)
{
    m_form.Adopt(m_lineStart, std::move(form));
    m_searched = true;
}

const char16_t* CFuzzyLineBack::FirstFind(const char16_t* start, int* length)
{
    // The searched form, kept for the later searches of the line.
    KeepSearchedForm(m_core, m_lineStart, m_lineEnd, m_flags, m_form);
    int64_t units = 0;
    const char16_t* q =
        SingleBack(m_core, start, m_lineStart, m_lineEnd, m_find, m_flags, m_form.begin, m_form.end, m_form.mapped,
                   &units);
    m_firstUnits = units;
    if (q && length)
        *length = int(units);
    return q;
}

const char16_t* FuzzyFindInLine(const CFuzzyCore& core, const char16_t* start, const char16_t* lineStart,
                                const char16_t* lineEnd, const CFuzzyFind& find, int* length, uint64_t flags)
{
    return FindInLineOnce(core, start, lineStart, lineEnd, find, length, flags, true);
}

const char16_t* FuzzyFindInLineBare(const CFuzzyCore& core, const char16_t* start, const char16_t* lineStart,
                                    const char16_t* lineEnd, const CFuzzyFind& find, int* length, uint64_t flags)
{
    return FindInLineOnce(core, start, lineStart, lineEnd, find, length, flags, false);
}
