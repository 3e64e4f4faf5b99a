// Lookups over the generated Unicode tables.

#include "core/runtime/host/unicode/unicode_data.h"

#include "core/runtime/host/unicode/detail/unicode_tables.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

// Replaceable lookup behind the cache; null falls back to the built-in one. Entries already cached
// are not looked up again when the pointer changes.
int (*g_lpGetGeneralCategory)(uint32_t codePoint) = ov::UnicodeGeneralCategory;
// One entry per UTF-16 unit, holding the category plus 1, so that 0 can mean "not looked up yet";
// category 0 is stored as 1.
uint8_t g_anGeneralCategory[65536] = {};

int CachedGeneralCategory(char16_t c)
{
    // Threads may fill the same entry at once. Relaxed order is enough because the byte stands
    // alone: no other data is published through it.
    std::atomic_ref<uint8_t> entry(g_anGeneralCategory[c]);
    uint8_t cached = entry.load(std::memory_order_relaxed);
    if (cached == 0) {
        auto lookup = g_lpGetGeneralCategory ? g_lpGetGeneralCategory : &ov::UnicodeGeneralCategory;
        cached = uint8_t(lookup(c) + 1);
        entry.store(cached, std::memory_order_relaxed);
    }
    return cached - 1;
}

namespace ov {
namespace {

using namespace unicode_detail;

constexpr uint32_t MaxCodePoint = 0x10FFFF;

// The value of the last range starting at or below the code point.
template <size_t N>
uint32_t RangeValue(const uint32_t (&table)[N], uint32_t codePoint)
{
    // The low byte 0xFF puts the key at or after an entry that starts exactly at this code point,
    // whatever its value. For U+0041 the key is 0x41FF, so an entry 0x4102 still counts as
    // starting at or below it. Callers reject code points above U+10FFFF first, which keeps the
    // shift from losing bits.
    const uint32_t key = codePoint << 8 | 0xFF;
    const uint32_t* it = std::upper_bound(table, table + N, key);
    return it == table ? 0 : (it[-1] & 0xFF);
}

// Fills out[0..length) from a range table, one pass in step with the ranges.
template <size_t N, class TMap>
void FillFromRanges(const uint32_t (&table)[N], uint8_t* out, size_t length, TMap map)
{
    for (size_t r = 0; r < N; ++r) {
        const size_t first = table[r] >> 8;
        // A range ends where the next one starts; the last one runs to the end of the output.
        // Positions before the first range are not written.
        const size_t end = r + 1 < N ? table[r + 1] >> 8 : length;
        const uint8_t value = map(table[r] & 0xFF);
        for (size_t c = first; c < std::min(end, length); ++c)
            out[c] = value;
        if (end >= length)
            break;
    }
}

const CNameEntry* FindName(uint32_t codePoint)
{
    // The search gives the first entry not below the code point, so equality must be checked to
    // tell a missing name from its neighbour.
    const CNameEntry* it = std::lower_bound(
        Names, Names + NameCount, codePoint,
        [](const CNameEntry& e, uint32_t cp) { return e.nCodePoint < cp; });
    return it != Names + NameCount && it->nCodePoint == codePoint ? it : nullptr;
}

std::string HexOf(uint32_t codePoint)
{
    // Padded to four digits, U+0041 gives "0041"; the longest code point, 10FFFF, takes six digits
    // and the terminator.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", codePoint);
    return buf;
}

std::string NameOf(const CNameEntry& e)
{
    std::string name = StringPool + (e.nNameWord & NameOffsetMask);
    if (e.nNameWord & NameHexSuffix)
        name += HexOf(e.nCodePoint);
    return name;
}

} // namespace

int UnicodeBlockCount() { return static_cast<int>(BlockCount); }

const char* UnicodeBlockName(int index)
{
    return index >= 0 && index < UnicodeBlockCount() ? StringPool + Blocks[index].nName : nullptr;
}

bool UnicodeBlockRange(int index, int32_t& first, int32_t& last)
{
    if (index < 0 || index >= UnicodeBlockCount())
        return false;
    first = Blocks[index].nFirst;
    last = Blocks[index].nLast;
    return true;
}

int UnicodeBlockOf(int32_t codePoint)
{
    if (codePoint < 0)
        return -1;
    // Finds the first block that starts above the code point; the one before it is the only
    // candidate. Its end is checked too, since blocks may leave gaps.
    const CBlock* it = std::upper_bound(Blocks, Blocks + BlockCount, codePoint,
                                        [](int32_t cp, const CBlock& b) { return cp < b.nFirst; });
    if (it == Blocks)
        return -1;
    --it;
    return codePoint <= it->nLast ? static_cast<int>(it - Blocks) : -1;
}

std::string UnicodeCharacterName(int32_t codePoint)
{
    if (codePoint < 0)
        return {};
    const CNameEntry* e = FindName(static_cast<uint32_t>(codePoint));
    return e ? NameOf(*e) : std::string();
}

std::string UnicodeSequenceName(const std::vector<int32_t>& codePoints)
{
    if (codePoints.empty())
        return {};
    // Unused places hold -1 like the table's padding, so a sequence of two code points does not
    // match a longer one that begins with the same two.
    int32_t key[4] = {-1, -1, -1, -1};
    std::copy_n(codePoints.begin(), std::min<size_t>(codePoints.size(), 4), key);
    for (const CNamedSequence& s : NamedSequences)
        if (std::equal(key, key + 4, s.anCodePoint))
            return StringPool + s.nName;
    std::string result;
    bool previousWasName = false;
    for (size_t i = 0; i < codePoints.size(); ++i) {
        std::string part = UnicodeCharacterName(codePoints[i]);
        const bool isName = !part.empty();
        // Without a name the block's name stands in; outside the blocks the index is -1, the block
        // name null and the part stays empty.
        if (!isName)
            if (const char* block = UnicodeBlockName(UnicodeBlockOf(codePoints[i])))
                part = block;
        // "; " joins two neighbouring real names; a block name or empty part on either side gives
        // a line break.
        if (i > 0)
            result += isName && previousWasName ? "; " : "\n";
        result += part;
        previousWasName = isName;
    }
    return result;
}

int UnicodeEastAsianWidth(uint32_t codePoint)
{
    return codePoint > MaxCodePoint ? 0 : static_cast<int>(RangeValue(EastAsianWidthRanges, codePoint));
}

int UnicodeCharacterWidth(uint32_t codePoint, bool ambiguousWide)
{
    const int cls = UnicodeEastAsianWidth(codePoint);
    // Class 2 takes two cells in both modes, class 3 just when ambiguousWide is set. The table
    // builder below repeats this rule, so both must change together.
    return cls == 2 || (cls == 3 && ambiguousWide) ? 2 : 1;
}

void UnicodeCharacterWidthTable(eastAsianWidth::CharacterWidth* out, size_t length, bool ambiguousWide)
{
    // Entries of the output past U+10FFFF are left untouched.
    length = std::min<size_t>(length, MaxCodePoint + 1);
    FillFromRanges(EastAsianWidthRanges, out, length, [ambiguousWide](uint32_t cls) -> uint8_t {
        return cls == 2 || (cls == 3 && ambiguousWide) ? 2 : 1;
    });
}

int UnicodeGeneralCategory(uint32_t codePoint)
{
    return codePoint > MaxCodePoint ? 0 : static_cast<int>(RangeValue(GeneralCategoryRanges, codePoint));
}

int UnicodeScriptId(uint32_t codePoint)
{
    // Stored values are the id plus 1, so a stored 1 gives id 0 and a stored 0 gives -1, the same
    // answer as for a code point out of range.
    return codePoint > MaxCodePoint ? -1 : static_cast<int>(RangeValue(ScriptRanges, codePoint)) - 1;
}

const char* UnicodeScriptCode(int scriptId)
{
    return scriptId >= 0 && scriptId < static_cast<int>(ScriptCodeCount) ? ScriptCodes[scriptId] : nullptr;
}

void UnicodeWordTypeTable(uint8_t* out)
{
    // The output must have room for 65536 bytes, one per UTF-16 unit.
    FillFromRanges(WordTypeRanges, out, 0x10000, [](uint32_t v) { return static_cast<uint8_t>(v); });
}

} // namespace ov
