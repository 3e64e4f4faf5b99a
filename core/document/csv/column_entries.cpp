// Writing, inserting and reading a column over a line range. SetColumn prepares the
// column loops, keeps the range's old text and records the undo steps after success; a
// failure part-way puts the old text back (or marks the changed lines when the text was
// too long to keep), and the separator-position entry of an inserted column is added only
// after the insert succeeded. GetColumn reads the column in parts on the worker pool and
// copies the parts into the caller's buffer.

#include "core/document/csv/column_entries.h"
#include "core/document/csv/column_arguments.h"

#include "core/csv/cell_quote.h"
#include "core/document/csv/get_column.h"
#include "core/document/csv/set_column_loops.h"
#include "core/document/doc_parallel.h"
#include "core/document/history/range_text.h"
#include "core/document/range_rewrite.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/lines/str_line_array.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);
/// A text of per-line pieces with more pieces than the range has lines.
constexpr ov::HRESULT E_TOO_MANY_PIECES = ov::HRESULT(0xA0000014u);
constexpr uint32_t FlagInsert = 0x10, FlagMorePieces = 0x20;
constexpr unsigned ProgressTitle = 541;
constexpr uint16_t ProgressMessage = 534;
constexpr int ProgressEveryLines = 20000;

/// The end of a count of lines from top (top <= end), saturated at end (0 lines: to end).
int64_t StopOf(int64_t top, int64_t lines, int64_t end)
{
    if (lines == 0 || lines >= end - top)
        return end;
    return top + lines;
}

/// The status of the three calls: call 2's, except that 1 (nothing done) keeps the earlier.
ov::HRESULT Combine(ov::HRESULT kept, ov::HRESULT next)
{
    return next == 1 ? kept : next;
}

/// Runs one column-loop call over [first, end), adding the lines it changed (the call
/// gives them, a failed call too) to rewritten; an empty range does nothing (1).
template <class TCall>
ov::HRESULT OverLines(int64_t first, int64_t end, int64_t& rewritten, TCall call)
{
    if (first >= end)
        return 1;
    int64_t lines = 0;
    const ov::HRESULT r = call(lines);
    rewritten += lines;
    return r;
}

}  // namespace

int64_t CountColumnPieces(const char16_t* text, const char16_t* end, const char16_t* sep, int64_t sepLen)
{
    if (!text || end <= text)
        return 0;
    if (!sep || sepLen < 1)
        return 1;
    int64_t found = 0;
    const char16_t* p = text;
    bool endsWithSep = false;
    while (end - p >= sepLen) {
        const char16_t* hit = std::search(p, end, sep, sep + sepLen);
        if (hit == end)
            break;
        ++found;
        p = hit + sepLen;
        endsWithSep = p == end;
    }
    return found + 1 - (endsWithSep ? 1 : 0);
}

std::vector<CGetColumnUD> ColumnReadParts(CDocCore* doc, int64_t first, int64_t end, int32_t forced)
{
    std::vector<CGetColumnUD> parts;
    const auto add = [&parts](int64_t from, int64_t to) {
        parts.emplace_back();
        parts.back().m_yFirst = from;
        parts.back().m_yEnd = to;
    };
    const int64_t n = end - first;
    if (n <= 0) {
        add(first, first);
        return parts;
    }
    const int64_t m = std::min<int64_t>(ov::detail::ParallelSlotCount(doc, n, 0, forced), n);
    const int64_t each = n / m;
    for (int64_t j = 0; j < m; ++j)
        add(first + j * each, j == m - 1 ? end : first + (j + 1) * each);
    return parts;
}

ov::HRESULT CDocCore::SetColumn(int32_t column, int64_t line, int64_t lines, const char16_t* text,
                                const char16_t* textEnd, const char16_t* separator, uint32_t flags,
                                int64_t* outThreads, bool undo, int32_t lastColumn, CTypedCells* typed)
{
    const CSV* sv = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!sv)
        return E_REFUSED;
    if (lines < 0)
        return E_BAD_ARGUMENT;
    if (sv->m_nDelimiterLen < 1)
        return E_REFUSED;
    const bool insert = (flags & FlagInsert) != 0;
    const bool pieces = separator && separator[0];
    if (text && !textEnd)
        textEnd = text + std::char_traits<char16_t>::length(text);
    // An insert with an empty text inserts an empty column.
    if (insert && text && textEnd <= text)
        text = textEnd = nullptr;
    int64_t top = std::max<int64_t>(line, 0);

    // The inserted column's index and its layout entry; the entry goes in only after the
    // insert succeeded, so a refusal or a failure leaves no phantom column.
    const int64_t columns = int64_t(m_anSepPos.size());
    if (insert)
        column = column < 0 ? int32_t(std::min<int64_t>(columns, INT32_MAX)) : int32_t(std::min<int64_t>(column, columns));
    else if (const ov::HRESULT refused = CheckLayoutColumn(*this, column, u"Set Column");
             refused < 0)
        return refused;

    // The one cell value, stored by the rules of one cell (quoting bits 3 act as 1); an
    // escape mode escapes a value holding the separator or a backslash.
    std::u16string cellValue;
    if (text && !pieces) {
        const std::u16string value(text, textEnd);
        const uint32_t kind = (flags & 3) == 3 ? 1 : flags & 3;
        const ov::HRESULT stored = GetSetCellText(std::u16string_view(value), kind, cellValue);
        if (stored < 0)
            return stored;
    }

    int64_t start = 0, end = 0;
    GetRestrictRange(start, end, 0);
    end = std::min(end, GetLogicalLines());
    if (!insert) {
        if (top < start)
            return E_BAD_ARGUMENT;
        start = top;
    } else {
        top = std::max(top, start);
    }
    if (end > start + 1 && GetLineLength(end - 1, true) == 0)
        --end;
    if (end < 1 || start >= end)
        return 1;
    const int64_t stop = StopOf(std::min(top, end), lines, end);  // saturated: no overflow of top + lines

    // Refused before anything changes: more pieces than the written lines.
    if (text && pieces && !(flags & FlagMorePieces)) {
        const int64_t sepLen = int64_t(std::char_traits<char16_t>::length(separator));
        if (CountColumnPieces(text, textEnd, separator, sepLen) > stop - std::min(top, end))
            return E_TOO_MANY_PIECES;
    }
    // A final separator ends the last piece and starts none: the loop, which would read an
    // empty piece after it (and empty the next line's cell), gets the text without it.
    if (text && pieces) {
        const int64_t sepLen = int64_t(std::char_traits<char16_t>::length(separator));
        if (textEnd - text >= sepLen && std::equal(separator, separator + sepLen, textEnd - sepLen))
            textEnd -= sepLen;
    }

    // A line break inside a cell would put two lines into one line record: refused before
    // anything changes (the pieces' own separator is not part of any cell).
    if (text) {
        const int64_t sepLen = pieces ? int64_t(std::char_traits<char16_t>::length(separator)) : 0;
        for (const char16_t* p = text; p < textEnd;) {
            if (sepLen > 0 && textEnd - p >= sepLen && std::equal(separator, separator + sepLen, p)) {
                p += sepLen;
                continue;
            }
            if (*p == u'\r' || *p == u'\n')
                return E_CELL_NOT_HELD;
            ++p;
        }
    }
    // A piece the mode cannot hold as one cell in any stored form (a plain mode's piece
    // holding the separator) would split into cells: refused before anything changes, as
    // the one value is. Pieces written as they are (quoting 1) are the caller's stored cells;
    // escape modes check their pieces against the cells after them when writing.
    if (text && pieces && !sv->m_bEscape && (flags & 3) != 1 && (flags & 3) != 3) {
        const std::u16string_view all(text, size_t(textEnd - text));
        const std::u16string_view cut(separator);
        for (size_t from = 0;;) {
            const size_t at = all.find(cut, from);
            const std::u16string_view piece = all.substr(from, at == all.npos ? all.npos : at - from);
            if (!CellTextHeld(*sv, piece.data(), int64_t(piece.size()), true))
                return E_VALUE_HOLDS_SEPARATOR;
            if (at == all.npos)
                break;
            from = at + cut.size();
        }
    }

    std::unique_ptr<CRangeRewrite> rewrite;
    if (undo) {
        rewrite = std::make_unique<CRangeRewrite>(*this, start, end - 1);
        const ov::HRESULT taken = rewrite->Begin();
        if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO)
            return taken;
    }
    CDocProgress* progress = m_pEditProgress;
    if (progress && lastColumn == -1) {
        progress->Begin(ProgressTitle, nullptr, true, false, false);
        progress->Start(ProgressEveryLines, end - start, ProgressMessage, false);
    }
    if ((m_File.m_bFileBased & 1) || UsesTempFile())
        ReleasePendingLines();

    int32_t threads = outThreads ? int32_t(std::clamp<int64_t>(*outThreads, 0, INT32_MAX)) : 0;
    int64_t rewritten = 0;
    ov::HRESULT status;
    bool typedUsed = false;
    if (insert && !text) {
        status = InsertColumnLoop1(column, start, end, &threads, &rewritten);
    } else {
        // The text's own call runs first: its refusals (a text the mode cannot hold, a bad
        // quoting request) come before the empty cells of an insert changed any line.
        // The piece count was checked above by this entry's rule, so the loop's own count
        // (which counts an empty piece after a trailing separator) is switched off.
        const int64_t from = std::min(top, end);
        typedUsed = typed && !insert && text && !pieces && column >= lastColumn && stop - from >= 1 &&
                    int64_t(typed->m_sels.size()) >= stop - from && typed->m_sels.size() == typed->m_cellEnds.size();
        if (typedUsed) {
            typed->m_yFirst = from;
            typed->m_yEnd = stop;
            typed->m_nColumn = column;
            typed->m_bDone = false;
        }
        const uint32_t textFlags = pieces ? flags | FlagMorePieces : flags;
        status = OverLines(from, stop, rewritten, [&](int64_t& changedLines) {
            int64_t failed = -1;
            const ov::HRESULT r = SetColumnLoop1(column, from, stop, text, textEnd, pieces ? separator : nullptr,
                                                 textFlags, cellValue.c_str(), &threads, lastColumn,
                                                 typedUsed ? typed : nullptr, &failed, &changedLines,
                                                 int64_t(cellValue.size()));
            // The loop answers 0 once it stored a line; a write that left every line as it
            // was changed nothing (no undo step, the document not modified).
            return r == 0 && !insert && changedLines == 0 ? ov::HRESULT(1) : r;
        });
        if (typedUsed && typed->m_bDone) {
            typed->m_sels.resize(size_t(stop - from));
            typed->m_cellEnds.resize(size_t(stop - from));
        }
        // An insert puts empty cells into the lines above and below the text's lines.
        if (insert && status >= 0) {
            const ov::HRESULT r1 = OverLines(start, from, rewritten, [&](int64_t& lines) {
                return SetColumnLoop1(column, start, from, nullptr, nullptr, nullptr, flags, u"", &threads, lastColumn,
                                      nullptr, nullptr, &lines);
            });
            status = Combine(status, r1);
        }
        if (insert && status >= 0) {
            const ov::HRESULT r3 = OverLines(stop, end, rewritten, [&](int64_t& lines) {
                return SetColumnLoop1(column, stop, end, nullptr, nullptr, nullptr, flags, u"", &threads, lastColumn,
                                      nullptr, nullptr, &lines);
            });
            status = Combine(status, r3);
        }
    }
    if (outThreads)
        *outThreads = std::max<int64_t>(*outThreads, threads);

    if (insert && status >= 0) {
        // The new column's layout entry: the default width after the column before it.
        const int32_t width = sv->m_nDelimiterLen + GetDefaultSepWidth();
        const size_t i = size_t(column);
        const int32_t before = i > 0 ? m_anSepPos[i - 1] : 0;
        m_anSepPos.insert(m_anSepPos.begin() + ptrdiff_t(i), before + width);
        for (size_t j = i + 1; j < m_anSepPos.size(); ++j)
            m_anSepPos[j] += width;
        if (i < m_abColumnAlign.size())
            m_abColumnAlign.insert(m_abColumnAlign.begin() + ptrdiff_t(i), uint8_t(0));
        if (i < m_anSavedSepWidth.size())
            m_anSavedSepWidth.insert(m_anSavedSepWidth.begin() + ptrdiff_t(i), 0);
    }
    const int64_t changed = RewrittenLines(status, rewritten);
    if (rewrite) {
        status = rewrite->FinishTold(status, changed);
        if (status >= 0 && changed > 0)
            GetObserver()->OnLinesChanged(0, -1);
    } else if (changed > 0) {
        // Without undo a failure keeps what was written: the lines carry their change
        // marks and the document is modified.
        InvalidateLayout();
        ReCalcPos(false, start, end, false);
        SetModifiedFlag(true);
        if (status >= 0)
            GetObserver()->OnLinesChanged(0, -1);
        NotifyViews(0);
        status = KeptChangesTold(status, true, false);
    }
    if (progress)
        progress->End();
    return status;
}

int64_t CDocCore::GetColumn(int32_t column, int64_t first, int64_t count, char16_t* buffer, uint64_t capacity,
                            const char16_t* separator, uint32_t flags, void** handle)
{
    if (handle)
        *handle = nullptr;
    const CSV* sv = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
    if (!sv)
        return E_REFUSED;
    if (!separator)
        separator = u"";
    first = std::max<int64_t>(first, 0);
    const int64_t lineCount = GetLineCount();
    // The range never reaches past the document's lines.
    int64_t end = count > 0 && count < lineCount - std::min(first, lineCount) ? first + count : lineCount;
    first = std::min(first, end);
    if (const ov::HRESULT refused = CheckLayoutColumn(*this, column, u"Get Column");
        refused < 0)
        return refused;
    if (end > first && GetLineLength(end - 1, true) == 0)
        --end;
    if ((m_File.m_bFileBased & 1) || UsesTempFile())
        ReleasePendingLines();
    // Cells read from a source file that changed under the document are not its cells.
    const CSourceWatch watch(*this);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;

    std::vector<CGetColumnUD> parts = ColumnReadParts(this, first, end, m_nColumnSlotsForTest);
    const auto read = [this, column, flags, separator](CGetColumnUD* part) -> int32_t {
        if (part->m_yFirst >= part->m_yEnd)
            return 1;
        return m_pfnGetColumnPartForTest ? m_pfnGetColumnPartForTest(this, part, column, flags, separator)
                                         : GetColumnLoop(part, column, flags, separator);
    };
    ov::HRESULT status = 0;
    {
        std::vector<ov::AsyncDetail::HANDLE<int32_t>> tasks;
        tasks.reserve(parts.size());
        for (size_t j = 0; j + 1 < parts.size(); ++j) {
            CGetColumnUD* part = &parts[j];
            tasks.emplace_back(ov::RunAsync([read, part]() -> int32_t { return read(part); }));
        }
        status = read(&parts.back());
        for (auto& task : tasks) {
            const int32_t r = task.Get();
            if (status >= 0 && r < 0)
                status = r;
        }
    }
    if (const ov::HRESULT changed = status >= 0 ? watch.Check() : 0; changed < 0)
        status = changed;
    if (status < 0)
        return status;

    const int64_t sepLen = int64_t(std::char_traits<char16_t>::length(separator));
    int64_t needed = 0;
    for (const CGetColumnUD& part : parts)
        needed += int64_t(part.m_text.size());
    if (end > first)
        needed -= std::min(needed, sepLen);  // no separator after the last cell
    needed += 1;
    if (handle) {
        buffer = static_cast<char16_t*>(TextHandleAlloc(handle, uint64_t(needed)));
        if (!buffer)
            return ov::E_OUTOFMEMORY;
        capacity = uint64_t(needed);
    }
    if (buffer && capacity > 0) {
        // Each part goes to its fixed offset, cut to the room left less one unit; the
        // last part without its trailing separator, then the terminating NUL.
        uint64_t at = 0;
        std::vector<ov::AsyncDetail::HANDLE<int32_t>> copies;
        for (size_t j = 0; j + 1 < parts.size(); ++j) {
            const uint64_t room = capacity - 1 - at;
            const uint64_t n = std::min<uint64_t>(room, parts[j].m_text.size());
            if (n > 0) {
                char16_t* dst = buffer + at;
                const char16_t* src = parts[j].m_text.data();
                copies.emplace_back(ov::RunAsync([dst, src, n]() -> int32_t {
                    std::memmove(dst, src, size_t(n) * 2);
                    return 0;
                }));
            }
            at += n;
        }
        const std::u16string& last = parts.back().m_text;
        const uint64_t lastLen = last.size() - std::min<uint64_t>(last.size(), end > first ? uint64_t(sepLen) : 0);
        const uint64_t n = std::min<uint64_t>(capacity - 1 - at, lastLen);
        std::memmove(buffer + at, last.data(), size_t(n) * 2);
        buffer[at + n] = 0;
        for (auto& copy : copies)
            copy.Wait();
    }
    if (handle)
        TextHandleUnlock(*handle);
    return needed;
}
