// Emptying the queue of lines whose text waits for release, without releasing it.
#include "core/document/doc_core.h"
#include "core/document/replace/line_guards.h"
#include "core/document/sort/sort_doc.h"

void ClearDocListLocked(CDocCore& doc)
{
    CCS lock(&doc);
    doc.m_anReleasePending.clear();
}
