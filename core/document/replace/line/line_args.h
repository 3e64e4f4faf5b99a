#pragma once
// The per-line call of the replace engine: the one argument block (`CLineArgs`) that every
// per-line matcher, rewriter, cell routine and extractor of every replace driver takes.

#include "core/document/history/history_list.h"
#include "core/document/replace/replace_records.h"
#include "core/document/str_line.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CExtractInfo;
class CNumRange;
struct CFuzzyFind;
struct CRegex;
struct CRegExpReplaceData;

/// One line handed to a per-line routine, the fields in their fixed order. Each routine
/// reads only what it needs (its header says which) and writes only the cells, lists and
/// buffers named here, all of them the calling thread's own. Positions are UTF-16 unit
/// indexes from the start of the line's text, ranges end-exclusive. A list, buffer or cell
/// passed as null is skipped, never written through.
struct CLineArgs {
    /// 1: the document (its undo state, revision and tuning).
    CDocCore* pDoc = nullptr;
    /// 2: the line's record: its flag byte receives the found mark, its flag word says
    /// whether the line is already modified (the revision of undo records).
    CStrLine* pLine = nullptr;
    /// 3: the rewriters' output: the whole rewritten line.
    CLineBuf* pOut = nullptr;
    /// 4, 5: the line's text (read only; null for an empty line) and its length.
    const char16_t* pText = nullptr;
    int64_t nLen = 0;
    /// 6: the thread's undo list of replace steps (null: no undo records).
    CHistoryList* pHistory = nullptr;
    /// 7, 8: the find text and its length.
    const char16_t* pFind = nullptr;
    int32_t nFindLen = 0;
    /// 9, 10: the replacement (NUL-terminated) and its length, which every routine uses (the
    /// replacement may hold U+0000).
    const char16_t* pReplace = nullptr;
    int32_t nReplaceLen = 0;
    /// 11: the line index of every record.
    int64_t nLine = 0;
    /// 12: the first position a match may start at (the whole-line loops pass 0).
    int32_t nStart = 0;
    /// 13: the range bound, in and out (the whole-line routines set it to the line length
    /// while they work; see each routine).
    int32_t* pBound = nullptr;
    /// 14: the request's find flags.
    uint64_t nFlags = 0;
    /// 15: the number range of a number-range request.
    const CNumRange* pNumRange = nullptr;
    /// 16: the thread's compiled expression of a regular-expression request.
    CRegex* pRegex = nullptr;
    /// 17: the line-break byte: bit 0 set, the rewriters append no undo record; the
    /// number-range and regular-expression rewriters set it to 1 when a replacement holds
    /// CR or LF, else 0.
    uint8_t* pLineBreak = nullptr;
    /// 18: where select-all ranges go (find flag bit 21).
    std::vector<CRange>* pRanges = nullptr;
    /// 19: the extraction target.
    CExtractInfo* pExtract = nullptr;
    /// 20, 21: where replacement records go (find flag bit 56) and the heap of their texts.
    std::vector<CReplaceInfo>* pInfos = nullptr;
    CHistoryHeap* pHeap = nullptr;
    /// 22: records keep only the part of a replacement that differs from the old text.
    bool bTextDiff = false;
    /// 23: the line-length cell, in and out: the line's length; the new length after a
    /// rewrite.
    int64_t* pLineLen = nullptr;
    /// 24: the replacement context of a regular-expression or number-range request.
    CRegExpReplaceData* pCtx = nullptr;
    /// 25: the thread's cell-text buffer (cell routines).
    char16_t* pCellText = nullptr;
    /// 26: scratch for a lower-cased or treated copy of the line.
    CLineBuf* pLower = nullptr;
    /// 27, 28: the first-match routines' match start and end (out).
    int32_t* pMatchStart = nullptr;
    int32_t* pMatchEnd = nullptr;
    /// 29: the prepared pattern of a fuzzy request.
    const CFuzzyFind* pFuzzy = nullptr;
    /// 30: the span ends where the last cell of a column range ends (a column range of the
    /// passes never holds the separator after it): a cell routine inserts right there, also
    /// when that last cell is empty and a separator stands before the span's end.
    bool bSpanAtCellEnd = false;
    /// 31: the capital partners of the lower-cased find text (ov::MakeFindCaseForms) of a
    /// plain request ignoring case, made once for the search; null: the routine makes
    /// them for the line.
    const char16_t* pFindPartners = nullptr;
    /// 32: out: set by a rewriter that refused the line because the new line would be longer
    /// than a line may be (`CReplaceTuning::m_nMaxLineLength`); the pass says so in words.
    /// (An answer beside the line's result: the routines that take the arguments read-only
    /// write it too.)
    mutable bool bTooLong = false;
};
