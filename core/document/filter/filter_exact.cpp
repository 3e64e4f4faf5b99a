// The whole-string path of the filter run: a list of whole-string conditions joined by OR
// (above all a linked file of many values) is not tested line by line against every value.
// Every line of the range (or its cell in the condition's column) is hashed with SHA-256 on
// all workers, once per column and case group of the compiled items; the items' digests
// are entered into two tables, and each line's digest is looked up in them on all workers
// (a bit table passes over most lines at once, an open-addressed table of the items settles
// the others). A line whose digest equals an item's stays shown; a digest match counts as a
// text match. Neither the lines' digests nor the items' are sorted: the lines' sort was most
// of the time of a run, and it needed a second array as large as the records.
// The pass hashes the range piece by piece into one record buffer; each hashing worker
// looks every run of 512 lines it hashed up at once (the hash workers' block step), while
// their digests are in its cache, and the first group hides there the lines it does not
// find, so no pass of its own hides the range first. A piece ends at each million lines a
// group probed, where the calling thread reports and looks for a cancel.
//
// The workers set and clear the hidden bit of their lines themselves, instead of handing
// the found lines to the calling thread. That is safe: the hashing pass writes one record
// a line of the range, so each line appears in exactly one record, hashed and looked up by
// one worker; a line's flags are its own byte, so no two workers write one byte; and
// nothing reads the flags meanwhile, since the run holds the filter's guard (readers only
// try for it) and the calling thread waits for the workers.
//
// The lookup allocates nothing; the items' digests are taken on the sort team's threads,
// which have no out-of-memory scope, and allocate nothing either (the record buffer, the
// items' digests and their tables are allocated on the calling thread). A test seam keeps
// the road before the block step, each chunk hashed, then looked up on its own
// (`ShowLinesOfDigests`, `bSeparateLookup`): it is the tests' reference model, which the
// road inside the workers must equal in bits, counts, lines probed and reports. On a
// hashing failure the two differ only within the failing piece (and, where a chunk spans
// several reports, in the pieces looked up before it): a failed run's bits there are
// unspecified, since the document removes a failed run's filter.
//
// The digests are those of the duplicate passes' hash workers (hash_lines.h), taken over
// UTF-16 text, never over the stored bytes of a byte-encoded file, since the items' digests
// are taken over their UTF-16 text.

#include "core/document/doc_core.h"
#include "core/document/filter/filter_pass.h"
#include "core/document/filter/link_file.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/line_keys.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t ExactTestBits = ovFindReplaceRegExp | ovFindWholeString | ovFindNegative | ovExFindMatchNL |
                                   ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly | ovExFindNumberRange |
                                   ovExFindFuzzy;
/// The progress text of a hashing pass.
constexpr uint16_t MsgHashingLines = 534;
/// Lines probed by the lookup between two progress reports and cancel checks.
constexpr int HashProgressInterval = 1000000;
/// Lines of one chunk of a hashing pass: hashed into the run's one record buffer and looked
/// up before the next chunk is hashed, so that the buffer's pages are touched once a run
/// instead of a record array of the whole range (806 MiB for 16.8 M lines) being faulted in
/// by every worker at once. Inside the workers a piece is also cut at each multiple of the
/// progress interval (so at most 1,000,000 lines, a buffer of about 46 MiB, and one start
/// of the hashing team and one wait for the slowest worker each); the separate road of the
/// tests hashes whole chunks and looks them up in pieces of the interval.
constexpr int64_t HashChunkLines = 2 * int64_t(HashProgressInterval);

/// The fewest lines of one share of the lookup.
constexpr int64_t LookupBlockLines = 4096;
/// The most bits of the lookup's bit table: 256 KiB, half a worker's second-level cache,
/// so that the table stays there beside the records streaming past (a table of 2 MiB, read
/// at random from the shared cache, took most of the lookup's time for 200,000 items).
constexpr int32_t LookupTopBits = 21;
/// The least: a table of 64 bytes.
constexpr int32_t LookupLeastTopBits = 9;
/// Bits of the bit table an item sets, all in one 64-bit word.
constexpr int LookupBitsPerItem = 3;
/// The most words of a bit table whose words the lookup does not fetch ahead (8 KiB).
constexpr size_t LookupWordsInCache = 1024;
/// Items between the one entered into the table of positions and the one whose slot is
/// fetched ahead.
constexpr size_t BuildAhead = 16;

/// The digest of one item: the digest words of a line's record without its line, so that
/// the items' digests take two thirds of the room.
struct CItemDigest {
    uint64_t w[4];
};

template <class TA, class TB>
bool SameDigest(const TA& a, const TB& b)
{
    return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2] && a.w[3] == b.w[3];
}

/// The items' digests of one group and the two tables a line's digest is looked up in.
/// The first is a bit table in which each item sets three bits of one 64-bit word (the
/// word chosen by the digest's first word, the bits by its fourth); a line whose three
/// bits are not all set is no item's, and most lines of a run stop there after one read.
/// The table is sized to about 16 bits an item and at most 256 KiB (then, for 200,000
/// items, about 2 % of the other lines pass it). The second is an open-addressed table of
/// the items at most half full, keyed on the digest's second word; each slot holds an
/// item's position and 32 bits of its third word, so that a line passing the bit table is
/// settled by a read of a slot or two, and the item's digest is read only when those bits
/// agree. The items' digests are never sorted: a repeat is dropped when it is entered into
/// the table, so that no long chain of one value forms. The tables are allocated on the
/// calling thread (out of memory raises); the workers that take the items' digests enter
/// them, and the lookup's workers only read them.
class CDigestSet {
public:
    /// Makes the two tables for n items whose digests digests[0, n) are written before
    /// they are entered (`Enter`), on the calling thread (out of memory raises).
    /// forcedTopBits (1..21, 0 none) fixes the bit table's size at 2^forcedTopBits bits
    /// (below 64 bits, every item sets bits among those); collide sends every digest to the
    /// same first slot with the same tag (tests: each lookup then walks one chain of compares
    /// of whole digests); noMemory raises out of memory once the bit table is allocated
    /// (tests: a failure between the two tables' allocations ends the run as out of memory).
    void Prepare(const CItemDigest* digests, size_t n, int32_t forcedTopBits, bool collide, bool noMemory)
    {
        m_pDigests = digests;
        if (n >= size_t(UINT32_MAX) / 2)
            ov::RaiseNoMemory();
        int32_t log2 = 0;
        while ((size_t(1) << log2) < n)
            ++log2;
        const int32_t topBits = forcedTopBits > 0 ? std::min(forcedTopBits, LookupTopBits)
                                                  : std::clamp(log2 + 4, LookupLeastTopBits, LookupTopBits);
        const size_t words = size_t(1) << std::max(topBits - 6, 0);
        m_nWordMask = words - 1;
        m_nBitMask = (uint64_t(1) << std::min(topBits, 6)) - 1;
        m_aBits.assign(words, 0);
        if (noMemory)
            ov::RaiseNoMemory();
        // At least twice as many slots as items: a walk always ends at an empty slot.
        const size_t slots = size_t(2) << log2;
        m_nMask = collide ? 0 : slots - 1;
        m_nTagMask = collide ? 0 : 0xFFFFFFFFu;
        m_nSlotMask = slots - 1;
        // Written at random by the workers: its pages are made present on the parallel
        // loop first.
        m_aSlots.reserve(slots);
        PopulateFilterPages(m_aSlots.data(), slots * sizeof(uint64_t));
        m_aSlots.assign(slots, 0);
    }

    /// Enters the items [from, to), whose digests are written: each sets its bits and takes
    /// an empty slot on its chain unless an item of the same digest is there (a repeat is
    /// dropped). Several threads may enter disjoint ranges at once (each entry is an atomic
    /// OR and a compare-and-swap, and an item's digest is written before its slot is taken);
    /// which of two repeats stays then depends on timing, but not the answer of any lookup,
    /// which compares digests only. Nothing reads the set until every entry is done.
    void Enter(size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i) {
            // The slot of an item some places ahead is fetched meanwhile: the table is
            // written at random, and each write waited for its line alone.
            if (i + BuildAhead < to)
                __builtin_prefetch(m_aSlots.data() + (size_t(m_pDigests[i + BuildAhead].w[1]) & m_nMask), 1);
            const CItemDigest& d = m_pDigests[i];
            std::atomic_ref<uint64_t>(m_aBits[WordOf(d)]).fetch_or(MaskOf(d), std::memory_order_relaxed);
            const uint64_t tag = TagOf(d);
            const uint64_t mine = (tag << 32) | uint64_t(i + 1);
            for (size_t at = size_t(d.w[1]) & m_nMask;; at = (at + 1) & m_nSlotMask) {
                std::atomic_ref<uint64_t> ref(m_aSlots[at]);
                uint64_t slot = ref.load(std::memory_order_acquire);
                // On a lost race the slot holds the winner's item, which is checked next.
                if (slot == 0 && ref.compare_exchange_strong(slot, mine, std::memory_order_acq_rel,
                                                             std::memory_order_acquire))
                    break;
                if ((slot >> 32) == tag && SameDigest(m_pDigests[uint32_t(slot) - 1], d))
                    break;
            }
        }
    }

    /// False when no item has the record's digest; true when one may have it.
    bool MayHave(const HASH_INFO256& record) const
    {
        const uint64_t mask = MaskOf(record);
        return (m_aBits[WordOf(record)] & mask) == mask;
    }

    /// The bit table's word a record's digest tests, to be fetched ahead.
    const uint64_t* WordFor(const HASH_INFO256& record) const { return m_aBits.data() + WordOf(record); }
    /// The bit table is larger than a worker's first-level cache holds beside the records.
    bool FetchWordsAhead() const { return m_aBits.size() > LookupWordsInCache; }

    /// The first slot a record's digest is looked up in, to be fetched ahead.
    const uint64_t* FirstSlot(const HASH_INFO256& record) const
    {
        return m_aSlots.data() + (size_t(record.w[1]) & m_nMask);
    }

    /// The first item on the record's chain of slots whose tag is the record's (the one
    /// item that may have its digest, unless two tags agree by chance), or null when no
    /// item has that digest.
    const CItemDigest* Candidate(const HASH_INFO256& record) const { return Walk(record, false); }

    /// Whether an item has the record's digest.
    bool Has(const HASH_INFO256& record) const { return MayHave(record) && Walk(record, true); }

private:
    /// The chain walk: the first item whose tag agrees (and digest too when whole).
    const CItemDigest* Walk(const HASH_INFO256& record, bool whole) const
    {
        const uint64_t tag = TagOf(record);
        for (size_t at = size_t(record.w[1]) & m_nMask;; at = (at + 1) & m_nSlotMask) {
            const uint64_t slot = m_aSlots[at];
            if (slot == 0)
                return nullptr;
            if ((slot >> 32) != tag)
                continue;
            const CItemDigest* item = m_pDigests + (uint32_t(slot) - 1);
            if (!whole || SameDigest(*item, record))
                return item;
        }
    }

    template <class TDigest>
    size_t WordOf(const TDigest& d) const
    {
        return size_t(d.w[0]) & m_nWordMask;
    }
    template <class TDigest>
    uint64_t MaskOf(const TDigest& d) const
    {
        uint64_t mask = 0;
        for (int k = 0; k < LookupBitsPerItem; ++k)
            mask |= uint64_t(1) << ((d.w[3] >> (6 * k)) & m_nBitMask);
        return mask;
    }
    template <class TDigest>
    uint64_t TagOf(const TDigest& d) const
    {
        return d.w[2] & m_nTagMask;
    }

    const CItemDigest* m_pDigests = nullptr;
    std::vector<uint64_t> m_aBits;
    /// 0 empty, else the tag in the high half and the item's position + 1 in the low half.
    std::vector<uint64_t> m_aSlots;
    uint64_t m_nTagMask = 0xFFFFFFFFu;
    size_t m_nWordMask = 0;
    uint64_t m_nBitMask = 63;
    size_t m_nMask = 0;
    size_t m_nSlotMask = 0;
};

/// What the lookups of one run share: the progress, the seams, and the lines probed and
/// shown so far over all groups.
struct CLookupRun {
    CDocProgress* progress = nullptr;
    CFilterExactSeams* seams = nullptr;
    /// Lines probed between two progress reports and cancel checks.
    int64_t interval = HashProgressInterval;
    /// Lines to probe over all groups (the range's lines once per group).
    int64_t total = 0;
    int64_t probed = 0;
    int64_t shown = 0;
    /// Lines of the current group probed so far, and its lines.
    int64_t groupProbed = 0;
    int64_t groupLines = 0;
};

/// Records a lookup worker takes at a time: their bit table reads first, then the slots of
/// those that pass, fetched ahead together, then the lines found. A line passing the bit
/// table (about 1 in 50 for 200,000 items) reads memory far away; taken one at a time each
/// such read waited alone.
constexpr int64_t LookupBatch = 256;

/// Shows the hidden lines among records[0, n) whose digest is one of set's; the count of
/// lines shown. lines (may be null) holds the records' line records, else each found
/// line's record is looked up by its line. With hideOthers every line of the records is
/// hidden first (lines not null), so that only the found ones stay shown.
int64_t ShowLinesOfBatch(CDocCore& doc, const HASH_INFO256* records, int64_t n, CStrLine* const* lines,
                         const CDigestSet& set, bool hideOthers)
{
    int64_t shown = 0;
    uint16_t passed[LookupBatch];
    const CItemDigest* items[LookupBatch];
    // A large bit table stays in no worker's cache while the hashing streams line texts
    // past it: the words of all the records are fetched first (and the lines hidden
    // meanwhile), so that their reads overlap instead of each waiting alone.
    if (set.FetchWordsAhead())
        for (int64_t i = 0; i < n; ++i)
            __builtin_prefetch(set.WordFor(records[i]));
    if (hideOthers)
        for (int64_t i = 0; i < n; ++i)
            lines[i]->m_byFlags |= LINE_HIDDEN;
    for (int64_t from = 0; from < n; from += LookupBatch) {
        const HASH_INFO256* batch = records + from;
        const int count = int(std::min(LookupBatch, n - from));
        int k = 0;
        for (int i = 0; i < count; ++i) {
            passed[k] = uint16_t(i);
            k += set.MayHave(batch[i]) ? 1 : 0;
        }
        if (k == 0)
            continue;
        const int passing = k;
        for (k = 0; k < passing; ++k)
            __builtin_prefetch(set.FirstSlot(batch[passed[k]]));
        int m = 0;
        for (k = 0; k < passing; ++k) {
            const HASH_INFO256& record = batch[passed[k]];
            if (const CItemDigest* item = set.Candidate(record)) {
                passed[m] = passed[k];
                items[m++] = item;
                __builtin_prefetch(item);
                if (!lines)
                    __builtin_prefetch(doc.RecordAt(record.line));
            }
        }
        for (k = 0; k < m; ++k) {
            const HASH_INFO256& record = batch[passed[k]];
            // Two tags that agree by chance: the rest of the chain settles the line.
            if (!SameDigest(*items[k], record) && !set.Has(record))
                continue;
            CStrLine* rec = lines ? lines[from + passed[k]] : doc.RecordAt(record.line);
            if (rec->m_byFlags & LINE_HIDDEN) {
                rec->m_byFlags &= uint8_t(~LINE_HIDDEN);
                ++shown;
            }
        }
    }
    return shown;
}

/// The lookup as a step of the hashing workers (`CHashBlockHook`): each run of records a
/// worker hashed is looked up at once, while the records are in its cache, and its lines'
/// flags are set there. The worker is the only one given those lines (each record names a
/// different line of the range), so no two workers touch one line's flag byte.
struct CLookupStep {
    CDocCore* doc = nullptr;
    const CDigestSet* set = nullptr;
    /// The group's lines are hidden unless found (the run's first group; the later ones
    /// only show).
    bool hideOthers = false;
    std::atomic<int64_t> shown{0};

    static ov::HRESULT Step(void* context, const HASH_INFO256* records, int64_t, int64_t n, CStrLine* const* lines)
    {
        CLookupStep& step = *static_cast<CLookupStep*>(context);
        if (const int64_t shown = ShowLinesOfBatch(*step.doc, records, n, lines, *step.set, step.hideOthers))
            step.shown.fetch_add(shown, std::memory_order_relaxed);
        return 0;
    }
};

/// Shows every hidden line of records[0, n) (one chunk of a group's hashing pass) whose
/// digest is one of set's, on as many workers as the hashing pass had. The lines are
/// probed in pieces that end where the group's probed lines reach a multiple of
/// run.interval; there, and at the group's end, the lines probed over all groups are
/// reported and a cancel stops the lookup at once (0x80004004; lines of the pieces already
/// probed stay shown, and the document removes a failed run's filter).
///
/// The workers change line flags themselves: each record names a different line (the
/// hashing pass writes one record a line of the range), the shares of a piece are disjoint
/// record ranges, so no two workers touch one line's flag byte, and no one reads the flags
/// while the run holds the filter's guard (readers only try for it). A line is shown exactly
/// when its digest equals an item's.
ov::HRESULT ShowLinesOfDigests(CDocCore& doc, const HASH_INFO256* records, int64_t n, const CDigestSet& set,
                               int32_t workers, CLookupRun& run)
{
    const int32_t team = std::max(workers, 1);
    for (int64_t from = 0; from < n;) {
        const int64_t to = std::min(n, from + (run.interval - run.groupProbed % run.interval));
        std::atomic<int64_t> shown{0};
        const int64_t share = std::max(LookupBlockLines, (to - from + team - 1) / team);
        ParallelSortDetail::ParallelForStatic<int64_t>(from, to, share, [&](int64_t first, int64_t last) {
            shown.fetch_add(ShowLinesOfBatch(doc, records + first, last - first, nullptr, set, false),
                            std::memory_order_relaxed);
        });
        run.shown += shown.load(std::memory_order_relaxed);
        run.probed += to - from;
        run.groupProbed += to - from;
        from = to;
        if (run.seams)
            run.seams->nLookups = run.probed;
        if (run.groupProbed % run.interval != 0 && run.groupProbed != run.groupLines)
            continue;
        if (run.progress && (run.progress->m_bCancel || !run.progress->SetPos(run.probed, run.total)))
            return E_PASS_ABORTED;
    }
    return 0;
}

struct CFreeRecords {
    void operator()(HASH_INFO256* p) const { ov::FreePages(p); }
};
using CRecords = std::unique_ptr<HASH_INFO256[], CFreeRecords>;

}  // namespace

bool FilterListIsExact(const std::vector<CFilterDlgItem>& list)
{
    if (list.empty())
        return false;
    for (size_t i = 0; i < list.size(); ++i) {
        const CFilterDlgItem& c = list[i];
        if ((c.m_nFlags & ExactTestBits) != ovFindWholeString)
            return false;
        if (c.m_nColumn == -2 || (c.m_nColumn >= 0 && c.m_strFind.empty()))
            return false;
        if (i > 0 && !(c.m_nFlags & ovFindLogicalOr))
            return false;
        if (i == 0 && (c.m_nFlags & ovExFindLinkFile) && !(c.m_nFlags & ovFindLogicalOr))
            return false;
    }
    return true;
}

template <>
int32_t CDocCore::ThreadSortDocOccurrence1<HASH_INFO256>(CThreadDataDD* data, CThreadUniqueDataDD<HASH_INFO256>* slot)
{
    OnThreadStart(data, slot);
    int32_t status = 1;
    auto run = [&] { status = HashLinesOfSlot(this, data, slot); };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        return static_cast<int32_t>(0x8007000Eu);
    }
    return status;
}

/// Hashes the key of every line of [first, end) into records[line - first]: the whole line
/// (column -1) or the cell of column as the document's separated-values mode delimits it
/// (quotes kept as written; a line without the cell gives the empty key), lower-cased when
/// ignoreCase. Every line gets a digest; hook (may be null) is the workers' step after each
/// run of lines. The pass reports no progress (its caller reports between pieces). 0 or
/// more; 0x80004004 refused; 0x8007000E out of memory; 0x8007001E a line that could not be
/// read; 0x80004005 a column key without a separated-values mode or a view that cannot be
/// mapped.
ov::HRESULT HashLineKeys(CDocCore* doc, CThreadDataDD& data, HASH_INFO256* records, int32_t column, int64_t first,
                         int64_t end, bool ignoreCase, const CFilterExactSeams* seams, int32_t* workers,
                         const CHashBlockHook* hook)
{
    CHashKeyRules rules;
    rules.columns.assign(1, column < 0 ? -1 : column);
    rules.csvMode = doc->m_nCsvMode;
    rules.lower = ignoreCase;
    rules.keepEmptyCells = true;
    rules.ignoreEmptyLines = false;
    if (!rules.WholeLine() && !GetSVFromMode(rules.csvMode))
        return E_KEY_PASS_FAIL;
    data.m_pProgress = nullptr;
    data.m_nFirst = data.m_nStart = data.m_nWholeFirst = first;
    data.m_nEnd = end;
    data.m_pHash = records;
    data.m_pHashRules = &rules;
    data.m_pBlockHook = hook;
    data.bWarmTempFile = 1;
    // UTF-16 digests always: the items' digests are taken over their text.
    data.m_bHashFileBytes = false;
    if (seams) {
        data.nForceSlots = seams->nForceSlots;
        data.nMinLinesForTest = seams->nMinLines;
        // The pass of the group being hashed: nPasses counts it already.
        if (seams->nKeySeamsPass < 0 || seams->nKeySeamsPass == seams->nPasses - 1)
            data.m_pKeySeams = seams->pKeySeams;
    }
    int32_t slots = 0;
    const ov::HRESULT status =
        EnumLinesForDuplicates<CThreadUniqueDataDD<HASH_INFO256>, &CDocCore::ThreadSortDocOccurrence1<HASH_INFO256>>(
            doc, data, nullptr, 0, &slots);
    if (workers)
        *workers = slots;
    return status;
}

/// The digests of the lines [first, end) of one group (one chunk of its hashing pass) into
/// records[0, end - first) in line order, each run of them handed to hook (may be null) in
/// the worker that hashed it: 0 or more, or the pass's failure. threads (may be null) is
/// raised to the pass's workers.
ov::HRESULT HashFilterColumn(CDocCore* doc, HASH_INFO256* records, int64_t first, int64_t end, int32_t column,
                             bool matchCase, int32_t* threads, const CFilterExactSeams* seams,
                             const CHashBlockHook* hook)
{
    CThreadDataDD data;
    int32_t workers = 0;
    const ov::HRESULT status =
        HashLineKeys(doc, data, records, column, first, end, !matchCase, seams, &workers, hook);
    if (status >= 0 && threads)
        *threads = std::max(*threads, workers);
    return status;
}

ov::HRESULT CDocCore::FilterExact(int64_t first, int64_t end, const CSV* csv, CDocProgress* progress, int64_t* count,
                                  int32_t* threads)
{
    CFilterExactSeams* seams = m_pFilterSeams ? &m_pFilterSeams->exact : nullptr;
    if (seams) {
        seams->nPasses = 0;
        seams->nLookups = 0;
    }
    // The lookup runs inside the hashing workers, unless a test asks for the road before
    // that (each chunk hashed, then looked up on its own).
    const bool separate = seams && seams->bSeparateLookup;
    const std::vector<CFilterItem>& items = m_Filter.m_aFilterItem;
    // One slot a key: 0 the whole line, c + 1 column c below the column count; one table
    // for items that ignore case, one for items that match it.
    const int64_t columns = csv ? int64_t(m_anSepPos.size()) : 0;
    auto slotOf = [&](const CFilterItem& item) -> int64_t {
        if (item.m_nColumn == -1)
            return 0;
        if (item.m_nColumn >= 0 && item.m_nColumn < columns)
            return int64_t(item.m_nColumn) + 1;
        return -1;  // matches no line
    };
    std::vector<uint8_t> groups[2];
    for (std::vector<uint8_t>& g : groups)
        g.assign(size_t(columns + 1), 0);
    for (const CFilterItem& item : items)
        if (const int64_t s = slotOf(item); s >= 0)
            groups[(item.m_nFlags & ovFindReplaceCase) ? 1 : 0][size_t(s)] = 1;
    const int64_t n = end - first;
    // The run's progress: the lines probed against the range's lines once per group.
    CLookupRun run;
    run.progress = progress;
    run.seams = seams;
    run.groupLines = n;
    if (seams && seams->nLookupInterval > 0)
        run.interval = seams->nLookupInterval;
    int64_t groupCount = 0;
    for (const std::vector<uint8_t>& g : groups)
        groupCount += std::count(g.begin(), g.end(), uint8_t(1));
    run.total = n * groupCount;
    // Every line of the range is hidden unless found. The separate road hides them all
    // first; inside the workers the first group's lookup hides each line it does not find.
    // Lines the first group has not settled when the run fails or no group runs are
    // hidden on the way out (the lines of a piece that failed too), so that a failed run
    // leaves the bits the separate road leaves.
    struct CHideRest {
        CDocCore* doc;
        int64_t from, end;
        ~CHideRest()
        {
            if (from < end)
                doc->SetAllFlags(2, from, end);
        }
    } hideRest{this, first, end};
    // With no group (every item names a column at or past the column count) no line is
    // found: the whole range is hidden on the way out.
    if (separate)
        hideRest.from = end;
    if (separate)
        SetAllFlags(2, first, end);
    if (progress)
        progress->Start(HashProgressInterval, run.total, MsgHashingLines, false);
    const int64_t chunk = seams && seams->nChunkLines > 0 ? seams->nChunkLines : HashChunkLines;
    // The one record buffer of the run, filled piece by piece by the hashing workers (a
    // piece is at most a chunk, and inside the workers at most an interval).
    // Pages without the huge-page request: on a machine whose memory is full of cache
    // that request makes each first touch wait for the kernel to compact memory.
    const int64_t piece = separate ? chunk : std::min(chunk, run.interval);
    CRecords records(static_cast<HASH_INFO256*>(
        ov::AllocFillPages(uint64_t(std::max<int64_t>(std::min(n, piece), 1)) * sizeof(HASH_INFO256))));
    if (!records)
        ov::RaiseNoMemory();
    // The workers the items' digests are taken on: those of the hashing pass.
    const int32_t forced = seams ? seams->nForceSlots : 0;
    const int64_t minLines = seams ? seams->nMinLines : 0;
    const int32_t team = std::max(ov::detail::ParallelSlotCount(this, n, 0, forced, minLines), 1);
    int64_t group = 0;
    int32_t used = 1;
    for (int64_t s = 0; s <= columns; ++s) {
        for (int matchCase = 0; matchCase < 2; ++matchCase) {
            if (!groups[matchCase][size_t(s)])
                continue;
            const int32_t column = int32_t(s - 1);
            if (seams)
                ++seams->nPasses;
            run.groupProbed = 0;
            // A cell cut out of a mode without a delimiter is hashed behind its length.
            const bool counted = column >= 0 && csv->m_nDelimiterLen == 0;
            // The group's items: every item when they all fall in it (a lone linked file),
            // else a list of them.
            auto inGroup = [&](const CFilterItem& item) {
                return slotOf(item) == s && ((item.m_nFlags & ovFindReplaceCase) != 0) == (matchCase == 1);
            };
            std::vector<const CFilterItem*> members;
            const bool all = std::all_of(items.begin(), items.end(), inGroup);
            if (!all)
                for (const CFilterItem& item : items)
                    if (inGroup(item))
                        members.push_back(&item);
            const int64_t size = int64_t(all ? items.size() : members.size());
            // The items' digests before the group's lines are hashed, on the pass's workers
            // (a counted key, which needs a copy of the text, on this thread). The array is
            // left uninitialized, so each worker first touches the pages it writes.
            std::unique_ptr<CItemDigest[]> probes(new CItemDigest[size_t(std::max<int64_t>(size, 1))]);
            auto digestOf = [&](int64_t j, std::vector<char16_t>* key) {
                const CFilterItem& item = all ? items[size_t(j)] : *members[size_t(j)];
                const size_t len = size_t(std::max(item.m_nLen, 0));
                if (key) {
                    key->assign({char16_t(uint32_t(len) & 0xFFFF), char16_t(uint32_t(len) >> 16)});
                    key->insert(key->end(), item.m_pszFind, item.m_pszFind + len);
                    HashKeyUnits(key->data(), key->size(), probes[size_t(j)].w);
                } else {
                    HashKeyUnits(item.m_pszFind, len, probes[size_t(j)].w);
                }
            };
            // Each worker enters the items it took into the set as soon as their digests
            // are taken.
            CDigestSet set;
            set.Prepare(probes.get(), size_t(size), seams ? seams->nTopBits : 0, seams && seams->bCollideSlots,
                        seams && group == seams->nNoMemoryAtGroup);
            if (counted) {
                std::vector<char16_t> key;
                for (int64_t j = 0; j < size; ++j)
                    digestOf(j, &key);
                set.Enter(0, size_t(size));
            } else {
                const int64_t share = std::max<int64_t>(4096, (size + team - 1) / team);
                ParallelSortDetail::ParallelForStatic<int64_t>(0, size, share, [&](int64_t a, int64_t b) {
                    for (int64_t j = a; j < b; ++j)
                        digestOf(j, nullptr);
                    set.Enter(size_t(a), size_t(b));
                });
            }
            CLookupStep step;
            step.doc = this;
            step.set = &set;
            step.hideOthers = !separate && group == 0;
            const CHashBlockHook hook{&CLookupStep::Step, &step};
            for (int64_t from = first; from < end;) {
                // Inside the workers a piece ends where the group's probed lines reach a
                // multiple of the interval, so that the reports and cancel checks come there.
                int64_t to = std::min(end, from + chunk);
                if (!separate)
                    to = std::min(to, from + (run.interval - run.groupProbed % run.interval));
                int32_t workers = 1;
                step.shown.store(0, std::memory_order_relaxed);
                const ov::HRESULT status = HashFilterColumn(this, records.get(), from, to, column, matchCase == 1,
                                                            &workers, seams, separate ? nullptr : &hook);
                used = std::max(used, workers);
                if (threads)
                    *threads = used;
                if (status < 0)
                    return status;
                if (separate) {
                    if (const ov::HRESULT looked =
                            ShowLinesOfDigests(*this, records.get(), to - from, set, workers, run);
                        looked < 0)
                        return looked;
                } else {
                    if (step.hideOthers)
                        hideRest.from = to;
                    run.shown += step.shown.load(std::memory_order_relaxed);
                    run.probed += to - from;
                    run.groupProbed += to - from;
                    if (seams)
                        seams->nLookups = run.probed;
                    if ((run.groupProbed % run.interval == 0 || run.groupProbed == run.groupLines) && progress &&
                        (progress->m_bCancel || !progress->SetPos(run.probed, run.total)))
                        return E_PASS_ABORTED;
                }
                from = to;
                // A cancel between two chunks stops the pass before the next one.
                if (progress && progress->m_bCancel)
                    return E_PASS_ABORTED;
            }
            ++group;
        }
    }
    if (count)
        *count = run.shown;
    return 0;
}
