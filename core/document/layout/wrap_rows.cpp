// A line's rows: choosing the layout instance, storing and freeing the wrap-position
// array, and the row queries (count, start, end, row of a position, row text, columns).

#include "core/document/doc_core.h"
#include "core/document/layout/column_measure.h"
#include "core/document/layout/wrap_layout.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/private_heap.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wrap_detail {

// Keeps each line's wrap positions in one array, with the row count first and the starts of rows 1
// and up after it. CalcRetPos and CalcRetPosSub choose a width type and kernel through
// RunInstance, and the layout comes back to StoreRetPos, which fills or frees the array. The row
// queries read that array and treat its absence as a single row. PosToViewLine turns a position
// into a column and DevToPos goes the other way; both add the wrap indent on later rows. Positions
// must be laid out again after the text or width changes, since the queries never do so
// themselves.
void StoreRetPos(CStrLine* rec, CDocCore* doc, const std::vector<int32_t>& positions)
{
    if (positions.empty()) {
        rec->FreeRetPos(doc);
        return;
    }
    const int32_t m = int32_t(positions.size());
    int32_t* array = rec->RetPosArray();
    // The old row count serves as the array's known capacity. A partial layout may have lowered it
    // first, so the test can ask for a new block although the old one had room, but it never
    // overruns.
    if (!array || array[0] < m + 1) {
        rec->FreeRetPos(doc);
        void* heap = doc->m_RetPosHeap.Get();
        array = static_cast<int32_t*>(ov::PrivateHeapAlloc(heap, size_t(m + 1) * sizeof(int32_t)));
        // The old array is already gone here, so a failed allocation leaves the line as a single
        // row.
        if (!array)
            return;
        // Only addresses whose top 16 bits are zero are stored; another block goes straight back
        // to the heap and the line stays one row.
        if ((uint64_t(reinterpret_cast<uintptr_t>(array)) >> 48) != 0) {
            ov::PrivateHeapFree(heap, array);
            return;
        }
    }
    // Two positions 10 and 20 are stored as 3, 10, 20, so array[row] is directly the start of that
    // row.
    array[0] = m + 1;
    std::memcpy(array + 1, positions.data(), size_t(m) * sizeof(int32_t));
    rec->SetRetPosArray(array);
}

}  // namespace wrap_detail

namespace {

/// Simple lines take the per-unit instances: the rule of the document's character checks,
/// else the line's character kind.
bool IsSimpleRecord(const CDocCore* doc, const CStrLine* rec, int64_t line)
{
    // An unknown line index cannot be judged and takes the cluster instances.
    if (line < 0 || line >= doc->GetLineCount())
        return false;
    // With no character check asked for, an unchanged record still in its source file, or any
    // unchanged one when there is no temp file, counts as simple without a look at its text.
    if (!doc->m_bCheckChars && !doc->m_bCheckCharsForced && (rec->m_wFlags & LineFlag::Changed) == 0 &&
        (!doc->UsesTempFile() || rec->InSourceFile()))
        return true;
    // The low two bits hold 1 for per-unit text, 2 for cluster text and 0 while undecided;
    // undecided lines go by cluster. PosToViewLine fills these bits in.
    return rec->m_pText && (rec->m_pText->m_byCharFlags & 3) == 1;
}

template <class TWidth>
void RunInstance(CStrLine* rec, CDocCore* doc, int32_t nStart, int64_t line, bool simple, bool measured, bool quote,
                 TWidth width, const CWrapOptions& options)
{
    std::vector<int32_t> scratch;
    if (measured) {
        if (simple)
            CalcRetPosT<TWidth, ERowKernel::DevSimple>(rec, doc, nStart, line, scratch, quote, width, options);
        else
            CalcRetPosT<TWidth, ERowKernel::DevCluster>(rec, doc, nStart, line, scratch, quote, width, options);
    } else if (simple) {
        CalcRetPosT<TWidth, ERowKernel::ColumnFixed>(rec, doc, nStart, line, scratch, quote, width, options);
    } else {
        CalcRetPosT<TWidth, ERowKernel::ColumnUnicode>(rec, doc, nStart, line, scratch, quote, width, options);
    }
}

/// Lays the line out with width in columns (converted to device units when measured).
void Layout(CStrLine* rec, CDocCore* doc, int32_t nStart, int64_t line, bool quote, double columns,
            const CWrapOptions& options)
{
    const bool simple = IsSimpleRecord(doc, rec, line);
    const bool measured = doc->m_CharsetInfo.m_bProportional == 1;
    const double base = doc->m_CharsetInfo.BaseWidth();
    // The two branches differ in rounding: 81 columns at base 7.5 are 607.5 for the double
    // instance and 607 for the whole-number one.
    if (g_HostSettings.m_bUseDirectWrite)
        RunInstance<double>(rec, doc, nStart, line, simple, measured, quote, measured ? columns * base : columns,
                            options);
    else
        RunInstance<int64_t>(rec, doc, nStart, line, simple, measured, quote,
                             measured ? int64_t(columns * base) : int64_t(columns), options);
}

// Without a configuration all rules stay off. The kinsoku and face rules also need something in
// their lists, so the row loop does not call them for nothing.
CWrapOptions OptionsOf(const CDocCore* doc)
{
    CWrapOptions options;
    if (const CConfigCore* config = doc->m_pConfig) {
        const CCustomizeInfo& info = config->m_CustomizeInfo;
        options.m_bWordWrap = info.m_bWordWrap;
        options.m_bKinsoku = info.m_bKinsokuWrap && (info.m_szKinsokuBegin[0] != 0 || info.m_szKinsokuEnd[0] != 0);
        options.m_bFace = info.m_bFaceWrap && !config->m_asFaces.empty();
    }
    return options;
}

}  // namespace

// The block must return to the same document's heap that StoreRetPos took it from. Clearing the
// pointer makes the line read as one row and a second call harmless.
void CStrLine::FreeRetPos(CDocCore* doc)
{
    if (int32_t* array = RetPosArray())
        ov::PrivateHeapFree(doc->m_RetPosHeap.Get(), array);
    SetRetPosArray(nullptr);
}

// Returns whether the number of rows changed, not whether a position moved: starts going from 10,
// 20 to 10, 21 give false. The count is therefore taken before the layout, which may shorten or
// free the array.
bool CStrLine::CalcRetPos(CDocCore* doc, int32_t nStart, int64_t line)
{
    if (doc->IsSmall())
        return false;
    const int32_t before = GetLines2(doc);
    // An empty line has no rows; a line whose text begins with U+0000 is not empty.
    if (doc->m_byWrapMode == 0 || !m_pText || m_pText->m_nLen == 0) {
        if (RetPosArray())
            FreeRetPos(doc);
        // The line now counts as one row, so any other earlier count is a change.
        return before != 1;
    }
    const double columns = double(doc->WrapWidthColumns());
    bool quote = false;
    if (const CConfigCore* config = doc->m_pConfig) {
        const CCustomizeInfo& info = config->m_CustomizeInfo;
        // The prefix is compared only where it can matter: wrap mode 1, no EC line length, a
        // prefix that is not empty, and a quote margin that differs from the normal one.
        quote = !doc->IsECLineLengthSet() && doc->m_byWrapMode == 1 && info.m_szPrefix[0] != 0 &&
                info.m_nMarginNormal != info.m_nMarginQuote;
    }
    Layout(this, doc, nStart, line, quote, columns, OptionsOf(doc));
    return before != GetLines2(doc);
}

// Here width is already in the kernel's unit, device units for a proportional font and columns
// otherwise, and is not converted as in Layout. The three row rules come from the caller, while
// the quote margin and the wrap indent are still read from the configuration. The line is laid out
// from its start.
void CStrLine::CalcRetPosSub(CDocCore* doc, int64_t line, bool quote, double width, bool wordWrap, bool kinsoku,
                             bool face)
{
    if (doc->IsSmall())
        return;
    CWrapOptions options;
    options.m_bWordWrap = wordWrap;
    options.m_bKinsoku = kinsoku;
    options.m_bFace = face;
    const bool simple = IsSimpleRecord(doc, this, line);
    const bool measured = doc->m_CharsetInfo.m_bProportional == 1;
    if (g_HostSettings.m_bUseDirectWrite)
        RunInstance<double>(this, doc, 0, line, simple, measured, quote, width, options);
    else
        RunInstance<int64_t>(this, doc, 0, line, simple, measured, quote, int64_t(width), options);
}

int32_t CStrLine::GetLines2(const CDocCore* /*doc*/) const
{
    const int32_t* array = RetPosArray();
    return array ? array[0] : 1;
}

int32_t CStrLine::GetLines(const CDocCore* doc) const
{
    return doc->IsSmall() ? 1 : GetLines2(doc);
}

// Row 0 and negative rows start at 0, even without an array. With 3, 10, 20 stored, row 2 gives 20
// and row 3 gives -1; a small document has no row past the first.
int32_t CStrLine::GetRetPos(const CDocCore* doc, int64_t row) const
{
    if (row < 1)
        return 0;
    if (doc->IsSmall())
        return -1;
    const int32_t* array = RetPosArray();
    if (!array || row >= array[0])
        return -1;
    return array[row];
}

int32_t CStrLine::GetEndPos(const CDocCore* doc, int64_t row, bool after) const
{
    const int32_t rows = GetLines(doc);
    if (row > 0 && (row >= rows || GetRetPos(doc, row) == -1))
        return -1;
    // The last row ends at the line's length whatever after says.
    if (row == rows - 1)
        return GetLength();
    if (row < 0)
        return after ? 0 : -1;
    // Only rows 0 to rows - 2 get here, so there are at least two rows and the array exists. With
    // 3, 10, 20 stored, row 0 gives 10 with after and 9 without.
    const int32_t next = RetPosArray()[row + 1];
    return after ? next : next - 1;
}

int32_t CStrLine::PosToPrevRetPos(const CDocCore* doc, int32_t pos, bool endOfRow, int32_t* row) const
{
    pos = std::min(pos, GetLength());
    const int32_t* array = doc->IsSmall() ? nullptr : RetPosArray();
    int32_t found = 0;
    if (array && array[0] >= 2) {
        // The last row whose start lies before pos (at or before pos without endOfRow).
        const int32_t* first = array + 1;
        const int32_t* last = array + array[0];
        // A position on a row start belongs to two rows: with starts 10 and 20, position 10 is in
        // row 0 with endOfRow and in row 1 without. The number of starts passed is also the index
        // of the row's start in array.
        const int32_t* it = endOfRow ? std::lower_bound(first, last, pos) : std::upper_bound(first, last, pos);
        found = int32_t(it - first);
    }
    if (row)
        *row = found;
    return found == 0 ? 0 : array[found];
}

// Must give the same columns as wrap_detail::IndentColumns. The layout narrows later rows by that
// value and the column conversions shift them by this one, so a change to one alone would put
// columns and breaks out of step.
int32_t CStrLine::GetIndentWrap(const CDocCore* doc, const char16_t* text, int32_t len, uint8_t flags) const
{
    if (!(flags & 1))
        return 0;
    const int tab = doc->GetConfigTabSpace();
    int64_t indent = 0;
    for (int32_t i = 0; i < len; ++i) {
        const char16_t c = text[i];
        if (c == u' ')
            indent += 1;
        else if (c == u'\t')
            indent = doc->m_nCsvMode != 0 ? indent + 1 : (indent / tab + 1) * tab;
        else if (c == 0x3000 && !(flags & 2))
            indent += 2;
        else
            break;
    }
    const int64_t most = int64_t(doc->m_nMaxLineWidth.load(std::memory_order_relaxed)) - 8;
    return int32_t(std::max<int64_t>(0, std::min(indent, most)));
}

int32_t CStrLine::PosToViewLine(CDocCore* doc, int32_t pos, bool endOfRow, bool noLimit, int64_t line, int32_t* row)
{
    const int32_t len = GetLength();
    pos = std::max(pos, 0);
    // A position past the text is kept only in virtual space or when the caller lifts the limit.
    if (!noLimit && pos > len && !doc->IsVirtualSpace())
        pos = len;
    // The shared empty string is left out, as its flags must not be written for one line.
    if (m_pText && m_pText != &EmptyStrStruct) {
        uint8_t flags = m_pText->m_byCharFlags;
        const uint8_t old = flags;
        const char16_t* text = m_pText->Text();
        // The character kind is decided once and cached on the string: bits 1 and 2 stand for
        // per-unit and cluster text, bits 4 and 8 for text without and with tabs.
        if ((flags & 3) == 0) {
            const bool forced = doc->m_bCheckChars || (m_wFlags & LineFlag::Changed) || (doc->UsesTempFile() && !InSourceFile());
            if (doc->m_pMarkdown) {
                flags |= 2;
            } else if (forced && (flags & 0x0C) == 0) {
                // When both facts are unknown, one scan finds marks and tabs together.
                const int found = FindCombiningTab(text, text + len);
                flags |= uint8_t((found & 2) ? 2 : 1) | uint8_t((found & 8) ? 8 : 4);
            } else if (forced) {
                flags |= FindCombining(text, text + len) ? 2 : 1;
            } else {
                flags |= 1;
            }
        }
        if ((flags & 0x0C) == 0)
            flags |= wmemchr_fast(text, u'\t', (unsigned long)len) ? 8 : 4;
        if (flags != old)
            __atomic_store_n(&m_pText->m_byCharFlags, flags, __ATOMIC_RELAXED);
    }
    int32_t r = 0;
    // The row is looked up with pos held to the line, but the width below is asked for the
    // unclamped pos, so columns past the text still count.
    const int32_t start = PosToPrevRetPos(doc, std::min(pos, len), endOfRow, &r);
    if (row)
        *row = r;
    const char16_t* text = GetText();
    if (!text)
        return 0;
    const bool cluster = !m_pText || (m_pText->m_byCharFlags & 3) == 2;
    const int32_t span = len - start;
    int32_t column = cluster ? GetTextWidth<true>(doc, text + start, span, pos - start, line)
                             : GetTextWidth<false>(doc, text + start, span, pos - start, line);
    // Later rows are drawn in from the margin, so the indent is added to a width that was measured
    // from the row's start.
    if (r > 0 && doc->m_pConfig && (doc->m_pConfig->m_CustomizeInfo.m_bWrapIndent & 1))
        column += GetIndentWrap(doc, text, len, doc->m_pConfig->m_CustomizeInfo.m_bWrapIndent);
    return column;
}

std::u16string CStrLine::PosToString(const CDocCore* doc, int32_t pos, bool withLineEnd, int64_t /*line*/) const
{
    int32_t row = 0;
    PosToPrevRetPos(doc, pos, false, &row);
    const bool lastRow = doc->IsSmall() || row >= GetLines(doc) - 1;
    if (lastRow) {
        if (withLineEnd)
            return GetStringWithCrLf(false).substr(size_t(pos));
        return std::u16string(GetText() + pos);
    }
    // Before the last row the text runs from pos to the start of the next row, and withLineEnd has
    // no effect. With starts 10 and 20, pos 12 gives units 12 to 19.
    const int32_t end = RetPosArray()[row + 1];
    return std::u16string(GetText() + pos, size_t(end - pos));
}

int32_t CDocCore::MeasureColumns(const char16_t* text, int32_t count, int64_t line, bool simple) const
{
    CDocCore* doc = const_cast<CDocCore*>(this);
    return simple ? GetTextWidth<false>(doc, text, count, count, line) : GetTextWidth<true>(doc, text, count, count, line);
}

namespace {

template <class TKernel>
int64_t DevToPos(CStrLine* rec, CDocCore* doc, const char16_t* text, int64_t len, int32_t column, int64_t row,
                 uint32_t flags, int64_t line, TKernel kernel)
{
    if (column == 0 && row == 0)
        return 0;
    int64_t first = 0;
    if (!doc->IsSmall()) {
        // A row the line does not have maps to the line's end.
        first = rec->GetRetPos(doc, row);
        if (first < 0)
            return len;
    }
    if (g_bAssumeFixedWidthFont && column > g_nDisableCalcColor)
        return doc->IsVirtualSpace() ? column : std::min<int64_t>(len, column);
    int32_t startColumn = 0;
    // The kernel starts counting at the indent on later rows, the counterpart of the addition in
    // PosToViewLine.
    if (row > 0 && doc->m_pConfig && (doc->m_pConfig->m_CustomizeInfo.m_bWrapIndent & 1))
        startColumn = rec->GetIndentWrap(doc, text, int32_t(len), doc->m_pConfig->m_CustomizeInfo.m_bWrapIndent);
    int32_t remain = 0;
    const int64_t pos = first + kernel(doc, text + first, text + len, column, flags, &remain, startColumn, line);
    // The kernel measures on to the line's end: on a row before the last, a column past the
    // row's text is the row's end (the rest of the line lies on the rows below), never the
    // line's end and never virtual space.
    const int64_t rowEnd = doc->IsSmall() ? len : rec->GetEndPos(doc, row, true);
    if (rowEnd >= 0 && rowEnd < len)
        return std::min(pos, rowEnd);
    // The kernel leaves in remain the columns it could not fill with text. If it stops at position
    // 5 with 3 left, virtual space gives 8 and otherwise the result is 5.
    if (remain >= 1)
        return doc->IsVirtualSpace() ? pos + remain : pos;
    return std::min(pos, rowEnd);
}

}  // namespace

// The caller picks this variant or DevToPosFixed; neither looks at the line's character flags.
int64_t CStrLine::DevToPosUnicode(CDocCore* doc, const char16_t* text, int64_t len, int32_t column, int64_t row,
                                  uint32_t flags, int64_t line)
{
    return DevToPos(this, doc, text, len, column, row, flags, line, NextRetPosUnicode);
}

int64_t CStrLine::DevToPosFixed(CDocCore* doc, const char16_t* text, int64_t len, int32_t column, int64_t row,
                                uint32_t flags, int64_t line)
{
    return DevToPos(this, doc, text, len, column, row, flags, line, NextRetPosFixed);
}
