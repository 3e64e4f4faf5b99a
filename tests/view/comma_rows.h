#pragma once
// The plain comma-separated rows the fill models write their documents in: a row's cells
// split at every comma and joined again, and the rows shown in a failure's message.

#include <string>
#include <vector>

namespace comma_rows {

using Lines = std::vector<std::u16string>;
using Cells = std::vector<std::u16string>;

/// The units narrowed to bytes (the models' text is ASCII).
inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

/// Each line in brackets.
inline std::string Show(const Lines& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += "[" + Narrow(l) + "]";
    return out;
}

/// The cells of line, split at every comma (no quoting).
inline Cells Split(const std::u16string& line)
{
    Cells cells(1);
    for (const char16_t c : line) {
        if (c == u',')
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

/// The cells joined by commas.
inline std::u16string Join(const Cells& cells)
{
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? u"," : u"") + cells[i];
    return out;
}

}  // namespace comma_rows
