#pragma once
// Backslash escape sequences of find and replace strings, separators and
// snippet texts: escaping, unescaping, the control-character test and the two
// digit readers. All texts are NUL-terminated UTF-16.

#include <string>

/// A copy in which each control character U+0001-U+001F is escaped (\a \b \t
/// \n \v \f \r, the others \x and two lowercase hexadecimal digits, or \u00 and two
/// when a hexadecimal digit follows, which \x would read into the value); nothing else
/// changes, backslashes included.
std::u16string EscapeStringCtrlOnly(const char16_t* text);

/// A copy with control characters, backslashes and U+200B escaped, and
/// optionally spaces (\x20), brackets ( ) [ ], regular-expression characters
/// $ ( ) * + . ? [ ] ^ { | }; with `keepLineBreaks` CR and LF stay as they are
/// and ` and $ are escaped. Before a hexadecimal digit a \x escape is written as
/// \u00 and two digits, so that unescaping gives the text back; with `escapeRegex`
/// (a regular expression, whose \x takes two digits) it stays \x.
std::u16string EscapeString(const char16_t* text, bool escapeSpaces, bool escapeBrackets,
                            bool escapeRegex, bool keepLineBreaks);

/// True when the text holds a control character U+0001-U+001F.
bool NeedEscapeStringCtrl(const char16_t* text);

/// Writes the unescaped text into `buffer`: at most `capacity` units and a
/// terminator (the buffer holds capacity + 1 units). \r gives CR only with
/// `keepCR`. A value above U+10FFFF gives U+FFFD; a surrogate pair that would
/// not fit whole is left out. Returns whether `capacity` was above 0 (nothing
/// is written otherwise).
bool UnescapeString(char16_t* buffer, int capacity, const char16_t* text, bool keepCR);

/// The unescaped text (never longer than the text).
std::u16string UnescapeString(const char16_t* text, bool keepCR);

/// Reads up to 4 hexadecimal digits (6 when `maxDigits` is 6) at `p` and moves
/// `p` behind them; 0 without moving when the first is no digit.
unsigned HexToDec(const char16_t*& p, int maxDigits);

/// Reads up to 7 octal digits at `p`, moves `p` behind them and returns their
/// value kept to 16 bits; 0 without moving when the first is no octal digit.
unsigned OctToDec(const char16_t*& p);
