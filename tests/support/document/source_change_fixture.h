// What the tests of a file changed under its document share: the encodings a file read in
// place is written in, the bytes of a text in one of them, a file's bytes read back, and
// what the user can see of the document without reading lines from its file, and lines
// read through a temporary line file for a test's span.
#pragma once

#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/document/read/source_watch.h"
#include "core/document/workpool/work_pool.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_doc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ov::test {

struct CSourceEncoding {
    const char* name;
    uint32_t codePage;
};
inline constexpr CSourceEncoding SourceEncodings[] = {{"UTF-8", 65001}, {"UTF-16 LE", 65537}, {"1252", 1252}};

/// The text's bytes in the code page (1252 takes every unit as one byte: the texts hold
/// only letters that 1252 has at the same number).
inline std::string SourceBytes(uint32_t codePage, const std::u16string& text)
{
    if (codePage == 65001)
        return ToUtf8Bytes(text);
    if (codePage == 65537)
        return ToUtf16LeBytes(text);
    std::string bytes;
    for (const char16_t c : text)
        bytes += char(uint8_t(c));
    return bytes;
}

/// Another program writes `bytes` over the start of the file at `path` in place (the same
/// file, its size kept when `bytes` is as long) and moves its time of change one second on,
/// so that the change is told by the time even on a coarse clock.
inline void RewriteInPlace(const std::string& path, const std::string& bytes)
{
    struct stat before = {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::ofstream(path, std::ios::binary | std::ios::in) << bytes;
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

/// A test file whose time of change is put one second back at its making, as a real file
/// made before the open has: any later write moves it, even one in the same tick of a
/// coarse clock as the making.
class CAgedTestFile : public CTempTestFile {
public:
    explicit CAgedTestFile(const std::string& bytes) : CTempTestFile(bytes)
    {
        const std::string path(m_path.begin(), m_path.end());
        struct stat made = {};
        EXPECT_EQ(::stat(path.c_str(), &made), 0);
        timespec times[2] = {made.st_atim, made.st_mtim};
        times[1].tv_sec -= 1;
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

/// What another program does to a file after the open: cuts it (to half its size, inside a
/// line; to nothing; to its first page), writes other bytes of the same size over it (with
/// no line end, or with every line end where it was and other letters between them), or
/// puts another file in its place by a rename (the open file keeps its bytes). Not in the
/// table below: Grown appends a line, as a program writing a log does; CutAndWrittenLonger
/// cuts the file to nothing and writes a longer one of other bytes in its place (a program
/// that saves over the file it opened for writing).
enum class EFileChange { CutToHalf, CutToNothing, CutToOnePage, OtherBytes, OtherLetters, Renamed, Grown, CutAndWrittenLonger };

struct CFileChange {
    const char* name;
    EFileChange kind;
};
inline constexpr CFileChange FileChanges[] = {{"cut to half", EFileChange::CutToHalf},
                                              {"cut to nothing", EFileChange::CutToNothing},
                                              {"cut to one page", EFileChange::CutToOnePage},
                                              {"other bytes", EFileChange::OtherBytes},
                                              {"other letters between the line ends", EFileChange::OtherLetters},
                                              {"replaced by a rename", EFileChange::Renamed}};

/// The change done to the file at path, whose bytes were bytes (also from a worker thread:
/// a failed step fails the case).
inline void ChangeFile(const std::string& path, const std::string& bytes, EFileChange kind)
{
    const off_t page = off_t(::sysconf(_SC_PAGESIZE));
    switch (kind) {
    case EFileChange::CutToHalf: ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() / 2)), 0); break;
    case EFileChange::CutToNothing: ASSERT_EQ(::truncate(path.c_str(), 0), 0); break;
    case EFileChange::CutToOnePage: ASSERT_EQ(::truncate(path.c_str(), page), 0); break;
    case EFileChange::OtherBytes: RewriteInPlace(path, std::string(bytes.size(), 'Q')); break;
    case EFileChange::OtherLetters: {
        // Line feeds and the zero bytes of UTF-16 stay: the text reads as lines as before.
        std::string letters = bytes;
        for (char& byte : letters)
            if (byte != '\n' && byte != '\0')
                byte = 'Q';
        RewriteInPlace(path, letters);
        break;
    }
    case EFileChange::Grown: std::ofstream(path, std::ios::binary | std::ios::app) << "appended\n"; break;
    case EFileChange::CutAndWrittenLonger:
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(bytes.size() + size_t(page), 'Q');
        break;
    case EFileChange::Renamed: {
        const std::string other = path + ".new";
        std::ofstream(other, std::ios::binary) << std::string(bytes.size(), 'R');
        ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        break;
    }
    }
}

/// Changes the file once, as work item number `at` (0 the first) of the worker pool starts
/// (the work has begun: its checks at the start saw the file as opened); with no path, only
/// counts the items. Set while the pool is idle (`CItemHook`), it counts only the items of
/// the work that follows.
struct CChangeAtItem {
    std::string path;
    std::string bytes;
    EFileChange kind = EFileChange::CutToHalf;
    int at = 0;
    std::atomic<int> items{0};
    static void Hook(void* ctx)
    {
        auto* self = static_cast<CChangeAtItem*>(ctx);
        if (self->items.fetch_add(1) == self->at && !self->path.empty())
            ChangeFile(self->path, self->bytes, self->kind);
    }
};

/// The pool's item hook calls change while it lives (gone however the case ends), set once
/// the pool is idle: an item left from earlier work (a deferred free) is never counted, nor
/// changes the file beside the work under test, unawaited.
class CItemHook {
public:
    explicit CItemHook(CChangeAtItem& change)
    {
        while (!ov::WorkPoolIdle())
            std::this_thread::yield();
        ov::SetWorkItemHookForTest(&CChangeAtItem::Hook, &change);
    }
    ~CItemHook() { ov::SetWorkItemHookForTest(nullptr, nullptr); }
    CItemHook(const CItemHook&) = delete;
    CItemHook& operator=(const CItemHook&) = delete;
};

/// While it lives, `change` is called at every point of a command's work between the lines
/// it has read and those it reads next, not only as a work item starts on the pool: as a find
/// reads a line that is not held in memory (on the walking thread), as a load pass takes
/// a line of the file into memory (a copy, a move of columns, a rewrite's check) and at each
/// point of a walk on the calling thread (`SourceReadPoint`: the lines a save writes). Set once
/// the pool is idle (`CItemHook`); the find's own hook goes back however the test ends.
/// One at a time: the find's hook takes no context, so its change is held in one static
/// slot that a second live `CChangeMidWork` (of another document) would take over.
class CChangeMidWork {
public:
    CChangeMidWork(CDocCore& doc, CChangeAtItem& change)
        : m_doc(doc), m_pfnKeptLoadFails(doc.m_findTuning.m_pfnLoadFails), m_items(change)
    {
        s_pFindChange.store(&change);
        doc.m_findTuning.m_pfnLoadFails = &AtFindLoad;
        CSourceLoadPass::SetLoadHookForTest(&AtLoad, &change);
        SetSourceReadHookForTest(&AtLoad, &change);
    }
    ~CChangeMidWork()
    {
        SetSourceReadHookForTest(nullptr, nullptr);
        CSourceLoadPass::SetLoadHookForTest(nullptr, nullptr);
        m_doc.m_findTuning.m_pfnLoadFails = m_pfnKeptLoadFails;
        s_pFindChange.store(nullptr);
    }
    CChangeMidWork(const CChangeMidWork&) = delete;
    CChangeMidWork& operator=(const CChangeMidWork&) = delete;

private:
    static void AtLoad(void* ctx, int64_t) { CChangeAtItem::Hook(ctx); }
    /// The find's hook before a line's read: the change, and the read goes on.
    static bool AtFindLoad(int64_t)
    {
        if (CChangeAtItem* change = s_pFindChange.load())
            CChangeAtItem::Hook(change);
        return false;
    }
    /// The change of the find's hook, which takes no context (on any thread).
    static inline std::atomic<CChangeAtItem*> s_pFindChange{nullptr};

    CDocCore& m_doc;
    bool (*m_pfnKeptLoadFails)(int64_t);
    CItemHook m_items;
};

/// While it lives, `change` is called at each point between the reads of a walk on the
/// calling thread that no pool item, find hook or load pass meets (`SourceReadPoint`: the
/// lines or runs a save, a copy or a write of lines takes; the lines an agent's read hands
/// out), counting the points and changing the file once at point number `at`. Nothing else
/// of the test runs meanwhile on another thread, so the points of a walk are the same in
/// every run: the change falls at the same place each time. One at a time.
class CChangeAtReadPoints {
public:
    explicit CChangeAtReadPoints(CChangeAtItem& change) { SetSourceReadHookForTest(&AtPoint, &change); }
    ~CChangeAtReadPoints() { SetSourceReadHookForTest(nullptr, nullptr); }
    CChangeAtReadPoints(const CChangeAtReadPoints&) = delete;
    CChangeAtReadPoints& operator=(const CChangeAtReadPoints&) = delete;

private:
    static void AtPoint(void* ctx, int64_t) { CChangeAtItem::Hook(ctx); }
};

/// The bytes of the file at an ASCII path.
inline std::string FileBytesAt(const std::u16string& path)
{
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// What the user can see of the document without reading lines from its file: the line
/// records, the modified flag and what undo and redo offer.
struct CState {
    std::vector<uint64_t> records;
    size_t undo = 0;
    size_t redo = 0;
    bool modified = false;
    bool operator==(const CState&) const = default;
};

inline CState StateOf(CBasicDoc& doc)
{
    CState s;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        s.records.push_back(rec->GetStoredPos());
        s.records.push_back(uint64_t(rec->m_cbStored) << 16 | uint64_t(rec->m_byFlags) << 1 | (rec->m_pText ? 1 : 0));
    }
    s.undo = doc.m_UndoList.Size();
    s.redo = doc.m_RedoList.Size();
    s.modified = doc.m_bModified != 0;
    return s;
}

/// Has lines read through a temporary line file while it lives, and puts the setting back
/// however the test ends (an ASSERT that returns early too).
struct CTempFileReadOn {
    const bool keep = g_bUseTempFileRead;
    CTempFileReadOn() { g_bUseTempFileRead = true; }
    ~CTempFileReadOn() { g_bUseTempFileRead = keep; }
    CTempFileReadOn(const CTempFileReadOn&) = delete;
    CTempFileReadOn& operator=(const CTempFileReadOn&) = delete;
};

}  // namespace ov::test
