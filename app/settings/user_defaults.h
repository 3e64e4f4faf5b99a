#pragma once
// OVUserDefaults: the one store of the application's remembered values (dialog sizes, sheet
// pages, themes, sync options, "OVOpenIn", "OVSortOptions" ...), a JSON object in
// defaults.json of the settings folder, with the command line's argument domain over it and
// the option dictionary of options.json standing in under "OVOptions".

#include "app/settings/settings_folder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The user-defaults store.
///
/// Values are JSON values: numbers, booleans, strings, arrays and objects as they are, bytes
/// as the object {"$data": base64}. The typed getters answer nullopt when the key is absent
/// or its value is of another kind (an integer getter accepts a number without a fraction,
/// the boolean getter a boolean or a number). A value given on the command line ("-Key
/// value", the argument domain) lies over the stored one for every getter: read as an integer,
/// a number, a boolean ("YES", "true", "1" ...), a string, or JSON for arrays and objects.
///
/// The key "OVOptions" is not stored here: it stands for the option dictionary of
/// options.json (app/shell/options.h). Json("OVOptions") is that dictionary as a JSON
/// object, SetJson("OVOptions", object) replaces it, and DomainJson() (what an export or a
/// sync sees) is defaults.json plus "OVOptions".
///
/// Changes are kept in memory and written to defaults.json together: one atomic replace at
/// most one second after the first change (through the write scheduler the toolkit
/// installs), at Synchronize and at quit. Change listeners hear each changed key.
///
/// Keys: options a dialog remembers are named "OV", the dialog's name and the option's name
/// ("OVFindDialogWidth"); lists and records of several fields are JSON values:
///
///     OVUserDefaults& defaults = OVUserDefaults::Standard();
///     const int64_t page = defaults.Int("OVCustomizePage").value_or(0);
///     defaults.SetInt("OVCustomizePage", page + 1);
///     defaults.SetJson("OVThemes", R"([{"name": "Dusk", "colors": [1, 2]}])");
///     if (std::optional<std::string> themes = defaults.Json("OVThemes")) { /* parse */ }
///
/// Threads: the main thread, except that reads may run on the core-start thread. While the
/// core start runs ahead, setters refuse (false): the start-up load reads the store then.
/// The file is read at first use; a file that exists but does not read is kept aside as
/// defaults.json.bad before the first write over it. Unlike Settings.json, whose reader
/// refuses only a member with bytes that are not UTF-8, defaults.json is parsed whole with its
/// encoding checked: its reading stops at the first such byte, keeping the members before it.
class OVUserDefaults {
public:
    /// The process's store over defaults.json of the settings folder.
    static OVUserDefaults& Standard();

    /// A store over the file that path() names at each load and write (Standard's:
    /// defaults.json of OVSettingsFolder()).
    explicit OVUserDefaults(std::function<std::string()> path);
    ~OVUserDefaults();
    OVUserDefaults(const OVUserDefaults&) = delete;
    OVUserDefaults& operator=(const OVUserDefaults&) = delete;

    // ---- reading ------------------------------------------------------------------------------
    /// Whether key has a value (stored or given on the command line).
    bool Contains(std::string_view key) const;
    std::optional<int64_t> Int(std::string_view key) const;
    std::optional<double> Double(std::string_view key) const;
    std::optional<bool> Bool(std::string_view key) const;
    std::optional<std::string> String(std::string_view key) const;
    /// The bytes of a value stored as data ({"$data": base64}).
    std::optional<std::string> Data(std::string_view key) const;
    /// An array of strings only (nullopt when any element is not a string).
    std::optional<std::vector<std::string>> Strings(std::string_view key) const;
    /// An array of integers only.
    std::optional<std::vector<int64_t>> Ints(std::string_view key) const;
    /// Any value as compact JSON text in its stored form; the way to read arrays and
    /// objects of several kinds (dialog sizes, themes).
    std::optional<std::string> Json(std::string_view key) const;
    /// The stored keys in byte order, "OVOptions" among them.
    std::vector<std::string> Keys() const;
    /// The whole domain as a JSON object: every stored key plus "OVOptions".
    std::string DomainJson() const;

    // ---- writing (main thread; false when refused) ---------------------------------------------
    bool SetInt(std::string_view key, int64_t value);
    bool SetDouble(std::string_view key, double value);
    bool SetBool(std::string_view key, bool value);
    bool SetString(std::string_view key, std::string_view value);
    /// Stores bytes as {"$data": base64}.
    bool SetData(std::string_view key, std::string_view bytes);
    bool SetStrings(std::string_view key, const std::vector<std::string>& values);
    bool SetInts(std::string_view key, const std::vector<int64_t>& values);
    /// Stores the value of a JSON text; false when it does not parse (nothing changes).
    bool SetJson(std::string_view key, std::string_view json);
    /// Stores an array or object that a rapidjson::Writer wrote from valid UTF-8 (compact,
    /// without comments): the text is kept as given, never parsed again, which spares a
    /// large list its second reading. False (nothing changes) when it is not bracketed as
    /// an array or object.
    bool SetWrittenJson(std::string_view key, std::string json);
    /// Removes key (nothing happens when it is absent); "OVOptions" empties the options.
    bool Remove(std::string_view key);

    /// Writes pending changes now (nothing to write: success). Refused while settings are
    /// being reset. A failure is reported once per session (OVReportSettingsWriteFailure).
    COVSettingsWrite Synchronize();
    /// Whether changes wait to be written.
    bool HasPendingWrite() const;
    /// Empties the store and removes defaults.json; nothing is written afterwards until a
    /// value is set again (the reset of all settings).
    void RemovePersistentDomain();
    /// Drops the values in memory; the next use reads the file again (a new settings folder,
    /// tests). Pending changes are lost.
    void Forget();

    // ---- listening ------------------------------------------------------------------------------
    using CListener = std::function<void(std::string_view key)>;
    /// Adds a listener of changed keys (called on the thread that changed the value, after the
    /// change, without the store's lock held); answers its token.
    uint64_t AddChangeListener(CListener listener);
    void RemoveChangeListener(uint64_t token);

    /// The toolkit's scheduler of the coalesced write: called once when a first change is
    /// pending, with the flush to run at idle and at most one second later (null: changes
    /// wait for Synchronize).
    using CScheduler = std::function<void(std::function<void()> flush)>;
    static void SetWriteScheduler(CScheduler scheduler);

private:
    struct CState;
    /// Reads the file once, asking the older options outside the store's lock.
    void Load() const;
    /// Reads the file when it has not been (the store's lock held; after Load, only a Forget
    /// between them leaves it unread); openIn is taken over when the file has none.
    bool EnsureLoaded(CState& state, std::optional<int64_t> openIn = std::nullopt) const;
    /// read(entry, given) of the argument domain's value (given) when it answers, else of
    /// the stored one.
    template <typename TResult, typename TRead>
    std::optional<TResult> Read(std::string_view key, const TRead& read) const;
    /// Stores the value of json (parsed first), or with written the writer's text as it is.
    bool Store(std::string_view key, std::string_view json, bool remove, std::string* written = nullptr);
    void Changed(std::string_view key);

    std::function<std::string()> m_path;
    std::unique_ptr<CState> m_state;
};

/// The name of the store's file in the settings folder.
inline constexpr std::string_view OVUserDefaultsFileName = "defaults.json";

/// Bytes as standard padded Base64 (the form of data values, {"$data": base64}).
std::string OVBase64Encode(std::string_view bytes);
/// The bytes of a Base64 text; nullopt when it does not decode.
std::optional<std::string> OVBase64Decode(std::string_view text);
