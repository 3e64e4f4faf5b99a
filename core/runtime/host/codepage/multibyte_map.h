#pragma once
// Byte-to-UTF-16 maps of code pages that file readers and in-place kernels
// index directly: built once per code page and cached for the process in
// `g_MultiByteMap`; `CMultiByteInfo` is a caller's view of one of them.

#include "core/runtime/platform/locks.h"

#include <cstdint>
#include <map>

namespace ov {

/// Status of `CMultiByteInfo::SetCP` when the code page has no map.
constexpr int32_t StatusNoByteMap = static_cast<int32_t>(0xA0000021);
/// Status of a `CMultiByteInfo` that holds no code page yet.
constexpr int32_t StatusNoCodePage = static_cast<int32_t>(0x80004005);

/// The byte map of one code page. Entries 00-FF map single bytes; the East
/// Asian double-byte pages add 256 entries per lead byte L (81-FE) at
/// 256 + (L - 0x81) * 256 + trail, and 50220 holds 94 * 256 entries indexed by
/// its JIS X 0208 code ((j1 - 0x21) * 256 + j2). U+FFFE marks a lead byte,
/// U+FFFD a byte or pair that does not convert.
struct CMultiByte {
    char16_t* m_pMap = nullptr;  ///< owned (array new)
    bool* m_pInvalid = nullptr;  ///< owned, parallel to m_pMap; 932, 936, 949, 950, 50220 only
    bool m_bSingleByte = false;  ///< one byte per character
    bool m_bAsciiSafe = false;   ///< IsAsciiSafeCP of the code page
    bool m_bValidate = true;     ///< text can hold sequences that do not convert
};

/// The process-wide cache of byte maps, guarded by the core's recursive
/// critical section. Records are never freed before exit.
class CMultiByteMap {
public:
    CMultiByteMap() = default;
    CMultiByteMap(const CMultiByteMap&) = delete;
    CMultiByteMap& operator=(const CMultiByteMap&) = delete;
    /// Frees every record and its arrays under the lock.
    ~CMultiByteMap();

    /// The record of the code page, created on the first request; never null.
    /// A thread asking while another creates a record waits. Thread-safe.
    CMultiByte* Set(uint32_t codePage);

private:
    CCriticalSection m_cs;
    std::map<uint32_t, CMultiByte*> m_map;
};

extern CMultiByteMap g_MultiByteMap;

/// A caller-owned view of the byte map of one code page (borrowed arrays).
class CMultiByteInfo {
public:
    const char16_t* m_pMap = nullptr;
    const bool* m_pInvalid = nullptr;
    int32_t m_hr = StatusNoCodePage;
    uint32_t m_nCodePage = 0;
    bool m_bSingleByte = false;
    bool m_bAsciiSafe = false;

    /// Points the view at the code page's map: 0, or `StatusNoByteMap` when
    /// the record has none. The same code page again returns the stored status.
    int32_t SetCP(uint32_t codePage);
    /// Forgets the borrowed arrays and flags; code page and status stay.
    void Release();
};

/// True when bytes 01-7F of the code page always stand for U+0001-U+007F.
bool IsAsciiSafeCP(uint32_t codePage);

/// Builds a new byte map for the code page (owned by the caller, array
/// delete). `validate` is read as the request to look for invalid input and
/// written back; `invalid` receives a new flag array (array delete) or null.
/// Returns null only when memory runs out (nothing is then left allocated).
char16_t* CreateByteToUnicodeArraySub(uint32_t codePage, bool& validate, bool& singleByte,
                                      bool& asciiSafe, bool*& invalid);

} // namespace ov
