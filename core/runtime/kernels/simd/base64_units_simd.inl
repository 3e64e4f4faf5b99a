// Base64 of ASCII units by vector steps (included by sse2/ and avx2/ after their
// vector_ops.inl, a StepUnits of whole groups a vector holds, LoadStep, which reads the
// step's units into their 16-bit lanes with the units past count as 0, and GroupValues,
// which gives the 6-bit value of every character lane; a family with byte shuffles defines
// OV_BASE64_CHARACTERS_BY_SHUFFLE and its own Base64Characters): the characters come from
// the values by the offset of their range of the alphabet, and the padding is written over
// the characters of the zero units of the last group.

namespace {

#if !defined(OV_BASE64_CHARACTERS_BY_SHUFFLE)
/// 'A' for 0 to 25, 'a' from 26, '0' from 52, '+' at 62, '/' at 63: the value less the
/// negated offset of its range.
inline Vec Base64Characters(Vec values)
{
    Vec negated = VSet16(-65);
    negated = VSub16(negated, VAnd(VCmpGt16(values, VSet16(25)), VSet16(6)));
    negated = VSub16(negated, VAnd(VCmpGt16(values, VSet16(51)), VSet16(-75)));
    negated = VSub16(negated, VAnd(VCmpGt16(values, VSet16(61)), VSet16(-15)));
    negated = VSub16(negated, VAnd(VCmpGt16(values, VSet16(62)), VSet16(3)));
    return VSub16(values, negated);
}
#endif

[[gnu::always_inline]] inline int64_t Base64AsciiUnitsBySteps(const char16_t* units, int64_t count, char16_t* output)
{
    if (count <= 0)
        return 0;
    const int64_t length = (count + 2) / 3 * 4;
    // Every step of i units (a multiple of three) starts the characters at i / 3 * 4.
    const auto step = [&](int64_t i) {
        VStore(output + i / 3 * 4, Base64Characters(GroupValues(LoadStep(units, i, count))));
    };
    // The steps of the first twelve units for any text, so that short texts take no branch.
    for (int64_t i = 0; i < 12; i += StepUnits)
        step(i);
    for (int64_t i = 12; i < count; i += StepUnits)
        step(i);
    // The padding over the characters of the zero units of the last group: two "=" from
    // where it starts, the second one past the result when one is needed (or both, when
    // none is).
    const int64_t pad = (3 - count % 3) % 3;
    std::memcpy(output + length - pad, u"==", 2 * sizeof(char16_t));
    return length;
}

}  // namespace
