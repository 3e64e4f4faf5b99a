#pragma once
// Where the compiled conditions of a document's filter match inside one line: the match
// list (start pointer into the line's own text, length in units), its order, the first
// hits of one sorted plain-string list, and the pieces the highlighter and the match
// lists share (which items take part, an item's scope in a line, its working copy).

#include "core/document/colour/find_hilite.h"
#include "core/document/filter/filter_state.h"
#include "core/runtime/memory/buf.h"
#include "core/search/multi/find_simple_item.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class CDocCore;

/// One match: its first unit inside the line's text and its length in units.
using CFilterMatch = std::pair<const char16_t*, unsigned int>;
using CFilterMatchList = std::vector<CFilterMatch>;

/// The order a match list is sorted in: by start, then by length.
bool FilterMatchLess(const CFilterMatch& a, const CFilterMatch& b);

/// The first hit of a sorted plain-string list (by length, then by units) in [text, end):
/// the lengths are tried shortest first and, for each, every position from the start;
/// the first position holding an item of that length wins. The word form takes a hit only
/// at word boundaries (the ends of the text count as such). A null position and 0 when
/// there is none.
CFilterMatch FindFirstSimpleMatch(const char16_t* text, const char16_t* end, const CFindSimple* first,
                                  const CFindSimple* last);
CFilterMatch FindFirstSimpleWord(const char16_t* text, const char16_t* end, const CFindSimple* first,
                                 const CFindSimple* last);

namespace ov::filter {

/// An item takes part in highlighting and match lists when it is enabled and neither
/// negative nor a linked-file condition.
bool TakesPart(const CFilterItem& item);

/// An item's scope in a line: [start, end) in units, toEnd when it runs to the line's end;
/// skip when the item contributes nothing on this line (no such cell, an empty scope, a
/// whole-string item with a bad begin).
struct CFilterScope {
    int32_t start = 0;
    int32_t end = 0;
    bool toEnd = false;
    bool skip = false;
};
CFilterScope ScopeOf(const CFilterItem& item, const char16_t* text, int32_t length, uint8_t csvMode);

/// The working copy of an item: its text and flags; fuzzyTest drops the fuzzy bit when the
/// fuzzy settings can only match exactly for that text (highlighting only); a text matched
/// without case, regular expression, number range or fuzzy is lower-cased.
CFindHilite WorkingCopy(const CFilterItem& item, bool fuzzyTest);
/// Expands the copy's backslash escapes when its flags ask (items matched by text only).
void UnescapeCopy(CFindHilite& copy);

/// What tests inject into the extraction of filter matches over lines in memory: the lines
/// of a block matched by one worker (0: the default), the block (from 0) whose worker runs
/// out of memory before it starts (-1: none), the block whose writing into the destination
/// runs out of memory before its first line (-1: none), the units finished blocks may hold
/// while they wait to be written, per member (0: the default), where to note the most
/// units they held at once and the most units of one block (null: nowhere).
struct CFilterExtractSeams {
    int64_t nBlockLines = 0;
    int64_t nNoMemoryAtBlock = -1;
    int64_t nNoMemoryAtWrite = -1;
    int64_t nWaitingUnitsPerMember = 0;
    std::atomic<int64_t>* pMostWaiting = nullptr;
    std::atomic<int64_t>* pLargestBlock = nullptr;
};
/// A member starts a block after the next one to write only while the finished blocks
/// waiting to be written hold at most this many units a member (their texts and 8 a line).
constexpr int64_t FilterExtractWaitingUnitsPerMember = int64_t(1) << 20;
/// The seams used from now on (null: none); returns the ones before.
const CFilterExtractSeams* SetFilterExtractSeamsForTest(const CFilterExtractSeams* seams);

/// The compiled filter state of one document readied once for the match lists of many
/// lines: each taking-part item's working copy, its expression compiled and its number
/// range parsed when made; a line's lower-cased copy is made only when an item reads it.
/// The caller holds the filter's busy guard while the matcher lives; one matcher a thread.
class CLineMatcher {
public:
    explicit CLineMatcher(CDocCore& doc);
    ~CLineMatcher();
    CLineMatcher(const CLineMatcher&) = delete;
    CLineMatcher& operator=(const CLineMatcher&) = delete;

    /// The matches of one line into list, as `CDocCore::GetFilterMatches` lists them
    /// (scratch takes the lower-cased copy); false when an item could not be applied.
    bool List(const char16_t* text, int32_t length, CBuf<char16_t, int, false, false>& scratch,
              CFilterMatchList* list, bool all) const;

private:
    struct CItem;
    CDocCore& m_doc;
    std::vector<CItem> m_aItems;
    /// The one text of the lists when they hold one, without word tests (else null).
    const CFindSimple* m_pSingle = nullptr;
    int32_t m_nShortest = 0;
    int32_t m_nLongest = 0;
    bool m_bItems = false;
    bool m_bLower = false;
};

}  // namespace ov::filter
