#include "core/runtime/platform/safe_replace.h"

#include "tests/support/document/temp_folder_scope.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets the process umask while it lives and restores the one before, also when an assertion
// leaves the case early.
class CUmaskScope {
public:
    explicit CUmaskScope(mode_t mask) : m_before(::umask(mask)) {}
    ~CUmaskScope() { ::umask(m_before); }
    CUmaskScope(const CUmaskScope&) = delete;
    CUmaskScope& operator=(const CUmaskScope&) = delete;

private:
    mode_t m_before;
};

class SafeReplace : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) /
                ("safe_replace_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_target = (m_dir / "target.txt").string();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }

    // Begin, write bytes into the temporary file through the path, Commit.
    ov::HRESULT Replace(const std::string& target, const std::string& bytes, ov::CSafeReplace& replace)
    {
        const ov::HRESULT begun = replace.Begin(U16(target).c_str());
        if (ov::Failed(begun))
            return begun;
        std::string temp(replace.TempPath().begin(), replace.TempPath().end());
        WriteAll(temp, bytes);
        return replace.Commit();
    }

    static constexpr uid_t Nobody = 65534;

    // Whether an unprivileged user can reach folder through every folder above it.
    static bool NobodyReaches(const fs::path& folder)
    {
        for (fs::path up = folder.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path())
            if (::access(up.c_str(), F_OK) == 0 && (StatOf(up.string()).st_mode & S_IXOTH) == 0)
                return false;
        return true;
    }

    // Replaces the target with bytes in a child running as an unprivileged user with the
    // temporary folder temp: 0 when it was copied over, else the child's reason (10: the
    // user could not be changed, 11: the replacement failed, 12: it was not copied over).
    int ReplacedAsNobody(const fs::path& temp, const std::string& bytes)
    {
        const pid_t child = ::fork();
        if (child < 0)
            return -1;
        if (child == 0) {
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                ::_exit(10);
            ::setenv("TMPDIR", temp.c_str(), 1);
            ov::CSafeReplace replace;
            const ov::HRESULT status = Replace(m_target, bytes, replace);
            ::_exit(status != ov::S_OK ? 11 : replace.Form() != ov::CSafeReplace::EForm::CopyOver ? 12 : 0);
        }
        int wstatus = 0;
        if (::waitpid(child, &wstatus, 0) != child || !WIFEXITED(wstatus))
            return -1;
        return WEXITSTATUS(wstatus);
    }

    fs::path m_dir;
    std::string m_target;
};

TEST_F(SafeReplace, NewTargetGetsTheModeOfANewFile)
{
    ov::CSafeReplace replace;
    {
        const CUmaskScope mask(022);
        EXPECT_EQ(Replace(m_target, "fresh", replace), ov::S_OK);
    }
    EXPECT_EQ(ReadAll(m_target), "fresh");
    EXPECT_EQ(StatOf(m_target).st_mode & 07777, 0644u);
    EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
}

TEST_F(SafeReplace, ExistingTargetKeepsModeAndOwnerAndIsRenamedOver)
{
    WriteAll(m_target, "old contents");
    ASSERT_EQ(::chmod(m_target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(m_target.c_str(), 1234, 4321), 0);
    }
    const ino_t oldInode = StatOf(m_target).st_ino;

    ov::CSafeReplace replace;
    ASSERT_EQ(Replace(m_target, "new", replace), ov::S_OK);
    EXPECT_EQ(replace.Form(), ov::CSafeReplace::EForm::Rename);
    const struct stat after = StatOf(m_target);
    EXPECT_EQ(ReadAll(m_target), "new");
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, oldInode);
    if (root) {
        EXPECT_EQ(after.st_uid, 1234u);
        EXPECT_EQ(after.st_gid, 4321u);
    }
    EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
}

// The new text of a private file is never readable by others on its way: the temporary
// file beside an existing target is private from its creation, and takes the target's
// mode only as it replaces it.
TEST_F(SafeReplace, TheNewTextOfAPrivateFileIsPrivateBeforeItIsInPlace)
{
    const CUmaskScope mask(022);
    for (const mode_t targetMode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        SCOPED_TRACE(targetMode);
        WriteAll(m_target, "secret");
        ASSERT_EQ(::chmod(m_target.c_str(), targetMode), 0);
        ov::CSafeReplace replace;
        ASSERT_EQ(replace.Begin(U16(m_target).c_str()), ov::S_OK);
        const std::string temp(replace.TempPath().begin(), replace.TempPath().end());
        EXPECT_EQ(StatOf(temp).st_mode & 077, 0u);
        WriteAll(temp, "new secret");
        EXPECT_EQ(replace.Commit(), ov::S_OK);
        EXPECT_EQ(ReadAll(m_target), "new secret");
        EXPECT_EQ(StatOf(m_target).st_mode & 07777, targetMode);
    }
}

TEST_F(SafeReplace, AFixedModeHoldsFromBeforeTheFirstByteAndReplacesTheOldMode)
{
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over an old 0644 file" : "a new file");
        fs::remove(m_target);
        if (existed) {
            WriteAll(m_target, "old");
            ASSERT_EQ(::chmod(m_target.c_str(), 0644), 0);
        }
        ov::CSafeReplace replace;
        ASSERT_EQ(replace.Begin(U16(m_target).c_str()), ov::S_OK);
        EXPECT_EQ(replace.SetMode(0600), ov::S_OK);
        const std::string temp(replace.TempPath().begin(), replace.TempPath().end());
        EXPECT_EQ(StatOf(temp).st_mode & 07777, 0600u);
        ASSERT_EQ(::write(replace.TempFd(), "private", 7), 7);
        ASSERT_EQ(replace.Commit(), ov::S_OK);
        EXPECT_EQ(ReadAll(m_target), "private");
        EXPECT_EQ(StatOf(m_target).st_mode & 07777, 0600u);
        EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
    }
    ov::CSafeReplace idle;
    EXPECT_TRUE(ov::Failed(idle.SetMode(0600))) << "no temporary file before Begin";
}

TEST_F(SafeReplace, SymlinkTargetIsReplacedAndTheLinkStays)
{
    const std::string real = (m_dir / "real.txt").string();
    const std::string link = (m_dir / "link.txt").string();
    WriteAll(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.txt", link);

    ov::CSafeReplace replace;
    ASSERT_EQ(Replace(link, "through the link", replace), ov::S_OK);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "through the link");
    EXPECT_EQ(StatOf(real).st_mode & 07777, 0640u);
    EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
}

TEST_F(SafeReplace, HardLinkedTargetIsCopiedOverInPlace)
{
    WriteAll(m_target, "a longer old text that the new one is shorter than");
    const std::string other = (m_dir / "other.txt").string();
    ASSERT_EQ(::link(m_target.c_str(), other.c_str()), 0);
    const ino_t inode = StatOf(m_target).st_ino;

    ov::CSafeReplace replace;
    ASSERT_EQ(Replace(m_target, "short", replace), ov::S_OK);
    EXPECT_EQ(replace.Form(), ov::CSafeReplace::EForm::CopyOver);
    EXPECT_EQ(StatOf(m_target).st_ino, inode);
    EXPECT_EQ(ReadAll(other), "short");
    EXPECT_EQ(StatOf(m_target).st_nlink, 2u);
    EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
}

TEST_F(SafeReplace, UnwritableFolderIsCopiedOver)
{
    WriteAll(m_target, "old");
    // The new bytes wait in the temporary folder (TMPDIR) before they are copied over: one of
    // the case's own that the replacing user may write, whatever folder the run was given.
    const fs::path temp = m_dir / "temp";
    fs::create_directories(temp);
    fs::permissions(temp, fs::perms::owner_all);
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        const char* before = std::getenv("TMPDIR");
        const std::string kept = before ? before : "";
        ::setenv("TMPDIR", temp.c_str(), 1);
        ov::CSafeReplace replace;
        const ov::HRESULT status = Replace(m_target, "new", replace);
        before ? ::setenv("TMPDIR", kept.c_str(), 1) : ::unsetenv("TMPDIR");
        ASSERT_EQ(status, ov::S_OK);
        EXPECT_EQ(replace.Form(), ov::CSafeReplace::EForm::CopyOver);
        EXPECT_EQ(ReadAll(m_target), "new");
        return;
    }
    // The superuser can make files in any folder: the replacement runs in a child that
    // owns the folder, the temporary folder and the target as an unprivileged user.
    ASSERT_EQ(::chown(m_dir.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown(temp.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown(m_target.c_str(), Nobody, Nobody), 0);
    if (!NobodyReaches(m_dir))
        GTEST_SKIP() << "an unprivileged user cannot reach " << m_dir;
    EXPECT_EQ(ReplacedAsNobody(temp, "new"), 0) << "10: no user change, 11: replace failed, 12: not copied over";
    EXPECT_EQ(ReadAll(m_target), "new");
    EXPECT_EQ(StatOf(m_target).st_uid, Nobody);
    EXPECT_TRUE(fs::is_empty(temp)) << "the waiting copy is removed";
}

// A target the user may write but not read is still saved by copying over it (it cannot
// be read to keep its old bytes apart): by a failed open for reading and writing, and by a
// write-only file of an unprivileged user.
TEST_F(SafeReplace, AFileThatMayBeWrittenButNotReadIsCopiedOverAsBefore)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string other = (m_dir / "other.txt").string();
    WriteAll(m_target, "old bytes");
    ASSERT_EQ(::link(m_target.c_str(), other.c_str()), 0);
    {
        CWriteFaultInjector faults;
        faults.FailAt(EWriteCall::Open, 2, EACCES);  // the first opens the temporary file
        ov::CSafeReplace replace;
        EXPECT_EQ(Replace(m_target, "new bytes", replace), ov::S_OK);
        EXPECT_EQ(replace.Form(), ov::CSafeReplace::EForm::CopyOver);
    }
    EXPECT_EQ(ReadAll(other), "new bytes");
    EXPECT_EQ(CountTempFiles(temp), 0);

    ASSERT_EQ(::chmod(m_target.c_str(), 0200), 0);
    if (::geteuid() != 0) {
        ov::CSafeReplace replace;
        EXPECT_EQ(Replace(m_target, "written only", replace), ov::S_OK);
    } else {
        // The superuser reads every file: an unprivileged user that owns it replaces it.
        ASSERT_EQ(::chown(m_target.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chown(temp.c_str(), Nobody, Nobody), 0);
        if (!NobodyReaches(m_dir))
            GTEST_SKIP() << "an unprivileged user cannot reach " << m_dir;
        EXPECT_EQ(ReplacedAsNobody(temp, "written only"), 0)
            << "10: no user change, 11: replace failed, 12: not copied over";
    }
    ASSERT_EQ(::chmod(m_target.c_str(), 0600), 0);
    EXPECT_EQ(ReadAll(other), "written only");
    EXPECT_EQ(StatOf(m_target).st_mode & 07777, 0600u);
    EXPECT_EQ(CountTempFiles(temp), 0);
    EXPECT_EQ(CountTempFiles(m_dir), 0);
}

TEST_F(SafeReplace, AbortLeavesTheTargetAndNoTemporaryFile)
{
    WriteAll(m_target, "keep me");
    {
        ov::CSafeReplace replace;
        ASSERT_EQ(replace.Begin(U16(m_target).c_str()), ov::S_OK);
        std::string temp(replace.TempPath().begin(), replace.TempPath().end());
        EXPECT_EQ(fs::path(temp).parent_path(), m_dir);
        WriteAll(temp, "half written");
        // destroyed without Commit
    }
    EXPECT_EQ(ReadAll(m_target), "keep me");
    EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
}

// A target whose folder cannot be reached, or that is a folder, is refused with its own
// reason, which the user reads in words ("No such file or directory" for a missing folder,
// "Is a directory" for a folder), and nothing is made.
TEST_F(SafeReplace, AFolderThatCannotBeReachedIsRefusedWithItsReason)
{
    WriteAll((m_dir / "plain").string(), "a file");
    fs::create_directories(m_dir / "loop");
    fs::create_symlink(m_dir / "loop" / "b", m_dir / "loop" / "a");
    fs::create_symlink(m_dir / "loop" / "a", m_dir / "loop" / "b");
    struct CCase {
        const char* name;
        fs::path target;
        uint32_t status;
    };
    const CCase cases[] = {
        {"missing folder", m_dir / "no" / "such.txt", 0x80070002u},
        {"missing folders", m_dir / "no" / "deeper" / "such.txt", 0x80070002u},
        {"a file on the way", m_dir / "plain" / "such.txt", 0x80070003u},
        {"a loop of links on the way", m_dir / "loop" / "a" / "such.txt", 0x80070781u},
        {"a path ending in a slash", fs::path((m_dir / "no").string() + "/"), 0x80070150u},
        {"an existing folder", m_dir / "loop", 0x80070150u},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ov::CSafeReplace replace;
        EXPECT_EQ(uint32_t(replace.Begin(U16(c.target.string()).c_str())), c.status);
        EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
    }
    EXPECT_FALSE(fs::exists(m_dir / "no"));
    EXPECT_EQ(ReadAll((m_dir / "plain").string()), "a file");
}

// Every call of the replacement that can fail, in turn: the target keeps its bytes, mode
// and inode, and no temporary file remains; without the fault the same replacement works.
TEST_F(SafeReplace, EachFailingCallLeavesTheTargetAsItWas)
{
    struct Case {
        EWriteCall kind;
        uint32_t k;
        bool hardLink;
    };
    const Case cases[] = {
        {EWriteCall::Open, 1, false},   {EWriteCall::Fsync, 1, false}, {EWriteCall::Fchown, 1, false},
        {EWriteCall::Fchmod, 1, false}, {EWriteCall::Close, 1, false}, {EWriteCall::Rename, 1, false},
        {EWriteCall::Open, 2, true},    {EWriteCall::Fsync, 1, true},  {EWriteCall::Fstat, 1, true},
        {EWriteCall::Pwrite, 1, true},
    };
    const std::string other = (m_dir / "other.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << int(c.kind) << " #" << c.k << " hard link " << c.hardLink);
        fs::remove(other);
        WriteAll(m_target, "original bytes");
        ASSERT_EQ(::chmod(m_target.c_str(), 0604), 0);
        if (c.hardLink) {
            ASSERT_EQ(::link(m_target.c_str(), other.c_str()), 0);
        }
        const struct stat before = StatOf(m_target);
        {
            CWriteFaultInjector faults;
            faults.FailAt(c.kind, c.k, EIO);
            ov::CSafeReplace replace;
            EXPECT_TRUE(ov::Failed(Replace(m_target, "replacement", replace)));
        }
        const struct stat after = StatOf(m_target);
        EXPECT_EQ(ReadAll(m_target), "original bytes");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
        ov::CSafeReplace again;
        EXPECT_EQ(Replace(m_target, "replacement", again), ov::S_OK);
        EXPECT_EQ(ReadAll(m_target), "replacement");
    }
}

// A hard-linked target is rewritten in place, after its old bytes were kept apart in the
// temporary folder: a failure of any call on the way (a full disk at a write, a failed cut
// or sync) puts the old bytes back, so both names hold them and no temporary file stays.
// When even putting them back fails, the status says so and the kept file holds them.
TEST_F(SafeReplace, ACopyOverFailingPartWayPutsTheOldBytesBack)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string other = (m_dir / "other.txt").string();
    const std::string old(2 * 1048576 + 12345, 'o');
    for (const size_t newSize : {size_t(3 * 1048576 + 7), size_t(1048576 / 2)}) {
        SCOPED_TRACE(newSize);
        const std::string bytes(newSize, 'n');
        const auto prepare = [&] {
            fs::remove(other);
            WriteAll(m_target, old);
            ASSERT_EQ(::link(m_target.c_str(), other.c_str()), 0);
        };
        // A clean run counts the calls of each kind.
        prepare();
        uint32_t counts[size_t(EWriteCall::Count)] = {};
        {
            CWriteFaultInjector counter;
            ov::CSafeReplace replace;
            ASSERT_EQ(Replace(m_target, bytes, replace), ov::S_OK);
            EXPECT_EQ(replace.Form(), ov::CSafeReplace::EForm::CopyOver);
            for (size_t kind = 0; kind < size_t(EWriteCall::Count); ++kind)
                counts[kind] = counter.Calls(EWriteCall(kind));
        }
        EXPECT_TRUE(ReadAll(other) == bytes);
        for (const EWriteCall kind :
             {EWriteCall::Open, EWriteCall::Pwrite, EWriteCall::Fsync, EWriteCall::Fstat, EWriteCall::Ftruncate}) {
            for (uint32_t k = 1; k <= counts[size_t(kind)]; ++k) {
                SCOPED_TRACE(testing::Message() << "call " << int(kind) << " #" << k);
                prepare();
                const ino_t inode = StatOf(m_target).st_ino;
                {
                    CWriteFaultInjector faults;
                    faults.FailAt(kind, k, ENOSPC);
                    ov::CSafeReplace replace;
                    EXPECT_TRUE(ov::Failed(Replace(m_target, bytes, replace)));
                }
                EXPECT_TRUE(ReadAll(other) == old);
                EXPECT_EQ(StatOf(m_target).st_ino, inode);
                EXPECT_EQ(CountTempFiles(m_dir), 0);
                EXPECT_EQ(CountTempFiles(temp), 0);
            }
        }
        // Every write from the first one to the target on fails: the old bytes cannot be put
        // back, and stay in the kept file.
        prepare();
        const uint32_t firstTargetWrite = uint32_t((old.size() + 1048575) / 1048576) + 1;
        CWriteFaultInjector faults;
        faults.FailAt(EWriteCall::Pwrite, firstTargetWrite, ENOSPC, true);
        ov::CSafeReplace replace;
        EXPECT_EQ(Replace(m_target, bytes, replace), ov::E_OLD_BYTES_KEPT_APART);
        ASSERT_FALSE(replace.KeptOldBytes().empty());
        EXPECT_TRUE(ReadAll(replace.KeptOldBytes()) == old);
        EXPECT_EQ(fs::path(replace.KeptOldBytes()).parent_path(), temp);
        fs::remove(replace.KeptOldBytes());
        EXPECT_EQ(CountTempFiles(temp), 0);
    }
}

// A copy-over keeps the old bytes in the temporary folder before the target changes: when
// that folder has no room for them (at the kept file's making, a write of it or its cut),
// the replacement says so with its own status and nothing changed; another failure there
// keeps its own reason.
TEST_F(SafeReplace, NoRoomToKeepTheOldBytesIsSaidAndChangesNothing)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string other = (m_dir / "other.txt").string();
    struct CCase {
        EWriteCall kind;
        uint32_t k;  // the replacement's own temporary file is the first open
        int errorNumber;
        ov::HRESULT status;
    };
    const CCase cases[] = {
        {EWriteCall::Open, 3, ENOSPC, ov::E_NO_ROOM_TO_KEEP_OLD_BYTES},
        {EWriteCall::Open, 3, EDQUOT, ov::E_NO_ROOM_TO_KEEP_OLD_BYTES},
        {EWriteCall::Pwrite, 1, ENOSPC, ov::E_NO_ROOM_TO_KEEP_OLD_BYTES},
        {EWriteCall::Pwrite, 1, EDQUOT, ov::E_NO_ROOM_TO_KEEP_OLD_BYTES},
        {EWriteCall::Ftruncate, 1, ENOSPC, ov::E_NO_ROOM_TO_KEEP_OLD_BYTES},
        {EWriteCall::Pwrite, 1, EIO, ov::StatusFromErrno(EIO)},
        {EWriteCall::Open, 3, EACCES, ov::StatusFromErrno(EACCES)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << int(c.kind) << " #" << c.k << " errno " << c.errorNumber);
        fs::remove(other);
        WriteAll(m_target, "the old bytes");
        ASSERT_EQ(::link(m_target.c_str(), other.c_str()), 0);
        const struct stat before = StatOf(m_target);
        {
            CWriteFaultInjector faults;
            faults.FailAt(c.kind, c.k, c.errorNumber);
            ov::CSafeReplace replace;
            EXPECT_EQ(Replace(m_target, "the new bytes, longer than the old", replace), c.status);
            EXPECT_TRUE(replace.KeptOldBytes().empty());
        }
        EXPECT_EQ(ReadAll(other), "the old bytes");
        EXPECT_EQ(StatOf(m_target).st_ino, before.st_ino);
        EXPECT_EQ(StatOf(m_target).st_size, before.st_size);
        EXPECT_EQ(CountTempFiles(temp), 0);
        EXPECT_EQ(CountTempFiles(m_dir), 0);
    }
    EXPECT_EQ(ov::TemporaryFolder(), temp.string());
}

// A reservation of the new size that fails may still have grown the target (a partial
// reservation, or zeros written where the system has none): the target is cut back to its
// old size, so the failure leaves it as it was, as the status says.
TEST_F(SafeReplace, AFailedReservationLeavesTheTargetAtItsOldSize)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string other = (m_dir / "other.txt").string();
    WriteAll(m_target, "old");
    ASSERT_EQ(::link(m_target.c_str(), other.c_str()), 0);
    {
        CWriteFaultInjector faults;
        faults.Observe([&](EWriteCall kind) {
            if (kind == EWriteCall::Fallocate) {
                ASSERT_EQ(::truncate(m_target.c_str(), 4096), 0);  // grown part-way
            }
        });
        faults.FailAt(EWriteCall::Fallocate, 1, ENOSPC);
        ov::CSafeReplace replace;
        EXPECT_EQ(Replace(m_target, std::string(8192, 'n'), replace), ov::StatusFromErrno(ENOSPC));
    }
    EXPECT_EQ(ReadAll(other), "old");
    EXPECT_EQ(StatOf(m_target).st_size, 3);
    EXPECT_EQ(CountTempFiles(temp), 0);
}

TEST_F(SafeReplace, FailedFolderSyncIsReportedWithTheNewFileInPlace)
{
    WriteAll(m_target, "old");
    CWriteFaultInjector faults;
    faults.FailAt(EWriteCall::Fsync, 2, EIO);  // the first syncs the file, the second the folder
    ov::CSafeReplace replace;
    EXPECT_EQ(Replace(m_target, "new", replace), ov::S_FOLDER_NOT_SYNCED);
    EXPECT_EQ(ReadAll(m_target), "new");
    EXPECT_EQ(CountTempFiles(m_dir.string()), 0);
}

// A copy-over tells each piece of its two copies (the old bytes kept apart, the new ones over
// the target) with the pieces of both as the total; stopped at any piece, it ends with
// E_ABORT, the target as it was (the old bytes put back once the new ones had begun) and no
// file of its own left.
TEST_F(SafeReplace, ACopyOverToldPieceByPieceStopsAtAnyPieceLeavingTheTarget)
{
    const fs::path temp = m_dir / "temp";
    CTempFolderScope scope(temp);
    const std::string other = (m_dir / "other.txt").string();
    const std::string old(2 * 1048576 + 12345, 'o');
    const std::string bytes(3 * 1048576 + 7, 'n');
    const auto prepare = [&] {
        fs::remove(other);
        WriteAll(m_target, old);
        ASSERT_EQ(::link(m_target.c_str(), other.c_str()), 0);
    };
    // Told: 3 pieces of the old bytes, then 4 of the new, the total always the 7 of both.
    static_assert(ov::CSafeReplace::CopyPieceBytes == 1048576);
    prepare();
    std::vector<uint64_t> told;
    {
        ov::CSafeReplace replace;
        ASSERT_EQ(replace.Begin(U16(m_target).c_str()), ov::S_OK);
        replace.SetCopyProgress([&](uint64_t done, uint64_t total, bool mayStop) {
            EXPECT_EQ(total, 7u);
            EXPECT_TRUE(mayStop);
            told.push_back(done);
            return true;
        });
        WriteAll(std::string(replace.TempPath().begin(), replace.TempPath().end()), bytes);
        ASSERT_EQ(replace.Commit(), ov::S_OK);
    }
    EXPECT_TRUE(ReadAll(other) == bytes);
    EXPECT_EQ(told, (std::vector<uint64_t> {1, 2, 3, 4, 5, 6, 7}));
    for (size_t stopAt = 1; stopAt <= told.size(); ++stopAt) {
        SCOPED_TRACE(stopAt);
        prepare();
        const ino_t inode = StatOf(m_target).st_ino;
        {
            ov::CSafeReplace replace;
            ASSERT_EQ(replace.Begin(U16(m_target).c_str()), ov::S_OK);
            size_t pieces = 0;
            replace.SetCopyProgress([&](uint64_t, uint64_t, bool) { return ++pieces < stopAt; });
            WriteAll(std::string(replace.TempPath().begin(), replace.TempPath().end()), bytes);
            EXPECT_EQ(replace.Commit(), ov::E_ABORT);
            EXPECT_EQ(pieces, stopAt);
            EXPECT_TRUE(replace.KeptOldBytes().empty());
        }
        EXPECT_TRUE(ReadAll(other) == old);
        EXPECT_EQ(StatOf(m_target).st_ino, inode);
        EXPECT_EQ(CountTempFiles(m_dir), 0);
        EXPECT_EQ(CountTempFiles(temp), 0);
    }
}

}  // namespace
