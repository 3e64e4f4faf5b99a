#pragma once
// How opening a link reads the path of an active string's "program or address" item, and
// which schemes it opens whatever the user switched on. The opener and the import of another
// edition's active strings both decide on these, so what the import keeps as an address is
// what the opener opens as one, never a program.

#include <string>
#include <string_view>

/// The scheme of text (letters, digits, "+", "-", "." after a first ASCII letter, ending at
/// ":"), lower-cased; empty when it has none.
inline std::string OVLinkSchemeOf(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !letter(text[0]))
        return {};
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            std::string scheme(text.substr(0, i));
            for (char& s : scheme)
                s = s >= 'A' && s <= 'Z' ? char(s - 'A' + 'a') : s;
            return scheme;
        }
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

/// The scheme of an item path (UTF-8) the opener takes as an address template: one that
/// begins with a scheme and holds no space. Empty: the opener runs the path as a program.
inline std::string OVAddressTemplateScheme(std::string_view path)
{
    if (path.find(' ') != std::string_view::npos)
        return {};
    return OVLinkSchemeOf(path);
}

/// Whether the opener opens an address of this (lower-case) scheme without the user's
/// switched-on schemes: http, https, ftp and mailto.
inline bool OVSchemeAlwaysOpened(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}
