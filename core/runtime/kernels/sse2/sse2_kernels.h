/*
 * Text kernels over raw pointer ranges, in five groups: line breaks, UTF conversion, case, search
 * and counting. Their source files include the 128-bit vector operations and then a shared
 * algorithm inside this namespace, so the algorithm is built with this set's types.
 * Utf16ToUtf8_unbound and wmemchr_fast have their own bodies instead.
 */
#pragma once
// Declarations of the SSE2 kernels (the x86-64 baseline): 16 bytes per step.
// Each gives exactly the result of the scalar kernel of its slot.

#include "core/largefile/fastview_scan.h"
#include "core/runtime/kernels/kernel_types.h"

#include <vector>

namespace ov::sse2 {

// Line breaks (linebreak.cpp)
const char* NextCrLfA(const char* first, const char* last);
uint32_t FindEachA(const char* first, const char* last, char ch, uint32_t* offsets, uint32_t capacity, const char** resume);
const char16_t* NextCrLfW(const char16_t* first, const char16_t* last);
const char* NextCrLfNullA(const char* first, const char* last, const char*& firstNul);
CCrLfType CheckNullCrLfTypeA(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
CCrLfType CheckNullCrLfTypeUtf8A(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
uint32_t FastViewScanNewlines(const uint8_t* data, uint32_t len, uint64_t base, uint8_t unitBytes, bool bigEndian, CFastViewNewlinesState* state, uint64_t* samples, uint32_t capacity);

// UTF (utf.cpp)
long Utf16ToUtf8_unbound(const char16_t* src, long count, char* dst);
// A dstCapacity of len units is enough, since no sequence gives more units than it has bytes: E2
// 82 AC is three bytes but the single unit 20AC, and a four-byte character gives two surrogates.
long Utf8ToUtf16_fast(const char* src, long len, char16_t* dst, long dstCapacity);
long Utf8ToUtf16Len(const char* src, long len);
// Utf8ToUtf16Count takes a nonzero result, or a badPos still null, as well-formed text, so it sets
// the pointer to null before the call.
int CheckUtf8(const char* src, long len, const char** badPos);
const char* NextChar80OrAbove(const char* p, long len);

// Case (case.cpp)
void MakeUpperFast(const char16_t* src, char16_t* dst, long count);
void MakeLowerFast(const char16_t* src, char16_t* dst, long count);

// Search and count (search.cpp)
const char* memchr_fast(const char* p, char ch, unsigned long len);
// The count is tested as a signed long: 0, or a value with the top bit set, gives null without
// reading p.
const char16_t* wmemchr_fast(const char16_t* p, char16_t ch, unsigned long count);
unsigned CountCharW(const char16_t* first, const char16_t* last, char16_t ch);
const char16_t* NextOutsideRange(const char16_t* first, const char16_t* last, char16_t low, char16_t high);
uint64_t MatchMask2W(const char16_t* first, const char16_t* last, char16_t a, char16_t b, uint64_t& maskB);
unsigned CountCharA(const char* first, const char* last, char ch);
int CountCharQuotedA(const char* first, const char* last, char sep, char quote);
const char16_t* wmemstr(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
const char16_t* wmemstr_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
const char* memstr_sbcs(const char* first, const char* last, const char* pat, int patLen);
const char* memstr_sbcs_ic(const char* first, const char* last, const char* pat, int patLen, const char* patAlt);

} // namespace ov::sse2
