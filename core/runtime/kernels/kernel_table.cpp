// The kernel table: slot definitions and the two setters. This is the only file that tests
// the processor or writes a slot.

#include "core/runtime/kernels/kernel_table.h"

#include "core/largefile/fastview_scan.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/sort_slots.h"
#if defined(__x86_64__)
#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/shani/shani_kernels.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include <cpuid.h>
#endif

#include <cstdlib>
#include <cstring>

// Every slot starts out holding the kernel SetScalarKernels stores. A function's address is a
// constant expression, so these are constant-initialised (no static-init order to depend on):
// code that runs before the selection calls a working kernel, never null.
void (*MakeCapitalize)(const char16_t* src, char16_t* dst, long count) = ov::scalar::MakeCapitalize;
// Each initialiser must name the same function as the store in SetScalarKernels, because
// g_eKernelSelection starts as Scalar on the strength of it. A new slot therefore needs both
// places, and a store in each vector setter whose family has a kernel for it.
void (*MakeUpperFast)(const char16_t* src, char16_t* dst, long count) = ov::scalar::MakeUpperFast;
void (*BlendSc)(unsigned* words, unsigned long count, unsigned keepMask, unsigned setBits) = ov::scalar::BlendSc;
void (*MakeLowerFast)(const char16_t* src, char16_t* dst, long count) = ov::scalar::MakeLowerFast;
void (*FillSc)(unsigned* words, unsigned long count, unsigned value) = ov::scalar::FillSc;
void (*OrFont)(unsigned char* bytes, unsigned long count, unsigned char bits) = ov::scalar::OrFont;
// A slot of its own that starts with the same function as MakeLowerFast. The vector setters
// replace MakeLowerFast but not this one, so it holds the scalar kernel in every family.
void (*MakeLowerParallelW)(const char16_t* src, char16_t* dst, long count) = ov::scalar::MakeLowerFast;
const char* (*NextChar80OrAbove)(const char* p, long len) = ov::scalar::NextChar80OrAbove;
const char* (*NextCrLfA)(const char* first, const char* last) = ov::scalar::NextCrLfA;
uint32_t (*FindEachA)(const char* first, const char* last, char ch, uint32_t* offsets, uint32_t capacity, const char** resume) = ov::scalar::FindEachA;
const char* (*NextCrLfNullA)(const char* first, const char* last, const char*& firstNul) = ov::scalar::NextCrLfNullA;
// This slot, NextCrLfNullW_BE and NextCrLfW_BE are replaced by SetAvx2Kernels only; with the SSE2
// table they still run the scalar code, while NextCrLfW and NextCrLfNullA have a kernel in both
// vector families.
const char16_t* (*NextCrLfNullW)(const char16_t* first, const char16_t* last, const char16_t*& firstNul) = ov::scalar::NextCrLfNullW;
const char16_t* (*NextCrLfNullW_BE)(const char16_t* first, const char16_t* last, const char16_t*& firstNul) = ov::scalar::NextCrLfNullW_BE;
const char16_t* (*NextCrLfW)(const char16_t* first, const char16_t* last) = ov::scalar::NextCrLfW;
const char16_t* (*NextCrLfW_BE)(const char16_t* first, const char16_t* last) = ov::scalar::NextCrLfW_BE;
void (*ReplaceAllNullW)(char16_t* dst, const char16_t* src, unsigned long count, char16_t replacement) = ov::scalar::ReplaceAllNullW;
const char16_t* (*ReplaceControlChars)(const char16_t* src, int count, char16_t* dst, unsigned flags) = ov::scalar::ReplaceControlChars;
long (*Utf16ToUtf8_unbound)(const char16_t* src, long count, char* dst) = ov::scalar::Utf16ToUtf8_unbound;
long (*Utf8ToUtf16Len)(const char* src, long len) = ov::scalar::Utf8ToUtf16Len;
long (*Utf8ToUtf16_fast)(const char* src, long len, char16_t* dst, long dstCapacity) = ov::scalar::Utf8ToUtf16_fast;
long (*Utf8ToUtf16_ReplaceNull)(const char* src, long len, char16_t* dst, long dstCapacity) = ov::scalar::Utf8ToUtf16_ReplaceNull;
long (*Utf8Utf32Len)(const char* src, unsigned long len) = ov::scalar::Utf8Utf32Len;
// Shares the function of Utf8Utf32Len, which works only as long as the two signatures stay the
// same. Neither vector setter touches either slot.
long (*Utf8Utf32Len_parallel)(const char* src, unsigned long len) = ov::scalar::Utf8Utf32Len;
const char* (*memchr_fast)(const char* p, char ch, unsigned long len) = ov::scalar::memchr_fast;
void (*memcpySwap)(char* dst, const char* src, unsigned long bytes) = ov::scalar::memcpySwap;
// Kept in step with memcpySwap: a setter that replaces one must replace the other as well, as
// SetAvx2Kernels does, or the two slots would run kernels of different families.
void (*memcpySwap_parallel)(char* dst, const char* src, unsigned long bytes) = ov::scalar::memcpySwap;
const char* (*memrchr2X)(const char* begin, char a, char b, unsigned long len) = ov::scalar::memrchr2X;
void* (*memset_parallel)(void* dst, int value, unsigned long len) = ov::scalar::memset_parallel;
// The one slot for which the AVX2 table deliberately stores the SSE2 kernel; see the store in
// SetAvx2Kernels.
const char16_t* (*wmemchr_fast)(const char16_t* p, char16_t ch, unsigned long count) = ov::scalar::wmemchr_fast;
const char16_t* (*wmemrchr2X)(const char16_t* begin, char16_t a, char16_t b, unsigned long count) = ov::scalar::wmemrchr2X;
int (*FindCombining)(const char16_t* first, const char16_t* last) = ov::scalar::FindCombining;
int (*FindCombiningTab)(const char16_t* first, const char16_t* last) = ov::scalar::FindCombiningTab;
const char* (*memchr2)(const char* first, const char* last, char a, char b) = ov::scalar::memchr2;
const char* (*memchr1str1)(const char* first, const char* last, char ch, const char* str, int len) = ov::scalar::memchr1str1;
const char16_t* (*wmemchr2)(const char16_t* first, const char16_t* last, char16_t a, char16_t b) = ov::scalar::wmemchr2;
const char16_t* (*wmemchr1str1)(const char16_t* first, const char16_t* last, char16_t ch, const char16_t* str, int len) = ov::scalar::wmemchr1str1;
const char16_t* (*wmemstr)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen) = ov::scalar::wmemstr;
const char16_t* (*wmemstr_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt) = ov::scalar::wmemstr_ic;
// The two bool searches are separate slots and do not go through wmemstr or wmemstr_ic. The vector
// setters replace those two only, so a change of match rules in one search has to be made in the
// other's kernels too.
bool (*wmemstr_bool)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen) = ov::scalar::wmemstr_bool;
bool (*wmemstr_bool_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt) = ov::scalar::wmemstr_bool_ic;
unsigned (*CountCharW)(const char16_t* first, const char16_t* last, char16_t ch) = ov::scalar::CountCharW;
uint64_t (*MatchMask2W)(const char16_t* first, const char16_t* last, char16_t a, char16_t b, uint64_t& maskB) = ov::scalar::MatchMask2W;
int (*AdjustSepPosSimple)(char16_t sep, const char16_t*& cursor, const char16_t* last, std::vector<int>* widths) = ov::scalar::AdjustSepPosSimple;
const char16_t* (*SkipStrCountW)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, long n) = ov::scalar::SkipStrCountW;
long (*ReplaceAllStrW)(char16_t* dst, unsigned long* dstLen, const char16_t* src, unsigned long srcLen, const char16_t* find, int findLen, const char16_t* repl, int replLen, long limit, bool cutAtLimit) = ov::scalar::ReplaceAllStrW;
unsigned (*CountCharA)(const char* first, const char* last, char ch) = ov::scalar::CountCharA;
int (*CountCharQuotedA)(const char* first, const char* last, char sep, char quote) = ov::scalar::CountCharQuotedA;
const char* (*memstr_sbcs)(const char* first, const char* last, const char* pat, int patLen) = ov::scalar::memstr_sbcs;
const char* (*memstr_sbcs_ic)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt) = ov::scalar::memstr_sbcs_ic;
// The dbcs slots share the sbcs kernels in every family: the vector setters also store their own
// memstr_sbcs and memstr_sbcs_ic here. A kernel put into the sbcs slots must therefore suit the
// callers of both pairs.
const char* (*memstr_dbcs)(const char* first, const char* last, const char* pat, int patLen) = ov::scalar::memstr_sbcs;
const char* (*memstr_dbcs_ic)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt) = ov::scalar::memstr_sbcs_ic;
const char* (*memstr_lf_sbcs)(const char* first, const char* last, const char* pat, int patLen, int& matchLen) = ov::scalar::memstr_lf_sbcs;
// Filled with the sbcs function like memstr_dbcs, but no vector setter replaces the memstr_lf and
// wmemstr_lf slots, so these searches are scalar in every family.
const char* (*memstr_lf_dbcs)(const char* first, const char* last, const char* pat, int patLen, int& matchLen) = ov::scalar::memstr_lf_sbcs;
const char16_t* (*wmemstr_lf)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, int& matchLen) = ov::scalar::wmemstr_lf;
const char* (*memstr_lf_ic_sbcs)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt, int& matchLen) = ov::scalar::memstr_lf_ic_sbcs;
const char* (*memstr_lf_ic_dbcs)(const char* first, const char* last, const char* pat, int patLen, const char* patAlt, int& matchLen) = ov::scalar::memstr_lf_ic_sbcs;
const char16_t* (*wmemstr_lf_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt, int& matchLen) = ov::scalar::wmemstr_lf_ic;
unsigned (*CountStrW)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen) = ov::scalar::CountStrW;
unsigned (*CountStrW_ic)(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen, const char16_t* patAlt) = ov::scalar::CountStrW_ic;
unsigned (*CountStr8)(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen) = ov::scalar::CountStr8;
unsigned (*CountStr8_ic)(const char8_t* first, const char8_t* last, const char8_t* pat, int patLen, const char8_t* patAlt) = ov::scalar::CountStr8_ic;
const char16_t* (*wmemchr_times)(const char16_t* p, char16_t ch, unsigned long count, long& n) = ov::scalar::wmemchr_times;
const char16_t* (*NextOutsideRange)(const char16_t* first, const char16_t* last, char16_t low, char16_t high) = ov::scalar::NextOutsideRange;
void* (*memcpy_parallel)(void* dst, const void* src, unsigned long len) = ov::scalar::memcpy_parallel;
void* (*memmove_parallel)(void* dst, const void* src, unsigned long len) = ov::scalar::memmove_parallel;
CCrLfType (*CheckCrLfTypeA)(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts) = ov::scalar::CheckCrLfTypeA;
long (*CountNLA)(const char* first, const char* last) = ov::scalar::CountNLA;
long (*CountNLW)(const char16_t* first, const char16_t* last) = ov::scalar::CountNLW;
long (*CountLinesCheckMax_parallel)(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split) = ov::scalar::CountLinesCheckMax_parallel;
// The function behind this slot is called CountLinesCheckMaxType, not CountLinesCheckMax, which
// matters when searching for the code from the slot's name. It takes one parameter more than the
// parallel slot above, kind, so the two slots cannot share a function as other pairs here do.
long (*CountLinesCheckMax)(const char16_t* first, const char16_t* last, bool lfOnly, std::atomic<bool>* split, unsigned char* kind) = ov::scalar::CountLinesCheckMaxType;
CCrLfType (*CheckNullCrLfTypeW)(const char16_t* first, const char16_t* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts) = ov::scalar::CheckNullCrLfTypeW;
CCrLfType (*CheckNullCrLfTypeW_BE)(const char16_t* first, const char16_t* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts) = ov::scalar::CheckNullCrLfTypeW_BE;
CCrLfType (*CheckNullCrLfTypeA)(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts) = ov::scalar::CheckNullCrLfTypeA;
CCrLfType (*CheckNullCrLfTypeUtf8A)(const char* first, const char* last, long maxLineLen, std::vector<CThreadFile>* parts, int nParts) = ov::scalar::CheckNullCrLfTypeUtf8A;
long (*Utf16Utf32Len)(const char16_t* src, unsigned long count) = ov::scalar::Utf16Utf32Len;
int (*GetOneColumnPosAdjust_TN)(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed, char16_t sep) = ov::scalar::GetOneColumnPosAdjust_TN;
int (*GetOneColumnPosAdjust_TAD)(const char16_t* line, int len, int column, int* cellLen, int* columnsPassed, char16_t sep, char16_t quote) = ov::scalar::GetOneColumnPosAdjust_TAD;
int (*GetOneColumnPos_TN)(const char16_t* line, int len, int column, int* cellLen, char16_t sep) = ov::scalar::GetOneColumnPos_TN;
int (*GetOneColumnPos_TAD)(const char16_t* line, int len, int column, int* cellLen, char16_t sep, char16_t quote) = ov::scalar::GetOneColumnPos_TAD;
const char* (*ReadNextZone)(const char* first, const char* last, CStrLineSm2* lines, CStrLineSm2* linesEnd, long long base, unsigned char kind, unsigned char unit, unsigned* maxLen) = ov::scalar::ReadNextZone;
const char* (*ReadNextZoneNormal)(const char* first, const char* last, CStrLine2* lines, CStrLine2* linesEnd, long long base, unsigned char kind, unsigned char unit, void* context, void (*store)(void*, void*, const char16_t*, int), unsigned* maxLen) = ov::scalar::ReadNextZoneNormal;
int (*CheckUtf8)(const char* src, long len, const char** badPos) = ov::scalar::CheckUtf8;
// Every setter gives this slot the same function as CheckUtf8, so the two must be changed
// together.
int (*CheckUtf8_parallel)(const char* src, long len, const char** badPos) = ov::scalar::CheckUtf8;
void (*WideCharToMultiByteBinary)(const char16_t* first, const char16_t* last, char* dst) = ov::scalar::WideCharToMultiByteBinary;
long (*WideCharToMultiByteAsciiSafe)(unsigned codePage, unsigned flags, const char16_t* src, long count, char* dst, long dstCapacity, int* usedDefault) = ov::scalar::WideCharToMultiByteAsciiSafe;
long (*Utf16ToUtf8Len)(const char16_t* src, long count) = ov::scalar::Utf16ToUtf8Len;
long (*MakeLowerFastU8)(const char8_t* src, long len, char8_t* dst, long dstCapacity) = ov::scalar::MakeLowerFastU8;
long (*MakeUpperFastU8)(const char8_t* src, long len, char8_t* dst, long dstCapacity) = ov::scalar::MakeUpperFastU8;
// The one slot chosen by a processor feature of its own (bSha) and not by the kernel family:
// SetVectorKernelsUpTo stores the SHA kernel after either vector setter has run.
void (*sha256_DontCareByteOrder)(const unsigned char* data, unsigned len, unsigned char* digest) = ov::scalar::sha256_DontCareByteOrder;
// Replaced by the AVX2 table only. Its kernels have to return the same hash for the same bytes,
// since a value computed before the selection may be compared with one computed after it.
uint64_t (*Fnv1a64)(const unsigned char* data, unsigned long length) = ov::scalar::Fnv1a64;
bool (*TrimRightBlanks)(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length) = ov::scalar::TrimRightBlanks;
bool (*TrimLeftBlanks)(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length) = ov::scalar::TrimLeftBlanks;
// Stays scalar in every family, while SetAvx2Kernels replaces TrimRightBlanks and TrimLeftBlanks
// above.
bool (*UnindentBlanks)(const char16_t* begin, const char16_t* end, char16_t* dst, long capacity, int32_t* length, int32_t width) = ov::scalar::UnindentBlanks;
// The seven sort slots hold one function each whatever the family: only SetScalarKernels writes
// them after start-up, and it stores the same functions again.
void (*SortLineStrW)(LINE_STR* first, LINE_STR* last, unsigned flags, const char16_t* locale) = ov::scalar::SortLineStrW;
void (*SortLineStr8F)(LINE_STR8_F* first, LINE_STR8_F* last, unsigned flags) = ov::scalar::SortLineStr8F;
void (*SortLineInt)(LINE_INT* first, LINE_INT* last, unsigned flags) = ov::scalar::SortLineInt;
void (*SortLineDbl)(LINE_DBL* first, LINE_DBL* last, unsigned flags) = ov::scalar::SortLineDbl;
void (*SortLineIPv4)(LINE_IPV4* first, LINE_IPV4* last, unsigned flags) = ov::scalar::SortLineIPv4;
void (*SortLineIPv6)(LINE_IPV6* first, LINE_IPV6* last, unsigned flags) = ov::scalar::SortLineIPv6;
void (*SortLineHash)(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, unsigned flags) = ov::scalar::SortLineHash;

namespace ov {
namespace {

// The family whose kernels the slots hold, not the one that was asked for. Scalar matches the
// slots' initialisers, so KernelSelection() is right even before a setter has run. Kernels picked
// through KernelSelection(), such as the Base64 and digit ones, follow this value, so it must
// never name a family the processor cannot run.
EKernelSelection g_eKernelSelection = EKernelSelection::Scalar;

#if defined(__x86_64__)
// The answers the selection needs, each one already combined from several processor bits. Both
// start false, so a test that cannot be made counts as a missing feature and leads to a lower
// table.
struct CCpuFeatures {
    bool bAvx2 = false;  // with BMI1, BMI2, LZCNT, POPCNT and OS-saved YMM state
    bool bSha = false;   // with SSSE3 and SSE4.1
};

// Reads three CPUID leaves (1, 7 and 0x80000001) and combines their bits. All of them write to the
// same a, b, c and d, so the bits of one leaf have to be copied out before the next is read.
CCpuFeatures ReadCpuFeatures()
{
    CCpuFeatures f;
    unsigned a, b, c, d;
    // Without leaf 1 nothing can be learned, and f goes back with both features false;
    // SetVectorKernelsUpTo then settles on SSE2, which needs no test because it is part of x86-64
    // itself.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return f;
    // These bits are in ECX of leaf 1. They are saved as bools now because the leaf 7 query below
    // overwrites c.
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19), popcnt = c & (1u << 23);
    const bool osxsave = c & (1u << 27), avx = c & (1u << 28);
    bool ymmSaved = false;
    // Both bits are needed before the register is read: xgetbv raises an invalid-opcode fault when
    // the operating system has not enabled XSAVE, and without AVX there is no YMM state to ask
    // about.
    if (osxsave && avx) {
        unsigned lo, hi;
        // Reads extended control register 0, chosen by the 0 in ECX, in which the operating system
        // states the register sets it saves on a task switch.
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // Bit 1 stands for XMM state and bit 2 for YMM state, and both must be set, hence the
        // comparison with 6 and not just a test for non-zero. With lo = 7, 7 & 6 is 6 and the test
        // passes; with lo = 3, 3 & 6 is 2 and AVX2 stays off, as YMM registers could lose their
        // upper halves on a task switch.
        ymmSaved = (lo & 6u) == 6u;
    }
    unsigned b7 = 0;
    // The highest basic leaf is checked first because a processor asked for a leaf above its
    // maximum may answer with the data of another leaf, whose bits would be misread as features.
    // When leaf 7 is missing b7 stays 0, which turns off AVX2, BMI1, BMI2 and SHA together.
    if (__get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        b7 = b;
    }
    bool lzcnt = false;
    // LZCNT is reported in the extended range of leaves, for which __get_cpuid makes its own check
    // of the maximum. It has to be tested by itself: a processor without it runs the same encoding
    // as BSR, which raises no fault but gives a different number.
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d))
        lzcnt = c & (1u << 5);
    const bool avx2 = b7 & (1u << 5), bmi1 = b7 & (1u << 3), bmi2 = b7 & (1u << 8);
    // One flag for the whole set, so code built for the AVX2 family may use any of these
    // instructions without a test of its own. A processor with AVX2 but lacking one of the others
    // gets the SSE2 table.
    f.bAvx2 = ymmSaved && avx2 && bmi1 && bmi2 && lzcnt && popcnt;
    // ymmSaved is left out on purpose: the SHA instructions and the SSSE3 and SSE4.1 ones beside
    // them work on XMM registers, so this can be true on a processor whose bAvx2 is false.
    f.bSha = (b7 & (1u << 29)) && ssse3 && sse41;
    return f;
}
#endif

// OV_KERNELS=scalar keeps the scalar table; sse2 stops at SSE2 even with AVX2 present.
EKernelSelection RequestedSelection()
{
    // Read anew at each call, so a change of the variable counts at the next SetVectorKernels().
    // The comparisons are exact: "SSE2" in capitals matches neither name.
    const char* env = std::getenv("OV_KERNELS");
    if (env && std::strcmp(env, "scalar") == 0)
        return EKernelSelection::Scalar;
    if (env && std::strcmp(env, "sse2") == 0)
        return EKernelSelection::Sse2;
    // An unset variable and any other value end here. Avx2 is an upper limit and no promise, since
    // SetVectorKernelsUpTo still checks the processor.
    return EKernelSelection::Avx2;
}

} // namespace

// Writes every slot, including those no vector setter touches, so it undoes any earlier selection.
// A slot left out here would keep its vector kernel after a switch back to scalar. The scan
// kernels installed through SetFastViewScanKernels are not slots of this table and stay as they
// are; SetVectorKernelsUpTo sets those on each of its paths.
void SetScalarKernels()
{
    ::MakeCapitalize = ov::scalar::MakeCapitalize;
    ::MakeUpperFast = ov::scalar::MakeUpperFast;
    ::BlendSc = ov::scalar::BlendSc;
    ::MakeLowerFast = ov::scalar::MakeLowerFast;
    ::FillSc = ov::scalar::FillSc;
    ::OrFont = ov::scalar::OrFont;
    ::MakeLowerParallelW = ov::scalar::MakeLowerFast;
    ::NextChar80OrAbove = ov::scalar::NextChar80OrAbove;
    ::NextCrLfA = ov::scalar::NextCrLfA;
    ::FindEachA = ov::scalar::FindEachA;
    ::NextCrLfNullA = ov::scalar::NextCrLfNullA;
    ::NextCrLfNullW = ov::scalar::NextCrLfNullW;
    ::NextCrLfNullW_BE = ov::scalar::NextCrLfNullW_BE;
    ::NextCrLfW = ov::scalar::NextCrLfW;
    ::NextCrLfW_BE = ov::scalar::NextCrLfW_BE;
    ::ReplaceAllNullW = ov::scalar::ReplaceAllNullW;
    ::ReplaceControlChars = ov::scalar::ReplaceControlChars;
    ::Utf16ToUtf8_unbound = ov::scalar::Utf16ToUtf8_unbound;
    ::Utf8ToUtf16Len = ov::scalar::Utf8ToUtf16Len;
    ::Utf8ToUtf16_fast = ov::scalar::Utf8ToUtf16_fast;
    ::Utf8ToUtf16_ReplaceNull = ov::scalar::Utf8ToUtf16_ReplaceNull;
    ::Utf8Utf32Len = ov::scalar::Utf8Utf32Len;
    ::Utf8Utf32Len_parallel = ov::scalar::Utf8Utf32Len;
    ::memchr_fast = ov::scalar::memchr_fast;
    ::memcpySwap = ov::scalar::memcpySwap;
    ::memcpySwap_parallel = ov::scalar::memcpySwap;
    ::memrchr2X = ov::scalar::memrchr2X;
    ::memset_parallel = ov::scalar::memset_parallel;
    ::wmemchr_fast = ov::scalar::wmemchr_fast;
    ::wmemrchr2X = ov::scalar::wmemrchr2X;
    ::FindCombining = ov::scalar::FindCombining;
    ::FindCombiningTab = ov::scalar::FindCombiningTab;
    ::memchr2 = ov::scalar::memchr2;
    ::memchr1str1 = ov::scalar::memchr1str1;
    ::wmemchr2 = ov::scalar::wmemchr2;
    ::wmemchr1str1 = ov::scalar::wmemchr1str1;
    ::wmemstr = ov::scalar::wmemstr;
    ::wmemstr_ic = ov::scalar::wmemstr_ic;
    ::wmemstr_bool = ov::scalar::wmemstr_bool;
    ::wmemstr_bool_ic = ov::scalar::wmemstr_bool_ic;
    ::CountCharW = ov::scalar::CountCharW;
    ::MatchMask2W = ov::scalar::MatchMask2W;
    ::AdjustSepPosSimple = ov::scalar::AdjustSepPosSimple;
    ::SkipStrCountW = ov::scalar::SkipStrCountW;
    ::ReplaceAllStrW = ov::scalar::ReplaceAllStrW;
    ::CountCharA = ov::scalar::CountCharA;
    ::CountCharQuotedA = ov::scalar::CountCharQuotedA;
    ::memstr_sbcs = ov::scalar::memstr_sbcs;
    ::memstr_sbcs_ic = ov::scalar::memstr_sbcs_ic;
    ::memstr_dbcs = ov::scalar::memstr_sbcs;
    ::memstr_dbcs_ic = ov::scalar::memstr_sbcs_ic;
    ::memstr_lf_sbcs = ov::scalar::memstr_lf_sbcs;
    ::memstr_lf_dbcs = ov::scalar::memstr_lf_sbcs;
    ::wmemstr_lf = ov::scalar::wmemstr_lf;
    ::memstr_lf_ic_sbcs = ov::scalar::memstr_lf_ic_sbcs;
    ::memstr_lf_ic_dbcs = ov::scalar::memstr_lf_ic_sbcs;
    ::wmemstr_lf_ic = ov::scalar::wmemstr_lf_ic;
    ::CountStrW = ov::scalar::CountStrW;
    ::CountStrW_ic = ov::scalar::CountStrW_ic;
    ::CountStr8 = ov::scalar::CountStr8;
    ::CountStr8_ic = ov::scalar::CountStr8_ic;
    ::wmemchr_times = ov::scalar::wmemchr_times;
    ::NextOutsideRange = ov::scalar::NextOutsideRange;
    ::memcpy_parallel = ov::scalar::memcpy_parallel;
    ::memmove_parallel = ov::scalar::memmove_parallel;
    ::CheckCrLfTypeA = ov::scalar::CheckCrLfTypeA;
    ::CountNLA = ov::scalar::CountNLA;
    ::CountNLW = ov::scalar::CountNLW;
    ::CountLinesCheckMax_parallel = ov::scalar::CountLinesCheckMax_parallel;
    ::CountLinesCheckMax = ov::scalar::CountLinesCheckMaxType;
    ::CheckNullCrLfTypeW = ov::scalar::CheckNullCrLfTypeW;
    ::CheckNullCrLfTypeW_BE = ov::scalar::CheckNullCrLfTypeW_BE;
    ::CheckNullCrLfTypeA = ov::scalar::CheckNullCrLfTypeA;
    ::CheckNullCrLfTypeUtf8A = ov::scalar::CheckNullCrLfTypeUtf8A;
    ::Utf16Utf32Len = ov::scalar::Utf16Utf32Len;
    ::GetOneColumnPosAdjust_TN = ov::scalar::GetOneColumnPosAdjust_TN;
    ::GetOneColumnPosAdjust_TAD = ov::scalar::GetOneColumnPosAdjust_TAD;
    ::GetOneColumnPos_TN = ov::scalar::GetOneColumnPos_TN;
    ::GetOneColumnPos_TAD = ov::scalar::GetOneColumnPos_TAD;
    ::ReadNextZone = ov::scalar::ReadNextZone;
    ::ReadNextZoneNormal = ov::scalar::ReadNextZoneNormal;
    ::CheckUtf8 = ov::scalar::CheckUtf8;
    ::CheckUtf8_parallel = ov::scalar::CheckUtf8;
    ::WideCharToMultiByteBinary = ov::scalar::WideCharToMultiByteBinary;
    ::WideCharToMultiByteAsciiSafe = ov::scalar::WideCharToMultiByteAsciiSafe;
    ::Utf16ToUtf8Len = ov::scalar::Utf16ToUtf8Len;
    ::MakeLowerFastU8 = ov::scalar::MakeLowerFastU8;
    ::MakeUpperFastU8 = ov::scalar::MakeUpperFastU8;
    ::sha256_DontCareByteOrder = ov::scalar::sha256_DontCareByteOrder;
    ::Fnv1a64 = ov::scalar::Fnv1a64;
    ::TrimRightBlanks = ov::scalar::TrimRightBlanks;
    ::TrimLeftBlanks = ov::scalar::TrimLeftBlanks;
    ::UnindentBlanks = ov::scalar::UnindentBlanks;
    // The sort kernels (ov::scalar::SortLine*, sort_slots.h) are defined with the sorts in
    // core/runtime/psort/.
    ::SortLineStrW = ov::scalar::SortLineStrW;
    ::SortLineStr8F = ov::scalar::SortLineStr8F;
    ::SortLineInt = ov::scalar::SortLineInt;
    ::SortLineDbl = ov::scalar::SortLineDbl;
    ::SortLineIPv4 = ov::scalar::SortLineIPv4;
    ::SortLineIPv6 = ov::scalar::SortLineIPv6;
    ::SortLineHash = ov::scalar::SortLineHash;
    // Stored after the slots, and overwritten by SetVectorKernelsUpTo once a vector table is in
    // place. Off x86-64 this value stands.
    g_eKernelSelection = EKernelSelection::Scalar;
}

#if defined(__x86_64__)
namespace {

// Replaces only the slots that have an SSE2 kernel and relies on SetScalarKernels having run just
// before. On its own it would leave AVX2 kernels of an earlier selection in slots such as
// memcpySwap or Fnv1a64. It does not record the family; the caller does.
void SetSse2Kernels()
{
    ::wmemchr_fast = ov::sse2::wmemchr_fast;
    ::memchr_fast = ov::sse2::memchr_fast;
    ::NextCrLfW = ov::sse2::NextCrLfW;
    ::NextCrLfA = ov::sse2::NextCrLfA;
    ::FindEachA = ov::sse2::FindEachA;
    ::CheckNullCrLfTypeA = ov::sse2::CheckNullCrLfTypeA;
    ::CheckNullCrLfTypeUtf8A = ov::sse2::CheckNullCrLfTypeUtf8A;
    ::Utf16ToUtf8_unbound = ov::sse2::Utf16ToUtf8_unbound;
    ::Utf8ToUtf16_fast = ov::sse2::Utf8ToUtf16_fast;
    ::Utf8ToUtf16Len = ov::sse2::Utf8ToUtf16Len;
    ::CheckUtf8 = ov::sse2::CheckUtf8;
    ::CheckUtf8_parallel = ov::sse2::CheckUtf8;
    ::NextCrLfNullA = ov::sse2::NextCrLfNullA;
    // The newline scan of the fast view keeps its kernels outside this table, so they are handed
    // over through a setter and have to be switched here along with the slots.
    SetFastViewScanKernels(ov::sse2::FastViewScanNewlines, nullptr);
    ::NextChar80OrAbove = ov::sse2::NextChar80OrAbove;
    ::CountCharW = ov::sse2::CountCharW;
    ::NextOutsideRange = ov::sse2::NextOutsideRange;
    ::MatchMask2W = ov::sse2::MatchMask2W;
    ::CountCharA = ov::sse2::CountCharA;
    ::CountCharQuotedA = ov::sse2::CountCharQuotedA;
    ::MakeUpperFast = ov::sse2::MakeUpperFast;
    ::MakeLowerFast = ov::sse2::MakeLowerFast;
    ::wmemstr = ov::sse2::wmemstr;
    ::wmemstr_ic = ov::sse2::wmemstr_ic;
    ::memstr_sbcs = ov::sse2::memstr_sbcs;
    ::memstr_sbcs_ic = ov::sse2::memstr_sbcs_ic;
    ::memstr_dbcs = ov::sse2::memstr_sbcs;
    ::memstr_dbcs_ic = ov::sse2::memstr_sbcs_ic;
}

// Runs straight after SetScalarKernels, not on top of SetSse2Kernels, so it has to store every
// slot the SSE2 setter stores. A kernel added to that setter alone would leave its slot scalar on
// the faster processors. Where the SSE2 kernel is wanted for AVX2 as well it is named here, as for
// wmemchr_fast. Call it only when bAvx2 is true, otherwise the first call through a slot may hit
// an illegal instruction.
void SetAvx2Kernels()
{
    ::wmemchr_fast = ov::sse2::wmemchr_fast;  // 32-byte steps gained nothing measurable here
    ::memchr_fast = ov::avx2::memchr_fast;
    ::NextCrLfW = ov::avx2::NextCrLfW;
    ::NextCrLfA = ov::avx2::NextCrLfA;
    ::FindEachA = ov::avx2::FindEachA;
    ::CheckNullCrLfTypeA = ov::avx2::CheckNullCrLfTypeA;
    ::CheckNullCrLfTypeUtf8A = ov::avx2::CheckNullCrLfTypeUtf8A;
    ::Utf16ToUtf8_unbound = ov::avx2::Utf16ToUtf8_unbound;
    ::Utf8ToUtf16_fast = ov::avx2::Utf8ToUtf16_fast;
    ::Utf8ToUtf16Len = ov::avx2::Utf8ToUtf16Len;
    ::CheckUtf8 = ov::avx2::CheckUtf8;
    ::CheckUtf8_parallel = ov::avx2::CheckUtf8;
    ::NextCrLfNullA = ov::avx2::NextCrLfNullA;
    // Must be set here too, since the SSE2 setter does not run on this path and the scan would
    // otherwise keep whatever an earlier selection gave it.
    SetFastViewScanKernels(ov::avx2::FastViewScanNewlines, nullptr);
    ::NextChar80OrAbove = ov::avx2::NextChar80OrAbove;
    ::CountCharW = ov::avx2::CountCharW;
    ::NextOutsideRange = ov::avx2::NextOutsideRange;
    ::MatchMask2W = ov::avx2::MatchMask2W;
    ::CountCharA = ov::avx2::CountCharA;
    ::CountCharQuotedA = ov::avx2::CountCharQuotedA;
    ::MakeUpperFast = ov::avx2::MakeUpperFast;
    ::MakeLowerFast = ov::avx2::MakeLowerFast;
    ::wmemstr = ov::avx2::wmemstr;
    ::wmemstr_ic = ov::avx2::wmemstr_ic;
    ::memstr_sbcs = ov::avx2::memstr_sbcs;
    ::memstr_sbcs_ic = ov::avx2::memstr_sbcs_ic;
    ::memstr_dbcs = ov::avx2::memstr_sbcs;
    ::memstr_dbcs_ic = ov::avx2::memstr_sbcs_ic;
    ::NextCrLfW_BE = ov::avx2::NextCrLfW_BE;
    ::NextCrLfNullW = ov::avx2::NextCrLfNullW;
    ::NextCrLfNullW_BE = ov::avx2::NextCrLfNullW_BE;
    ::memcpySwap = ov::avx2::memcpySwap;
    ::memcpySwap_parallel = ov::avx2::memcpySwap;
    ::Fnv1a64 = ov::avx2::Fnv1a64;
    ::TrimRightBlanks = ov::avx2::TrimRightBlanks;
    ::TrimLeftBlanks = ov::avx2::TrimLeftBlanks;
}

} // namespace
#endif

// The selection for normal start-up: the environment gives the upper limit and
// SetVectorKernelsUpTo does the rest.
bool SetVectorKernels()
{
    return SetVectorKernelsUpTo(RequestedSelection());
}

// Installs the best table the processor can run that is not above want, and may be called again to
// move up or down. The slots are plain pointers written one by one without a lock, so no other
// thread may call through them meanwhile. Asking for Avx2 on a processor without it gives Sse2 and
// still returns true; KernelSelection() tells what was installed.
bool SetVectorKernelsUpTo(EKernelSelection want)
{
    // Always the first step: the vector setters fill only part of the table, and this clears what
    // an earlier, higher selection left in the rest. Going from Avx2 to Sse2, for example,
    // TrimLeftBlanks gets its scalar kernel back here.
    SetScalarKernels();
    if (want == EKernelSelection::Scalar) {
        // SetScalarKernels does not reach the fast-view scan, so its kernels are taken out
        // separately. Returning now also keeps the SHA kernel out of a scalar selection.
        SetFastViewScanKernels(nullptr, nullptr);
        return true;
    }
#if defined(__x86_64__)
    // Read once per process, as the processor does not change; the language makes the
    // initialisation of a local static safe when several threads arrive together. It comes after
    // the scalar return, so a scalar selection executes no CPUID.
    static const CCpuFeatures cpu = ReadCpuFeatures();
    // Both halves matter: want keeps a request for Sse2 below AVX2 on a capable processor, and
    // bAvx2 keeps a request for Avx2 off a processor that cannot run it. Either way the family
    // recorded is the one whose setter ran.
    if (want == EKernelSelection::Avx2 && cpu.bAvx2) {
        SetAvx2Kernels();
        g_eKernelSelection = EKernelSelection::Avx2;
    } else {
        // No feature test is needed, since every x86-64 processor has SSE2.
        SetSse2Kernels();
        g_eKernelSelection = EKernelSelection::Sse2;
    }
    // Has to follow SetScalarKernels, which would put the scalar function back. It does not depend
    // on want beyond the scalar case, so a run with OV_KERNELS=sse2 uses the SHA instructions
    // where the processor has them.
    if (cpu.bSha)
        ::sha256_DontCareByteOrder = ov::shani::sha256_DontCareByteOrder;
#else
    // Other processors keep the scalar table from the first step whatever want was, and the
    // fast-view scan is brought in line with it.
    SetFastViewScanKernels(nullptr, nullptr);
#endif
    return true;
}

// Reports the family actually installed, so a caller that picks its own kernel by family gets one
// the processor can run. A kernel pointer picked from it earlier does not follow a later
// selection; ask again after a switch.
EKernelSelection KernelSelection()
{
    return g_eKernelSelection;
}

} // namespace ov
