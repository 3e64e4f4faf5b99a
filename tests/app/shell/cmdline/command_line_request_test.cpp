// The request a command line stands for: URLs and files in order, composed in a temporary
// folder (absolute paths, folder expansion, created targets, failures), and the argument
// vector that hands it to the primary instance.

#include "app/shell/cmdline/command_line_request.h"

#include "app/shell/launch.h"
#include "tests/app/shell/cmdline/command_line_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using CItems = std::vector<COVRequestItem>;

// Parses and composes in one go. The folder is what relative arguments are resolved against, so
// the tests need not change the working folder.
COVCommandLineRequest Compose(const std::vector<std::string>& args, const std::string& folder)
{
    return OVComposeCommandLineRequest(OVParseCommandLine(args), folder);
}

COVRequestItem Url(std::string text)
{
    return {true, "orvane-cmdline://" + text};
}

// A file item carries the path as raw bytes, without any percent-encoding.
COVRequestItem File(std::string path)
{
    return {false, std::move(path)};
}

// Encodes a path for use as a query value. The slashes are encoded too, so "/a b" becomes
// "%2Fa%20b".
std::string Enc(const std::string& path)
{
    return PercentEncodeQuery(std::string_view(path));
}

// The end of a grep URL when none of these options is given: they are still written out, as zeros.
// A case that changes one of them has to spell out the whole tail.
const std::string GrepTail = "&display=0&bar=0&frequency=0&ignoreBinary=0&max=0&above=0&below=0";

}  // namespace

TEST(CommandLineRequest, Sequences)
{
    CCmdlineTempFolder tmp;
    // The third name starts with a byte that is not valid UTF-8. It must reach the URL as %FF and
    // the file item as the byte itself, not as a replacement character.
    const std::string a = tmp.Write("a.txt"), b = tmp.Write("sub/b.txt"), odd = tmp.Write("\xff odd.txt");
    const std::string dir = tmp.Path("sub");
    std::filesystem::create_directories(tmp.Path("bak"));
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        CItems expected;
    };
    const CCase cases[] = {
        {"files alone are opened", {"a.txt", "sub/b.txt"}, {File(a), File(b)}},
        {"absolute paths stay", {a}, {File(a)}},
        {"options go before the files",
         {"/l", "5", "/r", "a.txt", "sub/b.txt"},
         {Url("open?path=" + Enc(a) + "&l=5&r=1"), Url("open?path=" + Enc(b) + "&l=5&r=1"), File(a), File(b)}},
        {"non-UTF-8 name keeps its bytes",
         {"/cl", "2", "\xff odd.txt"},
         {Url("open?path=" + Enc(tmp.Root()) + "%2F%FF%20odd.txt&cl=2"), File(odd)}},
        {"find in the documents",
         {"/rc", "x y", "/rw", "z", "/fw", "a.txt"},
         {Url("open?path=" + Enc(a) + "&find=x%20y&ffl=66&rw=z"), File(a)}},
        {"compare with the first file",
         {"/cmp", "a.txt", "sub/b.txt"},
         {Url("open?path=" + Enc(a)), Url("open?path=" + Enc(b) + "&cmp=" + Enc(a)), File(a), File(b)}},
        {"find in a folder",
         {"/fi", "x", "sub"},
         {Url("grep?find=x&folder=" + Enc(dir) + "&spec=%2A.%2A&flags=0&dialog=0" + GrepTail)}},
        {"find in files of a pattern",
         {"/fc", "x", "/x", "/cp", "932", "sub/*.txt"},
         {Url("grep?find=x&folder=" + Enc(dir) + "&spec=%2A.txt&flags=258&dialog=0&cp=932" + GrepTail)}},
        {"replace in files",
         {"/fi", "x", "/rw", "y", "/ko", "/bk", "bak", "/max", "-3", "/fu", "*.o", "/extsep", "|", "sub"},
         {Url("grep?find=x&folder=" + Enc(dir) + "&spec=%2A.%2A&flags=0&dialog=0&replace=y&keepOpen=1&backup=" +
              Enc(tmp.Path("bak")) + "&display=0&bar=0&frequency=0&ignoreBinary=0&max=-3&above=0&below=0" +
              "&ignore=%2A.o&separator=%7C")}},
        {"find dialog", {"/fd", "/ri", "x", "sub"},
         {Url("grep?find=x&folder=" + Enc(dir) + "&spec=%2A.%2A&flags=0&dialog=1" + GrepTail)}},
        {"find dialog for the documents", {"/fd", "/ff", "x", "a.txt"},
         {Url("open?path=" + Enc(a) + "&find=x&ffl=0"), File(a)}},
        {"close all", {"/ca", "a.txt"}, {Url("closeall")}},
        {"save and close all", {"/sca"}, {Url("closeall?save=1")}},
        {"open dialog", {"/od"}, {Url("opendialog")}},
        {"new document", {"/n"}, {Url("new")}},
        {"files win over a new document", {"/n", "a.txt"}, {File(a)}},
        {"load the quit workspace", {"/ws"}, {Url("workspace?action=load")}},
        {"save the workspace", {"/wsse"}, {Url("workspace?action=save")}},
        {"clear before loading", {"/clw", "/ws"}, {Url("workspace?action=clear"), Url("workspace?action=load")}},
        {"clear, then open", {"/clw", "a.txt"}, {Url("workspace?action=clear"), File(a)}},
        {"nothing", {}, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const COVCommandLineRequest request = Compose(c.args, tmp.Root());
        // Checked next to the items, because the "nothing" case expects an empty list and a failed
        // request would have one as well.
        EXPECT_EQ(request.error, "");
        EXPECT_EQ(request.items, c.expected);
    }
}

TEST(CommandLineRequest, Failures)
{
    CCmdlineTempFolder tmp;
    tmp.Write("a.txt");
    tmp.Write("b.txt");
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        std::string errorPart;
    };
    // One bad argument fails the whole request: in the first case a.txt exists, yet no item is
    // returned for it. Most parts begin with a file name and its closing quote, so the message has
    // to quote the path.
    const CCase cases[] = {
        {"missing file", {"/l", "3", "a.txt", "missing.txt"}, "missing.txt\" does not exist"},
        {"find in files without a file", {"/fi", "x"}, "exactly one"},
        {"find in files with two", {"/fi", "x", "a.txt", "b.txt"}, "exactly one"},
        {"save as without a file", {"/sa", "out.txt"}, "exactly one"},
        {"save as with two files", {"/sa", "out.txt", "a.txt", "b.txt"}, "exactly one"},
        {"save as from a missing file", {"/sa", "out.txt", "gone.txt"}, "gone.txt\" does not exist"},
        {"missing workspace", {"/wsf", "none.ovws"}, "none.ovws\" does not exist"},
        {"workspace in another format", {"/wstd", "w.txt"}, "not supported"},
        {"target in a missing folder", {"/sa", "no/such/out.txt", "a.txt"}, "cannot be created"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const COVCommandLineRequest request = Compose(c.args, tmp.Root());
        EXPECT_NE(request.error.find(c.errorPart), std::string::npos) << request.error;
        EXPECT_TRUE(request.items.empty());
    }
    // A failed request leaves no target behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.Path("out.txt")));
    // Several cases name out.txt as the target and then fail on their source files, so the sources
    // have to be checked before the target is created.
    EXPECT_FALSE(std::filesystem::exists(tmp.Path("w.txt")));
}

TEST(CommandLineRequest, TargetsAreCreatedEmpty)
{
    CCmdlineTempFolder tmp;
    const std::string in = tmp.Write("in.txt", "text");
    const std::string kept = tmp.Write("kept.txt", "old");

    // The relative target is made absolute before it goes into the URL, and "/ss+" becomes ss=1.
    COVCommandLineRequest request = Compose({"/sa", "out.txt", "/cps", "65001", "/ss+", "in.txt"}, tmp.Root());
    EXPECT_EQ(request.items, (CItems {Url("open?path=" + Enc(in) + "&sa=" + Enc(tmp.Path("out.txt")) +
                                          "&cps=65001&ss=1"),
                                      File(in)}));
    EXPECT_TRUE(std::filesystem::exists(tmp.Path("out.txt")));
    // in.txt holds "text", so an empty target shows that composing a request copies nothing.
    EXPECT_EQ(CCmdlineTempFolder::Read(tmp.Path("out.txt")), "");

    // An existing target is left as it is; the copy replaces it later.
    request = Compose({"/sa", kept, "in.txt"}, tmp.Root());
    EXPECT_TRUE(request.Ok()) << request.error;
    EXPECT_EQ(CCmdlineTempFolder::Read(kept), "old");

    // Closing all opens nothing to copy from: no target is made.
    request = Compose({"/sa", "unused.txt", "/ca", "in.txt"}, tmp.Root());
    // "/ca" wins over both the target and the file, leaving one item.
    EXPECT_EQ(request.items, (CItems {Url("closeall")}));
    EXPECT_FALSE(std::filesystem::exists(tmp.Path("unused.txt")));

    request = Compose({"/wssf", "w.ovws"}, tmp.Root());
    // Saving to a workspace file sends ws=2 and creates the file when it is missing, just like a
    // copy target.
    EXPECT_EQ(request.items, (CItems {Url("open?path=" + Enc(tmp.Path("w.ovws")) + "&ws=2"), File(tmp.Path("w.ovws"))}));
    EXPECT_EQ(CCmdlineTempFolder::Read(tmp.Path("w.ovws")), "");

    // Loading sends ws=1 and needs an existing file, which the step before has just made. Swapping
    // the two steps would make this one fail.
    request = Compose({"/wsf", "w.ovws"}, tmp.Root());
    EXPECT_EQ(request.items, (CItems {Url("open?path=" + Enc(tmp.Path("w.ovws")) + "&ws=1"), File(tmp.Path("w.ovws"))}));

    // "/ncp" creates a missing file to open.
    request = Compose({"/ncp", "fresh.txt"}, tmp.Root());
    EXPECT_EQ(request.items, (CItems {File(tmp.Path("fresh.txt"))}));
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp.Path("fresh.txt")));
}

TEST(CommandLineRequest, RecursiveFoldersInFileManagerOrder)
{
    CCmdlineTempFolder tmp;
    // The names are picked for the sorting rules: "file2" and "file10" tell number order from
    // letter order, "t.txt" sorts after the folder "sub", and the names with a leading dot must be
    // left out.
    for (const char* name : {"tree/file10.txt", "tree/file2.txt", "tree/a.txt", "tree/t.txt", "tree/sub/z.txt",
                             "tree/sub/.hidden.txt", "tree/.git/config", "tree/\xff.bin", "one.txt"})
        tmp.Write(name);
    // A link to a folder inside the same tree. If the expansion followed it, z.txt would turn up a
    // second time as tree/link/z.txt.
    std::filesystem::create_directory_symlink(tmp.Path("tree/sub"), tmp.Path("tree/link"));
    // A folder without files adds no item and causes no error.
    std::filesystem::create_directories(tmp.Path("tree/empty"));

    // "/rr" expands the folder, and "/r" is there so that the files found get URLs as well.
    const COVCommandLineRequest request = Compose({"/rr", "/r", "tree", "one.txt"}, tmp.Root());
    ASSERT_TRUE(request.Ok()) << request.error;
    std::vector<std::string> files = request.Files();
    // The name that is not UTF-8 is there once; where it sorts depends on the locale.
    const auto odd = std::find(files.begin(), files.end(), tmp.Path("tree/\xff.bin"));
    ASSERT_NE(odd, files.end());
    // Taken out so that the rest can be compared as one exact list in any locale.
    files.erase(odd);
    // "file2" precedes "file10" because digits compare as numbers. A folder's files stand where
    // its own name sorts among its neighbours, so sub/z.txt falls between file10.txt and t.txt.
    // The argument order holds across arguments, which puts one.txt last.
    EXPECT_EQ(files, (std::vector<std::string> {tmp.Path("tree/a.txt"), tmp.Path("tree/file2.txt"),
                                                tmp.Path("tree/file10.txt"), tmp.Path("tree/sub/z.txt"),
                                                tmp.Path("tree/t.txt"), tmp.Path("one.txt")}));
    // Six files in the list above plus the one taken out, with one URL each.
    EXPECT_EQ(request.Urls().size(), 7u);
    EXPECT_EQ(request.Urls().front(), "orvane-cmdline://open?path=" + Enc(tmp.Path("tree/a.txt")) + "&r=1");

    // Without "/rr" a folder is one item.
    EXPECT_EQ(Compose({"tree"}, tmp.Root()).items, (CItems {File(tmp.Path("tree"))}));
}

TEST(CommandLineRequest, HandoffVectorPassesTheLaunchUntouched)
{
    CCmdlineTempFolder tmp;
    const std::string a = tmp.Write("a.txt");
    const COVCommandLineRequest request = Compose({"/l", "5", "/cl", "3", "a.txt"}, tmp.Root());
    // The vector is the program, the handoff marker, the URLs and then the files, the same order
    // as in the request.
    const std::vector<std::string> handoff = OVCommandLineHandoffArgs("/opt/Orvane", request);
    const std::string url = "orvane-cmdline://open?path=" + Enc(a) + "&l=5&cl=3";
    EXPECT_EQ(handoff, (std::vector<std::string> {"/opt/Orvane", "--cmdline-handoff", url, a}));

    // The entry takes "-Key value" pairs out of the arguments; none of the items is one.
    std::map<std::string, std::string> pairs;
    std::vector<std::string> rest;
    // The program name is skipped, as it is not an argument. If the marker were read as a key, it
    // would swallow the URL after it and the primary instance would get an incomplete request.
    OVTakeArgumentPairs({handoff.begin() + 1, handoff.end()}, pairs, rest);
    EXPECT_TRUE(pairs.empty());
    // Nothing was removed or reordered on the way through.
    EXPECT_EQ(rest, (std::vector<std::string> {handoff.begin() + 1, handoff.end()}));
}

TEST(CommandLineRequest, RunInTheWorkingFolder)
{
    CCmdlineTempFolder tmp;
    const std::string a = tmp.Write("a.txt");
    // This call takes no folder and resolves names against the process's working folder. That
    // setting is shared by the whole process, so the old one is kept and put back.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(tmp.Root());
    std::vector<std::string> handoff;
    const int ok = OVRunCommandLineRequest("Orvane", {"a.txt"}, handoff);
    testing::internal::CaptureStderr();
    // Filled beforehand, so the check can tell a vector left alone from one that was cleared.
    std::vector<std::string> unchanged = {"kept"};
    const int failed = OVRunCommandLineRequest("Orvane", {"gone.txt"}, unchanged);
    const std::string error = testing::internal::GetCapturedStderr();
    // Done before the checks and before the temporary folder goes away, so that the process is not
    // left in a removed folder.
    std::filesystem::current_path(before);

    EXPECT_EQ(ok, 0);
    // Without options no URL is needed, and the absolute path follows the marker directly.
    EXPECT_EQ(handoff, (std::vector<std::string> {"Orvane", "--cmdline-handoff", a}));
    // A failure returns 1 and explains itself on standard error, while the caller's vector stays
    // as it was.
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(unchanged, (std::vector<std::string> {"kept"}));
    EXPECT_NE(error.find("gone.txt\" does not exist"), std::string::npos) << error;
}

// A path that stat cannot follow says why, not that the file does not exist: a link to
// nothing, a loop of links, a name too long, a file taken for a folder, an empty name; "/ncp"
// creates nothing through a link to nothing. The workspace and solution files say the same.
// Things that are there but are no regular file (a folder, a FIFO, a device) go on to the
// editor, which refuses them in words.
TEST(CommandLineRequest, PathsThatCannotBeFollowedSayWhy)
{
    CCmdlineTempFolder tmp;
    tmp.Write("a.txt");
    // The first argument is the target and the second the link, so gone.txt itself is never made.
    std::filesystem::create_symlink(tmp.Path("gone.txt"), tmp.Path("dangling.txt"));
    // Two links that point at each other, so following either one never ends at a file.
    std::filesystem::create_symlink(tmp.Path("loop2.txt"), tmp.Path("loop1.txt"));
    std::filesystem::create_symlink(tmp.Path("loop1.txt"), tmp.Path("loop2.txt"));
    // 300 bytes, beyond the 255 that common Linux file systems allow for one name.
    const std::string longName(300, 'n');
    struct CCase {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    };
    // The words after "cannot be reached:" are the system's own texts for the error. A link to
    // nothing needs separate handling: stat reports the same error for it as for a missing file,
    // so the link itself has to be looked at. The start of the sentence names the kind of file:
    // plain, workspace or solution.
    const CCase cases[] = {
        {"link to nothing", {"dangling.txt"},
         "The file \"" + tmp.Path("dangling.txt") + "\" is a symbolic link to something that does not exist."},
        {"link to nothing with /ncp", {"/ncp", "dangling.txt"},
         "The file \"" + tmp.Path("dangling.txt") + "\" is a symbolic link to something that does not exist."},
        {"loop of links", {"/l", "2", "loop1.txt"},
         "The file \"" + tmp.Path("loop1.txt") + "\" cannot be reached: Too many levels of symbolic links."},
        {"name too long", {longName}, "The file \"" + tmp.Path(longName) + "\" cannot be reached: File name too long."},
        {"a file taken for a folder", {"a.txt/b.txt"},
         "The file \"" + tmp.Path("a.txt/b.txt") + "\" cannot be reached: Not a directory."},
        {"empty name", {""}, "The file has an empty name."},
        {"copy from a loop", {"/sa", "out.txt", "loop2.txt"},
         "The file \"" + tmp.Path("loop2.txt") + "\" cannot be reached: Too many levels of symbolic links."},
        {"workspace through a loop", {"/wsf", "loop1.txt"},
         "The workspace file \"" + tmp.Path("loop1.txt") + "\" cannot be reached: Too many levels of symbolic links."},
        {"solution through a link to nothing", {"/ovsln", "dangling.txt"},
         "The solution file \"" + tmp.Path("dangling.txt") + "\" is a symbolic link to something that does not exist."},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const COVCommandLineRequest request = Compose(c.args, tmp.Root());
        // The whole message is compared here, not a part, so the wording and the full path both
        // count.
        EXPECT_EQ(request.error, c.error);
        EXPECT_TRUE(request.items.empty());
    }
    // Creating a file through such a link would normally make its target, so this is where a wrong
    // "/ncp" would show.
    EXPECT_FALSE(std::filesystem::exists(tmp.Path("gone.txt"))) << "nothing was created through the link";
    EXPECT_FALSE(std::filesystem::exists(tmp.Path("out.txt")));

    std::filesystem::create_directories(tmp.Path("folder"));
    // Composing must not open these paths to test them: opening a FIFO for reading blocks until a
    // writer comes, and /dev/zero has no end.
    ASSERT_EQ(::mkfifo(tmp.Path("fifo").c_str(), 0600), 0);
    for (const std::string& path : {tmp.Path("folder"), tmp.Path("fifo"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        // The paths are absolute already and come back unchanged, with no error.
        EXPECT_EQ(Compose({path}, tmp.Root()).items, (CItems {File(path)}));
    }
}
