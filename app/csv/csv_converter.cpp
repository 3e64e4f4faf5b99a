// The separated-values converter without a toolkit (see csv_converter.h).

#include "app/csv/csv_converter.h"

#include "core/document/basic_doc.h"

#include <algorithm>
#include <climits>

namespace OVCsvConverter {

namespace {

// Compares against six fixed characters, so the result does not depend on the locale, and a
// negative char value is fine here, unlike with std::isspace.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<std::vector<int32_t>> WidthsOfText(std::string_view text)
{
    std::vector<int32_t> widths;
    int64_t sum = 0;
    size_t begin = 0;
    // The <= lets a text ending in "," give one last empty segment, which is skipped; an empty
    // text takes the same path and returns an empty list.
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view segment = text.substr(begin, end - begin);
        begin = end + 1;
        if (segment.empty())
            continue;
        size_t i = 0;
        while (i < segment.size() && IsSpace(segment[i]))
            ++i;
        if (i == segment.size())
            return std::nullopt;
        bool negative = false;
        if (segment[i] == '+' || segment[i] == '-') {
            negative = segment[i] == '-';
            if (++i == segment.size())
                return std::nullopt;
        }
        int64_t value = 0;
        // The bound stops reading after at most nine significant digits, so value stays below
        // 1,000,000,000 and fits int32_t: "1234567890" reads as 123456789 and the final 0 is
        // ignored.
        while (i < segment.size() && segment[i] >= '0' && segment[i] <= '9' && value < 100'000'000)
            value = value * 10 + (segment[i++] - '0');
        if (negative || value < 1)
            return std::nullopt;
        // Positions are 32-bit: a running sum a position cannot hold is no layout.
        sum += value;
        if (sum > INT32_MAX)
            return std::nullopt;
        widths.push_back(int32_t(value));
    }
    return widths;
}

std::string WidthsTextOf(const CBasicDoc& doc)
{
    std::string text;
    int64_t previous = 0;
    // Positions 3, 8, 10 give "3,5,2". The subtraction is done in 64 bits so that it cannot
    // overflow.
    for (const int32_t position : doc.m_anSepPos) {
        if (!text.empty())
            text += ',';
        text += std::to_string(int64_t(position) - previous);
        previous = position;
    }
    return text;
}

std::vector<int32_t> PositionsOfWidths(const std::vector<int32_t>& widths)
{
    std::vector<int32_t> positions;
    positions.reserve(widths.size());
    int64_t sum = 0;
    for (const int32_t w : widths) {
        sum += w;
        // Widths 3, 5, 2 give 3, 8, 10. The sum itself is not clamped, just each stored position;
        // lists accepted by WidthsOfText never reach the clamp.
        positions.push_back(int32_t(std::min<int64_t>(sum, INT32_MAX)));
    }
    return positions;
}

}  // namespace OVCsvConverter
