// Fuzzes the code-page converters and UnescapeString: every size query must
// equal what is written, a destination one unit short must fail with ERANGE
// without being overrun, and nothing may read or write out of bounds. UTF-8
// decoding runs the vector kernels of this processor and must give what the
// byte-by-byte rules and the scalar kernel give.

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t CodePages[] = {65001, 65000, 50220, 50221, 50222, 51932, 932, 936,  949,
                                  950,   1252,  1253,  1255,  28597, 10000, 54936, 52936, 874};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void FuzzDecode(uint32_t codePage, uint32_t flags, const char* bytes, int len)
{
    // The first refused sequence of a stateful page is found exactly when strict decoding
    // fails, and never after the units lenient decoding gives.
    int64_t at = -1;
    if (ov::FirstInvalidOfWhole(codePage, bytes, len, at)) {
        errno = 0;
        const int strict = ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, bytes, len, nullptr, 0);
        Check((at >= 0) == (strict == 0 && errno == EILSEQ));
        Check(at <= ov::MultiByteToUtf16(codePage, 0, bytes, len, nullptr, 0));
    }
    const int n = ov::MultiByteToUtf16(codePage, flags, bytes, len, nullptr, 0);
    if (n <= 0)
        return;
    std::vector<char16_t> exact(static_cast<size_t>(n));
    Check(ov::MultiByteToUtf16(codePage, flags, bytes, len, exact.data(), n) == n);
    std::vector<char16_t> shorter(static_cast<size_t>(n - 1 > 0 ? n - 1 : 1));
    errno = 0;
    if (n > 1)
        Check(ov::MultiByteToUtf16(codePage, flags, bytes, len, shorter.data(), n - 1) == 0
              && errno == ERANGE);
    bool used = false;
    const int m = ov::Utf16ToMultiByte(codePage, 0, exact.data(), n, nullptr, 0, &used);
    if (m <= 0)
        return;
    std::vector<char> back(static_cast<size_t>(m));
    Check(ov::Utf16ToMultiByte(codePage, 0, exact.data(), n, back.data(), m, &used) == m);
}

// The kernel slot and the chunked converter (with small chunks) against the scalar kernel
// and the byte-by-byte rules.
void FuzzUtf8(uint32_t flags, const char* bytes, int len)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    const bool strict = flags != 0;
    std::vector<char16_t> a(static_cast<size_t>(len) + 1), b(static_cast<size_t>(len) + 1);
    const long vector = ::Utf8ToUtf16_fast(bytes, len, a.data(), len);
    const long scalar = ov::scalar::Utf8ToUtf16_fast(bytes, len, b.data(), len);
    Check(vector == scalar && std::memcmp(a.data(), b.data(), sizeof(char16_t) * static_cast<size_t>(scalar)) == 0);
    const char* badVector = nullptr;
    const char* badScalar = nullptr;
    Check(::CheckUtf8(bytes, len, &badVector) == ov::scalar::CheckUtf8(bytes, len, &badScalar) && badVector == badScalar);
    Check(::Utf8ToUtf16Len(bytes, len) == ov::scalar::Utf8ToUtf16Len(bytes, len));
    const int64_t count = ov::cp::Utf8ToUtf16(p, static_cast<size_t>(len), nullptr, 0, strict, false);
    Check(ov::cp::Utf8ToUtf16(p, static_cast<size_t>(len), nullptr, 0, strict, true, 64) == count);
    const size_t cap = count > 0 ? static_cast<size_t>(count) : static_cast<size_t>(len);
    const int64_t slow = ov::cp::Utf8ToUtf16(p, static_cast<size_t>(len), a.data(), cap, strict, false);
    const int64_t fast = ov::cp::Utf8ToUtf16(p, static_cast<size_t>(len), b.data(), cap, strict, true, 64);
    Check(slow == fast);
    if (slow > 0)
        Check(std::memcmp(a.data(), b.data(), sizeof(char16_t) * static_cast<size_t>(slow)) == 0);
}

void FuzzEncode(uint32_t codePage, const char16_t* units, int count)
{
    bool used1 = false, used2 = false;
    const int m = ov::Utf16ToMultiByte(codePage, 0, units, count, nullptr, 0, &used1);
    if (m <= 0)
        return;
    std::vector<char> exact(static_cast<size_t>(m));
    Check(ov::Utf16ToMultiByte(codePage, 0, units, count, exact.data(), m, &used2) == m);
    Check(used1 == used2);
    if (m > 1) {
        std::vector<char> shorter(static_cast<size_t>(m - 1));
        errno = 0;
        Check(ov::Utf16ToMultiByte(codePage, 0, units, count, shorter.data(), m - 1, nullptr) == 0
              && errno == ERANGE);
    }
}

bool HasSurrogate(const char16_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] >= 0xD800 && p[i] <= 0xDFFF)
            return true;
    return false;
}

// Every surrogate in the units belongs to a pair.
bool PairsWellFormed(const char16_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] >= 0xDC00 && p[i] <= 0xDFFF)
            return false;
        if (p[i] >= 0xD800 && p[i] <= 0xDBFF) {
            if (i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

void FuzzUnescape(const std::vector<char16_t>& text, int capacity)
{
    // Exactly capacity + 1 units, so the sanitizer sees any overrun.
    std::vector<char16_t> buffer(static_cast<size_t>(capacity) + 1, u'#');
    Check(UnescapeString(buffer.data(), capacity, text.data(), capacity % 2 == 0) == (capacity > 0));
    if (capacity == 0) {
        Check(buffer[0] == u'#'); // nothing is written
        return;
    }
    const std::u16string all = UnescapeString(text.data(), true);
    Check(all.size() + 1 <= text.size() || all.empty());
    if (HasSurrogate(text.data(), text.size() - 1))
        return;
    Check(PairsWellFormed(all.data(), all.size()));
    size_t n = 0;
    while (n < buffer.size() && buffer[n])
        ++n;
    // A NUL made by an escape may end the C string early; what precedes it is whole.
    Check(n < buffer.size() && PairsWellFormed(buffer.data(), n));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ov::SetVectorKernels();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t codePage = CodePages[data[0] % (sizeof CodePages / sizeof CodePages[0])];
    const uint32_t flags = (data[1] & 1) ? ov::MbErrInvalidChars : 0;
    const auto* bytes = reinterpret_cast<const char*>(data + 2);
    const int len = static_cast<int>(size - 2);
    FuzzDecode(codePage, flags, bytes, len);
    if (codePage == 65001)
        FuzzUtf8(flags, bytes, len);

    std::vector<char16_t> units((size - 2) / 2 + 1, 0);
    std::memcpy(units.data(), data + 2, (size - 2) / 2 * 2);
    FuzzEncode(codePage, units.data(), static_cast<int>(units.size() - 1));
    FuzzUnescape(units, data[1] >> 1);
    return 0;
}
