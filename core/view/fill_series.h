#pragma once
// The series model every auto fill shares: a number read from an example (at its start, or
// the last run of number characters), a number series found in a list of examples, a value
// written with a width, and the choice between copying the examples and continuing the
// series. Pure: it reads strings and writes its outputs, nothing else.

#include <cstdint>
#include <string>
#include <vector>

/// The fill mode (the low four bits of the auto fill flags) and the fill command's bits.
inline constexpr uint32_t ovFillDefault = 0;
inline constexpr uint32_t ovFillCopy = 1;
inline constexpr uint32_t ovFillSeries = 2;
inline constexpr uint32_t ovFlashFill = 4;
inline constexpr uint32_t ovFillDontOverwrite = 0x100;
inline constexpr uint32_t ovFillRepeat = 0x200;
inline constexpr uint32_t ovFillExpandSelection = 0x400;

/// a + k * b, computed in 128 bits; false when it leaves the signed 64-bit range.
bool AutoFillSeriesValue(int64_t a, int64_t k, int64_t b, int64_t& out);

/// Reads a number of text (NUL-terminated; null fails): without start, at its first
/// character, which must be '+', '-' or a digit; with start, from the first character of
/// the last run of such characters, which start receives (null when the parse fails). A
/// sign alone reads as 0; the first character that is no digit ends the number (a second
/// sign too). consumed, when given, receives the characters read, the sign included. False
/// when there is no number, or its value does not fit a signed 64-bit number (such an
/// example is copied, never continued).
bool AutoFillParseNumber(const char16_t* text, int64_t& value, int32_t* consumed = nullptr,
                         const char16_t** start = nullptr);

/// The value in decimal, a value of 0 or more padded on the left with '0' to width digits;
/// a negative value is '-' and its magnitude's digits, never padded.
std::u16string AutoFillFormatValue(int64_t value, int32_t width);

/// Finds the series of the examples (in the fill direction): -1 no examples; 0 none (the
/// examples repeat); 1 two or more examples that differ by a constant step, with prefix,
/// suffix, width, the step and the next value after the last example; 2 one example that
/// holds a number, with step 1 and next its number + 1. width is 0 unless the number is
/// written with leading zeros. A series whose values leave the signed 64-bit range is none.
int AutoFillDetectSeries(const std::vector<std::u16string>& examples, std::u16string& prefix,
                         std::u16string& suffix, int64_t& next, int64_t& step, int32_t& width);

/// What one fill writes.
struct CAutoFillChoice {
    /// 0 nothing, 1 a copy of the examples, 2 the series.
    int m_nKind = 0;
    int64_t m_nNext = 0;
    int64_t m_nStep = 0;
    /// The fill command's option byte becomes 3 (the examples held a number).
    bool m_bNumberFound = false;
    /// A series of one example was asked for with a given step whose first value (or whose
    /// negation upward or leftward) leaves the signed 64-bit range: the fill is refused.
    bool m_bGivenStepOutOfRange = false;
};

/// The copy-or-series decision of a detection: kind -1 writes nothing, 0 a copy; 1 the
/// series unless the mode asks for a copy (bit 0); 2 the series only for `ovFillSeries`.
/// With one example the given step (0: none) replaces the detected one, and a fill up or
/// left (backward) negates the step in use, next being the example's number plus that
/// step. exampleCount is the number of examples; next and step are the detection's.
/// A next that leaves the signed 64-bit range writes a copy; with a given step it sets
/// m_bGivenStepOutOfRange instead (the caller refuses the fill).
CAutoFillChoice AutoFillChooseWrite(int kind, uint32_t mode, int64_t givenStep, bool backward, size_t exampleCount,
                                    int64_t next, int64_t step);
