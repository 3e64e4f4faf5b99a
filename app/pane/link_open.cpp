// The scheme check of opening a link: one parse of the link gives both the decision and
// the address handed on.

#include "app/pane/link_open.h"

#include "app/shell/strings.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

constexpr int32_t KindUrl = 0;
constexpr int32_t KindMail = 1;
constexpr int32_t KindIPv4 = 3;
constexpr int32_t KindIPv6 = 4;

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

/// The scheme of text (letters, digits, "+", "-", "." after a first letter, ending at ":"),
/// lower-cased; empty when it has none.
std::string SchemeOf(std::string_view text)
{
    if (text.empty() || !IsAsciiAlpha(text[0]))
        return {};
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return Lower(text.substr(0, i));
        if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

std::function<void(const std::string&)>& Hook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

COVLinkTarget OVLinkTargetOf(const std::u16string& link, int32_t kind, const std::vector<std::string>& onSchemes)
{
    COVLinkTarget target;
    if (link.empty() || std::any_of(link.begin(), link.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; }))
        return target;
    const std::string text = U16ToUtf8(link);
    if (kind == KindIPv4 || kind == KindIPv6) {
        target.uri = "http://" + (kind == KindIPv6 && text.front() != '[' ? "[" + text + "]" : text);
        target.ok = true;
        return target;
    }
    if (kind != KindUrl && kind != KindMail)
        return target;
    const std::string scheme = SchemeOf(text);
    if (scheme.empty()) {
        if (kind == KindMail) {
            target.uri = "mailto:" + text;
            target.ok = true;
        } else if (Lower(std::string_view(text).substr(0, 4)) == "www.") {
            target.uri = "http://" + text;
            target.ok = true;
        }
        return target;
    }
    target.scheme = scheme;
    bool allowed = scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
    for (const std::string& on : onSchemes)
        if (!allowed && SchemeOf(on) == scheme && Lower(std::string_view(text).substr(0, on.size())) == Lower(on))
            allowed = true;
    if (!allowed)
        return target;
    target.uri = text;
    target.ok = true;
    return target;
}

void OVSetOpenUriHook(std::function<void(const std::string& uri)> hook)
{
    Hook() = std::move(hook);
}

const std::function<void(const std::string& uri)>& OVOpenUriHook()
{
    return Hook();
}
