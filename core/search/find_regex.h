#pragma once
// Searching a UTF-16 range with a compiled regular expression.

#include <cstdint>

struct CRegex;

/// Searches [first, end) with regex (the whole range is the subject; `^` and `$` anchor at
/// its ends). forward true searches from first, else the last match before end. Returns 1
/// with the match bounds in matchStart/matchEnd (and lastPos at the match end), else 0.
/// rangeFirst/rangeEnd null take first/end.
int FindRegexInString(CRegex* regex, const char16_t* first, const char16_t* end, bool forward,
                      const char16_t** matchStart, const char16_t** matchEnd, const char16_t** lastPos,
                      const char16_t* rangeFirst = nullptr, const char16_t* rangeEnd = nullptr);
