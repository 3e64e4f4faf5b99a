// Address recognition, text forms and block arithmetic of number ranges. The text
// forms are built in a stack buffer first and copied only whole, so a buffer that is too
// small is never left holding part of an address.
#include "core/search/address_text.h"

#include "core/runtime/psort/address_parse.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

/// Longest text form: eight groups of four digits and seven colons (39 units), or a
/// dotted tail's 45, or the "/128" of a block after either; with room to spare.
constexpr int MaxAddressText = 56;

bool IsHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

/// The IPv6 shape at first; its end, or null when it is no address.
const char16_t* ScanIPv6Shape(const char16_t* first, const char16_t* last)
{
    constexpr ptrdiff_t MaxScan = 40;
    int colons = 0, doubles = 0, groupDigits = 0;
    char16_t groupFirst = 0;
    const char16_t* p = first;
    for (; p < last && p - first < MaxScan && (IsHex(*p) || *p == u':'); ++p) {
        if (*p == u':') {
            if (p > first && p[-1] == u':') {
                if ((p - first >= 2 && p[-2] == u':') || ++doubles > 1)
                    return nullptr;
            }
            ++colons;
            groupDigits = 0;
            continue;
        }
        if (groupDigits == 4 || (groupDigits == 1 && groupFirst == u'0'))
            return nullptr;
        if (groupDigits++ == 0)
            groupFirst = *p;
    }
    const ptrdiff_t n = p - first;
    const bool shape = n >= 3 && n <= 39 && colons >= 2 && colons <= 7 && (doubles == 1 || colons == 7);
    return shape ? p : nullptr;
}

/// Copies a text of n units with its NUL when it fits, else leaves the buffer empty.
bool CopyWhole(char16_t* buffer, int capacity, const char16_t* text, int n)
{
    if (capacity <= 0 || !buffer)
        return false;
    if (n + 1 > capacity) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, text, sizeof(char16_t) * size_t(n));
    buffer[n] = 0;
    return true;
}

int WriteDecimal(char16_t* out, unsigned value)
{
    char16_t digits[10];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

int WriteIPv4(char16_t* out, uint32_t value)
{
    int n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        n += WriteDecimal(out + n, (value >> shift) & 0xFF);
        if (shift > 0)
            out[n++] = u'.';
    }
    return n;
}

/// Writes a group in lower-case hexadecimal without leading zeros. All four digit units
/// are stored at once (out needs room for four) and the count written is returned.
int WriteHexGroup(char16_t* out, unsigned group)
{
    static const char16_t Hex[] = u"0123456789abcdef";
    const int bits = group == 0 ? 1 : 32 - __builtin_clz(group);
    const int digits = (bits + 3) / 4;
    const uint64_t units = uint64_t(Hex[group >> 12 & 0xF]) | uint64_t(Hex[group >> 8 & 0xF]) << 16 |
                           uint64_t(Hex[group >> 4 & 0xF]) << 32 | uint64_t(Hex[group & 0xF]) << 48;
    static_assert(std::endian::native == std::endian::little, "the first unit is the low 16 bits");
    const uint64_t shifted = units >> (16 * (4 - digits));
    std::memcpy(out, &shifted, sizeof shifted);
    return digits;
}

/// The last 32 bits dotted: ISATAP addresses, and compatible or mapped ones.
bool HasDottedTail(const unsigned g[8])
{
    if ((g[4] == 0 || g[4] == 0x200) && g[5] == 0x5EFE)
        return true;
    const bool zeroTop = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0;
    const bool tailPair = (g[4] == 0 && g[5] == 0) || (g[4] == 0 && g[5] == 0xFFFF) || (g[4] == 0xFFFF && g[5] == 0);
    return zeroTop && g[6] != 0 && tailPair;
}

/// The longest run of two or more zero groups among the first count (the first of equal
/// runs); start -1 when there is none.
void LongestZeroRun(const unsigned g[8], int count, int& start, int& length)
{
    start = -1;
    length = 1;
    for (int i = 0; i < count;) {
        if (g[i] != 0) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < count && g[j] == 0)
            ++j;
        if (j - i > length) {
            start = i;
            length = j - i;
        }
        i = j;
    }
}

/// Writes the text form (at most 45 units; out needs 3 units of room beyond the text).
int WriteIPv6(char16_t* out, NumRangeIPv6Value value)
{
    unsigned g[8];
    const uint64_t halves[2] = {uint64_t(value >> 64), uint64_t(value)};
    for (int i = 0; i < 8; ++i)
        g[i] = unsigned(halves[i / 4] >> (16 * (3 - i % 4))) & 0xFFFF;
    const bool dotted = HasDottedTail(g);
    const int hexGroups = dotted ? 6 : 8;
    int runStart = -1, runLength = 0;
    LongestZeroRun(g, hexGroups, runStart, runLength);
    int n = 0;
    const int before = runStart < 0 ? hexGroups : runStart;
    for (int i = 0; i < before; ++i) {
        n += WriteHexGroup(out + n, g[i]);
        out[n++] = u':';
    }
    if (runStart >= 0) {
        if (runStart == 0)
            out[n++] = u':';
        out[n++] = u':';
        for (int i = runStart + runLength; i < hexGroups; ++i) {
            n += WriteHexGroup(out + n, g[i]);
            out[n++] = u':';
        }
    }
    // Every group left a ":" after it; one closes the text unless it ends in "::".
    const bool endsInRun = runStart >= 0 && runStart + runLength == hexGroups;
    if (!endsInRun)
        --n;
    if (dotted) {
        if (!endsInRun)
            out[n++] = u':';
        n += WriteIPv4(out + n, uint32_t(value));
    }
    return n;
}

template <class T, int Width>
T HostMask(int length)
{
    // A shift by the full width is undefined: both ends have their own case.
    if (length <= 0)
        return ~T(0);
    if (length >= Width)
        return T(0);
    return (T(1) << (Width - length)) - 1;
}

int PopCount(uint32_t v)
{
    return __builtin_popcount(v);
}

int PopCount(NumRangeIPv6Value v)
{
    return __builtin_popcountll(uint64_t(v)) + __builtin_popcountll(uint64_t(v >> 64));
}

template <class T, int Width>
int BlockLength(T min, T max)
{
    if (min > max)
        return -1;
    const T d = max - min;
    int hostBits = Width;
    if (d != ~T(0)) {
        const T size = d + 1;
        if ((size & (size - 1)) != 0)
            return -1;
        hostBits = PopCount(d);
    }
    const T host = HostMask<T, Width>(Width - hostBits);
    if ((min & host) != 0 || max != (min | host))
        return -1;
    return Width - hostBits;
}

template <class T, int Width, class TWrite>
bool FormatBlock(char16_t* buffer, int capacity, T min, T max, TWrite write)
{
    const int length = BlockLength<T, Width>(min, max);
    if (length < 0) {
        CopyWhole(buffer, capacity, u"", 0);
        return false;
    }
    char16_t text[MaxAddressText];
    int n = write(text, min);
    text[n++] = u'/';
    n += WriteDecimal(text + n, unsigned(length));
    return CopyWhole(buffer, capacity, text, n);
}

}  // namespace

const char16_t* NumRangeParseValue(const char16_t* first, const char16_t* last, int& kind)
{
    kind = NumRangeAddressNone;
    if (!first || first >= last)
        return first;
    const char16_t* p = first;
    if (ParseIPv4(&p, last)) {
        kind = NumRangeAddressIPv4;
        return p;
    }
    if (const char16_t* end = ScanIPv6Shape(first, last)) {
        kind = NumRangeAddressIPv6;
        return end;
    }
    return first;
}

bool NumRangeFormatIPv4(char16_t* buffer, int capacity, uint32_t value)
{
    char16_t text[MaxAddressText];
    return CopyWhole(buffer, capacity, text, WriteIPv4(text, value));
}

bool NumRangeFormatIPv6(char16_t* buffer, int capacity, NumRangeIPv6Value value)
{
    // A buffer that holds the longest form takes the text directly.
    if (buffer && capacity >= MaxAddressText) {
        buffer[WriteIPv6(buffer, value)] = 0;
        return true;
    }
    char16_t text[MaxAddressText];
    return CopyWhole(buffer, capacity, text, WriteIPv6(text, value));
}

uint32_t NumRangeNetworkIPv4(uint32_t value, int length)
{
    return value & ~HostMask<uint32_t, 32>(length);
}

uint32_t NumRangeBroadcastIPv4(uint32_t value, int length)
{
    return value | HostMask<uint32_t, 32>(length);
}

NumRangeIPv6Value NumRangeNetworkIPv6(NumRangeIPv6Value value, int length)
{
    return value & ~HostMask<NumRangeIPv6Value, 128>(length);
}

NumRangeIPv6Value NumRangeBroadcastIPv6(NumRangeIPv6Value value, int length)
{
    return value | HostMask<NumRangeIPv6Value, 128>(length);
}

int NumRangeBlockIPv4(uint32_t min, uint32_t max)
{
    return BlockLength<uint32_t, 32>(min, max);
}

int NumRangeBlockIPv6(NumRangeIPv6Value min, NumRangeIPv6Value max)
{
    return BlockLength<NumRangeIPv6Value, 128>(min, max);
}

bool NumRangeFormatBlockIPv4(char16_t* buffer, int capacity, uint32_t min, uint32_t max)
{
    return FormatBlock<uint32_t, 32>(buffer, capacity, min, max, WriteIPv4);
}

bool NumRangeFormatBlockIPv6(char16_t* buffer, int capacity, NumRangeIPv6Value min, NumRangeIPv6Value max)
{
    return FormatBlock<NumRangeIPv6Value, 128>(buffer, capacity, min, max, WriteIPv6);
}
