// Tool results: the MCP call result and the chat text of every kind of answer, checked on
// fixed cases and on seeded random records read back by an independent JSON parser.

#include "services/mcp_server/handler.h"
#include "services/mcp_server/results.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace {

using api::McpResultCpp;
using api::McpToolKind;
namespace results = api::mcp_server::results;
namespace handler = api::mcp_server::handler;

// Expected texts hold this once for each ill-formed piece, not once for each bad byte. E0 followed
// by 80 gives two, as 80 cannot follow E0, while the cut-off start F0 9F of a four-byte character
// gives one.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Gives a successful answer of one tool with the other fields at their defaults, so a row states
// just the fields it is about. Leaving out the fill gives the tool's empty answer.
McpResultCpp Kind(McpToolKind kind, const std::function<void(McpResultCpp&)>& fill = {})
{
    // The kind is set before the fill runs, so a fill may still change it.
    McpResultCpp r;
    r.kind = kind;
    // Calling an empty std::function throws, so the default argument has to be tested first.
    if (fill)
        fill(r);
    return r;
}

// Gives a failed Find. The fill is handed the error context alone, so a row cannot change the code
// or the message from there.
McpResultCpp Error(const char* code, const char* message, const std::function<void(api::ToolErrorContextCpp&)>& fill = {})
{
    McpResultCpp r = McpResultCpp::tool_error(McpToolKind::Find, code, message);
    if (fill)
        fill(r.error_context);
    return r;
}

// One record with its two written forms, the MCP call result and the chat text. A null or empty
// expectation has a meaning of its own here, which EdgeCases decodes.
struct CResultCase {
    const char* name;
    McpResultCpp result;
    std::string text;        // the text item
    // Null on a success means no structured content at all. An empty string on a success means the
    // same bytes as the text item. On an error, null or empty leaves the exact bytes unchecked,
    // but a valid JSON object is still required.
    const char* structured;  // compact structured content, null when absent
    // Empty means that a success has the text item as its chat text, and that an error's chat text
    // is not compared. In both cases the chat text must then hold no "note" key.
    std::string chat;
};

// Each row is built anew on a call, and its expected JSON is written by hand with the keys in
// ascending byte order. A new field has to be put at its sorted place in the expected text.
std::vector<CResultCase> ResultCases()
{
    // The note of a page of lines that has more to come but no endChar. It goes to the chat text
    // only, between the keys indexing and startLine.
    const std::string lastLineNote = "hasMore is true, so the last line may be truncated from the actual last line";
    return {
        {"empty_find_page", Kind(McpToolKind::Find), "{\"hasMore\":false,\"matches\":[]}",
         "{\"hasMore\":false,\"matches\":[]}", "{\"hasMore\":false,\"matches\":[]}"},
        {"find_groups_empty_list_and_empty_group",
         Kind(McpToolKind::Find,
              [](McpResultCpp& r) {
                  // The first match has no groups, so its groups key is left out. The second has
                  // one group that matched the empty text, which must stay visible as a list
                  // holding an empty string.
                  r.find_page.matches = {{1, "ab", {}}, {2, "cd", {""}}};
                  r.find_page.match_count = {true, 2};
                  // The column is signed, so -1 has to come out as -1 and not as a huge unsigned
                  // number.
                  r.find_page.start_next_from = {true, {-1, 3}};
                  r.find_page.has_more = true;
              }),
         "{\"hasMore\":true,\"matchCount\":2,\"matches\":[{\"lineStart\":1,\"text\":\"ab\"},"
         "{\"groups\":[\"\"],\"lineStart\":2,\"text\":\"cd\"}],\"startNextFrom\":{\"x\":-1,\"y\":3}}",
         "", ""},
        {"editor_stopped_empty_context",
         McpResultCpp::tool_error(McpToolKind::GetLinesCount, "editorStopped", "the editor stopped before answering"),
         "the editor stopped before answering",
         "{\"code\":\"editorStopped\",\"message\":\"the editor stopped before answering\"}",
         "{\"details\":\"the editor stopped before answering\",\"errorCode\":\"editorStopped\"}"},
        {"detail_present_but_empty", Error("findFailed", "no match", [](auto& c) { c.detail = {true, ""}; }),
         "no match", "{\"code\":\"findFailed\",\"detail\":\"\",\"message\":\"no match\"}",
         "{\"detail\":\"\",\"details\":\"no match\",\"errorCode\":\"findFailed\"}"},
        {"detail_joined_empty_code_is_tool_error",
         Error("", "cannot open", [](auto& c) {
             // The text item joins message and detail with a colon and a space, while the
             // structured content keeps them as separate keys. The empty code passed to this row
             // comes out as toolError. The row before it shows that an empty detail adds no colon.
             c.detail = {true, "permission denied"};
             c.position_x = {true, -1};
             c.elapsed_ms = {true, 12};
         }),
         "cannot open: permission denied",
         "{\"code\":\"toolError\",\"detail\":\"permission denied\",\"elapsedMs\":12,\"message\":\"cannot open\","
         "\"positionX\":-1}",
         "{\"detail\":\"permission denied\",\"details\":\"cannot open\",\"elapsedMs\":12,\"errorCode\":\"toolError\","
         "\"positionX\":-1}"},
        {"error_context_truncated", Error("macroFailed", "m", [](auto& c) { c.truncated = true; }), "m",
         "{\"code\":\"macroFailed\",\"message\":\"m\",\"truncated\":true}",
         "{\"details\":\"m\",\"errorCode\":\"macroFailed\",\"truncated\":true}"},
        {"sel_text_not_truncated",
         Kind(McpToolKind::GetSelText, [](McpResultCpp& r) { r.get_sel_text = {"ab", 1, 2, false}; }),
         "{\"endLine\":2,\"startLine\":1,\"text\":\"ab\"}", "", "{\"endLine\":2,\"startLine\":1,\"text\":\"ab\"}"},
        {"sel_text_truncated",
         Kind(McpToolKind::GetSelText, [](McpResultCpp& r) { r.get_sel_text = {"ab", 1, 2, true}; }),
         "{\"endLine\":2,\"startLine\":1,\"text\":\"ab\",\"truncated\":true}", "",
         "{\"endLine\":2,\"note\":\"truncated is true, so text holds only the first 10240 units of the selection; "
         "read the rest by its lines with GetLinesRange\",\"startLine\":1,\"text\":\"ab\",\"truncated\":true}"},
        {"run_macro_truncated_always_written",
         Kind(McpToolKind::RunMacro,
              [](McpResultCpp& r) {
                  // The truncated flag is left false on purpose: a macro's answer writes it even
                  // then, whereas a selection's answer leaves the key out when it is false.
                  r.run_macro.success = true;
                  r.run_macro.language = "js";
                  r.run_macro.elapsed_ms = 5;
              }),
         "{\"elapsedMs\":5,\"language\":\"js\",\"success\":true,\"truncated\":false}", "",
         "{\"elapsedMs\":5,\"language\":\"js\",\"success\":true,\"truncated\":false}"},
        {"document_kind_2",
         Kind(McpToolKind::GetDocumentInfo,
              [](McpResultCpp& r) { r.get_document_info.kind = static_cast<api::DocumentKindCpp>(2); }),
         "{\"configName\":\"\",\"csvInfo\":{\"delimiter\":\"\",\"isCellMode\":false,\"mode\":\"\"},\"encoding\":\"\","
         "\"isActiveDocument\":false,\"isBinary\":false,\"isFastView\":false,\"isHex\":false,\"isLargeFile\":false,"
         "\"isModified\":false,\"isReadOnly\":false,\"isTempDoc\":false,\"kind\":2}",
         "", ""},
        {"save_document_success", Kind(McpToolKind::SaveDocument), "{}", nullptr, "{\"success\":true}"},
        {"overwrite_success", Kind(McpToolKind::Overwrite), "{}", nullptr, "{\"success\":true}"},
        {"fail_success", Kind(McpToolKind::Fail), "{}", nullptr, "{}"},
        {"kind_22", Kind(static_cast<McpToolKind>(22)), "{}", nullptr, "{}"},
        {"lines_more_no_end_char",
         Kind(McpToolKind::GetLinesRange,
              [](McpResultCpp& r) {
                  // With has_more set and end_char absent, the call result has no endChar key and
                  // the chat text gets the note about the last line.
                  r.get_lines_range.text = "a\nb";
                  r.get_lines_range.end_line = 3;
                  r.get_lines_range.document_line_count = 10;
                  r.get_lines_range.has_more = true;
                  r.get_lines_range.text_mode = "text";
              }),
         "{\"documentLineCount\":10,\"endLine\":3,\"hasMore\":true,\"indexing\":false,\"startLine\":0,"
         "\"text\":\"a\\nb\",\"textMode\":\"text\"}",
         "",
         "{\"documentLineCount\":10,\"endLine\":3,\"hasMore\":true,\"indexing\":false,\"note\":\"" + lastLineNote +
             "\",\"startLine\":0,\"text\":\"a\\nb\",\"textMode\":\"text\"}"},
        {"negative_positions",
         Kind(McpToolKind::SelectCell, [](McpResultCpp& r) { r.set_caret_pos = {{-1, 2}, {3, -4}}; }),
         "{\"anchor\":{\"x\":-1,\"y\":2},\"caret\":{\"x\":3,\"y\":-4}}", "", ""},
        {"kind_21_ignores_find_page",
         Kind(McpToolKind::SetCsvMode,
              [](McpResultCpp& r) {
                  // The record has room for the answers of other tools too. The kind alone chooses
                  // what is written, so the find page filled in below must leave no trace in the
                  // output.
                  r.set_csv_mode = {"csv", "CSV", 1};
                  r.find_page.has_more = true;
                  r.find_page.matches.push_back({});
              }),
         "{\"mode\":\"csv\",\"modeName\":\"CSV\",\"modeNumber\":1}", "", ""},
        {"invalid_bytes_become_fffd",
         Kind(McpToolKind::Echo, [](McpResultCpp& r) { r.echo = {"a\xFF" "b\xC3", 1, {true, "\x80"}}; }),
         "{\"count\":1,\"filepath\":\"" + R + "\",\"message\":\"a" + R + "b" + R + "\"}", "", ""},
        {"invalid_bytes_in_error_text", Error("x", "bad \xE0\x80", [](auto& c) { c.detail = {true, "\xFE"}; }),
         "bad " + R + R + ": " + R, nullptr, ""},
    };
}

// Runs each row through both writers, the call result's and the chat's, and compares bytes rather
// than parsed values, so key order and escaping are checked too.
TEST(ToolResults, EdgeCases)
{
    for (const auto& c : ResultCases()) {
        SCOPED_TRACE(c.name);
        const results::CallToolResult call = results::to_call_tool_result(c.result);
        EXPECT_EQ(call.text, c.text);
        EXPECT_EQ(call.is_error, c.result.is_error);
        // Only a success may go without structured content; an error without it fails at the
        // assertion in the other branch, whatever its row says.
        if (c.structured == nullptr && !c.result.is_error) {
            EXPECT_FALSE(call.has_structured);
            EXPECT_EQ(call.structured_text, "");
        } else {
            ASSERT_TRUE(call.has_structured);
            // RapidJSON reads the text back, so the check does not lean on the library that builds
            // the object.
            rapidjson::Document parsed;
            parsed.Parse(call.structured_text.c_str());
            EXPECT_FALSE(parsed.HasParseError()) << rapidjson::GetParseError_En(parsed.GetParseError());
            EXPECT_TRUE(parsed.IsObject());
            // Success objects are written once; the text item is their text.
            EXPECT_EQ(call.structured_text, c.structured && *c.structured ? std::string(c.structured)
                                             : c.result.is_error          ? call.structured_text
                                                                          : c.text);
        }
        const std::string chat = api::mcp_result_chat_json(c.result);
        const std::string expectedChat = !c.chat.empty() ? c.chat : c.result.is_error ? chat : c.text;
        EXPECT_EQ(chat, expectedChat);
        // Both searches give npos when there is no note. For a row with an empty chat expectation
        // this is the check that no note was added.
        EXPECT_EQ(chat.find("\"note\""), c.chat.find("\"note\""));
    }
}

// Compares the whole reply object. The text item is JSON inside a JSON string, so its quotes are
// escaped once more, while the structured content goes in as plain JSON without being quoted.
TEST(ToolResults, ReplyObjectSplicesTheStructuredText)
{
    struct CCase {
        const char* name;
        McpResultCpp result;
        std::string reply;
    };
    const CCase Cases[] = {
        {"success", Kind(McpToolKind::Delay, [](McpResultCpp& r) { r.delay.delayed = 3; }),
         "{\"content\":[{\"text\":\"{\\\"delayed\\\":3}\",\"type\":\"text\"}],\"isError\":false,"
         "\"structuredContent\":{\"delayed\":3}}"},
        {"no_object", Kind(McpToolKind::CloseDocument),
         "{\"content\":[{\"text\":\"{}\",\"type\":\"text\"}],\"isError\":false}"},
        {"error", McpResultCpp::cancelled(McpToolKind::RunMacro),
         "{\"content\":[{\"text\":\"the tool call timed out or was cancelled\",\"type\":\"text\"}],\"isError\":true,"
         "\"structuredContent\":{\"code\":\"cancelled\",\"message\":\"the tool call timed out or was cancelled\"}}"},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        // Text already in the buffer must survive, since the writer appends to a reply that others
        // have begun.
        std::string reply = "prefix:";
        results::AppendCallToolResult(reply, results::to_call_tool_result(c.result));
        EXPECT_EQ(reply, "prefix:" + c.reply);
    }
}

// Checks which note the chat text gets when several flags ask for one, and that a record without
// an answer object, or an error, gets none.
TEST(ToolResults, NotesOfTheChatText)
{
    struct CCase {
        const char* name;
        McpResultCpp result;
        // Compared with the parsed note, so it is written here without JSON escapes.
        std::string note;  // empty: no note
    };
    const CCase Cases[] = {
        {"cut_in_line",
         Kind(McpToolKind::GetText,
              [](McpResultCpp& r) {
                  // Three conditions hold at once, and the note about the cut inside a line wins
                  // over the one about indexing. The offset is 0 to show that an end_char counts
                  // as present by its flag and not by its value.
                  r.get_lines_range.has_more = true;
                  r.get_lines_range.end_char = {true, 0};
                  r.get_lines_range.indexing = true;
              }),
         "hasMore is true and endChar is the offset in endLine where the cut is, so pass endChar as startChar with "
         "startLine set to endLine for the rest of the line"},
        {"lines_indexing", Kind(McpToolKind::GetLinesRange, [](McpResultCpp& r) { r.get_lines_range.indexing = true; }),
         "indexing is true, so the document is still being indexed and only the first documentLineCount lines are "
         "readable; call again for the rest"},
        {"info_indexing_wins_over_sel",
         Kind(McpToolKind::GetDocumentInfo,
              [](McpResultCpp& r) {
                  // The truncated selection belongs to another tool's part of the record, so it
                  // must not bring in the selection's note.
                  r.get_document_info.indexing = true;
                  r.get_sel_text.truncated = true;
              }),
         "indexing is true, so the document is still being indexed; only the lines found so far are readable, and "
         "GetLinesRange's documentLineCount grows until indexing is false"},
        {"no_note_without_object", Kind(McpToolKind::SaveDocument, [](McpResultCpp& r) { r.get_lines_range.has_more = true; }),
         ""},
        {"no_note_on_error",
         [] {
             // A page flag left in an error's record must not add a note, since the error is
             // written in place of the answer.
             McpResultCpp r = McpResultCpp::tool_error(McpToolKind::GetText, "x", "y");
             r.get_lines_range.has_more = true;
             return r;
         }(),
         ""},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        // Parsing throws on malformed text, which fails the test, so no separate check for
        // validity is needed here.
        const nlohmann::json chat = nlohmann::json::parse(api::mcp_result_chat_json(c.result));
        if (c.note.empty()) {
            EXPECT_FALSE(chat.contains("note"));
        } else {
            ASSERT_TRUE(chat.contains("note"));
            EXPECT_EQ(chat["note"], c.note);
        }
        // Notes are for the chat only; the MCP text item must hold none, even for a record whose
        // chat text has one.
        EXPECT_EQ(results::to_call_tool_result(c.result).text.find("note"), std::string::npos);
    }
    const std::string lastLine = "hasMore is true, so the last line may be truncated from the actual last line";
    EXPECT_EQ(lastLine.size(), 76u);
}

// A random value of the kinds the writers use, with well-formed strings holding the bytes
// that need escaping and the ones that must stay raw.
nlohmann::json RandomValue(std::mt19937& rng, int depth)
{
    // The library's dump throws on ill-formed UTF-8 by default, so each piece here has to be well
    // formed. DEL, U+2028 and the slash are in the table because they must stay unescaped.
    static const char* const Pieces[] = {"a", "\"", "\\", "/", "\n", "\x01", "\x1F", "\x7F", "\xC3\xA9",
                                         "\xF0\x9F\x98\x80", "\xE2\x80\xA8", " ", "\t"};
    auto str = [&] {
        std::string s;
        // The count is drawn once, at the start of the loop, and gives 0 to 5 pieces. Empty
        // strings therefore turn up as values and as keys.
        for (uint32_t n = rng() % 6; n > 0; --n)
            s += Pieces[rng() % std::size(Pieces)];
        return s;
    };
    // Arrays and objects are choices 5 and 6, which are out of reach once the depth is 3. That
    // ends the recursion: containers sit at depths 0 to 2, and depth 3 holds plain values only.
    switch (depth > 2 ? rng() % 5 : rng() % 7) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 1;
    // A 32-bit draw shifted by 0 to 32 bits covers small numbers as well as ones that need all 64
    // bits. The cast comes first, since shifting a 32-bit value by 32 would be undefined.
    case 2: return uint64_t(rng()) << (rng() % 33);
    // Gives -1 down to -100000. Zero is left to the unsigned case.
    case 3: return -int64_t(rng() % 100000) - 1;
    case 4: return str();
    case 5: {
        nlohmann::json arr = nlohmann::json::array();
        for (uint32_t n = rng() % 4; n > 0; --n)
            arr.push_back(RandomValue(rng, depth + 1));
        return arr;
    }
    default: {
        nlohmann::json obj = nlohmann::json::object();
        // Two equal keys overwrite each other, so an object can end up with fewer members than
        // were drawn.
        for (uint32_t n = rng() % 5; n > 0; --n)
            obj[str()] = RandomValue(rng, depth + 1);
        return obj;
    }
    }
}

// The library's own dump is the reference, so the compact writer must agree with it on key order,
// number format and escapes, byte for byte.
TEST(CompactWriter, MatchesTheLibraryDumpOnWellFormedText)
{
    // A fixed seed makes a failing round come back on the next run. Changing the number of draws
    // in RandomValue changes the values of the rounds that follow.
    std::mt19937 rng(106);
    for (int round = 0; round < 3000; ++round) {
        const nlohmann::json v = RandomValue(rng, 0);
        ASSERT_EQ(results::DumpCompact(v), v.dump()) << "round " << round;
    }
}

TEST(CompactWriter, IllFormedTextBecomesReplacementCharacters)
{
    // The library reads a list of pairs that each start with a string as an object, so this is an
    // object with two members. Ill-formed bytes are put in a key as well as in a value.
    const nlohmann::json v = {{"k\xFF", "x\xE0\x80y\xF0\x9F"}, {"ok", "\xC3\xA9"}};
    EXPECT_EQ(results::DumpCompact(v), "{\"k" + R + "\":\"x" + R + R + "y" + R + "\",\"ok\":\"\xC3\xA9\"}");
    std::string out = "[";
    // The length is given because the text starts with a NUL byte, which would otherwise end it at
    // once. The NUL becomes an escape, the stray 80 becomes U+FFFD, and the bracket already in the
    // buffer stays.
    results::AppendJsonString(out, std::string("\0\x80\"", 3));
    EXPECT_EQ(out, "[\"\\u0000" + R + "\\\"\"");
}

// ---- Seeded random records, read back by RapidJSON.

class CRandomResults {
public:
    explicit CRandomResults(uint32_t seed) : m_rng(seed) {}

    // Fills the parts of the record for the various tools whatever kind was drawn, so a writer
    // meets data it should ignore as well as its own.
    McpResultCpp Next()
    {
        McpResultCpp r;
        // Draws 0 to 23, which includes 22, a value that the fixed rows expect to be written as a
        // bare empty object.
        r.kind = static_cast<McpToolKind>(Below(24));
        r.is_error = Below(4) == 0;
        r.message = Str();
        // An empty code is made common because it takes a path of its own, being written as
        // toolError.
        r.error_code = Below(3) == 0 ? std::string() : Str();
        auto& c = r.error_context;
        for (auto* s : {&c.path, &c.find_string, &c.mode, &c.detail, &c.description, &c.file, &c.interface_output,
                        &c.output_bar})
            *s = OptStr();
        for (auto* n : {&c.position_x, &c.position_y, &c.line, &c.column})
            *n = OptI64();
        c.elapsed_ms = OptU64();
        c.truncated = Bool();
        r.find = {U64(), U64()};
        r.find_page.match_count = OptU64();
        r.find_page.matched_lines = OptU64();
        for (uint32_t i = Below(4); i > 0; --i)
            r.find_page.matches.push_back({U64(), Str(), Strs()});
        r.find_page.start_next_from = {Bool(), Pos()};
        r.find_page.has_more = Bool();
        r.find_in_files = {U64(), U64(), Str(), {}};
        for (uint32_t i = Below(3); i > 0; --i)
            r.find_in_files.skipped_files.push_back({Str(), Str()});
        r.echo = {Str(), U64(), OptStr()};
        r.delay.delayed = U64();
        // The values go to the fields in the order the struct declares them. A braced list is also
        // evaluated from left to right, so the order of these draws is fixed.
        r.get_lines_range = {Str(), U64(), U64(), U64(), Bool(), OptU64(), Str(), Bool()};
        r.get_lines_count.line_count = U64();
        auto& d = r.get_document_info;
        d.filepath = OptStr();
        d.title = OptStr();
        d.kind = static_cast<api::DocumentKindCpp>(Below(4));
        for (bool* b : {&d.is_temp_doc, &d.is_modified, &d.is_read_only, &d.is_large_file, &d.is_fast_view, &d.is_hex,
                        &d.is_binary, &d.is_active_document, &d.indexing})
            *b = Bool();
        d.encoding = Str();
        d.config_name = Str();
        d.csv_info = {Bool(), Str(), Str()};
        d.file_size = OptI64();
        d.last_write_time = OptStr();
        r.get_sel_text = {Str(), U64(), U64(), Bool()};
        r.set_caret_pos = {Pos(), Pos()};
        r.filter.matched_lines = U64();
        r.edit_temp.temp_path = Str();
        r.run_macro = {Bool(), Str(), U64(), Bool(), OptStr(), OptStr(), {Bool(), Str(), Bool(), Bool()}};
        r.set_csv_mode = {Str(), Str(), U64()};
        return r;
    }

private:
    // Gives 0 to n - 1. The bound must not be 0, as the remainder would then be undefined.
    uint32_t Below(uint32_t n) { return m_rng() % n; }
    bool Bool() { return Below(2) == 1; }
    // About one draw in three uses all 64 bits and the rest stay below 1000, so both very long and
    // short numbers are written.
    uint64_t U64() { return Below(3) == 0 ? (uint64_t(m_rng()) << 32 | m_rng()) : Below(1000); }
    int64_t I64() { return int64_t(U64()) * (Bool() ? -1 : 1); }
    api::PositionCpp Pos() { return {I64(), I64()}; }
    api::OptionalU64 OptU64() { return Bool() ? api::OptionalU64{true, U64()} : api::OptionalU64{}; }
    api::OptionalI64 OptI64() { return Bool() ? api::OptionalI64{true, I64()} : api::OptionalI64{}; }
    api::OptionalString OptStr() { return Bool() ? api::OptionalString{true, Str()} : api::OptionalString{}; }
    std::vector<std::string> Strs()
    {
        std::vector<std::string> v(Below(3));
        for (auto& s : v)
            s = Str();
        return v;
    }
    // Mixes well-formed text with three ill-formed pieces: a byte that UTF-8 never uses, a lead
    // byte alone, and an encoded surrogate. No piece starts with a continuation byte, so the lone
    // lead byte stays ill-formed whatever is drawn after it.
    std::string Str()
    {
        static const char* const Pieces[] = {
            "a", "Z", " ", "\"", "\\", "/", "\n", "\r", "\t", "\b", "\f", "\x01", "\x1F", "\x7F", "\xC3\xA9",
            "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "{}", ":", ",", "\xFF", "\xC3", "\xED\xA0\x80",
        };
        std::string s;
        for (uint32_t n = Below(10); n > 0; --n)
            s += Pieces[Below(std::size(Pieces))];
        // A NUL cannot stand in the table, because appending a C string stops at it, so it is
        // added here by length.
        if (Below(20) == 0)
            s += std::string(1, '\0');
        return s;
    }

    std::mt19937 m_rng;
};

// Every object's keys are in strictly ascending byte order, at every depth.
void ExpectSortedKeys(const rapidjson::Value& v, const std::string& path)
{
    if (v.IsObject()) {
        std::string_view prev;
        // The flag is needed because an empty first key is legal, yet it is not greater than the
        // empty starting value of prev.
        bool first = true;
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            // Keys are taken with their length, as one may hold a NUL. The comparison is strict
            // and goes by unsigned bytes, so a key given twice fails as well.
            const std::string_view key(it->name.GetString(), it->name.GetStringLength());
            EXPECT_TRUE(first || prev < key) << path << ": " << prev << " before " << key;
            prev = key, first = false;
            ExpectSortedKeys(it->value, path + "." + std::string(key));
        }
    } else if (v.IsArray()) {
        for (const auto& item : v.GetArray())
            ExpectSortedKeys(item, path + "[]");
    }
}

// Only quotation mark, reverse solidus and control characters are escaped, and control
// characters never appear raw.
void ExpectMinimalEscapes(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes from 80 up would be negative where char is signed, and would be
        // taken for control characters.
        const auto b = static_cast<unsigned char>(text[i]);
        // A failed assertion leaves this helper only, not the test that called it.
        ASSERT_GE(b, 0x20) << "raw control byte at " << i;
        if (b != '\\')
            continue;
        ASSERT_LT(i + 1, text.size());
        // Steps onto the character after the reverse solidus, so the second half of an escaped
        // reverse solidus is not read as the start of another escape.
        const char e = text[++i];
        if (e == 'u') {
            // The index is at the u, and the four digits after it must all lie within the text
            // before they are read.
            ASSERT_LE(i + 4, text.size() - 1);
            const unsigned code = std::stoul(std::string(text.substr(i + 1, 4)), nullptr, 16);
            // Only control characters may be written by number, so an escaped letter or DEL fails
            // here. The message shows the six characters from the reverse solidus on.
            EXPECT_LT(code, 0x20u) << "escaped " << text.substr(i - 1, 6);
            // Leaves the index on the last digit; the loop's own step then moves past it.
            i += 4;
        } else {
            // The allowed escapes leave out the slash, which JSON permits to be escaped but which
            // the writers must keep raw.
            EXPECT_NE(std::string_view("\"\\bfnrt").find(e), std::string_view::npos) << "escape \\" << e;
        }
    }
}

rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document d;
    // RapidJSON does not check the encoding of strings unless this flag is set, so without it
    // ill-formed UTF-8 in a reply would go unnoticed.
    d.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    // A function that returns a value cannot use the fatal assertion, so callers go on to check
    // that the result is an object.
    EXPECT_FALSE(d.HasParseError()) << rapidjson::GetParseError_En(d.GetParseError()) << " at "
                                    << d.GetErrorOffset() << " in " << text;
    return d;
}

// Random records have no expected text, so the test checks properties instead: valid JSON, sorted
// keys, minimal escapes, and agreement between the parts of a reply.
TEST(ToolResults, RandomRecordsGiveValidSortedMinimalJson)
{
    CRandomResults gen(4429);
    for (int round = 0; round < 10000; ++round) {
        const McpResultCpp r = gen.Next();
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << r);
        const results::CallToolResult call = results::to_call_tool_result(r);
        std::string reply;
        results::AppendCallToolResult(reply, call);
        const rapidjson::Document d = Parse(reply);
        ASSERT_TRUE(d.IsObject());
        ExpectSortedKeys(d, "reply");
        ExpectMinimalEscapes(reply);
        ASSERT_TRUE(d["content"].IsArray());
        ASSERT_EQ(d["content"].Size(), 1u);
        const rapidjson::Value& item = d["content"][0];
        ASSERT_STREQ(item["type"].GetString(), "text");
        // Built with its length, since the text may hold a NUL once it is unescaped.
        const std::string text(item["text"].GetString(), item["text"].GetStringLength());
        EXPECT_EQ(d["isError"].GetBool(), r.is_error);
        if (d.HasMember("structuredContent")) {
            ASSERT_TRUE(d["structuredContent"].IsObject());
            // The structured content in the reply is exactly its compact text.
            const std::string tail = "\"structuredContent\":" + call.structured_text + "}";
            // Keeps the subtraction below from wrapping around. The key structuredContent sorts
            // last, which is why its text and the closing brace must end the reply.
            ASSERT_GE(reply.size(), tail.size());
            EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail);
            if (!r.is_error) {
                EXPECT_EQ(text, call.structured_text);
                // RapidJSON compares objects without regard to member order; the order is checked
                // apart, by ExpectSortedKeys.
                EXPECT_TRUE(Parse(text) == d["structuredContent"]);
            }
        } else {
            // An error must carry structured content, so only a success may come here, and its
            // text is then the bare empty object.
            EXPECT_FALSE(r.is_error);
            EXPECT_EQ(text, "{}");
        }
        const std::string chat = api::mcp_result_chat_json(r);
        const rapidjson::Document c = Parse(chat);
        ASSERT_TRUE(c.IsObject());
        ExpectSortedKeys(c, "chat");
        ExpectMinimalEscapes(chat);
        // The chat text has no isError flag to look at; the presence of errorCode is what tells an
        // error from an answer.
        EXPECT_EQ(c.HasMember("errorCode"), r.is_error);
        // Non-fatal failures, and fatal ones inside the helpers, do not end the loop. This stops
        // after the first bad round instead of repeating the fault for thousands of records.
        if (testing::Test::HasFailure())
            break;
    }
}

// The reply of a success as it was written before Find pages were written straight from their
// records: the library's object, its compact text, and that text escaped again as the text item.
std::string ObjectRoadReply(const McpResultCpp& r)
{
    // Dereferencing requires a record that has an answer object, so this takes successes only; the
    // tests here pass it Find pages. The isError value is likewise written as false.
    const std::string structured = results::DumpCompact(*results::result_to_json(r));
    std::string reply = "{\"content\":[{\"text\":";
    // The second escaping: a quote in a match's text is already preceded by a reverse solidus in
    // the compact text, and both characters are escaped again here.
    results::AppendJsonString(reply, structured);
    return reply + ",\"type\":\"text\"}],\"isError\":false,\"structuredContent\":" + structured + "}";
}

TEST(FindPageWriter, RepliesAreByteIdenticalToTheObjectRoad)
{
    // Texts with every byte that needs escaping, characters of every length, ill-formed
    // UTF-8 (what lone surrogates would give without the editor's U+FFFD), long texts (a
    // match's text is cut at 1,000 units: up to 3,000 bytes), empty texts and groups.
    static const char* const Pieces[] = {"ERROR", "a", "\"", "\\", "/", "\n", "\r", "\t", "\x01", "\x1F", "\x7F",
                                         "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF",
                                         "\xC3", "\xEF\xBF\xBD", "\\u0041", "{\"x\":1}"};
    std::mt19937 rng(22020);
    auto below = [&](uint32_t n) { return rng() % n; };
    auto text = [&] {
        std::string s;
        // Of 40 values, five give an empty text, one gives a text of 1000 pieces, and the rest
        // give one to six pieces.
        const uint32_t kind = below(40);
        if (kind < 5)
            return s;  // an empty match
        if (kind == 5) {
            for (int i = 0; i < 1000; ++i)
                s += Pieces[below(std::size(Pieces))];
            return s;
        }
        for (uint32_t n = 1 + below(6); n > 0; --n)
            s += Pieces[below(std::size(Pieces))];
        if (below(30) == 0)
            s += std::string(1, '\0');
        return s;
    };
    auto number = [&]() -> uint64_t {
        switch (below(4)) {
        case 0: return 0;
        // Gives the largest 64-bit number or one of the two below it, each 20 digits long.
        case 1: return ~uint64_t(0) - below(3);
        default: return below(100000000);
        }
    };
    int pages = 0, prepareds = 0;
    for (int round = 0; round < 3000; ++round) {
        McpResultCpp r;
        r.kind = McpToolKind::Find;
        api::FindPageResultCpp& page = r.find_page;
        if (below(2))
            page.match_count = {true, number()};
        if (below(2))
            page.matched_lines = {true, number()};
        // About one page in thirty has 1000 matches; the others have 0 to 5, so empty pages are
        // covered too.
        const uint32_t matches = below(30) == 0 ? 1000 : below(6);
        for (uint32_t i = 0; i < matches; ++i) {
            api::FindMatchCpp m{number(), text(), {}};
            if (below(3) == 0)
                for (uint32_t k = below(10); k > 0; --k)
                    m.groups.push_back(text());
            page.matches.push_back(std::move(m));
        }
        page.has_more = below(2);
        if (below(2)) {
            // One of the two ends of the signed range, used for about one column in five. The
            // other columns run from -5 to 4994. The line is halved by the shift so that even the
            // largest number fits a signed field.
            const int64_t big = below(2) ? INT64_MIN : INT64_MAX;
            page.start_next_from = {true, {below(5) == 0 ? big : int64_t(below(5000)) - 5, int64_t(number() >> 1)}};
        }
        const results::CallToolResult call = results::to_call_tool_result(r);
        std::string reply;
        results::AppendCallToolResult(reply, call);
        // The direct writer and the object road must agree on the structured text first, which
        // makes a difference easier to place than in the whole reply below.
        ASSERT_EQ(call.structured_text, results::DumpCompact(*results::result_to_json(r))) << "round " << round;
        ASSERT_EQ(call.text, call.structured_text);
        ASSERT_EQ(reply, ObjectRoadReply(r)) << "round " << round;
        // Written ahead by the editor for a page without totals: the very same call result,
        // and the server's reply line sends it unchanged.
        if (!page.match_count.has_value && !page.matched_lines.has_value) {
            const std::string prepared = results::FindPageCallResultText(page);
            ASSERT_EQ(prepared, reply) << "round " << round;
            handler::CallOutcome outcome;
            outcome.result = r;
            // Taken before the prepared text is set, so this line is written from the records and
            // can serve as the reference for the one sent from the prepared text.
            const std::string fromRecords = handler::McpHandler::reply_line("12", outcome);
            outcome.result.find_page.prepared.text = std::make_shared<const std::string>(prepared);
            ASSERT_EQ(handler::McpHandler::reply_line("12", outcome), fromRecords) << "round " << round;
            ++prepareds;
        }
        ++pages;
    }
    EXPECT_EQ(pages, 3000);
    // Each total is absent about half the time, so about a quarter of the 3000 pages, some 750,
    // take the prepared branch. The bound guards against that branch quietly going untested.
    EXPECT_GT(prepareds, 500);
}

// The written-ahead reply of pages whose match texts lie around the length up to which a
// match goes out in one append (64 bytes): plain ASCII and plain UTF-8 texts of every length
// near it, texts with one byte to escape or one ill-formed byte at their start, middle or
// end, and the extreme line numbers, each page equal to the object road's reply.
TEST(FindPageWriter, MatchTextsAroundTheOneAppendLengthAreWrittenAsTheObjectRoad)
{
    // Holds 17 texts for each length: one ASCII, one of two-byte characters, and 15 with an odd
    // byte in one of three places. The odd byte is added to the length, so length 63 gives a text
    // of 64 bytes.
    std::vector<std::string> texts;
    for (const size_t length : {0, 1, 2, 31, 60, 61, 62, 63, 64, 65, 66, 127, 200, 3000}) {
        texts.push_back(std::string(length, 'e'));
        std::string utf8;
        // Adds two-byte characters while they fit. An odd length is then made up with one x, so no
        // character is cut in half.
        while (utf8.size() + 2 <= length)
            utf8 += "\xC3\xA9";
        texts.push_back(utf8 + std::string(length - utf8.size(), 'x'));
        for (const char* odd : {"\"", "\\", "\n", "\x01", "\xFF"})
            for (const size_t at : {size_t(0), length / 2, length})
                texts.push_back(std::string(at, 'a') + odd + std::string(length - at, 'b'));
    }
    // Every match of a window from the largest line number down has 20 digits, so the widest
    // number sits beside each text near 64 bytes, first in its page and not first.
    for (const uint64_t line : {uint64_t(0), uint64_t(1), uint64_t(1000000), uint64_t(10000000000000000000u),
                                ~uint64_t(0)})
        for (size_t from = 0; from < texts.size(); from += 3) {
            McpResultCpp r;
            r.kind = McpToolKind::Find;
            // A window takes five texts but moves on by three, so neighbours overlap by two and
            // some texts appear both first and later in a page. Near the largest line number the
            // index is subtracted, as adding it would wrap around to small numbers.
            for (size_t k = from; k < std::min(texts.size(), from + 5); ++k)
                r.find_page.matches.push_back({line == ~uint64_t(0) ? line - k : line + k, texts[k], {}});
            // The window start grows by 3, so it is even and odd in turn, and the flag alternates
            // from page to page.
            r.find_page.has_more = from % 2 == 0;
            SCOPED_TRACE(testing::Message() << "line " << line << " texts from " << from);
            ASSERT_EQ(results::FindPageCallResultText(r.find_page), ObjectRoadReply(r));
        }
}

// A call result written ahead goes out only as the reply of a successful Find without totals:
// an error, another tool's answer, or a page carrying a total that happens to carry one is
// written from its records (the text written ahead holds no totals).
TEST(FindPageWriter, AResultWrittenAheadIsSentOnlyForASuccessfulFind)
{
    // One combination of kind, error and totals, with whether the text written ahead may be sent
    // for it.
    struct CCase {
        const char* name;
        McpToolKind kind;
        bool error;
        bool matchCount;
        bool matchedLines;
        bool sent;
    };
    const CCase cases[] = {
        {"FindSuccess", McpToolKind::Find, false, false, false, true},
        {"FindError", McpToolKind::Find, true, false, false, false},
        {"OtherTool", McpToolKind::GetLinesCount, false, false, false, false},
        {"FindWithAMatchCount", McpToolKind::Find, false, true, false, false},
        {"FindWithMatchedLines", McpToolKind::Find, false, false, true, false},
        {"FindWithBothTotals", McpToolKind::Find, false, true, true, false},
    };
    // No writer would make this text from the records, so finding it in a line proves that the
    // prepared text was sent, and sent as it stands.
    const std::string marker = "{\"written\":\"ahead\"}";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        handler::CallOutcome outcome;
        outcome.result = c.error ? McpResultCpp::tool_error(c.kind, "findFailed", "no") : Kind(c.kind);
        if (c.matchCount)
            outcome.result.find_page.match_count = {true, 7};
        if (c.matchedLines)
            outcome.result.find_page.matched_lines = {true, 5};
        // The same outcome before it carries a prepared text. A row that must not send the text
        // has to give this very line again.
        const std::string plain = handler::McpHandler::reply_line("3", outcome);
        outcome.result.find_page.prepared.text = std::make_shared<const std::string>(marker);
        const std::string line = handler::McpHandler::reply_line("3", outcome);
        // The prepared text is only the call result; the id, the protocol version and the closing
        // line feed are put around it by reply_line.
        EXPECT_EQ(line, c.sent ? "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":" + marker + "}\n" : plain);
    }
}

// The storage of a line sent before, handed back for the next reply, changes nothing of the
// line: whatever it held is dropped, whether longer or shorter than the new line.
TEST(FindPageWriter, AReplyWrittenIntoTheStorageOfAnEarlierLineIsTheSameLine)
{
    McpResultCpp page = Kind(McpToolKind::Find);
    for (uint64_t i = 0; i < 300; ++i)
        page.find_page.matches.push_back({i + 1, "ERROR \"" + std::to_string(i) + "\"", {}});
    page.find_page.has_more = true;
    page.find_page.start_next_from = {true, {4, 301}};
    // Copied before the text is attached, so page is still written from its records while prepared
    // takes the other path, and both go through the same storages.
    McpResultCpp prepared = page;
    prepared.find_page.prepared.text =
        std::make_shared<const std::string>(results::FindPageCallResultText(page.find_page));
    const McpResultCpp answers[] = {page, prepared, Kind(McpToolKind::GetLinesCount),
                                    McpResultCpp::tool_error(McpToolKind::Find, "findFailed", "no")};
    // No storage, one shorter than each reply, and one longer than each. Line feeds fill the long
    // one, so any leftover would also break the one-line form of a reply.
    const std::string storages[] = {std::string(), std::string(5, 'x'), std::string(200000, '\n')};
    for (const McpResultCpp& answer : answers) {
        handler::CallOutcome outcome;
        outcome.result = answer;
        const std::string fresh = handler::McpHandler::reply_line("42", outcome);
        for (const std::string& storage : storages) {
            // A copy for each call, because the call takes the string over and the same storage is
            // needed again for the next answer.
            std::string held = storage;
            // Reserves more room than any of these replies needs, so even the empty and the short
            // storage come with a large block to reuse.
            held.reserve(300000);
            EXPECT_EQ(handler::McpHandler::reply_line("42", outcome, std::move(held)), fresh);
        }
    }
}

// Compact JSON has its control characters escaped already, so quoting it a second time needs to
// touch only two characters.
TEST(FindPageWriter, TheTextLiteralEscapesOnlyQuotesAndReverseSolidi)
{
    McpResultCpp r;
    r.kind = McpToolKind::Find;
    // The text holds a real quote, a reverse solidus followed by the letter n, and a real line
    // feed. The last two look alike once escaped, and a writer that mixed them up would fail here.
    r.find_page.matches = {{7, "q\"b\\n\n", {"\"", ""}}};
    const results::CallToolResult call = results::to_call_tool_result(r);
    EXPECT_EQ(call.structured_text,
              "{\"hasMore\":false,\"matches\":[{\"groups\":[\"\\\"\",\"\"],\"lineStart\":7,"
              "\"text\":\"q\\\"b\\\\n\\n\"}]}");
    // Builds the expected literal by hand, character by character. The quote in the match is two
    // characters in the structured text and becomes four here: three reverse solidi and the quote.
    std::string literal = "\"";
    for (char c : call.structured_text) {
        if (c == '"' || c == '\\')
            literal += '\\';
        literal += c;
    }
    // The literal includes its own enclosing quotation marks, so it can go into a reply without
    // further work.
    EXPECT_EQ(call.text_literal, literal + "\"");
}

} // namespace
