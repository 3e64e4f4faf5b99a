/*
 * Checks OVFolderAccess through its static functions: grants where no sandbox applies, the
 * comparison of paths with folders, and the reading of a file up to a size bound. The first two
 * cases pass paths that need not exist, while the last writes real files below a CAppTestHome.
 */
#include "app/shell/folder_access.h"

#include "app_test_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(FolderAccess, GrantsAtOnceWithoutASandbox)
{
    EXPECT_TRUE(OVFolderAccess::IsKept("/any/folder/file.txt"));
    EXPECT_TRUE(OVFolderAccess::IsGranted("/any/folder"));
    OVFolderAccess::GrantUrl("/any/folder");
    int calls = 0;
    bool answer = false;
    OVFolderAccess::RequestFolder("/any/folder", "to read the project", [&](bool granted) {
        ++calls;
        answer = granted;
    });
    EXPECT_EQ(calls, 1);  // completed before the request returns
    EXPECT_TRUE(answer);
    // The grant is held in normal form with a closing slash, and the check of "/elsewhere" below
    // shows that it does not narrow what counts as kept.
    OVFolderAccess::GrantForTests("/u/./Projects");
    EXPECT_EQ(OVFolderAccess::TestGrant(), "/u/Projects/");
    EXPECT_TRUE(OVFolderAccess::IsKept("/elsewhere"));
    // An empty path clears the grant, which is static state that later cases in the process would
    // otherwise see.
    OVFolderAccess::GrantForTests("");
    EXPECT_EQ(OVFolderAccess::TestGrant(), "");
}

TEST(FolderAccess, PathsLieUnderTheirFolders)
{
    struct {
        const char* path;
        const char* folder;
        bool under;
    } const cases[] = {
        {"/u/Projects/a/b.txt", "/u/Projects", true},
        {"/u/ProjectsOld", "/u/Projects", false},
        {"/u/Projects/../Projects/a", "/u/Projects", true},
        {"/u/Projects", "/u/Projects/", true},
        {"/u/./Projects/x", "/u/Projects", true},
        {"/u/Projects/../Other/x", "/u/Projects", false},
        {"/a/bc", "/a/b", false},
    };
    // Whole path components count, not leading characters: "/u/ProjectsOld" begins with
    // "/u/Projects" yet lies outside it.
    for (const auto& c : cases)
        EXPECT_EQ(OVFolderAccess::LiesUnder(c.path, c.folder), c.under) << c.path << " under " << c.folder;
    EXPECT_EQ(OVFolderAccess::PathForm("/a//b/./c/.."), "/a/b/");
}

TEST(FolderAccess, ReadsFilesWithinTheBound)
{
    CAppTestHome home;
    const fs::path small = home.Root() / "a b.txt";
    CAppTestHome::Write(small, "root = true\n");
    EXPECT_EQ(OVFolderAccess::ContentsOfFile(small.string()), "root = true\n");
    EXPECT_EQ(OVFolderAccess::ContentsOfFile("file://" + (home.Root() / "a%20b.txt").string()), "root = true\n");
    CAppTestHome::Write(home.Root() / "empty", "");
    // An empty file yields an empty string, distinct from the nullopt of a failed read.
    EXPECT_EQ(OVFolderAccess::ContentsOfFile((home.Root() / "empty").string()), "");

    // The bound is inclusive: one byte more gives nullopt, not a shortened text.
    const fs::path exact = home.Root() / "exact";
    CAppTestHome::Write(exact, std::string(OVFolderAccess::MaxFileBytes, 'e'));
    EXPECT_EQ(OVFolderAccess::ContentsOfFile(exact.string())->size(), OVFolderAccess::MaxFileBytes);
    fs::resize_file(exact, OVFolderAccess::MaxFileBytes + 1);
    EXPECT_EQ(OVFolderAccess::ContentsOfFile(exact.string()), std::nullopt);

    EXPECT_EQ(OVFolderAccess::ContentsOfFile((home.Root() / "missing").string()), std::nullopt);
    EXPECT_EQ(OVFolderAccess::ContentsOfFile(home.Root().string()), std::nullopt);  // a folder
    // With no writer, a plain blocking open of a fifo would hang the case here.
    const fs::path fifo = home.Root() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(OVFolderAccess::ContentsOfFile(fifo.string()), std::nullopt);  // returns at once
    EXPECT_EQ(OVFolderAccess::ContentsOfFile("https://example.invalid/x"), std::nullopt);
    EXPECT_EQ(OVFolderAccess::ContentsOfFile(""), std::nullopt);
}

}  // namespace
