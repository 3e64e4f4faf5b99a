#pragma once
// The AI switch: one option ("EnableAI") turns every AI feature on or off; listeners of
// "OVAIChangedNotification" hear every store of it. Main thread only.

#include <cstdint>
#include <functional>

/// The name of the notification the switch posts (no object, no user information).
inline constexpr const char* OVAIChangedNotification = "OVAIChangedNotification";

class OVAI {
public:
    /// Whether the AI features exist: true until the chat plug-in registers and this becomes
    /// its lookup (the hook below, set by the chat bar's owner).
    static bool Available();
    /// Available and the option "EnableAI" is on.
    static bool Enabled();
    /// Stores "EnableAI" (1 or 0); turning off runs the turned-off hook (the chat bar hides,
    /// the chats close); then the notification is posted, also when the value is unchanged.
    static void SetEnabledOption(bool on);

    /// Adds a listener of "OVAIChangedNotification"; answers its key for removal.
    static uint64_t AddChangedListener(std::function<void()> listener);
    static void RemoveChangedListener(uint64_t key);

    /// What answers Available (empty: true); the chat plug-in's owner sets it.
    static std::function<bool()>& AvailableHook();
    /// What runs when AI is turned off, before the notification (empty: nothing).
    static std::function<void()>& TurnedOffHook();
};
