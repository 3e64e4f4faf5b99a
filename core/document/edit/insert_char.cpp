// Inserting one typed character: step-over of an automatic closer, indentation on typed
// characters, tab expansion, automatic closing of brackets and quotes, and the typing
// runs that make consecutive keystrokes one undo step.

#include "core/document/doc_core.h"
#include "core/document/edit/insert_char_parts.h"

#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>

namespace {

constexpr uint64_t RedrawTypedFlags = 0x103000000;
constexpr uint32_t MarkedEditFlags = 0x8000000;

int UnitsOf(uint32_t ch)
{
    return ch >= 0x10000 ? 2 : 1;
}

std::u16string UnitsString(uint32_t ch)
{
    std::u16string s;
    if (ch >= 0x10000) {
        s += char16_t(0xD800 + ((ch - 0x10000) >> 10));
        s += char16_t(0xDC00 + (ch & 0x3FF));
    } else {
        s += char16_t(ch);
    }
    return s;
}

/// The automatic closer of a typed opening bracket or quote, or 0.
char16_t AutoCloser(CDocCore& doc, CStrLine* rec, int64_t line, int32_t quotePos, uint32_t ch)
{
    if (ch > 0xFFFF)
        return 0;
    if (char16_t closer = doc.IsLeftParenChar(char16_t(ch)))
        return closer;
    const uint8_t quoteType = EditInfoOf(doc).m_bQuoteType;
    const bool dbl = ch == u'"' && (quoteType & 2);
    const bool sgl = ch == u'\'' && (quoteType & 1);
    if (!dbl && !sgl)
        return 0;
    // Colour the line as it reads with a space after the quote.
    std::u16string text(rec->GetText(), size_t(rec->GetLength()));
    text.insert(size_t(quotePos) + 1, 1, u' ');
    CColorArrayInfo* info = CDocCore::FrameColorInfo();
    const uint8_t comment = doc.IsSmall() ? 0 : rec->SettledCommentState(&doc, line);
    // The attribute-only form: only the token runs (strings, comments) are coloured.
    doc.CalcColorPos(info, text.c_str(), int32_t(text.size()), 0, quotePos + 2, comment, 0, true, true, 0, 0, 0, 0);
    if (quotePos < info->m_nFrom || quotePos >= info->m_nTo)
        return 0;
    const uint32_t word = info->m_adwColor[size_t(quotePos - info->m_nFrom)];
    const uint32_t kind = dbl ? 9 : 8;
    for (int b = 0; b < 3; ++b) {
        if (((word >> (8 * b)) & 0xFF) == kind)
            return char16_t(ch);
    }
    return 0;
}

}  // namespace

void CDocCore::RecordTypedChar(CPointU& caret, uint32_t ch, uint32_t revision, char16_t closer)
{
    CEditState& state = GetEditState();
    IMacroRecorder* recorder = GetMacroRecorder();
    IDocObserver* observer = GetObserver();
    const int64_t y = caret.y;
    if (state.m_bUndoCharByChar || state.m_bUndoing || state.m_bRedoing) {
        if (!closer)
            SaveHistory(caret, caret, HistoryOp::InsertChar, ch, nullptr, 0, 0, true, revision, &caret);
    } else {
        const CPointU start{caret.x - UnitsOf(ch), y};
        // A run that records nothing (it began in a step whose history was given up) ends
        // after its character: the next key begins a step of its own, which records again.
        if (recorder->GetOverwrite() != g_HostSettings.m_bOverwrite || m_ptTypingEnd.x != start.x ||
            m_ptTypingEnd.y != start.y || m_bTypingUnrecorded) {
            recorder->FinishInsert(true);
            recorder->SetOverwrite(g_HostSettings.m_bOverwrite);
        }
        bool began = false;
        if (recorder->InsertText().empty()) {
            if (m_byTypingModified == 0) {
                m_byTypingModified = uint8_t(m_bModified + 1);
                m_nTypingRevision = revision;
            }
            m_bTypingNewGroup = state.m_bNewUndoGroup;
            // A step that gave its history up before the run began (a selection typed over
            // whose text found no memory for its record) records nothing more: the run goes
            // with it.
            m_bTypingUnrecorded = state.m_bHistoryLost && !state.m_bNewUndoGroup;
            m_ptTypingStart = start;
            m_typingUndoEnd = m_UndoList.Mark();
            observer->OnUpdate(UpdateUndoStep);
            began = true;
        }
        m_ptTypingEnd = caret;
        if (!closer)
            recorder->InsertText() += UnitsString(ch);
        ForgetKeyOverwrote();
        if (began)
            observer->OnUndoStateChanged();
        CPointU top = caret, bottom{0, 0};
        if (observer->OnCharTyped(0, ch, u"", top, bottom))
            caret = top;
        if (closer) {
            CPointU closerTop = caret, closerBottom{0, 0};
            observer->OnCharTyped(0, closer, u"", closerTop, closerBottom);
            m_ptTypingEnd.x += 1;
            m_byTypingModified = 0;
        }
        m_ptTypedCaret = caret;
    }
    observer->OnRedrawLines(y, y + 1, RedrawTypedFlags);
    observer->OnLinesChanged(y, y + 1);
    observer->OnLinesMarked(y, y + 1, MarkedEditFlags);
    InvalidateDiff(y, y + 1);
}

CPointU CDocCore::DeleteCharOverwriteTyped(CPointU pos)
{
    CEditState& state = GetEditState();
    bool stopAtLineEnd = true;
    if (state.m_bUndoCharByChar || state.m_bUndoing || state.m_bRedoing || state.m_bHistoryOff)
        return DeleteCharOverwrite(pos, stopAtLineEnd);
    IMacroRecorder* recorder = GetMacroRecorder();
    // A run that does not go on at pos ends here, as the typed character would end it.
    if (recorder->GetOverwrite() != g_HostSettings.m_bOverwrite || m_ptTypingEnd.x != pos.x ||
        m_ptTypingEnd.y != pos.y) {
        recorder->FinishInsert(true);
        recorder->SetOverwrite(g_HostSettings.m_bOverwrite);
    }
    // The run's state before its first change: the line's revision, the modified flag and
    // whether a step was to begin.
    const bool begins = recorder->InsertText().empty() && recorder->GetOverwriteText().empty();
    const uint32_t revision = GetLineRevision(pos.y);
    const uint8_t modified = uint8_t(m_bModified + 1);
    const bool newGroup = state.m_bNewUndoGroup;
    // The caret the step before left goes in now (the deletion's group start would write it
    // after the mark, and the deletion would no longer be plain).
    if (newGroup && !state.m_bUndoing && !state.m_bRedoing)
        FlushCaretNote();
    const CHistoryMark mark = m_UndoList.Mark();
    const uint64_t clears = m_UndoList.m_nClears;
    const CPointU at = DeleteCharOverwrite(pos, stopAtLineEnd);
    // The history went (undo given up, older records trimmed): the deletion stands with
    // what it recorded.
    const size_t first = m_UndoList.IndexOf(mark);
    if (m_UndoList.m_nClears != clears || first == CHistoryList::Gone)
        return at;
    // Only a plain deletion joins the run: any other record (a Markdown escape, a cell's
    // quotes) keeps the deletion a step of its own.
    std::u16string removed;
    bool plain = true;
    for (size_t i = first; i < m_UndoList.Size(); ++i) {
        const uint32_t op = m_UndoList[i].Op();
        if (op == HistoryOp::DeleteText)
            removed += m_UndoList[i].Text();
        plain = plain && (op == HistoryOp::DeleteText || op == HistoryOp::RevisionRun);
    }
    if (removed.empty() || !plain)
        return at;
    recorder->GetOverwriteText() += removed;
    NoteKeyOverwrote(*this, removed.size());
    UndoHistory(mark);
    state.m_bNewUndoGroup = newGroup;
    if (begins) {
        m_bTypingNewGroup = newGroup;
        m_byTypingModified = modified;
        m_nTypingRevision = revision;
        m_ptTypingEnd = at;
    }
    return at;
}

namespace {

/// What the key being typed overwrote into the open run (the editing thread's).
struct CKeyOverwrote {
    const CDocCore* doc = nullptr;
    size_t units = 0;
};
thread_local CKeyOverwrote t_keyOverwrote;

/// The key's place in the run ends with InsertCharLogical, however it returns.
class CKeyOverwroteScope {
public:
    CKeyOverwroteScope() = default;
    ~CKeyOverwroteScope() { ForgetKeyOverwrote(); }
    CKeyOverwroteScope(const CKeyOverwroteScope&) = delete;
    CKeyOverwroteScope& operator=(const CKeyOverwroteScope&) = delete;
};

}  // namespace

void NoteKeyOverwrote(const CDocCore& doc, size_t units) { t_keyOverwrote = {&doc, units}; }

void ForgetKeyOverwrote() { t_keyOverwrote = {}; }

void CloseRunBeforeTypingAid(CDocCore& doc)
{
    IMacroRecorder* recorder = doc.GetMacroRecorder();
    const CKeyOverwrote key = t_keyOverwrote;
    ForgetKeyOverwrote();
    std::u16string& overwritten = recorder->GetOverwriteText();
    const bool keyOverwrote = key.doc == &doc && key.units > 0 && key.units <= overwritten.size();
    if (!keyOverwrote || recorder->InsertText().empty()) {
        recorder->FinishInsert(true);
        // The key opened the run (nothing typed before it): what it overwrote, recorded as
        // the run's deletion, opens the key's step.
        if (keyOverwrote)
            doc.GetEditState().m_bNewUndoGroup = false;
        return;
    }
    // The run before the key, without what the key overwrote; then that as the key's own
    // deletion (a run with nothing typed), which opens the key's step at the key's place.
    std::u16string taken = overwritten.substr(overwritten.size() - key.units);
    overwritten.resize(overwritten.size() - key.units);
    const int64_t y = doc.m_ptTypingEnd.y;
    recorder->FinishInsert(true);
    recorder->GetOverwriteText() = std::move(taken);
    doc.m_bTypingNewGroup = true;
    doc.m_byTypingModified = uint8_t(doc.m_bModified + 1);
    doc.m_nTypingRevision = doc.GetLineRevision(y);
    recorder->FinishInsert(true);
    doc.GetEditState().m_bNewUndoGroup = false;
}

CPointU CDocCore::InsertCharLogical(CPointU pos, uint32_t ch, uint8_t lineEnd, bool noAutoIndent)
{
    const CKeyOverwroteScope keyScope;
    CSpannedEditScope spanned(*this);
    CEditState& state = GetEditState();
    const bool replaying = state.m_bUndoing || state.m_bRedoing;
    if (!m_bIgnoreRestrict) {
        int64_t top = 0, bottom = 0;
        if (GetRestrictRange(top, bottom, 0) && (pos.y < top || pos.y >= bottom))
            return pos;
    }
    // Step over the automatic closer only where it was put and while it is still there.
    const char16_t pending = m_chAutoClosePending;
    m_chAutoClosePending = 0;
    if (pending && ch == pending && !replaying && pos.x == m_ptAutoClosePos.x && pos.y == m_ptAutoClosePos.y &&
        WatchLogicalChar(pos) == int32_t(pending))
        return {pos.x + 1, pos.y};
    if (pos.y < 0 || pos.y >= GetLineCount())
        return {0, 0};
    // A place before the line's start is refused: nothing is written.
    if (pos.x < 0)
        return pos;
    // A line that cannot be had (its file changed on disk) takes nothing, and the caret
    // stays where it was.
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return pos;
    const uint32_t revision = GetLineRevision(pos.y);
    // Between the CR and the LF of a CR LF a typed character or line break is a text
    // insertion there, a step of its own. At a caret the user placed past the line's end
    // (virtual space) that place is a column beyond the text, filled with spaces below
    // (a replay's record still means the place between the two).
    if (pos.y + 1 < GetLineCount() && GetReturnType(pos.y) == LineEndCrLf && pos.x == rec->GetLength() + 1 &&
        (replaying || !GetEditState().m_bVirtualCaret)) {
        std::u16string units = UnitsString(ch);
        if (ch == u'\n' && lineEnd != 0xFE)
            units = lineEnd == LineEndCr ? u"\r" : lineEnd == LineEndLf ? u"\n" : u"\r\n";
        GetMacroRecorder()->FinishInsert(true);
        CInsertOptions whole;
        whole.m_pEnd = units.data() + units.size();  // a typed U+0000 is text
        spanned.HandedOn();
        // A refused insertion (told where it was refused) changed nothing: the modified
        // flag stays as it was (one that failed part-way set it for what it kept).
        if (!ov::Failed(InsertStringLogical(pos, units.c_str(), false, false, false, 0, 0, whole)))
            SetModifiedFlag(true);
        return pos;
    }
    if (ch == u'\n' && lineEnd != 0xFE) {
        spanned.HandedOn();
        return InsertLineBreak(pos, lineEnd, noAutoIndent, revision);
    }

    if (IsVirtualSpace() && pos.x > rec->GetLength()) {
        const std::u16string spaces(size_t(pos.x - rec->GetLength()), u' ');
        CPointU at{rec->GetLength(), pos.y};
        InsertStringLogical(at, spaces.c_str(), false, false, false, 0, 0, CInsertOptions{});
        pos = at;
        rec = GetStrLine(pos.y);
        if (!rec)
            return {0, 0};
    }
    pos.x = std::min<int64_t>(pos.x, rec->GetLength());
    const CPointU typedAt = pos;
    const CCustomizeInfo& info = EditInfoOf(*this);
    if (info.m_bAutoIndent && !replaying && !noAutoIndent && ch != u'\t' && ch != u' ') {
        bool done = false;
        const CPointU caret = IndentOnTypedChar(pos, ch, done);
        if (done) {
            spanned.HandedOn();
            return caret;
        }
        pos = caret;
        rec = GetStrLine(pos.y);
        if (!rec)
            return {0, 0};
    }
    if (ch == u'\t' && !replaying && TabsBecomeSpaces()) {
        spanned.HandedOn();
        return InsertTabAsSpaces(pos);
    }

    const int32_t rowsBefore = IsSmall() ? 1 : rec->GetLines(this);
    int32_t x = int32_t(pos.x);
    const bool rowsChanged = rec->InsertChar(this, ch, x, pos.y);
    CPointU caret{x, pos.y};
    int32_t kind = rowsChanged ? 3 : 4;

    char16_t closer = 0;
    if (info.m_bAutoCompleteParen && !replaying && !IsAutoCompleteDisabledHost() && lineEnd != 0xFE)
        closer = AutoCloser(*this, rec, pos.y, int32_t(pos.x), ch);
    if (closer) {
        IMacroRecorder* recorder = GetMacroRecorder();
        // The pair closes the typing run: what the character overwrote and the character are
        // one step, whose Undo gives the overwritten text back with the pair gone.
        if (!state.m_bUndoCharByChar)
            CloseRunBeforeTypingAid(*this);
        if (recorder->BeginRecord()) {
            recorder->Record(g_HostSettings.m_bOverwrite ? char16_t(11) : char16_t(12));
            recorder->Record(char16_t(ch));
            recorder->EndRecord();
        }
        SaveHistory(caret, caret, HistoryOp::InsertChar, ch, nullptr, 0, 0, false, RevisionModified);
        int32_t at = x;
        rec->InsertChar(this, closer, at, pos.y);
        m_chAutoClosePending = closer;
        m_ptAutoClosePos = caret;
        // The closer is a step of its own.
        state.m_bNewUndoGroup = true;
        const CPointU closerPos{at, pos.y};
        SaveHistory(closerPos, closerPos, HistoryOp::InsertChar, closer, nullptr, 0, 0, false, RevisionModified);
        if (!IsSmall() && rec->GetLines(this) != rowsBefore)
            kind = 3;
    }
    // Only this line's text changed: the walk of the states below it ends where they agree.
    if (rowsChanged) {
        SetViewLines(pos.y, 1, -1, false);
        kind = 3;
    } else if (SetViewLinesSub(pos.y, 1, -1, EStateWalk::UntilSettled).first) {
        kind = 3;
    }
    if (!IsInCompare()) {
        CDocUpdateInfo update;
        update.m_nFirst = pos.y;
        update.m_nCurrent = pos.y;
        update.m_nLineDelta = 0;
        update.m_nKind = kind;
        // The units went in at the typed position (an indentation change moved it: the
        // line's own points are left to the lines).
        update.m_bSpan = typedAt.x == pos.x;
        update.m_ptFrom = update.m_ptOldEnd = pos;
        update.m_ptNewEnd = {caret.x + (closer ? 1 : 0), pos.y};
        NotifyViewsEdit(update);
        spanned.Told(update.m_bSpan);
    }
    RecordTypedChar(caret, ch, revision, closer);
    SetModifiedFlag(true);
    return caret;
}

CPointU CDocCore::InsertEnterOverwrite(CPointU pos, CPointU view, uint8_t lineEnd)
{
    // The last row has no row below: the conversion then answers a place on the last row
    // itself, which is the caret only where the caret stands on a character's boundary. The
    // last row of a narrowed range has none either: the row below lies outside it.
    int32_t outside = 0;
    const CPointU below = ViewToLogical({view.x, view.y + 1}, 0, pos.y, nullptr, &outside);
    if (outside != 0 || (below.x == pos.x && below.y == pos.y) || (below.y != pos.y && !InsideRestrict(below.y)))
        return InsertCharLogical(pos, u'\n', lineEnd, false);
    return below;
}
