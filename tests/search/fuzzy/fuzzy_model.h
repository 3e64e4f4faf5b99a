#pragma once
// A naive reference of the fuzzy matchers: a full Levenshtein table (unit costs) for
// every end of a segment, with the matchers' choice rules written out plainly.

#include "core/runtime/host/core_globals.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace fuzzy_model {

/// A fuzzy core with the given settings ("fuzzy." flags, percent, most edits).
inline CFuzzyCore CoreWith(uint32_t flags, int percent, int maxEdits)
{
    CFuzzyCore core;
    core.m_nFlags = flags;
    core.m_nPercent = percent;
    core.m_nMaxEditDist = maxEdits;
    return core;
}

struct CModelMatch {
    int length = 0;
    int edits = 0;
};

/// The best start of a run of matching starts, as both searches keep it: an exact match is
/// taken at once, an edited one becomes the best when it used fewer edits than the best (or
/// as many at the pattern's full length n), and the first start without a match after a best
/// ends the run.
struct CRunBest {
    int best = -1;
    int bestEdits = 0;
    /// 1: take the match at pos at once; -1: the run has ended; 0: go on.
    int Take(int pos, const CModelMatch& m, int n)
    {
        if (m.length > 0 && m.edits == 0)
            return 1;
        if (m.length > 0) {
            if (best < 0 || m.edits < bestEdits || (m.edits == bestEdits && m.length == n)) {
                best = pos;
                bestEdits = m.edits;
            }
        } else if (best >= 0) {
            return -1;
        }
        return 0;
    }
};

inline bool IsCrLf(char16_t c) { return c == u'\r' || c == u'\n'; }
inline bool IsHighUnit(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowUnit(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
/// Word units: word type 0 in the core's table.
inline bool IsWord(char16_t c) { return g_abBasicWordType[c] == 0; }

/// The best match of pattern p (budget e) that starts at text[0] within avail units.
inline CModelMatch MatchAt(const char16_t* text, int avail, const std::u16string& p, int e, bool wholeWord)
{
    const int n = int(p.size());
    if (avail <= 0 || n == 0)
        return {};
    const bool hasNl = p.find_first_of(u"\r\n") != std::u16string::npos;
    const bool startNl = hasNl && IsCrLf(p.front());
    const bool endNl = hasNl && IsCrLf(p.back());
    const bool prefix = avail >= n && std::equal(p.begin(), p.end(), text);
    if (e == 0) {
        if (!prefix)
            return {};
        if (wholeWord && avail > n && IsWord(text[n - 1]) && IsWord(text[n]))
            return {};
        return {n, 0};
    }
    if (startNl && !IsCrLf(text[0]))
        return {};
    if (prefix) {
        if (wholeWord && avail > n && IsWord(text[n - 1]) && IsWord(text[n])) {
            int k = 0;
            while (n + k < avail && IsWord(text[n + k]))
                ++k;
            if (k > e)
                return {};
            return {n + k, k - 1};
        }
        return {n, 0};
    }
    // d[j][i]: distance of text[0, j) and p[0, i).
    std::vector<std::vector<int>> d(size_t(avail) + 1, std::vector<int>(size_t(n) + 1));
    for (int j = 0; j <= avail; ++j)
        for (int i = 0; i <= n; ++i) {
            if (j == 0 || i == 0) {
                d[j][i] = i + j;
                continue;
            }
            const int sub = d[j - 1][i - 1] + (text[j - 1] == p[i - 1] ? 0 : 1);
            d[j][i] = std::min({sub, d[j - 1][i] + 1, d[j][i - 1] + 1});
        }
    CModelMatch best;
    int bestD = INT_MAX;
    for (int j = 1; j <= avail; ++j) {
        const int dist = d[j][n];
        if (dist > e || dist >= bestD)
            continue;
        if (endNl && !IsCrLf(text[j - 1]))
            continue;
        // A match never ends between the halves of a surrogate pair.
        if (j < avail && IsHighUnit(text[j - 1]) && IsLowUnit(text[j]))
            continue;
        if (wholeWord && j < avail && IsWord(text[j - 1]) && IsWord(text[j]))
            continue;
        bestD = dist;
        best = {j, dist};
    }
    return best;
}

struct CModelFound {
    int offset = -1;
    int length = 0;
    bool operator==(const CModelFound&) const = default;
};

/// The characters a match over a treated form touches, as indexes [first, last) into the
/// treated starts of the characters: first holds the match's first unit, last is the first
/// character after its end.
inline std::pair<size_t, size_t> CharactersTouched(const std::vector<int>& treatedStarts, const CModelFound& m)
{
    size_t first = 0, last = 0;
    while (first + 1 < treatedStarts.size() && treatedStarts[first + 1] <= m.offset)
        ++first;
    while (last < treatedStarts.size() && treatedStarts[last] < m.offset + m.length)
        ++last;
    return {first, last};
}

inline bool WordStart(const std::u16string& t, int p)
{
    return p == 0 || !IsWord(t[size_t(p - 1)]) || !IsWord(t[size_t(p)]);
}

inline int SegmentEnd(const std::u16string& t, int p, bool hasNl)
{
    if (hasNl)
        return int(t.size());
    while (p < int(t.size()) && !IsCrLf(t[size_t(p)]))
        ++p;
    return p;
}

/// The forward search from offset from: every character start is tried in order.
inline CModelFound FindForward(const std::u16string& t, int from, const std::u16string& p, int e, bool wholeWord)
{
    const int n = int(p.size());
    const int size = int(t.size());
    const bool hasNl = p.find_first_of(u"\r\n") != std::u16string::npos;
    // A search begun on the second half of a pair begins after the pair.
    if (from > 0 && from < size && IsLowUnit(t[size_t(from)]) && IsHighUnit(t[size_t(from - 1)]))
        ++from;
    if (!wholeWord && e == 0) {
        const size_t at = t.find(p, size_t(from));
        return at == std::u16string::npos ? CModelFound{} : CModelFound{int(at), n};
    }
    CRunBest run;
    for (int pos = from; pos < size && (size - pos) + e >= n;) {
        if (!hasNl && IsCrLf(t[size_t(pos)])) {
            // A break is a start that does not match: it ends the run.
            if (run.best >= 0)
                break;
            ++pos;
            continue;
        }
        const int segEnd = SegmentEnd(t, pos, hasNl);
        CModelMatch m;
        if (!wholeWord || WordStart(t, pos))
            m = MatchAt(t.data() + pos, segEnd - pos, p, e, wholeWord);
        const int took = run.Take(pos, m, n);
        if (took > 0)
            return {pos, m.length};
        if (took < 0)
            break;
        pos += pos + 1 < size && t[size_t(pos)] >= 0xD800 && t[size_t(pos)] <= 0xDBFF ? 2 : 1;
    }
    if (run.best < 0)
        return {};
    const int b = run.best;
    return {b, MatchAt(t.data() + b, SegmentEnd(t, b, hasNl) - b, p, e, wholeWord).length};
}

/// The backward search from offset start down to 0 over the whole text.
inline CModelFound FindBackward(const std::u16string& t, int start, const std::u16string& p, int e, bool wholeWord)
{
    const int n = int(p.size());
    const int size = int(t.size());
    start = std::min(start, size);
    if (start > 0 && start < size && t[size_t(start)] >= 0xDC00 && t[size_t(start)] <= 0xDFFF &&
        t[size_t(start - 1)] >= 0xD800 && t[size_t(start - 1)] <= 0xDBFF)
        --start;
    CRunBest run;
    for (int pos = start;;) {
        CModelMatch m;
        if (pos < size && (!wholeWord || WordStart(t, pos)))
            m = MatchAt(t.data() + pos, size - pos, p, e, wholeWord);
        const int took = run.Take(pos, m, n);
        if (took > 0)
            return {pos, m.length};
        if (took < 0)
            break;
        if (pos == 0)
            break;
        pos -= pos >= 2 && t[size_t(pos - 1)] >= 0xDC00 && t[size_t(pos - 1)] <= 0xDFFF &&
                       t[size_t(pos - 2)] >= 0xD800 && t[size_t(pos - 2)] <= 0xDBFF
                   ? 2
                   : 1;
    }
    if (run.best < 0)
        return {};
    return {run.best, MatchAt(t.data() + run.best, size - run.best, p, e, wholeWord).length};
}

}  // namespace fuzzy_model
