// The stored key maps and the key preset (see keyboard.h): "OVKeyboard" holds, per
// configuration, its differences from the default (Mac-style) map, so a map stays the same
// on every edition; "OVKeyboardPreset" chooses the style of configurations without an entry.

#include "app/commands/keyboard/keyboard.h"

#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <unordered_set>

namespace {

constexpr std::string_view KeyboardKey = "OVKeyboard";
constexpr std::string_view PresetKey = "OVKeyboardPreset";

// A configuration named twice (a file edited by hand or merged) keeps its last entry, as a
// dictionary read from the text does; the other entries keep their order, so storing one
// configuration never changes which entry another reads.
void KeepLastEntryOfEachName(rapidjson::Document& document)
{
    std::unordered_set<std::string> seen;
    for (auto member = document.MemberEnd(); member != document.MemberBegin();) {
        --member;
        if (!seen.emplace(member->name.GetString(), member->name.GetStringLength()).second)
            member = document.EraseMember(member);
    }
}

// "OVKeyboard" as a document (an empty object when absent or not an object, which sets
// damaged), one entry a name.
rapidjson::Document ReadStore(const OVUserDefaults& defaults, bool* damaged = nullptr)
{
    rapidjson::Document document;
    const std::optional<std::string> json = defaults.Json(KeyboardKey);
    if (json)
        document.Parse(json->data(), json->size());
    if (json && damaged)
        *damaged = document.HasParseError() || !document.IsObject();
    if (!json || document.HasParseError() || !document.IsObject())
        document.SetObject();
    KeepLastEntryOfEachName(document);
    return document;
}

// How a value the stored maps hold is named to the user: "OVKeyboard > Ruby > @S".
std::string StoredValueName(std::string_view name, std::string_view key = {})
{
    std::string words = std::string(KeyboardKey) + " > " + std::string(name);
    if (!key.empty())
        words += " > " + std::string(key);
    return words;
}

void WriteStore(OVUserDefaults& defaults, const rapidjson::Document& document)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    defaults.SetJson(KeyboardKey, std::string_view(buffer.GetString(), buffer.GetSize()));
}

// The entry of a configuration in a store read by ReadStore; null for none.
const rapidjson::Value* EntryOf(const rapidjson::Document& document, std::string_view name)
{
    const auto member = document.FindMember(rapidjson::Value(rapidjson::StringRef(name.data(), name.size())));
    return member == document.MemberEnd() ? nullptr : &member->value;
}

}  // namespace

bool COVKeyboard::PresetIsWindowsStyle() const
{
    // Absent means the Windows style: it is the Linux convention (Ctrl+Y redo, Ctrl+H replace).
    return m_defaults.Bool(PresetKey).value_or(true);
}

// The configuration's stored changes; pairs that are not two strings, keys no key press can
// give and commands that are none or that this edition does not know are dropped, so one
// damaged entry cannot shadow a good one.
std::optional<COVKeyMap> COVKeyboard::StoredChanges(const std::string& name, std::vector<std::string>* dropped) const
{
    const rapidjson::Document document = ReadStore(m_defaults);
    const rapidjson::Value* entry = EntryOf(document, name);
    if (entry && !entry->IsObject() && dropped)
        dropped->push_back(StoredValueName(name));
    if (!entry || !entry->IsObject())
        return std::nullopt;
    COVKeyMap changes;
    for (const auto& pair : entry->GetObject()) {
        const std::string_view stored(pair.name.GetString(), pair.name.GetStringLength());
        const OVKeyString key = Utf8ToU16(stored);
        const std::string command = pair.value.IsString() ? std::string(pair.value.GetString(), pair.value.GetStringLength())
                                                          : std::string();
        // A command this edition does not know (removed, or of a newer one) would take the
        // key from its default command and run nothing.
        const bool known = OVKeyboardIsListCommand(command) || m_commandSet.count(command) != 0 || HasItems(command);
        const bool takes = pair.value.IsString() && OVKeyboardIsValidKey(key) &&
                           (command.empty() || (OVKeyboardIsValidCommand(command) && known));
        if (!takes) {
            if (dropped)
                dropped->push_back(StoredValueName(name, stored));
            continue;
        }
        changes.insert_or_assign(key, command);
    }
    return changes;
}

void COVKeyboard::TellStoredKeysNotTaken() const
{
    if (!m_defaults.Contains(KeyboardKey))
        return;
    bool damaged = false;
    ReadStore(m_defaults, &damaged);
    std::vector<std::string> dropped;
    if (damaged)
        dropped.emplace_back(KeyboardKey);
    else
        for (const std::string& name : m_host.ConfigurationNames())
            StoredChanges(name, &dropped);
    if (!dropped.empty())
        m_host.StoredKeysNotTaken(dropped);
}

void COVKeyboard::SetKeysOfConfiguration(const COVKeyMap& keys, std::string_view name)
{
    rapidjson::Document document = ReadStore(m_defaults);
    auto& alloc = document.GetAllocator();
    const rapidjson::Value member(name.data(), rapidjson::SizeType(name.size()), alloc);
    document.EraseMember(member);  // keeps the order of the others
    if (keys != PresetKeys()) {
        rapidjson::Value changes(rapidjson::kObjectType);
        auto record = [&](const OVKeyString& key, const std::string& command) {
            const std::string k = U16ToUtf8(key);
            changes.AddMember(rapidjson::Value(k.c_str(), alloc), rapidjson::Value(command.c_str(), alloc), alloc);
        };
        for (const auto& [key, command] : keys) {
            const auto base = m_defaultKeys.find(key);
            if (base == m_defaultKeys.end() || base->second != command)
                record(key, command);
        }
        for (const auto& [key, command] : m_defaultKeys)
            if (!command.empty() && !keys.count(key))
                record(key, std::string());
        document.AddMember(rapidjson::Value(member, alloc), changes, alloc);
    }
    WriteStore(m_defaults, document);
    const std::optional<std::string> main = m_host.MainWindowConfigurationName();
    if ((m_appliedConfiguration && name == *m_appliedConfiguration) || (main && name == *main))
        ApplyConfiguration(name);
}

int COVKeyboard::KeyPreset() const
{
    const bool windows = PresetIsWindowsStyle();
    const rapidjson::Document document = ReadStore(m_defaults);
    if (document.MemberCount() > 0)
        for (const std::string& name : m_host.ConfigurationNames()) {
            const rapidjson::Value* entry = EntryOf(document, name);
            if (entry && entry->IsObject() && KeysOfConfiguration(name) != PresetKeys())
                return windows ? 3 : 2;
        }
    return windows ? 1 : 0;
}

void COVKeyboard::ResetAllKeysToWindowsStyle(bool windowsStyle)
{
    m_defaults.SetBool(PresetKey, windowsStyle);
    m_defaults.Remove(KeyboardKey);
    Reapply();
}

void COVKeyboard::SetPresetWindowsStyle(bool windowsStyle)
{
    if (PresetIsWindowsStyle() == windowsStyle)
        return;
    std::vector<std::pair<std::string, COVKeyMap>> maps;
    for (const std::string& name : m_host.ConfigurationNames())
        maps.emplace_back(name, KeysOfConfiguration(name));
    m_defaults.SetBool(PresetKey, windowsStyle);
    for (const auto& [name, keys] : maps)
        SetKeysOfConfiguration(keys, name);
}
