#pragma once
// How far from a start the regular-expression engine may read: a bound in UTF-16 units on
// what one match at a position looks at (the text it takes, the text its look-arounds,
// anchors and word tests see around it), so that a text longer than the engine can take
// whole may be searched in slices that overlap by that much.

#include <cstdint>

namespace ov {

/// The reach of pattern (the find engine's syntax, NUL-terminated, Ruby or Perl): every
/// unit the engine reads while it tries a match at position s lies in [s - reach, s + reach].
/// -1 when no bound is known: a repeat without an upper bound (`*`, `+`, `{n,}`), a back
/// reference or a call of a group, a grapheme cluster or its boundary, extended syntax, a construct the
/// walk does not model, or a bound above 2^24 units. ignoreCase counts each character of
/// the pattern as up to three characters of the text (full case folding: "ß" takes "ss").
int64_t RegexReach(const char16_t* pattern, bool ignoreCase, bool perl);

}  // namespace ov
