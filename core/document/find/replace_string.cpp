#include "core/document/find/replace_string.h"

#include "core/document/doc_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/width/full_half.h"
#include "core/search/replace_template.h"

#include <cstring>

void FillReplaceContext(const CDocCore& doc, const ov::CLocalTime* time, CReplaceContext& context)
{
    context.m_sPath = doc.m_strPath;
    context.m_nLines = doc.GetLineCount();
    context.m_nCsvColumns = doc.m_nCsvMode ? doc.m_nMaxSepCount + 1 : -1;
    context.m_pLocalTime = time;
    context.m_pFullHalf = HostFullHalf();
}

int MakeRegexReplaceString(CDocCore* doc, std::u16string& out, const CRegex* regex, const char16_t* templ,
                           bool allowCR, const char16_t* matched, int32_t x, int64_t y, bool quiet,
                           const ov::CLocalTime* time, int32_t column)
{
    CReplaceContext context;
    if (doc)
        FillReplaceContext(*doc, time, context);
    else
        context.m_pLocalTime = time;
    CReplaceScript script;
    script.m_bAllowed = doc && doc->m_bReplaceScriptAllowed;
    script.m_nIndex = x;
    script.m_nLine = y;
    script.m_nColumn = column;
    script.m_bQuiet = quiet;
    return ExpandReplacement(out, regex, templ, allowCR, matched, &context, script);
}

int MakeRegexReplaceString(CDocCore* doc, CBuf<char16_t, int>& buf, const CRegex* regex, const char16_t* templ,
                           bool allowCR, const char16_t* matched, int32_t x, int64_t y, bool quiet,
                           const ov::CLocalTime* time, int32_t column)
{
    std::u16string text;
    const int result = MakeRegexReplaceString(doc, text, regex, templ, allowCR, matched, x, y, quiet, time, column);
    if (!result)
        return 0;
    if (text.size() > size_t(0x7FFFFFFF - 33 - CBuf<char16_t, int>::Slack) || !buf.TryGetBuf(int(text.size()) + 33))
        return 0;
    std::memcpy(buf.m_p, text.data(), text.size() * sizeof(char16_t));
    buf.m_p[text.size()] = 0;
    return result;
}
