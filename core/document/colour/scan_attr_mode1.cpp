// The tokenizer of the colouring-attribute mode "HTML": HTML text in kind 0 with embedded
// script and style regions (kinds 1 to 5) and server blocks "<% %>" (kind 6).

#include "core/document/colour/scan_attr_loops.h"

namespace ov {

const char16_t* ScanAttrMode1(const CDocCore* doc, const char16_t* p, uint8_t& state, const char16_t** runEnd,
                              const char16_t** lineEnd, const CConfigCore* config)
{
    return scan::HtmlRoot<1>(doc, p, state, runEnd, lineEnd, config);
}

}  // namespace ov
