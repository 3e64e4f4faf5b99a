#pragma once
// The quoting of one cell's text for writing into a separated-values line: how many units
// quoting or escaping adds, and the quoted (or escaped) text. Shared by every cell writer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CSV;

// The escape modes' one rule, which every writer and every reader follows. The scanners
// let a separator stand in a cell when the unit just before it is a backslash. Reading a
// cell: a backslash stands for the unit after it, so a pair reads as one backslash and a
// backslash before the separator as the separator; a backslash that ends the cell stands
// for nothing and stays, so that no unit is lost. Writing a cell: a backslash before every
// backslash and before every unit where an occurrence of the separator starts (overlapping
// occurrences too: for "::" each colon of ":::" gets one); when a separator follows, also
// before each unit of an end of the text that that separator would complete ("a:" before
// "::"). A text ending in a backslash cannot be written before a separator: its escaped
// end would take the separator in.

/// The text an escape mode reads from the stored cell cell[0, len), into dst (room for len
/// units; no terminator written); the units written. Pure.
int64_t DecodeEscapedCell(const char16_t* cell, int64_t len, char16_t* dst);
/// DecodeEscapedCell into a string (replaced). Raises out of memory through the string.
void DecodeEscapedCell(const char16_t* cell, int64_t len, std::u16string& out);

/// Whether an escape mode can write text[0, len) as one cell: false only when a separator
/// follows the cell and the text ends in a backslash. Pure.
bool EscapedCellHeld(const char16_t* text, int64_t len, bool sepFollows);

/// Appends the stored form of text[0, len) as an escape mode with separator sep[0, sepLen)
/// writes it (the rule above); false, with nothing appended, when EscapedCellHeld is
/// false. Raises out of memory through the string.
bool AppendEscapedCell(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, bool sepFollows,
                       std::u16string& out);

/// Units that quoting adds to text[0, len) so that it stays one cell; 0 when it can be
/// stored unchanged. Quote mode (escape 0): n + 2 for n quote characters in the text (the
/// enclosing pair and one doubling each), else 2 when the separator occurs or the text ends in the start of a
/// separator that the separator after the cell would complete ("a:" before "::"), else 0. Escape
/// mode (escape U+005C): the backslashes the escape rule above writes before a separator.
/// Line breaks are not looked at: the caller decides about them (see QuoteCSVCellHost). A
/// separator of fewer than one unit is never found. Pure.
int64_t GetQuoteExtraLen(const char16_t* sep, int32_t sepLen, const char16_t* text, int64_t len, char16_t escape,
                         char16_t quote);

/// GetQuoteExtraLen of a NUL-terminated text, escape mode given as a flag.
int64_t GetQuoteExtraLenSz(const char16_t* sep, int32_t sepLen, const char16_t* text, bool escape, char16_t quote);

/// The quoted form of a NUL-terminated text: escape mode (escape U+005C) writes it by the
/// escape rule above, a separator following, and adds no quotes (a text ending in a
/// backslash keeps that backslash unescaped: callers refuse such a text first); quote mode (escape 0) encloses the text in the quote character with
/// every quote inside doubled, always. Pure; raises out of memory through the string.
std::u16string QuoteCellText(const char16_t* text, char16_t escape, const char16_t* sep, char16_t quote);
/// QuoteCellText of a text of known length (a U+0000 inside it is text).
std::u16string QuoteCellText(std::u16string_view text, char16_t escape, const char16_t* sep, char16_t quote);

/// Whether the mode can hold the text as one cell in any stored form: escape modes by
/// EscapedCellHeld; modes whose quotes protect the separator always; plain modes when the
/// text holds no separator (one ending in the start of the separator after it is held
/// inside one enclosing pair); quotes for line breaks only when the text holds no separator
/// and, with sepFollows, does not end in the start of one the separator after it would
/// complete. Pure.
bool CellTextHeld(const CSV& mode, const char16_t* text, int64_t len, bool sepFollows);

/// The quote step of a cell text written under a mode, for every column writer: quote
/// mode 2 always quotes, 1 and 3 never, 0 quotes when the mode's quoted cells may hold
/// the separator and the text holds it or the quote character (escape modes: the
/// separator, a backslash or an end the separator after it would complete), else when
/// they may hold line breaks and the text holds a CR or LF; a plain mode quotes a text
/// that is itself enclosed in the quote character. Pure.
bool CellNeedsQuoting(const CSV& mode, const char16_t* text, int64_t len, uint32_t quoteMode);

/// Appends the quoted form of text[0, len) to out, as QuoteCellText makes it for the
/// mode: escape modes by the escape rule above with a separator following (callers refuse
/// a text ending in a backslash first, see EscapedCellHeld), plain modes the quote
/// character around the text (their reading takes one pair off, nothing more), quoting
/// modes the quote character around the text with every quote inside doubled. Raises out of memory
/// through the string.
void AppendQuotedCell(const CSV& mode, const char16_t* text, int64_t len, std::u16string& out);

/// Whether the stored text stored[0, len) reads back under the mode as one whole cell with
/// a separator written after it: the scanner ends the cell exactly where the text ends.
/// False for a stored escape text ending in a backslash, a text holding a separator the
/// mode does not protect, or an open quote. Raises out of memory (the probe line).
bool StoredCellHeld(const CSV& mode, const char16_t* stored, int64_t len);

/// Whether a line made by joining stored cells with the mode's separator can read as
/// other cells than those: false for a one-unit separator when the line holds no quote
/// (quoted modes) or no backslash (escape modes), and always for plain modes with one, so
/// that the check below can be skipped. Pure.
bool JoinMayReadOtherwise(const CSV& mode, std::u16string_view line);

/// Whether the line reads under the mode as exactly the stored cells `cells` (each cell's
/// units between its separators). Raises out of memory (the scan).
bool LineReadsAsCells(const CSV& mode, std::u16string_view line, const std::vector<std::u16string_view>& cells);

/// Enclosed in the quote q with every quote inside doubled: reads as its inside wherever
/// it stands. Pure.
bool CleanQuotedCell(char16_t q, std::u16string_view c);

/// The line made of the stored cells joined by the mode's separator into out, so that it
/// reads as those cells. A cell can read otherwise next to others than alone (a stray
/// quote opening a section that a quote of a later cell closes): a quoting mode then
/// writes every cell that is not a clean quoted cell (enclosed, every quote inside
/// doubled) and holds a quote, a separator or the start of one at its end quoted, which
/// reads as the same text (such a cell reads as its stored units). False, out undefined,
/// when the line cannot hold the cells (other modes). Raises out of memory.
bool JoinCellsHeld(const CSV& mode, const std::vector<std::u16string_view>& cells, std::u16string& out);

/// The line, made by joining the stored cells `cells` with the mode's separator, made to
/// read as them: unchanged when it does, else written again as JoinCellsHeld writes them.
/// False (line undefined) when it cannot be. The cells may be views of line. Raises out
/// of memory.
bool KeepLineReadingAs(const CSV& mode, std::u16string& line, const std::vector<std::u16string_view>& cells);

/// Whether text[0, len) ends in the start of the mode's separator that a separator written
/// after it would complete ("a:" before "::"): before a separator it would read shorter.
bool EndsInSeparatorStart(const CSV& mode, const char16_t* text, int64_t len);
