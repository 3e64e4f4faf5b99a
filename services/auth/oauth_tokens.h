#pragma once
// The two requests to an OAuth token endpoint: the code exchange with its PKCE verifier and
// the refresh, the client they use, and the reading of the endpoint's answer.

#include "services/ffi/oauth_records.h"
#include "services/http/client.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace api::auth::oauth {

inline constexpr std::chrono::milliseconds TokenConnectLimit{5000};
inline constexpr std::chrono::milliseconds TokenTotalLimit{20000};

/// The four message forms of a failed token request.
inline constexpr std::string_view ErrRequestFailed = "Request failed";
inline constexpr std::string_view ErrParse = "Failed to parse server response";
inline constexpr std::string_view ErrServerPrefix = "Server returned error response: ";
inline constexpr std::string_view ErrOtherPrefix = "Other error: ";

/// A PKCE code verifier (RFC 7636): 43 to 128 characters of letters, digits and "-._~".
inline constexpr size_t MinVerifierChars = 43;
inline constexpr size_t MaxVerifierChars = 128;
inline constexpr std::string_view ErrVerifierDetail =
    "the PKCE code verifier must be 43 to 128 characters of letters, digits, \"-\", \".\", \"_\" and \"~\"";
bool IsPkceVerifier(std::string_view verifier) noexcept;

/// The settings of the token client: the user agent, 5 s to connect, 20 s for the whole
/// request, https only, no redirects followed, no compression asked for, one connection per
/// request. Proxies come from the environment as for every client.
http::ClientBuilder OauthClientBuilder();
/// A new client with those settings, or the builder's error.
Result<http::Client> OauthHttpClient();

/// Reads a token endpoint's answer (status, Content-Type when sent, body) as RFC 6749 section 5
/// describes and writes the token text: compact JSON with "access_token", "token_type" (lower
/// case), then "expires_in", "refresh_token" and "scope" when given, nothing else. Failure
/// texts hold the server's error code, description and address, never the body or a token.
/// (The requests below redact from these texts the code, verifier or refresh token they sent.)
Result<std::string> ReadTokenAnswer(uint16_t status, std::optional<std::string_view> contentType,
                                    std::string_view body);

/// The bodies of the two blocking calls. The code exchange first refuses a verifier that
/// IsPkceVerifier rejects ("Other error: " and ErrVerifierDetail), sending nothing. `builder` is the client's settings (tests add a
/// trust file); a new client is built for every call.
asio::awaitable<Result<std::string>> OauthGetTokensAsync(OauthGetTokensParams params,
                                                         http::ClientBuilder builder = OauthClientBuilder());
asio::awaitable<Result<std::string>> OauthExchangeTokensAsync(OauthRefreshTokensParams params,
                                                              http::ClientBuilder builder = OauthClientBuilder());

/// The code exchange as a blocking call on the shared runtime.
std::unique_ptr<ResultString> OauthGetTokens(OauthGetTokensParams params);
/// The refresh as a blocking call on the shared runtime.
std::unique_ptr<ResultString> OauthExchangeTokens(OauthRefreshTokensParams params);

} // namespace api::auth::oauth
