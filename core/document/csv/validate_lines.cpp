// The selectors of the single-threaded validation workers, one per line storage: the
// instance is chosen once per call by the mode's cell kind, the separator form, the
// operation and the multi-line flag.

#include "core/document/csv/validate_lines_impl.h"

namespace {

using namespace ov::sepcheck;

/// The mode record the layout uses: Markdown tables without a mode, else the mode's.
const CSV* LayoutMode(const CDocCore& doc)
{
    if (doc.m_nCsvMode == 0)
        return doc.m_pMarkdown ? &CSVMarkdown : nullptr;
    return GetSVFromMode(doc.m_nCsvMode);
}

template <EStore TStore>
uint32_t Select(CDocCore& doc, CDocProgress* progress, CThreadAdjustSepPosData& run,
                CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell)
{
    const CSV* mode = LayoutMode(doc);
    if (!mode || run.m_nDelimiterLength < 1)
        return SepResult::Stopped;
    return ValidateLinesByMode<TStore>(doc, *mode, progress, run, slot, joins, linesCell);
}

}  // namespace

uint32_t CDocCore::AdjustSepPosLinesMem(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                        CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins,
                                        int32_t linesCell)
{
    return Select<EStore::Mem>(*this, progress, run, slot, joins, linesCell);
}

uint32_t CDocCore::AdjustSepPosLinesW(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                      CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins,
                                      int32_t linesCell)
{
    return Select<EStore::Wide>(*this, progress, run, slot, joins, linesCell);
}

// The byte scan of unchanged lines joins this set with the threaded pass; until then
// byte-encoding lines are read as UTF-16 like the others.
uint32_t CDocCore::AdjustSepPosLinesA(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                      CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins,
                                      int32_t linesCell)
{
    return Select<EStore::Byte>(*this, progress, run, slot, joins, linesCell);
}
