// The validation run driver: a range of lines cut into pieces whose text lies in one
// mapped view of the source file, each piece checked by the single-threaded worker of its
// line storage from its first line. A record that runs past the end of its piece takes the
// first lines of the next piece with it: those lines are not checked again.

#include "core/document/csv/validate_run.h"

#include "core/document/doc_core.h"
#include "core/document/enum_map_view.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

CThreadAdjustSepPosUniqueData::~CThreadAdjustSepPosUniqueData()
{
    delete m_pReadBuf;
}

int32_t CThreadAdjustSepPosUniqueData::Initialize(CDocCore* doc, const CThreadAdjustSepPosData& run)
{
    if (run.m_nThreadCount <= 1 && run.m_bNoProgress != 1)
        return 0;
    auto make = [&] { m_pReadBuf = new CThreadBuf(doc, false, false); };
    return ov::CallCatchNoMemory(make) ? 0 : int32_t(0x80004005u);
}

uint32_t CDocCore::AdjustSepPosMapViews(int64_t first, int64_t end, CDocProgress* progress, const char16_t* delimiter,
                                        uint32_t delimiterLength, int32_t linesCell, std::vector<CSepJoin>* joins,
                                        int32_t expectedCount, int32_t& maxCount, int64_t lineBound,
                                        std::vector<int>* widths, std::vector<CDocValidatorMsg>* messages,
                                        char16_t quote, int32_t column, bool multiLine, uint8_t op, int64_t* reached)
{
    int64_t checked = first;
    if (reached)
        *reached = checked;
    if (first >= end)
        return 0;
    CEnumMapView views(this, first, end);
    int64_t pieceFirst = first, pieceEnd = end;
    bool inView = false;
    const ov::HRESULT init = views.Init(pieceFirst, pieceEnd, &inView);
    if (ov::Failed(init)) {
        m_nLayoutStatus = init;
        return SepResult::Stopped;
    }
    uint32_t result = 0;
    for (;;) {
        pieceFirst = std::max(pieceFirst, checked);
        if (pieceFirst < pieceEnd) {
            int64_t reachedEnd = pieceEnd;
            result |= AdjustSepPosChunk(pieceFirst, reachedEnd, progress, delimiter, delimiterLength, linesCell, joins,
                                        expectedCount, maxCount, lineBound, widths, messages, quote, column, inView,
                                        multiLine, op);
            checked = std::max({checked, pieceEnd, reachedEnd});
            if (result & (SepResult::Stopped | SepResult::OutOfMemory)) {
                checked = std::max(checked, pieceFirst);
                break;
            }
        }
        if (init == 1)
            break;
        const ov::HRESULT next = views.GetNext(pieceFirst, pieceEnd);
        if (next != 0) {
            // A view that cannot be mapped leaves the rest unchecked: the run says so.
            if (ov::Failed(next)) {
                m_nLayoutStatus = next;
                result |= SepResult::Stopped;
            }
            break;
        }
    }
    if (reached)
        *reached = checked;
    return result;
}

uint32_t CDocCore::AdjustSepPosChunk(int64_t pieceFirst, int64_t& pieceEnd, CDocProgress* progress,
                                     const char16_t* delimiter, uint32_t delimiterLength, int32_t linesCell,
                                     std::vector<CSepJoin>* joins, int32_t expectedCount, int32_t& maxCount,
                                     int64_t lineBound, std::vector<int>* widths,
                                     std::vector<CDocValidatorMsg>* messages, char16_t quote, int32_t column,
                                     bool mappedView, bool multiLine, uint8_t op)
{
    const int64_t n = pieceEnd - pieceFirst;
    if (n < 1)
        return 0;
    CThreadAdjustSepPosData run;
    run.m_nFirstLine = run.m_nStartLine = pieceFirst;
    run.m_nEndLine = pieceEnd;
    run.m_nThreadEnd = pieceFirst + n;
    run.m_pDelimiter = delimiter;
    run.m_nDelimiterLength = delimiterLength;
    run.m_nLineBound = lineBound;
    run.m_nExpectedCount = expectedCount;
    run.m_nColumn = column;
    run.m_chQuote = quote;
    run.m_bMappedView = mappedView ? 1 : 0;
    run.m_bNoProgress = progress ? 0 : 1;
    run.m_bMultiLine = multiLine ? 1 : 0;
    run.m_nOp = op;

    // The threaded pass of large pieces (m_nSepThreadLines lines and more, no joins
    // collected yet) runs before this one and restarts it from the first line a thread
    // stopped at; this pass is the whole run until then.
    run.m_nThreadCount = 1;
    CThreadAdjustSepPosUniqueData slot;
    if (slot.Initialize(this, run) != 0)
        return SepResult::PieceUnchecked;
    slot.m_nMaxCount = maxCount;
    slot.m_pWidths = widths;
    slot.m_pMessages = messages;
    slot.m_nMessageLimit = m_nValidatorMsgLimit;
    uint32_t result = 0;
    if (!ReadsLinesInPlace() && !UsesTempFile())
        result = AdjustSepPosLinesMem(progress, run, slot, joins, linesCell);
    else if (m_nFileCodePage == 65537 || m_nFileCodePage == 65538 || m_nFileCodePage == 65540)
        result = AdjustSepPosLinesW(progress, run, slot, joins, linesCell);
    else
        result = AdjustSepPosLinesA(progress, run, slot, joins, linesCell);
    pieceEnd = run.m_nEndLine;
    maxCount = slot.m_nMaxCount;
    if (slot.m_nStatus != 0)
        m_nLayoutStatus = slot.m_nStatus;
    return result;
}
