/*
 * Reports failures of the core to the host. Where a callback exists for the failure and is
 * installed in `g_HostSettings`, it gets the report with the host's context pointer and nothing is
 * printed; otherwise one line goes to stderr. The two file-read hooks have no callback and print
 * each time.
 */
#include "core/runtime/host/failure_hooks.h"

#include "core/runtime/host/host_settings.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Formats into a stack buffer and writes it with one call: no allocation, and
// lines from several threads never interleave within a line.
int WriteLine(const char* format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0)
        return -1;
    // `vsnprintf` returns the length the whole text would need, which may exceed the buffer. A
    // text of 200 characters is written as its first 159, since the last byte holds the
    // terminator.
    const size_t size = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    return std::fwrite(line, 1, size, stderr) == size ? static_cast<int>(size) : -1;
}

}  // namespace

void OnCriticalError(int code)
{
    // The pointer is copied into a local, so the test and the call use the same value.
    if (PFN_CRITICAL_ERROR callback = g_HostSettings.m_pfnCriticalError) {
        callback(code, g_HostSettings.m_pErrorContext);
        return;
    }
    WriteLine("Orvane core: critical error %d\n", code);
}

void OnMemoryLow()
{
    if (PFN_MEMORY_LOW callback = g_HostSettings.m_pfnMemoryLow) {
        callback(g_HostSettings.m_pErrorContext);
        return;
    }
    WriteLine("Orvane core: the memory is low\n");
}

void OnWrapTooManyDocs()
{
    OnMemoryLow();
}

void OnTempFileError(int code, bool diskFull)
{
    if (PFN_TEMP_FILE_ERROR callback = g_HostSettings.m_pfnTempFileError) {
        callback(code, diskFull, g_HostSettings.m_pErrorContext);
        return;
    }
    WriteLine("Orvane core: the temporary file could not be written (%d%s)\n", code,
              diskFull ? ", the disk is full" : "");
}

void OnFileReadError()
{
    WriteLine("Orvane core: a file could not be read\n");
}

void OnFileReadErrorBox(unsigned errorNumber)
{
    WriteLine("Orvane core: a file could not be read (error %u)\n", errorNumber);
}

// The callback's answer is returned unchanged; without a callback the result is that of
// `WriteLine`.
int OnUnsupportedEncoding(const char16_t* charset, const CDocCore* doc)
{
    if (PFN_UNSUPPORTED_ENCODING callback = g_HostSettings.m_pfnUnsupportedEncoding)
        return callback(charset, doc, g_HostSettings.m_pErrorContext);
    return WriteLine("Orvane core: the encoding of the file is not supported\n");
}

void WarnIfMemoryLow() {}

void DocMessageBeep(int) {}

namespace ov {

void AddExceptionNotes(const char*, ...) {}

}  // namespace ov
