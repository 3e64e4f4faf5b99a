// Documents without windows: file identity, empty untitled reuse, saving and copies, the
// work queue and reads in the background.

#include "app/documents/document.h"
#include "app/documents/document_list.h"
#include "app/documents/encodings.h"
#include "app/documents/pending_open.h"
#include "app/documents/silent_save.h"
#include "app/documents/status_text.h"

#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/read/my_file.h"
#include "core/document/read/read_workers.h"
#include "core/document/save/save_driver.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/path_reach.h"
#include "core/runtime/platform/write_calls.h"
#include "tests/app/documents/documents_test_support.h"
#include "tests/app/shell/app_test_home.h"
#include "tests/support/document/source_change_fixture.h"
#include "tests/support/freed_inode.h"
#include "tests/support/latch.h"
#include "tests/support/poll_until.h"
#include "tests/support/text/said_in_words.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Resets how document work queues are drained, however a test ends.
struct CStartRefusedReset {
    ~CStartRefusedReset() { OVSetCoreWorkStartRefusedForTest(0); }
};

// Takes the seam of file identities away, however a test ends.
struct CIdentitySeamReset {
    ~CIdentitySeamReset() { OVSetFileIdentitySeamForTest(nullptr); }
};

// Gives the identity readers their birth times back, however a test ends.
struct CStatxRefusedReset {
    ~CStatxRefusedReset() { ov::SetStatxRefusedForTest(false); }
};

// A document work held at a barrier: entered opens when it runs, release lets it go.
struct CHeldWork {
    ov::test::CLatch entered, release;
    std::atomic<bool> stopSeen {false};
};

// The held work is let go however the test ends: nothing waits on a barrier after it.
struct CReleaseHeld {
    std::shared_ptr<CHeldWork> hold;
    ~CReleaseHeld() { hold->release.Open(); }
};

std::atomic<int> g_nStartsLeft {0};

bool RefuseEveryStart(void (*)(void*), void*)
{
    return false;
}

// The pool's own starter while starts are left, then none.
bool StartWhileAllowed(void (*entry)(void*), void* arg)
{
    return g_nStartsLeft.fetch_sub(1) > 0 && ov::StartDetachedWorker(entry, arg);
}

// Installs a starter of the pool's workers for a scope, and restores the one before.
class CStarterReset {
public:
    explicit CStarterReset(ov::WorkerStarter starter) : m_previous(ov::SetWorkerStarter(starter)) {}
    ~CStarterReset() { ov::SetWorkerStarter(m_previous); }
    CStarterReset(const CStarterReset&) = delete;
    CStarterReset& operator=(const CStarterReset&) = delete;

private:
    ov::WorkerStarter m_previous;
};

class DocumentTest : public testing::Test {
protected:
    void SetUp() override { StartCoreOnce(); }
    CAppTestHome m_home;
    CTestMainLoop m_loop;
    CTestFolder m_folder;

    std::shared_ptr<COVDocument> OpenFile(const std::string& path)
    {
        auto doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_TRUE(doc->Open(path, OVAutoDetectCodePage, error)) << error;
        return doc;
    }
    static void Type(COVDocument& doc, const std::u16string& text)
    {
        CPointU at {0, 0};
        CDocCore::CInsertOptions options;
        options.m_pEnd = text.data() + text.size();
        ASSERT_EQ(doc.CoreDocument()->InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, options),
                  ov::S_OK);
    }
};

TEST_F(DocumentTest, EveryNameOfAnOpenFileFindsItsDocument)
{
    const std::string file = m_folder.Write("a.txt", "alpha\n");
    const std::string other = m_folder.Write("b.txt", "beta\n");
    CDocumentList list;
    auto doc = OpenFile(file);
    list.Add(doc);
    ASSERT_EQ(::symlink(file.c_str(), m_folder.Path("soft").c_str()), 0);
    ASSERT_EQ(::link(file.c_str(), m_folder.Path("hard").c_str()), 0);
    std::filesystem::create_directory(m_folder.Path("sub"));
    for (const std::string& name : {file, m_folder.Path("soft"), m_folder.Path("hard"), m_folder.Path("sub/../a.txt"),
                                    m_folder.Path("./a.txt")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(list.FindByPath(name), doc);
    }
    EXPECT_EQ(list.FindByPath(other), nullptr);
    EXPECT_EQ(list.FindByPath(m_folder.Path("missing")), nullptr);
}

// What happens to an open document's file on disk, and whether the name opened then finds
// the document: a renamed or hard-linked file is still the open one; a file made again at the
// document's path is the document's file by that path; a new file that only took the inode
// the deleted file freed is a new document where birth times tell, and the document where
// none do and nothing else is at its path. The new file on the freed inode is made with
// chosen identities (the same on every file system), then tried on the real disk as well.
TEST_F(DocumentTest, AFileFoundOpenIsTheOneItsDocumentHasNotANewOneOnItsFreedInode)
{
    struct CExpect {
        bool found;        // a lookup by the name gives the document
        bool saveRefused;  // another document's save there without a question is refused
        bool copyRefused;  // the document's Save a Copy there is refused
    };
    COVFileIdentitySeam seam;
    CIdentitySeamReset reset;
    OVSetFileIdentitySeamForTest(&seam);
    // a.txt in a fresh folder, open as a document of its own list.
    const auto openFresh = [&](CDocumentList& list) {
        std::filesystem::remove_all(m_folder.Path(""));
        std::filesystem::create_directory(m_folder.Path(""));
        const std::shared_ptr<COVDocument> doc = OpenFile(m_folder.Write("a.txt", "alpha\n"));
        list.Add(doc);
        return doc;
    };
    const auto check = [&](CDocumentList& list, const std::shared_ptr<COVDocument>& doc, const std::string& opened,
                           CExpect expect) {
        EXPECT_EQ(list.FindByPath(opened), expect.found ? doc : nullptr) << opened;
        const std::shared_ptr<COVDocument> other = COVDocument::NewUntitled();
        CDocumentList::Shared().Add(doc);
        EXPECT_EQ(OVSilentSaveCheck(*other, opened) == EOVSilentSave::OtherDocumentsFile, expect.saveRefused);
        CDocumentList::Shared().Remove(doc->Id());
        std::string error;
        EXPECT_EQ(doc->SaveCopy(opened, 65001, false, 0, error), !expect.copyRefused) << error;
    };
    // The seam reports a.txt at the open as the disk has it, with this birth time.
    const auto chooseOpened = [&](std::optional<int64_t> birthNs) {
        return [&, birthNs](const std::string& file) {
            std::optional<COVFileIdentity> real = OVFileIdentityOf(file);
            ASSERT_TRUE(real);
            real->birthNs = birthNs;
            seam.chosen[file] = *real;
        };
    };
    // The document's file deleted; a new file elsewhere (of another size) reported on its
    // inode with this birth time.
    const auto newFileOnItsInode = [&](std::optional<int64_t> birthNs) {
        return [&, birthNs](const std::string& file, const COVFileIdentity& kept) {
            std::filesystem::remove(file);
            seam.chosen.erase(file);
            const std::string taker = m_folder.Write("taker.txt", "new\n");
            std::optional<COVFileIdentity> real = OVFileIdentityOf(taker);
            EXPECT_TRUE(real);
            COVFileIdentity chosen = real.value_or(COVFileIdentity {});
            chosen.device = kept.device;
            chosen.inode = kept.inode;
            chosen.birthNs = birthNs;
            seam.chosen[taker] = chosen;
            return taker;
        };
    };
    struct CCase {
        const char* name;
        // Chooses identities before the open (none: all read from disk).
        std::function<void(const std::string& file)> before;
        // Changes the files after the open; the path to open then.
        std::function<std::string(const std::string& file, const COVFileIdentity& kept)> change;
        CExpect expect;
        // Identities are read from the disk without birth times (a file system or kernel that
        // gives none), from the open on.
        bool noBirthTimes = false;
    };
    const std::vector<CCase> cases = {
        {"renamed", nullptr, [&](const std::string& file, const COVFileIdentity&) {
             std::filesystem::rename(file, m_folder.Path("renamed.txt"));
             return m_folder.Path("renamed.txt");
         }, {true, true, true}},
        {"hard linked, the name kept", nullptr, [&](const std::string& file, const COVFileIdentity&) {
             EXPECT_EQ(::link(file.c_str(), m_folder.Path("linked.txt").c_str()), 0);
             return m_folder.Path("linked.txt");
         }, {true, true, true}},
        {"hard linked, then the first name deleted", nullptr, [&](const std::string& file, const COVFileIdentity&) {
             EXPECT_EQ(::link(file.c_str(), m_folder.Path("linked.txt").c_str()), 0);
             std::filesystem::remove(file);
             return m_folder.Path("linked.txt");
         }, {true, true, true}},
        // Without birth times: the document's file renamed, a new file (of another size) made
        // at its old path. The renamed file keeps the size and time the document kept, so it
        // is the document's; the new file at its path is the document's by its path. A save
        // of another document at either is refused, and so is a copy.
        {"renamed, a new file made at its old path, no birth times, the renamed one opened", nullptr,
         [&](const std::string& file, const COVFileIdentity&) {
             std::filesystem::rename(file, m_folder.Path("renamed.txt"));
             m_folder.Write("a.txt", "a new file\n");
             return m_folder.Path("renamed.txt");
         }, {true, true, true}, true},
        {"renamed, a new file made at its old path, no birth times, the old path opened", nullptr,
         [&](const std::string& file, const COVFileIdentity&) {
             std::filesystem::rename(file, m_folder.Path("renamed.txt"));
             m_folder.Write("a.txt", "a new file\n");
             return file;
         }, {true, true, true}, true},
        {"a symbolic link to it", nullptr, [&](const std::string& file, const COVFileIdentity&) {
             EXPECT_EQ(::symlink(file.c_str(), m_folder.Path("soft.txt").c_str()), 0);
             return m_folder.Path("soft.txt");
         }, {true, true, true}},
        // The same inode number on another device is another file.
        {"its inode on another device", nullptr, [&](const std::string&, const COVFileIdentity& kept) {
             const std::string elsewhere = m_folder.Write("elsewhere.txt", "alpha\n");
             std::optional<COVFileIdentity> real = OVFileIdentityOf(elsewhere);
             EXPECT_TRUE(real);
             COVFileIdentity chosen = real.value_or(COVFileIdentity {});
             chosen.device = kept.device + 1;
             chosen.inode = kept.inode;
             chosen.birthNs = kept.birthNs;
             chosen.size = kept.size;
             chosen.modifiedNs = kept.modifiedNs;
             seam.chosen[elsewhere] = chosen;
             return elsewhere;
         }, {false, false, false}},
        {"deleted and made again at its path", nullptr, [&](const std::string& file, const COVFileIdentity&) {
             std::filesystem::remove(file);
             m_folder.Write("a.txt", "made again\n");
             return file;
         }, {true, true, true}},
        // The file at the document's real path is its file, whatever inode it has now, while
        // the document's path leads there: one put there by a rename (as an atomic save of
        // another program) and reached through a link brings up the document.
        {"replaced at its path by a file written beside it, opened through a link", nullptr,
         [&](const std::string& file, const COVFileIdentity&) {
             const std::string beside = m_folder.Write("a.txt.new", "replaced\n");
             std::filesystem::rename(beside, file);
             EXPECT_EQ(::symlink(file.c_str(), m_folder.Path("soft.txt").c_str()), 0);
             return m_folder.Path("soft.txt");
         }, {true, true, true}},
        {"made again at its path on its inode, later born, opened through a link", chooseOpened(500),
         [&](const std::string& file, const COVFileIdentity& kept) {
             std::filesystem::remove(file);
             m_folder.Write("a.txt", "made again\n");
             EXPECT_EQ(::symlink(file.c_str(), m_folder.Path("soft.txt").c_str()), 0);
             seam.chosen[file] = seam.chosen[m_folder.Path("soft.txt")] = COVFileIdentity {kept.device, kept.inode, 900};
             return m_folder.Path("soft.txt");
         }, {true, true, true}},
        {"deleted, a new file elsewhere on its freed inode, later born", chooseOpened(500), newFileOnItsInode(900),
         {false, false, false}},
        // Without birth times, with the kept file gone from its path, the kept size and
        // modification time tell: a new file on the freed inode is another file (a copy over
        // it is still refused: a refusal loses nothing, a copy over the file read in place
        // would) ...
        {"deleted, a new file elsewhere on its freed inode, no birth times", chooseOpened(std::nullopt),
         newFileOnItsInode(std::nullopt), {false, false, true}},
        // ... unless it has the kept size and modification time (a copy keeping times): the
        // known limit, taken for the document's file.
        {"deleted, a new file elsewhere on its freed inode with the kept size and time, no birth times",
         chooseOpened(std::nullopt), [&](const std::string& file, const COVFileIdentity& kept) {
             const std::string taker = newFileOnItsInode(std::nullopt)(file, kept);
             seam.chosen[taker]->size = kept.size;
             seam.chosen[taker]->modifiedNs = kept.modifiedNs;
             return taker;
         }, {true, true, true}},
        {"deleted, a new file elsewhere on its freed inode, no birth times, another file at its path",
         chooseOpened(std::nullopt), [&](const std::string& file, const COVFileIdentity& kept) {
             const std::string taker = newFileOnItsInode(std::nullopt)(file, kept);
             m_folder.Write("a.txt", "another\n");
             seam.chosen[file] = COVFileIdentity {kept.device, kept.inode + 1, std::nullopt};
             return taker;
         }, {false, false, true}},
    };
    CStatxRefusedReset birthTimesBack;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ov::SetStatxRefusedForTest(c.noBirthTimes);
        seam.chosen.clear();
        std::filesystem::remove_all(m_folder.Path(""));
        std::filesystem::create_directory(m_folder.Path(""));
        const std::string file = m_folder.Path("a.txt");
        m_folder.Write("a.txt", "alpha\n");
        if (c.before)
            c.before(file);
        CDocumentList list;
        const std::shared_ptr<COVDocument> doc = OpenFile(file);
        list.Add(doc);
        ASSERT_TRUE(doc->Identity());
        const std::string opened = c.change(file, *doc->Identity());
        check(list, doc, opened, c.expect);
    }

    ov::SetStatxRefusedForTest(false);

    // The same on the real disk, an extra whose expectation follows what the file system gave:
    // a new file on the freed inode is a new document where both have birth times, the
    // document where not; a file system that gave no file the freed inode gives a new file
    // on another inode, a new document.
    seam.chosen.clear();
    CDocumentList list;
    const std::shared_ptr<COVDocument> doc = openFresh(list);
    ASSERT_TRUE(doc->Identity());
    const COVFileIdentity kept = *doc->Identity();
    const ov::test::CFreedInodeTry made = ov::test::TakeFreedInode(m_folder.Path(""), doc->Path(), "taker", "new\n");
    SCOPED_TRACE(made.words);
    RecordProperty("freed_inode", made.words);
    ASSERT_FALSE(made.path.empty());
    const std::optional<COVFileIdentity> now = OVFileIdentityOf(made.path);
    ASSERT_TRUE(now);
    const bool copyRefused = made.tookInode && OVMayBeSameFile(kept, *now);
    const bool found = copyRefused && now->size == kept.size && now->modifiedNs == kept.modifiedNs;
    check(list, doc, made.path, {found, found, copyRefused});
}

// A document opened through a link keeps the link's target as its real path. A file put at that
// path later (a replacing rename) is the document's only while the link still leads there: the
// document's own path is read once to tell. Retargeted, the file at its old target is another
// file (the document's save would write the new target).
TEST_F(DocumentTest, AFileReplacedAtTheOldTargetOfARetargetedLinkIsNotTheDocuments)
{
    struct CCase {
        const char* name;
        bool retarget;
        bool found;
    } cases[] = {
        {"the link kept", false, true},
        {"the link retargeted", true, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_folder.Path(""));
        std::filesystem::create_directories(m_folder.Path("x"));
        std::filesystem::create_directories(m_folder.Path("y"));
        const std::string target = m_folder.Write("x/a.txt", "alpha\n");
        m_folder.Write("y/a.txt", "other\n");
        const std::string link = m_folder.Path("link.txt");
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        CDocumentList list;
        const std::shared_ptr<COVDocument> doc = OpenFile(link);
        list.Add(doc);
        if (c.retarget) {
            std::filesystem::remove(link);
            ASSERT_EQ(::symlink(m_folder.Path("y/a.txt").c_str(), link.c_str()), 0);
        }
        std::filesystem::rename(m_folder.Write("x/a.txt.new", "replaced\n"), target);
        COVFileIdentitySeam seam;
        CIdentitySeamReset reset;
        OVSetFileIdentitySeamForTest(&seam);
        EXPECT_EQ(list.FindByPath(target), c.found ? doc : nullptr);
        EXPECT_EQ(seam.reads.load(), 2u);  // the file looked up, then the document's own path once
        OVSetFileIdentitySeamForTest(nullptr);
        doc->Close();
    }
}

// A lookup by path reads one identity, the looked-up path's, however many documents are open:
// a document's own path is read only when its kept device and inode are the file's and no
// agreeing birth times settle it.
TEST_F(DocumentTest, ALookupByPathReadsOneIdentityNotOnePerOpenDocument)
{
    COVFileIdentitySeam seam;
    CIdentitySeamReset reset;
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) {
        files.push_back(m_folder.Write("f" + std::to_string(i) + ".txt", "line\n"));
        seam.chosen[files.back()] = COVFileIdentity {1, uint64_t(100 + i), 1000 + i};
    }
    seam.chosen[m_folder.Path("elsewhere.txt")] = COVFileIdentity {1, 9999, 1};
    seam.chosen[m_folder.Path("missing.txt")] = std::nullopt;
    seam.chosen[m_folder.Path("hard.txt")] = COVFileIdentity {1, 107, 1007};
    seam.chosen[m_folder.Path("no-birth.txt")] = COVFileIdentity {1, 107, std::nullopt};
    seam.chosen[m_folder.Path("taker.txt")] = COVFileIdentity {1, 107, 5000};
    OVSetFileIdentitySeamForTest(&seam);
    CDocumentList list;
    std::vector<std::shared_ptr<COVDocument>> docs;
    for (const std::string& file : files) {
        docs.push_back(OpenFile(file));
        list.Add(docs.back());
    }
    struct CCase {
        const char* name;
        std::string path;
        int found;  // the index of the document found; -1 for none
        uint64_t reads;
    } cases[] = {
        {"another file", m_folder.Path("elsewhere.txt"), -1, 1},
        {"nothing there", m_folder.Path("missing.txt"), -1, 1},
        {"a document's path", files[20], 20, 1},
        {"another name of a document's file, birth times agree", m_folder.Path("hard.txt"), 7, 1},
        {"a document's inode without a birth time: its path read too", m_folder.Path("no-birth.txt"), 7, 2},
        {"a later file on a document's inode: the birth times settle it", m_folder.Path("taker.txt"), -1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        seam.reads = 0;
        EXPECT_EQ(list.FindByPath(c.path), c.found < 0 ? nullptr : docs[size_t(c.found)]);
        EXPECT_EQ(seam.reads.load(), c.reads);
    }
}

// The match of a kept identity without birth times (file systems that keep none): device and
// inode decide while the document's own path holds its file; once another file or nothing is
// there, its file left the path, and the file on its inode is it only with the kept size and
// modification time (a rename changes neither: a file renamed away with a new file made at
// its old path is still the document's; a file written later on the freed inode is not,
// unless it has the kept size and time: the known limit).
TEST_F(DocumentTest, AKeptIdentityWithoutBirthTimesYieldsToTheFileAtTheDocumentsPath)
{
    const auto id = [](uint64_t device, uint64_t inode, std::optional<int64_t> birthNs, int64_t modifiedNs = 100,
                       uint64_t size = 6) {
        COVFileIdentity identity {device, inode, birthNs};
        identity.modifiedNs = modifiedNs;
        identity.size = size;
        return identity;
    };
    const COVFileIdentity kept = id(1, 10, std::nullopt), born = id(1, 10, 500), bornLater = id(1, 10, 900);
    struct CCase {
        const char* name;
        COVFileIdentity kept, candidate;
        std::optional<COVFileIdentity> atOwnPath;
        bool same;
    } cases[] = {
        {"renamed, nothing at its path", kept, id(1, 10, std::nullopt), std::nullopt, true},
        {"hard linked, its path the same file", kept, id(1, 10, std::nullopt), id(1, 10, std::nullopt), true},
        {"renamed away, a new file made at its path", kept, id(1, 10, std::nullopt), id(1, 11, std::nullopt, 300), true},
        {"its path holds another file, a file written later on its inode", kept, id(1, 10, std::nullopt, 200),
         id(1, 11, std::nullopt), false},
        {"its path holds another file, a file of another size on its inode", kept, id(1, 10, std::nullopt, 100, 7),
         id(1, 11, std::nullopt), false},
        {"nothing at its path, a file written later on its inode", kept, id(1, 10, std::nullopt, 200), std::nullopt,
         false},
        {"nothing at its path, a file of another size on its inode", kept, id(1, 10, std::nullopt, 100, 7),
         std::nullopt, false},
        {"nothing at its path, a later file on its inode with the kept size and time (the known limit)", kept,
         id(1, 10, std::nullopt, 100, 6), std::nullopt, true},
        {"another inode", kept, id(1, 11, std::nullopt), std::nullopt, false},
        {"another device", kept, id(2, 10, std::nullopt), std::nullopt, false},
        {"birth times agree, its path another file", born, born, id(1, 11, 700), true},
        {"birth times differ", born, bornLater, std::nullopt, false},
        {"only one side has a birth time, nothing at its path", kept, born, std::nullopt, true},
        {"only one side has a birth time, its path another file, written later", kept, id(1, 10, 500, 200),
         id(1, 11, 700), false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVIsKeptFile(c.kept, c.candidate, c.atOwnPath), c.same);
    }
}

// The decision over a kept identity and a file read now, before anything else is read: the
// kept file at the kept real path is the document's; another file there is so only while the
// document's own path leads there, still to be read; device, inode and birth times settle the
// rest, and without birth times the document's own path is still to be read.
TEST_F(DocumentTest, AKeptRealPathOrAgreeingBirthTimesDecideWithoutAnotherRead)
{
    const auto id = [](uint64_t device, uint64_t inode, std::optional<int64_t> birthNs, std::string canonical) {
        COVFileIdentity identity {device, inode, birthNs};
        identity.canonical = std::move(canonical);
        return identity;
    };
    const COVFileIdentity kept = id(1, 10, 500, "/d/a.txt"), keptNoBirth = id(1, 10, std::nullopt, "/d/a.txt");
    struct CCase {
        const char* name;
        COVFileIdentity kept, candidate;
        EOVFileMatch match;
    } cases[] = {
        {"its real path, its file", kept, id(1, 10, 500, "/d/a.txt"), EOVFileMatch::Yes},
        {"its real path, its file, no birth times", keptNoBirth, id(1, 10, std::nullopt, "/d/a.txt"), EOVFileMatch::Yes},
        {"its real path holds another file now (replaced by a rename)", kept, id(1, 11, 900, "/d/a.txt"),
         EOVFileMatch::AskOwnPath},
        {"its real path on another device now", kept, id(2, 11, std::nullopt, "/d/a.txt"), EOVFileMatch::AskOwnPath},
        {"another name of its file, birth times agree", kept, id(1, 10, 500, "/d/hard.txt"), EOVFileMatch::Yes},
        {"a later file on its inode", kept, id(1, 10, 900, "/d/taker.txt"), EOVFileMatch::No},
        {"another inode elsewhere", kept, id(1, 11, 500, "/d/b.txt"), EOVFileMatch::No},
        {"the same inode on another device", kept, id(2, 10, 500, "/e/a.txt"), EOVFileMatch::No},
        {"its inode elsewhere without birth times", keptNoBirth, id(1, 10, std::nullopt, "/d/renamed.txt"),
         EOVFileMatch::AskOwnPath},
        {"a kept identity without a real path", id(1, 10, std::nullopt, ""), id(1, 11, std::nullopt, ""), EOVFileMatch::No},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVMatchKeptFile(c.kept, c.candidate), c.match);
    }
}

TEST_F(DocumentTest, OnlyAnEmptyUnchangedUntitledDocumentIsReused)
{
    CDocumentList list;
    auto empty = COVDocument::NewUntitled();
    list.Add(empty);
    EXPECT_EQ(list.EmptyUntitled(), empty);
    Type(*empty, u"x");
    EXPECT_EQ(list.EmptyUntitled(), nullptr);

    auto opened = OpenFile(m_folder.Write("empty.txt", ""));
    list.Add(opened);
    EXPECT_FALSE(opened->IsEmptyUntitled());
    EXPECT_EQ(list.EmptyUntitled(), nullptr);

    auto fresh = COVDocument::NewUntitled();
    list.Add(fresh);
    list.SetCurrent(opened->Id());
    EXPECT_EQ(list.EmptyUntitled(), nullptr) << "only the front document is reused";
    list.SetCurrent(fresh->Id());
    EXPECT_EQ(list.EmptyUntitled(), fresh);
    list.Remove(fresh->Id());
    EXPECT_EQ(list.Current(), opened);
}

TEST_F(DocumentTest, ADocumentLetGoUnshownUsesUpNoUntitledNumber)
{
    // The number a new untitled document takes, read from its name.
    auto numberOf = [](const COVDocument& doc) {
        const std::string name = doc.DisplayName();
        const size_t space = name.rfind(' ');
        return space == std::string::npos ? 1 : std::stoi(name.substr(space + 1));
    };
    const int first = numberOf(*COVDocument::NewUntitled());
    for (int dropped = 0; dropped < 3; ++dropped) {
        auto unshown = COVDocument::NewUnnumbered();
        EXPECT_EQ(unshown->DisplayName(), "Untitled");
    }
    EXPECT_EQ(numberOf(*COVDocument::NewUntitled()), first + 1) << "the documents let go took no number";

    auto shown = COVDocument::NewUnnumbered();
    shown->TakeUntitledNumber();
    EXPECT_EQ(shown->DisplayName(), "Untitled " + std::to_string(first + 2));
    shown->TakeUntitledNumber();
    EXPECT_EQ(shown->DisplayName(), "Untitled " + std::to_string(first + 2)) << "one number, taken once";
    EXPECT_EQ(numberOf(*COVDocument::NewUntitled()), first + 3);

    auto opened = OpenFile(m_folder.Write("named.txt", "x\n"));
    opened->TakeUntitledNumber();
    EXPECT_EQ(opened->DisplayName(), "named.txt") << "a document with a file takes none";
}

TEST_F(DocumentTest, ACopyOverTheDocumentsOwnFileIsRefusedUnderAnyName)
{
    // The option store's default: lines of disk-mode documents are read in place.
    const bool inPlace = g_bUseTempFileRead;
    g_bUseTempFileRead = true;
    for (bool diskMode : {false, true}) {
        SCOPED_TRACE(diskMode ? "lines read in place" : "lines in memory");
        OVSetOptionInt("TempFileSize", diskMode ? 1 : 1000);
        const std::string text(2 << 20, 'q');
        const std::string file = m_folder.Write("own.txt", "first line\n" + text + "\nlast\n");
        auto doc = OpenFile(file);
        ASSERT_EQ(doc->DiskMode(), diskMode);
        const std::string hard = m_folder.Path("hard.txt"), soft = m_folder.Path("soft.txt");
        std::filesystem::remove(hard);
        std::filesystem::remove(soft);
        ASSERT_EQ(::link(file.c_str(), hard.c_str()), 0);
        ASSERT_EQ(::symlink(file.c_str(), soft.c_str()), 0);
        Type(*doc, u"edit ");
        for (const std::string& target : {file, hard, soft, m_folder.Path("sub/../own.txt")}) {
            SCOPED_TRACE(target);
            std::string error;
            EXPECT_FALSE(doc->SaveCopy(target, 65001, false, 0, error));
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(CTestFolder::Read(file), "first line\n" + text + "\nlast\n");
        }
        std::string error;
        ASSERT_TRUE(doc->SaveCopy(m_folder.Path("copy.txt"), 65001, false, 0, error)) << error;
        EXPECT_EQ(CTestFolder::Read(m_folder.Path("copy.txt")), "edit first line\n" + text + "\nlast\n");
        EXPECT_TRUE(doc->IsEdited()) << "a copy leaves the document as it was";
        EXPECT_EQ(doc->Path(), file);
        EXPECT_FALSE(doc->SaveCopy("relative.txt", 65001, false, 0, error));
        doc->Close();
    }
    g_bUseTempFileRead = inPlace;
}

// Each refusal of a save reaches the user through Save, Save As or a copy as words that say
// why and what to do, never a bare code or an unspecified failure, and harms nothing: the
// files keep their bytes, the document stays modified and on its path.
TEST_F(DocumentTest, EachSaveRefusalSaysWhyAndWhatToDo)
{
    OVSetOptionInt("UseFileBased", 1);
    OVSetOptionInt("TempFileSize", 1);
    std::string big;
    while (big.size() < (1u << 20) + 100)
        big += "a line read in place " + std::to_string(big.size()) + "\n";
    enum class ESave { Save, SaveAs, SaveCopy };
    struct CCase {
        const char* name;
        bool large;                                   // a file-backed document
        std::function<void(COVDocument&)> setUp;      // the state that makes the save refuse
        ESave road;
        uint32_t codePage;                            // 0: the document's
        uint8_t newline;
        bool toOther;                                 // Save As / copy to another file
        std::vector<std::string> says;
    };
    const auto none = [](COVDocument&) {};
    const CCase cases[] = {
        {"Save of a file-backed document", true, none, ESave::Save, 0, 0, false,
         {"reads its text from this file", "cannot be saved over it", "File > Save As"}},
        {"Save As over its own file", true, none, ESave::SaveAs, 0, 0, false,
         {"reads its text from this file", "File > Save As"}},
        {"a file-backed copy with other line ends", true, none, ESave::SaveCopy, 0, 1, true,
         {"keeps the file's line ends", "Save As"}},
        {"code page 50225", false, none, ESave::SaveAs, 50225, 0, true,
         {"never written in this encoding", "Choose another encoding"}},
        {"a newline mode above 3", false, none, ESave::SaveAs, 0, 4, true,
         {"none of CR LF, CR and LF", "Choose one in File > Save As"}},
        {"a document still being read", false, [](COVDocument& d) { d.CoreDocument()->m_bReading = 1; },
         ESave::SaveAs, 0, 0, true, {"still being read", "again when it has been read"}},
        {"a save already running", false, [](COVDocument& d) { d.CoreDocument()->m_bSaving = true; }, ESave::Save,
         0, 0, false, {"being saved already"}},
        {"an open filter over its own file", false,
         [](COVDocument& d) { d.CoreDocument()->m_strOpenFilter = u"filter"; }, ESave::Save, 0, 0, false,
         {"open filter", "File > Save As"}},
        {"a portion whose file shrank", false,
         [](COVDocument& d) {
             d.CoreDocument()->m_nReadStart = 2;
             d.CoreDocument()->m_nReadEnd = 1000;
         },
         ESave::Save, 0, 0, false, {"shorter than the part", "File > Save As"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.large ? big : std::string("small\nfile\n");
        const std::string file = m_folder.Write("doc.txt", bytes);
        const std::string other = m_folder.Write("other.txt", "other\n");
        auto doc = OpenFile(file);
        ASSERT_EQ(doc->DiskMode(), c.large);
        Type(*doc, u"typed ");
        c.setUp(*doc);
        const uint32_t codePage = c.codePage ? c.codePage : doc->CodePage();
        const std::string target = c.toOther ? other : file;
        std::string error;
        bool saved = false;
        switch (c.road) {
        case ESave::Save:
            saved = doc->Save(error);
            break;
        case ESave::SaveAs:
            saved = doc->SaveAs(target, codePage, false, c.newline, error);
            break;
        case ESave::SaveCopy:
            saved = doc->SaveCopy(target, codePage, false, c.newline, error);
            break;
        }
        doc->CoreDocument()->m_bReading = 0;
        doc->CoreDocument()->m_bSaving = false;
        EXPECT_FALSE(saved);
        EXPECT_NE(error.find("could not be saved:"), std::string::npos) << error;
        for (const std::string& words : c.says)
            EXPECT_NE(error.find(words), std::string::npos) << error;
        EXPECT_NE(error.find("Nothing was written."), std::string::npos) << error;
        EXPECT_FALSE(HoldsBareCode(error)) << error;
        EXPECT_EQ(error.find(OVErrorCodeText(int32_t(ov::E_FAIL))), std::string::npos) << error;
        EXPECT_TRUE(CTestFolder::Read(file) == bytes);
        EXPECT_EQ(CTestFolder::Read(other), "other\n");
        EXPECT_TRUE(doc->IsEdited());
        EXPECT_EQ(doc->Path(), file);
        doc->Close();
    }
}

// The texts of the save driver's refusals: each its own, each says what to do, none a code.
TEST_F(DocumentTest, SaveRefusalTextsAreDistinctSentences)
{
    const ov::HRESULT statuses[] = {StatusSaveOverReadFile,     StatusSaveLineEndsOfFileBacked,
                                    StatusSaveWhileReading,     StatusSaveAlreadyRunning,
                                    StatusSaveCodePageNotWritable, StatusSaveUnknownLineEnds,
                                    StatusSaveOverFilteredFile, StatusSavePortionFileShrank,
                                    StatusSaveLinesOverOwnFile, StatusSaveWouldLoseText,
                                    StatusSaveSourceChanged};
    std::vector<std::string> seen;
    for (const ov::HRESULT status : statuses) {
        const std::string text = OVSaveFailureText(status);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("Nothing was written."), std::string::npos);
        EXPECT_FALSE(HoldsBareCode(text));
        EXPECT_EQ(text.find('%'), std::string::npos) << "every placeholder is filled";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0);
        seen.push_back(text);
        // The silent save's words (MCP) name the reason too, not a code.
        EXPECT_EQ(OVSilentSaveFailureWords(status).find("error"), std::string::npos);
    }
    // A save over a source changed on disk says what the save did (nothing) and that the
    // changes stay, not the open-again advice of other commands.
    EXPECT_NE(OVSaveFailureText(StatusSaveSourceChanged).find("changed on disk"), std::string::npos);
    EXPECT_NE(OVSaveFailureText(StatusSaveSourceChanged), OVErrorCodeText(StatusSaveSourceChanged));
    // Other statuses keep the words every failure gets.
    EXPECT_EQ(OVSaveFailureText(int32_t(ov::StatusFromErrno(EACCES))),
              OVErrorCodeText(int32_t(ov::StatusFromErrno(EACCES))));
}

// After Save refused a file-backed document, Save As to another file works, and a later Save
// goes to that file while the document still reads its lines from the first.
TEST_F(DocumentTest, AFileBackedDocumentSavedAsAnotherFileSavesThereAfterwards)
{
    OVSetOptionInt("UseFileBased", 1);
    OVSetOptionInt("TempFileSize", 1);
    std::string big;
    while (big.size() < (1u << 20) + 100)
        big += "a line read in place " + std::to_string(big.size()) + "\n";
    const std::string file = m_folder.Write("big.txt", big), moved = m_folder.Path("moved.txt");
    auto doc = OpenFile(file);
    ASSERT_TRUE(doc->DiskMode());
    Type(*doc, u"one ");
    std::string error;
    EXPECT_FALSE(doc->Save(error));
    EXPECT_TRUE(doc->IsEdited());
    ASSERT_TRUE(doc->SaveAs(moved, doc->CodePage(), false, 0, error)) << error;
    EXPECT_EQ(doc->Path(), moved);
    EXPECT_FALSE(doc->IsEdited());
    EXPECT_TRUE(CTestFolder::Read(moved) == "one " + big);
    Type(*doc, u"two ");
    EXPECT_TRUE(doc->IsEdited());
    ASSERT_TRUE(doc->Save(error)) << error;
    EXPECT_FALSE(doc->IsEdited());
    EXPECT_TRUE(CTestFolder::Read(moved) == "two one " + big);
    EXPECT_TRUE(CTestFolder::Read(file) == big) << "the file the lines are read from keeps its bytes";
    doc->Close();
}

// Save As and Save a Copy of a document read in place whose file another program cuts, grows,
// rewrites or replaces while the save reads its lines (the save's seam changes the file
// between two lines it writes): each fails in words that say the file changed on disk and
// that nothing was written, the target keeps its bytes (or is not made), and the document
// keeps its path, its edit and its modified state.
TEST_F(DocumentTest, ASaveWhoseSourceChangesWhileItReadsFailsInWordsAndHarmsNothing)
{
    struct COptions {
        COptions()
        {
            OVSetOptionInt("UseFileBased", 1);
            OVSetOptionInt("TempFileSize", 1);
        }
        ~COptions()
        {
            OVRemoveOption("UseFileBased");
            OVRemoveOption("TempFileSize");
        }
    } options;
    const ov::test::CTempFileReadOn inPlace;
    std::string big;
    while (big.size() < (1u << 20) + 100)
        big += "a line read in place " + std::to_string(big.size()) + "\n";
    std::vector<ov::test::CFileChange> changes(std::begin(ov::test::FileChanges), std::end(ov::test::FileChanges));
    changes.push_back({"grown", ov::test::EFileChange::Grown});
    const std::string other = "the other file\n";
    // The points of a save of the unchanged file (its runs of untouched lines go out a block
    // at a time): the change falls at the first, the middle and the last.
    int points = 0;
    {
        auto doc = OpenFile(m_folder.Write("counted.txt", big));
        ASSERT_TRUE(doc->CoreDocument()->ReadsLinesInPlace());
        Type(*doc, u"one ");
        ov::test::CChangeAtItem counted;
        std::string error;
        {
            const ov::test::CChangeAtReadPoints counting(counted);
            ASSERT_TRUE(doc->SaveAs(m_folder.Path("counted copy.txt"), doc->CodePage(), false, 0, error)) << error;
        }
        points = counted.items.load();
        doc->Close();
    }
    ASSERT_GT(points, 0);
    int n = 0;
    for (const bool copy : {false, true})
    for (const int at : {0, points / 2, points - 1})
    for (const ov::test::CFileChange& change : changes) {
        SCOPED_TRACE(std::string(copy ? "save a copy, " : "save as, ") + change.name + " at point " +
                     std::to_string(at));
        const std::string file = m_folder.Write("source" + std::to_string(n) + ".txt", big);
        const std::string target = m_folder.Write("target" + std::to_string(n++) + ".txt", other);
        auto doc = OpenFile(file);
        ASSERT_TRUE(doc->DiskMode());
        ASSERT_TRUE(doc->CoreDocument()->ReadsLinesInPlace());
        Type(*doc, u"one ");
        ov::test::CChangeAtItem atPoint {file, big, change.kind, at};
        std::string error;
        bool saved = false;
        {
            const ov::test::CChangeAtReadPoints changing(atPoint);
            saved = copy ? doc->SaveCopy(target, doc->CodePage(), false, 0, error)
                         : doc->SaveAs(target, doc->CodePage(), false, 0, error);
        }
        EXPECT_GT(atPoint.items.load(), at) << "the save did not reach the point";
        EXPECT_FALSE(saved);
        EXPECT_NE(error.find("could not be saved"), std::string::npos) << error;
        EXPECT_NE(error.find("changed on disk"), std::string::npos) << error;
        EXPECT_NE(error.find("Nothing was written."), std::string::npos) << error;
        EXPECT_FALSE(HoldsBareCode(error)) << error;
        EXPECT_EQ(CTestFolder::Read(target), other) << "the target keeps its bytes";
        EXPECT_EQ(doc->Path(), file);
        EXPECT_TRUE(doc->IsEdited());
        doc->Close();
    }
}

// Text the chosen encoding cannot hold is told in words before anything is written. Save As
// (over the document's own file or to another) asks, naming the encoding, the count and the
// first character's place: Cancel and "Save in Another Encoding" write nothing and keep the
// document's path, encoding and edits; Save Anyway writes a question mark for each. A copy
// asks nothing and is refused in words. With the character check's "prompt when not
// representable" option off, the save writes the default character without asking.
TEST_F(DocumentTest, TextTheEncodingCannotHoldIsToldBeforeAnythingIsWritten)
{
    const std::string original = "caf\xC3\xA9\n";
    const std::string file = m_folder.Write("doc.txt", original);
    const std::string other = m_folder.Path("other.txt");
    std::vector<COVAlert> asked;
    int answer = 2;
    OVSetAlertRunner([&](const COVAlert& alert) {
        asked.push_back(alert);
        return answer;
    });
    struct CCase {
        const char* name;
        bool copy;
        std::string target;
        uint32_t toPage;
        int answer;  // 0: no question
        const char* says;
        const char* detail;
    };
    const CCase cases[] = {
        {"Save As over its own file, cancelled", false, file, 1252, 2, "The document was not saved.",
         "Western European (Windows) cannot hold 2 characters, the first on line 1, column 1."},
        {"Save As to another file, another encoding", false, other, 1252, 7, "in another encoding",
         "Western European (Windows) cannot hold 2 characters, the first on line 1, column 1."},
        {"Save As in shift_jis, two characters", false, other, 932, 2, "The document was not saved.",
         "Japanese (Shift-JIS) cannot hold 3 characters, the first on line 1, column 2."},
    };
    auto doc = OpenFile(file);
    Type(*doc, u"\u4E2D\u00A2\u0101 ");
    const uint32_t codePage = doc->CodePage();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        answer = c.answer;
        std::string error;
        const bool saved = c.copy ? doc->SaveCopy(c.target, c.toPage, false, 0, error)
                                  : doc->SaveAs(c.target, c.toPage, false, 0, error);
        EXPECT_FALSE(saved);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(asked.size(), c.answer ? 1u : 0u);
        if (!asked.empty() && c.detail) {
            EXPECT_NE(asked[0].message.find("cannot be written in the chosen encoding"), std::string::npos)
                << asked[0].message;
            EXPECT_NE(asked[0].detail.find(c.detail), std::string::npos) << asked[0].detail;
            EXPECT_EQ(asked[0].yesLabel, "Save &Anyway");
            EXPECT_EQ(asked[0].noLabel, "Save in Another &Encoding\u2026");
            EXPECT_EQ(asked[0].buttons, 3u);
        }
        EXPECT_EQ(CTestFolder::Read(file), original);
        EXPECT_FALSE(std::filesystem::exists(other));
        EXPECT_TRUE(doc->IsEdited());
        EXPECT_EQ(doc->Path(), file);
        EXPECT_EQ(doc->CodePage(), codePage);
        EXPECT_FALSE(doc->CoreDocument()->m_bSaveRefusesLoss) << "the refusal lasts for the save only";
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
            entries += entry.path() != std::filesystem::path(file);
        EXPECT_EQ(entries, 0) << "no temporary file stays";
    }
    // A caller that refuses the loss itself (the agent's save) is not asked.
    asked.clear();
    std::string error;
    doc->CoreDocument()->m_bSaveRefusesLoss = true;
    EXPECT_FALSE(doc->SaveAs(other, 1252, false, 0, error));
    EXPECT_TRUE(doc->CoreDocument()->m_bSaveRefusesLoss) << "the caller's refusal stays";
    doc->CoreDocument()->m_bSaveRefusesLoss = false;
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(std::filesystem::exists(other));
    // A copy (the terminal's road) is written in the code page, each such character as "?",
    // and counted for the caller to tell; nothing asked.
    ASSERT_TRUE(doc->SaveCopy(other, 1252, false, 0, error)) << error;
    EXPECT_EQ(CTestFolder::Read(other), "?\xA2? caf\xE9\n");
    EXPECT_EQ(doc->CoreDocument()->m_nSaveLossyChars, 2u);
    EXPECT_TRUE(asked.empty());
    std::filesystem::remove(other);
    // The option off: the default character is written, nothing asked.
    CBasicDoc& core = *doc->CoreDocument();
    const CConfigCore* kept = core.m_pConfig;
    ASSERT_NE(kept, nullptr);
    CConfigCore quiet = *kept;
    quiet.m_CustomizeInfo.m_byteCharCheck &= uint8_t(~1u);
    core.m_pConfig = &quiet;
    ASSERT_TRUE(doc->SaveAs(other, 1252, false, 0, error)) << error;
    core.m_pConfig = kept;
    EXPECT_EQ(CTestFolder::Read(other), "?\xA2? caf\xE9\n");
    EXPECT_TRUE(asked.empty());
    // Save Anyway: written with the default character, the file the document's.
    Type(*doc, u"\u0101");
    answer = 6;
    ASSERT_TRUE(doc->SaveAs(file, 1252, false, 0, error)) << error;
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(CTestFolder::Read(file), "??\xA2? caf\xE9\n");
    EXPECT_FALSE(doc->IsEdited());
    EXPECT_EQ(doc->CodePage(), 1252u);
    OVSetAlertRunner(nullptr);
    doc->Close();
}

// UTF-8 cannot hold a surrogate without its other half (a UTF-16 file may hold one): Save As
// in UTF-8 asks as for any encoding that cannot hold a character, says what Save Anyway
// writes in its place (U+FFFD, not a question mark), and Cancel writes nothing.
TEST_F(DocumentTest, SaveAsUtf8OfALoneSurrogateAsksFirst)
{
    const std::string file = m_folder.Write("wide.txt", std::string("\xFF\xFE" "a\0\0\xD8" "b\0", 8));
    const std::string other = m_folder.Path("narrow.txt");
    std::vector<COVAlert> asked;
    int answer = 2;
    OVSetAlertRunner([&](const COVAlert& alert) {
        asked.push_back(alert);
        return answer;
    });
    auto doc = OpenFile(file);
    ASSERT_EQ(doc->CodePage(), 65537u);
    Type(*doc, u"c");
    std::string error;
    EXPECT_FALSE(doc->SaveAs(other, 65001, false, 0, error));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].detail.find("UTF-8 cannot hold one character, the first on line 1, column 3."),
              std::string::npos)
        << asked[0].detail;
    EXPECT_NE(asked[0].detail.find("Save Anyway writes \u201c\uFFFD\u201d for each of them."), std::string::npos)
        << asked[0].detail;
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_TRUE(doc->IsEdited());
    EXPECT_EQ(doc->CodePage(), 65537u);
    answer = 6;
    ASSERT_TRUE(doc->SaveAs(other, 65001, false, 0, error)) << error;
    EXPECT_EQ(CTestFolder::Read(other), "ca\xEF\xBF\xBD" "b");
    EXPECT_FALSE(doc->IsEdited());
    OVSetAlertRunner(nullptr);
    doc->Close();
}

// Binary keeps only the low byte of each character: Save As in Binary of a character above
// U+00FF asks, and says it writes the character's low byte (not a question mark); Save
// Anyway writes that byte. The copy's words say the same for each encoding.
TEST_F(DocumentTest, SaveAsBinarySaysItWritesTheLowByte)
{
    const std::string file = m_folder.Write("narrow.txt", "a\n");
    const std::string other = m_folder.Path("binary.bin");
    std::vector<COVAlert> asked;
    OVSetAlertRunner([&](const COVAlert& alert) {
        asked.push_back(alert);
        return 6;
    });
    auto doc = OpenFile(file);
    Type(*doc, u"\u4E2D");
    std::string error;
    ASSERT_TRUE(doc->SaveAs(other, 65539, false, 0, error)) << error;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].detail.find("Save Anyway writes the low byte of each of them."), std::string::npos)
        << asked[0].detail;
    EXPECT_EQ(CTestFolder::Read(other).substr(0, 2), "\x2D" "a");
    OVSetAlertRunner(nullptr);
    doc->Close();

    struct CCase {
        uint32_t codePage;
        const char* saveAnyway;
        const char* copy;
    };
    const CCase cases[] = {
        {1252, "Save Anyway writes a question mark for each of them.", "with 2 characters as \u201c?\u201d"},
        {65001, "Save Anyway writes \u201c\uFFFD\u201d for each of them.", "with 2 characters as \u201c\uFFFD\u201d"},
        {65539, "Save Anyway writes the low byte of each of them.", "with 2 characters as their low byte"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(OVSaveAnywayWrites(c.codePage), c.saveAnyway);
        EXPECT_EQ(OVCopyLostCharacters(c.codePage, "2 characters"), c.copy);
    }
}

namespace {

// Opens of files for writing, counted (the rest of the calls are the system's).
std::atomic<int> g_nWriteOpens {0};

int CountedOpen(const char* path, int flags, mode_t mode)
{
    ++g_nWriteOpens;
    return ov::DefaultWriteFileCalls().pfnOpen(path, flags, mode);
}

}  // namespace

// The question about text an encoding cannot hold comes before anything is written (the
// count is a pass that writes nothing), is the one question of the save (it also answers for
// bytes the file held that did not read as text), and its answer counts only for the document
// asked about: changed meanwhile, the save asks again; closed meanwhile, nothing is written;
// while it is up, other saves of the document are refused in words.
TEST_F(DocumentTest, TheLossQuestionIsAskedOnceBeforeAnyWriteAndItsAnswerHoldsOnlyForTheTextAsked)
{
    const std::string original = "caf\xC3\xA9 \xE2\x82\xAC\n";
    const std::string file = m_folder.Write("doc.txt", original);
    ov::CWriteFileCalls counted = ov::DefaultWriteFileCalls();
    counted.pfnOpen = &CountedOpen;
    const ov::CScopedWriteFileCalls calls(counted);
    auto doc = OpenFile(file);
    // As a read of bytes the encoding could not read leaves it.
    doc->CoreDocument()->m_bInvalidFound = 1;
    Type(*doc, u"\u4E2D");
    std::vector<COVAlert> asked;
    std::function<int()> answer;
    int opensAtQuestion = -1;
    std::string refusedMeanwhile;
    OVSetAlertRunner([&](const COVAlert& alert) {
        asked.push_back(alert);
        opensAtQuestion = g_nWriteOpens.load();
        std::string error;
        EXPECT_FALSE(doc->Save(error));
        refusedMeanwhile = error;
        return answer();
    });
    struct CCase {
        const char* name;
        std::function<int()> answer;
        size_t questions;
        bool saved;
        const char* says;
    };
    int round = 0;
    const CCase cases[] = {
        {"cancelled", [] { return 2; }, 1, false, "The document was not saved."},
        {"changed under the question, then cancelled",
         [&] {
             if (round++ == 0)
                 Type(*doc, u"\u0101\n");
             return round == 1 ? 6 : 2;
         },
         2, false, "The document was not saved."},
        {"Save Anyway answers both", [] { return 6; }, 1, true, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        g_nWriteOpens = 0;
        opensAtQuestion = -1;
        answer = c.answer;
        std::string error;
        EXPECT_EQ(doc->SaveAs(file, 1252, false, 0, error), c.saved) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        ASSERT_EQ(asked.size(), c.questions);
        EXPECT_EQ(opensAtQuestion, 0) << "nothing was opened for writing before the question";
        EXPECT_NE(refusedMeanwhile.find("waits for the answer to a question about its save"), std::string::npos)
            << refusedMeanwhile;
        EXPECT_NE(asked[0].message.find("cannot be written in the chosen encoding"), std::string::npos);
        EXPECT_NE(asked[0].detail.find("did not read as text"), std::string::npos) << asked[0].detail;
        if (!c.saved) {
            EXPECT_EQ(CTestFolder::Read(file), original);
            EXPECT_TRUE(doc->IsEdited());
        }
    }
    EXPECT_EQ(CTestFolder::Read(file), "?\n?caf\xE9 \x80\n");
    EXPECT_FALSE(doc->IsEdited());
    // Closed while the question is up: nothing written, told in words.
    Type(*doc, u"\u4E2D");
    answer = [&] {
        doc->Close();
        return 6;
    };
    asked.clear();
    std::string error;
    EXPECT_FALSE(doc->SaveAs(file, 1252, false, 0, error));
    EXPECT_NE(error.find("closed"), std::string::npos) << error;
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(CTestFolder::Read(file), "?\n?caf\xE9 \x80\n");
    OVSetAlertRunner(nullptr);
}

TEST_F(DocumentTest, SaveAsUtf16AndReopenGivesTheSameText)
{
    const std::string source = "caf\xC3\xA9 \xF0\x9F\x98\x80\r\nsecond\r\n";
    auto doc = OpenFile(m_folder.Write("in.txt", source));
    Type(*doc, u"new ");
    std::string error;
    const std::string out = m_folder.Path("out16.txt");
    ASSERT_TRUE(doc->SaveAs(out, 65537, true, 0, error)) << error;
    EXPECT_FALSE(doc->IsEdited());
    EXPECT_EQ(doc->Path(), out);
    EXPECT_EQ(doc->DisplayName(), "out16.txt");
    const std::u16string expected = u"new caf\u00E9 \U0001F600\r\nsecond\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : expected)
        bytes += {char(unit & 0xFF), char(unit >> 8)};
    EXPECT_EQ(CTestFolder::Read(out), bytes);
    auto again = OpenFile(out);
    EXPECT_EQ(again->CodePage(), 65537u);
    EXPECT_TRUE(again->Signature());
    EXPECT_EQ(again->CoreDocument()->GetText(), doc->CoreDocument()->GetText());
}

TEST_F(DocumentTest, SavingAnUntitledDocumentNeedsAName)
{
    auto doc = COVDocument::NewUntitled();
    Type(*doc, u"x");
    std::string error;
    EXPECT_FALSE(doc->Save(error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(doc->IsEdited());
}

TEST_F(DocumentTest, UntitleForgetsAndDeletesTheFileButKeepsTheText)
{
    const std::string file = m_folder.Write("gone.txt", "keep me\n");
    auto doc = OpenFile(file);
    doc->Untitle();
    EXPECT_TRUE(doc->Path().empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(doc->IsEdited());
    EXPECT_EQ(doc->CoreDocument()->GetLineText(0), u"keep me");
}

TEST_F(DocumentTest, CoreWorkRunsInOrderAndIsSkippedAfterClose)
{
    auto doc = COVDocument::NewUntitled();
    std::vector<int> order;
    std::atomic<int> ran {0};
    int completions = 0;
    for (int i = 0; i < 3; ++i)
        doc->CoreOwner()->RunCoreWork([&, i](CDocumentRecord&) { order.push_back(i), ++ran; },
                                      [&](bool didRun) { completions += didRun; });
    ASSERT_TRUE(m_loop.RunUntil([&] { return completions == 3; }));
    EXPECT_EQ(order, (std::vector<int> {0, 1, 2}));

    std::weak_ptr<CDocumentRecord> core = doc->CoreOwner();
    bool skipped = false;
    doc->Close();
    doc->CoreOwner()->RunCoreWork([&](CDocumentRecord&) { ++ran; }, [&](bool didRun) { skipped = !didRun; });
    doc.reset();
    ASSERT_TRUE(m_loop.RunUntil([&] { return skipped; }));
    EXPECT_EQ(ran, 3);
    ASSERT_TRUE(m_loop.RunUntil([&] { return core.expired(); })) << "the last holder frees the bundle";
}

// The queue is drained by a worker of the core's pool; when the pool can start no worker a
// thread of the queue's own drains it, and when no thread can be made at all the caller
// drains it before RunCoreWork returns. Every road runs every work once, in order, work
// queued while one runs included (after the work queued before it: on the caller's road the
// queue is empty again before the next call), each completion on the main loop after its work.
TEST_F(DocumentTest, CoreWorkRunsInOrderOnEveryRoadItsDrainCanStartBy)
{
    struct CCase {
        int refused;
        bool onCaller;
    } cases[] = {{0, false}, {1, false}, {2, true}, {0, false}};
    const CStartRefusedReset reset;
    const std::thread::id main = std::this_thread::get_id();
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.refused);
        OVSetCoreWorkStartRefusedForTest(c.refused);
        auto doc = COVDocument::NewUntitled();
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::thread::id> workThreads;
        std::vector<int> completed;
        bool completionsOnMain = true;
        const std::shared_ptr<CDocumentRecord> record = doc->CoreOwner();
        // On a thread's road the first work waits until all three are queued: work 1 queues its
        // own while it runs, and a drain quicker than the test's queuing (a warm worker) would
        // otherwise run it before work 2, queued after it. Let go however the case ends.
        const auto queued3 = std::make_shared<CHeldWork>();
        const CReleaseHeld release {queued3};
        const auto work = [&](int i) {
            return [&, i, queued3](CDocumentRecord& core) {
                if (i == 0 && !c.onCaller) {
                    EXPECT_TRUE(queued3->release.Wait()) << "the case queued all three";
                }
                std::lock_guard lock(mutex);
                order.push_back(i);
                workThreads.push_back(std::this_thread::get_id());
                if (i == 1)  // queued while the queue runs: it runs after the others, on the same drain
                    core.RunCoreWork(
                        [&](CDocumentRecord&) {
                            std::lock_guard inner(mutex);
                            order.push_back(3);
                            workThreads.push_back(std::this_thread::get_id());
                        },
                        [&](bool ran) {
                            completionsOnMain = completionsOnMain && std::this_thread::get_id() == main;
                            completed.push_back(ran ? 3 : -3);
                        });
            };
        };
        for (int i = 0; i < 3; ++i)
            record->RunCoreWork(work(i), [&, i](bool ran) {
                completionsOnMain = completionsOnMain && std::this_thread::get_id() == main;
                std::lock_guard lock(mutex);
                // A completion follows its own work.
                completed.push_back(ran && order.size() > size_t(i) ? i : -1 - i);
            });
        queued3->release.Open();
        const std::vector<int> queued = c.onCaller ? std::vector<int> {0, 1, 3, 2} : std::vector<int> {0, 1, 2, 3};
        if (c.onCaller) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(order, queued) << "drained before RunCoreWork returned";
        }
        ASSERT_TRUE(m_loop.RunUntil([&] { return completed.size() == 4; }));
        EXPECT_EQ(order, queued);
        EXPECT_EQ(completed, queued);
        EXPECT_TRUE(completionsOnMain);
        ASSERT_EQ(workThreads.size(), 4u);
        for (const std::thread::id& id : workThreads)
            EXPECT_EQ(id == main, c.onCaller);
        doc->Close();
    }
}

// Work still running at the process's end is told to stop, and the end waits for its drain
// (the record let go): on the pool's worker and on a thread of the queue's own the wait
// answers false while the work is held, true once it ended; the caller's own drain has
// ended before RunCoreWork returns.
TEST_F(DocumentTest, TheEndOfTheProcessStopsRunningCoreWorkAndWaitsForItsDrain)
{
    const CStartRefusedReset reset;
    for (const int refused : {0, 1, 2}) {
        SCOPED_TRACE(refused);
        OVSetCoreWorkStartRefusedForTest(refused);
        auto doc = COVDocument::NewUntitled();
        const std::shared_ptr<CDocumentRecord> record = doc->CoreOwner();
        auto hold = std::make_shared<CHeldWork>();
        bool completed = false;
        record->RunCoreWork(
            [hold, refused](CDocumentRecord& core) {
                hold->entered.Open();
                if (refused < 2)
                    hold->release.Wait();
                hold->stopSeen = core.m_progress.m_bCancel.load();
            },
            [&](bool ran) { completed = ran; });
        const CReleaseHeld release {hold};
        ASSERT_TRUE(hold->entered.Wait());
        if (refused < 2) {
            EXPECT_FALSE(OVWaitForCoreWork(std::chrono::milliseconds(0))) << "the work is held";
            hold->release.Open();
            EXPECT_TRUE(OVWaitForCoreWork(std::chrono::minutes(1))) << "the drain ended";
            EXPECT_TRUE(hold->stopSeen) << "the running work was told to stop";
        } else {
            EXPECT_TRUE(OVWaitForCoreWork(std::chrono::milliseconds(0)));
            EXPECT_FALSE(hold->stopSeen);
        }
        ASSERT_TRUE(m_loop.RunUntil([&] { return completed; }));
        record->m_progress.m_bCancel = false;
        doc->Close();
    }
}

// The process's end in a child process: with a work held in its worker past the bound the
// process ends at once with its status (the relaunch step still runs; nothing at exit runs,
// which would destroy data the worker reads); with none running the end answers the status
// and the process exits normally.
// The process ends without the test's destructors, so the folders of the test's fixture (a
// fresh pair in the process the death test starts) are removed on the way out.
void EndTheProcessWithCoreWork(bool held, const std::vector<std::filesystem::path>& folders)
{
    std::atexit([] { std::fputs("data destroyed at exit\n", stderr); });
    auto doc = COVDocument::NewUntitled();
    auto hold = std::make_shared<CHeldWork>();
    if (held) {
        doc->CoreOwner()->RunCoreWork([hold](CDocumentRecord&) {
            hold->entered.Open();
            hold->release.Wait();
        }, {});
        hold->entered.Wait();
    }
    std::exit(OVEndOfProcessAfterCoreWork(7, std::chrono::milliseconds(0), [&folders] {
        std::fputs("then ran\n", stderr);
        std::error_code ec;
        for (const std::filesystem::path& folder : folders)
            std::filesystem::remove_all(folder, ec);
    }));
}

TEST_F(DocumentTest, TheProcessEndsAtOnceWhenCoreWorkOutlivesTheBoundAndNormallyOtherwise)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::filesystem::path> folders = {m_home.Root(), m_folder.Path("")};
    EXPECT_EXIT(EndTheProcessWithCoreWork(true, folders), testing::ExitedWithCode(7),
                testing::AllOf(testing::HasSubstr("then ran"), testing::Not(testing::HasSubstr("data destroyed"))));
    EXPECT_EXIT(EndTheProcessWithCoreWork(false, folders), testing::ExitedWithCode(7),
                testing::AllOf(testing::HasSubstr("then ran"), testing::HasSubstr("data destroyed")));
}

// Document work runs while every worker of the pool is busy with other long work (a new
// worker, or a thread of the queue's own, drains it); work that waits for parts it hands to
// the pool ends when the pool can start no more thread, or only a few (the parts left run on
// the work's own thread). Every part runs once.
TEST_F(DocumentTest, CoreWorkRunsWhileThePoolIsBusyAndItsPartsEndWhenNoThreadCanStart)
{
    // Pool items that hold their worker until the latch opens.
    struct CBlockers {
        ov::test::CLatch open;
        std::atomic<int> running {0}, ended {0};
    };
    auto* blockers = new CBlockers();  // the items touch it until they end
    const auto block = [](void* arg) {
        auto* b = static_cast<CBlockers*>(arg);
        ++b->running;
        b->open.Wait();
        ++b->ended;  // the item's last touch
    };
    int submitted = 0;
    // The blockers are let go however the test ends, and freed once every item has ended.
    struct COpenAtEnd {
        CBlockers* blockers;
        const int& submitted;
        ~COpenAtEnd()
        {
            blockers->open.Open();
            while (blockers->ended.load() < submitted)
                std::this_thread::yield();
            delete blockers;
        }
    } openAtEnd {blockers, submitted};
    {
        // Every worker there is takes a blocker; none more can start.
        const CStarterReset starter(&RefuseEveryStart);
        while (submitted < 4096 && ov::SubmitWork(block, blockers))
            ++submitted;
    }
    ASSERT_LT(submitted, 4096) << "the pool refused an item once its workers were busy";
    while (blockers->running.load() < submitted)
        std::this_thread::yield();
    for (const int starts : {0, 1, 3, 64}) {
        SCOPED_TRACE(starts);
        g_nStartsLeft = starts;
        const CStarterReset starter(&StartWhileAllowed);
        auto doc = COVDocument::NewUntitled();
        constexpr int kParts = 20000;
        std::vector<std::atomic<int>> calls(kParts);
        bool completed = false;
        doc->CoreOwner()->RunCoreWork(
            [&](CDocumentRecord&) { ParallelSortDetail::ParallelFor(kParts, 16, [&](int i) { ++calls[i]; }); },
            [&](bool ran) { completed = ran; });
        ASSERT_TRUE(m_loop.RunUntil([&] { return completed; })) << "the work ran before the pool's workers were free";
        EXPECT_FALSE(blockers->open.IsOpen());
        int once = 0;
        for (const std::atomic<int>& n : calls)
            once += n.load() == 1;
        EXPECT_EQ(once, kParts);
        doc->Close();
    }
}

// A document takes the configuration of its file's name before the read; a switch waits while
// work runs on the document, and the record that work reads lives until the work ends.
TEST_F(DocumentTest, TheConfigurationComesFromTheFileNameAndSwitchesOnlyWhenNothingReadsIt)
{
    struct CCase {
        const char* file;
        const char* config;
    } cases[] = {{"main.cpp", "C++"}, {"index.html", "HTML"}, {"Rakefile", "Ruby"}, {"notes.TXT", "Text"},
                 {"data.csv", "Text"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = OpenFile(m_folder.Write(c.file, "x\n"));
        EXPECT_EQ(doc->ConfigurationName(), c.config);
        EXPECT_EQ(doc->CoreDocument()->m_pConfig, doc->CoreOwner()->Configuration().get());
    }
    auto doc = COVDocument::NewUntitled();
    EXPECT_EQ(doc->ConfigurationName(), "Text") << "the default configuration";

    std::atomic<bool> release {false}, started {false};
    bool completed = false;
    std::weak_ptr<CConfigCore> old = doc->CoreOwner()->Configuration();
    doc->CoreOwner()->RunCoreWork(
        [&](CDocumentRecord&) {
            started = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&](bool) { completed = true; });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(doc->SetConfiguration(u"Ruby")) << "work runs on the document";
    EXPECT_EQ(doc->ConfigurationName(), "Text");
    release = true;
    ASSERT_TRUE(m_loop.RunUntil([&] { return completed && doc->CoreOwner()->CanSwitchConfiguration(); }));
    ASSERT_TRUE(doc->SetConfiguration(u"Ruby"));
    EXPECT_EQ(doc->ConfigurationName(), "Ruby");
    EXPECT_EQ(doc->CoreDocument()->m_pConfig->m_sName, u"Ruby");
    EXPECT_TRUE(old.expired()) << "the old record went with its last holder";
}

// A file above the background size reads on a worker; stopping it keeps a usable document,
// and closing it while reading never calls back into the closed document.
// An open takes the file's size (what chooses its read mode and its progress) from the one
// identity read that gives its device, inode and times, in the foreground and the background:
// the size the seam reports, not the one on disk.
TEST_F(DocumentTest, AnOpenTakesItsSizeFromTheIdentityRead)
{
    COVFileIdentitySeam seam;
    CIdentitySeamReset reset;
    const std::string file = m_folder.Write("a.txt", "alpha\n");
    std::optional<COVFileIdentity> real = OVFileIdentityOf(file);
    ASSERT_TRUE(real);
    real->size = 12345;
    seam.chosen[file] = *real;
    OVSetFileIdentitySeamForTest(&seam);
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "in the foreground");
        auto doc = COVDocument::NewUntitled();
        if (background) {
            bool finished = false, ok = false;
            doc->OpenInBackground(file, OVAutoDetectCodePage, [&](bool success, const std::string&) {
                finished = true;
                ok = success;
            });
            ASSERT_TRUE(m_loop.RunUntil([&] { return finished; }));
            EXPECT_TRUE(ok);
        } else {
            std::string error;
            EXPECT_TRUE(doc->Open(file, OVAutoDetectCodePage, error)) << error;
        }
        ASSERT_TRUE(doc->Identity());
        EXPECT_EQ(doc->Identity()->size, 12345u);
        EXPECT_EQ(doc->BytesTotal(), 12345u);
        doc->Close();
    }
}

TEST_F(DocumentTest, BackgroundReadStopsAndCloses)
{
    std::string big;
    for (int i = 0; i < 400000; ++i)
        big += "line " + std::to_string(i) + " of a file read in the background\n";
    const std::string file = m_folder.Write("big.txt", big);
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        auto doc = COVDocument::NewUntitled();
        bool finished = false, ok = false;
        doc->CoreDocument()->RequestStopReading();  // stops the read as soon as it starts
        doc->OpenInBackground(file, OVAutoDetectCodePage, [&](bool success, const std::string&) {
            finished = true;
            ok = success;
        });
        EXPECT_TRUE(doc->Reading());
        std::string error;
        EXPECT_FALSE(doc->Save(error));
        EXPECT_FALSE(doc->SaveCopy(m_folder.Path("c.txt"), 65001, false, 0, error));
        if (close) {
            std::weak_ptr<CDocumentRecord> core = doc->CoreOwner();
            doc->Close();
            doc.reset();
            ASSERT_TRUE(m_loop.RunUntil([&] { return core.expired(); }));
            EXPECT_FALSE(finished);
            continue;
        }
        ASSERT_TRUE(m_loop.RunUntil([&] { return finished; }));
        EXPECT_FALSE(doc->Reading());
        EXPECT_LT(doc->LineCount(), 400001);
        Type(*doc, u"typed ");
        const std::string out = m_folder.Path("stopped.txt");
        ASSERT_TRUE(doc->SaveAs(out, 65001, false, 0, error)) << error;
        EXPECT_EQ(CTestFolder::Read(out).substr(0, 12), "typed line 0");
        (void)ok;
    }
}

// A worker's question waits for the main loop, which answers it; once the document closed,
// a waiting question gets the default answer, so nothing waits for a main loop that is
// itself waiting for the document's work to end.
TEST_F(DocumentTest, WorkerQuestionsAreAnsweredOnTheMainLoopOrByDefaultAfterClose)
{
    std::vector<std::string> shown;
    OVSetAlertRunner([&](const COVAlert& alert) {
        EXPECT_TRUE(OVIsMainThread());
        shown.push_back(alert.message);
        return 6;
    });
    auto doc = COVDocument::NewUntitled();
    std::atomic<int> answer {0};
    bool completed = false;
    doc->CoreOwner()->RunCoreWork(
        [&](CDocumentRecord& core) { answer = core.Doc().GetPrompt()->MessageText(u"go on?", 4); },
        [&](bool) { completed = true; });
    ASSERT_TRUE(m_loop.RunUntil([&] { return completed; }));
    EXPECT_EQ(answer, 6);
    EXPECT_EQ(shown, (std::vector<std::string> {"go on?"}));

    completed = false;
    answer = 0;
    const size_t queued = m_loop.Queued();
    doc->CoreOwner()->RunCoreWork(
        [&](CDocumentRecord& core) { answer = core.Doc().GetPrompt()->MessageText(u"again?", 4); },
        [&](bool) { completed = true; });
    // The main loop does not run: the question, posted to it, waits until the close answers it.
    EXPECT_TRUE(PollUntil([&] { return m_loop.Queued() > queued; })) << "the question was posted to the main loop";
    EXPECT_EQ(answer, 0);
    doc->Close();
    PollUntil([&] { return answer != 0; });
    EXPECT_EQ(answer, 7) << "the default answer of a yes/no question";
    ASSERT_TRUE(m_loop.RunUntil([&] { return completed; }));
    EXPECT_EQ(shown.size(), 1u) << "the question of a closed document is not shown";
    OVSetAlertRunner(nullptr);
}

// The too-large-to-undo question: asked unless the option or the host setting says not to;
// a declined question answers false.
TEST_F(DocumentTest, NoUndoQuestionFollowsItsSettings)
{
    int asked = 0;
    OVSetAlertRunner([&](const COVAlert& alert) {
        ++asked;
        EXPECT_EQ(alert.buttons, 1u);
        return 2;
    });
    CAlertPrompt prompt;
    EXPECT_FALSE(prompt.ConfirmNoUndo(true));
    EXPECT_EQ(asked, 1);
    OVSetOptionInt("PromptNoUndo", 0);
    EXPECT_TRUE(prompt.ConfirmNoUndo(true));
    OVSetOptionInt("PromptNoUndo", 1);
    g_HostSettings.m_bDiscardLengthyUndo = true;
    EXPECT_TRUE(prompt.ConfirmNoUndo(true));
    g_HostSettings.m_bDiscardLengthyUndo = false;
    EXPECT_EQ(asked, 1);
    OVSetAlertRunner(nullptr);
}

// The notice of an edit the filter limit refused: the words of the refusal, OK (the default,
// which keeps the notice) and Do Not Show Again, which answers true (the document then turns
// the notice off). It counts as a failure told.
TEST(AlertPromptTest, TheFilterLimitNoticeSaysWhyAndMayBeTurnedOff)
{
    CAppTestHome home;
    std::vector<COVAlert> asked;
    int answer = 7;
    OVSetAlertRunner([&](const COVAlert& alert) {
        asked.push_back(alert);
        return answer;
    });
    CAlertPrompt prompt;
    EXPECT_FALSE(prompt.MultilineChangeInFilter());
    ASSERT_EQ(asked.size(), 1u);
    const COVAlert& notice = asked[0];
    EXPECT_EQ(notice.message, OVErrorCodeText(int32_t(0xA000008Au)));
    EXPECT_NE(notice.message.find("would add or remove lines while the filter hides lines"), std::string::npos);
    EXPECT_FALSE(HoldsBareCode(notice.message + " " + notice.detail)) << notice.message << " " << notice.detail;
    EXPECT_EQ(notice.buttons, 4u);
    EXPECT_EQ(notice.noLabel, "OK");
    EXPECT_EQ(notice.yesLabel, "Do &Not Show Again");
    EXPECT_EQ(OVAlertDefaultAnswer(notice.buttons), 7) << "OK is the default";
    answer = 6;
    EXPECT_TRUE(prompt.MultilineChangeInFilter());
    EXPECT_EQ(prompt.FailuresTold(), 2);
    OVSetAlertRunner(nullptr);
}

TEST(AlertPromptTest, ErrorCodesAndDefaultAnswers)
{
    CAppTestHome home;
    // Every failure in words: system errors (as numbers and as the statuses they became),
    // the core's own codes, and an unknown code with its number after the words.
    EXPECT_EQ(OVErrorCodeText(2), std::strerror(2));
    EXPECT_EQ(OVErrorCodeText(int32_t(0x80070005u)), std::strerror(EACCES));
    EXPECT_EQ(OVErrorCodeText(int32_t(0x80070002u)), std::strerror(ENOENT));
    EXPECT_EQ(OVErrorCodeText(int32_t(0x80004005u)), "The operation failed.");
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000035u)), "A line or the document would become too long.");
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000019u)),
              "The command cannot be used while the document is narrowed to some of its lines.");
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000039u)), "An incorrect number/IP address range format was detected.");
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000043u)), "The fuzzy pattern cannot be used.");
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000099u)), "The operation failed. (0xA0000099)");
    // An open refused because its filter's expression cannot search a line that long.
    const std::string filterRefused = OVErrorCodeText(int32_t(0xA00000F8u));
    EXPECT_NE(filterRefused.find("too long to be searched with the open filter"), std::string::npos) << filterRefused;
    EXPECT_NE(filterRefused.find("was not opened"), std::string::npos) << filterRefused;
    EXPECT_FALSE(HoldsBareCode(filterRefused)) << filterRefused;
    // A conversion stopped part-way with no undo says what stays.
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000060u)),
              "The conversion stopped part-way. The lines converted so far stay changed and cannot be undone; the "
              "rest were left as they were.");
    // A column command stopped part-way whose changed lines stay as one undo step says Undo
    // takes them back.
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA00000A7u)),
              "The command stopped part-way. The lines changed so far are kept as one step that Undo takes back; "
              "the rest were left as they were.");
    // A replacement the changed file stopped after part of it was made says that part stays
    // as one undo step that Undo takes back (the plain file-changed words say nothing was
    // changed).
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000061u)),
              "The file changed on disk after it was opened, so the replacement stopped part-way. The "
              "changes made before that point stay, kept as one undo step that Undo takes back; the rest "
              "were not made. Open the file again to go on.");
    // A padding or a transpose the mode cannot write without changing the cells says so.
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000062u)),
              "The table cannot be written in this mode without changing its cells. Nothing was changed.");
    // A find refused because an escape of its text gave U+0000 says so in words.
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000063u)), "The find text holds a character that cannot be used (U+0000).");
    // Cells over a line that could not be read are left as they were, and the user is told.
    EXPECT_EQ(OVErrorCodeText(int32_t(0xA0000070u)),
              "A line of the selected cells could not be read. Nothing was changed.");
    // A join of lines that stopped part-way says what stopped it and that the lines before
    // were joined; one that changed nothing says so as any failure does.
    struct CJoinText {
        uint32_t status;
        bool partly;
        const char* text;
    };
    const CJoinText joins[] = {
        {0x8007001Eu, true,
         "The file changed on disk after it was opened, so the join stopped. The lines before that point were "
         "joined; the rest were left as they were. Open the file again to go on."},
        {0x8007000Eu, true,
         "There was not enough memory, so the join stopped. The lines before that point were joined (Undo takes "
         "them apart again); the rest were left as they were."},
        {0x80004005u, true,
         "A line could not be read, so the join stopped. The lines before that point were joined (Undo takes "
         "them apart again); the rest were left as they were."},
        {0xA0000035u, true,
         "A joined line would have become too long, so the join stopped. The lines before that point were joined "
         "(Undo takes them apart again); the rest were left as they were."},
        {0x8007001Eu, false,
         "The file changed on disk after it was opened, so its text could not be read. Nothing was changed; open "
         "the file again to go on."},
        {0xA0000035u, false, "A line or the document would become too long."},
    };
    for (const CJoinText& j : joins)
        EXPECT_EQ(OVJoinStoppedText(int32_t(j.status), j.partly), j.text) << std::hex << j.status << j.partly;
    EXPECT_EQ(OVErrorPathText(int32_t(0x80070005u), "/x/f.txt"),
              "\u201c/x/f.txt\u201d: " + std::string(std::strerror(EACCES)));
    // The failures of long operations are told in words.
    for (const uint32_t status : {0x8007001Eu, 0x8007000Eu, 0x80070057u})
        EXPECT_EQ(OVErrorCodeText(int32_t(status)).find("Error "), std::string::npos) << status;
    const struct {
        uint32_t flags;
        int answer;
    } cases[] = {{0, 1}, {1, 2}, {3, 2}, {4, 7}, {5, 2}, {0x30 | 4, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(OVAlertDefaultAnswer(c.flags), c.answer) << c.flags;
    int shown = 0;
    OVSetAlertRunner([&](const COVAlert&) { return ++shown; });
    CAlertPrompt prompt;
    prompt.ShowErrorCode(0, 0, 0x30);
    prompt.ShowErrorCode(int32_t(0x80004004u), 0, 0x30);
    EXPECT_EQ(shown, 0) << "success and a cancel show nothing";
    prompt.ShowErrorCode(5, 0, 0x30);
    EXPECT_EQ(shown, 1);
    OVSetAlertRunner(nullptr);
}

TEST(PendingOpenTest, ACodePageIsTakenOnceForItsPath)
{
    OVSetCodePageForPaths(1251, {"/a", "", "/b"});
    EXPECT_EQ(OVTakeCodePageForPath("/a"), 1251u);
    EXPECT_EQ(OVTakeCodePageForPath("/a"), std::nullopt);
    EXPECT_EQ(OVTakeCodePageForPath(""), std::nullopt);
    OVSetCodePageForPaths(932, {"/b"});
    EXPECT_EQ(OVTakeCodePageForPath("/b"), 932u);
    EXPECT_FALSE(OVHasBytesPerLineForPath("/b"));
}

TEST(EncodingsTest, TitlesAndMenus)
{
    CAppTestHome home;
    EXPECT_EQ(OVEncodingTitle(65001), "UTF-8");
    EXPECT_EQ(OVEncodingTitle(12345), "");
    EXPECT_EQ(OVEncodingLongTitle(65537), "UTF-16LE");
    EXPECT_EQ(OVEncodingLongTitle(1252), "Western European (Windows) (1252, windows-1252)");
    for (uint32_t page : OVEncodingCodePages())
        EXPECT_TRUE(page != 65001 && page != 65537 && page != 65538) << page;
    const std::vector<COVEncodingItem> menu = OVEncodingMenu();
    ASSERT_GE(menu.size(), 5u);
    EXPECT_EQ(menu[0].codePage, OVAutoDetectCodePage);
    EXPECT_EQ(menu[1].codePage, 0u);
    EXPECT_EQ(menu[2].codePage, 65001u);
    EXPECT_EQ(OVShownEncodings(), OVDefaultShownEncodings());
    OVSetShownEncodings({1251});
    EXPECT_EQ(OVShownEncodings(), (std::set<uint32_t> {1251}));
    OVSetShownEncodings(OVDefaultShownEncodings());
    EXPECT_TRUE(OVOptionsDictionary().count("OVShownEncodings") == 0);
    for (uint32_t page : {65000u, 65001u, 65537u, 65538u, OVAutoDetectCodePage})
        EXPECT_FALSE(OVIsEncodingItemCodePage(page));
    EXPECT_TRUE(OVIsEncodingItemCodePage(1252));
}

// The save panel's encodings: the menu's code pages (no detection, no separator), the one
// proposed first (the toolkit's own panel starts from its first choice, whatever it is told):
// one the menu hides is put first, UTF-8 first for one the application does not know; the
// rest keep the menu's order.
TEST(EncodingsTest, TheSavePanelListsTheProposedEncodingFirst)
{
    CAppTestHome home;
    std::vector<uint32_t> menu;
    for (const COVEncodingItem& item : OVEncodingMenu())
        if (item.codePage != 0 && item.codePage != OVAutoDetectCodePage)
            menu.push_back(item.codePage);
    ASSERT_GE(menu.size(), 4u);
    const auto pages = [](uint32_t proposed) {
        std::vector<uint32_t> out;
        for (const COVEncodingItem& item : OVSavePanelEncodings(proposed)) {
            EXPECT_FALSE(item.title.empty()) << item.codePage;
            out.push_back(item.codePage);
        }
        return out;
    };
    ASSERT_EQ(std::count(menu.begin(), menu.end(), 1251u), 0) << "Windows-1251 is hidden by default";
    struct CRow {
        uint32_t proposed, first;
        bool added;  // not in the menu: put first
    };
    for (const CRow row : {CRow {1252, 1252, false}, CRow {932, 932, false}, CRow {65537, 65537, false},
                           CRow {65001, 65001, false}, CRow {1251, 1251, true}, CRow {0, 65001, false},
                           CRow {OVAutoDetectCodePage, 65001, false}, CRow {4242, 65001, false}}) {
        SCOPED_TRACE(row.proposed);
        const std::vector<uint32_t> got = pages(row.proposed);
        ASSERT_EQ(got.size(), menu.size() + (row.added ? 1 : 0));
        EXPECT_EQ(got.front(), row.first);
        std::vector<uint32_t> rest = menu;
        std::erase(rest, row.first);
        EXPECT_EQ(std::vector<uint32_t>(got.begin() + 1, got.end()), rest) << "the others in the menu's order";
    }
}

TEST(StatusTextTest, Fields)
{
    CAppTestHome home;
    EXPECT_EQ(OVFileSizeStatusText(1073741824, 10000000, 1.234), "1,073,741,824 bytes, 10,000,000 lines (1.23 s)");
    EXPECT_EQ(OVGroupedNumber(0), "0");
    EXPECT_EQ(OVGroupedNumber(-1234), "-1,234");
    COVStatusFields f;
    f.line = 12;
    f.column = 3;
    f.lines = 1500;
    f.codePage = 65537;
    f.signature = true;
    f.newline = 2;
    f.reading = true;
    f.readBytes = 50;
    f.totalBytes = 200;
    EXPECT_EQ(OVStatusFieldTexts(f), (std::vector<std::string> {"Ln 12, Col 3", "", "1,500 lines", "UTF-16LE with BOM",
                                                                "LF", "INS", "", "Reading 25%"}));
    // One line is one line, not "1 lines".
    f.lines = 1;
    EXPECT_EQ(OVStatusFieldTexts(f)[2], "1 line");
    EXPECT_EQ(OVFileSizeStatusText(5, 1, 0), "5 bytes, 1 line (0.00 s)");
    f.lines = 0;
    EXPECT_EQ(OVStatusFieldTexts(f)[2], "0 lines");
    // The pane's own position text, when it gives one, is the position field.
    f.position = "Ln 12, Col 17";
    EXPECT_EQ(OVStatusFieldTexts(f)[0], "Ln 12, Col 17");
    // A pane that was asked and could compute no position leaves the field empty, never
    // the units before the caret.
    f.position.clear();
    f.positionAsked = true;
    EXPECT_EQ(OVStatusFieldTexts(f)[0], "");
    // The pane's selected lines of all lines and its document's line ends replace the
    // plain line count and the line ends for new lines.
    f.selectedLines = "Lines: 2 of 1,500";
    f.lineEnds = "Mixed line ends";
    EXPECT_EQ(OVStatusFieldTexts(f)[2], "Lines: 2 of 1,500");
    EXPECT_EQ(OVStatusFieldTexts(f)[4], "Mixed line ends");
    // The selection field is the pane's selected characters field: its count of none and its
    // placeholder too.
    for (const char* pane : {"Characters: 0", "Characters: (click to compute)", ""}) {
        f.characters = pane;
        EXPECT_EQ(OVStatusFieldTexts(f)[1], pane);
    }
}

// Which of the window's and the pane's fields the item settings show, and in which order:
// chosen by their bits, in the settings' order, each once; items this window has no field
// for and numbers outside the items never among them.
TEST(StatusTextTest, TheFieldsShownFollowTheItemSettings)
{
    const auto bit = [](std::initializer_list<int> items) {
        uint32_t bits = 0;
        for (int item : items)
            bits |= 1u << item;
        return bits;
    };
    std::vector<int> ascending;
    for (int item = 0; item < 22; ++item)
        ascending.push_back(item);
    struct CCase {
        const char* name;
        uint32_t bits;
        std::vector<int> order;
        std::vector<int> shown;
    };
    const CCase cases[] = {
        {"the default items", 0x280A77, ascending, {2, 4, 6, 9, 11}},
        {"every bit", 0xFFFFFFFF, ascending, {2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 20}},
        {"the sum alone", bit({14}), ascending, {14}},
        {"in the settings' order", bit({3, 9, 13, 14, 20}), {0, 20, 14, 1, 9, 13, 3}, {20, 14, 9, 13, 3}},
        {"an item twice counts once", bit({10, 17}), {17, 10, 17, 10}, {17, 10}},
        {"items without a field here", bit({0, 1, 5, 15, 18, 19, 21}), ascending, {}},
        {"numbers outside the items", 0xFFFFFFFF, {-1, 22, 31, 40, 12}, {12}},
        {"a chosen item missing from the order", bit({3, 12}), {12}, {12}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVShownStatusItems(c.bits, c.order), c.shown);
    }
}

}  // namespace

namespace {

// Whether text is well-formed UTF-8 by the toolkit's own check.
bool IsValidUtf8(const std::string& text)
{
    return g_utf8_validate(text.data(), gssize(text.size()), nullptr);
}

TEST(DisplayText, NamesWhoseBytesAreNotUtf8BecomeValidUtf8AndValidOnesStay)
{
    const std::string Bad = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "notes.txt", "notes.txt"},
        {"valid UTF-8 of two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.txt",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.txt"},
        {"a Latin-1 byte", "caf\xE9.txt", "caf" + Bad + ".txt"},
        {"Latin-1 bytes side by side", "\xE9\xE8", Bad + Bad},
        {"a lone continuation byte", "a\x80" "b", "a" + Bad + "b"},
        {"an overlong slash, one mark a byte", "a\xC0\xAF" "b", "a" + Bad + Bad + "b"},
        {"an overlong three-byte form", "\xE0\x80\xAF", Bad + Bad + Bad},
        {"a surrogate", "\xED\xA0\x80", Bad + Bad + Bad},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Bad + Bad + Bad + Bad},
        {"a sequence cut at the end", "x\xE2\x82", "x" + Bad + Bad},
        {"a path with a bad middle part", "/home/u/caf\xE9/d\xC3\xA9j\xC3\xA0/n.txt",
         "/home/u/caf" + Bad + "/d\xC3\xA9j\xC3\xA0/n.txt"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVDisplayText(c.bytes), c.shown);
        EXPECT_TRUE(IsValidUtf8(OVDisplayText(c.bytes)));
    }
    EXPECT_EQ(OVDisplayName("/home/u/caf\xE9/na\xEFve.txt"), "na" + Bad + "ve.txt") << "the last part only";
    EXPECT_EQ(OVDisplayName("caf\xE9"), "caf" + Bad) << "a name without a folder";
}

// A file whose name is Latin-1 bytes: the document shows a valid UTF-8 name, keeps the raw
// path for the file, and its refusal words are valid UTF-8 too.
TEST_F(DocumentTest, AFileNamedInLatin1BytesShowsAValidNameAndKeepsItsBytes)
{
    const std::string path = m_folder.Write("caf\xE9.txt", "x\n");
    std::shared_ptr<COVDocument> doc = OpenFile(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Path(), path) << "opening and saving use the bytes";
    EXPECT_EQ(doc->DisplayName(), "caf\xEF\xBF\xBD.txt");
    EXPECT_EQ(doc->MacroTitle(), "caf\xEF\xBF\xBD.txt");

    Type(*doc, u"typed ");
    std::string error;
    ASSERT_TRUE(doc->Save(error)) << error;
    EXPECT_EQ(CTestFolder::Read(path), "typed x\n") << "saved under the raw name";
    EXPECT_FALSE(std::filesystem::exists(path.substr(0, path.rfind('/') + 1) + "caf\xEF\xBF\xBD.txt"))
        << "no file under the shown name";

    doc->SetGrepTitle(std::string("Find \xE9"));
    EXPECT_TRUE(IsValidUtf8(doc->MacroTitle()));

    const std::string folder = path.substr(0, path.rfind('/') + 1) + "d\xE9j\xE0";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string refusal = OVOpenRefusal(folder);
    EXPECT_TRUE(IsValidUtf8(refusal)) << refusal;
    EXPECT_NE(refusal.find("d\xEF\xBF\xBDj\xEF\xBF\xBD"), std::string::npos) << refusal;
    ::rmdir(folder.c_str());
}

// What is no regular file is refused in words with its path before any read, and the
// document stays untitled: a folder, a FIFO (whose open would wait for a writer), a device
// that never ends, a link to nothing (there, but its target is not), a loop of links, a
// name too long, a missing file.
TEST_F(DocumentTest, WhatIsNoRegularFileIsRefusedInWordsBeforeAnyRead)
{
    const std::string folder = m_folder.Path("folder"), fifo = m_folder.Path("fifo");
    const std::string dangling = m_folder.Path("dangling.txt"), loop = m_folder.Path("loop");
    const std::string longName = m_folder.Path(std::string(300, 'n')), missing = m_folder.Path("missing.txt");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(m_folder.Path("gone.txt").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    const auto said = [](const std::string& path, const std::string& why) {
        return "\u201c" + path + "\u201d cannot be opened. " + why;
    };
    // The decision the terminal command's words take too (the shared follow of a path).
    using ov::EPathReach;
    struct CCase {
        const char* name;
        std::string path, error;
        EPathReach reach;
    };
    const CCase cases[] = {
        {"folder", folder, said(folder, "It is a folder; only files open as documents."), EPathReach::There},
        {"fifo", fifo, said(fifo, "It is not a regular file."), EPathReach::There},
        {"device", "/dev/zero", said("/dev/zero", "It is not a regular file."), EPathReach::There},
        {"link to nothing", dangling, said(dangling, "It is a symbolic link to something that does not exist."),
         EPathReach::DanglingLink},
        {"loop of links", loop, said(loop, "Too many levels of symbolic links."), EPathReach::Unreachable},
        {"name too long", longName, said(longName, "File name too long."), EPathReach::Unreachable},
        {"missing", missing, said(missing, "No such file or directory."), EPathReach::Missing},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_FALSE(doc->Open(c.path, OVAutoDetectCodePage, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(OVOpenRefusal(c.path), c.error);
        EXPECT_EQ(ov::ReachPath(c.path.c_str()).state, c.reach);
        EXPECT_EQ(doc->CoreDocument()->GetText(), u"");
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("gone.txt")));
}

// A regular file whose size says 0 is read, not taken as empty (every Linux test root has
// these files of the process itself): one that gives bytes opens with them, one whose read
// fails is refused with the system's reason and nothing opened, and one that gives more
// than the bound is refused in words before more is read.
TEST_F(DocumentTest, AFileWhoseSizeSaysZeroIsReadAndAFailedReadIsToldWithItsReason)
{
    struct stat info {};
    ASSERT_EQ(::stat("/proc/self/status", &info), 0);
    ASSERT_TRUE(S_ISREG(info.st_mode) && info.st_size == 0) << "the system's file is not as this test expects";
    std::vector<COVAlert> told;
    OVSetAlertRunner([&](const COVAlert& alert) {
        told.push_back(alert);
        return 1;
    });
    struct CReset {
        ~CReset()
        {
            OVSetAlertRunner(nullptr);
            CMyFile::SetSizelessLimitForTest(0);
        }
    } reset;
    {
        const std::shared_ptr<COVDocument> doc = OpenFile("/proc/self/status");
        const std::u16string text = doc->CoreDocument()->GetText();
        EXPECT_EQ(text.rfind(u"Name:", 0), 0u) << U16ToUtf8(text.substr(0, 80));
        EXPECT_GT(doc->CoreDocument()->GetLineCount(), 5);
        EXPECT_FALSE(doc->IsEdited());
        EXPECT_TRUE(told.empty());
    }
    struct CCase {
        const char* name;
        const char* path;
        uint64_t bound;  // 0: the editor's own
        const char* words;
    };
    const CCase cases[] = {
        // Reading a process's memory from its first byte fails.
        {"a read that fails", "/proc/self/mem", 0, "Input/output error"},
        {"more than the bound", "/proc/self/status", 64, "gives more than 64 MiB when read"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        CMyFile::SetSizelessLimitForTest(c.bound);
        const std::shared_ptr<COVDocument> doc = COVDocument::NewUntitled();
        std::string error;
        EXPECT_FALSE(doc->Open(c.path, OVAutoDetectCodePage, error));
        std::string words = error;
        for (const COVAlert& alert : told)
            words += " " + alert.message + " " + alert.detail;
        EXPECT_NE(words.find(c.words), std::string::npos) << words;
        EXPECT_NE(words.find(c.path), std::string::npos) << words;
        EXPECT_FALSE(HoldsBareCode(words)) << words;
        EXPECT_EQ(doc->CoreDocument()->GetText(), u"");
        EXPECT_TRUE(doc->Path().empty());
    }
}

}  // namespace
