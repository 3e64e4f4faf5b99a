// The vector line-break kernels, written once over the vector operations of
// vector_ops.inl: VecBytes bytes (VecBytes / 2 units) per step, CR, LF and NUL compared at
// once. Included only inside an instruction set's namespace, after its vector_ops.inl, in
// that set's own unit; uses intrinsics and plain arithmetic only.

namespace {

unsigned EqMask(Vec v, char c)
{
    return VMask(VCmpEq8(v, VSet8(c)));
}

Vec BreakBytes(Vec v)
{
    return VOr(VCmpEq8(v, VSet8('\r')), VCmpEq8(v, VSet8('\n')));
}

unsigned BreakMask(Vec v)
{
    return VMask(BreakBytes(v));
}

// The mask of the bytes of two vectors equal to c, bit i for byte i of a then b.
uint64_t EqMask2(Vec a, Vec b, char c)
{
    const Vec v = VSet8(c);
    return uint64_t(VMask(VCmpEq8(a, v))) | uint64_t(VMask(VCmpEq8(b, v))) << VecBytes;
}

// No UTF-8 test: the plain count.
struct CNoUtf8Test {
    void Cover(const char*) {}
};

// The UTF-8 test of a part, run a block ahead of the line-end count, so the count reads the
// bytes the test has just brought into the cache: the part is read from memory once for
// both. Blocks end where a character starts (no byte 80-BF), so the test of the blocks one
// after another decides exactly as the test of the whole part.
class CUtf8Ahead {
public:
    CUtf8Ahead(const char* first, const char* last) : m_to(first), m_last(last) {}
    /// Tests blocks until [first, upTo) is tested (or the part is known not well-formed).
    void Cover(const char* upTo)
    {
        while (m_to < upTo)
            TestBlock();
    }
    /// The whole part is well-formed UTF-8.
    bool Valid()
    {
        Cover(m_last);
        return m_bValid;
    }

private:
    static constexpr long BlockBytes = long(1) << 14;
    void TestBlock()
    {
        const char* end = m_last;
        if (m_last - m_to > BlockBytes) {
            end = m_to + BlockBytes;
            // Three continuation bytes at most follow a lead; four in a row fail either way.
            for (int k = 0; k < 3 && (static_cast<unsigned char>(*end) & 0xC0) == 0x80; ++k)
                --end;
        }
        if (CheckUtf8(m_to, long(end - m_to), nullptr) == 0) {
            m_bValid = false;
            end = m_last;
        }
        m_to = end;
    }
    const char* m_to;
    const char* m_last;
    bool m_bValid = true;
};

// The line check after the first break, two vectors per step while every step is plain:
// only breaks of the mode's kind, no NUL, and the first line of the step within the limit.
// No branch depends on where the breaks fall. Any other step, and the tail, go to the scalar
// check from the start of the current line, so counts are only taken for whole breaks. acc
// collects the bytes seen for the ASCII flag; test runs ahead of the steps.
template <class TTest>
CCrLfType ResumeVector(const char*& p, const char* last, long maxLineLen, unsigned char mode,
                       int64_t count, Vec& acc, TTest& test)
{
    constexpr long Step = 2 * VecBytes;
    constexpr uint64_t StepMask = ~uint64_t(0) >> (64 - Step);
    const char* lineStart = p;
    uint64_t carry = 0;  // CR LF mode: the previous step ended in a CR
    const long crOffset = mode == NL_CRLF ? 1 : 0;
    if (maxLineLen < Step)
        return ov::scalar::ResumeNullCrLfA(lineStart, last, maxLineLen, mode, count);
    while (last - p >= Step) {
        test.Cover(p + Step);
        const Vec a = VLoad(p), b = VLoad(p + VecBytes);
        const uint64_t cr = EqMask2(a, b, '\r'), lf = EqMask2(a, b, '\n');
        const uint64_t breaks = mode == NL_CR ? cr : lf;
        const uint64_t stray = mode == NL_LF ? cr : mode == NL_CR ? lf : lf ^ (((cr << 1) | carry) & StepMask);
        // The first line ending in the step, measured from its start (0 without a break).
        const long first = breaks ? long(p - lineStart) + long(__builtin_ctzll(breaks)) - crOffset : 0;
        if ((stray | EqMask2(a, b, 0)) != 0 || first > maxLineLen)
            break;
        count += __builtin_popcountll(breaks);
        lineStart = breaks ? p + (63 - __builtin_clzll(breaks)) + 1 : lineStart;
        carry = cr >> (Step - 1);
        acc = VOr(acc, VOr(a, b));
        p += Step;
    }
    return ov::scalar::ResumeNullCrLfA(lineStart, last, maxLineLen, mode, count);
}

bool AllAscii(const char* p, const char* last)
{
    Vec acc = VZero();
    for (; last - p >= VecBytes; p += VecBytes)
        acc = VOr(acc, VLoad(p));
    unsigned char tail = 0;
    for (; p < last; ++p)
        tail |= static_cast<unsigned char>(*p);
    return VMask(acc) == 0 && tail < 0x80;
}

template <class TTest>
ov::scalar::CCrLfPart CheckPartWith(const char* first, const char* last, long maxLineLen, TTest& test)
{
    Vec acc = VZero();
    const char* p = first;
    const char* q = nullptr;  // the first CR, LF or NUL
    for (; last - p >= VecBytes; p += VecBytes) {
        const Vec v = VLoad(p);
        acc = VOr(acc, v);
        const unsigned m = BreakMask(v) | EqMask(v, 0);
        if (m) {
            q = p + __builtin_ctz(m);
            p += VecBytes;
            break;
        }
    }
    const char* covered = p;
    const bool qInBlock = q != nullptr;
    for (const char* t = p; !q && t < last; ++t)
        if (*t == '\r' || *t == '\n' || *t == 0)
            q = t;
    CCrLfType r;
    const char* resumed = covered;
    if (!q)
        r = {NL_NONE, 0};
    else if (*q == 0)
        r = {NL_NULL, 0};
    else if (q - first > maxLineLen)
        r = ov::scalar::NulOrInvalidA(q, last);
    else if (*q == '\n')
        resumed = q + 1, r = ResumeVector(resumed, last, maxLineLen, NL_LF, 1, acc, test);
    else if (q + 1 == last)
        r = {NL_CR, 1};
    else if (q[1] == '\n')
        resumed = q + 2, r = ResumeVector(resumed, last, maxLineLen, NL_CRLF, 1, acc, test);
    else
        resumed = q + 1, r = ResumeVector(resumed, last, maxLineLen, NL_CR, 1, acc, test);
    // acc holds [first, covered) and the blocks from after the first break to resumed. With
    // the first break inside a block the gap between is at most that break's LF; without,
    // the bytes from covered on were never collected.
    bool ascii = false;
    if (r.m_nKind <= NL_LF) {
        const char* from = qInBlock && resumed > covered ? resumed : covered;
        ascii = VMask(acc) == 0 && AllAscii(from, last);
    }
    return {r.m_nKind, r.m_nCount, ascii, false};
}

ov::scalar::CCrLfPart CheckPart(const char* first, const char* last, long maxLineLen)
{
    CNoUtf8Test test;
    return CheckPartWith(first, last, maxLineLen, test);
}

ov::scalar::CCrLfPart CheckPartUtf8(const char* first, const char* last, long maxLineLen)
{
    CUtf8Ahead test(first, last);
    ov::scalar::CCrLfPart r = CheckPartWith(first, last, maxLineLen, test);
    r.m_bUtf8 = r.m_nKind <= NL_LF && (r.m_bAscii || test.Valid());
    return r;
}

// The position of the first set bit of two vector masks taken as one (b after a), or -1.
long FirstOfPair(unsigned a, unsigned b)
{
    const uint64_t m = uint64_t(a) | uint64_t(b) << VecBytes;
    return m ? long(__builtin_ctzll(m)) : -1;
}

unsigned BreakMaskW(const char16_t* at)
{
    const Vec v = VLoad(at);
    return VMask(VOr(VCmpEq16(v, VSet16(0x0D)), VCmpEq16(v, VSet16(0x0A))));
}

} // namespace

const char* NextCrLfA(const char* first, const char* last)
{
    const char* p = first;
    if (last - p < VecBytes)
        return ov::scalar::NextCrLfA(p, last);
    // Short lines end in the first block; test it alone before the unrolled loop.
    if (unsigned m = BreakMask(VLoad(p)))
        return p + __builtin_ctz(m);
    for (p += VecBytes; last - p >= 4 * VecBytes; p += 4 * VecBytes) {
        const Vec a = BreakBytes(VLoad(p)), b = BreakBytes(VLoad(p + VecBytes));
        const Vec c = BreakBytes(VLoad(p + 2 * VecBytes)), d = BreakBytes(VLoad(p + 3 * VecBytes));
        if (VAny(VOr(VOr(a, b), VOr(c, d)))) {
            const long lo = FirstOfPair(VMask(a), VMask(b));
            return lo >= 0 ? p + lo : p + 2 * VecBytes + FirstOfPair(VMask(c), VMask(d));
        }
    }
    for (; last - p >= VecBytes; p += VecBytes)
        if (unsigned m = BreakMask(VLoad(p)))
            return p + __builtin_ctz(m);
    if (p == last)
        return nullptr;
    // The last block overlaps bytes already known to hold no break.
    const char* q = last - VecBytes;
    const unsigned m = BreakMask(VLoad(q)) >> (p - q);
    return m ? p + __builtin_ctz(m) : nullptr;
}

uint32_t FindEachA(const char* first, const char* last, char ch, uint32_t* offsets, uint32_t capacity,
                   const char** resume)
{
    // Two vectors a step; the step whose matches fill the offsets ends the search after its
    // last one taken, and the tail goes to the reference version.
    constexpr long Step = 2 * VecBytes;
    const Vec c = VSet8(ch);
    const char* p = first;
    uint32_t n = 0;
    for (; last - p >= Step; p += Step) {
        uint64_t m = uint64_t(VMask(VCmpEq8(VLoad(p), c))) | uint64_t(VMask(VCmpEq8(VLoad(p + VecBytes), c))) << VecBytes;
        const uint32_t base = uint32_t(p - first);
        if (uint32_t(__builtin_popcountll(m)) >= capacity - n) {
            while (n < capacity) {
                offsets[n++] = base + uint32_t(__builtin_ctzll(m));
                m &= m - 1;
            }
            *resume = first + offsets[n - 1] + 1;
            return n;
        }
        for (; m; m &= m - 1)
            offsets[n++] = base + uint32_t(__builtin_ctzll(m));
    }
    const uint32_t base = uint32_t(p - first);
    const uint32_t rest = ov::scalar::FindEachA(p, last, ch, offsets + n, capacity - n, resume);
    for (uint32_t k = n; k < n + rest; ++k)
        offsets[k] += base;
    return n + rest;
}

const char16_t* NextCrLfW(const char16_t* first, const char16_t* last)
{
    constexpr long Lanes = VecBytes / 2;
    const char16_t* p = first;
    if (last - p < Lanes)
        return ov::scalar::NextCrLfW(p, last);
    if (unsigned m = BreakMaskW(p))
        return p + __builtin_ctz(m) / 2;
    for (p += Lanes; last - p >= 4 * Lanes; p += 4 * Lanes) {
        const long lo = FirstOfPair(BreakMaskW(p), BreakMaskW(p + Lanes));
        if (lo >= 0)
            return p + lo / 2;
        const long hi = FirstOfPair(BreakMaskW(p + 2 * Lanes), BreakMaskW(p + 3 * Lanes));
        if (hi >= 0)
            return p + 2 * Lanes + hi / 2;
    }
    for (; last - p >= Lanes; p += Lanes)
        if (unsigned m = BreakMaskW(p))
            return p + __builtin_ctz(m) / 2;
    if (p == last)
        return nullptr;
    const char16_t* q = last - Lanes;
    const unsigned m = BreakMaskW(q) >> (2 * (p - q));
    return m ? p + __builtin_ctz(m) / 2 : nullptr;
}

const char* NextCrLfNullA(const char* first, const char* last, const char*& firstNul)
{
    if (first >= last)
        return nullptr;
    if (firstNul)
        return NextCrLfA(first, last);
    const char* p = first;
    for (; last - p >= VecBytes; p += VecBytes) {
        const Vec v = VLoad(p);
        const unsigned br = BreakMask(v), nul = EqMask(v, 0);
        if (!(br | nul))
            continue;
        if (br && (!nul || __builtin_ctz(br) < __builtin_ctz(nul)))
            return p + __builtin_ctz(br);
        firstNul = p + __builtin_ctz(nul);
        return NextCrLfA(firstNul, last);
    }
    return ov::scalar::NextCrLfNullA(p, last, firstNul);
}

CCrLfType CheckNullCrLfTypeA(const char* first, const char* last, long maxLineLen,
                             std::vector<CThreadFile>* parts, int nParts)
{
    return ov::scalar::CheckNullCrLfTypeAWith(first, last, maxLineLen, parts, nParts, CheckPart);
}

CCrLfType CheckNullCrLfTypeUtf8A(const char* first, const char* last, long maxLineLen,
                                 std::vector<CThreadFile>* parts, int nParts)
{
    return ov::scalar::CheckNullCrLfTypeAWith(first, last, maxLineLen, parts, nParts, CheckPartUtf8);
}

uint32_t FastViewScanNewlines(const uint8_t* data, uint32_t len, uint64_t base, uint8_t unitBytes,
                              bool bigEndian, CFastViewNewlinesState* state, uint64_t* samples,
                              uint32_t capacity)
{
    if (unitBytes != 1)
        return ov::FastViewScanNewlinesSwar(data, len, base, unitBytes, bigEndian, state, samples, capacity);
    uint64_t lines = state->m_nLines, next = state->m_nNextSample;
    uint32_t kinds = state->m_nKinds, written = 0;
    auto onBreak = [&](uint64_t offsetAfter) {
        if (++lines != next)
            return;
        if (written < capacity)
            samples[written++] = base + offsetAfter;
        next += 256;
    };
    unsigned prevCr = 0;
    uint32_t i = 0;
    for (; len - i >= uint32_t(VecBytes); i += uint32_t(VecBytes)) {
        const Vec v = VLoad(data + i);
        const unsigned cr = EqMask(v, '\r'), lf = EqMask(v, '\n');
        if (!(cr | lf)) {
            prevCr = 0;
            continue;
        }
        const unsigned nextLf = i + VecBytes < len && data[i + VecBytes] == '\n';
        const unsigned loneCr = cr & ~((lf >> 1) | (nextLf << (VecBytes - 1)));
        const unsigned lfOfPair = lf & ((cr << 1) | prevCr);
        kinds |= (lfOfPair ? 1u : 0u) | ((lf & ~lfOfPair) ? 2u : 0u) | (loneCr ? 4u : 0u);
        unsigned breaks = lf | loneCr;
        const unsigned n = unsigned(__builtin_popcount(breaks));
        if (lines + n < next) {
            lines += n;  // no sample falls in this block
        } else {
            for (; breaks; breaks &= breaks - 1)
                onBreak(i + unsigned(__builtin_ctz(breaks)) + 1);
        }
        prevCr = cr >> (VecBytes - 1);
    }
    for (; i < len; ++i) {
        const uint8_t c = data[i];
        if (c == '\n') {
            kinds |= prevCr ? 1u : 2u;
            onBreak(i + 1);
        } else if (c == '\r' && !(i + 1 < len && data[i + 1] == '\n')) {
            kinds |= 4u;
            onBreak(i + 1);
        }
        prevCr = c == '\r';
    }
    state->m_nLines = lines, state->m_nNextSample = next, state->m_nKinds = kinds;
    return written;
}
