#pragma once
// The once-only start of the editor core (ahead on a thread, joined when launching begins),
// the C library locale it needs, the spelling cache, and small text services that pass a
// string through a temporary core document.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/// One step of a core start sequence.
struct COVCoreStartStep {
    const char* name;
    std::function<void()> run;
};

/// Runs a start sequence exactly once: ahead on its own thread, or on the thread that joins
/// it when the ahead start never began. Nothing in the steps may wait for the main loop:
/// the join blocks it.
class COVCoreStart {
public:
    explicit COVCoreStart(std::vector<COVCoreStartStep> steps);
    /// Joins a thread still running (a process that never joined).
    ~COVCoreStart();
    COVCoreStart(const COVCoreStart&) = delete;
    COVCoreStart& operator=(const COVCoreStart&) = delete;

    /// Sets the locale, then starts the sequence on a new thread. Only the first call counts.
    void StartAhead();
    /// Returns when the sequence has completed: waits for the ahead start, or runs the
    /// sequence here (locale first) when it never began. Later calls return at once.
    void Join();
    bool AheadBegan() const { return m_bAheadBegan; }
    /// The thread that ran the sequence (a default id before it ran).
    std::thread::id RanOn() const { return m_ranOn; }

private:
    void Run();

    std::vector<COVCoreStartStep> m_steps;
    std::once_flag m_runOnce;
    std::once_flag m_aheadOnce;
    std::once_flag m_joinOnce;
    std::thread m_thread;
    bool m_bAheadBegan = false;
    bool m_bLocaleSet = false;
    std::thread::id m_ranOn;
};

/// Sets LC_CTYPE to "en_US.UTF-8", else to "C.UTF-8" (a fresh system generates only the
/// latter); answers the name that took, empty when neither did (a line on standard error
/// says so, and the C locale stays).
std::string OVSetCoreLocale();

/// The application's start sequence, in order: the core (kernels, out-of-memory handler,
/// host), the string table, the application settings (which end by applying the core
/// options), the spelling callback and the core's error reporting.
std::vector<COVCoreStartStep> OVCoreStartSequence();

/// The process's start: OVCoreStartSequence under one COVCoreStart.
void OVStartCoreAhead();
void OVStartCore();
/// Whether the process's core start has completed.
bool OVCoreStarted();
/// Whether the process's core start has begun (ahead or at the join) and not completed: its
/// steps may be reading the settings on another thread.
bool OVCoreStartRunning();

/// A spell checker: true when the UTF-16 word is spelled correctly.
using OVSpellChecker = std::function<bool(std::u16string_view word)>;
/// The cache's bound: a store into a cache holding more entries empties it first.
inline constexpr size_t OVSpellCacheMaxEntries = 100'000;
/// 1 when the word is misspelt, 0 when correct: the cached answer, else checker's (asked
/// without the cache lock held), which is then stored. Any thread.
int OVSpellCheckCached(std::u16string_view word, const OVSpellChecker& checker);
/// Empties the spelling cache.
void OVForgetSpelling();
/// Opens the Hunspell pair aff/dic and installs it, behind the spelling cache, as the host's
/// speller; false (spell checking unavailable) when it cannot be opened.
bool OVInstallSpeller(const std::string& aff, const std::string& dic);
/// The same without waiting for the dictionary: when both files are readable the host's
/// speller is installed at once and the pair opens on a thread of its own; the first word
/// checked waits for it (a pair that then fails to open marks no word). False (spell
/// checking unavailable) when a file cannot be read.
bool OVInstallSpellerAhead(const std::string& aff, const std::string& dic);
/// Entries in the spelling cache.
size_t OVSpellCacheSize();
/// Whether the host's speller can check words: none installed, or a dictionary pair that was
/// readable but failed to open (it marks no word), is not. Waits for a pair still opening.
enum class OVSpellerState { None, Failed, Ready };
OVSpellerState OVSpellerStateNow();

/// The text after one logical insertion into a new empty core document (UTF-8 in and out).
std::string OVTextThroughDocument(std::string_view text);
/// The number of logical lines of that document: 1 for "", 2 for "a\nb".
int64_t OVLinesOfText(std::string_view text);

/// The application's version text.
std::string OVAppVersion();
