#pragma once
// The sort option bits shared by the locale comparison, the key sorts and the
// list sorts; scripts see the same values as the constants beginning ovSort.

#include <cstdint>

namespace ov {

constexpr uint32_t ovSortIgnoreCase = 0x1;
constexpr uint32_t ovSortIgnoreNonSpace = 0x2;
constexpr uint32_t ovSortIgnoreSymbols = 0x4;
constexpr uint32_t ovSortDigitsAsNumbers = 0x8;
constexpr uint32_t ovSortDigitGrouping = 0x40;
constexpr uint32_t ovSortRemoveEmpty = 0x200;
constexpr uint32_t ovSortGroupIdentical = 0x400;
constexpr uint32_t ovSortStringSort = 0x1000;
constexpr uint32_t ovSortIgnoreKanaType = 0x10000;
constexpr uint32_t ovSortIgnoreWidth = 0x20000;
constexpr uint32_t ovSortSelectionOnly = 0x40000;
constexpr uint32_t ovSortUnquoteCells = 0x800000;
constexpr uint32_t ovSortBinaryComparison = 0x1000000;
constexpr uint32_t ovSortStable = 0x2000000;
constexpr uint32_t ovSortLengthView = 0x10000000;
constexpr uint32_t ovSortIgnorePrefix = 0x20000000;
/// Read by the key-sort kernels: set for ascending order, clear for descending.
constexpr uint32_t SortAscendingBit = 0x80000000u;

/// The bits `ov::CompareLocale` reads; every other bit is ignored there.
constexpr uint32_t CompareLocaleFlagsMask = 0x3100F;

}  // namespace ov
