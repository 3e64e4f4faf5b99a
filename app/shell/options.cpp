/*
 * Keeps the options in one locked dictionary and turns them into the values that the core and the
 * windows use. A read looks through the JSON options of the command line, then the process-only
 * ones, then those loaded from options.json at the first read, and typed readers end at the
 * built-in defaults. A change to the stored options saves the whole file at once. The state lock
 * is taken before the settings file lock and is not recursive, so a function lets go of it before
 * calling another that takes it. The later part sets core globals and formats times and dates.
 */
#include "app/shell/options.h"

#include "app/documents/document_record.h"
#include "app/documents/main_queue.h"
#include "app/documents/recent_files.h"
#include "app/find/find_state.h"
#include "app/settings/app_settings.h"
#include "app/settings/file_attrs.h"
#include "app/settings/recent_fonts.h"
#include "app/settings/settings_folder.h"
#include "app/shell/detail/option_defaults.h"
#include "app/shell/folder_access.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/read/read_workers.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/platform/files.h"
#include "core/settings/edit_config.h"
#include "core/settings/host_settings_store.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_paths.h"
#include "core/settings/settings_read.h"
#include "core/settings/settings_store.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace {

using ov::app::COptionIntDefault;
using ov::app::COptionStringDefault;

constexpr int64_t MiB = int64_t{1} << 20;

// The stored dictionary (loaded from options.json at first use) and the argument domain.
// The store is meant for the main thread; the lock only keeps a stray reader from another
// thread from seeing a dictionary half replaced.
struct COptionState {
    std::mutex lock;
    // While false, the next access through EnsureLoaded reads the file; OVForgetOptions sets it
    // back.
    bool loaded = false;
    OVOptionMap stored;
    OVOptionMap argumentOptions;
    // Integer options given as plain "-Key value" pairs and those set for this process
    // only: read before the stored ones, never written; storing a key drops it here.
    OVOptionMap processOptions;
    // The raw text of the pairs, for OVArgumentValue. Keys without an integer default are kept
    // only here, so the typed readers do not see them.
    std::map<std::string, std::string, std::less<>> argumentDomain;
};

// Whether the argument domain holds anything: the readers of the user defaults ask it for
// every key, and it is empty in every ordinary launch.
std::atomic<bool> g_argumentsGiven{false};

COptionState& State()
{
    static COptionState* state = new COptionState;  // never destroyed: read until exit
    return *state;
}

// ---- the file -------------------------------------------------------------------------

OVOptionMap FromStore(const ov::CMemorySettings& store)
{
    // Text is UTF-8 in the dictionary and UTF-16 in the store. A key holds one value here whatever
    // its kind: if the store had it in two kinds, the later loop would win.
    OVOptionMap options;
    for (const auto& [key, value] : store.Ints())
        options[key] = value;
    for (const auto& [key, value] : store.Strings())
        options[key] = U16ToUtf8(value);
    for (const auto& [key, values] : store.IntArrays())
        options[key] = values;
    for (const auto& [key, values] : store.StringArrays()) {
        std::vector<std::string> texts;
        texts.reserve(values.size());
        for (const std::u16string& value : values)
            texts.push_back(U16ToUtf8(value));
        options[key] = std::move(texts);
    }
    return options;
}

// The reverse of FromStore. The last branch takes what is left as an integer list, and std::get
// throws for anything else, so a new kind of value needs its own branch before it.
ov::CMemorySettings ToStore(const OVOptionMap& options)
{
    ov::CMemorySettings store;
    for (const auto& [key, value] : options) {
        if (const int64_t* number = std::get_if<int64_t>(&value)) {
            store.SetInt(key, *number);
        } else if (const std::string* text = std::get_if<std::string>(&value)) {
            store.SetString(key, Utf8ToU16(*text));
        } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
            std::vector<std::u16string> values;
            values.reserve(texts->size());
            for (const std::string& t : *texts)
                values.push_back(Utf8ToU16(t));
            store.SetStringArray(key, values);
        } else {
            store.SetIntArray(key, std::get<std::vector<int64_t>>(value));
        }
    }
    return store;
}

// Whether options.json was not read whole and could not be kept (a copy, or moved aside):
// then no save writes over it.
std::atomic<bool> g_optionsFileUnkept{false};

// The options the file holds: the members of the right kind that ended before any damage. A
// file not read whole is told once in words (which file, why) and kept first: a copy of its
// bytes beside it, or, when they cannot be read, the file moved aside; never an older copy
// replaced.
OVOptionMap LoadOptionsFile()
{
    const std::string path = OVOptionsFilePath();
    g_optionsFileUnkept = false;
    if (path.empty())
        return {};
    ov::CMemorySettings store;
    std::string bytes;
    std::lock_guard guard(OVSettingsFileLock());
    const ov::CSettingsRead read = OVReadSettingsFileBytes(path, store, bytes);
    // Set while the file lock is held; SaveOptionsFile tests it under the same lock and then
    // refuses to write.
    g_optionsFileUnkept = !OVKeepBeforeWrite(path, read, bytes).Ok();
    // A read that is not usable leaves no stored options, and the typed readers then answer the
    // defaults.
    return read.Usable() ? FromStore(store) : OVOptionMap();
}

// A failed write of options.json is told once, in words, until a write succeeds again; the
// values stay in the session's dictionary. The message waits for the main loop, so that it
// never runs inside the change that stored the option.
void TellSaveFailed(const std::string& path, bool failed)
{
    static std::atomic<bool> told{false};
    if (!failed) {
        told.store(false);
        return;
    }
    // The exchange answers the earlier state, so only the first of several failures goes on.
    // Failure, failure, success, failure is told at the first and at the last.
    if (told.exchange(true))
        return;
    std::string message = OVLocalized("The options could not be saved to %s.");
    if (const size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, OVDisplayText(path));
    const std::string detail = OVLocalized("Options changed now stay in effect until Orvane quits.");
    std::fprintf(stderr, "Orvane: %s %s\n", message.c_str(), detail.c_str());
    // StoreOption and OVReplaceOptions still hold the state lock at this point; an alert run
    // directly would block if it came to read an option. The lambda owns its copy of the texts, as
    // it runs after this function has returned.
    OVPostToMain([alert = COVAlert {message, detail, 0, 0x30}] { CAlertPrompt().Run(alert); });
}

void SaveOptionsFile(const OVOptionMap& options)
{
    const std::string path = OVOptionsFilePath();
    if (path.empty())
        return;
    bool failed = false;
    {
        std::lock_guard guard(OVSettingsFileLock());
        // The tests stop at the first that fails: with an unkept file neither the folder is made
        // nor the file touched. The inner block releases the file lock before the failure is told.
        failed = g_optionsFileUnkept || !ov::EnsureSettingsFolder() ||
                 !ov::SaveSettingsFile(ov::posix::PathFromUtf8(path).c_str(), ToStore(options));
    }
    TellSaveFailed(path, failed);
}

// The caller holds the state lock. The flag is set even when nothing could be read, so a missing
// or damaged file is not read again at each access.
void EnsureLoaded(COptionState& state)
{
    if (!state.loaded) {
        state.stored = LoadOptionsFile();
        state.loaded = true;
    }
}

// The effective value of key: the argument domain's "OVOptions" first, then the stored one.
const OVOptionValue* FindValue(COptionState& state, std::string_view key)
{
    // The caller holds the state lock, and the answer points into one of the three maps: it must
    // be used or copied before the lock is released, since a store replaces the dictionary.
    EnsureLoaded(state);
    if (auto it = state.argumentOptions.find(key); it != state.argumentOptions.end())
        return &it->second;
    if (auto it = state.processOptions.find(key); it != state.processOptions.end())
        return &it->second;
    if (auto it = state.stored.find(key); it != state.stored.end())
        return &it->second;
    return nullptr;
}

// Storing one key writes the whole effective dictionary, so values that came from the
// command line are stored too. A null value removes the key.
void StoreOption(std::string_view key, const OVOptionValue* value)
{
    // Must be called without the state lock, which is taken here and kept until the file is
    // written.
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    EnsureLoaded(state);
    if (auto it = state.processOptions.find(key); it != state.processOptions.end())
        state.processOptions.erase(it);
    // With A stored, B given in the JSON options and C process-only, storing D writes A, B and D;
    // C stays out of the file.
    OVOptionMap effective = state.stored;
    for (const auto& [k, v] : state.argumentOptions)
        effective[k] = v;
    if (value)
        effective[std::string(key)] = *value;
    else if (auto it = effective.find(key); it != effective.end())
        effective.erase(it);
    state.stored = std::move(effective);
    SaveOptionsFile(state.stored);
}

// The leading integer of text: white space, a sign and digits; saturates; 0 without digits.
int64_t LeadingInteger(std::string_view text)
{
    // Text after the digits is ignored: " -42px" gives -42, and "0x1F" gives 0 because the digits
    // end at the x.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t magnitude = 0;
    // The magnitude is gathered unsigned because the negative range reaches one further, to 2^63.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tests before multiplying, so nothing wraps. For 9223372036854775807 the last step
        // compares 922337203685477580 with (limit - 7) / 10, the same number, and the digit fits;
        // with a final 8 the quotient is one less and the limit is taken. Once there, further
        // digits leave it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // The subtraction is done unsigned, so that a magnitude of 2^63 gives the smallest integer
    // without a signed overflow.
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// A binary search: the table must be sorted by key in ascending byte order, or keys in it would
// not be found. The same holds for the string table in the next function.
const COptionIntDefault* FindIntDefault(std::string_view key)
{
    auto table = ov::app::OptionIntDefaults();
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const COptionIntDefault& d, std::string_view k) { return d.key < k; });
    return it != table.end() && it->key == key ? &*it : nullptr;
}

const COptionStringDefault* FindStringDefault(std::string_view key)
{
    auto table = ov::app::OptionStringDefaults();
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const COptionStringDefault& d, std::string_view k) { return d.key < k; });
    return it != table.end() && it->key == key ? &*it : nullptr;
}

// ---- JSON of the argument domain --------------------------------------------------------

// A JSON number that is no 64-bit integer (a fraction, an exponent, or beyond the range),
// toward zero and saturated at the 64-bit limits: 1e300 reads as the largest integer.
int64_t SaturatedInteger(double number)
{
    constexpr double Limit = 9223372036854775808.0;  // 2^63, the first value out of range
    // True only for a NaN, which is unequal to itself and would pass both range tests below.
    if (!(number == number))
        return 0;
    if (number >= Limit)
        return std::numeric_limits<int64_t>::max();
    if (number <= -Limit)
        return std::numeric_limits<int64_t>::min();
    // Reached only by values inside the range, since converting one outside it is undefined. The
    // fraction is cut off: -2.7 gives -2.
    return int64_t(number);
}

// Answers false for null, for objects and for lists that are neither all strings nor all 64-bit
// integers. The integer test comes first because IsNumber holds for integers too, and the way
// through double would lose digits above 2^53.
bool ValueFromJson(const rapidjson::Value& json, OVOptionValue& value)
{
    if (json.IsInt64()) {
        value = json.GetInt64();
    } else if (json.IsNumber()) {
        value = SaturatedInteger(json.GetDouble());
    } else if (json.IsBool()) {
        value = int64_t(json.GetBool() ? 1 : 0);
    } else if (json.IsString()) {
        value = std::string(json.GetString(), json.GetStringLength());
    } else if (json.IsArray()) {
        std::vector<std::string> texts;
        std::vector<int64_t> numbers;
        for (const rapidjson::Value& item : json.GetArray()) {
            // Stricter than a single value: a fraction or a truth value in a list refuses the
            // whole list instead of being converted.
            if (item.IsString())
                texts.emplace_back(item.GetString(), item.GetStringLength());
            else if (item.IsInt64())
                numbers.push_back(item.GetInt64());
            else
                return false;
        }
        if (!texts.empty() && !numbers.empty())
            return false;
        // An empty list has no element to tell its kind and becomes an empty list of strings, so
        // OVOptionInts and OVOptionStrings both answer an empty list for it.
        if (numbers.empty())
            value = std::move(texts);
        else
            value = std::move(numbers);
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool OVParseOptions(std::string_view json, OVOptionMap& options)
{
    rapidjson::Document document;
    // Accepts comments and trailing commas. The length is passed along because a string_view need
    // not end with a zero byte.
    document.Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag>(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject())
        return false;
    OVOptionMap parsed;
    // A member of an unsupported kind is skipped and the others are kept; a name given twice keeps
    // its last value. The caller's map is replaced only after the whole text was parsed, so a
    // failure leaves it as it was.
    for (const auto& member : document.GetObject()) {
        OVOptionValue value;
        if (ValueFromJson(member.value, value))
            parsed[std::string(member.name.GetString(), member.name.GetStringLength())] = std::move(value);
    }
    options = std::move(parsed);
    return true;
}

// Replaces what an earlier call set and drops the process-only options too, so OVSetProcessOption
// has to come after it, as in the entry's ArgumentDomain step.
bool OVSetArgumentDomain(const std::map<std::string, std::string>& pairs)
{
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    state.argumentDomain.clear();
    state.argumentOptions.clear();
    state.processOptions.clear();
    bool ok = true;
    for (const auto& [key, value] : pairs) {
        if (key == "OVOptions") {
            OVOptionMap options;
            if (!OVParseOptions(value, options)) {
                std::fprintf(stderr, "Orvane: the value of -OVOptions is not a JSON object; it is ignored\n");
                ok = false;
                // A refused value is not entered in the argument domain either, and the remaining
                // pairs are still taken.
                continue;
            }
            state.argumentOptions = std::move(options);
        } else if (FindIntDefault(key)) {
            // Only keys with an integer default become options this way, and a value without
            // digits counts as 0.
            state.processOptions[key] = LeadingInteger(value);
        }
        state.argumentDomain.emplace(key, value);
    }
    // Stored last: a reader that sees true then takes the lock and finds the finished map.
    g_argumentsGiven.store(!state.argumentDomain.empty(), std::memory_order_release);
    return ok;
}

std::optional<std::string> OVArgumentValue(std::string_view key)
{
    // Answers without the lock when no arguments were given. The release store and this acquire
    // load keep the flag in step with the map.
    if (!g_argumentsGiven.load(std::memory_order_acquire))
        return std::nullopt;
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    if (auto it = state.argumentDomain.find(key); it != state.argumentDomain.end())
        return it->second;
    return std::nullopt;
}

std::string OVOptionsFilePath()
{
    const std::string folder = ov::SettingsFolder();
    return folder.empty() ? std::string() : folder + "options.json";
}

// Writes nothing: the next read loads options.json again, without the command line's values, which
// stay gone until OVSetArgumentDomain is called anew.
void OVForgetOptions()
{
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    state.loaded = false;
    state.stored.clear();
    state.argumentOptions.clear();
    state.processOptions.clear();
    state.argumentDomain.clear();
    g_argumentsGiven.store(false, std::memory_order_release);
}

void OVSetProcessOption(std::string_view key, int64_t value)
{
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    // Ranks above the stored value but below one given in the JSON options. The file is neither
    // read nor written here.
    state.processOptions[std::string(key)] = value;
}

// ---- typed reads and writes ----------------------------------------------------------------

int64_t OVOptionDefault(std::string_view key)
{
    // An unknown key answers 0, just like a key whose default is 0; OVIsOption tells the two
    // apart.
    const COptionIntDefault* d = FindIntDefault(key);
    return d ? d->value : 0;
}

bool OVIsOption(std::string_view key)
{
    return FindIntDefault(key) != nullptr;
}

std::size_t OVOptionDefaultCount()
{
    return ov::app::OptionIntDefaults().size();
}

int64_t OVOptionInt(std::string_view key)
{
    {
        // The inner block ends the lock before the default is looked up, as the default tables
        // need none. The value is copied out while the lock is held.
        COptionState& state = State();
        std::lock_guard guard(state.lock);
        if (const OVOptionValue* value = FindValue(state, key)) {
            if (const int64_t* number = std::get_if<int64_t>(value))
                return *number;
            // A number stored as text is read by its leading digits; a list counts as no value and
            // gives the default.
            if (const std::string* text = std::get_if<std::string>(value))
                return LeadingInteger(*text);
        }
    }
    return OVOptionDefault(key);
}

bool OVOptionBool(std::string_view key)
{
    return OVOptionInt(key) != 0;
}

void OVSetOptionInt(std::string_view key, int64_t value)
{
    // Compared with the value in effect, so setting an absent key to its built-in default writes
    // nothing to the file.
    if (value == OVOptionInt(key))
        return;
    const OVOptionValue stored = value;
    StoreOption(key, &stored);
}

std::string OVOptionString(std::string_view key)
{
    {
        COptionState& state = State();
        std::lock_guard guard(state.lock);
        // A stored number is not turned into text: a value of another kind gives the string
        // default, or an empty string without one.
        if (const OVOptionValue* value = FindValue(state, key))
            if (const std::string* text = std::get_if<std::string>(value))
                return *text;
    }
    const COptionStringDefault* d = FindStringDefault(key);
    return d ? std::string(d->value) : std::string();
}

void OVSetOptionString(std::string_view key, std::string_view text)
{
    if (text == OVOptionString(key))
        return;
    const OVOptionValue stored = std::string(text);
    StoreOption(key, &stored);
}

std::vector<std::string> OVOptionStrings(std::string_view key)
{
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    if (const OVOptionValue* value = FindValue(state, key))
        if (const auto* texts = std::get_if<std::vector<std::string>>(value))
            return *texts;
    return {};
}

void OVSetOptionStrings(std::string_view key, const std::vector<std::string>* values)
{
    // A null pointer removes the key, whereas an empty vector is stored as an empty list.
    if (!values) {
        StoreOption(key, nullptr);
        return;
    }
    const OVOptionValue stored = *values;
    StoreOption(key, &stored);
}

std::vector<int64_t> OVOptionInts(std::string_view key)
{
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    if (const OVOptionValue* value = FindValue(state, key))
        if (const auto* numbers = std::get_if<std::vector<int64_t>>(value))
            return *numbers;
    return {};
}

void OVSetOptionInts(std::string_view key, const std::vector<int64_t>& values)
{
    // Unlike the integer and string setters, this one compares nothing, so each call writes the
    // file.
    const OVOptionValue stored = values;
    StoreOption(key, &stored);
}

void OVRemoveOption(std::string_view key)
{
    {
        COptionState& state = State();
        std::lock_guard guard(state.lock);
        // Avoids writing the file for a key that has no value. The block closes before
        // StoreOption, which takes the same lock and would otherwise wait for itself.
        if (!FindValue(state, key))
            return;
    }
    StoreOption(key, nullptr);
}

std::optional<int64_t> OVTakeRetiredOption(std::string_view key)
{
    std::optional<int64_t> number;
    {
        COptionState& state = State();
        std::lock_guard guard(state.lock);
        const OVOptionValue* value = FindValue(state, key);
        if (!value)
            return std::nullopt;
        if (const int64_t* n = std::get_if<int64_t>(value))
            number = *n;
    }
    // Removes the key whatever its kind: a value that is text or a list is dropped as well, and
    // the answer is then empty, as it is for a missing key.
    StoreOption(key, nullptr);
    return number;
}

OVOptionMap OVOptionsDictionary()
{
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    EnsureLoaded(state);
    // The JSON options of the command line lie over the stored ones. Process-only options are left
    // out, so what a caller gets does not show them.
    OVOptionMap effective = state.stored;
    for (const auto& [key, value] : state.argumentOptions)
        effective[key] = value;
    return effective;
}

void OVReplaceOptions(const OVOptionMap& options)
{
    COptionState& state = State();
    std::lock_guard guard(state.lock);
    // Marked as loaded, or the next read would load the file over the new dictionary.
    state.loaded = true;
    state.stored = options;
    SaveOptionsFile(state.stored);
}

OVColor OVColorOfWindowsValue(int64_t value)
{
    // The lowest byte is red, as in a Windows colour value, and bits above the lowest 24 are
    // ignored. 0x0080FF gives 255/255 = 1.0 red, 128/255 = about 0.5 green and no blue.
    const auto channel = [&](int shift) { return double((uint64_t(value) >> shift) & 0xFF) / 255.0; };
    return {channel(0), channel(8), channel(16), 1.0};
}

std::optional<OVColor> OVBarTextColor()
{
    // Without a value the caller keeps the system's colour; a stored BarTextColor has no effect
    // while the option is on.
    if (OVOptionBool("UseSysColorBar"))
        return std::nullopt;
    return OVColorOfWindowsValue(OVOptionInt("BarTextColor"));
}

std::optional<OVColor> OVBarBackColor()
{
    if (OVOptionBool("UseSysColorBar"))
        return std::nullopt;
    return OVColorOfWindowsValue(OVOptionInt("BarBackColor"));
}

// ---- core options ---------------------------------------------------------------------------

void OVMemorySizesFor(uint64_t total, int64_t& reserveBits, int64_t& memoryFileMB, int64_t& totalMB)
{
    // The size of the memory is not known; fixed sizes stand in for the computed ones.
    if (total == 0) {
        reserveBits = 24;
        memoryFileMB = 1024;
        totalMB = 2048;
        return;
    }
    const uint64_t gib = total >> 30;
    // The tests go from the largest down, since the first that holds decides. For 16 GiB the
    // result is 26 bits.
    reserveBits = gib >= 31 ? 31 : gib >= 15 ? 26 : gib >= 11 ? 25 : 24;
    // Half the total, at most 2^38 bytes. Half of 128 MiB is 64 MiB, so the smallest size joins
    // the computed ones without a jump. 16 GiB gives 8192.
    memoryFileMB = total < uint64_t(128 * MiB) ? 64 : int64_t((std::min<uint64_t>(total / 2, uint64_t{1} << 38) + 1) >> 20);
    // Doubling a 64-bit total could overflow, hence the wider type. 16 GiB gives 10922 MiB, and at
    // 96 MiB two thirds are 64 MiB, the smallest size again.
    const uint64_t twoThirds = uint64_t((static_cast<unsigned __int128>(total) * 2) / 3);
    totalMB = total < uint64_t(96 * MiB) ? 64 : int64_t((std::min<uint64_t>(twoThirds, uint64_t{1} << 50) + 1) >> 20);
}

uint64_t OVMemorySizes(int64_t& reserveBits, int64_t& memoryFileMB, int64_t& totalMB)
{
    const uint64_t total = ov::GetTotalPageFile();
    OVMemorySizesFor(total, reserveBits, memoryFileMB, totalMB);
    return total;
}

namespace {

// MiB as bytes, raised to at least 64 MiB and capped at 2^50.
int64_t MemoryLimitBytes(int64_t mib)
{
    // Clamped before the multiplication, so that a huge stored number cannot overflow it.
    return std::clamp<int64_t>(mib, 64, int64_t{1} << 30) * MiB;
}

bool ReadEditorConfigFile(const char16_t* path, std::string& bytes)
{
    if (!path)
        return false;
    // Read through OVFolderAccess like the app's other granted files would be, and the caller's
    // buffer changes only on success.
    std::optional<std::string> contents = OVFolderAccess::ContentsOfFile(ov::posix::PathToUtf8(path));
    if (!contents)
        return false;
    bytes = std::move(*contents);
    return true;
}

}  // namespace

void OVApplyCoreOptions()
{
    int64_t reserveBits = 0, fileMB = 0, totalMB = 0;
    OVMemorySizes(reserveBits, fileMB, totalMB);
    // With automatic sizes the three stored sizes are ignored. Otherwise a stored size of 0 means
    // the computed one, taken from OVMemorySizes above.
    if (OVOptionBool("AutoMemorySizes")) {
        g_HostSettings.m_nMemoryThreshold = 90;
    } else {
        if (int64_t v = OVOptionInt("MaxReserveBits"))
            reserveBits = v;
        if (int64_t v = OVOptionInt("MemoryFileMB"))
            fileMB = v;
        if (int64_t v = OVOptionInt("MaxMemoryMB"))
            totalMB = v;
    }
    g_nMaxMemoryFile = MemoryLimitBytes(fileMB);
    // The total is never below the limit for one file: 4096 MiB for a file and 1024 MiB in all
    // give 4096 MiB for both.
    g_nMaxMemoryTotal = std::max(MemoryLimitBytes(totalMB), g_nMaxMemoryFile);
    // The line arrays size their blocks by it: a change applies at the next launch.
    static std::atomic<bool> reserveSet{false};
    if (!reserveSet.exchange(true))
        g_nMaxReserveBits = int(std::clamp<int64_t>(reserveBits, 16, 31));
    g_bMultiselCopyNL = OVOptionBool("MultiselCopyNL");
    g_bWordLeftType = OVOptionBool("WordLeftType");
    g_bWordRightType = OVOptionBool("WordRightType");
    g_bUseFileBased = OVOptionBool("UseFileBased");
    // Clamped before the cast to int. OVDiskModeBytes uses the same range, so both see the same
    // size.
    g_nTempFileSize = int(std::clamp<int64_t>(OVOptionInt("TempFileSize"), 1, 1'048'576));
    g_bUseTempFileRead = OVOptionBool("TempFileRead");
    g_bTempFileWrite = OVOptionBool("TempFileWrite");
    g_bTempFileLock = OVOptionBool("TempFileLock");
    OVApplyHostSettings();
}

void OVApplyHostSettings()
{
    // The reader and the new flag are in place before the change is announced, so that whatever
    // reacts to it works with the new state.
    ov::g_pfnReadEditorConfig = ReadEditorConfigFile;
    const bool useEditorconfig = OVOptionBool("UseEditorconfig");
    const bool changed = g_bUseEditorconfig != useEditorconfig;
    g_bUseEditorconfig = useEditorconfig;
    // Announced only when the flag really changed; applying the same options again stays quiet.
    if (changed)
        OVEditorConfigChanged();
    g_HostSettings.m_sNumberLocale = Utf8ToU16(OVOptionString("SortLocale"));
    g_HostSettings.m_bNumberDigitGrouping = (OVSortOptions() >> 6) & 1;
    // Passes the settings on after the number fields above are filled; a field set after this call
    // would not be part of it.
    ov::ApplyHostSettings(g_HostSettings);
    // Turning the option on again takes effect at the next launch.
    if (!OVOptionBool("MDEscapeChars"))
        g_szCharsToEscape[0] = 0;
}

uint64_t OVDiskModeBytes()
{
    // With the option off the threshold is the largest number, which no file size exceeds.
    if (!OVOptionBool("UseFileBased"))
        return std::numeric_limits<uint64_t>::max();
    return uint64_t(std::clamp<int64_t>(OVOptionInt("TempFileSize"), 1, 1'048'576)) * MiB;
}

uint64_t OVAsyncReadBytes()
{
    // Zero is allowed here, unlike in OVDiskModeBytes, and gives a threshold of 0 bytes.
    return uint64_t(std::clamp<int64_t>(OVOptionInt("AsyncFileSize"), 0, 1'048'576)) * MiB;
}

// ---- time -----------------------------------------------------------------------------------

double OVTimeNow()
{
    // Not a calendar time: the clock is monotonic, so setting the system's date does not disturb a
    // measured duration. The result is for differences and does not suit OVFormatDate.
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string OVTimed(std::string_view message, double start)
{
    return OVTimedAt(message, start, OVTimeNow());
}

std::string OVTimedAt(std::string_view message, double start, double now)
{
    // A start of 0 means that no start is known, and the message then comes back unchanged.
    if (!(start > 0) || !OVOptionBool("ShowTime"))
        return std::string(message);
    // Rounded once to whole milliseconds before the split, so that a carry reaches the seconds:
    // 1.9996 seconds become 2000 and print as 2.000. A start later than now counts as 0.
    const long long ms = std::llround(std::max(now - start, 0.0) * 1000.0);
    std::string unit = OVResourceString(436);
    if (unit.empty())
        unit = "seconds";
    char number[48];
    std::snprintf(number, sizeof number, "%lld.%03lld", ms / 1000, ms % 1000);
    std::string result(message);
    result += " (";
    result += number;
    result += ' ';
    result += unit;
    result += ')';
    return result;
}

std::string OVDatePattern(std::string_view picture)
{
    // Turns a Windows date picture into an ICU pattern, one run of equal characters at a time.
    // "ddd, d MMM yyyy" becomes "EEE, d MMM yyyy" and "h:mm tt" becomes "h:mm a"; letters that
    // mean the same in both are copied.
    std::string pattern;
    bool quoted = false;
    for (size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        if (c == '\'') {
            pattern.append(run, c);
            // An even run of quotes leaves the state as it was; an odd one opens or closes quoted
            // text.
            if (run % 2)
                quoted = !quoted;
        } else if (quoted) {
            // Quoted letters are literal and must not be translated: "h 'tt' tt" becomes "h 'tt'
            // a".
            pattern.append(picture.substr(i, run));
        } else if (c == 'd' && run >= 3) {
            pattern += run == 3 ? "EEE" : "EEEE";
        } else if (c == 't') {
            pattern += 'a';
        } else if (c == 'g') {
            pattern += 'G';
        } else {
            pattern.append(picture.substr(i, run));
        }
        i += run;
    }
    return pattern;
}

std::string OVFormatDate(double secondsSince1970, std::string_view picture, bool time)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    // The time flag matters only for an empty picture; a given picture decides by itself what is
    // shown.
    if (picture.empty()) {
        format.reset(time ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort)
                          : icu::DateFormat::createDateInstance(icu::DateFormat::kShort));
    } else {
        const std::string pattern = OVDatePattern(picture);
        format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size()))), status);
    }
    // The two short styles report failure by a null pointer, the pattern by its status, so both
    // are tested.
    if (!format || U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since 1970, hence the factor.
    format->format(secondsSince1970 * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ---- histories ------------------------------------------------------------------------------

void OVClearHistory(uint32_t flags)
{
    // The bits are independent and can be combined: 12 removes the inserted files and the
    // workspaces. Bit 1 clears the file attributes along with the recent documents, while bit 128
    // clears the attributes alone.
    if (flags & 1) {
        OVClearRecentDocuments();
        OVClearFileAttrs();
    }
    if (flags & 4)
        OVRemoveOption("OVRecentInsertedFiles");
    if (flags & 8)
        OVRemoveOption("OVRecentWorkspaces");
    if (flags & 16)
        OVClearRecentFonts();
    if (flags & 32)
        OVFindBar::ClearRecentFindStrings();
    if (flags & 64)
        OVRemoveOption("OVFilterHistory");
    if (flags & 128)
        OVClearFileAttrs();
    if (flags & 512) {
        OVRemoveOption("OVRecentChars");
        OVClearRecentlyClosedDocuments();
    }
}
