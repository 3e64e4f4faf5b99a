// The row writers of box replace: one template per kind, each in a with-array form (one
// replace record per selection of the multi-selection, top-most first) and a
// without-array form (one record per row of the view's box or line selection). All
// records go to the replace engine in one call. The selections are never touched while
// the rows are gathered: their new positions are worked out beside them from the records
// (which the engine applies exactly) and written back only after the engine succeeded,
// so a cancel, a refusal or running out of memory leaves a valid array.

#include "core/view/view_core_box.h"

#include "core/document/edit/filtered_runs.h"
#include "core/document/edit/tab_space_length.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/layout/column_measure.h"
#include "core/document/replace/line_guards.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/numbering_writers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr ov::HRESULT NoMemoryStatus = ov::HRESULT(0x8007000Eu);

/// Row texts of one call, bump-allocated in large blocks and freed together.
class CTextArena {
public:
    char16_t* Alloc(size_t n)
    {
        if (m_nUsed + n > m_nCap) {
            const size_t size = std::max<size_t>(n, size_t(1) << 18);
            std::unique_ptr<char16_t[]> block(new char16_t[size]);  // freed if the list cannot grow
            m_blocks.push_back(std::move(block));
            m_nCap = size;
            m_nUsed = 0;
        }
        char16_t* p = m_blocks.back().get() + m_nUsed;
        m_nUsed += n;
        return p;
    }

private:
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    size_t m_nUsed = 0, m_nCap = 0;
};

/// The records above a position, composed: where the last record's old end went.
struct CShift {
    int64_t m_nOldLine = -1;
    int64_t m_nOldX = 0;
    CPointU m_ptNew;
    int64_t m_nDy = 0;

    CPointU Map(CPointU p) const
    {
        if (p.y == m_nOldLine)
            return {std::max<int64_t>(p.x - m_nOldX, 0) + m_ptNew.x, m_ptNew.y};
        return {p.x, p.y + m_nDy};
    }
    void Add(CPointU oldEnd, CPointU newEnd)
    {
        m_nOldLine = oldEnd.y;
        m_nOldX = oldEnd.x;
        m_ptNew = newEnd;
        m_nDy = newEnd.y - oldEnd.y;
    }
};

/// The new state of one selection: placed on its record (caret at the end of the
/// inserted text, start back and end forward by these character counts), or moved with
/// the records above it (the two marks below).
struct CPlan {
    int64_t m_nBack = 0;
    int64_t m_nForward = 0;
};
constexpr int64_t PlanMoved = INT64_MIN;
/// Moved, and its caret one column left (Backspace in virtual space).
constexpr int64_t PlanMovedLeft = INT64_MIN + 1;

/// Line breaks of a text (CR LF, CR and LF once each), the length of its last line and
/// its length in characters (a CR LF counting one).
struct CTextShape {
    int64_t m_nBreaks = 0;
    int64_t m_nLastLen = 0;
    int64_t m_nSerial = 0;
};

CTextShape ShapeOf(const char16_t* p, int64_t n)
{
    CTextShape s;
    int64_t lineStart = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (p[i] == u'\r' || p[i] == u'\n') {
            if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            ++s.m_nBreaks;
            lineStart = i + 1;
        }
    }
    s.m_nLastLen = n - lineStart;
    int64_t crlf = 0;
    for (int64_t i = 0; i + 1 < n; ++i)
        crlf += p[i] == u'\r' && p[i + 1] == u'\n';
    s.m_nSerial = n - crlf;
    return s;
}

/// pos moved back by n characters (a line end counts one); (0, 0) past the start.
CPointU MinusSerial(CDocCore& doc, CPointU pos, int64_t n)
{
    if (n <= 0)
        return pos;
    if (pos.x >= n)
        return {pos.x - n, pos.y};
    int64_t r = n - pos.x - 1;
    for (int64_t line = pos.y - 1; line >= 0; --line) {
        const int64_t len = doc.GetLineLength(line, true);
        if (r <= len)
            return {len - r, line};
        r -= len + 1;
    }
    return {0, 0};
}

/// Signed characters from a to b (a line end counting one); positions past a line end
/// count their virtual columns.
int64_t SerialBetween(CDocCore& doc, CPointU a, CPointU b)
{
    if (a.y == b.y)
        return b.x - a.x;
    if (PosLess(b, a))
        return -doc.GetSerialBetweenTwoLogical(b, a);
    return doc.GetSerialBetweenTwoLogical(a, b);
}

constexpr bool IsNumberKind(int kind) { return kind >= BoxNumber16 && kind <= BoxNumber2Pad; }
constexpr bool IsDeleteKind(int kind) { return kind == BoxBackspace || kind == BoxDelete; }

/// One call of a writer: the rows, their records and the selections' new state.
template <int TKind, bool TArray>
class CBoxRows {
public:
    CBoxRows(CViewCore& core, CBoxArgs& args)
        : m_core(core), m_doc(*core.m_pDoc), m_data(*core.m_pData), m_args(args)
    {
    }

    ov::HRESULT Run();

private:
    /// Adds the record and plan of one row (sel: the selection, or the row's span).
    /// false ends the loop (a missing line); the status says why when it is set.
    bool Row(const CSel& sel, CPlan* plan);
    /// Writes the selections' new state (after the records were applied).
    void PlaceSels(std::vector<CSel>& sels);
    /// After a cancel while the records were applied: only the list's last applied records
    /// are the write; the rows of the others keep their places, as rows a cancel while
    /// gathering never visited.
    void KeepApplied(std::vector<CSel>* sels, int64_t applied);
    /// Text of a row for the insert kinds; null with *refuse set for a refused value.
    bool RowText(const CSel& sel, CPointU recStart, CPointU recEnd, int32_t startChar, int64_t lineLen,
                 const char16_t*& text, int64_t& len);
    void Append(CPointU recStart, CPointU recEnd, const char16_t* text, int64_t len, CPlan* plan, const CSel& sel,
                int64_t back, int64_t forward);
    static void Unplaced(const CSel&, CPlan* plan)
    {
        if (plan)
            plan->m_nBack = PlanMoved;
    }
    /// The end of a record's text once the records above it are applied.
    CPointU TextEnd(const CShift& shift, const CReplaceInfo& info)
    {
        const CPointU newStart = shift.Map(info.m_ptStart);
        if (info.m_nLength <= 0)
            return newStart;
        if (info.m_pText != m_pShapeText || info.m_nLength != m_nShapeLen) {
            m_shape = ShapeOf(info.m_pText, info.m_nLength);
            m_pShapeText = info.m_pText;
            m_nShapeLen = info.m_nLength;
        }
        return m_shape.m_nBreaks == 0 ? CPointU{newStart.x + info.m_nLength, newStart.y}
                                      : CPointU{m_shape.m_nLastLen, newStart.y + m_shape.m_nBreaks};
    }
    int64_t LineLen(int64_t line)
    {
        if (line == m_nCaretLine)
            return m_nCaretLen;
        return m_doc.GetLineLengthFast(line, true);
    }
    const char16_t* LineText(int64_t line)
    {
        CStrLine* rec = m_doc.GetStrLineFast(line);
        return rec ? rec->GetText() : nullptr;
    }

    CViewCore& m_core;
    CDocCore& m_doc;
    CViewData& m_data;
    CBoxArgs& m_args;
    std::vector<CReplaceInfo> m_records;
    std::vector<CPlan> m_plans;
    CTextArena m_arena;
    CShift m_shift;
    CPointU m_ptFirstEnd{0, -1}, m_ptLastEnd{0, -1};
    bool m_bCaretMode = false;
    bool m_bAnyNonEmpty = false;
    bool m_bOverwrite = false;
    int64_t m_nRow = 0;
    int64_t m_nCaretLine = -1;
    int64_t m_nCaretLen = 0;
    const char16_t* m_pShapeText = nullptr;
    int64_t m_nShapeLen = -1;
    CTextShape m_shape;
    uint64_t m_nCounter = 0;
    ov::HRESULT m_status = 0;
};

template <int TKind, bool TArray>
bool CBoxRows<TKind, TArray>::RowText(const CSel& sel, CPointU recStart, CPointU recEnd, int32_t startChar,
                                      int64_t lineLen, const char16_t*& text, int64_t& len)
{
    const std::vector<std::u16string>* strs = m_args.m_pStrs;
    const std::u16string empty;
    const std::u16string& first = strs && !strs->empty() ? (*strs)[0] : empty;
    if constexpr (TKind == BoxText) {
        text = first.c_str();
        len = m_args.m_nTextLen;
    } else if constexpr (TKind == BoxStrArray) {
        const std::u16string& s = (*strs)[size_t(m_nRow % int64_t(strs->size()))];
        text = s.c_str();
        len = int64_t(s.size());
    } else if constexpr (TKind == BoxTabs || TKind == BoxWrap || TKind == BoxWrapTabs) {
        const std::u16string_view given(first.c_str(), size_t(m_args.m_nTextLen));
        std::u16string out;
        if constexpr (TKind != BoxWrap) {
            const char16_t* lt = LineText(recStart.y);
            const int32_t upTo = int32_t(std::min<int64_t>(startChar, lineLen));
            const int32_t column =
                lt ? (LineNeedsClusterWidth(&m_doc, recStart.y)
                          ? GetTextWidth<true>(&m_doc, lt, int32_t(lineLen), upTo, recStart.y)
                          : GetTextWidth<false>(&m_doc, lt, int32_t(lineLen), upTo, recStart.y))
                   : 0;
            const int32_t from = column + std::max<int32_t>(startChar - upTo, 0);
            // Refused by the length its tabs made spaces give it, before that text is built.
            if (ov::TabToSpaceLength(m_doc, from, given) > m_args.m_nMaxTextUnits) {
                m_status = BoxTooLong;
                return false;
            }
            out.assign(given);
            m_doc.TabToSpaceRef(from, out);
        } else {
            out.assign(given);
        }
        if constexpr (TKind != BoxTabs) {
            if (PosLess(recStart, recEnd))
                out += m_doc.GetSelCStringLogical(recStart, recEnd, 0, 0, false, false);
            out += m_args.m_chClose;
        }
        if (int64_t(out.size()) > m_args.m_nMaxTextUnits) {
            m_status = BoxTooLong;
            return false;
        }
        char16_t* p = m_arena.Alloc(out.size() + 1);
        std::copy(out.begin(), out.end(), p);
        p[out.size()] = 0;
        text = p;
        len = int64_t(out.size());
    } else if constexpr (TKind == BoxChars || IsNumberKind(TKind)) {
        (void)sel;
        const uint32_t flags = m_args.m_nNumFlags;
        const std::u16string* prefix = strs && strs->size() >= 2 ? &(*strs)[0] : nullptr;
        const std::u16string* suffix = strs && strs->size() >= 2 ? &(*strs)[1] : nullptr;
        const uint64_t step = uint64_t(m_args.m_nStep);
        if ((flags & 0x8) && lineLen == 0)
            m_nCounter = uint64_t(m_args.m_nFirst) - step;
        if ((flags & 0x4) && lineLen == 0) {
            text = u"";
            len = 0;
            return true;
        }
        m_nCounter += step;
        const int64_t value = int64_t(m_nCounter);
        const size_t prefixLen = prefix ? prefix->size() : 0;
        const size_t suffixLen = suffix ? suffix->size() : 0;
        if (int64_t(prefixLen + suffixLen) > m_args.m_nMaxTextUnits) {
            m_status = BoxTooLong;
            return false;
        }
        // Room for the padding up to the width and the longest number.
        const size_t room = size_t(std::max<int32_t>(m_args.m_nWidth, 0)) + NumberDigitsMax;
        char16_t* p = m_arena.Alloc(prefixLen + room + suffixLen + 1);
        char16_t* w = p;
        if (prefix)
            w = std::copy(prefix->begin(), prefix->end(), w);
        if constexpr (TKind == BoxChars) {
            if (value < 0 || value > 0x10FFFF) {
                m_status = BoxBadArgument;
                return false;
            }
            if (value < 0x10000) {
                *w++ = char16_t(value);
            } else {
                *w++ = char16_t(0xD800 + ((value - 0x10000) >> 10));
                *w++ = char16_t(0xDC00 + (value & 0x3FF));
            }
        } else {
            constexpr int radix = TKind <= BoxNumber16Pad   ? 16
                                  : TKind <= BoxNumber10Pad ? 10
                                  : TKind <= BoxNumber8Pad  ? 8
                                                            : 2;
            constexpr bool pad = (TKind - BoxNumber16) % 2 == 1;
            w += FormatNumberDigits(w, value, radix, m_args.m_nWidth, pad, (flags & 0x2) != 0);
        }
        if (suffix)
            w = std::copy(suffix->begin(), suffix->end(), w);
        *w = 0;
        const size_t total = size_t(w - p);
        text = p;
        len = int64_t(total);
    }
    return true;
}

template <int TKind, bool TArray>
void CBoxRows<TKind, TArray>::Append(CPointU recStart, CPointU recEnd, const char16_t* text, int64_t len, CPlan* plan,
                                     const CSel& sel, int64_t back, int64_t forward)
{
    (void)sel;
    CReplaceInfo info;
    info.m_pText = len > 0 ? text : nullptr;
    info.m_ptStart = recStart;
    info.m_ptEnd = recEnd;
    info.m_nLength = int32_t(len);
    m_records.push_back(info);
    if (!m_args.m_bDiffers) {
        const bool inLine = recStart.y == recEnd.y && recStart.x <= recEnd.x && recEnd.x <= LineLen(recStart.y);
        const int64_t span = recEnd.x - recStart.x;
        const char16_t* held = inLine && span > 0 ? LineText(recStart.y) : nullptr;
        m_args.m_bDiffers = !inLine || span != len ||
                            (span > 0 && (!held || !text ||
                                           std::u16string_view(held + recStart.x, size_t(span)) !=
                                               std::u16string_view(text, size_t(len))));
    }
    if (plan) {
        plan->m_nBack = back;
        plan->m_nForward = forward;
        return;
    }
    const CPointU newEnd = TextEnd(m_shift, info);
    m_shift.Add(recEnd, newEnd);
    if (m_ptFirstEnd.y < 0)
        m_ptFirstEnd = newEnd;
    m_ptLastEnd = newEnd;
}

template <int TKind, bool TArray>
bool CBoxRows<TKind, TArray>::Row(const CSel& sel, CPlan* plan)
{
    const CPointU start = SelStart(sel), end = SelEnd(sel), caret = SelCaret(sel);
    const int64_t lines = m_doc.GetLineCount();
    if (caret.y < 0 || caret.y >= lines || start.y >= lines || end.y >= lines) {
        m_status = m_status ? m_status : 1;
        return false;
    }
    CFastStrLine lineGuard(&m_doc, caret.y);
    CStrLine* rec = lineGuard.Get();
    if (!rec)
        return false;
    m_nCaretLine = caret.y;
    m_nCaretLen = rec->GetLengthLocked(&m_doc, true);
    const int32_t side = m_args.m_nSideMode;
    if constexpr (IsDeleteKind(TKind)) {
        CPointU rs, re;
        bool act = true;
        if (!m_bCaretMode) {
            rs = {std::min<int64_t>(start.x, LineLen(start.y)), start.y};
            re = {std::min<int64_t>(end.x, LineLen(end.y)), end.y};
            if (!PosLess(rs, re))
                act = false;
        } else if (side == 5) {
            rs = {std::min<int64_t>(start.x, LineLen(start.y)), start.y};
            re = {LineLen(end.y), end.y};
        } else if (side == 6) {
            rs = {0, start.y};
            re = {std::min<int64_t>(end.x, LineLen(end.y)), end.y};
        } else if (side == 7) {
            rs = {0, start.y};
            const int64_t bottom = m_doc.GetRestrictBottom();
            if (end.y + 1 < bottom) {
                re = {0, end.y + 1};
            } else if (bottom <= 0 || bottom > lines) {
                re = {0, std::max<int64_t>(bottom - 1, 0)};
                if (bottom > lines)
                    re = {LineLen(lines - 1), lines - 1};
            } else {
                re = {LineLen(bottom - 1), bottom - 1};
            }
        } else if (side == -1 && TKind == BoxBackspace) {
            const int64_t len = LineLen(caret.y);
            if (PosEqual(start, caret) && (m_bAnyNonEmpty || m_args.m_bSideFlag)) {
                act = false;
            } else if (caret.x > len) {
                // Virtual space: nothing deleted, the caret one column left.
                if (plan)
                    plan->m_nBack = PlanMovedLeft;
                return true;
            } else if (caret.x > 0) {
                const char16_t* t = rec->GetText();
                rs = {PrevCharCluster(t, t + caret.x) - t, caret.y};
                re = caret;
            } else if (caret.y <= m_doc.GetRestrictTop(0) || ov::EditSkipsHiddenLine(m_doc, caret.y - 1)) {
                // A line the filter hides above is never joined unseen.
                act = false;
            } else {
                rs = {LineLen(caret.y - 1), caret.y - 1};
                re = caret;
            }
        } else if (side == -1) {
            const int64_t len = LineLen(caret.y);
            if (PosEqual(end, caret) && m_bAnyNonEmpty) {
                act = false;
            } else if (caret.x < len) {
                const char16_t* t = rec->GetText();
                rs = caret;
                re = {NextCharCluster(t + caret.x, t + len) - t, caret.y};
            } else if (caret.y + 1 >= std::min<int64_t>(m_doc.GetRestrictBottom(), lines) ||
                       ov::EditSkipsHiddenLine(m_doc, caret.y + 1)) {
                // Nor one hidden below.
                act = false;
            } else {
                rs = {len, caret.y};
                re = {0, caret.y + 1};
            }
        } else if (sel.IsEmpty()) {
            m_doc.DeleteWordSub(rec, caret, rs, re, side);
            rs = m_doc.LimitLogical(rs, false);
            re = m_doc.LimitLogical(re, false);
            if (!PosLess(rs, re))
                act = false;
        } else {
            rs = {std::min<int64_t>(start.x, LineLen(start.y)), start.y};
            re = {std::min<int64_t>(end.x, LineLen(end.y)), end.y};
        }
        if (!act || !PosLess(rs, re)) {
            if (plan)
                Unplaced(sel, plan);
            return true;
        }
        int64_t back = 0, forward = 0;
        if (m_bAnyNonEmpty && m_bCaretMode && side == -1) {
            back = PosLess(start, rs) ? SerialBetween(m_doc, start, rs) : 0;
            forward = PosLess(re, end) ? SerialBetween(m_doc, re, end) : 0;
        }
        Append(rs, re, nullptr, 0, plan, sel, back, forward);
        return true;
    } else {
        CPointU rs, re;
        int32_t startChar;
        if (m_bCaretMode) {
            rs = re = caret;
            startChar = int32_t(caret.x);
        } else {
            rs = {std::min<int64_t>(start.x, LineLen(start.y)), start.y};
            re = {std::min<int64_t>(end.x, LineLen(end.y)), end.y};
            startChar = int32_t(start.x);
        }
        const int64_t lineLen = LineLen(rs.y);
        const char16_t* text = nullptr;
        int64_t len = 0;
        const CPointU selText0 = rs, selText1 = re;
        if (!RowText(sel, selText0, selText1, startChar, lineLen, text, len))
            return false;
        int64_t padLen = 0;
        const int64_t pad = m_bCaretMode ? caret.x - lineLen : start.x - lineLen;
        // The line the row makes (what stays before and after the text, the spaces up to the
        // box, the text): refused whole past a line's length.
        const int64_t kept = rs.x + (LineLen(re.y) - re.x);
        if (kept + std::max<int64_t>(pad, 0) + len > m_args.m_nMaxTextUnits) {
            m_status = BoxTooLong;
            return false;
        }
        if (pad > 0) {
            char16_t* p = m_arena.Alloc(size_t(pad + len + 1));
            std::fill(p, p + pad, u' ');
            std::copy(text, text + len, p + pad);
            p[pad + len] = 0;
            text = p;
            padLen = pad;
            len += pad;
            rs = re = {lineLen, rs.y};
        }
        // Keep: the selection runs from its old start over the text and keeps what
        // followed its caret.
        const CPointU selStart = m_bCaretMode ? start : rs;
        const CPointU selCaret = m_bCaretMode ? caret : rs;
        const CPointU selEnd = m_bCaretMode ? end : rs;
        int64_t back = 0, forward = 0;
        if (m_args.m_bKeep) {
            int64_t textSerial = 0;
            if (len > 0) {
                if (text != m_pShapeText || len != m_nShapeLen) {
                    m_shape = ShapeOf(text, len);
                    m_pShapeText = text;
                    m_nShapeLen = len;
                }
                textSerial = m_shape.m_nSerial;
            }
            back = (pad > 0 ? SerialBetween(m_doc, selStart, {lineLen + padLen, rs.y}) - padLen
                            : SerialBetween(m_doc, selStart, rs)) +
                   textSerial;
            back = std::max<int64_t>(back, 0);
            forward = PosLess(selCaret, selEnd) ? SerialBetween(m_doc, selCaret, selEnd) : 0;
        }
        constexpr bool wrap = TKind == BoxWrap || TKind == BoxWrapTabs;
        if (m_bOverwrite && (m_bCaretMode || wrap) && re.x < LineLen(re.y)) {
            // One character goes (a cluster, a tab, a surrogate pair counting once); a typed
            // string takes as many as it has, as at one caret, never past the line's end. (A
            // pair around a selection, a paste or a series takes one.)
            const char16_t* t = LineText(re.y);
            const int64_t l = LineLen(re.y);
            int64_t x = re.x;
            constexpr bool plainText = TKind == BoxText || TKind == BoxStrArray;
            const bool counted = plainText && m_args.m_bTypedString && text;
            const char16_t* typed = counted ? text : nullptr;
            const char16_t* const typedEnd = counted ? text + len : nullptr;
            do {
                x = t ? NextCharCluster(t + x, t + l) - t : x + 1;
                if (typed && typed < typedEnd) {
                    const char16_t* next = NextCharCluster(typed, typedEnd);
                    typed = next > typed ? next : typed + 1;
                }
            } while (typed && typed < typedEnd && x < l);
            forward = std::max<int64_t>(forward - (x - re.x), 0);
            re.x = x;
        }
        if (len == 0 && PosEqual(rs, re)) {
            if (plan)
                Unplaced(sel, plan);
            return true;
        }
        Append(rs, re, text, len, plan, sel, back, forward);
        return true;
    }
}

template <int TKind, bool TArray>
void CBoxRows<TKind, TArray>::PlaceSels(std::vector<CSel>& sels)
{
    // Top-most first, as gathered: each placed selection takes the next record, and the
    // records so far move the selections below them.
    CShift shift;
    size_t r = 0;
    for (size_t i = sels.size(); i-- > 0;) {
        const CPlan& p = m_plans[i];
        CSel& s = sels[i];
        if (p.m_nBack == PlanMoved || p.m_nBack == PlanMovedLeft) {
            CPointU caret = shift.Map(SelCaret(s));
            CPointU start = shift.Map(SelStart(s)), end = shift.Map(SelEnd(s));
            if (p.m_nBack == PlanMovedLeft) {
                caret.x = std::max<int64_t>(caret.x - 1, 0);
                if (s.IsEmpty())
                    start = end = caret;
            }
            s = MakeSel(start, end, caret);
            continue;
        }
        const CReplaceInfo& info = m_records[r++];
        const CPointU caret = TextEnd(shift, info);
        shift.Add(info.m_ptEnd, caret);
        const CPointU start = MinusSerial(m_doc, caret, p.m_nBack);
        const CPointU end = p.m_nForward > 0 ? m_doc.LogicalPlusSerial(caret, p.m_nForward) : caret;
        s = MakeSel(start, end, caret);
    }
}

template <int TKind, bool TArray>
void CBoxRows<TKind, TArray>::KeepApplied(std::vector<CSel>* sels, int64_t applied)
{
    const size_t skip = m_records.size() - size_t(std::clamp<int64_t>(applied, 0, int64_t(m_records.size())));
    if (sels) {
        // Placed top-most first: the first plans that take a record take the skipped ones.
        size_t seen = 0;
        for (size_t i = sels->size(); i-- > 0 && seen < skip;) {
            CPlan& p = m_plans[i];
            if (p.m_nBack == PlanMoved || p.m_nBack == PlanMovedLeft)
                continue;
            p.m_nBack = PlanMoved;
            ++seen;
        }
    }
    m_records.erase(m_records.begin(), m_records.begin() + ptrdiff_t(skip));
    // The ends of the first and the last row written, as Append found them for all.
    CShift shift;
    for (size_t r = 0; r < m_records.size(); ++r) {
        const CPointU end = TextEnd(shift, m_records[r]);
        shift.Add(m_records[r].m_ptEnd, end);
        if (r == 0)
            m_ptFirstEnd = end;
        m_ptLastEnd = end;
    }
}

template <int TKind, bool TArray>
ov::HRESULT CBoxRows<TKind, TArray>::Run()
{
    CViewData& d = m_data;
    IViewCoreHooks& hooks = *m_args.m_pHooks;
    const CViewCoreTuning& tuning = m_core.m_tuning;
    std::vector<CSel>* sels = TArray ? d.m_pSelArray : nullptr;
    const int32_t side = m_args.m_nSideMode;
    const bool sideMode = side >= 5 && side <= 7;
    m_bOverwrite = g_HostSettings.m_bOverwrite;
    if constexpr (TKind == BoxChars || IsNumberKind(TKind))
        m_nCounter = uint64_t(m_args.m_nFirst) - uint64_t(m_args.m_nStep);

    // Rows of the without-array form.
    int64_t firstRow = 0, endRow = 0;
    int32_t left = 0, right = 0;
    if constexpr (TArray) {
        m_bAnyNonEmpty = !m_core.AreAllSelEmpty();
        m_bCaretMode = d.m_bKeepColumnTyping || !m_bAnyNonEmpty || sideMode;
    } else {
        CPointU a = d.m_ptSelStart, b = d.m_ptSelEnd;
        if (!d.m_bSel)
            a = b = d.m_ptLogicalCaret;
        if (PosLess(b, a))
            std::swap(a, b);
        // The box's columns come from its corners as they are (they may lie past their
        // lines' ends); only the rows are limited to the document.
        left = int32_t(m_doc.LogicalToView(a, false, d.m_bBox != 0).x);
        right = int32_t(m_doc.LogicalToView(b, false, d.m_bBox != 0).x);
        a = m_doc.LimitLogical(a, d.m_bSeparateCrLf);
        b = m_doc.LimitLogical(b, d.m_bSeparateCrLf);
        firstRow = a.y;
        endRow = std::min<int64_t>(b.y + 1, m_doc.GetLineCount());
        if (left > right)
            std::swap(left, right);
        m_bCaretMode = d.m_bKeepColumnTyping || sideMode;
    }
    const int64_t rows = TArray ? int64_t(sels->size()) : std::max<int64_t>(endRow - firstRow, 0);

    CProgressDlg localProgress;
    CDocProgress& progress = tuning.m_pBoxProgress ? *tuning.m_pBoxProgress : localProgress;
    progress.m_wTitle = IsDeleteKind(TKind) ? 538 : 541;
    progress.m_nStartTime = tuning.m_pfnClock();
    if (CProgressDlg::s_pWindow.load())
        progress.Begin(progress.m_wTitle, nullptr, false, false, false);
    progress.Start(20000, rows, 534, false);

    // Gathering may run out of memory: the selections are not touched until the records
    // are applied, so an escape gives up the call and changes nothing.
    // A cancel ends the loop; the rows gathered so far are applied.
    int64_t visited = 0;
    auto gather = [&] {
        m_records.reserve(size_t(rows));
        if constexpr (TArray)
            m_plans.resize(size_t(rows));
        if (m_doc.m_File.IsOpen())
            m_doc.ReleasePendingLines();
        ov::CProgressCounter counter(progress, tuning.m_pfnClock);
        for (int64_t k = 0; k < rows; ++k) {
            if (tuning.m_nFailRowAt > 0 && k + 1 == tuning.m_nFailRowAt)
                ov::RaiseNoMemory();
            bool go = true;
            if constexpr (TArray) {
                const size_t i = size_t(rows - 1 - k);
                go = Row((*sels)[i], &m_plans[i]);
            } else {
                const int64_t line = firstRow + k;
                int32_t from = -1, to = -1;
                m_doc.GetSelBoxSub(line, left, right, &from, &to, true);
                if (from >= 0) {
                    const CSel row = m_bCaretMode ? MakeSel({from, line}, {from, line}, {from, line})
                                                  : MakeSel({from, line}, {std::max(to, from), line}, {to, line});
                    go = Row(row, nullptr);
                }
            }
            if (!go)
                break;
            ++m_nRow;
            ++visited;
            if (!counter.Step(k + 1, rows))
                break;
        }
        // Selections not visited (a cancel, a missing line) move with the records above.
        if constexpr (TArray)
            for (int64_t k = visited; k < rows; ++k)
                Unplaced((*sels)[size_t(rows - 1 - k)], &m_plans[size_t(rows - 1 - k)]);
    };
    if (!ov::CallCatchNoMemory(gather)) {
        hooks.NoMemory();
        return NoMemoryStatus;
    }
    if (m_status < 0)
        return m_status;
    if (m_records.empty()) {
        // Nothing to replace; carets in virtual space still step left.
        if constexpr (TArray)
            PlaceSels(*sels);
        return 1;
    }
    if (m_args.m_bSkipSame && !m_args.m_bDiffers) {
        // A command that keeps the selection, and every record gives its range the text it
        // holds (numbering that writes the digits there, a fill copying what the cells
        // hold): nothing is applied, so nothing changes.
        m_args.m_bSame = true;
        return 1;
    }

    // Memory running out part-way takes back the records applied before it through their
    // own undo records: the text is as it was and no step is left. Only where those cannot
    // be replayed do the records applied stay, with the history given up. A cancel keeps
    // the rows done before it, as a cancel while the rows are gathered does: the apply
    // gives them one undo step, their carets are placed after their text, the others keep
    // their places, and the write answers as one cut short while gathering.
    ov::HRESULT status = NoMemoryStatus;
    const CHistoryMark historyBefore = m_doc.m_UndoList.Mark();
    bool changed = false;
    int64_t applied = 0;
    const ov::HRESULT done = ApplyOrTakeBack(
        m_doc,
        [&](int64_t& count) {
            status = m_doc.ActualReplace(&m_records, &progress, m_args.m_nReplaceFlags, false, nullptr, 0,
                                         IsDeleteKind(TKind), &count);
            applied = count;
            return status == ov::E_ABORT ? ov::HRESULT(0) : status;
        },
        changed);
    if (ov::Failed(done) && !ov::Failed(status))
        status = done;
    if (status == ov::E_ABORT && !ov::Failed(done)) {
        KeepApplied(sels, applied);
        if (m_records.empty()) {
            // Cancelled before any row was applied: nothing changed.
            if constexpr (TArray)
                PlaceSels(*sels);
            return 1;
        }
        status = 0;
    }
    if (status == NoMemoryStatus)
        hooks.NoMemory();
    if (ov::Failed(status)) {
        // Records applied before the failure that could not be taken back stay applied:
        // keep the selections inside the document and in order.
        if (!m_doc.m_UndoList.EndsAt(historyBefore) && sels) {
            for (CSel& s : *sels) {
                const CPointU a = m_doc.LimitLogical(SelStart(s), false), b = m_doc.LimitLogical(SelEnd(s), false),
                              c = m_doc.LimitLogical(SelCaret(s), false);
                s = MakeSel(a, b, c);
            }
            m_core.NormalizeSelArray();
        }
        m_args.m_bChanged = !m_doc.m_UndoList.EndsAt(historyBefore);
        return status;
    }
    if constexpr (TArray) {
        PlaceSels(*sels);
    } else {
        d.m_ptSelStart = m_ptFirstEnd;
        d.m_ptSelEnd = m_ptLastEnd;
        hooks.SetLogicalCaret(m_ptLastEnd, false);
    }
    return 0;
}

template <int TKind, bool TArray>
ov::HRESULT BoxWrite(CViewCore& core, CBoxArgs& args)
{
    CBoxRows<TKind, TArray> rows(core, args);
    return rows.Run();
}

template <int... TKinds>
struct CWriterTable {
    static constexpr PFN_BOX_WRITER s_with[] = {BoxWrite<TKinds, true>...};
    static constexpr PFN_BOX_WRITER s_without[] = {BoxWrite<TKinds, false>...};
};

using CWriters = CWriterTable<BoxText, BoxStrArray, BoxTabs, BoxWrap, BoxWrapTabs, BoxChars, BoxNumber16,
                              BoxNumber16Pad, BoxNumber10, BoxNumber10Pad, BoxNumber8, BoxNumber8Pad, BoxNumber2,
                              BoxNumber2Pad, BoxBackspace, BoxDelete>;

}  // namespace

PFN_BOX_WRITER BoxWriter(EBoxKind kind, bool withArray)
{
    if (kind < 0 || kind >= BoxKindCount)
        return nullptr;
    return withArray ? CWriters::s_with[kind] : CWriters::s_without[kind];
}
