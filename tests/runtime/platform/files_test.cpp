// Tests of files, paths and temporary files.

#include "core/runtime/platform/files.h"

#include "core/runtime/platform/detail/path_utf.h"
#include "tests/support/freed_inode.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Exercises the file layer on a real file system: handles, path conversion, file times, reading,
// writing, identity, copying, temporary files and FIFOs. Tests with the fixture get a folder of
// their own, create files there with the standard library or plain system calls, hand the names to
// the layer as UTF-16 and then often look at the result from outside the layer. Tests without it
// mostly feed chosen values to conversions and comparisons. Handles are plain values that nothing
// closes by itself, so the tests close them by hand, and the order of those closes sometimes
// matters to the next check.
std::u16string U16(const std::string& utf8)
{
    return ov::posix::detail::Utf8ToUtf16(utf8);
}

// Binary mode and the iterator pair keep zero bytes, so the result can be compared with content
// that holds them. A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the caller's next line. An existing file is truncated first.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder per test, removed afterwards.
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters in place, so the pattern has to
        // be a string that may be modified.
        std::string pattern = (fs::temp_directory_path() / "ov_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set after the assertion: if mkdtemp fails, the path stays empty and the test body does
        // not run.
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        // Owner rights come back first, because a folder without write and search permission
        // cannot be emptied. The error_code overloads report a failure without throwing a
        // filesystem_error out of the cleanup.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }
    // The string is returned by value, so a c_str() taken from it inside an argument list is good
    // only until that whole expression ends.
    std::u16string Path(const std::string& name) const { return U16((m_dir / name).string()); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path m_dir;
};

// Adding one keeps descriptor 0 away from the null value: it becomes 1, and 77 becomes 78. Failure
// has its own value, -1.
TEST(FileHandleTest, HandleIsDescriptorPlusOneAndFailureIsMinusOne)
{
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ov::HandleFromDescriptor(0)), 1);
    EXPECT_EQ(ov::FileDescriptor(ov::HandleFromDescriptor(0)), 0);
    EXPECT_EQ(ov::FileDescriptor(ov::HandleFromDescriptor(77)), 77);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ov::InvalidFileHandle()), -1);
    // Starts as a handle that looks usable, so the check below proves that a failed open
    // overwrites the output and leaves no old value for the caller to close.
    ov::FileHandle file = ov::HandleFromDescriptor(5);
    EXPECT_EQ(ov::OpenFileReadSequential(u"/nonexistent/ov/file", file), ov::E_FILE_NOT_FOUND);
    EXPECT_EQ(file, ov::InvalidFileHandle());
    EXPECT_EQ(ov::OpenFileRead(u"/nonexistent-ov-file"), ov::InvalidFileHandle());
}

TEST(PathUtfTest, ConvertsEveryPlaneBothWays)
{
    // One character for each UTF-8 length: 'a' takes one byte, U+00E9 two, U+4E2D three and
    // U+1F600 four. The last is a pair of units in UTF-16, so converting unit by unit would break
    // it.
    const char16_t text[] = u"a/\u00e9\u4e2d/\U0001F600";
    std::string utf8 = ov::posix::PathToUtf8(text);
    EXPECT_EQ(utf8, "a/\xC3\xA9\xE4\xB8\xAD/\xF0\x9F\x98\x80");
    EXPECT_EQ(ov::posix::detail::Utf8ToUtf16(utf8), text);
    EXPECT_EQ(ov::posix::PathToUtf8(u""), "");
    EXPECT_EQ(ov::posix::PathToUtf8(nullptr), "");
    // A lone surrogate that holds no byte becomes U+FFFD.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    // 0xD800 lies outside DC80 to DCFF, the units that stand for kept bytes, so it is written as
    // EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(ov::posix::PathToUtf8(lone), "x\xEF\xBF\xBDy");
    // A stray byte is kept as the lone surrogate U+DC00 + byte, and comes back as itself.
    EXPECT_EQ(ov::posix::detail::Utf8ToUtf16("a\xFF"), u"a\xDCFF");
}

// Names the system allows but that are not UTF-8 (a Latin-1 name, a lone continuation byte,
// an overlong form, a surrogate's bytes, a cut sequence) reach the system as the same bytes.
TEST(PathUtfTest, BytesThatAreNotUtf8GoBackToTheSystemUnchanged)
{
    // Literals such as "\x80" "b" are split because a hex escape takes in every hex digit that
    // follows. The real U+FFFD in the list is valid UTF-8 and must not be confused with a replaced
    // byte.
    const char* const cases[] = {
        "caf\xE9.txt", "a\x80" "b", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "x\xE2\x82", "/home/u/caf\xE9/d\xC3\xA9j\xC3\xA0/n.txt", "\xEF\xBF\xBD real U+FFFD", "plain",
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        const std::u16string path = ov::posix::PathFromUtf8(bytes);
        EXPECT_EQ(ov::posix::PathToUtf8(path.c_str()), bytes);
    }
    // E9 announces a longer sequence, but nothing follows it, so it is kept as DC00 + E9 = DCE9.
    // The complete sequence C3 A9 on the next line gives the ordinary U+00E9.
    EXPECT_EQ(ov::posix::PathFromUtf8("caf\xE9"), u"caf\xDCE9");
    EXPECT_EQ(ov::posix::PathFromUtf8("\xC3\xA9"), u"\u00e9") << "valid UTF-8 is decoded";

}

TEST(FileTimeTest, CountsHundredsOfNanosecondsSince1601)
{
    // From 1601 to 1970 there are 134774 days of 86400 seconds, which is 11644473600 seconds or
    // 116444736000000000 steps of 100 ns.
    EXPECT_EQ(ov::posix::FileTimeFromUnix(0, 0), 116444736000000000u);
    // One second adds 10000000 steps. 250 ns is two and a half steps and the half is dropped, so
    // it adds 2.
    EXPECT_EQ(ov::posix::FileTimeFromUnix(1, 250), 116444736000000000u + 10000000u + 2u);
    std::uint64_t now = (std::uint64_t(time(nullptr))) * 10000000u + 116444736000000000u;
    std::uint64_t got = ov::GetNowFileTime();
    // time() drops the fraction of a second and the two clocks are read one after the other, so a
    // gap below two seconds passes. The smaller value is taken from the larger because an unsigned
    // difference would wrap instead of going negative.
    EXPECT_LT(got > now ? got - now : now - got, 20000000u);
}

TEST_F(FilesTest, ShortReadsAndPositions)
{
    WriteText(m_dir / "f", "0123456789");
    ov::FileHandle file = ov::OpenFileRead(Path("f").c_str());
    ASSERT_NE(file, ov::InvalidFileHandle());
    char buf[32] = {};
    std::uint32_t read = 0;
    // Ten bytes are asked for at offset 6 of a ten byte file. A short read counts as success, with
    // read set to the 4 bytes that were there.
    EXPECT_TRUE(ov::ReadFileAtPos(file, 6, buf, 10, read));
    EXPECT_EQ(std::string(buf, read), "6789");
    // 99 cannot be mistaken for a result. The expected 0 shows that reading at an offset leaves
    // the handle's own position where it was.
    std::uint64_t pos = 99;
    EXPECT_TRUE(ov::GetFilePos(file, pos));
    EXPECT_EQ(pos, 0u);
    EXPECT_TRUE(ov::ReadFileAt(file, buf, 32, read));
    EXPECT_EQ(read, 10u);
    EXPECT_TRUE(ov::SeekFile(file, 0));
    // ReadFileAll needs the full count, so 11 bytes from a file of 10 is a failure, while
    // ReadFileAt above took a shortfall as success. The failed try may have moved the position,
    // hence the seek before the next one.
    EXPECT_FALSE(ov::ReadFileAll(file, buf, 11));
    EXPECT_TRUE(ov::SeekFile(file, 0));
    EXPECT_TRUE(ov::ReadFileAll(file, buf, 10));
    std::uint64_t size = 0;
    EXPECT_TRUE(ov::GetFileSize(file, size));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(ov::TryCloseFile(file), ov::S_OK);
    // A closed handle fails with a real status, never success.
    EXPECT_EQ(ov::TryCloseFile(file), static_cast<ov::HRESULT>(0x80070006));
}

TEST_F(FilesTest, WriteSeekAndSetEnd)
{
    ov::FileHandle file;
    ASSERT_EQ(ov::OpenFileWrite(Path("w").c_str(), 0, file), ov::S_OK);
    EXPECT_TRUE(ov::WriteFileAll(file, "hello world", 11));
    std::uint64_t end = 0;
    EXPECT_TRUE(ov::SeekFileEnd(file, end));
    EXPECT_EQ(end, 11u);
    // SetFileEnd cuts at the current position, so after this seek only "hello" is left.
    EXPECT_TRUE(ov::SeekFile(file, 5));
    EXPECT_TRUE(ov::SetFileEnd(file));
    // Seeking beyond the end does not change the size by itself. Setting the end there grows the
    // file from 5 to 8 bytes, and the new bytes read as zeros.
    EXPECT_TRUE(ov::SeekFile(file, 8));
    EXPECT_TRUE(ov::SetFileEndAfterMap(file, 60000));
    EXPECT_TRUE(ov::FlushFile(file));
    ov::CloseFile(file);
    // The length 8 is given because the string constructor would otherwise stop at the first zero
    // byte.
    EXPECT_EQ(ReadAll(m_dir / "w"), std::string("hello\0\0\0", 8));
}

TEST_F(FilesTest, OpenModesCreateKeepOrTruncate)
{
    // A null in the last field means that the open must fail, give the invalid handle and create
    // nothing. An empty string means that it must succeed and leave an empty file.
    struct CCase { const char* name; std::uint32_t flags; bool exists; ov::HRESULT status; const char* after; };
    // Flag 1 needs an existing file and keeps its content, 2 keeps the content or creates the
    // file, and 0 empties the file or creates it.
    const CCase Cases[] = {
        {"existing_only_missing", 1, false, ov::E_FILE_NOT_FOUND, nullptr},
        {"existing_only_keeps", 1, true, ov::S_OK, "old"},
        {"create_keep_missing", 2, false, ov::S_OK, ""},
        {"create_keep_keeps", 2, true, ov::S_OK, "old"},
        {"create_truncate", 0, true, ov::S_OK, ""},
        {"create_truncate_missing", 0, false, ov::S_OK, ""},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        fs::path p = m_dir / c.name;
        if (c.exists) WriteText(p, "old");
        ov::FileHandle file;
        EXPECT_EQ(ov::OpenFileWrite(U16(p.string()).c_str(), c.flags, file), c.status);
        if (c.after == nullptr) {
            EXPECT_EQ(file, ov::InvalidFileHandle());
            EXPECT_FALSE(fs::exists(p));
            continue;
        }
        ov::CloseFile(file);
        EXPECT_EQ(ReadAll(p), c.after);
    }
    ov::FileHandle file;
    WriteText(m_dir / "x", "keep");
    ASSERT_EQ(ov::OpenFileWriteExclusive(Path("x").c_str(), true, file), ov::S_OK);
    ov::CloseFile(file);
    EXPECT_EQ(ReadAll(m_dir / "x"), "keep");
    ASSERT_EQ(ov::OpenFileUpdate(Path("x").c_str(), file), ov::S_OK);
    // With close-on-exec set, the descriptor does not leak into programs that this process starts.
    EXPECT_EQ(fcntl(ov::FileDescriptor(file), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    // Reopening gives a second handle with a descriptor of its own, so each of the two needs its
    // own close.
    ov::FileHandle second = ov::ReopenFileReadAsync(file);
    ASSERT_NE(second, ov::InvalidFileHandle());
    EXPECT_NE(second, file);
    ov::CloseFile(second);
    ov::CloseFile(file);
}

TEST_F(FilesTest, FilePathReportsLengthWhenBufferTooSmall)
{
    WriteText(m_dir / "name.txt", "x");
    std::u16string expected = Path("name.txt");
    ov::FileHandle file = ov::OpenFileReadShared(expected.c_str(), 4);
    ASSERT_NE(file, ov::InvalidFileHandle());
    // The '#' filling shows whether the call that fails for lack of room wrote into the buffer.
    std::vector<char16_t> buf(expected.size() + 1, u'#');
    // This is the length without the terminator, so a buffer of n units is one too short. The call
    // then returns n + 1, the size it needs; given n + 1 units it returns n, the length alone. A
    // result below the buffer size therefore means success.
    auto n = static_cast<std::uint32_t>(expected.size());
    // Cleared so that the error checked below cannot be left over from an earlier call.
    errno = 0;
    EXPECT_EQ(ov::GetFilePath(file, buf.data(), n), n + 1);
    EXPECT_TRUE(ov::IsInsufficientBufferError(ov::LastError()));
    EXPECT_EQ(buf[0], u'#');
    EXPECT_EQ(ov::GetFilePath(file, buf.data(), n + 1), n);
    // Built from the pointer alone, so the terminator is checked along with the text.
    EXPECT_EQ(std::u16string(buf.data()), expected);
    ov::CloseFile(file);
}

TEST(FullPathTest, JoinsRelativePathsToTheWorkingFolder)
{
    // The working folder belongs to the whole process, so it is put back for later tests. The loop
    // uses EXPECT, which carries on after a wrong result, so the restoring line is still reached.
    std::string saved = fs::current_path().string();
    ASSERT_EQ(chdir("/tmp"), 0);
    struct CCase { const char16_t* path; const char16_t* expected; };
    // The join is purely textual: "../x" keeps its dots and becomes "/tmp/../x". An absolute path
    // is returned as it is, and an empty one stays empty instead of naming the working folder.
    const CCase Cases[] = {
        {u"a/b", u"/tmp/a/b"}, {u"../x", u"/tmp/../x"}, {u"/abs/p", u"/abs/p"}, {u"", u""},
    };
    for (const auto& c : Cases) EXPECT_EQ(ov::GetFullPath(c.path), c.expected);
    ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST_F(FilesTest, StatReportsMissingAndNotAFolder)
{
    WriteText(m_dir / "f", "12345");
    std::uint64_t size = 0;
    ov::FileTime modified = 0;
    EXPECT_EQ(ov::GetFileStat(Path("f").c_str(), &size, &modified), ov::S_OK);
    EXPECT_EQ(size, 5u);
    struct stat st;
    ASSERT_EQ(stat((m_dir / "f").c_str(), &st), 0);
    // The expected value comes from a plain stat, with the nanoseconds included, so a time cut to
    // whole seconds would not pass.
    EXPECT_EQ(modified, ov::posix::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    EXPECT_EQ(ov::GetFileStat(Path("missing").c_str(), nullptr, nullptr), ov::E_FILE_NOT_FOUND);
    // Here f is a regular file used as a folder, which the system reports as ENOTDIR, while a
    // missing name gives ENOENT. The two must stay different statuses.
    EXPECT_EQ(ov::GetFileStat(Path("f/child").c_str(), nullptr, nullptr), ov::E_PATH_NOT_FOUND);
    EXPECT_TRUE(ov::IsFileExist(Path("f").c_str()));
    // A folder does not count as an existing file.
    EXPECT_FALSE(ov::IsFileExist(U16(m_dir.string()).c_str()));
    EXPECT_FALSE(ov::IsFileExist(Path("missing").c_str()));
    fs::create_symlink(m_dir / "f", m_dir / "link");
    // Links are followed, so a link and its target are one file. If either side cannot be found,
    // the answer is false.
    EXPECT_TRUE(ov::IsSameFile(Path("f").c_str(), Path("link").c_str()));
    EXPECT_FALSE(ov::IsSameFile(Path("f").c_str(), Path("missing").c_str()));
    std::uint64_t free = 0;
    EXPECT_TRUE(ov::GetFreeDiskSpace(U16(m_dir.string()).c_str(), free));
    EXPECT_GT(free, 0u);
}

// The identity by path and by handle agree; a hard link and a rename keep it, a rewrite in
// place changes the size and time but not the file; a new file on the inode a deleted one
// freed is another file wherever the file system keeps birth times.
TEST_F(FilesTest, FileIdentitiesTellANewFileOnAFreedInodeFromTheOldOne)
{
    const std::string file = (m_dir / "a.txt").string();
    WriteText(file, "alpha\n");
    ov::CFileIdentity opened, byHandle, now;
    // Taken while the file still has its first inode; the later comparisons all refer back to this
    // identity.
    ASSERT_TRUE(ov::FileIdentityAt(file, opened));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ov::FileIdentityOf(ov::HandleFromDescriptor(fd), byHandle));
    ::close(fd);
    EXPECT_TRUE(ov::MayBeSameFile(opened, byHandle));
    EXPECT_EQ(byHandle.size, 6u);
    EXPECT_EQ(byHandle.modifiedNs, opened.modifiedNs);
    EXPECT_EQ(byHandle.hasBirth, opened.hasBirth);

    ASSERT_EQ(::link(file.c_str(), (m_dir / "b.txt").c_str()), 0);
    ASSERT_TRUE(ov::FileIdentityAt((m_dir / "b.txt").string(), now));
    EXPECT_TRUE(ov::MayBeSameFile(opened, now)) << "a hard link";
    fs::rename(m_dir / "b.txt", m_dir / "c.txt");
    ASSERT_TRUE(ov::FileIdentityAt((m_dir / "c.txt").string(), now));
    EXPECT_TRUE(ov::MayBeSameFile(opened, now)) << "renamed";
    EXPECT_FALSE(ov::FileIdentityAt((m_dir / "missing").string(), now));
    EXPECT_FALSE(ov::FileIdentityAt("", now));
    EXPECT_FALSE(ov::FileIdentityOf(ov::InvalidFileHandle(), now));

    // A new file on the freed inode where the file system gives it again (an extra: the
    // comparison of chosen identities below decides on every file system); elsewhere a new
    // file on another inode, another file.
    ASSERT_EQ(::unlink((m_dir / "c.txt").c_str()), 0);
    // The second name, c.txt, had to go first: an inode is freed only when its last name is gone,
    // so with that link left it could not be given to a new file.
    const ov::test::CFreedInodeTry made = ov::test::TakeFreedInode(m_dir, file, "taker", "new\n");
    SCOPED_TRACE(made.words);
    RecordProperty("freed_inode", made.words);
    ASSERT_TRUE(ov::FileIdentityAt(made.path, now));
    EXPECT_EQ(now.serial == opened.serial, made.tookInode);
    // On a reused inode the device and serial number agree, so only birth times can separate the
    // two files. If both sides have one, the answer must be no; if one lacks it, the files may be
    // the same. On another inode the answer is no in either case.
    EXPECT_EQ(ov::MayBeSameFile(opened, now), made.tookInode && !(opened.hasBirth && now.hasBirth));
}

// Where statx is refused (an old kernel, a sandbox), the identity comes from stat: the same
// device, serial number, size and modification time, no birth time, and still the same file
// as the identity read through statx.
TEST_F(FilesTest, FileIdentitiesWithoutStatxComeFromStat)
{
    // The setting outlasts the call that makes it, so a failed ASSERT would leave it on for the
    // tests that run later. The destructor turns it off on every way out of the test.
    struct CRefusedReset {
        ~CRefusedReset() { ov::SetStatxRefusedForTest(false); }
    } reset;
    const std::string file = (m_dir / "a.txt").string();
    WriteText(file, "alpha\n");
    ov::CFileIdentity viaStatx, byPath, byHandle, none;
    // Must be read before the refusal is switched on, since it is the statx result that the others
    // are measured against.
    ASSERT_TRUE(ov::FileIdentityAt(file, viaStatx));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ov::SetStatxRefusedForTest(true);
    EXPECT_TRUE(ov::FileIdentityAt(file, byPath));
    EXPECT_TRUE(ov::FileIdentityOf(ov::HandleFromDescriptor(fd), byHandle));
    ::close(fd);
    EXPECT_FALSE(ov::FileIdentityAt((m_dir / "missing").string(), none)) << "nothing there";
    for (const ov::CFileIdentity* identity : {&byPath, &byHandle}) {
        SCOPED_TRACE(identity == &byPath ? "by path" : "by handle");
        EXPECT_EQ(identity->device, viaStatx.device);
        EXPECT_EQ(identity->serial, viaStatx.serial);
        EXPECT_EQ(identity->size, 6u);
        EXPECT_EQ(identity->modifiedNs, viaStatx.modifiedNs);
        EXPECT_FALSE(identity->hasBirth);
        EXPECT_TRUE(ov::MayBeSameFile(viaStatx, *identity));
        EXPECT_TRUE(ov::MayBeSameFile(*identity, viaStatx));
    }
}

// Two identities: device and serial number decide, and birth times where both sides have one.
TEST(FileIdentityTest, BirthTimesDecideWhereBothSidesHaveOne)
{
    // Fills the four fields that the cases vary. Size and modification time are left out because
    // they describe the content and do not decide which file it is.
    const auto identity = [](std::uint64_t device, std::uint64_t serial, bool hasBirth, std::int64_t birthNs) {
        ov::CFileIdentity i;
        i.device = device;
        i.serial = serial;
        i.hasBirth = hasBirth;
        i.birthNs = birthNs;
        return i;
    };
    struct CCase {
        const char* name;
        ov::CFileIdentity a, b;
        bool same;
    } cases[] = {
        {"the same, no birth times", identity(1, 5, false, 0), identity(1, 5, false, 0), true},
        {"the same, same birth time", identity(1, 5, true, 7), identity(1, 5, true, 7), true},
        {"another birth time", identity(1, 5, true, 7), identity(1, 5, true, 8), false},
        {"a birth time on one side only", identity(1, 5, true, 7), identity(1, 5, false, 0), true},
        {"another serial number", identity(1, 5, true, 7), identity(1, 6, true, 7), false},
        {"another device", identity(1, 5, false, 0), identity(2, 5, false, 0), false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::MayBeSameFile(c.a, c.b), c.same);
        // Swapped as well, because the answer must not depend on the order. That matters most
        // where only one side has a birth time.
        EXPECT_EQ(ov::MayBeSameFile(c.b, c.a), c.same);
    }
}

TEST_F(FilesTest, AttributesFolderRemoveAndReplace)
{
    WriteText(m_dir / "f", "data");
    // Attribute 1 makes the file read-only, and a value without that bit, such as the 0x20 below,
    // makes it writable again.
    EXPECT_TRUE(ov::SetFileAttr(Path("f").c_str(), 1));
    EXPECT_TRUE(ov::IsReadOnlyFile(Path("f").c_str()));
    EXPECT_TRUE(ov::SetFileAttr(Path("f").c_str(), 0x20));
    EXPECT_FALSE(ov::IsReadOnlyFile(Path("f").c_str()));
    EXPECT_FALSE(ov::SetFileAttr(Path("missing").c_str(), 1));
    EXPECT_TRUE(ov::SetFileWriteTimeNow(Path("f").c_str()));
    EXPECT_TRUE(ov::CreateFolder(Path("d").c_str()));
    // Creating a folder that is already there succeeds, so a caller need not look first.
    EXPECT_TRUE(ov::CreateFolder(Path("d").c_str()));
    EXPECT_TRUE(ov::CreateFolder(Path("f").c_str()));  // an existing name, even a file
    // Only the last part of the path is created; missing parents make the call fail.
    EXPECT_FALSE(ov::CreateFolder(Path("no/such/d").c_str()));
    WriteText(m_dir / "new", "fresh");
    // The source comes first and the target second. The content of "new" takes over the name "f",
    // and the name "new" is gone afterwards.
    EXPECT_TRUE(ov::ReplaceFileAtomic(Path("new").c_str(), Path("f").c_str()));
    EXPECT_EQ(ReadAll(m_dir / "f"), "fresh");
    EXPECT_FALSE(fs::exists(m_dir / "new"));
    EXPECT_TRUE(ov::RemoveFile(Path("f").c_str()));
    EXPECT_FALSE(ov::RemoveFile(Path("f").c_str()));
}

TEST_F(FilesTest, CopyKeepsExistingTargetsAndNeverEmptiesTheSource)
{
    std::string big(200000, 'z');
    // One different byte deep inside the data reveals blocks copied in the wrong place, which a
    // run of equal bytes would hide.
    big[123456] = 'A';
    WriteText(m_dir / "src", big);
    chmod((m_dir / "src").c_str(), 0640);
    WriteText(m_dir / "dst", "untouched");
    // With false an existing target is refused and keeps its content; with true, below, it is
    // replaced.
    EXPECT_FALSE(ov::CopyFileTo(Path("src").c_str(), Path("dst").c_str(), false));
    EXPECT_EQ(ReadAll(m_dir / "dst"), "untouched");
    EXPECT_TRUE(ov::CopyFileTo(Path("src").c_str(), Path("dst").c_str(), true));
    EXPECT_EQ(ReadAll(m_dir / "dst"), big);
    EXPECT_TRUE(ov::CopyFileTo(Path("src").c_str(), Path("fresh").c_str(), false));
    struct stat st;
    ASSERT_EQ(stat((m_dir / "fresh").c_str(), &st), 0);
    // The new file takes over the mode of its source. ~0u has every bit set and masks nothing
    // away, so exactly 0640 is expected.
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~0u);
    // Copying a file onto itself (directly or through a link) must not truncate it first.
    fs::create_symlink(m_dir / "src", m_dir / "alias");
    EXPECT_FALSE(ov::CopyFileTo(Path("src").c_str(), Path("src").c_str(), true));
    EXPECT_FALSE(ov::CopyFileTo(Path("src").c_str(), Path("alias").c_str(), true));
    EXPECT_EQ(ReadAll(m_dir / "src"), big);
    // A missing source must be noticed before the target is created, or an empty "other" would be
    // left behind.
    EXPECT_FALSE(ov::CopyFileTo(Path("missing").c_str(), Path("other").c_str(), true));
    EXPECT_FALSE(fs::exists(m_dir / "other"));
}

TEST_F(FilesTest, AsyncReadHappensAtTheWait)
{
    WriteText(m_dir / "f", "abcdefgh");
    ov::FileHandle file = ov::OpenFileRead(Path("f").c_str());
    ov::CAsyncRead* context = ov::CreateAsyncRead();
    char buf[8] = {};
    // This only notes the request: the buffer is still zero afterwards and is filled during the
    // wait. The handle and the buffer must therefore stay valid until then.
    ov::IssueAsyncRead(context, file, 4, buf, 8);
    // Cancelling does not drop the request, as the wait below still delivers the data.
    ov::CancelAsyncRead(context, file);
    EXPECT_EQ(buf[0], 0);
    std::uint32_t read = 0;
    EXPECT_EQ(ov::WaitAsyncRead(context, file, read), ov::S_OK);
    // Eight bytes were asked for at offset 4 of an eight byte file, so four arrive.
    EXPECT_EQ(std::string(buf, read), "efgh");
    ov::CloseFile(file);
    // The handle is closed by now, so the wait must return a failure. It is the same status that
    // closing a handle twice gives.
    EXPECT_EQ(ov::WaitAsyncRead(context, file, read), static_cast<ov::HRESULT>(0x80070006));
    ov::DestroyAsyncRead(context);
}

TEST_F(FilesTest, TempFilesAreNamedFromTheTemplate)
{
    // The folder is given without and with a closing slash, and both forms must put the file
    // inside it. Each form has its own subfolder, so the listing finds exactly one name.
    for (const char* suffix : {"", "/"}) {
        SCOPED_TRACE(suffix);
        fs::path sub = m_dir / (std::string("t") + (*suffix ? "slash" : "plain"));
        fs::create_directory(sub);
        ov::FileHandle file;
        ASSERT_EQ(ov::CreateTempFile(U16(sub.string() + suffix).c_str(), file, false), ov::S_OK);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(sub)) names.push_back(e.path().filename().string());
        ASSERT_EQ(names.size(), 1u);
        // Three fixed letters and six generated characters make nine. Finding XXXXXX unchanged
        // would mean that the template was never filled in.
        EXPECT_EQ(names[0].size(), 9u);
        EXPECT_EQ(names[0].substr(0, 3), "ORV");
        EXPECT_NE(names[0].substr(3), "XXXXXX");
        EXPECT_EQ(fcntl(ov::FileDescriptor(file), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        ov::CloseFile(file);
    }
    fs::create_directory(m_dir / "gone");
    ov::FileHandle file;
    // With true the name disappears from the folder at once, but an unlinked file lives on while a
    // descriptor is open, so writing still works.
    ASSERT_EQ(ov::CreateTempFile(U16((m_dir / "gone").string()).c_str(), file, true), ov::S_OK);
    EXPECT_TRUE(fs::is_empty(m_dir / "gone"));
    EXPECT_TRUE(ov::WriteFileAll(file, "still usable", 12));
    ov::CloseFile(file);
    // The variable still holds the handle closed just above, so this also checks that a failure
    // resets it.
    EXPECT_EQ(ov::CreateTempFile(Path("no/such").c_str(), file, true), ov::E_FILE_NOT_FOUND);
    EXPECT_EQ(file, ov::InvalidFileHandle());
}

TEST_F(FilesTest, TempFileNamesUseThreeBytesOfThePrefix)
{
    struct CCase { const char* name; const char16_t* prefix; std::string start; };
    // The limit counts UTF-8 bytes, not characters. Two U+00E9 take four bytes and a cut after
    // three would split the second, so only the first, C3 A9, stays.
    const CCase Cases[] = {
        {"four_letters", u"ovTx", "ovT"},
        {"short", u"a", "a"},
        {"empty", u"", ""},
        {"never_cuts_a_character", u"\u00e9\u00e9", "\xC3\xA9"},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        std::u16string path;
        ASSERT_EQ(ov::CreateTempFileName(U16(m_dir.string()).c_str(), c.prefix, path), ov::S_OK);
        std::string utf8 = ov::posix::PathToUtf8(path.c_str());
        std::string name = fs::path(utf8).filename().string();
        // Six generated characters follow the prefix, so "ovT" gives a name of 9 bytes and an
        // empty prefix one of 6.
        EXPECT_EQ(name.size(), c.start.size() + 6);
        EXPECT_EQ(name.substr(0, c.start.size()), c.start);
        // The call creates the empty file along with the name, which keeps the name taken until
        // the caller uses it.
        EXPECT_TRUE(ov::IsFileExist(path.c_str()));
        EXPECT_EQ(fs::file_size(utf8), 0u);
    }
}

}  // namespace

// A FIFO nobody writes to would hold a blocking open for good: every open returns at once,
// a read sees an empty file, and writing without a reader fails instead of waiting.
TEST_F(FilesTest, OpeningAFifoNeverWaits)
{
    const std::string fifo = (m_dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::u16string path = U16(fifo);

    ov::FileHandle file = ov::OpenFileRead(path.c_str());
    ASSERT_NE(file, ov::InvalidFileHandle());
    EXPECT_EQ(fcntl(ov::FileDescriptor(file), F_GETFL) & O_NONBLOCK, 0);  // blocking again
    char buffer[8];
    std::uint32_t read = 99;
    // With no writer a FIFO reports end of file at once, even on a blocking descriptor, so success
    // with zero bytes is expected.
    EXPECT_TRUE(ov::ReadFileAt(file, buffer, sizeof buffer, read));
    EXPECT_EQ(read, 0u);
    // Closed before the writing part: while this reader is open, the FIFO has a reader and the
    // open for writing could succeed.
    ov::CloseFile(file);

    ov::FileHandle writer = ov::InvalidFileHandle();
    EXPECT_NE(ov::OpenFileWriteExclusive(path.c_str(), true, writer), ov::S_OK);
    EXPECT_EQ(writer, ov::InvalidFileHandle());

    // This call returns a plain descriptor and not a handle, so it is checked against 0 and closed
    // with close.
    const int asked = ov::OpenWithoutBlocking(fifo.c_str(), O_RDONLY | O_NONBLOCK, 0);
    ASSERT_GE(asked, 0);
    EXPECT_NE(fcntl(asked, F_GETFL) & O_NONBLOCK, 0);  // kept when the caller asks for it
    EXPECT_NE(fcntl(asked, F_GETFD) & FD_CLOEXEC, 0);
    close(asked);
}

// A file made under a name that is not UTF-8 opens through the UTF-16 path.
TEST_F(FilesTest, AFileNamedInBytesThatAreNotUtf8OpensThroughItsPath)
{
    const std::string name = (m_dir / "caf\xE9.txt").string();
    WriteText(name, "x");
    // The byte E9 travels as DCE9 and has to become E9 again for the system. Writing U+FFFD in its
    // place would ask for a different name, and the open would fail.
    const ov::FileHandle file = ov::OpenFileRead(ov::posix::PathFromUtf8(name).c_str());
    EXPECT_NE(file, ov::InvalidFileHandle());
    if (file != ov::InvalidFileHandle())
        ov::CloseFile(file);
}

// A path as text: each lone surrogate that holds a byte becomes U+FFFD, everything else
// (valid text, a real pair, a lone surrogate outside the byte range) is unchanged.
TEST(PathUtfTest, PathAsTextShowsEachByteThatIsNotUtf8AsTheReplacementCharacter)
{
    struct CCase { const char* name; std::u16string path; std::u16string text; };
    // U+10080 is the pair D800 DC80. Its second unit lies in the range of kept bytes but belongs
    // to a real pair, so a unit cannot be judged without the one before it.
    const CCase cases[] = {
        {"plain", u"/a/b.txt", u"/a/b.txt"},
        {"valid text", u"/d\u00e9j\u00e0/\U0001F600", u"/d\u00e9j\u00e0/\U0001F600"},
        {"Latin-1 byte", ov::posix::PathFromUtf8("caf\xE9.txt"), u"caf\uFFFD.txt"},
        {"bad middle part", ov::posix::PathFromUtf8("/h/caf\xE9/n\x80\x80.txt"), u"/h/caf\uFFFD/n\uFFFD\uFFFD.txt"},
        {"overlong form", ov::posix::PathFromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD"},
        {"range ends", std::u16string{0xDC80, u'x', 0xDCFF}, u"\uFFFDx\uFFFD"},
        {"outside the byte range", std::u16string{0xDC7F, 0xDD00}, std::u16string{0xDC7F, 0xDD00}},
        {"a pair whose low half is in the range", u"\U00010080", u"\U00010080"},
        {"empty", u"", u""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::posix::detail::PathAsText(c.path), c.text);
        // The in-place form (the result lines' own) gives the same text.
        std::u16string inPlace = c.path;
        // One unit is replaced by one unit, so the length never changes and the text can be
        // rewritten in its own buffer.
        ov::posix::detail::ShowKeptBytes(inPlace.data(), inPlace.data() + inPlace.size());
        EXPECT_EQ(inPlace, c.text);
    }
    EXPECT_TRUE(ov::posix::detail::IsKeptByte(0xDC80) && ov::posix::detail::IsKeptByte(0xDCFF));
    // Bytes below 80 are ASCII and always valid UTF-8, so they never need keeping. DC41, which
    // would stand for 'A', is therefore not a kept byte.
    EXPECT_FALSE(ov::posix::detail::IsKeptByte(0xDC7F) || ov::posix::detail::IsKeptByte(0xDD00) ||
                 ov::posix::detail::IsKeptByte(0xDC41));
}
