// The line sort driver: every criterion is one pass over an order of the items (position
// -> item), least significant first; the lines move once, at the end, by one gather; the
// line ends the new order split are repaired and the whole step is one undo record.
#include "core/document/sort/sort_doc.h"

#include "core/document/csv/column_arguments.h"
#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/document/sort/key_count.h"
#include "core/document/sort/key_ipv4.h"
#include "core/document/sort/key_ipv6.h"
#include "core/document/sort/key_number.h"
#include "core/document/sort/key_occurrence.h"
#include "core/document/sort/key_pass.h"
#include "core/document/sort/key_text.h"
#include "core/document/sort/sort_random.h"
#include "core/document/sort/sort_records.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/lines/sel_check.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/random_seed.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using namespace ov::sortdoc;

namespace {

constexpr int32_t ProgressInterval = 1000000;

/// The end of the lines a request over start..end moves: the end line takes part when the
/// end stands inside it. end.y was checked against the line count.
int64_t RequestRangeEnd(CPointU end)
{
    return end.x != 0 ? end.y + 1 : end.y;
}

/// Frees pages on every way out.
struct CPages {
    void* p = nullptr;
    ~CPages() { ov::FreePages(p); }
};

/// The arenas of a pass's text keys, kept until its keys are sorted.
struct CKeyHeaps {
    std::vector<CMyHeap2Base*> list;
    ~CKeyHeaps()
    {
        for (CMyHeap2Base* heap : list)
            delete heap;
    }
};

/// The items of one sort and the order the passes make of them.
struct CSortRun {
    CSortItems items;
    std::vector<int64_t> lines;
    std::vector<int64_t> order;
    bool reversed = false;
};

/// The multi-selection fits line-wise sorting: one line each, one a line, inside the
/// range, from the bottom of the document to the top.
ov::HRESULT CheckSortSelections(const std::vector<CSel>& sels, int64_t first, int64_t end)
{
    const int32_t fit = CheckSelArray<true, false>(sels);
    if (fit < 0)
        return fit;
    for (size_t k = 0; k < sels.size(); ++k) {
        const int64_t line = sels[k].m_nStartLine;
        if (line < first || line >= end || (k > 0 && line >= sels[k - 1].m_nStartLine))
            return E_SORT_FAIL;
    }
    return 0;
}

/// One keyed pass: the keys of every item, their positions in the current order as
/// indexes, a stable key sort, and the composed order.
template <class TKey>
ov::HRESULT SortDocByKey(CDocCore* doc, CDocProgress* progress, const CSortInfo& c, uint32_t flags,
                      const char16_t* locale, int64_t first, int64_t end, const std::vector<CSel>* sels,
                      CSortRun& run, int32_t* threads, bool failAfterSort, const std::u16string* ref = nullptr)
{
    const int64_t n = run.items.count;
    CPages keys;
    keys.p = ov::AllocPages(uint64_t(n) * sizeof(TKey));
    if (!keys.p)
        return E_SORT_NO_MEMORY;
    TKey* k = static_cast<TKey*>(keys.p);
    CKeyHeaps heaps;
    int32_t parts = 0;
    const CSortKeySeams* seams = doc->m_pSortSeams ? doc->m_pSortSeams->pKeySeams : nullptr;
    ov::HRESULT status = 0;
    if constexpr (std::is_same_v<TKey, HASH_INFO256_COUNT>)
        status = SortDocOccurrenceKeys(doc, k, progress, c.m_nColumn, flags, first, end, sels, &parts, seams);
    else
        status = SortDocExtractKeys<TKey>(doc, k, progress, c.m_nColumn, flags, locale, first, end, sels,
                                          &heaps.list, &parts, ref ? ref->c_str() : nullptr,
                                          ref ? int32_t(ref->size()) : 0, seams);
    if (threads)
        *threads = std::max(*threads, parts);
    if (progress && progress->m_bCancel)
        return E_SORT_ABORT;
    if (ov::Failed(status))
        return status;
    // Ties keep the order of the passes before: the key of item j (record j of the pass)
    // takes as its index the item's position in the current order.
    const CSortLoopTuning tuning = doc->m_pSortSeams ? doc->m_pSortSeams->tuning : CSortLoopTuning{};
    SortForBlocks(n, SortLoopBlock(n, tuning), tuning, [&](int64_t a, int64_t b) {
        for (int64_t p = a; p < b; ++p)
            k[run.order[size_t(p)]].index = p;
    });
    if (progress) {
        progress->NextStage(0);
        progress->EnableCancel(false, true);
    }
    // Occurrence keys: every digest becomes the count of its run before the final sort.
    if constexpr (std::is_same_v<TKey, HASH_INFO256_COUNT>) {
        // The records leave it in digest order; the final sort's ties go by index.
        if (SortDocOccurrenceCount(k, k + n, flags, parts, progress) < 0) {
            if (progress)
                progress->EnableCancel(true, true);
            return E_SORT_NO_MEMORY;
        }
    }
    status = SortKeysOnPool<TKey>(k, k + n, flags | ov::ovSortStable, locale, progress);
    if (progress)
        progress->EnableCancel(true, true);
    if (ov::Failed(status))
        return status;
    if (failAfterSort)
        return doc->m_pSortSeams->nFailStatus;
    std::vector<int64_t> composed(static_cast<size_t>(n));
    SortForBlocks(n, SortLoopBlock(n, tuning), tuning, [&](int64_t a, int64_t b) {
        for (int64_t j = a; j < b; ++j)
            composed[size_t(j)] = run.order[size_t(k[j].index)];
    });
    run.order.swap(composed);
    return 0;
}

/// A text pass: binary order on UTF-8 keys; locale order on the locale's keys of ASCII
/// lines, or, when a line has none (or with string sort or symbols ignored), on UTF-16
/// keys compared through the locale. The first try has moved nothing when it gives up.
ov::HRESULT TextPass(CDocCore* doc, CDocProgress* progress, const CSortInfo& c, uint32_t flags,
                     const char16_t* locale, int64_t first, int64_t end, const std::vector<CSel>* sels,
                     CSortRun& run, int32_t* threads, bool failAfterSort)
{
    if (flags & ov::ovSortBinaryComparison)
        return SortDocByKey<LINE_STR8_F>(doc, progress, c, flags, locale, first, end, sels, run, threads,
                                         failAfterSort);
    if (!(flags & (ov::ovSortStringSort | ov::ovSortIgnoreSymbols))) {
        const ov::HRESULT status =
            SortDocByKey<LINE_STR8_F>(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort);
        if (status != ov::sortkey::E_KEY_NOT_KEYABLE)
            return status;
    }
    return SortDocByKey<LINE_STR>(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort);
}

uint32_t RandomSeed(const CDocCore* doc)
{
    if (doc->m_pSortSeams && doc->m_pSortSeams->bFixedSeed)
        return doc->m_pSortSeams->nSeed;
    return ReadRandomSeed32();
}

/// The reference text of a similarity key: the caret line's cell of the key's column, or
/// its whole text (empty when there is no caret line), lower-cased with ignore case.
std::u16string SimilarityReference(CDocCore* doc, const CSortInfo& c, uint32_t flags, const int64_t* caretLine)
{
    std::u16string ref;
    const int64_t line = caretLine ? *caretLine : -1;
    if (line >= 0 && line < doc->GetLineCount()) {
        if (c.m_nColumn < 0)
            ref = doc->RecordAt(line)->GetCString(doc);
        else
            ref = doc->GetCellTextString({c.m_nColumn, line}, flags);
    }
    if ((flags & ov::ovSortIgnoreCase) && !ref.empty())
        ::MakeLowerFast(ref.data(), ref.data(), long(ref.size()));
    return ref;
}

/// One pass of one criterion over the order. Reverse and random need no keys.
ov::HRESULT RunPass(CDocCore* doc, CDocProgress* progress, const CSortInfo& c, uint32_t flags, const char16_t* locale,
                    int64_t first, int64_t end, const std::vector<CSel>* sels, CSortRun& run, int32_t* threads,
                    bool failAfterSort, const int64_t* caretLine)
{
    const uint32_t kind = flags & KindMask;
    if (progress)
        progress->Start(ProgressInterval, run.items.count, MsgSorting, false);
    switch (kind) {
    case KindReverse:
        if (failAfterSort)
            return doc->m_pSortSeams->nFailStatus;
        std::reverse(run.order.begin(), run.order.end());
        return 0;
    case KindRandom: {
        if (failAfterSort)
            return doc->m_pSortSeams->nFailStatus;
        SortShuffleOrder(RandomSeed(doc), run.items.count, run.order);
        return 0;
    }
    case KindIPv4:
        return SortDocByKey<LINE_IPV4>(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort);
    case KindText:
        return TextPass(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort);
    case KindNumber:
    case KindDate:
        return SortDocByKey<LINE_DBL>(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort);
    case KindLength:
    case KindWords:
        return SortDocByKey<LINE_INT>(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort);
    case KindSimilarity: {
        std::u16string ref;
        try {
            ref = SimilarityReference(doc, c, flags, caretLine);
        } catch (const std::bad_alloc&) {
            return E_SORT_NO_MEMORY;
        }
        return SortDocByKey<LINE_INT>(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort,
                                   &ref);
    }
    case KindIPv6:
        return SortDocByKey<LINE_IPV6>(doc, progress, c, flags, locale, first, end, sels, run, threads, failAfterSort);
    case KindOccurrence:
        return SortDocByKey<HASH_INFO256_COUNT>(doc, progress, c, flags, locale, first, end, sels, run, threads,
                                             failAfterSort);
    default:
        return E_SORT_BAD_ARG;
    }
}

/// The rebuilt multi-selection: every selection moves with its line and keeps its span.
void SortDocRebuildSel(const std::vector<CSel>& sels, const CSortRun& run, std::vector<CSel>& out)
{
    const int64_t n = run.items.count;
    out.clear();
    out.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = n - 1 - i;  // position from the top
        CSel sel = sels[size_t(n - 1 - run.order[size_t(k)])];
        const int64_t line = run.items.Line(k);
        sel.m_nStartLine = sel.m_nEndLine = sel.m_nCaretLine = line;
        out.push_back(sel);
    }
}

/// The caret's line moves with its item: to the line of the item's new position.
void MoveCaret(const CSortRun& run, int64_t* caretLine)
{
    if (!caretLine)
        return;
    const int64_t n = run.items.count;
    int64_t item = -1;
    if (!run.items.lines) {
        if (*caretLine >= run.items.first && *caretLine < run.items.first + n)
            item = *caretLine - run.items.first;
    } else {
        const auto it = std::lower_bound(run.lines.begin(), run.lines.end(), *caretLine);
        if (it != run.lines.end() && *it == *caretLine)
            item = it - run.lines.begin();
    }
    if (item < 0)
        return;
    for (int64_t p = 0; p < n; ++p) {
        if (run.order[size_t(p)] == item) {
            *caretLine = run.items.Line(p);
            return;
        }
    }
}

/// Marks the records of [first, end) modified. When every line's text lies in memory (no
/// source file, no temporary line file) the stored place is dropped too; lines read from a
/// file or the line file keep their place and take the change mark alone, so the margin
/// shows the sorted lines changed on every storage.
void MarkSortedLinesModified(CDocCore* doc, int64_t first, int64_t end)
{
    if (end <= first)
        return;
    if (doc->m_File.IsOpen() || doc->UsesTempFile()) {
        doc->m_aLines.ForEachT<CStrLineSm, CStrLine>(first, end,
                                                     [](auto& rec) { rec.m_wFlags |= LineFlag::Changed; });
        return;
    }
    const CSortLoopTuning tuning = doc->m_pSortSeams ? doc->m_pSortSeams->tuning : CSortLoopTuning{};
    SortForBlocks(end - first, SortLoopBlock(end - first, tuning), tuning, [&](int64_t a, int64_t b) {
        for (int64_t y = first + a; y < first + b; ++y)
            doc->RecordAt(y)->MarkEdited(nullptr);
    });
    doc->m_bFileOrderIntact = 0;
    doc->InvalidateLayout();
}

/// The line whose line end the sort reads as another one: the document's last line, which
/// ends without a line break and is given one for the sort (line -1: none).
struct CGivenLineEnd {
    int64_t line = -1;
    uint8_t kind = 0;
};

/// Whether lines a and b read the same and show the same: the same units, line end (the
/// given line's as the kind it is given), bookmark and change marks.
bool LinesReadTheSame(CDocCore* doc, int64_t a, int64_t b, CGivenLineEnd given)
{
    if (a == b)
        return true;
    constexpr uint8_t Shown = LINE_END_MASK | LINE_BOOKMARK | LINE_CHANGED_BEFORE;
    const CStrLine* ra = doc->RecordAt(a);
    const CStrLine* rb = doc->RecordAt(b);
    const auto shown = [&](const CStrLine* r, int64_t y) {
        const uint8_t flags = r->m_byFlags & Shown;
        return y == given.line ? uint8_t((flags & ~LINE_END_MASK) | (given.kind & LINE_END_MASK)) : flags;
    };
    if (shown(ra, a) != shown(rb, b) || (ra->m_wFlags & LineFlag::Changed) != (rb->m_wFlags & LineFlag::Changed))
        return false;
    const int64_t length = doc->GetLineLength(a, false);
    if (length != doc->GetLineLength(b, false))
        return false;
    constexpr int64_t Stretch = 512;
    char16_t left[Stretch], right[Stretch];
    for (int64_t x = 0; x < length;) {
        const CLineTextSegment l = doc->GetLineTextSegment(a, uint64_t(x), left, Stretch);
        const CLineTextSegment r = doc->GetLineTextSegment(b, uint64_t(x), right, Stretch);
        if (l.m_nStatus != 0 || r.m_nStatus != 0 || l.m_cch <= 0 || l.m_cch != r.m_cch ||
            std::memcmp(left, right, size_t(l.m_cch) * sizeof(char16_t)) != 0)
            return false;
        x += l.m_cch;
    }
    return true;
}

/// Whether the step puts on every item's line a line that reads the same (a reversal of
/// lines that read the same backwards, an order, a random one too, that only swaps equal
/// lines): the text would stay as it is. A single item (or none) never moves.
bool StepKeepsTheText(CDocCore* doc, const CSortRun& run, const CLineOrderStep& step, CGivenLineEnd given)
{
    const int64_t n = run.items.count;
    // One line, or none, stays where it is whatever the order says.
    if (n < 2)
        return true;
    if (step.reverse) {
        for (int64_t k = 0; k < n / 2; ++k)
            if (!LinesReadTheSame(doc, run.items.Line(k), run.items.Line(n - 1 - k), given))
                return false;
        return true;
    }
    const auto keeps = [&](const auto& order) {
        for (int64_t k = 0; k < n; ++k)
            if (order[size_t(k)] != k &&
                !LinesReadTheSame(doc, run.items.Line(k), run.items.Line(order[size_t(k)]), given))
                return false;
        return true;
    };
    // The sort kept the order it drew from the seed when it needed one: the same places.
    if (step.random && int64_t(run.order.size()) == n)
        return keeps(run.order);
    if (step.random) {
        // The places the seed's draws will give the lines (memory short: a move).
        std::vector<int64_t> order;
        try {
            order.resize(size_t(n));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int64_t k = 0; k < n; ++k)
            order[size_t(k)] = k;
        SortShuffleOrder(step.seed, n, order);
        return keeps(order);
    }
    return int64_t(run.order.size()) == n && keeps(run.order);
}

/// Moves the records of a step on a pool task while this thread waits in 500 ms steps and
/// keeps the progress window alive; on this thread when no task can be made.
ov::HRESULT ApplyOnPool(CDocCore* doc, const CLineOrderStep& step, CDocProgress* progress)
{
    // Only the task's making may run out of memory here: once it runs, nothing allocates
    // before the wait (moving the lines a second time on this thread would sort them twice).
    // The loaded lines' list names lines by number: the lines that move leave it first
    // (on this thread, which owns the list).
    doc->LetGoLoadedLines(step.first, step.End());
    std::optional<ov::AsyncDetail::HANDLE<ov::HRESULT>> task;
    try {
        task.emplace(ov::RunAsync([doc, &step] { return doc->ApplyLineOrder(step, false); }));
    } catch (const std::bad_alloc&) {
        return doc->ApplyLineOrder(step, false);
    }
    while (!task->WaitFor(500'000'000))
        if (progress)
            progress->Show();
    return task->Get();
}

/// The progress object of one operation: the seam's, or a progress window's own.
struct CSortProgress {
    explicit CSortProgress(CDocCore* doc)
        : p(doc->m_pSortSeams && doc->m_pSortSeams->pProgress ? doc->m_pSortSeams->pProgress : &own)
    {
        p->m_nStartTime = SteadyMilliseconds();
        p->Begin(MsgSortProgress, nullptr, false, false, false);
    }
    ~CSortProgress() { p->End(); }
    CProgressDlg own;
    CDocProgress* p;
};

}  // namespace

/// Sorts [first, end) or the multi-selection by the criteria and moves the lines once.
/// adjustB: the last line of the document is in the range and was given a line end
/// (kind) before the sort; after it the line now last gets lastKind back. The step's
/// undo record is made unless the history is off. With nothingIsOne, lines already in the
/// order asked for (no line moved) give 1 and record nothing: the split CR/LF repair
/// follows a move only, so their line ends stay too.
static ov::HRESULT SortAndApply(CDocCore* doc, CDocProgress* progress, const std::vector<CSortInfo>& criteria,
                                const char16_t* locale, int64_t first, int64_t end, const std::vector<CSel>* sels,
                                std::vector<CSel>** outSels, int32_t* threads, int64_t* caretLine, bool adjustB,
                                uint8_t bKind, uint8_t lastKind, bool nothingIsOne = false)
{
    const CSortDocSeams* seams = doc->m_pSortSeams;
    // Keys read from a source file that changed under the document would be zeros or
    // foreign bytes: the sort fails before anything moves.
    const CSourceWatch watch(*doc);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    bool random = false;
    for (const CSortInfo& c : criteria)
        random = random || (c.m_dwFlags & KindMask) == KindRandom;
    // Random order shuffles the whole range; with other criteria over a multi-selection it
    // would sort lines the selections do not hold.
    if (sels && random && criteria.size() > 1)
        return E_SORT_BAD_ARG;
    const std::vector<CSel>* itemSels = random ? nullptr : sels;
    if (itemSels) {
        const ov::HRESULT fit = CheckSortSelections(*itemSels, first, end);
        if (fit < 0)
            return fit;
    }

    CSortRun run;
    if (itemSels) {
        const size_t n = itemSels->size();
        run.lines.resize(n);
        for (size_t k = 0; k < n; ++k)
            run.lines[k] = (*itemSels)[n - 1 - k].m_nStartLine;
        run.items = {n ? run.lines[0] : first, int64_t(n), run.lines.data()};
    } else {
        run.items = {first, end - first, nullptr};
    }
    const int64_t n = run.items.count;
    bool allReverse = true;
    for (const CSortInfo& c : criteria)
        allReverse = allReverse && (c.m_dwFlags & KindMask) == KindReverse;
    // One random order, or reversals only, move the records in place: no order is kept.
    const bool soleRandom = random && criteria.size() == 1;
    const bool inPlace = allReverse || soleRandom;
    const bool needOrder = !inPlace || caretLine || (outSels && itemSels);
    uint32_t seed = 0;
    try {
        if (needOrder) {
            run.order.resize(size_t(n));
            for (int64_t k = 0; k < n; ++k)
                run.order[size_t(k)] = k;
        }
    } catch (const std::bad_alloc&) {
        return E_SORT_NO_MEMORY;
    }

    if (progress) {
        // Two steps a criterion; an occurrence criterion counts before it sorts (four).
        int32_t stages = 0;
        for (const CSortInfo& c : criteria)
            stages += (c.m_dwFlags & KindMask) == KindOccurrence ? 4 : 2;
        progress->m_nStages = stages;
    }
    if (inPlace) {
        if (seams && seams->nFailCriterion >= 0 && size_t(seams->nFailCriterion) < criteria.size())
            return seams->nFailStatus;
        if (allReverse) {
            run.reversed = criteria.size() % 2 == 1;
            if (run.reversed && needOrder)
                std::reverse(run.order.begin(), run.order.end());
        } else {
            seed = RandomSeed(doc);
            if (needOrder)
                SortShuffleOrder(seed, n, run.order);
        }
    } else if (n >= 2) {
        // Least significant criterion first; nothing moves until every pass succeeded.
        for (size_t c = criteria.size(); c-- > 0;) {
            const bool fail = seams && seams->nFailCriterion == int32_t(c);
            // (A pass short of memory for its keys has moved nothing: the sort is refused.)
            ov::HRESULT status = E_SORT_NO_MEMORY;
            auto pass = [&] {
                status = RunPass(doc, progress, criteria[c], criteria[c].m_dwFlags, locale, first, end, itemSels, run,
                                 threads, fail, caretLine);
            };
            if (!ov::CallCatchNoMemory(pass))
                status = E_SORT_NO_MEMORY;
            if (status < 0) {
                if (progress && progress->m_bCancel)
                    status = E_SORT_ABORT;
                return status;
            }
        }
    }

    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    // The write phase cannot be cancelled: a cancel from here on is not looked at.
    if (progress) {
        progress->EnableCancel(false, true);
        progress->RestoreText();
    }
    if (seams && seams->onGather)
        seams->onGather(progress);
    // Short of memory for the step before anything moved: the sort is refused.
    std::shared_ptr<CLineOrderStep> step;
    auto build = [&] {
        step = std::make_shared<CLineOrderStep>();
        step->sortedBefore = doc->m_bSortedSinceSave;
        step->first = run.items.first;
        step->count = n;
        step->lines = run.lines;
        if (inPlace) {
            step->reverse = allReverse && run.reversed && n >= 2;
            step->random = soleRandom && n >= 2;
            step->seed = seed;
        } else {
            bool identity = true;
            for (int64_t k = 0; k < n && identity; ++k)
                identity = run.order[size_t(k)] == k;
            if (!identity || n < 2)
                step->SetOrder(run.order);
        }
        if (adjustB)
            step->before.push_back({end - 1, lastKind, bKind});
    };
    if (!ov::CallCatchNoMemory(build))
        return E_SORT_NO_MEMORY;
    bool moves = step->reverse || step->random || !step->order32.empty() || !step->order64.empty();
    // Lines that only change places with lines reading the same leave the text as it is:
    // nothing moves (the lines read before the source file is checked again).
    bool keepsText = false;
    auto compare = [&] {
        keepsText = StepKeepsTheText(doc, run, *step, adjustB ? CGivenLineEnd{end - 1, bKind} : CGivenLineEnd{});
    };
    if (nothingIsOne && moves && !ov::CallCatchNoMemory(compare))
        return E_SORT_NO_MEMORY;
    if (nothingIsOne && moves && keepsText) {
        if (const ov::HRESULT changed = watch.Check(); changed < 0)
            return changed;
        moves = false;
        step->reverse = false;
        step->random = false;
        step->order32.clear();
        step->order64.clear();
    }
    if (moves && !step->reverse && !step->random && seams && seams->bFailRecordBuffer)
        return E_SORT_NO_MEMORY;
    // The change marks of the range before anything moves: the step's Undo gives them back
    // (the command marks the range's lines afterwards where their text is in memory).
    std::vector<uint64_t> marks;
    if (!LineChangeBits(*doc, first, end, marks))
        return E_SORT_NO_MEMORY;
    step->marksFirst = first;
    step->marksEnd = end;
    // The gather: the record buffer is taken first, so a failure leaves the lines alone.
    if (moves) {
        const ov::HRESULT applied = ApplyOnPool(doc, *step, progress);
        if (ov::Failed(applied))
            return applied;
        // (On this thread: the other views follow their lines' text.)
        doc->TellLinesReordered(*step, false);
    } else if (adjustB) {
        doc->RecordAt(end - 1)->SetLineEnd(bKind);
    }
    // From here on the lines have moved: memory running out anywhere below drops the
    // history (the user is told) rather than leaving the sorted lines without their step or
    // raising out of the command; the lines keep the new order and are marked changed.
    // Line ends split by the new order, and the line now last gets the old last line's
    // kind back (a text that ended without a line break still does). Lines left where they
    // were keep their line ends: a CR line over an empty LF line the sort did not bring
    // together is the document's own text, and a sort that moves nothing changes nothing.
    auto fixEnds = [&] {
        if (moves)
            doc->FixSplitCrLf(first, end, &step->after);
    };
    bool whole = ov::CallCatchNoMemory(fixEnds);
    if (adjustB) {
        CStrLine* last = doc->RecordAt(end - 1);
        const CLineEndChange change{end - 1, last->GetLineEnd(), lastKind};
        last->SetLineEnd(lastKind);
        // (A sort that moved nothing needs no note: the text is as it was.)
        auto note = [&] { step->after.push_back(change); };
        whole = whole && ((nothingIsOne && !moves) || ov::CallCatchNoMemory(note));
    }
    // Already in order: nothing moved (the last line's end, given for the sort, is its own
    // again), so nothing is recorded and the history and the modified flag stay as they are.
    if (nothingIsOne && !moves)
        return 1;
    auto rebuildSels = [&] {
        if (outSels && itemSels) {
            if (!*outSels)
                *outSels = new std::vector<CSel>;
            SortDocRebuildSel(*itemSels, run, **outSels);
        } else if (outSels && sels && random) {
            if (!*outSels)
                *outSels = new std::vector<CSel>;
            (*outSels)->clear();
        }
    };
    if (!ov::CallCatchNoMemory(rebuildSels) && outSels && *outSels)
        (*outSels)->clear();
    if (needOrder)
        MoveCaret(run, caretLine);
    auto record = [&] {
        if (!marks.empty())
            doc->SaveHistoryRevision(first, end, first, marks);
        doc->SaveHistoryLineOrder(std::move(step), true);
    };
    const bool recorded = whole && ov::CallCatchNoMemory(record);
    if (!recorded)
        doc->GiveUpHistoryNoMemory();
    return 0;
}

ov::HRESULT CDocCore::SortDoc(CDocProgress* progress, int32_t column, uint32_t flags, const char16_t* locale,
                              int64_t first, int64_t end, const std::vector<CSel>* sels, std::vector<CSel>** outSels,
                              int32_t* threads, int64_t* caretLine)
{
    if (first < 0 || end > GetLineCount() || end < first)
        return E_SORT_BAD_ARG;
    const std::vector<CSortInfo> criteria{CSortInfo{column, flags}};
    return SortAndApply(this, progress, criteria, locale, first, end, sels, outSels, threads, caretLine, false, 0, 0);
}

ov::HRESULT CDocCore::OnSortColumn(const std::vector<CSortInfo>* criteria, CPointU& start, CPointU& end,
                                   int64_t* count, const char16_t* locale, const std::vector<CSel>* sels,
                                   std::vector<CSel>** outSels, const char16_t* separator, uint32_t combineOptions,
                                   int64_t* caretLine)
{
    if (!criteria || criteria->empty())
        return 1;
    // A key column is the whole line (-1) or, in a separated-values mode, a column the
    // document has.
    for (const CSortInfo& c : *criteria) {
        const ov::HRESULT refused = c.m_nColumn == -1 || (m_nCsvMode == 0 && c.m_nColumn >= 0)
                                        ? 0
                                        : CheckColumnArgument(*this, c.m_nColumn, u"Sort");
        if (refused < 0)
            return refused;
    }
    if (IsReading() || !InsideRestrict(end.y) || IsFilterApplied() || m_pMarkdown)
        return 1;
    // Before any text is taken for undo: lines of a source file that changed would be
    // zeros or foreign bytes.
    if (const ov::HRESULT changed = CheckSourceUnchanged(*this); changed < 0) {
        GetPrompt()->ShowErrorCode(changed, 0, 0x30);
        return changed;
    }
    // Duplicate removal and combining come with their own driver.
    if (separator || ((*criteria)[0].m_dwFlags & ovRemoveDuplicates))
        return OnSortDuplicates(*criteria, start, end, count, locale, sels, outSels, separator, combineOptions);
    const int64_t lineCount = GetLineCount();
    if (start.y < 0 || start.y >= lineCount || end.y < 0)
        return E_SORT_BAD_ARG;
    if (end.y >= lineCount)
        end = {GetLineLength(lineCount - 1, true), lineCount - 1};

    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    int32_t threads = 0;
    CSortProgress progress(this);
    // The engine moves lines: a record whose quoted cell holds a line break would be cut
    // apart, so such a table is refused before anything is taken or changed. The walk runs
    // under the sort's progress; its Stop changes nothing and is not told.
    if (const ov::HRESULT cut = RefuseRecordsOverLines(*this, start.y, RequestRangeEnd(end), progress.p); cut < 0) {
        GetPrompt()->ShowErrorCode(cut, 0, 0x30);
        return cut;
    }
    start.x = 0;

    bool adjustB = false;
    uint8_t bKind = 0, lastKind = LineEndNone;
    int64_t rangeEnd = end.y;
    if (end.x != 0) {
        if (end.y != lineCount - 1) {
            end = {0, end.y + 1};
            rangeEnd = end.y;
        } else {
            // The last line joins the range: it takes a line end for as long as it may
            // stand anywhere.
            adjustB = true;
            rangeEnd = end.y + 1;
            const CStrLine* above = end.y > 0 ? RecordAt(end.y - 1) : nullptr;
            bKind = above && above->GetLineEnd() != LineEndNone ? above->GetLineEnd() : m_byDefReturnType;
            lastKind = RecordAt(end.y)->GetLineEnd();
        }
    }
    if (end.y <= start.y)
        return 1;
    if (UsesTempFile())
        ReleasePendingLines();

    const ov::HRESULT status = SortAndApply(this, progress.p, *criteria, locale, start.y, rangeEnd, sels, outSels,
                                            &threads, caretLine, adjustB, bKind, lastKind, true);
    if (status < 0) {
        // Nothing moved: the document, its modified flag and its history are as before.
        GetPrompt()->ShowErrorCode(status, 0, 0x30);
        return status;
    }
    // Lines already in order: nothing done, nothing recorded, the modified flag as it was.
    if (status == 1)
        return 1;
    if (count)
        *count = 1;
    // The moved lines keep the start states of their old places until the view
    // recomputes them.
    if (CarriesCommentState())
        GetEditState().m_bColourChanged = true;
    MarkSortedLinesModified(this, start.y, rangeEnd);
    SetViewLines(0, GetLineCount(), -1, false);
    if (adjustB)
        end.x = GetLineLength(end.y, true);
    else
        end = end.y > start.y ? CPointU{GetLineLength(end.y - 1, true), end.y - 1} : CPointU{0, end.y};
    if (UsesTempFile())
        ReleasePendingLines();
    SetModifiedFlag(true);
    // The host's time status gets the elapsed time; the thread count has no place in it.
    time.Show(MsgSortDone, nullptr);
    return 0;
}

void CDocCore::FixSplitCrLf(int64_t first, int64_t end, std::vector<CLineEndChange>* changes)
{
    const int64_t n = GetLineCount();
    const int64_t from = std::max<int64_t>(first - 1, 0);
    const int64_t to = std::min<int64_t>(n - 3, end - 1);
    if (to < from)
        return;
    const CSortLoopTuning tuning = m_pSortSeams ? m_pSortSeams->tuning : CSortLoopTuning{};
    const std::vector<std::vector<int64_t>> hits = ScanSplitCrLf(*this, from, to, tuning);
    for (const std::vector<int64_t>& block : hits) {
        for (const int64_t p : block) {
            // The line above the range keeps its kind: the empty line below it takes CR+LF.
            const int64_t line = p < first ? p + 1 : p;
            CStrLine* rec = RecordAt(line);
            if (changes)
                changes->push_back({line, rec->GetLineEnd(), LineEndCrLf});
            rec->SetLineEnd(LineEndCrLf);
        }
    }
}

ov::HRESULT CDocCore::SortDocRandom(int64_t first, int64_t end, void* /*context*/)
{
    const uint32_t seed = RandomSeed(this);
    // The records move among themselves: their loaded text is let go first.
    LetGoLoadedLines(first, end);
    auto run = [&] { SortShuffleRecords(m_aLines, first, end, seed); };
    if (!ov::CallCatchNoMemory(run))
        return E_SORT_NO_MEMORY;
    if (m_aLines.m_pOrderIntact)
        m_aLines.m_pOrderIntact->store(0, std::memory_order_relaxed);
    m_bSortedSinceSave = true;
    return 0;
}
