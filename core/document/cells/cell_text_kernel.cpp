// Cell text of a block of lines: the cells of one line, the per-line loop as one template
// over the line fetch, the task, hidden-line skipping and row ends, and the part entry
// CDocCore::ThreadGetCellText that picks its instance.

#include "core/document/cells/cell_text_kernel.h"

#include "core/csv/scan.h"
#include "core/document/doc_core.h"
#include "core/document/text/line_fetch.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Going through int32_t keeps the sign: 0x8007000E becomes -2147024882, so a failure is below zero
// and cannot be taken for a count of units.
constexpr int64_t NoMemory = int32_t(0x8007000Eu);
constexpr int64_t Unreadable = int32_t(0x80004005u);

/// Start and length of the cells in the line; false when they are not found.
bool CellsOf(const CSV* mode, const char16_t* text, int32_t len, int32_t first, int32_t last, int32_t& start,
             int32_t& length)
{
    length = 0;
    if (!mode || !text || len <= 0)
        return false;
    start = CsvColumnRangeOf(mode, text, len, first, last, &length, false, nullptr, nullptr, nullptr);
    if (start < 0 || length <= 0)
        return false;
    // The span is held within the line: start 8 and length 5 in a line of 10 units leave 2. A
    // start at or past the end leaves nothing, which counts as not found.
    length = std::min(length, len - start);
    return length > 0;
}

int32_t CountPoints(const char16_t* p, int32_t n)
{
    // Each high surrogate followed by a low one takes one off the unit count, so a letter and a
    // pair, three units, give 2. A lone surrogate counts as one.
    int32_t pairs = 0;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (p[i] >= 0xD800 && p[i] <= 0xDBFF && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            ++pairs;
            ++i;
        }
    return n - pairs;
}

// The order is that of the table's second index and of the task number in ThreadGetCellText; all
// three change together.
enum class ETask { CountPoints, Count, Copy };

/// One part's job.
struct CCellJob {
    const CSV* mode;
    char16_t* buf;
    // In units, with the terminating zero included.
    uint64_t cap;
    int32_t firstColumn, lastColumn;
    int64_t first, end;
    unsigned cellMode;
    // Looked at only without crlfAlways: 1 writes LF for every row, other values keep each line's
    // own end.
    uint8_t lineEnd;
    bool crlfAlways;
};

/// The per-line loop: cells of every line (hidden lines passed over with TSkip), then the
/// row end with TRowEnds. Copying stops at the first thing that does not fit, so what it
/// wrote is always a prefix of the whole text.
template <class TFetch, ETask TTask, bool TSkip, bool TRowEnds>
int64_t CellTextKernel(CDocCore& doc, const CCellJob& job, bool& cut)
{
    TFetch fetch(&doc);
    int64_t n = 0;
    CStrLineArray::CIterator it;
    it.Init(doc.m_aLines, job.first, job.end, 1, job.first, true);
    // The iterator advances in the loop header, so that the continue for a hidden line moves it
    // along with y.
    for (int64_t y = job.first; y < job.end; ++y, it.Next()) {
        const CStrLine& rec = *reinterpret_cast<const CStrLine*>(it.m_pCur);
        if constexpr (TSkip)
            if (rec.m_byFlags & LINE_HIDDEN)
                continue;
        CStrPtrT<char16_t> text;
        // An unreadable line ends the part with a negative result in place of the count so far.
        if (!fetch.Text(rec, text))
            return Unreadable;
        if (text.m_nLen > 0) {
            if constexpr (TTask == ETask::Copy) {
                bool cutHere = false;
                // n stays below cap throughout: a copy takes at most the room less one, and a row
                // end goes in only with a unit to spare. So the unsigned subtraction cannot wrap,
                // and the final zero has its place.
                n += CopyColumnText(job.mode, job.buf + n, job.cap - uint64_t(n), text.m_p, text.m_nLen,
                                    job.firstColumn, job.lastColumn, job.cellMode, &cutHere);
                if (cutHere) {
                    cut = true;
                    break;
                }
            } else if constexpr (TTask == ETask::Count) {
                n += FindColumnText(job.mode, text.m_p, text.m_nLen, job.firstColumn, job.lastColumn, job.cellMode);
            } else {
                n += CountColumnTextCodePoints(job.mode, text.m_p, text.m_nLen, job.firstColumn, job.lastColumn,
                                               job.cellMode);
            }
        }
        // A line that is empty or lacks the cells still gets its row end, so rows stay in step
        // with the lines that are not skipped.
        if constexpr (TRowEnds) {
            int64_t units = 2;
            const char16_t* end = u"\r\n";
            if (!job.crlfAlways) {
                if (job.lineEnd == 1) {
                    end = u"\n";
                    units = 1;
                } else {
                    end = OwnLineEnd(rec.GetLineEnd(), units);
                }
            }
            if constexpr (TTask == ETask::Copy) {
                // The extra unit is for the final zero: with cap 10 and n 7 a CR LF just fits,
                // with n 8 it is cut.
                if (job.cap - uint64_t(n) < uint64_t(units) + 1) {
                    cut = true;
                    break;
                }
                std::memcpy(job.buf + n, end, size_t(units) * sizeof(char16_t));
            }
            // Added in the counting tasks too, so that their totals include the row ends a copy
            // writes. A CR LF counts as two in code points as well.
            n += units;
        }
    }
    if constexpr (TTask == ETask::Copy)
        job.buf[n] = 0;
    return n;
}

using PFN_CELL_KERNEL = int64_t (*)(CDocCore&, const CCellJob&, bool&);

// The order of the four instances must match the variant number: 2 is added when hidden lines need
// no check, 1 when there are no row ends.
#define OV_CELL_ROW(F, T) {&CellTextKernel<F, T, true, true>, &CellTextKernel<F, T, true, false>, \
                           &CellTextKernel<F, T, false, true>, &CellTextKernel<F, T, false, false>}
#define OV_CELL_STORE(F) {OV_CELL_ROW(F, ETask::CountPoints), OV_CELL_ROW(F, ETask::Count), OV_CELL_ROW(F, ETask::Copy)}

/// The instances: [storage][task][skip hidden, keep hidden x with, without row ends].
constexpr PFN_CELL_KERNEL CellTextKernels[3][3][4] = {
    OV_CELL_STORE(CLineFetchMemory),
    OV_CELL_STORE(CLineFetchWide),
    OV_CELL_STORE(CLineFetchByte),
};

#undef OV_CELL_STORE
#undef OV_CELL_ROW

}  // namespace

int32_t CopyColumnText(const CSV* mode, char16_t* buf, uint64_t room, const char16_t* text, int32_t len,
                       int32_t firstColumn, int32_t lastColumn, unsigned /*cellMode*/, bool* pCut)
{
    // Without room not even the terminator is written.
    if (room == 0)
        return 0;
    int32_t start = 0, length = 0;
    if (!CellsOf(mode, text, len, firstColumn, lastColumn, start, length)) {
        buf[0] = 0;
        return 0;
    }
    int32_t n = length;
    // With room 5 and 7 units found, 4 are copied and the zero goes to buf[4].
    if (uint64_t(length) > room - 1) {
        n = int32_t(room - 1);
        if (pCut)
            *pCut = true;
    }
    std::memcpy(buf, text + start, size_t(n) * sizeof(char16_t));
    buf[n] = 0;
    return n;
}

int32_t FindColumnText(const CSV* mode, const char16_t* text, int32_t len, int32_t firstColumn, int32_t lastColumn,
                       unsigned /*cellMode*/)
{
    int32_t start = 0, length = 0;
    // Uses the same search as CopyColumnText, so a buffer of this length plus one holds the whole
    // text.
    return CellsOf(mode, text, len, firstColumn, lastColumn, start, length) ? length : 0;
}

int32_t CountColumnTextCodePoints(const CSV* mode, const char16_t* text, int32_t len, int32_t firstColumn,
                                  int32_t lastColumn, unsigned /*cellMode*/)
{
    int32_t start = 0, length = 0;
    return CellsOf(mode, text, len, firstColumn, lastColumn, start, length) ? CountPoints(text + start, length) : 0;
}

int64_t CDocCore::ThreadGetCellText(char16_t* buf, uint64_t cap, int32_t firstColumn, int32_t lastColumn,
                                    int64_t first, int64_t end, unsigned mode, uint8_t lineEnd, bool rowEnds,
                                    bool crlfAlways, bool points, bool* pCut)
{
    // Returns before anything is written, since the exits below put a zero into buf[0].
    if (buf && cap == 0)
        return 0;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    const CCellJob job{GetSVFromMode(m_nCsvMode), buf, cap, firstColumn, lastColumn, first, end, mode, lineEnd,
                       crlfAlways};
    if (!job.mode || first >= end) {
        if (buf)
            buf[0] = 0;
        return 0;
    }
    // A buffer means copying, whatever points says; points only chooses between the two counts.
    const int task = buf ? 2 : points ? 0 : 1;
    const int variant = (MayHideLines() ? 0 : 2) + (rowEnds ? 0 : 1);
    const PFN_CELL_KERNEL kernel = CellTextKernels[int(LineStoreOf(*this))][task][variant];
    int64_t result = 0;
    bool cut = false;
    auto run = [&] {
        // Called inside the guarded run, so that memory running out here is answered like that in
        // the kernel.
        OnThreadGetCellText(first, end);
        result = kernel(*this, job, cut);
    };
    // What was copied before memory ran out is dropped: the buffer reads as empty and pCut stays
    // untouched.
    if (!ov::CallCatchNoMemory(run)) {
        if (buf)
            buf[0] = 0;
        return NoMemory;
    }
    // Only ever set, never cleared: the caller starts it as false.
    if (cut && pCut)
        *pCut = true;
    return result;
}
