// Queries and list operations around undo: emptiness, group counts, the list of groups
// shown to the user, installing imported lists, and the modified flag.

#include "core/document/doc_core.h"

#include "core/document/edit/insert_string.h"
#include "core/document/history/listed_lines.h"
#include "core/runtime/host/doc_string.h"
#include "core/runtime/host/regex/regex.h"

#include <algorithm>

namespace {

/// A typing run not yet recorded: typed text, or text overwritten by a key whose character
/// then was not typed (the deletion is held with the run until the run closes).
bool TypingRunPending(const CDocCore& doc)
{
    IMacroRecorder* recorder = const_cast<CDocCore&>(doc).GetMacroRecorder();
    return !recorder->InsertText().empty() || !recorder->GetOverwriteText().empty();
}

/// Whether the pending run, once recorded, is a step of its own: not when it closes the
/// step it began in (a character typed over a selection joins the deletion's step), nor
/// when it records nothing (it began in a step whose history was given up).
bool TypingRunOpensStep(const CDocCore& doc)
{
    return !doc.m_bTypingUnrecorded && (doc.m_bTypingNewGroup || doc.m_UndoList.Empty());
}

bool HasGroupStart(const CHistoryList& list)
{
    return std::any_of(list.m_aRecords.begin(), list.m_aRecords.end(),
                       [](const CHistoryRecord& record) { return record.StartsGroup(); });
}

/// Records that show no text of their own: a shared old text is shown by the replacements
/// that share it.
bool SkippedInList(uint32_t op)
{
    return op == HistoryOp::HiddenRun || op == HistoryOp::RevisionRun || op == HistoryOp::Selection ||
           op == HistoryOp::Caret || op == HistoryOp::Marker || op == HistoryOp::SharedText;
}

/// The shared old text a replacement of index i shows: the one recorded last before it in
/// its group.
const CHistoryRecord* SharedTextOf(const CHistoryList& list, size_t i)
{
    for (size_t k = i; k-- > 0;) {
        if (list[k].Op() == HistoryOp::SharedText)
            return &list[k];
        if (list[k].StartsGroup())
            break;
    }
    return nullptr;
}

/// The text a record shows in the list.
std::u16string ListText(const CHistoryRecord& record)
{
    std::u16string text;
    const uint32_t op = record.Op();
    if (op == HistoryOp::InsertChar || op == HistoryOp::DeleteChar) {
        if (record.Char() == u'\n') {
            char16_t buffer[64] = {};
            LoadDocString(636, buffer, 64);
            text = buffer;
        } else if (record.Char() >= 0x10000) {
            text += char16_t(0xD800 + ((record.Char() - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((record.Char() - 0x10000) & 0x3FF));
        } else {
            text += char16_t(record.Char());
        }
    } else if (record.string) {
        // The whole text up to 63 units, else its start and "..." (a zero unit is text).
        const std::u16string_view whole = record.Text();
        text = whole.size() < 64 ? std::u16string(whole) : std::u16string(whole.substr(0, 61)) + u"...";
    }
    for (char16_t& c : text) {
        if (c <= 31 || c == 255)
            c = u' ';
    }
    return text;
}

/// The step kind of an entry without attribute bits.
uint32_t EntryKind(uint32_t flag, bool redo)
{
    if (flag & HistoryFlag::GroupAttrs)
        return flag & HistoryFlag::GroupAttrs;
    uint32_t op = flag & HistoryFlag::OpMask;
    if (op == HistoryOp::SharedText)
        op = HistoryOp::ReplaceText;
    if (redo) {
        static const uint32_t Shown[6] = {1, 0, 0, 5, 4, 3};
        if (op <= 5 && op != 4)
            op = Shown[op];
    }
    return op;
}

}  // namespace

bool CDocCore::IsUndoEmpty() const
{
    // A pending run counts only when recording it will make a step (not one that began in a
    // step whose history was given up).
    return !HasGroupStart(m_UndoList) && !(TypingRunPending(*this) && !m_bTypingUnrecorded);
}

bool CDocCore::IsRedoEmpty() const
{
    if (!HasGroupStart(m_RedoList))
        return true;
    // Recording the pending typing run will clear the redo list.
    return TypingRunPending(*this);
}

int64_t CDocCore::GetUndoGroupCount(bool redo, int64_t maximum) const
{
    const CHistoryList& list = redo ? m_RedoList : m_UndoList;
    int64_t count = 0;
    for (const CHistoryRecord& record : list.m_aRecords) {
        if (record.StartsGroup() && ++count == maximum && maximum > 0)
            break;
    }
    if (!redo && TypingRunPending(*this) && TypingRunOpensStep(*this))
        ++count;
    return count;
}

void CDocCore::GetUndoInfoArrayCore(std::vector<CUndoInfo>& out, int64_t maximum, bool redo, bool markAfter) const
{
    out.clear();
    const CHistoryList& list = redo ? m_RedoList : m_UndoList;
    const bool typing = !redo && TypingRunPending(*this) && TypingRunOpensStep(*this);
    // The modified-before bit of the group after the one being listed (newer).
    bool newerModified = m_bModified != 0;
    if (typing) {
        // The run's undo leaves the document as it was when the run began (typing noted it;
        // a save while the run is open notes it modified), not as it is now.
        const bool modifiedBefore = m_byTypingModified != 0 ? m_byTypingModified == 2 : m_bModified != 0;
        const bool notModified = markAfter ? !newerModified : !modifiedBefore;
        // Text overwritten by keys goes back with the run: a run of only such text shows it
        // as a deletion, one with typed text as a replacement (as the closed run's step).
        IMacroRecorder* recorder = const_cast<CDocCore*>(this)->GetMacroRecorder();
        const std::u16string& typed = recorder->InsertText();
        const std::u16string& overwritten = recorder->GetOverwriteText();
        const uint32_t op = overwritten.empty() ? uint32_t(HistoryOp::InsertRange)
                            : typed.empty()     ? uint32_t(HistoryOp::DeleteText)
                                                : uint32_t(HistoryOp::ReplaceText);
        out.push_back({op == HistoryOp::InsertRange  ? typed
                       : op == HistoryOp::DeleteText ? overwritten
                                                     : std::u16string(),
                       op | (notModified ? UndoInfoNotModified : 0u), false});
        newerModified = modifiedBefore;
    }
    std::u16string text;
    uint32_t code = HistoryOp::Marker;
    bool met3 = false, met5 = false;
    // A text record named the group. Undo replays a group from its end, so the way back
    // holds its records in the reverse order: the redo list names a group after the text
    // record nearest its end, the one the undo list named it after.
    bool named = false;
    for (size_t i = list.Size(); i-- > 0;) {
        if (maximum >= 0 && int64_t(out.size()) >= maximum)
            break;
        const CHistoryRecord& record = list[i];
        const bool listed = IsListedLinesRecord(record);
        if (listed) {
            // It stands for revision runs (not shown) and one replacement a changed line,
            // the bottom-most the newest; after two of them the entry shows no text.
            for (const std::u16string_view old : ListedLinesChangedTexts(record, 2)) {
                const bool mixed = (code & HistoryFlag::OpMask) == HistoryOp::ReplaceText || (met3 && met5);
                const uint32_t flag = (record.flag & ~(HistoryFlag::OpMask | HistoryFlag::ListedLines)) |
                                      HistoryOp::ReplaceText;
                code = flag;
                if (mixed) {
                    text.clear();
                } else {
                    CHistoryRecord replace{nullptr, 0, 0, 0, 0, 0, 0, flag};
                    replace.SetText(old.empty() ? nullptr : const_cast<char16_t*>(old.data()), int64_t(old.size()));
                    text = ListText(replace);
                }
            }
            if (!record.StartsGroup())
                continue;
        }
        const uint32_t op = record.Op();
        // An indent record stands for the old text of its lines replaced, as a rewrite
        // that kept the old text shows.
        const bool indent = op == HistoryOp::Nothing && (record.flag & HistoryFlag::IndentLines) != 0;
        met3 = met3 || op == HistoryOp::InsertRange || indent;
        met5 = met5 || op == HistoryOp::DeleteText || indent;
        const bool mixed = (code & HistoryFlag::OpMask) == HistoryOp::ReplaceText || (met3 && met5);
        if (!record.StartsGroup()) {
            if (SkippedInList(op))
                continue;
            // A column layout (widths and alignments, not text) names a step only when no
            // text record does, and shows no text.
            if (op == HistoryOp::Columns) {
                if ((code & HistoryFlag::OpMask) == HistoryOp::Marker)
                    code = record.flag;
                continue;
            }
            if (mixed) {
                code = (record.flag & ~HistoryFlag::OpMask) | HistoryOp::ReplaceText;
                text.clear();
            } else if (!(redo && named)) {
                named = true;
                code = record.flag;
                const CHistoryRecord* shared = nullptr;
                if (op == HistoryOp::ReplaceText && (record.flag & HistoryFlag::SharedOld) != 0)
                    shared = SharedTextOf(list, i);
                text = ListText(shared ? *shared : record);
            }
            continue;
        }
        uint32_t flag = record.flag;
        std::u16string entryText = listed ? std::u16string() : ListText(record);
        // A listed-lines record opening its group shows what it stands for, as one after the
        // group's caret record does.
        const bool layoutAfterText = op == HistoryOp::Columns && (code & HistoryFlag::OpMask) != HistoryOp::Marker;
        if (SkippedInList(op) || listed || layoutAfterText || (redo && named && !mixed)) {
            flag = code;
            entryText = text;
        } else if (op == HistoryOp::Columns) {
            entryText.clear();
        } else if (mixed) {
            flag = (record.flag & ~HistoryFlag::OpMask) | HistoryOp::ReplaceText;
            entryText.clear();
        }
        const bool modifiedBefore = (record.flag & HistoryFlag::ModifiedBefore) != 0;
        const bool notModified = markAfter ? !newerModified : !modifiedBefore;
        out.push_back({entryText, EntryKind(flag, redo) | (notModified ? UndoInfoNotModified : 0u), redo});
        newerModified = modifiedBefore;
        text.clear();
        code = HistoryOp::Marker;
        met3 = met5 = false;
        named = false;
    }
    (void)typing;
}

void CDocCore::SetUndoRedoList(CHistoryList* undo, CHistoryList* redo)
{
    ClearUndoHistory();
    auto take = [](CHistoryList& into, CHistoryList* from) {
        if (!from)
            return;
        into.Clear();
        into.m_aRecords = from->m_aRecords;
        into.m_heap.m_hHeap = from->m_heap.m_hHeap;
        into.m_bBorrowed = from->m_bBorrowed;
        into.m_nPendingReserve = from->m_nPendingReserve;
        from->m_bBorrowed = true;
    };
    take(m_UndoList, undo);
    take(m_RedoList, redo);
}

void CDocCore::SetModifiedFlag(bool modified)
{
    if (!modified)
        m_nUnmodifyCount.fetch_add(1, std::memory_order_relaxed);
    SetModifiedFlagInternal(modified);
    if (!modified)
        ClearStrLineModifiedFlag();
}

int CDocCore::FrameMatchRegex(const char16_t* pattern, const char16_t* text) const
{
    return ov::FrameMatchRegex(pattern, text ? text : u"");
}

