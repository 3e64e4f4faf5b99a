#include "core/runtime/host/csv_modes.h"

#include "core/settings/settings_store.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t MaxModes = 64;
constexpr const char* IntKeys[9] = {"csv.quote", "csv.flags", "csv.minDetectLines", "csv.maxDetectLines",
                                    "csv.linesCell", "csv.heading", "csv.rowHeading", "csv.minDetectDelimiter",
                                    "csv.firstDetectLine"};
enum IntKey { Quote, Flags, MinDetectLines, MaxDetectLines, LinesCell, Heading, RowHeading, MinDelimiter, FirstLine };

std::u16string TextUpToNul(const std::u16string& text, size_t most)
{
    const size_t n = std::min({text.find(u'\0'), text.size(), most});
    return text.substr(0, n);
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return std::clamp(v, lo, hi);
}

bool MakeMode(const std::u16string& name, const std::u16string& title, const std::u16string& delimiter,
              const std::array<std::vector<int64_t>, 9>& n, size_t i, CSV& mode)
{
    const int64_t quoteValue = n[Quote][i];
    const char16_t quote = quoteValue >= 1 && quoteValue <= 65535 ? static_cast<char16_t>(quoteValue) : 0;
    if (delimiter.empty() || delimiter.size() > CSV::MaxText || delimiter.find(u'\0') != std::u16string::npos ||
        quote == 0)
        return false;
    const int64_t f = n[Flags][i];
    const std::u16string delim = TextUpToNul(delimiter, CSV::MaxText);
    const int64_t maxLines = Clamp(n[MaxDetectLines][i], 0, INT32_MAX);
    const int64_t minDelimiter = Clamp(n[MinDelimiter][i], 0, 255);
    mode = CSV(TextUpToNul(name, CSV::MaxText).c_str(), -1, delim.c_str(), static_cast<int>(delim.size()), f & 1,
               (f & 1) && (f & 2), static_cast<uint8_t>(Clamp(n[Heading][i], 0, 8)),
               maxLines == 0 ? 16 : static_cast<int>(maxLines), static_cast<uint8_t>(minDelimiter == 0 ? 1 : minDelimiter),
               static_cast<uint8_t>(Clamp(n[FirstLine][i], 0, 99)), (f & 4) && !(f & 3),
               static_cast<int>(Clamp(n[LinesCell][i], 1, 10000000)), f & 8,
               TextUpToNul(title, CSV::MaxText).c_str(), quote);
    mode.m_nRowHeading = static_cast<uint8_t>(Clamp(n[RowHeading][i], 0, 255));
    mode.m_nMinDetectLines = static_cast<int32_t>(Clamp(n[MinDetectLines][i], 0, INT32_MAX));
    return mode.m_chQ != 0 && mode.m_szDelimiter[0] != 0;
}

} // namespace

namespace ov {

void SaveCsvModes(ISettingsStore& store, const std::vector<CSV>& modes)
{
    std::vector<std::u16string> names, titles, delimiters;
    std::array<std::vector<int64_t>, 9> n;
    for (const CSV& m : modes) {
        names.emplace_back(m.m_szName);
        titles.emplace_back(m.m_szToolbarTitle);
        delimiters.emplace_back(m.m_szDelimiter);
        const int64_t values[9] = {m.m_chQ, m.GetFlags(), m.m_nMinDetectLines, m.m_nMaxDetectLines, m.m_nLinesCell,
                                   m.m_nHeading, m.m_nRowHeading, m.m_byteMinDetectDelimiter, m.m_byteFirstDetectLine};
        for (size_t k = 0; k < 9; ++k)
            n[k].push_back(values[k]);
    }
    store.SetStringArray("csv.name", names);
    store.SetStringArray("csv.title", titles);
    store.SetStringArray("csv.delimiter", delimiters);
    for (size_t k = 0; k < 9; ++k)
        store.SetIntArray(IntKeys[k], n[k]);
}

bool LoadCsvModes(const ISettingsStore& store, std::vector<CSV>& modes)
{
    std::vector<std::u16string> names, titles, delimiters;
    std::array<std::vector<int64_t>, 9> n;
    if (!store.GetStringArray("csv.name", names) || !store.GetStringArray("csv.title", titles) ||
        !store.GetStringArray("csv.delimiter", delimiters))
        return false;
    for (size_t k = 0; k < 9; ++k) {
        if (!store.GetIntArray(IntKeys[k], n[k]))
            return false;
    }
    const size_t count = names.size();
    if (count == 0 || count > MaxModes || titles.size() != count || delimiters.size() != count)
        return false;
    for (const auto& values : n) {
        if (values.size() != count)
            return false;
    }
    std::vector<CSV> loaded(count);
    for (size_t i = 0; i < count; ++i) {
        if (!MakeMode(names[i], titles[i], delimiters[i], n, i, loaded[i]))
            return false;
    }
    modes.swap(loaded);
    return true;
}

} // namespace ov
