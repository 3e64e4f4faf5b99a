// The word count of word_runs.h over the operations of <set>/vector_ops.inl; included inside
// namespace ov::kernels::<set> of a vector unit, after vector_ops.inl. A block of all-ASCII
// units gives a bit mask of its word units (letters and digits), and a word starts at every
// set bit whose lower neighbour (the unit before; the previous block's last unit for bit 0)
// is clear; a block holding a unit from 0x80 on, and the tail, go unit by unit through the
// scalar kernel.

namespace {

/// Set bits of a mask of at most 16 bits.
inline int Bits16(unsigned m)
{
    m = m - ((m >> 1) & 0x5555u);
    m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
    m = (m + (m >> 4)) & 0x0F0Fu;
    return int((m + (m >> 8)) & 0x1Fu);
}

}  // namespace

int64_t CountWordRuns(const char16_t* first, const char16_t* last, const uint8_t* classes)
{
    constexpr long Lanes = VecBytes / 2;
    constexpr unsigned LaneBits = (1u << Lanes) - 1;
    const Vec high = VSet16(short(0xFF80));
    int64_t words = 0;
    uint8_t previous = 1;
    const char16_t* p = first;
    for (; last - p >= Lanes; p += Lanes) {
        const Vec v = VLoad(p);
        if (!VNone(VAnd(v, high))) {
            words += ov::kernels::scalar::CountWordRunsFrom(p, p + Lanes, classes, previous);
            continue;
        }
        // Every unit is below 0x80, so the signed compares are the unsigned ones.
        const Vec digit = VAnd(VCmpGt16(v, VSet16(0x2F)), VCmpGt16(VSet16(0x3A), v));
        const Vec folded = VOr(v, VSet16(0x20));
        const Vec letter = VAnd(VCmpGt16(folded, VSet16(0x60)), VCmpGt16(VSet16(0x7B), folded));
        const unsigned word = VMask16(VOr(digit, letter));
        const unsigned before = ((word << 1) | (previous == 0 ? 1u : 0u)) & LaneBits;
        words += Bits16(word & ~before);
        previous = (word >> (Lanes - 1)) & 1u ? 0 : 1;
    }
    return words + ov::kernels::scalar::CountWordRunsFrom(p, last, classes, previous);
}
