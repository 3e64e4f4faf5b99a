// An agent's reads of lines (GetText, GetLinesRange) over a document read in place whose file
// another program cuts, grows, rewrites or replaces while the tool reads its page (the read's
// own seam changes the file between two lines it hands out, never a timing), on real
// documents under Xvfb through the entry the MCP runner calls: the call answers an error in
// the words of a file changed on disk (never a bare code) with no text, or the very text it
// answers over the unchanged file. Never text of zeros or of the other program's bytes. Over
// UTF-8 and UTF-16 LE.

#include "app/documents/gtk/document_window.h"
#include "app/mcp/chat_tools.h"
#include "app/mcp/gtk/chat_tools.h"
#include "app/mcp/tool_result.h"
#include "app/shell/options.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/mcp/mcp_scopes.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class McpReadsChangedWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("McpReadsChanged", "reads-changed"); }
};

TEST_F(McpReadsChangedWindowTest, AReadOfLinesWhoseFileChangesMidReadFailsInWordsOrGivesTheTrueText)
{
    const COptionScope fileBased("UseFileBased", 1), tempSize("TempFileSize", 1);
    const ov::test::CTempFileReadOn inPlace;
    std::string content;
    while (content.size() < 1200 * 1024)
        content += "a line of a file read in place " + std::to_string(content.size()) + "\n";
    std::vector<ov::test::CFileChange> changes(std::begin(ov::test::FileChanges), std::end(ov::test::FileChanges));
    changes.push_back({"grown", ov::test::EFileChange::Grown});
    changes.push_back({"cut and written longer", ov::test::EFileChange::CutAndWrittenLonger});
    int n = 0;
    for (const bool utf16 : {false, true}) {
        std::string bytes = content;
        if (utf16) {
            bytes = "\xFF\xFE";
            for (const char c : content)
                bytes += std::string{c, '\0'};
        }
        // Lines well past those the window shows (and so may have read), a page of many lines.
        for (const char* tool : {"GetText", "GetLinesRange"}) {
            const nlohmann::json args = {{"startLine", 20000}, {"maxChars", 3000}};
            const auto open = [&] {
                const uint64_t id = Open("read" + std::to_string(n++) + ".txt", bytes);
                EXPECT_NE(id, 0u);
                EXPECT_TRUE(id != 0 && OVDocumentOf(id)->CoreDocument()->ReadsLinesInPlace());
                return id;
            };
            // The read of the unchanged file: its answer, and its points counted.
            const uint64_t reference = open();
            ASSERT_NE(reference, 0u);
            ov::test::CChangeAtItem counted;
            api::McpResultCpp expected;
            {
                const ov::test::CChangeAtReadPoints counting(counted);
                expected = OVChatToolRunApi(tool, args, OVDocumentOf(reference), true);
            }
            OVCloseDocument(reference);
            ASSERT_FALSE(expected.is_error) << expected.error_context.detail.value;
            ASSERT_FALSE(expected.get_lines_range.text.empty());
            const int points = counted.items.load();
            ASSERT_GT(points, 2) << tool << ": the read met no point between its lines";
            for (const int at : {0, points / 2, points - 1})
            for (const ov::test::CFileChange& change : changes) {
                SCOPED_TRACE(std::string(utf16 ? "UTF-16 LE, " : "UTF-8, ") + tool + ", " + change.name +
                             " at point " + std::to_string(at) + " of " + std::to_string(points));
                const uint64_t id = open();
                ASSERT_NE(id, 0u);
                ov::test::CChangeAtItem atPoint{OVDocumentOf(id)->Path(), bytes, change.kind, at};
                api::McpResultCpp got;
                {
                    const ov::test::CChangeAtReadPoints changing(atPoint);
                    got = OVChatToolRunApi(tool, args, OVDocumentOf(id), true);
                }
                EXPECT_GT(atPoint.items.load(), at) << "the read did not reach the point";
                // Only a file replaced by a rename leaves the open file's bytes as they were:
                // every other change made before a line of the page is read fails the read.
                EXPECT_EQ(got.is_error, change.kind != ov::test::EFileChange::Renamed);
                if (got.is_error) {
                    const std::string detail = got.error_context.detail.value;
                    EXPECT_NE(detail.find("changed on disk"), std::string::npos) << detail;
                    EXPECT_FALSE(HoldsBareCode(detail + " " + got.message)) << detail;
                    EXPECT_EQ(got.get_lines_range.text, "");
                } else {
                    // The rename's read: the very text of the unchanged file.
                    EXPECT_EQ(got.get_lines_range.text, expected.get_lines_range.text);
                    EXPECT_EQ(got.get_lines_range.end_line, expected.get_lines_range.end_line);
                }
                OVCloseDocument(id);
            }
        }
    }
}

}  // namespace
