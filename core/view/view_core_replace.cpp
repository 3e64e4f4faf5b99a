// Replace in the view: one replace step (the match under the selection or the next one
// replaced, the match after it selected), finding the match to replace, deleting the
// selection, and the batch replace of several find and replace pairs over the document,
// the selection, the selected cells or every selection, with the search range kept in
// step with the edits.

#include "core/view/view_core.h"

#include "core/document/colour/color_pos.h"
#include "core/document/edit/filtered_runs.h"
#include "core/document/find/regex_line_refusal.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/replace/filter_line_change.h"
#include "core/document/replace/replace_predicates.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/replace_too_long.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "core/search/find_string.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/multi/find_simple_item.h"
#include "core/search/num_range.h"
#include "core/view/caret_place.h"
#include "core/view/range_text.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int StatusNotFound = 1;
constexpr int StatusLastReplaced = 10;
constexpr int StatusFail = static_cast<int>(0x80004005u);
constexpr int StatusOutOfMemory = static_cast<int>(0x8007000Eu);
constexpr int StatusNoSelection = static_cast<int>(0xA0000012u);
constexpr int StatusOutsideRestrict = static_cast<int>(0xA0000019u);
constexpr int StatusBadRange = static_cast<int>(0xA0000039u);
constexpr int StatusBadRegex = static_cast<int>(0xA0000040u);
constexpr int StatusBadFuzzy = static_cast<int>(0xA0000043u);
constexpr uint16_t FindingMessage = 529;
constexpr unsigned NothingFoundMessage = 0x440;
constexpr uint32_t HexViewCodePage = 65540;
/// The caret hook's flags after a batch: scroll to it and keep the selection.
constexpr unsigned BatchCaretFlags = 0x41;
/// The marker step that ends a batch's undo step.
constexpr uint32_t BatchMarkerOp = 10;

const CPointU NoPoint{0, 0};
const CPointU NoCell{-1, -1};

bool IsNoPoint(CPointU p) { return p.x == 0 && p.y == 0; }

/// Exchanges two fields of possibly different widths (the view keeps some as bytes).
template <class T, class U>
void Exchange(T& a, U& b) noexcept
{
    const T saved = a;
    a = T(b);
    b = U(saved);
}

/// What a replace step may change of the view before it edits, to put back when it gives
/// up: the caret, the selection, the multi-selection and the search range. Taking it copies;
/// putting it back allocates nothing (memory may have run out by then): Swap exchanges the
/// saved state with the view's, so a second Swap gives both back.
class CViewSnapshot {
public:
    explicit CViewSnapshot(const CViewData& d)
        : m_caret(d.m_ptLogicalCaret), m_selStart(d.m_ptSelStart), m_selEnd(d.m_ptSelEnd),
          m_searchStart(d.m_ptSearchStart), m_searchEnd(d.m_ptSearchEnd), m_bSel(d.m_bSel), m_bBox(d.m_bBox),
          m_bLine(d.m_bLine), m_bWordSel(d.m_bWordSel), m_nSelMode(d.m_nSelMode), m_bSearchBox(d.m_bSearchBox),
          m_bSearchCells(d.m_bSearchCells), m_iCurSel(d.m_iCurSel), m_nRememberedX(d.m_nRememberedX)
    {
        if (d.m_pSelArray)
            m_pSels = std::make_unique<std::vector<CSel>>(*d.m_pSelArray);
        if (d.m_pSearchSelArray)
            m_pSearchSels = std::make_unique<std::vector<CSel>>(*d.m_pSearchSelArray);
    }
    /// withSearch false leaves the search range (and its selections) out of the exchange.
    void Swap(CViewData& d, bool withSearch = true) noexcept
    {
        Exchange(d.m_ptLogicalCaret, m_caret);
        Exchange(d.m_ptSelStart, m_selStart);
        Exchange(d.m_ptSelEnd, m_selEnd);
        Exchange(d.m_bSel, m_bSel);
        Exchange(d.m_bBox, m_bBox);
        Exchange(d.m_bLine, m_bLine);
        Exchange(d.m_bWordSel, m_bWordSel);
        Exchange(d.m_nSelMode, m_nSelMode);
        Exchange(d.m_iCurSel, m_iCurSel);
        Exchange(d.m_nRememberedX, m_nRememberedX);
        Put(d.m_pSelArray, m_pSels);
        if (!withSearch)
            return;
        Exchange(d.m_ptSearchStart, m_searchStart);
        Exchange(d.m_ptSearchEnd, m_searchEnd);
        Exchange(d.m_bSearchBox, m_bSearchBox);
        Exchange(d.m_bSearchCells, m_bSearchCells);
        Put(d.m_pSearchSelArray, m_pSearchSels);
    }

private:
    static void Put(std::vector<CSel>*& target, std::unique_ptr<std::vector<CSel>>& saved) noexcept
    {
        std::vector<CSel>* const now = target;
        target = saved.release();
        saved.reset(now);
    }

    CPointU m_caret, m_selStart, m_selEnd, m_searchStart, m_searchEnd;
    uint8_t m_bSel, m_bBox, m_bLine, m_bWordSel, m_nSelMode, m_bSearchBox, m_bSearchCells;
    int32_t m_iCurSel, m_nRememberedX;
    std::unique_ptr<std::vector<CSel>> m_pSels, m_pSearchSels;
};

/// Line feeds put into the replacement of a selection over display rows of the hexadecimal
/// view, where the rows break: the first at the end of the start's row, then one a row.
void BreakHexRows(std::u16string& text, int64_t startX, int64_t bytesPerRow)
{
    const int64_t stride = bytesPerRow * 3 + 1;
    if (stride <= 1)
        return;
    int64_t at = (bytesPerRow / 16) * 48 - startX;
    while (at < 0)
        at += stride;
    if (at >= int64_t(text.size()))
        return;
    // Built in one pass: a break before each position at, at + stride, ... of the result.
    std::u16string out;
    out.reserve(text.size() + size_t((int64_t(text.size()) - at) / (stride - 1)) + 1);
    size_t from = 0;
    for (; at < int64_t(out.size() + text.size() - from); at += stride) {
        const size_t take = size_t(at) - out.size();
        out.append(text, from, take);
        from += take;
        out += u'\n';
    }
    out.append(text, from, std::u16string::npos);
    text.swap(out);
}

/// The layout after a batch that replaced: when no line came or went and each line is its
/// own view line (no wrapping, no filter), only the changed lines [first, last] (or those of
/// the selections) are walked, for the comment states that may start there; else every
/// line is numbered again.
void LayOutAfterBatch(CDocCore& doc, int64_t linesBefore, int64_t first, int64_t last, const std::vector<CSel>* sels)
{
    if (!ViewLinesStayAfterRewrite(doc, linesBefore)) {
        doc.SetViewLines(0, doc.GetLogicalLines(), -1, false);
        return;
    }
    if (sels && !sels->empty()) {
        first = INT64_MAX;
        last = 0;
        for (const CSel& s : *sels) {
            first = std::min({first, s.m_nStartLine, s.m_nEndLine});
            last = std::max({last, s.m_nStartLine, s.m_nEndLine});
        }
    }
    const int64_t lines = doc.GetLogicalLines();
    first = std::clamp<int64_t>(std::min(first, last), 0, std::max<int64_t>(lines - 1, 0));
    last = std::clamp<int64_t>(std::max(first, last), first, std::max<int64_t>(lines - 1, 0));
    doc.SetViewLines(first, last - first + 1, -1, true);
}

}  // namespace

int CViewCore::DeleteSelLogicalCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    if (!SelInsideRestrict())
        return 0;
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, true);
    d.m_bSel = 0;
    d.m_bLine = 0;
    d.m_bWordSel = 0;
    d.m_nSelMode = 0;
    if (!g_HostSettings.m_bStickySelBox)
        d.m_bBox = 0;
    hooks.BeforeDeleteSel();
    CPointU at = top;
    const int status = m_pDoc->DeleteStringLogical(at, bottom, false, 0, false);
    d.m_ptLogicalCaret = top;
    return status;
}

int CViewCore::FindStringToReplaceCore(IViewCoreHooks& hooks, const char16_t* find, uint64_t flags,
                                       std::u16string& replaced, const char16_t* templ, const CNumRange* range,
                                       const CRegex* regex, int breaks, bool noRetry, bool notBol,
                                       CPointU rangeBegin, CPointU rangeEnd, bool box, std::vector<CSel>* sels,
                                       int* selIndex, const char16_t** ppMatch, int* pnMatchLen, int64_t progress,
                                       const CFuzzyFind* fuzzy)
{
    CViewData& d = *m_pData;
    if (!find || !*find)
        return StatusFail;
    if (!IsNoPoint(rangeEnd) && !PosLess(d.m_ptLogicalCaret, rangeEnd))
        return StatusNotFound;
    const uint8_t selMode = d.m_nSelMode;
    // A search range in cells is searched column by column: its own cells (the current
    // cell goes after each found match), else the cells selected now.
    CPointU cellTop = NoCell, cellBottom = NoCell;
    if ((flags & ovFindReplaceSelOnly) && m_pDoc->m_nCsvMode != 0 && d.m_bSearchCells && d.m_ptSearchStart.y != -1) {
        cellTop = d.m_ptSearchStart;
        cellBottom = d.m_ptSearchEnd;
    } else if ((flags & ovFindReplaceSelOnly) && InCellSelMode()) {
        GetCellTopBottom(cellTop, cellBottom);
    }
    const CPointU from = d.m_ptLogicalCaret;
    const CPointU selStart = d.m_ptSelStart, selEnd = d.m_ptSelEnd;
    // Inside selections the engine searches from the one that holds the start: a caret
    // at the end of one (after a match that ended it) goes on at the next one below.
    CPointU searchFrom = from;
    if (sels && !sels->empty()) {
        bool held = false;
        const CSel* next = nullptr;
        for (const CSel& s : *sels) {
            if (!PosLess(from, SelStart(s)) && PosLess(from, SelEnd(s)))
                held = true;
            else if (!PosLess(SelStart(s), from) && PosLess(SelStart(s), SelEnd(s)) &&
                     (!next || PosLess(SelStart(s), SelStart(*next))))
                next = &s;
        }
        if (!held && next)
            searchFrom = SelStart(*next);
    }
    // Bit 50 here only keeps the search range: the engine must not read it as marking
    // the lines it finds.
    const bool keepRange = (flags & FindKeepSearchRange) != 0;
    flags &= ~FindMarkFound;
    const auto run = [&](bool skip) {
        d.m_nSelMode = 0;
        if (!(flags & ovFindReplaceSelOnly) && !keepRange)
            hooks.SearchDeselect();
        CPointU foundStart = rangeBegin, foundEnd = rangeEnd;
        const int status = m_pDoc->FindStringLogicalInitRegexp(
            find, skip ? d.m_ptLogicalCaret : searchFrom, foundStart, foundEnd, skip, flags, replaced, templ, range, regex, breaks, notBol,
            box, sels, selIndex, ppMatch, pnMatchLen, cellTop, cellBottom, progress, fuzzy);
        d.m_bSeparateCrLf = 0;
        d.m_ptSelStart = foundStart;
        d.m_ptSelEnd = foundEnd;
        if (status != StatusNotFound && status >= 0) {
            d.m_bSeparateCrLf = (flags & FindSeparateLineEnds) ? 1 : 0;
            if (flags & ovFindSelectAll)
                InsertSel(MakeSel(foundStart, foundEnd, foundEnd), false);
            // An empty match is no selection: the caret stands at it.
            d.m_bSel = PosEqual(foundStart, foundEnd) ? 0 : 1;
            d.m_bBox = 0;
            d.m_ptLogicalCaret = foundEnd;
        }
        return status;
    };
    int status = run(false);
    if (!noRetry && status == 0 && PosEqual(d.m_ptSelStart, from) && PosEqual(d.m_ptSelEnd, from))
        status = run(true);  // an empty match at the caret: stepped over once
    d.m_nSelMode = selMode;
    if (status == StatusNotFound || status < 0) {
        // Without a match the selection keeps its ends (it may still be on).
        d.m_ptSelStart = selStart;
        d.m_ptSelEnd = selEnd;
    }
    return status;
}

int CViewCore::InitializeReplaceCore(IViewCoreHooks& hooks, const char16_t* find, uint64_t flags,
                                     std::u16string& replaced, const char16_t* templ, const CNumRange* range,
                                     const CRegex* regex, int breaks, int& selIndex, const CFuzzyFind* fuzzy)
{
    CViewData& d = *m_pData;
    if (d.m_bSel) {
        // A replacement that cannot be built (memory running out among it) is no match to
        // replace: the template must never go in as it stands.
        int same = 0;
        auto compare = [&] { same = SameAsSelected(range, const_cast<CRegex*>(regex), find, flags, replaced, templ, false); };
        if (!ov::CallCatchNoMemory(compare))
            same = StatusOutOfMemory;
        if (same < 0)
            return same == -1 ? StatusFail : same;
        if (same > 0)
            return 0;
    }
    CPointU begin = NoPoint, end = NoPoint;
    bool box = false;
    std::vector<CSel>* sels = nullptr;
    if ((flags & ovFindReplaceSelOnly) && d.m_ptSearchStart.y != -1) {
        if (d.m_bSearchCells) {
            begin = m_pDoc->CellToLogical(d.m_ptSearchStart, nullptr);
            int32_t endX = 0;
            end = {0, m_pDoc->CellToLogical(d.m_ptSearchEnd, &endX).y};
            end.x = endX;
        } else {
            begin = d.m_ptSearchStart;
            end = d.m_ptSearchEnd;
        }
        box = d.m_bSearchBox != 0;
        sels = d.m_pSearchSelArray;
    }
    return FindStringToReplaceCore(hooks, find, flags, replaced, templ, range, regex, breaks, true, false, begin, end,
                                   box, sels, &selIndex, nullptr, nullptr, 0, fuzzy);
}

namespace {

/// The longest line [top, end) of doc becomes when insert takes its place (CR, LF and CR LF
/// each end a line of insert).
int64_t LongestLineAfter(CDocCore& doc, CPointU top, CPointU end, const std::u16string& insert)
{
    const int64_t prefix = top.x;
    const int64_t suffix = std::max<int64_t>(0, doc.GetLineLength(end.y, false) - end.x);
    int64_t longest = 0, piece = prefix;
    for (size_t i = 0; i < insert.size(); ++i) {
        if (insert[i] != u'\r' && insert[i] != u'\n') {
            ++piece;
            continue;
        }
        if (insert[i] == u'\r' && i + 1 < insert.size() && insert[i + 1] == u'\n')
            ++i;
        longest = std::max(longest, piece);
        piece = 0;
    }
    return std::max(longest, piece + suffix);
}

/// The kind of line end the breaks of a converting insertion at line top take once the
/// match [top, end] is deleted: that of the line the match ends in, read as that line's
/// break reads (the last line's as the line's before it, else the document's default).
/// A deletion over lines first makes the first line's end the document's default.
uint8_t BreakAfterDeletion(CDocCore& doc, int64_t top, int64_t end)
{
    if (end + 1 < doc.GetLineCount())
        return doc.RecordAt(end)->GetLineEnd();
    const uint8_t before = top >= 1 ? doc.RecordAt(top - 1)->GetLineEnd() : LineEndNone;
    if (before != LineEndNone)
        return before;
    // (A first line without an end answers no kind: the caller counts that as a change.)
    return end > top ? doc.RecordAt(0)->GetLineEnd() : uint8_t(doc.m_byDefReturnType & LINE_END_MASK);
}

/// Whether inserting insert in place of the match [top, end] puts back matchText itself.
/// Without converting, the text goes in as it is; converting, every break takes the kind
/// BreakAfterDeletion tells.
bool InsertsTheText(CDocCore& doc, const std::u16string& insert, const std::u16string& matchText, CPointU top,
                    CPointU end, bool convertBreaks)
{
    if (!convertBreaks || insert.find_first_of(u"\r\n") == std::u16string::npos)
        return insert == matchText;
    const uint8_t kind = BreakAfterDeletion(doc, top.y, end.y);
    static constexpr std::u16string_view Breaks[3] = {u"\r\n", u"\r", u"\n"};
    if (kind >= 3)
        return false;
    const std::u16string_view brk = Breaks[kind];
    size_t at = 0;
    for (size_t i = 0; i < insert.size(); ++i) {
        if (insert[i] != u'\r' && insert[i] != u'\n') {
            if (at >= matchText.size() || matchText[at++] != insert[i])
                return false;
            continue;
        }
        if (insert[i] == u'\r' && i + 1 < insert.size() && insert[i + 1] == u'\n')
            ++i;
        if (matchText.compare(at, brk.size(), brk) != 0)
            return false;
        at += brk.size();
    }
    return at == matchText.size();
}

}  // namespace

/// A find and its replacement made ready for one replace step (PrepareReplaceStep).
struct CReplaceStep {
    std::u16string text;         // the find as the engine searches it
    std::u16string replacement;  // the template, its escapes read for a plain find
    uint64_t stepFlags = 0;
    CRegex* regex = nullptr;  // kept by the view for the next step of the same find
    std::optional<CNumRange> range;
    std::optional<CFuzzyFind> fuzzy;  // made only for a fuzzy find

    /// An expression or a range expands the template per match; plain text puts it in as
    /// it is (null).
    const char16_t* EngineTemplate() const { return regex || range ? replacement.c_str() : nullptr; }
};

int CViewCore::PrepareReplaceStep(IViewCoreHooks& hooks, const char16_t* find, const char16_t* templ,
                                  uint64_t flags, CReplaceStep& step)
{
    step.stepFlags = flags | ovFindNext;
    step.text = find ? find : u"";
    step.replacement = templ ? templ : u"";
    PrepareFindString(step.text, step.stepFlags, &step.replacement);
    if (step.text.empty())
        return StatusFail;
    // The engine would search only the units before a U+0000 an escape gave: refused.
    if (HoldsNul(step.text))
        return StatusFindHoldsNul;
    if ((flags & ovFindReplaceEscSeq) && !(step.stepFlags & (ovFindReplaceRegExp | ovExFindNumberRange)))
        step.replacement = UnescapeString(step.replacement.c_str(), (step.stepFlags & FindSeparateLineEnds) != 0);
    // The match kind: a number range, an expression or a fuzzy pattern, else plain text.
    if (step.stepFlags & ovExFindNumberRange) {
        const CNumberLocale locale = m_pDoc->FrameNumberLocale();
        step.range.emplace();
        if (step.range->ParseStringChars(step.text.c_str(), locale.m_wchDec, locale.m_wchThousand, step.stepFlags) ==
            0)
            return StatusBadRange;
    } else if (step.stepFlags & ovFindReplaceRegExp) {
        step.regex = m_replaceRegex.Get(hooks, step.text, step.stepFlags, find);
        if (!step.regex)
            return StatusFail;
    } else if (step.stepFlags & ovExFindFuzzy) {
        step.fuzzy.emplace();
        if (!g_HostFuzzy.SetFind(&*step.fuzzy, step.text.data(), int64_t(step.text.size()),
                                 (step.stepFlags & ovFindReplaceCase) != 0))
            return StatusBadFuzzy;
    }
    return 0;
}

int CViewCore::SelectionIsMatchCore(IViewCoreHooks& hooks, const char16_t* find, const char16_t* templ,
                                    uint64_t flags)
{
    if (!m_pData->m_bSel)
        return 0;
    int same = 0;
    auto body = [&] {
        CReplaceStep step;
        const int prepared = PrepareReplaceStep(hooks, find, templ, flags, step);
        // An empty find, or one a U+0000 an escape gave would cut short, matches nothing here.
        if (step.text.empty() || prepared == StatusFindHoldsNul)
            return;
        if (prepared != 0) {
            same = prepared == StatusFail && (step.stepFlags & ovFindReplaceRegExp) ? StatusBadRegex : prepared;
            return;
        }
        std::u16string replaced = step.replacement;
        same = SameAsSelected(step.range ? &*step.range : nullptr, step.regex, step.text.c_str(), step.stepFlags,
                              replaced, step.EngineTemplate(), false);
        // A comparison that could not be made is told by its cause (memory, the file
        // changed on disk); one without a status of its own is a failure.
        if (same == -1)
            same = StatusFail;
    };
    if (!ov::CallCatchNoMemory(body))
        return StatusOutOfMemory;
    return same;
}

namespace {

/// A stream selection that starts on a line the filter (or the Markdown view) hides keeps
/// its shown part, from the first line shown in it to the text end of the last one when it
/// ends on a hidden line too; one that holds nothing shown goes, the caret on the next line
/// shown after it. True when it changed.
bool TrimSelectionToShownLines(CViewData& d, CDocCore& doc)
{
    if (!d.m_bSel || d.m_bBox || d.m_pSelArray || !doc.MayHideLines())
        return false;
    const bool ordered = d.m_ptSelStart.y < d.m_ptSelEnd.y ||
                         (d.m_ptSelStart.y == d.m_ptSelEnd.y && d.m_ptSelStart.x <= d.m_ptSelEnd.x);
    const CPointU top = ordered ? d.m_ptSelStart : d.m_ptSelEnd;
    const CPointU bottom = ordered ? d.m_ptSelEnd : d.m_ptSelStart;
    if (top.y < 0 || top.y >= doc.GetLineCount() || !doc.IsHiddenLine(top.y))
        return false;
    int64_t shown = top.y;
    while (shown <= bottom.y && shown < doc.GetLineCount() && doc.IsHiddenLine(shown))
        ++shown;
    d.m_bLine = 0;
    d.m_bWordSel = 0;
    d.m_nSelMode = 0;
    if (shown > bottom.y || (shown == bottom.y && bottom.x == 0)) {
        d.m_bSel = 0;
        d.m_ptSelStart = d.m_ptSelEnd = bottom;
        d.m_ptLogicalCaret = ov::OffFilterHiddenLine(doc, bottom);
        return true;
    }
    // An end on a hidden line too comes back to the text end of the last shown line.
    CPointU end = bottom;
    if (end.y < doc.GetLineCount() && doc.IsHiddenLine(end.y)) {
        int64_t y = end.y - 1;
        while (y > shown && doc.IsHiddenLine(y))
            --y;
        end = CPointU{doc.GetLineLength(y, true), y};
    }
    d.m_ptSelStart = CPointU{0, shown};
    d.m_ptSelEnd = end;
    d.m_ptLogicalCaret = end;
    return true;
}

}  // namespace

int CViewCore::ReplaceSelCore(IViewCoreHooks& hooks, const char16_t* find, const char16_t* templ, uint64_t flags)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    // Memory running out anywhere in the step ends it with 0x8007000E: before the edit with
    // the view as the step found it, after the replacement went in with the caret after it.
    std::optional<CViewSnapshot> before;
    bool viewSaved = false;  // `before` holds the view the step began from
    bool replacedIn = false;
    CPointU after = NoPoint;
    int result = StatusOutOfMemory;
    const auto body = [&]() -> int {
        const uint64_t callerFlags = flags;
        CReplaceStep step;
        if (const int prepared = PrepareReplaceStep(hooks, find, templ, flags, step); prepared != 0)
            return prepared;
        const uint64_t stepFlags = step.stepFlags;
        const std::u16string& text = step.text;
        const std::u16string& replacement = step.replacement;
        const int breaks = int(doc.CountNLForSearch(text.c_str(), stepFlags));
        if (CDocProgress* progress = doc.GetProgress())
            progress->Start(int(std::max<int64_t>(200, 1000 / (int64_t(breaks) + 1))), doc.GetLogicalLines(),
                            FindingMessage, false);
        CRegex* const regex = step.regex;
        const CFuzzyFind* const pFuzzy = step.fuzzy ? &*step.fuzzy : nullptr;
        const CNumRange* const pRange = step.range ? &*step.range : nullptr;
        const char16_t* const engineTemplate = step.EngineTemplate();
        const bool expands = engineTemplate != nullptr;
        // Everything the rest of the step allocates before it edits is made here.
        std::u16string replaced = replacement;
        std::u16string insert;
        std::u16string nextReplaced;

        const bool inRange = (stepFlags & ovFindReplaceSelOnly) != 0;
        before.emplace(d);
        viewSaved = true;
        // A selection that starts on a line the filter hides is no match the step may
        // replace (the hidden text would change unseen): it keeps its shown part, from the
        // first line shown in it, and the step goes on from there (replacing it when that is
        // the match, else the next match shown); one that holds nothing shown gives way to
        // the caret on the next line shown after it. Undo gives the selection back as the
        // step found it, and so does a refusal.
        const bool trimmed = TrimSelectionToShownLines(d, doc);
        const auto refuse = [&](int status) {
            if (trimmed)
                before->Swap(d);
            viewSaved = false;
            return status;
        };
        if (inRange) {
            const bool currentCell = InCellSelMode() && d.m_ptCell.y >= 0 && !d.m_bCellEdit;
            if (!currentCell && !d.m_bSel)
                return refuse(StatusNoSelection);
            CPointU top, bottom;
            GetLogicalSelTopBottom(top, bottom, true);
            if (CopySelToSearchSel()) {
                d.m_ptLogicalCaret = top;
                hooks.EditDeselect();
            }
        } else {
            hooks.SearchDeselect();
        }
        d.m_nSelMode = 0;
        SetFindHiliteString(&doc, text, stepFlags);

        int selIndex = -1;
        const bool haveRange = inRange && d.m_ptSearchStart.y != -1;
        std::vector<CSel>* const sels = haveRange ? d.m_pSearchSelArray : nullptr;
        int status = InitializeReplaceCore(hooks, text.c_str(), stepFlags, replaced, engineTemplate, pRange, regex,
                                           breaks, selIndex, pFuzzy);
        const auto report = [&](int outcome) {
            if ((outcome == StatusNotFound || outcome == StatusLastReplaced) &&
                !(callerFlags & (ovFindReplaceQuiet | FindFlagIncremental)))
                hooks.ShowMessage(find, NothingFoundMessage);
            return outcome;
        };
        if (status == StatusNotFound) {
            // Nothing found: a selection trimmed to its shown part comes back as the step
            // found it.
            if (trimmed)
                before->Swap(d);
            viewSaved = false;
            return report(StatusNotFound);
        }
        if (status != 0) {
            before->Swap(d);  // the view as the step found it
            viewSaved = false;
            return status;
        }
        insert = expands ? replaced : replacement;

        // The match: the selection, or the empty match at the caret.
        CPointU matchTop = d.m_ptLogicalCaret, matchEnd = d.m_ptLogicalCaret;
        if (d.m_bSel)
            GetLogicalSelTopBottom(matchTop, matchEnd, true);
        if (sels && (selIndex < 0 || selIndex >= int(sels->size()))) {
            selIndex = -1;
            for (size_t i = 0; i < sels->size() && selIndex < 0; ++i)
                if (!PosLess(matchTop, SelStart((*sels)[i])) && !PosLess(SelEnd((*sels)[i]), matchEnd))
                    selIndex = int(i);
        }
        if (d.m_bSel && !SelInsideRestrict())
            return refuse(StatusOutsideRestrict);  // the match stays selected; nothing goes in beside it
        // The match's own text, put back when the history cannot take the deletion back.
        const std::u16string matchText =
            d.m_bSel ? doc.GetSelCStringLogical(matchTop, matchEnd, 0, 0, false, false) : std::u16string();
        if (d.m_bSel && matchText.empty() && !PosEqual(matchTop, matchEnd))
            return StatusOutOfMemory;
        // While the filter hides lines the deletion takes each run of shown lines apart: what
        // goes back is those runs, each at its own place (top first, the runs below then
        // keep theirs), never the joined text around a hidden line.
        std::vector<std::pair<CPointU, std::u16string>> shownRuns;
        if (d.m_bSel && doc.IsFilterApplied() && matchTop.y != matchEnd.y) {
            bool read = true;
            auto collect = [&] {
                CPointU from = matchTop, to = matchEnd;
                if (!doc.FilterTopBottom(from, to))
                    return;
                ov::ForEachShownRun(doc, from, to, [&](CPointU runFrom, CPointU runTo) {
                    std::u16string text;
                    read = ov::ReadRange(doc, runFrom, runTo, text) == 0;
                    if (read && !text.empty())
                        shownRuns.emplace_back(runFrom, std::move(text));
                    return read;
                });
                std::reverse(shownRuns.begin(), shownRuns.end());
            };
            if (!ov::CallCatchNoMemory(collect) || !read)
                return StatusOutOfMemory;
        }
        if (d.m_bSel && doc.m_nCodePage == HexViewCodePage && d.m_ptSelStart.y < d.m_ptSelEnd.y)
            BreakHexRows(insert, d.m_ptSelStart.x, doc.m_nHexBytesPerLine);
        // A replacement that would make a line longer than a line may be is refused as
        // Replace All refuses it, before anything changes.
        if (LongestLineAfter(doc, matchTop, matchEnd, insert) > ReplaceTuningOf(&doc).m_nMaxLineLength) {
            before->Swap(d);  // the view as the step found it
            viewSaved = false;
            return int(ov::E_REPLACE_LINE_TOO_LONG);
        }

        // A match replaced by its own text (line ends too) changes nothing: the step goes on
        // after the match, and neither the history nor the document's flags hear of it.
        const bool keepLineEnds = !(stepFlags & ovExFindSeparateCRLF);
        const bool sameText = d.m_bSel && InsertsTheText(doc, insert, matchText, matchTop, matchEnd, keepLineEnds);
        // Under the filter limit the lines stay as they are: a match over a line end, or a
        // replacement holding one, is refused with the match still selected.
        if (!sameText && hooks.IsFilterEditLimited() &&
            ((d.m_bSel && matchTop.y != matchEnd.y) || insert.find_first_of(u"\r\n") != std::u16string::npos))
            return refuse(int(ov::E_FILTER_LIMITS_LINES));

        // One undo step: the selection, the deletion of the match and the replacement.
        CHistoryCheckpoint checkpoint(doc);
        const uint64_t undoClears = doc.m_UndoList.m_nClears;
        doc.GetEditState().m_bNewUndoGroup = true;
        // Undo gives back the view the step began from (the search range aside).
        before->Swap(d, false);
        auto note = [&] { SaveHistorySel(0); };
        const bool noted = ov::CallCatchNoMemory(note);
        before->Swap(d, false);
        if (!noted) {
            checkpoint.Restore();
            return StatusOutOfMemory;
        }
        viewSaved = false;  // from here on the step puts the match back itself
        const CHistoryMark recorded = doc.m_UndoList.Mark();
        CHistoryMark afterDelete = recorded;
        bool deleted = false, deletionRecorded = false;
        // The lengths around the match before and after the deletion: a deletion that fails
        // may still have taken the text out, and an undo that ran may not have put it back.
        const int64_t linesBefore = doc.GetLineCount();
        const int64_t lengthBefore = doc.GetLineLength(matchTop.y, false);
        int64_t linesCut = linesBefore, lengthCut = lengthBefore;
        const auto lengthsAre = [&](int64_t lines, int64_t length) {
            return doc.GetLineCount() == lines && doc.GetLineLength(matchTop.y, false) == length;
        };
        const auto giveUp = [&](int failure) {
            // The document's undo takes back what the step recorded while its undo list
            // still holds the deletion; the history, the match and its selection are then
            // as they were.
            const bool held = doc.m_UndoList.m_nClears == undoClears &&
                              doc.m_UndoList.IndexOf(afterDelete) != CHistoryList::Gone && (!deleted || deletionRecorded);
            bool back = held;
            if (held) {
                auto undo = [&] {
                    bool undone = true;
                    while (undone && doc.m_UndoList.HoldsRecordsAfter(recorded)) {
                        CPointU caret, selStart, selEnd;
                        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false,
                             cell = false;
                        std::vector<CSel>* restored = nullptr;
                        undone = doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, restored, false, f29, false,
                                              refresh, f30, f31, cell);
                        delete restored;
                    }
                };
                back = ov::CallCatchNoMemory(undo) && !doc.m_UndoList.HoldsRecordsAfter(recorded);
            }
            back = back && (!deleted || lengthsAre(linesBefore, lengthBefore));
            checkpoint.Restore();
            if (deleted && !back && lengthsAre(linesCut, lengthCut)) {
                // The history no longer holds the deletion: the match's text goes back in
                // unrecorded, and the document says it changed.
                CEditState& state = doc.GetEditState();
                const bool historyOff = state.m_bHistoryOff;
                state.m_bHistoryOff = true;
                const auto putBack = [&](CPointU at, const std::u16string& text) {
                    CDocCore::CInsertOptions options;
                    options.m_pEnd = text.data() + text.size();
                    return doc.InsertStringLogical(at, text.c_str(), false, true, false, 0, 0, options) >= 0;
                };
                auto restore = [&] {
                    if (shownRuns.empty()) {
                        putBack(matchTop, matchText);
                        return;
                    }
                    for (const auto& [at, text] : shownRuns)
                        if (!putBack(at, text))
                            return;
                };
                ov::CallCatchNoMemory(restore);
                state.m_bHistoryOff = historyOff;
            }
            if (deleted && !back)
                doc.SetModifiedFlag(true);
            before->Swap(d);  // the view as the step found it
            hooks.InvalidateText();
            return failure;
        };

        if (sameText) {
            d.m_bSel = 0;
            d.m_bLine = 0;
            d.m_bWordSel = 0;
            if (!g_HostSettings.m_bStickySelBox)
                d.m_bBox = 0;
            doc.EditDeselectAll(true);
            d.m_ptLogicalCaret = matchEnd;
        } else if (d.m_bSel) {
            int removed = StatusOutOfMemory;
            auto cut = [&] { removed = DeleteSelLogicalCore(hooks); };
            if (!ov::CallCatchNoMemory(cut))
                removed = StatusOutOfMemory;
            afterDelete = doc.m_UndoList.Mark();
            deletionRecorded = doc.m_UndoList.HoldsRecordsAfter(recorded);
            deleted = !lengthsAre(linesBefore, lengthBefore);
            linesCut = doc.GetLineCount();
            lengthCut = doc.GetLineLength(matchTop.y, false);
            if (removed < 0)
                return giveUp(removed);
        }
        // The deletion may have left the caret on a line the filter hides (the shown lines
        // it stood on went): the replacement goes in where typing would, on a shown line.
        CPointU caret = ov::OffFilterHiddenLine(doc, d.m_ptLogicalCaret);
        // Where the text goes in and that line's length before: a failed insertion is
        // measured and taken out there.
        const CPointU at = caret;
        const int64_t lengthAt = doc.GetLineLength(at.y, false);
        ov::HRESULT inserted = 0;
        auto put = [&] {
            if (sameText)
                return;
            doc.EditDeselectAll(true);
            if (m_tuning.m_pfnBeforeReplaceInsert)
                inserted = m_tuning.m_pfnBeforeReplaceInsert();
            if (inserted < 0)
                return;
            CDocCore::CInsertOptions options;
            options.m_pEnd = insert.data() + insert.size();
            inserted = doc.InsertStringLogical(caret, insert.c_str(), false, keepLineEnds, false, 0, 0, options);
        };
        if (!ov::CallCatchNoMemory(put))
            inserted = StatusOutOfMemory;
        if (inserted < 0) {
            // An insertion that failed after its text went in, unrecorded (a view told of the
            // edit ran out of memory): that text goes out again, unrecorded too.
            const int64_t rows = std::count(insert.begin(), insert.end(), u'\n');
            const size_t lastRow = insert.rfind(u'\n');
            const bool wentIn = rows == 0 ? doc.GetLineCount() == linesCut &&
                                                doc.GetLineLength(at.y, false) == lengthAt + int64_t(insert.size())
                                          : doc.GetLineCount() == linesCut + rows;
            if (!insert.empty() && wentIn && doc.m_UndoList.EndsAt(afterDelete)) {
                const int64_t endX = rows == 0 ? at.x + int64_t(insert.size()) : int64_t(insert.size() - lastRow - 1);
                CEditState& state = doc.GetEditState();
                const bool historyOff = state.m_bHistoryOff;
                state.m_bHistoryOff = true;
                auto takeOut = [&] {
                    CPointU from = at;
                    doc.DeleteStringLogical(from, {endX, at.y + rows}, false, 0, false);
                };
                ov::CallCatchNoMemory(takeOut);
                state.m_bHistoryOff = historyOff;
            }
            return giveUp(inserted);
        }
        if (doc.m_UndoList.EndsAt(recorded) && doc.m_UndoList.m_nClears == undoClears)
            checkpoint.Restore();  // nothing changed (an empty match replaced by nothing)
        else
            checkpoint.Commit();
        replacedIn = true;
        after = caret;
        hooks.SetLogicalCaret(caret, false);
        doc.EnsureOutlineVisible(caret);
        d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);

        // The search range follows the edit: what stood after the match moved by dx on its
        // line and by dy lines.
        const int64_t dx = caret.x - matchEnd.x, dy = caret.y - matchEnd.y;
        if (haveRange) {
            if (!d.m_bSearchCells && d.m_ptSearchEnd.y == matchEnd.y)
                d.m_ptSearchEnd.x += dx;
            d.m_ptSearchEnd.y += dy;
            if (sels && selIndex >= 0 && selIndex < int(sels->size())) {
                CSel& sel = (*sels)[size_t(selIndex)];
                const CPointU oldEnd = SelEnd(sel);
                if (sel.m_nEndLine == matchEnd.y)
                    sel.m_nEndPos = int32_t(sel.m_nEndPos + dx);
                sel.m_nEndLine += dy;
                sel.m_nCaretPos = sel.m_nEndPos;
                sel.m_nCaretLine = sel.m_nEndLine;
                AdjustAfterReplaceSel(*sels, &sel, oldEnd);
            }
        }

        // The next match, inside the range that followed the edit.
        CPointU begin = NoPoint, end = NoPoint;
        bool box = false;
        if (haveRange) {
            if (d.m_bSearchCells) {
                // The cells are looked up in the text as it is now.
                begin = doc.CellToLogical(d.m_ptSearchStart, nullptr);
                int32_t endX = 0;
                end = {0, doc.CellToLogical(d.m_ptSearchEnd, &endX).y};
                end.x = endX;
            } else {
                begin = d.m_ptSearchStart;
                end = d.m_ptSearchEnd;
            }
            box = d.m_bSearchBox != 0;
        }
        // The next match's replacement is built when it is replaced (from the selection then):
        // none is built now.
        int nextIndex = -1;
        status = FindStringToReplaceCore(hooks, text.c_str(), stepFlags, nextReplaced, nullptr, pRange, regex,
                                         breaks, false, false, begin, end, box, sels, &nextIndex, nullptr, nullptr, 0,
                                         pFuzzy);
        if (status == 0) {
            hooks.SetLogicalCaret(d.m_ptLogicalCaret, false);
            doc.EnsureOutlineVisible(d.m_ptLogicalCaret);
            d.m_nRememberedX = int32_t(d.m_ptViewCaret.x);
            hooks.ResetCurrentCell();
            hooks.InvalidateText();
            return 0;
        }
        // No further match: the caret stays after the replacement, nothing selected.
        d.m_ptLogicalCaret = caret;
        d.m_ptSelStart = d.m_ptSelEnd = caret;
        hooks.InvalidateText();
        if (status == StatusNotFound)
            return report(StatusLastReplaced);
        return status;
    };
    auto run = [&] { result = body(); };
    if (!ov::CallCatchNoMemory(run))
        result = StatusOutOfMemory;
    if (result < 0 && viewSaved && before) {
        before->Swap(d);  // the view as the step found it
        hooks.InvalidateText();
    } else if (result == StatusOutOfMemory && replacedIn) {
        // The replacement stands; finding the next match ran out of memory.
        d.m_bSel = 0;
        d.m_ptLogicalCaret = after;
        d.m_ptSelStart = d.m_ptSelEnd = after;
        hooks.InvalidateText();
    }
    return result;
}

int CViewCore::ReplaceDocMFSelCore(const std::vector<CReplaceSimple>* lists, uint64_t flags, int64_t& count,
                                   int32_t& threads, uint64_t& reserved, CPointU top, CPointU& bottom, CPointU cellTop,
                                   CPointU cellBottom, const std::vector<CReplaceItem>* regexItems,
                                   const std::vector<CReplaceItem>* rangeItems, bool checked) const
{
    CDocCore& doc = *m_pDoc;
    int64_t first = top.y, end = bottom.y;
    const auto lines = [&](int64_t from, int64_t to) {
        if (from >= to)
            return 0;
        return int(doc.ReplaceDocMF2(lists, flags, count, reserved, threads, from, to, NoCell, NoCell, nullptr,
                                     regexItems, rangeItems));
    };
    // One part of a line: the selection's end follows what was replaced in it.
    const auto part = [&](CPointU from, CPointU& to) {
        std::vector<CSel> one{MakeSel(from, to, to)};
        const int status = int(doc.ReplaceDocMF2(lists, flags, count, reserved, threads, 0, 0, NoCell, NoCell, &one,
                                                 regexItems, rangeItems));
        to = SelEnd(one.front());
        return status;
    };
    if (!(flags & ovFindReplaceSelOnly))
        return lines(first, end);
    if (cellTop.y != -1) {
        const int64_t linesBefore = doc.GetLineCount();
        const int status = int(doc.ReplaceDocMF2(lists, flags, count, reserved, threads, first, cellBottom.y + 1,
                                                 cellTop, cellBottom, nullptr, regexItems, rangeItems));
        // Line breaks the replacements made moved the bottom line down.
        bottom = doc.CellToLogical({cellBottom.x + 1, cellBottom.y + doc.GetLineCount() - linesBefore}, nullptr);
        return status;
    }
    // All or nothing: the parts below change lines one after another, so a line the batch
    // cannot search refuses the whole selection first. The lines are those holding a unit of
    // it: one ending at column 0 holds nothing of its last line, one starting at a line's
    // end only that line's break, and such a start line refused alone is left out (only an
    // empty match could lie there).
    int64_t heldFirst = 0, heldEnd = 0;
    ov::LinesHoldingStream(doc, top.x, top.y, bottom.x, bottom.y, heldFirst, heldEnd);
    if (!checked) {
        if (const ov::HRESULT refused = doc.RefuseMultiLinesTooLong(regexItems, heldFirst, heldEnd); refused != 0)
            return int(refused);
    }
    const bool bareStart = top.y < bottom.y && heldFirst > top.y;
    const CPointU selTop = top;
    if (bareStart) {
        const ov::HRESULT alone = doc.RefuseMultiLinesTooLong(regexItems, top.y, top.y + 1);
        if (alone != 0 && alone != ov::E_REGEX_LINE_TOO_LONG)
            return int(alone);
        if (alone == ov::E_REGEX_LINE_TOO_LONG) {
            top = {0, top.y + 1};
            first = top.y;
            // Nothing is left once that line is out (the selection ended at column 0 below it).
            if (top.y == bottom.y && top.x == bottom.x) {
                m_pData->m_ptSelStart = selTop;
                return 0;
            }
        }
    }
    int status = 0;
    if (top.y == bottom.y) {
        status = part(top, bottom);
    } else {
        if (top.x != 0) {
            // A replacement with line breaks moves the lines below.
            const int64_t linesBefore = doc.GetLineCount();
            CPointU lineEnd{doc.GetLineLength(top.y, false), top.y};
            status = part(top, lineEnd);
            if (status < 0)
                return status;
            const int64_t moved = doc.GetLineCount() - linesBefore;
            bottom.y += moved;
            end += moved;
            first = lineEnd.y + 1;
        }
        if (bottom.x != 0) {
            status = part({0, bottom.y}, bottom);
            if (status < 0)
                return status;
            end = std::min(end, bottom.y);
        }
        if (first < end) {
            // Line breaks the replacements made in the lines between move the end line down.
            const int64_t linesBefore = doc.GetLineCount();
            status = lines(first, end);
            bottom.y += doc.GetLineCount() - linesBefore;
        }
    }
    m_pData->m_ptSelStart = selTop;
    return status;
}

int CViewCore::ReplaceDocMFCore(IViewCoreHooks& hooks, const std::vector<CReplaceSimple>* lists, uint64_t flags,
                                int64_t& count, uint64_t& reserved, int32_t& threads,
                                const std::vector<CReplaceItem>* regexItems,
                                const std::vector<CReplaceItem>* rangeItems)
{
    CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    CEditState& state = doc.GetEditState();
    const int64_t countBefore = count;
    // A box made one selection a row comes back whole when nothing was replaced.
    std::optional<CBoxShape> box;
    // Memory running out outside the engine ends the batch with 0x8007000E; what it
    // replaced by then stands, recorded, with the document marked changed.
    const auto body = [&]() -> int {
        const bool inSelection = (flags & ovFindReplaceSelOnly) != 0;
        const int64_t linesBefore = doc.GetLineCount();
        // While the history is given up the batch keeps no undo records at all.
        struct CHistoryOffScope {
            CEditState& state;
            const bool saved;
            CHistoryOffScope(CEditState& s) : state(s), saved(s.m_bHistoryOff)
            {
                if (state.m_bHistoryLost)
                    state.m_bHistoryOff = true;
            }
            ~CHistoryOffScope() { state.m_bHistoryOff = saved; }
        } historyOff(state);
        // The selection goes with the step, so that Undo gives it back (a box as the box).
        CHistoryCheckpoint checkpoint(doc);
        // Memory running out before anything was replaced leaves no step (the selection
        // records alone would be one); Restore allocates nothing.
        struct CRollBackIfThrown {
            CHistoryCheckpoint& checkpoint;
            const int64_t& count;
            const int64_t before;
            const int exceptions = std::uncaught_exceptions();
            ~CRollBackIfThrown()
            {
                if (std::uncaught_exceptions() > exceptions && count == before)
                    checkpoint.Restore();
            }
        } rollBack{checkpoint, count, countBefore};
        const CHistoryMark undoBefore = doc.m_UndoList.Mark();
        state.m_bNewUndoGroup = true;
        if (!state.m_bHistoryLost)
            SaveHistorySel(0);
        const CHistoryMark recorded = doc.m_UndoList.Mark();
        // A box becomes one selection a row.
        bool madeSels = false;
        if (inSelection && d.m_bBox && !d.m_pSelArray && (doc.m_nCsvMode == 0 || d.m_nSelColFirst == -1)) {
            box = CBoxShape{d.m_ptSelStart, d.m_ptSelEnd, d.m_ptLogicalCaret};
            const ov::HRESULT made = SetSelArrayCore(hooks, false);
            if (made < 0) {
                checkpoint.Restore();
                RestoreBox(*box);
                return int(made);
            }
            madeSels = true;
        }

        const int64_t last = std::max<int64_t>(doc.GetLogicalLines() - 1, 0);
        const auto clamp = [&](CPointU p) {
            p.y = std::clamp<int64_t>(p.y, 0, last);
            CStrLine* rec = doc.GetStrLine(p.y);
            const int64_t length = rec ? rec->GetLengthLocked(&doc, false) : 0;
            p.x = std::clamp<int64_t>(p.x, 0, length);
            return p;
        };
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, false);
        top = clamp(top);
        bottom = clamp(bottom);
        int status = 0;
        bool moveCaret = true;
        if (!inSelection) {
            int64_t restrictTop = 0, restrictEnd = 0;
            doc.GetRestrictRange(restrictTop, restrictEnd, 0);
            top = {0, restrictTop};
            if (restrictEnd > 0)
                bottom = {doc.GetLineLength(restrictEnd - 1, false), restrictEnd - 1};
            status = int(doc.ReplaceDocMF2(lists, flags, count, reserved, threads, 0, 0, NoCell, NoCell, nullptr,
                                           regexItems, rangeItems));
        } else {
            CPointU cellTop = NoCell, cellBottom = NoCell;
            if (GetCellTopBottomSearch(cellTop, cellBottom)) {
                top = {0, cellTop.y};
                bottom = doc.CellToLogical({cellBottom.x + 1, cellBottom.y}, nullptr);
            } else {
                cellTop = cellBottom = NoCell;
            }
            if (d.m_pSelArray) {
                // The selections stay selected; no caret move.
                moveCaret = false;
                std::vector<CSel>& sels = *d.m_pSelArray;
                bool oneCall = madeSels;
                if (!oneCall) {
                    oneCall = true;
                    for (size_t i = 0; i < sels.size() && oneCall; ++i) {
                        if (sels[i].m_nStartLine != sels[i].m_nEndLine ||
                            (i + 1 < sels.size() && sels[i].m_nStartLine == sels[i + 1].m_nEndLine))
                            oneCall = false;
                    }
                }
                if (oneCall) {
                    status = int(doc.ReplaceDocMF2(lists, flags, count, reserved, threads, 0, 0, NoCell, NoCell, &sels,
                                                   regexItems, rangeItems));
                } else {
                    // All or nothing: a selection the batch cannot search refuses them all
                    // before the first is replaced.
                    if (const ov::HRESULT refused = doc.RefuseMultiSelsTooLong(regexItems, sels); refused != 0) {
                        checkpoint.Restore();
                        return int(refused);
                    }
                    // Bottom-most first: the selections above keep their positions.
                    bool any = false;
                    for (size_t i = 0; i < sels.size(); ++i) {
                        CSel& sel = sels[i];
                        CPointU start = SelStart(sel), end = SelEnd(sel);
                        if (PosLess(end, start))
                            std::swap(start, end);
                        const CPointU oldEnd = end;
                        int32_t used = 1;
                        const int64_t countBeforeSel = count;
                        const int one = ReplaceDocMFSelCore(lists, flags, count, used, reserved, start, end, NoCell,
                                                            NoCell, regexItems, rangeItems, true);
                        threads = std::max(threads, used);
                        sel.m_nStartPos = int32_t(start.x);
                        sel.m_nStartLine = start.y;
                        sel.m_nEndPos = sel.m_nCaretPos = int32_t(end.x);
                        sel.m_nEndLine = sel.m_nCaretLine = end.y;
                        if (one < 0) {
                            status = one;
                            break;
                        }
                        // The engine answers 0 whether it replaced or found nothing: the count
                        // tells.
                        if (count > countBeforeSel) {
                            any = true;
                            AdjustAfterReplaceSel(sels, &sel, oldEnd);
                        }
                    }
                    if (status >= 0)
                        status = any ? 0 : 1;
                }
            } else {
                status = ReplaceDocMFSelCore(lists, flags, count, threads, reserved, top, bottom, cellTop, cellBottom,
                                             regexItems, rangeItems);
                d.m_ptSelEnd = bottom;
            }
        }
        if (count > countBefore) {
            // Every way that replaced ends the step, marks the document modified and lays the
            // lines out again (also over selections: the text changed there too).
            if (!state.m_bHistoryLost)
                doc.SaveHistory(NoPoint, NoPoint, BatchMarkerOp, 0, nullptr, 0, 2, false, 0x7FFFFFFF, nullptr);
            checkpoint.Commit();
            doc.SetModifiedFlag(true);
            // A whole-document batch changed lines outside the selections too.
            LayOutAfterBatch(doc, linesBefore, top.y, bottom.y, inSelection ? d.m_pSelArray : nullptr);
        } else {
            if (doc.m_UndoList.EndsAt(recorded) || !doc.m_UndoList.HoldsRecordsAfter(undoBefore))
                checkpoint.Restore();  // nothing replaced: no step, the redo list as it was
            if (box)
                RestoreBox(*box);
        }
        if (moveCaret) {
            // The caret goes to the end of the range as the replacements left it: measured
            // before them, a longer or shorter last line, or lines a replacement added, would
            // put it inside the text or short of its end. (The bottom stays for the layout,
            // which names the lines the batch went over; the caret is set once the lines are
            // laid out again.)
            CPointU caret = bottom;
            if (!inSelection) {
                int64_t restrictTop = 0, restrictEnd = 0;
                doc.GetRestrictRange(restrictTop, restrictEnd, 0);
                if (restrictEnd > 0)
                    caret = {doc.GetLineLength(restrictEnd - 1, false), restrictEnd - 1};
            }
            // Over the whole document the end may lie in folded lines: the caret stays shown.
            hooks.SetLogicalCaretPosCurr(inSelection ? caret : ov::OnShownLine(doc, caret), BatchCaretFlags);
        }
        return status;
    };
    int result = StatusOutOfMemory;
    auto run = [&] { result = body(); };
    if (!ov::CallCatchNoMemory(run)) {
        result = StatusOutOfMemory;
        if (count > countBefore)
            doc.SetModifiedFlag(true);
        else if (box)
            RestoreBox(*box);
        hooks.InvalidateText();
    }
    return result;
}
