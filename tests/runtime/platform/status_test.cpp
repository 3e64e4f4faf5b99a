// Tests of the errno table and the error predicates.

#include "core/runtime/platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct CErrnoCase { const char* name; int errorNumber; std::uint32_t status; };

const CErrnoCase ErrnoCases[] = {
    {"success", 0, 0},
    {"eperm", EPERM, 0x80070005}, {"eacces", EACCES, 0x80070005}, {"eisdir", EISDIR, 0x80070005},
    {"enoent", ENOENT, 0x80070002}, {"enotdir", ENOTDIR, 0x80070003},
    {"enfile", ENFILE, 0x80070004}, {"emfile", EMFILE, 0x80070004},
    {"ebadf", EBADF, 0x80070006}, {"enomem", ENOMEM, 0x8007000E}, {"erofs", EROFS, 0x80070013},
    {"eio", EIO, 0x8007001F}, {"ebusy", EBUSY, 0x80070020}, {"etxtbsy", ETXTBSY, 0x80070020},
    {"eexist", EEXIST, 0x80070050}, {"einval", EINVAL, 0x80070057},
    {"enospc", ENOSPC, 0x80070070}, {"edquot", EDQUOT, 0x80070070},
    {"erange", ERANGE, 0x8007007A}, {"enametoolong", ENAMETOOLONG, 0x800700CE},
    {"eilseq", EILSEQ, 0x80070459}, {"eloop", ELOOP, 0x80070781},
    {"eagain_unlisted", EAGAIN, 0x80004005}, {"exdev_unlisted", EXDEV, 0x80004005},
    {"large_unlisted", 100000, 0x80004005},
};

TEST(StatusTest, ErrnoTableMapsEveryListedNumber)
{
    for (const auto& c : ErrnoCases) {
        SCOPED_TRACE(c.name);
        errno = c.errorNumber;
        EXPECT_EQ(static_cast<std::uint32_t>(ov::LastErrorResult()), c.status);
        EXPECT_EQ(static_cast<std::uint32_t>(ov::StatusFromErrno(c.errorNumber)), c.status);
        // A caller that knows it failed never gets success, and otherwise the same value.
        errno = c.errorNumber;
        std::uint32_t failure = static_cast<std::uint32_t>(ov::LastErrorFailure());
        EXPECT_EQ(failure, c.errorNumber == 0 ? 0x80004005u : c.status);
        EXPECT_TRUE(ov::Failed(static_cast<ov::HRESULT>(failure)));
    }
}

// Every status of the table leads back to an error number of the same status (the words a
// message shows come from it); statuses outside the family have none.
TEST(StatusTest, SystemStatusesLeadBackToTheirErrorNumbers)
{
    for (const auto& c : ErrnoCases) {
        SCOPED_TRACE(c.name);
        const int back = ov::ErrnoFromStatus(static_cast<ov::HRESULT>(c.status));
        if (c.status == 0 || c.status == 0x80004005u) {
            EXPECT_EQ(back, 0);
            continue;
        }
        ASSERT_NE(back, 0);
        EXPECT_EQ(static_cast<std::uint32_t>(ov::StatusFromErrno(back)), c.status);
    }
    EXPECT_EQ(ov::ErrnoFromStatus(static_cast<ov::HRESULT>(0xA0000035u)), 0);
    // A folder where a file is asked for has its own status, said as the folder's error.
    EXPECT_EQ(ov::ErrnoFromStatus(static_cast<ov::HRESULT>(0x80070150u)), EISDIR);
}

TEST(StatusTest, NoMemoryLastErrorGivesOutOfMemory)
{
    errno = 0;
    ov::SetLastErrorNoMemory();
    EXPECT_EQ(ov::LastError(), static_cast<std::uint32_t>(ENOMEM));
    EXPECT_EQ(ov::LastErrorResult(), ov::E_OUTOFMEMORY);
}

TEST(StatusTest, PredicatesRecogniseTheirNumbersOnly)
{
    const int Numbers[] = {0, EPERM, EBUSY, ETXTBSY, ENOSPC, EDQUOT, ERANGE, EILSEQ, EINVAL, EAGAIN};
    for (int n : Numbers) {
        SCOPED_TRACE(n);
        auto u = static_cast<std::uint32_t>(n);
        EXPECT_EQ(ov::IsDiskFullError(u), n == ENOSPC || n == EDQUOT);
        EXPECT_EQ(ov::IsInsufficientBufferError(u), n == ERANGE);
        EXPECT_EQ(ov::IsNoUnicodeTranslationError(u), n == EILSEQ);
        EXPECT_FALSE(ov::IsSharingViolation(u));
        EXPECT_FALSE(ov::IsInvalidFlagsError(u));
        errno = n;
        EXPECT_EQ(ov::IsLastErrorDiskFull(), n == ENOSPC || n == EDQUOT);
        EXPECT_FALSE(ov::IsLastErrorEof());
    }
}

}  // namespace
