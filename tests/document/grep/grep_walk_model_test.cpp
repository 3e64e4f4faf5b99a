// Model check of the find-in-files walk: for seeded fake trees (names beyond ASCII, links to
// siblings, to ancestors and out of the tree, unreadable folders and entries), a reference
// written here (a recursive listing sorted by code units, the tests in their order) gives
// the same file list and the same failure lines as the walk.

#include "tests/support/document/grep_fixture.h"

#include "core/runtime/platform/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>
#include <sstream>

using namespace grep_test;

namespace {

using Strings = std::vector<std::string>;

// The reference takes modification times from Start up to, not including, End + GrepOneDay, so the
// range spans four times GrepOneDay although End lies three after Start.
constexpr uint64_t Start = 133000000000000000ull;
constexpr uint64_t End = Start + 3 * GrepOneDay;

struct CParams {
    bool recursive = true;
    bool show = false;
    bool followOut = false;
    bool dates = false;
    uint8_t operation = 0;
    // Values 0 and 2 both let every name through in SpecPasses; they differ only in the spec text
    // handed to the walk.
    int spec = 0;    // 0 "*.*", 1 "*.txt", 2 ""
    bool ignore = false;  // "i*"
};

bool EndsWithTxt(const std::string& name)
{
    // Without this test, size() - 4 would wrap around for a short name and substr would throw.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // The cast matters because the names hold UTF-8 bytes above 0x7F: tolower is undefined for a
    // negative char other than EOF.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
    return tail == ".txt";
}

bool SpecPasses(const CParams& p, const std::string& name)
{
    return p.spec != 1 || EndsWithTxt(name);
}

bool Ignored(const CParams& p, const std::string& name)
{
    return p.ignore && (name[0] == 'i' || name[0] == 'I');
}

std::string Words(ov::HRESULT status)
{
    return ov::SystemErrorText(ov::ErrnoFromStatus(status));
}

// Walk fills m_files and m_lines in the order the walk under test must give them, since the test
// compares the vectors element by element. m_inodes runs parallel to m_files until Run drops
// repeated files.
class CReference {
public:
    CReference(CFakeFolders& fs, const CParams& p) : m_fs(fs), m_p(p) {}

    void Run(const std::string& folder)
    {
        // The trailing slash makes the prefix test in Inside stop at whole names: "/r/" does not
        // match "/rx/a".
        m_inside = {folder + "/"};
        bool topFailed = false;
        Walk(folder + "/", folder, 0, true, topFailed);
        // A start folder that cannot be listed is reported even with show off, and with fixed
        // words instead of the status text.
        if (topFailed)
            m_lines.push_back(folder + "/: *** The file or folder cannot be opened ***");
        // For operation 1 a file reached by several paths, directly or through links, is kept
        // once, under the path met first.
        if (m_p.operation == 1) {
            std::set<uint64_t> seen;
            Strings kept;
            for (size_t i = 0; i < m_files.size(); ++i)
                if (seen.insert(m_inodes[i]).second)
                    kept.push_back(m_files[i]);
            m_files = kept;
        }
    }

    Strings m_files;
    std::vector<uint64_t> m_inodes;
    Strings m_lines;

private:
    bool Inside(const std::string& target, bool folder) const
    {
        // With the slash added, the start folder itself counts as inside: "/r" becomes "/r/",
        // which begins with "/r/".
        const std::string t = folder ? target + "/" : target;
        return std::any_of(m_inside.begin(), m_inside.end(), [&](const std::string& f) { return t.rfind(f, 0) == 0; });
    }

    // path is what the results show, real is where the nodes are looked up; they part below a
    // link. With /r/lnk0 leading to /r/a, path is "/r/lnk0/" and real is "/r/a".
    void Walk(const std::string& path, const std::string& real, int depth, bool top, bool& topFailed)
    {
        const CFakeNode& node = m_fs.m_nodes[real];
        if (node.listFails) {
            if (top)
                topFailed = true;
            else if (m_p.show)
                m_lines.push_back(path + ": *** " + Words(node.listFails) + " ***");
            return;
        }
        // Sorting by UTF-16 units differs from sorting the UTF-8 bytes: U+1D11E starts with the
        // unit 0xD834 and comes before U+FF21, while its first byte 0xF0 comes after 0xEF.
        std::vector<std::pair<std::u16string, std::string>> names;
        for (const std::string& n : m_fs.Children(real))
            names.push_back({Widen(n), n});
        std::sort(names.begin(), names.end());
        struct CSub { std::string name, real; bool link; };
        std::vector<CSub> subs;
        for (const auto& [unused, name] : names) {
            const CFakeNode& child = m_fs.m_nodes[real + "/" + name];
            const CFakeNode* facts = &child;
            std::string target = real + "/" + name;
            ov::HRESULT fails = child.entryFails;
            const bool link = !child.link.empty();
            if (link) {
                target = m_fs.Real(child.link);
                if (target.empty()) {
                    fails = ov::E_FILE_NOT_FOUND;
                } else {
                    facts = &m_fs.m_nodes[target];
                    // The slash keeps a sibling from passing as an ancestor: from /r/ab, a link to
                    // /r/a is not up the tree. Links dropped here leave no line, even with show
                    // on.
                    if (facts->folder && (target == real || real.rfind(target + "/", 0) == 0))
                        continue;  // the listing leaves links up the tree out
                }
            }
            if (fails) {
                // A failed entry is not known to be a file or a folder, so the ignore list and the
                // spec are both applied to its name before a line is written.
                if (m_p.show && !Ignored(m_p, name) && SpecPasses(m_p, name))
                    m_lines.push_back(path + name + ": *** " + Words(fails) + " ***");
            } else if (facts->folder) {
                // An ignored folder goes without a line, unlike an ignored file below.
                if (!m_p.recursive || Ignored(m_p, name))
                    continue;
                if (link && !m_p.followOut && !Inside(target, true)) {
                    if (m_p.show)
                        m_lines.push_back(path + name + "/: *** " + LinkOut + " ***");
                } else {
                    // Subfolders wait until all entries are handled, so this folder's files and
                    // lines come before anything from below it.
                    subs.push_back({name, target, link});
                }
            } else if (SpecPasses(m_p, name) && facts->size != 0 &&
                       (!m_p.dates || (Start <= facts->modified && facts->modified < End + GrepOneDay))) {
                // The ignore test comes after spec, size and date, so an ignored file that is
                // empty or out of range gives no line.
                if (Ignored(m_p, name)) {
                    if (m_p.show)
                        m_lines.push_back(path + name + ": *** Left out by the ignore list ***");
                } else if (link && !m_p.followOut && !Inside(target, false)) {
                    if (m_p.show)
                        m_lines.push_back(path + name + ": *** " + LinkOut + " ***");
                } else {
                    m_files.push_back(path + name);
                    m_inodes.push_back(facts->inode);
                }
            }
        }
        for (const CSub& s : subs) {
            // depth counts links followed, not folder levels. Sixteen links on one path are
            // followed and a seventeenth is dropped without a line, which ends cycles of links
            // between siblings.
            if (s.link && depth >= 16)
                continue;
            Walk(path + s.name + "/", s.real, s.link ? depth + 1 : depth, false, topFailed);
        }
    }

    static constexpr const char* LinkOut = "The link leads out of the searched folders and was not followed";
    CFakeFolders& m_fs;
    CParams m_p;
    Strings m_inside;
};

const char* const NamePool[] = {"a", "B", "\xC3\xA9t\xC3\xA9", "Z.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt",
                                "\xF0\x9D\x84\x9Ex.txt", "i1", "z.txt", "A.TXT", "b.txt", "\xC3\x9F.txt",
                                "ii.txt", "\xEF\xBC\xA1.txt", "c"};
// The first and last values lie just outside the accepted range, the middle three inside it.
const uint64_t Times[] = {Start - 1, Start, Start + 1, End + GrepOneDay - 1, End + GrepOneDay};

void Grow(CFakeFolders& fs, std::mt19937& rng, const std::string& folder, int depth, std::vector<std::string>& all)
{
    // Taking the front of a shuffled index list gives each folder distinct names, so no entry
    // replaces another.
    std::vector<int> picks(std::size(NamePool));
    for (size_t i = 0; i < picks.size(); ++i)
        picks[i] = int(i);
    std::shuffle(picks.begin(), picks.end(), rng);
    const int count = int(rng() % 5);
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + NamePool[picks[size_t(i)]];
        const unsigned kind = rng() % 20;
        if (kind < 6 && depth < 3) {
            CFakeNode folderNode;
            folderNode.folder = true;
            // A folder that fails to list still gets children, which a link may reach directly.
            if (kind == 0)
                folderNode.listFails = rng() % 2 ? ov::E_ACCESSDENIED : ov::StatusFromErrno(ELOOP);
            fs.Add(path, folderNode);
            all.push_back(path);
            Grow(fs, rng, path, depth + 1, all);
        } else {
            // Sizes run from 0 to 3, so some files are empty and must be left out.
            CFakeNode& file = fs.Add(path, {false, rng() % 4, Times[rng() % std::size(Times)]});
            if (kind == 19)
                file.entryFails = static_cast<ov::HRESULT>(0x800700CEu);
            all.push_back(path);
        }
    }
}

std::string Describe(const CParams& p)
{
    std::ostringstream out;
    out << "recursive " << p.recursive << " show " << p.show << " followOut " << p.followOut << " dates " << p.dates
        << " operation " << int(p.operation) << " spec " << p.spec << " ignore " << p.ignore;
    return out.str();
}

} // namespace

TEST(GrepWalkModel, SeededTreesWalkAsTheReference)
{
    // Each seed starts its own generator, so a failing round can be repeated alone.
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        CFakeFolders fs;
        fs.Add("/r/seed.txt", {false, 1, Start});
        fs.Add("/o/out.txt", {false, 2, Start});
        fs.Add("/o/deep/o2.txt", {false, 2, Start});
        std::vector<std::string> all = {"/r", "/o", "/o/out.txt", "/o/deep"};
        Grow(fs, rng, "/r", 0, all);
        // Links to siblings, ancestors, the tree's own files and out of the tree.
        const int links = int(rng() % 3);
        for (int i = 0; i < links; ++i) {
            std::vector<std::string> folders;
            for (const auto& [path, node] : fs.m_nodes)
                if (node.folder && path.rfind("/r", 0) == 0 && !node.listFails)
                    folders.push_back(path);
            // The index keeps link names distinct, and the optional ending lets some links to
            // files pass the "*.txt" spec.
            const std::string at = folders[rng() % folders.size()] + "/lnk" + std::to_string(i) + (rng() % 2 ? ".txt" : "");
            CFakeNode link;
            link.link = all[rng() % all.size()];
            fs.Add(at, link);
        }
        CParams p;
        p.recursive = rng() % 10 != 0;
        p.show = rng() % 2;
        p.followOut = rng() % 2;
        p.dates = rng() % 3 == 0;
        p.operation = uint8_t(rng() % 2);
        p.spec = int(rng() % 3);
        p.ignore = rng() % 3 == 0;
        CReference reference(fs, p);
        reference.Run("/r");
        if (reference.m_files.size() > 20000)
            continue;  // links crossing each other sixteen deep: too large to be useful
        CWalkRequest request{"/r", p.spec == 0 ? "*.*" : p.spec == 1 ? "*.txt" : "", p.ignore ? "i*" : nullptr};
        request.flags = (p.recursive ? GrepRecursive : 0) | (p.show ? GrepShowIgnored : 0);
        request.operation = p.operation;
        request.followLinksOut = p.followOut;
        if (p.dates) {
            // The request carries End itself, so the walk has to add the last day on its own to
            // agree with the reference.
            request.earliest = Start;
            request.latest = End;
        }
        request.source = &fs;
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + Describe(p));
        // Listing ahead on the workers changes nothing of what the walk gives.
        for (const bool ahead : {false, true}) {
            request.listAhead = ahead;
            const CWalkOutcome got = Walk(request, "");
            ASSERT_EQ(got.status, 0) << "ahead " << ahead;
            ASSERT_EQ(got.files, reference.m_files) << "ahead " << ahead;
            ASSERT_EQ(got.lines, reference.m_lines) << "ahead " << ahead;
        }
    }
}
