#pragma once
// Capitalising words for the selection conversions.

/// Writes `count` units of `source` into `destination` in lower case, with
/// the first letter or digit of every word in upper case (`localeName` gives
/// the casing rules; null or empty for the system's). A word starts after
/// white space; punctuation before a letter does not end the word start, so
/// "(web)" becomes "(Web)" but "world-wide" stays "World-wide". The result
/// carries no meaning.
int MakeCapitalizeL(const char16_t* localeName, const char16_t* source, char16_t* destination, int count);
