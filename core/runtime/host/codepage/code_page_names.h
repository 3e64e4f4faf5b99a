#pragma once
// Host hooks over the code-page converters and charset tables: conversions
// with 64-bit counts, web and display names of code pages, and charset names
// met in files turned into code pages.

#include <cstdint>
#include <string>

/// `ov::Utf16ToMultiByte` with flags 0: bytes written (or needed with a null
/// destination), 0 on failure. A source of 2^31 units or more is refused with
/// ERANGE; the destination size is limited to 2^31 - 1. Thread-safe.
int64_t WideToMultiByteHost(uint32_t codePage, const char16_t* src, int64_t srcLen, char* dst,
                            int64_t dstSize);

/// `ov::MultiByteToUtf16` with flags 0, with the limits of `WideToMultiByteHost`.
int64_t BytesToWideHost(uint32_t codePage, const char* src, int64_t srcLen, char16_t* dst,
                        int64_t dstSize);

/// Writes the charset name of the code page (or its number in decimal) into
/// `buffer`, cut to `size` - 1 units and terminated; nothing when `size` is 0.
void GetEncodingWebNameHost(uint32_t codePage, char16_t* buffer, uint64_t size);

/// The code page of a NUL-terminated charset name, 0 when it names none (or
/// holds a character outside ASCII).
uint32_t CharsetToCodePageHost(const char16_t* name);

/// A display name of the code page: "UTF-16", "UTF-16BE", "UTF-8", the charset
/// name, or "cp" and the number.
std::u16string GetCodePageNameHost(uint32_t codePage);
