// The pane object's find-all commands: count the matches, bookmark their lines, select every
// occurrence of the word or every match, extract matches into another document, bookmark
// the lines filter conditions pass, and count how often each item occurs. The document
// matches; these choose the range (the whole document or the search range), adjust the
// flags and set up selection, bookmarks and highlight.

#include "core/document/colour/color_pos.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace ov {

namespace {

constexpr int32_t StatusNoSelection = int32_t(0xA0000012u);
constexpr int32_t StatusNotAvailable = int32_t(0x80004001u);
constexpr int32_t StatusCancelled = int32_t(0x80004004u);
constexpr int32_t StatusBadArgument = int32_t(0x80070057u);
constexpr int32_t StatusFailed = int32_t(0x80004005u);
constexpr int32_t NothingFound = 1;

/// Bit 29 (the text may hold line breaks) brings bit 32 (breaks matched separately).
uint64_t WithSeparateLineEnds(uint64_t flags)
{
    return flags | ((flags & ovFindReplaceEmbeddedNL) << 3);
}

bool PosBefore(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

long ToLong(int64_t n)
{
    return long(std::clamp<int64_t>(n, LONG_MIN, LONG_MAX));
}

/// Runs run(range) over the whole document (range null) or, with `ovFindReplaceSelOnly`,
/// over the search range, made from the selection when there is none; a range made here
/// goes again afterwards unless keep. 0xA0000012 without a selection or search range.
template <class TRun>
int32_t InSearchRange(CBasicView& view, uint64_t flags, bool keep, TRun&& run)
{
    if (!(flags & ovFindReplaceSelOnly))
        return run(nullptr);
    view.DropUnusedSearchRange();
    if (!view.HasSearchRange())
        return StatusNoSelection;
    CBasicDoc::CReplaceRange range;
    const bool made = view.GetSearchRange(range);
    const int32_t status = run(&range);
    if (made && !keep)
        view.SearchDeselect();
    // A range kept belongs to the view the command leaves.
    view.NoteSearchRangeView();
    return status;
}

/// The document's find-all over one range (null: the whole document), its match count into
/// matches and, when asked, its line count into lines.
int32_t FindAllCounted(CBasicDoc& doc, const char16_t* find, uint64_t flags, CBasicDoc::CReplaceRange* range,
                       std::vector<CSel>* sels, int64_t& matches, int64_t* lines)
{
    long long found = 0, foundLines = 0;
    const int32_t status = doc.FindAll(find, flags, &found, range, sels, lines ? &foundLines : nullptr);
    matches = found;
    if (lines)
        *lines = foundLines;
    return status;
}

}  // namespace

int32_t CBasicView::Count(const char16_t* find, uint64_t flags, int64_t* count, int64_t* lines)
{
    int64_t ignored = 0;
    int64_t& matches = count ? *count : ignored;
    matches = 0;
    if (lines)
        *lines = 0;
    if (!find)
        find = u"";
    flags = WithSeparateLineEnds(flags);
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    if (*find) {
        SetFindHiliteString(m_pDoc, find, flags);
        m_pWindow->OnTextEdited();
    }
    return InSearchRange(*this, flags, false, [&](CBasicDoc::CReplaceRange* range) {
        return FindAllCounted(*m_pDoc, find, flags, range, nullptr, matches, lines);
    });
}

int32_t CBasicView::BookmarkAllFound(const char16_t* find, uint64_t flags, int64_t* count, int64_t* lines)
{
    int64_t ignored = 0;
    int64_t& matches = count ? *count : ignored;
    matches = 0;
    if (lines)
        *lines = 0;
    if (!find)
        find = u"";
    flags = WithSeparateLineEnds(flags) | ovFindBookmark;
    BeginCommand(false);
    const int32_t status = InSearchRange(*this, flags, false, [&](CBasicDoc::CReplaceRange* range) {
        return FindAllCounted(*m_pDoc, find, flags, range, nullptr, matches, lines);
    });
    if (status == StatusNoSelection)
        return status;
    m_pWindow->OnTextEdited();
    return status;
}

int32_t CBasicView::SelectAllOccurrences(uint64_t flags, int64_t* count, std::u16string* word)
{
    if (count)
        *count = 0;
    if (!g_HostSettings.m_bEnableMultiSel || m_pDoc->IsEmpty() || HasLargeFileModel() ||
        m_pDoc->HeldByLargeFileModel() || !EndCsvEditKeepSelCore(*this))
        return NothingFound;
    m_pWindow->OnTextEdited();
    BeginCommand(false);
    bool wholeWord = true;
    const std::u16string text = GetFindWordText(nullptr, nullptr, nullptr, &wholeWord);
    if (word)
        *word = text;
    if (text.empty())
        return NothingFound;
    if (m_ViewData.m_bSel)
        EditDeselect();
    flags &= ~(ovFindNext | ovFindReplaceSelOnly | ovFindAround | ovFindSelectAll);
    if (!wholeWord)
        flags &= ~ovFindReplaceOnlyWord;
    flags |= ovFindNext | ovFindSelectAll;
    return SelectAllFound(text.c_str(), flags, count, nullptr);
}

int32_t CBasicView::SelectAllFound(const char16_t* find, uint64_t flags, int64_t* count, int64_t* lines)
{
    int64_t ignored = 0;
    int64_t& matches = count ? *count : ignored;
    matches = 0;
    if (lines)
        *lines = 0;
    if (!find)
        find = u"";
    CViewData& d = m_ViewData;
    if (!EndCsvEditKeepSelCore(*this))
        return NothingFound;
    BeginCommand(false);
    auto sels = std::make_unique<std::vector<CSel>>();
    const int32_t status = InSearchRange(*this, flags, true, [&](CBasicDoc::CReplaceRange* range) {
        return FindAllCounted(*m_pDoc, find, flags, range, sels.get(), matches, lines);
    });
    if (status != 0 || sels->empty())
        return uint32_t(status) > 1 ? status : NothingFound;

    const CPointU caret = d.m_ptLogicalCaret;
    EditDeselect();
    d.m_pSelArray = sels.release();
    d.m_bBox = 0;
    d.m_bKeepColumnTyping = 0;
    // The primary selection: from the top match down, the first that ends at or after the
    // caret; none such, the top match.
    const std::vector<CSel>& all = *d.m_pSelArray;
    size_t chosen = all.size() - 1;
    for (size_t i = all.size(); i-- > 0;)
        if (!PosBefore({all[i].m_nEndPos, all[i].m_nEndLine}, caret)) {
            chosen = i;
            break;
        }
    const CSel& primary = all[chosen];
    d.m_ptSelStart = {primary.m_nStartPos, primary.m_nStartLine};
    d.m_ptSelEnd = {primary.m_nEndPos, primary.m_nEndLine};
    if (InCellMode())
        ResetCurrentCell();
    d.m_bSel = 1;
    m_pWindow->InvalidateText();
    SetLogicalCaretDataFlags(d.m_ptSelEnd, 1);
    m_pWindow->OnTextEdited();
    m_pWindow->OnCaretMoved(true);
    return 0;
}

int32_t CBasicView::Extract(const char16_t* find, const char16_t* replacement, uint64_t flags, CBasicDoc& output,
                            int64_t* count, int32_t above, int32_t below, const char16_t* separator,
                            const std::vector<CBasicDoc*>* docs, int64_t* lines)
{
    int64_t ignored = 0;
    int64_t& matches = count ? *count : ignored;
    matches = 0;
    if (lines)
        *lines = 0;
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    if ((flags & ovFindReplaceOpenDoc) && docs)
        return m_pDoc->ExtractOpenDocs(find, replacement, flags, output, &matches, *docs, above, below, separator,
                                       lines);
    return InSearchRange(*this, flags, false, [&](CBasicDoc::CReplaceRange* range) {
        return m_pDoc->Extract(find, replacement, flags, output, &matches, range, above, below, separator, lines);
    });
}

int32_t CBasicView::ExtractMulti(const std::vector<CBasicDoc::CMultiItem>& items, bool replace, uint64_t flags,
                                 CBasicDoc& output, int64_t* count, int32_t above, int32_t below,
                                 const char16_t* separator, const char16_t* heading)
{
    int64_t ignored = 0;
    int64_t& matches = count ? *count : ignored;
    matches = 0;
    m_pDoc->GetMacroRecorder()->FinishInsert(true);
    return InSearchRange(*this, flags, false, [&](CBasicDoc::CReplaceRange* range) {
        return m_pDoc->ExtractMulti(items, replace, flags, output, &matches, range, above, below, separator, heading);
    });
}

int32_t CBasicView::FilterBookmark(const std::vector<CFilterDlgItem>& conditions, int32_t before, int32_t after,
                                   long* count)
{
    if (count)
        *count = 0;
    const bool filteredBefore = m_pDoc->IsFilterApplied();
    BeginCommand(false);
    int64_t passed = 0;
    int32_t status = m_pDoc->Filter(conditions, before, after, &passed, nullptr);
    if (count)
        *count = ToLong(passed);
    if (status < 0)
        return status;
    m_pDoc->BookmarkVisibleLines();
    if (!filteredBefore) {
        // The filter was only the means: it goes again, and a removal that fails is told
        // (the document would stay filtered with the user having asked for none).
        BeginCommand(false);
        EditDeselect();
        const int32_t removed =
            m_nFilterRemovalFailsForTest != 0 ? m_nFilterRemovalFailsForTest : m_pDoc->Filter(u"", 0, 0, 0, nullptr);
        AfterFilter();
        if (removed < 0) {
            m_pWindow->ReportError(removed);
            status = removed;
        }
    }
    m_pWindow->OnTextEdited();
    return status;
}

int32_t CBasicView::ExtractFrequent(CBasicDoc& output, uint64_t flags, uint8_t kind, const char16_t* ignore,
                                    int32_t lines, uint8_t csvMode, const std::vector<CBasicDoc*>* docs)
{
    CViewData& d = m_ViewData;
    BeginCommand(false);
    if (HasLargeFileModel() || m_pDoc->HeldByLargeFileModel())
        return StatusNotAvailable;
    // What the output step would refuse is refused before anything is collected.
    if (lines < 1 || &output == m_pDoc || !GetSVFromMode(csvMode))
        return StatusBadArgument;
    if (output.IsReading())
        return StatusFailed;
    if (d.m_bCellEdit) {
        const int ended = DoCsvEditCore(*this, 0, false, nullptr);
        m_pWindow->OnTextEdited();
        if (ended == -1 || d.m_bCellEdit)
            return StatusCancelled;
    }
    const bool openDocs = (flags & ovFindReplaceOpenDoc) != 0;
    if (openDocs) {
        if (!docs)
            return StatusBadArgument;
        // A document the large-file model holds has no items to give: nothing is collected.
        for (const CBasicDoc* doc : *docs)
            if (doc && doc->HeldByLargeFileModel())
                return StatusNotAvailable;
    }
    // The list and the heap are freed on every path; memory running out while they grow
    // fails the command, never the process, and leaves output untouched.
    CWordList words;
    CMyHeap<char16_t, 4u, 16ul> heap;
    int32_t status = 0;
    // The collection and the count are the two stages of this document's progress (the
    // caller begins it), for every document collected: its Stop ends either.
    CDocProgress* progress = m_pDoc->GetProgress();
    if (progress) {
        progress->m_nStages = 2;
        progress->m_nStage = 0;
    }
    const int32_t scope = RunNoMemoryScope([&] {
        if (!openDocs) {
            status = ExtractWordsCore(progress, &words, flags, kind, nullptr, &heap);
            return;
        }
        const bool matchCase = (flags & ovFindReplaceCase) != 0;
        for (CBasicDoc* doc : *docs) {
            if (!doc)
                continue;
            const int64_t last = doc->GetLogicalLines() - 1;
            if (last < 0)
                continue;
            const CPointU end{doc->GetLineLength(last, false), last};
            status = doc->GetSelWords(progress, CPointU{0, 0}, end, doc->IsFilterApplied(), &words,
                                      matchCase, kind, nullptr, heap);
            if (status < 0)
                return;
        }
    });
    if (scope != 0)
        status = scope;
    if (status < 0)
        return status;
    if (progress)
        progress->NextStage(0);
    // Addresses are listed as written whatever the case setting, so the strings to ignore
    // are matched as written too (folded, an ignored address in capitals would stay).
    const uint64_t listFlags = kind == 3 || kind == 4 ? flags | ovFindReplaceCase : flags;
    return m_pDoc->ExtractFrequentInto(words, heap, listFlags, ignore, lines, csvMode, output, progress, kind == 2);
}

}  // namespace ov
