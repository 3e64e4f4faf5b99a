#pragma once
// The status words of the quote commands (Add Quotes, Remove Unnecessary Quotes) about the
// cells they left as they were, localized as the other status words are.

#include <cstdint>
#include <string>

/// The words that tell the user about the cells a quote command left as they are (quoting
/// them, or taking their quotes off, would change what they read), UTF-8 in the interface
/// language; empty when left is 0 or less. addQuotes: Add Quotes, else Remove Unnecessary
/// Quotes. Counts are grouped by thousands as the status bar shows numbers.
std::string OVCellsLeftWords(int64_t left, bool addQuotes);
