#pragma once
// Failure hooks: failures the core cannot report through a status value go
// to the host's error callbacks, or to one line on standard error.

#include <cstdint>

class CDocCore;

/// Each reporting hook calls its callback in g_HostSettings with
/// m_pErrorContext, or, when none is installed, writes one line beginning
/// "Orvane core: " to standard error in one write. Callable from any thread;
/// never throws, never allocates, takes no lock.

/// Critical failure of the line store: 11 writing the temporary line file,
/// 12 reading a line back from the document's file, 13 reading the temporary file.
void OnCriticalError(int code);
void OnMemoryLow();
/// The wrap recalculation's memory check failed; reported as memory low.
void OnWrapTooManyDocs();
/// A temporary file could not be written or positioned (code 0, 1 or 2).
void OnTempFileError(int code, bool diskFull);
/// Standard error only, never a callback.
void OnFileReadError();
void OnFileReadErrorBox(unsigned errorNumber);
/// The declared charset has no converter. Returns the callback's answer or,
/// without a callback, the number of bytes written (negative on failure).
int OnUnsupportedEncoding(const char16_t* charset, const CDocCore* doc);

/// Empty hooks: they do nothing.
void WarnIfMemoryLow();
void DocMessageBeep(int kind);

namespace ov {
/// Would record context for a crash report; does nothing and reads no argument.
void AddExceptionNotes(const char* format, ...);
}  // namespace ov
