/*
 * Passes Markdown and HTML conversion requests straight to a core conversion that declines each of
 * them.
 */
#include "core/runtime/host/regex/markdown_hook.h"

uint32_t MarkdownConvertHost(uint32_t mode, const char16_t* text, int64_t length, std::u16string& result)
{
    return MarkdownConvertCore(mode, text, length, result);
}

uint32_t MarkdownConvertCore(uint32_t, const char16_t*, int64_t, std::u16string&)
{
    return 0x80004001u;
}
