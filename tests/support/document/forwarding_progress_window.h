// A progress window for tests: installed as the application's progress window while it
// lives (the window before it is put back after); every call goes on to that window. A
// test's window overrides only the calls it watches and calls Previous() for the rest.
#pragma once

#include "core/runtime/host/progress_hooks.h"

namespace ov::test {

class CForwardingProgressWindow : public IProgressWindow {
public:
    CForwardingProgressWindow() : m_previous(CProgressDlg::s_pWindow.load()) { CProgressDlg::s_pWindow = this; }
    CForwardingProgressWindow(const CForwardingProgressWindow&) = delete;
    CForwardingProgressWindow& operator=(const CForwardingProgressWindow&) = delete;

    void Begin(CDocProgress* p, const char16_t* text, bool hideDiscard, bool hideCancel, bool forced) override
    {
        m_previous->Begin(p, text, hideDiscard, hideCancel, forced);
    }
    void End(CDocProgress* p) override { m_previous->End(p); }
    void Show(CDocProgress* p) override { m_previous->Show(p); }
    void SetText(CDocProgress* p, const char16_t* text) override { m_previous->SetText(p, text); }
    void SaveText(CDocProgress* p) override { m_previous->SaveText(p); }
    void RestoreText(CDocProgress* p) override { m_previous->RestoreText(p); }
    void EnableCancel(CDocProgress* p, bool enable, bool update) override { m_previous->EnableCancel(p, enable, update); }
    void ForceDiscardUndo(CDocProgress* p) override { m_previous->ForceDiscardUndo(p); }
    void SetFraction(CDocProgress* p, uint32_t fraction) override { m_previous->SetFraction(p, fraction); }
    bool Step(CDocProgress* p) override { return m_previous->Step(p); }
    void NextStage(CDocProgress* p, int64_t base) override { m_previous->NextStage(p, base); }
    void PrevStage(CDocProgress* p) override { m_previous->PrevStage(p); }
    bool CheckCancel(CDocProgress* p) override { return m_previous->CheckCancel(p); }
    bool SetPos(CDocProgress* p, int64_t pos, uint32_t part, bool usePart) override
    {
        return m_previous->SetPos(p, pos, part, usePart);
    }

    /// The window that was installed before this one.
    IProgressWindow& Previous() const { return *m_previous; }

protected:
    ~CForwardingProgressWindow() { CProgressDlg::s_pWindow = m_previous; }

private:
    IProgressWindow* const m_previous;
};

}  // namespace ov::test
