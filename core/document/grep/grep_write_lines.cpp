// Result lines of find in files written into the results document: the one-line path that
// formats into the text block, and the general path that cuts a text at its line ends and
// keeps lines in the temporary line file when the document has one.

#include "core/document/grep/grep_write_lines.h"

#include "core/document/doc_core.h"
#include "core/document/grep/grep_format.h"
#include "core/document/str_line.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/buf.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

constexpr char16_t Cr = 0x0D, Lf = 0x0A;

// The path's length, counted once per run of lines of one file.
class CPathLength {
public:
    int64_t Of(const char16_t* path)
    {
        if (path != m_pPath) {
            m_pPath = path;
            m_nLength = path ? int64_t(std::char_traits<char16_t>::length(path)) : 0;
        }
        return m_nLength;
    }

private:
    const char16_t* m_pPath = nullptr;
    int64_t m_nLength = 0;
};

int64_t BufferUnits(const CGrepResultLine& line, int64_t pathLength, uint8_t format)
{
    return GetGrepOutLineBufSize(pathLength, line.m_nLength, format, line.m_nCodePage, line.m_nLine);
}

int64_t Format(char16_t* buffer, int64_t capacity, const CGrepResultLine& line, int64_t pathLength, uint8_t format)
{
    return FormatGrepResultPrefix(buffer, capacity, format, line.m_pszPath, pathLength, line.m_pszText, line.m_nLength,
                                  line.m_nLine, line.m_nCodePage);
}

// The record's text as a block of the heap (the shared empty block for none); false when
// no block could be had.
bool HoldText(CStrLine* record, StrStruct* block, int32_t n)
{
    if (n == 0) {
        record->m_pText = &EmptyStrStruct;
        record->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else {
        if (!block)
            return false;
        block->m_nLen = n;
        block->m_byCharFlags = 0;
        block->Text()[n] = 0;
        record->m_pText = block;
        record->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
    }
    record->m_wFlags |= LineFlag::Held | LineFlag::Changed;
    return true;
}

// One piece of a formatted text as a new line at the end; false (no record left) when the
// array, the heap or the line file failed.
bool WritePiece(IGrepOutputLines& store, bool lineFile, const char16_t* text, int64_t n, uint64_t& counter,
                uint8_t lineEnd)
{
    CStrLine* record = store.AppendRecord();
    if (!record)
        return false;
    record->SetViewLine(counter);
    record->SetLineEnd(lineEnd);
    bool stored = false;
    if (lineFile) {
        stored = store.WriteTemp(record, text, n);
        record->m_wFlags |= LineFlag::Changed;
    } else {
        StrStruct* block = n > 0 ? store.AllocText(n) : nullptr;
        if (block)
            std::char_traits<char16_t>::copy(block->Text(), text, size_t(n));
        stored = HoldText(record, block, int32_t(n));
    }
    if (!stored) {
        store.RemoveLastRecord();
        return false;
    }
    ++counter;
    return true;
}

// The break ending the piece that starts at p (null for the last piece, whose kind and next
// are left as given), its line-end kind and where the next piece starts.
const char16_t* NextLinePiece(const char16_t* p, const char16_t* end, uint8_t& kind, const char16_t*& next)
{
    const char16_t* brk = NextCrLfW(p, end);
    if (brk) {
        kind = LineEndLf;
        next = brk + 1;
        if (*brk == Cr) {
            kind = next < end && *next == Lf ? LineEndCrLf : LineEndCr;
            next += kind == LineEndCrLf ? 1 : 0;
        }
    }
    return brk;
}

// A formatted text cut at its line ends, written whole or not at all: when a piece cannot
// be written, the pieces before it are removed again and the counter goes back, so the
// document never holds half a result.
bool WritePieces(IGrepOutputLines& store, bool lineFile, const char16_t* text, int64_t n, uint64_t& counter,
                 uint8_t defaultEnd)
{
    const uint64_t firstCounter = counter;
    int64_t pieces = 0;
    const char16_t* p = text;
    const char16_t* const end = text + n;
    const char16_t* brk = nullptr;
    do {
        uint8_t kind = defaultEnd;
        const char16_t* next = end;
        brk = NextLinePiece(p, end, kind, next);
        if (!WritePiece(store, lineFile, p, (brk ? brk : end) - p, counter, kind)) {
            for (; pieces > 0; --pieces)
                store.RemoveLastRecord();
            counter = firstCounter;
            return false;
        }
        ++pieces;
        p = next;
    } while (brk && p < end);
    return true;
}

// The one-line path's step: the line formatted straight into its text block.
ov::HRESULT WriteOne(CStrLine* record, IGrepOutputLines& store, const CGrepResultLine& line, int64_t pathLength,
                     uint64_t& counter, uint8_t format, uint8_t lineEnd)
{
    const int64_t units = BufferUnits(line, pathLength, format);
    StrStruct* block = store.AllocText(units - 1);
    if (!block)
        return ov::E_OUTOFMEMORY;
    HoldText(record, block, int32_t(Format(block->Text(), units, line, pathLength, format)));
    record->SetViewLine(counter++);
    record->SetLineEnd(lineEnd);
    return ov::S_OK;
}

}  // namespace

bool CGrepDocOutputLines::UsesLineFile()
{
    return m_doc.UsesTempFile();
}

CStrLine* CGrepDocOutputLines::AppendRecord()
{
    return reinterpret_cast<CStrLine*>(m_doc.m_aLines.AppendRecord());
}

void CGrepDocOutputLines::RemoveLastRecord()
{
    const int64_t count = m_doc.GetLineCount();
    m_doc.m_aLines.DeleteRange(count - 1, count);
}

StrStruct* CGrepDocOutputLines::AllocText(int64_t n)
{
    return m_doc.AllocText(n);
}

bool CGrepDocOutputLines::WriteTemp(CStrLine* record, const char16_t* text, int64_t n)
{
    return record->WriteTemp(&m_doc, text, n, false, nullptr);
}

ov::HRESULT GrepWriteOneResultLine(CStrLine* record, IGrepOutputLines& store, const CGrepResultLine& line,
                                   uint64_t& counter, uint8_t format, uint8_t lineEnd)
{
    const int64_t pathLength = line.m_pszPath ? int64_t(std::char_traits<char16_t>::length(line.m_pszPath)) : 0;
    return WriteOne(record, store, line, pathLength, counter, format, lineEnd);
}

ov::HRESULT GrepAppendDocumentLines(CDocCore& doc, CGrepData& run, const char16_t* text, int64_t n)
{
    CGrepDocOutputLines own(doc);
    IGrepOutputLines& store = run.m_pOutputLines ? *run.m_pOutputLines : own;
    const bool lineFile = store.UsesLineFile();
    uint64_t counter = uint64_t(run.m_nOutLine);
    ov::HRESULT status = ov::S_OK;
    const char16_t* p = text;
    const char16_t* const end = text + std::max<int64_t>(n, 0);
    for (;;) {
        uint8_t kind = LineEndCrLf;  // the text's last piece: kind 0 whatever the document's default
        const char16_t* next = end;
        const char16_t* brk = NextLinePiece(p, end, kind, next);
        const int64_t length = (brk ? brk : end) - p;
        if (length > INT32_MAX)
            ov::RaiseBadSize();
        if (!WritePiece(store, lineFile, p, length, counter, kind)) {
            status = ov::E_OUTOFMEMORY;
            break;
        }
        if (!brk)
            break;
        // A text that ends with a line end adds a last, empty line.
        p = next;
    }
    run.m_nOutLine = int64_t(counter);
    return status;
}

ov::HRESULT GrepWriteResultLines(CDocCore& doc, CGrepData& run, const CGrepResultLineArray& array)
{
    CGrepDocOutputLines own(doc);
    IGrepOutputLines& store = run.m_pOutputLines ? *run.m_pOutputLines : own;
    const bool lineFile = store.UsesLineFile();
    const uint8_t format = run.m_nOutputFormat;
    const uint8_t defaultEnd = doc.m_byDefReturnType;
    uint64_t counter = uint64_t(run.m_nOutLine);
    ov::HRESULT status = ov::S_OK;
    CPathLength paths;
    if (run.m_bSingleLine && !lineFile) {
        for (const CGrepResultLine& line : array.m_Lines) {
            const int64_t pathLength = paths.Of(line.m_pszPath);
            CStrLine* record = store.AppendRecord();
            if (!record || ov::Failed(WriteOne(record, store, line, pathLength, counter, format, defaultEnd))) {
                if (record)
                    store.RemoveLastRecord();
                status = ov::E_OUTOFMEMORY;
                break;
            }
        }
    } else {
        CLineBuf buffer;
        for (const CGrepResultLine& line : array.m_Lines) {
            const int64_t pathLength = paths.Of(line.m_pszPath);
            const int64_t units = BufferUnits(line, pathLength, format);
            if (units > buffer.m_n && !buffer.GetBufNoThrow(int(units))) {
                status = ov::E_OUTOFMEMORY;
                break;
            }
            const int64_t n = Format(buffer.m_p, units, line, pathLength, format);
            // A run whose find text has no line break writes each result as one line, as
            // the one-line path does.
            const bool written = run.m_bSingleLine ? WritePiece(store, lineFile, buffer.m_p, n, counter, defaultEnd)
                                                   : WritePieces(store, lineFile, buffer.m_p, n, counter, defaultEnd);
            if (!written) {
                status = ov::E_OUTOFMEMORY;
                break;
            }
        }
    }
    run.m_nOutLine = int64_t(counter);
    return status;
}
