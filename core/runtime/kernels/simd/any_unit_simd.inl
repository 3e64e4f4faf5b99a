// The few-units search over whole vectors (included by sse2/ and avx2/ after their
// vector_ops.inl and a ShortRange for ranges shorter than a vector): per vector, one compare
// per unit, unrolled by the unit count; the units after the last whole vector are tested by
// the last vector that fits the range again, with the lanes already tested masked off.

namespace {

template <size_t N>
int64_t AnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units)
{
    constexpr int64_t Lanes = VecBytes / 2;
    Vec want[N];
    for (size_t k = 0; k < N; ++k)
        want[k] = VSet16(short(units[k]));
    auto lanes = [&](int64_t at) {
        const Vec v = VLoad(text + at);
        Vec hit = VCmpEq16(v, want[0]);
        for (size_t k = 1; k < N; ++k)
            hit = VOr(hit, VCmpEq16(v, want[k]));
        return VMask16(hit);
    };
    int64_t i = from;
    for (; i + Lanes <= end; i += Lanes) {
        if (const unsigned mask = lanes(i))
            return i + __builtin_ctz(mask);
    }
    if (i >= end)
        return end;
    const int64_t at = end - Lanes;
    const unsigned mask = lanes(at) & ~((1u << (i - at)) - 1u);
    return mask ? at + __builtin_ctz(mask) : end;
}

}  // namespace

int64_t FindAnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n)
{
    if (end - from < int64_t(VecBytes / 2))
        return ShortRange(text, from, end, units, n);
    switch (n) {
    case 1: return AnyUnit<1>(text, from, end, units);
    case 2: return AnyUnit<2>(text, from, end, units);
    case 3: return AnyUnit<3>(text, from, end, units);
    case 4: return AnyUnit<4>(text, from, end, units);
    case 5: return AnyUnit<5>(text, from, end, units);
    case 6: return AnyUnit<6>(text, from, end, units);
    case 7: return AnyUnit<7>(text, from, end, units);
    case 8: return AnyUnit<8>(text, from, end, units);
    default: return ov::kernels::scalar::FindAnyUnit(text, from, end, units, n);
    }
}
