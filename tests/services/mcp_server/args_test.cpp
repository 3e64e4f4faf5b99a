// Strict argument reading: one table of calls with the exact error or the filled request,
// the agreement of the reader's keys with the published schemas, and the blank-text test of
// the macro sources.

#include "services/mcp_server/args.h"
#include "services/mcp_server/tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using api::McpRequest;
using api::McpToolKind;
using nlohmann::json;
namespace args = api::mcp_server::args;
namespace tools = api::mcp_server::tools;

// Passed with each call; the expected request must carry it unchanged as its id.
const std::string Id = "toolcall_0123456789abcdefghijklmnop";
// One text serves every refused call timeout, whether the value has the wrong type or is out of
// range. It has no "invalid arguments: " prefix, because the timeout is checked apart from the
// tool's own fields.
const std::string Timeout = "timeoutSeconds must be a whole number of seconds from 0 (the default) to 86400";
// The order is part of the expected message. It is not alphabetical, so a field moved in the
// reader's list has to move here as well.
const std::string FindKeys =
    "one of `filepath`, `findString`, `FLAG_FIND_CASE`, `FLAG_FIND_EXTRACT`, `FLAG_FIND_FUZZY`, "
    "`FLAG_FIND_NO_OVERLAP`, `FLAG_FIND_ONLY_WORD`, `FLAG_FIND_REG_EXP`, `FLAG_FIND_SELECT_ALL`, "
    "`FLAG_FIND_SEL_ONLY`, `startFrom`, `maxMatches`, `getTotalCount`";
// Presence decides, not content: a blank macroScriptPath next to an inlineScript still gets this
// message, while a null path counts as absent and the script is read.
const std::string ExactlyOne = "exactly one of macroScriptPath and inlineScript is required";

// Marks errors found while reading the fields. Checks on a record that has been read, such as the
// maxMatches limit, give their message without this prefix.
std::string Bad(const std::string& reading) { return "invalid arguments: " + reading; }

// A row with an error uses neither kind nor fill. A row without one must produce a default request
// plus id, kind and whatever fill sets, so a field the reader fills unexpectedly also fails the
// row.
struct CArgsCase {
    std::string name;
    std::string tool;
    // "-" and "null" are different inputs: the first passes an empty optional, the second an
    // optional that holds JSON null. The rows show that Find answers both with the same missing
    // field.
    std::string arguments;  // JSON text; "-" for a call without arguments
    std::string error;      // the exact message; empty when the call is read
    McpToolKind kind = McpToolKind::Find;
    std::function<void(McpRequest&)> fill = {};  // the expected fields beyond id and kind
};

// The arguments of a RunMacro call with an inline script of that many bytes of one character.
std::string InlineScript(size_t bytes, char c)
{
    // The character goes into the JSON text unescaped, so it must not be a quote, a backslash or a
    // control character. The rows use it on both sides of the limit: 1048576 bytes are read and
    // 1048577 are refused. With 1048577 spaces the message is about the size, so the size is
    // checked before the blank test.
    return "{\"inlineScript\":\"" + std::string(bytes, c) + "\"}";
}

// The rows also fix which problem is reported when a call has several. A bad timeoutSeconds wins
// over an unknown tool name and over unknown keys. Within the record, keys are taken in byte
// order, so with "zz" and "FLAG_FIND_CASE" both wrong the flag is reported, as 'F' sorts before
// 'z'. A missing field is reported only after the keys that are present: {"zz":1} for Find gives
// the unknown field, not the missing findString.
std::vector<CArgsCase> Cases()
{
    using K = McpToolKind;
    // The lambda keeps the bare pointer, so it must be given a string literal, which outlives the
    // returned table.
    auto findString = [](const char* text) { return [text](McpRequest& r) { r.find.find_string = text; }; };
    return {
        // No arguments at all, an empty object and JSON null read alike.
        {"none_get_sel_text", "GetSelText", "-", "", K::GetSelText},
        {"none_get_lines_count", "GetLinesCount", "-", "", K::GetLinesCount},
        {"none_find", "Find", "-", Bad("missing field `findString`")},
        {"empty_get_sel_text", "GetSelText", "{}", "", K::GetSelText},
        {"empty_get_lines_count", "GetLinesCount", "{}", "", K::GetLinesCount},
        {"empty_find", "Find", "{}", Bad("missing field `findString`")},
        {"null_arguments_find", "Find", "null", Bad("missing field `findString`")},
        // Arguments that are not an object name the record.
        {"array_arguments", "Find", "[\"a\"]", Bad("invalid type: sequence, expected struct FindArgsSchema")},
        {"string_arguments", "SetCaretPos", "\"x\"",
         Bad("invalid type: string \"x\", expected struct SetCaretPosArgsSchema")},
        {"number_arguments", "GetSelText", "5", Bad("invalid type: integer `5`, expected struct EmptyArgsSchema")},

        // The call timeout, taken out before the shape sees the arguments.
        {"timeout_0", "GetSelText", "{\"timeoutSeconds\":0}", "", K::GetSelText},
        {"timeout_day", "Find", "{\"findString\":\"a\",\"timeoutSeconds\":86400}", "", K::Find,
         [](McpRequest& r) {
             // The largest accepted call timeout; 86401 is refused. It lands in the request itself
             // and not in the find record. Delay is the exception: its timeoutSeconds is a field
             // of its own record, is required there and may go up to 4294967295.
             r.timeout_seconds = 86400;
             r.find.find_string = "a";
         }},
        {"timeout_5_no_fields", "GetSelText", "{\"timeoutSeconds\":5}", "", K::GetSelText,
         [](McpRequest& r) { r.timeout_seconds = 5; }},
        {"timeout_above_day", "GetSelText", "{\"timeoutSeconds\":86401}", Timeout},
        {"timeout_negative", "GetSelText", "{\"timeoutSeconds\":-1}", Timeout},
        {"timeout_float", "GetSelText", "{\"timeoutSeconds\":30.0}", Timeout},
        {"timeout_string", "GetSelText", "{\"timeoutSeconds\":\"30\"}", Timeout},
        {"timeout_null", "GetSelText", "{\"timeoutSeconds\":null}", Timeout},
        {"timeout_bool", "GetSelText", "{\"timeoutSeconds\":true}", Timeout},
        {"timeout_huge", "GetSelText", "{\"timeoutSeconds\":18446744073709551616}", Timeout},
        {"timeout_before_name", "NoSuchTool", "{\"timeoutSeconds\":-1}", Timeout},
        {"timeout_before_unknown_key", "GetSelText", "{\"a\":1,\"timeoutSeconds\":-1}", Timeout},

        // Names, byte for byte.
        {"unknown_name", "find", "{}", "unknown tool: find"},
        {"unknown_name_kept_as_sent", "Get Text\xC3\xA9", "-", "unknown tool: Get Text\xC3\xA9"},

        // Delay's own timeoutSeconds.
        {"delay_own_timeout", "Delay", "{\"timeoutSeconds\":100000}", "", K::Delay,
         [](McpRequest& r) { r.delay.timeout_seconds = 100000; }},
        {"delay_missing", "Delay", "{}", Bad("missing field `timeoutSeconds`")},
        {"delay_u32_max", "Delay", "{\"timeoutSeconds\":4294967295}", "", K::Delay,
         [](McpRequest& r) { r.delay.timeout_seconds = 4294967295u; }},
        {"delay_above_u32", "Delay", "{\"timeoutSeconds\":4294967296}",
         Bad("invalid value: integer `4294967296`, expected u32")},
        {"delay_negative", "Delay", "{\"timeoutSeconds\":-1}", Bad("invalid value: integer `-1`, expected u32")},

        // Unknown keys and their lists.
        {"no_fields", "GetSelText", "{\"x\":1}", Bad("unknown field `x`, there are no fields")},
        {"one_field", "Overwrite", "{\"x\":1}", Bad("unknown field `x`, expected `string`")},
        {"three_fields", "Echo", "{\"zz\":1}", Bad("unknown field `zz`, expected one of `filepath`, `message`, `count`")},
        {"lower_case_flag", "Find", "{\"findString\":\"a\",\"flag_find_case\":true}",
         Bad("unknown field `flag_find_case`, expected " + FindKeys)},
        {"unknown_before_missing", "Find", "{\"zz\":1}", Bad("unknown field `zz`, expected " + FindKeys)},

        // Types: booleans, strings and the first problem in byte order.
        {"flag_integer", "Find", "{\"findString\":\"a\",\"FLAG_FIND_CASE\":1}",
         Bad("invalid type: integer `1`, expected a boolean")},
        {"flag_null", "Find", "{\"findString\":\"a\",\"FLAG_FIND_CASE\":null}",
         Bad("invalid type: null, expected a boolean")},
        {"flag_sorts_first", "Find", "{\"zz\":1,\"FLAG_FIND_CASE\":\"yes\"}",
         Bad("invalid type: string \"yes\", expected a boolean")},
        {"string_escaped", "Find", "{\"FLAG_FIND_CASE\":\"a\\\"b\\\\c\\n\\u0001\"}",
         Bad("invalid type: string \"a\\\"b\\\\c\\n\\u0001\", expected a boolean")},
        {"flag_before_text", "Find", "{\"findString\":1,\"FLAG_FIND_REG_EXP\":[]}",
         Bad("invalid type: sequence, expected a boolean")},
        {"find_string_null", "Find", "{\"findString\":null}", Bad("invalid type: null, expected a string")},
        {"find_string_map", "Find", "{\"findString\":{}}", Bad("invalid type: map, expected a string")},
        {"find_string_empty", "Find", "{\"findString\":\"\"}", "", K::Find, findString("")},
        {"find_all_flags", "Find",
         "{\"findString\":\"a\",\"FLAG_FIND_CASE\":true,\"FLAG_FIND_EXTRACT\":true,\"FLAG_FIND_FUZZY\":false,"
         "\"FLAG_FIND_NO_OVERLAP\":true,\"FLAG_FIND_ONLY_WORD\":true,\"FLAG_FIND_REG_EXP\":true,"
         "\"FLAG_FIND_SELECT_ALL\":true,\"FLAG_FIND_SEL_ONLY\":true,\"filepath\":\"/t/a.txt\"}",
         "", K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // An optional text is a pair of presence and value. A null leaves the default, while
             // an empty string would give {true, ""}, and the text is kept as sent, without
             // trimming.
             r.find.filepath = {true, "/t/a.txt"};
             // FLAG_FIND_FUZZY is sent as false and therefore not set here: an explicit false
             // gives the same request as an absent flag. A null flag, in contrast, is refused.
             r.find.flag_find_case = r.find.flag_find_extract = r.find.flag_find_no_overlap = true;
             r.find.flag_find_only_word = r.find.flag_find_reg_exp = true;
             r.find.flag_find_select_all = r.find.flag_find_sel_only = true;
         }},

        // maxMatches and getTotalCount.
        {"max_matches_1000", "Find", "{\"findString\":\"a\",\"maxMatches\":1000}", "", K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // 1000 is the last value allowed. 1001 reads well as a u64 and fails only in the
             // record check, whereas -1 already fails while being read and gets the prefixed
             // message.
             r.find.max_matches = {true, 1000};
         }},
        {"max_matches_1001", "Find", "{\"findString\":\"a\",\"maxMatches\":1001}", "maxMatches must be from 0 to 1000"},
        {"max_matches_1001_before_totals", "Find", "{\"findString\":\"a\",\"maxMatches\":1001,\"getTotalCount\":false}",
         "maxMatches must be from 0 to 1000"},
        {"max_matches_0", "Find", "{\"findString\":\"a\",\"maxMatches\":0}", "", K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // A count of 0 that was sent must stay distinct from no count at all, because it asks
             // for the totals alone.
             r.find.max_matches = {true, 0};
         }},
        {"max_matches_0_totals_true", "Find", "{\"findString\":\"a\",\"maxMatches\":0,\"getTotalCount\":true}", "",
         K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // An explicit getTotalCount of true changes nothing against leaving it out. Only
             // false conflicts with maxMatches 0, as the call would then ask for neither matches
             // nor totals.
             r.find.max_matches = {true, 0};
         }},
        {"max_matches_0_totals_false", "Find", "{\"findString\":\"a\",\"maxMatches\":0,\"getTotalCount\":false}",
         "maxMatches 0 asks for the totals alone, so getTotalCount must not be false"},
        {"max_matches_negative", "Find", "{\"findString\":\"a\",\"maxMatches\":-1}",
         Bad("invalid value: integer `-1`, expected u64")},
        {"max_matches_null", "Find", "{\"findString\":\"a\",\"maxMatches\":null}", "", K::Find, findString("a")},
        {"total_count_false", "Find", "{\"findString\":\"a\",\"getTotalCount\":false}", "", K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // The field is the negation of the argument, so getTotalCount false sets it and the
             // default false means that totals are wanted.
             r.find.skip_totals = true;
         }},

        // Positions as objects and as two-element arrays.
        {"start_from_null", "Find", "{\"findString\":\"a\",\"startFrom\":null}", "", K::Find, findString("a")},
        {"start_from_object", "Find", "{\"findString\":\"a\",\"startFrom\":{\"x\":3,\"y\":7}}", "", K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // The object form must hold exactly x and y. {"x":3} is refused for the missing y,
             // and an extra z is refused as an unknown field.
             r.find.start_from = {true, {3, 7}};
         }},
        {"start_from_array", "Find", "{\"findString\":\"a\",\"startFrom\":[3,7]}", "", K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // The first element is x and the second y, giving the same request as the object
             // form. Elements are read before the length is judged: ["3"] is reported for its
             // string, not for being too short. In [3,7,"z"] the third element's type does not
             // matter, only that there are three.
             r.find.start_from = {true, {3, 7}};
         }},
        {"start_from_i64_range", "Find",
         "{\"findString\":\"a\",\"startFrom\":[-9223372036854775808,9223372036854775807]}", "", K::Find,
         [](McpRequest& r) {
             r.find.find_string = "a";
             // Both ends of the signed 64-bit range are accepted. One more, 9223372036854775808,
             // is still an integer to the JSON parser and is refused as out of range for i64.
             r.find.start_from = {true, {INT64_MIN, INT64_MAX}};
         }},
        {"start_from_missing_y", "Find", "{\"findString\":\"a\",\"startFrom\":{\"x\":3}}", Bad("missing field `y`")},
        {"start_from_extra_key", "Find", "{\"findString\":\"a\",\"startFrom\":{\"x\":3,\"y\":7,\"z\":0}}",
         Bad("unknown field `z`, expected `x` or `y`")},
        {"start_from_one_element", "Find", "{\"findString\":\"a\",\"startFrom\":[3]}",
         Bad("invalid length 1, expected struct FindPositionSchema with 2 elements")},
        {"start_from_no_element", "Find", "{\"findString\":\"a\",\"startFrom\":[]}",
         Bad("invalid length 0, expected struct FindPositionSchema with 2 elements")},
        {"start_from_three_elements", "Find", "{\"findString\":\"a\",\"startFrom\":[3,7,\"z\"]}",
         Bad("invalid length 3, expected fewer elements in array")},
        {"start_from_element_type", "Find", "{\"findString\":\"a\",\"startFrom\":[\"3\"]}",
         Bad("invalid type: string \"3\", expected i64")},
        {"start_from_above_i64", "Find", "{\"findString\":\"a\",\"startFrom\":{\"x\":9223372036854775808,\"y\":1}}",
         Bad("invalid value: integer `9223372036854775808`, expected i64")},
        {"start_from_float", "Find", "{\"findString\":\"a\",\"startFrom\":{\"x\":1,\"y\":2.5}}",
         Bad("invalid type: floating point `2.5`, expected i64")},
        {"start_from_string", "Find", "{\"findString\":\"a\",\"startFrom\":\"3,7\"}",
         Bad("invalid type: string \"3,7\", expected struct FindPositionSchema")},
        {"caret_null", "SetCaretPos", "{\"position\":null}",
         Bad("invalid type: null, expected struct CaretPositionSchema")},
        {"caret_missing", "SetCaretPos", "{\"extend\":true}", Bad("missing field `position`")},
        {"caret_one_element", "SetCaretPos", "{\"position\":[1]}",
         Bad("invalid length 1, expected struct CaretPositionSchema with 2 elements")},
        {"caret_negative", "SetCaretPos", "{\"position\":{\"x\":-4,\"y\":0}}", "", K::SetCaretPos,
         [](McpRequest& r) { r.set_caret_pos.position = {-4, 0}; }},
        {"select_cell", "SelectCell", "{\"position\":{\"x\":2,\"y\":5},\"extend\":true}", "", K::SelectCell,
         [](McpRequest& r) { r.set_caret_pos = {{2, 5}, true}; }},
        {"select_cell_shape", "SelectCell", "{\"position\":[2]}",
         Bad("invalid length 1, expected struct CellPositionSchema with 2 elements")},

        // The three states of an optional text.
        {"filepath_null", "GetLinesCount", "{\"filepath\":null}", "", K::GetLinesCount},
        {"filepath_empty", "GetLinesCount", "{\"filepath\":\"\"}", "", K::GetLinesCount,
         [](McpRequest& r) { r.get_lines_count.filepath = {true, ""}; }},
        {"filepath_kept_as_sent", "GetDocumentInfo", "{\"filepath\":\" ./A.txt \"}", "", K::GetDocumentInfo,
         [](McpRequest& r) { r.get_document_info.filepath = {true, " ./A.txt "}; }},

        // Line ranges and counts.
        {"lines_max_chars_limit", "GetLinesRange", "{\"startLine\":0,\"maxChars\":1000000}", "", K::GetLinesRange,
         [](McpRequest& r) { r.get_lines_range.max_chars = {true, 1000000}; }},
        {"lines_max_chars_above", "GetLinesRange", "{\"startLine\":0,\"maxChars\":1000001}",
         "maxChars must be at most 1000000"},
        {"text_max_chars_above", "GetText", "{\"startLine\":0,\"maxChars\":1000001}", "maxChars must be at most 1000000"},
        {"lines_float_one", "GetLinesRange", "{\"startLine\":1.0}",
         Bad("invalid type: floating point `1.0`, expected u64")},
        {"text_exponent", "GetText", "{\"startLine\":1e3}", Bad("invalid type: floating point `1000.0`, expected u64")},
        {"lines_beyond_u64", "GetText", "{\"startLine\":18446744073709551616}",
         Bad("invalid type: floating point `1.8446744073709552e+19`, expected u64")},
        {"lines_missing", "GetText", "{\"endLine\":3}", Bad("missing field `startLine`")},
        {"text_all_fields", "GetText",
         "{\"startLine\":18446744073709551615,\"endLine\":0,\"startChar\":null,\"filepath\":\"tempdoc://1\"}", "",
         K::GetText,
         [](McpRequest& r) {
             // The largest u64 is still read as an integer. One more, 18446744073709551616, no
             // longer fits, so the JSON parser turns it into a double and the error speaks of a
             // floating point value. 1e3 is a float for the same parser, although its value is
             // whole.
             r.get_lines_range.start_line = UINT64_MAX;
             // An end line before the start line is accepted, so the reader does not compare the
             // two. The null startChar of this call leaves its field at the default.
             r.get_lines_range.end_line = {true, 0};
             r.get_lines_range.filepath = {true, "tempdoc://1"};
         }},

        // Text lists.
        {"paths_empty", "OpenDocument", "{\"paths\":[]}", "", K::OpenDocument},
        {"paths_in_order", "OpenDocument", "{\"paths\":[\"b\",\"a\",\"\"]}", "", K::OpenDocument,
         [](McpRequest& r) { r.open_document.paths = {"b", "a", ""}; }},
        {"paths_string", "OpenDocument", "{\"paths\":\"a.txt\"}",
         Bad("invalid type: string \"a.txt\", expected a sequence")},
        {"paths_element", "OpenDocument", "{\"paths\":[\"a\",1]}", Bad("invalid type: integer `1`, expected a string")},
        {"file_types_absent", "FindInFiles", "{\"path\":\"/src\",\"findString\":\"x\"}", "", K::FindInFiles,
         [](McpRequest& r) {
             // Without fileTypes the list keeps its default. Unlike an optional text, the list may
             // not be null: that is refused as not being a sequence.
             r.find_in_files.path = "/src";
             r.find_in_files.find_string = "x";
         }},
        {"file_types_null", "FindInFiles", "{\"path\":\"/src\",\"findString\":\"x\",\"fileTypes\":null}",
         Bad("invalid type: null, expected a sequence")},
        {"find_in_files_max", "FindInFiles", "{\"path\":\"/src\",\"findString\":\"x\",\"maxMatches\":1001}",
         "maxMatches must be from 0 to 1000"},

        // Other shapes.
        {"csv_mode_integer", "SetCsvMode", "{\"mode\":2}", Bad("invalid type: integer `2`, expected a string")},
        {"csv_mode_kept", "SetCsvMode", "{\"mode\":\" TSV \"}", "", K::SetCsvMode,
         [](McpRequest& r) { r.set_csv_mode.mode = " TSV "; }},
        {"replace_missing_second", "Replace", "{\"findString\":\"a\"}", Bad("missing field `replaceString`")},
        {"echo_count_negative", "Echo", "{\"message\":\"m\",\"count\":-5}",
         Bad("invalid value: integer `-5`, expected u64")},
        {"echo", "Echo", "{\"message\":\"m\",\"count\":3}", "", K::Echo,
         [](McpRequest& r) { r.echo = {"m", 3, {}}; }},
        {"close_force", "CloseDocument", "{\"force\":true}", "", K::CloseDocument,
         [](McpRequest& r) { r.close_document.force = true; }},

        // The macro sources.
        {"macro_none", "RunMacro", "{}", ExactlyOne},
        {"macro_both", "RunMacro", "{\"macroScriptPath\":\"a.js\",\"inlineScript\":\"x\"}", ExactlyOne},
        {"macro_both_blank_path", "RunMacro", "{\"macroScriptPath\":\" \",\"inlineScript\":\"x\"}", ExactlyOne},
        {"macro_null_path", "RunMacro", "{\"macroScriptPath\":null,\"inlineScript\":\"x\"}", "", K::RunMacro,
         [](McpRequest& r) { r.run_macro.inline_script = {true, "x"}; }},
        {"macro_blank_path", "RunMacro", "{\"macroScriptPath\":\"  \"}", "macroScriptPath does not name a macro file"},
        {"macro_unicode_blank_path", "RunMacro", "{\"macroScriptPath\":\"\\u3000\\u00a0\\u2028\"}",
         "macroScriptPath does not name a macro file"},
        {"macro_path_kept", "RunMacro", "{\"macroScriptPath\":\"\\u00a0a.js \"}", "", K::RunMacro,
         [](McpRequest& r) { r.run_macro.macro_script_path = {true, "\xC2\xA0" "a.js "}; }},
        {"macro_blank_script", "RunMacro", "{\"inlineScript\":\" \\t\\r\\n\\u000b\\f\"}", "inlineScript is empty"},
        {"macro_unicode_blank_script", "RunMacro", "{\"inlineScript\":\"\\u0085\\u1680\\u2000\\u200a\\u202f\\u205f\"}",
         "inlineScript is empty"},
        {"macro_zero_width_is_text", "RunMacro", "{\"inlineScript\":\"\\u200b\"}", "", K::RunMacro,
         [](McpRequest& r) { r.run_macro.inline_script = {true, "\xE2\x80\x8B"}; }},
        {"macro_1_mib", "RunMacro", InlineScript(1048576, 'x'), "", K::RunMacro,
         [](McpRequest& r) { r.run_macro.inline_script = {true, std::string(1048576, 'x')}; }},
        {"macro_above_1_mib", "RunMacro", InlineScript(1048577, 'x'), "inlineScript is larger than 1 MiB"},
        {"macro_above_1_mib_blank", "RunMacro", InlineScript(1048577, ' '), "inlineScript is larger than 1 MiB"},
    };
}

TEST(ParseArgs, EdgeCases)
{
    for (const CArgsCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Stays empty for "-", which stands for a call that came without arguments.
        std::optional<json> arguments;
        if (c.arguments != "-")
            arguments = json::parse(c.arguments);
        auto parsed = args::parse_args(c.tool, std::move(arguments), Id);
        if (!c.error.empty()) {
            // Index 1 of the variant holds the error and index 0 the request. The assertion has to
            // stop the test here, because std::get<1> throws when a request is held.
            ASSERT_EQ(parsed.index(), 1u) << "accepted";
            EXPECT_EQ(std::get<1>(parsed).message, c.error);
            // The JSON-RPC code for invalid params, expected for every refusal in the table,
            // including an unknown tool name.
            EXPECT_EQ(std::get<1>(parsed).code, -32602);
            continue;
        }
        // The streamed message is evaluated only when the assertion fails, that is, when the error
        // alternative is present; in a passing row this std::get<1> does not run.
        ASSERT_EQ(parsed.index(), 0u) << std::get<1>(parsed).message;
        McpRequest expected;
        expected.id = Id;
        expected.kind = c.kind;
        if (c.fill)
            c.fill(expected);
        EXPECT_EQ(std::get<0>(parsed), expected);
        // The reader records the timeout in seconds but sets no deadline, even for rows such as
        // timeout_5_no_fields that carry one.
        EXPECT_EQ(std::get<0>(parsed).timeout_deadline_unix_ms, 0);
    }
}

TEST(ParseArgs, KnowsTheTwentyTwoKindsByName)
{
    const auto shapes = args::tool_shapes();
    ASSERT_EQ(shapes.size(), 22u);
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(std::string(shapes[i].name));
        // The list must be in the order of the enumeration: the shape at index i has the kind with
        // value i. A kind inserted in the middle therefore needs its shape at the same place.
        EXPECT_EQ(uint8_t(shapes[i].kind), i);
        EXPECT_EQ(shapes[i].name, api::tool_kind_name(shapes[i].kind));
    }
}

// The keys listed by the unknown-field message: what the reader knows of a tool.
std::set<std::string> ReaderKeys(const std::string& tool)
{
    // The key stands alone, so it is the first problem met. Tools with required fields also answer
    // with the unknown-field message, because missing fields are looked for later.
    const auto parsed = args::parse_args(tool, json{{"~unknown", 1}}, Id);
    const std::string message = std::get<1>(parsed).message;
    std::set<std::string> keys;
    // Starting at "expected " skips the unknown key itself, which the message also puts in
    // backticks. A tool without fields answers "there are no fields", has no such word and gives
    // an empty set.
    size_t at = message.find("expected ");
    if (at == std::string::npos)
        return keys;
    // Takes the backticks in pairs. From "expected one of `filepath`, `message`, `count`" it
    // collects the three names and stops when no opening backtick is left.
    for (at = message.find('`', at); at != std::string::npos; at = message.find('`', at)) {
        const size_t end = message.find('`', at + 1);
        keys.insert(message.substr(at + 1, end - at - 1));
        // Moves past the closing backtick; otherwise the next search would take it for an opening
        // one and collect the separators.
        at = end + 1;
    }
    return keys;
}

// A value the schema accepts for a property.
json ValidValue(const json& property)
{
    // A property with anyOf has no type entry to look up, so it must be handled before the line
    // that reads the type.
    if (property.contains("anyOf"))
        return "csv";
    const json& type = property["type"];
    // For a type list such as ["integer", "null"] the first entry is the real type, so nullable
    // properties get a value and not null.
    const std::string first = type.is_array() ? type[0].get<std::string>() : type.get<std::string>();
    if (first == "string")
        return "s";
    if (first == "boolean")
        return false;
    if (first == "integer")
        return 1;
    if (first == "array")
        return json::array({"p"});
    // Only positions are left here. The object form is used because the schema does not accept the
    // two-element array that the reader also takes.
    return {{"x", 1}, {"y", 1}};
}

TEST(ParseArgs, ReadsExactlyThePublishedKeys)
{
    for (const tools::Tool& tool : tools::TOOLS()) {
        const std::string name(tool.name);
        SCOPED_TRACE(name);
        const json& schema = *tool.input_schema;
        std::set<std::string> published;
        json full = json::object();
        for (const auto& [key, property] : schema["properties"].items()) {
            // Outside Delay this key belongs to the call and is taken out before the tool's fields
            // are read, so the reader's list of keys does not contain it.
            if (key == "timeoutSeconds")
                continue;
            published.insert(key);
            full[key] = ValidValue(property);
        }
        // Compares in both directions: a key that is published but not read fails, and so does one
        // that is read but not published.
        EXPECT_EQ(ReaderKeys(name), published);

        std::set<std::string> required;
        for (const json& key : schema.value("required", json::array()))
            required.insert(key.get<std::string>());
        // Every published key read alone or with the others is read without a reading error.
        const auto all = args::parse_args(name, full, Id);
        // A refusal is allowed here as long as it is not a reading error. Filling every key can
        // break a record check, as when RunMacro gets both macro sources.
        if (all.index() == 1) {
            EXPECT_NE(std::get<1>(all).message.rfind("invalid arguments: ", 0), 0u) << std::get<1>(all).message;
        }
        // Leaves out one key at a time. Only a required key may lead to the missing-field message:
        // Find without findString must give it, Find without filepath must not.
        for (const std::string& key : published) {
            json without = full;
            without.erase(key);
            const auto parsed = args::parse_args(name, without, Id);
            // Any other refusal counts as not missing, so a record check that fails on the reduced
            // object does not disturb the comparison.
            const bool missing =
                parsed.index() == 1 && std::get<1>(parsed).message == "invalid arguments: missing field `" + key + "`";
            EXPECT_EQ(missing, required.count(key) == 1) << key;
        }
    }
}

// Blank means that the text holds nothing but characters with the Unicode White_Space property,
// encoded in UTF-8, and the empty text counts too. Zero width space, the Mongolian vowel separator
// and the byte order mark lack the property despite being invisible. Bytes that form no complete
// character, such as a lone 0x80 or a sequence cut short, count as text.
TEST(ParseArgs, IsBlankTextFollowsWhiteSpace)
{
    const struct {
        const char* name;
        // Built from a literal, so a row cannot contain a NUL byte: the string would end there.
        std::string text;
        bool blank;
    } cases[] = {
        {"empty", "", true},
        {"ascii_controls", "\t\n\v\f\r ", true},
        {"next_line_and_nbsp", "\xC2\x85\xC2\xA0", true},
        {"ogham_and_ideographic", "\xE1\x9A\x80\xE3\x80\x80", true},
        {"en_quad_to_hair_space", "\xE2\x80\x80\xE2\x80\x8A", true},
        {"line_and_paragraph_separators", "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F", true},
        {"zero_width_space", "\xE2\x80\x8B", false},
        {"mongolian_vowel_separator", "\xE1\xA0\x8E", false},
        {"byte_order_mark", "\xEF\xBB\xBF", false},
        {"file_separator", "\x1C", false},
        {"letter_between_blanks", " a ", false},
        {"truncated_sequence", " \xE3\x80", false},
        {"lone_continuation", "\x80", false},
        {"four_byte_character", "\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(args::IsBlankText(c.text), c.blank);
    }
}

} // namespace
