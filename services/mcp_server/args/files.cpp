// The argument records of the file and macro tools. Descriptions are published to MCP clients
// as they stand; the key order is the declaration order that errors and "required" use.

#include "services/mcp_server/args/files.h"

namespace api::mcp_server::args::files {

namespace {

// Constant tables that describe the arguments of the filter, search, document and macro tools to
// the argument reader and to clients. A row ties a JSON key and its description to a lander that
// stores the value in the tool's part of the request, and an ArgRecord gathers the rows of one
// tool. The tools differ mainly in what an absent or empty value means, which the descriptions
// spell out. As an example of combined Filter flags, take the lines "a", "b" and "ab" with the
// filter "a": FLAG_FIND_NEGATIVE keeps "b", and adding FLAG_FIND_WHOLE_STRING keeps "b" and "ab".
constexpr ArgField FilterFields[] = {
    TargetDocumentField(OV_ARG_LAND(filter, filepath)),
    TextField("filterString", "The text the lines have to match to stay in the filter view.",
              OV_ARG_LAND(filter, filter_string)),
    FlagField("FLAG_FIND_CASE", "Matches case.", OV_ARG_LAND(filter, flag_find_case)),
    FlagField("FLAG_FIND_FUZZY", "Treats the filter string as a fuzzy pattern.", OV_ARG_LAND(filter, flag_find_fuzzy)),
    FlagField("FLAG_FIND_NEGATIVE", "Keeps the lines that do not match instead.",
              OV_ARG_LAND(filter, flag_find_negative)),
    FlagField("FLAG_FIND_NUMBER_RANGE", "Matches a number range.", OV_ARG_LAND(filter, flag_find_number_range)),
    FlagField("FLAG_FIND_ONLY_WORD", "Matches whole words only.", OV_ARG_LAND(filter, flag_find_only_word)),
    FlagField("FLAG_FIND_REG_EXP", "Treats the filter string as a regular expression.",
              OV_ARG_LAND(filter, flag_find_reg_exp)),
    FlagField("FLAG_FIND_WHOLE_STRING", "Matches the whole line rather than a part of it.",
              OV_ARG_LAND(filter, flag_find_whole_string)),
};

// The catalogue does not publish this tool here.
constexpr ArgField FindInFilesFields[] = {
    TextField("path",
              "The folder to search, recursively, or a file spec such as\n"
              "`/home/me/src/*.txt`.",
              OV_ARG_LAND(find_in_files, path)),
    TextField("findString", "The text to find.", OV_ARG_LAND(find_in_files, find_string)),
    OptionalTextField("filesToIgnore",
                      "A semicolon-separated list of wildcard patterns matched against file and\n"
                      "folder names, such as \"*.log\". When absent, nothing is skipped.",
                      OV_ARG_LAND(find_in_files, files_to_ignore)),
    TextListField("fileTypes",
                  "The file patterns a folder is searched for, such as `[\"*.rs\", \"*.md\"]`.\n"
                  "Empty means `*.*`. Only valid when `path` is a folder.",
                  OV_ARG_LAND(find_in_files, file_types), FieldDefault::EmptyArray),
    OptionalCountField("maxMatches",
                       "The most matches written to the result document, from 0 to 1000.\n"
                       "Absent writes every match. 0 writes none, for the totals alone; the\n"
                       "result document is still opened and empty. matchCount and fileCount\n"
                       "always count the whole search.",
                       OV_ARG_LAND(find_in_files, max_matches)),
    FlagField("FLAG_FIND_CASE", "Matches case.", OV_ARG_LAND(find_in_files, flag_find_case)),
    FlagField("FLAG_FIND_FUZZY", "Treats the search string as a fuzzy pattern.",
              OV_ARG_LAND(find_in_files, flag_find_fuzzy)),
    FlagField("FLAG_FIND_NO_OVERLAP", "Does not find overlapping matches.",
              OV_ARG_LAND(find_in_files, flag_find_no_overlap)),
    FlagField("FLAG_FIND_ONLY_WORD", "Matches whole words only.", OV_ARG_LAND(find_in_files, flag_find_only_word)),
    FlagField("FLAG_FIND_REG_EXP", "Treats the search string as a regular expression.",
              OV_ARG_LAND(find_in_files, flag_find_reg_exp)),
    FlagField("FLAG_FIND_SELECT_ALL", "Selects all the matches.", OV_ARG_LAND(find_in_files, flag_find_select_all)),
    FlagField("FLAG_FIND_SEL_ONLY", "Searches only in the selection.", OV_ARG_LAND(find_in_files, flag_find_sel_only)),
    FlagField("FLAG_FIND_RECURSIVE", "Searches the subfolders of path as well.",
              OV_ARG_LAND(find_in_files, flag_find_recursive)),
};

// This list is given no FieldDefault, whereas fileTypes of FindInFiles asks for EmptyArray. Order
// matters to the caller: for ["a.txt", "b.txt"], b.txt ends up active, but if it fails to open,
// a.txt does.
constexpr ArgField OpenDocumentFields[] = {
    TextListField("paths",
                  "The files to open, in order. Each file that opens becomes the active\n"
                  "document, so the last one to open is active when the call returns. A\n"
                  "`tempdoc://<id>` entry activates that temporary document instead of\n"
                  "opening a file.",
                  OV_ARG_LAND(open_document, paths)),
};

// "path" is the destination, not a choice of document: there is no "filepath" row to name one.
// Absent and empty mean the same to the caller, but the row does not turn one into the other, so
// code using the landed value has to handle both.
constexpr ArgField SaveDocumentFields[] = {
    OptionalTextField("path",
                      "Where to save the document. An empty string means the document's own\n"
                      "file, as an absent path does; a temporary or never-saved document requires\n"
                      "a path.",
                      OV_ARG_LAND(save_document, path)),
};

// "filepath" has its own wording here because the rule differs from RunMacro under the same key: a
// path that is not open is an error, while RunMacro opens it. "force" matters when there are
// unsaved changes, and leaving it out means false.
constexpr ArgField CloseDocumentFields[] = {
    OptionalTextField("filepath",
                      "The open document to close. An empty string means the active document,\n"
                      "as an absent path does. A `tempdoc://<id>` path names a temporary\n"
                      "document. A relative path resolves against the working directory. A path\n"
                      "that is not open is an error; the file is never opened.",
                      OV_ARG_LAND(close_document, filepath)),
    FlagField("force",
              "Close the document even when it has unsaved changes, after saving the\n"
              "editor's recovery workspace (or discarding the changes when workspace\n"
              "saving is off). Defaults to false.",
              OV_ARG_LAND(close_document, force)),
};

constexpr ArgField RunMacroFields[] = {
    OptionalTextField("filepath",
                      "The document to run the macro against, or the active document when absent\n"
                      "or empty. A file path is opened and becomes the active document, and one\n"
                      "that is already open is activated; a relative path is resolved against the\n"
                      "editor's working directory. A `tempdoc://<id>` path names a temporary\n"
                      "document. This is the target document, not the macro source.",
                      OV_ARG_LAND(run_macro, filepath)),
    OptionalTextField("macroScriptPath",
                      "Path to a macro file, or a `tempdoc://<id>` path naming an open temporary\n"
                      "document that holds the script, which is read from memory and never saved.\n"
                      "The extension picks the language (.js/.jsov JScript, .vb/.vbs VBScript,\n"
                      "otherwise the default macro language), and a first-line #language pragma\n"
                      "overrides it; a tempdoc:// script runs as V8 unless a pragma says otherwise.\n"
                      "A language the editor cannot run fails with an error; it never runs as\n"
                      "another language.",
                      OV_ARG_LAND(run_macro, macro_script_path)),
    OptionalTextField("inlineScript",
                      "The macro source text, at most 1 MiB of UTF-8. Runs as V8 unless a\n"
                      "first-line #language pragma selects \"JScript\" or \"VBScript\". A language\n"
                      "the editor cannot run fails with an error; it never runs as another.",
                      OV_ARG_LAND(run_macro, inline_script)),
};

} // namespace

// Needs the extern declaration from files.h to be visible to other source files, since a constexpr
// object at namespace scope otherwise has internal linkage. A new record needs its declaration
// there as well.
constexpr ArgRecord FilterArgsSchema{
    "FilterArgsSchema",
    "The arguments of `Filter`, as the tool's `inputSchema` publishes them.",
    FilterFields,
};

// An absent maxMatches and 0 are opposites, so the landed value must keep them apart. For 1500
// matches, absent writes 1500, 1000 writes 1000 and 0 writes none, while matchCount is 1500 each
// time. The two pattern keys also differ in form: filesToIgnore is one string such as
// "*.log;*.tmp", fileTypes a JSON array.
constexpr ArgRecord FindInFilesArgsSchema{
    "FindInFilesArgsSchema",
    "The arguments of `FindInFiles`, as the tool's `inputSchema` publishes them.",
    FindInFilesFields,
};

constexpr ArgRecord OpenDocumentArgsSchema{
    "OpenDocumentArgsSchema",
    "The arguments of `OpenDocument`, as the tool's `inputSchema` publishes them.",
    OpenDocumentFields,
};

constexpr ArgRecord SaveDocumentArgsSchema{
    "SaveDocumentArgsSchema",
    "The arguments of `SaveDocument`, as the tool's `inputSchema` publishes them.",
    SaveDocumentFields,
};

// Renaming the record means changing the variable, the string that repeats its name and the
// declaration in files.h together; the compiler does not compare the string with the variable.
constexpr ArgRecord CloseDocumentArgsSchema{
    "CloseDocumentArgsSchema",
    "The arguments of `CloseDocument`, as the tool's `inputSchema` publishes them.",
    CloseDocumentFields,
};

constexpr ArgRecord RunMacroArgsSchema{
    "RunMacroArgsSchema",
    "The arguments of `RunMacro`, as the tool's `inputSchema` publishes them.",
    RunMacroFields,
};

} // namespace api::mcp_server::args::files
