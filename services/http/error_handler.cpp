#include "services/http/error_handler.h"

namespace api::http::error_handler {

namespace {

// Length of the UTF-8 sequence that starts with `lead`; a stray byte counts as one.
size_t SequenceLength(unsigned char lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

} // namespace

std::string TruncatedBody(std::string_view text)
{
    size_t pos = 0;
    for (size_t n = 0; n < TruncatedBodyChars && pos < text.size(); ++n)
        pos += SequenceLength(static_cast<unsigned char>(text[pos]));
    return std::string(text.substr(0, std::min(pos, text.size())));
}

asio::awaitable<Result<Response>> CheckResponse(Response response)
{
    const uint16_t status = response.Status();
    if (status >= 200 && status <= 299)
        co_return std::move(response);
    result::ResponseStatusError error;
    error.status = status;
    error.url = RedactUrl(response.Url());
    Result<std::string> body = co_await response.Text();
    if (body.has_value())
        error.body = std::move(body.value());
    co_return error.ToError();
}

} // namespace api::http::error_handler
