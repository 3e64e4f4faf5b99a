#pragma once
// The watch over a pass that reads lines of the source file in place. Nothing locks the
// file against other programs: one that shrinks it under the document turns the lost
// part of a mapped view into zero pages, and one that rewrites it hands out foreign
// bytes. A pass takes a watch before it reads and asks it before it changes anything, so
// that it fails with the file-changed status instead of working on text that is not the
// document's.

#include "core/runtime/platform/status.h"

#include <atomic>
#include <cstdint>

class CDocCore;
class CDocProgress;

/// Status of a pass whose lines read in place could not be trusted: the source file
/// changed on disk after it was opened, or a read of its mapped view faulted.
inline constexpr ov::HRESULT E_SOURCE_CHANGED = static_cast<ov::HRESULT>(0x8007001Eu);

/// Status of a replacement that the file-changed status stopped after some of its changes
/// were made: those stay, as one step that Undo takes back; the rest were not made.
inline constexpr ov::HRESULT E_SOURCE_CHANGED_PART_KEPT = static_cast<ov::HRESULT>(0xA0000061u);

/// The status a replacement that ended with `status` after `applied` changes answers: the
/// file-changed status becomes `E_SOURCE_CHANGED_PART_KEPT` when some were made.
inline ov::HRESULT ReplaceStoppedStatus(ov::HRESULT status, int64_t applied)
{
    return status == E_SOURCE_CHANGED && applied > 0 ? E_SOURCE_CHANGED_PART_KEPT : status;
}

/// Begun before a pass reads lines; `Check` answers whether what it read can be trusted.
class CSourceWatch {
public:
    explicit CSourceWatch(const CDocCore& doc);
    /// 0 when the document has no line in its source file, or when the open file is as it
    /// was opened (a zero page comes only from a file cut under its view, so a fault of
    /// another file leaves the answer); for a source not examined (closed, or copied whole),
    /// when no fault of a mapped view was answered with zeros since the watch began (on any
    /// thread). Else 0x8007001E.
    ov::HRESULT Check() const;
    /// `Check` for a read of bytes the file had when opened (a line's segment): a file that
    /// only grew since the open keeps them and passes (`CMyFile::OpenedBytesKept`, the rule
    /// the open uses for a file appended to), one cut or rewritten fails. 0 or 0x8007001E.
    ov::HRESULT CheckOpenedBytes() const;
    /// Starts the fault count afresh (a pass in steps asks after each).
    void Restart();
    /// Only the map-fault part of `Check`: 0 while no fault of a mapped view was answered
    /// with zeros since the watch began, else 0x8007001E. The file is not examined.
    ov::HRESULT CheckFaults() const;

private:
    const CDocCore* m_pDoc;
    uint64_t m_nFaults;
};

/// True once after a line's segment over the document's file read in place failed because
/// the file was cut or rewritten on disk since the open: the pane that painted the row tells
/// the file-changed status in words once, not once a row or a frame (again after an open).
bool TakeSegmentSourceChangedNotice(CDocCore& doc);

/// Test seam: how many times a watch's check has asked an open file whether it is as it was
/// opened (a test counts the file checks of a pass).
uint64_t SourceFileChecksForTest();

/// Test seam: hook(ctx, point) runs at each point between the reads of a walk on the
/// calling thread over lines that may lie in a file read in place, where no pool item,
/// find hook or load pass falls: before each line or run of lines a save, a copy or a
/// write of lines takes (point: the line), and before each line an agent's read of lines
/// hands out. A test changes the file there. Null to stop.
void SetSourceReadHookForTest(void (*hook)(void*, int64_t), void* ctx);

/// A point of such a walk: the hook of `SetSourceReadHookForTest`, when one is set.
void SourceReadPoint(int64_t point);

/// `CSourceWatch(doc).Check()`: the check at the start of a pass.
ov::HRESULT CheckSourceUnchanged(const CDocCore& doc);

/// Whether a line of [first, end) has its text in the file read in place: not held in
/// memory with stored bytes of the source, or loaded under a load pass whose check has
/// not yet said its bytes were the file's. A walk over a range without such a line reads
/// nothing of the file, so a change of the file on disk cannot reach what it reads.
bool RangeReadsSourceFile(const CDocCore& doc, int64_t first, int64_t end);

/// The status of an edit that could not have a line it needed: 0x8007001E when the
/// document's source file changed on disk (so that the user gets the words every road over
/// a changed file gives), else the cause the failed read noted (`TakeLineReadFailure`:
/// 0x8007000E out of memory, `ov::E_LINE_FILE_UNREADABLE` the temporary line file), else
/// 0x80004005.
ov::HRESULT LineUnreadStatus(const CDocCore& doc);

/// Takes every line of [first, end) whose text still lies in a file read in place into
/// memory, through the load that refuses a changed file's bytes (a document with a
/// temporary line file may let an unedited line it loaded go again: that only drops the
/// copy, which is read again and checked when next needed): a pass that must
/// change all its lines or none does this before it changes one. When a line lies in the
/// file it checks the file before the first load and once more after the last copy (the
/// loads under it skip their own file check, see `CSourceLoadPass`); lines all held in
/// memory need no check. 0, or 0x8007001E when the file changed on disk (nothing is then
/// left in memory that was read after the change), else 0x80004005 when a line could not
/// be loaded for another cause. A document with a temporary line file then has each line
/// of the range whose text lies in that file loaded once (under the line-array lock), so
/// that a command refuses with the failed load's status (0x80004005) before it changes a
/// line when the store lost one.
ov::HRESULT TakeSourceLines(CDocCore& doc, int64_t first, int64_t end);

/// While it lives, notes on this thread the first line a search over the document could not
/// have because the file changed on disk (`NoteLineUnread`): a key whose search found
/// nothing tells the user of the changed file only when its search met such a line.
class CLineUnreadNote {
public:
    CLineUnreadNote();
    ~CLineUnreadNote();
    CLineUnreadNote(const CLineUnreadNote&) = delete;
    CLineUnreadNote& operator=(const CLineUnreadNote&) = delete;
    /// 0, or 0x8007001E once a search met a line of a changed file.
    ov::HRESULT Status() const { return m_status; }
    void Note(ov::HRESULT status);

private:
    CLineUnreadNote* m_pOuter;
    ov::HRESULT m_status = 0;
};

/// A search that could not have a line: the status of `LineUnreadStatus` (returned), noted
/// by the innermost `CLineUnreadNote` of this thread when it is the file-changed status.
/// With no note live nothing checks the file and the answer is 0x80004005.
ov::HRESULT NoteLineUnread(const CDocCore& doc);

/// `TakeSourceLines` under an operation's progress (a box deletion's): the lines taken a
/// block at a time under one pass, the position told after each block and the user's
/// cancel asked there. 0x80004004 when the user cancelled: the lines taken so far stay in
/// memory unedited, so the text is as it was. A document that reads no file in place and
/// has no temporary line file takes nothing and reports nothing.
ov::HRESULT TakeSourceLines(CDocCore& doc, int64_t first, int64_t end, CDocProgress& progress);

/// The edits of a batch (the records of a replacement, the lines of an undo) take the lines
/// they will read ahead of them: each listed line (any order, repeats allowed) whose text
/// still lies in a file read in place is loaded under one `CSourceLoadPass` and the file
/// checked once after the last copy, so that the edits find them in memory, checked,
/// instead of checking the file once a line. 0 (also when a line could not be loaded for
/// another cause: the edit's own load fails over it in its own words); 0x8007001E when
/// the file changed on disk (nothing read after the change is left in memory, and the
/// caller stops before the batch). Inside another pass over the document it loads nothing
/// (that pass's loads are not checked yet). A line a temporary line file let go again
/// before the edit reads it is read and checked by the edit's own load.
ov::HRESULT TakeSourceLinesAt(CDocCore& doc, const int64_t* lines, size_t count);

/// How many lines a batch takes ahead at most: a document with a temporary line file
/// keeps only so many unedited loaded lines before it lets the oldest go again.
size_t SourceTakeBatchLines(const CDocCore& doc);
/// Test seam: the most lines a batch takes ahead (0: as the document allows; SIZE_MAX: a
/// replacement takes none ahead, each load checking the file for itself, the bench's peer).
void SetSourceTakeBatchLinesForTest(size_t lines);

/// The mark of a line loaded from the source file under a `CSourceLoadPass`, until the
/// pass's check has said whether its bytes were the file's (a bit of `m_byFlags`).
inline constexpr uint8_t LINE_LOADED_IN_PASS = 0x20;

/// One file check for every line a pass loads from a file read in place, in place of one
/// per line. While it lives, a load of the document's lines on this thread still copies
/// the bytes under the map-fault guard and fails on a fault, but skips the file-status
/// call and marks the line (a load on another thread checks for itself). `End` is the one
/// check and must come after the pass's last copy: a change before it shows in the file's
/// size or time, a later one cannot touch bytes already copied.
/// When it fails, every marked line that no edit holds loses its loaded text again (read
/// after the change, it may be zeros or another program's bytes), so nothing read after
/// the change stays in memory; the pass then fails with the status and puts back what
/// it changed as it does on any failure. When it passes the marks go. A pass ended
/// without `End` (an early return, a raise) ends the same way in the destructor.
///
/// The walk over the marks visits the lines the pass was told it loads (its range, widened
/// by `Widen`) and the rest of the document only when a marked line was not found there.
/// A pass that loaded nothing has nothing to check or walk in its destructor.
///
/// Only a pass whose changed lines are put back as records (or that changes none before
/// its check) may use it: text a failed pass writes back by editing is held and stays.
class CSourceLoadPass {
public:
    explicit CSourceLoadPass(CDocCore& doc);
    /// A pass that loads lines of [first, end) (others it loads are found, at the cost of
    /// a walk over the whole document).
    CSourceLoadPass(CDocCore& doc, int64_t first, int64_t end);
    ~CSourceLoadPass();
    CSourceLoadPass(const CSourceLoadPass&) = delete;
    CSourceLoadPass& operator=(const CSourceLoadPass&) = delete;
    /// The pass's check: 0 when the file is as it was opened and no mapped read faulted
    /// since the pass began, else 0x8007001E (the loaded lines dropped as said above).
    /// Later calls answer the first one's status.
    ov::HRESULT End();
    /// The pass of this thread that covers loads of doc's lines; null when none.
    static CSourceLoadPass* Covering(const CDocCore& doc);
    /// A load under the pass marked a line.
    void NoteLoaded();
    /// The pass loads lines of [first, end) too: the pass covering this one's loads (this
    /// one or the outer) widens the lines its walk visits.
    void Widen(int64_t first, int64_t end);
    /// Lines loaded under the pass so far.
    int64_t Loaded() const { return m_nLoaded.load(std::memory_order_relaxed); }

    /// Test seam: hook(ctx, loaded) runs after each line a pass marked, with the count so
    /// far (a test changes the file there, in the middle of a pass); null to stop.
    static void SetLoadHookForTest(void (*hook)(void*, int64_t), void* ctx);

private:
    CDocCore& m_doc;
    CSourceWatch m_watch;
    std::atomic<int64_t> m_nLoaded{0};
    CSourceLoadPass* m_pOuter;
    /// The lines the walk visits first: [m_nFirst, m_nEnd), empty when none was named.
    int64_t m_nFirst = INT64_MAX;
    int64_t m_nEnd = 0;
    /// Another pass of this thread already covers the document: the loads under this one
    /// are that pass's, and this one's check is a plain file check.
    bool m_bInner;
    bool m_bEnded = false;
    ov::HRESULT m_status = 0;
};

/// One watch over a pass of many searches of one document on this thread (a page of
/// matches): while it lives, the searches of that document on this thread leave their own
/// checks to it, and the pass asks it at its start and before it answers.
class CSourceWatchPass {
public:
    explicit CSourceWatchPass(const CDocCore& doc);
    ~CSourceWatchPass();
    CSourceWatchPass(const CSourceWatchPass&) = delete;
    CSourceWatchPass& operator=(const CSourceWatchPass&) = delete;
    ov::HRESULT Check() const { return m_watch.Check(); }
    /// Whether a pass of this thread watches the document.
    static bool Covers(const CDocCore& doc);

private:
    CSourceWatch m_watch;
    const CDocCore* m_pOuter;
};
