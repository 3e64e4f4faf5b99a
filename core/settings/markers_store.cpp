/*
 * Stores a marker list as four parallel arrays, where index i of each array belongs to marker i,
 * and rebuilds the list from them. Both directions share one acceptance test and one title cut, so
 * a saved list loads again as long as the store returns the arrays unchanged. Both work all or
 * nothing: saving tests every marker before its first write, and loading fills a local vector that
 * replaces the caller's list only after the last element has passed.
 */
#include "core/settings/markers_store.h"

#include "core/settings/cut_units.h"
#include "core/settings/settings_store.h"

namespace ov {
namespace {

constexpr const char* WordKey = "markers.word";
constexpr const char* TitleKey = "markers.title";
constexpr const char* ColorKey = "markers.color";
constexpr const char* FlagsKey = "markers.flags";

// Keeps bits 0 to 4, so flags of 0x25 are stored as 0x05.
constexpr int64_t FlagsMask = 0x1F;

// The loader's rule for one marker; the saver applies the same one.
bool IsLoadableMarker(std::u16string_view word, int64_t color)
{
    // The colour is a character code: '0' to '9' means 48 to 57, and a plain 0 is refused.
    return !word.empty() && word.size() <= MaxMarkerWordUnits && color >= '0' && color <= '9';
}

}  // namespace

bool SaveMarkers(ISettingsStore& store, const std::vector<CMarkerCore>& markers)
{
    for (const CMarkerCore& marker : markers) {
        if (!IsLoadableMarker(marker.m_strWord, marker.m_nColor))
            return false;
    }
    std::vector<std::u16string> words;
    std::vector<std::u16string> titles;
    std::vector<int64_t> colors;
    std::vector<int64_t> flags;
    words.reserve(markers.size());
    titles.reserve(markers.size());
    colors.reserve(markers.size());
    flags.reserve(markers.size());
    for (const CMarkerCore& marker : markers) {
        words.push_back(marker.m_strWord);
        titles.push_back(CutUnits(marker.m_strTitle, MaxMarkerTitleUnits));
        colors.push_back(marker.m_nColor);
        flags.push_back(marker.m_nFlags & FlagsMask);
    }
    store.SetStringArray(WordKey, words);
    store.SetStringArray(TitleKey, titles);
    store.SetIntArray(ColorKey, colors);
    store.SetIntArray(FlagsKey, flags);
    return true;
}

bool LoadMarkers(const ISettingsStore& store, std::vector<CMarkerCore>& markers)
{
    std::vector<std::u16string> words;
    std::vector<std::u16string> titles;
    std::vector<int64_t> colors;
    std::vector<int64_t> flags;
    if (!store.GetStringArray(WordKey, words) || !store.GetStringArray(TitleKey, titles)
        || !store.GetIntArray(ColorKey, colors) || !store.GetIntArray(FlagsKey, flags))
        return false;
    // Four present but empty arrays are valid: n is 0 and the caller's list becomes empty.
    const size_t n = words.size();
    if (titles.size() != n || colors.size() != n || flags.size() != n)
        return false;
    std::vector<CMarkerCore> loaded(n);
    for (size_t i = 0; i < n; ++i) {
        if (!IsLoadableMarker(words[i], colors[i]))
            return false;
        CMarkerCore& marker = loaded[i];
        marker.m_strWord = std::move(words[i]);
        marker.m_strTitle = CutUnits(titles[i], MaxMarkerTitleUnits);
        // The test above has limited the colour to 48 to 57, so the narrowing loses nothing.
        marker.m_nColor = static_cast<uint8_t>(colors[i]);
        marker.m_nFlags = static_cast<uint8_t>(flags[i] & FlagsMask);
    }
    markers = std::move(loaded);
    return true;
}

}  // namespace ov
