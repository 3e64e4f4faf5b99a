// SetCsvMode, RunMacro and their helpers without a display: the names and numbers of the
// modes as one table, the switch answered once it has finished, the macro source checks and
// the cut of the outputs.

#include "app/documents/csv_mode_switch.h"
#include "app/documents/main_queue.h"
#include "app/mcp/mcp_modes.h"
#include "app/mcp/tool_result.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "services/mcp_server/results.h"
#include "tests/app/mcp/mcp_pane_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using api::McpToolKind;

CSV Mode(const char16_t* name, const char16_t* delimiter)
{
    return CSV(name, -1, delimiter, -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
}

// ---- names and numbers ----

struct CNameCase {
    const char* name;
    std::vector<std::u16string> modes;  // the mode table
    std::u16string asked;
    std::optional<uint8_t> number;
};

TEST(McpCsvModeNames, NumbersKeywordsNamesAndTheList)
{
    const CNameCase cases[] = {
        {"NormalWithNoModes", {}, u"normal", 0},
        {"NormalInCapitals", {u"CSV", u"TSV"}, u"NORMAL", 0},
        {"CsvWithNoMode", {}, u"csv", std::nullopt},
        {"CsvWithOneMode", {u"Comma"}, u"Csv", 1},
        {"TsvNeedsTwoModes", {u"Comma"}, u"tsv", std::nullopt},
        {"TsvWithTwoModes", {u"Comma", u"Tab"}, u"tSV", 2},
        {"DsvNeedsThreeModes", {u"Comma", u"Tab"}, u"dsv", std::nullopt},
        {"DsvWithThreeModes", {u"Comma", u"Tab", u"Semicolon"}, u"DSV", 3},
        {"ByNameInOtherCase", {u"CSV", u"TSV", u"Pipes"}, u"pIPES", 3},
        {"TheFirstOfTwoNames", {u"CSV", u"Pipe", u"pipe"}, u"PIPE", 2},
        {"AModeNamedLikeAKeywordInOtherCase", {u"Comma", u"Tab", u"Semi", u"Csv"}, u"CSV", 1},
        {"AKeywordWithTooFewModesFindsAModeOfThatName", {u"Dsv"}, u"dsv", 1},
        {"UnknownName", {u"CSV", u"TSV"}, u"semicolons", std::nullopt},
    };
    const std::vector<CSV> saved = g_SVArray;
    for (const CNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_SVArray.clear();
        std::u16string list = u"Normal";
        for (const std::u16string& name : c.modes) {
            g_SVArray.push_back(Mode(name.c_str(), u","));
            list += u", " + name;
        }
        EXPECT_EQ(OVMcpCsvModeNumber(c.asked), c.number);
        EXPECT_EQ(OVMcpAvailableCsvModes(), list);
        // Names and keywords of every number, one past the table included.
        for (uint64_t n = 0; n <= c.modes.size() + 1; ++n) {
            const bool exists = n >= 1 && n <= c.modes.size();
            EXPECT_EQ(OVMcpCsvModeName(n), exists ? c.modes[n - 1] : u"Normal") << n;
            const std::u16string keyword = n == 0   ? u"normal"
                                           : n == 1 ? u"csv"
                                           : n == 2 ? u"tsv"
                                           : n == 3 ? u"dsv"
                                           : exists ? c.modes[n - 1]
                                                    : u"Normal";
            EXPECT_EQ(OVMcpCsvModeKeyword(n), keyword) << n;
        }
    }
    g_SVArray = saved;
}

// ---- the cut of the outputs ----

TEST(McpCapOutput, CutsBelowOneMebibyteAndNeverInsideASurrogatePair)
{
    // 3 MiB of UTF-8: "a" then U+1F600 (4 bytes, two units) over and over.
    std::u16string text;
    for (uint64_t bytes = 0; bytes < 3 * OVMcpOutputLimit; bytes += 5)
        text += u"a\U0001F600";
    bool cut = false;
    const std::u16string capped = OVMcpCapOutput(text, cut);
    EXPECT_TRUE(cut);
    const size_t bytes = U16ToUtf8(capped).size();
    EXPECT_LE(bytes, OVMcpOutputLimit);
    EXPECT_GT(bytes, OVMcpOutputLimit - 4);
    ASSERT_FALSE(capped.empty());
    EXPECT_FALSE(capped.back() >= 0xD800 && capped.back() <= 0xDBFF) << "a high surrogate without its low one";
    EXPECT_EQ(text.compare(0, capped.size(), capped), 0);

    // Exactly 1048576 bytes are kept; one byte more is cut.
    const std::u16string exact(size_t(OVMcpOutputLimit) - 3, u'x');
    const std::u16string full = exact + u"\u20AC";  // 3 bytes
    EXPECT_EQ(OVMcpCapOutput(full, cut), full);
    EXPECT_FALSE(cut);
    EXPECT_EQ(OVMcpCapOutput(full + u"y", cut), full);
    EXPECT_TRUE(cut);
    // A lone surrogate counts 3 bytes, as the lossy conversion writes it.
    EXPECT_EQ(OVMcpCapOutput(u"\xD800", cut), u"\xD800");
    EXPECT_FALSE(cut);
}

// ---- SetCsvMode ----

api::McpRequest ModeCall(const std::string& mode)
{
    api::McpRequest request = McpCall(McpToolKind::SetCsvMode);
    request.set_csv_mode.mode = mode;
    return request;
}

TEST(McpSetCsvModeTool, KeywordsNamesAndErrors)
{
    CMcpPaneRig rig;
    g_SVArray = {Mode(u"CSV", u","), Mode(u"TSV", u"\t")};
    CBasicDoc& doc = rig.Open("a\tb\n1\t2\n");
    api::McpResultCpp result = rig.Run(ModeCall(" TSV\n"));
    ASSERT_FALSE(result.is_error) << result.error_code;
    EXPECT_EQ(result.kind, McpToolKind::SetCsvMode);
    EXPECT_EQ(result.set_csv_mode, (api::SetCsvModeResultCpp {"tsv", "TSV", 2}));
    EXPECT_EQ(doc.m_nCsvMode, 2);

    result = rig.Run(ModeCall("normal"));
    EXPECT_EQ(result.set_csv_mode, (api::SetCsvModeResultCpp {"normal", "Normal", 0}));
    EXPECT_EQ(doc.m_nCsvMode, 0);

    result = rig.Run(ModeCall(" \r\n"));
    EXPECT_EQ(result.error_code, "modeEmpty");
    EXPECT_EQ(result.error_context.detail.value, "available modes: Normal, CSV, TSV");
    EXPECT_EQ(result.error_context.mode, (api::OptionalString {true, ""}));

    result = rig.Run(ModeCall("pipes"));
    EXPECT_EQ(result.error_code, "modeNotFound");
    EXPECT_EQ(result.error_context.detail.value, "pipes is not available; available modes: Normal, CSV, TSV");
    EXPECT_EQ(result.error_context.mode.value, "pipes");

    g_SVArray.clear();
    result = rig.Run(ModeCall("csv"));
    EXPECT_EQ(result.error_code, "modeNotFound");
    EXPECT_EQ(result.error_context.detail.value, "csv is not available; available modes: Normal");

    // A switch the document refuses leaves it in its mode and says which.
    g_SVArray = {Mode(u"CSV", u",")};
    OVMcpPanes().applyCsvMode = [](const COVDocument&, int64_t, std::function<void()> done) { done(); };
    result = rig.Run(ModeCall("csv"));
    EXPECT_EQ(result.error_code, "modeChangeFailed");
    EXPECT_EQ(result.error_context.detail.value, "still in Normal");
    EXPECT_EQ(result.error_context.mode.value, "csv");

    api::McpRequest elsewhere = ModeCall("csv");
    elsewhere.set_csv_mode.filepath = {true, "/no/such/file.csv"};
    EXPECT_EQ(rig.Run(elsewhere).error_code, "documentNotOpen");
}

// The switch finishes later on the main loop (as a long one does): the answer waits for it
// and names the new mode, not the old one.
TEST(McpSetCsvModeTool, ASwitchThatFinishesLaterIsAnsweredAfterIt)
{
    CMcpPaneRig rig;
    g_SVArray = {Mode(u"CSV", u","), Mode(u"TSV", u"\t")};
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += std::to_string(i) + ",b,\"c\"\n";
    CBasicDoc& doc = rig.Open(bytes, "large.txt");
    int passesBeforeTheEnd = 0;
    OVMcpPanes().applyCsvMode = [&](const COVDocument& target, int64_t mode, std::function<void()> done) {
        // Three passes of the main loop later the switch runs and ends. The step holds itself
        // only weakly (the posted task holds it), so nothing is left once the last pass ran.
        auto step = std::make_shared<std::function<void(int)>>();
        *step = [&, self = std::weak_ptr(step), mode, done, core = target.CoreDocument()](int left) {
            if (left > 0) {
                ++passesBeforeTheEnd;
                OVPostToMain([next = self.lock(), left] { (*next)(left - 1); });
                return;
            }
            EXPECT_EQ(OVSwitchCsvMode(*core, mode), ov::S_OK);
            done();
        };
        OVPostToMain([step] { (*step)(3); });
    };
    const api::McpResultCpp result = rig.Run(ModeCall("csv"));
    EXPECT_EQ(passesBeforeTheEnd, 3);
    ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
    EXPECT_EQ(result.set_csv_mode, (api::SetCsvModeResultCpp {"csv", "CSV", 1}));
    EXPECT_EQ(doc.m_nCsvMode, 1);

    // A switch still queued when the call is cancelled may change the mode later: the answer
    // says so (notStopped), never "cancelled"; the switch's late end harms nothing.
    std::function<void()> late;
    OVMcpPanes().applyCsvMode = [&](const COVDocument&, int64_t, std::function<void()> done) { late = done; };
    const api::McpRequest request = ModeCall("tsv");
    rig.onIterate = [&] { rig.record.cancelled.insert(request.id); };
    const api::McpResultCpp given = rig.Run(request);
    EXPECT_TRUE(given.is_error);
    EXPECT_EQ(given.error_code, "notStopped");
    EXPECT_EQ(given.message, OVMcpBridgeString(ov::chat::c_ToolErrorNotStopped.message));
    ASSERT_TRUE(late);
    EXPECT_EQ(OVSwitchCsvMode(doc, 2), ov::S_OK);
    late();
    EXPECT_EQ(doc.m_nCsvMode, 2);
}

// ---- RunMacro ----

struct CMacroCase {
    const char* name;
    std::optional<std::string> file;    // relative to the test folder unless it has a scheme
    std::optional<std::string> inlineText;
    std::string code;
    std::string message;  // "%F": the standardized file path
    std::string file_;    // the context's file ("%F" as above; empty: absent)
    std::string description;
};

TEST(McpRunMacroTool, SourceChecksAndTheMissingEngine)
{
    CMcpPaneRig rig;
    rig.Open("text\n", "target.txt");
    const std::string targetPath = rig.document->Path();
    std::filesystem::create_directory(rig.folder.Path("macros"));
    rig.folder.Write("m.js", "Interface.Write('hi');\n");
    rig.folder.Write("x.VBS", "MsgBox 1\n");
    ASSERT_EQ(::mkfifo(rig.folder.Path("pipe.js").c_str(), 0600), 0);
    const std::string engine = U16ToUtf8(OVMacroNoEngineMessage);
    const CMacroCase cases[] = {
        {"TempdocPathIsNoFile", "tempdoc://7", std::nullopt, "macroFileNotFound",
         "the macro file does not exist: tempdoc://7", "", ""},
        {"MissingFile", "missing.js", std::nullopt, "macroFileNotFound", "the macro file does not exist: %F", "", ""},
        {"AFolder", "macros", std::nullopt, "macroPathNotFile", "the macro path names a folder: %F", "", ""},
        {"AFifo", "pipe.js", std::nullopt, "macroPathNotFile",
         "the macro path names no regular file (a device, a FIFO or a socket): %F", "", ""},
        {"VbScript", "x.VBS", std::nullopt, "macroFailed", std::string(U16ToUtf8(OVMcpVbScriptMessage)), "%F",
         U16ToUtf8(OVMcpVbScriptMessage)},
        {"BothSourcesRunTheFilesChecks", "missing.js", "Interface.Write(1)", "macroFileNotFound",
         "the macro file does not exist: %F", "", ""},
        {"AnExistingFileReachesTheEngine", "m.js", "ignored", "macroFailed", engine, "%F", engine},
        {"InlineTextReachesTheEngine", std::nullopt, "Interface.Write(1)", "macroFailed", engine, "inlineScript",
         engine},
        {"NeitherSourceRunsAnEmptyScript", std::nullopt, std::nullopt, "macroFailed", engine, "inlineScript", engine},
    };
    for (const CMacroCase& c : cases) {
        SCOPED_TRACE(c.name);
        api::McpRequest request = McpCall(McpToolKind::RunMacro);
        std::string standard;
        if (c.file) {
            const bool scheme = c.file->find("://") != std::string::npos;
            // A doubled separator and a dot, which the standardized path drops.
            const std::string given = scheme ? *c.file : rig.folder.Path("macros") + "/..//" + *c.file;
            standard = scheme ? *c.file : rig.folder.Path(*c.file);
            request.run_macro.macro_script_path = {true, given};
        }
        if (c.inlineText)
            request.run_macro.inline_script = {true, *c.inlineText};
        const api::McpResultCpp result = rig.Run(request);
        auto expand = [&](std::string text) {
            if (const size_t at = text.find("%F"); at != std::string::npos)
                text.replace(at, 2, standard);
            return text;
        };
        EXPECT_EQ(result.kind, McpToolKind::RunMacro);
        EXPECT_TRUE(result.is_error);
        EXPECT_EQ(result.error_code, c.code);
        EXPECT_EQ(result.message, expand(c.message));
        EXPECT_EQ(result.error_context.file.value, expand(c.file_));
        EXPECT_EQ(result.error_context.description.value, c.description);
        if (c.code == "macroFileNotFound" || c.code == "macroPathNotFile") {
            EXPECT_EQ(result.error_context.path.value, c.file && c.file->find("://") != std::string::npos ? *c.file : standard);
        } else {
            // The path of a failed run is the target document's.
            EXPECT_EQ(result.error_context.path, (api::OptionalString {true, targetPath}));
        }
        if (c.code == "macroFailed" && c.description == engine) {
            EXPECT_TRUE(result.error_context.elapsed_ms.has_value);
            EXPECT_FALSE(result.error_context.interface_output.has_value);
            EXPECT_FALSE(result.error_context.output_bar.has_value);
            EXPECT_FALSE(result.error_context.truncated);
        }
    }
    // An untitled target has no path: the context leaves it out.
    rig.view.reset();
    rig.document = COVDocument::NewUntitled();
    api::McpRequest request = McpCall(McpToolKind::RunMacro);
    request.run_macro.inline_script = {true, "1"};
    const api::McpResultCpp untitled = rig.Run(request);
    EXPECT_EQ(untitled.error_code, "macroFailed");
    EXPECT_FALSE(untitled.error_context.path.has_value);
    // A cancelled call runs nothing.
    rig.record.cancelled.insert(request.id);
    EXPECT_EQ(rig.Run(request).error_code, "cancelled");
}

// A path of any length the client names is quoted to its bound in the error's words (its
// first characters, "…" and its length in words), so that the reply gives the error itself
// within the reply's limit; a path up to the longest the system takes is quoted whole.
TEST(McpRunMacroTool, AHugePathIsQuotedToItsBoundInTheWords)
{
    CMcpPaneRig rig;
    rig.Open("text\n", "target.txt");
    const size_t bound = api::mcp_server::results::MaxPathBytes;
    const std::string huge = "/" + std::string((9u << 20) - 1, 'p');
    const std::string hugeText = "/" + std::string(bound - 1, 'p') + "\u2026 (a text of " +
                                 std::to_string(huge.size()) + " bytes)";
    // Ten folders of 200 bytes (a name may be of 255 at most) that do not exist.
    std::string whole = rig.folder.Path("none");
    for (int i = 0; i < 10; ++i)
        whole += "/" + std::string(200, 'w');
    whole += "/m.js";
    const struct {
        const char* name;
        std::string path;
        std::string code;
        std::string message;  // its start
        std::string quote;    // the quote of the path the words hold
    } rows[] = {
        {"a 9 MiB path too long for the system", huge, "macroFileReadFailed", "the macro file cannot be read: ",
         hugeText},
        {"a 9 MiB path holding U+0000", huge + std::string(1, '\0') + ".js", "macroFileNotFound",
         "the macro file does not exist: ",
         "/" + std::string(bound - 1, 'p') + "\u2026 (a text of " + std::to_string(huge.size() + 4) + " bytes)"},
        {"a 9 MiB temporary document", "tempdoc://" + huge, "macroFileNotFound", "the macro file does not exist: ",
         "tempdoc:///" + std::string(bound - 11, 'p') + "\u2026 (a text of " + std::to_string(huge.size() + 10) +
             " bytes)"},
        {"a missing file of a path of 2 KiB", whole, "macroFileNotFound", "the macro file does not exist: ", whole},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        api::McpRequest request = McpCall(McpToolKind::RunMacro);
        request.run_macro.macro_script_path = {true, row.path};
        const api::McpResultCpp result = rig.Run(request);
        EXPECT_EQ(result.error_code, row.code);
        EXPECT_EQ(result.message.rfind(row.message, 0), 0u) << result.message.substr(0, 200);
        EXPECT_NE(result.message.find(row.quote), std::string::npos);
        EXPECT_LT(result.message.size(), bound + 200);
        // The reply is the error itself, valid JSON within the limit.
        const api::mcp_server::results::CallToolResult reply = api::mcp_server::results::to_call_tool_result(result);
        EXPECT_LT(reply.structured_text.size() + reply.text.size(), size_t(1) << 20);
        const nlohmann::json structured = nlohmann::json::parse(reply.structured_text, nullptr, false);
        ASSERT_TRUE(structured.is_object());
        EXPECT_EQ(structured.value("code", ""), row.code);
    }
}

TEST(McpRunMacroTool, AFileNamedFromTheHomeFolderIsLookedUpThere)
{
    CMcpPaneRig rig;
    rig.Open("text\n");
    const char* home = std::getenv("HOME");
    const std::optional<std::string> saved = home ? std::optional<std::string>(home) : std::nullopt;
    ::setenv("HOME", rig.folder.Path("").c_str(), 1);
    rig.folder.Write("home.vbs", "x\n");
    api::McpRequest request = McpCall(McpToolKind::RunMacro);
    request.run_macro.macro_script_path = {true, "~/home.vbs"};
    const api::McpResultCpp result = rig.Run(request);
    saved ? ::setenv("HOME", saved->c_str(), 1) : ::unsetenv("HOME");
    EXPECT_EQ(result.error_code, "macroFailed");
    EXPECT_EQ(result.error_context.file.value, rig.folder.Path("home.vbs"));
}

// A home folder and a target document named in bytes that are not UTF-8 (Latin-1): the reply
// names the macro file and the document as the display conversion shows them (U+FFFD for each
// such byte), so the reply stays valid UTF-8 and no raw byte reaches it.
TEST(McpRunMacroTool, PathsWhoseBytesAreNotUtf8AreNamedReadablyInTheReply)
{
    CMcpPaneRig rig;
    rig.Open("text\n", "t\xE9.txt");
    const std::string home = rig.folder.Path("caf\xE9");
    std::filesystem::create_directory(home);
    std::ofstream(home + "/m.vbs") << "x\n";
    const char* before = std::getenv("HOME");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("HOME", home.c_str(), 1);
    struct CCase {
        const char* given;
        const char* code;
        std::string message, file, path;
    } cases[] = {
        {"~/m.vbs", "macroFailed", U16ToUtf8(OVMcpVbScriptMessage), OVDisplayText(home + "/m.vbs"),
         OVDisplayText(rig.document->Path())},
        {"~/gone.js", "macroFileNotFound", "the macro file does not exist: " + OVDisplayText(home + "/gone.js"), "",
         OVDisplayText(home + "/gone.js")},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.given);
        api::McpRequest request = McpCall(McpToolKind::RunMacro);
        request.run_macro.macro_script_path = {true, c.given};
        const api::McpResultCpp result = rig.Run(request);
        EXPECT_EQ(result.error_code, c.code);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.error_context.file.value, c.file);
        EXPECT_EQ(result.error_context.path.value, c.path);
        for (const std::string& text : {result.message, result.error_context.file.value, result.error_context.path.value})
            EXPECT_EQ(OVDisplayText(text), text) << "valid UTF-8";
    }
    saved ? ::setenv("HOME", saved->c_str(), 1) : ::unsetenv("HOME");
    EXPECT_NE(rig.document->Path().find("t\xE9.txt"), std::string::npos) << "the document keeps its bytes";
}

}  // namespace
