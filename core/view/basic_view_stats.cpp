// Selection statistics of the pane: the words of the selection by its shape (cells, a
// multi-selection, whole columns, a stream or a box) and the sum of the numbers in it.

#include "core/view/basic_view.h"

#include "core/csv/cell_numbers.h"
#include "core/csv/scan.h"
#include "core/document/cells/sum_cells.h"
#include "core/document/layout/count_chars.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>

namespace {

constexpr ov::HRESULT E_SUM_FAIL = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_SUM_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);

/// Thrown out of a word count or a sum when a line exists but its text cannot be had (the
/// file read in place changed on disk), or when the count was stopped: the count has no
/// value, never the part it could read.
struct CWordsUnread {};

/// Thrown out of the integer scan of a sum at its first real number.
struct CSumNotInteger {};

/// The Stop of a count running as long work (null: none); checked at each line.
thread_local const std::atomic<bool>* t_pStop = nullptr;

void CheckStop()
{
    if (t_pStop && t_pStop->load(std::memory_order_relaxed))
        throw CWordsUnread{};
}

/// The line's stored text, or null with length 0 for a missing line; a line that cannot be
/// read throws `CWordsUnread`.
const char16_t* LineTextOf(CDocCore& doc, int64_t line, int64_t& len)
{
    len = 0;
    CheckStop();
    CStrLine* rec = nullptr;
    const ov::HRESULT status = line >= 0 ? doc.LoadStrLine(line, rec) : ov::HRESULT(1);
    if (status < 0)
        throw CWordsUnread{};
    if (!rec)
        return nullptr;
    len = rec->GetLength();
    const char16_t* text = rec->GetText();
    if (!text)
        len = 0;
    return text ? text : u"";
}

/// Words of [s, e): maximal runs of one word type other than the delimiters' (1).
int64_t CountWordsInRange(const char16_t* s, const char16_t* e)
{
    int64_t words = 0;
    uint8_t prev = 1;
    for (; s < e; ++s) {
        const uint8_t type = g_abBasicWordType[*s];
        words += prev != 1 && prev != type;
        prev = type;
    }
    return words + (prev != 1);
}

}  // namespace

namespace ov {

namespace {

bool FilterHides(const CDocCore& doc, int64_t line)
{
    return doc.IsFilterApplied() && doc.IsHiddenLine(line);
}

int64_t WordsOfLine(CDocCore& doc, int64_t line, int64_t from, int64_t to)
{
    int64_t len = 0;
    const char16_t* text = LineTextOf(doc, line, len);
    if (!text)
        return 0;
    from = std::clamp<int64_t>(from, 0, len);
    to = std::clamp<int64_t>(to, from, len);
    return CountWordsInRange(text + from, text + to);
}

/// Calls piece(line, from, to) for each line of the stream selection start..end in order: the
/// first line from start, the whole lines between that no filter hides (to INT64_MAX, the
/// line's end), the last line up to end.
template <class TPiece>
void ForEachStreamPiece(CDocCore& doc, CPointU start, CPointU end, TPiece&& piece)
{
    const int64_t a = start.x, b = start.y, c = end.x, d = end.y;
    if (b == d) {
        if (a < c)
            piece(b, std::max<int64_t>(a, 0), c);
        return;
    }
    if (d < b)
        return;
    int64_t next = b;
    if (a > 0) {
        piece(b, a, INT64_MAX);
        next = b + 1;
    }
    const int64_t lines = doc.GetLineCount();
    for (int64_t y = std::max<int64_t>(next, 0); y < d && y < lines; ++y)
        if (!FilterHides(doc, y))
            piece(y, 0, INT64_MAX);
    if (c > 0)
        piece(d, 0, c);
}

int64_t StreamWords(CDocCore& doc, CPointU start, CPointU end)
{
    int64_t words = 0;
    ForEachStreamPiece(doc, start, end,
                       [&](int64_t y, int64_t from, int64_t to) { words += WordsOfLine(doc, y, from, to); });
    return words;
}

/// Calls row(line, from, to) for each line of a box selection, top to bottom (logical), with
/// the units of the line inside the view box viewTop..viewBottom; the top line is left out
/// when the box begins below its first view row.
template <class TRow>
void ForEachBoxRow(CDocCore& doc, CPointU top, CPointU bottom, CPointU viewTop, CPointU viewBottom, TRow&& row)
{
    const int64_t last = std::min<int64_t>(bottom.y, doc.GetLineCount() - 1);
    int64_t first = top.y;
    if (doc.LogicalToView(top.y, false) < viewTop.y)
        ++first;
    for (int64_t y = std::max<int64_t>(first, 0); y <= last; ++y) {
        int32_t s = 0, e = 0;
        doc.GetSelBoxSub(y, int32_t(viewTop.x), int32_t(viewBottom.x), &s, &e, true);
        row(y, s, e);
    }
}

int64_t CellWords(CDocCore& doc, int64_t l1, int64_t l2, int32_t k1, int32_t k2)
{
    const CSV* mode = doc.m_nCsvMode ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    if (!mode)
        return 0;
    int64_t words = 0;
    const int64_t lines = doc.GetLogicalLines();
    for (int64_t y = std::max<int64_t>(l1, 0); y < lines && y <= l2; ++y) {
        if (doc.IsHiddenLine(y))
            continue;
        int64_t len = 0;
        const char16_t* text = LineTextOf(doc, y, len);
        if (!text)
            break;
        int32_t length = 0;
        const int32_t start = CsvColumnRangeOf(mode, text, int32_t(len), k1, k2, &length, false, nullptr, nullptr,
                                               nullptr);
        if (start < 0)
            continue;
        const int64_t stop = std::min<int64_t>(int64_t(start) + length, len);
        words += CountWordsInRange(text + start, text + std::max<int64_t>(stop, start));
    }
    return words;
}

}  // namespace

int64_t CBasicView::CountSelectedWords()
{
    try {
        return CountSelectedWordsSub();
    } catch (const CWordsUnread&) {
        return -1;
    }
}

int64_t CBasicView::CountSelectedWordsSub()
{
    CDocCore& doc = *m_pDoc;
    const CViewData& v = m_ViewData;
    if (InCellMode() && !v.m_bCellEdit) {
        CPointU top, bottom;
        GetCellTopBottom(top, bottom);
        if (top.y < 0)
            return 0;
        return CellWords(doc, top.y, bottom.y, int32_t(top.x), int32_t(bottom.x));
    }
    if (!v.m_bSel)
        return 0;
    if (v.m_pSelArray) {
        int64_t words = 0;
        for (auto it = v.m_pSelArray->rbegin(); it != v.m_pSelArray->rend(); ++it)
            words += StreamWords(doc, CPointU{it->m_nStartPos, it->m_nStartLine},
                                 CPointU{it->m_nEndPos, it->m_nEndLine});
        return words;
    }
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, false);
    if (v.m_nSelColFirst >= 0 && v.m_nSelColLast >= 0)
        return CellWords(doc, top.y, doc.GetLogicalLines() - 1, std::min(v.m_nSelColFirst, v.m_nSelColLast),
                         std::max(v.m_nSelColFirst, v.m_nSelColLast));
    if (!v.m_bBox)
        return StreamWords(doc, top, bottom);
    CPointU viewTop, viewBottom;
    GetSelTopBottom(viewTop, viewBottom, false);
    int64_t words = 0;
    ForEachBoxRow(doc, top, bottom, viewTop, viewBottom,
                  [&](int64_t y, int32_t s, int32_t e) { words += WordsOfLine(doc, y, s, e); });
    return words;
}

HRESULT CBasicView::SumSelectedNumbers(int64_t* intSum, double* realSum, int64_t* count)
{
    *intSum = 0;
    *realSum = 0;
    *count = 0;
    HRESULT status = E_SUM_FAIL;
    auto run = [&] { status = SumSelectedNumbersSub(intSum, realSum, count); };
    try {
        if (!CallCatchNoMemory(run))
            status = E_SUM_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        status = E_SUM_NO_MEMORY;
    }
    if (status < 0)
        *count = 0;
    return status;
}

HRESULT CBasicView::SumSelectedNumbersSub(int64_t* intSum, double* realSum, int64_t* count)
{
    CDocCore& doc = *m_pDoc;
    const CViewData& v = m_ViewData;
    const unsigned kind = GetSelStringTypeCore();
    if (!v.m_pSelArray) {
        if (kind == 1) {
            CPointU top, bottom;
            GetLogicalSelTopBottom(top, bottom, false);
            top = doc.LimitLogical(top, false);
            bottom = doc.LimitLogical(bottom, false);
            return doc.SumCellNumbers(-1, -1, top, bottom, realSum, intSum, count);
        }
        if (kind == 2 || kind == 4) {
            CPointU top, bottom;
            GetCellTopBottom(top, bottom);
            const int64_t last = std::min<int64_t>(bottom.y, doc.GetLineCount() - 1);
            if (top.y >= 0 && top.y <= last)
                return doc.SumCellNumbers(int32_t(top.x), int32_t(bottom.x), CPointU{0, top.y}, CPointU{0, last + 1},
                                          realSum, intSum, count);
        } else if (v.m_nSelColFirst >= 0 && v.m_nSelColLast >= 0) {
            CPointU top, bottom;
            GetLogicalSelTopBottom(top, bottom, false);
            return doc.SumCellNumbers(std::min(v.m_nSelColFirst, v.m_nSelColLast),
                                      std::max(v.m_nSelColFirst, v.m_nSelColLast), CPointU{0, top.y},
                                      CPointU{0, bottom.y + 1}, realSum, intSum, count);
        }
    }
    // A multi-selection of empty selections has no text (only the separators between them).
    if (v.m_pSelArray && AreAllSelEmpty())
        return E_SUM_FAIL;
    // The selected text is scanned line by line where it lies, never copied whole: a line
    // end parts numbers as it does in the copied text. The integer scan comes first; a real
    // number (or an integer total leaving the range) makes the sum again in reals.
    const CNumberLocale locale = doc.FrameNumberLocale();
    HRESULT status = 1;
    bool real = false;
    const auto scan = [&](const char16_t* s, const char16_t* e) {
        if (s >= e)
            return;
        const HRESULT got = real ? ParseCellReal(s, e, realSum, count, locale) : ParseCellInteger(s, e, intSum, count, locale);
        if (got == S_SUM_NOT_INTEGER)
            throw CSumNotInteger{};
        if (got == 0)
            status = 0;
    };
    try {
        for (int pass = 0; pass < 2; ++pass) {
            try {
                ForEachSelectedPiece(scan);
                break;
            } catch (const CSumNotInteger&) {
                *intSum = 0;
                *count = 0;
                *realSum = 0;
                status = 1;
                real = true;
            }
        }
    } catch (const CWordsUnread&) {
        return E_SUM_FAIL;
    }
    return real ? S_SUM_IS_REAL : status;
}

void CBasicView::ForEachSelectedPiece(const std::function<void(const char16_t*, const char16_t*)>& piece)
{
    CDocCore& doc = *m_pDoc;
    const CViewData& v = m_ViewData;
    const auto linePiece = [&](int64_t line, int64_t from, int64_t to) {
        int64_t len = 0;
        const char16_t* text = LineTextOf(doc, line, len);
        if (!text)
            return;
        from = std::clamp<int64_t>(from, 0, len);
        to = std::clamp<int64_t>(to, from, len);
        piece(text + from, text + to);
    };
    const auto stream = [&](CPointU start, CPointU end) { ForEachStreamPiece(doc, start, end, linePiece); };
    if (v.m_pSelArray) {
        for (const CSel& s : *v.m_pSelArray)
            stream(CPointU{s.m_nStartPos, s.m_nStartLine}, CPointU{s.m_nEndPos, s.m_nEndLine});
        return;
    }
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, false);
    if (!v.m_bBox) {
        stream(top, bottom);
        return;
    }
    CPointU viewTop, viewBottom;
    GetSelTopBottom(viewTop, viewBottom, false);
    ForEachBoxRow(doc, top, bottom, viewTop, viewBottom, [&](int64_t y, int32_t s, int32_t e) { linePiece(y, s, e); });
}

void CBasicView::SetStatusStop(const std::atomic<bool>* stop)
{
    t_pStop = stop;
    // The selected characters are counted by the document's character count.
    SetCharCountStop(stop);
}

}  // namespace ov
