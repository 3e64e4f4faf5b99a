#pragma once
// Many plain strings searched in one pass over a line: the item record, the four sorted
// lists a batch keeps them in, the six per-position matchers and the ten line scanners,
// and the per-line choice among them. Pure: no allocation, no lock, no state.

#include <cstdint>
#include <string>
#include <vector>

/// One plain string of a batch: its units (not terminated, not owned) and its length.
struct CFindSimple {
    const char16_t* m_pszFind = nullptr;
    int32_t m_nLen = 0;
};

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

namespace ov::multi {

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
/// each list is sorted by length and units and repeated texts are removed. False (the
/// batch left empty) when a text is longer than INT32_MAX units.
bool MakeFindSimpleBatch(const std::vector<CFindSimpleItem>& items, CFindSimpleBatch& batch);

/// Sorts [first, last) by length, then by units as unsigned 16-bit numbers.
void SortByLengthString(CFindSimple* first, CFindSimple* last);
/// Removes repeated entries from a sorted list, one of each staying.
void RemoveDuplicateFindItems(std::vector<CFindSimple>& list);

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
