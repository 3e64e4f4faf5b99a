// The choice of the word count by kernel family, and the check of a class table's ASCII part.

#include "core/runtime/kernels/word_runs.h"

namespace ov::kernels {

PFN_COUNT_WORD_RUNS CountWordRunsFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::CountWordRuns;
    case EKernelSelection::Sse2:
        return &sse2::CountWordRuns;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    return &scalar::CountWordRuns;
}

bool AsciiClassesFollowWordRule(const uint8_t* classes)
{
    for (char16_t c = 0; c < 0x80; ++c)
        if (classes[c] != (IsAsciiWordUnit(c) ? 0 : 1))
            return false;
    return true;
}

}  // namespace ov::kernels
