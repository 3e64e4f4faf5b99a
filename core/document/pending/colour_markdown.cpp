// Stand-in until Markdown colouring lands (CalcMarkdown): no Markdown run is coloured and
// keyword highlighting runs as in any other document (255).

#include "core/document/doc_core.h"

uint8_t CDocCore::CalcMarkdown(CColorArrayInfo*, const char16_t*, const char16_t*, const char16_t*, void*, int64_t)
{
    return 255;
}
