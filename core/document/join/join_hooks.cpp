// The base answers of the join's line source: documents whose lines the core reads itself.

#include "core/document/join/join_hooks.h"

#include "core/document/doc_core.h"

namespace {
// Supplies the default line source, in which only JoinGetLines looks at a document; the other
// methods ignore their arguments and return a constant. The driver chooses between these
// operations and its own passes by HeldByLargeFileModel, so a held document needs a derived class,
// or the join ends with this failure status.
constexpr ov::HRESULT E_NOT_IMPLEMENTED = static_cast<ov::HRESULT>(0x80004001u);
}

int64_t CJoinCsvHooks::JoinGetLines(CDocCore* doc)
{
    const int64_t lines = doc->GetLogicalLines();
    // Returning here also keeps the index lines - 1 from being negative below.
    if (lines <= 0)
        return lines;
    const CStrLine* last = doc->RecordAt(lines - 1);
    // At most one line is dropped: 5 lines ending in two empty ones give 4, and a single empty
    // line gives 0. A null record leaves the count unchanged.
    return last && last->HasNoText() ? lines - 1 : lines;
}

bool CJoinCsvHooks::FastViewIsFilter(const CDocCore* /*doc*/) const
{
    return false;
}

ov::HRESULT CJoinCsvHooks::FastViewLines(CDocCore*, int64_t, JoinPairs&)
{
    return E_NOT_IMPLEMENTED;
}

ov::HRESULT CJoinCsvHooks::FastViewGetAllValues(CDocCore*, LINE_STR_LEN*, CDocProgress*, int32_t, uint32_t, int64_t,
                                                int64_t, std::vector<CMyHeap2Base*>*, int32_t*, std::vector<uint8_t>*)
{
    return E_NOT_IMPLEMENTED;
}

ov::HRESULT CJoinCsvHooks::FastViewGetAllHashSplit(CDocCore*, std::vector<HASH_INFO256_Y>&, CDocProgress*, int32_t,
                                                   uint32_t, int64_t, int64_t, const char16_t*, int32_t, int32_t*,
                                                   std::vector<uint8_t>*)
{
    return E_NOT_IMPLEMENTED;
}

ov::HRESULT CJoinCsvHooks::FastViewGetAllHashSplit(CDocCore*, std::vector<HASH_INFO256_YX>&, CDocProgress*, int32_t,
                                                   uint32_t, int64_t, int64_t, const char16_t*, int32_t, int32_t*,
                                                   std::vector<uint8_t>*)
{
    return E_NOT_IMPLEMENTED;
}

ov::HRESULT CJoinCsvHooks::FastViewInsertLines(uint8_t, const JoinPairs&, CDocCore*, CDocCore*, CDocCore*, uint8_t,
                                               const std::vector<CSortInfo>&, uint64_t, CCellTextBuf&, CCellTextBuf&,
                                               const char16_t*, char16_t, char16_t)
{
    return E_NOT_IMPLEMENTED;
}
