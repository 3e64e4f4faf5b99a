#pragma once
// RedactUrl: the form of a URL that may appear in an error text, with secrets masked.

#include <string>
#include <string_view>

namespace api::http {

/// The URL with the password of its user information and the values of the query fields
/// key, api_key, token, access_token, code, code_verifier, client_secret and refresh_token
/// (names' ASCII case ignored) replaced by "***". Anything else stays as it was; text that is
/// not a URL passes through the same rules without failing.
std::string RedactUrl(std::string_view url);

} // namespace api::http
