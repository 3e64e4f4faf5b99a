// The refusal of a sort or duplicate removal over records whose quoted cells hold line
// breaks: a yes/no walk of the column layout's record spans, stopped at the first such
// record that reaches the range.

#include "core/document/sort/sort_records.h"

#include "core/csv/scan.h"
#include "core/document/convert/record_cuts.h"
#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/platform/no_memory.h"

namespace ov::sortdoc {

ov::HRESULT RefuseRecordsOverLines(CDocCore& doc, int64_t first, int64_t end, CDocProgress* progress, bool columns)
{
    if (end - first < 2 || doc.m_nCsvMode == 0)
        return 0;
    const CSV* mode = GetSVFromMode(doc.m_nCsvMode);
    if (!mode || CsvKindOf(*mode) != ECsvKind::Quote || !mode->m_bAllowNL)
        return 0;
    // What the walk read is trusted only when the file read in place did not change.
    const CSourceWatch watch(doc);
    (void)TakeLineReadFailure();  // a note left by an older read is not this walk's
    ov::HRESULT walked = 0;
    auto walk = [&] {
        walked = ov::conv1::WalkRecordSpans(doc, *mode, first, end, progress, [](int64_t, int64_t) { return false; });
    };
    if (!ov::CallCatchNoMemory(walk))
        return ov::HRESULT(0x8007000Eu);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    if (uint32_t(walked) == 0x80004004u)
        return walked;  // the user's Stop: nothing was changed, nothing is told
    if (walked < 0) {
        const ov::HRESULT cause = LineUnreadStatus(doc);
        return uint32_t(cause) == 0x80004005u && doc.UsesTempFile() ? ov::E_LINE_FILE_UNREADABLE : cause;
    }
    if (walked == 0)
        return 0;
    return columns ? E_SORT_COLUMNS_CUTS_RECORD : E_SORT_CUTS_RECORD;
}

}  // namespace ov::sortdoc
