// The whole-string path of the filter run: a list of whole-string conditions joined by OR
// (above all a linked file of many values) is not tested line by line against every value.
// Every line of the range (or its cell in the condition's column) is hashed with SHA-256 on
// all workers, once per column and case group of the compiled items; the items' digests
// are sorted, and each line's digest is looked up among them on all workers (a bit table
// of the items' first digest bits passes over most lines at once, a binary search settles
// the others). A line whose digest equals an item's stays shown; a digest match counts as
// a text match. The lines' digests are never sorted: their sort was most of the time of a
// run, and it needed a second array as large as the records.
//
// The lookup's workers clear the hidden bit of the lines they find themselves, instead of
// handing the found lines to the calling thread. That is safe: the hashing pass writes one
// record a line of the range, so each line appears in exactly one record; the workers'
// shares are disjoint record ranges, and a line's flags are its own byte, so no two workers
// write one byte; and nothing reads the flags meanwhile, since the run holds the filter's
// guard (readers only try for it) and the calling thread waits for the workers. Bits are
// only cleared, never set, so the order of the writes does not matter.
//
// The digest and lookup loops run on the sort team's threads, which have no out-of-memory
// scope: they allocate nothing (the bit table and the items' digests are allocated on the
// calling thread).
//
// The digests are those of the duplicate passes' hash workers (hash_lines.h), taken over
// UTF-16 text, never over the stored bytes of a byte-encoded file, since the items' digests
// are taken over their UTF-16 text.

#include "core/document/doc_core.h"
#include "core/document/filter/filter_pass.h"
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

/// The digest order of `Compare256` over the duplicate passes' record: the four 64-bit
/// words in order, compared as unsigned numbers; no tie-break.
template <>
struct Compare256<HASH_INFO256> {
    bool operator()(const HASH_INFO256& a, const HASH_INFO256& b) const
    {
        if (a.w[0] != b.w[0])
            return a.w[0] < b.w[0];
        if (a.w[1] != b.w[1])
            return a.w[1] < b.w[1];
        if (a.w[2] != b.w[2])
            return a.w[2] < b.w[2];
        return a.w[3] < b.w[3];
    }
};

namespace {

constexpr uint64_t ExactTestBits = ovFindReplaceRegExp | ovFindWholeString | ovFindNegative | ovExFindMatchNL |
                                   ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly | ovExFindNumberRange |
                                   ovExFindFuzzy;
/// The progress text of a hashing pass.
constexpr uint16_t MsgHashingLines = 534;
/// Lines hashed, and lines probed by the lookup, between two progress reports.
constexpr int HashProgressInterval = 1000000;

/// The fewest lines of one share of the lookup.
constexpr int64_t LookupBlockLines = 65536;
/// The lookup's bit table: one bit per value of a digest's top bits.
constexpr int32_t LookupTopBits = 24;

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
    /// Groups whose lookup has started.
    int64_t groups = 0;
};

/// Shows every hidden line of records[0, n) whose digest is one of probes (sorted here,
/// repeats kept: they find the same lines) on as many workers as the hashing pass had.
/// The lines are probed in chunks of run.interval lines; after each chunk the lines the
/// workers probed so far are reported and a cancel stops the lookup at once (0x80004004;
/// lines of the chunks already probed stay shown, and the document removes a failed run's
/// filter). The bit table is the lookup's one allocation (out of memory raises).
///
/// The workers change line flags themselves: each record names a different line (the
/// hashing pass writes one record a line of the range), the shares of a chunk are disjoint
/// record ranges, so no two workers touch one line's flag byte, and no one reads the flags
/// while the run holds the filter's guard (readers only try for it). The result is the one
/// of a sorted walk of the lines' digests against the sorted items: a line is shown exactly
/// when its digest equals an item's.
ov::HRESULT ShowLinesOfDigests(CDocCore& doc, const HASH_INFO256* records, int64_t n, std::vector<HASH_INFO256>& probes,
                               int32_t workers, CLookupRun& run)
{
    CFilterExactSeams* seams = run.seams;
    const int64_t group = run.groups++;
    if (probes.empty() || n <= 0)
        return 0;
    if (seams && group == seams->nNoMemoryAtGroup)
        ov::RaiseNoMemory();
    std::sort(probes.begin(), probes.end(), Compare256<HASH_INFO256>{});
    // A line whose bit is clear has no item; a set bit is settled by the binary search.
    const int32_t topBits = seams && seams->nTopBits > 0 ? std::min(seams->nTopBits, LookupTopBits) : LookupTopBits;
    std::vector<uint64_t> table(std::max<size_t>(size_t(1) << std::max(topBits - 6, 0), 1), 0);
    for (const HASH_INFO256& probe : probes) {
        const uint64_t top = probe.w[0] >> (64 - topBits);
        table[size_t(top >> 6)] |= uint64_t(1) << (top & 63);
    }
    const int32_t team = std::max(workers, 1);
    for (int64_t from = 0; from < n; from += run.interval) {
        const int64_t to = std::min(n, from + run.interval);
        std::atomic<int64_t> shown{0}, probed{0};
        const int64_t share = std::max(LookupBlockLines, (to - from + team - 1) / team);
        ParallelSortDetail::ParallelForStatic<int64_t>(from, to, share, [&](int64_t first, int64_t last) {
            int64_t local = 0;
            for (int64_t i = first; i < last; ++i) {
                const uint64_t top = records[i].w[0] >> (64 - topBits);
                if (!((table[size_t(top >> 6)] >> (top & 63)) & 1))
                    continue;
                if (!std::binary_search(probes.begin(), probes.end(), records[i], Compare256<HASH_INFO256>{}))
                    continue;
                CStrLine* rec = doc.RecordAt(records[i].line);
                if (rec->m_byFlags & LINE_HIDDEN) {
                    rec->m_byFlags &= uint8_t(~LINE_HIDDEN);
                    ++local;
                }
            }
            shown.fetch_add(local, std::memory_order_relaxed);
            probed.fetch_add(last - first, std::memory_order_relaxed);
        });
        run.shown += shown.load(std::memory_order_relaxed);
        run.probed += probed.load(std::memory_order_relaxed);
        if (seams)
            seams->nLookups = run.probed;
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
/// ignoreCase. Every line gets a digest. 0 or more; 0x80004004 refused or cancelled;
/// 0x8007000E out of memory; 0x8007001E a line that could not be read; 0x80004005 a
/// column key without a separated-values mode or a view that cannot be mapped.
ov::HRESULT HashLineKeys(CDocCore* doc, CThreadDataDD& data, HASH_INFO256* records, CDocProgress* progress,
                         int32_t column, int64_t first, int64_t end, bool ignoreCase, const CFilterExactSeams* seams,
                         int32_t* workers)
{
    CHashKeyRules rules;
    rules.columns.assign(1, column < 0 ? -1 : column);
    rules.csvMode = doc->m_nCsvMode;
    rules.lower = ignoreCase;
    rules.keepEmptyCells = true;
    rules.ignoreEmptyLines = false;
    if (!rules.WholeLine() && !GetSVFromMode(rules.csvMode))
        return E_KEY_PASS_FAIL;
    if (progress)
        progress->Start(HashProgressInterval, end - first, MsgHashingLines, false);
    data.m_pProgress = progress;
    data.m_nFirst = data.m_nStart = data.m_nWholeFirst = first;
    data.m_nEnd = end;
    data.m_pHash = records;
    data.m_pHashRules = &rules;
    data.bWarmTempFile = 1;
    // UTF-16 digests always: the items' digests are taken over their text.
    data.m_bHashFileBytes = false;
    if (seams) {
        data.nForceSlots = seams->nForceSlots;
        data.nMinLinesForTest = seams->nMinLines;
        data.m_pKeySeams = seams->pKeySeams;
    }
    int32_t slots = 0;
    const ov::HRESULT status =
        EnumLinesForDuplicates<CThreadUniqueDataDD<HASH_INFO256>, &CDocCore::ThreadSortDocOccurrence1<HASH_INFO256>>(
            doc, data, nullptr, 0, &slots);
    if (workers)
        *workers = slots;
    if (status < 0)
        return status;
    if (progress && (progress->m_bCancel || !progress->SetPos(end - first, end - first)))
        return E_PASS_ABORTED;
    return status;
}

/// The digests of one group in line order, or null with status set (the pass's failure).
/// threads (may be null) receives the pass's workers.
HASH_INFO256* HashFilterColumn(CDocCore* doc, CDocProgress* progress, int64_t first, int64_t end, int32_t column,
                               bool matchCase, int32_t* threads, const CFilterExactSeams* seams, ov::HRESULT& status)
{
    const int64_t n = end - first;
    // Every record is written by the one worker whose share holds its line (its pages first
    // touched there, in parallel), and a failed pass's array is never read. Pages without
    // the huge-page request: the workers fill the array at once, and on a machine whose
    // memory is full of cache that request makes each first touch wait for the kernel to
    // compact memory.
    CRecords records(
        static_cast<HASH_INFO256*>(ov::AllocFillPages(uint64_t(std::max<int64_t>(n, 1)) * sizeof(HASH_INFO256))));
    if (!records)
        ov::RaiseNoMemory();
    CThreadDataDD data;
    int32_t workers = 0;
    status = HashLineKeys(doc, data, records.get(), progress, column, first, end, !matchCase, seams, &workers);
    if (status < 0)
        return nullptr;
    if (threads)
        *threads = workers;
    return records.release();
}

ov::HRESULT CDocCore::FilterExact(int64_t first, int64_t end, const CSV* csv, CDocProgress* progress, int64_t* count,
                                  int32_t* threads)
{
    CFilterExactSeams* seams = m_pFilterSeams ? &m_pFilterSeams->exact : nullptr;
    if (seams) {
        seams->nPasses = 0;
        seams->nLookups = 0;
    }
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
    SetAllFlags(2, first, end);
    const int64_t n = end - first;
    // The lookups' progress: the lines probed against the range's lines once per group.
    CLookupRun run;
    run.progress = progress;
    run.seams = seams;
    if (seams && seams->nLookupInterval > 0)
        run.interval = seams->nLookupInterval;
    for (const std::vector<uint8_t>& g : groups)
        run.total += n * std::count(g.begin(), g.end(), uint8_t(1));
    for (int64_t s = 0; s <= columns; ++s) {
        for (int matchCase = 0; matchCase < 2; ++matchCase) {
            if (!groups[matchCase][size_t(s)])
                continue;
            const int32_t column = int32_t(s - 1);
            ov::HRESULT status = 0;
            int32_t workers = 1;
            CRecords records(
                HashFilterColumn(this, progress, first, end, column, matchCase == 1, &workers, seams, status));
            if (threads)
                *threads = workers;
            if (seams)
                ++seams->nPasses;
            if (!records)
                return status;
            // A cell cut out of a mode without a delimiter is hashed behind its length.
            const bool counted = column >= 0 && csv->m_nDelimiterLen == 0;
            std::vector<const CFilterItem*> group;
            for (const CFilterItem& item : items)
                if (slotOf(item) == s && ((item.m_nFlags & ovFindReplaceCase) != 0) == (matchCase == 1))
                    group.push_back(&item);
            // The items' digests, taken on the pass's workers (a counted key, which needs a
            // copy of the text, on this thread).
            std::vector<HASH_INFO256> probes(group.size(), HASH_INFO256{});
            auto digestOf = [&](int64_t j, std::vector<char16_t>* key) {
                const CFilterItem& item = *group[size_t(j)];
                const size_t len = size_t(std::max(item.m_nLen, 0));
                if (key) {
                    key->assign({char16_t(uint32_t(len) & 0xFFFF), char16_t(uint32_t(len) >> 16)});
                    key->insert(key->end(), item.m_pszFind, item.m_pszFind + len);
                    HashKeyUnits(key->data(), key->size(), probes[size_t(j)].w);
                } else {
                    HashKeyUnits(item.m_pszFind, len, probes[size_t(j)].w);
                }
            };
            const int64_t groupSize = int64_t(group.size());
            if (counted) {
                std::vector<char16_t> key;
                for (int64_t j = 0; j < groupSize; ++j)
                    digestOf(j, &key);
            } else {
                const int64_t share =
                    std::max<int64_t>(4096, (groupSize + std::max(workers, 1) - 1) / std::max(workers, 1));
                ParallelSortDetail::ParallelForStatic<int64_t>(0, groupSize, share, [&](int64_t from, int64_t to) {
                    for (int64_t j = from; j < to; ++j)
                        digestOf(j, nullptr);
                });
            }
            if (const ov::HRESULT looked = ShowLinesOfDigests(*this, records.get(), n, probes, workers, run); looked < 0)
                return looked;
        }
    }
    if (count)
        *count = run.shown;
    return 0;
}
