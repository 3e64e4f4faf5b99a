/*
 * Converts mode lists to and from twelve parallel arrays in the settings store. Loading reads all
 * the arrays into `CStoredModes` and lets `MakeModes` check and build the list. Saving runs the
 * same path first: records to arrays, arrays through `MakeModes`, and the resulting list back to
 * arrays, which are then written. Both directions therefore share one rule set, and the caller's
 * list or the stored keys are touched only after it has passed.
 */
#include "core/runtime/host/csv_modes.h"

#include "core/settings/settings_store.h"

#include <algorithm>
#include <array>

namespace {

// Keeps every mode number of an accepted list, 1 to 64, within the `uint8_t` that `GetSVFromMode`
// takes.
constexpr size_t MaxModes = 64;
constexpr const char* IntKeys[9] = {"csv.quote", "csv.flags", "csv.minDetectLines", "csv.maxDetectLines",
                                    "csv.linesCell", "csv.heading", "csv.rowHeading", "csv.minDetectDelimiter",
                                    "csv.firstDetectLine"};
// Indexes both `IntKeys` and `CStoredModes::n`, and `StoredForm` lists its values in this order
// too. A change to one needs the same change in the others, or values end up under the wrong key.
enum IntKey { Quote, Flags, MinDetectLines, MaxDetectLines, LinesCell, Heading, RowHeading, MinDelimiter, FirstLine };

// The twelve arrays of the stored form.
struct CStoredModes {
    // Element i of each array belongs to mode i, so all twelve must have the same length.
    std::vector<std::u16string> names, titles, delimiters;
    std::array<std::vector<int64_t>, 9> n;
};

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    // The fixed `int64_t` signature lets callers mix stored values with `int` limits, which the
    // `std::clamp` template would not deduce to one type.
    return std::clamp(v, lo, hi);
}

// A text buffer of the record up to its NUL; a buffer without one counts whole.
std::u16string BufferText(const char16_t (&text)[CSV::MaxText + 1])
{
    return std::u16string(text, std::find(std::begin(text), std::end(text), u'\0'));
}

bool MakeMode(const CStoredModes& s, size_t i, CSV& mode)
{
    const auto& n = s.n;
    const std::u16string& delimiter = s.delimiters[i];
    const int64_t quoteValue = n[Quote][i];
    // The range is checked before narrowing: 65570 would otherwise wrap to 34 and pass as U+0022.
    // Out-of-range values become 0, which is refused below.
    const char16_t quote = quoteValue >= 1 && quoteValue <= 65535 ? static_cast<char16_t>(quoteValue) : 0;
    if (delimiter.empty() || delimiter.size() > CSV::MaxText || delimiter.find(u'\0') != std::u16string::npos ||
        quote == 0)
        return false;
    const int64_t f = n[Flags][i];
    const int64_t maxLines = Clamp(n[MaxDetectLines][i], 0, INT32_MAX);
    const int64_t minDelimiter = Clamp(n[MinDelimiter][i], 0, 255);
    const std::u16string name(ov::CutAtCodePoint(s.names[i], CSV::MaxText));
    const std::u16string title(ov::CutAtCodePoint(s.titles[i], CSV::MaxText));
    // Flag bits that contradict each other are dropped here: 7 is kept as 3, because escape needs
    // bits 0 and 1 clear, and 6 becomes 0, because bit 1 needs bit 0.
    mode = CSV(name.c_str(), -1, delimiter.c_str(), static_cast<int>(delimiter.size()), f & 1, (f & 1) && (f & 2),
               static_cast<uint8_t>(Clamp(n[Heading][i], 0, 8)), maxLines == 0 ? 16 : static_cast<int>(maxLines),
               static_cast<uint8_t>(minDelimiter == 0 ? 1 : minDelimiter),
               static_cast<uint8_t>(Clamp(n[FirstLine][i], 0, 99)), (f & 4) && !(f & 3),
               static_cast<int>(Clamp(n[LinesCell][i], 1, 10000000)), f & 8, title.c_str(), quote);
    // Set after construction because the constructor gives these two fields fixed values.
    mode.m_nRowHeading = static_cast<uint8_t>(Clamp(n[RowHeading][i], 0, 255));
    mode.m_nMinDetectLines = static_cast<int32_t>(Clamp(n[MinDetectLines][i], 0, INT32_MAX));
    return true;
}

// The loader's whole rule set: the list the stored arrays give, or false.
bool MakeModes(const CStoredModes& s, std::vector<CSV>& modes)
{
    // The lengths are compared before the loop because `MakeMode` indexes every array with i and
    // makes no bounds check of its own.
    const size_t count = s.names.size();
    if (count == 0 || count > MaxModes || s.titles.size() != count || s.delimiters.size() != count)
        return false;
    for (const auto& values : s.n) {
        if (values.size() != count)
            return false;
    }
    std::vector<CSV> built(count);
    for (size_t i = 0; i < count; ++i) {
        if (!MakeMode(s, i, built[i]))
            return false;
    }
    if (!ov::CheckCsvModes(built))
        return false;
    modes.swap(built);
    return true;
}

CStoredModes StoredForm(const std::vector<CSV>& modes)
{
    CStoredModes s;
    for (const CSV& m : modes) {
        // Texts are read from the buffers up to their NUL; `m_nDelimiterLen` is not consulted, so
        // the stored delimiter follows the buffer.
        s.names.push_back(BufferText(m.m_szName));
        s.titles.push_back(BufferText(m.m_szToolbarTitle));
        s.delimiters.push_back(BufferText(m.m_szDelimiter));
        const int64_t values[9] = {m.m_chQ, m.GetFlags(), m.m_nMinDetectLines, m.m_nMaxDetectLines, m.m_nLinesCell,
                                   m.m_nHeading, m.m_nRowHeading, m.m_byteMinDetectDelimiter, m.m_byteFirstDetectLine};
        for (size_t k = 0; k < 9; ++k)
            s.n[k].push_back(values[k]);
    }
    return s;
}

} // namespace

namespace ov {

std::u16string_view CutAtCodePoint(std::u16string_view text, size_t most)
{
    size_t n = std::min(text.find(u'\0'), std::min(text.size(), most));
    // A high surrogate left at the end has lost its partner to the cut. With `most` 39 and a high
    // surrogate at index 38 of a longer text, n drops from 39 to 38. When nothing was cut, the
    // text stays as it is.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return text.substr(0, n);
}

bool CheckCsvModes(const std::vector<CSV>& modes)
{
    if (modes.empty() || modes.size() > MaxModes)
        return false;
    return std::all_of(modes.begin(), modes.end(), [](const CSV& m) {
        // A buffer without a NUL counts as 40 units and so fails the upper limit.
        const size_t length = BufferText(m.m_szDelimiter).size();
        return m.m_chQ != 0 && length >= 1 && length <= CSV::MaxText;
    });
}

bool SaveCsvModes(ISettingsStore& store, const std::vector<CSV>& modes)
{
    // Written in the form the loader makes of it, so the next load gives the same
    // list and a list the loader refuses never replaces the stored one.
    std::vector<CSV> normal;
    if (!MakeModes(StoredForm(modes), normal))
        return false;
    // Taken from the rebuilt list, not from `modes`: a record whose `m_byteFirstDetectLine` is 120
    // is written as 99.
    const CStoredModes s = StoredForm(normal);
    store.SetStringArray("csv.name", s.names);
    store.SetStringArray("csv.title", s.titles);
    store.SetStringArray("csv.delimiter", s.delimiters);
    for (size_t k = 0; k < 9; ++k)
        store.SetIntArray(IntKeys[k], s.n[k]);
    return true;
}

bool LoadCsvModes(const ISettingsStore& store, std::vector<CSV>& modes)
{
    CStoredModes s;
    if (!store.GetStringArray("csv.name", s.names) || !store.GetStringArray("csv.title", s.titles) ||
        !store.GetStringArray("csv.delimiter", s.delimiters))
        return false;
    // All keys are read before anything is built, so a missing one returns with `modes` unchanged.
    for (size_t k = 0; k < 9; ++k) {
        if (!store.GetIntArray(IntKeys[k], s.n[k]))
            return false;
    }
    return MakeModes(s, modes);
}

} // namespace ov
