#pragma once
// The quoting of one cell's text for writing into a separated-values line: how many units
// quoting or escaping adds, and the quoted (or escaped) text. Shared by every cell writer.

#include <cstdint>
#include <string>

struct CSV;

/// Units that quoting adds to text[0, len) so that it stays one cell; 0 when it can be
/// stored unchanged. Quote mode (escape 0): n + 2 for n quote characters in the text (the
/// enclosing pair and one doubling each), else 2 when the separator occurs or the text ends in the start of a
/// separator that the separator after the cell would complete ("a:" before "::"), else 0. Escape
/// mode (escape U+005C): one backslash per separator occurrence and per backslash, the
/// occurrences found left to right without overlap. Line breaks are not looked at: the
/// caller decides about them (see QuoteCSVCellHost). A separator of fewer than one unit is
/// never found. Pure.
int64_t GetQuoteExtraLen(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, char16_t escape,
                         char16_t quote);

/// GetQuoteExtraLen of a NUL-terminated text, escape mode given as a flag.
int64_t GetQuoteExtraLenSz(const char16_t* sep, int32_t sepLen, const char16_t* text, bool escape, char16_t quote);

/// The quoted form of a NUL-terminated text: escape mode (escape U+005C) puts a backslash
/// before every occurrence of the NUL-terminated separator and before every backslash and
/// adds no quotes; quote mode (escape 0) encloses the text in the quote character with
/// every quote inside doubled, always. Pure; raises out of memory through the string.
std::u16string QuoteCellText(const char16_t* text, char16_t escape, const char16_t* sep, char16_t quote);

/// The quote step of a cell text written under a mode, for every column writer: quote
/// mode 2 always quotes, 1 and 3 never, 0 quotes when the mode's quoted cells may hold
/// the separator and the text holds it or the quote character (escape modes: the
/// separator or a backslash), else when they may hold line breaks and the text holds a
/// CR or LF. Pure.
bool CellNeedsQuoting(const CSV& mode, const char16_t* text, int64_t len, uint32_t quoteMode);

/// Appends the quoted form of text[0, len) to out, as QuoteCellText makes it for the
/// mode: escape modes a backslash before every separator and every backslash, other
/// modes the quote character around the text with every quote inside doubled. Raises
/// out of memory through the string.
void AppendQuotedCell(const CSV& mode, const char16_t* text, int64_t len, std::u16string& out);
