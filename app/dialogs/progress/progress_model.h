#pragma once
// The rules of the progress window of long core operations, without a toolkit: when the window
// opens (a report more than 500 ms after the operation's start), what it shows (the action
// label with its stages, the message line with grouped numbers, the bar's fraction and the
// percentage), how Cancel, Escape and the two discard-undo boxes act, and what each report
// answers. The panel itself is behind IOVProgressUi, so these rules run in tables with a fake
// clock and without a display; the toolkit's CProgressWindow (gtk/progress_window.h) gives the
// panel and the event pump.
//
// Turns: a turn is one return of the main thread to the main loop. A report holds the main
// loop's work back until then and schedules the end-of-turn task, which runs once the
// operation has returned to the loop that called it (never during the event pump, nor in the
// loop of a question the operation asks): it counts the turn, gives the document its
// undo-skip flag back and closes the panel. The undo-skip flag is the document's "history off" switch of its edit state; when
// the window gives it back after discarding, the document's older undo steps go too, since
// they no longer match its text.
//
// Main thread only, but for the slots, which other threads may call: there they touch nothing
// and the questioning ones answer "go on" exactly when the object is not cancelled.

#include "core/runtime/host/progress_hooks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

class CDocCore;

namespace ov {

/// The string-table entries the window shows.
enum OVProgressString : unsigned {
    OVProgressDefaultTitle = 170,
    OVProgressLengthyBox = 609,
    OVProgressCancelling = 349,
    OVProgressPleaseWait = 343,
    OVProgressSavingText = 701,
    OVProgressLineMessage = 202,
    OVProgressFoundMessage = 670,
};

/// The panel's controls.
inline constexpr std::string_view OVProgressActionId = "IDC_STATIC_ACTION";
inline constexpr std::string_view OVProgressPathId = "IDC_STATIC_PATH";
inline constexpr std::string_view OVProgressPlaceholderId = "IDC_PROGRESS";
inline constexpr std::string_view OVProgressPercentId = "IDC_STATIC_PERCENT";
inline constexpr std::string_view OVProgressDiscardId = "IDC_DISCARD_UNDO";
inline constexpr std::string_view OVProgressDiscardLengthyId = "IDC_DISCARD_LENGTHY_UNDO";
inline constexpr std::string_view OVProgressCancelId = "IDCANCEL";

/// What the window keeps per progress object (in its m_pWindowState), made on first use and
/// deleted by End.
struct ProgressWindowState {
    CDocCore* document = nullptr;
    std::u16string text;
    std::u16string savedText;
    bool savedDiscard = false;
    int64_t basePos = 0;
    uint64_t turnStamp = 0;
    /// The stop scope of the object's last report (CProgressCancelScope::Current).
    uint64_t scopeStamp = 0;
    uint32_t stepPos = 0;
    bool hideDiscard = false;
    bool hideCancel = false;
    bool cancelDisabled = false;
    bool discardForced = false;
    bool discardApplied = false;
    bool cancelRequested = false;
    /// The operation ran long while "host.discardLengthyUndo" was on: the next report of the
    /// shown window discards its undo (kept per operation, so it ends with it).
    bool lengthy = false;
};

/// The panel and the world around the window.
class IOVProgressUi {
public:
    /// Milliseconds of a monotonic clock (the progress object's times are of the same one).
    virtual int64_t Now() = 0;
    virtual bool MacroRunning() = 0;
    /// The document whose undo the options act on: a document's own progress object's, else
    /// the current document's; null when there is none.
    virtual CDocCore* DocumentOf(CDocProgress* progress) = 0;
    /// A string-table entry ("" when missing).
    virtual std::u16string String(unsigned id) = 0;
    /// Writes the host settings after "host.discardLengthyUndo" changed.
    virtual void SaveHostSettings() = 0;
    /// Keeps the work of the main loop (posted work, timers, repaints) from running until the
    /// operation has returned to the loop that called it, also in loops the operation runs
    /// meanwhile (an alert's). Called at every report of the main thread.
    virtual void HoldOperation() = 0;
    /// Runs task once the operation has returned to the main loop.
    virtual void ScheduleEndOfTurn(std::function<void()> task) = 0;

    /// Makes the panel from "IDD_SEARCHING" (hidden); false when the template is missing.
    virtual bool OpenPanel() = 0;
    /// Orders the panel out and releases it.
    virtual void ClosePanel() = 0;
    virtual void SetTitle(const std::u16string& title) = 0;
    virtual void SetText(std::string_view id, const std::u16string& text) = 0;
    virtual void SetVisible(std::string_view id, bool visible) = 0;
    virtual void SetEnabled(std::string_view id, bool enabled) = 0;
    virtual void SetChecked(std::string_view id, bool checked) = 0;
    virtual bool Checked(std::string_view id) = 0;
    virtual void SetBarFraction(double fraction) = 0;
    /// Centres the panel on the main window and brings it to the front.
    virtual void Present() = 0;
    /// Redraws the panel and flushes the display.
    virtual void Redraw() = 0;
    /// Takes the input already queued, without waiting: Escape and clicks on the panel's
    /// buttons come back through KeyCancel and ControlClicked, the rest is dropped.
    virtual void PumpEvents() = 0;

protected:
    ~IOVProgressUi() = default;
};

/// Milliseconds an operation reports before its window opens.
inline constexpr int64_t OVProgressDefaultDelayMs = 500;
/// The most "-OVProgressDelay" takes.
inline constexpr int64_t OVProgressMaxDelayMs = 60000;
/// The value of "-OVProgressDelay": whole milliseconds, 0 to OVProgressMaxDelayMs; nothing for
/// any other text.
std::optional<int64_t> OVParseProgressDelay(std::string_view text);

/// The window's rules over a panel. One per process in the application; tests make their own.
class COVProgressModel : public IProgressWindow {
public:
    /// The calling thread becomes the main thread.
    explicit COVProgressModel(IOVProgressUi& ui);
    COVProgressModel(const COVProgressModel&) = delete;
    COVProgressModel& operator=(const COVProgressModel&) = delete;
    ~COVProgressModel();

    void Begin(CDocProgress* progress, const char16_t* text, bool hideDiscard, bool hideCancel,
               bool discardForced) override;
    void End(CDocProgress* progress) override;
    void Show(CDocProgress* progress) override;
    void SetText(CDocProgress* progress, const char16_t* text) override;
    void SaveText(CDocProgress* progress) override;
    void RestoreText(CDocProgress* progress) override;
    void EnableCancel(CDocProgress* progress, bool enable, bool update) override;
    void ForceDiscardUndo(CDocProgress* progress) override;
    void SetFraction(CDocProgress* progress, uint32_t fraction) override;
    bool Step(CDocProgress* progress) override;
    void NextStage(CDocProgress* progress, int64_t basePos) override;
    void PrevStage(CDocProgress* progress) override;
    bool CheckCancel(CDocProgress* progress) override;
    bool SetPos(CDocProgress* progress, int64_t pos, uint32_t part, bool usePart) override;

    /// Escape or Control+period during the pump: cancels the shown object unless its Cancel is
    /// disabled or hidden. Whether it acted.
    bool KeyCancel();
    /// The action of every control of the panel (OVProgressTarget::ControlClicked): acts only
    /// while an object is shown. A box's state is read from the panel.
    void ControlClicked(std::string_view id);
    /// The end-of-turn task (scheduled by the reports).
    void EndOfTurn();

    /// The window opens at a report more than ms milliseconds after the operation's start
    /// (OVProgressDefaultDelayMs unless a launch option says otherwise); 0 opens it at the
    /// first report, so a test sees it whatever the speed of the operation.
    void SetShowDelay(int64_t ms) { m_nShowAfterMs = ms; }

    /// The shown progress object, or null.
    CDocProgress* Shown() const { return m_pShown; }
    /// The shown bar's fraction, 0 when nothing is shown.
    double Fraction() const { return m_pShown ? m_dFraction : 0.0; }
    uint64_t Turn() const { return m_nTurn; }
    /// Whether the calling thread is the window's.
    bool OnMainThread() const { return std::this_thread::get_id() == m_mainThread; }

private:
    ProgressWindowState& StateOf(CDocProgress* progress);
    static ProgressWindowState* ExistingState(CDocProgress* progress)
    {
        return static_cast<ProgressWindowState*>(progress->m_pWindowState);
    }
    void TurnSteps(CDocProgress* progress, ProgressWindowState& state);
    bool Pump(CDocProgress* progress, ProgressWindowState& state, bool flag);
    // The answer of Pump once the outside ask was seen.
    bool PumpAnswer(CDocProgress* progress, ProgressWindowState& state, bool flag);
    bool FinalAnswer(CDocProgress* progress, const ProgressWindowState& state, bool flag) const;
    void Cancel(CDocProgress* progress);
    void ApplyDiscard(CDocProgress* progress, ProgressWindowState& state);
    void RestoreDiscard(ProgressWindowState& state);
    void ClosePanel();
    void UpdateLabel(CDocProgress* progress, const ProgressWindowState& state);
    void ReportStage(CDocProgress* progress, const ProgressWindowState& state);
    std::u16string Joined(unsigned first, unsigned second);

    IOVProgressUi& m_ui;
    const std::thread::id m_mainThread;
    CDocProgress* m_pShown = nullptr;
    int64_t m_nShowAfterMs = OVProgressDefaultDelayMs;
    double m_dFraction = 0;
    uint64_t m_nTurn = 1;
    bool m_bEndOfTurnScheduled = false;
    // The object that ended last and the turn it ended in.
    const CDocProgress* m_pLastEnded = nullptr;
    uint64_t m_nLastEndedTurn = 0;
    uint64_t m_nLastEndedScope = 0;
    // Cleared when the model goes: a scheduled end-of-turn task then does nothing.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};

/// Formats n with the grouping separators of the default locale ("" when ICU fails).
std::u16string OVProgressGroupedNumber(int64_t n);
/// The message line: each number replaces the first "%s" left in format, in turn.
std::u16string OVProgressMessage(std::u16string_view format, std::initializer_list<int64_t> numbers);

}  // namespace ov
