// The frequency engine of the frequent-item commands.

#include "core/document/frequency/frequency_engine.h"

#include "core/document/doc_core.h"
#include "core/document/find/extract_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

namespace {

/// Whether the host's thread setting lets a sort run in parallel.
bool SortsInParallel()
{
    const int setting = g_HostSettings.m_nMaxThreads;
    const int threads = setting > 0 ? setting : int(std::max(1u, std::thread::hardware_concurrency()));
    return threads > 1;
}

/// Units of a word kept in a counting slot itself, beside its length: a word of at most
/// this many units is compared without reading its stored text.
constexpr size_t HeadUnits = 7;

/// The first `HeadUnits` units of a word, zero after its end, and its length (up to
/// 0xFFFF) in the top unit: two words of at most `HeadUnits` units are equal exactly when
/// their heads are; longer words with equal heads are compared from unit `HeadUnits` on.
struct CWordHead {
    uint64_t lo = 0, hi = 0;
    bool operator==(const CWordHead& other) const { return lo == other.lo && hi == other.hi; }
    /// Whether the word ends inside the head (it is at most `HeadUnits` units long).
    bool Whole() const { return (hi >> 48) <= HeadUnits; }
};

/// The head of a word.
CWordHead HeadOf(const char16_t* w)
{
    const size_t n = WordLength(w);
    uint64_t part[2] = {0, 0};
    for (size_t i = 0; i < std::min(n, HeadUnits); ++i)
        part[i / 4] |= uint64_t(uint16_t(w[i])) << (16 * (i % 4));
    part[1] |= uint64_t(std::min<size_t>(n, 0xFFFF)) << 48;
    return {part[0], part[1]};
}

/// Two words with equal heads longer than the head: equal when their lengths and their
/// units after the head are.
bool SameTail(const char16_t* a, const char16_t* b)
{
    const size_t n = WordLength(a);
    return n == WordLength(b) &&
           std::memcmp(a + HeadUnits, b + HeadUnits, (n - HeadUnits) * sizeof(char16_t)) == 0;
}

/// A 64-bit finaliser, so that both the top bits (the partition) and the low bits (the
/// slot) are well spread.
uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

/// The hash of a word and its head: the head's two halves (its length among them) mixed,
/// then FNV-1a over the units after the head.
uint64_t WordHash(const char16_t* w, CWordHead& head)
{
    head = HeadOf(w);
    uint64_t h = head.lo * 0x9E3779B97F4A7C15ull ^ (head.hi + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
    for (size_t i = HeadUnits, n = WordLength(w); i < n; ++i)
        h = (h ^ uint16_t(w[i])) * 0x100000001B3ull;
    return Mix(h);
}

/// One distinct word of a counting table: its hash, its head, and where its count is kept
/// (a count of its own, or the place of its pair in a run of pairs).
struct CCountSlot {
    const char16_t* word;
    uint64_t hash;
    int64_t count;
    CWordHead head;
};

/// Whether the slot holds the word of this hash and head.
bool SlotHolds(const CCountSlot& slot, const char16_t* word, uint64_t hash, const CWordHead& head)
{
    return slot.hash == hash && slot.head == head &&
           (head.Whole() || SameTail(slot.word, word));
}

/// An open-addressing table of distinct words, keyed by the word's units (the hash decides
/// only where to look; equal hashes of different words stay apart). Grows by doubling past
/// half full; a growth that cannot be had raises out of memory. A part's table starts a
/// cache line of its own (its worker writes it at every new word).
class alignas(64) CCountTable {
public:
    explicit CCountTable(int64_t failAtSlots = 0) : m_nFailAtSlots(failAtSlots) {}

    /// Makes room for n distinct words without growing.
    void Reserve(size_t n)
    {
        size_t want = 16;
        while (want < 2 * n)
            want *= 2;
        if (want > m_aSlots.size())
            Rehash(want);
    }
    /// The slot of word: the one holding it (its count stays), or a new one holding count.
    CCountSlot& Find(const char16_t* word, uint64_t hash, const CWordHead& head, int64_t count)
    {
        if (2 * (m_nSize + 1) > m_aSlots.size())
            Rehash(std::max<size_t>(16, 2 * m_aSlots.size()));
        const size_t mask = m_aSlots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            CCountSlot& slot = m_aSlots[i];
            if (!slot.word) {
                slot = {word, hash, count, head};
                ++m_nSize;
                return slot;
            }
            if (SlotHolds(slot, word, hash, head))
                return slot;
        }
    }
    void Add(const char16_t* word, uint64_t hash, const CWordHead& head, int64_t count)
    {
        CCountSlot& slot = Find(word, hash, head, 0);
        slot.count += count;
    }
    /// The slot holding word, or null.
    CCountSlot* Lookup(const char16_t* word, uint64_t hash, const CWordHead& head)
    {
        if (m_aSlots.empty())
            return nullptr;
        const size_t mask = m_aSlots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            CCountSlot& slot = m_aSlots[i];
            if (!slot.word)
                return nullptr;
            if (SlotHolds(slot, word, hash, head))
                return &slot;
        }
    }
    size_t Size() const { return m_nSize; }
    /// Asks for the first slot a word of this hash looks at (a hint; no effect on the table).
    void Prefetch(uint64_t hash) const
    {
        if (!m_aSlots.empty())
            __builtin_prefetch(&m_aSlots[size_t(hash) & (m_aSlots.size() - 1)]);
    }
    /// Adds the number of distinct words of each hash partition (the top bits of the hash)
    /// to counts[partition].
    void CountByPartition(size_t* counts, int bits) const
    {
        for (const CCountSlot& slot : m_aSlots)
            if (slot.word)
                ++counts[slot.hash >> (64 - bits)];
    }
    /// Copies each distinct word's slot to to[places[partition]++].
    void PlaceByPartition(CCountSlot* to, size_t* places, int bits) const
    {
        for (const CCountSlot& slot : m_aSlots)
            if (slot.word)
                to[places[slot.hash >> (64 - bits)]++] = slot;
    }
    /// Moves every distinct word's slot, with its count, to the end of to and empties the
    /// table (its slots stay).
    void MoveOut(std::vector<CCountSlot>& to)
    {
        for (CCountSlot& slot : m_aSlots)
            if (slot.word) {
                to.push_back(slot);
                slot = CCountSlot{nullptr, 0, 0, {}};
            }
        m_nSize = 0;
    }
    void Clear()
    {
        std::vector<CCountSlot>().swap(m_aSlots);
        m_nSize = 0;
    }

private:
    void Rehash(size_t slots)
    {
        std::vector<CCountSlot> old;
        old.swap(m_aSlots);
        if (m_nFailAtSlots > 0 && slots >= size_t(m_nFailAtSlots))
            ov::RaiseNoMemory();
        m_aSlots.assign(slots, CCountSlot{nullptr, 0, 0, {}});
        const size_t mask = m_aSlots.size() - 1;
        for (const CCountSlot& slot : old) {
            if (!slot.word)
                continue;
            size_t i = size_t(slot.hash) & mask;
            while (m_aSlots[i].word)
                i = (i + 1) & mask;
            m_aSlots[i] = slot;
        }
    }

    std::vector<CCountSlot> m_aSlots;
    size_t m_nSize = 0;
    int64_t m_nFailAtSlots = 0;
};

/// Partitions of the hash (its top bits): the words the parts' tables did not take and
/// the tables' entries are placed by partition, so that one member counts a partition
/// alone; many partitions keep each partition's table small.
constexpr int PartitionBits = 8;
constexpr size_t Partitions = size_t(1) << PartitionBits;
/// Pairs below which the distinct pairs are copied out on the calling thread.
constexpr size_t SerialPairs = 2048;
/// How far ahead the count of a partition's run asks for a word's text and for its slot.
constexpr size_t PrefetchTextAhead = 16;
constexpr size_t PrefetchSlotAhead = 8;
/// Words between two looks at the team's stop flag.
constexpr int64_t StopCheckWords = 4096;

/// The reports of one count to its progress object, made only on the calling thread: the
/// position is the words counted in the parts, then n plus the share of the placed words
/// counted in their partitions, of 2n. A report is made at every reporting point once
/// `CFrequencyTuning::nReportMs` passed since the last one (the first point always reports);
/// a progress object that answers "stop" stops the count. The calling thread's wait for the
/// pool threads of a stage is a reporting point at every step, so that a stop is seen while
/// only they count.
class CCountReport {
public:
    CCountReport(CDocProgress* progress, const CFrequencyTuning& tuning, int64_t words)
        : m_pProgress(progress), m_nEveryMs(tuning.nReportMs), m_pfnClock(tuning.pfnClockForTest), m_nWords(words),
          m_nWaitStepMs(std::max<int64_t>(1, tuning.nWaitStepMs > 0 ? tuning.nWaitStepMs : tuning.nReportMs / 4))
    {
    }
    /// The real milliseconds between two reporting points of the calling thread's wait.
    int64_t WaitStepMs() const { return m_nWaitStepMs; }
    /// The second stage: its position runs over the placed words.
    void StartPlaced(int64_t placed)
    {
        m_nDone.store(0, std::memory_order_relaxed);
        m_nPlaced = std::max<int64_t>(1, placed);
        m_bPlaced = true;
    }
    /// Adds the words counted since the member's last call; on the calling thread (member
    /// 0) reports when due. False when the count is to stop.
    bool Counted(int64_t words, int member)
    {
        m_nDone.fetch_add(words, std::memory_order_relaxed);
        if (member == 0)
            Report(false);
        return !Stopped();
    }
    /// A reporting point of the calling thread; force reports whatever the time.
    void Report(bool force)
    {
        if (!m_pProgress || Stopped())
            return;
        const int64_t now = m_pfnClock ? m_pfnClock() : SteadyMilliseconds();
        if (!force && m_bReported && now - m_nLast < m_nEveryMs)
            return;
        m_bReported = true;
        m_nLast = now;
        const int64_t done = std::min(m_nDone.load(std::memory_order_relaxed), m_bPlaced ? m_nPlaced : m_nWords);
        const int64_t pos = m_bPlaced ? m_nWords + int64_t(double(done) / double(m_nPlaced) * double(m_nWords)) : done;
        // The window draws its bar from the items of the total.
        m_pProgress->m_nTotal = 2 * m_nWords;
        m_pProgress->m_nItems = pos;
        if (!m_pProgress->SetPos(pos, 2 * m_nWords))
            m_bStopped.store(true, std::memory_order_relaxed);
    }
    bool Stopped() const { return m_bStopped.load(std::memory_order_relaxed); }

private:
    CDocProgress* m_pProgress;
    int64_t m_nEveryMs;
    int64_t (*m_pfnClock)();
    int64_t m_nWords, m_nPlaced = 1, m_nLast = 0;
    int64_t m_nWaitStepMs;
    std::atomic<int64_t> m_nDone{0};
    std::atomic<bool> m_bStopped{false};
    bool m_bPlaced = false, m_bReported = false;
};

/// What a counting body is given: counted(words) adds the words counted since its last
/// call and tells whether to go on (memory ran out elsewhere or the count was stopped: no).
struct CCountStep {
    const std::atomic<bool>& ranOut;
    CCountReport& report;
    int member;
    bool Counted(int64_t words) const
    {
        return report.Counted(words, member) && !ranOut.load(std::memory_order_relaxed);
    }
};

/// Runs body(i, step) for i in [0, count) on the loop team, each call inside an
/// out-of-memory scope of its own (a pool thread has none); step tells the body to give up
/// early once a call ran out of memory or the count was stopped; memory running out in any
/// call raises out of memory on the calling thread once every call returned. Once the
/// calling thread has no call left to make, it reports at every step of its wait until the
/// pool threads' calls returned, so that a stop answered there reaches them at their next
/// look at the step.
template <class TBody>
void ParallelOrRaise(int64_t count, CCountReport& report, TBody&& body)
{
    std::atomic<bool> ranOut{false};
    auto one = [&](int64_t i, int member) {
        if (ranOut.load(std::memory_order_relaxed) || report.Stopped())
            return;
        const CCountStep step{ranOut, report, member};
        auto run = [&] { body(i, step); };
        if (!ov::CallCatchNoMemory(run))
            ranOut.store(true, std::memory_order_relaxed);
    };
    auto wait = [&] { report.Report(false); };
    ParallelSortDetail::ParallelForThreadWaiting<int64_t>(count, 1, one, report.WaitStepMs(), wait);
    if (ranOut.load(std::memory_order_relaxed))
        ov::RaiseNoMemory();
}

/// The counting parts: (size ÷ part words) + 1 equal parts, at most one per worker thread,
/// the last taking the remainder.
struct CCountParts {
    int64_t n, parts, size;
    CCountParts(int64_t words, const CFrequencyTuning& tuning) : n(words)
    {
        const int64_t partWords = std::max<int64_t>(1, tuning.nPartWords);
        const int64_t most = std::max<int64_t>(1, tuning.nMostParts > 0 ? tuning.nMostParts : g_nMaxThread);
        parts = std::min(most, n / partWords + 1);
        size = n / parts;
    }
    int64_t First(int64_t k) const { return k * size; }
    int64_t End(int64_t k) const { return k == parts - 1 ? n : (k + 1) * size; }
};

uint64_t TunedHash(const char16_t* w, const CFrequencyTuning& tuning, CWordHead& head)
{
    const uint64_t h = WordHash(w, head);
    return tuning.nHashMaskForTest ? h & tuning.nHashMaskForTest : h;
}

/// One word placed in its partition's run: the word and its hash; once counted, the run's
/// distinct words with their counts in place of the hash.
struct CPlaced {
    const char16_t* word;
    uint64_t value;
};

/// The distinct words a part's table takes, by the road: every word (1), none (2), else
/// the tuning's number.
size_t TableWords(const CFrequencyTuning& tuning)
{
    if (tuning.nRoad == 1)
        return SIZE_MAX;
    if (tuning.nRoad == 2)
        return 0;
    return size_t(std::max<int64_t>(0, tuning.nTableWords));
}

/// Set-aside words of a part's table kept before it gives its entries up (see
/// `CPartAside::Full`), and the most times it does.
constexpr size_t MostMoveOuts = 4;
/// The set-aside words of a counting part kept in blocks, so that only the words set aside
/// take memory and nothing is copied while they grow: 1,024 words first, each block twice
/// the one before, up to 65,536 words.
constexpr size_t FirstAsideBlock = 1024, MostAsideBlock = 65536;

/// What one counting part sets aside: its words the table did not take, and the entries
/// its table gave up with their counts; a cache line of its own (written at every word set
/// aside).
struct alignas(64) CPartAside {
    std::vector<std::unique_ptr<CPlaced[]>> blocks;
    size_t size = 0, room = 0;
    CPlaced* at = nullptr;
    std::vector<CCountSlot> movedOut;
    size_t sinceMoveOut = 0, moveOuts = 0;

    void Push(const CPlaced& item)
    {
        if (room == 0) {
            // Nothing changes until the block is in the list: memory running out leaves it as it was.
            const size_t size = std::min(MostAsideBlock, FirstAsideBlock << std::min<size_t>(blocks.size(), 6));
            std::unique_ptr<CPlaced[]> block(new CPlaced[size]);
            blocks.push_back(std::move(block));
            at = blocks.back().get();
            room = size;
        }
        *at++ = item;
        --room;
        ++size;
        ++sinceMoveOut;
    }
    /// Calls f on each word set aside in order, freeing each block once read.
    template <class F>
    void Drain(F&& f)
    {
        size_t left = size;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const size_t n = std::min(left, std::min(MostAsideBlock, FirstAsideBlock << std::min<size_t>(i, 6)));
            for (size_t j = 0; j < n; ++j)
                f(blocks[i][j]);
            left -= n;
            blocks[i].reset();
        }
    }
    /// Whether a full table of most words should give its entries up: more words were set
    /// aside since it last did than it holds (the words it met first are not the frequent
    /// ones), at most `MostMoveOuts` times a part.
    bool Full(size_t most) const { return most > 0 && sinceMoveOut > most && moveOuts < MostMoveOuts; }
};

/// Counts the words without sorting them and writes the distinct words with their counts
/// as pairs (in no particular order: the writer orders them).
/// 1. Each part counts its words into its own table until the table holds `TableWords`
///    distinct words; after that a word the table holds is still counted there, any other
///    is set aside with its hash. The table keeps the words it meets first: when more words
///    were set aside since than it holds, it gives its entries with their counts up (to be
///    placed as in 2) and starts again empty, so that words frequent later are counted in
///    the table too (a few times a part).
/// 2. The set-aside words, then the tables' entries, are placed into the run of their hash
///    partition; one member counts each partition's run in place (the distinct words take
///    the front of the run, their counts growing there), with one table at a time.
/// 3. The distinct pairs are copied out.
/// Peak memory beside the words: the parts' tables (at most `TableWords` entries each, 40 B
/// an entry, and up to `MostMoveOuts` times that given up), and for each word set aside
/// 16 B in its part's blocks (grown while counting, on the member counting the part) and
/// 16 B in its partition's run while it is placed: 32 B a set-aside word at most, nothing
/// for a word a table counted. The runs are left unfilled when made, so that only what is
/// used is faulted in, and on every member instead of the caller.
bool CountDistinct(const CWordList& words, const CFrequencyTuning& tuning, CDocProgress* progress,
                   std::vector<CWordCount>& pairs)
{
    CCountReport report(progress, tuning, int64_t(words.size()));
    report.Report(true);
    if (report.Stopped())
        return false;
    const CCountParts cut(int64_t(words.size()), tuning);
    const int64_t parts = cut.parts;
    const size_t P = Partitions;
    const size_t most = TableWords(tuning);
    std::vector<CCountTable> tables(size_t(parts), CCountTable(tuning.nNoMemoryAtSlots));
    std::vector<CPartAside> aside(static_cast<size_t>(parts));
    // Per part and partition: the words set aside, then the tables' entries.
    std::vector<size_t> asideIn(size_t(parts) * P, 0), entriesIn(size_t(parts) * P, 0);
    ParallelOrRaise(parts, report, [&](int64_t k, const CCountStep& step) {
        if (tuning.pfnPartForTest)
            tuning.pfnPartForTest(0, k, step.member, false);
        if (k == tuning.nNoMemoryPart)
            ov::RaiseNoMemory();
        CCountTable& table = tables[size_t(k)];
        const int64_t first = cut.First(k), end = cut.End(k);
        table.Reserve(std::min({most, size_t(end - first), size_t(FrequencyTableWords)}));
        CPartAside& out = aside[size_t(k)];
        size_t* own = asideIn.data() + size_t(k) * P;
        for (int64_t i = first; i < end; ++i) {
            const char16_t* word = words[size_t(i)];
            CWordHead head;
            const uint64_t hash = TunedHash(word, tuning, head);
            if (table.Size() < most) {
                table.Add(word, hash, head, 1);
            } else if (CCountSlot* slot = table.Lookup(word, hash, head)) {
                ++slot->count;
            } else {
                out.Push({word, hash});
                ++own[hash >> (64 - PartitionBits)];
                if (out.Full(most)) {
                    table.MoveOut(out.movedOut);
                    out.sinceMoveOut = 0;
                    ++out.moveOuts;
                }
            }
            if ((i - first) % StopCheckWords == StopCheckWords - 1 && !step.Counted(StopCheckWords))
                return;
        }
        size_t* entriesOwn = entriesIn.data() + size_t(k) * P;
        table.CountByPartition(entriesOwn, PartitionBits);
        for (const CCountSlot& slot : out.movedOut)
            ++entriesOwn[slot.hash >> (64 - PartitionBits)];
        (void)step.Counted((end - first) % StopCheckWords);
        if (tuning.pfnPartForTest)
            tuning.pfnPartForTest(0, k, step.member, true);
    });
    report.Report(true);
    if (report.Stopped())
        return false;
    if (tuning.pStatsForTest) {
        *tuning.pStatsForTest = {};
        for (const CPartAside& part : aside) {
            tuning.pStatsForTest->nSetAside += int64_t(part.size);
            tuning.pStatsForTest->nAsideRoom += int64_t(part.size + part.room);
        }
    }
    // Partition b's run: the words set aside by parts 0, 1, ... and room for the tables'
    // entries of b, which are placed (with their counts) in a list of their own.
    std::vector<size_t> runs(P + 1, 0), asideEnd(P, 0), entries(P + 1, 0);
    size_t at = 0, entry = 0;
    // Turns the counts of partition b of every part into the places of their first items
    // from next on; returns the items.
    auto placesOf = [&](std::vector<size_t>& counts, size_t b, size_t& next) {
        const size_t from = next;
        for (int64_t k = 0; k < parts; ++k)
            next += std::exchange(counts[size_t(k) * P + b], next);
        return next - from;
    };
    for (size_t b = 0; b < P; ++b) {
        runs[b] = at;
        entries[b] = entry;
        placesOf(asideIn, b, at);
        asideEnd[b] = at;
        at += placesOf(entriesIn, b, entry);
    }
    runs[P] = at;
    entries[P] = entry;
    report.StartPlaced(int64_t(at));
    std::unique_ptr<CPlaced[]> placed(new CPlaced[at]);
    std::unique_ptr<CCountSlot[]> held(new CCountSlot[entry]);
    // Placing has no stop check of its own; the calling thread still reports while pool
    // threads place, and a stop answered then ends the count before the partitions.
    auto placeWait = [&] { report.Report(false); };
    ParallelSortDetail::ParallelForThreadWaiting<int64_t>(parts, 1, [&](int64_t k, int member) {
        if (tuning.pfnPartForTest)
            tuning.pfnPartForTest(1, k, member, false);
        size_t* own = asideIn.data() + size_t(k) * P;
        CPartAside& from = aside[size_t(k)];
        from.Drain([&](const CPlaced& item) { placed[own[item.value >> (64 - PartitionBits)]++] = item; });
        size_t* entriesOwn = entriesIn.data() + size_t(k) * P;
        tables[size_t(k)].PlaceByPartition(held.get(), entriesOwn, PartitionBits);
        tables[size_t(k)].Clear();
        for (const CCountSlot& slot : from.movedOut)
            held[entriesOwn[slot.hash >> (64 - PartitionBits)]++] = slot;
        std::vector<CCountSlot>().swap(from.movedOut);
        if (tuning.pfnPartForTest)
            tuning.pfnPartForTest(1, k, member, true);
    }, report.WaitStepMs(), placeWait);
    if (report.Stopped())
        return false;
    std::vector<CPartAside>().swap(aside);
    std::vector<CCountTable>().swap(tables);
    std::vector<size_t> distinct(P + 1, 0);
    ParallelOrRaise(int64_t(P), report, [&](int64_t b, const CCountStep& step) {
        if (tuning.nNoMemoryPart == parts + b)
            ov::RaiseNoMemory();
        CPlaced* run = placed.get() + runs[size_t(b)];
        const size_t count = asideEnd[size_t(b)] - runs[size_t(b)];
        const CCountSlot* kept = held.get() + entries[size_t(b)];
        const size_t keptCount = entries[size_t(b) + 1] - entries[size_t(b)];
        CCountTable table(tuning.nNoMemoryAtSlots);
        table.Reserve(std::min<size_t>(count + keptCount, 1024));
        size_t d = 0;
        // The entry at d (d ≤ the item's place in the run) was read already: a new distinct
        // word goes there.
        auto add = [&](const char16_t* word, uint64_t hash, const CWordHead& head, int64_t times) {
            const CCountSlot& slot = table.Find(word, hash, head, int64_t(d));
            if (table.Size() > d) {
                run[d] = {word, uint64_t(times)};
                ++d;
            } else {
                run[slot.count].value += uint64_t(times);
            }
        };
        for (size_t j = 0; j < count; ++j) {
            // The words lie anywhere in memory: the text of a word some steps ahead is asked
            // for early, and its slot a few steps ahead.
            if (j + PrefetchTextAhead < count)
                __builtin_prefetch(run[j + PrefetchTextAhead].word);
            if (j + PrefetchSlotAhead < count)
                table.Prefetch(run[j + PrefetchSlotAhead].value);
            const char16_t* word = run[j].word;
            add(word, run[j].value, HeadOf(word), 1);
            if (j % StopCheckWords == StopCheckWords - 1 && !step.Counted(StopCheckWords))
                return;
        }
        for (size_t j = 0; j < keptCount; ++j)
            add(kept[j].word, kept[j].hash, kept[j].head, kept[j].count);
        distinct[size_t(b)] = d;
        (void)step.Counted(int64_t(count % StopCheckWords + keptCount));
    });
    held.reset();
    report.Report(true);
    if (report.Stopped())
        return false;
    // Partition b's distinct pairs go after those of the partitions before it.
    size_t out = 0;
    for (size_t b = 0; b <= P; ++b) {
        const size_t d = distinct[b];
        distinct[b] = out;
        out += d;
    }
    pairs.resize(out);
    auto copy = [&](int64_t b) {
        const CPlaced* run = placed.get() + runs[size_t(b)];
        CWordCount* to = pairs.data() + distinct[size_t(b)];
        for (size_t j = 0, n = distinct[size_t(b) + 1] - distinct[size_t(b)]; j < n; ++j)
            to[j] = {run[j].word, int64_t(run[j].value)};
    };
    if (out < SerialPairs)
        for (int64_t b = 0; b < int64_t(P); ++b)
            copy(b);
    else
        ParallelSortDetail::ParallelFor<int64_t>(int64_t(P), 1, copy);
    return true;
}

/// Whether a word is one quoted cell: it begins and ends with the quote and every quote
/// between is doubled (a word such as a whole line "a","b" is not one).
bool IsQuotedCell(std::u16string_view w, char16_t q)
{
    if (w.size() < 2 || w.front() != q || w.back() != q)
        return false;
    for (size_t i = 1; i + 1 < w.size(); ++i) {
        if (w[i] != q)
            continue;
        if (i + 2 >= w.size() || w[i + 1] != q)
            return false;
        ++i;
    }
    return true;
}

bool Holds(std::u16string_view text, std::u16string_view what)
{
    return !what.empty() && text.find(what) != std::u16string_view::npos;
}

}  // namespace

size_t CFrequentHash::operator()(const std::u16string& word) const noexcept
{
    return std::hash<std::u16string_view>()(word);
}

void FrequencyLineText(std::u16string& line, const CSV& mode, const char16_t* word, int64_t count, bool cellItem)
{
    const std::u16string_view w = WordText(word);
    const std::u16string_view sep(mode.m_szDelimiter, size_t(std::max(mode.m_nDelimiterLen, 0)));
    line.clear();
    line.reserve(2 * w.size() + 412);
    const char16_t q = mode.m_chQ;
    if (mode.m_bAllowDelimiter || mode.m_bAllowNL) {
        const bool asItStands = cellItem && IsQuotedCell(w, q);
        if (!asItStands && (w.find(q) != std::u16string_view::npos || Holds(w, sep) ||
                            w.find_first_of(u"\r\n") != std::u16string_view::npos)) {
            line += q;
            for (char16_t c : w) {
                if (c == q)
                    line += q;
                line += c;
            }
            line += q;
        } else {
            line += w;
        }
    } else if (mode.m_bEscape && (Holds(w, sep) || w.find(u'\\') != std::u16string_view::npos)) {
        for (size_t i = 0; i < w.size();) {
            if (!sep.empty() && w.substr(i, sep.size()) == sep) {
                line += u'\\';
                line += sep;
                i += sep.size();
            } else {
                if (w[i] == u'\\')
                    line += u'\\';
                line += w[i++];
            }
        }
    } else {
        line += w;
    }
    line += sep;
    const std::string digits = std::to_string(count);
    line.append(digits.begin(), digits.end());
}

ov::HRESULT CountFrequentWords(const CWordList& words, std::vector<CWordCount>& pairs,
                               const CFrequencyTuning& tuning, CDocProgress* progress)
{
    pairs.clear();
    if (std::find(words.begin(), words.end(), nullptr) != words.end())
        return ov::E_INVALIDARG;
    if (words.empty())
        return ov::S_OK;
    if (!CountDistinct(words, tuning, progress, pairs)) {
        std::vector<CWordCount>().swap(pairs);
        return CountStopped;
    }
    return ov::S_OK;
}

ov::HRESULT ExtractFrequentCore(CExtractInfo& job, CWordList& words,
                                const CWordList& ignore, int32_t limit, uint8_t mode,
                                const CFrequencyTuning& tuning)
{
    if (!GetSVFromMode(mode))
        return ov::E_FAIL;
    std::vector<CWordCount> pairs;
    if (const ov::HRESULT counted = CountFrequentWords(words, pairs, tuning, nullptr))
        return counted;
    return ExtractFrequentWriteCore(job, pairs, ignore, limit, mode);
}

ov::HRESULT ExtractFrequentWriteCore(CExtractInfo& job, std::vector<CWordCount>& pairs,
                                     const CWordList& ignore, int32_t limit, uint8_t mode, bool cellItems)
{
    const CSV* csv = GetSVFromMode(mode);
    if (!csv)
        return ov::E_FAIL;
    // Only the pairs kept are sorted.
    CutFrequentPairs(pairs, limit, [&](const char16_t* word) {
        return !ignore.empty() && std::binary_search(ignore.begin(), ignore.end(), word, CLessStrFast{});
    });
    ParallelSortDetail::ParallelSort(pairs.data(), pairs.data() + pairs.size(), CompareWordCount,
                                     SortsInParallel());
    const uint8_t lineEnd = job.m_pDestDoc ? job.m_pDestDoc->m_byDefReturnType : LineEndCrLf;
    std::u16string line;
    for (const CWordCount& pair : pairs) {
        FrequencyLineText(line, *csv, pair.first, pair.second, cellItems);
        if (const ov::HRESULT status = job.AppendMatchedLine(line.data(), int64_t(line.size()), lineEnd))
            return status;
    }
    return ov::S_OK;
}
