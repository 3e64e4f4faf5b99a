// The pane object's keyboard input: key commands, typed units and strings, overwriting,
// the clipboard history, Tab, opening lines and indenting. Each is a thin command around
// one view-core operation.
#include "core/document/history/history_checkpoint.h"
#include "core/document/layout/char_cluster.h"
#include "core/runtime/host/core_globals.h"
#include "core/view/basic_view.h"
#include "core/view/filter_limit_refusal.h"

#include <memory>
#include <vector>

namespace ov {

namespace {

constexpr HRESULT Refused = HRESULT(0x80004005u);
constexpr uint32_t Backslash = 92;
constexpr uint32_t CarriageReturn = 13;
constexpr uint32_t ConvertIndent = 14;
constexpr uint32_t ConvertUnindent = 15;
constexpr uint8_t DocumentLineEnd = 255;
/// InsertCharCore's answer for a unit typed at the caret.
constexpr int32_t PlainInsertion = 3;
/// The selection record of a step that keeps what Redo offers until the step records more.
constexpr unsigned char KeepRedo = 2;

/// Marks the view as taking a typed string for the scope's length.
class CTypingString {
public:
    explicit CTypingString(CViewCore& core) : m_core(core), m_bBefore(core.m_bTypingString)
    {
        core.m_bTypingString = true;
    }
    ~CTypingString() { m_core.m_bTypingString = m_bBefore; }
    CTypingString(const CTypingString&) = delete;
    CTypingString& operator=(const CTypingString&) = delete;

private:
    CViewCore& m_core;
    const bool m_bBefore;
};

/// The caret and the selection of a view as an overwrite found them, every caret of several
/// selections with them (copied first: the copy is the only allocation, made before anything
/// changed), put back when the overwrite is refused and its deletions are taken back.
class CSelectionHeld {
public:
    explicit CSelectionHeld(const CViewData& d)
        : m_sels(d.m_pSelArray ? std::make_unique<std::vector<CSel>>(*d.m_pSelArray) : nullptr),
          m_caret(d.m_ptLogicalCaret), m_start(d.m_ptSelStart), m_end(d.m_ptSelEnd), m_iCurSel(d.m_iCurSel),
          m_bSel(d.m_bSel), m_bBox(d.m_bBox), m_bLine(d.m_bLine), m_bWordSel(d.m_bWordSel), m_nSelMode(d.m_nSelMode)
    {
    }
    /// Puts everything back in d (without allocating: the held copy of the carets is handed
    /// over); the caret is where it was.
    CPointU PutBack(CViewData& d)
    {
        delete d.m_pSelArray;
        d.m_pSelArray = m_sels.release();
        d.m_iCurSel = m_iCurSel;
        d.m_ptSelStart = m_start;
        d.m_ptSelEnd = m_end;
        d.m_bSel = m_bSel;
        d.m_bBox = m_bBox;
        d.m_bLine = m_bLine;
        d.m_bWordSel = m_bWordSel;
        d.m_nSelMode = m_nSelMode;
        return m_caret;
    }

private:
    std::unique_ptr<std::vector<CSel>> m_sels;
    CPointU m_caret, m_start, m_end;
    int32_t m_iCurSel;
    uint8_t m_bSel, m_bBox, m_bLine, m_bWordSel, m_nSelMode;
};

/// Characters of a text as the user sees them: a cluster (a surrogate pair, a base with
/// its combining marks, an emoji sequence) counts once.
int64_t CharacterCount(const std::u16string& text)
{
    int64_t n = 0;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t* next = ClusterEnd(p, end, true);
        p = next && next > p ? next : p + 1;
        ++n;
    }
    return n;
}

/// Switches the macro recorder into overwrite recording; unless kept, the destructor
/// puts the recorder's flag back as it was (a refused overwrite records nothing).
class COverwriteRecording {
public:
    explicit COverwriteRecording(IMacroRecorder& recorder) : m_recorder(recorder), m_bBefore(recorder.GetOverwrite())
    {
        m_recorder.SetOverwrite(true);
    }
    ~COverwriteRecording()
    {
        if (!m_bKeep)
            m_recorder.SetOverwrite(m_bBefore);
    }
    COverwriteRecording(const COverwriteRecording&) = delete;
    COverwriteRecording& operator=(const COverwriteRecording&) = delete;
    void Keep() { m_bKeep = true; }

private:
    IMacroRecorder& m_recorder;
    bool m_bBefore;
    bool m_bKeep = false;
};

}  // namespace

int32_t CBasicView::Key(unsigned command)
{
    CUpdateFrame frame;
    // Backspace and Delete inside a cell edit belong to the edit's one step.
    CEditState& edit = m_pDoc->GetEditState();
    const bool group = edit.m_bNewUndoGroup;
    BeginCommand(false);
    if (m_ViewData.m_bCellEdit)
        edit.m_bNewUndoGroup = group;
    m_nPane16 = 0;
    // Memory that runs out in the command is told; the text stays whole (an edit that
    // changed lines keeps its records and the lines are marked modified).
    bool moved = false;
    if (const int32_t memory = RunLineEdit([&] { moved = OnMoveKeyCore(*this, WindowSize(), command); }))
        return memory;
    return TellWindowThenAnswer(moved ? 1 : 0);
}

int32_t CBasicView::Type(uint32_t unit)
{
    CUpdateFrame frame;
    NoteCaretAfterEdit();
    TakeCaretNote();
    m_nPane16 = 0;
    // Memory that runs out anywhere in the typing is told; the text stays whole (a typed
    // run keeps its records, a step that changed nothing goes).
    // The memory status goes back to the caller, so that a character that was not typed
    // is never taken for one that was.
    const uint64_t memoryBefore = m_nMemoryTold;
    int32_t result = 0;
    if (const int32_t memory = RunLineEdit([&] { result = TypeUnit(unit); }))
        return memory;
    return TellWindowThenAnswer(memoryBefore, result);
}

int32_t CBasicView::TypeUnit(uint32_t unit)
{
    // Inside a cell edit every typed unit belongs to the edit's one step.
    const bool inCellEdit = m_ViewData.m_bCellEdit != 0;
    if (InCellMode() && IsDocEditable()) {
        if (!inCellEdit)
            m_pDoc->GetEditState().m_bNewUndoGroup = true;
        const int handled = TypeCellModeCore(*this, unit);
        if (handled != 0) {
            m_pWindow->OnTextEdited();
            return handled == 1 && unit != CarriageReturn ? 1 : 0;
        }
    }
    if (!InsertCharAllowedCore())
        return -1;
    // A new undo step, but the typed run stays open: consecutive typing is one recorded run.
    if (!inCellEdit)
        m_pDoc->GetEditState().m_bNewUndoGroup = true;
    if (unit <= 127 && m_pDoc->m_pMarkdown && IsMDCharToEscape(char16_t(unit)))
        InsertCharCore(*this, Backslash, DocumentLineEnd, false);
    const uint32_t prepared = InsertCharPrepareCore(*this, unit);
    if (prepared == 0)
        return 0;
    if (TypeOverItsOwnTextCore(*this, prepared))
        return PlainInsertion;
    return InsertCharCore(*this, prepared, DocumentLineEnd, false);
}

int32_t CBasicView::TypeString(const std::u16string& text, bool fromInputSystem)
{
    CUpdateFrame frame;
    if (text.empty())
        return 1;
    if (!InsertCharAllowedCore())
        return Refused;
    BeginCommand(false);
    const char16_t* begin = text.data();
    const uint64_t memoryBefore = m_nMemoryTold;
    int32_t status = 0;
    if (const int32_t memory = RunLineEdit([&] {
            // A surrogate pair from a key, or an input method's commit, typed over a selection
            // holding the same text changes nothing and leaves no step.
            if (TypeOverItsOwnTextCore(*this, text, EOverType::Insert))
                return;
            const CTypingString typing(*this);
            status = InsertTypedStringCore(*this, begin, 1, false, false, false, false, false, fromInputSystem, false,
                                           begin + text.size(), false, 0, false);
        }))
        return memory;
    return TellWindowThenAnswer(memoryBefore, status);
}

int32_t CBasicView::OverwriteString(const std::u16string& text, bool keepLineEnds)
{
    CUpdateFrame frame;
    if (text.empty())
        return 1;
    if (!InsertCharAllowedCore())
        return Refused;
    BeginCommand(false);
    const uint64_t memoryBefore = m_nMemoryTold;
    int32_t status = 0;
    if (const int32_t memory = RunLineEdit([&] {
            // The step opens with the caret and selection the user had: its Undo puts the
            // caret back where the overwriting began, not after the text it gives back. A
            // refusal that recorded nothing leaves no step, and what Redo offers stays (the
            // step's own records clear it).
            // The same characters overwritten change nothing and leave no step.
            if (TypeOverItsOwnTextCore(*this, text, EOverType::Overwrite))
                return;
            m_pDoc->GetEditState().m_bNewUndoGroup = true;
            // A refused overwrite leaves the text as it was and no step: what it deleted
            // before the insertion gave up is taken back through its own records, and the
            // caret records go with them.
            // The caret, the selection's ends and every caret of several selections come
            // back with it.
            CSelectionHeld found(m_ViewData);
            CHistoryCheckpoint held(*m_pDoc);
            const CTakeBackPoint point = CTakeBackPoint::Of(*m_pDoc);
            const CHistoryMark mark = SaveHistorySel(KeepRedo);
            const CHistoryMark recorded = m_pDoc->m_UndoList.Mark();
            status = OverwriteStringBody(text, keepLineEnds);
            if (status < 0 && UndoRecordsSince(*m_pDoc, held, point)) {
                KeepSelectionInsideLines(found.PutBack(m_ViewData));
                return;
            }
            DropSelRecordIfUnchanged(mark, recorded);
            held.Commit();
        }))
        return memory;
    return TellWindowThenAnswer(memoryBefore, status);
}

int32_t CBasicView::OverwriteStringBody(const std::u16string& text, bool keepLineEnds)
{
    IMacroRecorder& recorder = *m_pDoc->GetMacroRecorder();
    COverwriteRecording overwrite(recorder);
    CViewData& d = m_ViewData;
    const bool hadSel = d.m_bSel == 1;
    bool leaveToInsertion = false;
    if (hadSel) {
        const bool multi = d.m_pSelArray && !d.m_pSelArray->empty();
        const bool cells = InCellMode() && !d.m_bCellEdit && d.m_ptCellAnchor.y != -1;
        if (d.m_bBox || multi || cells)
            leaveToInsertion = true;
        else if (!SelInsideRestrict())
            return Refused;
    }
    // A line break the filter limit refuses is refused before the characters it would write
    // over go: the insertion's own refusal came after them and left them deleted.
    if (!leaveToInsertion && text.find_first_of(u"\r\n") != std::u16string::npos &&
        ov::FilterLimitPromptRefuses(*this))
        return Refused;
    if (hadSel && !leaveToInsertion) {
        const CKeepALineShown keepShown(m_pDoc->GetEditState());
        if (DeleteStringCore(*this, false, true, false, false, false, -1, false, true) < 0)
            return Refused;
    }
    if (!leaveToInsertion) {
        ov::HRESULT loaded = 0;
        const CPointU at = m_pDoc->DeleteCharsOverwrite(d.m_ptLogicalCaret, CharacterCount(text), &loaded);
        if (loaded < 0) {
            // The caret's line could not be loaded: not an empty line to type over.
            m_pWindow->ReportError(loaded);
            return loaded;
        }
        SetLogicalCaretData(at, false);
        m_pWindow->OnCaretMoved(false);
        if (hadSel)
            recorder.FinishOverwrite(false);
    }
    recorder.FinishInsert(false);
    overwrite.Keep();
    uint32_t mode = 1;
    if (d.m_bBox && text.find_first_of(u"\r\n") != std::u16string::npos)
        mode = 3;
    const char16_t* begin = text.data();
    const CTypingString typing(*this);
    return InsertTypedStringCore(*this, begin, mode, false, false, false, keepLineEnds, false, false, false,
                                 begin + text.size(), false, 0, false);
}

int32_t CBasicView::PasteHistory(const std::u16string& text, bool cycling)
{
    CUpdateFrame frame;
    if (text.empty())
        return 1;
    if (!InsertCharAllowedCore())
        return Refused;
    BeginCommand(false);
    const CViewData& d = m_ViewData;
    const bool multi = d.m_pSelArray && !d.m_pSelArray->empty();
    // A stream selection is replaced by the insertion itself.
    const char16_t* begin = text.data();
    const uint64_t memoryBefore = m_nMemoryTold;
    int32_t status = 0;
    if (const int32_t memory = RunLineEdit([&] {
            // Over a selection holding just that text, nothing changes and no step is left;
            // the text stays selected, as the text pasted from the history is.
            CPointU top, bottom;
            GetLogicalSelTopBottom(top, bottom, false);
            if (TypeOverItsOwnTextCore(*this, text, EOverType::Insert)) {
                m_ViewData.m_ptSelStart = top;
                m_ViewData.m_ptSelEnd = bottom;
                m_ViewData.m_bSel = 1;
                m_pWindow->InvalidateText();
                return;
            }
            if (cycling && ((d.m_bSel && d.m_bBox) || multi)) {
                // A line break the filter limit refuses is refused before the box or the
                // selections go, as the insertion would refuse it after them.
                if (text.find_first_of(u"\r\n") != std::u16string::npos && m_pDoc->IsFilterLimited() &&
                    ov::FilterLimitPromptRefuses(*this)) {
                    status = Refused;
                    return;
                }
                DeleteStringCore(*this, false, true, true, false, false, -1, false, true);
            }
            status = InsertTypedStringCore(*this, begin, 1, false, false, false, false, true, false, false,
                                           begin + text.size(), false, 0, false);
        }))
        return memory;
    return TellWindowThenAnswer(memoryBefore, status);
}

void CBasicView::Tab(bool backwards)
{
    CUpdateFrame frame;
    BeginCommand(false);
    if (RunLineEdit([&] { TabCore(*this, backwards); }) == 0)
        TellWindowMemory();
}

void CBasicView::OpenLine(bool below)
{
    BeginCommand(false);
    if (RunLineEdit([&] { LineOpenCore(*this, below, false); }) == 0)
        TellWindowMemory();
}

void CBasicView::IndentLines(bool unindent)
{
    CUpdateFrame frame;
    if (!SelOrCaretInsideRestrict() || InCellMode())
        return;
    BeginCommand(false);
    if (!TakeRoomForStep())
        return;
    int32_t value = 0;
    int64_t count = 0;
    // The conversion tells its own failures; memory that runs out is told here.
    int status = 0;
    if (RunLineEdit([&] {
            status = Convert1Core(*this, unindent ? ConvertUnindent : ConvertIndent, nullptr, &value, &count, nullptr,
                                  0, nullptr);
        }) != 0)
        return;
    if (status == 0)
        WindowCall([&] { m_pWindow->OnTextEdited(); });
    TellWindowMemory();
}

}  // namespace ov
