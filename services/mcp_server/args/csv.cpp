// The argument record of SetCsvMode. The mode is any string; the schema lists the keywords
// first so that clients can offer them.

#include "services/mcp_server/args/csv.h"

namespace api::mcp_server::args::csv {

nlohmann::json set_csv_mode_schema()
{
    return {
        {"description",
         "The mode to switch the document to: \"normal\", or the keywords \"csv\", \"tsv\" and \"dsv\", which "
         "select the first three formats in the list like the toolbar buttons do; or the name a format is listed "
         "under in Customize > CSV Formats, such as \"Comma-separated\". A format's shorter toolbar title is "
         "accepted too, and matching ignores case and surrounding spaces."},
        {"anyOf",
         nlohmann::json::array({
             {{"type", "string"}, {"enum", {"normal", "csv", "tsv", "dsv"}}},
             {{"type", "string"}},
         })},
    };
}

namespace {

constexpr ArgField SetCsvModeFields[] = {
    TargetDocumentField(OV_ARG_LAND(set_csv_mode, filepath)),
    {"mode", ValueKind::Text, {}, FieldDefault::None, nullptr, OV_ARG_LAND(set_csv_mode, mode), &set_csv_mode_schema},
};

} // namespace

constexpr ArgRecord SetCsvModeArgsSchema{
    "SetCsvModeArgsSchema",
    "The arguments of `SetCsvMode`, as the tool's `inputSchema` publishes them.",
    SetCsvModeFields,
};

} // namespace api::mcp_server::args::csv
