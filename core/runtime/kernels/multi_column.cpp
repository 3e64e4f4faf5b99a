// The choice of the column filter of batch finds by kernel family.

#include "core/runtime/kernels/multi_column.h"

namespace ov::kernels {

PFN_MULTI_COLUMN_START MultiColumnStartFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::MultiColumnStart;
    case EKernelSelection::Sse2:
        return &sse2::MultiColumnStart;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    return &scalar::MultiColumnStart;
}

}  // namespace ov::kernels
