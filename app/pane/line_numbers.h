#pragma once
// The gutter's line numbers: the text of one number (grouped digits as the options say)
// and the labels of the visible rows (a wrapped line's continuation rows have none).

#include <cstdint>
#include <string>
#include <vector>

class CDocCore;

/// How the gutter formats numbers: a separator every grouping digits from the right
/// (below 3: none).
struct CLineNumberFormat {
    int32_t grouping = 0;
    char16_t separator = u' ';
};

/// The options "LineNumGroupingDec" and "LineNumSepDec" (first character, a space when empty).
CLineNumberFormat OVLineNumberFormatFromOptions();

/// The text of line index (from 0) as the gutter shows it: index + 1 in decimal, grouped.
std::u16string OVLineNumberAttributedString(int64_t index, const CLineNumberFormat& format);

/// Columns of the widest number of a document whose numbers go up to largest (at least 3,
/// so the gutter does not jump while a short file grows).
int32_t OVGutterColumns(int64_t largest, const CLineNumberFormat& format);

/// One row's label: the number's text, empty for a continuation row of a wrapped line.
struct CGutterLabel {
    int64_t viewLine = 0;
    int64_t line = 0;  ///< the logical line (or the view line when view lines are numbered)
    std::u16string text;
};

/// The labels of view lines [first, end). With viewLines every row is numbered by its view
/// line, else a row that begins a logical line gets the line's number.
std::vector<CGutterLabel> OVGutterLabels(CDocCore& doc, int64_t first, int64_t end, bool viewLines,
                                         const CLineNumberFormat& format);

/// The largest number the gutter shows for the document.
int64_t OVLargestLineNumber(const CDocCore& doc, bool viewLines);
