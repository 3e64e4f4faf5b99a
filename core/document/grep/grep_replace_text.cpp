// The replacement text of one match of replace in files: the template expanded with the
// placeholders of the file being replaced ($(Path), $(Dir), $(Filename) ...), not those of
// a document.

#include "core/document/grep/grep_match_handlers.h"

#include "core/document/doc_core.h"
#include "core/document/find/replace_string.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/width/full_half.h"
#include "core/search/replace_template.h"

namespace {

// True when the template asks for the date or the time (\D or \T).
bool WantsTime(const char16_t* templ)
{
    for (const char16_t* p = templ; p && *p; ++p) {
        if (*p == u'\\') {
            if (p[1] == u'D' || p[1] == u'T')
                return true;
            if (p[1])
                ++p;
        }
    }
    return false;
}

}  // namespace

bool MakeGrepReplaceText(CDocCore* doc, CBuf<char16_t, int>& buffer, const CRegex* regex, const char16_t* templ,
                         const char16_t* matched, const char16_t* path, const ov::CLocalTime* time, bool quiet)
{
    const bool allowScript = doc && doc->m_bReplaceScriptAllowed;
    // A script template that cannot run fails: taken literally it would write "J" and the
    // expression into the file as if replaced.
    if (templ && templ[0] == u'\\' && templ[1] == u'J' && (!allowScript || !g_HostSettings.m_pfnRunReplaceScript))
        return false;
    CReplaceContext context;
    context.m_sPath = path ? std::u16string_view(path) : std::u16string_view();
    // A file being replaced has no line count or columns the expansion could show.
    context.m_nLines = -1;
    context.m_nCsvColumns = -1;
    context.m_pFullHalf = HostFullHalf();
    // \D and \T give the run's date and time, else the current one.
    ov::CLocalTime now{};
    if (time) {
        context.m_pLocalTime = time;
    } else if (WantsTime(templ)) {
        now = ov::GetLocalTimeNow();
        context.m_pLocalTime = &now;
    }
    // A file's text may hold carriage returns: \r gives one. The match has no position a
    // script could be told (-1, -1) and no column.
    return MakeRegexReplaceString(context, allowScript, buffer, regex, templ, true, matched, -1, -1, quiet, -1) != 0;
}
