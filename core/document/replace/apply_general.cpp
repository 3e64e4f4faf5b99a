// The general apply loops (insertions that split lines, and replacements that join and
// split lines): one algorithm over the records from the last to the first, the record
// step it shares with the deletion and special-mode loops, and the table of instances.

#include "core/document/replace/line_guards.h"
#include "core/document/replace/replace_run.h"
#include "core/document/history/range_text.h"

#include <optional>

namespace {

/// Gives the start line the end line's marks when the range starts at its first
/// column: its own bookmark goes, the end line's comes (and the end line loses it).
void MoveLineMarks(CDocCore& doc, CStrLine* startLine, CStrLine* endLine)
{
    if (startLine->m_byFlags & LINE_BOOKMARK) {
        startLine->m_byFlags &= uint8_t(~LINE_BOOKMARK);
        doc.m_nBookmarks.fetch_sub(1, std::memory_order_relaxed);
    }
    if (endLine->m_byFlags & LINE_BOOKMARK) {
        endLine->m_byFlags &= uint8_t(~LINE_BOOKMARK);
        startLine->m_byFlags |= LINE_BOOKMARK;
    }
    if (!doc.IsSmall())
        startLine->m_byFlags =
            uint8_t((startLine->m_byFlags & ~LINE_CHANGED_BEFORE) | (endLine->m_byFlags & LINE_CHANGED_BEFORE));
}

}  // namespace

/// Marks the lines (first, last] of a join for removal: they are released now and their
/// slots taken out once at the end of ActualReplace.
void RemoveJoinedLines(CDocCore& doc, int64_t first, int64_t last, int64_t removedAbove)
{
    if (last <= first)
        return;
    doc.OnDeleteLines(first + 1 - removedAbove, last + 1 - removedAbove);
    if (doc.m_File.IsOpen() || doc.UsesTempFile())
        doc.ReleasePendingLines();
    doc.ReleaseLines(first + 1, last + 1);
    doc.m_nFlaggedLines += last - first;
}

/// The join of a start line and an end line: the filter mark of an emptied start line,
/// the marks of a range from column 0, the end line's line end.
void JoinLineState(CDocCore& doc, CStrLine* startLine, CStrLine* endLine, int64_t startX, uint8_t endKind)
{
    if (startX == 0)
        MoveLineMarks(doc, startLine, endLine);
    if (doc.IsFilterApplied() && doc.m_bFilterOff == 0 && startLine->GetLength() == 0)
        startLine->m_byFlags = uint8_t((startLine->m_byFlags & ~LINE_HIDDEN) | (endLine->m_byFlags & LINE_HIDDEN));
    startLine->SetLineEnd(endKind);
}

namespace {

/// A record whose text holds no line break: the range within one line is rewritten in
/// place; a range across lines joins the end line's rest to the start line, at once when
/// the record flushes, else as pending pieces that a record further up appends.
ov::HRESULT ApplyWithoutBreak(CReplaceRun& run, CStrLine* recS, CStrLine* recE, CPointU s, CPointU e,
                              uint8_t endKind, bool endCr, const char16_t* text, int64_t n, bool flush,
                              CPointU& newEnd)
{
    CDocCore& doc = run.m_doc;
    const int64_t most = run.m_tuning.m_nMaxLineLength;
    const int64_t lenS = recS->GetLength();
    const bool pieces = flush && !run.m_aPieces.empty() && run.m_nPieceLine == e.y;
    if (e.y == s.y) {
        const int64_t newLen = lenS - (e.x - s.x) + n + (pieces ? run.m_nPiecesLen : 0);
        if (flush && newLen > most) {
            const ov::HRESULT given = run.GiveUpUndo();
            if (ov::Failed(given))
                return given;
        }
        const ov::HRESULT status = ReplaceLineRange(recS, &doc, int32_t(s.x), int32_t(e.x - s.x), text, int32_t(n));
        if (ov::Failed(status))
            return status;
        if (endCr)
            recS->SetLineEnd(LineEndLf);
        run.MarkLine(recS);
        newEnd = {s.x + n, s.y};
        if (!flush)
            return 0;
        if (pieces)
            return run.FlushPieces(recS);
        if (recS->GetLength() > most)
            run.SplitLongLine(recS, s.y);
        else
            run.LayOutLine(recS, s.y);
        return 0;
    }
    const int64_t lenE = recE->GetLength();
    const char16_t* rest = recE->GetText() + e.x;
    const int64_t restLen = lenE - e.x;
    const bool endModified = (recE->m_wFlags & LineFlag::Changed) != 0;
    if (flush) {
        const int64_t total = s.x + n + restLen + (pieces ? run.m_nPiecesLen : 0);
        if (total > most) {
            const ov::HRESULT given = run.GiveUpUndo();
            if (ov::Failed(given))
                return given;
        }
        const ov::HRESULT status = recS->Replace2A(&doc, int32_t(s.x), int32_t(lenS), text, int32_t(n), rest,
                                                   int32_t(restLen), pieces ? run.m_aPieces.data() : nullptr,
                                                   pieces ? run.m_aPieces.size() : 0);
        if (ov::Failed(status))
            return status;
        if (pieces) {
            run.m_aPieces.clear();
            run.m_nPiecesLen = 0;
        }
    } else {
        // The pieces are appended in the reverse order of their pushing.
        run.PushPiece(rest, restLen, s.y);
        run.PushPiece(text, n, s.y);
        ReplaceLineRange(recS, &doc, int32_t(s.x), int32_t(lenS - s.x), u"", 0);
    }
    if (run.JoinsInLine() && !(recS->m_byFlags & LINE_BOOKMARK) && (recE->m_byFlags & LINE_BOOKMARK)) {
        // The separator layout moves the end line's bookmark whatever the start column.
        recE->m_byFlags &= uint8_t(~LINE_BOOKMARK);
        recS->m_byFlags |= LINE_BOOKMARK;
    }
    JoinLineState(doc, recS, recE, s.x, endKind);
    if (run.m_nMode == 1 && !endModified) {
        // A join of lines that were not modified leaves the line unmodified.
        recS->m_wFlags |= LineFlag::Held;
        if (recS->m_pText)
            recS->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
        doc.m_bFileOrderIntact = 0;
        doc.InvalidateLayout();
    } else {
        run.MarkLine(recS);
    }
    if (flush) {
        if (recS->GetLength() > most)
            run.SplitLongLine(recS, s.y);
        else
            run.LayOutLine(recS, s.y);
    }
    RemoveJoinedLines(doc, s.y, e.y);
    newEnd = {s.x + n, s.y};
    return 0;
}

/// Applies [s, e) once s lies within its line's text (s.x not past its length).
template <bool TSeparateCRLF>
ov::HRESULT ApplyRange(CReplaceRun& run, CPointU s, CPointU e, const char16_t* text, int64_t n, bool flush,
                       bool mayJoin, CPointU& newEnd)
{
    CDocCore& doc = run.m_doc;
    CFastStrLine lineS(&doc, s.y);
    CStrLine* recS = lineS.WithText();
    if (!recS || s.x > recS->GetLength())
        return E_BAD_RECORDS;
    std::optional<CFastStrLine> lineE;
    CStrLine* recE = recS;
    if (e.y != s.y) {
        lineE.emplace(&doc, e.y);
        recE = lineE->WithText();
        if (!recE)
            return E_BAD_RECORDS;
    }
    const int64_t lenE = recE->GetLength();
    uint8_t endKind = recE->GetLineEnd();
    bool endCr = false;
    if (e.x == lenE + 1) {
        // The range takes the CR of a CR LF: the LF stays as the line end.
        if (endKind != LineEndCrLf || e.y >= doc.GetLineCount() - 1)
            return E_BAD_RECORDS;
        endCr = true;
        endKind = LineEndLf;
        e.x = lenE;
    }
    if (e.x > lenE)
        return E_BAD_RECORDS;
    CTextBreak first;
    // The separator layout puts a text into a joined line as it is: its line breaks stay
    // inside the line's text.
    if (!FindTextBreak(text, n, 0, first) || (run.JoinsInLine() && e.y != s.y))
        return ApplyWithoutBreak(run, recS, recE, s, e, endKind, endCr, text, n, flush, newEnd);
    if (!run.m_aPieces.empty() && run.m_nPieceLine == e.y) {
        // A text with a line break always flushes; pieces of the end line go first.
        const ov::HRESULT flushed = run.FlushPieces(recE);
        if (ov::Failed(flushed))
            return flushed;
    }
    return doc.InsertReplaceString<TSeparateCRLF>(run, recS, recE, s, e, endKind, text, n, mayJoin, newEnd);
}

/// A text inserted between the CR and the LF of a line: the line keeps its text and ends
/// with CR, and the text with the LF after it becomes new lines.
template <bool TSeparateCRLF>
ov::HRESULT InsertBetweenCrLf(CReplaceRun& run, CPointU s, const char16_t* text, int64_t n, CPointU& newEnd,
                              CPointU& start)
{
    CDocCore& doc = run.m_doc;
    CFastStrLine lineS(&doc, s.y);
    CStrLine* recS = lineS.WithText();
    if (!recS)
        return E_BAD_RECORDS;
    // The text goes in front of an empty next line that takes the LF: the insertion of
    // the text at (0, s.y + 1) of a line "" LF, written as new lines.
    struct CLine {
        const char16_t* p;
        int64_t n;
        uint8_t kind;
    };
    std::vector<CLine> lines;
    const uint8_t docStyle = LineEndCrLf;
    int64_t at = 0;
    CTextBreak brk;
    while (FindTextBreak(text, n, at, brk)) {
        lines.push_back({text + at, brk.m_nAt - at, TSeparateCRLF ? brk.m_nKind : docStyle});
        at = brk.m_nAt + brk.m_nUnits;
    }
    lines.push_back({text + at, n - at, LineEndLf});
    uint8_t startKind = LineEndCr;
    size_t from = 0;
    bool joined = false;
    if constexpr (TSeparateCRLF) {
        if (lines.size() > 1 && lines.front().n == 0 && lines.front().kind == LineEndLf) {
            startKind = LineEndCrLf;  // the leading LF joins the CR again
            from = 1;
        }
        if (lines.size() - from > 1 && lines.back().n == 0 && lines[lines.size() - 2].kind == LineEndCr) {
            lines[lines.size() - 2].kind = LineEndCrLf;  // a trailing CR joins the LF
            lines.pop_back();
            joined = true;
        }
    }
    std::vector<CInsertLineInfo> infos;
    infos.reserve(lines.size() - from);
    for (size_t k = lines.size(); k-- > from;)
        infos.push_back({run.CopyText(lines[k].p, lines[k].n), s.y + 1, int32_t(lines[k].n), lines[k].kind});
    run.ReserveNewLines(infos.size());
    run.m_aNewLines.insert(run.m_aNewLines.end(), infos.begin(), infos.end());
    recS->SetLineEnd(startKind);
    run.MarkLine(recS);
    const int64_t added = int64_t(lines.size() - from);
    newEnd = {lines.back().n + (joined ? 1 : 0), s.y + added};
    // Once the line ends with a lone CR the text starts on the next line.
    start = startKind == LineEndCr ? CPointU{0, s.y + 1} : s;
    return 0;
}

}  // namespace

template <bool TSeparateCRLF>
ov::HRESULT CDocCore::ActualReplaceRecord(CReplaceRun& run, size_t i, bool flush, CPointU& newEnd)
{
    CReplaceInfo& r = run.m_infos[i];
    const char16_t* text = r.m_pText ? r.m_pText : u"";
    const int64_t n = r.m_nLength;
    CPointU s = r.m_ptStart;
    CPointU e = r.m_ptEnd;
    const bool empty = s.x == e.x && s.y == e.y;
    newEnd = s;
    if (empty && n == 0)
        return 0;
    char16_t* kept = nullptr;
    int64_t keptLen = 0;
    if (run.m_bUndo && !empty) {
        CPointU from = s, to = e;
        const ov::HRESULT saved = ActualReplaceSaveText(from, to, &keptLen, &kept, run.m_pHeap, false);
        if (saved == S_TOO_LARGE_TO_UNDO)
            run.DropUndo();
        else if (ov::Failed(saved))
            return saved;
    }
    auto drop = [&](ov::HRESULT status) {
        if (kept && run.m_pHeap && run.m_pHeap->m_hHeap)
            ov::PrivateHeapFree(run.m_pHeap->m_hHeap, kept);
        return status;
    };
    ov::HRESULT status;
    CPointU entryStart = s;
    // A final CR of the text joins the LF after the range only when no change below starts
    // there: the two changes would otherwise meet between that CR and LF.
    const bool mayJoin = i + 1 >= run.m_infos.size() || run.m_infos[i + 1].m_ptStart.x != e.x ||
                         run.m_infos[i + 1].m_ptStart.y != e.y;
    const int64_t lenS = GetLineLength(s.y, true);
    CPointU oldEnd = e;
    if (e.x > 0 && e.x == GetLineLength(e.y, true) + 1)
        --oldEnd.x;  // the CR of a CR LF; the LF stays
    if (s.x == lenS + 1) {
        // The range starts between the CR and the LF of a CR LF.
        CStrLine* rec = GetStrLineFast(s.y);
        if (!rec || rec->GetLineEnd() != LineEndCrLf || s.y >= GetLineCount() - 1)
            return drop(E_BAD_RECORDS);
        if (e.y == s.y) {
            status = InsertBetweenCrLf<TSeparateCRLF>(run, s, text, n, newEnd, entryStart);
        } else {
            entryStart = {0, s.y + 1};
            rec->SetLineEnd(LineEndCr);  // the CR stays; the range goes on after the LF
            status = ApplyRange<TSeparateCRLF>(run, {0, s.y + 1}, e, text, n, true, mayJoin, newEnd);
            if (ov::Failed(status))
                rec->SetLineEnd(LineEndCrLf);
            else
                rec->MarkEdited(this);
        }
    } else {
        status = ApplyRange<TSeparateCRLF>(run, s, e, text, n, flush, mayJoin, newEnd);
    }
    if (ov::Failed(status))
        return drop(status);
    run.MapCellEnds(entryStart, oldEnd, newEnd);
    run.PushEntry(entryStart, oldEnd, newEnd, run.m_bUndo ? kept : nullptr, keptLen);
    if (!run.m_bUndo)
        drop(0);
    return 0;
}

template ov::HRESULT CDocCore::ActualReplaceRecord<false>(CReplaceRun&, size_t, bool, CPointU&);
template ov::HRESULT CDocCore::ActualReplaceRecord<true>(CReplaceRun&, size_t, bool, CPointU&);

namespace {

/// The first line break of a record's text, or none.
bool HasBreak(const CReplaceInfo& r)
{
    CTextBreak b;
    return FindTextBreak(r.m_pText, r.m_nLength, 0, b);
}

}  // namespace

/// The one algorithm of the apply loops: from the last record to the first, progress and
/// memory checks, the flush rule, and the record step.
template <bool TSameStr, bool TSeparateCRLF>
ov::HRESULT ApplyRecordsT(CDocCore& doc, CReplaceRun& run)
{
    std::vector<CReplaceInfo>& infos = run.m_infos;
    if (infos.empty())
        return 0;
    const bool sameBreak = TSameStr && HasBreak(infos.front());
    for (size_t i = infos.size(); i-- > 0;) {
        ov::HRESULT status = run.Step();
        if (ov::Failed(status))
            return status;
        const bool hasBreak = TSameStr ? sameBreak : HasBreak(infos[i]);
        const bool prevBreak = TSameStr ? sameBreak : (i > 0 && HasBreak(infos[i - 1]));
        const bool flush = i == 0 || infos[i - 1].m_ptEnd.y != infos[i].m_ptStart.y || hasBreak || prevBreak;
        status = run.TakeLinesAhead(i);
        if (ov::Failed(status))
            return status;
        CPointU newEnd;
        status = doc.ActualReplaceRecord<TSeparateCRLF>(run, i, flush, newEnd);
        if (ov::Failed(status))
            return status;
        ++run.m_nApplied;
    }
    return 0;
}

template ov::HRESULT ApplyRecordsT<false, false>(CDocCore&, CReplaceRun&);
template ov::HRESULT ApplyRecordsT<false, true>(CDocCore&, CReplaceRun&);
template ov::HRESULT ApplyRecordsT<true, false>(CDocCore&, CReplaceRun&);
template ov::HRESULT ApplyRecordsT<true, true>(CDocCore&, CReplaceRun&);

template <bool TSameStr, bool TSeparateCRLF>
ov::HRESULT CDocCore::ActualReplaceLoop_Insert(CReplaceRun& run)
{
    return ApplyRecordsT<TSameStr, TSeparateCRLF>(*this, run);
}

template <bool TSameStr, bool TSeparateCRLF>
ov::HRESULT CDocCore::ActualReplaceLoop_General(CReplaceRun& run)
{
    return ApplyRecordsT<TSameStr, TSeparateCRLF>(*this, run);
}

// The table of instances: insertion or general x equal texts x literal line breaks.
template ov::HRESULT CDocCore::ActualReplaceLoop_Insert<true, true>(CReplaceRun&);
template ov::HRESULT CDocCore::ActualReplaceLoop_Insert<true, false>(CReplaceRun&);
template ov::HRESULT CDocCore::ActualReplaceLoop_Insert<false, true>(CReplaceRun&);
template ov::HRESULT CDocCore::ActualReplaceLoop_Insert<false, false>(CReplaceRun&);
template ov::HRESULT CDocCore::ActualReplaceLoop_General<true, true>(CReplaceRun&);
template ov::HRESULT CDocCore::ActualReplaceLoop_General<true, false>(CReplaceRun&);
template ov::HRESULT CDocCore::ActualReplaceLoop_General<false, true>(CReplaceRun&);
template ov::HRESULT CDocCore::ActualReplaceLoop_General<false, false>(CReplaceRun&);
