// Column layout as a whole: moving, copying or deleting a run of columns in the layout,
// and finding the columns of fixed-width text from the blank display columns.

#include "core/document/csv/layout_ops.h"

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <algorithm>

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

int64_t MarkUsedColumns(CDocCore* doc, uint8_t* map, int64_t mapLength, int64_t first, int64_t end)
{
    int64_t longest = 0;
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec = doc->GetStrLine(y);
        if (!rec)
            continue;
        const std::u16string text = rec->GetCString(doc);
        int64_t i = 0;
        for (; i < int64_t(text.size()) && text[size_t(i)] != 0 && i < mapLength; ++i)
            if (!IsBlankUnit(text[size_t(i)]))
                map[i] = 0;
        longest = std::max(longest, i);
    }
    return longest;
}

int64_t MarkUsedColumnsByWidth(CDocCore* doc, uint8_t* map, int64_t mapLength, int64_t first, int64_t end)
{
    int64_t widest = 0;
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec = doc->GetStrLine(y);
        if (!rec)
            continue;
        const std::u16string text = rec->GetCString(doc);
        const char16_t* p = text.data();
        const char16_t* e = p + text.size();
        int64_t l = -1, m = 0;
        bool afterLeadingJamo = false;
        while (p < e && m < mapLength) {
            const char16_t c = *p;
            uint32_t cp = c;
            int units = 1;
            if (IsHighSurrogateUnit(c) && p + 1 < e && IsLowSurrogateUnit(p[1])) {
                cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
                units = 2;
            }
            int width;
            if (cp < 0xA1)
                width = 1;
            else if (units == 1 && (IsCombiningMark(c) || IsVariationSelectorUnit(c)))
                width = 0;
            else if (afterLeadingJamo && cp >= 0x1160 && cp <= 0x11FF)
                width = 0;
            else
                width = std::max(ov::UnicodeCharacterWidth(cp, false), 1);
            afterLeadingJamo = (cp >= 0x1100 && cp <= 0x115F) || (afterLeadingJamo && width == 0);
            if (width > 0) {
                if (!IsBlankUnit(c))
                    for (int64_t k = l + 1; k <= m && k < mapLength; ++k)
                        map[k] = 0;
                l = m;
                m += width;
            }
            p += units;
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
    m_anSepPos.clear();
    m_anSavedSepWidth.clear();
    m_abColumnAlign.clear();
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
    std::vector<uint8_t> map(size_t(mapLength + 32), 0);
    std::fill(map.begin(), map.begin() + mapLength, uint8_t(1));
    const int64_t widest = m_bOneUnitColumns ? MarkUsedColumns(this, map.data(), mapLength, top, end)
                                             : MarkUsedColumnsByWidth(this, map.data(), mapLength, top, end);
    for (int64_t c = 1; c < mapLength; ++c)
        if (map[size_t(c - 1)] == 1 && map[size_t(c)] == 0)
            AddRemoveSepPos(int32_t(c), 1);
    if (widest > 0)
        AddRemoveSepPos(int32_t(std::min<int64_t>(widest, INT32_MAX)), 1);
    InvalidateLayout();
    NotifyViews(0);
    GetObserver()->OnColumnsChanged();
    return 0;
}
