#pragma once
// Searching a run of UTF-16 text with a compiled regular expression: the one routine through
// which the find kernels, the candidate-line pre-scan, the read filter and the structure
// finder turn a `CRegex` into match bounds, with the whole-word rule applied on top.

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
/// (backward); 0 with next at the limit (forward) or start (backward), also for a subject of
/// 2^30 units or more (the engine counts bytes in 32 bits). Any out pointer null:
/// 0 at once, nothing written. The regex's subject start is set to the subject begin.
int FindRegexInString(CRegex* regex, const char16_t* text, const char16_t* textEnd, bool forward,
                      const char16_t** matchStart, const char16_t** matchEnd, const char16_t** next,
                      bool fromStart, bool toLimit, const char16_t* start, const char16_t* limit,
                      bool endWithinLimit);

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
