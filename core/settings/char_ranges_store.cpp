/*
 * Stores character ranges as parallel arrays of minimum, maximum and property names, and rebuilds
 * a range from the same index in all three. Both the loader and the fuzzy-find setter bring the
 * names from UTF-16 to ASCII through NarrowPropertyNames before a range object gets them.
 */
#include "core/settings/char_ranges_store.h"

#include "core/settings/settings_store.h"

#include <algorithm>

namespace ov {
namespace {

constexpr const char* MinKey = "charCheck.min";
constexpr const char* MaxKey = "charCheck.max";
constexpr const char* PropsKey = "charCheck.props";

}  // namespace

std::string NarrowPropertyNames(std::u16string_view names, size_t limit)
{
    std::string narrow;
    narrow.reserve(std::min(names.size(), limit));
    for (const char16_t unit : names) {
        if (narrow.size() >= limit)
            break;
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

void SaveCharCheckRanges(ISettingsStore& store, const std::vector<CCharRange>& ranges)
{
    std::vector<int64_t> mins;
    std::vector<int64_t> maxes;
    std::vector<std::u16string> props;
    mins.reserve(ranges.size());
    maxes.reserve(ranges.size());
    props.reserve(ranges.size());
    for (const CCharRange& range : ranges) {
        mins.push_back(range.m_nMin);
        maxes.push_back(range.m_nMax);
        // The names are ASCII; a stray high byte still round-trips as "?".
        props.emplace_back(range.m_sProps.begin(), range.m_sProps.end());
    }
    store.SetIntArray(MinKey, mins);
    store.SetIntArray(MaxKey, maxes);
    store.SetStringArray(PropsKey, props);
}

bool LoadCharCheckRanges(const ISettingsStore& store, std::vector<CCharRange>& ranges)
{
    std::vector<int64_t> mins;
    std::vector<int64_t> maxes;
    std::vector<std::u16string> props;
    if (!store.GetIntArray(MinKey, mins) || !store.GetIntArray(MaxKey, maxes)
        || !store.GetStringArray(PropsKey, props))
        return false;
    if (mins.size() != maxes.size() || mins.size() != props.size())
        return false;
    std::vector<CCharRange> loaded;
    loaded.reserve(mins.size());
    for (size_t i = 0; i < mins.size(); ++i) {
        const std::string names = NarrowPropertyNames(props[i]);
        // Going through uint32_t takes the low 32 bits, which are then read as signed: a stored
        // 4294967295 and a stored -1 both load as -1.
        loaded.emplace_back(static_cast<int32_t>(static_cast<uint32_t>(mins[i])),
                            static_cast<int32_t>(static_cast<uint32_t>(maxes[i])), names.c_str());
    }
    ranges = std::move(loaded);
    return true;
}

}  // namespace ov

void MakeStrCharRange(CStrCharRange& range, int32_t from, int32_t to, const char16_t* props,
                      const char16_t* find, const char16_t* treatAs, bool charRange, bool enabled)
{
    // A null props must not reach the string_view constructor, which reads through the pointer to
    // find the end. The result is held in a local so that its c_str() stays valid during the Set
    // call.
    const std::string names =
        props ? ov::NarrowPropertyNames(std::u16string_view(props), MaxStrCharRangeProps) : std::string();
    range.Set(from, to, names.c_str(), find, treatAs, charRange, enabled);
}
