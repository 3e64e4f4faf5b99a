#include "services/mcp_server/json_release.h"

namespace api::mcp_server {

namespace {

using json = nlohmann::json;

// Deeper than any value the server reads (its reader refuses nesting past 128 levels) or the
// tools build: below it, a walk that keeps no stack.
constexpr int RecursionDepth = 256;

bool HoldsContainer(const json& value) noexcept
{
    return (value.is_array() || value.is_object()) && !value.empty();
}

// The first child of `value` that is a container holding anything, or null.
json* FirstFullChild(json& value) noexcept
{
    for (json& child : value)
        if (HoldsContainer(child))
            return &child;
    return nullptr;
}

// Without recursion or memory: again and again, go down from `value` along full containers to
// one whose children are all plain or empty, and clear it; `value` itself is cleared last.
void ReleaseByWalks(json& value) noexcept
{
    for (;;) {
        json* node = &value;
        while (json* deeper = FirstFullChild(*node))
            node = deeper;
        node->clear();
        if (node == &value)
            return;
    }
}

void Release(json& value, int depth) noexcept
{
    if (!HoldsContainer(value))
        return;
    for (json& child : value) {
        if (!HoldsContainer(child))
            continue;
        if (depth < RecursionDepth)
            Release(child, depth + 1);
        else
            ReleaseByWalks(child);
    }
    // Every child is now plain or an empty container: clearing destroys them without memory.
    value.clear();
}

} // namespace

void release_json(nlohmann::json& value) noexcept
{
    Release(value, 0);
}

} // namespace api::mcp_server
