#pragma once
// UTF-16 units to a UTF-8 byte string.

#include <string>

/// The UTF-8 form of count units (lone surrogates become EF BF BD).
std::string ToUtf8String(const char16_t* text, long count);
