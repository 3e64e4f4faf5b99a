#pragma once
// The body of the UTF-16 reader worker; included only by its instance units.

#include "core/document/doc_core.h"
#include "core/document/read/read_filter.h"
#include "core/document/read/read_text.h"
#include "core/document/read/thread_read_data.h"
#include "core/document/read/thread_read_utf16.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/clock.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ov::detail {

inline constexpr uint64_t ReadProgressBytes = 0x100000;
inline constexpr int64_t ReadProgressMs = 50;

/// Bytes in the file of each line-end kind of a UTF-16 file.
inline constexpr uint32_t Utf16LineEndBytes[4] = {4, 2, 2, 0};

// TFilter: the filtering reader, which keeps only the non-empty lines passing the open
// filter and takes a record only for a kept line.
template <bool TBigEndian, uint8_t TStore, bool TSmall, bool TNul, bool TStreamed, bool TFilter = false>
class CUtf16Reader {
    // Streamed data may bring NUL with any refill, so streamed instances always look.
    static constexpr bool NulAware = TNul || TStreamed;
    static constexpr char16_t Cr = TBigEndian ? 0x0D00 : 0x000D;
    static constexpr char16_t Lf = TBigEndian ? 0x0A00 : 0x000A;

public:
    CUtf16Reader(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
        : m_doc(doc), m_data(data), m_array(array), m_file(file)
    {
    }
    ~CUtf16Reader() { m_scratch.Free(); }

    /// The worker's loop; the status, with the end steps run unless a refill failed.
    ov::HRESULT Run();

private:
    struct CLineEnd {
        const char16_t* m_p = nullptr;
        uint8_t m_nKind = 0;
        bool m_bNulSearched = false;
        const char16_t* m_pFirstNul = nullptr;
    };

    const char16_t* Read() const { return reinterpret_cast<const char16_t*>(m_file->m_pRead); }
    /// The end of the whole units from the read position: a unit cut by the end of a buffer
    /// is read with the next refill, never from the byte past the data.
    const char16_t* DataEnd() const
    {
        const ptrdiff_t bytes = m_file->m_pDataEnd - m_file->m_pRead;
        return bytes > 0 ? Read() + bytes / 2 : reinterpret_cast<const char16_t*>(m_file->m_pDataEnd);
    }
    bool DataEndsRange() const
    {
        const CMyFile& f = *m_file;
        return f.m_bWindowed ? f.m_pDataEnd == f.m_pViewData + (f.m_nRangeEnd - f.m_nRangeStart)
                             : f.m_nDataEnd == f.m_nRangeEnd;
    }
    void Publish()
    {
        m_doc->m_nViewLines.store(TStore == 0 ? int64_t(m_nCounter) : m_array->m_nCount, std::memory_order_release);
    }
    /// One record's text: a whole line, or a piece of a line cut at the maximum length.
    struct CLine {
        const char16_t* m_pText;
        uint64_t m_nUnits;
        uint8_t m_nKind;
        bool m_bFull;
        bool m_bEndsRange;
    };

    CStrLine* NextRecord(ov::HRESULT& status);
    CLine TakeLine(const CLineEnd& found, uint64_t maxUnits);
    bool NoteNul(const CLine& line, const CLineEnd& found);
    void Search(CLineEnd& found, const char16_t* from);
    ov::HRESULT FindLineEnd(CLineEnd& found);
    ov::HRESULT StoreLine(CStrLine* rec, const char16_t* text, int32_t units, uint8_t kind, bool nul);
    ov::HRESULT StoreSmallHeap(CStrLine* rec, const char16_t* text, int32_t units, uint8_t kind, bool nul);
    bool Progress(ov::HRESULT& status);
    bool Passes(const char16_t* text, uint64_t units, ov::HRESULT& status);

    CDocCore* m_doc;
    CThreadReadData* m_data;
    CStrLineArray* m_array;
    CMyFile* m_file;
    CLineBuf m_scratch;
    std::vector<char16_t> m_hostOrder;
    uint64_t m_nReadBytes = 0;
    uint64_t m_nKeptBytes = 0;
    uint64_t m_nSinceCheck = 0;
    uint64_t m_nCounter = 0;
    int64_t m_nLastTick = 0;
    uint8_t m_nComment = 0;
    bool m_bFirstProgress = true;
    bool m_bReserved = false;
};

template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
CStrLine* CUtf16Reader<B, S, M, N, T, F>::NextRecord(ov::HRESULT& status)
{
    return AppendReadRecord(*m_array, status);
}

template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
void CUtf16Reader<B, S, M, N, T, F>::Search(CLineEnd& found, const char16_t* from)
{
    const char16_t* end = DataEnd();
    found.m_bNulSearched = false;
    found.m_p = nullptr;
    if (from < end) {
        if (NulAware && m_file->m_bContainNull == 1) {
            const char16_t* nul = nullptr;
            found.m_p = B ? NextCrLfNullW_BE(from, end, nul) : NextCrLfNullW(from, end, nul);
            found.m_bNulSearched = from == Read();
            found.m_pFirstNul = nul;
            m_file->m_pFirstNull = reinterpret_cast<const char*>(nul);
        } else {
            found.m_p = B ? NextCrLfW_BE(from, end) : NextCrLfW(from, end);
        }
    }
    if (found.m_p) {
        m_file->m_pScanPos = reinterpret_cast<const char*>(found.m_p);
        found.m_nKind = *found.m_p == Lf ? LineEndLf : found.m_p + 1 < end && found.m_p[1] == Lf ? LineEndCrLf : LineEndCr;
    } else {
        m_file->m_pScanPos = m_file->m_pDataEnd;
    }
}

template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
ov::HRESULT CUtf16Reader<B, S, M, N, T, F>::FindLineEnd(CLineEnd& found)
{
    auto searchStart = [&] {
        const auto* scan = reinterpret_cast<const char16_t*>(m_file->m_pScanPos);
        return scan && scan > Read() ? scan : Read();
    };
    if constexpr (!T) {
        if (m_file->m_pPendingNewLine) {
            found.m_p = reinterpret_cast<const char16_t*>(m_file->m_pPendingNewLine);
            found.m_nKind = m_file->m_nPendingReturnType;
            found.m_bNulSearched = false;
            m_file->m_pPendingNewLine = nullptr;
            return ov::S_OK;
        }
        if (m_file->m_nPendingReturnType == 8) {
            found.m_p = nullptr;
            return ov::S_OK;
        }
        Search(found, searchStart());
        if (!found.m_p)
            m_file->m_nPendingReturnType = 8;
        return ov::S_OK;
    } else {
        Search(found, searchStart());
        const bool crAtEnd = found.m_p && *found.m_p == Cr && found.m_p + 1 == DataEnd();
        // A refill at the range's end would drop the data still unread.
        if (m_file->m_bAtEnd || (found.m_p && !crAtEnd) ||
            (!m_file->m_bWindowed && m_file->m_nDataEnd >= m_file->m_nRangeEnd))
            return ov::S_OK;
        const ov::HRESULT status = m_file->ReadBufCheckNullW(uint64_t(m_file->m_pRead - m_file->m_pData));
        if (ov::Failed(status))
            return status;
        Search(found, Read());
        return ov::S_OK;
    }
}

template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
ov::HRESULT CUtf16Reader<B, S, M, N, T, F>::StoreSmallHeap(CStrLine* rec, const char16_t* text, int32_t units,
                                                        uint8_t kind, bool nul)
{
    rec->SetLineEnd(kind);
    if (units == 0) {
        rec->m_pText = &EmptyStrStruct;
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else {
        StrStruct* block = m_doc->AllocText(units);
        if (!block)
            return ov::E_OUTOFMEMORY;
        char16_t* dst = block->Text();
        if constexpr (B) {
            memcpySwap(reinterpret_cast<char*>(dst), reinterpret_cast<const char*>(text), 2 * (unsigned long)units);
            if (nul)
                ReplaceAllNullW(dst, dst, (unsigned long)units, u' ');
        } else if (nul) {
            ReplaceAllNullW(dst, text, (unsigned long)units, u' ');
        } else {
            std::memcpy(dst, text, size_t(units) * 2);
        }
        dst[units] = 0;
        block->m_nLen = units;
        block->m_byCharFlags = 0;
        rec->m_pText = block;
        rec->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
        ov::NoteComplexUnits(m_doc, dst, units);
    }
    rec->m_wFlags |= LineFlag::Held;
    ++m_nCounter;
    return ov::S_OK;
}

template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
ov::HRESULT CUtf16Reader<B, S, M, N, T, F>::StoreLine(CStrLine* rec, const char16_t* text, int32_t units, uint8_t kind,
                                                   bool nul)
{
    if constexpr (S == 1) {
        if (nul)
            return B ? rec->StoreLineWSwap(m_doc, text, units, nullptr, kind, nullptr)
                     : rec->StoreLineW(m_doc, text, units, nullptr, kind, nullptr);
        B ? ov::NoteComplexUnitsSwapped(m_doc, text, units) : ov::NoteComplexUnits(m_doc, text, units);
        rec->m_cbStored = uint32_t(units) * 2;
        rec->m_byFlags = uint8_t((rec->m_byFlags & ~7) | kind | LINE_IN_SOURCE);
        return ov::S_OK;
    } else if constexpr (S == 2) {
        rec->SetLineEnd(kind);
        B ? ov::NoteComplexUnitsSwapped(m_doc, text, units) : ov::NoteComplexUnits(m_doc, text, units);
        const bool written = B ? rec->WriteTempSwap(m_doc, text, units, nul, &m_scratch)
                               : rec->WriteTemp(m_doc, text, units, nul, &m_scratch);
        // A line the store refused would have no text: the read fails instead.
        return written ? ov::S_OK : ov::LastErrorFailure();
    } else if constexpr (M) {
        return StoreSmallHeap(rec, text, units, kind, nul);
    } else {
        if (nul)
            return B ? rec->StoreLineWSwapRow(m_doc, text, units, &m_nCounter, kind, &m_nComment)
                     : rec->StoreLineWRow(m_doc, text, units, &m_nCounter, kind, &m_nComment);
        return B ? rec->StoreLineWSwapRowKeepNul(m_doc, text, units, &m_nCounter, kind, &m_nComment)
                 : rec->StoreLineWRowKeepNul(m_doc, text, units, &m_nCounter, kind, &m_nComment);
    }
}

// True when the worker ends at this progress point (the first-screen stop, or a failed
// reservation in status).
template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
bool CUtf16Reader<B, S, M, N, T, F>::Progress(ov::HRESULT& status)
{
    const bool first = m_bFirstProgress;
    m_bFirstProgress = false;
    m_nSinceCheck = 0;
    if (first) {
        Publish();
        m_doc->OnReadFirstLines(m_data);
        if (!F && m_data->m_bFirstScreen) {
            m_data->m_nFirstScreenLines = uint64_t(m_array->m_nCount);
            return true;
        }
    }
    if (!m_doc->IsReadProgressDue())
        return false;
    const int64_t now = ov::SteadyMilliseconds();
    if (now - m_nLastTick < ReadProgressMs)
        return false;
    Publish();
    const ov::HRESULT reported =
        ov::ReportReadProgress(*m_doc, *m_data, *m_array, m_nReadBytes, ReadProgressBytes, m_bReserved);
    if (ov::Failed(reported)) {
        status = reported;
        return true;
    }
    m_nLastTick = ov::SteadyMilliseconds();
    return false;
}

// Takes the line at the read position up to its line end, or a piece of it, and moves
// the read position past it. A piece that ends the range is the file's last line, or is
// given back (length 0) when the range ends inside the file.
template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
typename CUtf16Reader<B, S, M, N, T, F>::CLine CUtf16Reader<B, S, M, N, T, F>::TakeLine(const CLineEnd& found,
                                                                                  uint64_t maxUnits)
{
    CLine line{Read(), 0, LineEndNone, false, false};
    if (found.m_p && uint64_t(found.m_p - line.m_pText) <= maxUnits) {
        line.m_nUnits = uint64_t(found.m_p - line.m_pText);
        line.m_nKind = found.m_nKind;
        line.m_bFull = true;
        m_file->m_pRead = reinterpret_cast<const char*>(found.m_p + (found.m_nKind == LineEndCrLf ? 2 : 1));
        return line;
    }
    line.m_nUnits = std::min<uint64_t>(maxUnits, uint64_t(DataEnd() - line.m_pText));
    m_file->m_pRead = reinterpret_cast<const char*>(line.m_pText + line.m_nUnits);
    if (!T && found.m_p) {
        m_file->m_pPendingNewLine = reinterpret_cast<const char*>(found.m_p);
        m_file->m_nPendingReturnType = found.m_nKind;
    }
    if (Read() == DataEnd() && DataEndsRange()) {
        line.m_bEndsRange = true;
        line.m_nKind = LineEndCrLf;
        if (m_file->m_nRangeEnd != m_file->m_nFileSize) {
            m_file->m_nRangeEnd -= 2 * line.m_nUnits;
            line.m_nUnits = 0;
        }
    } else if (m_data->m_nBreakLongLines) {
        line.m_nKind = m_doc->m_byDefReturnType;
    }
    return line;
}

// Whether the line holds a NUL. The search's record serves a whole line searched from its
// start; a piece, or a line whose search began later, looks at its own units.
template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
bool CUtf16Reader<B, S, M, N, T, F>::NoteNul(const CLine& line, const CLineEnd& found)
{
    if constexpr (!NulAware) {
        return false;
    } else {
        bool nul = false;
        if (m_file->m_bContainNull && line.m_nUnits) {
            if (line.m_bFull && found.m_bNulSearched)
                nul = found.m_pFirstNul && found.m_pFirstNul < line.m_pText + line.m_nUnits;
            else
                nul = wmemchr_fast(line.m_pText, u'\0', (unsigned long)line.m_nUnits) != nullptr;
        }
        m_file->m_bLineHasNull = nul;
        if (nul) {
            m_file->m_bFileHasNull = 1;
            m_file->m_nNullPos =
                int32_t(wmemchr_fast(line.m_pText, u'\0', (unsigned long)line.m_nUnits) - line.m_pText);
        }
        return nul;
    }
}

// The filter test of a line; big-endian text is tested in a host-order copy.
template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
bool CUtf16Reader<B, S, M, N, T, F>::Passes(const char16_t* text, uint64_t units, ov::HRESULT& status)
{
    if constexpr (B) {
        if (m_hostOrder.size() < units)
            m_hostOrder.resize(units);
        memcpySwap(reinterpret_cast<char*>(m_hostOrder.data()), reinterpret_cast<const char*>(text),
                   2 * (unsigned long)units);
        text = m_hostOrder.data();
    }
    return ov::FilterPassesUtf16(*m_data, text, size_t(units), status);
}

template <bool B, uint8_t S, bool M, bool N, bool T, bool F>
ov::HRESULT CUtf16Reader<B, S, M, N, T, F>::Run()
{
    m_nReadBytes = m_data->m_nReadBytes.load(std::memory_order_relaxed);
    m_nKeptBytes = m_data->m_nKeptBytes;
    m_bReserved = m_data->m_bReserved != 0;
    m_nCounter = uint64_t(m_array->m_nCount);
    m_nLastTick = ov::SteadyMilliseconds();
    uint64_t maxUnits = std::max<uint64_t>(m_file->m_nMaxLineBytes / 2, 1);
    // No piece may fill a streamed buffer, as in the byte readers: a line that began at the
    // buffer's start with a CR in its last unit could not be refilled (nothing consumed),
    // and its CR LF would read as two line ends. So in a streamed read a line longer than
    // the buffer less 4 bytes (64 MiB - 4 by default) is cut into pieces of that size, 2
    // units short of the longest line a mapped read keeps whole; the parallel cutter uses
    // the same cap over a streamed buffer.
    if (T)
        maxUnits = std::min<uint64_t>(maxUnits, (m_file->StreamBytes() - 4) / 2);
    ov::HRESULT status = ov::S_OK;
    bool firstScreenStop = false;
    bool appendEmpty = false;
    for (;;) {
        if (!T && !appendEmpty && Read() >= DataEnd() && !DataEndsRange())
            break;  // a window of mapped data ends here; the driver goes on from it
        CStrLine* rec = nullptr;
        if constexpr (!F) {
            rec = NextRecord(status);
            if (!rec) {
                m_data->m_nTotalBytes.store(~uint64_t(0));
                break;
            }
        }
        CLineEnd found;
        const ov::HRESULT searched = FindLineEnd(found);
        if (ov::Failed(searched))
            return searched;
        const uint64_t filePos = m_file->m_nDataStart + uint64_t(m_file->m_pRead - m_file->m_pData);
        if (!F && S == 1)
            rec->SetStoredPos(filePos);
        CLine line = TakeLine(found, maxUnits);
        const bool nul = NoteNul(line, found);
        const uint64_t units = line.m_nUnits;
        const bool endsRange = line.m_bEndsRange;
        // A refill that gave no whole unit (the file shrank under the read) would take empty
        // pieces without end.
        if (T && units == 0 && !line.m_bFull && !endsRange)
            return ov::E_READ_FAULT;
        bool keep = true;
        if constexpr (F) {
            // An empty line is never tested and never kept.
            keep = units > 0 && Passes(line.m_pText, units, status);
            if (ov::Failed(status))
                break;
            if (keep) {
                rec = NextRecord(status);
                if (!rec)
                    break;
                if (S == 1)
                    rec->SetStoredPos(filePos);
            }
        }
        if (keep) {
            m_doc->m_nLongestLine = std::max<int32_t>(m_doc->m_nLongestLine, int32_t(units));
            status = StoreLine(rec, line.m_pText, int32_t(units), line.m_nKind, nul);
            if (ov::Failed(status))
                break;
            m_nKeptBytes += 2 * units;
        }
        const uint64_t bytes = 2 * units + (endsRange || !line.m_bFull ? 0 : Utf16LineEndBytes[line.m_nKind]);
        m_nReadBytes += bytes;
        m_nSinceCheck += bytes;
        if (endsRange) {
            if (!F && units && (m_data->m_nLastLineOptions & 1)) {
                appendEmpty = true;
                continue;
            }
            break;
        }
        if (appendEmpty)
            break;
        if (m_nSinceCheck >= ReadProgressBytes && Progress(status)) {
            firstScreenStop = !ov::Failed(status);
            break;
        }
        if (m_data->m_bPause.load(std::memory_order_acquire) == 1) {
            m_file->m_nRangeEnd = uint64_t(m_doc->m_nReadStart) + m_nReadBytes;
            break;
        }
    }
    Publish();
    m_data->m_nReadBytes.store(m_nReadBytes, std::memory_order_relaxed);
    if constexpr (F)
        m_data->m_nKeptBytes = m_nKeptBytes;
    m_data->m_bCheckInvalid = 0;
    if (!firstScreenStop && m_data->m_bFirstScreen)
        m_data->m_bFinished = 1;
    return status;
}

}  // namespace ov::detail

template <bool TBigEndian, uint8_t TStore, bool TSmall, bool TNul, bool TStreamed>
ov::HRESULT CDocCore::ThreadReadUtf16T(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    ov::detail::CUtf16Reader<TBigEndian, TStore, TSmall, TNul, TStreamed> reader(this, data, array, file);
    ov::HRESULT status = ov::S_OK;
    auto run = [&] { status = reader.Run(); };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    return status;
}

template <bool TBigEndian, uint8_t TStore, bool TSmall, bool TStreamed>
ov::HRESULT CDocCore::ThreadReadFilterUtf16T(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    ov::detail::CUtf16Reader<TBigEndian, TStore, TSmall, true, TStreamed, true> reader(this, data, array, file);
    ov::HRESULT status = ov::S_OK;
    auto run = [&] { status = reader.Run(); };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    return status;
}
