#pragma once
// Tag jump's built-in parser: the file name, line and column that the start of a text line
// names, in the forms find-in-files results and compiler messages use ("name(12):",
// "name(12:5):", "name:12:5: ", "name 12: ", "name:"), and the record a parsed line fills.

#include <cstdint>
#include <string>

/// The value of a line or column a tag does not give.
inline constexpr int32_t TagNoNumber = INT32_MIN;
/// A tag's end is looked for only among this many first units of a line.
inline constexpr int32_t TagScanUnits = 32768;

/// Where a line comes from: a results document's line ends its path with "(n):" whatever
/// the path holds; any other text names the file before its first tag form.
enum class TagLineKind { Text, Results };

/// One parsed line.
struct CTagJump {
    std::u16string m_strFile;         ///< the line's units from its first up to the name's end
    int64_t m_nLine = TagNoNumber;    ///< 0-based; TagNoNumber without a line part
    int32_t m_nColumn = TagNoNumber;  ///< 0-based; TagNoNumber without a column part or when none was asked for
    int32_t m_nTagLength = 0;         ///< `GetTagPos`'s answer; 0: the line holds no tag
};

/// Finds the tag at the start of the UTF-16 line [first, last) and answers its length in
/// units. The first colon form, ": " after a space, a position in parentheses followed by
/// ":" ("(12):", "(12:5):", "(-3):", "():") or the line's end ends it, looked for among the
/// first 32,768 units. In a results line (kind Results) a position in parentheses directly
/// after the name is the tag wherever it lies, so the line gives back its whole path
/// whatever colons, spaces and parentheses the path holds; in other text it is taken so only
/// where no earlier stop makes a tag. The length counts from the tag's trimmed start (leading " ", ">", "-" and digits passed over) to its end
/// (the ")" and ":" after the position included), or 0 when the line holds none. lineStart
/// and columnStart are set to null first, then to the first unit of the line number and of
/// the column when the tag has them (the column only when noColumn is false); start (the
/// trimmed start) and nameEnd (the end of the file name) are written only for a tag. No
/// allocation; reentrant.
int32_t GetTagPos(const char16_t* first, const char16_t* last, const char16_t** start, const char16_t** lineStart,
                  const char16_t** columnStart, const char16_t** nameEnd, bool noColumn, TagLineKind kind);

/// Fills jump from the NUL-terminated line: m_nTagLength always; for a tag also the file
/// name, the line (a number below 1 gives itself: 0 or the negative value) and the column
/// (below 1 gives -1). Numbers beyond 2,147,483,647 count as 2,147,483,647. True for a tag.
bool ParseTagJumpLine(const char16_t* line, bool noColumn, TagLineKind kind, CTagJump& jump);

/// The number a tag gives at p: after tabs and spaces, a sign directly before a digit, then
/// decimal digits; 0 when no digit follows. Saturates at 2,147,483,647 each way.
int32_t ReadTagNumber(const char16_t* p, const char16_t* last);
