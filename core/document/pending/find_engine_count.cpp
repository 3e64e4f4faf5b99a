// Stand-in for the find engine's count, find and replace entry (InitRegexReplaceString)
// until the find engine lands: it counts nothing and reports that it is not available.

#include "core/document/doc_core.h"

ov::HRESULT CDocCore::InitRegexReplaceString(std::vector<CSel*>* /*sels*/, const std::u16string& /*find*/,
                                             const std::u16string& /*replace*/, CPointU /*start*/, CPointU& out,
                                             uint64_t /*flags*/, bool, CExtractInfo*, uint8_t, bool, int*,
                                             int64_t* count, long*, std::vector<CSel*>*, long)
{
    out = CPointU{};
    if (count)
        *count = 0;
    return static_cast<ov::HRESULT>(0x80004001u);
}
