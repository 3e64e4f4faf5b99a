// The scalar Base64 of ASCII units: three units, one group of four characters, a step, two
// characters from one read of a table of every 12-bit value. The one scalar reference of
// the Base64 of ASCII units (the byte-exact encoder of the cells calls it too).

#include "core/runtime/kernels/base64_units.h"

#include <cstring>

namespace ov::kernels::scalar {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The two Base64 characters of every 12-bit value, as two UTF-16 units in one word.
struct CPairUnits {
    uint32_t m_units[4096];
};
constexpr CPairUnits MakePairUnits()
{
    CPairUnits table{};
    for (uint32_t v = 0; v < 4096; ++v)
        table.m_units[v] = uint32_t(uint8_t(Alphabet[v >> 6])) | uint32_t(uint8_t(Alphabet[v & 63])) << 16;
    return table;
}
constexpr CPairUnits PairUnits = MakePairUnits();

/// The four characters of the group of 24 bits v.
inline void WriteGroup(uint32_t v, char16_t* out)
{
    std::memcpy(out, &PairUnits.m_units[v >> 12], sizeof(uint32_t));
    std::memcpy(out + 2, &PairUnits.m_units[v & 0xFFF], sizeof(uint32_t));
}

}  // namespace

int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output)
{
    // Each unit is taken as its low byte, so that no unit can index past the table.
    char16_t* out = output;
    int64_t i = 0;
    for (; i + 3 <= count; i += 3) {
        WriteGroup(uint32_t(units[i] & 0xFF) << 16 | uint32_t(units[i + 1] & 0xFF) << 8 | uint32_t(units[i + 2] & 0xFF),
                   out);
        out += 4;
    }
    if (i < count) {
        // One or two units left: the group written as if the missing units were 0, its
        // padding over it.
        const bool two = i + 1 < count;
        WriteGroup(uint32_t(units[i] & 0xFF) << 16 | (two ? uint32_t(units[i + 1] & 0xFF) << 8 : 0u), out);
        out[2] = two ? out[2] : u'=';
        out[3] = u'=';
        out += 4;
    }
    return out - output;
}

}  // namespace ov::kernels::scalar
