/*
 * Finds where the rows of one line end and hands the resulting positions to StoreRetPos.
 * CalcRetPosT works out the width of the first and the later rows, then loops: RowBreak asks the
 * chosen kernel for the first position that does not fit, CRowRules may move it, and the next row
 * starts there. NextRetPosDev is the kernel that adds up device widths, while the column kernels
 * come from column_measure.h. A layout that starts inside the line keeps the earlier positions of
 * the stored array and resumes one row ahead of the change. The last row has no entry, so a line
 * that fits in one row ends with an empty list.
 */
#pragma once
// The body of the row layout family; included only by wrap_layout_<width>.cpp.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"
#include "core/document/layout/column_measure.h"
#include "core/document/layout/text_measure.h"
#include "core/document/layout/wrap_layout.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/char_width.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace wrap_detail {

template <class TWidth>
constexpr bool IsInt = std::is_same_v<TWidth, int64_t>;

template <class TWidth>
TWidth Trunc(double v)
{
    // The whole-number instances cut toward zero, so 607.5 becomes 607; the double instances pass
    // the value through.
    if constexpr (IsInt<TWidth>)
        return int64_t(v);
    else
        return v;
}

template <class TWidth>
TWidth TabStop(TWidth x, TWidth base, TWidth tabWidth)
{
    // Without a positive tab width there are no stops: a tab then takes no width, and the division
    // below is avoided.
    if (tabWidth <= 0)
        return x;
    // A quarter of base is added before the division, so a tab that starts just short of a stop
    // goes on to the following one. With base 8 and tab width 32, x 29 gives 32, but x 30 gives
    // (30 + 2) / 32 = 1 and so 64.
    if constexpr (IsInt<TWidth>)
        return tabWidth * ((x + base / 4) / tabWidth) + tabWidth;
    else
        return tabWidth * (std::floor((x + base / 4) / tabWidth) + 1);
}

inline const char16_t* SkipContinuation(const char16_t* p, const char16_t* E)
{
    return SkipClusterTail(p, E);
}

/// Width of [r, s) measured from x 0 with tab stops, as the instance measures it.
template <class TWidth, bool TCluster>
TWidth Span(CDocCore* doc, const char16_t* r, const char16_t* s)
{
    const CCharsetInfo& info = doc->m_CharsetInfo;
    const int32_t n = int32_t(s - r);
    if constexpr (IsInt<TWidth>)
        return TCluster ? info.GetStringWidthInt(r, n, n, -1, doc, -1) : info.GetStringWidthIntSimple(r, n, n, -1, doc, -1);
    else
        return TCluster ? info.GetStringWidth(r, n, n, -1, doc, -1) : info.GetStringWidthSimple(r, n, n, -1, doc, -1);
}

template <class TWidth>
TWidth UnitWidth(const CCharsetInfo& info, char16_t c)
{
    if constexpr (IsInt<TWidth>)
        return info.m_pnWidthTable[c];
    else
        return info.m_pfWidthTable[c];
}

inline bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

inline bool InList(const char16_t* list, char16_t c)
{
    // A null or empty list matches nothing, and U+0000 is never found because it ends the list.
    for (; list && *list; ++list)
        if (*list == c)
            return true;
    return false;
}

}  // namespace wrap_detail

template <class TWidth, bool TCluster>
const char16_t* NextRetPosDev(CDocCore* doc, const char16_t* L, const char16_t* E, int64_t line, bool assumeFixed,
                              TWidth w, TWidth* remain, TWidth* widthAt)
{
    using namespace wrap_detail;
    const CCharsetInfo& info = doc->m_CharsetInfo;
    const TWidth base = Trunc<TWidth>(info.BaseWidth());
    // Units that SkipClusterTail passes over at L add no width, as they continue a cluster begun
    // before L. If nothing else is left, the text fits with the whole of w to spare.
    const char16_t* r = TCluster ? SkipContinuation(L, E) : L;
    if (r >= E) {
        if (remain)
            *remain = w;
        if (widthAt)
            *widthAt = 0;
        return E;
    }
    const double units = double(E - r);
    // An estimate of how many units fit if each were one base wide: w 100 and base 8 give 12. With
    // a base of zero all units count, and a negative w ends as 0 in m.
    const double fit = base > 0 ? std::floor(double(w) / double(base)) : units;
    const int64_t m = int64_t(std::max(0.0, std::min(units, fit)));
    if (assumeFixed && m > g_nDisableCalcColor) {
        const char16_t* cut = r + m;
        // A cut by count must not split a surrogate pair.
        if (cut < E && IsLowSurrogateUnit(*cut) && cut > r && IsHighSurrogateUnit(cut[-1]))
            --cut;
        return cut;
    }
    const TWidth tabWidth = Trunc<TWidth>(info.BaseWidth() * doc->GetTabSpace());
    TWidth x = 0;
    TWidth before = 0;      // total before the unit or cluster being measured
    TWidth beforePrev = 0;  // total before the unit ahead of it (per-unit text)
    const char16_t* p = r;
    // Only rows estimated above this many units try the jump; shorter ones are added up from their
    // start.
    if (m > 262144) {
        double ratio = doc->m_dWrapFillRatio.load(std::memory_order_relaxed);
        auto jump = [&](double share) {
            // The landing point is capped at E and moved past a cluster tail or a low surrogate.
            // The loop below therefore never begins on the second half of a pair, where beforePrev
            // would not yet hold the total before the first half.
            const char16_t* s = r + std::min<int64_t>(int64_t(share * double(m)), E - r);
            return TCluster ? SkipContinuation(s, E) : (s < E && IsLowSurrogateUnit(*s) ? s + 1 : s);
        };
        const char16_t* s = jump(ratio);
        // Measured through the line's checkpoints, so a learnt ratio makes this cheap.
        auto measure = [&](const char16_t* to) {
            return CTextMeasure<TWidth, TCluster>::PlainWidth(doc, r, int32_t(E - r), int32_t(to - r), line, base,
                                                              tabWidth);
        };
        TWidth c = measure(s);
        // The jump reached or passed w, so the share is scaled to land about 40 bases short. With
        // base 8, w 4000000, ratio 1 and a measured c of 5000000, lower is (4000000 - 320) /
        // 5000000 = 0.799936.
        if (c >= w && c != 0 && double(w) > 40.0 * double(base)) {
            const double lower = (double(w) - 40.0 * double(base)) / double(c) * ratio;
            if (lower < ratio) {
                // The ratio is shared by the whole document and is only ever lowered here. Relaxed
                // order is enough because it just decides where the scan starts; the loop below
                // still finds the break.
                doc->m_dWrapFillRatio.store(lower, std::memory_order_relaxed);
                s = jump(lower);
                c = measure(s);
            }
        }
        // The jump counts only when it ends strictly before w. Otherwise the break lies at or
        // before s, and the scan has to start at r with x 0.
        if (c < w) {
            p = s;
            x = c;
        }
    }
    while (p < E) {
        const char16_t* start = p;
        const char16_t c = *p;
        beforePrev = before;
        before = x;
        if (c == u'\t') {
            x = TabStop<TWidth>(x, base, tabWidth);
            // Below U+0300 a unit's own table entry is enough, but in cluster text only if the
            // next unit is below it too, since a mark there would belong to this unit.
            ++p;
        } else if (c < 0x0300 && (!TCluster || p + 1 >= E || p[1] < 0x0300)) {
            x += UnitWidth<TWidth>(info, c);
            ++p;
        } else if constexpr (TCluster) {
            // A base with marks after it is measured as one cluster, so no row ends
            // between them.
            if constexpr (IsInt<TWidth>)
                p = info.GetCharWidthInt(p, x, E);
            else
                p = info.GetCharWidth(p, x, E);
        } else {
            x += info.m_bProportional ? UnitWidth<TWidth>(info, c) : base * TWidth(g_abCharWidth[c]);
            ++p;
        }
        // An exact fit keeps the unit or cluster just measured in this row, so the break is behind
        // it.
        if (x == w) {
            if (widthAt)
                *widthAt = x;
            return p;
        }
        if (x > w) {
            if constexpr (TCluster) {
                // The cluster that crossed w goes down whole. Its start may lie before the unit
                // where this step began; the width up to it is then found by taking the cluster's
                // own span off the total.
                const char16_t* cluster = std::max(PrevCharCluster(r, p), r);
                if (widthAt)
                    *widthAt = cluster == start ? before : x - Span<TWidth, TCluster>(doc, cluster, p);
                return cluster;
            }
            // When the second half of a pair overflows, the break goes before the first half. With
            // widths 10, 10, 10 for a letter and the two halves and w 25, the totals are 10, 20,
            // 30, so the result is index 1 and widthAt gets beforePrev, 10.
            const bool lowHalf = IsLowSurrogateUnit(*start) && start > r && IsHighSurrogateUnit(start[-1]);
            if (widthAt)
                *widthAt = lowHalf ? beforePrev : before;
            return lowHalf ? start - 1 : start;
        }
    }
    if (remain)
        *remain = w - x;
    if (widthAt)
        *widthAt = x;
    return E;
}

namespace wrap_detail {

template <class TWidth, ERowKernel TKernel>
const char16_t* RowBreak(CDocCore* doc, const char16_t* L, const char16_t* E, int64_t line, TWidth w)
{
    if constexpr (TKernel == ERowKernel::DevCluster)
        return NextRetPosDev<TWidth, true>(doc, L, E, line, g_bAssumeFixedWidthFont, w);
    else if constexpr (TKernel == ERowKernel::DevSimple)
        return NextRetPosDev<TWidth, false>(doc, L, E, line, g_bAssumeFixedWidthFont, w);
    else {
        // The column kernels take a whole 32-bit count, so 80.9 becomes 80 and a negative width 0.
        // They answer with an offset from L, which is turned into a pointer and capped at E below.
        const int32_t columns = int32_t(std::clamp<double>(std::floor(double(w)), 0.0, double(INT32_MAX)));
        const int64_t n = TKernel == ERowKernel::ColumnUnicode ? NextRetPosUnicode(doc, L, E, columns, 0, nullptr, 0, line)
                                                                : NextRetPosFixed(doc, L, E, columns, 0, nullptr, 0, line);
        return std::min(L + n, E);
    }
}

constexpr bool ByCluster(ERowKernel k)
{
    return k == ERowKernel::DevCluster || k == ERowKernel::ColumnUnicode;
}

constexpr bool InDeviceUnits(ERowKernel k)
{
    return k == ERowKernel::DevCluster || k == ERowKernel::DevSimple;
}

/// The row rules that move a break S found by the kernel in the row [L, E).
template <bool TCluster>
class CRowRules {
public:
    // Only pointers are kept, so the text, the settings and the face list must outlive the object.
    CRowRules(const char16_t* text, const char16_t* E, const CCustomizeInfo* info, const std::vector<std::u16string>* faces)
        : m_text(text), m_E(E), m_info(info), m_faces(faces)
    {
    }

    // The per-unit form does not stop at L; its callers compare the result with L or check the
    // row's length first.
    const char16_t* Prev(const char16_t* L, const char16_t* p) const
    {
        return TCluster ? std::max(PrevCharCluster(m_text, p), L) : p - 1;
    }
    const char16_t* ClusterAt(const char16_t* p) const { return TCluster ? NextCharCluster(p, m_E) : p + 1; }

    bool Narrow(const char16_t* p) const { return GetUnicodeCharWidth(p) == 1 && !IsCombiningMark(*p); }
    // Blanks, underscores and alphanumeric characters are never marks, and with m_bWordWrapMark
    // off nothing is, so punctuation then moves together with its word.
    bool IsMark(const char16_t* p) const
    {
        return m_info->m_bWordWrapMark && !IsBlank(*p) && *p != u'_' && !IsAlphanumericChar(*p);
    }

    // Walks back from S to the start of the word that S would cut. In "ab cd ef" a break at 4 or
    // at the blank at 5 moves to 3, and one at 6 stays. If the walk reaches the row's first
    // cluster the word fills the row, and S is returned to cut it there. S must lie before E
    // because it is read at once.
    const char16_t* WordWrap(const char16_t* L, const char16_t* S) const
    {
        if (!Narrow(S) || IsMark(S))
            return S;
        bool blank = IsBlank(*S);
        for (const char16_t* q = S;;) {
            const char16_t* prev = Prev(L, q);
            if (prev <= L)
                return S;
            if (IsBlank(*prev)) {
                if (!blank)
                    return q;
            } else if (!Narrow(prev) || IsMark(prev)) {
                // A wide character or a mark allows a break right behind it, so the walk need not
                // look for a blank.
                return ClusterAt(prev);
            } else {
                blank = false;
            }
            q = prev;
        }
    }

    // Two single steps, in this order. A line-end character before S goes down to the next row: in
    // "ab(c" S 3 becomes 2. Then a line-start character at S is pulled up even though it exceeds
    // the width: in "abc)" S 3 becomes 4, which is the end, and the driver adds no further row.
    const char16_t* Kinsoku(const char16_t* L, const char16_t* S) const
    {
        if (S - L > 1 && InList(m_info->m_szKinsokuEnd, S[-1]))
            S = Prev(L, S);
        if (S < m_E && S > m_text && InList(m_info->m_szKinsokuBegin, *S) && !IsBlank(S[-1]))
            ++S;
        return S;
    }

    const char16_t* Faces(const char16_t* L, const char16_t* S) const
    {
        for (const std::u16string& face : *m_faces) {
            const int64_t len = int64_t(face.size());
            if (len < 1 || len > 16)
                continue;
            // The window holds just the places where a face would straddle S, and begins no
            // earlier than L + 1 so that the row keeps a unit. For ":-)" in "ab:-)" with S 3 it
            // spans 1 to 5, the face is found at 2, and the break moves there. Later faces are
            // tested against the moved break.
            const char16_t* first = std::max(S - (len - 1), L + 1);
            const char16_t* last = S + std::min<int64_t>(len - 1, m_E - S);
            const char16_t* found = std::search(first, last, face.begin(), face.end());
            if (found != last)
                S = found;
        }
        return S;
    }

private:
    const char16_t* m_text;
    const char16_t* m_E;
    const CCustomizeInfo* m_info;
    const std::vector<std::u16string>* m_faces;
};

/// Indentation of a line's leading blanks in columns, limited by the wrap width.
inline int32_t IndentColumns(const CDocCore* doc, const char16_t* text, int32_t len, uint8_t flags)
{
    // A tab goes to the next stop: with tab 4, two blanks and a tab give 4 columns. In CSV mode a
    // tab counts as one column. U+3000 counts as two, or ends the indent when flag bit 2 is set.
    const int tab = doc->GetConfigTabSpace();
    int64_t indent = 0;
    for (int32_t i = 0; i < len; ++i) {
        const char16_t c = text[i];
        if (c == u' ')
            indent += 1;
        else if (c == u'\t')
            indent = doc->m_nCsvMode != 0 ? indent + 1 : (indent / tab + 1) * tab;
        else if (c == 0x3000 && !(flags & 2))
            indent += 2;
        else
            break;
    }
    const int64_t most = int64_t(doc->m_nMaxLineWidth.load(std::memory_order_relaxed)) - 8;
    return int32_t(std::max<int64_t>(0, std::min(indent, most)));
}

/// Stores the positions as the line's array (reused when it has room).
void StoreRetPos(CStrLine* rec, CDocCore* doc, const std::vector<int32_t>& positions);

}  // namespace wrap_detail

template <class TWidth, ERowKernel TKernel>
void CalcRetPosT(CStrLine* rec, CDocCore* doc, int32_t nStart, int64_t line, std::vector<int32_t>& scratch,
                 bool quote, TWidth width, const CWrapOptions& options)
{
    using namespace wrap_detail;
    constexpr bool cluster = ByCluster(TKernel);
    const int32_t len = rec->GetLength();
    // Without an array the line reads as one row, which is what empty lines and lines inside a
    // Markdown table get.
    if (len == 0 || (doc->m_pMarkdown && line >= 0 && FindRangeAt(doc->m_pMarkdown->m_aTables, line))) {
        rec->FreeRetPos(doc);
        return;
    }
    scratch.clear();
    int32_t restart = 0;
    int32_t* array = rec->RetPosArray();
    if (nStart == 0) {
        rec->FreeRetPos(doc);
        if (line >= 0 && line < doc->GetLineCount()) {
            CStrLine* marked = doc->RecordAt(line);
            if (!(marked->m_wFlags & LineFlag::LayoutMark))
                marked->m_wFlags |= LineFlag::LayoutMark;
        }
    } else if (array) {
        // array[0] is the row count and the entries after it are the starts of rows 1 and up. With
        // starts 10, 20, 30 and nStart 25, k becomes 2, position 10 is kept and layout restarts at
        // 10. That is one row above the change, because the edit may let text move up into that
        // row.
        const int32_t n = array[0];
        if (n < 3) {
            if (n == 2)
                array[0] = 1;
        } else {
            int32_t k = n - 1;
            for (int32_t i = 1; i <= n - 2; ++i) {
                if (array[i + 1] > nStart) {
                    k = i;
                    break;
                }
            }
            array[0] = k;
            if (k > 1)
                restart = array[k - 1];
        }
        for (int32_t i = 1; i < array[0]; ++i)
            scratch.push_back(array[i]);
    }
    const char16_t* text = rec->GetText();
    CLineBuf hidden;
    // The substitute text is measured with the line's own len, so its positions are stored as
    // positions of the line. The buffer must live until the loop is done, as text points into it.
    if (doc->m_pMarkdown && doc->m_pfnHideMarkdown && doc->m_pfnHideMarkdown(doc, text, len, hidden, line) >= 0)
        text = hidden.m_p;
    const char16_t* E = text + len;

    static const CCustomizeInfo defaults = [] {
        CCustomizeInfo info{};
        ov::MakeDefaultCustomizeInfo(-1, info);
        return info;
    }();
    static const std::vector<std::u16string> noFaces;
    const CCustomizeInfo& info = doc->m_pConfig ? doc->m_pConfig->m_CustomizeInfo : defaults;
    const std::vector<std::u16string>& faces = doc->m_pConfig ? doc->m_pConfig->m_asFaces : noFaces;
    const double base = doc->m_CharsetInfo.BaseWidth();
    // Margins and indents are set in columns; the device kernels need them multiplied by the base
    // width, so a margin of 70 at base 8 is 560.
    const double perColumn = InDeviceUnits(TKernel) ? base : 1.0;

    TWidth first = width;
    const int32_t prefixLen = int32_t(std::char_traits<char16_t>::length(info.m_szPrefix));
    // A line that opens with the prefix takes the quote margin for all its rows, since next starts
    // out from first.
    if (quote && prefixLen > 0 && len >= prefixLen && std::equal(text, text + prefixLen, info.m_szPrefix))
        first = Trunc<TWidth>(double(info.m_nMarginQuote) * perColumn);
    TWidth next = first;
    if (info.m_bWrapIndent & 1) {
        const int32_t indent = IndentColumns(doc, text, len, info.m_bWrapIndent);
        next = first - Trunc<TWidth>(double(indent) * perColumn);
        // Later rows give up the indent but keep at least 8 columns: a margin of 20 with an indent
        // of 16 gives 8, not 4.
        next = std::max(next, TWidth(8) * Trunc<TWidth>(perColumn));
    }
    const CRowRules<cluster> rules(text, E, &info, &faces);
    const char16_t* L = text + restart;
    TWidth w = restart == 0 ? first : next;
    for (;;) {
        const char16_t* S = RowBreak<TWidth, TKernel>(doc, L, E, line, w);
        if (S >= E)
            break;
        // Per-unit kernels count a surrogate pair as two units; a row never ends inside one.
        if (S - L > 1 && IsLowSurrogateUnit(*S) && IsHighSurrogateUnit(S[-1]))
            --S;
        // Each rule works on the break the one before it left, so faces have the last word. A rule
        // that returns the end finishes the line, with the rest as its last row.
        if (options.m_bWordWrap && (S = rules.WordWrap(L, S)) >= E)
            break;
        if (options.m_bKinsoku && (S = rules.Kinsoku(L, S)) >= E)
            break;
        if (options.m_bFace && (S = rules.Faces(L, S)) >= E)
            break;
        // A row must take at least one cluster, even one wider than w; otherwise L would not
        // advance and the loop would not end.
        if (S <= L && (S = rules.ClusterAt(L)) >= E)
            break;
        scratch.push_back(int32_t(S - text));
        L = S;
        w = next;
    }
    StoreRetPos(rec, doc, scratch);
}
