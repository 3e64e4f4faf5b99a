// Last error and status values.

#include "core/runtime/platform/status.h"

#include <cerrno>
#include <cstring>

namespace ov {

// Reading does not clear errno, and a later library call may overwrite it, so this has to come
// before any other call that can fail.
std::uint32_t LastError()
{
    return static_cast<std::uint32_t>(errno);
}

void SetLastErrorNoMemory()
{
    errno = ENOMEM;
}

// Several error numbers share one status, so the way back through ErrnoFromStatus can lose detail:
// EPERM becomes E_ACCESSDENIED and comes back as EACCES, EDQUOT comes back as ENOSPC.
HRESULT StatusFromErrno(int errorNumber)
{
    switch (errorNumber) {
    case 0: return S_OK;
    case EPERM:
    case EACCES:
    case EISDIR: return E_ACCESSDENIED;
    case ENOENT: return E_FILE_NOT_FOUND;
    case ENOTDIR: return E_PATH_NOT_FOUND;
    case ENFILE:
    case EMFILE: return static_cast<HRESULT>(0x80070004u);
    case EBADF: return static_cast<HRESULT>(0x80070006u);
    case ENOMEM: return E_OUTOFMEMORY;
    case EROFS: return static_cast<HRESULT>(0x80070013u);
    case EIO: return static_cast<HRESULT>(0x8007001Fu);
    case EBUSY:
    case ETXTBSY: return static_cast<HRESULT>(0x80070020u);
    case EEXIST: return static_cast<HRESULT>(0x80070050u);
    case EINVAL: return E_INVALIDARG;
    case ENOSPC:
    case EDQUOT: return E_DISK_FULL;
    case ERANGE: return static_cast<HRESULT>(0x8007007Au);
    case ENAMETOOLONG: return static_cast<HRESULT>(0x800700CEu);
    case EILSEQ: return static_cast<HRESULT>(0x80070459u);
    case ELOOP: return static_cast<HRESULT>(0x80070781u);
    default: return E_FAIL;
    }
}

int ErrnoFromStatus(HRESULT status)
{
    // The labels are unsigned values above the range of a 32-bit int, so the signed status is cast
    // before it is compared.
    switch (static_cast<std::uint32_t>(status)) {
    case 0x80070005u: return EACCES;
    case 0x80070002u: return ENOENT;
    case 0x80070003u: return ENOTDIR;
    case 0x80070004u: return EMFILE;
    case 0x80070006u: return EBADF;
    case 0x8007000Eu: return ENOMEM;
    case 0x80070013u: return EROFS;
    case 0x8007001Fu: return EIO;
    case 0x80070020u: return EBUSY;
    case 0x80070050u: return EEXIST;
    case 0x80070057u: return EINVAL;
    case 0x80070070u: return ENOSPC;
    case 0x8007007Au: return ERANGE;
    case 0x800700CEu: return ENAMETOOLONG;
    case 0x80070459u: return EILSEQ;
    case 0x80070781u: return ELOOP;
    // StatusFromErrno never gives this value, since it turns EISDIR into E_ACCESSDENIED; it is
    // accepted here for statuses made elsewhere.
    case 0x80070150u: return EISDIR;
    // S_OK, E_FAIL and E_TOO_LONG all end here, so a result of 0 does not mean that the status was
    // a success.
    default: return 0;
    }
}

HRESULT LastErrorResult()
{
    return StatusFromErrno(errno);
}

std::string SystemErrorText(int errorNumber)
{
    if (errorNumber == 0)
        return {};
    // The returned std::string copies the text before this local buffer goes away.
    char buffer[256];
    // The GNU form: the text may be a static string instead of the buffer.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

HRESULT LastErrorFailure()
{
    // One copy of errno serves both the test and the conversion. With 0, StatusFromErrno would
    // give S_OK and hide the failure.
    int errorNumber = errno;
    return errorNumber == 0 ? E_FAIL : StatusFromErrno(errorNumber);
}

bool IsDiskFullError(std::uint32_t errorNumber)
{
    // A used-up quota counts as a full disk, just as both numbers become E_DISK_FULL in
    // StatusFromErrno.
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

bool IsLastErrorDiskFull()
{
    return IsDiskFullError(LastError());
}

bool IsInsufficientBufferError(std::uint32_t errorNumber)
{
    return errorNumber == ERANGE;
}

bool IsNoUnicodeTranslationError(std::uint32_t errorNumber)
{
    return errorNumber == EILSEQ;
}

bool IsInvalidFlagsError(std::uint32_t)
{
    return false;
}

bool IsSharingViolation(std::uint32_t)
{
    return false;
}

bool IsLastErrorEof()
{
    return false;
}

}  // namespace ov
