// Whole-text access, overwrite and backspace deletion, wrap settings, releasing text,
// hiding quotes and the byte copy of writers.

#include "core/document/basic_doc.h"

#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t CopyBytesLimit = (uint64_t(1) << 60) - 1;
constexpr uint64_t ParallelCopyBytes = 256 * 1024;

const char16_t* const LineEndText[4] = {u"\r\n", u"\r", u"\n", u""};

// End of the character at x within len units: the whole cluster (a surrogate pair, a
// base with its combining marks, an emoji sequence), so that overwriting replaces what
// the user sees as one character.
int64_t CharEnd(const char16_t* text, int64_t len, int64_t x)
{
    if (x >= len)
        return x + 1;
    const char16_t* end = ClusterEnd(text + x, text + len, true);
    return end && end > text + x ? int64_t(end - text) : x + 1;
}

}  // namespace

void CopyBytes(void* dst, const void* src, uint64_t count)
{
    if (count == 0)
        return;
    if (!dst || !src || count >= CopyBytesLimit)
        ov::RaiseBadSize();
    if (count >= ParallelCopyBytes && g_nMaxThread >= 2)
        memcpy_parallel(dst, src, count);
    else
        std::memcpy(dst, src, count);
}

// ---- Text access ----

ov::HRESULT CBasicDoc::GetText(std::u16string& out)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    const int64_t n = GetLogicalLines();
    // Only a hint for the first allocation (the stored byte counts, no conversion): each
    // line is appended with the length of the text it loads as, so a file that changed
    // under the document, or bytes that read as more units than counted, cannot overrun.
    uint64_t hint = 0;
    for (int64_t i = 0; i < n; ++i)
        hint += uint64_t(GetLineLengthFast(i, false)) + 2;
    std::u16string text;
    text.reserve(size_t(hint));
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = nullptr;
        const ov::HRESULT loaded = LoadStrLine(i, rec);
        if (loaded < 0)
            return loaded;
        if (rec && rec->GetLength() > 0)
            text.append(rec->GetText(), size_t(rec->GetLength()));
        if (i + 1 < n)
            text.append(LineEndText[GetReturnType(i) & 3]);
    }
    out = std::move(text);
    return 0;
}

ov::HRESULT CBasicDoc::GetLineText(int64_t y, std::u16string& text)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    CStrLine* rec = nullptr;
    const ov::HRESULT loaded = LoadStrLine(y, rec);
    if (loaded < 0)
        return loaded;
    if (!rec || rec->GetLength() == 0)
        text.clear();
    else
        text.assign(rec->GetText(), size_t(rec->GetLength()));
    return loaded;
}

std::u16string CBasicDoc::GetText()
{
    std::u16string text;
    return GetText(text) >= 0 ? text : std::u16string();
}

std::u16string CBasicDoc::GetLineText(int64_t y)
{
    std::u16string text;
    return GetLineText(y, text) >= 0 ? text : std::u16string();
}

// ---- Overwrite and backspace ----

CPointU CBasicDoc::DeleteCharOverwrite(CPointU pt, bool& stopAtLineEnd)
{
    std::u16string line;
    if (GetLineText(pt.y, line) < 0) {
        // Not an empty line: the caller finds nothing deleted and tells why.
        stopAtLineEnd = false;
        return pt;
    }
    const int64_t len = int64_t(line.size());
    CStrLine* rec = pt.y >= 0 && pt.y < GetLogicalLines() ? RecordAt(pt.y) : nullptr;
    if (HasMarkdown() && pt.x < len && rec) {
        DeleteCharMarkdownAt(pt, rec);
        return pt;
    }
    if (m_bCsvCellMode == 1) {
        if (pt.x >= len)
            return pt;
        int32_t cellStart = 0, cellEnd = 0;
        if (m_nCsvMode != 0 && FindEditCell(pt, &cellStart, &cellEnd) >= 0 && cellEnd == pt.x)
            return pt;
    }
    CPointU start = pt;
    if (pt.x < len)
        return DeleteOrRaise(start, CPointU{CharEnd(line.data(), len, pt.x), pt.y}) ? start : pt;
    if (stopAtLineEnd || pt.y + 1 >= GetLogicalLines()) {
        stopAtLineEnd = false;
        return pt;
    }
    // Past the line's end (virtual space) the line break goes from the line's end: the
    // caret's place beyond it is no text (from there a deletion would take part of a CR LF
    // or nothing).
    if (pt.x > len && IsVirtualSpace())
        start.x = len;
    return DeleteOrRaise(start, CPointU{0, pt.y + 1}) ? start : pt;
}

bool CBasicDoc::DeleteOrRaise(CPointU& start, CPointU end)
{
    const ov::HRESULT status = DeleteRange(start, end);
    // Refused for memory: the command's scope tells it and puts back what it moved.
    if (status == ov::E_OUTOFMEMORY && ov::GetNoMemoryScope())
        ov::RaiseNoMemory();
    return status >= 0;
}

CPointU CBasicDoc::DeleteCharsOverwrite(CPointU pt, int64_t n, ov::HRESULT* pStatus)
{
    if (pStatus)
        *pStatus = 0;
    std::u16string line;
    const ov::HRESULT loaded = GetLineText(pt.y, line);
    if (loaded < 0) {
        if (pStatus)
            *pStatus = loaded;
        return pt;
    }
    if (HasMarkdown() || GetEditState().m_bUndoCharByChar) {
        bool goOn = true;
        for (int64_t i = 0; i < n && goOn; ++i)
            pt = DeleteCharOverwrite(pt, goOn);
        return pt;
    }
    const int64_t len = int64_t(line.size());
    int64_t end = len;
    int32_t cellStart = 0, cellEnd = 0;
    if (m_bCsvCellMode == 1 && m_nCsvMode != 0 && FindEditCell(pt, &cellStart, &cellEnd) >= 0)
        end = std::min<int64_t>(cellEnd, len);
    if (n <= 0 || pt.x < 0 || pt.x >= end)
        return pt;
    int64_t e = pt.x;
    for (int64_t count = 0; count < n && e < end; ++count)
        e = CharEnd(line.data(), len, e);
    if (e <= pt.x)
        return pt;
    CPointU start = pt;
    return DeleteOrRaise(start, CPointU{e, pt.y}) ? start : pt;
}

CPointU CBasicDoc::InsertCharLogicalFast(CPointU pt, uint32_t ch)
{
    return InsertChar(pt, ch, m_byDefReturnType);
}

CPointU CBasicDoc::BackSpaceLogical(CPointU pt, bool force)
{
    const bool lineExists = pt.y >= 0 && pt.y < GetLogicalLines();
    if (!force && m_bCsvCellMode == 1) {
        if (pt.x == 0)
            return pt;
        if (m_nCsvMode != 0 && !HasMarkdown() && lineExists &&
            ColumnToLogical(pt.y, LogicalToColumn(pt)) == pt.x)
            return pt;
    }
    if (HasMarkdown() && pt.x >= 1 && lineExists) {
        BackSpaceMarkdownAt(pt, RecordAt(pt.y));
        return pt;
    }
    CPointU start = pt;
    if (pt.x >= 1) {
        std::u16string line;
        if (lineExists && GetLineText(pt.y, line) < 0)
            return pt;  // not an empty line: the caller finds nothing deleted and tells why
        // A caret in virtual space (past the line's end) deletes nothing and moves one
        // column left (from just past the end a deletion would take the line break).
        if (!force && lineExists && pt.x > int64_t(line.size()) && IsVirtualSpace())
            return {pt.x - 1, pt.y};
        // A replay takes back the one character its record typed (a surrogate pair is one):
        // a mark typed after a letter is a cluster with it, and the letter stays.
        const bool pair = pt.x >= 2 && pt.x <= int64_t(line.size()) && IsLowSurrogateUnit(line[size_t(pt.x - 1)]) &&
                          IsHighSurrogateUnit(line[size_t(pt.x - 2)]);
        if (lineExists && pt.x <= int64_t(line.size()))
            start.x = force ? pt.x - (pair ? 2 : 1) : PrevCharCluster(line.data(), line.data() + pt.x) - line.data();
        else
            start.x = pt.x - 1;
    } else {
        if (pt.y <= 0)
            return pt;
        start = CPointU{pt.y - 1 < GetLogicalLines() ? GetLineLength(pt.y - 1, true) : 0, pt.y - 1};
    }
    // A replay (forced) takes back just what was typed, also on lines a filter hides now (the
    // deletion of visible text only would find nothing there, and the step would be lost).
    if (force && (IsFilterHiddenLine(start.y) || IsFilterHiddenLine(pt.y))) {
        const ov::HRESULT status = DeleteStringLogical(start, pt, false, 0, false);
        if (status == ov::E_OUTOFMEMORY && ov::GetNoMemoryScope())
            ov::RaiseNoMemory();
        return status >= 0 ? start : pt;
    }
    return DeleteOrRaise(start, pt) ? start : pt;
}

// ---- Wrap ----

void CBasicDoc::SetWrap(uint8_t mode, int32_t windowColumns, int32_t paperColumns)
{
    m_byWrapMode = mode != 0 && CanWrap() ? mode : 0;
    m_nWrapWindowColumns = windowColumns;
    m_nWrapPageColumns = paperColumns;
    ReCalcPos(true, 0, -1, false);
}

// ---- Releasing text ----

void CBasicDoc::ReleaseText(uint8_t lineEnd)
{
    RemoveAll(false);
    {
        ov::CCriticalSectionLock lock(m_aLines.m_cs);
        m_aLines.FreeAllChunks();
        m_aLines.m_bSmall = 0;
        m_aLines.m_nCount = 0;
        if (!m_aLines.Grow())
            ov::RaiseNoMemory();
        m_aLines.UpdateEnd();
    }
    NewDocument(lineEnd);
}

// ---- Hiding quotes ----

bool CBasicDoc::IsHideQuotes() const
{
    if (m_bHideQuotes != 1)
        return false;
    return m_bFastView ? FastViewCellMode() : m_bCsvCellMode != 0;
}

void CBasicDoc::SetHideQuotes(bool hide)
{
    if (IsReading())
        return;
    if (hide) {
        if (m_nCsvMode == 0)
            return;
        m_bHideQuotesCellMode = m_bFastView ? uint8_t(FastViewCellMode()) : m_bCsvCellMode;
        m_bHideQuotes = 1;
        if (m_bFastView) {
            SetFastViewCellMode(!FastViewIsHex());
            UpdateAllViews(0, nullptr);
        } else {
            SetCellMode(true);
        }
    } else {
        m_bHideQuotes = 0;
        if (!m_bHideQuotesCellMode) {
            if (m_bFastView) {
                SetFastViewCellMode(false);
                UpdateAllViews(0, nullptr);
            } else {
                SetCellMode(false);
            }
        }
    }
    GetObserver()->OnHideQuotes();
    ClearColors();
}
