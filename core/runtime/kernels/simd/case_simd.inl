// The vector case kernels, written once over the vector operations of vector_ops.inl:
// VecBytes / 2 ASCII units mapped per step; blocks holding other units go to the scalar
// kernel whole, with one more unit when a surrogate pair straddles the block end.
// Included only inside an instruction set's namespace, after its vector_ops.inl, in that
// set's own unit; uses intrinsics and plain arithmetic only.

namespace {

constexpr long CaseBlock = VecBytes / 2;

// Maps [src, src + count) to dst; lo is the first letter of the source case.
void MapCase(const char16_t* src, char16_t* dst, long count, short lo, void (*scalar)(const char16_t*, char16_t*, long))
{
    const Vec first = VSet16(short(lo - 1)), last = VSet16(short(lo + 26));
    const Vec nonAscii = VSet16(short(0xFF80)), flip = VSet16(0x20);
    long i = 0;
    while (count - i >= CaseBlock) {
        const Vec v = VLoad(src + i);
        if (VNone(VAnd(v, nonAscii))) {
            const Vec letters = VAnd(VCmpGt16(v, first), VCmpGt16(last, v));
            VStore(dst + i, VXor(v, VAnd(letters, flip)));
            i += CaseBlock;
            continue;
        }
        // Take the next unit too when it completes a pair with the block's last unit (a high
        // surrogate followed by another high one stays alone, as in the scalar walk).
        const char16_t tail = src[i + CaseBlock - 1];
        const bool pairAtEdge = tail >= 0xD800 && tail <= 0xDBFF && count - i > CaseBlock &&
                                src[i + CaseBlock] >= 0xDC00 && src[i + CaseBlock] <= 0xDFFF;
        const long n = pairAtEdge ? CaseBlock + 1 : CaseBlock;
        scalar(src + i, dst + i, n);
        i += n;
    }
    scalar(src + i, dst + i, count - i);
}

} // namespace

void MakeUpperFast(const char16_t* src, char16_t* dst, long count)
{
    MapCase(src, dst, count, 'a', ov::scalar::MakeUpperFast);
}

void MakeLowerFast(const char16_t* src, char16_t* dst, long count)
{
    MapCase(src, dst, count, 'A', ov::scalar::MakeLowerFast);
}
