/*
 * Turns the records of an MCP tool call into diagnostic text, and builds the tool names and error
 * answers that go with them. A record's stream operator hands its members to Record as Field pairs
 * of label and reference, and Record calls Put for each value in turn. Put chooses the form by
 * type; its general template streams a nested record through that record's own operator, so
 * printing recurses until it reaches strings, numbers, flags and enumerations. No state is kept
 * between calls.
 */
#include "services/ffi/mcp_records.h"
#include "services/ffi/redaction.h"

#include <ostream>

namespace api {
namespace {

// Indexed by the numeric value of McpToolKind, so the order must match the enumeration: index 0 is
// Find, index 21 is SetCsvMode. A new kind needs its name at the same index, or tool_kind_name
// returns an empty or wrong name for it.
constexpr std::string_view ToolNames[] = {
    "Find", "Echo", "Fail", "Delay", "GetLinesRange", "GetLinesCount", "GetDocumentInfo", "GetText",
    "GetSelText", "Overwrite", "Replace", "ReplaceDocumentText", "SetCaretPos", "SelectCell", "Filter",
    "FindInFiles", "OpenDocument", "SaveDocument", "CloseDocument", "EditTemp", "RunMacro", "SetCsvMode",
};

// Overload resolution prefers this function to the general template below, so text in a record
// goes through PrintQuoted and not straight to the stream.
void Put(std::ostream& os, const std::string& s)
{
    PrintQuoted(os, s);
}
// Without this overload the general template would take the flag, and a stream with default flags
// would print 1 or 0.
void Put(std::ostream& os, bool b) { os << (b ? "true" : "false"); }
void Put(std::ostream& os, uint32_t n) { os << n; }
void Put(std::ostream& os, uint64_t n) { os << n; }
void Put(std::ostream& os, int64_t n) { os << n; }

// Takes the types that have no overload of their own, here nested records and enumerations, and
// needs an operator<< for them. A uint8_t member would also land here and print as a character,
// since an exact template match beats a conversion to uint32_t.
template <class T>
void Put(std::ostream& os, const T& record)
{
    os << record;
}

// More specialized than the general template, so vectors come here. Elements go back through Put
// and get the same treatment as single fields; an empty vector prints as [].
template <class T>
void Put(std::ostream& os, const std::vector<T>& items)
{
    os << '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            os << ", ";
        Put(os, items[i]);
    }
    os << ']';
}

// Holds a reference so that large texts and nested records reach Record without a copy. The value
// must therefore outlive the Record call.
template <class T>
struct Field {
    const char* name;
    const T& value;
};

// Must stay below the Put overloads: for numbers and standard strings, a call inside a template
// finds only the functions declared before it. The label and value types come from the Field
// arguments, so records with any mix of member types share this one function.
template <class... T>
std::ostream& Record(std::ostream& os, const char* name, const Field<T>&... fields)
{
    os << name << " {";
    // The comma fold below runs the fields from left to right and changes the separator after the
    // first one. A PositionCpp with x 3 and y 5 prints as "PositionCpp { x: 3, y: 5 }".
    const char* sep = " ";
    ((os << sep << fields.name << ": ", Put(os, fields.value), sep = ", "), ...);
    return os << " }";
}

// Expects the record to be named v in the function that uses it. OV_F(x) becomes a Field with the
// label "x" and a reference to v.x, so renaming a member also changes the printed label. decltype
// of the plain member access gives the declared type without the const of v, which lets Put select
// by that type.
#define OV_F(member) Field<decltype(v.member)>{#member, v.member}

} // namespace

// The bounds check matters because a kind can hold any uint8_t value: 21 gives "SetCsvMode", 22
// gives an empty view. The views point at string literals, so they stay valid for the whole run.
std::string_view tool_kind_name(McpToolKind kind) noexcept
{
    const auto n = static_cast<size_t>(kind);
    return n < std::size(ToolNames) ? ToolNames[n] : std::string_view();
}

// Starts from a default record, so the fields not assigned here keep their defaults. The strings
// are taken by value and moved in, so a caller that passes temporaries pays for no copy.
McpResultCpp McpResultCpp::tool_error(McpToolKind kind, std::string code, std::string message)
{
    McpResultCpp r;
    r.is_error = true;
    r.error_code = std::move(code);
    r.message = std::move(message);
    r.kind = kind;
    return r;
}

// The shared constants are string views, and std::string converts from a view only explicitly,
// hence the spelled-out construction.
McpResultCpp McpResultCpp::cancelled(McpToolKind kind)
{
    return tool_error(kind, std::string(CancelledCode), std::string(CancelledMessage));
}

// A value without a name prints as its number, so 200 shows as 200. The cast to unsigned is needed
// because a scoped enumeration does not convert by itself, and its uint8_t base would print as a
// character.
std::ostream& operator<<(std::ostream& os, McpToolKind v)
{
    const std::string_view name = tool_kind_name(v);
    if (name.empty())
        return os << unsigned(v);
    return os << name;
}

std::ostream& operator<<(std::ostream& os, DocumentKindCpp v)
{
    switch (v) {
    case DocumentKindCpp::File: return os << "File";
    case DocumentKindCpp::Temp: return os << "Temp";
    }
    // Reached only by values other than 0 and 1; a 7 prints as 7.
    return os << unsigned(v);
}

std::ostream& operator<<(std::ostream& os, const PositionCpp& v)
{
    return Record(os, "PositionCpp", OV_F(x), OV_F(y));
}
std::ostream& operator<<(std::ostream& os, const OptionalString& v)
{
    return Record(os, "OptionalString", OV_F(has_value), OV_F(value));
}
// The value is printed even when absent, so an empty optional reads "OptionalU64 { has_value:
// false, value: 0 }". Check has_value before trusting the number; the other optional records print
// the same way.
std::ostream& operator<<(std::ostream& os, const OptionalU64& v)
{
    return Record(os, "OptionalU64", OV_F(has_value), OV_F(value));
}
std::ostream& operator<<(std::ostream& os, const OptionalI64& v)
{
    return Record(os, "OptionalI64", OV_F(has_value), OV_F(value));
}
std::ostream& operator<<(std::ostream& os, const OptionalFindPosition& v)
{
    return Record(os, "OptionalFindPosition", OV_F(has_value), OV_F(position));
}

std::ostream& operator<<(std::ostream& os, const FindArgsCpp& v)
{
    return Record(os, "FindArgsCpp", OV_F(find_string), OV_F(filepath), OV_F(flag_find_case),
                  OV_F(flag_find_extract), OV_F(flag_find_fuzzy), OV_F(flag_find_no_overlap),
                  OV_F(flag_find_only_word), OV_F(flag_find_reg_exp), OV_F(flag_find_select_all),
                  OV_F(flag_find_sel_only), OV_F(start_from), OV_F(max_matches), OV_F(skip_totals));
}
std::ostream& operator<<(std::ostream& os, const EchoArgsCpp& v)
{
    return Record(os, "EchoArgsCpp", OV_F(message), OV_F(count), OV_F(filepath));
}
std::ostream& operator<<(std::ostream& os, const FailArgsCpp& v)
{
    return Record(os, "FailArgsCpp", OV_F(message));
}
std::ostream& operator<<(std::ostream& os, const DelayArgsCpp& v)
{
    return Record(os, "DelayArgsCpp", OV_F(timeout_seconds));
}
std::ostream& operator<<(std::ostream& os, const GetLinesRangeArgsCpp& v)
{
    return Record(os, "GetLinesRangeArgsCpp", OV_F(start_line), OV_F(filepath), OV_F(end_line), OV_F(max_chars),
                  OV_F(start_char));
}
std::ostream& operator<<(std::ostream& os, const GetLinesCountArgsCpp& v)
{
    return Record(os, "GetLinesCountArgsCpp", OV_F(filepath));
}
std::ostream& operator<<(std::ostream& os, const GetDocumentInfoArgsCpp& v)
{
    return Record(os, "GetDocumentInfoArgsCpp", OV_F(filepath));
}
std::ostream& operator<<(std::ostream& os, const OverwriteArgsCpp& v)
{
    return Record(os, "OverwriteArgsCpp", OV_F(string));
}
std::ostream& operator<<(std::ostream& os, const ReplaceArgsCpp& v)
{
    return Record(os, "ReplaceArgsCpp", OV_F(filepath), OV_F(find_string), OV_F(replace_string),
                  OV_F(flag_find_case), OV_F(flag_find_extract), OV_F(flag_find_fuzzy), OV_F(flag_find_no_overlap),
                  OV_F(flag_find_only_word), OV_F(flag_find_reg_exp), OV_F(flag_find_select_all),
                  OV_F(flag_find_sel_only), OV_F(flag_replace_all), OV_F(flag_replace_sel_only));
}
std::ostream& operator<<(std::ostream& os, const ReplaceDocumentTextArgsCpp& v)
{
    return Record(os, "ReplaceDocumentTextArgsCpp", OV_F(string), OV_F(filepath));
}
std::ostream& operator<<(std::ostream& os, const SetCaretPosArgsCpp& v)
{
    return Record(os, "SetCaretPosArgsCpp", OV_F(position), OV_F(extend));
}
std::ostream& operator<<(std::ostream& os, const FilterArgsCpp& v)
{
    return Record(os, "FilterArgsCpp", OV_F(filepath), OV_F(filter_string), OV_F(flag_find_case),
                  OV_F(flag_find_fuzzy), OV_F(flag_find_negative), OV_F(flag_find_number_range),
                  OV_F(flag_find_only_word), OV_F(flag_find_reg_exp), OV_F(flag_find_whole_string));
}
std::ostream& operator<<(std::ostream& os, const FindInFilesArgsCpp& v)
{
    return Record(os, "FindInFilesArgsCpp", OV_F(path), OV_F(find_string), OV_F(files_to_ignore), OV_F(file_types),
                  OV_F(max_matches), OV_F(flag_find_case), OV_F(flag_find_fuzzy), OV_F(flag_find_no_overlap),
                  OV_F(flag_find_only_word), OV_F(flag_find_reg_exp), OV_F(flag_find_select_all),
                  OV_F(flag_find_sel_only), OV_F(flag_find_recursive));
}
std::ostream& operator<<(std::ostream& os, const OpenDocumentArgsCpp& v)
{
    return Record(os, "OpenDocumentArgsCpp", OV_F(paths));
}
std::ostream& operator<<(std::ostream& os, const SaveDocumentArgsCpp& v)
{
    return Record(os, "SaveDocumentArgsCpp", OV_F(path));
}
std::ostream& operator<<(std::ostream& os, const CloseDocumentArgsCpp& v)
{
    return Record(os, "CloseDocumentArgsCpp", OV_F(filepath), OV_F(force));
}
std::ostream& operator<<(std::ostream& os, const RunMacroArgsCpp& v)
{
    return Record(os, "RunMacroArgsCpp", OV_F(filepath), OV_F(macro_script_path), OV_F(inline_script));
}
std::ostream& operator<<(std::ostream& os, const SetCsvModeArgsCpp& v)
{
    return Record(os, "SetCsvModeArgsCpp", OV_F(mode), OV_F(filepath));
}

// Prints every argument record, including those the call does not use, which normally show their
// defaults. Read kind first to know which one counts.
std::ostream& operator<<(std::ostream& os, const McpRequest& v)
{
    return Record(os, "McpRequest", OV_F(id), OV_F(kind), OV_F(timeout_seconds), OV_F(timeout_deadline_unix_ms),
                  OV_F(find), OV_F(echo), OV_F(fail), OV_F(delay), OV_F(get_lines_range), OV_F(get_lines_count),
                  OV_F(get_document_info), OV_F(overwrite), OV_F(replace), OV_F(replace_document_text),
                  OV_F(set_caret_pos), OV_F(filter), OV_F(find_in_files), OV_F(open_document),
                  OV_F(save_document), OV_F(close_document), OV_F(run_macro), OV_F(set_csv_mode));
}

std::ostream& operator<<(std::ostream& os, const FindResultCpp& v)
{
    return Record(os, "FindResultCpp", OV_F(match_count), OV_F(matched_lines));
}
std::ostream& operator<<(std::ostream& os, const FindMatchCpp& v)
{
    return Record(os, "FindMatchCpp", OV_F(line_start), OV_F(text), OV_F(groups));
}
// Prints the length in bytes in place of the text, which only repeats the page it was written
// from. Since equality ignores this record, two pages that compare equal can still print
// differently here.
std::ostream& operator<<(std::ostream& os, const PreparedReplyCpp& v)
{
    // A null pointer counts as 0, the same as an empty text, so the output cannot tell the two
    // apart. Field refers to this local, which lives until Record has returned.
    const uint64_t bytes = v.text ? v.text->size() : 0;
    return Record(os, "PreparedReplyCpp", Field<uint64_t>{"bytes", bytes});
}
std::ostream& operator<<(std::ostream& os, const FindPageResultCpp& v)
{
    return Record(os, "FindPageResultCpp", OV_F(match_count), OV_F(matched_lines), OV_F(matches),
                  OV_F(start_next_from), OV_F(has_more), OV_F(prepared));
}
std::ostream& operator<<(std::ostream& os, const SkippedFileCpp& v)
{
    return Record(os, "SkippedFileCpp", OV_F(path), OV_F(reason));
}
std::ostream& operator<<(std::ostream& os, const FindInFilesResultCpp& v)
{
    return Record(os, "FindInFilesResultCpp", OV_F(match_count), OV_F(file_count), OV_F(output_temp_doc),
                  OV_F(skipped_files));
}
std::ostream& operator<<(std::ostream& os, const EchoResultCpp& v)
{
    return Record(os, "EchoResultCpp", OV_F(message), OV_F(count), OV_F(filepath));
}
std::ostream& operator<<(std::ostream& os, const DelayResultCpp& v)
{
    return Record(os, "DelayResultCpp", OV_F(delayed));
}
std::ostream& operator<<(std::ostream& os, const GetLinesRangeResultCpp& v)
{
    return Record(os, "GetLinesRangeResultCpp", OV_F(text), OV_F(start_line), OV_F(end_line),
                  OV_F(document_line_count), OV_F(has_more), OV_F(end_char), OV_F(text_mode), OV_F(indexing));
}
std::ostream& operator<<(std::ostream& os, const GetLinesCountResultCpp& v)
{
    return Record(os, "GetLinesCountResultCpp", OV_F(line_count));
}
std::ostream& operator<<(std::ostream& os, const DocumentCSVInfoCpp& v)
{
    return Record(os, "DocumentCSVInfoCpp", OV_F(is_cell_mode), OV_F(delimiter), OV_F(mode));
}
std::ostream& operator<<(std::ostream& os, const GetDocumentInfoResultCpp& v)
{
    return Record(os, "GetDocumentInfoResultCpp", OV_F(filepath), OV_F(title), OV_F(kind), OV_F(is_temp_doc),
                  OV_F(is_modified), OV_F(is_read_only), OV_F(is_large_file), OV_F(is_fast_view), OV_F(is_hex),
                  OV_F(is_binary), OV_F(is_active_document), OV_F(indexing), OV_F(encoding), OV_F(config_name),
                  OV_F(csv_info), OV_F(file_size), OV_F(last_write_time));
}
std::ostream& operator<<(std::ostream& os, const GetSelTextResultCpp& v)
{
    return Record(os, "GetSelTextResultCpp", OV_F(text), OV_F(start_line), OV_F(end_line), OV_F(truncated));
}
std::ostream& operator<<(std::ostream& os, const SetCaretPosResultCpp& v)
{
    return Record(os, "SetCaretPosResultCpp", OV_F(anchor), OV_F(caret));
}
std::ostream& operator<<(std::ostream& os, const FilterResultCpp& v)
{
    return Record(os, "FilterResultCpp", OV_F(matched_lines));
}
std::ostream& operator<<(std::ostream& os, const EditTempResultCpp& v)
{
    return Record(os, "EditTempResultCpp", OV_F(temp_path));
}
// The remaining fields are printed even when present is false, and then carry no meaning.
std::ostream& operator<<(std::ostream& os, const RunMacroDocumentCpp& v)
{
    return Record(os, "RunMacroDocumentCpp", OV_F(present), OV_F(path), OV_F(temporary), OV_F(modified));
}
std::ostream& operator<<(std::ostream& os, const RunMacroResultCpp& v)
{
    return Record(os, "RunMacroResultCpp", OV_F(success), OV_F(language), OV_F(elapsed_ms), OV_F(truncated),
                  OV_F(interface_output), OV_F(output_bar), OV_F(document));
}
std::ostream& operator<<(std::ostream& os, const SetCsvModeResultCpp& v)
{
    return Record(os, "SetCsvModeResultCpp", OV_F(mode), OV_F(mode_name), OV_F(mode_number));
}
std::ostream& operator<<(std::ostream& os, const ToolErrorContextCpp& v)
{
    return Record(os, "ToolErrorContextCpp", OV_F(path), OV_F(find_string), OV_F(position_x), OV_F(position_y),
                  OV_F(mode), OV_F(detail), OV_F(description), OV_F(file), OV_F(line), OV_F(column),
                  OV_F(elapsed_ms), OV_F(interface_output), OV_F(output_bar), OV_F(truncated));
}
std::ostream& operator<<(std::ostream& os, const ToolErrorCpp& v)
{
    return Record(os, "ToolErrorCpp", OV_F(code), OV_F(message), OV_F(context));
}
// The error context and all result records are printed whatever is_error and kind say. For a
// "Replace" call look at find, for a "Find" call at find_page.
std::ostream& operator<<(std::ostream& os, const McpResultCpp& v)
{
    return Record(os, "McpResultCpp", OV_F(is_error), OV_F(message), OV_F(error_code), OV_F(error_context),
                  OV_F(kind), OV_F(find), OV_F(find_page), OV_F(find_in_files), OV_F(echo), OV_F(delay),
                  OV_F(get_lines_range), OV_F(get_lines_count), OV_F(get_document_info), OV_F(get_sel_text),
                  OV_F(set_caret_pos), OV_F(filter), OV_F(edit_temp), OV_F(run_macro), OV_F(set_csv_mode));
}

#undef OV_F

} // namespace api
