#pragma once
// The multi-item matcher of a batch replace: in one searched text (a line, a cell block of
// a line, a selected range of a line) the next position where any plain, expression or
// number-range item of the batch matches, with the item. Pure: it reads the text, its
// lower-cased copy and the lists, writes only its results, allocates nothing, takes no lock.
//
// The four lists of `CReplaceSimple` are those of a batch find (find_simple.h): match case;
// ignore case (find texts lower-cased); whole word; whole word ignoring case, each sorted by
// find length and then by units as unsigned numbers. The matchers rely on that order.

#include "core/search/multi/find_multi_regex.h"
#include "core/search/multi/find_simple_item.h"

#include <cstdint>
#include <vector>

class CNumRange;
struct CRegex;

/// The least first-item find length of the four lists, INT32_MAX when all are empty.
int32_t MinReplaceItemLength(const std::vector<CReplaceSimple> lists[4]);
/// The greatest last-item find length, 0 when all are empty.
int32_t MaxMultiItemLength(const std::vector<CReplaceSimple> lists[4]);
/// Whether every list keeps the order the binary searches rely on (empty items only at the
/// front, then sorted with no repeat, each with a text). One pass; a batch checks its lists
/// once before it searches.
bool MultiListsKeepOrder(const std::vector<CReplaceSimple> lists[4]);

// ---- One list at one position p of [p, z): the item that matches, or null ------------------
// Items of no length at the front are skipped; then the length groups from the shortest, a
// group longer than z - p ending the search, one binary search a group: the shortest
// matching item wins, and of equal texts the first. The word forms also need the match to
// end a word (its end is z, or the unit after it or its last unit is no word character by
// `g_abBasicWordType`); an item that does not lets the longer groups be tried. The Fixed
// form needs every item to have the first one's length (one binary search).

const CReplaceSimple* MatchReplaceItemsAt(const char16_t* p, const char16_t* z, const CReplaceSimple* first,
                                          const CReplaceSimple* last);
const CReplaceSimple* MatchReplaceItemsWordAt(const char16_t* p, const char16_t* z, const CReplaceSimple* first,
                                              const CReplaceSimple* last);
const CReplaceSimple* MatchReplaceItemsWordFixedAt(const char16_t* p, const char16_t* z,
                                                   const CReplaceSimple* first, const CReplaceSimple* last);

// ---- The next match from start: 0 with result filled, 1 when none (result untouched) -------
// text and lower (text lower-cased by `MakeLowerFast`, read only for lists 1 and 3; text
// itself when both are empty) hold n units; shortest and longest are `MinReplaceItemLength`
// and `MaxMultiItemLength` of the lists. Positions p from start to n - shortest: at each,
// list 0 on text, list 1 on lower, then, when p is a word start of the searched text (p is
// 0, or the unit before p or the unit at p is no word character), list 2 on text and list 3
// on lower; the first hit wins.

/// The scan that fits the lists: only list 0 or only list 1 (one binary search a position
/// when all items have one length), only list 2 or only list 3, or all four in order.
int ReplaceMultiNextAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest,
                       int32_t longest);
/// List 0 alone, all its items of one length.
int ReplaceMultiNextFixedAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest);
/// List 1 alone (on lower), all its items of one length.
int ReplaceMultiNextFixedLowerAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                                 const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result,
                                 int32_t shortest);
/// All four lists, every item of one length.
int ReplaceMultiNextFixedAllAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                               const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result,
                               int32_t shortest);
/// All four lists by their length groups.
int ReplaceMultiNextAllAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                          const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest);

/// With expression and number-range items too: positions p from start to max(start, n). At
/// each: the plain lists as `ReplaceMultiNextAt` tries them while p <= n - shortest (0);
/// then each range in order before n, a number in it that begins at p (after the quick test
/// of the unit before p and the unit at p) giving 0x2000000E; then each expression in
/// order, matched anchored at p with the searched text alone as its subject (anchors and
/// look-behind see nothing outside it) and, when it asks for whole words, a non-empty match
/// starting and ending a word by the expressions' rule, giving 0x2000000D. Both give
/// result = (p, null) and item = (index in its vector, length). 1 when nothing matches.
/// Either vector may be null.
int ReplaceMultiNextRegexAt(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const std::vector<CReplaceSimple> lists[4], CMultiMatchPos& result, int32_t shortest,
                            const std::vector<CRegex*>* regexes, CFindMultiSide& item,
                            const std::vector<CNumRange*>* ranges);
