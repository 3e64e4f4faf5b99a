/*
 * Reads a range of a file, cuts it into records and appends to the line array those whose text
 * passes the request's filter. The byte reader cuts at line ends or a maximum length, the
 * hexadecimal reader at a fixed byte count. Both take running totals from the request in Begin,
 * report progress and look for a stop in Count, and write the totals back in End, so several calls
 * can share one read. Failures travel in a status; a stop or the end of a mapped window leaves the
 * loop with success.
 */
#pragma once
// The filtering reader of byte-encoded files: walks the lines of the read range once, tests
// each non-empty line (its bytes against the byte pattern, else its UTF-16 conversion)
// and appends only the lines that pass. Included only by its instance units.

#include "core/document/doc_core.h"
#include "core/document/hex_text.h"
#include "core/document/read/read_filter.h"
#include "core/document/read/read_loss.h"
#include "core/document/read/read_text.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/clock.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace ov::detail {

// Serves twice: as the bytes consumed between two progress checks, and as the amount that must be
// exceeded before ReportReadProgress makes its one reservation.
inline constexpr uint64_t FilterProgressBytes = 0x100000;
inline constexpr int64_t FilterProgressMs = 50;
// Caps one conversion at 64 Mi UTF-16 units; PieceEnd uses the same figure as a byte limit when it
// moves a cut forward.
inline constexpr int64_t FilterMaxConvertUnits = 67108864;
inline constexpr uint32_t NoticeInvalidChar = 1103;
/// The document declined the read's message.
inline constexpr ov::HRESULT E_FILTER_READ_REFUSED = static_cast<ov::HRESULT>(0xA0000033u);

/// Shared pieces of the filtering readers: the record step, progress and the end steps.
class CFilterReaderBase {
public:
    CFilterReaderBase(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file, uint8_t store)
        : m_doc(doc), m_data(data), m_array(array), m_file(file), m_nStore(store)
    {
    }

protected:
    // Storage values 1 and 3 are read in place: the loops never refill these and leave when the
    // data in hand runs out before the range does.
    bool Streamed() const { return (m_file->m_nStorage & ~2) != 1; }
    // Tells whether the data in hand reaches the end of the range. In a window this compares
    // pointers, the view start plus the range length; otherwise it compares file offsets.
    bool DataEndsRange() const
    {
        const CMyFile& f = *m_file;
        return f.m_bWindowed ? f.m_pDataEnd == f.m_pViewData + (f.m_nRangeEnd - f.m_nRangeStart)
                             : f.m_nDataEnd == f.m_nRangeEnd;
    }
    // Store 0 publishes the view-line counter, the other stores the number of records. The release
    // order lets a thread that loads the value with acquire also see the records written before
    // it.
    void Publish()
    {
        m_doc->m_nViewLines.store(m_nStore == 0 ? int64_t(m_nCounter) : m_array->m_nCount, std::memory_order_release);
    }
    // Takes up the totals left by an earlier call for the same request, so byte counts run on from
    // window to window. Must come before the first Count or Publish, since the counter starts from
    // the records already in the array.
    void Begin()
    {
        m_nReadBytes = m_data->m_nReadBytes.load(std::memory_order_relaxed);
        m_nKeptBytes = m_data->m_nKeptBytes;
        m_bReserved = m_data->m_bReserved != 0;
        m_nCounter = uint64_t(m_array->m_nCount);
        m_nLastTick = ov::SteadyMilliseconds();
    }
    // Reached on stops and failed statuses as well as at the normal end, so the request holds what
    // was really consumed. An exception that leaves the loop skips it.
    void End()
    {
        Publish();
        m_data->m_nReadBytes.store(m_nReadBytes, std::memory_order_relaxed);
        m_data->m_nKeptBytes = m_nKeptBytes;
    }
    CStrLine* NextRecord(ov::HRESULT& status)
    {
        return AppendReadRecord(*m_array, status);
    }
    // Counts consumed bytes; false when the worker ends here (stop request or a failed
    // reservation in status).
    bool Count(uint64_t bytes, ov::HRESULT& status)
    {
        m_nReadBytes += bytes;
        m_nSinceCheck += bytes;
        if (m_nSinceCheck >= FilterProgressBytes && !Progress(status))
            return false;
        if (m_data->m_bPause.load(std::memory_order_acquire) == 1) {
            // On a stop the range shrinks to what was consumed: with m_nReadStart 1,000 and 500
            // bytes read, it ends at 1,500. Status stays a success, which tells a stop from a
            // failed reservation.
            m_file->m_nRangeEnd = uint64_t(m_doc->m_nReadStart) + m_nReadBytes;
            return false;
        }
        return true;
    }
    bool Progress(ov::HRESULT& status)
    {
        // Reset before the due test, so when no progress is due the question is not asked again
        // until another 1 MiB has been consumed.
        m_nSinceCheck = 0;
        if (!m_doc->IsReadProgressDue())
            return true;
        // The first due check hands over the first lines without waiting for the 50 ms tick. The
        // count is published beforehand so that it is current when OnReadFirstLines runs.
        if (m_bFirstProgress) {
            m_bFirstProgress = false;
            Publish();
            m_doc->OnReadFirstLines(m_data);
        }
        const int64_t now = ov::SteadyMilliseconds();
        if (now - m_nLastTick < FilterProgressMs)
            return true;
        Publish();
        const ov::HRESULT reported =
            ov::ReportReadProgress(*m_doc, *m_data, *m_array, m_nReadBytes, FilterProgressBytes, m_bReserved);
        if (ov::Failed(reported)) {
            status = reported;
            return false;
        }
        // The clock is read again instead of reusing now, so time spent reporting does not count
        // towards the next interval.
        m_nLastTick = ov::SteadyMilliseconds();
        return true;
    }

    CDocCore* m_doc;
    CThreadReadData* m_data;
    CStrLineArray* m_array;
    CMyFile* m_file;
    uint8_t m_nStore;
    uint64_t m_nReadBytes = 0;
    uint64_t m_nKeptBytes = 0;
    uint64_t m_nSinceCheck = 0;
    // View-line counter for text held in memory: each heap record takes its view line from it. It
    // is 64-bit and starts from the array's count in Begin.
    uint64_t m_nCounter = 0;
    /// Comment state at the start of the next kept line.
    uint8_t m_nComment = 0;
    int64_t m_nLastTick = 0;
    bool m_bFirstProgress = true;
    bool m_bReserved = false;
};

/// Converts n bytes of a multibyte code page into buf (NUL units made spaces); the unit
/// count (0 for bytes that give no unit), or -1 with errno set when the bytes do not
/// convert or would give more than FilterMaxConvertUnits units.
inline int64_t ConvertForFilter(uint32_t codePage, const char* bytes, int64_t n, std::vector<char16_t>& buf)
{
    const int64_t units = ConvertBytes(codePage, bytes, n, buf);
    if (units < 0)
        return -1;
    if (units > FilterMaxConvertUnits) {
        // The conversion itself succeeded, so errno is set here for the LastErrorFailure call that
        // Passes and StoreTemp make on -1.
        errno = ERANGE;
        return -1;
    }
    // StoreTemp writes this same buffer, so a NUL becomes a space in the temporary store as well
    // as in the filter test.
    std::replace(buf.data(), buf.data() + units, char16_t(0), char16_t(u' '));
    return units;
}

// For each line Run calls FindLineEnd, then TakeLine, then Passes if the line has bytes; a record
// is appended only after the line has passed. TCheck compiles in the search for the first
// character that does not convert, TSingle uses the document's byte table in place of the
// converter, and TStore picks where kept text goes.
template <bool TCheck, bool TSingle, uint8_t TStore, bool TSmall>
class CByteFilterReader : public CFilterReaderBase {
public:
    CByteFilterReader(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
        : CFilterReaderBase(doc, data, array, file, TStore)
    {
    }
    ov::HRESULT Run();

private:
    // One line or piece cut by TakeLine. m_bFull means that a line end was found and consumed.
    // m_nKind alone does not show this, because a piece or the last line can be given a kind with
    // no bytes behind it. m_pText points into the file's data, so it must not be used after the
    // next refill.
    struct CLine {
        const char* m_pText;
        int64_t m_nBytes;
        uint8_t m_nKind;
        bool m_bFull;
        bool m_bEndsRange;
    };

    const char* Read() const { return m_file->m_pRead; }
    const char* DataEnd() const { return m_file->m_pDataEnd; }
    const char* Search(const char* from, uint8_t& kind, const char*& firstNul);
    ov::HRESULT FindLineEnd(const char*& found, uint8_t& kind, const char*& firstNul, bool& nulSearched);
    const char* PieceEnd(const char* first, const char* end) const;
    CLine TakeLine(const char* found, uint8_t kind, int64_t maxBytes);
    int64_t Convert(const char* text, int64_t n);
    bool Passes(const char* text, int64_t n, ov::HRESULT& status);
    ov::HRESULT StoreHeap(CStrLine* rec, const char* text, int64_t n, uint8_t kind, bool nul);
    ov::HRESULT StoreTemp(CStrLine* rec, const char* text, int64_t n, uint8_t kind);
    void CheckInFile(const char* text, int64_t n);

    void PreparePrecheck();
    void NoteInFileChars(const char* text, int64_t n);
    void NoteLoss(const char* text, int64_t n);
    /// The page reads some bytes it writes otherwise: each kept line is checked until one is found.
    bool m_bRewriteCheck = false;

    // Reused from line to line and holds the last conversion only. After a test on the byte
    // pattern it does not hold the current line.
    std::vector<char16_t> m_conv;
    /// ASCII bytes of a plain ASCII pattern (and of its upper-case form) that a line of an
    /// ASCII-safe code page must hold before its conversion is worth testing.
    std::string m_pre;
    std::string m_preUpper;
    uint32_t m_nCodePage = 0;
    // Cleared once an invalid character has been reported, so a reader asks the document about it
    // at most once.
    bool m_bCheck = TCheck;
};

// Finds the first CR or LF in the data in hand and notes in m_pScanPos how far it looked, so that
// a long line taken in pieces is not scanned from its start again. Null means that the data holds
// no line end. firstNul is filled only by the scan that also looks for NUL bytes and is null
// otherwise.
template <bool C, bool G, uint8_t S, bool M>
const char* CByteFilterReader<C, G, S, M>::Search(const char* from, uint8_t& kind, const char*& firstNul)
{
    const char* end = DataEnd();
    const char* p = nullptr;
    firstNul = nullptr;
    if (from < end) {
        if (m_file->m_bContainNull == 1 && !m_file->m_bBinaryAscii) {
            m_file->m_pFirstNull = nullptr;
            p = NextCrLfNullA(from, end, firstNul);
            m_file->m_pFirstNull = firstNul;
        } else {
            p = NextCrLfA(from, end);
        }
    }
    if (p) {
        m_file->m_pScanPos = p;
        // A CR in the last place is classed as LineEndCr because the byte after it is not in hand
        // yet. For streamed data FindLineEnd refills and searches again before relying on this.
        kind = *p == '\n' ? LineEndLf : p + 1 < end && p[1] == '\n' ? LineEndCrLf : LineEndCr;
    } else {
        m_file->m_pScanPos = end;
    }
    return p;
}

// Finds the end of the line that starts at m_pRead, with at most one refill. A refill can change
// the file's data pointers, so addresses and file positions must be worked out after this call.
template <bool C, bool G, uint8_t S, bool M>
ov::HRESULT CByteFilterReader<C, G, S, M>::FindLineEnd(const char*& found, uint8_t& kind, const char*& firstNul,
                                                       bool& nulSearched)
{
    const char* scan = m_file->m_pScanPos;
    const char* from = scan && scan > Read() ? scan : Read();
    // firstNul speaks for the whole line only if the search began at its first byte. A search
    // resumed at m_pScanPos skips the earlier part, and Run then looks for a NUL itself.
    nulSearched = from == Read();
    if (!Streamed()) {
        // A line end found while an earlier piece was cut is used without a new search. A
        // 10,000-byte line with a limit of 4,000 is searched once; the kept position then serves
        // the second piece of 4,000 bytes and the last of 2,000.
        if (m_file->m_pPendingNewLine) {
            found = m_file->m_pPendingNewLine;
            kind = uint8_t(m_file->m_nPendingReturnType);
            m_file->m_pPendingNewLine = nullptr;
            nulSearched = false;
            return ov::S_OK;
        }
        found = nullptr;
        // Type 8 records that no line end is left in this data, so the following pieces do not
        // each scan to its end.
        if (m_file->m_nPendingReturnType == 8)
            return ov::S_OK;
        found = Search(from, kind, firstNul);
        if (!found)
            m_file->m_nPendingReturnType = 8;
        return ov::S_OK;
    }
    found = Search(from, kind, firstNul);
    const bool crAtEnd = found && *found == '\r' && found + 1 == DataEnd();
    // The data suffices if the file is at its end, if a line end of certain kind was found, or if
    // the whole range is loaded. Otherwise a refill is needed, also for a CR in the last place:
    // without it a CR LF split between two buffers would count as two line ends.
    if (m_file->m_bAtEnd || (found && !crAtEnd) || (!m_file->m_bWindowed && m_file->m_nDataEnd >= m_file->m_nRangeEnd))
        return ov::S_OK;
    const ov::HRESULT status = m_file->ReadBufCheckNullA(uint64_t(m_file->m_pRead - m_file->m_pData));
    if (ov::Failed(status))
        return status;
    nulSearched = true;
    found = Search(Read(), kind, firstNul);
    return ov::S_OK;
}

// The end of a piece moved forward so that it splits no character.
template <bool C, bool G, uint8_t S, bool M>
const char* CByteFilterReader<C, G, S, M>::PieceEnd(const char* first, const char* end) const
{
    const char* dataEnd = DataEnd();
    const char* limit = first + std::min<int64_t>(dataEnd - first, FilterMaxConvertUnits);
    // In UTF-8 the bytes 10xxxxxx continue a character. A cut between C3 and A9 therefore moves
    // one byte on, past A9.
    if (m_nCodePage == 65001) {
        while (end < limit && (uint8_t(*end) & 0xC0) == 0x80)
            ++end;
        return end;
    }
    if (G || m_nCodePage > 64999 || m_file->m_bBinaryAscii)
        return end;
    // A trail byte can have the value of a lead byte, so boundaries are found by walking from the
    // start of the piece. With a two-byte character at offsets 3,999 and 4,000 and a cut at 4,000,
    // p steps from 3,999 to 4,001 and the piece becomes 4,001 bytes long.
    const char* p = first;
    while (p < end) {
        const char* next;
        // At a NUL or with fewer than four bytes left, the step is worked out here from the lead
        // byte, and p[1] is looked at only if it lies inside the data.
        if (*p == 0 || dataEnd - p < 4) {
            next = *p != 0 && dataEnd - p >= 2 && ov::IsLeadByteOf(m_nCodePage, uint8_t(*p)) && p[1] != 0 ? p + 2
                                                                                                       : p + 1;
        } else {
            next = ov::CharNextOf(m_nCodePage, p);
            // A step that stands still or passes the end of the data becomes one byte, so the walk
            // ends on malformed text too.
            if (next <= p || next > dataEnd)
                next = p + 1;
        }
        p = next;
    }
    return std::min(p, limit);
}

// Cuts the next line and moves m_pRead past it. A line end at most maxBytes away, the limit
// included, gives a full line; otherwise a piece is cut at maxBytes or at the end of the data,
// whichever comes first.
template <bool C, bool G, uint8_t S, bool M>
typename CByteFilterReader<C, G, S, M>::CLine CByteFilterReader<C, G, S, M>::TakeLine(const char* found, uint8_t kind,
                                                                                   int64_t maxBytes)
{
    CLine line{Read(), 0, LineEndNone, false, false};
    if (found && found - line.m_pText <= maxBytes) {
        line.m_nBytes = found - line.m_pText;
        line.m_nKind = kind;
        line.m_bFull = true;
        m_file->m_pRead = found + (kind == LineEndCrLf ? 2 : 1);
        return line;
    }
    const char* end = line.m_pText + std::min<int64_t>(maxBytes, DataEnd() - line.m_pText);
    // Skipped when the piece takes the last bytes of the range, as no byte follows that could
    // complete a character.
    if (end < DataEnd() || m_file->m_nDataEnd < m_file->m_nRangeEnd)
        end = PieceEnd(line.m_pText, end);
    line.m_nBytes = end - line.m_pText;
    m_file->m_pRead = end;
    if (!Streamed() && found) {
        m_file->m_pPendingNewLine = found;
        m_file->m_nPendingReturnType = kind;
    }
    if (Read() == DataEnd() && DataEndsRange()) {
        line.m_bEndsRange = true;
        line.m_nKind = LineEndCrLf;
        // A range that stops short of the file's end gives up its unfinished last line. If the
        // range ends at 5,000 in a file of 9,000 bytes and the line began at 4,960, the range end
        // moves back to 4,960 and the line becomes empty, so it is neither tested nor counted.
        if (m_file->m_nRangeEnd != m_file->m_nFileSize) {
            m_file->m_nRangeEnd -= uint64_t(line.m_nBytes);
            line.m_nBytes = 0;
        }
    } else if (m_data->m_nBreakLongLines) {
        line.m_nKind = m_doc->m_byDefReturnType;
    }
    return line;
}

// The UTF-16 form of a line in m_conv: the byte table, or the converter with NUL units
// made spaces. -1 when the converter fails.
template <bool C, bool G, uint8_t S, bool M>
int64_t CByteFilterReader<C, G, S, M>::Convert(const char* text, int64_t n)
{
    if constexpr (G) {
        if (m_conv.size() < size_t(n) + 1)
            m_conv.resize(size_t(n) + 1);
        const auto* src = reinterpret_cast<const uint8_t*>(text);
        for (int64_t i = 0; i < n; ++i)
            m_conv[size_t(i)] = m_doc->m_aByteTable[src[i]];
        return n;
    } else {
        return ConvertForFilter(m_nCodePage, text, n, m_conv);
    }
}

// Tries the cheapest test first: the byte pattern, then the ASCII precheck, then the converted
// text. False can mean no match or a failed conversion, so the caller must look at status as well.
// Bytes that give no unit do not pass.
template <bool C, bool G, uint8_t S, bool M>
bool CByteFilterReader<C, G, S, M>::Passes(const char* text, int64_t n, ov::HRESULT& status)
{
    if (m_data->m_pFindU8)
        return ov::FilterPassesBytes(*m_data, text, size_t(n));
    if (!m_pre.empty()) {
        const char* end = text + n;
        const int len = int(m_pre.size());
        if (!(m_data->m_bFindCase ? memstr_sbcs(text, end, m_pre.data(), len)
                                  : memstr_sbcs_ic(text, end, m_pre.data(), len, m_preUpper.data())))
            return false;
    }
    const int64_t units = Convert(text, n);
    if (units < 0) {
        status = ov::LastErrorFailure();
        return false;
    }
    return units > 0 && ov::FilterPassesUtf16(*m_data, m_conv.data(), size_t(units), status);
}

// In an ASCII-safe code page every ASCII character of the converted text comes from the
// same ASCII byte, so a line whose bytes lack a plain ASCII pattern cannot pass. Not for
// UTF-7 and ISO-2022-JP, whose encoded forms make ASCII characters from other bytes.
template <bool C, bool G, uint8_t S, bool M>
void CByteFilterReader<C, G, S, M>::PreparePrecheck()
{
    const CThreadReadData& d = *m_data;
    if (d.m_pFindRegex || d.m_pFindU8 || !m_doc->m_bAsciiSafeCP || m_nCodePage == 65000 ||
        (m_nCodePage >= 50220 && m_nCodePage <= 50222) || d.m_nFindLen <= 0)
        return;
    // Both strings grow in step, since the search that ignores case is given one length for the
    // two. A single character outside ASCII empties both, and an empty m_pre turns the precheck
    // off, so lines go straight to the conversion.
    for (int32_t i = 0; i < d.m_nFindLen; ++i) {
        const char16_t lower = d.m_pFind[i];
        const char16_t upper = d.m_pFindUpper ? d.m_pFindUpper[i] : lower;
        if (lower >= 0x80 || upper >= 0x80) {
            m_pre.clear();
            m_preUpper.clear();
            return;
        }
        m_pre += char(lower);
        m_preUpper += char(upper);
    }
}

template <bool C, bool G, uint8_t S, bool M>
ov::HRESULT CByteFilterReader<C, G, S, M>::StoreHeap(CStrLine* rec, const char* text, int64_t n, uint8_t kind,
                                                     bool nul)
{
    rec->SetLineEnd(kind);
    // The position is asked for only while none has been found, so a later line cannot replace the
    // first one.
    int32_t* invalid = C && m_bCheck ? &m_doc->m_nInvalidPos : nullptr;
    ov::HRESULT status;
    if constexpr (G)
        status = rec->StoreSingleByteText(m_doc, text, int32_t(n), m_nCodePage, nul, invalid, nullptr,
                                          m_doc->m_aByteTable);
    else if (invalid)
        status = rec->StoreWideTextValidate(m_doc, text, int32_t(n), m_nCodePage, nul, invalid, nullptr);
    else
        status = rec->StoreWideText(m_doc, text, int32_t(n), m_nCodePage, nul, nullptr, nullptr);
    if (ov::Failed(status))
        return status;
    rec->SetLineEnd(kind);
    rec->SetViewLine(m_nCounter);
    ov::KeepFilteredInMemory(rec, m_doc, m_nComment, m_nCounter);
    return ov::S_OK;
}

template <bool C, bool G, uint8_t S, bool M>
ov::HRESULT CByteFilterReader<C, G, S, M>::StoreTemp(CStrLine* rec, const char* text, int64_t n, uint8_t kind)
{
    rec->SetLineEnd(kind);
    // Converted here even though the line has passed, because a match on the byte pattern leaves
    // m_conv without this line's text.
    const int64_t units = Convert(text, n);
    if (units < 0)
        return ov::LastErrorFailure();
    if (C && m_bCheck && m_doc->m_nInvalidPos < 0) {
        const int64_t at = FindFirstInvalidChar(m_nCodePage, text, n);
        if (at >= 0)
            m_doc->m_nInvalidPos = int32_t(at);
    }
    ov::NoteComplexUnits(m_doc, m_conv.data(), units);
    // A line the store refused would have no text: the read fails instead.
    return rec->WriteTemp(m_doc, m_conv.data(), units, false, nullptr) ? ov::S_OK : ov::LastErrorFailure();
}

// Sets the document's check-characters flag for a line left in the file when it holds a
// character at or above U+0300, looking at the bytes where that is enough.
template <bool C, bool G, uint8_t S, bool M>
void CByteFilterReader<C, G, S, M>::NoteInFileChars(const char* text, int64_t n)
{
    // The flag belongs to the whole document and is not cleared here, so after the first hit each
    // line costs one test.
    if (m_doc->m_bCheckChars)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    if (m_nCodePage == 65001) {
        // Lead bytes from 0xCC on start the characters from U+0300 on.
        for (int64_t i = 0; i < n; ++i)
            if (bytes[i] >= 0xCC) {
                m_doc->m_bCheckChars = true;
                return;
            }
        return;
    }
    // An ASCII-safe page needs a closer look only from the first byte of 0x80 or above; in other
    // pages an ASCII byte may be part of another character, so the look starts at the line's first
    // byte.
    const char* high = m_doc->m_bAsciiSafeCP ? NextChar80OrAbove(text, long(n)) : text;
    if (!high)
        return;
    if constexpr (G) {
        for (const char* p = high; p < text + n; ++p)
            if (m_doc->m_aByteTable[uint8_t(*p)] >= 0x300) {
                m_doc->m_bCheckChars = true;
                return;
            }
    } else {
        // Takes the line from its start, not from high, and overwrites m_conv. A failed conversion
        // leaves the flag as it was and does not end the read.
        const int64_t units = Convert(text, n);
        if (units > 0)
            ov::NoteComplexUnits(m_doc, m_conv.data(), units);
    }
}

// Notes a kept line whose text is not its bytes (a character that does not convert), as
// the plain byte reader does, so a save over the file asks first.
template <bool C, bool G, uint8_t S, bool M>
void CByteFilterReader<C, G, S, M>::NoteLoss(const char* text, int64_t n)
{
    // The two kinds of loss are separate bits of one document field, and each is looked for only
    // until its first hit.
    if (m_bRewriteCheck && SaveRewritesBytes(m_nCodePage, text, n)) {
        m_doc->m_bTextNotFileBytes |= ReadLossRewritten;
        m_bRewriteCheck = false;
    }
    if ((m_doc->m_bTextNotFileBytes & ReadLossBadBytes) || m_nCodePage == 65539 || n <= 0)
        return;
    bool lossy = false;
    if constexpr (G) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        for (int64_t i = 0; i < n && !lossy; ++i)
            lossy = m_doc->m_aByteTable[bytes[i]] == 0xFFFD;
    } else if (m_nCodePage == 65001) {
        const char* bad = nullptr;
        lossy = CheckUtf8(text, long(n), &bad) == 0;
    } else {
        // A result of 0 does not name its cause, so errno is cleared first and only EILSEQ counts
        // as loss. The null buffer of size 0 means that no text is written.
        errno = 0;
        lossy = ov::MultiByteToUtf16(m_nCodePage, ov::MbErrInvalidChars, text, int(n), nullptr, 0) == 0 &&
                errno == EILSEQ;
    }
    if (lossy)
        m_doc->m_bTextNotFileBytes |= ReadLossBadBytes;
}

// The check of a line left in the file: the UTF-16 index of its first character that does
// not convert.
template <bool C, bool G, uint8_t S, bool M>
void CByteFilterReader<C, G, S, M>::CheckInFile(const char* text, int64_t n)
{
    // One position is kept for the document, and the first one found stands.
    if (m_doc->m_nInvalidPos >= 0)
        return;
    if (m_nCodePage == 65001) {
        const char* bad = nullptr;
        // The check names a byte, maybe one after the character's lead: the position is
        // the character's, found as the other text stores find it.
        if (CheckUtf8(text, long(n), &bad) == 0 && bad)
            m_doc->m_nInvalidPos = int32_t(FindFirstInvalidChar(m_nCodePage, text, n));
        return;
    }
    // In an ASCII-safe page the bytes before the first one of 0x80 or above always convert, so the
    // strict conversion starts there, and a line without such a byte is done.
    const char* from = m_doc->m_bAsciiSafeCP ? NextChar80OrAbove(text, long(n)) : text;
    if (!from)
        return;
    errno = 0;
    if (ov::MultiByteToUtf16(m_nCodePage, ov::MbErrInvalidChars, from, int(text + n - from), nullptr, 0) == 0 &&
        errno == EILSEQ)
        m_doc->m_nInvalidPos = int32_t(GetWideLength(m_nCodePage, text, n));
}

template <bool C, bool G, uint8_t S, bool M>
ov::HRESULT CByteFilterReader<C, G, S, M>::Run()
{
    Begin();
    // Must be set before the next two steps, which both decide by the code page.
    m_nCodePage = m_file->m_nCodePage;
    m_bRewriteCheck = !(m_doc->m_bTextNotFileBytes & ReadLossRewritten) && SaveMayRewriteBytes(m_nCodePage);
    PreparePrecheck();
    // A position found by an earlier call of this read was announced already.
    m_bCheck = C && m_doc->m_nInvalidPos < 0;
    // At least 1, because a limit of 0 would cut empty pieces and never move on.
    int64_t maxBytes = std::max<int64_t>(int64_t(m_file->m_nMaxLineBytes), 1);
    // A piece of a streamed line leaves the four bytes after its cut in the buffer, so that
    // a character the cut falls in stays whole in the piece.
    if (Streamed())
        maxBytes = std::min(maxBytes, int64_t(m_file->StreamBytes()) - 4);
    ov::HRESULT status = ov::S_OK;
    for (;;) {
        if (!Streamed() && Read() >= DataEnd() && !DataEndsRange())
            break;  // a window of mapped data ends here; the driver goes on from it
        const char* found = nullptr;
        const char* firstNul = nullptr;
        uint8_t kind = 0;
        bool nulSearched = false;
        const ov::HRESULT searched = FindLineEnd(found, kind, firstNul, nulSearched);
        if (ov::Failed(searched)) {
            status = searched;
            break;
        }
        // Has to stand between the two calls: FindLineEnd may refill and change m_nDataStart and
        // m_pData, and TakeLine moves m_pRead off the line's first byte. Store 1 keeps this offset
        // as the place of the text.
        const uint64_t filePos = m_file->m_nDataStart + uint64_t(m_file->m_pRead - m_file->m_pData);
        const CLine line = TakeLine(found, kind, maxBytes);
        const int64_t n = line.m_nBytes;
        bool nul = false;
        if (m_file->m_bContainNull && n) {
            // The search result is used only for a complete line that was searched from its first
            // byte; a piece or a resumed search has its own bytes looked through.
            nul = line.m_bFull && nulSearched ? firstNul && firstNul < line.m_pText + n
                                              : std::memchr(line.m_pText, 0, size_t(n)) != nullptr;
            if (nul)
                m_file->m_bFileHasNull = 1;
        }
        m_file->m_bLineHasNull = nul;
        // A range that ends in a line end yields one more line of no bytes. It is not tested or
        // stored, and only its m_bEndsRange matters, which ends the loop.
        if (n > 0 && Passes(line.m_pText, n, status)) {
            CStrLine* rec = NextRecord(status);
            if (!rec)
                break;
            m_doc->m_nLongestLine = std::max<int32_t>(m_doc->m_nLongestLine, int32_t(std::min<int64_t>(n, INT32_MAX)));
            NoteLoss(line.m_pText, n);
            if constexpr (S == 1) {
                // A line without NUL bytes stays in the file as an offset and a byte count. One
                // with a NUL gets stored text even in this mode, in the temporary file if the
                // document uses one, else on the heap.
                if (!nul) {
                    if (C && m_bCheck)
                        CheckInFile(line.m_pText, n);
                    NoteInFileChars(line.m_pText, n);
                    rec->SetStoredPos(filePos);
                    rec->m_cbStored = uint32_t(n);
                    // The low three bits hold the kind of line end; they are cleared first so that
                    // an old kind does not mix with the new one.
                    rec->m_byFlags = uint8_t((rec->m_byFlags & ~7) | line.m_nKind | LINE_IN_SOURCE);
                } else if (m_doc->UsesTempFile()) {
                    status = StoreTemp(rec, line.m_pText, n, line.m_nKind);
                } else {
                    status = StoreHeap(rec, line.m_pText, n, line.m_nKind, nul);
                }
            } else if constexpr (S == 2) {
                status = StoreTemp(rec, line.m_pText, n, line.m_nKind);
            } else {
                status = StoreHeap(rec, line.m_pText, n, line.m_nKind, nul);
            }
            if (C && m_bCheck && m_doc->m_nInvalidPos >= 0) {
                // The record was appended just above, so the last index is the line that holds the
                // character.
                m_doc->m_nInvalidLine = m_array->m_nCount - 1;
                m_doc->m_bInvalidFound = 1;
                // Published before the question is put, so the visible count is up to date while
                // PromptReadFile runs.
                Publish();
                m_bCheck = false;
                if (!ov::Failed(status)) {
                    if (m_doc->PromptReadFile(NoticeInvalidChar, m_array, m_data)) {
                        m_array->UpdateEnd();
                    } else {
                        // All ones marks the read as abandoned for code that looks at the request
                        // rather than at the returned status.
                        m_data->m_nTotalBytes.store(~uint64_t(0));
                        status = E_FILTER_READ_REFUSED;
                    }
                }
            }
            if (ov::Failed(status))
                break;
            // Counts one two-byte unit for each source byte, whatever the store and without the
            // line end: a line of 100 bytes adds 200.
            m_nKeptBytes += 2 * uint64_t(n);
        }
        // Catches a failure inside Passes, which returns false and so skips the block above.
        if (ov::Failed(status))
            break;
        // The last line is added directly, since no further line is left to stop before or to
        // report on.
        if (line.m_bEndsRange) {
            m_nReadBytes += uint64_t(n);
            break;
        }
        // Only a full line has line-end bytes to count: 80 bytes with CR LF count as 82, while a
        // piece of 80 bytes counts as 80 even if it was given a kind.
        const uint64_t endBytes = line.m_bFull ? (line.m_nKind == LineEndCrLf ? 2 : 1) : 0;
        if (!Count(uint64_t(n) + endBytes, status))
            break;
    }
    End();
    return status;
}

}  // namespace ov::detail

// Runs the reader for one stretch of data. The buffers may throw when memory is short; the throw
// is caught around Run and becomes E_OUTOFMEMORY, and the reader's End does not run in that case.
template <bool TCheck, bool TSingle, uint8_t TStore, bool TSmall>
ov::HRESULT CDocCore::ThreadReadFilterBytesT(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    ov::detail::CByteFilterReader<TCheck, TSingle, TStore, TSmall> reader(this, data, array, file);
    ov::HRESULT status = ov::S_OK;
    auto run = [&] { status = reader.Run(); };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    return status;
}

namespace ov::detail {

/// The filtering reader of the hexadecimal view: records of a fixed number of bytes,
/// tested as their hexadecimal text.
template <uint8_t TStore, bool TSmall>
class CHexFilterReader : public CFilterReaderBase {
public:
    CHexFilterReader(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
        : CFilterReaderBase(doc, data, array, file, TStore)
    {
    }

    // Follows the same course as the byte reader, with record bounds that depend on the byte count
    // alone. The filter sees the hexadecimal text, so a pattern matches digits and not the
    // characters they stand for.
    ov::HRESULT Run()
    {
        Begin();
        // At least 1, so that each full record moves the read position on.
        const int64_t perLine = std::max<int64_t>(m_file->m_nHexBytesPerLine, 1);
        ov::HRESULT status = ov::S_OK;
        for (;;) {
            if (!Streamed() && m_file->m_pRead >= m_file->m_pDataEnd && !DataEndsRange())
                break;
            // Refills when less than a whole record is in hand and more is to come; otherwise a
            // record would be cut short in the middle of the range.
            if (Streamed() && m_file->m_pDataEnd - m_file->m_pRead < perLine && !m_file->m_bAtEnd &&
                !DataEndsRange()) {
                status = m_file->ReadBufHex(uint64_t(m_file->m_pRead - m_file->m_pData));
                if (ov::Failed(status))
                    break;
            }
            const char* text = m_file->m_pRead;
            const uint64_t filePos = m_file->m_nDataStart + uint64_t(text - m_file->m_pData);
            int64_t n = perLine;
            uint8_t kind = LineEndCrLf;
            bool last = false;
            // A short record is the last one only if the data ends the range. With 16 bytes per
            // line, 40 bytes give records of 16, 16 and 8; 32 bytes give two records and then an
            // empty one that is not stored and ends the loop.
            if (m_file->m_pDataEnd - text < perLine) {
                n = m_file->m_pDataEnd - text;
                last = DataEndsRange();
                kind = last ? LineEndCrLf : LineEndNone;
            }
            m_file->m_pRead = text + n;
            if (n > 0) {
                // Room for three units per byte and a terminator: 16 bytes need up to 49 units.
                if (m_hex.size() < size_t(3 * n + 1))
                    m_hex.resize(size_t(3 * n + 1));
                const int64_t units = BytesToHexSpaced(reinterpret_cast<const uint8_t*>(text), n, m_hex.data());
                m_hex[size_t(units)] = 0;
                const bool passes = ov::FilterPassesUtf16(*m_data, m_hex.data(), size_t(units), status);
                if (ov::Failed(status))
                    break;
                if (passes) {
                    CStrLine* rec = NextRecord(status);
                    if (!rec)
                        break;
                    status = Store(rec, filePos, n, units, kind);
                    if (ov::Failed(status))
                        break;
                    m_nKeptBytes += 2 * uint64_t(n);
                }
            }
            if (last) {
                m_nReadBytes += uint64_t(n);
                break;
            }
            if (!Count(uint64_t(n), status))
                break;
        }
        End();
        return status;
    }

private:
    // Takes both sizes because the stores measure differently: store 1 records n source bytes at
    // filePos, while the others keep the converted text of units UTF-16 units.
    ov::HRESULT Store(CStrLine* rec, uint64_t filePos, int64_t n, int64_t units, uint8_t kind)
    {
        if constexpr (TStore == 1) {
            rec->SetStoredPos(filePos);
            rec->m_cbStored = uint32_t(n);
            rec->m_byFlags = uint8_t((rec->m_byFlags & ~7) | kind | LINE_IN_SOURCE);
            return ov::S_OK;
        } else if constexpr (TStore == 2) {
            rec->SetLineEnd(kind);
            return rec->WriteTemp(m_doc, m_hex.data(), units, false, nullptr) ? ov::S_OK : ov::LastErrorFailure();
        } else {
            StrStruct* block = m_doc->AllocText(units);
            if (!block)
                return ov::E_OUTOFMEMORY;
            // Copies the terminator too, which is why Run writes a zero after the text; m_nLen
            // does not count it.
            std::memcpy(block->Text(), m_hex.data(), size_t(units + 1) * 2);
            block->m_nLen = int32_t(units);
            block->m_byCharFlags = 0;
            rec->m_pText = block;
            rec->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
            rec->SetViewLine(m_nCounter);
            rec->SetLineEnd(kind);
            ov::KeepFilteredInMemory(rec, m_doc, m_nComment, m_nCounter);
            return ov::S_OK;
        }
    }

    std::vector<char16_t> m_hex;
};

}  // namespace ov::detail

template <uint8_t TStore, bool TSmall>
ov::HRESULT CDocCore::ThreadReadFilterHexT(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    ov::detail::CHexFilterReader<TStore, TSmall> reader(this, data, array, file);
    ov::HRESULT status = ov::S_OK;
    // Turns a failed growth of the text buffer into a status, as for the byte reader.
    auto run = [&] { status = reader.Run(); };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    return status;
}
