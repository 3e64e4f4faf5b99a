#pragma once
// The line loaders of the find loops over lines that stay in their file or in the
// temporary line file: one line's text put at the start of a find buffer, or appended
// after what it holds. Wide forms serve UTF-16 (65537, 65538) and the hexadecimal view
// (65540), byte forms every other code page; both reuse the reading engine's readers and
// converters. Source bytes are read inside the map-fault guard.

#include "core/document/str_line.h"
#include "core/runtime/platform/status.h"
#include "core/search/find_buffers.h"

class CDocCore;

/// The longest text in units a loader hands out; a line whose converted form (computed
/// in 64 bits from its stored bytes) could be longer is refused, never cut.
constexpr int64_t MaxFindLineUnits = 0x7FFFFF00;

/// Puts the text of rec at the start of buf (used length 0) and points out at it. A line
/// held in memory is copied, one of no stored bytes gives an empty text. False when the
/// line could not be read (out is then empty): the caller ends the find.
bool FindLoadLine(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf);
bool FindLoadLineBytes(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf);
/// Appends the text of rec at buf's used length; false (nothing appended) when it could
/// not be read. The WithPos forms point out at the appended text.
bool FindAppendLine(const CStrLine* rec, CDocCore* doc, CFindWideBuf& buf);
bool FindAppendLineWithPos(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf);
bool FindAppendLineBytes(const CStrLine* rec, CDocCore* doc, CFindWideBuf& buf);
bool FindAppendLineBytesWithPos(const CStrLine* rec, CDocCore* doc, CStrPtrT<char16_t>& out, CFindWideBuf& buf);

/// The text of rec without a copy into a find buffer: a line held in memory in place, a
/// file-backed one in the calling thread's scratch buffer, valid until the thread's next
/// read of a line. wide: the wide readers (UTF-16, hexadecimal view), else the byte readers.
/// False when the line could not be read.
bool FindLineText(const CStrLine* rec, CDocCore* doc, bool wide, CStrPtrT<char16_t>& out);

/// Tells the host once that a find could not read rec: critical error 12 for bytes of the
/// source file, 13 for the temporary line file. A big-endian line of the source file was
/// already reported by its reader and is not reported again, nor is a line of a source file
/// that changed on disk (the find answers the file-changed status).
void ReportFindLoadFailure(const CStrLine* rec, const CDocCore* doc);

/// Whether a find's walk that ended with `status` may have failed to read a line: the scans
/// answer a line they could not read with the generic failure (`ov::E_FAIL`), which other
/// causes share. Its caller asks its watch before it answers, so that a line lost to a file
/// cut on disk is told as a file changed on disk, as a result over it would be; the watch
/// turns the failure into the file-changed status only when the file really changed.
inline bool MayBeLineUnread(ov::HRESULT status)
{
    return status == ov::E_FAIL;
}
