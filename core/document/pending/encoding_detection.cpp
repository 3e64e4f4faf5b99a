// Stand-in until the detection of file encodings exists (see the header).

#include "core/document/pending/encoding_detection.h"

#include "core/runtime/kernels/kernel_table.h"

namespace {

bool StartsWith(const char* bytes, int64_t n, const char* mark, int64_t len)
{
    if (n < len)
        return false;
    for (int64_t i = 0; i < len; ++i)
        if (bytes[i] != mark[i])
            return false;
    return true;
}

bool HasMarkOf(uint32_t codePage, const char* bytes, int64_t n)
{
    // A code page without a case here has no mark, so its bBom stays 0.
    switch (codePage) {
    case 65001: return StartsWith(bytes, n, "\xEF\xBB\xBF", 3);
    case 65537: return StartsWith(bytes, n, "\xFF\xFE", 2);
    case 65538: return StartsWith(bytes, n, "\xFE\xFF", 2);
    default: return false;
    }
}

// Well-formed UTF-8, ignoring one character cut by the end.
bool IsUtf8(const char* bytes, int64_t n)
{
    // CheckUtf8 answers non-zero for well-formed bytes; a failure may still come from a character
    // cut at the end. The walk back needs n > 0, which GrepDecodeFile tests first.
    const char* bad = nullptr;
    if (CheckUtf8(bytes, long(n), &bad) != 0)
        return true;
    int64_t lead = n;
    for (int back = 0; back < 4 && lead > 0; ++back) {
        --lead;
        if ((uint8_t(bytes[lead]) & 0xC0) != 0x80)
            break;
    }
    const uint8_t c = uint8_t(bytes[lead]);
    // For 41 E2 82, lead stops at 1, need is 3 and 2 bytes remain, so the tail is ignored and just
    // the 41 is checked again. A complete but bad last character fails here.
    const int64_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return n - lead < need && lead < n && CheckUtf8(bytes, long(lead), &bad) != 0;
}

}  // namespace

int32_t GrepDecodeFile(const char* bytes, int64_t n, uint32_t cpAsked, uint32_t detectFlags, uint32_t& cpOut,
                       uint8_t& bUnicode, uint8_t& bBom, uint8_t& bBigEndian, bool /*noGuess*/,
                       char16_t* /*charset*/, int32_t /*capacity*/)
{
    cpOut = cpAsked;
    bUnicode = bBom = bBigEndian = 0;
    bool marked = false;
    if (detectFlags & 3) {
        if (HasMarkOf(65001, bytes, n)) {
            cpOut = 65001;
            marked = true;
        } else if (n % 2 == 0 && (HasMarkOf(65537, bytes, n) || HasMarkOf(65538, bytes, n))) {
            cpOut = HasMarkOf(65537, bytes, n) ? 65537 : 65538;
            marked = true;
        }
    }
    if (marked) {
        bBom = 1;
    } else {
        // Flag 2 alone looks for marks but never guesses UTF-8.
        if ((detectFlags & 17) && n > 0 && IsUtf8(bytes, n))
            cpOut = 65001;
        // Parity is not tested here: with flag 2, cpAsked 65537 and the three bytes FF FE 41, no
        // mark was taken above, yet bBom becomes 1.
        bBom = HasMarkOf(cpOut, bytes, n);
    }
    bUnicode = cpOut == 65537 || cpOut == 65538;
    bBigEndian = cpOut == 65538;
    return 0;
}

uint32_t SplitCodePageFlags(uint32_t* value)
{
    const uint32_t flags = *value >> 17;
    // Seventeen bits are kept because pages from 65536 up need bit 16. The value 196073 splits
    // into flags 1 and page 65001. The remaps run before the range test, which would otherwise
    // turn them into 0x10000.
    uint32_t cp = *value & 0x1FFFF;
    if (cp == 66049 || cp == 66050)
        cp = 50932;
    else if (cp == 65616)
        cp = 50220;
    else if (cp == 65617)
        cp = 51932;
    else if ((cp < 4 || cp > 64999) && !(cp >= 65000 && cp <= 65001) && !(cp >= 65536 && cp <= 65540))
        cp = 0x10000;
    *value = cp;
    return flags;
}
