// The built-in width rows, the two default tables and the conversions of CFullHalfCore.

#include "core/runtime/host/width/full_half.h"

#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <iterator>

const FULL_HALF g_aSortFull[SortFullRows] = {
    {0x2019, 0x0027, 0x0000}, {0x201D, 0x0022, 0x0000}, {0x2190, 0xFFE9, 0x0000}, {0x2191, 0xFFEA, 0x0000}, {0x2192, 0xFFEB, 0x0000},
    {0x2193, 0xFFEC, 0x0000}, {0x2502, 0xFFE8, 0x0000}, {0x25A0, 0xFFED, 0x0000}, {0x25CB, 0xFFEE, 0x0000}, {0x3000, 0x0020, 0x0000},
    {0x3001, 0xFF64, 0x0000}, {0x3002, 0xFF61, 0x0000}, {0x300C, 0xFF62, 0x0000}, {0x300D, 0xFF63, 0x0000}, {0x309B, 0xFF9E, 0x0000},
    {0x309C, 0xFF9F, 0x0000}, {0x30A1, 0xFF67, 0x0000}, {0x30A2, 0xFF71, 0x0000}, {0x30A3, 0xFF68, 0x0000}, {0x30A4, 0xFF72, 0x0000},
    {0x30A5, 0xFF69, 0x0000}, {0x30A6, 0xFF73, 0x0000}, {0x30A7, 0xFF6A, 0x0000}, {0x30A8, 0xFF74, 0x0000}, {0x30A9, 0xFF6B, 0x0000},
    {0x30AA, 0xFF75, 0x0000}, {0x30AB, 0xFF76, 0x0000}, {0x30AC, 0xFF76, 0xFF9E}, {0x30AD, 0xFF77, 0x0000}, {0x30AE, 0xFF77, 0xFF9E},
    {0x30AF, 0xFF78, 0x0000}, {0x30B0, 0xFF78, 0xFF9E}, {0x30B1, 0xFF79, 0x0000}, {0x30B2, 0xFF79, 0xFF9E}, {0x30B3, 0xFF7A, 0x0000},
    {0x30B4, 0xFF7A, 0xFF9E}, {0x30B5, 0xFF7B, 0x0000}, {0x30B6, 0xFF7B, 0xFF9E}, {0x30B7, 0xFF7C, 0x0000}, {0x30B8, 0xFF7C, 0xFF9E},
    {0x30B9, 0xFF7D, 0x0000}, {0x30BA, 0xFF7D, 0xFF9E}, {0x30BB, 0xFF7E, 0x0000}, {0x30BC, 0xFF7E, 0xFF9E}, {0x30BD, 0xFF7F, 0x0000},
    {0x30BE, 0xFF7F, 0xFF9E}, {0x30BF, 0xFF80, 0x0000}, {0x30C0, 0xFF80, 0xFF9E}, {0x30C1, 0xFF81, 0x0000}, {0x30C2, 0xFF81, 0xFF9E},
    {0x30C3, 0xFF6F, 0x0000}, {0x30C4, 0xFF82, 0x0000}, {0x30C5, 0xFF82, 0xFF9E}, {0x30C6, 0xFF83, 0x0000}, {0x30C7, 0xFF83, 0xFF9E},
    {0x30C8, 0xFF84, 0x0000}, {0x30C9, 0xFF84, 0xFF9E}, {0x30CA, 0xFF85, 0x0000}, {0x30CB, 0xFF86, 0x0000}, {0x30CC, 0xFF87, 0x0000},
    {0x30CD, 0xFF88, 0x0000}, {0x30CE, 0xFF89, 0x0000}, {0x30CF, 0xFF8A, 0x0000}, {0x30D0, 0xFF8A, 0xFF9E}, {0x30D1, 0xFF8A, 0xFF9F},
    {0x30D2, 0xFF8B, 0x0000}, {0x30D3, 0xFF8B, 0xFF9E}, {0x30D4, 0xFF8B, 0xFF9F}, {0x30D5, 0xFF8C, 0x0000}, {0x30D6, 0xFF8C, 0xFF9E},
    {0x30D7, 0xFF8C, 0xFF9F}, {0x30D8, 0xFF8D, 0x0000}, {0x30D9, 0xFF8D, 0xFF9E}, {0x30DA, 0xFF8D, 0xFF9F}, {0x30DB, 0xFF8E, 0x0000},
    {0x30DC, 0xFF8E, 0xFF9E}, {0x30DD, 0xFF8E, 0xFF9F}, {0x30DE, 0xFF8F, 0x0000}, {0x30DF, 0xFF90, 0x0000}, {0x30E0, 0xFF91, 0x0000},
    {0x30E1, 0xFF92, 0x0000}, {0x30E2, 0xFF93, 0x0000}, {0x30E3, 0xFF6C, 0x0000}, {0x30E4, 0xFF94, 0x0000}, {0x30E5, 0xFF6D, 0x0000},
    {0x30E6, 0xFF95, 0x0000}, {0x30E7, 0xFF6E, 0x0000}, {0x30E8, 0xFF96, 0x0000}, {0x30E9, 0xFF97, 0x0000}, {0x30EA, 0xFF98, 0x0000},
    {0x30EB, 0xFF99, 0x0000}, {0x30EC, 0xFF9A, 0x0000}, {0x30ED, 0xFF9B, 0x0000}, {0x30EF, 0xFF9C, 0x0000}, {0x30F2, 0xFF66, 0x0000},
    {0x30F3, 0xFF9D, 0x0000}, {0x30F4, 0xFF73, 0xFF9E}, {0x30F7, 0xFF9C, 0xFF9E}, {0x30FA, 0xFF66, 0xFF9E}, {0x30FB, 0xFF65, 0x0000},
    {0x30FC, 0xFF70, 0x0000}, {0xFFE0, 0x00A2, 0x0000}, {0xFFE1, 0x00A3, 0x0000}, {0xFFE2, 0x00AC, 0x0000}, {0xFFE3, 0x00AF, 0x0000},
    {0xFFE4, 0x00A6, 0x0000}, {0xFFE5, 0x00A5, 0x0000}, {0xFFE6, 0x20A9, 0x0000},
};

const FULL_HALF g_aSortHalf[SortHalfRows] = {
    {0x30FA, 0xFF66, 0xFF9E}, {0x30F4, 0xFF73, 0xFF9E}, {0x30AC, 0xFF76, 0xFF9E}, {0x30AE, 0xFF77, 0xFF9E}, {0x30B0, 0xFF78, 0xFF9E},
    {0x30B2, 0xFF79, 0xFF9E}, {0x30B4, 0xFF7A, 0xFF9E}, {0x30B6, 0xFF7B, 0xFF9E}, {0x30B8, 0xFF7C, 0xFF9E}, {0x30BA, 0xFF7D, 0xFF9E},
    {0x30BC, 0xFF7E, 0xFF9E}, {0x30BE, 0xFF7F, 0xFF9E}, {0x30C0, 0xFF80, 0xFF9E}, {0x30C2, 0xFF81, 0xFF9E}, {0x30C5, 0xFF82, 0xFF9E},
    {0x30C7, 0xFF83, 0xFF9E}, {0x30C9, 0xFF84, 0xFF9E}, {0x30D0, 0xFF8A, 0xFF9E}, {0x30D1, 0xFF8A, 0xFF9F}, {0x30D3, 0xFF8B, 0xFF9E},
    {0x30D4, 0xFF8B, 0xFF9F}, {0x30D6, 0xFF8C, 0xFF9E}, {0x30D7, 0xFF8C, 0xFF9F}, {0x30D9, 0xFF8D, 0xFF9E}, {0x30DA, 0xFF8D, 0xFF9F},
    {0x30DC, 0xFF8E, 0xFF9E}, {0x30DD, 0xFF8E, 0xFF9F}, {0x30F7, 0xFF9C, 0xFF9E},
};

const FULL_HALF1 g_aSortHalf1[SortHalf1Rows] = {
    {0x0020, 0x3000}, {0x0022, 0x201D}, {0x0027, 0x2019}, {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00A5, 0xFFE5}, {0x00A6, 0xFFE4},
    {0x00AC, 0xFFE2}, {0x00AF, 0xFFE3}, {0x20A9, 0xFFE6}, {0xFF61, 0x3002}, {0xFF62, 0x300C}, {0xFF63, 0x300D}, {0xFF64, 0x3001},
    {0xFF65, 0x30FB}, {0xFF66, 0x30F2}, {0xFF67, 0x30A1}, {0xFF68, 0x30A3}, {0xFF69, 0x30A5}, {0xFF6A, 0x30A7}, {0xFF6B, 0x30A9},
    {0xFF6C, 0x30E3}, {0xFF6D, 0x30E5}, {0xFF6E, 0x30E7}, {0xFF6F, 0x30C3}, {0xFF70, 0x30FC}, {0xFF71, 0x30A2}, {0xFF72, 0x30A4},
    {0xFF73, 0x30A6}, {0xFF74, 0x30A8}, {0xFF75, 0x30AA}, {0xFF76, 0x30AB}, {0xFF77, 0x30AD}, {0xFF78, 0x30AF}, {0xFF79, 0x30B1},
    {0xFF7A, 0x30B3}, {0xFF7B, 0x30B5}, {0xFF7C, 0x30B7}, {0xFF7D, 0x30B9}, {0xFF7E, 0x30BB}, {0xFF7F, 0x30BD}, {0xFF80, 0x30BF},
    {0xFF81, 0x30C1}, {0xFF82, 0x30C4}, {0xFF83, 0x30C6}, {0xFF84, 0x30C8}, {0xFF85, 0x30CA}, {0xFF86, 0x30CB}, {0xFF87, 0x30CC},
    {0xFF88, 0x30CD}, {0xFF89, 0x30CE}, {0xFF8A, 0x30CF}, {0xFF8B, 0x30D2}, {0xFF8C, 0x30D5}, {0xFF8D, 0x30D8}, {0xFF8E, 0x30DB},
    {0xFF8F, 0x30DE}, {0xFF90, 0x30DF}, {0xFF91, 0x30E0}, {0xFF92, 0x30E1}, {0xFF93, 0x30E2}, {0xFF94, 0x30E4}, {0xFF95, 0x30E6},
    {0xFF96, 0x30E8}, {0xFF97, 0x30E9}, {0xFF98, 0x30EA}, {0xFF99, 0x30EB}, {0xFF9A, 0x30EC}, {0xFF9B, 0x30ED}, {0xFF9C, 0x30EF},
    {0xFF9D, 0x30F3}, {0xFF9E, 0x309B}, {0xFF9F, 0x309C}, {0xFFE8, 0x2502}, {0xFFE9, 0x2190}, {0xFFEA, 0x2191}, {0xFFEB, 0x2192},
    {0xFFEC, 0x2193}, {0xFFED, 0x25A0}, {0xFFEE, 0x25CB},
};

bool CompareFull(const FULL_HALF& a, const FULL_HALF& b)
{
    return a.wFull < b.wFull;
}

bool CompareHalf(const FULL_HALF& a, const FULL_HALF& b)
{
    return a.wHalf != b.wHalf ? a.wHalf < b.wHalf : a.wMark < b.wMark;
}

bool CompareHalf1(const FULL_HALF1& a, const FULL_HALF1& b)
{
    return a.wHalf < b.wHalf;
}

namespace {

constexpr char16_t FullBackslash = 0xFF3C;
constexpr char16_t FullYen = 0xFFE5;
constexpr char16_t FullWon = 0xFFE6;
constexpr char16_t VoicedMark = 0xFF9E;
constexpr char16_t SemiVoicedMark = 0xFF9F;
constexpr char16_t AsciiToFull = 0xFEE0;

bool IsAsciiGraphic(char16_t c)
{
    return c >= 0x21 && c <= 0x7E;
}

}  // namespace

int64_t CFullHalfCore::ConvertWidth(char16_t* dest, const char16_t* src, int32_t n, bool& changed) const
{
    // One rule for both roads: the forms of U+FF01 to U+FF5E are each one step.
    char16_t forms[FullAsciiCount];
    HalfWidthFormsOfFullAscii(*this, forms);
    return ConvertHalfWidthWithForms(*this, forms, dest, src, n, changed);
}

void HalfWidthFormsOfFullAscii(const CFullHalfCore& table, char16_t forms[FullAsciiCount])
{
    const bool keepBackslash = (table.m_bYen & 1) || (table.m_bWon & 1);
    for (int i = 0; i < FullAsciiCount; ++i) {
        const char16_t c = char16_t(0xFF01 + i);
        const char16_t ascii = char16_t(c - AsciiToFull);
        if (table.m_abRow[CFullHalfCore::AsciiRow(ascii)] != 1)
            forms[i] = 0;
        else
            forms[i] = c == FullBackslash && keepBackslash ? c : ascii;
    }
}

int64_t ConvertHalfWidthWithForms(const CFullHalfCore& table, const char16_t forms[FullAsciiCount], char16_t* dest,
                                  const char16_t* src, int32_t n, bool& changed)
{
    char16_t* out = dest;
    const std::vector<FULL_HALF>& pairs = table.m_aSortFull;
    const char16_t lowest = pairs.empty() ? 0xFFFF : pairs.front().wFull;
    const char16_t highest = pairs.empty() ? 0 : pairs.back().wFull;
    bool replaced = false;
    int32_t lastUnit = -1;  // none searched yet
    const FULL_HALF* lastPair = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (const unsigned full = unsigned(c) - 0xFF01u; full < unsigned(FullAsciiCount)) {
            if (const char16_t half = forms[full]; half != 0) {
                *out++ = half;
                replaced |= half != c;
                continue;
            }
        }
        if (c < lowest || c > highest) {
            *out++ = c;
            continue;
        }
        // The pair found last serves the same unit again (spaces, a repeated sign) without
        // a search.
        if (c != lastUnit) {
            const FULL_HALF key{c, 0, 0};
            const auto it = std::lower_bound(pairs.begin(), pairs.end(), key, CompareFull);
            lastUnit = c;
            lastPair = it != pairs.end() && it->wFull == c && it->wHalf != 0 ? &*it : nullptr;
        }
        if (lastPair) {
            *out++ = lastPair->wHalf;
            if (lastPair->wMark != 0)
                *out++ = lastPair->wMark;
            replaced = true;
        } else {
            *out++ = c;
        }
    }
    changed = changed || replaced;
    return out - dest;
}

char16_t CFullHalfCore::ToFullWidth(char16_t c) const
{
    if (IsAsciiGraphic(c) && m_abRow[AsciiRow(c)] == 1) {
        if (c != u'\\')
            return char16_t(c + AsciiToFull);
        return (m_bYen & 1) ? FullYen : (m_bWon & 1) ? FullWon : FullBackslash;
    }
    const FULL_HALF1 key{c, 0};
    const auto it = std::lower_bound(m_aSortHalf1.begin(), m_aSortHalf1.end(), key, CompareHalf1);
    return it != m_aSortHalf1.end() && it->wHalf == c && it->wFull != 0 ? it->wFull : c;
}

int64_t CFullHalfCore::ComposeVoiced(char16_t* dest, const char16_t* src, int32_t n, bool& changed) const
{
    char16_t* out = dest;
    int32_t i = 0;
    while (i < n) {
        const char16_t c = src[i];
        if (i + 1 < n && (src[i + 1] == VoicedMark || src[i + 1] == SemiVoicedMark)) {
            const FULL_HALF key{0, c, src[i + 1]};
            const auto it = std::lower_bound(m_aSortHalf.begin(), m_aSortHalf.end(), key, CompareHalf);
            if (it != m_aSortHalf.end() && it->wHalf == c && it->wMark == src[i + 1]) {
                *out++ = it->wFull;
                changed = true;
                i += 2;
                continue;
            }
        }
        const char16_t full = ToFullWidth(c);
        changed = changed || full != c;
        *out++ = full;
        ++i;
    }
    return out - dest;
}

void CFullHalfCore::SetBuiltInRows(std::u16string_view offRows)
{
    m_aSortFull.assign(std::begin(g_aSortFull), std::end(g_aSortFull));
    m_aSortHalf.assign(std::begin(g_aSortHalf), std::end(g_aSortHalf));
    m_aSortHalf1.assign(std::begin(g_aSortHalf1), std::end(g_aSortHalf1));
    std::fill(std::begin(m_abRow), std::end(m_abRow), uint8_t(1));
    for (const char16_t c : offRows)
        if (IsAsciiGraphic(c))
            m_abRow[AsciiRow(c)] = 0;
    m_bYen = 0;
    m_bWon = 0;
}

const CFullHalfCore* MakeFullHalfTable()
{
    static const CFullHalfCore s_Table = [] {
        CFullHalfCore table;
        table.SetBuiltInRows(u"'\"");
        table.m_nOptions = 200;
        return table;
    }();
    return &s_Table;
}

const CFullHalfCore* HostFullHalf()
{
    return g_HostSettings.m_pFullHalf ? g_HostSettings.m_pFullHalf : MakeFullHalfTable();
}

void FullWidthAsciiForms(const CFullHalfCore& table, char16_t forms[FullWidthAsciiCount])
{
    for (int i = 0; i < FullWidthAsciiCount; ++i)
        forms[i] = table.ToFullWidth(char16_t(u' ' + i));
}

int64_t ConvertFullWidthWithForms(const CFullHalfCore& table, const char16_t forms[FullWidthAsciiCount],
                                  char16_t* output, const char16_t* text, int32_t length, bool& changed)
{
    if (length <= 0)
        return 0;
    // One pass unit by unit; a sound mark anywhere sends the whole text to the joining
    // conversion instead, which gives the same result elsewhere.
    bool replaced = false;
    // The form found last serves the same unit again (a repeated sign) without a search.
    int32_t lastUnit = -1;  // none searched yet
    char16_t lastFull = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        char16_t full;
        if (const unsigned ascii = unsigned(c) - u' '; ascii < unsigned(FullWidthAsciiCount)) {
            full = forms[ascii];
        } else if (c == VoicedMark || c == SemiVoicedMark) {
            return table.ComposeVoiced(output, text, length, changed);
        } else {
            if (c != lastUnit) {
                lastUnit = c;
                lastFull = table.ToFullWidth(c);
            }
            full = lastFull;
        }
        replaced |= full != c;
        output[i] = full;
    }
    changed = changed || replaced;
    return length;
}

int64_t ConvertHalfFullWidthKana(const CFullHalfCore* table, char16_t* output, const char16_t* text, int32_t length,
                                 bool& changed)
{
    if (length <= 0)
        return 0;
    const CFullHalfCore& widths = table ? *table : *HostFullHalf();
    char16_t forms[FullWidthAsciiCount];
    FullWidthAsciiForms(widths, forms);
    return ConvertFullWidthWithForms(widths, forms, output, text, length, changed);
}

void AppendWidthConverted(const CFullHalfCore& table, bool full, std::u16string_view text, std::u16string& out)
{
    // Pieces that the conversions' 32-bit lengths can hold, never parting a letter from the
    // sound mark after it.
    constexpr size_t Piece = size_t(1) << 30;
    while (!text.empty()) {
        size_t n = std::min(text.size(), Piece);
        if (n < text.size() && n > 1 && (text[n] == VoicedMark || text[n] == SemiVoicedMark))
            --n;
        const size_t at = out.size();
        bool changed = false;
        out.resize(at + (full ? n : 2 * n));
        const int64_t written = full ? ConvertHalfFullWidthKana(&table, out.data() + at, text.data(), int32_t(n), changed)
                                     : table.ConvertWidth(out.data() + at, text.data(), int32_t(n), changed);
        out.resize(at + size_t(written));
        text.remove_prefix(n);
    }
}
