// Right alignment of number columns: the columns whose non-empty cells on lines 1 to 99
// are all numbers are drawn right-aligned.

#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/psort/address_parse.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int64_t AlignLastLine = 100;
constexpr uint8_t Undecided = 255;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// A number: "-" or a digit, then only digits, "," and "."; a dotted IPv4 address is none.
bool IsNumberCell(const char16_t* p, const char16_t* end)
{
    if (!(*p == u'-' || IsDigit(*p)))
        return false;
    for (const char16_t* q = p + 1; q < end; ++q)
        if (!(IsDigit(*q) || *q == u',' || *q == u'.'))
            return false;
    const char16_t* at = p;
    return !(ParseIPv4(&at, end) && at == end);
}

/// Decides the columns of one line's cells; false when every column is decided as text.
bool DecideLine(std::vector<uint8_t>& decide, const char16_t* text,
                const std::vector<std::pair<int32_t, int32_t>>& cells, char16_t quote)
{
    for (size_t i = 0; i < decide.size(); ++i) {
        if (decide[i] == 0)
            continue;
        if (i >= cells.size())
            break;
        const char16_t* p = text + cells[i].first;
        const char16_t* end = text + cells[i].second;
        if (p < end && *p == quote)
            ++p;
        if (p < end && end[-1] == quote)
            --end;
        if (p >= end)
            continue;
        decide[i] = IsNumberCell(p, end) ? 1 : 0;
    }
    return std::any_of(decide.begin(), decide.end(), [](uint8_t d) { return d != 0; });
}

}  // namespace

bool CDocCore::AlignNumbersRight()
{
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode || m_anSepPos.empty())
        return false;
    const int64_t lines = GetLogicalLines();
    if (lines <= 1)
        return false;
    std::vector<uint8_t> decide(m_anSepPos.size(), Undecided);
    std::vector<std::pair<int32_t, int32_t>> cells;
    CLineBuf buf;
    const int64_t end = std::min(lines, AlignLastLine);
    for (int64_t y = 1; y < end; ++y) {
        const CStrLine* rec = RecordAt(y);
        CStrPtrT<char16_t> text;
        if (rec)
            rec->GetStrPtrBuf(this, text, buf);
        // A line that gives no text holds no cells to decide by.
        if (!text.m_p)
            continue;
        cells.clear();
        GetColumnPosArray(text.m_p, text.m_nLen, y, 0, cells);
        if (!DecideLine(decide, text.m_p, cells, mode->m_chQ))
            break;
    }
    bool any = false;
    for (uint8_t& d : decide) {
        if (d == Undecided)
            d = 0;
        any = any || d == 1;
    }
    if (!any) {
        m_abColumnAlign.clear();
        return false;
    }
    m_abColumnAlign = std::move(decide);
    return true;
}
