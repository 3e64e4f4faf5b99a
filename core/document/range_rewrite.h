#pragma once
// CRangeRewrite: the frame of an operation that rewrites the lines of a whole range in
// place (the line count stays): the old text kept for undo, the undo steps and modified
// mark after success, and the way back after a failure part-way.

#include "core/document/cells/column_refusals.h"
#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/listed_lines_keep.h"
#include "core/document/range_rewrite_notes.h"
#include "core/document/read/source_watch.h"
#include "core/document/unset_vector.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

/// Used on the editing thread around one rewrite of lines [top, bottom]:
///   CRangeRewrite rewrite(doc, top, bottom);
///   if (status = rewrite.Begin(); status < 0) return status;   // nothing changed
///   ... the work, counting the lines it rewrote ...
///   rewrite.Finish(workStatus, rewrittenLines);
/// On success (a status of 0 or above with lines rewritten) two undo steps are recorded
/// (kind 0x4000005 with the old text, kind 3 over the new extent), the range is laid out
/// again, the document marked modified and the views told. A failure after lines were
/// rewritten puts the old text back (recording nothing) when it was kept, else leaves the
/// changed lines, marked modified. Nothing rewritten leaves the history as it was.
/// From Begin to Finish the edit state's m_bBulkEdit is set, so that the per-line edits of
/// the work record no steps of their own; the rollback also puts back the separator-
/// position and column-alignment arrays and each line's change mark.
/// A whole-range command failed part-way with no old text to put back (its history off, or
/// given up at the user's word): the lines it changed so far stay changed and cannot be
/// undone, whatever stopped it (the file changed on disk, memory ran out).
inline constexpr ov::HRESULT S_REWRITE_KEPT_CHANGED = static_cast<ov::HRESULT>(0xA00000ADu);

/// What a whole-range command answers when its work ended with status: a failure (not a
/// cancel, which keeps its own) after which changed lines stay is told in words that say
/// so, never in the failure's own words (which say nothing changed): as one undo step
/// Undo takes back (S_COLUMNS_STOPPED_KEPT_AS_STEP) or as changes that cannot be undone
/// (S_REWRITE_KEPT_CHANGED). Any other ending answers status.
constexpr ov::HRESULT KeptChangesTold(ov::HRESULT status, bool changesStayed, bool undoable)
{
    if (status >= 0 || status == ov::E_ABORT || !changesStayed)
        return status;
    return undoable ? S_COLUMNS_STOPPED_KEPT_AS_STEP : S_REWRITE_KEPT_CHANGED;
}

/// The lines a whole-range work changed, as its caller gives them to Finish: the workers'
/// count, which the shared driver adds after any run but a cancelled one (each worker
/// counts a line once it stored it); after a cancel at least one, as lines the count never
/// reached may have been rewritten.
constexpr int64_t RewrittenLines(ov::HRESULT status, int64_t counted)
{
    return status == ov::E_ABORT && counted < 1 ? 1 : counted;
}

class CRangeRewrite {
public:
    enum class EOutcome {
        Done,         ///< the rewrite stands, with its undo steps when the old text was kept
        Nothing,      ///< no line was rewritten: history and modified mark as before
        RolledBack,   ///< failed part-way: the old text is back, history as before
        KeptChanged,  ///< failed part-way without old text: changed lines kept, marked modified
    };

    CRangeRewrite(CDocCore& doc, int64_t top, int64_t bottom);
    ~CRangeRewrite();
    /// After a work that read the range's lines and kept their count, before Finish: status,
    /// or 0x8007001E when the document reads lines in place from a file that another program
    /// cut or rewrote since the frame was made (the work read bytes that are not the
    /// document's, so its result is taken back by Finish as any failure's). A failure stays.
    ov::HRESULT CheckWorkRead(ov::HRESULT status) const
    {
        if (status < 0)
            return status;
        const ov::HRESULT changed = m_sourceWatch.Check();
        return changed < 0 ? changed : status;
    }
    CRangeRewrite(const CRangeRewrite&) = delete;
    CRangeRewrite& operator=(const CRangeRewrite&) = delete;

    /// Notes the range's revision and copies its old text (the same units GetRangeText
    /// gives: whole lines in blocks on the pool, into the undo list's heap, where the undo
    /// step takes the copy over instead of copying it again). 0 with the text kept;
    /// 0xA0000027 when the user chose to go on without undo (history cleared); another
    /// negative status ends the operation before any change (history as before).
    ov::HRESULT Begin();
    /// The same with the old text the caller took of the range (as GetRangeText gives it)
    /// and keeps until Finish: the caller records the undo step itself, so Finish records
    /// none; a failure part-way still puts this text back. 0x80070057 (nothing changed)
    /// when the text is not the range's: its length differs from the lines' and ends'.
    ov::HRESULT Begin(const char16_t* callerText, int64_t callerLength);
    /// Before Begin: only these lines of the range (ascending, each once) may change. Begin
    /// keeps their old text alone, Finish records one in-line replacement a changed line
    /// and the way back stores only them: a few lines far apart copy no text between them.
    /// With lengths (each line's length as a check just read it under the line array's
    /// lock, every line's text in memory), many lines going into one listed-lines record
    /// are not read by Begin: WorkersKeep hands the record to the conversion's workers.
    void KeepOnlyLines(CUnsetVector<int64_t> lines, CUnsetVector<int32_t> lengths = {});
    /// Before Begin, in place of KeepOnlyLines: the lines a check of the selections just
    /// found under the line array's lock (ascending, each once, inside the range, every
    /// line's text in memory) with each line's length, where each line's selected span
    /// starts in it and its length (inside the line, as ListedSpanOf gives them for those
    /// lengths), where each span's old text starts among the spans (count + 1 offsets, the
    /// sums of the spans before it), the sums of lengths and spans and the longest length.
    /// The workers keep the old text of those spans alone: the conversion changes nothing
    /// else of a line, so the whole old line is the converted line with its new span
    /// replaced by the old one. Only the list's ends are looked at again (inside the range);
    /// tables of other sizes than the list's take the road of KeepOnlyLines with lines alone.
    /// With lengthsLater the check read no line (lengths empty, lengthUnits and longest 0):
    /// Begin then takes the road of the workers' record of spans alone, whose workers check
    /// each selection against its line as they read it and learn the lengths, or answers
    /// LengthsNeeded having changed and asked nothing (the caller checks the lines first).
    void KeepCheckedLines(CUnsetVector<int64_t> lines, CUnsetVector<int32_t> lengths, CUnsetVector<int32_t> starts,
                          CUnsetVector<int32_t> spans, CUnsetVector<int64_t> offsets, int64_t lengthUnits,
                          int64_t spanUnits, int32_t longest, bool lengthsLater = false);
    /// Begin's answer for lines kept with lengthsLater whose road needs the lengths first
    /// (never told to the user: the caller checks the lines and starts again).
    static constexpr ov::HRESULT LengthsNeeded = static_cast<ov::HRESULT>(0x80040201u);
    /// After the work over a record whose lengths the workers learned: whether the step
    /// keeps its undo as a check of the lines before it would have let it (no worker
    /// refused a line, the lengths' sum with the lines no worker reached inside the undo
    /// size). False when it does not (nothing asked, nothing allocated): the caller takes
    /// the work back and starts again with the lines checked first. True for every other
    /// record.
    bool LearnedLengthsFit();
    /// Before Begin of listed lines: the memory load read for this operation just now (on any
    /// thread), which the undo-limit check of their records takes instead of reading it again.
    void KnowMemoryLoad(uint32_t load)
    {
        m_bMemoryLoadKnown = true;
        m_nKnownMemoryLoad = load;
    }
    /// After Begin: the record the workers of the one-pass conversion write each listed
    /// line's old text, mark and new length into (item k the k-th listed line), or null
    /// when Begin copied the old text itself. Set for the one driver call only.
    CListedLinesKeep* WorkersKeep() { return m_bWorkersKeep ? &m_keep : nullptr; }
    /// Before Begin: the work puts prefix in front of every non-empty line of the range and
    /// changes nothing else (an indent of whole lines). No old text is copied: Finish records
    /// one indent record (the range and prefix), whose undo takes the prefix off again, and
    /// the way back takes it off the lines that grew by it.
    void KeepIndentOnly(std::u16string prefix);
    /// Before Begin: the work takes prefix off the front of every non-empty line of the range
    /// (each of them starting with it, none of them the prefix alone) and changes nothing else
    /// (the undo of an indent). No old text is copied: Finish records one indent record that
    /// puts the prefix in front of those lines again (HistoryFlag::IndentAdds), and the way
    /// back puts it back on the lines that shrank by it.
    void KeepUnindentOnly(std::u16string prefix);
    /// After Begin of an indent of whole lines held in memory: the notes the conversion's
    /// workers write of each line they read (its old length and change mark), or null when
    /// Begin noted the lines itself. Set for the one driver call over the range only.
    CLineNotes* WorkersNotes() { return m_bWorkersNote ? &m_notes : nullptr; }
    /// Before Begin, beside KeepIndentOnly: the caller hands WorkersNotes to the conversion
    /// that indents the range's lines from its top, and calls EndWork after it.
    void LetWorkersNote() { m_bMayWorkersNote = true; }
    /// After the work, before Finish: with the workers' notes, asks the undo-size question
    /// from the units they counted (an estimate at Begin found the range well within the
    /// limit, so it is rarely asked here) and records the change marks they noted. Returns
    /// status; 0x80004004 when the user declined to go on without undo, 0x8007000E when the
    /// marks' records found no room (Finish then takes the indent back: text and history as
    /// before). Without the notes, status.
    ov::HRESULT EndWork(ov::HRESULT status);
    /// After EndWork: the undo-size question was agreed over the text as it was (the indent
    /// came off before it, the history went), so the caller runs the indent again; the frame
    /// keeps no way back for that run.
    bool WorkAgainWithoutUndo() const { return m_bWorkAgain; }
    /// How often the workers noted an indent's lines for the frame (tests look at it).
    static int64_t WorkersNotedIndents();
    /// Test seam: 1 the workers note an indent's lines whatever the range's size and
    /// estimate, -1 never (the frame's own pass), 0 the rule.
    static void SetWorkersNoteForTest(int mode);
    bool KeepsOldText() const { return m_bKept; }
    /// The work noted that it changed a line's text or line end (a writer that compares what
    /// it writes with what the line held calls it).
    void NoteChange() { m_bChangeNoted = true; }
    /// After the work, before Finish: whether it changed anything, as its writers noted it
    /// (NoteChange, or a rewrite begun inside this one that finished having changed lines).
    /// A work that wrote every line with what it held changed nothing: the caller ends it
    /// as a failure (the marks and history as before) and reports nothing done.
    bool ChangeNoted() const { return m_bChangeNoted || m_doc.m_nEnclosedChanges != m_nEnclosedChangesAtStart; }
    /// The caller's text that says an enclosing frame over these lines keeps their old text
    /// (and puts it back after a failure) and records the undo step: Begin then copies
    /// nothing (it still checks the source file is unchanged), and Finish records nothing
    /// and puts nothing back. The enclosing command tells what happened: it answers Told of
    /// its own frame (an enclosed frame's Told answers the raw status).
    static const char16_t* EnclosingFrameText();
    /// How many times a frame copied a range's old text in this process (for benchmarks
    /// that check a command copies its text once).
    static int64_t OldTextCopies();
    /// How often the old text of listed lines alone was kept (tests look at it).
    static int64_t OnlyLineCopies();
    /// How often an indent was recorded without its old text (tests look at it).
    static int64_t IndentRecords();
    /// How often the undo of an indent recorded, for the redo, the record that puts its
    /// prefix back instead of the old text (tests look at it).
    static int64_t IndentAddsRecords();
    /// Test seam: while set, the old-text copy finds no memory (the no-undo question follows);
    /// the replay of an indent record then keeps the old text for the other way, as on a
    /// filtered document, so that this failure is reached.
    static void SetOldTextFailsForTest(bool fails);
    /// Test seam: the way back of an indent runs out of memory.
    static void SetWayBackThrowsForTest(bool throws);
    /// Test seam: the way back of an indent copies every line without the prefix (never
    /// from the line's own block), and a copy its reserved room cannot hold fails the way
    /// back as memory running out would.
    static void SetWayBackCopiesForTest(bool copies);
    /// Test seam: the old-text records of a rewrite find no room (the heap is full).
    static void SetRecordsThrowForTest(bool throws);
    /// Benchmark seam: while set, KeepIndentOnly and KeepUnindentOnly are ignored and an indent
    /// and its undo keep their old text.
    static void SetIndentKeepsOldTextForTest(bool keeps);
    /// How often listed lines' old text went into one listed-lines record (tests look at it).
    static int64_t ListedLinesRecords();
    /// How often such a record was written by the conversion's workers (tests look at it).
    static int64_t WorkersKeptRecords();
    /// How often Begin handed the record to the workers (tests look at it).
    static int64_t WorkersKeepBegun();
    /// How often the undo-limit check of listed lines took the memory load KnowMemoryLoad
    /// gave it instead of reading it (tests look at it).
    static int64_t KnownMemoryLoadsTaken();
    /// Test seam: the workers write the record from this many listed lines on (0: the rule's
    /// count).
    static void SetWorkersKeepLeastForTest(int64_t least);
    /// Test seam: while set, listed lines are recorded as before the listed-lines record (a
    /// revision run a block of consecutive lines, an in-line replacement a changed line).
    static void SetListedLinesByLineForTest(bool byLine);
    /// Test seam: while set, the workers' record keeps each listed line's whole old text
    /// even when spans were given (the record before the record of spans).
    static void SetListedLinesWholeForTest(bool whole);
    /// How often the workers' record kept the selected spans alone (tests look at it).
    static int64_t SpanRecords();
    /// Test seam: while set, listed-lines records keep whole 64-bit line numbers, as those
    /// of lines 2^32 or more apart do (not each line's step from the line before it).
    static void SetListedLinesWideForTest(bool wide);
    /// How often a listed-lines record kept whole 64-bit line numbers (tests look at it).
    static int64_t WideLinesRecords();
    /// After Begin, before any line changes: room in the list the step records go to for
    /// the records Finish writes, so they cannot run out of memory once the text changed
    /// (an undo or a redo would lose the other way). False when there is none: the caller
    /// ends with Finish(status, 0), which changes nothing.
    bool ReserveRecords();
    /// Ends the rewrite after the work returned status having rewritten changedLines.
    EOutcome Finish(ov::HRESULT status, int64_t changedLines);
    /// After Finish answered outcome for a work that ended with status: the status the
    /// caller then answers (KeptChangesTold), a failure whose changed lines stay told so, as
    /// an undo step when Finish recorded one and the caller keeps the history (stepKept).
    /// Inside an enclosing frame, status: that frame puts the old text back or keeps it, and
    /// its caller tells what happened.
    ov::HRESULT Told(ov::HRESULT status, EOutcome outcome, bool stepKept = true) const
    {
        if (m_bEnclosed)
            return status;
        return KeptChangesTold(status, outcome == EOutcome::KeptChanged, m_bFailureRecorded && stepKept);
    }
    /// Finish, answering what Told answers.
    ov::HRESULT FinishTold(ov::HRESULT status, int64_t changedLines) { return Told(status, Finish(status, changedLines)); }
    /// Before Finish: Finish keeps the old text (and the workers' record in it) until
    /// ReleaseHeldOldText or the end of the frame, so that the caller can still read the
    /// record after Finish (a failed run's selections are given back from it).
    void HoldOldTextPastFinish() { m_bHoldOldText = true; }
    void ReleaseHeldOldText()
    {
        m_bHoldOldText = false;
        ReleaseOldText();
    }
    /// Test seam: while set, the frame's old text is overwritten before it is freed (a
    /// read of it after its release finds other bytes).
    static void SetScribbleOnReleaseForTest(bool scribbles);
    /// Test seam: the way back's store of this line's old text fails (-1: none).
    static void SetWayBackStoreFailsAtForTest(int64_t line);
    /// After Finish of an undo or a redo: done, but its records for the other way found no
    /// room and that list was cleared.
    bool OtherWayLost() const { return m_bOtherWayLost; }
    /// The work added delta lines inside the range: the new extent ends delta lines lower.
    /// The old text can then only be put back by the work itself; a failure after this
    /// keeps the changed lines, marked modified.
    void MoveBottom(int64_t delta);

private:
    /// Stores each line's old text again; false when a line could not take it.
    bool PutOldTextBack();
    /// The way back of an indent: the prefix comes off each line that grew by it (after
    /// KeepUnindentOnly: goes back on each line that shrank by it); false when a line could
    /// not take it or memory ran out.
    bool TakeIndentBack();
    bool TakeIndentBackBody();
    /// Writes the step's records; memory running out gives up the list they went to (the
    /// other list while undoing or redoing: true, the step still done; else false).
    template <class TRecord>
    bool RecordOrGiveUp(TRecord& record);
    /// Calls visit(line, old text, its length) for each line of the range, the old text cut
    /// by the recorded lengths and line ends, until visit answers false.
    template <class TVisit>
    void ForEachOldLine(TVisit&& visit) const;
    /// Records the old text line by line (one in-line replacement a changed line), for old
    /// text whose lines hold CR or LF units of their own: the range-wide step would put
    /// those back as line ends.
    void SaveHistoryByLine();
    /// The lines of the range ending in a lone CR before a line ending in LF whose old or
    /// new text is empty (the range as one text would read the two as one line), top down.
    std::vector<int64_t> LinesRunningTogether() const;
    /// The range-wide step in pieces cut after each of those lines: each piece's old text
    /// removed and its new text inserted, as the whole range's record would do; false,
    /// nothing recorded, when the old text lacks a line.
    bool SaveHistoryInPieces(const std::vector<int64_t>& cuts);
    /// Each old line's length now (the listed lines, else every line of the range), or -2
    /// when its text is its old text.
    std::vector<int32_t> ListedNewLengths();
    /// Records the listed lines' old text, numbers and marks as one listed-lines record.
    /// False, writing nothing, when a listed line is not as the workers left it (an inner
    /// fault, not memory: the step then goes on without its undo).
    bool SaveListedLinesRecord();
    /// Whether the listed lines' marks and text may go into a listed-lines record (not in a
    /// replay, no filter, full line records), and whether that record may keep the given
    /// spans of count lines alone.
    bool ListedRoad() const;
    bool SpansRoad(size_t count) const;
    /// The way back over the workers' record of spans.
    bool PutOldSpansBack();
    /// The end of either way back, items 0 .. putBack - 1 holding their old text again:
    /// after a failure part-way the workers' record gives those lines no converted length
    /// (an Undo would write the old text over a span the line no longer has); the staged
    /// lines are written out. ok and the write-out both held.
    bool EndWayBack(bool ok, size_t putBack, CThreadBuf& staging);
    /// With the workers' record of spans: the start of the only changed line's whole old
    /// text into the record (what the undo list shows of the step). False when that line
    /// is not as the workers left it.
    bool KeepShownLine();
    /// The listed lines no worker reached keep their text: it is put into the record as
    /// the old text, unchanged. False when a line no longer holds the length it had.
    bool KeepUnreachedLines();
    /// Whether listed line k (line y, range index i) was marked changed before the work.
    bool WasMarked(size_t k, size_t i) const;
    /// With the workers' record: whether a worker reached listed line k.
    bool Reached(size_t k) const { return ((m_keep.reached[k / 64] >> (k % 64)) & 1) != 0; }
    /// Before an indent's lines change: room in the undo list for its record and a block of
    /// its heap for the prefix, so that the record needs no memory after the change (a
    /// replay's record gives its other way up instead). False when memory ran out.
    bool TakeIndentRecordRoom();
    /// Gives back the prefix's block when the record did not take it.
    void DropIndentRecordRoom();
    void Relayout();
    void EndBulk();
    /// Notes the marks, lengths and layout the way back needs, and starts the bulk edit.
    void KeepLayoutAndMarks();
    /// Saves the change marks of the range for undo and notes each line's old length and
    /// end; out of memory, keeps nothing and gives the history back (0x8007000E).
    ov::HRESULT NoteMarksAndLines();
    /// The notes of NoteMarksAndLines alone (no record written): a step that asks whether
    /// to go on without undo asks between them and the marks' records.
    ov::HRESULT NoteLines();
    /// The records of the range's change marks and line marks (after NoteLines).
    ov::HRESULT RecordMarks();
    /// Memory ran out before any line changed: nothing kept, the history as it was (0x8007000E).
    ov::HRESULT DropNotesNoMemory();
    /// A whole range longer than the lines an undo may keep asks whether to go on without
    /// undo before any record of it is written (RangeTooLongToKeep): 0 when it is not too
    /// long, else the answer (Cancel: the abort status, the history as it was; go on: the
    /// step keeps no undo, S_TOO_LARGE_TO_UNDO).
    ov::HRESULT AskFirstWhenTooLong();
    /// Notes the marks, lengths and layout of the range (m_bKept set).
    void NoteOldLines();
    /// Begin of an indent whose lines the workers note: the layout, the bottom line, room
    /// for the notes. 1 when the rule takes the frame's own pass instead; 0x8007000E when
    /// there was no room (nothing kept, the history as it was).
    ov::HRESULT BeginWorkersNote();
    /// With the workers' notes: whether line top + i was noted before any change to it.
    bool Noted(size_t i) const { return ((m_anNotedBits[i / 64] >> (i % 64)) & 1) != 0; }
    /// Whether the range's units (its lines and the ends between them), guessed from a few
    /// lines, lie well within the undo limit.
    bool FarWithinUndoSize() const;
    /// Begin for the lines KeepOnlyLines named: their marks, lengths and old text.
    ov::HRESULT BeginOnlyLines();
    /// Forgets what NoteOldLines noted: the old text is not kept.
    void DropOldLines();
    void StartBulk();
    /// A buffer of units in the undo list's heap, which the list keeps while the frame holds
    /// it; null or raising when there is no room. The frame's old text from then on (when it
    /// held none), so every way out frees it unless the history took it over.
    char16_t* AllocateOldText(int64_t units);
    /// Frees the frame's old text (when the history did not take it) and ends the hold.
    void ReleaseOldText();
    /// Copies [from, to) into buffer as GetSelStringLogicalBuf does: the whole lines in
    /// blocks on the pool at the places the noted lengths give, else the span copy.
    int64_t CopyOldText(char16_t* buffer, uint64_t units, CPointU from, CPointU to);
    const char16_t* OldText() const { return m_pCallerText ? m_pCallerText : m_pOldText; }

    CDocCore& m_doc;
    /// A history given up at the user's word is held until the frame ends: it comes back
    /// when no line changed (made first, so it ends after the checkpoint below).
    CHistoryHeldUntilChange m_heldHistory;
    /// Watches the source file from the frame's making (`CheckWorkRead`).
    CSourceWatch m_sourceWatch;
    int64_t m_nTop;
    int64_t m_nBottom;
    /// The last line of the range after the work (m_nBottom unless MoveBottom moved it).
    int64_t m_nNewBottom;
    int32_t m_nOldBottomLength;
    uint32_t m_nRevision = 0;
    bool m_bKept = false;
    /// Begun with EnclosingFrameText: the enclosing frame does the undo and the way back.
    bool m_bEnclosed = false;
    bool m_bChangeNoted = false;
    /// Finish of a failure whose way back failed recorded the changed lines as an undo step.
    bool m_bFailureRecorded = false;
    /// The old text the frame copied, in the undo list's heap (m_hOldTextHeap); the undo
    /// step takes it over.
    char16_t* m_pOldText = nullptr;
    void* m_hOldTextHeap = nullptr;
    /// The last buffer AllocateOldText gave and its units (for the release seam).
    char16_t* m_pAllocated = nullptr;
    int64_t m_nAllocatedUnits = 0;
    /// HoldOldTextPastFinish: Finish does not free the old text.
    bool m_bHoldOldText = false;
    int64_t m_nOldLength = 0;
    /// The caller's copy of the old text (not owned); null when the frame took its own.
    const char16_t* m_pCallerText = nullptr;
    CHistoryCheckpoint m_checkpoint;
    /// The document's count of enclosed rewrites that changed lines when this frame was made.
    uint64_t m_nEnclosedChangesAtStart = 0;
    std::vector<int32_t> m_anSepPos;
    std::vector<int32_t> m_anSavedSepWidth;
    std::vector<uint8_t> m_abColumnAlign;
    /// The change mark of each line of the range before the work, bit i % 64 of word i / 64
    /// for line top + i (the pool's blocks of lines are whole words, so they write apart).
    std::vector<uint64_t> m_anChangedBits;
    /// The length of each line's old text: a line may hold CR or LF units of its own, so
    /// the old text is not cut at its first break.
    /// Resized unset: every road writes each length before it is read.
    CUnsetVector<int32_t> m_anOldLengths;
    /// A line held in memory whose text still lies in the source file (loaded, never
    /// changed) as its record told it before the work: the way back gives it that place
    /// again, not a text of its own.
    struct CSourcePlace {
        int64_t line;
        uint32_t posLow, stored;
        uint16_t wFlags;
        uint8_t byFlags;
    };
    /// Those lines of the range, ascending (noted with the lengths); m_bPlacesLost when
    /// memory ran out noting them (the way back then stores them as lines of their own).
    std::vector<CSourcePlace> m_aSourcePlaces;
    bool m_bPlacesLost = false;
    /// Gives line y, whose text is its old text again, the record it had before the work
    /// when it was such a line.
    void PutSourcePlaceBack(int64_t y, CStrLine& rec, size_t& next) const;
    /// The lines KeepOnlyLines named (empty: every line of the range) and their old text,
    /// one after another by m_anOldLengths (no line ends between them).
    CUnsetVector<int64_t> m_anOnlyLines;
    std::u16string m_sOnlyText;
    /// KeepOnlyLines' lengths (with the workers' record of spans, the old lengths its
    /// expected parts point at); with the workers' record, where each line's old text lies
    /// in it, and the record's parts as the workers see them.
    CUnsetVector<int32_t> m_anGivenLengths;
    /// KeepOnlyLines' span starts and lengths; with the workers' record of spans the starts
    /// are the ones the workers must find.
    CUnsetVector<int32_t> m_anGivenStarts;
    CUnsetVector<int32_t> m_anGivenSpans;
    /// KeepCheckedLines' offsets of the spans' old text (count + 1 of them), or empty.
    CUnsetVector<int64_t> m_anGivenOffsets;
    /// What KeepCheckedLines was told (m_bSumsKnown): the given lengths' and spans' sums, the
    /// longest.
    bool m_bSumsKnown = false;
    /// KeepCheckedLines' lengthsLater: no given lengths; the workers learn them.
    bool m_bLengthsLater = false;
    int64_t m_nKnownLengthUnits = 0;
    int64_t m_nKnownSpanUnits = 0;
    int32_t m_nKnownLongest = 0;
    /// KnowMemoryLoad's load (m_bMemoryLoadKnown).
    bool m_bMemoryLoadKnown = false;
    uint32_t m_nKnownMemoryLoad = 0;
    /// The workers' record keeps the listed lines' spans alone (m_pOnlyText holds spans,
    /// not whole lines): the way back rebuilds each old line in m_sSpanLine, reserved at
    /// Begin for the longest old line.
    bool m_bSpans = false;
    /// The listed-lines record keeps whole line numbers (ListedLinesWide of the listed lines,
    /// or the test seam), not steps: set where its room is worked out.
    bool m_bWideLines = false;
    std::u16string m_sSpanLine;
    /// Written whole (count + 1 offsets) before the workers read it: made without clearing.
    CUnsetVector<int64_t> m_anKeepAt;
    std::vector<uint64_t> m_anKeepReached;
    CListedLinesKeep m_keep;
    bool m_bWorkersKeep = false;
    /// The listed lines' old text: in m_sOnlyText, or in place inside the listed-lines
    /// record's text (m_pOldText) that Finish hands over.
    const char16_t* m_pOnlyText = nullptr;
    /// KeepIndentOnly's prefix (empty: the old text is kept as usual), and whether Begin
    /// took that road.
    std::u16string m_sIndent;
    /// The way back's copy of one line without the prefix, reserved for the longest line.
    std::u16string m_sWayBack;
    bool m_bIndentKept = false;
    /// The block of the undo list's heap TakeIndentRecordRoom took for the record's prefix,
    /// held here as the indent's own (no other record's copy can take it) until the record
    /// is written; nullptr when none is held.
    char16_t* m_pIndentBlock = nullptr;
    /// The conversion's workers note the lines of the indent (m_notes over m_anOldLengths,
    /// m_anChangedBits and m_anNotedBits); the bottom line is noted by Begin.
    bool m_bWorkersNote = false;
    bool m_bMayWorkersNote = false;
    /// EndWork ran (or was not needed).
    bool m_bWorkEnded = false;
    /// EndWork took the indent off again before the undo-size question.
    bool m_bIndentTakenBack = false;
    /// The question was agreed after the indent came off: the caller runs it again.
    bool m_bWorkAgain = false;
    CLineNotes m_notes;
    std::vector<uint64_t> m_anNotedBits;
    /// KeepUnindentOnly: the work takes m_sIndent off instead of putting it in front.
    bool m_bIndentTakenOff = false;
    /// The listed lines go into one listed-lines record: Begin wrote no revision runs for
    /// them (their marks are in m_anChangedBits), and the modified flag then.
    bool m_bListed = false;
    bool m_bModifiedAtBegin = false;
    uint32_t m_nDocRevisionAtBegin = 0;
    /// An undo or a redo done whose records for the other way found no room (that list
    /// was cleared).
    bool m_bOtherWayLost = false;
    /// Some old line holds a CR or an LF unit inside its text.
    bool m_bInlineBreaks = false;
    /// The copy by blocks has looked for CR and LF units inside the lines.
    bool m_bBreaksKnown = false;
    /// The units of the range's text: the lines and the ends between them.
    int64_t m_nRangeUnits = 0;
    /// The longest of m_anOldLengths (set with them).
    int32_t m_nLongestOld = 0;
    bool m_bBulk = false;
    bool m_bBulkBefore = false;
};

/// How the replay of an indent record ended.
enum class EIndentReplay {
    Done,       ///< the prefix came off; the other list holds the old text
    DoneWithoutOtherWay,  ///< the prefix came off; the old text found no room in the other
                          ///< list, which was cleared
    Unchanged,  ///< the text and both lists are as they were (declined, stopped, a store
                ///< failed and its lines went back): the record stays
    NoMemory,   ///< as Unchanged, memory having run out before any line changed
    Stopped,    ///< as Unchanged, the user having stopped it at a report of its progress
    Stranded,   ///< the record cannot be followed (a line lacks the prefix, or the way back
                ///< of a failure failed too)
};

/// Replays an indent record (operation 4 with HistoryFlag::IndentLines) while undoing or
/// redoing: takes the record's text off the front of every non-empty line of its range
/// (with HistoryFlag::IndentAdds: puts it in front of them), recording for the other way
/// the record that does the opposite (lines held in memory stay packed in their blocks), or
/// the old text as any whole-range rewrite does where no such record can stand (a filter,
/// compact records, a line that would be left empty).
EIndentReplay ReplayIndentRecord(CDocCore& doc, const CHistoryRecord& record);
