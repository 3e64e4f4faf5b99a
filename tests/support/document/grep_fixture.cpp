// Fixtures of the find-in-files walk tests.

#include "tests/support/document/grep_fixture.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/doc_storage.h"
#include "core/runtime/platform/status.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace grep_test {

std::string Narrow(const std::u16string& text)
{
    return ToUtf8Bytes(text);
}

std::u16string Widen(const std::string& text)
{
    std::u16string out(text.size(), u'\0');  // no more units than bytes
    out.resize(size_t(ov::scalar::Utf8ToUtf16_fast(text.data(), long(text.size()), out.data(), long(out.size()))));
    return out;
}

CTree::CTree()
{
    // mkdtemp overwrites the six X's in place, so the name has to be in a writable string.
    std::string folder = testing::TempDir() + "grepwalkXXXXXX";
    if (!::mkdtemp(folder.data()))
        ADD_FAILURE() << "no temporary folder";
    // Normalising turns a path like "/tmp//x" into "/tmp/x". Shown finds the root by plain text
    // search, so the spelling matters.
    m_root = std::filesystem::path(folder).lexically_normal().string();
}

CTree::~CTree()
{
    std::error_code error;
    // Tests may have taken permissions away. The iterator gives a folder to the body before it
    // descends on the next increment, so the chmod comes in time to open it. Links are passed over
    // because chmod would follow them and change the target, possibly outside the tree.
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink())
            ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(m_root, error);
}

void CTree::File(const std::string& rel, uint64_t size, uint64_t modified) const
{
    const std::string path = m_root + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    if (size > 0) {
        ASSERT_EQ(::write(fd, "x", 1), 1);
    }
    // Extends the file to its full size without writing the rest, so huge sizes cost little disk
    // space.
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    if (modified != 0) {
        // File times count 100 ns from 1601; the system's from 1970.
        const uint64_t since1970 = modified - 116444736000000000ull;
        // The first entry is the access time, the second the modification time. A remainder of
        // 15000000 units gives 1 second and 500000000 nanoseconds. The subtraction above is
        // unsigned, so modified has to be 1970 or later.
        const timespec times[2] = {{time_t(since1970 / 10000000), long(since1970 % 10000000) * 100},
                                   {time_t(since1970 / 10000000), long(since1970 % 10000000) * 100}};
        ASSERT_EQ(::futimens(fd, times), 0);
    }
    ::close(fd);
}

void CTree::Folder(const std::string& rel) const
{
    std::filesystem::create_directories(m_root + "/" + rel);
}

void CTree::Link(const std::string& rel, const std::string& target) const
{
    const std::string path = m_root + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Dropping only the "R" keeps the slash: "R/a" becomes the root plus "/a". Any other target is
    // stored as given, so a relative one stays relative to the link's folder.
    const std::string to = target.rfind("R/", 0) == 0 ? m_root + target.substr(1) : target;
    ASSERT_EQ(::symlink(to.c_str(), path.c_str()), 0) << path;
}

std::string CTree::Expand(const std::string& text) const
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An "R" counts only when it is a whole first path component. In "R/a|R|/x/R" the first
        // two are replaced and the last stays, since a "/" comes before it.
        const bool atStart = i == 0 || text[i - 1] == '|';
        const bool atEnd = i + 1 == text.size() || text[i + 1] == '/' || text[i + 1] == '|';
        out += text[i] == 'R' && atStart && atEnd ? m_root : std::string(1, text[i]);
    }
    return out;
}

// For "/r/a/b.txt" the loop makes "/r" and "/r/a" or marks them as folders, leaving their other
// settings alone. The node at path itself is replaced whole if it was there. The returned
// reference stays valid over later calls, as map nodes do not move.
CFakeNode& CFakeFolders::Add(const std::string& path, CFakeNode node)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        CFakeNode& parent = m_nodes[path.substr(0, at)];
        parent.folder = true;
        // The lookup above has already inserted the parent, so in an empty map "/r" gets 1001. A
        // node below it, numbered before its insertion, then gets 2.
        if (parent.inode == 0)
            parent.inode = m_nodes.size() + 1000;
    }
    node.inode = node.inode ? node.inode : m_nodes.size() + 1;
    return m_nodes[path] = node;
}

// Resolves from left to right: each component is added to the real path so far and looked up, and
// a link replaces that path by its resolved target. With "/l" linking to "/r", "/l/x" becomes
// "/r/x". Repeated slashes are skipped, and a component without a node gives "". The path must
// begin with "/", since the scan starts after the first character.
std::string CFakeFolders::Real(const std::string& path) const
{
    std::string real;
    int hops = 0;
    size_t from = 1;
    while (from <= path.size()) {
        size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        if (to > from) {
            real += "/" + path.substr(from, to - from);
            const auto it = m_nodes.find(real);
            if (it == m_nodes.end())
                return {};
            if (!it->second.link.empty()) {
                if (++hops > 40)
                    return {};
                real = Real(it->second.link);
                if (real.empty())
                    return {};
            }
        }
        from = to + 1;
    }
    return real.empty() ? "/" : real;
}

std::vector<std::string> CFakeFolders::Children(const std::string& realFolder) const
{
    std::vector<std::string> names;
    const std::string prefix = realFolder == "/" ? "/" : realFolder + "/";
    // The map is sorted, so all paths below the folder lie together from the lower bound on. For
    // "/r", the key "/r/a" is listed, while "/r/a/b" has a further slash and is passed over.
    for (auto it = m_nodes.lower_bound(prefix); it != m_nodes.end() && it->first.rfind(prefix, 0) == 0; ++it)
        if (it->first.find('/', prefix.size()) == std::string::npos)
            names.push_back(it->first.substr(prefix.size()));
    return names;
}

ov::HRESULT CFakeFolders::ListFolder(const char16_t* folder, std::vector<ov::CDirEntry>& entries,
                                     ov::PfnDirNameFilter keepFile, void* context)
{
    // Counts every call, including those that go on to raise, so m_nListed is the number of
    // listings asked for.
    if (++m_nListed >= m_nNoMemoryAt && m_nNoMemoryAt != 0)
        ov::RaiseNoMemory();
    const std::string real = Real(Narrow(folder));
    if (real.empty())
        return ov::E_FILE_NOT_FOUND;
    const CFakeNode& node = At(real);
    if (!node.folder)
        return ov::E_PATH_NOT_FOUND;
    if (node.listFails)
        return node.listFails;
    // Backwards, so that the walk's own order is what the result shows.
    std::vector<std::string> names = Children(real);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const CFakeNode& child = At(real + "/" + *name);
        ov::CDirEntry e{};
        e.m_sName = Widen(*name);
        // Folders and links are kept whatever the filter says; it sees plain files only. A file it
        // rejects is dropped before its entryFails could be reported.
        if (keepFile && child.link.empty() && !child.folder && !keepFile(context, e.m_sName))
            continue;
        e.m_hrError = child.entryFails;
        // For a link that resolves, facts moves to the target, so kind, size, time and inode are
        // the target's, while name and hidden state remain the link's own.
        const CFakeNode* facts = &child;
        if (!child.link.empty()) {
            e.m_bLink = true;
            const std::string target = Real(child.link);
            if (target.empty()) {
                // A link that leads nowhere stays in the listing as a failed entry, and this code
                // replaces its own entryFails.
                e.m_hrError = ov::E_FILE_NOT_FOUND;
            } else {
                facts = &At(target);
                // Leaves out links that would lead the walk round in circles. When "/r/ab" is
                // listed, a target "/r" is above it and is skipped, but "/r/a" is kept because the
                // slash is part of the comparison. The top folder needs its own test, as "/" plus
                // "/" would match no path.
                if (facts->folder && (target == real || target == "/" || real.rfind(target + "/", 0) == 0))
                    continue;
                e.m_sTarget = Widen(target);
            }
        }
        e.m_bDir = facts->folder;
        e.m_nSize = facts->folder ? 0 : facts->size;
        e.m_ftWrite = facts->modified;
        e.m_bHidden = (*name)[0] == '.';
        // One device for all entries, so the inode alone tells nodes apart.
        e.m_nDevice = 7;
        e.m_nInode = facts->inode;
        entries.push_back(std::move(e));
    }
    return ov::S_OK;
}

std::u16string CFakeFolders::Resolve(const char16_t* path)
{
    const std::string real = Real(Narrow(path));
    return real.empty() ? std::u16string() : Widen(real);
}

namespace {

std::string Shown(const std::u16string& text, const std::string& root)
{
    std::string s = Narrow(text);
    // Replaces every occurrence. An empty root must not enter the loop: find would match it at 0
    // forever.
    for (size_t at; !root.empty() && (at = s.find(root)) != std::string::npos;)
        s.replace(at, root.size(), "R");
    return s;
}

} // namespace

CWalkOutcome Walk(const CWalkRequest& request, const std::string& root)
{
    CGrepDoc doc;
    doc.m_progress.m_nCancelAt = request.cancelAt;
    CGrepData run;
    // The run is given bare pointers into spec and ignore, so both strings have to live until the
    // walk is over.
    const std::u16string spec = Widen(request.spec);
    const std::u16string ignore = request.ignore ? Widen(request.ignore) : u"";
    run.m_pszFileSpec = spec.c_str();
    // No ignore list is passed as null, which stays distinct from an empty one.
    run.m_pszIgnore = request.ignore ? ignore.c_str() : nullptr;
    run.m_nRunFlags = request.flags;
    run.m_nOperation = request.operation;
    run.SetDateWindow(request.earliest, request.latest);
    run.m_bFollowLinksOut = request.followLinksOut;
    // Without a source or a file limit in the request, the run keeps its own defaults.
    if (request.source)
        run.m_pFolders = request.source;
    run.m_pfnOutputRefuses = request.outputRefuses;
    if (request.fileLimit)
        run.m_nFileLimit = request.fileLimit;
    run.m_bListAhead = request.listAhead;
    const std::u16string folders = Widen(request.folders);
    std::vector<std::u16string> out;
    // The fresh document may already hold lines, so only those from this count on belong to the
    // walk.
    const int64_t before = doc.GetLineCount();
    CWalkOutcome outcome;
    outcome.status = doc.GrepEnumFiles(run, folders.c_str(), out);
    // Must come after the enumeration: it turns the found files into m_Files, and the check below
    // expects none left over.
    EXPECT_EQ(doc.GrepMakeFileInfo(run, 65001), 0);
    EXPECT_TRUE(run.m_FoundFiles.empty());
    EXPECT_EQ(run.m_pFileRegex, nullptr);
    outcome.largeFiles = run.m_nLargeFiles;
    for (const CGrepFileInfo& f : run.m_Files) {
        // Every file's relative position is just after the "/" of its requested folder.
        EXPECT_GT(f.m_nRelPos, 0);
        EXPECT_EQ(f.m_pszPath[f.m_nRelPos - 1], u'/');
        EXPECT_EQ(f.m_nCodePage, 65001u);
        outcome.files.push_back(Shown(f.m_pszPath, root));
    }
    EXPECT_EQ(run.m_nOutLine, doc.GetLineCount() - before);
    for (int64_t i = before; i < doc.GetLineCount(); ++i)
        outcome.lines.push_back(Shown(doc.TextOf(i), root));
    for (const CGrepResultLine& line : run.m_Results.m_Lines)
        outcome.lines.push_back(Shown(std::u16string(line.m_pszText, line.m_nLength), root));
    for (const std::u16string& folder : out)
        outcome.folders.push_back(Shown(folder, root));
    return outcome;
}

std::map<std::string, int> RgCounts(const std::string& root, const std::string& args, bool& skip)
{
    std::map<std::string, int> counts;
    skip = false;
    if (std::system("rg --version > /dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        EXPECT_FALSE(ci && std::string(ci) == "true") << "rg is needed under CI";
        skip = true;
        return counts;
    }
    // The root is in single quotes and so may not contain one; args goes in unquoted so that it
    // can hold several arguments. Searching "." makes rg print paths that begin with "./".
    const std::string command = "cd '" + root + "' && rg -c --no-messages " + args + " .";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe)
        return counts;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        line.erase(line.find_last_not_of("\n") + 1);
        // The last colon is the one before the count, as a file name may hold colons too.
        // "./a/b.txt:3" is cut to "/a/b.txt" and stored as "R/a/b.txt" with 3. Files without a
        // match are not printed by rg and so have no entry.
        const size_t colon = line.rfind(':');
        counts["R" + line.substr(1, colon - 1)] = std::stoi(line.substr(colon + 1));
    }
    ::pclose(pipe);
    return counts;
}

std::u16string LongLinesText(bool lines, bool unicode, bool sjis, std::mt19937& random)
{
    // The space stands twice in each alphabet and so comes up twice as often as any other unit.
    const std::u16string alphabet = sjis ? u"abcABC  \u3042" : u"abcABC  \u00e9\u00c9";
    std::u16string text = u"ca";
    size_t lineEnd = 3000 + random() % 6000;
    // A surrogate pair adds two units, so the loop ends at 40000 or 40001, and the closing "bc"
    // makes 40002 or 40003.
    while (text.size() < 40000) {
        if (lines && text.size() >= lineEnd) {
            text += u'\n';
            // Counted from just after the break, so the next one comes at least 3000 units later.
            lineEnd = text.size() + 3000 + random() % 6000;
        } else if (unicode && random() % 40 == 0) {
            text += u"\U0001F600";
        } else {
            text += alphabet[random() % alphabet.size()];
        }
    }
    text += u"bc";
    return text;
}

} // namespace grep_test
