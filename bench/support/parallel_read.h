#pragma once
// The peer of the sort benchmarks' key passes: a plain parallel read of every line's text
// through the same driver and line readers (a file read in place or the temporary line file
// through a thread buffer), every unit summed so that none is skipped.

#include "core/document/basic_doc.h"
#include "core/document/doc_parallel.h"
#include "core/document/read/thread_buf.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace ov::bench {

/// The units read by every worker, summed.
struct CReadData : CParallelData {
    std::atomic<int64_t> nUnits{0};
};

/// One worker's line buffer and reader context.
struct CReadSlot : CParallelSlot {
    ~CReadSlot() { delete pThreadContext; }
    ov::HRESULT Initialize(CDocCore* doc, CParallelData*)
    {
        if (doc->UsesTempFile() || doc->ReadsLinesInPlace()) {
            pThreadContext = new CThreadBuf(doc, false, false);
            m_buf.GetBuf(int(std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine) + 96));
        }
        return 0;
    }
    CLineBuf m_buf;
};

/// A document whose worker loop reads every unit of every line of its blocks.
struct CReadDoc : CBasicDoc {
    using CBasicDoc::CBasicDoc;
    int32_t ReadLines(CReadData* data, CReadSlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd, units = 0;
        do {
            for (int64_t y = first; y < end; ++y) {
                const CStrLine* rec = RecordAt(y);
                CStrPtrT<char16_t> out;
                if (rec->m_pText) {
                    out.m_p = rec->m_pText->Text();
                    out.m_nLen = rec->m_pText->m_nLen;
                } else {
                    rec->GetStrPtrBufCtx(this, out, slot->m_buf, slot->pThreadContext);
                }
                for (int32_t i = 0; i < out.m_nLen; ++i)
                    units += out.m_p[i];
            }
        } while (ClaimNextBlock(*data, first, end));
        data->nUnits += units;
        return 0;
    }
};

/// Reads every line of `doc` on the worker pool (the temporary line file warmed first, as the
/// key passes do); returns the units' sum.
inline int64_t ReadEveryLine(CReadDoc* doc)
{
    CReadData data;
    data.m_nFirst = 0;
    data.m_nEnd = doc->GetLineCount();
    data.bWarmTempFile = 1;
    DoParallel<CReadData, CReadSlot, &CReadDoc::ReadLines>(doc, data, nullptr, 0, false);
    return data.nUnits.load();
}

}  // namespace ov::bench
