#pragma once
// The occurrence keys of the typed line sorts (one record, HASH_INFO256_COUNT): the
// SHA-256 digest of the key text's UTF-16 units, then the count pass that replaces every
// digest by the number of records sharing it (and, to group identical keys, by the first
// position of its run), so that the final sort orders lines by how often their key occurs.

#include "core/document/sort/key_pass_impl.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/psort/line_keys.h"

#include <cstring>

namespace ov::sortkey {

template <>
struct CKeyRecogniser<HASH_INFO256_COUNT> {
    static constexpr bool ReadsPass = true;
    static void NoKey(HASH_INFO256_COUNT& key) { key.w0 = key.w1 = key.w2 = key.w3 = 0; }
    /// The key text is taken as it is: no case folding and no prefix rule.
    template <ERange TRange>
    static ov::HRESULT Read(CDocCore* /*doc*/, CThreadDataSort<HASH_INFO256_COUNT, char16_t>* /*data*/,
                            CThreadUniqueDataSort<char16_t>* /*slot*/, int64_t /*line*/, const char16_t* p, int32_t n,
                            bool /*ignorePrefix*/, HASH_INFO256_COUNT& key)
    {
        auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
        unsigned char digest[32];
        sha(reinterpret_cast<const unsigned char*>(n > 0 ? p : u""), unsigned(n > 0 ? n : 0) * 2u, digest);
        std::memcpy(&key.w0, digest, 8);
        std::memcpy(&key.w1, digest + 8, 8);
        std::memcpy(&key.w2, digest + 16, 8);
        std::memcpy(&key.w3, digest + 24, 8);
        return 0;
    }
};

}  // namespace ov::sortkey

/// The count pass: writes into every record the number of records with its digest (w0)
/// and, with ovSortGroupIdentical, the smallest index among them (w1); records do not move.
/// Buckets by the top digest bits, a table per pool participant. Raises out of memory.
void SortDocOccurrenceCount(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, uint32_t flags);

OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256_COUNT, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256_COUNT, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256_COUNT, Byte)
