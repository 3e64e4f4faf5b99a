#pragma once
// The core's progress object (CDocProgress), the application's progress
// window interface, CProgressDlg, and the per-thread frame-update brackets.

#include <atomic>
#include <cstdint>
#include <functional>

/// Progress object of long core operations. Loops count items in m_nItems,
/// read the clock every m_nInterval items and report through SetPos at most
/// every 500 ms. Without a window the operations only keep the fields (Begin
/// resets them, ReportPos records the position and time) and the questioning
/// ones answer "go on" unless m_bCancel is set; CProgressDlg forwards to the
/// application's progress window. Used by one thread at a time, except
/// m_bCancel, which other threads may read and set.
class CDocProgress {
public:
    virtual ~CDocProgress() = default;

    /// Starts a display: title string id, action text (may be null), options.
    virtual void Begin(unsigned titleId, const char16_t* text, bool hideDiscard, bool hideCancel,
                       bool discardForced);
    virtual void End() {}
    virtual void Show() {}
    virtual void EnterNest() { ++m_nNest; }
    virtual void LeaveNest() { --m_nNest; }
    virtual void SetText(const char16_t*) {}
    virtual void SaveText() {}
    virtual void RestoreText() {}
    virtual void EnableCancel(bool, bool) {}
    virtual void ForceDiscardUndo() {}
    virtual void SetFraction(uint32_t fraction) { m_nFraction = fraction; }
    virtual bool Step() { return !m_bCancel; }
    virtual void NextStage(int64_t) { ++m_nStage; }
    virtual void PrevStage() { --m_nStage; }
    virtual bool CheckCancel() { return !m_bCancel; }
    /// The reporting operation: (position, total or part of the item in
    /// 1/65536, use the part) → false when the user cancelled.
    virtual bool ReportPos(int64_t pos, int64_t total, bool usePart);

    /// Restarts counting: stores the four values, last position -1, count 0.
    /// Reports nothing. Returns this object.
    CDocProgress* Start(int interval, int64_t total, uint16_t message, bool flag)
    {
        m_nInterval = interval;
        m_nTotal = total;
        m_wMessage = message;
        m_bFlag = flag;
        m_nLastPos = -1;
        m_nItems = 0;
        return this;
    }
    /// Reports (pos, total) through ReportPos; false when the user cancelled.
    bool SetPos(int64_t pos, int64_t total) { return ReportPos(pos, total, false); }

    int64_t m_nStartTime = 0;  // steady-clock milliseconds
    int64_t m_nLastTime = 0;   // steady-clock milliseconds of the last report
    int64_t m_nLastPos = -1;
    int64_t m_nItems = 0;
    int64_t m_nTotal = 0;
    int32_t m_nStages = 0;
    int32_t m_nStage = 0;
    int32_t m_nInterval = 0;  // items between clock reads; 0 never, -1 every item
    uint16_t m_wMessage = 0;
    std::atomic<bool> m_bCancel{false};
    bool m_bFlag = false;  // restartable: may be stopped and run again without undo
    uint16_t m_wTitle = 0;
    int32_t m_nNest = 0;
    uint32_t m_nFraction = 0;  // last fraction, in 1/65536
    void* m_pWindowState = nullptr;  // owned by the progress window
};

/// The busy note of a long step without a position: shows the progress window with "Please
/// wait." (string 343), the text before it saved; RestoreText gives that text back.
void ShowPleaseWait(CDocProgress& progress);

/// The application's progress window. Each operation takes the calling
/// progress object first; the window acts only on the main thread.
class IProgressWindow {
public:
    virtual void Begin(CDocProgress* progress, const char16_t* text, bool hideDiscard, bool hideCancel,
                       bool discardForced) = 0;
    /// The progress object ends: the window forgets it and frees its state.
    virtual void End(CDocProgress* progress) = 0;
    virtual void Show(CDocProgress* progress) = 0;
    virtual void SetText(CDocProgress* progress, const char16_t* text) = 0;
    virtual void SaveText(CDocProgress* progress) = 0;
    virtual void RestoreText(CDocProgress* progress) = 0;
    virtual void EnableCancel(CDocProgress* progress, bool enable, bool update) = 0;
    virtual void ForceDiscardUndo(CDocProgress* progress) = 0;
    virtual void SetFraction(CDocProgress* progress, uint32_t fraction) = 0;
    virtual bool Step(CDocProgress* progress) = 0;
    virtual void NextStage(CDocProgress* progress, int64_t basePos) = 0;
    virtual void PrevStage(CDocProgress* progress) = 0;
    virtual bool CheckCancel(CDocProgress* progress) = 0;
    virtual bool SetPos(CDocProgress* progress, int64_t pos, uint32_t part, bool usePart) = 0;

protected:
    ~IProgressWindow() = default;
};

/// The progress object that reports to the application's progress window
/// s_pWindow (null when none is installed; then it behaves as CDocProgress).
class CProgressDlg : public CDocProgress {
public:
    /// Tells the progress window, when one is installed, that this object ends.
    ~CProgressDlg() override;

    void Begin(unsigned titleId, const char16_t* text, bool hideDiscard, bool hideCancel,
               bool discardForced) override;
    void End() override;
    void Show() override;
    void SetText(const char16_t* text) override;
    void SaveText() override;
    void RestoreText() override;
    void EnableCancel(bool enable, bool update) override;
    void ForceDiscardUndo() override;
    /// Remembers the fraction, then tells the window.
    void SetFraction(uint32_t fraction) override;
    /// Without a window: go on unless cancelled.
    bool Step() override;
    /// The stage moves first, then the window hears of it.
    void NextStage(int64_t basePos) override;
    void PrevStage() override;
    bool CheckCancel() override;
    /// Asks the window (or, without one, the cancelled flag), then records the
    /// position and the time of this report.
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override;

    static std::atomic<IProgressWindow*> s_pWindow;

private:
    /// Without a window: whether a report stops (the cancelled flag, set by an asking stop
    /// scope), never while the operation has disabled its cancel.
    bool WindowlessStop();
    // Set by EnableCancel(false) until EnableCancel(true) or the next Begin.
    std::atomic<bool> m_bCancelDisabled{false};
};

/// A stop asked from outside the progress window for the long operations a piece of work
/// starts on this thread (an MCP client's cancel, or the call's time running out, while its
/// tool runs): while the scope lives, every report of a progress object on this thread asks
/// it, and a true answer cancels the reporting operation as the window's Cancel does (the
/// window's rules, or without a window the object's cancelled flag). Reports of other
/// threads answer by that flag, which the reports of this thread set. Scopes nest and the
/// innermost decides (the work of an inner call is not the outer call's). Made and ended on
/// one thread.
class CProgressCancelScope {
public:
    explicit CProgressCancelScope(std::function<bool()> asked);
    ~CProgressCancelScope();
    CProgressCancelScope(const CProgressCancelScope&) = delete;
    CProgressCancelScope& operator=(const CProgressCancelScope&) = delete;

    /// Whether a scope of the calling thread asks the reporting operation to stop (false
    /// without one or for a scope made without a question); the scope that answered notes it.
    static bool Asked();
    /// Called by a report that answers "stop" for a cancel: the innermost scope, when it
    /// asked, notes that an operation it covered was stopped by its ask.
    static void NoteStop();
    /// Whether a report answered "stop" after this scope asked: an operation it covered was
    /// really stopped (not one whose cancel was disabled and ran to its end).
    bool Stopped() const { return m_bStopped; }
    /// The innermost scope of the calling thread by a number no other scope had (0: none).
    /// A cancel made under one scope is no cancel under another: the progress window starts
    /// its objects afresh when this changed since their last report.
    static uint64_t Current();

private:
    std::function<bool()> m_asked;
    CProgressCancelScope* m_pOuter;
    uint64_t m_nSerial;
    bool m_bAsked = false;
    bool m_bStopped = false;
};

/// Milliseconds of the steady clock.
int64_t SteadyMilliseconds();

/// Frame-update callbacks the document object installs (null at start).
using PFN_UPDATE_FRAME_BEGIN = void (*)();
using PFN_UPDATE_FRAME_END = void (*)(uint32_t frameFlags);
extern std::atomic<PFN_UPDATE_FRAME_BEGIN> g_pfnBasicUpdateFrameBegin;
extern std::atomic<PFN_UPDATE_FRAME_END> g_pfnBasicUpdateFrameEnd;

/// Opens a frame-update bracket on the calling thread (flags 525 = 0x20D, or
/// the given ones). Only the outermost bracket of a thread stores its flags
/// and calls g_pfnBasicUpdateFrameBegin. Returns 0.
int UpdateFrameBegin();
int UpdateFrameBegin(unsigned frameFlags);
/// Closes a bracket; closing the outermost one calls g_pfnBasicUpdateFrameEnd
/// with the stored flags. An end without a begin is ignored.
void UpdateFrameEnd(uint64_t unused = 0);

/// Automatic progress: empty hooks.
void AutoProgressBegin();
void AutoProgressEnd();
/// Whether a long operation goes on with its next page: always true.
bool UpdateProgressPage(void* context, int page);

namespace ov {
/// Bracket depth of the calling thread (for checks and tests).
int UpdateFrameDepth();
}  // namespace ov
