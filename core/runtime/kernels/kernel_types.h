#pragma once
// Plain records the kernel signatures use: the part records and result pair of the
// line-break kind checkers, the zone readers' line records, and the sort key records.

#include <cstdint>

/// One part of a text as the line-break kind checkers return it.
struct CThreadFile {
    const char* pStart;   ///< first byte of the part
    const char* pEnd;     ///< one past the last byte of the part
    int32_t nLines;       ///< breaks counted in the part; 0 when >= 2^31; -1 for a too-long line
    bool bAscii;          ///< every byte below 0x80 (CheckNullCrLfTypeA only, parts of kind 0..2)
    bool bUtf8 = false;   ///< well-formed UTF-8 (CheckNullCrLfTypeUtf8A only, parts of kind 0..2)
};

/// Result of a line-break kind checker: the kind code and the break count.
struct CCrLfType {
    unsigned char m_nKind;  ///< NL_CRLF .. NL_INVALID
    int64_t m_nCount;       ///< breaks counted; 0 for NL_NULL and mixed kinds, -1 for a too-long line
};

/// Line-break kind codes of the counters and the kind checkers.
inline constexpr unsigned char NL_CRLF = 0;     ///< every break is CR LF
inline constexpr unsigned char NL_CR = 1;       ///< every break is a lone CR
inline constexpr unsigned char NL_LF = 2;       ///< every break is a lone LF
inline constexpr unsigned char NL_FORCED = 3;   ///< only breaks at the maximum line length
inline constexpr unsigned char NL_NULL = 253;   ///< the text holds a NUL unit
inline constexpr unsigned char NL_NONE = 254;   ///< no break at all
inline constexpr unsigned char NL_INVALID = 255;///< mixed kinds or a line over the limit

/// Longest line in UTF-16 units; longer runs are cut into lines of exactly this length.
inline constexpr long MaxLineUnits = 67108860;

/// Small file-backed line record as the zone reader fills it.
struct CStrLineSm2 {
    uint64_t m_pText;        ///< cleared: the text stays in the file
    uint32_t m_nOffsetLow;   ///< low 32 bits of the line's file offset
    uint32_t m_nByteLen;     ///< byte length without the line break
    uint32_t m_nSerialLow;   ///< cleared
    uint16_t m_wFlags;       ///< bits 0-11: bits 32-43 of the file offset
    uint8_t m_nSerialHigh;   ///< cleared
    uint8_t m_nEndKind;      ///< line-end kind + 4 (read in place)
};

/// Full line record; the zone reader's store callback fills the text, the kernel the kind.
struct CStrLine2 {
    uint64_t m_pText;
    uint32_t m_nOffsetLow;
    uint32_t m_nByteLen;
    uint32_t m_nSerialLow;
    uint16_t m_wFlags;
    uint8_t m_nSerialHigh;
    uint8_t m_nEndKind;      ///< line-end kind 0 CR LF, 1 CR, 2 LF
    uint64_t m_nHeapText;
};

// Key records of the line sorts; defined with the sorts in core/runtime/psort/.
struct LINE_STR;
struct LINE_STR8_F;
struct LINE_INT;
struct LINE_DBL;
struct LINE_IPV4;
struct LINE_IPV6;
struct HASH_INFO256_COUNT;
