// Find in files end to end: the items of a batch one after another (GrepFindBatchArray), one
// item over the whole file list (GrepFile) with its header, its prepared find forms, the
// worker tasks, the wait with progress and cancel, the in-order writing of finished files,
// the one-task retry after running out of memory and the frequency lists in file order.

#include "core/document/grep/grep_find_run.h"

#include "core/document/doc_core.h"
#include "core/document/grep/grep_file_loop.h"
#include "core/document/grep/grep_write_lines.h"
#include "core/document/replace/replace_driver.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/memory/heap_ready.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_string.h"
#include "core/search/find_units.h"
#include "core/search/num_range.h"
#include "core/settings/list_records.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr uint32_t CpUtf8 = 65001;
/// The run's flags that never pass to an item: case, whole word and expression are the item's own.
constexpr uint64_t ItemOwnFlags = ovFindReplaceCase | ovFindReplaceOnlyWord | ovFindReplaceRegExp;
/// The progress message that shows the matches found and the files done.
constexpr uint16_t FoundMessage = 670;
constexpr char16_t FindMark[] = u"$(Find)";
constexpr size_t FindMarkLength = 7;

bool HasBreak(const std::u16string& text)
{
    return text.find_first_of(u"\r\n") != std::u16string::npos;
}

// The header with every "$(Find)" replaced by the find text, left to right, each search
// going on after the text put in. In the run's heap (a long header times a long find text
// is no stack frame); null when it would not fit a document's lines (n is then -1).
const char16_t* ExpandHeader(CGrepData& run, const char16_t* header, std::u16string_view find, int64_t& n)
{
    const std::u16string_view h(header);
    int64_t marks = 0;
    for (size_t at = h.find(FindMark); at != std::u16string_view::npos; at = h.find(FindMark, at + FindMarkLength))
        ++marks;
    // Checked before anything is allocated: at most 2^31 - 1 units in all.
    const int64_t most = INT32_MAX;
    const int64_t rest = int64_t(h.size()) - marks * int64_t(FindMarkLength);
    if (rest > most || (marks > 0 && int64_t(find.size()) > (most - rest) / marks)) {
        n = -1;
        return nullptr;
    }
    n = rest + marks * int64_t(find.size());
    auto* out = static_cast<char16_t*>(run.m_Heap.Alloc(size_t(n + 1) * 2));
    char16_t* w = out;
    size_t from = 0;
    for (size_t at = h.find(FindMark); at != std::u16string_view::npos; at = h.find(FindMark, from)) {
        w = std::copy(h.begin() + from, h.begin() + at, w);
        w = std::copy(find.begin(), find.end(), w);
        from = at + FindMarkLength;
    }
    w = std::copy(h.begin() + from, h.end(), w);
    *w = 0;
    return out;
}

// The prepared forms of one item, owned for the length of the item.
struct CItemForms {
    std::u16string m_find;
    std::u16string m_upper;
    std::string m_ansi;
    std::string m_ansiUpper;
    std::string m_utf8;
    std::string m_utf8Upper;
};

// The per-task records of an item and the frequency lists they fill.
struct CItemTasks {
    std::vector<std::unique_ptr<CGrepUniqueData>> m_records;
    std::vector<std::unique_ptr<std::vector<const char16_t*>>> m_frequency;
    std::vector<CGrepFrequencySpan> m_spans;  // of records already destroyed
    std::vector<const std::vector<const char16_t*>*> m_spanLists;  // the list of each span

    CGrepUniqueData& Make(CGrepData& run)
    {
        auto record = std::make_unique<CGrepUniqueData>();
        EnsureHeapReady(record->m_Heap);
        if (run.m_pFrequencyTexts) {
            m_frequency.push_back(std::make_unique<std::vector<const char16_t*>>());
            record->m_pFrequencyTexts = m_frequency.back().get();
        }
        m_records.push_back(std::move(record));
        return *m_records.back();
    }
    // Keeps the spans of the record at index i before it goes.
    void KeepSpans(size_t i)
    {
        for (const CGrepFrequencySpan& span : m_records[i]->m_FrequencySpans) {
            m_spans.push_back(span);
            m_spanLists.push_back(m_records[i]->m_pFrequencyTexts);
        }
        m_records[i]->m_FrequencySpans.clear();
    }
};

// Every item's status of a pass, as one: out of memory of a task (the retry may mend it),
// the match limit, a cancel, any other failure (kept as it is). A task stopped because
// another reached the limit says nothing of its own.
struct CItemStatus {
    ov::HRESULT m_hr = 1;
    bool m_bNoMemory = false;

    void Take(ov::HRESULT s, const CGrepData& run)
    {
        if (s == StatusGrepStoppedAtLimit || (s == ov::E_ABORT && run.m_bMaxReached.load()))
            return;
        if (s == ov::E_OUTOFMEMORY) {
            m_bNoMemory = true;
            return;
        }
        // A task's status is that of its last file; a file's own failure is a line of the
        // results, never the item's status. What ends a task as a whole is: a cancel, the
        // match limit, an expression that does not compile, a scan that is not there.
        if (s != ov::E_ABORT && s != StatusGrepMatchLimit && s != StatusGrepBadExpression && s != ov::E_NOTIMPL)
            return;
        // A failure of its own (an expression that does not compile) outranks a cancel,
        // which outranks the match limit.
        auto rank = [](ov::HRESULT h) { return h >= 0 ? (h == StatusGrepMatchLimit ? 1 : 0) : h == ov::E_ABORT ? 2 : 3; };
        if (rank(s) > rank(m_hr))
            m_hr = s;
    }
};

ov::HRESULT WriteFile(CDocCore& core, CGrepData& run, CGrepFileInfo& file)
{
    ov::HRESULT hr = ov::S_OK;
    if (file.m_Results.m_nCount != 0)
        hr = GrepWriteResultLines(core, run, file.m_Results);
    file.m_Results.FreeTexts();
    return hr;
}

}  // namespace

CGrepPass::~CGrepPass()
{
    if (!m_Tasks.empty() && m_pCancel)
        m_pCancel->store(true, std::memory_order_relaxed);
    for (CTask* task : m_Tasks) {
        ov::WaitAsyncTask(task);
        ov::ReleaseAsyncTask(task);
    }
}

void CGrepPass::Start(std::function<ov::HRESULT()> body)
{
    m_Tasks.reserve(m_Tasks.size() + 1);  // before the task exists: it is never lost
    m_Tasks.push_back(ov::RunAsync(std::move(body)));
}

std::vector<ov::HRESULT> CGrepPass::WaitAll(const std::function<void()>& step)
{
    std::vector<ov::HRESULT> statuses;
    statuses.reserve(m_Tasks.size());
    for (CTask* task : m_Tasks) {
        while (!ov::WaitAsyncTaskFor(task, m_nStepNs))
            step();
        statuses.push_back(task->m_result);
    }
    for (CTask* task : m_Tasks)
        ov::ReleaseAsyncTask(task);
    m_Tasks.clear();
    return statuses;
}

ov::HRESULT GrepTakeFinishedFiles(CGrepData& run, size_t& next, bool all,
                                  const std::function<ov::HRESULT(CGrepFileInfo&)>& take)
{
    for (; next < run.m_Files.size(); ++next) {
        CGrepFileInfo& file = run.m_Files[next];
        if (!all && !file.m_bDone.load(std::memory_order_acquire))
            return ov::S_OK;
        const ov::HRESULT hr = take(file);
        if (ov::Failed(hr))
            return hr;
    }
    return ov::S_OK;
}

ov::HRESULT GrepOutputText(CDocCore& core, CGrepData& run, const char16_t* text, int64_t n)
{
    return GrepAppendDocumentLines(core, run, text, n);
}

std::string Utf16ToUtf8String(const std::u16string& text)
{
    if (text.empty())
        return {};
    if (text.size() > size_t(LONG_MAX / 4))
        ov::RaiseBadSize();
    std::string out(size_t(Utf16ToUtf8Len(text.data(), long(text.size()))), '\0');
    out.resize(size_t(Utf16ToUtf8_unbound(text.data(), long(text.size()), out.data())));
    return out;
}

std::string GrepAnsiPattern(CDocCore&, const std::u16string& find, uint32_t ansiCodePage)
{
    if (ansiCodePage == CpUtf8 || find.empty() || find.size() > size_t(INT32_MAX / 8))
        return {};
    const int n = int(find.size());
    bool defaulted = false;
    const int bytes = ov::Utf16ToMultiByte(ansiCodePage, 0, find.data(), n, nullptr, 0, nullptr);
    if (bytes <= 0)
        return {};
    std::string ansi(size_t(bytes), '\0');
    if (ov::Utf16ToMultiByte(ansiCodePage, 0, find.data(), n, ansi.data(), bytes, &defaulted) != bytes || defaulted)
        return {};
    const int units = ov::MultiByteToUtf16(ansiCodePage, 0, ansi.data(), bytes, nullptr, 0);
    if (units != n)
        return {};
    std::u16string back(size_t(units), u'\0');
    if (ov::MultiByteToUtf16(ansiCodePage, 0, ansi.data(), bytes, back.data(), units) != units || back != find)
        return {};
    return ansi;
}

int32_t GrepFindLineBreaks(const std::u16string& find, bool expression)
{
    int32_t n = 0;
    for (size_t i = 0; i < find.size(); ++i) {
        if (find[i] == u'\r' || find[i] == u'\n') {
            ++n;
        } else if (expression && find[i] == u'\\' && i + 1 < find.size()) {
            ++i;
            n += find[i] == u'n' || find[i] == u'r';
        }
    }
    return n;
}

int32_t GrepTaskCount(int32_t threads, int32_t files, int32_t large, int32_t& tasksOnLarge)
{
    threads = std::max(threads, 1);
    large = std::clamp(large, 0, std::max(files, 0));
    tasksOnLarge = std::min({large, threads, std::max(1, threads / 2)});
    return std::min(tasksOnLarge + (files - large), threads);
}

namespace {
ov::HRESULT GrepFileItem(CDocCore& core, CGrepData& run, uint64_t flags, const char16_t* findText);
}

ov::HRESULT CDocCore::GrepFindBatchArray(CGrepData& run, const CFindReplacePair* items, int32_t count)
{
    if (count <= 0)
        return 1;
    if (!items)
        return ov::E_INVALIDARG;
    CDocProgress* progress = run.m_pRunSeams && run.m_pRunSeams->m_pProgress ? run.m_pRunSeams->m_pProgress
                                                                            : GetProgress();
    const auto flagsOf = [&](int32_t i) { return items[i].m_nFlags | (run.m_nRunFlags & ~ItemOwnFlags); };
    // A find text whose escapes give U+0000 is refused as the document's find refuses it:
    // every item is checked before the first one runs, so a refused batch writes nothing.
    bool refused = false;
    auto check = [&] {
        for (int32_t i = 0; i < count && !refused; ++i)
            refused = PreparedFindHoldsNul(items[i].m_strFind, flagsOf(i));
    };
    if (!ov::CallCatchNoMemory(check))
        return ov::E_OUTOFMEMORY;
    if (refused)
        return StatusFindHoldsNul;
    ov::HRESULT status = 1;
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t flags = flagsOf(i);
        status = GrepFile(run, flags, items[i].m_strFind.c_str());
        // The match limit holds for the whole batch: the items after it would find nothing.
        if (status < 0 || status == StatusGrepMatchLimit)
            return status;
        if (count > 1 && progress)
            progress->NextStage(0);
    }
    return status;
}

ov::HRESULT CDocCore::GrepFile(CGrepData& run, uint64_t flags, const char16_t* find)
{
    ov::HRESULT status = 1;
    auto item = [&] { status = GrepFileItem(*this, run, flags, find ? find : u""); };
    if (!ov::CallCatchNoMemory(item))
        status = ov::E_OUTOFMEMORY;
    // The next item starts with every file to search and no line left of this one.
    for (CGrepFileInfo& file : run.m_Files) {
        file.m_Results.Clear();
        file.m_bDone.store(false, std::memory_order_relaxed);
    }
    return status;
}

namespace {

ov::HRESULT GrepFileItem(CDocCore& core, CGrepData& run, uint64_t flags, const char16_t* findText)
{
    const CGrepRunSeams* seams = run.m_pRunSeams;
    CDocProgress* progress = seams && seams->m_pProgress ? seams->m_pProgress : core.GetProgress();
    CItemForms forms;
    // The find text as the scans search it, prepared before anything is written: one whose
    // escapes give U+0000 is refused as the document's find refuses it. The header names
    // the text as it was typed.
    forms.m_find = findText;
    PrepareFindString(forms.m_find, flags, nullptr);
    if (HoldsNul(forms.m_find))
        return StatusFindHoldsNul;

    // The header.
    if (run.m_bHeader && run.m_pszHeader) {
        int64_t n = 0;
        const char16_t* header = ExpandHeader(run, run.m_pszHeader, findText, n);
        if (!header)
            return ov::E_INVALIDARG;
        const ov::HRESULT hr = GrepOutputText(core, run, header, n);
        ov::PrivateHeapFree(run.m_Heap.m_hHeap, const_cast<char16_t*>(header));
        if (ov::Failed(hr))
            return hr;
    }

    if (forms.m_find.empty())
        return 1;
    const bool expression = (flags & ovFindReplaceRegExp) != 0;
    const bool numberRange = (flags & ovExFindNumberRange) != 0;
    const bool special = expression || numberRange || (flags & ovExFindFuzzy);
    const bool ignoreCase = !(flags & ovFindReplaceCase);
    const uint32_t ansiPage = seams && seams->m_nAnsiCodePage ? seams->m_nAnsiCodePage : ov::AnsiCodePage();

    // The ANSI bytes (only a text that comes back unchanged).
    forms.m_ansi = GrepAnsiPattern(core, forms.m_find, ansiPage);

    // One line: the literal kernels serve a find text without line breaks.
    run.m_bSingleLine = !expression && !HasBreak(forms.m_find);
    if (!(flags & (ovFindReplaceRegExp | ovExFindSeparateCRLF | ovExFindNumberRange)) && run.m_bSingleLine)
        flags |= ovExFindSeparateCRLF;

    // Case forms.
    if (!special) {
        forms.m_utf8 = Utf16ToUtf8String(forms.m_find);
        if (ignoreCase) {
            forms.m_upper.resize(forms.m_find.size());
            MakeUpperFast(forms.m_find.data(), forms.m_upper.data(), long(forms.m_find.size()));
            MakeLowerFast(forms.m_find.data(), forms.m_find.data(), long(forms.m_find.size()));
            // A character whose upper-case form has another UTF-8 length cannot be matched
            // byte for byte: UTF-8 files are then converted (no upper-case bytes).
            if (!HasCaseLengthChange(forms.m_find.data(), int64_t(forms.m_find.size()))) {
                forms.m_utf8 = Utf16ToUtf8String(forms.m_find);
                forms.m_utf8Upper = Utf16ToUtf8String(forms.m_upper);
            }
            if (!forms.m_ansi.empty()) {
                forms.m_ansiUpper = forms.m_ansi;
                // Only single-byte characters fold: a trail byte of a double-byte character
                // is part of that character (0x83 0x41 is not 0x83 0x61 in another case).
                for (size_t i = 0; i < forms.m_ansi.size(); ++i) {
                    const char c = forms.m_ansi[i];
                    if (ov::IsLeadByteOf(ansiPage, uint8_t(c))) {
                        ++i;
                        continue;
                    }
                    if (c >= 'A' && c <= 'Z')
                        forms.m_ansi[i] = char(c - 'A' + 'a');
                    else if (c >= 'a' && c <= 'z')
                        forms.m_ansiUpper[i] = char(c - 'a' + 'A');
                }
            }
        }
    }

    // A lone surrogate half has no UTF-8 bytes (they would be those of U+FFFD): UTF-8 files
    // are then converted, where it matches only a lone half as in the document.
    if (ov::HoldsLoneHalf(forms.m_find.data(), int64_t(forms.m_find.size()))) {
        forms.m_utf8.clear();
        forms.m_utf8Upper.clear();
    }

    // The number range.
    CNumRange range;
    run.m_pNumRange = nullptr;
    if (numberRange) {
        const CNumberLocale locale = core.FrameNumberLocale();
        if (range.ParseStringChars(forms.m_find.c_str(), locale.m_wchDec, locale.m_wchThousand, flags) == 0)
            return StatusGrepBadRange;
        run.m_pNumRange = range.m_bValid ? &range : nullptr;
    }
    // The range lives in this frame: no task may see it after the item.
    struct CForget {
        CGrepData& run;
        ~CForget() { run.m_pNumRange = nullptr; }
    } forget{run};

    // Progress: the files done of all, and the matches found.
    const int32_t files = int32_t(run.m_Files.size());
    bool cancelledAtStart = false;
    if (progress) {
        progress->SetText(run.m_bHeader ? forms.m_find.c_str() : u"");
        progress->Start(1, files, FoundMessage, false);
        // The count shown starts at the matches found so far (by the items before).
        const int64_t found = run.m_nFound.load(std::memory_order_relaxed);
        if (!(files >= 2 ? progress->SetPos(found, files) : UpdateDocProgress(progress, found, 0))) {
            cancelledAtStart = true;
            run.m_bCancel.store(true, std::memory_order_relaxed);
        }
    }

    // The run's view of the item.
    bool ascii = true;
    for (const char c : forms.m_ansi)
        ascii = ascii && uint8_t(c) < 0x80;
    run.m_bFindAscii = ascii || ansiPage == CpUtf8;
    run.m_pszFind = forms.m_find.c_str();
    run.m_pszFindUpper = forms.m_upper.empty() ? nullptr : forms.m_upper.c_str();
    run.m_pszFindAnsi = forms.m_ansi.c_str();
    run.m_pszFindAnsiUpper = forms.m_ansiUpper.c_str();
    run.m_pszFindUtf8 = forms.m_utf8.c_str();
    run.m_pszFindUtf8Upper = forms.m_utf8Upper.c_str();
    run.m_nFindLen = int32_t(std::min<size_t>(forms.m_find.size(), INT32_MAX));
    run.m_nFindAnsiLen = int32_t(std::min<size_t>(forms.m_ansi.size(), INT32_MAX));
    run.m_nFindUtf8Len = int32_t(std::min<size_t>(forms.m_utf8.size(), INT32_MAX));
    run.m_nFindFlags = flags;
    run.m_bManyFiles = files >= 2;
    run.m_nNextLarge = 0;
    run.m_nNextSmall = 0;
    run.m_nFilesDone = 0;
    run.m_nFileFraction = 0;
    run.m_bRetry = false;
    run.m_nFindLineBreaks = GrepFindLineBreaks(forms.m_find, expression);
    struct CForgetFind {
        CGrepData& run;
        ~CForgetFind()
        {
            run.m_pszFind = run.m_pszFindUpper = nullptr;
            run.m_pszFindAnsi = run.m_pszFindAnsiUpper = run.m_pszFindUtf8 = run.m_pszFindUtf8Upper = nullptr;
        }
    } forgetFind{run};

    // Tasks: large files on at most half of the threads.
    const int32_t threads = seams && seams->m_nThreads > 0 ? seams->m_nThreads : std::max(g_nMaxThread, 1);
    int32_t onLarge = 0;
    const int32_t taskCount = GrepTaskCount(threads, files, run.m_nLargeFiles, onLarge);
    run.m_nThreads = taskCount;
    if (taskCount <= 0)
        return 1;

    if (cancelledAtStart)
        return ov::E_ABORT;

    // The tasks allocate from the run's heap at the same time: it is made before any starts.
    if (!EnsureHeapReady(run.m_Heap))
        return ov::E_OUTOFMEMORY;

    CItemTasks tasks;
    size_t written = 0;
    bool cancelled = false;
    ov::HRESULT writeFailed = ov::S_OK;
    auto write = [&](CGrepFileInfo& file) { return WriteFile(core, run, file); };
    // Between wait steps: progress, cancel, and the files finished so far in file order.
    auto step = [&] {
        if (progress && !cancelled) {
            bool goOn = true;
            if (run.m_bManyFiles) {
                progress->m_nItems = std::min(files, run.m_nFilesDone.load(std::memory_order_relaxed));
                goOn = progress->SetPos(run.m_nFound.load(std::memory_order_relaxed), files);
            } else {
                const int32_t fraction = std::atomic_ref<int32_t>(run.m_nFileFraction).load(std::memory_order_relaxed);
                goOn = UpdateDocProgress(progress, run.m_nFound.load(std::memory_order_relaxed), uint32_t(fraction));
            }
            if (!goOn) {
                cancelled = true;
                run.m_bCancel.store(true, std::memory_order_relaxed);
            }
        }
        if (!ov::Failed(writeFailed)) {
            writeFailed = GrepTakeFinishedFiles(run, written, false, write);
            if (ov::Failed(writeFailed))
                run.m_bCancel.store(true, std::memory_order_relaxed);  // no further lines can be shown
        }
    };
    auto startTask = [&](CGrepPass& pass, CGrepUniqueData& record) {
        CGrepUniqueData* r = &record;
        pass.Start([&core, &run, r] { return ThreadGrepFile(core, run, *r); });
    };

    // The first pass: one task per thread, waited for in creation order.
    CItemStatus status;
    {
        CGrepPass pass(seams ? seams->m_nWaitStepNs : 0, &run.m_bCancel);
        for (int32_t k = 0; k < taskCount; ++k) {
            if (seams && seams->m_pfnRecordMade)
                seams->m_pfnRecordMade(run, k);
            CGrepUniqueData& record = tasks.Make(run);
            record.m_bSmallFiles = k >= onLarge;
            startTask(pass, record);
        }
        int32_t k = 0;
        for (const ov::HRESULT s : pass.WaitAll(step)) {
            if (seams && seams->m_pfnTaskEnded)
                seams->m_pfnTaskEnded(run, k, s);
            ++k;
            status.Take(s, run);
        }
    }

    // Out of memory: one more pass with one task and smaller views over every file not
    // done yet, large and small, from the first; the files before stay written.
    if (status.m_bNoMemory && !cancelled && !ov::Failed(writeFailed) && status.m_hr == 1 &&
        !run.m_bCancel.load(std::memory_order_relaxed)) {
        for (size_t i = tasks.m_records.size(); i-- > 1;) {
            tasks.KeepSpans(i);
            tasks.m_records.pop_back();
        }
        CGrepUniqueData& record = *tasks.m_records.front();
        run.m_bRetry = true;
        record.m_bSmallFiles = false;
        run.m_nNextLarge = 0;
        run.m_nNextSmall = 0;
        status.m_bNoMemory = false;
        CGrepPass pass(seams ? seams->m_nWaitStepNs : 0, &run.m_bCancel);
        startTask(pass, record);
        for (const ov::HRESULT s : pass.WaitAll(step))
            status.Take(s, run);
    }

    // The found texts of a frequency count, in file order whatever task found them.
    if (run.m_pFrequencyTexts) {
        for (size_t i = 0; i < tasks.m_records.size(); ++i)
            tasks.KeepSpans(i);
        std::vector<size_t> order(tasks.m_spans.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return tasks.m_spans[a].m_nFile < tasks.m_spans[b].m_nFile; });
        size_t total = run.m_pFrequencyTexts->size();
        for (const CGrepFrequencySpan& span : tasks.m_spans)
            total += span.m_nEnd - span.m_nBegin;
        run.m_pFrequencyTexts->reserve(total);
        for (const size_t i : order) {
            const CGrepFrequencySpan& span = tasks.m_spans[i];
            const auto& list = *tasks.m_spanLists[i];
            run.m_pFrequencyTexts->insert(run.m_pFrequencyTexts->end(), list.begin() + ptrdiff_t(span.m_nBegin),
                                          list.begin() + ptrdiff_t(span.m_nEnd));
        }
    }

    // The records go.
    tasks.m_records.clear();
    tasks.m_frequency.clear();

    // What is left, in file order (files without lines add nothing).
    if (!ov::Failed(writeFailed))
        writeFailed = GrepTakeFinishedFiles(run, written, true, write);

    // One status for the item.
    if (ov::Failed(writeFailed))
        return writeFailed;
    if (status.m_hr < 0)
        return status.m_hr;
    if (cancelled)
        return ov::E_ABORT;
    if (status.m_bNoMemory)
        return ov::E_OUTOFMEMORY;
    if (run.m_bMaxReached.load() || (run.m_nMaxFound != 0 && run.m_nFound.load() >= run.m_nMaxFound))
        return StatusGrepMatchLimit;
    return status.m_hr;
}

}  // namespace
