// Stand-in for the view core's Markdown and HTML formatting at the caret, until it lands: a
// command that reaches it is refused as not available, and the pane tells the user so.
#include "core/view/view_core.h"
#include "core/view/view_core_hooks.h"

int CViewCore::MarkdownCommandCore(IViewCoreHooks&, uint16_t, bool, const char16_t*, int32_t, int32_t)
{
    return int(0x80004001u);
}
