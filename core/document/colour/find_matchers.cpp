// The matchers of the find highlight: one string (plain, whole word or fuzzy, each with or
// without match case, as one template), the four sorted plain-string lists of a batch, the
// callback of a highlighted regular expression and the number-range loop.

#include "core/document/colour/find_matchers.h"

#include "core/document/doc_core.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_units.h"
#include "core/search/num_range_match.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t MatchCase = 0x2;
constexpr uint64_t WholeWord = 0x40;
bool NonWord(char16_t c)
{
    return g_abBasicWordType[c] != 0;
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

struct CMatchArgs {
    CColorArrayInfo* info;
    const char16_t* lower;
    const char16_t* text;
    int32_t length;
    int32_t scan;
    int32_t endPos;
    const std::u16string& find;
    uint8_t colour;
};

/// Plain and whole-word matches of one string: positions from the scan start to the end
/// position, matches left to right without overlap (a match may run past the end position),
/// none splitting a surrogate pair of the line (the find's rule, `core/search/find_units.h`).
/// The candidates come from the vector substring search; the rules decide which count.
template <bool Word, bool Case>
void MatchPlain(const CMatchArgs& a)
{
    const int32_t len = int32_t(a.find.size());
    if (len <= 0 || a.scan > a.endPos)
        return;
    const char16_t* cmp = Case ? a.text : a.lower;
    const int64_t lastStart = std::min<int64_t>(a.endPos, int64_t(a.length) - len);
    int32_t from = a.scan;
    while (from <= lastStart) {
        const char16_t* hit = wmemstr(cmp + from, cmp + lastStart + len, a.find.data(), len);
        if (!hit)
            return;
        const int32_t p = int32_t(hit - cmp);
        if (ov::SplitsPair(a.text, a.length, p, len)) {
            from = p + 1;
            continue;
        }
        if constexpr (Word) {
            const bool start = p == a.scan || NonWord(a.lower[p - 1]) || NonWord(a.lower[p]);
            const bool end = p + len >= a.length || NonWord(cmp[p + len]) || NonWord(cmp[p + len - 1]);
            if (!start || !end) {
                from = p + 1;
                continue;
            }
        }
        a.info->InsertColorPos(p, p + len, a.colour, false, false);
        from = p + len;
    }
}

/// Fuzzy matches of one string over the line's own text from the scan start to the end
/// position: exact matches at once, inexact ones by the smallest distance of each run of
/// consecutive matching positions, coloured when the run ends (the walk goes on one code point
/// after the miss, so it may overlap later matches); every match covers whole characters
/// (FuzzyTextSpan, through CFuzzySpanWalk); inexact text is laid over with "FuzzyMatches".
template <bool Word, bool Case>
void MatchFuzzy(const CMatchArgs& a)
{
    CFuzzyFind find;
    if (!g_HostFuzzy.SetFind(&find, a.find.data(), int64_t(a.find.size()), Case) || find.m_bHasNewLine)
        return;
    if (a.scan > a.endPos)
        return;
    const char16_t* first = a.text + a.scan;
    const char16_t* last = a.text + a.endPos;
    std::u16string subject;
    bool treated = false;
    if (ov::FuzzyTreatsText(g_HostFuzzy))
        treated = g_HostFuzzy.TreatStr(subject, first, last);
    if (!treated)
        subject.assign(first, last);
    if (!Case && !subject.empty())
        MakeLowerFast(subject.data(), subject.data(), long(subject.size()));
    std::u16string exact = a.find;
    if (!Case && !exact.empty())
        MakeLowerFast(exact.data(), exact.data(), long(exact.size()));

    const int32_t size = int32_t(subject.size());
    const int64_t lastPos = int64_t(size) + find.m_nMaxEdit - int64_t(find.m_strFind.size());
    if (lastPos < 0)
        return;
    const char16_t* seen = Case ? a.text : a.lower;
    // Colours a match and gives where the walk goes on: after the match's last character, in
    // the treated form the treated end of the characters it covers. Each match is mapped
    // from the start of the one before, so the line is walked about once.
    CFuzzySpanWalk spans(g_HostFuzzy, first, last, treated);
    auto colour = [&](int32_t pos, int32_t n) {
        int64_t at = 0, units = 0;
        const int64_t next = spans.Map(pos, n, &at, &units);
        const int32_t s = int32_t(at);
        const int32_t e = int32_t(at + units);
        if (e - s < 1)
            return next;
        const int32_t from = a.scan + s;
        const int32_t to = a.scan + e;
        a.info->InsertColorPos(from, to, a.colour, false, false);
        const bool same = size_t(to - from) == exact.size() &&
                          std::memcmp(seen + from, exact.data(), exact.size() * sizeof(char16_t)) == 0;
        if (!same)
            a.info->InsertColorPos(from, to, ov::ColourFuzzyMatches, false, false);
        return next;
    };
    auto unitAt = [&](int64_t i) { return i < size ? subject[size_t(i)] : char16_t(0); };
    auto nextPoint = [&](int64_t i) { return IsHigh(unitAt(i)) && IsLow(unitAt(i + 1)) ? i + 2 : i + 1; };

    int best = INT_MAX;
    int32_t pendingPos = -1;
    int32_t pendingLen = 0;
    for (int64_t pos = 0; pos <= lastPos;) {
        int distance = 0;
        int n = 0;
        if (!Word || pos == 0 || NonWord(unitAt(pos - 1)) || NonWord(unitAt(pos)))
            n = FuzzyFindAtPos(&g_HostFuzzy, subject.data() + pos, int(size - pos), &find, Word, &distance);
        if (n > 0 && distance == 0) {
            pos = std::max(colour(int32_t(pos), n), pos + 1);
            pendingPos = -1;
            best = INT_MAX;
            continue;
        }
        if (n > 0) {
            if (distance < best || (distance == best && size_t(n) == exact.size())) {
                best = distance;
                pendingPos = int32_t(pos);
                pendingLen = n;
            }
        } else {
            if (pendingPos >= 0)
                colour(pendingPos, pendingLen);
            pendingPos = -1;
            best = INT_MAX;
        }
        pos = nextPoint(pos);
    }
    if (pendingPos >= 0)
        colour(pendingPos, pendingLen);
}

template <bool Fuzzy, bool Word, bool Case>
void MatchOne(const CMatchArgs& a)
{
    if constexpr (Fuzzy)
        MatchFuzzy<Word, Case>(a);
    else
        MatchPlain<Word, Case>(a);
}

using PFN_MATCH = void (*)(const CMatchArgs&);

/// The matchers by fuzzy (4), whole word (2) and match case (1).
constexpr PFN_MATCH Matchers[8] = {
    MatchOne<false, false, false>, MatchOne<false, false, true>, MatchOne<false, true, false>,
    MatchOne<false, true, true>,   MatchOne<true, false, false>, MatchOne<true, false, true>,
    MatchOne<true, true, false>,   MatchOne<true, true, true>,
};

/// Units hashed for the quick test of a list whose shortest string has n units.
int32_t PrefixUnits(int32_t n)
{
    return std::min(n, 4);
}

uint32_t PrefixHash(const char16_t* p, int32_t n)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < n; ++i)
        h = h * 0x9E3779B1u + p[i] + 1;
    return (h * 0x9E3779B1u) >> (32 - CFindSimpleIndex::HashBits);
}

int CompareUnits(const char16_t* a, const char16_t* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

/// The end of the shortest string of list equal to the units at pos (and ending a word when
/// word is set), or -1. Strings must end at or before endPos.
int32_t LookUp(const std::vector<CFindSimple>& list, const char16_t* units, int32_t pos, int32_t endPos, bool word)
{
    const CFindSimple* it = list.data();
    const CFindSimple* stop = it + list.size();
    while (it != stop && it->m_nFind <= 0)
        ++it;
    while (it != stop) {
        const int32_t len = it->m_nFind;
        if (int64_t(pos) + len > endPos)
            return -1;
        const CFindSimple* groupEnd =
            std::upper_bound(it, stop, len, [](int32_t n, const CFindSimple& s) { return n < s.m_nFind; });
        const char16_t* at = units + pos;
        const CFindSimple* found = std::lower_bound(it, groupEnd, at, [len](const CFindSimple& s, const char16_t* p) {
            return CompareUnits(s.m_pszFind, p, len) < 0;
        });
        if (found != groupEnd && CompareUnits(found->m_pszFind, at, len) == 0) {
            const int32_t end = pos + len;
            // No match ends between the halves of a pair: a longer string may still match.
            if (!ov::BetweenPairHalves(units, endPos, end) &&
                (!word || end == endPos || NonWord(units[end]) || NonWord(units[end - 1])))
                return end;
        }
        it = groupEnd;
    }
    return -1;
}

uint64_t HashStep(uint64_t h, char16_t unit)
{
    return (h + unit + 1) * 0x9E3779B97F4A7C15ull;
}

uint64_t HashUnits(const char16_t* p, int32_t n)
{
    uint64_t h = 0;
    for (int32_t i = 0; i < n; ++i)
        h = HashStep(h, p[i]);
    return h;
}

/// LookUp through the index's table: one probe per length of the list.
int32_t LookUpIndexed(const std::vector<CFindSimple>& list, const CFindSimpleIndex& index, int i,
                      const char16_t* units, int32_t pos, int32_t endPos, bool word)
{
    const std::vector<uint32_t>& table = index.m_aTable[i];
    const size_t mask = table.size() - 1;
    const char16_t* at = units + pos;
    uint64_t h = 0;
    int32_t hashed = 0;
    for (const int32_t len : index.m_aLengths[i]) {
        if (int64_t(pos) + len > endPos)
            return -1;
        for (; hashed < len; ++hashed)
            h = HashStep(h, at[hashed]);
        for (size_t slot = size_t(h >> index.m_anShift[i]);; slot = (slot + 1) & mask) {
            const uint32_t entry = table[slot];
            if (entry == 0)
                break;
            const CFindSimple& s = list[entry - 1];
            if (s.m_nFind != len || std::memcmp(s.m_pszFind, at, size_t(len) * sizeof(char16_t)) != 0)
                continue;
            const int32_t end = pos + len;
            if (!ov::BetweenPairHalves(units, endPos, end) &&
                (!word || end == endPos || NonWord(units[end]) || NonWord(units[end - 1])))
                return end;
            // Equal strings of one length end alike: the next length is tried.
            break;
        }
    }
    return -1;
}

/// Whether the quick test lets list i be looked up at pos.
bool MayMatch(const CFindSimpleIndex* index, int i, const char16_t* units, int32_t pos, int32_t endPos)
{
    const int32_t n = index->m_anPrefix[i];
    if (n <= 0 || int64_t(pos) + n > endPos)
        return false;
    const uint32_t h = PrefixHash(units + pos, n);
    return (index->m_aBits[i][h >> 6] >> (h & 63)) & 1;
}

}  // namespace

bool ov::FuzzyTreatsText(const CFuzzyCore& fuzzy)
{
    // The normalisation options: ignore combining marks, width, kana type and size,
    // variation selectors, emoji.
    if (fuzzy.m_nFlags & 0x3F)
        return true;
    return std::any_of(fuzzy.m_CCArray.begin(), fuzzy.m_CCArray.end(),
                       [](const CStrCharRange& range) { return range.m_bEnabled; });
}

bool ov::FuzzyIsExact(const CFuzzyCore& fuzzy, size_t length)
{
    if (FuzzyTreatsText(fuzzy))
        return false;
    if (!(fuzzy.m_nFlags & 0x4000))
        return true;
    const int64_t byPercent = (100 - int64_t(fuzzy.m_nPercent)) * int64_t(length) / 100;
    return std::min<int64_t>(fuzzy.m_nMaxEditDist, byPercent) == 0;
}

void CDocCore::CalcFindSub(CColorArrayInfo* info, const char16_t* lower, const char16_t* scanStart,
                           const char16_t* lowerEnd, const char16_t* text, int32_t length, const CFindHilite& entry,
                           uint8_t colour)
{
    const uint64_t flags = entry.m_nFlags;
    const unsigned kind = ((flags & ov::FindHiliteFuzzy) ? 4u : 0u) | ((flags & WholeWord) ? 2u : 0u) |
                          ((flags & MatchCase) ? 1u : 0u);
    const CMatchArgs args{info,
                          lower,
                          text,
                          length,
                          int32_t(scanStart - lower),
                          int32_t(lowerEnd - lower),
                          entry.m_strFind,
                          colour};
    Matchers[kind](args);
}

bool CFindSimpleIndex::IsFor(const std::vector<CFindSimple> lists[4]) const
{
    if (!m_bBuilt)
        return false;
    for (int i = 0; i < 4; ++i) {
        const auto& list = lists[i];
        if (m_apData[i] != list.data() || m_anSize[i] != list.size())
            return false;
        if (!list.empty() && (m_apFirst[i] != list.front().m_pszFind || m_apLast[i] != list.back().m_pszFind))
            return false;
    }
    return true;
}

void CFindSimpleIndex::Build(const std::vector<CFindSimple> lists[4])
{
    for (int i = 0; i < 4; ++i) {
        const auto& list = lists[i];
        m_apData[i] = list.data();
        m_anSize[i] = list.size();
        m_apFirst[i] = list.empty() ? nullptr : list.front().m_pszFind;
        m_apLast[i] = list.empty() ? nullptr : list.back().m_pszFind;
        m_aBits[i].clear();
        m_aLengths[i].clear();
        m_aTable[i].clear();
        m_anPrefix[i] = 0;
        auto firstString = std::find_if(list.begin(), list.end(), [](const CFindSimple& s) { return s.m_nFind > 0; });
        if (firstString == list.end())
            continue;
        const int32_t n = PrefixUnits(firstString->m_nFind);
        m_anPrefix[i] = n;
        m_aBits[i].assign(size_t(1) << (HashBits - 6), 0);
        for (auto it = firstString; it != list.end(); ++it) {
            const uint32_t h = PrefixHash(it->m_pszFind, n);
            m_aBits[i][h >> 6] |= uint64_t(1) << (h & 63);
        }
        const size_t strings = size_t(list.end() - firstString);
        unsigned bits = 4;
        while ((size_t(1) << bits) < strings * 2)
            ++bits;
        m_anShift[i] = 64 - bits;
        m_aTable[i].assign(size_t(1) << bits, 0);
        const size_t mask = m_aTable[i].size() - 1;
        for (auto it = firstString; it != list.end(); ++it) {
            if (m_aLengths[i].empty() || m_aLengths[i].back() != it->m_nFind)
                m_aLengths[i].push_back(it->m_nFind);
            size_t slot = size_t(HashUnits(it->m_pszFind, it->m_nFind) >> m_anShift[i]);
            while (m_aTable[i][slot] != 0)
                slot = (slot + 1) & mask;
            m_aTable[i][slot] = uint32_t(it - list.begin()) + 1;
        }
    }
    m_bBuilt = true;
}

void CalcFindSimpleArray(CColorArrayInfo* info, const char16_t* lower, const char16_t* scanStart,
                         const char16_t* lowerEnd, const char16_t* text, const std::vector<CFindSimple> lists[4],
                         uint8_t colour, const CFindSimpleIndex* index)
{
    const int32_t shortest = MinMultiItemLength(lists);
    if (shortest == INT32_MAX)
        return;
    const int32_t scan = int32_t(scanStart - lower);
    const int32_t endPos = int32_t(lowerEnd - lower);
    const int64_t lastPos = int64_t(endPos) - shortest;
    const bool words = !lists[2].empty() || !lists[3].empty();
    char16_t before = 0;
    auto look = [&](int i, const char16_t* units, int32_t pos, bool word) {
        if (!index)
            return LookUp(lists[i], units, pos, endPos, word);
        if (!MayMatch(index, i, units, pos, endPos))
            return -1;
        return LookUpIndexed(lists[i], *index, i, units, pos, endPos, word);
    };
    for (int32_t pos = scan; pos <= lastPos;) {
        int32_t end = -1;
        const char16_t* matched = nullptr;
        // As every find road: no match begins between the halves of a pair (the lookups
        // refuse one that ends there), and every other start is tried.
        if (ov::BetweenPairHalves(lower, endPos, pos)) {
            before = lower[pos];
            ++pos;
            continue;
        }
        if (!lists[0].empty() && (end = look(0, text, pos, false)) >= 0)
            matched = text;
        else if (!lists[1].empty() && (end = look(1, lower, pos, false)) >= 0)
            matched = lower;
        else if (words && (pos == scan || NonWord(before) || NonWord(lower[pos]))) {
            if (!lists[2].empty() && (end = look(2, text, pos, true)) >= 0)
                matched = text;
            else if (!lists[3].empty() && (end = look(3, lower, pos, true)) >= 0)
                matched = lower;
        }
        if (matched) {
            info->InsertColorPos(pos, end, colour, false, false);
            before = matched[end - 1];
            pos = end;
            continue;
        }
        before = lower[pos];
        ++pos;
    }
}

bool CalcFindInsertColor(void* context, const char16_t* begin, const char16_t* end)
{
    const auto* c = static_cast<const CFindInsertColorContext*>(context);
    if (end > begin)
        c->m_pInfo->InsertColorPos(int(begin - c->m_pStart), int(end - c->m_pStart), c->m_nColour, false, false);
    return true;
}

void CalcFindNumRange(CColorArrayInfo* info, const CNumRange& range, const char16_t* text, int32_t length,
                      int32_t endPos, uint8_t colour)
{
    const int32_t stop = std::min(endPos, length);
    if (length <= 0 || stop < 0)
        return;
    const char16_t* end = text + stop;
    for (const char16_t* from = text; from < text + length && from <= end;) {
        const char16_t* span[2] = {nullptr, nullptr};
        if (!FindNumRangeInString(from, text, end, range, span, nullptr) || !span[0] || span[1] < span[0] ||
            span[0] < from)
            return;
        if (span[1] > span[0]) {
            info->InsertColorPos(int(span[0] - text), int(span[1] - text), colour, false, false);
            from = span[1];
        } else {
            // An empty span would find itself again: move on by one character.
            from = span[0] + (span[0] + 1 < text + length && IsHigh(span[0][0]) && IsLow(span[0][1]) ? 2 : 1);
        }
    }
}
