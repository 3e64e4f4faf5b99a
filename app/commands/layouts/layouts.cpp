// Window layouts (see layouts.h).

#include "app/commands/layouts/layouts.h"

#include "app/commands/keys/key_strings.h"
#include "app/commands/toolbar/toolbar_layout.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/pending/stand_ins.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/settings/user_defaults.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Bands are numbered 0 to 4. ShownBands and ShowBands walk this range, and the band switches in
// OVLayoutSwitches use the same numbers.
constexpr int BandCount = 5;

// ---- texts ----------------------------------------------------------------------------------------

// The last line of a string of the string table as shown, else the fallback.
std::string StringOr(uint32_t id, const char* fallback)
{
    const std::string text = OVResourceString(id);
    // The fallback is chosen after OVDialogText has run, so a last line that it turns into nothing
    // counts as missing too.
    const std::string last = OVDialogText(text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1));
    return last.empty() ? std::string(fallback) : last;
}

std::string CommandTitleOr(std::string_view command, const char* fallback)
{
    const std::optional<std::string> title = OVCommandTitle(command);
    return title && !title->empty() ? *title : std::string(fallback);
}

// The name is put in by plain replacement, not by a printf call, so any other percent sign in a
// translated format stays as it is. "Filter" in "%s Toolbar" gives "Filter Toolbar"; a format
// without "%s" is returned without the name.
std::string ToolbarTitle(const std::string& named)
{
    std::string format = StringOr(236, "%s Toolbar");
    if (const size_t at = format.find("%s"); at != std::string::npos)
        format.replace(at, 2, named);
    return format;
}

// ---- numbers in text --------------------------------------------------------------------------------

std::string Number(double value)
{
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 12.0 becomes "12". That is at most 24 characters, so the buffer
    // suffices.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string Stringify(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool Holds(const std::set<std::string>& set, std::string_view key)
{
    // These sets use the plain string order, which cannot look up a string_view, so a temporary
    // string is needed.
    return set.find(std::string(key)) != set.end();
}

// The host before the toolkit sets one: no views and no windows.
class CNoHost final : public IOVLayoutHost {
public:
    std::vector<uint64_t> DocumentViews() override { return {}; }
    bool ViewBarShown(uint64_t, std::string_view) override { return false; }
    void ToggleViewBar(uint64_t, std::string_view) override {}
    uint64_t LayoutWindow() override { return 0; }
    bool WindowExists(uint64_t) override { return false; }
    bool IsFullScreen(uint64_t) override { return false; }
    void SetFullScreen(uint64_t, bool) override {}
    COVRect Frame(uint64_t) override { return {}; }
    void SetFrame(uint64_t, const COVRect&, bool) override {}
    COVRect WorkArea(uint64_t) override { return {}; }
    double ScreenBottom() override { return 0; }
    bool OnMonitor(double, double) override { return false; }
    void UpdateCellBars() override {}
};

// The shared registry's host: the one the toolkit set, else none.
class CSharedHost final : public IOVLayoutHost {
public:
    // Not owned: whoever sets it must clear it before the host goes away. Null means the empty
    // host below.
    IOVLayoutHost* host = nullptr;
    // Chosen anew on each call. OVLayouts keeps one reference to this object for good, and a host
    // set or cleared later still takes effect at the next call.
    IOVLayoutHost& H() { return host ? *host : none; }
    std::vector<uint64_t> DocumentViews() override { return H().DocumentViews(); }
    bool ViewBarShown(uint64_t view, std::string_view key) override { return H().ViewBarShown(view, key); }
    void ToggleViewBar(uint64_t view, std::string_view key) override { H().ToggleViewBar(view, key); }
    uint64_t LayoutWindow() override { return H().LayoutWindow(); }
    bool WindowExists(uint64_t window) override { return H().WindowExists(window); }
    bool IsFullScreen(uint64_t window) override { return H().IsFullScreen(window); }
    void SetFullScreen(uint64_t window, bool on) override { H().SetFullScreen(window, on); }
    COVRect Frame(uint64_t window) override { return H().Frame(window); }
    void SetFrame(uint64_t window, const COVRect& frame, bool position) override { H().SetFrame(window, frame, position); }
    COVRect WorkArea(uint64_t window) override { return H().WorkArea(window); }
    double ScreenBottom() override { return H().ScreenBottom(); }
    bool OnMonitor(double x, double y) override { return H().OnMonitor(x, y); }
    void UpdateCellBars() override { H().UpdateCellBars(); }

private:
    CNoHost none;
};

CSharedHost& SharedHost()
{
    static CSharedHost host;
    return host;
}

}  // namespace

// ---- rectangles as text -------------------------------------------------------------------------------

COVRect OVTurnedFrame(const COVRect& frame, double screenBottom)
{
    // An unknown screen height (0, as the empty host answers) or an empty frame is passed through,
    // so "no frame" can still be told by Empty after turning.
    if (screenBottom <= 0 || !std::isfinite(screenBottom) || frame.Empty())
        return frame;
    // Measures y from the opposite screen edge. With a screen bottom of 1080, a frame at y 100
    // with height 600 goes to 380, and turning it again gives 100. So the same function serves for
    // saving and for applying.
    return {frame.x, screenBottom - frame.y - frame.height, frame.width, frame.height};
}

std::string OVStringFromRect(const COVRect& rect)
{
    return "{{" + Number(rect.x) + ", " + Number(rect.y) + "}, {" + Number(rect.width) + ", " + Number(rect.height) + "}}";
}

COVRect OVRectFromString(std::string_view text)
{
    // The numbers in order, as the platform's reader takes them; missing ones are 0.
    double numbers[4] = {0, 0, 0, 0};
    size_t found = 0;
    // strtod reads up to a terminating null, which a string_view need not have.
    const std::string copy(text);
    const char* at = copy.c_str();
    while (*at && found < 4) {
        if ((*at >= '0' && *at <= '9') || *at == '-' || *at == '+' || *at == '.') {
            char* end = nullptr;
            const double value = std::strtod(at, &end);
            // A sign or point that starts no number, such as a lone "-", leaves end at the start;
            // the scan then steps over that one character.
            if (end != at) {
                // A number too large for a double reads as infinity and is taken as 0, but it
                // still counts as found, so the numbers after it keep their places.
                numbers[found++] = std::isfinite(value) ? value : 0;
                at = end;
                continue;
            }
        }
        ++at;
    }
    // All four or nothing: "{{10, 20}, {800}}" has three numbers and gives the default rectangle,
    // not one at 10, 20.
    if (found < 4)
        return {};
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

// ---- one layout -----------------------------------------------------------------------------------------

std::string OVLayout::Plist() const
{
    rapidjson::Document plist(rapidjson::kObjectType);
    auto& allocator = plist.GetAllocator();
    plist.AddMember("title", rapidjson::Value(title.c_str(), rapidjson::SizeType(title.size()), allocator), allocator);
    rapidjson::Value keys(rapidjson::kArrayType);
    for (const std::string& key : checked)  // a set: ascending string order
        keys.PushBack(rapidjson::Value(key.c_str(), rapidjson::SizeType(key.size()), allocator), allocator);
    plist.AddMember("checked", keys, allocator);
    if (rebar) {
        // The arrangement is held as JSON text but written as a real array, so it has to be parsed
        // first, not added as a quoted string.
        rapidjson::Document arrangement;
        arrangement.Parse(rebar->c_str(), rebar->size());
        // Starts as an empty array, which stays when the text is no valid array. The member is
        // written all the same, so the layout still has an arrangement when it is read back.
        rapidjson::Value copy(rapidjson::kArrayType);
        if (!arrangement.HasParseError() && arrangement.IsArray())
            copy.CopyFrom(arrangement, allocator);
        plist.AddMember("rebar", copy, allocator);
    }
    // An unset list writes no member and an empty one writes "[]", so reading can tell the two
    // apart.
    if (bands) {
        rapidjson::Value numbers(rapidjson::kArrayType);
        for (int64_t band : *bands)
            numbers.PushBack(band, allocator);
        plist.AddMember("bands", numbers, allocator);
    }
    // An empty frame is left out; the reader then keeps the frame of a new layout, and Toggle does
    // not touch the window's frame.
    if (!frame.Empty()) {
        const std::string text = OVStringFromRect(frame);
        plist.AddMember("frame", rapidjson::Value(text.c_str(), rapidjson::SizeType(text.size()), allocator), allocator);
    }
    return Stringify(plist);
}

OVLayout OVLayout::LayoutWithPlist(std::string_view json)
{
    OVLayout layout;
    rapidjson::Document plist;
    plist.Parse(json.data(), json.size());
    // Text that is no JSON object gives a new, blank layout. Below, each member is checked for its
    // own kind, so a wrong one loses only itself.
    if (plist.HasParseError() || !plist.IsObject())
        return layout;
    if (const auto it = plist.FindMember("title"); it != plist.MemberEnd() && it->value.IsString())
        layout.title.assign(it->value.GetString(), it->value.GetStringLength());
    if (const auto it = plist.FindMember("checked"); it != plist.MemberEnd() && it->value.IsArray())
        for (const rapidjson::Value& key : it->value.GetArray())
            if (key.IsString())
                layout.checked.emplace(key.GetString(), key.GetStringLength());
    // Turned back into text, the form that Toggle hands to OVSetToolbarLayoutText.
    if (const auto it = plist.FindMember("rebar"); it != plist.MemberEnd() && it->value.IsArray())
        layout.rebar = Stringify(it->value);
    if (const auto it = plist.FindMember("bands"); it != plist.MemberEnd() && it->value.IsArray()) {
        std::vector<int64_t> bands;
        for (const rapidjson::Value& band : it->value.GetArray())
            if (band.IsInt64())
                bands.push_back(band.GetInt64());
        // Set even when no element was an integer: the member was there, so the list is present
        // but empty.
        layout.bands = std::move(bands);
    }
    if (const auto it = plist.FindMember("frame"); it != plist.MemberEnd() && it->value.IsString())
        layout.frame = OVRectFromString(std::string_view(it->value.GetString(), it->value.GetStringLength()));
    return layout;
}

// ---- the bar switches ---------------------------------------------------------------------------------------

std::vector<COVLayoutSwitch> OVLayoutSwitches(OVUserDefaults& defaults, std::function<void()> updateCellBars)
{
    // The number is captured by value because the switch outlives this call.
    auto band = [](const char* key, int number) {
        return COVLayoutSwitch {key, false, [number] { return OVToolbarBandShown(number); },
                                [number](bool shown) { OVSetToolbarBandShown(number, shown); }};
    };
    // Bars of this kind have no functions of their own. Toggle and Restore must test perWindow
    // first and go through the host for each view; calling the empty functions would throw.
    auto perWindow = [](const char* key) { return COVLayoutSwitch {key, true, {}, {}}; };
    // The bar behind this offers only a flip. Comparing with the present state first makes the
    // setter repeatable: showing a bar that is already shown does nothing.
    auto toggled = [](const char* key, bool (*shown)(), void (*toggle)()) {
        return COVLayoutSwitch {key, false, shown, [shown, toggle](bool on) {
                                    if (shown() != on)
                                        toggle();
                                }};
    };
    // Each key here must also be a key of Items, because the checked set of a layout is compared
    // with these by exact text. The "Cell" switch keeps a reference to defaults, which must
    // outlive the list.
    return {
        band("Toolbar", 0),
        band("Sort", 1),
        {"Markers", false, OVMarkersShown, OVSetMarkersShown},
        band("CSV", 2),
        perWindow("Filter"),
        perWindow("Find"),
        {"Cell", false, [&defaults] { return defaults.Bool("OVShowCellBar").value_or(true); },
         [&defaults, updateCellBars](bool shown) {
             // Written before the update, so that bars refreshed by updateCellBars can read the
             // new value.
             defaults.SetBool("OVShowCellBar", shown);
             if (updateCellBars)
                 updateCellBars();
         }},
        band("Favorites", 4),
        band("Markdown", 3),
        {"StatusBar", false, OVStatusBarShown, OVSetStatusBarShown},
        {"FunctionBar", false, OVFunctionBarShown, OVSetFunctionBarShown},
        {"Output", false, OVOutputBarShown, OVSetOutputBarShown},
        toggled("Validation", OVValidationBarShown, OVToggleValidationBar),
        toggled("Notifications", OVNotificationBarShown, OVToggleNotificationBar),
        perWindow("LargeFileBar"),
        perWindow("OutlineBar"),
        perWindow("OutlineGuide"),
    };
}

// ---- the registry -------------------------------------------------------------------------------------------

OVLayouts::OVLayouts(OVUserDefaults& defaults, IOVLayoutHost& host, std::vector<COVLayoutSwitch> switches)
    : m_defaults(defaults), m_host(host), m_switches(std::move(switches))
{
}

OVLayouts& OVLayouts::Shared()
{
    // Built on first use and bound to SharedHost, not to the toolkit's host itself, so
    // SetSharedHost may come before or after this.
    static OVLayouts layouts(OVUserDefaults::Standard(), SharedHost(),
                             OVLayoutSwitches(OVUserDefaults::Standard(), [] { SharedHost().UpdateCellBars(); }));
    return layouts;
}

void OVLayouts::SetSharedHost(IOVLayoutHost* host)
{
    SharedHost().host = host;
}

// Pairs of key and title. The keys are what layouts store in checked and what the code here tests
// for, so they must not change or be translated; only the titles come from the string table.
std::vector<std::array<std::string, 2>> OVLayouts::Items()
{
    const std::optional<std::string> toolbar = OVCommandTitle("ID_TOOLBAR1");
    return {
        {"Toolbar", OVDialogText(toolbar && !toolbar->empty() ? *toolbar : std::string("Toolbar"))},
        {"Sort", OVToolbarBandDefaultTitle(1)},
        {"Markers", ToolbarTitle(StringOr(139, "Markers"))},
        {"CSV", ToolbarTitle(StringOr(368, "CSV"))},
        {"Filter", ToolbarTitle(StringOr(371, "Filter"))},
        {"Find", ToolbarTitle(StringOr(28709, "Find"))},
        {"Cell", ToolbarTitle(StringOr(450, "Cell"))},
        {"Favorites", ToolbarTitle(StringOr(1305, "Favorites"))},
        {"Markdown", ToolbarTitle(StringOr(1339, "Markdown"))},
        {"SaveRebar", StringOr(1005, "Save Toolbar Layout")},
        {"StatusBar", CommandTitleOr("ID_VIEW_STATUS_BAR", "Status Bar")},
        {"FunctionBar", CommandTitleOr("ID_VIEW_FUNCTION_BAR", "Function Bar")},
        {"Output", CommandTitleOr("ID_VIEW_OUTPUT", "Output")},
        {"Validation", CommandTitleOr("ID_TOGGLE_VALIDATION_BAR", "Syntax Checker")},
        {"LargeFileBar", CommandTitleOr("ID_LARGE_FILE_BAR", "Large File Controller")},
        {"OutlineBar", CommandTitleOr("ID_OUTLINE_BAR", "Outline Bar")},
        {"OutlineGuide", CommandTitleOr("ID_OUTLINE_GUIDE", "Outline Guide")},
        {"Notifications", CommandTitleOr("ID_TOGGLE_NOTIFICATIONS", "Notifications")},
        {"FullScreen", StringOr(925, "Full Screen")},
        {"RebarText", CommandTitleOr("ID_SHOW_BAR_TITLE", "Toolbar Titles")},
        {"RebarLock", CommandTitleOr("ID_LOCK_TOOLBARS", "Lock Toolbars")},
        {"WindowPos", StringOr(882, "Restore window position")},
        {"WindowSize", StringOr(883, "Restore window size")},
        {"Retain", StringOr(926, "Retain layout")},
    };
}

std::vector<std::string> OVLayouts::ItemKeys()
{
    std::vector<std::string> keys;
    for (auto& item : Items())
        keys.push_back(std::move(item[0]));
    return keys;
}

// The checked set names what stays: Toggle hides every switchable bar that is not in it. Both of
// these therefore hide all bars except the status bar, and the first also asks for full screen.
std::vector<OVLayout> OVLayouts::DefaultLayouts()
{
    OVLayout full, focus;
    full.title = StringOr(925, "Full Screen");
    full.checked = {"StatusBar", "FullScreen"};
    focus.title = StringOr(1007, "Focus Mode");
    focus.checked = {"StatusBar"};
    return {full, focus};
}

// Read afresh from the settings on each call. Missing or unreadable settings give the two
// defaults, but a stored empty array is a valid list of no layouts.
std::vector<OVLayout> OVLayouts::Layouts() const
{
    const std::optional<std::string> stored = m_defaults.Json("OVLayouts");
    if (!stored)
        return DefaultLayouts();
    rapidjson::Document list;
    list.Parse(stored->c_str(), stored->size());
    if (list.HasParseError() || !list.IsArray())
        return DefaultLayouts();
    std::vector<OVLayout> layouts;
    // Elements that are no objects are dropped, and the layouts after them move up: in [1, {...}]
    // the object is layout number 1.
    for (const rapidjson::Value& element : list.GetArray())
        if (element.IsObject())
            layouts.push_back(OVLayout::LayoutWithPlist(Stringify(element)));
    return layouts;
}

void OVLayouts::SetLayouts(const std::vector<OVLayout>& layouts)
{
    std::string json = "[";
    for (size_t i = 0; i < layouts.size(); ++i)
        json += (i ? "," : "") + layouts[i].Plist();
    json += "]";
    m_defaults.SetJson("OVLayouts", json);
    // The layout in effect has lost its place in the list, so its changes are undone. With layout
    // 3 in effect, a list cut to two restores, while a list of three leaves things as they are.
    if (int64_t(layouts.size()) < m_current)
        Restore();
}

bool OVLayouts::ValidateMenuItem(const COVMenuItem& item) const
{
    return (item.action == "toggleLayout:" || item.action == "toggleLayoutOfKey:") && Checked(item.tag);
}

std::vector<int64_t> OVLayouts::ShownBands() const
{
    std::vector<int64_t> bands;
    for (int band = 0; band < BandCount; ++band)
        if (OVToolbarBandShown(band))
            bands.push_back(band);
    return bands;
}

void OVLayouts::ShowBands(const std::optional<std::vector<int64_t>>& bands)
{
    // Sets every band, not only the listed ones: {0, 2} shows bands 0 and 2 and hides 1, 3 and 4.
    // No list, or an empty one, hides all five, and numbers outside the range have no effect.
    for (int band = 0; band < BandCount; ++band)
        OVSetToolbarBandShown(band, bands && std::find(bands->begin(), bands->end(), band) != bands->end());
}

COVRect OVFrameInDeviceRange(const COVRect& frame, int scale)
{
    // A scale below 1 counts as 1, which also keeps the divisions below from dividing by zero.
    const double by = std::max(scale, 1);
    // Both limits are rounded toward zero, so that multiplying them by the scale cannot pass the
    // device limit again. The lower limit reaches one further than the upper, as in a signed
    // integer range.
    const double largest = std::floor(OVLayoutMaximumExtent / by);
    const double lowest = std::ceil(-(OVLayoutMaximumExtent + 1) / by);
    return {std::clamp(frame.x, lowest, largest), std::clamp(frame.y, lowest, largest), std::min(frame.width, largest),
            std::min(frame.height, largest)};
}

std::optional<COVRect> OVLayouts::FrameToApply(const COVRect& stored, const COVRect& old, bool position, uint64_t window) const
{
    // Written as a negated "at least" test because comparisons with a not-a-number value are
    // false: a plain "less than" would let such a size through.
    if (!(stored.width >= OVLayoutMinimumWidth && stored.height >= OVLayoutMinimumHeight))
        return std::nullopt;  // empty, negative or not a number: from no window anyone used
    // No window side beyond the window system's largest, also where no work area is known.
    COVRect frame {old.x, old.y, std::min(stored.width, OVLayoutMaximumExtent),
                   std::min(stored.height, OVLayoutMaximumExtent)};
    // A stored place on no monitor, for example on a screen since unplugged, is ignored and the
    // window stays at its old place; the stored size still applies.
    if (position && m_host.OnMonitor(stored.x, stored.y)) {
        frame.x = stored.x;
        frame.y = stored.y;
    }
    const COVRect area = m_host.WorkArea(window);
    if (!area.Empty()) {
        // The size is cut before the place is clamped. Otherwise the upper bound below could fall
        // under the lower one, which std::clamp does not allow. In an area from 0 to 1920, a
        // window 800 wide stored at x 1500 moves to 1120.
        frame.width = std::min(frame.width, area.width);
        frame.height = std::min(frame.height, area.height);
        frame.x = std::clamp(frame.x, area.x, area.Right() - frame.width);
        frame.y = std::clamp(frame.y, area.y, area.Bottom() - frame.height);
    }
    return frame;
}

void OVLayouts::Toggle(int64_t number)
{
    // Taken before Restore, which sets m_current to 0. It makes choosing the layout in effect a
    // second time turn it off.
    const int64_t previous = m_current;
    // Undone first, so that what is saved below is the user's own arrangement and not that of the
    // previous layout. This also happens when number names no layout, so Toggle(0) just turns the
    // current one off.
    Restore();
    // This copy must live to the end of the method: layout and keep below refer into it.
    const std::vector<OVLayout> layouts = Layouts();
    if (number <= 0 || number == previous || int64_t(layouts.size()) < number)
        return;
    const OVLayout& layout = layouts[size_t(number - 1)];
    const std::set<std::string>& keep = layout.checked;
    m_current = number;
    m_hidden.emplace();
    m_hiddenOfView.emplace();

    // Toolbars.
    m_bOldRebar = Holds(keep, "SaveRebar") && layout.rebar.has_value();
    // The toolbar state is saved only when the layout is going to replace it. All three parts are
    // read before the first one is set.
    if (m_bOldRebar) {
        m_oldRebar = OVToolbarLayoutText();
        m_oldBands = ShownBands();
        m_oldToolbarOptions = OVToolbarOptions();
        // Clears the two low bits and sets them from the layout: 1 for toolbar titles, 2 for the
        // lock. The other options survive, so old options 7 with only "RebarLock" checked give 4,
        // then 6.
        uint32_t options = m_oldToolbarOptions & ~3u;
        if (Holds(keep, "RebarText"))
            options |= 1u;
        if (Holds(keep, "RebarLock"))
            options |= 2u;
        OVSetToolbarOptions(options);
        OVSetToolbarLayoutText(*layout.rebar);
        ShowBands(layout.bands);
    }

    // Bars.
    const std::vector<uint64_t> views = m_host.DocumentViews();
    for (const COVLayoutSwitch& bar : m_switches) {
        if (Holds(keep, bar.key))
            continue;
        if (!bar.perWindow) {
            // Only a bar that is shown now is hidden and noted. One the user had already hidden is
            // not noted, so Restore does not bring it up.
            if (bar.shown && bar.shown()) {
                bar.setShown(false);
                m_hidden->insert(bar.key);
            }
            continue;
        }
        // These bars are noted for each view separately, since one view may show a bar that
        // another does not. The host can only flip them, hence the question before the toggle.
        for (uint64_t view : views)
            if (m_host.ViewBarShown(view, bar.key)) {
                m_host.ToggleViewBar(view, bar.key);
                (*m_hiddenOfView)[view].insert(bar.key);
            }
    }

    // Window. One that a restore took out of full screen (this toggle's or an earlier one's)
    // may still say it is in full screen, with the screen as its frame, or may not yet have
    // entered it: it is a window again, going back to its frame from before the full screen.
    // The note of that is used here, or dropped when the layout takes another window.
    m_window = m_host.LayoutWindow();
    const bool leaving = m_window != 0 && m_window == m_leftFullScreen;
    // Without a window the note is kept, for a later toggle that finds one.
    if (m_window)
        m_leftFullScreen = 0;
    const bool windowed = m_window && (leaving || !m_host.IsFullScreen(m_window));
    m_bFullScreen = false;
    m_bFrameSet = false;
    m_oldFrame = !m_window ? COVRect() : leaving ? m_windowedFrame : m_host.Frame(m_window);
    if (m_window) {
        // A window that is already in full screen is not marked, so Restore will not take it out
        // of a state the layout did not cause.
        if (Holds(keep, "FullScreen")) {
            if (windowed) {
                m_host.SetFullScreen(m_window, true);
                m_bFullScreen = true;
            }
        } else if (windowed && !layout.frame.Empty() && (Holds(keep, "WindowPos") || Holds(keep, "WindowSize"))) {
            // A window in full screen keeps the screen: a frame given now would only come
            // into force when it leaves full screen, after the layout.
            const bool position = Holds(keep, "WindowPos");
            // Stored frames are turned, as SaveCurrentInto writes them; this brings the frame back
            // to the host's direction before it is compared with monitors and work area.
            const COVRect stored = OVTurnedFrame(layout.frame, m_host.ScreenBottom());
            if (const std::optional<COVRect> frame = FrameToApply(stored, m_oldFrame, position, m_window)) {
                m_host.SetFrame(m_window, *frame, position);
                m_bFrameSet = true;
            }
        }
    }

    // Kept for RestoreAtLaunch. Only the application-wide bars are saved, because view numbers
    // belong to this run. Restore has already removed both settings, so a layout without "Retain"
    // leaves none behind.
    if (Holds(keep, "Retain")) {
        m_defaults.SetInt("OVLayoutRetained", number);
        m_defaults.SetStrings("OVLayoutSaved", std::vector<std::string>(m_hidden->begin(), m_hidden->end()));
    }
}

void OVLayouts::Restore()
{
    // Callers need not check whether a layout is in effect; without one, the saved state below is
    // not looked at.
    if (m_current == 0)
        return;
    m_current = 0;
    // A layout that is turned off must not come back at the next launch.
    m_defaults.Remove("OVLayoutRetained");
    m_defaults.Remove("OVLayoutSaved");

    // The window may have been closed since the layout was applied. Its number is then only
    // forgotten, and the bars are still restored.
    if (m_window && m_host.WindowExists(m_window)) {
        if (m_bFullScreen) {
            // Always left, whatever the window says: the window system may not yet have
            // answered the request to enter full screen (leaving a window that is not in full
            // screen changes nothing).
            m_host.SetFullScreen(m_window, false);
            // Noted for the next Toggle, which may run before the window has really left full
            // screen. It then takes this frame as the old one instead of asking the host.
            m_leftFullScreen = m_window;
            m_windowedFrame = m_oldFrame;
        } else if (m_bFrameSet && !m_oldFrame.Empty() && m_host.Frame(m_window) != m_oldFrame) {
            // Only a frame the layout gave is put back (a window the user sized under a
            // layout that gives none keeps its size).
            m_host.SetFrame(m_window, m_oldFrame, true);
        }
    }
    m_window = 0;
    m_bFullScreen = false;
    m_bFrameSet = false;

    // Put back as a whole, in the order Toggle set them. The flag is cleared so that the saved
    // state is used only once.
    if (m_bOldRebar) {
        OVSetToolbarOptions(m_oldToolbarOptions);
        OVSetToolbarLayoutText(m_oldRebar);
        ShowBands(m_oldBands);
        m_bOldRebar = false;
    }

    const std::vector<uint64_t> views = m_host.DocumentViews();
    // Goes through the switches and not the noted keys, so a key that is no switch, as a saved
    // list might hold, is passed over.
    for (const COVLayoutSwitch& bar : m_switches) {
        if (!bar.perWindow) {
            if (m_hidden && Holds(*m_hidden, bar.key))
                bar.setShown(true);
            continue;
        }
        if (!m_hiddenOfView)
            continue;
        // A bar the user has shown again in the meantime must not be toggled, since that would
        // hide it; hence the last test.
        for (const auto& [view, keys] : *m_hiddenOfView)
            // A view that closed meanwhile is not restored.
            if (Holds(keys, bar.key) && std::find(views.begin(), views.end(), view) != views.end() &&
                !m_host.ViewBarShown(view, bar.key))
                m_host.ToggleViewBar(view, bar.key);
    }
    m_hidden.reset();
    m_hiddenOfView.reset();
}

// Title and the other checked keys stay as the caller set them. Saving a frame does not by itself
// make the layout move a window: Toggle also wants "WindowPos" or "WindowSize" checked.
void OVLayouts::SaveCurrentInto(OVLayout& layout) const
{
    layout.rebar = OVToolbarLayoutText();
    layout.bands = ShownBands();
    // The frame of a window in full screen would be the screen, so in that case, or without a
    // window, the layout keeps the frame it had.
    if (const uint64_t window = m_host.LayoutWindow(); window && !m_host.IsFullScreen(window))
        layout.frame = OVTurnedFrame(m_host.Frame(window), m_host.ScreenBottom());
    // Toggle applies the saved arrangement only under this key.
    layout.checked.insert("SaveRebar");
}

void OVLayouts::RestoreAtLaunch()
{
    if (!m_defaults.Contains("OVLayoutRetained") && !m_defaults.Contains("OVLayoutSaved"))
        return;
    const int64_t number = m_defaults.Int("OVLayoutRetained").value_or(0);
    // Each bar the saved list names: an element of another kind (a hand edit, a newer
    // edition) loses only itself, not the bars beside it.
    std::vector<std::string> saved;
    // Stays a null value when nothing is stored, which is no array, so the saved list is then
    // empty.
    rapidjson::Document list;
    if (const std::optional<std::string> json = m_defaults.Json("OVLayoutSaved"))
        list.Parse(json->c_str(), json->size());
    if (!list.HasParseError() && list.IsArray())
        for (const rapidjson::Value& key : list.GetArray())
            if (key.IsString())
                saved.emplace_back(key.GetString(), key.GetStringLength());
    // The saved list had to be read before this, because Toggle writes that setting anew for a
    // layout with "Retain".
    if (number > 0)
        Toggle(number);
    // Toggle leaves m_current at 0 when the list has no such layout, which is how a vanished
    // layout is recognised here.
    if (number <= 0 || m_current != number) {
        // The retained layout is gone (the list was shortened or replaced) or its number is
        // no layout's: nothing would ever bring back the bars the earlier run hid, so they
        // come back now.
        for (const COVLayoutSwitch& bar : m_switches)
            if (!bar.perWindow && std::find(saved.begin(), saved.end(), bar.key) != saved.end() && bar.setShown)
                bar.setShown(true);
        m_defaults.Remove("OVLayoutRetained");
        m_defaults.Remove("OVLayoutSaved");
        return;
    }
    // Bars hidden by the last run may start out hidden, and Toggle notes only those it hides
    // itself. If "Output" was saved and is hidden at launch, adding it here lets Restore show it.
    // m_hidden is set at this point, because Toggle has just applied the layout.
    for (const std::string& key : saved)
        m_hidden->insert(key);
    // Stores the joined list, so that the bars of the earlier run are still known at the launch
    // after this one.
    m_defaults.SetStrings("OVLayoutSaved", std::vector<std::string>(m_hidden->begin(), m_hidden->end()));
}

// ---- the menu list ----------------------------------------------------------------------------------------------

std::vector<COVMenuItem> OVLayoutsMenuList()
{
    std::vector<COVMenuItem> items;
    const std::vector<OVLayout> layouts = OVLayouts::Shared().Layouts();
    for (size_t i = 0; i < layouts.size(); ++i) {
        COVMenuItem item;
        item.title = layouts[i].title;
        item.action = "toggleLayout:";
        // Layouts are numbered from 1, as Toggle expects, since 0 stands for no layout in effect.
        item.tag = int64_t(i + 1);
        item.target = &OVLayouts::Shared();
        // Only the first two layouts have a command of their own that can carry a key; later ones
        // are listed without one.
        if (i < 2)
            OVKeyboard::ShowKeyOfCommand(i == 0 ? "ID_LAYOUT1" : "ID_LAYOUT2", item);
        items.push_back(std::move(item));
    }
    return items;
}

void OVRegisterLayoutsMenuList(CCommandRegistry& registry)
{
    // Hands over the function, not a finished list, so that the items can be built from the
    // layouts stored at the time it is called.
    registry.SetMenuList("ID_LAYOUT1", OVLayoutsMenuList);
}
