// The row ends a pane keeps for its widest-row measure: a row's end as its last cell's
// column start and the width of that cell's text, the second read again at each measure.

#include "app/pane/pane_row_ends.h"

#include "core/document/layout/column_measure.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

/// Device x of a view column of a line as OVPaneDevX converts a position with fixed metrics.
double ColumnDevX(const ov::CBasicView& view, int64_t column, int64_t line)
{
    const CDocCore& doc = *view.m_pDoc;
    const double scroll = double(view.m_ViewData.m_ptScroll.x);
    const double dev = doc.m_CharsetInfo.m_dOriginX + (double(column) - scroll) * doc.GetCxChar(line);
    return dev - doc.m_CharsetInfo.m_dOriginX + scroll * doc.m_CharsetInfo.m_dCellWidth;
}

/// The character rule the core measures a line by: its record's, -1 without text (0: not
/// yet decided, or the line is gone; nothing is kept then). The record is read under the
/// lines lock (records move while a file is read in) and its flags as their writer stores them.
int LineCharRule(CDocCore& doc, int64_t line)
{
    ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
    if (line < 0 || line >= doc.GetLineCount())
        return 0;
    const CStrLine* rec = doc.RecordAt(line);
    return rec->m_pText ? int(__atomic_load_n(&rec->m_pText->m_byCharFlags, __ATOMIC_RELAXED) & 3) : -1;
}

uint64_t TextDigest(const std::u16string& text)
{
    return std::hash<std::u16string_view>{}(std::u16string_view(text));
}

}  // namespace

double CPaneRowEnds::RowEndX(const ov::CBasicView& view, int64_t viewLine)
{
    CDocCore& doc = *view.m_pDoc;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode && !m_rows.empty())
        Clear();  // the document left its separated-values mode
    const bool proportional = (doc.m_CharsetInfo.m_bProportional & 1) != 0 && doc.m_nCodePage != 65540;
    if (!mode || viewLine < 0 || viewLine >= doc.GetViewLineCount() || doc.m_pMarkdown || doc.m_bCsvCellMode ||
        doc.m_byWrapMode != 0 || doc.MayHideLines() || proportional)
        return OVRowEndX(view, viewLine);
    // Reading the row and keeping it allocate: memory running out measures by the core alone
    // and keeps nothing (this runs from the toolkit's handlers, which must not see it).
    double x = 0;
    auto measure = [&] { x = KeptRowEndX(view, viewLine, *mode); };
    if (ov::CallCatchNoMemory(measure))
        return x;
    Clear();
    std::u16string().swap(m_text);
    return OVRowEndX(view, viewLine);
}

void CPaneRowEnds::SetRowsInView(int64_t first, int64_t end)
{
    m_first = first;
    m_end = std::max(first, end);
    m_limit = std::max<size_t>(MaxRows, size_t(2 * (m_end - m_first)));
    if (m_rows.size() > m_limit)
        EvictOutsideView();
}

void CPaneRowEnds::EvictOutsideView()
{
    std::erase_if(m_rows, [&](const auto& kv) { return kv.first < m_first || kv.first >= m_end; });
}

bool CPaneRowEnds::FromKept(const ov::CBasicView& view, const CSV& mode, int64_t line, double& x)
{
    const auto it = m_rows.find(line);
    if (it == m_rows.end())
        return false;
    CEnd& e = it->second;
    const int rule = LineCharRule(*view.m_pDoc, line);
    if (e.state == CEnd::Kept && rule != 0 && e.charRule == rule && e.ambiguousWide == g_bBasicAmbiguousWide &&
        e.hangulJamo == g_bHangulJamo && e.text.size() == m_text.size() &&
        std::memcmp(&e.mode, &mode, sizeof(CSV)) == 0 &&
        std::memcmp(e.text.data(), m_text.data(), m_text.size() * sizeof(char16_t)) == 0) {
        ++m_hits;
        const int64_t start = e.lastSep >= 0 ? view.m_pDoc->GetSepPos(e.lastSep) : 0;
        x = ColumnDevX(view, int(e.tail + start), line);
        return true;
    }
    return false;
}

void CPaneRowEnds::Keep(const ov::CBasicView& view, const CSV& mode, int64_t line, double x)
{
    CDocCore& doc = *view.m_pDoc;
    const int rule = LineCharRule(doc, line);
    const auto it = m_rows.find(line);
    if (rule == 0) {
        if (it != m_rows.end())
            m_rows.erase(it);
        return;
    }
    const uint64_t digest = TextDigest(m_text);
    if (it != m_rows.end() && it->second.state == CEnd::NotKept && it->second.digest == digest &&
        it->second.size == m_text.size())
        return;  // its parts did not give the core's measure: measured by the core alone
    if (it == m_rows.end() || it->second.state != CEnd::Seen || it->second.digest != digest ||
        it->second.size != m_text.size()) {
        // Seen once (or changed since): only its digest is noted, the text is not copied.
        if (it == m_rows.end() && m_rows.size() >= m_limit)
            EvictOutsideView();
        if (it == m_rows.end() && m_rows.size() >= m_limit)
            return;
        CEnd& e = it != m_rows.end() ? it->second : m_rows[line];
        e = CEnd{};
        e.digest = digest;
        e.size = m_text.size();
        return;
    }
    // Seen twice unchanged: the two parts the core sums (by the rule of characters its measure
    // took), kept only when they give its measure.
    CEnd& e = it->second;
    const bool cluster = rule == -1 || rule == 2;
    const int32_t n = int32_t(m_text.size());
    const bool parts = cluster ? GetTextWidthParts<true>(&doc, m_text.data(), n, n, line, e.lastSep, e.tail)
                               : GetTextWidthParts<false>(&doc, m_text.data(), n, n, line, e.lastSep, e.tail);
    const int64_t start = e.lastSep >= 0 ? doc.GetSepPos(e.lastSep) : 0;
    if (!parts || ColumnDevX(view, int(e.tail + start), line) != x) {
        e.state = CEnd::NotKept;
        return;
    }
    if (m_pfnBeforeKeep)
        m_pfnBeforeKeep();
    e.text = m_text;
    std::memcpy(&e.mode, &mode, sizeof(CSV));
    e.charRule = rule;
    e.ambiguousWide = g_bBasicAmbiguousWide;
    e.hangulJamo = g_bHangulJamo;
    e.state = CEnd::Kept;
}

double CPaneRowEnds::KeptRowEndX(const ov::CBasicView& view, int64_t viewLine, const CSV& mode)
{
    CDocCore& doc = *view.m_pDoc;
    const CPaneRowBounds b = OVPaneRowBounds(doc, viewLine);
    const int64_t units = b.end - b.start;
    if (b.start != 0 || b.end != b.lineLength || units < MinUnits || units > WholeRowUnits)
        return OVRowEndX(view, viewLine);
    if (m_pfnBeforeKeep)
        m_pfnBeforeKeep();
    m_text.resize(size_t(units) + 1);
    const CLineTextSegment seg = doc.GetLineTextSegment(b.line, 0, m_text.data(), int64_t(m_text.size()));
    if (seg.m_nStatus != 0 || seg.m_xStart != 0 || seg.m_cch != units)
        return OVRowEndX(view, viewLine);
    m_text.resize(size_t(units));
    double x = 0;
    if (FromKept(view, mode, b.line, x))
        return x;
    x = OVRowEndX(view, viewLine);
    Keep(view, mode, b.line, x);
    return x;
}

