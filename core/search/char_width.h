#pragma once
// The display width of one character, as the find engine and the character
// rules of the line store measure it.

/// The width in cells (1 or 2) of the character at `text`: a surrogate pair
/// counts as one character; a lone surrogate is 1 cell. Wide characters are
/// 2 (the ambiguous ones too while ambiguous characters count wide).
int GetUnicodeCharWidth(const char16_t* text);
