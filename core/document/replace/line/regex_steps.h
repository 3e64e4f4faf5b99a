#pragma once
// The regular-expression steps of the replace engine: the replacement context of one
// request (`CRegExpReplaceData`), the step template `RegExpReplace` that the match loop
// calls for every match of one line (collect, rewrite or extract it), its twelve UTF-16
// instances, and the per-line run of a rewrite with its undo record.

#include "core/document/doc_core.h"
#include "core/document/history/history_list.h"
#include "core/document/replace/replace_records.h"
#include "core/document/str_line.h"

#include <cstdint>
#include <string>
#include <vector>

class CExtractInfo;
struct CRegex;
namespace ov {
class CRegexPrefilter;
}

/// The replacement context of a regular-expression or number-range request: built once
/// per request (fields marked request), refreshed by the per-line routine before each run
/// of the match loop (line) and written by the steps (steps). One thread uses it.
struct CRegExpReplaceData {
    /// steps: the expanded replacement of the current match.
    std::u16string m_bufReplace;
    /// request: the document, the thread's undo list, the compiled pattern (its groups
    /// expand references).
    CDocCore* m_pDoc = nullptr;
    CHistoryList* m_pHistory = nullptr;
    CRegex* m_pRegex = nullptr;
    /// request: where a rewritten line is built, and the length of the text in it.
    CLineBuf* m_pLineBuf = nullptr;
    int64_t* m_pLineLen = nullptr;
    /// line: the line's own text (matched text comes from here) and the text the pattern
    /// runs over (the line, or its lower-cased copy) with its end.
    const char16_t* m_pszLine = nullptr;
    const char16_t* m_pSearch = nullptr;
    const char16_t* m_pSearchEnd = nullptr;
    /// request: the replacement template.
    const char16_t* m_pszReplace = nullptr;
    std::vector<CRange>* m_pRanges = nullptr;
    std::vector<CReplaceInfo>* m_pReplaceInfos = nullptr;
    CHistoryHeap* m_pInfoHeap = nullptr;
    /// request: the extraction target (extract kinds 3 and 7 only).
    CExtractInfo* m_pExtractInfo = nullptr;
    /// request: the required-literal test of the find, or null (every line goes to the pattern).
    const ov::CRegexPrefilter* m_pPrefilter = nullptr;
    /// line: the line index.
    int64_t m_yLine = 0;
    /// request: units of the replace string (set when it needs no expansion).
    int32_t m_nReplaceLen = 0;
    /// line, steps: matches handled in the line; -1 after a failure.
    int32_t m_nCount = 0;
    /// line, steps: a rewrite's new length minus the old one so far (64 bits: a line may
    /// grow past what 32 bits hold before the step refuses it).
    int64_t m_nDelta = 0;
    /// line: a match must start at or after m_xFrom and end at or before m_xTo.
    int32_t m_xFrom = 0;
    int32_t m_xTo = 0;
    /// request: separated-values column handed to the replacement builder, -1 for none.
    int32_t m_nColumn = -1;
    /// steps: the columns of the match a first-only step handled.
    int32_t m_xMatchStart = 0;
    int32_t m_xMatchEnd = 0;
    /// line, steps: a rewrite's old-text end of the last replaced match; old-text columns of
    /// the first start and the last end; new-text columns of the first start and last end.
    int32_t m_xLastEnd = 0;
    int32_t m_xOldFirst = 0;
    int32_t m_xOldLast = 0;
    int64_t m_xNewFirst = 0;
    int64_t m_xNewLast = 0;
    /// request: the longest line a rewrite may make (the line store's longest record).
    int64_t m_nMaxLineUnits = 0;
    /// line: the most units a cells step's text may reach with its terminator.
    int64_t m_nMaxCellUnits = 0;
    uint8_t m_bMatchCase = 0;
    uint8_t m_bWholeWord = 0;
    uint8_t m_bSelectAll = 0;
    /// request: find flag bit 29 or 32.
    uint8_t m_bEmbeddedNL = 0;
    /// request, steps: a replacement text holds CR or LF.
    uint8_t m_bReplaceHasLF = 0;
    /// request: test every expanded replacement for CR and LF.
    uint8_t m_bCheckLF = 0;
    /// request: find flag bit 56, collect replacement records.
    uint8_t m_bCollectInfos = 0;
    uint8_t m_bRewrite = 0;
    uint8_t m_bCells = 0;
    /// request: find flag bit 5, handed to the replacement builder.
    uint8_t m_bFlag5 = 0;
    /// request: one hit per line is enough.
    uint8_t m_bFirstMatchOnly = 0;
    /// line, steps: a rewrite's line buffer holds the text up to the last replacement.
    uint8_t m_bStarted = 0;
    /// request: the replace string holds references (`ReplaceStringNeedsRegex`).
    uint8_t m_bExpand = 0;
    /// request: the match loop refused a line longer than the engine's window (the
    /// expression has no bound on its matches); the failed pass says so.
    uint8_t m_bLineTooLong = 0;
    /// steps: the match loop ran out of memory for its searched copy; the failed pass says so.
    uint8_t m_bNoMemory = 0;
    /// steps: a replacement would have made the line (or the cell) longer than it may be;
    /// the failed pass says so.
    uint8_t m_bResultTooLong = 0;

    /// Readies the record for one line: text [text, text + n) searched as [search,
    /// search + n), matches kept inside [xFrom, xTo).
    void StartLine(const char16_t* text, const char16_t* search, int64_t n, int64_t y, int32_t xFrom, int32_t xTo);
};
using CMatchContext = CRegExpReplaceData;
using CLineMatchContext = CRegExpReplaceData;
using CLineMatchParam = CRegExpReplaceData;

/// The step the match loop calls for the match [begin, end) of `m_pSearch`; `context` is
/// the `CRegExpReplaceData`. MODE is the pass (0 Collect, 1 Rewrite, 2 Cells, 3 Extract),
/// TExpand builds a replacement per match, TFirstOnly stops after the first match in
/// range. True asks for the next match. The Cells step appends the replacement to
/// `*m_pLineBuf` at `*m_pLineLen` (the text of a new cell) and fails when the text with its
/// terminator would pass `m_nMaxCellUnits`.
template <int MODE, bool TExpand, bool TFirstOnly>
bool RegExpReplace(void* context, const char16_t* begin, const char16_t* end);

extern template bool RegExpReplace<0, false, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<0, true, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<0, false, false>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<0, true, false>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<1, false, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<1, true, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<1, false, false>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<1, true, false>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<2, false, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<2, true, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<2, false, false>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<2, true, false>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<3, false, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<3, true, true>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<3, false, false>(void*, const char16_t*, const char16_t*);
extern template bool RegExpReplace<3, true, false>(void*, const char16_t*, const char16_t*);

using PFN_REGEXP_STEP = bool (*)(void*, const char16_t*, const char16_t*);

/// The instance for a pass (0 to 3), the expand flag and the first-only flag; null for any
/// other pass.
PFN_REGEXP_STEP SelectRegExpStep(int mode, bool expand, bool firstOnly);

/// Fills the request fields of `ctx` for a regular-expression request the way the drivers
/// do: zeroed, `m_nColumn` -1, the find flags' bits, the replace string examined once.
void InitRegExpReplaceData(CRegExpReplaceData& ctx, CDocCore* doc, CHistoryList* history, CRegex* regex,
                           const char16_t* replace, uint64_t flags);

/// Where the match loop runs for the range [from, to) of a searched line of n units: the
/// subject begins at the range start when it is column 0 or with bit 57 (else the line's
/// start stays visible), ends at the range end when it is the line end or with bit 58
/// (else at the line end; a match reaching past the range end then ends the loop); the
/// whole subject is searched with bits 3 and 55 together (the steps pass over matches
/// before the range).
struct CRegexWindow {
    const char16_t* p = nullptr;
    const char16_t* q = nullptr;
    const char16_t* r = nullptr;
    const char16_t* s = nullptr;
    bool bExtend = false;
};
CRegexWindow RangeRegexWindow(const char16_t* search, int64_t n, int64_t from, int64_t to, uint64_t flags);

/// Runs the match loop with the step of `mode` over line y ([text, text + n), searched as
/// `search`), matches kept inside [xFrom, xTo): the line fields set, a line without the
/// required literal answering 0 before the pattern runs. Answers `m_nCount`, or -1 when a
/// step failed or the engine gave up.
int32_t RegExpRunLine(CRegExpReplaceData& ctx, int mode, bool firstOnly, const char16_t* text,
                      const char16_t* search, int64_t n, int64_t y, int32_t xFrom, int32_t xTo,
                      const CRegexWindow& window);
/// Whether the expression matches the empty span at the window's r (= q) of line y: 1 an
/// empty match there, 0 none, -1 the engine gave up. The filter takes it for an empty line
/// or cell, a place the match loop never searches.
int32_t RegExpEmptySpanMatches(CRegExpReplaceData& ctx, const char16_t* text, const char16_t* search, int64_t n,
                               int64_t y, int32_t x, const CRegexWindow& window);

/// The rewrite of line y inside [xFrom, xTo) through `window` (all matches, or the first
/// with firstOnly), with the rest of the line copied and one undo record, as
/// RegExpRewriteLine says.
int32_t RegExpRewriteRange(CRegExpReplaceData& ctx, bool firstOnly, const char16_t* text, const char16_t* search,
                           int64_t n, int64_t y, int32_t xFrom, int32_t xTo, const CRegexWindow& window,
                           int revision, bool recordUndo);

/// Rewrites every match (or the first, with `m_bFirstMatchOnly`) of line y, whose text is
/// [text, text + n) and revision `revision`, into `*m_pLineBuf`, matches kept inside
/// [xFrom, xTo); a line `m_pPrefilter` (when set) rules out answers 0 before the
/// pattern runs. Appends one undo record for the changed range to `m_pHistory` unless
/// `recordUndo` is false or a replacement holds a line break. Answers the number of
/// replacements (0: the buffer is untouched), or -1 when a replacement cannot be built,
/// the engine gave up, or the line would pass `m_nMaxLineUnits`: the undo list is then as
/// it was before the line and the caller keeps the line's old text.
int32_t RegExpRewriteLine(CRegExpReplaceData& ctx, const char16_t* text, int64_t n, int64_t y, int32_t xFrom,
                          int32_t xTo, int revision, bool recordUndo);
/// The same with the pattern run over `search` (n units: the line itself or its
/// lower-cased copy; matched text and the rebuilt line come from `text`) and the match
/// loop's `options` (3; 7 for a document in a separated-values mode).
int32_t RegExpRewriteLineIn(CRegExpReplaceData& ctx, const char16_t* text, const char16_t* search, int64_t n,
                            int64_t y, int32_t xFrom, int32_t xTo, int revision, bool recordUndo, unsigned options);
