// The frequency engine of the frequent-item commands.

#include "core/document/frequency/frequency_engine.h"

#include "core/document/doc_core.h"
#include "core/document/find/extract_info.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/parallel_sort_impl.h"

#include <algorithm>
#include <atomic>
#include <functional>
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

bool SameWord(const char16_t* a, const char16_t* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
}

/// The hash of a zero-terminated word: FNV-1a over its units, then a 64-bit finaliser so
/// that both the top bits (the partition) and the low bits (the slot) are well spread.
uint64_t WordHash(const char16_t* w)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (; *w; ++w)
        h = (h ^ uint16_t(*w)) * 0x100000001B3ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

/// One distinct word of a counting table.
struct CCountSlot {
    const char16_t* word;
    uint64_t hash;
    int64_t count;
};

/// An open-addressing table of distinct words and their counts, keyed by the word's units
/// (the hash decides only where to look). Grows by doubling past half full; a growth that
/// cannot be had raises out of memory.
class CCountTable {
public:
    void Add(const char16_t* word, uint64_t hash, int64_t count)
    {
        if (2 * (m_nSize + 1) > m_aSlots.size())
            Grow();
        const size_t mask = m_aSlots.size() - 1;
        for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
            CCountSlot& slot = m_aSlots[i];
            if (!slot.word) {
                slot = {word, hash, count};
                ++m_nSize;
                return;
            }
            if (slot.hash == hash && SameWord(slot.word, word)) {
                slot.count += count;
                return;
            }
        }
    }
    size_t Size() const { return m_nSize; }
    /// Writes the distinct words as pairs from out on.
    void WritePairs(CWordCount* out) const
    {
        for (const CCountSlot& slot : m_aSlots)
            if (slot.word)
                *out++ = {slot.word, slot.count};
    }
    /// Adds every word of other and frees other.
    void Absorb(CCountTable& other)
    {
        for (const CCountSlot& slot : other.m_aSlots)
            if (slot.word)
                Add(slot.word, slot.hash, slot.count);
        std::vector<CCountSlot>().swap(other.m_aSlots);
        other.m_nSize = 0;
    }

private:
    void Grow()
    {
        std::vector<CCountSlot> old;
        old.swap(m_aSlots);
        m_aSlots.assign(std::max<size_t>(16, 2 * old.size()), CCountSlot{nullptr, 0, 0});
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
};

/// Partitions of the hash (its top bits): each part counts into one table per partition, and
/// the tables of one partition are merged by one member, so the merge runs on all workers.
constexpr int HashPartitionBits = 6;
constexpr size_t HashPartitions = size_t(1) << HashPartitionBits;

/// Runs body(i) for i in [0, count) on the loop team, each call inside an out-of-memory
/// scope of its own (a pool thread has none); memory running out in any call raises out of
/// memory on the calling thread once every call returned.
template <class TBody>
void ParallelOrRaise(int64_t count, TBody&& body)
{
    std::atomic<bool> ranOut{false};
    ParallelSortDetail::ParallelFor<int64_t>(count, 1, [&](int64_t i) {
        auto run = [&] { body(i); };
        if (!ov::CallCatchNoMemory(run))
            ranOut.store(true, std::memory_order_relaxed);
    });
    if (ranOut.load(std::memory_order_relaxed))
        ov::RaiseNoMemory();
}

/// Counts the words without sorting them: the list is cut into (size ÷ part words) + 1
/// equal parts (at most one per worker thread, the last taking the remainder); each part
/// counts its words into its own tables, one per hash partition; the tables of each
/// partition are then merged, and the distinct words with their counts written as pairs
/// (in no particular order: the writer orders them).
void CountDistinct(const std::vector<char16_t*>& words, const CFrequencyTuning& tuning, std::vector<CWordCount>& pairs)
{
    const int64_t n = int64_t(words.size());
    const int64_t partWords = std::max<int64_t>(1, tuning.nPartWords);
    const int64_t most = std::max<int64_t>(1, tuning.nMostParts > 0 ? tuning.nMostParts : g_nMaxThread);
    const int64_t parts = std::min(most, n / partWords + 1);
    const int64_t size = n / parts;
    std::vector<std::vector<CCountTable>> tables(static_cast<size_t>(parts));
    for (std::vector<CCountTable>& part : tables)
        part.resize(HashPartitions);
    ParallelOrRaise(parts, [&](int64_t k) {
        if (k == tuning.nNoMemoryPart)
            ov::RaiseNoMemory();
        std::vector<CCountTable>& own = tables[size_t(k)];
        const int64_t first = k * size, end = k == parts - 1 ? n : (k + 1) * size;
        for (int64_t i = first; i < end; ++i) {
            const uint64_t hash = WordHash(words[size_t(i)]);
            own[size_t(hash >> (64 - HashPartitionBits))].Add(words[size_t(i)], hash, 1);
        }
    });
    ParallelOrRaise(int64_t(HashPartitions), [&](int64_t b) {
        if (tuning.nNoMemoryPart == parts + b)
            ov::RaiseNoMemory();
        CCountTable& into = tables[0][size_t(b)];
        for (int64_t k = 1; k < parts; ++k)
            into.Absorb(tables[size_t(k)][size_t(b)]);
    });
    std::vector<size_t> offsets(HashPartitions + 1, 0);
    for (size_t b = 0; b < HashPartitions; ++b)
        offsets[b + 1] = offsets[b] + tables[0][b].Size();
    pairs.resize(offsets.back());
    ParallelSortDetail::ParallelFor<int64_t>(int64_t(HashPartitions), 1, [&](int64_t b) {
        tables[0][size_t(b)].WritePairs(pairs.data() + offsets[size_t(b)]);
    });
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

void FrequencyLineText(std::u16string& line, const CSV& mode, const char16_t* word, int64_t count)
{
    const std::u16string_view w(word);
    const std::u16string_view sep(mode.m_szDelimiter, size_t(std::max(mode.m_nDelimiterLen, 0)));
    line.clear();
    line.reserve(2 * w.size() + 412);
    const char16_t q = mode.m_chQ;
    if (mode.m_bAllowDelimiter || mode.m_bAllowNL) {
        const bool enclosed = w.size() > 1 && w.front() == q && w.back() == q;
        if (!enclosed && (w.find(q) != std::u16string_view::npos || Holds(w, sep))) {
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

ov::HRESULT ExtractFrequentCore(CExtractInfo& job, std::vector<char16_t*>& words,
                                const std::vector<char16_t*>& ignore, int32_t limit, uint8_t mode,
                                const CFrequencyTuning& tuning)
{
    if (!GetSVFromMode(mode))
        return ov::E_FAIL;
    if (std::find(words.begin(), words.end(), nullptr) != words.end())
        return ov::E_INVALIDARG;
    std::vector<CWordCount> pairs;
    if (!words.empty())
        CountDistinct(words, tuning, pairs);
    return ExtractFrequentWriteCore(job, pairs, ignore, limit, mode);
}

ov::HRESULT ExtractFrequentWriteCore(CExtractInfo& job, std::vector<CWordCount>& pairs,
                                     const std::vector<char16_t*>& ignore, int32_t limit, uint8_t mode)
{
    const CSV* csv = GetSVFromMode(mode);
    if (!csv)
        return ov::E_FAIL;
    // Ignored words give their place to the next word, also among the ties after the cut.
    if (!ignore.empty())
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [&](const CWordCount& pair) {
                                       return std::binary_search(ignore.begin(), ignore.end(), pair.first,
                                                                 CLessStrFast{});
                                   }),
                    pairs.end());
    // The list keeps limit pairs and every later pair with the count of the last one kept:
    // every pair whose count is at least the limit-th highest count. Only those are sorted.
    const size_t most = size_t(std::max(limit, 0));
    if (most == 0) {
        pairs.clear();
    } else if (pairs.size() > most) {
        std::vector<int64_t> counts(pairs.size());
        std::transform(pairs.begin(), pairs.end(), counts.begin(), [](const CWordCount& pair) { return pair.second; });
        std::nth_element(counts.begin(), counts.begin() + std::ptrdiff_t(most - 1), counts.end(),
                         std::greater<int64_t>());
        const int64_t least = counts[most - 1];
        std::vector<int64_t>().swap(counts);
        pairs.erase(std::partition(pairs.begin(), pairs.end(),
                                   [least](const CWordCount& pair) { return pair.second >= least; }),
                    pairs.end());
    }
    ParallelSortDetail::ParallelSort(pairs.data(), pairs.data() + pairs.size(), CompareWordCount,
                                     SortsInParallel());
    const uint8_t lineEnd = job.m_pDestDoc ? job.m_pDestDoc->m_byDefReturnType : LineEndCrLf;
    std::u16string line;
    for (const CWordCount& pair : pairs) {
        FrequencyLineText(line, *csv, pair.first, pair.second);
        if (const ov::HRESULT status = job.AppendMatchedLine(line.data(), int32_t(line.size()), lineEnd))
            return status;
    }
    return ov::S_OK;
}
