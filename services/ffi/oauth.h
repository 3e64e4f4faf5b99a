#pragma once
// The bridge entries of OAuth sign-in: the callback port, the redirect listener and the two
// token requests. Each runs inside the entry guard and blocks the calling thread.

#include "services/ffi/oauth_records.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace api {

/// A free loopback port for the redirect.
std::unique_ptr<ResultU16> oauth_get_callback_port();
/// Waits on 127.0.0.1:`port` for the redirect whose "state" is `expected_state` (the state of
/// the sign-in request, so no other page can end the sign-in) and answers it with a page in
/// `lang` (up to 30 minutes).
std::unique_ptr<ResultOauthCallbackResult> oauth_listen_callback(uint16_t port, LangID lang,
                                                                 std::string_view expected_state);
/// Exchanges the authorization code and its PKCE verifier for the token text.
std::unique_ptr<ResultString> oauth_get_tokens(OauthGetTokensParams params);
/// Refreshes the tokens with a refresh token.
std::unique_ptr<ResultString> oauth_exchange_tokens(OauthRefreshTokensParams params);

} // namespace api
