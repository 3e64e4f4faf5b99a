// The refusal of a sort or duplicate removal over records whose quoted cells hold line
// breaks: the walk of the column layout finds the first such record that reaches the range.

#include "core/document/sort/sort_records.h"

#include "core/csv/scan.h"
#include "core/document/convert/record_cuts.h"
#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"

namespace ov::sortdoc {

namespace {

/// Thrown out of the walk at the first record found: the rest need not be read.
struct CRecordFound {};

}  // namespace

ov::HRESULT RefuseRecordsOverLines(CDocCore& doc, int64_t first, int64_t end)
{
    if (end - first < 2 || doc.m_nCsvMode == 0)
        return 0;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode || CsvKindOf(*mode) != ECsvKind::Quote || !mode->m_bAllowNL)
        return 0;
    // What the walk read is trusted only when the file read in place did not change.
    const CSourceWatch watch(doc);
    ov::HRESULT walked = 0;
    bool found = false;
    auto walk = [&] {
        try {
            walked = ov::conv1::WalkRecordsOverLines(doc, *mode, first, end, nullptr,
                                                     [](const ov::conv1::CRecordText&) { throw CRecordFound{}; });
        } catch (const CRecordFound&) {
            found = true;
        }
    };
    if (!ov::CallCatchNoMemory(walk))
        return ov::HRESULT(0x8007000Eu);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    if (walked < 0)
        return walked;
    return found ? E_SORT_CUTS_RECORD : 0;
}

}  // namespace ov::sortdoc
