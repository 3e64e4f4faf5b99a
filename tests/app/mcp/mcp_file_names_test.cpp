// A document whose file name is not UTF-8 (a Latin-1 name, which the system allows): the
// document tools describe it in valid JSON, with a readable title, while the document keeps
// the file's bytes.

#include "app/documents/encodings.h"
#include "app/mcp/mcp_documents.h"
#include "services/mcp_server/results.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/mcp/mcp_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

TEST(McpFileNames, ADocumentNamedInLatin1BytesIsDescribedInValidJson)
{
    CMcpTestRig rig;
    CTestFolder folder;
    const std::string path = folder.Write("caf\xE9.txt", "one\n");
    const std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
    std::string error;
    ASSERT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
    EXPECT_EQ(doc->Path(), path);

    api::McpResultCpp result;
    result.kind = api::McpToolKind::GetDocumentInfo;
    result.get_document_info = OVMcpDocumentInfo(*doc, true);
    EXPECT_EQ(result.get_document_info.title.value, "caf\xEF\xBF\xBD.txt");

    const api::mcp_server::results::CallToolResult call = api::mcp_server::results::to_call_tool_result(result);
    std::string reply;
    api::mcp_server::results::AppendCallToolResult(reply, call);
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(reply)) << reply;
    const nlohmann::json& info = parsed.at("structuredContent");
    EXPECT_EQ(info.at("title"), "caf\xEF\xBF\xBD.txt");
    EXPECT_EQ(info.at("fileSize"), 4);
    const std::string shownPath = info.at("filepath");
    EXPECT_TRUE(shownPath.ends_with("/caf\xEF\xBF\xBD.txt")) << shownPath;
    nlohmann::json text;
    EXPECT_NO_THROW(text = nlohmann::json::parse(call.text)) << "the text content is the same JSON";
    EXPECT_EQ(text, info);
}

}  // namespace
