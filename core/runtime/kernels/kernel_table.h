#pragma once
// The kernel table: one process-wide function pointer per hot text operation, and the
// setters that fill it with the scalar kernels or with the vector kernels this processor runs.
//
// Every slot holds its scalar kernel from process start, so nothing crashes before the
// selection; `OV_KERNELS=scalar` (or `sse2`) forces a table for tests and comparisons.
//
// Adding a slot:
// 1. Declare the slot here (one line).
// 2. Write the reference version in `core/runtime/kernels/scalar/<topic>.cpp` inside
//    `ov::scalar`.
// 3. Optionally write vector versions under `sse2/` or `avx2/` with the same file name. A
//    vector file includes only `<immintrin.h>`, its own declarations and the scalar
//    declarations: never shared inline or template code, which the linker could otherwise hand
//    to a processor without the instruction set. Tails go to the scalar version. Where SSE2 and
//    AVX2 share an algorithm, write it once in `simd/<topic>_simd.inl` over the operations of
//    `<set>/vector_ops.inl`, and include both inside the set's namespace in
//    `<set>/<topic>.cpp`. Where AVX2 gains nothing measurable, store the SSE2 kernel in the
//    AVX2 slot.
// 4. Store the slot in the setters of `kernel_table.cpp` (the only file that tests the CPU or
//    writes a slot), keeping the order of stores.
// 5. Add one table of cases run against both versions by name and one seeded differential test
//    (lengths 0 to 257, offsets 0 to 31) in `tests/runtime/kernels/`; set `OV_KERNELS=scalar`
//    to run any test binary on the scalar table.

#include "core/runtime/kernels/kernel_types.h"

#include <atomic>
#include <vector>

/// Slots, in table order. Each holds its scalar kernel from process start (constant
/// initialisation) until a setter runs; callers load the slot and call through it (a plain
/// load; slots are written only by the setters, before workers start).
/// Conventions of all kernels:
/// - (first, last) ranges are end-exclusive; first >= last is an empty range. Finders return
///   the position found or null, counters 0 on an empty range.
/// - Lengths and counts are in units of the text: bytes for char/char8_t, 16-bit units for
///   char16_t ("W"); "_BE" kernels read UTF-16 big-endian text as native units.
/// - No kernel reads or writes outside the ranges its arguments give (Utf16ToUtf8_unbound may
///   write scratch bytes up to 3 bytes per source unit, which is the room it requires, and
///   Utf8ToUtf16_fast may write scratch units past its result within the len units it requires).
/// - The scalar and vector kernels of a slot give identical results; all are re-entrant.
/// - Only the line-break kind checkers allocate (their part lists); running out of memory
///   there raises the core's out-of-memory escape.
extern void (*MakeCapitalize)(const char16_t* src, char16_t* dst, long count);
extern void (*MakeUpperFast)(const char16_t* src, char16_t* dst, long count);
extern void (*BlendSc)(unsigned* words, unsigned long count, unsigned keepMask, unsigned setBits);
extern void (*MakeLowerFast)(const char16_t* src, char16_t* dst, long count);
extern void (*FillSc)(unsigned* words, unsigned long count, unsigned value);
extern void (*OrFont)(unsigned char* bytes, unsigned long count, unsigned char bits);
extern void (*MakeLowerParallelW)(const char16_t* src, char16_t* dst, long count);
extern const char* (*NextChar80OrAbove)(const char* p, long len);
extern const char* (*NextCrLfA)(const char* first, const char* last);
/// The offsets from first of the bytes equal to ch in [first, last), in order: writes the first
/// min(capacity, matches) of them and returns how many; resume receives the first byte not
/// searched (one past the last offset written when capacity ran out, else last). The range
/// holds fewer than 2^32 bytes; capacity is at least 1.
extern uint32_t (*FindEachA)(const char* first, const char* last, char ch, uint32_t* offsets, uint32_t capacity, const char** resume);
extern const char* (*NextCrLfNullA)(const char* first, const char* last, const char*& firstNul);
extern const char16_t* (*NextCrLfNullW)(const char16_t* first, const char16_t* last, const char16_t*& firstNul);
extern const char16_t* (*NextCrLfNullW_BE)(const char16_t* first, const char16_t* last, const char16_t*& firstNul);
extern const char16_t* (*NextCrLfW)(const char16_t* first, const char16_t* last);
extern const char16_t* (*NextCrLfW_BE)(const char16_t* first, const char16_t* last);
extern void (*ReplaceAllNullW)(char16_t* dst, const char16_t* src, unsigned long count, char16_t replacement);
extern const char16_t* (*ReplaceControlChars)(const char16_t* src, int count, char16_t* dst, unsigned flags);
extern long (*Utf16ToUtf8_unbound)(const char16_t* src, long count, char* dst);
extern long (*Utf8ToUtf16Len)(const char* src, long len);
extern long (*Utf8ToUtf16_fast)(const char* src, long len, char16_t* dst, long dstCapacity);
extern long (*Utf8ToUtf16_ReplaceNull)(const char* src, long len, char16_t* dst, long dstCapacity);
extern long (*Utf8Utf32Len)(const char* src, unsigned long len);
extern long (*Utf8Utf32Len_parallel)(const char* src, unsigned long len);
extern const char* (*memchr_fast)(const char* p, char ch, unsigned long len);
extern void (*memcpySwap)(char* dst, const char* src, unsigned long bytes);
extern void (*memcpySwap_parallel)(char* dst, const char* src, unsigned long bytes);
extern const char* (*memrchr2X)(const char* begin, char a, char b, unsigned long len);
extern void* (*memset_parallel)(void* dst, int value, unsigned long len);
extern const char16_t* (*wmemchr_fast)(const char16_t* p, char16_t ch, unsigned long count);
extern const char16_t* (*wmemrchr2X)(const char16_t* begin, char16_t a, char16_t b, unsigned long count);
extern int (*FindCombining)(const char16_t* first, const char16_t* last);
extern int (*FindCombiningTab)(const char16_t* first, const char16_t* last);
extern const char* (*memchr2)(const char* first, const char* last, char a, char b);
extern const char* (*memchr1str1)(const char* first, const char* last, char ch, const char* str, int len);
extern const char16_t* (*wmemchr2)(const char16_t* first, const char16_t* last, char16_t a, char16_t b);
extern const char16_t* (*wmemchr1str1)(const char16_t* first, const char16_t* last, char16_t ch, const char16_t* str, int len);
extern const char16_t* (*wmemstr)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
extern const char16_t* (*wmemstr_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
extern bool (*wmemstr_bool)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
extern bool (*wmemstr_bool_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
extern unsigned (*CountCharW)(const char16_t* first, const char16_t* last, char16_t ch);
/// Match masks of the first min(last - first, 64) units: bit i of the result is set when
/// first[i] == a, bit i of maskB when first[i] == b.
extern uint64_t (*MatchMask2W)(const char16_t* first, const char16_t* last, char16_t a, char16_t b, uint64_t& maskB);
extern int (*AdjustSepPosSimple)(char16_t sep, const char16_t*& cursor, const char16_t* last, std::vector<int>* widths);
extern const char16_t* (*SkipStrCountW)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, long n);
extern long (*ReplaceAllStrW)(char16_t* dst, unsigned long* dstLen, const char16_t* src, unsigned long srcLen, const char16_t* find, int findLen, const char16_t* repl, int replLen, long limit, bool cutAtLimit);
extern unsigned (*CountCharA)(const char* first, const char* last, char ch);
extern int (*CountCharQuotedA)(const char* first, const char* last, char sep, char quote);
extern const char* (*memstr_sbcs)(const char* first, const char* last, const char* pat, int patLen);
extern const char* (*memstr_sbcs_ic)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt);
extern const char* (*memstr_dbcs)(const char* first, const char* last, const char* pat, int patLen);
extern const char* (*memstr_dbcs_ic)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt);
extern const char* (*memstr_lf_sbcs)(const char* first, const char* last, const char* pat, int patLen, int& matchLen);
extern const char* (*memstr_lf_dbcs)(const char* first, const char* last, const char* pat, int patLen, int& matchLen);
extern const char16_t* (*wmemstr_lf)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, int& matchLen);
extern const char* (*memstr_lf_ic_sbcs)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt, int& matchLen);
extern const char* (*memstr_lf_ic_dbcs)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt, int& matchLen);
extern const char16_t* (*wmemstr_lf_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt, int& matchLen);
extern unsigned (*CountStrW)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
extern unsigned (*CountStrW_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
extern unsigned (*CountStr8)(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen);
extern unsigned (*CountStr8_ic)(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen, const char8_t* patAlt);
extern const char16_t* (*wmemchr_times)(const char16_t* p, char16_t ch, unsigned long count, long& n);
extern const char16_t* (*NextOutsideRange)(const char16_t* first, const char16_t* last, char16_t low, char16_t high);
extern void* (*memcpy_parallel)(void* dst, const void* src, unsigned long len);
extern void* (*memmove_parallel)(void* dst, const void* src, unsigned long len);
extern CCrLfType (*CheckCrLfTypeA)(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
extern long (*CountNLA)(const char* first, const char* last);
extern long (*CountNLW)(const char16_t* first, const char16_t* last);
extern long (*CountLinesCheckMax_parallel)(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split);
extern long (*CountLinesCheckMax)(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split, unsigned char* kind);
extern CCrLfType (*CheckNullCrLfTypeW)(const char16_t* first, const char16_t* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
extern CCrLfType (*CheckNullCrLfTypeW_BE)(const char16_t* first, const char16_t* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
extern CCrLfType (*CheckNullCrLfTypeA)(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
extern CCrLfType (*CheckNullCrLfTypeUtf8A)(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
extern long (*Utf16Utf32Len)(const char16_t* src, unsigned long count);
extern int (*GetOneColumnPosAdjust_TN)(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed, char16_t sep);
extern int (*GetOneColumnPosAdjust_TAD)(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed, char16_t sep, char16_t quote);
extern int (*GetOneColumnPos_TN)(const char16_t* line, int len, int column, int* cellLen, char16_t sep);
extern int (*GetOneColumnPos_TAD)(const char16_t* line, int len, int column, int* cellLen, char16_t sep, char16_t quote);
extern const char* (*ReadNextZone)(const char* first, const char* last, CStrLineSm2* lines, CStrLineSm2* linesEnd, long long base, unsigned char kind, unsigned char unit, unsigned* maxLen);
extern const char* (*ReadNextZoneNormal)(const char* first, const char* last, CStrLine2* lines, CStrLine2* linesEnd, long long base, unsigned char kind, unsigned char unit, void* context, void (*store)(void*, void*, const char16_t*, int), unsigned* maxLen);
extern int (*CheckUtf8)(const char* src, long len, const char** badPos);
extern int (*CheckUtf8_parallel)(const char* src, long len, const char** badPos);
extern void (*WideCharToMultiByteBinary)(const char16_t* first, const char16_t* last, char* dst);
extern long (*WideCharToMultiByteAsciiSafe)(unsigned codePage, unsigned flags, const char16_t* src, long count, char* dst, long dstCapacity, int* usedDefault);
extern long (*Utf16ToUtf8Len)(const char16_t* src, long count);
extern long (*MakeLowerFastU8)(const char8_t* src, long len, char8_t* dst, long dstCapacity);
extern long (*MakeUpperFastU8)(const char8_t* src, long len, char8_t* dst, long dstCapacity);
extern void (*sha256_DontCareByteOrder)(const unsigned char* data, unsigned len, unsigned char* digest);
/// 64-bit FNV-1a of length bytes.
extern uint64_t (*Fnv1a64)(const unsigned char* data, unsigned long length);
/// Blank trims (blank: U+0009, U+0020, U+3000): true when [begin, end) changes, with the
/// new text moved into dst (at least end - begin units, may overlap the text; capacity is
/// not consulted) and its length in *length; false writes nothing. TrimRightBlanks drops
/// the blanks at the end, TrimLeftBlanks those at the start, UnindentBlanks the leading
/// blanks of one indent level of width units (a tab reaches the next stop, U+3000 counts
/// 2, a space 1; width below 1 changes nothing).
extern bool (*TrimRightBlanks)(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length);
extern bool (*TrimLeftBlanks)(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length);
extern bool (*UnindentBlanks)(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length, int32_t width);
extern void (*SortLineStrW)(LINE_STR* first, LINE_STR* last, unsigned flags, const char16_t* locale);
extern void (*SortLineStr8F)(LINE_STR8_F* first, LINE_STR8_F* last, unsigned flags);
extern void (*SortLineInt)(LINE_INT* first, LINE_INT* last, unsigned flags);
extern void (*SortLineDbl)(LINE_DBL* first, LINE_DBL* last, unsigned flags);
extern void (*SortLineIPv4)(LINE_IPV4* first, LINE_IPV4* last, unsigned flags);
extern void (*SortLineIPv6)(LINE_IPV6* first, LINE_IPV6* last, unsigned flags);
extern void (*SortLineHash)(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, unsigned flags);

namespace ov {

/// Which family of kernels the table holds.
enum class EKernelSelection { Scalar, Sse2, Avx2 };

/// Stores the portable scalar kernel in every slot, in table order.
void SetScalarKernels();

/// Fills the table for this processor: the scalar kernels, then the AVX2 vector kernels
/// when the processor has AVX2, BMI1/2, LZCNT and POPCNT, else the SSE2 ones (the x86-64
/// baseline), and the SHA-256 kernel with the SHA extensions when present. The environment
/// variable OV_KERNELS=scalar keeps the scalar table (sse2 forces SSE2). Always true.
/// Call on one thread before any kernel runs; a repeated call stores the same values.
/// On other processors the scalar table stays.
bool SetVectorKernels();

/// `SetVectorKernels` with the family asked for given instead of read from OV_KERNELS (the
/// processor still decides whether AVX2 can be had); for tests, which must not change the
/// environment while other threads may read it.
bool SetVectorKernelsUpTo(EKernelSelection want);

/// The selection the last setter call made.
EKernelSelection KernelSelection();

} // namespace ov
