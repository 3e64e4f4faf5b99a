#pragma once
// The converter record of the save writers, as the file-position walks see it: an opaque
// record that turns UTF-16 into the file's bytes.

#include <cstdint>

struct IMLangConvertCharset;

/// Bytes that n units of text take in the file's encoding through conv; -1 on failure.
int64_t Utf16ToFileBytes(IMLangConvertCharset* conv, const char16_t* text, int64_t n);
