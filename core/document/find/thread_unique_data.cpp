// The worker record of parallel finds and replaces.

#include "core/document/find/thread_unique_data.h"

#include "core/document/doc_core.h"
#include "core/document/find/find_multi.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/memory/blocks.h"

#include <algorithm>
#include <cstring>

namespace {

bool FileBacked(const CDocCore* doc)
{
    return doc->UsesTempFile() || doc->ReadsLinesInPlace();
}

/// Units for any line: the longest line recorded while reading or the widest, plus extra.
int LineReserve(const CDocCore* doc, int extra)
{
    const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, doc->m_nMaxLineLength);
    return int(std::min<int64_t>(longest + extra, 0x7FFFFE00));
}

template <class TBuf>
void Reserve(TBuf& buf, int n)
{
    if (buf.m_n < n)
        buf.GetBuf(n);
}

}  // namespace

CThreadUniqueData::~CThreadUniqueData()
{
    delete pThreadContext;
    delete m_pThreadBuf2;
    ov::AlignedFree(m_pCellBuf);
}

ov::HRESULT CThreadUniqueData::Initialize(CDocCore* doc, const CFindMultiData* data)
{
    if (!FileBacked(doc))
        return 0;
    const bool staging = data->m_bTempStore != 0 && doc->UsesTempFile();
    pThreadContext = new CThreadBuf(doc, staging, false);
    return 0;
}

ov::HRESULT CThreadUniqueData::Initialize(CDocCore* doc, const CThreadReplaceData* data)
{
    const bool fileBacked = FileBacked(doc);
    const bool rewrite = data->m_bRewrite != 0;
    const bool hex = doc->m_nFileCodePage == 65540;
    const int64_t expected = std::max<int64_t>(data->m_nExpectedLines, 0);
    if (data->m_bThreaded) {
        pThreadContext = new CThreadBuf(doc, rewrite, data->m_bReadBuffer != 0);
        if (fileBacked && rewrite)
            pThreadContext->m_anStagedLines.reserve(size_t(std::min(expected, ReplaceUndoReserveLines)));
        if (data->m_bSecondBuffer && hex)
            m_pThreadBuf2 = new CThreadBuf(doc, rewrite, data->m_bReadBuffer != 0);
    }
    // The undo entries of up to 65,536 lines are reserved by the apply loop at once; a
    // larger need is recorded here, capped.
    if (rewrite)
        m_nUndoToReserve = expected > ReplaceUndoReserveLines ? std::min<int64_t>(expected, 0x8000000) : 0;
    const int reserve = LineReserve(doc, 96);
    if (!data->m_bSecondBuffer) {
        if (data->m_nOperation == ReplaceZoneRewrite || data->m_nOperation == ReplaceZoneCells)
            Reserve(m_bufRebuilt, reserve);
        if (data->m_nOperation == ReplaceZoneCells) {
            const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
            if (doc->m_nCsvMode == 0 || !mode)
                return ov::E_FAIL;
            if (m_nCellBuf < ReplaceCellLeastUnits) {
                ov::AlignedFree(m_pCellBuf);
                m_pCellBuf = nullptr;
                m_nCellBuf = 0;
                m_pCellBuf = static_cast<char16_t*>(ov::AlignedAlloc(uint64_t(ReplaceCellUnits) * 2, 64));
                m_nCellBuf = ReplaceCellUnits;
            }
            const size_t n = std::char_traits<char16_t>::length(mode->m_szDelimiter);
            std::memcpy(m_pCellBuf, mode->m_szDelimiter, (n + 1) * sizeof(char16_t));
            m_pCellStart = m_pCellBuf;
        }
        if (fileBacked) {
            if (data->m_bByteSearch) {
                Reserve(m_bufLineA, LineReserve(doc, 128));
                if (data->m_nOperation == ReplaceZoneExtract)
                    Reserve(m_bufExtractA, LineReserve(doc, 128));
            } else {
                Reserve(m_bufLine, reserve);
                if (data->m_nOperation == ReplaceZoneExtract)
                    Reserve(m_bufExtract, reserve);
            }
        }
    }
    if (data->m_bSecondBuffer && hex) {
        Reserve(m_bufLine, reserve);
        Reserve(m_bufLine2, reserve);
    }
    return 0;
}
