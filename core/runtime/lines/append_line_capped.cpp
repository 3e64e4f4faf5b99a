// The capped line appender shared by the capped selection getters of the views.

#include "core/runtime/lines/append_line_capped.h"

#include <algorithm>

namespace ov {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool AppendLineCapped(std::u16string& out, const char16_t* text, int64_t len, int64_t first, int64_t end,
                      const char16_t* lineEnd, int64_t lineEndLen, uint64_t cap)
{
    const uint64_t size = out.size();
    // A string already longer than the cap gives room 0, where a bare unsigned subtraction would
    // wrap to a huge number.
    const uint64_t room = cap > size ? cap - size : 0;
    first = std::clamp<int64_t>(first, 0, std::max<int64_t>(len, 0));
    // Clamping end from the clamped first turns a reversed range into an empty one, so part is
    // never negative.
    end = std::clamp<int64_t>(end, first, std::max<int64_t>(len, 0));
    lineEndLen = std::max<int64_t>(lineEndLen, 0);
    const uint64_t part = uint64_t(end - first);
    if (room >= part + uint64_t(lineEndLen)) {
        out.append(text + first, size_t(part));
        out.append(lineEnd, size_t(lineEndLen));
        return true;
    }
    uint64_t k = std::min(part, room);
    // When the part fits and only the line end does not, k equals part and nothing is cut. With
    // room 5 and a surrogate pair at units 4 and 5, k drops to 4.
    if (k > 0 && k < part) {
        const char16_t last = text[first + int64_t(k) - 1], next = text[first + int64_t(k)];
        if ((IsHigh(last) && IsLow(next)) || (last == u'\r' && next == u'\n'))
            --k;
    }
    out.append(text + first, size_t(k));
    return false;
}

}  // namespace ov
