#pragma once
// The whole-line rewriters every replace driver calls: plain text with word checks
// (matching case or not), the counting rewriters without word checks, number ranges,
// fuzzy patterns and regular expressions. Each builds the rewritten line in the output
// buffer and appends one undo record per replacement to the thread's list.

#include "core/document/replace/line/line_args.h"

#include <cstdint>

/// The rewriters answer the number of replacements and leave the whole rewritten line in
/// `pOut` (capacity grown as needed), its length in the line-length cell and the range
/// bound. 0: nothing replaced, the buffer's contents undefined, the line-length cell
/// unchanged and the bound at its entry value. -1: the line cannot be rewritten (a
/// replacement that cannot be built, or a new line longer than the document's longest line,
/// `CReplaceTuning::m_nMaxLineLength`, the need counted in 64 bits); nothing is written,
/// no undo record of the line is kept, and the caller stores nothing (its pass ends with
/// 0x80004005). An empty find text answers 0 at once.
///
/// Undo records (`pHistory`, through `AppendReplaceRecord`): none when the list is null,
/// the document's undo is off (`m_bHistoryOff`) or given up (`m_bDiscardUndo`), or, in the
/// plain and fuzzy rewriters, when bit 0 of the line-break byte is set. A record spans the
/// replacement in the rewritten line and keeps the replaced text, left out when it equals
/// the find text unit for unit; its revision is 0x7FFFFFFF for a line already modified,
/// else the document's. The list giving up (its limit, memory) stops the records, never
/// the rewrite.

/// Plain text from the start position on, with whole words (bit 6); matches not
/// overlapping and never splitting a surrogate pair. Ignoring case compares by the find's
/// rule (`core/search/find_units.h`). A line shorter than the find text answers 0 and
/// leaves the bound at the line length.
int32_t ReplaceInLineIgnoreCase(const CLineArgs& a);
int32_t ReplaceInLineMatchCase(const CLineArgs& a);

/// The counting rewriters of runs without word checks: every occurrence of the whole line
/// from position 0 that splits no surrogate pair, found with the vector kernels; no bound.
/// Ignoring case a unit matches when it equals the find text's unit (`pFind`, lower-cased
/// by the caller) or its upper-case form `findUpper` (null: made here). With "host.discardLengthyUndo" a
/// lengthening line whose records would take the thread's list past 0x100000
/// (`CReplaceTuning::m_nLengthyUndoRecords`) gives the operation's undo up first.
int32_t FastReplaceInLineMatchCase(const CLineArgs& a);
int32_t FastReplaceInLineIgnoreCase(const CLineArgs& a, const char16_t* findUpper);

/// Number ranges: every number of the range from the start position (the next search one
/// character after a match), each replaced by the template built for it (with the replace
/// context's column, -1 without one). The line-break byte ends as 1 when the last
/// replacement holds CR or LF, else 0; a replacement holding one gets no undo record.
int32_t ReplaceInLineNumRange(const CLineArgs& a);

/// Fuzzy patterns: the matches of `FindAllInLineFuzzy` (the same set, whole words
/// included), each replaced by the replacement text literally; records always keep the
/// replaced text.
int32_t ReplaceInLineFuzzy(const CLineArgs& a);

/// Regular expressions, through the replace context (`pCtx`, made by
/// `InitRegExpReplaceData`) and its steps: every match from the line's start, one undo
/// record for the changed span of the line; with bit 61 the pattern runs over a lower-cased
/// copy (in `pLower`). A line without the context's required literal answers 0 before the
/// pattern runs. The line-break byte ends as the context's `m_bReplaceHasLF`.
int32_t ReplaceInLineMatcher(const CLineArgs& a);
