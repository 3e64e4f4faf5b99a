#pragma once
// Localization: the user-interface language, the string table and the map of texts that
// exist only in this application, command titles and tool tips, JSON resources with their
// background preload, small text files, and the UTF-8/UTF-16 conversions at the toolkit's
// edge. Texts for the toolkit are UTF-8.

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string U16ToUtf8(std::u16string_view text);
/// UTF-8 to UTF-16; each invalid sequence becomes U+FFFD.
std::u16string Utf8ToU16(std::string_view text);
/// File names and paths as the user sees them. Linux allows any bytes but '/' and NUL in a name
/// ("caf\xe9.txt" in Latin-1), while the toolkit, the text renderer and JSON take only UTF-8: a
/// valid UTF-8 text comes back unchanged, and each byte that does not begin a valid shortest
/// sequence (a lone continuation byte, an overlong form, a surrogate, above U+10FFFF, a cut
/// sequence) becomes U+FFFD. For display only: opening, saving and comparing files keep the bytes.
std::string OVDisplayText(std::string_view bytes);
/// The last part of a path (after the last '/') through OVDisplayText.
std::string OVDisplayName(std::string_view path);

/// The twelve language codes, in their fixed order.
std::span<const char* const> OVStringLanguages();
/// The explicit language when set, else the table's, else "en-US".
const char* OVStringLanguage();
/// The option "OVLanguage" (the command line first) when it is one of the twelve codes.
std::optional<std::string> OVChosenLanguage();
/// Stores a known code as "OVLanguage"; anything else removes it. Applies at the next launch.
void OVSetChosenLanguage(std::string_view code);
/// The system's preferred languages as tags ("pt-BR"): the list in LANGUAGE, then LC_ALL,
/// LC_MESSAGES and LANG (codeset and modifier cut off; "C" and "POSIX" left out).
std::vector<std::string> OVPreferredLanguages();
/// The resource language for a chosen language and preferred language tags.
std::string OVResourceLanguageFor(const std::optional<std::string>& chosen, const std::vector<std::string>& preferred);
/// The resource language of this process: OVResourceLanguageFor the chosen and preferred.
std::string OVResourceLanguage();

/// The folders searched for resources: share/orvane beside the executable (and one level
/// up), then orvane/ in each folder of XDG_DATA_DIRS. Each ends with "/".
std::vector<std::string> OVResourceFolders();
/// Replaces the folders searched (tests); an empty list restores the default search.
void OVSetResourceFolders(std::vector<std::string> folders);
/// The path of the resource file name in the first folder that has it; empty when none has.
std::string OVResourcePath(std::string_view name);

/// Loads the process-wide string table once; later calls return at once.
void OVLoadStringTable();
/// Uses the strings file path for language code in place of the process-wide table (a null
/// code returns to it).
void OVSetStringLanguage(const char* code, const std::string* path);

/// english for the current language (unchanged in English and whenever no translation is
/// found).
std::string OVLocalized(std::string_view english);
/// OVLocalized(english) with value in place of the first occurrence of english's first
/// placeholder ("%s", "%lld" and the like). Nothing is formatted: every other character of the
/// translation, '%' included, stays as it is. A translation that lacks the placeholder gives way
/// to the English text, so the value is never lost.
std::string OVLocalizedWith(std::string_view english, std::string_view value);
/// OVLocalizedWith the decimal digits of value grouped by thousands ("12,345"), as the status bar
/// shows its numbers.
std::string OVLocalizedWith(std::string_view english, int64_t value);
/// Digits grouped by thousands with ",".
std::string OVGroupedNumber(int64_t value);
/// The command ID that the map of application texts gives an English menu title.
std::optional<std::string> OVCommandOfTitle(std::string_view title);
/// The plain menu title of a command.
std::optional<std::string> OVCommandTitle(std::string_view commandId);
/// The tool tip of a command: the text after the last line break of its numbered string.
std::optional<std::string> OVCommandToolTip(std::string_view commandId);
/// The numbered string id of the process-wide table, "" when missing (does not load it).
std::string OVResourceString(uint32_t id);

/// A Windows menu title as a plain title: accelerator, access keys and trailing ellipsis
/// removed, "…" appended when reference ends with it.
std::string OVCleanMenuTitle(std::string_view title, std::string_view reference);
/// title without access keys in parentheses ("(&F)") and the white space before them.
std::string OVRemoveAccessKeyInParentheses(std::string_view title);

/// A parsed JSON resource (an object or any other JSON value).
using OVJson = std::shared_ptr<const rapidjson::Document>;
/// Reads and parses the JSON file at path, taking a preloaded result when one is pending
/// (each is handed out once). Null when the file cannot be read or parsed.
OVJson OVReadJSONFile(const std::string& path);
/// Starts a background read of path unless one is pending.
void OVPreloadJSONFile(const std::string& path);
/// Preloads the map of application texts, the strings file and the dialog templates.
void OVPreloadResources();

/// The text of a small file's bytes in codePage (0: none), or nullopt when they cannot be
/// decoded: UTF-16 after its byte-order mark, UTF-8, else the code page.
std::optional<std::string> OVTextOfSmallFile(std::string_view bytes, uint32_t codePage);

/// Forgets the loaded table, the language and the maps, so that a test can load again.
void OVForgetStringsForTest();
