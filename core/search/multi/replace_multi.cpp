// The multi-item matcher of a batch replace: the plain lists through the matchers shared
// with batch find (multi_items_impl.h), the expressions and ranges through the forward walk
// of find_multi_regex.h.

#include "core/search/multi/replace_multi.h"

#include "core/search/multi/multi_items_impl.h"

#include <algorithm>

namespace {

using namespace ov::multi::detail;

// Finds the next place in a text where an item of a batch matches, as thin typed entry points over
// shared templates. The plain scans all pass through ScanNext, which turns the column and item
// found by ScanForward into a 0 or 1 status and a result. Lists is a bit mask of the lists to try,
// and Fixed promises that their items have one length. The walk with expressions and ranges
// instead tests plain items through a callback, one position at a time.
template <unsigned Lists, bool Fixed>
int ScanNext(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
             const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest)
{
    if (n < 0)
        return 1;
    const CReplaceSimple* hit = nullptr;
    const int32_t col = ScanForward<Lists, Fixed>(start, text, lower, n, lists, shortest, hit);
    if (col < 0)
        return 1;
    // The item is a pointer into the caller's lists, so the result holds only while those vectors
    // are not resized or reordered.
    result = CMultiMatchPos{col, hit};
    return 0;
}

}  // namespace

int32_t MinReplaceItemLength(const std::vector<CReplaceSimple> lists[4])
{
    return MinItemLength(lists);
}

int32_t MaxMultiItemLength(const std::vector<CReplaceSimple> lists[4])
{
    return MaxItemLength(lists);
}

// The four lists are checked in turn, and the first one out of order ends the check.
bool MultiListsKeepOrder(const std::vector<CReplaceSimple> lists[4])
{
    return std::all_of(lists, lists + 4, [](const std::vector<CReplaceSimple>& l) { return ListKeepsItsOrder(l); });
}

const CReplaceSimple* MatchReplaceItemsAt(const char16_t* p, const char16_t* z, const CReplaceSimple* first,
                                          const CReplaceSimple* last)
{
    return MatchGroups<true, false>(p, p, z, first, last);
}

const CReplaceSimple* MatchReplaceItemsWordAt(const char16_t* p, const char16_t* z, const CReplaceSimple* first,
                                              const CReplaceSimple* last)
{
    return MatchGroups<true, true>(p, p, z, first, last);
}

const CReplaceSimple* MatchReplaceItemsWordFixedAt(const char16_t* p, const char16_t* z,
                                                   const CReplaceSimple* first, const CReplaceSimple* last)
{
    return MatchFixed<true, true>(p, p, z, first, last);
}

int ReplaceMultiNextFixedAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest)
{
    // Mask 1 is bit 0, so only list 0 is read: items in the other lists would be missed without
    // notice.
    return ScanNext<1, true>(start, text, lower, n, lists, result, shortest);
}

int ReplaceMultiNextFixedLowerAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result,
                                 int32_t shortest)
{
    return ScanNext<2, true>(start, text, lower, n, lists, result, shortest);
}

int ReplaceMultiNextFixedAllAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                               const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result,
                               int32_t shortest)
{
    // 15 is 1 + 2 + 4 + 8, one bit for each of the four lists.
    return ScanNext<15, true>(start, text, lower, n, lists, result, shortest);
}

int ReplaceMultiNextAllAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                          const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest)
{
    return ScanNext<15, false>(start, text, lower, n, lists, result, shortest);
}

int ReplaceMultiNextAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest,
                       int32_t longest)
{
    // Too little text is left for even the shortest item: with n 10 and shortest 4 the last start
    // is 6, so start 7 gives 1. Empty lists have shortest INT32_MAX and normally end here too.
    if (n < 0 || int64_t(n) - shortest < start)
        return 1;
    // Only list 0 or 1 of one length: ReplaceMultiNextFixedAt or ReplaceMultiNextFixedLowerAt;
    // several lists: ReplaceMultiNextFixedAllAt or ReplaceMultiNextAllAt.
    return ChooseScan(ListsWithItems(lists), shortest == longest, [&]<unsigned Lists, bool Fixed>() {
        return ScanNext<Lists, Fixed>(start, text, lower, n, lists, result, shortest);
    });
}

int ReplaceMultiNextRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest,
                            const std::vector<CRegex*>* regexes, CFindMultiSide& item,
                            const std::vector<CNumRange*>* ranges)
{
    if (n < 0)
        return 1;
    const CScanLists<CReplaceSimple> l = CScanLists<CReplaceSimple>::Of<15>(lists);
    // The last start for plain items: n 10 and shortest 3 give 7. Empty items make shortest 0,
    // which counts as 1 and gives 9. A negative value rules out plain items only, so expressions
    // and ranges are still tried.
    const int64_t plainEnd = int64_t(n) - std::max(shortest, 1);
    auto plain = [&](int32_t p) {
        const CReplaceSimple* hit = TryStart<false>(p, text, lower, n, l);
        if (hit)
            result = CMultiMatchPos{p, hit};
        return hit != nullptr;
    };
    int32_t column = 0;
    const int status = NextMultiItemAt(start, n, plainEnd, text, regexes, ranges, plain, column, item);
    // A plain hit has already filled the result in the callback, and writing here for it would
    // lose its item. The other two kinds have no plain item, so the pointer is null and the item
    // argument identifies the match.
    if (status == FindMultiRegexHit || status == FindMultiNumRangeHit)
        result = CMultiMatchPos{column, nullptr};
    return status;
}
