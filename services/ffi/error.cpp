#include "services/ffi/error.h"

#include <cstdio>

namespace api {
namespace {

// Quotes a text for a diagnostic line: control characters, quotation mark and reverse
// solidus escaped, so the line stays one line whatever the text holds.
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

Error::Error(std::string text, std::string kind)
{
    m_links.push_back({std::move(text), std::move(kind)});
}

Error::Error(std::string text, Error cause, std::string kind)
{
    m_links.reserve(cause.m_links.size() + 1);
    m_links.push_back({std::move(text), std::move(kind)});
    for (auto& link : cause.m_links)
        m_links.push_back(std::move(link));
}

Error Error::Context(std::string text, std::string kind) &&
{
    return Error(std::move(text), std::move(*this), std::move(kind));
}

std::string_view Error::kind() const noexcept
{
    for (const auto& link : m_links)
        if (!link.kind.empty())
            return link.kind;
    return {};
}

bool Error::has_kind(std::string_view tag) const noexcept
{
    for (const auto& link : m_links)
        if (link.kind == tag)
            return true;
    return false;
}

std::string Error::to_string() const
{
    std::string out;
    for (const auto& link : m_links) {
        if (link.text.empty())
            continue;
        if (!out.empty())
            out += ": ";
        out += link.text;
    }
    return out;
}

std::string Error::debug_string() const
{
    std::string out = "Error [";
    for (size_t i = 0; i < m_links.size(); ++i) {
        if (i > 0)
            out += ", ";
        AppendQuoted(out, m_links[i].text);
        if (!m_links[i].kind.empty()) {
            out += " (";
            out += m_links[i].kind;
            out += ')';
        }
    }
    out += ']';
    return out;
}

} // namespace api
