// A progress window for tests: installed as the application's progress window while it
// lives (the window before it is put back after); every call does nothing and a pass goes on
// until its object is cancelled. A test's window overrides only the calls it watches.
#pragma once

#include "core/runtime/host/progress_hooks.h"

namespace ov::test {

class CQuietProgressWindow : public IProgressWindow {
public:
    CQuietProgressWindow() : m_previous(CProgressDlg::s_pWindow.load()) { CProgressDlg::s_pWindow = this; }
    CQuietProgressWindow(const CQuietProgressWindow&) = delete;
    CQuietProgressWindow& operator=(const CQuietProgressWindow&) = delete;

    void Begin(CDocProgress*, const char16_t*, bool, bool, bool) override {}
    void End(CDocProgress*) override {}
    void Show(CDocProgress*) override {}
    void SetText(CDocProgress*, const char16_t*) override {}
    void SaveText(CDocProgress*) override {}
    void RestoreText(CDocProgress*) override {}
    void EnableCancel(CDocProgress*, bool, bool) override {}
    void ForceDiscardUndo(CDocProgress*) override {}
    void SetFraction(CDocProgress*, uint32_t) override {}
    bool Step(CDocProgress* progress) override { return !progress->m_bCancel; }
    void NextStage(CDocProgress*, int64_t) override {}
    void PrevStage(CDocProgress*) override {}
    bool CheckCancel(CDocProgress* progress) override { return !progress->m_bCancel; }
    bool SetPos(CDocProgress* progress, int64_t, uint32_t, bool) override { return !progress->m_bCancel; }

protected:
    ~CQuietProgressWindow() { CProgressDlg::s_pWindow = m_previous; }

private:
    IProgressWindow* m_previous;
};

}  // namespace ov::test
