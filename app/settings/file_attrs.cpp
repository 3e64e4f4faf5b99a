/*
 * Remembers per file where the caret was and which lines were bookmarked, as one JSON array in the
 * user defaults, and turns such an entry back into values a reopened document can apply. Saving
 * goes through OVRememberFileAttr, which builds a whole new list from the new entry and the aged
 * old ones and writes it in one piece; lookup goes through OVFileAttrOf, which ages the entry it
 * finds without writing. Both read through StoredList, a process-wide cache that parses again when
 * the stored text differs from its own. OVFileAttrRestoreOf then fits the found values to the
 * document's present lines.
 */
#include "app/settings/file_attrs.h"

#include "app/settings/user_defaults.h"
#include "app/shell/options.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr std::string_view ListKey = "OVFileAttrs";
constexpr double SecondsPerDay = 86400;

// Holds the replacement clock; while it is empty, Now reads the system clock.
std::function<double()>& Clock()
{
    static std::function<double()> clock;
    return clock;
}

double Now()
{
    if (Clock())
        return Clock()();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The ageing options, read once per operation.
struct CPurge {
    double positionSeconds;
    double bookmarkSeconds;
    bool bookmarksForever;
};

CPurge PurgeOptions()
{
    const int64_t days = OVOptionInt("AttrPurgeDays"), daysB = OVOptionInt("AttrPurgeDaysB");
    // With 30 and 100 days the limits are 2592000 and 8640000 seconds. From 101 on, the second
    // option stops being a number of days and means that bookmarks do not expire.
    return {double(days) * SecondsPerDay, double(daysB) * SecondsPerDay, daysB > 100};
}

// Returns a copy without the expired parts, or nothing when no part is left. The time stays that
// of the original write, so ageing an entry repeatedly does not renew it.
std::optional<COVFileAttr> Age(const COVFileAttr& entry, double now, const CPurge& purge)
{
    const double age = now - entry.time;
    // The comparison is strict: an entry exactly as old as the limit has expired. One dated in the
    // future has a negative age and counts as young.
    const bool position = entry.position && age < purge.positionSeconds;
    const bool bookmarks = !entry.bookmarks.empty() && (purge.bookmarksForever || age < purge.bookmarkSeconds);
    if (!position && !bookmarks)
        return std::nullopt;
    COVFileAttr aged = entry;
    if (!position)
        aged.position.reset();
    if (!bookmarks)
        aged.bookmarks.clear();
    return aged;
}

// Accepts doubles too and cuts them toward zero: 3.7 gives 3, -3.7 gives -3. The bound 9.2e18 lies
// just below the largest int64_t (about 9.223e18), because converting a double beyond that range
// is undefined.
std::optional<int64_t> IntegerOf(const rapidjson::Value& value)
{
    if (value.IsInt64())
        return value.GetInt64();
    if (value.IsDouble() && std::isfinite(value.GetDouble()) && std::fabs(value.GetDouble()) < 9.2e18)
        return int64_t(value.GetDouble());
    return std::nullopt;
}

// A stored element as an entry; anything but an object with a string "p" is none.
std::optional<COVFileAttr> EntryOf(const rapidjson::Value& value)
{
    if (!value.IsObject())
        return std::nullopt;
    const auto p = value.FindMember("p");
    if (p == value.MemberEnd() || !p->value.IsString())
        return std::nullopt;
    COVFileAttr entry;
    entry.path.assign(p->value.GetString(), p->value.GetStringLength());
    // An entry without a numeric "t" keeps time 0 and so counts as written in 1970.
    if (const auto t = value.FindMember("t"); t != value.MemberEnd() && t->value.IsNumber())
        entry.time = t->value.GetDouble();
    // "x" decides whether there is a position: a missing or unusable "y" becomes 0, while "y"
    // without "x" gives no position.
    const auto x = value.FindMember("x"), y = value.FindMember("y");
    if (x != value.MemberEnd()) {
        const std::optional<int64_t> px = IntegerOf(x->value);
        const std::optional<int64_t> py = y != value.MemberEnd() ? IntegerOf(y->value) : std::nullopt;
        if (px)
            entry.position = std::make_pair(*px, py.value_or(0));
    }
    if (const auto b = value.FindMember("b"); b != value.MemberEnd() && b->value.IsArray())
        for (const rapidjson::Value& number : b->value.GetArray())
            if (const std::optional<int64_t> n = IntegerOf(number))
                entry.bookmarks.push_back(*n);
    const auto s = value.FindMember("s"), m = value.FindMember("m");
    // Half a stamp is no stamp. Without one OVFileAttrOf reports sameFile as false, and the
    // bookmarks are not restored.
    if (s != value.MemberEnd() && m != value.MemberEnd() && s->value.IsUint64() && m->value.IsInt64())
        entry.stamp = COVFileStamp {s->value.GetUint64(), m->value.GetInt64()};
    return entry;
}

// Writes the members EntryOf reads and leaves out absent parts, so a missing position or stamp is
// still missing after a round trip.
void WriteEntry(rapidjson::Writer<rapidjson::StringBuffer>& w, const COVFileAttr& entry)
{
    w.StartObject();
    w.Key("p");
    w.String(entry.path.c_str(), rapidjson::SizeType(entry.path.size()));
    w.Key("t");
    w.Double(entry.time);
    if (entry.position) {
        w.Key("x");
        w.Int64(entry.position->first);
        w.Key("y");
        w.Int64(entry.position->second);
    }
    if (!entry.bookmarks.empty()) {
        w.Key("b");
        w.StartArray();
        for (const int64_t n : entry.bookmarks)
            w.Int64(n);
        w.EndArray();
    }
    if (entry.stamp) {
        w.Key("s");
        w.Uint64(entry.stamp->size);
        w.Key("m");
        w.Int64(entry.stamp->mtimeNs);
    }
    w.EndObject();
}

std::string EntryJson(const COVFileAttr& entry)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    WriteEntry(writer, entry);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The stored entries with the compact JSON of each, as the last read or write left them: a
// list that still holds the text this process wrote is not parsed again (the store keeps
// values in the compact form the writer makes).
struct CStoredList {
    std::string json;
    std::vector<COVFileAttr> entries;
    std::vector<std::string> texts;
};

CStoredList& Cache()
{
    static CStoredList cache;
    return cache;
}

// Returns a reference to the cache itself, valid as a view of the list until the next call that
// reparses or until OVRememberFileAttr replaces the cache.
const CStoredList& StoredList()
{
    CStoredList& cache = Cache();
    std::string json = OVUserDefaults::Standard().Json(ListKey).value_or("");
    if (json == cache.json)
        return cache;
    // The text is taken over before it is parsed. If it turns out not to be a JSON array, the
    // cache stays empty under that text, and the same text is not parsed again.
    cache = CStoredList {std::move(json), {}, {}};
    rapidjson::Document list;
    if (list.Parse(cache.json.c_str(), cache.json.size()).HasParseError() || !list.IsArray())
        return cache;
    cache.entries.reserve(list.Size());
    for (const rapidjson::Value& value : list.GetArray())
        if (std::optional<COVFileAttr> entry = EntryOf(value)) {
            // The text must be made before the entry is moved away. Both vectors grow together,
            // since OVRememberFileAttr pairs entries[i] with texts[i]; skipped elements appear in
            // neither.
            cache.texts.push_back(EntryJson(*entry));
            cache.entries.push_back(std::move(*entry));
        }
    return cache;
}

}  // namespace

std::optional<COVFileStamp> OVFileStampOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 1700000000 s and 5 ns give 1700000000000000005.
    return COVFileStamp {uint64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string OVFileAttrKey(const std::string& path)
{
    if (path.empty())
        return {};
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::optional<COVFileAttr> OVAgeFileAttr(const COVFileAttr& entry, double now)
{
    return Age(entry, now, PurgeOptions());
}

void OVRememberFileAttr(const std::string& path, int64_t x, int64_t y, const std::vector<int64_t>& bookmarks)
{
    const int64_t types = OVOptionInt("UseAttrTypes");
    const std::string key = OVFileAttrKey(path);
    // Returning here leaves the stored list as it was, including an older entry of this file.
    if (types == 0 || key.empty())
        return;
    const double now = Now();
    COVFileAttr entry;
    entry.path = key;
    entry.time = now;
    if (types & 1)
        entry.position = std::make_pair(x, y);
    // A single number cannot form a (first, last) range, so fewer than two count as no bookmarks.
    if ((types & 2) && bookmarks.size() >= 2)
        entry.bookmarks = bookmarks;
    entry.stamp = OVFileStampOf(key);
    CStoredList kept;
    // With nothing to keep, no new entry goes in front, yet the loop below still skips the old
    // one, which is how the file is forgotten.
    if (entry.position || !entry.bookmarks.empty()) {
        kept.texts.push_back(EntryJson(entry));
        kept.entries.push_back(std::move(entry));
    }
    const CPurge purge = PurgeOptions();
    // This refers to the cache, so the new list is collected in kept and the cache is replaced at
    // the very end.
    const CStoredList& stored = StoredList();
    for (size_t i = 0; i < stored.entries.size(); ++i) {
        const COVFileAttr& old = stored.entries[i];
        if (old.path == key)
            continue;
        std::optional<COVFileAttr> aged = Age(old, now, purge);
        // At 1000 kept entries, one with just a caret is dropped, while one with bookmarks passes
        // if they never expire. The loop goes on instead of stopping, because such an entry may
        // still come later.
        if (!aged || (kept.entries.size() >= OVFileAttrLimit && (aged->bookmarks.empty() || !purge.bookmarksForever)))
            continue;
        // An entry ageing left whole keeps its text.
        const bool whole = aged->position.has_value() == old.position.has_value() &&
                           aged->bookmarks.size() == old.bookmarks.size();
        // Age removes a part entirely or not at all, so equal presence and equal counts prove that
        // the old text still fits.
        kept.texts.push_back(whole ? stored.texts[i] : EntryJson(*aged));
        kept.entries.push_back(std::move(*aged));
    }
    // Two brackets, plus a comma per text: texts of 50 and 60 bytes reserve 114, one more than the
    // 113 used.
    size_t size = 2;
    for (const std::string& text : kept.texts)
        size += text.size() + 1;
    kept.json.reserve(size);
    kept.json = "[";
    for (size_t i = 0; i < kept.texts.size(); ++i) {
        if (i)
            kept.json += ',';
        kept.json += kept.texts[i];
    }
    kept.json += ']';
    OVUserDefaults::Standard().SetJson(ListKey, kept.json);
    Cache() = std::move(kept);
}

std::optional<COVFoundFileAttr> OVFileAttrOf(const std::string& path)
{
    const int64_t types = OVOptionInt("UseAttrTypes");
    const std::string key = OVFileAttrKey(path);
    if (types == 0 || key.empty())
        return std::nullopt;
    const std::vector<COVFileAttr>& entries = StoredList().entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const COVFileAttr& e) { return e.path == key; });
    if (it == entries.end())
        return std::nullopt;
    const std::optional<COVFileAttr> aged = OVAgeFileAttr(*it, Now());
    if (!aged)
        return std::nullopt;
    COVFoundFileAttr found;
    // The option may have changed since the entry was stored, so its bits are tested again here.
    if ((types & 1) && aged->position)
        found.position = aged->position;
    if ((types & 2) && !aged->bookmarks.empty())
        found.bookmarks = aged->bookmarks;
    if (!found.position && !found.bookmarks)
        return std::nullopt;
    // The stamp must be present first: a missing stamp and an unreadable file would otherwise
    // compare equal as two empty optionals.
    found.sameFile = aged->stamp && aged->stamp == OVFileStampOf(key);
    return found;
}

void OVClearFileAttrs()
{
    // The cache needs no reset here, because StoredList compares its text with the store on the
    // next read.
    OVUserDefaults::Standard().Remove(ListKey);
}

COVFileAttrRestore OVFileAttrRestoreOf(const COVFoundFileAttr& found, int64_t lineCount,
                                       const std::function<int64_t(int64_t)>& lineLength)
{
    COVFileAttrRestore restore;
    // At least one line keeps lineCount - 1 from going negative, so lineLength is not asked about
    // a line below 0.
    lineCount = std::max<int64_t>(lineCount, 1);
    if (found.position) {
        auto [x, y] = *found.position;
        if (y < 0) {
            x = 0, y = 0;
        } else if (y >= lineCount) {
            y = lineCount - 1;
            x = lineLength(y);
        }
        // std::clamp needs an upper bound not below the lower one, hence the inner max. Column 12
        // on a line of length 8 becomes 8.
        restore.caret = std::make_pair(std::clamp<int64_t>(x, 0, std::max<int64_t>(lineLength(y), 0)), y);
    }
    if (found.bookmarks && found.sameFile) {
        const std::vector<int64_t>& b = *found.bookmarks;
        // Numbers are taken in pairs and an odd last one is ignored. With 10 lines, 2 4 8 20 30 31
        // gives (2, 4) and (8, 9); the third pair becomes (30, 9) and is dropped.
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            const int64_t first = std::max<int64_t>(b[i], 0), last = std::min(b[i + 1], lineCount - 1);
            if (first <= last)
                restore.bookmarks.emplace_back(first, last);
        }
        std::sort(restore.bookmarks.begin(), restore.bookmarks.end());
    }
    return restore;
}

void OVSetFileAttrClock(std::function<double()> now)
{
    Clock() = std::move(now);
}
