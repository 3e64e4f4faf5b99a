#pragma once
// Declarations of the AVX2 kernels: 32 bytes per step; the table stores them only after a CPU check.
// Each gives exactly the result of the scalar kernel of its slot. Slots where 32-byte steps
// gained nothing measurable over 16-byte ones hold the SSE2 kernel in the AVX2 table.

#include "core/largefile/fastview_scan.h"
#include "core/runtime/kernels/kernel_types.h"

#include <vector>

namespace ov::avx2 {

// Line breaks (linebreak.cpp)
const char* NextCrLfA(const char* first, const char* last);
uint32_t FindEachA(const char* first, const char* last, char ch, uint32_t* offsets, uint32_t capacity, const char** resume);
const char16_t* NextCrLfW(const char16_t* first, const char16_t* last);
const char* NextCrLfNullA(const char* first, const char* last, const char*& firstNul);
const char16_t* NextCrLfW_BE(const char16_t* first, const char16_t* last);
const char16_t* NextCrLfNullW(const char16_t* first, const char16_t* last, const char16_t*& firstNul);
const char16_t* NextCrLfNullW_BE(const char16_t* first, const char16_t* last, const char16_t*& firstNul);
CCrLfType CheckNullCrLfTypeA(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
CCrLfType CheckNullCrLfTypeUtf8A(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
uint32_t FastViewScanNewlines(const uint8_t* data, uint32_t len, uint64_t base, uint8_t unitBytes, bool bigEndian, CFastViewNewlinesState* state, uint64_t* samples, uint32_t capacity);

// UTF (utf.cpp)
long Utf16ToUtf8_unbound(const char16_t* src, long count, char* dst);
long Utf8ToUtf16_fast(const char* src, long len, char16_t* dst, long dstCapacity);
long Utf8ToUtf16Len(const char* src, long len);
int CheckUtf8(const char* src, long len, const char** badPos);
const char* NextChar80OrAbove(const char* p, long len);
void memcpySwap(char* dst, const char* src, unsigned long bytes);

// Case (case.cpp)
void MakeUpperFast(const char16_t* src, char16_t* dst, long count);
void MakeLowerFast(const char16_t* src, char16_t* dst, long count);

// Blanks (blanks.cpp)
bool TrimRightBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length);
bool TrimLeftBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length);

// Search and count (search.cpp)
const char* memchr_fast(const char* p, char ch, unsigned long len);
unsigned CountCharW(const char16_t* first, const char16_t* last, char16_t ch);
const char16_t* NextOutsideRange(const char16_t* first, const char16_t* last, char16_t low, char16_t high);
uint64_t MatchMask2W(const char16_t* first, const char16_t* last, char16_t a, char16_t b, uint64_t& maskB);
unsigned CountCharA(const char* first, const char* last, char ch);
int CountCharQuotedA(const char* first, const char* last, char sep, char quote);
const char16_t* wmemstr(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
const char16_t* wmemstr_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
const char* memstr_sbcs(const char* first, const char* last, const char* pat, int patLen);
const char* memstr_sbcs_ic(const char* first, const char* last, const char* pat, int patLen, const char* patAlt);

// FNV-1a (fnv1a.cpp)
uint64_t Fnv1a64(const unsigned char* data, unsigned long length);

} // namespace ov::avx2
