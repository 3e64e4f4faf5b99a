#pragma once
// The ranged matchers every replace driver calls for a line searched only inside a range
// (a selection's first or last line, a box column span, a separated-values column range,
// one selection of a multi-selection): plain text matching case or not, number ranges,
// fuzzy patterns and regular expressions.

#include "core/document/replace/line/line_args.h"

#include <cstdint>

/// The range of every ranged routine: from the start position to the range bound (`pBound`;
/// -1 or a bound past the line: the line end); a start of -1 counts the bound back from
/// the line end (-1 or past the line: the whole line). A start past the line, or a range
/// ending before its start, answers 0. A range end inside a surrogate pair is narrowed to
/// the pair's start and a start inside one moved past it. The matchers and extractors leave
/// the bound as they found it.
///
/// Inside the range they find and record exactly as the whole-line matchers (line_find.h):
/// the same candidates, whole-word test against the whole line, recording and cells; the
/// plain matchers answer 0 for a range narrower than the find text, the fuzzy ones for a
/// range narrower than the shortest match. A backward number search keeps to matches that
/// start inside the range.
int32_t RangedFindInLineMatchCase(const CLineArgs& a);
int32_t RangedFindInLineIgnoreCase(const CLineArgs& a);
int32_t RangedFindInLineNumRange(const CLineArgs& a);
int32_t RangedFindInLineFuzzy(const CLineArgs& a);
int32_t RangedFindAllInLineMatchCase(const CLineArgs& a);
int32_t RangedFindAllInLineIgnoreCase(const CLineArgs& a);
int32_t RangedFindAllInLineNumRange(const CLineArgs& a);
int32_t RangedFindAllInLineFuzzy(const CLineArgs& a);

/// Regular expressions through the replace context (`pCtx`; its pattern, or `pRegex` when
/// given), the match loop running the Collect step: the range start is the subject's start
/// when it is column 0 or with bit 57, the range end its end when it is the line end or with
/// bit 58; bits 3 and 55 together search the whole subject; bit 61 runs the pattern over the
/// lower-cased line. The first-match routine reports the first match of the range in text
/// order whatever bit 0 says. A line without the context's required literal answers 0
/// before the pattern runs; no context or pattern, a failed step or an engine that gave up
/// answers -1.
int32_t RangedFindInLineRegex(const CLineArgs& a);
int32_t RangedFindAllInLineRegex(const CLineArgs& a);
