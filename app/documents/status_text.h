#pragma once
// Texts of a document window's status bar: the read-file summary and the fields.

#include <cstdint>
#include <string>
#include <vector>

/// "1,234 bytes, 56 lines (0.12 s)": the status text of a file that was read.
std::string OVFileSizeStatusText(uint64_t fileSize, int64_t lineCount, double seconds);

/// What the status bar shows of a document and its focused pane.
struct COVStatusFields {
    int64_t line = 0;          // caret line, counted from 1
    int64_t column = 0;        // caret column, counted from 1
    /// The pane's position text (its line and its column as the configuration counts them:
    /// display columns with tabs and wide characters, or code points); when empty, the
    /// position field shows line and column.
    std::string position;
    /// Whether the pane was asked for its position: an empty answer (no position can be
    /// computed, as when a filter hides every line) then leaves the field empty.
    bool positionAsked = false;
    /// The pane's selected characters field (its count, 0 without a selection, or the
    /// placeholder a click computes; empty when it can count none).
    std::string characters;
    int64_t lines = 0;         // lines of the document
    uint32_t codePage = 65001;
    bool signature = false;
    uint8_t newline = 0;       // 0 CR LF, 1 CR, 2 LF
    /// The pane's words for its document's line ends (mixed ones too) and for the selected
    /// lines of all lines; when empty, the fields show newline and lines.
    std::string lineEnds;
    std::string selectedLines;
    bool overwrite = false;
    bool readOnly = false;
    bool reading = false;
    uint64_t readBytes = 0;    // of a read in progress
    uint64_t totalBytes = 0;
};

/// The status bar's item of each of the window's fields of OVStatusFieldTexts but the last
/// (the reading progress, shown whatever the settings): the position, the selected
/// characters, the selected lines, the encoding, the line ends, INS/OVR and read-only.
inline constexpr int OVStatusWindowItems[] = {2, 9, 11, 4, 8, 6, 7};
/// The status fields the pane fills that the window lays out as further items: the character
/// code, the selected words, the selected columns, the average and the sum of the selected
/// numbers, the separated-values mode, the bookmarks and the selection mode.
inline constexpr int OVStatusPaneItems[] = {3, 10, 12, 13, 14, 16, 17, 20};
/// The items of the window's fields and of OVStatusPaneItems shown, in display order: those
/// of order (the item order of the settings) whose bit is set in bits, each once.
std::vector<int> OVShownStatusItems(uint32_t bits, const std::vector<int>& order);

/// The field texts in bar order: position, selection, lines, encoding, newline, INS/OVR,
/// read-only, reading progress (empty fields stay empty).
std::vector<std::string> OVStatusFieldTexts(const COVStatusFields& fields);
