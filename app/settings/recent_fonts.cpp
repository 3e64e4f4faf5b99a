/*
 * Keeps a newest-first JSON array of face and size objects in the user defaults, and converts
 * fonts to and from Pango descriptions and readable names. Reading passes each usable entry
 * through OVFontNamed, which asks fontconfig for the family; adding rebuilds the whole array with
 * the new font in front. Delayed additions share one process-wide state without a lock: a request
 * counter, the pending request and the scheduler, which must be set before an addition can really
 * wait.
 */
#include "app/settings/recent_fonts.h"

#include "app/settings/user_defaults.h"
#include "app/shell/options.h"

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <strings.h>
#include <utility>

namespace {

constexpr std::string_view ListKey = "OVRecentFonts";
constexpr std::string_view SystemMonospacedPrefix = ".AppleSystemUIFontMonospaced";

// Requests are numbered from 1, which leaves 0 in pending to mean that none waits.
struct CDelay {
    uint64_t counter = 0;
    uint64_t pending = 0;
    OVFontStepScheduler scheduler;
};

CDelay& Delay()
{
    static CDelay delay;
    return delay;
}

struct CDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using CDescription = std::unique_ptr<PangoFontDescription, CDescriptionFree>;

struct CPatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using CPattern = std::unique_ptr<FcPattern, CPatternFree>;

// Compares whole names without regard to case: "Monospace" passes, "DejaVu Sans Mono" does not and
// is looked up in fontconfig.
bool IsGenericFamily(const char* family)
{
    static constexpr std::array<const char*, 8> Generic = {"monospace", "mono",  "sans-serif", "sans",
                                                           "serif",     "cursive", "fantasy",  "system-ui"};
    return std::any_of(Generic.begin(), Generic.end(), [family](const char* g) { return strcasecmp(g, family) == 0; });
}

// Whether fontconfig lists a font of the family.
bool FamilyInstalled(const char* family)
{
    // Pango returns a null family for a description that names none.
    if (!family || !*family)
        return false;
    // Generic names are aliases that fontconfig resolves by substitution, so listing fonts by such
    // a name could find nothing.
    if (IsGenericFamily(family))
        return true;
    CPattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Listing does no substitution, so a missing family gives an empty set; FcFontMatch would
    // return the nearest other font instead.
    FcFontSet* set = FcFontList(nullptr, pattern.get(), objects);
    FcObjectSetDestroy(objects);
    const bool found = set && set->nfont > 0;
    if (set)
        FcFontSetDestroy(set);
    return found;
}

// The family fontconfig picks for the face's family; the family itself when nothing matches.
std::string ResolvedFamily(const char* family)
{
    CPattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Both substitutions must come before FcFontMatch: they add the configured aliases and the
    // default values the match relies on.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    CPattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* resolved = nullptr;
    // The string belongs to match, so it is copied into the result before match is freed.
    if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &resolved) == FcResultMatch && resolved)
        return reinterpret_cast<const char*>(resolved);
    return family;
}

// Sizes must be equal exactly: the same face at 12 and at 13 makes two entries.
bool SameEntry(const rapidjson::Value& entry, const COVFont& font)
{
    if (!entry.IsObject())
        return false;
    const auto face = entry.FindMember("face"), size = entry.FindMember("size");
    return face != entry.MemberEnd() && face->value.IsString() && font.face == face->value.GetString() &&
           size != entry.MemberEnd() && size->value.IsNumber() && size->value.GetDouble() == font.size;
}

// A missing, malformed or non-array value becomes an empty array, so callers can loop over the
// result without a check.
rapidjson::Document StoredList()
{
    rapidjson::Document list;
    const std::optional<std::string> json = OVUserDefaults::Standard().Json(ListKey);
    if (!json || list.Parse(json->c_str(), json->size()).HasParseError() || !list.IsArray())
        list.SetArray();
    return list;
}

}  // namespace

std::optional<COVFont> OVFontNamed(const std::string& face, double size)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(size > 0 && size <= OVMaxFontSize) || face.empty())
        return std::nullopt;
    CDescription description(pango_font_description_from_string(face.c_str()));
    if (FamilyInstalled(pango_font_description_get_family(description.get())))
        return COVFont {face, size};
    // Only the prefix counts and the rest of the face is dropped:
    // ".AppleSystemUIFontMonospaced-Bold" at 13, when not installed, becomes "Monospace" at 13.
    if (face.compare(0, SystemMonospacedPrefix.size(), SystemMonospacedPrefix) == 0)
        return COVFont {OVMonospaceFace, size};
    return std::nullopt;
}

std::vector<COVFont> OVRecentFonts()
{
    std::vector<COVFont> fonts;
    const rapidjson::Document list = StoredList();
    for (const rapidjson::Value& entry : list.GetArray()) {
        if (!entry.IsObject())
            continue;
        const auto face = entry.FindMember("face"), size = entry.FindMember("size");
        if (face == entry.MemberEnd() || !face->value.IsString() || size == entry.MemberEnd() ||
            !size->value.IsNumber())
            continue;
        if (std::optional<COVFont> font = OVFontNamed(face->value.GetString(), size->value.GetDouble()))
            fonts.push_back(std::move(*font));
    }
    return fonts;
}

void OVAddRecentFont(const COVFont& font)
{
    if (font.face.empty())
        return;
    const int64_t most = OVOptionInt("MaxRecentFont");
    if (most < 1) {
        OVClearRecentFonts();
        return;
    }
    const rapidjson::Document stored = StoredList();
    // Returning here saves a write when the same font is noted again; it also leaves the length of
    // the list as it is.
    if (!stored.Empty() && SameEntry(stored[0], font))
        return;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    w.StartObject();
    w.Key("face");
    w.String(font.face.c_str(), rapidjson::SizeType(font.face.size()));
    w.Key("size");
    w.Double(font.size);
    w.EndObject();
    // Starts at 1 for the font just written. With most at 3 and A, B, C stored, adding C writes C,
    // A, B and stops.
    int64_t count = 1;
    for (const rapidjson::Value& entry : stored.GetArray()) {
        if (count >= most)
            break;
        // Values that are not objects are dropped here, while objects whose font can't be made now
        // are kept and count towards the maximum.
        if (!entry.IsObject() || SameEntry(entry, font))
            continue;
        entry.Accept(w);
        ++count;
    }
    w.EndArray();
    OVUserDefaults::Standard().SetJson(ListKey, std::string_view(buffer.GetString(), buffer.GetSize()));
}

void OVClearRecentFonts()
{
    OVUserDefaults::Standard().Remove(ListKey);
}

void OVAddRecentFontLater(const COVFont& font)
{
    CDelay& delay = Delay();
    const uint64_t request = ++delay.counter;
    delay.pending = request;
    // The font is captured by value because the step may run after the caller's font is gone.
    auto step = [font, request] {
        CDelay& d = Delay();
        // A later request has replaced this one. Three quick steps get 1, 2 and 3; the first two
        // timers find 3 pending and return, and the third adds its font.
        if (d.pending != request)
            return;
        OVAddRecentFont(font);
        d.pending = 0;
    };
    // Without a scheduler the step runs at once, and pending is 0 again on return.
    if (delay.scheduler)
        delay.scheduler(1.0, std::move(step));
    else
        step();
}

// During a delay the shown font may be a passing size of the series, which the delay is there to
// keep out of the list.
void OVNoteFontShown(const COVFont& font)
{
    if (!OVRecentFontPending())
        OVAddRecentFont(font);
}

bool OVRecentFontPending()
{
    return Delay().pending != 0;
}

std::string OVFontDisplayName(const COVFont& font)
{
    CDescription description(pango_font_description_from_string(font.face.c_str()));
    const char* family = pango_font_description_get_family(description.get());
    std::string name = family && *family ? ResolvedFamily(family) : font.face;
    // The style words Pango gives a description without family and size ("Bold Italic").
    pango_font_description_unset_fields(description.get(), PangoFontMask(PANGO_FONT_MASK_FAMILY | PANGO_FONT_MASK_SIZE));
    std::unique_ptr<char, decltype(&g_free)> style(pango_font_description_to_string(description.get()), &g_free);
    // Pango writes "Normal" for a description with no style left, which would only lengthen the
    // name.
    if (style && *style.get() && std::string_view(style.get()) != "Normal")
        name += std::string(" ") + style.get();
    char size[32];
    std::snprintf(size, sizeof size, " %g", font.size);
    return name + size;
}

PangoFontDescription* OVPangoFontOf(const COVFont& font)
{
    PangoFontDescription* description = pango_font_description_from_string(font.face.c_str());
    // Pango counts in 1/1024 point; adding 0.5 rounds to the nearest unit. Size 12 gives 12 × 0.75
    // × 1024 = 9216.
    pango_font_description_set_size(description, int(font.size * OVFontPointsPerUnit * PANGO_SCALE + 0.5));
    return description;
}

COVFont OVFontOfPango(const PangoFontDescription* description)
{
    CDescription copy(pango_font_description_copy(description));
    // The size and its absolute flag are read before the unset below, which clears both. 9216
    // gives 9 points, and 9 / 0.75 is 12 again.
    const double size = double(pango_font_description_get_size(copy.get())) / PANGO_SCALE;
    const bool absolute = pango_font_description_get_size_is_absolute(copy.get());
    pango_font_description_unset_fields(copy.get(), PANGO_FONT_MASK_SIZE);
    std::unique_ptr<char, decltype(&g_free)> face(pango_font_description_to_string(copy.get()), &g_free);
    // Absolute sizes are device units already: logical pixels.
    return {face ? face.get() : "", absolute ? size : size / OVFontPointsPerUnit};
}

void OVSetRecentFontScheduler(OVFontStepScheduler scheduler)
{
    Delay().scheduler = std::move(scheduler);
}
