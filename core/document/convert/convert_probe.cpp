// Whether a conversion of whole lines would change one, changing nothing: asked before a
// range too long to keep for undo puts the question whether to go on without it, so that a
// conversion that leaves every line as it is asks nothing and gives nothing up.

#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_table.h"
#include "core/runtime/config/base64.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace ov::conv1;

ov::HRESULT CDocCore::ConvertWouldChange(CPointU start, CPointU end, uint32_t flags, const CFullHalfCore* widths,
                                         const char16_t* param, uint32_t options, const char16_t* locale)
{
    constexpr ov::HRESULT Unknown = ov::HRESULT(0x80004005u);
    const uint32_t id = flags & 0xF000Fu;
    const CConvertRow* row = FindConvertRow(id);
    // Only the per-text routines of the one-line step are asked; a conversion of cells, of
    // the whole text or with a date format is not known here. Only lines held in memory are
    // read: a line of a file would be loaded for the probe alone.
    if (!row || !row->m_pfnSpan || IsCellKind(row->m_kind) || id == 0x1000D || UsesTempFile() ||
        (m_File.m_bFileBased & 1) != 0)
        return Unknown;
    const int64_t lines = GetLineCount();
    if (start.y < 0 || end.y < start.y || end.y >= lines)
        return Unknown;
    char16_t localeName[ConvertLocaleUnits] = {};
    if (locale && *locale) {
        const size_t length = std::char_traits<char16_t>::length(locale);
        if (length >= size_t(ConvertLocaleUnits))
            return Unknown;
        std::memcpy(localeName, locale, (length + 1) * 2);
    } else {
        GetCurrentLocaleName(localeName, ConvertLocaleUnits);
    }
    // The code page first: it may change the flags, which the run then goes by.
    const uint32_t codePage = GetConvert1CP(flags, m_nCodePage);
    CConvertParams params;
    params.m_nFlags = flags;
    params.m_nCodePage = codePage;
    params.m_pszLocale = localeName;
    params.m_pWidths = widths;
    params.SetParam(param);
    params.m_nOptions = options;
    params.m_pDoc = this;
    params.ReadIndentSettings();
    // The last line is converted up to end.x, and not at all from column 0.
    const int64_t last = end.x == 0 && end.y > start.y ? end.y - 1 : end.y;
    ov::HRESULT answer = 0;
    auto walk = [&] {
        CSpanBuf out;
        std::u16string text;
        for (int64_t y = start.y; y <= last && answer == 0; ++y) {
            {
                ov::CCriticalSectionLock lock(m_aLines.m_cs);
                const CStrLine* rec = RecordAt(y);
                if (!rec || (!rec->m_pText && rec->m_cbStored != 0)) {
                    answer = Unknown;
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
                answer = r > 0 ? 1 : Unknown;
        }
    };
    if (!ov::CallCatchNoMemory(walk))
        return ov::E_OUTOFMEMORY;
    return answer;
}
