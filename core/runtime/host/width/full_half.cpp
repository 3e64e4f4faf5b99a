// The default lists of the built-in width rows, the two default tables and the conversions of CFullHalfCore.

#include "core/runtime/host/width/full_half.h"

#include "core/runtime/host/width/full_half_rows.h"

#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <iterator>

namespace {

// Converts UTF-16 text between full-width and half-width forms. Printable ASCII goes by arithmetic
// under the switches in m_abRow, and the remaining characters go by binary search in sorted pair
// lists, which are derived here from the built-in rows at compile time without the ASCII rows.
// SetBuiltInRows copies those lists into a table, and MakeFullHalfTable builds the shared default
// one. Both directions first compute an array of ASCII forms from the table, then run one pass
// over the text; text with half-width sound marks takes the joining path in ComposeVoiced instead.
constexpr bool InLists(int row)
{
    return row < FirstAsciiRow || row > LastAsciiRow;
}

// Evaluated at compile time through constinit, so reaching a throw stops the build: the row count
// and SortFullRows have to agree exactly. The same holds for the two functions below, whose 28
// marked and 80 single pairs add up to the 108 here.
constexpr std::array<FULL_HALF, SortFullRows> DeriveSortFull()
{
    std::array<FULL_HALF, SortFullRows> out{};
    size_t n = 0;
    for (int row = 0; row < FullHalfRows; ++row)
        if (InLists(row)) {
            if (n == out.size())
                throw "more pairs than the full-width list holds";
            out[n++] = {aFullHalf[row].wFull, aFullHalf[row].wHalf, aFullHalf[row].wMark};
        }
    if (n != out.size())
        throw "fewer pairs than the full-width list holds";
    // Has to be the order of CompareFull, by which the conversion to half width searches the
    // copied list.
    std::sort(out.begin(), out.end(), [](const FULL_HALF& a, const FULL_HALF& b) { return a.wFull < b.wFull; });
    return out;
}

constexpr std::array<FULL_HALF, SortHalfRows> DeriveSortHalf()
{
    std::array<FULL_HALF, SortHalfRows> out{};
    size_t n = 0;
    for (int row = 0; row < FullHalfRows; ++row)
        if (InLists(row) && aFullHalf[row].wMark != 0) {
            if (n == out.size())
                throw "more marked pairs than the list holds";
            out[n++] = {aFullHalf[row].wFull, aFullHalf[row].wHalf, aFullHalf[row].wMark};
        }
    if (n != out.size())
        throw "fewer marked pairs than the list holds";
    // One letter can have two marked pairs, such as U+FF8A with U+FF9E for U+30D0 and with U+FF9F
    // for U+30D1, so the mark has to break the tie.
    std::sort(out.begin(), out.end(), [](const FULL_HALF& a, const FULL_HALF& b) {
        return a.wHalf != b.wHalf ? a.wHalf < b.wHalf : a.wMark < b.wMark;
    });
    return out;
}

constexpr std::array<FULL_HALF1, SortHalf1Rows> DeriveSortHalf1()
{
    std::array<FULL_HALF1, SortHalf1Rows> out{};
    size_t n = 0;
    for (int row = 0; row < FullHalfRows; ++row)
        if (InLists(row) && aFullHalf[row].wMark == 0) {
            if (n == out.size())
                throw "more single pairs than the list holds";
            out[n++] = {aFullHalf[row].wHalf, aFullHalf[row].wFull};
        }
    if (n != out.size())
        throw "fewer single pairs than the list holds";
    std::sort(out.begin(), out.end(), [](const FULL_HALF1& a, const FULL_HALF1& b) { return a.wHalf < b.wHalf; });
    return out;
}

}  // namespace

// One source: the lists are the built-in rows, sorted when compiled.
constinit const std::array<FULL_HALF, SortFullRows> g_aSortFull = DeriveSortFull();
constinit const std::array<FULL_HALF, SortHalfRows> g_aSortHalf = DeriveSortHalf();
constinit const std::array<FULL_HALF1, SortHalf1Rows> g_aSortHalf1 = DeriveSortHalf1();

bool CompareFull(const FULL_HALF& a, const FULL_HALF& b)
{
    return a.wFull < b.wFull;
}

// ComposeVoiced searches with a key of letter and mark and leaves wFull at 0, since this order
// ignores it.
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
// Distance from an ASCII character to its full-width form: U+0021 + 0xFEE0 = U+FF01, and U+007E +
// 0xFEE0 = U+FF5E.
constexpr char16_t AsciiToFull = 0xFEE0;

// Leaves out the space, whose full-width form U+3000 is not at that distance and comes from the
// pair lists. Also guards the index into m_abRow: AsciiRow gives 99 for U+0021 and 192 for U+007E,
// within the 202 rows.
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
    // With either option on, U+FF3C is its own form: it is copied without counting as a change and
    // without reaching the pair search. A form of 0 sends the unit on to the pairs.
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
    // Bounds that let units outside the list skip the search. For an empty list they are crossed,
    // so any unit is outside and is copied as it is.
    const char16_t lowest = pairs.empty() ? 0xFFFF : pairs.front().wFull;
    const char16_t highest = pairs.empty() ? 0 : pairs.back().wFull;
    bool replaced = false;
    int32_t lastUnit = -1;  // none searched yet
    const FULL_HALF* lastPair = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = src[i];
        // The unsigned subtraction wraps for units below U+FF01, so one comparison checks both
        // ends of the range.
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
            // A miss is remembered as null, so a repeated unit without a pair is not searched
            // again either.
            lastPair = it != pairs.end() && it->wFull == c && it->wHalf != 0 ? &*it : nullptr;
        }
        if (lastPair) {
            *out++ = lastPair->wHalf;
            // One unit can become two, U+30D0 giving U+FF8A U+FF9E, which is why dest needs room
            // for 2 * n units.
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
    // A character whose row is off falls through to the single pairs; in the default table the
    // apostrophe becomes U+2019 that way.
    if (IsAsciiGraphic(c) && m_abRow[AsciiRow(c)] == 1) {
        if (c != u'\\')
            return char16_t(c + AsciiToFull);
        // The yen option wins when both are set.
        return (m_bYen & 1) ? FullYen : (m_bWon & 1) ? FullWon : FullBackslash;
    }
    const FULL_HALF1 key{c, 0};
    const auto it = std::lower_bound(m_aSortHalf1.begin(), m_aSortHalf1.end(), key, CompareHalf1);
    return it != m_aSortHalf1.end() && it->wHalf == c && it->wFull != 0 ? it->wFull : c;
}

// Looks one unit ahead for a sound mark: U+FF76 U+FF9E becomes the single U+30AC and both units
// are consumed. When the letter has no pair with that mark, the letter is converted alone and the
// mark on the next turn, so the output never exceeds n units.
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

// Replaces the lists, switches and backslash options of any earlier setup but leaves m_nOptions as
// it was. Characters of offRows outside U+0021 to U+007E are ignored.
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

// The forms must come from this same table, because the joining path ignores them and asks the
// table again.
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
            // Starts over from the first unit and overwrites what was written so far, so output
            // must not overlap text. `changed` is still untouched here because replacements are
            // gathered in `replaced` until the end.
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

// The text must not view into `out`, whose buffer may move when it is resized. Whether anything
// was replaced is not reported.
void AppendWidthConverted(const CFullHalfCore& table, bool full, std::u16string_view text, std::u16string& out)
{
    // Pieces that the conversions' 32-bit lengths can hold, never parting a letter from the
    // sound mark after it.
    constexpr size_t Piece = size_t(1) << 30;
    while (!text.empty()) {
        size_t n = std::min(text.size(), Piece);
        // Moves the letter into the next piece together with its mark. Requiring n > 1 keeps the
        // piece from becoming empty, so the loop always advances.
        if (n < text.size() && n > 1 && (text[n] == VoicedMark || text[n] == SemiVoicedMark))
            --n;
        const size_t at = out.size();
        bool changed = false;
        // Makes room for the longest possible result; the second resize cuts it to the units
        // written.
        out.resize(at + (full ? n : 2 * n));
        const int64_t written = full ? ConvertHalfFullWidthKana(&table, out.data() + at, text.data(), int32_t(n), changed)
                                     : table.ConvertWidth(out.data() + at, text.data(), int32_t(n), changed);
        out.resize(at + size_t(written));
        text.remove_prefix(n);
    }
}
