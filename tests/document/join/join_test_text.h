#pragma once
// Texts of the join tests shown in failure messages, and a text cut into its lines.

#include <string>
#include <vector>

namespace join_test_text {

using Lines = std::vector<std::u16string>;

/// Printable ASCII kept, every other unit (and the backslash) as \uXXXX; a long text cut
/// after 200 characters with its length.
inline std::string Show(const std::u16string& s)
{
    static const char* const Hex = "0123456789ABCDEF";
    std::string out;
    for (char16_t u : s) {
        if (u >= 0x20 && u < 0x7F && u != u'\\') {
            out += char(u);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += Hex[(u >> shift) & 0xF];
        }
    }
    return out.size() > 200 ? out.substr(0, 200) + "...(" + std::to_string(s.size()) + " units)" : out;
}

/// Every line shown in brackets.
inline std::string Show(const Lines& lines)
{
    std::string out;
    for (const std::u16string& l : lines)
        out += "[" + Show(l) + "]";
    return out;
}

/// The lines a text reads as: split at LF, CR LF and CR (a text ending in a line end has
/// an empty last line).
inline Lines SplitText(const std::u16string& text)
{
    Lines out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') {
            out.back() += text[i];
            continue;
        }
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        out.emplace_back();
    }
    return out;
}

}  // namespace join_test_text
