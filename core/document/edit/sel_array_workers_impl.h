#pragma once
// The per-selection workers of an insertion at every selection: one algorithm over the
// edit variant, whether the cell ranges move in step, and the line storage. Included only
// by the instance units (sel_array_workers_<storage>.cpp).

#include "core/document/doc_core.h"
#include "core/document/edit/sel_array_insert.h"
#include "core/document/edit/sel_array_workers.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/cell_pos.h"
#include "core/runtime/lines/sel.h"

#include <algorithm>
#include <cstring>

namespace ov::sel_detail {

constexpr int32_t SlackUnits = 96;
constexpr int64_t LongestLineUnits = 0x7FFFFEFF;

inline bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// The old text of a line: pointer (may be null for an empty text) and length.
struct CLineText {
    const char16_t* p = nullptr;
    int32_t n = 0;
    char16_t At(int64_t x) const { return x >= 0 && x < n ? p[x] : 0; }
};

/// Reads a line through the storage's reader. False when a line that has stored text
/// could not be read: rewriting it from nothing would lose it.
template <ESelStorage TStorage>
bool ReadLine(CDocCore* doc, const CSelArrayInsertData* data, CSelArrayInsertUniqData* slot, const CStrLine* rec,
              CLineText& text)
{
    text = {};
    if (rec->m_pText || TStorage == ESelStorage::Memory) {
        if (rec->m_pText) {
            text.p = rec->m_pText->Text();
            text.n = rec->m_pText->m_nLen;
        }
        return true;
    }
    CStrPtrT<char16_t> out;
    if constexpr (TStorage == ESelStorage::Wide) {
        if (data->bMappedView)
            rec->GetTextPtrCtx2(doc, out, slot->m_bufText, slot->pThreadContext);
        else
            rec->GetTextPtrCtx(doc, out, slot->m_bufText, slot->pThreadContext);
    } else {
        if (data->bMappedView)
            rec->GetStrPtrBufCtx2(doc, out, slot->m_bufText, slot->pThreadContext);
        else
            rec->GetStrPtrBufCtx(doc, out, slot->m_bufText, slot->pThreadContext);
    }
    if (!out.m_p)
        return rec->m_cbStored == 0;
    text.p = out.m_p;
    text.n = out.m_nLen;
    return true;
}

/// The text with a 0 unit after it, as the word moves need: blocks held in memory and
/// copies in the scratch buffer are ended, views of a file are not.
inline const char16_t* EndedText(const CLineText& text, bool inMemory, CSelArrayInsertUniqData* slot)
{
    if (!text.p)
        return u"";
    if (inMemory)
        return text.p;
    const bool inScratch = slot->m_bufText.m_p && text.p >= slot->m_bufText.m_p &&
                           text.p + text.n < slot->m_bufText.m_p + slot->m_bufText.m_n;
    if (inScratch || text.p == slot->m_bufLine.m_p)
        return text.p;
    if (slot->m_bufLine.m_n <= text.n)
        slot->m_bufLine.GetBuf(text.n + 1);
    std::memcpy(slot->m_bufLine.m_p, text.p, size_t(text.n) * 2);
    slot->m_bufLine.m_p[text.n] = 0;
    return slot->m_bufLine.m_p;
}

/// The caret's new column for a key within [lo, hi]. A surrogate pair is stepped over
/// whole by the unit moves.
template <ESelStorage TStorage>
class CKeyMover {
public:
    CKeyMover(CDocCore* doc, const CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
        : m_pDoc(doc), m_pData(data), m_pSlot(slot)
    {
    }
    void StartLine(const CStrLine* rec)
    {
        m_pRec = rec;
        m_bRead = false;
        m_bFailed = false;
    }
    bool Failed() const { return m_bFailed; }

    int32_t Move(int32_t c, int32_t lo, int32_t hi)
    {
        switch (m_pData->m_nKey) {
        case SelCommand::Right:
        case SelCommand::ShiftRight: {
            int32_t x = std::min(c + 1, hi);
            if (x == c + 1 && x < hi && Text() && IsHigh(m_text.At(c)) && IsLow(m_text.At(c + 1)))
                ++x;
            return x;
        }
        case SelCommand::Left:
        case SelCommand::ShiftLeft: {
            int32_t x = std::max(c - 1, lo);
            if (x == c - 1 && x > lo && Text() && IsLow(m_text.At(c - 1)) && IsHigh(m_text.At(c - 2)))
                --x;
            return x;
        }
        case SelCommand::RightWord:
        case SelCommand::ShiftRightWord:
            return c < hi - 1 ? WordRight(c, hi) : hi;
        case SelCommand::LeftWord:
        case SelCommand::ShiftLeftWord:
            return lo + 1 < c ? WordLeft(c, lo) : lo;
        case SelCommand::Home:
        case SelCommand::ShiftHome:
            return lo;
        case SelCommand::End:
        case SelCommand::ShiftEnd:
            return hi;
        default:
            return c;
        }
    }

private:
    bool Text()
    {
        if (!m_bRead) {
            m_bRead = true;
            if (!ReadLine<TStorage>(m_pDoc, m_pData, m_pSlot, m_pRec, m_text)) {
                m_bFailed = true;
                m_text = {};
            }
        }
        return !m_bFailed;
    }
    int32_t WordRight(int32_t c, int32_t hi)
    {
        if (!Text() || c < 0 || c >= m_text.n)
            return hi;
        const char16_t* base = EndedText(m_text, m_pRec->m_pText != nullptr, m_pSlot);
        const char16_t* p = WordRightPos(base + c, g_HostSettings.m_pszAlphanumericChars);
        if (!p)
            return hi;
        const int64_t x = p - base;
        return x <= hi ? int32_t(x) : hi;
    }
    int32_t WordLeft(int32_t c, int32_t lo)
    {
        if (!Text())
            return lo;
        if (c > m_text.n)
            return m_text.n >= lo ? m_text.n : lo;
        const char16_t* base = EndedText(m_text, m_pRec->m_pText != nullptr, m_pSlot);
        const char16_t* p = WordLeftPos(base, base + c, g_HostSettings.m_pszAlphanumericChars);
        if (!p)
            return lo;
        const int64_t x = p - base;
        return x >= lo ? int32_t(x) : lo;
    }

    CDocCore* m_pDoc;
    const CSelArrayInsertData* m_pData;
    CSelArrayInsertUniqData* m_pSlot;
    const CStrLine* m_pRec = nullptr;
    CLineText m_text;
    bool m_bRead = false;
    bool m_bFailed = false;
};

/// The extension rule: the end the caret stood on follows it, swapping over the other.
inline void Extend(CSel& s, int32_t c, int32_t x)
{
    const int32_t a = s.m_nStartPos, b = s.m_nEndPos;
    if (c == a) {
        s.m_nStartPos = x;
        if (b < x) {
            s.m_nStartPos = b;
            s.m_nEndPos = x;
        }
    } else {
        s.m_nEndPos = x;
        if (x < a) {
            s.m_nEndPos = a;
            s.m_nStartPos = x;
        }
    }
    s.m_nCaretPos = x;
}

inline void Collapse(CSel& s, int32_t x)
{
    s.m_nStartPos = s.m_nEndPos = s.m_nCaretPos = x;
}

/// One key at one selection.
template <EVariant TVariant, ESelStorage TStorage, bool TCells>
void MoveByKey(const CSelArrayInsertData* data, CKeyMover<TStorage>& mover, CSel& s, const CCellPos* cell)
{
    const bool extend = data->m_bExtend != 0, allEmpty = data->m_bAllEmpty != 0;
    if constexpr (TVariant == EVariant::KeepKey) {
        const bool cellBounds = TCells && (extend || allEmpty);
        const int32_t lo = cellBounds ? cell->m_nStart : s.m_nStartPos;
        const int32_t hi = cellBounds ? cell->m_nEnd : s.m_nEndPos;
        const int32_t c = s.m_nCaretPos;
        const int32_t x = mover.Move(c, lo, hi);
        if (extend)
            Extend(s, c, x);
        else if (allEmpty)
            Collapse(s, x);
        else
            s.m_nCaretPos = x;
    } else {
        bool collapsing = allEmpty;
        if (!allEmpty && !extend) {
            const uint32_t key = data->m_nKey;
            const bool toStart = key == SelCommand::Left || key == SelCommand::LeftWord || key == SelCommand::Home;
            const bool toEnd = key == SelCommand::Right || key == SelCommand::RightWord || key == SelCommand::End;
            if (toStart)
                Collapse(s, s.m_nStartPos);
            else if (toEnd)
                Collapse(s, s.m_nEndPos);
            if (key == SelCommand::Left || key == SelCommand::Right)
                return;
            collapsing = true;
        }
        const bool cellBounds = TCells && (extend || collapsing);
        const int32_t lo = cellBounds ? cell->m_nStart : s.m_nStartPos;
        const int32_t hi = cellBounds ? cell->m_nEnd : s.m_nEndPos;
        const int32_t c = s.m_nCaretPos;
        const int32_t x = mover.Move(c, lo, hi);
        if (extend)
            Extend(s, c, x);
        else
            Collapse(s, x);
    }
}

/// Builds a line's new text: old text copied in pieces, spaces past its end.
class CLineBuilder {
public:
    CLineBuilder(const CLineText& old, char16_t* dst) : m_old(old), m_pDst(dst) {}
    /// Copies the old text from the resume column up to column e.
    void CopyTo(int64_t e)
    {
        if (e <= m_nResume)
            return;
        const int64_t fromText = std::min<int64_t>(e, m_old.n);
        if (m_nResume < fromText) {
            std::memcpy(m_pDst + m_nOut, m_old.p + m_nResume, size_t(fromText - m_nResume) * 2);
            m_nOut += fromText - m_nResume;
        }
        for (int64_t x = std::max<int64_t>(m_nResume, m_old.n); x < e; ++x)
            m_pDst[m_nOut++] = u' ';
        m_nResume = e;
    }
    void Append(const char16_t* text, int32_t n)
    {
        std::memcpy(m_pDst + m_nOut, text, size_t(n) * 2);
        m_nOut += n;
    }
    void ResumeAt(int64_t x) { m_nResume = std::max(m_nResume, x); }
    int64_t Resume() const { return m_nResume; }
    int64_t Finish()
    {
        CopyTo(m_old.n);
        return m_nOut;
    }

private:
    const CLineText& m_old;
    char16_t* m_pDst;
    int64_t m_nOut = 0;
    int64_t m_nResume = 0;
};

/// Units removed by a backspace or delete at caret c (0, or the character cluster before or
/// after it: a surrogate pair, a character with its marks and variation selectors, as one
/// caret's Backspace and Delete and the box rows take it), in old columns; cells bound it
/// when in step.
template <bool TCells>
int32_t UnitsRemoved(const CLineText& old, char16_t key, int32_t c, const CCellPos* cell)
{
    if (key == 0x08) {
        const int32_t least = TCells ? cell->m_nStart : 0;
        if (c <= least)
            return 0;
        if (c > old.n || !old.p)
            return 1;
        const int64_t start = PrevCharCluster(old.p, old.p + c) - old.p;
        return int32_t(c - std::clamp<int64_t>(start, least, c - 1));
    }
    const int32_t most = TCells ? std::min(cell->m_nEnd, old.n) : old.n;
    if (c >= most || c < 0 || !old.p)
        return 0;
    const int64_t end = NextCharCluster(old.p + c, old.p + most) - old.p;
    return int32_t(std::clamp<int64_t>(end, c + 1, most) - c);
}

/// Applies one text edit to selection s (and its cell) while the line is built; shift is
/// S(i-1) on entry and S(i) on return.
template <EVariant TVariant, bool TCells>
void EditOne(const CSelArrayInsertData* data, const CLineText& old, CLineBuilder& line, CSel& s, CCellPos* cell,
             int64_t& shift)
{
    const int64_t before = shift;
    const int32_t a = s.m_nStartPos, b = s.m_nEndPos, c = s.m_nCaretPos;
    const bool oneUnit = data->m_nTextLen < 0;
    const char16_t* text = data->m_pszText;
    const int32_t n = oneUnit ? 1 : data->m_nTextLen;
    if constexpr (TVariant == EVariant::WriteCells) {
        const int32_t p = cell->m_nStart, q = std::max(cell->m_nEnd, cell->m_nStart);
        const int64_t e = std::max(p, 0);
        line.CopyTo(e);
        line.Append(text, n);
        line.ResumeAt(q);
        shift += n - (q - p);
        Collapse(s, int32_t(e + before + n));
    } else if constexpr (TVariant == EVariant::KeepInsert) {
        line.CopyTo(std::max(c, 0));
        line.Append(text, n);
        shift += n;
        s.m_nStartPos = int32_t(a + before);
        s.m_nEndPos = int32_t(b + shift);
        s.m_nCaretPos = int32_t(c + shift);
    } else if constexpr (TVariant == EVariant::ReplaceInsert) {
        const int64_t e = std::max(a, 0);
        line.CopyTo(e);
        line.Append(text, n);
        line.ResumeAt(b);
        shift += n - (b - a);
        Collapse(s, int32_t(e + before + n));
    } else if (!(TVariant == EVariant::ReplaceDelete && a < b) && c > old.n) {
        // A caret in virtual space (past its line's end) deletes nothing and pads nothing:
        // Backspace moves it one column left, Delete leaves it; the line keeps its text.
        const int64_t to = (text[0] == 0x08 ? c - 1 : c) + before;
        const int64_t start = a + before, end = b + before;
        if (a == b) {
            Collapse(s, int32_t(to));
        } else {
            s.m_nStartPos = int32_t(start);
            s.m_nEndPos = int32_t(end);
            s.m_nCaretPos = int32_t(std::clamp<int64_t>(to, start, end));
        }
    } else {
        const char16_t key = text[0];
        int64_t e;
        int64_t r;
        if (TVariant == EVariant::ReplaceDelete && a < b) {
            e = a;
            r = b - a;
        } else {
            r = UnitsRemoved<TCells>(old, key, c, cell);
            e = key == 0x08 ? c - r : c;
            if (e < line.Resume()) {  // never take back what an edit to the left removed
                r = std::max<int64_t>(0, r - (line.Resume() - e));
                e = line.Resume();
            }
        }
        line.CopyTo(e);
        line.ResumeAt(e + r);
        shift -= r;
        const int64_t caret = std::max<int64_t>(e, 0) + before;
        if constexpr (TVariant == EVariant::ReplaceDelete) {
            Collapse(s, int32_t(caret));
        } else if (key == 0x08) {
            const int64_t end = b + shift;
            const int64_t start = std::min<int64_t>(a + before, end);
            s.m_nStartPos = int32_t(start);
            s.m_nEndPos = int32_t(end);
            s.m_nCaretPos = int32_t(std::clamp<int64_t>(caret, start, end));
        } else {
            int64_t start = a + before;
            if (TCells)
                start = std::max<int64_t>(start, cell->m_nStart + before);
            const int64_t end = std::max<int64_t>(start, b + shift);
            s.m_nStartPos = int32_t(start);
            s.m_nEndPos = int32_t(end);
            s.m_nCaretPos = int32_t(std::clamp<int64_t>(caret, start, end));
        }
    }
    if (TCells && cell) {
        cell->m_nStart = int32_t(cell->m_nStart + before);
        cell->m_nEnd = int32_t(cell->m_nEnd + shift);
    }
}

/// Stores a line's new text held in memory: in place when the old block is long enough,
/// else a new block from the worker's heap. False when no memory was had.
inline bool StoreInMemory(CDocCore* doc, CStrLine* rec, const char16_t* text, int64_t n, CMyHeap2Base* heap)
{
    if (n == 0) {
        rec->m_pText = &EmptyStrStruct;
        rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    } else {
        if (!rec->m_pText || rec->m_pText == &EmptyStrStruct || rec->m_pText->m_nLen < n) {
            StrStruct* block = doc->AllocText(n, heap);
            if (!block)
                return false;
            rec->m_pText = block;
        }
        std::memcpy(rec->m_pText->Text(), text, size_t(n) * 2);
        rec->m_pText->Text()[n] = 0;
        rec->m_pText->m_nLen = int32_t(n);
        rec->m_pText->m_byCharFlags = 0;
    }
    rec->m_wFlags = uint16_t((rec->m_wFlags | LineFlag::Held | LineFlag::Changed) & ~LineFlag::LayoutMark);
    rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
    rec->m_cbStored = 0;
    return true;
}

/// The selections of a range [first, end) of lines: indices [lo, hi) of the bottom-first
/// array, walked from hi - 1 (top-left) down to lo.
inline void FindRange(const std::vector<CSel>& sels, int64_t first, int64_t end, size_t& lo, size_t& hi)
{
    auto below = [](const CSel& s, int64_t y) { return s.m_nStartLine >= y; };
    lo = size_t(std::lower_bound(sels.begin(), sels.end(), end, [&](const CSel& s, int64_t y) { return below(s, y); }) -
                sels.begin());
    hi = size_t(
        std::lower_bound(sels.begin() + ptrdiff_t(lo), sels.end(), first, [&](const CSel& s, int64_t y) { return below(s, y); }) -
        sels.begin());
}

template <EVariant TVariant>
constexpr bool IsKeyVariant = TVariant == EVariant::KeepKey || TVariant == EVariant::ReplaceKey;
template <EVariant TVariant>
constexpr bool IsInsertVariant =
    TVariant == EVariant::WriteCells || TVariant == EVariant::KeepInsert || TVariant == EVariant::ReplaceInsert;

/// The worker: rewrites each line of its claims once with all the edits of its selections.
template <EVariant TVariant, ESelStorage TStorage, bool TCells>
int32_t RunWorker(CDocCore* doc, CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
{
    std::vector<CSel>& sels = *data->m_pSelArray;
    CCellPos* cells = TCells ? doc->m_aCellEnd.data() : nullptr;
    const int32_t n = data->m_nTextLen < 0 ? 1 : data->m_nTextLen;
    CKeyMover<TStorage> mover(doc, data, slot);
    CThreadBuf* ctx = slot->pThreadContext;
    int32_t status = 0;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        size_t lo = 0, hi = 0;
        FindRange(sels, first, end, lo, hi);
        size_t i = hi;
        while (i > lo && status == 0) {
            // The selections of one line: indices [k, i), leftmost at i - 1.
            const int64_t y = sels[i - 1].m_nStartLine;
            size_t k = i - 1;
            while (k > lo && sels[k - 1].m_nStartLine == y)
                --k;
            CStrLine* rec = doc->RecordAt(y);
            if (data->m_bSkipFiltered && (rec->m_byFlags & LINE_HIDDEN)) {
                i = k;
                continue;
            }
            if (y == data->m_nFaultLineForTest) {
                if (data->m_nFaultKindForTest == 2)
                    ov::RaiseNoMemory();
                data->m_bStop.store(1, std::memory_order_relaxed);
                status = E_PASS_NO_MEMORY;
                break;
            }
            if constexpr (IsKeyVariant<TVariant>) {
                mover.StartLine(rec);
                for (size_t j = i; j-- > k;)
                    MoveByKey<TVariant, TStorage, TCells>(data, mover, sels[j], TCells ? &cells[j] : nullptr);
                if (mover.Failed()) {
                    data->m_bStop.store(1, std::memory_order_relaxed);
                    status = ov::E_FAIL;
                }
                i = k;
                continue;
            } else {
                CLineText old;
                if (!ReadLine<TStorage>(doc, data, slot, rec, old)) {
                    data->m_bStop.store(1, std::memory_order_relaxed);
                    status = ov::E_FAIL;
                    break;
                }
                // Room for the largest column any edit reaches, the texts inserted and slack.
                int64_t most = old.n;
                for (size_t j = k; j < i; ++j) {
                    most = std::max<int64_t>({most, sels[j].m_nStartPos, sels[j].m_nEndPos, sels[j].m_nCaretPos});
                    if (TCells)
                        most = std::max<int64_t>({most, cells[j].m_nStart, cells[j].m_nEnd});
                }
                const int64_t need = most + (IsInsertVariant<TVariant> ? int64_t(n) * int64_t(i - k) : 0) + SlackUnits;
                if (need > LongestLineUnits) {
                    data->m_bStop.store(1, std::memory_order_relaxed);
                    status = E_PASS_NO_MEMORY;
                    break;
                }
                if (slot->m_bufLine.m_n < need)
                    slot->m_bufLine.GetBuf(int(need));
                CLineBuilder line(old, slot->m_bufLine.m_p);
                int64_t shift = 0;
                for (size_t j = i; j-- > k;)
                    EditOne<TVariant, TCells>(data, old, line, sels[j], TCells ? &cells[j] : nullptr, shift);
                const int64_t length = line.Finish();
                const char16_t* built = slot->m_bufLine.m_p;
                if constexpr (TStorage == ESelStorage::Memory) {
                    if (!StoreInMemory(doc, rec, built, length, slot->pHeap)) {
                        data->m_bStop.store(1, std::memory_order_relaxed);
                        status = E_PASS_NO_MEMORY;
                        break;
                    }
                } else {
                    ctx->m_nLine = y;
                    const ov::HRESULT stored = rec->StoreTextInLineFile(doc, built, int32_t(length), *ctx);
                    if (ov::Failed(stored)) {
                        data->m_bStop.store(1, std::memory_order_relaxed);
                        status = stored;
                        break;
                    }
                }
                ++slot->nCount;
                i = k;
            }
        }
    } while (status == 0 && ClaimNextBlock(*data, first, end));
    if constexpr (!IsKeyVariant<TVariant> && TStorage != ESelStorage::Memory) {
        // A write of the queued texts that fails (the lines then hold them in memory) fails
        // the worker, as every writing slot does: never a run told whole.
        if (ctx && doc->UsesTempFile() && !doc->FlushThreadBuf(*ctx) && status == 0) {
            data->m_bStop.store(1, std::memory_order_relaxed);
            status = ov::E_FAIL;
        }
    }
    if (status != 0)
        return status;
    if ((TVariant == EVariant::KeepDelete || TVariant == EVariant::ReplaceDelete) && slot->nCount == 0)
        return 1;
    return 0;
}

/// The member of one table slot: the cell-range form is chosen by the flag.
template <EVariant TVariant, ESelStorage TStorage>
int32_t SlotWorker(CDocCore* doc, CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
{
    if (TVariant == EVariant::WriteCells || data->m_bCellRanges)
        return RunWorker<TVariant, TStorage, true>(doc, data, slot);
    return RunWorker<TVariant, TStorage, false>(doc, data, slot);
}

}  // namespace ov::sel_detail
