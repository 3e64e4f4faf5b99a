#pragma once
// The parallel read of a buffer whose parts have exact line-end counts: the per-part record
// the workers fill, and the settings tests shrink (part size, threads, read-ahead).

#include "core/runtime/platform/status.h"

#include <cstdint>

class CMyHeap2Base;

/// Status: a part did not end where its line-end count said (the open is repeated
/// sequentially), or the document refused to go on after a read message.
inline constexpr ov::HRESULT E_PART_COUNT = static_cast<ov::HRESULT>(0xA0000033u);

/// Settings of the parallel read; a document without its own uses the defaults.
struct CParallelReadTuning {
    /// Least bytes of the buffer per part.
    uint64_t m_nPartBytes = 262144;
    /// Most threads of one read (0: `g_nMaxThread`).
    int32_t m_nThreads = 0;
    /// Least bytes of a piece when the parts of a byte buffer are cut into pieces that the
    /// part workers share (0: 4 MiB).
    uint64_t m_nPieceBytes = 0;
    /// Read-ahead after every buffer (0: two seconds' worth of the measured rate).
    uint64_t m_nReadAheadBytes = 0;
    /// Called on a worker's thread before it converts a part (or a piece of one: the
    /// argument is then the piece's index), inside its out-of-memory scope.
    void (*m_pfnPartStart)(int32_t part, void* context) = nullptr;
    /// Called on the worker's thread after a part (or piece) failed and the read was asked
    /// to stop, with the part's index and its status.
    void (*m_pfnPartFailed)(int32_t part, int32_t status, void* context) = nullptr;
    void* m_pContext = nullptr;
    /// The clock of the rate measurement in milliseconds (null: the steady clock).
    int64_t (*m_pfnNowMs)() = nullptr;
};

/// One part of a buffer (or one piece of a part) as a worker converts it into the records
/// [m_nFirstLine, m_nEndLine). Written by that worker only; read by the caller after the wait.
struct CThreadReadUniqueData {
    int64_t m_nFirstLine = 0;
    int64_t m_nEndLine = 0;
    /// Text of the part after its leading line end.
    const char* m_pStart = nullptr;
    const char* m_pEnd = nullptr;
    /// The part's own text heap (lines in memory only).
    CMyHeap2Base* m_pHeap = nullptr;
    int32_t m_nPart = 0;
    /// Longest line in units of the file (bytes, or UTF-16 units).
    uint32_t m_nLongest = 0;
    uint8_t m_bAscii = 0;
    /// The line-end count found the part well-formed UTF-8.
    uint8_t m_bUtf8 = 0;
    uint8_t m_bNumberViewLines = 0;
    // What the conversion noticed: a unit at or above U+0300, text that is not the file's
    // bytes, and the first character that does not convert (line and UTF-16 index).
    uint8_t m_bComplex = 0;
    uint8_t m_bLossy = 0;
    /// A line reads but a save in the page writes it as other bytes.
    uint8_t m_bRewritten = 0;
    int64_t m_nInvalidLine = -1;
    int32_t m_nInvalidPos = -1;
};
