// The collect trees of plain substrings without word checks (modes 3 and 4): a line
// searched whole goes to the string kernels, a restricted line to the ranged matchers.

#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/st_mem/collect_tables.h"

using namespace ov::collect;

void FillCollectSimpleNoCase(PFN_ST_MEM_WORKER* row)
{
    FillCollectRow<CSimpleMode<true>, false, true>(row);
}

void FillCollectSimpleCase(PFN_ST_MEM_WORKER* row)
{
    FillCollectRow<CSimpleMode<false>, false, true>(row);
}
