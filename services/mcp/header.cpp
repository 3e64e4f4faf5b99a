/*
 * Filters and reshapes name/value entries for the two kinds of transport. Both conversions skip
 * unfit entries and let a later value win, but they differ in place: an environment variable keeps
 * the position and spelling of its first entry, a header moves to the position of its last.
 */
#include "services/mcp/header.h"

#include <algorithm>
#include <string_view>

namespace api::mcp::header {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualFolded(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// A token character of an HTTP field name.
bool IsTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool IsHeaderName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar((unsigned char)c); });
}

bool IsHeaderValue(std::string_view value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // refused as control bytes; as it is, they pass. An empty value passes too.
        const auto byte = (unsigned char)c;
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

} // namespace

Pairs HeaderEntriesToPairs(const std::vector<HeaderEntry>& entries)
{
    Pairs out;
    out.reserve(entries.size());
    for (const auto& entry : entries)
        out.emplace_back(entry.name, entry.value);
    return out;
}

Pairs HeaderEntriesToEnv(const Pairs& entries)
{
    Pairs out;
    for (const auto& entry : entries) {
        // Named references, not a structured binding: clang 14 cannot capture a binding.
        const std::string& name = entry.first;
        const std::string& value = entry.second;
        if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos)
            continue;
        if (value.find('\0') != std::string::npos)
            continue;
        // "Path" = "a" followed by "PATH" = "b" leaves the single pair "Path" = "b".
        auto same = std::find_if(out.begin(), out.end(), [&](const auto& pair) { return EqualFolded(pair.first, name); });
        if (same != out.end())
            same->second = value;
        else
            out.emplace_back(name, value);
    }
    return out;
}

http::HeaderList HeaderEntriesToHeaderMap(const Pairs& entries)
{
    http::HeaderList out;
    for (const auto& [name, value] : entries) {
        // Checked before anything is erased, so an invalid later entry does not remove a valid
        // earlier one.
        if (!IsHeaderName(name) || !IsHeaderValue(value))
            continue;
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), FoldAscii);
        // X-A: 1, B: 2, x-a: 3 becomes b: 2, x-a: 3.
        std::erase_if(out, [&](const http::Header& header) { return header.first == lower; });
        out.emplace_back(std::move(lower), value);
    }
    return out;
}

} // namespace api::mcp::header
