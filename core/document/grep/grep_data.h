#pragma once
// The records of one find-in-files or replace-in-files run: the run record CGrepData, the
// files the walk found, the file list's entries, the per-task records and the result lines.

#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/platform/folder_enum.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/status.h"
#include "core/search/multi/find_simple_item.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <list>
#include <new>
#include <set>
#include <string>
#include <vector>

class CFindReplacePair;
class IGrepOutputLines;
class CNumRange;
struct CGrepFileSeams;
struct CGrepRunSeams;
struct CGrepBulkSeams;
class CDocCore;
struct CRegex;

/// The run's heap: raises the core's out-of-memory escape instead of returning null, and
/// takes its lock on every allocation, so several tasks may add lines at once. It also
/// keeps a bounded number of the result-line blocks that arrays gave back, by size, for the
/// next arrays to take (under its own lock), so that blocks freed on worker threads do not
/// go back to the system and fault in again for the next file.
class CGrepHeap : public CMyHeap<char16_t, 4u, 16ul> {
public:
    /// Kinds of kept blocks: record blocks of 2^k records (5 <= k < 12), then text blocks
    /// of 2^k units (9 <= k < 16) as kind 12 + k; smaller blocks are never kept.
    static constexpr unsigned KeptKinds = 12 + 16;
    /// Blocks kept of one kind at most; further ones are freed.
    static constexpr uint32_t KeptMost = 32;

    /// A kept block of the kind, or null when none is kept.
    void* TakeKept(unsigned kind);
    /// Keeps a block of this heap of the kind for reuse; false when that kind's list is full
    /// (the caller frees the block).
    bool Keep(unsigned kind, void* block);
    /// Blocks kept now (live blocks of the heap that no array holds).
    uint64_t KeptBlocks();

private:
    /// Drops the lists when the heap they were kept for is gone (the lock is held).
    void Check();

    ov::CUnfairLock m_KeptLock;
    void* m_pKept[KeptKinds] = {};
    uint32_t m_nKept[KeptKinds] = {};
    void* m_hKeptFor = nullptr;
};

/// Tests: the blocks result-line arrays take fail as if memory ran out once this many more
/// have been taken (negative: none fails).
extern std::atomic<int64_t> g_nGrepBlocksBeforeFailureForTest;

/// The start of a file spec that holds a regular expression instead of name patterns:
/// "(?#<)", an expression comment (defined in grep_walk.cpp).
extern const char16_t c_szGrepFileRegexMark[6];

/// Files of at least this many bytes come first in the file list.
inline constexpr uint64_t GrepLargeFileBytes = 0x8000000;
/// One day in file-time units: the end of a date window is the last day given plus this.
inline constexpr uint64_t GrepOneDay = 864000000000ull;

/// Statuses a failure line of the walk shows.
inline constexpr ov::HRESULT StatusGrepIgnored = 0x20000005;           ///< left out by the ignore list
inline constexpr ov::HRESULT StatusGrepLinkOutside = 0x20000011;       ///< a link leads out of the searched folders
inline constexpr ov::HRESULT StatusGrepCannotOpen = static_cast<ov::HRESULT>(0xA0000021u);
inline constexpr ov::HRESULT StatusGrepTooManyFiles = static_cast<ov::HRESULT>(0xA0000030u);

/// Find-flag bits the walk reads of CGrepData::m_nRunFlags.
inline constexpr uint64_t GrepShowIgnored = 0x200;  ///< lines for what is left out and what cannot be read
inline constexpr uint64_t GrepRecursive = 0x400;    ///< ovFindRecursive: walk subfolders

/// One result line: a match (text of m_nLength units, not terminated) or a text line
/// (failure or separator, 0-terminated, no path).
struct CGrepResultLine {
    const char16_t* m_pszPath = nullptr;  ///< the file entry's path, not owned; null for text lines
    const char16_t* m_pszText = nullptr;  ///< in the array's heap; the shared empty text when empty
    uint64_t m_nLine = 0;                 ///< 0-based line in the file
    uint32_t m_nLength = 0;               ///< units, terminator excluded
    uint32_t m_nCodePage = 0;             ///< the file's code page when asked for, else 0
};

/// The records of an array's result lines: blocks of the run's heap, each holding a run of
/// records, walked in the order they were added. Records never move while the list lives.
class CGrepResultLineList {
public:
    /// A block of records: the next block, the records used and the records it holds; the
    /// records follow the header.
    struct CBlock {
        CBlock* m_pNext;
        uint32_t m_nUsed;
        uint32_t m_nRoom;
        CGrepResultLine* Lines() { return reinterpret_cast<CGrepResultLine*>(this + 1); }
        const CGrepResultLine* Lines() const { return reinterpret_cast<const CGrepResultLine*>(this + 1); }
    };

    class CIterator {
    public:
        using value_type = CGrepResultLine;
        using difference_type = std::ptrdiff_t;
        using reference = const CGrepResultLine&;
        using pointer = const CGrepResultLine*;
        using iterator_category = std::forward_iterator_tag;

        CIterator() = default;
        explicit CIterator(const CBlock* block) : m_pBlock(Skip(block)) {}
        reference operator*() const { return m_pBlock->Lines()[m_nAt]; }
        pointer operator->() const { return &m_pBlock->Lines()[m_nAt]; }
        CIterator& operator++()
        {
            if (++m_nAt >= m_pBlock->m_nUsed) {
                m_pBlock = Skip(m_pBlock->m_pNext);
                m_nAt = 0;
            }
            return *this;
        }
        CIterator operator++(int)
        {
            CIterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const CIterator& other) const { return m_pBlock == other.m_pBlock && m_nAt == other.m_nAt; }
        bool operator!=(const CIterator& other) const { return !(*this == other); }

    private:
        static const CBlock* Skip(const CBlock* block)
        {
            while (block && block->m_nUsed == 0)
                block = block->m_pNext;
            return block;
        }
        const CBlock* m_pBlock = nullptr;
        uint32_t m_nAt = 0;
    };

    CIterator begin() const { return CIterator(m_pFirst); }
    CIterator end() const { return CIterator(); }
    bool empty() const { return begin() == end(); }
    const CGrepResultLine& front() const { return *begin(); }
    /// The last record added (the list is not empty).
    const CGrepResultLine& back() const { return m_pLast->Lines()[m_pLast->m_nUsed - 1]; }

    CBlock* m_pFirst = nullptr;
    CBlock* m_pLast = nullptr;
};

/// Result lines in the order they were added, with their texts. The records and the texts
/// lie in blocks of the heap that the array takes and gives back whole (a few per thousand
/// lines), never one allocation a line. One thread at a time adds to one array; the blocks
/// an array holds when it is destroyed go with the heap.
class CGrepResultLineArray {
public:
    explicit CGrepResultLineArray(CGrepHeap* heap = nullptr) : m_pHeap(heap) {}
    CGrepResultLineArray(CGrepResultLineArray&& other) noexcept;
    CGrepResultLineArray(const CGrepResultLineArray&) = delete;
    CGrepResultLineArray& operator=(const CGrepResultLineArray&) = delete;
    CGrepResultLineArray& operator=(CGrepResultLineArray&&) = delete;

    /// Appends a line whose text is copied into the array's text blocks; with terminate, a
    /// 0 follows the copy. An empty text takes the shared empty text. Raises out of memory.
    void Add(const char16_t* path, const char16_t* text, uint32_t length, uint64_t line, uint32_t codePage,
             bool terminate);
    /// Room for n units of text in the heap, a block of its own that outlives the array's
    /// lines (n may be 0: null). Raises out of memory.
    char16_t* AllocUnits(size_t n);
    /// Room for n units of a line's text in the array's text blocks, given back with its
    /// lines (n may be 0: null). Raises out of memory; n of 2^62 units or more raises a bad
    /// size.
    char16_t* LineUnits(size_t n)
    {
        // Room in the text block being filled, here (a line a match); else the full road.
        if (m_pText && n != 0 && m_pText->m_nRoom - m_pText->m_nUsed >= n) {
            char16_t* room = m_pText->Units() + m_pText->m_nUsed;
            m_pText->m_nUsed += n;
            return room;
        }
        return NewLineUnits(n);
    }
    /// Appends a line whose text lies in room from LineUnits (null or empty: the shared empty
    /// text). Raises out of memory.
    CGrepResultLine& AddTaken(const char16_t* path, const char16_t* text, uint32_t length, uint64_t line,
                              uint32_t codePage);
    /// Moves every line of from to the end of this array; from is left empty. From an array
    /// of the same heap its blocks are linked and nothing can fail. From another heap the
    /// lines are copied first into blocks of this heap (each text with a 0 after it) and
    /// then linked: when memory runs out meanwhile, this array and from are as they were.
    void Splice(CGrepResultLineArray& from);
    /// Record and text blocks the array holds now.
    uint64_t BlockCount() const;
    /// Drops every line and gives its record and text blocks back to the heap.
    void Clear();
    /// The same as Clear: the texts of one file once they are written, so that a long run
    /// returns the memory of finished files early.
    void FreeTexts() { Clear(); }

    CGrepHeap* m_pHeap = nullptr;
    CGrepResultLineList m_Lines;
    uint64_t m_nCount = 0;

private:
    /// A block of text units: the next block, the units used and the units it holds; the
    /// units follow the header.
    struct CTextBlock {
        CTextBlock* m_pNext;
        size_t m_nUsed;
        size_t m_nRoom;
        bool m_bInside;  ///< lies in the array's first record block, freed with it
        char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
    };
    /// The next record: in the last record block when it has room, else NewRecord.
    CGrepResultLine& NextRecord()
    {
        if (CGrepResultLineList::CBlock* last = m_Lines.m_pLast; last && last->m_nUsed != last->m_nRoom) {
            CGrepResultLine* record = last->Lines() + last->m_nUsed;
            ::new (static_cast<void*>(record)) CGrepResultLine();
            ++last->m_nUsed;
            return *record;
        }
        return NewRecord();
    }
    /// The next record in a new record block.
    CGrepResultLine& NewRecord();
    /// LineUnits in full: sizes checked, a new text block when the last is full.
    char16_t* NewLineUnits(size_t n);
    /// A block of bytes of the kept kind (KeptKinds: a size never kept), a kept one first.
    void* TakeBlock(size_t bytes, unsigned kind);
    /// Keeps the block in the heap's list of its kind, or frees it when that list is full.
    void GiveBack(void* block, unsigned kind);

    /// The text block being filled first, then the others (full ones and texts of their own).
    CTextBlock* m_pText = nullptr;
    /// Records of the next record block and units of the next text block (both grow in
    /// powers of two after the first block, which is sized to the first need).
    uint32_t m_nNextRecords = 0;
    size_t m_nNextUnits = 0;
};

/// One file the walk found. Its path lives in the run's heap.
struct CGrepFoundFile {
    const char16_t* m_pszPath = nullptr;  ///< searched folder with its "/", the folders below, the name
    uint64_t m_nSize = 0;                 ///< bytes; never 0
    int32_t m_nRelPos = 0;                ///< index in m_pszPath of the first unit below the searched folder
    uint64_t m_nDevice = 0;               ///< device and serial number of the file (0 and 0: unknown)
    uint64_t m_nInode = 0;
};

/// One entry of the file list.
struct CGrepFileInfo {
    CGrepFileInfo(const CGrepFoundFile& found, CGrepHeap* heap, uint32_t codePage)
        : m_pszPath(found.m_pszPath), m_nSize(found.m_nSize), m_Results(heap), m_nRelPos(found.m_nRelPos),
          m_nCodePage(codePage), m_nDevice(found.m_nDevice), m_nInode(found.m_nInode)
    {
    }

    const char16_t* m_pszPath;     ///< the found file's path (the same text, not copied)
    uint64_t m_nSize;              ///< bytes (a replace run sets the new size after a rewrite)
    CGrepResultLineArray m_Results;  ///< the file's result and failure lines
    int32_t m_nRelPos;
    int32_t m_nFirstMatch = -1;    ///< keep-open replace: index of the first item found in the file
    uint32_t m_nCodePage;          ///< code page in bits 0-16, detection requests above them
    bool m_bBackedUp = false;      ///< a backup copy was made in this run
    std::atomic<bool> m_bDone{false};  ///< scanned or given up
    uint64_t m_nDevice;
    uint64_t m_nInode;

    CGrepFileInfo(CGrepFileInfo&& other) noexcept
        : m_pszPath(other.m_pszPath), m_nSize(other.m_nSize), m_Results(std::move(other.m_Results)),
          m_nRelPos(other.m_nRelPos), m_nFirstMatch(other.m_nFirstMatch), m_nCodePage(other.m_nCodePage),
          m_bBackedUp(other.m_bBackedUp), m_bDone(other.m_bDone.load()), m_nDevice(other.m_nDevice),
          m_nInode(other.m_nInode)
    {
    }
};

/// A UTF-16 scratch buffer whose blocks come from a private heap (the per-task record's),
/// so that destroying the heap frees them all at once.
struct CGrepHeapBuf {
    /// Drops the old block and takes room for n + 256 units, 64-byte aligned; raises out of
    /// memory (the heap raises); a negative n ends the process.
    char16_t* GetBuf(int64_t n);
    /// The block when it already has room for n + 256 units, else `GetBuf`(n): the scans
    /// take it once per view, so that the pages of one view's text serve the next.
    char16_t* Room(int64_t n) { return m_p && n >= 0 && m_n >= n + 256 ? m_p : GetBuf(n); }

    char16_t* m_p = nullptr;
    int64_t m_n = 0;
    CGrepHeap* m_pHeap = nullptr;
};

/// The found texts of a frequency count that one file gave a task: [m_nBegin, m_nEnd) of
/// the task's list.
struct CGrepFrequencySpan {
    int32_t m_nFile = 0;  ///< index in the run's file list
    size_t m_nBegin = 0;
    size_t m_nEnd = 0;
};

/// The record of one worker task of a find or replace run.
class CGrepUniqueData {
public:
    CGrepUniqueData();
    virtual ~CGrepUniqueData();
    CGrepUniqueData(const CGrepUniqueData&) = delete;
    CGrepUniqueData& operator=(const CGrepUniqueData&) = delete;

    ov::CMultiByteInfo m_MultiByteInfo;  ///< the task's code-page converter, set per file
    CGrepHeapBuf m_bufLower;             ///< lower-cased copy of the text
    CGrepHeapBuf m_bufText;              ///< decoded or byte-swapped text of the file
    CGrepHeapBuf m_bufReplace;           ///< replacement text of the current match
    std::vector<char> m_FileBytes;       ///< the bytes of a small file read whole (only grows)
    CGrepHeap m_Heap;                    ///< backs the three buffers
    CRegex** m_ppRegex = nullptr;        ///< the task's compiled expression per item (null entries allowed)
    std::vector<CRegex*>* m_pRegexItems = nullptr;  ///< compiled expression items of the multi-item mode
    CGrepFileInfo* m_pCurFile = nullptr;            ///< the entry being worked on
    std::vector<const char16_t*>* m_pFrequencyTexts = nullptr;  ///< found texts for a frequency count
    /// Where each file done by the task put its found texts in m_pFrequencyTexts (texts
    /// of a file given up are taken out again), so they can be merged in file order.
    std::vector<CGrepFrequencySpan> m_FrequencySpans;
    bool m_bSmallFiles = false;          ///< moved on from the large files to the others
};

/// A prepared find item of bulk find and replace in files.
struct CGrepResult {
    std::u16string m_strFind;
    std::u16string m_strFindUpper;
    std::u16string m_strReplace;
    std::string m_strFindUtf8;
    std::string m_strFindUpperUtf8;
    std::string m_strReplaceUtf8;
    uint64_t m_nFlags = 0;
    CNumRange* m_pNumRange = nullptr;  ///< owned by the replace run that made it
};

/// The folder listing of the walk (the file system, or a fake one in tests).
class IGrepFolderSource {
public:
    /// Lists one folder: every entry, in any order, with the facts of ov::CDirEntry; entries
    /// that cannot be examined come with m_hrError set, links with their resolved target.
    /// A plain file whose name keepFile rejects may be left out. 0, or the status why the
    /// folder cannot be read. Called from several threads at once when the run lists ahead.
    virtual ov::HRESULT ListFolder(const char16_t* folder, std::vector<ov::CDirEntry>& entries,
                                   ov::PfnDirNameFilter keepFile, void* context) = 0;
    /// The resolved absolute path of a folder of the request (empty when it cannot be).
    virtual std::u16string Resolve(const char16_t* path) = 0;

protected:
    ~IGrepFolderSource() = default;
};

/// The file system as IGrepFolderSource (ov::EnumDirectory, names as they lie on disk).
IGrepFolderSource& GrepDiskFolders();

/// The run record of one find-in-files or replace-in-files call. Lives on the caller's stack;
/// owns its vectors, its heap and what its pointers were made for during the run.
class CGrepData {
public:
    CGrepData();
    ~CGrepData();
    CGrepData(const CGrepData&) = delete;
    CGrepData& operator=(const CGrepData&) = delete;

    /// Sets the modification-time window from the request's earliest and latest day (0: no
    /// bound): m_nDateMin, m_nDateMax (latest plus one day, saturating at 2^64 - 1; all bits
    /// when no latest is given) and m_bDateFilter.
    void SetDateWindow(uint64_t earliest, uint64_t latest);
    /// A copy of text in the run's heap, 0-terminated; raises out of memory.
    char16_t* CopyText(const char16_t* text, size_t length);

    CGrepResultLineArray m_Results;
    std::vector<CGrepFileInfo> m_Files;
    std::vector<CGrepFoundFile> m_FoundFiles;
    std::vector<CReplaceSimple> m_SimpleLists[4];
    std::vector<CReplaceItem> m_RegexItems;
    std::vector<CReplaceItem> m_NumRangeItems;
    std::set<std::u16string> m_BackupFolders;
    CGrepHeap m_Heap;
    ov::CCriticalSection m_csBackupFolders;
    const CFindReplacePair* m_pPairs = nullptr;
    std::vector<CNumRange*>* m_pNumRanges = nullptr;
    CGrepResult* m_pItems = nullptr;
    CRegex* m_pFileRegex = nullptr;
    uint64_t m_nDateMin = 0;
    uint64_t m_nDateMax = ~uint64_t(0);
    const char16_t* m_pszBackupFolder = nullptr;
    const char16_t* m_pszIgnore = nullptr;
    const char16_t* m_pszFileSpec = u"";
    const char16_t* m_pszHeader = nullptr;
    uint64_t m_nRunFlags = 0;
    std::atomic<int64_t> m_nFound{0};
    int64_t m_nMaxFound = 0;
    uint64_t m_nViewPos = 0;
    int64_t m_nOutLine = 0;
    std::atomic<int32_t> m_nNextLarge{0};
    std::atomic<int32_t> m_nNextSmall{0};
    std::atomic<int32_t> m_nFilesDone{0};
    int32_t m_nLargeFiles = 0;
    const char16_t* m_pszFind = nullptr;
    const char16_t* m_pszFindUpper = nullptr;
    const char* m_pszFindAnsi = nullptr;
    const char* m_pszFindAnsiUpper = nullptr;
    const char* m_pszFindUtf8 = nullptr;
    const char* m_pszFindUtf8Upper = nullptr;
    const char16_t* m_pszSeparator = nullptr;
    CNumRange* m_pNumRange = nullptr;
    uint64_t m_nFindFlags = 0;
    std::vector<const char16_t*>* m_pFrequencyTexts = nullptr;
    int32_t m_nFindLen = 0;
    int32_t m_nFindAnsiLen = 0;
    int32_t m_nFindUtf8Len = 0;
    int32_t m_nLinesBefore = 0;
    int32_t m_nLinesAfter = 0;
    int32_t m_nFindLineBreaks = 0;
    int32_t m_nFileFraction = 0;
    bool m_bHeader = false;
    bool m_bFindAscii = false;
    bool m_bRetry = false;
    bool m_bSingleLine = false;
    int32_t m_nPairs = 0;
    int32_t m_nThreads = 0;
    uint32_t m_nCodePage = 0;
    int32_t m_nMaxLineBreaks = 0;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bMaxReached{false};
    uint8_t m_nOutputFormat = 0;
    uint8_t m_nOperation = 0;  ///< 0 find in files, 1 replace in files
    bool m_bDateFilter = false;
    bool m_bManyFiles = false;
    bool m_bUtf8Items = false;

    /// Links (to files or folders) whose target lies outside every requested folder are
    /// followed only when this is set (the panel's option); otherwise they are left out,
    /// with a line under the show-ignored bit.
    bool m_bFollowLinksOut = false;
    /// The folder listing; the file system unless a test puts a fake here.
    IGrepFolderSource* m_pFolders = &GrepDiskFolders();
    /// The folders a walk enters next are listed on the worker pool while it works on the
    /// folders before them (the file list's order stays that of a walk without it).
    bool m_bListAhead = true;
    /// The resolved paths of the requested folders that could be read, each with a final
    /// "/" (set by CDocCore::GrepEnumFiles; links are judged against them).
    std::vector<std::u16string> m_ResolvedFolders;
    /// The walk stops and reports 0xA0000030 when it has found this many files.
    int64_t m_nFileLimit = 0x7FFFFFFF;
    /// Tests: answers true for an output line (by its position) the output document is to
    /// refuse (null: none refused).
    bool (*m_pfnOutputRefuses)(uint64_t line) = nullptr;
    /// The output document's line store that result lines are written through; null: the
    /// document core's own (tests put a failing one here).
    IGrepOutputLines* m_pOutputLines = nullptr;
    /// Tests: smaller views, claim and mapping hooks of the file scans (null: the editor's).
    const CGrepFileSeams* m_pFileSeams = nullptr;
    /// Tests: threads, wait step, progress object and ANSI code page of the driver (null:
    /// the editor's).
    const CGrepRunSeams* m_pRunSeams = nullptr;
    /// Tests: parts, threads and part hook of a bulk find (null: the editor's).
    const CGrepBulkSeams* m_pBulkSeams = nullptr;
    /// Files of at least this many bytes come first in the file list and are searched by
    /// at most half of the tasks (tests lower it).
    uint64_t m_nLargeFileBytes = GrepLargeFileBytes;
    /// Called first in every find-in-files task with the task's record (the document object
    /// sets none).
    void (*m_pfnTaskHook)(CDocCore& core, CGrepData& run, CGrepUniqueData& task) = nullptr;
};
