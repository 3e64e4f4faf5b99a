#pragma once
// The listed-lines record written by the conversion's own workers: while a one-pass
// conversion of selections on lines of their own runs, each worker puts the line it is
// about to change into the record itself (its number, old length, change mark and old
// text) and, once converted, its length after the step. The old text is then read once, by
// the worker that converts it, instead of in a pass of its own before the conversion and
// a comparison after it.

#include <atomic>
#include <cstdint>
#include <cstring>

/// The new length of a line whose text after the step is its old text.
inline constexpr int32_t ListedLineUnchanged = -2;
inline constexpr uint64_t ListedLineHashBasis = 0xcbf29ce484222325ull;

/// The hash a record of spans keeps of each changed line's whole text after the step (64
/// bits): its layout compares it with the line's text then, so a line changed since in any
/// unit (its length kept) is told damaged, never rebuilt into a wrong old line. The line's
/// words of four units go to four lanes by turns, each lane a chain of its own (so the
/// chains run side by side), and the lanes are mixed into one at the end with the length.
inline uint64_t ListedLineHash(const char16_t* text, int32_t n)
{
    constexpr uint64_t Prime = 0x100000001b3ull;
    const auto mix = [](uint64_t hash, uint64_t word) {
        hash = (hash ^ word) * Prime;
        return hash ^ (hash >> 29);
    };
    const auto word = [text](int32_t at) {
        uint64_t w;
        std::memcpy(&w, text + at, 8);
        return w;
    };
    // Four chains in registers: no lane is picked by an index, which would keep them in memory.
    uint64_t a = ListedLineHashBasis, b = ListedLineHashBasis ^ 0x9e3779b97f4a7c15ull;
    uint64_t c = ListedLineHashBasis ^ 0xc2b2ae3d27d4eb4full, d = ListedLineHashBasis ^ 0x165667b19e3779f9ull;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a = mix(a, word(i));
        b = mix(b, word(i + 4));
        c = mix(c, word(i + 8));
        d = mix(d, word(i + 12));
    }
    // Up to three words of four units, then up to three units.
    if (i + 4 <= n) {
        a = mix(a, word(i));
        i += 4;
        if (i + 4 <= n) {
            b = mix(b, word(i));
            i += 4;
            if (i + 4 <= n) {
                c = mix(c, word(i));
                i += 4;
            }
        }
    }
    for (; i < n; ++i)
        d = mix(d, uint64_t(text[i]) | (uint64_t(1) << 63));
    const auto rotate = [](uint64_t v, int by) { return (v << by) | (v >> (64 - by)); };
    uint64_t hash = mix(mix(mix(a, rotate(b, 16)), rotate(c, 32)), rotate(d, 48));
    return (hash ^ uint64_t(uint32_t(n))) * 0x9e3779b97f4a7c15ull;
}

/// Item k of the run is selection count - 1 - k, the k-th listed line from the top. The
/// expected parts come from the check of the selections; the out parts lie in the record.
struct CListedLinesKeep {
    int64_t count = 0;
    /// The range [checkedFirst, checkedLast] the selections were checked over with the lines
    /// and lengths below (-1: not checked): a run over that range needs no check again, as
    /// each worker finds its line and length as they were.
    int64_t checkedFirst = -1;
    int64_t checkedLast = -1;
    /// Each item's line and old length as the check before the run found them: a worker
    /// finding another line or length fails the run (nothing of that line is changed).
    /// Without oldLengths the check read no line: each worker finds whether its item's
    /// selection lies inside its line and the line inside spanLineRoom, and adds the line's
    /// length to learnedUnits (else, or once learnedUnits passes learnedLimit, it sets unfit
    /// and fails the run before the line changes).
    const int64_t* lines = nullptr;
    const int32_t* oldLengths = nullptr;
    /// A record of spans (null: of whole lines): where each item's selected span starts in
    /// its line as the check found it; its length is at[k + 1] - at[k]. A worker keeps only
    /// that span's old text and finding another span fails the run.
    const int32_t* starts = nullptr;
    /// Where item k's old text (whole line or span) starts in text (count + 1 entries).
    const int64_t* at = nullptr;
    /// The record's parts: line numbers, old and new lengths, change marks (bit k % 64 of
    /// word k / 64, zero until set; words are shared between workers) and the old texts one
    /// after another. An item's parts hold nothing until a worker reached it. The lines go
    /// in as the record keeps them (PutLine): each one's distance from the listed line
    /// before it (outLineSteps, item 0 taking 0), or in a wide record their numbers.
    uint32_t* outLineSteps = nullptr;
    int64_t* outLines = nullptr;
    int32_t* outOldLengths = nullptr;
    int32_t* newLengths = nullptr;
    int32_t* outStarts = nullptr;       ///< spans only
    int32_t* outSpanLengths = nullptr;  ///< spans only
    uint64_t* outHashes = nullptr;      ///< spans only: ListedLineHash of each changed new line
    uint64_t* marks = nullptr;
    char16_t* text = nullptr;
    /// Spans only: the room for the start of the only changed line's whole old text.
    char16_t* shown = nullptr;
    /// Bit k set (as marks, zero before the run) once a worker reached item k: its parts are
    /// written, its old text kept (an item not reached is as it was).
    uint64_t* reached = nullptr;
    /// The caller's bits (as marks, zero before the run; null: none): item k's selection
    /// had its caret at its end, which moved with the end.
    uint64_t* caretMoved = nullptr;
    /// Without oldLengths: the running sum of the lengths the workers read (each worker adds
    /// its own every few lines and as it stops), the sum past which they stop (the undo
    /// size a check of the lines first would ask about), the longest old line the way back
    /// has room for, and whether a selection did not lie inside its line, a line was longer
    /// than that room or not in memory, or the sum passed the limit (read once every
    /// worker has stopped).
    int64_t learnedLimit = INT64_MAX;
    int32_t spanLineRoom = 0;
    bool unfit = false;
    /// Without oldLengths: a worker failed for another reason than its refusal of the road
    /// (a store, memory, a line too long; a cancel is no failure here).
    bool failed = false;
    /// The running sum sits alone in its cache line (the last member of an aligned record):
    /// the workers' adds to it do not push out the parts above, which every worker reads
    /// for every item.
    alignas(64) int64_t learnedUnits = 0;

    /// Item k's line y into the record (the line before it is lines[k - 1], as checked).
    void PutLine(int64_t k, int64_t y)
    {
        if (outLineSteps)
            outLineSteps[k] = k > 0 ? uint32_t(y - lines[k - 1]) : 0;
        else
            outLines[k] = y;
    }
};

/// A worker's part of the record's running sum of the lengths it read: added to the
/// record's sum every FlushLines lines, at once when the worker's lines would take the sum
/// it last saw past the limit, and as the worker stops (on every way out). The worker sets
/// unfit when Add answers false.
class CLearnedLengthsLater {
public:
    explicit CLearnedLengthsLater(CListedLinesKeep* keep)
        : m_pKeep(keep), m_nLimit(keep ? keep->learnedLimit : INT64_MAX)
    {
    }
    CLearnedLengthsLater(const CLearnedLengthsLater&) = delete;
    CLearnedLengthsLater& operator=(const CLearnedLengthsLater&) = delete;
    ~CLearnedLengthsLater()
    {
        if (m_pKeep && m_nLines)
            Flush();
    }
    /// A line of n units read: false when the record's sum passed its limit.
    bool Add(int32_t n)
    {
        m_nUnits += n;
        if (++m_nLines < FlushLines && m_nSeen + m_nUnits <= m_nLimit)
            return true;
        return Flush();
    }

private:
    static constexpr int64_t FlushLines = 64;
    bool Flush()
    {
        m_nSeen = std::atomic_ref<int64_t>(m_pKeep->learnedUnits).fetch_add(m_nUnits, std::memory_order_relaxed) +
                  m_nUnits;
        m_nUnits = 0;
        m_nLines = 0;
        return m_nSeen <= m_nLimit;
    }
    CListedLinesKeep* m_pKeep;
    int64_t m_nLimit;
    int64_t m_nUnits = 0;
    int64_t m_nLines = 0;
    int64_t m_nSeen = 0;
};

/// A worker's bits of one word of a record's bit words (marks, reached, carets moved) set
/// as it goes and or-ed into the shared word once, when the worker moves on to another word
/// or stops (on every way out, a failure's escape included): a worker's items come in
/// ascending runs, so a word takes one locked write a worker instead of one an item. Read
/// the words only once every worker of the run has stopped.
class CItemBitsLater {
public:
    explicit CItemBitsLater(uint64_t* words) : m_pWords(words) {}
    CItemBitsLater(const CItemBitsLater&) = delete;
    CItemBitsLater& operator=(const CItemBitsLater&) = delete;
    ~CItemBitsLater() { Flush(); }

    void Set(int64_t item)
    {
        const int64_t word = item / 64;
        if (word != m_nWord) {
            Flush();
            m_nWord = word;
        }
        m_bits |= uint64_t(1) << (item % 64);
    }
    void Flush()
    {
        if (m_bits)
            std::atomic_ref<uint64_t>(m_pWords[m_nWord]).fetch_or(m_bits, std::memory_order_release);
        m_bits = 0;
    }

private:
    uint64_t* m_pWords;
    int64_t m_nWord = -1;
    uint64_t m_bits = 0;
};

/// The span a one-pass conversion changes in a line of n units for a selection from
/// startPos to endPos inside it: from s, k units (both clamped to the line).
inline void ListedSpanOf(int32_t startPos, int32_t endPos, int32_t n, int32_t& s, int32_t& k)
{
    s = startPos < 0 ? 0 : startPos > n ? n : startPos;
    const int32_t wanted = endPos - startPos, room = n - s;
    k = wanted < room ? wanted : room;
    if (k < 0)
        k = 0;
}
