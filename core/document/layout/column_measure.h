#pragma once
// Widths of text in columns of narrow cells: the string measures (split over the worker
// pool for very long strings), the line measures with tab stops and cells, and the column
// kernels that tell how many units of a line fit a width in columns.

#include <cstdint>

class CDocCore;
struct CStrLine;

/// Width in cells of [begin, end): clusters (true) or single units (false); strings of
/// 262,144 units or more are split over the worker pool.
template <bool TCluster>
int GetStringWidth(const char16_t* begin, const char16_t* end);
/// The same on the calling thread.
template <bool TCluster>
int GetStringWidthNormal(const char16_t* begin, const char16_t* end);
/// The body of one part of a split measure; the context is ignored.
template <bool TCluster>
int AsyncThreadGetStringWidthNormal(const char16_t* begin, const char16_t* end, void* context);
/// Width in cells of the first column units of a line's text of length units (each column
/// beyond the end counts 1), with tab stops and cells; line -1 for text that is no line.
template <bool TCluster>
int GetTextWidth(CDocCore* doc, const char16_t* text, int32_t length, int32_t column, int64_t line);

/// GetTextWidth of a line in a separated-values mode as the two parts it sums: the cell
/// whose column start it adds (-1: no separator passed) and the cells since (the part the
/// column widths do not change). False outside a mode and in a Markdown table.
template <bool TCluster>
bool GetTextWidthParts(CDocCore* doc, const char16_t* text, int32_t length, int32_t column, int64_t line,
                       int32_t& startCell, int64_t& since);

extern template int GetStringWidth<true>(const char16_t*, const char16_t*);
extern template int GetStringWidth<false>(const char16_t*, const char16_t*);
extern template int GetStringWidthNormal<true>(const char16_t*, const char16_t*);
extern template int GetStringWidthNormal<false>(const char16_t*, const char16_t*);
extern template int GetTextWidth<true>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t);
extern template int GetTextWidth<false>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t);
extern template bool GetTextWidthParts<true>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t, int32_t&,
                                             int64_t&);
extern template bool GetTextWidthParts<false>(CDocCore*, const char16_t*, int32_t, int32_t, int64_t, int32_t&,
                                              int64_t&);

/// True unless the line is known to hold no tab.
bool LineMayHaveTab(const CDocCore* doc, int64_t line);
/// True unless the line is known to hold only units below U+0300.
bool LineNeedsClusterWidth(const CDocCore* doc, int64_t line);

/// Column kernels: the number of units of the text [text, end) that belong to the row that
/// ends at column limit, counting from column startCol; a U+0000 unit inside is a character
/// of one cell like any other (the text ends at end only). Flags bit 0 stops at the limit in
/// cells whatever the cell overflow; bit 1 keeps the character that straddles the limit.
/// remain (may be null) receives the columns left when the text ended first, else 0.
/// A character that starts at or beyond the limit never joins the row, supplementary
/// characters included; only zero-width continuations (marks, selectors) may.
int64_t NextRetPosUnicode(CDocCore* doc, const char16_t* text, const char16_t* end, int32_t limit, uint32_t flags, int32_t* remain,
                          int32_t startCol, int64_t line);
/// The same for text whose every unit is a whole character.
int64_t NextRetPosFixed(CDocCore* doc, const char16_t* text, const char16_t* end, int32_t limit, uint32_t flags, int32_t* remain,
                        int32_t startCol, int64_t line);
