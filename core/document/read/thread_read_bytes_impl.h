#pragma once
// The body of the byte reader worker; included only by its instance units.

#include "core/document/doc_core.h"
#include "core/document/read/read_loss.h"
#include "core/document/read/read_text.h"
#include "core/document/read/thread_read_bytes.h"
#include "core/document/read/thread_read_data.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/clock.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ov::detail {

/// Longest line piece of a byte read: 4 bytes below a streamed buffer, so a piece moved
/// on to a character boundary still fits the buffer and a signed 32-bit length.
inline constexpr uint64_t ByteReadMaxLine = 0x3FFFFFC;
/// Widest row of the binary page: its text (6 bytes a byte) fits the conversion buffer.
inline constexpr int64_t MaxHexRowBytes = 22369738;
/// Positions are 44 bits wide in a record.
inline constexpr uint64_t RecordPosLimit = uint64_t(1) << 44;
inline constexpr uint32_t MsgBadChar = 1103;
/// Status: the document declined to go on after a read message.
inline constexpr ov::HRESULT E_READ_REFUSED = static_cast<ov::HRESULT>(0xA0000033u);
inline constexpr char16_t ReplacementUnit = 0xFFFD;
/// Bytes of whole lines checked for valid UTF-8 in one call.
inline constexpr ptrdiff_t ValidSpanBytes = 1 << 20;

/// Three units for each byte: two upper-case hexadecimal digits and a space; returns 3n.
inline int64_t BytesToHexSpaced(const uint8_t* bytes, int64_t n, char16_t* out)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    for (int64_t i = 0; i < n; ++i) {
        out[3 * i] = char16_t(Digits[bytes[i] >> 4]);
        out[3 * i + 1] = char16_t(Digits[bytes[i] & 15]);
        out[3 * i + 2] = u' ';
    }
    return 3 * n;
}

template <EByteStep TStep, bool TCheck, uint8_t TStore, bool TSmall, bool TStreamed>
class CByteReader {
public:
    CByteReader(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
        : m_doc(doc), m_data(data), m_array(array), m_file(file)
    {
        if (doc->m_pByteReadTuning)
            m_tuning = *doc->m_pByteReadTuning;
    }

    /// The worker's loop; the status, with the end steps run unless a refill failed.
    ov::HRESULT Run();

private:
    struct CLineEnd {
        const char* m_p = nullptr;
        uint8_t m_nKind = 0;
        bool m_bNulSearched = false;
        const char* m_pFirstNul = nullptr;
    };
    struct CLine {
        const char* m_pText;
        uint64_t m_nBytes;
        uint8_t m_nKind;
        bool m_bFull;
        bool m_bEndsRange;
    };

    uint32_t CodePage() const { return m_data->m_nCodePage & 0x1FFFF; }
    const char16_t* Table() const { return static_cast<const char16_t*>(m_data->m_cpMap[0]); }
    int64_t Now() const { return m_tuning.m_pfnNowMs ? m_tuning.m_pfnNowMs() : ov::SteadyMilliseconds(); }
    bool DataEndsRange() const
    {
        const CMyFile& f = *m_file;
        return f.m_bWindowed ? f.m_pDataEnd == f.m_pViewData + (f.m_nRangeEnd - f.m_nRangeStart)
                             : f.m_nDataEnd == f.m_nRangeEnd;
    }
    uint64_t FilePosOf(const char* p) const { return m_file->m_nDataStart + uint64_t(p - m_file->m_pData); }
    void Publish(int64_t lines)
    {
        if (!m_data->m_bInsert)
            m_doc->m_nViewLines.store(lines, std::memory_order_release);
    }

    CStrLine* NextRecord(ov::HRESULT& status);
    void Search(CLineEnd& found, const char* from);
    ov::HRESULT Refill();
    ov::HRESULT FindLineEnd(CLineEnd& found);
    const char* CharBoundary(const char* start, const char* cut) const;
    CLine TakeLine(const CLineEnd& found);
    bool NoteNul(const CLine& line, const CLineEnd& found);
    int64_t FirstBadChar(const char* bytes, int32_t n) const;
    bool SpanIsValidUtf8(const char* bytes, int32_t n);
    int64_t LostAt(const char* bytes, int32_t n);
    int64_t Convert(const char* bytes, int32_t n, bool nul);
    ov::HRESULT WriteTemp(CStrLine* rec, const char16_t* text, int64_t units);
    ov::HRESULT StoreConvertedHeap(CStrLine* rec, const char* bytes, int32_t n, bool nul);
    void NoteRow(CStrLine* rec, int64_t index);
    ov::HRESULT StoreLine(CStrLine* rec, const CLine& line, bool nul, int64_t index, uint32_t& message);
    ov::HRESULT StoreHexRow(CStrLine* rec, const uint8_t* bytes, int32_t n, uint8_t kind, int64_t index);
    bool Progress(ov::HRESULT& status);
    ov::HRESULT RunLines(bool& firstPartStop);
    ov::HRESULT RunHexRows(bool& firstPartStop);

    CDocCore* m_doc;
    CThreadReadData* m_data;
    CStrLineArray* m_array;
    CMyFile* m_file;
    CByteReadTuning m_tuning;
    std::vector<char16_t> m_conv;
    uint64_t m_nMaxLine = ByteReadMaxLine;
    uint64_t m_nReadBytes = 0;
    uint64_t m_nSinceStep = 0;
    int64_t m_nLastTick = 0;
    uint8_t m_nComment = 0;
    bool m_bCheck = TCheck;
    bool m_bTableHoles = false;
    /// The page reads some bytes it writes otherwise: each line is checked until one is found.
    bool m_bRewriteCheck = false;
    bool m_bFirstStep = true;
    bool m_bReserved = false;
    bool m_bRefillFailed = false;
    /// End of the data already found valid UTF-8 (null after every refill).
    const char* m_pValidTo = nullptr;
};

template <EByteStep P, bool C, uint8_t S, bool M, bool T>
CStrLine* CByteReader<P, C, S, M, T>::NextRecord(ov::HRESULT& status)
{
    return AppendReadRecord(*m_array, status);
}

// The kernel is chosen per scan: the NUL-noting one only while the data may hold NUL.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
void CByteReader<P, C, S, M, T>::Search(CLineEnd& found, const char* from)
{
    const char* end = m_file->m_pDataEnd;
    found = CLineEnd{};
    if (from < end) {
        if (m_file->m_bContainNull == 1 && !m_file->m_bBinaryAscii) {
            const char* nul = nullptr;
            found.m_p = NextCrLfNullA(from, end, nul);
            found.m_bNulSearched = from == m_file->m_pRead;
            found.m_pFirstNul = nul;
            m_file->m_pFirstNull = nul;
        } else {
            found.m_p = NextCrLfA(from, end);
        }
    }
    if (found.m_p) {
        m_file->m_pScanPos = found.m_p;
        found.m_nKind = *found.m_p == '\n' ? LineEndLf : found.m_p + 1 < end && found.m_p[1] == '\n' ? LineEndCrLf
                                                                                                   : LineEndCr;
    } else {
        m_file->m_pScanPos = end;
    }
}

// Drops the bytes before the current line and reads on. A windowed range keeps its view,
// so the line's start stays where it was.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::Refill()
{
    const char* lineStart = m_file->m_pRead;
    const uint64_t consumed = uint64_t(lineStart - m_file->m_pData);
    const ov::HRESULT status =
        P == EByteStep::Hex ? m_file->ReadBufHex(consumed) : m_file->ReadBufCheckNullA(consumed);
    if (ov::Failed(status)) {
        m_bRefillFailed = true;
        return status;
    }
    if (m_file->m_bWindowed)
        m_file->m_pRead = lineStart;
    m_pValidTo = nullptr;
    if (P != EByteStep::Hex && !m_file->m_bCheckNull)
        m_file->CheckNullA();
    return ov::S_OK;
}

template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::FindLineEnd(CLineEnd& found)
{
    const char* scan = m_file->m_pScanPos;
    const char* from = scan && scan > m_file->m_pRead ? scan : m_file->m_pRead;
    if constexpr (!T) {
        if (m_file->m_pPendingNewLine) {
            found = CLineEnd{};
            found.m_p = m_file->m_pPendingNewLine;
            found.m_nKind = m_file->m_nPendingReturnType;
            m_file->m_pPendingNewLine = nullptr;
            return ov::S_OK;
        }
        if (m_file->m_nPendingReturnType == 8) {
            found = CLineEnd{};
            return ov::S_OK;
        }
        Search(found, from);
        if (!found.m_p)
            m_file->m_nPendingReturnType = 8;
        return ov::S_OK;
    } else {
        Search(found, from);
        const bool crAtEnd = found.m_p && *found.m_p == '\r' && found.m_p + 1 == m_file->m_pDataEnd;
        // A refill at the range's end would drop the data still unread.
        if (m_file->m_bAtEnd || (found.m_p && !crAtEnd) ||
            (!m_file->m_bWindowed && m_file->m_nDataEnd >= m_file->m_nRangeEnd))
            return ov::S_OK;
        const ov::HRESULT status = Refill();
        if (ov::Failed(status))
            return status;
        Search(found, m_file->m_pRead);
        return ov::S_OK;
    }
}

// A cut inside a character moves forward to its end (UTF-8, and the pages whose
// characters take one or two bytes, a lead byte just before the cut included, so that
// the character stays whole in the first piece); single-byte pages cut anywhere.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
const char* CByteReader<P, C, S, M, T>::CharBoundary(const char* start, const char* cut) const
{
    const uint32_t cp = CodePage();
    const char* limit = start + std::min<int64_t>(m_file->m_pDataEnd - start, 0x4000000);
    if (cp == 65001) {
        while (cut < limit && (uint8_t(*cut) & 0xC0) == 0x80)
            ++cut;
        return cut;
    }
    if (cp > 64999 || cp == 65539 || m_doc->m_bSingleByteCP)
        return cut;
    const char* p = start;
    while (p < cut) {
        if (*p == 0) {
            ++p;
        } else if (limit - p >= 4) {
            p = ov::CharNextOf(cp, p);
        } else {
            // Near the end of the data the character is read from a copy ended by NULs,
            // never from the bytes past the data.
            char tail[4] = {};
            std::memcpy(tail, p, size_t(limit - p));
            p += ov::CharNextOf(cp, tail) - tail;
        }
    }
    return std::min(p, limit);
}

// Takes the line at the read position up to its line end, or a piece of it, and moves
// the read position past it. A piece that ends the range is the file's last line, or is
// given back (length 0) when the range ends inside the file.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
typename CByteReader<P, C, S, M, T>::CLine CByteReader<P, C, S, M, T>::TakeLine(const CLineEnd& found)
{
    CLine line{m_file->m_pRead, 0, LineEndNone, false, false};
    if (found.m_p && uint64_t(found.m_p - line.m_pText) <= m_nMaxLine) {
        line.m_nBytes = uint64_t(found.m_p - line.m_pText);
        line.m_nKind = found.m_nKind;
        line.m_bFull = true;
        m_file->m_pRead = found.m_p + (found.m_nKind == LineEndCrLf ? 2 : 1);
        return line;
    }
    const char* cut = line.m_pText + std::min<uint64_t>(m_nMaxLine, uint64_t(m_file->m_pDataEnd - line.m_pText));
    if (!T && found.m_p) {
        m_file->m_pPendingNewLine = found.m_p;
        m_file->m_nPendingReturnType = found.m_nKind;
    }
    if (cut < m_file->m_pDataEnd || !DataEndsRange())
        cut = CharBoundary(line.m_pText, cut);
    line.m_nBytes = uint64_t(cut - line.m_pText);
    m_file->m_pRead = cut;
    // A pending line end passed over by a moved cut is found again by a new scan.
    if (!T && m_file->m_pPendingNewLine && m_file->m_pPendingNewLine < cut) {
        m_file->m_pPendingNewLine = nullptr;
        m_file->m_nPendingReturnType = 0;
        m_file->m_pScanPos = nullptr;
    }
    if (cut == m_file->m_pDataEnd && DataEndsRange()) {
        line.m_bEndsRange = true;
        line.m_nKind = LineEndCrLf;
        if (m_file->m_nRangeEnd != m_file->m_nFileSize) {
            m_file->m_nRangeEnd -= line.m_nBytes;
            line.m_nBytes = 0;
        }
    } else if (m_data->m_nBreakLongLines) {
        line.m_nKind = m_doc->m_byDefReturnType;
    }
    return line;
}

// Whether this line or piece holds a NUL: the scan's note serves a whole line scanned from
// its start; a piece, or a line whose scan began later, looks at its own bytes.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
bool CByteReader<P, C, S, M, T>::NoteNul(const CLine& line, const CLineEnd& found)
{
    bool nul = false;
    if (m_file->m_bContainNull && !m_file->m_bBinaryAscii && line.m_nBytes) {
        if (line.m_bFull && found.m_bNulSearched)
            nul = found.m_pFirstNul && found.m_pFirstNul < line.m_pText + line.m_nBytes;
        else
            nul = std::memchr(line.m_pText, 0, line.m_nBytes) != nullptr;
    }
    m_file->m_bLineHasNull = nul;
    if (nul) {
        m_file->m_bFileHasNull = 1;
        m_file->m_nNullPos =
            int32_t(static_cast<const char*>(std::memchr(line.m_pText, 0, line.m_nBytes)) - line.m_pText);
    }
    return nul;
}

// The UTF-16 index of the first character that does not convert, or -1. Cheap tests
// clear most lines before the exact walk.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
int64_t CByteReader<P, C, S, M, T>::FirstBadChar(const char* bytes, int32_t n) const
{
    if (n <= 0)
        return -1;
    const uint32_t cp = CodePage();
    if constexpr (P == EByteStep::Table) {
        if (!m_bTableHoles)
            return -1;
        const char16_t* table = Table();
        for (int32_t i = 0; i < n; ++i)
            if (table[uint8_t(bytes[i])] == ReplacementUnit)
                return i;
        return -1;
    } else {
        if (cp == 65001) {
            // Bytes below 0x80 are valid alone: the check starts at the first other byte.
            const char* from = NextChar80OrAbove(bytes, long(n));
            const char* bad = nullptr;
            if (!from || CheckUtf8(from, long(bytes + n - from), &bad) != 0)
                return -1;
        } else {
            const char* from = bytes;
            if (m_data->m_bAsciiSafe) {
                from = NextChar80OrAbove(bytes, long(n));
                if (!from)
                    return -1;
            }
            const int32_t left = int32_t(bytes + n - from);
            errno = 0;
            if (ov::MultiByteToUtf16(cp, 8, from, left, nullptr, 0) != 0 || errno != EILSEQ)
                return -1;
        }
        return FindFirstInvalidChar(cp, bytes, n);
    }
}

// UTF-8 lines are checked a span of whole lines at a time: a valid span clears every line
// in it with one call; an invalid one leaves the lines to their own check.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
bool CByteReader<P, C, S, M, T>::SpanIsValidUtf8(const char* bytes, int32_t n)
{
    const char* lineEnd = bytes + n;
    if (lineEnd <= m_pValidTo && bytes >= m_file->m_pData)
        return true;
    const char* dataEnd = m_file->m_pDataEnd;
    const char* spanEnd = lineEnd + std::min<ptrdiff_t>(dataEnd - lineEnd, ValidSpanBytes);
    if (spanEnd < dataEnd) {
        const void* lf = memrchr(lineEnd, '\n', size_t(spanEnd - lineEnd));
        spanEnd = lf ? static_cast<const char*>(lf) : lineEnd;
    }
    const char* from = NextChar80OrAbove(bytes, long(spanEnd - bytes));
    const char* bad = nullptr;
    if (from && CheckUtf8(from, long(spanEnd - from), &bad) == 0)
        return false;
    m_pValidTo = spanEnd;
    return true;
}

template <EByteStep P, bool C, uint8_t S, bool M, bool T>
int64_t CByteReader<P, C, S, M, T>::LostAt(const char* bytes, int32_t n)
{
    if (n <= 0)
        return -1;
    if (P == EByteStep::Converted && CodePage() == 65001 && SpanIsValidUtf8(bytes, n))
        return -1;
    return FirstBadChar(bytes, n);
}

// Converts a line into the conversion buffer with NUL units as spaces: the unit count, or
// -1 with errno set when the conversion fails (never an empty line in its place).
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
int64_t CByteReader<P, C, S, M, T>::Convert(const char* bytes, int32_t n, bool nul)
{
    if (n == 0)
        return 0;
    int64_t units = n;
    if constexpr (P == EByteStep::Table) {
        if (m_conv.size() < size_t(n) + 1)
            m_conv.resize(size_t(n) + 1);
        const char16_t* table = Table();
        for (int32_t i = 0; i < n; ++i)
            m_conv[size_t(i)] = table[uint8_t(bytes[i])];
    } else {
        units = ConvertBytes(CodePage(), bytes, n, m_conv);
        if (units < 0)
            return -1;
    }
    if (nul)
        std::replace(m_conv.begin(), m_conv.begin() + units, u'\0', u' ');
    return units;
}

// Appends a record's text to the temporary line file. A position the record's 44 bits
// cannot hold ends the read rather than pointing the line at other text.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::WriteTemp(CStrLine* rec, const char16_t* text, int64_t units)
{
    if (m_doc->m_TempLineFile.m_nEnd + 2 * uint64_t(units) >= RecordPosLimit)
        return E_LINES_TOO_LARGE;
    ov::NoteComplexUnits(m_doc, text, units);
    return rec->WriteTemp(m_doc, text, units, false, nullptr) ? ov::S_OK : ov::E_FAIL;
}

// Converts a line straight into a text block; a line whose text outgrows its byte count
// goes through the conversion buffer.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::StoreConvertedHeap(CStrLine* rec, const char* bytes, int32_t n, bool nul)
{
    if (n == 0) {
        rec->m_pText = &EmptyStrStruct;
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        rec->m_wFlags |= LineFlag::Held;
        return ov::S_OK;
    }
    StrStruct* block = m_doc->AllocText(n);
    if (!block)
        return ov::E_OUTOFMEMORY;
    errno = 0;
    int32_t units = ov::MultiByteToUtf16(CodePage(), 0, bytes, n, block->Text(), n);
    const bool viaBuffer = units == 0 && errno != 0;
    if (viaBuffer) {
        const int64_t converted = Convert(bytes, n, false);
        if (converted < 0)
            return ov::LastErrorFailure();
        units = int32_t(converted);
    }
    if (units == 0) {
        // A conversion that gives no unit (shift sequences only) is an empty line.
        rec->m_pText = &EmptyStrStruct;
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        rec->m_wFlags |= LineFlag::Held;
        return ov::S_OK;
    }
    if (viaBuffer) {
        block = m_doc->AllocText(units);
        if (!block)
            return ov::E_OUTOFMEMORY;
        std::memcpy(block->Text(), m_conv.data(), size_t(units) * 2);
    }
    char16_t* text = block->Text();
    if (nul)
        ReplaceAllNullW(text, text, (unsigned long)units, u' ');
    text[units] = 0;
    block->m_nLen = units;
    block->m_byCharFlags = 0;
    rec->m_pText = block;
    rec->m_wFlags = uint16_t((rec->m_wFlags & ~LineFlag::LayoutMark) | LineFlag::Held);
    ov::NoteComplexUnits(m_doc, text, units);
    return ov::S_OK;
}

// A record held in memory: its index as first view line and, in a full record, the
// running comment state.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
void CByteReader<P, C, S, M, T>::NoteRow(CStrLine* rec, int64_t index)
{
    rec->SetViewLine(uint64_t(index));
    if constexpr (S == 0 && !M) {
        rec->SetCommentState(m_nComment);
        if (m_doc->m_pTokenizer && !m_doc->m_pTokenizer->m_bNoCommentScan && rec->m_pText)
            rec->ReCalcComment(m_doc, m_nComment);
    }
}

// One line's check, loss note and store; message names a read message for the line.
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::StoreLine(CStrLine* rec, const CLine& line, bool nul, int64_t index,
                                                  uint32_t& message)
{
    const char* bytes = line.m_pText;
    const auto n = int32_t(line.m_nBytes);
    const uint8_t kind = line.m_nKind;
    const bool checking = C && m_bCheck && m_doc->m_nInvalidPos < 0;
    const int64_t bad = checking || !(m_doc->m_bTextNotFileBytes & ReadLossBadBytes) ? LostAt(bytes, n) : -1;
    if (nul)
        m_doc->m_bTextNotFileBytes |= ReadLossNul;
    if (bad >= 0 && CodePage() != 65539)
        m_doc->m_bTextNotFileBytes |= ReadLossBadBytes;
    if (m_bRewriteCheck && SaveRewritesBytes(CodePage(), bytes, n)) {
        m_doc->m_bTextNotFileBytes |= ReadLossRewritten;
        m_bRewriteCheck = false;
    }
    if (checking && bad >= 0) {
        m_doc->m_nInvalidPos = int32_t(bad);
        m_doc->m_nInvalidLine = index;
        m_doc->m_bInvalidFound = 1;
        m_bCheck = false;
        message = MsgBadChar;
    }
    if constexpr (S == 0) {
        const ov::HRESULT status = P == EByteStep::Table
                                       ? rec->StoreSingleByteText(m_doc, bytes, n, CodePage(), nul, nullptr, nullptr, Table())
                                       : StoreConvertedHeap(rec, bytes, n, nul);
        rec->SetLineEnd(kind);
        NoteRow(rec, index);
        return status;
    } else if constexpr (S == 1) {
        if (!nul) {
            // The line is measured from the file later: a character that needs the full
            // width and cluster measure must be known now, as for a line held in memory.
            ov::NoteComplexBytes(m_doc, bytes, n, CodePage(), P == EByteStep::Table ? Table() : nullptr);
            rec->SetStoredPos(FilePosOf(bytes));
            rec->m_cbStored = uint32_t(n);
            rec->m_byFlags = uint8_t(LINE_IN_SOURCE | kind);
            return ov::S_OK;
        }
        // A line with NUL is held as text (or in the temporary line file when one is open),
        // never read back from the source with its NUL.
        const int64_t units = Convert(bytes, n, true);
        if (units < 0)
            return ov::LastErrorFailure();
        ov::NoteComplexUnits(m_doc, m_conv.data(), units);
        const ov::HRESULT status = rec->StoreLineW(m_doc, m_conv.data(), int32_t(units), nullptr, kind, nullptr);
        if (rec->m_pText)
            rec->SetViewLine(uint64_t(index));
        return status;
    } else {
        const int64_t units = Convert(bytes, n, nul);
        if (units < 0)
            return ov::LastErrorFailure();
        rec->SetLineEnd(kind);
        return WriteTemp(rec, m_conv.data(), units);
    }
}

template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::StoreHexRow(CStrLine* rec, const uint8_t* bytes, int32_t n, uint8_t kind,
                                                    int64_t index)
{
    if constexpr (S == 0) {
        ov::HRESULT status = ov::S_OK;
        if (n == 0) {
            rec->m_pText = &EmptyStrStruct;
            rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
            rec->m_wFlags |= LineFlag::Held;
        } else if (StrStruct* block = m_doc->AllocText(3 * int64_t(n))) {
            char16_t* dst = block->Text();
            BytesToHexSpaced(bytes, n, dst);
            dst[3 * n] = 0;
            block->m_nLen = 3 * n;
            block->m_byCharFlags = 0;
            rec->m_pText = block;
            rec->m_wFlags = uint16_t((rec->m_wFlags & ~LineFlag::LayoutMark) | LineFlag::Held);
        } else {
            status = ov::E_OUTOFMEMORY;
        }
        rec->SetViewLine(uint64_t(index));
        rec->SetLineEnd(kind);
        return status;
    } else if constexpr (S == 1) {
        rec->SetStoredPos(FilePosOf(reinterpret_cast<const char*>(bytes)));
        rec->m_cbStored = uint32_t(n);
        rec->m_byFlags = uint8_t(LINE_IN_SOURCE | kind);
        return ov::S_OK;
    } else {
        if (m_conv.size() < 3 * size_t(n) + 1)
            m_conv.resize(3 * size_t(n) + 1);
        BytesToHexSpaced(bytes, n, m_conv.data());
        rec->SetLineEnd(kind);
        return WriteTemp(rec, m_conv.data(), 3 * int64_t(n));
    }
}

// True when the worker ends at this progress point (the first-part stop, or a failed
// reservation in status).
template <EByteStep P, bool C, uint8_t S, bool M, bool T>
bool CByteReader<P, C, S, M, T>::Progress(ov::HRESULT& status)
{
    const bool first = m_bFirstStep;
    m_bFirstStep = false;
    m_nSinceStep = 0;
    if (first) {
        Publish(m_array->m_nCount);
        m_doc->OnReadFirstLines(m_data);
        if (m_data->m_bFirstScreen) {
            m_data->m_nFirstScreenLines = uint64_t(m_array->m_nCount);
            return true;
        }
    }
    if (!m_doc->IsReadProgressDue())
        return false;
    const int64_t now = Now();
    if (now - m_nLastTick < m_tuning.m_nProgressMs)
        return false;
    Publish(m_array->m_nCount);
    const ov::HRESULT reported = ov::ReportReadProgress(*m_doc, *m_data, *m_array, m_nReadBytes, 0x100000, m_bReserved);
    if (ov::Failed(reported)) {
        status = reported;
        return true;
    }
    m_nLastTick = Now();
    return false;
}

template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::RunLines(bool& firstPartStop)
{
    ov::HRESULT status = ov::S_OK;
    bool appendEmpty = false;
    for (;;) {
        if (!T && !appendEmpty && m_file->m_pRead >= m_file->m_pDataEnd && !DataEndsRange())
            break;  // a window of mapped data ends here; the driver goes on from it
        CStrLine* rec = NextRecord(status);
        if (!rec) {
            m_data->m_nTotalBytes.store(~uint64_t(0));
            return status;
        }
        const int64_t index = m_array->m_nCount - 1;
        CLineEnd found;
        const ov::HRESULT searched = FindLineEnd(found);
        if (ov::Failed(searched))
            return searched;
        const CLine line = TakeLine(found);
        // A refill that gave no bytes would take empty pieces without end.
        if (T && line.m_nBytes == 0 && !line.m_bFull && !line.m_bEndsRange)
            return ov::E_READ_FAULT;
        if (S == 1 && FilePosOf(line.m_pText) + line.m_nBytes >= RecordPosLimit)
            return E_LINES_TOO_LARGE;  // a position a record cannot hold
        const bool nul = NoteNul(line, found);
        m_doc->m_nLongestLine = std::max<int32_t>(m_doc->m_nLongestLine, int32_t(line.m_nBytes));
        uint32_t message = 0;
        status = StoreLine(rec, line, nul, index, message);
        if (ov::Failed(status) || message) {
            Publish(index + 1);
            if (ov::Failed(status))
                return status;
            if (!m_doc->PromptReadFile(message, m_array, m_data)) {
                m_data->m_nTotalBytes.store(~uint64_t(0));
                return E_READ_REFUSED;
            }
            m_array->UpdateEnd();
        }
        const uint64_t bytes =
            line.m_nBytes + (line.m_bEndsRange || !line.m_bFull ? 0 : uint64_t(LineEndUnits[line.m_nKind]));
        m_nReadBytes += bytes;
        m_nSinceStep += bytes;
        if (line.m_bEndsRange) {
            if (line.m_nBytes && (m_data->m_nLastLineOptions & 1)) {
                appendEmpty = true;
                continue;
            }
            break;
        }
        if (appendEmpty)
            break;
        if (m_nSinceStep >= m_tuning.m_nProgressBytes && Progress(status)) {
            firstPartStop = !ov::Failed(status);
            return status;
        }
        if (m_data->m_bPause.load(std::memory_order_acquire) == 1) {
            // The range of this read's own file record ends here (an insertion reads
            // another file than the document's).
            m_file->m_nRangeEnd = uint64_t(m_doc->m_nReadStart) + m_nReadBytes;
            break;
        }
    }
    return status;
}

template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::RunHexRows(bool& firstPartStop)
{
    const int64_t width = m_file->m_nHexBytesPerLine > 0 ? m_file->m_nHexBytesPerLine : m_doc->m_nHexBytesPerLine;
    if (width < 1 || width > MaxHexRowBytes)
        return ov::E_INVALIDARG;
    ov::HRESULT status = ov::S_OK;
    bool appendEmpty = false;
    for (;;) {
        CStrLine* rec = NextRecord(status);
        if (!rec) {
            m_data->m_nTotalBytes.store(~uint64_t(0));
            return status;
        }
        const int64_t index = m_array->m_nCount - 1;
        if (T && !m_file->m_bAtEnd && m_file->m_pDataEnd - m_file->m_pRead < width &&
            (m_file->m_bWindowed || m_file->m_nDataEnd < m_file->m_nRangeEnd)) {
            const ov::HRESULT refilled = Refill();
            if (ov::Failed(refilled))
                return refilled;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_file->m_pRead);
        if (S == 1 && FilePosOf(m_file->m_pRead) + uint64_t(width) >= RecordPosLimit)
            return E_LINES_TOO_LARGE;
        const int64_t avail = m_file->m_pDataEnd - m_file->m_pRead;
        int32_t n = int32_t(std::min(avail, width));
        bool last = false;
        uint8_t kind = LineEndCrLf;
        if (avail < width) {
            last = DataEndsRange();
            kind = last || appendEmpty ? LineEndCrLf : LineEndNone;
        }
        if (appendEmpty)
            n = 0;
        m_file->m_pRead += n;
        status = StoreHexRow(rec, bytes, n, kind, index);
        if (ov::Failed(status)) {
            Publish(index + 1);
            return status;
        }
        m_nReadBytes += uint64_t(n);
        m_nSinceStep += uint64_t(n);
        if (last || appendEmpty) {
            if (n && !appendEmpty && (m_data->m_nLastLineOptions & 1)) {
                appendEmpty = true;
                continue;
            }
            break;
        }
        if (m_nSinceStep >= m_tuning.m_nProgressBytes && Progress(status)) {
            firstPartStop = !ov::Failed(status);
            return status;
        }
        if (m_data->m_bPause.load(std::memory_order_acquire) == 1) {
            // The range of this read's own file record ends here (an insertion reads
            // another file than the document's).
            m_file->m_nRangeEnd = uint64_t(m_doc->m_nReadStart) + m_nReadBytes;
            break;
        }
    }
    return status;
}

template <EByteStep P, bool C, uint8_t S, bool M, bool T>
ov::HRESULT CByteReader<P, C, S, M, T>::Run()
{
    m_nReadBytes = m_data->m_nReadBytes.load(std::memory_order_relaxed);
    m_bReserved = m_data->m_bReserved != 0;
    m_nLastTick = Now();
    m_bRewriteCheck = !(m_doc->m_bTextNotFileBytes & ReadLossRewritten) && SaveMayRewriteBytes(CodePage());
    const uint64_t configured = m_file->m_nMaxLineBytes;
    m_nMaxLine = configured == 0 || configured > ByteReadMaxLine ? ByteReadMaxLine : configured;
    // No piece may outgrow a streamed buffer, even after its cut moved to a character's end.
    if (T)
        m_nMaxLine = std::min(m_nMaxLine, m_file->StreamBytes() - 4);
    if constexpr (P == EByteStep::Table) {
        const char16_t* table = Table();
        if (!table)
            return ov::E_INVALIDARG;
        m_bTableHoles = std::find(table, table + 256, ReplacementUnit) != table + 256;
    }
    bool firstPartStop = false;
    const ov::HRESULT status = P == EByteStep::Hex ? RunHexRows(firstPartStop) : RunLines(firstPartStop);
    if (m_bRefillFailed)
        return status;  // the data window is gone: nothing more is written back
    Publish(m_array->m_nCount);
    m_data->m_nReadBytes.store(m_nReadBytes, std::memory_order_relaxed);
    m_data->m_bCheckInvalid = uint8_t(C && m_bCheck);
    if (!firstPartStop && m_data->m_bFirstScreen)
        m_data->m_bFinished = 1;
    return status;
}

}  // namespace ov::detail

template <EByteStep TStep, bool TCheck, uint8_t TStore, bool TSmall, bool TStreamed>
ov::HRESULT CDocCore::ThreadReadBytesT(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    ov::detail::CByteReader<TStep, TCheck, TStore, TSmall, TStreamed> reader(this, data, array, file);
    ov::HRESULT status = ov::S_OK;
    auto run = [&] { status = reader.Run(); };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    return status;
}
