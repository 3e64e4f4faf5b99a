/*
 * Exercises a sync folder's file reads, writes and removals on real temporary folders, then a
 * whole settings sync on top of them. Each test makes its own scratch folder, plants files with
 * plain streams and checks the outcome by reading the folder back without the class under test.
 * Fault injection repeats one fixed item-then-manifest write and fails a different system call
 * each time. The last test keeps two in-memory machines, each with its own base, in step through
 * one folder.
 */
#include "core/settings/sync/sync_folder_files.h"

#include "tests/support/document/write_faults.h"
#include "tests/support/sync/model_sync_local.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ov::CSyncFolderFiles;

// A private folder for one test, removed with everything in it.
class CScratchFolder {
public:
    CScratchFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a mutable buffer, and m_path
        // can be taken only after the call.
        std::string pattern = (fs::temp_directory_path() / "ov-sync-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~CScratchFolder()
    {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }
    // Widens byte by byte, which is right for ASCII paths only. The cast through unsigned char
    // stops sign extension where char is signed: byte 0xC3 becomes 0x00C3, not 0xFFC3.
    std::u16string Folder16(bool finalSlash) const
    {
        std::u16string text;
        for (const char c : m_path.string())
            text += char16_t(static_cast<unsigned char>(c));
        if (finalSlash)
            text += u'/';
        return text;
    }

private:
    fs::path m_path;
};

// Replaces any earlier content. The stream is a temporary, so it is flushed and closed before the
// function returns.
void Put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string Get(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory iteration has no fixed order, so the names are sorted to compare with literal lists.
// Subfolders and leftover temporary files are listed too.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SyncFolderFiles, FolderWithAndWithoutFinalSlashNamesTheSameFiles)
{
    CScratchFolder scratch;
    const std::u16string bare = scratch.Folder16(false);
    const std::u16string slashed = scratch.Folder16(true);
    CSyncFolderFiles withSlash(slashed.c_str());
    CSyncFolderFiles without(bare.c_str());
    EXPECT_EQ(withSlash.PathOf("sync.json"), bare + u"/sync.json");
    EXPECT_EQ(without.PathOf("sync.json"), bare + u"/sync.json");
    // Two final slashes also collapse into the single separator.
    EXPECT_EQ(CSyncFolderFiles((bare + u"//").c_str()).PathOf("sync.json"), bare + u"/sync.json");

    // The folder exists but is still empty, so existence alone doesn't count as having shared
    // settings.
    EXPECT_FALSE(ov::HasSyncSharedSettings(bare.c_str()));
    ASSERT_TRUE(without.WriteFile("sync.json", "{}"));
    EXPECT_EQ(Listing(scratch.Path()), std::vector<std::string>{"sync.json"});
    // Nothing lands beside the folder.
    EXPECT_FALSE(fs::exists(scratch.Path().string() + "sync.json"));
    std::string read;
    // Written through one spelling of the folder and read through the other; 1 means the file was
    // read.
    EXPECT_EQ(withSlash.ReadFile("sync.json", read), 1);
    EXPECT_EQ(read, "{}");
    EXPECT_TRUE(ov::HasSyncSharedSettings(bare.c_str()));
    EXPECT_TRUE(ov::HasSyncSharedSettings(slashed.c_str()));
}

// ReadFile gives 1 for a file read, 0 for a missing one and -1 for a refused one. The size limit
// is inclusive: MaxSyncFolderFileBytes is read, one byte more is refused.
TEST(SyncFolderFiles, ReadCases)
{
    CScratchFolder scratch;
    const std::u16string folder = scratch.Folder16(true);
    CSyncFolderFiles files(folder.c_str());
    const fs::path& dir = scratch.Path();
    Put(dir / "sync_c_empty.json", "");
    Put(dir / "sync_c_cap.json", std::string(ov::MaxSyncFolderFileBytes, 'a'));
    Put(dir / "sync_c_over.json", std::string(ov::MaxSyncFolderFileBytes + 1, 'a'));
    Put(dir / "outside.txt", "secret");
    fs::create_symlink(dir / "outside.txt", dir / "sync_c_link.json");
    fs::create_directory(dir / "sync_c_folder.json");
    // Opening a pipe for reading normally blocks until a writer comes, so this case also shows
    // that ReadFile returns at all.
    ASSERT_EQ(::mkfifo((dir / "sync_c_pipe.json").c_str(), 0600), 0);

    struct CRead {
        const char* name;
        int result;
        std::size_t size;
    };
    // The last two names have no file behind them, yet give -1 and not the 0 of a missing file:
    // the name itself is refused. outside.txt does exist and is refused as well.
    const CRead cases[] = {
        {"sync_c_missing.json", 0, 0},
        {"sync_c_empty.json", 1, 0},
        {"sync_c_cap.json", 1, ov::MaxSyncFolderFileBytes},
        {"sync_c_over.json", -1, 0},
        {"sync_c_link.json", -1, 0},
        {"sync_c_folder.json", -1, 0},
        {"sync_c_pipe.json", -1, 0},
        {"outside.txt", -1, 0},
        {"sync_/../outside.txt", -1, 0},
        {"sync_c_\xc3\xa9.json", -1, 0},
    };
    for (const CRead& c : cases) {
        SCOPED_TRACE(c.name);
        // Old content in the output shows that it is emptied even when the result is 0 or -1.
        std::string out = "stale";
        EXPECT_EQ(files.ReadFile(c.name, out), c.result);
        EXPECT_EQ(out.size(), c.size);
    }
}

TEST(SyncFolderFiles, WriteNeverFollowsLinksOrLeavesTheFolder)
{
    CScratchFolder scratch;
    const std::u16string folder = scratch.Folder16(false);
    CSyncFolderFiles files(folder.c_str());
    const fs::path& dir = scratch.Path();
    Put(dir / "outside.txt", "keep");
    fs::create_symlink(dir / "outside.txt", dir / "sync.json");
    EXPECT_FALSE(files.WriteFile("sync.json", "{}"));
    EXPECT_EQ(Get(dir / "outside.txt"), "keep");
    EXPECT_FALSE(files.WriteFile("sync_/x.json", "{}"));
    // Removing a link removes the link only.
    files.RemoveFile("sync.json");
    // is_symlink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_FALSE(fs::is_symlink(dir / "sync.json"));
    EXPECT_EQ(Get(dir / "outside.txt"), "keep");
    // An empty folder path names nothing (never the root).
    CSyncFolderFiles none(u"");
    std::string out;
    EXPECT_EQ(none.ReadFile("sync.json", out), -1);
    EXPECT_FALSE(none.WriteFile("sync.json", "{}"));
}

// An item file and then the manifest written, each system call failing in turn: each
// file holds its old or its new bytes whole, the results say which, and no temporary file
// is left.
TEST(SyncFolderFiles, EveryWriteCallFailingInTurn)
{
    const EWriteCall kinds[] = {EWriteCall::Open,   EWriteCall::Pwrite, EWriteCall::Fsync, EWriteCall::Close,
                                EWriteCall::Fstat,  EWriteCall::Fchmod, EWriteCall::Fchown, EWriteCall::Rename,
                                EWriteCall::Unlink, EWriteCall::Ftruncate};
    const std::string oldBytes = "old content";
    const std::string newBytes(100'000, 'n');
    const std::string itemBytes(50'000, 'i');
    struct CWrites {
        bool item = false;
        bool manifest = false;
    };
    const auto write = [&](const std::u16string& folder) {
        CSyncFolderFiles files(folder.c_str());
        CWrites done;
        done.item = files.WriteFile("sync_c_a~n2~0123456789abcdef.json", itemBytes);
        // The manifest is tried only after the item succeeded, so a true manifest result implies a
        // true item result.
        done.manifest = done.item && files.WriteFile("sync.json", newBytes);
        return done;
    };
    uint32_t counts[int(EWriteCall::Count)] = {};
    {
        // A run without faults counts the calls of each kind. It starts from the same folder
        // content as the runs below, so call number k is the same call there.
        CScratchFolder scratch;
        Put(scratch.Path() / "sync.json", oldBytes);
        CWriteFaultInjector counter;
        const CWrites done = write(scratch.Folder16(true));
        ASSERT_TRUE(done.item && done.manifest);
        for (const EWriteCall kind : kinds)
            counts[int(kind)] = counter.Calls(kind);
        // Four syncs: the item, the folder before the manifest, the manifest, the folder
        // after it.
        EXPECT_EQ(counts[int(EWriteCall::Fsync)], 4u);
    }
    int failedManifests = 0;
    for (const EWriteCall kind : kinds) {
        for (uint32_t k = 1; k <= counts[int(kind)]; ++k) {
            SCOPED_TRACE("call kind " + std::to_string(int(kind)) + " number " + std::to_string(k));
            CScratchFolder scratch;
            Put(scratch.Path() / "sync.json", oldBytes);
            CWrites done;
            {
                // The injector's scope ends before the checks, so reading the folder back and
                // deleting it run without the fault.
                CWriteFaultInjector faults;
                faults.FailAt(kind, k, EIO);
                done = write(scratch.Folder16(true));
            }
            failedManifests += done.item && !done.manifest;
            // With the second sync failing, for example, the item is done and the manifest isn't:
            // sync.json keeps its old bytes and the listing holds both names.
            EXPECT_EQ(Get(scratch.Path() / "sync.json"), done.manifest ? newBytes : oldBytes);
            std::vector<std::string> expected = {"sync.json"};
            if (done.item) {
                // Appending keeps the list sorted, because '.' sorts before '_'.
                expected.push_back("sync_c_a~n2~0123456789abcdef.json");
                EXPECT_EQ(Get(scratch.Path() / expected.back()), itemBytes);
            }
            EXPECT_EQ(Listing(scratch.Path()), expected);
        }
    }
    // Among them the folder sync before the manifest, which fails the manifest's write.
    EXPECT_GE(failedManifests, 3);
}

TEST(SyncFolderFiles, TwoMachinesOverARealFolder)
{
    CScratchFolder scratch;
    const std::u16string folder = scratch.Folder16(false);
    ov::test::CModelSyncLocal a;
    ov::test::CModelSyncLocal b;
    ov::CSyncBase baseA;
    ov::CSyncBase baseB;
    a.items = {{"r:n", ov::test::SyncNumber(4)}, {"c:Conf one", ov::test::SyncBytes("{\"cust.x\": 1}")}};
    // One machine passes the folder with a final slash and the other without, and still they meet
    // in the same files.
    const ov::CSyncResult sent =
        ov::SyncSharedSettings((folder + u"/").c_str(), a, &baseA, ov::ovSyncReceive | ov::ovSyncSend, "Orvane", "1.0");
    ASSERT_TRUE(sent.ok);
    EXPECT_EQ(sent.sent.size(), 2u);
    const ov::CSyncResult got =
        ov::SyncSharedSettings(folder.c_str(), b, &baseB, ov::ovSyncReceive | ov::ovSyncSend, "Orvane", "1.0");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.received.size(), 2u);
    EXPECT_EQ(b.items.at("c:Conf one").bytes, "{\"cust.x\": 1}");

    // A new value replaces the item's file by a fresh one and removes the old one.
    a.items["c:Conf one"] = ov::test::SyncBytes("{\"cust.x\": 2}");
    ASSERT_TRUE(ov::SyncSharedSettings(folder.c_str(), a, &baseA, ov::ovSyncReceive | ov::ovSyncSend, "", "").ok);
    const std::vector<std::string> names = Listing(scratch.Path());
    // Two names for two items plus a manifest: the number r:n has no file of its own, and the
    // earlier file of the changed item is gone.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "sync.json");
    EXPECT_TRUE(names[1].starts_with("sync_c_Conf one~n2~")) << names[1];
}

}  // namespace
