#pragma once
// What opening the link at the caret hands to the desktop: a web or mail address, checked
// by its scheme. The text comes from the document, so only http, https, ftp and mailto and
// the user's switched-on URI schemes are opened; anything else (a custom handler, a local
// program's scheme) is refused by name.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The address to open for a link of the pane's link kind (0 a URL, 1 a mail address, 3 and
/// 4 IP addresses), or why not.
struct COVLinkTarget {
    std::string uri;     ///< UTF-8, set when the link may be opened
    std::string scheme;  ///< the scheme refused (lower-cased), empty when not a scheme
    bool ok = false;
};

/// Parses link once and decides on that parse: a URL's scheme must be http, https, ftp,
/// mailto or the scheme of one of onSchemes (the user's switched-on link beginnings, such as
/// "file:" or "callto://"); "www." links open as http, mail addresses without "mailto:" get
/// it, IP addresses open as http. Control characters and other kinds are refused.
COVLinkTarget OVLinkTargetOf(const std::u16string& link, int32_t kind, const std::vector<std::string>& onSchemes);

/// Tests replace the desktop's opening of an address (null: the desktop opens it).
void OVSetOpenUriHook(std::function<void(const std::string& uri)> hook);
const std::function<void(const std::string& uri)>& OVOpenUriHook();
