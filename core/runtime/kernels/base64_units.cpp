// The choice of the Base64 kernel of ASCII units by kernel family.

#include "core/runtime/kernels/base64_units.h"

namespace ov::kernels {

// The family decides alone and no processor is tested here, so a vector family must come from a
// source that has checked the CPU, as KernelSelection() does.
PFN_BASE64_ASCII_UNITS Base64AsciiUnitsFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::Base64AsciiUnits;
    case EKernelSelection::Sse2:
        return &sse2::Base64AsciiUnits;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    // Scalar breaks out of the switch to land here, and off x86-64 this is the only return, so the
    // result is never null.
    return &scalar::Base64AsciiUnits;
}

PFN_BASE64_ASCII_CELLS Base64AsciiCellsFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::Base64AsciiCells;
    case EKernelSelection::Sse2:
        return &sse2::Base64AsciiCells;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    return &scalar::Base64AsciiCells;
}

PFN_CELLS_AT_UNIT CellsAtUnitFor(EKernelSelection family)
{
#if defined(__x86_64__)
    switch (family) {
    case EKernelSelection::Avx2:
        return &avx2::CellsAtUnit;
    case EKernelSelection::Sse2:
        return &sse2::CellsAtUnit;
    case EKernelSelection::Scalar:
        break;
    }
#else
    (void)family;
#endif
    // A new family needs its case in all three choosers; where one lacks it, that family falls
    // through to the scalar kernel.
    return &scalar::CellsAtUnit;
}

}  // namespace ov::kernels
