#pragma once
// The cell text that splitting and combining columns work on (a quoted or escaped cell
// read as its text), and the one part cutter of every split: a text cut at a separator
// string, with a limit on the parts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CSV;

/// Flag bits of split and combine that are read here and by their callers; the other bits
/// of the same word are the sort kind and options, handed to the list sort unchanged.
inline constexpr uint32_t SplitKeepRest = 0x100;          ///< the last allowed part keeps the rest
inline constexpr uint32_t SplitSortParts = 0x4000000;     ///< sort the parts (or cells)
inline constexpr uint32_t SplitRemoveDuplicates = 0x8000000;
inline constexpr uint32_t CombineRemoveEmpty = 0x200;     ///< combining leaves out empty cells

/// The text of the cell cell[0, len) as split and combine read it, into out; true when the
/// cell was special (its text unquoted or unescaped, so that what is made of it is written
/// as a cell again):
/// - escape modes, a cell holding a backslash: decoded by the escape rule of cell_quote.h
///   (a pair of backslashes reads as one backslash);
/// - quoted modes, a cell of two units or more enclosed in the quote: the inside with each
///   doubled quote made one (a quote inside that is not doubled would drop the rest: such
///   a cell is read as its raw text, not special);
/// - plain modes, an enclosed cell: the inside unchanged.
/// Any other cell: its raw text. Every unit is kept, NULs too: split and combine read more
/// of a cell holding a NUL than the cell text readers that stop there show (rare: a file
/// read has its NULs turned into spaces; typed or pasted ones stay). Pure.
bool ReadSplitCell(const CSV& mode, const char16_t* cell, int32_t len, std::u16string& out);

/// The cell counts as enclosed in the mode's quote (two units or more, both ends quotes).
bool IsEnclosedCell(const CSV& mode, const char16_t* cell, int32_t len);

/// The parts of a text cut at a separator (at least one unit), left to right, the search
/// going on after each occurrence; a text without one is one part, an empty text one empty
/// part. At limit parts the cutting stops: with keepRest the last part runs to the end of
/// the text, else it ends at the next occurrence and the rest is dropped. limit < 1 counts
/// as no limit.
struct CSplitParts {
    std::vector<std::u16string_view> m_parts;
    bool m_bDropped = false;  ///< the limit dropped text after the last part
};
void CutSplitParts(std::u16string_view text, std::u16string_view separator, int32_t limit, bool keepRest,
                   CSplitParts& out);

/// The split separator or joining text forces every new cell to be written quoted: the
/// mode's quoted cells may hold the separator and the text holds the quote or the mode's
/// separator, or they may hold line breaks and the text holds a CR or LF.
bool SplitTextForcesQuotes(const CSV& mode, std::u16string_view text);
