// A file named on the command line of a second Orvane goes to the running editor: a new file
// that took the inode an open document's deleted file freed opens as a document of its own
// where birth times tell them apart, a document's file renamed on disk brings its tab up
// again, and so does a document's file replaced by a rename and reached through a symbolic
// link (the window's title tells which document is current).

#include "core/runtime/platform/files.h"
#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/freed_inode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <signal.h>

namespace {

namespace fs = std::filesystem;

// Whether a visible window of the process has a title beginning with the file name of path
// (the title is the current document's name, its mark of changes and the program's name),
// waited for.
bool WaitForTitleOf(pid_t pid, const std::string& path)
{
    std::string pattern = "^";
    for (char ch : fs::path(path).filename().string()) {
        if (std::string_view(".[]()*+?{}|^$\\").find(ch) != std::string_view::npos)
            pattern += '\\';
        pattern += ch;
    }
    pattern += " ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ChildPatience);
    while (std::chrono::steady_clock::now() < end) {
        std::string out;
        if (GtkTestRunProgram({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", pattern},
                              &out, true) &&
            !out.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Hands path to the running editor through a second Orvane, which exits 0.
void HandOver(const std::string& orvane, CChild& first, const std::string& path)
{
    CChild second({orvane, path});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(first.WaitForLine("open " + path)) << first.Text();
}

TEST(OpenIdentityWindowTest, ANewFileOnAFreedInodeOpensAsItsOwnDocumentAndARenamedOneShowsItsTab)
{
    OV_REQUIRE_DISPLAY();
    const char* orvane = std::getenv("OV_ORVANE");
    ASSERT_NE(orvane, nullptr) << "OV_ORVANE names the program";
    const fs::path folder = GtkTestRoot() / "open-identity";
    fs::create_directories(folder);
    const std::string first = (folder / "first.txt").string();
    std::ofstream(first) << "the first file\n";

    CChild editor({orvane, "-OVLaunchTrace", "1", first});
    ASSERT_GT(editor.Pid(), 0);
    ASSERT_TRUE(editor.WaitForLine("open " + first)) << editor.Text();
    ASSERT_TRUE(WaitForTitleOf(editor.Pid(), first));

    // The document's file deleted; a new file elsewhere takes its inode where the file system
    // gives it again. With birth times on both it is a document of its own; without, device
    // and inode decide while nothing is at the first document's path, and its tab comes up.
    // A file system that gave no file the inode gives a new file on another one, a new
    // document.
    ov::CFileIdentity before, after;
    ASSERT_TRUE(ov::FileIdentityAt(first, before));
    const ov::test::CFreedInodeTry made = ov::test::TakeFreedInode(folder, first, "taker", "a new file\n");
    SCOPED_TRACE(made.words);
    RecordProperty("freed_inode", made.words);
    ASSERT_TRUE(ov::FileIdentityAt(made.path, after));
    const std::string taker = made.path;
    const bool ownDocument = !made.tookInode || (before.hasBirth && after.hasBirth);
    const std::string shownAs = ownDocument ? taker : first;
    HandOver(orvane, editor, taker);
    EXPECT_TRUE(WaitForTitleOf(editor.Pid(), shownAs)) << "the new file's document";

    // The new file renamed on disk: opening the new name shows the document it opened as
    // again (its title keeps the name it was opened by), not a third one.
    const std::string renamed = (folder / "renamed.txt").string();
    fs::rename(taker, renamed);
    const std::string other = (folder / "other.txt").string();
    std::ofstream(other) << "another file\n";
    HandOver(orvane, editor, other);
    ASSERT_TRUE(WaitForTitleOf(editor.Pid(), other));
    HandOver(orvane, editor, renamed);
    EXPECT_TRUE(WaitForTitleOf(editor.Pid(), shownAs)) << "the renamed file's own tab is current";

    // Another program saves over the other document's file as atomic savers do (a file written
    // beside it, renamed over it: its path holds another inode now), and the user opens it
    // through a symbolic link: the file at that path is open, its tab comes up, no second one.
    const std::string beside = (folder / "other.txt.new").string();
    std::ofstream(beside) << "another file, saved again\n";
    fs::rename(beside, other);
    const std::string link = (folder / "link-to-other.txt").string();
    fs::create_symlink(other, link);
    HandOver(orvane, editor, link);
    EXPECT_TRUE(WaitForTitleOf(editor.Pid(), other)) << "the replaced file's tab, reached through a link";

    kill(editor.Pid(), SIGTERM);
    EXPECT_EQ(editor.Wait(), 0) << editor.Text();
}

}  // namespace
