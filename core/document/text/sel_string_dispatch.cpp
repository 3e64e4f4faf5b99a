// Picks the span-copy part instance for a document's storage and a request's options.

#include "core/document/text/sel_string.h"

namespace {

// The caller fixes storage and view; the other options become a table row, so they are tested once
// per part and not per line.
template <ESelStorage TKind, bool TInView>
int32_t PickOptions(CDocCore* doc, CGetSelStringData* d, CGetSelStringUniqData* u)
{
    using PFN = int32_t (*)(CDocCore*, CGetSelStringData*, CGetSelStringUniqData*);
#define OV_SEL_PART_POINTER(K, Q, H, M, C, V) &GetSelStringPart<K, Q, H, M, C, V>,
    // Index: quote * 16 + hidden * 8 + cancellable * 4 + mode, the order of the rows.
    static constexpr PFN Table[32] = {OV_SEL_PART_QHC(OV_SEL_PART_POINTER, TKind, TInView)};
#undef OV_SEL_PART_POINTER
    // The mask keeps the index within 0 to 31: quote, progress and mode 2 without hidden skipping
    // give 16 + 4 + 2 = 22.
    const int index = (d->m_cchQuote != 0 ? 16 : 0) | (d->m_bSkipHidden ? 8 : 0) | (d->m_pProgress ? 4 : 0) |
                      (d->m_nLineEnd & 3);
    return Table[index](doc, d, u);
}

}  // namespace

int32_t CDocCore::GetSelStringLogicalBufMapKind(CGetSelStringData* data, CGetSelStringUniqData* part)
{
    // The Mem reader yields 0 units for a line without m_pText, so documents with lines in a file
    // must go on to the kinds below.
    if (!(m_File.m_bFileBased & 1) && !UsesTempFile())
        return PickOptions<ESelStorage::Mem, false>(this, data, part);
    const bool wide = m_nFileCodePage == 65537 || m_nFileCodePage == 65538 || m_nFileCodePage == 65540;
    // In view, a line inside the mapped view is read straight from it; others go through the
    // part's window.
    if (wide)
        return data->m_bInView ? PickOptions<ESelStorage::Wide, true>(this, data, part)
                               : PickOptions<ESelStorage::Wide, false>(this, data, part);
    return data->m_bInView ? PickOptions<ESelStorage::Byte, true>(this, data, part)
                           : PickOptions<ESelStorage::Byte, false>(this, data, part);
}
