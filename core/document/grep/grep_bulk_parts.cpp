// Bulk find in files, one view: its text cut at line starts into parts that worker tasks
// search line by line with the multi-item matcher (each part compiling its own expressions
// and parsing its own ranges), the parts' lines merged in part order into the file's array.

#include "core/document/grep/grep_bulk.h"

#include "core/document/doc_core.h"
#include "core/document/grep/grep_find_run.h"
#include "core/document/grep/grep_scan_match.h"
#include "core/document/replace/replace_driver.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_units.h"
#include "core/search/multi/replace_multi.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>

namespace {

// The result of the matcher of a batch replace as the bulk find reports it.
int ToBulkMatch(int hr, const CMultiMatchPos& pos, const CFindMultiSide& side, CBulkMatch& result)
{
    if (hr == 0) {
        result.m_nIndex = pos.m_nPos;
        result.m_nLength = pos.m_pItem ? pos.m_pItem->m_nFind : side.m_nLen;
    } else if (hr == 0x2000000D || hr == 0x2000000E) {
        result.m_nIndex = pos.m_nPos;
        result.m_nLength = side.m_nLen;
    }
    return hr;
}

const char16_t* PastBreak(const char16_t* e, const char16_t* end)
{
    return e + (*e == u'\r' && e + 1 < end && e[1] == u'\n' ? 2 : 1);
}

// How the part's lines are shown against the views beside it (`CBulkFindUniqueData::
// m_Context`): the part that begins at the view's start as the view (a scan over the whole
// view would show them so), ending at the part's end; another part over its own text from a
// line start, with lastCarry when it is the last part of a view whose lines are carried.
void ShowPartAgainstView(CBulkFindUniqueData& part, const CGrepScanView<char16_t>& view,
                         CGrepLineCarry<char16_t>* lastCarry)
{
    CGrepContextView<char16_t>& context = part.m_Context;
    const CGrepContextView<char16_t>& whole = view.m_Context;
    if (part.m_pText == view.m_pText) {
        context = whole;
    } else {
        context = CGrepContextView<char16_t>{};
        context.m_pStart = part.m_pText;
        context.m_pszPath = whole.m_pszPath;
        context.m_nCodePage = whole.m_nCodePage;
        context.m_pCarry = lastCarry;
    }
    context.m_pEnd = part.m_pText + part.m_nLength;
    if (!part.m_bLastPart) {
        // Every line of the part ends in it: none runs on past the view's end.
        context.m_bEndsAtBreak = true;
        context.m_bLastView = false;
    } else {
        context.m_bEndsAtBreak = whole.m_bEndsAtBreak;
        context.m_bLastView = whole.m_bLastView;
    }
}

// The line or shown part the last part kept for the next view (in a carry of its own, with
// offsets from the part's first unit, offset units after the view's) handed to the view's
// carry, as a search of the whole view would have kept it. The kept record stays where it is
// when the part's lines go to the file: both arrays take the run's heap, so their blocks are
// linked, never copied.
void KeepForNextView(CGrepLineCarry<char16_t>& carry, CGrepLineCarry<char16_t>& kept, int64_t offset)
{
    if (kept.m_pRecord) {
        carry.m_pRecord = kept.m_pRecord;
        carry.m_bTruncated = kept.m_bTruncated;
    }
    if (kept.m_pShown) {
        carry.m_pShown = kept.m_pShown;
        carry.m_nShownFrom = kept.m_nShownFrom + offset;
        carry.m_nShownFirst = kept.m_nShownFirst + offset;
        carry.m_nShownMatchEnd = kept.m_nShownMatchEnd + offset;
    }
}

// The part's compiled expressions and parsed ranges, freed with it.
struct CPartItems {
    std::vector<CRegex*> m_regexes;
    std::vector<std::unique_ptr<CNumRange>> m_owned;
    std::vector<CNumRange*> m_ranges;
    ~CPartItems()
    {
        for (CRegex* regex : m_regexes)
            DeleteRegexHost(regex);
    }
};

}  // namespace

CBulkFindUniqueData::CBulkFindUniqueData(CGrepHeap* heap, const char16_t* path)
    : m_File(CGrepFoundFile{path}, heap, 0)
{
}

void CBulkPrefixFilter::Build(const std::vector<CReplaceSimple> lists[4])
{
    std::fill(std::begin(m_text), std::end(m_text), 0);
    std::fill(std::begin(m_lower), std::end(m_lower), 0);
    const int32_t shortest = MinReplaceItemLength(lists);
    m_nUnits = shortest == INT32_MAX || shortest <= 0 ? 0 : std::min(shortest, 3);
    for (int k = 0; k < 4 && m_nUnits > 0; ++k)
        for (const CReplaceSimple& item : lists[k]) {
            const uint32_t h = Hash(item.m_pszFind, m_nUnits);
            (k % 2 ? m_lower : m_text)[h >> 6] |= uint64_t(1) << (h & 63);
        }
}

int BulkFindNextPlainInLine(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const CBulkFindItems& items, CBulkMatch& result)
{
    if (const CBulkPrefixFilter* filter = items.m_pFilter; filter && filter->m_nUnits > 0) {
        // The lists at each position that may begin an item, in the matcher's order: match
        // case, ignore case, then at a word start the whole-word lists.
        const std::vector<CReplaceSimple>* lists = items.m_pLists;
        auto word = [](char16_t c) { return g_abBasicWordType[c] == 0; };
        const char16_t* z = text + n;
        const char16_t* zl = lower + n;
        for (int32_t p = start; p <= n - items.m_nShortest; ++p) {
            // No match begins between the halves of a pair (the matchers refuse one that
            // ends there).
            if (!filter->MayMatch(text + p, lower + p) || ov::BetweenPairHalves(text, n, p))
                continue;
            const CReplaceSimple* hit = nullptr;
            if (!lists[0].empty())
                hit = MatchReplaceItemsAt(text + p, z, lists[0].data(), lists[0].data() + lists[0].size());
            if (!hit && !lists[1].empty())
                hit = MatchReplaceItemsAt(lower + p, zl, lists[1].data(), lists[1].data() + lists[1].size());
            if (!hit && (!lists[2].empty() || !lists[3].empty()) && (p == 0 || !word(text[p - 1]) || !word(text[p]))) {
                if (!lists[2].empty())
                    hit = MatchReplaceItemsWordAt(text + p, z, lists[2].data(), lists[2].data() + lists[2].size());
                if (!hit && !lists[3].empty())
                    hit = MatchReplaceItemsWordAt(lower + p, zl, lists[3].data(), lists[3].data() + lists[3].size());
            }
            if (hit) {
                result.m_nIndex = p;
                result.m_nLength = hit->m_nFind;
                return 0;
            }
        }
        return 1;
    }
    CMultiMatchPos pos;
    const int hr = ReplaceMultiNextAt(start, text, lower, n, items.m_pLists, pos, items.m_nShortest,
                                      items.m_nLongest);
    return ToBulkMatch(hr, pos, CFindMultiSide{}, result);
}

int BulkFindNextInLine(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const CBulkFindItems& items, const std::vector<CRegex*>* regexes,
                       const std::vector<CNumRange*>* ranges, CBulkMatch& result)
{
    CMultiMatchPos pos;
    CFindMultiSide side;
    const int hr = ReplaceMultiNextRegexAt(start, text, lower, n, items.m_pLists, pos, items.m_nShortest,
                                           regexes && !regexes->empty() ? regexes : nullptr, side,
                                           ranges && !ranges->empty() ? ranges : nullptr);
    return ToBulkMatch(hr, pos, side, result);
}

ov::HRESULT CDocCore::ThreadBulkFindInFile2(CGrepData& run, CBulkFindUniqueData& part, const CBulkFindItems& items)
{
    const char16_t* const text = part.m_pText;
    const int64_t n = int64_t(part.m_nLength);
    const char16_t* const end = text + n;
    const char16_t* const limit = text + part.m_nLimit;

    // The lower-cased copy, only for the ignore-case lists.
    std::unique_ptr<char16_t[]> lowerBuf;
    const char16_t* lower = text;
    if (!items.m_pLists[1].empty() || !items.m_pLists[3].empty()) {
        lowerBuf.reset(new (std::nothrow) char16_t[size_t(n) + 64]);
        if (!lowerBuf)
            return ov::E_OUTOFMEMORY;
        MakeLowerFast(text, lowerBuf.get(), long(n));
        lower = lowerBuf.get();
    }
    const bool special = (part.m_pRegexes && !part.m_pRegexes->empty()) ||
                         (part.m_pNumRanges && !part.m_pNumRanges->empty());

    CGrepScanView<char16_t> view;
    view.m_pText = text;
    view.m_nSearched = n;
    view.m_nAdvance = part.m_nLimit;
    view.m_bEndsAtBreak = !part.m_bLastPart || part.m_bEndsLine;
    view.m_nLine = uint64_t(part.m_nLine);
    view.m_pCounted = text;
    view.m_nCodePage = part.m_File.m_nCodePage;
    view.m_pFile = &part.m_File;
    view.m_pFrequency = run.m_pFrequencyTexts ? &part.m_Frequency : nullptr;
    view.m_Context = part.m_Context;

    auto scan = [&]() -> ov::HRESULT {
        const char16_t* q = text;
        int64_t from = part.m_nStart;
        while (q + from < limit) {
            const char16_t* e = NextCrLfW(q + from, end);
            if (!e)
                e = end;
            CBulkMatch match;
            const int32_t len = int32_t(e - q);
            const char16_t* lowerLine = lower + (q - text);
            const int hr = special ? BulkFindNextInLine(int32_t(from), q, lowerLine, len, items, part.m_pRegexes,
                                                        part.m_pNumRanges, match)
                                   : BulkFindNextPlainInLine(int32_t(from), q, lowerLine, len, items, match);
            if (hr < 0)
                return hr;
            if (hr == 1 || q + match.m_nIndex >= limit) {
                if (e >= end)
                    return 0;
                q = PastBreak(e, end);
                from = 0;
                continue;
            }
            const char16_t* resume = nullptr;
            ov::HRESULT status = 1;
            if (grep_scan::ReportMatch(run, view, q + match.m_nIndex, match.m_nLength, resume, status) ==
                grep_scan::Next::Stop)
                return status;
            if (run.m_bCancel.load(std::memory_order_relaxed))
                return ov::E_ABORT;
            // The rest of the line is searched from the resume position within the whole
            // line: the word tests and the anchors see the units before it.
            if (resume >= e) {
                if (e >= end)
                    return 0;
                q = PastBreak(e, end);
                from = 0;
            } else {
                from = resume - q;
            }
        }
        return 0;
    };
    const ov::HRESULT hr = scan();
    part.m_nFound = view.m_nFound;
    part.m_nResume = view.m_nFound ? view.m_nResume : 0;
    part.m_bCrossing = view.m_bCrossing;
    return hr;
}

ov::HRESULT CDocCore::ThreadBulkFindInFile(CGrepData& run, CBulkFindUniqueData& part, const CBulkFindItems& items)
{
    ov::HRESULT status = 1;
    CPartItems own;
    auto body = [&] {
        if (run.m_pBulkSeams && run.m_pBulkSeams->m_pfnPartHook)
            run.m_pBulkSeams->m_pfnPartHook(run, part.m_nIndex);
        // Compiled expressions are never shared between parts.
        for (const CReplaceItem& item : *items.m_pRegexItems) {
            const std::u16string find(item.m_pszFind, size_t(std::max(item.m_nFind, 0)));
            uint32_t compiled = 0;
            CRegex* regex = NewRegexItemHost(item.m_nFlags, find.c_str(), compiled);
            if (!regex) {
                status = static_cast<ov::HRESULT>(compiled ? compiled : StatusInvalidRegex);
                return;
            }
            own.m_regexes.push_back(regex);
        }
        if (!items.m_pNumRangeItems->empty()) {
            const CNumberLocale locale = FrameNumberLocale();
            for (const CReplaceItem& item : *items.m_pNumRangeItems) {
                const std::u16string find(item.m_pszFind, size_t(std::max(item.m_nFind, 0)));
                auto range = std::make_unique<CNumRange>();
                if (range->ParseStringChars(find.c_str(), locale.m_wchDec, locale.m_wchThousand, item.m_nFlags) ==
                    0) {
                    status = StatusGrepBadRange;
                    return;
                }
                own.m_ranges.push_back(range.get());
                own.m_owned.push_back(std::move(range));
            }
        }
        part.m_pRegexes = &own.m_regexes;
        part.m_pNumRanges = &own.m_ranges;
        status = ThreadBulkFindInFile2(run, part, items);
    };
    if (!ov::CallCatchNoMemory(body)) {
        // The other parts stop at their next match.
        run.m_bCancel.store(true, std::memory_order_relaxed);
        status = ov::E_OUTOFMEMORY;
    }
    part.m_pRegexes = nullptr;
    part.m_pNumRanges = nullptr;
    return status;
}

ov::HRESULT CDocCore::BulkFindInFile(CGrepData& run, CGrepScanView<char16_t>& view, const CBulkFindItems& items)
{
    const char16_t* const text = view.m_pText;
    const int64_t searched = view.m_nSearched;
    const int64_t limit = std::min(view.m_nAdvance, searched);
    const int64_t from = std::min(view.m_nFrom, searched);
    if (from >= limit)
        return 1;
    // The parts begin at the line start of the search start, which is searched from there.
    const char16_t* before = grep_scan::LastBreak(text, text + from);
    const int64_t base = before ? before + 1 - text : 0;
    const int64_t length = searched - base;

    const CGrepBulkSeams* seams = run.m_pBulkSeams;
    const int64_t partUnits = seams && seams->m_nPartUnits > 0 ? seams->m_nPartUnits : GrepBulkPartUnits;
    const int32_t threads = std::max(seams && seams->m_nThreads > 0 ? seams->m_nThreads : g_nMaxThread, 1);
    int64_t n = 1;
    // Under a match limit the view is one part: parts searched at once would each spend the
    // whole budget, and which matches are kept would no longer follow the text's order.
    if (length >= partUnits && threads >= 2 && run.m_nMaxFound == 0) {
        n = std::min<int64_t>(threads, length / partUnits + 1);
        n = std::min<int64_t>(n, GrepBulkMostParts);
        if (n >= 2 && !items.m_bInline && !CanReadFileInParallel())
            n = 1;
    }
    const bool countLines = grep_scan::CountsLines(run);
    // The file loop's carry of the lines shown whole or in part across views (null in the
    // formats that show no line's text): the part that begins at the view's start shows its
    // lines through it; the last part, searched at the same time, through one of its own,
    // whose kept line or part is the view's once the parts ended.
    CGrepLineCarry<char16_t>* const carry = view.m_Context.m_pCarry;
    CGrepLineCarry<char16_t> lastCarry;

    // The parts in text order; their addresses stay while the tasks run.
    std::list<CBulkFindUniqueData> parts;
    CDocProgress* progress = run.m_pRunSeams && run.m_pRunSeams->m_pProgress ? run.m_pRunSeams->m_pProgress
                                                                            : GetProgress();
    const int64_t foundBefore = run.m_nFound.load(std::memory_order_relaxed);
    ov::HRESULT combined = 1;
    bool cancelled = false;
    {
        CGrepPass pass(run.m_pRunSeams ? run.m_pRunSeams->m_nWaitStepNs : 0, &run.m_bCancel);
        std::vector<ov::HRESULT> inlineStatuses;
        const int64_t nominal = std::max<int64_t>(length / n, 1);
        int64_t start = base;
        int64_t line = int64_t(view.m_nLine);
        const char16_t* counted = view.m_pCounted ? view.m_pCounted : text;
        for (int32_t k = 0; start < limit; ++k) {
            int64_t stop = searched;
            if (k + 1 < n && start + nominal < searched) {
                const char16_t* e = NextCrLfW(text + start + nominal, text + searched);
                stop = e ? PastBreak(e, text + searched) - text : searched;
            }
            if (countLines && text + start > counted) {
                line += GrepCountLinesW(text, counted, text + start);
                counted = text + start;
            }
            parts.emplace_back(&run.m_Heap, view.m_pFile->m_pszPath);
            CBulkFindUniqueData& part = parts.back();
            part.m_pText = text + start;
            part.m_nLength = uint64_t(stop - start);
            part.m_nStart = k == 0 ? from - base : 0;
            part.m_nLimit = std::min(limit, stop) - start;
            part.m_bLastPart = stop >= searched;
            part.m_bEndsLine = view.m_bLast || view.m_bEndsAtBreak;
            part.m_nIndex = k;
            part.m_nLine = line;
            part.m_File.m_nCodePage = view.m_nCodePage;
            ShowPartAgainstView(part, view, carry && part.m_bLastPart ? &lastCarry : nullptr);
            CBulkFindUniqueData* p = &part;
            if (items.m_bInline)
                inlineStatuses.push_back(ThreadBulkFindInFile(run, *p, items));
            else
                pass.Start([this, &run, p, &items] { return ThreadBulkFindInFile(run, *p, items); });
            start = stop;
        }
        if (!items.m_bInline)
            run.m_nThreads = std::max<int32_t>(run.m_nThreads, int32_t(parts.size()));
        // Between wait steps: progress, and the user's cancel (the parts' counts are read
        // only after they ended).
        auto step = [&] {
            if (!progress || cancelled || items.m_bInline)
                return;
            if (!UpdateDocProgress(progress, foundBefore, 0)) {
                cancelled = true;
                run.m_bCancel.store(true, std::memory_order_relaxed);
            }
        };
        const std::vector<ov::HRESULT> statuses = items.m_bInline ? inlineStatuses : pass.WaitAll(step);
        // A failure of a part outranks the cancel it caused in the others.
        for (const ov::HRESULT s : statuses) {
            if (s < 0 && (combined >= 0 || (combined == ov::E_ABORT && s != ov::E_ABORT)))
                combined = s;
            else if (s == 0 && combined >= 0)
                combined = 0;
        }
        if (cancelled && combined >= 0)
            combined = ov::E_ABORT;
    }

    // Format 1: the first part with a line gives the file's one line.
    const bool namesOnly = run.m_nOutputFormat == GrepFormat::FileNamesOnly;
    bool kept = false;
    int64_t found = 0;
    for (CBulkFindUniqueData& part : parts) {
        if (namesOnly && (kept || part.m_File.m_Results.m_nCount == 0))
            continue;
        kept = kept || part.m_File.m_Results.m_nCount != 0;
        found += namesOnly ? std::min<int64_t>(part.m_nFound, 1) : part.m_nFound;
        view.m_pFile->m_Results.Splice(part.m_File.m_Results);
        if (view.m_pFrequency)
            view.m_pFrequency->insert(view.m_pFrequency->end(), part.m_Frequency.begin(), part.m_Frequency.end());
        if (part.m_nFound) {
            view.m_nResume = (part.m_pText - text) + part.m_nResume;
            view.m_bHadMatch = true;
        }
    }
    const CBulkFindUniqueData& last = parts.back();
    if (carry && last.m_Context.m_pCarry == &lastCarry)
        KeepForNextView(*carry, lastCarry, last.m_pText - text);
    view.m_bCrossing = view.m_bCrossing || last.m_bCrossing;
    if (countLines) {
        view.m_nLine = uint64_t(last.m_nLine);
        view.m_pCounted = last.m_pText;
    }
    view.m_nFound = found;
    if (combined < 0)
        return combined;
    if (namesOnly && found)
        return 0;
    if (run.m_nMaxFound != 0 && run.m_nFound.load(std::memory_order_relaxed) + found >= run.m_nMaxFound)
        return StatusGrepMatchLimit;
    return 1;
}
