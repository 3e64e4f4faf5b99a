#pragma once
// The ranged extractors every replace driver calls for a line extracted only inside a
// range: the first match or every match, for plain text matching case or not, number
// ranges, fuzzy patterns and regular expressions.

#include "core/document/replace/line/line_args.h"

#include <cstdint>

/// The range as for the ranged matchers (ranged_find.h), the matches as they find them, the
/// writes and failures as the whole-line extractors (line_extract.h): -1 at once for a
/// replacement that cannot be built or a write the target refuses. The bound is never
/// changed. The first-match extractors answer 1 with the match's columns in the match
/// cells (regular expressions: the first match of the range in text order); the
/// every-match ones the count.
int32_t RangedExtractInLineMatchCase(const CLineArgs& a);
int32_t RangedExtractInLineIgnoreCase(const CLineArgs& a);
int32_t RangedExtractInLineNumRange(const CLineArgs& a);
int32_t RangedExtractInLineFuzzy(const CLineArgs& a);
int32_t RangedExtractAllInLineMatchCase(const CLineArgs& a);
int32_t RangedExtractAllInLineIgnoreCase(const CLineArgs& a);
int32_t RangedExtractAllInLineNumRange(const CLineArgs& a);
int32_t RangedExtractAllInLineFuzzy(const CLineArgs& a);

/// Regular expressions through the replace context, the match loop running the Extract
/// step (kind 7 the replacement, expanded when the template has references; kind 3 the
/// matched text; other kinds only count).
int32_t RangedExtractInLineRegex(const CLineArgs& a);
int32_t RangedExtractAllInLineRegex(const CLineArgs& a);
