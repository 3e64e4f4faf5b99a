#pragma once
// Searching a run of UTF-16 text with a compiled regular expression: the one routine through
// which the find kernels, the candidate-line pre-scan, the read filter and the structure
// finder turn a `CRegex` into match bounds, with the whole-word rule applied on top.

#include "core/runtime/platform/status.h"

#include <cstdint>

struct CRegex;

/// One search of regex over [text, textEnd) (textEnd null: up to the terminating NUL).
/// forward: the first acceptable match beginning at or after start and before the range end;
/// backward: the acceptable match beginning highest, at or after start.
/// The engine's subject begins at start when fromStart is set (else at text) and ends at the
/// limit when toLimit is set (else at textEnd); limit null means textEnd. The range end is the
/// subject end when endWithinLimit is set (matches must then end at or before the limit),
/// else the limit. The regex's whole-word flag rejects matches that do not stand alone.
/// Returns 1 with matchStart/matchEnd written and next at the match end (forward) or start
/// (backward); 0 with next at the limit (forward) or start (backward). Any out pointer null:
/// 0 at once, nothing written. The regex's subject start is set to the begin of the subject
/// the engine was last given (its groups count from there).
/// A subject longer than the engine's window (`ov::RegexWindowUnits`: the engine counts bytes
/// in 32 bits) is searched in slices that overlap by twice the expression's reach, with the
/// same answers as one search of the whole; an expression without a reach cannot search it:
/// 0, and *tooLong (when given) is set (it is cleared on every other answer).
int FindRegexInString(CRegex* regex, const char16_t* text, const char16_t* textEnd, bool forward,
                      const char16_t** matchStart, const char16_t** matchEnd, const char16_t** next,
                      bool fromStart, bool toLimit, const char16_t* start, const char16_t* limit,
                      bool endWithinLimit, bool* tooLong = nullptr);

namespace ov {

/// The status of a find or replace refused because a line is longer than the engine's window
/// while the expression has no bound on its matches (`RegexCanSearch` false).
inline constexpr HRESULT E_REGEX_LINE_TOO_LONG = E_TOO_LONG;

/// The most units one search of the engine is given (2^30 - 1; lower under a test).
int64_t RegexWindowUnits();
/// Test seam: the engine's window in units (0 or less: the engine's own).
void SetRegexWindowUnitsForTest(int64_t units);
/// False when a subject of units cannot be searched with regex: longer than the engine's
/// window while the expression has no reach (or one too long to slide by).
bool RegexCanSearch(const CRegex* regex, int64_t units);
/// An anchored match of regex at `at` in [first, last), given to the engine whole or, past its
/// window, as the slice around `at` the expression's reach covers. Returns the begin of the
/// subject the engine was given (the region's offsets count from it), null without a match
/// or when the text cannot be searched (`RegexCanSearch`).
const char16_t* RegexMatchAtInText(CRegex* regex, const char16_t* first, const char16_t* last, const char16_t* at);
/// `RegexSearch` forward from `from` over [first, last) (the leftmost match), past the
/// engine's window in slices as `FindRegexInString` does: the region's offsets count from the
/// regex's subject start. A text that cannot be searched answers null with *failed and
/// *tooLong set (each when given).
const char16_t* RegexSearchInText(CRegex& regex, const char16_t* first, const char16_t* last, const char16_t* from,
                                  bool* failed, bool* tooLong = nullptr);

}  // namespace ov

/// Short form: searches [rangeFirst, rangeEnd) of the subject [first, rangeEnd) (null range
/// bounds take first and end). Out pointers may be null here.
inline int FindRegexInString(CRegex* regex, const char16_t* first, const char16_t* end, bool forward,
                             const char16_t** matchStart, const char16_t** matchEnd, const char16_t** lastPos,
                             const char16_t* rangeFirst = nullptr, const char16_t* rangeEnd = nullptr)
{
    if (!regex || !first || end < first)
        return 0;
    const char16_t* ms = nullptr;
    const char16_t* me = nullptr;
    const char16_t* nx = nullptr;
    const char16_t* from = rangeFirst ? rangeFirst : first;
    if (!FindRegexInString(regex, first, end, forward, &ms, &me, &nx, false, true, from, rangeEnd ? rangeEnd : end,
                           false))
        return 0;
    if (matchStart)
        *matchStart = ms;
    if (matchEnd)
        *matchEnd = me;
    if (lastPos)
        *lastPos = me;
    return 1;
}
