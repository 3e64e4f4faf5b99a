/*
 * Helps keep secrets out of diagnostic text: a test of header names against a short list, a
 * quoting printer, and the replacement of a known secret in a string or through an error's links.
 */
#include "services/ffi/redaction.h"

#include <array>
#include <cstdio>
#include <ostream>

namespace api {

namespace {

constexpr std::array<std::string_view, 8> HarmlessHeaders = {
    "accept",         "accept-encoding", "accept-language",      "cache-control",
    "content-length", "content-type",    "mcp-protocol-version", "user-agent",
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only the first argument is folded, so the second, and with it the list above, must be lower
// case.
bool EqualsNoCase(std::string_view a, std::string_view lower)
{
    if (a.size() != lower.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != lower[i])
            return false;
    return true;
}

} // namespace

bool IsHarmlessHeaderName(std::string_view name) noexcept
{
    for (std::string_view harmless : HarmlessHeaders)
        if (EqualsNoCase(name, harmless))
            return true;
    return false;
}

void PrintQuoted(std::ostream& os, std::string_view text)
{
    os << '"';
    for (const char c : text) {
        // With a signed char, bytes from 0x80 up would be negative and get escaped as controls,
        // breaking UTF-8 text.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            os << '\\' << c;
        } else if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            os << hex;
        } else {
            os << c;
        }
    }
    os << '"';
}

std::string RedactSecret(std::string text, std::string_view secret)
{
    if (secret.size() < MinRedactedSecretBytes)
        return text;
    // The search resumes after the inserted mask, so it ends even if the mask contains the secret.
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + RedactedText.size()))
        text.replace(at, secret.size(), RedactedText);
    return text;
}

Error RedactSecret(const Error& error, std::string_view secret)
{
    const std::vector<ErrorLink>& links = error.links();
    if (links.empty() || secret.size() < MinRedactedSecretBytes)
        return error;
    // Rebuilt from the last link outwards, as each Error wraps its cause: links A, B, C are made
    // as C, then B, then A.
    Error out(RedactSecret(links.back().text, secret), links.back().kind);
    for (auto it = links.rbegin() + 1; it != links.rend(); ++it)
        out = Error(RedactSecret(it->text, secret), std::move(out), it->kind);
    return out;
}

} // namespace api
