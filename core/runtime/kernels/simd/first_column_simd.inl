// The walk the batch-find filters share over whole vectors (included by their simd/*.inl
// inside an sse2/ or avx2/ unit, after vector_ops.inl): the first column a lane mask marks.

namespace {

/// The least column in [from, end) that lanes(at) marks (bit i for column at + i; a vector
/// at column at reads units up to at + Lanes - 1 + reach, which must lie below n): whole
/// vectors from from on while they fit, then the last vector that fits with the columns
/// below the walk masked off, then tail(s) (a scalar kernel's answer) for the columns left.
template <class TLanes, class TTail>
int32_t FirstMarkedColumn(int32_t from, int32_t end, int32_t n, int32_t reach, const TLanes& lanes, const TTail& tail)
{
    constexpr int32_t Lanes = int32_t(VecBytes / 2);
    const int64_t lastVector = int64_t(n) - Lanes - reach;
    int32_t s = from;
    for (; s < end && s <= lastVector; s += Lanes) {
        const unsigned mask = lanes(s);
        if (mask) {
            const int32_t col = s + int32_t(__builtin_ctz(mask));
            return col < end ? col : -1;
        }
    }
    if (s >= end)
        return -1;
    if (lastVector >= 0 && s < lastVector + Lanes) {
        const int32_t at = int32_t(lastVector);
        const unsigned below = s > at ? (1u << (s - at)) - 1u : 0u;
        const unsigned mask = lanes(at) & ~below;
        if (mask) {
            const int32_t col = at + int32_t(__builtin_ctz(mask));
            return col < end ? col : -1;
        }
        s = at + Lanes;
        if (s >= end)
            return -1;
    }
    return tail(s);
}

}  // namespace
