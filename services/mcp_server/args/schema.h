#pragma once
// The JSON Schema (draft 2020-12) of an argument record, generated from its table: nested
// records inline, no definitions, objects with ascending keys.

#include "services/mcp_server/args/record.h"

#include <nlohmann/json.hpp>

namespace api::mcp_server::args {

/// The meta-schema URI written under "$schema" at the root of every input schema.
inline constexpr std::string_view SchemaDialect = "https://json-schema.org/draft/2020-12/schema";

/// The input schema of a record: "type" "object", "additionalProperties" false, the record's
/// "description" when it has one, "properties" and "required" when not empty, and at the
/// root "title" (the record's name) and "$schema".
nlohmann::json record_schema(const ArgRecord& record);

} // namespace api::mcp_server::args
