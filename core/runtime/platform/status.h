#pragma once
// Status values of the core and the bridge from the platform's per-thread error number:
// the status constants, the errno table and predicates on error numbers.
//
// Failures are status values, never exceptions across the core's boundary. Running out of
// memory inside an out-of-memory scope (`ov::CallCatchNoMemory`) returns the out-of-memory
// status; outside any scope the process stops with "Orvane core: out of memory outside of an
// operation that can give up". The escape is a private exception type that only the scope
// catches, so C++ destructors run on the way out. Errors from the platform travel as `errno`
// and become status values through the one table here. Critical messages go to standard error
// as lines beginning "Orvane core: ".

#include <cstdint>
#include <string>

namespace ov {

/// A 32-bit status value: 0 success, 1 false, failures have the top bit set.
using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);
inline constexpr HRESULT E_PATH_NOT_FOUND = static_cast<HRESULT>(0x80070003u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_DISK_FULL = static_cast<HRESULT>(0x80070070u);
/// A size beyond a limit: a line or the document would become too long. The one name of
/// this value: the engines' own names for it (`E_LINES_TOO_LARGE`, `OutlineLineTooLong`,
/// `E_REGEX_LINE_TOO_LONG`, `E_CONVERT_LINE_TOO_LONG` ...) are defined as this constant.
inline constexpr HRESULT E_TOO_LONG = static_cast<HRESULT>(0xA0000035u);
/// The editor's temporary line file could not give back the text of a line it stored
/// (another program cut it, or its read failed): the line is not at hand.
inline constexpr HRESULT E_LINE_FILE_UNREADABLE = static_cast<HRESULT>(0xA0000084u);
/// A file whose size says 0 gave more bytes, read as a stream, than the editor reads of such
/// a file (the system's own files in /proc and /sys give their bytes so): not opened.
inline constexpr HRESULT E_SIZELESS_FILE_TOO_LONG = static_cast<HRESULT>(0xA00000AAu);
/// The spelling checker failed on words of the text (it gave an error or no answer), so a
/// search for the next misspelt word could not check them.
inline constexpr HRESULT E_SPELL_FAILED = static_cast<HRESULT>(0xA0000092u);

/// True for failure values (top bit set).
constexpr bool Failed(HRESULT status) { return status < 0; }

/// The calling thread's last error (its errno).
std::uint32_t LastError();

/// Sets the calling thread's last error to ENOMEM.
void SetLastErrorNoMemory();

/// The status an error number stands for: 0 for 0, else the fitting 0x8007xxxx value, else
/// 0x80004005.
HRESULT StatusFromErrno(int errorNumber);

/// The error number a status of the 0x8007xxxx family stands for (the reverse of
/// `ov::StatusFromErrno`); 0 for any other status.
int ErrnoFromStatus(HRESULT status);

/// The system's description of an error number (English, as the C library gives it);
/// empty for 0. Thread-safe.
std::string SystemErrorText(int errorNumber);

/// `ov::StatusFromErrno` of the current last error. Take it right after the platform call;
/// an errno of 0 gives 0.
HRESULT LastErrorResult();

/// For callers that know a failure happened: as `ov::LastErrorResult`, but an errno of 0
/// (a failure the platform did not explain) gives 0x80004005, never success.
HRESULT LastErrorFailure();

/// True for ENOSPC and EDQUOT.
bool IsDiskFullError(std::uint32_t errorNumber);
/// `ov::IsDiskFullError` of the last error.
bool IsLastErrorDiskFull();
/// True for ERANGE (an output buffer too small).
bool IsInsufficientBufferError(std::uint32_t errorNumber);
/// True for EILSEQ (a byte sequence without a Unicode translation).
bool IsNoUnicodeTranslationError(std::uint32_t errorNumber);
/// Always false: the platform has no such error.
bool IsInvalidFlagsError(std::uint32_t errorNumber);
/// Always false: the platform has no sharing modes.
bool IsSharingViolation(std::uint32_t errorNumber);
/// Always false: reads report the end of a file by a short count.
bool IsLastErrorEof();

}  // namespace ov
