#pragma once
// The bridge records of OAuth sign-in: the page language, the redirect's code and state, and
// the parameters of the code exchange and the refresh. Their operations are in services/auth.

#include "services/ffi/result.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace api {

/// The language of the page shown in the browser after the redirect: Windows language
/// identifiers. Any other value may cross the bridge and means English.
enum class LangID : uint32_t { En = 1033, Ja = 1041, ZhCn = 2052, ZhTw = 1028 };

/// The variant's name ("ZhCn"), or the number in decimal for a value outside the list.
std::string LangIdDebugText(LangID lang);

/// What the browser's redirect carried.
struct OauthCallbackResult {
    std::string auth_code;  ///< the "code" query field; never empty
    std::string state;      ///< the "state" query field, empty when there was none
    bool operator==(const OauthCallbackResult&) const = default;
};

using ResultOauthCallbackResult = Result<OauthCallbackResult>;

/// The code exchange: the client, the absolute token address, the PKCE verifier of the
/// authorization request and the code the redirect brought.
struct OauthGetTokensParams {
    std::string client_id;
    std::string token_url;
    std::string code_verifier;
    std::string auth_code;
};

/// The refresh: the client, the absolute token address and the refresh token of an earlier answer.
struct OauthRefreshTokensParams {
    std::string client_id;
    std::string token_url;
    std::string refresh_token;
};

// Diagnostic printers (defined by ov_services_auth): the record name, then every field by
// name. The codes, the verifier and the refresh token print as "<redacted>"; the token
// address prints with secret query values masked.
std::ostream& operator<<(std::ostream& os, LangID v);
std::ostream& operator<<(std::ostream& os, const OauthCallbackResult& v);
std::ostream& operator<<(std::ostream& os, const OauthGetTokensParams& v);
std::ostream& operator<<(std::ostream& os, const OauthRefreshTokensParams& v);

} // namespace api
