// The shared find state over the user defaults and the application options.

#include "app/find/find_state.h"

#include "app/settings/user_defaults.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/host/find_flags.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr const char* FlagsKey = "OVFindFlags";
// This key and AllDocumentsKey are spelled out again in OVFindPanel::DefaultOfOption; change both
// places together, or the panel and the bar will stop sharing the option.
constexpr const char* IncrementalKey = "OVFindIncremental";
constexpr const char* CountKey = "OVFindBarCount";
constexpr const char* AllDocumentsKey = "OVFindAllDocuments";
constexpr const char* SyncReplaceKey = "OVSyncFindReplace";
constexpr const char* FindHistoryKey = "OVFindHistory";
constexpr const char* ReplaceHistoryKey = "OVReplaceHistory";
constexpr const char* BarFindHistoryKey = "OVFindBarHistory";
constexpr const char* BarReplaceHistoryKey = "OVFindBarReplaceHistory";
// One list for the bar and the dialogs, even when BarHistory gives the bar histories of its own.
constexpr const char* PairsKey = "OVFindReplacePairs";

// What lasts no longer than the process; flags, options and histories are in the user defaults.
// Tokens start at 1, so 0 is not handed out as a token. The map is ordered by token, so listeners
// run in the order they were added.
struct CState {
    std::u16string find;
    std::u16string replace;
    bool fromBar = false;
    uint64_t nextToken = 1;
    std::map<uint64_t, std::function<void()>> listeners;
};

CState& State()
{
    static CState* state = new CState;  // lives as long as the process
    return *state;
}

OVUserDefaults& Defaults()
{
    return OVUserDefaults::Standard();
}

// Because of the copy, a listener removed during a round is still called in that round, and one
// added waits for the next. Its captures must therefore outlive the round. A listener that changes
// the state starts a nested round before the outer one ends.
void Changed()
{
    // A listener may add or remove listeners: call a copy.
    const auto listeners = State().listeners;
    for (const auto& [token, listener] : listeners)
        listener();
}

uint64_t WithSeparateLineEnds(uint64_t flags)
{
    // Moves bit 29 onto bit 32 (0x20000000 shifted by 3 is 0x100000000). It works one way: without
    // bit 29, bit 32 stays as given, and with bit 29 set, clearing bit 32 has no effect.
    return flags | ((flags & ovFindReplaceEmbeddedNL) << 3);
}

size_t HistoryLength()
{
    // At least 1, so that the text just added survives the cut even when the option is 0 or
    // negative.
    return size_t(std::clamp<int64_t>(OVOptionInt("MaxRecentSearch"), 1, 64));
}

// Absent, malformed and non-array values all look alike to the callers, which treat them as an
// empty list; the next store then replaces the bad value. Parse copies the strings into the
// document, so the result does not depend on json.
std::optional<rapidjson::Document> Parsed(std::string_view key)
{
    const std::optional<std::string> json = Defaults().Json(key);
    if (!json)
        return std::nullopt;
    rapidjson::Document doc;
    doc.Parse(json->data(), json->size());
    if (doc.HasParseError() || !doc.IsArray())
        return std::nullopt;
    return doc;
}

void StoreJson(std::string_view key, const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    Defaults().SetJson(key, std::string_view(buffer.GetString(), buffer.GetSize()));
}

// The caller must have checked IsString. Passing the length keeps texts with embedded null
// characters whole.
std::u16string TextOf(const rapidjson::Value& v)
{
    return Utf8ToU16(std::string_view(v.GetString(), v.GetStringLength()));
}

// Tells the listeners even when the value is unchanged, unlike the string and flag setters. A
// listener that calls one of these setters without comparing first would recurse without end.
void SetBoolAndTell(std::string_view key, bool on)
{
    Defaults().SetBool(key, on);
    Changed();
}

}  // namespace

std::u16string OVFindBar::FindString()
{
    return State().find;
}

void OVFindBar::SetFindString(const std::u16string& text)
{
    // This comparison also ends the recursion when a listener writes the same text back. The new
    // text is stored before the listeners run, so they read the current value.
    if (text == State().find)
        return;
    State().find = text;
    Changed();
}

std::u16string OVFindBar::ReplaceString()
{
    return State().replace;
}

void OVFindBar::SetReplaceString(const std::u16string& text)
{
    if (text == State().replace)
        return;
    State().replace = text;
    Changed();
}

uint64_t OVFindBar::FindFlags()
{
    const std::optional<int64_t> stored = Defaults().Int(FlagsKey);
    // The default applies when nothing is stored; a stored 0 is kept and means no flags at all.
    // The line-end rule is repeated on reading for values stored without it.
    return WithSeparateLineEnds(stored ? uint64_t(*stored) : ovFindAround);
}

void OVFindBar::SetFindFlags(uint64_t flags)
{
    // Read before the write, because the old flags decide which side of a conflict was turned on
    // last.
    const uint64_t before = FindFlags();
    flags = WithSeparateLineEnds(flags & OVPersistedFindFlags);
    // With fuzzy stored, adding an expression drops fuzzy; with an expression stored, adding fuzzy
    // drops the expression and the number range. If both arrive at once and fuzzy was off before,
    // fuzzy wins.
    if ((flags & ovExFindFuzzy) && (flags & (ovFindReplaceRegExp | ovExFindNumberRange))) {
        // The side turned on last wins.
        if (before & ovExFindFuzzy)
            flags &= ~ovExFindFuzzy;
        else
            flags &= ~(ovFindReplaceRegExp | ovExFindNumberRange);
    }
    // Both sides have gone through WithSeparateLineEnds, so they compare like for like. A change
    // in unpersisted bits alone has been masked away and tells nobody.
    if (flags == before)
        return;
    Defaults().SetInt(FlagsKey, int64_t(flags));
    Changed();
}

bool OVFindBar::Incremental()
{
    return Defaults().Bool(IncrementalKey).value_or(false);
}

void OVFindBar::SetIncremental(bool on)
{
    SetBoolAndTell(IncrementalKey, on);
}

bool OVFindBar::CountMatches()
{
    return Defaults().Bool(CountKey).value_or(false);
}

void OVFindBar::SetCountMatches(bool on)
{
    SetBoolAndTell(CountKey, on);
}

bool OVFindBar::AllDocuments()
{
    return Defaults().Bool(AllDocumentsKey).value_or(false);
}

void OVFindBar::SetAllDocuments(bool on)
{
    SetBoolAndTell(AllDocumentsKey, on);
}

bool OVFindBar::SyncFindReplace()
{
    return Defaults().Bool(SyncReplaceKey).value_or(true);
}

void OVFindBar::SetSyncFindReplace(bool on)
{
    Defaults().SetBool(SyncReplaceKey, on);
}

bool OVFindBar::FromBar()
{
    return State().fromBar;
}

// Stays set until it is cleared, so the owner must reset it after the action, or later dialog
// searches would land in the bar's histories.
void OVFindBar::SetFromBar(bool on)
{
    State().fromBar = on;
}

bool OVFindBar::BarHistory()
{
    return !OVOptionBool("SyncFindHistory");
}

std::vector<std::u16string> OVFindBar::StringsOfKey(std::string_view key)
{
    std::vector<std::u16string> out;
    if (const std::optional<rapidjson::Document> doc = Parsed(key))
        for (const rapidjson::Value& v : doc->GetArray())
            if (v.IsString())
                out.push_back(TextOf(v));
    return out;
}

void OVFindBar::AddStringToKey(const std::u16string& text, std::string_view key)
{
    // A text of exactly 65,536 units is still kept. Rejecting a longer one leaves the stored list
    // untouched.
    if (text.empty() || text.size() > OVMaxFindTextUnits)
        return;
    std::vector<std::u16string> list = StringsOfKey(key);
    // Removing the old copy before inserting keeps entries unique and moves a repeated text to the
    // front: adding b to a, b, c gives b, a, c, and a limit of 2 cuts that to b, a.
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
    list.insert(list.begin(), text);
    list.resize(std::min(list.size(), HistoryLength()));
    std::vector<std::string> utf8;
    for (const std::u16string& s : list)
        utf8.push_back(U16ToUtf8(s));
    Defaults().SetStrings(key, utf8);
}

void OVFindBar::AddRecentFindString(const std::u16string& text)
{
    AddStringToKey(text, FromBar() && BarHistory() ? BarFindHistoryKey : FindHistoryKey);
}

// An empty text is not added to the history, but its pair is still stored, so replacing with
// nothing is remembered for this find string.
void OVFindBar::AddRecentReplaceString(const std::u16string& text)
{
    AddStringToKey(text, FromBar() && BarHistory() ? BarReplaceHistoryKey : ReplaceHistoryKey);
    const std::u16string find = FindString();
    if (find.empty() || find.size() > OVMaxFindTextUnits || text.size() > OVMaxFindTextUnits)
        return;
    // Builds a new list with the new pair first, then copies the old ones behind it. With a limit
    // of 3, find a and text x, the old list (b,y), (a,w), (c,z) becomes (a,x), (b,y), (c,z).
    rapidjson::Document pairs(rapidjson::kArrayType);
    auto& alloc = pairs.GetAllocator();
    const std::string findUtf8 = U16ToUtf8(find);
    const std::string replaceUtf8 = U16ToUtf8(text);
    rapidjson::Value first(rapidjson::kArrayType);
    first.PushBack(rapidjson::Value(findUtf8.c_str(), rapidjson::SizeType(findUtf8.size()), alloc), alloc);
    first.PushBack(rapidjson::Value(replaceUtf8.c_str(), rapidjson::SizeType(replaceUtf8.size()), alloc), alloc);
    pairs.PushBack(first, alloc);
    const size_t limit = HistoryLength();
    if (std::optional<rapidjson::Document> old = Parsed(PairsKey)) {
        for (rapidjson::Value& v : old->GetArray()) {
            // The new pair counts towards the limit, so a limit of 1 keeps it alone.
            if (pairs.Size() >= limit)
                break;
            if (!v.IsArray() || v.Size() != 2 || !v[0].IsString() || !v[1].IsString())
                continue;
            // Drops the earlier pair of the same find string, so each newly written find string
            // has one replacement.
            if (TextOf(v[0]) == find)
                continue;
            // A deep copy into the new document's allocator; the old document is destroyed at the
            // end of this block, before the list is stored.
            pairs.PushBack(rapidjson::Value(v, alloc), alloc);
        }
    }
    StoreJson(PairsKey, pairs);
}

std::vector<std::u16string> OVFindBar::RecentFindStrings()
{
    return StringsOfKey(FindHistoryKey);
}

std::vector<std::u16string> OVFindBar::RecentReplaceStrings()
{
    return StringsOfKey(ReplaceHistoryKey);
}

std::vector<std::u16string> OVFindBar::RecentBarFindStrings()
{
    return StringsOfKey(BarHistory() ? BarFindHistoryKey : FindHistoryKey);
}

std::vector<std::u16string> OVFindBar::RecentBarReplaceStrings()
{
    return StringsOfKey(BarHistory() ? BarReplaceHistoryKey : ReplaceHistoryKey);
}

// Without a matching pair the replace string stays as it is. The caller must set the find string
// first, since the lookup reads the shared one.
void OVFindBar::SetReplaceFromFind()
{
    const std::u16string find = FindString();
    if (!SyncFindReplace() || find.empty())
        return;
    const std::optional<rapidjson::Document> pairs = Parsed(PairsKey);
    if (!pairs)
        return;
    // The first match is the newest, because AddRecentReplaceString puts new pairs at the front.
    // Malformed elements are passed over.
    for (const rapidjson::Value& v : pairs->GetArray())
        if (v.IsArray() && v.Size() == 2 && v[0].IsString() && v[1].IsString() && TextOf(v[0]) == find) {
            SetReplaceString(TextOf(v[1]));
            return;
        }
}

// With the pairs kept, SetReplaceFromFind still fills in replacements after the histories are
// cleared. Listeners are not told.
void OVFindBar::ClearRecentFindStrings()
{
    for (const char* key : {FindHistoryKey, ReplaceHistoryKey, BarFindHistoryKey, BarReplaceHistoryKey})
        Defaults().Remove(key);
}

uint64_t OVFindBar::AddChangeListener(std::function<void()> listener)
{
    // Tokens are counted up and not reused after a removal, so a stale token cannot remove
    // somebody else's listener; erasing an unknown one does nothing.
    const uint64_t token = State().nextToken++;
    State().listeners.emplace(token, std::move(listener));
    return token;
}

void OVFindBar::RemoveChangeListener(uint64_t token)
{
    State().listeners.erase(token);
}

// Listeners, the token counter and everything in the user defaults stay, and nobody is told, so a
// test must reset those itself.
void OVFindBar::ForgetForTests()
{
    State().find.clear();
    State().replace.clear();
    State().fromBar = false;
}
