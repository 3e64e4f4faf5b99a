// Recent and recently closed documents: limits, order, no-recent paths, storage.

#include "app/documents/recent_files.h"

#include "app/shell/options.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

// The limit cuts what is reported, not what is kept: after the five notes the order is /b, /d, /c,
// /a, and a limit of 3 shows the first three.
TEST(RecentFilesTest, MostRecentFirstMovesToFrontAndKeepsTheLimit)
{
    CAppTestHome home;
    CTestFolder folder;
    OVSetOptionInt("MaxRecentFile", 3);
    CRecentFiles recent(folder.Path(""));
    for (const char* path : {"/a", "/b", "/c", "/d", "/b"})
        recent.NoteNewRecentDocument(path);
    EXPECT_EQ(recent.RecentDocuments(), (List {"/b", "/d", "/c"}));
    recent.RemoveRecentDocument("/d");
    // Removing /d brings back /a, the entry the limit had hidden.
    EXPECT_EQ(recent.RecentDocuments(), (List {"/b", "/c", "/a"}));
    for (const char* path : {"/x", "/y", "/x"})
        recent.NoteClosed(path);
    EXPECT_EQ(recent.RecentlyClosed(), (List {"/x", "/y"}));
    recent.ClearRecentlyClosed();
    EXPECT_TRUE(recent.RecentlyClosed().empty());
    EXPECT_EQ(recent.RecentDocuments().size(), 3u);
}

// One object answers for every option value, so the limit is read again at each call and a lower
// one does not discard entries: after a limit of 1, a limit of 64 still finds 64 paths.
TEST(RecentFilesTest, LimitIsClampedFromOneTo64)
{
    CAppTestHome home;
    CRecentFiles recent("");
    // More entries than the top limit, so that with the option at 100 the clamp decides the size
    // and not the number of paths noted.
    for (int i = 0; i < 80; ++i)
        recent.NoteClosed("/f" + std::to_string(i));
    const struct {
        int64_t option;
        size_t expected;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {16, 16}, {64, 64}, {100, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        OVSetOptionInt("MaxRecentFile", c.option);
        EXPECT_EQ(recent.RecentlyClosed().size(), c.expected);
        EXPECT_EQ(recent.RecentlyClosed().front(), "/f79");
    }
}

TEST(RecentFilesTest, NoRecentPathsStayOut)
{
    CAppTestHome home;
    // One folder is given without a closing slash and one with it, and both match whole path
    // components: /secret/x and /tmp/a/b are refused, /secretive/x and /tmp/ab are listed.
    const List excluded {"/secret", "/tmp/a/"};
    OVSetOptionStrings("HistoryExclusionFolders", &excluded);
    CRecentFiles recent("");
    recent.SetNoRecentHook([](const std::string& path) { return path == "/cmd/norecent"; });
    for (const char* path : {"/secret", "/secret/x", "/secret/../open", "/secretive/x", "/tmp/a/b", "/tmp/ab",
                             "/cmd/norecent", "relative", "/cmd/other"})
        recent.NoteNewRecentDocument(path);
    // Newest first, so the accepted paths stand in reverse of the loop. /secret/../open leads out
    // of the excluded folder and is listed as it was spelled; the relative path is refused.
    EXPECT_EQ(recent.RecentDocuments(), (List {"/cmd/other", "/tmp/ab", "/secretive/x", "/secret/../open"}));
}

TEST(RecentFilesTest, ListsSurviveARestartWithAnyPathBytes)
{
    CAppTestHome home;
    CTestFolder folder;
    // A file name may hold a newline, so an entry must not end at one when the list is read back.
    const std::string odd = "/with\nnew line";
    {
        CRecentFiles recent(folder.Path(""));
        recent.NoteNewRecentDocument("/one");
        recent.NoteNewRecentDocument(odd);
        recent.NoteClosed("/closed");
    }
    CRecentFiles again(folder.Path(""));
    EXPECT_EQ(again.RecentDocuments(), (List {odd, "/one"}));
    EXPECT_EQ(again.RecentlyClosed(), (List {"/closed"}));
}

// A list is replaced whole: a write that fails (a full disk) keeps the list written before
// and leaves no temporary file in the folder.
TEST(RecentFilesTest, AFailedWriteKeepsTheListBeforeAndLeavesNoTemporaryFile)
{
    CAppTestHome home;
    CTestFolder folder;
    const auto names = [&] {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path("")))
            out.insert(entry.path().filename().string());
        return out;
    };
    CRecentFiles recent(folder.Path(""));
    recent.NoteNewRecentDocument("/one");
    const std::string before = CTestFolder::Read(folder.Path("RecentDocuments"));
    // The length of 5 takes in the literal's closing NUL: the stored path ends with that byte.
    ASSERT_EQ(before, std::string("/one", 5));
    const std::set<std::string> files = names();
    {
        ov::CWriteFileCalls failing = ov::DefaultWriteFileCalls();
        // Fails the way pwrite does on a full disk; the other calls stay the defaults copied
        // above.
        failing.pfnPwrite = [](int, const void*, size_t, off_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        const ov::CScopedWriteFileCalls scoped(failing);
        recent.NoteNewRecentDocument("/two");
    }
    EXPECT_EQ(CTestFolder::Read(folder.Path("RecentDocuments")), before);
    EXPECT_EQ(names(), files);
    // A new object has to read the folder, so its answer does not depend on what the first one
    // still holds in memory.
    EXPECT_EQ(CRecentFiles(folder.Path("")).RecentDocuments(), (List {"/one"}));
}

}  // namespace

// The process's lists follow the state folder: a case with a folder of its own sees its own
// lists, and a change made then is not written into an earlier case's (removed) folder.
TEST(RecentFilesTest, SharedListsFollowTheStateFolder)
{
    std::filesystem::path first;
    {
        CAppTestHome home;
        first = home.Root();
        CRecentFiles::Shared().NoteNewRecentDocument("/first.txt");
        EXPECT_EQ(CRecentFiles::Shared().RecentDocuments(), (List {"/first.txt"}));
    }
    CAppTestHome home;
    EXPECT_TRUE(CRecentFiles::Shared().RecentDocuments().empty());
    CRecentFiles::Shared().ClearRecentlyClosed();
    CRecentFiles::Shared().NoteNewRecentDocument("/second.txt");
    // A write to the earlier case's path would show here as a folder that exists again.
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(CRecentFiles(home.StateFolder().string() + "/").RecentDocuments(), (List {"/second.txt"}));
}
