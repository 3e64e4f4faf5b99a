// The commands that act on every match at once: counting, bookmarking and selecting them
// (FindAll), marking the lines that hold them (MarkFoundLines) and removing those marks
// (ClearFoundLines). Patterns on one line go to the replace engine's find pass on all
// workers; patterns over line breaks go through the collector and are finished here.

#include "core/document/basic_doc_find.h"

#include "core/document/replace/replace_records.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "core/search/find_flags.h"

#include <memory>
#include <vector>

using ov::find_commands::Guarded;
using ov::find_commands::NothingFound;

namespace {

/// The operation bits a caller's flags lose before a find-all command adds its own: quiet,
/// wrap, count, bookmark, select all, extract, the inserted column (only its own command
/// asks for it), the filter pass, marks and collecting.
constexpr uint64_t OperationBits = ovFindReplaceQuiet | ovFindAround | ovFindCount | ovFindBookmark |
                                   ovFindSelectAll | ovFindExtract | ovExFindInsertColumn | FindFilterPass |
                                   FindMarkFound | FindCollectRecords;

/// The selections the engine made, owned here until they are copied.
struct COwnedSels {
    std::vector<CSel*> m_list;
    ~COwnedSels()
    {
        for (CSel* sel : m_list)
            delete sel;
    }
};

}  // namespace

ov::HRESULT CBasicDoc::FindAll(const char16_t* find, uint64_t flags, long long* count, CReplaceRange* range,
                               std::vector<CSel>* sels, long long* lines)
{
    long long ignored = 0;
    long long& matches = count ? *count : ignored;
    matches = 0;
    if (lines)
        *lines = 0;
    // The selection-only flag and the range go together; every position lies in the document.
    if (((flags & ovFindReplaceSelOnly) != 0) != (range != nullptr))
        return ov::E_INVALIDARG;
    if (range && !ov::find_commands::RangeInDocument(*this, *range))
        return ov::E_INVALIDARG;
    // The line array of a document still being read is not searched.
    if (IsReading())
        return ov::E_FAIL;
    return Guarded([&]() -> ov::HRESULT {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find, flags, setup))
            return status;
        // The operation: select all, bookmark, or count.
        if (sels)
            sels->clear();
        const uint64_t operation = sels                        ? ovFindSelectAll | ovFindReplaceQuiet
                                   : (flags & ovFindBookmark) ? ovFindBookmark | ovFindReplaceQuiet
                                                               : ovFindCount | ovFindReplaceQuiet;
        const uint64_t opFlags = (flags & ~OperationBits) | operation;

        // A pattern over line breaks (not in cells): the collector.
        if (setup.m_nLines >= 1 && !(range && range->m_bCells)) {
            CFindTextHeap heap;
            heap.m_nFailAt = m_nFindHeapFailAtForTest;
            std::vector<CReplaceInfo> list;
            if (const ov::HRESULT status = FindAllMultiline(setup, nullptr, opFlags, heap, list, range))
                return status;
            matches = static_cast<long long>(list.size());
            if (lines) {
                // Lines by where the matches end: a run of matches ending on one line counts once.
                long long runs = 0;
                for (size_t i = 0; i < list.size(); ++i)
                    if (i == 0 || list[i].m_ptEnd.y != list[i - 1].m_ptEnd.y)
                        ++runs;
                *lines = runs;
            }
            if (!sels && (flags & ovFindBookmark)) {
                // Each line is set quietly; the observers hear of it once. (The bookmarks of
                // a fast view live in its own set, one toggle at a time.)
                bool changed = false;
                const bool fastView = GetFastViewBookmarks() != nullptr;
                for (const CReplaceInfo& info : list) {
                    if (fastView) {
                        BookmarkToggle(info.m_ptStart.y, 1);
                        continue;
                    }
                    CStrLine* rec = GetStrLine(info.m_ptStart.y);
                    if (rec && !(rec->m_byFlags & LINE_BOOKMARK)) {
                        rec->m_byFlags |= LINE_BOOKMARK;
                        m_nBookmarks.fetch_add(1, std::memory_order_relaxed);
                        changed = true;
                    }
                }
                if (changed)
                    GetObserver()->OnBookmarksChanged();
            }
            if (sels) {
                if (!ReserveFoundSels(*sels, list.size())) {
                    sels->clear();
                    matches = 0;
                    if (lines)
                        *lines = 0;
                    return ov::E_OUTOFMEMORY;
                }
                for (auto it = list.rbegin(); it != list.rend(); ++it)
                    sels->push_back(CSel{it->m_ptStart.y, it->m_ptEnd.y, it->m_ptEnd.y, int32_t(it->m_ptStart.x),
                                         int32_t(it->m_ptEnd.x), int32_t(it->m_ptEnd.x), -1});
            }
            return list.empty() ? NothingFound : 0;
        }

        // The engine's find pass over the range and its selections.
        CFindPass pass(setup, opFlags);
        std::vector<CSel*> rangeSels;
        if (range)
            pass.SetRange(*range, true, rangeSels);
        COwnedSels made;
        if (sels)
            pass.m_pSelOut = &made.m_list;
        const ov::HRESULT status = RunEnginePass(pass);
        if (ov::Failed(status)) {
            matches = 0;
            return status;
        }
        matches = pass.m_nCount;
        if (lines)
            *lines = pass.m_nLines;
        if (sels && !made.m_list.empty()) {
            if (!ReserveFoundSels(*sels, made.m_list.size())) {
                sels->clear();
                matches = 0;
                if (lines)
                    *lines = 0;
                return ov::E_OUTOFMEMORY;
            }
            for (const CSel* sel : made.m_list)
                sels->push_back(*sel);
        }
        return matches < 1 ? NothingFound : 0;
    });
}

ov::HRESULT CBasicDoc::MarkFoundLines(const char16_t* find, uint64_t flags, long long* count)
{
    long long ignored = 0;
    long long& marked = count ? *count : ignored;
    marked = 0;
    // The line flags of a document still being read are not touched.
    if (IsReading())
        return ov::E_FAIL;
    // The old marks go first; the flag says "none" only once the pass has finished.
    ClearFoundLines();
    // Nothing to mark.
    if (!find || !*find)
        return NothingFound;
    return Guarded([&]() -> ov::HRESULT {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find, flags, setup))
            return status;
        const uint64_t opFlags = (flags & ~(OperationBits | ovFindReplaceSelOnly)) | ovFindReplaceQuiet;
        // A pattern over line breaks: the collector, marks set here.
        if (setup.m_nLines >= 1) {
            CFindTextHeap heap;
            heap.m_nFailAt = m_nFindHeapFailAtForTest;
            std::vector<CReplaceInfo> list;
            if (const ov::HRESULT status = FindAllMultiline(setup, nullptr, opFlags, heap, list, nullptr))
                return status;
            for (const CReplaceInfo& info : list) {
                // A match ending at column 0 of a later line does not reach into that line.
                const int64_t last =
                    info.m_ptEnd.x == 0 && info.m_ptEnd.y > info.m_ptStart.y ? info.m_ptEnd.y - 1 : info.m_ptEnd.y;
                for (int64_t line = info.m_ptStart.y; line <= last; ++line) {
                    CStrLine* rec = GetStrLine(line);
                    if (rec && !(rec->m_byFlags & LINE_FIND_MARK)) {
                        rec->m_byFlags |= LINE_FIND_MARK;
                        ++marked;
                    }
                }
            }
            m_bFoundLines.store(marked > 0 ? 1 : 0, std::memory_order_release);
            return marked < 1 ? NothingFound : 0;
        }
        // The engine's marking pass: it marks, counts the lines and sets the flag.
        CFindPass pass(setup, opFlags | FindMarkFound);
        const ov::HRESULT status = RunEnginePass(pass);
        if (ov::Failed(status))
            return status;
        marked = pass.m_nCount;
        return marked < 1 ? NothingFound : 0;
    });
}

void CBasicDoc::ClearFoundLines()
{
    if (m_bFoundLines.load(std::memory_order_acquire) != 1)
        return;
    SetAllFlags(1, 0, -1);
    // Every worker of the pass is done: no mark is left behind the flag.
    m_bFoundLines.store(0, std::memory_order_release);
}
