#pragma once
// A view core over a document object with either kind of hooks: the recording test hooks
// (with the document's deselect reaching their state, as it reaches the pane's) or the
// pane object itself. The members are named as in CEditPane, so a suite runs with both.

#include "tests/view/edit_pane.h"
#include "tests/view/pane_fixture.h"

#include <memory>
#include <string>
#include <vector>

enum class HookKind { Test, Pane };

inline std::string HookKindName(HookKind kind) { return kind == HookKind::Test ? "TestHooks" : "PaneObject"; }

class CKindEditPane {
    struct CParts {
        std::unique_ptr<ov::CBasicView> view;
        std::unique_ptr<CViewData> data;
        std::unique_ptr<CViewCore> core;
        std::unique_ptr<CEditHooks> hooks;
    };
    struct CRefs {
        CViewData& data;
        CViewCore& core;
    };

public:
    explicit CKindEditPane(HookKind kind) : m_parts(Make(kind, doc, m_window)), pane(Refs(m_parts)), hooks(HooksOf(m_parts))
    {
        g_HostSettings.m_bEnableMultiSel = true;
        g_HostSettings.m_bMultiselKeepSel = false;
        g_HostSettings.m_bOverwrite = false;
        g_HostSettings.m_bKeepCaretXPos = false;
    }
    ~CKindEditPane()
    {
        if (m_parts.data) {
            if (doc.m_pActiveView == m_parts.data.get())
                doc.m_pActiveView = nullptr;
            delete m_parts.data->m_pSelArray;
            delete m_parts.data->m_pSearchSelArray;
        }
    }
    CKindEditPane(const CKindEditPane&) = delete;
    CKindEditPane& operator=(const CKindEditPane&) = delete;

    void Load(const std::vector<std::u16string>& lines) { doc.Load(lines); }
    void Caret(CPointU p) { pane.core.SetLogicalCaretData(p, false); }
    void Select(CPointU a, CPointU b)
    {
        pane.data.m_bSel = 1;
        pane.data.m_ptSelStart = a;
        pane.data.m_ptSelEnd = b;
        Caret(b);
    }
    CPointU CaretPos() const { return pane.data.m_ptLogicalCaret; }
    /// Types one unit or code point as the pane does.
    int Type(uint32_t ch)
    {
        if (!pane.core.InsertCharAllowedCore())
            return -1;
        const uint32_t unit = pane.core.InsertCharPrepareCore(hooks, ch);
        return unit ? pane.core.InsertCharCore(hooks, unit, 255, false) : 0;
    }
    std::vector<CSel>& Array()
    {
        if (!pane.data.m_pSelArray)
            pane.data.m_pSelArray = new std::vector<CSel>;
        pane.data.m_bSel = 1;
        return *pane.data.m_pSelArray;
    }
    bool Key(unsigned command) { return pane.core.OnMoveKeyCore(hooks, pane.data.m_sizeWindow, command); }
    /// The recording hooks of the test kind (null for the pane object).
    CTestViewHooks* TestHooks() { return m_parts.hooks.get(); }

    CPaneSettingsGuard guard;
    CPaneDoc doc;

private:
    static CParts Make(HookKind kind, CPaneDoc& doc, CTestViewWindow& window)
    {
        CParts parts;
        if (kind == HookKind::Pane) {
            parts.view = std::make_unique<ov::CBasicView>(&doc, &window);
            return parts;
        }
        parts.data = std::make_unique<CViewData>();
        parts.core = std::make_unique<CViewCore>();
        parts.core->m_pDoc = &doc;
        parts.core->m_pData = parts.data.get();
        parts.hooks = std::make_unique<CEditHooks>(*parts.core);
        doc.m_pActiveView = parts.data.get();
        return parts;
    }
    static CRefs Refs(CParts& parts)
    {
        if (parts.view)
            return {parts.view->m_ViewData, *parts.view};
        return {*parts.data, *parts.core};
    }
    static IViewCoreHooks& HooksOf(CParts& parts)
    {
        if (parts.view)
            return parts.view->Hooks();
        return *parts.hooks;
    }

    CTestViewWindow m_window;
    CParts m_parts;

public:
    CRefs pane;
    IViewCoreHooks& hooks;
};
