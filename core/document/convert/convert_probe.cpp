// Whether a conversion of whole lines would change one, changing nothing: asked before a
// range too long to keep for undo puts the question whether to go on without it, so that a
// conversion that leaves every line as it is asks nothing and gives nothing up. The look
// goes by the run's own setup (its refusals too) and shows the run's progress.

#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_table.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>

using namespace ov::conv1;

ov::HRESULT CDocCore::ConvertWouldChange(CDocProgress* progress, CPointU start, CPointU end, uint32_t flags,
                                         const CFullHalfCore* widths, const char16_t* param, uint32_t options,
                                         const char16_t* locale)
{
    // The lines looked at between two reports of the progress (and two looks at its Cancel,
    // the first before any line).
    constexpr int ProgressLines = 20000;
    constexpr uint16_t ProgressMessage = 534;
    const uint32_t id = flags & 0xF000Fu;
    const CConvertRow* row = FindConvertRow(id);
    // The run's own setup and refusals: a request the run would refuse is refused here, in
    // the run's words, never taken for one that changes nothing.
    CConvert1Setup setup;
    if (const ov::HRESULT refused = SetUpConvert1(m_nCodePage, flags, false, locale, setup); refused < 0)
        return refused;
    // Only the per-text routines of the one-line step are asked; a conversion of cells, of
    // the whole text or with a date format is not known here. Only lines held in memory are
    // read: a line of a file would be loaded for the probe alone.
    if (!row || !row->m_pfnSpan || IsCellKind(row->m_kind) || id == 0x1000D || UsesTempFile() ||
        (m_File.m_bFileBased & 1) != 0)
        return ov::E_FAIL;
    const int64_t lines = GetLineCount();
    if (start.y < 0 || end.y < start.y || end.y >= lines)
        return ov::E_FAIL;
    CConvertParams params;
    params.m_nFlags = setup.flags;
    params.m_nCodePage = setup.codePage;
    params.m_pszLocale = setup.locale;
    params.m_pWidths = widths;
    params.SetParam(param);
    params.m_nOptions = options;
    params.m_pDoc = this;
    params.ReadIndentSettings();
    // The last line is converted up to end.x, and not at all from column 0.
    const int64_t last = end.x == 0 && end.y > start.y ? end.y - 1 : end.y;
    if (progress)
        progress->Start(ProgressLines, last - start.y + 1, ProgressMessage, false);
    ov::HRESULT answer = 0;
    auto walk = [&] {
        CSpanBuf out;
        std::u16string text;
        for (int64_t y = start.y; y <= last && answer == 0; ++y) {
            if (progress && (y - start.y) % ProgressLines == 0 &&
                !progress->ReportPos(y - start.y, last - start.y + 1, false)) {
                answer = ov::E_ABORT;
                return;
            }
            {
                ov::CCriticalSectionLock lock(m_aLines.m_cs);
                const CStrLine* rec = RecordAt(y);
                if (!rec || (!rec->m_pText && rec->m_cbStored != 0)) {
                    answer = ov::E_FAIL;
                    return;
                }
                text.assign(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
            }
            const int32_t v = int32_t(text.size());
            const int32_t s = y == start.y ? int32_t(std::min<int64_t>(start.x, v)) : 0;
            const int32_t e = y == end.y ? int32_t(std::min<int64_t>(end.x, v)) : v;
            if (s >= e)
                continue;
            int32_t u = e - s;
            EnsureSpanBuf(out, KindBound(row->m_kind, v));
            const ov::HRESULT r = row->m_pfnSpan(params, text.data(), v, s, e - s, out, u);
            // A line that changes, or one the routine refuses (the run tells why): not none.
            if (r != 0)
                answer = r > 0 ? 1 : ov::E_FAIL;
        }
    };
    if (!ov::CallCatchNoMemory(walk))
        return ov::E_OUTOFMEMORY;
    return answer;
}
