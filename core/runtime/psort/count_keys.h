#pragma once
// The count keys of the typed sorts over a UTF-16 key text: the number of words, the
// display width by character clusters or by code units, and the edit distance to a
// reference text. Pure functions over (text, length); shared by the document sort and the
// large-file sorter.

#include <atomic>
#include <cstdint>

/// The number of maximal runs of units of one word type (`g_abBasicWordType`), runs of
/// type 1 (separators) left out.
int32_t CountWordRuns(const char16_t* text, int32_t length);

/// The display width, one character cluster at a time: each cluster counts the width of
/// its base (1 at or below U+00A0, a surrogate pair by its code point, else
/// `g_abCharWidth`); one variation selector, a conjoining jamo sequence (with
/// `g_bHangulJamo`) and the marks of category Mn and Mc after it join without width.
int32_t MeasureClusterWidth(const char16_t* text, int32_t length);

/// The display width, one code unit at a time (1 at or below U+00A0, else
/// `g_abCharWidth`); nothing joins.
int32_t MeasureUnitWidth(const char16_t* text, int32_t length);

/// The Levenshtein distance (unit costs, raw UTF-16 units) between a and b, over two rows
/// of the shorter length plus one. The stop flag (may be null) is tested every 2^20 cells;
/// when it is set the distance is abandoned: stopped becomes true and the result is 0.
/// Raises out of memory when the rows cannot be had.
int32_t SortEditDistance(const char16_t* a, int32_t n, const char16_t* b, int32_t m, const std::atomic<bool>* stop,
                         bool& stopped);

/// Cells of the edit-distance table between two tests of the stop flag.
inline constexpr int64_t EditDistanceStopCells = int64_t(1) << 20;
