// The byte scratch buffer of the byte keys and the decoding of one large-file line.
#include "core/runtime/psort/key_text.h"

#include "core/runtime/host/codepage/code_page.h"

#include <algorithm>
#include <climits>

// Supplies scratch memory for byte keys and turns one line's raw bytes into UTF-16, where the
// format picks direct unit copying, a byte-per-unit or hex rendering, or a code page conversion.
char8_t* ReallocAlignedBuf(CByteKeyBuf& buf, int32_t n)
{
    if (n < 0)
        ov::RaiseBadSize();
    return buf.GetBuf(n);
}

int FvDecodeText(const CFvTextFormat& format, const char* bytes, int64_t count, std::u16string& text)
{
    text.clear();
    if (count <= 0)
        return 0;
    if (format.bUtf16) {
        text.resize(size_t(count / 2));
        for (size_t i = 0; i < text.size(); ++i) {
            const auto lo = uint8_t(bytes[2 * i]), hi = uint8_t(bytes[2 * i + 1]);
            // lo and hi name the first and second stored byte: 12 34 gives 0x1234 for big-endian,
            // else 0x3412.
            text[i] = format.bBigEndian ? char16_t(lo << 8 | hi) : char16_t(hi << 8 | lo);
        }
        return 0;
    }
    // The converter takes an int length, so longer input is cut here; the UTF-16 branch above is
    // not limited.
    const int n = int(std::min<int64_t>(count, INT_MAX));
    if (format.nCodePage == 65539) {
        text.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            text[size_t(i)] = bytes[i] ? char16_t(uint8_t(bytes[i])) : char16_t(0x3100);
        return 0;
    }
    if (format.nCodePage == 65540) {
        static const char16_t Hex[] = u"0123456789ABCDEF";
        // Widening before the multiplication keeps n * 3 from overflowing int.
        text.resize(size_t(n) * 3);
        for (int i = 0; i < n; ++i) {
            const auto b = uint8_t(bytes[i]);
            text[size_t(i) * 3] = Hex[b >> 4];
            text[size_t(i) * 3 + 1] = Hex[b & 15];
            text[size_t(i) * 3 + 2] = u' ';
        }
        return 0;
    }
    // The first pass has no output buffer and only measures; the second fills the text.
    const int units = ov::MultiByteToUtf16(format.nCodePage, 0, bytes, n, nullptr, 0);
    if (units < 1)
        return units;
    text.resize(size_t(units));
    const int done = ov::MultiByteToUtf16(format.nCodePage, 0, bytes, n, text.data(), units);
    if (done < 1)
        text.clear();
    else
        text.resize(size_t(done));
    return done;
}
