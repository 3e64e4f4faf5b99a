#pragma once
// Internal converters of the code-page services and the output sink they share.
// Results are counts (>= 0) or one of the negative Result* values.

#include <cstddef>
#include <cstdint>

namespace ov::cp {

constexpr int64_t ResultIllegal = -1;  ///< invalid input in strict mode (EILSEQ)
constexpr int64_t ResultRange = -2;    ///< destination too small (ERANGE)
constexpr int64_t ResultCodePage = -3; ///< code page unknown or unavailable (EINVAL)

/// Bounded output: with a null buffer it only counts.
template <class T>
struct COut {
    T* pDst;
    size_t nCap;
    size_t n = 0;
    bool Put(T value)
    {
        if (pDst) {
            if (n >= nCap)
                return false;
            pDst[n] = value;
        }
        ++n;
        return true;
    }
    /// Writes a value above U+FFFF as a surrogate pair, both units or none.
    bool PutCodePoint(uint32_t cp)
    {
        if (cp < 0x10000)
            return Put(static_cast<T>(cp));
        if (pDst && nCap - n < 2)
            return false;
        cp -= 0x10000;
        Put(static_cast<T>(0xD800 + (cp >> 10)));
        Put(static_cast<T>(0xDC00 + (cp & 0x3FF)));
        return true;
    }
    bool Room(size_t count) const { return !pDst || nCap - n >= count; }
};

/// Bytes of UTF-8 that the decoder hands to its kernels at once (Utf8ToUtf16_fast, or
/// CheckUtf8 and Utf8ToUtf16Len for the size query).
constexpr size_t Utf8ChunkBytes = 16384;

/// UTF-8 to UTF-16 (`dst` null measures). `fastPaths` false runs only the
/// byte-by-byte rules; both give the same result. `chunkBytes` (64 to Utf8ChunkBytes)
/// bounds the kernel's chunks; tests make it small to cross chunk edges often.
int64_t Utf8ToUtf16(const uint8_t* src, size_t len, char16_t* dst, size_t cap, bool strict,
                    bool fastPaths = true, size_t chunkBytes = Utf8ChunkBytes);
/// UTF-16 to UTF-8; lone surrogates become EF BF BD.
int64_t Utf16ToUtf8(const char16_t* src, size_t len, uint8_t* dst, size_t cap,
                    bool fastPaths = true);
/// UTF-7 to UTF-16; never fails on content.
int64_t Utf7ToUtf16(const uint8_t* src, size_t len, char16_t* dst, size_t cap);
/// UTF-16 to UTF-7.
int64_t Utf16ToUtf7(const char16_t* src, size_t len, uint8_t* dst, size_t cap);

} // namespace ov::cp

namespace ov::cp {

/// Table code pages (and GB 18030): ResultCodePage for pages without a table.
int64_t TableToUtf16(uint32_t codePage, const uint8_t* src, size_t len, char16_t* dst, size_t cap,
                     bool strict);
int64_t Utf16ToTable(uint32_t codePage, const char16_t* src, size_t len, uint8_t* dst, size_t cap,
                     bool* usedDefault);

/// ISO-2022-JP (50220-50222) and EUC-JP (51932) over the 932 table.
int64_t JisToUtf16(uint32_t codePage, const uint8_t* src, size_t len, char16_t* dst, size_t cap,
                   bool strict);
int64_t Utf16ToJis(uint32_t codePage, const char16_t* src, size_t len, uint8_t* dst, size_t cap,
                   bool* usedDefault);
/// The UTF-16 units strict decoding gives before the first sequence it refuses, -1 when
/// it refuses none, ResultCodePage without the 932 table.
int64_t JisFirstInvalid(uint32_t codePage, const uint8_t* src, size_t len);

/// Code pages converted by ICU's own converters, with no table of ours: HZ-GB-2312
/// (52936).
bool IsIcuCodePage(uint32_t codePage);
int64_t IcuToUtf16(uint32_t codePage, const uint8_t* src, size_t len, char16_t* dst, size_t cap,
                   bool strict);
int64_t Utf16ToIcu(uint32_t codePage, const char16_t* src, size_t len, uint8_t* dst, size_t cap,
                   bool* usedDefault);
/// The most bytes one UTF-16 unit gives through the code page's ICU converter: the
/// converter's longest character, plus room for a switch into a set and back when the
/// converter keeps a shift state; 0 when ICU cannot open it.
int IcuLongestUnit(uint32_t codePage);
/// As `JisFirstInvalid`, for the ICU code pages.
int64_t IcuFirstInvalid(uint32_t codePage, const uint8_t* src, size_t len);
/// The character of a JIS X 0208 code on the user-defined rows (75-78 and
/// 7D-7E: U+E000-U+E177 and U+E2F0-U+E3AB), -1 for any other code.
int32_t UserDefinedChar(uint8_t j1, uint8_t j2);

} // namespace ov::cp
