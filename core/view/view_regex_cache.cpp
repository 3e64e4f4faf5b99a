// The compiled expression of a view's replace steps, kept while the find stays the same.

#include "core/view/view_regex_cache.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/view/view_core_hooks.h"

// Compiles only on a miss: the kept expression is returned when every input it was made from still
// matches, and is otherwise freed before a new one is compiled. A pointer from an earlier call is
// therefore dead after a miss.
CRegex* CViewRegexCache::Get(IViewCoreHooks& hooks, const std::u16string& pattern, uint64_t flags,
                             const char16_t* typed)
{
    const char16_t* const alnum = g_HostSettings.m_pszAlphanumericChars ? g_HostSettings.m_pszAlphanumericChars : u"";
    const std::u16string_view typedText = typed ? typed : u"";
    if (m_pRegex && m_nHooks == hooks.HooksSerial() && m_nFlags == flags && m_nEngine == g_HostSettings.m_nRegexEngine &&
        m_pattern == pattern && m_typed == typedText && m_alnum == alnum)
        return m_pRegex;
    Clear();
    CRegex* made = hooks.NewRegex(pattern.c_str(), flags, typed, true);
    if (!made)
        return nullptr;
    // Copying the texts can throw while m_pRegex is still null, so made has no owner yet and must
    // be freed here.
    try {
        m_pattern = pattern;
        m_typed = typedText;
        m_alnum = alnum;
    } catch (...) {
        DeleteRegexHost(made);
        Clear();
        throw;
    }
    m_pRegex = made;
    m_nHooks = hooks.HooksSerial();
    m_nFlags = flags;
    m_nEngine = g_HostSettings.m_nRegexEngine;
    return m_pRegex;
}

void CViewRegexCache::Clear() noexcept
{
    DeleteRegexHost(m_pRegex);
    m_pRegex = nullptr;
    // m_nFlags and m_nEngine keep their old values; Get tests m_pRegex first, so they are not
    // compared while it is null.
    m_nHooks = 0;
    m_pattern.clear();
    m_typed.clear();
    m_alnum.clear();
}
