// The toolbar configuration (see toolbar_store.h).

#include "app/commands/toolbar/toolbar_store.h"

#include "app/commands/command_registry.h"
#include "app/commands/keyboard/keyboard.h"
#include "app/commands/pending/bars.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/find/filter_bar_model.h"
#include "app/find/find_bar_model.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// Not owned: the store set here must outlive its use, and null falls back to the process's
// standard defaults. Nothing read from the store is cached, so each reader parses the stored value
// again and a newly set store counts from the next call.
OVUserDefaults* g_defaults = nullptr;

OVUserDefaults& Defaults()
{
    return g_defaults ? *g_defaults : OVUserDefaults::Standard();
}


// The list commands that stand for whole menu lists: no toolbar buttons unless the toolbar
// image map names them.
constexpr std::string_view ListCommands[] = {
    "ID_FILE_NEW_CONFIG", "ID_FILE_SAVE_DEFINED", "ID_FILE_RELOAD_DEFINED", "ID_PINNED_FILE1", "ID_FILE_MRU_FILE1",
    "ID_PINNED_FOLDER1", "ID_FILE_MRU_FOLDER1", "ID_RECENT_CLOSED_FILE1", "ID_WORKSPACE_RECENT_FILE1",
    "ID_FAVORITE_FILE1", "ID_UNDO_RECENT", "ID_REDO_RECENT", "ID_PASTE_RECENT", "ID_SPELL_SUGGEST",
    "ID_SELECT_DICTIONARY", "ID_INSERT_SNIPPET1", "ID_FILE_MRU_INSERT1", "ID_TOOLBAR1", "ID_CUSTOM_REBAR1",
    "ID_LAYOUT1", "ID_MRU_FONT1", "ID_SV_MODE", "ID_CONVERT_TO_SV", "ID_MACRO1", "ID_SELECT_CONFIG",
    "ID_PLUG_IN1", "ID_TOOL1", "ID_AI_ITEM1", "ID_WINDOW_MENU",
};

// A stored value parsed, or null (absent, or not JSON).
std::optional<rapidjson::Document> Parsed(std::string_view key)
{
    // Absent text and text that does not parse both come out as nullopt, so callers need only one
    // fallback path. They must still check the JSON type, since a bare number parses too.
    const std::optional<std::string> json = Defaults().Json(key);
    if (!json)
        return std::nullopt;
    rapidjson::Document doc;
    doc.Parse(json->data(), json->size());
    if (doc.HasParseError())
        return std::nullopt;
    // A rapidjson document cannot be copied; the return moves it, together with the allocator that
    // owns its strings, into the optional.
    return doc;
}

// Serialises without any whitespace, for example {"band":100,"title":"A"}.
std::string Compact(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The object stored under key (a new empty one when absent or not an object).
rapidjson::Document StoredObject(std::string_view key)
{
    // A stored value of another type, such as an array, is dropped here, so the next StoreMember
    // overwrites it with a proper object.
    std::optional<rapidjson::Document> doc = Parsed(key);
    if (doc && doc->IsObject())
        return std::move(*doc);
    rapidjson::Document fresh;
    fresh.SetObject();
    return fresh;
}

// Sets or removes member name of the object stored under key, then stores the object.
void StoreMember(std::string_view key, const std::string& name, std::optional<rapidjson::Value> value,
                 rapidjson::Document& object)
{
    // AddMember does not look for an existing name, so the old member has to go first or the
    // object would hold the name twice. Removing a name that is not there does nothing.
    object.RemoveMember(rapidjson::StringRef(name.data(), name.size()));
    // The name is copied into the object's allocator because the caller's string may die earlier.
    // The value is moved in, not copied, so the caller must have built it with this same object's
    // allocator.
    if (value)
        object.AddMember(rapidjson::Value(name.data(), rapidjson::SizeType(name.size()), object.GetAllocator()),
                         *value, object.GetAllocator());
    // The whole object is written back, even when nothing was removed; an object that lost its
    // last member is stored as {}.
    Defaults().SetJson(key, Compact(object));
}

// Precondition: v is a string, which callers check first. Taking the length explicitly keeps text
// after an embedded NUL.
std::string Text(const rapidjson::Value& v)
{
    return std::string(v.GetString(), v.GetStringLength());
}

// The band of a user toolbar element: a number whose integer value is at least 100.
std::optional<OVToolbarBand> UserBandOf(const rapidjson::Value& element)
{
    if (!element.IsObject())
        return std::nullopt;
    const auto band = element.FindMember("band");
    if (band == element.MemberEnd() || !band->value.IsNumber())
        return std::nullopt;
    // The double serves the range test. Negative integers take the GetDouble path and fail that
    // test like any other small number.
    const double number = band->value.IsUint64() ? double(band->value.GetUint64()) : band->value.GetDouble();
    // Below 100, not finite, or beyond what a band number holds: no user toolbar.
    if (!(number >= double(OVToolbarBandFirstUser)) || number >= 9.0e18)
        return std::nullopt;
    // An integer is returned directly because a double cannot hold every integer above 2^53; a
    // fraction is cut, so 100.7 names band 100.
    return band->value.IsUint64() ? band->value.GetUint64() : OVToolbarBand(std::trunc(number));
}

// Cleans a list of user toolbars: each band once (the first), at most 100.
std::vector<COVUserToolbar> Cleaned(std::span<const COVUserToolbar> toolbars)
{
    std::vector<COVUserToolbar> clean;
    std::unordered_set<OVToolbarBand> seen;
    for (const COVUserToolbar& t : toolbars) {
        // The limit counts kept toolbars, so refused entries use up no place.
        if (clean.size() >= OVToolbarMaxUserToolbars)
            break;
        // The range test runs first, so a low band never enters seen. Bands 100, 50, 100, 101 give
        // 100 and 101, with the title of the first 100.
        if (t.band >= OVToolbarBandFirstUser && seen.insert(t.band).second)
            clean.push_back(t);
    }
    return clean;
}

// Order and icon parts count: the same commands rearranged, or one with an icon added after a TAB,
// are a different list.
bool SameButtons(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return a == b;
}

}  // namespace

// The span views the constant row tables, so it and pointers into it stay valid for the whole run.
std::span<const OVToolbarCommandInfo> OVToolbarBandRows(OVToolbarBand band)
{
    switch (band) {
    case OVToolbarBandMain:
        return OVToolbarMainRows;
    case OVToolbarBandSort:
        return OVToolbarSortRows;
    case OVToolbarBandMarkdown:
        return OVToolbarMarkdownRows;
    default:
        return {};
    }
}

const OVToolbarCommandInfo* OVToolbarCommandEntry(std::string_view command)
{
    // The order of the bands decides which row wins when a command stands in several. Separator
    // rows have a null command and must be skipped before the comparison.
    for (OVToolbarBand band : {OVToolbarBandMain, OVToolbarBandSort, OVToolbarBandMarkdown})
        for (const OVToolbarCommandInfo& row : OVToolbarBandRows(band))
            if (row.command && command == row.command)
                return &row;
    return nullptr;
}

// Only switches the pointer; no toolbar is rebuilt, so a caller that wants the new store shown
// calls OVRefreshToolbars.
void OVToolbarUseDefaults(OVUserDefaults* defaults)
{
    g_defaults = defaults;
}

OVUserDefaults& OVToolbarDefaults()
{
    return Defaults();
}

std::string OVToolbarBandKey(OVToolbarBand band)
{
    // The position in this table is the band number, 0 to 9. Moving an entry would attach stored
    // flags, buttons and titles to another band.
    static constexpr const char* Keys[] = {"OVToolbarMain",      "OVToolbarSort",    "OVToolbarCsv",
                                           "OVToolbarMarkdown",  "OVToolbarFavorites", "OVToolbarPlugIns",
                                           "OVToolbarAI",        "OVToolbarSnippets", "OVToolbarTools",
                                           "OVToolbarMacros"};
    if (band < std::size(Keys))
        return Keys[band];
    if (band == OVToolbarBandFilter)
        return "OVToolbarFilter";
    if (band == OVToolbarBandFind)
        return "OVToolbarFind";
    // Also reached by fixed bands without a name of their own: 53 gives "OVToolbarUser53", 120
    // gives "OVToolbarUser120".
    return "OVToolbarUser" + std::to_string(band);
}

bool OVToolbarBandShownByDefault(OVToolbarBand band)
{
    return band <= OVToolbarBandSort || band >= OVToolbarBandFirstUser;
}

bool OVToolbarBandIsCustomizable(OVToolbarBand band)
{
    return band <= OVToolbarBandSort || band == OVToolbarBandMarkdown || band == OVToolbarBandFilter ||
           band == OVToolbarBandFind || band >= OVToolbarBandFirstUser;
}

std::vector<OVToolbarBand> OVToolbarCustomizableBands()
{
    // The user bands follow in stored order, not sorted by number.
    std::vector<OVToolbarBand> bands{0, 1, 51, 52, 3};
    for (OVToolbarBand band : OVUserToolbarBands())
        bands.push_back(band);
    return bands;
}

std::vector<OVToolbarBand> OVToolbarBandsBeforeUser()
{
    return {0, 1};
}

std::vector<OVToolbarBand> OVToolbarBandsAfterUser()
{
    return {50, 2, 51, 52, 4, 5, 8, 9, 6, 7, 3};
}

std::vector<OVToolbarBand> OVToolbarFreshLayoutBands()
{
    // The first thirteen are OVToolbarBandsBeforeUser followed by OVToolbarBandsAfterUser; keep
    // the three lists in step when a band is added or moved.
    std::vector<OVToolbarBand> bands{0, 1, 50, 2, 51, 52, 4, 5, 8, 9, 6, 7, 3, 53, 54};
    for (OVToolbarBand band : OVUserToolbarBands())
        bands.push_back(band);
    return bands;
}

bool OVToolbarBandShown(OVToolbarBand band)
{
    if (band == OVToolbarBandMarkers)
        return OVMarkersBarVisible();
    // A stored false differs from no flag: it keeps the main band hidden, while an absent flag
    // shows it.
    return Defaults().Bool(OVToolbarBandKey(band)).value_or(OVToolbarBandShownByDefault(band));
}

std::vector<COVUserToolbar> OVUserToolbars()
{
    std::vector<COVUserToolbar> toolbars;
    const std::optional<rapidjson::Document> doc = Parsed(OVUserToolbarsKey);
    if (!doc || !doc->IsArray())
        return toolbars;
    std::unordered_set<OVToolbarBand> seen;
    for (const rapidjson::Value& element : doc->GetArray()) {
        if (toolbars.size() >= OVToolbarMaxUserToolbars)
            break;
        // A bad element is skipped and the rest of the list still counts. With
        // [{"band":100.7},{"band":100,"title":"B"}] the first element gives band 100 with an empty
        // title, and the second is dropped as a duplicate.
        const std::optional<OVToolbarBand> band = UserBandOf(element);
        if (!band || !seen.insert(*band).second)
            continue;
        COVUserToolbar t;
        t.band = *band;
        // FindMember needs an object; UserBandOf has already ensured that by returning a band.
        if (const auto title = element.FindMember("title"); title != element.MemberEnd() && title->value.IsString())
            t.title = Text(title->value);
        toolbars.push_back(std::move(t));
    }
    return toolbars;
}

std::vector<OVToolbarBand> OVUserToolbarBands()
{
    std::vector<OVToolbarBand> bands;
    for (const COVUserToolbar& t : OVUserToolbars())
        bands.push_back(t.band);
    return bands;
}

OVToolbarBand OVNewUserToolbarBand(std::span<const COVUserToolbar> toolbars)
{
    OVToolbarBand band = OVToolbarBandFirstUser;
    // The largest possible number is passed over because adding one would wrap to 0. Bands 100 and
    // 105 give 106, so gaps are not filled; once 105 is removed, though, the next new band is 101,
    // and numbers can come back into use. OVSetUserToolbars therefore clears what a departed band
    // had stored.
    for (const COVUserToolbar& t : toolbars)
        if (t.band < std::numeric_limits<OVToolbarBand>::max())
            band = std::max(band, t.band + 1);
    return band;
}

std::string OVToolbarBandDefaultTitle(OVToolbarBand band)
{
    if (band != OVToolbarBandSort)
        return {};
    std::string title = OVResourceString(1038);
    return title.empty() ? std::string("Sort") : title;
}

std::string OVToolbarBandTitle(OVToolbarBand band)
{
    // Other bands skip the stored titles; a user toolbar's title comes from OVUserToolbars, and
    // here it gives "". A stored empty string counts as a title and hides the default.
    if (band <= OVToolbarBandSort) {
        const std::optional<rapidjson::Document> doc = Parsed(OVToolbarTitlesKey);
        if (doc && doc->IsObject()) {
            const std::string key = OVToolbarBandKey(band);
            const auto it = doc->FindMember(rapidjson::StringRef(key.data(), key.size()));
            if (it != doc->MemberEnd() && it->value.IsString())
                return Text(it->value);
        }
    }
    return OVToolbarBandDefaultTitle(band);
}

std::vector<std::string> OVToolbarBandDefaultButtons(OVToolbarBand band)
{
    if (band == OVToolbarBandFilter)
        return OVFilterBarDefaultButtons();
    if (band == OVToolbarBandFind)
        return OVFindBarDefaultButtons();
    std::vector<std::string> buttons;
    for (const OVToolbarCommandInfo& row : OVToolbarBandRows(band))
        buttons.emplace_back(row.command ? row.command : std::string(OVToolbarSeparator));
    return buttons;
}

std::vector<std::string> OVToolbarBandButtons(OVToolbarBand band)
{
    const std::optional<rapidjson::Document> doc = Parsed(OVToolbarButtonsKey);
    if (doc && doc->IsObject()) {
        const std::string key = OVToolbarBandKey(band);
        const auto it = doc->FindMember(rapidjson::StringRef(key.data(), key.size()));
        if (it != doc->MemberEnd() && it->value.IsArray()) {
            std::vector<std::string> buttons;
            // One element that is not a string rejects the whole list in favour of the defaults,
            // whereas too many elements only cut it. The loop therefore goes on checking types
            // after the limit is reached. An empty array is valid and means a band without
            // buttons.
            bool strings = true;
            for (const rapidjson::Value& b : it->value.GetArray()) {
                if (!b.IsString()) {
                    strings = false;
                    break;
                }
                if (buttons.size() < OVToolbarMaxButtons)
                    buttons.push_back(Text(b));
            }
            if (strings)
                return buttons;
        }
    }
    return OVToolbarBandDefaultButtons(band);
}

bool OVToolbarHasCommand(std::string_view command)
{
    // Comes first so that a built-in row's command is accepted even if it is also among
    // ListCommands.
    if (OVToolbarCommandEntry(command))
        return true;
    if (std::find(std::begin(ListCommands), std::end(ListCommands), command) != std::end(ListCommands)) {
        // Being named in the image map only lifts the exclusion; the command still needs an action
        // below.
        const auto images = OVDialogTemplate::ToolbarImages();
        if (images.find(command) == images.end())
            return false;
    }
    const std::optional<COVMenuItem> item = CCommandRegistry::Shared().CommandMenuItem(command);
    return item && !item->action.empty();
}

bool OVToolbarIsListCommand(std::string_view command)
{
    return OVKeyboardIsListCommand(command);
}

// Command "ID_A" with icon "b" gives "ID_A", a TAB and "b"; the separator drops any icon and stays
// "|", the form the rest of the code compares with.
std::string OVToolbarButtonOf(std::string_view command, std::string_view icon)
{
    std::string button(command);
    if (!icon.empty() && command != OVToolbarSeparator) {
        button += '\t';
        button += icon;
    }
    return button;
}

int64_t OVToolbarIconSize()
{
    const std::optional<int64_t> size = Defaults().Int(OVToolbarIconSizeKey);
    // The setter stores other sizes as well; a stored 20 reads as 16.
    return size && (*size == 24 || *size == 32) ? *size : OVToolbarDefaultIconSize;
}

bool OVToolbarIconStyle()
{
    const std::optional<int64_t> style = Defaults().Int(OVToolbarIconStyleKey);
    return !style || *style != 0;
}

uint32_t OVToolbarOptions()
{
    const std::optional<int64_t> bits = Defaults().Int(OVToolbarOptionsKey);
    // The range is checked before the cast, so -1 or 4294967296 gives the default and not wrapped
    // bits. A stored 0 is valid and turns every option off.
    return bits && *bits >= 0 && *bits <= int64_t(UINT32_MAX) ? uint32_t(*bits) : OVToolbarDefaultOptions;
}

std::string OVToolbarFontName()
{
    return Defaults().String(OVToolbarFontKey).value_or(std::string());
}

std::string OVToolbarLastIconFile()
{
    return Defaults().String(OVButtonIconFileKey).value_or(std::string());
}

double OVToolbarTextButtonWidth(double titleWidth, std::optional<double> imageWidth, int64_t iconSize)
{
    // A title 40.2 wide with an image of 16 and icon size 16 gives 41 + 19 + 6 = 66. With no title
    // and no image the sum is only 6, and the minimum of 22 applies.
    double width = std::ceil(std::max(titleWidth, 0.0));
    if (imageWidth)
        width += *imageWidth + 3;
    width += 6;
    return std::max(width, double(iconSize + 6));
}

double OVToolbarGripWidth()
{
    // The default bits, 17, are 16 + 1, so the lock bit 2 is clear and the grip is 6 wide.
    return (OVToolbarOptions() & OVToolbarOptionLocked) ? 0 : 6;
}

void OVSetToolbarBandShown(OVToolbarBand band, bool shown)
{
    // Returns early because OVToolbarBandShown asks the markers bar itself; a flag stored for this
    // band would never be read.
    if (band == OVToolbarBandMarkers) {
        OVSetMarkersBarVisible(shown);
        return;
    }
    // Stored before the rebuild, so that OVToolbarBandShown already answers with the new state
    // while the areas are rebuilt.
    Defaults().SetBool(OVToolbarBandKey(band), shown);
    OVRebuildAllToolbars();
}

namespace {

// Stores a band's buttons (none, or the defaults: the entry goes) without rebuilding.
void StoreBandButtons(OVToolbarBand band, const std::optional<std::vector<std::string>>& buttons)
{
    // This document's allocator must own the array and its strings, since StoreMember moves the
    // value into the same document.
    rapidjson::Document object = StoredObject(OVToolbarButtonsKey);
    std::optional<rapidjson::Value> value;
    // A band without an entry keeps following its defaults. An empty list is stored as [] for the
    // main band, but for a user toolbar it equals the default and removes the entry.
    if (buttons && !SameButtons(*buttons, OVToolbarBandDefaultButtons(band))) {
        value.emplace(rapidjson::kArrayType);
        for (const std::string& b : *buttons)
            value->PushBack(rapidjson::Value(b.data(), rapidjson::SizeType(b.size()), object.GetAllocator()),
                            object.GetAllocator());
    }
    StoreMember(OVToolbarButtonsKey, OVToolbarBandKey(band), std::move(value), object);
}

}  // namespace

void OVSetUserToolbars(std::span<const COVUserToolbar> toolbars)
{
    // Read before the new list is written; afterwards the bands that left could no longer be told.
    const std::vector<OVToolbarBand> old = OVUserToolbarBands();
    const std::vector<COVUserToolbar> clean = Cleaned(toolbars);
    rapidjson::Document doc;
    doc.SetArray();
    auto& allocator = doc.GetAllocator();
    for (const COVUserToolbar& t : clean) {
        rapidjson::Value element(rapidjson::kObjectType);
        element.AddMember("band", rapidjson::Value(uint64_t(t.band)), allocator);
        element.AddMember("title", rapidjson::Value(t.title.data(), rapidjson::SizeType(t.title.size()), allocator),
                          allocator);
        doc.PushBack(element, allocator);
    }
    Defaults().SetJson(OVUserToolbarsKey, Compact(doc));
    // Read back from the store, so the comparison uses the list that readers will see from now on.
    const std::vector<OVToolbarBand> now = OVUserToolbarBands();
    for (OVToolbarBand band : old) {
        if (std::find(now.begin(), now.end(), band) != now.end())
            continue;
        // Uses the form that does not rebuild, so that several removed bands cost one rebuild,
        // after all the clearing. Left behind, the buttons and flag would pass to a later toolbar
        // given the same number.
        StoreBandButtons(band, std::nullopt);
        Defaults().Remove(OVToolbarBandKey(band));
    }
    OVRebuildAllToolbars();
    OVUpdateUserToolbarItems();
}

void OVSetToolbarBandButtons(OVToolbarBand band, const std::optional<std::vector<std::string>>& buttons)
{
    StoreBandButtons(band, buttons);
    OVRebuildAllToolbars();
}

void OVSetToolbarBandTitle(OVToolbarBand band, const std::optional<std::string>& title)
{
    if (band > OVToolbarBandSort)
        return;
    rapidjson::Document object = StoredObject(OVToolbarTitlesKey);
    std::optional<rapidjson::Value> value;
    // The main band's default is "", so an empty title removes its entry. For the sort band an
    // empty title differs from the default and is stored, leaving that band untitled.
    if (title && *title != OVToolbarBandDefaultTitle(band))
        value.emplace(title->data(), rapidjson::SizeType(title->size()), object.GetAllocator());
    StoreMember(OVToolbarTitlesKey, OVToolbarBandKey(band), std::move(value), object);
    OVRebuildAllToolbars();
}

void OVSetToolbarIconSize(double size)
{
    // The bound keeps the conversion to an integer defined; infinities and NaN are refused before
    // it.
    if (!std::isfinite(size) || std::abs(size) > 1e9)
        return;
    Defaults().SetInt(OVToolbarIconSizeKey, int64_t(size));
    OVRebuildAllToolbars();
}

void OVSetToolbarIconStyle(int64_t style)
{
    // Compares with the effective style: asking for 1 when none is stored writes nothing, and 5
    // counts as the same style as 1.
    if ((style != 0) == OVToolbarIconStyle())
        return;
    Defaults().SetInt(OVToolbarIconStyleKey, style != 0 ? 1 : 0);
    OVRebuildAllToolbars();
}

void OVSetToolbarOptions(uint32_t bits)
{
    const std::optional<int64_t> stored = Defaults().Int(OVToolbarOptionsKey);
    // Contains tells a missing key from one holding a value of the wrong type. Both give no
    // number, but in the second case 17 is still written, replacing the unusable value.
    if ((stored && *stored == int64_t(bits)) || (!Defaults().Contains(OVToolbarOptionsKey) && bits == OVToolbarDefaultOptions))
        return;
    Defaults().SetInt(OVToolbarOptionsKey, int64_t(bits));
    OVRebuildAllToolbars();
}

void OVSetToolbarFontName(std::string_view name)
{
    // An absent name reads as "", so clearing a font that was never set ends here without a
    // rebuild.
    if (name == OVToolbarFontName())
        return;
    if (name.empty())
        Defaults().Remove(OVToolbarFontKey);
    else
        Defaults().SetString(OVToolbarFontKey, name);
    OVRebuildAllToolbars();
}

void OVSetToolbarLastIconFile(std::string_view path)
{
    if (path.empty())
        Defaults().Remove(OVButtonIconFileKey);
    else
        Defaults().SetString(OVButtonIconFileKey, path);
}

void OVRefreshToolbars()
{
    OVRebuildAllToolbars();
}
