#pragma once
// The one per-line entry of the line filter and other callers that test or rewrite a range
// of one line in whatever match mode the find flags choose.

#include "core/document/replace/line/line_args.h"
#include "core/document/replace/line/regex_steps.h"

#include <cstdint>

/// Runs over the range [start, bound) of one line (the range rules of ranged_find.h) the
/// ranged routine the find flags choose: a number range (bit 44 with `pNumRange`), a
/// regular expression (bit 8, through the replace context `pCtx` of type
/// `CLineMatchParam` and the compiled `pRegex`), a fuzzy pattern (bit 48, `pFuzzy`), or
/// plain text matching case (bit 1) or not; bit 6 asks for whole words. With an output
/// buffer (`pOut`) it rewrites every match of the range (ranged_replace.h); without one it
/// finds: the first match going forward when the context asks for one hit per line
/// (`m_bFirstMatchOnly`) or there is no context, else every match (ranged_find.h). For a
/// regular expression bits 57 and 58 make the range's ends the subject's ends (so that its
/// anchors match there) and bit 61 runs it over the lower-cased line.
///
/// Answers below 0 on failure (a mode whose pattern or context is missing, a replacement
/// that cannot be built, a failed step), 0 when nothing in the range matches, and above 0
/// (the matches or replacements) when something does. Memory that runs out escapes to the
/// caller's out-of-memory scope.
int32_t ReplaceInLineText(const CLineArgs& a);
