#pragma once
// The document of the separator layout's tests (default separator width 4, a progress
// object of its own) and the most threads for a test's life.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/document/test_doc.h"

class CSepLayoutTestDoc : public CTestDoc {
public:
    int32_t GetDefaultSepWidth() const override { return 4; }
    CDocProgress* GetProgress() override { return &m_progress; }
    CDocProgress m_progress;
};

/// Sets the most threads for a test's life.
class CSepMaxThreads {
public:
    explicit CSepMaxThreads(int n) : m_saved(g_nMaxThread) { g_nMaxThread = n; }
    ~CSepMaxThreads() { g_nMaxThread = m_saved; }
    CSepMaxThreads(const CSepMaxThreads&) = delete;
    CSepMaxThreads& operator=(const CSepMaxThreads&) = delete;

private:
    int m_saved;
};
