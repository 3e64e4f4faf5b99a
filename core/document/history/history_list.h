#pragma once
// The undo history's storage: CHistoryRecord (one step), its operations and flag bits,
// and CHistoryListT (a flat vector of records with a private heap for their texts).

#include "core/document/unset_vector.h"
#include "core/runtime/memory/private_heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct CSel;

/// Operations of a history record (bits 0-3 of `flag`).
namespace HistoryOp {
constexpr uint32_t InsertChar = 0;
constexpr uint32_t DeleteChar = 1;
constexpr uint32_t BackspaceChar = 2;
constexpr uint32_t InsertRange = 3;
constexpr uint32_t Nothing = 4;
constexpr uint32_t DeleteText = 5;
constexpr uint32_t HiddenRun = 6;
constexpr uint32_t RevisionRun = 7;
constexpr uint32_t CsvMode = 8;
constexpr uint32_t ReplaceText = 9;
constexpr uint32_t SharedText = 10;
constexpr uint32_t Columns = 11;
constexpr uint32_t Selection = 12;
constexpr uint32_t Caret = 13;
constexpr uint32_t Replacement = 14;
constexpr uint32_t Marker = 15;
}  // namespace HistoryOp

/// Flag bits of a history record beside the operation.
namespace HistoryFlag {
constexpr uint32_t OpMask = 0xF;
/// Operation 5: the text ends in the CR of a line followed by an empty LF line; put back,
/// that CR stays apart from the LF.
constexpr uint32_t CrApart = 0x10;
/// Operation 14: replayed with the text's line breaks kept inside the line (redoing a join
/// of the separator layout); the record the replay writes gets BreaksBackInLine.
constexpr uint32_t KeepBreaksInLine = 0x40;
/// Operation 14: replayed as usual (the breaks become line ends: undoing such a join); the
/// record the replay writes gets KeepBreaksInLine.
constexpr uint32_t BreaksBackInLine = 0x80;
/// Operation 4: the lines of a sort step moved; `aux` names the step in the document's
/// table of sort steps (core/document/sort/).
constexpr uint32_t LineOrder = 0x20;
/// Operation 7: recorded while a replay ran (the way back of a step): the run's lines had the
/// mark of lines changed before a save exactly as SavedMark says. A rollback of the replay puts
/// that mark back; every other replay leaves it as it is.
constexpr uint32_t SavedMarksKept = 0x10;
/// Operation 7 with SavedMarksKept: the run's lines had the mark of lines changed before a save.
constexpr uint32_t SavedMark = 0x20;
/// Operation 6: not a hidden run but a run of line marks: the lines of [topY, bottomY) had
/// the marks `revision` names (LineMarkBits); the replay gives them back exactly, recording
/// the marks it replaces for the way back.
constexpr uint32_t LineMarks = 0x10;
/// Operation 4: an indent of lines [topY, bottomY]: the record's text was put in front of
/// each of their non-empty lines (CRangeRewrite::KeepIndentOnly); the replay takes it off.
constexpr uint32_t IndentLines = 0x40;
/// Operation 4 with IndentLines: the replay puts the record's text in front of each
/// non-empty line of [topY, bottomY] instead (the record the undo of an indent leaves
/// for the redo).
constexpr uint32_t IndentAdds = 0x10;
/// Operation 4: a mark of lines moved as one block (CDocCore::SaveHistoryLinesMoved): the
/// lines [topY, bottomY] moved by the signed bottomX lines.
constexpr uint32_t LinesMoved = 0x4000;
/// Operation 4 with LineOrder: the replay applies the step backwards.
constexpr uint32_t LineOrderInverse = 0x2000;
/// Operation 11: the record holds a whole column layout (widths, saved widths and
/// alignments) that the replay puts back, recording the layout it replaces.
constexpr uint32_t ColumnLayout = 0x4000;
/// Group attributes, copied from and back into `CEditState::m_wGroupFlags`.
constexpr uint32_t GroupAttrs = 0x1F00;
/// The document was modified when the step was recorded.
constexpr uint32_t ModifiedBefore = 0x10000;
/// The record continues the group of the record before it.
constexpr uint32_t Continue = 0x20000;
constexpr uint32_t LineEndCr = 0x40000;
constexpr uint32_t LineEndLf = 0x80000;
/// Operation 3: a one-line insertion removed by the fast delete; 12 and 13: a view flag.
constexpr uint32_t FastOrView = 0x100000;
/// Only in flag words handed to the observer while an undo or a redo runs.
constexpr uint32_t Undoing = 0x200000;
constexpr uint32_t Redoing = 0x400000;
/// Operation 5: the text holds CR or LF; else the line end kept in the line.
constexpr uint32_t LineBreak = 0x1000000;
/// Operation 9: the old text is the group's shared text.
constexpr uint32_t SharedOld = 0x2000000;
/// Operation 1: fast re-insertion; operation 5: removed by a command.
constexpr uint32_t ByCommand = 0x4000000;
/// A separated-values cell edit begins here.
constexpr uint32_t CsvEditStart = 0x8000000;
/// Operation 7 (caret) of a box of whole columns: the second position is the box's last
/// column and its line, the selection's end being the start of the cell after that column
/// (CDocCore::CellToLogical), so that a box ending at an empty last cell or on a short line
/// keeps its last column (the end's position alone cannot tell it).
constexpr uint32_t EndColumnKept = 0x800000;
/// Operation 7 (caret) of whole columns: the first position's index is the first selected
/// column, the selection's start being the start of that column's cell on its line.
constexpr uint32_t StartColumnKept = 0x40;
/// View flags a caret or selection record hands back.
constexpr uint32_t CaretViewFlags = 0xF0900040;
}  // namespace HistoryFlag

/// Most records one list may hold; growth of a list's capacity stops here.
constexpr uint64_t HistoryRecordLimit = 0x8000000;
/// Revision value of a line already marked modified, and of records without a line.
constexpr uint32_t RevisionModified = 0x7FFFFFFF;

/// One step of the undo history. The field order is fixed: the history export's columns
/// and the replace engines' records depend on it.
struct CHistoryRecord {
    /// Text in the list's heap with a NUL after it, or null. The text may hold U+0000
    /// units: its length is `TextLength()`.
    char16_t* string;
    int64_t topY;
    /// Line of the second position; 0 for operations 0, 1, 2, 8 and 15.
    int64_t bottomY;
    /// Caret and selection records: the caret line; a sort step's record: the step; every
    /// other record: its text's length + 1 (0: the text ends at its first zero unit).
    int64_t aux;
    /// Index of the second position, or for operations 0, 1, 2, 8 and 15 the "char" value.
    uint32_t bottomX;
    /// Revision value of the line before the step.
    uint32_t revision;
    /// Index of the first position; a caret record with HistoryFlag::EndColumnKept holds a
    /// column number here instead (the box's last column), read by the caret replay alone
    /// (the other readers of topX take text records only).
    uint32_t topX;
    uint32_t flag;

    uint32_t Op() const { return flag & HistoryFlag::OpMask; }
    uint32_t Char() const { return bottomX; }
    /// The record continues its group (continuation bit, or a marker).
    bool ContinuesGroup() const { return (flag & HistoryFlag::Continue) != 0 || Op() == HistoryOp::Marker; }
    /// The record opens a group (no continuation bit, not a marker).
    bool StartsGroup() const { return !ContinuesGroup(); }
    /// `aux` holds the length of the record's text (every record but caret, selection and
    /// sort-step records).
    bool HoldsTextLength() const
    {
        return Op() != HistoryOp::Selection && Op() != HistoryOp::Caret &&
               !(Op() == HistoryOp::Nothing && (flag & HistoryFlag::LineOrder));
    }
    /// Units of the record's text, zero units inside it counted; 0 without a text.
    int64_t TextLength() const;
    /// The record's text, its zero units included.
    std::u16string_view Text() const { return {string ? string : u"", size_t(TextLength())}; }
    /// Gives the record a text of n units (made in the list's heap) and keeps the length.
    void SetText(char16_t* text, int64_t n)
    {
        string = text;
        if (HoldsTextLength())
            aux = text ? n + 1 : 0;
    }
};
static_assert(sizeof(CHistoryRecord) == 48);
static_assert(offsetof(CHistoryRecord, string) == 0 && offsetof(CHistoryRecord, topY) == 8 &&
              offsetof(CHistoryRecord, bottomY) == 16 && offsetof(CHistoryRecord, aux) == 24 &&
              offsetof(CHistoryRecord, bottomX) == 32 && offsetof(CHistoryRecord, revision) == 36 &&
              offsetof(CHistoryRecord, topX) == 40 && offsetof(CHistoryRecord, flag) == 44);

/// The selection a selection record (operation 12, top.y not -1) holds; the fourth field
/// of a rebuilt selection is -1.
CSel SelFromRecord(const CHistoryRecord& record);

/// The records of a history list: room made for records (resize) is left unset, as every
/// record is written whole before the list is read (a list is never read past records
/// written), so growing the list for records written next does not clear the room first.
using CHistoryRecords = CUnsetVector<CHistoryRecord>;

/// A place in a history list: the boundary before the record the list would append next
/// when the mark was taken (`CHistoryListT::Mark`). Places are counted over every record
/// the list ever held, so a mark follows records dropped from the list's old end (the
/// limit's trims), and the list knows when the place itself went (`IndexOf`): dropped with
/// the old end, cut off the new end (records taken out below it), or cleared. A mark made
/// by default names no place.
struct CHistoryMark {
    /// The list's place of its first record when the mark was taken, plus its size then.
    uint64_t m_nPlace = ~uint64_t(0);
    /// The list's count of cuts when the mark was taken.
    uint64_t m_nCuts = 0;
    /// Two marks of one list are equal when nothing was appended or cut between them (a
    /// trim of the old end leaves the mark of the end as it was).
    bool operator==(const CHistoryMark&) const = default;
};

/// One history list: records in recording order and the private heap of their texts.
/// Used by the editing thread only (worker threads fill lists of their own).
template <class THeap>
class CHistoryListT {
public:
    CHistoryListT() = default;
    /// Frees the heap unless it is borrowed, then the vector.
    ~CHistoryListT();
    CHistoryListT(const CHistoryListT&) = delete;
    CHistoryListT& operator=(const CHistoryListT&) = delete;

    size_t Size() const { return m_aRecords.size(); }
    bool Empty() const { return m_aRecords.empty(); }
    CHistoryRecord& operator[](size_t i) { return m_aRecords[i]; }
    const CHistoryRecord& operator[](size_t i) const { return m_aRecords[i]; }
    CHistoryRecord& Back() { return m_aRecords.back(); }

    /// Empties the list, destroys its heap unless borrowed or lent and gives the spare
    /// capacity back.
    void Clear();
    /// Grows the capacity to exactly Size() + n records (at most `HistoryRecordLimit`) when
    /// it is smaller, inside an out-of-memory scope. False, with the list unchanged, when
    /// memory ran out.
    bool IncReserve(uint64_t n);
    /// Takes the pending reservation (clearing it) and grows the capacity to it when the
    /// capacity is smaller; running out of memory drops the reservation silently.
    void Reserve();
    /// Appends a record, making a pending reservation first when the vector is full.
    /// Raises out of memory.
    void Append(const CHistoryRecord& record);
    /// A copy of n units of text (zero units among them kept) with a NUL after it in the
    /// list's heap; for n 0 or below the text up to its first zero unit. Null for no text
    /// or an empty one. Raises out of memory.
    char16_t* CopyText(const char16_t* text, int64_t n);
    /// The units CopyText(text, n) copies.
    static int64_t TextUnits(const char16_t* text, int64_t n);
    /// Frees a text of this list's heap (null and `NULL_STR` are left alone).
    void FreeText(char16_t* text);
    /// Drops the records from index `keep` on, freeing their texts.
    void Truncate(size_t keep);
    /// Why the oldest records go: to fit the limit of undo records (a step's own records
    /// making room), or to free memory the load asks back.
    enum class EDropFor { RecordLimit, MemoryLoad };
    /// Drops the n oldest records (whole groups: the caller's choice), freeing their texts;
    /// counted in `m_nTrimmed`, marks of later places follow. While a hold is on, records
    /// dropped to fit the limit are held aside with their texts instead, so that an operation
    /// rolled back can put them back (without memory to hold them they go all the same);
    /// dropped for the memory load, they go for good at once, and so do those held before.
    void DropOldest(size_t n, EDropFor why = EDropFor::RecordLimit);
    /// Begins one hold of the records DropOldest lets go (a history checkpoint opens one).
    void HoldDropped() { ++m_nHolding; }
    /// The drops held so far: a hold's own start.
    size_t HeldDrops() const { return m_aHeld.size(); }
    /// The records held aside now (their texts kept).
    size_t HeldRecords() const
    {
        size_t n = 0;
        for (const CHeldDrop& drop : m_aHeld)
            n += drop.records.size();
        return n;
    }
    /// Ends one hold; when none is left, the held records go and their texts are freed.
    void EndHold();
    /// Puts the drops held since `from` back at the list's old end, the newest first, as if
    /// they had never been let go (marks of their places find them again), then ends one
    /// hold. A drop that cannot go back (the list cleared or its places lost since, or no
    /// memory for the room) goes for good, and so do the older ones held since `from`.
    void PutBackDropped(size_t from);
    /// Lets the drops held since `from` go for good (their texts freed), then ends one hold:
    /// a rollback that could not find its place puts nothing back.
    void LetGoHeld(size_t from);
    /// Empties the list's records but keeps its heap (worker lists may hold texts in it):
    /// every mark taken before is gone.
    void DropRecords();
    /// Notes that the caller took the records from index `keep` on out of the vector (or
    /// is about to rewrite them): marks of places after `keep` are gone.
    void NoteCut(size_t keep);
    /// Room for n more cuts' entries, so that an operation's rollback that cuts the list
    /// after memory ran out keeps the marks below its cut; without memory for the room
    /// nothing is made (such a cut then merges into the last entry, taking the marks above
    /// that entry's place as gone, or every mark when there is no entry).
    void ReserveCuts(size_t n);

private:
    struct CCut;

public:
    /// A list's records, texts and places set aside whole by MoveAside, to be put back as
    /// they were by PutBack or freed by FreeAside.
    struct CAside {
        bool taken = false;
        CHistoryRecords records;
        void* heap = nullptr;
        uint64_t clears = 0, trimmed = 0, firstPlace = 0, cuts = 0, highestEnd = 0;
        std::vector<CCut> cutLog;
    };
    /// Sets the records and their heap aside into aside (empty), leaving the list as Clear
    /// leaves it (counted as a clear, every mark taken before gone). False, nothing moved,
    /// while worker lists hold the heap or the heap is another list's.
    bool MoveAside(CAside& aside);
    /// Frees what the list holds now (as Clear does) and takes back what MoveAside set aside:
    /// the records, texts, places and clear count as they were, so marks taken before the
    /// move find their places again. False, the aside freed and the list cleared, while
    /// worker lists hold the heap.
    bool PutBack(CAside& aside);
    /// Frees what MoveAside set aside.
    static void FreeAside(CAside& aside);

    /// IndexOf's answer for a mark whose place went.
    static constexpr size_t Gone = ~size_t(0);
    /// The place after the list's last record.
    CHistoryMark Mark() const { return {m_nFirstPlace + m_aRecords.size(), m_nCuts}; }
    /// The place before record `index` (at most Size()): the mark Mark() gave when that
    /// record was the next to come. Once DropOldest let records go, the places before the
    /// last of them are gone, but the place after that last one is the new first place
    /// (IndexOf gives 0): a mark after a record tells the record is kept only when its
    /// index is above 0.
    CHistoryMark MarkAt(size_t index) const
    {
        return {m_nFirstPlace + std::min(index, m_aRecords.size()), m_nCuts};
    }
    /// The index the mark's place has now (Size() for the end), or Gone when its place went.
    size_t IndexOf(const CHistoryMark& mark) const;
    /// The list's end is still the mark's place: nothing was recorded since the mark (or what
    /// was recorded was taken out again), nor was the list cleared or cut below it.
    bool EndsAt(const CHistoryMark& mark) const { return IndexOf(mark) == m_aRecords.size(); }
    /// The mark's place is still in the list and records follow it (recorded since the mark
    /// and not taken out again).
    bool HoldsRecordsAfter(const CHistoryMark& mark) const
    {
        const size_t index = IndexOf(mark);
        return index != Gone && index < m_aRecords.size();
    }
    /// Drops the records after the mark's place (nothing when its place went).
    void TruncateTo(const CHistoryMark& mark)
    {
        if (HoldsRecordsAfter(mark))
            Truncate(IndexOf(mark));
    }

    CHistoryRecords m_aRecords;
    THeap m_heap;
    /// The heap belongs to another list; this one never destroys it.
    bool m_bBorrowed = false;
    /// Worker lists holding this list's heap (`LendUndoHeap`) and not yet combined: while
    /// any are out, clearing the list keeps its heap.
    uint32_t m_nLoans = 0;
    /// Capacity in records the next append into a full vector grows to first; 0 when none.
    uint64_t m_nPendingReserve = 0;
    /// How often Clear emptied the list: a step that finds it changed knows that the
    /// records it made went with the list.
    uint64_t m_nClears = 0;
    /// Records dropped from the list's old end as the limit was reached (whole groups): a
    /// size taken before them names a place that many records further down now.
    uint64_t m_nTrimmed = 0;

private:
    /// A cut of the list's new end: the lowest place it left, and the count of cuts then.
    struct CCut {
        uint64_t cuts;
        uint64_t lowest;
    };
    /// The place of record 0 (`CHistoryMark`).
    uint64_t m_nFirstPlace = 0;
    /// Cuts of the new end so far, and the highest end place a cut left behind.
    uint64_t m_nCuts = 0;
    uint64_t m_nHighestEnd = 0;
    /// The cuts a mark may still be below: both fields rise from the first to the last, so
    /// the lowest place any cut after a mark left is the first entry after its count.
    std::vector<CCut> m_aCutLog;

    /// Records DropOldest let go during a hold, with what the drop changed.
    struct CHeldDrop {
        CHistoryRecords records;
        /// The entries of the cut log the drop folded into one (none: it folded nothing).
        std::vector<CCut> folded;
        /// The list's first place and clear count right after the drop.
        uint64_t firstPlace = 0;
        uint64_t clears = 0;
        /// Freed already: a drop for good came after it, so it can never go back.
        bool lost = false;
    };
    /// Holds the n oldest records aside; false (nothing changed) without memory for it.
    bool HoldOldest(size_t n);
    /// Frees the texts of the drops held from `from` on (unless the list was cleared since)
    /// and lets them go.
    void FreeHeld(size_t from);
    /// Frees the texts and records of every drop held (their entries stay, emptied).
    void LoseHeld();
    uint32_t m_nHolding = 0;
    std::vector<CHeldDrop> m_aHeld;
};

using CHistoryHeap = CMyHeap<char16_t, 4u, 16ul>;
using CHistoryList = CHistoryListT<CHistoryHeap>;
extern template class CHistoryListT<CHistoryHeap>;

/// The index of the first record of the list's newest group (the markers before it belong
/// to it); 0 for a list of one group or none.
size_t NewestGroupStart(const CHistoryList& list);
