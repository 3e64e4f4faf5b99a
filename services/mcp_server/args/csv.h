#pragma once
// The argument record of SetCsvMode and the hand-written schema of its mode property.

#include "services/mcp_server/args/record.h"

namespace api::mcp_server::args::csv {

extern const ArgRecord SetCsvModeArgsSchema;

/// The schema of "mode": its description and an anyOf of the four keywords and any string.
nlohmann::json set_csv_mode_schema();

} // namespace api::mcp_server::args::csv
