// The choice of the digit masks by kernel family.

#include "core/runtime/kernels/digit_masks.h"

namespace ov::kernels {

PFN_DIGIT_MASKS DigitMasksFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::DigitMasks;
    case EKernelSelection::Sse2:
        return &sse2::DigitMasks;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    // Null rather than &scalar::DigitMasks, although that function is declared: a caller takes
    // null as the sign to scan unit by unit, so it must test the result before calling it.
    return nullptr;
}

PFN_DIGIT_LOOKS DigitLooksFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::DigitLooks;
    case EKernelSelection::Sse2:
        return &sse2::DigitLooks;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    // Unlike DigitMasksFor this never returns null, so the result can be called without a test.
    return &scalar::DigitLooks;
}

}  // namespace ov::kernels
