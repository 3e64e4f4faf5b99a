// The single-line apply loops: deletions within lines, insertions without line breaks,
// and replacements within lines. Each line is rebuilt once for all its records.

#include "core/document/history/range_text.h"
#include "core/document/replace/line_guards.h"
#include "core/document/replace/line_rebuild.h"
#include "core/document/replace/replace_run.h"

namespace {

/// True when every line group can be rebuilt in place: its line exists, no record puts
/// text between a CR and its LF, and the new length stays within the maximum line length.
/// Otherwise the general loop applies the list (it splits long lines).
bool CanRebuildLines(CDocCore& doc, const std::vector<CReplaceInfo>& infos, int64_t most, int64_t& grownUnits,
                     int64_t& grownLines)
{
    size_t i = infos.size();
    while (i > 0) {
        const int64_t y = infos[i - 1].m_ptStart.y;
        size_t first = i - 1;
        while (first > 0 && infos[first - 1].m_ptStart.y == y)
            --first;
        if (y < 0 || y >= doc.GetLineCount())
            return false;
        const int64_t len = doc.GetLineLengthFast(y, true);
        for (size_t k = first; k < i; ++k)
            if (infos[k].m_ptStart.x > len && infos[k].m_nLength > 0)
                return false;
        const int64_t newLen = RebuiltLength(len, &infos[first], i - first);
        if (newLen > most)
            return false;
        if (newLen > len) {
            grownUnits += newLen;
            ++grownLines;
        }
        i = first;
    }
    return true;
}

void FreeKept(CReplaceRun& run, std::vector<char16_t*>& kept)
{
    for (char16_t* text : kept)
        if (text && run.m_pHeap && run.m_pHeap->m_hHeap)
            ov::PrivateHeapFree(run.m_pHeap->m_hHeap, text);
    kept.clear();
}

/// Applies the groups from the bottom: progress, the kept texts, one rebuild per line,
/// then the group's entries, its last record first.
ov::HRESULT ApplyLineGroups(CDocCore& doc, CReplaceRun& run)
{
    std::vector<CReplaceInfo>& infos = run.m_infos;
    int64_t grownUnits = 0, grownLines = 0;
    if (!CanRebuildLines(doc, infos, run.m_tuning.m_nMaxLineLength, grownUnits, grownLines)) {
        if (run.m_nFlags & (uint64_t(1) << 32))
            return ApplyRecordsT<false, true>(doc, run);
        return ApplyRecordsT<false, false>(doc, run);
    }
    // Lines that grow get new blocks: the heap faults their memory in on all cores first.
    if (grownLines > 0)
        doc.PrepareSplitHeap(grownUnits, grownLines, 0);
    std::vector<char16_t*> kept;
    std::vector<int64_t> keptLen;
    size_t i = infos.size();
    while (i > 0) {
        const int64_t y = infos[i - 1].m_ptStart.y;
        size_t first = i - 1;
        while (first > 0 && infos[first - 1].m_ptStart.y == y)
            --first;
        for (size_t k = i; k-- > first;) {
            const ov::HRESULT status = run.Step();
            if (ov::Failed(status))
                return status;
        }
        // (kept still names the texts of the group before, which its entries own now.)
        if (const ov::HRESULT taken = run.TakeLinesAhead(i - 1); ov::Failed(taken))
            return taken;
        const int64_t len = doc.GetLineLengthFast(y, true);
        kept.assign(i - first, nullptr);
        keptLen.assign(i - first, 0);
        if (run.m_bUndo) {
            for (size_t k = first; k < i; ++k) {
                CPointU s = infos[k].m_ptStart, e = infos[k].m_ptEnd;
                if (s.x == e.x)
                    continue;
                const ov::HRESULT saved = doc.ActualReplaceSaveText(s, e, &keptLen[k - first], &kept[k - first], run.m_pHeap, false);
                if (saved == S_TOO_LARGE_TO_UNDO) {
                    // The history and the heap of the kept texts are gone.
                    kept.clear();
                    run.DropUndo();
                    break;
                }
                if (ov::Failed(saved)) {
                    FreeKept(run, kept);
                    return saved;
                }
            }
        }
        CFastStrLine line(&doc, y);
        CStrLine* rec = line.WithText();
        if (!rec) {
            FreeKept(run, kept);
            return E_BAD_RECORDS;
        }
        kept.resize(i - first, nullptr);
        keptLen.resize(i - first, 0);
        const ov::HRESULT status = ActualReplaceLine_SingleLine(rec, &doc, &infos[first], i - first, run.m_scratch, y);
        if (ov::Failed(status)) {
            FreeKept(run, kept);
            return status;
        }
        run.m_nApplied += int64_t(i - first);
        if (run.m_nMode == 2)
            run.MarkLine(rec);
        for (size_t k = i; k-- > first;) {
            const CReplaceInfo& info = infos[k];
            CPointU oldEnd = info.m_ptEnd;
            if (oldEnd.x > len)
                oldEnd.x = len;
            run.MapCellEnds(info.m_ptStart, oldEnd, {info.m_ptStart.x + info.m_nLength, y});
            run.PushEntry(info.m_ptStart, oldEnd, {info.m_ptStart.x + info.m_nLength, y}, kept[k - first],
                          keptLen[k - first]);
        }
        if (!run.m_bUndo)
            FreeKept(run, kept);
        i = first;
    }
    return 0;
}

}  // namespace

ov::HRESULT CDocCore::ActualReplaceLoop_DeleteSingleLine(CReplaceRun& run)
{
    return ApplyLineGroups(*this, run);
}

ov::HRESULT CDocCore::ActualReplaceLoop_InsertSingleLine(CReplaceRun& run)
{
    return ApplyLineGroups(*this, run);
}

ov::HRESULT CDocCore::ActualReplaceLoop_SingleLine(CReplaceRun& run)
{
    return ApplyLineGroups(*this, run);
}
