// Stand-in for the large-file model's join column count (see large_file_join.h).

#include "core/document/pending/large_file_join.h"

#include "core/document/doc_core.h"

int64_t ov::FastViewJoinColumnCount(const CDocCore& doc)
{
    return doc.CDocCore::JoinGetColumnCount();
}
