// Stand-in for the pane object's frequent-item command, owned by the find-all commands:
// until it exists the command refuses (0x80004005) and writes nothing, and its callers tell
// the failure in words.

#include "core/view/basic_view.h"

/// Whether this stand-in answers for the command (tests that need the real count skip).
extern const bool g_bExtractFrequentStandIn;
const bool g_bExtractFrequentStandIn = true;

namespace ov {

int32_t CBasicView::ExtractFrequent(CBasicDoc& output, uint64_t flags, uint8_t kind, const char16_t* ignore, int32_t lines,
                                    uint8_t mode, const std::vector<CBasicDoc*>* documents)
{
    (void)output, (void)flags, (void)kind, (void)ignore, (void)lines, (void)mode, (void)documents;
    return int32_t(0x80004005u);
}

}  // namespace ov
