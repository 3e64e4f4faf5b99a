// Box replace: the one road by which the view core writes into many lines at once. It
// records the selection for undo, merges selections that would act on one line, picks
// the row writer for what is written, and restores selection, caret and display after.
// A very large multi-selection that receives one short text goes to the document's
// insertion at every selection instead.

#include "core/view/view_core_box.h"

#include "core/document/doc_host.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel_check.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

constexpr int BoxOutsideRestrict = int(0x80004005u);
/// A row's line could not be had; the user was told why.
constexpr int BoxLinesUnread = int(0x80004005u);

bool HasLineBreak(const char16_t* p, int32_t n)
{
    return std::any_of(p, p + n, [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

int64_t BlockOf(int64_t count)
{
    const int64_t threads = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 1024);
    return count / (16 * threads);
}

/// Restores the edit state's box-edit flag and closes the update frame on every way out.
class CBoxEditScope {
public:
    explicit CBoxEditScope(CEditState& state) : m_state(state), m_nSaved(state.m_bBoxEdit)
    {
        m_state.m_bBoxEdit = 1;
        UpdateFrameBegin();
    }
    ~CBoxEditScope()
    {
        m_state.m_bBoxEdit = m_nSaved;
        UpdateFrameEnd();
    }
    CBoxEditScope(const CBoxEditScope&) = delete;
    CBoxEditScope& operator=(const CBoxEditScope&) = delete;

private:
    CEditState& m_state;
    uint8_t m_nSaved;
};

/// Merges selections that would act on one line (the array is bottom-first).
void MergeForDelete(std::vector<CSel>& sels, int32_t side)
{
    if (sels.size() < 2)
        return;
    std::vector<CSel> out;
    out.reserve(sels.size());
    for (const CSel& s : sels) {
        if (out.empty()) {
            out.push_back(s);
            continue;
        }
        CSel& before = out.back();
        if (side == 6 || side == 7) {
            if (s.m_nEndLine == before.m_nStartLine)
                continue;
        } else if (side == 5) {
            // The element nearer the line start (the higher one) survives.
            if (before.m_nStartLine == s.m_nEndLine) {
                before = s;
                continue;
            }
        } else if (PosEqual(SelCaret(s), SelCaret(before))) {
            before.m_nStartLine = s.m_nStartLine;
            before.m_nStartPos = s.m_nStartPos;
            continue;
        }
        out.push_back(s);
    }
    sels.swap(out);
}

}  // namespace

int CViewCore::SelArrayInsertLarge(const std::u16string& text, bool keep, bool& changed)
{
    changed = false;
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    std::vector<CSel>* sels = d.m_pSelArray;
    if (!sels || int64_t(sels->size()) < m_tuning.m_nLargeInsertSels || text.empty())
        return -1;
    if (doc.IsFilterApplied())
        return -1;
    if (::CheckSelArray<true, false>(*sels, m_tuning.m_nParallelSels) < 0)
        return -1;
    const int64_t n = int64_t(sels->size());
    // Declined (the writer then checks each row) where a caret lies past its line's end or a
    // line it makes would pass a line's length.
    const int64_t maxUnits = std::clamp<int64_t>(m_tuning.m_nMaxBoxTextUnits, 0, INT32_MAX);
    for (const CSel& s : *sels) {
        const int64_t startLen = doc.GetLineLengthFast(s.m_nStartLine, true);
        const int64_t endLen = doc.GetLineLengthFast(s.m_nEndLine, true);
        if (s.m_nStartPos > startLen || s.m_nEndPos > endLen ||
            s.m_nCaretPos > doc.GetLineLengthFast(s.m_nCaretLine, true))
            return -1;
        if (s.m_nStartPos + (endLen - s.m_nEndPos) + int64_t(text.size()) > maxUnits)
            return -1;
    }
    bool allEmpty = true;
    if (g_nMaxThread >= 2 && n >= m_tuning.m_nParallelSels) {
        std::atomic<bool> any{false};
        ParallelSortDetail::ParallelFor<int64_t>(n, BlockOf(n), [&](int64_t i) {
            if (!(*sels)[size_t(i)].IsEmpty())
                any.store(true, std::memory_order_relaxed);
        });
        allEmpty = !any.load();
    } else {
        allEmpty = std::all_of(sels->begin(), sels->end(), [](const CSel& s) { return s.IsEmpty(); });
    }
    const bool overwrite = g_HostSettings.m_bOverwrite;
    int k = 0;
    bool caseC = false;
    if (allEmpty && !overwrite)
        k = keep;
    else if (!allEmpty && d.m_bKeepColumnTyping && keep && !overwrite)
        k = 1;
    else if (!allEmpty && !d.m_bKeepColumnTyping)
        caseC = true;
    else
        return -1;
    const int status =
        doc.SelArrayInsert(*sels, text.c_str(), 0, false, caseC ? 0 : k, int64_t(text.size()), &changed);
    if (status == 0 && caseC && keep) {
        // Each selection covers the text just inserted (it has no line break).
        const int32_t len = int32_t(text.size());
        auto adjust = [&](int64_t i) {
            CSel& s = (*sels)[size_t(i)];
            s.m_nStartLine = s.m_nCaretLine;
            s.m_nStartPos = std::max(s.m_nCaretPos - len, 0);
        };
        const int64_t block = BlockOf(n);
        if (g_nMaxThread > 1 && n >= m_tuning.m_nParallelSels && block > 0 && n / block > 1)
            ParallelSortDetail::ParallelFor<int64_t>(n, block, adjust);
        else
            for (int64_t i = 0; i < n; ++i)
                adjust(i);
    }
    return status;
}

int CViewCore::ReplaceBoxStrArrayCore(IViewCoreHooks& hooks, const std::vector<std::u16string>* strs, int64_t first,
                                      int64_t step, int32_t width, int32_t radix, uint32_t numFlags, bool tabToSpace,
                                      int32_t sideMode, int32_t historyMode, bool plainBreaks, bool sideFlag,
                                      char16_t closeChar, bool keepsSel)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    // Memory that runs out outside the writer's own scope (the selection record, the rows
    // made from a box, the merge of selections) ends the call here, told in words: the text
    // stays whole, the history's checkpoint below gives back a step that changed nothing
    // (and what Redo offered), and the box, the caret and the selections come back as they
    // were when no line changed, else stay inside their lines.
    const bool boxBefore = d.m_bBox != 0;
    const bool arrayBefore = d.m_pSelArray != nullptr;
    const CPointU selStartBefore = d.m_ptSelStart, selEndBefore = d.m_ptSelEnd, caretBefore = d.m_ptLogicalCaret;
    const int32_t curSelBefore = d.m_iCurSel;
    const auto keepTypingBefore = d.m_bKeepColumnTyping;
    const auto selBefore = d.m_bSel;
    const uint64_t layout = doc.m_nLayoutGeneration.load(std::memory_order_relaxed);
    int result = 0;
    const int32_t memory = ov::RunGivingUpOnNoMemory([&] {
        result = ReplaceBoxStrArrayBody(hooks, strs, first, step, width, radix, numFlags, tabToSpace, sideMode,
                                        historyMode, plainBreaks, sideFlag, closeChar, keepsSel);
    });
    if (memory == 0)
        return result;
    if (doc.m_nLayoutGeneration.load(std::memory_order_relaxed) == layout) {
        if (!arrayBefore && d.m_pSelArray) {
            delete d.m_pSelArray;
            d.m_pSelArray = nullptr;
        }
        d.m_bBox = boxBefore ? 1 : 0;
        d.m_bSel = selBefore;
        d.m_ptSelStart = selStartBefore;
        d.m_ptSelEnd = selEndBefore;
        d.m_iCurSel = curSelBefore;
        d.m_bKeepColumnTyping = keepTypingBefore;
        hooks.SetLogicalCaretPosCurr(caretBefore, 0x41);
    } else {
        doc.SetModifiedFlag(true);
        BringSelectionsInside();
        SetLogicalCaretData(d.m_ptLogicalCaret, false);
        // The body's own relayout may not have run: view lines and wrap points follow the
        // text (in a scope of their own; a layout without memory is done later).
        (void)ov::RunNoMemoryScope([&] {
            doc.SetViewLines(0, doc.GetLineCount(), -1, false);
            doc.ReCalcPos(false, 0, -1, false);
        });
        doc.NotifyViews(0);
    }
    // An auto fill's frame tells the memory its strips ran out of once, for all of them.
    if (m_pFillFrame == nullptr)
        hooks.NoMemory();
    return memory;
}

int CViewCore::ReplaceBoxStrArrayBody(IViewCoreHooks& hooks, const std::vector<std::u16string>* strs, int64_t first,
                                      int64_t step, int32_t width, int32_t radix, uint32_t numFlags, bool tabToSpace,
                                      int32_t sideMode, int32_t historyMode, bool plainBreaks, bool sideFlag,
                                      char16_t closeChar, bool keepsSel)
{
    CDocCore& doc = *m_pDoc;
    CViewData& d = *m_pData;
    const std::u16string* text = strs && !strs->empty() ? &(*strs)[0] : nullptr;
    // A text longer than a line can hold (any of the rows' texts, a prefix or a suffix) is
    // refused whole, before anything changes; a row the writer lengthens past it is refused
    // by the writer.
    const int64_t maxUnits = std::clamp<int64_t>(m_tuning.m_nMaxBoxTextUnits, 0, INT32_MAX);
    if (strs)
        for (const std::u16string& s : *strs)
            if (s.size() > size_t(maxUnits)) {
                hooks.ReportError(BoxTooLong);
                return BoxTooLong;
            }
    NormalizeSelArray();
    if (!SelInsideRestrict())
        return BoxOutsideRestrict;
    // Every row's line is had before anything changes: a line of a file read in place that
    // changed on disk is told in words and the call changes nothing (the rows would
    // otherwise end at that line with the rows above it written, or read as empty). A
    // deletion also needs the line on each side, which it may join; a write only its rows.
    // Rows all held in memory need nothing of the file.
    const bool deletes =
        sideMode != -1 || (text && text->size() == 1 && ((*text)[0] == 0x0008 || (*text)[0] == 0x007F));
    if (!m_bSelLinesTaken && !TakeSelLinesOrTell(hooks, !deletes))
        return BoxLinesUnread;

    // What a refusal gives back (with the box, below).
    const int32_t curSelBefore = d.m_iCurSel;
    const auto keepTypingBefore = d.m_bKeepColumnTyping;
    // History and the column-typing flag.
    const bool bothOptions = g_HostSettings.m_bEnableMultiSel && g_HostSettings.m_bMultiselKeepSel;
    bool keep = false;
    // A replacement that changes nothing takes its record back and keeps what Redo offers.
    CHistoryCheckpoint checkpoint(*m_pDoc);
    // Where the command's records start: a mark follows the trims of the limit.
    std::optional<CHistoryMark> historyPoint;
    if (historyMode == 3) {
        d.m_bKeepColumnTyping = 0;
        keep = true;
    } else {
        historyPoint = SaveHistorySel(0);
        if (bothOptions) {
            keep = true;
            if (historyMode != 2)
                d.m_bKeepColumnTyping = historyMode == 1;
        } else {
            d.m_bKeepColumnTyping = 0;
        }
    }

    // The whole text: a U+0000 inside it is text.
    const int32_t textLen = text ? int32_t(text->size()) : 0;
    const bool backspace = textLen == 1 && (*text)[0] == 0x0008;
    const bool del = textLen == 1 && (*text)[0] == 0x007F && g_HostSettings.m_bEnableMultiSel;
    const bool lineBreak = text && HasLineBreak(text->c_str(), textLen);
    const uint64_t replaceFlags = plainBreaks ? 0 : (uint64_t(1) << 32);

    bool skip = false;
    if ((backspace || del) && !d.m_pSelArray && g_HostSettings.m_bEnableMultiSel) {
        const ov::HRESULT made = SetSelArrayCore(hooks, false);
        if (made < 0) {
            checkpoint.Restore();
            hooks.ReportError(made);
            return made;
        }
        skip = !d.m_pSelArray || (made == 0 && backspace && sideMode == -1);
    }
    // A refused run gives back the box it turned into a selection per row: a refusal
    // changes nothing the user sees.
    const bool boxBefore = d.m_bBox != 0;
    const CPointU selStartBefore = d.m_ptSelStart, selEndBefore = d.m_ptSelEnd, caretBefore = d.m_ptLogicalCaret;
    bool madeArray = false;
    if (g_HostSettings.m_bEnableMultiSel && !d.m_pSelArray) {
        SetSelArrayCore(hooks, true);
        madeArray = d.m_pSelArray != nullptr;
    }

    bool changed = false;
    int status = 0;
    // A writer's refusal, also one it told itself (out of memory).
    bool refused = false;
    // Every row would have been given the text it holds: the call changed nothing.
    bool same = false;
    int caretSel = -1;
    bool large = false;
    bool applied = false;
    {
        CBoxEditScope scope(doc.GetEditState());
        std::vector<CSel>* sels = d.m_pSelArray;
        if ((backspace || del) && sels)
            MergeForDelete(*sels, sideMode);
        if (sels && !d.m_bBox && d.m_iCurSel < 0 && !sels->empty())
            caretSel = FindSelAt(d.m_ptLogicalCaret);

        if (!skip) {
            CBoxArgs args;
            args.m_pHooks = &hooks;
            args.m_pStrs = strs;
            args.m_nFirst = first;
            args.m_nStep = step;
            args.m_nWidth = width;
            args.m_nNumFlags = numFlags;
            args.m_nSideMode = sideMode;
            args.m_bSideFlag = sideFlag;
            args.m_chClose = closeChar;
            args.m_nTextLen = textLen;
            args.m_nMaxTextUnits = maxUnits;
            args.m_bKeep = keep;
            args.m_bTypedString = m_bTypingString;
            args.m_nReplaceFlags = replaceFlags;
            args.m_bSkipSame = keepsSel;
            const bool withArray = sels && !sels->empty();
            int kind = -1;
            if (numFlags & 0x400)
                kind = BoxChars;
            else if (radix != 0)
                kind = radix == 16  ? BoxNumber16
                       : radix == 10 ? BoxNumber10
                       : radix == 8  ? BoxNumber8
                       : radix == 2  ? BoxNumber2
                                     : -2;
            if (kind >= BoxNumber16 && width >= 2)
                kind += 1;
            if (kind == -1) {
                if (backspace)
                    kind = BoxBackspace;
                else if (del)
                    kind = BoxDelete;
                else if (!closeChar && tabToSpace)
                    kind = BoxTabs;
                else if (!closeChar && strs && strs->size() >= 2)
                    kind = BoxStrArray;
                else if (!closeChar) {
                    kind = BoxText;
                    if (!lineBreak && text) {
                        bool wrote = false;
                        const int done =
                            SelArrayInsertLarge(std::u16string(text->c_str(), size_t(textLen)), keep, wrote);
                        // Declined, not implemented or refused before any change: the writer
                        // does it. Any other failure is the document's answer, told here
                        // (the writers tell their own).
                        if (done >= 0 || (done != -1 && done != ov::E_NOTIMPL && done != int(0x80004005u))) {
                            large = true;
                            kind = -2;
                            changed = done == 0 || wrote;
                            if (ov::Failed(done)) {
                                hooks.ReportError(done);
                                status = done;
                                refused = true;
                            }
                        }
                    }
                } else {
                    kind = tabToSpace ? BoxWrapTabs : BoxWrap;
                }
            }
            if (kind >= 0) {
                const ov::HRESULT written = BoxWriter(EBoxKind(kind), withArray)(*this, args);
                applied = written == 0 || args.m_bChanged;
                changed = written == 0 || args.m_bChanged;
                if (m_pFillFrame && args.m_bDiffers && written >= 0)
                    m_pFillFrame->NoteChange();
                if (written == BoxTooLong)
                    hooks.ReportError(written);
                refused = ov::Failed(written);
                same = args.m_bSame;
                if (ov::Failed(written) && written != int(0x8007000Eu))
                    status = written;
            }
        }
        if (changed)
            doc.SetModifiedFlag(true);
        // Carets the edit brought to one place (deleting towards each other) are one caret
        // now, as overlapping selections are one; the current one is found again where it went.
        if (changed && d.m_pSelArray && d.m_pSelArray->size() > 1) {
            const int n = int(d.m_pSelArray->size());
            const int at = d.m_iCurSel >= 0 && d.m_iCurSel < n ? d.m_iCurSel
                           : caretSel >= 0 && caretSel < n   ? caretSel
                                                             : -1;
            const CPointU current = at >= 0 ? SelCaret((*d.m_pSelArray)[size_t(at)]) : CPointU{-1, -1};
            if (NormalizeSelArray() && at >= 0)
                caretSel = FindSelAt(current);
        }

        // Selection and display.
        sels = d.m_pSelArray;
        int64_t top, bottom;
        if (sels) {
            if (!sels->empty()) {
                d.m_ptSelStart = SelStart(sels->back());
                d.m_ptSelEnd = SelEnd(sels->front());
            } else {
                d.m_ptSelStart = d.m_ptSelEnd = {0, 0};
            }
        }
        if (sels && !sels->empty() && d.m_iCurSel < 0) {
            top = sels->back().m_nStartLine;
            bottom = sels->front().m_nEndLine;
        } else {
            top = std::min(d.m_ptSelStart.y, d.m_ptSelEnd.y);
            bottom = std::max(d.m_ptSelStart.y, d.m_ptSelEnd.y);
        }
        const int64_t lines = doc.GetLineCount();
        top = std::clamp<int64_t>(top, 0, std::max<int64_t>(lines - 1, 0));
        bottom = std::clamp<int64_t>(bottom, top, std::max<int64_t>(lines - 1, 0));
        // The replace engine recomputed the view lines from its first record on.
        if (!large && !applied)
            doc.SetViewLines(top, bottom - top + 1, -1, false);
        if (doc.m_nCsvMode != 0)
            hooks.AdjustColumnsOfLines(top, bottom + 1);
        doc.GetObserver()->OnRedrawLines(top, -1, 0x8000000);
        if (sels && !sels->empty()) {
            const int n = int(sels->size());
            CPointU caret;
            if (d.m_iCurSel >= 0 && d.m_iCurSel < n) {
                const CSel& s = (*sels)[size_t(d.m_iCurSel)];
                d.m_ptSelStart = SelStart(s);
                d.m_ptSelEnd = SelEnd(s);
                caret = SelCaret(s);
            } else {
                const CSel& s = (*sels)[size_t(caretSel >= 0 && caretSel < n ? caretSel : 0)];
                d.m_ptSelEnd = SelEnd(s);
                caret = SelCaret(s);
            }
            hooks.SetLogicalCaretPosCurr(caret, 0x41);
        }
        d.m_bKeepColumnTyping = 1;
    }
    if (changed) {
        if (lineBreak) {
            d.m_ptViewCaret = doc.LogicalToView(d.m_ptLogicalCaret, false, false);
            hooks.ScrollToCaret(0);
        }
        return status ? status : 0;
    }
    if (historyPoint)
        doc.UndoHistory(*historyPoint);
    // A refusal (a status, or out of memory the writer told) and a call that changed nothing
    // give back the box, the caret and selection ends and what the call set for typing on.
    if (refused || same || ov::Failed(status)) {
        if (madeArray) {
            delete d.m_pSelArray;
            d.m_pSelArray = nullptr;
        }
        d.m_bBox = boxBefore ? 1 : 0;
        d.m_ptSelStart = selStartBefore;
        d.m_ptSelEnd = selEndBefore;
        d.m_iCurSel = curSelBefore;
        d.m_bKeepColumnTyping = keepTypingBefore;
        hooks.SetLogicalCaretPosCurr(caretBefore, 0x41);
    }
    return status ? status : 1;
}
