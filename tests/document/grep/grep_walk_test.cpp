// The find-in-files walk: folder lists, name patterns, the ignore list, the date window,
// recursion, links, the file list with its large files first, failure lines, and faults
// injected through a fake folder source.

#include "tests/support/document/grep_fixture.h"

#include "core/document/grep/grep_data.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/runtime/platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

using namespace grep_test;

namespace {

using Strings = std::vector<std::string>;

constexpr uint64_t Start = 133000000000000000ull;  // a day in 2022
constexpr uint64_t End = Start + 5 * GrepOneDay;
constexpr uint64_t Show = GrepShowIgnored;
constexpr uint64_t Rec = GrepRecursive;

/// The fixture tree of the edge cases.
void MakeEdgeTree(const CTree& t)
{
    for (const char* name : {"a.txt", "b.md", "readme", "file", "file1", "file12", "12.LOG", "a12.log", "UP.TXT",
                             ".hidden.txt", "ro.txt", "Z.txt", "sp ace.txt"})
        t.File(std::string("p/") + name);
    t.File("p/empty.txt", 0);
    ::chmod((t.Root() + "/p/ro.txt").c_str(), 0444);
    t.File("o/a.txt");
    t.File("o/Z.txt");
    t.File("o/sub/b.txt");
    t.File("o/sub/deep/c.txt");
    t.File("o/.hdir/h.txt");
    t.File("o/Sub2/d.txt");
    t.File("i/keep.txt");
    t.File("i/drop.log");
    t.File("i/skipdir/x.txt");
    t.File("i/sub/drop.log");
    t.File("i/sub/y.txt");
    t.File("d/t0.txt", 3, Start - 1);
    t.File("d/t1.txt", 3, Start);
    t.File("d/t2.txt", 3, End + GrepOneDay - 1);
    t.File("d/t3.txt", 3, End + GrepOneDay);
    t.File("l/a200", 200u << 20);
    t.File("l/b1k", 1024);
    t.File("l/c300", 300u << 20);
}

struct CEdgeCase {
    const char* name;
    CWalkRequest request;
    Strings files;
    Strings lines;
    uint32_t status = 0;
};

} // namespace

TEST(GrepWalk, EdgeCasesOfTheWalk)
{
    CTree tree;
    MakeEdgeTree(tree);
    const std::string missing = "R/nothing";
    const CEdgeCase cases[] = {
        {"star_dot_star_takes_names_without_a_dot", {"R/p", "*.*", nullptr, 0},
         {"R/p/.hidden.txt", "R/p/12.LOG", "R/p/UP.TXT", "R/p/Z.txt", "R/p/a.txt", "R/p/a12.log", "R/p/b.md",
          "R/p/file", "R/p/file1", "R/p/file12", "R/p/readme", "R/p/ro.txt", "R/p/sp ace.txt"},
         {}},
        {"space_before_semicolon_belongs_to_the_pattern", {"R/p", "*.txt ;*.md", nullptr, 0}, {"R/p/b.md"}, {}},
        {"space_after_semicolon_is_skipped", {"R/p", "*.TXT; *.md", nullptr, 0},
         {"R/p/.hidden.txt", "R/p/UP.TXT", "R/p/Z.txt", "R/p/a.txt", "R/p/b.md", "R/p/ro.txt", "R/p/sp ace.txt"},
         {}},
        {"final_question_mark_matches_the_end", {"R/p", "file?", nullptr, 0}, {"R/p/file", "R/p/file1"}, {}},
        {"letter_case_does_not_count", {"R/p", "up.txt", nullptr, 0}, {"R/p/UP.TXT"}, {}},
        {"a_star_takes_spaces_in_names", {"R/p", "sp*.txt", nullptr, 0}, {"R/p/sp ace.txt"}, {}},
        {"expression_mark_matches_whole_names_without_case", {"R/p", "(?#<)\\d+\\.log", nullptr, 0},
         {"R/p/12.LOG"}, {}},
        {"expression_that_does_not_compile", {"R/p", "(?#<)[", nullptr, 0}, {}, {"[: *** error 0xa0000040 ***"},
         0xA0000040},
        {"empty_spec_takes_every_name", {"R/o", "", nullptr, 0}, {"R/o/Z.txt", "R/o/a.txt"}, {}},
        {"spec_of_spaces_takes_none", {"R/o", "   ", nullptr, 0}, {}, {}},
        {"empty_pattern_between_semicolons_does_not_stop_the_rest", {"R/p", "*.none;;*.md", nullptr, 0},
         {"R/p/b.md"}, {}},
        {"zero_byte_files_never_listed", {"R/p", "empty*", nullptr, Show}, {}, {}},
        {"capital_Z_first_and_files_before_subfolders", {"R/o", "*.txt", nullptr, Rec},
         {"R/o/Z.txt", "R/o/a.txt", "R/o/.hdir/h.txt", "R/o/Sub2/d.txt", "R/o/sub/b.txt", "R/o/sub/deep/c.txt"},
         {}},
        {"not_recursive_lists_only_the_top", {"R/o", "*.txt", nullptr, 0}, {"R/o/Z.txt", "R/o/a.txt"}, {}},
        {"ignore_list_without_lines", {"R/i", "*.*", "*.log; skipdir", Rec}, {"R/i/keep.txt", "R/i/sub/y.txt"}, {}},
        {"ignore_list_lines_for_files_not_folders", {"R/i", "*.*", "*.log;skipdir", Rec | Show},
         {"R/i/keep.txt", "R/i/sub/y.txt"},
         {"R/i/drop.log: *** Left out by the ignore list ***",
          "R/i/sub/drop.log: *** Left out by the ignore list ***"}},
        {"date_bounds", {"R/d", "*.txt", nullptr, 0, 0, Start, End}, {"R/d/t1.txt", "R/d/t2.txt"}, {}},
        {"date_from_only", {"R/d", "*.txt", nullptr, 0, 0, Start, 0},
         {"R/d/t1.txt", "R/d/t2.txt", "R/d/t3.txt"}, {}},
        {"large_files_first_in_walk_order", {"R/l", "*", nullptr, 0}, {"R/l/a200", "R/l/c300", "R/l/b1k"}, {}},
        {"unreadable_requested_folder_still_gives_a_line_and_the_rest_walks",
         {missing + "|R/o", "a.txt", nullptr, 0}, {"R/o/a.txt"},
         {"R/nothing/: *** The file or folder cannot be opened ***"}},
        {"empty_pieces_and_final_slash", {"R/o/||R/o|", "a.txt", nullptr, 0}, {"R/o/a.txt", "R/o/a.txt"}, {}},
        {"empty_folder_list_walks_nothing", {"", "*.*", nullptr, Rec}, {}, {}},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWalkRequest request = c.request;
        request.folders = tree.Expand(request.folders);
        const CWalkOutcome got = Walk(request, tree.Root());
        EXPECT_EQ(uint32_t(got.status), c.status);
        EXPECT_EQ(got.files, c.files);
        EXPECT_EQ(got.lines, c.lines);
    }
}

TEST(GrepWalk, LargeFileCountAndFoldersRead)
{
    CTree tree;
    MakeEdgeTree(tree);
    const CWalkOutcome got = Walk({tree.Expand("R/l|R/nothing|R/o/"), "*", nullptr, 0}, tree.Root());
    EXPECT_EQ(got.largeFiles, 2);
    EXPECT_EQ(got.folders, (Strings{"R/l/", "R/o/"}));
    EXPECT_EQ(got.files, (Strings{"R/l/a200", "R/l/c300", "R/l/b1k", "R/o/Z.txt", "R/o/a.txt"}));
}

// File patterns are compiled without find flags: the host's default must ignore case.
TEST(GrepWalk, FileExpressionIgnoresCaseByTheHostDefault)
{
    CRegex* regex = NewRegexHost(0, u"\\d+\\.log", nullptr, false);
    ASSERT_NE(regex, nullptr);
    const std::u16string upper = u"12.LOG";
    EXPECT_EQ(ov::RegexMatchWhole(*regex, upper.data(), upper.data() + upper.size(), 1000000), 1);
    DeleteRegexHost(regex);
}

namespace {

/// in/ holds its own file, links inside it and links to a folder and a file outside it.
void MakeLinkTree(const CTree& t)
{
    t.File("in/own.txt");
    t.File("in/sub/s.txt");
    t.File("out/secret.txt");
    t.Link("in/tofolder", "R/out");
    t.Link("in/tofile.txt", "R/out/secret.txt");
    t.Link("in/insidelink", "R/in/sub");
    t.Link("in/samefile.txt", "R/in/own.txt");
}

} // namespace

TEST(GrepWalk, LinksOutOfTheSearchedFoldersAreFollowedOnlyWhenAsked)
{
    CTree tree;
    MakeLinkTree(tree);
    const std::string in = tree.Expand("R/in");
    const Strings inside = {"R/in/own.txt", "R/in/samefile.txt", "R/in/insidelink/s.txt", "R/in/sub/s.txt"};
    CWalkOutcome got = Walk({in, "*.*", nullptr, Rec | Show}, tree.Root());
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.files, inside);
    EXPECT_EQ(got.lines, (Strings{"R/in/tofile.txt: *** The link leads out of the searched folders and was not followed ***",
                                  "R/in/tofolder/: *** The link leads out of the searched folders and was not followed ***"}));
    got = Walk({in, "*.*", nullptr, Rec}, tree.Root());
    EXPECT_EQ(got.files, inside);
    EXPECT_TRUE(got.lines.empty());
    CWalkRequest follow{in, "*.*", nullptr, Rec | Show};
    follow.followLinksOut = true;
    got = Walk(follow, tree.Root());
    EXPECT_EQ(got.files, (Strings{"R/in/own.txt", "R/in/samefile.txt", "R/in/tofile.txt", "R/in/insidelink/s.txt",
                                  "R/in/sub/s.txt", "R/in/tofolder/secret.txt"}));
    EXPECT_TRUE(got.lines.empty());
    // A link into another folder of the same request stays inside.
    got = Walk({in + "|" + tree.Expand("R/out"), "*.*", nullptr, Rec | Show}, tree.Root());
    EXPECT_EQ(got.files, (Strings{"R/in/own.txt", "R/in/samefile.txt", "R/in/tofile.txt", "R/in/insidelink/s.txt",
                                  "R/in/sub/s.txt", "R/in/tofolder/secret.txt", "R/out/secret.txt"}));
}

TEST(GrepWalk, ReplaceRunsListAFileOnceFindRunsAsOftenAsReached)
{
    CTree tree;
    MakeLinkTree(tree);
    const std::string folders = tree.Expand("R/in|R/in");
    CWalkRequest find{folders, "*.txt", nullptr, Rec};
    CWalkOutcome got = Walk(find, tree.Root());
    EXPECT_EQ(got.files.size(), 8u);
    CWalkRequest replace = find;
    replace.operation = 1;
    got = Walk(replace, tree.Root());
    EXPECT_EQ(got.files, (Strings{"R/in/own.txt", "R/in/insidelink/s.txt"}));
}

TEST(GrepWalk, LinksToFoldersAreFollowedSixteenDeep)
{
    CTree tree;
    tree.File("k/start/f.txt");
    tree.Link("k/start/n", "R/k/t1");
    for (int i = 1; i <= 18; ++i) {
        const std::string folder = "k/t" + std::to_string(i);
        tree.File(folder + "/f.txt");
        tree.Link(folder + "/n", "R/k/t" + std::to_string(i + 1));
    }
    tree.File("k/t16/sub/g.txt");
    const CWalkOutcome got = Walk({tree.Expand("R/k"), "*.txt", "t*", Rec}, tree.Root());
    Strings expected;
    std::string below = "R/k/start/";
    for (int depth = 0; depth <= 16; ++depth) {
        expected.push_back(below + "f.txt");
        if (depth == 16)
            expected.push_back(below + "sub/g.txt");
        below += "n/";
    }
    EXPECT_EQ(got.files, expected);
}

TEST(GrepWalk, FoldersLinkingToEachOtherAreWalkedOnceRound)
{
    // A and B each hold three links to the other: without a guard the walk would list
    // 3^16 folders; a folder entered through a link is not entered again below itself.
    CTree tree;
    tree.File("c/A/a.txt");
    tree.File("c/B/b.txt");
    for (const char* n : {"1", "2", "3"}) {
        tree.Link(std::string("c/A/toB") + n, "R/c/B");
        tree.Link(std::string("c/B/toA") + n, "R/c/A");
    }
    const CWalkOutcome got = Walk({tree.Expand("R/c"), "*.txt", nullptr, Rec}, tree.Root());
    EXPECT_EQ(got.status, 0);
    // From A: a.txt, and through each link to B: b.txt and, through each link back to A,
    // a.txt once more (13); the same from B (13).
    EXPECT_EQ(got.files.size(), 26u);
    EXPECT_EQ(std::count(got.files.begin(), got.files.end(), "R/c/A/toB1/toA2/a.txt"), 1);
    EXPECT_EQ(std::count(got.files.begin(), got.files.end(), "R/c/A/toB1/toA2/toB3/b.txt"), 0);
}

// Entries the listing cannot examine are said with the show-ignored bit. A name that is not
// UTF-8 is listed with its bytes (the path opens it), so it is searched like any other.
TEST(GrepWalk, EntriesThatCannotBeExaminedGetALine)
{
    CTree tree;
    tree.File("u/fine.txt");
    tree.File("u/e\xCC\x81.txt");  // decomposed: listed as it lies, so its path opens it
    tree.File("u/\xFF" "bad.txt");
    tree.Link("u/dangling.txt", "R/u/nowhere");
    // The found path as the walk keeps it: the byte 0xFF as its lone surrogate.
    const std::string bad = Narrow(ov::posix::PathFromUtf8("R/u/\xFF" "bad.txt"));
    CWalkOutcome got = Walk({tree.Expand("R/u"), "*.txt", nullptr, Rec | Show}, tree.Root());
    EXPECT_EQ(got.files, (Strings{"R/u/e\xCC\x81.txt", "R/u/fine.txt", bad}));
    ASSERT_EQ(got.lines.size(), 1u);
    EXPECT_EQ(got.lines[0], "R/u/dangling.txt: *** No such file or directory ***");
    got = Walk({tree.Expand("R/u"), "*.txt", nullptr, Rec}, tree.Root());
    EXPECT_EQ(got.files, (Strings{"R/u/e\xCC\x81.txt", "R/u/fine.txt", bad}));
    EXPECT_TRUE(got.lines.empty());
}

// Names and folders that are not UTF-8: found through their bytes, matched by the patterns,
// the ignore list and the file-name expression as they are shown (U+FFFD for each such
// byte), and named in a line with U+FFFD, never with a lone surrogate.
TEST(GrepWalk, NamesThatAreNotUtf8AreFoundByTheirBytesAndMatchedAndShownAsText)
{
    CTree tree;
    tree.File("n/caf\xE9.txt");
    tree.File("n/caf\xE9.log");
    tree.File("n/d\xE9j\xE0/x.txt");
    const auto kept = [](const std::string& path) { return Narrow(ov::posix::PathFromUtf8(path)); };
    struct CCase {
        const char* name;
        const char* spec;
        const char* ignore;
        Strings files;
        Strings lines;
    } cases[] = {
        {"every file by its bytes", "*.txt", nullptr, {kept("R/n/caf\xE9.txt"), kept("R/n/d\xE9j\xE0/x.txt")}, {}},
        {"a pattern holding U+FFFD matches the shown name", "caf\xEF\xBF\xBD.*", nullptr,
         {kept("R/n/caf\xE9.log"), kept("R/n/caf\xE9.txt")}, {}},
        {"an expression holding U+FFFD matches the shown name", "(?#<)caf\\x{FFFD}\\.log", nullptr,
         {kept("R/n/caf\xE9.log")}, {}},
        {"the ignore list reads the shown name; its line shows U+FFFD", "*.*", "*\xEF\xBF\xBD.log",
         {kept("R/n/caf\xE9.txt"), kept("R/n/d\xE9j\xE0/x.txt")},
         {"R/n/caf\xEF\xBF\xBD.log: *** Left out by the ignore list ***"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CWalkOutcome got = Walk({tree.Expand("R/n"), c.spec, c.ignore, Rec | Show}, tree.Root());
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.files, c.files);
        EXPECT_EQ(got.lines, c.lines);
    }
}

namespace {

bool RefuseSecond(uint64_t line)
{
    return line == 1;
}

} // namespace

TEST(GrepWalk, FaultsOfTheFolderSource)
{
    CFakeFolders fs;
    fs.Add("/r/a.txt", {false, 5});
    fs.Add("/r/acc/x.txt", {false, 5});
    fs.Add("/r/gone/x.txt", {false, 5});
    fs.Add("/r/loop/x.txt", {false, 5});
    fs.Add("/r/z/y.txt", {false, 5});
    fs.Add("/r/z/long.txt", {false, 5}).entryFails = static_cast<ov::HRESULT>(0x800700CEu);
    fs.m_nodes["/r/acc"].listFails = ov::E_ACCESSDENIED;
    fs.m_nodes["/r/gone"].listFails = ov::E_FILE_NOT_FOUND;
    fs.m_nodes["/r/loop"].listFails = ov::StatusFromErrno(ELOOP);
    const Strings files = {"/r/a.txt", "/r/z/y.txt"};
    const Strings lines = {"/r/acc/: *** Permission denied ***", "/r/gone/: *** No such file or directory ***",
                           "/r/loop/: *** Too many levels of symbolic links ***",
                           "/r/z/long.txt: *** File name too long ***"};
    for (const uint8_t operation : {0, 1}) {
        SCOPED_TRACE(int(operation));
        CWalkRequest request{"/r", "*.*", nullptr, Rec | Show, operation};
        request.source = &fs;
        CWalkOutcome got = Walk(request, "");
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.files, files);
        EXPECT_EQ(got.lines, lines);
        request.flags = Rec;
        got = Walk(request, "");
        EXPECT_EQ(got.files, files);
        EXPECT_TRUE(got.lines.empty());
    }
    // The top folder failing: its line, and the walk goes on.
    CWalkRequest top{"/r/acc|/r/z", "*.*", nullptr, 0};
    top.source = &fs;
    CWalkOutcome got = Walk(top, "");
    EXPECT_EQ(got.files, Strings{"/r/z/y.txt"});
    EXPECT_EQ(got.lines, Strings{"/r/acc/: *** The file or folder cannot be opened ***"});
    EXPECT_EQ(got.folders, Strings{"/r/z/"});
    // The output document refusing its second line: the run says so, the first line stays.
    CWalkRequest refused{"/r", "*.*", nullptr, Rec | Show};
    refused.source = &fs;
    refused.outputRefuses = RefuseSecond;
    got = Walk(refused, "");
    EXPECT_EQ(uint32_t(got.status), 0x8007000Eu);
    EXPECT_EQ(got.lines, Strings{lines[0]});
    EXPECT_EQ(got.files, Strings{"/r/a.txt"});
    // Out of memory at the third listing.
    fs.m_nNoMemoryAt = 3;
    CWalkRequest noMemory{"/r", "*.*", nullptr, Rec};
    noMemory.source = &fs;
    got = Walk(noMemory, "");
    EXPECT_EQ(uint32_t(got.status), 0x8007000Eu);
    fs.m_nNoMemoryAt = 0;
    // Too many files: the found files are dropped and the folder list is named.
    CWalkRequest many{"/r", "*.*", nullptr, Rec};
    many.source = &fs;
    many.fileLimit = 1;
    got = Walk(many, "");
    EXPECT_EQ(uint32_t(got.status), 0xA0000030u);
    EXPECT_TRUE(got.files.empty());
    EXPECT_EQ(got.lines, Strings{"/r: *** Too many files: 2,147,483,647 or more were found, so nothing was searched ***"});
}

TEST(GrepWalk, CancelAtTheKthFolderKeepsTheFilesFound)
{
    CFakeFolders fs;
    for (const char* path : {"/r/a.txt", "/r/b/b.txt", "/r/c/c.txt", "/r/d/d.txt"})
        fs.Add(path, {false, 5});
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        CWalkRequest request{"/r", "*.*", nullptr, Rec};
        request.source = &fs;
        request.cancelAt = k;
        const CWalkOutcome got = Walk(request, "");
        const Strings all = {"/r/a.txt", "/r/b/b.txt", "/r/c/c.txt", "/r/d/d.txt"};
        EXPECT_EQ(uint32_t(got.status), k <= 4 ? 0x80004004u : 0u);
        EXPECT_EQ(got.files, Strings(all.begin(), all.begin() + std::min(k - 1, 4)));
    }
}

// Name patterns that the walk tests as suffixes accept exactly what the general wildcard
// match accepts, letters beyond ASCII folded by the core's case mapping included.
TEST(GrepWalk, SuffixPatternsAcceptWhatTheWildcardMatchAccepts)
{
    CFakeFolders fs;
    const std::vector<std::string> names = {"a.TXT", "b.txt ", "c.t", "d.\xE2\x84\xAA", "e.\xEF\xBD\x94xt", "f.xt",
                                            "g.K", "txt", "h.\xC3\x84"};
    for (const std::string& name : names)
        fs.Add("/r/" + name, {false, 1});
    for (const char* pattern : {"*.txt", "*.k", "*xt", "*.\xC3\xA4", "*t"}) {
        SCOPED_TRACE(pattern);
        CWalkRequest request{"/r", pattern, nullptr, 0};
        request.source = &fs;
        Strings expected;
        std::vector<std::u16string> sorted;
        for (const std::string& name : names)
            sorted.push_back(Widen(name));
        std::sort(sorted.begin(), sorted.end());
        const std::u16string p = Widen(pattern);
        for (const std::u16string& name : sorted)
            if (ov::MatchWildcard(name.data(), name.data() + name.size(), p.data(), p.data() + p.size()))
                expected.push_back("/r/" + Narrow(name));
        EXPECT_EQ(Walk(request, "").files, expected);
    }
}

namespace {

/// One folder "/f/" holding plain files of the given names (any units, a lone surrogate
/// too: what the fake tree's UTF-8 names cannot hold).
class CNamedFiles final : public IGrepFolderSource {
public:
    explicit CNamedFiles(std::vector<std::u16string> names) : m_names(std::move(names)) {}
    ov::HRESULT ListFolder(const char16_t* folder, std::vector<ov::CDirEntry>& entries, ov::PfnDirNameFilter keepFile,
                           void* context) override
    {
        if (std::u16string_view(folder) != u"/f/")
            return ov::HRESULT(0x80070003u);
        for (const std::u16string& name : m_names) {
            if (keepFile && !keepFile(context, name))
                continue;
            ov::CDirEntry e{};
            e.m_sName = name;
            e.m_nSize = 10;
            e.m_nInode = entries.size() + 1;
            entries.push_back(std::move(e));
        }
        return ov::S_OK;
    }
    std::u16string Resolve(const char16_t* path) override { return path; }

private:
    std::vector<std::u16string> m_names;
};

} // namespace

// The file-name expression whose engine cannot have the memory it needs for a name (its
// copy of a name holding a lone surrogate) tells the walk out of memory, never "no match":
// a walk that left the file out would report a search of every file it was asked for.
TEST(GrepWalk, AFileExpressionShortOfMemoryIsToldAsMemory)
{
    const std::u16string odd = u"a" + std::u16string(1, char16_t(0xD800)) + u"b.log";
    CNamedFiles source({u"first.log", odd, u"last.log"});
    CWalkRequest request{"/f", "(?#<).*\\.log", nullptr, 0};
    request.source = &source;
    CWalkOutcome got = Walk(request, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.files.size(), 3u) << "with memory every name is tested";
    ov::g_bRegexSubjectCopyFailsForTest.store(true);
    got = Walk(request, "");
    ov::g_bRegexSubjectCopyFailsForTest.store(false);
    EXPECT_EQ(uint32_t(got.status), 0x8007000Eu);
    EXPECT_TRUE(got.files.empty());
}
