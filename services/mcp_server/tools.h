#pragma once
// The tool catalogue: the tools the MCP server publishes, each with its description, its
// generated input schema (with "timeoutSeconds") and four annotation hints.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace api::mcp_server::tools {

struct ToolAnnotations {
    bool read_only_hint = false;
    bool destructive_hint = false;
    bool idempotent_hint = false;
    bool open_world_hint = false;
};

/// One tool entry. The input schema is immutable and shared by every answer that carries it.
struct Tool {
    std::string_view name;
    std::string_view description;
    std::shared_ptr<const nlohmann::json> input_schema;
    ToolAnnotations annotations;
};

/// The default "timeoutSeconds" of a tool: 600 for "RunMacro", 60 for the others.
uint32_t default_timeout_seconds(std::string_view name) noexcept;

/// The 19 entries of the catalogue in published order (with "FindInFiles"), each with its
/// record's generated schema and without "timeoutSeconds".
std::vector<Tool> build_tools();

/// A copy of the schema with the "timeoutSeconds" property (0 to 86400, the given default)
/// added under "properties", which is made when absent; "required" is left as it is. The
/// given schema is not changed.
std::shared_ptr<const nlohmann::json> with_timeout_seconds(const std::shared_ptr<const nlohmann::json>& schema,
                                                           uint32_t defaultSeconds);

/// False for "FindInFiles" (byte for byte), true for every other name.
bool published_on_this_platform(std::string_view name) noexcept;

/// The published list (18 entries), built once on first use under a once-guard and then read
/// by every thread without a lock.
const std::vector<Tool>& TOOLS();

/// The published entry of that name (byte for byte), or null.
const Tool* find_tool(std::string_view name) noexcept;

/// One entry as tools/list writes it: "annotations", "description", "inputSchema", "name".
nlohmann::json tool_to_json(const Tool& tool);

/// The compact text of the whole "tools" array of a tools/list answer, made once with
/// TOOLS; the protocol layer splices it into each answer.
const std::string& tools_array_text();

} // namespace api::mcp_server::tools
