#pragma once
// Helpers of the readers' line-store steps: the check-characters note, the length and
// validity of a byte line in its code page, and the two Japanese decoders behind them.

#include <cstdint>

class CDocCore;

namespace ov {

/// Sets the document's check-characters flag when a unit at or above U+0300 is among the n
/// units (host order; the Swapped form reads big-endian units). Cheap once the flag is set.
void NoteComplexUnits(CDocCore* doc, const char16_t* text, int64_t n);
void NoteComplexUnitsSwapped(CDocCore* doc, const char16_t* text, int64_t n);

}  // namespace ov

/// Where the Japanese decoders put their units. A null buffer or a capacity of 0 only
/// counts; a unit due when the count has reached the capacity sets m_bFull and stops.
struct CDecodeSink {
    char16_t* m_p = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nCount = 0;
    uint8_t m_bFull = 0;
};

/// UTF-16 length of the bytes up to the first character that does not convert.
int64_t GetWideLength(uint32_t codePage, const char* bytes, int64_t n);
/// UTF-16 index of the first character that does not convert, or -1 when all convert.
int64_t FindFirstInvalidChar(uint32_t codePage, const char* bytes, int64_t n);
/// EUC-JP into sink: 0 done, 1 invalid sequence (strict only), 2 sink full.
int DecodeEucJp(bool strict, const char* bytes, int64_t n, CDecodeSink& sink);
/// ISO-2022-JP (50220, 50221, 50222) into sink: 0 done, 1 invalid (strict only), 2 full.
int DecodeIso2022Jp(uint32_t codePage, bool strict, const char* bytes, int64_t n, CDecodeSink& sink);
