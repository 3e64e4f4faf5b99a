#pragma once
// The refusal, before an operation changes anything, of lines too long for its regular
// expressions: a line longer than the engine's window cannot be searched with an expression
// whose matches have no bound, so the operation is refused in words, not answered "none".

#include "core/runtime/platform/status.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDocCore;
struct CRegex;
struct CSel;

namespace ov {

/// Whether regex (compiled; null passes) cannot search a line longer than window units: its
/// matches have no bound (`RegexCanSearch`).
bool RegexRefusesLinesPast(const CRegex* regex, int64_t window);

/// The length in units of the longest of the lines [first, end) of doc (clipped to its
/// lines; 0 for none). With stopAbove the walk ends at the first line longer than that and
/// answers its length, so `LongestLineUnits(doc, first, end, window) > window` tells whether
/// a line is past the window without reading the lines after it. Takes the line array's lock.
int64_t LongestLineUnits(CDocCore& doc, int64_t first, int64_t end, int64_t stopAbove = INT64_MAX);

/// The lines [first, end) of doc that hold a unit of the stream from a to b (either order):
/// a stream ending at column 0 of a line below its start holds nothing of that line, and one
/// starting at or past the end of a line above its end holds only that line's break. A
/// stream within one line holds that line (even when empty: an empty match there is looked
/// for). Positions past the lines are clipped. With keepStartLine (an expression whose
/// matches may span lines: one may begin at the start line's break and run on) the start
/// line is held even when the stream starts at its end.
void LinesHoldingStream(CDocCore& doc, int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t& first, int64_t& end,
                        bool keepStartLine = false);

/// `E_REGEX_LINE_TOO_LONG` when one of the lines [first, end) of doc is longer than the
/// engine's window while one of regexes (null ones passed over) has no bound on its matches
/// (`RegexRefusesLinesPast`); else 0. The lines are read only when such an expression is
/// there. The expressions are regexes[0, count); nothing is allocated.
HRESULT RefuseRegexLinesTooLong(CDocCore& doc, const CRegex* const* regexes, size_t count, int64_t first, int64_t end);
inline HRESULT RefuseRegexLinesTooLong(CDocCore& doc, const std::vector<CRegex*>& regexes, int64_t first, int64_t end)
{
    return RefuseRegexLinesTooLong(doc, regexes.data(), regexes.size(), first, end);
}

/// `RefuseRegexLinesTooLong` over the lines each of sels holds (`LinesHoldingStream`, with
/// keepStartLine): the first refusal, else 0.
HRESULT RefuseSelsLinesTooLong(CDocCore& doc, const CRegex* const* regexes, size_t count,
                               const std::vector<CSel>& sels, bool keepStartLine);

}  // namespace ov
