#pragma once
// Fixtures of the find-in-files walk tests: a folder tree in the test's temporary folder,
// a fake folder source with failures on demand, and one walk run through the document core
// with its file list and failure lines in readable form.

#include "core/document/grep/grep_data.h"
#include "tests/support/document/test_doc.h"

#include "core/runtime/host/progress_hooks.h"

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace grep_test {

/// UTF-16 to UTF-8 and back for readable expectations.
std::string Narrow(const std::u16string& text);
std::u16string Widen(const std::string& text);

/// A folder tree below a fresh folder of the test's temporary folder, removed with it.
class CTree {
public:
    CTree();
    ~CTree();
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;

    /// The root path without a final "/".
    const std::string& Root() const { return m_root; }
    /// A file of size bytes (sparse beyond its first byte) at the relative path, its folders
    /// made; with modified not 0, that modification time (file-time units).
    void File(const std::string& rel, uint64_t size = 3, uint64_t modified = 0) const;
    void Folder(const std::string& rel) const;
    /// A symbolic link at rel to target (an absolute path, or one relative to the root when
    /// it starts with "R/").
    void Link(const std::string& rel, const std::string& target) const;
    /// "R" at the start of a path, or after "|", becomes the root.
    std::string Expand(const std::string& text) const;

private:
    std::string m_root;
};

/// A progress object that answers "cancelled" from the k-th question on (0: never).
class CCancelAt : public CDocProgress {
public:
    bool CheckCancel() override { return m_nCancelAt == 0 || ++m_nAsked < m_nCancelAt; }
    int m_nCancelAt = 0;
    int m_nAsked = 0;
};

/// The output document of a run, with a progress object of its own.
class CGrepDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return &m_progress; }
    CCancelAt m_progress;
};

/// One node of the fake file system.
struct CFakeNode {
    bool folder = false;
    uint64_t size = 0;
    uint64_t modified = 0;
    std::string link = {};       ///< a link: the absolute fake path of its target
    ov::HRESULT listFails = 0;   ///< a folder that cannot be listed
    ov::HRESULT entryFails = 0;  ///< an entry its folder cannot examine
    uint64_t inode = 0;
};

/// A file system of absolute paths ("/r/a/b.txt") with links, unreadable folders and
/// entries that cannot be examined; it lists a folder as the disk listing does (links
/// described by their targets, links back to the folder or above it left out).
class CFakeFolders final : public IGrepFolderSource {
public:
    /// Thread-safe once the nodes are made. Applies keepFile to plain files, as the disk does.
    ov::HRESULT ListFolder(const char16_t* folder, std::vector<ov::CDirEntry>& entries, ov::PfnDirNameFilter keepFile,
                           void* context) override;
    std::u16string Resolve(const char16_t* path) override;

    /// Adds a node (its folders are made); returns it for further settings.
    CFakeNode& Add(const std::string& path, CFakeNode node);
    /// The real path a path stands for (links resolved), or "" when it leads nowhere.
    std::string Real(const std::string& path) const;
    /// The names directly in a real folder.
    std::vector<std::string> Children(const std::string& realFolder) const;

    std::map<std::string, CFakeNode> m_nodes;
    const CFakeNode& At(const std::string& path) const { return m_nodes.at(path); }
    std::atomic<int> m_nListed{0};
    /// From the k-th listing on, every listing raises out of memory (0: never).
    int m_nNoMemoryAt = 0;
};

/// The outcome of one walk in readable form (the root shown as "R").
struct CWalkOutcome {
    ov::HRESULT status = 0;
    std::vector<std::string> files;   ///< the file list in order
    std::vector<std::string> lines;   ///< failure lines: the output document's, then the run's own
    std::vector<std::string> folders; ///< the folders that could be read
    int32_t largeFiles = 0;
};

struct CWalkRequest {
    std::string folders;
    std::string spec = "*.*";
    const char* ignore = nullptr;
    uint64_t flags = GrepRecursive;
    uint8_t operation = 0;
    uint64_t earliest = 0;
    uint64_t latest = 0;
    bool followLinksOut = false;
    int cancelAt = 0;
    IGrepFolderSource* source = nullptr;
    bool (*outputRefuses)(uint64_t) = nullptr;
    int64_t fileLimit = 0;
    bool listAhead = true;
};

/// Runs GrepEnumFiles and GrepMakeFileInfo on a fresh output document; root (may be empty)
/// is shown as "R" in the outcome.
CWalkOutcome Walk(const CWalkRequest& request, const std::string& root);

/// Per-file counts of rg -c (matching lines per file) run in root with its arguments args
/// (already quoted for the shell), keyed by path with the root shown as "R". Fails the test
/// when rg is missing under CI=true; sets skip when it is missing otherwise.
std::map<std::string, int> RgCounts(const std::string& root, const std::string& args, bool& skip);

// One line of 40,000 units or, with lines, lines of 3,000 to 9,000 (views cut where the lines
// before the last line start do not fit), from an alphabet the code page holds (pairs of
// surrogates only in Unicode), with "ca" and "bc" for the anchors' matches at the text's ends.
std::u16string LongLinesText(bool lines, bool unicode, bool sjis, std::mt19937& random);

/// A seeded text of long and short lines, the same for the same state of random: 6,000 to
/// 36,000 units; one line in four 3,000 to 12,000 units long, the others up to 60; each unit a
/// letter of alphabet or, where unicode, one in fifty an emoji's surrogate pair; every break
/// of one kind (LF, CR LF or CR) or, in a fourth of the texts, each of its own; a third of the
/// texts without the last unit (most often their last break).
inline std::u16string SeededLongAndShortLines(std::mt19937& random, std::u16string_view alphabet, bool unicode)
{
    const char16_t* const breaks[] = {u"\n", u"\r\n", u"\r"};
    std::u16string text;
    const size_t units = 6000 + random() % 30000;
    const unsigned breakKind = random() % 4;
    while (text.size() < units) {
        const size_t length = random() % 4 == 0 ? 3000 + random() % 9000 : random() % 60;
        for (size_t i = 0; i < length; ++i)
            text += unicode && random() % 50 == 0 ? std::u16string(u"\U0001F600")
                                                  : std::u16string(1, alphabet[random() % alphabet.size()]);
        text += breaks[breakKind == 3 ? random() % 3 : breakKind];
    }
    if (random() % 3 == 0)
        text.pop_back();
    return text;
}

} // namespace grep_test
