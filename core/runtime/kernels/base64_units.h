#pragma once
// Base64 of ASCII units (each unit below 0x80 is its own byte) as standard padded Base64, as
// the cell conversions write it: a scalar kernel, an SSE2 one of six units a step and an
// AVX2 one of twelve units a step, which give identical results; the one of the kernel
// table's family is picked at run time. Beside them, the Base64 of the ASCII cells of a whole
// line in one walk (the split at a one-unit separator and every cell's encoding), in the same
// three families.

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/begin_end.h"

#include <cstdint>

namespace ov::kernels {

/// Encodes the count units at units, all below 0x80, into output: (count + 2) / 3 * 4 units,
/// that length returned (0 for count 0, nothing written). Reads count + 16 units at units
/// (those past count may hold anything) and may write up to 16 units past the result.
using PFN_BASE64_ASCII_UNITS = int64_t (*)(const char16_t* units, int64_t count, char16_t* output);

/// Base64 of cells first..last of the line [line, line + n) split at every unit sep, each
/// cell by itself, the text around them kept: the new line at output (room for 4n + 64
/// units; it may write up to 16 units past the result), its length returned. 0 when nothing
/// changes (no cell in the range, or only empty ones); -1 when the walk declines and the
/// caller's general road decides: a unit quote (none when quote is sep) before the end of
/// the range's last cell, or a unit of 0x80 or above among the units it read. Reads nothing
/// outside the line.
using PFN_BASE64_ASCII_CELLS = int64_t (*)(const char16_t* line, int32_t n, char16_t sep, char16_t quote,
                                           int32_t first, int32_t last, char16_t* output);

/// The first most cells (most >= 1) of the line [line, line + n) split at every unit sep, as
/// begin and end pairs in bounds (room for most): their count (0 for an empty line), or
/// -1 when a unit quote (none when quote is sep) comes before the end of the last cell
/// listed. Reads nothing outside the line. The split of the cells walk, for the cells that
/// are decoded.
using PFN_CELLS_AT_UNIT = int32_t (*)(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t most,
                                      CBeginEnd* bounds);

/// The kernel of one family (SSE2 and AVX2 only on x86-64; elsewhere the scalar one).
PFN_BASE64_ASCII_UNITS Base64AsciiUnitsFor(EKernelSelection family);
PFN_BASE64_ASCII_CELLS Base64AsciiCellsFor(EKernelSelection family);
PFN_CELLS_AT_UNIT CellsAtUnitFor(EKernelSelection family);
inline PFN_CELLS_AT_UNIT CellsAtUnitKernel()
{
    return CellsAtUnitFor(KernelSelection());
}
/// The cells kernel of the family the kernel table holds now.
inline PFN_BASE64_ASCII_CELLS Base64AsciiCellsKernel()
{
    return Base64AsciiCellsFor(KernelSelection());
}
/// The kernel of the family the kernel table holds now.
inline PFN_BASE64_ASCII_UNITS Base64AsciiUnitsKernel()
{
    return Base64AsciiUnitsFor(KernelSelection());
}

namespace detail {
/// The units of a vector step of eight 16-bit lanes from unit i that lie before count: 0 to 8.
constexpr int16_t UnitsInside(int64_t count, int64_t i)
{
    return int16_t(count - i < 0 ? 0 : count - i > 8 ? 8 : count - i);
}
}  // namespace detail

namespace scalar {
int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output);
int64_t Base64AsciiCells(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t first, int32_t last,
                         char16_t* output);
int32_t CellsAtUnit(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t most, CBeginEnd* bounds);
}
namespace sse2 {
int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output);
int64_t Base64AsciiCells(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t first, int32_t last,
                         char16_t* output);
int32_t CellsAtUnit(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t most, CBeginEnd* bounds);
}
namespace avx2 {
int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output);
int64_t Base64AsciiCells(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t first, int32_t last,
                         char16_t* output);
int32_t CellsAtUnit(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t most, CBeginEnd* bounds);
}

}  // namespace ov::kernels
