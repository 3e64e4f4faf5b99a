#pragma once
// CDocCore: the document core: its line array, text arenas, temporary line file and
// source file, the lookup and loading of lines, and the switch to the temporary line file.

#include "core/document/colour/find_hilite.h"
#include "core/document/csv/validator_msg.h"
#include "core/document/doc_host.h"
#include "core/document/history/diff_info.h"
#include "core/document/history/history_list.h"
#include "core/document/history/undo_info.h"
#include "core/document/layout/charset_info.h"
#include "core/document/layout/long_line_marks.h"
#include "core/document/layout/markdown_data.h"
#include "core/document/doc_view.h"
#include "core/document/filter/filter_state.h"
#include "core/document/find/find_args.h"
#include "core/document/frequency/splitters.h"
#include "core/document/read/my_file.h"
#include "core/document/str_line.h"
#include "core/runtime/lines/cell_pos.h"
#include "core/runtime/lines/sorted_lines.h"
#include "core/runtime/lines/str_line_array.h"
#include "core/runtime/lines/temp_file_store.h"
#include "core/runtime/memory/arena.h"
#include "core/settings/edit_config.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CThreadBuf;
struct CKeptBreaks;
struct CDeletedPiece;
struct CBeginEnd;
struct CFindMultiData;
struct CReplaceItem;
struct CReplaceSimple;
struct CThreadUniqueData;
struct CThreadReplaceData;
class CDocProgress;
class CMyFileWrite;
class CConfigCore;
struct CParallelData;
struct CParallelSlot;
struct CFilterPassData;
struct CFilterWorker;
struct CRegex;
struct CSortColData;
struct CSortColUniqData;
struct CInsertColumnData;
struct CCellCommandData;
struct CCellCommandUniqData;
struct CInsertColumnUniqData;
struct CThreadReCalcData;
struct CThreadReCalcUniqueData;
struct CCountNumOfCharsData;
struct CCountNumOfCharsUniqueData;
struct CCountNumOfWordsData;
struct CNumOfWordsUniqueData;
struct CCollectSeams;
struct CSV;
struct CNumberLocale;
template <class T>
struct CSumCellData;
template <class T>
struct CThreadUniqueDataDD;
struct CThreadDataDD;
template <class TKey>
struct CGetHashUniqueData;
template <class T>
struct CSumCellUniqData;
struct CThreadReadData;
struct CFindSetup;
struct CFindMatchesRange;
struct CFindMatchesResult;
struct CThreadReadUniqueData;
struct CParallelReadTuning;
struct CReadFilterStrings;
struct CReadWorkerSeams;
struct CThreadAdjustSepPosData;
struct CThreadAdjustSepPosUniqueData;
struct CSepJoin;
struct CUnpivotData;
class CFindReplacePair;
class CGrepData;
struct CGrepResult;
struct CBulkFindItems;
struct CBulkFindUniqueData;
template <class TUnit>
struct CGrepScanView;
class CGrepResultLineArray;
template <class T, uint32_t TFlags, unsigned long TUnused>
class CMyHeap;

/// The text length that asks `CDocCore::FindMatchesPage` for a counting page: the counts,
/// `m_bMore` and `m_ptNext` a page of items gives, but no items (any length below 0 does).
constexpr int64_t FindMatchesCountOnly = -1;

/// The line-store step of a byte reader: hexadecimal rows of the binary page, the byte
/// table of a single-byte page, or the code page's converter.
enum class EByteStep : uint8_t { Hex, Table, Converted };

/// Replaceable tuning of the byte readers (tests): bytes between progress steps (the
/// first step also ends a first-part run), least time between timed steps, the clock.
struct CByteReadTuning {
    uint64_t m_nProgressBytes = 0x100000;
    int64_t m_nProgressMs = 50;
    int64_t (*m_pfnNowMs)() = nullptr;
};
struct CSel;
struct CReplaceInfo;
struct CExtractInfo;
struct CStartEndBuf;
struct CInsertLineInfo;
struct CReplaceTuning;
class CReplaceRun;
class CColorArrayInfo;
namespace ov {
class CColourState;
struct CColorCacheKey;
}  // namespace ov
struct CSelArrayInsertData;
struct CThreadConvert1Data;
struct CListedLinesKeep;
struct CLineNotes;
class CHistoryCheckpoint;
class CHistoryHeldUntilChange;
struct CThreadConvert1UniqueData;
class CConvertCutLogs;
class CFullHalfCore;
struct CSelArrayInsertUniqData;
struct CGetSelStringData;
struct CGetSelStringUniqData;
struct CSetSelArrayData;
struct CSetSelArrayUniqData;
struct CSetSelArraySeams;
template <class TKey, class TChar>
struct CThreadDataSort;
template <class TChar>
struct CThreadUniqueDataSort;
struct CSortInfo;
struct CSortDocSeams;
struct HASH_INFO256_YX;
struct HASH_INFO256;
struct CPivotKeyData;
struct CPivotKeySlot;
/// The records of an occurrence pass over the digest record T: the pivot table's key pass
/// (`HASH_INFO256_YX`) and the whole-string filter's hashing pass (`HASH_INFO256`).
template <class T>
struct COccurrencePass;
template <>
struct COccurrencePass<HASH_INFO256_YX> {
    using Data = CPivotKeyData;
    using Slot = CPivotKeySlot;
};
template <>
struct COccurrencePass<HASH_INFO256> {
    using Data = CThreadDataDD;
    using Slot = CThreadUniqueDataDD<HASH_INFO256>;
};
struct CLineOrderStep;
struct CLineOrderSteps;
struct CLineEndChange;

/// Part of a line's text: status 0 read, 1 no such line, 2 unreadable; where it starts (a
/// start inside a surrogate pair moves back one unit), its units, whether more of the line
/// follows and whether it reaches the line's end.
struct CLineTextSegment {
    int32_t m_nStatus = 0;
    int64_t m_xStart = 0;
    int64_t m_cch = 0;
    bool m_bMore = false;
    bool m_bEnd = false;
};

/// The segment of text the caller holds; truncated says the text is only the beginning of
/// the line. Copies to dst unless the text already starts there.
CLineTextSegment MakeLineTextSegment(const char16_t* text, int64_t cchText, uint64_t xStart, char16_t* dst,
                                     int64_t cchMax, bool truncated);

/// The document's arena of line texts.
using CTextHeap = CMyHeap2<char16_t, 5u, 0ul>;

class CSelRecordsLater;

/// A position or cell address: x the character index or column, y the line.
struct CPointU {
    int64_t x = 0;
    int64_t y = 0;
};

/// What an edit tells the views (update code 1): the first changed line and the current
/// line, the change of the line count, and the kind (3 this line and those after it may
/// have changed their rows or number, 4 only this line's text changed).
struct CDocUpdateInfo {
    int64_t m_nFirst = 0;
    int64_t m_nCurrent = 0;
    int64_t m_nLineDelta = 0;
    int32_t m_nKind = 0;
    /// The edit's span, when the sender knows it: the text from m_ptFrom to m_ptOldEnd (as
    /// it was) became the text from m_ptFrom to m_ptNewEnd. The other views move their
    /// points with the text around it.
    bool m_bSpan = false;
    CPointU m_ptFrom;
    CPointU m_ptOldEnd;
    CPointU m_ptNewEnd;
    /// Lines moved (when m_nMovedBy is not 0): the lines [m_nFirst, m_nMovedEnd) went
    /// m_nMovedBy lines down (up, below 0) with their text, and the lines they passed took
    /// their place. The other views' points go with the lines they were on.
    int64_t m_nMovedEnd = 0;
    int64_t m_nMovedBy = 0;
    /// Lines put in another order (a sort, its Undo and Redo), when not null: the line
    /// m_nFirst + i went to line (*m_pLineTo)[i] with its text; no line came or went.
    const std::vector<int64_t>* m_pLineTo = nullptr;
};

/// Where a point of another view goes when an edit changed the text of `info`'s span: a
/// point at its start or before stays (text typed at it goes after it), one inside the
/// removed text goes to its start, one after it moves with the text after it. Without
/// a span, or one that disagrees with the line change, the lines decide: points on lines
/// inserted or removed after m_nCurrent move with their lines.
CPointU FollowEdit(const CDocUpdateInfo& info, CPointU p);

/// The update record of an edit that made the text from `from` to `oldEnd` the text from
/// `from` to `newEnd` (its span told).
CDocUpdateInfo RangeEdit(CPointU from, CPointU oldEnd, CPointU newEnd);

/// The update record of the lines [first, end) moved by `by` lines (down when above 0), the
/// lines they passed taking their place: no text changed, no line came or went.
CDocUpdateInfo LinesMoved(int64_t first, int64_t end, int64_t by);

/// The selection state of a view: the multi-selection it belongs to, the caret's view
/// position, the caret and the ends of the selection.
struct CViewSelState {
    const std::vector<CSel>* m_pSels = nullptr;
    CPointU m_ptCaretView;
    CPointU m_ptCaret;
    CPointU m_ptSelStart;
    CPointU m_ptSelEnd;
};


/// The selection a move takes its text from when it is a box (rows of text on several
/// lines): the view deletes it. Every other move deletes a stream range.
class ISourceSelection {
public:
    /// 0 deleted, else the failure (nothing deleted).
    virtual ov::HRESULT DeleteSourceSelection() = 0;

protected:
    ~ISourceSelection() = default;
};

class CDocCore;
/// Clears the found-line mark of the lines [first, end) (end -1: to the last line): the
/// record pass of `CDocCore::SetAllFlags` with selector 1.
void ResetFoundFlags(CDocCore* doc, int64_t first, int64_t end);

/// The wrap-position heap of a document: made on first need, destroyed with the document.
class CRetPosHeap {
public:
    CRetPosHeap() = default;
    ~CRetPosHeap();
    CRetPosHeap(const CRetPosHeap&) = delete;
    CRetPosHeap& operator=(const CRetPosHeap&) = delete;
    /// The heap, made on first call (raises out of memory when it cannot be made).
    void* Get();
    bool Exists() const { return m_pHeap.load(std::memory_order_acquire) != nullptr; }
    /// Destroys the heap and every array in it.
    void Destroy();
    /// Makes the heap within the process's heap count and limit; false when it cannot.
    bool Create();

private:
    std::atomic<void*> m_pHeap{nullptr};
    bool m_bCounted = false;
    std::mutex m_mutex;
};

/// The edit-state record of a document (`CDocCore::GetEditState`).
struct CEditState {
    std::u16string m_strLastDeleted;
    uint16_t m_wGroupFlags = 0;
    uint8_t m_nCombineUndo = 0;
    bool m_bUndoing = false;
    bool m_bRedoing = false;
    bool m_bNewUndoGroup = false;
    bool m_bHistoryOff = false;
    /// No question about converting more selections than the undo limit allows.
    bool m_bNoPrompt = false;
    bool m_bHistoryLost = false;
    /// The deletion of a selection that typing or a paste replaces runs: one that would take
    /// every line the filter shows keeps the last one as an empty shown line for the text.
    bool m_bKeepALineShown = false;
    /// The other list's clear count when the running Undo or Redo began.
    uint64_t m_nReplayOtherClears = 0;
    /// An operation that records the undo of its whole range runs: inner edits record none.
    bool m_bBulkEdit = false;
    bool m_bObserverAsked = false;
    bool m_bUndoCharByChar = false;
    /// Set while text goes to a caret the user placed past its line's end (virtual space):
    /// there one column past a CR LF or CR line's text is a column beyond it, filled with
    /// spaces, not a place inside the line break (which a caller deleting a found line break
    /// means).
    bool m_bVirtualCaret = false;
    bool m_bNotifyViews = true;
    /// Set by box replace for the duration of its call.
    uint8_t m_bBoxEdit = 0;
    /// Set while an undo re-enters a cell edit: its start is no new undo step.
    uint8_t m_bUndoInProgress = 0;
    /// A sort or duplicate removal moved lines of a document whose colouring carries a state
    /// from line to line: the lines' start states are stale until the view recomputes them
    /// (and clears this).
    bool m_bColourChanged = false;
};

/// Sets the edit state's m_bKeepALineShown for the deletion of the selection that typing or
/// a paste replaces, and clears it again however the deletion ends.
class CKeepALineShown {
public:
    explicit CKeepALineShown(CEditState& state) : m_state(state), m_bWas(state.m_bKeepALineShown)
    {
        state.m_bKeepALineShown = true;
    }
    ~CKeepALineShown() { m_state.m_bKeepALineShown = m_bWas; }
    CKeepALineShown(const CKeepALineShown&) = delete;
    CKeepALineShown& operator=(const CKeepALineShown&) = delete;

private:
    CEditState& m_state;
    bool m_bWas;
};

using CUndoState = CEditState;

/// The group bits of the next history record: a group start takes the pending attributes,
/// every other record continues; while combining a pending start stays pending.
uint32_t TakeGroupBits(CEditState& state);

/// A scan step of the colouring tokenizer (core/document/colour/scan_attr.h): scans from p
/// with the state (in and out) to the next change of state; sets *runEnd to where the run of
/// the old state ends (null when none). Returns where scanning resumes, null when the state
/// holds to the end of the line, or `ScanRestIsComment` when a line comment runs from here
/// to the end of the line (*lineEnd, when given, then gets the line-end or comment-start
/// position the mode reports). config is the document's configuration.
using PFN_SCAN_ATTR = const char16_t* (*)(const CDocCore* doc, const char16_t* p, uint8_t& state,
                                          const char16_t** runEnd, const char16_t** lineEnd,
                                          const CConfigCore* config);
inline const char16_t* const ScanRestIsComment = reinterpret_cast<const char16_t*>(intptr_t(-1));

/// The tokenizer a document's configuration selects, by special-syntax kind (0 default,
/// 1 HTML, 2 HTML-Embedded, 3 Markdown); `m_bNoCommentScan` bars the comment scan.
/// `Select` gives the root every attribute query uses (Markdown queries use the default
/// root); only the comment-state pass and colour runs use the Markdown root.
struct CCommentTokenizer {
    PFN_SCAN_ATTR m_apfnScan[4] = {};
    uint8_t m_nSpecialSyntax = 0;
    bool m_bNoCommentScan = false;
    PFN_SCAN_ATTR Select() const { return m_apfnScan[m_nSpecialSyntax == 1 || m_nSpecialSyntax == 2 ? m_nSpecialSyntax : 0]; }
    PFN_SCAN_ATTR SelectForRuns() const
    {
        return m_nSpecialSyntax == 3 && m_apfnScan[3] ? m_apfnScan[3] : Select();
    }
};

/// Markdown hiding of a line: units written to buf, or -1 when the line has no markup.
using PFN_HIDE_MARKDOWN = int32_t (*)(CDocCore* doc, const char16_t* text, int32_t len, CLineBuf& buf, int64_t line);

class CDocCore {
public:
    CDocCore();
    virtual ~CDocCore();
    CDocCore(const CDocCore&) = delete;
    CDocCore& operator=(const CDocCore&) = delete;

    // Hooks of the document object.
    virtual CEditState& GetEditState() { return m_editState; }
    /// The same record under the names the replace engine uses.
    CEditState& GetOperationState() { return GetEditState(); }
    CEditState& GetUndoState() { return GetEditState(); }
    virtual IDocPrompt* GetPrompt() { return &m_nullPrompt; }
    virtual IDocObserver* GetObserver() { return &m_nullObserver; }
    /// True while lines must be read through the locked paths.
    virtual bool IsLockedAccess() const { return false; }
    bool IsAutoCompleteDisabledHost() const { return false; }
    CNumberLocale FrameNumberLocale() const;

    // Records and lookup.
    bool IsSmall() const { return m_aLines.m_bSmall != 0; }
    int64_t GetLineCount() const { return m_aLines.m_nCount; }
    /// Records counted as lines: less the last one while it may still grow during a read.
    int64_t GetLogicalLines() const;
    CStrLine* RecordAt(int64_t line) const { return reinterpret_cast<CStrLine*>(m_aLines.RecordAt(line)); }
    bool UsesTempFile() const { return m_TempLineFile.IsOpen(); }
    bool IsReading() const { return m_bReading.load(std::memory_order_acquire) != 0; }
    bool UseLockedReaders() const { return IsReading() || IsLockedAccess(); }
    CStrLine* GetStrLine(int64_t line);
    /// `GetStrLine` told apart: 0 with rec the record of the visible line, its text in
    /// memory; 1 for no such line (rec null); otherwise the line exists but its text could
    /// not be loaded (rec null): 0x8007001E when the source file changed on disk, else
    /// 0x80004005 (`LineUnreadStatus`). A caller never takes a failed load for an empty line.
    ov::HRESULT LoadStrLine(int64_t line, CStrLine*& rec);
    /// Before a command changes lines of [first, end): 0 when each of them that is not in
    /// memory can be loaded, else the first failed load's status (`LoadStrLine`), so that
    /// the command changes nothing rather than skipping that line as if it were empty
    /// (`TakeSourceLines`: the lines of a file read in place under one load pass and one
    /// file check, those of the temporary line file loaded under the line-array lock).
    ov::HRESULT CheckLinesLoad(int64_t first, int64_t end);
    CStrLine* GetStrLineFast(int64_t line);
    void ReleaseLine(int64_t line);
    int32_t GetLineLength(int64_t line, bool convert);
    int32_t GetLineLengthFast(int64_t line, bool convert);
    /// The end of the last line of the narrowed range (of the document when none is set):
    /// (its length, its line); (0, line) for a line below 0, beyond the visible lines or
    /// without a record. Takes the line-array lock.
    CPointU GetBottomLine();
    bool IsEmpty() const;
    /// The shared read context, made on first need.
    CThreadBuf* SharedThreadBuf();

    // Heaps.
    CTextHeap* FirstHeap();
    ov::HRESULT EnsureHeap(int64_t heaps, int64_t cbExpected);
    void FreeAllHeap(bool keepFirst);
    /// n units of arena for a text block from heap (the first heap when null).
    StrStruct* AllocText(int64_t n, CMyHeap2Base* heap = nullptr);
    /// Readies the first heap for the blocks of a split of units text units into lines new
    /// lines, each with a prefix of prefixUnits (`CMyHeap2Base::Prepare`); splits of less
    /// than `ov::PrefaultLeastBytes` leave the heap as it is.
    void PrepareSplitHeap(int64_t units, int64_t lines, int64_t prefixUnits);

    // Emptying and the temporary line file.
    void RemoveAll(bool reinit);
    void FreeLines(bool freeText, bool keepFirst);
    int SetWriteTempSub();
    void MarkUsed(int64_t line);
    void RecordLoaded(int64_t line);
    /// A live `CLinePins` pins the line (line_pins.h): no release of loaded lines takes it.
    bool IsPinnedLine(int64_t line) const;
    /// The pinned line numbers follow n lines inserted at first, or the lines [first, end)
    /// deleted (a deleted line's pin becomes -1, pinning nothing).
    void ShiftPinsForInsert(int64_t first, int64_t n);
    void ShiftPinsForDelete(int64_t first, int64_t end);
    /// The same for the loaded lines' list, the pending releases and the pins together: for
    /// an edit that opens or removes records itself (not through `InsertNewLine`,
    /// `InsertLines` or `DeleteLines`).
    void ShiftLoadedForInsert(int64_t first, int64_t n);
    void ShiftLoadedForDelete(int64_t first, int64_t end);
    /// The same for the removal of the listed lines (sorted, scattered); a pass that finds
    /// the lines as it goes renumbers through `CRemovedLines` (line_pins.h).
    void RemapLoadedForRemoved(const std::vector<int64_t>& removed);
    /// The same for lines inserted at scattered places: one new line before each old line
    /// named (ascending, a line named once per line inserted before it; the document's
    /// line count names an insertion at the end).
    void ShiftLoadedForInserted(const std::vector<int64_t>& at);
    /// Before records of [first, end) move among themselves (a sort, its undo and redo):
    /// their loaded text is let go and they leave the loaded lines' list and the pending
    /// releases, which would name other lines afterwards. A pinned line is passed by (no
    /// edit that pins lines moves records among themselves).
    void LetGoLoadedLines(int64_t first, int64_t end);
    /// Appends a worker's text to its staging buffer: the offset there (staged set), or a
    /// file position for a text written directly (staged clear); -1 on failure.
    int64_t AppendBuffered(const void* bytes, uint32_t n, CThreadBuf& staging, bool* staged = nullptr);
    /// Writes a worker's staging buffer at the file's end and turns the staged lines'
    /// buffer offsets into file positions. On failure the staged lines get their text
    /// held in memory instead, and the result is false; a line no memory is found for is
    /// left unreadable (`UnreadableStoredPos`). Either way no line points into the buffer
    /// afterwards, and none is listed in it.
    bool FlushStaging(CThreadBuf& staging);
    /// Test seam: how many staged lines a failed flush left unreadable.
    static int64_t UnreadableStagedLines();
    bool FlushThreadBuf(CThreadBuf& staging) { return FlushStaging(staging); }
    void SetStagingBytesForTest(uint32_t bytes) { m_cbStagingBytes = bytes; }
    uint32_t StagingBytes() const { return m_cbStagingBytes; }

    // Checks and cells.
    bool VerifyAllValidPtr() const;
    void AdjustCellEnd(int64_t line, int32_t pos, int32_t delta);
    bool IsFilterApplied() const { return !m_Filter.m_aFilter.empty() && m_bFilterOff != 1; }

    // Members owned by later work that the line store calls (stand-ins until then).
    /// Width in whole columns of count units of a line's text; simple: every unit is
    /// below U+0300.
    int32_t MeasureColumns(const char16_t* text, int32_t count, int64_t line, bool simple) const;

    // ---- Undo history, line modification marks and the difference array ----
    // Appenders (doc_core_history.cpp).
    /// Records one step; routes it by the edit state. Always 0.
    ov::HRESULT SaveHistory(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t ch, const char16_t* text,
                            int64_t length, uint8_t modifiedMode, bool askObserver, uint32_t revision,
                            CPointU* outPos = nullptr);
    /// SaveHistory for a text made in the undo list's heap (length units and a NUL) that
    /// the caller holds under a loan of that heap (m_UndoList.m_nLoans, so that a clear on
    /// the way keeps the heap): the undo list's record takes it over, leaving text null;
    /// when the step goes elsewhere (the redo list, no history, the record limit) text
    /// stays the caller's, to free in that heap.
    ov::HRESULT SaveHistoryTakingText(CPointU top, CPointU bottom, uint32_t opFlags, char16_t*& text, int64_t length,
                                      uint8_t modifiedMode, bool askObserver, uint32_t revision);
    void SaveHistoryInsertCharFast(CPointU pos, uint32_t ch, uint32_t revision);
    void SaveHistoryInsertStringFast(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t revision,
                                     const char16_t* text);
    void SaveHistoryInsertStringFastLoop(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t revision);
    /// Records the deletion of text from startPos of the line: length units (zero units
    /// among them kept), or for a length below 0 the text up to its first zero unit.
    void SaveHistoryDeleteFast(int32_t startPos, int32_t endPos, int64_t line, const char16_t* text, uint32_t revision,
                               int64_t length = -1);
    void SaveHistoryBackspaceFast(CPointU pos, uint32_t ch, uint32_t opFlags, uint32_t revision);
    /// Records the caret, the selection ends and a multi-selection (may be null). Mode 0:
    /// clear the redo list, then the undo list; 1: the redo list; 2: the undo list. With
    /// later, the records of many selections after the first may be left to later's Write
    /// (the list has their room then; nothing may change it or the selections before).
    ///
    /// The one-caret rule, for a block that goes into a step of the undo list (a new
    /// step's, a Redo's way back, the carets a step left): the block is recorded whole,
    /// except (1) when it cannot be recorded whole beside the list at its limit, after the
    /// oldest steps made room, where it is recorded as the one caret (the caret and stream
    /// selection the carets show) instead of giving the history up; and (2) below the
    /// document's own limit (a lower limit set for it), when its carets would take more
    /// than half the limit (ShedsCaretBlock), where the step's records of what it changes,
    /// about as many again, would pass the limit beside it. The step's Undo then gives back
    /// the text and that caret. The redo list takes blocks whole (the way back of a step).
    void SaveHistoryCaretPos(uint8_t mode, CPointU caret, CPointU selStart, CPointU selEnd, uint32_t viewFlags,
                             const std::vector<CSel>* multiSel, CSelRecordsLater* later = nullptr);
    /// Test seam: later is used from this many selections after the first on (0: the rule's
    /// count).
    static void SetSelRecordsLaterLeastForTest(int64_t least);
    /// Before an undo (redo false) or a redo replays the last group of its list: the caret
    /// and selections the user sees now go with the step into the other list, so that the
    /// way back restores them, unless the group ends with such records already (kept by an
    /// earlier replay: the state right after the step). They open the other list's group
    /// with the replayed group's attributes.
    void SaveHistoryCaretBeforeReplay(bool redo, CPointU caret, CPointU selStart, CPointU selEnd, uint32_t viewFlags,
                                      const std::vector<CSel>* multiSel);
    /// Copies the caret record at index last of list, with the selection records before it
    /// that belong to it, into the list the running undo or redo records into (in their
    /// order): replayed, the other way restores the same caret and selections.
    void CopyCaretRecords(const CHistoryList& list, size_t last);
    /// Below the document's own limit of records, carets whose block would take more than
    /// half the limit are recorded in the undo list as the one caret (SaveHistoryCaretPos).
    bool ShedsCaretBlock(uint64_t carets) const
    {
        return m_nUndoRecordLimit < HistoryRecordLimit && carets + 2 > m_nUndoRecordLimit / 2;
    }
    void SaveHistoryCsvEditStart();
    /// Undoes for real every undo record after the mark's place in one replay (the records'
    /// redo side goes to the redo list; a caller restores the lists with a
    /// CHistoryCheckpoint). True when the list ends at the mark again; false when its place
    /// went.
    bool UndoRecordsAfter(const CHistoryMark& mark);
    /// Drops undo records from the end until count remain.
    void UndoHistory(int64_t count);
    /// Drops the undo records after the mark's place; nothing when the place went.
    void UndoHistory(const CHistoryMark& mark);
    /// 0 when room for n more records is made, 1 when the history was dropped, 0x80004004
    /// when the user cancelled (nothing changed).
    ov::HRESULT ReserveUndoHistory(uint64_t n, bool mayCancel);
    /// Room for up to n more records of the step being recorded (one per row of a box
    /// deletion, some of which may write nothing): memory only, for as many as the list
    /// may hold. No limit is judged and nobody is asked: the step is kept whole, the older
    /// steps going when the next step begins. Out of memory leaves the list as it was.
    void ReserveUndoRoom(uint64_t n);
    /// Room an edit takes before it changes the text, in the list it records into: for n
    /// more records of its step (those it writes before the change, its lines' revisions and
    /// marks, and those after it; the caret the last step left, written first, counted here),
    /// and for the texts it records after the change (texts blocks of units[i] units each,
    /// the closing NUL among them). False, with nothing taken, when memory ran out: the edit
    /// then changes nothing. Nothing is needed while no record would be kept.
    bool TakeRoomBeforeChange(uint64_t n, const size_t* units, size_t texts);
    /// Drops whole groups, oldest first, while memory is loaded or the list with room more
    /// records would be over its limit.
    void TruncateUndoHistory(uint64_t room = 0);
    /// 1 when the user cancelled, else 0.
    int CheckUndoOverflow(int64_t n, bool mayPrompt);
    /// The same with the memory load the caller read for this operation (MemoryLoadNow).
    int CheckUndoOverflow(int64_t n, bool mayPrompt, uint32_t memoryLoad);
    /// Whether CheckUndoOverflow of n records at memoryLoad passes without a word (no
    /// question, the history kept).
    bool UndoOverflowPasses(int64_t n, uint32_t memoryLoad);
    /// The memory load the undo limits go by, read now (the document's hook, else the
    /// process-wide source `ov::ProcessMemoryLoad`);
    /// callable on any one thread while the editing thread waits for it.
    uint32_t MemoryLoadNow() const;
    void SetModifiedFlagInternal(bool modified);
    void ClearUndoHistory();
    /// The history is given up: both lists go, but for the list an Undo or Redo is
    /// replaying, whose step's records are still to run (the replay finishes the step and
    /// gives up the way back it recorded at its end).
    void DropHistoryLists();
    /// Whether an Undo or Redo runs whose way back (the other list) was given up since it
    /// began: its records reserve no room there and record nothing more into it.
    bool WayBackGivenUp();
    /// Undo is given up for the rest of the running step: the steps before it would replay
    /// onto text they no longer describe, so they go now, redo with them (while undoing,
    /// the redo list only).
    void GiveUpUndoForStep();
    /// The user agreed to go on without undo: as GiveUpUndoForStep, but inside a
    /// CHistoryHeldUntilChange the lists are held aside until the command ends (put back
    /// when it changed no text) instead of freed, and the caret note stays for them.
    void GiveUpUndoAgreed();
    /// After the user agreed to go on without undo where the step keeps recording itself:
    /// both lists go (ClearUndoHistory), or are held aside as GiveUpUndoAgreed holds them.
    void ClearUndoHistoryAgreed();
    /// The records of a change already made found no memory: the history goes (both lists,
    /// but for the one a replay is filling), Undo stays given up for the rest of the step,
    /// and the user is told that the change cannot be undone.
    void GiveUpHistoryNoMemory();

    // Line modification marks (doc_core_history_marks.cpp).
    void SaveHistoryRevision(int64_t first, int64_t end);
    /// The same records, with the change marks of lines [known, end) already taken: bit
    /// i % 64 of word i / 64 of changedBits is the mark of line known + i. The bits are
    /// used only when first <= known < end (end limited to the line count) and they reach
    /// end; otherwise the records are walked as the overload above walks them. With the
    /// bits used no run keeps a line's saved mark, not even over [first, known).
    void SaveHistoryRevision(int64_t first, int64_t end, int64_t known, const std::vector<uint64_t>& changedBits);
    void SetHistoryFlagModified();
    void ClearStrLineModifiedFlag();
    /// ClearStrLineModifiedFlag after an open: the records the parallel read stored (born
    /// with no marks, m_nBornCleanFirst to m_nBornCleanEnd) are not walked.
    void ClearOpenedLineMarks();
    /// Notes records [first, end) of the line array as stored by the parallel read of this
    /// open with no marks (the longest run so far, or its continuation).
    void NoteBornClean(int64_t first, int64_t end);
    /// The value a replay gives a line from a record's revision and the group's
    /// modified-before bit.
    uint32_t RestoreRevisionValue(uint32_t revision, bool groupModifiedBefore) const;
    /// Marks a line edited (value not 0) or clears its unsaved mark (records of either kind).
    void RestoreLineMark(int64_t line, uint32_t value);
    /// Replays a hidden run (operation 6) and a revision run (operation 7).
    void ReplayHiddenRun(const CHistoryRecord& record);
    /// The marks a line carries that go with its text (bookmark, the fold's collapse marks)
    /// as one value (LineMarkBits); 0 for a line that does not exist.
    uint32_t GetLineMarks(int64_t line) const;
    /// Gives a line exactly the marks of a GetLineMarks value, the bookmark count following.
    void SetLineMarks(int64_t line, uint32_t marks);
    /// Records the marks of lines [first, end) (operation 6 with LineMarks) when one of them
    /// carries any: a run that clears the lines, one run per run of marked lines, and a
    /// clearing run replayed the other way, so that a replay after the text comes back gives
    /// each line its own marks again. Nothing when the runs, the step's records so far and
    /// the recordsToCome it has still to write would pass the undo record limit. Called
    /// before an edit that adds, removes or joins lines, and after one that moves marks;
    /// with afterStep (after the records of an edit that recorded the marks before it) lines
    /// without marks get the clearing run Redo replays, so that the edits it replays leave
    /// them none.
    void SaveHistoryLineMarks(int64_t first, int64_t end, uint64_t recordsToCome = 0, bool afterStep = false);
    /// The marks of lines [first, end) taken before an edit whose records are written after it
    /// (SaveTakenLineMarks): the runs of equal marks that carry any, in line order.
    struct CTakenLineMarks {
        struct CRun {
            int64_t m_nFirst, m_nEnd;
            uint32_t m_nMarks;
        };
        int64_t m_nFirst = 0, m_nEnd = 0;
        std::vector<CRun> m_aRuns;
    };
    /// Takes them (none while a replay runs or the history is off or lost, or when no line
    /// there carries a mark).
    CTakenLineMarks TakeLineMarks(int64_t first, int64_t end);
    /// Records marks taken before the edit as SaveHistoryLineMarks records them; false when
    /// nothing was recorded (none taken, or they would pass the undo record limit).
    bool SaveTakenLineMarks(const CTakenLineMarks& taken, uint64_t recordsToCome);
    /// Replays a run of line marks (operation 6 with LineMarks); says whether marks and
    /// collapse marks changed (the step notifies and rebuilds the outline once, at its end).
    void ReplayLineMarksRun(const CHistoryRecord& record, bool& marksChanged, bool& foldsChanged);
    /// Outline rebuilds so far (a test counts them over an Undo or Redo step).
    uint64_t m_nOutlineRecalcs = 0;
    void ReplayRevisionRun(const CHistoryRecord& record, bool groupModifiedBefore);

    // Revision marks and the difference array (doc_core_history_diff.cpp).
    uint32_t GetLineRevision(int64_t y) const;
    uint32_t GetLineRevisionColor(int64_t y) const;
    virtual bool IsInCompare() const { return m_nCompareMode == 2 && m_pComparePartner != nullptr; }
    virtual CDocCore* GetComparePartner() const { return m_pComparePartner; }
    bool DiffSpaceExist() const { return !m_aDiffInfo.empty() && m_byWrapMode == 0; }
    bool AssertDiffArrayValid() const;
    void IncDiffArray(int64_t y);
    void DeleteDiffLines(int64_t first, int64_t end);
    void InvalidateDiff(int64_t first, int64_t end);
    void TakeDiffRescanRange(uint32_t compareFlags, int64_t& first, int64_t& last, int64_t& partnerFirst,
                             int64_t& partnerLast);
    void MergeDiffArray(int64_t first, int64_t last, const std::vector<CDiffInfo>& records);

    CHistoryList m_UndoList;
    CHistoryList m_RedoList;
    /// The caret and selections an edit left, noted by the view before the user moves on
    /// (a command or a click begins) for the undo list as it stood then; they go into the
    /// history as the end of the edit's group when the next group begins or the group is
    /// undone, so that its redo puts them back.
    struct CCaretNote {
        bool m_bValid = false;
        /// The undo list's end then: trims of older steps leave it, any record added or taken
        /// out since ends it (a mark of no place: no note).
        CHistoryMark m_undoEnd;
        uint64_t m_nUndoClears = 0;
        CPointU m_ptCaret, m_ptSelStart, m_ptSelEnd;
        uint32_t m_nViewFlags = 0;
        bool m_bMulti = false;
        std::vector<CSel> m_aSels;
        /// The undo list's last record then: an undo and new edits may bring the list back
        /// to the same size with other records, which the note does not end.
        CHistoryRecord m_last{};
    };
    CCaretNote m_CaretNote;
    /// The caret, selection ends, view flags and selections a view showed before a command
    /// that runs where no view is (a worker's conversion): its undo step opens with them
    /// (SaveHistoryCaretPos), so Undo gives them back.
    struct CCaretBefore {
        CPointU m_ptCaret, m_ptSelStart, m_ptSelEnd;
        uint32_t m_nViewFlags = 0;
        bool m_bMulti = false;
        std::vector<CSel> m_aSels;
        /// The caller turned cell selection mode off for the command (fixed-width text has
        /// no cells): a refusal or failure turns it on again; the step's caret record over
        /// cells has the view turn it on again on Undo.
        bool m_bCellModeLeft = false;
    };
    /// The view whose edits the records after the note are (only compared, never used to
    /// reach the view): with the document shown in several panes, another pane's caret is
    /// no end of them. Null: no view took them yet.
    const void* m_pNoteView = nullptr;
    /// Notes the state unless the undo list is unchanged since the last note or ends with
    /// a caret record already.
    void NoteCaretAfterEdit(CPointU caret, CPointU selStart, CPointU selEnd, uint32_t viewFlags,
                            const std::vector<CSel>* multiSel);
    /// True when the undo list changed since the last note.
    bool IsCaretNoteBehind() const;
    /// Lays the newest step of the undo (redo) list out before it is replayed (listed-lines
    /// records into the records they stand for); a caret note that held for the list still
    /// holds. Refused (no memory, a damaged record, past the record limit): the lists stay,
    /// the user is told in words, false.
    bool LayOutStepForReplay(bool redo);
    /// Writes a note that still holds for the undo list at its end, as part of its last group.
    /// taken, when given, receives the note's selections (moved, whether written or not).
    void FlushCaretNote(std::vector<CSel>* taken = nullptr);
    /// A new step of the undo list begins: a history given up before it is taken up again
    /// and the step's record count starts anew.
    void OpenHistoryStep();
    /// Drops the note and takes the undo list as it is now as noted (after an undo or a redo,
    /// whose caret is no edit's end).
    void ForgetCaretNote();
    /// Drops the note and takes the undo list as not noted yet: the next note, a view's,
    /// is taken whatever came before (an edit that ends after a step it recorded).
    void DropCaretNote();
    uint8_t m_bModified = 0;
    /// Bumped on the editing thread, read by update frames on others.
    std::atomic<uint64_t> m_nModifyCount{0};
    /// Bumped together with m_nModifyCount by each clearing of the modified flag through
    /// SetModifiedFlag (a save, a document marked unchanged, the end of an Undo back to the
    /// saved text, which moves the history's lists too): a move of the modify count by these
    /// alone, with the history's lists where they were, changed no text.
    std::atomic<uint64_t> m_nUnmodifyCount{0};
    uint32_t m_nRevision = 0;
    uint32_t m_nGroupRecords = 0;
    CPointU m_ptLastEdit;
    std::vector<CDiffInfo> m_aDiffInfo;
    int64_t m_nCompareDirtyFirst = CompareDirtyNone;
    int64_t m_nCompareDirtyEnd = 0;
    uint8_t m_nCompareMode = 0;
    CDocCore* m_pComparePartner = nullptr;
    /// Records the undo list may hold before it is dropped (lowered by tests).
    uint64_t m_nUndoRecordLimit = HistoryRecordLimit;
    /// The memory load in percent that trimming and the overflow check read (tests
    /// replace it); null: the process-wide source (`ov::ProcessMemoryLoad`).
    uint32_t (*m_pfnMemoryLoad)() = nullptr;
    // ---- end of the history block ----
    /// Separated-values cells: where column i + 1 starts (cells), the alignment of a
    /// column (0 left, 1 right, other centred), the recorded end of a cell under edit on a
    /// line (-1 none), whether quotes are hidden.
    int32_t GetSepPos(int32_t column);
    /// The column whose display span holds display column x; at or past the last edge the
    /// column count, or with beyond the column reached by default-width steps.
    int32_t ViewToColumn(int32_t x, bool beyond) const;
    int32_t GetSepPosCount() const;
    uint8_t GetColumnAlign(int32_t column) const;
    int32_t GetCellPosRight(int64_t line, int32_t column) const;
    virtual bool IsHideQuotes() const;
    /// Deletes text [first, end) of a line without an undo step.
    void DeleteStringFast(CStrLine* rec, int32_t first, int32_t end, int64_t line);

    // Layout (core/document/layout/): widths, wrap positions and their settings.
    /// The heading command of a line in Markdown view, 0 when none.
    virtual int GetMarkdownHeading(int64_t line) const { return m_pMarkdown ? m_pMarkdown->HeadingOf(line) : 0; }
    /// size scaled for the line's Markdown heading (unchanged without Markdown data).
    double GetMarkdownFontSize(int64_t line, double size) const;
    int64_t ScaleMarkdownHeading(int64_t line, int64_t x) const;
    /// Drops every long-line checkpoint: edits, inserted lines and changes of fonts, tabs,
    /// cells or Markdown call it.
    void InvalidateLayout() { m_nLayoutGeneration.fetch_add(1, std::memory_order_relaxed); }
    /// Raises the widest-line value (columns) to at least columns.
    void RaiseMaxLineWidth(int32_t columns);
    /// True when every unit of the line is known to be below U+0300.
    bool IsSimpleLine(int64_t line) const;
    /// Whether the document can wrap (full records, no cells, no hexadecimal view).
    bool CanWrap() const;
    /// Switches the wrap mode; returns the previous one.
    uint8_t WrapTemp(uint8_t mode);
    /// Display width of a view line in columns; 0 when there is none.
    int32_t GetLineWidth(int64_t viewLine);
    /// Wrap width in columns that the row layout uses for a line of this document.
    int64_t WrapWidthColumns() const;
    /// Whether positions beyond a line's end are kept (virtual space).
    virtual bool IsVirtualSpace() const;

    // Settings and capability queries (doc_core_settings.cpp).
    const char16_t* GetConfigName() const;
    uint8_t GetConfigCrLfWrite() const;
    uint8_t GetConfigDeleteSpaceEnd() const;
    bool GetConfigEnsureFinalNL() const;
    uint8_t GetConfigWrapMode() const;
    int32_t GetConfigMargin(bool quote) const;
    int GetConfigTabSpace() const;
    bool IsInsertTabSpace() const;
    bool IsECLineLengthSet() const;
    void SaveCrLfDef();
    bool AreMarksOn(bool all) const;
    bool NeedLowerEntireString() const;
    bool IsFileSaveEnabled() const;
    bool CanCheckFileChanged() const;
    bool IsLspSupport() const;
    uint8_t GetCompareMode() const;
    void SetCurrDir(const char16_t* path, bool force);
    bool IsFirstHiliteMultiple() const;
    int64_t CountFindHiliteArray() const;
    void ResizeFindHiliteArray();
    int64_t CountNLForSearch(const char16_t* pattern, uint64_t flags) const;
    int64_t GetHorzLinePos(int64_t y) const;
    double GetCxChar(int64_t line) const;
    bool LongerMarginExist(int32_t margin);
    int32_t EmptyLine(int64_t line);
    bool AdjustMarkdownSelPos(CPointU& start, CPointU& end);
    void RecalcMarkdownOnIdle();
    int FileVerifyInternal(int caller);

    // ---- Reading a file: the read driver, the choice of reader, the UTF-16 readers ----
    // (read/read_driver*.cpp, read/read_select.cpp, read/thread_read_utf16*.cpp)
    /// Reads the running read (`m_pReadData`) into the document: the bytes of the range
    /// read (lowered after a stop), or -1 when the read failed, was refused or abandoned.
    int64_t ThreadReadFileToArray2();
    /// Runs the reader worker that fits the read, the file and the document; its status.
    ov::HRESULT ThreadReadFileToArraySub0(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadHex(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadUtf16BEFileBacked(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadUtf16BETempStore(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadUtf16BEHeap(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadUtf16LEFileBacked(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadUtf16LETempStore(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadUtf16LEHeap(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    /// The UTF-16 reader worker (read/thread_read_utf16.h holds the table of instances).
    template <bool TBigEndian, uint8_t TStore, bool TSmall, bool TNul, bool TStreamed>
    ov::HRESULT ThreadReadUtf16T(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    /// Line count of a hexadecimal-view file left in the file: 0 or 0xA0000035.
    ov::HRESULT SetLineCountFixed(CStrLineArray* array, uint64_t bytes, uint32_t bytesPerLine);
    /// True when every record of [first, end) (end -1: all) has a text pointer.
    bool VerifyAllFlags(int64_t first, int64_t end) const;
    /// The size of the next buffer from the measured rate: two seconds' worth in 64 KiB steps
    /// (bytes unchanged when nothing can be measured); updates the read's estimate.
    uint64_t CalcEstimatedTime(uint64_t bytes);

    // Slots of the document object the read calls (neutral here).
    virtual bool PromptOddSizeUtf16(const char16_t* /*path*/) { return true; }
    virtual void SetWrapMode(uint8_t mode, int /*unused*/) { m_byWrapMode = mode; }
    virtual void SetCodePage(uint32_t codePage) { m_nCodePage = codePage; }
    virtual void SetOpenCodePage(uint32_t codePage)
    {
        m_nOpenCodePage = codePage;
        m_bOpenCodePageSet = true;
    }
    /// Prepares the open filter into filter; false when its expression does not compile.
    virtual bool InitReadFilter(CThreadReadData* data, CReadFilterStrings& filter);
    virtual void EndReadFilter(CReadFilterStrings& filter);
    virtual void OnReadFirstLines(CThreadReadData* /*data*/) {}
    virtual void OnReadProgress() {}
    virtual bool IsReadProgressDue() { return true; }
    virtual bool OnReadOutOfMemory(ov::HRESULT /*status*/, const char16_t* /*path*/) { return false; }
    /// The parallel read of the counted pieces (its owner replaces the stand-in).
    virtual ov::HRESULT ThreadReadFileToArray_SizeKnown1(CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                                                         bool last);

    CThreadReadData* m_pReadData = nullptr;
    /// Test seams of the readers other work owns (null: the real ones).
    const CReadWorkerSeams* m_pReadSeams = nullptr;
    /// 0 automatic, 1 leave large files on disk, 2 always load into memory.
    uint8_t m_nOpenMode = 0;
    int64_t m_nReadStart = 0;
    int64_t m_nReadEnd = -1;
    uint64_t m_nFileSizeAtOpen = 0;
    uint64_t m_nSavedSize = 0;
    uint64_t m_nKeptSize = 0;
    uint8_t m_bHasNull = 0;
    bool m_bOpenCodePageSet = false;
    uint32_t m_nCodePage = 65001;
    uint32_t m_nOpenCodePage = 65001;
    const void* m_cpTable[2] = {};
    int32_t m_nHexBytesPerLine = 16;
    int32_t m_nLongestLine = 0;
    /// Records of the line array the parallel read of the running open stored with no line
    /// marks (none when equal); the open's clear of the marks skips them.
    int64_t m_nBornCleanFirst = 0;
    int64_t m_nBornCleanEnd = 0;
    int32_t m_nInvalidPos = -1;
    int64_t m_nInvalidLine = -1;
    uint8_t m_bInvalidFound = 0;
    uint32_t m_nWrapWidth = 0;
    // ---- end of the reading block ----

    // ---- Byte reader workers: binary page, single-byte pages, converted pages ----
    // (read/thread_read_bytes*.cpp, read/read_bytes_dispatch.cpp)
    /// The byte reader worker (read/thread_read_bytes.h holds the table of instances).
    template <EByteStep TStep, bool TCheck, uint8_t TStore, bool TSmall, bool TStreamed>
    ov::HRESULT ThreadReadBytesT(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    /// The one read message of every reader (1103: the first byte that does not convert),
    /// asked on the reading thread: true goes on, false ends the read as refused
    /// (0xA0000033, total bytes -1).
    virtual bool PromptReadFile(uint32_t /*id*/, CStrLineArray* /*array*/, CThreadReadData* /*data*/) { return true; }
    /// Progress step and clock of the byte readers; tests replace them (null: the defaults).
    const CByteReadTuning* m_pByteReadTuning = nullptr;
    /// Set by a read whose text is not the file's bytes, a set of the causes found
    /// (read/read_loss.h: a byte that did not convert, a NUL held as a space, the other byte
    /// order's UTF-16 mark, the unread last byte of an odd-sized UTF-16 file); saving over
    /// the file would change it.
    uint8_t m_bTextNotFileBytes = 0;
    // ---- end of the byte reader block ----
    // ---- The open filter and the readers that keep only the lines passing it ----
    // (read/read_filter*.cpp, read/thread_read_filter*.cpp)
    /// Points the read's filter fields into filter and makes the byte patterns the read's
    /// code page allows.
    void SetReadFilterStrings(CThreadReadData* data, CReadFilterStrings& filter, bool matchCase);
    /// Runs the filter-on-load reader that fits the read, the file and the document.
    ov::HRESULT ThreadReadFileToArray_Filter(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadFilterUtf16BE(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadFilterUtf16LE(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadFilterHex(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadFilterSingleByteCheck(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadFilterMultiByteCheck(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadFilterSingleByte(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    ov::HRESULT ThreadReadFilterMultiByte(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    /// The filtering UTF-16 reader: the UTF-16 reader's loop with the filter test.
    template <bool TBigEndian, uint8_t TStore, bool TSmall, bool TStreamed>
    ov::HRESULT ThreadReadFilterUtf16T(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    /// The filtering hexadecimal-view reader, by text store and record size.
    template <uint8_t TStore, bool TSmall>
    ov::HRESULT ThreadReadFilterHexT(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    /// The filtering reader of byte-encoded files: with the check for characters that do
    /// not convert x single-byte code page x text store x record size.
    template <bool TCheck, bool TSingle, uint8_t TStore, bool TSmall>
    ov::HRESULT ThreadReadFilterBytesT(CThreadReadData* data, CStrLineArray* array, CMyFile* file);
    // ---- end of the open filter block ----

    /// The line array: the first member, so that a document starts with its records.
    CStrLineArray m_aLines;
    std::atomic<uint8_t> m_bReading{0};
    bool m_bLastLineComplete = false;
    CMyFile m_File;
    CStrLineFile m_TempLineFile;
    std::vector<CTextHeap*> m_aHeaps;
    CThreadBuf* m_pSharedThreadBuf = nullptr;
    std::vector<int64_t> m_aLoadedLines;
    /// The lines the live `CLinePins` scopes pin, innermost last (a line may repeat). Not
    /// locked: pins are made, shifted and dropped only by the thread that edits, and never
    /// while workers of the document run (they read the list through `RecordLoaded`, under
    /// the lines' lock, like the loaded lines' list it is kept with).
    std::vector<int64_t> m_aPinnedLines;
    /// Lines awaiting release of their text.
    std::vector<int64_t> m_anReleasePending;
    uint64_t m_cbTextSize = 0;
    /// Code page of the stored bytes of the source file.
    uint32_t m_nFileCodePage = 65001;
    bool m_bSingleByteCP = false;
    bool m_bAsciiSafeCP = false;
    bool m_bSortedSinceSave = false;
    // ---- saving -------------------------------------------------------------------
    /// Converts lines [line, end) of an all-in-memory document to UTF-8 on all cores and
    /// appends them to writer in order, newline mode as the writers apply it (0 keeps each
    /// line's own end; the document's last line gets none). line comes back as the line
    /// where it stopped: end, or the first line of a part it had no memory for (the caller
    /// writes the rest). False when a write failed or the user cancelled. Line records are
    /// only read.
    bool OnSaveDocument_Utf8Parallel(int64_t& line, int64_t end, CMyFileWrite& writer, const char* const eolBytes[4],
                                     const int eolLens[4], CDocProgress* progress, uint8_t newlineMode);
    // ---- end of saving ----------------------------------------------------------
    char16_t m_aByteTable[256] = {};
    /// 1 while the records still follow the source file's order; edits clear it, workers
    /// storing lines too (hence atomic).
    std::atomic<uint8_t> m_bFileOrderIntact{1};
    /// How many rewrites begun inside an enclosing frame changed a line's text or line end
    /// (counted as they finish): the frame's owner learns from it whether its work did
    /// anything.
    uint64_t m_nEnclosedChanges = 0;
    uint8_t m_byWrapMode = 0;
    uint8_t m_byDefReturnType = LineEndCrLf;
    std::atomic<int64_t> m_nBookmarks{0};
    uint8_t m_nCsvMode = 0;
    uint8_t m_bCsvCellMode = 0;
    /// Separated-values layout: where column i + 1 starts (cells), and one alignment byte
    /// per column (0 left, 1 right, other centred).
    std::vector<int32_t> m_anSepPos;
    /// The width each column had when it was last hidden (index = column; entries past the
    /// end, and values of 0 or less, count as none saved). The column operations move it
    /// with their columns.
    std::vector<int32_t> m_anSavedSepWidth;
    std::vector<uint8_t> m_abColumnAlign;
    std::vector<CCellPos> m_aCellEnd;
    /// The filter: its condition list and its compiled state (filter/filter_state.h).
    CFilterState m_Filter;
    /// Seams for tests of the filter run: above 0, the workers of every pass, and the
    /// lines per worker and per claim.
    int32_t m_nFilterWorkersForTest = 0;
    int64_t m_nFilterLinesForTest = 0;
    /// Seams for tests of the filter run: its progress object and linked-file reads.
    struct CFilterRunSeams* m_pFilterSeams = nullptr;
    uint8_t m_bFilterOff = 0;
    int64_t m_nRestrictTop = -1;
    int64_t m_nRestrictBottom = -1;
    /// Character-check flags: lines of unknown characters are scanned.
    bool m_bCheckChars = false;
    bool m_bCheckCharsForced = false;
    /// Most lines loaded on demand while a temporary line file is open.
    size_t m_nLoadedLimit = 256;
    const CCommentTokenizer* m_pTokenizer = nullptr;
    PFN_HIDE_MARKDOWN m_pfnHideMarkdown = nullptr;
    std::u16string m_strPrefix;

    // Layout state.
    CCharsetInfo m_CharsetInfo{1.0};
    const CConfigCore* m_pConfig = nullptr;
    CEditConfig m_EditConfig;
    const CMarkdownData* m_pMarkdown = nullptr;
    CLongLineMarks m_LongLineMarks;
    std::atomic<uint64_t> m_nLayoutGeneration{1};
    /// While wrapping, the wrap width in columns; otherwise the widest line measured, in
    /// columns plus one.
    std::atomic<int32_t> m_nMaxLineWidth{0};
    /// Share of a long row the row layout measures in one jump; only ever lowered.
    std::atomic<double> m_dWrapFillRatio{1.0};
    CRetPosHeap m_RetPosHeap;

    // Settings state.
    bool m_bFastView = false;
    void* m_pFastViewModel = nullptr;
    bool m_bGrepOutput = false;
    uint8_t m_bUntitled = 0;
    std::u16string m_strCurrDir;
    /// The find highlight: in single mode a history of find strings, newest first; in multi
    /// mode the strings of one multi-string find (core/document/colour/find_hilite.cpp).
    std::vector<CFindHilite> m_aFindHilite;
    /// The kept answer whether the highlight can show every match (main thread only).
    CFindHiliteRefusalKnown m_FindHiliteRefusalKnown;
    /// The plain strings of a batch highlight (multi mode only): match case, ignore case,
    /// whole-word match case, whole-word ignore case; each sorted by length, then by units.
    std::vector<CFindSimple> m_aFindSimple[4];
    /// Holds the texts of m_aFindSimple; no private heap while the lists are empty.
    CFindSimpleHeap m_FindSimpleHeap;
    /// Each group's text block in m_FindSimpleHeap (its first entry at the start; null while
    /// the group is empty), the block's units and how many of them were ever written.
    char16_t* m_apFindSimpleBlock[4] = {};
    size_t m_anFindSimpleBlockUnits[4] = {};
    size_t m_anFindSimpleBlockWritten[4] = {};
    /// Bit g: group g of the last batch highlight was written into a block of the highlight
    /// before it.
    uint8_t m_nFindSimpleReusedGroups = 0;
    /// The quick test over m_aFindSimple (reset by ClearFindHiliteState).
    CFindSimpleIndex m_FindSimpleIndex;
    uint8_t m_bFindHiliteMulti = 0;
    /// The compiled regular expressions of m_aFindHilite, by entry; dropped when it changes.
    std::vector<CFindHiliteRegex> m_aFindHiliteRegex;
    /// Start time and state byte of the source-file order check.
    uint8_t m_byVerifyState = 0;


    // ---- Parallel line passes, view lines and position conversions ----------------
    // (doc_core_parallel.cpp, layout/view_lines.cpp, layout/recalc_pos.cpp,
    // layout/position_convert.cpp, layout/count_chars*.cpp, doc_core_passes.cpp)

    // Hooks of the document object.
    /// Asked before a parallel pass (kind 1); a negative answer refuses it.
    virtual int32_t OnParallelStart(int kind, const void* data) { (void)kind; (void)data; return 0; }
    /// Called first by every per-slot body of a parallel pass.
    virtual void OnThreadStart(CParallelData* data, CParallelSlot* slot) { (void)data; (void)slot; }
    /// Called first by SetViewLines.
    virtual void OnRecalcStart() {}
    /// Sets m_nMaxLineWidth to the wrap width before a recalculation.
    virtual void PreReCalcPos();

    // Threads and the driver.
    int GetNumOfThreads(int64_t n, bool halve, int64_t minPerThread, bool scaleByLength);
    bool CanReadFileInParallel();
    /// Lines per slot below which a pass stays on one slot (10,000, lowered by long lines).
    int64_t MinLinesPerThread(int64_t minimum) const;

    // View lines (layout/view_lines.cpp, layout/recalc_pos.cpp).
    /// Recalculates wrap points of [first, end) (end -1: all) and renumbers view lines
    /// unless keep; the walk's status (0 done, 1 nothing to do, negative failures).
    ov::HRESULT ReCalcPos(bool force, int64_t first, int64_t end, bool keep);
    int32_t ThreadReCalcPos(CThreadReCalcData* data, CThreadReCalcUniqueData* slot);
    ov::HRESULT SetViewLines(int64_t first, int64_t n, int64_t known, bool numbered);
    /// How far an edit's walk of the lines' start states goes below the lines it was given:
    /// to the end of the document once the line below them starts in another state, or, for
    /// a caller whose lines hold every line whose text changed, only up to the first line
    /// below that already starts in the state the walk carries.
    enum class EStateWalk : uint8_t { ToEnd, UntilSettled };
    /// The filter, outline and start states after an edit of [first, first + n): (changed
    /// flag, first line touched).
    std::pair<bool, int64_t> SetViewLinesSub(int64_t first, int64_t n, int64_t known, EStateWalk walk);
    bool ReCalcFilter(int64_t known);
    int64_t ReCalcFilterSub1(int64_t first, int64_t end, int64_t start, int64_t known);
    /// The forward filter recount of [first, end) from view line `start`, in the instance
    /// the document needs: the wrapped count of rows (full records with wrapping on), else
    /// one row a shown line in 32-bit or 40-bit view-line numbers. Returns the view line
    /// after the range.
    int64_t ReCalcFilterSubForward(int64_t first, int64_t end, int64_t start);
    int64_t ReCalcFilterSubForward40(int64_t first, int64_t end, int64_t start);
    int64_t ReCalcFilterSubForward32(int64_t first, int64_t end, int64_t start);
    int64_t ReCalcFilterSubBackward40(int64_t first, int64_t end, int64_t endValue);
    int64_t ReCalcFilterSubBackward32(int64_t first, int64_t end, int64_t endValue);
    int64_t SetViewLinesLoop(int64_t first, int64_t end, int64_t start);
    void SetViewLinesIdentity(int64_t first, int64_t end);
    void SetViewLinesShift(int64_t first, int64_t end, int64_t delta);
    void ClearAllRetPos(int64_t first, int64_t end);
    bool EnsureWrapHeap();
    /// Tab width of the view in columns used by wrapping.
    int GetTabSpace() const;
    int64_t MoveToPossibleView(CPointU& pos, CPointU view, int64_t pageWidth, int64_t pageHeight, int command,
                               bool* pOut = nullptr);
    CPointU GetTopLimit();
    bool GetRestrictedTopBottomView(int64_t& top, int64_t& bottom);
    /// Number of view lines (less the incomplete last record while reading).
    int64_t GetViewLineCount() const;

    // Position conversions (layout/position_convert.cpp).
    CPointU GetLogicalBottomPos(bool whole);
    uint8_t GetReturnType(int64_t line) const;
    void SetReturnType(int64_t line, uint8_t kind);
    int64_t GetLogicalLineLengthWithCrLf(int64_t line, uint8_t mode);
    bool IsViewNumbering() const;
    bool IsViewSearchNeeded() const;
    bool MayHideLines() const { return IsFilterApplied() || m_pMarkdown != nullptr; }
    int64_t LogicalToView(int64_t line, bool pastEnd);
    CPointU LogicalToView(CPointU pos, bool endOfRow, bool pastEnd);
    int64_t LogicalToViewOrBottom(int64_t line);
    CPointU LogicalToViewCrLf(CPointU pos);
    CPointU LogicalToViewLimit(CPointU pos, bool endOfRow, bool clamp, bool keep);
    CPointU ViewToLogical(CPointU view, uint8_t flags = 0, int64_t hint = -1, bool* pPastIndent = nullptr,
                          int32_t* pOutside = nullptr);
    int64_t ViewToLogicalRet(int64_t viewLine, int32_t* pRow, int64_t hint, int32_t* pOutside = nullptr);
    int64_t ViewToLogicalAboveTop(int64_t viewLine, int64_t hint);
    int64_t CheckPresort(int64_t start, int64_t viewLine) const;
    bool IsLogicalPointHidden(CPointU pos);
    bool IsHiddenLine(int64_t line) const;
    bool IsFilterHiddenLine(int64_t line) const;
    CPointU AddLenToPoint(CPointU pos, int64_t n, bool one);
    CPointU GetPrevPoint(CPointU pos);
    CPointU LogicalPlusSerial(CPointU pos, int64_t n);
    CPointU LogicalMinusSerial(CPointU pos, int64_t n);
    int64_t GetSerialBetweenTwoLogical(CPointU a, CPointU b);
    CPointU SerialToLogical(int64_t serial, uint8_t mode, int64_t start);
    /// Characters from `from` to `to`; 0 when the count failed (display callers).
    int64_t LogicalToSerial(const char* name, CPointU from, CPointU to, int64_t limit, uint8_t mode, bool perLine,
                            bool utf32, bool visibleOnly, bool prefix, uint8_t threading);
    /// The same with the status of the count: 0, 0x20000007 at the limit, or negative
    /// (count then 0).
    ov::HRESULT LogicalToSerialStatus(const char* name, CPointU from, CPointU to, int64_t limit, uint8_t mode,
                                      bool perLine, bool utf32, bool visibleOnly, bool prefix, uint8_t threading,
                                      int64_t& count);
    /// Characters of a selection, or a negative status (a failed count is passed on).
    int64_t GetSelStringLength(CPointU from, CPointU to, bool prefix, uint8_t mode, int64_t limit, bool marker,
                               bool visibleOnly, bool perLine, bool utf32, uint8_t threading, bool clamp);
    CPointU AdjustLogicalPos(CPointU pos, bool keep);
    int32_t CountNumOfChars1(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot);
    int32_t CountNumOfChars1Mem(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot);
    int32_t CountNumOfChars1File16(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot);
    int32_t CountNumOfChars1File8(CCountNumOfCharsData* data, CCountNumOfCharsUniqueData* slot);
    /// Whether the lines are read in place from the source file (no temporary line file).
    bool ReadsLinesInPlace() const { return !UsesTempFile() && (m_File.m_bFileBased & 1) != 0; }

    // Comment states and outline (structure/), file positions (layout/file_position.cpp).
    /// The start states of [first, first + n) from the state its first line starts in, then
    /// of the lines below as walk says; true when a line below it changed.
    bool ReCalcCommentSub(int64_t first, int64_t n, EStateWalk walk);
    bool ReCalcOutline();
    int64_t GetLogicalFromFilePosForMapView(int64_t first, int64_t end, uint64_t viewStart, uint64_t viewEnd,
                                            uint64_t& nextPos);
    int64_t GetDiskPosFast(CPointU pos);
    // Cell columns (cells/column_walk.cpp).
    /// The column holding pos (with pastEnd a position at or past the line end counts as
    /// a new column after the last one); -1 when the line cannot be had.
    int32_t LogicalToColumn(CPointU pos, bool pastEnd = false);
    /// The start of a column of a line (the line end when it has fewer columns).
    int64_t ColumnToLogical(int64_t line, int32_t column);

    // Whole-document passes (doc_core_passes.cpp).
    void GetAllCrLf(uint8_t* out, int64_t first, int64_t end);
    uint8_t GetDocReturnType();

    std::atomic<int64_t> m_nViewLines{0};
    bool m_bViewLinesSet = false;
    bool m_bReCalcPosPending = false;
    bool m_bNoOutlineRecalc = false;
    /// Longest line in units.
    int32_t m_nMaxLineLength = 0;
    /// Columns of the window and of the page given for wrap modes 2 and 3 (0 unset).
    int32_t m_nWrapWindowColumns = 0;
    int32_t m_nWrapPageColumns = 0;
    /// View rows per page of the page layout the host set (0: no pages).
    int32_t m_nPageRows = 0;
    /// Live mapped-view enumerations.
    std::atomic<int32_t> m_nEnumMapViews{0};
    /// Whether the source file may be read by several threads: 0 unknown, 1 yes, 2 no.
    uint8_t m_byParallelRead = 0;
    /// The document's macro recorder is recording (set by the document object).
    bool m_bMacroRecording = false;
    int64_t m_nHeadingLines = 0;
    /// Lines and separated-values columns frozen at the top and left of the views (0 none).
    int64_t m_nFrozenLines = 0;
    int32_t m_nFrozenColumns = 0;
    int32_t m_nHeadingColumns = -1;
    std::u16string m_strPath;
    /// Set by the interactive replace (and by tool calls, synced lists and macros when the
    /// user allowed scripts) while it runs: replacement templates may then run scripts.
    bool m_bReplaceScriptAllowed = false;
    // ---- end of the parallel, view-line and conversion block -------------------

    // ---- Document reads: file positions, span text, segments, caret moves, narrowing,
    // comment states and outline levels ---------------------------------------------
    // (layout/file_position.cpp, text/, layout/caret_move.cpp, doc_core_restrict.cpp,
    // structure/)

    /// Tells every view of an update (code 2, 8, 512 ...); the document object shows it.
    virtual void NotifyViews(uint32_t code) { (void)code; }

    // Narrowed range (doc_core_restrict.cpp).
    /// First line of the narrowed range (0 when not narrowed); mode 1, or mode 0 while
    /// heading lines cannot be edited, raises it to the heading lines.
    int64_t GetRestrictTop(int mode) const;
    /// Exclusive end of the narrowed range (the record count when not narrowed).
    int64_t GetRestrictBottom() const;
    /// Both ends; true when narrowed (a top above 0 or a stored bottom).
    bool GetRestrictRange(int64_t& top, int64_t& bottom, int mode) const;
    bool InsideRestrict(int64_t line) const;
    bool InsideRestrictOrDoc(CPointU pos) const;
    bool AnyRestrict() const;
    /// Moves pos into the narrowed range; true when it moved above top or to a line end.
    bool LimitRestrict(CPointU& pos, int mode);
    /// pos limited to the document; crlf lets the index rest between CR and LF.
    CPointU LimitLogical(CPointU pos, bool crlf);
    /// pos, or the start of the surrogate pair when pos stands between its two halves (an
    /// edit that changed the text before a caret kept for its index can leave it there, and
    /// a letter typed there would split the pair). A line that cannot be read leaves pos.
    CPointU OutOfSurrogatePair(CPointU pos);
    /// True when the line has no characters (the line must exist).
    bool IsLineEmpty(int64_t line) const;
    bool m_bIgnoreRestrict = false;
    /// Set while the document is being saved; taken with a test-and-set, so a second save
    /// of the same document is refused rather than raced.
    std::atomic<bool> m_bSaving{false};

    // File positions (layout/file_position.cpp, layout/byte_length.cpp).
    /// Drops the text of the lines queued for release (read again from the line file).
    void ReleasePendingLines();
    /// Byte length of the source file's byte-order mark for a code page.
    int64_t BomLength(uint32_t codePage) const;
    /// Byte offset in the source file of pos in the code page (conv may be null); -1.
    int64_t GetDiskPosCore(CPointU pos, uint32_t codePage, IMLangConvertCharset* conv);
    /// Logical position of a byte offset; keepByte leaves the index in bytes; (-1, -1).
    CPointU GetLogicalFromFilePosCore(int64_t pos, bool keepByte, uint32_t codePage, IMLangConvertCharset* conv);
    /// Bisection over the records' own file offsets of [first, end); (-1, -1) when a
    /// probed line does not lie in the source file.
    CPointU GetLogicalFromFilePosJustOpened(int64_t pos, int64_t first, int64_t end);
    /// The entry points of the document object: its file code page, no converter.
    int64_t GetDiskPos(CPointU pos);
    CPointU GetLogicalFromFilePos(int64_t pos, bool keepByte);
    CPointU LogicalToLogicalUtf32(CPointU pos);
    CPointU LogicalWToLogicalA(CPointU pos, bool skipLong);
    CPointU LogicalAToLogicalW(CPointU pos);
    /// Recorded byte-order mark length (0: not recorded) and whether the file has one: the
    /// one signature flag, set by the open from the file and by a save the document adopts.
    uint8_t m_nBomLength = 0;
    bool m_bSignature = false;

    // Span text (text/sel_string*.cpp).
    /// The configuration's quote prefix (empty without a configuration).
    const char16_t* QuotePrefix() const;
    /// Copies the text from start to end into buf (cch units, NUL included): the units
    /// written plus one, or a negative status (0x80004005 the buffer is too small or a
    /// line unreadable, 0x80004004 cancelled, 0x8007001E the file read in place changed
    /// on disk while its lines were copied, else a cause the failed read noted). Line ends by mode (0 as stored, 1 LF, 2 CR
    /// LF, 3 none); quote puts the prefix before every line; skipHidden leaves hidden lines
    /// out. The result is always NUL-terminated.
    int64_t GetSelStringLogicalBuf(char16_t* buf, uint64_t cch, CPointU start, CPointU end, bool quote,
                                   uint8_t lineEnd, bool convert, bool skipHidden, bool noRelease, bool progress);
    /// Copies one range of whole lines by parts in parallel; sets `m_cchWritten`.
    int32_t GetSelStringLogicalBufMap(CGetSelStringData* data);
    /// Runs one part with the instance of the part family for its storage and options.
    int32_t GetSelStringLogicalBufMapKind(CGetSelStringData* data, CGetSelStringUniqData* part);
    /// The text of a span as a string (cchMax 0: no limit); empty on every failure.
    std::u16string GetSelCStringLogical(CPointU start, CPointU end, uint8_t lineEnd, uint32_t cchMax,
                                        bool failOverLimit, bool noRelease);
    /// Limits a span to the lines the filter shows; false when nothing is left.
    bool FilterTopBottom(CPointU& start, CPointU& end);

    // Line text accessors and segments (text/line_text.cpp).
    /// Units of the whole document, line ends as stored, up to limit (0: none).
    int64_t GetAllStringLength(int64_t limit = 0x1FFFFFFF, bool failOverLimit = false, bool perLineEnds = false);
    /// The start's line from the start's column to xEnd; empty for a missing line.
    std::u16string GetMidStringLogical(CPointU start, int32_t xEnd);
    /// The text of one view row; empty for a missing line.
    std::u16string GetTrueLineString(int64_t viewLine, bool withLineEnd);
    /// At most cchMax units of a line from xStart, never splitting a surrogate pair; the
    /// units go to dst when it is given (no NUL, never more than cchMax units).
    CLineTextSegment GetLineTextSegment(int64_t line, uint64_t xStart, char16_t* dst, int64_t cchMax);

    // Comment states (structure/comment_state.cpp).
    /// Recalculates every line's comment state, or clears them all when the configuration
    /// has no comment or quote syntax.
    void ReCalcComment();
    /// The configuration's colouring carries a state from line to line (block comments,
    /// quotes that go on over line ends, embedded languages): a line's colouring starts in
    /// the state the lines above leave.
    bool CarriesCommentState() const;
    /// The configuration has a setting whose states the lines keep (a block-comment opener,
    /// a line comment, either quote mark, tags or embedded scripts): an edit walks the states
    /// on from its first line (`SetViewLinesSub`). Markdown keeps the kinds stored by its
    /// reader and is not walked so.
    bool EditsWalkCommentStates() const;
    /// The state a line starts in by the line above it (its stored state scanned through
    /// it; 0 for the first line), for a walk from a line whose own stored state may be stale.
    uint8_t StartStateOf(int64_t line);
    /// Recalculates [first, end) from state (in), leaving the state after the last line
    /// walked (out); with UntilSettled it stops before the first line that already starts
    /// in the state carried to it (kind 3 reads the kinds its reader stored and walks all).
    void ReCalcCommentSub(int64_t first, int64_t end, uint8_t& state, EStateWalk walk = EStateWalk::ToEnd);
    /// Sets every non-zero comment state to 0, in blocks on the worker pool.
    void ClearComment() const;
    /// The first line whose stored start state may be stale (none: INT64_MAX). An edit whose
    /// change runs on below it (a quote opened near the top) walks m_nStateWalkLines lines past
    /// its range on the spot and leaves the rest to its first reader, so a keystroke's work
    /// is bounded; every line above it holds its right state.
    int64_t m_nStatesDueFrom = INT64_MAX;
    /// The line count when the mark was set: lines an edit adds or removes above the mark
    /// move it by the difference.
    int64_t m_nStatesDueLineCount = 0;
    /// Lines and text units an edit walks past its range at once, whichever ends first
    /// (tests make them small; INT64_MAX walks to the end).
    static constexpr int64_t StateWalkLines = 4096;
    static constexpr int64_t StateWalkUnits = int64_t(1) << 20;
    int64_t m_nStateWalkLines = StateWalkLines;
    int64_t m_nStateWalkUnits = StateWalkUnits;
    /// Marks the states from line on due (INT64_MAX: none).
    void MarkStatesDue(int64_t line)
    {
        m_nStatesDueFrom = line;
        m_nStatesDueLineCount = GetLineCount();
    }
    /// Walks the lines whose states are due, up to and including line (INT64_MAX: all).
    void SettleStatesTo(int64_t line);
    /// The state line starts in, its due lines walked first; 0 for small records or a line
    /// outside the document. Readers that know the line's number ask here.
    uint8_t LineStartState(int64_t line);
    /// After a pass that changed the text of `lines` (any order, repeats allowed; sorted on
    /// return) and neither added nor removed lines, every state right before it: the states
    /// the whole walk (`ReCalcComment`) leaves, walking only those lines and, after each,
    /// the lines whose stored state differs from the one the walk carries. False, with
    /// nothing changed, for a kind only the whole walk serves (one reading stored kinds).
    bool ReCalcCommentLines(std::vector<int64_t>& lines);
    /// The configuration kind (0 to 29) of an embedded-language attribute, above 29 none.
    virtual uint32_t ConfigIndexOfAttr(uint8_t attr) const { (void)attr; return 30; }
    /// The configuration name of a configuration kind.
    virtual const char16_t* EmbeddedConfigName(uint32_t kind) const { (void)kind; return u""; }
    /// Embedded-language attributes (bit per attribute) already loaded for this document;
    /// written only by `ov::PrepareScanKinds` under its lock, before any threaded scan.
    uint8_t m_byLoadedAttrs = 0;
    /// Set once every embedded kind of the configuration was filled (colour/scan_attr.h).
    std::atomic<bool> m_bScanKindsPrepared{false};
    /// The page's server-script kind (0, 1, 2, 3 or 5) a server directive declares; stored
    /// only by the ordered comment-state pass and main-thread colouring, read by any scan.
    mutable std::atomic<uint8_t> m_nServerScriptKind{0};
    /// Option bytes of the attributes; bit 2 keeps state bits 5 and 6 across a line end.
    uint8_t m_abAttrOptions[8] = {};

    // Outline levels and saved-change marks (structure/outline.cpp).
    uint8_t GetOutlineLevel(int64_t line) const;
    /// Stores level (at most the configuration's limit less one); true when the level
    /// stored before differs from the requested one.
    bool SetOutlineLevel(int64_t line, uint8_t level);
    void SetLineBarCollapsed(int64_t line, bool collapsed);
    /// The next visible outline node after (forward) or before line; line when none.
    int64_t OutlineNextNode(int64_t line, bool forward);
    /// Makes first..last visible, appending their fold states to saved first.
    void MakeSureExpandedRange(int64_t first, int64_t last, std::vector<uint8_t>& saved);
    /// Turns every line's changed-before-saving mark off and tells the views (512).
    void ClearSavedMarker();

    // ---- Outline folding: queries, collapse and expand, fold-state bytes and the
    // ---- numbering passes (layout/outline_folds.cpp).
    /// Runs the numbering pass of the three switches; the compare forms start at the
    /// first diff record with alignment rows.
    void ReCalcOutlineLoop(bool outline, bool wrap, bool compare);
    template <bool TCompare, bool TOutline, bool TWrap>
    void ReCalcOutlineLoopT2(size_t firstDiff);
    /// mode -1 collapses, 1 expands, others toggle; true when the node changed.
    bool OutlineExpandLine(int64_t line, int mode, bool notify);
    /// Appends the fold-state bytes (bit 0 collapsed, bit 1 bar-collapsed) of [first, last).
    void GetOutlineRange(int64_t first, int64_t last, std::vector<uint8_t>& bytes) const;
    /// Applies fold-state bytes to the lines from first on; no recalculation.
    void CollapseArray(int64_t first, const std::vector<uint8_t>& bytes, bool notify) const;
    /// 0 not a node, 1 expanded node, 2 collapsed node.
    int OutlineLineType(int64_t line) const;
    bool IsLineCollapsed(int64_t line) const;
    bool IsLineBarCollapsed(int64_t line) const;
    /// True when a line of [first, last] in the document is hidden.
    bool IsHiddenRange(int64_t first, int64_t last) const;
    uint8_t GetLineCollapsedByte(int64_t line) const;
    void SetLineCollapsedByte(int64_t line, uint8_t byte) const;
    /// Collapses the nodes of level or deeper and expands the others (level < 0: collapses
    /// every node) in [first, last); last -1 is the line count.
    void OutlineCollapseAll(int level, int64_t first, int64_t last);
    void OutlineExpandAll(int64_t first, int64_t last);
    /// Expands the folds that hide pos's line, outermost first.
    void EnsureOutlineVisible(CPointU pos);
    /// Set by the first outline-aware pass and never cleared.
    bool m_bOutlineReady = false;
    bool m_bOutlineHides = false;
    // ---- end of outline folding.

    // ---- Wrap-point search for a device x (layout/dev_to_len.cpp).
    /// The first position of [p, pEnd) whose character does not fit width (device units, or
    /// columns in a fixed-pitch layout) from p; pEnd when the text fits, and then pRemain
    /// (may be null) receives the width left. ppTarget (may be null) asks for the same
    /// search to target as well. The text is NUL-terminated at pEnd.
    const char16_t* NextRetPos(const char16_t* p, const char16_t* pEnd, double width, int64_t line, int32_t* pRemain,
                               double target, const char16_t** ppTarget, double* pWidthAt);
    /// The characters from p that lie before device x on a row (plus the columns beyond the
    /// text with bVirtual); pnAtX2 (may be null) receives the same for x2.
    int32_t DevToLen(double x, const char16_t* p, const char16_t* pEnd, bool bVirtual, int64_t line, int32_t nLength,
                     double x2, int32_t* pnAtX2, double* pWidthAt);
    /// x on a Markdown heading line brought back to the base text size.
    double UnscaleMarkdownX(int64_t line, double x) const;
    // ---- end of the wrap-point search.

    // Caret moves, words and the character at a position (layout/caret_move.cpp).
    /// Moves pos by a command (ID_RIGHT ...); column -1 keeps it on its line. True when it
    /// moved.
    bool MoveLogicalCaret(CPointU& pos, int command, int32_t column);
    bool MoveLogicalCaretSub(CStrLine* rec, CPointU& pos, int command, int32_t column);
    /// The word at pos by kind (those of `GetWordRange`; 1, 2 and 4 also take line ends).
    /// 0; 1 for a line that does not exist (start and end (0, 0)); the status of a line
    /// whose text could not be loaded (`LoadStrLine`), start and end then pos.
    ov::HRESULT GetLogicalWordLogical(CPointU pos, CPointU& start, CPointU& end, int kind, int option);
    void GetLogicalWordLogicalSub(CStrLine* rec, CPointU pos, CPointU& start, CPointU& end, int kind, int option);
    /// The code point at pos; at a line's end -1 (CR LF), 13, 10 or -2 (none); -2 otherwise.
    int32_t WatchLogicalChar(CPointU pos);
    int32_t WatchChar(CPointU view);

    // ---- end of the document-reads block ---------------------------------------------

    // ---- text and line edits (core/document/edit/) ------------------------------------
    /// Splits the text at cursor into the cleared records [first, last): every piece
    /// ending in a line end (or cut at the longest line) becomes one record. The rest,
    /// without a line end, is left at cursor. Options are SplitOption flags.
    /// With kept, the breaks inside its spans are text of their line.
    ov::HRESULT SplitToLinesTemp(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                                 int32_t kind, const std::u16string& prefix, uint32_t options, bool progress,
                                 const CKeptBreaks* kept = nullptr);
    ov::HRESULT SplitToLinesTempPos(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                                    int32_t kind, uint32_t options, uint64_t startOffset, bool progress,
                                    const CKeptBreaks* kept = nullptr);
    ov::HRESULT SplitToLinesArena(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                                  int32_t kind, const std::u16string& prefix, uint32_t options, bool progress,
                                  const CKeptBreaks* kept = nullptr);
    ov::HRESULT SplitToLinesArena2(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                                   int32_t kind, uint32_t options, bool progress, const CKeptBreaks* kept = nullptr);
    /// The one split kernel: Store is a SplitStore, Kind the kind every record ending in
    /// a line end gets (-1: the kind found).
    template <int Store, bool LfOnly, int Kind, bool Progress>
    ov::HRESULT SplitToLinesT(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                              const std::u16string& prefix, uint64_t startOffset, const CKeptBreaks* kept);
    /// Shifts the difference records and the narrowed range for count lines inserted at
    /// first by an insertion ending at column endX.
    void AdjustDiffAfterInsert(int32_t endX, int64_t first, int64_t count);
    /// Further options of an insertion.
    struct CInsertOptions {
        int32_t m_nSepCount = 0;           // copies of the separator put before every line
        bool m_bNoCellCheck = false;       // do not ask the views about changed cells
        const char16_t* m_pEnd = nullptr; // end of the text; null: up to its NUL
        bool m_bLfOnly = false;            // only LF separates lines
        int64_t m_nLines = 0;              // lines the text spans; 0: count them
        bool m_bProgress = false;          // report progress while splitting
        const CKeptBreaks* m_pKept = nullptr;  // spans of the text whose breaks stay in their line
    };
    /// Inserts text at pos (in: where, out: after the text), with a prefix before every
    /// line it makes (quote string, indentation), recording one undo step.
    ov::HRESULT InsertStringLogical(CPointU& pos, const char16_t* text, bool quote, bool keepLineEnds, bool replay,
                                    uint32_t undoFlags, int32_t indent, const CInsertOptions& options);
    /// Progress object of the running edit (null: none), started by the edit.
    CDocProgress* m_pEditProgress = nullptr;
    // ---- end of the text and line edits block -----------------------------------------

    // ---- strings, box insertion, prefixes, hard line breaks and insertion at every
    // ---- selection (edit/typed_string.cpp, edit/prefix_lines.cpp, edit/cr_wrap.cpp,
    // ---- edit/sel_array_insert.cpp, edit/found_flags.cpp) --------------------------
    /// Inserts a typed or pasted text at pos (out: the caret after it). kind 2 inserts at
    /// the line start, 3 as a box over successive lines, 4 cell by cell in a separated-
    /// values document (plain otherwise), others plainly. With bytes the text is a NUL-
    /// terminated string in the document's code page. keepLineEnds, passNumber (undo
    /// flags), replay, lines and progress go to InsertStringLogical in plain insertion;
    /// records splits a box text at its line or record ends; sels takes a box piece per
    /// selection. 0, 0x80004005, or the failure of an insertion.
    ov::HRESULT InsertTypedStringLogical(CPointU& pos, const void* text, uint32_t kind, bool prefix, bool bytes,
                                         bool keepLineEnds, uint32_t passNumber, std::vector<CSel>* sels,
                                         const char16_t* textEnd, bool replay, int64_t lines, bool records,
                                         bool progress);
    /// Moves (or with copy copies) a text range in one step: inserts text (kind as
    /// InsertTypedStringLogical's; bytes with flag) at pos and, unless copy, deletes
    /// [deleteStart, deleteEnd) (for kind 3 with source, the source's box selection). The
    /// outline state of the moved lines goes with them. Returns the end of the inserted
    /// text and leaves its start in pos, both corrected for the deletion. status (may be
    /// null) gets 0 when done, 0x80004005 when refused (the target or the source outside the
    /// narrowed range) or the failure of the insertion or deletion; a refused or failed move
    /// changes nothing (text, bookmarks and history as before) and returns pos unchanged.
    /// The text ends at textEnd (a U+0000 inside it is text), or without an end at its NUL;
    /// an end before the text or without a text is refused (0x80070057 in status).
    CPointU ReplaceLargeString(CPointU& pos, const char16_t* text, CPointU deleteStart, CPointU deleteEnd, bool flag,
                               bool copy, unsigned kind, class ISourceSelection* source, ov::HRESULT* status,
                               const char16_t* textEnd = nullptr);
    /// The box form of InsertTypedStringLogical (kinds 3 and 4). convertLineEnds: the
    /// breaks of the rows that go on lines of their own below take the document's kind
    /// (as keepLineEnds of InsertStringLogical), else they stay the text's own.
    /// checkOnly: only whether the rows left over (more rows than lines or carets) are
    /// refused, changing nothing: 0xA00000B5 when they would go below the narrowed range,
    /// 0xA00000B6 onto a line the filter hides, else 0.
    ov::HRESULT InsertBoxString(CPointU& pos, const char16_t* text, const char16_t* end, uint32_t kind, bool prefix,
                                std::vector<CSel>* sels, bool records, bool convertLineEnds, bool checkOnly = false);
    /// The index at display column target (rows of a wrapped line counted at the wrap
    /// width) of a line; pad receives the columns missing when the line ends before it.
    int64_t BoxIndexAtColumn(CStrLine* rec, int64_t line, int64_t target, int64_t& pad);
    /// Puts `m_strPrefix` before every line of [first, last) (last's line too when its x is
    /// not 0); returns last moved by the prefix, or (0, 0) when a line is missing.
    CPointU InsertPrefixLogical(CPointU first, CPointU last);
    /// Turns the wrap points of the range into line breaks (trim drops the blanks before
    /// them and at line ends); end keeps pointing at the same text. 0, 1 when there was
    /// nothing to do, 0x8007000E when a line cannot be reached, or a failure.
    ov::HRESULT InsertCrWrapLogical(CPointU start, CPointU& end, bool trim);
    /// Joins each run of non-empty lines of the range into one line (mode 0 directly, 1
    /// with one space for the next line's leading blanks, 2 with the separator); end moves
    /// to the new end. 0, 1 when there is nothing to join, 0x80004001 for another mode.
    ov::HRESULT DeleteCrWrapLogical(CPointU start, CPointU& end, uint32_t mode, std::u16string_view separator);
    /// Before a join of lines first to last changes any line: room for its records (the
    /// lines' revisions, the old text taken of length units or in pieces, the joined range)
    /// and a block of the undo list's heap for each old text. False when memory ran out.
    bool TakeJoinRecordsRoom(int64_t first, int64_t last, int64_t oldLength, const std::vector<CDeletedPiece>& pieces);
    /// The join of lines first to end.y (replace/join_lines.cpp): mode 0 runs of non-empty
    /// lines put together, 1 the same with one space for the leading blanks of each later
    /// line, 2 every line with the separator between two lines. Every line a group needs is
    /// read before the group changes. 0 with end naming the same text position in the
    /// joined lines, 1 when nothing changed, 0x80004005 when a line cannot be had or read,
    /// 0x8007000E when a line cannot grow. After a failure the groups joined before stay
    /// joined (their released records removed, end.y moved up by them) and *changed says
    /// whether any line changed, so that the caller records them.
    ov::HRESULT JoinLinesSub(int64_t first, CPointU& end, uint32_t mode, std::u16string_view separator,
                             bool* changed = nullptr);
    /// Applies an insertion (text, or one backspace 0x08 or delete 0x7F unit) or a caret
    /// command at every selection of sels (bottom-first). cells asks for cell insertion;
    /// keep < 0 takes the host's keep-selections setting. The workers' status, 1 for
    /// commands that do nothing here, 0x80004005 when refused, or the failure of taking
    /// the undo text. textLen, when not negative, is the text's length (a U+0000 inside it
    /// is text); else the text ends at its first NUL. changed, when given, says whether a
    /// text insertion left any line changed: a failure that did not (refused, rolled back,
    /// no line reached) leaves the text, the selections and the history as they were.
    int32_t SelArrayInsert(std::vector<CSel>& sels, const char16_t* text, uint32_t command, bool cells, int keep,
                           int64_t textLen = -1, bool* changed = nullptr);
    /// The per-selection worker for the document's storage and the run's mode.
    int32_t SelArrayInsert2(CSelArrayInsertData* data, CSelArrayInsertUniqData* slot);
    /// The slot body of the run: the test worker when one is set, else SelArrayInsert2.
    int32_t SelArrayInsertSlot(CSelArrayInsertData* data, CSelArrayInsertUniqData* slot);
    // ---- Selection conversions (core/document/convert/) ----
    /// Converts [start, end) (or the selections of sels, bottom-first and one a line, or the
    /// cells firstCell.x..lastCell.x of lines start.y..end.y when firstCell.y is not -1) with
    /// the conversion id flags & 0xF000F: a partial first and last line on this thread, the
    /// rest on the workers. 0 when a line changed (end's column follows the new text), 1
    /// when none did, else a failure (lines converted before it keep their new text).
    /// changed is raised by the lines changed; threads (may be null) to the most workers
    /// of a piece. Records no undo step. With logs (a cell range of a document held in
    /// memory), every changed line is noted there before its store (CConvertCutLogs).
    /// Whether DoConvert1 of whole lines from start to end would change a line, changing
    /// nothing: 1 a line would, 0 none would (lines held in memory, a conversion of the one-line
    /// step); ov::E_FAIL (or ov::E_OUTOFMEMORY) when it cannot be told here (it may change);
    /// ov::E_ABORT when the user cancelled the progress (shown and looked at every so many
    /// lines, the first before any); else the refusal the run would make, in its words.
    ov::HRESULT ConvertWouldChange(CDocProgress* progress, CPointU start, CPointU end, uint32_t flags,
                                   const CFullHalfCore* widths, const char16_t* param, uint32_t options,
                                   const char16_t* locale);
    ov::HRESULT DoConvert1(CDocProgress* progress, CPointU start, CPointU& end, uint32_t flags, int* threads,
                           const CFullHalfCore* widths, long* changed, CPointU firstCell, CPointU lastCell,
                           std::vector<CSel>* sels, const char16_t* param, uint32_t options, const char16_t* locale,
                           CConvertCutLogs* logs = nullptr);
    /// The parallel run of DoConvert1 over the record's range, piece by piece of the mapped
    /// views: 0 when a line changed, 1 when none did, else a failure.
    ov::HRESULT DoParallelConvert1(CThreadConvert1Data& data, long* changed, int* threads);
    /// The work of one worker thread: the dispatch of the lines' storage inside an
    /// out-of-memory scope, then the flush of its staged lines.
    int32_t ThreadConvert1(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot);
    /// The dispatches by storage: lines in memory, read in place from a byte-encoding file,
    /// from a UTF-16 file. The worker of the id's Kind and the scope; 0x80004005 for an id
    /// without one.
    int32_t ThreadConvert1Mem(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot);
    int32_t ThreadConvert1A(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot);
    int32_t ThreadConvert1W(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot);
    /// One worker of a sort key pass (core/document/sort/key_pass_impl.h): keys its block
    /// and the blocks it claims; 0x8007000E (and the pass stopped) when memory ran out.
    template <class TKey, class TChar>
    int32_t SortDoc_TextMT(CThreadDataSort<TKey, TChar>* data, CThreadUniqueDataSort<TChar>* slot);
    // ---- Find in files: the walk and failure lines (core/document/grep/) ----
    /// Walks every folder of the "|"-separated list (empty pieces skipped, each given a
    /// final "/") into run.m_FoundFiles, by the run's file spec (patterns, or
    /// c_szGrepFileRegexMark and an expression), ignore list, date window and recursion;
    /// outFolders receives the folders that could be read. 0; 0x80004004 when the user
    /// cancelled; 0xA0000030 when too many files were found (the found files dropped);
    /// 0xA0000040 when the file-name expression does not compile (nothing walked); 0x8007000E
    /// when memory ran out or the output document could not take a failure line. Runs on
    /// the run's own thread before any task exists.
    ov::HRESULT GrepEnumFiles(CGrepData& run, const char16_t* folders, std::vector<std::u16string>& outFolders);
    /// Walks one folder; path ends with "/" and is as it was on return. relPos: the m_nRelPos
    /// of every file found; linkDepth: links to folders followed on the way down; top: a
    /// folder of the request (its failure sets topFailed, no line). 0 or a negative status
    /// that ended the walk (0x80004004 cancelled, 0x8007000E no line, 0xA0000030).
    ov::HRESULT GrepWalkFolder(CGrepData& run, std::u16string& path, int32_t relPos, int32_t linkDepth, bool top,
                               bool& topFailed);
    /// Builds run.m_Files (large files first, walk order within each group) and
    /// m_nLargeFiles from m_FoundFiles, which it empties. The code-page word of the entries
    /// is codePage, with 0x10303 becoming the system ANSI code page plus 0x60000. A replace
    /// run lists a file once: later entries with a device and serial number already listed
    /// are dropped. 0, or 0x8007000E (the list then empty) when memory ran out.
    ov::HRESULT GrepMakeFileInfo(CGrepData& run, uint32_t codePage);
    /// Writes one failure line (GrepFailureText): into array when toArray is not 0, else as a
    /// new last line of this (the output) document with the run's m_nOutLine as position.
    /// 0, or 0x8007000E when the output document cannot take the line (nothing written).
    /// Adding to an array raises out of memory when the heap has no room.
    ov::HRESULT GrepOpenFailed(CGrepData& run, const char16_t* path, uint8_t toArray, ov::HRESULT status,
                               uint32_t secondStatus, CGrepResultLineArray& array, const char16_t* extra);
    /// Finds the items one after another over run.m_Files (core/document/grep/grep_find_run.cpp),
    /// each with its own case, whole-word and expression flags and the run's other flags,
    /// writing the results into this (the output) document. 1 when count <= 0; the first
    /// failure (the batch stops there) or the match limit 0x20000007; else the last item's status.
    ov::HRESULT GrepFindBatchArray(CGrepData& run, const CFindReplacePair* items, int32_t count);
    /// Finds one item in every file of the run: 1 (also when matches were found), 0x20000007
    /// the match limit, 0x80004004 cancelled, 0x8007000E out of memory (also in the retry, or
    /// writing the results), 0xA0000039 a range that does not parse, 0xA0000040 an expression
    /// that does not compile, 0x80070057 a header too long to be written.
    ov::HRESULT GrepFile(CGrepData& run, uint64_t flags, const char16_t* find);
    /// Bulk find in files (core/document/grep/grep_bulk.cpp): every item of pairs looked for
    /// in one reading of each file of run.m_Files, the result lines written into this (the
    /// output) document in file order. items holds the prepared items while the call runs.
    /// 0xA0000041 when the batch cannot be searched so (nothing searched), 1 for an empty
    /// file list, 0x20000007 the match limit, 0x80004004 cancelled, 0x8007000E out of memory,
    /// 0xA0000040 an expression that does not compile, 0xA0000039 a range that does not
    /// parse; else the last file's status, or 1 when that was a failure of the file.
    ov::HRESULT GrepBulkFind(CGrepData& run, const CFindReplacePair* pairs, int count, CGrepResult*& items);
    /// Searches one view's text in parts on the worker pool and merges their lines in part
    /// order into the file's result array: 1 go on, 0 the file ends (format 1),
    /// 0x20000007, 0x80004004, or the first failure of a part (0x8007000E, 0xA0000040,
    /// 0xA0000039), the other parts' lines merged.
    ov::HRESULT BulkFindInFile(CGrepData& run, CGrepScanView<char16_t>& view, const CBulkFindItems& items);
    /// The task of one part: its own compiled expressions and parsed ranges, then the scan.
    ov::HRESULT ThreadBulkFindInFile(CGrepData& run, CBulkFindUniqueData& part, const CBulkFindItems& items);
    /// The scan of one part line by line (uses nothing of the document core).
    static ov::HRESULT ThreadBulkFindInFile2(CGrepData& run, CBulkFindUniqueData& part, const CBulkFindItems& items);

    // ---- Key passes of the separated-values join (core/document/join/) ----
    /// Appends to keys the hash records (`HASH_INFO256_Y`: one per line, of the whole key
    /// cell; `HASH_INFO256_YX`: one per non-empty piece of the cell split at separator, at
    /// most maxPieces, or one of the empty text for an empty cell) of every line of
    /// [first, end), on the workers, grouped by worker; flags bit 0 folds to lower case
    /// (after splitting). data is the pass's zeroed shared record (its slot and block seams
    /// may be set). threads (may be null) is raised to the most workers used. 0 done, 1 no
    /// line, else a failure (0x80070057 a range or separator the document refuses,
    /// 0x80004005 no separated-values mode, 0x80004004 cancelled or refused while reading,
    /// 0x8007000E out of memory, 0x8007001E a line that cannot be read, a view's mapping
    /// failure), after which keys holds what it held before the call.
    template <class TKey>
    ov::HRESULT GetAllHashSplit(CThreadDataDD& data, std::vector<TKey>& keys, CDocProgress* progress, uint32_t column,
                                uint32_t flags, int64_t first, int64_t end, int32_t* threads,
                                const char16_t* separator, int32_t maxPieces);
    /// One worker of the hash pass: its block and the blocks it claims.
    template <class TKey>
    int32_t ThreadGetAllHash(CThreadDataDD* data, CGetHashUniqueData<TKey>* slot);
    // ---- Sort entry and line sort driver (core/document/sort/) ----
    /// Sorts the lines of [start, end) (or of the multi-selection sels) by the criteria,
    /// most significant first; the lines move once and the step is one undo record. 0
    /// sorted (count 1), 1 nothing done, or a failure with the document unchanged.
    ov::HRESULT OnSortColumn(const std::vector<CSortInfo>* criteria, CPointU& start, CPointU& end, int64_t* count,
                             const char16_t* locale, const std::vector<CSel>* sels, std::vector<CSel>** outSels,
                             const char16_t* separator, uint32_t combineOptions, int64_t* caretLine);
    /// Sorts one criterion over [first, end) or the multi-selection, as OnSortColumn's
    /// passes do, without the range adjustments; records the undo step.
    ov::HRESULT SortDoc(CDocProgress* progress, int32_t column, uint32_t flags, const char16_t* locale, int64_t first,
                        int64_t end, const std::vector<CSel>* sels, std::vector<CSel>** outSels, int32_t* threads,
                        int64_t* caretLine);
    // ---- Duplicate removal (core/document/sort/delete_duplicates.cpp) ----
    /// Deletes, bookmarks or combines the duplicate items of [first, end) (or of the
    /// selection records): keys split into key columns and combine columns (bit 31);
    /// the adjacent road for combining and ovAdjacentOnly, else the hashed road. end
    /// loses the lines deleted; count gets them (or the duplicates found when
    /// bookmarking). 0 done, 1 nothing to do, or a failure with nothing deleted and the
    /// heads a combine rewrote put back. undoText and threads are required (0x80070057).
    ov::HRESULT DeleteDuplicate256(CDocProgress* progress, int64_t first, int64_t& end,
                                   const std::vector<CSortInfo>* keys, uint32_t flags, int64_t* count,
                                   const std::vector<CSel>* sels, std::vector<CSel>** outSels,
                                   const char16_t* separator, uint32_t combineFlags, const char16_t* locale,
                                   std::unique_ptr<char16_t[]>* undoText, int32_t* threads);
    /// One worker of the adjacent pass (core/document/sort/adjacent_duplicates_impl.h).
    int32_t ThreadDeleteDuplicateAdjacentOnly(struct CThreadDataDD* data, struct CThreadUniqueDataAdj* slot);
    /// One hashing worker of the duplicate passes over EnumLinesForDuplicates: the key hash
    /// of each of its items (core/document/sort/hash_lines_worker.cpp). 0x8007001E for a
    /// line that cannot be read, 0x8007000E out of memory (both stop the other workers).
    int32_t ThreadDeleteDuplicate1(struct CThreadDataDD* data, CThreadUniqueDataDD<struct HASH_INFO256>* slot);
    /// OnSortColumn's duplicate request: range ends, the kept text, the driver, the line
    /// ends and the undo pair (old text 0x4000005, then 3 over the new range).
    ov::HRESULT OnSortDuplicates(const std::vector<CSortInfo>& criteria, CPointU& start, CPointU& end,
                                 int64_t* count, const char16_t* locale, const std::vector<CSel>* sels,
                                 std::vector<CSel>** outSels, const char16_t* separator, uint32_t combineOptions);
    struct CDuplicateSeams* m_pDuplicateSeams = nullptr;
    /// Applies a sort step forwards (inverse false) or backwards; 0 or 0x8007000E.
    ov::HRESULT ApplyLineOrder(const CLineOrderStep& step, bool inverse);
    void NoteOrderChanged(const CLineOrderStep& step, bool inverse);
    /// Records a sort step as one undo record (op 4 with the line-order flag).
    void SaveHistoryLineOrder(std::shared_ptr<const CLineOrderStep> step, bool replayInverse);
    /// What replaying a line-order record did.
    enum class ELineOrderReplay {
        Done,      ///< the lines moved; the opposite step is recorded
        NoMemory,  ///< memory ran out before anything moved: text, marks and lists as before
        Failed,    ///< the step is gone or does not fit the document
    };
    /// Replays a line-order record; records the opposite step before anything moves.
    ELineOrderReplay ReplayLineOrder(const CHistoryRecord& record);
    /// Repairs CR-only lines followed by an empty LF-only line after a reordering of
    /// [first, end); changes (may be null) receives every kind changed.
    void FixSplitCrLf(int64_t first, int64_t end, std::vector<CLineEndChange>* changes);
    /// Shuffles the records of [first, end) in place; 0 or 0x8007000E.
    ov::HRESULT SortDocRandom(int64_t first, int64_t end, void* context);
    /// The context every key sort and random order receive; null for the document core.
    virtual void* GetSortContext() { return nullptr; }
    std::shared_ptr<CLineOrderSteps> m_pLineOrders;
    CSortDocSeams* m_pSortSeams = nullptr;
    // ---- Pivot key ranks (core/document/sort/pivot_row_sort.cpp) ----
    /// Ranks rows[0, count): reads each record's key cell (column, at its line), orders the
    /// keys by the sort kind of flags on their unquoted texts when it has the sort bit (else
    /// input order) and writes each record's position into its m_nX. With heading, returns
    /// the mode's delimiter before every key cell as stored, in that order. status (may be null): 0, or
    /// 0x8007000E when memory ran out, or the status of a key line that could not be loaded
    /// (`LineUnreadStatus`; never taken as an empty cell): no rank written, empty text.
    std::u16string SortHashInfo(HASH_INFO256_YX* rows, long count, bool heading, int column, unsigned flags,
                                const char16_t* locale, ov::HRESULT* status = nullptr);
    // ---- Pivot table (core/document/csv/pivot.cpp, pivot_keys.cpp, pivot_aggregate.cpp) ----
    /// Replaces the document with its pivot table (one undo step); on any failure the
    /// document, its layout, its modified flag and its history stay as they were.
    ov::HRESULT PivotTable(struct CPivotData& data);
    /// Appends the heading lines and the body behind the document's lines (the caller
    /// removes them again on failure). colKeys is sorted by hash here.
    ov::HRESULT PivotTableSub(const struct CPivotData& data, int64_t first, int64_t end, const HASH_INFO256_YX* rows,
                              const HASH_INFO256_YX* rowKeys, int64_t rowKeyCount, const HASH_INFO256_YX* colRecords,
                              HASH_INFO256_YX* colKeys, int64_t colKeyCount, const std::u16string& heading,
                              uint64_t* counter);
    /// One record per line of [first, end): the hash of the column's cell as it stands and
    /// the line (X zero), sorted by hash with sort; threads is raised to the threads used.
    /// 0, or the pass's failure (0x80004004, 0x8007000E, 0x80004005) with out emptied.
    ov::HRESULT CollectKeyHashes(int32_t column, int64_t first, int64_t end, bool sort,
                                 std::vector<HASH_INFO256_YX>& out, int32_t* threads);
    /// The occurrence pass into output[0, end - first) (key column -1: whole lines).
    ov::HRESULT RunThreadSortDocOccurrence1YX(HASH_INFO256_YX* output, CDocProgress* progress, int32_t column,
                                              int64_t first, int64_t end, int32_t* threadsUsed);
    /// A worker of an occurrence pass (see `COccurrencePass`): the hashing pass of the
    /// pivot table's keys, or of the whole-string filter (filter_exact.cpp: the per-worker
    /// hook, then the hash worker of the record's key and case, in the worker's
    /// out-of-memory scope).
    template <class T>
    int32_t ThreadSortDocOccurrence1(typename COccurrencePass<T>::Data* data, typename COccurrencePass<T>::Slot* slot);
    /// The value pass's worker: every data line's value cell and output column.
    int32_t PivotReadValues(struct CPivotValueData* data, struct CPivotKeySlot* slot);
    /// Test seams: the result line (counted from the first heading line) whose store
    /// answers m_nPivotFaultStatus (-1: none); kind 1 makes it a line array that cannot
    /// grow instead; a lower line-length limit (0: 67,108,864); the occurrence pass's slots.
    int64_t m_nPivotFaultLine = -1;
    ov::HRESULT m_nPivotFaultStatus = 0;
    uint8_t m_nPivotFaultKind = 0;
    int64_t m_nPivotStored = 0;
    int64_t m_nPivotLineLimitForTest = 0;
    int32_t m_nPivotForceSlots = 0;
    int64_t m_nPivotMinLines = 0;
    /// Test seam: replaces the per-selection worker (null: SelArrayInsert2).
    int32_t (*m_pfnSelArrayWorker)(CDocCore* doc, CSelArrayInsertData* data, CSelArrayInsertUniqData* slot) = nullptr;
    /// Test seams of the run: a fixed worker count, the least lines per worker (and first
    /// block bound), and the line where a worker fails as out of memory (kind 1 the heap
    /// block of the new text, 2 a scratch buffer).
    int32_t m_nSelArraySlotsForTest = 0;
    int64_t m_nSelArrayMinLinesForTest = 0;
    int64_t m_nSelArrayFaultLineForTest = -1;
    uint8_t m_nSelArrayFaultKindForTest = 0;
    /// ChangesWithoutSpan's count, how deep edits of a span are nested now and whether the
    /// document was marked modified inside the innermost one running.
    uint64_t m_nChangesWithoutSpan = 0;
    int32_t m_nSpannedEditDepth = 0;
    /// Open lines moves (BeginLinesMove), the outermost's top line and the line count when it
    /// opened, and whether a replay opened one at a lines-moved mark.
    int32_t m_nLinesMoveDepth = 0;
    int64_t m_nLinesMoveTop = 0;
    int64_t m_nLinesBeforeMove = 0;
    bool m_bReplayedLinesMoveOpen = false;
    bool m_bMarkedInSpannedEdit = false;
    /// True when the cell ends under edit are those of the selections (line by line).
    bool CellEndArrayMatchesSelArray(const std::vector<CSel>& sels) const;
    /// The selection state of the active view (null when no view has one).
    virtual CViewSelState* GetActiveSelState() { return nullptr; }
    /// Called after an insertion at every selection.
    virtual void OnAfterEdit() {}
    /// Offers the lines [first, end) to the views for redrawing.
    virtual void NotifyViewsLineRange(int64_t first, int64_t end) { (void)first; (void)end; }
    /// Tells every view of an edit (update code 1).
    virtual void NotifyViewsEdit(const CDocUpdateInfo& info) { (void)info; }
    /// The same edit while the views are not told (m_bNotifyViews off): the other views
    /// still move their points with the text.
    virtual void FollowViewsQuietly(const CDocUpdateInfo& info) { (void)info; }
    /// The edits of a run of replaced texts, in the order made (IBasicDocView::FollowQuietEdits).
    virtual void FollowViewsThroughEdits(size_t count, CEditsRef edit)
    {
        (void)count;
        (void)edit;
    }
    /// Whether views other than the one acting follow the edits (a document shown in two
    /// panes): an edit that could rewrite lines without telling where then tells its spans.
    virtual bool HasViewsToFollow() const { return false; }
    /// How many times the text changed other than by an edit that told its span (a Replace
    /// All, a sort, a comment out, typing at several carets, an Undo of such a step): a view
    /// keeps its several selections over an edit made in another view only while this stays
    /// where it saw it last. Every marking of the document modified outside such an edit
    /// counts (at the worst the other view's several selections go where they could stay).
    uint64_t ChangesWithoutSpan() const { return m_nChangesWithoutSpan; }
    /// Counts a marking of the document modified for ChangesWithoutSpan.
    void NoteMarkedModified();
    /// Counts a change the caller knows tells no span (an Undo or a Redo: the runs of
    /// replaced texts it puts back tell none).
    void NoteChangeWithoutSpan()
    {
        if (!InLinesMove())
            ++m_nChangesWithoutSpan;
    }
    /// The scope of lines moved as one block (Move Line, its Undo and its Redo): the edits
    /// that put the lines' copy in and take the source out tell the views nothing while it is
    /// open, and its end tells them `EndLinesMove`'s record, the lines moved, instead (so the
    /// other views' points stay on their lines' text). Scopes nest; the outermost tells.
    /// `top` is the first line taking part (the moved block's or the line it passes, the
    /// smaller); the line count is taken as the scope opens. Inside the scope the line count
    /// never drops below that count (the copy goes in before the source goes), so an observer
    /// that repaints in between (redrawn lines, update code 0) reads no line past the end;
    /// the changes without a span are not counted inside it: its end counts its own.
    void BeginLinesMove(int64_t top);
    /// Ends the scope with the lines moved (`told`, a LinesMoved update). Telling the views
    /// never raises: memory running out there counts a change without a span.
    void EndLinesMove(const CDocUpdateInfo& told);
    /// Ends the scope of a move that stopped part-way: the views hear of the lines changed
    /// from its top line by the lines the count grew or shrank since it opened, without a
    /// span (counted as a change without one).
    void EndStoppedLinesMove();
    /// Whether a lines move is open: its edits tell the views nothing.
    bool InLinesMove() const { return m_nLinesMoveDepth > 0; }
    /// Records the mark of a lines move for its Undo: a replay of the step opens a lines move
    /// at the first such mark it meets and tells the lines [first, end) moved by `by` at the
    /// second (so the step holds two, one before its edits and one after).
    void SaveHistoryLinesMoved(int64_t first, int64_t end, int64_t by);
    /// Tells the other views that the lines of a sort step moved (applied backwards with
    /// `inverse`): their points go with their lines' text. Nothing without another view; when
    /// memory runs out for the table of places the change counts as one without a span.
    void TellLinesReordered(const CLineOrderStep& step, bool inverse);
    /// Replays such a mark (its opposite goes to the other list first).
    void ReplayLinesMovedMark(const CHistoryRecord& record);
    /// Ends a lines move a replay left open (a step stopped between its two marks): the
    /// views were told nothing of its edits, and the update at the replay's end limits them.
    void CloseReplayedLinesMove();
    /// The scope of an edit that tells the views its span: the markings of the document
    /// modified inside it (those of edits nested in it too) are that edit's. An edit nested in
    /// it decides its own markings as well.
    class CSpannedEditScope {
    public:
        explicit CSpannedEditScope(CDocCore& doc);
        ~CSpannedEditScope();
        CSpannedEditScope(const CSpannedEditScope&) = delete;
        CSpannedEditScope& operator=(const CSpannedEditScope&) = delete;
        /// The views were told the edit (`span`: with its span); an edit that ends untold, or
        /// told without its span, counts as a change without one.
        void Told(bool span) { m_bSpan = span; }
        /// The edit hands its whole change to edits nested in it (a line break typed as a key
        /// goes to the line break's own edit): they decide, and this one counts nothing.
        void HandedOn() { m_bHandedOn = true; }

    private:
        CDocCore& m_doc;
        bool m_bSpan = false;
        bool m_bHandedOn = false;
        bool m_bOuterMarked = false;
    };
    /// A filter is in force and the host limits edits under it.
    bool IsFilterLimited() const;
    /// Asks whether an edit that adds lines under a filter is refused (true refuses).
    virtual bool IsFilterLimitPrompt() { return false; }
    /// Some line may carry the found-line mark: set (release) by whatever marks lines,
    /// read (acquire) and stored 0 (release) by the clearing commands only after their
    /// clearing pass has finished.
    std::atomic<uint8_t> m_bFoundLines{0};
    /// The undo of the running replace was given up (a worker's undo list ran full or out
    /// of memory): set 0 -> 1 by any worker with a relaxed store, never cleared during the
    /// pass; the runner reads it after the workers and then merges no worker history.
    std::atomic<uint8_t> m_bDiscardUndo{0};
    // ---- end of the strings and hard line breaks block ------------------------------

    // ---- Document object record (basic_doc*.cpp) ------------------------------------
    /// The run of typed text not yet recorded as an undo step; typing opens and extends
    /// it, `CBasicDoc::FinishTypedText` records and closes it.
    struct CTypedRun {
        CPointU ptStart;
        CPointU ptEnd;
        uint32_t nRevision = 0;
        uint8_t byteFlags = 0;
        uint8_t bClosed = 1;
    };
    CTypedRun m_Typed;
    uint32_t m_nOpenCount = 0;
    /// Bit 0: the document is read-only.
    uint8_t m_bReadOnly = 0;
    // ---- Separated-values mode: detection, cell mode, number columns, line breaks held
    // ---- inside lines (csv/detect.cpp, csv/cell_mode.cpp, csv/align_numbers.cpp,
    // ---- csv/inline_nl.cpp) ---------------------------------------------------------
    /// Tries the modes the configuration's detection mask selects (all: every mode of the
    /// table) on the first lines and switches to the first that fits; true when the
    /// document has a mode (already or now). The wrap mode is the same on every way out.
    bool DetectCSV(bool all);
    /// The refusals of DetectCSV that read no text: whether a document without a mode may
    /// be given one (more than one line, not two with an empty last, and unless all a
    /// configuration whose detection mask selects a mode).
    bool MayDetectCSV(bool all) const;
    /// Sets the mode number; empties the separator positions unless keepSepPos; drops the
    /// cached line colours.
    virtual void ChangeCsvMode(uint8_t mode, bool keepSepPos = false);
    /// Turns cell mode on (detecting a mode first when the document has none; nothing
    /// happens when none fits) or off, and tells the views and the observer.
    void SetCsvCellMode(bool on);
    /// Drops the cached line colours and passes the hint to every view.
    void UpdateClearColor(uint32_t flags, void* param, bool all);
    /// Calls OnDocUpdate(flags, param) of every view (here: NotifyViews(flags)).
    virtual void UpdateAllViews(long flags, void* param, int64_t unused1 = 0, int64_t unused2 = 0)
    {
        (void)param, (void)unused1, (void)unused2;
        NotifyViews(uint32_t(flags));
    }
    virtual void BeforeUpdateViews(long flags, void* param, bool all) { (void)flags, (void)param, (void)all; }
    virtual bool CanShowCellMode() const { return true; }
    /// Marks the columns of lines 1 to 99 whose non-empty cells are all numbers as
    /// right-aligned (m_abColumnAlign); true when one was found.
    bool AlignNumbersRight();
    /// Splits every line at each run of CR and LF inside its text (check: only answers
    /// 0xA0000048 when there is one, changing nothing). 0, 0x80004005 for code page 65540,
    /// 0x80004004 while the file is being read, or the failure of a zone (a line that could not be read, out of memory), in which
    /// case nothing is applied. Recorded as one undo step when the undo list holds steps.
    ov::HRESULT RemoveInlineNL(bool check);
    /// One zone of RemoveInlineNL over lines [first, end): check answers 0xA0000048 at the
    /// first line holding a break; otherwise one record per run is appended to list under
    /// lock, its text (the run) from heap (made before zones run at once). inView: the
    /// zone's source-file lines lie in the current mapped view. 0, 0x80004001 for code page 65540, 0x8007000E without memory,
    /// or the status of a line that could not be read.
    ov::HRESULT AsyncRemoveInlineNLZone(int64_t first, int64_t end, std::vector<CReplaceInfo>* list,
                                        CMyHeap<char16_t, 4u, 16ul>* heap, std::mutex* lock, bool check, bool inView);
    /// Lines per zone below which RemoveInlineNL stays on one zone (tests lower it).
    int64_t m_nInlineNLZoneLines = 10000;
    // Stand-in declarations until Markdown editing lands (pending/markdown_edit.cpp)
    void DeleteCharMarkdown(CPointU& pos, CStrLine* rec);
    void BackSpaceMarkdown(CPointU& pos, CStrLine* rec);
    /// Deletes [pos, end) keeping the Markdown markup pairs consistent; pos moves to where
    /// the text went. A negative status on failure.
    ov::HRESULT DeleteStringLogicalCheckMarkdown(CPointU& pos, CPointU end);
    // ---- end of the document object record ------------------------------------------

    // ---- Separated-values cells and columns, flagged-line compaction and the per-line
    // ---- selection conversion (cells/, edit/sel_change.cpp) ------------------------
    // Cells of the document (cells/doc_core_cells.cpp).
    /// The start of a cell (x the column, y the line; a line past the end is the last
    /// line, a negative column position 0); outEnd (may be null) receives its end.
    CPointU CellToLogical(CPointU cell, int32_t* outEnd);
    /// The column holding pos; with atEnd a position 1 to the line length first moves one
    /// unit left, so that a cell's end counts for that cell.
    int32_t LogicalToCell(CPointU pos, bool pastEnd, bool atEnd);
    /// A cell's text into buf with a NUL (kind 1: as stored, quotes and escapes kept; any
    /// other kind: unquoted in quote modes, unescaped in escape modes); its length. 0 and an
    /// empty text without a mode or for a line outside.
    int32_t GetCellText(CPointU cell, uint32_t kind, CLineBuf& buf);
    std::u16string GetCellTextString(CPointU cell, uint32_t kind, int32_t* outResult = nullptr);
    bool IsCellExist(CPointU cell);
    bool IsCellEmpty(CPointU cell);
    /// (last column, bottom line): an empty last line of several does not count.
    CPointU GetBottomCell() const;
    // ---- Flash fill (csv/flash_fill.cpp) ----
    /// The four column-to-column operations of flash fill. Each fills a request from its
    /// arguments and answers what FlashFillSub answers. Copy: the whole source cell, with a
    /// case change (0 none, 1 lower, 2 upper, 3 capitalize). Extract: units [start, start +
    /// length) of the source text (length -1: to its end). Mark: the text between the start
    /// and end marks found by their modes (0 none, 1 after the first, 2 after the last, 3 at
    /// the first, 4 at the last). Join: each column's text after its literal text, then the
    /// tail. quote: every value is quoted (escaped in an escape mode). oldText and oldLength:
    /// the caller's copy of the filled lines, as FlashFillSub takes it.
    ov::HRESULT CopyColumnToColumn(int32_t srcColumn, int32_t dstColumn, uint8_t caseKind, bool quote,
                                   int64_t firstExample, int64_t lastExample, int64_t firstFill, int64_t lastFill,
                                   int32_t* threads, const char16_t* oldText = nullptr, int64_t oldLength = 0);
    ov::HRESULT ExtractColumnToColumn(int32_t srcColumn, int32_t dstColumn, int32_t start, int32_t length,
                                      uint8_t caseKind, bool quote, int64_t firstExample, int64_t lastExample,
                                      int64_t firstFill, int64_t lastFill, int32_t* threads,
                                      const char16_t* oldText = nullptr, int64_t oldLength = 0);
    ov::HRESULT ExtractColumnToColumnMark(int32_t srcColumn, int32_t dstColumn, char16_t startMark, uint8_t startMode,
                                          char16_t endMark, uint8_t endMode, uint8_t caseKind, bool quote,
                                          int64_t firstExample, int64_t lastExample, int64_t firstFill,
                                          int64_t lastFill, int32_t* threads, const char16_t* oldText = nullptr,
                                          int64_t oldLength = 0);
    ov::HRESULT JoinColumnsToColumn(const std::vector<int32_t>& columns, const std::vector<uint8_t>& cases,
                                    const std::vector<std::u16string>& texts, const char16_t* tail, int32_t dstColumn,
                                    bool quote, int64_t firstExample, int64_t lastExample, int64_t firstFill,
                                    int64_t lastFill, int32_t* threads, const char16_t* oldText = nullptr,
                                    int64_t oldLength = 0);
    /// Runs a rule: the example pass over lines [firstExample, lastExample] on one worker,
    /// then, when some example row was compared and none differed, the filling pass over the
    /// lines after lastExample through lastFill on the worker pool, inside the whole-range
    /// rewrite frame (one undo step; a failure or cancel leaves text, modified flag and
    /// history as before). Progress over lastFill - firstFill lines; threads (may be null)
    /// is raised to the workers used. 4 lines written; 0 the rule was rejected or took no
    /// line; 0x8000FFFF without a mode or separator; 0x80070057 for a bad rule or line;
    /// 0x80004001 for a file-backed document in code page 65540; 0x80004004 while reading or
    /// cancelled; 0xA0000013 a value the cell cannot hold; 0xA0000035 a line made longer than
    /// the longest line; else a worker's failure
    /// (0x8007000E, a store's failure, 0x80004005 an unreadable line or a failed flush).
    /// oldText (may be null): the caller's copy of the filled lines lastExample + 1 ..
    /// lastFill as GetRangeText gives it; the caller then records the undo step itself (a
    /// failure still puts this text back), and a copy that is not the range's is refused
    /// with 0x80070057 before anything changes.
    ov::HRESULT FlashFillSub(struct CFlashFillData& data, int64_t firstExample, int64_t lastExample,
                             int64_t firstFill, int64_t lastFill, int32_t* threads, const char16_t* oldText = nullptr,
                             int64_t oldLength = 0);
    /// The per-worker body of flash fill: the worker of the storage, pass and rule kind
    /// inside an out-of-memory scope (0x8007000E on the escape); staged texts are flushed on
    /// every way out of a filling worker and a failed flush fails it.
    int32_t FlashFill_ExtractColumn1(struct CFlashFillData* data, struct CFlashFillUniqData* slot);
    /// Test seams: the fault injected into the filling pass at m_nColumnFaultLine
    /// (EFlashFillFault; 0 none), and passes cut into pieces of this many lines (0: the
    /// mapped-view walk alone).
    uint8_t m_nFlashFillFaultForTest = 0;
    int64_t m_nFlashFillPieceLinesForTest = 0;
    // Column entries (csv/column_entries.cpp, csv/insert_column.cpp).
    /// Writes text into the cells of columns column..lastColumn (-1: column only) of lines
    /// [line, line + lines) (0 lines: to the end of the narrowed range), or with flag 0x10
    /// inserts a column there (column -1 or past the last: after the last). The low two
    /// bits choose quoting of the one cell value; separator (null or empty: none) splits
    /// the text into one piece per line (0x20: more pieces than lines are accepted; without
    /// it they are refused with 0xA0000014 before anything changes); 0x80 leaves lines the
    /// filter hides unchanged. outThreads (may be null) is raised to the workers used;
    /// typed (may be null) gets the typed cells' new positions. With undo the old text is
    /// kept and two undo steps recorded after success; a failure part-way puts the old text
    /// back (or marks the changed lines when it was too long to keep). An inserted column's
    /// layout entry is added only after the insert succeeded. 0, 1 when no line is in the
    /// range, 0x80004005 without a mode or separator, 0x80070057 for a negative count, a
    /// column that does not exist or a first line above the narrowed range, or the status
    /// of the range text or of the column loops.
    ov::HRESULT SetColumn(int32_t column, int64_t line, int64_t lines, const char16_t* text, const char16_t* end,
                          const char16_t* separator, uint32_t flags, int64_t* outThreads, bool undo, int32_t lastColumn,
                          struct CTypedCells* typed);
    /// The cells of one column of lines [first, first + count) (count 0 or less: to the
    /// end; never past the last line; an empty last line left out) joined by separator,
    /// read in parts on the worker pool. The units the text needs with its NUL, as int64
    /// (a column of a huge document may need more than 2^31); buffer (capacity units, may
    /// be null) gets the text, cut to capacity - 1 units and always NUL-terminated; with
    /// handle the buffer is allocated through the host. An empty range needs 1. Negative:
    /// 0x80004005 without a mode, 0x80070057 for a column that does not exist, 0x8007000E
    /// when the handle cannot be had, or the failure of a part.
    int64_t GetColumn(int32_t column, int64_t first, int64_t count, char16_t* buffer, uint64_t capacity,
                      const char16_t* separator, uint32_t flags, void** handle);
    /// Test seam: reads a part in place of GetColumnLoop (null: GetColumnLoop).
    int32_t (*m_pfnGetColumnPartForTest)(CDocCore* doc, struct CGetColumnUD* part, int32_t column, uint32_t flags,
                                         const char16_t* separator) = nullptr;
    /// Inserts an empty cell at column into every line of [first, end) on the worker pool
    /// (one worker with a temporary line file); a line without that column is padded with
    /// empty cells first. No undo of its own. threads (may be null) is raised to the
    /// workers used, rewritten (may be null) raised by the lines rewritten. 1 for an
    /// empty range, 0x80004005 without a mode, 0x80004001 for a file-backed document in the
    /// hexadecimal view, 0xA0000035 for a line that would pass 2^31 - 1 units, 0x80004005
    /// for a line whose text cannot be read, 0x8007000E, or the store's failure.
    ov::HRESULT InsertColumnLoop1(int32_t column, int64_t first, int64_t end, int32_t* threads,
                                  int64_t* rewritten = nullptr);
    /// The per-worker entry of the insertion.
    int32_t InsertColumnLoop2(CInsertColumnData* data, CInsertColumnUniqData* slot);
    /// Reads column `column` of the part's lines into its text, each cell followed by the
    /// separator (flags: the cell form in the low two bits, 0x10 no check for the
    /// separator). Reserves the part's text (32 units a line, 6 above 1,000,000 lines)
    /// and runs the worker of the document's storage kind inside an out-of-memory scope
    /// (0x8007000E on the escape); see csv/get_column.h for the statuses.
    int32_t GetColumnLoop(struct CGetColumnUD* part, int32_t column, uint32_t flags, const char16_t* separator);
    /// Column setting over lines [first, end) (csv/set_column_loops.cpp): runs the driver
    /// once per mapped-view piece with SetColumnLoop2 as the per-worker body. text..textEnd
    /// (a null end: to the NUL; the text is cut at its first NUL) holds one piece per line
    /// joined by lineDelimiter when that is a non-empty string; else cellText (already
    /// quoted, NUL-terminated) goes into every line. flags: the quote mode of pieces (low
    /// two bits), 0x10 insert, 0x20 no piece-count check, 0x80 leave hidden lines alone.
    /// lastColumn > column writes cellText into every existing cell of the block. threads
    /// (may be null) is raised to the workers used; typed (may be null) receives the new
    /// cells of a one-column set. 0 a line changed (always for an insert), 1 none;
    /// 0x80004005 without a mode or separator; 0x80070057 for per-line texts with 0x80 or
    /// always-quoting without a quote character; 0xA0000014 more pieces than lines;
    /// 0xA0000013 a text an escape mode cannot hold (ending in a backslash), before any
    /// change; on a failure part-way (0x8007000E, 0xA0000035 a line beyond 2^31 - 1 units,
    /// a store's failure, 0x80004005 an unreadable line) each line holds its old or its
    /// new text and failedLine (may be null) receives the first line not written.
    /// changedLines (may be null) receives the lines stored, after a failure too.
    int32_t SetColumnLoop1(int32_t column, int64_t first, int64_t end, const char16_t* text,
                           const char16_t* textEnd, const char16_t* lineDelimiter, uint32_t flags,
                           const char16_t* cellText, int32_t* threads, int32_t lastColumn,
                           struct CTypedCells* typed, int64_t* failedLine = nullptr,
                           int64_t* changedLines = nullptr, int64_t cellTextLen = -1);
    /// The per-worker body of column setting: the worker of the document's storage inside
    /// an out-of-memory scope (0x8007000E on the escape); queued texts are flushed on every
    /// way out.
    int32_t SetColumnLoop2(struct CSetColumnData* data, struct CSetColumnUniqData* slot);
    /// Marks lines [first, last) modified (last -1: to the end), in parallel for large
    /// ranges: held and changed set, layout mark and source-file bit cleared, stored byte
    /// length 0, the text block's character flags reset. For lines whose text is in memory.
    template <bool TValue>
    void SetStrLineModifiedFlag(int64_t first, int64_t last);
    // ---- Auto fill of a column (csv/auto_fill.cpp) ----
    /// Fills column `column` of lines [first, end) on the worker pool: kind 1 a series
    /// (prefix, the number start + k x step with at least `digits` digits, suffix), kind 0
    /// the values in turn (value k mod n); k counts the lines from first, only the shown
    /// ones while the filter is in force (hidden lines keep their text). A short line gets
    /// the separators that bring it to the column first. Values are written as given. With
    /// oldText (the range's text as GetRangeText gives it, u"" for none; kept by the caller,
    /// who records the undo step) a failure puts that text back; without it the fill takes
    /// the old text itself and records the undo step after success. Either way a failed or
    /// cancelled fill leaves the text, the modified flag and the history as before. Where
    /// no old text is kept (too large to undo, or oldText is CRangeRewrite's enclosing-frame
    /// text with oldLength AutoFillFrameKeepsNoText) the lines are first read once to find
    /// a refusal before any line changes. threads
    /// (may be null) is raised to the workers used. 0 lines changed (document modified), 1
    /// none; 0x8000FFFF without a mode or for a kind other than 0 and 1; 0x80004005 for a
    /// read-only document or a mode without separator; 0x80004004 while reading or
    /// cancelled; 0x80004001 for a file-backed document in code page 65540; 0x80070057 for
    /// a bad range or column, an empty list, a series leaving the 64-bit range, or an
    /// oldText that is not the range's; 0xA0000013 for a value holding CR or LF (in escape
    /// modes ending in a backslash), or a short line taking the filler in; 0xA0000035 for a filler or line
    /// beyond 2^31 - 1 units; else a worker's failure (0x8007000E, a store's failure,
    /// 0x80004005 an unreadable line or a failed flush).
    ov::HRESULT AutoFill_SetColumn(int32_t kind, int32_t column, int64_t first, int64_t end,
                                   const std::vector<std::u16string>* values, const std::u16string& prefix,
                                   const std::u16string& suffix, int64_t start, int64_t step, int32_t digits,
                                   int32_t* threads, const char16_t* oldText = nullptr, int64_t oldLength = 0);
    /// The per-worker body of auto fill: the dispatcher of the document's storage and the
    /// request's mode inside an out-of-memory scope (0x8007000E on the escape); staged texts
    /// are flushed on every way out and a failed flush fails the worker.
    int32_t AutoFill_SetColumn1(struct CAutoFillData* data, struct CAutoFillUniqData* slot);
    /// Test seam: the fault the fill injects at m_nColumnFaultLine (EAutoFillFault; 0 none).
    uint8_t m_nAutoFillFaultForTest = 0;
    /// Arena blocks the latest fill took for lines that grew.
    int64_t m_nAutoFillArenaBlocks = 0;
    /// The cell commands over the whole document (its narrowed range): Add Quotes (3966),
    /// Remove Unnecessary Quotes (3902), Remove Embedded Line Breaks (3922) and Duplicate
    /// Columns (3998, positions {first, last}), one undo step inside the whole-range
    /// rewrite frame; a failure leaves text and layout as before (with 0x2 too, which clears
    /// the history instead of recording); bit 31 the caller raised the undo-group mark. 0 when lines
    /// changed, 1 when none did, 0x80004005 for a read-only or reading document,
    /// 0x80070057 without a mode or with bad positions, else the workers' failure.
    ov::HRESULT RunCellCommand(uint16_t command, const int32_t* positions, int32_t count, uint32_t flags,
                               int32_t* threads);
    /// The per-worker entry of the cell commands.
    int32_t CellCommandLoop2(CCellCommandData* data, CCellCommandUniqData* slot);
    /// The commands of the pane: the run, its elapsed time, a failure shown through the
    /// prompt and then returned.
    ov::HRESULT OnAddQuotes(uint32_t flags);
    ov::HRESULT OnRemoveUnnecessaryQuotes(uint32_t flags);
    ov::HRESULT OnRemoveEmbeddedNL(uint32_t flags);
    /// Copies of columns first..last after column last in every line, each copy as wide
    /// in the layout as its column.
    ov::HRESULT DuplicateColumns(int32_t first, int32_t last, uint32_t flags, int32_t* threads);
    // Format conversion (csv/convert.cpp, convert_to_mode.cpp, convert_fixed.cpp).
    /// Rewrites the narrowed range (an empty last line left out) from the current mode, or
    /// from fixed-width columns ending at positions[0, count), into mode `target`, or into
    /// fixed-width text padded to the separator positions (target 0), and switches to the
    /// target mode keeping the positions; one undo step. Flags: ovCsvHalfWidth,
    /// ovCsvDiscardUndo, ovCsvTruncateUnfit, ovCsvPromptInvalid, bit 31 the caller raised
    /// the new-undo-group mark. Commands 3902, 3922, 3966, 3998 run RunCellCommand. A
    /// failure leaves text, layout, mode and history as before (without the old text for
    /// undo: the changed lines marked modified), and a rejected cell goes to
    /// ReportInvalidCell. 0x80004005 for a read-only, reading or vetoed document and into
    /// fixed width without positions, 0x80070057 for a missing mode or bad positions,
    /// 0xA0000048 into fixed width while lines hold line breaks, 0xA0000013, 0xA0000044,
    /// 0xA0000047 and 0xA0000035 for cells and lines the target cannot hold.
    /// With caretBefore (a conversion; kept without ovCsvDiscardUndo) the step opens after
    /// the check pass with that caret and those selections (a caret over cells has the
    /// view turn cell selection mode on again when Undo gives a separated-values mode back).
    ov::HRESULT ConvertCsv(int32_t target, int32_t count, const int32_t* positions, uint32_t flags, uint16_t command,
                           int32_t* threads, const CCaretBefore* caretBefore = nullptr);
    /// The per-worker entry of the conversion: the dispatcher of the storage and pass.
    int32_t ThreadConvertCsv1(struct CConvertCsvData* data, struct CConvertCsvUniqData* slot);
    /// Told the cell (first unit within its line, line) a failed conversion stopped at.
    virtual void ReportInvalidCell(int32_t column, int64_t line) { (void)column, (void)line; }

    // ---- Combining and splitting columns (csv/combine_columns.cpp, csv/split_column.cpp) ----
    /// Replaces cells firstColumn..lastColumn of every line (less an empty last line) by
    /// one cell: kind 2 the cells joined by insert (sortFlags: 0x200 no empty cells,
    /// 0x4000000 sorted by the sort kind of the word, 0x8000000 no repeats; locale for the
    /// sort), kind 3 the first cell that is not empty. One undo step in the whole-range
    /// rewrite frame; a failure leaves text and layout as before. 0 when lines changed, 1
    /// when none did, 0x80070057 for firstColumn < 0 or lastColumn < firstColumn,
    /// 0x80004005 without a mode, for a read-only document or the hexadecimal view,
    /// 0xA0000013 for a combined cell the mode cannot hold, else the workers' failure.
    ov::HRESULT CombineColumns(int32_t firstColumn, int32_t lastColumn, uint32_t kind, const char16_t* insert,
                               uint32_t sortFlags, const char16_t* locale);
    /// The per-worker entry of the combine.
    int32_t ThreadCombineCols(struct CCombineColData* data, struct CCombineColUniqData* slot);
    /// Splits the cells of columns (any order; repeats go) of the narrowed range at
    /// separator: kind 4 into new columns after each (*added the columns added), 5 into new
    /// lines, 6 sorted (0x4000000) or without repeats (0x8000000) and joined back in place.
    /// limit: most parts per cell (0 none); flags 0x100 the last part keeps the rest, the
    /// other bits the sort's; locale at most 84 units (null: the current one). One undo
    /// step; a failure or cancel leaves the document, its layout and history as before.
    /// 0; 1 with nothing to do; 0x80070057 for bad arguments; 0x80004005 without a mode,
    /// for a read-only document, for a line that lacks a column (kind 5) or cannot be read;
    /// 0x80004004 cancelled; 0x8007000E out of memory; 0xA0000035 a line too long.
    ov::HRESULT SplitColumn(const int32_t* columns, int32_t count, uint32_t kind, const char16_t* separator,
                            int32_t limit, int32_t* added, uint32_t flags, const char16_t* locale);
    /// The kinds of the split over the request's lines, on the calling thread, for the
    /// document's storage. stored: lines stored; into lines: the lines added, whether any
    /// line changed, and whether a failed replacement kept what it applied.
    ov::HRESULT SplitColumnToColumns(const CSV& mode, struct CSplitColumnRequest& request, int64_t& stored);
    ov::HRESULT SplitColumnIntoLines(const CSV& mode, struct CSplitColumnRequest& request, int64_t& added,
                                     bool& changed, bool& keptPart);
    ov::HRESULT SplitColumnSortCells(const CSV& mode, const struct CSplitColumnRequest& request, int64_t& stored);
    /// Test seam of combine and split: what fails at m_nColumnFaultLine. 0 its store (with
    /// m_nColumnFaultStatus; 0x8007000E raises the out-of-memory escape), 1 the read of its
    /// text, 2 the block of its new text (0x8007000E without the escape).
    uint8_t m_nColumnFaultKind = 0;
    const char16_t* GetDelimiter() const;
    char16_t GetEscape() const;
    /// The range of every cell of text (kind 2: over the separator that follows); the
    /// cell count, 0 without a mode. Cells under edit keep their recorded ends.
    int32_t GetColumnPosArray(const char16_t* text, int32_t len, int64_t line, uint32_t kind,
                              std::vector<std::pair<int32_t, int32_t>>& out) const;
    /// The line rebuilt with every cell's text read as CsvGetCellText kind 0 does (the raw
    /// text where a conversion does not apply or would drop text), cells joined by the
    /// separator, into buf (NUL-terminated), and each cell's {begin, end} in the rebuilt
    /// text appended to positions (kind 2: every cell but the last over its separator).
    /// The cell count; 0 without a mode. Cells under edit keep their recorded ends.
    /// Reads the cell-end array without a lock; raises out of memory through buf.
    int32_t GetColumnPosArrayUnquote(const char16_t* text, int32_t len, int64_t line, uint32_t kind,
                                     std::vector<CBeginEnd>& positions, CLineBuf& buf) const;
    /// The recorded end of a cell within the cell-end entries [first, last); -1.
    int32_t GetCellPosRight(CPointU cell, const CCellPos* first, const CCellPos* last) const;
    /// The column of the cell under edit holding pos, with its start and end; -1.
    int32_t FindEditCell(CPointU pos, int32_t* start, int32_t* end) const;
    /// Confines a caret (or a selection's three points) to the cell under edit at pos.
    void LimitCaretCsvCell(CPointU pos, CPointU& caret) const;
    void LimitCaretCsvCell(CPointU pos, CSel& sel) const;
    void ResizeSepPos(int32_t column);
    void ClearSepPosArray(bool all);
    int32_t ValidateSepPos() const { return 1; }
    /// 1 when the lines fit mode number mode, else 0; the document's mode is kept.
    int32_t DetectSep(uint8_t mode);
    /// Re-lays the separator positions of lines [first, last) (last -1: to the end); with
    /// flag records over several lines are joined into one line. Each line is read by
    /// itself (a typed line: no walk over the lines around it).
    int32_t CheckSepCount(int64_t first, int64_t last, CPointU* outPos, bool flag, bool flag2);
    /// CheckSepCount(first, last, outPos, false, false) for a command that checks a range
    /// once (a cut, a paste of several lines): in a mode whose quoted cells may hold line
    /// breaks the counts are the rows', a record over several lines read whole, its lines
    /// kept apart, the range grown to the records that cut its two edges.
    int32_t CheckSepCountOfRows(int64_t first, int64_t last, CPointU* outPos);
    /// Re-lays the columns after an edit (host.adjustColumnAuto), line by line.
    void AdjustColumnAuto();
    /// AdjustColumnAuto over every row, a record over several lines read whole, for a
    /// command whose own step fits the layout to the rows it leaves (a whole-row cut).
    void AdjustColumnsOfRows();
    /// Internal to the document: the layout's option that reads records running over
    /// several lines whole (with the multi-line option 0x8) without joining their lines into
    /// one line, so that the counts and widths are the rows'. Never part of the options a
    /// script or a caller outside the document passes to the validation.
    static constexpr uint32_t LayoutRowsKeepLines = 0x200;
    /// The block of cells first..last (x the column, y the line) as a multi-selection with
    /// one selection per existing cell, and the cell-end array entry by entry on the same
    /// cells: greater line first, within a line greater column first. kind 1 puts the caret
    /// at every cell's end, other kinds select every cell; cellFrom/cellTo (not -1) are
    /// offsets in each cell, clamped to it. Built on the worker pool piece by piece of the
    /// mapped views. 0x80004004 while reading or when the parallel-start hook refuses,
    /// 0x8007000E without memory, 0x80004005 when a line's text could not be read; on a
    /// failure both arrays are left empty.
    ov::HRESULT SetSelArrayCsv1(std::vector<CSel>& sels, CPointU first, CPointU last, uint32_t kind, int64_t cellFrom,
                                int64_t cellTo);
    /// The builder of one worker range (core/document/csv/sel_array_csv.cpp): picks the
    /// instance for the storage, edit kind, filter, mapped view, cell kind and separator
    /// length inside an out-of-memory scope. 0, 0x8007000E, or 0x80004005 for a line that
    /// could not be read.
    int32_t SetSelArrayCsv2(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    int32_t SetSelArrayCsv2W(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    int32_t SetSelArrayCsv2A(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    int32_t SetSelArrayCsv2MemCaret(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    int32_t SetSelArrayCsv2MemCaretAll(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    int32_t SetSelArrayCsv2MemCell(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    int32_t SetSelArrayCsv2MemCellAll(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    template <int TStorage, bool TCaret, bool TFilter, bool TMapView>
    int32_t SetSelArrayCsv2Mode(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    template <int TStorage, bool TCaret, bool TFilter, bool TMapView, int TCellKind, bool TOneUnit>
    int32_t SetSelArrayCsv2Cells(const CSetSelArrayData* data, CSetSelArrayUniqData* slot);
    /// Test seams of the block selection (null: none).
    CSetSelArraySeams* m_pSetSelArraySeams = nullptr;
    /// The cells firstColumn..lastColumn of lines [firstLine, endLine) as one selection per
    /// cell appended to out, bottom line and right cell first (lines a filter hides are left
    /// out). TWorker reads file-backed lines through a read context of its own, so several
    /// workers may fill at once. 0, or 0x8007000E when memory ran out (out then holds the
    /// entries made so far).
    template <bool TWorker>
    ov::HRESULT SelectCellRangeLoop(std::vector<CSel>* out, int64_t firstLine, int64_t endLine, int32_t firstColumn,
                                    int32_t lastColumn);
    /// The positions of a line a box selection from display column left to right covers
    /// (virtualSpace: columns past the line's end count); nothing stored for a line outside.
    void GetSelBoxSub(int64_t line, int32_t left, int32_t right, int32_t* outStart, int32_t* outEnd,
                      bool virtualSpace);
    /// GetSelBoxSub on the record of a line the caller checked (inside the document, held
    /// in memory): takes no lock and loads nothing, so pool workers may call it while the
    /// editing thread holds the lines lock and the line store does not change.
    void GetSelBoxSubOfRecord(CStrLine& rec, int64_t line, int32_t left, int32_t right, int32_t* outStart,
                              int32_t* outEnd, bool virtualSpace);
    /// 0 UTF-16 file lines, 2 hexadecimal view, 4 byte-encoding file lines, 5 in memory.
    int32_t GetStorageKind() const;
    int64_t GetColAdjustedMinMTCount(int64_t wanted) const;
    /// The length of the last line (not one still being read); line receives its index.
    int32_t GetLastStrLine(int64_t* line);
    /// The separator layout of a line range: lays out m_anSepPos over [first, last) (last
    /// -1: to the end) by the validation flags (options) and returns the layout's result
    /// bits (bit 3 or 4: lines that do not fit; 0x20 without a separated-values layout).
    /// Here the messages are dropped; the document object keeps them.
    virtual int32_t ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options);
    virtual int32_t AdjustSepPos(int32_t column, int64_t first, int64_t last, uint32_t code, CPointU* outPos,
                                 uint32_t options);

    // ---- Separator layout and validation (csv/sep_pos.cpp, csv/validate_run.cpp,
    // csv/validate_lines.cpp) ----
    /// Checks the lines [first, end) against the first record's separator count, measures
    /// the cells of [widthFirst, widthEnd) with flag 0x01, joins records that run over
    /// lines (multiLine) and lays out m_anSepPos; messages (may be null) receive the
    /// validation messages. Flags: 0x01 measure, 0x02 leave the messages unsorted and
    /// uncut, 0x04 measure only the lines a filter shows, 0x40 never shrink the array, 0x80
    /// detection run. Result bits as SepResult; without a progress object only the largest
    /// count is stored.
    uint32_t AdjustSepPos2(int64_t first, int64_t end, int64_t widthFirst, int64_t widthEnd, bool multiLine,
                           uint32_t flags, int32_t column, CDocProgress* progress,
                           std::vector<CDocValidatorMsg>* messages);
    /// The lines of one range laid out as the document object's commands do: the range
    /// clamped, the positions reset by the flags, messages into list (null: dropped), the
    /// caret kept by its distance in characters from the range's start. Result bits.
    int32_t LayoutLineRange(int32_t column, int64_t first, int64_t last, CPointU* caret, uint32_t options,
                            std::vector<CDocValidatorMsg>* list);
    /// Lines a layout covers: the logical lines without an empty last line (of two or more).
    int64_t LayoutLineCount() const;
    /// Whether the document has a separated-values layout: a valid mode, or Markdown data
    /// with a table.
    bool HasSepLayout() const;
    /// Right edge of column j without growing the array.
    int32_t GetSepPosDontAdd(int32_t column) const;
    /// Resets every edge (column -1) or one column to the default width.
    void ShrinkSepPos(int32_t column);
    /// Adds (how 1), removes (how 0) or toggles (other) the edge at a display column.
    void AddRemoveSepPos(int32_t pos, uint8_t how);
    /// Grows the growable width table of the character metrics to n + 16 entries.
    void ReallocNumWidth(int32_t n);
    /// The default column width as the layout uses it (2 to 10,000).
    int32_t LayoutDefaultSepWidth() const;
    /// A Markdown table's laid-out column positions; true when the owner of the Markdown
    /// data stored them (they changed).
    virtual bool SetMarkdownCellPos(const CMarkdownRange& range, const std::vector<int32_t>& pos)
    {
        (void)range, (void)pos;
        return false;
    }
    /// Runs the check of [first, end) piece by piece (op SepOp*); reached receives the
    /// first line not checked (past end when a record ran over it).
    uint32_t AdjustSepPosMapViews(int64_t first, int64_t end, CDocProgress* progress, const char16_t* delimiter,
                                  uint32_t delimiterLength, int32_t linesCell, std::vector<CSepJoin>* joins,
                                  int32_t expectedCount, int32_t& maxCount, int64_t lineBound, std::vector<int>* widths,
                                  std::vector<CDocValidatorMsg>* messages, char16_t quote, int32_t column,
                                  bool multiLine, uint8_t op, int64_t* reached);
    /// One piece: the single-threaded pass from the piece's first line (threads join here
    /// later). pieceEnd comes back as the first line not checked.
    uint32_t AdjustSepPosChunk(int64_t pieceFirst, int64_t& pieceEnd, CDocProgress* progress,
                               const char16_t* delimiter, uint32_t delimiterLength, int32_t linesCell,
                               std::vector<CSepJoin>* joins, int32_t expectedCount, int32_t& maxCount,
                               int64_t lineBound, std::vector<int>* widths, std::vector<CDocValidatorMsg>* messages,
                               char16_t quote, int32_t column, bool mappedView, bool multiLine, uint8_t op);
    /// The single-threaded workers by storage (lines in memory, wide-encoding lines,
    /// byte-encoding lines).
    uint32_t AdjustSepPosLinesMem(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                  CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell);
    uint32_t AdjustSepPosLinesW(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell);
    uint32_t AdjustSepPosLinesA(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell);
    /// The entry of one layout worker of the threaded pass (csv/sep_layout_workers.cpp):
    /// the per-worker hook, the out-of-memory escape (0x10000000, and the run's stop set)
    /// and the worker of the document's line storage.
    uint32_t ThreadAdjustSepPos_LoopSub(CThreadAdjustSepPosData* run, CThreadAdjustSepPosUniqueData* slot);
    /// The threaded pass over [run.m_nFirstLine, run.m_nThreadEnd) (csv/validate_run.cpp):
    /// restart receives the first line no thread accepted and rejected the first line a
    /// thread found not to fit (-1: none); the pass's result bits.
    uint32_t AdjustSepPosThreads(CThreadAdjustSepPosData& run, CDocProgress* progress, std::vector<int>* widths,
                                 int32_t& maxCount, int64_t& restart, int64_t& rejected);
    /// After a threaded pass: checks on the threads again the lines [restart, rejected)
    /// that stopped workers left unchecked, moving restart (and rejected, when a line there
    /// does not fit) towards the first line that does not fit. 0x4 when cancelled.
    uint32_t RecheckBeforeRejected(CThreadAdjustSepPosData& run, int64_t from, CDocProgress* progress,
                                   std::vector<int>* widths, int32_t& maxCount, int64_t& restart, int64_t& rejected);
    /// The single-threaded worker of the document's line storage.
    uint32_t AdjustSepPosLinesOf(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                 CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell);
    /// The multi-line pass over [from, end) in slices on the worker pool (csv/validate_run.cpp),
    /// with the answer of the single-threaded pass from from: every slice starts as if a
    /// record began at its first line, and a serial stitch takes a slice's results only from
    /// the line where the record before it really ended (the lines between a wrong start and
    /// the point where the two readings meet are checked again on one thread). like gives
    /// the run's settings; reached receives the first line not checked. False in ran when
    /// the pass did not run (too few lines, out of memory in a slice): the caller runs the
    /// single-threaded pass, and nothing was written. Stopped (nothing written) when stopped.
    uint32_t AdjustSepPosSlices(const CThreadAdjustSepPosData& like, int64_t from, int64_t end, CDocProgress* progress,
                                std::vector<CSepJoin>* joins, int32_t linesCell, int32_t& maxCount,
                                std::vector<int>* widths, std::vector<CDocValidatorMsg>* messages, int64_t& reached,
                                bool& ran);
    /// Largest separator count of the latest check.
    int32_t m_nMaxSepCount = 0;
    /// Set to stop the layout workers (cleared when a layout starts).
    std::atomic<uint8_t> m_bLayoutStop{0};
    /// Lines of a piece from which the layout runs threads first; most messages kept.
    int64_t m_nSepThreadLines = 262144;
    /// The most worker threads a separator layout of this document has run at once.
    int32_t m_nSepMostThreads = 0;
    size_t m_nValidatorMsgLimit = 100;
    /// Whether the count check takes untouched lines of byte-encoding files on their
    /// stored bytes (off: every line is decoded; for tests and measurements).
    bool m_bSepBytePath = true;
    /// The status of the latest layout that stopped on a failure (a line that could not be
    /// read); 0 otherwise.
    int32_t m_nLayoutStatus = 0;
    /// Width added per new column when m_anSepPos grows; may grow it itself.
    virtual int32_t GetDefaultSepWidth() const { return 0; }

    // One cell and equal column counts (csv/one_cell.cpp).
    /// The text to store for a cell value: kind 0 quotes (escapes) when needed, 1 never, 2
    /// always. 0; 0x80004005 without a mode; 0x80070057 for a kind above 2; 0xA0000013 for a
    /// value the mode cannot hold as one cell (CellTextHeld) unless kind 1; out untouched.
    ov::HRESULT GetSetCellText(const char16_t* text, uint32_t kind, std::u16string& out) const;
    /// GetSetCellText of a text of known length (a U+0000 inside it is text).
    ov::HRESULT GetSetCellText(std::u16string_view text, uint32_t kind, std::u16string& out) const;
    /// Writes a cell value stored as GetSetCellText gives it (ReplaceCellText), then tells
    /// the cell hooks. The status of GetSetCellText or of the write; nothing changes on a
    /// refused kind.
    ov::HRESULT SetCellText(CPointU cell, std::u16string_view text, uint32_t kind, bool undo);
    /// Replaces the stored text of cell (x column, y line), adding lines first when the
    /// cell lies below the last line (with undo: one recorded line feed per new line; without:
    /// empty lines and the view lines renumbered) and separators when the line has fewer
    /// cells. Both roads give the same text. 0; 0x80004005 when there is no mode, the line
    /// cannot be had, the line refused the cell or a recorded line feed was refused;
    /// 0x8007000E when an empty line could not be added.
    ov::HRESULT ReplaceCellText(CPointU cell, std::u16string_view text, bool first, bool undo);
    /// Test seam: ReplaceCellText refuses this column (0x80004005); -1 none.
    int64_t m_nReplaceCellFaultColumnForTest = -1;
    /// Checks an edited cell's text against the mode's rules (warnings 406, 505 to 510 through
    /// IDocPrompt::WarningId with the text): 0 when it keeps them or is empty, else the
    /// user's answer (1 go on, 2 go back); 2 without a mode. Virtual for test doubles.
    virtual int32_t CheckCellText(const char16_t* text, int32_t len) const;
    /// Checks the cells first.x..last.x of every line first.y..last.y (lines that cannot be
    /// had are passed over), top to bottom; 2 with out the first cell where the user chose to
    /// go back, else 0.
    int VerifyCells(CPointU first, CPointU last, CPointU& out);
    /// Appends separators to line cell.y until cell cell.x exists (as the cell scanners count
    /// cells, so a quoted separator never counts), marks the document modified and, with
    /// "host.csvKeepNumOfColSame", evens the column counts. Nothing on a read-only or
    /// reading document, a vetoed edit or a line outside the document.
    void EnsureCellExist(CPointU cell);
    /// Gives every line of the narrowed range (less an empty last line) the same separator
    /// count: -1 the largest any line has, marking and telling the views whenever a line
    /// changed (also after a failure part-way); another count is the least every line must
    /// reach, and the caller finishes the document. 0 (also when nothing was to do),
    /// 0x80004005 without a mode, or the failure of a line pass (lines before it stay
    /// filled with their undo records).
    /// changed (may be null) tells whether a line was padded.
    ov::HRESULT MakeColumnsSame(int32_t count, bool* changed = nullptr);
    /// Sums and counts the numbers of cells firstColumn..lastColumn of the lines [from.y, to.y)
    /// (from.y + 1 when from.x > 0), or with firstColumn -1 of the text from `from` to `to`.
    /// Integers are added first; a real number, or an integer total that would leave the
    /// signed 64-bit range, makes the sum again with reals. 0 or 1 with the integer sum;
    /// 0x20000008 with the real sum; the count is exact either way. Negative: failure (the
    /// outputs mean nothing): 0x80004005 for a block without a mode or a missing end line
    /// and for a line whose text cannot be read, 0x80070057 for a block in a mode without
    /// a separator, 0x80004004 while the document is read (before any pass), 0x8007000E
    /// out of memory.
    int32_t SumCellNumbers(int32_t firstColumn, int32_t lastColumn, CPointU from, CPointU to, double* realSum,
                           int64_t* intSum, int64_t* count);
    /// The per-worker entry of one pass of SumCellNumbers (cells/sum_cells.cpp).
    template <class T>
    int32_t SumCellNumbers3(CSumCellData<T>* data, CSumCellUniqData<T>* slot);
    /// Test seams of the sum's passes: forced worker count and least lines per worker (0: none).
    int32_t m_nSumForceSlots = 0;
    int64_t m_nSumMinLines = 0;
    /// Whether the host bars cell edits now (the editor's document never does).
    virtual bool IsCellEditVetoed() { return false; }
    /// Told after a cell of [first, end) was written (flags 0x0F000000).
    virtual void OnCellEdited(int64_t first, int64_t end, uint32_t flags) { (void)first, (void)end, (void)flags; }
    virtual void OnLinesEdited(int64_t first, int64_t end, uint32_t flags) { (void)first, (void)end, (void)flags; }

    // Column operations (cells/column_ops.cpp, cells/transpose.cpp, cells/find_longest.cpp).
    /// Moves (or copies) columns [min(a,b), max(a,b)] to column c in every line; true
    /// when the document changed. A cancel puts every line back and records nothing. Lines
    /// move one by one; in a mode whose quoted cells hold line breaks, a record running over
    /// several lines makes the move go record by record (byUser; ReorderColumnOverRecords;
    /// the undo of a line-by-line move puts back the lines the move made).
    bool ReorderColumn(int32_t a, int32_t b, int32_t c, bool copy, bool byUser = true);
    /// ReorderColumn over lines [0, lines) when a record of them runs over several lines:
    /// every record is moved whole and written back with the line breaks inside its quoted
    /// cells, the changed records replaced in one edit with one undo step, the layout's
    /// columns recorded with it. Refused (false, m_nReorderStatus 0x80070057, nothing
    /// changed) unless mode is the document's, its quoted cells hold line breaks, lo..hi are
    /// columns of the layout (any run when it has none), c is a place ReorderColumn takes
    /// and lines is every line but an empty last one; refused silently while the document
    /// is read, locked or narrowed.
    bool ReorderColumnOverRecords(const CSV& mode, int32_t lo, int32_t hi, int32_t c, bool copy, int64_t lines);
    /// Why the last ReorderColumn refused: 0xA0000013 when a line (or a record) would read
    /// as other cells, 0xA0000070 when a line cannot be read, 0x8007000E without memory, a
    /// failed edit's status, else 0.
    ov::HRESULT m_nReorderStatus = 0;
    /// The last ReorderColumn went record by record (ReorderColumnOverRecords) and changed
    /// text (on a failure too, where the history was given up): its undo step holds the
    /// layout, so a caller that fits the widths afterwards records that too, and a caller
    /// told of a failure still tells the window the text changed.
    bool m_bReorderByRecords = false;
    /// The records the last ReorderColumn made longer (a copied cell's line breaks): each
    /// record's last line before the move and the lines it gained, ascending.
    std::vector<std::pair<int64_t, int64_t>> m_aReorderGrowth;
    /// Where line y stands after the last ReorderColumn (the lines of the records above it
    /// that grew push it down).
    int64_t LineAfterReorder(int64_t y) const;
    /// Deletes (mode 2) or empties the cells of columns a..b on lines [y1, y2). In a mode
    /// whose quoted cells hold line breaks, a record over several lines that the block
    /// reaches is read whole (byRecords) and its cells go with the line breaks inside them;
    /// without byRecords every line is read on its own (the undo of a command that worked
    /// line by line). joins (may be null) gets the line spans whose line breaks went with the
    /// cells, each as the lines it ran from and to before, ascending (none line by line). Of
    /// the lines shown alone while a filter hides lines, or of every line, hidden or not,
    /// with everyLine (the deletion of whole columns, whose later columns stand in every
    /// line).
    ov::HRESULT DeleteCell(int32_t a, int32_t b, int64_t y1, int64_t y2, int mode, bool byRecords = true,
                           std::vector<std::pair<int64_t, int64_t>>* joins = nullptr, bool everyLine = false);
    /// Deletes columns a..b of every line with their widths, saved widths and alignments
    /// (mode and byRecords as DeleteCell's); a failed or cancelled deletion leaves the
    /// layout as it was.
    ov::HRESULT DeleteColumns(int32_t a, int32_t b, int mode, bool byRecords = true);
    /// A column layout as it stood (separator positions, saved widths, alignments).
    struct CColumnLayout {
        std::vector<int32_t> m_anSepPos;
        std::vector<int32_t> m_anSavedSepWidth;
        std::vector<uint8_t> m_abColumnAlign;
    };
    CColumnLayout TakeColumnLayout() const { return {m_anSepPos, m_anSavedSepWidth, m_abColumnAlign}; }
    /// Puts a layout back (swapping it with the current one).
    void PutColumnLayout(CColumnLayout& layout);
    /// The replay of a column layout record (cells/column_layout_step.h): each array's run
    /// it holds goes back in place of the columns that replaced it, and the run taken out
    /// is recorded for the way back. False
    /// when the record does not hold a layout.
    bool ReplayColumnLayout(const char16_t* record);
    /// Clears the flag of every column that holds a non-empty cell: 0, or the status of a
    /// line that could not be loaded (`LoadStrLine`; a column is never judged empty by it).
    ov::HRESULT ContainNonEmpty(std::vector<uint8_t>& flags, char16_t quote);
    /// Exchanges rows and columns; on a failed write the old lines stay.
    ov::HRESULT TransposeCore();
    /// Why the last TransposeCore refused, in the statuses a user is told (0 when it did not
    /// refuse): its own status keeps the layout's answer (0xA0000014 lines of unequal cell
    /// counts, 0x80004005 the rest), this one says what (cells/column_refusals.h).
    ov::HRESULT m_nTransposeRefusal = 0;
    /// TransposeCore's work, m_nTransposeRefusal set where the layout refused.
    ov::HRESULT TransposeLines();
    /// Length and emptiness searches (kinds 0 to 8) in a column (or over lines without a
    /// mode); line is the start on entry and the line found on return.
    ov::HRESULT FindLongest(int32_t column, int kind, int64_t& line, int64_t limit, int32_t* outLength);
    /// Moves (copy false) or copies the widths and alignments of columns first..last to
    /// before column c of the layout; a negative c deletes them (copy false) or does
    /// nothing. A move into its own run (first < c <= last + 1) changes nothing.
    void ReorderSepPos(int32_t first, int32_t last, int32_t c, bool copy);
    /// Finds the columns of fixed-width text: separator positions at the left edge of every
    /// run of text that follows a blank display column of all (at most 50,000) lines of the
    /// narrowed range, and one at the widest line's end. Display columns are measured as
    /// the conversion from fixed width measures them (a tab to the next tab stop, a cluster
    /// the width of its base). 0; 0x8007001E when a line's file changed on disk, 0x80004005
    /// when a line could not be read for another cause, 0x8007000E out of memory: then the
    /// layout stays as it was.
    int32_t AutoAddSeparators();
    /// Count columns as units instead of display widths in AutoAddSeparators (every unit,
    /// tabs and NULs too, one column).
    bool m_bOneUnitColumns = false;

    // Column sort and rearrangement (cells/rearrange.cpp).
    /// Sorts the columns by the cells of key line (line-sort flags, collation locale) and
    /// rewrites every line in that order. 1 when the order would not change.
    ov::HRESULT SortColumns(uint32_t flags, int64_t keyLine, const char16_t* locale);
    /// The order of the sorted cells of key line (order in: the cells to sort, empty for
    /// all; out: the new order). 0 with a new order, 1 when nothing changes, else a failure.
    ov::HRESULT PreSortColumns(std::vector<int>& order, uint32_t flags, int64_t keyLine, const char16_t* locale);
    /// Rewrites every line with its cells in order (output cell i is input cell order[i]);
    /// threads (may be null) is raised to the workers used. A failure part-way leaves the
    /// document as before when its old text was kept, else the changed lines modified.
    ov::HRESULT RearrangeColumns(const std::vector<int>& order, int* threads);
    /// The per-worker entry of the rearrangement.
    int32_t ThreadSortColumns(CSortColData* data, CSortColUniqData* slot);
    /// Large-file forms (the document object has none).
    virtual bool FastViewGetFullLine(int64_t line, std::u16string& text) { (void)line, (void)text; return false; }
    virtual ov::HRESULT FastViewRearrangeColumns(const std::vector<int>& order, int* threads)
    {
        (void)order, (void)threads;
        return ov::HRESULT(0x80004005u);
    }
    /// Seams of the column rewrites for tests: slot count (0 the machine's), least lines per
    /// slot (0 the driver's), arena recycling asked for, and a store that fails with
    /// m_nColumnFaultStatus at line m_nColumnFaultLine (-1 none).
    int32_t m_nColumnSlotsForTest = 0;
    bool m_bColumnRecycleForTest = false;
    int64_t m_nColumnMinLinesForTest = 0;
    /// Test seams of the selection conversions: the worker count of a piece (0: the rule),
    /// the least items per worker and largest first block (0: by the longest line), and a
    /// hook that may set the run record's fault seams before the run.
    int32_t m_nConvertSlotsForTest = 0;
    int64_t m_nConvertMinItemsForTest = 0;
    void (*m_pConvertSeamForTest)(CThreadConvert1Data& data) = nullptr;
    /// Set by the view for one driver call over a multi-selection in one pass: the
    /// listed-lines record the workers write the old text of each line into (null: none).
    CListedLinesKeep* m_pConvertKeep = nullptr;
    /// Set by the view for one driver call over whole lines: the notes the workers write of
    /// each line they read (old length, change mark) for the frame of the rewrite (null:
    /// none).
    CLineNotes* m_pConvertNotes = nullptr;
    /// Set by the cell deletion for one driver call: the workers convert the lines the
    /// filter hides too.
    bool m_bConvertEveryLine = false;
    /// The history checkpoints open on the editing thread, the newest (each names the one
    /// taken before it); kept by CHistoryCheckpoint.
    CHistoryCheckpoint* m_pNewestCheckpoint = nullptr;
    /// While an operation that has changed no text yet asks whether to go on without undo,
    /// the checkpoint it took first: the question puts the history back to it (set by
    /// CAskOverTheHistoryBefore; null: the question leaves the history alone).
    CHistoryCheckpoint* m_pAskOverCheckpoint = nullptr;
    /// The outermost scope of a command that holds a history given up at the user's word
    /// until the command ends (CHistoryHeldUntilChange; null: none open, the history goes).
    CHistoryHeldUntilChange* m_pHeldHistory = nullptr;
    /// Test seam of the format conversion (null but in tests): called on the converting
    /// thread when its check pass has ended, before the writing pass begins (a slow check
    /// pass, a Stop given meanwhile). Set before the conversion starts, cleared after it.
    void (*m_pfnConvertCheckedForTest)(CDocCore& doc) = nullptr;
    /// Test seam of the way back of a column operation: putting back the old text of this
    /// line runs out of memory (-1 none).
    int64_t m_nLineRestoreFaultForTest = -1;
    int64_t m_nColumnFaultLine = -1;
    ov::HRESULT m_nColumnFaultStatus = 0;
    /// Test seam of the whole-range rewrites: the way back after a failure part-way fails
    /// itself, so the changed lines stay with their undo records.
    bool m_bRewriteWayBackFailsForTest = false;
    /// The cells of every line of [first, end) into table[line] (sized by the caller), read
    /// from the line's storage; 0 or 0x8007000E.
    template <bool TParallel>
    int32_t TransposeGetPosArray2(int64_t first, int64_t end, std::vector<std::vector<CBeginEnd>>* table, int unused);
    /// Test seam: the transpose writer (null: the built-in one). Appends the new lines
    /// behind the old ones; returns 0 or a failure status.
    ov::HRESULT (*m_pfnTransposeWriter)(CDocCore* doc, const std::vector<std::u16string>& lines) = nullptr;
    /// Clock of the progress reports of column operations and bookmark deletion (null: the
    /// steady clock).
    int64_t (*m_pfnCellProgressClock)() = nullptr;

    // Headings and column lookup (csv/headings.cpp).
    /// The heading entries of line 0 (CStrLine::GetColumnTextArray), at most `most` of
    /// them; 0x8000FFFF without a mode or without line 0. Large-file documents answer
    /// through FastViewGetCsvHeadings.
    ov::HRESULT GetCsvHeadings(std::vector<std::u16string>& headings, int32_t most);
    /// The headings of line 0 (at most 60) into slots of HeaderSlotUnits units each, NUL-
    /// terminated; a heading of HeaderSlotUnits units or more is cut to HeaderSlotUnits - 1.
    /// The column count (large-file documents: the number of headings), 0 without a mode
    /// or when the headings cannot be read. Without slots the layout is made current
    /// first (without a mode: emptied) and the column count returned.
    int32_t GetHeaderText(char16_t* slots, int32_t slotCount);
    static constexpr int32_t HeaderSlotUnits = 260;
    /// The column a user or a script names: ":n" (the n-th column), a heading of line 0
    /// (case ignored), a number "n", or a range "n-m", "n-", "-m" (the start returned, the
    /// last column of the range stored in *last when given). -1 when none fits.
    int32_t GetColumnIndex(const char16_t* name, int32_t* last);
    /// Takes the byte-to-UTF-16 tables and flags of the code page for the document; true
    /// when invalid bytes of it are to be reported (the File option PromptInvalid).
    bool CreateByteToUnicodeArray(uint32_t codePage);
    /// The column count a join sees (the size of the separator-position array).
    virtual int64_t JoinGetColumnCount() const { return int64_t(m_anSepPos.size()); }
    /// Whether the large-file model holds the document's lines (never until that model
    /// exists); the join then asks the model instead of reading lines itself.
    virtual bool HeldByLargeFileModel() const { return false; }
    /// Large-file headings; 0x80004005 until large-file documents have a model.
    virtual ov::HRESULT FastViewGetCsvHeadings(std::vector<std::u16string>& headings, int32_t most)
    {
        (void)headings, (void)most;
        return ov::HRESULT(0x80004005u);
    }

    // Unpivot (csv/unpivot.cpp).
    /// Turns the value columns of data into lines of their own under one heading line,
    /// in place, as one undo step; a failure leaves the document as before.
    ov::HRESULT Unpivot(CUnpivotData* data);
    /// Appends the result lines of the data lines [first, end); the first failure ends it.
    ov::HRESULT Unpivot_Loop(const CUnpivotData* data, int64_t first, int64_t end);
    /// The end of a table rewrite that appended its lines behind the old lines
    /// [0, oldCount) (unpivot, pivot): the history's revisions of [0, revisionEnd) kept, the
    /// old lines removed, the layout of `cells` columns, and with the old text of lines
    /// [0, oldLast] (taken S_OK) the two undo steps of the whole replacement; the document
    /// is marked modified and every view told. The old lines stay only on 0x8007000E (out
    /// of memory: nothing changed) and 0xA0000091 (the same, but what Redo offered went);
    /// else the table stands: 0, or 0xA0000090 when its undo step could not be recorded
    /// (undo given up, the older history with it). Columns that could not be laid out for
    /// memory are laid out again when next shown.
    [[nodiscard]] ov::HRESULT ReplaceWithAppendedLines(int64_t oldCount, int64_t revisionEnd, int32_t cells,
                                                       ov::HRESULT taken, const char16_t* oldText, int64_t oldLength,
                                                       int64_t oldLast, int32_t oldLastLen, bool lastEmpty);
    /// Test seam: the store of the k-th result line (0 the heading line) fails with
    /// m_nUnpivotFaultStatus (-1: none).
    int64_t m_nUnpivotFaultLine = -1;
    ov::HRESULT m_nUnpivotFaultStatus = 0;
    int64_t m_nUnpivotStored = 0;

    // Flagged lines (cells/flagged_lines.cpp).
    /// Removes the flagged lines of [first, end) (with sels: the lines of the
    /// selections, flag of line y at y - first) and returns their number.
    int64_t DeleteLinesBoolArray(int64_t first, int64_t end, const uint8_t* flags, std::vector<CSel>* sels);
    template <bool TSmall, bool TBookmarks, bool TSels>
    int64_t DeleteLinesBoolArrayT(int64_t first, int64_t end, const uint8_t* flags, std::vector<CSel>* sels);
    /// Marks [first, end) for deletion (find mark) and releases their text.
    void FlagToDeleteLines(int64_t first, int64_t end);
    int64_t m_nFlaggedLines = 0;
    // Removing marked or empty records (cells/flagged_lines.cpp): one pass, one block move
    // per run of kept records; bookmark count kept, full records' wrap blocks freed; undo
    // records and view rows are the callers'.
    /// Removes the records marked for deletion in [first, last] (last -1: the last line)
    /// and clears the marked-line count; nothing when that count is 0. The number removed.
    int64_t CompactLineArray(int64_t first, int64_t last);
    /// Removes the records of empty lines in [first, end) (end -1: the line count); the
    /// number removed.
    int64_t RemoveEmptyLineSlots(int64_t first, int64_t end);
    /// A record of no text: the block's length in memory, its stored bytes otherwise.
    static bool IsEmptyRecord(const CStrLine* rec)
    {
        return rec->m_pText ? rec->m_pText->m_nLen == 0 : rec->m_cbStored == 0;
    }

    // Cell text of a block of lines (cells/cell_text_kernel.cpp).
    /// Copies (buf not null, at most cap - 1 units, terminated) or counts the cells
    /// firstColumn..lastColumn of every line of [first, end): rows in mode 2 are whole
    /// columns, otherwise a range or whole rows. With rowEnds each row is followed by its
    /// row end (CR LF with crlfAlways, else by lineEnd: 1 LF, 0 the line's own). points
    /// counts code points. The units written or counted; negative when the part failed
    /// (0x8007000E out of memory, 0x80004005 a line could not be read). *pCut (may be null)
    /// is set when a copy stopped at the capacity; a copy stops at its first cut.
    int64_t ThreadGetCellText(char16_t* buf, uint64_t cap, int32_t firstColumn, int32_t lastColumn, int64_t first,
                              int64_t end, unsigned mode, uint8_t lineEnd, bool rowEnds, bool crlfAlways,
                              bool points, bool* pCut = nullptr);
    /// Called first in every part of ThreadGetCellText, on the part's thread (the document
    /// object does nothing; tests may raise out of memory here).
    virtual void OnThreadGetCellText(int64_t first, int64_t end) { (void)first, (void)end; }
    // ---- end of the cells and columns block -----------------------------------------

    // ---- Bookmarks (structure/bookmarks.cpp, structure/bookmark_delete.cpp) ----------
    /// The large-file model's bookmark set; null unless the document is in large-file mode.
    virtual CBookmarkSet* GetFastViewBookmarks() { return nullptr; }
    /// The large-file model's line count.
    virtual int64_t FastViewModelLineCount() const { return 0; }
    /// Told when bookmarks did not all fit the large-file model's list.
    virtual void OnTooManyBookmarks() {}
    /// Whether history comments (operation 15) are recorded; the document object says no.
    virtual bool IsHistoryCommentWanted(uint32_t flags) { (void)flags; return false; }
    /// Drops the active view's selection.
    virtual void EditDeselectAll(bool keepCaret) const { (void)keepCaret; }
    /// Drops the active view's selection before an undo or redo puts the recorded one back;
    /// the selected columns stay.
    virtual void DeselectForReplay() const { EditDeselectAll(true); }
    /// First bookmarked line after line and before end (-1: the line count); -1 when none.
    int64_t GetNextBookmark(int64_t line, int64_t end);
    /// Last bookmarked line before line (-1: the line count) and at or after lowest; -1.
    int64_t GetPrevBookmark(int64_t line, int64_t lowest);
    /// type 2 toggles, 1 sets, any other clears a line's bookmark; 1 when it changed, else
    /// 0 (a line that does not exist changes nothing). The macro recorder's `Reset` hears
    /// of every call.
    int BookmarkToggle(int64_t line, uint8_t type);
    /// Whether the line carries a bookmark (false for a line that does not exist).
    bool IsBookmarkLine(int64_t line);
    /// BookmarkToggle and the history comment: 0 when nothing changed, else the comment's
    /// status (large-file mode: 1 when it changed).
    ov::HRESULT BookmarkToggleLine(int64_t line, uint8_t type);
    /// Clears every bookmark: the comment's status (large-file mode: 1 when any was set).
    ov::HRESULT BookmarkClear();
    /// Flips every line's bookmark except an empty, unmarked last line.
    void BookmarkInvert();
    /// Bookmarks the lines of the compare differences; 1 (large-file mode: all fitted).
    int SetCompareBookmark();
    /// Replaces list (may be null) by the bookmarked line ranges (first, last inclusive).
    void GetBookmarks(std::vector<std::pair<int64_t, int64_t>>* list) const;
    /// Adds the bookmarks of ascending ranges (may be null); never clears any.
    void SetBookmarks(const std::vector<std::pair<int64_t, int64_t>>* list);
    /// Deletes the bookmarked lines of the narrowed range with undo (the range's last line
    /// is emptied instead): lines deleted (+1 for an emptied last line), 0 when refused,
    /// -1 on failure or cancel. A failure leaves text, undo list and count as they were, and
    /// the modified flag too unless CR and empty LF pairs had been joined and split again
    /// (their records changed: the document is marked modified). failure (may be null) gets
    /// the status of a -1 that is no cancel or undo refusal: the file-changed status when a
    /// bookmarked line (or the last line) of a file read in place that changed on disk could
    /// not be had or recorded, else the cause that line's failed read noted (0x80004005 when
    /// none), 0x8007000E when memory ran out.
    int64_t BookmarkDelete(CDocProgress* progress, ov::HRESULT* failure = nullptr);
    /// Takes the bookmarked records of [top, end) out in one pass; the number removed.
    int64_t RemoveBookmarkedRecords(int64_t top, int64_t end);
    /// The text of the bookmarked lines, each with its line end (crlf: CR LF) but the last.
    /// 0; else text is empty and the status says why: 0x8007001E when the document's file
    /// read in place changed on disk (the lines read may be zero pages or another program's
    /// bytes), 0x8007000E when memory ran out, or the cause a line that could not be read
    /// noted (`LineUnreadStatus`).
    ov::HRESULT GetBookmarkedLinesText(std::u16string& text, uint8_t crlf);
    /// The text of lines first..last with line ends by mode; 1, or 0 on failure or when
    /// the filter leaves nothing. failure (may be null) gets the status of a failure (0
    /// when the filter left nothing): 0x8007000E when memory ran out, 0x8007001E when the
    /// file read in place changed on disk, else the cause the failed read noted
    /// (`LineUnreadStatus`).
    int GetLinesText(int64_t first, int64_t last, uint8_t mode, std::u16string& text,
                     ov::HRESULT* failure = nullptr);
    /// Records the bookmark comment when comments are wanted; 0 when none is recorded.
    ov::HRESULT SaveHistoryBookmark();
    /// Records a comment step (operation 15); 0 when not recorded.
    ov::HRESULT SaveHistoryComment(CPointU pos, uint32_t flags, const char16_t* text);
    /// "Bookmark count = n: lines = a-b,c" (0-based lines).
    std::u16string BookmarkComment() const;
    /// Changes one flag bit of every line of [first, end) (end -1: the line count), the
    /// other bits kept: selector 1 clears the found mark, 2 sets the filter-hidden bit, 4
    /// clears it, 8 clears the bookmark; any other selector does nothing. Serial below
    /// 262,144 lines or with fewer than two threads, else on the loop team.
    void SetAllFlags(int selector, int64_t first, int64_t end);
    // ---- end of the bookmarks block --------------------------------------------------

    // ---- collecting items for frequent-item counts (frequency/collect_words.cpp) -------
    /// Appends to words a copy of every item of [start, end) (a column and a line each;
    /// whole lines, words, cells, IPv4 and IPv6 addresses, URIs or e-mail addresses by kind
    /// 0 to 6, any other kind whole lines), lower-cased without matchCase (addresses are
    /// kept as written), leaving out lines hidden by the filter with skipHidden; or, when
    /// words is null, adds the number of words of the range to *count (may be null). A
    /// partial first line (start column above 0) and last line (end column above 0) are
    /// taken here; the whole lines between on all workers. Items are copies in heap (made
    /// here when missing), never null. The order of the items carries no meaning. Returns
    /// 0; 0x80070057 for a range outside the document; 0x80004005 for cells without a
    /// separated-values mode; 0x80004004 cancelled or while the document is being read;
    /// 0x8007000E out of memory; 0x8007001E a line that cannot be read. On failure words
    /// and *count are as they were (copies made stay in heap).
    ov::HRESULT GetSelWords(CDocProgress* progress, CPointU start, CPointU end, bool skipHidden,
                            CWordList* words, bool matchCase, uint8_t kind, int64_t* count,
                            CMyHeap<char16_t, 4u, 16ul>& heap);
    /// The items of the span [first, last) of one line (clamped to the line; an empty span
    /// gives nothing): words, the cells of the line (mode) that lie in the span, addresses,
    /// URIs, e-mail addresses or the span itself, as `GetSelWords` takes them; with words
    /// null, adds the span's word count to *count.
    void GetSelWordsSub(const CSV* mode, const char16_t* text, int32_t length, int32_t first, int32_t last,
                        CWordList* words, bool matchCase, uint8_t kind, CMyHeap<char16_t, 4u, 16ul>& heap,
                        int64_t* count);
    /// One worker of the collecting pass: the loop of the document's storage, the item
    /// kind and the options, inside an out-of-memory scope (0x8007000E, the stop byte set).
    int32_t GetSelWords_Loop0(CCountNumOfWordsData* data, CNumOfWordsUniqueData* slot);
    /// The loop of one instance (collect_words.h lists them): its first block, then blocks
    /// claimed until none is left or the stop byte is set. 0, or 0x8007001E (stop byte set)
    /// for a line that cannot be read; out of memory raises.
    template <int TStorage, int TItem, bool TLower, bool TSkipHidden, bool TMapped>
    int32_t GetSelWords_LoopT(CCountNumOfWordsData* data, CNumOfWordsUniqueData* slot);
    /// As `GetSelWords` over the lines firstLine to lastLine (both included), each line
    /// giving the items of the span of its cells firstColumn to lastColumn in the
    /// document's separated-values mode (`ov::conv1::GetColumnSpan`; a line without such a
    /// span gives nothing), collected on all workers: what one `GetSelWords` call per line
    /// over that span collects. 0x80070057 for lines outside the document or a column range
    /// with firstColumn below 0 or lastColumn below it; 0x80004005 without a mode; else as
    /// `GetSelWords`.
    ov::HRESULT GetColumnWords(CDocProgress* progress, int64_t firstLine, int64_t lastLine, int32_t firstColumn,
                               int32_t lastColumn, bool skipHidden, CWordList* words, bool matchCase,
                               uint8_t kind, int64_t* count, CMyHeap<char16_t, 4u, 16ul>& heap);
    /// The loop of a column run (`GetColumnWords`) for one storage: item kind, case and the
    /// hidden lines at run time.
    template <int TStorage, bool TMapped>
    int32_t GetColumnWords_LoopT(CCountNumOfWordsData* data, CNumOfWordsUniqueData* slot);
    /// Test seam of the collecting pass (null in use).
    const CCollectSeams* m_pCollectSeamsForTest = nullptr;
    // ---- end of the collecting block -----------------------------------------------------

    // ---- HTML and XML tag matching (structure/tags.cpp, structure/tag_element.cpp) ----
    /// The progress object of long operations (null: none shown).
    virtual CDocProgress* GetProgress() { return nullptr; }
    /// The tag at pt: 0 none, 1 an opening tag (pt.x moves to the end of its name), 2 a
    /// closing tag (pt.x moves to its "<") or the "/>" of a self-closing tag (pt stays).
    /// name (80 units) receives the tag's name; kind is 1 for an opening tag and "/>".
    int GetCurrTag(CPointU& pt, char16_t* name, uint8_t& kind);
    /// Scans line from p to its end for the tag that decides a forward search; false when
    /// the line ends undecided. State (in a tag, closing, name, CDATA) carries to the next
    /// line.
    bool SearchTagForward(CStrLine* line, const char16_t*& p, std::vector<std::u16string>& stack, uint8_t& inTag,
                          bool& close, std::u16string& name, const char16_t*& closePos, bool stopWhenEmpty,
                          const char16_t*& firstOpen, bool& inCData);
    /// Scans line from p back to its start; true with p at the "<" of the tag that empties
    /// the stack. tagEnd receives the unit after the ">" of every tag entered.
    bool SearchTagBackward(CStrLine* line, const char16_t*& p, std::vector<std::u16string>& stack, uint8_t& state,
                           bool& selfClosing, const char16_t*& tagEnd, bool& inCData);
    /// The nearest tag boundary at or before p in line (state must be 2 at entry).
    bool SearchAnyTagBackward(CStrLine* line, const char16_t*& p, uint8_t& state, bool& close,
                              const char16_t*& closePos, std::u16string& name, const char16_t*& tagStart,
                              bool& inCData);
    /// The tag corresponding to the tag at pt; content receives the position after the
    /// matching opening tag of a closing tag (line -1 when none). Non-zero when found.
    int FindCorresTag(CPointU pt, CPointU& tag, bool timeLimit, CPointU& content);
    /// The element around pt (its content, or the whole element when pt is on a tag);
    /// name (may be null) receives the tag name read before pt.
    bool GetCurrTagBeginEnd(CPointU pt, CPointU& begin, CPointU& end, bool timeLimit, std::u16string* name);
    /// Steady-clock milliseconds of the tag searches' time limit (tests replace it).
    int64_t (*m_pfnTagClockMs)() = nullptr;
    // ---- end of the tag matching block -----------------------------------------------

    // ---- Markers (structure/markers.cpp) ----------------------------------------------
    /// Adds the automatic marker's runs (colour 47) for the coloured part [from, to] of a
    /// line: lower is its lower-case copy (NUL at len), text the line itself. Main thread.
    void CalcAutoMarker(CColorArrayInfo* colors, const char16_t* lower, const char16_t* from, const char16_t* to,
                        const char16_t* text, int len) const;
    /// Adds the markers' runs: plain markers over the coloured part (looking back at most
    /// 10,000 units), then regular-expression markers over the whole line. Precondition:
    /// called on the colouring (main) thread, since the markers' cached patterns are
    /// shared without a lock; checked in debug builds. A line longer than the engine's
    /// window is matched in slices; a marker expression without a bound on its matches
    /// shows nothing on such a line, in silence: drawing has no one to tell, and no command
    /// of the application sets markers yet. Their count says it (`CountMarkers`: -1).
    void CalcMarkers(CColorArrayInfo* colors, const char16_t* lower, const char16_t* from, const char16_t* to,
                     const char16_t* text, int len) const;
    /// Whether some enabled regular-expression marker needs whole lines.
    bool MarkersNeedLength() const;
    /// Counts every marker's matches in the document into `m_anMarkerCounts` (-1 for a
    /// marker whose count failed, the find's refusal of an expression without a bound over
    /// a line past the engine's window included); nothing for 5,242,880 lines or more.
    void CountMarkers();
    std::vector<int64_t> m_anMarkerCounts;
    // ---- end of the markers block -----------------------------------------------------

    // ---- The replace driver (replace/replace_driver.cpp, replace/zone_runner.cpp) -------
    /// The front end of `ReplaceString` for a find text held as a string: prepares the text
    /// and the flags, parses the number range (0xA0000039 when it does not parse), compiles
    /// the regular expression (0xA0000040 when it does not compile) or prepares the fuzzy
    /// pattern (0xA0000043), clears old found marks before a marking pass and runs the pass
    /// (operation op: 1 a line test, 3 a replace, 7 a find) from start to out over the
    /// whole document or the range; 0x80070057 for an empty find text unless the pass is the
    /// filter, or for a point off the document's lines. threads, count, lines and selOut (select all, one new selection each, the
    /// caller owns them) may be null; filterCount -1 keeps the filter count. Virtual for
    /// test doubles.
    virtual ov::HRESULT InitRegexReplaceString(std::vector<CSel*>* sels, const std::u16string& find,
                                               const std::u16string& replace, CPointU start, CPointU& out,
                                               uint64_t flags, bool box, CExtractInfo* extract, uint8_t op,
                                               bool negative, int* threads, int64_t* count, long* lines,
                                               std::vector<CSel*>* selOut, long filterCount);
    /// The one driver of every whole-document pass line by line (replace all, find all,
    /// count, bookmark all, select all, mark, find first in a range, extraction, insert
    /// column, the filter, marker counts): works out the lines, fills one job record, runs
    /// the zone runner over it, applies collected replacements as one undo step and tells
    /// the observers. 0 found or changed, 1 nothing found, 0x80004004 cancelled, 0x80004005
    /// the document still reads or a worker failed, 0x8007000E out of memory, 0x80070057 for
    /// a point off the document's lines (nothing made); a replace that failed part-way keeps
    /// what it changed with its undo records and the modified mark, and counts what it
    /// replaced; a two-phase replace whose collect did not complete changes nothing. A
    /// replace over line breaks or bringing new ones (the replacement, an expression's
    /// template) always collects first and applies the list, unless it is the line-feed
    /// join. The caller records the caret and selections before the call (Undo gives them
    /// back).
    ov::HRESULT ReplaceString(const CNumRange* pNumRange, CRegex* pRegex, std::vector<CSel*>* pSels,
                              const char16_t* pszFind, const std::u16string& strReplace, CPointU ptStart,
                              CPointU& ptEnd, uint64_t nFlags, bool bBox, CExtractInfo* pExtract, uint8_t nOp,
                              bool bNegative, int* pnThreads, int64_t* pllCount, long* plLines,
                              std::vector<CSel*>* pSelOut, bool bCallerProgress, CPointU ptRangeStart,
                              CPointU ptRangeEnd, bool bRangeInPoints, int32_t nExtraLines, bool bFindFirst,
                              CPointU* pptFoundStart, CPointU* pptFoundEnd, int64_t llBaseCount,
                              int64_t nFilterCount, const CFuzzyFind* pFuzzy);
    /// Runs one zone of a pass described by data: on one thread unless the document's line
    /// storage has a threaded driver; merges the undo records (or gives undo up for the
    /// whole document), the collected records into infos and the select-all ranges, each in
    /// document order. found receives the matches of the zone; threads (may be null) the
    /// workers of a parallel zone.
    ov::HRESULT ReplaceStringZone(CRegex* regex, CThreadReplaceData* data, std::vector<CReplaceInfo>* infos,
                                  int64_t* found, int32_t* threads);
    /// The body of one worker task of a parallel zone (a private copy of the expression).
    ov::HRESULT ThreadReplace(CThreadReplaceData* data, CThreadUniqueData* thread);
    /// Picks the threaded per-line driver of the document's line storage.
    ov::HRESULT ThreadReplaceSub(CThreadReplaceData* data, CThreadUniqueData* thread);
    /// Gives undo up for the whole document after a pass that could not keep its undo
    /// records: the undo and redo lists cleared (heaps lent to worker lists kept), the user
    /// told once through the prompt.
    void GiveUpReplaceUndoForDocument(bool tellUser);
    /// Takes back the newest undo group at once (a pass the user stopped): its reverse
    /// edits go to the redo list as an Undo records them; then positions are recalculated.
    /// The views' selections and search selections are left alone (the pass's caller puts
    /// its own back; the selections it walked may live in a view's search selection).
    /// `pszFind` is the pass's find text (its records carry their own texts). 0 undone, 1
    /// the undo list empty, 0x8007000E memory ran out, 0x80004005 a record could not be
    /// replayed.
    ov::HRESULT UndoReplace(const char16_t* pszFind);
    /// Test hook: the next UndoReplace runs out of memory before it replays anything.
    bool m_bUndoReplaceNoMemoryForTest = false;
    // ---- end of the replace driver block ----------------------------------------------

    // ---- The find dispatcher and its scan loops (find/) ---------------------------------
    /// Finds the next (a flag of `FindForwardMask` set) or previous match of pszFind
    /// (NUL-terminated; lower-cased by the caller for an ignore-case find) from ptStart, in
    /// the document or, with flag 0x8, in the selection passed in ptFoundStart/ptFoundEnd
    /// (bBox: a box selection), over all lines or the lines the filter shows. nFindLines:
    /// line ends the find text spans. On 0 the found positions hold the match (ppMatch and
    /// pnMatchLen, when given, its text and length); on any other status they are as they
    /// were. The match text may lie in the thread's find buffers: it lives until the
    /// caller's outermost `ov::CFindBuffersHold` ends (with none, only until the call
    /// returns), so a caller reading it after the call holds the buffers around both. 0 found, 1 none, 0x80004004 cancelled, 0x8007000E out of memory, 0x80070057
    /// an empty plain or fuzzy find text or a fuzzy find without a prepared pattern,
    /// 0x80004005 a line that could not be read, 0x8007001E the source file changed under
    /// lines read in place (before or during the scan), 0x8007000E memory ran out below
    /// the scan (the find gives up). Each thread
    /// has its own scratch buffers, so finds in different documents may run at once; the
    /// document must not change during the call. pPage (a page of `FindMatchesPage`) takes
    /// the matches one after another within the one call; the last match it leaves is the
    /// call's result (a replacement template is then only that of the regular expression).
    ov::HRESULT FindStringLogical(const char16_t* pszFind, CPointU ptStart, CPointU& ptFoundStart,
                                  CPointU& ptFoundEnd, bool bSkipFirst, uint64_t nFlags, std::u16string& strReplaced,
                                  const char16_t* pszReplace, const CNumRange* pNumRange, const CRegex* pRegex,
                                  int nFindLines, bool bNotBol, bool bBox, const char16_t** ppMatch,
                                  int* pnMatchLen, int64_t llProgress, const CFuzzyFind* pFuzzy,
                                  CFindPageSink* pPage = nullptr);
    /// The find commands' front end: `FindStringLogical` over each selection of pSelArray
    /// (bottom-first; pnSel receives the index of the one that holds the match), or over
    /// the cells ptCellStart..ptCellEnd of each line of a cell block (ptCellStart.y >= 0 in
    /// a separated-values mode), or once. Any status other than 0 and 1 ends the walk and
    /// is returned. The match text lives as `FindStringLogical`'s does.
    ov::HRESULT FindStringLogicalInitRegexp(const char16_t* pszFind, CPointU ptStart, CPointU& ptFoundStart,
                                            CPointU& ptFoundEnd, bool bSkipFirst, uint64_t nFlags,
                                            std::u16string& strReplaced, const char16_t* pszReplace,
                                            const CNumRange* pNumRange, const CRegex* pRegex, int nFindLines,
                                            bool bNotBol, bool bBox, std::vector<CSel>* pSelArray, int* pnSel,
                                            const char16_t** ppMatch, int* pnMatchLen, CPointU ptCellStart,
                                            CPointU ptCellEnd, int64_t llProgress, const CFuzzyFind* pFuzzy);
    // ---- Batch find (find/find_multi_core.cpp) -------------------------------------------
    /// The first match of a batch forward (flags holding any of `FindForwardMask`) or
    /// backward from ptFrom: the four plain lists, the caller's compiled expressions and
    /// parsed ranges (used on the start line) and the items they came from (compiled and
    /// parsed again for the other lines; either vector may be null when empty). Without
    /// bAround the start line from ptFrom's column, then the lines after it (forward) or
    /// before it (backward) on the workers of `FindMultiWorkerCount`; with bAround the
    /// wrap-around pass: the lines from 0 through the start line (forward) or from the last
    /// down to it (backward). 0 with the match in ptFound and nFoundLen, 1 when there is
    /// none (outputs untouched); 0x80070057 when a list breaks the list invariants (sorted
    /// by length then units, no repeats, empty items only at the front) or the caller's
    /// expressions and ranges do not match the items in count and order; 0xA0000039 a range
    /// item that does not parse; 0xA0000040 an expression item that does not compile;
    /// 0x80004004 cancelled through the progress object; 0x8007000E out of memory.
    ov::HRESULT FindMultiSimpleCore(CPointU& ptFrom, const std::vector<CFindSimple>* lists, uint64_t nFlags,
                                    bool bAround, const std::vector<CRegex*>& regexes,
                                    const std::vector<CNumRange*>& ranges, const std::vector<CReplaceItem>* regexItems,
                                    const std::vector<CReplaceItem>* rangeItems, CPointU& ptFound,
                                    uint32_t& nFoundLen);
    /// One worker of a batch find: the loop instance `SelectFindMultiScan` picks for this
    /// document and record, over the worker's lines. 0 when it stored a match, 1 when not,
    /// or a failure status.
    ov::HRESULT FindMulti_LoopMT(CFindMultiData* data, CThreadUniqueData* worker);

    // ---- Batch replace (replace_multi/replace_multi_driver.cpp) -------------------------
    /// Replaces every match of a batch (the four plain lists, the expression and the
    /// number-range items, either vector null when empty) in lines [first, end) (both 0
    /// without a selection array: the restrict range), in the cells of a block (cellFirst
    /// line -1: none) or in the ranges of a selection array (each within one line, no two
    /// consecutive records on one line), on the workers of `FindMultiWorkerCount`, adding
    /// the replacements to count and the workers used to threads. flags and reserved are
    /// neither read nor written. The workers' undo records join the history as one step;
    /// no undo marker, modified flag or view lines. 0 (also a read-only document or an
    /// empty range), 0x80070057 an argument that does not fit the document, 0x80004004
    /// cancelled, 0x8007000E out of memory, 0xA0000039 / 0xA0000040 an item that does not
    /// parse or compile, 0x8007001E a line that cannot be read, 0x80004005 a replacement
    /// that cannot be built, or a failed line store.
    /// `E_REGEX_LINE_TOO_LONG` when one of the lines [first, end) is longer than the engine's
    /// window while one of the batch's expression items (null: none) has no bound on its
    /// matches; an item that does not compile its status; else 0. `ReplaceDocMF2` asks it
    /// before any line changes, and so does a replace in a selection made of several parts.
    ov::HRESULT RefuseMultiLinesTooLong(const std::vector<CReplaceItem>* regexItems, int64_t first, int64_t end);
    /// The same over the lines each of sels holds (`ov::LinesHoldingStream`: the batch's items
    /// match within a line), the items compiled once for all of them.
    ov::HRESULT RefuseMultiSelsTooLong(const std::vector<CReplaceItem>* regexItems, const std::vector<CSel>& sels);
    ov::HRESULT ReplaceDocMF2(const std::vector<CReplaceSimple>* lists, uint64_t flags, int64_t& count,
                              uint64_t& reserved, int32_t& threads, int64_t first, int64_t end, CPointU cellFirst,
                              CPointU cellLast, std::vector<CSel>* sels, const std::vector<CReplaceItem>* regexItems,
                              const std::vector<CReplaceItem>* rangeItems);
    /// The whole document (its restrict range) as one undo step: a new step begins, and
    /// when anything was replaced a marker record ends it, the modified flag is set and
    /// the view lines are recomputed. The status of `ReplaceDocMF2`.
    ov::HRESULT GrepReplaceDocMF(const std::vector<CReplaceSimple>* lists, uint64_t flags, int64_t& count,
                                 uint64_t& reserved, int32_t& threads, const std::vector<CReplaceItem>* regexItems,
                                 const std::vector<CReplaceItem>* rangeItems);
    /// One worker of a batch replace: compiles its own expressions and parses its own
    /// ranges, runs the kernel `ReplaceMultiPick` chooses, flushes its staged line texts
    /// on every way out. Its status (negative: it failed and stopped the others).
    ov::HRESULT ReplaceMulti_LoopMT(CFindMultiData* data, CThreadUniqueData* worker);

    // ---- The line filter: conditions, the per-line test and its pass ----------------
    // (filter/update_filter_array.cpp, filter/filter_line_test.h,
    // filter/filter_line_instances.cpp)
    /// The macro filter's list step: bit 14 of flags removes the last condition; otherwise
    /// the list is emptied first unless bit 13 or a pending continuation (cont) keeps it,
    /// and items are appended when the first has a text or flags has a bit that tests
    /// without one (else nothingAdded is set). Bit 12 sets cont. True when the list is
    /// complete (bit 12 clear) and the caller filters now.
    bool UpdateFilterArray(const std::vector<CFilterDlgItem>& items, uint64_t flags, bool& cont, bool& nothingAdded);
    /// Filters [first, last) (last -1: the line count) by the conditions: mode 0 shows the
    /// lines that pass and hides the others, 1 finds the first passing line (found; the
    /// range end when none passes) and changes no line, 2 hides the shown lines that fail.
    /// count receives the lines shown (mode 1: 0), or -1 when no condition is usable
    /// outside multi-string mode. 0x800700AA while another run holds the filter;
    /// 0x80004005 a column without a separated-values mode, an expression that does not
    /// compile or a number range that does not parse (no line touched); a failure of the
    /// pass as RunFilterPass gives it; 0x80070057 a first below 0 or above a last of 0 or
    /// more; 0x8007000E when memory runs out. The compiled state stays for highlighting
    /// after a success and is freed after any failure.
    ov::HRESULT FilterCSV(int64_t first, int64_t last, const std::vector<CFilterDlgItem>* conditions, bool quiet,
                          int64_t* count, int32_t* threads, uint8_t mode, int64_t* found);
    /// FilterCSV's compile step and pass over [first, end), with the busy guard held and
    /// inside an out-of-memory scope.
    ov::HRESULT FilterCSVHeld(int64_t first, int64_t end, const std::vector<CFilterDlgItem>& list, bool quiet,
                              int64_t* count, int32_t* threads, uint8_t mode, int64_t* found, CDocProgress* progress,
                              struct CFilterNotice& notice);
    /// Judges the list as the compile step does before it compiles, touching no state: 0,
    /// or 0x80004005 with fault telling a column without a separated-values mode, the first
    /// expression that does not compile or the first number range that does not parse.
    /// Linked files are not read (their lines are judged when the run reads them). The
    /// compile step calls it first; a caller that must not show a message calls it before
    /// a run to have the refusal in words.
    ov::HRESULT JudgeFilterList(const std::vector<CFilterDlgItem>& list, CFilterListFault& fault);
    /// FilterCSVHeld's compile step: the list compiled into the filter state (freed by the
    /// caller before), and the pass record's fields but the range filled; route says what
    /// the list runs. 0x80004005 a column without a separated-values mode, an expression
    /// that does not compile, a number range that does not parse or a linked file refused.
    ov::HRESULT CompileFilterList(const std::vector<CFilterDlgItem>& list, bool quiet, uint8_t mode,
                                  CDocProgress* progress, struct CFilterNotice& notice, struct CFilterPassData& data,
                                  EFilterRoute& route);
    /// The whole-string path of a run over [first, end) (filter_exact.cpp): one hashing
    /// pass per column and case group of the compiled items, in pieces of at most
    /// 1,000,000 lines, whose workers look each line's digest up among the items' digests
    /// as they hash it (nothing is sorted); the first group hides the lines it does not
    /// find, and with no group (every item past the column count) the whole range is
    /// hidden. The lines found are shown and counted once each into count. threads (may be
    /// null) receives the workers of the last pass. 0; 0x80004004 cancelled (at a piece's
    /// end); 0x8007000E out of memory; 0x8007001E a line that could not be read;
    /// 0x80004005 a view that cannot be mapped. A failed run leaves the lines of the range
    /// hidden or shown only as far as it found them (within its failing piece unspecified);
    /// the caller removes a failed run's filter. The busy guard is held.
    ov::HRESULT FilterExact(int64_t first, int64_t end, const struct CSV* csv, CDocProgress* progress,
                            int64_t* count, int32_t* threads);

    /// Filters [first, last) with blocks from a line passing a begin condition (bit 46)
    /// through the next line passing an end condition (bit 47), the other conditions
    /// applied inside the blocks; blocks is raised once a block when begin conditions
    /// exist. The status of the last run; 0x80070057 for the range FilterCSV refuses;
    /// 0x80004005 when a begin or end list has no usable condition outside multi-string
    /// mode; 0x8007000E when memory runs out.
    ov::HRESULT FilterBeginEnd(int64_t first, int64_t last, const std::vector<CFilterDlgItem>* conditions,
                               bool quiet, int64_t* count, int32_t* threads, int64_t* blocks);
    /// FilterBeginEnd's blocks over a checked range, inside an out-of-memory scope.
    ov::HRESULT FilterBlocks(int64_t first, int64_t last, const std::vector<CFilterDlgItem>* conditions, bool quiet,
                             int64_t* count, int32_t* threads, int64_t* blocks);
    /// FilterBlocks with begin and end conditions, over [first, end) with the busy guard
    /// held: each boundary list compiled once, one pass of the blocks on the worker pool,
    /// then the other conditions over the block lines.
    ov::HRESULT FilterBlocksHeld(int64_t first, int64_t end, const std::vector<CFilterDlgItem>& begins,
                                 const std::vector<CFilterDlgItem>& ends, const std::vector<CFilterDlgItem>& others,
                                 bool quiet, int64_t* count, int64_t* blocks, CDocProgress* progress,
                                 struct CFilterNotice& notice);
    /// The entry of every worker of a block pass (filter/filter_blocks.cpp).
    ov::HRESULT ThreadFilterBlocksCore(struct CFilterBlocksData* data, struct CFilterBlocksSlot* worker);
    /// Frees the compiled filter state; the caller holds the busy guard.
    void FreeFilterConditions();
    /// CalcFilterHilite and GetFilterMatches with the compiled state held by the caller.
    void CalcFilterHiliteHeld(CColorArrayInfo* info, const char16_t* lower, const char16_t* from,
                              const char16_t* to, const char16_t* text, int32_t length);
    bool GetFilterMatchesHeld(const char16_t* text, int32_t length, CBuf<char16_t, int, false, false>& scratch,
                              std::vector<std::pair<const char16_t*, unsigned int>>* list, bool all);
    template <int TStorage, bool TAll>
    ov::HRESULT FilterExtractLines(CExtractInfo* job, int64_t first, int64_t last, const std::u16string& delimiter,
                                   CBuf<char16_t, int, false, false>& scratch);
    /// Waits for a run under way, then frees the compiled state and, unless keepList,
    /// empties the condition list.
    void ClearFilterConditions(bool keepList);
    /// Compiles a filter item's expression for one worker; null (error set to 1) when it
    /// does not compile.
    CRegex* NewFilterRegexHost(uint64_t flags, const char16_t* pattern, uint32_t& error);
    /// Told when an expression of the filter did not compile for a worker (quiet: the run
    /// shows no message). Workers call it concurrently.
    virtual void FilterRegexErrorHost(const char16_t* pattern, uint32_t error, bool quiet);
    /// Runs the per-line test over [data.m_nFirst, data.m_nEnd) with the compiled state on
    /// the worker pool: refuses (0x80070057, no line touched) a number-range item without
    /// a valid range; count receives the passing lines (normal and restrict actions). The
    /// first failure of a worker (a line that cannot be read, a matcher failure, no
    /// memory, an expression that does not compile) is the status; lines after each
    /// worker's last tested line keep their flags.
    ov::HRESULT RunFilterPass(CFilterPassData& data, int64_t* count);
    /// The entry of every worker of a filter pass: the per-worker hook, then the variant of
    /// the storage, mode, action and getter inside the worker's out-of-memory scope.
    ov::HRESULT ThreadFilterCSVCore(CFilterPassData* data, CThreadUniqueData* worker);
    /// The worker of multi-string mode (list mask: bit k when list k is not empty) and of
    /// the other modes; TGet reads a line, the pass fixes TEval and TAction.
    template <class TGet, EFilterAction TAction>
    ov::HRESULT FilterMultiStringLoop(CFilterPassData* data, CThreadUniqueData* worker, uint32_t listMask);
    template <class TGet, EFilterEval TEval, EFilterAction TAction>
    ov::HRESULT FilterConditionLoop(CFilterPassData* data, CThreadUniqueData* worker);
    /// One line against the compiled items: 1 passes, 0 fails, below 0 the status of a
    /// read or matcher failure.
    template <class TGet, EFilterEval TEval>
    int32_t TestFilterLine(CFilterWorker& w, const CStrLine* rec, int64_t line);
    // ---- end of the line filter block ----

    // ---- Find setup and the paged match search (find/find_setup.cpp) ---------------------
    /// Prepares a find from the find string and flags: 0; 0x80070057 an empty find string
    /// or a regular expression that does not compile, 0xA0000039 a number range that does
    /// not parse, 0xA0000043 a fuzzy pattern that cannot be prepared (setup then partly
    /// filled).
    ov::HRESULT SetupFind(const char16_t* pszFind, uint64_t nFlags, CFindSetup& setup) const;
    /// One page of at most pageSize matches (at least one) forward from pStart (null: each
    /// range's start) in the whole document (pRanges null) or in the ranges given, each
    /// with its text cut to maxText units and its capture groups. maxText below 0
    /// (`FindMatchesCountOnly`) asks a counting page: the same counts, `m_bMore` and
    /// `m_ptNext`, but no items (no texts or groups are read). 0, 0x80004004 when pCancel
    /// is set, or the status of the setup or of the find; 0x8007001E when the source file
    /// changed under lines read in place, 0x8007000E when memory ran out (the result then
    /// empty).
    ov::HRESULT FindMatchesPage(const char16_t* pszFind, uint64_t nFlags, const std::vector<CFindMatchesRange>* pRanges,
                                const CPointU* pStart, int64_t pageSize, int64_t maxText, CFindMatchesResult& result,
                                const std::atomic<bool>* pCancel);
    /// The page itself, inside the out-of-memory scope `FindMatchesPage` opens
    /// (find/find_setup.cpp).
    ov::HRESULT FindMatchesPageInScope(const char16_t* pszFind, uint64_t nFlags,
                                       const std::vector<CFindMatchesRange>* pRanges, const CPointU* pStart,
                                       int64_t pageSize, int64_t maxText, CFindMatchesResult& result,
                                       const std::atomic<bool>* pCancel);
    /// A 64-bit fingerprint of lines [nFirst, nLast) (cut to the complete lines): 0, or
    /// 0x80004005 when a line cannot be reached (pHash unwritten).
    ov::HRESULT GetHash(uint64_t* pHash, int64_t nFirst, int64_t nLast);
    /// One scan loop of the family (find/scan_frame.h holds the table of its instances).
    template <EFindStorage TStorage, EFindMatch TMatch, EFindDir TDir, EFindFilter TFilter, EFindRange TRange,
              EFindEol TEol>
    ov::HRESULT FindStringLogicalScan(const CFindScanArgs& args);
    /// The parallel candidate-line pre-scan of the whole-document loops (see
    /// `PFN_FIND_CANDIDATE_LINE`); stop (with stopContext), when given, is asked on the
    /// calling thread while it runs, and its true answers -3 (see
    /// `ov::find_detail::CCandidateRequest::stop`).
    int64_t FindCandidateLine(int64_t first, int64_t last, const char16_t* find, int64_t n, const char16_t* alt,
                              uint64_t flags, bool forward, bool (*stop)(void*) = nullptr,
                              void* stopContext = nullptr);
    /// Thresholds of the scan loops.
    CFindTuning m_findTuning;
    /// The backward-find anchor: set by the view before a backward regular-expression
    /// find; every loop clears the set flag when it wraps.
    int32_t m_nFindAnchorX = 0;
    int64_t m_nFindAnchorY = 0;
    bool m_bFindAnchorSet = false;
    // ---- end of the find block ----------------------------------------------------------

    // ---- Regular-expression match inside a string (structure/regex_in_string.cpp) ------
    /// The first match of `FindRegexInString`: its bounds in the text, where a following
    /// search continues (its end), and (start, end) unit indexes from the start of the text
    /// of group 0 and the capture groups asked for.
    struct CRegexStringMatch {
        const char16_t* m_pBegin = nullptr;
        const char16_t* m_pEnd = nullptr;
        const char16_t* m_pNext = nullptr;
        std::vector<std::pair<int32_t, int32_t>> m_aGroups;
    };
    /// Whether the whole of text matches find (a regular expression, or a fuzzy pattern
    /// with find flag bit 48); with replace and result, result receives the expanded
    /// replacement. 1 match, 0 none, -1 a missing or empty pattern or text, -21 a pattern
    /// that does not compile or a replacement that does not expand, -2
    /// (`ov::WholeMatchTooLong`) a text longer than the regular-expression engine's window
    /// that a pattern without a bound on its matches cannot search (a bounded pattern is
    /// searched in slices, or cannot take such a text whole: 0). The compiled pattern
    /// lives only for the call; the document is not read. No caller yet (the macro objects).
    int MatchRegexInString(uint64_t flags, const char16_t* find, const char16_t* text, const char16_t* replace,
                           std::u16string* result, CPointU pos, bool flag) const;
    /// The first match at or after from (null: the start of text, the text before it unseen by the pattern),
    /// with group 0 and each capture group (empty too) up to groups, up to the first that took no part: 1 a match,
    /// 0 none, -1 a missing pattern or text or an empty pattern (an empty text is searched), -21 a pattern that does not compile or a replacement, -2
    /// (`ov::WholeMatchTooLong`) a text longer than the engine's window that a pattern
    /// without a bound on its matches cannot search (a bounded one is searched in slices).
    /// result and match are written only when the result is 1.
    int FindRegexInString(uint64_t flags, const char16_t* find, const char16_t* text, const char16_t* from,
                          int groups, CRegexStringMatch* match, const char16_t* replace, std::u16string* result,
                          CPointU pos, bool flag) const;
    // ---- end of the regular-expression match block ----------------------------------

    // ---- Line-array edits and deleting text (edit/delete_lines.cpp, edit/line_array_insert.cpp,
    // ---- edit/line_split_trim.cpp, edit/delete_string.cpp, edit/delete_not_hidden.cpp) ----
    /// Removes line records [first, end) with their storage, bookmarks and release-queue
    /// entries, in batches of `m_nDeleteBatchLines`; the view-line recomputation's result
    /// (0 when deferred or in compare mode).
    int64_t DeleteLines(int64_t first, int64_t end, bool defer);
    /// Removes one line record (the deletion hook first).
    void DeleteLine(int64_t line);
    /// Removes line records [first, end) with only the release of their storage.
    void DeleteLinesCore(int64_t first, int64_t end);
    /// Release the storage of the lines [first, end) and flag them for deletion.
    void ReleaseLinesSm(int64_t first, int64_t end);
    void ReleaseLines(int64_t first, int64_t end);
    /// Frees a record's wrap positions and drops its text pointer and held mark.
    void ReleaseLineStorage(CStrLine* rec);
    /// Called before lines [first, end) are removed by an edit: difference records and the
    /// narrowed range.
    virtual void OnDeleteLines(int64_t first, int64_t end);
    /// Opens an empty record at line with the line-end kind; recalc recomputes its view
    /// line. The record, or null when the array cannot grow or the line file refused it.
    CStrLine* InsertNewLine(int64_t line, uint8_t kind, bool recalc);
    /// Splits the CR LF of line (not the last) into a CR line and an empty LF line after
    /// it; the text stays as it reads. False when the record cannot be added.
    bool SplitCrLfBreak(int64_t line);
    /// Joins a CR line and the empty LF line after it (not the last) into one CR LF line;
    /// false when the lines are not such a pair.
    bool JoinCrLfBreak(int64_t line, bool defer);
    /// Inserts an empty line at line; the line above gets kind (0xFF: chosen).
    void InsertEmptyLine(int64_t line, uint8_t kind);
    /// Moves the narrowed range for a line inserted at line.
    void ShiftRestrictForInsert(int64_t line);
    /// Splits a line at every line feed in its text; the splits made. count (may be null)
    /// grows by the units up to and including each line feed handled.
    int64_t BreakStrLineByLF(CStrLine* rec, int64_t line, int64_t* count);
    /// Trims trailing blanks of the narrowed range's lines, keeping those before caretX on
    /// the caret line; true when a line changed.
    bool TrimRightLines(int64_t caretLine, int64_t caretX);
    /// Inserts an array of line records (of the document's kind, texts in its storage) at
    /// pos: the first joins the line at pos, the last takes the line's tail. The array
    /// is emptied. 0, 0x80004005 (no such line), 0x8007000E or the reservation's failure.
    ov::HRESULT InsertStrLineArray(CPointU pos, CStrLineArray& lines, CPointU* endPos);
    /// Moves the records of lines into the document at line and marks them modified; x
    /// is where the insertion ended on its last line. False when there is no room.
    bool InsertLines(int64_t line, CStrLineArray& lines, int64_t x);
    /// Deletes [start, end) (start out: where the text was). defer leaves the view lines
    /// to the caller; filter trims the range to visible lines. 0, 0x80004005 outside the
    /// narrowed range or for an empty filtered range, or a failure of the deletion.
    ov::HRESULT DeleteStringLogical(CPointU& start, CPointU end, bool defer, uint32_t flags, bool filter);
    /// A deletion that would take every line the filter shows away (whole lines, its ends
    /// taken off hidden lines as FilterTopBottom takes them) ends instead at the text end of
    /// the range's last shown line, which stays as an empty shown line (an edit, not Undo or
    /// Redo). Only while the edit state's m_bKeepALineShown is set (typing and paste over a
    /// selection, `CKeepALineShown`): other deletions take what they were asked to.
    void KeepALineShown(CPointU start, CPointU& end);
    /// Makes each CR line before an empty LF line inside [start, end) one CR LF line, with
    /// undo steps (end out: moved up by the lines joined).
    void JoinCrLfPairsIn(CPointU start, CPointU& end, bool defer);
    /// Whether line y is a CR line before an empty LF line (the pair reads as one CR LF).
    bool IsCrLfPair(int64_t y);
    /// Makes the pair at y one CR LF line, in two undo steps; false when an edit failed,
    /// the pair then as it was (a CR that could not come back splits the pair again and
    /// takes the deletion's undo records out).
    bool JoinCrLfPair(int64_t y, bool defer);
    /// The flags of a CR line and the empty LF line after it, before they were joined.
    struct CCrLfPairFlags {
        uint8_t byFlags;
        uint16_t wChanged;
        uint8_t byNextFlags;
        uint16_t wNextChanged;
    };
    CCrLfPairFlags CrLfPairFlags(int64_t y);
    /// Splits the line at y, joined from a pair with those flags, into the CR line and the
    /// empty LF line again (records only: the text of a join is the pair's).
    void SplitCrLfPair(int64_t y, const CCrLfPairFlags& flags);
    /// One range with its undo step (operation 5 plus flags).
    ov::HRESULT DeleteStringLogicalSub(CPointU& start, CPointU end, bool defer, uint32_t flags);
    /// The visible whole lines of [start line, end line) in a filtered document; 0x80004004
    /// when cancelled before anything was removed (undo list as on entry).
    ov::HRESULT DeleteNotHiddenString(CPointU start, CPointU end, bool defer);
    void DeleteStringLogicalFast(int32_t from, int32_t to, int64_t line);
    /// The range of a word at pos: kind 0 the whole word, 1 to its end, 2 from its start.
    void DeleteWordSub(CStrLine* rec, CPointU pos, CPointU& start, CPointU& end, int kind);
    /// The record of a visible line, or null.
    CStrLine* GetStrLineIfValid(int64_t line);
    /// Lines of one removal batch of DeleteLines (lowered by tests).
    int64_t m_nDeleteBatchLines = int64_t(1) << 24;
    bool m_bDeletingLines = false;
    /// Test seam: runs inside the out-of-memory scope of a fast deletion's undo record.
    void (*m_pfnBeforeFastDeleteRecord)(CDocCore* doc) = nullptr;
    /// Test seam: runs inside the out-of-memory scope of the copy of a step's caret records
    /// to its way back (CopyCaretRecords).
    void (*m_pfnBeforeCaretRecordsCopy)(CDocCore* doc) = nullptr;
    /// Test seam: runs as a new step of the undo list begins (OpenHistoryStep).
    void (*m_pfnHistoryStepOpened)(CDocCore* doc) = nullptr;
    // Parts of the deletions above.
    ov::HRESULT DeleteVisibleText(CPointU& start, CPointU end, bool defer, uint32_t flags);
    ov::HRESULT DeleteLineSpan(CPointU start, CPointU end, bool defer, bool& bookmarkMoved, int64_t& lastLine);
    ov::HRESULT RecordVisibleRuns(int64_t first, int64_t end);
    // ---- end of the line-array edits and deleting text block -------------------------

    // ---- Parallel read of a buffer cut into counted parts (read/size_known_read.cpp) ----
    /// Converts one part (on a worker or the calling thread) inside its out-of-memory scope
    /// and map-fault guard; a failure sets the read's stop flag. 0, 0x8007000E, 0x8007001E,
    /// 0xA0000033 (the part did not end where its count said) or 0xA0000035.
    ov::HRESULT AsyncThreadReadFileToArray_SizeKnown2(CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                                                      CThreadReadUniqueData* part) const;
    ov::HRESULT ThreadReadFileToArray_SizeKnown2(CThreadReadData* data, CStrLineArray* array, CMyFile* file,
                                                 CThreadReadUniqueData* part) const;
    ov::HRESULT ThreadReadFileToArray_SizeKnown3(CThreadReadData* data, CMyFile* file, CThreadReadUniqueData* part,
                                                 CStrLineArray* array) const;
    /// Settings of the parallel read for tests (null: the defaults).
    const CParallelReadTuning* m_pParallelReadTuning = nullptr;
    // ---- end of the parallel read block ----

    // ---- Typing, brackets, indentation, commenting out, undo and redo, and the history
    // ---- of replace-all and threaded edits (edit/insert_char*.cpp, edit/paren_match.cpp,
    // ---- edit/indent*.cpp, edit/comment_out.cpp, history/undo_redo.cpp,
    // ---- history/undo_queries.cpp, history/replace_history.cpp) --------------------
    // Hooks of the document object (neutral here; the document object implements them).
    virtual IMacroRecorder* GetMacroRecorder() { return &m_MacroRecorder; }
    /// Records the pending typing run as one undo step (record) and empties it.
    virtual void FinishTypedText(bool record) { (void)record; }
    /// Deletes the character before pos with undo; the new position.
    virtual CPointU BackSpaceLogical(CPointU pos, bool force) { (void)force; return pos; }
    /// Deletes the character at pos as overwrite typing and the Delete key do (a line end
    /// too unless stopAtLineEnd, which is then cleared); the new position.
    virtual CPointU DeleteCharOverwrite(CPointU pos, bool& stopAtLineEnd) { (void)stopAtLineEnd; return pos; }
    /// Inserts ch at pos with a fast undo step; the new position.
    virtual CPointU InsertCharLogicalFast(CPointU pos, uint32_t ch) { (void)ch; return pos; }
    /// Sets the modified flag; false also turns unsaved line marks into saved ones.
    virtual void SetModifiedFlag(bool modified);
    /// Sets the separated-values mode (the document object also re-lays the views).
    virtual void SetCsvModeFromUndo(uint8_t mode) { m_nCsvMode = mode; }
    virtual void SearchDeselectAll() const {}
    /// Whether a replayed deletion in cell mode was a cell edit.
    virtual bool IsCellEditUndo() { return false; }
    /// Matches a pattern of the configuration against a whole line: 1 on a match (the other
    /// answers of `ov::FrameMatchRegex`). Automatic indentation is its only caller. On the line
    /// the Enter or the typed character is on it takes every other answer as no match,
    /// `ov::WholeMatchTooLong` included (a rule without a bound over a line past the engine's
    /// window): a rule that cannot be told only leaves the new line's indentation as it would
    /// be without the rule, where the user sees it at once, and nothing else is changed. The
    /// walk up the lines above (`FindIndentStatement`) stops on a line whose rule cannot be
    /// told as on a match, so it never walks past a line that may end a statement and the new
    /// line never silently takes the indentation of a line above it. A rule is matched whole,
    /// so it reads the whole line (no slice at its start could answer).
    int FrameMatchRegex(const char16_t* pattern, const char16_t* text) const;

    // Typed characters (edit/insert_char.cpp).
    /// Inserts one typed character at pos (10 starts a new line of kind lineEnd: 0-3,
    /// 0xFF the split line's kind, 0xFE keeps the LF in the text); the caret after it.
    CPointU InsertCharLogical(CPointU pos, uint32_t ch, uint8_t lineEnd, bool noAutoIndent);
    /// Enter in overwrite mode: the caret moves one view line down, or a line break is
    /// inserted when there is no view line below.
    CPointU InsertEnterOverwrite(CPointU pos, CPointU view, uint8_t lineEnd);
    /// Indentation width of a string's leading blanks (a tab counts 1 in cells).
    int32_t GetIndentWidth(const char16_t* text, int32_t n) const;
    int GetConfigIndentSpace() const;
    /// Tabs typed or made by indentation become spaces.
    bool TabsBecomeSpaces() const { return IsInsertTabSpace(); }
    CPointU InsertLineBreak(CPointU pos, uint8_t lineEnd, bool noAutoIndent, uint32_t revision);
    /// Re-indents the line for a typed character; done when the character was inserted.
    CPointU IndentOnTypedChar(CPointU pos, uint32_t ch, bool& done);
    CPointU InsertTabAsSpaces(CPointU pos);
    /// The typing-run bookkeeping of a typed character (closer: the pair it closed).
    void RecordTypedChar(CPointU& caret, uint32_t ch, uint32_t revision, char16_t closer);
    /// Overwrite typing: deletes the character at pos (DeleteCharOverwrite, stopping at the
    /// line's end) as part of the typing run the next typed character joins: the text taken
    /// out is kept with the run (the recorder's overwritten text) instead of a step of its
    /// own, so that the run's one step puts it back where the run began (records in the
    /// order of the text they name). Outside a run (undo char by char, a replay) the plain
    /// deletion with its own record. The new position.
    CPointU DeleteCharOverwriteTyped(CPointU pos);
    /// The closer of the last automatic pair (0 none) and where it stands.
    char16_t m_chAutoClosePending = 0;
    CPointU m_ptAutoClosePos;
    CPointU m_ptTypingStart;
    CPointU m_ptTypingEnd;
    /// Where the caret stood after the run's last character (before an automatic closer).
    CPointU m_ptTypedCaret;
    /// The undo list's end when the run began: other records since, the run's end is not
    /// the last edit's.
    CHistoryMark m_typingUndoEnd;
    uint32_t m_nTypingRevision = 0;
    uint8_t m_byTypingModified = 0;
    /// The run opens a step of its own when recorded; else it closes the step it began in.
    bool m_bTypingNewGroup = false;
    /// The run began inside a step whose history was given up (the user told): it is part
    /// of that step and records nothing.
    bool m_bTypingUnrecorded = false;

    // Brackets (edit/paren_match.cpp).
    char16_t IsLeftParenChar(char16_t ch) const;
    char16_t IsRightParenChar(char16_t ch) const;
    /// Colouring attribute word at index of a line (255 outside the computed words).
    uint32_t GetPosAttr(CStrLine* rec, int64_t line, int32_t index);
    /// 1 found forward, -1 found backward, 0 none.
    int32_t FindCorresParen(CPointU& pos, CPointU& result, bool quiet, bool enclosing);
    /// 0 found (pos set), 1 not found, negative failure.
    /// One line of a backward bracket search: scans the units before index (in, out) down
    /// to the start of the line (record rec, number line), counting brackets of class cls
    /// into depth (in, out; the opening bracket that brings it from 1 to 0 is the match).
    /// 0 found (index set), 1 go on with the previous line, negative failure (-1 colours do
    /// not cover a bracket, 0x80004005 past 100 ms from startMs; startMs 0 sets no limit).
    ov::HRESULT SearchParenBackward(CStrLine* rec, int64_t line, int32_t& index, int& depth, char16_t paren,
                                    char16_t partner, int cls, int64_t startMs, bool colorsReady);
    ov::HRESULT SearchParenBackwardMulti(CDocProgress* progress, CPointU& pos, char16_t paren, char16_t partner,
                                         bool plain, bool quiet, bool colorsReady);
    /// Test seam: milliseconds of the quiet search's clock (null: the monotonic clock).
    int64_t (*m_pfnParenClockMs)() = nullptr;

    // Indentation, tabs and commenting out (edit/indent.cpp, edit/comment_out.cpp).
    int32_t ReduceIndent(const std::u16string& indent, int32_t width) const;
    void IncreaseIndent(std::u16string& indent, int32_t target) const;
    void IncreaseIndentDiff(std::u16string& indent, int32_t target) const;
    /// Tabs of text become spaces from display column `column`; the tabs replaced.
    int32_t TabToSpaceRef(int32_t column, std::u16string& text) const;
    /// Rewrites the leading blanks as tabs and spaces when they reach a tab width.
    bool SpaceToTabRef(std::u16string& text) const;
    bool TabifySelLogical(int64_t first, int64_t end, bool spacesToTabs);
    /// Whether TabifySelLogical over the lines would change one, changing nothing itself: 1
    /// a line would change (or one not held in memory may: it is not loaded for the look), 0
    /// none would, ov::E_ABORT when the user cancelled the edit's progress (looked at before
    /// the first line and every so many), ov::E_OUTOFMEMORY when memory ran out (it may).
    ov::HRESULT TabifyWouldChange(int64_t first, int64_t end, bool spacesToTabs);
    /// The indent width of the statement that line belongs to; -1 when a line the walk up
    /// reads cannot be loaded (no width is judged from a line taken for empty).
    int32_t FindIndentStatement(int64_t line);
    /// The indent width of the block that the end at pos closes; -1 as `FindIndentStatement`.
    int32_t FindIndentBegin(CPointU pos);
    bool CommentLogical(CPointU& end, CPointU& start, bool comment, int& shift);
    bool CommentSelArray(std::vector<CSel>& sels, bool comment);

    // Undo and redo (history/undo_redo*.cpp).
    bool UndoRedo(CPointU& caret, bool redo, CPointU& selStart, CPointU& selEnd, bool& flag20, bool& flag28,
                  std::vector<CSel>*& sels, bool deselect, bool& flag29, bool unused, bool& refresh, bool& flag30,
                  bool& flag31, bool& cellEdit);
    bool IsUndoEmpty() const;
    bool IsRedoEmpty() const;
    int64_t GetUndoGroupCount(bool redo, int64_t maximum) const;
    void GetUndoInfoArrayCore(std::vector<CUndoInfo>& out, int64_t maximum, bool redo, bool markAfter) const;
    void SetUndoRedoList(CHistoryList* undo, CHistoryList* redo);
    /// Changes when the document is replaced by another (a replay in progress aborts).
    uint64_t m_nDocGeneration = 0;
    bool m_bInUndoRedo = false;
    /// After UndoRedo: the user stopped the replay at a report of its progress (part-way,
    /// the records replayed a step of the other list, or before anything changed).
    bool m_bReplayStopped = false;
    /// Set around the replay of UndoReplace: the replay leaves the views' search selections
    /// (and the selections a pass walks inside them) where they are.
    bool m_bReplayKeepsSelections = false;
    /// After UndoRedo: the last column of the box of whole columns the replay gave back,
    /// when its record kept it (HistoryFlag::EndColumnKept); else -1.
    int32_t m_nReplayedLastColumn = -1;
    /// The same for the first column (HistoryFlag::StartColumnKept).
    int32_t m_nReplayedFirstColumn = -1;
    /// SaveHistoryCaretBeforeReplay opened the group the next UndoRedo records into.
    bool m_bReplayGroupOpened = false;

    // History of replace-all and threaded edits (history/replace_history.cpp).
    ov::HRESULT AddDiffReplaceInfoArray(std::vector<CReplaceInfo>* list, CHistoryHeap* heap, CPointU start,
                                        const char16_t* found, int foundLength, const char16_t* text, int length,
                                        uint64_t findFlags, CPointU end, bool diffOnly, std::u16string& scratch);
    void SaveHistoryReplaceArrayStart();
    void ActualReplaceSaveFirst(const std::vector<CReplaceInfo>* list, bool markerOnly);
    ov::HRESULT ActualReplaceLoop_PromptDiscardUndo(std::vector<CStartEndBuf>& collected, const CHistoryHeap* heap);
    /// Appends a worker's records (texts in the undo list's borrowed heap) to the undo
    /// list; firstState starts as the modified flag and becomes -1.
    void CombineThreadHistory(CHistoryList* worker, int& firstState, bool keepWorkerFlags);
    /// Replays the run of operation-9 records of the replayed list ending at index i
    /// (in, out: the last record taken); the records taken after the first, or a
    /// negative status. shared is the group's shared old text. end tells how it ended.
    struct CReplayRunEnd {
        /// The run ended early (cancel, document replaced) after record i, which was replayed.
        bool stopped = false;
        /// A failure: memory ran out.
        bool noMemory = false;
        /// A failure: the last record's line could not be had (the file changed on disk),
        /// that record unchanged.
        bool sourceChanged = false;
        /// A failure after lines changed: the lowest record whose line may have changed (the
        /// records from it up to the run's first); -1 when no line changed.
        int64_t changedFrom = -1;
    };
    int64_t ReplayReplaceRun(CHistoryList& list, int64_t& i, std::u16string_view shared, bool& continues,
                             CReplayRunEnd& end);
    template <int TStorage>
    int64_t ReplayReplaceRunT(CHistoryList& list, int64_t& i, std::u16string_view shared, bool& continues,
                              CReplayRunEnd& end);
    /// The text kept while a run of replaced-text records is replayed.
    struct CReplayRunText {
        std::u16string scratch;    // the text a record took out
        std::u16string_view kept;  // the run's shared text in the other list, once recorded
        bool shareFirst = false;   // the next text taken out becomes the shared one
        bool noMemory = false;     // the last record not replayed found no memory
        ov::HRESULT unread = 0;    // the status of its line that could not be had, if so
    };
    /// Replays one replaced-text record of a run; false when it cannot be replayed (the
    /// line and both lists unchanged). With `slot` its record for the other list goes
    /// there (a slot the caller made in that list), else it is appended.
    bool ReplayReplaceRecord(const CHistoryRecord& record, std::u16string_view shared, CReplayRunText& run,
                             CHistoryRecord* slot = nullptr);
    /// Set while the history was dropped during the running threaded operation: the
    /// remaining worker lists are discarded.
    bool m_bThreadHistoryDropped = false;
    CBasicMacroRecorder m_MacroRecorder{this};
    // ---- end of the typing, undo and replace history block --------------------------

    // ---- Applying replacement lists (core/document/replace/) ----------------------------
    /// Applies a sorted list of non-overlapping replacements as one edit: the loop that
    /// suits the list's shape changes the lines (mode 1 and 2: the separator-layout and
    /// inline-break loops; mode 3: the separator-layout loop with an undo step whose undo
    /// splits the lines and whose redo joins them; mode 4: mode 0 for that undo), the applied changes become one undo step (a replace-array
    /// start record with replaceArray, else a revision record, then one replace record per
    /// change), the collected new lines are inserted, sels (may be null) are placed on the
    /// replaced text, and the view lines (unless replaceArray) and positions are recomputed.
    /// flags: find flags; bit 32 keeps the literal kind of every inserted line break.
    /// noInsert: the caller guarantees that no record inserts text. 0; 1 when no history
    /// was written; 0x80004005 for records out of order, overlapping or outside the
    /// document (nothing changed); 0x80004004 when the user cancelled; 0x8007000E without
    /// memory. A failure or cancel after a change keeps the records applied so far, with
    /// their new lines and their history; applied (may be null) receives how many of the
    /// caller's records were applied: the loops go from the last record back, so those are
    /// the list's last ones (records joined at a CR LF are applied together).
    ov::HRESULT ActualReplace(std::vector<CReplaceInfo>* infos, CDocProgress* progress, uint64_t flags,
                              bool replaceArray, std::vector<CSel>* sels, uint8_t mode, bool noInsert,
                              int64_t* applied = nullptr);
    /// Keeps the text of [start, end) for undo in heap (*outText, null when nothing was
    /// kept); outLength (may be null) receives its units (a CR LF counting one with
    /// combineCrLf). 0, 0xA0000027 when it was too large (the undo history is cleared),
    /// 0x80004004, or another failure.
    ov::HRESULT ActualReplaceSaveText(CPointU& start, CPointU& end, int64_t* outLength, char16_t** outText,
                                      CHistoryHeap* heap, bool combineCrLf);
    /// The apply loops (one per list shape); each returns 0 or the status that stopped it,
    /// the records below the stopping one applied.
    ov::HRESULT ActualReplaceLoop_Delete(CReplaceRun& run);
    ov::HRESULT ActualReplaceLoop_DeleteSingleLine(CReplaceRun& run);
    ov::HRESULT ActualReplaceLoop_InsertSingleLine(CReplaceRun& run);
    ov::HRESULT ActualReplaceLoop_SingleLine(CReplaceRun& run);
    template <bool TSameStr, bool TSeparateCRLF>
    ov::HRESULT ActualReplaceLoop_Insert(CReplaceRun& run);
    template <bool TSameStr, bool TSeparateCRLF>
    ov::HRESULT ActualReplaceLoop_General(CReplaceRun& run);
    ov::HRESULT ActualReplaceLoop_Mode1(CReplaceRun& run);
    ov::HRESULT ActualReplaceLoop_Mode2(CReplaceRun& run);
    /// Applies record i (flush: the last record that reaches its start line); newEnd
    /// receives the end of the inserted text in the positions of the moment.
    template <bool TSeparateCRLF>
    ov::HRESULT ActualReplaceRecord(CReplaceRun& run, size_t i, bool flush, CPointU& newEnd);
    /// Puts a text holding line breaks in place of [start, end) (end.x not past the end
    /// line's text; endKind the line end that follows it): the start line takes the text
    /// up to the first break, the lines between are reused or collected as new lines, and
    /// the end line takes the last piece. newEnd receives the end of the text. mayJoin
    /// allows a final CR of the text to join the LF after the range (not when a change
    /// below starts there).
    template <bool TSeparateCRLF>
    ov::HRESULT InsertReplaceString(CReplaceRun& run, CStrLine* startLine, CStrLine* endLine, CPointU start,
                                    CPointU end, uint8_t endKind, const char16_t* text, int64_t n, bool mayJoin,
                                    CPointU& newEnd);
    /// Removes every line slot marked for removal (found mark) and clears the count.
    void CompactLineArray();
    /// Limits of the apply loops for tests (null: the defaults).
    const CReplaceTuning* m_pReplaceTuning = nullptr;
    // ---- end of the replacement lists block --------------------------------------------

    // ---- Colour runs of a line (colour/color_pos.cpp, color_cache.cpp, triple_table.cpp,
    // hilite.cpp) ---------------------------------------------------------------------------
    // Main-thread operations: they share one process-wide scratch buffer and the document's
    // colouring state (checked in debug builds).
    /// Fills info for [first, end) of a line: the default fill, then the passes in their
    /// fixed order. attr is the line's start attribute, tabMode 0 none, 1 tabs, 2 tabs and
    /// spaces; noExtras and attrOnly choose the link-query and attribute-only forms;
    /// defColor is the default colour word, [tagPos, tagPos + tagLen) the matching tag,
    /// charClass the line's character-class byte. Result: 105 for a null text or an array
    /// that cannot be sized, otherwise the colour word the token runs leave.
    uint32_t CalcColorPos(CColorArrayInfo* info, const char16_t* text, int32_t length, int32_t first, int32_t end,
                          uint8_t attr, uint8_t tabMode, bool noExtras, bool attrOnly, uint32_t defColor,
                          int32_t tagPos, int32_t tagLen, uint8_t charClass);
    /// As CalcColorPos, copied from a cached computation of a window 32,768 units wider on
    /// each side; key names the line and its revision (`ColorCacheKeyOf`). 105 also when the
    /// cache has nothing to give.
    uint32_t CalcColorPosCached(CColorArrayInfo* info, const char16_t* text, int32_t length, int32_t first,
                                int32_t end, uint8_t attr, uint8_t tabMode, bool noExtras, bool attrOnly,
                                uint32_t defColor, int32_t tagPos, int32_t tagLen, uint8_t charClass,
                                const ov::CColorCacheKey& key);
    /// The calling thread's colour-run array: made empty on first use (no runs, first
    /// covered position -1), released when the thread ends.
    static CColorArrayInfo* FrameColorInfo();
    /// The cache key of a logical line now: its index and the document's edit count.
    ov::CColorCacheKey ColorCacheKeyOf(int64_t line) const;
    /// The cached array of key, made (empty) when missing; moves it to the most recent end.
    CColorArrayInfo* FindColorArrayCacheEntry(const ov::CColorCacheKey& key);
    /// True when CalcColorPos must see the whole line rather than a window.
    bool NeedLengthCalcColorPos(uint8_t attr, bool noExtras, bool attrOnly) const;
    /// Sizes info for [first, end) and fills it with slot; false when it cannot be sized.
    bool AllocColorArrayInfo(CColorArrayInfo* info, int32_t first, int32_t end, uint8_t slot);
    /// The token loop: colours the runs of the line's syntax states over [0, visEnd) (the
    /// array covers up to end); attr and color are carried in and out.
    void CalcAttr(CColorArrayInfo* info, const char16_t* text, int32_t length, const char16_t* lower, int32_t first,
                  int32_t visEnd, uint8_t& attr, bool noExtras, uint32_t& color, int32_t end);
    /// Colours one run [runStart, runEnd) of syntax attribute attr; tokenEnd is where the
    /// tokenizer ended the run (-1 none), end the end of the array's range. Gives the colour word.
    uint32_t CalcColorPosToken(CColorArrayInfo* info, const char16_t* lower, int32_t runStart, int32_t runEnd,
                               int32_t tokenEnd, const char16_t* text, uint8_t attr, bool noExtras, int32_t end,
                               uint32_t color, int32_t length, bool beforeRange);
    /// Highlight words and regular-expression items of a kind over a run: 0, or the slot of
    /// a whole-line item that matched.
    uint8_t CalcHilite(CColorArrayInfo* info, const char16_t* lower, int32_t runStart, int32_t runEnd,
                       int32_t tokenEnd, const char16_t* text, uint8_t kind, bool insideTag, bool atLineStart,
                       int32_t end, int32_t length, bool beforeRange);
    /// Rebuilds the colour triple table from the configuration's colour tables.
    void BuildScTripleTable();
    /// Applies the triple of slot to [from, to) of info (clipped as insertions are).
    void ApplyScTriple(CColorArrayInfo* info, int32_t from, int32_t to, uint8_t slot);
    /// Empties the colour-array cache (the configuration or the colours changed).
    void ClearColorCache();
    /// Forgets everything derived from the configuration: cache, triple table and the
    /// compiled highlight items. Called when the configuration is (re)installed.
    void ClearColourState();
    /// The document's colouring state, made on first use.
    ov::CColourState& ColourState();

    // Virtual steps of CalcColorPos.
    /// The matching tag (slot 58) and a bookmarked line's colour (slot 59).
    virtual void CalcColorEarly(CColorArrayInfo* info, int32_t first, int32_t visEnd, int32_t tagPos, int32_t tagLen,
                                uint32_t defColor);
    /// Between the token runs and the tab marks; empty in the document core.
    virtual void CalcColorMiddle(CColorArrayInfo* info, const char16_t* text, int32_t length);
    /// Tag links, markers, Unicode and invalid characters, spelling, filter and search matches.
    virtual void CalcColorLate(CColorArrayInfo* info, const char16_t* lower, const char16_t* lowerFirst,
                               const char16_t* lowerVisEnd, const char16_t* text, int32_t length, int32_t first,
                               int32_t visEnd, bool noExtras, bool attrOnly);
    /// Whether the late passes need whole lines (never in the attribute-only form).
    virtual bool CalcColorNeedsLength(bool attrOnly) const;
    /// Called after the search highlight changed: the colour cache is emptied and the colour
    /// state's epoch moves, so no pane keeps rows drawn with the old highlight.
    virtual void OnFindHiliteChanged();
    /// The search highlight is drawn while set (`SetFindHiliteString`).
    uint8_t m_bFindHiliteOn = 0;
    /// Tag links are coloured while set.
    uint8_t m_bTagLink = 0;

    // Passes of later work, called through their names (stand-ins answer "nothing to
    // colour": pending/colour_special_runs.cpp,
    // colour_filter_hilite.cpp, colour_markdown.cpp).
    void CalcIPv4(CColorArrayInfo* info, const char16_t* lower, const char16_t* lineEnd, const char16_t* first,
                  const char16_t* visEnd);
    void CalcIPv6(CColorArrayInfo* info, const char16_t* lower, const char16_t* lineEnd, const char16_t* first,
                  const char16_t* visEnd, const char16_t* text);
    void CalcHexColor(CColorArrayInfo* info, const char16_t* lower, const char16_t* first, const char16_t* visEnd);
    void CalcRgbColor(CColorArrayInfo* info, const char16_t* lower, const char16_t* lineEnd, const char16_t* first,
                      const char16_t* visEnd);
    void CalcUrl(CColorArrayInfo* info, const char16_t* lower, const char16_t* first, const char16_t* visEnd,
                 const char16_t* text, int32_t length, bool mayHoldWide);
    /// Character references: both kinds, HTML references only, universal character names only.
    void CalcCharRef(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                     const char16_t* visEnd);
    void CalcHtmlCharRef(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                         const char16_t* visEnd);
    void CalcUcn(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                 const char16_t* visEnd);
    /// Tab marks (tabs, or tabs and spaces) over [first, visEnd).
    void CalcTab(CColorArrayInfo* info, const char16_t* lower, const char16_t* first, const char16_t* visEnd);
    void CalcTabSpace(CColorArrayInfo* info, const char16_t* lower, const char16_t* first, const char16_t* visEnd);
    void CalcTagLink(CColorArrayInfo* info, const char16_t* lower, const char16_t* text, int32_t length, int32_t first);
    /// Characters the checked code page cannot hold, and invalid characters, among those that
    /// start in [first, visEnd) of the line [text, lineEnd).
    void CalcUnicode(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                     const char16_t* visEnd);
    void CalcInvalid(CColorArrayInfo* info, const char16_t* text, const char16_t* lineEnd, const char16_t* first,
                     const char16_t* visEnd);
    void CalcSpell(CColorArrayInfo* info, const char16_t* text, int32_t length, int32_t first, int32_t visEnd,
                   bool leaveLastWord);
    /// Colours the line comment of syntax kind in [from, to) of the lower-cased line; gives
    /// where it starts, null when there is none.
    const char16_t* CalcLineComment(CColorArrayInfo* info, const char16_t* lower, const char16_t* from,
                                    const char16_t* to, uint8_t kind);
    /// True when the word at pos is to be spell-checked, by the colour the earlier passes left.
    bool ColorToSpell(const CColorArrayInfo* info, int32_t pos) const;
    /// The spellable word at pos; false (both outputs (0, 0)) for no word or no line.
    bool GetSpellableWordLogicalCore(CPointU pos, CPointU& start, CPointU& end);
    /// The next (dir >= 1) or previous warning character of start's line from start (x -1:
    /// the line's last character): one the encoding cannot hold (encoding) or an invalid one
    /// (invalid). Gives its cluster; passedEmoji is set when an invisible character inside an
    /// emoji sequence was passed over.
    bool FindWarningCharInLine(CPointU start, int dir, bool encoding, bool invalid, CPointU& first, CPointU& end,
                               bool& passedEmoji);
    /// Whether the character at p (a surrogate pair as one) cannot be held by the checked code
    /// page; warning applies the warning-character rule of code page 65539.
    bool CannotEncodeChar(const char16_t* p, const char16_t* end, bool warning) const;
    /// True when the lower-cased link text [first, end) was opened before and visited links
    /// are drawn as such.
    bool IsVisitedLink(const char16_t* first, const char16_t* end) const;
    /// The visited-link set: lower-cased link texts.
    std::set<std::u16string> m_aVisitedLinks;
    /// Characters the code page m_nCheckCodePage cannot hold are coloured while set.
    uint8_t m_bCheckEncoding = 0;
    uint32_t m_nCheckCodePage = 0;
    // ---- The filter highlight and match lists (filter/filter_hilite.cpp,
    // filter/filter_matches.cpp, filter/filter_extract.cpp) ---------------------------
    /// Colours with the filter colour every match of the compiled filter items in a line:
    /// lower is the lower-cased copy (NUL-terminated), from the first position of it where
    /// a match may start, to the position after which none may (regular expressions search
    /// their whole scope, number ranges read up to 39 units further, never past the line).
    /// Nothing while the filter is off or has no conditions, and nothing for this line
    /// while a run or a clear holds the compiled state (the views redraw after it).
    void CalcFilterHilite(CColorArrayInfo* info, const char16_t* lower, const char16_t* from,
                          const char16_t* to, const char16_t* text, int32_t length);
    /// Whether the filter highlight needs the whole of a long line: an enabled regular
    /// expression condition that is not negative.
    bool FilterHiliteNeedsLength() const;
    /// Compiles a filter item's expression for the highlight and the match lists with the
    /// host's default syntax; null when it does not compile.
    CRegex* NewFilterHiliteRegexHost(uint64_t flags, const char16_t* pattern);
    /// Appends to list the matches of the compiled filter items in a line (pointers into
    /// text): every match of every item that takes part when all, else the first of each
    /// (the multi-string lists: the first of all). scratch receives the lower-cased copy
    /// when its capacity is not 0. Waits for a run or a clear under way. False when an
    /// item could not be applied (its expression no longer compiles or its range no
    /// longer parses under the host's settings): the list then lacks its matches.
    bool GetFilterMatches(const char16_t* text, int32_t length, CBuf<char16_t, int, false, false>& scratch,
                          std::vector<std::pair<const char16_t*, unsigned int>>* list, bool all);
    /// The plain, whole-word or fuzzy matches of one working copy starting in [from, to)
    /// of the lower-cased copy lower (the line's text is text, length units).
    void GetFilterMatch(const char16_t* lower, const char16_t* from, const char16_t* to, const char16_t* text,
                        int32_t length, const CFindHilite* copy,
                        std::vector<std::pair<const char16_t*, unsigned int>>* list, bool all) const;
    /// Appends to the job's destination one line for every shown line of [first, last)
    /// with at least one match: all its matches (sorted, the longest of each start kept)
    /// joined by the delimiter, or its first match only. 0; 0x8007000E when the destination
    /// cannot take a line; 0x80004005 when moving the destination's text to its temporary
    /// line file fails or an item can no longer be applied; the read status of a source
    /// line that cannot be read. On a failure the destination keeps the lines written
    /// before it and the job is marked partial.
    ov::HRESULT FilterExtractMatches(CExtractInfo* job, int64_t first, int64_t last, const std::u16string& delimiter,
                                     CBuf<char16_t, int, false, false>& scratch, bool all);
    void CalcFindHilite(CColorArrayInfo* info, const char16_t* lower, const char16_t* lower2,
                        const char16_t* lowerVisEnd, const char16_t* text, int32_t length);
    bool FindHiliteNeedsLength() const;
    /// Puts a find string in front of the highlight history (or over its newest entry when
    /// replaceCurrent); false when it already is the newest entry. Leaves the shown flag.
    bool SetFindHiliteCore(std::u16string find, uint64_t flags, bool replaceCurrent);
    /// Highlights the strings of a multi-string find (items is taken over and left empty);
    /// none clears the highlight, one goes to SetFindHiliteCore.
    bool SetFindHiliteMultiCore(std::vector<CFindHilite>& items, size_t count, bool replaceCurrent);
    /// Highlights every find string of a batch (built for CReplaceSimple lists,
    /// find_hilite_multi.cpp): the plain items of the four lists (same classes and order)
    /// become the plain-string lists, their texts copied into the highlight heap (made here
    /// when needed; from 262,144 items of a list on, in parallel), then the expression and
    /// number-range items follow as highlight strings; multi mode after. The old highlight
    /// goes first, but a batch highlight's heap is kept and its large group blocks are
    /// written again by new groups of about their size (the others freed before any new
    /// block is taken). Runs inside an out-of-memory scope: the escape leaves the highlight
    /// half made, for the caller to clear (`ClearFindHiliteState`). Leaves the shown flag.
    template <class TSimple>
    void SetFindHiliteMultiCore(const std::vector<TSimple>* lists, const std::vector<CReplaceItem>& regexItems,
                                const std::vector<CReplaceItem>& rangeItems);
    /// Test seam: the heap block of the next batch highlight's plain texts runs out of memory.
    bool m_bFindHiliteBlockFailForTest = false;
    /// Test seam: the text block of this group (0-3) of the next batch highlight runs out of
    /// memory; -1 none.
    int m_nFindHiliteBlockFailGroupForTest = -1;
    /// Empties the highlight array, the plain-string lists and their heap; single mode after.
    void ClearFindHiliteState();
    /// Forgets the compiled regular expressions of the highlight (they are made again when
    /// a line is coloured).
    void DropFindHiliteRegex() { m_aFindHiliteRegex.clear(); }
    /// Colours the matches of one highlighted string over [scanStart, lowerEnd] of a line
    /// (plain, whole word or fuzzy; match case or not).
    void CalcFindSub(CColorArrayInfo* info, const char16_t* lower, const char16_t* scanStart,
                     const char16_t* lowerEnd, const char16_t* text, int32_t length, const CFindHilite& entry,
                     uint8_t colour);
    /// Markdown runs of a line: 255 when keyword highlighting runs as usual, else a slot.
    uint8_t CalcMarkdown(CColorArrayInfo* info, const char16_t* lower, const char16_t* partEnd,
                         const char16_t* lowerEnd, void* ranges, int64_t line);
    // ---- end of the colour runs block ----------------------------------------------------

private:
    /// SaveHistory's body; owned as AppendRecord takes it (doc_core_history.cpp).
    ov::HRESULT SaveHistoryCore(CPointU top, CPointU bottom, uint32_t opFlags, uint32_t ch, const char16_t* text,
                                int64_t length, uint8_t modifiedMode, bool askObserver, uint32_t revision,
                                CPointU* outPos, char16_t** owned);

    std::unique_ptr<ov::CColourState> m_pColourState;
    CEditState m_editState;
    IDocPrompt m_nullPrompt;
    IDocObserver m_nullObserver;
    uint32_t m_cbStagingBytes = 0x4000000;
};

/// UTF-16 units of text that fill width display columns (a wide character that would
/// overshoot is not counted).
int64_t WidthToLengthW(const char16_t* text, int64_t length, int64_t width);

/// Lines a find pattern may span beyond its first (find flags: 0x100 regular expression,
/// 0x20000000 or 0x100000000000 count nothing), plus the configured extra search lines.
int64_t CountNLInFindString(const char16_t* pattern, uint64_t flags);

/// An elapsed-time report: its start and whether it started.
struct CTimeStatus {
    int64_t m_nStart = 0;
    uint8_t m_bStarted = 0;
    void Show(int32_t messageId, const char16_t* text) const;
};

/// Process-wide high-water mark of the byte limits asked of `GetStrPtrBufLimit`.
extern std::atomic<uint32_t> g_xColLimit;
/// Raises `g_xColLimit` to at least limit (an atomic maximum).
void RaiseColLimit(uint32_t limit);
