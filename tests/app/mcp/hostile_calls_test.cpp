// A seeded fuzz of whole MCP tool calls as a hostile client sends them: for every tool of
// the catalogue and every argument of its shape, values of the wrong JSON type, null,
// missing and extra keys, huge and negative integers, fractions, numbers the reader sees as
// floating point, long texts, paths that name folders, FIFOs, devices and links, encodings
// and modes that do not exist, positions past the document's end in every unit the shapes
// name. Each call is read by the server's own argument reader and, when read, run by the
// editor's tool runner over one document with its pane (without windows the text and
// document tools answer that they have no view, and a macro finds no engine: their own
// roads are driven by the window cases). The runner never throws; every
// answer is well-formed UTF-8 without a bare code; an error is said in words and leaves the
// document as it was (text, caret, selections, modified flag, what Undo and Redo offer).
// The draw keeps its texts to about 1 MiB and its lists to 100,000 entries: the bound of a
// text argument itself (16 MiB, one request line) is met at its edges by
// McpToolRunner.TheChatsRoadRefusesATextTooLongByEveryTextKey and by the session's line
// tests (tests/services/mcp_server/session_test.cpp).
// OV_MCP_FUZZ_STEPS sets the number of calls per seed (default 4000).

#include "app/documents/csv_mode_switch.h"
#include "app/mcp/tool_result.h"
#include "services/ffi/strings.h"
#include "services/mcp_server/args.h"
#include "services/mcp_server/results.h"
#include "tests/app/mcp/mcp_pane_support.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

using nlohmann::json;
namespace args = api::mcp_server::args;
namespace results = api::mcp_server::results;

// Tabs, a pair outside the BMP, separators and an empty line, so that positions in UTF-16
// units, cells and line ends all have something to land on.
const std::string DocumentText = "alpha,beta\tgamma\n\xF0\x9F\x98\x80x,y,z\n\nab ab ab\nlast";

// What the user sees of the document.
struct CSeen {
    std::vector<std::u16string> lines;
    std::string shown;  // '1' for each line a filter shows, '0' for each it hides
    int mode = 0, cellMode = 0;
    CPointU caret, selStart, selEnd;
    bool sel = false, box = false, modified = false;
    std::vector<std::array<int64_t, 5>> sels;
    bool canUndo = false, canRedo = false;
    int64_t undoSteps = 0, redoSteps = 0;

    bool operator==(const CSeen& o) const
    {
        const auto eq = [](CPointU a, CPointU b) { return a.x == b.x && a.y == b.y; };
        if (lines != o.lines || shown != o.shown || mode != o.mode || cellMode != o.cellMode || !eq(caret, o.caret) ||
            sel != o.sel || box != o.box || modified != o.modified || canUndo != o.canUndo || canRedo != o.canRedo ||
            undoSteps != o.undoSteps || redoSteps != o.redoSteps || sels.size() != o.sels.size())
            return false;
        if (sel && (!eq(selStart, o.selStart) || !eq(selEnd, o.selEnd)))
            return false;
        return sels == o.sels;
    }
};

CSeen SeenOf(CMcpPaneRig& rig)
{
    CSeen s;
    CBasicDoc& doc = *rig.document->CoreDocument();
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        s.lines.push_back(doc.GetLineText(y));
        s.shown += doc.IsHiddenLine(y) ? '0' : '1';
    }
    s.mode = doc.m_nCsvMode;
    s.cellMode = doc.m_bCsvCellMode;
    const CViewData& d = rig.view->m_ViewData;
    s.caret = d.m_ptLogicalCaret;
    s.sel = d.m_bSel != 0;
    s.box = d.m_bBox != 0;
    s.selStart = d.m_ptSelStart;
    s.selEnd = d.m_ptSelEnd;
    if (d.m_pSelArray)
        for (const CSel& one : *d.m_pSelArray)
            s.sels.push_back({one.m_nStartLine, one.m_nEndLine, one.m_nCaretLine, one.m_nStartPos, one.m_nEndPos});
    s.modified = doc.m_bModified != 0;
    s.canUndo = !doc.IsUndoEmpty();
    s.canRedo = !doc.IsRedoEmpty();
    s.undoSteps = s.canUndo ? doc.GetUndoGroupCount(false, -1) : 0;
    s.redoSteps = s.canRedo ? doc.GetUndoGroupCount(true, -1) : 0;
    return s;
}

std::string Describe(const CSeen& s)
{
    std::ostringstream out;
    out << s.lines.size() << " lines, shown " << s.shown << ", mode " << s.mode << "/" << s.cellMode << ", caret "
        << s.caret.x << "," << s.caret.y << (s.sel ? " sel" : "") << (s.modified ? " modified" : "") << " undo "
        << s.undoSteps << " redo " << s.redoSteps << " [";
    for (const std::u16string& line : s.lines)
        out << OVMcpBridgeString(std::u16string_view(line).substr(0, 40)) << "|";
    out << "]";
    return out.str();
}

// The files and links a path argument names: the document itself, a folder, a FIFO, a
// device, a link out of the test's folder, one that loops, one to nothing, and names that
// no file system has.
struct CHostilePaths {
    explicit CHostilePaths(const CTestFolder& folder, const std::string& documentPath)
    {
        const std::string dir = folder.Path("dir");
        std::filesystem::create_directory(dir);
        const std::string fifo = folder.Path("fifo");
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string outside = folder.Path("outside");
        const std::string loop = folder.Path("loop");
        const std::string dangling = folder.Path("dangling");
        std::error_code ec;
        std::filesystem::create_symlink("/etc/passwd", outside, ec);
        std::filesystem::create_symlink(loop, loop, ec);
        std::filesystem::create_symlink(folder.Path("none"), dangling, ec);
        paths = {documentPath, "", "/", dir, dir + "/", fifo, outside, loop, dangling, "/dev/null", "/dev/zero",
                 "/proc/self/mem", folder.Path("none/deeper"), documentPath + "/x", "relative.txt", "~", "~nobody_ov",
                 "tempdoc://0", "tempdoc://1", "tempdoc://4294967296", "tempdoc://", std::string("a\0b", 3),
                 "\xFF\xFE", std::string(4097, '/'), "/" + std::string(300, 'n')};
    }
    std::vector<std::string> paths;
};

class CHostileCalls {
public:
    CHostileCalls(uint32_t seed, const CHostilePaths& paths, int64_t lines) : m_random(seed), m_paths(paths), m_lines(lines)
    {
    }

    uint32_t Draw(uint32_t n) { return m_random() % n; }

    // An integer where a count, seconds or a coordinate goes: the document's own edges and
    // the ends of every range the reader knows.
    json Integer()
    {
        const int64_t near[] = {-1, 0, 1, 2, m_lines - 1, m_lines, m_lines + 1, 5, 7, 9, 10240, 1000, 1001,
                                1000000, 1000001, 86400, 86401};
        switch (Draw(12)) {
        case 0: return int64_t(1) << 31;
        case 1: return int64_t(1) << 32;
        case 2: return int64_t(1) << 53;
        case 3: return std::numeric_limits<int64_t>::max();
        case 4: return std::numeric_limits<int64_t>::min();
        case 5: return std::numeric_limits<uint64_t>::max();
        case 6: return std::numeric_limits<uint64_t>::max() - 1;
        default: return near[Draw(std::size(near))];
        }
    }

    json Text(bool pathLike)
    {
        static const char* const texts[] = {"", " ", "a", "ab", "x,y", "\t", "(", "a*", "(a*)*b", "$1", "\\", ".*",
                                            "^", "$", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "csv", "tsv", "dsv",
                                            "normal", " TSV ", "Comma-separated", "no such mode", "UTF-99",
                                            "\r\n", "\n\n\n", "1-9", "[", "\\p{Lu}", "(?<n>a)\\k<n>"};
        if (pathLike || Draw(4) == 0)
            return m_paths.paths[Draw(uint32_t(m_paths.paths.size()))];
        switch (Draw(16)) {
        case 0: return std::string(size_t(1) << (8 + Draw(13)), Draw(2) ? 'a' : '\n');
        case 1: return std::string(1000001, 'b');
        case 2: return std::string("e\0x", 3);
        default: return texts[Draw(std::size(texts))];
        }
    }

    json WrongType(int depth)
    {
        switch (Draw(14)) {
        case 0: return nullptr;
        case 1: return Draw(2) == 0;
        case 2: return 1.5;
        case 3: return 1e308;
        case 4: return -0.0;
        case 5: return 30.0;
        case 6: return std::nan("");
        case 7: return "NaN";
        case 8: return "1";
        case 9: return json::array();
        case 10: return json::object();
        case 11: return depth < 40 ? json::array({WrongType(depth + 1)}) : json::array();
        case 12: return depth < 40 ? json {{"x", WrongType(depth + 1)}} : json::object();
        default: return Integer();
        }
    }

    json Position(int depth)
    {
        const auto coordinate = [&] { return Draw(3) == 0 ? Integer() : json(int64_t(Draw(12)) - 1); };
        switch (Draw(8)) {
        case 0: return json::array({coordinate(), coordinate()});
        case 1: return json::array({coordinate()});
        case 2: return json::array({coordinate(), coordinate(), coordinate()});
        case 3: return json {{"x", coordinate()}};
        case 4: return json {{"x", coordinate()}, {"y", coordinate()}, {"z", 0}};
        case 5: return WrongType(depth);
        default: return json {{"x", coordinate()}, {"y", coordinate()}};
        }
    }

    json List()
    {
        json list = json::array();
        switch (Draw(6)) {
        case 0: return list;
        case 1:
            for (int i = 0; i < 100000; ++i)
                list.push_back(i % 2 ? json("") : json(i));
            return list;
        case 2: list.push_back(1); return list;
        default:
            for (uint32_t i = 0, n = 1 + Draw(4); i < n; ++i)
                list.push_back(Text(true));
            return list;
        }
    }

    // A value for a key of that kind: mostly of its kind, now and then of none.
    json ValueFor(const args::ArgField& field, bool wrongTypes)
    {
        if (wrongTypes && Draw(4) == 0)
            return WrongType(0);
        const bool pathLike = field.key == "filepath" || field.key == "path" || field.key == "macroScriptPath";
        switch (field.kind) {
        case args::ValueKind::Text:
        case args::ValueKind::OptionalText: return Text(pathLike);
        case args::ValueKind::Flag: return Draw(2) == 0;
        case args::ValueKind::Count:
        case args::ValueKind::OptionalCount:
        case args::ValueKind::Seconds:
        case args::ValueKind::Coordinate: return Draw(3) == 0 ? Integer() : json(int64_t(Draw(m_lines + 3)));
        case args::ValueKind::TextList: return List();
        case args::ValueKind::Position:
        case args::ValueKind::OptionalPosition: return Position(0);
        }
        return nullptr;
    }

    json Arguments(const args::ToolShape& shape)
    {
        json arguments = json::object();
        // One call in three carries values of the wrong type; the others reach the tools.
        const bool wrongTypes = Draw(3) == 0;
        for (const args::ArgField& field : shape.record->fields)
            if (Draw(field.required() ? 12 : 3) != 0)
                arguments[std::string(field.key)] = ValueFor(field, wrongTypes);
        if (Draw(8) == 0)
            arguments["timeoutSeconds"] = Draw(2) ? Integer() : WrongType(0);
        if (Draw(16) == 0)
            arguments["no such key"] = 1;
        if (Draw(32) == 0) {
            json deep = 1;
            for (int i = 0; i < 2000; ++i)
                deep = json::array({std::move(deep)});
            arguments[std::string(Draw(2) ? "filepath" : "findString")] = std::move(deep);
        }
        return arguments;
    }

private:
    std::mt19937 m_random;
    const CHostilePaths& m_paths;
    int64_t m_lines;
};

int StepsPerSeed()
{
    const char* steps = std::getenv("OV_MCP_FUZZ_STEPS");
    return steps && std::atoi(steps) > 0 ? std::atoi(steps) : 4000;
}

TEST(McpHostileCalls, EveryToolAnswersInWordsAndARefusalChangesNothing)
{
    for (const uint32_t seed : {57u, 9001u}) {
        SCOPED_TRACE(seed);
        CMcpPaneRig rig;
        // Delay's waits run on a clock of the test's own, where each step of the wait takes
        // a day.
        double now = 0;
        OVMcpToolHost().monotonic = [&now] { return now; };
        OVMcpToolHost().sleep = [&now](double) { now += 86400; };
        rig.Open(DocumentText);
        const CHostilePaths paths(rig.folder, rig.document->Path());
        CHostileCalls calls(seed, paths, rig.document->CoreDocument()->GetLineCount());
        int refusedByReader = 0, errors = 0, successes = 0;
        for (int step = 0, steps = StepsPerSeed(); step < steps; ++step) {
            const args::ToolShape& shape = args::tool_shapes()[calls.Draw(uint32_t(args::tool_shapes().size()))];
            json arguments = calls.Arguments(shape);
            const std::string log =
                std::to_string(step) + " " + std::string(shape.name) + " " +
                arguments.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 300);
            std::variant<api::McpRequest, args::McpError> parsed;
            ASSERT_NO_THROW(parsed = args::parse_args(shape.name, std::move(arguments),
                                                      "toolcall_0123456789abcdefghijklmnop"))
                << log;
            if (const auto* refusal = std::get_if<args::McpError>(&parsed)) {
                ++refusedByReader;
                EXPECT_TRUE(SaidInWords(refusal->message)) << log;
                EXPECT_FALSE(HoldsBareCode(refusal->message)) << refusal->message.substr(0, 200) << "\n" << log;
                continue;
            }
            const CSeen before = SeenOf(rig);
            api::McpResultCpp result;
            ASSERT_NO_THROW(result = rig.Run(std::get<api::McpRequest>(parsed))) << log;
            EXPECT_EQ(result.kind, shape.kind) << log;
            results::CallToolResult answer;
            ASSERT_NO_THROW(answer = results::to_call_tool_result(result)) << log;
            EXPECT_TRUE(api::IsUtf8(answer.text)) << log;
            EXPECT_TRUE(api::IsUtf8(answer.structured_text)) << log;
            const std::string_view head = std::string_view(answer.text).substr(0, 4000);
            if (result.is_error) {
                ++errors;
                EXPECT_FALSE(result.error_code.empty()) << log;
                // Fail answers the client's own message.
                if (shape.kind != api::McpToolKind::Fail) {
                    EXPECT_TRUE(SaidInWords(result.message)) << result.message << "\n" << log;
                }
                EXPECT_FALSE(HoldsBareCode(head)) << head << "\n" << log;
                const CSeen after = SeenOf(rig);
                EXPECT_TRUE(after == before) << log << "\n  before: " << Describe(before)
                                             << "\n  after:  " << Describe(after) << "\n  " << result.message;
            } else {
                ++successes;
                EXPECT_FALSE(HoldsBareCode(head)) << head << "\n" << log;
            }
            if (HasFailure())
                return;
            // An edit that let the document grow far gives the next calls a fresh one.
            if (rig.document->CoreDocument()->GetLineCount() > 2000 || calls.Draw(64) == 0) {
                rig.Open(DocumentText);
            }
        }
        std::cout << "seed " << seed << ": " << refusedByReader << " refused by the reader, " << errors
                  << " errors, " << successes << " successes\n";
        // The draw reaches the reader's refusals, the tools' errors and their successes.
        EXPECT_GE(refusedByReader, 50);
        EXPECT_GE(errors, 50);
        EXPECT_GE(successes, 50);
    }
}

// The heavy tools that run here, each with every allocation failing in turn: the answer is
// the tool's own or an error in words, never an exception, and an error leaves everything
// as it was.
TEST(McpHostileCalls, EveryAllocationOfAHeavyToolFailingInTurnIsAnsweredInWordsAndChangesNothing)
{
    using K = api::McpToolKind;
    struct CRow {
        const char* name;
        K kind;
        bool cells;  // the document is in a CSV mode with its cells shown
        std::function<void(api::McpRequest&)> fill;
    };
    const CRow rows[] = {
        {"find all with totals", K::Find, false, [](api::McpRequest& r) { r.find.find_string = "ab"; }},
        {"find by an expression from a position", K::Find, false,
         [](api::McpRequest& r) {
             r.find.find_string = "[a-z]+";
             r.find.flag_find_reg_exp = true;
             r.find.start_from = {true, {2, 2}};
             r.find.max_matches = {true, 3};
         }},
        {"find with the select-all flag, which the tool ignores", K::Find, false,
         [](api::McpRequest& r) {
             r.find.find_string = "ab";
             r.find.flag_find_select_all = true;
         }},
        {"find in the selection", K::Find, false,
         [](api::McpRequest& r) {
             r.find.find_string = "a";
             r.find.flag_find_sel_only = true;
         }},
        {"extend the selection to the end", K::SetCaretPos, false,
         [](api::McpRequest& r) { r.set_caret_pos = {{100, 5}, true}; }},
        {"select a range of cells", K::SelectCell, true,
         [](api::McpRequest& r) { r.set_caret_pos = {{3, 2}, true}; }},
        {"switch to a CSV mode", K::SetCsvMode, false, [](api::McpRequest& r) { r.set_csv_mode.mode = "csv"; }},
        {"switch back to normal", K::SetCsvMode, true, [](api::McpRequest& r) { r.set_csv_mode.mode = "normal"; }},
    };
    int sweptAllocations = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        // One run of the call on a fresh document, the at-th allocation failing (0: none):
        // the answer, and what is seen before and after.
        struct CRun {
            api::McpResultCpp result;
            std::string answer;
            CSeen before, after;
            bool spent = false;
        };
        const auto run = [&](int64_t at) {
            CRun out;
            CMcpPaneRig rig;
            CBasicDoc& doc = rig.Open(DocumentText);
            if (row.cells) {
                EXPECT_EQ(OVSwitchCsvMode(doc, 1), ov::S_OK);
                EXPECT_TRUE(rig.view->SetCellMode(true));
            }
            // A selection over two lines, so that every tool has one to keep.
            rig.view->SetLogicalCaretData(CPointU {1, 0}, false);
            rig.view->SetLogicalCaretData(CPointU {2, 3}, true);
            api::McpRequest request = McpCall(row.kind);
            row.fill(request);
            // The test's window records nothing: the allocations counted are the editor's.
            rig.window.m_bRecord = false;
            out.before = SeenOf(rig);
            OVMacroHost host;
            {
                const CFailOneAllocation fail(at);
                try {
                    out.result = OVMcpRunTool(request, rig.document, host);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "out of memory left the tool at allocation " << at;
                }
                out.spent = at > 0 && CFailOneAllocation::Spent();
            }
            out.after = SeenOf(rig);
            out.answer = results::to_call_tool_result(out.result).text;
            return out;
        };
        const CRun reference = run(0);
        ASSERT_FALSE(reference.result.is_error) << reference.result.error_code << ": " << reference.result.message;
        int failed = 0;
        for (int64_t at = 1;; ++at) {
            const CRun failing = run(at);
            if (HasFailure())
                return;
            if (!failing.spent)
                break;  // every allocation of the call has failed once
            ++failed;
            const api::McpResultCpp& result = failing.result;
            if (result.is_error) {
                const std::string words = result.message + " " + result.error_context.detail.value;
                EXPECT_TRUE(SaidInWords(words)) << words << " at allocation " << at;
                EXPECT_FALSE(HoldsBareCode(words)) << words << " at allocation " << at;
                EXPECT_TRUE(failing.after == failing.before)
                    << "at allocation " << at << ": " << words << "\n  before: " << Describe(failing.before)
                    << "\n  after:  " << Describe(failing.after);
            } else {
                // A success is the whole work: the answer and the document as without the failure.
                EXPECT_EQ(failing.answer, reference.answer) << "at allocation " << at;
                EXPECT_TRUE(failing.after == reference.after)
                    << "at allocation " << at << "\n  wanted: " << Describe(reference.after)
                    << "\n  got:    " << Describe(failing.after);
            }
            if (HasFailure())
                return;
            ASSERT_LT(at, 200000) << "the call never ends its allocations";
        }
        sweptAllocations += failed;
    }
    // The sweep reached the tools' allocations (a caret move may make none).
    EXPECT_GT(sweptAllocations, 30);
}

// The text tools hand their arguments to the chat's road as a JSON object built for the call.
// A JSON value's destructor allocates (a stack for the children of an object or an array),
// and an allocation failing inside a destructor ends the process: with every allocation of
// each call failing in turn, the call still ends, answered as the tool answers or as out of
// memory in words, never leaving an exception or the process.
TEST(McpHostileCalls, EveryAllocationOfATextToolsArgumentsFailingInTurnIsAnsweredInWords)
{
    using K = api::McpToolKind;
    struct CRow {
        const char* name;
        K kind;
        std::function<void(api::McpRequest&)> fill;
    };
    const CRow rows[] = {
        {"overwrite", K::Overwrite, [](api::McpRequest& r) { r.overwrite.string = "line\nbreak"; }},
        {"replace with a path", K::Replace,
         [](api::McpRequest& r) {
             r.replace.find_string = "ab";
             r.replace.replace_string = "cd";
             r.replace.flag_replace_all = true;
             r.replace.filepath = {true, "/nowhere/a.txt"};
         }},
        {"replace the document's text", K::ReplaceDocumentText,
         [](api::McpRequest& r) { r.replace_document_text.string = "new text"; }},
        {"filter", K::Filter, [](api::McpRequest& r) { r.filter.filter_string = "a"; }},
        {"lines of a range", K::GetLinesRange,
         [](api::McpRequest& r) {
             r.get_lines_range.start_line = 1;
             r.get_lines_range.end_line = {true, 3};
             r.get_lines_range.max_chars = {true, 10};
         }},
        {"text of a range", K::GetText, [](api::McpRequest& r) { r.get_lines_range.start_line = 2; }},
        {"count of the lines", K::GetLinesCount,
         [](api::McpRequest& r) { r.get_lines_count.filepath = {true, "/nowhere/b.txt"}; }},
    };
    int sweptAllocations = 0;
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        CMcpPaneRig rig;
        rig.Open(DocumentText);
        rig.window.m_bRecord = false;
        api::McpRequest request = McpCall(row.kind);
        row.fill(request);
        OVMacroHost host;
        const std::string reference =
            results::to_call_tool_result(OVMcpRunTool(request, rig.document, host)).text;
        for (int64_t at = 1;; ++at) {
            api::McpResultCpp result;
            bool spent = false;
            {
                const CFailOneAllocation fail(at);
                try {
                    result = OVMcpRunTool(request, rig.document, host);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "out of memory left the tool at allocation " << at;
                }
                spent = CFailOneAllocation::Spent();
            }
            if (!spent)
                break;
            ++sweptAllocations;
            const std::string answer = results::to_call_tool_result(result).text;
            if (answer != reference) {
                const std::string words = result.message + " " + result.error_context.detail.value;
                EXPECT_TRUE(result.is_error) << answer << " at allocation " << at;
                EXPECT_TRUE(SaidInWords(words)) << words << " at allocation " << at;
                EXPECT_FALSE(HoldsBareCode(words)) << words << " at allocation " << at;
            }
            if (HasFailure())
                return;
            ASSERT_LT(at, 100000) << "the call never ends its allocations";
        }
    }
    EXPECT_GT(sweptAllocations, 40);
}

}  // namespace
