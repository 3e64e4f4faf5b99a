// Small accessors of line text: the middle of a line, a view row, the length of the whole
// document, and a line read in bounded segments that never split a surrogate pair.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"

#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

/// Starts at or beyond this index of a line read from a file give no text.
constexpr uint64_t SegmentStartLimit = 0x4000001;

/// UTF-16 text of a line in the temporary line file, at most n units; -1 on failure.
int64_t ReadLineFileUnits(CDocCore* doc, const CStrLine& r, char16_t* dst, int64_t n)
{
    n = std::min<int64_t>(n, r.m_cbStored / 2);
    if (n <= 0)
        return 0;
    return doc->m_TempLineFile.ReadLocked(dst, r.GetStoredPos(), uint32_t(2 * n)) ? n : -1;
}

/// Lines of the wide code pages 65537 and 65538.
int64_t ReadText(CDocCore* doc, const CStrLine& r, char16_t* dst, int64_t n)
{
    if (!r.InSourceFile())
        return ReadLineFileUnits(doc, r, dst, n);
    n = std::min<int64_t>(n, r.m_cbStored / 2);
    if (n <= 0)
        return 0;
    if (doc->m_nFileCodePage == 65537) {
        const char* bytes = doc->m_File.GetBytes(r.GetStoredPos(), uint64_t(2 * n));
        if (!bytes)
            return -1;
        std::memcpy(dst, bytes, size_t(2 * n));
        return n;
    }
    if (!doc->m_File.IsOpen() || !ReadBackingFile(doc->m_File, dst, r.GetStoredPos(), uint64_t(2 * n), false, nullptr)) {
        OnCriticalError(12);
        return -1;
    }
    for (int64_t i = 0; i < n; ++i)
        dst[i] = char16_t((dst[i] << 8) | (dst[i] >> 8));
    return n;
}

/// Lines of byte code pages: only the bytes the n units need are read (tmp the caller's
/// scratch, so that a read the map-fault guard ends leaves nothing owned in this frame).
int64_t CopyText(CDocCore* doc, const CStrLine& r, char16_t* dst, int64_t n, std::vector<char16_t>& tmp)
{
    if (!r.InSourceFile())
        return ReadLineFileUnits(doc, r, dst, n);
    const int64_t cb = r.m_cbStored;
    if (cb == 0 || n <= 0)
        return 0;
    if (doc->m_bSingleByteCP) {
        const int64_t k = std::min(n, cb);
        const char* bytes = doc->m_File.GetBytes(r.GetStoredPos(), uint64_t(k));
        if (!bytes)
            return -1;
        for (int64_t i = 0; i < k; ++i)
            dst[i] = doc->m_aByteTable[uint8_t(bytes[i])];
        return k;
    }
    const uint32_t codePage = doc->m_nFileCodePage;
    int64_t take = n >= cb ? cb : std::min(cb, 4 * n + 4);
    const char* bytes = doc->m_File.GetBytes(r.GetStoredPos(), uint64_t(take));
    if (!bytes)
        return -1;
    // A conversion that gives no unit (a line of shift sequences) is an empty text; one
    // that fails is the copy's failure.
    if (take == cb && n >= cb) {
        errno = 0;
        const int64_t units = BytesToWideHost(codePage, bytes, cb, dst, n);
        return units > 0 || errno == 0 ? units : -1;
    }
    int64_t units = -1;
    auto convert = [&](int64_t count) {
        tmp.resize(size_t(count + 1));
        errno = 0;
        units = BytesToWideHost(codePage, bytes, count, tmp.data(), count + 1);
        if (units == 0 && errno != 0)
            units = -1;
    };
    convert(take);
    if (units >= 0 && units <= n && take < cb) {
        take = cb;
        bytes = doc->m_File.GetBytes(r.GetStoredPos(), uint64_t(cb));
        if (!bytes)
            return -1;
        convert(cb);
    }
    if (units < 0)
        return -1;
    const int64_t k = std::min(units, n);
    std::memcpy(dst, tmp.data(), size_t(k) * sizeof(char16_t));
    return k;
}

/// The hexadecimal text of a line of the binary code page into buf; -1 on failure.
int64_t ReadTextFromFile(CDocCore* doc, const CStrLine& r, std::vector<char16_t>& buf)
{
    if (!r.InSourceFile())
        return ReadLineFileUnits(doc, r, buf.data(), int64_t(buf.size()));
    if (r.m_cbStored == 0)
        return 0;
    const char* bytes = doc->m_File.GetBytes(r.GetStoredPos(), r.m_cbStored);
    return bytes ? BytesToHexText(reinterpret_cast<const uint8_t*>(bytes), r.m_cbStored, buf.data()) : -1;
}

}  // namespace

CLineTextSegment MakeLineTextSegment(const char16_t* text, int64_t cchText, uint64_t xStart, char16_t* dst,
                                     int64_t cchMax, bool truncated)
{
    CLineTextSegment seg;
    seg.m_xStart = int64_t(xStart);
    if (xStart > uint64_t(cchText))
        return seg;
    if (xStart == uint64_t(cchText)) {
        seg.m_bMore = truncated;
        seg.m_bEnd = !truncated;
        return seg;
    }
    int64_t x = int64_t(xStart);
    if (x > 0 && IsLowSurrogateUnit(text[x]) && IsHighSurrogateUnit(text[x - 1]))
        --x;
    seg.m_xStart = x;
    const int64_t left = cchText - x;
    const int64_t limit = std::max<int64_t>(cchMax, 0);
    int64_t cch = std::min(left, limit);
    seg.m_bMore = truncated || limit < left;
    if (seg.m_bMore && cch > 0 && IsHighSurrogateUnit(text[x + cch - 1]))
        --cch;
    seg.m_bEnd = !seg.m_bMore;
    seg.m_cch = cch;
    if (dst && cch > 0 && text + x != dst)
        std::memmove(dst, text + x, size_t(cch) * sizeof(char16_t));
    return seg;
}

CLineTextSegment CDocCore::GetLineTextSegment(int64_t line, uint64_t xStart, char16_t* dst, int64_t cchMax)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    CLineTextSegment seg;
    const CStrLine* rec = line >= 0 && line < GetLogicalLines() ? RecordAt(line) : nullptr;
    if (!rec) {
        seg.m_nStatus = 1;
        return seg;
    }
    if (rec->m_pText)
        return MakeLineTextSegment(rec->m_pText->Text(), rec->m_pText->m_nLen, xStart, dst, cchMax, false);
    if (xStart >= SegmentStartLimit) {
        seg.m_xStart = int64_t(xStart);
        return seg;
    }
    // Bytes of a file read in place are read under the map-fault guard and taken only while
    // the file still has the bytes it had when opened (checked after the read): a file that
    // only grew (a log appended to) keeps them, by the rule the open uses; one cut or
    // rewritten on disk fails the segment (status 2) instead of handing out zeros or another
    // program's bytes as the line's, and the document notes it once for the window to tell.
    // No memory fails it too (status 2, the cause noted for the caller that asks).
    const bool fromSource = rec->InSourceFile() && rec->m_cbStored != 0;
    const CSourceWatch watch(*this);
    const auto trusted = [&](auto&& read) {
        bool done = false;
        auto run = [&] {
            read();
            done = true;
        };
        auto guarded = [&] {
            if (!fromSource) {
                run();
            } else if (!ov::GuardedMapAccess(run) || watch.CheckOpenedBytes() < 0) {
                done = false;
                m_File.NoteOpenedBytesLost();
            }
        };
        if (!ov::CallCatchNoMemory(guarded)) {
            NoteLineReadFailure(ov::E_OUTOFMEMORY);
            return false;
        }
        return done;
    };
    if (m_nFileCodePage == 65540) {
        const int64_t size = 3 * int64_t(rec->m_cbStored) + 33;
        std::vector<char16_t> hex;
        int64_t units = -1;
        if (size <= 0x7FFFFFFF) {
            auto make = [&] { hex.resize(size_t(size)); };
            if (ov::CallCatchNoMemory(make) && !trusted([&] { units = ReadTextFromFile(this, *rec, hex); }))
                units = -1;
        }
        if (units < 0) {
            seg.m_nStatus = rec->m_cbStored == 0 ? 0 : 2;
            return seg;
        }
        return MakeLineTextSegment(hex.data(), units, xStart, dst, cchMax, false);
    }
    // The look-ahead of two units tells whether the line goes on; it is read into a buffer
    // of its own so that dst never receives more than cchMax units.
    const int64_t want = int64_t(xStart) + std::max<int64_t>(cchMax, 0) + 2;
    std::unique_ptr<char16_t[]> buf(new (std::nothrow) char16_t[size_t(want)]);
    const bool wide = m_nFileCodePage == 65537 || m_nFileCodePage == 65538;
    int64_t n = -1;
    std::vector<char16_t> tmp;
    if (buf && !trusted([&] {
            n = wide ? ReadText(this, *rec, buf.get(), want) : CopyText(this, *rec, buf.get(), want, tmp);
        }))
        n = -1;
    if (n < 0) {
        seg.m_nStatus = 2;
        return seg;
    }
    return MakeLineTextSegment(buf.get(), n, xStart, dst, cchMax, n == want);
}

std::u16string CDocCore::GetMidStringLogical(CPointU start, int32_t xEnd)
{
    CStrLine* rec = GetStrLine(start.y);
    if (!rec || start.x < 0 || start.x >= rec->GetLength())
        return {};
    const int64_t end = std::min<int64_t>(xEnd, rec->GetLength());
    if (end <= start.x)
        return {};
    return std::u16string(rec->GetText() + start.x, size_t(end - start.x));
}

std::u16string CDocCore::GetTrueLineString(int64_t viewLine, bool withLineEnd)
{
    const CPointU pos = ViewToLogical(CPointU{0, viewLine});
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return {};
    return rec->PosToString(this, int32_t(pos.x), withLineEnd, pos.y);
}

int64_t CDocCore::GetAllStringLength(int64_t limit, bool failOverLimit, bool perLineEnds)
{
    const int64_t n = GetLogicalLines();
    if (n <= 0)
        return 0;
    return GetSelStringLength(CPointU{0, 0}, CPointU{GetLineLength(n - 1, true), n - 1}, false, 0, limit, failOverLimit,
                              false, perLineEnds, false, 0, false);
}
