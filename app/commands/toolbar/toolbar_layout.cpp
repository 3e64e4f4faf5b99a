// The shared arrangement of the toolbar area (see toolbar_layout.h).

#include "app/commands/toolbar/toolbar_layout.h"

#include "app/commands/toolbar/toolbar_areas.h"
#include "app/settings/user_defaults.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// The band number of an element: a non-negative integral number.
std::optional<OVToolbarBand> BandOf(const rapidjson::Value& element)
{
    // FindMember needs an object, which OVToolbarLayoutOf has checked before it calls the three
    // readers.
    const auto band = element.FindMember("band");
    if (band == element.MemberEnd() || !band->value.IsNumber())
        return std::nullopt;
    if (band->value.IsUint64())
        return band->value.GetUint64();
    const double number = band->value.GetDouble();
    // A band written as 3.0 is accepted, 3.5 and -1 are not. The upper limit keeps the conversion
    // to an integer within range.
    if (!(number >= 0) || number >= 9.0e18 || number != std::trunc(number))
        return std::nullopt;
    return OVToolbarBand(number);
}

bool BreakOf(const rapidjson::Value& element)
{
    // A stored element without "break" stays on the current row, unlike a band missing from the
    // list altogether, which begins its own. A number other than 0 counts as true.
    const auto brk = element.FindMember("break");
    if (brk == element.MemberEnd())
        return false;
    if (brk->value.IsBool())
        return brk->value.GetBool();
    if (brk->value.IsNumber())
        return brk->value.GetDouble() != 0;
    return false;
}

double WidthOf(const rapidjson::Value& element)
{
    const auto cx = element.FindMember("cx");
    if (cx == element.MemberEnd() || !cx->value.IsNumber())
        return 0;
    return OVToolbarLayoutWidth(cx->value.GetDouble());
}

}  // namespace

double OVToolbarLayoutWidth(double stored)
{
    // A value from another machine or a damaged file may be NaN, infinite or enormous; a band
    // of that width would push every band after it off the area.
    return std::isfinite(stored) && stored > 0 && stored <= OVToolbarMaxBandWidth ? stored : 0;
}

COVToolbarLayout OVToolbarLayoutOf(const std::string& json)
{
    // The vector gives the order in which missing bands are added; the set only answers whether a
    // band is known.
    const std::vector<OVToolbarBand> known = OVToolbarFreshLayoutBands();
    const std::unordered_set<OVToolbarBand> knownSet(known.begin(), known.end());
    std::unordered_set<OVToolbarBand> taken;
    COVToolbarLayout layout;
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    // Text that does not parse, or is no array, skips this loop, and the one below then supplies
    // every known band.
    if (!doc.HasParseError() && doc.IsArray()) {
        for (const rapidjson::Value& element : doc.GetArray()) {
            if (!element.IsObject())
                continue;
            const std::optional<OVToolbarBand> band = BandOf(element);
            // The insertion comes last because it changes the set: unknown bands never enter it,
            // and of repeated ones the first wins. With known bands 0, 1, 2 and stored 2, 7, 2 the
            // result is 2, 0, 1.
            if (!band || !knownSet.count(*band) || !taken.insert(*band).second)
                continue;
            layout.push_back({*band, BreakOf(element), WidthOf(element)});
        }
    }
    for (OVToolbarBand band : known)
        if (taken.insert(band).second)
            layout.push_back({band, true, 0});
    return layout;
}

COVToolbarLayout OVToolbarLayout()
{
    return OVToolbarLayoutOf(OVToolbarDefaults().Json(OVToolbarLayoutKey).value_or("[]"));
}

std::string OVToolbarLayoutJson(const COVToolbarLayout& layout)
{
    rapidjson::Document doc;
    doc.SetArray();
    auto& allocator = doc.GetAllocator();
    for (const COVToolbarLayoutEntry& e : layout) {
        rapidjson::Value element(rapidjson::kObjectType);
        element.AddMember("band", rapidjson::Value(uint64_t(e.band)), allocator);
        element.AddMember("break", rapidjson::Value(e.brk), allocator);
        // The width is checked on the way out as well, because the JSON writer refuses NaN and
        // infinity and would leave the text incomplete.
        element.AddMember("cx", rapidjson::Value(OVToolbarLayoutWidth(e.cx)), allocator);
        doc.PushBack(element, allocator);
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string OVToolbarLayoutText()
{
    return OVToolbarLayoutJson(OVToolbarLayout());
}

bool OVSetToolbarLayout(const COVToolbarLayout& layout)
{
    // Only widths are corrected here; unknown or repeated bands are stored as given and dropped
    // when OVToolbarLayout reads them back.
    if (!OVToolbarDefaults().SetJson(OVToolbarLayoutKey, OVToolbarLayoutJson(layout)))
        return false;
    OVRebuildAllToolbars();
    return true;
}

void OVSetToolbarLayoutText(const std::string& json)
{
    // Parsed here only to tell an array from anything else: OVToolbarLayoutOf would turn bad text
    // into a full default list, whereas an empty arrangement is to be stored.
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    // Stored as normalised, so what is stored is what every window shows.
    OVSetToolbarLayout(!doc.HasParseError() && doc.IsArray() ? OVToolbarLayoutOf(json) : COVToolbarLayout{});
}
