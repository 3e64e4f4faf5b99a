// The collect tree of plain text matching case with whole words (mode 1): the tree of mode
// 0 with the case-sensitive per-line matchers and the exact comparison of the multi-line
// pieces.

#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/collect_multiline.h"
#include "core/document/replace/st_mem/collect_tables.h"

using namespace ov::collect;

void FillCollectTextCase(PFN_ST_MEM_WORKER* row)
{
    using TMode = CMatcherMode<FindInLineMatchCase, FindAllInLineMatchCase, RangedFindInLineMatchCase,
                               RangedFindAllInLineMatchCase>;
    FillCollectRow<TMode, false, true>(row);
    row[size_t(EStMemWorker::MultiLineWhole)] = MultiLineCollectMatchCase;
    row[size_t(EStMemWorker::MultiLineRanged)] = MultiLineCollectMatchCaseRanged;
}
