#pragma once
// Whole-document line passes and the output buffers beside them: the digest of a line's
// text with the per-thread record of the digest passes, the buffered writer of file
// splitting and the output buffer of replacement texts.

#include "core/document/doc_parallel.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/memory/buf.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/status.h"

#include <cstdint>

/// Digest options: ignore case, leading blanks, trailing blanks, blanks inside the line.
inline constexpr uint32_t HashIgnoreCase = 0x20;
inline constexpr uint32_t HashIgnoreLeading = 0x04;
inline constexpr uint32_t HashIgnoreTrailing = 0x08;
inline constexpr uint32_t HashIgnoreInside = 0x10;

/// A scratch buffer of UTF-16 units with a 64-bit capacity.
using CWideBuf = CBuf<char16_t, int64_t, false, false>;

/// The 32-byte digest of a line's text after the options; blanks are tab and space. a and b
/// are the caller's scratch buffers (reused between calls).
void HashLineText(const char16_t* text, int32_t n, uint32_t options, CWideBuf& a, CWideBuf& b, uint8_t digest[32]);

/// A 256-bit line digest.
struct UINT256 {
    uint64_t m_an[4] = {};
    bool operator==(const UINT256&) const = default;
};

/// The per-thread record of the digest passes over lines: the slot's read context (for
/// lines read in place or from the temporary line file) and a 64-byte-aligned scratch
/// array of T. Both belong to the record and go with it: the read context's pinned block
/// of the temporary line file is given back and its buffers freed.
template <class T>
struct CThreadUniqueDataDD : CParallelSlot {
    CThreadUniqueDataDD() = default;
    ~CThreadUniqueDataDD()
    {
        delete pThreadContext;
        ov::AlignedFree(m_pScratch);
    }
    CThreadUniqueDataDD(const CThreadUniqueDataDD&) = delete;
    CThreadUniqueDataDD& operator=(const CThreadUniqueDataDD&) = delete;

    /// Makes the read context. Raises out of memory.
    ov::HRESULT Initialize(CDocCore* doc, CParallelData* /*data*/)
    {
        pThreadContext = new CThreadBuf(doc, false, false);
        return 0;
    }
    /// Room for n values (the old contents are not kept). Raises out of memory.
    T* Scratch(size_t n)
    {
        if (n > m_nScratch) {
            ov::AlignedFree(m_pScratch);
            m_pScratch = nullptr;
            m_nScratch = 0;
            m_pScratch = static_cast<T*>(ov::AlignedAlloc(uint64_t(n) * sizeof(T), 64));
            m_nScratch = n;
        }
        return m_pScratch;
    }

    T* m_pScratch = nullptr;
    size_t m_nScratch = 0;
};

/// The buffered writer of one split output file.
struct CSplitWriter {
    static constexpr uint64_t BufferBytes = 1048576;
    ov::HRESULT m_hr = 0;
    ov::FileHandle m_hFile = ov::InvalidFileHandle();
    char* m_pBuf = nullptr;
    uint64_t m_nUsed = 0;
};

/// Appends bytes for the current file (flushing at 1 MiB; counts of 1 MiB or more go
/// straight to the file); false with m_hr set to the last error when a write failed.
bool WriteSplitBuffered(CSplitWriter& writer, const void* bytes, uint64_t n);

/// Appends n units at the cursor of a replacement-text buffer, growing it; false with the
/// cursor set to null when no buffer exists.
bool GrowReplaceBuffer(CBuf<char16_t, int, false, false>& buffer, char16_t*& cursor, const char16_t* units,
                       int64_t n);
