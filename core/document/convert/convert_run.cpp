// The parallel run of the selection conversions: the per-worker record, the entry of
// every worker thread with its dispatch by storage, Kind and scope, and the walk that runs
// the parallel driver once per mapped-view piece of the range.

#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_frame.h"
#include "core/document/convert/convert_table.h"
#include "core/document/enum_map_view.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/memory/arena_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

using namespace ov::conv1;

namespace {

template <EColStorage TStorage>
int32_t DispatchConvert1(CDocCore* doc, CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    const CConvertRow* row = FindConvertRow(data->Id());
    if (!row || row->m_kind == EConvertKind::None)
        return E_CONVERT_FAIL;
    const EConvertScope scope = IsCellKind(row->m_kind) ? AnyScope
                                : data->SelScope()      ? EConvertScope::Sel
                                : data->m_bColumns      ? EConvertScope::Columns
                                                        : EConvertScope::Lines;
    const PFN_CONVERT1_WORKER worker = Convert1WorkerFor(TStorage, row->m_kind, scope);
    return worker ? worker(doc, data, slot) : E_CONVERT_FAIL;
}

}  // namespace

namespace {

/// Room for bytes more at the end of chain: the last chunk's, else a new chunk's (whole
/// pages of the arena platform, not filled); null when there are no pages.
std::byte* AppendToChain(CConvertCutChain& chain, size_t bytes)
{
    CConvertCutChunk* last = chain.m_pLast;
    if (last && last->m_cbSize - last->m_cbUsed >= bytes) {
        std::byte* at = reinterpret_cast<std::byte*>(last) + last->m_cbUsed;
        last->m_cbUsed += bytes;
        return at;
    }
    constexpr size_t Page = 4096;
    const size_t need = sizeof(CConvertCutChunk) + bytes;
    const size_t size =
        need <= CConvertCutLogs::ChunkBytes ? CConvertCutLogs::ChunkBytes : (need + Page - 1) / Page * Page;
    auto* chunk = static_cast<CConvertCutChunk*>(ov::detail::ArenaPlatform().pfnAllocPages(size));
    if (!chunk)
        return nullptr;
    chunk->m_pNext = nullptr;
    chunk->m_cbSize = size;
    chunk->m_cbUsed = need;
    (last ? last->m_pNext : chain.m_pFirst) = chunk;
    chain.m_pLast = chunk;
    return reinterpret_cast<std::byte*>(chunk + 1);
}

template <typename T>
T ReadNote(const std::byte*& from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    from += sizeof value;
    return value;
}

}  // namespace

CConvertCutLogs::~CConvertCutLogs()
{
    for (CConvertCutChain* chain = m_pChains; chain;) {
        for (CConvertCutChunk* chunk = chain->m_pFirst; chunk;) {
            CConvertCutChunk* next = chunk->m_pNext;
            ov::detail::ArenaPlatform().pfnFreePages(chunk);
            chunk = next;
        }
        CConvertCutChain* next = chain->m_pNextChain;
        delete chain;
        chain = next;
    }
}

CConvertCutChain* CConvertCutLogs::Take()
{
    auto* chain = new (std::nothrow) CConvertCutChain;
    if (!chain)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    chain->m_pNextChain = m_pChains;
    m_pChains = chain;
    return chain;
}

bool CConvertCutLogs::ShortNote(int64_t firstLine, int64_t y, const CStrLine* rec, int32_t n, int32_t count,
                                size_t units)
{
    const int64_t offset = y - firstLine;
    // The store keeps the line's block unless the line is cut to nothing; it clears the
    // stored bytes.
    return !(offset < 0 || offset >= int64_t(UINT32_MAX) || count > int32_t(UINT16_MAX) || units >= size_t(n) ||
             rec->m_cbStored != 0);
}

ECutNoteForm CConvertCutLogs::NoteForm(int32_t n, int32_t count, bool unitsInBlock)
{
    if (!unitsInBlock || n <= 0 || uint32_t(n) >= CutTwoMark)
        return ECutNoteForm::Line;
    return count == 1 ? ECutNoteForm::One : count == 2 ? ECutNoteForm::Two : ECutNoteForm::Line;
}

ECutNoteForm CConvertCutLogs::FormAt(const std::byte* note)
{
    static_assert(offsetof(CConvertCutRun, m_nMark) == offsetof(CConvertCutOne, m_nMarkedLength));
    uint32_t marked = 0;
    std::memcpy(&marked, note + offsetof(CConvertCutOne, m_nMarkedLength), sizeof marked);
    return !(marked & CutOneMark)   ? ECutNoteForm::Line
           : marked == CutRunMark   ? ECutNoteForm::Run
           : (marked & CutTwoMark)  ? ECutNoteForm::Two
                                    : ECutNoteForm::One;
}

namespace {

constexpr int32_t EntryMost = int32_t(UINT16_MAX);

/// Whether a note fits an entry of a run.
bool FitsRunEntry(const CConvertCutOne& note)
{
    const int32_t n = int32_t(note.m_nMarkedLength & ~CutOneMark);
    return n > 0 && n <= EntryMost && note.m_nBegin >= 0 && note.m_nBegin <= EntryMost;
}

bool FitsRunEntry(const CConvertCutTwo& note)
{
    const int32_t n = int32_t(note.m_nMarkedLength & ~CutRunMark);
    return n > 0 && n <= EntryMost && note.m_nBegin >= 0 && note.m_nBegin <= EntryMost && note.m_nLength >= 0 &&
           note.m_nLength <= EntryMost && note.m_nSecondBegin >= 0 && note.m_nSecondBegin <= EntryMost;
}

/// A short note's values as a run's line holds them.
CConvertCutRunLine LineOf(const CConvertCutOne& note)
{
    return {note.m_nBegin,       0, 0, int32_t(note.m_nMarkedLength & ~CutOneMark), note.m_wFlags, note.m_byFlags,
            note.m_byCharFlags};
}

CConvertCutRunLine LineOf(const CConvertCutTwo& note)
{
    return {note.m_nBegin,  note.m_nLength,  note.m_nSecondBegin, int32_t(note.m_nMarkedLength & ~CutRunMark),
            note.m_wFlags, note.m_byFlags, note.m_byCharFlags};
}

/// Bytes of an entry of a run whose head's m_nCuts word is form.
size_t RunEntryBytes(uint32_t form)
{
    const bool two = (form & CutRunCutsMask) == 2;
    if (!(form & CutRunFlagsOnce))
        return two ? sizeof(CConvertCutEntryTwo) : sizeof(CConvertCutEntry);
    if (form & CutRunBytes)
        return two ? sizeof(CConvertCutSlimTwo<uint8_t>) : sizeof(CConvertCutSlim<uint8_t>);
    return two ? sizeof(CConvertCutSlimTwo<uint16_t>) : sizeof(CConvertCutSlim<uint16_t>);
}

constexpr int32_t CutsOf(const CConvertCutOne&)
{
    return 1;
}

constexpr int32_t CutsOf(const CConvertCutTwo&)
{
    return 2;
}

template <class TNote>
bool NoteInRunOf(CConvertCutChain& chain, int64_t y, const TNote& note)
{
    constexpr int32_t Cuts = CutsOf(TNote{});
    const CConvertCutRunLine line = LineOf(note);
    // A run at the chunk's end takes the line or ends (no short note waits then).
    if (chain.m_pRun)
        return CConvertCutLogs::AppendLineToRun(chain, y, line, Cuts);
    if (!chain.m_pShort || chain.m_nShortCuts != Cuts || y != chain.m_yShort + 1)
        return false;
    // The short note of the line before, the chunk's last, becomes the run's head: the
    // head, the marks when both lines have the same, and the two entries are written from
    // where that note starts. Values of 8 bits take entries of 8 bits.
    CConvertCutChunk* last = chain.m_pLast;
    std::byte* const at = chain.m_pShort;
    std::byte* const chunkStart = reinterpret_cast<std::byte*>(last);
    if (at + sizeof(TNote) != chunkStart + last->m_cbUsed)
        return false;
    TNote before;
    std::memcpy(&before, at, sizeof before);
    const CConvertCutRunLine first = LineOf(before);
    const uint32_t flags = PackCutFlags(first.m_wFlags, first.m_byFlags, first.m_byCharFlags);
    const bool once = flags == PackCutFlags(line.m_wFlags, line.m_byFlags, line.m_byCharFlags) &&
                      !g_bCutRunMarksEachLineForTest.load(std::memory_order_relaxed);
    const bool bytes = once && CConvertCutLogs::FitsEntryValues(first, Cuts, int32_t(UINT8_MAX)) &&
                       CConvertCutLogs::FitsEntryValues(line, Cuts, int32_t(UINT8_MAX));
    const uint32_t form = uint32_t(Cuts) | (once ? CutRunFlagsOnce : 0u) | (bytes ? CutRunBytes : 0u);
    const size_t headBytes = sizeof(CConvertCutRun) + (once ? sizeof(CConvertCutRunFlags) : 0);
    const size_t from = size_t(at - chunkStart);
    if (last->m_cbSize - from < headBytes + 2 * RunEntryBytes(form))
        return false;
    const CConvertCutRun head{before.m_nLine, CutRunMark, 0, form};
    std::memcpy(at, &head, sizeof head);
    if (once) {
        const CConvertCutRunFlags marks{first.m_wFlags, first.m_byFlags, first.m_byCharFlags};
        std::memcpy(at + sizeof head, &marks, sizeof marks);
    }
    last->m_cbUsed = from + headBytes;
    chain.m_pRun = at;
    chain.m_nRunForm = form;
    chain.m_nRunFlags = flags;
    chain.m_yRunNext = y - 1;
    chain.m_pShort = nullptr;
    chain.m_yShort = -1;
    if (CConvertCutLogs::AppendLineToRun(chain, y - 1, first, Cuts) &&
        CConvertCutLogs::AppendLineToRun(chain, y, line, Cuts))
        return true;
    // Not reached (both lines fit the form chosen, the room was there): the short note
    // goes back as it was.
    std::memcpy(at, &before, sizeof before);
    last->m_cbUsed = from + sizeof before;
    chain.m_pRun = nullptr;
    chain.m_pShort = at;
    chain.m_yShort = y - 1;
    return false;
}

/// After a short note was appended at at: a run may take it over when it fits an entry.
template <class TNote>
void AfterShortNote(CConvertCutChain& chain, int64_t y, const TNote& note, std::byte* at)
{
    const bool fits = FitsRunEntry(note);
    chain.m_pRun = nullptr;
    chain.m_pShort = fits ? at : nullptr;
    chain.m_yShort = fits ? y : -1;
    chain.m_nShortCuts = CutsOf(note);
}

}  // namespace

CConvertCutRunLine CConvertCutLogs::ReadRunLine(const std::byte*& from, uint32_t form,
                                                 const CConvertCutRunFlags& flags)
{
    const bool two = (form & CutRunCutsMask) == 2;
    if (!(form & CutRunFlagsOnce)) {
        if (two) {
            const auto entry = ReadNote<CConvertCutEntryTwo>(from);
            return {entry.m_nBegin,     entry.m_nLength, entry.m_nSecondBegin, entry.m_nOldLength,
                    entry.m_wFlags,     entry.m_byFlags, entry.m_byCharFlags};
        }
        const auto entry = ReadNote<CConvertCutEntry>(from);
        return {entry.m_nBegin, 0, 0, entry.m_nOldLength, entry.m_wFlags, entry.m_byFlags, entry.m_byCharFlags};
    }
    const auto slim = [&](auto value) -> CConvertCutRunLine {
        using T = decltype(value);
        if (two) {
            const auto entry = ReadNote<CConvertCutSlimTwo<T>>(from);
            return {entry.m_nBegin,  entry.m_nLength, entry.m_nSecondBegin, entry.m_nOldLength,
                    flags.m_wFlags,  flags.m_byFlags, flags.m_byCharFlags};
        }
        const auto entry = ReadNote<CConvertCutSlim<T>>(from);
        return {entry.m_nBegin, 0, 0, entry.m_nOldLength, flags.m_wFlags, flags.m_byFlags, flags.m_byCharFlags};
    };
    return (form & CutRunBytes) ? slim(uint8_t{}) : slim(uint16_t{});
}

bool CConvertCutLogs::NoteInRun(CConvertCutChain& chain, int64_t y, const CConvertCutOne& note)
{
    return FitsRunEntry(note) && NoteInRunOf(chain, y, note);
}

bool CConvertCutLogs::NoteInRun(CConvertCutChain& chain, int64_t y, const CConvertCutTwo& note)
{
    return FitsRunEntry(note) && NoteInRunOf(chain, y, note);
}

bool CConvertCutLogs::Note(CConvertCutChain& chain, int64_t y, const CStrLine* rec, const char16_t* p, int32_t n,
                           const CBeginEnd* cuts, int32_t count, bool fault, bool unitsInBlock) const
{
    size_t units = 0;
    for (int32_t c = 0; c < count; ++c)
        units += size_t(cuts[c].m_nEnd - cuts[c].m_nBegin);
    const int64_t offset = y - m_yFirst;
    const bool wide = !ShortNote(m_yFirst, y, rec, n, count, units);
    if (wide)
        unitsInBlock = false;
    const StrStruct* block = rec->m_pText;
    const ECutNoteForm form = NoteForm(n, count, unitsInBlock);
    if (form == ECutNoteForm::One) {
        if (fault)
            return false;
        const CConvertCutOne note{uint32_t(offset),
                                  uint32_t(n) | CutOneMark,
                                  cuts[0].m_nBegin,
                                  rec->m_wFlags,
                                  rec->m_byFlags,
                                  block && block != &EmptyStrStruct ? block->m_byCharFlags : uint8_t(0)};
        // A line right after the run's last, or after a note that can start one.
        if (NoteInRun(chain, y, note))
            return true;
        std::byte* one = AppendToChain(chain, sizeof(CConvertCutOne));
        if (!one)
            return false;
        std::memcpy(one, &note, sizeof note);
        AfterShortNote(chain, y, note, one);
        return true;
    }
    if (form == ECutNoteForm::Two) {
        if (fault)
            return false;
        const CConvertCutTwo note{uint32_t(offset),
                                  uint32_t(n) | CutOneMark | CutTwoMark,
                                  cuts[0].m_nBegin,
                                  cuts[0].m_nEnd - cuts[0].m_nBegin,
                                  cuts[1].m_nBegin,
                                  rec->m_wFlags,
                                  rec->m_byFlags,
                                  block && block != &EmptyStrStruct ? block->m_byCharFlags : uint8_t(0)};
        if (NoteInRun(chain, y, note))
            return true;
        std::byte* two = AppendToChain(chain, sizeof(CConvertCutTwo));
        if (!two)
            return false;
        std::memcpy(two, &note, sizeof note);
        AfterShortNote(chain, y, note, two);
        return true;
    }
    const size_t bytes = sizeof(CConvertCutLine) + (wide ? sizeof(CConvertCutWide) : 0) +
                         size_t(count) * sizeof(CBeginEnd) + (unitsInBlock ? 0 : units * 2);
    std::byte* to = fault ? nullptr : AppendToChain(chain, bytes);
    if (!to)
        return false;
    chain.m_pRun = chain.m_pShort = nullptr;
    const CConvertCutLine head{wide ? 0u : uint32_t(offset),
                               n,
                               uint16_t(wide ? 0 : count),
                               rec->m_wFlags,
                               rec->m_byFlags,
                               block && block != &EmptyStrStruct ? block->m_byCharFlags : uint8_t(0),
                               uint8_t(wide ? 1 : 0),
                               uint8_t(unitsInBlock ? 1 : 0)};
    std::memcpy(to, &head, sizeof head);
    to += sizeof head;
    if (wide) {
        const CConvertCutWide rest{y, rec->m_pText, rec->m_cbStored, count};
        std::memcpy(to, &rest, sizeof rest);
        to += sizeof rest;
    }
    std::memcpy(to, cuts, size_t(count) * sizeof(CBeginEnd));
    to += size_t(count) * sizeof(CBeginEnd);
    for (int32_t c = 0; c < count && !unitsInBlock; ++c) {
        const size_t length = size_t(cuts[c].m_nEnd - cuts[c].m_nBegin) * 2;
        std::memcpy(to, p + cuts[c].m_nBegin, length);
        to += length;
    }
    return true;
}

namespace {

/// Gives a block whose text is its kept units, the terminator, then the units of cuts
/// (count of them, ascending, in the old text's room) its old text of old units: the cut
/// units move in front of the terminator, and then each cut's units, first to last, to
/// their old place before the kept units behind them.
void PutUnitsInBlockBack(StrStruct* block, int32_t kept, int32_t old, const std::byte* cuts, size_t count,
                         uint8_t charFlags)
{
    char16_t* text = block->Text();
    std::memmove(text + kept, text + kept + 1, size_t(old - kept) * 2);
    int32_t at = kept;  // where the next cut's units start
    for (size_t c = 0; c < count; ++c) {
        CBeginEnd range;
        std::memcpy(&range, cuts + c * sizeof(CBeginEnd), sizeof range);
        const int32_t length = range.m_nEnd - range.m_nBegin;
        std::rotate(text + range.m_nBegin, text + at, text + at + length);
        at += length;
    }
    block->m_nLen = old;
    text[old] = 0;
    block->m_byCharFlags = charFlags;
}

}  // namespace

void CConvertCutLogs::PutBack(CDocCore* doc) const
{
    for (const CConvertCutChain* chain = m_pChains; chain; chain = chain->m_pNextChain) {
        for (const CConvertCutChunk* chunk = chain->m_pFirst; chunk; chunk = chunk->m_pNext) {
            const std::byte* from = reinterpret_cast<const std::byte*>(chunk + 1);
            const std::byte* const end = reinterpret_cast<const std::byte*>(chunk) + chunk->m_cbUsed;
            while (from < end) {
                const ECutNoteForm form = FormAt(from);
                if (form == ECutNoteForm::Run) {
                    // Lines in a row, one or two cuts each whose units stay in the block.
                    const auto run = ReadNote<CConvertCutRun>(from);
                    CConvertCutRunFlags marks{};
                    if (run.m_nCuts & CutRunFlagsOnce)
                        marks = ReadNote<CConvertCutRunFlags>(from);
                    const bool two = (run.m_nCuts & CutRunCutsMask) == 2;
                    for (uint32_t k = 0; k < run.m_nCount; ++k) {
                        const CConvertCutRunLine entry = ReadRunLine(from, run.m_nCuts, marks);
                        CStrLine* rec = doc->RecordAt(m_yFirst + int64_t(run.m_nLine) + int64_t(k));
                        StrStruct* block = rec->m_pText;
                        const int32_t old = entry.m_nOldLength, cut = old - block->m_nLen;
                        const int32_t first = two ? entry.m_nLength : cut;
                        const CBeginEnd cuts[2] = {{entry.m_nBegin, entry.m_nBegin + first},
                                                   {entry.m_nSecondBegin, entry.m_nSecondBegin + (cut - first)}};
                        PutUnitsInBlockBack(block, block->m_nLen, old, reinterpret_cast<const std::byte*>(cuts),
                                            two ? 2 : 1, entry.m_byCharFlags);
                        rec->m_cbStored = 0;
                        rec->m_wFlags = entry.m_wFlags;
                        rec->m_byFlags = entry.m_byFlags;
                    }
                    continue;
                }
                if (form != ECutNoteForm::Line) {
                    // One or two cuts whose units stay in the block: the second cut's length
                    // is the rest of what the line lost, the only cut's all of it.
                    const bool two = form == ECutNoteForm::Two;
                    CConvertCutTwo note{};
                    if (two) {
                        note = ReadNote<CConvertCutTwo>(from);
                    } else {
                        const auto one = ReadNote<CConvertCutOne>(from);
                        note = {one.m_nLine, one.m_nMarkedLength, one.m_nBegin, 0, 0, one.m_wFlags, one.m_byFlags,
                                one.m_byCharFlags};
                    }
                    CStrLine* rec = doc->RecordAt(m_yFirst + int64_t(note.m_nLine));
                    StrStruct* block = rec->m_pText;
                    const int32_t old = int32_t(note.m_nMarkedLength & ~(CutOneMark | CutTwoMark));
                    const int32_t cut = old - block->m_nLen;
                    const int32_t first = two ? note.m_nLength : cut;
                    CBeginEnd cuts[2];
                    cuts[0].m_nBegin = note.m_nBegin;
                    cuts[0].m_nEnd = note.m_nBegin + first;
                    cuts[1].m_nBegin = note.m_nSecondBegin;
                    cuts[1].m_nEnd = note.m_nSecondBegin + (cut - first);
                    PutUnitsInBlockBack(block, old - cut, old, reinterpret_cast<const std::byte*>(cuts), two ? 2 : 1,
                                        note.m_byCharFlags);
                    rec->m_cbStored = 0;
                    rec->m_wFlags = note.m_wFlags;
                    rec->m_byFlags = note.m_byFlags;
                    continue;
                }
                const auto head = ReadNote<CConvertCutLine>(from);
                int64_t line = m_yFirst + int64_t(head.m_nLine);
                size_t count = head.m_nCuts;
                CStrLine* rec = nullptr;
                StrStruct* block = nullptr;
                uint32_t stored = 0;
                if (head.m_byWide) {
                    const auto rest = ReadNote<CConvertCutWide>(from);
                    line = rest.m_nLine;
                    count = size_t(rest.m_nCuts);
                    block = rest.m_pText;
                    stored = rest.m_cbStored;
                    rec = doc->RecordAt(line);
                } else {
                    rec = doc->RecordAt(line);
                    block = rec->m_pText;
                }
                const std::byte* cuts = from;
                from += count * sizeof(CBeginEnd);
                const std::byte* units = from;
                int32_t cut = 0;
                for (size_t c = 0; c < count; ++c) {
                    CBeginEnd range;
                    std::memcpy(&range, cuts + c * sizeof(CBeginEnd), sizeof range);
                    cut += range.m_nEnd - range.m_nBegin;
                }
                if (!head.m_byUnitsInBlock)
                    from += size_t(cut) * 2;
                if (head.m_byUnitsInBlock && block && block != &EmptyStrStruct && head.m_nOldLength > cut) {
                    PutUnitsInBlockBack(block, head.m_nOldLength - cut, head.m_nOldLength, cuts, count,
                                        head.m_byCharFlags);
                } else if (block && block != &EmptyStrStruct && head.m_nOldLength > cut) {
                    // The store wrote the kept units into the line's own block, which held
                    // the old text: last cut to first, the units behind the cut move to
                    // their old place and the cut's units go back in front of them.
                    char16_t* text = block->Text();
                    int32_t after = head.m_nOldLength;  // the old end of the units behind the cut
                    const std::byte* cutUnits = units + size_t(cut) * 2;
                    for (size_t c = count; c-- > 0;) {
                        CBeginEnd range;
                        std::memcpy(&range, cuts + c * sizeof(CBeginEnd), sizeof range);
                        const int32_t length = range.m_nEnd - range.m_nBegin;
                        cut -= length;
                        cutUnits -= size_t(length) * 2;
                        std::memmove(text + range.m_nEnd, text + range.m_nEnd - cut - length,
                                     size_t(after - range.m_nEnd) * 2);
                        std::memcpy(text + range.m_nBegin, cutUnits, size_t(length) * 2);
                        after = range.m_nBegin;
                    }
                    block->m_nLen = head.m_nOldLength;
                    text[head.m_nOldLength] = 0;
                    block->m_byCharFlags = head.m_byCharFlags;
                }
                rec->m_pText = block;
                rec->m_cbStored = stored;
                rec->m_wFlags = head.m_wFlags;
                rec->m_byFlags = head.m_byFlags;
            }
        }
    }
}

CThreadConvert1UniqueData::~CThreadConvert1UniqueData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CThreadConvert1UniqueData::Initialize(CDocCore* doc, CThreadConvert1Data* data)
{
    if (data->m_nFailRecordFrom >= 0 && data->m_nRecordsMade++ >= data->m_nFailRecordFrom)
        ov::RaiseNoMemory();
    if (!StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        return 0;
    m_read.GetBuf(int(ColumnLineUnits(doc, true)));
    // The staged-line lists are reserved for the worker's first block.
    const size_t reserve = size_t(std::min<int64_t>(nBlockEnd - nBlockFirst, 0x100000) + 260);
    pThreadContext->m_anStagedLines.reserve(reserve);
    if (doc->UsesTempFile())
        m_pending.reserve(reserve);
    return 0;
}

ov::HRESULT CThreadConvert1UniqueData::Merge(CThreadConvert1Data&, ov::HRESULT status) const
{
    return status == E_CONVERT_ABORT && m_nStatus < 0 && m_nStatus != E_CONVERT_ABORT ? m_nStatus : status;
}

int32_t CDocCore::ThreadConvert1Mem(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::Mem>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1A(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::A>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1W(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::W>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    OnThreadStart(data, slot);
    TakeLineReadFailure();  // a cause noted on this thread before the run is none of its own
    const bool file = ColumnsFileBacked(this);
    if (file && m_nFileCodePage == 65540) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        slot->m_nStatus = int32_t(0x80004001u);
        return slot->m_nStatus;
    }
    int32_t status = 0;
    auto run = [&] {
        switch (ColumnStorageOf(this)) {
        case EColStorage::Mem: status = ThreadConvert1Mem(data, slot); break;
        case EColStorage::W: status = ThreadConvert1W(data, slot); break;
        case EColStorage::A: status = ThreadConvert1A(data, slot); break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = ov::E_OUTOFMEMORY;
    }
    // The staged lines point at their new text only once the flush wrote it; when it
    // fails they get their old text (and selections) back and the worker fails.
    if (file && UsesTempFile() && slot->pThreadContext) {
        CThreadBuf& staging = *slot->pThreadContext;
        bool flushed = false;
        if (data->m_bFailFlush) {
            staging.m_anStagedLines.clear();
            staging.m_cbStaged = 0;
        } else {
            auto flush = [&] { flushed = FlushThreadBuf(staging); };
            if (!ov::CallCatchNoMemory(flush))
                flushed = false;
        }
        if (flushed) {
            slot->m_pending.clear();
        } else {
            slot->nCount -= RestorePending(this, slot);
            data->m_bStop.store(true, std::memory_order_relaxed);
            if (status >= 0 || status == E_CONVERT_ABORT)
                status = E_CONVERT_FAIL;
        }
    }
    // A line that could not be read fails the worker with the cause its read noted.
    status = int32_t(ColumnFailureStatus(status));
    slot->m_nStatus = status;
    return status;
}

ov::HRESULT CDocCore::DoParallelConvert1(CThreadConvert1Data& data, long* changed, int* threads)
{
    if (IsReading() || OnParallelStart(1, &data) < 0)
        return E_PASS_ABORTED;
    const int64_t lineFirst = data.m_nFirst, lineEnd = data.m_nEnd;
    // The walk runs a pass per piece: once the file changed, a range with any line still in
    // it is refused before the first piece, so a walk never stops half-applied for it.
    if (!data.bNoSourceCheck)
        if (const ov::HRESULT moved = CheckSourceUnchanged(*this); moved < 0 && RangeReadsSourceFile(*this, lineFirst, lineEnd))
            return moved;
    CEnumMapView walk(this, lineFirst, lineEnd);
    int64_t pieceFirst = 0, pieceEnd = 0;
    bool inView = false;
    ov::HRESULT next = walk.Init(pieceFirst, pieceEnd, &inView);
    if (next < 0)
        return next;
    // With the temporary line file open, half the threads share it.
    const int kind = UsesTempFile() ? 1 : 0;
    int64_t count = 0;
    bool worked = false;
    ov::HRESULT result = 1;
    for (;;) {
        if (data.m_pSels) {
            int64_t k0 = 0, k1 = 0;
            CEnumMapView::SelItemsOfPiece(*data.m_pSels, pieceFirst, pieceEnd, k0, k1);
            data.m_nFirst = k0;
            data.m_nEnd = k1;
            data.m_nWholeFirst = 0;  // selections count from the top of the multi-selection
        } else {
            data.m_nFirst = pieceFirst;
            data.m_nEnd = pieceEnd;
            data.m_nWholeFirst = lineFirst;
        }
        data.bMappedView = inView ? 1 : 0;
        data.nNextLine.store(data.m_nFirst, std::memory_order_relaxed);
        const ov::HRESULT r = DoParallel<CThreadConvert1Data, CThreadConvert1UniqueData, &CDocCore::ThreadConvert1>(
            this, data, &count, kind, false);
        if (threads)
            *threads = std::max(*threads, int(data.m_nThreadsUsed));
        if (r < 0) {
            result = r;
            break;
        }
        worked = worked || r == 0;
        next = walk.GetNext(pieceFirst, pieceEnd);
        if (next != 0) {
            if (next < 0)
                result = next;
            break;
        }
    }
    // A run over several pieces that changed nothing answers 1, as a single piece does;
    // texts that failed to convert while others did leave no trace but their own text.
    if (result >= 0)
        result = worked ? 0 : data.m_nHeldStatus < 0 ? data.m_nHeldStatus : 1;
    if (changed)
        *changed += long(count);
    data.m_nFirst = lineFirst;
    data.m_nEnd = lineEnd;
    return result;
}
