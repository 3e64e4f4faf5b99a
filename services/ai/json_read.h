#pragma once
// Strict JSON reading of the AI records on nlohmann-json: one value per body, listed keys read
// by the record's field table, a listed key given twice or a required key missing refused, and
// errors that name the expected record ("struct GoogleFile") and where the problem lies.

#include "services/ai/record_table.h"
#include "services/ffi/json_text.h"
#include "services/ffi/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace api::ai {

using Json = nlohmann::json;

/// Parses one JSON value (whitespace only around it). A key given twice in one object keeps
/// its first value and is noted, so that a reader listing the key refuses the object
/// (HasDuplicate). Fails with the parser's message, which has line and column.
Result<Json> ParseJson(std::string_view text);

/// A request body (plain or ordered JSON) as compact JSON; fails with "failed to serialize
/// request: a name or text is not valid UTF-8" for a text the writer refuses (a prompt or a file
/// name is bytes on this system), never throwing out of a coroutine.
template <class TJson>
Result<std::string> WriteRequestJson(const TJson& body)
{
    Result<std::string> text = WriteJsonText(body);
    if (!text.has_value())
        return Error("failed to serialize request", text.error());
    return text;
}

/// Where a read is and what went wrong. The path is kept as steps and written out only for
/// an error, where it reads like "models[1].name".
struct CReadState {
    struct CStep {
        const char* key = nullptr;  ///< null: an array index
        size_t index = 0;
    };
    std::vector<CStep> path;
    std::string error;

    /// Records `message` with the path (" at <path>" when there is one); always false.
    bool Fail(std::string message);
};

/// True when `object` holds `key` more than once (ParseJson noted it).
bool HasDuplicate(const Json& object, const char* key);

/// The JSON kind of a value as the messages name it ("null", "a string", "a sequence" ...).
std::string_view JsonKindName(const Json& value);

bool ReadValue(const Json& value, std::string& out, CReadState& state);
bool ReadValue(const Json& value, bool& out, CReadState& state);
bool ReadValue(const Json& value, uint32_t& out, CReadState& state);
bool ReadValue(const Json& value, uint64_t& out, CReadState& state);
template <class T>
bool ReadValue(const Json& value, std::vector<T>& out, CReadState& state);
template <class T>
bool ReadValue(const Json& value, std::optional<T>& out, CReadState& state);
template <TableRecord T>
bool ReadValue(const Json& value, T& out, CReadState& state);

template <class T>
bool ReadValue(const Json& value, std::vector<T>& out, CReadState& state)
{
    if (!value.is_array())
        return state.Fail("invalid type: " + std::string(JsonKindName(value)) + ", expected a sequence");
    out.clear();
    out.reserve(value.size());
    state.path.push_back({});
    for (size_t i = 0; i < value.size(); ++i) {
        state.path.back().index = i;
        T item{};
        if (!ReadValue(value[i], item, state))
            return false;
        out.push_back(std::move(item));
    }
    state.path.pop_back();
    return true;
}

/// null reads as nothing; any other value as T.
template <class T>
bool ReadValue(const Json& value, std::optional<T>& out, CReadState& state)
{
    if (value.is_null()) {
        out.reset();
        return true;
    }
    T item{};
    if (!ReadValue(value, item, state))
        return false;
    out = std::move(item);
    return true;
}

template <TableRecord T>
bool ReadValue(const Json& value, T& out, CReadState& state)
{
    if (!value.is_object())
        return state.Fail("invalid type: " + std::string(JsonKindName(value)) + ", expected struct " +
                          std::string(T::RecordName));
    auto readRow = [&](const auto& row) {
        if (!row.key)
            return true;
        if (HasDuplicate(value, row.key))
            return state.Fail("duplicate field `" + std::string(row.key) + "`");
        const auto it = value.find(row.key);
        if (it == value.end())
            return !row.bRequired || state.Fail("missing field `" + std::string(row.key) + "`");
        state.path.push_back({row.key, 0});
        if (!ReadValue(*it, out.*row.member, state))
            return false;
        state.path.pop_back();
        return true;
    };
    return std::apply([&](const auto&... row) { return (readRow(row) && ...); }, T::Fields());
}

/// Reads a parsed value into T; the error is the reader's message.
template <class T>
Result<T> FromJson(const Json& value)
{
    CReadState state;
    T out{};
    if (!ReadValue(value, out, state))
        return Error(std::move(state.error));
    return out;
}

/// Parses `text` and reads it into T.
template <class T>
Result<T> ReadJson(std::string_view text)
{
    Result<Json> parsed = ParseJson(text);
    if (!parsed.has_value())
        return parsed.error();
    return FromJson<T>(parsed.value());
}

} // namespace api::ai
