// Opening and closing an extraction job on a result document: the first and the last
// steps every extract command shares.

#include "core/document/basic_doc.h"

#include "core/document/find/extract_info.h"

#include <algorithm>

ov::HRESULT CBasicDoc::ExtractBegin(CExtractInfo& job, uint64_t flags, uint8_t mode, CBasicDoc& result,
                                    int32_t linesBefore, int32_t linesAfter, const char16_t* separator)
{
    if (&result == this)
        return ov::E_INVALIDARG;
    job.SetOutputOptions(flags, 0, std::max(linesBefore, 0), std::max(linesAfter, 0), separator, mode);
    result.NewDocument(result.m_byDefReturnType);
    // The result does not wrap while its lines are appended; the finish gives the mode back.
    job.m_nSavedWrapMode = result.m_byWrapMode;
    result.SetWrapMode(0, 0);
    return job.StartDestDoc(&result);
}

ov::HRESULT CBasicDoc::ExtractFinish(CExtractInfo& job, CBasicDoc& result, ov::HRESULT status, int64_t matches)
{
    if (!job.AppendDestLastLine() && !ov::Failed(status))
        status = ov::E_OUTOFMEMORY;
    job.FinishDestDoc(this);
    if (result.UsesTempFile())
        result.m_TempLineFile.Flush(true);
    const int64_t lines = result.GetLineCount();
    result.SetModifiedFlag(matches > 0 || lines > 1);
    if (ov::Failed(status))
        return status;
    // A result missing lines after a failed writer is never reported as complete.
    if (ov::Failed(job.PartialStatus()))
        return job.PartialStatus();
    const bool written = matches >= 1 || (job.m_nKind == ExtractFileNamesOnly && lines > 1);
    return written ? 0 : 1;
}
