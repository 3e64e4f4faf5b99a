// The scalar Base64 of ASCII units: three units, one group of four characters, a step.

#include "core/runtime/kernels/base64_units.h"

namespace ov::kernels::scalar {

int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char16_t* out = output;
    for (int64_t i = 0; i < count; i += 3) {
        // Units past count count as 0; their characters become the padding.
        const int64_t left = count - i;
        const uint32_t v = uint32_t(units[i] & 0xFF) << 16 | (left > 1 ? uint32_t(units[i + 1] & 0xFF) << 8 : 0u) |
                           (left > 2 ? uint32_t(units[i + 2] & 0xFF) : 0u);
        out[0] = char16_t(Alphabet[v >> 18]);
        out[1] = char16_t(Alphabet[(v >> 12) & 63]);
        out[2] = left > 1 ? char16_t(Alphabet[(v >> 6) & 63]) : u'=';
        out[3] = left > 2 ? char16_t(Alphabet[v & 63]) : u'=';
        out += 4;
    }
    return out - output;
}

}  // namespace ov::kernels::scalar
