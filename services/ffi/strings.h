#pragma once
// The makers of bridge strings on the application side: owned UTF-8 strings from UTF-8 bytes
// or UTF-16 units, strict (refused with an invalid-argument error) or lossy (U+FFFD in place
// of each maximal ill-formed subpart), and checked borrowed views.

#include "services/ffi/result.h"

#include <string>
#include <string_view>

namespace api {

/// A copy of the bytes when they are well-formed UTF-8; otherwise an error tagged
/// KindInvalidArgument naming the byte offset of the first ill-formed sequence.
ResultString string_from_utf8(std::string_view bytes);
/// A copy of the bytes with one U+FFFD for each maximal subpart of an ill-formed sequence
/// (overlong forms, surrogate code points, values above U+10FFFF, truncated sequences and
/// stray continuation bytes). Well-formed input comes back unchanged.
std::string string_from_utf8_lossy(std::string_view bytes);

/// The UTF-8 form of the units when they are well-formed UTF-16; otherwise an error tagged
/// KindInvalidArgument naming the unit offset of the first unpaired surrogate.
ResultString string_from_utf16(std::u16string_view units);
/// The UTF-8 form of the units with U+FFFD for each unpaired surrogate.
std::string string_from_utf16_lossy(std::u16string_view units);

/// The bytes as a borrowed view when they are well-formed UTF-8, else the error of
/// string_from_utf8. The view refers to the caller's bytes.
Result<std::string_view> str_view_from_utf8(std::string_view bytes);

/// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes) noexcept;

} // namespace api
