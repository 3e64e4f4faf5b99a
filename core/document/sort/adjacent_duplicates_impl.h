#pragma once
// The adjacent duplicate workers: one template over the line storage, the item kind, the
// case rule and the compare mode. Each worker walks pairs of neighbouring items and marks
// the later item of every equal pair (both with include-all), bookmarks it, or merges it
// into the first line of its group. Included only by the instance units.

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/sort_list.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ov::dedup {

enum class EItems { Range, Sel };
enum class ECompare { Line, Columns, Combine };

/// Line storages of the dispatchers.
constexpr int StorageMem = 0;
constexpr int StorageWide = 1;
constexpr int StorageByte = 2;

struct CItemText {
    const char16_t* p = u"";
    int32_t n = 0;
};

/// Reads a line's text into buf (or points at its text in memory). False when stored text
/// could not be read: such a line fails the pass rather than compare as empty.
template <int TStorage>
bool ReadPairLine(CDocCore* doc, const CStrLine* rec, CThreadUniqueDataAdj* slot, CLineBuf& buf, CItemText& text)
{
    text = {};
    if (rec->m_pText) {
        text = {rec->m_pText->Text(), rec->m_pText->m_nLen};
        return true;
    }
    if constexpr (TStorage == StorageMem) {
        return rec->m_cbStored == 0;
    } else {
        CStrPtrT<char16_t> out;
        if constexpr (TStorage == StorageWide)
            rec->GetTextPtrCtx(doc, out, buf, slot->pThreadContext);
        else
            rec->GetStrPtrBufCtx(doc, out, buf, slot->pThreadContext);
        if (!out.m_p)
            return rec->m_cbStored == 0;
        // A pointer into the read context's block moves with the next read: the pair needs
        // both texts at once, so such text is copied into the item's own buffer.
        if (out.m_nLen > 0 && (out.m_p < buf.m_p || out.m_p >= buf.m_p + buf.m_n)) {
            if (buf.m_n < out.m_nLen)
                buf.GetBuf(out.m_nLen);
            std::memcpy(buf.m_p, out.m_p, size_t(out.m_nLen) * sizeof(char16_t));
            out.m_p = buf.m_p;
        }
        text = {out.m_p, out.m_nLen};
        return true;
    }
}

/// The cell of column of [p, p + n) by the mode's cell rules: escape mode (a separator
/// after a backslash does not count, one at the line start always does), quoted modes
/// through the quoted-range scanners, plain modes. False when the line has no such cell
/// (start and length 0 then).
inline bool FindPairCell(const CSV* mode, const char16_t* p, int32_t n, int32_t column, int32_t& start,
                         int32_t& length)
{
    start = length = 0;
    if (n <= 0)
        return false;
    if (!mode->m_bEscape && (mode->m_bAllowDelimiter || mode->m_bAllowNL)) {
        int32_t len = 0;
        const int32_t at = mode->m_nDelimiterLen == 1
                               ? GetColumnRangeQuotedChar(mode, p, n, column, column, &len, false)
                               : GetColumnRangeQuotedStr(mode, p, n, column, column, &len, false);
        if (at < 0 || at > n)
            return false;
        start = at;
        length = len < 0 ? n - at : std::min(len, n - at);
        return true;
    }
    if (column < 0) {
        length = n;
        return true;
    }
    const char16_t* sep = mode->m_szDelimiter;
    const int32_t d = mode->m_nDelimiterLen;
    int32_t cellStart = 0, k = 0;
    for (int32_t i = 0; d > 0 && i + d <= n;) {
        if (p[i] != sep[0] || (d > 1 && std::memcmp(p + i, sep, size_t(d) * sizeof(char16_t)) != 0)) {
            ++i;
            continue;
        }
        if (mode->m_bEscape && i > 0 && p[i - 1] == u'\\') {
            ++i;
            continue;
        }
        if (k == column) {
            start = cellStart;
            length = i - cellStart;
            return true;
        }
        ++k;
        i += d;
        cellStart = i;
    }
    if (k != column)
        return false;
    start = cellStart;
    length = n - cellStart;
    return true;
}

template <bool TNoCase>
bool SameUnits(const char16_t* a, int32_t na, const char16_t* b, int32_t nb)
{
    if (na != nb)
        return false;
    if (na == 0 || std::memcmp(a, b, size_t(na) * sizeof(char16_t)) == 0)
        return true;
    if constexpr (TNoCase)
        return ov::EqualOrdinalIgnoreCase(a, na, b, nb);
    return false;
}

/// One worker's walk over pairs.
template <int TStorage, EItems TItems, bool TNoCase, ECompare TCompare>
class CAdjacentScan {
public:
    CAdjacentScan(CDocCore* doc, CThreadDataDD* data, CThreadUniqueDataAdj* slot, const CSV* mode)
        : m_pDoc(doc), m_pData(data), m_pSlot(slot), m_pMode(mode), m_dwFlags(data->m_dwFlags),
          m_aValues(data->m_aCombineCols.size()), m_aQuoted(data->m_aCombineCols.size(), 0)
    {
    }

    /// Pairs [first, end): 0, a record check's status, or a failure.
    ov::HRESULT Chunk(int64_t first, int64_t end)
    {
        int cur = 0;
        CItemText earlier, later;
        if (!ReadItem(first, m_pSlot->m_buf[cur], earlier))
            return E_DUP_READ_FAULT;
        for (int64_t i = first; i < end; ++i) {
            if constexpr (TItems == EItems::Sel) {
                const ov::HRESULT check = CheckRecord(i, end);
                if (check < 0)
                    return check;
            }
            if (!ReadItem(i + 1, m_pSlot->m_buf[1 - cur], later))
                return E_DUP_READ_FAULT;
            if constexpr (TCompare == ECompare::Combine) {
                if (IsDuplicate(i, earlier, later)) {
                    const ov::HRESULT added = AddToGroup(i, earlier, later);
                    if (added < 0)
                        return added;
                    if (i + 1 == end && m_bOpen) {
                        const ov::HRESULT flushed = FlushGroup();
                        if (flushed < 0)
                            return flushed;
                    }
                } else if (m_bOpen) {
                    const ov::HRESULT flushed = FlushGroup();
                    if (flushed < 0)
                        return flushed;
                }
            } else if (IsDuplicate(i, earlier, later)) {
                MarkItem(i + 1);
                if (m_dwFlags & ovIncludeAll)
                    MarkItem(i);
            }
            if (m_pData->Aborted())
                return 0;
            earlier = later;
            cur = 1 - cur;
        }
        return 0;
    }

    int64_t m_nMarked = 0;
    int64_t m_nNewBookmarks = 0;

private:
    const CSel& Record(int64_t item) const
    {
        const std::vector<CSel>& sels = *m_pData->m_pSels;
        return sels[sels.size() - 1 - size_t(item)];
    }
    int64_t LineOf(int64_t item) const
    {
        if constexpr (TItems == EItems::Sel)
            return Record(item).m_nStartLine;
        return item;
    }

    bool ReadItem(int64_t item, CLineBuf& buf, CItemText& text)
    {
        const int64_t line = LineOf(item);
        if (m_pData->m_pSeams && line == m_pData->m_pSeams->nUnreadableLine)
            return false;
        return ReadPairLine<TStorage>(m_pDoc, m_pDoc->RecordAt(line), m_pSlot, buf, text);
    }

    /// Each record lies on one line, one record a line; the last item of the chunk is
    /// checked with its pair so that no record goes unchecked.
    ov::HRESULT CheckRecord(int64_t i, int64_t end)
    {
        const CSel& s = Record(i);
        if (s.m_nStartLine != s.m_nEndLine)
            return E_DUP_SEL_SPANS_LINES;
        if (i > 0 && Record(i - 1).m_nStartLine == s.m_nStartLine)
            return E_DUP_SEL_SAME_LINE;
        if (i + 1 == end) {
            const CSel& t = Record(i + 1);
            if (t.m_nStartLine != t.m_nEndLine)
                return E_DUP_SEL_SPANS_LINES;
            if (t.m_nStartLine == s.m_nStartLine)
                return E_DUP_SEL_SAME_LINE;
        }
        return 0;
    }

    /// The selected range of a record, cut to its line; a start after the end is empty.
    CItemText Selected(int64_t item, CItemText line) const
    {
        const CSel& s = Record(item);
        const int32_t a = std::clamp(s.m_nStartPos, 0, line.n);
        const int32_t b = std::clamp(s.m_nEndPos, 0, line.n);
        return b > a ? CItemText{line.p + a, b - a} : CItemText{line.p, 0};
    }

    bool IsDuplicate(int64_t i, CItemText a, CItemText b) const
    {
        if constexpr (TCompare == ECompare::Line) {
            if (a.n == 0)
                return b.n == 0 && !(m_dwFlags & ovIgnoreEmptyLines);
            if constexpr (TItems == EItems::Sel) {
                a = Selected(i, a);
                b = Selected(i + 1, b);
            } else {
                (void)i;
            }
            return SameUnits<TNoCase>(a.p, a.n, b.p, b.n);
        } else {
            (void)i;
            if ((m_dwFlags & ovIgnoreEmptyLines) && (a.n == 0 || b.n == 0))
                return false;
            const bool ignoreEmpty = (m_dwFlags & ovIgnoreEmptyCells) != 0;
            if (m_pData->m_aKeys.empty())
                return !ignoreEmpty;
            int64_t cells = 0;
            for (const int32_t column : m_pData->m_aKeys) {
                int32_t sa = 0, la = 0, sb = 0, lb = 0;
                FindPairCell(m_pMode, a.p, a.n, column, sa, la);
                FindPairCell(m_pMode, b.p, b.n, column, sb, lb);
                if (!SameUnits<TNoCase>(a.p + sa, la, b.p + sb, lb))
                    return false;
                cells += la;
            }
            return !(cells == 0 && ignoreEmpty);
        }
    }

    /// Sets an item's mark byte; a line counts once, however many pairs (and workers)
    /// mark it, and its bookmark is counted only when this worker set it.
    void MarkItem(int64_t item)
    {
        const int64_t line = LineOf(item);
        std::atomic_ref<uint8_t> mark(m_pData->m_pDelete[line - m_pData->m_nStart]);
        if (mark.fetch_or(1, std::memory_order_relaxed) == 0)
            ++m_nMarked;
        if (m_dwFlags & ovBookmark) {
            std::atomic_ref<uint8_t> flags(m_pDoc->RecordAt(line)->m_byFlags);
            if (!(flags.fetch_or(LINE_BOOKMARK, std::memory_order_relaxed) & LINE_BOOKMARK))
                ++m_nNewBookmarks;
        }
    }

    /// The head of a group gains the combine columns it lacks: empty cells up to the last
    /// of them, so that the values merged into it have a cell. False when the head cannot
    /// take them (its last cell would take the first separator in).
    bool GiveHeadColumns(std::u16string& head) const
    {
        int32_t most = -1;
        for (const int32_t c : m_pData->m_aCombineCols)
            most = std::max(most, c);
        if (int64_t(head.size()) > Longest())
            return false;
        const CCellCount count = CsvColumnRangeCount(m_pMode, head.data(), int32_t(head.size()), 0, 0, false);
        const int32_t have = count.m_nLastCell + 1;
        if (most < have)
            return true;
        const size_t oldLength = head.size();
        const int32_t sepLen = SepLength(*m_pMode);
        for (int32_t c = have; c <= most; ++c)
            head.append(m_pMode->m_szDelimiter, size_t(sepLen));
        // A head the separators grew past the longest line is not counted again (its length
        // would be taken in 32 bits): the caller finds it too long.
        if (int64_t(head.size()) > Longest())
            return false;
        const CCellCount padded = CsvColumnRangeCount(m_pMode, head.data(), int32_t(head.size()), have, have, false);
        return padded.m_bFound && padded.m_nLastCell == most && size_t(padded.m_nStart) == oldLength + size_t(sepLen);
    }

    /// The line has a value in a combine column the head lacks.
    bool HasValueHeadLacks(CItemText head, CItemText line) const
    {
        for (const int32_t column : m_pData->m_aCombineCols) {
            int32_t s = 0, l = 0;
            if (!FindPairCell(m_pMode, head.p, head.n, column, s, l) && FindPairCell(m_pMode, line.p, line.n, column, s, l) &&
                l > 0)
                return true;
        }
        return false;
    }

    /// A duplicate pair of a combine: the later line goes, its values join the group. A
    /// line whose values the head could not take stays: it ends the group.
    ov::HRESULT AddToGroup(int64_t i, CItemText earlier, CItemText later)
    {
        if (!m_bOpen) {
            std::u16string padded(earlier.p, size_t(earlier.n));
            m_bHeadTakesColumns = GiveHeadColumns(padded);
        }
        if (!m_bHeadTakesColumns &&
            HasValueHeadLacks(m_bOpen ? CItemText{m_sHead.data(), int32_t(m_sHead.size())} : earlier, later))
            return m_bOpen ? FlushGroup() : 0;
        m_pData->m_pDelete[i + 1 - m_pData->m_nStart] = 1;
        ++m_nMarked;
        m_nGroupLast = i + 1;
        if (!m_bOpen) {
            m_bOpen = true;
            m_nHead = i;
            m_sHead.assign(earlier.p, size_t(earlier.n));
            for (size_t k = 0; k < m_aValues.size(); ++k) {
                m_aValues[k].clear();
                m_aQuoted[k] = 0;
            }
        }
        for (size_t k = 0; k < m_aValues.size(); ++k)
            if (!TakeValue(k, later.p, later.n, false))
                return StopTooLong();
        return 0;
    }

    /// The value of combine column k of a line: its quoted flag joins the column's, and
    /// it is kept (at the front for the head) unless empty values are left out.
    /// The value is the whole readable cell: a NUL unit in it is text, not its end.
    bool TakeValue(size_t k, const char16_t* p, int32_t n, bool front)
    {
        std::u16string value;
        int32_t cellLen = 0;
        const int32_t start =
            CsvCellRange(m_pMode, p, n, nullptr, nullptr, m_pData->m_aCombineCols[k], -1, false, &cellLen);
        if (start >= 0 && cellLen > 0) {
            // The room of the cell's text is counted in 64 bits: a cell past the longest
            // line is refused rather than written into a buffer sized by a wrapped count.
            const int64_t room = int64_t(cellLen) + 64;
            if (int64_t(cellLen) > Longest())
                return false;
            CLineBuf& cell = m_pSlot->m_bufCell;
            if (cell.m_n < room)
                cell.GetBuf(int32_t(room));
            const int32_t written = CsvConvertCell(*m_pMode, p + start, cellLen, cell.m_p, cell.m_n);
            m_aQuoted[k] |= written >= 0 ? 1 : 0;
            if (written >= 0)
                value.assign(cell.m_p, size_t(written));
            else
                value.assign(p + start, size_t(cellLen));
        }
        if (value.empty() && (m_pData->m_dwCombineFlags & ovSortRemoveEmpty))
            return true;
        if (front)
            m_aValues[k].insert(m_aValues[k].begin(), std::move(value));
        else
            m_aValues[k].push_back(std::move(value));
        return true;
    }

    /// Ends the run over a combined line past the longest line: the open head is dropped
    /// and every head stored goes back.
    ov::HRESULT StopTooLong()
    {
        m_sHead.clear();
        m_pData->m_bStop.store(true, std::memory_order_relaxed);
        return ov::E_TOO_LONG;
    }

    /// The longest combined head line the combine stores: the longest line the editor
    /// keeps (the other line commands refuse at the same length), or the seam's.
    int64_t Longest() const
    {
        const CDuplicateSeams* seams = m_pData->m_pSeams;
        return seams && seams->nLongestLine > 0 ? seams->nLongestLine : int64_t(MaxLineUnits);
    }

    /// The lowest unit from U+0001 on that none of the values holds (U+FFFF when they hold
    /// every one); U+0001 at once when no value holds a NUL.
    static char16_t NulStandIn(const std::vector<std::u16string>& values)
    {
        bool anyNul = false;
        for (const std::u16string& v : values)
            anyNul = anyNul || v.find(u'\0') != std::u16string::npos;
        if (!anyNul)
            return u'\u0001';
        std::vector<bool> used(0x10000, false);
        for (const std::u16string& v : values)
            for (const char16_t u : v)
                used[u] = true;
        for (uint32_t u = 1; u < 0x10000; ++u)
            if (!used[u])
                return char16_t(u);
        return u'\uFFFF';
    }

    /// The values of column k joined by the separator, sorted or made unique first when
    /// the combine options ask. The sort of the values reads texts that end at a NUL unit,
    /// so a value that holds one is keyed with a stand-in in its place (the lowest unit from
    /// U+0001 on that no value holds): the stand-in only orders. Values are made unique by
    /// comparing them whole (the first of equal values stays), and joined by their positions,
    /// so every unit of each value kept reaches the cell.
    std::u16string JoinValues(size_t k)
    {
        const std::vector<std::u16string>& values = m_aValues[k];
        const uint32_t flags = m_pData->m_dwCombineFlags;
        std::vector<size_t> order(values.size());
        std::iota(order.begin(), order.end(), size_t(0));
        if ((flags & CombineSortValues) && values.size() > 1) {
            const char16_t standIn = NulStandIn(values);
            std::vector<std::u16string> keys(values.size());
            std::vector<const char16_t*> input;
            input.reserve(values.size());
            for (size_t j = 0; j < values.size(); ++j) {
                if (values[j].find(u'\0') == std::u16string::npos) {
                    input.push_back(values[j].c_str());
                    continue;
                }
                keys[j] = values[j];
                std::replace(keys[j].begin(), keys[j].end(), u'\0', standIn);
                input.push_back(keys[j].c_str());
            }
            CSortKeyBuf buffer;
            CSortTextHeap* heap = nullptr;
            struct CHeapEnd {
                CSortTextHeap*& h;
                ~CHeapEnd() { delete h; }
            } heapEnd{heap};
            std::vector<int> sorted;
            SortSplitIndexHost(sorted, input, flags & ~CombineUniqueValues, m_pData->m_pszLocale, buffer, heap,
                               nullptr, nullptr);
            if (sorted.size() == values.size())
                order.assign(sorted.begin(), sorted.end());
        }
        if (flags & CombineUniqueValues) {
            std::unordered_set<std::u16string_view> seen;
            std::vector<size_t> kept;
            for (const size_t pos : order)
                if (seen.insert(std::u16string_view(values[pos])).second)
                    kept.push_back(pos);
            order.swap(kept);
        }
        const std::u16string separator = m_pData->m_pszSeparator ? m_pData->m_pszSeparator : u"";
        std::u16string joined;
        for (size_t j = 0; j < order.size(); ++j) {
            if (j > 0)
                joined += separator;
            joined += values[order[j]];
        }
        return joined;
    }

    /// Takes back the delete marks of the open group's merged lines: they all stay.
    void UnmergeGroup()
    {
        for (int64_t y = m_nHead + 1; y <= m_nGroupLast; ++y) {
            m_pData->m_pDelete[y - m_pData->m_nStart] = 0;
            --m_nMarked;
        }
        m_sHead.clear();
    }

    /// Rewrites the head line with the combined cells and stores it; its old text is kept
    /// first so that a failed run can put it back.
    ov::HRESULT FlushGroup()
    {
        m_bOpen = false;
        std::u16string working = m_sHead;
        const CDuplicateSeams* seams = m_pData->m_pSeams;
        // A head grown past the longest line the editor keeps would be read and stored
        // cut (its length taken in 32 bits): the run fails instead and every head goes back.
        const int64_t longest = Longest();
        const auto tooLong = [&] { return int64_t(working.size()) > longest; };
        for (size_t k = 0; k < m_aValues.size(); ++k) {
            if (tooLong())
                return StopTooLong();
            const int32_t column = m_pData->m_aCombineCols[k];
            int32_t start = 0, length = 0;
            if (seams && seams->pHeadCellLookups)
                seams->pHeadCellLookups->fetch_add(1, std::memory_order_relaxed);
            const bool has = FindPairCell(m_pMode, working.data(), int32_t(working.size()), column, start, length);
            if (has && !TakeValue(k, working.data(), int32_t(working.size()), true))
                return StopTooLong();
            const std::u16string joined = JoinValues(k);
            if (!has) {
                // A head without the column gains it when there is a value to put there
                // (AddToGroup merged no line whose values it could not take). The empty
                // cells it gains may take it past the longest line.
                if (joined.empty())
                    continue;
                const bool took = GiveHeadColumns(working);
                if (tooLong())
                    return StopTooLong();
                if (seams && seams->pHeadCellLookups)
                    seams->pHeadCellLookups->fetch_add(1, std::memory_order_relaxed);
                if (!took || !FindPairCell(m_pMode, working.data(), int32_t(working.size()), column, start, length))
                    continue;
            }
            std::u16string combined;
            if (m_pMode->m_bEscape) {
                const bool followed = size_t(start + length) < working.size();
                if (!AppendEscapedCell(m_pMode->m_szDelimiter, SepLength(*m_pMode), joined.data(),
                                       int64_t(joined.size()), followed, combined)) {
                    // Values joined into a text ending in a backslash before the cells after
                    // it cannot be held: the group is not merged, every line stays.
                    UnmergeGroup();
                    return 0;
                }
            } else {
                combined = joined;
                QuoteCSVCellHost(combined, m_aQuoted[k] != 0, m_pMode->m_szDelimiter, m_pMode->m_nDelimiterLen,
                                 u'\0', m_pMode->m_chQ);
            }
            working.replace(size_t(start), size_t(length), combined);
        }
        if (tooLong())
            return StopTooLong();
        CStrLine* rec = m_pDoc->RecordAt(m_nHead);
        const int32_t stored = int32_t(m_pData->m_aHeads.size());
        m_pData->m_aHeads.push_back({m_nHead, std::move(m_sHead), (rec->m_wFlags & LineFlag::Changed) != 0});
        m_sHead.clear();
        ov::HRESULT status = 0;
        if (seams && stored == seams->nFailHeadStore) {
            status = seams->nStoreStatus;
        } else {
            CThreadBuf& context = *m_pSlot->pThreadContext;
            context.m_nLine = m_nHead;
            status = rec->StoreTextInLineFile(m_pDoc, working.data(), int32_t(working.size()), context);
        }
        if (status < 0) {
            m_pData->m_bStop.store(true, std::memory_order_relaxed);
            return status;
        }
        if (seams && stored + 1 == seams->nNoMemoryAfterHeads)
            ov::RaiseNoMemory();
        if (seams && stored + 1 == seams->nCancelAfterHeads) {
            m_pData->m_bStop.store(true, std::memory_order_relaxed);
            return static_cast<ov::HRESULT>(0x80004004u);
        }
        return 0;
    }

    CDocCore* m_pDoc;
    CThreadDataDD* m_pData;
    CThreadUniqueDataAdj* m_pSlot;
    const CSV* m_pMode;
    uint32_t m_dwFlags;
    // The open group of a combine: its head line, the head's text, and per combine column
    // the values and whether a source cell was quoted.
    bool m_bOpen = false;
    /// The open group's head can gain the combine columns it lacks.
    bool m_bHeadTakesColumns = true;
    int64_t m_nHead = -1;
    /// The open group's last merged line.
    int64_t m_nGroupLast = -1;
    std::u16string m_sHead;
    std::vector<std::vector<std::u16string>> m_aValues;
    std::vector<uint8_t> m_aQuoted;
};

/// One worker: its first block of pairs, then guided claims. A record check's status ends
/// only its chunk; a failure stops every worker; a stop seen ends the worker quietly (the
/// run answers the cancel). The bookmarks it set are added to the document's count on
/// every way out, the out-of-memory escape included.
template <int TStorage, EItems TItems, bool TNoCase, ECompare TCompare>
ov::HRESULT AdjacentDuplicateScan(CDocCore* doc, CThreadDataDD* data, CThreadUniqueDataAdj* slot)
{
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    if (TCompare != ECompare::Line && !mode)
        return E_DUP_FAIL;
    CAdjacentScan<TStorage, TItems, TNoCase, TCompare> scan(doc, data, slot, mode);
    ov::HRESULT status = 0;
    struct CCountEnd {
        CDocCore* doc;
        CThreadUniqueDataAdj* slot;
        CAdjacentScan<TStorage, TItems, TNoCase, TCompare>& scan;
        ~CCountEnd()
        {
            if (scan.m_nNewBookmarks)
                doc->m_nBookmarks.fetch_add(scan.m_nNewBookmarks, std::memory_order_relaxed);
            slot->nCount = scan.m_nMarked;
        }
    } countEnd{doc, slot, scan};
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        const ov::HRESULT hr = scan.Chunk(first, end);
        if (hr < 0) {
            status = hr;
            if (hr != E_DUP_SEL_SPANS_LINES && hr != E_DUP_SEL_SAME_LINE) {
                data->m_bStop.store(true, std::memory_order_relaxed);
                break;
            }
        }
    } while (!data->Aborted() && ClaimNextBlock(*data, first, end));
    return status;
}

/// Case mode, then compare mode, as the options and the key lists ask.
template <int TStorage, EItems TItems>
ov::HRESULT AdjacentDuplicatePick(CDocCore* doc, CThreadDataDD* data, CThreadUniqueDataAdj* slot)
{
    const bool combine = !data->m_aCombineCols.empty();
    const bool noCase = combine ? (data->m_dwCombineFlags & ovCombineLinesIgnoreCase) != 0
                                : (data->m_dwFlags & ovSortIgnoreCase) != 0;
    const bool line = data->m_aKeys.size() == 1 && data->m_aKeys[0] < 0;
    ECompare compare = line ? ECompare::Line : ECompare::Columns;
    if constexpr (TItems == EItems::Range) {
        if (!line && combine && !(data->m_dwFlags & (ovIncludeAll | ovBookmark)))
            compare = ECompare::Combine;
    }
    auto run = [&]<bool TNo>() -> ov::HRESULT {
        switch (compare) {
        case ECompare::Line:
            return AdjacentDuplicateScan<TStorage, TItems, TNo, ECompare::Line>(doc, data, slot);
        case ECompare::Columns:
            return AdjacentDuplicateScan<TStorage, TItems, TNo, ECompare::Columns>(doc, data, slot);
        case ECompare::Combine:
            if constexpr (TItems == EItems::Range)
                return AdjacentDuplicateScan<TStorage, TItems, TNo, ECompare::Combine>(doc, data, slot);
            break;
        }
        return E_DUP_FAIL;
    };
    return noCase ? run.template operator()<true>() : run.template operator()<false>();
}

template <int TStorage>
ov::HRESULT AdjacentDuplicateDispatch(CDocCore* doc, CThreadDataDD* data, CThreadUniqueDataAdj* slot)
{
    return data->SelItems() ? AdjacentDuplicatePick<TStorage, EItems::Sel>(doc, data, slot)
                            : AdjacentDuplicatePick<TStorage, EItems::Range>(doc, data, slot);
}

}  // namespace ov::dedup
