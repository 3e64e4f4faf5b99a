// Batch find in a document: the checks of the lists and items, the start line on the
// calling thread, the rest of the range on the workers, and the worker count rule.
#include "core/document/doc_core.h"

#include "core/document/find/find_multi.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/multi/find_multi_regex.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

// Searches a document for several texts, expressions and number ranges at once and gives the first
// match in the search direction. The entry method checks the caller's items, tries the start line
// from its column, then describes the remaining whole lines in a `CFindMultiData` and hands that
// to the worker run. That start line is searched separately because a worker scans each line from
// its edge and knows no start column. Throughout, 0 means a match, 1 means none, and other values
// are failures. The rule object below overrides the worker count and the minimum lines per worker
// where its fields are positive.
CFindMultiWorkerRule g_FindMultiWorkerRule;

namespace {

// These two statuses mean an item's own text does not parse or compile; an item that disagrees
// with the caller's compiled object gives E_INVALIDARG instead.
constexpr ov::HRESULT StatusBadRange = static_cast<ov::HRESULT>(0xA0000039u);
constexpr ov::HRESULT StatusBadRegex = static_cast<ov::HRESULT>(0xA0000040u);

/// Two parsed ranges hold the same condition (kind, bounds, step, affixes, separators).
bool SameRange(const CNumRange& a, const CNumRange& b)
{
    // The last two terms treat NaN bounds as equal: NaN differs from itself, so a plain == would
    // reject two identical ranges that both hold NaN.
    return a.m_bIPv4 == b.m_bIPv4 && a.m_bIPv6 == b.m_bIPv6 && a.m_bDate == b.m_bDate &&
           a.m_bInteger == b.m_bInteger && a.m_nMin == b.m_nMin && a.m_nMax == b.m_nMax && a.m_nStep == b.m_nStep &&
           a.m_nIPv4Min == b.m_nIPv4Min && a.m_nIPv4Max == b.m_nIPv4Max && a.m_nIPv6MinHi == b.m_nIPv6MinHi &&
           a.m_nIPv6MinLo == b.m_nIPv6MinLo && a.m_nIPv6MaxHi == b.m_nIPv6MaxHi && a.m_nIPv6MaxLo == b.m_nIPv6MaxLo &&
           a.m_sPrefix == b.m_sPrefix && a.m_sSuffix == b.m_sSuffix && a.m_chDecimal == b.m_chDecimal &&
           a.m_chGroup == b.m_chGroup &&
           (a.m_dMin == b.m_dMin || (a.m_dMin != a.m_dMin && b.m_dMin != b.m_dMin)) &&
           (a.m_dMax == b.m_dMax || (a.m_dMax != a.m_dMax && b.m_dMax != b.m_dMax));
}

std::u16string ItemText(const CReplaceItem& item)
{
    return item.m_pszFind && item.m_nFind > 0 ? std::u16string(item.m_pszFind, size_t(item.m_nFind)) : std::u16string();
}

/// The items of a batch prepared for the workers: the expressions as texts (each worker
/// compiles its own), the ranges parsed once and shared read-only.
struct CPreparedItems {
    std::vector<CFindMultiRegexItem> regexItems;
    // `ranges` points at the objects owned here. Growth of this vector moves the owning pointers
    // but not the ranges, so the raw pointers stay valid as long as this struct lives.
    std::vector<std::unique_ptr<CNumRange>> ownedRanges;
    std::vector<CNumRange*> ranges;
};

/// Checks the caller's compiled items against the items and prepares these: the counts
/// and order must agree (each expression compiles and keeps its item's whole-word rule,
/// each range parses to the caller's range).
ov::HRESULT PrepareItems(const CDocCore& doc, const std::vector<CRegex*>& regexes,
                         const std::vector<CNumRange*>& ranges, const std::vector<CReplaceItem>* regexItems,
                         const std::vector<CReplaceItem>* rangeItems, CPreparedItems& out)
{
    // A null item list counts as empty, so it is accepted only together with an empty compiled
    // list.
    const size_t nRegex = regexItems ? regexItems->size() : 0;
    const size_t nRange = rangeItems ? rangeItems->size() : 0;
    if (nRegex != regexes.size() || nRange != ranges.size())
        return ov::E_INVALIDARG;
    for (size_t i = 0; i < nRegex; ++i) {
        const CReplaceItem& item = (*regexItems)[i];
        if (!regexes[i])
            return ov::E_INVALIDARG;
        CFindMultiRegexItem prepared{ItemText(item), item.m_nFlags};
        uint32_t status = 0;
        // This compilation only proves that the text is valid and reveals its whole-word rule; the
        // object is deleted before either outcome, so no path leaks it.
        CRegex* check = NewRegexItemHost(prepared.m_nFlags, prepared.m_strFind.c_str(), status);
        if (!check)
            return StatusBadRegex;
        const bool sameWordRule = check->m_u16.m_bWholeWord == regexes[i]->m_u16.m_bWholeWord;
        DeleteRegexHost(check);
        if (!sameWordRule)
            return ov::E_INVALIDARG;
        out.regexItems.push_back(std::move(prepared));
    }
    const CNumberLocale locale = doc.FrameNumberLocale();
    for (size_t i = 0; i < nRange; ++i) {
        const CReplaceItem& item = (*rangeItems)[i];
        auto range = std::make_unique<CNumRange>();
        const std::u16string text = ItemText(item);
        if (range->ParseStringChars(text.c_str(), locale.m_wchDec, locale.m_wchThousand, item.m_nFlags) == 0)
            return StatusBadRange;
        if (!ranges[i] || !SameRange(*range, *ranges[i]))
            return ov::E_INVALIDARG;
        // The raw pointer must be taken before the move on the next line, which leaves `range`
        // null.
        out.ranges.push_back(range.get());
        out.ownedRanges.push_back(std::move(range));
    }
    return 0;
}

/// The start line from its column on the calling thread: 0 with the match, 1 when none.
ov::HRESULT FindOnStartLine(CDocCore& doc, CPointU from, const std::vector<CFindSimple>* lists, bool forward,
                            const std::vector<CRegex*>& regexes, const std::vector<CNumRange*>& ranges,
                            CPointU& found, uint32_t& length)
{
    if (from.y < 0 || from.y >= doc.GetLineCount())
        return 1;
    const std::u16string text = doc.GetMidStringLogical(CPointU{0, from.y}, INT32_MAX);
    // A line is shorter than the longest line a document holds, so every column and
    // length below fits the 32-bit outputs.
    if (text.size() > size_t(INT32_MAX) - 64)
        return ov::E_INVALIDARG;
    const int32_t n = int32_t(text.size());
    std::u16string lower;
    // Lists 1 and 3 are matched against a lowercase copy of the line; without items in them the
    // copy is skipped and `low` stays null.
    if (!lists[1].empty() || !lists[3].empty()) {
        lower.assign(text.size() + 64, u'\0');
        MakeLowerFast(text.data(), lower.data(), long(n));
    }
    const char16_t* low = lower.empty() ? nullptr : lower.data();
    const int32_t shortest = MinMultiItemLength(lists);
    const int32_t longest = MaxMultiItemLength(lists);
    // Clamping lets a backward search begin past the end: with 10 units and column 25 it starts at
    // 10. A forward search from there has nothing left on this line, while column 10 itself still
    // reaches the matcher.
    const int32_t start = int32_t(std::clamp<int64_t>(from.x, 0, n));
    if (forward && from.x > n)
        return 1;
    CFindMultiPair pair;
    CFindMultiSide side;
    int status = 1;
    if (regexes.empty() && ranges.empty())
        status = forward ? FindMultiNextAt(start, text.data(), low, n, lists, pair, shortest, longest)
                         : FindMultiPrevAt(start, text.data(), low, n, lists, pair, shortest, longest);
    else
        status = forward ? FindMultiNextRegexAt(start, text.data(), low, n, lists, pair, shortest, regexes, side, ranges)
                         : FindMultiPrevRegexAt(start, text.data(), low, n, lists, pair, shortest, regexes, side, ranges);
    if (status == 0) {
        found = CPointU{pair.m_nCol, from.y};
        length = uint32_t(pair.m_nLen);
        return 0;
    }
    // For an expression or range hit the column is in `pair` but the length is in `side`, unlike a
    // plain text hit, which fills both in `pair`.
    if (status == FindMultiRegexHit || status == FindMultiNumRangeHit) {
        found = CPointU{pair.m_nCol, from.y};
        length = uint32_t(side.m_nLen);
        return 0;
    }
    return status < 0 ? static_cast<ov::HRESULT>(status) : 1;
}

}  // namespace

int FindMultiWorkerCount(CDocCore* doc, int64_t lines)
{
    int64_t allowed = g_FindMultiWorkerRule.m_nWorkers > 0 ? g_FindMultiWorkerRule.m_nWorkers
                                                            : g_HostSettings.m_nMaxThreads;
    // `hardware_concurrency` may return 0 when the count is unknown, hence the floor of 1.
    if (allowed < 1)
        allowed = std::max(1u, std::thread::hardware_concurrency());
    if (allowed <= 1)
        return 1;
    const int64_t longest = doc->m_nLongestLine;
    // The longer the longest line, the fewer lines justify another worker. With a longest line of
    // 50000 the minimum is 100, so 250 lines give 250 / 100 + 1 = 3 workers if that many are
    // allowed, and 99 lines give one.
    int64_t minimum = longest > 999936 ? 2 : longest > 99936 ? 10 : longest > 9936 ? 100 : 10000;
    if (g_FindMultiWorkerRule.m_nMinLinesPerWorker > 0)
        minimum = g_FindMultiWorkerRule.m_nMinLinesPerWorker;
    if (lines < minimum)
        return 1;
    const int64_t workers = std::min<int64_t>({lines / minimum + 1, allowed, 1024});
    if (workers >= 2 && !doc->CanReadFileInParallel())
        return 1;
    return int(workers);
}

ov::HRESULT CDocCore::FindMulti_LoopMT(CFindMultiData* data, CThreadUniqueData* worker)
{
    // The loop is chosen from the storage, direction, line filter and case of this search, so each
    // call for the same data picks the same instance.
    return SelectFindMultiScan(this, *data)(this, data, worker);
}

// `bAround` selects the other part of the document, for a search that wraps. `ptFound` and
// `nFoundLen` are written only when 0 is returned.
ov::HRESULT CDocCore::FindMultiSimpleCore(CPointU& ptFrom, const std::vector<CFindSimple>* lists, uint64_t nFlags,
                                          bool bAround, const std::vector<CRegex*>& regexes,
                                          const std::vector<CNumRange*>& ranges,
                                          const std::vector<CReplaceItem>* regexItems,
                                          const std::vector<CReplaceItem>* rangeItems, CPointU& ptFound,
                                          uint32_t& nFoundLen)
{
    if (!lists)
        return ov::E_INVALIDARG;
    if (!MultiListsKeepOrder(lists))
        return ov::E_INVALIDARG;
    CPreparedItems items;
    ov::HRESULT status = 0;
    // The result travels through `status`, since `CallCatchNoMemory` itself only tells whether
    // memory ran out.
    auto prepare = [&] { status = PrepareItems(*this, regexes, ranges, regexItems, rangeItems, items); };
    if (!ov::CallCatchNoMemory(prepare))
        return ov::E_OUTOFMEMORY;
    if (status != 0)
        return status;
    const bool forward = (nFlags & FindForwardMask) != 0;
    if (!bAround) {
        CPointU found{};
        uint32_t length = 0;
        auto startLine = [&] { status = FindOnStartLine(*this, ptFrom, lists, forward, regexes, ranges, found, length); };
        if (!ov::CallCatchNoMemory(startLine))
            return ov::E_OUTOFMEMORY;
        if (status == 0) {
            ptFound = found;
            nFoundLen = length;
            return 0;
        }
        if (status != 1)
            return status;
    }
    const int64_t n = GetLineCount();
    // The inner `max` keeps the upper bound at 0 for a document without lines; `clamp` requires
    // that it is not below the lower one.
    const int64_t s = std::clamp<int64_t>(ptFrom.y, 0, std::max<int64_t>(n - 1, 0));
    CFindMultiData data;
    if (!bAround) {
        data.m_nFirstLine = forward ? s + 1 : 0;
        data.m_nEndLine = forward ? n : s;
    } else {
        data.m_nFirstLine = forward ? 0 : s;
        data.m_nEndLine = forward ? s + 1 : n;
    }
    if (data.m_nEndLine <= data.m_nFirstLine)
        return 1;
    // The scan reads the direction from `ovFindNext` alone, so that bit is set or cleared to agree
    // with `forward`, which comes from the wider mask.
    data.m_nFlags = forward ? (nFlags | ovFindNext) : (nFlags & ~ovFindNext);
    data.m_pFindLists = lists;
    // These pointers lead into `items` on this stack frame. That holds because the run waits for
    // every worker a helper has claimed before it returns.
    data.m_pRegexItems = items.regexItems.empty() ? nullptr : &items.regexItems;
    data.m_pNumRanges = items.ranges.empty() ? nullptr : &items.ranges;
    // This is an upper limit: the run lowers it so that no worker is left without a line.
    data.m_nThreads = FindMultiWorkerCount(this, data.m_nEndLine - data.m_nFirstLine);
    status = RunFindMultiWorkers(this, data);
    if (status != 0)
        return status;
    ptFound = CPointU{data.m_nFoundCol, data.m_nFoundLine};
    nFoundLen = uint32_t(data.m_nFoundLen);
    return 0;
}
