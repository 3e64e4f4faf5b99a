#pragma once
// A numbering request: the flags word of the numbering command and CNumberingInfo, the
// parsed start and increment texts (ParseNumberingStart), shared by the pane and the
// large-file window.

#include <cstdint>

/// The flags word of a numbering request (scripts see the named bits).
enum : uint32_t {
    /// Set by the pane when the selection fixes the number of lines.
    NumLinesFixed = 0x1,
    ovNumCapitalLetters = 0x2,
    ovNumSkipEmptyLines = 0x4,
    ovNumRestartNumEmpty = 0x8,
    ovNumRestartNumDiscontinuous = 0x10,
    ovNumHexadecimal = 0x100,
    ovNumOctal = 0x200,
    ovNumBinary = 0x300,
    ovNumOther = 0x400,
    /// Bits 8 to 10: the format number times 0x100.
    NumFormatMask = 0x700,
};

/// The format number of a flags word (0 decimal, 1 hexadecimal, 2 octal, 3 binary,
/// 4 characters; 5 to 7 read as decimal).
constexpr uint32_t NumberingFormat(uint32_t flags) { return (flags & NumFormatMask) >> 8; }

/// A parsed numbering request. It owns no text: the prefix is the first m_nPrefixLen
/// characters of the start text and m_pszSuffix points into it, so the start text must
/// outlive every use of the record.
struct CNumberingInfo {
    int64_t m_nFirst = 0;
    int64_t m_nIncrement = 0;
    /// Least number of digits; 1 means no padding.
    int32_t m_nWidth = 1;
    /// 10, 16, 8 or 2; 0 for the character format.
    int32_t m_nBase = 10;
    uint64_t m_nPrefixLen = 0;
    /// The start text behind the number (possibly its NUL); null in the character format.
    const char16_t* m_pszSuffix = nullptr;
};

/// Reads a numbering request from its NUL-terminated start and increment texts in the
/// format of flags (bits 8 to 10) into info. False when a text does not fit the format
/// (info then holds what was read so far). A start value or an increment beyond the
/// signed 64-bit range saturates.
bool ParseNumberingStart(const char16_t* start, const char16_t* increment, uint32_t flags, CNumberingInfo& info);
