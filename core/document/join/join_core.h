#pragma once
// The separated-values join: its flags and match kinds, the records its matching tasks
// share, and the algorithm object's matching run. The first document's keys are cut into
// contiguous parts, one task a part on the worker pool; every task searches the whole
// sorted key array of the second document, which no task changes, and keeps its pairs in
// its own list; the lists are appended in task order, so the pairs come in the order of
// the first keys.
//
// A second-document line given to at most one first key (`ovJoinUniqueKey1`) is decided
// as one task over all first keys in their order would decide it, whatever the number of
// tasks: the tasks first collect every key's candidates and mark the lines they want in
// one shared map; a key whose candidates no other key wants settles on its task, the keys
// that share a candidate settle afterwards on the calling thread, in first-key order.

#include "core/document/doc_parallel.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/psort/hash_yx.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class CDocCore;
class CDocProgress;
class CFuzzyCore;
class CJoinCsvHooks;
struct CFuzzyFind;
struct CSortKeySeams;

namespace ov {
namespace AsyncDetail {
struct TASK;
}
}  // namespace ov

/// The join flags, the macro constants of a join. The kind field (`JoinKindField`) holds
/// one value; the other bits combine freely.
inline constexpr uint32_t ovJoinUniqueKey1 = 0x1;       ///< a second line takes part in at most one pair
inline constexpr uint32_t ovJoinUniqueKey2 = 0x2;       ///< a first key takes at most one partner
inline constexpr uint32_t ovJoinIncludeAll1 = 0x4;      ///< a first key without partner gives (line, -1)
inline constexpr uint32_t ovJoinIncludeAll2 = 0x8;      ///< unmatched second lines are added as (-1, line)
inline constexpr uint32_t ovJoinMatchCase = 0x10;       ///< keys compare with their letter case
inline constexpr uint32_t ovJoinSimpleMerge = 0x20;     ///< kind field: line i with line i
inline constexpr uint32_t ovJoinIgnoreHeadings1 = 0x40; ///< the first document's heading lines are not keyed
inline constexpr uint32_t ovJoinIgnoreHeadings2 = 0x80; ///< the same for the second document
inline constexpr uint32_t ovJoinContain = 0x100;        ///< kind field: the first key contains the second
inline constexpr uint32_t ovJoinStartWith = 0x200;      ///< kind field: the first key starts with the second
inline constexpr uint32_t ovJoinEndWith = 0x300;        ///< kind field: the first key ends with the second
inline constexpr uint32_t ovJoinMatchSplitBoth = 0x400; ///< kind field: both key cells split into values
inline constexpr uint32_t ovJoinMatchSplitOne = 0x500;  ///< kind field: the second key cell splits
inline constexpr uint32_t ovJoinFuzzy = 0x2000;         ///< fuzzy comparison of key texts
inline constexpr uint32_t ovJoinSwap = 0x8000;          ///< exchange the two documents first
/// The join dialog's split limit is in force; no macro constant names it and the join
/// reads the limit whatever it says.
inline constexpr uint32_t JoinEnableLimit = 0x4000;
inline constexpr uint32_t JoinKindField = 0x720;

/// The match kinds: what the flags ask, as the matching tasks read it. Kinds 4, 6, 8,
/// 10, 13 and 15 are the swapped forms, which the document object resolves by exchanging
/// the documents before matching; they never reach the tasks.
enum EJoinKind : uint8_t {
    JoinKindEqual = 0,         ///< whole key cells equal (hashed)
    JoinKindSimpleMerge = 1,   ///< line by line, no keys
    JoinKindSplitBoth = 2,     ///< a value of the first cell equals a value of the second (hashed)
    JoinKindSplitOne = 3,      ///< the whole first cell equals a value of the second (hashed)
    JoinKindContain = 5,       ///< the first text contains the second key
    JoinKindStartWith = 7,     ///< the first text starts with the second key
    JoinKindEndWith = 9,       ///< the first text ends with the second key
    JoinKindFuzzy = 11,        ///< a fuzzy match covers the whole first text
    JoinKindFuzzyContain = 12, ///< a fuzzy match anywhere in the first text
    JoinKindFuzzyStart = 14,   ///< a fuzzy match at the start of the first text
};

/// The flag bits of an output column (`CSortInfo::m_dwFlags`) in a join's column list.
inline constexpr uint32_t JoinColumnSecond = 0x1;   ///< the column belongs to the second document
inline constexpr uint32_t JoinColumnOutput = 0x2;   ///< the column is written
inline constexpr uint32_t JoinColumnCombine = 0x4;  ///< no separator before it: one cell with the column before
inline constexpr uint32_t JoinColumnCoalesce = 0x8; ///< with JoinColumnCombine: the first non-empty cell of the group
inline constexpr uint32_t JoinColumnGroup = 0x10;   ///< set by the writer: a member of a concatenation group

/// The most pairs a join may write: a line array holds 2^40 - 2 lines and the result
/// ends with one empty line more.
inline constexpr uint64_t JoinMaxPairs = (uint64_t(1) << 40) - 3;
/// The join would make more pairs than memory or a document can hold: refused before its
/// lists grow.
inline constexpr ov::HRESULT JoinTooManyPairs = static_cast<ov::HRESULT>(0xA000009Eu);
/// With `ovJoinUniqueKey1`: the second lines every first key could take, weighed before
/// each is given to one key, would need more memory than is free (however few pairs the
/// join writes): refused before its lists grow.
inline constexpr ov::HRESULT JoinTooManyCandidates = static_cast<ov::HRESULT>(0xA000009Fu);
/// Bytes a pair costs while a run lasts (its task's list, then the merged list), and a
/// candidate of the `ovJoinUniqueKey1` rounds.
inline constexpr uint64_t JoinPairBytes = 2 * sizeof(std::pair<int64_t, int64_t>);
inline constexpr uint64_t JoinCandidateBytes = sizeof(int64_t);

/// The match kind of the flags (the swapped kind with `ovJoinSwap`).
uint8_t JoinMatchKind(uint32_t flags);
/// Whether kind is matched by the tasks (0, 2, 3, 5, 7, 9, 11, 12, 14).
bool JoinKindIsMatched(uint8_t kind);

/// A pair of matched lines (0-based): a first-document line and its second-document
/// partner, -1 standing for no line.
using JoinPair = std::pair<int64_t, int64_t>;
using JoinPairs = std::vector<JoinPair>;

/// What a test may set of a matching run; the defaults are the run's own.
struct CJoinMatchSeams {
    /// 1..1024 forces the number of tasks (else the second document's thread choice).
    int32_t nTasks = 0;
    /// Above 0: the least first keys per task (else 100).
    int64_t nMinItems = 0;
    /// The wait of one slice (else `ov::WaitAsyncTaskFor`): answers whether the task ran.
    bool (*pfnWaitFor)(ov::AsyncDetail::TASK* task, int64_t ns, void* context) = nullptr;
    void* pWaitContext = nullptr;
    /// Task j runs out of memory when its pair list first grows; -1 never.
    int32_t nNoMemoryTask = -1;
    /// The shared claimed map cannot be had.
    bool bNoMemoryClaimedMap = false;
    /// The calling thread runs out of memory while it settles shared candidates.
    bool bNoMemorySettle = false;
    /// Above 0: the bytes the run's pairs and candidates may take (else the process-wide
    /// source's, `SetJoinRoomSource`, else the memory the machine has available).
    uint64_t nRoomBytes = 0;
    /// The run counts its lists before it lists them whatever its room.
    bool bCountFirst = false;
};

/// A source of the bytes a join's pairs and candidates may take.
using PFN_JoinRoomSource = uint64_t (*)();
/// Sets the process-wide source of a join's room that a run without its own room
/// (`CJoinMatchSeams::nRoomBytes`) reads (null: the memory the machine has available);
/// returns the one set before. Tests set it so that no run depends on the machine's memory.
PFN_JoinRoomSource SetJoinRoomSource(PFN_JoinRoomSource source);

/// What a test may set of a whole join; the defaults are the join's own.
struct CJoinSeams {
    CJoinMatchSeams match;                     ///< the matching tasks
    int32_t nKeySlots = 0;                     ///< 1..1024 forces the hash passes' workers
    int64_t nKeyMinLines = 0;                  ///< above 0: the hash passes' least lines a worker
    const CSortKeySeams* pTextKeys = nullptr;  ///< the text key passes' seams
    CJoinSortTuning sort;                      ///< the key sorts
};

/// What every matching record shares whatever its key type: the fields of one matching
/// run that every task reads. Only `m_nPosition` and the stop flag (`m_bStop`, from the
/// parallel base, as is the progress object `m_pProgress`) change while tasks run.
struct CJoinCsvDataBase : CParallelData {
    CDocCore* m_pDoc1 = nullptr;   ///< the document whose keys the tasks divide
    CDocCore* m_pDoc2 = nullptr;   ///< the document whose sorted keys every task searches
    uint32_t m_nFlags = 0;         ///< the join flags (no `ovJoinSwap`)
    int64_t m_nLines1 = 0;         ///< lines of the first document
    int64_t m_nLines2 = 0;         ///< lines of the second document: the claimed map's size
    int64_t m_nHeadings1 = 0;      ///< heading lines left out at the top of the first document
    int64_t m_nHeadings2 = 0;      ///< the same of the second document
    uint8_t m_nKind = 0;           ///< the match kind
    /// The line of the key task 0 finished last: the waiter's progress.
    std::atomic<int64_t> m_nPosition{0};
    /// The one claimed map of the run, shared by every task instead of a map a task
    /// (`m_nLines2` bytes; bit 0: the line got a partner), or null when neither
    /// `ovJoinUniqueKey1` nor `ovJoinIncludeAll2` is set.
    uint8_t* m_pClaimed = nullptr;
    /// The round the tasks run: 0 match and pair, 1 collect candidates (`ovJoinUniqueKey1`),
    /// 2 settle the candidates no other key wants, 3 count what round 0 or 1 will list.
    uint8_t m_nRound = 0;
    /// Whether a count round set every task's `m_nCount` (a run whose lists might not fit
    /// its room is counted first).
    bool m_bCounted = false;
    /// The most a task's count round counts: past it the run is refused, so the count
    /// stops there (and never wraps).
    uint64_t m_nCountRoom = UINT64_MAX;
    /// The rounds of the run that report progress and those already done: each round
    /// takes its share of the bar, so the bar runs on from one round into the next.
    int64_t m_nRounds = 1;
    int64_t m_nRoundsDone = 0;
    /// The fuzzy matcher of the fuzzy kinds and the prepared pattern of every second key
    /// (null for a key whose pattern the matcher refuses).
    const CFuzzyCore* m_pFuzzy = nullptr;
    const CFuzzyFind* const* m_ppPatterns = nullptr;
    const CJoinMatchSeams* m_pSeams = nullptr;
};

/// The shared record of one matching run over a second key array of KEY records.
template <class KEY>
struct CJoinCsvData : CJoinCsvDataBase {
    const KEY* m_pKey2First = nullptr;  ///< the sorted second key array
    const KEY* m_pKey2Last = nullptr;
    /// Text kinds: where each length of the second keys starts (by length), the last entry
    /// the array's end.
    std::vector<std::pair<uint64_t, const KEY*>> m_aLengthGroups;
    /// Hashed kinds: where the second keys of each value of the first word's top bits
    /// start (entry p: the first key whose first word shifted right by `m_nDirectoryShift`
    /// is p or more; one entry more at the end), or null for a plain binary search.
    const uint32_t* m_pDirectory = nullptr;
    int m_nDirectoryShift = 64;
};

/// A first key that shares a candidate with another key: where its pairs go in its task's
/// list, and its candidates.
struct CJoinSharedKey {
    size_t m_nPairPos = 0;     ///< index in the task's pair list before which its pairs go
    size_t m_nKey = 0;         ///< the key's index in the task's part
    size_t m_nOutFirst = 0;    ///< its settled pairs in the task's `m_aSettled`
    size_t m_nOutLast = 0;
};

/// What one task owns of a run, whatever its key type.
struct CJoinCsvUniqueDataBase : CParallelSlot {
    JoinPairs* m_pPairs = nullptr;   ///< the task's own pairs (the launcher owns the list)
    uint32_t m_nTask = 0;            ///< the task's index, from 0
    int32_t m_nStatus = 0;           ///< the task's result of the latest round
    /// Counted kinds: the pairs (round 0) or candidates (round 1) the task's part lists.
    uint64_t m_nCount = 0;
    /// `ovJoinUniqueKey1`: the candidates of every key of the part, one after another
    /// (second lines, in the order the kind finds them), and the end of each key's.
    std::vector<int64_t> m_aCandidates;
    std::vector<uint64_t> m_aCandidateEnds;
    /// Keys whose candidates other keys want too, in key order, and their settled pairs.
    std::vector<CJoinSharedKey> m_aShared;
    JoinPairs m_aSettled;
};

/// The record of one task over a part of the first key array of KEY records.
template <class KEY>
struct CJoinCsvUniqueData : CJoinCsvUniqueDataBase {
    const KEY* m_pKey1First = nullptr;  ///< the task's part of the first keys
    const KEY* m_pKey1Last = nullptr;
};

/// The first-document line of a key record.
template <class KEY>
int64_t JoinKeyLine(const KEY& k)
{
    if constexpr (requires { k.m_nY; })
        return k.m_nY;
    else
        return k.line;
}

/// The parts of n first keys for count tasks: n / count keys each, the last task taking
/// the rest; with wholeLines (split values of both cells) a cut inside the array moves
/// forward while the key after it has the line of the key before it, so that no line's
/// values are divided, and tasks whose start reached the end get empty parts.
template <class KEY>
std::vector<std::pair<size_t, size_t>> JoinTaskParts(const KEY* keys, size_t n, int count, bool wholeLines)
{
    std::vector<std::pair<size_t, size_t>> parts(static_cast<size_t>(count));
    const size_t chunk = n / size_t(count);
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        size_t end = i + 1 == count ? n : std::min(n, start + chunk);
        if (wholeLines)
            while (end > 0 && end < n && JoinKeyLine(keys[end]) == JoinKeyLine(keys[end - 1]))
                ++end;
        parts[size_t(i)] = {start, end};
        start = end;
    }
    return parts;
}

/// One matching request: the sorted key arrays, the documents and the flags.
template <class KEY1, class KEY2>
struct CJoinMatchInput {
    CDocCore* pDoc1 = nullptr;
    CDocCore* pDoc2 = nullptr;
    const KEY1* pKey1 = nullptr;  ///< first keys in line order (split values by ordinal)
    size_t nKey1 = 0;
    const KEY2* pKey2 = nullptr;  ///< second keys in the kind's order
    size_t nKey2 = 0;
    uint32_t nFlags = 0;
    uint8_t nKind = 0;
    int64_t nLines1 = 0;
    int64_t nLines2 = 0;
    int64_t nHeadings1 = 0;
    int64_t nHeadings2 = 0;
};

/// The join's algorithm object; it owns nothing. The join driver (its key passes, the
/// checks and the writer of the rows) completes it.
class CJoinCsvCore {
public:
    CJoinCsvHooks* m_pHooks = nullptr;
    CDocProgress* m_pProgress = nullptr;
    /// The fuzzy kinds' matcher: the application's fuzzy-search settings.
    const CFuzzyCore* m_pFuzzy = nullptr;
    /// Test seams of the passes (null: the join's own choices).
    const CJoinSeams* m_pSeams = nullptr;

    // ---- The driver (join_driver.cpp) ----
    /// The flags and column list of a swapped join seen from the other side: every
    /// column's document bit flipped, the flag pairs (unique keys, include all, ignore
    /// headings) exchanged and `ovJoinSwap` cleared.
    static uint32_t Unswap(uint32_t flags, std::vector<CSortInfo>& columns);
    /// 0 when the join may run: 0x80004005 without a first document, 0xA0000018 when a
    /// document of a two-document join is filtered, 0x80070057 for `ovJoinFuzzy` with the
    /// ends-with or a splitting kind.
    ov::HRESULT Check(uint32_t flags, const CDocCore* doc1, const CDocCore* doc2) const;
    /// Whether the column list names every column of both documents in order (of the one
    /// document when doc2 is doc1), none combined and none written after them, so that
    /// whole lines may be copied; never for a column extraction (no doc2).
    static bool IsSelectAll(const std::vector<CSortInfo>& columns, const CDocCore* doc1, const CDocCore* doc2);
    /// Fills pairs (empty on entry) with the join's line pairs: the heading pairs, then the
    /// matched pairs in first-line order, then the unmatched second lines; or (line, -1)
    /// for every used line without doc2; or line by line with `ovJoinSimpleMerge`. threads
    /// (may be null) is raised to the most workers a pass used; separator and limit serve
    /// the splitting kinds. 0 or a failure (see the join's status table); the documents
    /// are only read.
    ov::HRESULT Match(JoinPairs& pairs, uint32_t flags, CDocCore* doc1, int32_t column1, CDocCore* doc2,
                      int32_t column2, int32_t* threads, const char16_t* separator, int32_t limit);
    /// The key passes, sorts and matching of the keyed kinds, appending to pairs.
    template <class KEY1, class KEY2>
    ov::HRESULT MatchKeys(JoinPairs& pairs, uint32_t flags, uint8_t kind, CDocCore* doc1, int32_t column1,
                          int64_t lines1, CDocCore* doc2, int32_t column2, int64_t lines2, int32_t* threads,
                          const char16_t* separator, int32_t limit);
    /// Appends (-1, line) for every second line from the first one keyed on that got no
    /// partner (claimed entry 1), is not empty and, with a skip map, is not kept out by it.
    static void AppendUnmatchedSecondLines(JoinPairs& pairs, const std::vector<uint8_t>& claimed, uint32_t flags,
                                           CDocCore* doc2, int64_t lines2, const std::vector<uint8_t>* skip);
    /// Gives result the code page as its encoding, doc1's file code page and byte-order
    /// mark, and the modified mark.
    static void PrepareResult(const CDocCore* doc1, CDocCore* result, uint32_t codePage);

    // ---- The rows (join_rows.cpp) ----
    /// Writes one row a pair into result (emptied and prepared): whole lines when
    /// selectAll, else the cells of the column list (which gets the group bit); then the
    /// final empty line, doc1's mode, the modified mark and empty undo and redo lists. 0,
    /// or the first failure, after which result holds the rows written before it.
    ov::HRESULT Insert(const JoinPairs& pairs, CDocCore* doc1, CDocCore* doc2, CDocCore* result,
                       std::vector<CSortInfo>& columns, bool selectAll);

    /// Matches the first keys against the second on the workers and appends the pairs to
    /// pairs, in first-key order (each key's partners in the order of the second array;
    /// (line, -1) in its key's place with `ovJoinIncludeAll1`). With `ovJoinUniqueKey1`
    /// or `ovJoinIncludeAll2`, claimed (required then) receives `nLines2` bytes, 1 for
    /// every second line that got a partner. tasksUsed (may be null) gets the task count.
    /// 0 done; 0x80004005 a kind the tasks do not match (before any work); 0x80070057 no
    /// claimed map where one is needed or key arrays that do not fit the line counts;
    /// 0x8007000E out of memory; 0x80004004 cancelled through the progress object. On
    /// failure pairs is as it was.
    template <class KEY1, class KEY2>
    ov::HRESULT MatchKeyArrays(JoinPairs& pairs, const CJoinMatchInput<KEY1, KEY2>& input,
                               std::vector<uint8_t>* claimed, int32_t* tasksUsed,
                               const CJoinMatchSeams* seams = nullptr);

    /// The work of one task of one round: 0, 0x8007000E when memory ran out, 0x80004005
    /// for a kind the instance does not match.
    template <class KEY1, class KEY2>
    int32_t MatchMT(CJoinCsvData<KEY2>* data, CJoinCsvUniqueData<KEY1>* task);
};

/// The instances: the three hashed ones share one body; the text keys have their own.
extern template int32_t CJoinCsvCore::MatchMT(CJoinCsvData<HASH_INFO256_Y>*, CJoinCsvUniqueData<HASH_INFO256_Y>*);
extern template int32_t CJoinCsvCore::MatchMT(CJoinCsvData<HASH_INFO256_YX>*, CJoinCsvUniqueData<HASH_INFO256_Y>*);
extern template int32_t CJoinCsvCore::MatchMT(CJoinCsvData<HASH_INFO256_YX>*, CJoinCsvUniqueData<HASH_INFO256_YX>*);
template <>
int32_t CJoinCsvCore::MatchMT(CJoinCsvData<LINE_STR_LEN>* data, CJoinCsvUniqueData<LINE_STR_LEN>* task);

/// Waits for the tasks in index order, slice by slice (500 ms, or the seams' wait),
/// reporting base + (task 0's position - base) x scale (the task count, or 1 without
/// scaling) between slices; a cancel answer (unless ignored) stops the tasks and makes
/// the result 0x80004004. Every task is waited for and released; its slot cleared.
/// Returns 0, 0x80004004 or the last negative task result in index order.
ov::HRESULT WaitJoinTasks(std::vector<ov::AsyncDetail::TASK*>& tasks, CJoinCsvDataBase& data, bool scale,
                          bool ignoreCancel, int64_t base);

// ---- Text keys: the finders of the exact and fuzzy kinds -----------------------------
// The second array is sorted by length, then by units (unsigned); groups lists where
// each length starts, its last entry the array's end (see `JoinLengthGroups`).

using JoinLengthGroups = std::vector<std::pair<uint64_t, const LINE_STR_LEN*>>;

/// Where each length of [first, last) starts, and the end: {length, start} per length in
/// ascending order, then {0, last}.
JoinLengthGroups MakeJoinLengthGroups(const LINE_STR_LEN* first, const LINE_STR_LEN* last);

/// The first second key the text [t, te) contains (the shortest, then the leftmost place,
/// then the first record of equal text), or last.
const LINE_STR_LEN* FindContainedKey(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                                     const LINE_STR_LEN* last);
/// The first second key the text starts with (the shortest), or last.
const LINE_STR_LEN* FindPrefixKey(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                                  const LINE_STR_LEN* last);
/// The first second key the text ends with (the shortest), or last.
const LINE_STR_LEN* FindSuffixKey(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                                  const LINE_STR_LEN* last);
/// Appends the line of every second key the text contains (by length, then place, then
/// array order), each line once.
void FindContainedKeys(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                       std::vector<int64_t>& lines);
/// Appends the line of every second key the text starts with (by length), each line once.
void FindPrefixKeys(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                    std::vector<int64_t>& lines);
/// Appends the line of every second key the text ends with (by length), each line once.
void FindSuffixKeys(const char16_t* t, const char16_t* te, const JoinLengthGroups& groups,
                    std::vector<int64_t>& lines);

/// The first text prepared for the fuzzy finders: treated by the matcher where it applies
/// and lower-cased unless matchCase.
std::u16string PrepareFuzzyJoinText(const CFuzzyCore& fuzzy, const char16_t* t, const char16_t* te,
                                    bool matchCase);
/// Prepares the pattern of a second key (treated where the matcher applies; case folded
/// unless matchCase); false for a key the matcher refuses (an empty one).
bool PrepareFuzzyJoinKey(const CFuzzyCore& fuzzy, const LINE_STR_LEN& key, bool matchCase, CFuzzyFind& out);

/// The fuzzy finders over the prepared first text u and the prepared patterns of [first,
/// last) (patterns[i] for first[i], null: refused): without lines, the first record that
/// passes (or last); with lines, the line of every record that passes appended once, and
/// last. Every 4,096 tests stop (may be null) is read: set, the search ends with last.
const LINE_STR_LEN* FuzzyFindEqualKeys(const CFuzzyCore& fuzzy, std::u16string_view u, const LINE_STR_LEN* first,
                                       const LINE_STR_LEN* last, const CFuzzyFind* const* patterns,
                                       std::vector<int64_t>* lines, const std::atomic<bool>* stop);
const LINE_STR_LEN* FuzzyFindContainedKeys(const CFuzzyCore& fuzzy, std::u16string_view u,
                                           const LINE_STR_LEN* first, const LINE_STR_LEN* last,
                                           const CFuzzyFind* const* patterns, std::vector<int64_t>* lines,
                                           const std::atomic<bool>* stop);
const LINE_STR_LEN* FuzzyFindPrefixKeys(const CFuzzyCore& fuzzy, std::u16string_view u, const LINE_STR_LEN* first,
                                        const LINE_STR_LEN* last, const CFuzzyFind* const* patterns,
                                        std::vector<int64_t>* lines, const std::atomic<bool>* stop);
