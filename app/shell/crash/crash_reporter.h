#pragma once
// The crash catcher and the crash record: a handler for fatal signals and uncaught C++
// exceptions that appends a plain-text record to CrashReport.txt in the state folder, the
// header and state note it copies from storage prepared beforehand, and the reading of the
// record at the next launch with the list of crash times.
//
// The catcher is installed first at launch, before anything maps a file or starts a worker: the
// core's map-fault guard then chains to it (a guarded fault leaves no record), and the worker
// pool starts its threads through the catcher's hook, which gives each thread its own alternate
// signal stack; every other thread of the application starts through `OVCrashThread`. The
// record is appended with mode 0600; the handler uses only async-signal-safe calls and storage
// prepared beforehand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

/// The largest record file that is read; a larger one is deleted unread.
inline constexpr uint64_t OVCrashRecordMaxBytes = 1'048'576;
/// How many crash times and kept records are remembered.
inline constexpr size_t OVCrashKeptCount = 10;

/// `$XDG_STATE_HOME/orvane/` when that is an absolute path, else `$HOME/.local/state/orvane/`;
/// empty when neither gives one.
std::string OVCrashStateFolder();
/// The record file: CrashReport.txt in OVCrashStateFolder() (empty without a folder).
std::string OVCrashRecordPath();

/// Deletes the record at path when it is larger than OVCrashRecordMaxBytes; true when it did.
bool OVCrashDropLargeRecord(const std::string& path);
/// At launch, before anything can map a file or start a worker: drops a record over 1 MiB,
/// then installs the catcher for OVCrashRecordPath(). False when nothing was installed.
bool OVCrashInstallAtLaunch();
/// Creates the record's folder, prepares the path, header and launch time, and the first
/// time installs the handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP, the
/// terminate handler, an alternate signal stack for this thread and the thread-start hook
/// of the core's worker pool. A path of 1024 bytes or more installs nothing (false).
bool OVInstallCrashCatcher(const std::string& recordPath);

/// Whether the record at path (at most 1 MiB, UTF-8) tells of a crash during start. A larger
/// record is deleted unread.
bool OVLaunchCrashRecordedAt(const std::string& path);
/// OVLaunchCrashRecordedAt(OVCrashRecordPath()).
bool OVLaunchCrashRecorded();

/// Renews the state note: "LastCmd: action (senderClass, tag N)" when an action is given,
/// then the application's state lines from the note provider.
void OVCrashReportNoteState(const char* action, const char* senderClass, long tag);
/// Sets the function that gives the state lines after "LastCmd" (documents, windows, the
/// current document); null gives "Documents: 0 (0 modified), Windows: 0".
void OVSetCrashNoteProvider(std::string (*provider)());
/// Publishes text as the state note (at most 2047 bytes are kept).
void OVCrashPublishNote(std::string_view text);

/// Reads the record at path (at most 1 MiB; a larger file is deleted unread) and deletes
/// it. The text (UTF-8, else read as Latin-1), or nullopt when there is no record or it is
/// empty. *crashTime gets the number after the first "Crash time: ", or 0.
std::optional<std::string> OVTakeCrashRecord(const std::string& path, int64_t* crashTime);
/// Appends the crash times of text's "Crash time: " lines (or crashTime when there is none)
/// to the option "CrashReportTimes", keeping the newest ten.
void OVRememberCrashTimes(std::string_view text, int64_t crashTime);
/// Whether a remembered crash time lies from 60 s before begin to 60 s after end.
bool OVCrashCaughtBetween(int64_t begin, int64_t end);

/// Whether this run is driven by the diagnostic options "OVMacro" or "OVScreenshot".
bool OVIsDiagnosticLaunch();
/// Sets the phase flag: later crashes are no launch crashes. The application calls it when
/// its first window has been shown; on a diagnostic run it does nothing.
void OVCrashMarkLaunchDone();
bool OVCrashLaunchDone();
/// The post-launch start, once per process: sets the phase flag (not on a diagnostic run),
/// takes the previous run's record, remembers its crash times, keeps it as
/// crash/<crash time>.txt in the state folder (the newest ten stay), says so on standard
/// error and refreshes the installed catcher. Answers the kept record's path.
std::optional<std::string> OVCrashPostLaunchStart();
/// A record the post-launch start took: where it is kept and its text.
struct COVTakenCrashRecord {
    std::string keptPath;
    std::string text;
};
/// OVCrashPostLaunchStart without the line on standard error: the application offers the
/// record in the crash report dialog instead.
std::optional<COVTakenCrashRecord> OVCrashPostLaunchTake();
/// Lets the next OVCrashPostLaunchTake take the record again, as a new launch would (tests that
/// start the application a second time in one process).
void OVCrashPostLaunchResetForTests();
/// Keeps text as crash/<crash time>.txt in the state folder (mode 0600; the newest ten stay);
/// the path, or nullopt when it could not be written.
std::optional<std::string> OVCrashKeepRecord(const std::string& text, int64_t crashTime);

/// Keeps text in crash/ (OVCrashKeepRecord); when it cannot be kept there, appends it back
/// to path so that the next launch finds it. The kept path, or empty when it went back.
std::string OVCrashKeepOrPutBack(const std::string& path, const std::string& text, int64_t crashTime);
/// Takes the record at path, notes its crash time, then keeps it or puts it back
/// (OVCrashKeepOrPutBack); keptPath is empty when it went back. nullopt: no record.
std::optional<COVTakenCrashRecord> OVCrashTakeAndKeep(const std::string& path);

/// The details text of a report: the product lines, then each item after a line break.
std::string OVCrashReportDetails(const std::vector<std::string>& items);

/// Gives the calling thread its own alternate signal stack (once; freed when it ends), so
/// that its stack overflow can be recorded.
void OVCrashPrepareThread();
/// The core's worker-pool starter: a detached thread that prepares its alternate signal
/// stack before it runs entry(arg).
bool OVCrashWorkerStarter(void (*entry)(void*), void* arg);

/// A thread that prepares its alternate signal stack (OVCrashPrepareThread) before it runs
/// fn, so that its stack overflow leaves a crash record. Every thread the application
/// starts itself starts through this or OVCrashWorkerStarter. Throws std::system_error when
/// no thread can be made, as std::thread does.
template <class Fn>
std::thread OVCrashThread(Fn&& fn)
{
    return std::thread([fn = std::forward<Fn>(fn)]() mutable {
        OVCrashPrepareThread();
        fn();
    });
}

/// Crashes on purpose: 1 writes to address 0, 2 aborts, 3 throws std::logic_error "a check
/// of the crash report" on a new thread, 4 recurses until the stack overflows; any other
/// kind does nothing.
void OVCrashForTest(int kind);
