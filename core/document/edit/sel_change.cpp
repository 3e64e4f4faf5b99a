// The per-line step of the selection conversions: converts the selected part of one line
// with the per-text routine of the conversion table and rebuilds the line when the text
// changed.

#include "core/document/str_line.h"

#include "core/document/doc_core.h"
#include "core/document/convert/convert_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>

namespace {

constexpr ov::HRESULT E_INVALIDARG = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_CONVERT = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_NOT_BUILT = ov::HRESULT(0x80004001u);

/// The conversion ids of the table (width, trimming, unindenting, references, escapes,
/// percent-encoding and sorting among them).
bool IsKnownConversion(uint32_t id)
{
    return id <= 15 || (id >= 0x10000 && id <= 0x10008) || id == 0x1000D;
}

/// The copies DoSelChange makes, kept on the thread for the next call; each dropped on the
/// way out once it holds more than KeptUnits units, so a long line's room does not stay.
/// A call made while another on the same thread still holds them (a hook that runs a
/// conversion from inside one) takes copies of its own, so neither call's text moves under
/// the other.
struct CSelChangeScratch {
    static constexpr size_t KeptUnits = size_t(1) << 16;
    CSelChangeScratch() : m_bKept(!t_bInUse), line(m_bKept ? t_line : m_line), rebuilt(m_bKept ? t_rebuilt : m_rebuilt),
                          out(m_bKept ? t_out : m_out)
    {
        if (m_bKept)
            t_bInUse = true;
    }
    CSelChangeScratch(const CSelChangeScratch&) = delete;
    CSelChangeScratch& operator=(const CSelChangeScratch&) = delete;
    ~CSelChangeScratch()
    {
        if (!m_bKept)
            return;
        if (line.capacity() > KeptUnits)
            std::u16string().swap(line);
        if (rebuilt.capacity() > KeptUnits)
            std::u16string().swap(rebuilt);
        if (size_t(out.m_n) > KeptUnits)
            out.Free();
        t_bInUse = false;
    }
private:
    static inline thread_local bool t_bInUse = false;
    static inline thread_local std::u16string t_line, t_rebuilt;
    static inline thread_local ov::conv1::CSpanBuf t_out;
    const bool m_bKept;
    std::u16string m_line, m_rebuilt;
    ov::conv1::CSpanBuf m_out;

public:
    std::u16string& line;
    std::u16string& rebuilt;
    ov::conv1::CSpanBuf& out;
};

void (*g_pfnStoreHookForTest)(void*) = nullptr;
void* g_pStoreHookContext = nullptr;

}  // namespace

void CStrLine::SetSelChangeStoreHookForTest(void (*hook)(void*), void* ctx)
{
    g_pfnStoreHookForTest = hook;
    g_pStoreHookContext = ctx;
}

ov::HRESULT CStrLine::DoSelChange(CDocCore* doc, int32_t start, int32_t& end, uint32_t flags,
                                  const CFullHalfCore* widths, uint32_t codePage, const char16_t* sortSeps,
                                  uint32_t sortOptions, const char16_t* locale, const char16_t* sortText,
                                  const CNumRange* range)
{
    (void)sortText;
    const int32_t v = GetLength();
    if (end > v)
        end = v;
    const int32_t s = std::clamp(start, 0, v);
    if (s >= end)
        return 1;
    const uint32_t id = flags & 0xF000F;
    const ov::conv1::CConvertRow* row = ov::conv1::FindConvertRow(id);
    if (!row || !row->m_pfnSpan) {
        // A conversion whose routine this build lacks is refused, never reported as a
        // line that needed no change; ids outside the table change nothing.
        return IsKnownConversion(id) ? E_NOT_BUILT : 1;
    }
    const int32_t g = end - s;
    ov::conv1::CConvertParams params;
    params.m_nFlags = flags;
    params.m_nCodePage = codePage;
    params.m_pszLocale = locale;
    params.m_pWidths = widths;
    params.SetParam(sortSeps);
    params.m_nOptions = sortOptions;
    params.m_pDateFormat = range;
    params.m_pDoc = doc;
    params.ReadIndentSettings();
    // The routine reads the line's own text: the part is copied so that the rebuilt line
    // may take the old block. The copies live on between calls on this thread (a conversion
    // of many selections makes one call each), up to a bound.
    // Memory running out while the copies grow gives the out-of-memory failure; the line
    // is not touched before the rebuilt line is whole.
    const CSelChangeScratch scratch;
    std::u16string& line = scratch.line;
    ov::conv1::CSpanBuf& out = scratch.out;
    int32_t u = g;
    ov::HRESULT r = 0;
    auto convert = [&] {
        line.assign(GetText(), size_t(v));
        ov::conv1::EnsureSpanBuf(out, ov::conv1::KindBound(row->m_kind, v));
        r = row->m_pfnSpan(params, line.data(), v, s, g, out, u);
    };
    if (!ov::CallCatchNoMemory(convert))
        return ov::HRESULT(0x8007000Eu);
    if (r > 0 && !params.Fits(v, g, u))
        r = ov::conv1::E_CONVERT_LINE_TOO_LONG;  // as the workers refuse it
    if (r == 0)
        return 1;
    if (r < 0) {
        // The refusals in words pass as the workers give them.
        if (r == E_INVALIDARG || r == E_NOT_BUILT || r == ov::conv1::E_CONVERT_LINE_TOO_LONG)
            return r;
        if (row->m_kind != ov::conv1::EConvertKind::Normalize)
            return r == ov::E_OUTOFMEMORY ? r : E_CONVERT;
        doc->GetPrompt()->ShowErrorCode(int32_t(E_CONVERT), 0, 48);
        return E_CONVERT;
    }
    std::u16string& rebuilt = scratch.rebuilt;
    auto rebuild = [&] {
        rebuilt.assign(line, 0, size_t(s));
        rebuilt.append(out.m_p + s, size_t(u));
        rebuilt.append(line, size_t(end), std::u16string::npos);
    };
    if (!ov::CallCatchNoMemory(rebuild))
        return ov::HRESULT(0x8007000Eu);
    if (g_pfnStoreHookForTest)
        g_pfnStoreHookForTest(g_pStoreHookContext);
    if (ov::Failed(Replace(doc, 0, v, rebuilt.data(), int32_t(rebuilt.size()))))
        return ov::HRESULT(0x8007000Eu);
    end += u - g;
    MarkEdited(doc);
    return 0;
}
