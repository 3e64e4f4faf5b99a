/*
 * Masks secrets in text that is about to be shown. RedactUrl copies a URL from left to right into
 * a new string: first the authority with its password replaced, then the path, then the query
 * field by field, then the fragment as it is. RedactCredentials instead looks for known values,
 * taking them from the client's default headers and removing them from an error. Neither changes
 * its input.
 */
#include "services/http/redact.h"

#include "services/ffi/redaction.h"
#include "services/http/client.h"
#include "services/http/detail/engine.h"
#include "services/http/detail/url_parts.h"

#include <array>

namespace api::http {

namespace {

constexpr std::string_view Mask = "***";

// The size must match the number of names: a spare entry would be an empty name and would mask a
// field such as "=x".
constexpr std::array<std::string_view, 8> SecretFields = {
    "key", "api_key", "token", "access_token", "code", "code_verifier", "client_secret", "refresh_token",
};

// Folds only A to Z, so the result does not depend on the locale and bytes above 0x7F must match
// exactly.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Decided on the name as the server reads it: "api%5Fkey" is the field api_key.
bool IsSecretField(std::string_view rawName)
{
    const std::string name = url::detail::PercentDecode(rawName);
    for (std::string_view field : SecretFields)
        if (EqualsAsciiNoCase(name, field))
            return true;
    return false;
}

// Appends the authority with the password masked.
void AppendAuthority(std::string& out, std::string_view authority)
{
    // The last '@' ends the user information and the first colon in it starts the password:
    // "u:p@q:r@host" becomes "u:***@host".
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        out += authority;
        return;
    }
    std::string_view userinfo = authority.substr(0, at);
    const size_t colon = userinfo.find(':');
    if (colon == std::string_view::npos) {
        out += userinfo;
    } else {
        out += userinfo.substr(0, colon + 1);
        out += Mask;
    }
    out += authority.substr(at);
}

// Copies separators and field names as written and replaces only values: "a=1&token=xyz&b" becomes
// "a=1&token=***&b". A pair without '=' has no value to mask.
void AppendQuery(std::string& out, std::string_view query)
{
    size_t start = 0;
    for (;;) {
        const size_t amp = query.find('&', start);
        std::string_view pair = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && IsSecretField(pair.substr(0, eq))) {
            out += pair.substr(0, eq + 1);
            out += Mask;
        } else {
            out += pair;
        }
        if (amp == std::string_view::npos)
            return;
        out += '&';
        start = amp + 1;
    }
}

} // namespace

std::string RedactUrl(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    size_t pos = 0;
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos && url.find_first_of("/?#") > scheme) {
        const size_t authStart = scheme + 3;
        size_t authEnd = url.find_first_of("/?#", authStart);
        if (authEnd == std::string_view::npos)
            authEnd = url.size();
        out += url.substr(0, authStart);
        AppendAuthority(out, url.substr(authStart, authEnd - authStart));
        pos = authEnd;
    }
    const size_t hash = url.find('#', pos);
    const size_t question = url.find('?', pos);
    // A '?' behind the '#' belongs to the fragment, so there is no query and the rest is copied
    // unchanged.
    if (question == std::string_view::npos || (hash != std::string_view::npos && hash < question)) {
        out += url.substr(pos);
        return out;
    }
    out += url.substr(pos, question + 1 - pos);
    const size_t queryEnd = hash == std::string_view::npos ? url.size() : hash;
    AppendQuery(out, url.substr(question + 1, queryEnd - question - 1));
    out += url.substr(queryEnd);
    return out;
}

Error RedactCredentials(const Error& error, const Client& client)
{
    Error out = error;
    for (const auto& [name, value] : client.Settings().defaultHeaders) {
        if (IsHarmlessHeaderName(name))
            continue;
        // Each pass works on the result of the one before, so the replacements add up.
        out = RedactSecret(out, value);
        constexpr std::string_view Bearer = "Bearer ";
        // The strict size test keeps a bare "Bearer " from giving an empty secret to search for.
        if (value.size() > Bearer.size() && value.compare(0, Bearer.size(), Bearer) == 0)
            out = RedactSecret(out, std::string_view(value).substr(Bearer.size()));
    }
    return out;
}

} // namespace api::http
