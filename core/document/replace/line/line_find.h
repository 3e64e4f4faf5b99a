#pragma once
// The whole-line matchers every replace driver calls: plain text matching case or not
// (with whole words), number ranges and fuzzy patterns. Each searches one line's text,
// records what it finds and answers how many matches it found.

#include "core/document/replace/line/line_args.h"

#include <cstdint>

/// Each matcher takes the per-line block and records every match it reports the ways the
/// find flags choose: a replacement record (bit 56: into `pInfos`, its text copied into
/// `pHeap`, the replacement of the given length; number ranges build it from the
/// template), a selection record (bit 21, into `pRanges`) and the line's found mark (bit
/// 50, on `pLine`). A list passed as null is skipped. They read the text, its length, the
/// start position and the flags: bit 0 forward (the find-in-line matchers search backward
/// without it; the find-all matchers always go forward), bit 6 whole words (by word type:
/// a match needs a delimiter or the line's end on each side, inside or outside it). A
/// search steps one character at a time, a surrogate pair as one. Re-entrant; they touch
/// only the caller's lists, heap and cells and the flag byte of the line.
///
/// The find-in-line matchers answer 1 with the match written to the match-start and
/// match-end cells, or 0 (the cells untouched): forward the first match at or after the
/// start, backward the last one of the line from the start on. An empty find text matches
/// at once, with length 0, at the start (forward) or the line's end (backward).
int32_t FindInLineIgnoreCase(const CLineArgs& a);
int32_t FindInLineMatchCase(const CLineArgs& a);

/// The find-all matchers answer the number of matches, going forward from the start, a
/// match never overlapping the one before (the next candidate is the match's end). An
/// empty find text answers 0 at once. They never write the match cells.
int32_t FindAllInLineIgnoreCase(const CLineArgs& a);
int32_t FindAllInLineMatchCase(const CLineArgs& a);

/// Number ranges (`pNumRange`): numbers, addresses or dates of the range's kind in the line.
/// Forward from the start (the next search one character after a match's end), or, for
/// the find-in-line matcher without bit 0, the last one of the whole line. The range bound
/// holds the line length during the call and its entry value after it. With bit 56 the
/// replacement is built from the template (`pReplace`, with the replace context's column
/// or -1); one that cannot be built answers -1 (records of earlier matches stay).
int32_t FindInLineNumRange(const CLineArgs& a);
int32_t FindAllInLineNumRange(const CLineArgs& a);

/// Fuzzy patterns (`pFuzzy`, prepared by `g_HostFuzzy`): the line treated as the fuzzy
/// settings say and lower-cased into `pLower` (or a buffer of the call) unless bit 1 asks
/// for case, searched with `FuzzyCheckLine` (forward) or `FuzzyFindInSpan` (backward),
/// every match mapped back to the line's own units. Under whole words every match passes
/// the full word test on the searched text, the first and every later one alike. The
/// replacement of a record is taken literally. The range bound holds the line length during
/// the call and its entry value after it.
int32_t FindInLineFuzzy(const CLineArgs& a);
int32_t FindAllInLineFuzzy(const CLineArgs& a);
