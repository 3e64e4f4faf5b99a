#pragma once
// Text helpers of the key builders: the byte scratch buffer of byte keys and the decoding
// of one large-file line into UTF-16 by the file's format.

#include "core/runtime/memory/buf.h"

#include <cstdint>
#include <string>

/// The byte scratch buffer of the byte keys.
using CByteKeyBuf = CBuf<char8_t, int, false, false>;

/// Drops the buffer's block and allocates room for n + 256 bytes, 64-byte aligned (the old
/// contents are not kept); returns the new pointer. Raises out of memory; a negative n ends
/// the process (`ov::RaiseBadSize`).
char8_t* ReallocAlignedBuf(CByteKeyBuf& buf, int32_t n);

/// The format of a large file's text as the decoder reads it.
struct CFvTextFormat {
    uint32_t nCodePage = 65001;
    /// The text is UTF-16 (units of two bytes) ...
    bool bUtf16 = false;
    /// ... in big-endian byte order.
    bool bBigEndian = false;
};

/// Replaces text with the UTF-16 of bytes[0, count): UTF-16 units as stored (an odd last
/// byte dropped, swapped for big-endian), code page 65539 byte for unit (0 as U+3100),
/// 65540 as "HH " per byte (result 0 for these), other code pages converted (at most
/// 2^31 - 1 bytes; the converter's result: the units, or below 1 with text empty when it
/// rejects the bytes). 0 for no bytes. Pure: touches only
/// its arguments; raises out of memory through the string.
int FvDecodeText(const CFvTextFormat& format, const char* bytes, int64_t count, std::u16string& text);
