// The pane's status-bar fields: position, character code, line ends, selected characters,
// words, lines and columns, the average and sum of the selected numbers, the separated-
// values mode, bookmarks and the selection mode. Fields that are expensive on large
// selections show a placeholder until the user clicks them.

#include "core/view/basic_view_status.h"

#include "core/document/cells/sum_cells.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/layout/column_measure.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/doc_string.h"
#include "core/runtime/host/locale/status_text.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"
#include "core/view/status_char_code.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Status field codes of the window.
enum : int {
    // These values reach GetStatusText as its code argument. A field has to be listed both in the
    // switch there and in the one in StatusField: missing from the first it is refused, missing
    // from the second it stays empty.
    FieldPosition = 2,
    FieldCharCode = 3,
    FieldLineEnds = 8,
    FieldChars = 9,
    FieldWords = 10,
    FieldLines = 11,
    FieldColumns = 12,
    FieldAverage = 13,
    FieldSum = 14,
    FieldCsvMode = 16,
    FieldBookmarks = 17,
    FieldSelMode = 20,
};

// String numbers of the status texts.
enum : unsigned {
    // StrChars, StrWords, StrLines, StrBookmarks, StrColumns, StrAverage, StrSum and the two
    // position strings are patterns that FormatStatusStringId fills; the others are shown or
    // joined as they are loaded.
    StrChars = 153,
    StrWords = 169,
    StrLines = 290,
    StrBookmarks = 434,
    StrLineEndsTitle = 551,
    StrNotComputed = 711,
    StrColumns = 977,
    StrAverage = 979,
    StrSum = 980,
    StrLineSel = 1169,
    StrBoxSel = 1170,
    StrCrLf = 1231,
    StrCr = 1232,
    StrLf = 1233,
    StrMixed = 1236,
    StrPosition = 2567,
    StrPagePosition = 2585,
    StrCsvModes = 4472,
};

// The loaded text and its closing zero must both fit in this many units, since LoadStatusString
// reads the buffer up to that zero.
constexpr int StatusStringUnits = 260;
/// The character code reads at most this many units from the caret (a cluster and its marks).
constexpr int64_t StatusCharCodeUnits = 256;
/// Beyond this many lines the expensive fields wait for a click.
constexpr int64_t StatusLinesMost = 4096;
/// Lines this long or longer make the expensive fields wait for a click.
constexpr int64_t StatusLineLengthLimit = 999936;

}  // namespace

namespace ov {

int64_t CountShownLines(const CDocCore* doc, int64_t first, int64_t end)
{
    // Both ends are cut to the document first, so a caller may pass an end past the last line; a
    // range left empty by the cut counts 0.
    first = std::max<int64_t>(first, 0);
    end = std::min<int64_t>(end, doc->GetLineCount());
    if (first >= end)
        return 0;
    // The iterator walks the records in step with y. Where it has no current record, that line is
    // looked up by its number instead, so the two must not drift apart: Next is called once for
    // each record taken from it.
    CStrLineArray::CIterator it;
    it.Init(doc->m_aLines, first, end, 1, first, true);
    int64_t shown = 0;
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec;
        if (it.m_pCur) {
            rec = reinterpret_cast<const CStrLine*>(it.m_pCur);
            it.Next();
        } else {
            rec = doc->RecordAt(y);
        }
        // A line without a record counts as not shown.
        shown += rec && !(rec->m_byFlags & LINE_HIDDEN);
    }
    return shown;
}

std::u16string LoadStatusString(unsigned id)
{
    char16_t buffer[StatusStringUnits];
    LoadDocString(id, buffer, StatusStringUnits);
    return std::u16string(buffer);
}

// The texts go on as a pointer and a count into the caller's list, which lives until the calling
// expression ends; the formatted string must therefore be built within this call.
std::u16string FormatStatusStringId(unsigned id, std::initializer_list<std::u16string> texts)
{
    return FormatStatusString(LoadStatusString(id), texts.begin(), texts.size());
}

// Returns a copy of the whole line, or an empty string for a line out of range, without text or of
// length 0; the caller cannot tell these cases apart.
std::u16string GetLineCString(CDocCore* doc, int64_t line)
{
    if (line < 0 || line >= doc->GetLineCount())
        return {};
    // The lock covers the lookup and the copy: the returned string is built before the lock is
    // released, so no pointer into the line array outlives it.
    ov::CCriticalSectionLock lock(doc->m_aLines.m_cs);
    const CStrLine* rec = doc->GetStrLine(line);
    if (!rec || !rec->GetText() || rec->GetLength() <= 0)
        return {};
    return std::u16string(rec->GetText(), size_t(rec->GetLength()));
}

// Copies at most `most` units of the line beginning at `from`. For a line of 10 units, from 8 and
// most 256 give the last 2 units; from 10 gives an empty string, as does a line out of range.
std::u16string LineUnitsFrom(CDocCore* doc, int64_t line, int64_t from, int64_t most)
{
    if (line < 0 || line >= doc->GetLineCount() || from < 0 || most <= 0)
        return {};
    ov::CCriticalSectionLock lock(doc->m_aLines.m_cs);
    const CStrLine* rec = doc->GetStrLine(line);
    if (!rec || !rec->GetText() || rec->GetLength() <= from)
        return {};
    const int64_t n = std::min<int64_t>(rec->GetLength() - from, most);
    return std::u16string(rec->GetText() + from, size_t(n));
}

// Decides whether the character, word, average and sum fields are worked out at once or show the
// placeholder. A click overrides both limits.
bool CBasicView::CanComputeSelectionStatus(bool clicked) const
{
    if (clicked)
        return true;
    // The length test looks at the longest line known for the whole document, not for the
    // selection, so one huge line defers these fields even when a short line is selected. A
    // selection of 4096 lines is still computed, one of 4097 waits.
    const int64_t longest = std::max<int64_t>(m_pDoc->m_nLongestLine, m_pDoc->m_nMaxLineLength);
    return GetNumOfLinesSelected() <= StatusLinesMost && longest < StatusLineLengthLimit;
}

// Returns false just for a code it does not know. True with an empty text means the field is known
// but has nothing to show, which covers invalid positions, failed counts and lack of memory.
bool CBasicView::GetStatusText(int code, std::u16string& text, bool clicked)
{
    text.clear();
    switch (code) {
    case FieldPosition:
    case FieldCharCode:
    case FieldLineEnds:
    case FieldChars:
    case FieldWords:
    case FieldLines:
    case FieldColumns:
    case FieldAverage:
    case FieldSum:
    case FieldCsvMode:
    case FieldBookmarks:
    case FieldSelMode:
        break;
    default:
        return false;
    }
    // Texts and counts may run out of memory on a huge document: the field stays empty.
    auto run = [&] { StatusField(code, text, clicked); };
    // Memory can run out in two ways here: CallCatchNoMemory reports it by returning false, or
    // bad_alloc gets through to the handler. Both clear the text, because StatusField may have
    // written part of it by then.
    try {
        if (!CallCatchNoMemory(run))
            text.clear();
    } catch (const std::bad_alloc&) {
        text.clear();
    }
    return true;
}

// Tells whether the caret names a line that can be shown. It fails for a document without lines,
// for a filter that leaves no view line, and for a caret line at or past the logical line count.
bool CBasicView::StatusPositionValid() const
{
    const CDocCore& doc = *m_pDoc;
    if (doc.GetLineCount() < 1)
        return false;
    if (doc.IsFilterApplied() && doc.m_nViewLines.load(std::memory_order_relaxed) < 1)
        return false;
    return m_ViewData.m_ptLogicalCaret.y < doc.GetLogicalLines();
}

// Fills one field. The text arrives empty from GetStatusText, so each early return below leaves
// the field blank; exceptions for lack of memory are left to that caller.
void CBasicView::StatusField(int code, std::u16string& text, bool clicked)
{
    CBasicDoc& doc = *m_pDoc;
    const CViewData& v = m_ViewData;
    const CNumberLocale locale = doc.FrameNumberLocale();
    const auto grouped = [&](int64_t n) { return FormatNumberGrouped(n, locale); };
    switch (code) {
    case FieldPosition:
        if (StatusPositionValid())
            text = StatusPositionText();
        return;
    case FieldCharCode:
        // A multi-selection has no single character to describe, so the field stays blank for it.
        if (StatusPositionValid() && !(v.m_bSel && v.m_pSelArray))
            text = StatusCharCode();
        return;
    case FieldLineEnds: {
        if (doc.GetLineCount() < 1)
            return;
        // The line-end kind belongs to the whole document, so the limit is tested against its line
        // count and not against the selection as in CanComputeSelectionStatus.
        if (!clicked && doc.GetLogicalLines() > StatusLinesMost) {
            text = LoadStatusString(StrLineEndsTitle) + u": " + LoadStatusString(StrNotComputed);
            return;
        }
        // 254 leaves the field blank, and a value with no case of its own is shown as CR LF.
        switch (doc.GetDocReturnType()) {
        case 1:
            text = LoadStatusString(StrCr);
            break;
        case 2:
            text = LoadStatusString(StrLf);
            break;
        case 255:
            text = LoadStatusString(StrMixed);
            break;
        case 254:
            break;
        default:
            text = LoadStatusString(StrCrLf);
            break;
        }
        return;
    }
    case FieldChars:
    case FieldWords: {
        if (!StatusPositionValid())
            return;
        const unsigned entry = code == FieldChars ? StrChars : StrWords;
        int64_t count = 0;
        // Without a selection the count stays 0 and the field shows 0, not a blank.
        if (HasSelection()) {
            if (!CanComputeSelectionStatus(clicked)) {
                text = FormatStatusStringId(entry, {LoadStatusString(StrNotComputed)});
                return;
            }
            if (code == FieldWords) {
                count = CountSelectedWords();
                if (count < 0)
                    return;  // a line could not be read: no value to show
            } else {
                count = GetSelStringBufCore(nullptr, 0, nullptr, false, 0, true, false, false);
                if (count < 1)
                    return;  // the count failed: no value to show
                // The result is one more than the number of characters: 1 means an empty selection
                // and shows 0, 6 shows 5. That is why a result below 1 can stand for failure
                // above.
                --count;
            }
        }
        text = FormatStatusStringId(entry, {grouped(count)});
        return;
    }
    case FieldLines:
        if (StatusPositionValid())
            text = StatusLinesText(clicked);
        return;
    case FieldColumns: {
        // A document without lines shows zero of zero too.
        int32_t first = -1, last = -1;
        if (doc.GetLineCount() > 0 && doc.m_nCsvMode && GetSelectedColumnRangeCore(first, last) && first >= 0 && last >= 0) {
            // The range may come back in either direction, so the distance is taken without its
            // sign: first 5 and last 2 make 4 columns.
            const int64_t columns = int64_t(std::abs(int64_t(last) - first)) + 1;
            text = FormatStatusStringId(StrColumns, {grouped(columns), grouped(int64_t(doc.m_anSepPos.size()))});
        } else {
            text = FormatStatusStringId(StrColumns, {u"0", u"0"});
        }
        return;
    }
    case FieldAverage:
    case FieldSum:
        text = StatusNumbersText(code == FieldSum, clicked);
        return;
    case FieldCsvMode: {
        const CSV* mode = doc.m_nCsvMode ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
        if (mode) {
            text = mode->m_szName;
        } else {
            text = LoadStatusString(StrCsvModes);
            // Without a mode in use the field shows what follows the first line feed of the loaded
            // string; a string without a line feed is shown whole.
            const size_t lf = text.find(u'\n');
            if (lf != std::u16string::npos)
                text.erase(0, lf + 1);
        }
        return;
    }
    case FieldBookmarks:
        text = FormatStatusStringId(StrBookmarks, {grouped(doc.m_nBookmarks.load(std::memory_order_relaxed))});
        return;
    case FieldSelMode:
        // The box flag is tested first, so a selection with both flags set is shown as a box.
        if (v.m_bBox)
            text = LoadStatusString(StrBoxSel);
        else if (v.m_bLine)
            text = LoadStatusString(StrLineSel);
        return;
    default:
        return;
    }
}

// Builds the position text. Mode 0 takes line and column from the view caret; the other modes take
// the logical line and measure the text before the caret: mode 1 by string width, mode 2 by code
// points, the rest by text width with the document's layout. An empty result means the line could
// not be read.
std::u16string CBasicView::StatusPositionText()
{
    CBasicDoc& doc = *m_pDoc;
    const CViewData& v = m_ViewData;
    const CCustomizeInfo* props = doc.m_pConfig ? &doc.m_pConfig->m_CustomizeInfo : nullptr;
    const CPointU caret = v.m_ptLogicalCaret;
    uint8_t mode = props ? props->m_bShowLogicalLine : 1;
    int64_t line = caret.y;
    int64_t column = caret.x;
    // Outside the separated-values mode, a line that has no tab is measured through mode 3, and so
    // by the default case below.
    if (mode == 1 && doc.m_nCsvMode == 0 && !LineMayHaveTab(&doc, caret.y))
        mode = 3;
    if (mode == 0) {
        line = v.m_ptViewCaret.y;
        column = v.m_ptViewCaret.x;
    } else if (caret.x > 0) {
        // The caret line is measured where it lies (in memory, in the temporary line file or
        // in the file read in place), never copied whole nor kept loaded; a line that cannot
        // be read, or a file that changed under the read, leaves the field empty.
        if (caret.y < 0 || caret.y >= doc.GetLogicalLines())
            return {};
        CStrLine* rec = doc.RecordAt(caret.y);
        if (!rec)
            return {};
        // The watch has to start before the line is fetched and be checked after the last use of
        // its text; otherwise a change of the source file during the measure would go unnoticed
        // and a wrong column would be shown.
        const CSourceWatch watch(doc);
        CLineBuf buf;
        CStrPtrT<char16_t> lineText;
        TakeLineReadFailure();  // a cause noted before this read is none of its own
        rec->GetStrPtrBuf(&doc, lineText, buf);
        // A null pointer has two meanings: a line that truly has no text goes on with length 0,
        // while one whose text could not be had ends with a blank field.
        if (!lineText.m_p && !rec->HasNoText())
            return {};
        const int32_t len = lineText.m_p ? int32_t(lineText.m_nLen) : 0;
        const char16_t* text = lineText.m_p;
        // The caret may stand beyond the end of the line, so measuring stops at the units that
        // exist.
        const int32_t n = int32_t(std::min<int64_t>(caret.x, len));
        // A caret move on a huge line measures only from a place measured before.
        const int64_t kept = n == 0 ? -1 : KeptStatusColumn(mode, text, len, n, caret.y);
        // 255 selects the branch for a column already found by KeptStatusColumn; otherwise the
        // mode picks its own full measure.
        switch (kept >= 0 ? 255 : mode) {
        case 255:
            // The kept column covers the n units of text. Outside mode 2 each place beyond the
            // line's end adds one column: a line of 10 units that is 12 wide, with the caret at
            // 13, gives 12 + 3 = 15. Mode 2 adds nothing there.
            column = mode == 2 ? kept : kept + (caret.x - n);
            break;
        case 1:
            column = n == 0 ? 0
                            : (doc.IsSimpleLine(caret.y) ? GetStringWidth<false>(text, text + n)
                                                         : GetStringWidth<true>(text, text + n)) +
                                  (caret.x - n);
            break;
        case 2:
            column = doc.IsSimpleLine(caret.y) ? caret.x : n == 0 ? 0 : int64_t(Utf16Utf32Len(text, (unsigned long)n));
            break;
        default:
            column = n == 0 ? 0
                     : LineNeedsClusterWidth(&doc, caret.y)
                         ? GetTextWidth<true>(&doc, text, len, int32_t(caret.x), caret.y)
                         : GetTextWidth<false>(&doc, text, len, int32_t(caret.x), caret.y);
            break;
        }
        // The column is already computed here, but it is dropped if the source changed while the
        // text was being read.
        if (watch.Check() < 0)
            return {};
    } else {
        column = 0;
    }
    // Line and column are zero-based inside; this bit shows them that way, and without it one is
    // added to both. The page number gets its one regardless.
    const int64_t base = props && (props->m_byteShowLineNum & 0x02) ? 0 : 1;
    const CNumberLocale locale = doc.FrameNumberLocale();
    if (props && props->m_bShowPage && doc.m_nPageRows > 0) {
        int64_t inPage = 0;
        const int64_t page = ViewToPage(v.m_ptViewCaret.y, doc.m_nPageRows, inPage);
        // In mode 0 the line is counted within the page; in the other modes the logical line of
        // the document stays next to the page number.
        if (mode == 0)
            line = std::max<int64_t>(inPage, 0);
        return FormatStatusStringId(StrPagePosition, {FormatNumberGrouped(page + 1, locale),
                                                      FormatNumberGrouped(line + base, locale),
                                                      FormatNumberGrouped(column + base, locale)});
    }
    return FormatStatusStringId(StrPosition,
                                {FormatNumberGrouped(line + base, locale), FormatNumberGrouped(column + base, locale)});
}

// Gets the column after the first n units with the help of places measured earlier on the same
// line, or returns -1 when this line or mode is to be measured in full by StatusPositionText.
int64_t CBasicView::KeptStatusColumn(uint8_t mode, const char16_t* text, int32_t len, int32_t n, int64_t line)
{
    CBasicDoc& doc = *m_pDoc;
    // A simple line counts its units (no measure); cells and Markdown tables lay their columns
    // out by the widths of other lines, and a fixed-width font may count units: all of them
    // are counted as they were.
    if ((mode == 2 && doc.IsSimpleLine(line)) ||
        (mode == 3 && (doc.m_nCsvMode != 0 || doc.m_pMarkdown || g_bAssumeFixedWidthFont)))
        return -1;
    const bool cluster = mode == 1 ? !doc.IsSimpleLine(line) : mode == 3 ? LineNeedsClusterWidth(&doc, line) : true;
    const bool tabs = mode == 3 && LineMayHaveTab(&doc, line);
    // At least 1, because the measure divides by it. Without tabs it is 0, so that a changed tab
    // setting does not make the key of such a line differ.
    const int32_t tab = tabs ? std::max(doc.GetConfigTabSpace(), 1) : 0;
    // Whatever can alter a width must be part of this key, or a column measured under other
    // conditions would be taken for the current one: text changes, layout, tab size and the width
    // of ambiguous characters. Mode and the two flags share one byte: mode 3 with clusters and
    // tabs is 3 * 4 + 1 + 2 = 15.
    const CStatusColumnsKey key{&doc,
                                line,
                                doc.m_nModifyCount.load(std::memory_order_relaxed),
                                doc.m_nLayoutGeneration.load(std::memory_order_relaxed),
                                len,
                                uint8_t(mode * 4 + (cluster ? 1 : 0) + (tabs ? 2 : 0)),
                                tab,
                                g_bBasicAmbiguousWide};
    const auto width = [cluster](const char16_t* from, const char16_t* to) -> int64_t {
        return cluster ? GetStringWidth<true>(from, to) : GetStringWidth<false>(from, to);
    };
    // Takes the column where the span starts and returns the one where it ends. The start matters
    // for tabs, whose width depends on it.
    const CStatusColumnMeasure measure = [&](const char16_t* from, const char16_t* to, int64_t start) -> int64_t {
        if (mode == 2)
            return start + int64_t(Utf16Utf32Len(from, (unsigned long)(to - from)));
        if (!tabs)
            return start + width(from, to);
        int64_t column = start;
        for (;;) {
            const char16_t* t = std::find(from, to, u'\t');
            column += width(from, t);
            if (t == to)
                return column;
            // Moves to the next tab stop, by a full tab when already on one: with tab 4, column 5
            // becomes 5 - 1 + 4 = 8, and column 8 becomes 12.
            column = column - column % tab + tab;
            from = t + 1;
        }
    };
    // A span holding a tab cannot be taken back off a column: its width depends on where it
    // starts.
    const auto backward = [tabs](const char16_t* from, const char16_t* to) {
        return !tabs || std::find(from, to, u'\t') == to;
    };
    return m_StatusColumns.ColumnAt(key, text, n, measure, backward);
}

std::u16string CBasicView::StatusCharCode()
{
    CBasicDoc& doc = *m_pDoc;
    CPointU pos = m_ViewData.m_ptLogicalCaret;
    // With a single character selected the caret may stand after it, so the character is taken
    // from the top of the selection.
    const bool charMode = IsSelectedCharMode();
    if (charMode) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        pos = top;
    }
    // -2 gives no code, and -1 stands for a line end of two units, shown as 13 and 10. For
    // ordinary text the unit alone is not enough, since the character may continue in the units
    // after it, so the text is read again below.
    const int32_t unit = doc.WatchLogicalChar(pos);
    std::vector<uint32_t> points;
    size_t clusterUnits = 0;
    if (unit == -2) {
        return {};
    } else if (unit == -1) {
        points = {13, 10};
        clusterUnits = 2;
    } else if (unit == 0 || unit == 10 || unit == 13) {
        points = {uint32_t(unit)};
        clusterUnits = 1;
    } else {
        // Only the character at the caret is read: a bounded stretch from it (its cluster and
        // marks), never the whole line.
        const std::u16string line = LineUnitsFrom(&doc, pos.y, pos.x, StatusCharCodeUnits);
        if (line.empty())
            return {};
        const char16_t* p = line.data();
        const char16_t* end = line.data() + line.size();
        const char16_t* stop = NextCharCluster(p, end);
        // If no cluster end is found, the stop is set one code point ahead: two units for a
        // surrogate pair, else one. This keeps the loop below from running over nothing.
        if (!stop || stop <= p)
            stop = p + (IsHighSurrogateUnit(*p) && p + 1 < end && IsLowSurrogateUnit(p[1]) ? 2 : 1);
        clusterUnits = size_t(stop - p);
        for (const char16_t* q = p; q < stop;) {
            if (IsHighSurrogateUnit(*q) && q + 1 < stop && IsLowSurrogateUnit(q[1])) {
                // Joins a surrogate pair into its code point: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600. A surrogate without its partner is listed as it stands.
                points.push_back(0x10000 + ((uint32_t(q[0]) - 0xD800) << 10) + (uint32_t(q[1]) - 0xDC00));
                q += 2;
            } else {
                points.push_back(*q++);
            }
        }
    }
    if (charMode) {
        // A selection longer than the character shows no code.
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        const int64_t limit = int64_t(points.size()) * 2;
        const int64_t selected =
            doc.GetSelStringLength(top, bottom, false, 0, limit, false, false, false, false, 0, true);
        // A selection shorter than the cluster still shows the code: a letter with a combining
        // mark has 2 units, and selecting 1 of them passes. A negative length is a failed count.
        if (selected < 0 || int64_t(clusterUnits) < selected)
            return {};
    }
    return StatusCharCodeText(doc.m_nCodePage, points);
}

std::u16string CBasicView::StatusLinesText(bool clicked)
{
    CBasicDoc& doc = *m_pDoc;
    const CViewData& v = m_ViewData;
    const CNumberLocale locale = doc.FrameNumberLocale();
    const int64_t total = doc.GetLineCount();
    int64_t selected = 0;
    const bool filtered = doc.IsFilterApplied();
    // While a filter is applied to a document in a comparison, the selection is not counted and
    // the field shows 0 selected lines.
    if (v.m_bSel && !(filtered && doc.IsInCompare())) {
        if (v.m_pSelArray) {
            for (const CSel& s : *v.m_pSelArray)
                selected += s.m_nEndLine - s.m_nStartLine + 1;
        } else {
            CPointU top, bottom;
            GetLogicalSelTopBottom(top, bottom, false);
            if (!filtered) {
                selected = bottom.y - top.y + (bottom.x != 0 ? 1 : 0);
            } else if (!clicked && bottom.y - top.y > StatusLinesMost) {
                return FormatStatusStringId(StrLines,
                                            {LoadStatusString(StrNotComputed), FormatNumberGrouped(total, locale)});
            } else {
                selected = CountShownLines(&doc, top.y, bottom.y + (bottom.x != 0 ? 1 : 0));
            }
        }
    }
    // Cell mode replaces whatever was counted above. The anchor may lie above or below the current
    // cell: rows 6 and 2 give 5 in either order.
    if (InCellMode())
        selected = std::abs(v.m_ptCell.y - v.m_ptCellAnchor.y) + 1;
    return FormatStatusStringId(StrLines, {FormatNumberGrouped(selected, locale), FormatNumberGrouped(total, locale)});
}

std::u16string CBasicView::StatusNumbersText(bool sum, bool clicked)
{
    const unsigned entry = sum ? StrSum : StrAverage;
    // The space fills the pattern's slot, so the label stays visible without a value; the same is
    // done when the sum fails or finds no numbers.
    if (m_pDoc->GetLineCount() < 1 || !HasSelection())
        return FormatStatusStringId(entry, {u" "});
    if (!CanComputeSelectionStatus(clicked))
        return FormatStatusStringId(entry, {LoadStatusString(StrNotComputed)});
    int64_t intSum = 0, count = 0;
    double realSum = 0;
    const HRESULT status = SumSelectedNumbers(&intSum, &realSum, &count);
    // The test for 0 also guards the divisions by count below.
    if (status < 0 || count == 0)
        return FormatStatusStringId(entry, {u" "});
    const CNumberLocale locale = m_pDoc->FrameNumberLocale();
    std::u16string value;
    // The status tells which total holds the result: realSum for this one, intSum otherwise.
    if (status == S_SUM_IS_REAL) {
        value = FormatStatusNumber(sum ? realSum : realSum / double(count));
    } else if (sum) {
        value = FormatNumberGrouped(intSum, locale);
    } else {
        // The average is split into quotient and remainder so that an exact one is shown as a
        // grouped integer, and a large total is not turned into a double before dividing. A sum of
        // 10 over 4 numbers gives q 2 and r 2, shown as 2.5; -7 over 2 gives -3 and -1, so -3.5.
        const int64_t q = intSum / count;
        const int64_t r = intSum - q * count;
        value = r == 0 ? FormatNumberGrouped(q, locale) : FormatStatusNumber(double(q) + double(r) / double(count));
    }
    return FormatStatusStringId(entry, {value});
}

}  // namespace ov
