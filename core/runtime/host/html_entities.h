#pragma once
// HTML named character references: look-up by name and by code point over
// the built-in table of references to single code points below U+10000.

#include <cstdint>

/// Nothing to do: the table is static and the reverse index builds itself.
void InitHtmlEntity();

/// The code point of a NUL-terminated name (without '&' and ';'), matched
/// exactly and case-sensitively; 0 when the name is not in the table.
int FindHtmlEntity(const char16_t* name);

/// The name for a code point (pointing into the static pool; never freed), or
/// null. Only U+00A0 and above and the five characters " & ' < > have names
/// here. Thread-safe; the first call builds the reverse index.
const char16_t* GetHtmlEntity(uint32_t code);
