// Bulk find in files: the batch's items prepared, checked and split into the matcher's
// lists, then the files one after the other on the calling thread through the shared file
// loop, each view handed to the parts of grep_bulk_parts.cpp and its lines written into the
// output document before the next view is read.

#include "core/document/grep/grep_bulk.h"

#include "core/document/doc_core.h"
#include "core/document/grep/grep_find_run.h"
#include "core/document/grep/grep_format.h"
#include "core/document/grep/grep_views.h"
#include "core/document/grep/grep_write_lines.h"
#include "core/document/replace/replace_driver.h"
#include "core/runtime/host/codepage/multibyte_map.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/heap_ready.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "core/search/multi/replace_multi.h"
#include "core/search/multi/sort_by_length.h"
#include "core/search/num_range.h"
#include "core/search/regex_bound.h"
#include "core/settings/list_records.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr uint32_t CpUtf8 = 65001, CpUtf16Le = 65537, CpUtf16Be = 65538;
constexpr uint16_t FoundMessage = 670;
/// Bytes of files between two showings of the progress window with the file's path.
constexpr uint64_t ProgressStepBytes = 104857600;

bool HasBreak(const std::u16string& text)
{
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// The plain lists of the items that can be written in one code page.
struct CPageLists {
    std::vector<CReplaceSimple> m_lists[4];
    CBulkPrefixFilter m_filter;
};

// What the worker tasks of a run over several files at once share: the lines of a file
// whose part ran out of memory, kept from the file loop (which drops a file's lines then)
// so that the calling thread writes them in their place.
struct CBulkRescue {
    std::mutex m_lock;
    std::map<size_t, CGrepResultLineArray> m_lines;
};

// The search of one view for the file loop: the items the file's code page can hold, the
// view in parts, the lines of the files before and of this view written out. A worker's
// search (rescue not null) runs its parts itself and leaves the writing to the calling
// thread.
class CBulkSearch final : public CGrepViewSearch {
public:
    CBulkSearch(CDocCore& core, CGrepData& run, CBulkRescue* rescue = nullptr)
        : m_core(core), m_run(run), m_pRescue(rescue)
    {
    }

    // Expression items need their lines whole; number ranges a cut at a line, or before a
    // number, never inside one; plain items alone an overlap of the longest item. Plain
    // items with ranges keep lines whole too, so that neither is cut inside a line.
    GrepViewCut Cut() const override
    {
        if (!m_run.m_RegexItems.empty())
            return GrepViewCut::WholeLines;
        if (m_run.m_NumRangeItems.empty())
            return GrepViewCut::Overlap;
        for (const std::vector<CReplaceSimple>& list : m_run.m_SimpleLists)
            if (!list.empty())
                return GrepViewCut::WholeLines;
        return GrepViewCut::AtLine;
    }
    bool SearchesBytes(const CGrepData&, uint32_t) const override { return false; }
    int32_t FindLength(const CGrepData& run, bool) const override { return std::max(run.m_nFindLen, 1); }
    // The whole-word lists' tests read the unit on each side of a match.
    bool ReadsBesideMatches(const CGrepData& run) const override
    {
        return !run.m_SimpleLists[2].empty() || !run.m_SimpleLists[3].empty();
    }
    // What one match of any item reads around its start, so that a line longer than a view
    // is searched in views overlapping by twice that: a plain item its units and the unit on
    // each side (the whole-word tests), an expression its own reach and a unit more (its
    // whole-word rule reads the unit after its end). None with a number range (a number may
    // run on without a bound) or an expression without one: such a line keeps the cut and its
    // notice (a match across the cut is not found; the line is still shown whole). Worked out
    // once per search.
    int64_t Reach(const CGrepData& run) const override
    {
        if (m_reach != NotWorkedOut)
            return m_reach;
        int64_t reach = run.m_NumRangeItems.empty() ? std::max<int64_t>(run.m_nFindLen, 0) + 1 : -1;
        for (size_t i = 0; reach >= 0 && i < run.m_RegexItems.size(); ++i) {
            const CReplaceItem& item = run.m_RegexItems[i];
            const std::u16string find(item.m_pszFind, size_t(std::max(item.m_nFind, 0)));
            const int64_t own = ov::RegexReach(find.c_str(), !(item.m_nFlags & ovFindReplaceCase),
                                               RegexEngineOfFlags(item.m_nFlags) == 2);
            reach = own < 0 ? -1 : std::max(reach, own + 1);
        }
        m_reach = reach;
        return reach;
    }
    // Every file is searched: which items its code page can hold is judged item by item.
    const char16_t* TextToWrite(const CGrepData&, int32_t& n) const override
    {
        n = 0;
        return u"";
    }

    ov::HRESULT Search(CGrepData& run, CGrepScanView<char16_t>& view) override
    {
        if (!m_pRescue) {
            const ov::HRESULT before = WriteFinished(false);
            if (ov::Failed(before))
                return before;
        }
        CBulkFindItems items;
        items.m_bInline = m_pRescue != nullptr;
        items.m_pLists = ListsFor(view.m_nCodePage);
        items.m_pRegexItems = &run.m_RegexItems;
        items.m_pNumRangeItems = &run.m_NumRangeItems;
        bool any = !run.m_RegexItems.empty() || !run.m_NumRangeItems.empty();
        for (int k = 0; k < 4; ++k)
            any = any || !items.m_pLists[k].empty();
        // No item can occur in a file whose code page cannot write any of them.
        if (!any)
            return StatusGrepNotWritable;
        items.m_nShortest = MinReplaceItemLength(items.m_pLists);
        items.m_nLongest = MaxMultiItemLength(items.m_pLists);
        items.m_pFilter = m_pFilter;
        ov::HRESULT hr = m_core.BulkFindInFile(run, view, items);
        if (hr == StatusGrepBadRange)
            m_bBadRange = true;
        // Out of memory in a part: the file loop hands the file to FileRanOutOfMemory.
        if (m_pRescue || hr == ov::E_OUTOFMEMORY)
            return hr;
        // A line or a shown part that runs on past the view's end is completed by the file
        // loop from the next view: the file's lines wait for it (written after the view that
        // completes it, or with the finished files once the file ends). A cancel in a view
        // after such a line drops the lines held since the last view written (the file loop
        // clears a cancelled file's lines), as in the one-item scan: the open line is not
        // complete anyway.
        const CGrepLineCarry<char16_t>* carry = view.m_Context.m_pCarry;
        if (carry && (carry->m_pRecord || carry->m_pShown))
            return hr;
        const ov::HRESULT written = WriteFile(*view.m_pFile);
        if (ov::Failed(written))
            return written;
        return hr;
    }
    ov::HRESULT Search(CGrepData&, CGrepScanView<char>&) override { return ov::E_NOTIMPL; }

    // Out of memory in a part or anywhere else in the file ends the run after the file: its
    // lines so far are kept with the failure line after them (written now, or kept for the
    // calling thread, which writes nothing after them).
    void FileRanOutOfMemory(CGrepData& run, CGrepFileInfo& file) override
    {
        run.m_bCancel.store(true, std::memory_order_relaxed);
        auto line = [&] {
            m_core.GrepOpenFailed(run, file.m_pszPath, 1, ov::E_OUTOFMEMORY, 0, file.m_Results, nullptr);
        };
        ov::CallCatchNoMemory(line);
        if (!m_pRescue) {
            auto write = [&] { WriteFile(file); };
            if (!ov::CallCatchNoMemory(write))
                m_writeFailed = ov::E_OUTOFMEMORY;
            return;
        }
        auto keep = [&] {
            const std::lock_guard<std::mutex> hold(m_pRescue->m_lock);
            const size_t index = size_t(&file - run.m_Files.data());
            m_pRescue->m_lines.try_emplace(index, &run.m_Heap).first->second.Splice(file.m_Results);
        };
        if (!ov::CallCatchNoMemory(keep))
            file.m_Results.Clear();
    }

    // The lines of the files handed back by the loop, in file order (all: every file left).
    ov::HRESULT WriteFinished(bool all)
    {
        if (ov::Failed(m_writeFailed))
            return m_writeFailed;
        m_writeFailed = GrepTakeFinishedFiles(m_run, m_written, all, [this](CGrepFileInfo& f) { return WriteFile(f); });
        if (ov::Failed(m_writeFailed))
            m_run.m_bCancel.store(true, std::memory_order_relaxed);  // no further lines can be shown
        return m_writeFailed;
    }

    bool m_bBadRange = false;
    ov::HRESULT m_writeFailed = ov::S_OK;

    ov::HRESULT WriteFile(CGrepFileInfo& file)
    {
        ov::HRESULT hr = ov::S_OK;
        if (file.m_Results.m_nCount != 0)
            hr = GrepWriteResultLines(m_core, m_run, file.m_Results);
        file.m_Results.FreeTexts();
        if (ov::Failed(hr)) {
            m_writeFailed = hr;
            m_run.m_bCancel.store(true, std::memory_order_relaxed);
        }
        return hr;
    }

private:
    // The run's lists, or those of the items codePage can write (checked once per page).
    const std::vector<CReplaceSimple>* ListsFor(uint32_t codePage)
    {
        if (!m_runFilter) {
            m_runFilter = std::make_unique<CBulkPrefixFilter>();
            m_runFilter->Build(m_run.m_SimpleLists);
        }
        m_pFilter = m_runFilter.get();
        const uint32_t cp = codePage & 0x1FFFF;
        if (cp == CpUtf8 || cp == CpUtf16Le || cp == CpUtf16Be || cp == 0)
            return m_run.m_SimpleLists;
        auto found = m_pages.find(cp);
        if (found != m_pages.end()) {
            if (found->second)
                m_pFilter = &found->second->m_filter;
            return found->second ? found->second->m_lists : m_run.m_SimpleLists;
        }
        m_converter.SetCP(cp);
        std::unique_ptr<CPageLists> pageLists;
        for (int k = 0; k < 4; ++k) {
            const std::vector<CReplaceSimple>& list = m_run.m_SimpleLists[k];
            for (size_t i = 0; i < list.size(); ++i) {
                const bool writable = CodePageRoundTrips(cp, list[i].m_pszFind, list[i].m_nFind, m_converter);
                if (!writable && !pageLists) {
                    // The first item left out: the items before it in every list stay.
                    pageLists = std::make_unique<CPageLists>();
                    for (int j = 0; j < k; ++j)
                        pageLists->m_lists[j] = m_run.m_SimpleLists[j];
                    pageLists->m_lists[k].assign(list.begin(), list.begin() + ptrdiff_t(i));
                } else if (writable && pageLists) {
                    pageLists->m_lists[k].push_back(list[i]);
                }
            }
        }
        CPageLists* lists = pageLists.get();
        if (lists) {
            lists->m_filter.Build(lists->m_lists);
            m_pFilter = &lists->m_filter;
        }
        m_pages.emplace(cp, std::move(pageLists));
        return lists ? lists->m_lists : m_run.m_SimpleLists;
    }

    CDocCore& m_core;
    CGrepData& m_run;
    CBulkRescue* m_pRescue;
    std::unique_ptr<CBulkPrefixFilter> m_runFilter;  // of the run's lists
    const CBulkPrefixFilter* m_pFilter = nullptr;    // of the lists of the current file
    std::map<uint32_t, std::unique_ptr<CPageLists>> m_pages;  // null: every item writable
    ov::CMultiByteInfo m_converter;
    size_t m_written = 0;
    static constexpr int64_t NotWorkedOut = -2;
    mutable int64_t m_reach = NotWorkedOut;
};

// The per-file progress of the calling thread's run, reached from the loop's claim hook.
struct CBulkProgress {
    CDocProgress* m_pProgress = nullptr;
    void (*m_pfnClaimed)(CGrepData& run, int32_t index) = nullptr;
    uint64_t m_nBytes = 0;
};
thread_local CBulkProgress* t_pBulkProgress = nullptr;

void BulkFileClaimed(CGrepData& run, int32_t index)
{
    CBulkProgress* p = t_pBulkProgress;
    if (!p)
        return;
    if (p->m_pfnClaimed)
        p->m_pfnClaimed(run, index);
    CDocProgress* progress = p->m_pProgress;
    if (!progress || run.m_bCancel.load(std::memory_order_relaxed))
        return;
    ++progress->m_nItems;
    bool goOn = UpdateDocProgress(progress, run.m_nFound.load(std::memory_order_relaxed), 0);
    p->m_nBytes += run.m_Files[size_t(index)].m_nSize;
    if (goOn && p->m_nBytes > ProgressStepBytes) {
        progress->SetText(run.m_Files[size_t(index)].m_pszPath);
        progress->Show();
        goOn = progress->CheckCancel();
        p->m_nBytes = 0;
    }
    if (!goOn)
        run.m_bCancel.store(true, std::memory_order_relaxed);
}

// True when every expression compiles and every range parses (checked once before the
// files are searched at once, so that a failure is reported as the files one after the
// other report it: one failure line and the end of the run).
bool ItemsCompile(CDocCore& core, CGrepData& run)
{
    for (const CReplaceItem& item : run.m_RegexItems) {
        const std::u16string find(item.m_pszFind, size_t(std::max(item.m_nFind, 0)));
        uint32_t compiled = 0;
        CRegex* regex = NewRegexItemHost(item.m_nFlags, find.c_str(), compiled);
        if (!regex)
            return false;
        DeleteRegexHost(regex);
    }
    if (!run.m_NumRangeItems.empty()) {
        const CNumberLocale locale = core.FrameNumberLocale();
        for (const CReplaceItem& item : run.m_NumRangeItems) {
            const std::u16string find(item.m_pszFind, size_t(std::max(item.m_nFind, 0)));
            CNumRange range;
            if (range.ParseStringChars(find.c_str(), locale.m_wchDec, locale.m_wchThousand, item.m_nFlags) == 0)
                return false;
        }
    }
    return true;
}

// Several files at once: one worker task per thread claims files through the file loop and
// searches each one's views in parts of its own; the calling thread writes the files in
// file order as they are done, with progress and cancel between its wait steps. After a
// file whose part ran out of memory nothing more is written. The status of the tasks: out
// of memory, a cancel, the match limit, else 1.
ov::HRESULT SearchFilesAtOnce(CDocCore& core, CGrepData& run, CBulkSearch& writer, CDocProgress* progress,
                              int32_t threads, void (*claimed)(CGrepData& run, int32_t index))
{
    CBulkRescue rescue;
    const int32_t files = int32_t(run.m_Files.size());
    const int32_t taskCount = std::min(threads, files);
    std::vector<std::unique_ptr<CGrepUniqueData>> records;
    std::vector<std::unique_ptr<CBulkSearch>> searches;
    for (int32_t k = 0; k < taskCount; ++k) {
        records.push_back(std::make_unique<CGrepUniqueData>());
        if (!EnsureHeapReady(records.back()->m_Heap))
            ov::RaiseNoMemory();
        searches.push_back(std::make_unique<CBulkSearch>(core, run, &rescue));
    }
    run.m_nThreads = std::max(run.m_nThreads, taskCount);
    size_t written = 0;
    bool stopWriting = false, cancelled = false;
    ov::HRESULT writeFailed = ov::S_OK;
    auto write = [&](CGrepFileInfo& file) -> ov::HRESULT {
        if (stopWriting) {
            file.m_Results.FreeTexts();
            return ov::S_OK;
        }
        const auto kept = rescue.m_lines.find(size_t(&file - run.m_Files.data()));
        if (kept != rescue.m_lines.end()) {
            file.m_Results.Splice(kept->second);
            stopWriting = true;
        }
        return writer.WriteFile(file);
    };
    auto step = [&] {
        if (progress && !cancelled) {
            progress->m_nItems = std::min(files, run.m_nFilesDone.load(std::memory_order_relaxed));
            if (!progress->SetPos(run.m_nFound.load(std::memory_order_relaxed), files)) {
                cancelled = true;
                run.m_bCancel.store(true, std::memory_order_relaxed);
            }
        }
        if (!ov::Failed(writeFailed)) {
            const std::lock_guard<std::mutex> hold(rescue.m_lock);
            writeFailed = GrepTakeFinishedFiles(run, written, false, write);
        }
    };
    std::vector<ov::HRESULT> statuses;
    {
        CGrepPass pass(run.m_pRunSeams ? run.m_pRunSeams->m_nWaitStepNs : 0, &run.m_bCancel);
        for (int32_t k = 0; k < taskCount; ++k) {
            CGrepUniqueData* record = records[size_t(k)].get();
            CBulkSearch* search = searches[size_t(k)].get();
            pass.Start([&core, &run, record, search, claimed] {
                // A worker shows no progress; a test's claim hook still sees every file.
                CBulkProgress hooks{nullptr, claimed};
                CBulkProgress* outer = t_pBulkProgress;
                t_pBulkProgress = &hooks;
                const ov::HRESULT hr = GrepFileLoop(core, run, *record, *search);
                t_pBulkProgress = outer;
                return hr;
            });
        }
        statuses = pass.WaitAll(step);
    }
    if (!ov::Failed(writeFailed))
        writeFailed = GrepTakeFinishedFiles(run, written, true, write);
    bool noMemory = false, limit = false;
    for (const ov::HRESULT s : statuses) {
        noMemory = noMemory || s == ov::E_OUTOFMEMORY;
        limit = limit || s == StatusGrepMatchLimit || s == StatusGrepStoppedAtLimit;
    }
    for (const std::unique_ptr<CBulkSearch>& search : searches)
        writer.m_bBadRange = writer.m_bBadRange || search->m_bBadRange;
    if (ov::Failed(writeFailed))
        writer.m_writeFailed = writeFailed;
    if (noMemory)
        return ov::E_OUTOFMEMORY;
    if (cancelled || (run.m_bCancel.load(std::memory_order_relaxed) && !limit && !run.m_bMaxReached.load()))
        return ov::E_ABORT;
    if (limit || run.m_bMaxReached.load())
        return StatusGrepMatchLimit;
    return 1;
}

}  // namespace

int GrepCanBulkFind(uint64_t runFlags, const CGrepResult* items, int32_t count)
{
    if (runFlags & GrepNoBulkRunFlags)
        return 0;
    if (count < 1)
        return 1;
    int answer = 1;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t flags = items[i].m_nFlags;
        if (flags & ovExFindFuzzy)
            return 0;
        if (flags & (ovFindReplaceRegExp | ovExFindNumberRange))
            answer = 2;
    }
    for (int32_t i = 0; i < count; ++i) {
        const CGrepResult& item = items[i];
        if (HasBreak(item.m_strFind) || HasBreak(item.m_strReplace))
            return 0;
        if ((item.m_nFlags & ovFindReplaceRegExp) && (item.m_strReplace.find(u"\\r") != std::u16string::npos ||
                                                      item.m_strReplace.find(u"\\n") != std::u16string::npos))
            return 0;
    }
    return answer;
}

void GrepSplitBulkItems(std::vector<CReplaceSimple> lists[4], const CGrepResult* items, int32_t count,
                        std::vector<CReplaceItem>& regexItems, std::vector<CReplaceItem>& numRangeItems)
{
    for (int32_t i = 0; i < count; ++i) {
        const CGrepResult& item = items[i];
        const int32_t findLength = int32_t(std::min<size_t>(item.m_strFind.size(), INT32_MAX));
        const int32_t replaceLength = int32_t(std::min<size_t>(item.m_strReplace.size(), INT32_MAX));
        const uint64_t flags = item.m_nFlags;
        if (flags & (ovFindReplaceRegExp | ovExFindNumberRange)) {
            const CReplaceItem entry{item.m_strFind.c_str(), findLength, item.m_strReplace.c_str(), replaceLength,
                                     flags};
            (flags & ovFindReplaceRegExp ? regexItems : numRangeItems).push_back(entry);
            continue;
        }
        const int list = (flags & ovFindReplaceCase ? 0 : 1) + (flags & ovFindReplaceOnlyWord ? 2 : 0);
        lists[list].push_back(CReplaceSimple{item.m_strFind.c_str(), item.m_strReplace.c_str(), findLength,
                                             replaceLength});
    }
    for (int k = 0; k < 4; ++k) {
        std::vector<CReplaceSimple>& list = lists[k];
        SortByLengthString(list.data(), list.data() + list.size());
        RemoveDuplicateReplaceItems(list);
    }
}

ov::HRESULT CDocCore::GrepBulkFind(CGrepData& run, const CFindReplacePair* pairs, int count, CGrepResult*& items)
{
    if (count <= 0)
        return 1;
    if (!pairs)
        return ov::E_INVALIDARG;
    ov::HRESULT status = 1;
    std::unique_ptr<CGrepResult[]> prepared;
    struct CForget {
        CGrepResult*& items;
        CGrepData& run;
        int32_t before, after, ansiLength;
        const CGrepFileSeams* seams;
        ~CForget()
        {
            items = nullptr;
            run.m_nLinesBefore = before;
            run.m_nLinesAfter = after;
            run.m_nFindAnsiLen = ansiLength;
            run.m_pFileSeams = seams;
            // The lists point into the items, which go now.
            for (auto& list : run.m_SimpleLists)
                list.clear();
            run.m_RegexItems.clear();
            run.m_NumRangeItems.clear();
        }
    } forget{items, run, run.m_nLinesBefore, run.m_nLinesAfter, run.m_nFindAnsiLen, run.m_pFileSeams};
    CDocProgress* progress = run.m_pRunSeams && run.m_pRunSeams->m_pProgress ? run.m_pRunSeams->m_pProgress
                                                                            : GetProgress();
    auto body = [&] {
        // The items as the matcher takes them.
        prepared.reset(new CGrepResult[size_t(count)]);
        items = prepared.get();
        for (int i = 0; i < count; ++i) {
            CGrepResult& item = prepared[size_t(i)];
            item.m_strFind = pairs[i].m_strFind;
            item.m_nFlags = pairs[i].m_nFlags;
            PrepareFindString(item.m_strFind, item.m_nFlags, nullptr);
            // As the document's find: a text whose escapes give U+0000 is refused.
            if (HoldsNul(item.m_strFind)) {
                status = StatusFindHoldsNul;
                return;
            }
            if (!(item.m_nFlags & (ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange)))
                MakeLowerFast(item.m_strFind.data(), item.m_strFind.data(), long(item.m_strFind.size()));
        }
        if (GrepCanBulkFind(pairs[0].m_nFlags, items, count) == 0) {
            status = StatusGrepNoBulkFind;
            return;
        }
        const CGrepBulkSeams* seams = run.m_pBulkSeams;
        const int64_t noteFrom = seams && seams->m_nWaitNoteItems > 0 ? seams->m_nWaitNoteItems : GrepBulkWaitNoteItems;
        const bool note = progress && count >= noteFrom;
        if (note)
            ShowPleaseWait(*progress);
        GrepSplitBulkItems(run.m_SimpleLists, items, count, run.m_RegexItems, run.m_NumRangeItems);
        if (note)
            progress->RestoreText();
        if (progress)
            progress->Start(100, int64_t(run.m_Files.size()), FoundMessage, false);
        run.m_nFindLen = MaxMultiItemLength(run.m_SimpleLists);
        run.m_nFindFlags = prepared[0].m_nFlags;
        run.m_nFindLineBreaks = 0;
        if (run.m_Files.empty())
            return;
        // The lines of a bulk find carry no context: a part's lines would depend on where the
        // view was cut into parts.
        run.m_nLinesBefore = run.m_nLinesAfter = 0;
        // The loop's check of the find text in the system code page: judged item by item.
        run.m_nFindAnsiLen = 1;
        run.m_nNextLarge = 0;
        run.m_nNextSmall = 0;
        run.m_nFilesDone = 0;
        run.m_bManyFiles = run.m_Files.size() >= 2;
        if (!EnsureHeapReady(run.m_Heap))
            ov::RaiseNoMemory();
        CGrepFileSeams fileSeams = run.m_pFileSeams ? *run.m_pFileSeams : CGrepFileSeams{};
        CBulkProgress fileProgress{progress, fileSeams.m_pfnClaimed};
        fileSeams.m_pfnClaimed = &BulkFileClaimed;
        run.m_pFileSeams = &fileSeams;
        CBulkProgress* outer = t_pBulkProgress;
        t_pBulkProgress = &fileProgress;
        struct CRestore {
            CBulkProgress* outer;
            ~CRestore() { t_pBulkProgress = outer; }
        } restore{outer};

        CBulkSearch search(*this, run);
        ov::HRESULT hr = 1;
        const int32_t threads =
            std::max(seams && seams->m_nThreads > 0 ? seams->m_nThreads
                     : run.m_pRunSeams && run.m_pRunSeams->m_nThreads > 0 ? run.m_pRunSeams->m_nThreads
                                                                           : g_nMaxThread,
                     1);
        // Files at once only without a match limit: which matches come first under a limit
        // would depend on which worker got there first.
        if (threads >= 2 && run.m_Files.size() >= 2 && run.m_nMaxFound == 0 && !run.m_pFrequencyTexts &&
            ItemsCompile(*this, run)) {
            hr = SearchFilesAtOnce(*this, run, search, progress, threads, fileProgress.m_pfnClaimed);
        } else {
            CGrepUniqueData task;
            if (!EnsureHeapReady(task.m_Heap))
                ov::RaiseNoMemory();
            task.m_pFrequencyTexts = run.m_pFrequencyTexts;
            hr = GrepFileLoop(*this, run, task, search);
            search.WriteFinished(true);
        }
        if (ov::Failed(search.m_writeFailed)) {
            status = search.m_writeFailed;
            return;
        }
        if (hr == StatusGrepStoppedAtLimit || run.m_bMaxReached.load())
            hr = StatusGrepMatchLimit;
        if (hr == ov::E_ABORT || hr == ov::E_OUTOFMEMORY || hr == StatusGrepBadExpression ||
            hr == StatusGrepMatchLimit) {
            status = hr;
            return;
        }
        if (run.m_bCancel.load(std::memory_order_relaxed)) {
            status = ov::E_ABORT;
            return;
        }
        if (search.m_bBadRange) {
            status = StatusGrepBadRange;
            return;
        }
        status = hr < 0 ? 1 : hr;
    };
    if (!ov::CallCatchNoMemory(body))
        status = ov::E_OUTOFMEMORY;
    return status;
}
