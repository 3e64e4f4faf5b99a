// The run records of find and replace in files: result-line arrays, the per-task record's
// heap buffers, the run record's start and end, and the file system as folder source.

#include "core/document/grep/grep_data.h"

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/no_memory.h"

#include <cstdint>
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

void CGrepResultLineArray::Add(const char16_t* path, const char16_t* text, uint32_t length, uint64_t line,
                               uint32_t codePage, bool terminate)
{
    CGrepResultLine added;
    added.m_pszPath = path;
    added.m_nLine = line;
    added.m_nLength = length;
    added.m_nCodePage = codePage;
    if (length == 0) {
        added.m_pszText = EmptyText;
    } else {
        auto* copy = static_cast<char16_t*>(m_pHeap->Alloc((size_t(length) + (terminate ? 1 : 0)) * 2));
        std::memcpy(copy, text, size_t(length) * 2);
        if (terminate)
            copy[length] = 0;
        added.m_pszText = copy;
    }
    m_Lines.push_back(added);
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
    CGrepResultLine& added = m_Lines.emplace_back();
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
    m_Lines.splice(m_Lines.end(), from.m_Lines);
    m_nCount += from.m_nCount;
    from.m_nCount = 0;
}

void CGrepResultLineArray::Clear()
{
    m_Lines.clear();
    m_nCount = 0;
}

void CGrepResultLineArray::FreeTexts()
{
    if (m_pHeap && m_pHeap->m_hHeap) {
        for (const CGrepResultLine& line : m_Lines)
            if (line.m_nLength != 0 && line.m_pszText && line.m_pszText != EmptyText)
                ov::PrivateHeapFree(m_pHeap->m_hHeap, const_cast<char16_t*>(line.m_pszText));
    }
    Clear();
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
