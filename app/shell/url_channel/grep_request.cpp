/*
 * Builds a find-in-files request from the items of a parsed URL and checks the dates it carries.
 * The items are applied in their order onto a request of defaults, so a usable repeated value
 * overwrites the earlier one. Bad optional values fall back to a default or are ignored. The find
 * text and folder are checked after the loop, so their place among the items does not matter.
 */
#include "app/shell/url_channel/grep_request.h"

#include <algorithm>

namespace {

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; OVReadRequestDate tests it first.
int DaysIn(int year, int month)
{
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : Days[month - 1];
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<COVRequestDate> OVReadRequestDate(const std::string& text)
{
    const size_t first = text.find('-');
    // Without a first dash the second search is skipped, as npos + 1 would wrap to 0 and search
    // from the start.
    const size_t second = first == std::string::npos ? first : text.find('-', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const std::string_view year(text.data(), first);
    const std::string_view month(text.data() + first + 1, second - first - 1);
    const std::string_view day(text.data() + second + 1, text.size() - second - 1);
    // "2024-2-9" passes, as month and day may have one digit. A third dash lands in day and fails
    // the digit test, and four digits at most cannot saturate in OVUrlInt32.
    if (year.size() != 4 || month.empty() || month.size() > 2 || day.empty() || day.size() > 2 || !AllDigits(year) ||
        !AllDigits(month) || !AllDigits(day))
        return std::nullopt;
    COVRequestDate date {int(OVUrlInt32(year)), int(OVUrlInt32(month)), int(OVUrlInt32(day))};
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > DaysIn(date.year, date.month))
        return std::nullopt;
    return date;
}

std::optional<COVGrepRequest> OVGrepOfUrl(const COVCommandUrl& url)
{
    if (url.scheme != OVCommandUrlScheme || url.host != "grep")
        return std::nullopt;
    COVGrepRequest request;
    bool hasSpec = false;
    for (const auto& [name, value] : url.items) {
        if (name == "find") {
            request.find = value;
        } else if (name == "folder") {
            request.folder = value;
        } else if (name == "spec") {
            request.spec = value;
            hasSpec = true;
        } else if (name == "replace") {
            request.replace = value;
        } else if (name == "backup") {
            // A value that is not absolute also clears a folder set by an earlier item.
            request.backup = !value.empty() && value[0] == '/' ? std::optional(value) : std::nullopt;
        } else if (name == "keepOpen") {
            request.keepOpen = OVUrlBool(value);
        } else if (name == "dialog") {
            request.dialog = OVUrlBool(value);
        } else if (name == "flags") {
            // A negative number is masked by its two's complement bits: -1 gives 0x542, 3 gives 2.
            request.flags = uint64_t(OVUrlInt64(value)) & 0x542;
        } else if (name == "cp") {
            const int32_t cp = OVUrlInt32(value);
            request.codePage = cp > 0 ? std::optional(uint32_t(cp)) : std::nullopt;
        } else if (name == "display") {
            // Clamped in 64 bits before narrowing, so a huge number gives 6 and not its low bits.
            request.display = int(std::clamp<int64_t>(OVUrlInt64(value), 0, 6));
        } else if (name == "bar") {
            request.bar = OVUrlBool(value);
        } else if (name == "frequency") {
            request.frequency = OVUrlBool(value);
        } else if (name == "ignoreBinary") {
            request.ignoreBinary = OVUrlBool(value);
        } else if (name == "max" || name == "above" || name == "below") {
            const int64_t n = std::max<int64_t>(OVUrlInt64(value), 0);
            (name == "max" ? request.max : name == "above" ? request.above : request.below) = n;
        } else if (name == "ignore") {
            request.ignore = value;
        } else if (name == "separator") {
            request.separator = value;
        } else if (name == "dateMin" || name == "dateMax") {
            // Unlike backup and cp, an unreadable date leaves an earlier one in place.
            if (auto date = OVReadRequestDate(value))
                (name == "dateMin" ? request.dateMin : request.dateMax) = date;
        }
    }
    // "spec=" would otherwise leave an empty pattern in place of the default.
    if (!hasSpec || request.spec.empty())
        request.spec = "*.*";
    if (request.find.empty() || request.folder.empty() || request.folder[0] != '/')
        return std::nullopt;
    return request;
}
