#include "core/runtime/host/core_globals.h"

#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/kernels/word_runs.h"

#include <iterator>

// Start values are those InitBasicHost sets without machine figures, so code
// that runs before the core start sees sane limits.
int g_nMaxThread = 1;
int g_nMaxReserveBits = 24;
int64_t g_nMaxMemoryFile = 0x40000000;
int64_t g_nMaxMemoryTotal = 0x80000000;
std::atomic<int64_t> g_nMemoryUsed{0};
std::atomic<int32_t> g_nThreadsUsed{0};
int g_nDetectUTF8Size = 524288;
int g_nDisableCalcColor = 50000000;
uint64_t g_uMaxAllocSize = uint64_t(1) << 40;
int64_t g_nPerformanceFreq = 1000000;
std::vector<std::u16string> g_UriArray;

int g_nLinesSearch = 0;
int g_nMaxSepWidth = 2147483647;
char16_t g_szCharsToEscape[32] = u"*_[]";

bool IsMDCharToEscape(char16_t ch)
{
    if (ch == 0)
        return false;
    for (const char16_t* p = g_szCharsToEscape; *p; ++p)
        if (*p == ch)
            return true;
    return false;
}
bool g_bAssumeFixedWidthFont = false;
bool g_bBasicAmbiguousWide = false;
uint8_t g_abCharWidth[65536] = {};
uint8_t g_abBasicWordType[65536] = {};
bool g_bBasicWordTypeAsciiRule = false;

bool g_bTempFileLock = false;
bool g_bUseFileBased = false;
int g_nTempFileSize = 1024;
bool g_bMultiselCopyNL = true;
bool g_bUseEditorconfig = false;
uint8_t g_bHangulJamo = 0;
uint8_t g_bWordLeftType = 0;
uint8_t g_bWordRightType = 0;

namespace ov {
const char16_t* g_pszHeapTempDir = u".";
}  // namespace ov

namespace {

// Fills the character tables when the core is loaded, before the host starts.
struct CCharTablesAtLoad {
    CCharTablesAtLoad()
    {
        ov::UnicodeCharacterWidthTable(g_abCharWidth, std::size(g_abCharWidth), g_bBasicAmbiguousWide);
        ov::UnicodeWordTypeTable(g_abBasicWordType);
        g_bBasicWordTypeAsciiRule = ov::kernels::AsciiClassesFollowWordRule(g_abBasicWordType);
    }
};
const CCharTablesAtLoad s_charTablesAtLoad;

}  // namespace
