// The choice of the edge-pair filter by kernel family.

#include "core/runtime/kernels/multi_pair.h"

namespace ov::kernels {

PFN_MULTI_PAIR_START MultiPairStartFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::MultiPairStart;
    case EKernelSelection::Sse2:
        return &sse2::MultiPairStart;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    return &scalar::MultiPairStart;
}

}  // namespace ov::kernels
