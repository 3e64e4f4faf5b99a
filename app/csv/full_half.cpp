// The width-conversion tables (see full_half.h).

#include "app/csv/full_half.h"

#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/runtime/host/width/full_half_rows.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Builds and adjusts the tables that pair full-width with half-width characters. A CFullHalfCore
// holds three sorted lists for lookup and m_abRow, one on or off byte for each row of aFullHalf.
// Callers start from a copy of the built-in lists, may switch rows by kind or by character, and
// then OVFullHalfPrepare brings lists and row bytes in line with a flag word. The four yen, won,
// apostrophe and quotation options are loaded from the user defaults and become bits of that word.
constexpr char OptionsKey[] = "OVConvertOptions";
constexpr char16_t FullYen = 0xFFE5;
constexpr char16_t FullWon = 0xFFE6;
/// Rows of the options' pairs: the alternates and the ASCII rows they stand in for.
constexpr int RowFullQuotation = 100;  // U+FF02 with U+0022
constexpr int RowFullApostrophe = 105;  // U+FF07 with U+0027
constexpr int RowYenSign = 198;  // U+FFE5 with U+00A5
constexpr int RowWonSign = 199;  // U+FFE6 with U+20A9
constexpr int RowCurlyApostrophe = 200;
constexpr int RowCurlyQuotation = 201;
// Rows 0 to 199 are the ones switched by kind or by character; the two curly rows come after them
// and follow the apostrophe and quotation options.
constexpr int ListedRows = 200;

bool InLists(int row)
{
    // The ASCII rows stay out of the lists, although RebuildLists still counts them.
    return row < FirstAsciiRow || row > LastAsciiRow;
}

FULL_HALF PairOf(int row)
{
    return {aFullHalf[row].wFull, aFullHalf[row].wHalf, aFullHalf[row].wMark};
}

std::vector<FULL_HALF>::iterator FindFull(CFullHalfCore& table, char16_t full)
{
    // The binary search needs m_aSortFull in CompareFull order, so whoever adds a pair must sort
    // again before the next lookup.
    const auto it = std::lower_bound(table.m_aSortFull.begin(), table.m_aSortFull.end(), FULL_HALF{full, 0, 0}, CompareFull);
    return it != table.m_aSortFull.end() && it->wFull == full ? it : table.m_aSortFull.end();
}

bool HasHalf1(const CFullHalfCore& table, char16_t half)
{
    const auto it = std::lower_bound(table.m_aSortHalf1.begin(), table.m_aSortHalf1.end(), FULL_HALF1{half, 0}, CompareHalf1);
    return it != table.m_aSortHalf1.end() && it->wHalf == half;
}

/// Empties the three lists, puts in the pair of every row that listed says is taking part,
/// and sorts them; the number of rows taking part (those of rows 99 to 192 included).
template <class FIn>
uint32_t RebuildLists(CFullHalfCore& table, FIn taking)
{
    table.m_aSortFull.clear();
    table.m_aSortHalf.clear();
    table.m_aSortHalf1.clear();
    uint32_t pairs = 0;
    for (int row = 0; row < FullHalfRows; ++row) {
        // The predicate is called exactly once for each row, in row order; OVFullHalfPrepare
        // relies on this to write the row bytes from inside it.
        if (!taking(row))
            continue;
        ++pairs;
        if (!InLists(row))
            continue;
        table.m_aSortFull.push_back(PairOf(row));
        table.m_aSortHalf.push_back(PairOf(row));
        // FULL_HALF1 has no field for a mark, so a row with one goes into the first two lists
        // only.
        if (aFullHalf[row].wMark == 0)
            table.m_aSortHalf1.push_back({aFullHalf[row].wHalf, aFullHalf[row].wFull});
    }
    std::sort(table.m_aSortFull.begin(), table.m_aSortFull.end(), CompareFull);
    std::sort(table.m_aSortHalf.begin(), table.m_aSortHalf.end(), CompareHalf);
    std::sort(table.m_aSortHalf1.begin(), table.m_aSortHalf1.end(), CompareHalf1);
    return pairs;
}

void SetOptionPairs(CFullHalfCore& table, uint32_t flags)
{
    OVFullHalfSetPair(table, RowCurlyApostrophe, RowFullApostrophe, (flags & FullHalfApostrophe) != 0);
    OVFullHalfSetPair(table, RowCurlyQuotation, RowFullQuotation, (flags & FullHalfQuotation) != 0);
}

}  // namespace

uint32_t OVFullHalfKindBit(int kind)
{
    switch (kind) {
    case 1: return FullHalfSpace;
    case 2: return FullHalfSymbol;
    case 3: return FullHalfAlphanumeric;
    case 4: return FullHalfKatakana;
    case 5: return FullHalfKanaPunctuation;
    // A kind without a bit matches no flag word, so its rows are off whenever rows are chosen by
    // kind.
    default: return 0;
    }
}

// ---- options ------------------------------------------------------------------------------------

void OVLoadFullHalfOptionsFrom(const OVUserDefaults& defaults, std::string_view language, uint32_t options[4])
{
    // These defaults stand for each entry the stored array lacks or holds as neither a boolean nor
    // a number: [false, 1, "x"] gives 0, 1 and then the defaults 1 and 1.
    options[FullHalfOptionYen] = language == "ja" ? 1 : 0;
    options[FullHalfOptionWon] = 0;
    options[FullHalfOptionApostrophe] = 1;
    options[FullHalfOptionQuotation] = 1;
    if (const std::optional<std::string> json = defaults.Json(OptionsKey)) {
        rapidjson::Document saved;
        saved.Parse(json->c_str(), json->size());
        if (!saved.HasParseError() && saved.IsArray())
            for (rapidjson::SizeType i = 0; i < std::min<rapidjson::SizeType>(saved.Size(), 4); ++i) {
                const rapidjson::Value& v = saved[i];
                if (v.IsBool())
                    options[i] = v.GetBool() ? 1 : 0;
                else if (v.IsNumber())
                    options[i] = v.GetDouble() != 0 ? 1 : 0;
            }
    }
    // Both signs would take the backslash as their half-width partner, so only one may be on and
    // yen wins: a stored [true, true] ends as 1, 0.
    if (options[FullHalfOptionYen])
        options[FullHalfOptionWon] = 0;
}

void OVLoadFullHalfOptions(uint32_t options[4])
{
    OVLoadFullHalfOptionsFrom(OVUserDefaults::Standard(), OVStringLanguage(), options);
}

uint32_t OVFullHalfOptionFlagsOf(const uint32_t options[4])
{
    return (options[FullHalfOptionYen] ? FullHalfYen : 0) | (options[FullHalfOptionWon] ? FullHalfWon : 0) |
           (options[FullHalfOptionApostrophe] ? FullHalfApostrophe : 0) |
           (options[FullHalfOptionQuotation] ? FullHalfQuotation : 0);
}

uint32_t OVFullHalfOptionFlags()
{
    uint32_t options[4];
    OVLoadFullHalfOptions(options);
    return OVFullHalfOptionFlagsOf(options);
}

void OVStoreFullHalfOptions(OVUserDefaults& defaults, const uint32_t options[4])
{
    // Written as booleans in option order, so 1, 0, 1, 1 becomes [true,false,true,true].
    std::string json = "[";
    for (int i = 0; i < 4; ++i) {
        json += options[i] ? "true" : "false";
        json += i < 3 ? "," : "]";
    }
    defaults.SetJson(OptionsKey, json);
}

// ---- tables ---------------------------------------------------------------------------------------

void OVSetFullHalfYenWon(CFullHalfCore& table, uint32_t flags)
{
    table.m_bYen = (flags & FullHalfYen) ? 1 : 0;
    table.m_bWon = (flags & FullHalfWon) ? 1 : 0;
    table.m_byOption1 = (flags & FullHalfApostrophe) ? 1 : 0;
    table.m_byOption2 = (flags & FullHalfQuotation) ? 1 : 0;
    // Only the half-width partners change: the list stays sorted by the full-width side.
    if (const auto yen = FindFull(table, FullYen); yen != table.m_aSortFull.end())
        yen->wHalf = (flags & FullHalfYen) ? u'\\' : aFullHalf[RowYenSign].wHalf;
    // With the flag off the partner is taken from aFullHalf again, so a later call undoes an
    // earlier one. A sign that is not in the list is skipped.
    if (const auto won = FindFull(table, FullWon); won != table.m_aSortFull.end())
        won->wHalf = (flags & FullHalfWon) ? u'\\' : aFullHalf[RowWonSign].wHalf;
}

void OVFullHalfSetPair(CFullHalfCore& table, int row, int alternate, bool on)
{
    if (row < 0 || row >= FullHalfRows || alternate < 0 || alternate >= FullHalfRows)
        return;
    // Turning the pair off only switches the alternate row back on; the lists are not touched.
    if (!on) {
        table.m_abRow[alternate] = 1;
        return;
    }
    // The test keeps a repeated call from adding the pair twice, and the sort afterwards restores
    // the order FindFull needs.
    if (FindFull(table, aFullHalf[row].wFull) == table.m_aSortFull.end()) {
        table.m_aSortFull.push_back(PairOf(row));
        std::sort(table.m_aSortFull.begin(), table.m_aSortFull.end(), CompareFull);
    }
    // A half-width unit that is already listed keeps the partner it has.
    if (!HasHalf1(table, aFullHalf[row].wHalf)) {
        table.m_aSortHalf1.push_back({aFullHalf[row].wHalf, aFullHalf[row].wFull});
        std::sort(table.m_aSortHalf1.begin(), table.m_aSortHalf1.end(), CompareHalf1);
    }
    table.m_abRow[alternate] = 0;
}

CFullHalfCore OVFullHalfBuiltInTable()
{
    CFullHalfCore table;
    // The lists are copied, so changes to the returned table leave the built-in ones as they are.
    table.m_aSortFull.assign(g_aSortFull.begin(), g_aSortFull.end());
    table.m_aSortHalf.assign(g_aSortHalf.begin(), g_aSortHalf.end());
    table.m_aSortHalf1.assign(g_aSortHalf1.begin(), g_aSortHalf1.end());
    std::fill(std::begin(table.m_abRow), std::end(table.m_abRow), uint8_t(1));
    table.m_nOptions = ListedRows;
    return table;
}

void OVSetFullHalfOptionBytes(CFullHalfCore& table, const uint32_t options[4])
{
    // Expects 0 or 1, as loading leaves them: the cast keeps the low eight bits, so 256 would be
    // stored as 0.
    table.m_bYen = uint8_t(options[FullHalfOptionYen]);
    table.m_bWon = uint8_t(options[FullHalfOptionWon]);
    table.m_byOption1 = uint8_t(options[FullHalfOptionApostrophe]);
    table.m_byOption2 = uint8_t(options[FullHalfOptionQuotation]);
}

CFullHalfCore OVDefaultFullHalfTable(uint32_t flags)
{
    CFullHalfCore table = OVFullHalfBuiltInTable();
    // Both steps look pairs up in the lists, so the built-in lists must already be in place.
    OVSetFullHalfYenWon(table, flags);
    SetOptionPairs(table, flags);
    return table;
}

void OVFullHalfEnableKinds(CFullHalfCore& table, uint32_t kinds)
{
    // Stops before the two curly rows, whose bytes keep their value.
    for (int row = 0; row < ListedRows; ++row)
        table.m_abRow[row] = (kinds & OVFullHalfKindBit(aFullHalf[row].nKind)) ? 1 : 0;
}

void OVFullHalfPrepare(CFullHalfCore& table, uint32_t flags)
{
    uint8_t* on = table.m_abRow;
    // Starts from zero; each branch below sets its own count.
    table.m_nOptions = 0;
    if ((flags & FullHalfConversionMask) == FullHalfToHalf) {
        // The backslash takes the sign's place as its half-width partner.
        if (flags & FullHalfYen)
            on[RowYenSign] = 0;
        if (flags & FullHalfWon)
            on[RowWonSign] = 0;
    }
    // The row switches made from here to the branches decide the result of the custom branch only,
    // since the other two write the row bytes anew.
    if (flags & FullHalfApostrophe) {
        // The curly row takes over only from a row that is on, so an apostrophe the user left out
        // is not brought back. Row 105 on becomes 105 off and 200 on, and a second call changes
        // nothing more.
        if (on[RowFullApostrophe]) {
            on[RowFullApostrophe] = 0;
            on[RowCurlyApostrophe] = 1;
        }
    } else {
        on[RowCurlyApostrophe] = 0;
    }
    if (flags & FullHalfQuotation) {
        if (on[RowFullQuotation]) {
            on[RowFullQuotation] = 0;
            on[RowCurlyQuotation] = 1;
        }
    } else {
        on[RowCurlyQuotation] = 0;
    }
    if (flags & FullHalfCustom) {
        // The row bytes are taken as they stand, without looking at the kinds.
        table.m_nOptions = RebuildLists(table, [&](int row) { return on[row] == 1; });
    } else if ((flags & FullHalfAllKinds) == FullHalfAllKinds) {
        // Every pair: the lists keep what they hold.
        std::fill(on, on + FullHalfRows, uint8_t(1));
        OVSetFullHalfYenWon(table, flags);
        // Comes after every byte was set to 1, because it switches off the ASCII rows the curly
        // ones replace; before the fill its work would be lost.
        SetOptionPairs(table, flags);
        table.m_nOptions = ListedRows;
        return;
    } else {
        table.m_nOptions = RebuildLists(table, [&](int row) {
            const bool kind = (flags & OVFullHalfKindBit(aFullHalf[row].nKind)) != 0;
            // Of a curly row and its ASCII row one is always held back: with the apostrophe flag
            // set row 105 is off and row 200 may be on, without it the reverse.
            const bool alternateOff = (row == RowCurlyApostrophe && !(flags & FullHalfApostrophe)) ||
                                      (row == RowFullApostrophe && (flags & FullHalfApostrophe)) ||
                                      (row == RowFullQuotation && (flags & FullHalfQuotation)) ||
                                      (row == RowCurlyQuotation && !(flags & FullHalfQuotation));
            // The byte is stored as well as returned, so afterwards m_abRow agrees with the lists
            // just built.
            on[row] = kind && !alternateOff ? 1 : 0;
            return on[row] == 1;
        });
    }
    // Must follow the rebuild, which fills in the partners from aFullHalf and would overwrite the
    // backslash.
    OVSetFullHalfYenWon(table, flags);
}

// ---- the custom character list ----------------------------------------------------------------

std::u16string OVFullHalfCustomChars(const CFullHalfCore& table)
{
    std::u16string chars;
    // Gives one full-width unit for each row that is on, in row order. The curly rows are left
    // out, and OVFullHalfEnableChars can read the string back.
    for (int row = 0; row < ListedRows; ++row)
        if (table.m_abRow[row] == 1)
            chars.push_back(aFullHalf[row].wFull);
    return chars;
}

void OVFullHalfEnableChars(CFullHalfCore& table, std::u16string_view chars)
{
    // Clears the curly rows too; OVFullHalfPrepare turns them on again when their option is set
    // and the ASCII row is on.
    std::fill(std::begin(table.m_abRow), std::end(table.m_abRow), uint8_t(0));
    const FULL_HALF_ITEM* first = std::begin(aFullHalf);
    // The search needs these first 200 rows in ascending order of wFull, so a new row has to be
    // placed accordingly.
    const FULL_HALF_ITEM* last = first + ListedRows;
    for (const char16_t c : chars) {
        const FULL_HALF_ITEM* it =
            std::lower_bound(first, last, c, [](const FULL_HALF_ITEM& r, char16_t key) { return r.wFull < key; });
        // A character without a row is ignored, and a repeated one sets the same byte again.
        if (it != last && it->wFull == c)
            table.m_abRow[it - first] = 1;
    }
}
