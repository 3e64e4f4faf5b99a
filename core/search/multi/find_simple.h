#pragma once
// Many plain strings searched in one pass over a line: the item record, the four sorted
// lists a batch keeps them in, the six per-position matchers and the ten line scanners,
// and the per-line choice among them. Pure: no allocation, no lock, no state.

#include "core/runtime/kernels/multi_column.h"
#include "core/runtime/kernels/multi_pair.h"
#include "core/search/multi/find_simple_item.h"

#include <cstdint>
#include <string>
#include <vector>

/// A match at one position: its first unit and its length.
struct CFindItemMatch {
    const char16_t* m_p = nullptr;
    int32_t m_nLen = 0;
};

/// A match in a line: start column and length in units.
struct CFindMultiPair {
    int32_t m_nCol = 0;
    int32_t m_nLen = 0;
};

// The four lists are passed together, always in this order: match case; ignore case (texts
// lower-cased); match case whole word; ignore case whole word (lower-cased). Each is sorted
// by length, then by units as unsigned numbers, with no empty and no repeated entry.

/// The least first-entry length of the four lists; INT32_MAX when all are empty.
int32_t MinMultiItemLength(const std::vector<CFindSimple> lists[4]);
/// The greatest last-entry length; 0 when all are empty.
int32_t MaxMultiItemLength(const std::vector<CFindSimple> lists[4]);
/// Whether every list keeps the order the binary searches rely on: empty entries only at
/// the front, then sorted by length and units with no repeat, each with a text. One pass.
bool MultiListsKeepOrder(const std::vector<CFindSimple> lists[4]);

namespace ov::multi {

/// A quick test over the four lists of where a match may start (forward) or end
/// (backward): per case class (lists 0 and 2 on the line, 1 and 3 on the lowered line), one
/// bit per first (last) unit of the one-unit entries and one bit per hash of the first
/// (last) two units of the longer ones. Built once per batch; read by many threads.
class CFindMultiSkip {
public:
    void Build(const std::vector<CFindSimple> lists[4]);
    /// Whether an entry may start at column s of a line of n units.
    bool MayStart(const char16_t* text, const char16_t* lower, int32_t s, int32_t n) const
    {
        const bool pair = s + 1 < n;
        if (m_bCase && Test(0, text[s], pair, pair ? text[s + 1] : 0))
            return true;
        return m_bFold && Test(2, lower[s], pair, pair ? lower[s + 1] : 0);
    }
    /// Whether an entry may end at column e (e >= 1).
    bool MayEnd(const char16_t* text, const char16_t* lower, int32_t e) const
    {
        const bool pair = e >= 2;
        if (m_bCase && Test(4, text[e - 1], pair, pair ? text[e - 2] : 0))
            return true;
        return m_bFold && Test(6, lower[e - 1], pair, pair ? lower[e - 2] : 0);
    }

private:
    static constexpr unsigned Words = 1024;  // 65,536 bits a table
    static uint32_t Hash(char16_t a, char16_t b) { return (uint32_t(a) * 0x9E3779B1u + uint32_t(b) * 0x85EBCA6Bu) >> 16; }
    bool Bit(unsigned table, uint32_t key) const { return (m_aBits[table * Words + (key >> 6)] >> (key & 63)) & 1; }
    void Set(unsigned table, uint32_t key) { m_aBits[table * Words + (key >> 6)] |= uint64_t(1) << (key & 63); }
    bool Test(unsigned table, char16_t a, bool pair, char16_t b) const
    {
        return Bit(table, a) || (pair && Bit(table + 1, Hash(a, b)));
    }
public:
    /// Batches of few entries: each entry with its list, searched for by the substring
    /// kernel instead of testing every column.
    static constexpr int FewEntries = 8;
    struct CEntry {
        const char16_t* p;
        int32_t n;
        bool fold;
    };
    int m_nFew = -1;  ///< entries in m_aFew, -1 when there are more
    CEntry m_aFew[FewEntries] = {};
    /// With few entries: their first and last units, and the filter kernel that finds the
    /// next column where one may start (the family of the kernel table at `Build`).
    ov::kernels::CMultiPairSet m_pairs;
    ov::kernels::PFN_MULTI_PAIR_START m_pfnPairStart = nullptr;
    /// With more entries, all of one case class: the column filter over the line (match
    /// case) or the lowered line (ignore case), from the offsets below the shortest entry's
    /// length where the entries hold the fewest and rarest units (null: none fits, every
    /// column takes the bit test).
    ov::kernels::CMultiColumnSet m_columns;
    ov::kernels::PFN_MULTI_COLUMN_START m_pfnColumnStart = nullptr;
    bool m_bColumnsFold = false;

private:
    /// Eight tables: start one-unit / start pair for the case class, the same for the fold
    /// class, then the end tables in the same order.
    std::vector<uint64_t> m_aBits;
    bool m_bCase = false;
    bool m_bFold = false;
};

/// One string to add to a batch's lists: its text and whether it keeps case and is whole
/// word only.
struct CFindSimpleItem {
    std::u16string m_strFind;
    bool m_bMatchCase = false;
    bool m_bWholeWord = false;
};

/// The lists of a batch and the texts their entries point to.
struct CFindSimpleBatch {
    std::vector<CFindSimple> m_aLists[4];
    /// Owned texts (lower-cased for the ignore-case lists); entries point into them.
    std::vector<std::u16string> m_aKeep;
};

/// Fills batch from items: each goes to list (ignore case ? 1 : 0) + (whole word ? 2 : 0),
/// lower-cased with `MakeLowerFast` when it ignores case; empty texts are left out; then
/// each list is sorted (`SortByLengthString`) and repeated texts are removed. False (the
/// batch left empty) when a text is longer than INT32_MAX units.
bool MakeFindSimpleBatch(const std::vector<CFindSimpleItem>& items, CFindSimpleBatch& batch);

}  // namespace ov::multi

// ---- Per-position matchers: 0 with the match in out, 1 when none ---------------------------
// [a, z) is the text; [first, last) one list. Forward forms look at the units that begin at
// p, backward forms at those that end just before p. The shortest equal entry wins; the
// whole-word forms test the boundary on the far side of the match and go on to longer
// entries when it fails. The Fixed forms need every entry to have the first one's length.

int MatchFindItemsForward(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
                          const CFindSimple* last, CFindItemMatch& out);
int MatchFindItemsForwardWholeWord(const char16_t* p, const char16_t* a, const char16_t* z,
                                   const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out);
int MatchFindItemsForwardWholeWordFixed(const char16_t* p, const char16_t* a, const char16_t* z,
                                        const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out);
int MatchFindItemsBackward(const char16_t* p, const char16_t* a, const char16_t* z, const CFindSimple* first,
                           const CFindSimple* last, CFindItemMatch& out);
int MatchFindItemsBackwardWholeWord(const char16_t* p, const char16_t* a, const char16_t* z,
                                    const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out);
int MatchFindItemsBackwardWholeWordFixed(const char16_t* p, const char16_t* a, const char16_t* z,
                                         const CFindSimple* first, const CFindSimple* last, CFindItemMatch& out);

// ---- Line scanners: 0 with (column, length) in out, 1 when none ----------------------------
// start: a forward scan tries matches that start at or after it, a backward scan matches that
// end at or before it. text and lower (the line lower-cased by `MakeLowerFast`; only read
// for the ignore-case lists) hold n units; shortest is `MinMultiItemLength` of the lists.
// Leftmost start wins (backward: rightmost end); at one column the lists are tried in their
// order, the whole-word lists only at a word boundary; within a list the shortest entry.

int FindMultiNextExact(int32_t start, const char16_t* text, int32_t n, const std::vector<CFindSimple> lists[4],
                       CFindMultiPair& out, int32_t shortest);
int FindMultiPrevExact(int32_t start, const char16_t* text, int32_t n, const std::vector<CFindSimple> lists[4],
                       CFindMultiPair& out, int32_t shortest);
int FindMultiNextFixedMatchCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);
int FindMultiNextFixedIgnoreCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);
int FindMultiNextFixedMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);
int FindMultiNextMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);
int FindMultiPrevFixedMatchCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);
int FindMultiPrevFixedIgnoreCase(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);
int FindMultiPrevFixedMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);
int FindMultiPrevMixed(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest);

/// The per-line choice: 1 at once when n - shortest < start, else the scanner (or the
/// per-position matcher at each column) that fits the lists that have entries and whether
/// all entries have one length (shortest == longest). Same result as `FindMultiNextMixed`.
int FindMultiNextAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                    int32_t longest);
/// The backward choice: 1 at once when start < shortest. Same result as `FindMultiPrevMixed`.
int FindMultiPrevAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                    int32_t longest);

/// The four lists at one column: matches that start at s (forward) or end at e (backward),
/// the lists in their order with the whole-word tests of the line scanners; 0 with the match
/// in out, 1 when none. lower may be null when both ignore-case lists are empty.
int FindMultiTryStart(int32_t s, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out);
int FindMultiTryEnd(int32_t e, const char16_t* text, const char16_t* lower, int32_t n,
                    const std::vector<CFindSimple> lists[4], CFindMultiPair& out);

/// The mixed scans that try only the columns the quick test (built from lists) lets
/// through; the same result as `FindMultiNextMixed` and `FindMultiPrevMixed`. lower may be
/// null when both ignore-case lists are empty.
int FindMultiNextSkip(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                      const ov::multi::CFindMultiSkip& skip);
int FindMultiPrevSkip(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                      const std::vector<CFindSimple> lists[4], CFindMultiPair& out, int32_t shortest,
                      const ov::multi::CFindMultiSkip& skip);
