// Folder listing (order, links back up the tree, composed names, entry facts) and wildcard
// matching of file names.

#include "core/runtime/platform/folder_enum.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks folder listing and wildcard matching, the listing against real folders that are built for
// each test and removed afterwards. CTempDir holds such a folder, and tests fill it with files,
// folders and links. List and ListWith pass EnumDirectory a callback that gathers copies of the
// entries, and Names reduces these to what the order checks need. The results are compared with
// facts known from creating the entries or asked from the system through stat and realpath. The
// matching test works on strings alone.
class CTempDir {
public:
    CTempDir()
    {
        // In the run's temporary folder (TMPDIR), never a fixed one.
        std::string pattern = (std::filesystem::temp_directory_path() / "ov_enum_XXXXXX").string();
        // An empty path marks a failed mkdtemp, and the destructor checks for it before it deletes
        // anything.
        m_sPath = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~CTempDir()
    {
        // With an error_code a failed removal does not throw a filesystem_error, which would end
        // the program if it left a destructor.
        std::error_code ignored;
        if (!m_sPath.empty())
            std::filesystem::remove_all(m_sPath, ignored);
    }
    const std::string& Path() const { return m_sPath; }
    std::string operator/(const std::string& name) const { return m_sPath + "/" + name; }
    // Each char becomes one UTF-16 unit, which is correct for ASCII paths only.
    std::u16string Wide() const { return std::u16string(m_sPath.begin(), m_sPath.end()); }
    // A failed ASSERT returns from this function alone. The test is marked as failed, but its next
    // line still runs.
    void File(const std::string& name, const std::string& content = "") const
    {
        const int fd = open((*this / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
        close(fd);
    }

private:
    std::string m_sPath;
};

// The callback's return value says whether to go on, and stopAfter 0 means no limit. With 2 it
// returns true after the first entry and false after the second, so two entries are gathered. The
// lambda captures nothing and reaches its state through the void pointer.
std::vector<ov::CDirEntry> List(const std::u16string& folder, ov::HRESULT* status = nullptr, size_t stopAfter = 0)
{
    struct CCtx { std::vector<ov::CDirEntry> seen; size_t stopAfter; } ctx{{}, stopAfter};
    const ov::HRESULT hr = ov::EnumDirectory(folder.c_str(), [](void* c, const ov::CDirEntry& e) {
        auto* x = static_cast<CCtx*>(c);
        x->seen.push_back(e);
        return x->stopAfter == 0 || x->seen.size() < x->stopAfter;
    }, &ctx);
    if (status)
        *status = hr;
    return ctx.seen;
}

// Never stops early and expects status 0, so a test of a failing listing has to use List.
std::vector<ov::CDirEntry> ListWith(const std::u16string& folder, uint32_t options)
{
    std::vector<ov::CDirEntry> seen;
    EXPECT_EQ(ov::EnumDirectory(folder.c_str(), [](void* c, const ov::CDirEntry& e) {
        static_cast<std::vector<ov::CDirEntry>*>(c)->push_back(e);
        return true;
    }, &seen, options), 0);
    return seen;
}

// Keeps the order of the entries, so comparing with a fixed list also checks the sorting.
std::vector<std::u16string> Names(const std::vector<ov::CDirEntry>& entries)
{
    std::vector<std::u16string> names;
    for (const auto& e : entries)
        names.push_back(e.m_sName);
    return names;
}

TEST(EnumDirectory, EmptyAndMissingFolders)
{
    CTempDir dir;
    // Starts at 1, so the 0 expected below must have been written by the call.
    ov::HRESULT hr = 1;
    EXPECT_TRUE(List(dir.Wide(), &hr).empty());
    EXPECT_EQ(hr, 0);
    EXPECT_TRUE(List(dir.Wide() + u"/missing", &hr).empty());
    EXPECT_EQ(uint32_t(hr), 0x80070002u);
}

TEST(EnumDirectory, SortedIgnoringCaseThenOrdinalAndStopsEarly)
{
    CTempDir dir;
    for (const char* n : {"b", "A", "a", "ab", "B"})
        dir.File(n);
    // Case is ignored first, which puts both forms of a before ab and ab before both forms of b.
    // Names that are then equal go by code value, so A (0x41) comes before a (0x61).
    EXPECT_EQ(Names(List(dir.Wide())), (std::vector<std::u16string>{u"A", u"a", u"ab", u"B", u"b"}));
    EXPECT_EQ(List(dir.Wide(), nullptr, 2).size(), 2u);
}

TEST(EnumDirectory, EntryFacts)
{
    CTempDir dir;
    dir.File(".hidden", "12345");
    dir.File("ro", "x");
    chmod((dir / "ro").c_str(), 0444);
    mkdir((dir / "sub").c_str(), 0755);
    const auto entries = List(dir.Wide());
    // The indexes below rely on the sorted order .hidden, ro, sub. The count is asserted first
    // because reading past the end of the vector is undefined.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].m_sName, u".hidden");
    EXPECT_TRUE(entries[0].m_bHidden);
    EXPECT_EQ(entries[0].m_nSize, 5u);
    EXPECT_FALSE(entries[0].m_bReadOnly);
    EXPECT_GT(entries[0].m_ftWrite, 116444736000000000ull);  // after 1970
    EXPECT_TRUE(entries[1].m_bReadOnly);
    EXPECT_TRUE(entries[2].m_bDir);
    // A folder is reported with size 0, whatever size the file system keeps for it.
    EXPECT_EQ(entries[2].m_nSize, 0u);
    EXPECT_FALSE(entries[2].m_bLink);
}

TEST(EnumDirectory, LinksUpTheTreeAreLeftOutOthersListed)
{
    CTempDir dir;
    mkdir((dir / "inner").c_str(), 0755);
    mkdir((dir / "sibling").c_str(), 0755);
    dir.File("file.txt", "abc");
    const std::string inner = dir / "inner";
    // The links self, parent and root lead to the listed folder or to one above it, so following
    // them would walk the same tree again without end. The sibling folder lies beside it and not
    // above, so its link is listed.
    ASSERT_EQ(symlink(inner.c_str(), (inner + "/self").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path().c_str(), (inner + "/parent").c_str()), 0);
    ASSERT_EQ(symlink("/", (inner + "/root").c_str()), 0);
    ASSERT_EQ(symlink((dir / "sibling").c_str(), (inner + "/tosibling").c_str()), 0);
    ASSERT_EQ(symlink((dir / "file.txt").c_str(), (inner + "/tofile").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (inner + "/dangling").c_str()), 0);
    const auto entries = List(std::u16string(inner.begin(), inner.end()));
    EXPECT_EQ(Names(entries), (std::vector<std::u16string>{u"dangling", u"tofile", u"tosibling"}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].m_bLink);
    // A dangling link has no target to ask, so it is listed as a link that is not a folder.
    EXPECT_FALSE(entries[0].m_bDir);
    EXPECT_TRUE(entries[1].m_bLink);
    EXPECT_EQ(entries[1].m_nSize, 3u);  // the target's size
    EXPECT_TRUE(entries[2].m_bLink);
    EXPECT_TRUE(entries[2].m_bDir);
}

TEST(EnumDirectory, DecomposedNamesAreComposed)
{
    CTempDir dir;
    dir.File("e\xCC\x81");  // e + combining acute
    const auto entries = List(dir.Wide());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].m_sName, u"\u00e9");
}

// The options: identity of each file, link targets, entries that cannot be examined, the
// names as they lie on disk and the system's own order.
TEST(EnumDirectory, OptionsTellMoreAndChangeNothingElse)
{
    CTempDir dir;
    dir.File("file.txt", "abc");
    dir.File("e\xCC\x81");  // decomposed
    // The literal is split because b, a and d are hex digits and would be read as part of the
    // escape.
    dir.File("\xFF" "bad", "xy");  // not UTF-8
    ASSERT_EQ(symlink((dir / "file.txt").c_str(), (dir / "tofile").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "file.txt").c_str(), &st), 0);
    // Without options: as before (every entry listed, no error, composed names).
    auto plain = List(dir.Wide());
    ASSERT_EQ(plain.size(), 5u);
    for (const auto& e : plain) {
        EXPECT_EQ(e.m_hrError, 0);
        EXPECT_TRUE(e.m_sTarget.empty());
    }
    const uint32_t all = ov::EnumReportUnexamined | ov::EnumResolveLinks | ov::EnumRawNames;
    const auto entries = ListWith(dir.Wide(), all);
    ASSERT_EQ(entries.size(), 5u);
    // The pointers lead into the entries vector, which must stay unchanged while the map is in
    // use.
    std::map<std::u16string, const ov::CDirEntry*> byName;
    for (const auto& e : entries)
        byName[e.m_sName] = &e;
    // The raw name keeps the byte that is not UTF-8 (as the path conversion does), so it opens.
    const std::u16string bad = ov::posix::PathFromUtf8("\xFF" "bad");
    // The names are checked before operator[] is used, since that would insert a null pointer for
    // a missing name and the lines below would follow it.
    ASSERT_TRUE(byName.count(u"file.txt") && byName.count(u"tofile") && byName.count(u"dangling") &&
                byName.count(u"e\u0301") && byName.count(bad));
    EXPECT_EQ(byName[u"file.txt"]->m_nDevice, uint64_t(st.st_dev));
    EXPECT_EQ(byName[u"file.txt"]->m_nInode, uint64_t(st.st_ino));
    EXPECT_EQ(byName[u"tofile"]->m_nInode, uint64_t(st.st_ino));  // the target's
    // The temporary folder may itself be reached through a link, so the target is compared with
    // the resolved path. With a null buffer realpath allocates the result, which has to be freed.
    char* real = realpath((dir / "file.txt").c_str(), nullptr);
    EXPECT_EQ(byName[u"tofile"]->m_sTarget, std::u16string(real, real + strlen(real)));
    std::free(real);
    EXPECT_EQ(byName[u"tofile"]->m_hrError, 0);
    // The same link had no error in the plain listing; the option to report unexamined entries
    // makes the difference.
    EXPECT_EQ(uint32_t(byName[u"dangling"]->m_hrError), 0x80070002u);
    EXPECT_EQ(byName[bad]->m_hrError, 0);
    EXPECT_EQ(byName[bad]->m_nSize, 2u);  // examined
    // Composed names are text: there the byte shows as U+FFFD and the entry cannot be examined.
    const auto composed = ListWith(dir.Wide(), ov::EnumReportUnexamined);
    const auto shown = std::find_if(composed.begin(), composed.end(), [](const ov::CDirEntry& e) { return e.m_sName == u"\uFFFDbad"; });
    ASSERT_NE(shown, composed.end());
    EXPECT_EQ(uint32_t(shown->m_hrError), 0x80070459u);
    EXPECT_EQ(byName[u"e\u0301"]->m_hrError, 0);  // the raw name opens the file
    // Sorted unless asked not to be; the same entries either way.
    std::vector<std::u16string> unsorted = Names(ListWith(dir.Wide(), ov::EnumUnsorted));
    std::vector<std::u16string> sorted = Names(plain);
    // The system's order is not fixed and the plain listing ignores case, so both lists are sorted
    // by code value before they are compared.
    std::sort(unsorted.begin(), unsorted.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(unsorted, sorted);
}

TEST(EnumDirectory, ResolvedPath)
{
    CTempDir dir;
    mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(symlink((dir / "sub").c_str(), (dir / "link").c_str()), 0);
    char* real = realpath((dir / "sub").c_str(), nullptr);
    const std::u16string expected(real, real + strlen(real));
    std::free(real);
    // The path goes through the link to sub, up to the folder that holds sub, and through the link
    // again. The result must be the real path of sub, with no link or dots left in it.
    const std::string viaLink = dir / "link/../link/.";
    EXPECT_EQ(ov::ResolvedPath(std::u16string(viaLink.begin(), viaLink.end()).c_str()), expected);
    EXPECT_EQ(ov::ResolvedPath((dir.Wide() + u"/missing").c_str()), u"");
}

TEST(MatchWildcard, Patterns)
{
    struct C { std::u16string name, pattern; bool match; };
    const C cases[] = {
        {u"readme", u"*.*", true}, {u"a.b.c", u"*.*", true}, {u"", u"*.*", true},
        {u"a.txt", u"*.TXT", true}, {u"a.txt.bak", u"*.txt", false},
        {u"abc", u"a?c", true}, {u"ac", u"a?c", false},
        {u"abc", u"abc?", true}, {u"abc", u"abc??", false},
        {u"", u"", true}, {u"a", u"", false}, {u"", u"*", true}, {u"", u"?", true},
        {u"ab", u"* b", true}, {u"a ", u"* ", true}, {u"a", u"* ", false},
        {u"\u00c9T\u00c9.md", u"\u00e9t\u00e9.*", true}, {u"\u0130", u"i", false},
        {u"aXbXc", u"a*b*c", true}, {u"abcbd", u"a*bd", true}, {u"abcbe", u"a*bd", false},
    };
    for (const auto& c : cases) {
        // Cutting each unit to a char may garble letters beyond ASCII, but the text only labels a
        // failure.
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        // Name and pattern are passed as begin and end pointers, so an empty string is simply an
        // empty range.
        EXPECT_EQ(ov::MatchWildcard(c.name.data(), c.name.data() + c.name.size(), c.pattern.data(),
                                    c.pattern.data() + c.pattern.size()), c.match);
    }
}

} // namespace
