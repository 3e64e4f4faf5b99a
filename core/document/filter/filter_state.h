#pragma once
// The line filter's records: one condition as the filter bar, the advanced filter and
// macros build it (`CFilterDlgItem`), one compiled condition (`CFilterItem`) and the
// document's filter state with its busy guard (`CFilterState`).
//
// Conditions combine strictly left to right without precedence: the result so far is
// ANDed with the next condition, or ORed when that one has the logical-OR flag (ignored
// on the first). A AND B OR C AND D is ((A AND B) OR C) AND D.

#include "core/document/colour/find_hilite.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/find_flags.h"
#include "core/search/multi/find_simple_item.h"
#include "core/search/num_range.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>


/// Condition flag bit 0: the condition is enabled (disabled conditions take no part).
inline constexpr uint64_t FilterItemEnabled = uint64_t(1);

/// The flags with which a condition of empty text still tests something: the whole
/// string (compared with the empty text), the newline kind or the bookmark.
inline constexpr uint64_t FilterEmptyTextFlags =
    ovFindWholeString | ovExFindMatchNL | ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly;

/// One filter condition.
struct CFilterDlgItem {
    /// The search text; for a linked file (bit 53) the path of the file whose lines are
    /// the search strings.
    std::u16string m_strFind;
    /// The condition flags (find flags in the low half, extended flags shifted up by 32).
    uint64_t m_nFlags = FilterItemEnabled;
    /// -1 the whole line; 0 or more that cell (0-based); -2 the unit range
    /// [m_nBegin, m_nEnd); any other negative value gives no text to test.
    int32_t m_nColumn = -1;
    /// With column -2: the first unit; -1 takes the last m_nEnd units of the line.
    int32_t m_nBegin = 0;
    /// With column -2: the end unit (exclusive); -1 the end of the line.
    int32_t m_nEnd = -1;

    /// Enabled, and a text or one of the flags that test without one.
    bool IsUsable() const
    {
        return (m_nFlags & FilterItemEnabled) &&
               (!m_strFind.empty() || (m_nFlags & (FilterEmptyTextFlags | ovExFindLinkFile)) != 0);
    }
    friend bool operator==(const CFilterDlgItem&, const CFilterDlgItem&) = default;
};

/// What the filter's compile step refuses in a list of conditions, found before anything is
/// compiled (CDocCore::JudgeFilterList).
struct CFilterListFault {
    enum class EKind : uint8_t {
        None,
        /// A column condition without a separated-values mode.
        NoColumns,
        /// An expression that does not compile (its text and the expression's error).
        Expression,
        /// A number range that does not parse (its text as the range reads it).
        Range,
    };
    EKind kind = EKind::None;
    std::u16string text;
    uint32_t error = 0;
};

/// One compiled condition. A case-insensitive text is stored lower-cased.
struct CFilterItem {
    /// NUL-terminated text in the state's heap (its own copy or a line of a linked file).
    const char16_t* m_pszFind = nullptr;
    /// The prepared condition flags.
    uint64_t m_nFlags = 0;
    /// Units of m_pszFind.
    int32_t m_nLen = 0;
    int32_t m_nColumn = -1;
    int32_t m_nBegin = 0;
    int32_t m_nEnd = -1;
    /// The parsed range of a number-range item (bit 44), else null.
    std::unique_ptr<CNumRange> m_pNumRange;
    /// 1 when the item continues the previous item's negative linked-file group.
    uint8_t m_bGroupNext = 0;
};

/// The guard over the compiled filter state. A run takes it only by a try: a second run,
/// or a run while a clear waits or holds it, is refused, not queued; a run that got it
/// waits for readers to finish. A clear of the compiled state waits for a run. Readers
/// (the highlighter, the match lists) only try: while a run holds the guard they skip
/// their work rather than make the run fail. Every hold is an owner object, so that every
/// way out (the out-of-memory escape included) releases it.
class CFilterBusy {
public:
    /// A run's hold: owns the guard when `owns_lock()`.
    class CRunHold {
    public:
        CRunHold() = default;
        explicit CRunHold(CFilterBusy& busy) : m_pBusy(&busy), m_lock(busy.m_mutex) {}
        CRunHold(CRunHold&& other) noexcept
            : m_pBusy(std::exchange(other.m_pBusy, nullptr)), m_lock(std::move(other.m_lock))
        {
        }
        CRunHold& operator=(CRunHold&&) = delete;
        ~CRunHold() { unlock(); }
        bool owns_lock() const { return m_pBusy != nullptr; }
        void unlock()
        {
            if (!m_pBusy)
                return;
            m_lock.unlock();
            m_pBusy->m_bClaimed.store(false, std::memory_order_release);
            m_pBusy = nullptr;
        }

    private:
        CFilterBusy* m_pBusy = nullptr;
        std::unique_lock<std::shared_mutex> m_lock;
    };

    CRunHold TryRun()
    {
        if (m_bClaimed.exchange(true, std::memory_order_acq_rel))
            return {};
        if (m_nWaiting.load(std::memory_order_acquire) > 0) {
            m_bClaimed.store(false, std::memory_order_release);
            return {};
        }
        return CRunHold(*this);
    }
    /// A clear's hold: waits for a run under way; a run tried while a clear waits is
    /// refused, so that it cannot start before the clear.
    std::unique_lock<std::shared_mutex> Wait()
    {
        m_nWaiting.fetch_add(1, std::memory_order_acq_rel);
        std::unique_lock lock(m_mutex);
        m_nWaiting.fetch_sub(1, std::memory_order_acq_rel);
        return lock;
    }
    /// A reader's hold, taken only when no run or clear holds the guard (`owns_lock()`):
    /// the highlighter skips a line rather than wait for a run.
    std::shared_lock<std::shared_mutex> Share() const { return std::shared_lock(m_mutex, std::try_to_lock); }
    /// A reader's hold that waits for a run or a clear under way (the match lists).
    std::shared_lock<std::shared_mutex> ShareWait() const { return std::shared_lock(m_mutex); }
    /// Clears waiting for the guard (for tests of the order of a clear and a run).
    int Waiting() const { return m_nWaiting.load(std::memory_order_acquire); }

private:
    mutable std::shared_mutex m_mutex;
    /// A run claimed the guard (it may still wait for readers).
    std::atomic<bool> m_bClaimed{false};
    std::atomic<int> m_nWaiting{0};
};

/// The four multi-string lists: (whole word ? 2 : 0) + (match case ? 0 : 1).
inline constexpr int FilterSimpleLists = 4;
inline int FilterSimpleListIndex(uint64_t flags)
{
    return ((flags & ovFindReplaceOnlyWord) ? 2 : 0) + ((flags & ovFindReplaceCase) ? 0 : 1);
}

/// The heap of the compiled texts and decoded linked files.
using CFilterHeap = CMyHeap<char16_t, ov::HeapRaise, 16ul>;

/// The compiled state of the last run taken aside while a filter command compiles anew, so
/// that a refused command can give it back unchanged (`CFilterState::TakeCompiled`).
struct CFilterCompiled {
    std::vector<CFilterItem> m_aFilterItem;
    std::vector<CFindSimple> m_aFilterSimple[FilterSimpleLists];
    int64_t m_nFilterLastOr = 0;
    /// The heap the items and lists point into; destroyed with this record unless given back.
    CFilterHeap m_FilterHeap;
};

/// The document's filter: its condition list and what the last run compiled from it.
struct CFilterState {
    /// The current condition list (assigned by the document object, extended and shortened
    /// by macros).
    std::vector<CFilterDlgItem> m_aFilter;
    /// The compiled items of the last run, in list order.
    std::vector<CFilterItem> m_aFilterItem;
    /// The multi-string lists, each in SortByLengthString order without empty texts or
    /// repeats; ignore-case lists hold lower-cased texts.
    std::vector<CFindSimple> m_aFilterSimple[FilterSimpleLists];
    /// Compiled texts and decoded linked files; lives until the compiled state is freed.
    CFilterHeap m_FilterHeap;
    /// 1 + the index of the last compiled item with the logical-OR bit that does not
    /// continue a group; 0 when there is none.
    int64_t m_nFilterLastOr = 0;
    CFilterBusy m_bFilterBusy;
    /// The quick test of the multi-string lists for the highlight, made on first use after a
    /// run (under its own lock; the readers hold the busy guard shared).
    CFindSimpleIndex m_SimpleIndex;
    /// The highlight's compiled expressions, one per item, kept while their pattern and
    /// flags hold (freed with the compiled state).
    std::vector<CFindHiliteRegex> m_aHiliteRegex;
    std::mutex m_SimpleIndexLock;

    /// Frees the compiled state (items, their ranges, the lists, the heap); the condition
    /// list stays. The caller holds m_bFilterBusy.
    void FreeCompiled();
    /// Moves the compiled state into `aside` (whatever it held is freed first), leaving none
    /// here; nothing is allocated. The caller holds m_bFilterBusy.
    void TakeCompiled(CFilterCompiled& aside);
    /// Frees the compiled state and puts the one taken into `aside` back in its place;
    /// nothing is allocated. The caller holds m_bFilterBusy.
    void PutBackCompiled(CFilterCompiled& aside);
};

/// What a compiled condition list runs: the per-line pass, the whole-string lookup by
/// digest, or nothing (no usable condition outside multi-string mode).
enum class EFilterRoute : uint8_t { Pass, Exact, Nothing };
/// The evaluation modes of a pass.
enum class EFilterEval : uint8_t { Multi, AnyOf, SimpleFold, FullFold };
/// What a pass does with a line's result (`m_nFilterMode` 0, 1, and any other value).
enum class EFilterAction : uint8_t { Normal, FindFirst, Restrict };
/// Where the lines' text lies: a wide-encoding file (code page 65537, 65538, 65540), a
/// byte-encoding file (any other), or memory.
enum class EFilterStorage : uint8_t { Wide, Byte, Mem };

/// The evaluation mode the two bytes choose.
inline EFilterEval FilterEvalOf(uint8_t allOr, uint8_t simple)
{
    if (allOr == 1)
        return simple ? EFilterEval::Multi : EFilterEval::AnyOf;
    return simple ? EFilterEval::SimpleFold : EFilterEval::FullFold;
}

inline EFilterAction FilterActionOf(uint8_t mode)
{
    return mode == 0 ? EFilterAction::Normal : mode == 1 ? EFilterAction::FindFirst : EFilterAction::Restrict;
}
