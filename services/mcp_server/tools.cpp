// The tool catalogue. Descriptions are written for AI agents and published as they stand;
// the schemas come from the argument records that the argument reader walks too.

#include "services/mcp_server/tools.h"

#include "services/mcp_server/args/csv.h"
#include "services/mcp_server/args/edit.h"
#include "services/mcp_server/args/files.h"
#include "services/mcp_server/args/read.h"
#include "services/mcp_server/args/schema.h"

#include <cstdlib>
#include <cstdio>
#include <map>

namespace api::mcp_server::tools {

namespace {

using json = nlohmann::json;

// One published tool as the source states it. The names and descriptions view string literals, so
// rows and the tools built from them can hold views without owning the text. A new tool needs one
// row here and an argument record; its schema, timeout argument and JSON form are derived from
// them.
struct CatalogueRow {
    std::string_view name;
    // Also the key under which build_tools shares schemas: rows with the same address get the same
    // schema object. GetLinesRange and GetText point at one record, as do GetSelText and EditTemp,
    // so a change to that record changes the arguments published for both tools of the pair.
    const args::ArgRecord* record;
    // Filled by position with four plain booleans in each row, so swapping two of them still
    // compiles and publishes wrong hints to clients.
    ToolAnnotations annotations;
    // Split over adjacent literals that the language joins with nothing between them, so a piece
    // that ends between two words must carry the space itself.
    std::string_view description;
};

// The order is the published order.
const CatalogueRow Catalogue[] = {
    {"Find", &args::read::FindArgsSchema, {true, false, true, false},
     "Finds text in a document. Reports matchCount and matchedLines, exact over the whole document, "
     "and a page of up to maxMatches matches from startFrom, each with lineStart (the 1-based line it "
     "starts on) and text (at most 1000 characters), plus groups (\\1 to \\9) for a regular "
     "expression; hasMore means matches follow the page, and startNextFrom is the position to pass as "
     "startFrom for the next page. The totals are those of the editor's Count."},
    {"GetLinesRange", &args::read::GetLinesRangeArgsSchema, {true, false, true, false},
     "Reads lines from a document and returns text, startLine, the endLine it stopped at, "
     "documentLineCount, hasMore, endChar, textMode and indexing. maxChars counts UTF-16 code units "
     "and may be at most 1000000. Lines are document lines, not the rows of a filter view: a filtered "
     "document returns its hidden lines too, and startLine and endLine are document line numbers. "
     "textMode is normal, or fastView for a document whose text is read from a memory-mapped file. "
     "While such a document is still being indexed, indexing is true and documentLineCount is the "
     "number of lines readable when the call ended. hasMore is true when the maxChars budget cut the "
     "text short, or when indexing made more lines readable while the call ran; endLine is the line to "
     "resume from, and endChar, present only when the cut is inside that line, is the offset in it to "
     "resume from."},
    {"GetLinesCount", &args::read::GetLinesCountArgsSchema, {true, false, true, false},
     "Reports the target document's logical line count as lineCount; a filter view does not change it."},
    {"GetDocumentInfo", &args::read::GetDocumentInfoArgsSchema, {true, false, true, false},
     "Reports the target document's path, title, kind, flags, encoding, configuration, CSV mode (mode, "
     "cell mode and delimiter) and, for a file, its size and last write time. kind is file for a "
     "document backed by a file on disk and temp for any other, such as an untitled document or Find "
     "in Files results; isTempDoc is true only for an EditTemp document. isFastView is true for a "
     "document opened in Fast View, whose text is memory-mapped; isLargeFile is true when the document "
     "is not fully loaded in memory: its lines are in disk-backed storage, it is in Fast View, or only "
     "a part of its file is open. While a Fast View document is still being indexed, indexing is true; "
     "the field is omitted when the index is done and for every other document, and the readable line "
     "count grows until it is gone."},
    {"GetText", &args::read::GetLinesRangeArgsSchema, {true, false, true, false},
     "An alias of GetLinesRange: the same arguments and the same result, with startLine and endLine as "
     "document line numbers rather than the rows of a filter view. maxChars counts UTF-16 code units "
     "and may be at most 1000000."},
    {"GetSelText", &args::read::EmptyArgsSchema, {true, false, true, false},
     "Returns the selected text of the active document, at most 10240 UTF-16 code units, and the lines "
     "the selection starts and ends on. The text is cut at 10240 units; truncated is true when the "
     "selection was longer, so read the rest by its lines with GetLinesRange. The active document may "
     "be a temporary one."},
    {"Overwrite", &args::edit::OverwriteArgsSchema, {false, true, false, false},
     "Writes string at the caret of the active document, replacing the selection when there is one and "
     "otherwise overwriting the text that follows the caret. Fails when the document is read-only."},
    {"Replace", &args::edit::ReplaceArgsSchema, {false, true, false, false},
     "Replaces findString with replaceString and reports matchCount and matchedLines. A read-only "
     "document is an error unless FLAG_FIND_EXTRACT is set."},
    {"ReplaceDocumentText", &args::edit::ReplaceDocumentTextArgsSchema, {false, true, true, false},
     "Replaces the entire text of the target document with string. Fails when the document is "
     "read-only."},
    {"SetCaretPos", &args::edit::SetCaretPosArgsSchema, {false, false, true, false},
     "Moves the caret of the active document and returns anchor (the fixed end of the selection) and "
     "caret (the active point); they are equal when nothing is selected."},
    {"SelectCell", &args::edit::SelectCellArgsSchema, {false, false, true, false},
     "Selects a CSV cell in Cell Mode and returns anchor (the fixed corner) and caret (the active "
     "corner), both 1-based and equal when a single cell is selected. Fails outside Cell Mode; call "
     "SetCsvMode with a CSV format first, since that is what enters Cell Mode."},
    {"Filter", &args::files::FilterArgsSchema, {false, false, true, false},
     "Filters the target document to the lines matching filterString and reports matchedLines. Changes "
     "the document's filter view, not its text. An empty filterString clears the filter."},
    {"FindInFiles", &args::files::FindInFilesArgsSchema, {false, false, false, false},
     "Searches files and writes up to maxMatches matches, one line per match as path(line): text, into "
     "a new temporary document, which it opens and activates. Returns matchCount (the number of "
     "matches), fileCount (files with a match), outputTempDoc (the tempdoc://<id> path of the document "
     "holding the written matches) and skippedFiles, each with the editor's reason. Matches are in the "
     "order the search finishes the files and by line within a file. Read them with GetLinesRange, "
     "GetText or GetDocumentInfo on outputTempDoc, and close the document with CloseDocument. A search "
     "with no matches still opens an empty result document."},
    {"OpenDocument", &args::files::OpenDocumentArgsSchema, {false, false, true, false},
     "Opens each path in order. Every path that fails, and the reason, is returned in the result, "
     "including a file that does not exist; paths that opened stay open, and the call fails when any "
     "path fails."},
    {"SaveDocument", &args::files::SaveDocumentArgsSchema, {false, true, true, false},
     "Saves the active document. A failure, such as a folder that does not exist, is returned in the "
     "result with its reason."},
    {"CloseDocument", &args::files::CloseDocumentArgsSchema, {false, true, false, false},
     "Closes an open document. Without filepath, closes the active document. With filepath, closes the "
     "open document at that path; a path that is not open is an error and is never opened. A document "
     "with unsaved changes is not closed unless force is true. force closes it after saving the "
     "editor's recovery workspace, so its text can be restored on the next start when workspace saving "
     "is enabled; with workspace saving set to None, the changes are discarded. Closing the last open "
     "document leaves a new untitled document in its place."},
    {"EditTemp", &args::read::EmptyArgsSchema, {false, false, false, false},
     "Opens a new temporary document and returns its tempdoc://<id> path as tempPath."},
    {"RunMacro", &args::files::RunMacroArgsSchema, {false, true, false, true},
     "Runs a macro in the target document. The call answers when the macro ends, but the editor keeps "
     "answering other calls while it runs; a second RunMacro meanwhile fails with macroBusy. A macro "
     "that sets Shell.KeepRunning keeps its run alive after the call answers. The source is exactly "
     "one of macroScriptPath and inlineScript. Returns success, language (jscript, vbscript or v8, the "
     "language that ran), elapsedMs, truncated, document (path, temporary, modified), and, when "
     "written, interfaceOutput (the Interface object's text) and outputBar (what this run added to the "
     "Output bar); each string is capped at 1 MiB. A failure is an error: macroFailed with "
     "description, file, line and column (no position when the macro never started), "
     "macroFileNotFound, macroPathNotFile, macroFileReadFailed, v8Unavailable or macroBusy, with the "
     "output written before it; once the target document is resolved, a failure also carries path, the "
     "target document the run started on. No error dialog is shown. Script prompts (alert, confirm, "
     "MsgBox) block the editor until answered, but timeoutSeconds still stops the macro and closes "
     "them, answering cancelled. Changes made before a stop are not undone. A macro can do anything "
     "the editor can, including changing or deleting files. Examples: {\"inlineScript\": "
     "\"Interface.writeln(document.Text);\"}, {\"macroScriptPath\": \"/home/me/macros/cleanup.jsov\", "
     "\"filepath\": \"/home/me/src/a.txt\", \"timeoutSeconds\": 30}."},
    {"SetCsvMode", &args::csv::SetCsvModeArgsSchema, {false, true, true, false},
     "Switches the target document to a CSV format (the formats of Customize > CSV Formats) or back to "
     "Normal. This is the command the View > CSV menu runs: the text is not converted and no file is "
     "written, and leaving a CSV format performs the menu's embedded-newline cleanup. Returns mode, "
     "modeName and modeNumber, where 0 is Normal. An unknown name fails with modeNotFound, whose "
     "detail lists the available formats."},
};

// One text for the timeout argument of every tool it is added to, which is why it speaks of "the
// default" without a number: the number stands in the schema's own "default" field. The 30 seconds
// are plain words here, not taken from a constant, so a change of that period has to be made in
// this text as well.
constexpr std::string_view TimeoutDescription =
    "The budget of the call in seconds, counted from when the server accepts it; absent or 0 means the "
    "default. When it passes, the tool stops at its next safe point and the call fails with cancelled; a tool "
    "that changes something may have changed part of it by then. A tool that has not answered 30 seconds after "
    "this time, or whose own wait gives up while its change is still under way (SetCsvMode), fails with "
    "notStopped: it may still finish its change. RunMacro: the editor stops the macro at this time and the call "
    "waits for that answer; notStopped comes 30 seconds after a client's cancel.";

// Turns the full catalogue into the list that clients see: tools held back by
// published_on_this_platform are dropped, and the others get the timeout argument with their own
// default. The catalogue's order is kept. Its 19 rows give 18 published tools, as FindInFiles is
// left out.
std::vector<Tool> BuildPublished()
{
    // A list of its own, made anew by the call, so the loop may change its tools and move them
    // out.
    std::vector<Tool> tools = build_tools();
    std::vector<Tool> published;
    published.reserve(tools.size());
    for (Tool& tool : tools) {
        if (!published_on_this_platform(tool.name))
            continue;
        // Puts a new schema object in the tool and leaves the shared one as it was. GetSelText and
        // EditTemp arrive here with the same pointer and leave with two separate schemas.
        if (tool.name != "Delay")
            tool.input_schema = with_timeout_seconds(tool.input_schema, default_timeout_seconds(tool.name));
        // Comes last in the turn because the name is still read above for the filter and the
        // default.
        published.push_back(std::move(tool));
    }
    return published;
}

} // namespace

// Exact, case-sensitive match: "RunMacro" gives 600 seconds, and any other name, even an unknown
// one, gives 60. The value is published as the schema's default, so it has to stay within the 0 to
// 86400 that with_timeout_seconds declares.
uint32_t default_timeout_seconds(std::string_view name) noexcept { return name == "RunMacro" ? 600 : 60; }

// Builds the whole catalogue, with the tools that are not published and without the timeoutSeconds
// argument that BuildPublished adds. Each call generates the schemas again; TOOLS keeps the
// finished list for repeated use.
std::vector<Tool> build_tools()
{
    // One schema per record: tools that share a record share its schema.
    std::map<const args::ArgRecord*, std::shared_ptr<const json>> schemas;
    std::vector<Tool> tools;
    tools.reserve(std::size(Catalogue));
    for (const CatalogueRow& row : Catalogue) {
        // A reference to the map's own slot, which the lookup creates as null for a record not met
        // before. Filling it below is what lets a later row find the schema: GetLinesRange makes
        // one, and GetText, three rows on, takes it over. The 19 rows need 17 schemas.
        std::shared_ptr<const json>& schema = schemas[row.record];
        if (!schema) {
            auto made = std::make_shared<const json>(args::record_schema(*row.record));
            // MCP requires a tool's input schema to be a JSON object. Anything else means a broken
            // argument record, which no request can cause or repair, so the process ends with a
            // message when the list is first built instead of publishing the tool.
            if (!made->is_object()) {
                std::fputs("MCP: a generated input schema is not an object\n", stderr);
                std::abort();
            }
            schema = std::move(made);
        }
        // Shares ownership of the schema, so it outlives the map, which goes when this function
        // returns.
        tools.push_back({row.name, row.description, schema, row.annotations});
    }
    return tools;
}

// Returns a changed copy of the schema in which timeoutSeconds is one more property. A null
// pointer counts as an empty object, and a schema that is not an object comes back as an equal
// copy. With a default of 60, {"type": "object"} gains "properties" holding timeoutSeconds with
// "default" 60. "required" is not touched, so the addition does not make the argument mandatory.
std::shared_ptr<const json> with_timeout_seconds(const std::shared_ptr<const json>& schema, uint32_t defaultSeconds)
{
    // A deep copy, because the schema passed in may be shared by several tools and is const.
    json copy = schema ? *schema : json::object();
    if (copy.is_object()) {
        // Indexing adds a null member when there is none, as for a tool without arguments, and the
        // next step turns that null into an object. The check above has to come first: indexing an
        // array or a string by key throws.
        json& properties = copy["properties"];
        if (properties.is_null())
            properties = json::object();
        // A "properties" of any other kind is left as it stands.
        if (properties.is_object()) {
            // Replaces an entry of the same name if the record already declares one. The minimum
            // is 0, not 1, because the description gives 0 a meaning: use the default. A nested
            // list whose items are all pairs starting with a string becomes a JSON object, so an
            // item of another shape would turn the whole entry into an array.
            properties["timeoutSeconds"] = {
                {"type", "integer"},
                {"minimum", 0},
                {"maximum", 86400},
                {"default", defaultSeconds},
                {"description", TimeoutDescription},
            };
        }
    }
    return std::make_shared<const json>(std::move(copy));
}

// Decides by name alone and is no test of existence: a name that is not in the catalogue gives
// true. A tool refused here is missing from TOOLS, and so from find_tool and tools_array_text too,
// while build_tools still returns it.
bool published_on_this_platform(std::string_view name) noexcept { return name != "FindInFiles"; }

// The published list, the one source for both lookup and listing, so a tool that can be found is
// also one that is listed.
const std::vector<Tool>& TOOLS()
{
    // Built by the first caller; the language makes other threads wait until it is done. The list
    // is const from then on, so references and pointers into it can be kept and read from several
    // threads without a lock.
    static const std::vector<Tool> tools = BuildPublished();
    return tools;
}

// Exact match over a short list. The result points into the list that TOOLS keeps, so the caller
// does not own it and must not delete it. Null means the name is unknown or the tool is not
// published, as for "FindInFiles".
const Tool* find_tool(std::string_view name) noexcept
{
    for (const Tool& tool : TOOLS())
        if (tool.name == name)
            return &tool;
    return nullptr;
}

// Gives the tool the field names of an MCP tools/list entry. The schema is copied in by value, and
// its pointer must not be null; build_tools sets it for each row.
json tool_to_json(const Tool& tool)
{
    return {
        {"name", tool.name},
        {"description", tool.description},
        {"inputSchema", *tool.input_schema},
        {"annotations",
         {
             {"readOnlyHint", tool.annotations.read_only_hint},
             {"destructiveHint", tool.annotations.destructive_hint},
             {"idempotentHint", tool.annotations.idempotent_hint},
             {"openWorldHint", tool.annotations.open_world_hint},
         }},
    };
}

// The published tools as one JSON array, serialized on the first call and handed out by reference
// afterwards, so later calls neither copy nor serialize.
const std::string& tools_array_text()
{
    static const std::string text = [] {
        // Starts as an array, not as null, so that an empty list would still be written as [].
        json array = json::array();
        for (const Tool& tool : TOOLS())
            array.push_back(tool_to_json(tool));
        // Without an indent the text is a single line, and line breaks inside strings are escaped,
        // so it fits a newline-delimited message. Keys come out in alphabetical order, not as
        // written in tool_to_json. A description that is not valid UTF-8 makes this throw; the
        // text then stays unset and the next call tries again.
        return array.dump();
    }();
    return text;
}

} // namespace api::mcp_server::tools
