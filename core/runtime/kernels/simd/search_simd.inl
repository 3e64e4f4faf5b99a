// The vector finders, counters and substring searches, written once over the vector
// operations of vector_ops.inl: VecBytes bytes (VecBytes / 2 units) per step.
// Included only inside an instruction set's namespace, after its vector_ops.inl, in that
// set's own unit; uses intrinsics and plain arithmetic only.

namespace {

// Byte mask of the lanes equal to the unit (bytes: one bit per byte; units: two bits per unit).
unsigned Eq(const char* p, Vec c) { return VMask(VCmpEq8(VLoad(p), c)); }
unsigned Eq(const char16_t* p, Vec c) { return VMask(VCmpEq16(VLoad(p), c)); }
Vec CmpEq(const char* p, Vec c) { return VCmpEq8(VLoad(p), c); }
[[maybe_unused]] Vec CmpEq(const char16_t* p, Vec c) { return VCmpEq16(VLoad(p), c); }  // SSE2 only
Vec Splat(char c) { return VSet8(c); }
Vec Splat(char16_t c) { return VSet16(short(c)); }

// Bits of start positions, one per unit: keep one bit of each unit's pair.
unsigned Starts(unsigned mask, char) { return mask; }
unsigned Starts(unsigned mask, char16_t) { return mask & 0x55555555u; }

template <typename T>
bool MatchRest(const T* p, const T* pat, const T* alt, int patLen)
{
    for (int i = 1; i < patLen - 1; ++i)
        if (p[i] != pat[i] && (!alt || p[i] != alt[i]))
            return false;
    return true;
}

// The lanes of the block at p where a match may start: the pattern's first unit there and
// its last unit patLen - 1 further (either case form when twoForms).
template <typename T>
Vec Candidates(const T* p, int patLen, Vec f0, Vec f1, Vec l0, Vec l1, bool twoForms)
{
    Vec a = CmpEq(p, f0), b = CmpEq(p + patLen - 1, l0);
    if (twoForms) {
        a = VOr(a, CmpEq(p, f1));
        b = VOr(b, CmpEq(p + patLen - 1, l1));
    }
    return VAnd(a, b);
}

// Candidate starts have the pattern's first and last unit (either case form); they are
// verified in position order, so the result is the leftmost match. Pairs of blocks without
// a candidate are passed over with one test.
template <typename T>
const T* FindVector(const T* first, const T* last, const T* pat, int patLen, const T* alt,
                    const T* (*scalar)(const T*, const T*, const T*, int, const T*))
{
    constexpr long Lanes = VecBytes / long(sizeof(T));
    if (patLen <= 0 || first >= last)
        return nullptr;
    const bool twoForms = alt != nullptr;
    const Vec f0 = Splat(pat[0]), f1 = Splat(alt ? alt[0] : pat[0]);
    const Vec l0 = Splat(pat[patLen - 1]), l1 = Splat(alt ? alt[patLen - 1] : pat[patLen - 1]);
    const T* p = first;
    for (;;) {
        while (last - p >= 2 * Lanes + patLen - 1 &&
               !VAny(VOr(Candidates(p, patLen, f0, f1, l0, l1, twoForms),
                         Candidates(p + Lanes, patLen, f0, f1, l0, l1, twoForms)))) {
            // The hardware prefetch stops at page ends: the next page is asked for early.
            _mm_prefetch(reinterpret_cast<const char*>(p) + 2048, _MM_HINT_T0);
            p += 2 * Lanes;
        }
        if (last - p < Lanes + patLen - 1)
            break;
        unsigned m = VMask(Candidates(p, patLen, f0, f1, l0, l1, twoForms));
        for (m = Starts(m, T()); m; m &= m - 1) {
            const T* at = p + __builtin_ctz(m) / sizeof(T);
            if (MatchRest(at, pat, alt, patLen))
                return at;
        }
        p += Lanes;
    }
    if (p == first)
        return scalar(p, last, pat, patLen, alt);
    // The tail: one step over the last Lanes starts, inside the range, with the starts
    // before p (tested above) masked off.
    const T* q = last - (Lanes + patLen - 1);
    const unsigned long long tested = (unsigned long long)(p - q) * sizeof(T);
    if (tested >= 32)
        return nullptr;
    unsigned m = (Eq(q, f0) | Eq(q, f1)) & (Eq(q + patLen - 1, l0) | Eq(q + patLen - 1, l1));
    for (m = Starts(m, T()) & ~unsigned((1ull << tested) - 1); m; m &= m - 1) {
        const T* at = q + __builtin_ctz(m) / sizeof(T);
        if (MatchRest(at, pat, alt, patLen))
            return at;
    }
    return nullptr;
}

const char16_t* ScalarW(const char16_t* f, const char16_t* l, const char16_t* pat, int n, const char16_t* alt)
{
    return alt ? ov::scalar::wmemstr_ic(f, l, pat, n, alt) : ov::scalar::wmemstr(f, l, pat, n);
}
const char* ScalarA(const char* f, const char* l, const char* pat, int n, const char* alt)
{
    return alt ? ov::scalar::memstr_sbcs_ic(f, l, pat, n, alt) : ov::scalar::memstr_sbcs(f, l, pat, n);
}

template <typename T>
const T* FindUnit(const T* p, T ch, long count)
{
    constexpr long Lanes = VecBytes / long(sizeof(T));
    const Vec c = Splat(ch);
    if (count < Lanes) {
        for (long i = 0; i < count; ++i)
            if (p[i] == ch)
                return p + i;
        return nullptr;
    }
    if (unsigned m = Eq(p, c))  // short distances end in the first block
        return p + __builtin_ctz(m) / sizeof(T);
    long i = Lanes;
    for (; count - i >= 4 * Lanes; i += 4 * Lanes) {
        const Vec a = CmpEq(p + i, c), b = CmpEq(p + i + Lanes, c);
        const Vec d = CmpEq(p + i + 2 * Lanes, c), e = CmpEq(p + i + 3 * Lanes, c);
        if (VAny(VOr(VOr(a, b), VOr(d, e))))
            break;
    }
    for (; count - i >= Lanes; i += Lanes)
        if (unsigned m = Eq(p + i, c))
            return p + i + __builtin_ctz(m) / sizeof(T);
    if (i == count)
        return nullptr;
    // The last block overlaps units already known not to match.
    const unsigned m = Eq(p + count - Lanes, c) >> ((Lanes - (count - i)) * sizeof(T));
    return m ? p + i + __builtin_ctz(m) / sizeof(T) : nullptr;
}


} // namespace

const char* memchr_fast(const char* p, char ch, unsigned long len)
{
    return FindUnit(p, ch, long(len));
}

unsigned CountCharA(const char* first, const char* last, char ch)
{
    const Vec c = VSet8(ch);
    unsigned total = 0;
    const char* p = first;
    while (last - p >= VecBytes) {
        // 8-bit lane counters for up to 255 blocks, then summed.
        Vec acc = VZero();
        for (int n = 0; n < 255 && last - p >= VecBytes; ++n, p += VecBytes)
            acc = VSub8(acc, VCmpEq8(VLoad(p), c));
        total += VSumU8(acc);
    }
    return total + ov::scalar::CountCharA(p, last, ch);
}

// The scalar rules a block at a time: a block without a quote adds its separators at once;
// at a block's first quote the separators before it count, the quote must open a cell (at
// the line's start or after a separator) and the quoted cell runs to its closing quote as
// in the scalar kernel, found in the block's mask when it lies in the block. A line of at
// least one block ends with the block that ends at its last byte, its bytes already seen
// masked off; a shorter line goes to the scalar kernel.
int CountCharQuotedA(const char* first, const char* last, char sep, char quote)
{
    if (last - first < VecBytes)
        return ov::scalar::CountCharQuotedA(first, last, sep, quote);
    const Vec s = VSet8(sep), q = VSet8(quote);
    int count = 0;
    const char* p = first;
    bool cellStart = true;
    while (p < last) {
        // The block from p, or the last block of the line with the bytes before p dropped.
        const long width = last - p >= VecBytes ? VecBytes : long(last - p);
        const int drop = int(VecBytes - width);
        const Vec v = VLoad(p - drop);
        const unsigned seps = VMask(VCmpEq8(v, s)) >> drop;
        const unsigned quotes = VMask(VCmpEq8(v, q)) >> drop;
        if (quotes == 0) {
            count += __builtin_popcount(seps);
            cellStart = ((seps >> (width - 1)) & 1u) != 0;
            p += width;
            continue;
        }
        const int k = __builtin_ctz(quotes);
        count += __builtin_popcount(seps & ((1u << k) - 1u));
        if (k == 0 ? !cellStart : !((seps >> (k - 1)) & 1u))
            return -1;  // a quote inside an unquoted cell
        const unsigned later = quotes & ~((2u << k) - 1u);
        const char* c = later ? p + __builtin_ctz(later) : FindUnit(p + width, quote, long(last - (p + width)));
        for (;;) {
            if (!c)
                return -1;
            if (c + 1 == last)
                return count;
            if (c[1] == quote) {
                c += 2;
                if (c >= last)
                    return -1;
                c = FindUnit(c, quote, long(last - c));
                continue;
            }
            if (c[1] != sep)
                return -1;
            break;
        }
        ++count;
        p = c + 2;
        cellStart = true;
    }
    return count;
}

// A unit lies outside [low, high) when unit - low, taken unsigned, is at least high - low;
// the unsigned compare is the signed one with both sides biased by 0x8000.
const char16_t* NextOutsideRange(const char16_t* first, const char16_t* last, char16_t low, char16_t high)
{
    if (high <= low)
        return first < last ? first : nullptr;
    constexpr long Lanes = VecBytes / 2;
    const Vec vLow = VSet16(short(low));
    const Vec bias = VSet16(short(0x8000));
    const Vec vLimit = VSet16(short(uint16_t(high - low) ^ 0x8000u));
    const char16_t* p = first;
    for (; last - p >= Lanes; p += Lanes) {
        const unsigned inside = VMask(VCmpGt16(vLimit, VXor(VSub16(VLoad(p), vLow), bias)));
        if (inside != FullMask)
            return p + __builtin_ctz(~inside) / 2;
    }
    return ov::scalar::NextOutsideRange(p, last, low, high);
}

unsigned CountCharW(const char16_t* first, const char16_t* last, char16_t ch)
{
    constexpr long Lanes = VecBytes / 2;
    const Vec c = VSet16(short(ch));
    unsigned total = 0;
    const char16_t* p = first;
    while (last - p >= Lanes) {
        // 16-bit lane counters for up to 65,535 blocks, then summed.
        Vec acc = VZero();
        for (int n = 0; n < 65535 && last - p >= Lanes; ++n, p += Lanes)
            acc = VSub16(acc, VCmpEq16(VLoad(p), c));
        total += VSumU16(acc);
    }
    return total + ov::scalar::CountCharW(p, last, ch);
}

uint64_t MatchMask2W(const char16_t* first, const char16_t* last, char16_t a, char16_t b, uint64_t& maskB)
{
    constexpr long Lanes = VecBytes / 2;
    const long n = last - first < 64 ? (last - first > 0 ? last - first : 0) : 64;
    const Vec va = VSet16(short(a)), vb = VSet16(short(b));
    uint64_t maskA = 0;
    maskB = 0;
    long i = 0;
    unsigned mb = 0;
    for (; i + Lanes <= n; i += Lanes) {
        const Vec v = VLoad(first + i);
        maskA |= uint64_t(VMask16x2(VCmpEq16(v, va), VCmpEq16(v, vb), mb)) << i;
        maskB |= uint64_t(mb) << i;
    }
    if (i < n && n >= Lanes) {
        // The tail as the last whole vector of the range; its overlap gives the same bits.
        const Vec v = VLoad(first + n - Lanes);
        maskA |= uint64_t(VMask16x2(VCmpEq16(v, va), VCmpEq16(v, vb), mb)) << (n - Lanes);
        maskB |= uint64_t(mb) << (n - Lanes);
        return maskA;
    }
    // A range shorter than one vector.
    uint64_t tailB = 0;
    const uint64_t tailA = ov::scalar::MatchMask2W(first + i, first + n, a, b, tailB);
    if (i < 64) {
        maskA |= tailA << i;
        maskB |= tailB << i;
    }
    return maskA;
}

const char16_t* wmemstr(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen)
{
    return FindVector<char16_t>(first, last, pat, patLen, nullptr, ScalarW);
}

const char16_t* wmemstr_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen,
                           const char16_t* patAlt)
{
    return FindVector<char16_t>(first, last, pat, patLen, patAlt, ScalarW);
}

const char* memstr_sbcs(const char* first, const char* last, const char* pat, int patLen)
{
    return FindVector<char>(first, last, pat, patLen, nullptr, ScalarA);
}

const char* memstr_sbcs_ic(const char* first, const char* last, const char* pat, int patLen, const char* patAlt)
{
    return FindVector<char>(first, last, pat, patLen, patAlt, ScalarA);
}
