// The collect tree of number ranges (mode 5): every line goes to the number-range per-line
// matchers, which build a replacement from the template for each record.

#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/collect_tables.h"

using namespace ov::collect;

void FillCollectNumRange(PFN_ST_MEM_WORKER* row)
{
    using TMode =
        CMatcherMode<FindInLineNumRange, FindAllInLineNumRange, RangedFindInLineNumRange, RangedFindAllInLineNumRange>;
    FillCollectRow<TMode, false, false>(row);
}
