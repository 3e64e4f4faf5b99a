#include "services/ffi/strings.h"

#include "core/runtime/kernels/kernel_table.h"

#include <cstdint>

namespace api {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bytes taken by the sequence at s (n >= 1 bytes left) when it is well-formed, else 0 with
// bad set to the length of its maximal ill-formed subpart (at least 1): the longest prefix
// that could still begin a well-formed sequence, or the first byte alone.
size_t DecodeLength(const unsigned char* s, size_t n, size_t& bad)
{
    const unsigned char b0 = s[0];
    if (b0 < 0x80)
        return 1;
    size_t need = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
    bad = 1;
    if (need == 0 || n < 2)
        return 0;
    // The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and code
    // points above U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0)
        lo = 0xA0;
    else if (b0 == 0xED)
        hi = 0x9F;
    else if (b0 == 0xF0)
        lo = 0x90;
    else if (b0 == 0xF4)
        hi = 0x8F;
    if (s[1] < lo || s[1] > hi)
        return 0;
    for (size_t k = 2; k < need; ++k) {
        bad = k;
        if (k >= n || !IsCont(s[k]))
            return 0;
    }
    return need;
}

size_t FirstBadUtf16(std::u16string_view units)
{
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        return i;
    }
    return units.size();
}

size_t FirstBadUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        size_t bad = 0;
        const size_t taken = DecodeLength(s + i, bytes.size() - i, bad);
        if (taken == 0)
            return i;
        i += taken;
    }
    return i;
}

Error InvalidArgument(std::string text)
{
    return Error(std::move(text), std::string(KindInvalidArgument));
}

} // namespace

bool IsUtf8(std::string_view bytes) noexcept
{
    return bytes.empty() || ::CheckUtf8(bytes.data(), long(bytes.size()), nullptr) != 0;
}

ResultString string_from_utf8(std::string_view bytes)
{
    if (IsUtf8(bytes))
        return std::string(bytes);
    return InvalidArgument("invalid UTF-8 at byte " + std::to_string(FirstBadUtf8(bytes)));
}

Result<std::string_view> str_view_from_utf8(std::string_view bytes)
{
    if (IsUtf8(bytes))
        return bytes;
    return InvalidArgument("invalid UTF-8 at byte " + std::to_string(FirstBadUtf8(bytes)));
}

std::string string_from_utf8_lossy(std::string_view bytes)
{
    if (IsUtf8(bytes))
        return std::string(bytes);
    // Ill-formed input is rare: mend it byte-wise, copying well-formed runs whole.
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t i = 0, run = 0;
    while (i < bytes.size()) {
        size_t bad = 0;
        const size_t taken = DecodeLength(s + i, bytes.size() - i, bad);
        if (taken != 0) {
            i += taken;
            continue;
        }
        out.append(bytes.substr(run, i - run));
        out += Replacement;
        i += bad;
        run = i;
    }
    out.append(bytes.substr(run));
    return out;
}

ResultString string_from_utf16(std::u16string_view units)
{
    const size_t bad = FirstBadUtf16(units);
    if (bad != units.size())
        return InvalidArgument("unpaired UTF-16 surrogate at unit " + std::to_string(bad));
    return string_from_utf16_lossy(units);
}

std::string string_from_utf16_lossy(std::u16string_view units)
{
    // The table's converter writes U+FFFD for each unpaired surrogate and needs up to three
    // bytes per unit of room.
    std::string out;
    out.resize(units.size() * 3);
    const long n = ::Utf16ToUtf8_unbound(units.data(), long(units.size()), out.data());
    out.resize(size_t(n));
    return out;
}

} // namespace api
