// Counting loops of documents read in place from byte-encoding files (single-byte and
// multi-byte rules, the multi-byte ones from the mapped view or through a read context),
// and their dispatcher.

#include "core/document/layout/count_chars_impl.h"

using namespace ov::count_detail;

namespace {
template <bool TView>
int32_t CountMultiByte(CDocCore* doc, CCountNumOfCharsData* d, CCountNumOfCharsUniqueData* u)
{
    if (d->nCrLfMode != 0)
        return PickOtherMode<CMultiUnits<TView>>(doc, d, u);
    return PickModeZero<CMultiUnits<TView>, CMultiPoints<TView>>(doc, d, u);
}
}  // namespace

int32_t CDocCore::CountNumOfChars1File8(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot)
{
    if (!data->bExactCrLf)
        return PickLimit<CSingleUnits, ECrLf::None>(this, data, slot);
    if (!ov::IsSingleByteCountPage(m_nFileCodePage))
        return data->bMappedView ? CountMultiByte<true>(this, data, slot) : CountMultiByte<false>(this, data, slot);
    if (data->nCrLfMode != 0)
        return PickOtherMode<CSingleUnits>(this, data, slot);
    return PickModeZero<CSingleUnits, CSinglePoints>(this, data, slot);
}
