// Bookmarks: one flag bit per line record, or the large-file model's sorted list of line
// numbers. Finding, toggling, clearing, inverting, ranges, compare marks, the text of the
// bookmarked lines and the bookmark history comment.

#include "core/document/doc_core.h"

#include "core/document/history/history_list.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sorted_lines.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr uint32_t UpdateAll = 0;

bool IsMarked(const CStrLine* rec)
{
    return rec && (rec->m_byFlags & LINE_BOOKMARK) != 0;
}

void AppendDecimal(std::u16string& out, int64_t n)
{
    const std::string digits = std::to_string(n);
    out.append(digits.begin(), digits.end());
}

/// Sets, clears or toggles one number of a large-file list; true when it changed.
bool ToggleInSet(CBookmarkSet& set, int64_t line, uint8_t type)
{
    auto it = std::lower_bound(set.m_anLines.begin(), set.m_anLines.end(), line);
    const bool present = it != set.m_anLines.end() && *it == line;
    const bool want = type == 2 ? !present : type == 1;
    if (want == present)
        return false;
    if (want) {
        if (set.m_anLines.size() >= CBookmarkSet::MaxLines)
            return false;
        set.m_anLines.insert(it, line);
    } else {
        set.m_anLines.erase(it);
    }
    ++set.m_nChanges;
    return true;
}

/// The cursor stands on a bookmarked record (false past the end of its range).
bool Marked(const CStrLineArray::CIterator& it)
{
    return IsMarked(reinterpret_cast<const CStrLine*>(it.m_pCur));
}

/// Ranges from which the bookmark searches look at blocks of lines on the loop team (a
/// scan reads one flag byte per record, so it is bound by memory bandwidth).
constexpr int64_t ParallelSearchLines = int64_t(1) << 20;
constexpr int64_t SearchBlockLines = int64_t(1) << 16;

/// The first (forward) or last bookmarked line of [first, end) in a forward walk; -1.
int64_t ScanMarked(const CStrLineArray& lines, int64_t first, int64_t end, bool forward)
{
    CStrLineArray::CIterator it;
    it.Init(lines, first, end, 1, first, true);
    int64_t hit = -1;
    for (int64_t y = first; y < end; ++y, it.Next()) {
        if (Marked(it)) {
            hit = y;
            if (forward)
                break;
        }
    }
    return hit;
}

/// ScanMarked of a large range in blocks on the loop team: blocks nearer the start
/// (forward) or the end are claimed first, and a block farther than a line found already
/// is skipped.
int64_t ScanMarkedParallel(const CStrLineArray& lines, int64_t first, int64_t end, bool forward)
{
    const int64_t blocks = (end - first + SearchBlockLines - 1) / SearchBlockLines;
    std::atomic<int64_t> best{forward ? INT64_MAX : -1};
    ParallelSortDetail::ParallelFor<int64_t>(blocks, 1, [&](int64_t k) {
        const int64_t a = first + (forward ? k : blocks - 1 - k) * SearchBlockLines;
        const int64_t b = std::min(end, a + SearchBlockLines);
        const int64_t known = best.load(std::memory_order_relaxed);
        if (forward ? a > known : b - 1 < known)
            return;
        const int64_t hit = ScanMarked(lines, a, b, forward);
        if (hit < 0)
            return;
        int64_t current = best.load(std::memory_order_relaxed);
        while ((forward ? hit < current : hit > current) &&
               !best.compare_exchange_weak(current, hit, std::memory_order_relaxed)) {
        }
    });
    const int64_t found = best.load(std::memory_order_relaxed);
    return found == INT64_MAX ? -1 : found;
}

bool SearchInParallel(int64_t n)
{
    return n >= ParallelSearchLines && g_nMaxThread >= 2;
}

}  // namespace

int64_t CDocCore::GetNextBookmark(int64_t line, int64_t end)
{
    if (CBookmarkSet* set = GetFastViewBookmarks()) {
        const int64_t n = end == -1 ? FastViewModelLineCount() : end;
        auto it = std::lower_bound(set->m_anLines.begin(), set->m_anLines.end(), line + 1);
        return it != set->m_anLines.end() && *it < n && *it >= 0 ? *it : -1;
    }
    const int64_t n = end == -1 ? GetLineCount() : std::min(end, GetLineCount());
    const int64_t y = std::max<int64_t>(line + 1, 0);
    if (y >= n)
        return -1;
    return SearchInParallel(n - y) ? ScanMarkedParallel(m_aLines, y, n, true) : ScanMarked(m_aLines, y, n, true);
}

int64_t CDocCore::GetPrevBookmark(int64_t line, int64_t lowest)
{
    if (CBookmarkSet* set = GetFastViewBookmarks()) {
        const int64_t a = line == -1 ? FastViewModelLineCount() : line;
        if (a <= 0)
            return -1;
        auto it = std::lower_bound(set->m_anLines.begin(), set->m_anLines.end(), a);
        if (it == set->m_anLines.begin())
            return -1;
        const int64_t found = *std::prev(it);
        return found >= lowest && found >= 0 ? found : -1;
    }
    const int64_t from = line == -1 ? GetLineCount() : std::min(line, GetLineCount());
    if (const int64_t low = std::max<int64_t>(lowest, 0); SearchInParallel(from - low))
        return ScanMarkedParallel(m_aLines, low, from, false);
    for (int64_t y = from - 1; y >= std::max<int64_t>(lowest, 0); --y)
        if (IsMarked(RecordAt(y)))
            return y;
    return -1;
}

int CDocCore::BookmarkToggle(int64_t line, uint8_t type)
{
    // The recorder hears of every toggle, whatever it changes (the basic one records
    // nothing).
    GetMacroRecorder()->Reset();
    if (CBookmarkSet* set = GetFastViewBookmarks()) {
        if (line < 0 || line >= FastViewModelLineCount() || !ToggleInSet(*set, line, type))
            return 0;
        m_nBookmarks.store(int64_t(set->m_anLines.size()), std::memory_order_relaxed);
        GetObserver()->OnBookmarksChanged();
        return 1;
    }
    if (line < 0 || line >= GetLogicalLines())
        return 0;
    CStrLine* rec = RecordAt(line);
    if (!rec)
        return 0;
    const bool present = (rec->m_byFlags & LINE_BOOKMARK) != 0;
    const bool want = type == 2 ? !present : type == 1;
    if (want == present)
        return 0;
    if (want) {
        rec->m_byFlags |= LINE_BOOKMARK;
        m_nBookmarks.fetch_add(1, std::memory_order_relaxed);
    } else {
        rec->m_byFlags &= uint8_t(~LINE_BOOKMARK);
        if (m_nBookmarks.load(std::memory_order_relaxed) > 0)
            m_nBookmarks.fetch_sub(1, std::memory_order_relaxed);
    }
    GetObserver()->OnBookmarksChanged();
    return 1;
}

bool CDocCore::IsBookmarkLine(int64_t line)
{
    if (const CBookmarkSet* set = GetFastViewBookmarks())
        return std::binary_search(set->m_anLines.begin(), set->m_anLines.end(), line);
    // The lines the toggle counts: a last record the read still grows is none yet.
    if (line < 0 || line >= GetLogicalLines())
        return false;
    return IsMarked(RecordAt(line));
}

ov::HRESULT CDocCore::BookmarkToggleLine(int64_t line, uint8_t type)
{
    if (!BookmarkToggle(line, type))
        return 0;
    if (GetFastViewBookmarks()) {
        NotifyViews(UpdateAll);
        return 1;
    }
    return SaveHistoryBookmark();
}

ov::HRESULT CDocCore::BookmarkClear()
{
    if (CBookmarkSet* set = GetFastViewBookmarks()) {
        const bool had = !set->m_anLines.empty();
        set->m_anLines.clear();
        ++set->m_nChanges;
        m_nBookmarks.store(0, std::memory_order_relaxed);
        NotifyViews(UpdateAll);
        return had ? 1 : 0;
    }
    SetAllFlags(8, 0, GetLineCount());
    m_nBookmarks.store(0, std::memory_order_relaxed);
    return SaveHistoryBookmark();
}

void CDocCore::SetAllFlags(int selector, int64_t first, int64_t end)
{
    // One body for every selector: the records keep their other bits. The record pass
    // runs serially below its line threshold (or with one thread), else on the team.
    uint8_t clear = 0;
    uint8_t set = 0;
    switch (selector) {
    case 1:
        clear = LINE_FIND_MARK;
        break;
    case 2:
        set = LINE_HIDDEN;
        break;
    case 4:
        clear = LINE_HIDDEN;
        break;
    case 8:
        clear = LINE_BOOKMARK;
        break;
    default:
        return;
    }
    const int64_t count = GetLineCount();
    const int64_t last = end == -1 ? count : std::min(end, count);
    first = std::max<int64_t>(first, 0);
    if (first >= last)
        return;
    const uint8_t keep = uint8_t(~clear);
    m_aLines.ForEachT<CStrLineSm, CStrLine>(
        first, last, [keep, set](auto& r) { r.m_byFlags = uint8_t((r.m_byFlags & keep) | set); });
}

void CDocCore::BookmarkInvert()
{
    if (GetFastViewBookmarks())
        return;
    const int64_t n = GetLineCount();
    if (n <= 0)
        return;
    int64_t d = n;
    const CStrLine* last = RecordAt(n - 1);
    if (last && !IsMarked(last)) {
        const bool empty = last->m_pText ? last->m_pText->m_nLen == 0 : last->m_cbStored == 0;
        if (empty)
            d = n - 1;
    }
    if (d > 0)
        m_aLines.ForEachT<CStrLineSm, CStrLine>(0, d, [](auto& r) { r.m_byFlags ^= LINE_BOOKMARK; });
    m_nBookmarks.store(d - m_nBookmarks.load(std::memory_order_relaxed), std::memory_order_relaxed);
    SaveHistoryBookmark();
}

int CDocCore::SetCompareBookmark()
{
    if (CBookmarkSet* set = GetFastViewBookmarks()) {
        const int64_t n = FastViewModelLineCount();
        std::vector<int64_t> lines;
        for (const CDiffInfo& d : m_aDiffInfo)
            if (d.m_byKind != 3 && d.m_yLine >= 0 && d.m_yLine < n)
                lines.push_back(d.m_yLine);
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        const bool all = AddSortedLines(*set, lines);
        m_nBookmarks.store(int64_t(set->m_anLines.size()), std::memory_order_relaxed);
        GetObserver()->OnBookmarksChanged();
        NotifyViews(UpdateAll);
        return all ? 1 : 0;
    }
    for (const CDiffInfo& d : m_aDiffInfo)
        if (d.m_byKind != 3)
            BookmarkToggle(d.m_yLine, 1);
    NotifyViews(UpdateAll);
    return 1;
}

void CDocCore::GetBookmarks(std::vector<std::pair<int64_t, int64_t>>* list) const
{
    if (!list)
        return;
    list->clear();
    int64_t left = m_nBookmarks.load(std::memory_order_relaxed);
    if (left <= 0)
        return;
    if (const CBookmarkSet* set = const_cast<CDocCore*>(this)->GetFastViewBookmarks()) {
        for (const int64_t line : set->m_anLines) {
            if (!list->empty() && list->back().second + 1 == line)
                list->back().second = line;
            else
                list->emplace_back(line, line);
        }
        return;
    }
    const int64_t m = GetLogicalLines();
    if (m == 0)
        return;
    if (m == left) {
        list->emplace_back(0, m - 1);
        return;
    }
    int64_t y = 0;
    CStrLineArray::CIterator it;
    it.Init(m_aLines, 0, m, 1, 0, true);
    while (y < m && left > 0) {
        for (; y < m && !Marked(it); ++y)
            it.Next();
        if (y >= m)
            break;
        const int64_t first = y;
        for (; y < m && Marked(it); ++y)
            it.Next();
        list->emplace_back(first, y - 1);
        left -= y - first;
    }
}

void CDocCore::SetBookmarks(const std::vector<std::pair<int64_t, int64_t>>* list)
{
    if (!list || list->empty())
        return;
    if (CBookmarkSet* set = GetFastViewBookmarks()) {
        std::vector<int64_t> lines;
        for (const auto& range : *list) {
            for (int64_t y = std::max<int64_t>(range.first, 0);
                 y <= range.second && lines.size() < CBookmarkSet::MaxLines; ++y)
                lines.push_back(y);
            if (lines.size() >= CBookmarkSet::MaxLines)
                break;
        }
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        if (!AddSortedLines(*set, lines))
            OnTooManyBookmarks();
        m_nBookmarks.store(int64_t(set->m_anLines.size()), std::memory_order_relaxed);
        NotifyViews(UpdateAll);
        return;
    }
    const int64_t count = GetLineCount();
    for (const auto& range : *list) {
        if (range.first >= count)
            break;
        const int64_t last = std::min(range.second, count - 1);
        for (int64_t y = std::max<int64_t>(range.first, 0); y <= last; ++y) {
            CStrLine* rec = RecordAt(y);
            if (rec && !(rec->m_byFlags & LINE_BOOKMARK)) {
                rec->m_byFlags |= LINE_BOOKMARK;
                m_nBookmarks.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
}

ov::HRESULT CDocCore::GetBookmarkedLinesText(std::u16string& text, uint8_t crlf)
{
    static constexpr const char16_t* LineEnds[4] = {u"\r\n", u"\r", u"\n", u""};
    text.clear();
    TakeLineReadFailure();  // a cause noted before this copy is none of its own
    // Lines read in place are decoded from the file as it is now: a file another program cut
    // or rewrote hands out zero pages or its bytes, so the copy counts only when the file is
    // as it was opened once the last line is read.
    const CSourceWatch watch(*this);
    bool read = true;
    auto gather = [&]() {
        CLineBuf buf;
        // Room for the longest line's text (the line getter grows it for a longer one); the
        // wrap width has no part in it (a margin of 2147483647 would overflow it).
        buf.GetBuf(int(std::min<int64_t>(int64_t(std::max<int32_t>(m_nLongestLine, 0)) + 96, 0x7FFFFE00)));
        const int64_t m = GetLogicalLines();
        for (int64_t y = 0; y < m && read; ++y) {
            const CStrLine* rec = RecordAt(y);
            if (!IsMarked(rec))
                continue;
            CStrPtrT<char16_t> ptr;
            rec->GetStrPtrBuf(this, ptr, buf);
            // A line of text that gave none could not be read: the copy would miss it.
            if (!ptr.m_p && !IsEmptyRecord(rec))
                read = false;
            else if (ptr.m_p)
                text.append(ptr.m_p, size_t(std::max(ptr.m_nLen, 0)));
            if (y == m - 1 || rec->GetLineEnd() == LineEndNone)
                continue;
            text += crlf ? u"\r\n" : LineEnds[rec->GetLineEnd()];
        }
    };
    if (!ov::CallCatchNoMemory(gather)) {
        text.clear();
        return ov::E_OUTOFMEMORY;
    }
    const ov::HRESULT changed = watch.Check();
    if (!read || ov::Failed(changed)) {
        text.clear();
        return ov::Failed(changed) ? changed : LineUnreadStatus(*this);
    }
    return ov::S_OK;
}

namespace {

/// Why a read of whole lines answered status: a status of its own cause as it is, the plain
/// failure (and no status) as the cause the failed read noted (`LineUnreadStatus`).
ov::HRESULT LinesTextFailure(const CDocCore& doc, int64_t status)
{
    return status < 0 && status != int64_t(ov::E_FAIL) ? ov::HRESULT(status) : LineUnreadStatus(doc);
}

}  // namespace

int CDocCore::GetLinesText(int64_t first, int64_t last, uint8_t mode, std::u16string& text, ov::HRESULT* failure)
{
    ov::HRESULT ignored = 0;
    ov::HRESULT& why = failure ? *failure : ignored;
    why = 0;
    TakeLineReadFailure();  // a cause noted before this copy is none of its own
    text.clear();
    const int64_t count = GetLineCount();
    if (count <= 0 || first < 0 || first >= count)
        return 0;
    CPointU start{0, first};
    CPointU end{0, last + 1};
    if (last + 1 >= count)
        end = CPointU{GetLineLength(count - 1, true), count - 1};
    if (!FilterTopBottom(start, end))
        return 0;
    const bool skipHidden = IsFilterApplied();
    const int64_t length = GetSelStringLength(start, end, false, mode, 0, false, skipHidden, false, false, 0, true);
    if (length < 0) {
        why = LinesTextFailure(*this, length);
        return 0;
    }
    if (length == 0)
        return 1;
    bool sized = false;
    auto size = [&] {
        text.resize(size_t(length) + 1);
        sized = true;
    };
    if (!ov::CallCatchNoMemory(size) || !sized) {
        text.clear();
        why = ov::E_OUTOFMEMORY;
        return 0;
    }
    const int64_t written = GetSelStringLogicalBuf(text.data(), uint64_t(length) + 1, start, end, false, mode, true,
                                                   skipHidden, false, false);
    if (written < 1) {
        text.clear();
        why = LinesTextFailure(*this, written);
        return 0;
    }
    // The count written keeps U+0000 units of the lines.
    text.resize(size_t(written - 1));
    return 1;
}

std::u16string CDocCore::BookmarkComment() const
{
    std::u16string out = u"Bookmark count = ";
    const int64_t count = m_nBookmarks.load(std::memory_order_relaxed);
    AppendDecimal(out, count);
    out += u": lines = ";
    if (count < 0)
        return out;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    GetBookmarks(&ranges);
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i)
            out += u",";
        AppendDecimal(out, ranges[i].first);
        if (ranges[i].second != ranges[i].first) {
            out += u"-";
            AppendDecimal(out, ranges[i].second);
        }
    }
    return out;
}

ov::HRESULT CDocCore::SaveHistoryBookmark()
{
    if (!IsHistoryCommentWanted(0))
        return 0;
    const std::u16string comment = BookmarkComment();
    return SaveHistoryComment(CPointU{0, 0}, 0, comment.c_str());
}

ov::HRESULT CDocCore::SaveHistoryComment(CPointU pos, uint32_t flags, const char16_t* text)
{
    if (!IsHistoryCommentWanted(flags))
        return 0;
    CHistoryList& list = GetEditState().m_bUndoing ? m_RedoList : m_UndoList;
    CHistoryRecord record{};
    record.flag = HistoryOp::Marker;
    record.SetText(list.CopyText(text, 0), CHistoryList::TextUnits(text, 0));
    record.topY = pos.y;
    record.topX = uint32_t(pos.x);
    record.bottomX = flags;
    record.revision = RevisionModified;
    list.Append(record);
    return 1;
}
