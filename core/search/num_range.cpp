// The least of the number ranges: the record and the date search, which
// find nothing until the filter subsystem reads range texts.
#include "core/search/num_range.h"

void CNumRange::ParseStringChars(CNumRange& range, const char16_t* /*text*/, char16_t /*decimal*/,
                                 char16_t /*grouping*/, uint64_t /*flags*/)
{
    range.m_bValid = false;
}

int FindNumRangeDateForward(const char16_t* /*textStart*/, const char16_t* /*searchStart*/,
                            const char16_t* /*textEnd*/, const CNumRange& /*range*/, const char16_t* match[2],
                            ov::CLocalTime& /*time*/)
{
    match[0] = match[1] = nullptr;
    return 0;
}
