#pragma once
// Strict JSON reading of the AI records on nlohmann-json: one value per body, listed keys read
// by the record's field table, a listed key given twice or a required key missing refused, and
// errors that name the expected record ("struct GoogleFile") and where the problem lies.

#include "services/ai/record_table.h"
#include "services/ffi/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace api::ai {

using Json = nlohmann::json;

/// Parses one JSON value (whitespace only around it). A key given twice in one object keeps
/// its first value; the later ones are kept under DuplicateKey(key) so that a reader listing
/// the key refuses the object. Fails with the parser's message, which has line and column.
Result<Json> ParseJson(std::string_view text);

/// The marker entry of a key seen more than once in one object.
std::string DuplicateKey(std::string_view key);

/// Where a read is and what went wrong; the path reads like "models[1].name".
struct CReadState {
    std::string path;
    std::string error;

    /// Records `message` with the path (" at <path>" when there is one); always false.
    bool Fail(std::string message);
};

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
    const std::string base = state.path;
    for (size_t i = 0; i < value.size(); ++i) {
        state.path = base + "[" + std::to_string(i) + "]";
        T item{};
        if (!ReadValue(value[i], item, state))
            return false;
        out.push_back(std::move(item));
    }
    state.path = base;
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
    const std::string base = state.path;
    auto readRow = [&](const auto& row) {
        if (!row.key)
            return true;
        state.path = base;
        if (value.contains(DuplicateKey(row.key)))
            return state.Fail("duplicate field `" + std::string(row.key) + "`");
        const auto it = value.find(row.key);
        if (it == value.end()) {
            if (row.bRequired)
                return state.Fail("missing field `" + std::string(row.key) + "`");
            return true;
        }
        state.path = base.empty() ? std::string(row.key) : base + "." + row.key;
        return ReadValue(*it, out.*row.member, state);
    };
    const bool bOk = std::apply([&](const auto&... row) { return (readRow(row) && ...); }, T::Fields());
    if (bOk)
        state.path = base;
    return bOk;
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
