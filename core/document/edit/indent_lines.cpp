// Indentation over lines: the tab and space conversion of a line range with undo, and
// the statement and block searches that decide automatic indentation.

#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/document/edit/insert_char_parts.h"
#include "core/document/edit/tab_space_length.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/text_spare.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/platform/locks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"

#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/regex/regex.h"

#include <algorithm>

namespace {

constexpr int ProgressLines = 20000;

/// Whether a rule matches the whole line, or cannot tell: a rule without a bound over a line
/// past the regular-expression engine's window (`ov::WholeMatchTooLong`). The walk up the
/// lines stops on such a line as on a match, so a line that may end a statement is never
/// walked past and the new line never takes the indentation of a line above it.
bool MatchesOrCannotTell(const CDocCore& doc, const char16_t* pattern, const std::u16string& text)
{
    if (!pattern || !pattern[0])
        return false;
    const int answer = doc.FrameMatchRegex(pattern, text.c_str());
    return answer == 1 || answer == ov::WholeMatchTooLong;
}

bool Contains(const std::u16string& text, char16_t c)
{
    return c == 0 || text.find(c) != std::u16string::npos;
}

/// The line above ends a statement or a block, so the walk stops below it.
bool StopsWalk(CDocCore& doc, CStrLine* above, int64_t line)
{
    const CCustomizeInfo& info = EditInfoOf(doc);
    const std::u16string text(above->GetText() ? above->GetText() : u"", size_t(above->GetLength()));
    if (above->IsSpaceLine(&doc, line))
        return true;
    if (info.m_bRegexIndent) {
        return MatchesOrCannotTell(doc, info.m_szRegexIndentStatement, text) ||
               MatchesOrCannotTell(doc, info.m_szRegexIndentBegin, text) ||
               MatchesOrCannotTell(doc, info.m_szRegexIndentEnd, text);
    }
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    const bool endsStatement = info.m_chEndOfStatement == 0 || (end > 0 && text[end - 1] == info.m_chEndOfStatement);
    return endsStatement || Contains(text, info.m_chIndentBegin) || Contains(text, info.m_chIndentEnd);
}

/// Converts the indentation of one loaded line (spaces to tabs or tabs to spaces) with its
/// two undo steps; false when the line is unchanged. Memory that runs out leaves the line
/// and the history as they were (the history is written after the new text is in place).
bool ConvertLineIndent(CDocCore& doc, int64_t line, bool spacesToTabs)
{
    CStrLine* rec = doc.GetStrLine(line);
    const std::u16string old(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
    std::u16string text = old;
    const bool rewritten = spacesToTabs ? doc.SpaceToTabRef(text) : doc.TabToSpaceRef(0, text) != 0;
    if (!rewritten || text == old)
        return false;
    const uint32_t revision = doc.GetLineRevision(line);
    // The room for the two records and the block for the old text are taken before the
    // line changes: the records written after it then need no memory (one that found none
    // would give the history up).
    const CMoreSparesBack sparesBack(doc.m_UndoList);
    const size_t oldUnits = old.size() + 1;
    if (!doc.TakeRoomBeforeChange(2, &oldUnits, old.empty() ? 0 : 1))
        ov::RaiseNoMemory();
    if (ov::Failed(rec->SetNewString(&doc, text.data(), int32_t(text.size()), line, true)))
        ov::RaiseNoMemory();
    rec = doc.GetStrLine(line);
    const CHistoryMark mark = doc.m_UndoList.Mark();
    const ov::HRESULT recorded = ov::RunGivingUpOnNoMemory([&] {
        doc.SaveHistory({0, line}, {0, line}, HistoryOp::DeleteText | HistoryFlag::ByCommand, 0, old.c_str(),
                        int64_t(old.size()), 0, false, revision);
        doc.SaveHistory({0, line}, {rec->GetLength(), line}, HistoryOp::InsertRange, 0, nullptr, 0, 0, false,
                        RevisionModified);
    });
    if (recorded < 0) {
        // Text never changes without its history: the old text goes back, and only then
        // its records go. When the old text finds no memory either, the new text stays
        // with what was recorded of it (the line is marked changed).
        const ov::HRESULT restored = ov::RunGivingUpOnNoMemory([&] {
            if (ov::Failed(rec->SetNewString(&doc, old.data(), int32_t(old.size()), line, true)))
                ov::RaiseNoMemory();
        });
        if (restored == 0)
            doc.UndoHistory(mark);
        ov::RaiseNoMemory();
    }
    return true;
}

}  // namespace

bool CDocCore::TabifySelLogical(int64_t first, int64_t end, bool spacesToTabs)
{
    CEditState& state = GetEditState();
    const bool replaying = state.m_bUndoing || state.m_bRedoing;
    end = std::min(end, GetLineCount());
    first = std::max<int64_t>(first, 0);
    CDocProgress* progress = m_pEditProgress;
    if (progress)
        progress->Start(ProgressLines, end - first, 534, false);
    const auto tell = [&](ov::HRESULT status) {
        if (status != ov::E_ABORT)
            GetPrompt()->ShowErrorCode(int32_t(status), 0, 0x30);
        GetMacroRecorder()->Abort();
    };
    const auto finish = [&](bool changed) {
        if (changed) {
            SetViewLines(first, end - first, -1, false);
            SetModifiedFlag(true);
        }
        if (progress)
            progress->End();
        return changed;
    };
    // The lines that lie in a file read in place are taken first under one check, under the
    // progress (its Cancel converts no line): a file changed on disk converts no line and is
    // told in words.
    CDocProgress quiet;
    if (const ov::HRESULT taken = TakeSourceLines(*this, first, end, progress ? *progress : quiet); taken < 0) {
        tell(taken);
        return finish(false);
    }
    // Tabs made spaces lengthen a line: one that would pass the longest line the core keeps
    // is refused before any line changes.
    if (!spacesToTabs) {
        const int64_t tab = std::max(GetConfigTabSpace(), 1);
        for (int64_t line = first; line < end; ++line) {
            const int64_t length = GetLineLength(line, true);
            if (length * tab <= MaxLineUnits)
                continue;
            CStrLine* rec = GetStrLine(line);
            if (!rec)
                break;  // told by the conversion below
            if (!replaying && MayHideLines() && (rec->m_byFlags & LINE_HIDDEN))
                continue;
            if (ov::TabToSpaceLength(*this, 0, {rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength())}) >
                MaxLineUnits) {
                tell(ov::E_TOO_LONG);
                return finish(false);
            }
        }
    }
    bool changed = false;
    for (int64_t line = first; line < end; ++line) {
        CStrLine* rec = GetStrLine(line);
        if (!rec) {
            tell(LineUnreadStatus(*this));
            break;
        }
        if (!replaying && MayHideLines() && (rec->m_byFlags & LINE_HIDDEN))
            continue;
        // The copies of a long line may find no memory: the line is then left as it was,
        // the lines converted before it keep their undo steps, and the user is told.
        bool converted = false;
        const ov::HRESULT done = ov::RunGivingUpOnNoMemory([&] { converted = ConvertLineIndent(*this, line, spacesToTabs); });
        if (done < 0) {
            tell(done);
            break;
        }
        if (converted)
            changed = true;
        if (progress && (line - first + 1) % ProgressLines == 0 && !progress->ReportPos(line - first + 1, end - first, false))
            break;
    }
    return finish(changed);
}

ov::HRESULT CDocCore::TabifyWouldChange(int64_t first, int64_t end, bool spacesToTabs)
{
    const CEditState& state = GetEditState();
    const bool replaying = state.m_bUndoing || state.m_bRedoing;
    end = std::min(end, GetLineCount());
    first = std::max<int64_t>(first, 0);
    // The conversion's progress: shown while the lines are looked at, its Cancel (looked at
    // before the first line too) ends the command with nothing changed.
    CDocProgress* progress = m_pEditProgress;
    if (progress)
        progress->Start(ProgressLines, end - first, 534, false);
    ov::HRESULT answer = 0;
    auto walk = [&] {
        std::u16string text;
        for (int64_t line = first; line < end && answer == 0; ++line) {
            if (progress && (line - first) % ProgressLines == 0 && !progress->ReportPos(line - first, end - first, false)) {
                answer = ov::E_ABORT;
                return;
            }
            // Only lines held in memory are read: a line of a file read in place (or of the
            // temporary line file) would be loaded for the look alone, on the road where memory
            // is short, and unchecked against the file; it may change.
            {
                ov::CCriticalSectionLock lock(m_aLines.m_cs);
                const CStrLine* rec = RecordAt(line);
                if (!rec || (!rec->m_pText && rec->m_cbStored != 0)) {
                    answer = 1;
                    return;
                }
                if (!replaying && MayHideLines() && (rec->m_byFlags & LINE_HIDDEN))
                    continue;
                text.assign(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
            }
            const std::u16string old = text;
            const bool rewritten = spacesToTabs ? SpaceToTabRef(text) : TabToSpaceRef(0, text) != 0;
            if (rewritten && text != old)
                answer = 1;
        }
    };
    const bool ran = ov::CallCatchNoMemory(walk);
    if (progress)
        progress->End();
    return !ran ? ov::E_OUTOFMEMORY : answer;
}

int32_t CDocCore::FindIndentStatement(int64_t line)
{
    if (line < 0 || line >= GetLineCount())
        return 0;
    int64_t y = line;
    while (y > 0) {
        CStrLine* above = GetStrLine(y - 1);
        // A line that cannot be loaded is not a statement's start: no width is judged.
        if (!above)
            return -1;
        if (StopsWalk(*this, above, y - 1))
            break;
        --y;
    }
    CStrLine* rec = GetStrLine(y);
    if (!rec)
        return -1;
    return GetIndentWidth(rec->GetText(), rec->GetLength());
}

int32_t CDocCore::FindIndentBegin(CPointU pos)
{
    const CCustomizeInfo& info = EditInfoOf(*this);
    if (!info.m_chIndentBegin || !info.m_chIndentEnd)
        return 0;
    CPointU at = pos;
    if (SearchParenBackwardMulti(nullptr, at, info.m_chIndentEnd, info.m_chIndentBegin, true, false, false) != 0)
        return 0;
    return at.y == pos.y ? 0 : FindIndentStatement(at.y);
}
