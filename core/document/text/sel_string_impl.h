#pragma once
// The part routine of the span copy and the line readers of each storage kind; included
// only by the units that instantiate the family.

#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/document/text/sel_string.h"

#include "core/runtime/host/codepage/code_page_names.h"
#include "core/runtime/host/failure_hooks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace ov::sel_detail {

constexpr int32_t E_FAIL_STATUS = static_cast<int32_t>(0x80004005u);

/// Calls f(record) for the lines of [first, end) in order, stepping by the record size.
template <class TFn>
void WalkLines(const CStrLineArray& array, int64_t first, int64_t end, TFn&& f)
{
    const int64_t per = array.m_nLinesPerChunk;
    const uint32_t stride = array.RecordBytes();
    int64_t i = first;
    while (i < end) {
        char* p = array.RecordAt(i);
        if (!p)
            return;
        const int64_t runEnd = per ? std::min(end, (i / per + 1) * per) : end;
        for (; i < runEnd; ++i, p += stride)
            if (!f(*reinterpret_cast<const CStrLine*>(p)))
                return;
    }
}

/// The n stored bytes of a line read in place: from the mapped view (in view and inside
/// it) or through the part's window; null when they cannot be had.
inline const char* SourceBytes(CDocCore* doc, const CStrLine& r, uint64_t n, CGetSelStringUniqData* part,
                               bool inView)
{
    const CMyFile& file = doc->m_File;
    const uint64_t pos = r.GetStoredPos();
    if (part->m_pThreadBuf)
        part->m_pThreadBuf->m_window.m_nFailure = 0;
    if (inView && file.m_pViewData && pos >= file.m_nDataStart && pos + n <= file.m_nDataEnd)
        return file.m_pViewData + (pos - file.m_nDataStart);
    if (!part->m_pThreadBuf)
        return nullptr;
    return doc->m_File.MapRange(pos, n, false, part->m_pThreadBuf->m_window);
}

/// Why a line read in place could not be read: what the part's window noted (no memory
/// for its block, the file's read), else 0x80004005.
inline ov::HRESULT SourceFailure(const CGetSelStringUniqData* part)
{
    const int32_t noted = part && part->m_pThreadBuf ? part->m_pThreadBuf->m_window.m_nFailure : 0;
    return noted != 0 ? noted : ov::E_FAIL;
}

/// Units of a line's UTF-16 text in the temporary line file, at most room; -1 on failure.
inline int64_t ReadLineFile(CDocCore* doc, const CStrLine& r, char16_t* dst, int64_t room)
{
    const int64_t n = std::min<int64_t>(room, r.m_cbStored / 2);
    if (n <= 0)
        return 0;
    CStrLineFile& file = doc->m_TempLineFile;
    const bool ok = file.m_bAllCached.load(std::memory_order_relaxed)
                        ? file.Read(dst, r.GetStoredPos(), uint32_t(2 * n))
                        : file.ReadLocked(dst, r.GetStoredPos(), uint32_t(2 * n));
    if (!ok)
        NoteLineReadFailure(ov::E_LINE_FILE_UNREADABLE);
    return ok ? n : -1;
}

inline int64_t ReadWideSource(CDocCore* doc, const CStrLine& r, char16_t* dst, int64_t room,
                              CGetSelStringUniqData* part, bool inView)
{
    const uint32_t codePage = doc->m_nFileCodePage;
    if (codePage == 65540) {
        const int64_t bytes = std::min<int64_t>(r.m_cbStored, room / 3);
        if (bytes <= 0)
            return 0;
        const char* src = SourceBytes(doc, r, uint64_t(bytes), part, inView);
        return src ? BytesToHexText(reinterpret_cast<const uint8_t*>(src), bytes, dst) : -1;
    }
    const int64_t n = std::min<int64_t>(room, r.m_cbStored / 2);
    if (n <= 0)
        return 0;
    const char* src = SourceBytes(doc, r, uint64_t(2 * n), part, inView);
    if (!src) {
        if (codePage == 65538)
            OnCriticalError(12);
        return -1;
    }
    std::memcpy(dst, src, size_t(2 * n));
    if (codePage == 65538)
        for (int64_t i = 0; i < n; ++i)
            dst[i] = char16_t((dst[i] << 8) | (dst[i] >> 8));
    return n;
}

/// What a read of a line's source bytes answers when memory for its scratch text ran out.
inline constexpr int64_t NoMemory = -2;

/// Units of a line decoded from its bytes in a file read in place, at most room: the count,
/// -1 when they cannot be read, `NoMemory` when memory for the decoding ran out.
inline int64_t ReadByteSource(CDocCore* doc, const CStrLine& r, char16_t* dst, int64_t room,
                              CGetSelStringUniqData* part, bool inView)
{
    const int64_t cb = r.m_cbStored;
    if (cb == 0 || room <= 0)
        return 0;
    const char* src = SourceBytes(doc, r, uint64_t(cb), part, inView);
    if (!src)
        return -1;
    const uint32_t codePage = doc->m_nFileCodePage;
    if (doc->m_bSingleByteCP) {
        const int64_t n = std::min(room, cb);
        for (int64_t i = 0; i < n; ++i)
            dst[i] = doc->m_aByteTable[uint8_t(src[i])];
        return n;
    }
    if (codePage == 65001 || doc->m_bAsciiSafeCP) {
        // ASCII text widens unit by unit; a line with another byte goes to the converter.
        const int64_t n = std::min(room, cb);
        uint8_t seen = 0;
        for (int64_t i = 0; i < n; ++i) {
            const uint8_t b = uint8_t(src[i]);
            seen |= b;
            dst[i] = char16_t(b);
        }
        if (seen < 0x80)
            return n;
    }
    if (room >= cb) {
        const int64_t n = BytesToWideHost(codePage, src, cb, dst, room);
        return n > 0 ? n : -1;
    }
    // Longer than the room: a bounded prefix first, the whole line only when the prefix
    // gave too few units.
    int64_t take = std::min(cb, 4 * room + 4);
    std::unique_ptr<char16_t[]> tmp(new (std::nothrow) char16_t[size_t(take + 1)]);
    if (!tmp)
        return NoMemory;
    int64_t units = BytesToWideHost(codePage, src, take, tmp.get(), take + 1);
    if (units >= 0 && units <= room && take < cb) {
        take = cb;
        tmp.reset(new (std::nothrow) char16_t[size_t(cb + 1)]);
        if (!tmp)
            return NoMemory;
        units = BytesToWideHost(codePage, src, cb, tmp.get(), cb + 1);
    }
    if (units <= 0)
        return -1;
    const int64_t n = std::min(units, room);
    std::memcpy(dst, tmp.get(), size_t(n) * sizeof(char16_t));
    return n;
}

/// Copies at most room units of a line to dst: the count, or -1 when it cannot be read.
template <ESelStorage TKind, bool TInView>
inline int64_t ReadLine(CDocCore* doc, const CStrLine& r, char16_t* dst, int64_t room, CGetSelStringUniqData* part)
{
    if (r.m_pText) {
        const int64_t n = std::min<int64_t>(room, r.m_pText->m_nLen);
        if (n > 0)
            std::memcpy(dst, r.m_pText->Text(), size_t(n) * sizeof(char16_t));
        return std::max<int64_t>(n, 0);
    }
    if constexpr (TKind == ESelStorage::Mem) {
        return 0;
    } else {
        if (!r.InSourceFile())
            return ReadLineFile(doc, r, dst, room);
        int64_t n = 0;
        if constexpr (TKind == ESelStorage::Wide)
            n = ReadWideSource(doc, r, dst, room, part, TInView);
        else
            n = ReadByteSource(doc, r, dst, room, part, TInView);
        if (n < 0) {
            NoteLineReadFailure(n == NoMemory ? ov::E_OUTOFMEMORY : SourceFailure(part));
            return -1;
        }
        return n;
    }
}

/// The line end written after a line of the kind in the mode: its units (0 none).
template <uint8_t TLineEnd>
inline int LineEndOf(uint8_t kind, const char16_t*& text)
{
    kind &= 3;
    if constexpr (TLineEnd == 0) {
        static constexpr const char16_t* Ends[4] = {u"\r\n", u"\r", u"\n", u""};
        text = Ends[kind];
        return LineEndUnits[kind];
    } else if constexpr (TLineEnd == 1) {
        text = u"\n";
        return kind != LineEndNone ? 1 : 0;
    } else if constexpr (TLineEnd == 2) {
        text = u"\r\n";
        return kind != LineEndNone ? 2 : 0;
    } else {
        text = u"";
        return 0;
    }
}

}  // namespace ov::sel_detail

template <ESelStorage TKind, bool TQuote, bool TSkipHidden, uint8_t TLineEnd, bool TCancel, bool TInView>
int32_t GetSelStringPart(CDocCore* doc, CGetSelStringData* data, CGetSelStringUniqData* part)
{
    using namespace ov::sel_detail;
    char16_t* p = part->m_pOut;
    char16_t* const end = part->m_pOutEnd;
    const char16_t* prefix = TQuote ? doc->QuotePrefix() : nullptr;
    const int64_t q = data->m_cchQuote;
    int32_t status = 0;
    bool cancelled = false;
    // A part taken back onto the progress thread reports as the waiting thread would.
    const bool reports = TCancel && data->m_progressThread == std::this_thread::get_id();
    int64_t sinceReport = 0;
    WalkLines(doc->m_aLines, part->m_yFirst, part->m_yLast, [&](const CStrLine& r) {
        if constexpr (TSkipHidden) {
            if (r.m_byFlags & LINE_HIDDEN)
                return true;
        }
        if constexpr (TQuote) {
            if (end - p >= q) {
                std::memcpy(p, prefix, size_t(q) * sizeof(char16_t));
                p += q;
            }
        }
        const int64_t n = ReadLine<TKind, TInView>(doc, r, p, end - p, part);
        if (n < 0) {
            // Why, as the read noted it on this worker's thread (memory, the temporary line file).
            const ov::HRESULT noted = TakeLineReadFailure();
            status = noted < 0 ? int32_t(noted) : E_FAIL_STATUS;
            return false;
        }
        p += n;
        const char16_t* lineEnd = nullptr;
        const int units = LineEndOf<TLineEnd>(r.m_byFlags, lineEnd);
        if (end - p < units)
            return false;
        for (int i = 0; i < units; ++i)
            *p++ = lineEnd[i];
        if constexpr (TCancel) {
            if (data->m_bCancel.load(std::memory_order_relaxed)) {
                cancelled = true;
                return false;
            }
            if (reports && ++sinceReport >= data->m_nReportLines) {
                sinceReport = 0;
                if (!ov::detail::ReportFromSelStringPart(*data)) {
                    cancelled = true;
                    return false;
                }
            }
        }
        return true;
    });
    if (doc->m_nFileCodePage == 65540 && !cancelled)
        part->m_pOutEnd = p;
    return status;
}
