// The collect tree of regular expressions: the match loop with the Collect step over each
// line (or its lower-cased copy), after the required literal; one all-hits worker pair
// serves select all, replacement records and counting, since the step records what the
// request asks for.

#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/collect_tables.h"

using namespace ov::collect;

void FillCollectRegex(PFN_ST_MEM_WORKER* row)
{
    FillCollectRow<CRegexMode, true, false>(row);
}
