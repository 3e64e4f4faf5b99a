#include "core/search/pending/full_half_table.h"

const CFullHalfCore* MakeFullHalfTable()
{
    return nullptr;
}

void AppendWidthConverted(const CFullHalfCore&, bool, std::u16string_view text, std::u16string& out)
{
    out.append(text);
}
