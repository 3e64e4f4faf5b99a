#pragma once
// OVMacroHost: the host of script objects used outside a script run (an MCP tool call, a
// chat tool): the window whose document they act on, whether errors are printed rather
// than shown, and the time after which its waits (a document opening, reading, indexing)
// give up. The objects scripts see come with the macro object model; the few the text tools
// call are in js_objects.h.
//
// Outside a script run a script object reports a failure by raising its text into one
// process-wide error slot (main thread only); the caller takes it after each step.

#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

class OVMacroHost {
public:
    OVMacroHost() = default;

    /// The window whose document becomes the script objects' active document (may be null).
    void SetWindow(GtkWindow* window) { m_window = window; }
    GtkWindow* Window() const { return m_window; }
    /// True: errors are printed and raise no alert.
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }
    bool Quiet() const { return m_bQuiet; }
    /// Seconds since 1970 after which the host's busy waits give up; none: they never do.
    void SetBusyWaitDeadline(std::optional<double> secondsSince1970) { m_busyWaitDeadline = secondsSince1970; }
    std::optional<double> BusyWaitDeadline() const { return m_busyWaitDeadline; }
    /// What tells the host's busy waits that their caller was cancelled; none: never.
    void SetCancelled(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    bool Cancelled() const { return m_cancelled && m_cancelled(); }

    /// Held on the main thread while a quiet call (an MCP tool, a chat tool) runs: a call
    /// with no user at the keyboard, so a notice that would stop for one (the filter limit's)
    /// shows nothing and its words go into the error slot as the call's answer.
    class CQuietCall {
    public:
        CQuietCall() { ++s_nQuietCalls; }
        ~CQuietCall() { --s_nQuietCalls; }
        CQuietCall(const CQuietCall&) = delete;
        CQuietCall& operator=(const CQuietCall&) = delete;
    };
    /// Whether a quiet call runs (main thread only).
    static bool InQuietCall() { return s_nQuietCalls > 0; }

    /// Raises an error while no script runs: the slot takes the text only when it is empty
    /// (the first failure since the slot was last taken wins).
    static void RaiseErrorOutsideScript(const std::u16string& text);
    /// The text raised since the slot was last taken, emptying the slot; none when none.
    static std::optional<std::u16string> TakeErrorOutsideScript();

private:
    static inline int s_nQuietCalls = 0;
    GtkWindow* m_window = nullptr;
    bool m_bQuiet = false;
    std::optional<double> m_busyWaitDeadline;
    std::function<bool()> m_cancelled;
};
