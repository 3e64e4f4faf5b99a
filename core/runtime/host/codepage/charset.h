#pragma once
// Charset names and code pages: the name table, the encoding a file declares
// in its first bytes, and a statistical guess when it declares none.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The code page of a charset name (spaces and tabs around it ignored, ASCII
/// letters in any case), 0 when the name is unknown. Thread-safe.
uint32_t CodePageOfCharsetName(std::string_view name);

/// Every code page the charset table names, once each, in table order.
std::vector<uint32_t> CharsetCodePages();

/// The canonical lower-case name of a code page (static text), or null.
const char* CharsetNameOfCodePage(uint32_t codePage);

/// The code page declared in the first 10,000 bytes (a coding comment in one
/// of the first two lines, an XML declaration or an HTML head), 0 when none
/// is found or the declaration names UTF-16.
uint32_t FindDeclaredCodePage(const void* bytes, size_t size);

/// The charset name the statistical detector reports for the bytes, or an
/// empty string.
std::string GuessCharset(const void* bytes, size_t size);

} // namespace ov
