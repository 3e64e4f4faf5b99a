/*
 * Builds the replacement text for a match by handing the template expander a context and a script
 * rule. The document forms make the context anew on each call, then all forms meet in one helper.
 * The buffer forms expand into a local string first and copy it over only on success.
 */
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
    // With m_nMaxSepCount at 3 this is 4 columns, and at 0 still 1, so -1 cannot be confused with
    // a real count.
    context.m_nCsvColumns = doc.m_nCsvMode ? doc.m_nMaxSepCount + 1 : -1;
    // Only the pointer is stored, so the time must outlive the context.
    context.m_pLocalTime = time;
    context.m_pFullHalf = HostFullHalf();
}

namespace {

// The expansion with its context and script rule.
int Expand(const CReplaceContext& context, bool allowScript, std::u16string& out, const CRegex* regex,
           const char16_t* templ, bool allowCR, const char16_t* matched, int32_t x, int64_t y, bool quiet,
           int32_t column)
{
    CReplaceScript script;
    script.m_bAllowed = allowScript;
    script.m_nIndex = x;
    script.m_nLine = y;
    script.m_nColumn = column;
    script.m_bQuiet = quiet;
    return ExpandReplacement(out, regex, templ, allowCR, matched, &context, script);
}

// The context of a document (none: only the time).
CReplaceContext ContextOf(const CDocCore* doc, const ov::CLocalTime* time)
{
    CReplaceContext context;
    if (doc)
        FillReplaceContext(*doc, time, context);
    else
        context.m_pLocalTime = time;
    return context;
}

}  // namespace

int MakeRegexReplaceString(CDocCore* doc, std::u16string& out, const CRegex* regex, const char16_t* templ,
                           bool allowCR, const char16_t* matched, int32_t x, int64_t y, bool quiet,
                           const ov::CLocalTime* time, int32_t column)
{
    // Without a document, scripts are refused. The temporary context lives until Expand returns.
    return Expand(ContextOf(doc, time), doc && doc->m_bReplaceScriptAllowed, out, regex, templ, allowCR, matched, x,
                  y, quiet, column);
}

int MakeRegexReplaceString(const CReplaceContext& context, bool allowScript, CBuf<char16_t, int>& buf,
                           const CRegex* regex, const char16_t* templ, bool allowCR, const char16_t* matched,
                           int32_t x, int64_t y, bool quiet, int32_t column)
{
    std::u16string text;
    const int result = Expand(context, allowScript, text, regex, templ, allowCR, matched, x, y, quiet, column);
    if (!result)
        return 0;
    // The size is checked before the cast to int, so neither the cast nor adding 33 can overflow.
    // For 5 units of text, 38 are requested: the text, its NUL and 32 spare.
    if (text.size() > size_t(0x7FFFFFFF - 33 - CBuf<char16_t, int>::Slack) || !buf.TryGetBuf(int(text.size()) + 33))
        return 0;
    std::memcpy(buf.m_p, text.data(), text.size() * sizeof(char16_t));
    // The copy leaves out the terminator, so it is written here.
    buf.m_p[text.size()] = 0;
    return result;
}

int MakeRegexReplaceString(CDocCore* doc, CBuf<char16_t, int>& buf, const CRegex* regex, const char16_t* templ,
                           bool allowCR, const char16_t* matched, int32_t x, int64_t y, bool quiet,
                           const ov::CLocalTime* time, int32_t column)
{
    // Refills the context for each match; a caller with many matches can fill one itself and use
    // the context form.
    return MakeRegexReplaceString(ContextOf(doc, time), doc && doc->m_bReplaceScriptAllowed, buf, regex, templ,
                                  allowCR, matched, x, y, quiet, column);
}
