// The feedback form's address (see feedback.h).

#include "app/commands/feedback.h"

#include <cstdio>

// Builds the address that opens the feedback form with the version filled in. The interface
// language picks a form, the form gives an address, and OVFeedbackURL appends the encoded query;
// an empty address passes through as an empty URL.
OVFeedbackForm OVFeedbackFormFor(std::string_view language)
{
    if (language == "ja")
        return OVFeedbackForm::Japanese;
    if (language == "zh-Hans")
        return OVFeedbackForm::SimplifiedChinese;
    if (language == "zh-Hant")
        return OVFeedbackForm::TraditionalChinese;
    return OVFeedbackForm::English;
}

std::string_view OVFeedbackFormAddress(OVFeedbackForm)
{
    // The four forms live on a web forms service chosen with the deployment; none yet.
    return {};
}

std::string OVPercentEncodeQuery(std::string_view text)
{
    auto allowed = [](unsigned char c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            return true;
        return std::string_view("-._~!$&'()*+,;=:@/?").find(char(c)) != std::string_view::npos;
    };
    std::string out;
    for (char ch : text) {
        // Without the cast, a byte above 7F could be negative where char is signed and print as
        // more than two digits.
        const auto c = static_cast<unsigned char>(ch);
        if (allowed(c)) {
            out += ch;
            continue;
        }
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned(c));
        out += escaped;
    }
    return out;
}

std::string OVFeedbackURL(std::string_view formAddress, std::string_view shortVersion)
{
    if (formAddress.empty())
        return {};
    std::string url(formAddress);
    url += formAddress.find('?') == std::string_view::npos ? "?" : "&";
    // The fixed pieces are already encoded; passing them through the encoder would turn %7B into
    // %257B.
    url += "entry=%7B%22Version%22%3A%22";
    url += OVPercentEncodeQuery(shortVersion);
    url += "%2C%20mac%22%7D";
    return url;
}
