#pragma once
// The run of one find in files from the panel: the core's search on a thread of its own with
// a progress object the panel polls, the Find button turned into Stop, and back on the main
// thread the results document and a one-line report. The core is reached through one seam
// (OVGrepCoreCall, by default CBasicDoc::Grep), so tests can put a core of their own in its
// place. No toolkit: the window gives the button titles, the timer and the showing of a
// document through COVGrepRunHooks. Main thread only, apart from the core call and the
// progress object's text and cancel flag.

#include "app/find/grep_panel_model.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/settings/list_records.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CBasicDoc;
class COVDocument;
class CDocumentRecord;

/// The progress object of a find in files: the path of the file the core reported last,
/// kept under its own mutex for the panel's timer. The cancel flag is the core's m_bCancel:
/// set on the main thread, read by the searching threads.
class CGrepProgress final : public CProgressDlg {
public:
    ~CGrepProgress() override = default;
    /// Stores the text (null counts as empty); any thread.
    void SetText(const char16_t* text) override;
    /// A copy of the text; any thread.
    std::u16string Text() const;

private:
    mutable std::mutex m_mutex;
    std::u16string m_text;
};

/// The arguments of one core call, as the run hands them on.
struct COVGrepCall {
    std::vector<CFindReplacePair> items;
    /// The folders joined by "|", a slash, an optional "(?#<)" and the file specification.
    std::u16string path;
    uint32_t codePage = 0;
    /// Files to ignore; empty passes null.
    std::u16string ignore;
    int64_t maxMatches = 0;
    /// 100-ns intervals since 1601, 0 for none.
    uint64_t dateMin = 0, dateMax = 0;
    int32_t above = 0, below = 0;
    /// Passed only when present.
    std::optional<std::u16string> separator, batchSeparator;
    bool operator==(const COVGrepCall&) const = default;
};

/// The seam to the core: runs the find in files on the document (on the run's thread) and
/// answers its status; count receives the matches (left alone on failure).
using OVGrepCoreCall = std::function<int32_t(CBasicDoc& doc, const COVGrepCall& call, int64_t& count)>;
/// The real call: CBasicDoc::Grep.
int32_t OVGrepWithDocument(CBasicDoc& doc, const COVGrepCall& call, int64_t& count);

/// The title of a results document: at most maxLength − length(place) − 8 units of the find
/// text (kept between 0 and 80), "…" when it was cut, then " 🔎 " and the place.
std::u16string OVSearchResultTitle(std::u16string_view find, std::u16string_view place, int64_t maxLength);

/// The report of a count: "1 match was found." or "%lld matches were found.".
std::string OVGrepCountText(int64_t count);

/// A command-line date as a date of the panel (local midnight).
OVGrepDate OVGrepDateOfRequest(const COVRequestDate& date);

/// What the run asks of the window; an empty hook does nothing.
struct COVGrepRunHooks {
    /// A new untitled results document that is not shown yet; null with error when none.
    std::function<std::shared_ptr<COVDocument>(std::string& error)> newResultsDocument;
    /// The Find button reads Stop and the replace button is disabled (running), or back.
    std::function<void(bool running)> setRunning;
    /// Starts a repeating timer calling tick every 0.2 s; its id.
    std::function<uint64_t(std::function<void()> tick)> startTimer;
    std::function<void(uint64_t id)> stopTimer;
    /// Shows the results document in a window of its own; its id for messages (0: none).
    std::function<uint64_t(const std::shared_ptr<COVDocument>& document)> showResults;
    /// Starts the core call on a thread of its own (tests may run it elsewhere); empty: a
    /// thread of the run's own with the core workers' stack, joined by Shutdown.
    std::function<void(std::function<void()> work)> startThread;
    /// The time in seconds (OVTimeNow when empty).
    std::function<double()> now;
};

/// The run of the panel. The panel owns it through a shared pointer; the core's thread holds
/// it weakly, the progress object and the results document strongly.
class COVGrepRun : public std::enable_shared_from_this<COVGrepRun> {
public:
    /// Gets the results document (null when nothing was searched) and whether the search
    /// succeeded (not stopped, no failure).
    using Completion = std::function<void(std::shared_ptr<COVDocument> results, bool ok)>;

    COVGrepRun(OVGrepPanelModel& model, COVGrepRunHooks hooks, OVGrepCoreCall core = OVGrepWithDocument);
    ~COVGrepRun();
    COVGrepRun(const COVGrepRun&) = delete;
    COVGrepRun& operator=(const COVGrepRun&) = delete;

    /// Whether a search runs (`searching`).
    bool Searching() const { return m_pProgress != nullptr; }
    /// The progress object of the running search, null when none.
    const std::shared_ptr<CGrepProgress>& Progress() const { return m_pProgress; }
    /// Stop: marks the running search cancelled (nothing without one).
    void Stop();
    /// As the application quits: stops a running search and waits for its thread, calling
    /// pump meanwhile when given (the thread may wait for the main loop, as for a prompt);
    /// what it posted back is let go on the main thread or never runs.
    void Shutdown(const std::function<void()>& pump = {});
    /// `findClicked:`: stops a running search, else starts one.
    void FindClicked();
    /// `findWithCompletion:extract:`: the preamble, then the search (done gets the results
    /// document, or null when nothing was searched).
    void FindWithCompletion(Completion done, bool extract);
    /// While a search runs: says "A search in files is already running.", hands done nil
    /// and answers true; false otherwise.
    bool RefusedWhileSearching(const Completion& done);
    /// `grepIn:extract:completion:` on the folder the preamble gave.
    void GrepIn(const std::string& folder, bool extract, Completion done);
    /// On the main thread as a search's end arrives from poster, the thread that ran it: joins
    /// that thread when it is the run's own (nothing when the search ran elsewhere).
    void JoinEndedThread(std::thread::id poster);
    /// Whether the run holds a search's thread not yet joined (tests).
    bool HoldsThread() const { return m_thread.joinable(); }
    /// `grepEnded:result:count:flags:outputBar:aborted:completion:`.
    void GrepEnded(const std::shared_ptr<COVDocument>& results, int32_t result, int64_t count, uint64_t flags,
                   bool outputBar, bool aborted, const Completion& done);
    /// `showProgress`: the file being searched.
    void ShowProgress();
    /// The arguments of the last core call (tests).
    const COVGrepCall& LastCall() const { return m_lastCall; }
    /// The grep title the run gave its results document.
    const std::optional<std::string>& LastTitle() const { return m_lastTitle; }

    void SetCore(OVGrepCoreCall core) { m_core = std::move(core); }
    COVGrepRunHooks& Hooks() { return m_hooks; }

private:
    OVGrepPanelModel& m_model;
    COVGrepRunHooks m_hooks;
    OVGrepCoreCall m_core;
    std::shared_ptr<CGrepProgress> m_pProgress;
    uint64_t m_timer = 0;
    double m_t0 = 0;
    COVGrepCall m_lastCall;
    std::optional<std::string> m_lastTitle;
    std::thread m_thread;
    /// Set by the run's thread as its work ends.
    std::shared_ptr<std::atomic<bool>> m_threadDone;
    bool m_bQuitting = false;
};
