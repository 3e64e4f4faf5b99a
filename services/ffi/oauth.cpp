/*
 * Forwards the OAuth sign-in calls to auth::oauth, each under a guard that receives the entry's
 * own name; no state is kept here between calls, so the caller carries the port, state and code
 * from one step to the next.
 */
#include "services/ffi/oauth.h"

#include "services/auth/oauth_callback.h"
#include "services/auth/oauth_tokens.h"
#include "services/runtime/blocking_entry.h"

#include <string>

namespace api {

std::unique_ptr<ResultU16> oauth_get_callback_port()
{
    return GuardEntry("oauth_get_callback_port", [] { return auth::oauth::OauthGetCallbackPort(); });
}

std::unique_ptr<ResultOauthCallbackResult> oauth_listen_callback(uint16_t port, LangID lang,
                                                                 std::string_view expected_state)
{
    // The lambda captures by reference, and the listener gets a string of its own made from the
    // view.
    return GuardBlockingEntry("oauth_listen_callback", [&] {
        return auth::oauth::OauthListenCallback(port, lang, std::string(expected_state));
    });
}

std::unique_ptr<ResultString> oauth_get_tokens(OauthGetTokensParams params)
{
    return GuardBlockingEntry("oauth_get_tokens", [&] { return auth::oauth::OauthGetTokens(std::move(params)); });
}

std::unique_ptr<ResultString> oauth_exchange_tokens(OauthRefreshTokensParams params)
{
    return GuardBlockingEntry("oauth_exchange_tokens",
                              [&] { return auth::oauth::OauthExchangeTokens(std::move(params)); });
}

} // namespace api
