// The choice of the filtering reader for a read with an open filter: by encoding, then by
// text store and record size (and data access for the UTF-16 readers).

#include "core/document/doc_core.h"
#include "core/document/read/thread_read_data.h"
#include "core/document/read/thread_read_filter.h"
#include "core/document/read/thread_read_utf16.h"

namespace {

// Turns the last run-time choice, how the file's data is reached, into a template argument. Byte
// order, store and record size are already fixed by the caller, so each call here ends in one
// concrete instance of the reader.
template <bool TBigEndian, uint8_t TStore, bool TSmall>
ov::HRESULT PickUtf16ByAccess(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    // The mask clears bit 1 before the comparison, so storage values 1 and 3 both count as not
    // streamed, while 0, 2 and 4 count as streamed. The same test stands in the selection of the
    // unfiltered readers; the two must agree, or a file would be accessed differently with and
    // without a filter.
    const bool streamed = (file->m_nStorage & ~2) != 1;
    return streamed ? doc->ThreadReadFilterUtf16T<TBigEndian, TStore, TSmall, true>(data, array, file)
                    : doc->ThreadReadFilterUtf16T<TBigEndian, TStore, TSmall, false>(data, array, file);
}

// Settles store and record size, then leaves data access to PickUtf16ByAccess.
template <bool TBigEndian>
ov::HRESULT PickUtf16(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    // Stores 1 and 2 are instantiated with small records only and the array's m_bSmall is not
    // looked at. A new store that allows both record sizes needs the same split as the default
    // branch.
    switch (data->m_nTextStore) {
    case 2:
        return PickUtf16ByAccess<TBigEndian, 2, true>(doc, data, array, file);
    case 1:
        return PickUtf16ByAccess<TBigEndian, 1, true>(doc, data, array, file);
    // Takes store 0 and also any value other than 1 and 2, so an unexpected store number ends in
    // the store 0 readers.
    default:
        return array->m_bSmall ? PickUtf16ByAccess<TBigEndian, 0, true>(doc, data, array, file)
                               : PickUtf16ByAccess<TBigEndian, 0, false>(doc, data, array, file);
    }
}

// The byte counterpart of PickUtf16. It has no streamed argument, so the storage kind plays no
// part in the choice made here.
template <bool TCheck, bool TSingle>
ov::HRESULT PickBytes(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    switch (data->m_nTextStore) {
    case 2:
        return doc->ThreadReadFilterBytesT<TCheck, TSingle, 2, true>(data, array, file);
    case 1:
        return doc->ThreadReadFilterBytesT<TCheck, TSingle, 1, true>(data, array, file);
    default:
        return array->m_bSmall ? doc->ThreadReadFilterBytesT<TCheck, TSingle, 0, true>(data, array, file)
                               : doc->ThreadReadFilterBytesT<TCheck, TSingle, 0, false>(data, array, file);
    }
}

}  // namespace

ov::HRESULT CDocCore::ThreadReadFilterUtf16BE(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickUtf16<true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadFilterUtf16LE(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickUtf16<false>(this, data, array, file);
}

// Hex display has neither a byte order nor a code page, which leaves store and record size as the
// only choices.
ov::HRESULT CDocCore::ThreadReadFilterHex(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    switch (data->m_nTextStore) {
    case 2:
        return ThreadReadFilterHexT<2, true>(data, array, file);
    case 1:
        return ThreadReadFilterHexT<1, true>(data, array, file);
    default:
        return array->m_bSmall ? ThreadReadFilterHexT<0, true>(data, array, file)
                               : ThreadReadFilterHexT<0, false>(data, array, file);
    }
}

ov::HRESULT CDocCore::ThreadReadFilterSingleByteCheck(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickBytes<true, true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadFilterMultiByteCheck(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickBytes<true, false>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadFilterSingleByte(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickBytes<false, true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadFilterMultiByte(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickBytes<false, false>(this, data, array, file);
}

// Reached from ThreadReadFileToArraySub0 once the read has a pattern length above zero. The order
// of the tests matters: a file flagged both Unicode and hex is read as UTF-16, and the code page
// flags count only when neither is set.
ov::HRESULT CDocCore::ThreadReadFileToArray_Filter(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    if (file->m_bUnicode)
        return file->m_bBigEndian ? ThreadReadFilterUtf16BE(data, array, file)
                                  : ThreadReadFilterUtf16LE(data, array, file);
    if (file->m_bBinaryHex)
        return ThreadReadFilterHex(data, array, file);
    // Only the value 1 selects the checking readers; any other nonzero value falls through to the
    // unchecked ones.
    if (data->m_bCheckInvalid == 1)
        return m_bSingleByteCP ? ThreadReadFilterSingleByteCheck(data, array, file)
                               : ThreadReadFilterMultiByteCheck(data, array, file);
    return m_bSingleByteCP ? ThreadReadFilterSingleByte(data, array, file) : ThreadReadFilterMultiByte(data, array, file);
}
