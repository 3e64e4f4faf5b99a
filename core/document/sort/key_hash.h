#pragma once
// The hashing instance of the key pass (records HASH_INFO256): the key text of every line
// or selection by the rules of the duplicate and unique passes, hashed with SHA-256; lines
// of an unedited byte-encoded source file may hash their stored bytes.

#include "core/document/read/my_file.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass_impl.h"
#include "core/document/sort/key_text.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/view/sel.h"

#include <cstring>
#include <vector>

namespace ov::sortkey {

template <>
struct CKeyRecogniser<HASH_INFO256> {
    static constexpr bool ReadsLine = true;
    static constexpr bool ReadsSourceBytes = true;
    static void NoKey(HASH_INFO256& key)
    {
        key.w[0] = key.w[1] = key.w[2] = key.w[3] = 0;
        key.skip = 0;
    }
    /// The key of a line's text [p, p + n), of the selection's part with sel.
    static ov::HRESULT ReadLine(CDocCore* /*doc*/, CThreadDataSort<HASH_INFO256, char16_t>* data,
                                CThreadUniqueDataSort<char16_t>* /*slot*/, const CSel* sel, const char16_t* p,
                                int32_t n, HASH_INFO256& key)
    {
        thread_local std::vector<char16_t> scratch;
        const int32_t part[2] = {sel ? sel->m_nStartPos : 0, sel ? sel->m_nEndPos : 0};
        bool hashed = false;
        int32_t status = 0;
        if (!HashItemKey(p, n, sel ? part : nullptr, *data->m_pHashRules, scratch, key, &hashed, &status))
            return status;
        if (hashed)
            data->m_bHashedText.store(true, std::memory_order_relaxed);
        return 0;
    }
    /// The hash of a line's bytes as they lie in the source file.
    static ov::HRESULT BuildFromSource(CDocCore* doc, CThreadDataSort<HASH_INFO256, char16_t>* data,
                                       CThreadUniqueDataSort<char16_t>* slot, const CStrLine* rec, HASH_INFO256& key)
    {
        const int64_t n = rec->m_cbStored;
        auto sha = ::sha256_DontCareByteOrder ? ::sha256_DontCareByteOrder : &ov::scalar::sha256_DontCareByteOrder;
        unsigned char digest[32];
        if (n == 0) {
            sha(reinterpret_cast<const unsigned char*>(""), 0, digest);
            std::memcpy(key.w, digest, 32);
            return 0;
        }
        CMyFile& file = doc->m_File;
        CReadWindow& window = slot->pThreadContext ? slot->pThreadContext->m_window : file.m_window;
        const uint64_t pos = rec->GetStoredPos();
        const char* bytes = SourceLineBytes(doc, data, slot, rec);
        std::vector<char> copy;
        if (!bytes) {
            if (uint64_t(n) <= file.BlockBytes())
                return E_KEY_READ_FAULT;
            copy.resize(size_t(n));
            if (!file.ReadRange(copy.data(), pos, uint64_t(n), doc->m_bSortedSinceSave, window))
                return E_KEY_READ_FAULT;
            bytes = copy.data();
        }
        sha(reinterpret_cast<const unsigned char*>(bytes), unsigned(n), digest);
        std::memcpy(key.w, digest, 32);
        return 0;
    }
};

}  // namespace ov::sortkey

OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(HASH_INFO256, Byte)
