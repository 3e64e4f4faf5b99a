#pragma once
// The tables of the table code pages: built once per process at first use
// from the platform's converters (or from tables generated into the sources),
// corrected to the Windows mappings.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ov::cp {

/// One row of the fixed list of table code pages.
struct CCodePageEntry {
    uint32_t nCodePage;
    bool bDoubleByte;
    char16_t chDefault; ///< decodes an unmappable sequence when not strict
};

/// Byte-to-UTF-16 and UTF-16-to-byte tables of one code page; read-only once
/// published.
struct CCodePageTable {
    const CCodePageEntry* m_pEntry = nullptr;
    int32_t m_aByte[256];             ///< value of each single byte, -1 none
    bool m_abLead[256] = {};          ///< lead bytes
    std::vector<int32_t> m_aPair;     ///< lead * 256 + trail, -1 none; empty for single-byte pages
    std::vector<int32_t> m_aEncodeBmp; ///< BMP value -> byte code (< 256 one byte), -1 none
    std::unordered_map<uint32_t, uint16_t> m_mapEncodeSupp; ///< code points above U+FFFF
    int32_t m_aByteFallback[256];     ///< undefined single bytes when not strict
    std::unordered_map<uint16_t, int32_t> m_mapPairFallback;

    /// The byte code of a code point, -1 when it has none.
    int32_t Encode(uint32_t cp) const;
};

/// The 38 table code pages in slot order.
const CCodePageEntry* TableCodePageList(int* count);

/// The table of a table code page, built at first use; null for other code
/// pages and for pages the platform cannot supply. Thread-safe.
const CCodePageTable* GetCodePageTable(uint32_t codePage);

/// Rows of the correction lists (see code_page_corrections.cpp).
struct CDecodeRow {
    uint16_t nCodePage;
    uint16_t nFirstCode;
    int32_t nFirstValue; ///< -1: no mapping
    uint16_t nCount;
};
struct CEncodeRow {
    uint16_t nCodePage;
    uint16_t nFirstValue;
    int32_t nFirstCode; ///< -1: remove the value
    uint16_t nCount;
};
struct CCorrections {
    const CDecodeRow* pDecode;
    size_t nDecode;
    const CDecodeRow* pFallback;
    size_t nFallback;
    const CEncodeRow* pEncode;
    size_t nEncode;
};
const CCorrections& CodePageCorrections();

/// A run of consecutive byte codes of a generated table (a code below 256 is
/// one byte, others lead * 256 + trail) and the index of its first value.
struct CCodeRun {
    uint16_t nFirstCode;
    uint16_t nCount;
    uint32_t nFirstValue;
};
/// A code page's byte table generated into the sources, for pages the platform
/// has no converter for.
struct CGeneratedTable {
    uint32_t nCodePage;
    const CCodeRun* pRuns;
    size_t nRuns;
    const char16_t* pValues;
    size_t nValues;
};
/// The generated table of the code page (10001, 10002, 10003, 10008), or null.
const CGeneratedTable* GeneratedCodePageTable(uint32_t codePage);

/// GB 18030 four-byte codes: index (0 to 39,419) to BMP character and back.
struct CGb18030Table {
    std::vector<uint16_t> m_aIndexToBmp;    ///< 39,420 entries, 0 none
    std::vector<uint16_t> m_aBmpToIndex;    ///< 65,536 entries, index + 1, 0 none
};
const CGb18030Table* GetGb18030Table();

int64_t Gb18030ToUtf16(const CCodePageTable& t, const uint8_t* src, size_t len, char16_t* dst,
                       size_t cap, bool strict);
int64_t Utf16ToGb18030(const CCodePageTable& t, const char16_t* src, size_t len, uint8_t* dst,
                       size_t cap, bool* usedDefault);

} // namespace ov::cp
