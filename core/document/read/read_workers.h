#pragma once
// The pieces of a read that the driver and the choice of reader call beside the UTF-16
// readers: the open filter's prepared strings, the plain byte and hexadecimal readers,
// the newline scan, and the seams through which tests replace them.

#include "core/runtime/platform/status.h"
#include "core/search/find_flags.h"

#include <cstdint>
#include <cstdlib>
#include <string>

class CDocCore;
class CMyFile;
class CStrLineArray;
struct CThreadReadData;
struct CRegex;

/// The find flags the open filter keeps: match case, escape sequences, regular expression
/// and the two engine bits 33 and 34.
inline constexpr uint64_t OpenFilterFlagMask = ovFindReplaceCase | ovFindReplaceEscSeq | ovFindReplaceRegExp | RegexEngineMask;
static_assert(OpenFilterFlagMask == 0x600000106);

/// The open filter as a read uses it; m_nChars 0 means an unfiltered read. Lives in the
/// driver for the whole read: the read request's filter pointers point into it.
struct CReadFilterStrings {
    static constexpr int32_t MaxChars = 260;
    CRegex* m_pRegex = nullptr;
    char16_t m_szFind[MaxChars + 10] = {};
    char16_t m_szFindUpper[MaxChars + 10] = {};
    std::string m_strFindU8;
    std::string m_strFindUpperU8;
    int32_t m_nChars = 0;
    CReadFilterStrings() = default;
    CReadFilterStrings(const CReadFilterStrings&) = delete;
    CReadFilterStrings& operator=(const CReadFilterStrings&) = delete;
    void FreeStrings()
    {
        m_strFindU8.clear();
        m_strFindUpperU8.clear();
    }
};

/// Which plain hexadecimal-view reader runs: heap store (by record size and access), or
/// one instance of store 1 or 2 by access.
struct CHexReaderChoice {
    uint8_t m_nTextStore;
    bool m_bStreamed;
};

/// Replacements for tests (any member null: the real one).
struct CReadWorkerSeams {
    /// Dispatcher number (1 to 12) of the plain byte readers.
    ov::HRESULT (*m_pfnReadBytes)(int number, CDocCore* doc, CThreadReadData* data, CStrLineArray* array,
                                  CMyFile* file, void* context) = nullptr;
    ov::HRESULT (*m_pfnReadHex)(CHexReaderChoice choice, CDocCore* doc, CThreadReadData* data, CStrLineArray* array,
                                CMyFile* file, void* context) = nullptr;
    ov::HRESULT (*m_pfnScanNewLines)(CMyFile* file, CThreadReadData* data, void* context) = nullptr;
    uint8_t (*m_pfnTakeLineEnd)(CMyFile* file, void* context) = nullptr;
    void* m_pContext = nullptr;
};

/// The plain byte readers, by dispatcher number 1 to 12 (check x single-byte x store).
ov::HRESULT ThreadReadBytesDispatcher(int number, CDocCore* doc, CThreadReadData* data, CStrLineArray* array,
                                      CMyFile* file);
/// The plain hexadecimal-view readers.
ov::HRESULT ThreadReadHexPlain(CHexReaderChoice choice, CDocCore* doc, CThreadReadData* data, CStrLineArray* array,
                               CMyFile* file);
/// Cuts the file's current buffer into parts with exact line-end counts for the parallel
/// read (no parts when the buffer is not fit for it, which the file's newline kind and
/// contains-NUL flag then tell). 0, 0x8007001E after a fault in mapped memory, or
/// 0xA0000035 when the line count would pass its limit.
ov::HRESULT ScanNewLines(CMyFile* file, CThreadReadData* data);
/// Takes one line end at the read pointer: 0 CR LF, 1 CR, 2 LF, 255 none.
uint8_t TakeLineEnd(CMyFile* file);
/// Makes every record of the array an in-file hexadecimal-view record: line i at file
/// position i x bytesPerLine, bytesPerLine long (no text; the high four bits of the flags
/// word kept). 0, or 0xA0000035 (nothing changed) when a position would reach 2^44.
ov::HRESULT AssignArrayHex2(CStrLineArray* array, uint32_t bytesPerLine);
/// True when count hexadecimal-view lines of bytesPerLine bytes have positions below 2^44.
bool HexLayoutFits(uint64_t count, uint32_t bytesPerLine);

/// Options of file-based reads: keep the lines in the source file (else the temporary line
/// file), and open the temporary line file also when they stay in the source file.
extern bool g_bUseTempFileRead;
extern bool g_bTempFileWrite;
