#pragma once
// The arguments of one find as the dispatcher hands them to a scan loop, the six axes
// that pick the loop, and the injectable thresholds of the loops.

#include "core/runtime/platform/status.h"
#include "core/search/find_string.h"

#include <cstdint>
#include <string>

struct CPointU;
class CNumRange;
struct CRegex;
struct CFuzzyFind;
class CDocCore;

/// The axes of the scan-loop family `CDocCore::FindStringLogicalScan`.
enum class EFindStorage : uint8_t { Wide, Byte, Mem };
enum class EFindMatch : uint8_t { NumRange, Regex, Fuzzy, Case, NoCase };
enum class EFindDir : uint8_t { Next, Prev };
enum class EFindFilter : uint8_t { Visible, All };
enum class EFindRange : uint8_t { Sel, Doc };
enum class EFindEol : uint8_t { Lines, MultiLine };


struct CFindScanArgs;

/// Takes the matches of one page of `CDocCore::FindMatchesPage` while a scan goes on: asked
/// after each match a plain, regular-expression or fuzzy scan finds (its positions and
/// replacement in the arguments), it either takes the match and makes the arguments those
/// of the search the page would make next (true: the scan runs again from there, as a fresh
/// call would), or leaves the match to the caller as the call's result (false).
class CFindPageSink {
public:
    virtual bool OnMatch(CFindScanArgs& args) = 0;
    /// Forward whole-document plain scans over lines held in memory ask, before each line
    /// they would visit: the first line of [line, last] that may hold a match of the find
    /// text (its length n, alt the second case form or null, the find's flags), with
    /// `candidate` true; or, when none of the lines tested so far does, the line after them
    /// with `candidate` false (last + 1 when none of [line, last] may hold a match). Lines
    /// before the answer are passed over unsearched: the scan counts them as visited lines
    /// on its progress (the same steps and cancel checks) and, for a line that is not a
    /// candidate, asks again from it.
    virtual int64_t NextCandidateLine(CDocCore& doc, int64_t line, int64_t last, const char16_t* find, int64_t n,
                                      const char16_t* alt, uint64_t flags, bool& candidate)
    {
        (void)doc, (void)last, (void)find, (void)n, (void)alt, (void)flags;
        candidate = true;
        return line;
    }
    /// Asked while a long pre-scan of the page's lines runs: true when the page is to stop
    /// (its scan then answers cancelled).
    virtual bool StopAsked() { return false; }

protected:
    ~CFindPageSink() = default;
};

/// One find, as `CDocCore::FindStringLogical` takes it (see there for each field). The
/// found positions are in-out: a selection search reads the selection from them.
struct CFindScanArgs {
    const char16_t* pszFind;
    CPointU* pptStart;
    CPointU* pptFoundStart;
    CPointU* pptFoundEnd;
    bool bSkipFirst;
    uint64_t nFlags;
    std::u16string* pstrReplaced;
    const char16_t* pszReplace;
    const CNumRange* pNumRange;
    const CRegex* pRegex;
    int nFindLines;
    bool bNotBol;
    bool bBox;
    const char16_t** ppMatch;
    int* pnMatchLen;
    int64_t llProgress;
    const CFuzzyFind* pFuzzy;
    /// Receives the text of the reported match when a replacement is to be built.
    std::u16string* pstrMatched = nullptr;
    /// The page that takes the matches one after another (null: the first match ends the
    /// call).
    CFindPageSink* pPage = nullptr;
};

/// The candidate-line pre-scan as the loops call it: (document, first line, last line,
/// find text, its length, second form (null for match case), flags, forward) -> the
/// nearest line of [first, last] in search order that may hold a match, -1 none, -2
/// switch the jump off for the rest of the call.
using PFN_FIND_CANDIDATE_LINE = int64_t (*)(CDocCore* doc, int64_t first, int64_t last, const char16_t* find,
                                            int64_t n, const char16_t* alt, uint64_t flags, bool forward);

/// Thresholds of the scan loops (tests lower them).
struct CFindTuning {
    /// Lines between two asks of the candidate pre-scan.
    int64_t m_nJumpEvery = 65535;
    /// Least lines left to the loop's end for an ask.
    int64_t m_nJumpMinLines = 262144;
    /// Milliseconds of a steady clock (null: the core's).
    int64_t (*m_pfnNowMs)() = nullptr;
    /// The pre-scan (null: `CDocCore::FindCandidateLine`).
    PFN_FIND_CANDIDATE_LINE m_pfnCandidateLine = nullptr;
    /// Pre-scan: lines per block, the interval (in line numbers) at which a block looks
    /// for a nearer block's candidate, the longest line it lowers, and its members (0: the
    /// smaller of the hardware threads and g_nMaxThread).
    int64_t m_nCandidateBlock = 8192;
    int64_t m_nCandidateCheck = 256;
    int64_t m_nCandidateLongest = 4096;
    int m_nCandidateMembers = 0;
    /// Test hook: told the member as it takes a block of the pre-scan, before it tests a line
    /// (it may hold the member there).
    void (*m_pfnCandidateBlockTaken)(int member) = nullptr;
    /// Test hook: true when the per-member scratch of that member is to fail to allocate.
    bool (*m_pfnCandidateAllocFails)(int member) = nullptr;
    /// Test hook: true when memory is to run out (the out-of-memory escape raised) as the
    /// scratch, the pattern and the read context of that member are made.
    bool (*m_pfnCandidateMemoryRunsOut)(int member) = nullptr;
    /// Test hook: told the member right after it read a line not held in memory through its
    /// read context in the pre-scan (it may raise the out-of-memory escape there).
    void (*m_pfnCandidateLineRead)(int member) = nullptr;
    /// Benchmark and test switch: the regular-expression loops, the candidate-line pre-scan
    /// and the replace engine's line matcher test the pattern's required literal before
    /// running the engine (not a user setting).
    bool m_bRegexPrefilter = true;
    /// Benchmark and test switch: a page of `FindMatchesPage` over the whole document takes
    /// its matches inside one call of the find (false: one call per match).
    bool m_bPageOneWalk = true;
    /// Benchmark and test switch: such a page's plain searches are one scan, resumed after
    /// each match it takes (false: a scan of their own each).
    bool m_bPageOneScan = true;
    /// Benchmark and test switch: such a page's walk over lines held in memory tests runs of
    /// lines for the find text first, in one tight loop, and visits only the lines that pass
    /// (false: every line is visited). A run holds m_nPageCandidateLines lines; after a run
    /// where no line passed the next is twice as long, up to m_nPageCandidateMostLines. The
    /// runs are tested by a team of m_nPageCandidateMembers (1: on the calling thread; a
    /// team's start and end cost more than the test of a page's lines on a loaded machine).
    /// A run is tested with no progress step and no cancel check: a run of the most lines
    /// (1 Mi) of some hundred characters takes some tens of milliseconds; a run's time grows
    /// with its text, at most that of the whole document in memory (some tenths of a second
    /// a gigabyte) before cancel is seen again. Between runs the lines passed over take the
    /// progress steps and cancel checks of visited lines.
    bool m_bPageCandidates = true;
    int64_t m_nPageCandidateLines = 1024;
    int64_t m_nPageCandidateMostLines = int64_t(1) << 20;
    int m_nPageCandidateMembers = 1;
    /// Test hook: told the first line and the count of each run of lines such a page flags.
    void (*m_pfnPageCandidatesFlagged)(int64_t first, int64_t count) = nullptr;
    /// Asked before each run of lines such a page flags (null: never): true stops the page,
    /// which then answers 0x80004004 (cancelled), as it does when its cancel flag was seen
    /// at a run. Whoever sets it must clear it.
    bool (*m_pfnPageStop)() = nullptr;
    /// Test hook: true when the regular expression of that member is to fail to compile.
    bool (*m_pfnCandidateRegexFails)(int member) = nullptr;
    /// Test hook: true when the lower-cased copy of the n-th window (from 1) of a regular-
    /// expression find is to fail to allocate.
    bool (*m_pfnLowerCopyFails)(int64_t n) = nullptr;
    /// Units in the line buffer from which a joined window that slides down one line is
    /// moved back to the buffer's start (below it the buffer keeps growing).
    int64_t m_nSlideCompact = int64_t(1) << 26;
    /// Test hook: true when the file-backed line of that index is to fail to load.
    bool (*m_pfnLoadFails)(int64_t line) = nullptr;
    /// The collector's line pre-scan of a plain pattern over line breaks: the least lines
    /// of a document for it, its lines per part and the least lines of one worker's block.
    int64_t m_nCollectPrescanLines = int64_t(1) << 16;
    int64_t m_nCollectPrescanPartLines = int64_t(1) << 22;
    int64_t m_nCollectPrescanLeastBlock = 4096;
    /// More than one line in this many of a part flagged sends the rest of the collection
    /// to the searches in turn (below 2: never).
    int64_t m_nCollectPrescanMostFlagged = 8;
    /// The pre-scan's members (0: the smaller of the hardware threads and g_nMaxThread).
    int m_nCollectPrescanMembers = 0;
    /// Test hook: true when the line flags of that part (from 0) are to fail to allocate.
    bool (*m_pfnCollectPrescanAllocFails)(int64_t part) = nullptr;
};
