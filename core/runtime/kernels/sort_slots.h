#pragma once
// The scalar line-key sort kernels the kernel table stores in its sort slots. They are
// declared here for the table and defined with the sorts in core/runtime/psort/.

#include "core/runtime/kernels/kernel_types.h"

namespace ov::scalar {

/// Sorts LINE_STR records by their UTF-16 key texts (code-unit order or locale collation).
void SortLineStrW(LINE_STR* first, LINE_STR* last, unsigned flags, const char16_t* locale);
/// Sorts LINE_STR8_F records by their UTF-8 key chunks.
void SortLineStr8F(LINE_STR8_F* first, LINE_STR8_F* last, unsigned flags);
/// Sorts LINE_INT records by their signed 32-bit keys.
void SortLineInt(LINE_INT* first, LINE_INT* last, unsigned flags);
/// Sorts LINE_DBL records by their double keys.
void SortLineDbl(LINE_DBL* first, LINE_DBL* last, unsigned flags);
/// Sorts LINE_IPV4 records by their unsigned 32-bit addresses.
void SortLineIPv4(LINE_IPV4* first, LINE_IPV4* last, unsigned flags);
/// Sorts LINE_IPV6 records by their 128-bit addresses.
void SortLineIPv6(LINE_IPV6* first, LINE_IPV6* last, unsigned flags);
/// Sorts HASH_INFO256_COUNT records by count and hash.
void SortLineHash(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, unsigned flags);

} // namespace ov::scalar
