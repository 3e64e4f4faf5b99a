// The folder walk of find and replace in files: the request's folders become the found
// files in a fixed order (each folder's files by name, then its subfolders by name), and
// then the file list with the large files first.

#include "core/document/doc_core.h"
#include "core/document/workpool/async_task.h"
#include "core/document/grep/grep_data.h"
#include "core/document/grep/grep_failure.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/detail/path_utf.h"
#include "core/runtime/platform/folder_enum.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

const char16_t c_szGrepFileRegexMark[6] = u"(?#<)";

namespace {

/// Links to folders followed below a folder of the request, at most.
constexpr int32_t MaxLinkDepth = 16;
constexpr uint32_t AnsiWithDetection = 0x10303;
constexpr uint32_t DetectUnicodeAndUtf8 = 0x60000;
/// Backtracking steps the file-name expression may take on one name: a runaway pattern
/// rejects the name instead of stalling the walk.
constexpr unsigned long NameRetryLimit = 1000000;

/// A ";"-separated list of name patterns, read once: leading spaces of each pattern are
/// skipped, the spaces before a ";" belong to it, an empty pattern accepts nothing, and the
/// first accepting pattern decides. A star followed by ASCII units without wildcards (the
/// common "*.txt") is tested as a suffix.
class CNamePatterns {
public:
    explicit CNamePatterns(const char16_t* list)
    {
        for (const char16_t* p = list; p;) {
            while (*p == u' ')
                ++p;
            const char16_t* start = p;
            while (*p && *p != u';')
                ++p;
            if (start != p)
                m_patterns.push_back({start, p, ov::IsStarDotStar(start, p), IsPlainSuffix(start, p)});
            p = *p ? p + 1 : nullptr;
        }
    }

    bool Accept(const std::u16string& name) const
    {
        const char16_t* first = name.data();
        const char16_t* last = first + name.size();
        for (const CPattern& pattern : m_patterns) {
            if (pattern.all)
                return true;
            const int fast = pattern.suffix ? SuffixMatch(pattern, first, last) : -1;
            if (fast == 1 || (fast < 0 && ov::MatchWildcard(first, last, pattern.first, pattern.last)))
                return true;
        }
        return false;
    }

private:
    struct CPattern {
        const char16_t* first;
        const char16_t* last;
        bool all;     // "*.*"
        bool suffix;  // "*" and ASCII units without "*", "?" or a leading space
    };

    static bool IsPlainSuffix(const char16_t* first, const char16_t* last)
    {
        if (last - first < 2 || first[0] != u'*' || first[1] == u' ')
            return false;
        return std::all_of(first + 1, last, [](char16_t c) { return c < 0x80 && c != u'*' && c != u'?'; });
    }

    static char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c; }

    /// 1 or 0 when the name's tail decides; -1 when it holds units the general match folds.
    static int SuffixMatch(const CPattern& pattern, const char16_t* first, const char16_t* last)
    {
        const ptrdiff_t n = pattern.last - pattern.first - 1;
        if (last - first < n)
            return 0;
        const char16_t* tail = last - n;
        for (ptrdiff_t i = 0; i < n; ++i) {
            if (tail[i] >= 0x80)
                return -1;
            if (FoldAscii(tail[i]) != FoldAscii(pattern.first[1 + i]))
                return 0;
        }
        return 1;
    }

    std::vector<CPattern> m_patterns;
};

/// One walk: the run, its patterns read once, the output document.
struct CWalk {
    CWalk(CDocCore& document, CGrepData& record)
        : doc(document), run(record), spec(record.m_pszFileSpec ? record.m_pszFileSpec : u""),
          ignore(record.m_pszIgnore)
    {
    }
    CDocCore& doc;
    CGrepData& run;
    CNamePatterns spec;
    CNamePatterns ignore;
    /// Device and inode of the folders open on the walk's chain that were entered through
    /// a link: a link back to one of them is a cycle (folders linking to each other), which
    /// would otherwise be walked again at every level up to the link depth.
    std::vector<std::pair<uint64_t, uint64_t>> linkedChain;

    bool OnLinkedChain(const ov::CDirEntry& e) const
    {
        return std::find(linkedChain.begin(), linkedChain.end(), std::make_pair(e.m_nDevice, e.m_nInode)) !=
               linkedChain.end();
    }
};

/// Whether a listed name keeps a byte that is not UTF-8 (as the lone surrogate U+DC80 to
/// U+DCFF that the path conversion makes of it).
bool KeepsByte(const std::u16string& name)
{
    return std::any_of(name.begin(), name.end(), ov::posix::detail::IsKeptByte);
}

/// The name as the patterns and the file-name expression read it: as the results show it,
/// each kept byte as U+FFFD (no lone surrogate reaches the expression engine).
template <typename TTest>
bool TestShownName(const std::u16string& name, TTest test)
{
    if (!KeepsByte(name))
        return test(name);
    return test(ov::posix::detail::PathAsText(name));
}

bool IsIgnored(const CWalk& walk, const std::u16string& name)
{
    return walk.run.m_pszIgnore &&
           TestShownName(name, [&](const std::u16string& shown) { return walk.ignore.Accept(shown); });
}

bool NamePasses(const CWalk& walk, const std::u16string& name)
{
    const CGrepData& run = walk.run;
    if (run.m_pFileRegex) {
        return TestShownName(name, [&](const std::u16string& shown) {
            const char16_t* first = shown.data();
            const int whole = ov::RegexMatchWhole(*run.m_pFileRegex, first, first + shown.size(), NameRetryLimit);
            // An engine without the memory for the name has not answered: the walk ends
            // out of memory (its guard), never leaving the file out as if it did not match.
            if (whole < 0)
                ov::RaiseNoMemory();
            return whole == 1;
        });
    }
    return !run.m_pszFileSpec || *run.m_pszFileSpec == 0 ||
           TestShownName(name, [&](const std::u16string& shown) { return walk.spec.Accept(shown); });
}

bool DatePasses(const CGrepData& run, uint64_t modified)
{
    return !run.m_bDateFilter || (run.m_nDateMin <= modified && modified < run.m_nDateMax);
}

/// Whether a link's resolved target lies in a folder of the request (a folder target counts
/// as inside when it is one of them, too).
bool LinkStaysInside(const CGrepData& run, const ov::CDirEntry& entry)
{
    if (entry.m_sTarget.empty())
        return false;
    const std::u16string target = entry.m_bDir ? entry.m_sTarget + u"/" : entry.m_sTarget;
    for (const std::u16string& folder : run.m_ResolvedFolders)
        if (target.size() >= folder.size() && target.compare(0, folder.size(), folder) == 0)
            return true;
    return false;
}

bool MayFollow(const CGrepData& run, const ov::CDirEntry& entry)
{
    return !entry.m_bLink || run.m_bFollowLinksOut || LinkStaysInside(run, entry);
}

bool ShowsLeftOut(const CGrepData& run)
{
    return (run.m_nRunFlags & GrepShowIgnored) != 0;
}

void AddFolderEnd(std::u16string& path)
{
    if (path.empty() || path.back() != u'/')
        path += u'/';
}

} // namespace

namespace {

/// One folder's listing, made on the walk's thread or ahead of it on a worker.
struct CListing {
    std::vector<ov::CDirEntry> entries;
    ov::HRESULT status = ov::S_OK;
};

bool KeepFileName(void* context, const std::u16string& name)
{
    return NamePasses(*static_cast<const CWalk*>(context), name);
}

/// Lists a folder into out; running out of memory (on any thread) becomes its status.
void ListInto(CWalk& walk, const std::u16string& path, CListing& out)
{
    CGrepData& run = walk.run;
    // A compiled expression serves one search at a time: with one, names are tested later.
    ov::PfnDirNameFilter keep = run.m_pFileRegex ? nullptr : KeepFileName;
    auto list = [&] { out.status = run.m_pFolders->ListFolder(path.c_str(), out.entries, keep, &walk); };
    if (!ov::CallCatchNoMemory(list)) {
        out.entries.clear();
        out.status = ov::E_OUTOFMEMORY;
    }
}

/// The subfolders one folder's walk enters, listed up to a window ahead on the worker pool.
class CListAhead {
public:
    CListAhead(CWalk& walk, const std::u16string& path, const std::vector<const ov::CDirEntry*>& folders)
        : m_walk(walk), m_paths(folders.size()), m_listings(folders.size())
    {
        for (size_t i = 0; i < folders.size(); ++i)
            m_paths[i] = path + folders[i]->m_sName + u'/';
        if (walk.run.m_bListAhead && folders.size() > 1)
            m_nWindow = size_t(std::max(2, g_nMaxThread));
        m_tasks.reserve(folders.size());
    }
    ~CListAhead() { m_tasks.clear(); }  // every task ends before the listings go

    /// The listing of the i-th folder (null: the walk lists it itself).
    CListing* Take(size_t i)
    {
        if (m_nWindow == 0)
            return nullptr;
        while (m_tasks.size() < std::min(m_paths.size(), i + m_nWindow)) {
            const size_t k = m_tasks.size();
            m_tasks.emplace_back(ov::RunAsync([this, k] { ListInto(m_walk, m_paths[k], m_listings[k]); }));
        }
        m_tasks[i].Wait();
        return &m_listings[i];
    }
    /// Frees the i-th listing once its folder is walked.
    void Done(size_t i) { std::vector<ov::CDirEntry>().swap(m_listings[i].entries); }

private:
    CWalk& m_walk;
    std::vector<std::u16string> m_paths;
    std::vector<CListing> m_listings;
    std::vector<ov::AsyncDetail::HANDLE<void>> m_tasks;
    size_t m_nWindow = 0;
};

ov::HRESULT WalkFolder(CWalk& walk, std::u16string& path, int32_t relPos, int32_t linkDepth, bool top,
                       bool& topFailed, CListing* listed)
{
    CDocCore& doc = walk.doc;
    CGrepData& run = walk.run;
    if (CDocProgress* progress = doc.GetProgress(); progress && !progress->CheckCancel())
        return ov::E_ABORT;
    CListing own;
    if (!listed) {
        ListInto(walk, path, own);
        listed = &own;
    }
    std::vector<ov::CDirEntry>& entries = listed->entries;
    const uint8_t toArray = run.m_nOperation;
    if (listed->status == ov::E_OUTOFMEMORY)
        return ov::E_OUTOFMEMORY;
    if (ov::Failed(listed->status)) {
        if (top) {
            topFailed = true;
            return ov::S_OK;
        }
        if (!ShowsLeftOut(run))
            return ov::S_OK;
        const std::u16string words = GrepSystemErrorWords(listed->status);
        return doc.GrepOpenFailed(run, path.c_str(), toArray, listed->status, 0, run.m_Results, words.c_str());
    }
    // Code-unit order: a capital Z comes before a small a.
    std::sort(entries.begin(), entries.end(),
              [](const ov::CDirEntry& a, const ov::CDirEntry& b) { return a.m_sName < b.m_sName; });
    const size_t base = path.size();
    const bool recursive = (run.m_nRunFlags & GrepRecursive) != 0;
    std::vector<const ov::CDirEntry*> folders;
    // One line for an entry left out; the path is cut back afterwards.
    auto leftOut = [&](const ov::CDirEntry& e, ov::HRESULT status, const char16_t* extra) {
        path += e.m_sName;
        if (e.m_bDir)
            path += u'/';
        const ov::HRESULT written = doc.GrepOpenFailed(run, path.c_str(), toArray, status, 0, run.m_Results, extra);
        path.resize(base);
        return written;
    };
    for (const ov::CDirEntry& e : entries) {
        ov::HRESULT written = ov::S_OK;
        if (e.m_hrError != ov::S_OK) {
            // Entries that cannot be examined: said when their name would have been searched.
            if (ShowsLeftOut(run) && !IsIgnored(walk, e.m_sName) && NamePasses(walk, e.m_sName))
                written = leftOut(e, e.m_hrError, GrepSystemErrorWords(e.m_hrError).c_str());
        } else if (e.m_bDir) {
            if (!recursive || IsIgnored(walk, e.m_sName))
                continue;
            if (!MayFollow(run, e)) {
                if (ShowsLeftOut(run))
                    written = leftOut(e, StatusGrepLinkOutside, nullptr);
            } else if (!e.m_bLink || (linkDepth < MaxLinkDepth && !walk.OnLinkedChain(e))) {
                folders.push_back(&e);
            }
        } else if (NamePasses(walk, e.m_sName) && e.m_nSize != 0 && DatePasses(run, e.m_ftWrite)) {
            if (IsIgnored(walk, e.m_sName)) {
                if (ShowsLeftOut(run))
                    written = leftOut(e, StatusGrepIgnored, nullptr);
            } else if (!MayFollow(run, e)) {
                if (ShowsLeftOut(run))
                    written = leftOut(e, StatusGrepLinkOutside, nullptr);
            } else {
                if (int64_t(run.m_FoundFiles.size()) >= run.m_nFileLimit)
                    return StatusGrepTooManyFiles;
                path += e.m_sName;
                run.m_FoundFiles.push_back(
                    {run.CopyText(path.data(), path.size()), e.m_nSize, relPos, e.m_nDevice, e.m_nInode});
                path.resize(base);
            }
        }
        if (ov::Failed(written))
            return written;
    }
    CListAhead ahead(walk, path, folders);
    for (size_t i = 0; i < folders.size(); ++i) {
        const ov::CDirEntry* e = folders[i];
        path += e->m_sName;
        path += u'/';
        bool unused = false;
        if (e->m_bLink)
            walk.linkedChain.emplace_back(e->m_nDevice, e->m_nInode);
        const ov::HRESULT walked =
            WalkFolder(walk, path, relPos, e->m_bLink ? linkDepth + 1 : linkDepth, false, unused, ahead.Take(i));
        if (e->m_bLink)
            walk.linkedChain.pop_back();
        path.resize(base);
        ahead.Done(i);
        if (ov::Failed(walked))
            return walked;
    }
    return ov::S_OK;
}

} // namespace

ov::HRESULT CDocCore::GrepWalkFolder(CGrepData& run, std::u16string& path, int32_t relPos, int32_t linkDepth,
                                     bool top, bool& topFailed)
{
    CWalk walk(*this, run);
    return WalkFolder(walk, path, relPos, linkDepth, top, topFailed, nullptr);
}

namespace {

/// The pieces of a "|"-separated folder list, empty ones left out, each with a final "/".
std::vector<std::u16string> FolderPieces(const char16_t* folders)
{
    std::vector<std::u16string> pieces;
    const std::u16string list = folders ? folders : u"";
    for (size_t from = 0; from <= list.size();) {
        size_t to = list.find(u'|', from);
        if (to == std::u16string::npos)
            to = list.size();
        if (to > from) {
            pieces.push_back(list.substr(from, to - from));
            AddFolderEnd(pieces.back());
        }
        from = to + 1;
    }
    return pieces;
}

} // namespace

ov::HRESULT CDocCore::GrepEnumFiles(CGrepData& run, const char16_t* folders, std::vector<std::u16string>& outFolders)
{
    const size_t markLength = std::size(c_szGrepFileRegexMark) - 1;
    const char16_t* spec = run.m_pszFileSpec ? run.m_pszFileSpec : u"";
    if (std::u16string_view(spec).starts_with(c_szGrepFileRegexMark)) {
        // No find flags: letters match without regard to case, in the host's syntax.
        run.m_pFileRegex = NewRegexHost(0, spec + markLength, nullptr, false);
        if (!run.m_pFileRegex) {
            ov::HRESULT written = ov::S_OK;
            auto line = [&] {
                written = GrepOpenFailed(run, spec + markLength, run.m_nOperation, ov::HRESULT(StatusInvalidRegex), 0,
                                         run.m_Results, nullptr);
            };
            if (!ov::CallCatchNoMemory(line))
                written = ov::E_OUTOFMEMORY;
            return ov::Failed(written) ? written : ov::HRESULT(StatusInvalidRegex);
        }
    }
    ov::HRESULT status = ov::S_OK;
    auto walkAll = [&] {
        CWalk walk(*this, run);
        const std::vector<std::u16string> pieces = FolderPieces(folders);
        run.m_ResolvedFolders.clear();
        for (const std::u16string& piece : pieces) {
            std::u16string resolved = run.m_pFolders->Resolve(piece.c_str());
            if (!resolved.empty()) {
                AddFolderEnd(resolved);
                run.m_ResolvedFolders.push_back(std::move(resolved));
            }
        }
        for (const std::u16string& piece : pieces) {
            std::u16string path = piece;
            bool topFailed = false;
            status = WalkFolder(walk, path, int32_t(piece.size()), 0, true, topFailed, nullptr);
            if (ov::Failed(status))
                return;
            if (topFailed) {
                status = GrepOpenFailed(run, piece.c_str(), run.m_nOperation, StatusGrepCannotOpen, 0, run.m_Results,
                                        nullptr);
                if (ov::Failed(status))
                    return;
            } else {
                outFolders.push_back(piece);
            }
        }
    };
    if (!ov::CallCatchNoMemory(walkAll))
        status = ov::E_OUTOFMEMORY;
    if (status == StatusGrepTooManyFiles) {
        run.m_FoundFiles.clear();
        auto line = [&] {
            const ov::HRESULT written = GrepOpenFailed(run, folders ? folders : u"", run.m_nOperation,
                                                       StatusGrepTooManyFiles, 0, run.m_Results, nullptr);
            if (ov::Failed(written))
                status = written;
        };
        if (!ov::CallCatchNoMemory(line))
            status = ov::E_OUTOFMEMORY;
    }
    run.m_pFileRegex = DeleteRegexHost(run.m_pFileRegex);
    return status;
}

namespace {

void GrepMakeFileList(CGrepData& run, uint32_t codePage)
{
    const uint32_t word = codePage == AnsiWithDetection ? ov::AnsiCodePage() + DetectUnicodeAndUtf8 : codePage;
    std::vector<bool> keep(run.m_FoundFiles.size(), true);
    size_t kept = run.m_FoundFiles.size();
    if (run.m_nOperation == 1) {
        // Replacing in a file reached by two paths would apply every replacement twice.
        std::set<std::pair<uint64_t, uint64_t>> listed;
        for (size_t i = 0; i < run.m_FoundFiles.size(); ++i) {
            const CGrepFoundFile& f = run.m_FoundFiles[i];
            if ((f.m_nDevice != 0 || f.m_nInode != 0) && !listed.insert({f.m_nDevice, f.m_nInode}).second) {
                keep[i] = false;
                --kept;
            }
        }
    }
    run.m_Files.clear();
    run.m_Files.reserve(kept);
    for (const bool large : {true, false}) {
        for (size_t i = 0; i < run.m_FoundFiles.size(); ++i) {
            const CGrepFoundFile& f = run.m_FoundFiles[i];
            if (keep[i] && (f.m_nSize >= run.m_nLargeFileBytes) == large)
                run.m_Files.emplace_back(f, &run.m_Heap, word);
        }
        if (large)
            run.m_nLargeFiles = int32_t(run.m_Files.size());
    }
    run.m_FoundFiles.clear();
}

} // namespace

ov::HRESULT CDocCore::GrepMakeFileInfo(CGrepData& run, uint32_t codePage)
{
    auto make = [&] { GrepMakeFileList(run, codePage); };
    if (ov::CallCatchNoMemory(make))
        return ov::S_OK;
    run.m_Files.clear();
    run.m_nLargeFiles = 0;
    run.m_FoundFiles.clear();
    return ov::E_OUTOFMEMORY;
}
