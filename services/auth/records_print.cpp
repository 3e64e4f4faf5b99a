// Diagnostic printers of the OAuth records, codes and tokens masked.
#include "services/ffi/oauth_records.h"

#include "services/ffi/redaction.h"
#include "services/http/redact.h"

#include <ostream>

namespace api {

std::ostream& operator<<(std::ostream& os, LangID v) { return os << LangIdDebugText(v); }

std::ostream& operator<<(std::ostream& os, const OauthCallbackResult& v)
{
    // The code of a redirect is as good as a token until it is exchanged.
    os << "OauthCallbackResult { auth_code: " << RedactedText << ", state: ";
    PrintQuoted(os, v.state);
    return os << " }";
}

std::ostream& operator<<(std::ostream& os, const OauthGetTokensParams& v)
{
    os << "OauthGetTokensParams { client_id: ";
    PrintQuoted(os, v.client_id);
    os << ", token_url: ";
    PrintQuoted(os, http::RedactUrl(v.token_url));
    return os << ", code_verifier: " << RedactedText << ", auth_code: " << RedactedText << " }";
}

std::ostream& operator<<(std::ostream& os, const OauthRefreshTokensParams& v)
{
    os << "OauthRefreshTokensParams { client_id: ";
    PrintQuoted(os, v.client_id);
    os << ", token_url: ";
    PrintQuoted(os, http::RedactUrl(v.token_url));
    return os << ", refresh_token: " << RedactedText << " }";
}

} // namespace api
