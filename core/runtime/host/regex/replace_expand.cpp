/*
 * Builds a text from a backslash template and the regions left by the regex's last match. The
 * expander checks that a match exists, walks the template once, and hands digits to the group
 * helper and other escapes to the character mapper. A bad escape discards the partial output.
 */
#include "core/runtime/host/regex/replace_expand.h"

#include "core/runtime/host/regex/detail/onig.h"

namespace {

bool AppendGroup(std::u16string& output, const CRegex& regex, int group)
{
    if (group >= ov::regex_detail::RegionOf(regex.m_u16)->num_regs)
        return false;
    int start = 0;
    int length = 0;
    if (ov::RegexGroup(regex, group, start, length))
        output.append(static_cast<const char16_t*>(regex.m_u16.m_pStart) + start, static_cast<size_t>(length));
    return true;
}

char16_t EscapedChar(char16_t ch)
{
    switch (ch) {
    case u'n': return u'\n';
    case u'r': return u'\r';
    case u't': return u'\t';
    default: return ch;
    }
}

} // namespace

bool ExpandReplaceString(std::u16string& output, const CRegex* regex, const char16_t* templ, int, const char16_t*,
                         const void*)
{
    output.clear();
    if (!regex || !templ || !regex->m_u16.m_pRegion || !regex->m_u16.m_pStart ||
        ov::regex_detail::RegionOf(regex->m_u16)->num_regs <= 0)
        return false;
    for (const char16_t* p = templ; *p; ++p) {
        if (*p != u'\\') {
            output.push_back(*p);
            continue;
        }
        // On a trailing backslash this reads the terminator; the failure return below leaves
        // before the loop could step past it.
        const char16_t next = *++p;
        bool ok = next != 0;
        if (next >= u'0' && next <= u'9')
            ok = AppendGroup(output, *regex, next - u'0');
        else if (ok)
            output.push_back(EscapedChar(next));
        if (!ok) {
            output.clear();
            return false;
        }
    }
    return true;
}
