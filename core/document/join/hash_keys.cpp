// The hash pass of the separated-values join: the SHA-256 of the unquoted key cell of every
// line of a range (or of every non-empty piece of the cell split at a separator), with the
// line (and the piece's ordinal), on the workers of the duplicate passes' walk, piece by
// piece of the source file's mapped views. Keys come grouped by worker; the caller sorts.

#include "core/document/join/join_keys.h"

#include "core/document/cells/line_text_read.h"
#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

constexpr ov::HRESULT E_NO_MODE = static_cast<ov::HRESULT>(0x80004005u);
constexpr ov::HRESULT E_BAD_ARG = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_READ_FAULT = static_cast<ov::HRESULT>(0x8007001Eu);
constexpr uint16_t KeyProgressMessage = 534;
constexpr int KeyProgressInterval = 1000000;

using PFN_Sha256 = void (*)(const unsigned char*, unsigned, unsigned char*);

PFN_Sha256 Sha256()
{
    return ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
}

/// The digest of n units, their UTF-16 LE bytes. A line holds at most 0x7FFFFFFF units, so
/// the byte count always fits the kernel's: every key cell is hashed, none is dropped.
inline void HashUnits(PFN_Sha256 sha, const char16_t* p, size_t n, uint64_t out[4])
{
    unsigned char digest[32];
    sha(reinterpret_cast<const unsigned char*>(p ? p : u""), unsigned(n * 2), digest);
    std::memcpy(out, digest, 32);
}

/// The line storages of the hash workers: in memory, UTF-16 (and the hexadecimal view)
/// from a file, bytes from a file.
enum class EHashStorage { Mem, Wide, Byte };

EHashStorage HashStorageOf(const CDocCore* doc)
{
    if (!ColumnsFileBacked(doc))
        return EHashStorage::Mem;
    const uint32_t page = doc->m_nFileCodePage;
    return page == 65537 || page == 65538 || page == 65540 ? EHashStorage::Wide : EHashStorage::Byte;
}

constexpr EColStorage ColumnStorage(EHashStorage s)
{
    return s == EHashStorage::Mem ? EColStorage::Mem : s == EHashStorage::Wide ? EColStorage::W : EColStorage::A;
}

/// One worker: its first block, then claimed blocks, a line at a time, stopping after the
/// line during which the pass was stopped. A line whose stored text cannot be read fails
/// the pass (its key would otherwise be the empty text's).
template <class TKey, EHashStorage TStorage, bool TMapped, bool TFold>
int32_t HashJoinKeys(CDocCore* doc, CThreadDataDD& data, CGetHashUniqueData<TKey>& slot)
{
    constexpr bool Split = std::is_same_v<TKey, HASH_INFO256_YX>;
    const PFN_Sha256 sha = Sha256();
    const CSV* mode = GetSVFromMode(doc->m_nCsvMode);
    const int32_t column = data.m_aKeys.front();
    uint64_t empty[4];
    HashUnits(sha, u"", 0, empty);
    int64_t first = slot.nBlockFirst, end = slot.nBlockEnd;
    do {
        for (int64_t y = first; y < end; ++y) {
            if (data.Aborted())
                return 0;
            const CStrLine* rec = doc->RecordAt(y);
            CColText text;
            // A record without text whose stored bytes no reader reaches is no empty line.
            const bool lost = TStorage == EHashStorage::Mem && rec && !rec->m_pText && rec->m_cbStored != 0;
            if (!rec || lost || !ReadColumnLine<ColumnStorage(TStorage), TMapped>(doc, rec, slot.m_buf, slot.pThreadContext,
                                                                          text)) {
                data.m_bStop.store(true, std::memory_order_relaxed);
                return E_READ_FAULT;
            }
            // The whole cell by its length: a NUL unit inside it is part of the key.
            int32_t units = 0;
            CsvGetCellText(mode, text.p ? text.p : u"", text.n, nullptr, nullptr, column, -1, 0, slot.m_bufCell,
                           &units);
            char16_t* cell = slot.m_bufCell.m_p;
            const size_t n = cell ? size_t(std::max(units, 0)) : 0;
            TKey key{};
            key.m_nY = y;
            if (n == 0) {
                std::memcpy(key.m_aHash, empty, 32);
                slot.m_aKeys.push_back(key);
                continue;
            }
            // The whole cell is folded first; a split then looks for the user's separator,
            // unfolded, in the folded text (a capital separator no longer splits it).
            if (TFold)
                ::MakeLowerFast(cell, cell, long(n));
            if constexpr (!Split) {
                HashUnits(sha, cell, n, key.m_aHash);
                slot.m_aKeys.push_back(key);
            } else {
                SplitKeyCell(cell, n, data.m_pszSeparator, data.m_nSeparatorLen, data.m_nMaxPieces,
                             [&](const char16_t* p, size_t len, int32_t ordinal) {
                                 HashUnits(sha, p, len, key.m_aHash);
                                 key.m_nX = ordinal;
                                 slot.m_aKeys.push_back(key);
                             });
            }
        }
    } while (ClaimNextBlock(data, first, end));
    return 0;
}

template <class TKey, EHashStorage TStorage>
int32_t HashJoinKeysOf(CDocCore* doc, CThreadDataDD& data, CGetHashUniqueData<TKey>& slot)
{
    const bool fold = data.m_dwFlags & JoinKeyFold;
    if (TStorage != EHashStorage::Mem && data.bMappedView)
        return fold ? HashJoinKeys<TKey, TStorage, true, true>(doc, data, slot)
                    : HashJoinKeys<TKey, TStorage, true, false>(doc, data, slot);
    return fold ? HashJoinKeys<TKey, TStorage, false, true>(doc, data, slot)
                : HashJoinKeys<TKey, TStorage, false, false>(doc, data, slot);
}

}  // namespace

void JoinKeyDigest(const char16_t* p, size_t n, uint64_t out[4])
{
    HashUnits(Sha256(), p, n, out);
}

template <class TKey>
ov::HRESULT CGetHashUniqueData<TKey>::Initialize(CDocCore* doc, CParallelData*)
{
    if (ColumnsFileBacked(doc)) {
        pThreadContext = new CThreadBuf(doc, false, false);
        const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, doc->m_nMaxLineLength);
        const int units = int(std::min<int64_t>(longest + 96, 0x7FFFFE00));
        if (m_buf.m_n < units)
            m_buf.GetBuf(units);
    }
    m_aKeys.reserve(size_t(nBlockEnd - nBlockFirst));
    return 0;
}

template <class TKey>
ov::HRESULT CGetHashUniqueData<TKey>::Merge(CThreadDataDD& data, ov::HRESULT status)
{
    if (status < 0 || !data.m_pKeyArray)
        return status;
    auto& out = *static_cast<std::vector<TKey>*>(data.m_pKeyArray);
    auto append = [&] { out.insert(out.end(), m_aKeys.begin(), m_aKeys.end()); };
    return ov::CallCatchNoMemory(append) ? status : E_PASS_NO_MEMORY;
}

template <class TKey>
int32_t CDocCore::ThreadGetAllHash(CThreadDataDD* data, CGetHashUniqueData<TKey>* slot)
{
    int32_t status = 0;
    auto run = [&] {
        OnThreadStart(data, slot);
        switch (HashStorageOf(this)) {
        case EHashStorage::Mem: status = HashJoinKeysOf<TKey, EHashStorage::Mem>(this, *data, *slot); break;
        case EHashStorage::Wide: status = HashJoinKeysOf<TKey, EHashStorage::Wide>(this, *data, *slot); break;
        case EHashStorage::Byte: status = HashJoinKeysOf<TKey, EHashStorage::Byte>(this, *data, *slot); break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = E_PASS_NO_MEMORY;
    }
    return status;
}

template <class TKey>
ov::HRESULT CDocCore::GetAllHashSplit(CThreadDataDD& data, std::vector<TKey>& keys, CDocProgress* progress,
                                      uint32_t column, uint32_t flags, int64_t first, int64_t end, int32_t* threads,
                                      const char16_t* separator, int32_t maxPieces)
{
    constexpr bool Split = std::is_same_v<TKey, HASH_INFO256_YX>;
    const CSV* mode = GetSVFromMode(m_nCsvMode);
    if (!mode)
        return E_NO_MODE;
    // Checked before anything is reserved: a range inside the document, a key column a
    // line can have, and a separator for split keys.
    if (first < 0 || end < first || end > GetLineCount() || column > 0x7FFFFFFFu)
        return E_BAD_ARG;
    const size_t sepLen = separator ? std::char_traits<char16_t>::length(separator) : 0;
    if (Split && (sepLen == 0 || sepLen > 0x7FFFFFFF))
        return E_BAD_ARG;
    if (progress)
        progress->Start(KeyProgressInterval, end - first, KeyProgressMessage, false);
    const size_t before = keys.size();
    auto reserve = [&] { keys.reserve(before + size_t(end - first)); };
    if (!ov::CallCatchNoMemory(reserve))
        return E_PASS_NO_MEMORY;
    auto columns = [&] { data.m_aKeys.assign(1, int32_t(column)); };
    if (!ov::CallCatchNoMemory(columns))
        return E_PASS_NO_MEMORY;
    data.m_pProgress = progress;
    data.m_dwFlags = flags;
    data.m_pszSeparator = Split ? separator : u"";
    data.m_nSeparatorLen = Split ? uint32_t(sepLen) : 0;
    data.m_nMaxPieces = maxPieces;
    data.m_pKeyArray = &keys;
    data.m_pSels = nullptr;
    data.m_nWholeFirst = data.m_nFirst = first;
    data.m_nEnd = end;
    data.m_nStart = first;
    data.bWarmTempFile = 1;  // read-only: the temporary line file is read without its lock
    int32_t slots = 0;
    const ov::HRESULT status =
        EnumLinesForDuplicates<CGetHashUniqueData<TKey>, &CDocCore::ThreadGetAllHash<TKey>>(this, data, nullptr, 0,
                                                                                         &slots);
    data.m_pKeyArray = nullptr;
    data.m_aKeys.clear();
    if (threads)
        *threads = std::max(*threads, slots);
    // No partial array leaves the pass: the keys of ranges done before a failure go too.
    if (status < 0)
        keys.resize(before);
    return status;
}

template struct CGetHashUniqueData<HASH_INFO256_Y>;
template struct CGetHashUniqueData<HASH_INFO256_YX>;
template int32_t CDocCore::ThreadGetAllHash<HASH_INFO256_Y>(CThreadDataDD*, CGetHashUniqueData<HASH_INFO256_Y>*);
template int32_t CDocCore::ThreadGetAllHash<HASH_INFO256_YX>(CThreadDataDD*, CGetHashUniqueData<HASH_INFO256_YX>*);
template ov::HRESULT CDocCore::GetAllHashSplit<HASH_INFO256_Y>(CThreadDataDD&, std::vector<HASH_INFO256_Y>&,
                                                              CDocProgress*, uint32_t, uint32_t, int64_t, int64_t,
                                                              int32_t*, const char16_t*, int32_t);
template ov::HRESULT CDocCore::GetAllHashSplit<HASH_INFO256_YX>(CThreadDataDD&, std::vector<HASH_INFO256_YX>&,
                                                               CDocProgress*, uint32_t, uint32_t, int64_t, int64_t,
                                                               int32_t*, const char16_t*, int32_t);
