/*
 * Builds HTTP clients for two AI providers and, for the first, collects the full model list page
 * by page. Both `New` functions fill a recipe with the authentication headers, build the HTTP
 * layer from it, then parse the base address, and hand back the first error as a value.
 * `ListModelsAsync` follows the server's cursor until a page says there is no more, and
 * `list_models` is its blocking form. The date code above them turns each model's creation time
 * into Unix seconds, and a date it cannot use does not fail the listing.
 */
#include "services/ai/anthropic_client.h"

#include "services/ai/provider_records.h"
#include "services/runtime/runtime.h"

#include <set>

namespace api::providers::anthropic {

namespace {

// Applied to connecting and again to each page's request, so a listing of several pages can take
// longer in total.
constexpr std::chrono::milliseconds ShortLimit{5000};

// Accepts exactly `count` ASCII digits, with no sign or space. On failure `out` may be unset or
// hold the digits read so far, so use it only after true.
bool Digits(std::string_view text, size_t at, size_t count, int& out)
{
    if (at + count > text.size())
        return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table; the caller tests that first.
int DaysInMonth(int year, int month)
{
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : Days[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the very end: January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too: January of year 0 becomes year -1, which gives era -1
    // and year 399 within it, where plain division would give era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the year is 1969, era 4, year of era
    // 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 = 719468, so the result is
    // 0.
    return era * 146097 + doe - 719468;
}

} // namespace

// Returns Unix seconds in UTC, negative before 1970. The whole text must match: a missing zone or
// anything after it gives nothing, and a fraction of a second is checked but dropped.
std::optional<int64_t> ParseRfc3339(std::string_view text)
{
    int year, month, day, hour, minute, second;
    // The order matters: the length test precedes the first direct index, and 20 characters cover
    // the fixed part plus the one at index 19 read below.
    if (!Digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !Digits(text, 5, 2, month) ||
        text[7] != '-' || !Digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        !Digits(text, 11, 2, hour) || text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' ||
        !Digits(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    size_t at = 19;
    if (text[at] == '.') {
        const size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == first)
            return std::nullopt;
    }
    // Seconds the written time is ahead of UTC, subtracted at the end. "2024-01-01T02:00:00+02:00"
    // gives 7200 and so 1704067200, midnight UTC.
    int offset = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int offHour, offMinute;
        if (!Digits(text, at + 1, 2, offHour) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, offMinute) || offHour > 23 || offMinute > 59)
            return std::nullopt;
        offset = (offHour * 60 + offMinute) * 60 * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    // A leap second counts as the last second of its minute.
    second = std::min(second, 59);
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

// 0 stands for an unknown time: text that does not parse, a date before 1970, or one too late for
// 32 bits.
uint32_t CreatedSeconds(std::string_view text)
{
    const std::optional<int64_t> seconds = ParseRfc3339(text);
    if (!seconds || *seconds < 0 || *seconds > int64_t(UINT32_MAX))
        return 0;
    return uint32_t(*seconds);
}

AnthropicClient::AnthropicClient(RetryingClient http, http::url::Url base, size_t maxPages)
    : m_http(std::move(http)), m_base(std::move(base)), m_nMaxPages(maxPages)
{
}

Result<AnthropicClient> AnthropicClient::New(std::string_view apiKey, std::string_view baseUrl,
                                             std::string_view proxyText, ProviderClientOptions options)
{
    ProviderRecipe recipe;
    recipe.authHeaders.emplace_back("x-api-key", std::string(apiKey));
    recipe.authHeaders.emplace_back("anthropic-version", std::string(AnthropicVersion));
    recipe.connectTimeout = ShortLimit;
    Result<ProviderHttp> built = BuildProviderHttp(recipe, proxyText, options);
    if (!built.has_value())
        return built.error();
    Result<http::url::Url> base = ParseBaseAddress(baseUrl);
    if (!base.has_value())
        return base.error();
    return AnthropicClient(std::move(built.value().retrying), std::move(base.value()), options.maxListingPages);
}

// The coroutine uses this client's members while it runs, so the client must outlive the
// awaitable. An error on a later page discards the models already gathered.
asio::awaitable<Result<std::vector<Model>>> AnthropicClient::ListModelsAsync() const
{
    const http::url::Url url = m_base.Join("/models");
    std::vector<Model> models;
    std::set<std::string> seenIds;
    std::optional<std::string> after;
    // The limit is tested before a request goes out. With a limit of 3, a third page that ends the
    // list succeeds, but one that announces more fails without a fourth request.
    for (size_t pages = 0;; ++pages) {
        // A server that repeats its cursor, or never says "no more", would keep the call going.
        if (pages == m_nMaxPages)
            co_return Error(std::string(ListingStuckText));
        http::url::FormPairs query;
        if (after)
            query.emplace_back("after_id", *after);
        http::Request request;
        request.url = WithQuery(url, query);
        request.timeout = ShortLimit;
        auto sent = co_await SendChecked(m_http, std::move(request));
        if (!sent.has_value())
            co_return sent.error();
        auto page = co_await ReadBody<AnthropicListModelsResponse>(sent.value());
        if (!page.has_value())
            co_return page.error();
        for (const auto& model : page.value().data)
            models.push_back(Model{model.id, CreatedSeconds(model.created_at)});
        // Tested before `last_id`, because the final page needs no cursor.
        if (!page.value().has_more)
            co_return models;
        if (!page.value().last_id)
            co_return Error(std::string(MissingLastIdText));
        after = std::move(page.value().last_id);
        // Compares with every earlier cursor, not just the previous one, so a cycle such as A, B,
        // A is caught when the third page arrives.
        if (!seenIds.insert(*after).second)
            co_return Error(std::string(ListingStuckText));
    }
}

// Holds the calling thread until the listing ends, which also keeps this client in use for as long
// as the coroutine needs it.
std::unique_ptr<ResultModelsArray> AnthropicClient::list_models() const
{
    return http::runtime::BlockOn(ListModelsAsync());
}

std::unique_ptr<Result<AnthropicClient>> new_anthropic_client(std::string_view apiKey, std::string_view baseUrl,
                                                              std::string_view proxyText)
{
    return MakeResult<Result<AnthropicClient>>(AnthropicClient::New(apiKey, baseUrl, proxyText, BridgeClientOptions()));
}

} // namespace api::providers::anthropic

namespace api::providers::deepseek {

DeepseekClient::DeepseekClient(RetryingClient http, http::url::Url base)
    : m_http(std::move(http)), m_base(std::move(base))
{
}

// Differs from the client above in sending the key as a bearer token, leaving the recipe's connect
// timeout at its default and keeping no page limit.
Result<DeepseekClient> DeepseekClient::New(std::string_view apiKey, std::string_view baseUrl,
                                           std::string_view proxyText, ProviderClientOptions options)
{
    ProviderRecipe recipe;
    recipe.authHeaders.emplace_back("authorization", "Bearer " + std::string(apiKey));
    Result<ProviderHttp> built = BuildProviderHttp(recipe, proxyText, options);
    if (!built.has_value())
        return built.error();
    Result<http::url::Url> base = ParseBaseAddress(baseUrl);
    if (!base.has_value())
        return base.error();
    return DeepseekClient(std::move(built.value().retrying), std::move(base.value()));
}

} // namespace api::providers::deepseek
