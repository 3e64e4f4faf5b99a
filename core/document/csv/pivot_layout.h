#pragma once
// The column layout a pivot table or an unpivot puts back when it fails: the separator
// positions, the column alignments and the saved widths as they were before it began.

#include "core/document/cells/column_layout_step.h"
#include "core/document/csv/validate_run.h"
#include "core/document/doc_core.h"
#include "core/document/history/range_text.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/platform/no_memory.h"

#include <cstdint>
#include <optional>
#include <vector>

/// Status of a pivot table or unpivot that made the new table but ran out of memory while
/// it recorded the table's undo step: the table stands, Undo was given up for the document
/// (with its older history).
inline constexpr ov::HRESULT E_TABLE_MADE_UNDO_LOST = static_cast<ov::HRESULT>(0xA0000090u);

/// Status of a pivot table or unpivot that ran out of memory before it made the table, after
/// recording its step had begun and cleared what Redo offered: the document is as it was,
/// Redo offers nothing.
inline constexpr ov::HRESULT E_NO_TABLE_REDO_LOST = static_cast<ov::HRESULT>(0xA0000091u);

/// What the layout pass a pivot table or an unpivot begins with answered, as the command's
/// status: 0 when the table was laid out (records that a quoted line break had split over
/// several lines joined into one line each: the table's own form, no failure); out of
/// memory, the unreadable line's cause or the layout's own status when the pass stopped;
/// 0xA0000014 for lines of another cell count; else 0x80004005 (quotes that do not close).
inline ov::HRESULT PivotLayoutStatus(const CDocCore& doc, uint32_t laid)
{
    if ((laid & ~SepResult::TextChanged) == 0)
        return 0;
    if (laid & SepResult::OutOfMemory)
        return ov::E_OUTOFMEMORY;
    if (laid & (SepResult::Stopped | SepResult::NoFirstLine)) {
        const ov::HRESULT stopped = doc.m_nLayoutStatus;
        // A line that could not be read tells why (the file changed, memory, the
        // temporary line file).
        if (stopped == ov::HRESULT(0x80004005u))
            return LineUnreadStatus(doc);
        if (stopped < 0)
            return stopped;
    }
    if (laid & SepResult::BadCount)
        return static_cast<ov::HRESULT>(0xA0000014u);
    return static_cast<ov::HRESULT>(0x80004005u);
}

/// The watch a pivot table or an unpivot keeps over the document's source file (this
/// document's own file decides, see `CSourceWatch::Check`): a status becomes the
/// file-changed status when the file changed; a cancel stays a cancel.
class CPivotSourceWatch {
public:
    explicit CPivotSourceWatch(const CDocCore& doc) : m_watch(doc) {}
    /// 0, or 0x8007001E when this document's file changed.
    ov::HRESULT Check() const { return m_watch.Check(); }
    /// The status a command that ended with `status` answers.
    ov::HRESULT Status(ov::HRESULT status) const
    {
        return status != static_cast<ov::HRESULT>(0x80004004u) && Check() < 0 ? E_SOURCE_CHANGED : status;
    }

private:
    CSourceWatch m_watch;
};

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
    /// Saves the layout and lays the table out again from its text (records that quoted
    /// line breaks split over several lines joined into one line each: the command goes on
    /// over them); 0, or, when the pass fails, the layout put back and the status the
    /// command answers (may raise out of memory before anything changes). A file read in
    /// place that another program changed is refused first, before its bytes are laid out.
    ov::HRESULT LayOutAgain(CDocCore& doc, const CPivotSourceWatch& watch)
    {
        // The layout pass's options: find line breaks inside quotes, ask nothing.
        constexpr uint32_t ValidateDetectNLQuiet = 0x28;
        if (const ov::HRESULT changed = watch.Check(); changed < 0)
            return changed;
        Save(doc);
        doc.ClearSepPosArray(true);
        const int32_t laid = doc.ValidateCsv(-1, 0, -1, ValidateDetectNLQuiet);
        if (const ov::HRESULT layout = PivotLayoutStatus(doc, uint32_t(laid)); layout < 0) {
            Restore(doc);
            return watch.Status(layout);
        }
        return 0;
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

/// Whether the lines appended behind the old lines [0, oldCount) hold the very text of the
/// old ones, line by line with their ends as stored: a rewrite that gives back the table it
/// read. The old lines are read from the document itself, so the answer never hangs on
/// whether Undo could take their text. False when that cannot be told (a line unread, or
/// the document's file changed as they were read).
bool AppendedLinesRepeatOld(CDocCore& doc, int64_t oldCount, const CPivotSourceWatch& watch);

/// One table rewrite of a pivot table or an unpivot: the new table is appended behind the
/// old lines, which it then replaces in one step. Keeps what the document goes back to when
/// the rewrite fails before that step: its line count, its default line end and its layout.
class CTableRewrite {
public:
    explicit CTableRewrite(CDocCore& doc)
        : m_doc(doc), m_nLinesBefore(doc.GetLineCount()), m_byDefEndBefore(doc.m_byDefReturnType)
    {
    }
    /// The layout put back on a failure (saved by its `LayOutAgain`).
    CSavedLayout& Layout() { return m_layout; }
    /// Runs the command. Memory that runs out outside its guarded build (the saved layout,
    /// the validation, the undo text) ends it with out of memory, the document as it was
    /// unless the old lines were replaced already: no std::bad_alloc leaves it.
    template <class TCommand>
    ov::HRESULT Run(TCommand&& command)
    {
        ov::HRESULT result = ov::E_OUTOFMEMORY;
        auto guarded = [&] {
            // The layout as the user saw it, before the layout pass lays the table out again.
            m_before.emplace(m_doc, 0, m_doc.GetSepPosCount());
            result = command();
        };
        if (ov::CallCatchNoMemory(guarded))
            return result;
        if (!m_bReplaced)
            TakeBack(m_nLinesBefore, m_byDefEndBefore, 0);
        return ov::E_OUTOFMEMORY;
    }
    /// A failure before the old lines [0, oldCount) were replaced: every line appended
    /// behind them goes again, the default line end becomes defEnd and the layout is put
    /// back (without allocating); answers status.
    ov::HRESULT TakeBack(int64_t oldCount, uint8_t defEnd, ov::HRESULT status)
    {
        if (m_doc.GetLineCount() > oldCount)
            m_doc.DeleteLinesCore(oldCount, m_doc.GetLineCount());
        m_doc.m_byDefReturnType = defEnd;
        m_layout.Restore(m_doc);
        return status;
    }
    /// Replaces the old lines [0, oldCount) with the lines appended behind them, `cells`
    /// columns, the history's revisions of [0, revisionEnd) kept and `old` the old text for
    /// the undo step (`CDocCore::ReplaceWithAppendedLines`). When memory runs out before the
    /// old lines go, the rewrite is taken back (default line end defEnd) and that status
    /// answered; else the table stands: status, or the replacement's own failure. A table
    /// that reads as the old one (read while the document's file stands as watch saw it) is
    /// no change: the appended lines go again, the layout is put back, and status is
    /// answered with nothing recorded, the selections kept.
    ov::HRESULT Replace(int64_t oldCount, int64_t revisionEnd, int32_t cells, const CLeadingLinesText& old,
                        bool lastEmpty, uint8_t defEnd, ov::HRESULT status, const CPivotSourceWatch& watch)
    {
        if (AppendedLinesRepeatOld(m_doc, oldCount, watch))
            return TakeBack(oldCount, defEnd, status);
        m_doc.EditDeselectAll(true);
        const ov::HRESULT replaced = m_doc.ReplaceWithAppendedLines(
            oldCount, revisionEnd, cells, old.taken, old.text.get(), old.nLength, old.nLast, old.nLastLen, lastEmpty);
        if (replaced == ov::E_OUTOFMEMORY || replaced == E_NO_TABLE_REDO_LOST)
            return TakeBack(oldCount, defEnd, replaced);
        m_layout.Forget();
        m_bReplaced = true;
        // The new table's widths go into its step: Undo gives the old layout back with the
        // old lines, Redo the new one. Memory running out for the record leaves the new
        // widths (Undo gives the text back); a step given up records nothing.
        auto record = [&] {
            if (m_before && m_before->Changed())
                m_before->Record();
        };
        ov::CallCatchNoMemory(record);
        return replaced < 0 ? replaced : status;
    }

private:
    CDocCore& m_doc;
    const int64_t m_nLinesBefore;
    const uint8_t m_byDefEndBefore;
    CSavedLayout m_layout;
    std::optional<CColumnRangeStep> m_before;
    bool m_bReplaced = false;
};
