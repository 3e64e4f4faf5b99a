#pragma once
// The undo record of the column layout a column command changed: the command names the
// columns it replaced, so that Undo puts back exactly those columns' widths, saved widths
// and alignments, and widths the user changed since in other columns stay where they are
// (equal neighbouring widths never make another column look like the changed one).

#include "core/document/doc_core.h"

#include <cstdint>

class CColumnRangeStep {
public:
    /// The command replaces columns [at, at + removed) of the layout as it is now (at the
    /// column count or past it: columns are appended); the columns that take their place
    /// are the difference of the counts after it.
    CColumnRangeStep(CDocCore& doc, int32_t at, int32_t removed);
    /// Records the step, while the history that held the command's text step is the same.
    /// Columns outside the range that the command changed too (widths fitted again) widen
    /// the recorded run to cover them.
    void Record() const;
    /// The widths, saved widths or alignments differ from the layout the step began with.
    bool Changed() const;

private:
    CDocCore& m_doc;
    const CDocCore::CColumnLayout m_before;
    const uint64_t m_nClears;
    const int32_t m_nAt;
    const int32_t m_nRemoved;
};
