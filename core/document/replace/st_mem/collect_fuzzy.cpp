// The collect tree of fuzzy patterns (mode 7): every line goes to the fuzzy per-line
// matchers, which reject most lines by length and the quick part test first.

#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/collect_tables.h"

using namespace ov::collect;

void FillCollectFuzzy(PFN_ST_MEM_WORKER* row)
{
    using TMode = CMatcherMode<FindInLineFuzzy, FindAllInLineFuzzy, RangedFindInLineFuzzy, RangedFindAllInLineFuzzy>;
    FillCollectRow<TMode, false, false>(row);
}
