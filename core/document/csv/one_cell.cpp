// Writing one cell of a separated-values document: the stored form of a cell value, the
// write itself (growing the document when the cell lies below its last line), the checks
// of an edited cell with the user's confirmation, making one cell exist, and evening out
// the separator counts of the lines.

#include "core/document/doc_core.h"

#include "core/csv/cell_quote.h"
#include "core/document/cells/cell_scan.h"
#include "core/document/cells/column_walk.h"
#include "core/document/csv/same_count.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t CellEditedFlags = 0x0F000000;

bool HoldsLineBreak(std::u16string_view text)
{
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);

// Where the scanners find the first separator of the value followed by a separator: at the
// value's end unless the value holds one, or (for a longer separator) ends in its first
// units.
size_t FirstSeparatorAfter(const CSV& mode, std::u16string_view text)
{
    const size_t k = size_t(std::max(mode.m_nDelimiterLen, 0));
    if (k == 0)
        return text.size();
    const std::u16string_view sep(mode.m_szDelimiter, k);
    std::u16string joined(text);
    joined += sep;
    return joined.find(sep);
}

// Kind 0: whether the value must be quoted (escaped) to read back as one cell with its own
// text. Escape modes escape by their rule (cell_quote.h); quoting modes quote a value
// holding the quote or the separator, and a line break where cells may hold one. A value
// ending in the first units of a longer separator counts as holding it.
bool NeedsQuoting(const CSV& mode, std::u16string_view text)
{
    switch (CsvKindOf(mode)) {
    case ECsvKind::Escape:
        return GetQuoteExtraLen(mode.m_szDelimiter, mode.m_nDelimiterLen, text.data(), int64_t(text.size()), u'\\',
                                mode.m_chQ) > 0;
    case ECsvKind::Quote:
        return text.find(mode.m_chQ) != std::u16string_view::npos ||
               FirstSeparatorAfter(mode, text) < text.size() || (mode.m_bAllowNL && HoldsLineBreak(text));
    case ECsvKind::Plain:
        break;
    }
    // A plain mode reads a cell without one enclosing pair: a text that is itself enclosed,
    // or ends in the start of the separator after it ("a|" before "||"), goes inside one.
    return (text.size() >= 2 && text.front() == mode.m_chQ && text.back() == mode.m_chQ) ||
           EndsInSeparatorStart(mode, text.data(), int64_t(text.size()));
}

bool SeparatorAt(const CSV& mode, const char16_t* text, int32_t len, int32_t p)
{
    const int32_t k = mode.m_nDelimiterLen;
    return k > 0 && len - p >= k && std::equal(mode.m_szDelimiter, mode.m_szDelimiter + k, text + p);
}

bool IsLineBreakUnit(char16_t ch)
{
    return ch == u'\r' || ch == u'\n';
}

// The warning of a cell in a mode that quotes or allows line breaks in cells (0 none).
uint32_t CheckQuotedCell(const CSV& mode, const char16_t* text, int32_t len, uint32_t code)
{
    const char16_t q = mode.m_chQ;
    const bool quoting = mode.m_bAllowDelimiter;
    bool inside = false;
    for (int32_t p = 0; p < len; ++p) {
        const char16_t ch = text[p];
        if (ch == q) {
            if (p != 0 && !inside)
                return p == len - 1 ? 406 : 510;
            if (inside) {
                if (p == len - 1)
                    return code;  // the cell is closed
                if (text[p + 1] != q)
                    return 505;
                ++p;  // a doubled quote stays inside
                continue;
            }
            inside = true;
            continue;
        }
        if (SeparatorAt(mode, text, len, p) && (!quoting || !inside))
            return quoting ? 507 : 506;
        if (IsLineBreakUnit(ch) && !(mode.m_bAllowNL && inside))
            return mode.m_bAllowNL ? 509 : 508;
    }
    return code == 0 && inside ? 406 : code;
}

uint32_t CheckPlainCell(const CSV& mode, const char16_t* text, int32_t len, uint32_t code)
{
    for (int32_t p = 0; p < len; ++p) {
        if (SeparatorAt(mode, text, len, p))
            return 506;
        if (IsLineBreakUnit(text[p]))
            return 508;
    }
    return code;
}

// The line count grows by one per line; anything else is a failure to add the line.
ov::HRESULT AddLinesWithUndo(CDocCore& doc, int64_t line)
{
    const int64_t count = doc.GetLogicalLines();
    if (count < 1)
        return ov::E_FAIL;
    for (int64_t y = count - 1; y < line; ++y) {
        CStrLine* rec = doc.GetStrLine(y);
        if (!rec)
            return LineUnreadStatus(doc);
        doc.InsertCharLogical(CPointU{rec->GetLength(), y}, u'\n', 0xFF, true);
        if (doc.GetLogicalLines() != y + 2)
            return ov::E_FAIL;  // refused (narrowed range) or no room: the lines added stay undoable
    }
    return ov::S_OK;
}

// The line end a line feed typed at the end of the last line gives that line: the last
// line's record kind is not the document's (a read gives the file's last record a kind of
// its own), so it follows the line before or the document's default.
uint8_t SplitLineEnd(CDocCore& doc, int64_t last)
{
    const uint8_t kind = last > 0 ? doc.GetReturnType(last - 1) : doc.m_byDefReturnType;
    return kind == LineEndNone ? (doc.m_byDefReturnType == LineEndNone ? LineEndCrLf : doc.m_byDefReturnType) : kind;
}

// Empty lines up to and including line, with the line ends the recorded road gives them (the
// old last line and every new line but the last take the split kind, the new last line the
// old last line's own), then the view lines from the line before the first new one.
ov::HRESULT AppendEmptyLinesUpTo(CDocCore& doc, int64_t line)
{
    const int64_t firstNew = doc.GetLogicalLines();
    if (firstNew < 1)
        return ov::E_FAIL;
    const uint8_t stored = doc.RecordAt(firstNew - 1)->GetLineEnd();
    const uint8_t split = SplitLineEnd(doc, firstNew - 1);
    for (int64_t y = firstNew; y <= line; ++y) {
        doc.InsertEmptyLine(y, 0xFF);
        if (doc.GetLogicalLines() != y + 1)
            return ov::E_OUTOFMEMORY;
    }
    for (int64_t y = firstNew - 1; y < line; ++y)
        doc.RecordAt(y)->SetLineEnd(split);
    doc.RecordAt(line)->SetLineEnd(stored);
    const ov::HRESULT status = doc.SetViewLines(std::max<int64_t>(firstNew - 1, 0), 1, -1, false);
    return status < 0 ? status : ov::S_OK;
}

template <ESamePass TPass>
ov::HRESULT RunSamePass(CDocCore* doc, const CSV& mode, CSameCountArgs& args)
{
    switch (SameStorageOf(doc)) {
    case ESameStorage::Mem:
        return MakeColumnsSameLoop<ESameStorage::Mem, TPass>(doc, mode, args);
    case ESameStorage::Wide:
        return MakeColumnsSameLoop<ESameStorage::Wide, TPass>(doc, mode, args);
    case ESameStorage::Byte:
        return MakeColumnsSameLoop<ESameStorage::Byte, TPass>(doc, mode, args);
    }
    return ov::E_FAIL;
}

// Whether a pass may have filled a line: it said so, or it failed after its first line.
bool PassChanged(ov::HRESULT status, const CSameCountArgs& args)
{
    return status == 0 || (status < 0 && args.m_yStopped > args.m_yFirst);
}

}  // namespace

ov::HRESULT CDocCore::GetSetCellText(const char16_t* text, uint32_t kind, std::u16string& out) const
{
    return GetSetCellText(std::u16string_view(text ? text : u""), kind, out);
}

ov::HRESULT CDocCore::GetSetCellText(std::u16string_view value, uint32_t kind, std::u16string& out) const
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return ov::E_FAIL;
    if (kind > 2)
        return ov::E_INVALIDARG;
    // A cell may have a separator after it: an escaped value ending in a backslash would
    // take that separator in, and a mode whose quotes do not protect the separator cannot
    // hold a value holding one.
    if (kind != 1 && !CellTextHeld(*mode, value.data(), int64_t(value.size()), true))
        return E_CELL_NOT_HELD;
    if (kind == 2 || (kind == 0 && NeedsQuoting(*mode, value))) {
        out.clear();
        AppendQuotedCell(*mode, value.data(), int64_t(value.size()), out);
    } else {
        out.assign(value);
    }
    return ov::S_OK;
}

ov::HRESULT CDocCore::SetCellText(CPointU cell, std::u16string_view text, uint32_t kind, bool undo)
{
    std::u16string stored;
    const ov::HRESULT status = GetSetCellText(text, kind, stored);
    if (status < 0)
        return status;
    const ov::HRESULT written = ReplaceCellText(cell, stored, false, undo);
    if (written < 0)
        return written;
    OnCellEdited(cell.y, cell.y + 1, CellEditedFlags);
    OnLinesEdited(cell.y, cell.y + 1, CellEditedFlags);
    return status;
}

ov::HRESULT CDocCore::ReplaceCellText(CPointU cell, std::u16string_view text, bool first, bool undo)
{
    // Refused before anything changes: no lines are added for a write that cannot happen.
    if (!GetSVFromMode(m_nCsvMode) || cell.x < 0 || cell.x > INT32_MAX || cell.y < 0 ||
        cell.x == m_nReplaceCellFaultColumnForTest)
        return ov::E_FAIL;
    if (cell.y >= GetLogicalLines()) {
        const ov::HRESULT added = undo ? AddLinesWithUndo(*this, cell.y) : AppendEmptyLinesUpTo(*this, cell.y);
        if (added < 0)
            return added;
    }
    CStrLine* rec = GetStrLine(cell.y);
    if (!rec)
        return LineUnreadStatus(*this);
    return rec->ReplaceCellText(this, cell, text, first, undo) ? ov::S_OK : ov::E_FAIL;
}

int32_t CDocCore::CheckCellText(const char16_t* text, int32_t len) const
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return 2;
    if (len < 1 || !text)
        return 0;
    const char16_t q = mode->m_chQ;
    uint32_t code = text[0] == q && (len == 1 || text[len - 1] != q) ? 406 : 0;
    if (mode->m_bEscape) {
        if (std::any_of(text, text + len, IsLineBreakUnit))
            code = 508;
    } else if (!mode->m_bAllowDelimiter && !mode->m_bAllowNL) {
        code = CheckPlainCell(*mode, text, len, code);
    } else {
        code = CheckQuotedCell(*mode, text, len, code);
    }
    if (code == 0)
        return 0;
    const std::u16string copy(text, size_t(len));
    // Only an explicit "go on" passes; any other answer keeps the user in the cell.
    const int answer = const_cast<CDocCore*>(this)->GetPrompt()->WarningId(code, copy.c_str());
    return answer == 1 ? 1 : 2;
}

int CDocCore::VerifyCells(CPointU first, CPointU last, CPointU& out)
{
    // Every line of the rectangle, top to bottom: a cell edit over a block of cells wrote each
    // of its lines.
    const int64_t top = std::max<int64_t>(std::min(first.y, last.y), 0);
    const int64_t bottom = std::min<int64_t>(std::max(first.y, last.y), GetLogicalLines() - 1);
    const auto clampColumn = [](int64_t x) { return int32_t(std::clamp<int64_t>(x, 0, INT32_MAX)); };
    for (int64_t y = top; y <= bottom; ++y) {
        const CStrLine* rec = GetStrLine(y);
        if (!rec)
            continue;
        const int32_t column = rec->VerifyCells(this, y, clampColumn(first.x), clampColumn(last.x));
        if (column >= 0) {
            out = CPointU{column, y};
            return 2;
        }
    }
    return 0;
}

void CDocCore::EnsureCellExist(CPointU cell)
{
    if (cell.y < 0 || cell.y >= GetLogicalLines() || cell.x <= 0 || (m_bReadOnly & 1) || IsReading() ||
        IsCellEditVetoed())
        return;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || mode->m_nDelimiterLen < 1)
        return;
    CStrLine* rec = GetStrLine(cell.y);
    if (!rec)
        return;
    const int32_t len = rec->GetLength();
    const char16_t* text = rec->GetText() ? rec->GetText() : u"";
    const int32_t column = int32_t(std::min<int64_t>(cell.x, INT32_MAX));
    int32_t reached = 0;
    ::ColumnToLogical(text, text + len, this, CPointU{column, cell.y}, nullptr, false, &reached);
    if (reached >= column)
        return;
    const int64_t k = mode->m_nDelimiterLen;
    if (int64_t(len) + k * (column - reached) > INT32_MAX)
        return;
    std::u16string seps;
    for (int32_t i = reached; i < column; ++i)
        seps.append(mode->m_szDelimiter, size_t(k));
    if (GetEditState().m_bBulkEdit) {
        // The bulk operation's old text covers this line: no step of its own.
        int32_t pos = len;
        if (ov::Failed(rec->TryInsertString(this, seps.data(), int32_t(seps.size()), pos, cell.y, nullptr)))
            return;
        NotifyViewsLineRange(cell.y, cell.y + 1);
    } else {
        CPointU pos{len, cell.y};
        rec->InsertStringFast(this, pos, seps, 0x1000000, true);
    }
    SetModifiedFlag(true);
    // The cell exists either way; a table whose other lines cannot be padded to the same
    // count (refused before any of them changed) is told why it stays uneven.
    if (g_HostSettings.m_bCsvKeepNumOfColSame)
        if (const ov::HRESULT same = MakeColumnsSame(-1); same < 0)
            GetPrompt()->ShowErrorCode(same, 0, 16);
}

ov::HRESULT CDocCore::MakeColumnsSame(int32_t count, bool* changedOut)
{
    if (changedOut)
        *changedOut = false;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return ov::E_FAIL;
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, 0);
    bottom = std::min(bottom, GetLogicalLines());
    if (top + 1 >= bottom)
        return ov::S_OK;
    if (IsLineEmpty(bottom - 1))
        --bottom;
    if (top + 1 >= bottom)
        return ov::S_OK;
    CSameCountArgs args;
    args.m_nHistory = GetLineRevision(top);
    if ((m_File.m_bFileBased & 1) || UsesTempFile())
        ReleasePendingLines();
    {
        // A line that cannot be padded is refused before any line is padded.
        CSameCountArgs check;
        check.m_yFirst = top;
        check.m_yEnd = bottom;
        check.m_nTarget = std::max(count, 0);
        const ov::HRESULT held = SamePaddingHeld(this, *mode, check, count < 0);
        if (held < 0)
            return held;
    }
    if (count >= 0) {
        args.m_yFirst = top;
        args.m_yEnd = bottom;
        args.m_nTarget = count;
        const ov::HRESULT status = RunSamePass<ESamePass::Fill>(this, *mode, args);
        if (changedOut)
            *changedOut = PassChanged(status, args);
        return status < 0 ? status : ov::S_OK;
    }
    // Growing from 0 over the whole range starts the target at the first line's count.
    args.m_yFirst = top;
    args.m_yEnd = bottom;
    args.m_nTarget = 0;
    args.m_yLastRaise = top;
    ov::HRESULT status = RunSamePass<ESamePass::Grow>(this, *mode, args);
    bool changed = PassChanged(status, args);
    if (status >= 0 && args.m_yLastRaise > top) {
        args.m_yEnd = args.m_yLastRaise;
        status = RunSamePass<ESamePass::Fill>(this, *mode, args);
        changed = changed || PassChanged(status, args);
    }
    if (changedOut)
        *changedOut = changed;
    if (changed) {
        SetModifiedFlag(true);
        GetObserver()->OnLinesChanged(0, -1);
        NotifyViews(0);
    }
    return status < 0 ? status : ov::S_OK;
}
