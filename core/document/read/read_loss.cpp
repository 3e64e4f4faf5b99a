// Whether a save writes back other bytes than a read decoded: per code page once (a table
// page's codes each decoded and encoded back), then per line (a table page's line looked up
// code by code, converted back only when it holds a code that does not come back).

#include "core/document/read/read_loss.h"

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/kernels/kernel_table.h"

#include <bitset>
#include <cerrno>
#include <cstring>
#include <memory>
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

// What is known of a code page, once: whether a save may rewrite its bytes, and for a page
// of one- and two-byte codes from a table, which codes do not come back (a line holding
// none of them needs no conversion).
struct CPage {
    bool mayRewrite = false;
    bool table = false;
    bool asciiComesBack = false;  // every byte below 80 is a code of its own that comes back
    bool lead[256] = {};
    std::bitset<256> one;
    std::bitset<65536> two;
};

// A table page: each single byte and each lead-and-trail pair decoded and encoded back.
void TableCodes(uint32_t codePage, CPage& page)
{
    page.table = true;
    for (int b = 0; b < 256; ++b) {
        page.lead[b] = ov::IsLeadByteOf(codePage, uint8_t(b));
        if (!page.lead[b]) {
            const char one[1] = {char(b)};
            page.one[size_t(b)] = PieceRewritten(codePage, one, 1);
            continue;
        }
        for (int t = 0; t < 256; ++t) {
            const char two[2] = {char(b), char(t)};
            page.two[size_t(b << 8 | t)] = PieceRewritten(codePage, two, 2);
        }
    }
    page.mayRewrite = page.one.any() || page.two.any();
    page.asciiComesBack = true;
    for (int b = 0; b < 0x80; ++b)
        page.asciiComesBack = page.asciiComesBack && !page.lead[b] && !page.one[size_t(b)];
}

void Decide(uint32_t codePage, CPage& page)
{
    switch (codePage) {
    case 65001:
    case 1200:
    case 1201:
    case 65537:
    case 65538:
    case 65539:
    case 65540:
        return;
    case 65000:
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 52936:
        page.mayRewrite = true;  // stateful or decoded as a whole: a line's form can differ
        return;
    default:
        break;
    }
    if (!ov::HasConverter(codePage))
        return;
    if (ov::CodePageMaxCharSize(codePage) > 2) {
        page.mayRewrite = true;  // codes of more than two bytes: each line is converted back
        return;
    }
    TableCodes(codePage, page);
}

const CPage& Decided(uint32_t codePage)
{
    static std::mutex lock;
    static std::unordered_map<uint32_t, std::unique_ptr<CPage>> decided;
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto found = decided.find(codePage);
        if (found != decided.end())
            return *found->second;
    }
    auto page = std::make_unique<CPage>();
    Decide(codePage, *page);
    const std::lock_guard<std::mutex> hold(lock);
    return *decided.emplace(codePage, std::move(page)).first->second;
}

// The page a thread asked about last, without the lock (a read asks line by line).
const CPage& Known(uint32_t codePage)
{
    thread_local uint32_t lastPage = 0;
    thread_local const CPage* last = nullptr;
    if (!last || lastPage != codePage) {
        last = &Decided(codePage);
        lastPage = codePage;
    }
    return *last;
}

// A table page's line holds a code that does not come back, stepping as its decoder steps
// (a lead byte takes the next byte as its trail).
bool HoldsRewrittenCode(const CPage& page, const uint8_t* bytes, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        if (bytes[i] < 0x80 && page.asciiComesBack) {
            // A run below 80 is passed over at once.
            const char* from = NextChar80OrAbove(reinterpret_cast<const char*>(bytes + i), long(n - i));
            if (!from)
                return false;
            i = reinterpret_cast<const uint8_t*>(from) - bytes;
        }
        const uint8_t b = bytes[i];
        if (page.lead[b] && i + 1 < n) {
            if (page.two[size_t(b << 8 | bytes[i + 1])])
                return true;
            ++i;
        } else if (page.one[b]) {
            return true;
        }
    }
    return false;
}

// The line decoded strictly and encoded back differs from its bytes.
bool ConvertedBackDiffers(uint32_t codePage, const char* bytes, int len)
{
    thread_local std::u16string units;
    thread_local std::string back;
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

} // namespace

bool SaveMayRewriteBytes(uint32_t codePage)
{
    return Known(codePage).mayRewrite;
}

bool SaveMayRewriteSpan(uint32_t codePage, const char* bytes, int64_t n)
{
    const CPage& page = Known(codePage);
    if (!page.mayRewrite || n <= 0)
        return false;
    return !page.table || HoldsRewrittenCode(page, reinterpret_cast<const uint8_t*>(bytes), n);
}

bool SaveRewritesBytes(uint32_t codePage, const char* bytes, int64_t n)
{
    if (n <= 0 || n > 0x3FFFFFFF)
        return false;  // past what one conversion takes: the conversion itself refuses the line
    const CPage& page = Known(codePage);
    if (!page.mayRewrite)
        return false;
    // A table page's line is converted back only when it holds a code that does not come
    // back, to leave out a line whose bytes the page cannot read.
    if (page.table && !HoldsRewrittenCode(page, reinterpret_cast<const uint8_t*>(bytes), n))
        return false;
    return ConvertedBackDiffers(codePage, bytes, int(n));
}
