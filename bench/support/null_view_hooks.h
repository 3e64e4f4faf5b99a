#pragma once
// The benchmarks' pane without a window: the hooks live beside the tests' own, and a view
// core over a document whose hooks keep the caret in the view state, as the pane does.

#include "core/view/view_core.h"
#include "tests/support/view/null_view_hooks.h"

/// Hooks that keep the caret in the view state, as the pane does.
class CCaretHooks : public CNullViewHooks {
public:
    explicit CCaretHooks(CViewCore& core) : m_core(core) {}
    void SetLogicalCaretPosCurr(CPointU pos, unsigned flags) override { m_core.SetLogicalCaretDataFlags(pos, flags); }
    void SetLogicalCaret(CPointU pos, bool rowEnd) override { m_core.SetLogicalCaretData(pos, rowEnd); }
    void SetSel(bool on) override { m_core.m_pData->m_bSel = on; }
    void EditDeselect() override { m_core.m_pData->m_bSel = m_core.m_pData->m_bBox = 0; }
    CViewCore& m_core;
};

/// The view core alone over a document, with a window of the given size (none by default).
struct CCorePane {
    explicit CCorePane(CDocCore& doc, tagSIZEU window = {}) : hooks(core)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
        data.m_sizeWindow = window;
    }
    ~CCorePane() { delete data.m_pSelArray; }
    CViewData data;
    CViewCore core;
    CCaretHooks hooks;
};
