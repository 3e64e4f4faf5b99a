// The vector UTF kernels' shared parts, written once over the vector operations of
// vector_ops.inl: the UTF-8 to UTF-16 conversion and the UTF-8 check over 32-byte windows,
// the UTF-16 length of UTF-8 text and the finder of the first byte >= 0x80. How a window is
// classified and decoded differs by instruction set: each set's unit defines WindowMasks
// and DecodeWindow after including this file.
// Included only inside an instruction set's namespace, after its vector_ops.inl, in that
// set's own unit; uses intrinsics and plain arithmetic only.

namespace {

// One decoded window: the bytes consumed and the units written.
struct CStep {
    long nBytes;
    long nUnits;
};

// Masks of a 32-byte window that starts a character of the scalar walk (bit i for byte i):
// the bytes that are no continuation byte, the four-byte leads, and the bytes where an error
// shows. Every error bit marks a real ill-formed piece at or before that byte.
struct CWindowMasks {
    uint64_t leads, ge4, errors;
};

constexpr long Window = 32;

// The masks of the window at p; p[0..32] are readable.
[[gnu::always_inline]] inline CWindowMasks WindowMasks(const unsigned char* p);

// Decodes the complete, well-formed characters at the front of the window at p, up to (not
// including) the last character that starts in it or the first ill-formed one. p starts a
// character of the scalar walk and p[0..33] are readable; d has room for 32 units. Returns
// the bytes decoded (0 when the window starts with an ill-formed piece) and the units written.
[[gnu::always_inline]] inline CStep DecodeWindow(const unsigned char* p, char16_t* d);

bool AsciiWindow(const unsigned char* p)
{
    Vec acc = VLoad(p);
    for (long k = VecBytes; k < Window; k += VecBytes)
        acc = VOr(acc, VLoad(p + k));
    return VMask(acc) == 0;
}

// Bytes from p to the first byte after p[0] that is no continuation byte (or to `end`): the
// scalar kernel decodes such a range exactly as it decodes it inside the whole text.
long HardRange(const unsigned char* p, const unsigned char* end)
{
    long n = 1;
    while (p + n < end && (p[n] & 0xC0) == 0x80)
        ++n;
    return n;
}

} // namespace

long Utf8ToUtf16_fast(const char* src, long len, char16_t* dst, long)
{
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    const unsigned char* end = p + len;
    char16_t* d = dst;
    // Output never passes the input consumed, so the 32-unit stores of a window that starts
    // 34 or more bytes before the end stay inside the len units the caller provides.
    while (end - p >= Window + 2) {
        if (AsciiWindow(p)) {
            for (long k = 0; k < Window; k += VecBytes)
                VStoreWidened(d + k, VLoad(p + k));
            p += Window, d += Window;
            continue;
        }
        const CStep step = DecodeWindow(p, d);
        if (step.nBytes) {
            p += step.nBytes, d += step.nUnits;
            continue;
        }
        const long hard = HardRange(p, end);
        d += ov::scalar::Utf8ToUtf16_fast(reinterpret_cast<const char*>(p), hard, d, hard);
        p += hard;
    }
    // The tail (most of a short line): ASCII runs half a vector at a time, the rest through
    // the reference version.
    while (end - p >= HalfBytes && HalfAscii(p)) {
        StoreHalfWidened(d, p);
        p += HalfBytes, d += HalfBytes;
    }
    // A shorter ASCII rest after at least half a vector of text: the last half vector again,
    // over bytes already stored. When it is all ASCII, so are the bytes before p in it, one
    // unit each, so every unit lands where it already is or where the rest's units go.
    const long rest = end - p;
    if (rest > 0 && rest < HalfBytes && end - reinterpret_cast<const unsigned char*>(src) >= HalfBytes &&
        HalfAscii(end - HalfBytes)) {
        StoreHalfWidened(d + rest - HalfBytes, end - HalfBytes);
        return d + rest - dst;
    }
    d += ov::scalar::Utf8ToUtf16_fast(reinterpret_cast<const char*>(p), end - p, d, end - p);
    return d - dst;
}

int CheckUtf8(const char* src, long len, const char** badPos)
{
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    const unsigned char* end = p + len;
    bool multi = false;
    while (end - p >= Window + 2) {
        if (AsciiWindow(p)) {
            p += Window;
            continue;
        }
        const CWindowMasks m = WindowMasks(p);
        if (m.errors)
            break;  // the scalar kernel finds the first bad byte from this character on
        const long taken = long(63 - __builtin_clzll(m.leads));  // leads holds bit 0 when there is no error
        if (taken == 0)
            break;
        multi = true;
        p += taken;  // the characters before the last lead are complete and valid
    }
    const int rest = ov::scalar::CheckUtf8(reinterpret_cast<const char*>(p), end - p, badPos);
    return rest == 2 && multi ? 1 : rest;
}

long Utf8ToUtf16Len(const char* src, long len)
{
    // Per byte lane, the count of bytes outside 80-BF plus bytes in F0-F7 (0 to 2 per block),
    // summed into 64-bit lanes before a byte lane can overflow.
    const Vec contTop = VSet8(char(0xBF)), f0Below = VSet8(char(0xEF)), f7 = VSet8(char(0xF7));
    Vec total = VZero();
    long i = 0;
    while (len - i >= VecBytes) {
        Vec counts = VZero();
        for (int k = 0; k < 127 && len - i >= VecBytes; ++k, i += VecBytes) {
            const Vec v = VLoad(src + i);
            // Signed compares: above BF is 00-7F and C0-FF; above EF but not above F7 is F0-F7.
            const Vec notCont = VCmpGt8(v, contTop);
            const Vec four = VAndNot(VCmpGt8(v, f7), VCmpGt8(v, f0Below));
            counts = VSub8(VSub8(counts, notCont), four);
        }
        total = VAdd64(total, VSad8(counts));
    }
    return VSum64(total) + ov::scalar::Utf8ToUtf16Len(src + i, len - i);
}

const char* NextChar80OrAbove(const char* p, long len)
{
    if (len < VecBytes)
        return ov::scalar::NextChar80OrAbove(p, len);
    long i = 0;
    for (; len - i >= 4 * VecBytes; i += 4 * VecBytes) {
        const Vec a = VLoad(p + i), b = VLoad(p + i + VecBytes);
        const Vec c = VLoad(p + i + 2 * VecBytes), e = VLoad(p + i + 3 * VecBytes);
        if (VMask(VOr(VOr(a, b), VOr(c, e))))
            break;
    }
    for (; len - i >= VecBytes; i += VecBytes)
        if (unsigned m = VMask(VLoad(p + i)))
            return p + i + __builtin_ctz(m);
    if (i == len)
        return nullptr;
    // The last block overlaps bytes already known to be below 0x80.
    const unsigned m = VMask(VLoad(p + len - VecBytes)) >> (VecBytes - (len - i));
    return m ? p + i + __builtin_ctz(m) : nullptr;
}
