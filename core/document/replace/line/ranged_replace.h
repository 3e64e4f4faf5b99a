#pragma once
// The ranged rewriters every replace driver calls for a line rewritten only inside a range:
// every match of the range, or only the next one, for plain text matching case or not,
// number ranges, fuzzy patterns and regular expressions.

#include "core/document/replace/line/line_args.h"

#include <cstdint>

/// The range as for the ranged matchers (ranged_find.h); the matches as those matchers find
/// them. The output, records and failures are those of the whole-line rewriters
/// (line_replace.h): the whole rewritten line in `pOut`, its length in the line-length cell,
/// one undo record per replacement (one per line for regular expressions); -1 with nothing
/// written and the undo list as at entry (a replacement that cannot be built, a line past
/// the longest line, a failed step). The range bound, once -1 or a bound past the line is
/// taken as the line length, moves by the length change, so that it marks the same place of
/// the text; with nothing replaced it keeps its entry value.

/// Every match of the range, going forward: the number of replacements.
int32_t RangedReplaceInLineMatchCase(const CLineArgs& a);
int32_t RangedReplaceInLineIgnoreCase(const CLineArgs& a);
int32_t RangedReplaceInLineNumRange(const CLineArgs& a);
int32_t RangedReplaceInLineFuzzy(const CLineArgs& a);
int32_t RangedReplaceInLineRegex(const CLineArgs& a);

/// The next match of the range in the search direction (bit 0; regular expressions: the
/// first of the range in text order): 1 with the replaced match's old columns in the
/// match cells, 0 for none, or -1.
int32_t RangedReplaceNextInLineMatchCase(const CLineArgs& a);
int32_t RangedReplaceNextInLineIgnoreCase(const CLineArgs& a);
int32_t RangedReplaceNextInLineNumRange(const CLineArgs& a);
int32_t RangedReplaceNextInLineFuzzy(const CLineArgs& a);
int32_t RangedReplaceNextInLineRegex(const CLineArgs& a);
