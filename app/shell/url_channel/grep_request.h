#pragma once
// The find-in-files request of a "grep" URL (`grepOfURL:`): the panel's fields and the extras
// of a command-line find.

#include "app/shell/url_channel/command_url.h"

#include <cstdint>
#include <optional>
#include <string>

/// A date of "yyyy-MM-dd".
struct COVRequestDate {
    int year = 0, month = 0, day = 0;
    bool operator==(const COVRequestDate&) const = default;
};

/// What a find-in-files request asks (the request dictionary and its "commandLineFind"
/// extras).
struct COVGrepRequest {
    std::string find;
    std::string folder;             ///< absolute
    std::string spec = "*.*";
    std::optional<std::string> replace;  ///< present: replace in files
    std::optional<std::string> backup;   ///< absolute backup folder
    bool keepOpen = false;
    bool dialog = false;            ///< only fill the panel
    uint64_t flags = 0;             ///< masked with 0x542
    std::optional<uint32_t> codePage;
    // extras
    int display = 0;                ///< 0 to 6
    bool bar = false, frequency = false, ignoreBinary = false;
    int64_t max = 0, above = 0, below = 0;  ///< at least 0
    std::string ignore, separator;
    std::optional<COVRequestDate> dateMin, dateMax;
};

/// The request of a "grep" URL; nothing for another scheme or host, an empty "find" or a
/// "folder" that does not begin with "/".
std::optional<COVGrepRequest> OVGrepOfUrl(const COVCommandUrl& url);

/// A date read with the pattern "yyyy-MM-dd" (a real calendar date), nothing otherwise.
std::optional<COVRequestDate> OVReadRequestDate(const std::string& text);
