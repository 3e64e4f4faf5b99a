/*
 * Keeps the status bar's visible items and their order in the user defaults and repairs what it
 * reads. OVStatusItemOrder turns whatever is stored into a full list holding each item once, so
 * callers need no checks of their own. OVSetStatusItems stores both values as given and then calls
 * the single listener, which can read the new state back through the getters.
 */
#include "app/settings/status_items.h"

#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

#include <rapidjson/document.h>

#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr std::string_view BitsKey = "OVStatusShowBits";
constexpr std::string_view OrderKey = "OVStatusOrder";

// The string-table entry of each item's title (item 0 has none).
constexpr std::array<uint32_t, OVStatusItemCount> TitleIds = {
    0, 183, 184, 185, 186, 187, 188, 226, 551, 228, 288, 289, 978, 339, 340, 341, 369, 433, 879, 945, 1168, 1402};

// Built on first use, so it can be reached before other static objects of the program are ready.
std::function<void()>& Listener()
{
    static std::function<void()> listener;
    return listener;
}

// The integer value of a stored element that is a number (fractions truncated), else none.
std::optional<int64_t> NumberOf(const rapidjson::Value& value)
{
    if (value.IsInt64())
        return value.GetInt64();
    // A number above the signed range wraps to a negative one, which the range check in
    // OVStatusItemOrder then refuses.
    if (value.IsUint64())
        return int64_t(value.GetUint64());
    // The bound lies just under 2^63 (about 9.22e18), so the cast cannot overflow. 2.9 gives 2.
    if (value.IsDouble() && std::isfinite(value.GetDouble()) && std::fabs(value.GetDouble()) < 9.2e18)
        return int64_t(value.GetDouble());
    return std::nullopt;
}

}  // namespace

uint32_t OVStatusShowBits()
{
    const std::optional<int64_t> bits = OVUserDefaults::Standard().Int(BitsKey);
    // Keeps the low 32 bits: a stored -1 shows every item.
    return bits ? uint32_t(uint64_t(*bits)) : OVDefaultStatusShowBits;
}

std::vector<int> OVStatusItemOrder()
{
    // Example: a stored [5, 2, 5, 40] gives 5 and 2, skips the repeated 5 and the unknown 40, and
    // then adds 0, 1, 3, 4 and 6 to 21.
    std::vector<int> order;
    std::array<bool, OVStatusItemCount> seen {};
    rapidjson::Document stored;
    if (std::optional<std::string> json = OVUserDefaults::Standard().Json(OrderKey);
        json && !stored.Parse(json->c_str(), json->size()).HasParseError() && stored.IsArray()) {
        for (const rapidjson::Value& element : stored.GetArray()) {
            const std::optional<int64_t> number = NumberOf(element);
            // Taken as unsigned, -1 is far above 21.
            if (!number || uint64_t(*number) >= uint64_t(OVStatusItemCount) || seen[size_t(*number)])
                continue;
            seen[size_t(*number)] = true;
            order.push_back(int(*number));
        }
    }
    for (int item = 0; item < OVStatusItemCount; ++item)
        if (!seen[size_t(item)])
            order.push_back(item);
    return order;
}

void OVSetStatusItems(uint32_t bits, const std::vector<int64_t>& order)
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    defaults.SetInt(BitsKey, int64_t(bits));
    defaults.SetInts(OrderKey, order);
    // Comes after both values are stored, so the listener does not see new bits with an old order.
    if (Listener())
        Listener()();
}

std::string OVStatusItemTitle(int item)
{
    // The range test also guards the index into TitleIds.
    if (!OVStatusItemAvailable(item) || item == 0)
        return {};
    return OVResourceString(TitleIds[size_t(item)]);
}

bool OVStatusItemAvailable(int item)
{
    return item >= 0 && item < OVStatusItemCount;
}

void OVSetStatusItemsListener(std::function<void()> listener)
{
    Listener() = std::move(listener);
}
