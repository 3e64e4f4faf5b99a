// The auto fill writer: one fill strip put into the document, after the examples were read
// and the copy-or-series choice was made. A separated-values column goes to the
// document's parallel column writer; a row is written cell by cell with the missing cells
// appended; a box or multi-selection grows to the far line and is written by box replace
// (numbering for a series); the text of one line grows by an in-line text cut to the
// destination's display width.

#include "core/csv/cell_count.h"
#include "core/csv/cell_quote.h"
#include "core/csv/scan.h"
#include "core/document/cells/column_walk.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/layout/column_measure.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view_status.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "core/view/view_core.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Runs its action when the scope ends, on every way out.
template <class F>
struct CAtExit {
    const F& action;
    ~CAtExit() { action(); }
};

constexpr int FillNothing = -1;

/// A line the fill would make longer than the longest line a document holds (a longer one
/// would be read back as several): refused before it is written.
bool GrowsPastLongestLine(int64_t before, int64_t after) { return after > FillLongestLine() && after > before; }

/// The k values a + i * b (i from 0 to count - 1) all fit.
bool SeriesFits(int64_t a, int64_t count, int64_t b)
{
    int64_t last = 0;
    return count <= 0 || AutoFillSeriesValue(a, count - 1, b, last);
}

std::u16string SeriesText(const std::u16string& prefix, int64_t value, int32_t width, const std::u16string& suffix)
{
    std::u16string text = prefix;
    text += AutoFillFormatValue(value, width);
    text += suffix;
    return text;
}

/// Whether a cell text needs quoting under a quoting mode: it holds the quote character or
/// the separator string.
bool RowValueNeedsQuoting(const CSV& mode, const std::u16string& text)
{
    const std::u16string_view sep(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
    if (!sep.empty() && text.find(sep) != std::u16string::npos)
        return true;
    return text.find(mode.m_chQ) != std::u16string::npos;
}

/// Whether a number (a minus sign and digits) can hold a unit of the mode's separator.
bool NumberMayHoldSeparator(const CSV& mode)
{
    const std::u16string_view sep(mode.m_szDelimiter, size_t(std::max<int32_t>(mode.m_nDelimiterLen, 0)));
    return sep.find_first_of(u"-0123456789") != std::u16string_view::npos;
}

/// The display width of text by the column kernel's measure (the one the rightward cut
/// uses): narrow units count 1, wide characters their width, marks and selectors join
/// the character before them.
int64_t DisplayWidth(CDocCore& doc, const std::u16string& text, int64_t line)
{
    int32_t remain = 0;
    NextRetPosUnicode(&doc, text.data(), text.data() + text.size(), INT32_MAX, 0, &remain, 0, line);
    return int64_t(INT32_MAX) - remain;
}

/// The value of the k-th destination (k from 0 next to the source) of a copy.
const std::u16string& CopyValue(const std::vector<std::u16string>& examples, int64_t turn, int64_t k)
{
    const int64_t n = int64_t(examples.size());
    return examples[size_t((turn + k) % n)];
}

/// The record of a line the fill writes within: 0, 0x80070057 for a line past the
/// document, 0x80004005 when the line cannot be had.
int FillLine(CDocCore& doc, int64_t line, CStrLine*& rec)
{
    if (line >= doc.GetLogicalLines())
        return FillBadArgument;
    rec = doc.GetStrLine(line);
    return rec ? 0 : FillFailed;
}

/// The fill's frame (may be null) learns that a writer changed a line.
void NoteChange(CRangeRewrite* frame, bool changed)
{
    if (frame && changed)
        frame->NoteChange();
}

/// With "host.csvKeepNumOfColSame" in a separated-values mode every line is evened; the
/// frame learns whether a line was padded.
void KeepColumnCountSame(CDocCore& doc, CRangeRewrite* frame)
{
    bool padded = false;
    doc.MakeColumnsSame(-1, &padded);
    NoteChange(frame, padded);
}

/// After a fill within one line: its separators counted again, and with
/// "host.csvKeepNumOfColSame" every line evened when the document's columns changed.
void AfterLineFill(CDocCore& doc, int64_t line, size_t columnsBefore, CRangeRewrite* frame)
{
    doc.CheckSepCount(line, line + 1, nullptr, false, true);
    if (g_HostSettings.m_bCsvKeepNumOfColSame && doc.m_nCsvMode != 0 && doc.m_anSepPos.size() != columnsBefore)
        KeepColumnCountSame(doc, frame);
}

/// One edit of a line that writes cells lo..hi: the units [from, oldEnd) of the line's
/// text become text.
struct CRowEdit {
    int32_t from = 0, oldEnd = 0;
    std::u16string text;
};

/// The edit that gives cells lo..hi of a line the values valueOf(column) (stored text),
/// from one scan of its text: the separators between the cells stay as they are, and
/// columns past the line's last cell are added after it, each after a separator, empty
/// ones up to lo first. The line's text is what writing the cells one at a time with the
/// cell writer gives.
template <typename TValueOf>
CRowEdit RowEditOf(const CDocCore& doc, const CSV& mode, int64_t line, const std::u16string& lineText, int64_t lo,
                   int64_t hi, TValueOf&& valueOf)
{
    const CCellPos *entries = nullptr, *entriesEnd = nullptr;
    CellEndRun(&doc, line, entries, entriesEnd);
    std::vector<CBeginEnd> spans;
    const int32_t n = int32_t(lineText.size());
    if (n > 0)
        CsvColumnRangeOf(&mode, lineText.data(), n, 0, 0, nullptr, false, &spans, entries, entriesEnd);
    else
        spans.push_back(CBeginEnd{0, 0});
    const int64_t have = int64_t(spans.size());
    const std::u16string_view sep(mode.m_szDelimiter, size_t(SepLength(mode)));
    CRowEdit edit;
    edit.from = lo < have ? spans[size_t(lo)].m_nBegin : n;
    edit.oldEnd = hi < have ? spans[size_t(hi)].m_nEnd : n;
    int32_t cursor = edit.from;
    for (int64_t column = lo; column <= hi; ++column) {
        if (column < have) {
            const CBeginEnd& span = spans[size_t(column)];
            edit.text.append(lineText, size_t(cursor), size_t(span.m_nBegin - cursor));
            edit.text += valueOf(column);
            cursor = span.m_nEnd;
            continue;
        }
        if (column == std::max(lo, have)) {
            // What follows the line's last cell, then the empty cells up to lo.
            edit.text.append(lineText, size_t(cursor), size_t(n - cursor));
            cursor = n;
            for (int64_t empty = have; empty < lo; ++empty)
                edit.text += sep;
        }
        edit.text += sep;
        edit.text += valueOf(column);
    }
    return edit;
}

/// Applies a row edit to the line as the smallest change (its common start and end kept),
/// recorded as the cell writer records a cell's change.
void ApplyRowEdit(CDocCore& doc, CStrLine& rec, int64_t line, const std::u16string& lineText, const CRowEdit& edit)
{
    const char16_t* old = lineText.data() + edit.from;
    const size_t oldLen = size_t(edit.oldEnd - edit.from);
    const std::u16string& now = edit.text;
    size_t prefix = 0;
    while (prefix < oldLen && prefix < now.size() && old[prefix] == now[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < oldLen - prefix && suffix < now.size() - prefix &&
           old[oldLen - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const int32_t oldMid = int32_t(oldLen - prefix - suffix);
    const int32_t newMid = int32_t(now.size() - prefix - suffix);
    if (oldMid == 0 && newMid == 0)
        return;
    const int32_t at = edit.from + int32_t(prefix);
    rec.ReplaceSub(&doc, at, old + prefix, oldMid, now.data() + prefix, newMid, line, 0, true);
    doc.AdjustCellEnd(line, at + oldMid, newMid - oldMid);
    doc.SetModifiedFlagInternal(true);
}

}  // namespace

int CViewCore::AutoFillSub2Core(IViewCoreHooks& hooks, CPointU pos, int64_t far, bool vertical, bool forward,
                                int series, const std::vector<std::u16string>& examplesIn,
                                const std::u16string& prefix, const std::u16string& suffix, int64_t next,
                                int64_t step, int32_t width, int32_t* progress)
{
    CDocCore& doc = *m_pDoc;
    if (std::all_of(examplesIn.begin(), examplesIn.end(), [](const std::u16string& e) { return e.empty(); }))
        return FillNothing;
    // The strip runs from pos away from the source: far lies on the fill's side.
    const int64_t near = vertical ? pos.y : pos.x;
    if (far < 0 || pos.x < 0 || pos.y < 0 || (forward ? far < near : far > near))
        return FillBadArgument;
    if (vertical ? far >= FillMaxLines : far > INT32_MAX)
        return FillBadArgument;
    if (width < 0 || width > 65535)
        return FillBadArgument;
    const bool copy = series == 0;
    int status = FillBadArgument;
    auto body = [&] {
        std::vector<std::u16string> examples = examplesIn;
        if (copy && std::all_of(examples.begin(), examples.end(),
                                [&](const std::u16string& e) { return e == examples.front(); }))
            examples.resize(1);
        // Cells only in cell selection mode; outside it the text's box or line.
        if (InCellSelMode()) {
            const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
            if (!mode) {
                status = FillNothing;
                return;
            }
            status = vertical ? FillCsvColumn(hooks, pos, far, forward, copy, examples, prefix, suffix, next, step,
                                              width, progress)
                              : FillCsvRow(*mode, pos, far, forward, copy, examples, prefix, suffix, next, step,
                                           width);
            if (!vertical && status == E_FILL_CELL_NOT_HELD)  // the column fill tells its own
                hooks.ReportError(status);
            return;
        }
        status = vertical ? FillPlainBox(hooks, far, forward, copy, examples, prefix, suffix, next, step, width)
                          : FillPlainLine(pos, far, forward, copy, examples, prefix, suffix, next, step, width);
    };
    // Out of memory is told once, by the fill that ran the strips.
    if (!ov::CallCatchNoMemory(body))
        return FillNoMemory;
    return status;
}

int CViewCore::FillCsvColumn(IViewCoreHooks& hooks, CPointU pos, int64_t far, bool forward, bool copy,
                             const std::vector<std::u16string>& examples, const std::u16string& prefix,
                             const std::u16string& suffix, int64_t next, int64_t step, int32_t width,
                             int32_t* progress)
{
    CDocCore& doc = *m_pDoc;
    if (pos.x > INT32_MAX)
        return FillBadArgument;
    const int64_t first = forward ? pos.y : far;
    const int64_t last = forward ? far : pos.y;
    int64_t d = last - first;
    if (doc.IsFilterApplied())
        d = std::max<int64_t>(ov::CountShownLines(&doc, first, last + 1) - 1, 0);
    // Inside the fill command the command's frame holds the old text of these lines: the
    // writer copies none and records no step of its own.
    const char16_t* oldText = m_pFillFrame ? CRangeRewrite::EnclosingFrameText() : nullptr;
    // A frame that keeps no old text (too large to undo) cannot put lines back: the writer
    // then finds a refusal before it changes any line.
    const int64_t oldLength = m_pFillFrame && !m_pFillFrame->KeepsOldText() ? AutoFillFrameKeepsNoText : 0;
    ov::HRESULT hr;
    if (!copy) {
        int64_t start = next, by = step;
        if (!forward) {
            // The line next to the source (the range's bottom) receives next.
            if (!AutoFillSeriesValue(next, d, step, start) || step == INT64_MIN)
                return FillBadArgument;
            by = -step;
        }
        hr = doc.AutoFill_SetColumn(AutoFillSeries, int32_t(pos.x), first, last + 1, nullptr, prefix, suffix, start,
                                    by, width, progress, oldText, oldLength);
    } else {
        // The column writer repeats its list from the range's top. Upward, the far line
        // takes the source's top example and the destination repeats the source in its
        // own top-to-bottom order: the examples (given in the fill direction) reversed.
        std::vector<std::u16string> list(examples);
        if (!forward)
            std::reverse(list.begin(), list.end());
        hr = doc.AutoFill_SetColumn(AutoFillCopy, int32_t(pos.x), first, last + 1, &list, std::u16string(),
                                    std::u16string(), 0, 0, 0, progress, oldText, oldLength);
    }
    // Out of memory, and any failure inside the fill's frame, the fill that ran the strips
    // tells: its words say what stayed (the frame may keep lines the writer changed).
    if (ov::Failed(hr) && hr != FillNoMemory) {
        if (m_pFillFrame)
            m_bFillFailureUntold = true;
        else
            hooks.ReportError(hr);
    }
    // The column writer's own rewrite tells the frame when it changed a line (0: lines
    // rewritten, 1: every cell held its value).
    if (g_HostSettings.m_bCsvKeepNumOfColSame)
        KeepColumnCountSame(doc, m_pFillFrame);
    return hr;
}

int CViewCore::FillCsvRow(const CSV& mode, CPointU pos, int64_t far, bool forward, bool copy,
                          const std::vector<std::u16string>& examples, const std::u16string& prefix,
                          const std::u16string& suffix, int64_t next, int64_t step, int32_t width)
{
    CDocCore& doc = *m_pDoc;
    const int64_t line = pos.y;
    CStrLine* rec = nullptr;
    if (const int got = FillLine(doc, line, rec))
        return got;
    const int32_t lineLen = rec->GetLength();
    const std::u16string lineText = rec->GetCString(&doc);
    const int64_t lastCell = CsvCountSeparators(&mode, lineText.c_str(), int32_t(lineText.size()));
    const int64_t cells = (forward ? far - pos.x : pos.x - far) + 1;
    if (!copy && !SeriesFits(next, cells, step))
        return FillBadArgument;
    // A rightward fill past the line's last cell appends separators and values: every new
    // cell adds at least the separator.
    const int64_t newCells = forward ? std::max<int64_t>(far - lastCell, 0) : 0;
    const int64_t sepLen = std::max<int32_t>(mode.m_nDelimiterLen, 1);
    if (newCells > (int64_t(INT32_MAX) - lineLen) / sepLen)
        return FillBadArgument;
    if (GrowsPastLongestLine(lineLen, lineLen + newCells * sepLen))
        return FillLineTooLong;

    // The examples were read as the cells store them: prefix and suffix are stored text,
    // and only the number can bring a separator in. A quoting mode quotes a series whose
    // text can need it (tested once), unless the cell was read with its quotes; an escape
    // mode escapes a separator the number holds; a plain mode writes the text as it is.
    const ECsvKind kind = CsvKindOf(mode);
    const bool quoteSeries = !copy && kind == ECsvKind::Quote &&
                             RowValueNeedsQuoting(mode, prefix + u"-0123456789" + suffix) &&
                             !(!prefix.empty() && prefix[0] == mode.m_chQ);
    const bool escapeNumber = !copy && kind == ECsvKind::Escape && NumberMayHoldSeparator(mode);
    const int64_t n = int64_t(examples.size());
    const int64_t turn = copy && !forward ? (n - cells % n) % n : 0;
    const auto value = [&](int64_t k) {
        if (copy)
            return CopyValue(examples, turn, k);
        int64_t v = 0;
        AutoFillSeriesValue(next, k, step, v);
        std::u16string number = AutoFillFormatValue(v, width);
        std::u16string text = prefix + number + suffix;
        // The number is escaped only when the value does not read back as one cell as it
        // is (a prefix ending in an escaping backslash escapes the number's sign already),
        // as the column writer does.
        if (escapeNumber && !StoredCellHeld(mode, text.data(), int64_t(text.size()))) {
            text = prefix;
            AppendQuotedCell(mode, number.data(), int64_t(number.size()), text);
            text += suffix;
        }
        return quoteSeries ? QuoteCellText(text.c_str(), 0, mode.m_szDelimiter, mode.m_chQ) : text;
    };

    // Every value must read back as the one cell it is written as, before anything is
    // written: a cell a separator follows as a whole cell, the line's last cell without a
    // separator in it (an escape mode holds a value ending in a backslash there, not
    // before a separator; a plain mode cannot hold a number that makes a separator).
    const int64_t lastAfter = std::max(lastCell, forward ? far : lastCell);
    const int64_t existingEnd = forward ? std::min(far, lastCell) : far;
    const int64_t existing = forward ? std::max<int64_t>(existingEnd - pos.x + 1, 0) : cells;
    for (int64_t j = 0; j < cells; ++j) {
        const int64_t column = forward ? pos.x + j : pos.x - j;
        const std::u16string v = value(j);
        if (int64_t(v.size()) > int64_t(INT32_MAX))
            return FillBadArgument;
        const bool held = column < lastAfter ? StoredCellHeld(mode, v.data(), int64_t(v.size()))
                                             : CsvCountSeparators(&mode, v.data(), int32_t(v.size())) == 0;
        if (!held)
            return E_FILL_CELL_NOT_HELD;
    }
    // The cells written in place (those the line holds, and for a leftward fill those
    // beyond its end, which the write pads), as one edit of the line read once. A column
    // the cell writer refuses ends the run before it: the cells before it are written (the
    // cell writer's test seam, read here as ReplaceCellText reads it, so that one fill
    // meets it on either road).
    const int64_t refused = doc.m_nReplaceCellFaultColumnForTest;
    int64_t written = existing;
    for (int64_t j = 0; j < existing; ++j)
        if ((forward ? pos.x + j : pos.x - j) == refused) {
            written = j;
            break;
        }
    CRowEdit edit;
    if (written > 0) {
        const int64_t lo = forward ? pos.x : pos.x - (written - 1);
        const int64_t hi = forward ? pos.x + (written - 1) : pos.x;
        edit = RowEditOf(doc, mode, line, lineText, lo, hi, [&](int64_t column) {
            return value(forward ? column - pos.x : pos.x - column);
        });
    }
    // The line's length once the cells that exist hold their values.
    const int64_t grown = lineLen - (edit.oldEnd - edit.from) + int64_t(edit.text.size());
    if (GrowsPastLongestLine(lineLen, grown))
        return FillLineTooLong;

    // The text appended after the last cell, built before anything is written.
    std::u16string tail;
    for (int64_t column = lastCell + 1; column <= lastCell + newCells; ++column) {
        // Columns between the line's last cell and the destination stay empty.
        tail.append(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
        if (column >= pos.x)
            tail += value(column - pos.x);
        if (GrowsPastLongestLine(lineLen, grown + int64_t(tail.size())))
            return FillLineTooLong;
    }

    const size_t columnsBefore = doc.m_anSepPos.size();
    const uint8_t endBefore = rec->GetLineEnd();
    const CCellPos *entries = nullptr, *entriesEnd = nullptr;
    CellEndRun(&doc, line, entries, entriesEnd);
    if (entries == entriesEnd) {
        if (written > 0)
            ApplyRowEdit(doc, *rec, line, lineText, edit);
    } else {
        // Cell ends an edit left on the line move with each cell's change: one at a time.
        for (int64_t k = 0; k < written; ++k)
            if (ov::Failed(doc.ReplaceCellText({forward ? pos.x + k : pos.x - k, line}, value(k), true, true)))
                return FillFailed;
    }
    if (written < existing)
        return FillFailed;
    if (existing > 0) {
        // The line the cells were written into, against the text it held.
        rec = doc.GetStrLine(line);
        if (!rec)
            return FillFailed;
        const char16_t* now = rec->GetText();
        const int32_t nowLen = rec->GetLength();
        NoteChange(m_pFillFrame, nowLen != int32_t(lineText.size()) || rec->GetLineEnd() != endBefore ||
                                     (nowLen > 0 && (!now || !std::equal(lineText.begin(), lineText.end(), now))));
    }
    NoteChange(m_pFillFrame, !tail.empty());
    if (!tail.empty()) {
        rec = doc.GetStrLine(line);
        if (!rec)
            return FillFailed;
        CPointU at{rec->GetLength(), line};
        rec->InsertStringFast(&doc, at, tail, 0, true);
        doc.SetModifiedFlag(true);
    }
    AfterLineFill(doc, line, columnsBefore, m_pFillFrame);
    return 0;
}

int CViewCore::FillPlainBox(IViewCoreHooks& hooks, int64_t far, bool forward, bool copy,
                            const std::vector<std::u16string>& examples, const std::u16string& prefix,
                            const std::u16string& suffix, int64_t next, int64_t step, int32_t width)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const auto viewColumn = [&](CPointU at) { return int32_t(doc.LogicalToView(at, false, d.m_bBox != 0).x); };
    // The box's view columns, taken before lines are added or the end moves.
    int32_t left = 0, right = 0;
    if (d.m_bSel) {
        CPointU top, bottom;
        GetSelTopBottom(top, bottom, false);
        left = int32_t(std::min(top.x, bottom.x));
        right = int32_t(std::max(top.x, bottom.x));
    } else {
        left = right = viewColumn(GetLogicalTopBottomOrCaret(true, nullptr));
    }
    // A box corner keeps its view column on a line too short for it (a virtual position).
    const auto boxPos = [&](int64_t line, int32_t column) {
        int32_t from = 0, to = 0;
        doc.GetSelBoxSub(line, column, column, &from, &to, true);
        return CPointU{from, line};
    };
    const int32_t endColumn = d.m_bSel ? viewColumn(d.m_ptSelEnd) : left;

    // A series is checked before anything changes, over the most rows the grown strip can
    // have (lines a filter hides only make it shorter, and a shorter run stays in range).
    if (!copy) {
        int64_t top = 0, bottom = 0;
        if (HasSels()) {
            top = Sels()->back().m_nStartLine;
            bottom = Sels()->front().m_nEndLine;
        } else {
            const CPointU a = d.m_bSel ? d.m_ptSelStart : d.m_ptLogicalCaret;
            const CPointU b = d.m_bSel ? d.m_ptSelEnd : d.m_ptLogicalCaret;
            top = std::min(a.y, b.y);
            bottom = std::max(a.y, b.y);
        }
        const int64_t most = (forward ? far - top : bottom - far) + 1;
        int64_t first = 0;
        if (!AutoFillSeriesValue(next, -int64_t(examples.size()), step, first) || step == INT64_MIN ||
            !SeriesFits(first, most, step))
            return FillBadArgument;
    }

    // Grow the document so that line far exists.
    const int64_t lines = doc.GetLineCount();
    if (far >= lines) {
        const std::u16string feeds(size_t(far - lines + 1), u'\n');
        const ov::HRESULT added = FillAddLinesBelow(doc, feeds);
        if (ov::Failed(added))
            return added;
        NoteChange(m_pFillFrame, true);
        if (d.m_bSel)
            d.m_ptSelEnd = boxPos(d.m_ptSelEnd.y, endColumn);
    }

    int64_t sourceRows = 0;
    int64_t sourceTop = 0, sourceBottom = 0;
    CPointU boxAnchor{0, 0};
    int32_t anchorColumn = left;
    bool ownRows = false;  // the rows were made here from the box's columns
    int32_t movingColumn = left;
    if (HasSels()) {
        std::vector<CSel>& sels = *Sels();
        sourceRows = int64_t(sels.size());
        sourceTop = sels.back().m_nStartLine;
        sourceBottom = sels.front().m_nEndLine;
        const bool filtered = doc.IsFilterApplied();
        const auto makeSel = [&](int64_t line) {
            int32_t from = 0, to = 0;
            doc.GetSelBoxSub(line, left, right, &from, &to, false);
            return MakeSel({from, line}, {std::max(from, to), line}, {std::max(from, to), line});
        };
        std::vector<CSel> added;
        if (forward) {
            // Stored in descending line order: the new lower ones go to the front.
            for (int64_t line = far; line > sels.front().m_nEndLine; --line)
                if (!filtered || !doc.IsHiddenLine(line))
                    added.push_back(makeSel(line));
            sels.insert(sels.begin(), added.begin(), added.end());
        } else {
            for (int64_t line = sels.back().m_nStartLine - 1; line >= far; --line)
                if (!filtered || !doc.IsHiddenLine(line))
                    added.push_back(makeSel(line));
            sels.insert(sels.end(), added.begin(), added.end());
        }
        d.m_bSel = 1;
    } else {
        // The anchor keeps its view column and stands on the source's line away from the
        // fill; the selection end keeps its view column and moves to the far line.
        const CPointU a = d.m_bSel ? d.m_ptSelStart : d.m_ptLogicalCaret;
        const CPointU b = d.m_bSel ? d.m_ptSelEnd : d.m_ptLogicalCaret;
        sourceTop = std::min(a.y, b.y);
        sourceBottom = std::max(a.y, b.y);
        // The source's rows are those the filter shows: their examples were read.
        const bool filtered = doc.IsFilterApplied();
        const auto shown = [&](int64_t line) { return !filtered || !doc.IsHiddenLine(line); };
        sourceRows = 0;
        for (int64_t line = sourceTop; line <= sourceBottom; ++line)
            sourceRows += shown(line) ? 1 : 0;
        // A far line the filter hides is not written: the box grows to the nearest line
        // shown on the way there (nothing is filled when every line beyond the source is
        // hidden), so that its end never lies on a hidden line.
        const int64_t edge = forward ? sourceBottom : sourceTop;
        while (far != edge && !shown(far))
            far += forward ? -1 : 1;
        if (far == edge)
            return FillNothing;
        anchorColumn = viewColumn(a);
        const int64_t anchorLine = forward ? sourceTop : sourceBottom;
        const CPointU anchor = a.y == anchorLine ? a : boxPos(anchorLine, anchorColumn);
        movingColumn = d.m_bSel ? viewColumn(b) : left;
        boxAnchor = anchor;
        d.m_ptSelStart = anchor;
        d.m_ptSelEnd = boxPos(far, movingColumn);
        d.m_ptLogicalCaret = d.m_ptSelEnd;
        d.m_bSel = 1;
        d.m_bBox = 1;
        // A corner whose line cannot place it at the box's view column (inside a wide
        // character, or in the room a column layout leaves before a separator) would give
        // box replace a narrower box: the rows then get the box's own columns, one
        // selection a row.
        // A box over lines the filter hides would write them (and take the examples out of
        // their turn): its rows are then the lines shown, one selection a row, too.
        const int32_t anchorAt = viewColumn(d.m_ptSelStart), endAt = viewColumn(d.m_ptSelEnd);
        const bool cornersHold = std::min(anchorAt, endAt) == left && std::max(anchorAt, endAt) == right;
        bool overHidden = false;
        for (int64_t line = std::min(anchor.y, far); filtered && !overHidden && line <= std::max(anchor.y, far); ++line)
            overHidden = !shown(line);
        if (!cornersHold || overHidden) {
            auto sels = std::make_unique<std::vector<CSel>>();
            for (int64_t line = std::max(anchor.y, far); line >= std::min(anchor.y, far); --line) {
                if (!shown(line))
                    continue;
                int32_t from = 0, to = 0;
                doc.GetSelBoxSub(line, left, right, &from, &to, false);
                // A line that ends before the box's column gets its row there (in virtual
                // space, padded with spaces when written), as the box itself would.
                if (from >= doc.GetLineLength(line, true) && viewColumn({from, line}) < left)
                    doc.GetSelBoxSub(line, left, right, &from, &to, true);
                sels->push_back(MakeSel({from, line}, {std::max(from, to), line}, {std::max(from, to), line}));
            }
            DeleteSelArray();
            d.m_pSelArray = sels.release();
            d.m_bBox = 0;
            ownRows = true;
        } else if (g_HostSettings.m_bEnableMultiSel) {
            // Box replace would make the multi-selection itself; made here, its rows are
            // known before the values are chosen.
            const ov::HRESULT made = SetSelArrayCore(hooks, true);
            if (made < 0)
                return made;
        }
    }
    // Rows made here from the box's columns give way to the box selection again over the
    // grown rows on every way out: a refusal, out of memory and the end alike.
    const auto giveBoxBack = [&] {
        if (!ownRows || g_HostSettings.m_bEnableMultiSel)
            return;
        ownRows = false;
        DeleteSelArray();
        d.m_bSel = 1;
        d.m_bBox = 1;
        d.m_ptSelStart = boxAnchor;
        d.m_ptSelEnd = CPointU{0, far};
        auto end = [&] { d.m_ptSelEnd = boxPos(far, movingColumn); };
        ov::CallCatchNoMemory(end);
        d.m_ptLogicalCaret = d.m_ptSelEnd;
    };
    const CAtExit<decltype(giveBoxBack)> boxBack{giveBoxBack};
    const int64_t rows = HasSels() ? int64_t(Sels()->size()) : std::abs(d.m_ptSelEnd.y - d.m_ptSelStart.y) + 1;
    const int64_t n = int64_t(examples.size());

    // No row may make its line longer than the longest line a document holds: box replace
    // measures every row's line (what stays, the padding, the text) against its limit before
    // it writes any, and refuses in words; the limit is held at the longest line for the fill.
    const int64_t boxLimit = m_tuning.m_nMaxBoxTextUnits;
    m_tuning.m_nMaxBoxTextUnits = std::min(boxLimit, FillLongestLine());
    const auto limitBack = [&]() noexcept { m_tuning.m_nMaxBoxTextUnits = boxLimit; };
    const CAtExit<decltype(limitBack)> boxLimitBack{limitBack};
    int status;
    if (!copy) {
        // Only the rows beyond the source are numbered: a source row keeps its own text (a
        // number written "+5" or "x+" would come back as "5" or "x0"). The row next to the
        // source takes next, every row further on continuing by the step.
        const auto beyond = [&](int64_t line) { return forward ? line > sourceBottom : line < sourceTop; };
        std::vector<CSel> whole;
        int64_t dest = 0;
        if (HasSels()) {
            whole = *Sels();
            std::vector<CSel> only;
            for (const CSel& sel : whole)
                if (beyond(sel.m_nStartLine))
                    only.push_back(sel);
            dest = int64_t(only.size());
            *Sels() = std::move(only);
        } else {
            const int64_t firstDest = forward ? sourceBottom + 1 : sourceTop - 1;
            d.m_ptSelStart = boxPos(firstDest, anchorColumn);
            dest = std::abs(far - firstDest) + 1;
        }
        // The whole selection comes back on every way out, out of memory included, without
        // allocating: the destination rows as the replace left them go back into their
        // places in the whole (descending line order: the rows below the source first).
        const size_t destRows = size_t(dest);
        const CPointU farEnd = d.m_ptSelEnd;
        bool restored = false;
        const auto restore = [&]() noexcept {
            if (restored)
                return;
            restored = true;
            if (whole.empty()) {
                // Box replace leaves its box from the numbered rows' top-left to their
                // bottom-right: the end goes back to the far line with its own column, where
                // the box grew to (the text before the box's column is unchanged there), so
                // that source and filled rows are selected together, each corner on its side.
                d.m_ptSelEnd = farEnd;
                d.m_ptLogicalCaret = farEnd;
                d.m_ptSelStart = boxAnchor;
                return;
            }
            std::vector<CSel>* now = Sels();
            if (!now)
                return;
            if (now->size() == destRows) {
                const size_t at = forward ? 0 : whole.size() - destRows;
                std::copy(now->begin(), now->end(), whole.begin() + ptrdiff_t(at));
            }
            now->swap(whole);
        };
        const CAtExit<decltype(restore)> selectionBack{restore};
        int64_t top = next, by = step;
        if (!forward) {
            if (step == INT64_MIN || !AutoFillSeriesValue(next, dest - 1, step, top))
                return FillBadArgument;
            by = -step;
        }
        if (dest < 1 || !SeriesFits(top, dest, by))
            return dest < 1 ? 0 : FillBadArgument;
        const std::vector<std::u16string> sides{prefix, suffix};
        status = 0;
        status = ReplaceBoxStrArrayCore(hooks, &sides, top, by, width, 10, 0, false, -1, 3, false, false, 0, true);
        restore();
    } else {
        std::vector<std::u16string> list(examples);
        const int64_t dest = std::max<int64_t>(rows - sourceRows, 0);
        if (!forward && n > 1) {
            // Upward: from the far row the destination repeats the source in its own
            // top-to-bottom order (the examples reversed); the source rows keep theirs.
            std::vector<std::u16string> topDown(examples.rbegin(), examples.rend());
            list.clear();
            list.reserve(size_t(dest + n));
            for (int64_t i = 0; i < dest; ++i)
                list.push_back(topDown[size_t(i % n)]);
            list.insert(list.end(), topDown.begin(), topDown.end());
        }
        status = ReplaceBoxStrArrayCore(hooks, &list, 0, 0, 0, 0, 0, false, -1, 3, false, false, 0, true);
    }
    giveBoxBack();
    // Box replace told the frame of a row whose text it changed.
    if (g_HostSettings.m_bCsvKeepNumOfColSame && doc.m_nCsvMode != 0)
        KeepColumnCountSame(doc, m_pFillFrame);
    return status;
}

int CViewCore::FillPlainLine(CPointU pos, int64_t far, bool forward, bool copy,
                             const std::vector<std::u16string>& examples, const std::u16string& prefix,
                             const std::u16string& suffix, int64_t next, int64_t step, int32_t width)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const int64_t line = pos.y;
    CStrLine* rec = nullptr;
    if (const int got = FillLine(doc, line, rec))
        return got;
    const int64_t lineLen = rec->GetLength();
    const int64_t leftColumn = forward ? pos.x : far;
    const int64_t rightColumn = forward ? far : pos.x;
    const int64_t columns = rightColumn - leftColumn + 1;
    if (columns > int64_t(INT32_MAX) - lineLen || rightColumn >= INT32_MAX)
        return FillBadArgument;

    // Items in turn until the text holds the destination's width in characters: appended
    // for a rightward fill, put in front for a leftward one (counted first, then written
    // from the last to the first).
    const int64_t n = int64_t(examples.size());
    std::u16string item;
    const auto itemAt = [&](int64_t k) {
        if (copy)
            return examples[size_t(k % n)].size();
        int64_t v = 0;
        AutoFillSeriesValue(next, k, step, v);
        item = SeriesText(prefix, v, width, suffix);
        return item.size();
    };
    int64_t items = 0, units = 0;
    for (; units < columns; ++items) {
        int64_t v = 0;
        if (!copy && !AutoFillSeriesValue(next, items, step, v))
            return FillBadArgument;
        units += int64_t(itemAt(items));
    }
    // The cut to the destination's width keeps at least about half the units (a tab aside,
    // no character is wider than two columns): a text far too long is never built.
    if (GrowsPastLongestLine(lineLen, units / 2))
        return FillLineTooLong;
    std::u16string text;
    text.reserve(size_t(units));
    for (int64_t i = 0; i < items; ++i) {
        const int64_t k = forward ? i : items - 1 - i;
        itemAt(k);
        text += copy ? examples[size_t(k % n)] : item;
    }
    if (forward) {
        const int64_t cut = NextRetPosUnicode(&doc, text.data(), text.data() + text.size(), int32_t(columns), 0, nullptr, 0, line);
        text.resize(size_t(std::clamp<int64_t>(cut, 0, int64_t(text.size()))));
    } else {
        // Characters leave the front until the rest fits the width: the front run of the
        // excess columns goes, a wide character straddling its end with it.
        const int64_t excess = DisplayWidth(doc, text, line) - columns;
        if (excess > 0) {
            const int64_t cut = NextRetPosUnicode(&doc, text.data(), text.data() + text.size(), int32_t(excess), 2, nullptr, 0, line);
            text.erase(0, size_t(std::clamp<int64_t>(cut, 0, int64_t(text.size()))));
        }
    }

    int32_t from = 0, to = 0;
    doc.GetSelBoxSub(line, int32_t(leftColumn), int32_t(rightColumn + 1), &from, &to, false);
    from = int32_t(std::clamp<int64_t>(from, 0, lineLen));
    to = int32_t(std::clamp<int64_t>(to, from, lineLen));
    if (GrowsPastLongestLine(lineLen, lineLen - (to - from) + int64_t(text.size())))
        return FillLineTooLong;
    const size_t columnsBefore = doc.m_anSepPos.size();
    // The units the text takes the place of, against the text: only what differs is
    // written, so that the other views' points on the units that stay keep their place
    // (a row that reads the same is not written at all).
    const std::u16string old = rec->GetCString(&doc).substr(size_t(from), size_t(to - from));
    const CDifferingMiddle middle = DifferingMiddle(old, text);
    NoteChange(m_pFillFrame, old != text);
    const CPointU start{from, line};
    if (old != text) {
        const CPointU at{from + int64_t(middle.head), line};
        if (middle.oldUnits > 0) {
            CPointU cut = at;
            const ov::HRESULT removed =
                doc.DeleteStringLogicalSub(cut, {at.x + int64_t(middle.oldUnits), line}, false, 0);
            if (ov::Failed(removed))
                return removed;
        }
        rec = doc.GetStrLine(line);
        if (!rec)
            return FillFailed;
        CPointU put = at;
        if (middle.newUnits > 0)
            rec->InsertStringFast(&doc, put, std::u16string_view(text).substr(middle.head, middle.newUnits), 0, true);
        doc.SetModifiedFlag(true);
    }
    const CPointU end{from + int64_t(text.size()), line};
    d.m_bSel = 1;
    d.m_bBox = 0;
    d.m_ptSelStart = forward ? start : end;
    d.m_ptSelEnd = forward ? end : start;
    d.m_ptLogicalCaret = d.m_ptSelEnd;
    AfterLineFill(doc, line, columnsBefore, m_pFillFrame);
    return 0;
}
