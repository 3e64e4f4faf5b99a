// Find in the view: where a find starts, whether the selection already is the match (so
// that find next steps over it and replace can replace it), the document's find run with
// the view's selection, cells and search range, a found match applied to the view, and
// the search range kept and given back.

#include "core/view/view_core.h"

#include "core/document/find/replace_string.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/map_fault_guard.h"
#include "core/search/find_flags.h"
#include "core/search/find_units.h"
#include "core/search/find_regex.h"
#include "core/search/find_string.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int StatusBadRange = static_cast<int>(0xA0000039u);
constexpr int StatusBadRegex = static_cast<int>(0xA0000040u);
constexpr int StatusBadFuzzy = static_cast<int>(0xA0000043u);
constexpr uint32_t MaxComparedSelection = 50000;
constexpr uint16_t FindingMessage = 529;
constexpr uint32_t HexViewCodePage = 65540;

bool IsForward(uint64_t flags)
{
    return (flags & FindForwardMask) != 0;
}

/// 0: each line keeps its own line end (a line-end bit is set); 1: line ends as LF.
uint8_t LineEndMode(uint64_t flags)
{
    return (flags & FindSeparateLineEnds) ? 0 : 1;
}

void RemoveLineEnds(std::u16string& s)
{
    s.erase(std::remove_if(s.begin(), s.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }), s.end());
}

bool HasLookaround(const char16_t* find)
{
    const std::u16string_view f(find ? find : u"");
    for (const char16_t* group : {u"(?=", u"(?!", u"(?<=", u"(?<!"})
        if (f.find(group) != std::u16string_view::npos)
            return true;
    return false;
}

/// The selected text a equals the find text b: exactly, or ignoring case by the rule every
/// find road follows (`core/search/find_units.h`), so that a selection is a match exactly
/// when the find would have found it.
bool EqualText(std::u16string_view a, std::u16string_view b, bool matchCase)
{
    if (matchCase || a.size() != b.size())
        return a == b;
    return ov::EqualFindIgnoringCase(a.data(), b.data(), int64_t(b.size()));
}

/// Whether text is the plain find: equal (case folded unless matchCase), or with
/// a line end tolerated (a find of LF at a selected CR LF, one ending in CR at a CR LF).
bool SamePlainText(std::u16string_view text, std::u16string_view findText, bool matchCase)
{
    if (EqualText(text, findText, matchCase))
        return true;
    if (findText.empty() || text.size() < 2)
        return false;
    if (findText.front() == u'\n')
        return text[0] == u'\r' && text[1] == u'\n';
    if (findText.back() == u'\r')
        return text[text.size() - 2] == u'\r' && text.back() == u'\n';
    return false;
}

/// The document's backward limit of a backward expression find, switched off when the
/// scope ends, whatever way the find leaves.
class CBackwardLimit {
public:
    explicit CBackwardLimit(CDocCore& doc) : m_doc(doc) {}
    ~CBackwardLimit() { m_doc.m_bFindAnchorSet = false; }
    CBackwardLimit(const CBackwardLimit&) = delete;
    CBackwardLimit& operator=(const CBackwardLimit&) = delete;
    void Set(CPointU at)
    {
        m_doc.m_nFindAnchorX = int32_t(at.x);
        m_doc.m_nFindAnchorY = at.y;
        m_doc.m_bFindAnchorSet = true;
    }

private:
    CDocCore& m_doc;
};

/// The expression of one find, freed when the find ends.
struct CRegexOwner {
    CRegex* p = nullptr;
    ~CRegexOwner() { DeleteRegexHost(p); }
};

}  // namespace

std::u16string CViewCore::GetSelectedText(uint8_t lineEnd, uint32_t cchMax, bool failOverLimit, bool noRelease) const
{
    if (!m_pData->m_bSel)
        return {};
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, true);
    return m_pDoc->GetSelCStringLogical(top, bottom, lineEnd, cchMax, failOverLimit, noRelease);
}

namespace {

/// The whole lines that hold the selection [selTop, selBottom): from the start of the top
/// line to the start of the line after the bottom one (the end of the document's last
/// line with its line end), lower-cased with `FindLowerCaseText`.
std::u16string SelectionContext(CDocCore& doc, CPointU selTop, CPointU selBottom, uint64_t flags)
{
    const uint8_t mode = LineEndMode(flags);
    CPointU end{0, selBottom.y + 1};
    if (selBottom.y + 1 >= doc.GetLineCount())
        end = {doc.GetLogicalLineLengthWithCrLf(selBottom.y, mode), selBottom.y};
    std::u16string context = doc.GetSelCStringLogical({0, selTop.y}, end, mode, 0, false, false);
    if ((flags & FindLowerCaseText) && !context.empty())
        MakeLowerFast(context.data(), context.data(), long(context.size()));
    return context;
}

}  // namespace

std::u16string CViewCore::GetSelectedBeforeSameAsString(uint64_t flags, CPointU& top, std::u16string& context) const
{
    if (!m_pData->m_bSel)
        return {};
    CPointU selTop, selBottom;
    GetLogicalSelTopBottom(selTop, selBottom, true);
    // The copy's limit counts its terminator: at most 50,000 characters.
    std::u16string text =
        m_pDoc->GetSelCStringLogical(selTop, selBottom, LineEndMode(flags), MaxComparedSelection + 1, true, false);
    if (m_pDoc->m_nCodePage == HexViewCodePage)
        RemoveLineEnds(text);
    top = selTop;
    context = SelectionContext(*m_pDoc, selTop, selBottom, flags);
    return text;
}

int CViewCore::SameAsString(std::u16string text, const CNumRange* range, CRegex* regex, const char16_t* find,
                            uint64_t flags, std::u16string& replaced, const char16_t* templ, bool, CPointU top,
                            std::u16string& context) const
{
    const bool lineEnds = (flags & FindSeparateLineEnds) != 0;
    const auto replacement = [&](const char16_t* subject, const ov_date_time* time) {
        std::u16string built;
        const CPointU caret = m_pData->m_ptLogicalCaret;
        if (!MakeRegexReplaceString(m_pDoc, built, regex, templ, lineEnds, subject, int32_t(caret.x), caret.y,
                                    (flags & ovFindReplaceQuiet) != 0, time, -1))
            return -1;
        replaced = std::move(built);
        return 1;
    };
    if (range) {
        // The range reads its subject up to a U+0000 unit: a selection holding one is no number.
        ov_date_time date{};
        if (text.find(u'\0') != std::u16string::npos || !range->Match(text.c_str(), &date))
            return 0;
        return templ ? replacement(text.c_str(), &date) : 1;
    }
    const std::u16string_view findText(find ? find : u"");
    if (regex) {
        if ((flags & FindLowerCaseText) && !text.empty())
            MakeLowerFast(text.data(), text.data(), long(text.size()));
        const char16_t* const first = text.data();
        const char16_t* const end = first + text.size();
        const char16_t* ms = nullptr;
        const char16_t* me = nullptr;
        bool match = FindRegexInString(regex, first, end, true, &ms, &me, nullptr) && ms == first && me == end;
        if (!match && HasLookaround(find) && size_t(top.x) <= context.size()) {
            // The pattern looks around the selection: match it in the lines that hold it.
            const char16_t* const at = context.data() + top.x;
            const char16_t* const subject =
                (flags & ovFindReplaceSelOnly) && (flags & ovExFindBOL) ? at : context.data();
            const char16_t* const contextEnd = context.data() + context.size();
            match = FindRegexInString(regex, subject, contextEnd, true, &ms, &me, nullptr, at, contextEnd) && ms == at &&
                    size_t(me - ms) == text.size();
        }
        if (!match)
            return 0;
        if (!templ)
            return 1;
        // The expansion reads the local time as the engine's does for a found match.
        const ov::CLocalTime now = ov::GetLocalTimeNow();
        return replacement(nullptr, &now);
    }
    const bool matchCase = (flags & ovFindReplaceCase) != 0;
    const bool wholeWord = (flags & ovFindReplaceOnlyWord) != 0;
    if (m_pDoc->m_nCodePage == HexViewCodePage) {
        std::u16string plain(findText);
        RemoveLineEnds(plain);
        if (flags & ovExFindFuzzy)
            return g_HostFuzzy.IsFuzzyMatched(text, plain, matchCase, wholeWord) ? 1 : 0;
        return EqualText(text, plain, matchCase) ? 1 : 0;
    }
    if (flags & ovExFindFuzzy)
        return g_HostFuzzy.IsFuzzyMatched(text, findText, matchCase, wholeWord) ? 1 : 0;
    return SamePlainText(text, findText, matchCase) ? 1 : 0;
}

bool CViewCore::SameAsSelectedInPlace(const char16_t* find, uint64_t flags, CPointU top, CPointU bottom,
                                      int& same) const
{
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    // Served: a plain find (no whole word: the scan decides one with the text around it)
    // of a selection inside one line's text, no line end in it, in a view of one plain
    // selection over a document hiding no line (the copy of every other selection is what
    // the comparison needs).
    if ((flags & (ovExFindFuzzy | ovFindReplaceOnlyWord)) || doc.m_nCodePage == HexViewCodePage || d.m_bBox || d.m_nSelMode != 0 ||
        HasSels() || InCellSelMode() || doc.IsFilterApplied() || top.y != bottom.y || top.y < 0 ||
        top.y >= doc.GetLineCount() || top.x < 0 || bottom.x <= top.x)
        return false;
    const CStrLine* rec = doc.RecordAt(top.y);
    if (!rec)
        return false;
    const std::u16string_view findText(find ? find : u"");
    const bool matchCase = (flags & ovFindReplaceCase) != 0;
    const int64_t units = bottom.x - top.x;
    if (rec->m_pText) {
        if (bottom.x > int64_t(rec->m_pText->m_nLen))
            return false;
        // One longer than 50,000 characters is never the match (the copy's rule).
        same = units <= int64_t(MaxComparedSelection) &&
               SamePlainText({rec->m_pText->Text() + top.x, size_t(units)}, findText, matchCase);
        return true;
    }
    // Read where the line lies (decoded into buf, or the source file's own bytes, compared
    // under the map-fault guard: a file cut short is no match).
    CLineBuf buf;
    CStrPtrT<char16_t> text;
    rec->GetStrPtrBuf(&doc, text, buf);
    if (!text.m_p || bottom.x > int64_t(text.m_nLen))
        return false;
    if (units > int64_t(MaxComparedSelection)) {
        same = 0;
        return true;
    }
    bool equal = false;
    auto compare = [&] { equal = SamePlainText({text.m_p + top.x, size_t(units)}, findText, matchCase); };
    same = ov::GuardedMapAccess(compare) && equal ? 1 : 0;
    return true;
}

int CViewCore::SameAsSelected(const CNumRange* range, CRegex* regex, const char16_t* find, uint64_t flags,
                              std::u16string& replaced, const char16_t* templ, bool unused) const
{
    if (!m_pData->m_bSel)
        return 0;
    CPointU selTop, selBottom;
    GetLogicalSelTopBottom(selTop, selBottom, true);
    if (!range && !regex) {
        int same = 0;
        if (SameAsSelectedInPlace(find, flags, selTop, selBottom, same))
            return same;
    }
    return SameAsSelectedCopied(range, regex, find, flags, replaced, templ, unused);
}

int CViewCore::ScanFindsSelection(CRegex* regex, const char16_t* find, uint64_t flags, CPointU top,
                                  CPointU bottom, const char16_t* templ, std::u16string& replaced) const
{
    const CViewData& d = *m_pData;
    CDocCore& doc = *m_pDoc;
    const bool fuzzy = !regex && (flags & ovExFindFuzzy);
    const bool word = !regex && (flags & ovFindReplaceOnlyWord);
    // Not decided here (-1, the copy's comparison decides): a plain find, a box, several
    // selections, cell-selection mode (the copy is the cells' text) and a document hiding
    // lines (the copy holds the hidden lines the scan passes over).
    if ((!regex && !fuzzy && !word) || !find || !*find || doc.m_nCodePage == HexViewCodePage || d.m_bBox ||
        HasSels() || InCellSelMode() || doc.IsFilterApplied() || !PosLess(top, bottom) || top.y < 0 ||
        bottom.y >= doc.GetLineCount())
        return -1;
    CFuzzyFind prepared;
    if (fuzzy && !g_HostFuzzy.SetFind(&prepared, find, int64_t(std::u16string_view(find).size()),
                                      (flags & ovFindReplaceCase) != 0))
        return int(0x80004005u);
    // A forward scan in the selection from its start: the match it finds first begins at
    // the start when any does.
    const uint64_t scanFlags =
        (flags & ~(FindForwardMask | ovFindAround | ovExFindNoOverlap | FindFlagIncremental | FindFlagAddOccurrence |
                   FindFlagAddOccurrenceFirst)) |
        ovFindNext | ovFindReplaceSelOnly;
    CPointU foundStart = top, foundEnd = bottom;
    const int result = doc.FindStringLogicalInitRegexp(
        find, top, foundStart, foundEnd, false, scanFlags, replaced, regex ? templ : nullptr, nullptr, regex,
        int(doc.CountNLForSearch(find, scanFlags)), false, false, nullptr, nullptr, nullptr, nullptr,
        CPointU{-1, -1}, CPointU{-1, -1}, 0, fuzzy ? &prepared : nullptr);
    if (result == 1)
        return 0;
    // A scan that failed (memory, the source changed, a replacement that could not be built)
    // is the answer, with its own status: the copy must not decide again (a script template
    // would run twice).
    if (result != 0)
        return result < 0 && result != -1 ? result : int(0x80004005u);
    return PosEqual(foundStart, top) && PosEqual(foundEnd, bottom) ? 1 : 0;
}

int CViewCore::SameAsSelectedCopied(const CNumRange* range, CRegex* regex, const char16_t* find, uint64_t flags,
                                    std::u16string& replaced, const char16_t* templ, bool unused) const
{
    if (!m_pData->m_bSel)
        return 0;
    CPointU selTop, selBottom;
    GetLogicalSelTopBottom(selTop, selBottom, true);
    // One unit more than is compared, cut where it ends: a selection longer than 50,000
    // characters is never the match, for a replace would delete more than the match.
    std::u16string text = m_pDoc->GetSelCStringLogical(selTop, selBottom, LineEndMode(flags),
                                                       MaxComparedSelection + 2, false, false);
    if (text.empty() || text.size() > MaxComparedSelection)
        return 0;
    // An expression, a whole word and a fuzzy find are decided as the scan decides a match,
    // with the text around the selection: a selection the scan would find is the match
    // found last, one it would not is none (the scan reads no more than the selection's
    // lines, the selection being at most 50,000 characters).
    std::u16string built;
    const int scan = range ? -1 : ScanFindsSelection(regex, find, flags, selTop, selBottom, templ, built);
    if (scan == 0)
        return 0;
    if (scan < -1)
        return scan;
    if (scan == 1) {
        if (regex && templ)
            replaced = std::move(built);
        return 1;
    }
    if (m_pDoc->m_nCodePage == HexViewCodePage)
        RemoveLineEnds(text);
    // The lines around the selection serve only an expression that looks around it.
    std::u16string context;
    if (regex && HasLookaround(find))
        context = SelectionContext(*m_pDoc, selTop, selBottom, flags);
    return SameAsString(std::move(text), range, regex, find, flags, replaced, templ, unused, selTop, context);
}

CPointU CViewCore::GetSearchStartPos(uint64_t flags, bool fuzzyFromTop) const
{
    const CViewData& d = *m_pData;
    const bool forward = IsForward(flags);
    if (d.m_bSel && d.m_nSelMode == 0) {
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, true);
        if (forward)
            return (flags & (ovExFindNoOverlap | FindFlagAddOccurrence)) ? bottom : top;
        return (flags & ovExFindNoOverlap) || (fuzzyFromTop && (flags & ovExFindFuzzy)) ? top : bottom;
    }
    if (InCellSelMode() && !d.m_bCellEdit) {
        CPointU topLeft, bottomRight;
        GetCellTopBottom(topLeft, bottomRight);
        if (forward)
            return m_pDoc->CellToLogical(topLeft, nullptr);
        int32_t end = 0;
        const CPointU start = m_pDoc->CellToLogical(bottomRight, &end);
        return {end, start.y};
    }
    return d.m_ptLogicalCaret;
}

template <bool TOverlap>
int CViewCore::FindString2Core(IViewCoreHooks& hooks, const char16_t* find, uint64_t flags, CPointU start,
                               CPointU& foundStart, CPointU& foundEnd, CPointU cellTop, CPointU cellBottom,
                               CPointU selTop, CPointU selBottom, bool* skipped)
{
    CViewData& d = *m_pData;
    std::u16string text = find ? find : u"";
    PrepareFindString(text, flags, nullptr);
    if (text.empty())
        return 1;
    // The engine would search only the units before a U+0000 an escape gave: refused.
    if (HoldsNul(text))
        return StatusFindHoldsNul;
    const int64_t breaks = m_pDoc->CountNLForSearch(text.c_str(), flags);
    if (CDocProgress* progress = m_pDoc->GetProgress())
        progress->Start(int(std::max<int64_t>(200, 1000 / (breaks + 1))), m_pDoc->GetLogicalLines(), FindingMessage,
                        false);

    CBackwardLimit limit(*m_pDoc);
    CRegexOwner regex;
    std::optional<CNumRange> range;
    CFuzzyFind fuzzy;
    const CFuzzyFind* pFuzzy = nullptr;
    if (flags & ovExFindNumberRange) {
        const CNumberLocale locale = m_pDoc->FrameNumberLocale();
        range.emplace();
        if (range->ParseStringChars(text.c_str(), locale.m_wchDec, locale.m_wchThousand, flags) == 0)
            return StatusBadRange;
    } else if (flags & ovFindReplaceRegExp) {
        regex.p = hooks.NewRegex(text.c_str(), flags, text.c_str(), false);
        if (!regex.p)
            return StatusBadRegex;
    } else if (flags & ovExFindFuzzy) {
        if (!g_HostFuzzy.SetFind(&fuzzy, text.data(), int64_t(text.size()), (flags & ovFindReplaceCase) != 0))
            return StatusBadFuzzy;
        pFuzzy = &fuzzy;
    }
    const CNumRange* pRange = range ? &*range : nullptr;
    const bool forward = IsForward(flags);
    const bool backwardRegex = regex.p && !forward &&
                               !(flags & (ovFindReplaceSelOnly | FindFlagIncremental | FindFlagAddOccurrence)) &&
                               cellTop.y == -1;
    std::u16string scratch;
    bool skip = false;
    if constexpr (TOverlap) {
        const int answer = SameAsSelected(pRange, regex.p, text.c_str(), flags, scratch, nullptr, false);
        if (backwardRegex && answer > 0 && PosLess(selTop, selBottom))
            limit.Set(selTop);
        // The selection lies at the start only when the find begins at its near end: a
        // backward find from its top (no overlap) must not pass over the match that ends there.
        const bool atSelection = PosEqual(start, forward ? selTop : selBottom);
        skip = (d.m_nSelMode != 0 || (answer > 0 && atSelection)) && !(flags & FindFlagAddOccurrence);
    } else if (backwardRegex && PosLess(selTop, selBottom) && !PosLess(start, selTop) && PosLess(start, selBottom)) {
        if (SameAsSelected(pRange, regex.p, text.c_str(), flags, scratch, nullptr, false) > 0) {
            limit.Set(selTop);
            if (!(flags & ovExFindNoOverlap))
                start = selBottom;
        }
    }
    const bool inRange = (flags & ovFindReplaceSelOnly) != 0;
    std::vector<CSel>* sels = inRange ? d.m_pSearchSelArray : nullptr;
    const bool box = inRange && d.m_bSearchBox;
    // The found positions are in and out: a second run starts from the bounds given.
    const CPointU rangeStart = foundStart, rangeEnd = foundEnd;
    const auto run = [&](bool skipFirst) {
        foundStart = rangeStart;
        foundEnd = rangeEnd;
        scratch.clear();
        const int result = m_pDoc->FindStringLogicalInitRegexp(
            text.c_str(), start, foundStart, foundEnd, skipFirst, flags, scratch, nullptr, pRange, regex.p,
            int(breaks), false, box, sels, nullptr, nullptr, nullptr, cellTop, cellBottom, 0, pFuzzy);
        d.m_bSeparateCrLf = 0;
        return result;
    };
    int result = run(skip);
    if (result == 1 || result < 0)
        return result;
    if constexpr (TOverlap) {
        if (skip || !PosEqual(foundStart, selTop) || !PosEqual(foundEnd, selBottom))
            return result;
        // The match is the selection itself: step over it.
        if (skipped)
            *skipped = true;
        if (backwardRegex)
            limit.Set(selTop);
        return run(true);
    } else {
        if ((flags & FindFlagIncremental) || !PosEqual(selTop, selBottom) || !PosEqual(foundStart, foundEnd) ||
            !PosEqual(foundStart, start))
            return result;
        // An empty match at the start of an empty selection: step over it once.
        if (backwardRegex)
            limit.Set(start);
        return run(true);
    }
}

template int CViewCore::FindString2Core<true>(IViewCoreHooks&, const char16_t*, uint64_t, CPointU, CPointU&, CPointU&,
                                              CPointU, CPointU, CPointU, CPointU, bool*);
template int CViewCore::FindString2Core<false>(IViewCoreHooks&, const char16_t*, uint64_t, CPointU, CPointU&, CPointU&,
                                               CPointU, CPointU, CPointU, CPointU, bool*);

int CViewCore::AfterFoundStringCore(IViewCoreHooks& hooks, uint64_t flags, CPointU foundStart, CPointU foundEnd)
{
    CViewData& d = *m_pData;
    d.m_bSeparateCrLf = (flags & FindSeparateLineEnds) ? 1 : 0;
    if (!(flags & (ovFindSelectAll | FindFlagAddOccurrence | FindFlagAddOccurrenceFirst))) {
        const uint8_t selMode = d.m_nSelMode, box = d.m_bBox;
        hooks.EditDeselect();
        d.m_nSelMode = selMode;
        if (selMode)
            d.m_bBox = box;
    }
    if (d.m_nSelMode && !d.m_pSelArray) {
        d.m_ptSelEnd = foundEnd;  // the find extends the keyboard selection
    } else {
        d.m_ptSelStart = foundStart;
        d.m_ptSelEnd = foundEnd;
    }
    const auto moveCaret = [&] {
        d.m_ptLogicalCaret = d.m_ptSelEnd;
        hooks.SetLogicalCaret(d.m_ptLogicalCaret, false);
        m_pDoc->EnsureOutlineVisible(d.m_ptLogicalCaret);
    };
    if (flags & FindFlagAddOccurrence) {
        d.m_bSel = 1;
        CPointU top, bottom;
        GetLogicalSelTopBottom(top, bottom, true);
        if (d.m_pSelArray)
            InsertSel(MakeSel(top, bottom, bottom), false);
        hooks.ResetCurrentCell();
        moveCaret();
        return 0;
    }
    if (InCellSelMode()) {
        if (hooks.DoCsvEdit(0) == -1) {
            moveCaret();
            return 1;
        }
        if (d.m_pSelArray) {
            hooks.ResetCurrentCell();
        } else {
            const CPointU startCell{m_pDoc->LogicalToCell(foundStart, false, false), foundStart.y};
            const CPointU endCell{m_pDoc->LogicalToCell(foundEnd, false, false), foundEnd.y};
            if (PosEqual(startCell, endCell)) {
                hooks.JumpToCell(startCell, true, false);
                if (hooks.DoCsvEdit(1) == 0) {
                    moveCaret();
                    return 0;
                }
            } else {
                hooks.ResetCurrentCell();
            }
        }
    }
    hooks.SetSel(true);
    moveCaret();
    return 0;
}

bool CViewCore::IsBottomBOL() const
{
    CPointU top, bottom;
    GetLogicalSelTopBottom(top, bottom, false);
    return bottom.x == 0;
}

bool CViewCore::GetCellTopBottomSearch(CPointU& top, CPointU& bottom) const
{
    const CViewData& d = *m_pData;
    if (m_pDoc->m_nCsvMode == 0 || d.m_bCellEdit)
        return false;
    if (InCellSelMode()) {
        top = {std::min(d.m_ptCellAnchor.x, d.m_ptCell.x), std::min(d.m_ptCellAnchor.y, d.m_ptCell.y)};
        bottom = {std::max(d.m_ptCellAnchor.x, d.m_ptCell.x), std::max(d.m_ptCellAnchor.y, d.m_ptCell.y)};
        return true;
    }
    if (d.m_nSelColFirst == -1 || d.m_pSelArray)
        return false;
    top = {std::min(d.m_nSelColFirst, d.m_nSelColLast), std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y)};
    bottom = {std::max(d.m_nSelColFirst, d.m_nSelColLast), std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y)};
    return true;
}

bool CViewCore::MultipleCellsSelected() const
{
    const CViewData& d = *m_pData;
    return InCellSelMode() && d.m_ptCellAnchor.y >= 0 && !PosEqual(d.m_ptCellAnchor, d.m_ptCell);
}

bool CViewCore::CopySelToSearchSel() const
{
    CViewData& d = *m_pData;
    if (d.m_ptSearchStart.y != -1)
        return false;
    const bool cellOnly = InCellSelMode() && d.m_ptCell.y >= 0 && !d.m_bCellEdit;
    if (!cellOnly && !d.m_bSel)
        return false;
    CPointU top, bottom;
    if (GetCellTopBottomSearch(top, bottom) && top.y >= 0) {
        d.m_ptSearchStart = top;
        d.m_ptSearchEnd = bottom;
        d.m_bSearchCells = 1;
    } else {
        GetLogicalSelTopBottom(d.m_ptSearchStart, d.m_ptSearchEnd, true);
        d.m_bSearchCells = 0;
    }
    d.m_bSearchBox = d.m_bBox;
    if (d.m_pSelArray && !d.m_pSelArray->empty()) {
        if (!d.m_pSearchSelArray)
            d.m_pSearchSelArray = new std::vector<CSel>();
        *d.m_pSearchSelArray = *d.m_pSelArray;
    } else {
        delete d.m_pSearchSelArray;
        d.m_pSearchSelArray = nullptr;
    }
    return true;
}

bool CViewCore::CopySearchSelToSelCore(IViewCoreHooks& hooks)
{
    CViewData& d = *m_pData;
    if (d.m_ptSearchStart.y == -1)
        return false;
    // The hooks below may drop the range: work from a copy of it.
    const CPointU start = d.m_ptSearchStart, end = d.m_ptSearchEnd;
    const bool cells = d.m_bSearchCells != 0;
    const uint8_t box = d.m_bSearchBox;
    const std::vector<CSel> sels = d.m_pSearchSelArray ? *d.m_pSearchSelArray : std::vector<CSel>();
    hooks.EditDeselect();
    if (InCellSelMode()) {
        hooks.DoCsvEdit(cells ? 0 : 1);
        if (cells) {
            d.m_ptCellAnchor = start;
            d.m_ptCell = end;
        } else {
            d.m_ptSelStart = start;
            d.m_ptSelEnd = end;
        }
    } else if (!cells) {
        d.m_ptSelStart = start;
        d.m_ptSelEnd = end;
    }
    d.m_bBox = box;
    d.m_bSel = 1;
    if (!sels.empty()) {
        if (!d.m_pSelArray)
            d.m_pSelArray = new std::vector<CSel>();
        *d.m_pSelArray = sels;
    }
    hooks.SearchDeselect();
    return true;
}
