// Counting loops of documents whose lines are held in memory, and their dispatcher.

#include "core/document/layout/count_chars_impl.h"

using namespace ov::count_detail;

int32_t CDocCore::CountNumOfChars1Mem(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot)
{
    if (!data->bExactCrLf)
        return PickLimit<CMemUnits, ECrLf::None>(this, data, slot);
    if (data->nCrLfMode != 0)
        return PickOtherMode<CMemUnits>(this, data, slot);
    return PickModeZero<CMemUnits, CMemPoints>(this, data, slot);
}
