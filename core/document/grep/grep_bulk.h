#pragma once
// Bulk find in files: every item of a batch looked for in one reading of each file. The
// items are prepared and split into the four plain lists and the expression and number-range
// items; the files are taken one after the other on the calling thread through the shared
// file loop (open, map, decode, cut), and each view's text is cut at line starts into parts
// that worker tasks search with the multi-item matcher, merged in part order, so the lines
// come out the same whatever the number of threads. A line that crosses a view's end is
// shown as the file loop's carry completes it for every scan (the part at the view's start
// and the last part show their lines through it).

#include "core/document/grep/grep_data.h"
#include "core/document/grep/grep_file_loop.h"

#include <cstdint>
#include <vector>

class CFindReplacePair;

/// Status of a batch the bulk find cannot serve (a fuzzy item, a find text with a line
/// break, run flags it does not take); nothing is searched.
inline constexpr ov::HRESULT StatusGrepNoBulkFind = static_cast<ov::HRESULT>(0xA0000041u);

/// Run flags the bulk find does not take (charset detection, extraction and others).
inline constexpr uint64_t GrepNoBulkRunFlags = 0x0104000008380000ull;

/// A view gets one part per this many units by default.
inline constexpr int64_t GrepBulkPartUnits = 0x40000;
/// Batches of at least this many items show the progress window's waiting note while their
/// lists are built.
inline constexpr int64_t GrepBulkWaitNoteItems = 1000000;
/// At most this many parts for one view.
inline constexpr int32_t GrepBulkMostParts = 1024;

/// Test seams of a bulk find (CGrepData::m_pBulkSeams); the defaults are the editor's. The
/// largest view is CGrepFileSeams::m_nLargestView, the mapping failures its m_pfnViewMapped.
struct CGrepBulkSeams {
    /// Units per part (0: 262,144).
    int64_t m_nPartUnits = 0;
    /// Threads (0: g_nMaxThread).
    int32_t m_nThreads = 0;
    /// Items from which the waiting note is shown (0: 1,000,000).
    int64_t m_nWaitNoteItems = 0;
    /// Called first in every part's task with the part's index in its view (a test may
    /// raise out of memory or set the run's cancel flag here).
    void (*m_pfnPartHook)(CGrepData& run, int32_t part) = nullptr;
};

/// A match of the bulk matcher: its index in the searched line and its length in units.
struct CBulkMatch {
    int32_t m_nIndex = 0;
    int32_t m_nLength = 0;
};

/// A quick test of a position before the plain lists are probed there: a bit for the
/// hash of the first units of every item of the case lists (on the text) and of the
/// ignore-case lists (on the lower-cased text).
struct CBulkPrefixFilter {
    /// Builds the tables of the four lists; no filter (m_nUnits 0) when an item is empty.
    void Build(const std::vector<CReplaceSimple> lists[4]);
    static uint32_t Hash(const char16_t* p, int32_t k)
    {
        uint32_t h = 0;
        for (int32_t i = 0; i < k; ++i)
            h = h * 0x9E3779B1u + p[i];
        return (h ^ (h >> 16)) & 0xFFFF;
    }
    bool MayMatch(const char16_t* text, const char16_t* lower) const
    {
        const uint32_t a = Hash(text, m_nUnits), b = Hash(lower, m_nUnits);
        return ((m_text[a >> 6] >> (a & 63)) & 1) || ((m_lower[b >> 6] >> (b & 63)) & 1);
    }
    int32_t m_nUnits = 0;  ///< units hashed (the shortest item's length, at most 3)
    uint64_t m_text[1024] = {};
    uint64_t m_lower[1024] = {};
};

/// The items one view is searched with: the plain lists (the run's, or those of its items
/// that are writable in the file's code page), the expression and number-range items.
struct CBulkFindItems {
    const std::vector<CReplaceSimple>* m_pLists = nullptr;  ///< four lists
    const std::vector<CReplaceItem>* m_pRegexItems = nullptr;
    const std::vector<CReplaceItem>* m_pNumRangeItems = nullptr;
    int32_t m_nShortest = 0;
    int32_t m_nLongest = 0;
    /// The parts run one after the other on the calling thread (a worker task of a run
    /// that searches several files at once) instead of on the worker pool.
    bool m_bInline = false;
    /// The quick test of the plain lists (null: none).
    const CBulkPrefixFilter* m_pFilter = nullptr;
};

/// One part of a view, owned by the view's search for the time of the view.
struct CBulkFindUniqueData {
    explicit CBulkFindUniqueData(CGrepHeap* heap, const char16_t* path);
    /// Gives the blocks of lines not handed on to the view back to the run's heap.
    ~CBulkFindUniqueData() { m_File.m_Results.Clear(); }
    CBulkFindUniqueData(const CBulkFindUniqueData&) = delete;
    CBulkFindUniqueData& operator=(const CBulkFindUniqueData&) = delete;

    const char16_t* m_pText = nullptr;  ///< the part's first unit (a line start; not owned)
    uint64_t m_nLength = 0;             ///< units
    int64_t m_nStart = 0;               ///< where the search begins in the part's first line
    int64_t m_nLimit = 0;               ///< no match begins at or after this (units from m_pText)
    bool m_bLastPart = false;           ///< the part reaches the view's searched end
    bool m_bEndsLine = false;           ///< a line ends at the view's searched end (or the file does)
    int32_t m_nIndex = 0;               ///< in the view, from 0
    CGrepFileInfo m_File;               ///< the part's result lines (m_Results; the run's heap)
    int64_t m_nFound = 0;               ///< matches of the part
    int64_t m_nLine = 0;                ///< 0-based line at the part's start
    std::vector<CRegex*>* m_pRegexes = nullptr;      ///< the part's own compiled expressions
    std::vector<CNumRange*>* m_pNumRanges = nullptr; ///< the part's own parsed ranges
    std::vector<const char16_t*> m_Frequency;        ///< found texts of a frequency count
    /// How the part's lines are shown against the views beside it: for the part that begins
    /// at the view's start the view's own (its carry completes a line begun in the views
    /// before), for the last part the view's end and a carry of its own (a line or a shown
    /// part running on past the view's end is kept there for the next view), for the parts
    /// between their own text and no carry.
    CGrepContextView<char16_t> m_Context;
    int64_t m_nResume = 0;              ///< out: no match of the next view begins before this
    bool m_bCrossing = false;           ///< out: its last line crosses the view's end
    ov::HRESULT m_hr = 1;               ///< out: the part's status
};

/// 0 when the bulk find cannot serve the run flags and the prepared items, 1 for plain items
/// only, 2 with expression or number-range items among them. 1 when count < 1.
int GrepCanBulkFind(uint64_t runFlags, const CGrepResult* items, int32_t count);

/// Splits the prepared items: expressions (0x100) and number ranges (bit 44) to their lists
/// in item order, every other item to one of the four plain lists (match case, ignore case,
/// whole word, whole word ignoring case), each sorted by length and units with repeats
/// dropped. The texts point into the items.
void GrepSplitBulkItems(std::vector<CReplaceSimple> lists[4], const CGrepResult* items, int32_t count,
                        std::vector<CReplaceItem>& regexItems, std::vector<CReplaceItem>& numRangeItems);

/// The next match in the line [text, text + n) from start (start is an index in the line:
/// the units before it are seen by the word tests and the expressions' anchors) with every
/// item kind: 0 plain, 0x2000000D expression, 0x2000000E number range, 1 none.
int BulkFindNextInLine(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                       const CBulkFindItems& items, const std::vector<CRegex*>* regexes,
                       const std::vector<CNumRange*>* ranges, CBulkMatch& result);
/// The same with the plain lists only (the special scans of the matcher): 0 or 1.
int BulkFindNextPlainInLine(int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                            const CBulkFindItems& items, CBulkMatch& result);
