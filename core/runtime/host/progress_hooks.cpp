/*
 * Passes a progress object's calls on to the installed window, and answers the questioning calls
 * here when there is none. Each forwarding method loads s_pWindow once and works with that copy,
 * so its test and its call see the same pointer. Without a window, Step, CheckCancel and ReportPos
 * meet in WindowlessStop, which turns a yes from the thread's innermost stop scope into the
 * object's m_bCancel. Frame brackets are separate: depth and flags belong to the thread, while the
 * two callbacks are shared by all threads.
 */
#include "core/runtime/host/progress_hooks.h"

#include "core/runtime/host/doc_string.h"

#include <chrono>
#include <iterator>

namespace {

constexpr unsigned DefaultFrameFlags = 525;  // 0x20D

// Brackets nest per thread, so worker brackets never mix with the main thread's.
thread_local int t_nFrameDepth = 0;
thread_local uint32_t t_nFrameFlags = 0;

// The innermost stop scope of the thread.
thread_local CProgressCancelScope* t_pCancelScope = nullptr;
// Counts up before use, so the first scope gets 1 and 0 stays free for "no scope".
std::atomic<uint64_t> g_nCancelScopes{0};

}  // namespace

std::atomic<PFN_UPDATE_FRAME_BEGIN> g_pfnBasicUpdateFrameBegin{nullptr};
std::atomic<PFN_UPDATE_FRAME_END> g_pfnBasicUpdateFrameEnd{nullptr};
std::atomic<IProgressWindow*> CProgressDlg::s_pWindow{nullptr};

CProgressCancelScope::CProgressCancelScope(std::function<bool()> asked)
    : m_asked(std::move(asked)), m_pOuter(t_pCancelScope), m_nSerial(++g_nCancelScopes)
{
    t_pCancelScope = this;
}

CProgressCancelScope::~CProgressCancelScope()
{
    // Scopes must end in the reverse order of their making, or this would put back a pointer to a
    // scope already gone.
    t_pCancelScope = m_pOuter;
}

uint64_t CProgressCancelScope::Current()
{
    return t_pCancelScope ? t_pCancelScope->m_nSerial : 0;
}

bool CProgressCancelScope::Asked()
{
    CProgressCancelScope* scope = t_pCancelScope;
    // An innermost scope without a question answers false even when an outer one would say yes.
    if (!scope || !scope->m_asked || !scope->m_asked())
        return false;
    scope->m_bAsked = true;
    return true;
}

void CProgressCancelScope::NoteStop()
{
    // A stop that came from m_bCancel alone, before this scope ever answered yes, is not credited
    // to it.
    if (CProgressCancelScope* scope = t_pCancelScope; scope && scope->m_bAsked)
        scope->m_bStopped = true;
}

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CDocProgress::Begin(unsigned titleId, const char16_t*, bool, bool, bool)
{
    // Begin clears the total and the item count, so Start has to come after it for its total to
    // last.
    m_nStartTime = m_nLastTime = SteadyMilliseconds();
    m_nLastPos = -1;
    m_nItems = 0;
    m_nTotal = 0;
    m_nStages = m_nStage = 0;
    m_nFraction = 0;
    m_bCancel = false;
    m_wTitle = static_cast<uint16_t>(titleId);
}

bool CDocProgress::ReportPos(int64_t pos, int64_t, bool)
{
    m_nLastPos = pos;
    m_nLastTime = SteadyMilliseconds();
    return !m_bCancel;
}

CProgressDlg::~CProgressDlg()
{
    // Runs even after an explicit End, so the window can hear End twice for one object.
    if (IProgressWindow* window = s_pWindow.load())
        window->End(this);
}

void CProgressDlg::Begin(unsigned titleId, const char16_t* text, bool hideDiscard, bool hideCancel,
                         bool discardForced)
{
    CDocProgress::Begin(titleId, text, hideDiscard, hideCancel, discardForced);
    m_bCancelDisabled = false;
    if (IProgressWindow* window = s_pWindow.load())
        window->Begin(this, text, hideDiscard, hideCancel, discardForced);
}

void CProgressDlg::End()
{
    if (IProgressWindow* window = s_pWindow.load())
        window->End(this);
}

void CProgressDlg::Show()
{
    if (IProgressWindow* window = s_pWindow.load())
        window->Show(this);
}

void CProgressDlg::SetText(const char16_t* text)
{
    if (IProgressWindow* window = s_pWindow.load())
        window->SetText(this, text);
}

void CProgressDlg::SaveText()
{
    if (IProgressWindow* window = s_pWindow.load())
        window->SaveText(this);
}

void CProgressDlg::RestoreText()
{
    if (IProgressWindow* window = s_pWindow.load())
        window->RestoreText(this);
}

void CProgressDlg::EnableCancel(bool enable, bool update)
{
    m_bCancelDisabled = !enable;
    if (IProgressWindow* window = s_pWindow.load())
        window->EnableCancel(this, enable, update);
}

void CProgressDlg::ForceDiscardUndo()
{
    if (IProgressWindow* window = s_pWindow.load())
        window->ForceDiscardUndo(this);
}

void CProgressDlg::SetFraction(uint32_t fraction)
{
    m_nFraction = fraction;
    if (IProgressWindow* window = s_pWindow.load())
        window->SetFraction(this, fraction);
}

// A yes from the scope stays in m_bCancel until the next Begin, so later reports stop too without
// a new yes.
bool CProgressDlg::WindowlessStop()
{
    // While the operation has its cancel disabled it goes on: no ask, and no stop noted.
    if (m_bCancelDisabled)
        return false;
    if (CProgressCancelScope::Asked())
        m_bCancel = true;
    if (m_bCancel)
        CProgressCancelScope::NoteStop();
    return m_bCancel;
}

bool CProgressDlg::Step()
{
    IProgressWindow* window = s_pWindow.load();
    if (!window)
        return !WindowlessStop();
    return window->Step(this);
}

void CProgressDlg::NextStage(int64_t basePos)
{
    ++m_nStage;
    if (IProgressWindow* window = s_pWindow.load())
        window->NextStage(this, basePos);
}

void CProgressDlg::PrevStage()
{
    --m_nStage;
    if (IProgressWindow* window = s_pWindow.load())
        window->PrevStage(this);
}

bool CProgressDlg::CheckCancel()
{
    IProgressWindow* window = s_pWindow.load();
    if (!window)
        return !WindowlessStop();
    return window->CheckCancel(this);
}

bool CProgressDlg::ReportPos(int64_t pos, int64_t total, bool usePart)
{
    IProgressWindow* window = s_pWindow.load();
    const bool stop = !window && WindowlessStop();
    const bool goOn = window ? window->SetPos(this, pos, static_cast<uint32_t>(total), usePart) : !stop;
    // Recorded after the window has answered, so during SetPos it still finds the previous
    // position and time in the object.
    m_nLastPos = pos;
    m_nLastTime = SteadyMilliseconds();
    return goOn;
}

int UpdateFrameBegin()
{
    return UpdateFrameBegin(DefaultFrameFlags);
}

int UpdateFrameBegin(unsigned frameFlags)
{
    // The depth is already 1 when the callback runs, so a bracket opened inside it counts as
    // nested. Begin(1), Begin(2), End, End calls each callback once, the end one with 1.
    if (t_nFrameDepth++ == 0) {
        t_nFrameFlags = frameFlags;
        if (PFN_UPDATE_FRAME_BEGIN begin = g_pfnBasicUpdateFrameBegin.load())
            begin();
    }
    return 0;
}

void UpdateFrameEnd(uint64_t)
{
    // A negative depth would keep the next begin from being seen as the outermost.
    if (t_nFrameDepth == 0)
        return;
    if (--t_nFrameDepth == 0) {
        if (PFN_UPDATE_FRAME_END end = g_pfnBasicUpdateFrameEnd.load())
            end(t_nFrameFlags);
    }
}

void AutoProgressBegin() {}

void AutoProgressEnd() {}

bool UpdateProgressPage(void*, int)
{
    return true;
}

namespace ov {

int UpdateFrameDepth()
{
    return t_nFrameDepth;
}

}  // namespace ov

void ShowPleaseWait(CDocProgress& progress)
{
    constexpr unsigned MsgPleaseWait = 343;
    char16_t text[128] = {};
    LoadDocString(MsgPleaseWait, text, int(std::size(text)));
    progress.Show();
    // Must precede SetText, or the saved text would be the note itself.
    progress.SaveText();
    progress.SetText(text);
}
