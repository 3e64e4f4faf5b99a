#pragma once
// The text of one find-in-files result line in the results document: the units it needs
// and its one formatter (the path, the line number, the code page's name, the text).

#include <cstdint>

/// Output formats of find in files (CGrepData::m_nOutputFormat).
namespace GrepFormat {
constexpr uint8_t FileAndLine = 0;      ///< path(line): text of the whole line
constexpr uint8_t FileNamesOnly = 1;    ///< path: (one line per file, no text)
constexpr uint8_t LineOnly = 2;         ///< the whole line alone
constexpr uint8_t MatchedOnly = 3;      ///< the matched text alone
constexpr uint8_t FileLineMatched = 4;  ///< path(line): matched text
constexpr uint8_t FileMatched = 5;      ///< path: matched text
constexpr uint8_t FileLineTruncated = 6;///< path(line): the part of the line around the match
constexpr uint8_t Count = 7;
}  // namespace GrepFormat

/// Whether lines of the format begin with the path (when they have one).
constexpr bool GrepFormatHasPath(uint8_t format)
{
    return format == 0 || format == 1 || format == 4 || format == 5 || format == 6;
}
/// Whether lines of the format show the line number.
constexpr bool GrepFormatHasLine(uint8_t format)
{
    return format == 0 || format == 4 || format == 6;
}

/// Units a formatted line needs, its terminator included: the text's length plus 1, and for
/// a line with a path (pathLength > 0) in a format with a path, the path, the line number in
/// parentheses (formats 0, 4 and 6), ":", the code page's name in brackets (codePage not 0)
/// and a space. Never smaller than what `FormatGrepResultPrefix` writes for the same values.
int64_t GetGrepOutLineBufSize(int64_t pathLength, int64_t textLength, uint8_t format, uint32_t codePage,
                              uint64_t line);

/// Writes one result line into [buffer, buffer + capacity), without a line end, and a 0
/// after it: for a line with a path in a format with a path, the path (when it fits whole),
/// "(" line + 1 ")" in formats 0, 4 and 6 (the number when all its digits fit), ":", "[" the
/// code page's name "]" when codePage is not 0 (the name when it fits whole), " "; then the
/// text (when it fits whole; never in format 1). Every piece is written only when room is
/// left for it and the terminator. Returns the units written before the 0 (0 when capacity is
/// below 1; nothing is written then). A text length above 0x3FFFFFFE, or a missing text with
/// a length, ends the process (`ov::RaiseBadSize`).
int64_t FormatGrepResultPrefix(char16_t* buffer, int64_t capacity, uint8_t format, const char16_t* path,
                               int64_t pathLength, const char16_t* text, int64_t textLength, uint64_t line,
                               uint32_t codePage);
