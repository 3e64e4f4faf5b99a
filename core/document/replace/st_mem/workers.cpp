// The worker table of the single-threaded driver over lines in memory: each mode's collect,
// rewrite, cell and extract workers. A row the driver never picks (the multi-line tree of
// modes other than 0 and 1) stays empty and would answer "not implemented".

#include "core/document/replace/st_mem/collect_tables.h"

namespace {

CStMemWorkerTable MakeTable()
{
    CStMemWorkerTable table;
    FillRewriteRows(table);
    FillCellsRows(table);
    FillExtractRows(table);
    FillCollectTextNoCase(table.m_apfn[StMemModeSlot(MATCH_TEXT_NOCASE)]);
    FillCollectTextCase(table.m_apfn[StMemModeSlot(MATCH_TEXT_CASE)]);
    FillCollectSimpleNoCase(table.m_apfn[StMemModeSlot(MATCH_SIMPLE_NOCASE)]);
    FillCollectSimpleCase(table.m_apfn[StMemModeSlot(MATCH_SIMPLE_CASE)]);
    FillCollectNumRange(table.m_apfn[StMemModeSlot(MATCH_NUMBER_RANGE)]);
    FillCollectFuzzy(table.m_apfn[StMemModeSlot(MATCH_FUZZY)]);
    FillCollectRegex(table.m_apfn[StMemRegexSlot]);
    return table;
}

}  // namespace

const CStMemWorkerTable& StMemWorkers()
{
    static const CStMemWorkerTable table = MakeTable();
    return table;
}
