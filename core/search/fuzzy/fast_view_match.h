#pragma once
// The in-line matcher of the large-file model: the next match of a large-file matcher in
// one line, or in a window of a very long line, whichever kind of matcher it is.

#include "core/search/pending/fast_view_matcher.h"

#include <cstdint>

/// True with the offset and length (units) of the first match of m in text[from, length);
/// false when from lies beyond length or nothing matches. atLineStart and atLineEnd tell
/// whether the text begins and ends where its line does (a window of a long line may do
/// neither); only the regular-expression search reads them. A regular-expression match
/// records the text searched in m. A text longer than the regular-expression engine's
/// window is searched in slices (`FindRegexInString`); an expression without a bound on its
/// matches cannot search it: false with *tooLong set (when given; cleared on every other
/// answer), which the caller must put into words (`ov::E_REGEX_LINE_TOO_LONG`), never show
/// as "no match". The matcher has no caller yet (the large-file find is not built yet).
bool FastViewMatchInLine(ov::CFastViewMatcher& m, const char16_t* text, int64_t length, int64_t from,
                         int64_t* matchStart, int64_t* matchLength, bool atLineStart, bool atLineEnd,
                         bool* tooLong = nullptr);
