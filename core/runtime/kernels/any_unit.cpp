// The choice of the few-units search by kernel family.

#include "core/runtime/kernels/any_unit.h"

namespace ov::kernels {

PFN_FIND_ANY_UNIT FindAnyUnitFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::FindAnyUnit;
    case EKernelSelection::Sse2:
        return &sse2::FindAnyUnit;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    return &scalar::FindAnyUnit;
}

}  // namespace ov::kernels
