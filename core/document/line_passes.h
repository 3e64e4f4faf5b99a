#pragma once
// Whole-document line passes and the output buffers beside them: the digest of a line's
// text, the buffered writer of file splitting and the output buffer of replacement texts.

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
