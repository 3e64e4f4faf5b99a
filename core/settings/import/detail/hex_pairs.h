#pragma once
// Decoding runs of hexadecimal digit pairs (UTF-16 units) into bytes: the scalar reference
// and, on x86-64, an SSE2 version that takes eight pairs a step.

#include <cstddef>
#include <cstdint>

namespace ov::detail {

/// Decodes `count` pairs at `text` into `out` and adds each byte to `sum`. False when a
/// unit is no hexadecimal digit ("0" to "9", "a" to "f", "A" to "F"); `out` and `sum` are
/// then of no use.
bool DecodeHexPairsScalar(const char16_t* text, size_t count, uint8_t* out, unsigned& sum);
/// The same, eight pairs at a time where the processor allows; gives what the scalar
/// version gives.
bool DecodeHexPairs(const char16_t* text, size_t count, uint8_t* out, unsigned& sum);

/// One pair's byte, or a negative value when it is not two digits.
int DecodeHexPair(const char16_t* pair);

}  // namespace ov::detail
