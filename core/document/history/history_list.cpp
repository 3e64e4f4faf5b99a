#include "core/document/history/history_list.h"

#include "core/document/history/text_spare.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

bool (*g_pfnHistoryTextAllocFails)() = nullptr;

namespace {

/// The one spare block of the editing thread: its list, the block and its units.
struct CTextSpare {
    const void* list = nullptr;
    char16_t* block = nullptr;
    size_t units = 0;
};
thread_local CTextSpare t_spare;
/// Further blocks taken ahead of an edit that records its text in several pieces, in the
/// order the pieces are written; a block taken out leaves its entry empty (no block).
thread_local std::vector<CTextSpare> t_moreSpares;
/// The entries before it are empty: the pieces take their blocks in order, so a text of
/// many pieces finds its block at once.
thread_local size_t t_nFirstMoreSpare = 0;

/// The spare block when it belongs to `list` and holds `units`, taken out of the spare
/// (the further block next in order first, then the one spare, then the first of the
/// further blocks that holds the text: the pieces of a text take their blocks in order, so
/// none stays behind for a later piece that it cannot hold).
char16_t* TakeSpareFor(const void* list, size_t units)
{
    auto holds = [&](const CTextSpare& spare) { return spare.list == list && spare.block && spare.units >= units; };
    const bool next = t_nFirstMoreSpare < t_moreSpares.size() && holds(t_moreSpares[t_nFirstMoreSpare]);
    if (!next && holds(t_spare)) {
        char16_t* block = t_spare.block;
        t_spare = {};
        return block;
    }
    for (size_t i = t_nFirstMoreSpare; i < t_moreSpares.size(); ++i) {
        CTextSpare& spare = t_moreSpares[i];
        if (holds(spare)) {
            char16_t* block = spare.block;
            spare = {};
            while (t_nFirstMoreSpare < t_moreSpares.size() && !t_moreSpares[t_nFirstMoreSpare].block)
                ++t_nFirstMoreSpare;
            if (t_nFirstMoreSpare == t_moreSpares.size()) {
                t_moreSpares.clear();  // no allocation: the room stays
                t_nFirstMoreSpare = 0;
            }
            return block;
        }
    }
    return nullptr;
}

}  // namespace

CSel SelFromRecord(const CHistoryRecord& record)
{
    CSel sel;
    sel.m_nStartLine = record.topY;
    sel.m_nEndLine = record.bottomY;
    sel.m_nCaretLine = record.aux;
    sel.m_nStartPos = int32_t(record.topX);
    sel.m_nEndPos = int32_t(record.bottomX);
    sel.m_nCaretPos = int32_t(record.revision);
    sel.m_nExtra = -1;
    return sel;
}

int64_t CHistoryRecord::TextLength() const
{
    if (!string)
        return 0;
    if (HoldsTextLength() && aux > 0)
        return aux - 1;
    return int64_t(std::char_traits<char16_t>::length(string));
}

template <class THeap>
CHistoryListT<THeap>::~CHistoryListT()
{
    // The heap's own destructor destroys the handle; a borrowed one must survive it.
    if (m_bBorrowed)
        m_heap.m_hHeap = nullptr;
}

template <class THeap>
void CHistoryListT<THeap>::Clear()
{
    ++m_nClears;
    DropHistoryTextSpare(*this);
    DropRecords();
    if (!m_bBorrowed && m_nLoans == 0 && m_heap.m_hHeap) {
        ov::DestroyPrivateHeap(m_heap.m_hHeap);
        g_lHeapCount.fetch_sub(1);
        m_heap.m_hHeap = nullptr;
    }
}

template <class THeap>
bool CHistoryListT<THeap>::MoveAside(CAside& aside)
{
    if (aside.taken || m_bBorrowed || m_nLoans != 0)
        return false;
    DropHistoryTextSpare(*this);
    aside.clears = m_nClears;
    aside.trimmed = m_nTrimmed;
    aside.firstPlace = m_nFirstPlace;
    aside.cuts = m_nCuts;
    aside.highestEnd = m_nHighestEnd;
    aside.cutLog.swap(m_aCutLog);
    const uint64_t end = m_nFirstPlace + m_aRecords.size();
    aside.records.swap(m_aRecords);
    aside.heap = m_heap.m_hHeap;
    m_heap.m_hHeap = nullptr;
    aside.taken = true;
    // As DropRecords leaves the list: every place so far lies below the new first one.
    ++m_nClears;
    m_nFirstPlace = std::max<uint64_t>(end, m_nHighestEnd) + 1;
    CHistoryRecords().swap(m_aRecords);
    return true;
}

template <class THeap>
bool CHistoryListT<THeap>::PutBack(CAside& aside)
{
    if (!aside.taken)
        return false;
    if (m_nLoans != 0 || m_bBorrowed) {
        FreeAside(aside);
        Clear();
        return false;
    }
    Clear();
    m_aRecords.swap(aside.records);
    CHistoryRecords().swap(aside.records);
    m_heap.m_hHeap = aside.heap;
    aside.heap = nullptr;
    m_nClears = aside.clears;
    m_nTrimmed = aside.trimmed;
    m_nFirstPlace = aside.firstPlace;
    // A mark taken while the list was set aside lies past the end put back: it finds no place.
    m_nCuts = std::max(m_nCuts, aside.cuts);
    m_nHighestEnd = std::max(m_nHighestEnd, aside.highestEnd);
    m_aCutLog.swap(aside.cutLog);
    std::vector<CCut>().swap(aside.cutLog);
    aside.taken = false;
    return true;
}

template <class THeap>
void CHistoryListT<THeap>::FreeAside(CAside& aside)
{
    if (aside.heap) {
        ov::DestroyPrivateHeap(aside.heap);
        g_lHeapCount.fetch_sub(1);
        aside.heap = nullptr;
    }
    CHistoryRecords().swap(aside.records);
    std::vector<CCut>().swap(aside.cutLog);
    aside.taken = false;
}

template <class THeap>
bool CHistoryListT<THeap>::IncReserve(uint64_t n)
{
    const uint64_t size = m_aRecords.size();
    const uint64_t want = std::min<uint64_t>(size + n, HistoryRecordLimit);
    if (m_aRecords.capacity() >= want)
        return true;
    auto grow = [&] { m_aRecords.reserve(size_t(want)); };
    if (!ov::CallCatchNoMemory(grow))
        return false;
    // The room is for records about to be appended: a large one is faulted in on the
    // workers now rather than page by page under the appends.
    ov::PrefaultPages(m_aRecords.data() + size, (want - size) * sizeof(CHistoryRecord));
    return true;
}

template <class THeap>
void CHistoryListT<THeap>::Reserve()
{
    const uint64_t pending = m_nPendingReserve;
    m_nPendingReserve = 0;
    if (pending <= m_aRecords.capacity())
        return;
    IncReserve(pending - m_aRecords.size());
}

template <class THeap>
void CHistoryListT<THeap>::Append(const CHistoryRecord& record)
{
    if (m_nPendingReserve && m_aRecords.size() == m_aRecords.capacity())
        Reserve();
    m_aRecords.push_back(record);
}

template <class THeap>
int64_t CHistoryListT<THeap>::TextUnits(const char16_t* text, int64_t n)
{
    if (!text)
        return 0;
    return n > 0 ? n : int64_t(std::char_traits<char16_t>::length(text));
}


template <class THeap>
char16_t* CHistoryListT<THeap>::CopyText(const char16_t* text, int64_t n)
{
    n = TextUnits(text, n);
    if (n == 0)
        return nullptr;
    if (uint64_t(n) >= (uint64_t(1) << 61))
        ov::RaiseBadSize();
    auto* copy = g_pfnHistoryTextAllocFails && g_pfnHistoryTextAllocFails()
                     ? nullptr
                     : static_cast<char16_t*>(m_heap.Alloc(size_t(n + 1) * sizeof(char16_t)));
    if (!copy)
        ov::RaiseNoMemory();
    // A large text lands in fresh pages: they are faulted in on the workers first.
    ov::PrefaultPages(copy, uint64_t(n + 1) * sizeof(char16_t));
    std::memcpy(copy, text, size_t(n) * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

template <class THeap>
void CHistoryListT<THeap>::FreeText(char16_t* text)
{
    if (text && text != NULL_STR && m_heap.m_hHeap)
        ov::PrivateHeapFree(m_heap.m_hHeap, text);
}

namespace {

/// Records dropped at once from which the texts among them are looked for on the parallel
/// loop, and the most blocks that search cuts them into.
constexpr size_t ParallelTruncateRecords = 0x10000;
constexpr size_t TruncateBlocks = 2048;

bool HoldsOwnText(const CHistoryRecord& record)
{
    return record.string && record.string != NULL_STR;
}

}  // namespace

template <class THeap>
void CHistoryListT<THeap>::Truncate(size_t keep)
{
    const size_t size = m_aRecords.size();
    if (keep >= size)
        return;
    // Without a heap no record holds a text of it.
    if (m_heap.m_hHeap) {
        const CHistoryRecord* const records = m_aRecords.data();
        const size_t n = size - keep;
        if (n < ParallelTruncateRecords || ParallelSortDetail::TeamThreads() < 2 || g_nMaxThread < 2) {
            for (size_t i = keep; i < size; ++i)
                FreeText(records[i].string);
        } else {
            // Most records of a long run hold no text of their own: the blocks that hold
            // any are found on the parallel loop, and only their texts are freed here.
            const size_t block = std::max(ParallelTruncateRecords / 16, (n + TruncateBlocks - 1) / TruncateBlocks);
            const size_t blocks = (n + block - 1) / block;
            bool holds[TruncateBlocks];
            ParallelSortDetail::ParallelFor<size_t>(blocks, 1, [&](size_t b) {
                const size_t end = std::min(size, keep + (b + 1) * block);
                holds[b] = std::any_of(records + keep + b * block, records + end, HoldsOwnText);
            });
            for (size_t b = 0; b < blocks; ++b) {
                const size_t end = std::min(size, keep + (b + 1) * block);
                for (size_t i = keep + b * block; holds[b] && i < end; ++i)
                    FreeText(records[i].string);
            }
        }
    }
    NoteCut(keep);
    m_aRecords.resize(keep);
}

template <class THeap>
void CHistoryListT<THeap>::DropOldest(size_t n, EDropFor why)
{
    n = std::min(n, m_aRecords.size());
    if (n == 0)
        return;
    // Without memory to hold them aside, they go for good.
    if (m_nHolding > 0 && why == EDropFor::RecordLimit && HoldOldest(n))
        return;
    // Dropped for good, they leave a gap the drops held before can never go back across.
    LoseHeld();
    for (size_t i = 0; i < n; ++i)
        FreeText(m_aRecords[i].string);
    m_aRecords.erase(m_aRecords.begin(), m_aRecords.begin() + ptrdiff_t(n));
    m_nTrimmed += n;
    m_nFirstPlace += n;
    // Cuts that left a place below the first record's are one cut for every mark still in
    // the list (the latest of them: every mark older than one of them is older than it).
    size_t below = 0;
    while (below < m_aCutLog.size() && m_aCutLog[below].lowest < m_nFirstPlace)
        ++below;
    if (below > 1) {
        m_aCutLog[below - 1].lowest = m_nFirstPlace - 1;
        m_aCutLog.erase(m_aCutLog.begin(), m_aCutLog.begin() + ptrdiff_t(below - 1));
    } else if (below == 1) {
        m_aCutLog[0].lowest = m_nFirstPlace - 1;
    }
}

template <class THeap>
bool CHistoryListT<THeap>::HoldOldest(size_t n)
{
    // The cut log's entries below the new first place fold into one, as DropOldest folds
    // them; the drop keeps them as they were.
    size_t below = 0;
    while (below < m_aCutLog.size() && m_aCutLog[below].lowest < m_nFirstPlace + n)
        ++below;
    bool held = false;
    auto hold = [&] {
        CHeldDrop drop;
        drop.records.assign(m_aRecords.begin(), m_aRecords.begin() + ptrdiff_t(n));
        drop.folded.assign(m_aCutLog.begin(), m_aCutLog.begin() + ptrdiff_t(below));
        drop.firstPlace = m_nFirstPlace + n;
        drop.clears = m_nClears;
        m_aHeld.push_back(std::move(drop));
        held = true;
    };
    if (!ov::CallCatchNoMemory(hold))
        return false;
    m_aRecords.erase(m_aRecords.begin(), m_aRecords.begin() + ptrdiff_t(n));
    m_nTrimmed += n;
    m_nFirstPlace += n;
    if (below > 1)
        m_aCutLog.erase(m_aCutLog.begin(), m_aCutLog.begin() + ptrdiff_t(below - 1));
    if (below >= 1)
        m_aCutLog[0].lowest = m_nFirstPlace - 1;
    return held;
}

template <class THeap>
void CHistoryListT<THeap>::FreeHeld(size_t from)
{
    for (size_t k = from; k < m_aHeld.size(); ++k) {
        // A clear since destroyed the heap the texts were in (or keeps a borrowed one whole).
        if (!m_aHeld[k].lost && m_aHeld[k].clears == m_nClears)
            for (const CHistoryRecord& record : m_aHeld[k].records)
                FreeText(record.string);
    }
    m_aHeld.erase(m_aHeld.begin() + ptrdiff_t(std::min(from, m_aHeld.size())), m_aHeld.end());
}

template <class THeap>
void CHistoryListT<THeap>::LoseHeld()
{
    // The drops stay counted (a hold's start names the same one still) with nothing in them.
    for (CHeldDrop& drop : m_aHeld) {
        if (drop.lost)
            continue;
        if (drop.clears == m_nClears)
            for (const CHistoryRecord& record : drop.records)
                FreeText(record.string);
        CHistoryRecords().swap(drop.records);
        std::vector<CCut>().swap(drop.folded);
        drop.lost = true;
    }
}

template <class THeap>
void CHistoryListT<THeap>::LetGoHeld(size_t from)
{
    FreeHeld(from);
    EndHold();
}

template <class THeap>
void CHistoryListT<THeap>::EndHold()
{
    if (m_nHolding > 0)
        --m_nHolding;
    if (m_nHolding == 0)
        FreeHeld(0);
}

template <class THeap>
void CHistoryListT<THeap>::PutBackDropped(size_t from)
{
    while (m_aHeld.size() > from) {
        CHeldDrop& drop = m_aHeld.back();
        const size_t n = drop.records.size();
        // The folded entry of the cut log is the first one still: later cuts lie above it.
        const bool fits = !drop.lost && drop.clears == m_nClears && drop.firstPlace == m_nFirstPlace &&
                          (drop.folded.empty() || (!m_aCutLog.empty() && m_aCutLog[0].lowest == m_nFirstPlace - 1 &&
                                                   m_aCutLog[0].cuts == drop.folded.back().cuts));
        // The room both need is made before anything changes: once it is there, the
        // insertions below cannot fail, so the list is put back whole or left as it was.
        bool room = false;
        auto makeRoom = [&] {
            m_aRecords.reserve(m_aRecords.size() + n);
            if (!drop.folded.empty())
                m_aCutLog.reserve(m_aCutLog.size() + drop.folded.size() - 1);
            room = true;
        };
        if (!fits || !ov::CallCatchNoMemory(makeRoom) || !room) {
            // This drop and the older ones cannot go back: they go for good.
            FreeHeld(from);
            break;
        }
        m_aRecords.insert(m_aRecords.begin(), drop.records.begin(), drop.records.end());
        if (!drop.folded.empty()) {
            m_aCutLog[0] = drop.folded.back();
            m_aCutLog.insert(m_aCutLog.begin(), drop.folded.begin(), drop.folded.end() - 1);
        }
        m_nFirstPlace -= n;
        m_nTrimmed -= std::min<uint64_t>(m_nTrimmed, n);
        m_aHeld.pop_back();
    }
    EndHold();
}

template <class THeap>
void CHistoryListT<THeap>::DropRecords()
{
    // Every place so far (the end now, or one a cut left behind) lies below the new first
    // record's: no mark taken before is found.
    m_nFirstPlace = std::max<uint64_t>(m_nFirstPlace + m_aRecords.size(), m_nHighestEnd) + 1;
    std::vector<CCut>().swap(m_aCutLog);
    CHistoryRecords().swap(m_aRecords);
}

template <class THeap>
void CHistoryListT<THeap>::NoteCut(size_t keep)
{
    if (keep >= m_aRecords.size())
        return;
    ++m_nCuts;
    m_nHighestEnd = std::max<uint64_t>(m_nHighestEnd, m_nFirstPlace + m_aRecords.size());
    const uint64_t lowest = m_nFirstPlace + keep;
    // A cut to a place no higher than an earlier one's is the lowest for every mark the
    // earlier one was: it stands for both.
    while (!m_aCutLog.empty() && m_aCutLog.back().lowest >= lowest)
        m_aCutLog.pop_back();
    auto note = [&] { m_aCutLog.push_back({m_nCuts, lowest}); };
    if (ov::CallCatchNoMemory(note))
        return;
    if (!m_aCutLog.empty()) {
        // Without memory for the entry the last one stands for both cuts, with the lower
        // place: a mark it finds is taken as gone down to there (a few too many at most,
        // never one too few), and the marks below it, an operation's own checkpoints among
        // them, are still found.
        CCut& last = m_aCutLog.back();
        last = {m_nCuts, std::min(last.lowest, lowest)};
        return;
    }
    // Without any entry every mark is taken as gone: the first record's place moves past
    // them (nothing is lost but the marks' certainty).
    m_nFirstPlace = m_nHighestEnd + 1;
}

template <class THeap>
void CHistoryListT<THeap>::ReserveCuts(size_t n)
{
    if (m_aCutLog.capacity() - m_aCutLog.size() >= n)
        return;
    auto grow = [&] { m_aCutLog.reserve(m_aCutLog.size() + std::max(n, m_aCutLog.size())); };
    (void)ov::CallCatchNoMemory(grow);
}

template <class THeap>
size_t CHistoryListT<THeap>::IndexOf(const CHistoryMark& mark) const
{
    if (mark.m_nPlace < m_nFirstPlace || mark.m_nPlace - m_nFirstPlace > m_aRecords.size())
        return Gone;
    const auto later = std::upper_bound(m_aCutLog.begin(), m_aCutLog.end(), mark.m_nCuts,
                                        [](uint64_t cuts, const CCut& cut) { return cuts < cut.cuts; });
    if (later != m_aCutLog.end() && later->lowest < mark.m_nPlace)
        return Gone;
    return size_t(mark.m_nPlace - m_nFirstPlace);
}

template class CHistoryListT<CHistoryHeap>;

char16_t* TakeHistoryTextBlock(CHistoryList& list, size_t units)
{
    if (units == 0 || units >= (size_t(1) << 61))
        return nullptr;
    void* block = nullptr;
    auto take = [&] {
        if (!(g_pfnHistoryTextAllocFails && g_pfnHistoryTextAllocFails()))
            block = list.m_heap.Alloc(units * sizeof(char16_t));
    };
    if (!ov::CallCatchNoMemory(take))
        return nullptr;
    return static_cast<char16_t*>(block);
}

void MakeHistoryTextSpare(CHistoryList& list, char16_t* block, size_t units)
{
    DropHistoryTextSpare(list);
    if (block)
        t_spare = {&list, block, units};
}

bool TakeHistoryTextSpare(CHistoryList& list, size_t units)
{
    DropHistoryTextSpare(list);
    if (units == 0)
        return true;
    char16_t* block = TakeHistoryTextBlock(list, units);
    if (!block)
        return false;
    t_spare = {&list, block, units};
    return true;
}

char16_t* CopyHistoryTextIntoSpare(CHistoryList& list, const char16_t* text, int64_t n)
{
    n = CHistoryList::TextUnits(text, n);
    if (n > 0 && n < (int64_t(1) << 61)) {
        if (char16_t* spare = TakeSpareFor(&list, size_t(n + 1))) {
            // A large text lands in fresh pages, as a copy made now would.
            ov::PrefaultPages(spare, uint64_t(n + 1) * sizeof(char16_t));
            std::memcpy(spare, text, size_t(n) * sizeof(char16_t));
            spare[n] = 0;
            return spare;
        }
    }
    return list.CopyText(text, n);
}

bool TakeMoreHistoryTextSpares(CHistoryList& list, const size_t* units, size_t count)
{
    DropMoreHistoryTextSpares(list);
    auto take = [&] {
        t_moreSpares.reserve(t_moreSpares.size() + count);
        for (size_t i = 0; i < count; ++i) {
            if (units[i] == 0)
                continue;
            if (units[i] >= (size_t(1) << 61) || (g_pfnHistoryTextAllocFails && g_pfnHistoryTextAllocFails()))
                ov::RaiseNoMemory();
            void* block = list.m_heap.Alloc(units[i] * sizeof(char16_t));
            if (!block)
                ov::RaiseNoMemory();
            t_moreSpares.push_back({&list, static_cast<char16_t*>(block), units[i]});
        }
    };
    if (ov::CallCatchNoMemory(take))
        return true;
    DropMoreHistoryTextSpares(list);
    return false;
}

void DropMoreHistoryTextSpares(CHistoryList& list)
{
    // One pass: the list's blocks go back to its heap, the entries left keep their order.
    size_t kept = 0;
    for (size_t i = 0; i < t_moreSpares.size(); ++i) {
        const CTextSpare spare = t_moreSpares[i];
        if (spare.list == &list && spare.block)
            list.FreeText(spare.block);
        else if (spare.block)
            t_moreSpares[kept++] = spare;
    }
    t_moreSpares.resize(kept);
    t_nFirstMoreSpare = 0;
}

void DropHistoryTextSpare(CHistoryList& list)
{
    DropMoreHistoryTextSpares(list);
    if (t_spare.list != &list)
        return;
    char16_t* block = t_spare.block;
    t_spare = {};
    list.FreeText(block);
}
