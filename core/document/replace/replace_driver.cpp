// The replace driver: from a document command's find text, flags and range to one job
// record, the zone runner over it, and what follows the pass (collected replacements
// applied as one undo step, select-all results as selections, the observers told).

#include "core/document/replace/replace_driver.h"
#include "core/document/cells/column_layout_step.h"

#include "core/document/colour/find_hilite.h"
#include "core/document/doc_core.h"
#include "core/document/find/extract_info.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/history/replace_history.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_predicates.h"
#include "core/document/replace/st_mem/collect_multiline.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/case_tables.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/lines/sorted_lines.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"
#include "core/search/replace_template.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr ov::HRESULT StatusNothing = 1;
constexpr ov::HRESULT StatusBadArg = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT StatusBadRange = static_cast<ov::HRESULT>(0xA0000039u);
constexpr ov::HRESULT StatusBadRegex = static_cast<ov::HRESULT>(0xA0000040u);
constexpr ov::HRESULT StatusBadFuzzy = static_cast<ov::HRESULT>(0xA0000043u);
/// Progress message of a find-first pass and of every other pass.
constexpr uint16_t FindFirstMessage = 529;
constexpr uint16_t ReplaceMessage = 202;
/// Lines between two progress checks of a pass.
constexpr int ProgressInterval = 1000;
/// Flags that keep the line-join shortcut out: regular expression, bits 29 and 32, number
/// range.
constexpr uint64_t NoJoinFlags = 0x100120000100ull;
/// Flags after which found marks of a multi-line find are tidied, positions recalculated.
constexpr uint64_t NoRecalcFlags = FindCollectRecords | FindMarkFound | ovExFindCrLf | ovExFindLfOnly |
                                   ovFindSelectAll | ovFindBookmark | ovFindCount;

/// Whether the running thread is inside the filter's own pass (CEngineFilterPassScope).
thread_local bool t_bEngineFilterPass = false;

bool IsReplaceOp(uint8_t op)
{
    return op == 2 || op == ReplaceKindReplace;
}

/// Whether a point a caller passes lies on a line of the document (x not negative; a
/// column past the end of its line stays for box ranges in virtual space).
bool PointOnALine(CDocCore& doc, CPointU pt)
{
    const int64_t lines = std::max<int64_t>(doc.GetLineCount(), 1);
    return pt.x >= 0 && pt.y >= 0 && pt.y < lines;
}

/// Whether point a comes before point b.
bool Before(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// Whether a point lies on a line of the document, within the line's text (at most its
/// length, or one more between the CR and the LF of a CR LF).
bool PointInText(CDocCore& doc, CPointU pt)
{
    if (!PointOnALine(doc, pt))
        return false;
    if (pt.y >= doc.GetLineCount())
        return pt.x == 0;
    const CStrLine* rec = doc.RecordAt(pt.y);
    const int64_t crlf = rec && rec->GetLineEnd() == LineEndCrLf ? 1 : 0;
    return pt.x <= doc.GetLineLength(pt.y, true) + crlf;
}

/// Whether a point a caller passes can end a range: on a line of the document, or the start
/// of the line after the last (the end of a range that takes the document's last line whole).
bool PointEndsARange(CDocCore& doc, CPointU pt)
{
    return PointOnALine(doc, pt) || (pt.x == 0 && pt.y == std::max<int64_t>(doc.GetLineCount(), 1));
}

/// Code point of a case-table value of n units.
uint32_t CodePointOf(const char16_t* units, int n)
{
    if (n == 2)
        return 0x10000u + ((uint32_t(units[0]) - 0xD800u) << 10) + (uint32_t(units[1]) - 0xDC00u);
    return units[0];
}

int Utf8Length(uint32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// UTF-8 form of UTF-16 text (lone surrogates as U+FFFD).
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            c = CodePointOf(&text[i], 2);
            ++i;
        } else if (IsHigh(text[i]) || IsLow(text[i])) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/// The automatic progress display around a pass.
struct CAutoProgressScope {
    CAutoProgressScope() { AutoProgressBegin(); }
    ~CAutoProgressScope() { AutoProgressEnd(); }
    CAutoProgressScope(const CAutoProgressScope&) = delete;
    CAutoProgressScope& operator=(const CAutoProgressScope&) = delete;
};

/// Drops every record that starts before the end of the last kept one (records sorted by
/// start); answers how many were dropped.
int64_t DropOverlapped(std::vector<CReplaceInfo>& infos)
{
    int64_t dropped = 0;
    bool have = false;
    CPointU keptEnd{0, 0};
    for (CReplaceInfo& info : infos) {
        const bool before = have && (info.m_ptStart.y < keptEnd.y ||
                                     (info.m_ptStart.y == keptEnd.y && info.m_ptStart.x < keptEnd.x));
        if (before) {
            info.m_ptStart.y = -1;
            ++dropped;
            continue;
        }
        keptEnd = info.m_ptEnd;
        have = true;
    }
    if (dropped)
        RemoveDroppedReplaceInfo(infos);
    return dropped;
}

/// The lines a rewrite step changed, from its undo records: the step is the last group,
/// opened by its shared-text record and found from the end (the history may have dropped
/// old groups from its front while the step was recorded, moving it down). False when the
/// step added no record, was not kept whole (undo off, given up, the list emptied) or
/// changed more than one line in eight (the whole walk is then as fast).
bool ChangedLinesOfStep(const CDocCore& doc, const CHistoryMark& before, uint64_t clearsBefore,
                        std::vector<int64_t>& lines)
{
    const CHistoryList& undo = doc.m_UndoList;
    if (undo.m_nClears != clearsBefore || undo.EndsAt(before) || undo.Size() < 2)
        return false;
    const int64_t count = doc.GetLineCount();
    const size_t limit = size_t(count / 8) + 16;
    size_t from = undo.Size() - 1;
    while (from > 0 && undo[from].ContinuesGroup() && undo.Size() - from <= limit)
        --from;
    if (undo[from].Op() != HistoryOp::SharedText || !undo[from].StartsGroup() || from + 1 >= undo.Size())
        return false;
    const size_t records = undo.Size() - from - 1;
    if (records > limit)
        return false;
    auto collect = [&] {
        lines.reserve(records);
        for (size_t i = from + 1; i < undo.Size(); ++i) {
            const CHistoryRecord& record = undo[i];
            const int64_t last = std::min(std::max(record.topY, record.bottomY), count - 1);
            for (int64_t y = record.topY; y <= last; ++y)
                lines.push_back(y);
        }
    };
    return ov::CallCatchNoMemory(collect);
}

}  // namespace

CEngineFilterPassScope::CEngineFilterPassScope() : m_bWas(t_bEngineFilterPass) { t_bEngineFilterPass = true; }

CEngineFilterPassScope::~CEngineFilterPassScope() { t_bEngineFilterPass = m_bWas; }

bool CEngineFilterPassScope::Active() { return t_bEngineFilterPass; }

bool IsCaseFoldSpecial(const char16_t* text, int n)
{
    if (!text || (n != 1 && n != 2))
        return false;
    if (n == 2 && !(IsHigh(text[0]) && IsLow(text[1])))
        return false;
    const int first = n == 1 ? 0 : CaseTableBmpRows;
    const int end = n == 1 ? CaseTableBmpRows : CaseTableRows;
    for (int i = first; i < end; ++i) {
        const CCaseEntry& row = aLowerToUpper[i];
        if (row.keyLen != n)
            break;
        if (row.key[0] != text[0] || (n == 2 && row.key[1] != text[1]))
            continue;
        const uint32_t upper = CodePointOf(row.value, row.valueLen);
        if (upper > 0x10FFFF)
            return false;
        return Utf8Length(upper) != Utf8Length(CodePointOf(text, n));
    }
    return false;
}

bool HasCaseLengthChange(const char16_t* text, int64_t n)
{
    if (!text)
        return false;
    for (int64_t i = 0; i < n;) {
        int units = 1;
        if (IsHigh(text[i])) {
            if (i + 1 >= n || !IsLow(text[i + 1]))
                return false;
            units = 2;
        } else if (IsLow(text[i])) {
            return false;
        }
        if (IsCaseFoldSpecial(text + i, units))
            return true;
        i += units;
    }
    return false;
}

void RemoveDroppedReplaceInfo(std::vector<CReplaceInfo>& infos)
{
    infos.erase(std::remove_if(infos.begin(), infos.end(), [](const CReplaceInfo& i) { return i.m_ptStart.y == -1; }),
                infos.end());
}

bool UpdateDocProgress(CDocProgress* progress, int64_t count, uint32_t fraction)
{
    return !progress || progress->ReportPos(count, int64_t(fraction), true);
}

void CDocCore::GiveUpReplaceUndoForDocument(bool tellUser)
{
    const bool hadUndo = !IsUndoEmpty() || !IsRedoEmpty() || m_bDiscardUndo.load(std::memory_order_relaxed);
    GiveUpUndoForStep();
    if (tellUser && hadUndo)
        GetPrompt()->ConfirmNoUndo(false);
    GetObserver()->OnUndoStateChanged();
}

ov::HRESULT CDocCore::ReplaceString(const CNumRange* pNumRange, CRegex* pRegex, std::vector<CSel*>* pSels,
                                    const char16_t* pszFind, const std::u16string& strReplace, CPointU ptStart,
                                    CPointU& ptEnd, uint64_t nFlags, bool bBox, CExtractInfo* pExtract, uint8_t nOp,
                                    bool bNegative, int* pnThreads, int64_t* pllCount, long* plLines,
                                    std::vector<CSel*>* pSelOut, bool bCallerProgress, CPointU ptRangeStart,
                                    CPointU ptRangeEnd, bool bRangeInPoints, int32_t nExtraLines, bool bFindFirst,
                                    CPointU* pptFoundStart, CPointU* pptFoundEnd, int64_t llBaseCount,
                                    int64_t nFilterCount, const CFuzzyFind* pFuzzy)
{
    if (IsReading())
        return ov::E_FAIL;
    // The filter pass bit is the filter's own: in a caller's flags (a script's, an MCP
    // client's) it is dropped and the pass runs as the find or replace it names.
    if (!CEngineFilterPassScope::Active())
        nFlags &= ~FindFilterPass;
    const CAutoProgressScope autoProgress;
    int64_t count = 0;
    int64_t lines = 0;
    if (plLines)
        *plLines = 0;
    if (pllCount)
        *pllCount = 0;
    m_bDiscardUndo.store(0, std::memory_order_relaxed);
    // The pass's "give undo up" mark is its own: other paths that read it see it clear.
    struct CDiscardUndoReset {
        CDocCore& doc;
        ~CDiscardUndoReset() { doc.m_bDiscardUndo.store(0, std::memory_order_relaxed); }
    } discardUndoReset{*this};
    GetEditState().m_bHistoryLost = false;
    if (pnThreads)
        *pnThreads = 1;
    // Points outside the document are refused before anything is made from them.
    if (!PointOnALine(*this, ptStart) || !PointEndsARange(*this, ptEnd) ||
        (bRangeInPoints && (!PointOnALine(*this, ptRangeStart) || !PointEndsARange(*this, ptRangeEnd))))
        return StatusBadArg;
    // With selections, each is searched by itself: the lines from the top one's start to
    // the bottom one's end. Their ends lie on the document's lines, within each line's text;
    // they come bottom-most first and do not overlap (the passes shift, walk and apply by
    // that order). Checked before anything is made.
    const bool withSels = pSels != nullptr;
    int64_t selTop = INT64_MAX, selBottom = -1;
    if (withSels) {
        const CSel* below = nullptr;
        for (const CSel* sel : *pSels) {
            const CPointU start{sel ? sel->m_nStartPos : -1, sel ? sel->m_nStartLine : -1};
            const CPointU end{sel ? sel->m_nEndPos : -1, sel ? sel->m_nEndLine : -1};
            if (!sel || !PointInText(*this, start) || !PointEndsARange(*this, end) ||
                (PointOnALine(*this, end) && !PointInText(*this, end)) ||
                !PointEndsARange(*this, CPointU{sel->m_nCaretPos, sel->m_nCaretLine}))
                return StatusBadArg;
            if (below && Before(CPointU{below->m_nStartPos, below->m_nStartLine}, end))
                return StatusBadArg;
            below = sel;
            selTop = std::min(selTop, sel->m_nStartLine);
            selBottom = std::max(selBottom, sel->m_nEndLine);
        }
        if (pSels->empty())
            return StatusNothing;
    }
    std::u16string findText;
    auto copyFind = [&] { findText = pszFind ? pszFind : u""; };
    if (!ov::CallCatchNoMemory(copyFind))
        return ov::E_OUTOFMEMORY;

    // The lines: the restrict range, the whole document or the given range.
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, 0);
    const bool multiLine = nExtraLines != 0 && !(nFlags & (ovExFindNumberRange | ovFindReplaceRegExp));
    const int64_t lastLine = bottom - 1;
    const bool endIsLast = lastLine >= 0 && ptEnd.y == lastLine && ptEnd.x == GetLineLength(lastLine, true);
    const bool wholeDoc = !withSels && !(nFlags & ovFindReplaceSelOnly) && !bRangeInPoints && ptStart.x == 0 &&
                          ptStart.y == 0 && ((ptEnd.x == 0 && ptEnd.y == 0) || endIsLast);
    if (withSels) {
        top = std::max(top, selTop);
        bottom = std::min(bottom, selBottom + 1);
    } else if (!wholeDoc) {
        const CPointU first = bRangeInPoints ? ptRangeStart : ptStart;
        const CPointU last = bRangeInPoints ? ptRangeEnd : ptEnd;
        top = std::max<int64_t>(top, first.y);
        const bool inclusive = last.x != 0 || multiLine || bBox || bRangeInPoints;
        bottom = std::min<int64_t>(bottom, inclusive ? last.y + 1 : last.y);
    }
    if (!withSels && !multiLine && bottom == GetLineCount() && bottom > 0 && GetLineLength(bottom - 1, true) == 0 &&
        !IsBookmarkLine(bottom - 1))
        --bottom;
    int32_t xLeft = 0, xRight = -1;
    if (bBox) {
        xLeft = int32_t(LogicalToView(ptStart, false, false).x);
        xRight = int32_t(LogicalToView(ptEnd, false, false).x);
    }
    // The redo list goes only when the replace records a change (the history's own rule,
    // and the end of a rewrite step): a replace that changes nothing keeps what Redo offers.
    if (top >= bottom || (multiLine && bottom - top <= nExtraLines))
        return StatusNothing;

    // Every line feed of a plain document replaced by a text without line breaks: one join.
    if (!withSels && !bBox && !(nFlags & NoJoinFlags) && nOp == ReplaceKindReplace && !IsFilterApplied() &&
        m_nCsvMode == 0 && !m_pMarkdown && findText == u"\n" && strReplace.find_first_of(u"\r\n") == std::u16string::npos) {
        // The whole document is the range worked out above (its (0,0)-(0,0) form names no
        // last line); the count is the line breaks the join removed.
        CPointU joinStart = ptStart;
        CPointU joinEnd = ptEnd;
        if (wholeDoc) {
            joinStart = CPointU{0, top};
            joinEnd = CPointU{GetLineLength(bottom - 1, true), bottom - 1};
        }
        const int64_t linesBefore = GetLineCount();
        const ov::HRESULT joined = DeleteCrWrapLogical(joinStart, joinEnd, 2, strReplace);
        if (ov::Failed(joined))
            return joined;
        if (joined == StatusNothing)
            return StatusNothing;
        if (!wholeDoc || ptEnd.x != 0 || ptEnd.y != 0)
            ptEnd = joinEnd;
        count = std::max<int64_t>(linesBefore - GetLineCount(), 0);
        if (pllCount)
            *pllCount = count;
        if (plLines)
            *plLines = long(count);
        return ov::S_OK;
    }

    // A replace over line breaks, or bringing new ones (the replacement, or an expression's
    // template that may build them), collects its replacements and applies them as one
    // list: the per-line passes keep every line whole and would store a line break inside
    // one line record.
    // The inserted column is the exception: its caller refuses line breaks in the find and
    // the template, and its cells record their own undo.
    // So is a replace in a document another pane shows: the lines rewritten in place tell no
    // span, and that pane's points would keep their indexes over other text (cells, number
    // ranges, fuzzy matches and boxes keep their own passes: a list would leave the box's
    // selection other than one pane does).
    const bool insertColumn = (nFlags & ovFindExtract) && (nFlags & ovExFindInsertColumn);
    const bool followed = HasViewsToFollow() && !bRangeInPoints && !bBox && !pFuzzy &&
                          !(nFlags & ovExFindNumberRange) && !(nFlags & ovFindExtract);
    const bool mustCollect = multiLine || strReplace.find_first_of(u"\r\n") != std::u16string::npos ||
                             ((nFlags & ovFindReplaceRegExp) && ReplaceStringNeedsRegex(strReplace.c_str()));
    // (Collected only for the other pane: the in-place pass stays the road wherever the list
    // would ask what one pane is not asked, see below.)
    const bool collectToFollow = nOp == ReplaceKindReplace && !insertColumn && followed && !mustCollect;
    if (nOp == ReplaceKindReplace && !insertColumn && (mustCollect || followed))
        nFlags |= FindCollectRecords;

    // The job record; out of memory while it is made, nothing has changed.
    const bool numRange = (nFlags & ovExFindNumberRange) && pNumRange;
    CReplaceCodes codes;
    std::u16string find, upper;
    std::string findUtf8, upperUtf8, replaceUtf8;
    std::unique_ptr<CThreadReplaceData> data;
    CHistoryHeap heap;
    CFindLines pieces;
    std::vector<CRange> ranges;
    std::vector<CReplaceInfo> infos;
    auto prepare = [&] {
        codes = ChooseReplaceCodes(findText.c_str(), nFlags, numRange, pExtract ? int(pExtract->m_nKind) : -1, nOp);
        // The plain modes that ignore case compare with the lower-cased find text.
        find = findText;
        if (codes.nMatchMode == MATCH_TEXT_NOCASE || codes.nMatchMode == MATCH_SIMPLE_NOCASE)
            MakeLowerFast(find.data(), find.data(), long(find.size()));
        upper = find;
        MakeUpperFast(find.data(), upper.data(), long(find.size()));
        replaceUtf8 = ToUtf8(strReplace);
        const bool utf8Forms = codes.bUtf8Forms && !(nFlags & ovFindReplaceOnlyWord) &&
                               ((nFlags & (ovFindReplaceCase | ovFindReplaceRegExp)) ||
                                !HasCaseLengthChange(find.data(), int64_t(find.size())));

        data = std::make_unique<CThreadReplaceData>();
        data->m_pszFind = find.c_str();
        data->m_nFindLen = int32_t(std::min<size_t>(find.size(), INT32_MAX));
        data->m_pszFindUpper = codes.bFindUpper ? upper.c_str() : nullptr;
        const bool plainIgnoringCase = codes.nMatchMode == MATCH_TEXT_NOCASE || codes.nMatchMode == MATCH_SIMPLE_NOCASE;
        data->m_pszFindPartners = plainIgnoringCase ? upper.c_str() : nullptr;
        data->m_pszReplace = strReplace.c_str();
        data->m_nReplaceLen = int32_t(std::min<size_t>(strReplace.size(), INT32_MAX));
        if (utf8Forms) {
            findUtf8 = ToUtf8(find);
            data->m_pszFindUtf8 = findUtf8.c_str();
            data->m_nFindUtf8Len = int32_t(findUtf8.size());
            if (!(nFlags & (ovFindReplaceCase | ovFindReplaceRegExp))) {
                upperUtf8 = ToUtf8(upper);
                data->m_pszFindUpperUtf8 = upperUtf8.c_str();
            }
        }
        data->m_pszReplaceUtf8 = replaceUtf8.c_str();
        data->m_nReplaceUtf8Len = int32_t(std::min<size_t>(replaceUtf8.size(), INT32_MAX));
        data->m_pNumRange = numRange ? pNumRange : nullptr;
        data->m_pFuzzyFind = pFuzzy;
        data->m_nKind = nOp;
        data->m_ptStart = ptStart;
        data->m_ptEnd = ptEnd;
        data->m_nFlags = nFlags;
        data->m_bBox = bBox ? 1 : 0;
        data->m_pExtractInfo = pExtract;
        if (pExtract)
            pExtract->SetSourceDoc(this);
        data->m_bNegative = bNegative ? 1 : 0;
        data->m_yProgress = top;
        data->m_nFirst = top;
        data->m_nWholeFirst = top;
        data->m_nEnd = bottom;
        data->m_ptRangeStart = ptRangeStart;
        data->m_ptRangeEnd = ptRangeEnd;
        data->m_bRangeInPoints = bRangeInPoints ? 1 : 0;
        // A cell range: its corners are (column, line) cells, and the passes work on the
        // cells of those columns.
        if (bRangeInPoints) {
            data->m_bColumns = 1;
            data->m_ptColFirst = ptRangeStart;
            data->m_ptColLast = ptRangeEnd;
        }
        data->m_bWholeDoc = wholeDoc ? 1 : 0;
        data->m_nExtraLines = nExtraLines;
        data->m_bFindFirst = bFindFirst ? 1 : 0;
        data->m_bCallerProgress = bCallerProgress ? 1 : 0;
        data->m_nCountBase = llBaseCount;
        data->m_bZoneMode = !bFindFirst && !multiLine ? 1 : 0;
        data->m_nFilterCount = nFilterCount;
        if (multiLine && (codes.nMatchMode == MATCH_TEXT_NOCASE || codes.nMatchMode == MATCH_TEXT_CASE)) {
            data->m_nExtraLines = SplitFindLines(find, pieces);
            data->m_pFindLines = &pieces;
            data->m_bMultiLine = 1;
            bool allEmpty = true;
            for (const CFindLinePiece& piece : pieces.m_aPieces)
                allEmpty = allEmpty && piece.m_nLen == 0;
            data->m_bAllPiecesEmpty = allEmpty ? 1 : 0;
            data->m_bEndsWithBreak = !pieces.m_aPieces.empty() && pieces.m_aPieces.back().m_nLen == 0 ? 1 : 0;
        }
        data->m_nMatchMode = codes.nMatchMode;
        data->m_nOperation = codes.nPass;
        data->m_bOneHitPerLine = codes.bOneHitPerLine;
        data->m_bRewrite = codes.bThreadHeaps;
        data->m_xBoxLeft = xLeft;
        data->m_xBoxRight = xRight;
        data->m_pRanges = &ranges;
        const bool lineMode = codes.nMatchMode == MATCH_SIMPLE_NOCASE || codes.nMatchMode == MATCH_SIMPLE_CASE;
        data->m_bReplaceHasLF = !(lineMode && wholeDoc) && strReplace.find(u'\n') != std::u16string::npos ? 1 : 0;
        data->m_bNeedTextDiff =
            NeedTextDiff(find.c_str(), data->m_nFindLen, strReplace.c_str(), data->m_nReplaceLen, nFlags) ? 1 : 0;
    };
    if (!ov::CallCatchNoMemory(prepare))
        return ov::E_OUTOFMEMORY;
    auto makeHeap = [&] { EnsureHeapReady(&heap); };
    if ((nFlags & (ovFindReplaceRegExp | FindCollectRecords)) && !ov::CallCatchNoMemory(makeHeap)) {
        OnMemoryLow();
        return ov::E_OUTOFMEMORY;
    }
    data->m_pHeap = &heap;
    CDocProgress* const progress = GetProgress();
    data->m_pProgress = progress;
    if (!bCallerProgress && progress)
        progress->Start(ProgressInterval, bottom - top, bFindFirst ? FindFirstMessage : ReplaceMessage, false);
    if (UsesTempFile()) {
        ReleasePendingLines();
        m_TempLineFile.SetCacheLimit(CTempFileStore::PassMaxBlocks(g_nMaxThread, g_nMaxMemoryFile));
    }

    // The column layout as the user saw it, before any line changes: a replace that fits
    // the columns to the new text records the widths in its step, so that Undo gives them
    // back with the text and Redo fits them again.
    std::optional<CColumnRangeStep> layout;
    auto takeLayout = [&] { layout.emplace(*this, 0, GetSepPosCount()); };
    if (IsReplaceOp(nOp) && g_HostSettings.m_bAdjustColumnAuto && (m_nCsvMode != 0 || m_pMarkdown))
        ov::CallCatchNoMemory(takeLayout);

    // The lines and undo records before the pass, to tell what a rewrite changed.
    const int64_t linesBefore = GetLineCount();
    const CHistoryMark undoBefore = m_UndoList.Mark();
    const uint64_t undoClearsBefore = m_UndoList.m_nClears;
    // One zone over the range (documents in memory, or files that fit one view).
    int64_t zoneFound = 0;
    int32_t zoneThreads = 0;
    ov::HRESULT status = 0;
    const auto pass = [&] {
        zoneFound = 0;
        zoneThreads = 0;
        if (withSels) {
            int64_t selLines = 0;
            zoneThreads = 1;
            status = ReplaceStringSelArray(*this, pRegex, data.get(), *pSels, &infos, &zoneFound, &selLines);
            count += zoneFound;
            lines += selLines;
        } else {
            status = ReplaceStringZone(pRegex, data.get(), &infos, &zoneFound, &zoneThreads);
            count += zoneFound;
            lines += data->m_nResultLines.load(std::memory_order_relaxed);
        }
    };
    pass();
    // A list collected only so that another pane could follow its spans, which the list would
    // then not tell (no history: its records keep no spans) or could keep only by asking to
    // go on without undo (more records than the list applies with undo), is dropped: the
    // in-place pass rewrites the lines with its own undo as in one pane, and the other pane's
    // points keep their indexes. Nothing has changed yet.
    if (collectToFollow && !ov::Failed(status) &&
        (GetEditState().m_bHistoryOff || int64_t(infos.size()) > ReplaceTuningOf(this).m_nUndoRecordLimit)) {
        std::vector<CReplaceInfo>().swap(infos);
        ranges.clear();
        count = 0;
        lines = 0;
        nFlags &= ~FindCollectRecords;
        if (!ov::CallCatchNoMemory(prepare))
            return ov::E_OUTOFMEMORY;
        data->m_pHeap = &heap;
        data->m_pProgress = progress;
        if (!bCallerProgress && progress)
            progress->Start(ProgressInterval, bottom - top, ReplaceMessage, false);
        pass();
    }
    if (pnThreads)
        *pnThreads = std::max(1, zoneThreads);
    if (UsesTempFile())
        ReleasePendingLines();

    if ((nFlags & FindCollectRecords) && IsReplaceOp(nOp)) {
        // Nothing is applied unless the collect completed.
        if (ov::Failed(status)) {
            infos.clear();
            count = 0;
            lines = 0;
        }
        const int64_t dropped = DropOverlapped(infos);
        count -= dropped;
        lines = std::max<int64_t>(0, lines - dropped);
        const CSaveBottomPos bottomPos(this, data->m_ptEnd);
        // The records as collected, for the selections to follow (copied before the list
        // is applied; out of memory, nothing is).
        std::vector<CReplaceInfo> collected;
        auto copyRecords = [&] { collected = infos; };
        if (withSels && !infos.empty() && !ov::CallCatchNoMemory(copyRecords)) {
            infos.clear();
            count = 0;
            lines = 0;
            status = ov::E_OUTOFMEMORY;
        }
        if (!infos.empty()) {
            GetEditState().m_bNewUndoGroup = true;
            int64_t applied = 0;
            // (The list tells the views each change it applied, or counts the change untold
            // itself: marking the document modified is part of that edit.)
            CSpannedEditScope spanned(*this);
            spanned.Told(true);
            const ov::HRESULT done =
                ActualReplace(&infos, progress, nFlags, bCallerProgress, nullptr, 0, false, &applied);
            // A list that stopped part-way (cancel, no memory) keeps what it applied, with
            // its undo: the document is modified and the count is what was replaced.
            if (applied > 0)
                SetModifiedFlag(true);
            if (ov::Failed(done)) {
                status = ReplaceStoppedStatus(done, applied);
                count = std::min(count, applied);
                lines = std::min(lines, applied);
            } else {
                status = ov::S_OK;
            }
            // The selections follow the text the records that were applied left: the list
            // is applied from its last record back, so those are its last ones.
            if (withSels && applied > 0) {
                if (size_t(applied) < collected.size())
                    collected.erase(collected.begin(), collected.end() - applied);
                MoveSelsAfterReplace(*pSels, collected);
            }
        }
        if (nFlags & ovFindReplaceSelOnly)
            data->m_ptEnd = bottomPos.GetPos();
    }

    ptEnd = data->m_ptEnd;
    if (bFindFirst && data->m_bFound.load(std::memory_order_acquire)) {
        count = 1;
        if (pptFoundStart)
            *pptFoundStart = data->m_ptFoundStart;
        if (pptFoundEnd)
            *pptFoundEnd = data->m_ptFoundEnd;
    }
    const bool found = count > 0 || lines > 0;
    // A rewrite whose matches all read as their replacement rewrote no line: the text, the
    // modified flag and the views stay as they were.
    const bool rewroteNothing = data->m_nOperation == ReplacePass::Rewrite && lines == 0;
    if (!(nFlags & FindCollectRecords) && found && !rewroteNothing && IsReplaceOp(nOp)) {
        const int64_t endLine = ptEnd.x == 0 && ptEnd.y == 0 ? -1 : ptEnd.y + 1;
        if (withSels)
            GetObserver()->OnLinesChanged(top, bottom);
        else
            GetObserver()->OnLinesChanged(ptStart.y, endLine);
        if (data->m_nOperation == ReplacePass::Rewrite || data->m_nOperation == ReplacePass::Cells) {
            GetObserver()->OnTextReplaced();
            // Lines rewritten in place: the numbering walk is left out where it would store
            // the numbers the lines hold, and the comment states are walked from the changed
            // lines on; otherwise both walks go over the whole document.
            const bool viewsStay = ViewLinesStayAfterRewrite(*this, linesBefore);
            if (viewsStay) {
                m_bViewLinesSet = true;
                OnRecalcStart();
                if (g_HostSettings.m_bShowOutline && !m_bNoOutlineRecalc)
                    ReCalcOutline();
            } else {
                SetViewLines(0, GetLogicalLines(), -1, false);
            }
            ReCalcPos(false, 0, -1, false);
            std::vector<int64_t> changed;
            if (!(viewsStay && ChangedLinesOfStep(*this, undoBefore, undoClearsBefore, changed) &&
                  ReCalcCommentLines(changed)))
                ReCalcComment();
            SetModifiedFlag(true);
        }
    }
    if (status == StatusNothing || status == ov::S_OK)
        status = found ? ov::S_OK : StatusNothing;
    if ((nFlags & ovFindBookmark) && found)
        GetObserver()->OnBookmarksChanged();
    // The filter's count of shown lines, recounted forward over the whole document once
    // (`ReCalcFilterSubForward`), whatever the pass's status: one stopped part-way hid
    // lines too.
    if ((nFlags & FindFilterPass) && nFilterCount != -1)
        ReCalcFilter(-1);
    if ((nFlags & ovFindExtract) && (nFlags & ovExFindInsertColumn) && lines > 0)
        SetModifiedFlag(true);
    if ((nFlags & ovFindSelectAll) && pSelOut) {
        pSelOut->clear();
        bool reserved = true;
        try {
            pSelOut->reserve(ranges.size());
        } catch (const std::bad_alloc&) {
            reserved = false;
        }
        if (!reserved) {
            if (!ov::Failed(status))
                status = ov::E_OUTOFMEMORY;
        } else {
            for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
                CSel* sel = new (std::nothrow) CSel{};
                if (!sel) {
                    status = ov::E_OUTOFMEMORY;
                    break;
                }
                sel->m_nStartLine = it->y;
                sel->m_nStartPos = it->xStart;
                sel->m_nEndLine = it->y;
                sel->m_nEndPos = it->xEnd;
                sel->m_nCaretLine = it->y;
                sel->m_nCaretPos = it->xEnd;
                sel->m_nExtra = -1;
                pSelOut->push_back(sel);
            }
        }
    }
    if (IsReplaceOp(nOp) && status == ov::S_OK && (g_HostSettings.m_bAdjustColumnAuto)) {
        if (m_nCsvMode != 0 && GetSVFromMode(m_nCsvMode))
            ValidateCsv(0, 0, -1, (g_HostSettings.m_bAdjustColumnVisible ? 0x27u : 0x23u) |
                                      (IsFilterApplied() ? 0x40u : 0u));
        else if (m_pMarkdown)
            ValidateCsv(0, 0, -1, 7);
        // Memory running out for the record leaves the widths fitted (Undo gives the text
        // back); a pass that recorded no step records no widths.
        auto recordLayout = [&] {
            if (layout && layout->Changed() && !m_UndoList.EndsAt(undoBefore))
                layout->Record();
        };
        ov::CallCatchNoMemory(recordLayout);
    }
    if (pllCount)
        *pllCount = count;
    if (plLines)
        *plLines = long(lines);
    return status;
}

ov::HRESULT CDocCore::InitRegexReplaceString(std::vector<CSel*>* sels, const std::u16string& find,
                                             const std::u16string& replace, CPointU start, CPointU& out,
                                             uint64_t flags, bool box, CExtractInfo* extract, uint8_t op,
                                             bool negative, int* threads, int64_t* count, long* lines,
                                             std::vector<CSel*>* selOut, long filterCount)
{
    if (count)
        *count = 0;
    if (lines)
        *lines = 0;
    // Points outside the document are refused before anything is made from them.
    if (!PointOnALine(*this, start) || !PointEndsARange(*this, out))
        return StatusBadArg;
    if (!CEngineFilterPassScope::Active())
        flags &= ~FindFilterPass;
    if (std::char_traits<char16_t>::length(find.c_str()) == 0 && !(flags & FindFilterPass))
        return StatusBadArg;
    const CAutoProgressScope autoProgress;
    // The find text up to a NUL prepared for the flags, the number range, the expression or
    // the fuzzy pattern; out of memory, nothing changed.
    std::u16string text, prepared;
    CNumRange range;
    const CNumRange* numRange = nullptr;
    std::unique_ptr<CRegex, CRegexDeleter> regex;
    CFuzzyFind fuzzy;
    const CFuzzyFind* pattern = nullptr;
    ov::HRESULT refused = 0;
    auto prepare = [&] {
        text.assign(find.c_str());
        prepared = text;
        PrepareFindString(prepared, flags, &replace);
        // The passes would search only the units before a U+0000 an escape gave: refused.
        if (HoldsNul(prepared)) {
            refused = StatusFindHoldsNul;
            return;
        }
        if (flags & ovExFindNumberRange) {
            const CNumberLocale locale = FrameNumberLocale();
            if (range.ParseStringChars(prepared.c_str(), locale.m_wchDec, locale.m_wchThousand, flags) == 0) {
                refused = StatusBadRange;
                return;
            }
            numRange = &range;
        }
        if (flags & ovFindReplaceRegExp) {
            regex.reset(NewRegexHost(flags, prepared.c_str(), nullptr, false));
            if (!regex) {
                refused = StatusBadRegex;
                return;
            }
        }
        if (flags & ovExFindFuzzy) {
            if (!g_HostFuzzy.SetFind(&fuzzy, text.data(), int64_t(text.size()), (flags & ovFindReplaceCase) != 0)) {
                refused = StatusBadFuzzy;
                return;
            }
            pattern = &fuzzy;
        }
    };
    if (!ov::CallCatchNoMemory(prepare))
        return ov::E_OUTOFMEMORY;
    if (refused != 0)
        return refused;
    if ((flags & FindMarkFound) && m_bFoundLines.load(std::memory_order_acquire)) {
        ResetFoundFlags(this, 0, -1);
        m_bFoundLines.store(0, std::memory_order_release);
    }
    // A plain find text with line breaks is found over as many lines.
    int32_t breaks = 0;
    if (!(flags & (ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy | ovFindReplaceEmbeddedNL))) {
        for (size_t i = 0; i < prepared.size(); ++i) {
            if (prepared[i] == u'\n' || (prepared[i] == u'\r' && (i + 1 >= prepared.size() || prepared[i + 1] != u'\n')))
                ++breaks;
        }
        breaks = int32_t(std::min<int64_t>(breaks, std::max<int64_t>(GetLineCount() - 1, 0)));
    }
    int64_t counted = 0;
    const ov::HRESULT status =
        ReplaceString(numRange, regex.get(), sels, prepared.c_str(), replace, start, out, flags, box, extract, op,
                      negative, threads, &counted, lines, selOut, false, CPointU{}, CPointU{}, false, breaks, false,
                      nullptr, nullptr, 0, filterCount, pattern);
    if (count)
        *count = counted;
    return status;
}
