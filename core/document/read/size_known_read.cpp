// CDocCore::ThreadReadFileToArray_SizeKnown1: the parallel read of a buffer that the cutter
// split into parts with exact line-end counts. Every part fills its own reserved range of
// line records on the worker pool; the calling thread converts the last part, waits, and
// records the outcome. Also CalcEstimatedTime, which sizes the next buffer.

#include "core/document/colour/scan_attr.h"
#include "core/document/doc_core.h"
#include "core/document/read/parallel_read.h"
#include "core/document/read/read_loss.h"
#include "core/document/read/read_text.h"
#include "core/document/read/thread_read_data.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/arena.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/clock.h"
#include "core/runtime/platform/file_map.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr ov::HRESULT E_NO_PARTS = static_cast<ov::HRESULT>(0x8000FFFFu);
/// Positions are 44 bits wide in a record.
constexpr uint64_t RecordPosLimit = uint64_t(1) << 44;
constexpr uint32_t MsgBadChar = 1103;
constexpr char16_t ReplacementUnit = 0xFFFD;
/// Lines between two looks at the stop flag.
constexpr int64_t StopCheckLines = 4096;
/// Bytes of whole lines checked for characters that do not convert in one call.
constexpr ptrdiff_t CheckSpanBytes = ptrdiff_t(1) << 24;
/// Bytes of whole lines tested at a time just before their lines are stored (well inside a
/// core's cache, beside the text the lines make).
constexpr ptrdiff_t TestPieceBytes = ptrdiff_t(1) << 18;
/// Bytes of a part's text heap made present ahead of the lines at each stop check: about
/// the text of StopCheckLines lines of a usual file.
constexpr ptrdiff_t PopulateTextBytes = ptrdiff_t(1) << 19;
/// Bytes of a mapped file a part converts between two releases of their pages.
constexpr ptrdiff_t ReleaseSpanBytes = ptrdiff_t(1) << 24;

const CParallelReadTuning& Tuning(const CDocCore* doc)
{
    static const CParallelReadTuning defaults;
    return doc->m_pParallelReadTuning ? *doc->m_pParallelReadTuning : defaults;
}

/// What every part of one buffer shares: read-only while the parts run.
struct CPartText {
    uint8_t kind;
    bool wide;
    bool bigEndian;
    uint32_t codePage;
    const char16_t* table;
    bool tableHoles;
    bool asciiSafe;
    bool checkLoss;
    bool checkRewrite;

    static CPartText Of(const CDocCore* doc, const CThreadReadData* data, const CMyFile* file)
    {
        CPartText t{};
        t.kind = file->m_nNLType;
        t.wide = file->m_bUnicode != 0;
        t.bigEndian = file->m_bBigEndian != 0;
        t.codePage = data->m_nCodePage & 0x1FFFF;
        t.table = doc->m_bSingleByteCP ? static_cast<const char16_t*>(data->m_cpMap[0]) : nullptr;
        t.tableHoles = t.table && std::find(t.table, t.table + 256, ReplacementUnit) != t.table + 256;
        t.asciiSafe = data->m_bAsciiSafe != 0 || t.codePage == 65001;
        // As the byte readers: look for loss until it is known, and for the first character
        // that does not convert while the read checks for one.
        t.checkLoss = !t.wide && (!(doc->m_bTextNotFileBytes & ReadLossBadBytes) || (data->m_bCheckInvalid && doc->m_nInvalidPos < 0));
        // Text the page reads but a save writes otherwise, looked for until it is known, on
        // the pages where it can happen only.
        t.checkRewrite = !t.wide && !(doc->m_bTextNotFileBytes & ReadLossRewritten) &&
                         SaveMayRewriteBytes(t.codePage);
        return t;
    }
};

/// UTF-16 index of the first character of a byte line that does not convert, or -1.
int64_t FirstBadChar(const CPartText& t, const char* bytes, int64_t n)
{
    if (n <= 0)
        return -1;
    if (t.table) {
        if (!t.tableHoles)
            return -1;
        for (int64_t i = 0; i < n; ++i)
            if (t.table[uint8_t(bytes[i])] == ReplacementUnit)
                return i;
        return -1;
    }
    const char* from = t.asciiSafe ? NextChar80OrAbove(bytes, long(n)) : bytes;
    if (!from)
        return -1;
    if (t.codePage == 65001) {
        const char* bad = nullptr;
        if (CheckUtf8(from, long(bytes + n - from), &bad) != 0)
            return -1;
    } else {
        errno = 0;
        if (ov::MultiByteToUtf16(t.codePage, ov::MbErrInvalidChars, from, int(bytes + n - from), nullptr, 0) != 0 ||
            errno != EILSEQ)
            return -1;
    }
    return FindFirstInvalidChar(t.codePage, bytes, n);
}

/// True when a tilde of [first, last) stands just before a line-break byte.
bool TildeBeforeBreak(const char* first, const char* last)
{
    for (const char* at = first; at < last;) {
        const auto* tilde = static_cast<const char*>(std::memchr(at, '~', size_t(last - at)));
        if (!tilde || tilde + 1 >= last)
            return false;
        if (tilde[1] == '\n' || tilde[1] == '\r')
            return true;
        at = tilde + 1;
    }
    return false;
}

/// True when every character of [first, last) (whole lines) converts.
bool SpanConverts(const CPartText& t, const char* first, const char* last)
{
    if (t.table)
        return FirstBadChar(t, first, last - first) < 0;
    const char* from = t.asciiSafe ? NextChar80OrAbove(first, long(last - first)) : first;
    if (!from)
        return true;
    if (t.codePage == 65001) {
        const char* bad = nullptr;
        return CheckUtf8(from, long(last - from), &bad) != 0;
    }
    // HZ: a tilde before a line break is a soft line break in the span but the end of a
    // line that loses it once the line is read alone; such a span is checked line by line.
    if (t.codePage == 52936 && TildeBeforeBreak(from, last))
        return false;
    errno = 0;
    return ov::MultiByteToUtf16(t.codePage, ov::MbErrInvalidChars, from, int(last - from), nullptr, 0) != 0 ||
           errno != EILSEQ;
}

/// The line-end units of a byte text found ahead of the walk, a batch at a time through
/// one vector search instead of one search per line.
class CByteEnds {
public:
    CByteEnds(const char* first, const char* last) : m_scan(first), m_last(last) {}
    /// The next unit equal to ch (the same ch at every call), or null.
    const char* Next(char ch)
    {
        while (m_next == m_count) {
            if (m_scan >= m_last)
                return nullptr;
            m_base = m_scan;
            const char* end = m_last - m_scan > MaxSpan ? m_scan + MaxSpan : m_last;
            m_count = FindEachA(m_scan, end, ch, m_offsets, Capacity, &m_scan);
            m_next = 0;
        }
        return m_base + m_offsets[m_next++];
    }

private:
    static constexpr uint32_t Capacity = 256;
    /// The kernel's offsets are 32 bits wide.
    static constexpr ptrdiff_t MaxSpan = ptrdiff_t(1) << 30;
    const char* m_scan;
    const char* m_last;
    const char* m_base = nullptr;
    uint32_t m_count = 0;
    uint32_t m_next = 0;
    uint32_t m_offsets[Capacity];
};

struct CNoEnds {
    CNoEnds(const char*, const char*) {}
};

/// The end of the whole lines from first that fit in bytes: after the last line end among
/// them, or after the first line end past them when one line is longer; last when the rest
/// fits or holds no line end. No character is cut at a line end.
const char* WholeLinesEnd(const char* first, const char* last, ptrdiff_t bytes)
{
    if (last - first <= bytes)
        return last;
    const char* brk = memrchr2X(first, '\r', '\n', (unsigned long)bytes);
    if (!brk)
        brk = NextCrLfA(first + bytes, last);
    const char* end = brk ? brk + 1 : last;
    if (brk && *brk == '\r' && end < last && *end == '\n')
        ++end;
    return end;
}

/// The lines of a part, one at a time: each ends at a line end of the file's kind, the
/// last one at the part's end.
template <class TUnit>
class CLineWalk {
public:
    CLineWalk(const CPartText& t, const char* first, const char* last)
        : m_p(reinterpret_cast<const TUnit*>(first)), m_last(reinterpret_cast<const TUnit*>(last)), m_kind(t.kind),
          m_ends(first, last)
    {
        const bool be = sizeof(TUnit) == 2 && t.bigEndian;
        m_cr = TUnit(be ? 0x0D00 : 0x0D);
        m_lf = TUnit(be ? 0x0A00 : 0x0A);
    }
    /// The next line with a line end; false when the text ends first (or a CR of a CR LF
    /// file is not followed by its LF).
    bool Next(const TUnit*& text, int64_t& n)
    {
        const TUnit unit = m_kind == NL_LF ? m_lf : m_cr;
        const TUnit* q = Find(unit);
        if (!q)
            return false;
        if (m_kind == NL_CRLF && (q + 1 >= m_last || q[1] != m_lf))
            return false;
        text = m_p;
        n = q - m_p;
        m_p = q + (m_kind == NL_CRLF ? 2 : 1);
        return true;
    }
    /// The rest as the last line; false when it still holds a line end.
    bool Rest(const TUnit*& text, int64_t& n) const
    {
        text = m_p;
        n = m_last - m_p;
        return !AnyBreak(m_p, m_last);
    }
    const TUnit* Position() const { return m_p; }

private:
    /// The next unit after the current line's start: the walk takes every line end of the
    /// unit in order, so the batch's next one is it.
    const TUnit* Find(TUnit unit)
    {
        if constexpr (sizeof(TUnit) == 1)
            return m_ends.Next(unit);
        else
            return m_p < m_last ? wmemchr_fast(m_p, unit, (unsigned long)(m_last - m_p)) : nullptr;
    }
    bool AnyBreak(const char* p, const char* last) const { return p < last && NextCrLfA(p, last); }
    bool AnyBreak(const char16_t* p, const char16_t* last) const
    {
        return p < last && (m_lf == u'\n' ? NextCrLfW(p, last) : NextCrLfW_BE(p, last));
    }

    const TUnit* m_p;
    const TUnit* m_last;
    uint8_t m_kind;
    TUnit m_cr;
    TUnit m_lf;
    /// Byte texts only (a UTF-16 text searches line by line).
    std::conditional_t<sizeof(TUnit) == 1, CByteEnds, CNoEnds> m_ends;
};

/// Fills the records of one part.
template <class TUnit>
class CPartFill {
public:
    CPartFill(const CPartText& t, CThreadReadData* data, CStrLineArray* array, CMyFile* file,
              CThreadReadUniqueData* part)
        : m_t(t), m_data(data), m_array(array), m_file(file), m_part(part), m_walk(t, part->m_pStart, part->m_pEnd),
          m_pReleased(part->m_pStart),
          m_bReleaseMapped(data->m_nTextStore != 1 &&
                           (file->m_nStorage == StorageMappedWhole || file->m_nStorage == StoragePartialViews))
    {
    }
    ov::HRESULT Run();

private:
    /// Gives the pages of the mapped bytes converted so far back to the system (all: up to
    /// the part's end), once a span's worth has gone by: the records hold the text now, so
    /// the whole file's pages never count in the process's memory beside it.
    void ReleaseConverted(bool all)
    {
        if (!m_bReleaseMapped)
            return;
        const char* upTo = all ? m_part->m_pEnd : reinterpret_cast<const char*>(m_walk.Position());
        if (upTo - m_pReleased < (all ? 1 : ReleaseSpanBytes))
            return;
        ov::ReleaseViewPages(m_pReleased, uint64_t(upTo - m_pReleased));
        m_pReleased = upTo;
    }
    /// Makes the fresh pages of the records from line to the next stop check present in one
    /// call, instead of a fault at the first store into each of them.
    void PopulateRecords(int64_t line) const
    {
        const int64_t end = std::min((line | (StopCheckLines - 1)) + 1, m_part->m_nEndLine);
        if (end <= line)
            return;
        char* first = m_array->RecordAt(line);
        char* last = m_array->RecordAt(end - 1);
        const uint64_t bytes = uint64_t(end - line) * m_array->RecordBytes();
        if (first && last && uint64_t(last - first) + m_array->RecordBytes() == bytes)
            ov::PopulatePages(first, bytes);  // records in one chunk of the array
    }
    /// The same for the next text the lines take from the part's heap (in memory only).
    void PopulateText() const
    {
        CMyHeap2Base* heap = m_part->m_pHeap;
        if (!heap || !heap->m_pBlock || !heap->m_pBlock->m_bAnonymous || !heap->m_pBlock->m_pCur)
            return;
        char* from = heap->m_pBlock->m_pCur;
        const ptrdiff_t room = heap->m_pBlockEnd - from;
        if (room > 0)
            ov::PopulatePages(from, uint64_t(std::min(room, PopulateTextBytes)));
    }
    ov::HRESULT Store(CStrLine* rec, int64_t line, const TUnit* text, int64_t n, uint8_t kind);
    ov::HRESULT StoreInMemory(CStrLine* rec, const TUnit* text, int64_t n);
    ov::HRESULT Convert(CStrLine* rec, const char* bytes, int32_t n);
    void StoreInFile(CStrLine* rec, const TUnit* text, int64_t n, uint8_t kind) const;
    /// The tests of [first, last) (whole lines from line on) before its lines are stored:
    /// valid UTF-8, a character from U+0300 on, the first character that does not convert.
    void TestText(const char* first, const char* last, int64_t line);
    void NoteLoss(const char* first, const char* last, int64_t line);
    void NoteRewritten(const char* first, const char* last);
    uint64_t FilePos(const TUnit* p) const
    {
        return m_file->m_nDataStart + uint64_t(reinterpret_cast<const char*>(p) - m_file->m_pData);
    }

    const CPartText& m_t;
    CThreadReadData* m_data;
    CStrLineArray* m_array;
    CMyFile* m_file;
    CThreadReadUniqueData* m_part;
    CLineWalk<TUnit> m_walk;
    /// The part is valid UTF-8 of a UTF-8 file: nothing is lost, and lines convert through
    /// the vector kernel.
    bool m_bPlainUtf8 = false;
    const char* m_pReleased;
    /// The part's bytes are a view of the file (never a copy in memory, which must stay) and
    /// its lines take their text out of it. Lines left in the file are read from these very
    /// pages: giving them back would only cost the unmapping now and a fault at each read.
    const bool m_bReleaseMapped;
};

template <class TUnit>
void CPartFill<TUnit>::StoreInFile(CStrLine* rec, const TUnit* text, int64_t n, uint8_t kind) const
{
    rec->SetStoredPos(FilePos(text));
    rec->m_cbStored = uint32_t(n * int64_t(sizeof(TUnit)));
    rec->m_byFlags = uint8_t(LINE_IN_SOURCE | kind);
}

template <class TUnit>
ov::HRESULT CPartFill<TUnit>::Convert(CStrLine* rec, const char* bytes, int32_t n)
{
    CMyHeap2Base* heap = m_part->m_pHeap;
    int64_t reserved = StrStructBytes(n);
    auto* block = static_cast<StrStruct*>(heap->Reserve(reserved));
    if (!block)
        return ov::E_OUTOFMEMORY;
    int32_t units = n;
    if (m_bPlainUtf8) {
        // Valid UTF-8 (checked for the whole part) through the vector kernel.
        units = int32_t(Utf8ToUtf16_fast(bytes, long(n), block->Text(), long(n)));
    } else if (m_t.table) {
        const auto* src = reinterpret_cast<const uint8_t*>(bytes);
        for (int32_t i = 0; i < n; ++i)
            block->Text()[i] = m_t.table[src[i]];
    } else {
        errno = 0;
        units = ov::MultiByteToUtf16(m_t.codePage, 0, bytes, n, block->Text(), n);
        if (units == 0 && errno == ERANGE) {
            errno = 0;
            const int needed = ov::MultiByteToUtf16(m_t.codePage, 0, bytes, n, nullptr, 0);
            if (needed <= 0)
                return ov::LastErrorFailure();
            reserved = StrStructBytes(needed);
            block = static_cast<StrStruct*>(heap->Reserve(reserved));
            if (!block)
                return ov::E_OUTOFMEMORY;
            errno = 0;
            units = ov::MultiByteToUtf16(m_t.codePage, 0, bytes, n, block->Text(), needed);
        }
        // No unit from a conversion that succeeded is an empty line; a failure fails the read.
        if (units == 0 && errno != 0)
            return ov::LastErrorFailure();
    }
    // Bytes that gave fewer units: the rest of the block goes back to the heap, so the next
    // line's text follows this one's (a conversion writing new lines into the blocks of the
    // lines it replaced joins blocks that touch).
    heap->ShrinkLast(block, reserved, StrStructBytes(units));
    block->Text()[units] = 0;
    block->m_nLen = units;
    block->m_byCharFlags = 0;
    rec->m_pText = block;
    // The longest line is counted in bytes, which is never below the units they give;
    // a page that gives more units than bytes raises it.
    m_part->m_nLongest = std::max<uint32_t>(m_part->m_nLongest, uint32_t(units));
    if (!m_part->m_bComplex && ov::AnyComplexUnits(block->Text(), units, false))
        m_part->m_bComplex = 1;
    return ov::S_OK;
}

template <class TUnit>
ov::HRESULT CPartFill<TUnit>::StoreInMemory(CStrLine* rec, const TUnit* text, int64_t n)
{
    if (n == 0) {
        rec->m_pText = &EmptyStrStruct;
        return ov::S_OK;
    }
    if constexpr (sizeof(TUnit) == 1) {
        return Convert(rec, text, int32_t(n));
    } else {
        auto* block = static_cast<StrStruct*>(m_part->m_pHeap->Reserve(StrStructBytes(n)));
        if (!block)
            return ov::E_OUTOFMEMORY;
        if (m_t.bigEndian)
            memcpySwap(reinterpret_cast<char*>(block->Text()), reinterpret_cast<const char*>(text),
                       2 * (unsigned long)n);
        else
            std::memcpy(block->Text(), text, size_t(n) * 2);
        block->Text()[n] = 0;
        block->m_nLen = int32_t(n);
        block->m_byCharFlags = 0;
        rec->m_pText = block;
        return ov::S_OK;
    }
}

template <class TUnit>
ov::HRESULT CPartFill<TUnit>::Store(CStrLine* rec, int64_t line, const TUnit* text, int64_t n, uint8_t kind)
{
    // A clear of a known size is a few stores instead of a call per line.
    if (m_array->m_bSmall)
        std::memset(rec, 0, SmallRecordBytes);
    else
        std::memset(rec, 0, FullRecordBytes);
    m_part->m_nLongest = std::max<uint32_t>(m_part->m_nLongest, uint32_t(n));
    if (m_data->m_nTextStore == 1) {
        StoreInFile(rec, text, n, kind);
        return ov::S_OK;
    }
    const ov::HRESULT status = StoreInMemory(rec, text, n);
    rec->SetLineEnd(kind);
    rec->m_wFlags |= LineFlag::Held;
    if (m_part->m_bNumberViewLines)
        rec->SetViewLine(uint64_t(line));
    return status;
}

// The first line of [first, last) (whole lines from line on) whose characters do not all
// convert: found span by span, then line by line inside the span that fails.
template <class TUnit>
void CPartFill<TUnit>::NoteLoss(const char* first, const char* last, int64_t line)
{
    if constexpr (sizeof(TUnit) == 1) {
        if (!m_t.checkLoss || m_bPlainUtf8 || m_part->m_bLossy || (m_part->m_bAscii && (m_t.asciiSafe || m_t.table)))
            return;
        while (first < last) {
            const char* end = WholeLinesEnd(first, last, CheckSpanBytes);
            CLineWalk<char> walk(m_t, first, end);
            const char* text = nullptr;
            int64_t n = 0;
            if (!SpanConverts(m_t, first, end)) {
                for (;; ++line) {
                    const bool whole = walk.Next(text, n);
                    if (!whole)
                        walk.Rest(text, n);
                    const int64_t bad = FirstBadChar(m_t, text, n);
                    if (bad >= 0) {
                        m_part->m_bLossy = 1;
                        m_part->m_nInvalidLine = line;
                        m_part->m_nInvalidPos = int32_t(bad);
                        return;
                    }
                    if (!whole)
                        break;
                }
            } else if (end < last) {
                while (walk.Next(text, n))
                    ++line;
            }
            first = end;
        }
    }
}

// Whether a line of [first, last) (whole lines) reads but would be written back as other
// bytes.
template <class TUnit>
void CPartFill<TUnit>::NoteRewritten(const char* first, const char* last)
{
    if constexpr (sizeof(TUnit) == 1) {
        if (!m_t.checkRewrite || m_part->m_bRewritten || first >= last ||
            !SaveMayRewriteSpan(m_t.codePage, first, last - first))
            return;
        CLineWalk<char> walk(m_t, first, last);
        const char* text = nullptr;
        int64_t n = 0;
        for (;;) {
            const bool whole = walk.Next(text, n);
            if (!whole)
                walk.Rest(text, n);
            if (SaveRewritesBytes(m_t.codePage, text, n)) {
                m_part->m_bRewritten = 1;
                return;
            }
            if (!whole)
                return;
        }
    }
}

template <class TUnit>
void CPartFill<TUnit>::TestText(const char* first, const char* last, int64_t line)
{
    if constexpr (sizeof(TUnit) == 2) {
        const auto* units = reinterpret_cast<const char16_t*>(first);
        m_part->m_bComplex |= uint8_t(ov::AnyComplexUnits(units, (last - first) / 2, m_t.bigEndian));
    } else {
        if (m_t.codePage == 65001) {
            // A part the line-end count found well-formed is so in every piece of its
            // lines (a piece ends at a line end, where no character is cut).
            const char* bad = nullptr;
            m_bPlainUtf8 = m_part->m_bAscii || m_part->m_bUtf8 || CheckUtf8(first, long(last - first), &bad) != 0;
        }
        if (m_data->m_nTextStore == 1 && !m_part->m_bAscii && !m_part->m_bComplex) {
            // Lines left in the file are measured from it later: note a character that needs
            // the full width and cluster measure, as a converted line does.
            m_part->m_bComplex = ov::AnyComplexBytes(first, last - first, m_t.codePage, m_t.table);
        }
        NoteLoss(first, last, line);
        NoteRewritten(first, last);
    }
}

template <class TUnit>
ov::HRESULT CPartFill<TUnit>::Run()
{
    const uint8_t kind = m_t.kind;
    const int64_t lastRecord = m_part->m_nEndLine - 1;
    if (lastRecord < m_part->m_nFirstLine)
        return m_part->m_pStart == m_part->m_pEnd ? ov::S_OK : E_PART_COUNT;
    // The tests of the text run before its lines, while its pages are still mapped in: the
    // loop gives the pages it has converted back, and a test after it would fault every one
    // of them in again. UTF-8 and single-byte texts are tested a piece of whole lines at a
    // time, just before the piece's lines, so the lines read it from the cache instead of
    // from memory; other pages are decoded across their lines, and test the whole part.
    const bool pieces = sizeof(TUnit) == 1 && (m_t.codePage == 65001 || m_t.table);
    const char* tested = m_part->m_pStart;
    if (!pieces) {
        TestText(m_part->m_pStart, m_part->m_pEnd, m_part->m_nFirstLine);
        tested = m_part->m_pEnd;
    }
    auto testPiece = [&](int64_t line) {
        const char* from = reinterpret_cast<const char*>(m_walk.Position());
        if (!pieces || from < tested)
            return;
        tested = WholeLinesEnd(from, m_part->m_pEnd, TestPieceBytes);
        TestText(from, tested, line);
    };
    const TUnit* text = nullptr;
    int64_t n = 0;
    PopulateRecords(m_part->m_nFirstLine);
    PopulateText();
    for (int64_t line = m_part->m_nFirstLine; line < lastRecord; ++line) {
        if ((line & (StopCheckLines - 1)) == 0) {
            if (m_data->IsStopRequested())
                return ov::S_OK;
            ReleaseConverted(false);
            PopulateRecords(line);
            PopulateText();
        }
        testPiece(line);
        auto* rec = reinterpret_cast<CStrLine*>(m_array->RecordAt(line));
        if (!rec)
            return E_NO_PARTS;
        if (!m_walk.Next(text, n))
            return E_PART_COUNT;
        const ov::HRESULT status = Store(rec, line, text, n, kind);
        if (ov::Failed(status))
            return status;
    }
    testPiece(lastRecord);
    auto* rec = reinterpret_cast<CStrLine*>(m_array->RecordAt(lastRecord));
    if (!rec)
        return E_NO_PARTS;
    if (!m_walk.Rest(text, n))
        return E_PART_COUNT;
    ov::HRESULT status;
    if (n == 0) {
        // An empty last line is held in memory in every text store.
        std::memset(rec, 0, m_array->RecordBytes());
        rec->m_pText = &EmptyStrStruct;
        rec->SetLineEnd(kind);
        rec->m_wFlags |= LineFlag::Held;
        if (m_part->m_bNumberViewLines)
            rec->SetViewLine(uint64_t(lastRecord));
        status = ov::S_OK;
    } else {
        status = Store(rec, lastRecord, text, n, kind);
        rec->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
    }
    if (ov::Failed(status))
        return status;
    ReleaseConverted(true);
    return ov::S_OK;
}

/// Records the parts' notes in the document, in part order, on the calling thread: what
/// the byte readers note line by line. False when the document refuses to go on.
bool NoteParts(CDocCore* doc, CThreadReadData* data, CStrLineArray* array,
               const std::vector<CThreadReadUniqueData>& parts, uint32_t codePage)
{
    bool message = false;
    for (const CThreadReadUniqueData& part : parts) {
        if (part.m_bComplex)
            doc->m_bCheckChars = true;
        if (part.m_bRewritten)
            doc->m_bTextNotFileBytes |= ReadLossRewritten;
        if (!part.m_bLossy)
            continue;
        if (codePage != 65539)
            doc->m_bTextNotFileBytes |= ReadLossBadBytes;
        if (data->m_bCheckInvalid && doc->m_nInvalidPos < 0) {
            doc->m_nInvalidPos = part.m_nInvalidPos;
            doc->m_nInvalidLine = part.m_nInvalidLine;
            doc->m_bInvalidFound = 1;
            data->m_bCheckInvalid = 0;
            message = true;
        }
    }
    return !message || doc->PromptReadFile(MsgBadChar, array, data);
}

/// The comment states of the new lines, in order after the parts (they depend on the
/// lines before them).
void CommentStates(CDocCore* doc, int64_t first, int64_t end)
{
    if (doc->IsSmall() || !doc->m_pTokenizer || doc->m_pTokenizer->m_bNoCommentScan || first >= end)
        return;
    const ov::CServerKindWriter writer;  // the ordered pass declares the server-script kind
    uint8_t state = 0;
    if (first > 0) {
        CStrLine* prev = doc->RecordAt(first - 1);
        state = prev->StoredCommentState();  // the read's own lines: none is due
        if (prev->m_pText)
            prev->ReCalcComment(doc, state);
    }
    for (int64_t line = first; line < end; ++line) {
        CStrLine* rec = doc->RecordAt(line);
        rec->SetCommentState(state);
        if (rec->m_pText)
            rec->ReCalcComment(doc, state);
    }
}

uint64_t CarriedLineEndBytes(const CMyFile& file)
{
    return uint64_t(file.m_nNLType == NL_CRLF ? 2 : 1) * (file.m_bUnicode ? 2 : 1);
}

uint64_t FileOffsetOf(const CMyFile& file, const char* p)
{
    return file.m_nDataStart + uint64_t(p - file.m_pData);
}

}  // namespace

ov::HRESULT CDocCore::ThreadReadFileToArray_SizeKnown3(CThreadReadData* data, CMyFile* file,
                                                       CThreadReadUniqueData* part, CStrLineArray* array) const
{
    const CPartText text = CPartText::Of(this, data, file);
    if (text.kind > NL_LF)
        return E_PART_COUNT;
    if (text.wide)
        return CPartFill<char16_t>(text, data, array, file, part).Run();
    return CPartFill<char>(text, data, array, file, part).Run();
}

ov::HRESULT CDocCore::ThreadReadFileToArray_SizeKnown2(CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                                                       CThreadReadUniqueData* part) const
{
    return ThreadReadFileToArray_SizeKnown3(data, file, part, array);
}

ov::HRESULT CDocCore::AsyncThreadReadFileToArray_SizeKnown2(CThreadReadData* data, CStrLineArray* array,
                                                            CMyFile* file, CThreadReadUniqueData* part) const
{
    const CParallelReadTuning& tuning = Tuning(this);
    ov::HRESULT status = ov::E_READ_FAULT;
    auto convert = [&] {
        if (tuning.m_pfnPartStart)
            tuning.m_pfnPartStart(part->m_nPart, tuning.m_pContext);
        status = ThreadReadFileToArray_SizeKnown2(data, array, file, part);
    };
    bool faulted = false;
    auto scoped = [&] { faulted = !ov::GuardedMapAccess(convert); };
    if (!ov::CallCatchNoMemory(scoped))
        status = ov::E_OUTOFMEMORY;
    else if (faulted)
        status = ov::E_READ_FAULT;
    // Any failure ends the other parts and the read early.
    if (ov::Failed(status)) {
        data->RequestStop();
        if (tuning.m_pfnPartFailed)
            tuning.m_pfnPartFailed(part->m_nPart, status, tuning.m_pContext);
    }
    return status;
}

namespace {

/// The pieces the workers read: the file's finer pieces when their line-end counts add up
/// to their parts' counts, else the parts themselves.
const std::vector<CThreadFile>& PiecesToRead(const CMyFile* file)
{
    const std::vector<CThreadFile>& parts = file->m_vThreadFile;
    const std::vector<CThreadFile>& pieces = file->m_vThreadPieces;
    if (pieces.size() <= parts.size())
        return parts;
    size_t next = 0;
    for (const CThreadFile& part : parts) {
        int64_t lines = 0;
        if (next >= pieces.size() || pieces[next].pStart != part.pStart)
            return parts;
        for (; next < pieces.size() && pieces[next].pStart < part.pEnd; ++next) {
            if (pieces[next].nLines < 0)
                return parts;
            lines += pieces[next].nLines;
        }
        if (pieces[next - 1].pEnd != part.pEnd || lines != part.nLines)
            return parts;
    }
    return next == pieces.size() ? pieces : parts;
}

/// The per-piece records of the buffer, in order (false: out of memory).
bool MakeParts(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, const CMyFile* file,
               std::vector<CThreadReadUniqueData>& parts)
{
    const std::vector<CThreadFile>& table = PiecesToRead(file);
    const size_t unit = file->m_bUnicode ? 2 : 1;
    const size_t lead = file->m_nNLType == NL_CRLF ? 2 * unit : unit;
    const bool memory = data->m_nTextStore == 0;
    auto make = [&] { parts.resize(table.size()); };
    if (!ov::CallCatchNoMemory(make))
        return false;
    int64_t next = array->m_nCount;
    for (size_t k = 0; k < table.size(); ++k) {
        CThreadReadUniqueData& part = parts[k];
        part.m_nFirstLine = next;
        part.m_nEndLine = next + std::max<int32_t>(table[k].nLines, 0) + (k == 0 ? 1 : 0);
        part.m_pStart = table[k].pStart + (k == 0 ? 0 : std::min<size_t>(lead, size_t(table[k].pEnd - table[k].pStart)));
        part.m_pEnd = table[k].pEnd;
        part.m_nPart = int32_t(k);
        part.m_bAscii = table[k].bAscii;
        part.m_bUtf8 = table[k].bUtf8;
        part.m_bNumberViewLines = memory && doc->m_byWrapMode == 0;
        next = part.m_nEndLine;
    }
    return true;
}

/// Runs the pieces on the workers, one per part of the buffer: every worker but the last on
/// the worker pool and the last on this thread, each taking the next piece not taken until
/// none is left, into its own text heap. The last failure in piece order, else success.
ov::HRESULT RunParts(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                     std::vector<CThreadReadUniqueData>& parts, size_t workers, std::vector<ov::AsyncTask*>& tasks,
                     std::vector<ov::HRESULT>& results)
{
    const bool memory = data->m_nTextStore == 0;
    std::atomic<size_t> next{0};
    auto work = [doc, data, array, file, memory, &parts, &results, &next](size_t worker) {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < parts.size();) {
            if (k > 0 && data->IsStopRequested())
                break;  // a failure, or the user's stop: the pieces left are not read
            CThreadReadUniqueData* part = &parts[k];
            part->m_pHeap = memory ? doc->m_aHeaps[worker] : nullptr;
            results[k] = doc->AsyncThreadReadFileToArray_SizeKnown2(data, array, file, part);
        }
    };
    for (size_t w = 0; w + 1 < workers; ++w)
        tasks[w] = ov::RunAsync([&work, w] { work(w); });
    work(workers - 1);
    for (size_t w = 0; w + 1 < workers; ++w) {
        if (tasks[w]) {
            ov::WaitAsyncTask(tasks[w]);
            ov::ReleaseAsyncTask(tasks[w]);
            tasks[w] = nullptr;
        }
    }
    ov::HRESULT status = ov::S_OK;
    for (const ov::HRESULT result : results)
        if (ov::Failed(result))
            status = result;
    return status;
}

}  // namespace

ov::HRESULT CDocCore::ThreadReadFileToArray_SizeKnown1(CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                                                       bool last)
{
    const int32_t n = int32_t(file->m_vThreadFile.size());
    if (n < 1)
        return E_NO_PARTS;
    data->m_nMaxPieces = std::max(data->m_nMaxPieces, n);
    const bool memory = data->m_nTextStore == 0;
    const int64_t first = array->m_nCount;
    ov::HRESULT status = ov::S_OK;
    bool refused = false;
    if (data->m_nTextStore == 2) {
        status = E_NO_PARTS;
    } else if (!memory && FileOffsetOf(*file, file->m_vThreadFile.back().pEnd) >= RecordPosLimit) {
        // A position the records' 44 bits cannot hold ends the read instead of wrapping.
        status = E_LINES_TOO_LARGE;
    } else if (memory) {
        status = EnsureHeap(n, int64_t(std::min<uint64_t>(data->m_nTotalBytes.load(), uint64_t(1) << 60) * 4));
    }
    std::vector<CThreadReadUniqueData> parts;
    std::vector<ov::AsyncTask*> tasks;
    std::vector<ov::HRESULT> results;
    if (!ov::Failed(status)) {
        auto make = [&] {
            tasks.assign(size_t(n), nullptr);
            results.assign(parts.size(), ov::S_OK);
        };
        if (!MakeParts(this, data, array, file, parts) || !ov::CallCatchNoMemory(make))
            status = ov::E_OUTOFMEMORY;
    }
    int64_t lines = first;
    if (!ov::Failed(status)) {
        lines = parts.back().m_nEndLine;
        const int64_t wanted = lines + (last && file->m_bNeedToAppendNL ? 1 : 0);
        if (lines != file->m_nNumOfNL + 1) {
            status = E_PART_COUNT;  // the counts do not add up to the buffer's lines
        } else if (uint64_t(wanted) > array->m_nCapacity) {
            ov::CCriticalSectionLock lock(array->m_cs);
            status = array->Reserve(uint64_t(wanted));
        }
    }
    if (!ov::Failed(status)) {
        ov::PrepareScanKinds(this);  // the parts scan comment states on several threads
        status = RunParts(this, data, array, file, parts, size_t(n), tasks, results);
    }
    uint32_t longest = 0;
    for (const CThreadReadUniqueData& part : parts)
        longest = std::max(longest, part.m_nLongest);
    m_nLongestLine = int32_t(std::max<uint64_t>(uint64_t(std::max(m_nLongestLine, 0)), std::min<uint64_t>(longest, INT32_MAX)));
    if (!ov::Failed(status) && !data->IsStopRequested() &&
        !NoteParts(this, data, array, parts, data->m_nCodePage & 0x1FFFF)) {
        status = E_PART_COUNT;
        refused = true;
    }
    file->m_vThreadFile.clear();
    file->m_vThreadPieces.clear();

    const bool stopped = data->IsStopRequested();
    if (ov::Failed(status)) {
        data->m_nTotalBytes.store(~uint64_t(0));
        if (status == E_PART_COUNT && !refused)
            data->m_bRetrySerial = 1;
        data->m_nReadBytes.store(0);
    } else if (data->m_nTotalBytes.load() == ~uint64_t(0)) {
        data->m_nReadBytes.store(0);
    } else if (stopped) {
        if (data->m_bPause.load(std::memory_order_acquire) == 1)
            file->m_nRangeEnd = uint64_t(std::max<int64_t>(m_nReadStart, 0)) + data->m_nReadBytes.load();
    } else {
        data->m_nReadBytes.store(FileOffsetOf(*file, file->m_pDataEnd) - file->m_nRangeStart);
        if (array == &m_aLines) {
            CommentStates(this, first, lines);
            NoteBornClean(first, lines);  // the records were cleared and given no mark
        }
        int64_t count = lines;
        if (last) {
            // The file's last line has no line end; the document's last line is never
            // written with one. Advanced Open adds an empty line after it.
            reinterpret_cast<CStrLine*>(array->RecordAt(lines - 1))->SetLineEnd(LineEndCrLf);
            if (file->m_bNeedToAppendNL) {
                auto* rec = reinterpret_cast<CStrLine*>(array->RecordAt(lines));
                std::memset(rec, 0, array->RecordBytes());
                rec->m_pText = &EmptyStrStruct;
                rec->SetLineEnd(LineEndCrLf);
                rec->m_wFlags |= LineFlag::Held;
                if (memory && m_byWrapMode == 0)
                    rec->SetViewLine(uint64_t(lines));
                ++count;
            }
        }
        array->SetCount(count);
        array->UpdateEnd();
        data->m_nFirstScreenLines = uint64_t(count);
        if (!data->m_bInsert)
            m_nViewLines.store(count, std::memory_order_release);
        if (!last) {
            const CParallelReadTuning& tuning = Tuning(this);
            if (tuning.m_nReadAheadBytes)
                file->m_nViewSize = tuning.m_nReadAheadBytes;
            else
                file->SetViewSize(CalcEstimatedTime(file->m_nViewSize), false);
            // The line end that opens the next buffer closes this buffer's last line: it
            // counts as read, as the sequential readers count a line with its line end, so
            // a stop from here keeps it in the range. When the next buffer is left to the
            // sequential readers, the driver takes and counts it itself.
            if (!file->m_bSerialScan)
                data->m_nReadBytes.fetch_add(CarriedLineEndBytes(*file));
        }
    }
    if (memory && first < array->m_nCount) {
        const bool numbered = !parts.empty() && parts.front().m_bNumberViewLines && !ov::Failed(status) &&
                              !stopped && m_byWrapMode == 0;
        const int64_t from = std::max<int64_t>(first - 1, 0);
        SetViewLines(from, array->m_nCount - from, -1, numbered);
    }
    return status;
}

uint64_t CDocCore::CalcEstimatedTime(uint64_t bytes)
{
    CThreadReadData* data = m_pReadData;
    if (!data || data->IsStopRequested())
        return bytes;
    const uint64_t done = data->m_nReadBytes.load(std::memory_order_relaxed);
    if (done == 0)
        return bytes;
    const CParallelReadTuning& tuning = Tuning(this);
    const int64_t now = tuning.m_pfnNowMs ? tuning.m_pfnNowMs() : ov::SteadyMilliseconds();
    if (now == data->m_nEstTime || now <= data->m_nStartTime)
        return bytes;
    const int64_t elapsed = now - data->m_nStartTime;
    const uint64_t rate = uint64_t((unsigned __int128)done * 1000 / uint64_t(elapsed));
    // Two seconds' worth, in whole 64 KiB steps.
    const uint64_t result = (2 * rate) & ~uint64_t(0xFFFF);
    data->m_nBytesPerSecond = rate;
    const uint64_t total = data->m_nTotalBytes.load(std::memory_order_relaxed);
    const int64_t remaining = total > done && total != ~uint64_t(0) && rate
                                  ? int64_t((unsigned __int128)(total - done) * 1000 / rate)
                                  : 0;
    data->m_nEstEndTime = now + remaining;
    data->m_nEstRemaining = remaining / 1000;
    if (bytes != 0) {
        data->m_nEstTime = now;
        data->m_nEstBytes = done;
    }
    return result;
}
