// Fuzzes the reading of tool-call arguments against the published input schemas: whatever
// the reader accepts, the tool's schema allows (read as the MCP client library's validator
// reads it: an integral float is an integer, a position may be a two-element array); a
// refusal is code -32602 with a message; reading is deterministic; arguments that are not
// an object (nor null) are refused.
// Input: one byte choosing the tool, then the arguments as JSON text.

#include "fuzz/fuzz_check.h"

#include "services/mcp_server/args.h"
#include "services/mcp_server/tools.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

namespace args = api::mcp_server::args;
namespace tools = api::mcp_server::tools;
using json = nlohmann::json;

// Declared ahead because it and ObjectAllows call each other: nested members and array elements
// are checked by recursion.
bool Allows(const json& schema, const json& value);

bool HasType(const json& value, const std::string& type)
{
    if (type == "string")
        return value.is_string();
    // A float counts when it equals its own floor, so 3.0 passes and 3.5 does not. The finite test
    // is needed because infinity also equals its floor.
    if (type == "integer")
        return value.is_number_integer() ||
               (value.is_number_float() && std::isfinite(value.get<double>()) &&
                value.get<double>() == std::floor(value.get<double>()));
    if (type == "number")
        return value.is_number();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "null")
        return value.is_null();
    if (type == "array")
        return value.is_array();
    if (type == "object")
        return value.is_object();
    // A type name not handled above matches no value, so it makes the caller's check fail instead
    // of passing unnoticed.
    return false;
}

// Accepts "type" as one name or as an array of names, where one match is enough; a schema without
// it allows every type.
bool TypeAllows(const json& schema, const json& value)
{
    if (!schema.contains("type"))
        return true;
    const json& type = schema["type"];
    if (type.is_string())
        return HasType(value, type.get<std::string>());
    for (const json& one : type) {
        if (HasType(value, one.get<std::string>()))
            return true;
    }
    return false;
}

bool ObjectAllows(const json& schema, const json& value)
{
    const json properties = schema.value("properties", json::object());
    for (const auto& [key, member] : value.items()) {
        if (properties.contains(key)) {
            // The const operator[] must not be given a missing key, so the contains test above has
            // to come first.
            if (!Allows(properties[key], member))
                return false;
        } else if (schema.value("additionalProperties", json(true)) == false) {
            return false;
        }
    }
    // Absent "required" reads as an empty array, so nothing is demanded.
    for (const json& key : schema.value("required", json::array())) {
        if (!value.contains(key.get<std::string>()))
            return false;
    }
    return true;
}

bool Allows(const json& schema, const json& value)
{
    // A matching alternative is not enough by itself: the schema's other keywords are still
    // applied below.
    if (schema.contains("anyOf")) {
        bool any = false;
        for (const json& one : schema["anyOf"])
            any = any || Allows(one, value);
        if (!any)
            return false;
    }
    // A position given as [x, y] reads as {"x": x, "y": y}.
    if (value.is_array() && value.size() == 2 && TypeAllows(schema, json::object()) &&
        schema.value("properties", json::object()).contains("x"))
        return Allows(schema, json{{"x", value[0]}, {"y", value[1]}});
    // Has to follow the position rewrite, since a two-element array would fail the "object" type
    // here. The rewritten value is an object, so that recursion does not repeat.
    if (!TypeAllows(schema, value))
        return false;
    // Equality in the JSON library compares numbers across integer and float, so 1.0 matches a
    // listed 1.
    if (schema.contains("enum")) {
        bool listed = false;
        for (const json& one : schema["enum"])
            listed = listed || one == value;
        if (!listed)
            return false;
    }
    // Both bounds are inclusive: with a minimum of 1, the value 1 passes and 0 does not.
    if (value.is_number()) {
        if (schema.contains("minimum") && value.get<double>() < schema["minimum"].get<double>())
            return false;
        if (schema.contains("maximum") && value.get<double>() > schema["maximum"].get<double>())
            return false;
    }
    if (value.is_array() && schema.contains("items")) {
        for (const json& element : value) {
            if (!Allows(schema["items"], element))
                return false;
        }
    }
    if (value.is_object())
        return ObjectAllows(schema, value);
    // Keywords not tested above are ignored, so they never cause a refusal.
    return true;
}

using Outcome = std::variant<api::McpRequest, args::McpError>;

// The fixed last argument keeps two reads of the same input comparable.
Outcome Read(std::string_view tool, const json& arguments)
{
    return args::parse_args(tool, arguments, "toolcall_0000000000000000000000000a");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto shapes = args::tool_shapes();
    const std::string_view tool = shapes[data[0] % shapes.size()].name;
    // With exceptions turned off, malformed text gives a discarded value; a lone tool byte leaves
    // empty text and ends the same way.
    const json arguments = json::parse(data + 1, data + size, nullptr, false);
    if (arguments.is_discarded())
        return 0;
    const Outcome first = Read(tool, arguments);
    OV_FUZZ_CHECK(first == Read(tool, arguments));
    // A refusal is not compared with the schema, so the reader may be stricter than what is
    // published.
    if (const auto* error = std::get_if<args::McpError>(&first)) {
        OV_FUZZ_CHECK(error->code == args::InvalidParamsCode);
        OV_FUZZ_CHECK(!error->message.empty());
        return 0;
    }
    OV_FUZZ_CHECK(arguments.is_object() || arguments.is_null());
    // The get cannot throw here, because the error alternative has already returned.
    OV_FUZZ_CHECK(std::get<api::McpRequest>(first).kind == shapes[data[0] % shapes.size()].kind);
    // Null arguments are accepted by the reader but skip the schema check, as does a tool that
    // find_tool does not return.
    if (const tools::Tool* published = tools::find_tool(tool); published && arguments.is_object())
        OV_FUZZ_CHECK(Allows(*published->input_schema, arguments));
    return 0;
}
