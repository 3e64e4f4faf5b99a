// The loops of the two special modes: the separator layout (mode 1, without any undo
// bookkeeping) and the split of line breaks held inside lines (mode 2, whose split lines
// keep their modified marks).

#include "core/document/replace/replace_run.h"

ov::HRESULT CDocCore::ActualReplaceLoop_Mode1(CReplaceRun& run)
{
    // Mode 1: its callers switch undo off around the call; nothing is kept even when they
    // did not. Mode 3 records the joins as one undo step.
    if (run.m_nMode == 1) {
        run.m_bUndo = false;
        run.m_bCheckMemory = false;
    }
    return ApplyRecordsT<false, true>(*this, run);
}

ov::HRESULT CDocCore::ActualReplaceLoop_Mode2(CReplaceRun& run)
{
    // Every break of a run keeps its literal kind; the run's marking rule is MarkLine's.
    return ApplyRecordsT<false, true>(*this, run);
}
