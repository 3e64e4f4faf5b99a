// Counting loops of documents read in place from wide-encoding files (UTF-16 either way
// round, the hexadecimal view), and their dispatcher.

#include "core/document/layout/count_chars_impl.h"

using namespace ov::count_detail;

int32_t CDocCore::CountNumOfChars1File16(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot)
{
    if (!data->bExactCrLf)
        return PickLimit<CWideUnits, ECrLf::None>(this, data, slot);
    if (data->nCrLfMode != 0)
        return PickOtherMode<CWideUnits>(this, data, slot);
    return PickModeZero<CWideUnits, CWidePoints>(this, data, slot);
}
