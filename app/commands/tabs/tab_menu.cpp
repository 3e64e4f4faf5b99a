// The tab commands' model (see tab_menu.h).

#include "app/commands/tabs/tab_menu.h"

#include "app/commands/tabs/tab_bar.h"
#include "app/settings/user_defaults.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace {

// Not owned: the object passed to UseDefaults must outlive its use here. Null selects the standard
// defaults.
OVUserDefaults* g_defaults = nullptr;

OVUserDefaults& Defaults()
{
    return g_defaults ? *g_defaults : OVUserDefaults::Standard();
}

int Sign(int value)
{
    // String comparisons promise only the sign of their result, so it is reduced to -1, 0 or 1.
    return (value > 0) - (value < 0);
}

// Gives tabs without an extension a valid string to point to, so the sort by type never meets a
// null pointer; they come first when ascending.
const std::string NoText;

// What a comparison reads of a tab, made once per tab for a sort.
struct CKeys {
    // The keys own nothing: they point into the caller's tab entries and into the caches, and both
    // must stay unchanged while a sort runs.
    const COVTabEntry* tab = nullptr;
    const std::string* name = nullptr;  // the collation key of the file name (or display name)
    std::string_view nameRaw;           // its bytes
    const std::string* path = nullptr;  // the collation key of the path
    const std::string* type = &NoText;  // the extension, case folded
    int64_t date = 0;                   // the modification time; untitled latest, unknown earliest
};

// Collation keys by name, kept for the next sort (names change seldom; the keys cost far
// more than the sort itself). Bounded: the cache starts again past its size before a sort
// (never during one: the keys point into it).
struct CTextHash {
    using is_transparent = void;
    // Hashing a string_view lets a lookup run without building a std::string first.
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using CKeyCache = std::unordered_map<std::string, std::string, CTextHash, std::equal_to<>>;

CKeyCache& Cache()
{
    // One cache per thread, so no lock is needed; the references handed out belong to the calling
    // thread's cache.
    thread_local CKeyCache cache;
    return cache;
}

CKeyCache& ExtensionCache()
{
    thread_local CKeyCache cache;
    return cache;
}

void TrimCache()
{
    // Clearing invalidates every key pointer taken earlier, so this must run before the first
    // KeysOf of a comparison or sort. One large sort may still grow a cache past 8192 entries.
    for (CKeyCache* cache : {&Cache(), &ExtensionCache()})
        if (cache->size() >= 8192)
            cache->clear();
}

const std::string& CollationKey(std::string_view bytes)
{
    // The raw bytes are the cache key, so a hit skips both the display conversion and the
    // collation.
    auto& cache = Cache();
    if (auto it = cache.find(bytes); it != cache.end())
        return it->second;
    const std::string text = OVTabDisplayText(bytes);
    gchar* key = g_utf8_collate_key_for_filename(text.c_str(), gssize(text.size()));
    std::string made = key;
    g_free(key);
    // The returned reference survives later insertions, since unordered_map keeps its elements in
    // place even when it rehashes; CKeys relies on this.
    return cache.emplace(std::string(bytes), std::move(made)).first->second;
}

// An extension case folded, kept like the collation keys.
const std::string& FoldedExtension(std::string_view extension)
{
    CKeyCache& cache = ExtensionCache();
    if (auto it = cache.find(extension); it != cache.end())
        return it->second;
    const std::string text = OVTabDisplayText(extension);
    gchar* folded = g_utf8_casefold(text.c_str(), gssize(text.size()));
    std::string made = folded;
    g_free(folded);
    return cache.emplace(std::string(extension), std::move(made)).first->second;
}

std::string_view LastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The keys of a tab; the extension only for a sort by type.
CKeys KeysOf(const COVTabEntry& tab, int64_t sortKey)
{
    CKeys k;
    k.tab = &tab;
    k.nameRaw = tab.path.empty() ? std::string_view(tab.name) : LastComponent(tab.path);
    k.name = &CollationKey(k.nameRaw);
    k.path = &CollationKey(tab.path);
    const std::string_view last = LastComponent(tab.path);
    const size_t dot = last.rfind('.');
    // A leading dot does not start an extension: ".profile" has none, while "a.tar.gz" gives "gz".
    if (sortKey == OVTabSortType && !tab.path.empty() && dot != std::string_view::npos && dot > 0)
        k.type = &FoldedExtension(last.substr(dot + 1));
    k.date = tab.path.empty() ? std::numeric_limits<int64_t>::max()
                              : tab.modified.value_or(std::numeric_limits<int64_t>::min());
    return k;
}

// Names by their display text in the file browser's order (numbers by value), then their
// bytes, then the paths the same way: a total order even for names that are not UTF-8.
int CompareNames(const CKeys& a, const CKeys& b)
{
    if (int c = a.name->compare(*b.name))
        return Sign(c);
    // Different bytes can share one display text, and this separates them.
    if (int c = a.nameRaw.compare(b.nameRaw))
        return Sign(c);
    if (int c = a.path->compare(*b.path))
        return Sign(c);
    return Sign(a.tab->path.compare(b.tab->path));
}

int Compare(const CKeys& a, const CKeys& b, int64_t key, uint64_t inserted)
{
    // Compared, not subtracted, because the extreme dates of untitled and unknown tabs would
    // overflow a difference. This case also comes before the rule for inserted tabs, so a new
    // untitled tab is placed by its date.
    if (key == OVTabSortModified)
        return a.date == b.date ? 0 : (b.date < a.date ? -1 : 1);  // the newest first
    // Under the other sort keys a just inserted tab without a path goes ahead of all others; a
    // descending sort turns that round and puts it last.
    const bool newA = a.tab->id == inserted && a.tab->path.empty();
    const bool newB = b.tab->id == inserted && b.tab->path.empty();
    if (newA || newB)
        return newA == newB ? 0 : (newA ? -1 : 1);
    // The highest activation comes first in ascending order.
    if (key == OVTabSortAccessed)
        return a.tab->activation == b.tab->activation ? 0 : (a.tab->activation > b.tab->activation ? -1 : 1);
    if (key == OVTabSortType)
        return Sign(a.type->compare(*b.type));
    return CompareNames(a, b);
}

int CompareSorting(const CKeys& a, const CKeys& b, int64_t key, uint64_t inserted)
{
    int c = Compare(a, b, key, inserted);
    // Tabs of equal type or date fall back to the name order, and descending reverses that as
    // well. Passing inserted on puts a new untitled tab ahead of other untitled ones, which all
    // share the same date.
    if (c == 0 && (key == OVTabSortType || key == OVTabSortModified))
        c = Compare(a, b, OVTabSortName, inserted);
    return c;
}

}  // namespace

int OVCompareTabs(const COVTabEntry& a, const COVTabEntry& b, int64_t key, uint64_t inserted)
{
    TrimCache();
    // Without the fallback to names that sorting uses: two files of the same extension compare as
    // 0 by type.
    return Compare(KeysOf(a, key), KeysOf(b, key), key, inserted);
}

void OVTabMenu::UseDefaults(OVUserDefaults* defaults)
{
    g_defaults = defaults;
}

int64_t OVTabMenu::Sort()
{
    // The value is bounded on reading, since SetSort stores any key as given: a stored 7 reads as
    // 3, and an unset one as 0.
    return std::clamp<int64_t>(Defaults().Int("OVTabSort").value_or(0), 0, 3);
}

void OVTabMenu::SetSort(int64_t key)
{
    Defaults().SetInt("OVTabSort", key);
}

bool OVTabMenu::Descending()
{
    return Defaults().Bool("OVTabSortDescending").value_or(false);
}

void OVTabMenu::SetDescending(bool descending)
{
    Defaults().SetBool("OVTabSortDescending", descending);
}

bool OVTabMenu::AutoArrange()
{
    return Defaults().Bool("OVTabAutoArrange").value_or(false);
}

void OVTabMenu::SetAutoArrange(bool on)
{
    Defaults().SetBool("OVTabAutoArrange", on);
}

std::vector<uint64_t> OVTabMenu::SortedTabsOf(std::span<const COVTabEntry> tabs, int64_t key, bool descending,
                                              uint64_t inserted)
{
    // The caches may be emptied only here, before the keys below start pointing into them.
    TrimCache();
    std::vector<CKeys> keys;
    keys.reserve(tabs.size());
    for (const COVTabEntry& tab : tabs)
        keys.push_back(KeysOf(tab, key));
    // Descending flips the test instead of reversing the result, so tabs that compare equal keep
    // their present order in both directions.
    std::stable_sort(keys.begin(), keys.end(), [&](const CKeys& a, const CKeys& b) {
        const int c = CompareSorting(a, b, key, inserted);
        return descending ? c > 0 : c < 0;
    });
    std::vector<uint64_t> ids;
    ids.reserve(keys.size());
    for (const CKeys& k : keys)
        ids.push_back(k.tab->id);
    return ids;
}

bool OVTabMenu::ArrangesInserted(size_t tabs)
{
    // A lone tab has nothing to be arranged against, and the order by last access is left out.
    return AutoArrange() && tabs > 1 && Sort() != OVTabSortAccessed;
}

std::optional<std::vector<uint64_t>> OVTabMenu::MovedOrder(std::span<const uint64_t> tabs, uint64_t id, int64_t by)
{
    const auto at = std::find(tabs.begin(), tabs.end(), id);
    if (at == tabs.end())
        return std::nullopt;
    const auto i = size_t(at - tabs.begin());
    // Only the direction of by counts, not its size: 5 moves one place right, and 0 or less one
    // place left.
    const bool left = by < 1;
    // Rejects a move past either end, which also keeps the neighbour's index below within the
    // vector.
    if (left ? i == 0 : i + 1 >= tabs.size())
        return std::nullopt;
    std::vector<uint64_t> order(tabs.begin(), tabs.end());
    std::swap(order[i], order[left ? i - 1 : i + 1]);
    return order;
}

std::vector<uint64_t> OVTabMenu::TabsToSide(std::span<const uint64_t> tabs, uint64_t id, int64_t side)
{
    const auto at = std::find(tabs.begin(), tabs.end(), id);
    if (at == tabs.end())
        return {};
    // The tab itself is in neither part: for tabs 10, 20, 30 and id 20, side 1 gives 30, and side
    // 0 or below gives 10.
    return side > 0 ? std::vector<uint64_t>(at + 1, tabs.end()) : std::vector<uint64_t>(tabs.begin(), at);
}

std::optional<COVCommandState> OVTabMenuValidate(std::string_view action, int64_t tag, const COVTabContext& c)
{
    if (action == "closeOtherTabs:")
        return COVCommandState{c.tabs > 1, std::nullopt};
    // The index is checked for being negative before the cast, as -1 turned into size_t plus one
    // would wrap to 0 and pass as a valid place. With three tabs, index 2 has nothing to its
    // right.
    if (action == "closeTabsToSide:")
        return COVCommandState{c.index >= 0 && (tag <= 0 ? c.index > 0 : size_t(c.index) + 1 < c.tabs), std::nullopt};
    // As MovedOrder: left for a tag below 1, never past either end.
    if (action == "moveTab:")
        return COVCommandState{c.index >= 0 && (tag < 1 ? c.index > 0 : size_t(c.index) + 1 < c.tabs), std::nullopt};
    if (action == "openFromThisFolder:" || action == "showInFinder:" || action == "openTerminalHere:")
        return COVCommandState{c.hasFile, std::nullopt};
    // The sort key is marked only while automatic arranging is on; the command itself stays
    // enabled.
    if (action == "arrangeTabs:")
        return COVCommandState{true, OVTabMenu::AutoArrange() && OVTabMenu::Sort() == tag};
    if (action == "arrangeTabsOrder:")
        return COVCommandState{true, OVTabMenu::Descending() == (tag != 0)};
    if (action == "toggleAutoArrangeTabs:")
        return COVCommandState{true, OVTabMenu::AutoArrange()};
    // An unknown action gives no state at all, which the caller can tell apart from a disabled
    // command.
    return std::nullopt;
}

int COVTabWheel::Step(double delta, bool precise)
{
    if (precise) {
        // Small deltas add up across calls, and opposite ones cancel out, until the sum reaches 24
        // either way.
        m_sum += delta;
        if (std::abs(m_sum) < 24)
            return 0;
        // The whole sum is dropped, not just 24 of it: deltas of 10, 10 and 10 give 0, 0 and -1,
        // and the next step starts from zero.
        const double sum = std::exchange(m_sum, 0);
        return sum > 0 ? -1 : 1;
    }
    if (delta == 0)
        return 0;
    // Without precise deltas each event is one step whatever its size, and the sum is left alone.
    return delta > 0 ? -1 : 1;
}
