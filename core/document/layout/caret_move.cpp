// Caret moves of the document core: by clusters and words within a line, across lines
// inside the narrowed range and past hidden lines, Home and End by view rows, the word at
// a position and the character at a position.

#include "core/document/doc_core.h"
#include "core/document/layout/char_cluster.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"

#include <algorithm>

namespace {

// These values are compared with the command argument of MoveLogicalCaret. An id that neither the
// groups below nor the switch in MoveLogicalCaretSub knows leaves the position unchanged and
// yields false.
enum : int {
    ID_BOX_EXTEND_RIGHT = 4025,
    ID_BOX_EXTEND_LEFT = 4026,
    ID_RIGHT = 4156,
    ID_LEFT = 4157,
    ID_RIGHT_WORD = 4158,
    ID_LEFT_WORD = 4159,
    ID_HOME = 4164,
    ID_LOGICAL_HOME = 4165,
    ID_END = 4166,
    ID_LOGICAL_END = 4167,
    ID_SHIFT_RIGHT = 4172,
    ID_SHIFT_LEFT = 4173,
    ID_SHIFT_RIGHT_WORD = 4174,
    ID_SHIFT_LEFT_WORD = 4175,
    ID_SHIFT_HOME = 4180,
    ID_SHIFT_LOGICAL_HOME = 4181,
    ID_SHIFT_END = 4182,
    ID_SHIFT_LOGICAL_END = 4183,
    ID_HOME_TEXT = 4296,
    ID_SHIFT_HOME_TEXT = 4297,
    ID_LOGICAL_HOME_TEXT = 4333,
    ID_SHIFT_LOGICAL_HOME_TEXT = 4334,
};

// While Markdown view is on, the left, right and word functions skip runs of this unit, so the
// caret does not stop among them. Outside that view it is an ordinary character.
constexpr char16_t ZeroWidthSpace = 0x200B;
constexpr uint64_t CollapsedHeadBit = uint64_t(1) << 62;

bool IsRightGroup(int c)
{
    return c == ID_RIGHT || c == ID_RIGHT_WORD || c == ID_SHIFT_RIGHT || c == ID_SHIFT_RIGHT_WORD ||
           c == ID_BOX_EXTEND_RIGHT;
}
bool IsLeftGroup(int c)
{
    return c == ID_LEFT || c == ID_LEFT_WORD || c == ID_SHIFT_LEFT || c == ID_SHIFT_LEFT_WORD || c == ID_BOX_EXTEND_LEFT;
}
bool IsWordMove(int c)
{
    return c == ID_RIGHT_WORD || c == ID_SHIFT_RIGHT_WORD || c == ID_LEFT_WORD || c == ID_SHIFT_LEFT_WORD;
}
/// Whether a caret at a wrap point with view column `column` stands at the end of the row
/// above (else at the start of the row below): beyond column 0, and beyond the wrap
/// indentation when continuation rows are indented (their starts lie at that column). -1
/// (no column) counts as the row above.
bool AtRowEnd(CDocCore* doc, CStrLine* rec, int32_t column)
{
    if (column == 0)
        return false;
    if (column < 0 || !doc->m_pConfig)
        return true;
    const uint8_t wrapIndent = doc->m_pConfig->m_CustomizeInfo.m_bWrapIndent;
    const char16_t* text = (wrapIndent & 1) ? rec->GetText() : nullptr;
    // With an indentation of 4, column 4 is the start of the row below (4 < 4 fails), while column
    // 10 is the end of the row above.
    return !text || rec->GetIndentWrap(doc, text, rec->GetLength(), wrapIndent) < column;
}

bool IsHomeCommand(int c)
{
    return c == ID_HOME || c == ID_SHIFT_HOME || c == ID_LOGICAL_HOME || c == ID_SHIFT_LOGICAL_HOME ||
           c == ID_HOME_TEXT || c == ID_SHIFT_HOME_TEXT || c == ID_LOGICAL_HOME_TEXT || c == ID_SHIFT_LOGICAL_HOME_TEXT;
}

bool MarkdownShown(const CDocCore* doc)
{
    return doc->m_pfnHideMarkdown != nullptr && doc->m_pMarkdown != nullptr;
}

/// The line's text as shown (markup hidden while Markdown view is on).
const char16_t* ShownText(CDocCore* doc, const CStrLine& r, CLineBuf& buf, int64_t line, int32_t& len)
{
    // Callers use line indexes in the returned text and store offsets in it back as line indexes,
    // so both forms must keep the same unit positions.
    if (MarkdownShown(doc))
        return r.GetPreviewString(doc, buf, line, len);
    len = r.GetLength();
    return r.GetText();
}

}  // namespace

// Returns false with index untouched when there is no step to take in this line.
// MoveLogicalCaretSub takes that as the signal to cross to the next line.
bool CStrLine::MoveRight(CDocCore* doc, int32_t& index, bool word, int64_t line) const
{
    const int32_t len = GetLength();
    // With virtual space on, a character move past the end just counts up (length 5: 5, 6, 7) and
    // so does not leave the line. A word move still returns false here.
    if (index >= len) {
        if (word || !doc->IsVirtualSpace())
            return false;
        ++index;
        return true;
    }
    CLineBuf buf;
    int32_t shownLen = 0;
    const char16_t* text = ShownText(doc, *this, buf, line, shownLen);
    if (!text)
        return false;
    const char16_t* end = text + shownLen;
    const bool markdown = MarkdownShown(doc);
    const char16_t* p = text + index;
    // Skipping before the step makes it consume a shown character, and the loop after the step
    // puts the caret in front of the next one. With hidden units at 2, 3 and 5, a move from 2 goes
    // to 4, steps to 5 and ends at 6.
    while (markdown && p < end && *p == ZeroWidthSpace)
        ++p;
    if (word) {
        // WordRightPos takes no end pointer and runs until a NUL, so its result is clamped to end.
        // It returns null when p stands on a NUL character, and the caret then goes to the end of
        // the text.
        const char16_t* next = p < end ? WordRightPos(p, g_HostSettings.m_pszAlphanumericChars) : nullptr;
        p = next ? std::min(next, end) : end;
    } else if (p < end) {
        p = std::min(NextCharCluster(p, end), end);
    }
    while (markdown && p < end && *p == ZeroWidthSpace)
        ++p;
    index = int32_t(p - text);
    return true;
}

bool CStrLine::MoveLeft(CDocCore* doc, int32_t& index, bool word, int64_t line) const
{
    if (index == 0)
        return false;
    const int32_t len = GetLength();
    if (index > len) {
        // In virtual space a character move goes back one column. Otherwise the index first drops
        // to the line's end and a normal step follows: with length 5 and index 9, the first case
        // gives 8, while a word move starts from 5.
        if (!word && doc->IsVirtualSpace()) {
            --index;
            return true;
        }
        index = len;
    }
    CLineBuf buf;
    int32_t shownLen = 0;
    const char16_t* text = ShownText(doc, *this, buf, line, shownLen);
    if (!text)
        return false;
    const bool markdown = MarkdownShown(doc);
    const char16_t* p = text + std::min(index, shownLen);
    while (markdown && p > text && p[-1] == ZeroWidthSpace)
        --p;
    // When only hidden units stood before the caret, p is already at the start of the text. No
    // step is taken, and the move still succeeds with index 0.
    if (p > text) {
        if (word) {
            const char16_t* prev = WordLeftPos(text, p, g_HostSettings.m_pszAlphanumericChars);
            p = prev ? prev : text;
        } else {
            p = PrevCharCluster(text, p);
        }
    }
    while (markdown && p > text && p[-1] == ZeroWidthSpace)
        --p;
    index = int32_t(p - text);
    return true;
}

bool CDocCore::MoveLogicalCaret(CPointU& pos, int command, int32_t column)
{
    CStrLine* rec = GetStrLine(pos.y);
    if (!rec)
        return false;
    // Only this first step decides the result; what the repeated step below returns is dropped.
    const bool moved = MoveLogicalCaretSub(rec, pos, command, column);
    // A held key with fast repeat moves two characters per repeat.
    if (g_HostSettings.m_bKeyDownRepeat && !m_bMacroRecording && !IsWordMove(command) &&
        (IsRightGroup(command) || IsLeftGroup(command))) {
        if (CStrLine* again = GetStrLine(pos.y))
            MoveLogicalCaretSub(again, pos, command, column);
    }
    return moved;
}

bool CDocCore::MoveLogicalCaretSub(CStrLine* rec, CPointU& pos, int command, int32_t column)
{
    const CPointU old = pos;
    const int64_t line = pos.y;
    int32_t index = int32_t(pos.x);
    const int32_t len = rec->GetLength();
    if (m_nCsvMode != 0) {
        if (IsHomeCommand(command)) {
            const int64_t at = std::min(line, std::max<int64_t>(GetLogicalLines() - 1, 0));
            // All Home commands act alike in this mode: they go to the logical position of column
            // m_nHeadingColumns, or to 0 when that is negative.
            pos.x = m_nHeadingColumns < 0 ? 0 : ColumnToLogical(at, m_nHeadingColumns);
            return pos.x != old.x || pos.y != old.y;
        }
        if (command == ID_END || command == ID_SHIFT_END) {
            int32_t row = 0;
            rec->PosToViewLine(this, index, AtRowEnd(this, rec, column), false, line, &row);
            const int32_t end = IsSmall() ? len : rec->GetEndPos(this, row, true);
            pos.x = end < 0 ? len : end;
            return pos.x != old.x;
        }
        if (command == ID_LOGICAL_END || command == ID_SHIFT_LOGICAL_END) {
            pos.x = len;
            return pos.x != old.x;
        }
        // Left and right moves go on to the shared code below; other commands still unhandled here
        // end without moving.
        if (!IsRightGroup(command) && !IsLeftGroup(command))
            return false;
    }
    if (IsRightGroup(command) || IsLeftGroup(command)) {
        const bool right = IsRightGroup(command);
        const bool word = IsWordMove(command);
        const bool within = right ? rec->MoveRight(this, index, word, line) : rec->MoveLeft(this, index, word, line);
        pos.x = index;
        // A column of -1 keeps the caret in its line: the failed step leaves it at the line's edge
        // instead of crossing.
        if (!within && column != -1) {
            if (right) {
                const int64_t bottom = GetRestrictBottom();
                if (line < GetLineCount() - 1 && line < bottom - 1) {
                    const bool collapsedHead = !IsSmall() && (rec->m_qwWrap & CollapsedHeadBit) != 0;
                    if (collapsedHead || MayHideLines()) {
                        // The line's end is the starting point for finding the next view row, and
                        // also where the caret stays if there is no such row. Going through view
                        // coordinates steps over lines that have no row, which line + 1 would not.
                        pos.x = len;
                        const CPointU view = LogicalToView(CPointU{len, line}, false, false);
                        if (view.y + 1 < GetViewLineCount())
                            pos = ViewToLogical(CPointU{0, view.y + 1});
                    } else {
                        pos = CPointU{0, line + 1};
                    }
                }
            } else if (line > 0 && GetRestrictTop(2) < line) {
                const int64_t top = GetRestrictTop(2);
                int64_t above = line - 1;
                bool found = false;
                // Walks up past hidden lines to the nearest shown one. If the top or a missing
                // record comes first, the caret goes to the start of its own line.
                for (; above >= 0; --above) {
                    if (above < top)
                        break;
                    const CStrLine* r = RecordAt(above);
                    if (!r)
                        break;
                    if ((!IsSmall() || MayHideLines()) && (r->m_byFlags & LINE_HIDDEN))
                        continue;
                    found = true;
                    break;
                }
                pos = found ? CPointU{GetLineLength(above, true), above} : CPointU{0, line};
            }
        }
        return pos.x != old.x || pos.y != old.y;
    }
    int32_t row = 0;
    // At a wrap point one logical index belongs to two rows, so the view column is needed to tell
    // which row's Home or End is meant.
    const bool rowFlag = AtRowEnd(this, rec, column);
    switch (command) {
    case ID_HOME:
    case ID_SHIFT_HOME:
        rec->PosToViewLine(this, index, rowFlag, false, line, &row);
        pos.x = IsSmall() ? 0 : std::max(rec->GetRetPos(this, row), 0);
        break;
    case ID_END:
    case ID_SHIFT_END: {
        // The end of a wrapped row is where the next row starts (the caret is kept at the
        // row's end): one unit before it could split a pair or leave the row's last
        // character after the caret.
        rec->PosToViewLine(this, index, rowFlag, false, line, &row);
        const int32_t end = IsSmall() ? len : rec->GetEndPos(this, row, true);
        pos.x = end < 0 ? len : end;
        break;
    }
    case ID_LOGICAL_HOME:
    case ID_SHIFT_LOGICAL_HOME: pos.x = 0; break;
    case ID_LOGICAL_END:
    case ID_SHIFT_LOGICAL_END: pos.x = len; break;
    case ID_HOME_TEXT:
    case ID_SHIFT_HOME_TEXT: {
        rec->PosToViewLine(this, index, rowFlag, false, line, &row);
        const int32_t start = IsSmall() ? 0 : std::max(rec->GetRetPos(this, row), 0);
        const int32_t end = IsSmall() ? len : rec->GetEndPos(this, row, true);
        const int32_t text = start + rec->GetIndentStringLen(start);
        // Pressing the key again toggles between the text and the row start: with start 0 and
        // indentation 4, index 9 goes to 4, and 4 goes to 0. If the indentation reaches beyond the
        // row's end, the row start is used, so the caret stays in its row.
        pos.x = index == text || (end >= 0 && text > end) ? start : text;
        break;
    }
    case ID_LOGICAL_HOME_TEXT:
    case ID_SHIFT_LOGICAL_HOME_TEXT: {
        // The same toggle over the whole logical line, without regard to wrapped rows.
        const int32_t indent = rec->GetIndentLogicalLen();
        pos.x = index == indent ? 0 : indent;
        break;
    }
    default: break;
    }
    return pos.x != old.x || pos.y != old.y;
}

// Returns a negative result with both ends at pos when loading fails, 1 with both ends at (0, 0)
// when there is no record, and 0 otherwise, even if the range is empty.
ov::HRESULT CDocCore::GetLogicalWordLogical(CPointU pos, CPointU& start, CPointU& end, int kind, int option)
{
    CStrLine* rec = nullptr;
    const ov::HRESULT loaded = LoadStrLine(pos.y, rec);
    if (loaded < 0) {
        start = end = pos;
        return loaded;
    }
    if (!rec) {
        start = end = CPointU{0, 0};
        return 1;
    }
    // For kind 4 at or past the end of a line, the range is the line break itself, from pos to the
    // start of the next line. The last line has no such range.
    if (kind == 4 && pos.x >= rec->GetLength() && pos.y < GetLogicalLines() - 1) {
        start = pos;
        end = CPointU{0, pos.y + 1};
        return 0;
    }
    GetLogicalWordLogicalSub(rec, pos, start, end, kind, option);
    return 0;
}

void CDocCore::GetLogicalWordLogicalSub(CStrLine* rec, CPointU pos, CPointU& start, CPointU& end, int kind, int option)
{
    start = end = pos;
    const int32_t len = rec->GetLength();
    if (kind == 2 && pos.x == 0) {
        if (pos.y > GetRestrictTop(2) && pos.y > 0)
            start = CPointU{GetLineLength(pos.y - 1, true), pos.y - 1};
        return;
    }
    // Kind 1 is the forward counterpart and covers the break after the line, if the next line is
    // inside the restricted bottom.
    if (kind == 1 && pos.x >= len) {
        if (pos.y + 1 < GetRestrictBottom())
            end = CPointU{0, pos.y + 1};
        return;
    }
    const char16_t* text = rec->GetText();
    if (!text || len == 0)
        return;
    // One character back (kind 2), and a position at or past the end taken as the last
    // character: the start of that cluster, never its last unit, which would make the word
    // of a low surrogate or of a combining mark alone and put a selection edge inside it.
    int32_t index = int32_t(std::clamp<int64_t>(pos.x, 0, len));
    if ((kind == 2 && index > 0) || index >= len)
        index = int32_t(PrevCharCluster(text, text + index) - text);
    int32_t s = index, e = index;
    GetWordRange(text, len, index, &s, &e, kind, option, g_HostSettings.m_pszAlphanumericChars);
    if (MarkdownShown(this)) {
        CLineBuf buf;
        int32_t shownLen = 0;
        const char16_t* shown = rec->GetPreviewString(this, buf, pos.y, shownLen);
        // Widens the range over hidden units on both sides so that it takes in the markup next to
        // the word. The check against shownLen keeps the read inside the shown text.
        while (s > 0 && s <= shownLen && shown[s - 1] == ZeroWidthSpace)
            --s;
        while (e < shownLen && shown[e] == ZeroWidthSpace)
            ++e;
    }
    start = CPointU{s, pos.y};
    end = CPointU{e, pos.y};
}

// Returns the character at pos, a line break code at the end of a line, or -2 where there is
// nothing to read. The lock is held while the record is in use.
int32_t CDocCore::WatchLogicalChar(CPointU pos)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    const CStrLine* rec = nullptr;
    // During reading or saving the record comes from RecordAt, with the line range checked here
    // first, instead of from GetStrLine.
    if (IsReading() || m_bSaving)
        rec = pos.y >= 0 && pos.y < GetLogicalLines() ? RecordAt(pos.y) : nullptr;
    else
        rec = GetStrLine(pos.y);
    if (!rec || !rec->m_pText || pos.x < 0)
        return -2;
    const int32_t len = rec->GetLength();
    if (pos.x < len) {
        const uint32_t c = rec->WatchChar(int32_t(pos.x));
        return c == 0x3100 && m_nFileCodePage == 65539 ? 0 : int32_t(c);
    }
    if (pos.x == len && pos.y < GetLogicalLines() - 1) {
        static constexpr int32_t Codes[4] = {-1, 13, 10, -2};
        // GetLineEnd is the index, so it must stay within 0 to 3: 1 gives 13, 2 gives 10, 0 gives
        // -1 and 3 gives -2.
        return Codes[rec->GetLineEnd()];
    }
    return -2;
}

int32_t CDocCore::WatchChar(CPointU view)
{
    // An empty document, or a filter that leaves no view rows, has no position to convert, so this
    // is answered before ViewToLogical is called.
    if (GetLineCount() == 0 || (IsFilterApplied() && GetViewLineCount() == 0))
        return -2;
    return WatchLogicalChar(ViewToLogical(view, 0));
}
