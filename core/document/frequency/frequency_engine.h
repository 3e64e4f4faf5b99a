#pragma once
// The frequency engine of the frequent-item commands: the word order, counting a word list
// in parts on all workers (hash tables per part, merged by hash partition), and writing the
// (word, count) list, most frequent first, as separated-values lines into an extraction
// job's destination.

#include "core/document/frequency/splitters.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDocProgress;
class CExtractInfo;

/// True when a sorts before b (words of a word list, by `WordLength`): the first unit where
/// they differ, taken as unsigned 16-bit values, decides; a word sorts before every longer
/// word it begins, and equal words sort before neither.
inline bool CompareStrFast(const char16_t* a, const char16_t* b)
{
    const size_t na = WordLength(a), nb = WordLength(b), n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return uint16_t(a[i]) < uint16_t(b[i]);
    return na < nb;
}

/// `CompareStrFast` as a sort's comparator.
struct CLessStrFast {
    bool operator()(const char16_t* a, const char16_t* b) const { return CompareStrFast(a, b); }
};

/// One distinct word and the number of its occurrences.
using CWordCount = std::pair<const char16_t*, int64_t>;

/// Higher count first (signed); equal counts by `CompareStrFast` of the words.
inline bool CompareWordCount(const CWordCount& a, const CWordCount& b)
{
    return a.second != b.second ? a.second > b.second : CompareStrFast(a.first, b.first);
}

/// The hash of the word-count map form.
struct CFrequentHash {
    size_t operator()(const std::u16string& word) const noexcept;
};

/// The distinct words a counting part's table takes before it sets other words aside.
inline constexpr int64_t FrequencyTableWords = 4096;

/// What a count tells the tests: the words its parts set aside, and the room (in words)
/// asked for them.
struct CFrequencyStatsForTest {
    int64_t nSetAside = 0, nAsideRoom = 0;
};

/// What the tests change of the engine.
struct CFrequencyTuning {
    /// Words per counting part (262,144 in use).
    int64_t nPartWords = 262144;
    /// Most counting parts; 0: `g_nMaxThread`.
    int32_t nMostParts = 0;
    /// Memory runs out while counting part k (below the number of parts) or merging hash
    /// partition k − parts; -1 never.
    int64_t nNoMemoryPart = -1;
    /// The counting road: 0 the part tables up to `nTableWords` distinct words each, the
    /// other words placed by hash partition; 1 the part tables take every word; 2 every
    /// word placed by hash partition.
    int32_t nRoad = 0;
    /// When not 0, every hash is and-ed with it (equal hashes of different words).
    uint64_t nHashMaskForTest = 0;
    /// A table growth to at least this many slots runs out of memory halfway; 0 never.
    int64_t nNoMemoryAtSlots = 0;
    /// The distinct words a part's table takes on road 0.
    int64_t nTableWords = FrequencyTableWords;
    /// When not null, given what the count set aside.
    CFrequencyStatsForTest* pStatsForTest = nullptr;
    /// The least milliseconds between two reports of a count to its progress object (500 in
    /// use; 0: a report at every reporting point).
    int64_t nReportMs = 500;
    /// The clock of those reports in milliseconds; null: the steady clock.
    int64_t (*pfnClockForTest)() = nullptr;
    /// The real milliseconds the calling thread waits between two reporting points while
    /// pool threads still count and it has nothing left to count (0: a quarter of `nReportMs`, so a stop
    /// is seen within about one report interval; at least 1).
    int64_t nWaitStepMs = 0;
    /// When not null, called on the thread taking part k as the part starts (ended false)
    /// and ends (ended true, after its last reporting point) in the counting (stage 0) and
    /// the placing by partition (stage 1); member 0 is the calling thread.
    void (*pfnPartForTest)(int stage, int64_t part, int member, bool ended) = nullptr;
};

/// The status of a count its progress object stopped.
inline constexpr ov::HRESULT CountStopped = static_cast<ov::HRESULT>(0x80004004u);

/// Counts the distinct words of words (equal by their units) as `ExtractFrequentCore` does,
/// into pairs (in no order). With a progress object the calling thread reports to it at the
/// start, between the stages, every 4,096 words it counts and, while only pool threads still
/// count a stage, at every step of its wait for them (each at most every
/// `CFrequencyTuning::nReportMs`; position and the object's items: the words counted, its
/// total: twice the words, which the progress window's bar is drawn from), and an
/// answer "stop" ends the count with `CountStopped` and pairs empty; pool threads never call
/// it. The words are left as they were. 0; 0x80070057 when a word is null (nothing is
/// counted then); raises out of memory when a table cannot grow.
ov::HRESULT CountFrequentWords(const CWordList& words, std::vector<CWordCount>& pairs,
                               const CFrequencyTuning& tuning = {}, CDocProgress* progress = nullptr);

/// Counts the distinct words (equal by their units) in (size ÷ part words) + 1 parts, at
/// most one per worker thread, each part into its own hash table up to `FrequencyTableWords`
/// distinct words (the words it then does not hold set aside; a table that sets aside more
/// words than it holds gives its entries up and starts again, a few times a part), the
/// set-aside words and the tables' entries placed by hash partition and each partition
/// counted once on all workers, and writes the pairs with `ExtractFrequentWriteCore` (which
/// orders only the distinct words). Peak memory beside the words and the pairs: the parts'
/// tables (40 B an entry) and 32 B a set-aside word (16 B where its part keeps it, 16 B in
/// its partition's run); a word a table counts takes nothing more. The list itself is left
/// as it was. 0x80004005
/// when mode has no settings record; 0x80070057 when a word is null (nothing is counted
/// then); raises out of memory when a table cannot grow; else the writer's status.
ov::HRESULT ExtractFrequentCore(CExtractInfo& job, CWordList& words,
                                const CWordList& ignore, int32_t limit, uint8_t mode,
                                const CFrequencyTuning& tuning = {});

/// Leaves out the pairs whose word ignored(word) names, then keeps the limit pairs of the
/// highest counts and every other pair with the count of the last one kept (in no order).
/// Pairs are (word, count) of any word type.
template <class TPair, class TIgnored>
void CutFrequentPairs(std::vector<TPair>& pairs, int32_t limit, TIgnored&& ignored)
{
    // Ignored words give their place to the next word, also among the ties after the cut.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const TPair& pair) { return ignored(pair.first); }),
                pairs.end());
    // The list keeps limit pairs and every later pair with the count of the last one kept:
    // every pair whose count is at least the limit-th highest count.
    const size_t most = size_t(std::max(limit, 0));
    if (most == 0) {
        pairs.clear();
    } else if (pairs.size() > most) {
        std::nth_element(pairs.begin(), pairs.begin() + std::ptrdiff_t(most - 1), pairs.end(),
                         [](const TPair& a, const TPair& b) { return a.second > b.second; });
        const int64_t least = pairs[most - 1].second;
        pairs.erase(std::partition(pairs.begin(), pairs.end(),
                                   [least](const TPair& pair) { return pair.second >= least; }),
                    pairs.end());
    }
}

/// Leaves out the words of ignore (sorted by `CompareStrFast`), keeps the limit pairs
/// first by `CompareWordCount` and every pair after them with the count of the last one
/// kept (pairs holds those, sorted by `CompareWordCount`, afterwards; only they are
/// sorted), and appends one line per pair to the job's destination: the word as a
/// cell of mode (quoted or escaped as the mode requires), the mode's separator, the count
/// in decimal (cellItems: the words are cells of the document, `FrequencyLineText`). 0;
/// 0x80004005 when mode has no settings record; the failure of a line that could not be
/// appended (the job is then partial and the lines before it stay).
ov::HRESULT ExtractFrequentWriteCore(CExtractInfo& job, std::vector<CWordCount>& pairs,
                                     const CWordList& ignore, int32_t limit, uint8_t mode, bool cellItems = false);

/// The text of one list line: the cell of word in mode, the separator and the count, so
/// that the cell reads back as the word wherever the mode can hold it. In a quoting mode
/// a cell item (cellItem) that is one quoted cell already (it begins and ends with the
/// quote and every quote between is doubled) is written unchanged, so that it reads back
/// as that cell's value; any other word holding the quote, the separator or a line break
/// is enclosed in quotes with its quotes doubled. In the escape mode the separators and
/// backslashes of a word get a backslash before them. A plain or escape mode cannot hold
/// a line break in a cell: such a word is written as it is.
void FrequencyLineText(std::u16string& line, const struct CSV& mode, const char16_t* word, int64_t count,
                       bool cellItem = false);
