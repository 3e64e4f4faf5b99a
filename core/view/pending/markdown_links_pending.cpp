// Stand-ins for the Markdown link queries, until Markdown links land: no inline target, no
// reference label and no reference definitions, so a Markdown link gives its own text.
#include "core/view/markdown_links.h"

std::u16string MD_GetActualLink(const char16_t*, const char16_t*)
{
    return {};
}

std::u16string MD_GetRefLinkLabel(const char16_t*, const char16_t*)
{
    return {};
}

std::u16string MarkdownRefLinkTarget(const CMarkdownData&, const std::u16string&)
{
    return {};
}
