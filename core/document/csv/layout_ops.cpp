// Column layout as a whole: moving, copying or deleting a run of columns in the layout,
// and finding the columns of fixed-width text from the blank display columns.

#include "core/document/csv/layout_ops.h"

#include "core/document/csv/convert_impl.h"
#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

/// Lines AutoAddSeparators looks at.
constexpr int64_t AutoSepLines = 50000;

bool IsBlankUnit(char16_t c)
{
    return c == u'\t' || c == u' ';
}

/// Units of a line without loading it: its text's length, else its stored bytes read as
/// the storage holds them (UTF-16 halved, hexadecimal tripled, other bytes one each).
int64_t StoredUnits(CDocCore* doc, const CStrLine* rec)
{
    if (rec->m_pText)
        return rec->m_pText->m_nLen;
    const int64_t bytes = rec->m_cbStored;
    const uint32_t page = doc->m_nFileCodePage;  // the stored bytes' own page
    if (!rec->InSourceFile() || page == 65537 || page == 65538)
        return bytes / 2;
    if (page == 65540)
        return bytes * 3;
    return bytes;
}

}  // namespace

namespace {

/// The record of line y, its text left where it lies (a scan reads it without taking it
/// into memory).
const CStrLine* RecordForMap(CDocCore* doc, int64_t y)
{
    ov::CCriticalSectionLock lock(doc->m_aLines.m_cs);
    return y < doc->GetLogicalLines() ? doc->RecordAt(y) : nullptr;
}

/// The text of a line for the scans, read into buf (a view of it in text); false when a
/// line that holds text gave none (its file changed or could not be read): the scan then
/// fails instead of taking it as blank. A stored line that decodes to no unit is an empty
/// line. Raises std::bad_alloc when memory runs out for the line's text.
bool LineForMap(CDocCore* doc, const CStrLine* rec, CLineBuf& buf, CStrPtrT<char16_t>& text)
{
    text.m_p = nullptr;
    text.m_nLen = 0;
    if (rec->m_pText) {
        text.m_p = rec->m_pText->Text();
        text.m_nLen = rec->m_pText->m_nLen;
        return true;
    }
    if (rec->m_cbStored == 0)
        return true;
    // Room for every unit the stored bytes can give, so that the reader never asks for more.
    // A count past what a buffer can hold is refused as memory running out, before asking.
    const int64_t units = StoredUnits(doc, rec) + 96;
    if (units > 0x7FFFFE00 || (int64_t(buf.m_n) < units + 1 && !buf.GetBufNoThrow(int(units))))
        throw std::bad_alloc();
    rec->GetStrPtrBuf(doc, text, buf);
    return text.m_p != nullptr;
}

}  // namespace

int64_t MarkUsedColumns(CDocCore* doc, std::vector<uint8_t>& map, int64_t first, int64_t end)
{
    int64_t longest = 0;
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec = RecordForMap(doc, y);
        if (!rec)
            continue;
        if (!LineForMap(doc, rec, buf, text))
            return -1;
        // Every unit is a column, a NUL too (the conversion in units cuts after it).
        const int64_t n = text.m_nLen;
        if (size_t(n) > map.size())
            map.resize(size_t(n), uint8_t(1));
        for (int64_t i = 0; i < n; ++i)
            if (!IsBlankUnit(text.m_p[i]))
                map[size_t(i)] = 0;
        longest = std::max(longest, n);
    }
    return longest;
}

int64_t MarkUsedColumnsByWidth(CDocCore* doc, std::vector<uint8_t>& map, int64_t first, int64_t end)
{
    // The measure of the conversion, so that the columns found are where it cuts: a tab to
    // the next tab stop, a cluster the width of its base.
    const int32_t tab = std::max(doc->GetConfigTabSpace(), 1);
    int64_t widest = 0;
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec = RecordForMap(doc, y);
        if (!rec)
            continue;
        if (!LineForMap(doc, rec, buf, text))
            return -1;
        const char16_t* p = text.m_p;
        const int32_t n = std::max(text.m_nLen, 0);
        // m: the first column of the character; from: the first column it clears (after a
        // character that is not blank, that one's further columns too; a tab's are blank).
        int64_t from = 0, m = 0;
        for (int32_t i = 0; i < n;) {
            int64_t width = 0;
            const int32_t next = ov::convert::DisplayClusterStep(p, i, n, tab, m, width);
            if (width > 0) {
                const bool blank = IsBlankUnit(p[i]);
                if (!blank) {
                    // Tabs before may have taken the line past the map's first size.
                    if (size_t(m) >= map.size())
                        map.resize(std::max(size_t(m) + 1, map.size() * 2), uint8_t(1));
                    for (int64_t k = from; k <= m; ++k)
                        map[size_t(k)] = 0;
                }
                m += width;
                from = blank ? m : m - width + 1;
            }
            i = next;
        }
        widest = std::max(widest, m);
    }
    return widest;
}

namespace {

/// The run [first, last] of a per-column array moved (or copied) to before column c, or
/// deleted for a negative c (copy false); an empty array stays empty.
template <class T>
void ReorderRun(std::vector<T>& v, int32_t first, int32_t last, int32_t c, bool copy)
{
    if (v.empty())
        return;
    if (c >= 0) {
        const std::vector<T> run(v.begin() + first, v.begin() + last + 1);
        v.insert(v.begin() + c, run.begin(), run.end());
        if (c < first) {
            first += int32_t(run.size());
            last += int32_t(run.size());
        }
    }
    if (!copy)
        v.erase(v.begin() + first, v.begin() + last + 1);
}

}  // namespace

void CDocCore::ReorderSepPos(int32_t first, int32_t last, int32_t c, bool copy)
{
    const size_t columns = m_anSepPos.size();
    std::vector<uint8_t> align = m_abColumnAlign;
    if (align.size() < columns)
        align.resize(columns, 0);
    std::vector<int32_t> saved = m_anSavedSepWidth;
    if (!saved.empty())
        saved.resize(columns, 0);
    std::vector<int32_t> widths(columns);
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = m_anSepPos[i] - (i ? m_anSepPos[i - 1] : 0);
    const int32_t n = int32_t(widths.size());
    first = std::max(std::min(first, n), 0);
    last = std::min(last, n - 1);
    c = std::min(c, n);
    // A move into its own run (or right behind it) leaves every column where it is.
    const bool intoItself = !copy && c >= first && c <= last + 1;
    if (last >= first && !intoItself && (c >= 0 || !copy)) {
        ReorderRun(widths, first, last, c, copy);
        ReorderRun(align, first, last, c, copy);
        ReorderRun(saved, first, last, c, copy);
    }
    int64_t sum = 0;
    m_anSepPos.resize(widths.size());
    for (size_t i = 0; i < widths.size(); ++i)
        m_anSepPos[i] = int32_t(std::min<int64_t>(sum += widths[i], INT32_MAX));
    m_abColumnAlign = std::move(align);
    m_anSavedSepWidth = std::move(saved);
    InvalidateLayout();
    GetObserver()->OnColumnsChanged();
}

int32_t CDocCore::AutoAddSeparators()
{
    int64_t top = 0, bottom = GetLogicalLines();
    GetRestrictRange(top, bottom, 0);
    bottom = std::min(bottom, GetLogicalLines());
    const int64_t end = std::min(top + AutoSepLines, bottom);
    int64_t mapLength = 0;
    {
        ov::CCriticalSectionLock lock(m_aLines.m_cs);
        for (int64_t y = top; y < end; ++y)
            if (const CStrLine* rec = RecordAt(y))
                mapLength = std::max(mapLength, 2 * StoredUnits(this, rec) + 1);
    }
    if (UsesTempFile() || ReadsLinesInPlace())
        ReleasePendingLines();
    // The layout is found whole before it replaces the old one: a line that cannot be read
    // (its file changed on disk) or memory running out leaves the old layout.
    const CSourceWatch watch(*this);
    std::vector<int32_t> found;
    ov::HRESULT status = 0;
    try {
        // 1: blank in every line so far; a scan grows the map where tabs reach further.
        std::vector<uint8_t> map(size_t(mapLength), uint8_t(1));
        const int64_t widest = m_bOneUnitColumns ? MarkUsedColumns(this, map, top, end)
                                                 : MarkUsedColumnsByWidth(this, map, top, end);
        if (widest < 0)
            status = LineUnreadStatus(*this);
        for (int64_t c = 1; c < int64_t(map.size()) && c <= INT32_MAX; ++c)
            if (map[size_t(c - 1)] == 1 && map[size_t(c)] == 0)
                found.push_back(int32_t(c));
        const int32_t last = int32_t(std::min<int64_t>(widest, INT32_MAX));
        if (last > 0 && (found.empty() || found.back() < last))
            found.push_back(last);
    } catch (const std::bad_alloc&) {
        status = ov::E_OUTOFMEMORY;
    }
    if (status >= 0)
        status = watch.Check();
    if (status < 0)
        return status;
    m_anSepPos = std::move(found);
    m_anSavedSepWidth.clear();
    m_abColumnAlign.clear();
    InvalidateLayout();
    NotifyViews(0);
    GetObserver()->OnColumnsChanged();
    return 0;
}
