// The run records of find and replace in files: result-line arrays, the per-task record's
// heap buffers, the run record's start and end, and the file system as folder source.

#include "core/document/grep/grep_data.h"

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

constexpr char16_t EmptyText[1] = {0};

class CDiskFolders final : public IGrepFolderSource {
public:
    ov::HRESULT ListFolder(const char16_t* folder, std::vector<ov::CDirEntry>& entries,
                           ov::PfnDirNameFilter keepFile, void* context) override
    {
        return ov::ListDirectory(folder, entries,
                                 ov::EnumReportUnexamined | ov::EnumResolveLinks | ov::EnumUnsorted | ov::EnumRawNames,
                                 keepFile, context);
    }
    std::u16string Resolve(const char16_t* path) override { return ov::ResolvedPath(path); }
};

} // namespace

namespace {

/// Records of an array's second record block and of its largest (64 KiB of records); the
/// first holds one.
constexpr uint32_t SecondRecords = 4;
constexpr uint32_t MostRecords = 2048;
/// Units of an array's smallest text block (the first is its first text rounded up to 16
/// units) and of its largest; a text longer than a quarter of the largest gets a block of
/// its own.
constexpr size_t LeastUnits = 32;
constexpr size_t MostUnits = 32768;
constexpr size_t OwnBlockUnits = MostUnits / 4;
/// The first kept kind of text blocks (record blocks of 2^k records are kind k).
constexpr unsigned TextKinds = 12;
/// Blocks below about 1 KiB are not kept: malloc keeps them per thread without a lock and
/// without merging them into free runs it would give back to the system.
constexpr uint32_t LeastKeptRecords = 32;
constexpr size_t LeastKeptUnits = 512;

/// The kept kind of a record block of room records, or KeptKinds when it is not kept.
unsigned RecordKind(uint32_t room)
{
    return std::has_single_bit(room) && room >= LeastKeptRecords && room <= MostRecords
               ? unsigned(std::countr_zero(room))
               : CGrepHeap::KeptKinds;
}

/// The kept kind of a text block of units, or KeptKinds when it is not kept.
unsigned TextKind(size_t units)
{
    return std::has_single_bit(units) && units >= LeastKeptUnits && units <= MostUnits
               ? TextKinds + unsigned(std::countr_zero(units))
               : CGrepHeap::KeptKinds;
}

} // namespace

std::atomic<int64_t> g_nGrepBlocksBeforeFailureForTest{-1};

void CGrepHeap::Check()
{
    if (m_hKeptFor != m_hHeap) {
        // The heap was destroyed (its blocks with it) or made anew: nothing kept is valid.
        std::fill(std::begin(m_pKept), std::end(m_pKept), nullptr);
        std::fill(std::begin(m_nKept), std::end(m_nKept), 0u);
        m_hKeptFor = m_hHeap;
    }
}

void* CGrepHeap::TakeKept(unsigned kind)
{
    if (kind >= KeptKinds)
        return nullptr;
    std::lock_guard<ov::CUnfairLock> hold(m_KeptLock);
    Check();
    void* block = m_pKept[kind];
    if (block) {
        m_pKept[kind] = *static_cast<void**>(block);
        --m_nKept[kind];
    }
    return block;
}

bool CGrepHeap::Keep(unsigned kind, void* block)
{
    if (kind >= KeptKinds || !m_hHeap)
        return false;
    std::lock_guard<ov::CUnfairLock> hold(m_KeptLock);
    Check();
    if (m_nKept[kind] >= KeptMost)
        return false;
    *static_cast<void**>(block) = m_pKept[kind];
    m_pKept[kind] = block;
    ++m_nKept[kind];
    return true;
}

uint64_t CGrepHeap::KeptBlocks()
{
    std::lock_guard<ov::CUnfairLock> hold(m_KeptLock);
    Check();
    uint64_t n = 0;
    for (uint32_t k : m_nKept)
        n += k;
    return n;
}

CGrepResultLineArray::CGrepResultLineArray(CGrepResultLineArray&& other) noexcept
    : m_pHeap(other.m_pHeap), m_Lines(other.m_Lines), m_nCount(other.m_nCount), m_pText(other.m_pText),
      m_nNextRecords(other.m_nNextRecords), m_nNextUnits(other.m_nNextUnits)
{
    other.m_Lines = {};
    other.m_nCount = 0;
    other.m_pText = nullptr;
    other.m_nNextRecords = 0;
    other.m_nNextUnits = 0;
}

void* CGrepResultLineArray::TakeBlock(size_t bytes, unsigned kind)
{
    if (g_nGrepBlocksBeforeFailureForTest.load(std::memory_order_relaxed) >= 0 &&
        g_nGrepBlocksBeforeFailureForTest.fetch_sub(1) == 0)
        ov::RaiseNoMemory();
    if (!m_pHeap)
        ov::RaiseNoMemory();
    if (void* kept = m_pHeap->TakeKept(kind))
        return kept;
    return m_pHeap->Alloc(bytes);
}

void CGrepResultLineArray::GiveBack(void* block, unsigned kind)
{
    if (m_pHeap && m_pHeap->m_hHeap && !m_pHeap->Keep(kind, block))
        ov::PrivateHeapFree(m_pHeap->m_hHeap, block);
}

CGrepResultLine& CGrepResultLineArray::NewRecord()
{
    CGrepResultLineList::CBlock* last = m_Lines.m_pLast;
    if (!last || last->m_nUsed == last->m_nRoom) {
        // A file with one line takes one record; from the second block on, they double.
        const uint32_t room = last ? std::max(m_nNextRecords, SecondRecords) : 1;
        auto* block = static_cast<CGrepResultLineList::CBlock*>(TakeBlock(
            sizeof(CGrepResultLineList::CBlock) + size_t(room) * sizeof(CGrepResultLine), RecordKind(room)));
        block->m_pNext = nullptr;
        block->m_nUsed = 0;
        block->m_nRoom = room;
        (last ? last->m_pNext : m_Lines.m_pFirst) = block;
        m_Lines.m_pLast = last = block;
        m_nNextRecords = std::min(std::max(room * 2, SecondRecords), MostRecords);
    }
    CGrepResultLine* record = last->Lines() + last->m_nUsed;
    ::new (static_cast<void*>(record)) CGrepResultLine();
    ++last->m_nUsed;
    return *record;
}

char16_t* CGrepResultLineArray::NewLineUnits(size_t n)
{
    if (n == 0)
        return nullptr;
    if (n > (SIZE_MAX >> 2))
        ov::RaiseBadSize();
    if (m_pText && m_pText->m_nRoom - m_pText->m_nUsed >= n) {
        char16_t* room = m_pText->Units() + m_pText->m_nUsed;
        m_pText->m_nUsed += n;
        return room;
    }
    const bool own = n > OwnBlockUnits;
    if (!own && !m_pText && !m_Lines.m_pFirst) {
        // The first text of an array and its record share one block (a file of one line
        // takes one allocation): a record block of one unused record, then a text block
        // inside it with the text rounded up to 16 units.
        const size_t units = std::max(LeastUnits, (n + 15) & ~size_t(15));
        using CRecords = CGrepResultLineList::CBlock;
        auto* records = static_cast<CRecords*>(TakeBlock(
            sizeof(CRecords) + sizeof(CGrepResultLine) + sizeof(CTextBlock) + units * 2, CGrepHeap::KeptKinds));
        records->m_pNext = nullptr;
        records->m_nUsed = 0;
        records->m_nRoom = 1;
        auto* text = reinterpret_cast<CTextBlock*>(records->Lines() + 1);
        text->m_pNext = nullptr;
        text->m_nUsed = n;
        text->m_nRoom = units;
        text->m_bInside = true;
        m_Lines.m_pFirst = m_Lines.m_pLast = records;
        m_pText = text;
        m_nNextRecords = SecondRecords;
        m_nNextUnits = std::min(std::bit_ceil(units * 2), MostUnits);
        return text->Units();
    }
    // The first block holds the first text rounded up to 16 units; the next ones are powers
    // of two, each at least twice the one before.
    const size_t units = own       ? n
                         : m_pText ? std::max({m_nNextUnits, std::bit_ceil(n), LeastUnits})
                                   : std::max(LeastUnits, (n + 15) & ~size_t(15));
    auto* block = static_cast<CTextBlock*>(TakeBlock(sizeof(CTextBlock) + units * 2, TextKind(units)));
    block->m_nUsed = n;
    block->m_nRoom = units;
    block->m_bInside = false;
    if (own && m_pText) {
        // The block being filled stays first: the long text's block goes behind it.
        block->m_pNext = m_pText->m_pNext;
        m_pText->m_pNext = block;
    } else {
        block->m_pNext = m_pText;
        m_pText = block;
        if (!own)
            m_nNextUnits = std::min(std::bit_ceil(units * 2), MostUnits);
    }
    return block->Units();
}

void CGrepResultLineArray::Add(const char16_t* path, const char16_t* text, uint32_t length, uint64_t line,
                               uint32_t codePage, bool terminate)
{
    const char16_t* kept = EmptyText;
    if (length != 0) {
        char16_t* copy = LineUnits(size_t(length) + (terminate ? 1 : 0));
        std::memcpy(copy, text, size_t(length) * 2);
        if (terminate)
            copy[length] = 0;
        kept = copy;
    }
    CGrepResultLine& added = NextRecord();
    added.m_pszPath = path;
    added.m_pszText = kept;
    added.m_nLine = line;
    added.m_nLength = length;
    added.m_nCodePage = codePage;
    ++m_nCount;
}

char16_t* CGrepResultLineArray::AllocUnits(size_t n)
{
    if (n == 0)
        return nullptr;
    if (n > (SIZE_MAX >> 2))
        ov::RaiseBadSize();
    return static_cast<char16_t*>(m_pHeap->Alloc(n * 2));
}

CGrepResultLine& CGrepResultLineArray::AddTaken(const char16_t* path, const char16_t* text, uint32_t length,
                                                uint64_t line, uint32_t codePage)
{
    CGrepResultLine& added = NextRecord();
    added.m_pszPath = path;
    added.m_pszText = length != 0 && text ? text : EmptyText;
    added.m_nLine = line;
    added.m_nLength = added.m_pszText == EmptyText ? 0 : length;
    added.m_nCodePage = codePage;
    ++m_nCount;
    return added;
}

void CGrepResultLineArray::Splice(CGrepResultLineArray& from)
{
    if (&from == this)
        return;
    if (from.m_pHeap != m_pHeap && (from.m_Lines.m_pFirst || from.m_pText)) {
        // Blocks go back only to the heap they came from: the lines are copied instead (each
        // with a 0 after it, as a text line has), into an array of this heap that is linked
        // only once every line is in it; when memory runs out, the copies go back.
        struct CCopy {
            CGrepResultLineArray array;
            bool done = false;
            ~CCopy()
            {
                if (!done)
                    array.Clear();
            }
        } copy{CGrepResultLineArray(m_pHeap)};
        for (const CGrepResultLine& line : from.m_Lines)
            copy.array.Add(line.m_pszPath, line.m_pszText, line.m_nLength, line.m_nLine, line.m_nCodePage, true);
        copy.done = true;
        Splice(copy.array);
        from.Clear();
        return;
    }
    if (from.m_Lines.m_pFirst) {
        (m_Lines.m_pLast ? m_Lines.m_pLast->m_pNext : m_Lines.m_pFirst) = from.m_Lines.m_pFirst;
        m_Lines.m_pLast = from.m_Lines.m_pLast;
    }
    if (from.m_pText) {
        // This array goes on filling its own first text block; from's blocks follow it.
        CTextBlock* tail = from.m_pText;
        while (tail->m_pNext)
            tail = tail->m_pNext;
        if (m_pText) {
            tail->m_pNext = m_pText->m_pNext;
            m_pText->m_pNext = from.m_pText;
        } else {
            m_pText = from.m_pText;
        }
    }
    m_nCount += from.m_nCount;
    from.m_Lines = {};
    from.m_pText = nullptr;
    from.m_nCount = 0;
}

uint64_t CGrepResultLineArray::BlockCount() const
{
    uint64_t n = 0;
    for (const CGrepResultLineList::CBlock* block = m_Lines.m_pFirst; block; block = block->m_pNext)
        ++n;
    for (const CTextBlock* block = m_pText; block; block = block->m_pNext)
        n += block->m_bInside ? 0 : 1;
    return n;
}

void CGrepResultLineArray::Clear()
{
    // Texts first: a text block inside a record block goes with that record block.
    for (CTextBlock* block = m_pText; block;) {
        CTextBlock* next = block->m_pNext;
        if (!block->m_bInside)
            GiveBack(block, TextKind(block->m_nRoom));
        block = next;
    }
    for (CGrepResultLineList::CBlock* block = m_Lines.m_pFirst; block;) {
        CGrepResultLineList::CBlock* next = block->m_pNext;
        GiveBack(block, RecordKind(block->m_nRoom));
        block = next;
    }
    m_Lines = {};
    m_pText = nullptr;
    m_nCount = 0;
    m_nNextRecords = 0;
    m_nNextUnits = 0;
}

char16_t* CGrepHeapBuf::GetBuf(int64_t n)
{
    if (n < 0 || uint64_t(n) > (uint64_t(std::numeric_limits<int64_t>::max()) / 2) - 256)
        ov::RaiseBadSize();
    m_pHeap->EnsureHeap();
    ov::HeapFreeAligned(m_pHeap->m_hHeap, m_p);
    m_p = nullptr;
    m_n = 0;
    m_p = static_cast<char16_t*>(ov::HeapAllocAligned(m_pHeap->m_hHeap, size_t(n + 256) * 2));
    m_n = n + 256;
    return m_p;
}

CGrepUniqueData::CGrepUniqueData()
{
    m_bufLower.m_pHeap = &m_Heap;
    m_bufText.m_pHeap = &m_Heap;
    m_bufReplace.m_pHeap = &m_Heap;
}

CGrepUniqueData::~CGrepUniqueData()
{
    // The buffers' blocks go with the heap (destroyed after this body).
    m_MultiByteInfo.Release();
}

CGrepData::CGrepData() : m_Results(&m_Heap) {}

CGrepData::~CGrepData()
{
    DeleteRegexHost(m_pFileRegex);
    // The file entries and result lines point into the heap; they go first.
    m_Files.clear();
    m_Results.Clear();
}

void CGrepData::SetDateWindow(uint64_t earliest, uint64_t latest)
{
    m_bDateFilter = earliest != 0 || latest != 0;
    m_nDateMin = earliest;
    // A latest day within one day of the largest time would wrap and shut every file out.
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    m_nDateMax = latest == 0 || latest > most - GrepOneDay ? most : latest + GrepOneDay;
}

char16_t* CGrepData::CopyText(const char16_t* text, size_t length)
{
    auto* copy = static_cast<char16_t*>(m_Heap.Alloc((length + 1) * 2));
    std::memcpy(copy, text, length * 2);
    copy[length] = 0;
    return copy;
}

IGrepFolderSource& GrepDiskFolders()
{
    static CDiskFolders folders;
    return folders;
}
