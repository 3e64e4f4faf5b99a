// The choice of the reader worker for one pass of a read, and the dispatchers of the
// UTF-16 readers that pick one instance by record size, NUL handling and data access.

#include "core/document/doc_core.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/thread_read_data.h"
#include "core/document/read/thread_read_utf16.h"

namespace {

// Storage values 1 and 3 answer false, since the mask drops bit 1 and leaves 1; all others answer
// true.
bool IsStreamed(const CMyFile* file)
{
    return (file->m_nStorage & ~2) != 1;
}

// Two run-time flags pick one of four instances. Both are read once, before the reader starts, so
// a change to them during the pass does not switch the reader.
template <bool TBigEndian, uint8_t TStore, bool TSmall>
ov::HRESULT PickByNulAndAccess(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    const bool nul = file->m_bContainNull != 0;
    if (IsStreamed(file))
        return nul ? doc->ThreadReadUtf16T<TBigEndian, TStore, TSmall, true, true>(data, array, file)
                   : doc->ThreadReadUtf16T<TBigEndian, TStore, TSmall, false, true>(data, array, file);
    return nul ? doc->ThreadReadUtf16T<TBigEndian, TStore, TSmall, true, false>(data, array, file)
               : doc->ThreadReadUtf16T<TBigEndian, TStore, TSmall, false, false>(data, array, file);
}

// Store 0 is the one store whose record size varies, so m_bSmall is asked only here; the
// dispatchers for stores 1 and 2 pass small records as a fixed argument.
template <bool TBigEndian>
ov::HRESULT PickHeap(CDocCore* doc, CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return array->m_bSmall ? PickByNulAndAccess<TBigEndian, 0, true>(doc, data, array, file)
                           : PickByNulAndAccess<TBigEndian, 0, false>(doc, data, array, file);
}

// Dispatcher number of the plain byte readers: check x single-byte x store.
int ByteDispatcher(uint8_t check, bool singleByte, uint8_t store)
{
    // Columns run in the order store 2, store 1, then everything else, so an unknown store shares
    // the column of store 0.
    const int column = store == 2 ? 0 : store == 1 ? 1 : 2;
    const int row = (check == 1 ? 0 : 2) + (singleByte ? 0 : 1);
    // Gives 1 to 12. With checking on, a single-byte page and store 2, row 0 and column 0 give 1;
    // without checking, a multi-byte page and store 0 give row 3, column 2, so 3 * 3 + 2 + 1 = 12.
    // The number is the only thing that tells ThreadReadBytesDispatcher which reader to run, so
    // both must keep the same order.
    return row * 3 + column + 1;
}

}  // namespace

ov::HRESULT CDocCore::ThreadReadUtf16BEFileBacked(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickByNulAndAccess<true, 1, true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadUtf16BETempStore(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickByNulAndAccess<true, 2, true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadUtf16BEHeap(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickHeap<true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadUtf16LEFileBacked(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickByNulAndAccess<false, 1, true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadUtf16LETempStore(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickByNulAndAccess<false, 2, true>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadUtf16LEHeap(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    return PickHeap<false>(this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadHex(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    // Any store other than 1 or 2 becomes 0 before it goes into the choice, so whoever receives
    // the choice sees only 0, 1 or 2.
    const uint8_t store = data->m_nTextStore == 1 || data->m_nTextStore == 2 ? data->m_nTextStore : 0;
    const CHexReaderChoice choice{store, IsStreamed(file)};
    // A hook, when set, replaces the plain reader entirely and its status becomes the result of
    // the read. It gets the same choice plus its own context pointer.
    if (m_pReadSeams && m_pReadSeams->m_pfnReadHex)
        return m_pReadSeams->m_pfnReadHex(choice, this, data, array, file, m_pReadSeams->m_pContext);
    return ThreadReadHexPlain(choice, this, data, array, file);
}

ov::HRESULT CDocCore::ThreadReadFileToArraySub0(CThreadReadData* data, CStrLineArray* array, CMyFile* file)
{
    // Must come before any reader runs: AppendReadRecord writes at the array's end pointer and
    // recomputes it only after growing, at a chunk boundary or when it is null. A stale pointer
    // would put the new records in the wrong place.
    array->UpdateEnd();
    // The length alone decides. A regular expression also sets it, from its text, so an expression
    // whose text is empty leads to an unfiltered read.
    if (data->m_nFindLen > 0)
        return ThreadReadFileToArray_Filter(data, array, file);
    const uint8_t store = data->m_nTextStore;
    // UTF-16 is tested before hex, in the same order as in ThreadReadFileToArray_Filter, so a
    // filter does not change how the file is interpreted.
    if (file->m_bUnicode) {
        if (file->m_bBigEndian)
            return store == 2   ? ThreadReadUtf16BETempStore(data, array, file)
                   : store == 1 ? ThreadReadUtf16BEFileBacked(data, array, file)
                                : ThreadReadUtf16BEHeap(data, array, file);
        return store == 2   ? ThreadReadUtf16LETempStore(data, array, file)
               : store == 1 ? ThreadReadUtf16LEFileBacked(data, array, file)
                            : ThreadReadUtf16LEHeap(data, array, file);
    }
    if (file->m_bBinaryHex)
        return ThreadReadHex(data, array, file);
    // The number is worked out before the hook is looked at, so a hook and the plain dispatcher
    // get the same one for the same read.
    const int number = ByteDispatcher(data->m_bCheckInvalid, m_bSingleByteCP, store);
    if (m_pReadSeams && m_pReadSeams->m_pfnReadBytes)
        return m_pReadSeams->m_pfnReadBytes(number, this, data, array, file, m_pReadSeams->m_pContext);
    return ThreadReadBytesDispatcher(number, this, data, array, file);
}
