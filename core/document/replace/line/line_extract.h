#pragma once
// The whole-line extractors every replace driver calls: plain text matching case or not,
// number ranges and fuzzy patterns. Each finds matches as its matcher does and writes what
// the extraction target's kind asks for.

#include "core/document/replace/line/line_args.h"

#include <cstdint>

/// Each extractor searches exactly as the whole-line matcher of its mode (line_find.h),
/// records every match it takes as that matcher does, and writes into the extraction
/// target (`pExtract`; null: nothing is written) by its kind: 7 the replacement built from
/// the template (`MakeRegexReplaceString` with the matched text, its column, the line, the
/// date of a number match and the replace context's column, -1 without a context), written
/// split at its line ends; 3 the matched text with the line's line end (the target's
/// `m_nLastLineEnd` for its `m_pLastLine`); any other kind nothing, the match still counts.
/// A replacement that cannot be built, or a write the target refuses, ends the routine
/// with -1 at once; what was written and recorded before stays.
///
/// The first-match extractors (the direction by bit 0) answer 1 with the match's columns in
/// the match cells, 0 for none, or -1.
int32_t ExtractInLineIgnoreCase(const CLineArgs& a);
int32_t ExtractInLineMatchCase(const CLineArgs& a);
int32_t ExtractInLineNumRange(const CLineArgs& a);
int32_t ExtractInLineFuzzy(const CLineArgs& a);

/// The every-match extractors go forward and answer the number of matches, or -1.
int32_t ExtractAllInLineIgnoreCase(const CLineArgs& a);
int32_t ExtractAllInLineMatchCase(const CLineArgs& a);
int32_t ExtractAllInLineNumRange(const CLineArgs& a);
int32_t ExtractAllInLineFuzzy(const CLineArgs& a);
