// Stand-in until wrap positions exist: every line is one view row and measures are
// plain column counts.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"

bool CStrLine::CalcRetPos(CDocCore* /*doc*/, int32_t /*pos*/, int64_t /*line*/)
{
    return false;
}

int32_t CStrLine::GetLines2(const CDocCore* /*doc*/) const
{
    return 1;
}

int32_t CDocCore::MeasureColumns(const char16_t* text, int32_t count, int64_t /*line*/, bool /*simple*/) const
{
    int32_t columns = 0;
    for (int32_t i = 0; i < count; ++i)
        columns += g_abCharWidth[text[i]];
    return columns;
}
