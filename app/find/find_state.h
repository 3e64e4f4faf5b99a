#pragma once
// OVFindBar's shared find state: one find string, replace string, find flags, find and
// replace histories, find-to-replace pairs and three find options for the whole application
// (every window's find bar, the find dialogs, the pane's word commands, the command line).
// The strings live in the process (Linux has no find pasteboard); the rest lives in the user
// defaults. Every change is told to the listeners of "OVFindBarChanged". Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// The longest text a history keeps or the initial find text takes.
inline constexpr size_t OVMaxFindTextUnits = 0x10000;
/// The find flags that are stored; all other bits given to SetFindFlags are dropped.
inline constexpr uint64_t OVPersistedFindFlags = 0x06C11007200101CEull;

class OVFindBar {
public:
    static std::u16string FindString();
    /// Stores text and tells the listeners; nothing when it equals the stored string.
    static void SetFindString(const std::u16string& text);
    static std::u16string ReplaceString();
    static void SetReplaceString(const std::u16string& text);
    /// The stored flags ("OVFindFlags"; `ovFindAround` when none), bit 29 bringing bit 32.
    static uint64_t FindFlags();
    /// Keeps the persisted bits, lets fuzzy and expression or number range exclude each other
    /// (the one just turned on wins), and stores and tells when the result differs.
    static void SetFindFlags(uint64_t flags);
    static bool Incremental();
    static void SetIncremental(bool on);
    static bool CountMatches();
    static void SetCountMatches(bool on);
    static bool AllDocuments();
    static void SetAllDocuments(bool on);
    /// Whether the replace string follows the find string through the pairs (default on).
    static bool SyncFindReplace();
    /// Stores the option; tells nobody.
    static void SetSyncFindReplace(bool on);
    /// Set by the find bar's owner while it runs one of the bar's actions.
    static bool FromBar();
    static void SetFromBar(bool on);
    /// True when the find bar keeps histories of its own ("SyncFindHistory" off).
    static bool BarHistory();

    /// The strings stored under key (other elements skipped; empty when absent).
    static std::vector<std::u16string> StringsOfKey(std::string_view key);
    /// Puts text at the front of the history under key (once), cut to "MaxRecentSearch"
    /// (1 to 64) entries. An empty text, or one longer than OVMaxFindTextUnits, is not kept.
    static void AddStringToKey(const std::u16string& text, std::string_view key);
    /// To the bar's or the dialogs' history by the from-bar flag.
    static void AddRecentFindString(const std::u16string& text);
    /// The same for the replace history; the pair (find string, text) goes to the front of
    /// the pairs when the find string is not empty.
    static void AddRecentReplaceString(const std::u16string& text);
    static std::vector<std::u16string> RecentFindStrings();
    static std::vector<std::u16string> RecentReplaceStrings();
    static std::vector<std::u16string> RecentBarFindStrings();
    static std::vector<std::u16string> RecentBarReplaceStrings();
    /// With synchronisation on, the replace string of the newest pair of the find string.
    static void SetReplaceFromFind();
    /// Removes the four histories; the pairs stay.
    static void ClearRecentFindStrings();

    /// "OVFindBarChanged": listener() after every change told; the token removes it.
    static uint64_t AddChangeListener(std::function<void()> listener);
    static void RemoveChangeListener(uint64_t token);

    /// The strings of the process back to empty (tests).
    static void ForgetForTests();
};
