// Fuzzy patterns: preparing a CFuzzyFind with its edit budget, and the two pre-filters
// (pigeonhole slices and the first possible start) that let the loops skip text.

#include "core/search/fuzzy/fuzzy_find.h"

#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <bitset>
#include <memory>

namespace {

bool IsCrLf(char16_t c) { return c == u'\r' || c == u'\n'; }

/// Lower-case units that more than one unit folds to: searching them with one upper-case
/// twin would miss some of their forms.
std::unique_ptr<std::bitset<65536>> BuildAmbiguousCaseSet()
{
    auto set = std::make_unique<std::bitset<65536>>();
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const char16_t unit = char16_t(u);
        char16_t lower = 0, upper = 0;
        MakeLowerFast(&unit, &lower, 1);
        MakeUpperFast(&lower, &upper, 1);
        if (lower != unit && upper != unit)
            set->set(lower);
    }
    return set;
}

const std::bitset<65536>& AmbiguousCase()
{
    static const std::unique_ptr<std::bitset<65536>> s_AmbiguousCase = BuildAmbiguousCaseSet();
    return *s_AmbiguousCase;
}

}  // namespace

void CFuzzyFind::SetFindSorted()
{
    m_strSorted = m_strFind;
    std::sort(m_strSorted.begin(), m_strSorted.end());
}

bool CFuzzyCore::SetFind(CFuzzyFind* find, const char16_t* pattern, int64_t length, bool matchCase) const
{
    if (!find || !pattern || length <= 0)
        return false;
    const bool treat = NeedTreat();
    find->m_bTreatLonger = treat && FuzzyTreatMayLengthen(*this);
    std::u16string treated;
    if (treat && TreatStr(treated, pattern, pattern + length)) {
        if (treated.empty())
            return false;
        length = int64_t(treated.size());
        find->m_strFind = std::move(treated);
    } else {
        find->m_strFind.assign(pattern, size_t(length));
    }
    std::u16string& p = find->m_strFind;
    if (!matchCase)
        MakeLowerFast(p.data(), p.data(), long(p.size()));
    find->SetFindSorted();
    // The budget in 64 bits: a pattern of tens of millions of units overflows 32-bit products.
    int64_t budget = 0;
    if (m_nFlags & 0x4000) {
        const int64_t percent = std::clamp<int64_t>(m_nPercent, 0, 100);
        budget = std::min<int64_t>(std::max(m_nMaxEditDist, 0), (100 - percent) * length / 100);
    }
    find->m_nMaxEdit = int(budget);
    find->m_bAllAscii = std::all_of(p.begin(), p.end(), [](char16_t c) { return c < 0x80; });
    find->m_bHasNewLine = NextCrLfW(p.data(), p.data() + p.size()) != nullptr;
    find->m_bEndNewLine = find->m_bHasNewLine && IsCrLf(p.back());
    find->m_bStartNewLine = find->m_bHasNewLine && IsCrLf(p.front());
    std::fill(std::begin(find->m_abAscii), std::end(find->m_abAscii), false);
    if (find->m_bAllAscii)
        for (char16_t c : p)
            find->m_abAscii[c] = true;  // every unit, a U+0000 included
    find->m_bMatchCase = matchCase;
    find->m_strUpper.clear();
    find->m_bRawPrefilter = false;
    if (treat)
        return true;
    if (matchCase) {
        find->m_bRawPrefilter = true;
        return true;
    }
    const std::bitset<65536>& ambiguous = AmbiguousCase();
    for (char16_t c : p)
        if ((c >= 0xD800 && c <= 0xDFFF) || ambiguous.test(c))
            return true;
    find->m_strUpper.resize(p.size());
    MakeUpperFast(p.data(), find->m_strUpper.data(), long(p.size()));
    find->m_bRawPrefilter = true;
    return true;
}

bool CFuzzyFind::HasPart(const char16_t* first, const char16_t* last, bool ignoreCase) const
{
    if (m_nMaxEdit < 0)
        return true;
    const int64_t k = int64_t(m_nMaxEdit) + 1;
    const int64_t n = int64_t(m_strFind.size());
    if (n / k < 2)
        return true;
    const bool twin = ignoreCase && m_strUpper.size() == m_strFind.size();
    const int64_t range = last - first;
    for (int64_t i = 0; i < k; ++i) {
        const int64_t from = i * n / k;
        const int64_t len = (i + 1) * n / k - from;
        if (range < len)
            continue;
        const char16_t* slice = m_strFind.data() + from;
        const char16_t* hit = twin ? wmemstr_ic(first, last, slice, int(len), m_strUpper.data() + from)
                                   : wmemstr(first, last, slice, int(len));
        if (hit)
            return true;
    }
    return false;
}

const char16_t* CFuzzyFind::CheckFindPotential(const char16_t* first, const char16_t* last) const
{
    if (m_strSorted.empty() || first >= last)
        return nullptr;
    // A pattern short enough to be edited whole may match anywhere, also where none of
    // its units occurs.
    if (int64_t(m_strSorted.size()) <= m_nMaxEdit)
        return first;
    int budget = m_nMaxEdit;
    const char16_t* earliest = nullptr;
    const char16_t* found = nullptr;
    const unsigned long count = (unsigned long)(last - first);
    for (size_t i = 0; i < m_strSorted.size(); ++i) {
        if (i == 0 || m_strSorted[i] != m_strSorted[i - 1])
            found = wmemchr_fast(first, m_strSorted[i], count);
        if (found) {
            if (!earliest || found < earliest)
                earliest = found;
        } else {
            if (budget < 1)
                return nullptr;
            --budget;
        }
    }
    if (!earliest)
        return nullptr;
    return earliest - first > m_nMaxEdit ? earliest - m_nMaxEdit : first;
}

int64_t CFuzzyCore::IsFuzzyMatched(std::u16string_view text, std::u16string_view pattern, bool matchCase,
                                   bool wholeWord) const
{
    if (text.empty())
        return 0;
    std::u16string work;
    bool treated = false;
    if (NeedTreat() && TreatStr(work, text.data(), text.data() + text.size())) {
        treated = true;
    } else {
        work.assign(text);
    }
    if (!matchCase)
        MakeLowerFast(work.data(), work.data(), long(work.size()));
    CFuzzyFind find;
    if (!SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase))
        return 0;
    const int len = FuzzyMatchAt(*this, work.data(), int64_t(work.size()), find, wholeWord, nullptr);
    if (len <= 0 || size_t(len) != work.size())
        return 0;
    return treated ? GetUntreatedLen(text.data(), text.data() + text.size(), len) : len;
}
