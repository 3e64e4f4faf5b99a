#pragma once
// Find in files end to end for a batch of items: each item's header, its find text prepared
// in every form the scans need, one worker task per thread over the file list, the wait in
// steps with progress and cancel, the finished files written in file order while the others
// are searched, the one-task retry after running out of memory, and the frequency lists
// merged in file order. The pass of tasks and the in-order hand-over of finished files are
// shared with the replace run.

#include "core/document/grep/grep_data.h"
#include "core/document/workpool/async_task.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDocCore;
class CDocProgress;

/// Test seams of a run's driver (CGrepData::m_pRunSeams); the defaults are the editor's.
struct CGrepRunSeams {
    /// Threads a run may use (0: g_nMaxThread).
    int32_t m_nThreads = 0;
    /// One step of the driver's wait for a task, in nanoseconds (0: 500 ms).
    int64_t m_nWaitStepNs = 0;
    /// The progress object (null: the document core's).
    CDocProgress* m_pProgress = nullptr;
    /// The system ANSI code page the find text is prepared for (0: ov::AnsiCodePage()).
    uint32_t m_nAnsiCodePage = 0;
    /// Called before the record of task k is made (a test may raise out of memory here).
    void (*m_pfnRecordMade)(CGrepData& run, int32_t task) = nullptr;
    /// Called with the status of task k of the first pass once it ended, in task order.
    void (*m_pfnTaskEnded)(CGrepData& run, int32_t task, ov::HRESULT status) = nullptr;
};

/// Status of an item whose number range does not parse.
inline constexpr ov::HRESULT StatusGrepBadRange = static_cast<ov::HRESULT>(0xA0000039u);

/// The wait step of the editor.
inline constexpr int64_t GrepWaitStepNs = 500000000;

/// The worker tasks of one pass of a run: each started on the core's worker pool (on the
/// calling thread when the pool refuses it) and waited for in creation order in steps.
/// Every task started is waited for before the pass goes, on every path (also when the
/// driver leaves by the out-of-memory escape).
class CGrepPass {
public:
    /// cancel (may be null) is set when the pass goes with tasks not waited for (an escape
    /// out of the driver), so that they stop at their next file instead of searching on.
    CGrepPass(int64_t stepNs, std::atomic<bool>* cancel)
        : m_nStepNs(stepNs > 0 ? stepNs : GrepWaitStepNs), m_pCancel(cancel)
    {
    }
    ~CGrepPass();
    CGrepPass(const CGrepPass&) = delete;
    CGrepPass& operator=(const CGrepPass&) = delete;

    /// Starts body as a task. Raises out of memory when no task record can be had (nothing
    /// runs then).
    void Start(std::function<ov::HRESULT()> body);
    /// Waits for every task in creation order; while the one waited for is still running,
    /// step() runs after each wait step. The tasks' statuses in creation order. The tasks
    /// are released.
    std::vector<ov::HRESULT> WaitAll(const std::function<void()>& step);

private:
    using CTask = ov::AsyncDetail::TASK_OF<std::function<ov::HRESULT()>>;

    int64_t m_nStepNs;
    std::atomic<bool>* m_pCancel;
    std::vector<CTask*> m_Tasks;
};

/// Hands the files of run.m_Files from next on to take, in file order, as long as they are
/// done (acquire reads of m_bDone, so a file's lines are complete); with all, every file
/// that is left, done or not (after the tasks ended). next moves past each file handed
/// over. take answers 0, or a failure that stops the hand-over (next then stays at that
/// file) and is returned.
ov::HRESULT GrepTakeFinishedFiles(CGrepData& run, size_t& next, bool all,
                                  const std::function<ov::HRESULT(CGrepFileInfo&)>& take);

/// Writes text into the output document core as document lines (`GrepAppendDocumentLines`):
/// 0, or 0x8007000E when a line could not be added (the lines before stay).
ov::HRESULT GrepOutputText(CDocCore& core, CGrepData& run, const char16_t* text, int64_t n);

/// The find text in the system ANSI code page ansiCodePage, or nothing: empty when that page
/// is UTF-8 or the text does not come back unchanged from the page.
std::string GrepAnsiPattern(CDocCore& core, const std::u16string& find, uint32_t ansiCodePage);

/// The UTF-8 bytes of a UTF-16 text (an unpaired surrogate as the kernel writes it).
std::string Utf16ToUtf8String(const std::u16string& text);

/// The line breaks of a find text: every CR and LF; in an expression also its \r and \n
/// escapes (a backslash escaped by the one before it escapes nothing).
int32_t GrepFindLineBreaks(const std::u16string& find, bool expression);

/// The tasks of a run of threads threads over files files of which large are large: the
/// number of tasks, and in tasksOnLarge how many of them start with the large files.
int32_t GrepTaskCount(int32_t threads, int32_t files, int32_t large, int32_t& tasksOnLarge);
