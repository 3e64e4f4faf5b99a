// The MCP document tools on real documents and windows under Xvfb, through the runner as the
// server calls it: GetDocumentInfo of every kind of document, OpenDocument, SaveDocument with
// its refusals and failures (relative paths, another document's file, a failing write),
// CloseDocument and EditTemp with the wrap of its identifiers.

#include "app/documents/document_list.h"
#include "app/documents/edit_temp.h"
#include "app/documents/gtk/agent_documents.h"
#include "app/documents/gtk/document_window.h"
#include "app/mcp/bridge_calls.h"
#include "app/mcp/mcp_documents.h"
#include "app/mcp/tool_runner.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/options.h"
#include "core/document/basic_doc.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/mcp/mcp_scopes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace {

using namespace ov::gtk;
using api::McpToolKind;

class McpDocumentsWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override
    {
        m_savedBridge = OVMcpBridgeCalls();
        OVMcpBridgeCalls().isCancelled = [](std::string_view) { return false; };
        Start("McpDocuments", "mcp-documents");
    }
    void TearDown() override
    {
        CDocumentWindowTest::TearDown();
        OVMcpBridgeCalls() = m_savedBridge;
    }
    // One call through the runner on the document scripts see as active.
    static api::McpResultCpp Call(api::McpRequest request)
    {
        request.id = "toolcall_0123456789abcdefghijklmnop";
        OVMacroHost host;
        return OVMcpRunTool(request, OVMcpToolHost().activeDocument(), host);
    }
    static api::McpResultCpp Info(const std::optional<std::string>& path = std::nullopt)
    {
        api::McpRequest request;
        request.kind = McpToolKind::GetDocumentInfo;
        if (path)
            request.get_document_info.filepath = {true, *path};
        return Call(request);
    }
    static api::McpResultCpp OpenPaths(std::vector<std::string> paths)
    {
        api::McpRequest request;
        request.kind = McpToolKind::OpenDocument;
        request.open_document.paths = std::move(paths);
        return Call(request);
    }
    static api::McpResultCpp Save(const std::optional<std::string>& path = std::nullopt)
    {
        api::McpRequest request;
        request.kind = McpToolKind::SaveDocument;
        if (path)
            request.save_document.path = {true, *path};
        return Call(request);
    }
    static api::McpResultCpp Close(const std::optional<std::string>& path, bool force = false)
    {
        api::McpRequest request;
        request.kind = McpToolKind::CloseDocument;
        if (path)
            request.close_document.filepath = {true, *path};
        request.close_document.force = force;
        return Call(request);
    }
    static std::string EditTemp()
    {
        api::McpRequest request;
        request.kind = McpToolKind::EditTemp;
        const api::McpResultCpp result = Call(request);
        EXPECT_FALSE(result.is_error) << result.error_code;
        return result.edit_temp.temp_path;
    }
    static uint64_t Active() { return OVMcpToolHost().activeDocument()->Id(); }
    static void Type(uint64_t id, const std::u16string& text)
    {
        ASSERT_TRUE(OVInsertString(OVDocumentPanes(id).front(), text, false, false));
    }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool IsOpen(const std::string& path) { return CDocumentList::Shared().FindByPath(path) != nullptr; }

    COVMcpBridgeCalls m_savedBridge;
};

// One row per kind of document: what GetDocumentInfo says of it.
TEST_F(McpDocumentsWindowTest, GetDocumentInfoOfEveryKindOfDocument)
{
    const COptionScope fileBased("UseFileBased", 1), tempSize("TempFileSize", 1);
    std::string big;
    while (big.size() < 2 * 1024 * 1024)
        big += "a line kept in its file " + std::to_string(big.size()) + "\n";
    const uint64_t file = Open("plain.txt", "abc\n");
    const uint64_t csv = Open("table.csv", "a,b,c\n1,2,3\n4,5,6\n");
    const uint64_t disk = Open("disk.txt", big);
    ASSERT_TRUE(OVDocumentOf(disk)->DiskMode());
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    const std::string tempPath = EditTemp();
    const uint32_t tempId = *OVParseEditTempPath(Utf8ToU16(tempPath));
    const uint64_t temp = OVDocumentWithEditTempID(tempId)->Id();

    struct CRow {
        const char* name;
        uint64_t id;
        std::optional<std::string> filepath;  // what the call names it by (none: make it active)
        api::DocumentKindCpp kind;
        std::optional<std::string> reported;  // the filepath in the answer
        bool isTemp, isLarge, hasFile;
        const char* mode;
    };
    const CRow rows[] = {
        {"a file", file, Path("plain.txt"), api::DocumentKindCpp::File, Path("plain.txt"), false, false, true,
         "normal"},
        {"an untitled document", untitled, std::nullopt, api::DocumentKindCpp::Temp, std::nullopt, false, false, false,
         "normal"},
        {"a temporary document", temp, tempPath, api::DocumentKindCpp::Temp, tempPath, true, false, false, "normal"},
        {"a CSV document", csv, Path("table.csv"), api::DocumentKindCpp::File, Path("table.csv"), false, false, true,
         "csv"},
        {"lines left in the file", disk, Path("disk.txt"), api::DocumentKindCpp::File, Path("disk.txt"), false, true,
         true, "normal"},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.filepath)
            OVSelectDocument(row.id);
        const api::McpResultCpp result = Info(row.filepath);
        ASSERT_FALSE(result.is_error) << result.error_code << " " << result.error_context.detail.value;
        EXPECT_EQ(result.kind, McpToolKind::GetDocumentInfo);
        const api::GetDocumentInfoResultCpp& info = result.get_document_info;
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(row.id);
        EXPECT_EQ(info.kind, row.kind);
        EXPECT_EQ(info.filepath.has_value, row.reported.has_value());
        EXPECT_EQ(info.filepath.value, row.reported.value_or(""));
        EXPECT_EQ(info.is_temp_doc, row.isTemp);
        EXPECT_EQ(info.is_large_file, row.isLarge);
        EXPECT_EQ(info.title.value, doc->DisplayName());
        // The document named by its path came to the front.
        EXPECT_TRUE(info.is_active_document);
        EXPECT_FALSE(info.is_modified);
        EXPECT_FALSE(info.is_fast_view);
        EXPECT_FALSE(info.indexing);
        EXPECT_EQ(info.config_name, doc->ConfigurationName());
        EXPECT_EQ(info.encoding, OVMcpEncodingText(doc->CodePage(), doc->Signature()));
        EXPECT_FALSE(info.encoding.empty());
        EXPECT_EQ(info.csv_info.mode, row.mode);
        EXPECT_EQ(info.csv_info.delimiter, std::string(row.mode) == "csv" ? "," : "");
        EXPECT_EQ(info.csv_info.is_cell_mode, doc->CoreDocument()->m_bCsvCellMode != 0);
        EXPECT_EQ(info.file_size.has_value, row.hasFile);
        EXPECT_EQ(info.last_write_time.has_value, row.hasFile);
        if (row.hasFile) {
            EXPECT_EQ(uint64_t(info.file_size.value), std::filesystem::file_size(doc->Path()));
            EXPECT_EQ(info.last_write_time.value, *OVMcpLastWriteTime(doc->Path()));
        }
    }

    // The cell mode, edits and the read-only flag show as they change.
    CBasicDoc* table = OVDocumentOf(csv)->CoreDocument();
    const bool cells = table->m_bCsvCellMode != 0;
    table->SetCsvCellMode(!cells);
    EXPECT_EQ(Info(Path("table.csv")).get_document_info.csv_info.is_cell_mode, !cells);
    table->SetCsvCellMode(cells);
    Type(file, u"typed ");
    table->m_bReadOnly |= 1;
    EXPECT_TRUE(Info(Path("plain.txt")).get_document_info.is_modified);
    EXPECT_TRUE(Info(Path("table.csv")).get_document_info.is_read_only);
    table->m_bReadOnly &= ~1;
    // Without a path: the active document.
    OVSelectDocument(untitled);
    const api::GetDocumentInfoResultCpp front = Info().get_document_info;
    EXPECT_TRUE(front.is_active_document);
    EXPECT_EQ(front.kind, api::DocumentKindCpp::Temp);

    // A code page without a title gives an empty encoding, without the signature text.
    CBasicDoc* core = OVDocumentOf(untitled)->CoreDocument();
    const uint32_t codePage = core->m_nCodePage;
    core->m_nCodePage = 4242;
    EXPECT_EQ(Info().get_document_info.encoding, "");
    core->m_nCodePage = codePage;

    // Find-in-files results keep their file's size and time but are no file's text.
    OVSetGrepTitle(file, "Find Results");
    const api::GetDocumentInfoResultCpp grep = Info(Path("plain.txt")).get_document_info;
    EXPECT_EQ(grep.kind, api::DocumentKindCpp::Temp);
    EXPECT_FALSE(grep.filepath.has_value);
    EXPECT_EQ(grep.title.value, "Find Results");
    EXPECT_TRUE(grep.file_size.has_value);
    EXPECT_TRUE(grep.last_write_time.has_value);
    EXPECT_EQ(OVMacroTitle(file), "Find Results");
    // Without a file the grep title is the name shown in the tab and window.
    OVSetGrepTitle(untitled, "AI answer");
    EXPECT_EQ(OVGrepTitle(untitled), "AI answer");
    bool shown = false;
    for (const COVQuitDocument& open : OVOpenDocuments())
        shown = shown || (open.id == untitled && open.title == "AI answer");
    EXPECT_TRUE(shown);
    OVSetGrepTitle(untitled, std::nullopt);
    EXPECT_EQ(OVGrepTitle(untitled), std::nullopt);
    // An empty grep title is none: the untitled document keeps its name, the file is a file.
    const std::string name = OVDocumentOf(untitled)->DisplayName();
    ASSERT_FALSE(name.empty());
    OVSetGrepTitle(untitled, "");
    EXPECT_EQ(OVGrepTitle(untitled), std::nullopt);
    EXPECT_EQ(OVDocumentOf(untitled)->DisplayName(), name);
    EXPECT_EQ(OVMacroTitle(untitled), name);
    OVSetGrepTitle(file, "");
    EXPECT_EQ(OVGrepTitle(file), std::nullopt);
    const api::GetDocumentInfoResultCpp plain = Info(Path("plain.txt")).get_document_info;
    EXPECT_EQ(plain.kind, api::DocumentKindCpp::File);
    EXPECT_EQ(plain.filepath.value, Path("plain.txt"));
    EXPECT_EQ(plain.title.value, "plain.txt");
}

TEST_F(McpDocumentsWindowTest, OpenDocumentOpensTheGoodPathsAndNamesTheMissingOne)
{
    // From the editor's first state: the empty untitled document gives way to the first file.
    std::ofstream(Path("one.txt")) << "one\n";
    std::ofstream(Path("two.txt")) << "two\n";
    const std::string missing = Path("missing.txt");
    const api::McpResultCpp result = OpenPaths({Path("one.txt"), missing, Path("two.txt")});
    EXPECT_TRUE(result.is_error);
    EXPECT_EQ(result.kind, McpToolKind::OpenDocument);
    EXPECT_EQ(result.error_code, "openDocumentsFailed");
    const std::string detail = result.error_context.detail.value;
    EXPECT_EQ(detail.rfind(missing + ": ", 0), 0u) << detail;
    EXPECT_EQ(detail.find('\n'), std::string::npos) << detail;
    EXPECT_NE(detail.find("does not exist"), std::string::npos) << detail;
    EXPECT_TRUE(IsOpen(Path("one.txt")));
    EXPECT_TRUE(IsOpen(Path("two.txt")));
    EXPECT_FALSE(IsOpen(missing));
    EXPECT_EQ(OVOpenDocuments().size(), 2u);
    // The last one opened is in front; opening an open file again opens nothing new.
    EXPECT_EQ(OVMcpToolHost().activeDocument()->Path(), Path("two.txt"));
    const api::McpResultCpp again = OpenPaths({Path("one.txt")});
    EXPECT_FALSE(again.is_error) << again.error_code;
    EXPECT_EQ(OVOpenDocuments().size(), 2u);
    EXPECT_EQ(OVMcpToolHost().activeDocument()->Path(), Path("one.txt"));
    // An empty list is a success; an empty path is a failure of its own.
    const api::McpResultCpp none = OpenPaths({});
    EXPECT_FALSE(none.is_error) << none.error_code;
    const api::McpResultCpp empty = OpenPaths({""});
    EXPECT_EQ(empty.error_code, "openDocumentsFailed");
    EXPECT_EQ(empty.error_context.detail.value, ": the path is empty");
}

// An opened file takes the place of the empty untitled front document only: an empty
// temporary document and an empty one holding results (a grep title) stay open.
TEST_F(McpDocumentsWindowTest, AnOpenedFileKeepsEmptyTemporaryAndResultsDocuments)
{
    const std::string temp = EditTemp();
    std::ofstream(Path("first.txt")) << "first\n";
    ASSERT_FALSE(OpenPaths({Path("first.txt")}).is_error);
    const api::McpResultCpp info = Info(temp);
    ASSERT_FALSE(info.is_error) << info.error_code;
    EXPECT_EQ(info.get_document_info.filepath.value, temp);
    const uint64_t results = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    OVSetGrepTitle(results, "Find Results");
    ASSERT_EQ(Active(), results);
    std::ofstream(Path("second.txt")) << "second\n";
    ASSERT_FALSE(OpenPaths({Path("second.txt")}).is_error);
    ASSERT_NE(OVDocumentOf(results), nullptr);
    EXPECT_EQ(OVGrepTitle(results), "Find Results");
    EXPECT_FALSE(Info(temp).is_error);
    // A plain empty untitled document still gives way.
    const uint64_t plain = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    std::ofstream(Path("third.txt")) << "third\n";
    ASSERT_FALSE(OpenPaths({Path("third.txt")}).is_error);
    EXPECT_EQ(OVDocumentOf(plain), nullptr);
}

TEST_F(McpDocumentsWindowTest, SaveDocumentCases)
{
    const std::string home = Path("home");
    std::filesystem::create_directories(home + "/sub");
    const CHomeScope scope(home.c_str());
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    Type(untitled, u"saved under home\n");
    ASSERT_EQ(Active(), untitled);
    // No file and no path: nothing to save to.
    const api::McpResultCpp required = Save();
    EXPECT_EQ(required.error_code, "savePathRequired");
    EXPECT_EQ(required.error_context.detail.value, "the document has no path, and the call gives none");
    const api::McpResultCpp empty = Save("");
    EXPECT_EQ(empty.error_code, "savePathRequired");
    // An existing folder is no file.
    const api::McpResultCpp folder = Save(home + "/sub");
    EXPECT_EQ(folder.error_code, "saveFailed");
    EXPECT_EQ(folder.error_context.path.value, home + "/sub");
    EXPECT_EQ(folder.error_context.detail.value, "the path names a folder");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/sub"));
    // A folder that does not exist: said in words, nothing made.
    const api::McpResultCpp missing = Save(home + "/none/x.txt");
    EXPECT_EQ(missing.error_code, "saveFailed");
    EXPECT_NE(missing.error_context.detail.value.find("No such file or directory"), std::string::npos)
        << missing.error_context.detail.value;
    EXPECT_FALSE(std::filesystem::exists(home + "/none"));
    // A tilde is the home folder; the document's file is the path from then on.
    const api::McpResultCpp saved = Save("~/sub/x.txt");
    ASSERT_FALSE(saved.is_error) << saved.error_code << " " << saved.error_context.detail.value;
    EXPECT_EQ(Bytes(home + "/sub/x.txt"), "saved under home\n");
    EXPECT_EQ(OVDocumentOf(untitled)->Path(), home + "/sub/x.txt");
    EXPECT_FALSE(OVDocumentOf(untitled)->IsEdited());
    // Without a path it saves to that file again (the text typed at the caret, its end).
    Type(untitled, u"more");
    ASSERT_FALSE(Save().is_error);
    EXPECT_EQ(Bytes(home + "/sub/x.txt"), "saved under home\nmore");
    // A temporary document has no file.
    ASSERT_FALSE(EditTemp().empty());
    const api::McpResultCpp temporary = Save();
    EXPECT_EQ(temporary.error_code, "savePathRequired");
    EXPECT_EQ(temporary.error_context.detail.value, "the document is temporary");
}

// A save to a path is the save panel left at its proposal: the encoding proposed for the
// path, the charset of its folder's .editorconfig. An untitled document saved into a
// folder whose charset is UTF-16LE is written with FF FE; the info names the encoding its
// file now holds, and a file of a plain folder, opened, is told in its own encoding (the
// charset of a folder is what a save writes, not what the file is).
TEST_F(McpDocumentsWindowTest, SavingToAPathTakesTheCharsetOfItsFolder)
{
    const std::string wide = Path("wide");
    std::filesystem::create_directories(wide);
    std::ofstream(wide + "/.editorconfig") << "root = true\n[*]\ncharset = utf-16le\n";
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    Type(untitled, u"n");
    ASSERT_EQ(Active(), untitled);
    const api::McpResultCpp saved = Save(wide + "/new.txt");
    ASSERT_FALSE(saved.is_error) << saved.error_code << " " << saved.error_context.detail.value;
    EXPECT_EQ(Bytes(wide + "/new.txt"), std::string("\xFF\xFEn\0", 4));
    EXPECT_EQ(Info().get_document_info.encoding, OVMcpEncodingText(65537, true));
    Type(untitled, u"m");
    ASSERT_FALSE(Save().is_error);
    EXPECT_EQ(Bytes(wide + "/new.txt"), std::string("\xFF\xFEn\0m\0", 6));

    const uint64_t own = Open("wide/own.txt", "ab\n");
    OVSelectDocument(own);
    EXPECT_EQ(Info().get_document_info.encoding, OVMcpEncodingText(65001, false)) << "what the file holds";
    EXPECT_EQ(OVDocumentOf(own)->SaveEncoding(), (COVSaveEncoding {65537, true})) << "what a save writes";
}

// A relative path would land in the folder the editor was started from: refused, and
// nothing is written there.
TEST_F(McpDocumentsWindowTest, ARelativePathWritesNothing)
{
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    Type(untitled, u"text");
    const std::string name = "ov-relative-save-" + std::to_string(::getpid()) + ".txt";
    for (const std::string& given : {name, "./" + name, "sub/../" + name}) {
        SCOPED_TRACE(given);
        const api::McpResultCpp result = Save(given);
        EXPECT_EQ(result.error_code, "saveFailed");
        EXPECT_EQ(result.error_context.detail.value, "the path is not absolute");
        EXPECT_EQ(result.error_context.path.value, given);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / name));
    }
    EXPECT_TRUE(OVDocumentOf(untitled)->IsEdited());
    EXPECT_TRUE(OVDocumentOf(untitled)->Path().empty());
}

// Saving onto the file of another open document, by its path or through a link, is refused:
// both files keep their bytes and both documents their files.
TEST_F(McpDocumentsWindowTest, SavingOntoAnotherOpenDocumentsFileIsRefused)
{
    const uint64_t other = Open("other.txt", "the other document\n");
    const uint64_t mine = Open("mine.txt", "mine\n");
    std::filesystem::create_symlink(Path("other.txt"), Path("link.txt"));
    Type(mine, u"edited ");
    ASSERT_EQ(Active(), mine);
    for (const std::string& target : {Path("other.txt"), Path("link.txt"), Path(".") + "/other.txt"}) {
        SCOPED_TRACE(target);
        const api::McpResultCpp result = Save(target);
        EXPECT_EQ(result.error_code, "saveFailed");
        EXPECT_EQ(result.error_context.detail.value, "another open document has this file");
        EXPECT_EQ(Bytes(Path("other.txt")), "the other document\n");
        EXPECT_EQ(Bytes(Path("mine.txt")), "mine\n");
        EXPECT_EQ(OVDocumentOf(mine)->Path(), Path("mine.txt"));
        EXPECT_TRUE(OVDocumentOf(mine)->IsEdited());
    }
    EXPECT_EQ(OVDocumentOf(other)->Path(), Path("other.txt"));
    // Its own file is no other document's.
    ASSERT_FALSE(Save(Path("mine.txt")).is_error);
    EXPECT_EQ(Bytes(Path("mine.txt")), "edited mine\n");
}

// The other document's file replaced on disk (a new file renamed over it, as editors and
// tools save) is still its file: a link to it is refused, and both files keep their bytes.
TEST_F(McpDocumentsWindowTest, AnotherDocumentsReplacedFileIsStillRefused)
{
    Open("a.txt", "a as opened\n");
    const uint64_t b = Open("b.txt", "b\n");
    std::ofstream(Path("a.new"), std::ios::binary) << "a replaced\n";
    std::filesystem::rename(Path("a.new"), Path("a.txt"));
    std::filesystem::create_symlink(Path("a.txt"), Path("link.txt"));
    Type(b, u"edited ");
    ASSERT_EQ(Active(), b);
    for (const std::string& target : {Path("link.txt"), Path("a.txt")}) {
        SCOPED_TRACE(target);
        const api::McpResultCpp result = Save(target);
        EXPECT_EQ(result.error_code, "saveFailed");
        EXPECT_EQ(result.error_context.detail.value, "another open document has this file");
        EXPECT_EQ(Bytes(Path("a.txt")), "a replaced\n");
        EXPECT_EQ(Bytes(Path("b.txt")), "b\n");
        EXPECT_EQ(OVDocumentOf(b)->Path(), Path("b.txt"));
        EXPECT_TRUE(OVDocumentOf(b)->IsEdited());
    }
}

// Text the document's encoding cannot hold is refused: nothing is written.
TEST_F(McpDocumentsWindowTest, TextTheEncodingCannotHoldIsNotSaved)
{
    const uint64_t id = Open("western.txt", "plain\n");
    Type(id, u"\u65E5\u672C ");
    CBasicDoc* core = OVDocumentOf(id)->CoreDocument();
    const uint32_t codePage = core->m_nCodePage;
    core->m_nCodePage = 1252;
    for (const std::optional<std::string>& target : {std::optional<std::string>(), std::optional(Path("copy.txt"))}) {
        const api::McpResultCpp result = Save(target);
        EXPECT_EQ(result.error_code, "saveFailed");
        EXPECT_EQ(result.error_context.detail.value, "some text cannot be written in the document's encoding");
    }
    EXPECT_EQ(Bytes(Path("western.txt")), "plain\n");
    EXPECT_FALSE(std::filesystem::exists(Path("copy.txt")));
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    core->m_nCodePage = codePage;
}

// A document whose lines stay in its file, in a byte encoding: the save reads each line
// once, under the checks of its source. Text the encoding cannot hold is refused; a source
// file cut short since the open is never read as zeros: nothing is written.
TEST_F(McpDocumentsWindowTest, ADocumentKeptInItsFileIsCheckedByTheSaveItself)
{
    const COptionScope fileBased("UseFileBased", 1), tempSize("TempFileSize", 1);
    std::string big;
    while (big.size() < 2 * 1024 * 1024)
        big += "a line kept in its file " + std::to_string(big.size()) + "\n";
    const uint64_t id = Open("disk.txt", big);
    ASSERT_TRUE(OVDocumentOf(id)->DiskMode());
    CBasicDoc* core = OVDocumentOf(id)->CoreDocument();
    const uint32_t codePage = core->m_nCodePage;
    core->m_nCodePage = 1252;
    Type(id, u"\u65E5 ");
    const api::McpResultCpp lost = Save(Path("copy.txt"));
    EXPECT_EQ(lost.error_code, "saveFailed");
    EXPECT_EQ(lost.error_context.detail.value, "some text cannot be written in the document's encoding");
    EXPECT_FALSE(std::filesystem::exists(Path("copy.txt")));
    core->m_nCodePage = codePage;
    std::filesystem::resize_file(Path("disk.txt"), big.size() / 2);
    const api::McpResultCpp shrunk = Save(Path("copy.txt"));
    EXPECT_EQ(shrunk.error_code, "saveFailed");
    EXPECT_FALSE(std::filesystem::exists(Path("copy.txt")));
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
}

// A write that fails (the final rename refused through the write calls) answers saveFailed
// and leaves the target's old bytes, the document edited and its file as it was.
TEST_F(McpDocumentsWindowTest, AFailedWriteLeavesTheTargetsOldBytes)
{
    const uint64_t id = Open("kept.txt", "old bytes\n");
    std::ofstream(Path("target.txt"), std::ios::binary) << "target's old bytes\n";
    Type(id, u"new ");
    ov::CWriteFileCalls failing = ov::DefaultWriteFileCalls();
    failing.pfnRename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    for (const std::string& target : {Path("target.txt"), Path("kept.txt")}) {
        SCOPED_TRACE(target);
        api::McpResultCpp result;
        {
            const ov::CScopedWriteFileCalls scoped(failing);
            result = Save(target);
        }
        EXPECT_EQ(result.error_code, "saveFailed");
        EXPECT_EQ(result.error_context.path.value, target);
        // The reason in English words, without the path the answer names already.
        EXPECT_EQ(result.error_context.detail.value, ov::SystemErrorText(EIO));
        EXPECT_EQ(result.error_context.detail.value.find(target), std::string::npos);
        EXPECT_EQ(Bytes(Path("target.txt")), "target's old bytes\n");
        EXPECT_EQ(Bytes(Path("kept.txt")), "old bytes\n");
        EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
        EXPECT_EQ(OVDocumentOf(id)->Path(), Path("kept.txt"));
    }
    // No temporary file is left beside the targets.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
}

// A document still being read is refused by the tool; the runner waits for the read first,
// so the save writes the whole text.
TEST_F(McpDocumentsWindowTest, ADocumentStillBeingReadIsRefusedAndTheRunnerWaitsForIt)
{
    const COptionScope async("AsyncFileSize", 0);
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += "row " + std::to_string(i) + "\n";
    std::ofstream(Path("reading.txt"), std::ios::binary) << content;
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), Path("reading.txt"), error);
    ASSERT_NE(id, 0u) << error;
    ASSERT_TRUE(OVDocumentOf(id)->Reading());
    api::McpRequest request;
    request.kind = McpToolKind::SaveDocument;
    request.save_document.path = {true, Path("copy.txt")};
    OVMacroHost host;
    const api::McpResultCpp refused = OVMcpDocumentTools().saveDocument(request, OVDocumentOf(id), host);
    EXPECT_EQ(refused.error_code, "saveFailed");
    EXPECT_EQ(refused.error_context.detail.value, "the document is still being read");
    EXPECT_FALSE(std::filesystem::exists(Path("copy.txt")));
    request.id = "toolcall_0123456789abcdefghijklmnop";
    const api::McpResultCpp saved = OVMcpRunTool(request, OVDocumentOf(id), host);
    ASSERT_FALSE(saved.is_error) << saved.error_code << " " << saved.error_context.detail.value;
    EXPECT_EQ(Bytes(Path("copy.txt")), content);
}

TEST_F(McpDocumentsWindowTest, CloseDocumentCases)
{
    const uint64_t kept = Open("kept.txt", "kept\n");
    const uint64_t edited = Open("edited.txt", "edited\n");
    Type(edited, u"unsaved ");
    const size_t open = OVOpenDocuments().size();
    struct CRow {
        const char* name;
        std::string path;
        const char* code;
    } rows[] = {
        {"tempdoc://0 is a file path", "tempdoc://0", "documentNotOpen"},
        {"digits and a letter are a file path", "tempdoc://12a", "documentNotOpen"},
        {"a temporary document that is not open", "tempdoc://99", "tempDocumentNotFound"},
        {"a path that is not open", Path("never.txt"), "documentNotOpen"},
    };
    std::ofstream(Path("never.txt")) << "never opened\n";
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const api::McpResultCpp result = Close(row.path);
        EXPECT_EQ(result.error_code, row.code);
        EXPECT_EQ(result.error_context.path.value, row.path);
        EXPECT_EQ(OVOpenDocuments().size(), open);
    }
    EXPECT_FALSE(IsOpen(Path("never.txt")));
    // A modified document stays open and modified without force.
    const api::McpResultCpp modified = Close(Path("edited.txt"));
    EXPECT_EQ(modified.error_code, "modifiedDocument");
    EXPECT_EQ(modified.error_context.path.value, Path("edited.txt"));
    EXPECT_TRUE(IsOpen(Path("edited.txt")));
    EXPECT_TRUE(OVDocumentOf(edited)->IsEdited());
    // With force it closes and its file keeps its bytes.
    const api::McpResultCpp forced = Close(Path("edited.txt"), true);
    EXPECT_FALSE(forced.is_error) << forced.error_code;
    EXPECT_FALSE(IsOpen(Path("edited.txt")));
    EXPECT_EQ(Bytes(Path("edited.txt")), "edited\n");
    // A temporary document by its name; its identifier is forgotten.
    const std::string temp = EditTemp();
    ASSERT_FALSE(Close(temp).is_error);
    EXPECT_EQ(Info(temp).error_code, "tempDocumentNotFound");
    // Without a path: the active document. The last one leaves one new untitled document.
    for (const COVQuitDocument& doc : OVOpenDocuments())
        if (doc.id != kept)
            OVCloseDocument(doc.id);
    OVSelectDocument(kept);
    const api::McpResultCpp last = Close(std::nullopt);
    EXPECT_FALSE(last.is_error) << last.error_code;
    const std::vector<COVQuitDocument> left = OVOpenDocuments();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(OVDocumentOf(left[0].id)->IsEmptyUntitled());
    EXPECT_NE(OVDocumentWindow(left[0].id), nullptr);
}

// The last document closed from a window the application no longer holds still leaves the
// editor one untitled document, made by the process's application.
TEST_F(McpDocumentsWindowTest, TheLastDocumentOfAWindowWithoutApplicationLeavesAnUntitledOne)
{
    // This test's application is the process's for the test (earlier tests made others).
    struct CDefaultScope {
        explicit CDefaultScope(GApplication* app) : saved(g_application_get_default())
        {
            g_application_set_default(app);
        }
        ~CDefaultScope() { g_application_set_default(saved); }
        GApplication* saved;
    } const scope(G_APPLICATION(m_app));
    const uint64_t only = Open("only.txt", "only\n");
    for (const COVQuitDocument& doc : OVOpenDocuments())
        if (doc.id != only)
            OVCloseDocument(doc.id);
    GtkWindow* window = OVDocumentWindow(only);
    ASSERT_NE(window, nullptr);
    gtk_window_set_application(window, nullptr);
    ASSERT_FALSE(Close(std::nullopt).is_error);
    const std::vector<COVQuitDocument> left = OVOpenDocuments();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(OVDocumentOf(left[0].id)->IsEmptyUntitled());
    ASSERT_NE(OVDocumentWindow(left[0].id), nullptr);
    EXPECT_EQ(gtk_window_get_application(OVDocumentWindow(left[0].id)), GTK_APPLICATION(m_app));
}

TEST_F(McpDocumentsWindowTest, EditTempGivesConsecutiveIdentifiersAndTheWrapSkipsOpenOnes)
{
    OVSetLastEditTempIDForTest(0);
    EXPECT_EQ(EditTemp(), "tempdoc://1");
    EXPECT_EQ(EditTemp(), "tempdoc://2");
    const std::shared_ptr<COVDocument> second = OVDocumentWithEditTempID(2);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->IsEdited());
    EXPECT_TRUE(second->Path().empty());
    // The new document is in front, in its window.
    EXPECT_EQ(Active(), second->Id());
    EXPECT_EQ(OVCurrentDocumentIn(OVDocumentWindow(second->Id())), second->Id());
    ASSERT_FALSE(Close("tempdoc://2").is_error);
    // Past 4294967295 the count starts at 1 again, which is still open: 2 is next.
    OVSetLastEditTempIDForTest(4294967294u);
    EXPECT_EQ(EditTemp(), "tempdoc://4294967295");
    EXPECT_EQ(EditTemp(), "tempdoc://2");
    EXPECT_EQ(Info("tempdoc://1").get_document_info.filepath.value, "tempdoc://1");
    EXPECT_EQ(Info("tempdoc://2").get_document_info.filepath.value, "tempdoc://2");
    // Closing one by name closes that one only.
    const uint64_t first = OVDocumentWithEditTempID(1)->Id();
    ASSERT_FALSE(Close("tempdoc://2").is_error);
    EXPECT_EQ(OVDocumentWithEditTempID(1)->Id(), first);
    EXPECT_EQ(OVDocumentWithEditTempID(2), nullptr);
    OVSetLastEditTempIDForTest(0);
}

// A seeded run of EditTemp, CloseDocument (a temporary document by its name, or a file) and
// OpenDocument against a reference: after every step the live identifiers, the counter with
// its wrap past 4294967295 skipping live ones, every live "tempdoc://" path naming its own
// document and every closed one naming none.
TEST_F(McpDocumentsWindowTest, TemporaryDocumentsFollowAReference)
{
    const auto tempPath = [](uint32_t id) { return "tempdoc://" + std::to_string(id); };
    int files = 0;
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::map<uint32_t, uint64_t> live;  // identifier -> document
        std::set<uint32_t> closed;
        uint32_t last = 0;
        const auto editTemp = [&] {
            uint32_t expected = last;
            do
                expected = expected == UINT32_MAX ? 1 : expected + 1;
            while (live.count(expected));
            ASSERT_EQ(EditTemp(), tempPath(expected));
            live[expected] = Active();
            closed.erase(expected);
            last = expected;
        };
        OVSetLastEditTempIDForTest(0);
        // A few low identifiers stay open while the counter comes round to them.
        for (uint32_t n = random() % 3 + 1; n > 0; --n)
            editTemp();
        last = UINT32_MAX - 4 - random() % 4;
        OVSetLastEditTempIDForTest(last);
        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const uint32_t action = random() % 4;
            if (action <= 1 || live.empty()) {
                editTemp();
            } else if (action == 2) {
                const auto it = std::next(live.begin(), long(random() % live.size()));
                ASSERT_FALSE(Close(tempPath(it->first)).is_error);
                closed.insert(it->first);
                live.erase(it);
            } else {
                const std::string name = "file" + std::to_string(files++) + ".txt";
                std::ofstream(Path(name)) << name << "\n";
                ASSERT_FALSE(OpenPaths({Path(name)}).is_error);
                if (random() % 2) {
                    ASSERT_FALSE(Close(Path(name)).is_error);
                }
            }
            std::set<uint32_t> actual, expected;
            for (const std::shared_ptr<COVDocument>& doc : CDocumentList::Shared().Documents())
                if (doc->EditTempId() != 0)
                    actual.insert(doc->EditTempId());
            for (const auto& [id, doc] : live) {
                expected.insert(id);
                const std::shared_ptr<COVDocument> found = OVDocumentWithEditTempID(id);
                ASSERT_NE(found, nullptr) << id;
                EXPECT_EQ(found->Id(), doc);
                const api::McpResultCpp info = Info(tempPath(id));
                ASSERT_FALSE(info.is_error) << info.error_code;
                EXPECT_TRUE(info.get_document_info.is_temp_doc);
                EXPECT_EQ(info.get_document_info.filepath.value, tempPath(id));
            }
            EXPECT_EQ(actual, expected);
            for (const uint32_t id : closed) {
                EXPECT_EQ(OVDocumentWithEditTempID(id), nullptr) << id;
                EXPECT_EQ(Info(tempPath(id)).error_code, "tempDocumentNotFound");
            }
        }
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVCloseDocument(doc.id);
        OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    }
    OVSetLastEditTempIDForTest(0);
}

}  // namespace
