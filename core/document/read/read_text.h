#pragma once
// Helpers of the readers' line-store steps: the check-characters note, the length and
// validity of a byte line in its code page, and the two Japanese decoders behind them.

#include "core/document/str_line.h"
#include "core/runtime/lines/str_line_array.h"

#include <cstdint>
#include <cstring>
#include <vector>

class CDocCore;

/// Appends one zeroed record to a line array that a reader fills alone (only growing takes
/// the array's lock, for threads reading the published lines). Null with status set when
/// the array cannot grow.
inline CStrLine* AppendReadRecord(CStrLineArray& a, ov::HRESULT& status)
{
    bool grown = false;
    if (uint64_t(a.m_nCount) >= a.m_nCapacity) {
        {
            ov::CCriticalSectionLock lock(a.m_cs);
            grown = a.Grow();
        }
        if (!grown) {
            status = a.m_bTooLarge ? E_LINES_TOO_LARGE : ov::E_OUTOFMEMORY;
            return nullptr;
        }
    }
    if (grown || !a.m_pEnd || (a.m_nLinesPerChunk && a.m_nCount % a.m_nLinesPerChunk == 0))
        a.UpdateEnd();
    char* rec = a.m_pEnd;
    if (!rec) {
        status = a.m_bTooLarge ? E_LINES_TOO_LARGE : ov::E_OUTOFMEMORY;
        return nullptr;
    }
    std::memset(rec, 0, a.RecordBytes());
    a.m_pEnd += a.RecordBytes();
    ++a.m_nCount;
    return reinterpret_cast<CStrLine*>(rec);
}

namespace ov {

/// True when a unit at or above U+0300 is among the n units (swapped: big-endian units read
/// in host order). Ends at the first block that holds one.
bool AnyComplexUnits(const char16_t* text, int64_t n, bool swapped);
/// Sets the document's check-characters flag when a unit at or above U+0300 is among the n
/// units (host order; the Swapped form reads big-endian units). Cheap once the flag is set.
void NoteComplexUnits(CDocCore* doc, const char16_t* text, int64_t n);
void NoteComplexUnitsSwapped(CDocCore* doc, const char16_t* text, int64_t n);
/// True when n bytes of a line left in the file may hold a character at or above U+0300:
/// through table for a single-byte page, by lead bytes from 0xCC on for UTF-8, and by any
/// byte from 0x80 on for other pages (a false yes costs only the measure's speed). Ends at
/// the first block that holds one.
bool AnyComplexBytes(const char* bytes, int64_t n, uint32_t codePage, const char16_t* table);
/// Sets the document's check-characters flag when AnyComplexBytes holds.
void NoteComplexBytes(CDocCore* doc, const char* bytes, int64_t n, uint32_t codePage, const char16_t* table);
/// The filter-on-load step of a line kept in memory: marks its text loaded, gives a full
/// record the running comment state and moves the state past the line (unless the
/// configuration turns the scan off), and counts the line in counter.
void KeepFilteredInMemory(CStrLine* rec, CDocCore* doc, uint8_t& comment, uint64_t& counter);

}  // namespace ov

/// Where the Japanese decoders put their units. A null buffer or a capacity of 0 only
/// counts; a unit due when the count has reached the capacity sets m_bFull and stops.
struct CDecodeSink {
    char16_t* m_p = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nCount = 0;
    uint8_t m_bFull = 0;
};

/// Converts n bytes of the code page (not strictly) into buf, grown as needed: the units,
/// or -1 with errno set when the conversion fails. Zero units from a conversion that
/// succeeds (a line of shift sequences only, say) are an empty text, not a failure.
int64_t ConvertBytes(uint32_t codePage, const char* bytes, int64_t n, std::vector<char16_t>& buf);

/// UTF-16 length of the bytes up to the first character that does not convert.
int64_t GetWideLength(uint32_t codePage, const char* bytes, int64_t n);
/// UTF-16 index of the first character that does not convert, or -1 when all convert.
int64_t FindFirstInvalidChar(uint32_t codePage, const char* bytes, int64_t n);
/// EUC-JP into sink: 0 done, 1 invalid sequence (strict only), 2 sink full.
int DecodeEucJp(bool strict, const char* bytes, int64_t n, CDecodeSink& sink);
/// ISO-2022-JP (50220, 50221, 50222) into sink: 0 done, 1 invalid (strict only), 2 full.
int DecodeIso2022Jp(uint32_t codePage, bool strict, const char* bytes, int64_t n, CDecodeSink& sink);
