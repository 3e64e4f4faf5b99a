#pragma once
// Importers of the Windows edition's settings lists: each reads one exported value or
// file into the records the list stores save and load. Every result passes its store's
// checks: a record the store would refuse is left out, a number the store bounds is
// bounded the same way, a list is cut to the store's limit and texts are cut at a
// character boundary. `pLeftOut`, when given, receives the number of records the blob
// held that the result does not (0 when the importer fails).

#include "core/document/colour/find_hilite.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/host/csv_modes.h"
#include "core/settings/file_association.h"
#include "core/settings/list_records.h"
#include "core/settings/menu_entry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFuzzyCore;

namespace ov {

/// One URI scheme as the Windows edition keeps it.
struct CWindowsUriScheme {
    std::u16string m_sScheme;
    bool m_bEnabled = false;

    bool operator==(const CWindowsUriScheme&) const = default;
};

/// Kind tags of the Windows edition's settings files.
inline constexpr uint32_t WindowsCsvModesTag = 0xff3e00;
inline constexpr uint32_t WindowsFuzzyTag = 0xff6000;
inline constexpr uint32_t WindowsUriSchemesTag = 0xff4000;
inline constexpr uint32_t WindowsActiveItemsTag = 0xff2000;
inline constexpr uint32_t WindowsMenuTag = 0xff2900;  ///< plus 256 times the menu number
inline constexpr uint32_t WindowsAssociationsTag = 0xff0501;
inline constexpr uint32_t WindowsMarkersTag = 0xff0f01;
inline constexpr uint32_t WindowsBatchListTag = 0xff2800;
inline constexpr uint32_t WindowsAIPromptsTag = 0xff8000;
inline constexpr uint32_t WindowsSnippetsTag = 0xffa000;
inline constexpr uint32_t WindowsFindHiliteTag = 0xff3f00;
inline constexpr uint32_t WindowsCodePagesTag = 0xff3c00;

/// "csv2.bin" (UTF-8 stream): versions 1 to 5, at most 64 modes. Modes with an empty
/// separator, one holding a NUL or a quote of 0 are left out; numbers are bounded as the
/// modes store bounds them. False (list empty) for a bad stream or a version below 1.
bool ReadWindowsCsvModes(const uint8_t* data, size_t size, std::vector<CSV>& modes, size_t* pLeftOut = nullptr);

/// "fuzzy.bin" (UTF-8 stream, version 2): replaces the options, percent, edit distance and
/// ranges. Ranges counted beyond the stream's values are left out. False, `fuzzy`
/// untouched, for a bad stream or another version.
bool ReadWindowsFuzzy(const uint8_t* data, size_t size, CFuzzyCore& fuzzy, size_t* pLeftOut = nullptr);

/// "uri.bin" (UTF-8 stream): the schemes, empty names skipped. False (list empty) for a bad
/// stream, a first 32-bit value other than 0, a negative count or too few strings.
bool ReadWindowsUriSchemes(const uint8_t* data, size_t size, std::vector<CWindowsUriScheme>& schemes,
                           size_t* pLeftOut = nullptr);

/// "ActiveS.bin" (UTF-16 stream): sets the grid to its defaults, then applies the stream's
/// items until a row above 21 or a column above 4; an item with an action above 11 is left
/// out. False (grid at its defaults) for a bad stream.
bool ReadWindowsActiveItems(const uint8_t* data, size_t size, CActiveItems& items, size_t* pLeftOut = nullptr);

/// "Menu<number>.bin" (UTF-16 stream, tag 0xff2900 + 256 x number), layout versions 0 and
/// 1. Every menu but number 0 loses a single top-level submenu that wraps all other
/// entries. The menu is taken whole when `CheckMenu` accepts it; otherwise false and the
/// list is empty, as for a number above 13 or a bad stream.
bool ReadWindowsMenu(const uint8_t* data, size_t size, int number, std::vector<CMenuEntry>& entries,
                     size_t* pLeftOut = nullptr);

/// "NewAssoc" (binary blob, tag 0xff0501). False (list empty) for a blob that breaks the
/// layout or does not end exactly behind its last record.
bool ReadWindowsAssociations(const uint8_t* data, size_t size, std::vector<CFileAssociation>& associations,
                             size_t* pLeftOut = nullptr);

/// "Marker" and "Marker<n>" (binary blobs, tag 0xff0f01): appends the blob's markers to
/// `markers`, words cut to 10,000 units and titles to 79; a marker with an empty word or a
/// colour outside "0" to "9" is left out. False, list untouched, for a broken blob.
bool ReadWindowsMarkers(const uint8_t* data, size_t size, std::vector<CMarkerCore>& markers,
                        size_t* pLeftOut = nullptr);

/// "BRP.bin" (UTF-16 stream), versions 0 and 1: texts cut to 50,000 units, titles to 79,
/// work field -1. False (list empty) for a bad stream or version, a negative count or too
/// few strings.
bool ReadWindowsBatchList(const uint8_t* data, size_t size, std::vector<CFindReplacePair>& items,
                          size_t* pLeftOut = nullptr);

/// "ail.bin" (UTF-8 stream), versions 0 and 1: every prompt but the last into `prompts`
/// (at most 1,024; more are left out), the last into `*pLast` when given. False (list
/// empty) for a bad stream or version, a negative count or too few strings.
bool ReadWindowsAIPrompts(const uint8_t* data, size_t size, std::vector<CAIItemCore>& prompts,
                          CAIItemCore* pLast = nullptr, size_t* pLeftOut = nullptr);

/// "Common/snip.bin" (UTF-8 stream): at most 1,024 snips; a snip whose text with LF line
/// ends has 10,000 units or more is left out; a serial seen before is renumbered as the
/// snip merge does (and the icon path dropped); negative icons become -1. False (list
/// empty) for a bad stream, a first 32-bit value other than 0, a negative count or too few
/// strings.
bool ReadWindowsSnippets(const uint8_t* data, size_t size, std::vector<CSnipData>& snips,
                         size_t* pLeftOut = nullptr);

/// Find highlights (UTF-8 stream), versions 0 and 1: texts cut to 50,000 units, flags
/// masked to the kept find bits; in version 0 an entry with flags bit 0 ends the list.
/// False (list empty) for a bad stream or version, a negative count or too few strings.
bool ReadWindowsFindHilite(const uint8_t* data, size_t size, std::vector<CFindHilite>& hilites,
                           size_t* pLeftOut = nullptr);

/// Code pages (UTF-8 stream): a 16-bit count, then the numbers. False (list empty) for a
/// bad stream, a first 32-bit value other than 0, or a missing or zero code page.
bool ReadWindowsCodePages(const uint8_t* data, size_t size, std::vector<uint16_t>& codePages,
                          size_t* pLeftOut = nullptr);

}  // namespace ov
