#pragma once
// Tag-jump lines: splitting a line such as "main.c(12:5): error" into its
// file, line and column parts with the host's tag-jump expression.

#include <string>

/// Matches the host's tag expression (`m_sTagFind`, match case, host engine)
/// against the whole line [line, end) (`end` null: up to the terminator) and
/// expands `m_sTagFile`, `m_sTagLine` and `m_sTagCol` into the three texts.
/// Returns the distance from the line start to the furthest end of the parts
/// found in the line, or 0 (texts empty) when the expression does not compile
/// or does not cover the whole line. A line longer than the engine's window is
/// not given to the engine (`RegexWholeMatchNeedsEngine`): an expression with a
/// bound cannot cover it (0); without one the answer is unknown: 0 with *tooLong
/// set (when given; it is cleared on every other answer).
int GetTagPartsRegexpHost(const char16_t* line, const char16_t* end, std::u16string& file, std::u16string& lineText,
                          std::u16string& column, bool* tooLong = nullptr);
/// `GetTagPartsRegexpHost` without the texts. The tag colouring of a line past the
/// window without a bound shows no tag, in silence: drawing has no one to tell.
int GetTagPosRegexpHost(const char16_t* line, const char16_t* end);
