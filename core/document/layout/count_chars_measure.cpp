// Measures of one line record for the counting loops: lengths without loading, code
// points of lines read in place or stored in the temporary line file, and the reading of
// long lines in slices.

#include "core/document/layout/count_chars_impl.h"

#include "core/document/read/thread_buf.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/utf8_string.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace {
// Zero means no override, so CountSliceBytesLimit falls back to CountSliceBytes. Atomic because
// counting slots on several threads read it; relaxed order is enough, as no other data is
// published through it.
std::atomic<uint64_t> g_nSliceBytes{0};

/// Where a slice of [bytes, bytes + n) must end so that no character is split: at most n,
/// backed off over a partial character at the end.
uint64_t SliceEnd(uint32_t page, const char* bytes, uint64_t n)
{
    auto at = [&](uint64_t i) { return uint8_t(bytes[i]); };
    if (page == 65001) {
        // A complete character at the end is backed off too, which costs nothing as the next slice
        // starts with it. Bytes 41 C3 A9: the loop steps over A9 to e = 2, the lead byte C3 then
        // gives e = 1, so the slice is just 41.
        uint64_t e = n;
        for (int k = 0; k < 3 && e > 0 && (at(e - 1) & 0xC0) == 0x80; ++k)
            --e;
        // e now sits on a lead byte or after the last ASCII byte: cut before the lead byte.
        if (e > 0 && at(e - 1) >= 0xC0)
            --e;
        // Never returns 0 for a non-empty slice: MeasureSource advances by this value and would
        // loop forever on 0.
        return e > 0 ? e : n;
    }
    if (page == 65537 || page == 65538) {
        uint64_t e = n & ~uint64_t(1);
        if (e >= 2) {
            // The byte that tells a high surrogate (D8 to DB) is the second of the pair of bytes
            // on page 65537 and the first on page 65538. Such a unit at the end moves to the next
            // slice to stay with its low half.
            const uint8_t high = page == 65537 ? at(e - 1) : at(e - 2);
            if ((high & 0xFC) == 0xD8)
                e -= 2;
        }
        return e > 0 ? e : n;
    }
    if (page == 65540 || ov::IsSingleByteCountPage(page))
        return n;
    // Double-byte pages: no trail byte lies below 0x40, so a cut after such a byte is safe.
    const uint64_t stop = n > 4096 ? n - 4096 : 0;
    // The search covers at most the last 4096 bytes, so a long run without a byte below 0x40 does
    // not cost a scan of the whole slice.
    for (uint64_t e = n; e > stop; --e)
        if (at(e - 1) < 0x40)
            return e;
    return n;
}

}  // namespace

namespace ov {

bool IsSingleByteCountPage(uint32_t codePage)
{
    return (codePage >= 1250 && codePage <= 1258) || codePage == 10000 || (codePage >= 28591 && codePage <= 28605) ||
           codePage == 65539 || codePage == 65540;
}

void SetCountSliceBytesForTest(uint64_t bytes)
{
    g_nSliceBytes.store(bytes, std::memory_order_relaxed);
}

uint64_t CountSliceBytesLimit()
{
    const uint64_t forced = g_nSliceBytes.load(std::memory_order_relaxed);
    return forced ? forced : CountSliceBytes;
}

}  // namespace ov

namespace ov::count_detail {

bool MeasureSource(CDocCore* doc, CThreadBuf* ctx, uint64_t pos, uint64_t n, bool view, PFN_MEASURE_BYTES measure,
                   int64_t& out)
{
    out = 0;
    CMyFile& file = doc->m_File;
    if (n == 0)
        return true;
    // A range that is not wholly inside the view falls through to the mapped slices below, even
    // when the caller asked for the view.
    if (view && file.m_pViewData && pos >= file.m_nDataStart && pos + n <= file.m_nDataEnd) {
        out = measure(doc, file.m_pViewData + (pos - file.m_nDataStart), n);
        return true;
    }
    // Callers without a read context get one for this call only, freed on return; a caller
    // measuring many lines should pass its own so the window is kept between them.
    std::unique_ptr<CThreadBuf> own;
    if (!ctx) {
        own.reset(new CThreadBuf(doc, false, false));
        ctx = own.get();
    }
    const uint64_t limit = std::min<uint64_t>(ov::CountSliceBytesLimit(), file.BlockBytes());
    while (n > 0) {
        const uint64_t take = std::min(n, limit);
        const char* bytes = file.MapRange(pos, take, doc->m_bSortedSinceSave, ctx->m_window);
        if (!bytes)
            return false;
        // The last slice is measured whole, so a broken character at the very end of the line is
        // still counted instead of being held back.
        const uint64_t cut = take < n ? SliceEnd(doc->m_nFileCodePage, bytes, take) : take;
        out += measure(doc, bytes, cut);
        pos += cut;
        n -= cut;
    }
    return true;
}

int64_t TempFilePoints(CDocCore* doc, CThreadBuf* ctx, uint64_t pos, uint64_t n)
{
    // Less than one UTF-16 unit holds no character.
    if (n <= 1)
        return 0;
    CStrLineFile& store = doc->m_TempLineFile;
    if (n <= CountSliceBytes && store.IsOpen() && store.InOneBlock(pos, n) && ctx) {
        // The shift stands for a division and the mask below for the remainder, so the block size
        // must be a power of two. With blocks of 65536 bytes, pos 200000 is block 3, offset 3392.
        const uint32_t index = uint32_t(pos >> __builtin_ctzll(store.BlockBytes()));
        CTempFileBlock* block = ctx->m_pPinned;
        // The context keeps its block pinned between calls, so neighbouring lines in the same
        // block need no new lookup. The old pin is released before another is taken, so a context
        // holds one at most.
        if (!block || block->m_nIndex != int32_t(index)) {
            ctx->ReleasePin();
            block = store.GetBlockLocked(index);
            ctx->m_pPinned = block;
        }
        const uint64_t offset = pos & (store.BlockBytes() - 1);
        // Text beyond the valid part of the block is not read here; the copy path below takes
        // over.
        if (block && block->m_pData && offset + n <= block->Valid())
            return Utf16Utf32Len(reinterpret_cast<const char16_t*>(block->m_pData + offset), (unsigned long)(n / 2));
    }
    // Copy path. Lines longer than one block are copied in slices that keep surrogate pairs
    // whole; a failed copy fails the count.
    const uint64_t slice = std::min<uint64_t>(ov::CountSliceBytesLimit(), CountSliceBytes) & ~uint64_t(1);
    std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[std::min(n, slice) / 2 + 1]);
    if (!buffer)
        ov::RaiseNoMemory();
    int64_t points = 0;
    // An odd last byte is dropped, so left stays even and the loop ends at exactly 0.
    uint64_t left = n & ~uint64_t(1);
    while (left > 0) {
        uint64_t take = std::min(left, slice);
        if (!store.ReadLocked(buffer.get(), pos, uint32_t(take)))
            return -1;
        uint64_t units = take / 2;
        // A high surrogate at the end of a slice is left for the next read. With 8-byte slices and
        // units a, b, c, D83D, three units are counted and pos moves by 6, so the next slice
        // starts with D83D and its partner. The test units > 1 keeps the loop advancing.
        if (take < left && units > 1 && (buffer[units - 1] & 0xFC00) == 0xD800)
            --units;
        points += Utf16Utf32Len(buffer.get(), (unsigned long)units);
        pos += units * 2;
        left -= units * 2;
    }
    return points;
}

int64_t Utf16LePoints(const CDocCore*, const char* bytes, uint64_t n)
{
    return n < 2 ? 0 : Utf16Utf32Len(reinterpret_cast<const char16_t*>(bytes), (unsigned long)(n / 2));
}

// Counts every unit except low surrogates, so a pair counts once through its high half: 0041 D83D
// DE00 0042 gives 4 - 1 = 3. Working on single bytes avoids swapping the text first.
int64_t Utf16BePoints(const CDocCore*, const char* bytes, uint64_t n)
{
    const uint64_t units = n / 2;
    uint64_t lows = 0;
    for (uint64_t i = 0; i < units; ++i)
        lows += (uint8_t(bytes[2 * i]) & 0xFC) == 0xDC;
    return int64_t(units - lows);
}

int64_t MultiByteUnits(const CDocCore* doc, const char* bytes, uint64_t n)
{
    const uint32_t page = doc->m_nFileCodePage;
    if (page == 65001)
        return ov::Utf8ToUtf16Count(bytes, long(n));
    // On these pages the bytes before the first one at or above 0x80 are one unit each, so only
    // the rest goes through the converter. Three ASCII bytes followed by two double-byte
    // characters give 3 + 2 = 5.
    if (doc->m_bAsciiSafeCP) {
        const char* high = NextChar80OrAbove(bytes, long(n));
        if (!high)
            return int64_t(n);
        const int64_t ascii = high - bytes;
        return ascii + ov::MultiByteToUtf16(page, 0, high, int(n - uint64_t(ascii)), nullptr, 0);
    }
    return ov::MultiByteToUtf16(page, 0, bytes, int(n), nullptr, 0);
}

int64_t MultiBytePoints(const CDocCore* doc, const char* bytes, uint64_t n)
{
    const uint32_t page = doc->m_nFileCodePage;
    // Well-formed UTF-8 counts its lead bytes; ill-formed bytes count by what they read as.
    const char* bad = nullptr;
    if (page == 65001 && (CheckUtf8(bytes, long(n), &bad) != 0 || !bad))
        return Utf8Utf32Len(bytes, (unsigned long)n);
    // Converted text is given room for one unit per source byte. A failed allocation is raised,
    // not returned, and ends up in the catch of CountNumOfChars1.
    std::unique_ptr<char16_t[]> units(new (std::nothrow) char16_t[n + 1]);
    if (!units)
        ov::RaiseNoMemory();
    const int written = ov::MultiByteToUtf16(page, 0, bytes, int(n), units.get(), int(n));
    return written > 0 ? Utf16Utf32Len(units.get(), (unsigned long)written) : 0;
}

}  // namespace ov::count_detail

// Length in UTF-16 units without reading any bytes. Halving the stored size holds only for text
// stored as UTF-16, so lines in a multi-byte source file must be measured with CMultiUnits
// instead.
int32_t CStrLine::GetLength(const CStrLine* rec, const CDocCore* doc)
{
    if (rec->m_pText)
        return rec->m_pText->m_nLen;
    if (rec->m_cbStored == 0)
        return 0;
    // On page 65540 each source byte counts as three units: 10 stored bytes give 30. The same line
    // in the temporary file is already UTF-16 and is halved below.
    if (doc->m_nFileCodePage == 65540 && rec->InSourceFile())
        return int32_t(uint64_t(rec->m_cbStored) * 3);
    return int32_t(rec->m_cbStored / 2);
}

int64_t CStrLine::GetUtf32LengthW(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx)
{
    using namespace ov::count_detail;
    const uint32_t page = doc->m_nFileCodePage;
    // Must come before the page tests: the temporary file holds UTF-16 whatever the page of the
    // source file.
    if (!rec->InSourceFile())
        return TempFilePoints(doc, ctx, rec->GetStoredPos(), rec->m_cbStored);
    if (page == 65540)
        return int64_t(rec->m_cbStored) * 3;
    if (rec->m_cbStored <= 1)
        return 0;
    int64_t points = 0;
    if (!MeasureSource(doc, ctx, rec->GetStoredPos(), rec->m_cbStored, false,
                       page == 65538 ? &Utf16BePoints : &Utf16LePoints, points))
        return -1;
    return points;
}

// Passes no context, so a line outside the view makes a temporary one inside MeasureSource. Gives
// -1 when bytes cannot be read, which CountLoop turns into an aborted run.
int64_t CStrLine::GetUtf32LengthMapped(const CStrLine* rec, CDocCore* doc)
{
    int64_t points = 0;
    return ov::count_detail::MeasureSource(doc, nullptr, rec->GetStoredPos(), rec->m_cbStored, true,
                                           &ov::count_detail::MultiBytePoints, points)
               ? points
               : -1;
}

int64_t CStrLine::GetUtf32LengthA(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx)
{
    int64_t points = 0;
    return ov::count_detail::MeasureSource(doc, ctx, rec->GetStoredPos(), rec->m_cbStored, false,
                                           &ov::count_detail::MultiBytePoints, points)
               ? points
               : -1;
}

// The slot owns its read context; copying is deleted so that it is not freed twice.
CCountNumOfCharsUniqueData::~CCountNumOfCharsUniqueData()
{
    delete pThreadContext;
}

ov::HRESULT CCountNumOfCharsUniqueData::Initialize(CDocCore* doc, CCountNumOfCharsData* data)
{
    // Without exact line ends the loops take lengths from the records alone and need no context.
    if (data->bExactCrLf)
        pThreadContext = new CThreadBuf(doc, false, false);
    return 0;
}

// Runs one slot: picks the dispatcher by where the lines are stored and by code page, and turns an
// out-of-memory raise into a status, so that it does not leave the worker's function.
int32_t CDocCore::CountNumOfChars1(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot)
{
    OnThreadStart(data, slot);
    int32_t status = 0;
    auto body = [&] {
        if (!UsesTempFile() && !ReadsLinesInPlace())
            status = CountNumOfChars1Mem(data, slot);
        else if (m_nFileCodePage == 65537 || m_nFileCodePage == 65538 || m_nFileCodePage == 65540)
            status = CountNumOfChars1File16(data, slot);
        else
            status = CountNumOfChars1File8(data, slot);
    };
    if (!ov::CallCatchNoMemory(body)) {
        // Tells the other slots to stop, as CountLoop does itself for a read failure. The raise
        // left the loop before it stored nCount, so this slot has no count to add.
        data->m_bStop.store(1, std::memory_order_relaxed);
        return E_PASS_NO_MEMORY;
    }
    return status;
}
