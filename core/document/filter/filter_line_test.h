#pragma once
// The per-line filter test: one worker of a filter pass reads each line of its share,
// tests it against the compiled conditions and writes the outcome (the line's hidden bit
// and the worker's count, or the first passing line). One template over the evaluation
// mode and the action, with the line reader as a policy (lines in memory, a wide-encoding
// or a byte-encoding file, read in place from the mapped view or not); every choice is
// made once per worker, so the loop over the lines tests none of them.

#include "core/csv/scan.h"
#include "core/document/doc_core.h"
#include "core/document/filter/filter_pass.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/read/thread_buf.h"
#include "core/document/replace/line/line_args.h"
#include "core/document/replace/line/line_match_text.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/document/str_line.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_units.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range_match.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

/// A line whose text could not be read (the file went away or changed under it).
inline constexpr ov::HRESULT E_FILTER_READ_FAULT = static_cast<ov::HRESULT>(0x8007001Eu);

/// Backtracking steps a whole-string expression may take on one scope when the expression
/// sets none (a runaway pattern then finds nothing there).
inline constexpr unsigned long FilterWholeMatchRetryLimit = 1000000;

/// Owner of a worker's compiled expression.
struct CFilterRegexDelete {
    void operator()(CRegex* regex) const { DeleteRegexHost(regex); }
};

/// What one worker owns while it runs; every member is freed by its owner on every way out,
/// the out-of-memory escape included.
struct CFilterWorker {
    CDocCore* m_pDoc = nullptr;
    CFilterPassData* m_pData = nullptr;
    CThreadBuf* m_pCtx = nullptr;
    /// The compiled state the worker tests (the document's, or one list of a block run).
    const CFilterState* m_pState = nullptr;
    /// The compiled items, their count, and `m_nFilterLastOr`.
    const CFilterItem* m_pItems = nullptr;
    size_t m_nItems = 0;
    int64_t m_nLastOr = 0;
    /// The read buffer of file-backed text, the lower-cased line, the matcher's scratch.
    CLineBuf m_bufRead;
    CLineBuf m_bufLower;
    CLineBuf m_bufScratch;
    /// The current line's text and length; its lower-cased copy once made (else null).
    const char16_t* m_pText = nullptr;
    int32_t m_nLen = 0;
    const char16_t* m_pLower = nullptr;
    /// The cells of the current line (a separated-values mode only).
    std::vector<CBeginEnd> m_aCells;
    /// Per item: its compiled expression or null, its prepared fuzzy pattern or null.
    std::vector<std::unique_ptr<CRegex, CFilterRegexDelete>> m_aRegex;
    std::vector<std::unique_ptr<CFuzzyFind>> m_aFuzzy;
    CLineMatchParam m_Param;
    int32_t (*m_pfnMatcher)(const CLineArgs&) = &ReplaceInLineText;
    /// The worker state whose current text `CBorrowedLine` takes (null: none).
    const CFilterWorker* m_pTextOf = nullptr;
};


namespace ov::filter {

/// Units a worker's buffers hold from the start: the longest line recorded plus 96.
inline int LineBufferUnits(const CDocCore* doc)
{
    const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, doc->m_nMaxLineLength);
    return int(std::min<int64_t>(std::max<int64_t>(longest, 0) + 96, 0x7FFFFE00));
}

/// Lines held in memory: the record's counted text.
struct CMemLines {
    static constexpr bool FileBacked = false;
    static bool Read(CFilterWorker& w, const CStrLine* rec)
    {
        w.m_pText = rec->GetText();
        w.m_nLen = rec->GetLength();
        if (!w.m_pText) {
            w.m_pText = u"";
            w.m_nLen = 0;
        }
        return true;
    }
};

/// Lines of a file-backed document: a wide-encoding file (read in place) or a byte-encoding
/// one (decoded), from the mapped view when TMap. False when the line cannot be read.
template <bool TWide, bool TMap>
struct CFileLines {
    static constexpr bool FileBacked = true;
    static bool Read(CFilterWorker& w, const CStrLine* rec)
    {
        CStrPtrT<char16_t> out;
        if constexpr (TWide && TMap)
            rec->GetTextPtrCtx2(w.m_pDoc, out, w.m_bufRead, w.m_pCtx);
        else if constexpr (TWide)
            rec->GetTextPtrCtx(w.m_pDoc, out, w.m_bufRead, w.m_pCtx);
        else if constexpr (TMap)
            rec->GetStrPtrBufCtx2(w.m_pDoc, out, w.m_bufRead, w.m_pCtx);
        else
            rec->GetStrPtrBufCtx(w.m_pDoc, out, w.m_bufRead, w.m_pCtx);
        if (!out.m_p || out.m_nLen <= 0) {
            // No text from a line with stored bytes: it could not be read, it is not empty.
            if (!out.m_p && !rec->InMemory() && rec->m_cbStored != 0) {
                // The getters grow the read buffer without raising and leave it empty when
                // memory ran out (the worker made it at its start): that is out of memory,
                // for the worker's scope to answer, not a line that cannot be read.
                if (!w.m_bufRead.m_p)
                    ov::RaiseNoMemory();
                return false;
            }
            w.m_pText = u"";
            w.m_nLen = 0;
            return true;
        }
        w.m_pText = out.m_p;
        w.m_nLen = out.m_nLen;
        return true;
    }
};

/// The text another worker state of the same thread has just read for the same line
/// (`m_pTextOf`): two lists tested on one line read and decode it once.
struct CBorrowedLine {
    static constexpr bool FileBacked = false;
    static bool Read(CFilterWorker& w, const CStrLine*)
    {
        w.m_pText = w.m_pTextOf->m_pText;
        w.m_nLen = w.m_pTextOf->m_nLen;
        return true;
    }
};

/// The line reader of a storage kind, from the mapped view when TMap (lines in memory
/// have one reader).
template <EFilterStorage TStorage, bool TMap>
using CLineGetter =
    std::conditional_t<TStorage == EFilterStorage::Mem, CMemLines, CFileLines<TStorage == EFilterStorage::Wide, TMap>>;

/// Where the document's lines lie for a pass.
EFilterStorage FilterStorageOf(const CDocCore* doc);

/// The lower-cased copy of the current line, made at most once per line.
inline const char16_t* LowerLine(CFilterWorker& w)
{
    if (w.m_pLower)
        return w.m_pLower;
    if (w.m_bufLower.m_n < w.m_nLen + 64)
        w.m_bufLower.GetBuf(int(std::min<int64_t>(int64_t(w.m_nLen) + 64, 0x7FFFFE00)));
    if (w.m_nLen > 0)
        MakeLowerFast(w.m_pText, w.m_bufLower.m_p, w.m_nLen);
    w.m_pLower = w.m_bufLower.m_p;
    return w.m_pLower;
}

/// The first text of [lo, hi) of a list of one length L that is not below the L units at p.
inline const CFindSimple* LowerBoundOfLength(const CFindSimple* lo, const CFindSimple* hi, const char16_t* p,
                                             int32_t length)
{
    return std::lower_bound(lo, hi, p, [length](const CFindSimple& item, const char16_t* at) {
        for (int32_t k = 0; k < length; ++k) {
            if (item.m_pszFind[k] != at[k])
                return uint16_t(item.m_pszFind[k]) < uint16_t(at[k]);
        }
        return false;
    });
}

/// The grouped search of a list sorted by length and then by units: true when some text of
/// [begin, end) occurs in [t0, t1) (TWord: as a whole word).
template <bool TWord>
bool FindSimpleListGrouped(const char16_t* t0, const char16_t* t1, const CFindSimple* begin, const CFindSimple* end)
{
    begin = std::partition_point(begin, end, [](const CFindSimple& item) { return item.m_nFind <= 0; });
    if (begin == end)
        return false;
    const int64_t n = t1 - t0;
    while (begin != end) {
        const int32_t length = begin->m_nFind;
        const CFindSimple* groupEnd =
            std::partition_point(begin, end, [length](const CFindSimple& item) { return item.m_nFind <= length; });
        if (n >= length) {
            for (const char16_t* p = t0; p + length <= t1; ++p) {
                const CFindSimple* at = LowerBoundOfLength(begin, groupEnd, p, length);
                if (at == groupEnd || std::memcmp(at->m_pszFind, p, size_t(length) * sizeof(char16_t)) != 0 ||
                    ov::SplitsPair(t0, n, p - t0, length))
                    continue;
                if constexpr (TWord) {
                    const bool startsWord = p == t0 || g_abBasicWordType[uint16_t(p[-1])] != 0;
                    const bool endsWord = p + length == t1 || g_abBasicWordType[uint16_t(p[length])] != 0;
                    if (!startsWord || !endsWord)
                        continue;
                }
                return true;
            }
        }
        begin = groupEnd;
    }
    return false;
}

/// A worker's index of one sorted list for the grouped search: the runs of one length, and
/// which first units (texts of one unit) and which hashed first two units (longer texts)
/// some text begins with, so that most positions are passed over with one bit test.
class CSimpleListIndex {
public:
    void Build(const CFindSimple* begin, const CFindSimple* end)
    {
        m_aGroups.clear();
        m_aSingle.assign(1024, 0);
        m_aPair.assign(1024, 0);
        begin = std::partition_point(begin, end, [](const CFindSimple& item) { return item.m_nFind <= 0; });
        while (begin != end) {
            const int32_t length = begin->m_nFind;
            const CFindSimple* groupEnd =
                std::partition_point(begin, end, [length](const CFindSimple& item) { return item.m_nFind <= length; });
            m_aGroups.push_back({begin, groupEnd, length});
            for (const CFindSimple* item = begin; item != groupEnd; ++item) {
                if (length == 1)
                    Set(m_aSingle, uint16_t(item->m_pszFind[0]));
                else
                    Set(m_aPair, Pair(item->m_pszFind));
            }
            begin = groupEnd;
        }
    }

    /// True when some text of the list occurs in [t0, t1) (TWord: as a whole word).
    template <bool TWord>
    bool Find(const char16_t* t0, const char16_t* t1) const
    {
        for (const char16_t* p = t0; p < t1; ++p) {
            const bool single = Test(m_aSingle, uint16_t(p[0]));
            if (!single && (p + 1 >= t1 || !Test(m_aPair, Pair(p))))
                continue;
            for (const CGroup& g : m_aGroups) {
                if (p + g.length > t1)
                    break;
                if (g.length == 1 ? !single : !Test(m_aPair, Pair(p)))
                    continue;
                const CFindSimple* at = LowerBoundOfLength(g.begin, g.end, p, g.length);
                if (at == g.end || std::memcmp(at->m_pszFind, p, size_t(g.length) * sizeof(char16_t)) != 0 ||
                    ov::SplitsPair(t0, t1 - t0, p - t0, g.length))
                    continue;
                if constexpr (TWord) {
                    const bool startsWord = p == t0 || g_abBasicWordType[uint16_t(p[-1])] != 0;
                    const bool endsWord = p + g.length == t1 || g_abBasicWordType[uint16_t(p[g.length])] != 0;
                    if (!startsWord || !endsWord)
                        continue;
                }
                return true;
            }
        }
        return false;
    }

private:
    struct CGroup {
        const CFindSimple* begin;
        const CFindSimple* end;
        int32_t length;
    };
    static uint32_t Pair(const char16_t* p) { return (uint32_t(uint16_t(p[0])) * 40503u + uint16_t(p[1])) & 0xFFFF; }
    static void Set(std::vector<uint64_t>& bits, uint32_t k) { bits[k >> 6] |= uint64_t(1) << (k & 63); }
    static bool Test(const std::vector<uint64_t>& bits, uint32_t k) { return (bits[k >> 6] >> (k & 63)) & 1; }

    std::vector<CGroup> m_aGroups;
    std::vector<uint64_t> m_aSingle;
    std::vector<uint64_t> m_aPair;
};

}  // namespace ov::filter

/// True when some text of the sorted list [begin, end) occurs in [t0, t1) without splitting
/// a surrogate pair (the rule of every find road, `core/search/find_units.h`): up to 10
/// texts one by one with the string kernel, more by the grouped search.
inline bool FindSimpleList(const char16_t* t0, const char16_t* t1, const CFindSimple* begin, const CFindSimple* end)
{
    if (end - begin <= 10) {
        for (const CFindSimple* item = begin; item != end; ++item) {
            const int32_t n = item->m_nFind;
            if (n <= 0 || t1 - t0 < n || !wmemstr_bool(t0, t1, item->m_pszFind, n))
                continue;
            // The kernel's yes holds unless its only matches split a pair (a lone half).
            if (!ov::HoldsLoneHalf(item->m_pszFind, n) ||
                ov::FirstWholeMatch(t0, t1 - t0, t0, n, [&](const char16_t* from) {
                    return wmemstr(from, t1, item->m_pszFind, n);
                }))
                return true;
        }
        return false;
    }
    return ov::filter::FindSimpleListGrouped<false>(t0, t1, begin, end);
}

/// True when some text of the sorted list occurs in [t0, t1) as a whole word (bounded by
/// the text's ends or by units whose word class is not 0).
inline bool FindSimpleListWholeWord(const char16_t* t0, const char16_t* t1, const CFindSimple* begin,
                                    const CFindSimple* end)
{
    return ov::filter::FindSimpleListGrouped<true>(t0, t1, begin, end);
}

namespace ov::filter {

inline constexpr uint64_t NeedsMatcher = ovFindReplaceOnlyWord | ovFindReplaceRegExp | ovExFindFuzzy;
inline constexpr uint64_t BookmarkBits = ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly;

/// The item's scope [s, e) in the current line; false when it has no text (a missing cell,
/// a column that names none). wholeNothing: a whole-string test finds nothing there.
inline bool ItemScope(const CFilterWorker& w, const CFilterItem& item, int32_t& s, int32_t& e, bool& wholeNothing)
{
    const int32_t len = w.m_nLen;
    wholeNothing = false;
    if (item.m_nColumn == -1) {
        s = 0;
        e = len;
        return true;
    }
    if (item.m_nColumn == -2) {
        if (item.m_nBegin == -1) {
            e = len;
            // In 64 bits: an end near INT32_MIN must not overflow; one below -1 leaves
            // an empty scope at the line's end.
            s = item.m_nEnd == -1 ? 0 : int32_t(std::clamp<int64_t>(int64_t(len) - item.m_nEnd, 0, len));
            return true;
        }
        // A begin below -1 counts from the line's start; a whole string finds nothing.
        wholeNothing = item.m_nBegin < -1;
        s = std::max(item.m_nBegin, 0);
        e = item.m_nEnd == -1 || item.m_nEnd > len ? len : item.m_nEnd;
        return true;
    }
    if (item.m_nColumn >= 0 && w.m_pData->m_pCsv && size_t(item.m_nColumn) < w.m_aCells.size()) {
        s = w.m_aCells[size_t(item.m_nColumn)].m_nBegin;
        e = w.m_aCells[size_t(item.m_nColumn)].m_nEnd;
        return true;
    }
    return false;
}

/// Whether the line meets the item's newline-kind and bookmark requirements.
inline bool MeetsRequirements(uint64_t flags, const CStrLine* rec)
{
    if (flags & ovExFindMatchNL) {
        static constexpr uint64_t Kinds[4] = {ovExFindCrLf, ovExFindCrOnly, ovExFindLfOnly, ovExFindNLOthers};
        if (!(flags & Kinds[rec->GetLineEnd()]))
            return false;
    }
    if (flags & BookmarkBits) {
        const bool marked = (rec->m_byFlags & LINE_BOOKMARK) != 0;
        if (!(marked ? (flags & ovExFindBookmarkedOnly) : (flags & ovExFindUnbookmarkedOnly)))
            return false;
    }
    return true;
}

/// The replace engine's find over [s, e) of the current line for a whole-word, expression
/// or fuzzy item: above 0 found, 0 not, below 0 a matcher failure.
inline int32_t MatchInScope(CFilterWorker& w, const CStrLine* rec, int64_t line, size_t index, int32_t s, int32_t e)
{
    const CFilterItem& item = w.m_pItems[index];
    uint64_t flags = item.m_nFlags | FindFilterPass;
    if (item.m_nColumn >= 0)
        flags |= ovExFindBOL | ovExFindEOL;
    CRegex* regex = w.m_aRegex[index].get();
    w.m_Param.m_pRegex = regex;
    w.m_Param.m_bMatchCase = (item.m_nFlags & ovFindReplaceCase) != 0;
    w.m_Param.m_bWholeWord = (item.m_nFlags & ovFindReplaceOnlyWord) != 0;
    w.m_Param.m_bEmbeddedNL = (item.m_nFlags & FindSeparateLineEnds) != 0;
    int32_t bound = e;
    int64_t lineLen = w.m_nLen;
    uint8_t lineBreak = 0;
    CLineArgs a;
    a.pDoc = w.m_pDoc;
    a.pLine = const_cast<CStrLine*>(rec);
    a.pText = w.m_nLen > 0 ? w.m_pText : nullptr;
    a.nLen = w.m_nLen;
    a.pFind = item.m_pszFind;
    a.nFindLen = item.m_nLen;
    a.pReplace = NULL_STR;
    a.nReplaceLen = 0;
    a.nLine = line;
    a.nStart = s;
    a.pBound = &bound;
    a.nFlags = flags;
    a.pRegex = regex;
    a.pLineBreak = &lineBreak;
    a.pLineLen = &lineLen;
    a.pCtx = &w.m_Param;
    a.pLower = &w.m_bufScratch;
    a.pFuzzy = w.m_aFuzzy[index].get();
    return w.m_pfnMatcher(a);
}

/// One item against the current line: 1 holds, 0 does not, below 0 a matcher failure.
/// TFull: the full test (scope, requirements, whole string, inversion); otherwise the
/// simple-fold test of the whole line.
template <bool TFull>
int32_t TestItem(CFilterWorker& w, const CStrLine* rec, int64_t line, size_t index)
{
    const CFilterItem& item = w.m_pItems[index];
    const uint64_t flags = item.m_nFlags;
    const int32_t len = w.m_nLen;
    const bool negative = TFull && (flags & ovFindNegative);
    const bool hasRegex = w.m_aRegex[index] != nullptr;
    int32_t s = 0, e = len;
    bool hasText = true, wholeNothing = false;
    if constexpr (TFull) {
        hasText = ItemScope(w, item, s, e, wholeNothing);
        if (flags & (ovExFindMatchNL | BookmarkBits)) {
            if (!MeetsRequirements(flags, rec))
                return 0;
            if (item.m_nLen == 0 && !(flags & ovFindWholeString))
                return 1;
        }
        const bool whole = (flags & ovFindWholeString) != 0;
        const bool runs = (hasText && s < e && len > 0) || negative || hasRegex || (whole && hasText && s <= e);
        if (!runs)
            return 0;
    } else {
        if (len == 0 && !hasRegex)
            return 0;
    }
    // A scope without text, or one that starts beyond its end, finds nothing.
    const bool searchable = hasText && s <= e && e <= len;
    bool found = false;
    if (!searchable) {
        found = false;
    } else if (flags & ovExFindNumberRange) {
        const char16_t* match[2] = {};
        found = item.m_pNumRange && item.m_pNumRange->m_bValid &&
                FindNumRangeInString(w.m_pText + s, w.m_pText, w.m_pText + e, *item.m_pNumRange, match, nullptr);
    } else if (TFull && (flags & ovFindWholeString) && (flags & ovFindReplaceRegExp) && hasRegex) {
        const char16_t* subject = (flags & FindLowerCaseText) ? LowerLine(w) : w.m_pText;
        CRegex& regex = *w.m_aRegex[index];
        const int whole = wholeNothing ? 0
                                       : ov::RegexMatchWhole(regex, subject + s, subject + e,
                                                             regex.m_u16.m_nRetryLimit ? regex.m_u16.m_nRetryLimit
                                                                                       : FilterWholeMatchRetryLimit);
        // No memory to read the line is for the worker's scope to answer, not a line that
        // does not match.
        if (whole < 0)
            ov::RaiseNoMemory();
        found = whole == 1;
    } else if (TFull && (flags & ovFindWholeString)) {
        const char16_t* subject = (flags & ovFindReplaceCase) ? w.m_pText : LowerLine(w);
        found = !wholeNothing && e - s == item.m_nLen &&
                (item.m_nLen == 0 ||
                 std::memcmp(subject + s, item.m_pszFind, size_t(item.m_nLen) * sizeof(char16_t)) == 0);
    } else if (flags & NeedsMatcher) {
        const int32_t r = MatchInScope(w, rec, line, index, s, e);
        if (r < 0)
            return r;
        found = r > 0;
    } else {
        const char16_t* subject = (flags & ovFindReplaceCase) ? w.m_pText : LowerLine(w);
        found = item.m_nLen >= 1 && e - s >= item.m_nLen &&
                wmemstr_bool(subject + s, subject + e, item.m_pszFind, item.m_nLen);
    }
    return found != negative ? 1 : 0;
}

/// The any-of combination: the line passes at the first item that holds.
inline int32_t CombineAnyOf(CFilterWorker& w, const CStrLine* rec, int64_t line)
{
    if (w.m_nItems == 0)
        return 1;
    for (size_t i = 0; i < w.m_nItems; ++i) {
        const int32_t r = TestItem<true>(w, rec, line, i);
        if (r != 0)
            return r;
    }
    return 0;
}

/// The fold: strictly left to right, AND by default and OR with the logical-OR bit; a
/// negative linked-file group is tested (and skipped) as one; the line fails at once when
/// the result is false and no later item can be ORed.
template <bool TFull>
int32_t CombineFold(CFilterWorker& w, const CStrLine* rec, int64_t line)
{
    bool r = true;
    bool groupSkipped = false;
    for (size_t i = 0; i < w.m_nItems; ++i) {
        const CFilterItem& item = w.m_pItems[i];
        if (item.m_bGroupNext) {
            if (r && !groupSkipped) {
                const int32_t t = TestItem<TFull>(w, rec, line, i);
                if (t < 0)
                    return t;
                r = t != 0;
            }
            continue;
        }
        const bool orItem = (item.m_nFlags & ovFindLogicalOr) != 0 && i > 0;
        groupSkipped = false;
        if (r ? orItem : !orItem) {
            // True OR x stays true; false AND x stays false.
            groupSkipped = true;
            if (!r && int64_t(i) >= w.m_nLastOr)
                return 0;
            continue;
        }
        const int32_t t = TestItem<TFull>(w, rec, line, i);
        if (t < 0)
            return t;
        r = t != 0;
    }
    return r ? 1 : 0;
}

/// The multi-string test: some text of the four lists occurs in the line. Lists of up to
/// 10 texts that need no word check are searched text by text, the others through their
/// worker's index.
inline bool TestMultiString(CFilterWorker& w, uint32_t mask, const CSimpleListIndex* index)
{
    if (w.m_nLen == 0)
        return false;
    const std::vector<CFindSimple>* lists = w.m_pState->m_aFilterSimple;
    auto search = [&](int k, const char16_t* t0, const char16_t* t1) {
        const std::vector<CFindSimple>& list = lists[k];
        if (k & 2)
            return index[k].Find<true>(t0, t1);
        if (list.size() <= 10)
            return FindSimpleList(t0, t1, list.data(), list.data() + list.size());
        return index[k].Find<false>(t0, t1);
    };
    const char16_t* t0 = w.m_pText;
    const char16_t* t1 = t0 + w.m_nLen;
    if ((mask & 1) && search(0, t0, t1))
        return true;
    if ((mask & 4) && search(2, t0, t1))
        return true;
    if (mask & 0xA) {
        const char16_t* l0 = LowerLine(w);
        const char16_t* l1 = l0 + w.m_nLen;
        if ((mask & 2) && search(1, l0, l1))
            return true;
        if ((mask & 8) && search(3, l0, l1))
            return true;
    }
    return false;
}

/// Makes the worker's buffers and binds it to its pass and compiled state (null: the
/// document's).
template <class TGet>
void StartWorker(CFilterWorker& w, CDocCore* doc, CFilterPassData* data, CThreadUniqueData* slot,
                 const CFilterState* state = nullptr)
{
    w.m_pDoc = doc;
    w.m_pData = data;
    w.m_pCtx = slot->pThreadContext;
    w.m_pState = state ? state : &doc->m_Filter;
    w.m_pItems = w.m_pState->m_aFilterItem.data();
    w.m_nItems = w.m_pState->m_aFilterItem.size();
    w.m_nLastOr = w.m_pState->m_nFilterLastOr;
    if (data->m_pfnMatcher)
        w.m_pfnMatcher = data->m_pfnMatcher;
    const int units = LineBufferUnits(doc);
    if constexpr (TGet::FileBacked)
        w.m_bufRead.GetBuf(units);
    if (data->m_bLower)
        w.m_bufLower.GetBuf(units);
}

/// The worker's walk: its first block, then claimed chunks; test(rec, line) answers 1, 0 or
/// a failure. Normal: a passing line is shown and counted, a failing one hidden. Find first:
/// the first passing line is stored and the worker ends. Restrict: hidden lines are skipped,
/// failing lines hidden, passing ones counted. A failure stops every worker and leaves the
/// failing line and those after it as they were.
template <EFilterAction TAction, class TTest>
ov::HRESULT WalkLines(CFilterWorker& w, CThreadUniqueData* slot, TTest&& test)
{
    CFilterPassData& data = *w.m_pData;
    const CStrLineArray& lines = w.m_pDoc->m_aLines;
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    for (;;) {
        CStrLineArray::CIterator it;
        if (first < end)
            it.Init(lines, first, end, 1, first, true);
        for (int64_t line = first; line < end; ++line, it.Next()) {
            CStrLine* rec = reinterpret_cast<CStrLine*>(it.m_pCur);
            if constexpr (TAction == EFilterAction::Restrict) {
                if (rec->m_byFlags & LINE_HIDDEN)
                    continue;
            }
            int32_t r = 0;
            if (data.m_pfnReadFails && data.m_pfnReadFails(line))
                r = E_FILTER_READ_FAULT;
            else
                r = test(rec, line);
            if (r < 0) {
                data.Fail(r);
                return r;
            }
            if constexpr (TAction == EFilterAction::FindFirst) {
                if (r) {
                    data.m_nFoundLine = line;
                    return S_LIMIT_REACHED;
                }
            } else if (r) {
                if constexpr (TAction == EFilterAction::Normal)
                    rec->m_byFlags &= uint8_t(~LINE_HIDDEN);
                ++slot->nCount;
            } else {
                rec->m_byFlags |= LINE_HIDDEN;
            }
            if (data.Aborted())
                return E_PASS_ABORTED;
        }
        if (!ClaimNextBlock(data, first, end))
            break;
    }
    if constexpr (TAction == EFilterAction::FindFirst)
        data.m_nFoundLine = end;
    return 0;
}

/// The worker's items that a line test needs made once: an expression for each expression
/// item, a fuzzy pattern for each fuzzy item. A failure (an expression's reported by the
/// pass's first failing worker only) is the status; what was made goes with the worker.
inline ov::HRESULT PrepareItems(CFilterWorker& w)
{
    w.m_aRegex.resize(w.m_nItems);
    w.m_aFuzzy.resize(w.m_nItems);
    for (size_t i = 0; i < w.m_nItems; ++i) {
        const CFilterItem& item = w.m_pItems[i];
        const char16_t* text = item.m_pszFind ? item.m_pszFind : u"";
        if (item.m_nFlags & ovFindReplaceRegExp) {
            uint32_t error = 0;
            w.m_aRegex[i].reset(w.m_pDoc->NewFilterRegexHost(item.m_nFlags, text, error));
            if (!w.m_aRegex[i]) {
                if (!w.m_pData->m_bRegexReported.exchange(true, std::memory_order_relaxed))
                    w.m_pDoc->FilterRegexErrorHost(text, error, w.m_pData->m_bQuiet != 0);
                return ov::E_FAIL;
            }
        } else if (item.m_nFlags & ovExFindFuzzy) {
            w.m_aFuzzy[i] = std::make_unique<CFuzzyFind>();
            if (!g_HostFuzzy.SetFind(w.m_aFuzzy[i].get(), text, item.m_nLen, (item.m_nFlags & ovFindReplaceCase) != 0))
                return ov::E_FAIL;
        }
    }
    w.m_Param.m_pDoc = w.m_pDoc;
    w.m_Param.m_nColumn = -1;
    w.m_Param.m_bFlag5 = w.m_pData->m_bQuiet;
    w.m_Param.m_bFirstMatchOnly = 1;
    return 0;
}

}  // namespace ov::filter

template <class TGet, EFilterEval TEval>
int32_t CDocCore::TestFilterLine(CFilterWorker& w, const CStrLine* rec, int64_t line)
{
    if (!TGet::Read(w, rec))
        return E_FILTER_READ_FAULT;
    w.m_pLower = nullptr;
    if (w.m_pData->m_pCsv) {
        w.m_aCells.clear();
        int32_t rangeLen = 0;
        CsvColumnRangeOf(w.m_pData->m_pCsv, w.m_pText, w.m_nLen, 0, INT32_MAX, &rangeLen, false, &w.m_aCells,
                         nullptr, nullptr);
    }
    if constexpr (TEval == EFilterEval::AnyOf)
        return ov::filter::CombineAnyOf(w, rec, line);
    else if constexpr (TEval == EFilterEval::SimpleFold)
        return ov::filter::CombineFold<false>(w, rec, line);
    else
        return ov::filter::CombineFold<true>(w, rec, line);
}

template <class TGet, EFilterEval TEval, EFilterAction TAction>
ov::HRESULT CDocCore::FilterConditionLoop(CFilterPassData* data, CThreadUniqueData* worker)
{
    CFilterWorker w;
    ov::filter::StartWorker<TGet>(w, this, data, worker);
    if (const ov::HRESULT prepared = ov::filter::PrepareItems(w); prepared < 0)
        return prepared;
    return ov::filter::WalkLines<TAction>(
        w, worker, [&](const CStrLine* rec, int64_t line) { return TestFilterLine<TGet, TEval>(w, rec, line); });
}

template <class TGet, EFilterAction TAction>
ov::HRESULT CDocCore::FilterMultiStringLoop(CFilterPassData* data, CThreadUniqueData* worker, uint32_t listMask)
{
    CFilterWorker w;
    ov::filter::StartWorker<TGet>(w, this, data, worker);
    ov::filter::CSimpleListIndex index[FilterSimpleLists];
    for (int k = 0; k < FilterSimpleLists; ++k) {
        const std::vector<CFindSimple>& list = m_Filter.m_aFilterSimple[k];
        if ((listMask >> k) & 1)
            index[k].Build(list.data(), list.data() + list.size());
    }
    return ov::filter::WalkLines<TAction>(w, worker, [&](const CStrLine* rec, int64_t) -> int32_t {
        if (!TGet::Read(w, rec))
            return E_FILTER_READ_FAULT;
        w.m_pLower = nullptr;
        return ov::filter::TestMultiString(w, listMask, index) ? 1 : 0;
    });
}
