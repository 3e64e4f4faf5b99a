#include "core/runtime/host/csv_modes.h"

#include <algorithm>

namespace {

int TextLength(const char16_t* text, int len)
{
    if (!text)
        return 0;
    if (len < 0)
        len = static_cast<int>(std::char_traits<char16_t>::length(text));
    return std::min(len, CSV::MaxText);
}

int CopyText(char16_t (&dest)[CSV::MaxText + 1], const char16_t* text, int len)
{
    const int n = TextLength(text, len);
    std::copy_n(text ? text : u"", n, dest);
    dest[n] = 0;
    return n;
}

std::vector<CSV> MakeBuiltInModes()
{
    std::vector<CSV> modes;
    modes.emplace_back(u"CSV", -1, u",", 1, true, true, 0, 0, 0, 0, false, 10000, true, u"CSV", u'"');
    modes.emplace_back(u"TSV", -1, u"\t", 1, false, false, 0, 0, 0, 0, false, 10000, true, u"TSV", u'"');
    return modes;
}

bool NeedsQuotes(const std::u16string& cell, const char16_t* delimiter, int delimLen, char16_t quote)
{
    for (char16_t ch : cell) {
        if (ch == quote || ch == u'\n' || ch == u'\r')
            return true;
    }
    return delimiter && delimLen > 0 &&
           cell.find(std::u16string_view(delimiter, static_cast<size_t>(delimLen))) != std::u16string::npos;
}

} // namespace

CSV::CSV(const char16_t* name, int nameLen, const char16_t* delimiter, int delimLen, bool allowDelimiter,
         bool allowNL, uint8_t heading, int maxDetectLines, uint8_t minDetectDelimiter, uint8_t firstDetectLine,
         bool escape, int linesCell, bool showTitle, const char16_t* toolbarTitle, char16_t quote)
{
    CopyText(m_szName, name, nameLen);
    m_nDelimiterLen = CopyText(m_szDelimiter, delimiter, delimLen);
    CopyText(m_szToolbarTitle, toolbarTitle, -1);
    m_bAllowDelimiter = allowDelimiter;
    m_bAllowNL = allowDelimiter && allowNL;
    m_bEscape = escape && !allowDelimiter && !allowNL;
    m_bEnableTitle = showTitle;
    m_nMinDetectLines = 3;
    m_nMaxDetectLines = maxDetectLines < 1 ? 16 : maxDetectLines;
    m_nLinesCell = std::clamp(linesCell, 1, 10000000);
    m_chQ = quote ? quote : u'"';
    m_nHeading = heading;
    m_nRowHeading = 0;
    m_byteMinDetectDelimiter = minDetectDelimiter < 1 ? 1 : minDetectDelimiter;
    m_byteFirstDetectLine = std::min<uint8_t>(firstDetectLine, 99);
}

uint32_t CSV::GetFlags() const
{
    return (m_bAllowDelimiter ? 1u : 0u) | (m_bAllowNL ? 2u : 0u) | (m_bEscape ? 4u : 0u) |
           (m_bEnableTitle ? 8u : 0u);
}

std::vector<CSV> g_SVArray = MakeBuiltInModes();

CSV CSVMarkdown(u"Markdown", -1, u"|", 1, false, false, 0, 0, 0, 0, true, 0, false, u"", 0);

CSV* GetSVFromMode(uint8_t mode)
{
    const uint32_t index = static_cast<uint32_t>(mode) - 1u;
    return index < g_SVArray.size() ? &g_SVArray[index] : nullptr;
}

void QuoteCSVCellHost(std::u16string& cell, bool force, const char16_t* delimiter, int delimLen, char16_t,
                      char16_t quote)
{
    if (!force && !NeedsQuotes(cell, delimiter, delimLen, quote))
        return;
    std::u16string quoted;
    quoted.reserve(cell.size() + 2);
    quoted.push_back(quote);
    for (char16_t ch : cell) {
        quoted.push_back(ch);
        if (ch == quote)
            quoted.push_back(quote);
    }
    quoted.push_back(quote);
    cell.swap(quoted);
}
