// Stand-in for the parallel candidate-line pre-scan until it lands: it always switches the
// jump off, so the scan loops visit every line themselves.

#include "core/document/doc_core.h"

int64_t CDocCore::FindCandidateLine(int64_t /*first*/, int64_t /*last*/, const char16_t* /*find*/, int64_t /*n*/,
                                    const char16_t* /*alt*/, uint64_t /*flags*/, bool /*forward*/)
{
    return -2;
}
