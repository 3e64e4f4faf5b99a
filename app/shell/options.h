#pragma once
// The application's option store: integers, strings and string lists kept in options.json of
// the settings folder, with built-in defaults, the command-line argument domain over them,
// and the options pushed into the editor core; also the monotonic clock, date pictures and
// history clearing that share this unit.
//
// The stored options stay in memory once read; every write of a real change replaces
// `options.json` whole (through the settings file writer) and stores the command-line values
// too. A file that does not parse is kept as `options.json.bad` and the defaults apply. A write
// that fails (a file with other hard links is refused by design) keeps the value for the
// session and tells the user once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// One stored option value: a number, a string, a string list, or a number list.
using OVOptionValue = std::variant<int64_t, std::string, std::vector<std::string>, std::vector<int64_t>>;
/// An options dictionary, keys in byte order.
using OVOptionMap = std::map<std::string, OVOptionValue, std::less<>>;

/// The stored value when it is a number or a string (its leading integer), else the built-in
/// default, else 0. Values given on the command line come first.
int64_t OVOptionInt(std::string_view key);
bool OVOptionBool(std::string_view key);
/// The built-in integer default of key, 0 when it has none.
int64_t OVOptionDefault(std::string_view key);
/// Whether key has a built-in integer default.
bool OVIsOption(std::string_view key);
/// The number of keys with a built-in integer default.
std::size_t OVOptionDefaultCount();
/// Stores value only when it differs from OVOptionInt(key).
void OVSetOptionInt(std::string_view key, int64_t value);

/// The stored string, else the built-in string default, else "".
std::string OVOptionString(std::string_view key);
/// Stores text only when it differs from OVOptionString(key).
void OVSetOptionString(std::string_view key, std::string_view text);

/// The stored string list, else an empty list.
std::vector<std::string> OVOptionStrings(std::string_view key);
/// Stores a copy of values; null removes the key.
void OVSetOptionStrings(std::string_view key, const std::vector<std::string>* values);

/// The stored number list (crash times and other lists of numbers), else an empty list.
std::vector<int64_t> OVOptionInts(std::string_view key);
void OVSetOptionInts(std::string_view key, const std::vector<int64_t>& values);

/// Removes key from the stored dictionary (nothing happens when it is absent).
void OVRemoveOption(std::string_view key);

/// When the effective dictionary holds key: removes it from the stored dictionary and
/// answers its value when that is a number. Absent or not a number: nullopt.
std::optional<int64_t> OVTakeRetiredOption(std::string_view key);

/// The effective dictionary: the stored options with the command line's over them.
OVOptionMap OVOptionsDictionary();
/// Replaces the stored dictionary as a whole and writes options.json (the user defaults'
/// "OVOptions", an import of all settings).
void OVReplaceOptions(const OVOptionMap& options);

/// An sRGB colour with alpha, each channel 0 to 1.
struct OVColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const OVColor&) const = default;
};
/// The colour of a Windows colour value (red in the low byte).
OVColor OVColorOfWindowsValue(int64_t value);
/// The bars' text and background colours; nullopt when "UseSysColorBar" is on (the bars use
/// the system's colours).
std::optional<OVColor> OVBarTextColor();
std::optional<OVColor> OVBarBackColor();

/// The argument domain: defaults given on the command line ("-Key value" pairs; the value
/// of "OVOptions" is a JSON object whose members lie over the stored options). Replaces
/// the domain; false when an "OVOptions" value does not parse (that key is then left out).
bool OVSetArgumentDomain(const std::map<std::string, std::string>& pairs);
/// The value of key in the argument domain.
std::optional<std::string> OVArgumentValue(std::string_view key);
/// An integer option in force for this process only, read before the stored value and never
/// written to options.json (a plain "-Key value" pair of an integer option is one too);
/// storing the key later drops it.
void OVSetProcessOption(std::string_view key, int64_t value);

/// Parses a JSON object into an options dictionary (numbers, strings, lists); false when it
/// is not one.
bool OVParseOptions(std::string_view json, OVOptionMap& options);

/// The path of options.json; empty without a settings folder.
std::string OVOptionsFilePath();
/// Forgets the dictionary in memory and the argument domain; the next read loads the file
/// again (a reset of all settings, and tests that change XDG_CONFIG_HOME).
void OVForgetOptions();

/// Pushes memory sizes, temporary files and word movement into the core, then
/// OVApplyHostSettings.
void OVApplyCoreOptions();
/// Pushes the .editorconfig hook and flag, the sort locale and the Markdown escape option,
/// and applies the host settings to the core.
void OVApplyHostSettings();

/// Automatic memory sizes for physical memory totalBytes (0: unknown).
void OVMemorySizesFor(uint64_t totalBytes, int64_t& reserveBits, int64_t& memoryFileMB, int64_t& totalMB);
/// The automatic sizes for this machine; answers its physical memory in bytes.
uint64_t OVMemorySizes(int64_t& reserveBits, int64_t& memoryFileMB, int64_t& totalMB);

/// File size from which documents stay on disk (all bits set when "UseFileBased" is off).
uint64_t OVDiskModeBytes();
/// File size from which documents are read in the background.
uint64_t OVAsyncReadBytes();

/// Seconds of the monotonic clock.
double OVTimeNow();
/// message with " (S.mmm seconds)" appended when start > 0 and "ShowTime" is on.
std::string OVTimed(std::string_view message, double start);
/// OVTimed with the current time given.
std::string OVTimedAt(std::string_view message, double start, double now);

/// The date-format pattern of a Windows-style date picture.
std::string OVDatePattern(std::string_view picture);
/// Formats secondsSince1970 with picture (empty: the short date, or the short time when
/// time is set) in the default locale and time zone.
std::string OVFormatDate(double secondsSince1970, std::string_view picture, bool time);

/// Clears the histories chosen by the bits of flags (1 recent documents and file attributes,
/// 4 inserted files, 8 workspaces, 16 fonts, 32 find strings, 64 filters, 128 file
/// attributes, 512 characters and recently closed documents).
void OVClearHistory(uint32_t flags);
