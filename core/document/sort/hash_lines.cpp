// The key text of one item of the duplicate and unique passes and its hash.
#include "core/document/sort/hash_lines.h"

#include "core/document/cells/column_pos.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

/// The digest of a key is taken over its UTF-16 units as little-endian bytes (low byte
/// first), whatever the host, so that digests of one build compare with another's; the
/// filter takes the digests of its condition texts the same way.
void HashUnits(const char16_t* p, size_t units, uint64_t out[4])
{
    // The kernel table entry may be null, in which case the scalar routine does the work; both
    // take a byte pointer, a byte count and a 32-byte output.
    auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
    unsigned char digest[32];
    if constexpr (std::endian::native == std::endian::little) {
        // EmptyKeyHash passes a null pointer with zero units, so an empty literal stands in and
        // the kernel gets a real address with length 0.
        sha(reinterpret_cast<const unsigned char*>(units ? p : u""), unsigned(units * 2), digest);
    } else {
        std::vector<unsigned char> bytes(units * 2);
        for (size_t i = 0; i < units; ++i) {
            // The unit 0x0141 becomes the bytes 41 01, the order a little-endian host already has
            // in memory.
            bytes[2 * i] = static_cast<unsigned char>(p[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(p[i] >> 8);
        }
        sha(bytes.data(), unsigned(units * 2), digest);
    }
    std::memcpy(out, digest, 32);
}

// Lower-cases in place, source and destination being one buffer. The unit count stays the same, so
// selection positions still fit the text afterwards.
void Lower(char16_t* p, size_t units)
{
    auto lower = ::MakeLowerFast ? ::MakeLowerFast : &ov::scalar::MakeLowerFast;
    if (units)
        lower(p, p, long(units));
}

/// Hashes [a, b) of key (clamped); the empty part gets the empty hash. True when the part
/// had characters.
bool HashPart(const char16_t* key, size_t length, const int32_t* sel, uint64_t out[4])
{
    size_t a = 0, b = length;
    if (sel) {
        // With length 5, the pair {-2, 9} becomes [0, 5) and {7, 9} becomes [5, 5), which counts
        // as empty, as does a reversed pair.
        a = std::min<size_t>(size_t(std::max(sel[0], 0)), length);
        b = std::min<size_t>(size_t(std::max(sel[1], 0)), length);
    }
    if (b <= a) {
        EmptyKeyHash(out);
        return false;
    }
    HashUnits(key + a, b - a, out);
    return true;
}

}  // namespace

void EmptyKeyHash(uint64_t out[4]) { HashUnits(nullptr, 0, out); }

void HashKeyUnits(const char16_t* p, size_t units, uint64_t out[4]) { HashUnits(p, units, out); }

template <bool TLower, bool TColumns>
void HashItemKeyOf(const char16_t* text, int32_t n, const int32_t* sel, const CHashKeyRules& rules, const CSV* mode,
                   const uint64_t empty[4], std::vector<char16_t>& scratch, HASH_INFO256& record, bool* hashedText)
{
    record.skip = 0;
    // A null text or a negative length is handled as an empty line.
    if (n < 0 || !text)
        n = 0;
    auto emptyKey = [&](uint8_t skip) {
        std::memcpy(record.w, empty, 32);
        record.skip = skip;
    };
    bool hashed = false;
    if constexpr (!TColumns) {
        // An empty line leaves before sel is looked at, and hashedText stays as it was.
        if (n == 0) {
            emptyKey(rules.ignoreEmptyLines ? 1 : 0);
            return;
        }
        const char16_t* key = text;
        if constexpr (TLower) {
            // The caller's text is const, so the lower-cased key is built in the scratch buffer,
            // whose capacity is reused from item to item.
            scratch.assign(text, text + n);
            Lower(scratch.data(), size_t(n));
            key = scratch.data();
        }
        // A selection that is empty on a line with text gets the empty hash here but keeps skip 0,
        // even with ignoreEmptyLines.
        hashed = HashPart(key, size_t(n), sel, record.w);
    } else {
        const int32_t delimiter = mode->m_nDelimiterLen;
        // Without a delimiter the cells are told apart by their lengths, written before them.
        const bool counted = delimiter == 0;
        scratch.clear();
        int64_t cells = 0;
        for (size_t k = 0; k < rules.columns.size(); ++k) {
            if (k > 0)
                scratch.insert(scratch.end(), mode->m_szDelimiter, mode->m_szDelimiter + delimiter);
            const int32_t column = rules.columns[k];
            int32_t start = 0, length = n;
            // A negative column within a longer list contributes the whole line.
            if (column >= 0) {
                length = 0;
                start = GetColumnPosFast(text, n, rules.csvMode, column, length);
                // A column that is not found joins as an empty cell, so the delimiters around it
                // keep their places.
                if (start < 0 || length < 0)
                    start = length = 0;
                length = std::min(length, n - start);
            }
            if (counted) {
                // The length goes in as two units, low half first: 70000 gives 0x1170, 0x0001.
                // Without it the cells "ab", "c" and "a", "bc" would both join to "abc".
                scratch.push_back(char16_t(uint32_t(length) & 0xFFFF));
                scratch.push_back(char16_t(uint32_t(length) >> 16));
            }
            scratch.insert(scratch.end(), text + start, text + start + length);
            // Counts cell text only, so delimiters and length units cannot make a row of empty
            // cells look filled.
            cells += length;
        }
        if (!rules.keepEmptyCells && cells == 0) {
            emptyKey(1);
            return;
        }
        // Two empty cells joined by "," leave the key ",", which is hashed below like any text.
        // The empty hash is for a key with no units or with nothing but zero lengths, and it is
        // skipped only if the line itself is empty.
        if (cells == 0 && (scratch.empty() || counted)) {
            emptyKey(rules.ignoreEmptyLines && n == 0 ? 1 : 0);
            return;
        }
        if constexpr (TLower)
            Lower(scratch.data(), scratch.size());
        // Positions in sel count units of the joined key, delimiters and length units included,
        // not units of the line.
        hashed = HashPart(scratch.data(), scratch.size(), sel, record.w);
    }
    // The flag is only raised, never cleared, so one variable can gather the answer over many
    // items.
    if (hashedText && hashed)
        *hashedText = true;
}

// The template's body is in this source file, so the four combinations are instantiated here for
// the workers that call them directly.
template void HashItemKeyOf<false, false>(const char16_t*, int32_t, const int32_t*, const CHashKeyRules&, const CSV*,
                                          const uint64_t[4], std::vector<char16_t>&, HASH_INFO256&, bool*);
template void HashItemKeyOf<true, false>(const char16_t*, int32_t, const int32_t*, const CHashKeyRules&, const CSV*,
                                         const uint64_t[4], std::vector<char16_t>&, HASH_INFO256&, bool*);
template void HashItemKeyOf<false, true>(const char16_t*, int32_t, const int32_t*, const CHashKeyRules&, const CSV*,
                                         const uint64_t[4], std::vector<char16_t>&, HASH_INFO256&, bool*);
template void HashItemKeyOf<true, true>(const char16_t*, int32_t, const int32_t*, const CHashKeyRules&, const CSV*,
                                        const uint64_t[4], std::vector<char16_t>&, HASH_INFO256&, bool*);

bool HashItemKey(const char16_t* text, int32_t n, const int32_t* sel, const CHashKeyRules& rules,
                 std::vector<char16_t>& scratch, HASH_INFO256& record, bool* hashedText, int32_t* status)
{
    // Computed anew on each call; a loop over many items can compute it once and call
    // HashItemKeyOf itself, as HashKeyRange does.
    uint64_t empty[4];
    EmptyKeyHash(empty);
    if (rules.WholeLine()) {
        if (rules.lower)
            HashItemKeyOf<true, false>(text, n, sel, rules, nullptr, empty, scratch, record, hashedText);
        else
            HashItemKeyOf<false, false>(text, n, sel, rules, nullptr, empty, scratch, record, hashedText);
        return true;
    }
    const CSV* mode = GetSVFromMode(rules.csvMode);
    // Fails before the record is touched, since the column variant reads the delimiter through
    // mode without checking it.
    if (!mode) {
        if (status)
            *status = static_cast<int32_t>(0x80004005u);
        return false;
    }
    if (rules.lower)
        HashItemKeyOf<true, true>(text, n, sel, rules, mode, empty, scratch, record, hashedText);
    else
        HashItemKeyOf<false, true>(text, n, sel, rules, mode, empty, scratch, record, hashedText);
    return true;
}
