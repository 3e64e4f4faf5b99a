#pragma once
// The scan-loop family `CDocCore::FindStringLogicalScan`: the helpers every loop shares
// (stepping over shown lines, mapping a match in a window to line and column) and the
// `extern template` rows that are the table of its instances. Every loop is the one walk
// `CScanFrame` (scan_frame_impl.h, whose comment lists what a match step gives) with its
// match step: plain (there), regular expression (scan_regex.cpp), fuzzy (scan_fuzzy.cpp),
// number range (scan_numrange.cpp).

#include "core/document/doc_core.h"

#include <atomic>

/// The line reached from line by n shown lines down (n > 0) or up (n < 0), passing lines
/// the filter hides, within [low, high): a step that would reach high or beyond stops at
/// high - 1 when that line is shown (or lies outside [1, line count]), else at the last
/// line reached; below low likewise at low. n = 0 returns line.
int64_t StepTextIndex(CDocCore* doc, int64_t line, int64_t n, int64_t low, int64_t high);
/// Sets found start and end from a match [matchStart, matchEnd) in a window that starts at
/// winStart on line first and joins j line ends whose offsets from winStart are table[0 ..
/// j - 1] (each the offset of the first unit of the next line): a window offset lies on
/// line first + the entries at or below it, at its offset less the largest such entry.
void SetFoundRange(const int64_t* table, const char16_t* winStart, const char16_t* matchStart,
                   const char16_t* matchEnd, int64_t first, CPointU& foundStart, CPointU& foundEnd, int64_t j);
/// The same for windows of shown lines: lines are counted with `StepTextIndex`.
void SetFoundRangeStepped(CDocCore* doc, const int64_t* table, const char16_t* winStart,
                          const char16_t* matchStart, const char16_t* matchEnd, int64_t first,
                          CPointU& foundStart, CPointU& foundEnd, int64_t j);

namespace ov::find_detail {
/// Test seam: the forward engine searches the backward regular-expression find over the
/// document has made in this process (they grow with the logarithm of a window's length).
extern std::atomic<int64_t> g_nPrevDocSearches;
}  // namespace ov::find_detail

/// Rows of the table: the plain-string loops over lines held in memory (match kind x
/// direction x filter x range x line ends = 32 instances, in scan_plain_mem.cpp).
#define OV_FIND_ROWS_BY_EOL(X, S, M, D, F, R) \
    X(S, M, D, F, R, Lines)                   \
    X(S, M, D, F, R, MultiLine)
#define OV_FIND_ROWS_BY_RANGE(X, S, M, D, F) \
    OV_FIND_ROWS_BY_EOL(X, S, M, D, F, Sel)  \
    OV_FIND_ROWS_BY_EOL(X, S, M, D, F, Doc)
#define OV_FIND_ROWS_BY_FILTER(X, S, M, D)     \
    OV_FIND_ROWS_BY_RANGE(X, S, M, D, Visible) \
    OV_FIND_ROWS_BY_RANGE(X, S, M, D, All)
#define OV_FIND_ROWS_BY_DIR(X, S, M)        \
    OV_FIND_ROWS_BY_FILTER(X, S, M, Next)   \
    OV_FIND_ROWS_BY_FILTER(X, S, M, Prev)
#define OV_FIND_PLAIN_MEM_ROWS(X)         \
    OV_FIND_ROWS_BY_DIR(X, Mem, Case)     \
    OV_FIND_ROWS_BY_DIR(X, Mem, NoCase)
/// The plain-string loops over lines read in place from UTF-16 and hexadecimal-view files
/// or kept in the temporary line file (scan_wide.cpp), and over byte-encoding files
/// (scan_byte.cpp): the same 32 members each, only the line access differs.
#define OV_FIND_PLAIN_WIDE_ROWS(X)         \
    OV_FIND_ROWS_BY_DIR(X, Wide, Case)     \
    OV_FIND_ROWS_BY_DIR(X, Wide, NoCase)
#define OV_FIND_PLAIN_BYTE_ROWS(X)         \
    OV_FIND_ROWS_BY_DIR(X, Byte, Case)     \
    OV_FIND_ROWS_BY_DIR(X, Byte, NoCase)
/// The regular-expression loops (16 instances per storage; the bodies in scan_regex.cpp,
/// the rows of lines in memory there too, the others in scan_wide.cpp and scan_byte.cpp).
#define OV_FIND_REGEX_MEM_ROWS(X) OV_FIND_ROWS_BY_DIR(X, Mem, Regex)
#define OV_FIND_REGEX_WIDE_ROWS(X) OV_FIND_ROWS_BY_DIR(X, Wide, Regex)
#define OV_FIND_REGEX_BYTE_ROWS(X) OV_FIND_ROWS_BY_DIR(X, Byte, Regex)
/// The fuzzy loops (16 instances per storage, all in scan_fuzzy.cpp).
#define OV_FIND_FUZZY_MEM_ROWS(X) OV_FIND_ROWS_BY_DIR(X, Mem, Fuzzy)
#define OV_FIND_FUZZY_WIDE_ROWS(X) OV_FIND_ROWS_BY_DIR(X, Wide, Fuzzy)
#define OV_FIND_FUZZY_BYTE_ROWS(X) OV_FIND_ROWS_BY_DIR(X, Byte, Fuzzy)

/// Rows of the number-range loops (direction x filter x range = 8 instances per storage,
/// all in scan_numrange.cpp, explicit specializations of their own frame).
#define OV_FIND_NUMRANGE_ROWS_BY_FILTER(X, S, D)     \
    X(S, NumRange, D, Visible, Sel, Lines)          \
    X(S, NumRange, D, Visible, Doc, Lines)          \
    X(S, NumRange, D, All, Sel, Lines)              \
    X(S, NumRange, D, All, Doc, Lines)
#define OV_FIND_NUMRANGE_ROWS(X, S)                \
    OV_FIND_NUMRANGE_ROWS_BY_FILTER(X, S, Next)    \
    OV_FIND_NUMRANGE_ROWS_BY_FILTER(X, S, Prev)
#define OV_FIND_NUMRANGE_MEM_ROWS(X) OV_FIND_NUMRANGE_ROWS(X, Mem)
#define OV_FIND_NUMRANGE_WIDE_ROWS(X) OV_FIND_NUMRANGE_ROWS(X, Wide)
#define OV_FIND_NUMRANGE_BYTE_ROWS(X) OV_FIND_NUMRANGE_ROWS(X, Byte)

#define OV_FIND_SCAN_SPECIALIZED(S, M, D, F, R, E)                                                     \
    template <>                                                                                         \
    ov::HRESULT CDocCore::FindStringLogicalScan<EFindStorage::S, EFindMatch::M, EFindDir::D,           \
                                                EFindFilter::F, EFindRange::R, EFindEol::E>(           \
        const CFindScanArgs&);
OV_FIND_NUMRANGE_MEM_ROWS(OV_FIND_SCAN_SPECIALIZED)
OV_FIND_NUMRANGE_WIDE_ROWS(OV_FIND_SCAN_SPECIALIZED)
OV_FIND_NUMRANGE_BYTE_ROWS(OV_FIND_SCAN_SPECIALIZED)
#undef OV_FIND_SCAN_SPECIALIZED

#define OV_FIND_SCAN_EXTERN(S, M, D, F, R, E)                                                             \
    extern template ov::HRESULT CDocCore::FindStringLogicalScan<EFindStorage::S, EFindMatch::M, EFindDir::D, \
                                                                EFindFilter::F, EFindRange::R, EFindEol::E>( \
        const CFindScanArgs&);
OV_FIND_PLAIN_MEM_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_PLAIN_WIDE_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_PLAIN_BYTE_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_REGEX_MEM_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_REGEX_WIDE_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_REGEX_BYTE_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_FUZZY_MEM_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_FUZZY_WIDE_ROWS(OV_FIND_SCAN_EXTERN)
OV_FIND_FUZZY_BYTE_ROWS(OV_FIND_SCAN_EXTERN)
#undef OV_FIND_SCAN_EXTERN
