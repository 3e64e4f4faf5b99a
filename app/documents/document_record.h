#pragma once
// CDocumentRecord: the core bundle of one document (its configuration record, charset record,
// prompt, observer, progress object and the CBasicDoc), held through a shared pointer by the
// document, its panes and every piece of work queued for it, so the core outlives a
// document closed while work runs. Its serial work queue runs document work off the main
// thread.

#include "core/document/basic_doc.h"
#include "core/document/doc_host.h"
#include "core/document/layout/charset_info.h"
#include "core/runtime/host/progress_hooks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A question or message of the core, as the toolkit shows it.
struct COVAlert {
    COVAlert(std::string text = {}, std::string more = {}, uint32_t flags = 0, uint32_t icon = 0)
        : message(std::move(text)), detail(std::move(more)), buttons(flags), style(icon)
    {
    }
    std::string message;
    std::string detail;
    uint32_t buttons = 0;  // low 4 bits of the flag word: 0 OK, 1 OK Cancel, 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel
    uint32_t style = 0;    // 0x10 critical, 0x30 warning, else informational
    // Labels of the Yes and No buttons when the question names its answers (empty: "Yes", "No").
    std::string yesLabel, noLabel;
    // The document over whose window the alert goes (0: the current document's).
    uint64_t overDocument = 0;
};
/// Shows an alert on the main thread and answers the button's code (1 OK, 2 Cancel,
/// 4 Retry, 6 Yes, 7 No).
using OVAlertRunner = std::function<int(const COVAlert&)>;
void OVSetAlertRunner(OVAlertRunner runner);
/// Shows the alert through the runner (main thread); the default answer without one.
int OVRunAlert(const COVAlert& alert);

/// The statuses of a command rewriting the columns of the whole document, refused before it
/// changed anything: the document cannot be changed, it is not shown as columns, some of its
/// lines are hidden (a filter or a Markdown view), or a cell edit could not be ended.
constexpr int32_t OVStatusReadOnly = int32_t(0xA00000F1u);
constexpr int32_t OVStatusNotColumns = int32_t(0xA00000F2u);
constexpr int32_t OVStatusLinesHidden = int32_t(0xA00000F3u);
constexpr int32_t OVStatusCellEditOpen = int32_t(0xA00000F4u);
/// The key line given to Sort Columns is not a line of the document (refused before anything
/// changed).
constexpr int32_t OVStatusNoKeyLine = int32_t(0xA00000A8u);
/// The message of a failure status in words: the system's text of an error number (below
/// 0x10000, or the one a 0x8007xxxx status stands for), the text of the core's own codes,
/// else "The operation failed." with the code.
std::string OVErrorCodeText(int32_t status);
/// The numbers the words of `OVErrorCodeText` name, in table order (each once).
std::vector<uint32_t> OVErrorCodeTextCodes();
/// The message of a join of lines that failed: what stopped it, and whether the lines
/// before that point were joined (partly) or nothing was changed.
std::string OVJoinStoppedText(int32_t status, bool partly);
/// "“path”: " and the message of status.
std::string OVErrorPathText(int32_t status, const std::string& path);

/// The default answer of a flag word: Cancel where there is one, else OK or Yes.
int OVAlertDefaultAnswer(uint32_t flags);

/// The application's IDocPrompt: alerts on the main thread. From another thread the alert
/// is posted to the main loop and the worker waits; the main thread never waits for a
/// worker, so this cannot deadlock. After the document closed a worker's question gets the
/// default answer without asking.
class CAlertPrompt final : public IDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override;
    void TellChangedDuringNoUndoQuestion() override;
    void ShowErrorCode(int32_t status, int32_t unused, uint32_t flags) override;
    void ShowErrorCodePath(int32_t status, const char16_t* path, uint32_t style) override;
    void ShowMessage(const char16_t* text, uint32_t flags) override;
    void ShowMessageId(uint32_t id, const char16_t* detail, uint32_t style) override;
    int MessageId(uint32_t id, uint32_t type) override;
    int MessageText(const char16_t* text, uint32_t type) override;
    int MessageIdText(uint32_t id, const char16_t* text, uint32_t type) override;
    int AskSaveOverChangedBytes(const char16_t* path, uint8_t causes) override;
    int WarningId(uint32_t id, const char16_t* text) override;
    int WarningIdRunning(uint32_t id, const char16_t* text) override;
    /// The notice of an edit the filter limit refused (it would add or remove lines while the
    /// filter hides lines): OK, or Do Not Show Again, which answers true (the core then turns
    /// the notice off and tells later refusals in the status bar).
    bool MultilineChangeInFilter() override;

    /// Questions from workers get default answers from now on.
    void SetClosed() { *m_pClosed = true; }
    /// How many failures were told to the user so far (a caller tells only what was not).
    int FailuresTold() const { return m_nFailuresTold; }
    /// Runs the alert (on the main thread, or through it from a worker).
    int Run(const COVAlert& alert);

private:
    // Shared with questions posted to the main loop, which may run after the document went.
    std::shared_ptr<std::atomic<bool>> m_pClosed = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> m_nFailuresTold {0};
};

/// The application's IDocObserver: text and undo changes reach the document on the main
/// loop; the rest does nothing.
class CNotifyObserver final : public IDocObserver {
public:
    /// Called on the main loop after the core reported a change (null: nothing).
    void SetListener(std::function<void()> listener);
    void OnDocumentChanged() override { Post(); }
    void OnUndoStateChanged() override { Post(); }

private:
    void Post();
    std::mutex m_mutex;  // the core reports from workers too
    std::function<void()> m_onChanged;
};

/// The document's progress object; it keeps its core document. It lives as long as the
/// document, so the end of each operation, not only its destruction, tells the window.
/// While long work runs on the document (COVDocument::BeginWork) every begin of a display
/// keeps the Stop the work was given: a Stop between two displays of one job is not lost.
class COVProgress final : public CProgressDlg {
public:
    void Begin(unsigned titleId, const char16_t* text, bool hideDiscard, bool hideCancel, bool discardForced) override
    {
        CProgressDlg::Begin(titleId, text, hideDiscard, hideCancel, discardForced);
        if (m_pWorkStop && m_pWorkStop->load())
            m_bCancel = true;
    }
    CBasicDoc* m_pDoc = nullptr;
    /// The running work's Stop (set on the main thread before the work is queued, cleared
    /// after it ended); null when none runs.
    std::shared_ptr<std::atomic<bool>> m_pWorkStop;
};

/// A configuration as a document holds it: loaded by OVLoadConfiguration, its automatic
/// colours resolved and its expression words checked; freed (with what the check holds) by
/// its last holder. ownColours: its file has colours of its own.
std::shared_ptr<CConfigCore> OVLoadDocumentConfiguration(std::u16string_view name, bool& ownColours);

/// Test seam: how the drains of document work queues start from now on: 0 on a worker of
/// the core's pool (as always outside tests), 1 as if the pool could start no worker (a
/// thread of the queue's own drains it), 2 as if no thread could be made at all (the
/// caller of RunCoreWork drains it before it returns).
void OVSetCoreWorkStartRefusedForTest(int refused);

/// At the process's end: tells every document work still running to stop (its progress's
/// cancel), then waits at most bound until no drain of a work queue runs any longer (and
/// none holds its document). True when none runs; false when one still ran at the bound.
/// Thread-safe; never on a drain's own thread.
bool OVWaitForCoreWork(std::chrono::milliseconds bound);

/// The end of the process once its application was released: waits for document work
/// (OVWaitForCoreWork(bound)), then runs then() (a relaunch, say); when work still ran at
/// the bound the process ends at once with status, its streams flushed and nothing of its
/// data destroyed under the worker; otherwise answers status, for main to return.
int OVEndOfProcessAfterCoreWork(int status, std::chrono::milliseconds bound, const std::function<void()>& then);

class CDocumentRecord : public std::enable_shared_from_this<CDocumentRecord> {
public:
    /// A document of the default configuration (OVDefaultConfiguration).
    CDocumentRecord();
    ~CDocumentRecord();
    CDocumentRecord(const CDocumentRecord&) = delete;
    CDocumentRecord& operator=(const CDocumentRecord&) = delete;

    CBasicDoc& Doc() { return *m_pDoc; }
    const std::string& ConfigurationName() const { return m_strConfig; }
    /// The document's own configuration record (one per document: the embedded-language
    /// hook fills its slots). Work queued for the document holds it too.
    const std::shared_ptr<CConfigCore>& Configuration() const { return m_pConfig; }
    bool OwnColours() const { return m_bOwnColours; }
    /// Makes config the document's configuration: the core's record, its tokenizer, the
    /// lines' comment states and a new colour epoch, so panes draw anew. Main thread, never
    /// while the document reads or work runs on it (CanSwitchConfiguration); the old record
    /// lives on while anything still holds it.
    void InstallConfiguration(std::shared_ptr<CConfigCore> config, bool ownColours);
    /// Whether neither a read nor queued work uses the configuration now.
    bool CanSwitchConfiguration();

    /// Runs work on the document's serial queue, then completion(ran) on the main loop;
    /// work is skipped (ran false) while the document reads or after it closed. The queued
    /// work holds this record.
    void RunCoreWork(std::function<void(CDocumentRecord&)> work, std::function<void(bool ran)> completion);
    /// The document closed: queued work is skipped, workers' questions get default answers,
    /// and a running read is asked to stop. Never waits.
    void MarkClosed();
    bool Closed() const { return m_bClosed; }

    CAlertPrompt m_prompt;
    CNotifyObserver m_observer;
    COVProgress m_progress;

private:
    struct CTask {
        std::function<void(CDocumentRecord&)> work;
        std::function<void(bool)> completion;
        std::shared_ptr<CConfigCore> config;  // the record the work reads lives until it ends
    };
    void Drain();

    std::string m_strConfig;
    std::shared_ptr<CConfigCore> m_pConfig;
    bool m_bOwnColours = false;
    CCharsetInfo m_charset;
    std::unique_ptr<CBasicDoc> m_pDoc;
    std::atomic<bool> m_bClosed {false};
    std::mutex m_mutex;
    std::deque<CTask> m_tasks;
    bool m_bWorkerRunning = false;
};
