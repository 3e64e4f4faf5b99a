// The tool-call records: deep copies, kinds outside the named values, the error makers and
// the diagnostic printer.

#include "services/ffi/mcp_records.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

template <class T>
std::string Print(const T& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

TEST(McpRecords, CopiesAreDeep)
{
    api::McpResultCpp r;
    r.kind = api::McpToolKind::Find;
    r.find_page.matches.push_back({3, "abc", {"a", ""}});
    r.find_page.start_next_from = {true, {-1, 7}};
    api::McpResultCpp copy = r;
    EXPECT_EQ(copy, r);
    r.find_page.matches[0].groups[1] = "changed";
    r.find_page.matches[0].text += "d";
    EXPECT_NE(copy, r);
    EXPECT_EQ(copy.find_page.matches[0].groups[1], "");
    EXPECT_EQ(copy.find_page.matches[0].text, "abc");
}

TEST(McpRecords, KindValuesPassThroughUnchanged)
{
    struct CCase {
        uint8_t value;
        const char* name;
    };
    const CCase Cases[] = {{0, "Find"}, {7, "GetText"}, {13, "SelectCell"}, {21, "SetCsvMode"}, {22, ""}, {255, ""}};
    for (const auto& c : Cases) {
        SCOPED_TRACE(int(c.value));
        api::McpRequest req;
        req.kind = static_cast<api::McpToolKind>(c.value);
        const api::McpRequest copy = req;
        EXPECT_EQ(static_cast<uint8_t>(copy.kind), c.value);
        EXPECT_EQ(api::tool_kind_name(copy.kind), c.name);
        EXPECT_EQ(Print(copy.kind), *c.name ? std::string(c.name) : std::to_string(c.value));
    }
    EXPECT_EQ(sizeof(api::McpToolKind), 1u);
    EXPECT_EQ(sizeof(api::DocumentKindCpp), 1u);
    EXPECT_EQ(Print(static_cast<api::DocumentKindCpp>(9)), "9");
}

TEST(McpRecords, ErrorMakersLeaveResultRecordsEmpty)
{
    const api::McpResultCpp stopped = api::McpResultCpp::tool_error(
        api::McpToolKind::RunMacro, std::string(api::EditorStoppedCode), std::string(api::EditorStoppedMessage));
    EXPECT_TRUE(stopped.is_error);
    EXPECT_EQ(stopped.error_code, "editorStopped");
    EXPECT_EQ(stopped.message, "the editor stopped before answering");
    EXPECT_EQ(stopped.kind, api::McpToolKind::RunMacro);
    api::McpResultCpp expected;
    expected.is_error = true;
    expected.error_code = stopped.error_code;
    expected.message = stopped.message;
    expected.kind = api::McpToolKind::RunMacro;
    EXPECT_EQ(stopped, expected);

    const api::McpResultCpp cancelled = api::McpResultCpp::cancelled(static_cast<api::McpToolKind>(30));
    EXPECT_EQ(cancelled.error_code, "cancelled");
    EXPECT_EQ(cancelled.message, "the tool call timed out or was cancelled");
    EXPECT_EQ(static_cast<uint8_t>(cancelled.kind), 30);
    EXPECT_EQ(cancelled.error_context, api::ToolErrorContextCpp());
}

TEST(McpRecords, PrinterNamesRecordAndFieldsInOrder)
{
    api::FindMatchCpp m{12, "a\"b\n", {"g1"}};
    EXPECT_EQ(Print(m), "FindMatchCpp { line_start: 12, text: \"a\\\"b\\x0a\", groups: [\"g1\"] }");
    api::SetCaretPosArgsCpp args{{-1, 4}, true};
    EXPECT_EQ(Print(args), "SetCaretPosArgsCpp { position: PositionCpp { x: -1, y: 4 }, extend: true }");
    api::SaveDocumentArgsCpp save{{true, ""}};
    EXPECT_EQ(Print(save), "SaveDocumentArgsCpp { path: OptionalString { has_value: true, value: \"\" } }");
    // Every field of the big records appears by name.
    const std::string request = Print(api::McpRequest());
    for (const char* field : {"id:", "kind: Find", "timeout_deadline_unix_ms: 0", "flag_find_recursive: false",
                              "set_csv_mode: SetCsvModeArgsCpp"})
        EXPECT_NE(request.find(field), std::string::npos) << field;
    const std::string result = Print(api::McpResultCpp());
    for (const char* field : {"error_context: ToolErrorContextCpp", "csv_info: DocumentCSVInfoCpp",
                              "document: RunMacroDocumentCpp", "mode_number: 0"})
        EXPECT_NE(result.find(field), std::string::npos) << field;
}

} // namespace
