#pragma once
// The records of one MCP tool call as they cross the bridge: the posted McpRequest with its
// argument records, the McpResultCpp answer with its result records, their enumerations.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace api {

/// The tool of a call. Values above SetCsvMode name no tool; they pass through unchanged.
enum class McpToolKind : uint8_t {
    Find = 0,
    Echo = 1,
    Fail = 2,
    Delay = 3,
    GetLinesRange = 4,
    GetLinesCount = 5,
    GetDocumentInfo = 6,
    GetText = 7,
    GetSelText = 8,
    Overwrite = 9,
    Replace = 10,
    ReplaceDocumentText = 11,
    SetCaretPos = 12,
    SelectCell = 13,
    Filter = 14,
    FindInFiles = 15,
    OpenDocument = 16,
    SaveDocument = 17,
    CloseDocument = 18,
    EditTemp = 19,
    RunMacro = 20,
    SetCsvMode = 21,
};

/// The tool name of a kind ("Find" ... "SetCsvMode"), or empty above SetCsvMode.
std::string_view tool_kind_name(McpToolKind kind) noexcept;

/// What backs a document: 0 a file on disk, 1 anything else. Other values pass through.
enum class DocumentKindCpp : uint8_t {
    File = 0,
    Temp = 1,
};

/// A 1-based document position: x the column in UTF-16 units of the logical line (the cell
/// column for "SelectCell"), y the logical line.
struct PositionCpp {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const PositionCpp&) const = default;
};

struct OptionalString {
    bool has_value = false;
    std::string value;
    bool operator==(const OptionalString&) const = default;
};

struct OptionalU64 {
    bool has_value = false;
    uint64_t value = 0;
    bool operator==(const OptionalU64&) const = default;
};

struct OptionalI64 {
    bool has_value = false;
    int64_t value = 0;
    bool operator==(const OptionalI64&) const = default;
};

struct OptionalFindPosition {
    bool has_value = false;
    PositionCpp position;
    bool operator==(const OptionalFindPosition&) const = default;
};

// ---- Argument records. `filepath` names the target document; absent or empty means the
// active document.

struct FindArgsCpp {
    std::string find_string;
    OptionalString filepath;
    bool flag_find_case = false;
    bool flag_find_extract = false;
    bool flag_find_fuzzy = false;
    bool flag_find_no_overlap = false;
    bool flag_find_only_word = false;
    bool flag_find_reg_exp = false;
    bool flag_find_select_all = false;
    bool flag_find_sel_only = false;
    OptionalFindPosition start_from;  ///< where a page of matches resumes
    OptionalU64 max_matches;          ///< most matches in the page
    bool skip_totals = false;         ///< no whole-document totals wanted
    bool operator==(const FindArgsCpp&) const = default;
};

struct EchoArgsCpp {
    std::string message;
    uint64_t count = 0;
    OptionalString filepath;
    bool operator==(const EchoArgsCpp&) const = default;
};

struct FailArgsCpp {
    std::string message;
    bool operator==(const FailArgsCpp&) const = default;
};

struct DelayArgsCpp {
    uint32_t timeout_seconds = 0;
    bool operator==(const DelayArgsCpp&) const = default;
};

struct GetLinesRangeArgsCpp {
    uint64_t start_line = 0;  ///< first line, from 0
    OptionalString filepath;
    OptionalU64 end_line;     ///< line to stop at, not included
    OptionalU64 max_chars;    ///< most text in UTF-16 units
    OptionalU64 start_char;   ///< offset in start_line to start from
    bool operator==(const GetLinesRangeArgsCpp&) const = default;
};

struct GetLinesCountArgsCpp {
    OptionalString filepath;
    bool operator==(const GetLinesCountArgsCpp&) const = default;
};

struct GetDocumentInfoArgsCpp {
    OptionalString filepath;
    bool operator==(const GetDocumentInfoArgsCpp&) const = default;
};

struct OverwriteArgsCpp {
    std::string string;  ///< text to write at the caret of the active document
    bool operator==(const OverwriteArgsCpp&) const = default;
};

struct ReplaceArgsCpp {
    OptionalString filepath;
    std::string find_string;
    std::string replace_string;
    bool flag_find_case = false;
    bool flag_find_extract = false;
    bool flag_find_fuzzy = false;
    bool flag_find_no_overlap = false;
    bool flag_find_only_word = false;
    bool flag_find_reg_exp = false;
    bool flag_find_select_all = false;
    bool flag_find_sel_only = false;
    bool flag_replace_all = false;
    bool flag_replace_sel_only = false;
    bool operator==(const ReplaceArgsCpp&) const = default;
};

struct ReplaceDocumentTextArgsCpp {
    std::string string;  ///< the new text of the whole document
    OptionalString filepath;
    bool operator==(const ReplaceDocumentTextArgsCpp&) const = default;
};

struct SetCaretPosArgsCpp {
    PositionCpp position;  ///< caret position, or the cell for "SelectCell"
    bool extend = false;   ///< extend the selection from the anchor
    bool operator==(const SetCaretPosArgsCpp&) const = default;
};

struct FilterArgsCpp {
    OptionalString filepath;
    std::string filter_string;
    bool flag_find_case = false;
    bool flag_find_fuzzy = false;
    bool flag_find_negative = false;
    bool flag_find_number_range = false;
    bool flag_find_only_word = false;
    bool flag_find_reg_exp = false;
    bool flag_find_whole_string = false;
    bool operator==(const FilterArgsCpp&) const = default;
};

struct FindInFilesArgsCpp {
    std::string path;                     ///< folder to search, or a file specification
    std::string find_string;
    OptionalString files_to_ignore;       ///< semicolon-separated wildcard patterns
    std::vector<std::string> file_types;  ///< file patterns; empty means all
    OptionalU64 max_matches;
    bool flag_find_case = false;
    bool flag_find_fuzzy = false;
    bool flag_find_no_overlap = false;
    bool flag_find_only_word = false;
    bool flag_find_reg_exp = false;
    bool flag_find_select_all = false;
    bool flag_find_sel_only = false;
    bool flag_find_recursive = false;
    bool operator==(const FindInFilesArgsCpp&) const = default;
};

struct OpenDocumentArgsCpp {
    std::vector<std::string> paths;  ///< paths to open, in order
    bool operator==(const OpenDocumentArgsCpp&) const = default;
};

struct SaveDocumentArgsCpp {
    OptionalString path;  ///< where to save; absent or empty means the document's own file
    bool operator==(const SaveDocumentArgsCpp&) const = default;
};

struct CloseDocumentArgsCpp {
    OptionalString filepath;
    bool force = false;  ///< close even with unsaved changes
    bool operator==(const CloseDocumentArgsCpp&) const = default;
};

struct RunMacroArgsCpp {
    OptionalString filepath;
    OptionalString macro_script_path;  ///< a macro file to run
    OptionalString inline_script;      ///< script text to run
    bool operator==(const RunMacroArgsCpp&) const = default;
};

struct SetCsvModeArgsCpp {
    std::string mode;  ///< the mode to switch to, as the call gave it
    OptionalString filepath;
    bool operator==(const SetCsvModeArgsCpp&) const = default;
};

/// One posted tool call. Only the argument record of `kind` is meaningful ("GetText" uses
/// get_lines_range, "SelectCell" set_caret_pos; "GetSelText" and "EditTemp" use none).
struct McpRequest {
    std::string id;                         ///< "toolcall_" and 26 base-32 digits
    McpToolKind kind = McpToolKind::Find;
    uint32_t timeout_seconds = 0;           ///< 0 when the call gave none
    int64_t timeout_deadline_unix_ms = 0;   ///< 0 when there is no deadline
    FindArgsCpp find;
    EchoArgsCpp echo;
    FailArgsCpp fail;
    DelayArgsCpp delay;
    GetLinesRangeArgsCpp get_lines_range;
    GetLinesCountArgsCpp get_lines_count;
    GetDocumentInfoArgsCpp get_document_info;
    OverwriteArgsCpp overwrite;
    ReplaceArgsCpp replace;
    ReplaceDocumentTextArgsCpp replace_document_text;
    SetCaretPosArgsCpp set_caret_pos;
    FilterArgsCpp filter;
    FindInFilesArgsCpp find_in_files;
    OpenDocumentArgsCpp open_document;
    SaveDocumentArgsCpp save_document;
    CloseDocumentArgsCpp close_document;
    RunMacroArgsCpp run_macro;
    SetCsvModeArgsCpp set_csv_mode;
    bool operator==(const McpRequest&) const = default;
};

// ---- Result records.

struct FindResultCpp {
    uint64_t match_count = 0;
    uint64_t matched_lines = 0;
    bool operator==(const FindResultCpp&) const = default;
};

struct FindMatchCpp {
    uint64_t line_start = 0;          ///< 1-based line the match starts on
    std::string text;                 ///< the matched text
    std::vector<std::string> groups;  ///< captured groups in order; empty otherwise
    bool operator==(const FindMatchCpp&) const = default;
};

/// The call result text the server would write for a Find page, written ahead from that very
/// page (while the page was computed ahead). A cache of the page's own text, not part of its
/// value: two pages are equal whatever they hold here.
struct PreparedReplyCpp {
    std::shared_ptr<const std::string> text;  ///< null when nothing was written ahead
    bool operator==(const PreparedReplyCpp&) const { return true; }
};

struct FindPageResultCpp {
    OptionalU64 match_count;              ///< whole-document totals, absent when skipped
    OptionalU64 matched_lines;
    std::vector<FindMatchCpp> matches;    ///< this page
    OptionalFindPosition start_next_from; ///< where the next page starts
    bool has_more = false;
    /// Set only by the editor, and only for a page without totals whose every other field is
    /// exactly the page the text was written from; the server then sends that text.
    PreparedReplyCpp prepared;
    bool operator==(const FindPageResultCpp&) const = default;
};

struct SkippedFileCpp {
    std::string path;
    std::string reason;
    bool operator==(const SkippedFileCpp&) const = default;
};

struct FindInFilesResultCpp {
    uint64_t match_count = 0;
    uint64_t file_count = 0;
    std::string output_temp_doc;  ///< path of the temporary document with the matches
    std::vector<SkippedFileCpp> skipped_files;
    bool operator==(const FindInFilesResultCpp&) const = default;
};

struct EchoResultCpp {
    std::string message;
    uint64_t count = 0;
    OptionalString filepath;
    bool operator==(const EchoResultCpp&) const = default;
};

struct DelayResultCpp {
    uint64_t delayed = 0;
    bool operator==(const DelayResultCpp&) const = default;
};

struct GetLinesRangeResultCpp {
    std::string text;
    uint64_t start_line = 0;
    uint64_t end_line = 0;             ///< the line it stopped at
    uint64_t document_line_count = 0;
    bool has_more = false;             ///< more text follows
    OptionalU64 end_char;              ///< offset in end_line to resume from
    std::string text_mode;
    bool indexing = false;             ///< the document is still being indexed
    bool operator==(const GetLinesRangeResultCpp&) const = default;
};

struct GetLinesCountResultCpp {
    uint64_t line_count = 0;
    bool operator==(const GetLinesCountResultCpp&) const = default;
};

struct DocumentCSVInfoCpp {
    bool is_cell_mode = false;
    std::string delimiter;
    std::string mode;
    bool operator==(const DocumentCSVInfoCpp&) const = default;
};

struct GetDocumentInfoResultCpp {
    OptionalString filepath;
    OptionalString title;
    DocumentKindCpp kind = DocumentKindCpp::File;
    bool is_temp_doc = false;
    bool is_modified = false;
    bool is_read_only = false;
    bool is_large_file = false;
    bool is_fast_view = false;
    bool is_hex = false;
    bool is_binary = false;
    bool is_active_document = false;
    bool indexing = false;
    std::string encoding;
    std::string config_name;
    DocumentCSVInfoCpp csv_info;
    OptionalI64 file_size;           ///< the file's size, for a document with a file
    OptionalString last_write_time;  ///< the file's last write time
    bool operator==(const GetDocumentInfoResultCpp&) const = default;
};

struct GetSelTextResultCpp {
    std::string text;  ///< the selected text, at most 10240 UTF-16 units
    uint64_t start_line = 0;
    uint64_t end_line = 0;
    bool truncated = false;  ///< the selection was longer than text
    bool operator==(const GetSelTextResultCpp&) const = default;
};

struct SetCaretPosResultCpp {
    PositionCpp anchor;  ///< fixed end of the selection, or corner of the cell selection
    PositionCpp caret;   ///< the active end
    bool operator==(const SetCaretPosResultCpp&) const = default;
};

struct FilterResultCpp {
    uint64_t matched_lines = 0;
    bool operator==(const FilterResultCpp&) const = default;
};

struct EditTempResultCpp {
    std::string temp_path;  ///< path of the new temporary document
    bool operator==(const EditTempResultCpp&) const = default;
};

struct RunMacroDocumentCpp {
    bool present = false;  ///< the other fields mean something only when set
    std::string path;
    bool temporary = false;
    bool modified = false;
    bool operator==(const RunMacroDocumentCpp&) const = default;
};

struct RunMacroResultCpp {
    bool success = false;
    std::string language;  ///< the script language that ran
    uint64_t elapsed_ms = 0;
    bool truncated = false;           ///< an output was cut
    OptionalString interface_output;  ///< what the script wrote through its interface object
    OptionalString output_bar;        ///< what this run added to the output bar
    RunMacroDocumentCpp document;
    bool operator==(const RunMacroResultCpp&) const = default;
};

struct SetCsvModeResultCpp {
    std::string mode;
    std::string mode_name;
    uint64_t mode_number = 0;  ///< separated-values mode number, 0 for normal text
    bool operator==(const SetCsvModeResultCpp&) const = default;
};

/// The details of a tool error, each present only when the tool knows it.
struct ToolErrorContextCpp {
    OptionalString path;
    OptionalString find_string;
    OptionalI64 position_x;
    OptionalI64 position_y;
    OptionalString mode;
    OptionalString detail;  ///< appended to the message in the MCP reply
    OptionalString description;
    OptionalString file;
    OptionalI64 line;
    OptionalI64 column;
    OptionalU64 elapsed_ms;
    OptionalString interface_output;
    OptionalString output_bar;
    bool truncated = false;  ///< an output above was cut
    bool operator==(const ToolErrorContextCpp&) const = default;
};

/// A tool error as one record.
struct ToolErrorCpp {
    std::string code;
    std::string message;
    ToolErrorContextCpp context;
    bool operator==(const ToolErrorCpp&) const = default;
};

/// The code and message of a call that was cancelled or ran out of time.
inline constexpr std::string_view CancelledCode = "cancelled";
inline constexpr std::string_view CancelledMessage = "the tool call timed out or was cancelled";
/// The code and message of a call the editor never answered.
inline constexpr std::string_view EditorStoppedCode = "editorStopped";
inline constexpr std::string_view EditorStoppedMessage = "the editor stopped before answering";

/// The answer to one call. On success only the result record of `kind` is read.
struct McpResultCpp {
    bool is_error = false;
    std::string message;     ///< the error message, empty on success
    std::string error_code;  ///< a short camel-case word; empty on success
    ToolErrorContextCpp error_context;
    McpToolKind kind = McpToolKind::Find;
    FindResultCpp find;                      ///< "Replace"
    FindPageResultCpp find_page;             ///< "Find"
    FindInFilesResultCpp find_in_files;
    EchoResultCpp echo;
    DelayResultCpp delay;
    GetLinesRangeResultCpp get_lines_range;  ///< "GetLinesRange" and "GetText"
    GetLinesCountResultCpp get_lines_count;
    GetDocumentInfoResultCpp get_document_info;
    GetSelTextResultCpp get_sel_text;
    SetCaretPosResultCpp set_caret_pos;      ///< "SetCaretPos" and "SelectCell"
    FilterResultCpp filter;
    EditTempResultCpp edit_temp;
    RunMacroResultCpp run_macro;
    SetCsvModeResultCpp set_csv_mode;
    bool operator==(const McpResultCpp&) const = default;

    /// An error result of that kind with the code and message, an empty context and every
    /// result record at its default.
    static McpResultCpp tool_error(McpToolKind kind, std::string code, std::string message);
    /// tool_error with CancelledCode and CancelledMessage.
    static McpResultCpp cancelled(McpToolKind kind);
};

// Diagnostic printers: the record name, then every field by name in declared order.
std::ostream& operator<<(std::ostream& os, McpToolKind v);
std::ostream& operator<<(std::ostream& os, DocumentKindCpp v);
std::ostream& operator<<(std::ostream& os, const PositionCpp& v);
std::ostream& operator<<(std::ostream& os, const OptionalString& v);
std::ostream& operator<<(std::ostream& os, const OptionalU64& v);
std::ostream& operator<<(std::ostream& os, const OptionalI64& v);
std::ostream& operator<<(std::ostream& os, const OptionalFindPosition& v);
std::ostream& operator<<(std::ostream& os, const FindArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const EchoArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const FailArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const DelayArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const GetLinesRangeArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const GetLinesCountArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const GetDocumentInfoArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const OverwriteArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const ReplaceArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const ReplaceDocumentTextArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const SetCaretPosArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const FilterArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const FindInFilesArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const OpenDocumentArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const SaveDocumentArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const CloseDocumentArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const RunMacroArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const SetCsvModeArgsCpp& v);
std::ostream& operator<<(std::ostream& os, const McpRequest& v);
std::ostream& operator<<(std::ostream& os, const FindResultCpp& v);
std::ostream& operator<<(std::ostream& os, const FindMatchCpp& v);
std::ostream& operator<<(std::ostream& os, const PreparedReplyCpp& v);
std::ostream& operator<<(std::ostream& os, const FindPageResultCpp& v);
std::ostream& operator<<(std::ostream& os, const SkippedFileCpp& v);
std::ostream& operator<<(std::ostream& os, const FindInFilesResultCpp& v);
std::ostream& operator<<(std::ostream& os, const EchoResultCpp& v);
std::ostream& operator<<(std::ostream& os, const DelayResultCpp& v);
std::ostream& operator<<(std::ostream& os, const GetLinesRangeResultCpp& v);
std::ostream& operator<<(std::ostream& os, const GetLinesCountResultCpp& v);
std::ostream& operator<<(std::ostream& os, const DocumentCSVInfoCpp& v);
std::ostream& operator<<(std::ostream& os, const GetDocumentInfoResultCpp& v);
std::ostream& operator<<(std::ostream& os, const GetSelTextResultCpp& v);
std::ostream& operator<<(std::ostream& os, const SetCaretPosResultCpp& v);
std::ostream& operator<<(std::ostream& os, const FilterResultCpp& v);
std::ostream& operator<<(std::ostream& os, const EditTempResultCpp& v);
std::ostream& operator<<(std::ostream& os, const RunMacroDocumentCpp& v);
std::ostream& operator<<(std::ostream& os, const RunMacroResultCpp& v);
std::ostream& operator<<(std::ostream& os, const SetCsvModeResultCpp& v);
std::ostream& operator<<(std::ostream& os, const ToolErrorContextCpp& v);
std::ostream& operator<<(std::ostream& os, const ToolErrorCpp& v);
std::ostream& operator<<(std::ostream& os, const McpResultCpp& v);

} // namespace api
