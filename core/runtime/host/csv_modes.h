#pragma once
// Separated-values modes: the `CSV` mode record, the process-wide mode list
// `g_SVArray` with its built-in "CSV" and "TSV" modes, the Markdown-table
// mode `CSVMarkdown`, and the quoting of one cell for writing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One separated-values mode. Texts hold at most 39 units and a terminator.
struct CSV {
    static constexpr int MaxText = 39;

    char16_t m_szName[MaxText + 1] = {};
    char16_t m_szToolbarTitle[MaxText + 1] = {};
    char16_t m_szDelimiter[MaxText + 1] = {};
    bool m_bAllowDelimiter = false;   ///< a delimiter may stand inside quotes ("csv.flags" bit 0)
    bool m_bAllowNL = false;          ///< a line break may stand inside quotes (bit 1)
    bool m_bEscape = false;           ///< escape mode (bit 2)
    bool m_bEnableTitle = false;      ///< show the toolbar title (bit 3)
    int32_t m_nMinDetectLines = 3;
    int32_t m_nMaxDetectLines = 16;
    int32_t m_nLinesCell = 1;
    int32_t m_nDelimiterLen = 0;      ///< units of the stored delimiter
    char16_t m_chQ = u'"';
    uint8_t m_nHeading = 0;
    uint8_t m_nRowHeading = 0;
    uint8_t m_byteMinDetectDelimiter = 1;
    uint8_t m_byteFirstDetectLine = 0;

    CSV() = default;

    /// Builds a mode. A negative `nameLen` or `delimLen` means up to the
    /// terminator; name and title are cut to 39 units. A separator of 40 units or
    /// more is a caller's fault: it asserts in debug builds and otherwise leaves
    /// the separator empty (m_nDelimiterLen 0), never a cut separator. `maxDetectLines` below 1 becomes
    /// 16, `minDetectDelimiter` below 1 becomes 1, `firstDetectLine` above 99
    /// becomes 99, `linesCell` is clamped to 1..10000000, a quote of 0 becomes
    /// U+0022. `allowNL` is kept only with `allowDelimiter`; `escape` only when
    /// neither is set. A null title is empty.
    CSV(const char16_t* name, int nameLen, const char16_t* delimiter, int delimLen, bool allowDelimiter,
        bool allowNL, uint8_t heading, int maxDetectLines, uint8_t minDetectDelimiter, uint8_t firstDetectLine,
        bool escape, int linesCell, bool showTitle, const char16_t* toolbarTitle, char16_t quote);

    /// The four flags packed as stored under "csv.flags".
    uint32_t GetFlags() const;
};

/// The separated-values modes; mode number m (1-based) is element m - 1.
/// Built as ["CSV", "TSV"]; the settings store may replace it.
extern std::vector<CSV> g_SVArray;

/// The mode of Markdown tables (not in `g_SVArray`).
extern CSV CSVMarkdown;

/// The record of mode number `mode`, or null for 0 and numbers beyond the
/// list. Valid until the list is replaced.
CSV* GetSVFromMode(uint8_t mode);

/// Quotes `cell` for writing when `force` is set or it holds the quote, the
/// whole delimiter (`delimLen` units; 0 or less tests no delimiter), a CR or an
/// LF: the quote, the units with each quote doubled, the quote.
/// `unused` is not read.
void QuoteCSVCellHost(std::u16string& cell, bool force, const char16_t* delimiter, int delimLen, char16_t unused,
                      char16_t quote);

namespace ov {

class ISettingsStore;

/// Replaces `modes` with the six built-in modes (comma, tab, semicolon,
/// comparison report, pipe, DAT); names and titles come from the string table
/// (363/816, 364/817, 365/818, 813/820, 814/819, 894) or their English texts.
void MakeDefaultCsvModes(std::vector<CSV>& modes);

/// `text` up to its first NUL and at most `most` units, shortened by one more
/// unit when the cut would leave a lone high surrogate at the end.
std::u16string_view CutAtCodePoint(std::u16string_view text, size_t most);

/// The rules `LoadCsvModes` applies to the list it built: 1 to 64 modes, each
/// with a quote other than 0 and a separator of 1 to 39 units.
bool CheckCsvModes(const std::vector<CSV>& modes);

/// Writes the twelve "csv." keys, one array element per mode, each mode in the
/// form the loader gives back (numbers clamped, texts cut at a code point).
/// A list `LoadCsvModes` would refuse writes nothing and returns false.
bool SaveCsvModes(ISettingsStore& store, const std::vector<CSV>& modes);
/// Replaces `modes` with the stored modes; false (list untouched) for a
/// missing key, no modes or more than 64, arrays of unequal length, an empty
/// or over-long delimiter or one holding a NUL (it would be cut), or a quote
/// outside 1..65535. Numbers are clamped; names and titles are cut to 39 units
/// at a code point (`CutAtCodePoint`). Ends with `CheckCsvModes` on the list.
bool LoadCsvModes(const ISettingsStore& store, std::vector<CSV>& modes);

} // namespace ov
