#pragma once
// OVCommandLineOptions: what an "open" request asks of one file (caret, configuration,
// read-only, separated-values mode, window frame, paste, find, print, compare, a copy in
// another encoding), read from the request's query items; and the small rules that apply
// them (target line, mode number, signature of a copy, window frame).

#include "app/shell/geometry.h"
#include "app/shell/url_channel/command_url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The options of one "open" request (all zero, empty or false unless stated).
struct OVCommandLineOptions {
    std::string path;             ///< file the options belong to
    int64_t line = 0;             ///< one-based; negative counts from the end (-1 last); 0 none
    int64_t column = 0;           ///< one-based; 0 none
    bool readOnly = false;
    uint32_t codePage = 0;        ///< for reading; 0 automatic
    std::string configuration;
    bool fastView = false;        ///< the large-file view
    bool tail = false;            ///< the last line (large-file view)
    bool noRecent = false;        ///< kept out of the recent files
    bool temporaryFile = false;   ///< after opening: untitled, and the file deleted
    bool highlightFind = false;   ///< highlight the find bar's string
    int paste = 0;                ///< 0 none, 1 paste, 2 with quote prefix, 3 with prefix and return
    std::string csvMode;          ///< mode name or number
    std::string compareWith;      ///< absolute path
    std::string find;
    std::optional<std::string> replace;  ///< present (even empty): replace all
    uint64_t findFlags = 0;
    bool print = false;
    bool openedByCommand = false; ///< the request opened the document (it was not open)
    std::string saveAs;           ///< absolute path of a copy
    uint32_t saveCodePage = 0;    ///< 0: the document's
    int saveSignature = -1;       ///< -1 the document's, 0 without, 1 with
    uint8_t saveNewline = 0;      ///< 0 keep, 1 CRLF, 2 CR, 3 LF
    bool saveAsTarget = false;    ///< the path is a save-as target, not a file to open
    int workspace = 0;            ///< 0 none, 1 load this workspace file, 2 save to it
    bool solution = false;
    bool newWindow = false;
    COVRect position;             ///< top-left based on the first screen; empty: none
};

/// The options of an "open" URL's query items, read in their order (unknown keys skipped).
OVCommandLineOptions OVOpenOptionsOfItems(const std::vector<std::pair<std::string, std::string>>& items);

/// A code page as the requests give it: 1200 and 1201 (UTF-16) become 65537 and 65538,
/// negative becomes 0.
uint32_t OVRequestCodePage(int32_t value);

/// The one-based target line of line in a document of lines lines: line when positive, 1
/// when 0, lines + line + 1 (at least 1) when negative.
int64_t OVTargetLine(int64_t line, int64_t lines);

/// The mode number of a separated-values mode text: the 1-based index of the mode named so,
/// or the value of a text of decimal digits only; nothing when neither (or beyond the modes).
std::optional<int> OVCsvModeNumber(const std::string& text, const std::vector<std::string>& modeNames);

/// Whether a copy in codePage gets a Unicode signature: only UTF-8 (65001) and UTF-16
/// (65537, 65538) have one; saveSignature -1 keeps documentSignature.
bool OVCopySignature(uint32_t codePage, int saveSignature, bool documentSignature);

/// The window frame of a position measured from the top-left corner of the first screen
/// (`frameOfPosition:`), in the window system's top-left based coordinates where the first
/// screen is screen: the position moved by the screen's origin, its size kept.
COVRect OVFrameOfPosition(const COVRect& position, const COVRect& screen);
