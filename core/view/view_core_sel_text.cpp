// Selected text: the type of the selected text, and the text of a stream, box, multi-
// selection or cell selection counted or copied. The multi-selection and box-row members
// are one template each over the line fetch and the task, with one table of instances.

#include "core/view/view_core.h"

#include "core/document/layout/column_measure.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/document/text/line_fetch.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/view_core_celltext.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int64_t FailStatus = int32_t(0x80004005u);

enum class ETask { CountPoints, Count, Copy };

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int64_t CountPoints(const char16_t* p, int64_t n)
{
    int64_t pairs = 0;
    for (int64_t i = 0; i + 1 < n; ++i)
        if (IsHigh(p[i]) && IsLow(p[i + 1])) {
            ++pairs;
            ++i;
        }
    return n - pairs;
}

/// A capacity-bounded writer: keeps one unit for the terminator and remembers a cut.
struct CTextOut {
    char16_t* m_p;
    char16_t* m_pLast;  // the terminator's unit
    char16_t* m_pBuf;
    bool m_bCut = false;

    CTextOut(char16_t* buf, uint64_t cap) : m_p(buf), m_pLast(buf + cap - 1), m_pBuf(buf) {}
    int64_t Room() const { return m_pLast - m_p; }
    /// As much as fits; false when not all of it did.
    bool Put(const char16_t* s, int64_t n)
    {
        if (n <= 0)
            return true;
        const int64_t k = std::min(n, Room());
        std::memcpy(m_p, s, size_t(k) * sizeof(char16_t));
        m_p += k;
        if (k < n)
            m_bCut = true;
        return k == n;
    }
    /// All or nothing.
    bool PutWhole(const char16_t* s, int64_t n)
    {
        if (n > Room()) {
            m_bCut = true;
            return false;
        }
        return Put(s, n);
    }
    int64_t Finish()
    {
        *m_p = 0;
        return (m_p - m_pBuf) + 1;
    }
};

// ---- the multi-selection --------------------------------------------------------------

struct CArrayJob {
    CDocCore* doc;
    const std::vector<CSel>* sels;
    char16_t* buf;
    uint64_t cap;
    uint8_t lineEnd;
    bool exact;
    bool skipHidden;
};

/// Copies the stream text of a piece over several lines into out (a prefix when it does not
/// fit): 0, or the document's failure (never 0 then).
int64_t CopyLinesPiece(CDocCore* doc, CPointU a, CPointU b, uint8_t lineEnd, bool skip, CTextOut& out)
{
    const int64_t n = doc->GetSelStringLength(a, b, false, lineEnd, 0, false, skip, true, false, 0, true);
    if (n < 0)
        return n;
    if (n <= out.Room()) {
        const int64_t r = doc->GetSelStringLogicalBuf(out.m_p, uint64_t(n) + 1, a, b, false, lineEnd, false, skip,
                                                      false, false);
        if (r < 1)
            return r < 0 ? r : FailStatus;
        out.m_p += r - 1;
        return 0;
    }
    std::unique_ptr<char16_t[]> scratch(new char16_t[size_t(n) + 1]);
    const int64_t r = doc->GetSelStringLogicalBuf(scratch.get(), uint64_t(n) + 1, a, b, false, lineEnd, false, skip,
                                                  false, false);
    if (r < 1)
        return r < 0 ? r : FailStatus;
    out.Put(scratch.get(), r - 1);
    return 0;
}

/// The pieces in document order (the last stored first), each followed by CR LF with
/// TSep. Count: units (or code points) + 1; copy: units written + 1. Negative when the
/// document failed on a piece over several lines.
template <class TFetch, ETask TTask, bool TSep>
int64_t SelArrayText(const CArrayJob& job, bool& cut)
{
    CDocCore* doc = job.doc;
    TFetch fetch(doc);
    const std::vector<CSel>& sels = *job.sels;
    const int64_t lines = doc->GetLineCount();
    int64_t count = 0;
    CTextOut out(job.buf, TTask == ETask::Copy ? job.cap : 1);
    for (auto it = sels.rbegin(); it != sels.rend(); ++it) {
        const CSel& s = *it;
        if (s.m_nStartLine == s.m_nEndLine) {
            if (s.m_nStartLine >= 0 && s.m_nStartLine < lines) {
                CStrPtrT<char16_t> text;
                if (!fetch.Text(*doc->RecordAt(s.m_nStartLine), text))
                    return LineUnreadStatus(*doc);
                const int64_t a = std::max<int64_t>(s.m_nStartPos, 0);
                const int64_t b = std::min<int64_t>(s.m_nEndPos, text.m_nLen);
                if (a < b) {
                    if constexpr (TTask == ETask::Copy) {
                        if (!out.Put(text.m_p + a, b - a))
                            break;
                    } else if constexpr (TTask == ETask::Count) {
                        count += b - a;
                    } else {
                        count += CountPoints(text.m_p + a, b - a);
                    }
                }
            }
        } else {
            CPointU a = SelStart(s), b = SelEnd(s);
            // Lines the filter hides are no part of the text, at the ends of a piece neither.
            if (!ShownSpan(*doc, a, b))
                a = b;
            if (PosEqual(a, b)) {
            } else if constexpr (TTask == ETask::Copy) {
                if (const int64_t failed = CopyLinesPiece(doc, a, b, job.lineEnd, job.skipHidden, out); failed != 0)
                    return failed;
                if (out.m_bCut)
                    break;
            } else {
                const bool points = TTask == ETask::CountPoints;
                const int64_t n = doc->GetSelStringLength(a, b, false, job.lineEnd, 0, false, job.skipHidden,
                                                          job.exact || points, points, 0, true);
                if (n < 0)
                    return n;
                count += n;
            }
        }
        if constexpr (TSep) {
            if constexpr (TTask == ETask::Copy) {
                if (!out.Put(u"\r\n", 2))
                    break;
            } else {
                count += 2;
            }
        }
    }
    if constexpr (TTask == ETask::Copy) {
        cut = out.m_bCut;
        return out.Finish();
    }
    return count + 1;
}

using PFN_ARRAY_TEXT = int64_t (*)(const CArrayJob&, bool&);

#define OV_ARRAY_ROW(F, T) {&SelArrayText<F, T, true>, &SelArrayText<F, T, false>}
#define OV_ARRAY_STORE(F) {OV_ARRAY_ROW(F, ETask::CountPoints), OV_ARRAY_ROW(F, ETask::Count), OV_ARRAY_ROW(F, ETask::Copy)}

/// [storage][task][separators, none]: 18 members.
constexpr PFN_ARRAY_TEXT SelArrayTexts[3][3][2] = {
    OV_ARRAY_STORE(CLineFetchMemory),
    OV_ARRAY_STORE(CLineFetchWide),
    OV_ARRAY_STORE(CLineFetchByte),
};

#undef OV_ARRAY_STORE
#undef OV_ARRAY_ROW

// ---- the rows of a box ------------------------------------------------------------------

struct CBoxJob {
    CDocCore* doc;
    char16_t* buf;
    uint64_t cap;
    int64_t first, last;   // logical lines, inclusive
    int32_t left, right;   // view columns of the top and bottom corners
    uint8_t lineEnd;
};

/// True when every unit of p[0, n) is printable ASCII (eight units a step).
bool PrintableAscii(const char16_t* p, int64_t n)
{
    using V8 = uint16_t __attribute__((vector_size(16)));
    int64_t i = 0;
    V8 bad = {};
    for (; i + 8 <= n; i += 8) {
        V8 v;
        std::memcpy(&v, p + i, sizeof v);
        bad |= (V8)((v - 0x20) >= 0x5F);
    }
    uint16_t any = 0;
    for (int k = 0; k < 8; ++k)
        any |= bad[k];
    for (; i < n; ++i)
        any |= uint16_t(p[i] - 0x20) >= 0x5F;
    return any == 0;
}

/// The character indexes at the view columns left and right of a line's first row, from
/// the text fetched (the record of a line left in its file has no text for the row-aware
/// measures).
void BoxEdges(CDocCore* doc, const CStrLine* rec, int64_t line, const char16_t* text, int64_t len, int32_t left,
              int32_t right, int64_t& a, int64_t& b)
{
    int64_t rowEnd = len;
    if (!doc->IsSmall()) {
        const int32_t next = rec->GetRetPos(doc, 1);
        if (next > 0)
            rowEnd = std::min<int64_t>(next, len);
    }
    rowEnd = std::max<int64_t>(rowEnd, 0);
    // Printable ASCII up to the right edge is one view column a unit (no cells, no tabs, no
    // clusters): the indexes are the columns.
    if (doc->m_nCsvMode == 0 && !doc->m_pMarkdown) {
        const int64_t k = std::min<int64_t>(right, len);
        if ((k == len || text[k] < 0x300) && PrintableAscii(text, k)) {
            a = std::clamp<int64_t>(std::min<int64_t>(left, len), 0, rowEnd);
            b = std::clamp<int64_t>(k, 0, rowEnd);
            return;
        }
    }
    const bool fixed = doc->IsSimpleLine(line);
    auto at = [&](int32_t column) -> int64_t {
        if (column == 0)
            return 0;
        int32_t remain = 0;
        const int64_t p = fixed ? NextRetPosFixed(doc, text, text + len, column, 0, &remain, 0, line)
                                : NextRetPosUnicode(doc, text, text + len, column, 0, &remain, 0, line);
        return std::clamp<int64_t>(p, 0, rowEnd);
    };
    a = at(left);
    b = at(right);
}

/// Every line of [first, last] (hidden ones passed over with TSkip): the characters between
/// the box edges, then with copying "\n" (line-end mode 1) or "\r\n". Counting members count
/// the characters only and give the rows visited in rows; members of zero width take no
/// characters. Copy: units written; negative when a line could not be read.
template <class TFetch, ETask TTask, bool TZero, bool TSkip>
int64_t BoxRowsText(const CBoxJob& job, int64_t& rows, bool& cut)
{
    CDocCore* doc = job.doc;
    TFetch fetch(doc);
    std::u16string terminated;
    CTextOut out(job.buf, TTask == ETask::Copy ? job.cap : 1);
    int64_t count = 0;
    rows = 0;
    const int64_t end = std::min(job.last + 1, doc->GetLineCount());
    if (job.first >= end)
        return 0;
    CStrLineArray::CIterator it;
    it.Init(doc->m_aLines, job.first, end, 1, job.first, true);
    for (int64_t y = job.first; y < end; ++y, it.Next()) {
        CStrLine* rec = reinterpret_cast<CStrLine*>(it.m_pCur);
        if constexpr (TSkip)
            if (rec->m_byFlags & LINE_HIDDEN)
                continue;
        ++rows;
        if constexpr (!TZero) {
            CStrPtrT<char16_t> text;
            if (!fetch.Text(*rec, text))
                return LineUnreadStatus(*doc);
            if (text.m_nLen > 0) {
                const char16_t* p = text.m_p;
                if (!rec->InMemory()) {
                    // The column kernels read up to a terminator.
                    terminated.assign(text.m_p, size_t(text.m_nLen));
                    p = terminated.c_str();
                }
                int64_t a = 0, b = 0;
                BoxEdges(doc, rec, y, p, text.m_nLen, job.left, job.right, a, b);
                b = std::min<int64_t>(b, text.m_nLen);
                if (a < b) {
                    if constexpr (TTask == ETask::Copy) {
                        if (!out.Put(p + a, b - a))
                            break;
                    } else if constexpr (TTask == ETask::Count) {
                        count += b - a;
                    } else {
                        count += CountPoints(p + a, b - a);
                    }
                }
            }
        }
        if constexpr (TTask == ETask::Copy) {
            if (!(job.lineEnd == 1 ? out.PutWhole(u"\n", 1) : out.PutWhole(u"\r\n", 2)))
                break;
        }
    }
    if constexpr (TTask == ETask::Copy) {
        cut = out.m_bCut;
        return out.Finish() - 1;
    }
    return count;
}

using PFN_BOX_ROWS = int64_t (*)(const CBoxJob&, int64_t&, bool&);

#define OV_BOX_TASK(F, T, S) &BoxRowsText<F, T, true, S>, &BoxRowsText<F, T, false, S>
#define OV_BOX_SKIP(F, S) {OV_BOX_TASK(F, ETask::CountPoints, S), OV_BOX_TASK(F, ETask::Count, S), \
                           OV_BOX_TASK(F, ETask::Copy, S)}
#define OV_BOX_STORE(F) {OV_BOX_SKIP(F, true), OV_BOX_SKIP(F, false)}

/// [storage][skip hidden, keep hidden][count points, count, copy x zero width, with width]:
/// 36 members.
constexpr PFN_BOX_ROWS BoxRowsTexts[3][2][6] = {
    OV_BOX_STORE(CLineFetchMemory),
    OV_BOX_STORE(CLineFetchWide),
    OV_BOX_STORE(CLineFetchByte),
};

#undef OV_BOX_STORE
#undef OV_BOX_SKIP
#undef OV_BOX_TASK

/// Each selection on one line, each on the line just above the one before it in storage
/// order.
bool IsColumnOfOneLinePieces(const std::vector<CSel>& sels)
{
    for (size_t i = 0; i < sels.size(); ++i) {
        if (sels[i].m_nStartLine != sels[i].m_nEndLine)
            return false;
        if (i > 0 && sels[i].m_nStartLine != sels[i - 1].m_nStartLine - 1)
            return false;
    }
    return true;
}

/// Runs fn inside an out-of-memory scope; the out-of-memory status when memory ran out.
template <class TFn>
int64_t Guarded(TFn&& fn)
{
    int64_t r = 0;
    auto run = [&] { r = fn(); };
    return ov::CallCatchNoMemory(run) ? r : int64_t(int32_t(0x8007000Eu));
}

/// The logical lines [first, end) that hold every line the selection's text may be read
/// from: the union of the cell block, the column selection, the selection list and the
/// stream or box ends (wider than the text when several apply, never narrower).
void SelReadRows(const CViewData& d, const CDocCore& doc, bool cellMode, int64_t& first, int64_t& end)
{
    first = INT64_MAX;
    end = 0;
    auto take = [&](int64_t a, int64_t b) {
        first = std::min(first, std::min(a, b));
        end = std::max(end, std::max(a, b) + 1);
    };
    if (cellMode && d.m_ptCellAnchor.y >= 0 && d.m_ptCell.y >= 0)
        take(d.m_ptCellAnchor.y, d.m_ptCell.y);
    if (d.m_pSelArray)
        for (const CSel& sel : *d.m_pSelArray)
            take(sel.m_nStartLine, sel.m_nEndLine);
    take(d.m_ptSelStart.y, d.m_ptSelEnd.y);
    if (doc.m_nCsvMode != 0 && d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0)
        end = std::max(end, doc.GetLogicalLines());
    first = std::max<int64_t>(first, 0);
}

/// What a read of the selected text answers: r, unless it read lines of the file read in
/// place (`reads`, decided before the read) and that file changed while they were read (a
/// cut leaves zeros where its text was, a rewrite foreign bytes): then the file-changed
/// status, and the buffer holds nothing. A selection whose lines are all held in memory
/// read nothing of the file, so a file another program touched does not refuse it.
int64_t Watched(const CSourceWatch& watch, bool reads, int64_t r, char16_t* buf)
{
    if (r < 0 || !reads)
        return r;
    if (const ov::HRESULT changed = watch.Check(); changed < 0) {
        if (buf)
            buf[0] = 0;
        return changed;
    }
    return r;
}

}  // namespace

bool ShownSpan(CDocCore& doc, CPointU& start, CPointU& end)
{
    if (!doc.MayHideLines())
        return true;
    if (end.y > start.y && doc.IsHiddenLine(end.y)) {
        int64_t visible = -1;
        for (int64_t y = end.y - 1; y >= start.y; --y)
            if (!doc.IsHiddenLine(y)) {
                visible = y;
                break;
            }
        end = CPointU{0, visible >= 0 ? visible + 1 : start.y + 1};
    }
    while (start.y < end.y && doc.IsHiddenLine(start.y))
        start = CPointU{0, start.y + 1};
    return !doc.IsHiddenLine(start.y);
}

unsigned CViewCore::GetSelStringTypeCore() const
{
    const CViewData& d = *m_pData;
    if (InCellSelMode() && d.m_ptCellAnchor.y != -1 && !d.m_bCellEdit)
        return d.m_bLine ? 2 : 4;
    if (d.m_pSelArray && d.m_pSelArray->size() >= 2)
        return IsColumnOfOneLinePieces(*d.m_pSelArray) ? 3 : 1;
    if (d.m_bBox)
        return d.m_ptSelStart.y == d.m_ptSelEnd.y ? 1 : 3;
    return 1;
}

int64_t CViewCore::GetSelStringBufCore(char16_t* buf, uint64_t cap, unsigned* pType, bool quote, uint8_t lineEnd,
                                       bool exact, bool pointsIfChanged, bool noSeparators, bool* pCut)
{
    TakeLineReadFailure();  // a cause noted before this copy is none of its own
    int64_t first = 0, end = 0;
    SelReadRows(*m_pData, *m_pDoc, InCellSelMode(), first, end);
    const bool reads = RangeReadsSourceFile(*m_pDoc, first, end);
    const CSourceWatch watch(*m_pDoc);
    const int64_t r =
        SelStringBufUnwatched(buf, cap, pType, quote, lineEnd, exact, pointsIfChanged, noSeparators, pCut);
    return Watched(watch, reads, r, buf);
}

int64_t CViewCore::GetSelBoxStringCore(char16_t* buf, uint64_t cap, uint8_t lineEnd, bool exact, bool points,
                                       bool* pCut) const
{
    TakeLineReadFailure();  // a cause noted before this copy is none of its own
    int64_t first = 0, end = 0;
    SelReadRows(*m_pData, *m_pDoc, InCellSelMode(), first, end);
    const bool reads = RangeReadsSourceFile(*m_pDoc, first, end);
    const CSourceWatch watch(*m_pDoc);
    return Watched(watch, reads, SelBoxStringUnwatched(buf, cap, lineEnd, exact, points, pCut), buf);
}

int64_t CViewCore::SelStringBufUnwatched(char16_t* buf, uint64_t cap, unsigned* pType, bool quote, uint8_t lineEnd,
                                         bool exact, bool pointsIfChanged, bool noSeparators, bool* pCut)
{
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool points = pointsIfChanged && doc.m_bModified != 0;
    if (pType)
        *pType = 1;
    if (buf) {
        if (cap == 0)
            return 0;
        buf[0] = 0;
    }
    if (InCellSelMode()) {
        if ((d.m_ptCell.y < 0 || d.m_bCellEdit) && !d.m_bSel)
            return 1;
        if (d.m_ptCellAnchor.y != -1 && !d.m_bCellEdit) {
            const int64_t r = SelBoxStringUnwatched(buf, cap, lineEnd, exact, points, pCut);
            if (pType)
                *pType = r < 2 ? 1 : d.m_bLine ? 2 : 4;
            return r;
        }
    } else if (!d.m_bSel) {
        return 1;
    }
    // A box or a multi-selection.
    bool boxText = false;
    unsigned type = 1;
    if (d.m_pSelArray) {
        boxText = true;
        const std::vector<CSel>& sels = *d.m_pSelArray;
        if (sels.size() >= 2 ? IsColumnOfOneLinePieces(sels) : d.m_bBox && d.m_ptSelStart.y != d.m_ptSelEnd.y)
            type = 3;
    } else if (d.m_bBox && d.m_ptSelStart.y != d.m_ptSelEnd.y) {
        boxText = true;
        type = 3;
    }
    if (boxText) {
        int64_t top = 0, bottom = 0;
        if (d.m_pSelArray) {
            if (!d.m_pSelArray->empty()) {
                top = d.m_pSelArray->back().m_nStartLine;
                bottom = d.m_pSelArray->front().m_nEndLine;
            }
        } else {
            top = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
            bottom = std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        }
        if (pType)
            *pType = type;
        std::vector<uint8_t> collapsed;
        doc.MakeSureExpandedRange(top, bottom, collapsed);
        const int64_t r = SelBoxStringUnwatched(buf, cap, noSeparators ? 3 : lineEnd, exact, points, pCut);
        doc.CollapseArray(top, collapsed, true);
        return r;
    }
    // A stream selection.
    CPointU start = d.m_ptSelStart, end = d.m_ptSelEnd;
    if (PosLess(end, start))
        std::swap(start, end);
    start = doc.LimitLogical(start, d.m_bSeparateCrLf != 0);
    end = doc.LimitLogical(end, d.m_bSeparateCrLf != 0);
    const bool hides = doc.MayHideLines();
    if (!ShownSpan(*m_pDoc, start, end))
        return 1;
    auto count = [&](int64_t limit, bool exactCount, bool pointsCount) {
        int64_t n = doc.GetSelStringLength(start, end, false, lineEnd, limit, false, hides, exactCount, pointsCount, 0,
                                           false);
        if (n >= 0 && quote) {
            // A prefix starts every copied line: each shown line before the end line, and the
            // end line when anything of it is selected.
            const int64_t stop = std::min(end.y, doc.GetLineCount());
            int64_t lines = stop - start.y;
            if (hides)
                for (int64_t y = start.y; y < stop; ++y)
                    lines -= doc.IsHiddenLine(y) ? 1 : 0;
            lines += end.x >= 1 ? 1 : 0;
            n += std::max<int64_t>(lines, 0) * int64_t(std::char_traits<char16_t>::length(doc.QuotePrefix()));
        }
        return n;
    };
    if (!buf) {
        const int64_t n = count(int64_t(std::min<uint64_t>(cap, INT64_MAX)), exact, points);
        return n < 0 ? n : n + 1;
    }
    const int64_t r = doc.GetSelStringLogicalBuf(buf, cap, start, end, quote, lineEnd, false, hides, false, false);
    if (r >= 1 && uint64_t(r) < cap)
        return r;
    // A full buffer or a failure: the document fills a buffer too small for the text as far
    // as it goes (not always a prefix) or fails. When the text is longer than the buffer,
    // hand out the prefix that fits and say it was cut.
    const int64_t n = count(0, true, false);
    if (r >= 1 && n >= 0 && uint64_t(n) + 1 <= cap)
        return r;
    if (n < 0 || uint64_t(n) + 1 <= cap) {
        // The count's own failure (memory for a window, a line that cannot be read) is
        // told as itself.
        buf[0] = 0;
        return r < 0 ? r : n < 0 ? n : FailStatus;
    }
    return Guarded([&]() -> int64_t {
        std::unique_ptr<char16_t[]> scratch(new char16_t[size_t(n) + 1]);
        const int64_t all = doc.GetSelStringLogicalBuf(scratch.get(), uint64_t(n) + 1, start, end, quote, lineEnd,
                                                       false, hides, false, false);
        if (all < 1) {
            buf[0] = 0;
            return all < 0 ? all : FailStatus;
        }
        CTextOut out(buf, cap);
        out.Put(scratch.get(), all - 1);
        if (out.m_bCut && pCut)
            *pCut = true;
        return out.Finish();
    });
}

int64_t CViewCore::SelBoxStringUnwatched(char16_t* buf, uint64_t cap, uint8_t lineEnd, bool exact, bool points,
                                         bool* pCut) const
{
    const CViewData& d = *m_pData;
    CDocCore* doc = m_pDoc;
    if (buf) {
        if (cap == 0)
            return 0;
        buf[0] = 0;
    }
    if (InCellSelMode() && !d.m_bCellEdit && std::min(d.m_ptCellAnchor.y, d.m_ptCell.y) >= 0) {
        return GetCellsText(doc, buf, cap, int32_t(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x)),
                            int32_t(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x)),
                            std::min(d.m_ptCellAnchor.y, d.m_ptCell.y), std::max(d.m_ptCellAnchor.y, d.m_ptCell.y) + 1,
                            d.m_bLine ? 3 : 1, lineEnd, points, pCut);
    }
    const int store = int(LineStoreOf(*doc));
    if (d.m_pSelArray) {
        const std::vector<CSel>& sels = *d.m_pSelArray;
        const bool sep = lineEnd != 3 && sels.size() > 1 && (d.m_bBox || g_bMultiselCopyNL);
        const CArrayJob job{doc, &sels, buf, cap, lineEnd, exact, doc->MayHideLines()};
        const int task = buf ? 2 : points ? 0 : 1;
        bool cut = false;
        const int64_t r = Guarded([&] { return SelArrayTexts[store][task][sep ? 0 : 1](job, cut); });
        if (r < 0 && buf)
            buf[0] = 0;
        if (cut && pCut)
            *pCut = true;
        return r;
    }
    if (doc->m_nCsvMode != 0 && d.m_nSelColFirst >= 0 && d.m_nSelColLast >= 0) {
        const int64_t first = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        return GetCellsText(doc, buf, cap, std::min(d.m_nSelColFirst, d.m_nSelColLast),
                            std::max(d.m_nSelColFirst, d.m_nSelColLast), first, doc->GetLogicalLines(), 2, lineEnd,
                            points, pCut);
    }
    // A box.
    CPointU top, bottom;
    GetSelTopBottom(top, bottom, false);
    int64_t first = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
    const int64_t last = std::min(std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y), doc->GetLogicalLines() - 1);
    if (doc->LogicalToView(first, false) < top.y)
        ++first;
    const CBoxJob job{doc, buf, cap, first, last, int32_t(top.x), int32_t(bottom.x), lineEnd};
    const bool zero = top.x >= bottom.x;
    const int task = buf ? 2 : points ? 0 : 1;
    const PFN_BOX_ROWS rowsText = BoxRowsTexts[store][doc->MayHideLines() ? 0 : 1][task * 2 + (zero ? 0 : 1)];
    int64_t rows = 0;
    bool cut = false;
    const int64_t r = Guarded([&] { return rowsText(job, rows, cut); });
    if (r < 0) {
        if (buf)
            buf[0] = 0;
        return r;
    }
    if (cut && pCut)
        *pCut = true;
    if (buf)
        return r + 1;
    return r + rows * (lineEnd == 1 ? 1 : 2) + 1;
}
