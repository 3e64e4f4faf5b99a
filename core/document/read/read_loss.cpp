// Whether a save writes back other bytes than a read decoded: per code page once, then per
// line by decoding and encoding back.

#include "core/document/read/read_loss.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// The bytes decoded strictly and encoded back differ from them (a piece that does not
// decode is not this check's: the check of bytes the encoding cannot read notes it).
bool PieceRewritten(uint32_t codePage, const char* bytes, int n)
{
    char16_t units[8];
    errno = 0;
    const int got = ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, bytes, n, units, 8);
    if (got <= 0)
        return false;
    char back[32];
    const int written = ov::Utf16ToMultiByte(codePage, 0, units, got, back, int(sizeof back), nullptr);
    return written != n || std::memcmp(back, bytes, size_t(n)) != 0;
}

// A table page: any single byte or lead-and-trail pair that does not come back.
bool TableRewrites(uint32_t codePage)
{
    for (int b = 0; b < 256; ++b) {
        const char one[1] = {char(b)};
        if (!ov::IsLeadByteOf(codePage, uint8_t(b))) {
            if (PieceRewritten(codePage, one, 1))
                return true;
            continue;
        }
        for (int t = 0; t < 256; ++t) {
            const char two[2] = {char(b), char(t)};
            if (PieceRewritten(codePage, two, 2))
                return true;
        }
    }
    return false;
}

// What is known of a code page: whether a save may rewrite its bytes, and whether every
// byte below 80 stands for itself and comes back (a line of them alone needs no check).
constexpr uint8_t MayRewrite = 1;
constexpr uint8_t AsciiExact = 2;

bool AsciiComesBack(uint32_t codePage)
{
    for (int b = 0; b < 0x80; ++b) {
        const char one[1] = {char(b)};
        if (ov::IsLeadByteOf(codePage, uint8_t(b)) || PieceRewritten(codePage, one, 1))
            return false;
        char16_t unit = 0;
        if (ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, one, 1, &unit, 1) != 1 || unit != char16_t(b))
            return false;
    }
    return true;
}

bool Decide(uint32_t codePage)
{
    switch (codePage) {
    case 65001:
    case 1200:
    case 1201:
    case 65537:
    case 65538:
    case 65539:
    case 65540:
        return false;
    case 65000:
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 52936:
        return true;  // stateful or decoded as a whole: a line's form can differ
    default:
        break;
    }
    if (!ov::HasConverter(codePage))
        return false;
    if (ov::CodePageMaxCharSize(codePage) > 2)
        return true;
    return TableRewrites(codePage);
}

uint8_t Known(uint32_t codePage)
{
    static std::mutex lock;
    static std::unordered_map<uint32_t, uint8_t> decided;
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto found = decided.find(codePage);
        if (found != decided.end())
            return found->second;
    }
    uint8_t known = Decide(codePage) ? MayRewrite : 0;
    // A stateful page's shifts are in bytes below 80: its lines are always checked whole.
    if ((known & MayRewrite) && ov::CodePageMaxCharSize(codePage) <= 2 && codePage != 65000 && AsciiComesBack(codePage))
        known |= AsciiExact;
    const std::lock_guard<std::mutex> hold(lock);
    decided.emplace(codePage, known);
    return known;
}

} // namespace

bool SaveMayRewriteBytes(uint32_t codePage)
{
    return (Known(codePage) & MayRewrite) != 0;
}

bool SaveRewritesBytes(uint32_t codePage, const char* bytes, int64_t n)
{
    if (n <= 0)
        return false;
    if (n > 0x3FFFFFFF)
        return false;  // past what one conversion takes: the conversion itself refuses the line
    if ((Known(codePage) & AsciiExact) && !NextChar80OrAbove(bytes, long(n)))
        return false;
    thread_local std::u16string units;
    thread_local std::string back;
    const int len = int(n);
    errno = 0;
    // Strict: a line with bytes the page cannot read is the other check's.
    const int need = ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, bytes, len, nullptr, 0);
    if (need <= 0)
        return false;
    units.resize(size_t(need));
    const int got = ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, bytes, len, units.data(), need);
    if (got <= 0)
        return false;
    const int size = ov::Utf16ToMultiByte(codePage, 0, units.data(), got, nullptr, 0, nullptr);
    if (size != len)
        return size > 0;
    back.resize(size_t(size));
    const int written = ov::Utf16ToMultiByte(codePage, 0, units.data(), got, back.data(), size, nullptr);
    return written != len || std::memcmp(back.data(), bytes, size_t(len)) != 0;
}
