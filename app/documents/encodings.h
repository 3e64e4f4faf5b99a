#pragma once
// The application's encoding table: code-page titles for menus and the status bar, the
// encodings shown in menus, and the items of the Reload-with-encoding menu.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// Automatic detection in open requests.
inline constexpr uint32_t OVAutoDetectCodePage = 2031081;
/// A save asked in the encoding proposed for its target (`COVDocument::SaveAs`): the
/// `.editorconfig` charset of the target's folder where it applies, else the document's.
/// No code page and no open request has this value (0 stays "not given").
inline constexpr uint32_t OVProposedEncoding = 0xFFFFFFFFu;

/// UTF-8, UTF-16LE and UTF-16BE: the pages a file may begin with a byte-order mark in, and
/// whose title is their name alone.
bool OVIsUnicodePage(uint32_t codePage);
/// Binary and Hexadecimal: the pages that show a file's bytes rather than its text.
bool OVShowsBytes(uint32_t codePage);

class CEditConfig;

/// An encoding to save in and whether the file starts with a byte-order mark.
struct COVSaveEncoding {
    uint32_t codePage = 0;
    bool signature = false;
    bool operator==(const COVSaveEncoding&) const = default;
};
/// The encoding the `.editorconfig` charset of settings asks files to be saved in: none
/// while use is off or no charset is set, or for a page files are never written in. UTF-16
/// named by a charset name ("utf-16", 1200 and 1201) is UTF-16LE and UTF-16BE; the mark is
/// kept only for UTF-8, UTF-16LE and UTF-16BE.
std::optional<COVSaveEncoding> OVEditorConfigEncoding(const CEditConfig& settings, bool use);

/// The display title of a code page; empty for one the application does not know.
std::string OVEncodingTitle(uint32_t codePage);
/// The code pages of the table in table order, without 65001, 65537 and 65538.
std::vector<uint32_t> OVEncodingCodePages();
/// "Title (number, charset)", or "Title (number)" without a charset name; the title alone
/// for 65001, 65537 and 65538.
std::string OVEncodingLongTitle(uint32_t codePage);
/// What a save in codePage writes for a character the encoding cannot hold, as the save
/// question's sentence: the replacement character U+FFFD in UTF-8 (which cannot hold a lone
/// surrogate), the character's low byte in Binary, else a question mark.
std::string OVSaveAnywayWrites(uint32_t codePage);
/// The same for a copy written with count ("one character", "3 characters") so: "with 3
/// characters as “?”", "… as “U+FFFD”", "… as their low byte". One localized phrase each.
std::string OVCopyLostCharacters(uint32_t codePage, const std::string& count);
/// {10000, 1252, 10001, 932, 10002, 10003, 10008, 54936, 51932, 50220}.
std::set<uint32_t> OVDefaultShownEncodings();
/// The option list "OVShownEncodings" when stored, else the default set.
std::set<uint32_t> OVShownEncodings();
/// Removes "OVShownEncodings" when codePages is the default set, else stores it ascending.
void OVSetShownEncodings(const std::set<uint32_t>& codePages);
/// False for 65000, 65001, 65537, 65538 and automatic detection.
bool OVIsEncodingItemCodePage(uint32_t codePage);

/// One item of an encoding menu: title and code page; a code page of 0 is a separator.
struct COVEncodingItem {
    std::string title;
    uint32_t codePage = 0;
};
/// The Reload submenu: "Auto-detect", a separator, UTF-8, UTF-16LE, UTF-16BE and then the
/// shown encodings in table order.
std::vector<COVEncodingItem> OVEncodingMenu();
/// The save panel's encoding choices: the code pages of OVEncodingMenu (no detection, no
/// separator) in its order, except that proposed comes first: moved there when the menu
/// shows it, put there when the menu hides it, UTF-8 first when the application does not
/// know it (0, automatic detection, an unknown number). The panel starts from its first choice: the toolkit's own panel, used where no
/// desktop portal is, keeps its first choice whichever one it is told to select.
std::vector<COVEncodingItem> OVSavePanelEncodings(uint32_t proposed);
