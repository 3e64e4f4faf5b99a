// The stored key maps and the key preset (see keyboard.h): "OVKeyboard" holds, per
// configuration, its differences from the default (Mac-style) map, so a map stays the same
// on every edition; "OVKeyboardPreset" chooses the style of configurations without an entry.

#include "app/commands/keyboard/keyboard.h"

#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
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

// How a value the stored maps hold is named to the user: "OVKeyboard > Ruby > @S" in
// quotation marks, after the key as a user reads it ("Ctrl+Shift+S") when it is one.
std::string StoredValueName(std::string_view name, std::string_view key = {})
{
    std::string words = std::string(KeyboardKey) + " > " + std::string(name);
    if (!key.empty())
        words += " > " + std::string(key);
    words = "\u201C" + words + "\u201D";
    if (const OVKeyString parsed = Utf8ToU16(key); !key.empty() && OVKeyboardIsValidKey(parsed))
        words = OVKeyboard::TextOfKey(parsed) + " (" + words + ")";
    return words;
}

// A stored configuration's entry as the service reads it: the changes it takes and the pairs
// whose command this edition does not know (key, command as stored), which keep their place
// in the store for an edition that knows them. Pairs named twice keep the last, as a
// dictionary read from the text does. What is not taken is told in told.
struct CStoredEntry {
    COVKeyMap changes;
    std::vector<std::pair<std::string, std::string>> unknown;
};

std::optional<CStoredEntry> ReadEntry(const rapidjson::Value* entry, std::string_view name,
                                      const std::function<bool(const std::string&)>& knows,
                                      std::vector<std::string>* told)
{
    if (entry && !entry->IsObject() && told)
        told->push_back(OVLocalizedWith("%s is no list of keys", StoredValueName(name)));
    if (!entry || !entry->IsObject())
        return std::nullopt;
    std::unordered_map<std::string_view, size_t> last;
    size_t index = 0;
    for (const auto& pair : entry->GetObject())
        last[std::string_view(pair.name.GetString(), pair.name.GetStringLength())] = index++;
    CStoredEntry read;
    index = 0;
    std::unordered_set<std::string_view> toldTwice;
    for (const auto& pair : entry->GetObject()) {
        const std::string_view stored(pair.name.GetString(), pair.name.GetStringLength());
        if (last.at(stored) != index++) {
            if (told && toldTwice.insert(stored).second)
                told->push_back(OVLocalizedWith("%s is stored more than once; the last one counts",
                                                StoredValueName(name, stored)));
            continue;
        }
        const OVKeyString key = Utf8ToU16(stored);
        const std::string command = pair.value.IsString()
                                        ? std::string(pair.value.GetString(), pair.value.GetStringLength())
                                        : std::string();
        std::string why;
        if (!OVKeyboardIsValidKey(key)) {
            why = OVLocalizedWith("%s names no key a key press gives", StoredValueName(name, stored));
        } else if (!pair.value.IsString() || (!command.empty() && !OVKeyboardIsValidCommand(command))) {
            why = OVLocalizedWith("%s is bound to no command name", StoredValueName(name, stored));
        } else if (!command.empty() && !knows(command)) {
            // It would take the key from its default command and run nothing.
            why = OVKeyboardWords("%1 is bound to %2, a command this edition does not have (kept in the file "
                                  "for an edition that has it)",
                                  StoredValueName(name, stored), "\u201C" + command + "\u201D");
            read.unknown.emplace_back(stored, command);
        }
        if (!why.empty()) {
            if (told)
                told->push_back(std::move(why));
            continue;
        }
        read.changes.insert_or_assign(key, command);
    }
    return read;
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

std::string OVKeyboardWords(std::string_view english, const std::string& first, const std::string& second)
{
    std::string text = OVLocalized(english);
    size_t at1 = text.find("%1"), at2 = text.find("%2");
    if (at1 == std::string::npos || at2 == std::string::npos) {
        text = std::string(english);
        at1 = text.find("%1");
        at2 = text.find("%2");
    }
    if (at1 < at2) {
        text.replace(at2, 2, second);
        text.replace(at1, 2, first);
    } else {
        text.replace(at1, 2, first);
        text.replace(at2, 2, second);
    }
    return text;
}

bool COVKeyboard::PresetIsWindowsStyle() const
{
    // Absent means the Windows style: it is the Linux convention (Ctrl+Y redo, Ctrl+H replace).
    return m_defaults.Bool(PresetKey).value_or(true);
}

bool COVKeyboard::KnowsCommand(const std::string& command) const
{
    return OVKeyboardIsListCommand(command) || m_commandSet.count(command) != 0 || HasItems(command);
}

// The configuration's stored changes; pairs that are not two strings, keys no key press can
// give and commands that are none or that this edition does not know are left out, so one
// damaged entry cannot shadow a good one.
std::optional<COVKeyMap> COVKeyboard::StoredChanges(const std::string& name) const
{
    const rapidjson::Document document = ReadStore(m_defaults);
    const auto knows = [this](const std::string& command) { return KnowsCommand(command); };
    std::optional<CStoredEntry> entry = ReadEntry(EntryOf(document, name), name, knows, nullptr);
    return entry ? std::optional<COVKeyMap>(std::move(entry->changes)) : std::nullopt;
}

void COVKeyboard::TellStoredKeysNotTaken() const
{
    if (!m_defaults.Contains(KeyboardKey))
        return;
    bool damaged = false;
    const rapidjson::Document document = ReadStore(m_defaults, &damaged);  // read once for all
    std::vector<std::string> told;
    if (damaged)
        told.push_back(OVLocalizedWith("%s is no list of key maps", "\u201C" + std::string(KeyboardKey) + "\u201D"));
    const auto knows = [this](const std::string& command) { return KnowsCommand(command); };
    for (const std::string& name : m_host.ConfigurationNames())
        ReadEntry(EntryOf(document, name), name, knows, &told);
    // A store damaged at length is told by its first values and a count, not a message
    // of every one.
    if (told.size() > OVKeyboardStoredValuesTold) {
        const int64_t more = int64_t(told.size() - OVKeyboardStoredValuesTold);
        told.resize(OVKeyboardStoredValuesTold);
        told.push_back(OVLocalizedWith("%lld more", more));
    }
    if (!told.empty())
        m_host.StoredKeysNotTaken(told);
}

void COVKeyboard::SetKeysOfConfiguration(const COVKeyMap& keys, std::string_view name)
{
    rapidjson::Document document = ReadStore(m_defaults);
    auto& alloc = document.GetAllocator();
    const rapidjson::Value member(name.data(), rapidjson::SizeType(name.size()), alloc);
    // The old entry's pairs of commands this edition does not know go over to the new entry
    // for each key the new map leaves at its default: they are another edition's, never lost.
    const auto knows = [this](const std::string& command) { return KnowsCommand(command); };
    const std::optional<CStoredEntry> old = ReadEntry(EntryOf(document, name), name, knows, nullptr);
    const std::vector<std::pair<std::string, std::string>> kept = old ? old->unknown : decltype(old->unknown) {};
    document.EraseMember(member);  // keeps the order of the others
    if (keys != PresetKeys() || !kept.empty()) {
        rapidjson::Value changes(rapidjson::kObjectType);
        std::set<std::string> recorded;
        auto record = [&](const std::string& key, const std::string& command) {
            recorded.insert(key);
            changes.AddMember(rapidjson::Value(key.c_str(), rapidjson::SizeType(key.size()), alloc),
                              rapidjson::Value(command.c_str(), rapidjson::SizeType(command.size()), alloc), alloc);
        };
        for (const auto& [key, command] : keys) {
            const auto base = m_defaultKeys.find(key);
            if (base == m_defaultKeys.end() || base->second != command)
                record(U16ToUtf8(key), command);
        }
        for (const auto& [key, command] : m_defaultKeys)
            if (!command.empty() && !keys.count(key))
                record(U16ToUtf8(key), std::string());
        for (const auto& [key, command] : kept)
            if (!recorded.count(key))
                record(key, command);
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
    const rapidjson::Document document = ReadStore(m_defaults);  // read once for all
    const auto knows = [this](const std::string& command) { return KnowsCommand(command); };
    if (document.MemberCount() > 0)
        for (const std::string& name : m_host.ConfigurationNames()) {
            const std::optional<CStoredEntry> entry = ReadEntry(EntryOf(document, name), name, knows, nullptr);
            if (entry && KeysOfChanges(entry->changes) != PresetKeys())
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
