#pragma once
// CFullHalfCore: the core's one table for converting text between full-width and half-width
// forms, its built-in rows, the default tables made from them, and the two conversions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One pair of the full-to-half direction: a full-width character, its half-width form and,
/// for a voiced or semi-voiced katakana, the mark (U+FF9E or U+FF9F) after it (0: none).
struct FULL_HALF {
    char16_t wFull;
    char16_t wHalf;
    char16_t wMark;
};

/// One single pair of the half-to-full direction.
struct FULL_HALF1 {
    char16_t wHalf;
    char16_t wFull;
};

/// Strict orders: by wFull; by wHalf then wMark; by wHalf.
bool CompareFull(const FULL_HALF& a, const FULL_HALF& b);
bool CompareHalf(const FULL_HALF& a, const FULL_HALF& b);
bool CompareHalf1(const FULL_HALF1& a, const FULL_HALF1& b);

/// The built-in rows: every pair used from full to half width (one row per full-width
/// character: the half-width katakana, signs and forms against what their compatibility
/// decompositions name, the ideographic space, the two curly closing quotes, the sound
/// marks, and every voiced or semi-voiced katakana whose letter has a half-width form),
/// sorted by CompareFull; the pairs with a mark sorted by CompareHalf; the pairs without a
/// mark reversed, sorted by CompareHalf1.
inline constexpr int SortFullRows = 108;
inline constexpr int SortHalfRows = 28;
inline constexpr int SortHalf1Rows = 80;
extern const FULL_HALF g_aSortFull[SortFullRows];
extern const FULL_HALF g_aSortHalf[SortHalfRows];
extern const FULL_HALF1 g_aSortHalf1[SortHalf1Rows];

/// A width-conversion table. Default state: no pairs, every row off, no option. The
/// conversions only read it, so one table serves any number of threads at once; it must not
/// change while a conversion runs.
class CFullHalfCore {
public:
    /// Switches, one per row of the built-in pair list; the printable ASCII characters
    /// U+0021 to U+007E are rows 99 to 192, and a row on maps the character directly to and
    /// from U+FF01 to U+FF5E.
    static constexpr int Rows = 202;
    static constexpr int AsciiRow(char16_t c) { return int(c) + 66; }

    /// Full to half width into dest (room for 2 * n units); src and dest must not overlap.
    /// Returns the units written; sets changed when a character was replaced, never clears it.
    int64_t ConvertWidth(char16_t* dest, const char16_t* src, int32_t n, bool& changed) const;
    /// Half to full width into dest (room for n units), a half-width letter and a following
    /// sound mark becoming one character. Returns the units written; changed as above.
    int64_t ComposeVoiced(char16_t* dest, const char16_t* src, int32_t n, bool& changed) const;
    /// The full-width form of one unit (itself when it has none).
    char16_t ToFullWidth(char16_t c) const;
    /// Puts the built-in rows in: the three sorted pair lists of the built-in rows, every
    /// ASCII row on but those named in offRows (characters), the backslash options off.
    void SetBuiltInRows(std::u16string_view offRows);

    std::vector<FULL_HALF> m_aSortFull;
    std::vector<FULL_HALF> m_aSortHalf;
    std::vector<FULL_HALF1> m_aSortHalf1;
    uint8_t m_abRow[Rows] = {};
    uint32_t m_nOptions = 0;  ///< set by the table builders; not read by the conversions
    uint8_t m_bYen = 0;       ///< bit 0: the backslash stands for the yen sign
    uint8_t m_bWon = 0;       ///< bit 0: the backslash stands for the won sign
    uint8_t m_byOption1 = 0;
    uint8_t m_byOption2 = 0;
};

/// The core's default table of the replacement templates and the conversions: the built-in
/// rows, every ASCII row on but those of the apostrophe and the quotation mark (which pair
/// with U+2019 and U+201D instead), option word 200. Built once, thread-safe; never null.
const CFullHalfCore* MakeFullHalfTable();

/// The table the host installed (`g_HostSettings.m_pFullHalf`), else MakeFullHalfTable().
const CFullHalfCore* HostFullHalf();

/// Converts length units of text to full width into output (room for length units; no
/// overlap) with table, or with HostFullHalf() when table is null: when the text holds a
/// half-width sound mark (U+FF9E, U+FF9F) anywhere, through ComposeVoiced, which joins a
/// letter and the mark after it; otherwise unit by unit, which gives the same result.
/// Returns the units written (fewer than length when marks were joined); sets changed when
/// a unit was replaced, never clears it. A length of 0 or less is an empty text.
int64_t ConvertHalfFullWidthKana(const CFullHalfCore* table, char16_t* output, const char16_t* text, int32_t length,
                                 bool& changed);

/// The full-width forms of U+0020 to U+007E under a table (ToFullWidth of each), for a
/// caller that converts many texts with one table and keeps them while the table stays.
inline constexpr int FullWidthAsciiCount = 0x7F - 0x20;
void FullWidthAsciiForms(const CFullHalfCore& table, char16_t forms[FullWidthAsciiCount]);
/// ConvertHalfFullWidthKana with the table given and its forms of U+0020 to U+007E.
int64_t ConvertFullWidthWithForms(const CFullHalfCore& table, const char16_t forms[FullWidthAsciiCount],
                                  char16_t* output, const char16_t* text, int32_t length, bool& changed);

/// The half-width forms of U+FF01 to U+FF5E under a table by the rule of their rows: the
/// ASCII character, the unit itself for the full-width backslash kept by the yen or won
/// option, 0 where the row is off (the pairs decide). For a caller that converts many texts
/// with one table and keeps them while the table stays.
inline constexpr int FullAsciiCount = 0xFF5F - 0xFF01;
void HalfWidthFormsOfFullAscii(const CFullHalfCore& table, char16_t forms[FullAsciiCount]);
/// CFullHalfCore::ConvertWidth with the table given and its forms of U+FF01 to U+FF5E.
int64_t ConvertHalfWidthWithForms(const CFullHalfCore& table, const char16_t forms[FullAsciiCount], char16_t* dest,
                                  const char16_t* src, int32_t n, bool& changed);

/// Appends text converted to full width (full, ConvertHalfFullWidthKana) or to half width
/// (ConvertWidth) with table: the template modes' one road to the two conversions.
void AppendWidthConverted(const CFullHalfCore& table, bool full, std::u16string_view text, std::u16string& out);
