// One-line primitives that put new text into a line record without the document-level
// bookkeeping: a fast insertion with its undo step, and replacements of part of the text.

#include "core/document/doc_core.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <string>

void CStrLine::InsertStringFast(CDocCore* doc, CPointU& pos, std::u16string_view text, uint32_t flags, bool notify)
{
    const int64_t len = GetLength();
    std::u16string inserted;
    int64_t x = pos.x;
    if (x > len) {
        inserted.assign(size_t(x - len), u' ');
        x = len;
    }
    inserted.append(text);
    const uint32_t revision = doc->GetLineRevision(pos.y);
    int32_t at = int32_t(x);
    const CPointU top{x, pos.y};
    if (ov::Failed(TryInsertString(doc, inserted.data(), int32_t(inserted.size()), at, pos.y, nullptr)))
        ov::RaiseNoMemory();
    if (inserted.empty())
        MarkEdited(doc);
    pos.x = at;
    if (notify)
        doc->NotifyViewsLineRange(pos.y, pos.y + 1);
    doc->SaveHistoryInsertStringFast(top, pos, flags | 3, revision, inserted.c_str());
}

std::u16string CStrLine::ReplaceLineString(CDocCore* doc, int32_t& end, const char16_t* text, int32_t from, int32_t to)
{
    const int32_t len = GetLength();
    from = std::clamp(from, 0, len);
    to = std::clamp(to, from, len);
    const std::u16string replacement(text ? text : u"");
    std::u16string old(GetText() ? GetText() + from : u"", size_t(GetText() ? to - from : 0));
    if (ov::Failed(ReplaceLineRange(this, doc, from, to - from, replacement.data(), int32_t(replacement.size()))))
        ov::RaiseNoMemory();
    if (!doc->IsSmall())
        CalcRetPos(doc, from, -1);
    MarkEdited(doc);
    end = from + int32_t(replacement.size());
    return old;
}

void CStrLine::ReplaceSub(CDocCore* doc, int32_t pos, const char16_t* oldText, int32_t oldLen,
                          const char16_t* newText, int32_t newLen, int64_t line, uint32_t flags, bool record)
{
    const int32_t len = GetLength();
    pos = std::clamp(pos, 0, len);
    const int32_t count = std::clamp(oldLen, 0, len - pos);
    const uint32_t revision = doc->GetLineRevision(line);
    // Either text may lie in this line's own block, which the replacement changes.
    const std::u16string old(oldText ? oldText : u"", size_t(oldText ? std::max(oldLen, 0) : 0));
    // The new text may lie in this line's own block, which a growth may move.
    const std::u16string replacement(newText ? newText : u"", size_t(newText ? std::max(newLen, 0) : 0));
    if (ov::Failed(ReplaceLineRange(this, doc, pos, count, replacement.data(), int32_t(replacement.size()))))
        ov::RaiseNoMemory();
    CalcRetPos(doc, pos, line);
    MarkEdited(doc);
    const CEditState& state = doc->GetEditState();
    if (record && (state.m_bNewUndoGroup || (!state.m_bHistoryOff && !state.m_bHistoryLost))) {
        const CPointU top{pos, line};
        const CPointU bottom{pos + int64_t(replacement.size()), line};
        doc->SaveHistory(top, bottom, flags | 9, 0, old.c_str(), int64_t(old.size()), 0, true, revision);
    }
}
