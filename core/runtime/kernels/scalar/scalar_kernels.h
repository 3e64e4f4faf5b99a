#pragma once
// Declarations of the portable scalar kernels (namespace ov::scalar): the reference for
// every slot of the kernel table and the kernel the table holds where no vector one exists.

#include "core/largefile/fastview_scan.h"
#include "core/runtime/kernels/kernel_types.h"

#include <atomic>
#include <vector>

namespace ov::scalar {

// Line breaks (linebreak.cpp)
const char* NextCrLfA(const char* first, const char* last);
uint32_t FindEachA(const char* first, const char* last, char ch, uint32_t* offsets, uint32_t capacity, const char** resume);
const char16_t* NextCrLfW(const char16_t* first, const char16_t* last);
const char16_t* NextCrLfW_BE(const char16_t* first, const char16_t* last);
const char* NextCrLfNullA(const char* first, const char* last, const char*& firstNul);
const char16_t* NextCrLfNullW(const char16_t* first, const char16_t* last, const char16_t*& firstNul);
const char16_t* NextCrLfNullW_BE(const char16_t* first, const char16_t* last, const char16_t*& firstNul);
long CountNLA(const char* first, const char* last);
long CountNLW(const char16_t* first, const char16_t* last);
long CountLinesCheckMax_parallel(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split);
/// The one-thread count CountLinesCheckMax_parallel gives for every text (linebreak.cpp).
long CountLinesCheckMaxSerial(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split);
long CountLinesCheckMaxType(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split, unsigned char* kind);
CCrLfType CheckCrLfTypeA(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
CCrLfType CheckNullCrLfTypeW(const char16_t* first, const char16_t* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
CCrLfType CheckNullCrLfTypeW_BE(const char16_t* first, const char16_t* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
CCrLfType CheckNullCrLfTypeA(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);
/// CheckNullCrLfTypeA that also tests each part of kind 0..2 for well-formed UTF-8 (as
/// CheckUtf8 decides) in its bUtf8.
CCrLfType CheckNullCrLfTypeUtf8A(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts);

// UTF-8, UTF-16 and byte encodings (utf.cpp)
long Utf16ToUtf8_unbound(const char16_t* src, long count, char* dst);
long Utf16ToUtf8Len(const char16_t* src, long count);
long Utf8ToUtf16Len(const char* src, long len);
/// The units Utf8ToUtf16_fast writes for the len bytes at src, ill-formed input included
/// (each ill-formed piece counts as its one U+FFFD): the converter's own step, counting.
long Utf8ToUtf16Units(const char* src, long len);
long Utf8ToUtf16_fast(const char* src, long len, char16_t* dst, long dstCapacity);
long Utf8ToUtf16_ReplaceNull(const char* src, long len, char16_t* dst, long dstCapacity);
long Utf8Utf32Len(const char* src, unsigned long len);
long Utf16Utf32Len(const char16_t* src, unsigned long count);
int CheckUtf8(const char* src, long len, const char** badPos);
const char* NextChar80OrAbove(const char* p, long len);
void memcpySwap(char* dst, const char* src, unsigned long bytes);
void WideCharToMultiByteBinary(const char16_t* first, const char16_t* last, char* dst);
long WideCharToMultiByteAsciiSafe(unsigned codePage, unsigned flags, const char16_t* src, long count, char* dst, long dstCapacity, int* usedDefault);

// Case (case.cpp)
void MakeUpperFast(const char16_t* src, char16_t* dst, long count);
void MakeLowerFast(const char16_t* src, char16_t* dst, long count);
void MakeCapitalize(const char16_t* src, char16_t* dst, long count);
long MakeUpperFastU8(const char8_t* src, long len, char8_t* dst, long dstCapacity);
long MakeLowerFastU8(const char8_t* src, long len, char8_t* dst, long dstCapacity);

// Blanks (blanks.cpp): a blank is U+0009, U+0020 or U+3000. The three trims answer true
// when the text [begin, end) changes, with the new text moved into dst (which holds at
// least end - begin units and may overlap the text; capacity is not consulted) and its
// length in *length; false leaves dst and *length alone.
/// Removes the blanks at the end.
bool TrimRightBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length);
/// Removes the blanks at the start.
bool TrimLeftBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length);
/// Removes the leading blanks of one indent level of width units (a tab reaches the next
/// stop, U+3000 counts 2, a space 1); a width below 1 changes nothing.
bool UnindentBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length, int32_t width);
/// The first unit of [begin, end) that is no blank (end when all are).
const char16_t* SkipBlanks(const char16_t* begin, const char16_t* end);
/// One past the last unit of [begin, end) that is no blank (begin when all are).
const char16_t* SkipBlanksBack(const char16_t* begin, const char16_t* end);

// Search and count (search.cpp)
const char* memchr_fast(const char* p, char ch, unsigned long len);
const char16_t* wmemchr_fast(const char16_t* p, char16_t ch, unsigned long count);
const char* memchr2(const char* first, const char* last, char a, char b);
const char16_t* wmemchr2(const char16_t* first, const char16_t* last, char16_t a, char16_t b);
const char* memrchr2X(const char* begin, char a, char b, unsigned long len);
const char16_t* wmemrchr2X(const char16_t* begin, char16_t a, char16_t b, unsigned long count);
const char* memchr1str1(const char* first, const char* last, char ch, const char* str, int len);
const char16_t* wmemchr1str1(const char16_t* first, const char16_t* last, char16_t ch, const char16_t* str, int len);
const char16_t* NextOutsideRange(const char16_t* first, const char16_t* last, char16_t low, char16_t high);
const char16_t* wmemchr_times(const char16_t* p, char16_t ch, unsigned long count, long& n);
int FindCombining(const char16_t* first, const char16_t* last);
int FindCombiningTab(const char16_t* first, const char16_t* last);
const char16_t* wmemstr(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
const char16_t* wmemstr_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
bool wmemstr_bool(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
bool wmemstr_bool_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
const char* memstr_sbcs(const char* first, const char* last, const char* pat, int patLen);
const char* memstr_sbcs_ic(const char* first, const char* last, const char* pat, int patLen, const char* patAlt);
const char16_t* wmemstr_lf(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, int& matchLen);
const char16_t* wmemstr_lf_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt, int& matchLen);
const char* memstr_lf_sbcs(const char* first, const char* last, const char* pat, int patLen, int& matchLen);
const char* memstr_lf_ic_sbcs(const char* first, const char* last, const char* pat, int patLen, const char* patAlt, int& matchLen);
unsigned CountCharW(const char16_t* first, const char16_t* last, char16_t ch);
uint64_t MatchMask2W(const char16_t* first, const char16_t* last, char16_t a, char16_t b, uint64_t& maskB);
unsigned CountCharA(const char* first, const char* last, char ch);
unsigned CountStrW(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen);
unsigned CountStrW_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt);
unsigned CountStr8(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen);
unsigned CountStr8_ic(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen, const char8_t* patAlt);
const char16_t* SkipStrCountW(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, long n);

// Writers (replace.cpp)
void ReplaceAllNullW(char16_t* dst, const char16_t* src, unsigned long count, char16_t replacement);
long ReplaceAllStrW(char16_t* dst, unsigned long* dstLen, const char16_t* src, unsigned long srcLen, const char16_t* find, int findLen, const char16_t* repl, int replLen, long limit, bool cutAtLimit);
const char16_t* ReplaceControlChars(const char16_t* src, int count, char16_t* dst, unsigned flags);
void* memset_parallel(void* dst, int value, unsigned long len);
void* memcpy_parallel(void* dst, const void* src, unsigned long len);
void* memmove_parallel(void* dst, const void* src, unsigned long len);

// Separated values (csv.cpp)
int GetOneColumnPos_TN(const char16_t* line, int len, int column, int* cellLen, char16_t sep);
int GetOneColumnPos_TAD(const char16_t* line, int len, int column, int* cellLen, char16_t sep, char16_t quote);
int GetOneColumnPosAdjust_TN(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed, char16_t sep);
int GetOneColumnPosAdjust_TAD(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed, char16_t sep, char16_t quote);
int AdjustSepPosSimple(char16_t sep, const char16_t*& cursor, const char16_t* last, std::vector<int>* widths);
int CountCharQuotedA(const char* first, const char* last, char sep, char quote);

// Zone readers (zone.cpp)
const char* ReadNextZone(const char* first, const char* last, CStrLineSm2* lines, CStrLineSm2* linesEnd, long long base, unsigned char kind, unsigned char unit, unsigned* maxLen);
const char* ReadNextZoneNormal(const char* first, const char* last, CStrLine2* lines, CStrLine2* linesEnd, long long base, unsigned char kind, unsigned char unit, void* context, void (*store)(void*, void*, const char16_t*, int), unsigned* maxLen);

// Hash and fills (hash_fill.cpp)
void sha256_DontCareByteOrder(const unsigned char* data, unsigned len, unsigned char* digest);

// FNV-1a (fnv1a.cpp): from the offset basis, for each byte XOR it in, then multiply by the
// prime modulo 2^64.
inline constexpr uint64_t Fnv1aBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t Fnv1aPrime = 0x100000001b3ull;
uint64_t Fnv1a64(const unsigned char* data, unsigned long length);
void FillSc(unsigned* words, unsigned long count, unsigned value);
void BlendSc(unsigned* words, unsigned long count, unsigned keepMask, unsigned setBits);
void OrFont(unsigned char* bytes, unsigned long count, unsigned char bits);

// Shared pieces the vector kernels build on. Plain functions, compiled without vector
// flags, so a vector unit never supplies their code to anyone else.

/// Result of the kind check of one part: kind, break count, all bytes below 0x80, and
/// well-formed UTF-8 (the UTF-8 checks only).
struct CCrLfPart {
    unsigned char m_nKind;
    int64_t m_nCount;
    bool m_bAscii;
    bool m_bUtf8 = false;
};
using PfnCheckPartA = CCrLfPart (*)(const char* first, const char* last, long maxLineLen);

/// The per-part check of CheckNullCrLfTypeA on one thread.
CCrLfPart CheckNullCrLfPartA(const char* first, const char* last, long maxLineLen);
/// The per-part check of CheckNullCrLfTypeUtf8A on one thread.
CCrLfPart CheckNullCrLfPartUtf8A(const char* first, const char* last, long maxLineLen);

/// Continues the per-part check at the start of a line after the first break, with the mode
/// the first break set (NL_CRLF, NL_CR or NL_LF) and the breaks counted so far.
CCrLfType ResumeNullCrLfA(const char* lineStart, const char* last, long maxLineLen,
    unsigned char mode, int64_t count);

/// (NL_NULL, 0) when a NUL lies in [from, last), else (NL_INVALID, 0).
CCrLfType NulOrInvalidA(const char* from, const char* last);

/// CheckNullCrLfTypeA with the per-part check given: splits, runs the parts, merges.
CCrLfType CheckNullCrLfTypeAWith(const char* first, const char* last, long maxLineLen,
    std::vector<CThreadFile>* parts, int nParts, PfnCheckPartA checkPart);

/// Case table lookups of one BMP unit and of one surrogate pair (the unit or pair unchanged
/// when it has no mapping). upper selects the lower-to-upper table.
char16_t MapCaseUnit(char16_t unit, bool upper);
void MapCasePair(char16_t high, char16_t low, bool upper, char16_t* dst);

/// The 64 round constants of SHA-256, 16-byte aligned (read by the vector hash too).
extern const uint32_t Sha256RoundConstants[64];

} // namespace ov::scalar
