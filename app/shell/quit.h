#pragma once
// Leaving the application: one path for the quit command, the last window's close and the
// termination signals. It asks about edited documents, waits for every save it started,
// stops documents still reading, then runs the will-terminate work and ends the main loop.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// What the quit path knows of one open document.
struct COVQuitDocument {
    uint64_t id = 0;
    std::string title;
    bool edited = false;
    bool reading = false;
};

/// The answer to the question about one edited document.
enum class OVReviewAnswer { Save, DontSave, Cancel };

/// Why a quit was asked for.
enum class OVQuitReason { Command, LastWindowClosed, Signal };

/// The application's side of quitting (the toolkit and the documents).
class IOVQuitHost {
public:
    virtual ~IOVQuitHost() = default;
    /// The open documents in window order.
    virtual std::vector<COVQuitDocument> Documents() = 0;
    /// Asks whether to save the edited document, offering to give the answer for every
    /// edited document that follows when offerAll; done(answer, forAll) is called once, maybe
    /// later from the main loop.
    virtual void AskSave(const COVQuitDocument& doc, bool offerAll,
                         std::function<void(OVReviewAnswer, bool forAll)> done) = 0;
    /// Saves the document; done(ok, reason) is called once on the main thread.
    virtual void Save(uint64_t id, std::function<void(bool ok, const std::string& reason)> done) = 0;
    /// Asks a read in progress to stop; does not wait for it.
    virtual void RequestStopReading(uint64_t id) = 0;
    /// Closes the document without saving and without asking.
    virtual void CloseWithoutSaving(uint64_t id) = 0;
    /// Tells the user why the quit was cancelled.
    virtual void ShowQuitCancelled(const std::string& message) = 0;
    /// Ends the main loop (the will-terminate work has run).
    virtual void Terminate() = 0;
    /// Ends the process at once with status (a second termination signal).
    virtual void ExitNow(int status) = 0;

    // What quitting keeps, owned by the window options and the workspaces.
    /// Closing windows stop storing their frames.
    virtual void SetTerminating();
    /// Stores the main window's frame.
    virtual void SaveFrameAtQuit();
    /// Erases the quit workspace unless it cannot be read.
    virtual void EraseQuitWorkspace();
};

/// The quit path of one application. Main thread only.
class COVQuit {
public:
    explicit COVQuit(IOVQuitHost& host) : m_host(host) {}

    /// The quit command, the last window's close or a termination signal. While a quit is
    /// asking or saving, a further signal ends the process and other requests are ignored.
    void RequestQuit(OVQuitReason reason);
    /// "ID_QUIT_ALL": closes every document without saving and quits.
    void QuitAll();
    /// Diagnostic runs: nothing is kept at quit (no workspace, no window frames).
    void SetDiagnosticRun(bool diagnostic) { m_bDiagnostic = diagnostic; }
    /// Whether a quit is asking questions or waiting for saves.
    bool Pending() const { return m_bPending; }
    /// Whether the main loop was asked to end.
    bool Terminated() const { return m_bTerminated; }
    /// Whether the session's logout should be held off: a document is edited.
    bool NeedsLogoutInhibit();

    /// The quit mode chosen in this run, -1 when none; the workspace mode is 0 (nothing kept)
    /// until workspaces exist.
    int QuitMode() const { return m_nQuitMode; }

private:
    void AfterQuestion();
    void ReviewNext(size_t index);
    bool StillEdited(uint64_t id);
    size_t AddEditedMeanwhile();
    void SaveDone(const std::string& title, bool ok, const std::string& reason);
    void ReviewFinished();
    void Cancel(const std::string& message);
    void Finish();

    IOVQuitHost& m_host;
    bool m_bPending = false;
    bool m_bTerminated = false;
    bool m_bDiagnostic = false;
    bool m_bAsking = false;
    bool m_bWaitsForCall = false;  // a quit waits for the MCP call on the stack
    int m_nQuitMode = -1;
    std::vector<COVQuitDocument> m_review;
    int m_nForAll = -1;                // an answer given for all that follow, -1 none
    int m_nSavesRunning = 0;
    std::vector<std::string> m_failures;
    uint64_t m_nGeneration = 0;
};

/// The will-terminate work: the MCP server stops and, unless settings are being reset, the
/// histories chosen by "ClearHistoryExitFlags" are cleared when "ClearHistoryExit" is on.
void OVWillTerminate();
/// After the documents closed at quit (they note themselves among the recent files and
/// remember their carets as they close): the histories of OVWillTerminate are cleared again
/// when asked, and the user defaults are written, since no main loop runs after the quit.
void OVDocumentsClosedAtQuit();

/// Relaunch after the main loop: the entry replaces the process with its own executable
/// once the application object has released its bus name (the environment kept). Without
/// files (the restart after an import of settings) the new instance gets no command-line
/// argument; otherwise it gets the ones this instance got.
void OVRequestRelaunch(bool withoutFiles = false);
bool OVRelaunchRequested();
bool OVRelaunchWithoutFiles();
