/*
 * Keeps typed values by key in memory, backed by one JSON file, while the key "OVOptions" is
 * routed to the separate options map. A getter asks the argument domain first and then the
 * entries, which are loaded from the file on first access. Setters hand JSON text to Store, which
 * replaces the entry, marks the store dirty, asks the scheduler for one later write and tells the
 * listeners. Synchronize writes the file, after a copy of one that did not read whole has been
 * kept. Schedulers and listeners are called after the store's lock is released.
 */
#include "app/settings/user_defaults.h"

#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "core/runtime/config/base64.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_read.h"

#include <rapidjson/error/en.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Parsed values live only while a value is read or stored, so a document takes its values
// from one pool (one allocation per block instead of one per value) and frees them at once.
using CJson = rapidjson::Document;
using CJsonValue = rapidjson::Value;

constexpr std::string_view OptionsKey = "OVOptions";
constexpr std::string_view DataKey = "$data";

// One stored value: its JSON text, and the scalar a typed getter answers without parsing.
struct CEntry {
    enum class EKind : uint8_t { Null, Bool, Int, Double, String, Data, Array, Object };
    // Says which of the fields below count: number for Bool and Int, real for Int and Double, text
    // for String and Data. For the other kinds json alone holds the value.
    EKind kind = EKind::Null;
    int64_t number = 0;
    double real = 0;
    std::string text;  // a string's text, data's bytes
    std::string json;
};

template <typename TValue>
std::string CompactJson(const TValue& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Bytes are stored as an object with the single member "$data" holding Base64 text. An object with
// a second member is an ordinary object.
bool IsDataObject(const CJsonValue& value)
{
    return value.IsObject() && value.MemberCount() == 1 && value.MemberBegin()->name.GetString() == DataKey &&
           value.MemberBegin()->value.IsString();
}

// The entry of a parsed value; false for data that does not decode.
bool EntryOf(const CJsonValue& value, CEntry& entry)
{
    entry = CEntry {};
    if (value.IsBool()) {
        entry.kind = CEntry::EKind::Bool;
        entry.number = value.GetBool();
    } else if (value.IsInt64()) {
        // Unsigned numbers above the signed 64-bit range are not Int64 and land in the Double
        // branch. Their json text still has the exact digits.
        entry.kind = CEntry::EKind::Int;
        entry.number = value.GetInt64();
        entry.real = double(entry.number);
    } else if (value.IsNumber()) {
        entry.kind = CEntry::EKind::Double;
        entry.real = value.GetDouble();
    } else if (value.IsString()) {
        entry.kind = CEntry::EKind::String;
        entry.text.assign(value.GetString(), value.GetStringLength());
    } else if (IsDataObject(value)) {
        const CJsonValue& text = value.MemberBegin()->value;
        std::optional<std::string> bytes = OVBase64Decode({text.GetString(), text.GetStringLength()});
        // The caller must not use the entry after false; Store refuses the value and the loader
        // leaves the member out.
        if (!bytes)
            return false;
        entry.kind = CEntry::EKind::Data;
        entry.text = std::move(*bytes);
    } else if (value.IsArray()) {
        entry.kind = CEntry::EKind::Array;
    } else if (value.IsObject()) {
        entry.kind = CEntry::EKind::Object;
    }
    // The text is written anew from the parsed value, so spacing is gone: "[1, 2]" and "[1,2]"
    // give the same json, which is what lets Store see that nothing changed.
    entry.json = CompactJson(value);
    return true;
}

// Without recursion and never deeper than the settings' bound, so that the values kept and
// every reader that walks them stay within the stack.
bool ParseJson(std::string_view text, CJson& document, size_t* pErrorAt = nullptr, std::string* pWhy = nullptr)
{
    return ov::ParseSettingsValue(text, document, pErrorAt, pWhy);
}

std::string JsonOfString(std::string_view text)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), rapidjson::SizeType(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Reads a whole number from argument text, with the yes and no words as 1 and 0. "42" gives 42;
// "42x", an empty text and a number beyond 64 bits give none.
std::optional<int64_t> IntegerOfText(std::string_view text)
{
    if (text == "YES" || text == "true" || text == "yes")
        return 1;
    if (text == "NO" || text == "false" || text == "no")
        return 0;
    const std::string copy(text);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // spoil a good number.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    // The empty text needs its own test: strtoll stops at its terminator at once, which looks like
    // a full match.
    if (copy.empty() || *end != '\0' || errno == ERANGE)
        return std::nullopt;
    return value;
}

// The argument domain's value of key as the entry it stands for: JSON when it parses as an
// array or object, else a string (typed getters read numbers from its text).
std::optional<CEntry> ArgumentEntry(std::string_view key)
{
    std::optional<std::string> given = OVArgumentValue(key);
    if (!given)
        return std::nullopt;
    CEntry entry;
    // Only these two openings are tried as JSON, so an argument such as 5 or true stays text. Text
    // that opens like JSON but does not parse becomes a string as well.
    if (!given->empty() && (given->front() == '[' || given->front() == '{')) {
        CJson document;
        if (ParseJson(*given, document) && EntryOf(document, entry))
            return entry;
    }
    entry.kind = CEntry::EKind::String;
    entry.text = std::move(*given);
    entry.json = JsonOfString(entry.text);
    return entry;
}

// The toolkit's write scheduler; never destroyed, as the store it serves.
struct CSchedulerSlot {
    std::mutex lock;
    OVUserDefaults::CScheduler scheduler;
};

CSchedulerSlot& SchedulerSlot()
{
    static CSchedulerSlot* slot = new CSchedulerSlot;
    return *slot;
}

}  // namespace

struct OVUserDefaults::CState {
    // Guards the fields below. It is not recursive, so code running under it must not call the
    // store's public methods.
    mutable std::mutex lock;
    bool loaded = false;
    ov::CSettingsRead read;  // how the file read: one not read whole is kept before a write
    std::string readBytes;   // its bytes then, for the copy
    // The entries hold changes that the file does not have yet.
    bool dirty = false;
    // A write has been asked for and Synchronize has not started since; further changes then ask
    // for no second one.
    bool scheduled = false;
    // Sorted by key, which is also the order in the file. std::less<> allows lookups by
    // string_view without building a string. The key "OVOptions" is kept out by the loader and by
    // Store.
    std::map<std::string, CEntry, std::less<>> entries;
    std::vector<std::pair<uint64_t, CListener>> listeners;
    uint64_t nextToken = 1;
};

OVUserDefaults& OVUserDefaults::Standard()
{
    // Never destroyed: the quit writes it late, and stray readers may run at exit.
    static OVUserDefaults* standard =
        new OVUserDefaults([] { return OVSettingsFileURL(OVUserDefaultsFileName); });
    return *standard;
}

// The path is a function asked again at each load, write and removal, so it can follow a change of
// the settings folder.
OVUserDefaults::OVUserDefaults(std::function<std::string()> path)
    : m_path(std::move(path)), m_state(std::make_unique<CState>())
{
}

// Does not write: changes still pending when a store is destroyed are lost unless Synchronize ran
// before.
OVUserDefaults::~OVUserDefaults() = default;

// Reads the file once, before the store's lock is taken: "OVOpenIn" left in options.json by
// older versions is read here, outside that lock, and taken over under it. The options' own
// lock is taken before the settings-file lock (the options read their file under it), and
// the settings-file lock before the store's (Synchronize), so the store's lock is never held
// while the options are asked.
void OVUserDefaults::Load() const
{
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->loaded)
            return;
    }
    std::optional<int64_t> openIn;
    // Only the shared store takes the old option over; a store made with another path leaves it
    // alone.
    if (this == &Standard() && OVOptionsDictionary().count("OVOpenIn"))
        openIn = OVOptionInt("OVOpenIn");
    bool tookOver = false;
    {
        std::lock_guard guard(m_state->lock);
        // Tested again because another thread may have loaded the file while the lock was free.
        if (!m_state->loaded)
            tookOver = EnsureLoaded(*m_state, openIn);
    }
    // The option is removed only after the store has taken its value, and outside the store's
    // lock.
    if (tookOver)
        OVRemoveOption("OVOpenIn");
}

// Reads the file when it has not been read (the caller holds the store's lock); openIn, the
// older options' value, is taken over when the file has none. Answers whether it was.
bool OVUserDefaults::EnsureLoaded(CState& state, std::optional<int64_t> openIn) const
{
    if (state.loaded)
        return false;
    // Set before the reading, so a file that is missing or damaged is not read again on each
    // access.
    state.loaded = true;
    const std::string path = m_path();
    std::string bytes;
    ov::CSettingsRead read;
    if (path.empty())
        read.result = ov::CSettingsRead::EResult::Missing;
    else
        read = ov::ReadSettingsBytes(path, bytes, ov::MaxSettingsFileBytes);
    CJson document;
    if (read.result == ov::CSettingsRead::EResult::Whole && !bytes.empty()) {
        size_t errorAt = 0;
        const bool whole = ParseJson(bytes, document, &errorAt, &read.stopWhy);
        // A number beyond double range stops the parser: read without it, its member is left
        // out alone and named (the members after it are kept).
        if (!whole && read.stopWhy == rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig)) {
            read.refusedKeys = ov::SettingsMembersBeyondDouble(bytes, document);
            if (document.IsObject()) {
                read.result = ov::CSettingsRead::EResult::Partly;
                read.stopWhy.clear();
            }
        }
        if (!whole && !document.IsObject()) {
            // Damaged part-way: the members that ended before the damage are kept.
            read.refusedKeys.clear();
            // The text up to the end of the last whole member, closed with "}", is parsed as a
            // smaller object. An offset of 0 means no member came before the damage.
            const size_t end = ov::SettingsMembersBefore(bytes, errorAt);
            read.result = end ? ov::CSettingsRead::EResult::Partly : ov::CSettingsRead::EResult::NotSettings;
            read.stopLine = size_t(1 + std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(errorAt), '\n'));
            if (!end || !ParseJson(bytes.substr(0, end) + "}", document))
                document.SetNull();
        }
        // Reached by text that is valid JSON of another kind, such as "[1]".
        if (!document.IsObject() && read.result == ov::CSettingsRead::EResult::Whole) {
            read.result = ov::CSettingsRead::EResult::NotSettings;
            read.stopLine = 1;
            read.stopWhy = "the text is not a JSON object";
        }
    } else if (read.result == ov::CSettingsRead::EResult::Whole) {
        read.result = ov::CSettingsRead::EResult::Missing;  // an empty file
    }
    if (document.IsObject()) {
        for (const auto& member : document.GetObject()) {
            const std::string_view key(member.name.GetString(), member.name.GetStringLength());
            CEntry entry;
            // If a key occurs twice in the file, the later member wins.
            if (key != OptionsKey && EntryOf(member.value, entry))
                state.entries.insert_or_assign(std::string(key), std::move(entry));
        }
    }
    if (read.Damaged()) {
        OVTellDamagedSettingsFile(path, read, bytes);
        // The bytes are kept because Synchronize needs them for the copy it makes before the first
        // overwrite.
        state.readBytes = std::move(bytes);
    }
    state.read = std::move(read);
    // A value already in the file wins over the older option.
    if (!openIn || state.entries.count("OVOpenIn"))
        return false;
    CEntry entry;
    entry.kind = CEntry::EKind::Int;
    entry.number = *openIn;
    entry.json = std::to_string(entry.number);
    state.entries.insert_or_assign("OVOpenIn", std::move(entry));
    // Marks the value as unwritten, since at this point it exists only in memory.
    state.dirty = true;
    return true;
}

bool OVUserDefaults::Contains(std::string_view key) const
{
    // Options are answered from their own map, and an empty map counts as absent.
    if (key == OptionsKey)
        return !OVOptionsDictionary().empty();
    if (OVArgumentValue(key))
        return true;
    Load();
    std::lock_guard guard(m_state->lock);
    // Forget may have run between Load and this lock, so the loaded state is checked once more.
    // This call passes no older option along.
    EnsureLoaded(*m_state);
    return m_state->entries.count(key) != 0;
}

template <typename TResult, typename TRead>
std::optional<TResult> OVUserDefaults::Read(std::string_view key, const TRead& read) const
{
    // An argument wins only if the getter can use it: "abc" given for an integer key falls through
    // to the stored value. The second parameter tells the reader that the entry came from an
    // argument and that its text may be converted.
    if (std::optional<CEntry> given = ArgumentEntry(key))
        if (std::optional<TResult> value = read(*given, true))
            return value;
    Load();
    std::lock_guard guard(m_state->lock);
    EnsureLoaded(*m_state);
    auto it = m_state->entries.find(key);
    // The reader runs under the store's lock, so it must only look at the entry and not call back
    // into the store.
    return it == m_state->entries.end() ? std::nullopt : read(it->second, false);
}

std::optional<int64_t> OVUserDefaults::Int(std::string_view key) const
{
    return Read<int64_t>(key, [](const CEntry& e, bool given) -> std::optional<int64_t> {
        if (given && e.kind == CEntry::EKind::String)
            return IntegerOfText(e.text);
        if (e.kind == CEntry::EKind::Int || e.kind == CEntry::EKind::Bool)
            return e.number;
        // Whole doubles count as integers: 3.0 gives 3, 3.5 gives none. The bound stays under
        // 2^63, so the cast is defined.
        if (e.kind == CEntry::EKind::Double && std::trunc(e.real) == e.real && std::fabs(e.real) < 9.2e18)
            return int64_t(e.real);
        return std::nullopt;
    });
}

std::optional<double> OVUserDefaults::Double(std::string_view key) const
{
    return Read<double>(key, [](const CEntry& e, bool given) -> std::optional<double> {
        if (given && e.kind == CEntry::EKind::String) {
            char* end = nullptr;
            const double value = std::strtod(e.text.c_str(), &end);
            // strtod must use up the whole text, so "1.5x" gives none. The empty text would pass
            // the end test and is refused separately.
            return !e.text.empty() && *end == '\0' ? std::optional<double>(value) : std::nullopt;
        }
        // A stored Bool is not a number here, although Int answers it as 0 or 1.
        if (e.kind == CEntry::EKind::Int || e.kind == CEntry::EKind::Double)
            return e.real;
        return std::nullopt;
    });
}

std::optional<bool> OVUserDefaults::Bool(std::string_view key) const
{
    return Read<bool>(key, [](const CEntry& e, bool given) -> std::optional<bool> {
        // Argument text follows the integer rules: "yes" and "2" are true, "0" is false and
        // "maybe" is none, which lets the stored value answer.
        if (given && e.kind == CEntry::EKind::String) {
            const std::optional<int64_t> number = IntegerOfText(e.text);
            return number ? std::optional<bool>(*number != 0) : std::nullopt;
        }
        if (e.kind == CEntry::EKind::Bool || e.kind == CEntry::EKind::Int)
            return e.number != 0;
        if (e.kind == CEntry::EKind::Double)
            return e.real != 0;
        return std::nullopt;
    });
}

std::optional<std::string> OVUserDefaults::String(std::string_view key) const
{
    // Stored numbers are not turned into text. An argument of 5 does answer "5", since the
    // argument domain keeps it as a string.
    return Read<std::string>(key, [](const CEntry& e, bool) -> std::optional<std::string> {
        return e.kind == CEntry::EKind::String ? std::optional<std::string>(e.text) : std::nullopt;
    });
}

std::optional<std::string> OVUserDefaults::Data(std::string_view key) const
{
    return Read<std::string>(key, [](const CEntry& e, bool given) -> std::optional<std::string> {
        // An argument's text is taken as the bytes themselves, without Base64 decoding, while a
        // stored string is not data.
        return e.kind == CEntry::EKind::Data || (given && e.kind == CEntry::EKind::String)
                   ? std::optional<std::string>(e.text)
                   : std::nullopt;
    });
}

namespace {

// The elements of an array entry when every one passes take.
template <typename TElement, typename TTake>
std::optional<std::vector<TElement>> ArrayOf(const CEntry& e, const TTake& take)
{
    if (e.kind != CEntry::EKind::Array)
        return std::nullopt;
    CJson document;
    // The entry keeps only text, so each call parses it again. This is also the first parse of
    // text that came through SetWrittenJson.
    if (!ParseJson(e.json, document) || !document.IsArray())
        return std::nullopt;
    std::vector<TElement> values;
    values.reserve(document.Size());
    for (const CJsonValue& item : document.GetArray()) {
        // One element of another type spoils the whole list instead of leaving a gap. An empty
        // array gives an empty list, not none.
        if (!take(item, values))
            return std::nullopt;
    }
    return values;
}

}  // namespace

std::optional<std::vector<std::string>> OVUserDefaults::Strings(std::string_view key) const
{
    return Read<std::vector<std::string>>(key, [](const CEntry& e, bool) {
        return ArrayOf<std::string>(e, [](const CJsonValue& item, std::vector<std::string>& out) {
            if (!item.IsString())
                return false;
            out.emplace_back(item.GetString(), item.GetStringLength());
            return true;
        });
    });
}

std::optional<std::vector<int64_t>> OVUserDefaults::Ints(std::string_view key) const
{
    return Read<std::vector<int64_t>>(key, [](const CEntry& e, bool) {
        return ArrayOf<int64_t>(e, [](const CJsonValue& item, std::vector<int64_t>& out) {
            // 2.0 is a double to RapidJSON and fails this test, unlike in Int, which accepts whole
            // doubles.
            if (!item.IsInt64())
                return false;
            out.push_back(item.GetInt64());
            return true;
        });
    });
}

namespace {

std::string OptionsJson()
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : OVOptionsDictionary()) {
        writer.Key(key.data(), rapidjson::SizeType(key.size()));
        if (const int64_t* number = std::get_if<int64_t>(&value)) {
            writer.Int64(*number);
        } else if (const std::string* text = std::get_if<std::string>(&value)) {
            writer.String(text->data(), rapidjson::SizeType(text->size()));
        } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
            writer.StartArray();
            for (const std::string& t : *texts)
                writer.String(t.data(), rapidjson::SizeType(t.size()));
            writer.EndArray();
        } else {
            // The remaining case must be the list of integers; std::get throws if the value holds
            // anything else.
            writer.StartArray();
            for (int64_t n : std::get<std::vector<int64_t>>(value))
                writer.Int64(n);
            writer.EndArray();
        }
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::optional<std::string> OVUserDefaults::Json(std::string_view key) const
{
    if (key == OptionsKey)
        return OptionsJson();
    // A plain argument comes back as a quoted JSON string: 5 gives "5" with its quotes.
    return Read<std::string>(key, [](const CEntry& e, bool) -> std::optional<std::string> { return e.json; });
}

std::vector<std::string> OVUserDefaults::Keys() const
{
    std::vector<std::string> keys;
    {
        Load();
        std::lock_guard guard(m_state->lock);
        EnsureLoaded(*m_state);
        for (const auto& [key, entry] : m_state->entries)
            keys.push_back(key);
    }
    // The entries come sorted and do not hold this key, so inserting at the lower bound keeps the
    // list sorted and free of repeats. Keys given only as arguments are not listed.
    keys.insert(std::lower_bound(keys.begin(), keys.end(), OptionsKey), std::string(OptionsKey));
    return keys;
}

namespace {

// The JSON object of entries (plus "OVOptions" when given), human-readable: what a pretty
// writer with single-line arrays writes, the stored texts copied whole (a writer's raw value
// goes unit by unit, which a list of 100,000 items feels).
std::string ObjectText(const std::map<std::string, CEntry, std::less<>>& entries, const std::string* options)
{
    // The 4 covers the outer braces and line breaks. The 16 per member covers a separator of up to
    // 6 characters, two quotes and ": ", with some room for escapes; a longer text just makes the
    // string grow.
    size_t size = 4 + (options ? options->size() + OptionsKey.size() + 16 : 0);
    for (const auto& [key, entry] : entries)
        size += key.size() + entry.json.size() + 16;
    std::string text;
    text.reserve(size);
    text += '{';
    bool first = true;
    const auto member = [&](std::string_view key, const std::string& json) {
        text += first ? "\n    " : ",\n    ";
        first = false;
        text += JsonOfString(key);
        text += ": ";
        text += json;
    };
    bool optionsWritten = options == nullptr;
    for (const auto& [key, entry] : entries) {
        // Puts the options at their sorted place: with entries "A" and "Z" they are written
        // between the two. If no key sorts after them, the step below the loop appends them.
        if (!optionsWritten && OptionsKey < key) {
            member(OptionsKey, *options);
            optionsWritten = true;
        }
        member(key, entry.json);
    }
    if (!optionsWritten)
        member(OptionsKey, *options);
    // Without members the result is "{}" and a line break.
    text += first ? "}\n" : "\n}\n";
    return text;
}

}  // namespace

std::string OVUserDefaults::DomainJson() const
{
    // Asked before the store's lock is taken, because the options have a lock of their own that
    // must come first.
    const std::string options = OptionsJson();
    Load();
    std::lock_guard guard(m_state->lock);
    EnsureLoaded(*m_state);
    return ObjectText(m_state->entries, &options);
}

// ---- writing ------------------------------------------------------------------------------

bool OVUserDefaults::SetInt(std::string_view key, int64_t value)
{
    return Store(key, std::to_string(value), false);
}

bool OVUserDefaults::SetDouble(std::string_view key, double value)
{
    // JSON has no form for infinity or NaN, so these are refused and the old value stays.
    if (!std::isfinite(value))
        return false;
    CJsonValue json(value);
    // The writer gives 3.0 as "3.0", so the value reads back as a double and not as an integer.
    return Store(key, CompactJson(json), false);
}

bool OVUserDefaults::SetBool(std::string_view key, bool value)
{
    return Store(key, value ? "true" : "false", false);
}

bool OVUserDefaults::SetString(std::string_view key, std::string_view value)
{
    return Store(key, JsonOfString(value), false);
}

bool OVUserDefaults::SetData(std::string_view key, std::string_view bytes)
{
    // Built in the form IsDataObject recognises. Base64 characters need no escaping within the
    // quotes.
    return Store(key, "{\"$data\":\"" + OVBase64Encode(bytes) + "\"}", false);
}

bool OVUserDefaults::SetStrings(std::string_view key, const std::vector<std::string>& values)
{
    std::string json = "[";
    // The length tells whether an element was written: only the opening bracket makes it 1. Even
    // an empty string adds its two quotes. An empty list becomes "[]".
    for (const std::string& value : values)
        json += (json.size() > 1 ? "," : "") + JsonOfString(value);
    return Store(key, json + "]", false);
}

bool OVUserDefaults::SetInts(std::string_view key, const std::vector<int64_t>& values)
{
    std::string json = "[";
    for (int64_t value : values)
        json += (json.size() > 1 ? "," : "") + std::to_string(value);
    return Store(key, json + "]", false);
}

bool OVUserDefaults::SetJson(std::string_view key, std::string_view json)
{
    // Takes any JSON value. The text null is stored as a value of its own, which Contains reports;
    // it does not remove the key.
    return Store(key, json, false);
}

// Spares large lists a parse: only the outer brackets are checked. The caller must pass
// well-formed JSON, since the text goes into the file as it is.
bool OVUserDefaults::SetWrittenJson(std::string_view key, std::string json)
{
    const bool array = json.size() >= 2 && json.front() == '[' && json.back() == ']';
    const bool object = json.size() >= 2 && json.front() == '{' && json.back() == '}';
    if (!array && !object)
        return false;
    return Store(key, {}, false, &json);
}

bool OVUserDefaults::Remove(std::string_view key)
{
    // Removing an absent key succeeds without telling the listeners. For "OVOptions" it replaces
    // the options with an empty map.
    return Store(key, {}, true);
}

namespace {

// Setters wait for the core start: its load reads the store on another thread.
bool WritesAllowed(std::string_view key)
{
    if (!OVCoreStartRunning())
        return true;
    // The length is passed along because a string_view need not end in a zero byte.
    std::fprintf(stderr, "Orvane: \"%.*s\" was not stored: the user defaults are read-only while the core starts\n",
                 int(key.size()), key.data());
    return false;
}

bool StoreOptions(std::string_view json, bool remove)
{
    OVOptionMap options;
    // Text that does not parse is refused before anything is replaced, so the old options stay.
    if (!remove && !OVParseOptions(json, options))
        return false;
    OVReplaceOptions(options);
    return true;
}

}  // namespace

bool OVUserDefaults::Store(std::string_view key, std::string_view json, bool remove, std::string* written)
{
    if (!WritesAllowed(key))
        return false;
    // The view refers to the caller's string, which outlives this call.
    if (written && key == OptionsKey)
        json = *written;  // the options are always parsed into their map
    if (key == OptionsKey) {
        if (!StoreOptions(json, remove))
            return false;
        Changed(key);
        return true;
    }
    CEntry entry;
    if (written && key != OptionsKey) {
        // front() relies on the check in SetWrittenJson that the text has at least two characters.
        entry.kind = written->front() == '[' ? CEntry::EKind::Array : CEntry::EKind::Object;
        entry.json = std::move(*written);
    } else if (!remove) {
        CJson document;
        // Parsing is done before the store's lock is taken, so other threads do not wait for it,
        // and a refused value leaves the store unchanged.
        if (!ParseJson(json, document) || !EntryOf(document, entry))
            return false;
    }
    CScheduler scheduler;
    {
        std::lock_guard guard(SchedulerSlot().lock);
        scheduler = SchedulerSlot().scheduler;
    }
    bool schedule = false;
    {
        Load();
        std::lock_guard guard(m_state->lock);
        EnsureLoaded(*m_state);
        auto it = m_state->entries.find(key);
        // Removing an absent key or storing the same JSON text again is a success with no write
        // and no notice.
        if (remove ? it == m_state->entries.end() : it != m_state->entries.end() && it->second.json == entry.json)
            return true;
        if (remove)
            m_state->entries.erase(it);
        else
            m_state->entries.insert_or_assign(std::string(key), std::move(entry));
        m_state->dirty = true;
        // Without a scheduler the change waits for Synchronize; one installed later is asked
        // at the next change.
        schedule = scheduler && !std::exchange(m_state->scheduled, true);
    }
    // Called without the lock, because a scheduler that ran the function at once would enter
    // Synchronize, which takes the same lock. The function holds a bare pointer to the store, so
    // the store must still exist when it runs.
    if (schedule)
        scheduler([this] { Synchronize(); });
    Changed(key);
    return true;
}

void OVUserDefaults::Changed(std::string_view key)
{
    // The listeners are copied and called without the lock, so they may read the store or add and
    // remove listeners. One removed during the round is still called this time.
    std::vector<CListener> listeners;
    {
        std::lock_guard guard(m_state->lock);
        for (const auto& [token, listener] : m_state->listeners)
            listeners.push_back(listener);
    }
    for (const CListener& listener : listeners)
        listener(key);
}

COVSettingsWrite OVUserDefaults::Synchronize()
{
    COVSettingsWrite write;
    {
        std::lock_guard fileGuard(OVSettingsFileLock());
        std::lock_guard guard(m_state->lock);
        // Cleared before the writing, so a change made after this call asks for a new write.
        m_state->scheduled = false;
        // During a settings reset nothing is written, but the changes remain marked as pending.
        if (!m_state->dirty || OVResettingSettings())
            return {};
        const std::string path = m_path();
        write = OVKeepBeforeWrite(path, m_state->read, m_state->readBytes);
        // Only when the old file has been dealt with may it be overwritten. The record of its
        // damage is then cleared, so a retry after a failed write does not keep the new state's
        // file a second time.
        if (write.Ok()) {
            m_state->read = {};
            m_state->readBytes.clear();
            write = OVWriteSettingsBytes(path, ObjectText(m_state->entries, nullptr));
        }
        // A failed write keeps the changes pending: the next change or the quit tries again.
        m_state->dirty = !write.Ok();
    }
    // Reported after both locks are released.
    if (!write.Ok())
        OVReportSettingsWriteFailure(OVUserDefaultsFileName, write);
    return write;
}

bool OVUserDefaults::HasPendingWrite() const
{
    // Does not load the file: a store not read yet has nothing pending.
    std::lock_guard guard(m_state->lock);
    return m_state->dirty;
}

void OVUserDefaults::RemovePersistentDomain()
{
    // Holding the file lock keeps a Synchronize on another thread from writing the file back
    // halfway through.
    std::lock_guard fileGuard(OVSettingsFileLock());
    std::lock_guard guard(m_state->lock);
    m_state->entries.clear();
    // The empty state counts as loaded, so later getters do not read the file again. A write
    // already scheduled finds nothing dirty and does nothing. Listeners are not told.
    m_state->loaded = true;
    m_state->read = {};
    m_state->readBytes.clear();
    m_state->dirty = false;
    const std::string path = m_path();
    if (!path.empty())
        ::unlink(path.c_str());
}

// Drops the entries so that the next access reads the file again. Unwritten changes are lost, so
// call Synchronize first to keep them. Listeners and their tokens stay.
void OVUserDefaults::Forget()
{
    std::lock_guard guard(m_state->lock);
    m_state->entries.clear();
    m_state->loaded = false;
    m_state->read = {};
    m_state->readBytes.clear();
    m_state->dirty = false;
    m_state->scheduled = false;
}

uint64_t OVUserDefaults::AddChangeListener(CListener listener)
{
    std::lock_guard guard(m_state->lock);
    // Tokens count up and are not reused after a removal, so an old token cannot remove a newer
    // listener.
    const uint64_t token = m_state->nextToken++;
    m_state->listeners.emplace_back(token, std::move(listener));
    return token;
}

void OVUserDefaults::RemoveChangeListener(uint64_t token)
{
    std::lock_guard guard(m_state->lock);
    std::erase_if(m_state->listeners, [token](const auto& entry) { return entry.first == token; });
}

void OVUserDefaults::SetWriteScheduler(CScheduler scheduler)
{
    // Replaces the scheduler for all stores; an empty function turns scheduling off. Changes
    // already pending are not scheduled by this call.
    std::lock_guard guard(SchedulerSlot().lock);
    SchedulerSlot().scheduler = std::move(scheduler);
}

std::string OVBase64Encode(std::string_view bytes)
{
    std::u16string wide(size_t(Base64EncodedLength(int64_t(bytes.size()))), u'\0');
    // The buffer is sized beforehand and then cut to the length the encoder returns. Three bytes
    // become four characters.
    wide.resize(size_t(base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                     wide.data(), int64_t(wide.size()))));
    return std::string(wide.begin(), wide.end());
}

std::optional<std::string> OVBase64Decode(std::string_view text)
{
    const std::u16string wide(text.begin(), text.end());
    std::vector<uint8_t> bytes;
    // Any result other than 0 counts as bad text, and bytes decoded up to then are thrown away.
    if (base64_decode(wide.data(), int64_t(wide.size()), bytes) != 0)
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}
