/*
 * Shortens UTF-16 text at a character boundary: "a" plus a surrogate pair, cut to 2 units, leaves
 * "a".
 */
#include "core/settings/cut_units.h"

namespace ov {

std::u16string CutUnits(std::u16string_view text, std::size_t n)
{
    if (text.size() <= n)
        return std::u16string(text);
    std::size_t end = n;
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        --end;
    return std::u16string(text.substr(0, end));
}

}  // namespace ov
