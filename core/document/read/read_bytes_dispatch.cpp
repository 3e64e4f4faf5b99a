// The dispatchers of the byte readers: each picks one instance of the byte reader by
// record size and data access, from the line-store step, check and text store the choice
// of reader settled.

#include "core/document/read/my_file.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_bytes.h"

namespace {

using PFN_READ = ov::HRESULT (CDocCore::*)(CThreadReadData*, CStrLineArray*, CMyFile*);

// Clearing bit 1 turns 3 into 1, so storages 1 and 3 give false and every other value gives true.
bool IsStreamed(const CMyFile* file)
{
    return (file->m_nStorage & ~2) != 1;
}

// Both instances share the PFN_READ signature, so the last run-time choice picks a member pointer
// and one call serves either.
template <EByteStep TStep, bool TCheck, uint8_t TStore, bool TSmall>
ov::HRESULT PickByAccess(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    const PFN_READ read = IsStreamed(file) ? &CDocCore::ThreadReadBytesT<TStep, TCheck, TStore, TSmall, true>
                                           : &CDocCore::ThreadReadBytesT<TStep, TCheck, TStore, TSmall, false>;
    return (doc->*read)(data, array, file);
}

// Stores 1 and 2 take the small-record instance without looking at the array, which must hold
// small records by then: ChooseTextStore remakes an emptied one. Only store 0 asks the array.
template <EByteStep TStep, bool TCheck>
ov::HRESULT PickByStore(uint8_t store, CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    if (store == 2)
        return PickByAccess<TStep, TCheck, 2, true>(doc, data, array, file);
    if (store == 1)
        return PickByAccess<TStep, TCheck, 1, true>(doc, data, array, file);
    return array->m_bSmall == 1 ? PickByAccess<TStep, TCheck, 0, true>(doc, data, array, file)
                                : PickByAccess<TStep, TCheck, 0, false>(doc, data, array, file);
}

}  // namespace

// Numbers 1 to 12 form four rows of three: the row gives step and check, the column the store (2,
// 1, 0). Number 8 is row 2, column 1: Table, unchecked, store 1.
ov::HRESULT ThreadReadBytesDispatcher(int number, CDocCore* doc, CThreadReadData* data, CStrLineArray* array,
                                      CMyFile* file)
{
    // Without this test 0 would give row 0 and column -1, and so run as number 3.
    if (number < 1 || number > 12)
        return ov::E_INVALIDARG;
    const int row = (number - 1) / 3;
    const int column = (number - 1) % 3;
    const uint8_t store = column == 0 ? 2 : column == 1 ? 1 : 0;
    const bool check = row < 2;
    const bool singleByte = row % 2 == 0;
    if (singleByte)
        return check ? PickByStore<EByteStep::Table, true>(store, doc, data, array, file)
                     : PickByStore<EByteStep::Table, false>(store, doc, data, array, file);
    return check ? PickByStore<EByteStep::Converted, true>(store, doc, data, array, file)
                 : PickByStore<EByteStep::Converted, false>(store, doc, data, array, file);
}

// Hexadecimal reads have no checked variant; a store other than 1 or 2 is handled as 0.
ov::HRESULT ThreadReadHexPlain(CHexReaderChoice choice, CDocCore* doc, CThreadReadData* data, CStrLineArray* array,
                               CMyFile* file)
{
    return PickByStore<EByteStep::Hex, false>(choice.m_nTextStore, doc, data, array, file);
}
