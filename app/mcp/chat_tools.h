#pragma once
// The text tools that MCP agents and the chat page share (reading the selection, lines or the
// whole text, counting lines, overwriting, replacing the whole text, finding, replacing and
// filtering): the parts without windows. One tool body serves both callers:
// OVChatToolRunApi (the MCP runner, with its MCP flag) and OVZozaDEToolResponse (the chat
// host, the flag clear). The body over windows and panes is the toolkit's (app/mcp/gtk/
// chat_tools.cpp), installed through OVChatToolsImpl; without it every tool answers
// "viewIsNull".
//
// Arguments are JSON objects: a text argument that is missing or not a string counts as
// empty; a number counts only when it is a number; a flag counts when it is true or a
// non-zero number. A text argument that is not valid UTF-8 is refused before anything runs.

#include "app/documents/document.h"
#include "app/macros/objects/macro_host.h"
#include "core/search/find_flags.h"
#include "services/ffi/mcp_records.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ov::chat {

/// One flag key of the tools and the bits it adds to the 64-bit find flags.
struct CFlagKey {
    std::string_view key;
    uint64_t bits;
};

/// The replace-all bit of the scripts' flags (bit 4).
inline constexpr uint64_t c_ReplaceAllBit = 0x10;

/// The 13 flag keys, in the order they are walked; keys not in it are ignored.
inline constexpr CFlagKey c_FlagKeys[] = {
    {"FLAG_FIND_CASE", ovFindReplaceCase},
    {"FLAG_FIND_EXTRACT", ovFindExtract},
    {"FLAG_FIND_FUZZY", ovExFindFuzzy},
    {"FLAG_FIND_NO_OVERLAP", ovExFindNoOverlap},
    {"FLAG_FIND_ONLY_WORD", ovFindReplaceOnlyWord},
    {"FLAG_FIND_REG_EXP", ovFindReplaceRegExp},
    {"FLAG_FIND_SELECT_ALL", ovFindSelectAll},
    {"FLAG_FIND_SEL_ONLY", ovFindReplaceSelOnly},
    {"FLAG_REPLACE_ALL", c_ReplaceAllBit},
    {"FLAG_REPLACE_SEL_ONLY", ovFindReplaceSelOnly},
    {"FLAG_FIND_NEGATIVE", ovFindNegative},
    {"FLAG_FIND_NUMBER_RANGE", ovExFindNumberRange},
    {"FLAG_FIND_WHOLE_STRING", ovFindWholeString},
};

/// Filter: the flags it passes (case, only word, regular expression, whole string, negative)
/// and the extended flags (number range, fuzzy) of the high half.
inline constexpr uint64_t c_FilterFlagsMask = 0x40400142;
inline constexpr uint64_t c_FilterExFlagsMask = 0x11000;
/// Find and Replace clear the quiet, around, count, whole-string, negative and number-range
/// bits of the keys' flags, Find also selection-only and replace-all.
inline constexpr uint64_t c_ReplaceFlagsMask = 0xFFFFEFFFBFB7FF5F;
inline constexpr uint64_t c_FindFlagsMask = 0xFFFFEFFFBFB7FF47;
/// The count before a find or replace all: extract, select all, count and replace all are
/// cleared, then count is added.
inline constexpr uint64_t c_CountClearMask = 0x8280010;
/// The replace of the selection object: extract, negative, count and whole string cleared.
inline constexpr uint64_t c_ReplaceCoreMask = 0xB7B7FFFF;
/// The find of the selection object: with extract or select all (negative, whole string,
/// count and replace all cleared), else count kept.
inline constexpr uint64_t c_FindCoreListMask = 0xBFB7FFEF;
inline constexpr uint64_t c_FindCoreMask = 0xBFBFFFEF;

/// The cap of the selected text and the default cap of a lines range (UTF-16 units), and
/// what the pane is asked for at most.
inline constexpr size_t c_TextCap = 10240;
inline constexpr int64_t c_SelectionAsk = 40960;

/// Whether a flag counts: true, or a non-zero number.
bool FlagOn(const nlohmann::json& args, std::string_view key);
/// The find flags of the keys that count.
uint64_t FindFlagsOf(const nlohmann::json& args);
/// The key of every text argument a tool takes (a text, or a list of texts), on both roads:
/// the chat's JSON arguments and the MCP request's fields (tool_runner's TextArgumentsOf).
/// The one table their checks of encoding and length go by.
inline constexpr std::array<std::string_view, 13> c_TextArgumentKeys = {
    "message", "filepath", "findString", "replaceString", "filterString", "string", "path",
    "filesToIgnore", "macroScriptPath", "inlineScript", "mode", "fileTypes", "paths"};
/// A key of c_TextArgumentKeys, checked when the program is compiled: a text argument read
/// by a key missing from the table does not compile.
struct CTextArgumentKey {
    consteval CTextArgumentKey(const char* key) : name(key)
    {
        if (std::find(c_TextArgumentKeys.begin(), c_TextArgumentKeys.end(), name) == c_TextArgumentKeys.end())
            throw "a text argument's key missing from c_TextArgumentKeys";
    }
    std::string_view name;
};
/// A text argument in UTF-16: empty when missing or not a string; none when its bytes are
/// not valid UTF-8.
std::optional<std::u16string> TextArgument(const nlohmann::json& args, std::string_view key);
/// A number argument toward zero; none when missing or not a number.
std::optional<int64_t> NumberArgument(const nlohmann::json& args, std::string_view key);
/// The first text argument (of the tools' text keys) whose bytes are not valid UTF-8.
std::optional<std::string> InvalidTextArgument(const nlohmann::json& args);

/// The detail of a find or replace failure: a hexadecimal code in text (the first
/// "0x" and hexadecimal digits) of A0000040, or of 80070057 with the regular-expression
/// flag, is "the regular expression is not valid"; A0000039 "the number range is not
/// valid"; any other text is itself.
std::u16string FindErrorDetail(std::u16string_view text, bool regExp);

/// The lines range asked for: start line and first character (0-based), end line (exclusive,
/// none for the document's end) and the cap in UTF-16 units.
struct CLinesRangeAsk {
    int64_t startLine = 0;
    std::optional<int64_t> endLine;
    uint64_t cap = c_TextCap;
    int64_t startChar = 0;
};
CLinesRangeAsk LinesRangeAsk(const nlohmann::json& args);

/// Reads count units of one line (1-based) from unit from (0-based), with the line end when
/// the part reaches it; false with the error text when it cannot.
using CLineReader =
    std::function<bool(int64_t line, int64_t from, int64_t count, std::u16string& text, std::u16string& error)>;
/// The units read before and after what a page needs, where the composed characters at its
/// ends are decided.
inline constexpr int64_t c_ClusterMargin = 128;

/// The lines range of a document of lines lines: the text from the start line and character
/// as far as the cap, reading no more of a line than that needs (c_ClusterMargin either
/// side), ending on a composed character's boundary (a first piece holds at least one whole
/// composed character, past the cap when it is longer) and moving a start inside one back to
/// its start; the record of kind GetLinesRange, or "toolFailedUnexpectedly" with the line's
/// 1-based number and the reader's error when a line cannot be read.
api::McpResultCpp LinesRange(const CLinesRangeAsk& ask, int64_t lines, const CLineReader& read);

/// The selected text assembled line by line (a selection the pane does not hand out whole):
/// from the top line's column left (1-based; below 1 counts as 1; empty when the line is
/// shorter), the following lines whole up to the larger of top and bottom, reading stopping
/// once the text is longer than the cap.
std::u16string SelectionTextByLines(int64_t top, int64_t left, int64_t bottom,
                                    const std::function<std::u16string(int64_t line)>& lineWithEnd);
/// Cuts text to the cap, one unit fewer when the cut would split a surrogate pair; true when
/// it cut.
bool CutToTextCap(std::u16string& text);

/// The error results of the tools.
void SetToolError(api::McpResultCpp& result, std::u16string_view code, std::u16string_view message,
                  const std::optional<std::u16string>& path = std::nullopt,
                  const std::optional<std::u16string>& findString = std::nullopt,
                  const std::optional<std::u16string>& detail = std::nullopt);
inline constexpr std::u16string_view c_ReadOnlyCode = u"readOnly", c_ReadOnlyMessage = u"the document is read-only";
inline constexpr std::u16string_view c_EmptyFindCode = u"emptyFindString", c_EmptyFindMessage = u"findString is empty";
inline constexpr std::u16string_view c_ReplaceFailedCode = u"replaceFailed", c_ReplaceFailedMessage = u"Replace failed";
inline constexpr std::u16string_view c_UnexpectedCode = u"toolFailedUnexpectedly",
                                     c_UnexpectedMessage = u"the tool failed unexpectedly";
inline constexpr std::u16string_view c_OpenFailedCode = u"openDocumentFailed",
                                     c_OpenFailedMessage = u"failed to open the file";
inline constexpr std::u16string_view c_InvalidArgsCode = u"invalidToolArgs";
inline constexpr std::u16string_view c_InvalidArgsMessage =
    u"the tool call arguments are not a JSON object; they may be malformed or cut off at the output limit, so "
    u"the tool did not run";
inline constexpr std::u16string_view c_NotUtf8Message = u"a text argument is not valid UTF-8";
/// The detail of a tool call that ran out of memory.
inline constexpr std::u16string_view c_NoMemoryDetail = u"there is not enough memory for this tool call";
/// The error of a document that is still being read when a tool cannot wait for it.
inline constexpr std::u16string_view c_StillReadingDetail = u"the document is still being read";
/// The most UTF-16 units a lines range reads: what one reply can carry.
inline constexpr uint64_t c_MaxRangeCap = 8388608;
/// The answer of an allocation failure when even SetNoMemoryError's words cannot be had:
/// each short enough to need no memory of its own.
inline constexpr std::string_view c_NoMemoryFallbackCode = "outOfMemory", c_NoMemoryFallbackMessage = "out of memory";
/// Sets result to "toolFailedUnexpectedly" (c_NoMemoryDetail) for an allocation failure, its
/// kind kept and every other field cleared, and counts it: the one answer of every tool that
/// ran out of memory. Never throws: without memory for those words, the fallback's.
void SetNoMemoryError(api::McpResultCpp& result) noexcept;
/// Counts an allocation failure answered on this thread (SetNoMemoryError counts its own).
void NoteNoMemory();
/// How many allocation failures were answered on this thread: a call that failed while the
/// count moved failed for want of memory, whatever its words.
uint64_t NoMemoryAnswers();
/// The detail of a text that could not be written into the document.
inline constexpr std::u16string_view c_NotWrittenDetail = u"the text could not be written into the document";
/// The detail of a write refused because of a filter: it hides every line, or the whole
/// text is to be written over.
inline constexpr std::u16string_view c_EveryLineHiddenDetail =
    u"the text could not be written: a filter hides lines of the document (show every line first)";

/// The chat's nine tools.
bool IsChatTool(std::string_view name);

}  // namespace ov::chat

/// The body over windows and panes and the target resolution, set by the toolkit.
struct COVChatToolsImpl {
    /// Runs the tool (its name, arguments, the given document, a quiet host, the MCP flag).
    std::function<api::McpResultCpp(std::string_view name, const nlohmann::json& args,
                                    const std::shared_ptr<COVDocument>& document, OVMacroHost& host, bool mcp)>
        body;
    /// OVChatTargetDocumentApi's work.
    std::function<std::shared_ptr<COVDocument>(const std::shared_ptr<COVDocument>& document,
                                               const std::u16string& path, OVMacroHost& host,
                                               api::McpResultCpp& result)>
        target;
};
COVChatToolsImpl& OVChatToolsImpl();

/// Runs a text tool for the MCP runner (mcp true) or the chat on the caller's active document:
/// the error slot is cleared before and after; no document or one without a window gives
/// "viewIsNull"; the tool runs with a quiet host of its own on the document's window, whose
/// waits for a document's read end at the deadline (seconds since 1970) or when cancelled
/// says so. An allocation failure answers "toolFailedUnexpectedly" (c_NoMemoryDetail).
api::McpResultCpp OVChatToolRunApi(std::string_view name, const nlohmann::json& args,
                                   const std::shared_ptr<COVDocument>& document, bool mcp,
                                   std::optional<double> deadline = std::nullopt,
                                   std::function<bool()> cancelled = {});
/// The tool body with its host (the UTF-8 check of the text arguments first).
api::McpResultCpp OVChatToolBody(std::string_view name, const nlohmann::json& args,
                                 const std::shared_ptr<COVDocument>& document, OVMacroHost& host, bool mcp);
/// The document a tool acts on: the given one for an empty path, a temporary document by
/// its "tempdoc://" path, an open document of the file, or the file opened; null with the
/// error in result.
std::shared_ptr<COVDocument> OVChatTargetDocumentApi(const std::shared_ptr<COVDocument>& document,
                                                     const std::u16string& path, OVMacroHost& host,
                                                     api::McpResultCpp& result);

/// The chat host's answer to a tool-call message ("toolName", "args", "historyID",
/// "messageID", "toolCallId"): objType 5 with the result object and "isError".
nlohmann::json OVZozaDEToolResponse(const nlohmann::json& message, const std::shared_ptr<COVDocument>& document);
/// The answer for a call cancelled before it ran ("cancelled").
nlohmann::json OVZozaDEToolCancelledResponse(const nlohmann::json& message);
/// The chat host's answer around a result object written as text (resultText): the object
/// read back, with "isError" as given; a text that reads back as no JSON object answers
/// "toolFailedUnexpectedly" in words with "isError" true, never an empty object as a success.
nlohmann::json OVZozaDEToolReplyOfText(const nlohmann::json& message, std::string_view resultText, bool isError);
