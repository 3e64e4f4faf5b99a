#pragma once
// The value a flash fill rule gives one line of separated values: the rule's fields, the
// cells of the line, the source text of a cell, the value built by the rule kind and
// quoted for the mode. Shared by the example pass and the filling pass; no document.

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CSV;

/// Rule kinds.
inline constexpr uint8_t FLASHFILL_EXTRACT = 1;
inline constexpr uint8_t FLASHFILL_MARK = 2;
inline constexpr uint8_t FLASHFILL_JOIN = 3;

/// Case conversions of a value (every value above 3 acts as 3).
inline constexpr uint8_t FLASHFILL_CASE_NONE = 0;
inline constexpr uint8_t FLASHFILL_CASE_LOWER = 1;
inline constexpr uint8_t FLASHFILL_CASE_UPPER = 2;
inline constexpr uint8_t FLASHFILL_CASE_CAPITALIZE = 3;

/// How a mark position is found (every value above 4 acts as 0).
inline constexpr uint8_t MARK_NONE = 0;
inline constexpr uint8_t MARK_AFTER_FIRST = 1;
inline constexpr uint8_t MARK_AFTER_LAST = 2;
inline constexpr uint8_t MARK_AT_FIRST = 3;
inline constexpr uint8_t MARK_AT_LAST = 4;

/// The fields of one rule. Columns are 0-based; the join vectors have one entry per
/// joined column (entry j of the cases and texts belongs to entry j of the columns).
struct CFlashRule {
    const std::vector<int32_t>* m_pJoinColumns = nullptr;
    const std::vector<uint8_t>* m_pJoinCases = nullptr;
    const std::vector<std::u16string>* m_pJoinTexts = nullptr;
    /// NUL-terminated; null counts as empty.
    const char16_t* m_pszJoinTail = nullptr;
    int32_t m_iSrcColumn = 0;
    int32_t m_iDstColumn = 0;
    /// Extract: first unit taken and units taken (-1: the rest of the text).
    int32_t m_nStart = 0;
    int32_t m_nLength = -1;
    char16_t m_chStartMark = 0;
    char16_t m_chEndMark = 0;
    uint8_t m_nKind = 0;
    uint8_t m_nStartMarkMode = MARK_NONE;
    uint8_t m_nEndMarkMode = MARK_NONE;
    uint8_t m_nCase = FLASHFILL_CASE_NONE;
    /// Quote (or escape) every value, whatever it holds.
    uint8_t m_bQuote = 0;
};

/// True when the rule's fields can be applied: kind 1 to 3, columns not negative, an
/// extract start not negative and a length of -1 or more, join vectors present and of
/// one length. Pure.
bool FlashRuleValid(const CFlashRule& rule);

/// What a line gives.
enum class EFlashValue : uint8_t {
    Skip,     ///< the line lacks a cell the rule needs (or an extract starts past its text)
    Value,    ///< m_value holds the value, quoted as the mode and the rule ask
    NotHeld,  ///< the value cannot be written into the cell: the mode would read it as
              ///< other cells (a plain mode's value holding the separator, an escaped
              ///< value ending in a backslash before a separator)
};

/// The state of one worker, reused from line to line: the cell list, the cell buffer the
/// source cells are unquoted into, and the strings of the value.
class CFlashRuleLine {
public:
    /// Sizes the cell buffer (the longest line plus slack) so that lines seldom grow it.
    void Reserve(int32_t units);
    /// The rule's value for the line text[0, n) under the mode (separator of one unit or
    /// more). With Value, m_value holds the text to write and Dst() the destination
    /// cell's raw range. Raises out of memory through the strings and vectors.
    EFlashValue Compute(const CSV& mode, const CFlashRule& rule, const char16_t* text, int32_t n);
    /// The destination cell's raw range (quotes included) after Compute.
    CBeginEnd Dst(const CFlashRule& rule) const { return m_cells[size_t(rule.m_iDstColumn)]; }

    std::vector<CBeginEnd> m_cells;
    std::u16string m_value;

private:
    /// The text of the cell at c as a user reads it (see the .cpp for the three groups).
    std::u16string_view SourceText(const CSV& mode, const char16_t* text, CBeginEnd c);
    void SplitLine(const CSV& mode, const char16_t* text, int32_t n);
    /// Quotes m_value when the rule or the mode asks, or when it would not read back as
    /// the same one cell; false when no quoting lets the cell hold it.
    bool QuoteValue(const CSV& mode, const CFlashRule& rule, bool followed);

    CCellTextBuf m_buf;
    std::u16string m_unescaped;
    std::u16string m_quoted;
    std::u16string m_probe;
};

/// The source text of a cell as the rule reads it: escape modes take every backslash
/// out and keep the unit after it (a backslash pair gives one backslash), quoting modes
/// unquote an enclosed cell by CsvUnquoteCell's rule, other modes strip one enclosing
/// pair. out receives the text. Pure.
void FlashSourceText(const CSV& mode, std::u16string_view cell, std::u16string& out);

/// The text between the marks of source (the mark rule alone, before case and quoting).
std::u16string_view FlashMarkText(std::u16string_view source, char16_t startMark, uint8_t startMode,
                                  char16_t endMark, uint8_t endMode);

/// Applies case conversion kind (0 none, 1 lower, 2 upper, 3 and above capitalize) to
/// text[0, n) in place; nothing for an empty text.
void FlashConvertCase(char16_t* text, int64_t n, uint8_t kind);
