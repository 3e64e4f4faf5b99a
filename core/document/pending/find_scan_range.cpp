// Stand-in for the document's find between two positions (FindScanRange) until the find
// engine's road lands: one bounded call of the document core's find over the range taken
// as a stream selection. Plain and fuzzy texts are found; an expression or a number range
// is refused as not available, for the only caller (the pane's fuzzy scan) passes neither.

#include "core/document/basic_doc.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "core/search/fuzzy/fuzzy_find.h"

namespace {

constexpr ov::HRESULT NotAvailable = static_cast<ov::HRESULT>(0x80004001u);
constexpr ov::HRESULT BadFuzzy = static_cast<ov::HRESULT>(0xA0000043u);
/// Escape sequences, quiet, wrap-around and the found-line mark: not for a bounded find.
constexpr uint64_t ClearedFlags = ovFindReplaceEscSeq | ovFindReplaceQuiet | ovFindAround | FindMarkFound;

bool AtOrigin(CPointU p)
{
    return p.x == 0 && p.y == 0;
}

}  // namespace

ov::HRESULT CBasicDoc::FindScanRange(const char16_t* find, uint64_t flags, CPointU first, CPointU second,
                                     CPointU& start, CPointU& end)
{
    const bool forward = (flags & FindForwardMask) != 0;
    if (!forward && AtOrigin(first) && AtOrigin(second))
        return 1;
    if (flags & (ovFindReplaceRegExp | ovExFindNumberRange))
        return NotAvailable;
    std::u16string text = find ? find : u"";
    flags = (flags & ~ClearedFlags) | ovFindReplaceQuiet;
    PrepareFindString(text, flags, nullptr);
    if (text.empty())
        return 1;
    CFuzzyFind fuzzy;
    const CFuzzyFind* pFuzzy = nullptr;
    if (flags & ovExFindFuzzy) {
        if (!g_HostFuzzy.SetFind(&fuzzy, text.data(), int64_t(text.size()), (flags & ovFindReplaceCase) != 0))
            return BadFuzzy;
        pFuzzy = &fuzzy;
    }
    // The range is the selection the find is confined to; it starts at its near end.
    CPointU foundStart = first, foundEnd = second;
    std::u16string replaced;
    const int lines = int(CountNLForSearch(text.c_str(), flags));
    const ov::HRESULT status =
        FindStringLogical(text.c_str(), forward ? first : second, foundStart, foundEnd, false,
                          flags | ovFindReplaceSelOnly, replaced, nullptr, nullptr, nullptr, lines, false, false,
                          nullptr, nullptr, 0, pFuzzy);
    if (status != 0)
        return status;
    start = foundStart;
    end = foundEnd;
    return 0;
}
