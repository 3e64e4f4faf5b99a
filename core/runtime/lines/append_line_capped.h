#pragma once
// AppendLineCapped: appends part of a line and its line end to a string that must not grow
// past a cap, cutting only between whole characters and never inside a CR LF.

#include <cstdint>
#include <string>

namespace ov {

/// Appends text[first, end) (no further than len) and then lineEnd[0, lineEndLen) to out,
/// while out stays within cap units. True when everything was appended. Otherwise the part
/// is cut to the room left, one unit fewer when the cut would separate a surrogate pair or
/// a CR from its LF, the line end is left out, and the answer is false.
bool AppendLineCapped(std::u16string& out, const char16_t* text, int64_t len, int64_t first, int64_t end,
                      const char16_t* lineEnd, int64_t lineEndLen, uint64_t cap);

}  // namespace ov
