#pragma once
// The host settings record the application fills for the core (options and
// host callbacks), its one instance g_HostSettings, and the core start-up.
//
// Core start (`ov::StartCore`) selects the kernels (`ov::SetVectorKernels`: AVX2 or SSE2 after
// a CPU check; the SHA extensions for the line hash), installs the out-of-memory handler and
// runs `InitBasicHost`.
//
// Host hooks are plain function pointers in `CHostSettings` with an untyped context passed back
// unchanged. A null hook selects the core's fallback (for error reports, one "Orvane core: "
// line on standard error). To add one: add the field in its place in the record with its start
// value, give it a settings key only when the record's table says so, and call it through one
// function in `core/runtime/host/` named for the event (`OnMemoryLow`, `OnTempFileError`, ...).

#include "core/runtime/host/core_globals.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CDocCore;
class CFullHalfCore;
namespace ov {
class CMarkerCore;
}

/// Host callbacks. Each receives the context pointer stored beside it.
/// Answers 1 for a misspelled word [first, end), 0 otherwise, or a failure status.
using PFN_SPELL = int (*)(const char16_t* first, const char16_t* end, void* context);
/// Evaluates the expression of a replacement template beginning "\J" for the match at
/// character `index` of `line` (separated-values `column`, -1 when none) into `result`;
/// nonzero on success, 0 when the evaluation failed (it writes "[\J error] <message>" to
/// standard error unless `quiet`).
using PFN_RUN_REPLACE_SCRIPT = int (*)(const char16_t* expression, int32_t index, int64_t line, int32_t column,
                                       bool quiet, std::u16string& result, void* context);
/// Opens (or finds) the document of a path for replacing in documents; null when none.
using PFN_OPEN_DOC_FOR_REPLACE = CDocCore* (*)(const char16_t* path, void* context);
/// Error callbacks of the failure hooks; all share m_pErrorContext.
using PFN_UNSUPPORTED_ENCODING = int (*)(const char16_t* charset, const CDocCore* doc, void* context);
using PFN_MEMORY_LOW = void (*)(void* context);
using PFN_TEMP_FILE_ERROR = void (*)(int code, bool diskFull, void* context);
using PFN_CRITICAL_ERROR = void (*)(int code, void* context);
using PFN_AUTO_COPY_TO_TEMP = void (*)(CDocCore* doc, void* context);
/// Loads another configuration's attributes into a slot of the document's configuration.
using PFN_LOAD_CONFIG_ATTR = int (*)(CDocCore* doc, int slot, const char16_t* configName, void* context);

/// Editor-wide options and host services. One instance, g_HostSettings.
/// Owns its strings and the storage of m_apMarker, not the markers, not
/// m_pszAlphanumericChars and not m_pFullHalf. The host writes it at start-up
/// and from its options dialogs; the core only reads it.
class CHostSettings {
public:
    bool m_bShowOutline = false;
    bool m_bUseDirectWrite = false;
    bool m_bNoEditHeadings = false;
    bool m_bAdjustColumnAuto = true;
    bool m_bAdjustColumnVisible = true;
    bool m_bFilterLimit = true;
    bool m_bPromptFilterLimit = true;
    bool m_bDiscardLengthyUndo = false;
    bool m_bKeyDownRepeat = false;
    bool m_bMultiselKeepSel = false;
    bool m_bOverwrite = false;
    bool m_bStickySelBox = false;
    bool m_bKeepCaretXPos = false;
    bool m_bEnableMultiSel = true;
    bool m_bShowHeader = true;
    uint8_t m_byteHeaderType = 0;
    const char16_t* m_pszAlphanumericChars = u"_";
    bool m_bCsvKeepNumOfColSame = false;
    bool m_bCsvTabCreateCell = true;
    bool m_bEnableAutoFill = true;
    bool m_bEnableAutoRepeat = true;
    bool m_bIgnoreLastCharSJ = false;
    unsigned m_nMaxUndoLines = 0x7FFFFFFE;
    unsigned m_nMaxUndoSize = 200000000;
    int m_nMaxThreads = 0;  // 0 or less: the processor count
    std::vector<ov::CMarkerCore*> m_apMarker;
    bool m_bMarkersDisabled = false;
    PFN_SPELL m_pfnSpell = nullptr;
    void* m_pSpellContext = nullptr;
    PFN_RUN_REPLACE_SCRIPT m_pfnRunReplaceScript = nullptr;
    void* m_pReplaceScriptContext = nullptr;
    PFN_OPEN_DOC_FOR_REPLACE m_pfnOpenDocForReplace = nullptr;
    void* m_pOpenDocForReplaceContext = nullptr;
    PFN_UNSUPPORTED_ENCODING m_pfnUnsupportedEncoding = nullptr;
    PFN_MEMORY_LOW m_pfnMemoryLow = nullptr;
    PFN_TEMP_FILE_ERROR m_pfnTempFileError = nullptr;
    PFN_CRITICAL_ERROR m_pfnCriticalError = nullptr;
    void* m_pErrorContext = nullptr;
    PFN_AUTO_COPY_TO_TEMP m_pfnAutoCopyToTemp = nullptr;
    void* m_pAutoCopyContext = nullptr;
    CFullHalfCore* m_pFullHalf = nullptr;
    PFN_LOAD_CONFIG_ATTR m_pfnLoadConfigAttr = nullptr;
    void* m_pLoadConfigAttrContext = nullptr;
    std::u16string m_sAutoMarker;
    bool m_bDarkTheme = false;
    unsigned m_nAutoMarkerFlags = 0;
    unsigned m_nMemoryThreshold = 90;
    int m_nLinesSearch = 0;
    int m_nDefSepWidth = 10;
    int m_nMaxSepWidth = 2147483647;
    int m_cbHexPerLine = 32;
    unsigned m_nDetectUTF8Size = 524288;
    bool m_bTagRegexp = false;
    std::u16string m_sTagFind = u"^([\\w\\\\\\- :\\.&\\$%~!\\(\\)]*?)\\(([\\-0-9]+)\\:{0,1}([\\-0-9]*\\)\\:).*";
    std::u16string m_sTagFile = u"\\1";
    std::u16string m_sTagLine = u"\\2";
    std::u16string m_sTagCol = u"\\3";
    std::u16string m_sFastViewDiffFolder;
    int m_nExtractFreqCsv = 0;
    int m_nExtractFreqLines = 100;
    std::u16string m_sExtractFreqIgnore;
    std::u16string m_sSortDateFormat;
    uint8_t m_nRegexEngine = 2;  // 0 to 2
    bool m_bPromptOddSizeUtf16 = true;
    bool m_bOpenUsasciiSystem = true;
    bool m_bAutoMarkdownView = true;
    std::u16string m_sMDCharsToEscape = u"*_[]";
    int m_nDisableCalcColor = 50000000;
    bool m_bAssumeFixedWidthFont = false;
    bool m_bTreatAmbiguousFull = false;
    std::u16string m_sNumberLocale;  // empty: the user's locale
    bool m_bNumberDigitGrouping = false;
    // Deselect callback: called with the document and its context when a document drops
    // the active view's selection at the host's request (null: none).
    void (*m_pfnDeselect)(CDocCore* doc, void* context) = nullptr;
    void* m_pDeselectContext = nullptr;
};

/// The process-wide host settings. An inline variable: whichever unit's
/// initialiser runs first builds it (before any later global of that unit)
/// and registers its destructor for exit.
inline CHostSettings g_HostSettings;

/// Sets the core's process-wide tunables from the machine (thread count,
/// memory limits, heap folder) and fills the default link prefixes. Called
/// once by the core start after the kernel selection (the heap folder is
/// converted with a kernel), before worker threads and documents exist.
void InitBasicHost();

namespace ov {

/// The thread-count rule: `setting` when above 0, else `hardwareThreads`;
/// then clamped to 1..1024.
int ThreadCountFor(int setting, int hardwareThreads);

/// Hardware threads the system reports (0 when unknown).
int HardwareThreadCount();

/// Memory limits derived from the total page-file size in bytes (0: unknown).
struct CMemoryLimits {
    int nMaxReserveBits;
    int64_t nMaxMemoryFile;
    int64_t nMaxMemoryTotal;
};
CMemoryLimits MemoryLimitsFor(uint64_t totalPageFile);

/// InitBasicHost with the machine figures given (for tests and for hosts
/// that know better): hardware threads and total page-file size in bytes.
void InitBasicHostWith(int hardwareThreads, uint64_t totalPageFile);

/// The core start sequence: kernel selection (ov::SetVectorKernels), the
/// out-of-memory handler (ov::InstallNoMemoryHandler),
/// then InitBasicHost. The host then loads and applies its settings.
void StartCore();

}  // namespace ov
