// Matching of text keys: the first text contains, starts with or ends with a second key,
// or matches it fuzzily (as a whole, anywhere, at its start). The second keys are sorted
// by length, then by units; the exact finders search each length group by binary search
// at each place the length allows, the fuzzy finders try every second key in array order.

#include "core/document/join/match_impl.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <string_view>

namespace {

constexpr int FuzzyTestsPerStopCheck = 4096;

using Units = std::u16string_view;

inline Units TextOf(const LINE_STR_LEN& k)
{
    return k.length ? Units(k.text, size_t(k.length)) : Units();
}

/// The first key of [g, ge) (one length L) whose text is not less than the L units at p.
inline const LINE_STR_LEN* GroupLowerBound(const LINE_STR_LEN* g, const LINE_STR_LEN* ge, Units place)
{
    return std::lower_bound(g, ge, place, [](const LINE_STR_LEN& k, Units u) { return TextOf(k) < u; });
}

enum class EPlaces { All, Start, End };

/// The exact finders' walk: for each length group not longer than the text (from the
/// shortest) and each place the kind allows, the run of keys equal to the units there.
/// visit(run first, run last) returns false to end the search.
template <EPlaces TPlaces, class TVisit>
void WalkExact(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups, TVisit&& visit)
{
    const size_t n = size_t(te - t);
    for (size_t g = 0; g + 1 < groups.size(); ++g) {
        const uint64_t length = groups[g].first;
        if (length == 0)
            continue;  // an empty key never matches
        if (length > n)
            return;  // longer groups follow: none fits
        const LINE_STR_LEN* gs = groups[g].second;
        const LINE_STR_LEN* ge = groups[g + 1].second;
        const size_t lastPlace = TPlaces == EPlaces::All ? n - length : 0;
        for (size_t p = 0; p <= lastPlace; ++p) {
            const size_t at = TPlaces == EPlaces::End ? n - length : p;
            const Units place(t + at, size_t(length));
            const LINE_STR_LEN* r = GroupLowerBound(gs, ge, place);
            // The run's end by its bound: a run of one key repeated costs no more than one.
            const LINE_STR_LEN* re =
                r == ge || TextOf(*r) != place
                    ? r
                    : std::upper_bound(r + 1, ge, place, [](Units u, const LINE_STR_LEN& k) { return u < TextOf(k); });
            if (r != re && !visit(r, re))
                return;
        }
    }
}

template <EPlaces TPlaces>
const LINE_STR_LEN* FindFirstExact(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                                   const LINE_STR_LEN* last)
{
    const LINE_STR_LEN* found = last;
    WalkExact<TPlaces>(t, te, groups, [&](const LINE_STR_LEN* r, const LINE_STR_LEN*) {
        found = r;
        return false;
    });
    return found;
}

/// Calls run(first, last) for the run of every matching key; a run met again at another
/// place of the same length (the same records) is not visited twice.
template <EPlaces TPlaces, class TRun>
void EachExactRun(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups, TRun&& run)
{
    std::vector<const LINE_STR_LEN*> seen;  // runs visited at the current length
    uint64_t seenLength = 0;
    WalkExact<TPlaces>(t, te, groups, [&](const LINE_STR_LEN* r, const LINE_STR_LEN* re) {
        if (TPlaces == EPlaces::All) {
            if (r->length != seenLength) {
                seen.clear();
                seenLength = r->length;
            }
            if (std::find(seen.begin(), seen.end(), r) != seen.end())
                return true;
            seen.push_back(r);
        }
        run(r, re);
        return true;
    });
}

/// Appends the lines of every matching key, one record one line.
template <EPlaces TPlaces>
void FindAllExact(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups, std::vector<int64_t>& lines)
{
    EachExactRun<TPlaces>(t, te, groups, [&](const LINE_STR_LEN* r, const LINE_STR_LEN* re) {
        for (; r != re; ++r)
            lines.push_back(r->line);
    });
}

/// How many lines `FindAllExact` appends, by the runs' lengths.
template <EPlaces TPlaces>
uint64_t CountAllExact(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups)
{
    uint64_t n = 0;
    EachExactRun<TPlaces>(t, te, groups, [&](const LINE_STR_LEN* r, const LINE_STR_LEN* re) { n += uint64_t(re - r); });
    return n;
}

enum class EFuzzyTest { Whole, Anywhere, Start };

template <EFuzzyTest TTest>
bool FuzzyPasses(const CFuzzyCore& fuzzy, Units u, const CFuzzyFind& pattern)
{
    if (u.empty())
        return false;
    if constexpr (TTest == EFuzzyTest::Anywhere)
        return FuzzyCheckLine(fuzzy, u.data(), u.data(), u.data() + u.size(), pattern, nullptr, 0) != nullptr;
    const int covered = FuzzyMatchAt(fuzzy, u.data(), int64_t(u.size()), pattern, false, nullptr);
    if constexpr (TTest == EFuzzyTest::Whole)
        return covered == int(u.size());
    else
        return covered != 0;
}

template <EFuzzyTest TTest>
const LINE_STR_LEN* FuzzyFind(const CFuzzyCore& fuzzy, Units u, const LINE_STR_LEN* first, const LINE_STR_LEN* last,
                              const CFuzzyFind* const* patterns, std::vector<int64_t>* lines,
                              const std::atomic<bool>* stop)
{
    int untilCheck = FuzzyTestsPerStopCheck;
    for (const LINE_STR_LEN* r = first; r != last; ++r) {
        if (--untilCheck == 0) {
            untilCheck = FuzzyTestsPerStopCheck;
            if (stop && stop->load(std::memory_order_relaxed))
                return last;
        }
        const CFuzzyFind* pattern = patterns[r - first];
        if (!pattern || !FuzzyPasses<TTest>(fuzzy, u, *pattern))
            continue;
        if (!lines)
            return r;
        lines->push_back(r->line);  // each record once, one record a line
    }
    return last;
}

}  // namespace

JoinLengthGroups MakeJoinLengthGroups(const LINE_STR_LEN* first, const LINE_STR_LEN* last)
{
    JoinLengthGroups groups;
    for (const LINE_STR_LEN* r = first; r != last;) {
        const uint64_t length = r->length;
        groups.emplace_back(length, r);
        r = std::partition_point(r, last, [length](const LINE_STR_LEN& k) { return k.length <= length; });
    }
    groups.emplace_back(0, last);
    return groups;
}

const LINE_STR_LEN* FindContainedKey(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                                     const LINE_STR_LEN* last)
{
    return FindFirstExact<EPlaces::All>(t, te, groups, last);
}

const LINE_STR_LEN* FindPrefixKey(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                                  const LINE_STR_LEN* last)
{
    return FindFirstExact<EPlaces::Start>(t, te, groups, last);
}

const LINE_STR_LEN* FindSuffixKey(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                                  const LINE_STR_LEN* last)
{
    return FindFirstExact<EPlaces::End>(t, te, groups, last);
}

void FindContainedKeys(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                       std::vector<int64_t>& lines)
{
    FindAllExact<EPlaces::All>(t, te, groups, lines);
}

void FindPrefixKeys(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups, std::vector<int64_t>& lines)
{
    FindAllExact<EPlaces::Start>(t, te, groups, lines);
}

void FindSuffixKeys(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups, std::vector<int64_t>& lines)
{
    FindAllExact<EPlaces::End>(t, te, groups, lines);
}

std::u16string PrepareFuzzyJoinText(const CFuzzyCore& fuzzy, const char16_t* t, const char16_t* te, bool matchCase)
{
    std::u16string u;
    if (!(fuzzy.NeedTreat() && fuzzy.TreatStr(u, t, te)))
        u.assign(t, size_t(te - t));
    if (!matchCase && !u.empty())
        MakeLowerFast(u.data(), u.data(), long(u.size()));
    return u;
}

bool PrepareFuzzyJoinKey(const CFuzzyCore& fuzzy, const LINE_STR_LEN& key, bool matchCase, CFuzzyFind& out)
{
    // The matcher treats the pattern itself: the key goes in as it stands, treated once.
    return key.length && fuzzy.SetFind(&out, key.text, int64_t(key.length), matchCase);
}

const LINE_STR_LEN* FuzzyFindEqualKeys(const CFuzzyCore& fuzzy, std::u16string_view u, const LINE_STR_LEN* first,
                                       const LINE_STR_LEN* last, const CFuzzyFind* const* patterns,
                                       std::vector<int64_t>* lines, const std::atomic<bool>* stop)
{
    return FuzzyFind<EFuzzyTest::Whole>(fuzzy, u, first, last, patterns, lines, stop);
}

const LINE_STR_LEN* FuzzyFindContainedKeys(const CFuzzyCore& fuzzy, std::u16string_view u,
                                           const LINE_STR_LEN* first, const LINE_STR_LEN* last,
                                           const CFuzzyFind* const* patterns, std::vector<int64_t>* lines,
                                           const std::atomic<bool>* stop)
{
    return FuzzyFind<EFuzzyTest::Anywhere>(fuzzy, u, first, last, patterns, lines, stop);
}

const LINE_STR_LEN* FuzzyFindPrefixKeys(const CFuzzyCore& fuzzy, std::u16string_view u, const LINE_STR_LEN* first,
                                        const LINE_STR_LEN* last, const CFuzzyFind* const* patterns,
                                        std::vector<int64_t>* lines, const std::atomic<bool>* stop)
{
    return FuzzyFind<EFuzzyTest::Start>(fuzzy, u, first, last, patterns, lines, stop);
}

template <>
int32_t CJoinCsvCore::MatchMT(CJoinCsvData<LINE_STR_LEN>* data, CJoinCsvUniqueData<LINE_STR_LEN>* task)
{
    if (data->m_pDoc1 && data->m_nRound != ov::join::RoundCount)  // the count reads the key arrays only
        data->m_pDoc1->OnThreadStart(data, task);
    const uint8_t kind = data->m_nKind;
    const JoinLengthGroups& groups = data->m_aLengthGroups;
    const LINE_STR_LEN* const first2 = data->m_pKey2First;
    const LINE_STR_LEN* const last2 = data->m_pKey2Last;
    const bool matchCase = (data->m_nFlags & ovJoinMatchCase) != 0;
    const CFuzzyCore* fuzzy = data->m_pFuzzy;
    const CFuzzyFind* const* patterns = data->m_ppPatterns;
    const std::atomic<bool>* stop = &data->m_bStop;
    const bool fuzzyReady = fuzzy && (patterns || first2 == last2);
    const auto exact = [&](auto findOne, auto findAll) {
        return [&, findOne, findAll](const LINE_STR_LEN& k, bool firstOnly, std::vector<int64_t>& out) {
            const char16_t* t = k.length ? k.text : u"";
            const char16_t* te = t + k.length;
            if (!firstOnly)
                return findAll(t, te, groups, out);
            const LINE_STR_LEN* r = findOne(t, te, groups, last2);
            if (r != last2)
                out.push_back(r->line);
        };
    };
    const auto exactCount = [&](auto findOne, auto countAll) {
        return [&, findOne, countAll](const LINE_STR_LEN& k, bool firstOnly) -> uint64_t {
            const char16_t* t = k.length ? k.text : u"";
            const char16_t* te = t + k.length;
            return firstOnly ? uint64_t(findOne(t, te, groups, last2) != last2) : countAll(t, te, groups);
        };
    };
    const auto fuzzyFinder = [&](auto finder) {
        return [&, finder](const LINE_STR_LEN& k, bool firstOnly, std::vector<int64_t>& out) {
            const char16_t* t = k.length ? k.text : u"";
            const std::u16string u = PrepareFuzzyJoinText(*fuzzy, t, t + k.length, matchCase);
            if (!firstOnly) {
                finder(*fuzzy, u, first2, last2, patterns, &out, stop);
                return;
            }
            const LINE_STR_LEN* r = finder(*fuzzy, u, first2, last2, patterns, nullptr, stop);
            if (r != last2)
                out.push_back(r->line);
        };
    };
    std::vector<int64_t> found;
    const auto searched = [&](auto&& find) {  // a fuzzy count is the search, its lines dropped
        return [&](const LINE_STR_LEN& k, bool firstOnly) -> uint64_t {
            found.clear();
            find(k, firstOnly, found);
            return found.size();
        };
    };
    const auto run = [&](auto&& find, auto&& count) {
        const int32_t status = ov::join::RunJoinTask(*data, *task, task->m_pKey1First, task->m_pKey1Last, true, find,
                                                     count, [](const LINE_STR_LEN& k) { return k.line; });
        if (status < 0)
            data->m_bStop.store(true);
        return status;
    };
    switch (kind) {
    case JoinKindContain:
        return run(exact(&FindContainedKey, &FindContainedKeys),
                   exactCount(&FindContainedKey, &CountAllExact<EPlaces::All>));
    case JoinKindStartWith:
        return run(exact(&FindPrefixKey, &FindPrefixKeys), exactCount(&FindPrefixKey, &CountAllExact<EPlaces::Start>));
    case JoinKindEndWith:
        return run(exact(&FindSuffixKey, &FindSuffixKeys), exactCount(&FindSuffixKey, &CountAllExact<EPlaces::End>));
    case JoinKindFuzzy:
    case JoinKindFuzzyContain:
    case JoinKindFuzzyStart: {
        if (!fuzzyReady)
            return ov::join::E_FAIL;
        const auto finder = kind == JoinKindFuzzy          ? &FuzzyFindEqualKeys
                            : kind == JoinKindFuzzyContain ? &FuzzyFindContainedKeys
                                                           : &FuzzyFindPrefixKeys;
        const auto find = fuzzyFinder(finder);
        return run(find, searched(find));
    }
    default:
        return ov::join::E_FAIL;
    }
}
