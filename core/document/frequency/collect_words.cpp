// The collecting pass of the frequent-item commands: the partial first and last lines, the
// run over the whole lines between on all workers, the choice of a worker's loop, and the
// hand back of the workers' items and counts.

#include "core/document/frequency/collect_words.h"

#include "core/csv/scan.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ov::collect;

std::atomic<int64_t> g_nDirectCollectRangesForTest{0};

namespace {

/// The cells of a line in a mode with backslash escapes: a separator after a backslash
/// (not as the line's first unit) does not split; the backslash stays in the cell.
void EscapedCells(const CSV& mode, const char16_t* t, int32_t n, std::vector<CBeginEnd>& cells)
{
    const int32_t k = mode.m_nDelimiterLen;
    const char16_t* sep = mode.m_szDelimiter;
    if (k <= 0 || n < k) {
        cells.push_back({0, n});
        return;
    }
    const std::u16string_view line(t, size_t(n)), delimiter(sep, size_t(k));
    int32_t start = 0, from = 0;
    for (;;) {
        if (n - from < k) {
            cells.push_back({start, n});
            return;
        }
        const size_t hit = k == 1 ? line.find(sep[0], size_t(from)) : line.find(delimiter, size_t(from));
        if (hit == std::u16string_view::npos) {
            cells.push_back({start, n});
            return;
        }
        const int32_t at = int32_t(hit);
        if (at > 0 && t[at - 1] == u'\\') {
            from = at + 1;
            continue;
        }
        cells.push_back({start, at});
        start = from = at + k;
    }
}

}  // namespace

namespace ov::collect {

/// The cells of a line by the mode's kind: escapes, quoting, plain.
void LineCells(const CSV& mode, const char16_t* t, int32_t n, std::vector<CBeginEnd>& cells)
{
    cells.clear();
    if (mode.m_bEscape)
        EscapedCells(mode, t, n, cells);
    else if (mode.m_bAllowDelimiter || mode.m_bAllowNL)
        SepLength(mode) == 1 ? GetColumnRangeQuotedVecChar(&mode, t, n, false, cells)
                             : GetColumnRangeQuotedVecStr(&mode, t, n, false, cells);
    else
        GetColumnRangePlain(&mode, t, n, 0, 0, nullptr, false, &cells, nullptr, nullptr);
}

}  // namespace ov::collect

CNumOfWordsUniqueData::~CNumOfWordsUniqueData()
{
    delete pThreadContext;
}

ov::HRESULT CNumOfWordsUniqueData::Initialize(CDocCore* doc, CCountNumOfWordsData* data)
{
    (void)data;
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return 0;
    pThreadContext = new CThreadBuf(doc, false, false);
    const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
    m_bufText.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFE00)));
    return 0;
}

namespace {

/// Items below which the handed-back pieces are copied on the calling thread.
constexpr size_t CopyOnOneThreadItems = 65536;

/// Appends the pieces handed back to the caller's list and frees them: the list grows once
/// (at least doubling, so a run of many mapped views copies it a few times), its new pages
/// are faulted in on all workers, and the pieces are copied on all workers.
void AppendHandedBack(CCountNumOfWordsData& data)
{
    std::vector<CWordList>& lists = data.m_aHandedBack;
    CWordList& to = *data.m_pWords;
    const size_t at = to.size();
    std::vector<size_t> offsets(lists.size() + 1, at);
    for (size_t k = 0; k < lists.size(); ++k)
        offsets[k + 1] = offsets[k] + lists[k].size();
    const size_t total = offsets.back();
    if (to.capacity() < total)
        to.reserve(std::max(total, 2 * to.capacity()));
    // The new entries are live but unwritten (the list's allocator writes nothing).
    to.resize(total);
    ov::PrefaultPages(to.data() + at, uint64_t(total - at) * sizeof(char16_t*));
    auto copy = [&](int64_t k) {
        CWordList& list = lists[size_t(k)];
        if (!list.empty())
            std::memcpy(to.data() + offsets[size_t(k)], list.data(), list.size() * sizeof(char16_t*));
        CWordList().swap(list);
    };
    const CCollectSeams* seams = data.m_pSeams;
    const size_t oneThread = seams && seams->nCopyOnOneThreadItems > 0 ? size_t(seams->nCopyOnOneThreadItems)
                                                                       : CopyOnOneThreadItems;
    if (total - at < oneThread)
        for (int64_t k = 0; k < int64_t(lists.size()); ++k)
            copy(k);
    else
        ParallelSortDetail::ParallelFor<int64_t>(int64_t(lists.size()), 1, copy);
    lists.clear();
}

/// The seam's countdown before each allocation of the pieces' bookkeeping.
void CountPieceAlloc(CCountNumOfWordsData& data)
{
    if (data.m_nPieceAllocsBeforeFail.load(std::memory_order_relaxed) > 0 &&
        data.m_nPieceAllocsBeforeFail.fetch_sub(1, std::memory_order_relaxed) == 1)
        ov::RaiseNoMemory();
}

/// Room for more pieces in a piece list (doubling), allocated before any piece moves in.
void MakeRoomForPieces(CCountNumOfWordsData& data, std::vector<CWordList>& pieces, size_t more)
{
    if (pieces.capacity() - pieces.size() >= more)
        return;
    CountPieceAlloc(data);
    pieces.reserve(std::max(pieces.size() + more, std::max<size_t>(16, 2 * pieces.capacity())));
}

}  // namespace

void CNumOfWordsUniqueData::WriteStage(CCountNumOfWordsData& data)
{
    size_t from = 0;
    const size_t held = m_aWords.size();
    while (from < held) {
        if (m_nChunkAt >= m_nChunkEnd) {
            const int64_t at = data.m_nRoomNext.fetch_add(data.m_nRoomChunk, std::memory_order_relaxed);
            if (at + data.m_nRoomChunk <= data.m_nRoomFilled)
                ov::RaiseBadSize();
            if (at >= data.m_nRoomEnd) {
                // The room is used up: the rest goes on in pieces.
                m_bRoomFull = true;
                m_aWords.erase(m_aWords.begin(), m_aWords.begin() + ptrdiff_t(from));
                return;
            }
            m_nChunkAt = std::max(at, data.m_nRoomFilled);
            m_nChunkEnd = std::min(at + data.m_nRoomChunk, data.m_nRoomEnd);
        }
        const size_t n = std::min(held - from, size_t(m_nChunkEnd - m_nChunkAt));
        std::memcpy(data.m_pRoom + m_nChunkAt, m_aWords.data() + from, n * sizeof(char16_t*));
        m_nChunkAt += int64_t(n);
        from += n;
    }
    m_aWords.clear();
}

namespace {

/// After every worker of a range handed back on the direct road: the items written past
/// the caller's list's size are made contiguous (the items above the new end move into the
/// workers' unclaimed entries below it; with one worker nothing moves, so its items stay in
/// line order) and become the list's items; the room is then opened again from the list's
/// new size for the next range.
void CloseRoomRange(CCountNumOfWordsData& data)
{
    CWordList& to = *data.m_pWords;
    const int64_t base = data.m_nRoomFilled;
    const int64_t top = std::min(data.m_nRoomNext.load(std::memory_order_relaxed), data.m_nRoomEnd);
    std::vector<CRoomHole>& holes = data.m_aHoles;
    std::sort(holes.begin(), holes.end(), [](const CRoomHole& a, const CRoomHole& b) { return a.m_nAt < b.m_nAt; });
    int64_t unclaimed = 0;
    for (const CRoomHole& hole : holes)
        unclaimed += hole.m_nEnd - hole.m_nAt;
    const int64_t end = std::max(base, top) - unclaimed;
    // Sources: the written entries in [end, top), walked upwards between the holes; targets:
    // the holes' parts below end, in order. Both hold the same number of entries. The moves
    // are listed first (room for them was made with the holes') and then made in parts on
    // all workers when they are many (the targets' pages are mostly first touched here).
    std::vector<CRoomMove>& moves = data.m_aMoves;
    moves.clear();
    int64_t moved = 0, parts = 0;
    size_t next = 0;
    int64_t from = end;
    auto skipHoles = [&] {
        while (next < holes.size() && holes[next].m_nEnd <= from)
            ++next;
        while (next < holes.size() && holes[next].m_nAt <= from && from < holes[next].m_nEnd) {
            from = holes[next].m_nEnd;
            ++next;
        }
    };
    for (const CRoomHole& hole : holes) {
        int64_t at = hole.m_nAt;
        const int64_t stop = std::min(hole.m_nEnd, end);
        while (at < stop) {
            skipHoles();
            int64_t run = stop - at;
            if (next < holes.size())
                run = std::min(run, holes[next].m_nAt - from);
            run = std::min(run, top - from);
            if (run <= 0 || moves.size() >= moves.capacity())
                ov::RaiseBadSize();
            moves.push_back({at, from, run, parts});
            parts += (run + RoomMovePartItems - 1) / RoomMovePartItems;
            moved += run;
            at += run;
            from += run;
        }
    }
    char16_t** const room = data.m_pRoom;
    auto move = [&](int64_t part) {
        const auto it = std::upper_bound(moves.begin(), moves.end(), part,
                                         [](int64_t k, const CRoomMove& m) { return k < m.m_nFirstPart; });
        const CRoomMove& m = *(it - 1);
        const int64_t offset = (part - m.m_nFirstPart) * RoomMovePartItems;
        const int64_t n = std::min(RoomMovePartItems, m.m_nItems - offset);
        std::memcpy(room + m.m_nTo + offset, room + m.m_nFrom + offset, size_t(n) * sizeof(char16_t*));
    };
    if (moved < RoomMovePartItems * 2)
        for (int64_t k = 0; k < parts; ++k)
            move(k);
    else
        ParallelSortDetail::ParallelFor<int64_t>(parts, 1, move);
    moves.clear();
    holes.clear();
    // The list ends after the written items (a shrink: nothing moves, the room's storage stays
    // for OpenRoom).
    to.resize(size_t(end));
    if (end > base)
        g_nDirectCollectRangesForTest.fetch_add(1, std::memory_order_relaxed);
    data.m_nRoomFilled = end;
    data.m_nRoomNext.store(end, std::memory_order_relaxed);
}

/// Opens the room of the direct road from the list's size up to its capacity: the list is
/// resized to its capacity (no reallocation; its allocator writes nothing into the new
/// entries), so the workers write live entries [m_nRoomFilled, m_nRoomEnd); the range's close
/// and the run's end cut it back to the items written. The chunks lie on a grid of their own
/// size in the address space (the first one shorter), so that a chunk of 2 MiB is the pages
/// of one page table.
void OpenRoom(CCountNumOfWordsData& data)
{
    CWordList& to = *data.m_pWords;
    const size_t filled = to.size();
    to.resize(to.capacity());
    data.m_pRoom = to.data();
    data.m_nRoomEnd = int64_t(to.size());
    data.m_nRoomFilled = int64_t(filled);
    const uint64_t bytes = uint64_t(data.m_nRoomChunk) * sizeof(char16_t*);
    const int64_t lead = int64_t(reinterpret_cast<uintptr_t>(to.data() + filled) % bytes / sizeof(char16_t*));
    data.m_nRoomNext.store(int64_t(filled) - lead, std::memory_order_relaxed);
}

/// Ends the direct road of a run: the list keeps the items written so far and no room.
void CloseRoom(CCountNumOfWordsData& data)
{
    if (!data.m_pRoom)
        return;
    if (data.m_pWords->size() > size_t(data.m_nRoomFilled))
        data.m_pWords->resize(size_t(data.m_nRoomFilled));
    data.m_pRoom = nullptr;
}

}  // namespace

void CNumOfWordsUniqueData::StartNextPiece(CCountNumOfWordsData& data)
{
    MakeRoomForPieces(data, m_aFullPieces, 1);
    CWordList next;
    CountPieceAlloc(data);
    next.reserve(size_t(ov::collect::PieceRoom(data.m_nPieceItems)));
    m_aFullPieces.push_back(std::move(m_aWords));
    m_aWords = std::move(next);
}

ov::HRESULT CNumOfWordsUniqueData::Merge(CCountNumOfWordsData& data, ov::HRESULT status)
{
    const bool last = ++data.m_nHandedBack >= data.m_nThreadsUsed;
    if (status < 0) {
        m_aWords.clear();
        m_aFullPieces.clear();
        data.m_aHandedBack.clear();
    } else {
        data.m_nTotal += nCount;
        if (data.m_pRoom && m_nChunkAt < m_nChunkEnd)
            data.m_aHoles.push_back({m_nChunkAt, m_nChunkEnd});
        if (data.m_pWords && (!m_aFullPieces.empty() || !m_aWords.empty() || !data.m_pRoom)) {
            MakeRoomForPieces(data, data.m_aHandedBack, m_aFullPieces.size() + 1);
            for (CWordList& piece : m_aFullPieces)
                data.m_aHandedBack.push_back(std::move(piece));
            data.m_aHandedBack.push_back(std::move(m_aWords));
        }
        if (last && data.m_pRoom)
            CloseRoomRange(data);
        if (last && data.m_pWords && !data.m_aHandedBack.empty())
            AppendHandedBack(data);
        if (last && data.m_pRoom)
            OpenRoom(data);
    }
    CWordList().swap(m_aWords);
    std::vector<CWordList>().swap(m_aFullPieces);
    m_nChunkAt = m_nChunkEnd = 0;
    m_bRoomFull = false;
    if (last) {
        data.m_nHandedBack = 0;
        data.m_aHandedBack.clear();
        data.m_aHoles.clear();
    }
    return status;
}

namespace {

using PFN_COLLECT = int32_t (CDocCore::*)(CCountNumOfWordsData*, CNumOfWordsUniqueData*);

template <int TStorage, int TItem, bool TLower>
PFN_COLLECT PickRead(bool skipHidden, bool mapped)
{
    if constexpr (TStorage == Mem) {
        (void)mapped;
        return skipHidden ? &CDocCore::GetSelWords_LoopT<TStorage, TItem, TLower, true, false>
                          : &CDocCore::GetSelWords_LoopT<TStorage, TItem, TLower, false, false>;
    } else {
        if (skipHidden)
            return mapped ? &CDocCore::GetSelWords_LoopT<TStorage, TItem, TLower, true, true>
                          : &CDocCore::GetSelWords_LoopT<TStorage, TItem, TLower, true, false>;
        return mapped ? &CDocCore::GetSelWords_LoopT<TStorage, TItem, TLower, false, true>
                      : &CDocCore::GetSelWords_LoopT<TStorage, TItem, TLower, false, false>;
    }
}

template <int TStorage, int TItem>
PFN_COLLECT PickCase(bool lower, bool skipHidden, bool mapped)
{
    return lower ? PickRead<TStorage, TItem, true>(skipHidden, mapped)
                 : PickRead<TStorage, TItem, false>(skipHidden, mapped);
}

template <int TStorage>
PFN_COLLECT PickItem(const CCountNumOfWordsData& data)
{
    const bool hide = data.m_bSkipHidden != 0, mapped = data.bMappedView != 0, lower = data.m_bMatchCase == 0;
    if (!data.m_pWords)
        return PickRead<TStorage, CountOnly, false>(hide, mapped);
    switch (data.m_nKind) {
    case Words:
        return PickCase<TStorage, Words>(lower, hide, mapped);
    case Cells:
        return PickCase<TStorage, Cells>(lower, hide, mapped);
    case IPv4:
        return PickRead<TStorage, IPv4, false>(hide, mapped);
    case IPv6:
        return PickRead<TStorage, IPv6, false>(hide, mapped);
    case Uri:
        return PickCase<TStorage, Uri>(lower, hide, mapped);
    case Mail:
        return PickCase<TStorage, Mail>(lower, hide, mapped);
    default:
        return PickCase<TStorage, Lines>(lower, hide, mapped);
    }
}

/// The loop of a column run: storage and mapped-view reading; the rest at run time.
template <int TStorage>
PFN_COLLECT PickColumns(const CCountNumOfWordsData& data)
{
    if constexpr (TStorage == Mem)
        return &CDocCore::GetColumnWords_LoopT<Mem, false>;
    else
        return data.bMappedView ? &CDocCore::GetColumnWords_LoopT<TStorage, true>
                                : &CDocCore::GetColumnWords_LoopT<TStorage, false>;
}

template <int TStorage>
PFN_COLLECT PickFor(const CCountNumOfWordsData& data)
{
    return data.m_nColumnFirst >= 0 ? PickColumns<TStorage>(data) : PickItem<TStorage>(data);
}

PFN_COLLECT PickLoop(const CDocCore& doc, const CCountNumOfWordsData& data)
{
    if (!doc.UsesTempFile() && !doc.ReadsLinesInPlace())
        return PickFor<Mem>(data);
    const uint32_t page = doc.m_nFileCodePage;
    return page == 65537 || page == 65538 || page == 65540 ? PickFor<Wide>(data) : PickFor<Byte>(data);
}

/// The text of one line for the partial lines; false when stored text cannot be read.
bool LineText(CDocCore& doc, int64_t line, std::u16string& text)
{
    const CStrLine* rec = doc.RecordAt(line);
    text = rec->GetCString(&doc);
    return !text.empty() || rec->m_pText || rec->m_cbStored == 0;
}

}  // namespace

int32_t CDocCore::GetSelWords_Loop0(CCountNumOfWordsData* data, CNumOfWordsUniqueData* slot)
{
    OnThreadStart(data, slot);
    const PFN_COLLECT loop = PickLoop(*this, *data);
    int32_t status = 0;
    auto run = [&] { status = (this->*loop)(data, slot); };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        return static_cast<int32_t>(0x8007000Eu);
    }
    return status;
}

void ov::collect::SpanCells(const CSV& mode, const char16_t* text, int32_t length, int32_t first, int32_t last,
                            bool matchCase, CWordList& words, CWordStore& store, CSpanScratch& scratch)
{
    std::vector<CBeginEnd>& cells = scratch.cells;
    LineCells(mode, text, length, cells);
    const char16_t* from = text;
    if (!matchCase) {
        scratch.lowered.assign(text, size_t(length));
        if (length > 0)
            ::MakeLowerFast(scratch.lowered.data(), scratch.lowered.data(), long(length));
        from = scratch.lowered.data();
    }
    for (const CBeginEnd& cell : cells) {
        // With case matched an empty cell that ends where the span ends is not taken.
        const bool emptyAtEnd = matchCase && cell.m_nBegin == cell.m_nEnd && cell.m_nEnd == last;
        if (cell.m_nBegin >= first && cell.m_nEnd <= last && !emptyAtEnd)
            PushWord(words, from + cell.m_nBegin, cell.m_nEnd - cell.m_nBegin, store);
    }
}

void ov::collect::SpanItems(const CDocCore* doc, const CSV* mode, const char16_t* text, int32_t length,
                           int32_t first, int32_t last, CWordList* words, bool matchCase, uint8_t kind,
                           CWordStore& store, CSpanScratch& scratch, int64_t* count)
{
    if (length < 0)
        ov::RaiseBadSize();
    first = std::clamp(first, 0, length);
    last = std::clamp(last, 0, length);
    if (last <= first)
        return;
    const char16_t* span = text + first;
    const int32_t n = last - first;
    if (!words) {
        if (count)
            *count += CountWords(span, n);
        return;
    }
    std::u16string& lowered = scratch.lowered;
    auto lower = [&](const char16_t* from, int32_t units) {
        lowered.assign(from, size_t(units));
        if (units > 0)
            ::MakeLowerFast(lowered.data(), lowered.data(), long(units));
        return lowered.data();
    };
    switch (kind) {
    case Words:
        AddWordCopy(matchCase ? span : lower(span, n), n, *words, store);
        break;
    case Cells:
        if (mode)
            SpanCells(*mode, text, length, first, last, matchCase, *words, store, scratch);
        break;
    case IPv4:
        ExtractIPv4Words(span, n, *words, store);
        break;
    case IPv6:
        ExtractIPv6Words(span, n, *words, store);
        break;
    case Uri:
        matchCase ? ExtractUriWords(doc, span, n, *words, store) : ExtractUriWordsLower(doc, span, n, *words, store);
        break;
    case Mail:
        matchCase ? ExtractMailWords(doc, span, n, *words, store) : ExtractMailWordsLower(doc, span, n, *words, store);
        break;
    default:
        PushWord(*words, matchCase ? span : lower(span, n), n, store);
        break;
    }
}

void CDocCore::GetSelWordsSub(const CSV* mode, const char16_t* text, int32_t length, int32_t first, int32_t last,
                              CWordList* words, bool matchCase, uint8_t kind, CWordHeap& heap,
                              int64_t* count)
{
    if (length < 0)
        ov::RaiseBadSize();
    // One span's items need at most 4n + 3 units: there are at most n + 1 of them (every
    // item holds a unit of the span or is an empty cell after one of at most n separators),
    // their text is at most n units, and each has its length and its terminator.
    const int32_t n = std::max(0, std::clamp(last, 0, length) - std::clamp(first, 0, length));
    if (n == 0)
        return;
    CWordStore store(heap, size_t(4) * size_t(n) + 3);
    CSpanScratch scratch;
    SpanItems(this, mode, text, length, first, last, words, matchCase, kind, store, scratch, count);
}

namespace {

/// Fills the run's record for the whole lines [first, end).
void PrepareRun(CCountNumOfWordsData& data, const CCollectSeams* seams, CDocProgress* progress, int64_t first,
                int64_t end, CWordList* words, CWordHeap& heap, uint8_t kind, bool matchCase,
                bool skipHidden)
{
    data.m_nWholeFirst = first;
    data.m_nFirst = first;
    data.m_nEnd = end;
    data.m_pProgress = progress;
    data.m_pWords = words;
    data.m_pHeap = &heap;
    data.m_pSeams = seams;
    data.m_nKind = kind;
    data.m_bMatchCase = matchCase ? 1 : 0;
    data.m_bSkipHidden = skipHidden ? 1 : 0;
    if (seams) {
        data.nForceSlots = seams->nSlots;
        data.nMinLinesForTest = seams->nMinLines;
        if (seams->nListPieceItems > 0)
            data.m_nPieceItems = seams->nListPieceItems;
        data.m_nPieceAllocsBeforeFail.store(seams->nNoMemoryAtPieceAlloc, std::memory_order_relaxed);
    }
}

/// The items the whole lines of a prepared record are estimated to give, for the room of
/// the direct road: every line gives one whole line; words and cells are counted on up to
/// `RoomSampleLines` lines spread over the range, and the mean taken a quarter higher. 0
/// for the other kinds (their items are few) and when a sampled line cannot be read (the
/// run then reports it).
int64_t EstimateItems(CDocCore& doc, const CCountNumOfWordsData& data)
{
    const int64_t lines = data.m_nEnd - data.m_nFirst;
    if (data.m_nKind != Words && data.m_nKind != Cells)
        return data.m_nKind == Lines || data.m_nKind > Mail ? lines : 0;
    const CSV* mode = data.m_nKind == Cells ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    if (data.m_nKind == Cells && !mode)
        return 0;
    const int64_t samples = std::min(lines, RoomSampleLines);
    std::u16string text;
    std::vector<CBeginEnd> cells;
    int64_t items = 0;
    for (int64_t k = 0; k < samples; ++k) {
        const int64_t line = data.m_nFirst + k * lines / samples;
        if (data.m_bSkipHidden && (doc.RecordAt(line)->m_byFlags & LINE_HIDDEN))
            continue;
        if (!LineText(doc, line, text))
            return 0;
        const int32_t n = int32_t(std::min<size_t>(text.size(), 0x7FFFFFFF));
        if (mode) {
            LineCells(*mode, text.data(), n, cells);
            items += int64_t(cells.size());
        } else {
            items += CountWords(text.data(), n);
        }
    }
    if (samples <= 0)
        return 0;
    const double mean = double(items) / double(samples);
    // Bounded before the conversion, and by what the text can give: an item takes at least
    // one unit and a separator, except one empty cell or line per line (so a line of n units
    // gives at most n + 1 items), and the lines are at most the longest line known long.
    const int64_t longest = std::max<int64_t>(doc.m_nMaxLineLength, doc.m_nLongestLine);
    double most = double(RoomMostItems);
    if (longest > 0)
        most = std::min(most, double(lines) * double(longest + 1));
    return int64_t(std::min(mean * 1.25 * double(lines), most)) + StageItems;
}

/// Chooses the road of a prepared record that collects into the caller's list: the direct
/// road when its estimate reaches `RoomLeastItems` (or the tests' room), with the list
/// grown first to hold that many items past its size (at least doubling; only address
/// space until the workers write); the pieces' road when the list cannot grow.
void ChooseRoad(CDocCore& doc, CCountNumOfWordsData& data)
{
    const CCollectSeams* seams = data.m_pSeams;
    const int64_t forced = seams ? seams->nRoomItems : 0;
    if (!data.m_pWords || forced < 0)
        return;
    CWordList& to = *data.m_pWords;
    const int64_t MostItems = RoomMostItems;
    const int64_t items = std::min(forced > 0 ? forced : EstimateItems(doc, data), MostItems);
    if (forced == 0 && items < RoomLeastItems)
        return;
    if (items >= MostItems || to.size() > size_t(MostItems))
        return;
    bool grown = true;
    if (to.capacity() - to.size() < size_t(items)) {
        auto grow = [&] {
            if (seams && seams->bRoomFails)
                ov::RaiseNoMemory();
            to.reserve(std::max(to.size() + size_t(items), 2 * to.capacity()));
        };
        grown = ov::CallCatchNoMemory(grow);
    }
    if (!grown)
        return;
    auto holes = [&] {
        data.m_aHoles.reserve(size_t(MaxParallelSlots));
        data.m_aMoves.reserve(size_t(2 * MaxParallelSlots + 2));
    };
    if (!ov::CallCatchNoMemory(holes))
        return;
    // Chunks of a 64th of the room (a power of two from 4,096 items to 2 MiB of entries), so
    // that every worker finds chunks also in a small room.
    int64_t chunk = RoomChunkItems;
    while (chunk > RoomLeastChunkItems && chunk * 64 > items)
        chunk /= 2;
    data.m_nRoomChunk = seams && seams->nRoomChunkItems > 0 ? seams->nRoomChunkItems : chunk;
    OpenRoom(data);
}

/// Runs a prepared record's workers over every mapped view of the range.
ov::HRESULT RunWorkers(CDocCore& doc, CCountNumOfWordsData& data)
{
    const ov::HRESULT walked =
        WalkMapViews<CCountNumOfWordsData, CNumOfWordsUniqueData, &CDocCore::GetSelWords_Loop0>(&doc, data, nullptr,
                                                                                              0, nullptr);
    if (walked < 0)
        return walked;
    // Every range's lists were appended when its last worker handed back; anything still
    // waiting means a range ended without that last hand-back, so items would be missing.
    if (!data.m_aHandedBack.empty() || data.m_nHandedBack != 0)
        return ov::E_FAIL;
    return walked == 1 ? 0 : walked;
}

/// A collecting call around run (which returns its status): run inside an out-of-memory
/// scope, the source-file watch checked after a run that did not fail, on failure words
/// (and so the count) as they were, on success the value of added as run left it is added
/// to *count.
template <class TRun>
ov::HRESULT RunCollect(const CDocCore& doc, CWordList* words, int64_t* count, const int64_t& added,
                       TRun&& run)
{
    const size_t before = words ? words->size() : 0;
    const size_t roomBefore = words ? words->capacity() : 0;
    const CSourceWatch watch(doc);
    ov::HRESULT status = 0;
    auto body = [&] { status = run(); };
    if (!ov::CallCatchNoMemory(body))
        status = ov::E_OUTOFMEMORY;
    if (status >= 0)
        if (const ov::HRESULT changed = watch.Check(); changed < 0)
            status = changed;
    if (status < 0) {
        if (words) {
            words->resize(before);
            // The list gives back the room the run grew it by (with the pages its workers
            // touched): an empty list all of it, another one down to its old capacity (kept
            // grown when that copy finds no memory: its items stay as they were either way).
            if (before == 0)
                CWordList().swap(*words);
            else if (words->capacity() > roomBefore) {
                auto giveBack = [&] {
                    CWordList kept;
                    kept.reserve(roomBefore);
                    kept.assign(words->begin(), words->end());
                    kept.swap(*words);
                };
                ov::CallCatchNoMemory(giveBack);
            }
        }
        return status;
    }
    if (count)
        *count += added;
    return 0;
}

}  // namespace

ov::HRESULT CDocCore::GetSelWords(CDocProgress* progress, CPointU start, CPointU end, bool skipHidden,
                                  CWordList* words, bool matchCase, uint8_t kind, int64_t* count,
                                  CWordHeap& heap)
{
    const int64_t lines = GetLineCount();
    if (start.x < 0 || start.y < 0 || end.x < 0 || end.y < start.y || end.y > lines ||
        (end.y == lines && end.x > 0) || (end.y == start.y && end.x < start.x) || start.x > 0x7FFFFFFF ||
        end.x > 0x7FFFFFFF)
        return ov::E_INVALIDARG;
    const CSV* mode = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (kind == Cells && !mode)
        return ov::E_FAIL;
    if (IsReading())
        return E_PASS_ABORTED;
    CCountNumOfWordsData data;
    int64_t partial = 0;
    return RunCollect(*this, words, count, partial, [&]() -> ov::HRESULT {
        heap.EnsureHeap();
        std::u16string text;
        // One line of its own: a range within a line, a partial first and a partial last line.
        auto span = [&](int64_t line, int64_t from, int64_t to) -> bool {
            if (skipHidden && (RecordAt(line)->m_byFlags & LINE_HIDDEN))
                return true;
            if (m_pCollectSeamsForTest && line == m_pCollectSeamsForTest->nUnreadableLine)
                return false;
            if (!LineText(*this, line, text))
                return false;
            const int32_t n = int32_t(text.size());
            GetSelWordsSub(mode, text.data(), n, int32_t(std::min<int64_t>(from, n)),
                           int32_t(std::min<int64_t>(to, n)), words, matchCase, kind, heap, &partial);
            return true;
        };
        int64_t firstWhole = start.y, endWhole = end.y;
        if (start.y == end.y)
            return start.y < lines && !span(start.y, start.x, end.x) ? CollectReadFault : 0;
        if (start.x > 0) {
            if (!span(start.y, start.x, 0x7FFFFFFF))
                return CollectReadFault;
            ++firstWhole;
        }
        if (end.x > 0 && !span(end.y, 0, end.x))
            return CollectReadFault;
        if (firstWhole >= endWhole)
            return 0;
        PrepareRun(data, m_pCollectSeamsForTest, progress, firstWhole, endWhole, words, heap, kind, matchCase,
                   skipHidden);
        ChooseRoad(*this, data);
        const ov::HRESULT status = RunWorkers(*this, data);
        CloseRoom(data);
        partial += data.m_nTotal;
        return status;
    });
}

ov::HRESULT CDocCore::GetColumnWords(CDocProgress* progress, int64_t firstLine, int64_t lastLine, int32_t firstColumn,
                                     int32_t lastColumn, bool skipHidden, CWordList* words,
                                     bool matchCase, uint8_t kind, int64_t* count, CWordHeap& heap)
{
    if (firstLine < 0 || lastLine < firstLine || lastLine >= GetLineCount() || firstColumn < 0 ||
        lastColumn < firstColumn)
        return ov::E_INVALIDARG;
    const CSV* mode = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!mode)
        return ov::E_FAIL;
    if (IsReading())
        return E_PASS_ABORTED;
    CCountNumOfWordsData data;
    return RunCollect(*this, words, count, data.m_nTotal, [&] {
        heap.EnsureHeap();
        PrepareRun(data, m_pCollectSeamsForTest, progress, firstLine, lastLine + 1, words, heap, kind, matchCase,
                   skipHidden);
        data.m_nColumnFirst = firstColumn;
        data.m_nColumnLast = lastColumn;
        data.m_pColumnMode = mode;
        return RunWorkers(*this, data);
    });
}
