#pragma once
// Typed sorting of string lists: the host hooks that sort or de-duplicate a
// list of NUL-terminated UTF-16 strings by a sort type held in the flags,
// and the hooks around the sort date format.

#include "core/runtime/memory/buf.h"
#include "core/runtime/memory/private_heap.h"

#include <cstdint>
#include <vector>

class CNumRange;
struct HASH_INFO256_COUNT;

/// Flag bits of the list sorts besides the key-sort options.
constexpr unsigned SortListIgnoreCase = 0x1;
constexpr unsigned SortListByType = 0x04000000;
constexpr unsigned SortListRemoveDuplicates = 0x08000000;
constexpr unsigned SortListDisplayWidth = 0x10000000;
constexpr unsigned SortListNumberAnywhere = 0x20000000;
constexpr unsigned SortListTypeMask = 0x4078E000;

/// Sort types (flags & `SortListTypeMask`).
enum : unsigned {
    SortTypeText = 0,
    SortTypeIPv6 = 0x2000,
    SortTypeIPv4 = 0x4000,
    SortTypeReverse = 0x6000,
    SortTypeRandom = 0x8000,
    SortTypeDate = 0x80000,
    SortTypeWords = 0x100000,
    SortTypeOccurrences = 0x200000,
    SortTypeLength = 0x400000,
    SortTypeNumber = 0x40000000,
};

/// Scratch buffer of the key records and the heap of lower-case key copies;
/// both belong to the caller and are reused across calls.
using CSortKeyBuf = CBuf<char, unsigned long, false, false>;
using CSortTextHeap = CMyHeap<char16_t, 4u, 16ul>;

/// Sorts (bit 26, by the sort type) and/or removes duplicate strings (bit
/// 27) of `input`; `result` receives the input positions in the final order
/// (empty when neither bit is set). With 0 or 1 strings the result is the
/// input order. `heap` is created when null and then belongs to the caller.
/// Dates are read with `range` when given, else with `dateLocale`. Runs
/// inside the caller's out-of-memory scope.
void SortSplitIndexHost(std::vector<int>& result, const std::vector<const char16_t*>& input, unsigned flags,
                        const char16_t* locale, CSortKeyBuf& buffer, CSortTextHeap*& heap,
                        const char16_t* dateLocale, const CNumRange* range);

/// `SortSplitIndexHost` returning the input pointers in the final order.
void SortSplitStringsHost(std::vector<const char16_t*>& result, const std::vector<const char16_t*>& input,
                          unsigned flags, const char16_t* locale, CSortKeyBuf& buffer, CSortTextHeap*& heap,
                          const char16_t* dateLocale, const CNumRange* range);

/// The range of the host's sort date format, or null when none is set or it
/// does not parse. Free it with `DeleteNumRange`.
CNumRange* CreateSortDateFormat();

/// Destroys a range (null accepted).
void DeleteNumRange(CNumRange* range);

/// The OLE date of the first date the range's format finds in the text, or
/// the lowest double when there is none.
double GetLineDateByNumRangeHost(const char16_t* text, int length, const CNumRange* range);

/// Sorting needs no lock: the token 1, and a release that does nothing.
void* SortLockAcquire(bool wait);
void SortLockRelease(void* token);

/// On records sorted by their 256-bit hash, replaces the first hash word of every record by
/// the length of its run of records with all four hash words equal. Returns 0.
int CountHashRuns(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last);
