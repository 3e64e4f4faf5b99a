#pragma once
// CBasicDoc: the document object the host holds, over the document core: its default host
// objects, views, update frames, text access, overwrite editing and character checks.

#include "core/document/doc_core.h"
#include "core/document/doc_view.h"
#include "core/document/frequency/frequency_engine.h"
#include "core/document/view_data.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/memory/private_heap.h"
#include "core/search/multi/find_simple_item.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unordered_map>
#include <vector>

class CBasicDoc;
class CExtractInfo;
class CNumRange;
struct CEnginePass;
struct CFindSetup;
struct CReplaceInfo;
struct CJoinSeams;
struct CSortInfo;
class CFindReplacePair;

/// The words of the refusal of find in files from the document object.
extern const char16_t c_szDocumentGrepNotBuilt[];

/// The prompt of a document without a host prompt: asks nobody, answers yes to yes/no
/// questions and OK to the rest.
class CBasicDocPrompt : public IDocPrompt {
public:
    int MessageId(uint32_t id, uint32_t type) override;
    int MessageText(const char16_t* text, uint32_t type) override;
    int MessageIdText(uint32_t id, const char16_t* text, uint32_t type) override;
    int NoBackupPrompt(const char16_t* path) override;
    bool ConfirmNoUndo(bool mayCancel) override;
    bool MultilineChangeInFilter() override;
    int WarningId(uint32_t id, const char16_t* text) override;
    int WarningIdRunning(uint32_t id, const char16_t* text) override;
    int HandOverOnMainThread(void* data) override;
};

/// The observer of a document without a host observer: swallows every notification.
class CBasicDocObserver : public IDocObserver {};

/// Progress and cancellation of large-file operations.
struct CFvOpState {
    int64_t m_nPos = 0;
    int64_t m_nTotal = 0;
    int64_t m_nStart = 0;
    int64_t m_nCancel = 0;
    int64_t m_nKind = 0;
};

/// The text heap of the collector of matches: the replacement texts of one command in one
/// private heap, released as a whole.
class CFindTextHeap : public CMyHeap<char16_t, 0u, 16ul> {
public:
    /// Room for units characters and a terminator, or null when the heap cannot give it;
    /// a count that cannot be represented raises the core's bad-size error.
    char16_t* AllocText(size_t units);
    /// The allocation with this 1-based number fails (0: none).
    int64_t m_nFailAt = 0;
    int64_t m_nAllocs = 0;
};

/// Widest row of code page 65540 whose text (three units per byte) fits the readers'
/// conversion buffer.
constexpr int32_t MaxHexBytesPerLine = 22369738;
/// A conversion failed or was stopped part-way without an old-text copy: the lines converted
/// so far stay (the status of the view core's selection conversion in the same case).
inline constexpr ov::HRESULT S_CONVERT_KEPT_CHANGED = static_cast<ov::HRESULT>(0xA0000060u);

/// The document object. Made with `new` by the host, which installs its prompt, observer
/// and macro recorder, calls NewDocument, and destroys the views before the document.
/// Editing runs on one thread at a time; update frames may run on other threads.
class CBasicDoc : public CDocCore {
public:
    CBasicDoc(const CConfigCore* config, const CCharsetInfo* charset);
    ~CBasicDoc() override;

    // ---- Document object (basic_doc.cpp) ----
    /// Resets to one empty line ending in lineEnd (0 CR LF, 1 CR, 2 LF, 3 none).
    void NewDocument(uint8_t lineEnd);
    /// Sets or clears the modified flag (an untitled empty document stays unmodified
    /// outside large-file mode) and bumps the modify count.
    void SetModifiedFlag(bool modified) override;
    /// The host's objects when installed, else the document's own.
    CEditState& GetEditState() override { return m_EditState; }
    IDocPrompt* GetPrompt() override { return m_pPrompt ? m_pPrompt : &m_Prompt; }
    IDocObserver* GetObserver() override { return m_pObserver ? m_pObserver : &m_Observer; }
    CDocProgress* GetProgress() override { return m_pProgress ? m_pProgress : &m_Progress; }
    IMacroRecorder* GetMacroRecorder() override { return m_pMacroRecorder ? m_pMacroRecorder : &m_MacroRecorder; }
    /// Closes the run of typed text, recording it as one undo step when record is true.
    void FinishTypedText(bool record) override;
    /// Drop the active view's edit or search selection; nothing without an active view.
    void EditDeselectAll(bool notifyHost) const override;
    void DeselectForReplay() const override;
    void SearchDeselectAll() const override;
    /// Ends a two-document compare on this document and its partner.
    void CompareClear();
    /// The configuration's virtual space, or a box selection in the active view.
    bool IsVirtualSpace() const override;
    /// Adjusts compare records and the narrowed range after the lines [first, last) went.
    void OnDeleteLines(int64_t first, int64_t last) override;
    /// Calls the read hook when one is installed.
    virtual void CallReadHook(CMyFile* file, bool flag);
    /// Calls OnDocUpdate(flags, param) on every view in list order.
    void UpdateAllViews(long flags, void* param, int64_t unused1 = 0, int64_t unused2 = 0) override;
    void NotifyViews(uint32_t code) override { UpdateAllViews(long(code), nullptr); }
    /// Tells every view of lines inserted or removed (update kind 1 with the record).
    void NotifyViewsEdit(const CDocUpdateInfo& info) override
    {
        // (Inside a lines move the move's end tells the views.)
        if (InLinesMove())
            return;
        CDocUpdateInfo record = info;
        UpdateAllViews(1, &record);
    }
    void FollowViewsQuietly(const CDocUpdateInfo& info) override
    {
        if (InLinesMove())
            return;
        for (IBasicDocView* view : m_aViews)
            view->FollowQuietEdit(info);
    }
    void FollowViewsThroughEdits(size_t count, CEditsRef edit) override
    {
        for (IBasicDocView* view : m_aViews)
            view->FollowQuietEdits(count, edit);
    }
    bool HasViewsToFollow() const override { return m_aViews.size() > 1; }
    /// Asks each view to adjust its columns over [first, last] until one answers true.
    virtual bool AnyViewAdjust(int64_t first, int64_t last);
    /// Views register on the thread that makes them and unregister when destroyed. Adding
    /// appends the view and makes its state (may be null) the active view's; when the list
    /// cannot grow it raises and nothing changed. Removing drops every entry of the view and
    /// leaves no active view when its state was the active one.
    void AddView(IBasicDocView* view, CViewData* data);
    void RemoveView(IBasicDocView* view, CViewData* data);
    /// Sets the views aside while work on another thread changes the document: the core
    /// tells none of them anything and has no active view until they come back (aside
    /// false); a view made or gone meanwhile joins or leaves the views set aside. Main
    /// thread, which owns the views.
    void SetViewsAside(bool aside);
    bool ViewsAside() const { return m_bViewsAside; }
    /// The document side of the floor's update frames (`g_pfnBasicUpdateFrameBegin/End`).
    static void OnUpdateFrameBegin();
    static void OnUpdateFrameEnd(uint32_t flags);
    /// A frame's end without memory for its list: tells every document with views on the
    /// calling thread (update code flags), one at a time.
    static void UpdateEveryDocOfThread(uint32_t flags);
    /// UpdateAllViews at a frame's end; a view's update without memory is left out.
    void UpdateViewsAtFrameEnd(uint32_t flags);
    /// Documents alive in this process (for checks and tests).
    static size_t LiveDocumentCount();

    // ---- Find and replace commands ----
    /// The range a selection-only command works in, made by the pane object from its search
    /// range. Nothing in it is owned.
    struct CReplaceRange {
        CPointU m_ptTop;
        /// The end; a replace moves it as it edits text inside the range.
        CPointU m_ptBottom;
        /// The multi-selection the range was made from, or null (an empty one counts as none).
        std::vector<CSel>* m_pSels = nullptr;
        /// 1: a box selection.
        uint8_t m_nSelType = 0;
        /// The two positions are cells (column, line) of a separated-values document.
        bool m_bCells = false;
    };
    /// The first match of find between first and second (forward when flags hold a bit of
    /// `FindForwardMask`): 0 with the match in start and end, 1 none (also backward with
    /// both positions at (0, 0)), or a negative status. Wrap-around is not done here.
    /// Virtual for the tests that tell which road a find took.
    virtual ov::HRESULT FindScanRange(const char16_t* find, uint64_t flags, CPointU first, CPointU second,
                                      CPointU& start, CPointU& end);
    /// The next match of find from start in the direction of the flags (wrapping round with
    /// `ovFindAround`): 0 with the match in foundStart and foundEnd, 1 none (both then at
    /// start), 0x80070057 with `ovFindReplaceSelOnly` (outputs untouched) or an empty or
    /// bad pattern, else the setup's or the find's failure.
    ov::HRESULT Find(const char16_t* find, uint64_t flags, CPointU start, CPointU& foundStart, CPointU& foundEnd);
    /// Appends one record per match of the prepared pattern to list, in document order:
    /// the whole document (range null), or each selection of the range in list order, or
    /// the range itself (a box with selection type 1). A record's text is the replacement
    /// of its match (the template with an expression's groups expanded; null when empty),
    /// kept in heap. An empty match never repeats the place of the one before it and moves
    /// on by a whole character. 0, or the first failing status with the records collected
    /// before it kept; 0x8007000E when heap cannot hold a text (that match gets no record).
    ov::HRESULT FindAllMultiline(const CFindSetup& setup, const std::u16string* replace, uint64_t flags,
                                 CFindTextHeap& heap, std::vector<CReplaceInfo>& list, const CReplaceRange* range);
    /// Replaces every match of find by replace (null: empty) as one undo step, in the whole
    /// document (range null) or, with `ovFindReplaceSelOnly`, inside range (its selections,
    /// its box, its cells or its stream; m_ptBottom then moves to the end of the changed
    /// range). *count gets the replacements made, also when a failure stopped the work
    /// part-way (what was replaced stays, with its undo). 0 something replaced, 1 nothing
    /// found, 0x80070057 for a range without the flag or the flag without a range or a
    /// position of the range or its selections outside the document, 0x80004005 while the
    /// document is being read (nothing changed), else the setup's or the engine's status.
    /// The replacements open an undo step of their own and record no caret or selections:
    /// a caller that wants Undo to give them back records them first
    /// (`SaveHistoryCaretPos`) with the edit state's `m_nCombineUndo` set to 2 and
    /// `m_bNewUndoGroup` set, so that the replacements join its step, and resets
    /// `m_nCombineUndo` to 0 after the call.
    /// 0xA0000035 when a line of the range (the document without one) is longer than the
    /// engine's window while regex has no bound on its matches (it cannot be searched in
    /// slices), else 0: checked before a Replace All changes anything. The lines of a stream
    /// range, or of each selection of a multi-selection, are those holding a unit of it
    /// (`ov::LinesHoldingStream`); a box or cells take every line from top to bottom. With
    /// spansLines (the pattern's matches may span lines) a selection's start line is kept even
    /// when it starts at that line's end: a match may begin at its break.
    ov::HRESULT RefuseLinesTooLong(const CRegex* regex, const CReplaceRange* range, bool spansLines);
    /// The same for the enabled expression conditions of a filter list over the lines
    /// [first, end) it searches: a condition on a column is checked against that cell of each
    /// line (the text its expression is given), any other against the whole line.
    ov::HRESULT RefuseConditionLinesTooLong(const std::vector<CFilterDlgItem>& conditions, int64_t first, int64_t end);
    ov::HRESULT ReplaceAll(const char16_t* find, const char16_t* replace, uint64_t flags, long long* count,
                           CReplaceRange* range);
    /// Replace all for a pattern that spans lines inside range, piece by piece (each
    /// selection from the top of the document down, or the range itself): each piece's
    /// matches collected and applied, its selection then covering the replaced text with the
    /// caret at its end, m_ptBottom the end of the last piece. Adds the replacements made to
    /// *count. 0, or the status that stopped it (earlier pieces stay replaced).
    ov::HRESULT ReplaceAllMultilineInRange(const CFindSetup& setup, const std::u16string& replace, uint64_t flags,
                                           long long* count, CReplaceRange& range);

    // ---- Find all and found-line marks (basic_doc_find_all.cpp) ----
    /// Counts every match of find (*count; *lines, may be null, the lines that hold one),
    /// in the whole document or in range (with `ovFindReplaceSelOnly`); with `ovFindBookmark`
    /// and no list bookmarks their lines; with sels (emptied first) turns them into a
    /// multi-selection, the last match first, carets at the ends. 0 some match, 1 none,
    /// 0x80070057 when the flag and the range disagree or a position of the range lies
    /// outside the document, 0x80004005 while the document is being read, 0x8007000E when
    /// the selections do not fit (the list then empty, the counts 0), else the setup's or
    /// the engine's status.
    ov::HRESULT FindAll(const char16_t* find, uint64_t flags, long long* count, CReplaceRange* range,
                        std::vector<CSel>* sels, long long* lines);
    /// Gives every line that holds a match of find the found-line mark, the old marks
    /// cleared first; *count gets the lines marked. 0 some line marked, 1 none (also for a
    /// null or empty find), 0x80004005 while the document is being read (no mark touched),
    /// else the setup's or the engine's status.
    ov::HRESULT MarkFoundLines(const char16_t* find, uint64_t flags, long long* count);
    /// Removes every found-line mark (nothing to do when none was set).
    void ClearFoundLines();
    /// Test seam: the text allocation with this 1-based number in each collector heap a
    /// command makes fails (0: none).
    int64_t m_nFindHeapFailAtForTest = 0;

    // ---- Several-strings find and replace (basic_doc_multi.cpp) ----
    /// One item of a batch, in the order the host lists them: the find text (not empty),
    /// the replace text (a find ignores it) and the item's own find flags (match case,
    /// whole word, regular expression and number range are read here, the rest by the
    /// engine).
    struct CMultiItem {
        std::u16string strFind;
        std::u16string strReplace;
        uint64_t nFlags = 0;
    };
    /// A batch as the multi-string engine scans it: the plain items in four lists by
    /// comparison class (0 match case; 1 ignore case, lowered; 2 and 3 the same for whole
    /// words), each ascending by length then by units with no repeat and no empty text,
    /// the expressions and number ranges in item order with their compiled forms. Filled
    /// once by Make, read-only afterwards (many threads may read it); owns every text
    /// and compiled object the records point to.
    class CMultiArrays {
    public:
        CMultiArrays() = default;
        CMultiArrays(const CMultiArrays&) = delete;
        CMultiArrays& operator=(const CMultiArrays&) = delete;
        ~CMultiArrays();
        /// The units of a copy of text appended to m_aKeep; they stay where they are for
        /// the life of the object.
        const char16_t* Keep(const std::u16string& text);
        /// Builds the lists from items: m_aReplace with replace, else m_aFind; the number
        /// ranges parse with the locale's separators. Among plain items of one class with
        /// the same find text the first in items stays. 0; 0x80070057 an empty find text or
        /// one longer than 2^31 - 1 units; 0xA0000040 an expression that does not compile;
        /// 0xA0000039 a number range that does not parse; 0x8007000E out of memory. After a
        /// failure the object holds what was made so far, for its destructor only.
        ov::HRESULT Make(const std::vector<CMultiItem>& items, bool replace, const CNumberLocale& locale);

        std::deque<std::u16string> m_aKeep;
        std::vector<CFindSimple> m_aFind[4];
        std::vector<CReplaceSimple> m_aReplace[4];
        std::vector<CReplaceItem> m_aRegexItems;
        std::vector<CReplaceItem> m_aNumRangeItems;
        std::vector<CRegex*> m_apRegex;
        std::vector<CNumRange*> m_apNumRange;
        /// Test seam: the Keep call with this 1-based number runs out of memory (0: none).
        int64_t m_nKeepFailAt = 0;
        int64_t m_nKeeps = 0;
    };
    /// The next match of any item from start in the direction of flags, wrapping round
    /// once with `ovFindAround`: 0 with the match in matchStart and matchEnd (on one line),
    /// 1 none, else Make's failure or the engine's (0x80004004 cancelled). The outputs are
    /// set only on a match.
    ov::HRESULT FindMulti(const std::vector<CMultiItem>& items, uint64_t flags, CPointU start, CPointU& matchStart,
                          CPointU& matchEnd);
    /// Replaces every match of every item in the whole document (its narrowed range) in
    /// one pass as one undo step; *count (may be null) gets the replacements, also when a
    /// failure stopped the work part-way. 0x80004005 while the document is being read and
    /// Make's failure with nothing replaced, else the engine's status unchanged
    /// (`GrepReplaceDocMF`: 0 also when nothing was replaced or the document is read-only,
    /// 0x80004004 cancelled); 0x8007000E when memory runs out outside the engine.
    /// The replacements open an undo step of their own and record no caret or selections:
    /// a caller that wants Undo to give them back records them first
    /// (`SaveHistoryCaretPos`) with the edit state's `m_nCombineUndo` set to 2 and
    /// `m_bNewUndoGroup` set, so that the replacements join its step, and resets
    /// `m_nCombineUndo` to 0 after the call.
    ov::HRESULT ReplaceMulti(const std::vector<CMultiItem>& items, uint64_t flags, int64_t* count);
    /// Test seam: each batch the two commands build runs out of memory at this Keep call.
    int64_t m_nMultiKeepFailAtForTest = 0;

    // ---- Find in files (core/document/grep/pending/document_find_in_files.cpp) ----
    /// Find in files from the document object: not built yet. Writes no line, shows
    /// c_szDocumentGrepNotBuilt through the prompt, sets *foundOut (may be null) to 0 and
    /// answers 0x80004001.
    ov::HRESULT Grep(const CFindReplacePair* items, int count, const char16_t* pathAndSpec, uint32_t codePage,
                     const char16_t* ignore, int64_t maxFound, int64_t* foundOut, uint64_t earliest,
                     uint64_t latest, int32_t linesBefore, int32_t linesAfter, const char16_t* separator,
                     const char16_t* header);

    // ---- Separator layout and validation (basic_doc_csv.cpp) ----
    /// Lays out [first, last) (last -1: to the end) by the validation flags; with 0x4 only
    /// what the active view shows (the first 200 lines without one).
    int32_t ValidateCsv(int32_t column, int64_t first, int64_t last, uint32_t options) override;
    /// Lays out [first, last) keeping the messages in m_aValidatorMsg (a whole-document
    /// pass replaces them, a partial one those of its lines, a quiet one none).
    int32_t AdjustSepPos(int32_t column, int64_t first, int64_t last, uint32_t code, CPointU* outPos,
                         uint32_t options) override;
    /// Puts the layout in mode (the positions emptied) and lays out the whole document;
    /// messages (may be null) receives a copy of the document's messages.
    int32_t AdjustColumns(uint8_t mode, uint32_t flags, std::vector<CDocValidatorMsg>* messages);
    /// Converts the document into mode (0: fixed-width columns) with the conversion flags
    /// (ovCsvHalfWidth, ovCsvDiscardUndo, ovCsvTruncateUnfit, ovCsvPromptInvalid) as one
    /// undo step. From a mode the text's own cells are converted; from fixed-width text
    /// (mode 0) the columns end at the running sums of widths (count of them; none: the
    /// positions the document has, else those found in the text). 0x80070057 for a mode
    /// outside the table, fixed width into fixed width, a width below 1 or running sums
    /// beyond 2^31 - 1 (the positions kept as they were); 0x80004005 for a read-only or
    /// reading document or fixed-width text without columns; else the conversion's status.
    /// caretBefore: what the view showed before, the step's first records (Undo gives them
    /// back); null records none.
    ov::HRESULT ConvertCsv(int32_t mode, const int32_t* widths, int32_t count, uint32_t flags,
                           const CCaretBefore* caretBefore = nullptr);
    using CDocCore::ConvertCsv;

    // ---- Joining and column extraction (basic_doc_join.cpp) ----
    /// Joins this document (first) with other (second; null: a column extraction) on the
    /// 0-based key columns into result, writing the column list (empty: every column of
    /// both documents) with the join flags; separator and limit serve the splitting kinds.
    /// result is renewed only once the matching succeeded; a failure after that leaves it
    /// empty and unmodified. lines (may be null) gets the result's rows. 0 or a failure:
    /// 0x80070057 result is an input, a bad flag combination or separator; 0x80004005 not
    /// separated values or too many rows; 0xA0000008 different modes; 0xA0000018 a
    /// filtered document; 0x8007000E out of memory; 0x80004004 cancelled; 0x8007001E a
    /// source file changed while it was read.
    ov::HRESULT JoinCsvTo(CBasicDoc* other, int32_t key1, int32_t key2, const std::vector<CSortInfo>& columns,
                          CBasicDoc& result, uint32_t flags, const char16_t* separator, int32_t limit, int64_t* lines);
    /// JoinCsvTo with the other document given.
    ov::HRESULT JoinCsv(CBasicDoc& other, int32_t key1, int32_t key2, const std::vector<CSortInfo>& columns,
                        CBasicDoc& result, uint32_t flags, const char16_t* separator, int32_t limit, int64_t* lines);
    /// The chosen columns of every line this document shows into result.
    ov::HRESULT ExtractColumns(const std::vector<CSortInfo>& columns, CBasicDoc& result, int64_t* lines);
    /// The script form: key columns and output columns as texts (null: empty), resolved
    /// here (finder maps a document name of the column text to a document). With
    /// `ovJoinSwap` the documents exchange places with their key texts, the flags stay.
    /// JoinCsvTo's answers, and 0xA0000002 a swap without other, 0xA0000003 and 0xA0000004
    /// a key column not found, 0xA0000005 to 0xA0000007 from the column text.
    ov::HRESULT JoinMacro(CBasicDoc* other, uint32_t flags, const char16_t* key1, const char16_t* key2,
                          const char16_t* columns, const char16_t* separator, int32_t limit,
                          const std::function<CBasicDoc*(const std::u16string&)>& finder, CBasicDoc& result,
                          int64_t* lines);
    /// The columns the join sees: the separator positions (the large-file model's count
    /// for its documents).
    int64_t JoinGetColumnCount() const override;
    /// Makes a document the large-file model holds ready for a join: 0 for every other
    /// document, 0x80004001 while that model does not join.
    ov::HRESULT FastViewJoinPrepare();
    /// Test seams of the joins this document runs first (null: none).
    const CJoinSeams* m_pJoinSeams = nullptr;

    // ---- Extract commands (basic_doc_extract.cpp) ----
    // Each copies found lines, matched texts, replacement texts, file names, visible lines,
    // filter matches or bookmarked lines into result, a document the caller made. The
    // arguments are checked first: a refused command leaves result as it was. Then the job
    // is opened on result (emptied), each source writes into it, and it is closed: result
    // ends with one empty line, gets its wrap mode back and is modified when something was
    // written. 0 something extracted, 1 nothing; 0x80070057 result is this document (or a
    // missing match count), the range and `ovFindReplaceSelOnly` disagree, or a replace
    // template without an expression or number range, or empty; 0x80004001 `ovFindOutput`
    // or `ovExFindInsertColumn` (and for ExtractMulti `ovExFindCountFrequency`) set, a find
    // over line breaks inside a range; the setup's status for a find that does not prepare;
    // 0x8007000E out of memory, 0x80004004 cancelled. A failure after lines were written
    // keeps them in result (marked modified) and is returned, never reported as success.

    /// The texts and flags of one item of a several-strings extract, as `ExtractMultiItems`
    /// reads them (not owned).
    struct CExtractItem {
        const std::u16string* m_pFind = nullptr;
        const std::u16string* m_pReplace = nullptr;
        uint64_t m_nFlags = 0;
    };

    /// The matches of find in this document (the whole of it, or range with
    /// `ovFindReplaceSelOnly`), with replace (null: none) as an expression's or number
    /// range's template. *matches (required) and *lines (may be null) get the matches and
    /// the lines that hold them. before and after: context lines (negative: 0) of the line
    /// kinds, each group of adjacent lines after a separator line when separator is not
    /// empty.
    ov::HRESULT Extract(const char16_t* find, const char16_t* replace, uint64_t flags, CBasicDoc& result,
                        int64_t* matches, const CReplaceRange* range, int32_t before, int32_t after,
                        const char16_t* separator, int64_t* lines);
    /// Extract over every document of docs in order (null entries and result skipped),
    /// the counts added up; the first source that fails stops the list.
    ov::HRESULT ExtractOpenDocs(const char16_t* find, const char16_t* replace, uint64_t flags, CBasicDoc& result,
                                int64_t* matches, const std::vector<CBasicDoc*>& docs, int32_t before, int32_t after,
                                const char16_t* separator, int64_t* lines);
    /// Extract of every item in order, each after its heading line (heading, may be null,
    /// with every "$(Find)" replaced by the item's find text), with the item's replace
    /// text as the template when useReplace. 0x80004001 while the items cannot be read.
    ov::HRESULT ExtractMulti(const std::vector<CMultiItem>& items, bool useReplace, uint64_t flags, CBasicDoc& result,
                             int64_t* matches, const CReplaceRange* range, int32_t before, int32_t after,
                             const char16_t* separator, const char16_t* heading);
    /// ExtractMulti over the items' texts and flags.
    ov::HRESULT ExtractMultiItems(const std::vector<CExtractItem>& items, bool useReplace, uint64_t flags,
                                  CBasicDoc& result, int64_t* matches, const CReplaceRange* range, int32_t before,
                                  int32_t after, const char16_t* separator, const char16_t* heading);
    /// Inserts the matches of find (or their replacements) in each row of the cells from
    /// first to last as a new column of this separated-values document, as one undo step.
    /// *matches (required) gets the rows written. 0xA0000038 without a separated-values
    /// mode or with a cell range that is not one; 0x80004001 for a find or template with
    /// a line break; else the engine's status.
    ov::HRESULT ExtractInsertColumn(const char16_t* find, const char16_t* replace, uint64_t flags, CPointU first,
                                    CPointU last, int64_t* matches);
    /// The lines the filter shows into result; *lines (may be null) the lines written. 1
    /// when no filter is in force; 0x80004001 in large-file mode.
    ov::HRESULT ExtractVisibleLines(CBasicDoc& result, int64_t* lines);
    /// The filter's matches on the lines it shows, heading lines first: each line's first
    /// match, or with all every match of the line joined by separator (escape sequences
    /// resolved). 1 when no filter is in force or nothing of it is compiled.
    ov::HRESULT ExtractFilterMatches(CBasicDoc& result, bool all, const char16_t* separator, int64_t* lines);
    /// The bookmarked lines into result (the large-file model's in large-file mode).
    ov::HRESULT ExtractBookmarkedLines(CBasicDoc& result, int64_t* lines);
    /// The bookmarked lines of every document of docs in order (null entries, result and
    /// documents without bookmarks skipped); the first that fails stops the list.
    ov::HRESULT ExtractBookmarkedLines(const std::vector<CBasicDoc*>& docs, CBasicDoc& result, int64_t* lines);
    /// Writes the large-file model's bookmarked lines into an open job.
    ov::HRESULT FastViewExtractBookmarksInto(CExtractInfo& job);
    /// Whether `FastViewExtractBookmarksInto` can write: the bookmark extracts refuse a
    /// large-file document with bookmarks with 0x80004001 before touching the result while
    /// it cannot.
    static bool FastViewExtractReady();
    /// Opens job on result: the output options (flags; context line counts, negative as
    /// 0; separator, may be null; mode 3 with a replace template, else 7), result emptied
    /// to one line with its own default line end, its wrap mode saved in the job and off,
    /// the job started on it. 0x80070057 when result is this document; else the status of
    /// `CExtractInfo::StartDestDoc`. The job's heap must be set.
    ov::HRESULT ExtractBegin(CExtractInfo& job, uint64_t flags, uint8_t mode, CBasicDoc& result, int32_t linesBefore,
                             int32_t linesAfter, const char16_t* separator);
    /// Writes the matches of find in this document (range: a part of it) into the open
    /// job by its output kind; matches and lines (may be null) get the counts. No
    /// found-line mark is left on this document's lines afterwards, whatever happened.
    ov::HRESULT ExtractInto(CExtractInfo& job, const char16_t* find, const char16_t* replace, uint64_t flags,
                            const CReplaceRange* range, int64_t& matches, int64_t* lines);
    /// Closes job on result after this document's matches were written: the final empty
    /// line, this document's CSV mode and separator positions (kinds 2 and on), the wrap
    /// mode back, the temporary line file flushed, result modified when something was
    /// written. status: that of the writing steps. A negative status is returned (0x8007000E
    /// when the final line could not be stored; the job's partial status after a failed
    /// writer); else 1 when nothing was extracted (matches below 1, but for the file-name
    /// kind a result of more than one line), else 0.
    ov::HRESULT ExtractFinish(CExtractInfo& job, CBasicDoc& result, ov::HRESULT status, int64_t matches);
    // ---- frequent-item lists (basic_doc_frequency.cpp) ----------------------------------
    /// Closes a job in frequency mode: the collected words (folded to lower case in place
    /// without `ovFindReplaceCase`) become the list of distinct words and their counts in
    /// result, most frequent first, limited by "host.extractFreqLines" (below 1: 100) plus
    /// ties, without the words of "host.extractFreqIgnore", in the separated-values mode
    /// "host.extractFreqCsv" + 1 (a negative value: mode 1). A negative status (of the
    /// collecting steps) is returned with only the final empty line written. Then as
    /// `ExtractFrequentTo` closes its result. 0x8007000E when the ignore list cannot be made.
    ov::HRESULT FinishFrequencyCount(CExtractInfo& job, CWordList& words, uint64_t flags,
                                     CMyHeap<char16_t, 4u, 16ul>& heap, CBasicDoc& result, ov::HRESULT status);
    /// The writer of a frequent-item list: it writes into the open job, given the sorted
    /// ignore list, and returns a status.
    using CFrequencyWriter = std::function<ov::HRESULT(CExtractInfo& job, const CWordList& ignore)>;
    /// Opens a job in frequency mode on result (emptied, wrap off), calls write once, then
    /// closes it: the final empty line, result's separated-values mode set to mode (its
    /// separator positions emptied), the wrap mode back, the temporary line file flushed and
    /// result marked modified. ignore (may be null): words to leave out, one a line (CR LF,
    /// CR or LF), folded to lower case without `ovFindReplaceCase`, kept in heap. Returns
    /// 0x80070057 for a limit below 1, result being this document or a mode without a
    /// settings record (nothing touched); 0x80004005 while result is being read;
    /// 0x8007000E when the ignore list cannot be made (nothing touched) or the final line
    /// cannot be appended; else the writer's status.
    ov::HRESULT ExtractFrequentTo(CMyHeap<char16_t, 4u, 16ul>& heap, uint64_t flags, const char16_t* ignore,
                                  int32_t limit, uint8_t mode, CBasicDoc& result, const CFrequencyWriter& write);
    /// The list of the words (one entry per occurrence, copies in heap) in result, limit
    /// lines plus ties: counted first by `CountFrequentWords`, reporting to progress (may be
    /// null), then written through `ExtractFrequentTo` and `ExtractFrequentWriteCore`. The
    /// arguments `ExtractFrequentTo` refuses are refused before counting; a count the progress
    /// object stopped returns `CountStopped` with result and words untouched. cellItems: the
    /// words are cells of a document (`FrequencyLineText`).
    ov::HRESULT ExtractFrequentInto(CWordList& words, CMyHeap<char16_t, 4u, 16ul>& heap, uint64_t flags,
                                    const char16_t* ignore, int32_t limit, uint8_t mode, CBasicDoc& result,
                                    CDocProgress* progress = nullptr, bool cellItems = false);
    /// The list of a word-count map (one entry per distinct word) in result, through
    /// `ExtractFrequentTo` and `ExtractFrequentWriteCore`.
    ov::HRESULT ExtractFrequentInto(const std::unordered_map<std::u16string, int64_t, CFrequentHash>& counts,
                                    CMyHeap<char16_t, 4u, 16ul>& heap, uint64_t flags, const char16_t* ignore,
                                    int32_t limit, uint8_t mode, CBasicDoc& result);
    /// Test seams of the frequent-item lists: the counting part size and part count, the
    /// ignore list's heap failing, the final line failing to append.
    CFrequencyTuning m_FrequencyTuningForTest;
    bool m_bIgnoreHeapFailsForTest = false;
    bool m_bFrequencyLastLineFailsForTest = false;
    /// Test seam: memory runs out while a frequent-item list is being closed.
    bool m_bFrequencyCloseRunsOutForTest = false;
    /// Test seam: above 0, the result's text moves to its temporary line file once more
    /// than this many units were written.
    uint64_t m_nExtractTempUnitsForTest = 0;
    /// Test seam: true when the n-th line (from 0) an extract writes into its result is to
    /// fail to store, as when memory runs out.
    bool (*m_pfnExtractStoreFailsForTest)(int64_t line) = nullptr;
    /// Test seam: true when the move of an extract's result to its temporary line file is to
    /// fail.
    bool (*m_pfnExtractTempMoveFailsForTest)() = nullptr;
    /// The texts and flags of the items of a several-strings find (pointers into items).
    static ov::HRESULT ReadMultiItems(const std::vector<CMultiItem>& items, std::vector<CExtractItem>& out);

    // ---- Constant and small answers of the virtual operations (basic_doc_ops.cpp) ----
    virtual int IsDocLocked() const { return 0; }
    int GetDefaultSepWidth() const override;
    virtual bool CanReadInParallel() const { return true; }
    virtual int32_t GetNotImplemented() const { return int32_t(0x80004005u); }
    virtual CViewData* GetActiveView() const { return m_pActiveView; }
    virtual CBasicDoc* GetCompareDoc() const { return static_cast<CBasicDoc*>(m_pComparePartner); }
    virtual uint32_t GetNewCodePage() const { return 65001; }
    virtual void* OnReadPartBegin() { return nullptr; }
    virtual bool CanReleaseLines() const { return true; }
    virtual void CheckReadPart() {}
    virtual bool CanUpdateWhileReading() const { return true; }
    virtual void SetCsvModeRaw(uint8_t mode);
    /// Writes an empty string when size is not 0.
    virtual void ClearNameBuffer(char16_t* buffer, size_t size) const;
    // ---- Filter commands (basic_doc_filter.cpp) ----
    /// Filters the narrowed range by one find text (null: empty) and its find flags with
    /// the find engine's filter operation, showing before and after context lines around
    /// each line that passes; a last empty line stays shown and uncounted. count (may be
    /// null) receives the lines that passed. 0 some line passed, 1 none passed; an empty
    /// text without the newline-kind or bookmark flags removes the filter (0). A refusal (a
    /// text that does not prepare, a line too long for the expression, an engine failure,
    /// memory running out, a run under way) is the status and leaves the filter, its
    /// compiled state, the lines shown and the selection as they were.
    ov::HRESULT Filter(const char16_t* text, uint64_t flags, int32_t before, int32_t after, int64_t* count);
    /// Filters by a condition list (begin and end blocks by their own run); a single plain
    /// condition on the whole line goes to the one-text form. count and blocks (may be
    /// null) receive the lines that passed and the blocks. 0 or 1 as above; no enabled
    /// condition removes the filter (0). A refusal leaves everything as it was, as above: a
    /// column condition without a separated-values mode (0x80070057), a failed run (its
    /// status; 0x80004005 when the run counted no usable condition).
    ov::HRESULT Filter(const std::vector<CFilterDlgItem>& conditions, int32_t before, int32_t after, int64_t* count,
                       int64_t* blocks);
    /// Removes the filter: the conditions and their compiled state go, every line shows;
    /// the views hear of it only when there were conditions.
    void ClearFilter();
    /// Bookmarks every line of the narrowed range the filter shows (a last empty line of
    /// the range left out); nothing without a filter in force; never removes a bookmark.
    void BookmarkVisibleLines();
    /// Removals of the filter waiting for a filter command under way (tests watch it).
    std::atomic<int> m_nFilterClearsWaiting{0};
    /// A filter is in force and the host limits edits under it.
    virtual bool IsFilterLimit() const;
    bool IsFilterLimitPrompt() override;
    bool PromptOddSizeUtf16(const char16_t* path) override;
    void SetWrapMode(uint8_t mode, int unused) override { (void)unused; m_byWrapMode = mode; }
    void SetCodePage(uint32_t codePage) override { m_nCodePage = codePage; }
    /// Stores the code page of the file's bytes and marks it set.
    void SetOpenCodePage(uint32_t codePage) override;
    /// Neutral answers until the large-file model and Markdown data exist.
    virtual int64_t FastViewUndoGroupCount() const { return 0; }
    virtual bool FastViewIsBookmarked(int64_t) const { return false; }
    virtual void FastViewBookmarkToggle(int64_t) {}
    virtual std::u16string FastViewGetFullLine(int64_t) const { return {}; }
    virtual bool FastViewCompareQueryNext(bool) const { return false; }
    virtual bool FastViewCompareNext(bool) { return false; }
    virtual void SetMarkdownData(bool) {}

    // ---- Text access and overwrite editing (basic_doc_text.cpp) ----
    /// The whole document; line ends by each line's kind, none after the last line. 0, or
    /// the status of a line that could not be loaded (`LoadStrLine`: 0x8007001E when the
    /// source file changed on disk): text is then left as it was, never a text with the
    /// line missing.
    ov::HRESULT GetText(std::u16string& text);
    /// The text of line y without its line end: 0; 1 and an empty text when the line does
    /// not exist; the status of a failed load (`LoadStrLine`), text left as it was.
    ov::HRESULT GetLineText(int64_t y, std::u16string& text);
    /// The forms for a document whose lines are all in memory (a test's, one made from a
    /// text): a line that cannot be loaded gives an empty whole text, or an empty line.
    /// Roads over a file-backed document take the status forms above.
    std::u16string GetText();
    std::u16string GetLineText(int64_t y);
    /// Deletes the character at pt as overwrite typing does; stopAtLineEnd is cleared
    /// when nothing could be deleted at a line end. The position after the deletion. A
    /// line that cannot be loaded deletes nothing: pt comes back, stopAtLineEnd cleared.
    CPointU DeleteCharOverwrite(CPointU pt, bool& stopAtLineEnd) override;
    /// Deletes up to n characters at pt, never a line end (unless one by one). pStatus,
    /// when given: 0, or the status of a line that could not be loaded (nothing deleted).
    CPointU DeleteCharsOverwrite(CPointU pt, int64_t n, ov::HRESULT* pStatus = nullptr);
    /// Inserts one character with the document's default line-end kind.
    CPointU InsertCharLogicalFast(CPointU pt, uint32_t ch) override;
    /// Deletes the cluster before pt, or the line end before the line. A line that cannot
    /// be loaded deletes nothing (pt comes back).
    CPointU BackSpaceLogical(CPointU pt, bool force) override;
    /// Deletes [start, end) (start becomes where the deletion starts): false when it was
    /// refused; refused for memory, out of memory is raised to the caller's scope when
    /// there is one.
    bool DeleteOrRaise(CPointU& start, CPointU end);
    /// Sets the wrap mode (0 when the document cannot wrap) and widths; recalculates.
    void SetWrap(uint8_t mode, int32_t windowColumns, int32_t paperColumns);
    /// Drops all text and line storage and starts a new empty document.
    void ReleaseText(uint8_t lineEnd);
    bool IsHideQuotes() const override;
    void SetHideQuotes(bool hide);
    virtual void ToggleHideQuotes() { SetHideQuotes(!IsHideQuotes()); }
    virtual void ClearHideQuotes() { m_bHideQuotes = 0; }

    // ---- Character checks (basic_doc_checks.cpp) ----
    /// First character from line first on (negative: 0) that the configuration's checks
    /// report: 1 with its position and kind (2 invisible, 4 control, 8 outside the BMP,
    /// 16 inside a user range, 32 outside all user ranges), else 0. A line that cannot be
    /// read (the file read in place changed on disk) fails the check: the negative status
    /// of why (0x8007001E for the changed file), position and kind untouched. Callers
    /// compare the result with 1: a failure is no find.
    [[nodiscard]] int FindCheckedChar(CPointU& pos, uint8_t& kind, int64_t first);

    // ---- Saving (save/save_driver.cpp) ----
    /// Saves the document to path in codePage with or without a byte-order mark (signature)
    /// and newline mode (0 keep, 1 CR LF, 2 CR, 3 LF); a copy leaves the document attached
    /// to its own file. The saved file's size, or -1 (`m_hrSave` tells why).
    int64_t SaveFile(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode, bool copy);
    /// After a save (not a copy) of a document whose lines stay in their file, which never
    /// adopts the file written: the application names that file as the document's, so the
    /// history is marked at this point and the document is no longer modified, as after an
    /// adopting save (an edit undone from here differs from the file written and shows an
    /// unsaved mark); the source file, path and code pages stay. Nothing for a document held
    /// in memory (its save adopted already) or one being read.
    void TakeSavedFileAsItsState();
    /// Saves only the document's own text of a portion to path, which becomes its file.
    int64_t SavePortionAs(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode);
    int64_t SaveFileSub(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode, bool copy,
                        bool portionOnly);
    /// Writes lines [first, end) (end negative or beyond: to the end) between an optional
    /// prefix and suffix to path, appending when asked; the document never changes. The
    /// bytes this call added, or -1.
    int64_t SaveLines(const char16_t* path, uint32_t codePage, bool signature, uint8_t newlineMode, int64_t first,
                      int64_t end, const char16_t* prefix, const char16_t* suffix, bool append, bool bookmarkedOnly);
    /// Why the last save failed (0 after a success; S_FOLDER_NOT_SYNCED when the file is in
    /// place but its folder could not be synced).
    ov::HRESULT m_hrSave = 0;
    /// After a save that failed with E_OLD_BYTES_KEPT_APART: the file of the temporary folder
    /// that holds the target's old bytes (UTF-8); empty after any other save.
    std::string m_strSaveKeptPath;
    /// Set by a caller that may not lose text: a save that would write some character as the
    /// code page's default character (or drop the high byte of binary text) writes nothing and
    /// fails with StatusSaveWouldLoseText; counted by the writer in its one pass.
    bool m_bSaveRefusesLoss = false;
    /// Set by a caller whose user already agreed to write the text read over bytes of the
    /// file that did not read as text: the save over its own file asks that question no more.
    bool m_bSaveReadLossAgreed = false;
    /// Whether the text was empty when the document was last unmodified (opened, new or
    /// saved): only then is an empty untitled document unmodified whatever an edit says.
    bool m_bUnmodifiedEmpty = true;
    /// Whether a save to path would write the text read over file bytes that did not read as
    /// text (path is the document's own file, held in memory, read with such bytes).
    bool WouldChangeReadBytes(const char16_t* path) const;
    /// Characters the last save wrote as the code page's default character (or, refused
    /// with StatusSaveWouldLoseText, would have written), and the line and column of the first.
    uint64_t m_nSaveLossyChars = 0;
    int64_t m_ySaveLossy = -1;
    int64_t m_xSaveLossy = -1;

    // ---- Sorting (sort/basic_doc_sort.cpp) ----
    /// Sorts every line of the document by one criterion as one undo step: 0 sorted, 1
    /// nothing to do, or a failure with the document unchanged.
    ov::HRESULT Sort(uint32_t flags, const char16_t* locale, int32_t column);
    /// Deletes (or with ovBookmark bookmarks) the duplicate lines of the whole document by
    /// the duplicate options in flags, as one undo step; count (may be null) gets the lines.
    ov::HRESULT DeleteDuplicates(uint32_t flags, int64_t* count);

    // ---- Whole-document conversion and trimming (basic_doc_commands.cpp) ----
    /// Converts every line by conversion id (table, text and options to the conversion;
    /// locale null or empty: the current one) as one undo step. 0 converted, 1 nothing
    /// changed, 0x80004005 no lines or one empty line (nothing recorded), 0x80004004 the user
    /// cancelled at the too-large-to-undo question (nothing converted), else the failure with
    /// the old text back and the history as before; S_CONVERT_KEPT_CHANGED when it failed
    /// part-way without an old-text copy (no undo, or the user gave it up): the lines
    /// converted so far stay, marked modified. count (may be null) receives the converted
    /// lines, also after a failure.
    ov::HRESULT Convert(uint32_t id, const CFullHalfCore* table, const char16_t* text, uint32_t options,
                        const char16_t* locale, int64_t* count);
    /// Removes the trailing tabs, spaces and ideographic spaces of the narrowed range's
    /// lines, sparing those before caretX on caretLine (-1: none spared); each changed line
    /// is its own undo record of one step. 1 when a line changed (the document modified),
    /// else 0 with nothing touched.
    int32_t TrimRight(int64_t caretLine, int32_t caretX);
    /// The paragraph style at the caret the last caching of the Markdown style stored (what
    /// the style box shows for HTML).
    uint16_t m_wCachedParagraphStyle = 0;

    // ---- Opening a file (basic_doc_open.cpp) ----
    /// Empties the document and reads bytes [start, end) of path (end all ones: to the end;
    /// an end below start reads from start to start) in codePage (2031081: detect) with
    /// readMode (1 lines left in the file, 2 held in memory). Runs the whole read on the
    /// calling thread. The bytes of the part read, or -1: no path, a path of 32,768 units or
    /// more, or a read already under way (the document unchanged), or a failed read (the
    /// document untitled with one empty line and no portion).
    int64_t OpenFile(const char16_t* path, uint32_t codePage, uint8_t readMode, uint64_t start, uint64_t end);
    /// Stops the running read, or the next one when none runs. Any thread.
    void RequestStopReading();
    /// Withdraws a stop asked while no read ran; a running read keeps its stop. Any thread.
    void CancelStopReading();
    /// While a step that ends an open runs after the read (progress not null), Stop cancels
    /// progress instead of waiting for the next read; a stop asked before cancels it at once.
    /// Null ends the step and withdraws any stop left. Any thread.
    void RouteStopTo(CDocProgress* progress);
    /// Bytes read and bytes in the range of the running read (possibly a little old); false
    /// with 0 and 0 when no read runs. Any thread.
    bool GetReadProgress(uint64_t& read, uint64_t& total) const;
    /// The open filter of later opens: text (null: none) cut to 260 units, and of the find
    /// flags only match case, escape sequences, regular expression and the engine bits.
    void SetOpenFilter(const char16_t* text, uint64_t flags);
    /// Prepares the open filter for one read attempt; false when its regular expression does
    /// not compile. An empty filter (also one that unescapes to nothing) reads unfiltered.
    bool InitReadFilter(CThreadReadData* data, CReadFilterStrings& filter) override;
    void EndReadFilter(CReadFilterStrings& filter) override;

private:
    void ResetForOpen(uint8_t readMode, uint64_t start, uint64_t end);
    CThreadReadData* NewOpenRequest(const char16_t* path, uint32_t codePage);
    /// The one empty line of an open that read no lines; false when it cannot be had.
    bool InsertOpenEmptyLine();

public:

    // ---- Record of the document object ----
    /// The host's charset and display record (not owned; the layout uses m_CharsetInfo).
    const CCharsetInfo* m_pCharset = nullptr;
    uint32_t m_nCompareOptions = 0;
    uint8_t m_byCompareFlags = 0;
    std::vector<CDocValidatorMsg> m_aValidatorMsg;
    std::function<void()> m_fnReadHook;
    std::u16string m_strFvPath;
    std::u16string m_strOpenFilter;
    std::mutex m_mtxRead;
    uint8_t m_bStopPending = 0;
    CDocProgress* m_pStopTarget = nullptr;  // under m_mtxRead
    uint8_t m_bHideQuotes = 0;
    uint8_t m_bHideQuotesCellMode = 0;
    uint64_t m_nOpenFilterFlags = 0;
    int32_t m_nAdvancedOpenFlags = 0;
    int32_t m_nCharsPerLine = 0;
    uint32_t m_nFvCodePage = 0;
    uint32_t m_nFvDetect = 0;
    CFvOpState m_FvOp;
    CEditState m_EditState;
    CProgressDlg m_Progress;
    CBasicDocPrompt m_Prompt;
    CBasicDocObserver m_Observer;
    IDocPrompt* m_pPrompt = nullptr;
    IDocObserver* m_pObserver = nullptr;
    CDocProgress* m_pProgress = nullptr;
    IMacroRecorder* m_pMacroRecorder = nullptr;
    /// The view state of the active view (null when none).
    CViewData* m_pActiveView = nullptr;
    /// Views in registration order (not owned); changed under the document-list lock.
    std::vector<IBasicDocView*> m_aViews;
    /// Thread that made the latest view.
    pthread_t m_threadViews{};
    /// Still to be told at the end of a frame that had no memory for its list (under the
    /// document-list lock).
    bool m_bFrameUpdatePending = false;
    /// The views and the active view while set aside (SetViewsAside).
    std::vector<IBasicDocView*> m_aViewsAside;
    CViewData* m_pActiveViewAside = nullptr;
    bool m_bViewsAside = false;
    /// Test seam: called when the view list must grow for a new view; it may raise as a
    /// failing allocation would.
    void (*m_pfnViewListGrow)() = nullptr;

protected:
    // The engine calls of the find and replace commands (tests tell the road taken and
    // inject faults through them): one pass of the replace engine; one application of a
    // collected list as one undo step (applied: the records applied, also on failure; the
    // document is marked modified when any was); the room for found selections.
    virtual ov::HRESULT RunEnginePass(CEnginePass& pass);
    virtual ov::HRESULT RunActualReplace(std::vector<CReplaceInfo>& list, uint64_t flags, int64_t& applied);
    virtual bool ReserveFoundSels(std::vector<CSel>& sels, size_t n);

    // Calls into engines that other parts of the core own; test doubles replace them.
    virtual ov::HRESULT DeleteRange(CPointU& start, CPointU end);
    virtual CPointU InsertChar(CPointU pos, uint32_t ch, uint8_t lineEnd);
    virtual void DeleteCharMarkdownAt(CPointU& pos, CStrLine* rec) { DeleteCharMarkdown(pos, rec); }
    virtual void BackSpaceMarkdownAt(CPointU& pos, CStrLine* rec) { BackSpaceMarkdown(pos, rec); }
    virtual void SetCellMode(bool on) { SetCsvCellMode(on); }
    virtual void ClearColors()
    {
        ClearColorCache();
        UpdateClearColor(0, nullptr, false);
    }
    /// The large-file model's cell-mode flag (none without a model).
    virtual bool FastViewCellMode() const { return false; }
    virtual void SetFastViewCellMode(bool on) { (void)on; }
    virtual bool FastViewIsHex() const { return false; }
    /// Rebuilds the large-file difference marks (nothing without a model).
    virtual void FastViewSetDiff() {}
    /// Markdown data present: overwrite and backspace go through the Markdown editors.
    virtual bool HasMarkdown() const { return m_pMarkdown != nullptr; }

private:
    void ClearHistoryLists();
    void CompareClearOne();
    /// The narrowed range of a filter, the last empty line of the document taken out and
    /// shown (keptShown 1); false when nothing is left to filter.
    bool FilterRange(int64_t& first, int64_t& end, int64_t& keptShown);
    /// The lines [first, end) a filter searches (the narrowed range), changing nothing.
    void FilterSearchedLines(int64_t& first, int64_t& end) const;
    /// Shows before lines above and after lines below every shown line of [first, end)
    /// next to a hidden one, inside the range; context lines collect no context.
    void AddFilterContext(int64_t first, int64_t end, int32_t before, int32_t after);
    /// Recalculates the view lines, with the count of shown lines as the hint when nothing
    /// wraps, no context was added and the range runs to the document's end.
    void FilterViewLines(int64_t first, int64_t keptShown, int64_t matched, bool context);
    /// Held by each filter command from its start to its end, so that a removal from
    /// another thread waits for a command under way rather than interleave with it.
    std::recursive_mutex m_FilterCommand;
};

/// Copies count bytes: nothing for 0; the core's bad-size error for a null pointer or a
/// count of 2^60 - 1 or more; in parallel from 256 KiB with two or more workers.
void CopyBytes(void* dst, const void* src, uint64_t count);

/// End of the emoji cluster at p (a flag, or emoji sequences joined by U+200D, a joiner
/// with no emoji after it included), or null; `EmojiSequenceEnd` measures one emoji.
const char16_t* NextEmojiClusterEnd(const char16_t* p, const char16_t* end);

/// Appends the words of text (one a line: pieces end at CR LF, a lone CR or LF; empty
/// pieces are none) to out, as words of a list in one block of heap (`PlaceWord`), folded
/// to lower case without matchCase,
/// and sorts what it appended by `CompareStrFast`. Null or empty text appends nothing.
/// 0, or 0x8007000E with out as it was when the heap or the copy cannot be made;
/// 0x80070057, nothing taken, when a piece is longer than a list's word (`MostWordUnits`).
ov::HRESULT MakeIgnoreWordList(CMyHeap<char16_t, 4u, 16ul>& heap, const char16_t* text, bool matchCase,
                               CWordList& out);
