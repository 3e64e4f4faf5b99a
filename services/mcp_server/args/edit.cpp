// The argument records of the edit tools. Descriptions are published to MCP clients as they
// stand; the key order is the declaration order that errors and "required" use.

#include "services/mcp_server/args/edit.h"

namespace api::mcp_server::args::edit {

namespace {

// Constant tables that tell the argument reader which keys an edit tool takes, what to publish
// about them and where each value lands. A row pairs a JSON key and its description with a lander,
// the function that stores the value in the request. A row array is gathered into an ArgRecord,
// and the two position records are in turn nested as the "position" value of SetCaretPos and
// SelectCell. Nothing runs or changes here; the limits told in descriptions are text for the
// client.
constexpr ArgField OverwriteFields[] = {
    TextField("string",
              "The text to write. Line breaks are converted to the document's newline\n"
              "style.",
              OV_ARG_LAND(overwrite, string)),
};

// Key and lander are paired by hand, and the flag rows are all built alike, so a lander naming
// another flag's member would still compile: check both when copying a row. The two "SEL_ONLY"
// flags land separately, one for where to search and one for where to replace.
constexpr ArgField ReplaceFields[] = {
    TargetDocumentField(OV_ARG_LAND(replace, filepath)),
    TextField("findString", "The text to find. An empty string is an error.", OV_ARG_LAND(replace, find_string)),
    TextField("replaceString",
              "The text to replace each match with. With FLAG_FIND_REG_EXP, `$1` and the\n"
              "other group references are expanded.",
              OV_ARG_LAND(replace, replace_string)),
    FlagField("FLAG_FIND_CASE", "Matches case. Without it, matching is case-insensitive.",
              OV_ARG_LAND(replace, flag_find_case)),
    FlagField("FLAG_FIND_EXTRACT", "Sends the matches to a new document instead of replacing them.",
              OV_ARG_LAND(replace, flag_find_extract)),
    FlagField("FLAG_FIND_FUZZY", "Treats the search string as a fuzzy pattern.", OV_ARG_LAND(replace, flag_find_fuzzy)),
    FlagField("FLAG_FIND_NO_OVERLAP", "Does not find overlapping matches.", OV_ARG_LAND(replace, flag_find_no_overlap)),
    FlagField("FLAG_FIND_ONLY_WORD", "Matches whole words only.", OV_ARG_LAND(replace, flag_find_only_word)),
    FlagField("FLAG_FIND_REG_EXP", "Treats the search string as a regular expression.",
              OV_ARG_LAND(replace, flag_find_reg_exp)),
    FlagField("FLAG_FIND_SELECT_ALL", "Selects all the matches.", OV_ARG_LAND(replace, flag_find_select_all)),
    FlagField("FLAG_FIND_SEL_ONLY", "Searches only in the selection.", OV_ARG_LAND(replace, flag_find_sel_only)),
    FlagField("FLAG_REPLACE_ALL",
              "Replaces every match rather than stopping at the first; without it, only\n"
              "the next match is replaced.",
              OV_ARG_LAND(replace, flag_replace_all)),
    FlagField("FLAG_REPLACE_SEL_ONLY", "Replaces only in the selection.", OV_ARG_LAND(replace, flag_replace_sel_only)),
};

// Unlike findString in Replace, an empty string is a meaningful value here: it clears the
// document, so it must not be treated as a missing key.
constexpr ArgField ReplaceDocumentTextFields[] = {
    TargetDocumentField(OV_ARG_LAND(replace_document_text, filepath)),
    TextField("string",
              "The text that replaces the whole document. Line breaks are converted to the\n"
              "document's newline style, and an empty string leaves an empty document.",
              OV_ARG_LAND(replace_document_text, string)),
};

// Columns count UTF-16 code units, not visible characters. In a line made of "a", one emoji
// outside the BMP and "b", the emoji takes columns 2 and 3, so "b" is at x = 4.
constexpr ArgField CaretPositionFields[] = {
    CoordinateField("x",
                    "The column, counting from 1: the number of UTF-16 code units from the\n"
                    "start of the logical line. A tab is one code unit, and a character\n"
                    "outside the BMP is two. A value past the end of the line is clamped.",
                    &Land<&PositionCpp::x>),
    CoordinateField("y",
                    "The logical line, counting from 1. A value past the last line is\n"
                    "clamped to the last line.",
                    &Land<&PositionCpp::y>),
};

// Lands in the same PositionCpp members as the caret rows, so the unit is not kept in the value.
// On the line "aa,bb,cc", x = 2 means the cell "bb" here but the second "a" as a caret column.
constexpr ArgField CellPositionFields[] = {
    CoordinateField("x",
                    "The cell column, counting from 1: a delimiter-separated field. A value\n"
                    "past the last cell of the line is clamped to the last cell.",
                    &Land<&PositionCpp::x>),
    CoordinateField("y",
                    "The logical line, counting from 1. In a CSV whose cells may contain line\n"
                    "breaks, this is the logical line, not the record row. A value past the\n"
                    "last line is clamped to the last line.",
                    &Land<&PositionCpp::y>),
};

} // namespace

// The extern declaration in edit.h gives this constexpr object external linkage; without it a
// namespace-scope constant would be private to this source file. The record therefore has to stay
// outside the unnamed namespace, unlike its row array.
constexpr ArgRecord OverwriteArgsSchema{
    "OverwriteArgsSchema",
    "The arguments of `Overwrite`, as the tool's `inputSchema` publishes them.",
    OverwriteFields,
};

constexpr ArgRecord ReplaceArgsSchema{
    "ReplaceArgsSchema",
    "The arguments of `Replace`, as the tool's `inputSchema` publishes them.",
    ReplaceFields,
};

// The line break inside the description is part of the string, so rewrapping the literal changes
// the text.
constexpr ArgRecord ReplaceDocumentTextArgsSchema{
    "ReplaceDocumentTextArgsSchema",
    "The arguments of `ReplaceDocumentText`, as the tool's `inputSchema` publishes\nthem.",
    ReplaceDocumentTextFields,
};

constexpr ArgRecord CaretPositionSchema{
    "CaretPositionSchema",
    "A 1-based caret position, in the units of `SetCaretPos`.",
    CaretPositionFields,
};

constexpr ArgRecord CellPositionSchema{
    "CellPositionSchema",
    "A 1-based cell, in the units of `SelectCell`.",
    CellPositionFields,
};

namespace {

// Too low and too high are described differently: x = 0 is an error, while x = 500 on a
// ten-character line is clamped to its end. With the caret at column 5 and no selection, "extend"
// to column 9 selects from 5 to 9.
constexpr ArgField SetCaretPosFields[] = {
    PositionField("position",
                  "Where to put the caret. A position below 1 or beyond the coordinate range\n"
                  "is an error.",
                  CaretPositionSchema, OV_ARG_LAND(set_caret_pos, position)),
    FlagField("extend",
              "Extends the selection from the anchor to the position instead of\n"
              "collapsing it there; the anchor is the old caret when nothing is selected.",
              OV_ARG_LAND(set_caret_pos, extend)),
};

// The landers name the set_caret_pos members, as those of SetCaretPos do, so a change to those
// members affects both tools. The difference lies in the nested record, which gives the position
// in cells.
constexpr ArgField SelectCellFields[] = {
    PositionField("position",
                  "The cell to select. A position below 1 or beyond the coordinate range is\n"
                  "an error.",
                  CellPositionSchema, OV_ARG_LAND(set_caret_pos, position)),
    FlagField("extend",
              "Extends the cell selection from the anchor to the position instead of\n"
              "collapsing it there.",
              OV_ARG_LAND(set_caret_pos, extend)),
};

} // namespace

// A matching call carries a nested object, such as {"position": {"x": 4, "y": 1}, "extend": true}.
constexpr ArgRecord SetCaretPosArgsSchema{
    "SetCaretPosArgsSchema",
    "The arguments of `SetCaretPos`, as the tool's `inputSchema` publishes them.",
    SetCaretPosFields,
};

constexpr ArgRecord SelectCellArgsSchema{
    "SelectCellArgsSchema",
    "The arguments of `SelectCell`, as the tool's `inputSchema` publishes them.",
    SelectCellFields,
};

} // namespace api::mcp_server::args::edit
