#pragma once
// The diagnostic launch options that drive automated runs: their table, the test files of
// "-OVFixtures" and the crash test.
//
// An "OVOpen" run prints "OVOpen launch", "OVOpen first-paint" (each file) and "OVOpen ready"
// times on standard output, adds the actions `app.quit-check` (`quitCheck`: modal windows
// answered Cancel or closed, documents marked unchanged, the quit path) and `app.snapshot` PATH
// (the "OVSnapshot" step; new absolute paths only), and ends with status 2 and a message after
// "OVWatchdog" seconds (`OVOpenWatchdogSeconds` by default; 0 for never). The end-to-end test
// `tests/app/e2e_edit_save_test.cpp` drives the program this way: "-OVFixtures" and "OVOpen"
// with "OVType", "ID_EDIT_UNDO" as the action `app.paneCommand` (the performer runs the pane's
// key commands on the current document's focused pane) over the session bus, keys through
// xdotool, Ctrl+S or the terminal's `/sa` copy in UTF-16 LE, then `app.quit-check`, and
// compares the saved bytes.

#include <string>
#include <string_view>
#include <vector>

/// How an option's value is read.
enum class OVDiagnosticValue { Integer, String, Boolean, RawArgument };

struct COVDiagnosticOption {
    const char* key;
    OVDiagnosticValue value;
    const char* purpose;
};

/// Every diagnostic option, in the order the launch tests them first.
const std::vector<COVDiagnosticOption>& OVDiagnosticOptions();

/// Seconds an "OVOpen" run may last before it ends with status 2 ("OVWatchdog" changes it, 0
/// turns it off); the GUI tests' CTest timeout is the same.
inline constexpr long OVOpenWatchdogSeconds = 120;

/// Writes the test files that json describes ({"root": folder, "files": [{"path", "text"}]})
/// below home. Every entry is checked before anything is deleted or written; the root
/// must lie below home (by path components) and may not be, or pass through, a symbolic
/// link below it. False with the message in error (nothing deleted on any check failure).
bool OVWriteFixtures(std::string_view json, const std::string& home, std::string& error);

/// "-OVFixtures" among args (without the program name): the argument after it goes to
/// OVWriteFixtures with the home folder. Answers 0, or 1 after "[fixtures] <message>" on
/// standard error.
int OVRunFixtures(const std::vector<std::string>& args);

/// The home folder: $HOME when absolute, else the password database's.
std::string OVHomeFolder();

/// "CrashTest" 5: removes the key, writes the options, crashes by an invalid write.
/// Otherwise nothing happens.
void OVRunCrashTest();
