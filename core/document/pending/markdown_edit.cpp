// Stand-ins until Markdown editing lands (DeleteCharMarkdown, BackSpaceMarkdown): nothing
// is deleted and the position stays; DeleteStringLogicalCheckMarkdown deletes the range
// as plain text. Documents have no Markdown data until then.

#include "core/document/doc_core.h"

void CDocCore::DeleteCharMarkdown(CPointU& pos, CStrLine* rec)
{
    (void)pos;
    (void)rec;
}

void CDocCore::BackSpaceMarkdown(CPointU& pos, CStrLine* rec)
{
    (void)pos;
    (void)rec;
}

ov::HRESULT CDocCore::DeleteStringLogicalCheckMarkdown(CPointU& pos, CPointU end)
{
    return DeleteStringLogical(pos, end, false, 0, false);
}
