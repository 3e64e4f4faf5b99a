/*
 * Implements two MCP tools: one switches a document's separated-values mode, the other runs a
 * macro. The mode helpers translate between numbers, keywords and names, taking the names from the
 * shared table g_SVArray and the number from the document's one-byte mode. A mode call checks its
 * target and text, builds its answer, asks the pane for the switch, waits for it, and then
 * compares the document's mode with the one requested. A macro call settles its source first,
 * notes the Output bar text and the time, runs the macro, and turns the outcome's kind into a
 * result or an error record. Both bodies run inside OVMcpGuardMemory.
 */
#include "app/mcp/mcp_modes.h"

#include "app/mcp/bridge_calls.h"
#include "app/mcp/mcp_moves.h"
#include "app/mcp/tool_result.h"
#include "app/mcp/tool_runner.h"
#include "app/shell/folder_access.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/csv_modes.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

using ov::chat::c_ToolErrorModeChangeFailed;

// A keyword's place is its mode number, and both directions of the translation rely on it: "tsv"
// at index 2 is mode 2, which is g_SVArray[1]. Reordering this list would change which mode a call
// sets.
constexpr std::u16string_view Keywords[] = {u"normal", u"csv", u"tsv", u"dsv"};

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // ICU takes 32-bit lengths. A longer text would not survive the casts below, and a length of
    // -1 would mean NUL-terminated text to ICU.
    if (a.size() > size_t(INT32_MAX) || b.size() > size_t(INT32_MAX))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                           reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()),
                                           U_FOLD_CASE_DEFAULT, &status);
    // A failed comparison counts as different, so an ICU error can lead to "not found" but not to
    // a wrong mode.
    return U_SUCCESS(status) && order == 0;
}

// The view borrows the characters of the table's entry, so a caller that keeps the name has to
// copy it, as OVMcpCsvModeName does.
std::u16string_view ModeName(const CSV& mode)
{
    return std::u16string_view(mode.m_szName);
}

// Blanks and line ends off both ends.
std::u16string Trimmed(std::u16string_view text)
{
    auto blank = [](char16_t c) { return u_isUWhiteSpace(c) != 0; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    // Text made only of blanks leaves first equal to last and gives an empty string, which the
    // mode tool then answers as an empty mode.
    return std::u16string(text.substr(first, last - first));
}

// Puts the parts in place of the "%@" marks from left to right. Inserted text is not scanned
// again, so a path that itself holds "%@" stays as it is. Marks beyond the last part are copied
// literally, and parts beyond the last mark are ignored.
std::u16string Format(std::u16string_view pattern, std::initializer_list<std::u16string_view> parts)
{
    std::u16string out;
    auto part = parts.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'@' && part != parts.end()) {
            out += *part++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Builds a fresh error record, so callers must add further context such as file or description to
// the returned value afterwards. The fixed nullopt is the place of the find text, which macros do
// not have.
api::McpResultCpp MacroError(std::u16string_view code, const std::u16string& message,
                             const std::optional<std::u16string>& path = std::nullopt,
                             const std::optional<std::u16string>& detail = std::nullopt)
{
    api::McpResultCpp result;
    OVMcpSetToolError(result, code, message, path, std::nullopt, detail);
    return result;
}

// Turns empty text into no value, so that a document without a path, or a run that wrote nothing,
// is not reported with an empty string.
std::optional<std::u16string> Present(const std::u16string& text)
{
    return text.empty() ? std::nullopt : std::optional(text);
}

// A leading "~" or "~/" names the home folder; the path is then normalized.
std::string Standardized(const std::string& path)
{
    const std::string expanded = OVFolderAccess::WithHomeExpanded(path);
    if (expanded.empty())
        return expanded;
    // Works on the text alone, without asking the disk: "/a/./b/../c/" becomes "/a/c/", and the
    // loop below makes it "/a/c". Since ".." is folded by text, a symbolic link before it is not
    // followed.
    std::string normal = std::filesystem::path(expanded).lexically_normal().string();
    // Normalizing keeps a trailing slash, which would hide the extension and make a regular file
    // fail to open. The size test keeps the root "/" whole.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

// The source of a run: a file (its path) or text; an error when the file's checks fail.
struct CMacroSource {
    // When set, this decides that a file is run and text is ignored. It holds the path's own
    // bytes, whereas label is the form for display and may not name the same file if those bytes
    // are not UTF-8.
    std::optional<std::string> file;
    std::u16string text;
    std::u16string label;
};

// Returns no value when the file may be run, and only then fills source. The tests go from the
// path's text to the disk, so the earliest one that fails decides the error code.
std::optional<api::McpResultCpp> CheckMacroFile(const std::string& given, const std::u16string& targetPath,
                                                CMacroSource& source)
{
    static constexpr std::u16string_view NotFound = u"the macro file does not exist: %@";
    static constexpr std::u16string_view Unreadable = u"the macro file cannot be read: %@ (%@)";
    // The file system reads a path up to its first NUL: the checks below and the run would
    // take another file than the one named.
    if (given.find('\0') != std::string::npos) {
        const std::u16string path = Utf8ToU16(given);
        return MacroError(u"macroFileNotFound", Format(NotFound, {OVMcpQuotedPath(path)}), path,
                          u"the path holds the character U+0000");
    }
    // A temporary document is no file: the disk is not asked.
    if (given.rfind("tempdoc://", 0) == 0) {
        const std::u16string path = Utf8ToU16(given);
        return MacroError(u"macroFileNotFound", Format(NotFound, {OVMcpQuotedPath(path)}), path);
    }
    const std::string standard = Standardized(given);
    // As the reply names it: "~" or the working folder may bring bytes that are not UTF-8.
    // The words quote the path to its bound (a client's path may be of any length); the
    // context's path is bounded where the reply is written.
    const std::u16string path = Utf8ToU16(OVDisplayText(standard));
    const std::u16string quoted = OVMcpQuotedPath(path);
    std::error_code error;
    // Symbolic links are followed: a link to a regular file passes, and a link to nothing counts
    // as missing.
    const std::filesystem::file_status status = std::filesystem::status(standard, error);
    if (error || !std::filesystem::exists(status)) {
        // A missing file is recognized with or without an error code. ENOTDIR means that something
        // earlier in the path is not a folder, so the file cannot exist either. Other errors, such
        // as a denied permission, are answered as read failures with the system's reason.
        if (!error || error.value() == ENOENT || error.value() == ENOTDIR || standard.empty())
            return MacroError(u"macroFileNotFound", Format(NotFound, {quoted}), path);
        std::u16string reason = Utf8ToU16(error.message());
        if (reason.empty())
            reason = u"the file cannot be read";
        return MacroError(u"macroFileReadFailed", Format(Unreadable, {quoted, reason}), path, reason);
    }
    // Tested before the regular-file check, which a folder would fail too, and then be described
    // as a device, FIFO or socket.
    if (std::filesystem::is_directory(status))
        return MacroError(u"macroPathNotFile", Format(u"the macro path names a folder: %@", {quoted}), path);
    // A FIFO would hold the main thread until a writer came, a device may never end.
    if (!std::filesystem::is_regular_file(status))
        return MacroError(u"macroPathNotFile",
                          Format(u"the macro path names no regular file (a device, a FIFO or a socket): %@", {quoted}),
                          path);
    std::string extension = std::filesystem::path(standard).extension().string();
    // Lowers ASCII letters only, independent of the locale, so "Report.VBS" is caught as well.
    // Files with other extensions go on to the engine.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (extension == ".vb" || extension == ".vbs") {
        const std::u16string message(OVMcpVbScriptMessage);
        api::McpResultCpp result = MacroError(u"macroFailed", message, Present(targetPath));
        // Same fields as a failure of kind 3 in RunMacroBody: description and file, but no elapsed
        // time or outputs, since nothing ran.
        result.error_context.description = {true, U16ToUtf8(message)};
        result.error_context.file = {true, OVDisplayText(standard)};
        return result;
    }
    source.file = standard;
    source.label = path;
    return std::nullopt;
}

}  // namespace

uint8_t OVMcpCsvModeOfDocument(const COVDocument& document)
{
    // The large-file view keeps no mode of its own yet: it never shows a document.
    const CBasicDoc* doc = document.CoreDocument();
    // Without a core document the answer is 0, which is also the number of Normal.
    return doc ? doc->m_nCsvMode : 0;
}

std::u16string OVMcpCsvModeKeyword(uint64_t mode)
{
    // Numbers 0 to 3 are answered without looking at the table, so a keyword is no proof that the
    // mode exists. A higher number with no entry becomes "Normal" through the call below.
    if (mode < std::size(Keywords))
        return std::u16string(Keywords[mode]);
    return OVMcpCsvModeName(mode);
}

std::u16string OVMcpCsvModeName(uint64_t mode)
{
    // Modes count from 1 and the table from 0: mode 1 is entry 0, and the last valid mode equals
    // the table's size. Zero is caught first because subtracting 1 from it would wrap around.
    if (mode == 0 || mode > g_SVArray.size())
        return u"Normal";
    return std::u16string(ModeName(g_SVArray[size_t(mode - 1)]));
}

std::u16string OVMcpAvailableCsvModes()
{
    std::u16string list = u"Normal";
    for (const CSV& mode : g_SVArray) {
        list += u", ";
        list += ModeName(mode);
    }
    return list;
}

std::optional<uint8_t> OVMcpCsvModeNumber(std::u16string_view name)
{
    // Keywords come before table names, so a mode that is named like a keyword does not shadow it.
    // With only two modes in the table, "dsv" (3) is skipped here and is then looked for among the
    // names.
    for (size_t keyword = 0; keyword < std::size(Keywords); ++keyword)
        if (SameIgnoringCase(name, Keywords[keyword]) && keyword <= g_SVArray.size())
            return uint8_t(keyword);
    // A document's mode is one byte: a mode further down the table cannot be set.
    const size_t count = std::min<size_t>(g_SVArray.size(), 255);
    // Index 254 gives mode 255, the largest value a byte holds.
    for (size_t i = 0; i < count; ++i)
        if (SameIgnoringCase(name, ModeName(g_SVArray[i])))
            return uint8_t(i + 1);
    return std::nullopt;
}

void OVMcpSetModeError(api::McpResultCpp& result, const ov::chat::CToolError& error, const std::u16string& detail,
                       const std::u16string& mode)
{
    OVMcpSetToolError(result, error, std::nullopt, std::nullopt, detail);
    // The mode is marked as present even when its text is empty, as it is for the empty-mode
    // error.
    result.error_context.mode = {true, U16ToUtf8(mode)};
}

void OVMcpSetMacroErrorContext(api::McpResultCpp& result, const std::u16string& targetPath, uint64_t elapsedMs,
                               const std::u16string& interfaceOutput, const std::u16string& outputBar,
                               bool truncated)
{
    // Only adds to the context, so the code and message must already be set. The elapsed time is
    // present even when it is 0.
    api::ToolErrorContextCpp& context = result.error_context;
    if (!targetPath.empty())
        context.path = {true, U16ToUtf8(targetPath)};
    context.elapsed_ms = {true, elapsedMs};
    context.interface_output = OVMcpBridgeOptionalString(Present(interfaceOutput));
    context.output_bar = OVMcpBridgeOptionalString(Present(outputBar));
    context.truncated = truncated;
}

std::u16string OVMcpCapOutput(std::u16string_view text, bool& cut)
{
    cut = false;
    uint64_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        size_t units = 1;
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                 text[i + 1] <= 0xDFFF) {
            // A complete surrogate pair is one character above U+FFFF and takes four bytes in
            // UTF-8.
            bytes += 4;
            units = 2;
        } else {
            // Covers the rest of the 16-bit range, and also a surrogate without its partner,
            // counted as three bytes like U+FFFD.
            bytes += 3;
        }
        // Text of exactly the limit is kept whole. After 1048575 ASCII characters, a two-byte "é"
        // would make 1048577, so the cut falls before it and the result stays one byte under the
        // limit.
        if (bytes > OVMcpOutputLimit) {
            cut = true;
            return std::u16string(text.substr(0, i));
        }
        // The loop itself steps over one unit; this skips the second half of a pair.
        i += units - 1;
    }
    return std::u16string(text);
}

namespace {

api::McpResultCpp SetCsvModeBody(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                                 OVMacroHost& host)
{
    const api::SetCsvModeArgsCpp& args = request.set_csv_mode;
    api::McpResultCpp result;
    const std::shared_ptr<COVDocument> target = OVMcpTargetDocument(document, args.filepath, host, result);
    if (!target)
        return result;
    const std::u16string mode = Trimmed(OVMcpPlatformString(args.mode));
    if (mode.empty()) {
        OVMcpSetModeError(result, ov::chat::c_ToolErrorModeEmpty, u"available modes: " + OVMcpAvailableCsvModes(),
                          mode);
        return result;
    }
    // The default pane in mcp_moves.cpp skips the switch for a document being read and still
    // reports done, so the reason is given here, where it is known.
    if (target->Reading()) {
        OVMcpSetModeError(result, c_ToolErrorModeChangeFailed, u"the document is still being read", mode);
        return result;
    }
    if (OVMcpInLargeFileView(*target)) {
        OVMcpSetModeError(result, c_ToolErrorModeChangeFailed,
                          u"still in " + OVMcpCsvModeName(OVMcpCsvModeOfDocument(*target)), mode);
        return result;
    }
    // Normal is number 0, a valid answer, so the optional itself has to be tested and not its
    // value.
    const std::optional<uint8_t> number = OVMcpCsvModeNumber(mode);
    if (!number) {
        OVMcpSetModeError(result, ov::chat::c_ToolErrorModeNotFound,
                          mode + u" is not available; available modes: " + OVMcpAvailableCsvModes(), mode);
        return result;
    }
    // The answer is made before anything changes: memory running out while it is made
    // refuses the call with the mode as it was.
    api::McpResultCpp answer;
    // Taken from the number and not from the call's spelling: " CSV " is answered as "csv".
    answer.set_csv_mode.mode = U16ToUtf8(OVMcpCsvModeKeyword(*number));
    answer.set_csv_mode.mode_name = U16ToUtf8(OVMcpCsvModeName(*number));
    answer.set_csv_mode.mode_number = *number;
    // The switch may finish later on the main loop: the mode is read once it has. A wait given
    // up leaves the switch queued, so it may still change the mode: never "cancelled". The
    // document closed meanwhile (the user closed its tab) is answered at once: its switch's
    // worker, told to stop, may still run, and no mode of it is left to read.
    auto done = std::make_shared<bool>(false);
    // The callback owns a share of the flag because it may run after a wait given up has returned
    // from this function; a reference to a local would dangle by then. It may also run before
    // applyCsvMode returns, as with the default pane.
    OVMcpPanes().applyCsvMode(*target, *number, [done] { *done = true; });
    if (!OVMcpWaitUntil(request.id, request.timeout_deadline_unix_ms, [&] { return *done || target->Closed(); })) {
        OVMcpSetToolError(result, ov::chat::c_ToolErrorNotStopped);
        return result;
    }
    // The wait ends for either reason, so closing is tested before the core document is touched,
    // and it wins even if the switch has finished too.
    if (target->Closed()) {
        OVMcpSetToolError(result, ov::chat::c_ToolErrorDocumentNotOpen);
        return result;
    }
    // Done means finished, not succeeded: the default pane calls it after a refused switch as
    // well. Only the document's own mode byte tells whether the change happened.
    const uint8_t now = target->CoreDocument()->m_nCsvMode;
    if (now != *number) {
        OVMcpSetModeError(result, c_ToolErrorModeChangeFailed, u"still in " + OVMcpCsvModeName(now), mode);
        return result;
    }
    return answer;
}

}  // namespace

api::McpResultCpp OVMcpSetCsvMode(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                                  OVMacroHost& host)
{
    return OVMcpGuardMemory([&] { return SetCsvModeBody(request, document, host); });
}

namespace {

api::McpResultCpp RunMacroBody(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                               OVMacroHost& host)
{
    // Cancellation is looked at here, before the macro starts; the run below is one blocking call,
    // and the request is not asked about again after it.
    if (OVMcpBridgeCalls().isCancelled(request.id))
        return OVMcpCancelledResult();
    const api::RunMacroArgsCpp& args = request.run_macro;
    api::McpResultCpp scratch;
    const std::shared_ptr<COVDocument> target = OVMcpTargetDocument(document, args.filepath, host, scratch);
    if (!target)
        return scratch;
    // Find in Files results have no path of their own yet: every document with a file names it
    // (as the reply shows it: a name that is not UTF-8 with U+FFFD for each such byte).
    const std::u16string targetPath = Utf8ToU16(OVDisplayText(target->Path()));
    CMacroSource source;
    // A script path wins when the call gives both sources. With neither, an empty text is run.
    if (args.macro_script_path.has_value) {
        if (std::optional<api::McpResultCpp> refused = CheckMacroFile(args.macro_script_path.value, targetPath, source))
            return *refused;
    } else {
        source.text = args.inline_script.has_value ? OVMcpPlatformString(args.inline_script.value) : std::u16string();
        source.label = u"inlineScript";
    }
    // Kept so that the run's own output can be told from what the bar already showed.
    const std::u16string barBefore = OVMacroOutputBarText();
    const COVMcpHost& tools = OVMcpToolHost();
    const double start = tools.monotonic();
    GtkWindow* window = host.Window() ? host.Window() : tools.window(*target);
    std::u16string written;
    const OVMacroResult outcome = source.file ? OVMacroRunFileForMcp(*source.file, window, written)
                                              : OVMacroRunTextForMcp(source.text, window, written);
    // Held at zero because converting a negative double to an unsigned integer is undefined. The
    // milliseconds are cut, not rounded: 1.2345 seconds gives 1234.
    const double seconds = std::max(0.0, tools.monotonic() - start);
    const uint64_t elapsedMs = uint64_t(seconds * 1000.0);
    std::u16string bar = OVMacroOutputBarText();
    // With "ab" before and "abcd" after, only "cd" is reported. If the old text is no longer at
    // the front, for instance because the bar was cleared, the whole text is taken as this run's.
    if (!barBefore.empty() && bar.compare(0, barBefore.size(), barBefore) == 0)
        bar.erase(0, barBefore.size());
    bool cutInterface = false, cutBar = false;
    const std::u16string interfaceOutput = OVMcpCapOutput(written, cutInterface);
    const std::u16string barOutput = OVMcpCapOutput(bar, cutBar);
    // Each output has its own limit, but the reply carries one flag, set when either was cut.
    const bool truncated = cutInterface || cutBar;
    if (outcome.ok) {
        api::McpResultCpp result;
        api::RunMacroResultCpp& run = result.run_macro;
        run.success = true;
        run.language = "jscript";
        run.elapsed_ms = elapsedMs;
        run.truncated = truncated;
        run.interface_output = OVMcpBridgeOptionalString(Present(interfaceOutput));
        run.output_bar = OVMcpBridgeOptionalString(Present(barOutput));
        run.document.present = true;
        run.document.path = U16ToUtf8(targetPath);
        run.document.temporary = targetPath.empty();
        // Read after the run, so it includes edits made by the macro.
        run.document.modified = target->IsEdited();
        return result;
    }
    // The outcome's own file name comes first; otherwise the label stands in, which is the macro's
    // path or "inlineScript".
    const std::u16string file = outcome.file.empty() ? source.label : outcome.file;
    const std::u16string macroPath = source.file ? source.label : std::u16string();
    // The fallback wording serves the message only; the description fields below carry the
    // engine's text even when it is empty.
    const std::u16string failed = outcome.message.empty() ? u"the macro failed" : outcome.message;
    api::McpResultCpp result;
    switch (outcome.kind) {
    case 2:
        result = MacroError(u"v8Unavailable", outcome.message, Present(targetPath));
        result.error_context.file = {true, U16ToUtf8(file)};
        return result;
    case 3:
        result = MacroError(u"macroFailed", failed, Present(targetPath));
        result.error_context.description = {true, U16ToUtf8(outcome.message)};
        result.error_context.file = {true, U16ToUtf8(file)};
        return result;
    case 4:
    case 5: {
        // The file passed CheckMacroFile, but reading it is a later step that can still fail, so
        // the same error code is used as there. The path in this error is the macro's, not the
        // document's.
        const std::u16string reason = outcome.kind == 5 ? std::u16string(u"the file is empty")
                                      : outcome.message.empty() ? std::u16string(u"the file cannot be read")
                                                                : outcome.message;
        const std::u16string message =
            Format(u"the macro file cannot be read: %@ (%@)", {OVMcpQuotedPath(macroPath), reason});
        return MacroError(u"macroFileReadFailed", message, macroPath, reason);
    }
    case 6:
        result = MacroError(ov::chat::c_ToolErrorMacroBusy.code, std::u16string(ov::chat::c_ToolErrorMacroBusy.message),
                            Present(targetPath));
        return result;
    default:
        // No path is passed because the next call adds it, along with time and outputs. That call
        // has to follow this assignment, which replaces the whole record.
        result = MacroError(u"macroFailed", failed);
        OVMcpSetMacroErrorContext(result, targetPath, elapsedMs, interfaceOutput, barOutput, truncated);
        result.error_context.description = {true, U16ToUtf8(outcome.message)};
        result.error_context.file = {true, U16ToUtf8(file)};
        // Positions count from 1; a smaller number is no position and is left out of the reply.
        if (outcome.line >= 1)
            result.error_context.line = {true, outcome.line};
        if (outcome.column >= 1)
            result.error_context.column = {true, outcome.column};
        return result;
    }
}

}  // namespace

api::McpResultCpp OVMcpRunMacro(const api::McpRequest& request, const std::shared_ptr<COVDocument>& document,
                                OVMacroHost& host)
{
    return OVMcpGuardMemory([&] { return RunMacroBody(request, document, host); });
}
