// The document tools' parts without windows: the file time in ISO 8601 form, the encoding
// text, the standardised and save paths, the next temporary identifier, and the description
// of documents without a window.

#include "app/documents/edit_temp.h"
#include "app/documents/encodings.h"
#include "app/mcp/mcp_documents.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/mcp/mcp_scopes.h"
#include "tests/app/mcp/mcp_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Seconds count from 1970 and may be negative: -1 has to land on the last second of 1969, not be
// refused. 951782400 is 11016 whole days, which is 29 February 2000, the leap day of a century
// year. The last two rows sit one second apart on either side of the end of year 9999.
TEST(McpDocuments, IsoTimesInUtc)
{
    struct CCase {
        int64_t seconds;
        std::optional<std::string> text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1798761599, "2026-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, std::nullopt},  // the year 10000 has no four digits
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(OVMcpIsoTime(c.seconds), c.text);
    }
}

TEST(McpDocuments, TheLastWriteTimeIsTheFilesModificationTime)
{
    CTestFolder folder;
    const std::string path = folder.Write("dated.txt", "x");
    // The first entry is the access time and the second the modification time. They differ so that
    // reading the wrong one shows, and the half second has to be dropped, not rounded:
    // 1700000000.5 gives 22:13:20.
    const struct timespec times[2] = {{1000, 0}, {1700000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(OVMcpLastWriteTime(path), "2023-11-14T22:13:20Z");
    // A file that cannot be asked for its time gives no value, so a caller never sees 1970 in its
    // place.
    EXPECT_EQ(OVMcpLastWriteTime(folder.Path("missing.txt")), std::nullopt);
    EXPECT_EQ(OVMcpLastWriteTime(""), std::nullopt);
}

TEST(McpDocuments, TheEncodingTextJoinsTheTitleAndTheSignature)
{
    CMcpTestRig rig;
    // The title is taken from the encoding table, so this test holds only how title and signature
    // are joined and survives a change of the title's wording.
    const std::string utf8 = OVEncodingTitle(65001);
    ASSERT_FALSE(utf8.empty());
    EXPECT_EQ(OVMcpEncodingText(65001, true), utf8 + " with signature");
    EXPECT_EQ(OVMcpEncodingText(65001, false), utf8 + " without signature");
    // A code page without a title gives no text, and no signature text either.
    ASSERT_TRUE(OVEncodingTitle(4242).empty());
    EXPECT_EQ(OVMcpEncodingText(4242, true), "");
}

TEST(McpDocuments, SaveTargets)
{
    CTestFolder folder;
    const std::string home = folder.Path("home");
    const char* environment = std::getenv("HOME");
    // The value is copied because a pointer from getenv may not outlive a change of the
    // environment. Unset and empty both become an empty text here and in the comparison below.
    const std::string before = environment ? environment : "";
    const CHomeScope scope(home.c_str());
    // The home folder comes through the tools' seam: the environment stays as it was.
    EXPECT_EQ(std::string(std::getenv("HOME") ? std::getenv("HOME") : ""), before);
    // "~name" is that user's home folder: this process's user names one.
    const struct passwd* user = ::getpwuid(::getuid());
    // getpwuid answers from static storage that a later lookup may overwrite, so name and folder
    // are copied into strings before the calls under test run.
    ASSERT_TRUE(user && user->pw_name && user->pw_dir);
    const std::string named = "~" + std::string(user->pw_name) + "/x.txt";
    // The expected folder comes from the user database, not from the home set by the scope above:
    // only a bare tilde follows that one.
    const std::string namedHome = (std::filesystem::path(user->pw_dir) / "x.txt").lexically_normal().string();
    struct CCase {
        const char* given;
        std::optional<std::string> path;
        const char16_t* detail;
    } cases[] = {
        {"/a/b/../c.txt", "/a/c.txt", u""},
        {"//a///b.txt", "/a/b.txt", u""},
        {"~/sub/x.txt", home + "/sub/x.txt", u""},
        {"~", home, u""},
        {"~/", home, u""},
        {named.c_str(), namedHome, u""},
        {"~no-such-user-of-this-machine/x.txt", std::nullopt, u"the home folder is not known"},
        {"sub/x.txt", std::nullopt, u"the path is not absolute"},
        {"./x.txt", std::nullopt, u"the path is not absolute"},
        {"../x.txt", std::nullopt, u"the path is not absolute"},
        {"x.txt", std::nullopt, u"the path is not absolute"},
        {"", std::nullopt, u"the path is not absolute"},
    };
    // The detail starts empty for each case, so the rows that give a path also prove that success
    // writes no reason.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.given);
        std::u16string detail;
        EXPECT_EQ(OVMcpSaveTarget(c.given, detail), c.path);
        EXPECT_EQ(detail, c.detail);
    }
    std::u16string detail;
    // The explicit length of 4 keeps the NUL and the b after it; a table row holds a plain C
    // string and would end at "/a".
    EXPECT_EQ(OVMcpSaveTarget(std::string("/a\0b", 4), detail), std::nullopt);
    EXPECT_EQ(detail, u"the path is not a file path");
    // Without a home folder, or with one that is not absolute, a tilde names none (a
    // relative one would land against the working folder).
    for (const char* unknown : {static_cast<const char*>(nullptr), "", "relative/home", "./home"}) {
        SCOPED_TRACE(unknown ? unknown : "(unset)");
        const CHomeScope homeless(unknown);
        // The text is shared by all rounds. Without the clearing, the reason left by one round
        // could satisfy the check of the next.
        detail.clear();
        EXPECT_EQ(OVMcpSaveTarget("~/x.txt", detail), std::nullopt);
        EXPECT_EQ(detail, u"the home folder is not known");
        EXPECT_EQ(OVMcpStandardPath("~"), std::nullopt);
    }
}

// Unlike a save target, a relative path is accepted here and resolved against the working folder:
// "a/./b/../c" becomes "a/c" below it. A trailing slash is dropped, except where the slash is the
// whole path.
TEST(McpDocuments, StandardPathsAreAbsolute)
{
    const std::optional<std::string> relative = OVMcpStandardPath("a/./b/../c");
    ASSERT_TRUE(relative);
    EXPECT_EQ(*relative, (std::filesystem::current_path() / "a/c").lexically_normal().string());
    EXPECT_EQ(OVMcpStandardPath("/x/y/"), "/x/y");
    EXPECT_EQ(OVMcpStandardPath("/"), "/");
}

// The search starts one past the last identifier and walks up past those in use, going from
// 4294967295 to 1, so 0 is not handed out. With 3 last and 4, 5, 6 and 8 in use it stops at 7.
// Lower free numbers are not taken early: 9 last gives 10 although 3 is free.
TEST(McpDocuments, TheNextTemporaryIdentifierSkipsThoseInUse)
{
    struct CCase {
        const char* name;
        uint32_t last;
        std::set<uint32_t> inUse;
        uint32_t next;
    } cases[] = {
        {"the first", 0, {}, 1},
        {"one more", 41, {}, 42},
        {"the last one", 4294967294u, {}, 4294967295u},
        {"the wrap", 4294967295u, {}, 1},
        {"the wrap skips an open 1", 4294967294u, {4294967295u, 1}, 2},
        {"the wrap skips open ones", 4294967295u, {1, 2, 3}, 4},
        {"a run in use", 3, {4, 5, 6, 8}, 7},
        {"only others in use", 9, {1, 2}, 10},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVNextEditTempID(c.last, c.inUse), c.next);
    }
}

// Documents without a window: an untitled one, a temporary one and a file.
TEST(McpDocuments, DescriptionsOfDocumentsWithoutAWindow)
{
    CMcpTestRig rig;
    CTestFolder folder;
    const std::shared_ptr<COVDocument> untitled = COVDocument::NewUntitled();
    // The kind and the temporary flag are separate: a document without a file is of kind Temp at
    // once, but is_temp_doc stays false until it has an identifier. The second argument comes back
    // as is_active_document.
    api::GetDocumentInfoResultCpp info = OVMcpDocumentInfo(*untitled, true);
    EXPECT_EQ(info.kind, api::DocumentKindCpp::Temp);
    EXPECT_FALSE(info.is_temp_doc);
    EXPECT_FALSE(info.filepath.has_value);
    EXPECT_EQ(info.title.value, untitled->DisplayName());
    EXPECT_TRUE(info.is_active_document);
    EXPECT_FALSE(info.file_size.has_value);
    EXPECT_FALSE(info.last_write_time.has_value);
    EXPECT_EQ(info.csv_info.mode, "normal");

    // The identifier alone makes the document addressable: its path is then built from the number,
    // with no file behind it.
    untitled->SetEditTempId(12);
    info = OVMcpDocumentInfo(*untitled, false);
    EXPECT_TRUE(info.is_temp_doc);
    EXPECT_EQ(info.filepath, (api::OptionalString {true, "tempdoc://12"}));
    EXPECT_FALSE(info.is_active_document);
    // The results title wins over the document's own name, even with the identifier still set.
    untitled->SetGrepTitle("Find Results");
    EXPECT_EQ(OVMcpDocumentInfo(*untitled, false).title.value, "Find Results");

    const std::string path = folder.Write("notes.txt", "one\ntwo\n");
    const std::shared_ptr<COVDocument> file = COVDocument::NewUntitled();
    std::string error;
    // The checks below describe an opened file, so a failed open ends the test here with its
    // reason.
    ASSERT_TRUE(file->Open(path, OVAutoDetectCodePage, error)) << error;
    info = OVMcpDocumentInfo(*file, false);
    EXPECT_EQ(info.kind, api::DocumentKindCpp::File);
    EXPECT_EQ(info.filepath.value, path);
    EXPECT_EQ(info.title.value, "notes.txt");
    // Two lines of three letters and a line feed each make 8 bytes.
    EXPECT_EQ(info.file_size, (api::OptionalI64 {true, 8}));
    EXPECT_EQ(info.last_write_time.value, *OVMcpLastWriteTime(path));
    EXPECT_FALSE(info.is_modified);
    // A document of find-in-files results is no file's text, though it has a file.
    file->SetGrepTitle("Find in Files");
    info = OVMcpDocumentInfo(*file, false);
    EXPECT_EQ(info.kind, api::DocumentKindCpp::Temp);
    EXPECT_FALSE(info.filepath.has_value);
    EXPECT_EQ(info.title.value, "Find in Files");
    // Size and time are still those of the file on disk; only the kind, the path and the title
    // change.
    EXPECT_EQ(info.file_size.value, 8);
    EXPECT_TRUE(info.last_write_time.has_value);
}

}  // namespace
