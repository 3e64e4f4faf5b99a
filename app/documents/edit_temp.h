#pragma once
// The names of temporary documents: "tempdoc://" and a decimal number from 1 to 4294967295,
// and the choice of the next number.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

/// The prefix of every temporary document's path.
inline constexpr std::u16string_view OVEditTempPrefix = u"tempdoc://";

/// The identifier of a path that is exactly "tempdoc://" and 1 to 10 decimal digits whose
/// value is from 1 to 4294967295; none for anything else (another case, a sign, a blank).
std::optional<uint32_t> OVParseEditTempPath(std::u16string_view path);
/// "tempdoc://" and the identifier in decimal; empty for 0 (no identifier), which no path names.
std::u16string OVPathForEditTempID(uint32_t id);
/// The identifier after last, counting up and wrapping from 4294967295 (and from 0) to 1,
/// skipping every identifier of inUse; 0 when every identifier is in use.
uint32_t OVNextEditTempID(uint32_t last, const std::set<uint32_t>& inUse);
