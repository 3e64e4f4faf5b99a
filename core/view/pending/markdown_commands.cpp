// Stand-ins for the view core's Markdown and HTML formatting, until it lands: Markdown
// commands apply only to a document with Markdown data (none has any until Markdown lands,
// so the commands stay disabled), HTML ones to none; no style is cached or found, and a
// command that reaches the core anyway is refused as not available.
#include "core/document/doc_core.h"
#include "core/view/view_core.h"
#include "core/view/view_core_hooks.h"

bool CViewCore::IsMarkdownQueryEnabled() const
{
    return m_pDoc->m_pMarkdown != nullptr;
}

bool CViewCore::IsHtmlQueryEnabled() const
{
    return false;
}

void CViewCore::CacheMarkdownStyleCore() {}

uint16_t CViewCore::GetMarkdownStyle() const
{
    return 0;
}

int CViewCore::MarkdownCommandCore(IViewCoreHooks&, uint16_t, bool, const char16_t*, int32_t, int32_t)
{
    return int(0x80004001u);
}
