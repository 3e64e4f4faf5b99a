// Key equivalents as accelerators (see key_equivalents.h).

#include "app/commands/key_equivalents.h"

namespace {

// The toolkit's key name of a character key.
std::string KeyName(std::string_view key)
{
    if (key.size() != 1)
        return std::string(key);  // F2, Delete, Return: the names agree
    switch (key[0]) {
    case ',': return "comma";
    case '.': return "period";
    case '/': return "slash";
    case ';': return "semicolon";
    case '=': return "equal";
    case '-': return "minus";
    case '?': return "question";
    case '[': return "bracketleft";
    case ']': return "bracketright";
    case '\\': return "backslash";
    case '\'': return "apostrophe";
    case '`': return "grave";
    case ' ': return "space";
    default: return std::string(key);
    }
}

}  // namespace

std::string OVAcceleratorOf(std::string_view key, std::string_view mask)
{
    if (key.empty())
        return {};
    if (mask.empty())
        mask = "Cmd";
    std::string prefix;
    if (mask != "none") {
        size_t begin = 0;
        while (begin <= mask.size()) {
            size_t end = mask.find('+', begin);
            if (end == std::string_view::npos)
                end = mask.size();
            const std::string_view part = mask.substr(begin, end - begin);
            if (part == "Cmd")
                prefix += "<Control>";
            else if (part == "Option")
                prefix += "<Alt>";
            else if (part == "Shift")
                prefix += "<Shift>";
            else
                return {};
            begin = end + 1;
        }
    }
    return prefix + KeyName(key);
}
