#pragma once
// JSON values whose destruction allocates nothing.
//
// The JSON library's destructor of an object or an array that holds anything first moves the
// children onto a stack it allocates (so that a deep value needs no deep recursion), and an
// allocation failing there, inside a destructor, ends the process. A value built or read for
// one call, on a road where memory may run out, is emptied first by `release_json`: each
// container is cleared once its children are plain values or empty containers, whose
// destruction allocates nothing. `CCallJson` holds such a value and empties it when it goes,
// also while an exception for the memory that ran out unwinds past it.

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

namespace api::mcp_server {

/// Empties every array and object inside `value`, the innermost first, and `value` itself;
/// allocates nothing. A plain value (a text, a number, a flag, null) is left as it is.
void release_json(nlohmann::json& value) noexcept;

/// A JSON value owned for one call; its destruction allocates nothing.
class CCallJson {
public:
    CCallJson() = default;
    explicit CCallJson(nlohmann::json value) noexcept : m_value(std::move(value)) {}
    ~CCallJson() { release_json(m_value); }
    CCallJson(const CCallJson&) = delete;
    CCallJson& operator=(const CCallJson&) = delete;
    CCallJson(CCallJson&& other) noexcept : m_value(std::move(other.m_value)) {}
    CCallJson& operator=(CCallJson&& other) noexcept
    {
        release_json(m_value);
        m_value = std::move(other.m_value);
        return *this;
    }

    nlohmann::json& operator*() noexcept { return m_value; }
    const nlohmann::json& operator*() const noexcept { return m_value; }
    nlohmann::json* operator->() noexcept { return &m_value; }
    const nlohmann::json* operator->() const noexcept { return &m_value; }

private:
    nlohmann::json m_value;
};

/// Reads `text` as one JSON value into `into` (emptied first), building it in place, so that a
/// value cut short by memory running out goes without allocating; a key given twice keeps its
/// last value, as the library's own reader does. False (and `into` null) when the text is no
/// JSON (a NUL character in it too) or nests arrays and objects deeper than a request line
/// may (mcp_socket::MaxJsonDepth levels). Throws std::bad_alloc when memory runs out, `into`
/// then holding what was read.
bool parse_json_held(std::string_view text, CCallJson& into);

} // namespace api::mcp_server
