// Length and emptiness searches over lines, or over the cells of one column: the
// longest, shortest non-empty and shortest, the next or previous (non-)empty one, and
// the jump to the edge of a block of filled cells.

#include "core/document/doc_core.h"

#include "core/document/cells/cell_scan.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t None = std::numeric_limits<int64_t>::max();

// Measures a line, or the cell of one column of it (0 when the line lacks it).
class CLengthOf {
public:
    CLengthOf(CDocCore* doc, int32_t column)
        : m_pDoc(doc), m_pMode(GetSVFromMode(doc->m_nCsvMode)), m_nColumn(column), m_bVisibleOnly(doc->IsFilterApplied())
    {
    }

    /// Lines a filter hides do not count for the length searches.
    bool Skipped(int64_t y) const { return m_bVisibleOnly && m_pDoc->IsHiddenLine(y); }

    int32_t operator()(int64_t y) const
    {
        if (!m_pMode)
            return std::max(m_pDoc->GetLineLength(y, true), 0);
        CStrLine* rec = m_pDoc->GetStrLine(y);
        if (!rec) {
            // Told to the search, which answers it instead of counting the line empty.
            m_nFailure = NoteLineUnread(*m_pDoc);
            return 0;
        }
        int32_t len = 0;
        const int32_t start =
            ScanCellSpan(*m_pMode, rec->GetText(), rec->GetLength(), m_nColumn, m_nColumn, len, false, nullptr, nullptr);
        return start < 0 ? 0 : len;
    }

    /// The status of the first cell line that could not be had (0: none).
    ov::HRESULT Failure() const { return m_nFailure; }

private:
    mutable ov::HRESULT m_nFailure = 0;
    CDocCore* m_pDoc;
    const CSV* m_pMode;
    int32_t m_nColumn;
    bool m_bVisibleOnly;
};

// Kinds 0 to 6 over [first, end) (backward kinds walk it from the end); the line found
// (None forward, -1 backward when none) and its length.
int64_t Search(const CLengthOf& lengthOf, int kind, int64_t first, int64_t end, int32_t& found)
{
    found = 0;
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        int64_t best = None;
        int32_t bestLen = kind == 0 ? -1 : std::numeric_limits<int32_t>::max();
        for (int64_t y = first; y < end; ++y) {
            if (lengthOf.Skipped(y))
                continue;
            const int32_t n = lengthOf(y);
            const bool better = kind == 0 ? n > bestLen : (kind == 2 || n > 0) && n < bestLen;
            if (better) {
                best = y;
                bestLen = n;
            }
        }
        found = best == None ? 0 : bestLen;
        return best;
    }
    case 3:
    case 5:
        for (int64_t y = first; y < end; ++y) {
            const int32_t n = lengthOf(y);
            if ((n != 0) == (kind == 3)) {
                found = n;
                return y;
            }
        }
        return None;
    case 4:
    case 6:
        for (int64_t y = end - 1; y >= first; --y) {
            const int32_t n = lengthOf(y);
            if ((n != 0) == (kind == 4)) {
                found = n;
                return y;
            }
        }
        return -1;
    }
    return None;
}

}  // namespace

ov::HRESULT CDocCore::FindLongest(int32_t column, int kind, int64_t& line, int64_t limit, int32_t* outLength)
{
    if (kind < 0 || kind > 8)
        return ov::HRESULT(0x80070057u);
    int64_t top = 0, bottom = GetLogicalLines();
    GetRestrictRange(top, bottom, 0);
    bottom = std::min(bottom, GetLogicalLines());
    if (bottom - top > 1 && IsLineEmpty(bottom - 1))
        --bottom;
    const CLengthOf lengthOf(this, GetSVFromMode(m_nCsvMode) ? column : -1);
    // A line of a file changed on disk whose length could not be had is no empty line: the
    // search fails with the file-changed status (or the cause the read gave), no line
    // stored. Lengths measured from a file read in place count only while the file is as it
    // was opened: one cut under its view measures zero pages, one rewritten another
    // program's bytes (lines held in memory measure their own text, whatever the file).
    CLineUnreadNote unread;
    const CSourceWatch watch(*this);
    const auto failure = [&] { return unread.Status() < 0 ? unread.Status() : lengthOf.Failure(); };
    // The file is asked once the lines measured are known: [readFirst, readEnd), widened by
    // each measure.
    int64_t readFirst = INT64_MAX, readEnd = INT64_MIN;
    const auto measured = [&](int64_t from, int64_t to) {
        readFirst = std::min(readFirst, from);
        readEnd = std::max(readEnd, to);
    };
    const auto changed = [&] {
        return readFirst < readEnd && RangeReadsSourceFile(*this, readFirst, readEnd) ? watch.Check() : ov::S_OK;
    };
    const int64_t y = line;
    const bool forward = kind == 3 || kind == 5 || kind == 7;
    int64_t first = top, end = bottom;
    if (kind >= 3) {
        if (forward) {
            first = y + 1;
            if (limit != -1 && limit < end)
                end = limit;
        } else {
            end = y;
            if (limit != -1)
                first = std::max(first, limit);
        }
        if (first >= end)
            return 1;
    }
    int search = kind;
    if (kind == 7 || kind == 8) {
        const int64_t t = kind == 7 ? y + 1 : y - 1;
        const bool neighbour = t >= top && t < bottom;
        const int32_t o = lengthOf(y);
        const int32_t b = neighbour ? lengthOf(t) : 0;
        measured(y, y + 1);
        if (neighbour)
            measured(t, t + 1);
        if (failure() < 0)
            return failure();
        if (neighbour && b != 0 && o == 0) {
            if (const ov::HRESULT status = changed(); ov::Failed(status))
                return status;
            line = t;
            if (outLength)
                *outLength = b;
            return ov::S_OK;
        }
        search = b != 0 || !neighbour ? (kind == 7 ? 5 : 6) : (kind == 7 ? 3 : 4);
    }
    if (UsesTempFile())
        ReleasePendingLines();
    int32_t found = 0;
    int64_t hit = Search(lengthOf, search, first, end, found);
    if (failure() < 0)
        return failure();
    // A search for the next (or previous) line of a kind measured the lines up to the one it
    // found; the others measured every line of the range.
    const bool hitLine = hit != None && hit != -1;
    if (hitLine && (search == 3 || search == 5))
        measured(first, hit + 1);
    else if (hitLine && (search == 4 || search == 6))
        measured(hit, end);
    else
        measured(first, end);
    if (const ov::HRESULT status = changed(); ov::Failed(status))
        return status;
    if (outLength)
        *outLength = found;
    if (kind == 7) {
        if (hit == None)
            hit = bottom - 1;
        else if (search == 5 && hit != y + 1)
            hit -= 1;
    } else if (kind == 8) {
        if (hit == -1)
            hit = 0;
        else if (search == 6 && hit != y - 1)
            hit += 1;
    } else if (hit == None || hit == -1) {
        return 1;
    }
    line = hit;
    return ov::S_OK;
}
