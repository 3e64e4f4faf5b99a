#pragma once
// Failure lines of find and replace in files: the text of a line (the path, the message of
// its status and of a second status) and its addition to a result-line array.

#include "core/runtime/platform/status.h"

#include <cstdint>
#include <string>

class CGrepResultLineArray;

/// The string-table number of a status a failure line shows in words, or 0.
uint32_t GrepStatusStringId(ov::HRESULT status);

/// Appends the message of status: its string-table text with the first "%s" replaced by
/// extra (by nothing when extra is null); for a status without a text, extra when it is
/// not empty, else "error 0x" and the status in eight lower-case hexadecimal digits.
void GrepAppendStatusText(std::u16string& out, ov::HRESULT status, const char16_t* extra);

/// path + ": *** " + the message of status + " ***", then, when secondStatus is not 0,
/// " / " + the message of secondStatus (without extra text).
std::u16string GrepFailureText(const char16_t* path, ov::HRESULT status, uint32_t secondStatus,
                               const char16_t* extra);

/// Appends text as a text line (no path, line 0, code page 0, 0-terminated copy in the
/// array's heap); an empty text adds nothing. Raises out of memory.
void GrepAddFailureLine(CGrepResultLineArray& array, const std::u16string& text);

/// The system's words for a status of the system-error family (its error number's
/// description), or an empty text for any other status.
std::u16string GrepSystemErrorWords(ov::HRESULT status);
