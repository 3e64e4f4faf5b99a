#pragma once
// Process-wide tunables and shared globals of the core: thread and memory
// limits, option variables the host settings are applied to, link prefixes.

#include "core/runtime/memory/buf.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CFullHalfCore;
class CStrCharRange;

/// Threads a parallel operation may use, 1 to 1024 (InitBasicHost, ApplyHostSettings).
extern int g_nMaxThread;
/// A line-record array keeps at most 2^this records in its single block.
extern int g_nMaxReserveBits;
/// Memory limits in bytes for one file and for all files together.
extern int64_t g_nMaxMemoryFile;
extern int64_t g_nMaxMemoryTotal;
/// Bytes of source files held read or mapped by all documents (each file adds and
/// subtracts its own charge).
extern std::atomic<int64_t> g_nMemoryUsed;
/// Worker threads reserved by the parallel newline scans of all files.
extern std::atomic<int32_t> g_nThreadsUsed;
/// Bytes examined when guessing UTF-8 (256 to 67108864 once applied).
extern int g_nDetectUTF8Size;
/// Longest line, in UTF-16 units, that is coloured (10000 to 1000000000 once applied).
extern int g_nDisableCalcColor;
/// The largest single allocation the core attempts, in bytes.
extern uint64_t g_uMaxAllocSize;
/// Ticks per second of the core's time stamps.
extern int64_t g_nPerformanceFreq;
/// Prefixes that start a link in text; filled by InitBasicHost when empty.
extern std::vector<std::u16string> g_UriArray;

/// Option variables written by ov::ApplyHostSettings.
extern int g_nLinesSearch;
extern int g_nMaxSepWidth;
extern char16_t g_szCharsToEscape[32];  // up to 31 characters, NUL-terminated
/// True when ch is not NUL and is one of g_szCharsToEscape (typed Markdown escapes).
bool IsMDCharToEscape(char16_t ch);
extern bool g_bAssumeFixedWidthFont;
extern bool g_bBasicAmbiguousWide;
/// Display width (1 or 2) of each UTF-16 unit, filled at load with ambiguous
/// characters narrow; refilled when the ambiguous rule changes.
extern uint8_t g_abCharWidth[65536];
/// Word class of each UTF-16 unit (0 word, 1 separator, 2 Han, 3 hiragana,
/// 4 katakana), filled at load. The word count picks its road by
/// `g_bBasicWordTypeAsciiRule`: whatever rewrites the table sets that flag again.
extern uint8_t g_abBasicWordType[65536];
/// Whether the ASCII part of `g_abBasicWordType` follows the word-count kernels' rule
/// (letters and digits class 0, other units 1); set where the table is filled.
extern bool g_bBasicWordTypeAsciiRule;

/// Application options the host writes before documents are opened.
extern bool g_bTempFileLock;
/// Options "UseFileBased" and "TempFileSize" (MiB, 1 to 1048576): with the first set,
/// files of at least the second's size open file-based.
extern bool g_bUseFileBased;
extern int g_nTempFileSize;
/// Option "MultiselCopyNL" (on by default): the pieces of a copied multi-selection are each
/// followed by CR LF.
extern bool g_bMultiselCopyNL;
extern bool g_bUseEditorconfig;
/// Character rules: 1 joins conjoining jamo (leading, vowel, optional trailing) into one
/// character; word movement left and right by word groups instead of character types.
extern uint8_t g_bHangulJamo;
extern uint8_t g_bWordLeftType;
extern uint8_t g_bWordRightType;

// The find loops' line buffers are per thread: ov::ThreadFindBuffers
// (core/search/find_buffers.h).

/// The fuzzy-matching settings ("fuzzy." keys) and the character ranges the
/// fuzzy matcher treats specially. The ranges are configuration records
/// (core/runtime/config/char_range.h), which sit above the host, so the
/// special members are defined there, and so is the one instance,
/// g_HostFuzzy (core/runtime/config/host_fuzzy.h). Host code reads the
/// settings through a reference and never touches the list.
class CFuzzyCore {
public:
    CFuzzyCore();
    CFuzzyCore(const CFuzzyCore& other);
    CFuzzyCore& operator=(const CFuzzyCore& other);
    ~CFuzzyCore();

    // Text treatment and pattern preparation (core/search/fuzzy/): offsets and lengths
    // are in UTF-16 units, 64-bit so that the longest lines map without overflow.
    /// A treatment flag (0x3f) is set or a range item is enabled.
    bool NeedTreat() const;
    /// Treats [first, last) into out; false (out empty) when the text needs no change.
    bool TreatStr(std::u16string& out, const char16_t* first, const char16_t* last) const;
    int64_t GetTreatedLen(const char16_t* first, const char16_t* last) const;
    /// Units from first whose treated form is n units long (whole clusters; at most the range).
    int64_t GetUntreatedLen(const char16_t* first, const char16_t* last, int64_t n) const;
    /// As GetUntreatedLen for the items alone, n being the treated span's length.
    int64_t GetOrgLen(const char16_t* treatedFirst, const char16_t* treatedLast, const char16_t* from,
                      const char16_t* to) const;
    /// Prepares find from the pattern; false when the treated pattern is empty.
    bool SetFind(struct CFuzzyFind* find, const char16_t* pattern, int64_t length, bool matchCase) const;
    /// The untreated length of text when all of it fuzzy-matches the pattern, else 0.
    int64_t IsFuzzyMatched(std::u16string_view text, std::u16string_view pattern, bool matchCase,
                           bool wholeWord) const;
    /// Calls callback(data, first, last) for each successive fuzzy match of the pattern in
    /// [first, last), in order and never overlapping, until it returns false. Flags: 0x2
    /// match case, 0x40 whole word.
    void Grep(bool (*callback)(void* data, const char16_t* first, const char16_t* last), void* data, uint64_t flags,
              const char16_t* first, const char16_t* last, const char16_t* pattern, int32_t length) const;
    /// The width table of the width folding: the core's own, else the built-in one (every
    /// per-character switch on, both backslash options off), built once, thread-safe.
    const CFullHalfCore* FullHalf() const;

    uint32_t m_nFlags = 0x4000;
    int m_nPercent = 75;
    int m_nMaxEditDist = 2;
    std::vector<CStrCharRange> m_CCArray;  ///< empty until the host loads its ranges
    CFullHalfCore* m_pFullHalf = nullptr;  ///< not owned; null: the built-in table
};

namespace ov {
/// Folder (NUL-terminated UTF-16) where the heaps make their temporary files.
/// "." until InitBasicHost has asked the system for its temporary folder.
extern const char16_t* g_pszHeapTempDir;
}  // namespace ov
