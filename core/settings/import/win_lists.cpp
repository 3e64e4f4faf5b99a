/*
 * Reads the Windows edition's list blobs (separated-values modes, fuzzy ranges, menus, snips,
 * markers and others) into the lists of the running program. Most of them go through
 * ParseWindowsStream, which gives a stream with separate sequences of numbers, strings and flags;
 * reads of one kind must follow the stored order, while different kinds don't disturb each other.
 * Associations and markers are read field after field with CBlobReader instead. The readers test
 * tag, version and count before they build entries, and those that can fail midway collect into a
 * local list, so a failure never hands out half a list. What is dropped from an otherwise good
 * blob is reported through `pLeftOut`.
 */
#include "core/settings/import/win_lists.h"

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/core_globals.h"
#include "core/settings/ai_prompts_store.h"
#include "core/settings/batch_list_store.h"
#include "core/settings/char_ranges_store.h"
#include "core/settings/cut_units.h"
#include "core/settings/import/detail/blob_reader.h"
#include "core/settings/import/win_blobs.h"
#include "core/settings/markers_store.h"
#include "core/settings/menu_store.h"
#include "core/settings/snip_store.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <unordered_set>

namespace ov {
namespace {

using detail::CBlobReader;

constexpr size_t MaxCsvModes = 64;
constexpr size_t MaxFindHiliteUnits = 50000;
constexpr uint64_t FindHiliteKeptFlags = 0x21100000000146;

// `pLeftOut` is optional, so null is accepted here. Each reader calls this with 0 on entry, which
// makes 0 the result of a failed read too.
void SetLeftOut(size_t* pLeftOut, size_t count)
{
    if (pLeftOut)
        *pLeftOut = count;
}

// The first `limit` units, a surrogate pair never split.
std::u16string Cut(std::u16string text, size_t limit)
{
    // A text within the limit is moved, not copied; only a longer one costs a new string.
    return text.size() <= limit ? std::move(text) : CutUnits(text, limit);
}

// True when `count` entries of `per` values each cannot be served by the `left` values.
bool TooFew(int64_t count, size_t left, size_t per)
{
    // Dividing what is left avoids the overflow that count * per could have. With 7 strings left
    // and 3 per entry, 7 / 3 is 2, so a count of 3 is too many. `per` must not be 0. The test
    // matters because missing values read as defaults: without it a huge count would reserve
    // memory and loop over nothing.
    return static_cast<uint64_t>(count) > left / per;
}

// ---- separated-values modes

// One mode as the stream gives it, before the store's bounds.
struct CStreamMode {
    // The initial values count only for members that a lower stream version doesn't carry: title
    // and showTitle before 2, quote before 3, minDetectLines before 4, rowHeading before 5.
    // ReadMode overwrites the others every time.
    std::u16string name, delimiter, title;
    int32_t detectLines = 16;
    int32_t linesCell = 10000;
    int32_t minDetectLines = 3;
    uint8_t minDelimiters = 1;
    uint8_t firstLine = 0;
    uint32_t heading = 0;
    uint32_t rowHeading = 0;
    bool allowDelimiter = true, allowNL = true, escape = false, showTitle = false;
    char16_t quote = u'"';
};

// Takes exactly the values a mode of this version has. The modes follow each other in the same
// sequences, so one read too many or too few would shift every mode after it.
CStreamMode ReadMode(CWindowsStream& s, int32_t version)
{
    CStreamMode m;
    m.name = s.NextString();
    m.delimiter = s.NextString();
    m.detectLines = s.NextInt32();
    m.linesCell = s.NextInt32();
    m.minDelimiters = s.NextByte();
    m.firstLine = s.NextByte();
    m.heading = s.NextFlagBits(4);
    m.allowDelimiter = s.NextFlag();
    m.allowNL = s.NextFlag();
    m.escape = s.NextFlag();
    if (version >= 2) {
        m.showTitle = s.NextFlag();
        m.title = s.NextString();
    }
    // Comes from the 16-bit sequence, behind the mode count that ReadWindowsCsvModes took first.
    // When that sequence has run out the quote reads as 0, and MakeMode refuses the mode.
    if (version >= 3)
        m.quote = static_cast<char16_t>(s.NextInt16());
    if (version >= 4)
        m.minDetectLines = s.NextInt32();
    if (version >= 5)
        m.rowHeading = s.NextFlagBits(4);
    return m;
}

// The mode the modes store would load for `m`, or false when the store refuses it.
bool MakeMode(const CStreamMode& m, CSV& mode)
{
    // The cut comes before the tests, so they judge the delimiter that is really stored: a NUL
    // beyond the cut does no harm. A mode read past the end of the strings has an empty delimiter
    // and is refused here.
    const std::u16string delimiter = CutUnits(m.delimiter, CSV::MaxText);
    if (delimiter.empty() || delimiter.find(u'\0') != std::u16string::npos || m.quote == 0)
        return false;
    const std::u16string name(CutAtCodePoint(m.name, CSV::MaxText));
    const std::u16string title(CutAtCodePoint(m.title, CSV::MaxText));
    // The heading arrives as four bits, so 0 to 15, and anything above 8 becomes 8. Name and title
    // go in as plain pointers and end at their first NUL, while the delimiter has its length
    // passed along.
    mode = CSV(name.c_str(), -1, delimiter.c_str(), static_cast<int>(delimiter.size()), m.allowDelimiter,
               m.allowNL, static_cast<uint8_t>(std::min<uint32_t>(m.heading, 8)), m.detectLines,
               m.minDelimiters, m.firstLine, m.escape, m.linesCell, m.showTitle, title.c_str(), m.quote);
    mode.m_nRowHeading = static_cast<uint8_t>(m.rowHeading);
    mode.m_nMinDetectLines = std::max(m.minDetectLines, 0);
    return true;
}

// ---- menus

constexpr int MaxMenuNumber = 13;
// Equal to the largest value of the six level bits in version 1, so only version 0, which stores a
// full number, has to test against it.
constexpr uint32_t MaxMenuLevel = 63;

// Appends the entries of a version 1 menu, where command words, bits and strings lie in separate
// sequences. A second 32-bit number must be 0 if it is there, and a missing or negative count
// gives an empty menu, not a failure.
bool ReadMenuVersion1(CWindowsStream& s, std::vector<CMenuEntry>& entries)
{
    if (s.Int32Left() && s.NextInt32() != 0)
        return false;
    const int64_t count = s.Int32Left() ? s.NextInt32() : 0;
    // Each entry needs its command word: a count beyond them fails as the first missing one would.
    if (count > 0 && TooFew(count, s.Int16Left(), 1))
        return false;
    for (int64_t i = 0; i < count; ++i) {
        CMenuEntry entry;
        entry.m_nCommand = s.NextInt16();
        entry.m_nLevel = static_cast<uint8_t>(s.NextFlagBits(6));
        entry.m_nKind = static_cast<uint8_t>(s.NextFlagBits(3));
        // A flag in front of each text tells whether the strings hold one. Taking a string without
        // its flag being set would give this entry the name or file of a later one.
        if (s.NextFlag())
            entry.m_sName = s.NextString();
        if (s.NextFlag())
            entry.m_sFile = s.NextString();
        entries.push_back(std::move(entry));
    }
    return true;
}

// Version 0 stores two numbers and two strings for every entry, with no flags. One value out of
// range fails the whole menu, because dropping a single entry could break the nesting of those
// below it.
bool ReadMenuVersion0(CWindowsStream& s, std::vector<CMenuEntry>& entries)
{
    const int32_t count = s.NextInt32();
    if (count < 0 || TooFew(count, s.StringsLeft(), 2))
        return false;
    entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t command = s.NextInt32();
        // Read as unsigned, a negative level becomes a huge one and fails the same test as a level
        // above 63.
        const auto level = static_cast<uint32_t>(s.NextInt32());
        CMenuEntry entry;
        entry.m_sName = s.NextString();
        entry.m_sFile = s.NextString();
        if (level > MaxMenuLevel || command > 65535 || command < -4)
            return false;
        entry.m_nLevel = static_cast<uint8_t>(level);
        // The words -1 to -4 are a popup, a plug-in, a tool and a macro.
        entry.m_nKind = command < 0 ? static_cast<uint8_t>(MenuPopup - 1 - command) : 0;
        entry.m_nCommand = command < 0 ? 0 : static_cast<uint16_t>(command);
        entries.push_back(std::move(entry));
    }
    return true;
}

// Brings the entries of both versions into one form. Kind 0 is resolved first, to a command when
// there is a command number and to a separator when there is none; the wrapping submenu is looked
// for after that.
void FixMenu(std::vector<CMenuEntry>& entries, int number)
{
    for (CMenuEntry& entry : entries) {
        if (entry.m_nKind != 0)
            continue;
        entry.m_nKind = entry.m_nCommand ? MenuCommand : MenuSeparator;
        if (entry.m_nKind == MenuSeparator) {
            entry.m_sName.clear();
            entry.m_sFile.clear();
        }
    }
    // Other menus than the main one drop a single top-level submenu that wraps them.
    if (number == 0 || entries.empty() || entries[0].m_nKind != MenuPopup || entries[0].m_nLevel != 0)
        return;
    // Another entry at level 0 means the first submenu doesn't wrap the rest, and the menu stays
    // as it is. For a lone submenu the range is empty and the test holds, so the menu ends up
    // empty.
    if (!std::all_of(entries.begin() + 1, entries.end(), [](const CMenuEntry& e) { return e.m_nLevel > 0; }))
        return;
    // The levels 0, 1, 2, 1 become 0, 1, 0. No level can drop below 0 here, as the test above
    // found each remaining one greater than 0.
    entries.erase(entries.begin());
    for (CMenuEntry& entry : entries)
        --entry.m_nLevel;
}

// ---- snips

// Units of `text` once its line ends are written as LF.
size_t LfLength(std::u16string_view text)
{
    // Only measures; the text isn't changed. Each CR directly before an LF counts as one unit
    // less, so "a", CR, LF, "b" is 3 units, while a lone CR still counts. Writing i + 1 < size
    // keeps an empty text out of the loop.
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        pairs += text[i] == u'\r' && text[i + 1] == u'\n';
    return text.size() - pairs;
}

// Serials of the imported snips, handing out new ones as the snip merge does: the largest
// plus one, or past the top of the range the smallest free one from 1.
class CSnipSerials {
public:
    // The serial `serial` keeps or the new one it gets; `renumbered` tells which.
    int64_t Take(int64_t serial, bool& renumbered)
    {
        // Serials are compared as unsigned numbers, so a negative one lies at the top of the
        // range: -1 is the largest value there is, and after it Next has to search from 1.
        auto value = static_cast<uint64_t>(serial);
        renumbered = m_serials.count(value) != 0;
        if (renumbered)
            value = Next();
        // New serials are recorded as well, so a later snip that brings one of them is renumbered
        // in turn: 5, 5, 6 becomes 5, 6, 7.
        m_serials.insert(value);
        m_nMax = m_serials.size() == 1 ? value : std::max(m_nMax, value);
        return static_cast<int64_t>(value);
    }

private:
    uint64_t Next()
    {
        if (m_nMax != std::numeric_limits<uint64_t>::max())
            return m_nMax + 1;
        // Serials are never removed, so the numbers below m_nLowFree stay taken and the search can
        // go on from where it stopped. The number returned is stepped over next time because Take
        // has inserted it by then. 0 is never handed out.
        while (m_serials.count(m_nLowFree))
            ++m_nLowFree;
        return m_nLowFree;
    }

    std::unordered_set<uint64_t> m_serials;
    uint64_t m_nMax = 0;
    uint64_t m_nLowFree = 1;
};

// ---- raw blobs

bool ReadUnits(CBlobReader& in, uint64_t count, std::u16string& text)
{
    // Tested before the resize, so a false length can't claim memory the blob doesn't back up.
    // Halving the bytes left, instead of doubling the count, rules out overflow.
    if (count > in.Left() / 2)
        return false;
    text.resize(count);
    return in.Units(count, text.data());
}

// Flags, then pattern and configuration, each text behind its own 32-bit length in units. With
// both texts empty that is 12 bytes, the minimum the caller counts with.
bool ReadAssociation(CBlobReader& in, CFileAssociation& association)
{
    uint32_t flags = 0;
    int32_t length = 0;
    if (!in.U32(flags) || !in.I32(length) || length < 0 || !ReadUnits(in, uint64_t(length), association.m_sPattern))
        return false;
    if (!in.I32(length) || length < 0 || !ReadUnits(in, uint64_t(length), association.m_sConfig))
        return false;
    association.m_nFlags = flags;
    return true;
}

// Two single bytes and two texts behind 16-bit lengths, 6 bytes at the least. Fails only when the
// blob runs out; overlong texts are shortened.
bool ReadMarker(CBlobReader& in, CMarkerCore& marker)
{
    uint8_t colour = 0, flags = 0;
    uint16_t length = 0;
    std::u16string word, title;
    if (!in.U8(colour) || !in.U8(flags) || !in.U16(length) || !ReadUnits(in, length, word) || !in.U16(length)
        || !ReadUnits(in, length, title))
        return false;
    // The cut happens after both texts were read at full length, so the reader already stands at
    // the next marker whatever is cut away.
    marker.m_strWord = Cut(std::move(word), MaxMarkerWordUnits);
    marker.m_strTitle = Cut(std::move(title), MaxMarkerTitleUnits);
    marker.m_nColor = colour;
    marker.m_nFlags = flags & 0x1f;
    return true;
}

// The colour is a digit character, 48 to 57 as a number, so a plain 3 doesn't qualify. A marker
// that fails this is left out and doesn't make the blob invalid.
bool StoredMarker(const CMarkerCore& marker)
{
    return !marker.m_strWord.empty() && marker.m_nColor >= '0' && marker.m_nColor <= '9';
}

}  // namespace

bool ReadWindowsCsvModes(const uint8_t* data, size_t size, std::vector<CSV>& modes, size_t* pLeftOut)
{
    modes.clear();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsCsvModesTag, EWindowsStringForm::Utf8))
        return false;
    s.NextInt64();
    if (s.Int32Left() == 0)
        return false;
    const int32_t version = s.NextInt32();
    // There is no upper bound: a version above 5 is read with the fields of version 5.
    if (version < 1)
        return false;
    const size_t count = s.NextInt16();
    // Modes are kept as they come: most of a damaged count reads defaults, which are left out.
    std::vector<CSV> result;
    for (size_t i = 0; i < std::min(count, MaxCsvModes); ++i) {
        CSV mode;
        if (MakeMode(ReadMode(s, version), mode))
            result.push_back(mode);
    }
    // Counts both the modes past the first 64, which aren't read at all, and the ones MakeMode
    // refused. For a count of 70 with 2 refused, 62 are kept and 8 reported.
    SetLeftOut(pLeftOut, count - result.size());
    modes.swap(result);
    return true;
}

// Accepts version 2 alone. `fuzzy` isn't touched on failure, so the caller keeps its earlier
// settings, unlike the readers here that clear their list first.
bool ReadWindowsFuzzy(const uint8_t* data, size_t size, CFuzzyCore& fuzzy, size_t* pLeftOut)
{
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsFuzzyTag, EWindowsStringForm::Utf8) || s.NextInt32() != 2)
        return false;
    const auto flags = static_cast<uint32_t>(s.NextInt32());
    const int percent = s.NextByte();
    const int maxEditDist = s.NextByte();
    const int64_t count = std::max(s.NextInt32(), 0);
    std::vector<CStrCharRange> ranges;
    // Ranges past every value of the stream would all be empty: they are left out, so a
    // count of two thousand million cannot fill the memory.
    while (static_cast<int64_t>(ranges.size()) < count && (s.Int32Left() || s.StringsLeft() || s.FlagsLeft())) {
        // Goes on while any sequence has values, so the last range may be read partly from
        // defaults.
        const int32_t from = s.NextInt32();
        const int32_t to = s.NextInt32();
        const std::u16string props = s.NextString();
        const std::u16string find = s.NextString();
        const std::u16string treatAs = s.NextString();
        const bool charRange = s.NextFlag();
        const bool enabled = s.NextFlag();
        ranges.emplace_back();
        MakeStrCharRange(ranges.back(), from, to, props.c_str(), find.c_str(), treatAs.c_str(), charRange, enabled);
    }
    fuzzy.m_nFlags = flags;
    fuzzy.m_nPercent = percent;
    fuzzy.m_nMaxEditDist = maxEditDist;
    fuzzy.m_CCArray = std::move(ranges);
    // `ranges` has been moved away by now, so the number kept is taken from its new place.
    SetLeftOut(pLeftOut, static_cast<size_t>(count) - fuzzy.m_CCArray.size());
    return true;
}

bool ReadWindowsUriSchemes(const uint8_t* data, size_t size, std::vector<CWindowsUriScheme>& schemes,
                           size_t* pLeftOut)
{
    schemes.clear();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsUriSchemesTag, EWindowsStringForm::Utf8))
        return false;
    if (s.Int32Left() && s.NextInt32() != 0)
        return false;
    const int32_t count = s.NextInt32();
    if (count < 0 || TooFew(count, s.StringsLeft(), 1))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        CWindowsUriScheme scheme;
        scheme.m_sScheme = s.NextString();
        // An empty name is skipped before a flag is taken, so it uses none up: the names "a", "",
        // "b" with the flags on, off give "a" on and "b" off. Such names aren't reported in
        // `pLeftOut`.
        if (scheme.m_sScheme.empty())
            continue;
        scheme.m_bEnabled = s.NextFlag();
        schemes.push_back(std::move(scheme));
    }
    return true;
}

// Starts from the default items and overwrites the cells the stream names, so cells it doesn't
// mention keep their defaults. If a cell is named twice, the later item stays.
bool ReadWindowsActiveItems(const uint8_t* data, size_t size, CActiveItems& items, size_t* pLeftOut)
{
    items.SetDefaults();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsActiveItemsTag, EWindowsStringForm::Utf16))
        return false;
    size_t leftOut = 0;
    while (s.Int32Left()) {
        const auto row = static_cast<uint32_t>(s.NextInt32());
        // A row or column out of range, negative ones included through the unsigned cast, ends the
        // list. The items read up to then are kept and the read still succeeds.
        if (row >= CActiveItems::Rows)
            break;
        const auto column = static_cast<uint32_t>(s.NextInt32());
        if (column >= CActiveItems::Actions)
            break;
        const auto action = static_cast<uint32_t>(s.NextInt32());
        const auto select = static_cast<uint8_t>(s.NextInt32());
        const auto command = static_cast<uint16_t>(s.NextInt32());
        // Taken before the action is tested, so that a skipped item uses up its string and the
        // next item gets its own path.
        std::u16string path = s.NextString();
        if (action > 11) {
            ++leftOut;
            continue;
        }
        CActiveItem& item = items.m_item[row][column];
        item.m_nAction = static_cast<uint8_t>(action);
        item.m_nFlags = select;
        item.m_nID = command;
        item.m_sPath = std::move(path);
    }
    SetLeftOut(pLeftOut, leftOut);
    return true;
}

bool ReadWindowsMenu(const uint8_t* data, size_t size, int number, std::vector<CMenuEntry>& entries,
                     size_t* pLeftOut)
{
    entries.clear();
    SetLeftOut(pLeftOut, 0);
    if (number < 0 || number > MaxMenuNumber)
        return false;
    CWindowsStream s;
    // Every menu has a tag of its own, 256 apart: menu 3 is expected under WindowsMenuTag + 768.
    const uint32_t tag = WindowsMenuTag + 256u * static_cast<uint32_t>(number);
    if (!ParseWindowsStream(s, data, size, tag, EWindowsStringForm::Utf16))
        return false;
    std::vector<CMenuEntry> menu;
    if (s.Int32Left()) {
        const int32_t version = s.NextInt32();
        const bool read = version == 1 ? ReadMenuVersion1(s, menu) : version == 0 && ReadMenuVersion0(s, menu);
        if (!read)
            return false;
    }
    // Must run before CheckMenu, which is to judge the menu as it will be used, with kinds settled
    // and the wrapper gone. A menu is accepted whole or not at all, so `pLeftOut` stays 0.
    FixMenu(menu, number);
    if (!CheckMenu(menu))
        return false;
    entries.swap(menu);
    return true;
}

bool ReadWindowsAssociations(const uint8_t* data, size_t size, std::vector<CFileAssociation>& associations,
                             size_t* pLeftOut)
{
    associations.clear();
    SetLeftOut(pLeftOut, 0);
    CBlobReader in(data, size);
    uint32_t tag = 0;
    int32_t count = 0;
    if (!in.U32(tag) || tag != WindowsAssociationsTag || !in.I32(count) || !in.Fits(count, 12))
        return false;
    std::vector<CFileAssociation> result(static_cast<size_t>(count));
    for (CFileAssociation& association : result) {
        if (!ReadAssociation(in, association))
            return false;
    }
    // Bytes behind the last association mean the count or a length was wrong, so the whole list is
    // given up.
    if (in.Left() != 0)
        return false;
    associations.swap(result);
    return true;
}

// Appends to `markers` and doesn't clear it, so markers already there stay in front. On failure
// the list is unchanged.
bool ReadWindowsMarkers(const uint8_t* data, size_t size, std::vector<CMarkerCore>& markers, size_t* pLeftOut)
{
    SetLeftOut(pLeftOut, 0);
    CBlobReader in(data, size);
    uint32_t tag = 0;
    int32_t count = 0;
    if (!in.U32(tag) || tag != WindowsMarkersTag || !in.I32(count) || !in.Fits(count, 6))
        return false;
    std::vector<CMarkerCore> read;
    read.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CMarkerCore marker;
        if (!ReadMarker(in, marker))
            return false;
        if (StoredMarker(marker))
            read.push_back(std::move(marker));
    }
    if (in.Left() != 0)
        return false;
    markers.insert(markers.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    // Moving the elements out leaves `read` at its old size, so the difference is still the number
    // of markers refused.
    SetLeftOut(pLeftOut, static_cast<size_t>(count) - read.size());
    return true;
}

bool ReadWindowsBatchList(const uint8_t* data, size_t size, std::vector<CFindReplacePair>& items, size_t* pLeftOut)
{
    items.clear();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsBatchListTag, EWindowsStringForm::Utf16))
        return false;
    // A stream without 32-bit numbers stands for an empty list and is a success.
    if (s.Int32Left() == 0)
        return true;
    const int32_t version = s.NextInt32();
    const int32_t count = s.NextInt32();
    // Version 1 has a title as third string of each item, hence the different divisor; the test
    // also bounds the reserve below.
    if ((version != 0 && version != 1) || count < 0 || TooFew(count, s.StringsLeft(), version == 1 ? 3 : 2))
        return false;
    std::vector<CFindReplacePair> result;
    result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CFindReplacePair& item = result.emplace_back();
        item.m_strFind = Cut(s.NextString(), MaxBatchTextUnits);
        item.m_strReplace = Cut(s.NextString(), MaxBatchTextUnits);
        item.m_nFlags = static_cast<uint64_t>(s.NextInt64());
        if (version == 1)
            item.m_strTitle = Cut(s.NextString(), MaxBatchTitleUnits);
    }
    items.swap(result);
    return true;
}

// The last entry of the stream isn't part of the list: it goes to `pLast`, if given. A count of 1
// therefore yields an empty list, and a count of 0 leaves `pLast` untouched.
bool ReadWindowsAIPrompts(const uint8_t* data, size_t size, std::vector<CAIItemCore>& prompts, CAIItemCore* pLast,
                          size_t* pLeftOut)
{
    prompts.clear();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsAIPromptsTag, EWindowsStringForm::Utf8))
        return false;
    const int32_t version = s.NextInt32();
    const int32_t count = s.NextInt32Ext();
    if ((version != 0 && version != 1) || count < 0 || TooFew(count, s.StringsLeft(), 6))
        return false;
    std::vector<CAIItemCore> result;
    result.reserve(std::min<size_t>(static_cast<size_t>(count), MaxAIPrompts));
    for (int32_t i = 0; i < count; ++i) {
        CAIItemCore prompt;
        prompt.m_strName = s.NextString();
        prompt.m_strPrompt = s.NextString();
        prompt.m_strModel = s.NextString();
        prompt.m_strModel2 = s.NextString();
        // Two strings here and two numbers further down are taken and dropped; without these reads
        // the next prompt would begin with them. They are also why the count test asks for six
        // strings per prompt when four are kept.
        s.NextString();
        s.NextString();
        prompt.m_nFlags = static_cast<uint32_t>(s.NextInt32());
        prompt.m_nMaxTokens = s.NextInt32();
        prompt.m_nTemperature = s.NextInt32();
        prompt.m_nImageSize = s.NextInt32();
        prompt.m_nFlags2 = s.NextInt32();
        s.NextInt32();
        s.NextInt32();
        if (i + 1 == count) {
            if (pLast)
                *pLast = std::move(prompt);
        } else if (result.size() < MaxAIPrompts) {
            result.push_back(std::move(prompt));
        }
    }
    // The entry meant for `pLast` is never reported as left out. Of 5 entries 4 belong to the
    // list, so 4 minus those kept is the result; the test for more than 1 keeps a count of 0 from
    // giving -1.
    SetLeftOut(pLeftOut, count > 1 ? static_cast<size_t>(count - 1) - result.size() : 0);
    prompts.swap(result);
    return true;
}

bool ReadWindowsSnippets(const uint8_t* data, size_t size, std::vector<CSnipData>& snips, size_t* pLeftOut)
{
    snips.clear();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsSnippetsTag, EWindowsStringForm::Utf8))
        return false;
    if (s.Int32Left() && s.NextInt32() != 0)
        return false;
    const int32_t count = s.NextInt32Ext();
    if (count < 0 || TooFew(count, s.StringsLeft(), 3))
        return false;
    std::vector<CSnipData> result;
    result.reserve(std::min<size_t>(static_cast<size_t>(count), MaxSnips));
    CSnipSerials serials;
    for (int32_t i = 0; i < count; ++i) {
        CSnipData snip;
        snip.m_strTitle = s.NextString();
        snip.m_strText = s.NextString();
        snip.m_strIconPath = s.NextString();
        snip.m_nSerial = s.NextInt64();
        snip.m_nIcon = std::max(s.NextInt32(), -1);
        snip.m_nFlags = static_cast<uint32_t>(s.NextInt32());
        s.NextInt32();
        // Comes after all values of the snip were taken, to keep the sequences in step, and before
        // Take, so a dropped snip doesn't occupy a serial. A text exactly at the limit is dropped
        // as well.
        if (result.size() >= MaxSnips || LfLength(snip.m_strText) >= SnipTextUnitsLimit)
            continue;
        bool renumbered = false;
        snip.m_nSerial = serials.Take(snip.m_nSerial, renumbered);
        // The icon path stays only with the snip that keeps its serial; a renumbered one loses it.
        if (renumbered)
            snip.m_strIconPath.clear();
        result.push_back(std::move(snip));
    }
    SetLeftOut(pLeftOut, static_cast<size_t>(count) - result.size());
    snips.swap(result);
    return true;
}

bool ReadWindowsFindHilite(const uint8_t* data, size_t size, std::vector<CFindHilite>& hilites, size_t* pLeftOut)
{
    hilites.clear();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsFindHiliteTag, EWindowsStringForm::Utf8))
        return false;
    const int32_t version = s.NextInt32();
    const int32_t count = s.NextInt32();
    if ((version != 0 && version != 1) || count < 0 || TooFew(count, s.StringsLeft(), 1))
        return false;
    std::vector<CFindHilite> result;
    result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        CFindHilite hilite;
        hilite.m_strFind = Cut(s.NextString(), MaxFindHiliteUnits);
        hilite.m_nFlags = static_cast<uint64_t>(s.NextInt64());
        // Version 0 ends its list with an entry whose bit 0 is set.
        if (version == 0 && (hilite.m_nFlags & 1))
            break;
        // Cleared only after the end test, since the mask doesn't contain bit 0 and would hide the
        // mark that ends a version 0 list.
        hilite.m_nFlags &= FindHiliteKeptFlags;
        result.push_back(std::move(hilite));
    }
    hilites.swap(result);
    return true;
}

bool ReadWindowsCodePages(const uint8_t* data, size_t size, std::vector<uint16_t>& codePages, size_t* pLeftOut)
{
    codePages.clear();
    SetLeftOut(pLeftOut, 0);
    CWindowsStream s;
    if (!ParseWindowsStream(s, data, size, WindowsCodePagesTag, EWindowsStringForm::Utf8))
        return false;
    s.NextInt64();
    if (s.Int32Left() && s.NextInt32() != 0)
        return false;
    if (s.Int16Left() == 0)
        return true;
    const size_t count = s.NextInt16();
    // The count itself is already taken, so what is left are the code pages: the values 3, a, b, c
    // pass, while 3, a, b fail.
    if (count > s.Int16Left())
        return false;
    std::vector<uint16_t> result(count);
    for (uint16_t& codePage : result) {
        codePage = s.NextInt16();
        // All values are known to be present, so a 0 really is in the stream. It fails the whole
        // list, and `codePages` stays empty.
        if (codePage == 0)
            return false;
    }
    codePages.swap(result);
    return true;
}

}  // namespace ov
