#pragma once
// The import of the Windows edition's settings (the third action of the Import and Export
// wizard): a registry export text (UTF-16 or UTF-8, "exported.reg" or any file), or the INI
// files "ovCommon.ini" and "ovConfig.ini", read into sections of values; beside them the
// folder "AppData" with the list files and the configurations' extra records.
//
//     std::string error;
//     std::unique_ptr<COVWindowsSettings> settings = COVWindowsSettings::SettingsWithPath(path, error);
//     if (settings && settings->HasChanges())
//         settings->Apply();            // what could not be saved, in words
//
// Reading plans everything before anything is written: the single values of the section
// "Common" that differ from both this program's default and its current value (never the
// settings bound to one machine), the configurations whose merge changes a key, the lists
// that would change (replaced whole, or with entries added) and the snips. Apply writes that
// plan through the settings' own setters, each file by atomic rename.
//
// Every read is bounded before it is allocated: a settings text of 256 MiB or more, a list
// file of OVWindowsMaxListFileBytes or more, or something other than a regular file (a FIFO,
// a device) is refused without blocking. Paths held by imported values (active strings,
// menus, tools) stay values: nothing imported is opened or run. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// The settings read from the Windows edition's files, as the wizard sees them.
class IOVWindowsSettings {
public:
    virtual ~IOVWindowsSettings() = default;
    /// Whether applying would change anything.
    virtual bool HasChanges() const = 0;
    /// Writes the plan; answers what could not be saved, in words (empty: everything was).
    virtual std::vector<std::string> Apply() = 0;
    /// What the source holds that this program does not take, in words (shown on the last
    /// page).
    virtual std::vector<std::string> Notes() const { return {}; }
};

/// One value of a section: a string (registry strings and every INI value), a number (registry
/// dword and qword values) or raw bytes (any other registry value written in hexadecimal).
using COVWindowsValue = std::variant<std::u16string, uint64_t, std::vector<uint8_t>>;
/// Value names to values, compared exactly.
using COVWindowsSection = std::map<std::u16string, COVWindowsValue, std::less<>>;

/// A settings text at least this large is refused before it is read.
inline constexpr uint64_t OVWindowsMaxTextBytes = uint64_t(256) << 20;
/// A list or configuration file of "AppData" at least this large is not read.
inline constexpr uint64_t OVWindowsMaxListFileBytes = uint64_t(64) << 20;
/// The most sections (configurations and the others) one source gives, and the most values one
/// section gives: far beyond what the edition writes (a few hundred settings, tens of
/// configurations); what lies beyond is not read and told in words.
inline constexpr size_t OVWindowsMaxSections = 1024;
inline constexpr size_t OVWindowsMaxSectionValues = 8192;
/// The prefix of a configuration's section name.
inline constexpr std::u16string_view OVWindowsConfigPrefix = u"Config\\";
/// The product key below which a registry export keeps the settings.
inline constexpr std::u16string_view OVWindowsProductKey = u"\\Tarnco\\Orvane v3";

/// The number of a value: a number that fits 32 bits, or INI text of 1 to 16 decimal digits
/// (or "0x" and hexadecimal digits) with an optional minus sign, spaces and tabs around; the
/// 32-bit pattern as a signed number (so 4294967295 gives -1); a negative text down to
/// -2147483648. None for anything else.
std::optional<int64_t> OVWindowsNumberOfValue(const COVWindowsValue* value);
/// The bytes of a record: raw data as it is, or INI text of hexadecimal pairs with their
/// check sum decoded; none when empty or not decodable.
std::optional<std::vector<uint8_t>> OVWindowsBlobOfValue(const COVWindowsValue* value);
/// The quoted string of registry text at line[at] (just after the opening quote): a
/// backslash takes the next character literally; at is moved behind the closing quote. None
/// when the line ends first.
std::optional<std::u16string> OVRegQuotedString(std::u16string_view line, size_t& at);
/// Whether a key of a Windows configuration is never taken (names, versions, fonts, faces,
/// this program's "mac." keys, the other machine's folders and templates, line ends, the
/// character check; colours without colour data, highlight words without "HW.bin"; the copied-
/// from name except for a configuration new here).
bool OVWindowsConfigKeyExcluded(std::string_view key, bool colours, bool hiliteWords, bool isNew);

/// The Windows-style settings the single-value import reads and writes (host settings by their
/// registry names, application options, "SortOptions", "FilterExtractFlags", and of the string
/// settings only "SortLocaleName"), as the macro object model will give them; what this program
/// does not keep is unknown here (a string of none, and a setter that refuses it in words).
bool OVWindowsProfileIsInt(std::string_view name);
std::optional<int64_t> OVWindowsProfileDefault(std::string_view name);
int64_t OVWindowsProfileInt(std::string_view name, int64_t fallback);
std::u16string OVWindowsProfileString(std::string_view name);
/// Writes a setting where it lives and applies it; the failure in words, empty on success.
std::string OVWindowsSetProfileInt(std::string_view name, int64_t value);
std::string OVWindowsSetProfileString(std::string_view name, std::u16string_view text);

class COVWindowsSettings final : public IOVWindowsSettings {
public:
    /// `settingsWithURL:error:`: the reader of the file or folder at path, with its AppData
    /// planned; none with error in words when it holds no Windows settings or cannot be read.
    static std::unique_ptr<COVWindowsSettings> SettingsWithPath(const std::string& path, std::string& error);
    /// A reader of registry export text (no AppData); none unless it is one with values in
    /// "Common".
    static std::unique_ptr<COVWindowsSettings> SettingsWithRegText(std::u16string_view text);
    /// A reader of the INI texts (either may be none; no AppData); none without values in
    /// "Common".
    static std::unique_ptr<COVWindowsSettings> SettingsWithCommonIni(const std::optional<std::u16string>& common,
                                                                     const std::optional<std::u16string>& config);

    /// Reads registry export text into the sections, line by line over the text (a value
    /// continued on lines ending in ",\" joined); false (nothing stored) when it does not
    /// begin with a registry editor's header.
    bool ReadReg(std::u16string_view text);
    /// Reads INI text into the sections (config: the configuration file's sections get the
    /// configuration prefix).
    void ReadIni(std::u16string_view text, bool config);
    /// Stores a value (the last of one name holds); a new section beyond OVWindowsMaxSections or
    /// a new name beyond OVWindowsMaxSectionValues in its section is not stored, and told once.
    void SetValue(COVWindowsValue value, std::u16string_view name, std::u16string_view section);
    /// Plans the configurations, lists and snips from the AppData folder at path.
    void ReadAppData(const std::string& path);
    /// Plans the single values of "Common"; false when it holds none.
    bool Plan();

    const std::map<std::u16string, COVWindowsSection, std::less<>>& Sections() const { return m_values; }
    /// The configuration names of the sections, sorted without regard to case.
    std::vector<std::u16string> Configurations() const;

    /// The plan.
    const std::vector<std::u16string>& ChangedNames() const { return m_changedNames; }
    /// A changed name's new value: a number or a string.
    const std::map<std::u16string, std::variant<int64_t, std::u16string>, std::less<>>& ChangedValues() const
    {
        return m_changedValues;
    }
    const std::vector<std::u16string>& SkippedNames() const { return m_skippedNames; }
    const std::vector<std::u16string>& ChangedConfigurations() const { return m_changedConfigs; }
    const std::vector<std::string>& ChangedLists() const { return m_changedLists; }

    /// Merges the configuration's Windows records with its current settings: the number of
    /// keys that change, or -1 when it cannot be merged. With apply and at least one key, the
    /// configuration's file is written (atomically); a write that fails gives -1 and, when
    /// failure is given, the reason in words there.
    int32_t MergeConfiguration(std::u16string_view name, bool apply, std::string* failure = nullptr);

    bool HasChanges() const override;
    std::vector<std::string> Apply() override;
    /// What was not taken, then each reason an AppData file could not be read for, once, with
    /// the files it stopped.
    std::vector<std::string> Notes() const override;

private:
    using CListAction = std::function<std::string()>;

    std::optional<std::vector<uint8_t>> ListFile(std::string_view name);
    std::optional<std::vector<uint8_t>> AppDataFile(const std::string& relative);
    void ReadConfigurations();
    void ReadLists();
    void RecordList(std::string name, CListAction action);
    void PlanCsvModes();
    void PlanFuzzy();
    void PlanUriSchemes();
    void PlanActiveItems();
    void PlanMenus();
    void PlanAssociations();
    void PlanBatchList();
    void NoteListsWithoutHome();
    const COVWindowsValue* CommonValue(std::u16string_view name) const;

    std::map<std::u16string, COVWindowsSection, std::less<>> m_values;
    std::vector<std::u16string> m_changedNames;
    std::map<std::u16string, std::variant<int64_t, std::u16string>, std::less<>> m_changedValues;
    std::vector<std::u16string> m_skippedNames;
    std::vector<std::u16string> m_changedConfigs;
    std::vector<std::string> m_changedLists;
    std::vector<CListAction> m_listActions;
    std::vector<std::string> m_notes;
    /// Each reason an AppData file could not be read for, with those files, in order met.
    std::vector<std::pair<std::string, std::vector<std::string>>> m_unreadFiles;
    std::optional<std::string> m_appData;
    bool m_toldSections = false;
    bool m_toldValues = false;
};

/// `settingsWithURL:error:` for the wizard.
std::unique_ptr<IOVWindowsSettings> OVWindowsSettingsWithPath(const std::string& path, std::string& error);
