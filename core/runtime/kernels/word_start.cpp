// The choice of the word-start filter by kernel family.

#include "core/runtime/kernels/word_start.h"

namespace ov::kernels {

PFN_WORD_START WordStartFor(EKernelSelection family)
{
#if defined(__x86_64__)
    if (family == EKernelSelection::Avx2)
        return &avx2::WordStart;
#else
    (void)family;
#endif
    return &scalar::WordStart;
}

}  // namespace ov::kernels
