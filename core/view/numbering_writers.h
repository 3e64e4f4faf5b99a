#pragma once
// The numbering writers: one numbered line per value (prefix, digits, suffix, LF) into a
// growing UTF-16 buffer, or one character per line, with the digit routine that the box
// numbering rows share.

#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/memory/buf.h"

#include <cstdint>

class CDocProgress;

/// The buffer the writers fill (units, 64-bit capacity).
using CNumberingBuf = CBuf<char16_t, int64_t, false, false>;

/// Units the digits of one value may take: 64 binary digits and a sign.
constexpr int NumberDigitsMax = 65;

/// Writes value in base 16, 10, 8 or 2 into out (room for NumberDigitsMax units, plus
/// width - 1 with pad): "-" and the magnitude taken as unsigned for a negative value (so
/// the most negative one prints in full), else the digits, with pad "0" in front up to
/// width digits. Digits 10 to 15 from "ABCDEF" with upper, else "abcdef". The count of
/// units written.
int FormatNumberDigits(char16_t* out, int64_t value, int base, int32_t width, bool pad, bool upper);

/// The allocator of the writers' larger blocks (null: ov::AlignedAllocNoThrow); a test seam.
using PFN_NUMBERING_ALLOC = void* (*)(uint64_t bytes, uint64_t alignment);
extern PFN_NUMBERING_ALLOC g_pfnNumberingAlloc;

/// Writes lines numbered first, first + increment, ... (wrapping in 32 or 64 bits) into
/// buf, each prefix, number, suffix and LF, and a NUL behind the last LF; base 0 writes
/// one character per line (no prefix, suffix or padding). width above 1 pads non-negative
/// values with "0"; upper selects "ABCDEF". The buffer grows as needed (16 times below
/// 1,048,576 units, twice from there). Counts one item per line on progress (may be null)
/// and reports every interval-th item once 500 ms of clock passed.
/// Returns the units written (without the NUL), or 0x8007000E (the buffer freed: null, 0)
/// or 0x80004004 when the report answered cancel, as a negative 64-bit value; a character
/// run whose first or last value lies outside 0 to 0x10FFFF is refused with 0x80070057
/// before anything is written. lines of 0 or less write the NUL alone and return 0.
int64_t GenerateNumbering32(CNumberingBuf& buf, int32_t first, int32_t increment, int64_t lines, int32_t base,
                            int32_t width, bool upper, CDocProgress* progress, const char16_t* prefix,
                            uint64_t prefixLen, const char16_t* suffix, uint64_t suffixLen,
                            ov::ProgressClock clock = SteadyMilliseconds);
int64_t GenerateNumbering64(CNumberingBuf& buf, int64_t first, int64_t increment, int64_t lines, int32_t base,
                            int32_t width, bool upper, CDocProgress* progress, const char16_t* prefix,
                            uint64_t prefixLen, const char16_t* suffix, uint64_t suffixLen,
                            ov::ProgressClock clock = SteadyMilliseconds);

/// Drops the old array of buf and allocates the first buffer of a run (units + 256, the
/// slack of CBuf), its pages made present ahead of the writer; false (buf empty) when
/// memory ran out.
bool GetNumberingBuf(CNumberingBuf& buf, int64_t units);

/// Whether every value of the run first, first + increment, ..., first + lines x
/// increment lies in the signed 32-bit range (computed without overflow), so the 32-bit
/// writer may run.
bool NumberingFits32(int64_t first, int64_t increment, int64_t lines);

/// The units of the first buffer for lines numbered lines, or -1 when a single line does
/// not fit in memory: lines x (prefix + suffix + k) + 112 (k 3 for characters, width + 2
/// above width 1, else 10), computed with overflow checks and capped (the writers grow the
/// buffer), but never below one full line.
int64_t NumberingFirstEstimate(int64_t lines, int32_t base, int32_t width, uint64_t prefixLen, uint64_t suffixLen);
