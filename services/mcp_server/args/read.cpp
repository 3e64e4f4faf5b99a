// The argument records of the read tools. Descriptions are published to MCP clients as they
// stand; the key order is the declaration order that errors and "required" use.

#include "services/mcp_server/args/read.h"

namespace api::mcp_server::args::read {

namespace {

// Both keys land straight in a PositionCpp, so the target handed to these landers must be one and
// not an McpRequest. Neither field has a default, which makes x and y both required within the
// nested object. The coordinate form is published without a minimum, so only the descriptions tell
// a client where the range begins. A line of one tab and one character outside the Basic
// Multilingual Plane has its end at x = 1 + 2 + 1 = 4.
constexpr ArgField FindPositionFields[] = {
    CoordinateField("x",
                    "The column, counting from 1 in UTF-16 code units from the start of the\n"
                    "logical line: a tab is one, a character outside the Basic Multilingual\n"
                    "Plane is two. The line length plus one is the end of the line.",
                    &Land<&PositionCpp::x>),
    CoordinateField("y", "The logical line, counting from 1. A filter view does not renumber it.",
                    &Land<&PositionCpp::y>),
};

} // namespace

// The extern declaration in read.h gives this constexpr object external linkage, which it would
// not have otherwise. FindFields keeps its address as the shape of startFrom. In the published
// schema of Find, the description of startFrom takes the place of the one given here.
constexpr ArgRecord FindPositionSchema{
    "FindPositionSchema",
    "A 1-based document position to resume a page of matches from, in the units\n"
    "of `SetCaretPos`. Its own type rather than `SetCaretPos`'s so this tool's\n"
    "clamping and error contract is documented here, where a client reads it.",
    FindPositionFields,
};

namespace {

// Only findString ends up in "required": the flags carry defaults and the other keys are of
// optional kinds. startFrom publishes no default, while filepath and maxMatches publish null. The
// limit of 1000 stands in the description alone, as the count form has a minimum but no maximum.
// getTotalCount lands inverted: true, also its default, stores skip_totals = false, and false
// stores true.
constexpr ArgField FindFields[] = {
    TargetDocumentField(OV_ARG_LAND(find, filepath)),
    TextField("findString", "The text to find.", OV_ARG_LAND(find, find_string)),
    FlagField("FLAG_FIND_CASE", "Matches case.", OV_ARG_LAND(find, flag_find_case)),
    FlagField("FLAG_FIND_EXTRACT", "Extracts the matches into a new document.", OV_ARG_LAND(find, flag_find_extract)),
    FlagField("FLAG_FIND_FUZZY", "Treats the search string as a fuzzy pattern.", OV_ARG_LAND(find, flag_find_fuzzy)),
    FlagField("FLAG_FIND_NO_OVERLAP", "Does not find overlapping matches.", OV_ARG_LAND(find, flag_find_no_overlap)),
    FlagField("FLAG_FIND_ONLY_WORD", "Matches whole words only.", OV_ARG_LAND(find, flag_find_only_word)),
    FlagField("FLAG_FIND_REG_EXP", "Treats the search string as a regular expression.",
              OV_ARG_LAND(find, flag_find_reg_exp)),
    FlagField("FLAG_FIND_SELECT_ALL", "Selects all the matches.", OV_ARG_LAND(find, flag_find_select_all)),
    FlagField("FLAG_FIND_SEL_ONLY", "Searches only in the selection.", OV_ARG_LAND(find, flag_find_sel_only)),
    OptionalPositionField("startFrom",
                          "The position to resume from: `startNextFrom` of the previous page. 1-based\n"
                          "x and y, as `SetCaretPos`: x counts UTF-16 code units in the logical line,\n"
                          "y the logical line. Absent starts at the beginning. Valid only while the\n"
                          "document and the search are unchanged. A value below 1 or beyond the\n"
                          "coordinate range is out of range; a y past the last line and an x past\n"
                          "its line are clamped.",
                          FindPositionSchema, OV_ARG_LAND(find, start_from)),
    OptionalCountField("maxMatches",
                       "The most matches the page returns, from 0 to 1000. Absent means 1000, the\n"
                       "maximum. 0 returns no matches, for the totals alone: the page is empty,\n"
                       "hasMore is false and there is no startNextFrom.",
                       OV_ARG_LAND(find, max_matches)),
    FlagField("getTotalCount",
              "Whether to compute the whole-document totals; true by default. When\n"
              "false, the result omits matchCount and matchedLines.",
              OV_ARG_LAND_NOT(find, skip_totals), true),
};

constexpr ArgField GetLinesRangeFields[] = {
    TargetDocumentField(OV_ARG_LAND(get_lines_range, filepath)),
    CountField("startLine", "The first line to read, counting from 0.", OV_ARG_LAND(get_lines_range, start_line)),
    OptionalCountField("endLine", "The line to stop at, not included; the end of the document when absent.",
                       OV_ARG_LAND(get_lines_range, end_line)),
    OptionalCountField("maxChars",
                       "The most text to return, in UTF-16 code units. Absent and 0 both mean\n"
                       "10240; the maximum is 1000000.",
                       OV_ARG_LAND(get_lines_range, max_chars)),
    OptionalCountField("startChar",
                       "The offset in startLine to start from, in UTF-16 code units; the line\n"
                       "break is not counted. Absent and 0 read the whole line. Pass the\n"
                       "endChar of the previous result with startLine set to that result's\n"
                       "endLine to continue a line maxChars cut. A value inside a surrogate\n"
                       "pair moves back one unit; a value at or past the line's end reads\n"
                       "nothing from that line and continues with the next.",
                       OV_ARG_LAND(get_lines_range, start_char)),
};

// The single key is optional, so the schema has no "required" and an empty object is a valid
// argument.
constexpr ArgField GetLinesCountFields[] = {
    TargetDocumentField(OV_ARG_LAND(get_lines_count, filepath)),
};

// The same shape as the table above, yet it can't be shared: the lander is bound at compile time
// to one record of McpRequest, and the other table would write the path into get_lines_count.
constexpr ArgField GetDocumentInfoFields[] = {
    TargetDocumentField(OV_ARG_LAND(get_document_info, filepath)),
};

} // namespace

// The record holds a span over FindFields, which takes its length from the array, so a new row
// there needs no change here.
constexpr ArgRecord FindArgsSchema{
    "FindArgsSchema",
    "The arguments of `Find`, as the tool's `inputSchema` publishes them.\n\n"
    "The key names are the ones the editor's Find runner decodes. They are not\n"
    "camelCase, so no rule that renames every key at once may produce them.",
    FindFields,
};

constexpr ArgRecord GetLinesRangeArgsSchema{
    "GetLinesRangeArgsSchema",
    "The arguments of `GetLinesRange`, as the tool's `inputSchema` publishes them.\n\n"
    "The key names are already camelCase, unlike `Find`'s flags, but they are\n"
    "written per field all the same: the contract is read from this file rather\n"
    "than inferred from a container attribute.",
    GetLinesRangeFields,
};

constexpr ArgRecord GetLinesCountArgsSchema{
    "GetLinesCountArgsSchema",
    "The arguments of `GetLinesCount`, as the tool's `inputSchema` publishes them.",
    GetLinesCountFields,
};

constexpr ArgRecord GetDocumentInfoArgsSchema{
    "GetDocumentInfoArgsSchema",
    "The arguments of `GetDocumentInfo`, as the tool's `inputSchema` publishes them.",
    GetDocumentInfoFields,
};

// With an empty field span the schema stops after its type, "additionalProperties" and
// description. As additional properties are false, an object with any key at all fails the schema.
constexpr ArgRecord EmptyArgsSchema{
    "EmptyArgsSchema",
    "The arguments of a tool that takes none: an empty object, and nothing else.",
    {},
};

} // namespace api::mcp_server::args::read
