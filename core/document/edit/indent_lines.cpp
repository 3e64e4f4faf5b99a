// Indentation over lines: the tab and space conversion of a line range with undo, and
// the statement and block searches that decide automatic indentation.

#include "core/document/doc_core.h"
#include "core/document/read/source_watch.h"
#include "core/document/edit/insert_char_parts.h"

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
bool StopsWalk(CDocCore& doc, CStrLine* above)
{
    const CCustomizeInfo& info = EditInfoOf(doc);
    const std::u16string text(above->GetText() ? above->GetText() : u"", size_t(above->GetLength()));
    if (above->IsSpaceLine(&doc))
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

}  // namespace

bool CDocCore::TabifySelLogical(int64_t first, int64_t end, bool spacesToTabs)
{
    CEditState& state = GetEditState();
    const bool replaying = state.m_bUndoing || state.m_bRedoing;
    end = std::min(end, GetLineCount());
    CDocProgress* progress = m_pEditProgress;
    if (progress)
        progress->Start(ProgressLines, end - first, 534, false);
    bool changed = false;
    // The lines that lie in a file read in place are taken first under one check, under the
    // progress (its Cancel converts no line): a file changed on disk converts no line and is
    // told in words.
    CDocProgress quiet;
    const ov::HRESULT taken = TakeSourceLines(*this, std::max<int64_t>(first, 0), end, progress ? *progress : quiet);
    if (taken < 0) {
        if (taken != ov::E_ABORT)
            GetPrompt()->ShowErrorCode(int32_t(taken), 0, 0x30);
        GetMacroRecorder()->Abort();
        return false;
    }
    for (int64_t line = std::max<int64_t>(first, 0); line < end; ++line) {
        CStrLine* rec = GetStrLine(line);
        if (!rec) {
            GetPrompt()->ShowErrorCode(int32_t(LineUnreadStatus(*this)), 0, 0x30);
            GetMacroRecorder()->Abort();
            break;
        }
        if (!replaying && MayHideLines() && (rec->m_byFlags & LINE_HIDDEN))
            continue;
        const std::u16string old(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
        const uint32_t revision = GetLineRevision(line);
        const bool converted = spacesToTabs ? rec->SpaceToTab(this) : rec->TabToSpace(this);
        if (!converted)
            continue;
        rec = GetStrLine(line);
        rec->CalcRetPos(this, 0, line);
        SaveHistory({0, line}, {0, line}, HistoryOp::DeleteText | HistoryFlag::ByCommand, 0, old.c_str(),
                    int64_t(old.size()), 0, false, revision);
        SaveHistory({0, line}, {rec->GetLength(), line}, HistoryOp::InsertRange, 0, nullptr, 0, 0, false,
                    RevisionModified);
        changed = true;
        if (progress && (line - first) % ProgressLines == 0 && !progress->ReportPos(line - first, end - first, false))
            break;
    }
    if (changed) {
        SetViewLines(std::max<int64_t>(first, 0), end - first, -1, false);
        SetModifiedFlag(true);
    }
    return changed;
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
        if (StopsWalk(*this, above))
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
