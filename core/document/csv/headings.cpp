// Headings of a separated-values document (its first line) for dialogs and scripts, the
// lookup of a column named by heading, number or range, and the code page's byte tables
// taken by the document.

#include "core/document/doc_core.h"

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/str_line.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr ov::HRESULT E_NO_MODE = ov::HRESULT(0x8000FFFFu);
/// Most headings the fixed slots take.
constexpr int32_t MaxHeaderSlots = 60;

/// A number as names carry it: spaces and tabs skipped (another control character ends
/// it as 0), an optional sign, decimal digits up to the first other unit (none: 0). The
/// magnitude saturates at INT32_MAX, so that no long digit run wraps into range.
int32_t ReadNameNumber(const char16_t* p)
{
    while (*p == u' ' || *p == u'\t')
        ++p;
    if (*p < 0x20)
        return 0;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    int64_t value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        value = std::min<int64_t>(value * 10 + (*p - u'0'), INT32_MAX);
    return int32_t(negative ? -value : value);
}

/// Column n - 1 for 1 <= n <= count, else -1.
int32_t NumberedColumn(int32_t n, int64_t count)
{
    return n >= 1 && n <= count ? n - 1 : -1;
}

/// Stores the end of a range given after its hyphen: nothing gives the last column, a
/// number in 1..count its column, anything else leaves *last as it was.
void StoreRangeEnd(const char16_t* afterHyphen, int64_t count, int32_t* last)
{
    if (*afterHyphen == 0) {
        *last = int32_t(count - 1);
        return;
    }
    const int32_t m = ReadNameNumber(afterHyphen);
    if (m >= 1 && m <= count)
        *last = m - 1;
}

/// ASCII folded to upper case; other units unchanged.
char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
}

/// Whether the texts of n units differ at their first or last unit where both units are
/// ASCII, so that no comparison that ignores case can find them equal (a non-ASCII unit
/// may fold to an ASCII one, so such a pair decides nothing). Numbered headings differ at
/// their end: most are turned away here.
bool AsciiMismatchAtEnds(const char16_t* a, const char16_t* b, int32_t n)
{
    if (n == 0)
        return false;
    for (const int32_t k : {n - 1, 0})
        if (a[k] < 0x80 && b[k] < 0x80 && AsciiUpper(a[k]) != AsciiUpper(b[k]))
            return true;
    return false;
}

/// The text a user reads in the stored cell [cell, cell + n) (CsvGetCellText's kind 0):
/// cell and n come back pointing at it, in place where no unit goes, else in buf. False
/// when memory runs out.
bool ReadableHeading(const CSV& mode, const char16_t*& cell, int32_t& n, CCellTextBuf& buf)
{
    const char16_t q = mode.m_chQ;
    const bool enclosed = n >= 2 && cell[0] == q && cell[n - 1] == q;
    const ECsvKind kind = CsvKindOf(mode);
    if (kind == ECsvKind::Escape ? !wmemchr_fast(cell, u'\\', static_cast<unsigned long>(n)) : !enclosed) {
        n = int32_t(std::find(cell, cell + n, char16_t(0)) - cell);
        return true;
    }
    if (kind == ECsvKind::Plain || (kind == ECsvKind::Quote && !wmemchr_fast(cell + 1, q, static_cast<unsigned long>(n - 2)))) {
        // One pair of enclosing quotes, nothing doubled inside.
        ++cell;
        n -= 2;
        return true;
    }
    if ((!buf.m_p || buf.m_n <= n) && !buf.GetBufNoThrow(n + 64))
        return false;
    const int32_t converted = CsvConvertCell(mode, cell, n, buf.m_p, buf.m_n);
    if (converted >= 0) {
        cell = buf.m_p;
        n = converted;
    } else {
        n = int32_t(std::find(cell, cell + n, char16_t(0)) - cell);
    }
    return true;
}

}  // namespace

ov::HRESULT CDocCore::GetCsvHeadings(std::vector<std::u16string>& headings, int32_t most)
{
    if (!GetSVFromMode(m_nCsvMode))
        return E_NO_MODE;
    if (m_bFastView)
        return FastViewGetCsvHeadings(headings, most);
    CStrLine* rec = GetStrLine(0);
    if (!rec)
        return E_NO_MODE;
    headings.clear();
    const ov::HRESULT status = rec->GetColumnTextArray(this, 0, headings, 0);
    if (most >= 0 && headings.size() > size_t(most))
        headings.resize(size_t(most));
    return status;
}

int32_t CDocCore::GetHeaderText(char16_t* slots, int32_t slotCount)
{
    const bool mode = GetSVFromMode(m_nCsvMode) != nullptr;
    const auto fill = [&](const std::vector<std::u16string>& headings, size_t n) {
        std::memset(slots, 0, size_t(slotCount) * HeaderSlotUnits * sizeof(char16_t));
        for (size_t i = 0; i < n; ++i) {
            const size_t units = std::min<size_t>(headings[i].size(), HeaderSlotUnits - 1);
            std::copy_n(headings[i].data(), units, slots + i * HeaderSlotUnits);
        }
    };
    if (m_bFastView) {
        if (!mode)
            return 0;
        std::vector<std::u16string> headings;
        if (ov::Failed(FastViewGetCsvHeadings(headings, MaxHeaderSlots)))
            return 0;
        if (slots && slotCount >= 1)
            fill(headings, std::min(size_t(slotCount), headings.size()));
        return int32_t(headings.size());
    }
    if (slots && slotCount >= 1) {
        if (!mode)
            return 0;
        std::vector<std::u16string> headings;
        if (ov::Failed(GetCsvHeadings(headings, MaxHeaderSlots)))
            return 0;
        fill(headings, std::min({size_t(slotCount), m_anSepPos.size(), headings.size()}));
        return int32_t(m_anSepPos.size());
    }
    if (mode) {
        ValidateCsv(-1, 0, 16, 2);
    } else {
        ClearSepPosArray(true);
        GetObserver()->OnColumnsChanged();
    }
    return int32_t(m_anSepPos.size());
}

int32_t CDocCore::GetColumnIndex(const char16_t* name, int32_t* last)
{
    if (!name)
        return -1;
    const int64_t count = JoinGetColumnCount();
    if (name[0] == u':')
        return NumberedColumn(ReadNameNumber(name + 1), count);
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return -1;

    // A heading of line 0, read as the user sees it (unquoted, unescaped).
    std::u16string fastLine;
    const char16_t* text = u"";
    int32_t len = 0;
    if (m_bFastView) {
        if (FastViewGetFullLine(0, fastLine)) {
            text = fastLine.c_str();
            len = int32_t(fastLine.size());
        }
    } else if (CStrLine* rec = GetStrLine(0); rec && rec->GetText()) {
        text = rec->GetText();
        len = rec->GetLength();
    }
    const CCellPos *editFirst = nullptr, *editLast = nullptr;
    if (!m_aCellEnd.empty() && !m_bFastView)
        CsvCellEndsOfLine(m_aCellEnd.data(), m_aCellEnd.data() + m_aCellEnd.size(), 0, editFirst, editLast);
    std::vector<CBeginEnd> cells;
    if (len > 0)
        CsvColumnRangeOf(mode, text, len, 0, INT32_MAX, nullptr, false, &cells, editFirst, editLast);
    const int nameLen = int(std::char_traits<char16_t>::length(name));
    const bool nameHasQuote = std::char_traits<char16_t>::find(name, size_t(nameLen), mode->m_chQ) != nullptr;
    CCellTextBuf buf;
    for (int64_t i = 0; i < count && i < int64_t(cells.size()); ++i) {
        const char16_t* cell = text + cells[size_t(i)].m_nBegin;
        int32_t n = cells[size_t(i)].m_nEnd - cells[size_t(i)].m_nBegin;
        // The readable text is never longer than the stored cell, nor than the inside of
        // enclosing quotes unless it is the stored cell itself (a quoted cell that does not
        // unquote cleanly), which a name without a quote cannot equal.
        if (n < nameLen || (n >= 2 && cell[0] == mode->m_chQ && cell[n - 1] == mode->m_chQ && !mode->m_bEscape &&
                            n - 2 < nameLen && !nameHasQuote))
            continue;
        if (ReadableHeading(*mode, cell, n, buf) && n == nameLen && !AsciiMismatchAtEnds(cell, name, n) &&
            ov::EqualOrdinalIgnoreCase(cell, n, name, nameLen))
            return int32_t(i);
    }

    // A number or a range.
    const char16_t* hyphen = std::char_traits<char16_t>::find(name, size_t(nameLen), u'-');
    const bool digit = name[0] >= u'0' && name[0] <= u'9';
    if (digit && hyphen) {
        if (!last)
            return -1;
        StoreRangeEnd(hyphen + 1, count, last);
        return NumberedColumn(ReadNameNumber(name), count);
    }
    if (name[0] == u'-') {
        if (!last)
            return -1;
        StoreRangeEnd(name + 1, count, last);
        return 0;
    }
    if (digit)
        return NumberedColumn(ReadNameNumber(name), count);
    return -1;
}

bool CDocCore::CreateByteToUnicodeArray(uint32_t codePage)
{
    const ov::CMultiByte* map = ov::g_MultiByteMap.Set(codePage);
    m_cpTable[0] = map->m_pMap;
    m_cpTable[1] = map->m_pInvalid;
    m_bSingleByteCP = map->m_bSingleByte;
    m_bAsciiSafeCP = map->m_bAsciiSafe;
    if (map->m_pMap && map->m_bSingleByte)
        std::copy(map->m_pMap, map->m_pMap + 256, m_aByteTable);
    return map->m_bValidate && m_pConfig && m_pConfig->m_CustomizeInfo.m_bPromptInvalidChar;
}
