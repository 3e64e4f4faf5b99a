// The run records of find and replace in files: result-line arrays, the per-task record's
// heap buffers, the run record's start and end, and the file system as folder source.

#include "core/document/grep/grep_data.h"

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <cstring>
#include <limits>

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

/// Records of an array's first record block and of its largest (64 KiB of records).
constexpr uint32_t FirstRecords = 4;
constexpr uint32_t MostRecords = 2048;
/// Units of an array's first text block and of its largest; a text longer than a quarter of
/// the largest gets a block of its own.
constexpr size_t FirstUnits = 128;
constexpr size_t MostUnits = 32768;
constexpr size_t OwnBlockUnits = MostUnits / 4;

} // namespace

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

void* CGrepResultLineArray::TakeBlock(size_t bytes)
{
    if (!m_pHeap)
        ov::RaiseNoMemory();
    return m_pHeap->Alloc(bytes);
}

void CGrepResultLineArray::GiveBack(void* block)
{
    if (m_pHeap && m_pHeap->m_hHeap)
        ov::PrivateHeapFree(m_pHeap->m_hHeap, block);
}

CGrepResultLine& CGrepResultLineArray::NextRecord()
{
    CGrepResultLineList::CBlock* last = m_Lines.m_pLast;
    if (!last || last->m_nUsed == last->m_nRoom) {
        const uint32_t room = std::max(m_nNextRecords, FirstRecords);
        auto* block = static_cast<CGrepResultLineList::CBlock*>(
            TakeBlock(sizeof(CGrepResultLineList::CBlock) + size_t(room) * sizeof(CGrepResultLine)));
        block->m_pNext = nullptr;
        block->m_nUsed = 0;
        block->m_nRoom = room;
        (last ? last->m_pNext : m_Lines.m_pFirst) = block;
        m_Lines.m_pLast = last = block;
        m_nNextRecords = std::min(room * 2, MostRecords);
    }
    CGrepResultLine* record = last->Lines() + last->m_nUsed;
    ::new (static_cast<void*>(record)) CGrepResultLine();
    ++last->m_nUsed;
    return *record;
}

char16_t* CGrepResultLineArray::LineUnits(size_t n)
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
    const size_t units = own ? n : std::max({m_nNextUnits, FirstUnits, n});
    auto* block = static_cast<CTextBlock*>(TakeBlock(sizeof(CTextBlock) + units * 2));
    block->m_nUsed = n;
    block->m_nRoom = units;
    if (own && m_pText) {
        // The block being filled stays first: the long text's block goes behind it.
        block->m_pNext = m_pText->m_pNext;
        m_pText->m_pNext = block;
    } else {
        block->m_pNext = m_pText;
        m_pText = block;
        if (!own)
            m_nNextUnits = std::min(units * 2, MostUnits);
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
        // with a 0 after it, as a text line has).
        for (const CGrepResultLine& line : from.m_Lines)
            Add(line.m_pszPath, line.m_pszText, line.m_nLength, line.m_nLine, line.m_nCodePage, true);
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

void CGrepResultLineArray::Clear()
{
    for (CGrepResultLineList::CBlock* block = m_Lines.m_pFirst; block;) {
        CGrepResultLineList::CBlock* next = block->m_pNext;
        GiveBack(block);
        block = next;
    }
    for (CTextBlock* block = m_pText; block;) {
        CTextBlock* next = block->m_pNext;
        GiveBack(block);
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
