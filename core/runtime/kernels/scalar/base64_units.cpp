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

namespace {

/// The separator and quote bits of the 32 units at p; whether one of them is 0x80 or above.
inline bool CellBlockMasks(const char16_t* p, char16_t sep, char16_t quote, uint32_t& seps, uint32_t& quotes)
{
    char16_t any = 0;
    for (int j = 0; j < 32; ++j) {
        seps |= uint32_t(p[j] == sep) << j;
        quotes |= uint32_t(p[j] == quote) << j;
        any |= p[j];
    }
    return any >= 0x80;
}

/// Base64 of the cell [b, e) of the line at o (the scalar kernel reads only the cell's units).
[[gnu::always_inline]] inline int64_t EncodeCellOfLine(const char16_t* line, int32_t, const char16_t*, int32_t, int32_t b,
                                                       int32_t e, char16_t* o)
{
    return Base64AsciiUnits(line + b, e - b, o);
}

}  // namespace

#include "core/runtime/kernels/base64_cells_walk.inl"

int64_t Base64AsciiCells(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t first, int32_t last,
                         char16_t* output)
{
    return Base64AsciiCellsWalk(line, n, sep, quote, first, last, output);
}

int32_t CellsAtUnit(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t most, CBeginEnd* bounds)
{
    return CellsAtUnitWalk(line, n, sep, quote, most, bounds);
}

}  // namespace ov::kernels::scalar
