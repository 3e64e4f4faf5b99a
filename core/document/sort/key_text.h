#pragma once
// The text keys of the typed line sorts: compact UTF-8 byte keys (binary order, or the
// locale's sort key of a line of printable ASCII) and UTF-16 copies for the locale
// comparison. Tails and copies go to the worker's arena, which outlives the pass.

#include "core/document/read/my_file.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/key_pass_impl.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/arena.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "core/runtime/psort/hash_yx.h"
#include "core/runtime/psort/line_str.h"

#include <cerrno>
#include <vector>
#include <cstring>

namespace ov::sortkey {

/// The locale key cannot serve a key text (a character outside tab and 0x20..0x7E, or a
/// locale or flag the key maker does not handle): the sort takes UTF-16 keys instead.
inline constexpr ov::HRESULT E_KEY_NOT_KEYABLE = static_cast<ov::HRESULT>(0x80070459u);

/// Sixteen zero bytes: the tail of every key of at most 16 bytes.
alignas(16) inline constexpr uint64_t NullStr8[2] = {0, 0};

/// The worker's arena, taken on its first use in a view.
inline CMyHeap2Base* KeyHeap(CSortKeyPassData* data, CParallelSlot* slot)
{
    if (!slot->pHeap)
        slot->pHeap = data->TakeHeap();
    return slot->pHeap;
}

/// n bytes (a multiple of 8) of the worker's arena; out of memory when none are left.
inline void* ReserveKeyBytes(CSortKeyPassData* data, CParallelSlot* slot, int64_t n)
{
    void* p = KeyHeap(data, slot)->Reserve(n);
    if (!p)
        ov::RaiseNoMemory();
    return p;
}

inline uint64_t LoadBigEndian(const uint8_t* b)
{
    uint64_t w;
    std::memcpy(&w, b, 8);
    return __builtin_bswap64(w);
}

/// Stores a key of n bytes: the first 16 in the head, the rest in a tail of n rounded
/// down to 16 bytes, zero-padded, whose words are kept most significant byte first (the
/// order the comparison reads them in).
inline void StoreStr8Key(CSortKeyPassData* data, CParallelSlot* slot, const uint8_t* b, int64_t n,
                         LINE_STR8_F& key)
{
    uint8_t head[16] = {};
    std::memcpy(head, b, size_t(std::min<int64_t>(n, 16)));
    key.head0 = LoadBigEndian(head);
    key.head1 = LoadBigEndian(head + 8);
    if (n <= 16) {
        key.tail = NullStr8;
        return;
    }
    const int64_t size = n & ~int64_t(15);
    auto* tail = static_cast<uint64_t*>(ReserveKeyBytes(data, slot, size));
    std::memset(tail, 0, size_t(size));
    std::memcpy(tail, b + 16, size_t(n - 16));
    for (int64_t w = 0; w < size / 8; ++w)
        tail[w] = __builtin_bswap64(tail[w]);
    key.tail = tail;
}

/// Escapes the bytes 0 and 1 of [b, b + n) in place as 1 1 and 1 2, so that no key byte
/// is zero (the comparison ends a key at a chunk whose last byte is zero) while the
/// byte order of keys is kept. b has room for 2n bytes. Returns the new length.
inline int64_t EscapeLowBytes(uint8_t* b, int64_t n)
{
    int64_t low = 0;
    for (int64_t i = 0; i < n; ++i)
        low += b[i] <= 1;
    if (!low)
        return n;
    int64_t to = n + low;
    for (int64_t i = n; i-- > 0;) {
        const uint8_t c = b[i];
        if (c <= 1) {
            b[--to] = uint8_t(c + 1);
            b[--to] = 1;
        } else {
            b[--to] = c;
        }
    }
    return n + low;
}

/// The key text lower-cased into the cell buffer (in place when it lies there already).
inline const char16_t* LowerKeyText(CThreadUniqueDataSort<char16_t>* slot, const char16_t* p, int32_t n)
{
    CLineBuf& buf = slot->m_bufCell;
    const bool inside = buf.m_p && p >= buf.m_p && p < buf.m_p + buf.m_n;
    if (!inside && buf.m_n < n + 32)
        buf.GetBuf(n + 32);
    ::MakeLowerFast(p, inside ? const_cast<char16_t*>(p) : buf.m_p, n);
    return inside ? p : buf.m_p;
}

/// The byte buffer of a key: the spare buffer, with room for bytes bytes.
inline uint8_t* KeyByteBuffer(CThreadUniqueDataSort<char16_t>* slot, int64_t bytes)
{
    const int64_t units = bytes / 2 + 1;
    if (units > 0x7FFFFE00)
        ov::RaiseNoMemory();
    if (slot->m_bufExtra.m_n < units)
        slot->m_bufExtra.GetBuf(int32_t(units));
    return reinterpret_cast<uint8_t*>(slot->m_bufExtra.m_p);
}

/// The UTF-8 form of a key text (an unpaired surrogate as U+FFFD), its bytes 0 and 1
/// escaped, stored as a binary key.
inline void StoreUtf8Key(CSortKeyPassData* data, CThreadUniqueDataSort<char16_t>* slot, const char16_t* p,
                         int32_t n, LINE_STR8_F& key)
{
    const int64_t len = ::Utf16ToUtf8Len(p, n);
    uint8_t* b = KeyByteBuffer(slot, std::max<int64_t>(3 * int64_t(n), 2 * len) + 64);
    ::Utf16ToUtf8_unbound(p, n, reinterpret_cast<char*>(b));
    StoreStr8Key(data, slot, b, EscapeLowBytes(b, len), key);
}

/// The locale sort key of a text of tabs and printable ASCII (A to Z lowered first when
/// TLower), its final zero dropped, into buf (grown as needed). Returns the key length,
/// E_KEY_NOT_KEYABLE for a text or locale the key cannot serve, or the failure of the
/// key maker. scratch receives the lowered text.
template <bool TLower>
ov::HRESULT MakeStr8SortKey(const char16_t* locale, uint32_t flags, const char16_t* p, int32_t n, CLineBuf& scratch,
                            std::vector<uint8_t>& buf)
{
    for (int32_t i = 0; i < n; ++i)
        if (p[i] != u'\t' && (p[i] < 0x20 || p[i] > 0x7E))
            return E_KEY_NOT_KEYABLE;
    if constexpr (TLower) {
        if (scratch.m_n < n + 1)
            scratch.GetBuf(n + 1);
        for (int32_t i = 0; i < n; ++i)
            scratch.m_p[i] = p[i] >= u'A' && p[i] <= u'Z' ? char16_t(p[i] + 32) : p[i];
        p = scratch.m_p;
    }
    // The key of an ASCII text is at most two bytes a character and three more.
    const size_t room = 2 * size_t(n) + 8;
    if (buf.size() < room)
        buf.resize(room);
    errno = 0;
    const int len = ov::GetSortKey(locale, flags & ~ov::ovSortIgnoreCase, n ? p : u"", n, buf.data(), int(room));
    if (len <= 0)
        return errno == EILSEQ ? E_KEY_NOT_KEYABLE : (errno ? ov::LastErrorResult() : E_KEY_PASS_FAIL);
    return len - 1;  // the final zero is not part of the key
}

/// The locale key of a key text, stored; E_KEY_NOT_KEYABLE when it has none.
template <bool TLower>
ov::HRESULT StoreLocaleKey(CSortKeyPassData* data, CThreadUniqueDataSort<char16_t>* slot, const char16_t* p,
                           int32_t n, LINE_STR8_F& key)
{
    thread_local std::vector<uint8_t> bytes;
    const ov::HRESULT len = MakeStr8SortKey<TLower>(data->m_pszLocale, data->m_dwFlags & LineStrCollationMask, p, n,
                                                    slot->m_bufExtra, bytes);
    if (len < 0)
        return len;
    StoreStr8Key(data, slot, bytes.data(), len, key);
    return 0;
}

/// The bytes of a line still in the source file: in the current mapped view when the
/// pass walks one (no lock), else through the worker's block window; null when they cannot
/// be had that way (a failed read, or a line longer than one block window).
inline const char* SourceLineBytes(CDocCore* doc, const CSortKeyPassData* data, CThreadUniqueDataSort<char16_t>* slot,
                                   const CStrLine* rec)
{
    CMyFile& file = doc->m_File;
    const uint64_t pos = rec->GetStoredPos();
    const uint64_t n = rec->m_cbStored;
    if (data->bMappedView && file.m_pViewData && pos >= file.m_nDataStart && pos + n <= file.m_nDataEnd)
        return file.m_pViewData + (pos - file.m_nDataStart);
    CReadWindow& window = slot->pThreadContext ? slot->pThreadContext->m_window : file.m_window;
    return file.MapRange(pos, n, doc->m_bSortedSinceSave, window);
}

/// True when [b, b + n) holds a byte 0 or 1 (which the binary key escapes).
inline bool HasLowBytes(const uint8_t* b, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (b[i] <= 1)
            return true;
    return false;
}

/// The binary key of a line whose bytes still lie in an unedited UTF-8 or US-ASCII source
/// file, taken as they lie there (lower-cased with ignore case); a line longer than one
/// block window is copied out piece by piece. A read that fails fails the pass with its
/// own status.
inline ov::HRESULT StoreSourceBytesKey(CDocCore* doc, CSortKeyPassData* data, CThreadUniqueDataSort<char16_t>* slot,
                                       const CStrLine* rec, LINE_STR8_F& key)
{
    const int64_t n = rec->m_cbStored;
    if (n == 0)
        return 0;  // the empty key: a zero head and the shared empty tail
    CMyFile& file = doc->m_File;
    CReadWindow& window = slot->pThreadContext ? slot->pThreadContext->m_window : file.m_window;
    const uint64_t pos = rec->GetStoredPos();
    const auto* bytes = reinterpret_cast<const uint8_t*>(SourceLineBytes(doc, data, slot, rec));
    if (!bytes) {
        if (uint64_t(n) <= file.BlockBytes())
            return E_KEY_READ_FAULT;
        CLineBuf& line = slot->m_bufLine;
        const int64_t units = (n + 1) / 2 + 32;
        if (units > 0x7FFFFE00)
            ov::RaiseNoMemory();
        if (line.m_n < units)
            line.GetBuf(int32_t(units));
        if (!file.ReadRange(line.m_p, pos, uint64_t(n), doc->m_bSortedSinceSave, window))
            return E_KEY_READ_FAULT;
        bytes = reinterpret_cast<const uint8_t*>(line.m_p);
    }
    if (!(data->m_dwFlags & ov::ovSortIgnoreCase)) {
        if (!HasLowBytes(bytes, n)) {
            StoreStr8Key(data, slot, bytes, n, key);
            return 0;
        }
        uint8_t* b = KeyByteBuffer(slot, 2 * n + 64);
        std::memcpy(b, bytes, size_t(n));
        StoreStr8Key(data, slot, b, EscapeLowBytes(b, n), key);
        return 0;
    }
    // Lower-cased: the kernel tells the length it needs when the room is short.
    int64_t room = n + 32;
    uint8_t* b = KeyByteBuffer(slot, 2 * room + 64);
    long lowered = ::MakeLowerFastU8(reinterpret_cast<const char8_t*>(bytes), long(n), reinterpret_cast<char8_t*>(b),
                                     long(room));
    if (lowered > room) {
        room = lowered;
        b = KeyByteBuffer(slot, 2 * room + 64);
        lowered = ::MakeLowerFastU8(reinterpret_cast<const char8_t*>(bytes), long(n), reinterpret_cast<char8_t*>(b),
                                    long(room));
    }
    if (lowered < 0)
        return E_KEY_PASS_FAIL;
    StoreStr8Key(data, slot, b, EscapeLowBytes(b, lowered), key);
    return 0;
}

template <>
struct CKeyRecogniser<LINE_STR8_F> {
    static constexpr bool BuildsText = true;
    static constexpr bool ReadsSourceBytes = true;
    static ov::HRESULT BuildFromSource(CDocCore* doc, CThreadDataSort<LINE_STR8_F, char16_t>* data,
                                       CThreadUniqueDataSort<char16_t>* slot, const CStrLine* rec, LINE_STR8_F& key)
    {
        return StoreSourceBytesKey(doc, data, slot, rec, key);
    }
    static void NoKey(LINE_STR8_F& key)
    {
        key.head0 = key.head1 = 0;
        key.tail = NullStr8;
    }
    static bool IsCandidate(char16_t) { return true; }
    static ov::HRESULT Build(CThreadDataSort<LINE_STR8_F, char16_t>* data, CThreadUniqueDataSort<char16_t>* slot,
                             const char16_t* p, int32_t n, bool /*stored*/, LINE_STR8_F& key)
    {
        const uint32_t flags = data->m_dwFlags;
        const bool lower = flags & ov::ovSortIgnoreCase;
        if (!(flags & ov::ovSortBinaryComparison))
            return lower ? StoreLocaleKey<true>(data, slot, p, n, key) : StoreLocaleKey<false>(data, slot, p, n, key);
        if (n == 0)
            return 0;
        StoreUtf8Key(data, slot, lower ? LowerKeyText(slot, p, n) : p, n, key);
        return 0;
    }
};

/// The text of a UTF-16 key: the stored text itself for an exact-case whole line held in
/// memory (stored), else a copy in the worker's arena with a 0 unit after it, lower-cased
/// with ignore case. Raises out of memory.
inline const char16_t* KeyTextCopy(CSortKeyPassData* data, CThreadUniqueDataSort<char16_t>* slot, const char16_t* p,
                                   int32_t n, bool stored)
{
    const bool lower = data->m_dwFlags & ov::ovSortIgnoreCase;
    if (stored && !lower)
        return p;
    const int64_t bytes = (int64_t(n + 1) * 2 + 7) & ~int64_t(7);
    auto* copy = static_cast<char16_t*>(ReserveKeyBytes(data, slot, bytes));
    if (lower)
        ::MakeLowerFast(p, copy, n);
    else
        std::memcpy(copy, p, size_t(n) * 2);
    copy[n] = 0;
    return copy;
}

/// UTF-16 keys: a NUL-terminated copy of the key text in the worker's arena, lower-cased
/// with ignore case; an exact-case whole line held in memory points at its stored text.
template <>
struct CKeyRecogniser<LINE_STR> {
    static constexpr bool BuildsText = true;
    static void NoKey(LINE_STR& key) { key.text = u""; }
    static bool IsCandidate(char16_t) { return true; }
    static ov::HRESULT Build(CThreadDataSort<LINE_STR, char16_t>* data, CThreadUniqueDataSort<char16_t>* slot,
                             const char16_t* p, int32_t n, bool stored, LINE_STR& key)
    {
        if (n > 0)
            key.text = KeyTextCopy(data, slot, p, n, stored);
        return 0;
    }
};

/// The join's text keys: the key text and its length; a copy in the worker's arena (with a
/// 0 unit after it), lower-cased with ignore case; an exact-case whole line held in memory
/// is its stored text, uncopied. An empty key is the shared empty text. A key cell is
/// taken whole: NUL units inside it are part of the key.
template <>
struct CKeyRecogniser<LINE_STR_LEN> {
    static constexpr bool BuildsText = true;
    static constexpr bool WholeCell = true;
    static void NoKey(LINE_STR_LEN& key)
    {
        key.text = u"";
        key.length = 0;
    }
    static bool IsCandidate(char16_t) { return true; }
    static ov::HRESULT Build(CThreadDataSort<LINE_STR_LEN, char16_t>* data, CThreadUniqueDataSort<char16_t>* slot,
                             const char16_t* p, int32_t n, bool stored, LINE_STR_LEN& key)
    {
        if (n > 0) {
            key.text = KeyTextCopy(data, slot, p, n, stored);
            key.length = uint64_t(n);
        }
        return 0;
    }
};

}  // namespace ov::sortkey

OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR_LEN, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR_LEN, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR_LEN, Byte)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR8_F, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR8_F, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR8_F, Byte)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR, Mem)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR, Wide)
OV_SORT_KEY_DISPATCH_EXTERN(LINE_STR, Byte)
