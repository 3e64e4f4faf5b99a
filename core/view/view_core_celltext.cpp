// Cell text of a selection: the row-end rules of a block, the last line of the document
// handled apart, and the count split into parts on the worker pool.

#include "core/view/view_core_celltext.h"

#include "core/document/cells/cell_text_kernel.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <vector>

// Turns a block of cells into text, or into its length when there is no buffer. GetCellsText
// clamps the line range, settles how rows end, and takes the rows in up to two steps: the lines
// before the document's bottom through ThreadGetCellText, then the bottom line by itself. A copy
// is one sequential call, while a large count may go through CountInParts, which adds up the
// results of disjoint line ranges. Both steps add to one total that excludes the terminator.
// Negative values are failures and end the work.
int64_t g_nCellTextLinesPerPart = 10000;

namespace {

/// The count of [first, end) in parts: parts 1 to n - 1 on the pool, the rest here.
int64_t CountInParts(CDocCore* doc, int parts, int32_t firstColumn, int32_t lastColumn, int64_t first, int64_t end,
                     unsigned cellMode, uint8_t lineEnd, bool rowEnds, bool crlfAlways, bool points)
{
    using THandle = ov::AsyncDetail::HANDLE<int64_t>;
    // The division rounds down, and the part counted on this thread takes the remainder: 25000
    // lines in 3 parts give the pool [0, 8333) and [8333, 16666), and leave [16666, 25000) here.
    const int64_t size = (end - first) / parts;
    int64_t total = 0;
    int64_t failure = 0;
    auto run = [&] {
        std::vector<THandle> tasks;
        tasks.reserve(size_t(parts - 1));
        for (int i = 1; i < parts; ++i) {
            const int64_t a = first + (i - 1) * size, b = a + size;
            tasks.emplace_back(ov::RunAsync([=] {
                return doc->ThreadGetCellText(nullptr, 0, firstColumn, lastColumn, a, b, cellMode, lineEnd, rowEnds,
                                              crlfAlways, points);
            }));
        }
        const int64_t own = doc->ThreadGetCellText(nullptr, 0, firstColumn, lastColumn, first + (parts - 1) * size,
                                                   end, cellMode, lineEnd, rowEnds, crlfAlways, points);
        own < 0 ? (void)(failure = own) : (void)(total += own);
        // Each task is waited for even after a failure. This thread's failure takes precedence,
        // then that of the earliest part.
        for (THandle& task : tasks) {
            const int64_t r = task.Get();
            if (r < 0 && failure == 0)
                failure = r;
            total += std::max<int64_t>(r, 0);
        }
    };
    // The cast to int32_t makes the code negative before it widens to 64 bits; unsigned, it would
    // pass for a huge count.
    if (!ov::CallCatchNoMemory(run))
        return int32_t(0x8007000Eu);
    return failure < 0 ? failure : total;
}

}  // namespace

int64_t GetCellsText(CDocCore* doc, char16_t* buf, uint64_t cap, int32_t firstColumn, int32_t lastColumn,
                     int64_t firstLine, int64_t endLine, unsigned cellMode, uint8_t lineEnd, bool points,
                     bool* pCut)
{
    if (buf && cap == 0)
        return 0;
    if (buf)
        buf[0] = 0;
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    firstLine = std::max<int64_t>(firstLine, 0);
    endLine = std::min(endLine, doc->GetLineCount());
    if (!mode || firstLine >= endLine)
        return 1;
    // A single row of cells gets no row end, but a single whole row keeps one.
    const bool rowEnds = firstLine != endLine - 1 || cellMode == 3;
    const int64_t columns = int64_t(doc->m_anSepPos.size());
    const bool crlfAlways = lineEnd > 1 || (cellMode != 3 && lastColumn < columns - 1);
    const bool lastApart = endLine == doc->GetRestrictBottom();
    const int64_t workerEnd = lastApart ? endLine - 1 : endLine;
    const int64_t rows = workerEnd - firstLine;
    const bool hides = doc->MayHideLines();
    // Fixed-width row ends of visible rows are multiplied out instead of counted per row.
    const bool arithmetic = !buf && rowEnds && !hides && (lineEnd != 0 || crlfAlways);
    // Rows here exclude a bottom line handled apart, which gets no row end. Five rows with lineEnd
    // 1 add 5 when the block reaches the last column, and 10 when it stops before it, since
    // crlfAlways then holds.
    int64_t total = arithmetic ? rows * (crlfAlways || lineEnd == 2 ? 2 : 1) : 0;
    const bool workerRowEnds = rowEnds && !arithmetic;
    if (doc->UsesTempFile() || doc->ReadsLinesInPlace())
        doc->ReleasePendingLines();
    bool cut = false;
    if (rows > 0) {
        int64_t r;
        if (buf) {
            r = doc->ThreadGetCellText(buf, cap, firstColumn, lastColumn, firstLine, workerEnd, cellMode, lineEnd,
                                       workerRowEnds, crlfAlways, points, &cut);
        } else {
            const int parts = doc->GetNumOfThreads(rows, false, g_nCellTextLinesPerPart, true);
            r = parts <= 1 ? doc->ThreadGetCellText(nullptr, 0, firstColumn, lastColumn, firstLine, workerEnd,
                                                    cellMode, lineEnd, workerRowEnds, crlfAlways, points)
                           : CountInParts(doc, parts, firstColumn, lastColumn, firstLine, workerEnd, cellMode,
                                          lineEnd, workerRowEnds, crlfAlways, points);
        }
        if (r < 0) {
            if (buf)
                buf[0] = 0;
            return r;
        }
        total += r;
    }
    const int64_t last = endLine - 1;
    if (lastApart && !cut && !(hides && doc->IsHiddenLine(last))) {
        CLineBuf scratch;
        bool read = false;
        auto take = [&] {
            CStrPtrT<char16_t> text;
            doc->RecordAt(last)->GetStrPtrBuf(doc, text, scratch);
            // A null pointer means the line could not be read; an empty line has a pointer and
            // simply adds nothing.
            read = text.m_p != nullptr;
            if (!read || text.m_nLen <= 0)
                return;
            // The text continues where the rows above stopped, so only the capacity left is
            // offered.
            if (buf)
                total += CopyColumnText(mode, buf + total, cap - uint64_t(total), text.m_p, text.m_nLen, firstColumn,
                                        lastColumn, cellMode, &cut);
            else if (points)
                total += CountColumnTextCodePoints(mode, text.m_p, text.m_nLen, firstColumn, lastColumn, cellMode);
            else
                total += FindColumnText(mode, text.m_p, text.m_nLen, firstColumn, lastColumn, cellMode);
        };
        const bool ok = ov::CallCatchNoMemory(take);
        if (!ok || !read) {
            if (buf)
                buf[0] = 0;
            return ok ? int32_t(0x80004005u) : int32_t(0x8007000Eu);
        }
    }
    if (buf)
        buf[total] = 0;
    // The flag is only ever set here, never cleared, so the caller must initialise it to false.
    if (cut && pCut)
        *pCut = true;
    return total + 1;
}
