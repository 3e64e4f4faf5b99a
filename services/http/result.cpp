/*
 * Turns HTTP failures into Error values with a readable text and a kind tag that callers can test.
 * RequestError::From rewraps an error raised before a usable answer arrived, choosing its wording
 * by the kind of the outermost link and rebuilding the cause chain under a new head.
 * ResponseStatusError covers an answer with an error status and builds its text from StatusText,
 * which in turn relies on ReasonPhrase.
 */
#include "services/http/result.h"

#include "services/http/kinds.h"

namespace api::http::result {

// The views point at string literals, so they stay valid for the whole run and nothing is
// allocated. A code not listed, such as 306 or 599, gives an empty view, which StatusText replaces
// with a placeholder.
std::string_view ReasonPhrase(uint16_t status) noexcept
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
    }
}

std::string StatusText(uint16_t status)
{
    std::string_view phrase = ReasonPhrase(status);
    return std::to_string(status) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

// Example: links "A" (kind KindClientTimeout) and "B" become "request timed out: A", then a link
// without text that carries KindClientTimeout, then "B".
Error RequestError::From(const Error& inner)
{
    const auto& links = inner.links();
    // Only the outermost link decides the wording. An error without links has an empty kind, falls
    // through to "request failed" and ends up with nothing after the colon.
    std::string_view kind = links.empty() ? std::string_view() : std::string_view(links.front().kind);
    std::string_view description = "request failed";
    if (kind == KindClientTimeout)
        description = "request timed out";
    else if (kind == KindClientConnect)
        description = "failed to connect to the server";
    else if (kind == KindClientBody)
        description = "failed to read the response body";
    else if (kind == KindClientDecode)
        description = "failed to decode the response";
    std::string text(description);
    text += ": ";
    if (!links.empty())
        text += links.front().text;
    // The causes of the inner error follow; its own text is not repeated. Its kind stays
    // on a link without text (left out of the error text) so callers can still test it.
    Error out;
    bool bHaveCause = false;
    // Runs from the innermost cause outwards, because an Error takes its cause when it is built.
    // With three links it visits 2 and then 1; link 0 is left out, as its text is already in the
    // new head. With no links the test fails at once.
    for (size_t i = links.size(); i-- > 1;) {
        // The first link built has nothing beneath it, so it uses the constructor without a cause.
        out = bHaveCause ? Error(links[i].text, std::move(out), links[i].kind) : Error(links[i].text, links[i].kind);
        bHaveCause = true;
    }
    // Added last, so the old kind sits directly under the new head and above the causes.
    if (!links.empty() && !links.front().kind.empty()) {
        out = bHaveCause ? Error(std::string(), std::move(out), links.front().kind) : Error(std::string(), links.front().kind);
        bHaveCause = true;
    }
    // Without causes and without a kind there is nothing to put underneath, so the result is a
    // single link.
    if (!bHaveCause)
        return Error(std::move(text), std::string(KindRequestError));
    return Error(std::move(text), std::move(out), std::string(KindRequestError));
}

// The body goes in whole, so the length of the text grows with the answer.
std::string ResponseStatusError::Text() const
{
    return "HTTP status error (" + StatusText(status) + ") for url (" + url + ")\nResponse: " + body;
}

Error ResponseStatusError::ToError() const
{
    return Error(Text(), std::string(KindStatusError));
}

} // namespace api::http::result
