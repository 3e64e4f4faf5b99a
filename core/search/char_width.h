#pragma once
// The display width of one character, as the find engine and the character
// rules of the line store measure it.

/// The width in cells (0, 1 or 2) of the character at `text`: a surrogate pair
/// counts as one character (variation selectors U+E0100-U+E01EF are 0); a lone
/// surrogate and the variation selectors of the BMP take the width table's
/// entry; combining marks (Mn, Mc) are 0. Wide characters are 2 (the ambiguous
/// ones too while ambiguous characters count wide).
int GetUnicodeCharWidth(const char16_t* text);
