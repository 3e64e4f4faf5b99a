// The collect tree of plain text ignoring case with whole words (mode 0): every line goes
// to the ignore-case per-line matchers; a find text that spans lines takes the multi-line
// tree.

#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/collect_multiline.h"
#include "core/document/replace/st_mem/collect_tables.h"

using namespace ov::collect;

void FillCollectTextNoCase(PFN_ST_MEM_WORKER* row)
{
    using TMode = CMatcherMode<FindInLineIgnoreCase, FindAllInLineIgnoreCase, RangedFindInLineIgnoreCase,
                               RangedFindAllInLineIgnoreCase>;
    FillCollectRow<TMode, false, true>(row);
    row[size_t(EStMemWorker::MultiLineWhole)] = MultiLineCollectNoCase;
    row[size_t(EStMemWorker::MultiLineRanged)] = MultiLineCollectNoCaseRanged;
}
