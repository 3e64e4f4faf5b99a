#pragma once
// Scope guards of the apply loops: CCS holds the document's line-array lock, CFastStrLine
// keeps one line's text in memory while it is rewritten and hands it back to the
// temporary-file store afterwards.

#include "core/document/doc_core.h"

/// Holds the line-array lock of a document (recursive for its owner) until Leave or the
/// end of the scope.
class CCS {
public:
    explicit CCS(CDocCore* doc) : m_pDoc(doc)
    {
        m_pDoc->m_aLines.m_cs.Enter();
        m_bEntered = true;
    }
    ~CCS() { Leave(); }
    CCS(const CCS&) = delete;
    CCS& operator=(const CCS&) = delete;
    /// Leaves the lock once; a second call does nothing.
    void Leave()
    {
        if (!m_bEntered)
            return;
        m_bEntered = false;
        m_pDoc->m_aLines.m_cs.Leave();
    }

private:
    CDocCore* m_pDoc;
    bool m_bEntered = false;
};

/// Opens a line for editing (`CDocCore::GetStrLineFast`: its text loaded when the document
/// reads lines in place). The record is null for a line outside the document or one whose
/// text could not be loaded. On leaving, a line of a document with a temporary-file store
/// is handed to it.
class CFastStrLine {
public:
    CFastStrLine(CDocCore* doc, int64_t line) : m_pDoc(doc), m_pLine(doc->GetStrLineFast(line)) {}
    ~CFastStrLine()
    {
        if (m_pLine && m_pDoc->UsesTempFile())
            m_pLine->FlushToTemp(m_pDoc);
    }
    CFastStrLine(const CFastStrLine&) = delete;
    CFastStrLine& operator=(const CFastStrLine&) = delete;
    CStrLine* Get() const { return m_pLine; }
    /// The record when it holds text, else null.
    CStrLine* WithText() const { return m_pLine && m_pLine->m_pText ? m_pLine : nullptr; }

private:
    CDocCore* m_pDoc;
    CStrLine* m_pLine;
};
