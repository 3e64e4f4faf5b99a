// Typed line breaks with the indentation of the new line, indentation on typed
// characters, and tabs typed as spaces.

#include "core/document/doc_core.h"
#include "core/document/edit/insert_char_parts.h"
#include "core/document/edit/text_marks.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/line_pins.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

const CCustomizeInfo& EditInfoOf(const CDocCore& doc)
{
    static const CCustomizeInfo defaults = [] {
        CCustomizeInfo info{};
        ov::MakeDefaultCustomizeInfo(-1, info);
        return info;
    }();
    return doc.m_pConfig ? doc.m_pConfig->m_CustomizeInfo : defaults;
}

namespace {

/// The place a re-indent keeps from (CReindentKeepsFromScope): none where doc is null.
struct CReindentKeeps {
    const CDocCore* doc = nullptr;
    int64_t line = 0, from = 0;
};
thread_local CReindentKeeps t_reindentKeeps;

}  // namespace

CReindentKeepsFromScope::CReindentKeepsFromScope(const CDocCore& doc, int64_t line, int64_t from)
    : m_pDoc(t_reindentKeeps.doc), m_nLine(t_reindentKeeps.line), m_nFrom(t_reindentKeeps.from)
{
    t_reindentKeeps = {&doc, line, from};
}

CReindentKeepsFromScope::~CReindentKeepsFromScope() { t_reindentKeeps = {m_pDoc, m_nLine, m_nFrom}; }

bool ReindentMayCut(const CDocCore& doc, int64_t line, int64_t cutEnd)
{
    const CReindentKeeps& keeps = t_reindentKeeps;
    return keeps.doc != &doc || keeps.line != line || cutEnd <= keeps.from;
}

namespace {

std::u16string LineText(CStrLine* rec)
{
    return std::u16string(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
}

int32_t LeadingBlanks(const std::u16string& text)
{
    int32_t n = 0;
    while (n < int32_t(text.size()) && (text[size_t(n)] == u' ' || text[size_t(n)] == u'\t' || text[size_t(n)] == 0x3000))
        ++n;
    return n;
}

bool Matches(const CDocCore& doc, const char16_t* pattern, const std::u16string& text)
{
    return pattern && pattern[0] && doc.FrameMatchRegex(pattern, text.c_str()) == 1;
}

}  // namespace

namespace {

/// The indentation of the new line of an Enter at x (computed) and the blanks before x
/// that move with the split (saved).
void IndentOnEnter(CDocCore& doc, CStrLine* rec, CPointU pos, std::u16string& computed, std::u16string& saved)
{
    const CCustomizeInfo& info = EditInfoOf(doc);
    const std::u16string text = LineText(rec);
    const int32_t indentLen = LeadingBlanks(text);
    const std::u16string indent = text.substr(0, size_t(indentLen));
    const int32_t width = doc.GetIndentWidth(indent.data(), indentLen);
    int32_t current = width;
    int32_t kept = 0;
    if (pos.x <= indentLen) {
        saved = indent.substr(0, size_t(pos.x));
        kept = doc.GetIndentWidth(saved.data(), int32_t(saved.size()));
        computed.clear();
        current = 0;
    } else {
        computed = indent;
    }
    const int32_t step = doc.GetConfigIndentSpace();
    const bool atEnd = pos.x >= int64_t(text.size());
    int32_t target = current;
    if (info.m_bRegexIndent == 0) {
        const char16_t last = rec->GetLastChar(&doc, pos.y);
        if (info.m_chIndentBegin && last == info.m_chIndentBegin && atEnd) {
            target = current + step;
        } else if (const int32_t statement = last != info.m_chIndentEnd && info.m_chEndOfStatement
                                                  ? doc.FindIndentStatement(pos.y)
                                                  : -1;
                   statement >= 0) {
            // (A line above that cannot be loaded judges nothing: the line's own indent stays.)
            target = statement - kept;
            if (last != info.m_chEndOfStatement && pos.x > indentLen && !Matches(doc, info.m_szRegexIgnoreIndent, text))
                target += step;
        }
    } else {
        const bool endMatch = Matches(doc, info.m_szRegexIndentEnd, text);
        if (Matches(doc, info.m_szRegexIndentBegin, text) && atEnd) {
            target = current + step;
        } else if (const int32_t statement =
                       !endMatch && info.m_szRegexIndentStatement[0] && !rec->IsSpaceLine(&doc, pos.y)
                           ? doc.FindIndentStatement(pos.y)
                           : -1;
                   statement >= 0) {
            target = statement - kept;
            if (!Matches(doc, info.m_szRegexIndentStatement, text) && !Matches(doc, info.m_szRegexIgnoreIndent, text))
                target += step;
        }
    }
    target = std::max(target, 0);
    if (target > current)
        doc.IncreaseIndent(computed, target);
    else if (target < current)
        computed.resize(size_t(doc.ReduceIndent(computed, target)));
    if (!computed.empty() && doc.TabsBecomeSpaces())
        doc.TabToSpaceRef(0, computed);
}

/// A caret record before the typing aid changes the line's indentation: the Undo of the
/// key's step then puts the caret back where the user typed it, not where the way back of
/// the indentation's own change leaves it (the end of blanks given back, or the line
/// start).
void NoteCaretBeforeIndent(CDocCore& doc, CPointU caret)
{
    // The caret the last step left closes that step first (its Redo gives it back).
    doc.FlushCaretNote();
    doc.SaveHistoryCaretPos(0, caret, caret, caret, 0, nullptr);
}

/// The re-indent of a block end made by an Enter, taken back when the line break after it
/// is refused: the Enter is one step or none.
class CReindentTakeBack {
public:
    explicit CReindentTakeBack(CDocCore& doc) : m_doc(doc), m_nUncaught(std::uncaught_exceptions()) {}
    /// Left by memory running out before the break stood: the re-indent goes too.
    ~CReindentTakeBack()
    {
        if (std::uncaught_exceptions() > m_nUncaught) {
            CPointU caret;
            TakeBack(caret);
        }
    }
    CReindentTakeBack(const CReindentTakeBack&) = delete;
    CReindentTakeBack& operator=(const CReindentTakeBack&) = delete;
    /// Before the re-indent changes the line; caret is the Enter's.
    void Open(CPointU caret)
    {
        m_checkpoint.emplace(m_doc);
        m_point = CTakeBackPoint::Of(m_doc);
        m_ptCaret = caret;
    }
    /// The break stands with the re-indent.
    void Keep()
    {
        if (m_checkpoint)
            m_checkpoint->Commit();
    }
    /// The break was refused: the re-indent goes with its records, and the caret is the
    /// Enter's again. Where it cannot be undone (memory, or nothing of it was recorded: the
    /// history off or given up), it stays, as its own step where it was recorded, the
    /// document modified.
    void TakeBack(CPointU& caret)
    {
        if (!m_checkpoint || !m_checkpoint->Open())
            return;
        if (!m_doc.m_UndoList.EndsAt(m_point.mark) && UndoRecordsSince(m_doc, *m_checkpoint, m_point))
            caret = m_ptCaret;
        else
            m_checkpoint->Commit();
    }

private:
    CDocCore& m_doc;
    const int m_nUncaught;
    std::optional<CHistoryCheckpoint> m_checkpoint;
    CTakeBackPoint m_point;
    CPointU m_ptCaret;
};

/// Mode 2: Enter at the end of a line matching the block end first re-indents that line
/// one width less than the line above. The caret stays at the line end. False when the
/// re-indent failed (nothing changed): the Enter stops there.
bool ReindentBlockEnd(CDocCore& doc, CPointU& pos, CReindentTakeBack& takeBack)
{
    const CCustomizeInfo& info = EditInfoOf(doc);
    CStrLine* rec = doc.GetStrLine(pos.y);
    const std::u16string text = LineText(rec);
    if (info.m_bRegexIndent != 2 || pos.x < int64_t(text.size()) || !Matches(doc, info.m_szRegexIndentEnd, text))
        return true;
    int32_t target = 0;
    if (pos.y > 0) {
        // A line above that cannot be loaded gives no width: the line's indent stays rather
        // than being cut to none.
        CStrLine* above = doc.GetStrLine(pos.y - 1);
        if (!above)
            return true;
        target = std::max(doc.GetIndentWidth(above->GetText(), above->GetLength()) - doc.GetConfigIndentSpace(), 0);
    }
    doc.GetMacroRecorder()->FinishInsert(true);
    const int32_t indentLen = LeadingBlanks(text);
    const std::u16string indent = text.substr(0, size_t(indentLen));
    const int32_t width = doc.GetIndentWidth(indent.data(), indentLen);
    if (width == target)
        return true;
    takeBack.Open(pos);
    NoteCaretBeforeIndent(doc, pos);
    if (width < target) {
        std::u16string diff = indent;
        doc.IncreaseIndentDiff(diff, target);
        if (doc.TabsBecomeSpaces())
            doc.TabToSpaceRef(0, diff);
        CPointU at{0, pos.y};
        if (ov::Failed(doc.InsertStringLogical(at, diff.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{})))
            return false;
    } else {
        CPointU from{doc.ReduceIndent(indent, target), pos.y};
        if (ov::Failed(doc.DeleteStringLogical(from, {indentLen, pos.y}, false, 0, true)))
            return false;
    }
    pos.x = doc.GetLineLength(pos.y, true);
    return true;
}

}  // namespace

CPointU CDocCore::InsertLineBreak(CPointU pos, uint8_t lineEnd, bool noAutoIndent, uint32_t revision)
{
    CSpannedEditScope spanned(*this);
    CEditState& state = GetEditState();
    const bool replaying = state.m_bUndoing || state.m_bRedoing;
    // The line stays loaded through the indent's search upwards (each line it reads may let
    // the oldest loaded one go), so that the tail split off is the line's own.
    const CLinePins pins(*this, {pos.y});
    CStrLine* rec = GetStrLine(pos.y);
    std::u16string computed, saved;
    const int32_t oldX = int32_t(pos.x);
    bool insideBlanks = false;
    CReindentTakeBack reindent(*this);
    if (EditInfoOf(*this).m_bAutoIndent && !replaying && !noAutoIndent) {
        if (!ReindentBlockEnd(*this, pos, reindent)) {
            reindent.TakeBack(pos);
            return pos;
        }
        rec = GetStrLine(pos.y);
        if (!rec)
            return pos;
        IndentOnEnter(*this, rec, pos, computed, saved);
        insideBlanks = !saved.empty() || (pos.x > 0 && pos.x <= LeadingBlanks(LineText(rec)));
    }
    const int64_t y = pos.y;
    const int32_t len = rec->GetLength();
    const uint8_t k0 = rec->GetLineEnd();
    const int32_t x = int32_t(std::min<int64_t>(pos.x, len));
    // A new break takes the line's kind as the document reports it: the last line has no
    // end of its own (its record's kind is not the document's), so it follows the line
    // before it or the document's default.
    uint8_t firstKind = lineEnd != 0xFF ? lineEnd : GetReturnType(y);
    if (lineEnd == 0xFF && firstKind == LineEndNone) {
        firstKind = y > 0 ? GetReturnType(y - 1) : m_byDefReturnType;
        if (firstKind == LineEndNone)
            firstKind = m_byDefReturnType == LineEndNone ? LineEndCrLf : m_byDefReturnType;
    }
    // The new line is made, holding the tail, before the line is cut: when there is no room
    // for its record or its text, the line stays whole and the user is told. (The tail's
    // copy is made before anything changes; the cut writes it there again.)
    std::vector<char16_t> tail(size_t(len - x) + 2);
    const int32_t tailLen = len - x;
    if (tailLen > 0)
        std::memcpy(tail.data(), rec->GetText() + x, size_t(tailLen) * 2);
    if (UsesTempFile())
        ReleasePendingLines();
    // Refused for memory with nothing changed: the user is told; a replay goes on with the
    // failure, so that Undo or Redo keeps its step (and tells once).
    const auto refuse = [&] {
        if (replaying && ov::GetNoMemoryScope())
            ov::RaiseNoMemory();
        reindent.TakeBack(pos);
        GetPrompt()->ShowErrorCode(int32_t(ov::E_OUTOFMEMORY), 0, 0x30);
        return pos;
    };
    // The room of the break's records (its own, the marks of an empty line around it) is
    // taken before the line changes: recording them after the split needs no memory.
    if (!TakeRoomBeforeChange(8, nullptr, 0) || !m_aLines.InsertRange(y + 1, 1))
        return refuse();
    ShiftLoadedForInsert(y + 1, 1);
    CStrLine* next = RecordAt(y + 1);
    uint64_t counter = 0;
    if (ov::Failed(next->StoreText(this, tail.data(), tailLen, &counter, k0))) {
        m_aLines.DeleteRange(y + 1, y + 2);
        ShiftLoadedForDelete(y + 1, y + 2);
        return refuse();
    }
    next->MarkEdited(this);
    reindent.Keep();
    rec = RecordAt(y);
    // The cut needs memory only for the line's wrap positions: running out there leaves the
    // text split whole, and the step is recorded before the failure goes on. The positions
    // laid out for the whole line go (the line is one row until it is laid out again).
    auto cut = [&] { rec->SplitTail(this, x, y, firstKind, tail.data(), int64_t(tail.size())); };
    const bool laidOut = ov::CallCatchNoMemory(cut);
    if (!laidOut)
        rec->FreeRetPos(this);
    rec->MarkEdited(this);
    IncDiffArray(y);
    if (m_nRestrictBottom >= 0 && y < m_nRestrictBottom)
        ++m_nRestrictBottom;
    // Split inside its text (at its start too), the line's bookmark and fold go with the
    // text to the new second line; at or past its end the break opens an empty line below
    // and they stay. The line's place in a filter goes with its start (at column 0 of an
    // empty line too, where the join of Undo takes it back from below).
    if (x < len) {
        PutTextMarks(*this, *next, TakeMarksOfSplit(*this, *rec, x), false);
    } else if (x == 0) {
        next->m_byFlags |= rec->m_byFlags & LINE_HIDDEN;
        rec->m_byFlags &= uint8_t(~LINE_HIDDEN);
    }
    CPointU caret{0, y + 1};
    // The line is split: the open typing run is closed first (its record goes before the
    // break's), then memory running out while the layout and the views follow must not
    // cost the step its record, which is written first; the failure then goes on.
    auto finish = [&] { GetMacroRecorder()->FinishInsert(true); };
    const bool finished = ov::CallCatchNoMemory(finish);
    auto notify = [&] {
        SetViewLines(y, 2, -1, false);
        GetObserver()->OnEditEvent(8);
        CDocUpdateInfo update;
        update.m_nFirst = y;
        update.m_nCurrent = y + 1;
        update.m_nLineDelta = 1;
        update.m_nKind = 3;
        // The text after the break begins the new line (its indentation is an insertion
        // of its own, told after this).
        update.m_bSpan = true;
        update.m_ptFrom = update.m_ptOldEnd = {x, y};
        update.m_ptNewEnd = caret;
        NotifyViewsEdit(update);
        spanned.Told(true);
    };
    const bool told = ov::CallCatchNoMemory(notify) && finished && laidOut;
    // An empty line split keeps its marks, which the join of its Undo (from column 0)
    // would hand to the empty line below, and the break put back at its start by Redo
    // would take down: they are recorded before, for Undo, and after, for Redo.
    if (len == 0)
        SaveHistoryLineMarks(y, y + 1);
    SaveHistory(caret, caret, HistoryOp::InsertChar, u'\n', nullptr, 0, 0, false, revision);
    if (len == 0)
        SaveHistoryLineMarks(y, y + 2);
    if (!told) {
        SetModifiedFlag(true);
        ov::RaiseNoMemory();
    }
    GetObserver()->OnLinesMarked(y, -1, 0x8000000);
    SetModifiedFlag(true);
    if (!saved.empty()) {
        CPointU at{0, y + 1};
        InsertStringLogical(at, saved.c_str(), false, false, false, 0, 0, CInsertOptions{});
    }
    if (!computed.empty())
        InsertStringLogical(caret, computed.c_str(), false, false, false, 0, 0, CInsertOptions{});
    if (insideBlanks && !saved.empty())
        caret.x = oldX;
    return caret;
}

CPointU CDocCore::InsertTabAsSpaces(CPointU pos)
{
    std::u16string spaces = u"\t";
    TabToSpaceRef(int32_t(LogicalToView(pos, false, false).x), spaces);
    IMacroRecorder* recorder = GetMacroRecorder();
    CloseRunBeforeTypingAid(*this);
    InsertStringLogical(pos, spaces.c_str(), false, false, false, 0, 0, CInsertOptions{});
    if (recorder->GetOverwrite() != g_HostSettings.m_bOverwrite)
        recorder->SetOverwrite(g_HostSettings.m_bOverwrite);
    recorder->InsertText() += spaces;
    recorder->FinishInsert(false);
    return pos;
}

CPointU CDocCore::IndentOnTypedChar(CPointU pos, uint32_t ch, bool& done)
{
    done = false;
    const CCustomizeInfo& info = EditInfoOf(*this);
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec || ch > 0xFFFF)
        return pos;
    const std::u16string text = LineText(rec);
    const int32_t indentLen = LeadingBlanks(text);
    int32_t target = -1;
    if (info.m_bRegexIndent == 0) {
        const bool delimiter = ch != 0 && (ch == info.m_chIndentEnd || ch == info.m_chIndentBegin);
        if (delimiter && rec->IsSpace(int32_t(pos.x)))
            target = ch == info.m_chIndentEnd ? FindIndentBegin(pos) : FindIndentStatement(pos.y);
    } else if (info.m_bRegexIndent == 1) {
        std::u16string typed = text;
        typed.insert(size_t(pos.x), 1, char16_t(ch));
        if (Matches(*this, info.m_szRegexIndentEnd, typed)) {
            const int32_t statement = FindIndentStatement(pos.y);
            target = statement < 0 ? -1 : std::max(statement - GetConfigIndentSpace(), 0);
        }
        else if (Matches(*this, info.m_szRegexIndentBegin, typed))
            target = FindIndentStatement(pos.y);
    }
    // (-1 also when a line the indent is judged from cannot be loaded: nothing changes.)
    if (target < 0)
        return pos;
    const std::u16string indent = text.substr(0, size_t(indentLen));
    const int32_t width = GetIndentWidth(indent.data(), indentLen);
    if (width < target) {
        CloseRunBeforeTypingAid(*this);
        NoteCaretBeforeIndent(*this, pos);
        std::u16string diff = indent;
        IncreaseIndentDiff(diff, target);
        if (TabsBecomeSpaces())
            TabToSpaceRef(0, diff);
        CPointU at{0, pos.y};
        InsertStringLogical(at, diff.c_str(), false, false, false, 0, 0, CInsertOptions{});
        CPointU caret{pos.x + int64_t(diff.size()), pos.y};
        const std::u16string unit(1, char16_t(ch));
        CInsertOptions whole;
        whole.m_pEnd = unit.data() + unit.size();  // a typed U+0000 is text
        InsertStringLogical(caret, unit.c_str(), false, false, false, 0, 0, whole);
        done = true;
        return caret;
    }
    if (width > target) {
        // (Where nothing is cut, or the blanks are text a pair keeps, the key goes on in the
        // typing run.)
        const int32_t keep = ReduceIndent(indent, target);
        const int32_t cutEnd = info.m_bRegexIndent == 0 ? int32_t(pos.x) : indentLen;
        if (keep < cutEnd && ReindentMayCut(*this, pos.y, cutEnd)) {
            CloseRunBeforeTypingAid(*this);
            NoteCaretBeforeIndent(*this, pos);
            CPointU from{keep, pos.y};
            DeleteStringLogical(from, {cutEnd, pos.y}, false, 0, true);
            // By the patterns the caret keeps its distance from the indentation's end; a
            // caret inside the blanks cut stands where they were cut, one before them stays.
            if (info.m_bRegexIndent == 0)
                pos.x = keep;
            else if (pos.x >= cutEnd)
                pos.x -= cutEnd - keep;
            else
                pos.x = std::min<int64_t>(pos.x, keep);
        }
    }
    return pos;
}
