#pragma once
// The column layout a pivot table or an unpivot puts back when it fails: the separator
// positions, the column alignments and the saved widths as they were before it began.

#include "core/document/doc_core.h"

#include <cstdint>
#include <vector>

class CSavedLayout {
public:
    /// Copies the document's layout (may raise out of memory: nothing is saved then).
    void Save(const CDocCore& doc)
    {
        std::vector<int32_t> sepPos = doc.m_anSepPos;
        std::vector<uint8_t> align = doc.m_abColumnAlign;
        std::vector<int32_t> widths = doc.m_anSavedSepWidth;
        m_anSepPos.swap(sepPos);
        m_abAlign.swap(align);
        m_anWidths.swap(widths);
        m_bSaved = true;
    }
    /// Puts the saved layout back (without allocating) and forgets it; nothing when none
    /// is saved.
    void Restore(CDocCore& doc)
    {
        if (!m_bSaved)
            return;
        doc.m_anSepPos.swap(m_anSepPos);
        doc.m_abColumnAlign.swap(m_abAlign);
        doc.m_anSavedSepWidth.swap(m_anWidths);
        m_bSaved = false;
        doc.InvalidateLayout();
    }
    /// The command changed the document for good: nothing is put back.
    void Forget() { m_bSaved = false; }
    bool Saved() const { return m_bSaved; }

private:
    std::vector<int32_t> m_anSepPos;
    std::vector<uint8_t> m_abAlign;
    std::vector<int32_t> m_anWidths;
    bool m_bSaved = false;
};
