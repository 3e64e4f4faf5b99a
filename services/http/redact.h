#pragma once
// RedactUrl: the form of a URL that may appear in an error text, with secrets masked;
// RedactCredentials: an error built from an answer, without the client's credentials.

#include "services/ffi/error.h"

#include <string>
#include <string_view>

namespace api::http {

class Client;

/// `error` (built from an answer, which may echo a credential) with the value of every
/// credential header of `client` redacted (headers outside IsHarmlessHeaderName), a
/// "Bearer " token also on its own.
Error RedactCredentials(const Error& error, const Client& client);

/// The URL with the password of its user information and the values of the query fields
/// key, api_key, token, access_token, code, code_verifier, client_secret and refresh_token
/// (names percent-decoded as the server reads them, their ASCII case ignored) replaced by "***". Anything else stays as it was; text that is
/// not a URL passes through the same rules without failing.
std::string RedactUrl(std::string_view url);

} // namespace api::http
