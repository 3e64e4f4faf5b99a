// Stand-ins for the view core's Markdown and HTML queries, until they land: Markdown
// commands apply only to a document with Markdown data (none has any until Markdown lands,
// so the commands stay disabled), HTML ones to none; no style is cached or found.
#include "core/document/doc_core.h"
#include "core/view/view_core.h"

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
