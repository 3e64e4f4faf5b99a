#include "services/auth/oauth_tokens.h"

#include "services/ffi/json_text.h"
#include "services/http/kinds.h"
#include "services/http/result.h"
#include "services/http/url.h"
#include "services/runtime/runtime.h"
#include "services/ffi/redaction.h"

#include <asio/this_coro.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace api::auth::oauth {

namespace {

using nlohmann::json;

constexpr std::string_view JsonType = "application/json";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        unsigned char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        if (c != (unsigned char)prefix[i])
            return false;
    }
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

Error OtherError(std::string_view detail)
{
    return Error(std::string(ErrOtherPrefix) + std::string(detail));
}

// Parse failures name what was wrong with the answer's shape, never what it held: a token
// answer that fails to read may still carry a token.
Error ParseError(std::string cause)
{
    return Error(std::string(ErrParse), Error(std::move(cause)));
}

// An optional member: absent and null both read as absent. False when present with another type.
bool OptionalText(const json& object, const char* name, std::optional<std::string>& out)
{
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

std::string JoinScopes(std::string_view scope)
{
    std::string out;
    size_t at = 0;
    while (at < scope.size()) {
        size_t end = scope.find(' ', at);
        if (end == std::string_view::npos)
            end = scope.size();
        if (end > at) {
            if (!out.empty())
                out += ' ';
            out.append(scope.substr(at, end - at));
        }
        at = end + 1;
    }
    return out;
}

// An answer with an error status: the OAuth error response, or why it is not one.
Error ReadErrorAnswer(uint16_t status, std::string_view body)
{
    if (body.empty())
        return OtherError("server returned empty error response");
    const std::string shape = "status " + http::result::StatusText(status) + ": not an OAuth error response";
    const json answer = json::parse(body, nullptr, false);
    if (!answer.is_object())
        return ParseError(shape);
    auto code = answer.find("error");
    std::optional<std::string> description, uri;
    if (code == answer.end() || !code->is_string() || !OptionalText(answer, "error_description", description) ||
        !OptionalText(answer, "error_uri", uri))
        return ParseError(shape);
    std::string text = std::string(ErrServerPrefix) + code->get<std::string>();
    if (description)
        text += ": " + *description;
    if (uri)
        text += " (see " + *uri + ")";
    return Error(std::move(text));
}

Result<std::string> WriteTokenText(const json& answer)
{
    auto access = answer.find("access_token");
    if (access == answer.end())
        return ParseError("missing field `access_token`");
    if (!access->is_string())
        return ParseError("invalid type for `access_token`");
    auto type = answer.find("token_type");
    if (type == answer.end())
        return ParseError("missing field `token_type`");
    if (!type->is_string())
        return ParseError("invalid type for `token_type`");

    nlohmann::ordered_json out;
    out["access_token"] = access->get<std::string>();
    out["token_type"] = Lower(type->get<std::string>());
    if (auto expires = answer.find("expires_in"); expires != answer.end() && !expires->is_null()) {
        if (!expires->is_number_unsigned())
            return ParseError("invalid type for `expires_in`");
        out["expires_in"] = expires->get<uint64_t>();
    }
    std::optional<std::string> refresh, scope;
    if (!OptionalText(answer, "refresh_token", refresh))
        return ParseError("invalid type for `refresh_token`");
    if (!OptionalText(answer, "scope", scope))
        return ParseError("invalid type for `scope`");
    if (refresh)
        out["refresh_token"] = std::move(*refresh);
    if (scope)
        out["scope"] = JoinScopes(*scope);
    return WriteJsonText(out);
}

// The forms in which a server may echo a secret of the form: as the form carried it (spaces
// as '+', other bytes percent-encoded), that with lowercase hex digits, and decoded. The
// encoded forms come first: each is redacted before the decoded text could cut through it.
void AddSecretForms(std::vector<std::string>& secrets, const std::string& value)
{
    std::string sent = http::url::EncodeFormPart(value);
    std::string lower = sent;
    for (size_t i = 0; i + 2 < lower.size(); ++i)
        if (lower[i] == '%')
            for (size_t j = i + 1; j <= i + 2; ++j)
                lower[j] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[j])));
    for (std::string* form : {&sent, &lower})
        if (*form != value && std::find(secrets.begin(), secrets.end(), *form) == secrets.end())
            secrets.push_back(std::move(*form));
    secrets.push_back(value);
}

// Sends one form to the token endpoint and reads its answer.
asio::awaitable<Result<std::string>> PostForm(std::string tokenUrl, http::url::FormPairs form,
                                              http::ClientBuilder builder)
{
    Result<http::url::Url> url = http::url::Url::Parse(tokenUrl);
    if (!url.has_value())
        co_return url.error();
    // The client lives for this call alone, so its sockets and timers run where the call runs.
    const auto executor = co_await asio::this_coro::executor;
    if (const auto* io = executor.target<asio::io_context::executor_type>())
        builder.Context(io->context());
    Result<http::Client> client = builder.Build();
    if (!client.has_value())
        co_return client.error();

    // A refusal shows what the server wrote (its description, a Content-Type): a server that
    // echoes the code, the verifier or the refresh token of the form, decoded or as the form
    // carried it, shows it redacted.
    std::vector<std::string> secrets;
    for (const auto& [name, value] : form)
        if (name == "code" || name == "code_verifier" || name == "refresh_token")
            AddSecretForms(secrets, value);
    const auto redacted = [&secrets](Error error) {
        for (const std::string& secret : secrets)
            error = RedactSecret(error, secret);
        return error;
    };

    http::Request request;
    request.method = "POST";
    request.url = url.value().Href();
    request.headers = {{"accept", std::string(JsonType)}, {"content-type", "application/x-www-form-urlencoded"}};
    request.body = http::url::SerializeForm(form);
    // The form carries the code, the verifier, a refresh token or the client's secret.
    request.bSecretBody = true;
    Result<http::Response> sent = co_await client.value().Send(std::move(request));
    if (!sent.has_value())
        co_return Error(std::string(ErrRequestFailed), sent.error(), std::string(http::KindRequestError));
    http::Response& response = sent.value();
    const std::optional<std::string_view> type = response.HeaderValue("content-type");
    const std::optional<std::string> contentType = type ? std::optional<std::string>(*type) : std::nullopt;
    Result<std::string> body = co_await response.Bytes();
    if (!body.has_value())
        co_return Error(std::string(ErrRequestFailed), body.error(), std::string(http::KindRequestError));
    Result<std::string> tokens = ReadTokenAnswer(response.Status(), contentType, body.value());
    if (!tokens.has_value())
        co_return redacted(tokens.error());
    co_return tokens;
}

} // namespace

http::ClientBuilder OauthClientBuilder()
{
    http::ClientBuilder builder = http::WithUserAgent(http::ClientBuilder());
    builder.ConnectTimeout(TokenConnectLimit)
        .Timeout(TokenTotalLimit)
        .HttpsOnly(true)
        .Redirects(http::RedirectPolicy::None)
        .Decompress(false)
        .Pool(false);
    return builder;
}

Result<http::Client> OauthHttpClient()
{
    return OauthClientBuilder().Build();
}

Result<std::string> ReadTokenAnswer(uint16_t status, std::optional<std::string_view> contentType,
                                    std::string_view body)
{
    if (status != 200)
        return ReadErrorAnswer(status, body);
    if (contentType && !StartsWithNoCase(*contentType, JsonType))
        return OtherError("unexpected response Content-Type: " + std::string(*contentType) + ", should be `" +
                          std::string(JsonType) + "`");
    if (body.empty())
        return OtherError("server returned empty response body");
    const json answer = json::parse(body, nullptr, false);
    if (answer.is_discarded())
        return ParseError("invalid JSON");
    if (!answer.is_object())
        return ParseError("not a JSON object");
    return WriteTokenText(answer);
}

bool IsPkceVerifier(std::string_view verifier) noexcept
{
    if (verifier.size() < MinVerifierChars || verifier.size() > MaxVerifierChars)
        return false;
    for (const char c : verifier) {
        const bool bUnreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '.' || c == '_' || c == '~';
        if (!bUnreserved)
            return false;
    }
    return true;
}

asio::awaitable<Result<std::string>> OauthGetTokensAsync(OauthGetTokensParams params, http::ClientBuilder builder)
{
    // A verifier outside its form is refused unsent, and never shown: a short one would make
    // the sign-in's proof guessable.
    if (!IsPkceVerifier(params.code_verifier))
        co_return OtherError(ErrVerifierDetail);
    http::url::FormPairs form = {{"grant_type", "authorization_code"},
                                 {"code", std::move(params.auth_code)},
                                 {"code_verifier", std::move(params.code_verifier)},
                                 {"client_id", std::move(params.client_id)}};
    co_return co_await PostForm(std::move(params.token_url), std::move(form), std::move(builder));
}

asio::awaitable<Result<std::string>> OauthExchangeTokensAsync(OauthRefreshTokensParams params,
                                                              http::ClientBuilder builder)
{
    http::url::FormPairs form = {{"grant_type", "refresh_token"},
                                 {"refresh_token", std::move(params.refresh_token)},
                                 {"client_id", std::move(params.client_id)}};
    return PostForm(std::move(params.token_url), std::move(form), std::move(builder));
}

std::unique_ptr<ResultString> OauthGetTokens(OauthGetTokensParams params)
{
    return http::runtime::BlockOn(OauthGetTokensAsync(std::move(params)));
}

std::unique_ptr<ResultString> OauthExchangeTokens(OauthRefreshTokensParams params)
{
    return http::runtime::BlockOn(OauthExchangeTokensAsync(std::move(params)));
}

} // namespace api::auth::oauth
