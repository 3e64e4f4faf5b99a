#include "services/mcp_server/json_release.h"

#include "services/mcp_socket/lines.h"

#include <vector>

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

namespace {

// Builds the value into a root the caller holds, each container placed before its children.
class CHeldReader {
public:
    explicit CHeldReader(json& root) : m_root(root) {}

    bool null() { return Put(json(nullptr)); }
    bool boolean(bool v) { return Put(json(v)); }
    bool number_integer(json::number_integer_t v) { return Put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return Put(json(v)); }
    bool string(json::string_t& v) { return Put(json(std::move(v))); }
    bool binary(json::binary_t& v) { return Put(json(std::move(v))); }
    bool start_object(std::size_t) { return Open(json::value_t::object); }
    bool start_array(std::size_t) { return Open(json::value_t::array); }
    bool key(json::string_t& k)
    {
        json& slot = (*m_open.back())[k];
        release_json(slot);
        slot = nullptr;
        m_slot = &slot;
        return true;
    }
    bool end_object()
    {
        m_open.pop_back();
        return true;
    }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    json& Place(json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return m_root;
        }
        if (m_open.back()->is_array()) {
            json::array_t& array = m_open.back()->get_ref<json::array_t&>();
            array.push_back(std::move(value));
            return array.back();
        }
        *m_slot = std::move(value);
        return *m_slot;
    }
    bool Put(json value)
    {
        Place(std::move(value));
        return true;
    }
    bool Open(json::value_t type)
    {
        // Nested no deeper than a request line may be: deeper text is refused before it is
        // built (the release walks of a deep value cost more with each level).
        if (m_open.size() >= size_t(mcp_socket::MaxJsonDepth))
            return false;
        m_open.push_back(&Place(json(type)));
        return true;
    }

    json& m_root;
    std::vector<json*> m_open;
    json* m_slot = nullptr;
};

} // namespace

bool parse_json_held(std::string_view text, CCallJson& into)
{
    release_json(*into);
    *into = nullptr;
    // The reader takes a NUL character for the end of its input; JSON has none outside an
    // escape.
    if (text.find('\0') != std::string_view::npos)
        return false;
    CHeldReader reader(*into);
    if (json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, /*strict=*/true))
        return true;
    release_json(*into);
    *into = nullptr;
    return false;
}

} // namespace api::mcp_server
