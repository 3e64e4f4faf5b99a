// Bulk line edits: splitting a line at the line feeds held in its text, trimming trailing
// blanks, and appending a list of strings to a line (with the loading of file-backed
// text into a buffer).

#include "core/document/doc_core.h"
#include "core/document/edit/filtered_runs.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TrimRevision = 0x7FFFFFFF;

bool IsTrimBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000;
}

}  // namespace

int64_t CDocCore::BreakStrLineByLF(CStrLine* rec, int64_t line, int64_t* count)
{
    int64_t splits = 0;
    while (rec && rec->GetText()) {
        const char16_t* text = rec->GetText();
        const int32_t length = rec->GetLength();
        const char16_t* lf = std::char_traits<char16_t>::find(text, size_t(length), u'\n');
        if (!lf)
            break;
        const int32_t at = int32_t(lf - text);
        const std::u16string rest(lf + 1, size_t(length - at - 1));
        // The new line takes the text after the line feed before the line is cut: with no
        // room for it, the line keeps its text whole.
        CStrLine* next = InsertNewLine(line + 1, rec->GetLineEnd(), false);
        if (!next)
            break;
        if (next->SetNewString(this, rest.data(), int32_t(rest.size()), line + 1, true) != ov::S_OK) {
            m_aLines.DeleteRange(line + 1, line + 2);
            ShiftLoadedForDelete(line + 1, line + 2);
            break;
        }
        rec = RecordAt(line);
        rec->m_pText->m_szText[at] = 0;
        rec->SetBlockLength(at);
        rec->CalcRetPos(this, 0, line);
        rec->MarkEdited(this);
        if (count)
            *count += at + 1;
        IncDiffArray(line + 1);
        ShiftRestrictForInsert(line + 1);
        ++splits;
        ++line;
        rec = GetStrLine(line);
    }
    return splits;
}

bool TrimRightLine(CStrLine* rec, CDocCore* doc, int64_t line, uint32_t revision, int32_t keepFrom, int32_t& length)
{
    const char16_t* text = rec->GetText();
    if (!text)
        return false;
    int32_t kept = length;
    while (kept > std::max(keepFrom, 0) && IsTrimBlank(text[kept - 1]))
        --kept;
    if (kept == length)
        return false;
    const int32_t old = length;
    // The removal is recorded before the cut: memory that runs out while the blanks are
    // copied or recorded leaves the line as it was. Nothing follows the blanks but the
    // terminating NUL, so the cut moves no text.
    if (!doc->GetEditState().m_bHistoryOff) {
        const std::u16string removed(text + kept, size_t(old - kept));
        doc->SaveHistoryDeleteFast(kept, old, line, removed.data(), revision, int64_t(removed.size()));
    }
    rec->m_pText->m_szText[kept] = 0;
    rec->SetBlockLength(kept);
    rec->MarkEdited(doc);
    rec->CalcRetPos(doc, kept, line);
    length = kept;
    return true;
}

bool CDocCore::TrimRightLines(int64_t caretLine, int64_t caretX)
{
    int64_t top = 0, bottom = 0;
    GetRestrictRange(top, bottom, 0);
    bottom = std::min(bottom, GetLogicalLines());
    // Every line is had before one is trimmed: a file read in place that changed on disk,
    // or a temporary line file that lost a line, trims nothing (the document's check tells
    // why).
    if (TakeSourceLines(*this, top, bottom) != 0)
        return false;
    bool changed = false;
    for (int64_t y = top; y < bottom; ++y) {
        // A line the filter hides keeps its blanks: only the lines shown are trimmed.
        if (ov::EditSkipsHiddenLine(*this, y))
            continue;
        CStrLine* rec = GetStrLine(y);
        if (!rec)
            continue;
        int32_t length = rec->GetLength();
        const int32_t keepFrom = y == caretLine ? int32_t(std::min<int64_t>(caretX, length)) : 0;
        // A line whose blanks find no memory to be recorded keeps them; the lines trimmed
        // before it keep their undo steps, and the user is told.
        bool trimmed = false;
        if (ov::RunGivingUpOnNoMemory([&] { trimmed = TrimRightLine(rec, this, y, TrimRevision, keepFrom, length); }) !=
            0) {
            GetPrompt()->ShowErrorCode(int32_t(ov::E_OUTOFMEMORY), 0, 0x30);
            break;
        }
        changed |= trimmed;
    }
    if (changed)
        SetModifiedFlag(true);
    return changed;
}

ov::HRESULT CStrLine::AppendStrArray(CDocCore* doc, const std::vector<std::u16string>& strings, CLineBuf& scratch)
{
    int64_t added = 0;
    for (const std::u16string& s : strings)
        added += int64_t(s.size());
    if (added == 0)
        return ov::S_OK;
    if (m_pText) {
        const int32_t old = GetLength();
        char16_t* p = EnsureLineCapacity(this, doc, old + added);
        if (!p)
            return ov::E_OUTOFMEMORY;
        int64_t at = old;
        for (auto it = strings.rbegin(); it != strings.rend(); ++it) {
            std::memcpy(p + at, it->data(), it->size() * 2);
            at += int64_t(it->size());
        }
        p[at] = 0;
        SetBlockLength(int32_t(at));
        m_wFlags &= uint16_t(~LineFlag::LayoutMark);
        return ov::S_OK;
    }
    CLineBuf read;
    CStrPtrT<char16_t> text;
    GetStrPtrBuf(doc, text, read);
    if (!text.m_p && text.m_nLen != 0)
        return ov::E_OUTOFMEMORY;
    const int32_t old = text.m_p ? text.m_nLen : 0;
    // Sized by the text as it loaded: a count made from the stored bytes need not match it.
    const int64_t need = old + added + 1;
    if (need > 0x7FFFFF00 || (scratch.m_n < need && !scratch.GetBufNoThrow(int(need))))
        return ov::E_OUTOFMEMORY;
    if (old > 0)
        std::memcpy(scratch.m_p, text.m_p, size_t(old) * 2);
    int64_t at = old;
    for (auto it = strings.rbegin(); it != strings.rend(); ++it) {
        std::memcpy(scratch.m_p + at, it->data(), it->size() * 2);
        at += int64_t(it->size());
    }
    scratch.m_p[at] = 0;
    const ov::HRESULT stored = SetStrLineText(this, doc, scratch.m_p, int32_t(at), -1);
    return stored < 0 ? stored : ov::S_OK;
}
