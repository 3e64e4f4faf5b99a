// Per-line deletion primitives: one character or cluster at a position, a backspace with
// its fast undo step, and one tab width of blanks.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"

#include <algorithm>

namespace {

constexpr uint32_t BackspaceLineBreak = 0x5000001;
constexpr uint32_t BackspaceText = 0x4000001;

// A cell under edit on the line ends at pos.
bool AtEditCellEnd(const CDocCore* doc, int64_t line, int32_t pos)
{
    for (const CCellPos& cell : doc->m_aCellEnd)
        if (cell.m_nLine == line && cell.m_nEnd == pos)
            return true;
    return false;
}

// Removes n units at pos and lays the line out again; 0 when wrapping, else 4.
int RemoveUnits(CStrLine* rec, CDocCore* doc, int32_t pos, int32_t n, int64_t line)
{
    // Callers must pass a line with a block and pos + n within its length. The copy runs forward
    // to a lower address, so the overlap does no harm, and length + 1 brings the terminator along.
    const int32_t length = rec->GetLength();
    char16_t* p = rec->m_pText->m_szText;
    std::copy(p + pos + n, p + length + 1, p + pos);
    rec->SetBlockLength(length - n);
    doc->AdjustCellEnd(line, pos, -n);
    if (doc->m_byWrapMode != 0)
        rec->CalcRetPos(doc, pos, line);
    rec->MarkEdited(doc);
    return doc->m_byWrapMode != 0 ? 0 : 4;
}

}  // namespace

// Returns RemoveUnits' 0 or 4 after a deletion, but also 0 when pos holds no character; -2 at the
// end of a cell under edit; -1 for a cluster that is more than one character, which is left in
// place with its end reported in clusterEnd.
int CStrLine::DeleteChar(CDocCore* doc, uint32_t& ch, int32_t pos, int32_t& clusterEnd, int64_t line)
{
    ch = 0;
    const int32_t length = GetLength();
    if (pos < 0 || pos >= length || !m_pText)
        return 0;
    if (doc->m_bCsvCellMode && AtEditCellEnd(doc, line, pos))
        return -2;
    const char16_t* text = m_pText->m_szText;
    int32_t end = pos + 1;
    if (IsHighSurrogateUnit(text[pos]) && end < length && IsLowSurrogateUnit(text[end]))
        ++end;
    // Combining marks start at U+0300, so a lower following unit spares plain text the cluster
    // search.
    if (end < length && text[end] >= 0x0300)
        end = int32_t(NextCharCluster(text + pos, text + length) - text);
    clusterEnd = end;
    const int32_t n = end - pos;
    if (n == 1)
        ch = text[pos];
    else if (n == 2 && IsHighSurrogateUnit(text[pos]) && IsLowSurrogateUnit(text[pos + 1]))
        ch = 0x10000 + ((uint32_t(text[pos]) - 0xD800) << 10) + (uint32_t(text[pos + 1]) - 0xDC00);
    else
        return -1;
    return RemoveUnits(this, doc, pos, n, line);
}

CPointU CStrLine::BackSpaceFast(CDocCore* doc, CPointU pos)
{
    // Read before DeleteChar marks the line edited, so the undo step carries the revision from
    // before the change.
    const uint32_t revision = doc->GetLineRevision(pos.y);
    if (doc->m_bCsvCellMode && doc->ColumnToLogical(pos.y, doc->LogicalToColumn(pos)) == pos.x)
        return pos;
    if (pos.x <= 0 || !m_pText)
        return pos;
    const char16_t* text = m_pText->m_szText;
    // A position beyond the text is first pulled back to its end, so the last cluster is the one
    // taken.
    const int32_t start = int32_t(PrevCharCluster(text, text + std::min<int64_t>(pos.x, GetLength())) - text);
    uint32_t ch = 0;
    int32_t clusterEnd = start;
    const int removed = DeleteChar(doc, ch, start, clusterEnd, pos.y);
    if (removed == -2)
        return pos;
    const CPointU at{start, pos.y};
    if (ch != 0) {
        doc->SaveHistoryBackspaceFast(at, ch, ch == u'\r' || ch == u'\n' ? BackspaceLineBreak : BackspaceText,
                                      revision);
    } else if (removed >= 0 && clusterEnd == start + 1) {
        // A U+0000 unit went: a character record cannot carry it, a text record can.
        const char16_t zero = 0;
        doc->SaveHistoryDeleteFast(start, clusterEnd, pos.y, &zero, revision, 1);
    }
    return at;
}

int32_t CStrLine::DeleteTab(CDocCore* doc, char16_t* buffer, int32_t capacity, int32_t pos)
{
    const int32_t length = GetLength();
    if (!m_pText || pos < 0 || pos >= length || capacity < 1)
        return 0;
    // At least 1, since the width is divided by it below.
    const int tab = std::max(doc->GetConfigTabSpace(), 1);
    const char16_t* text = m_pText->m_szText;
    int width = 0;
    int32_t end = pos;
    // Width counts from pos, not from the line's start. With tab 4, two spaces and a tab reach (2
    // / 4 + 1) * 4 = 4, so three units go; three spaces and a U+3000 reach 5, so the last blank
    // may overshoot. One place in the buffer is kept for the terminator.
    while (end < length && width < tab && end - pos < capacity - 1) {
        const char16_t c = text[end];
        if (c == u'\t')
            width = (width / tab + 1) * tab;
        else if (c == u' ')
            width += 1;
        else if (c == 0x3000)
            width += 2;
        else
            break;
        ++end;
    }
    const int32_t n = end - pos;
    // The blanks must be saved before RemoveUnits moves the rest of the line over them.
    std::copy(text + pos, text + end, buffer);
    buffer[n] = 0;
    if (n > 0) {
        RemoveUnits(this, doc, pos, n, -1);
        // RemoveUnits lays the line out only when wrapping; this call covers the other case and
        // starts from the line's beginning.
        CalcRetPos(doc, 0, -1);
    }
    return n;
}
