// The tokenizer of the colouring-attribute mode "HTML-Embedded": the document's own language
// (kind 6) between the script-begin and script-end strings of HTML text (kind 0).

#include "core/document/colour/scan_attr_loops.h"

namespace ov {

const char16_t* ScanAttrMode2(const CDocCore* doc, const char16_t* p, uint8_t& state, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
{
    return scan::HtmlRoot<2>(doc, p, state, runEnd, lineEnd, config);
}

}  // namespace ov
