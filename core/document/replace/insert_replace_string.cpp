// Putting a replacement text that holds line breaks into the lines: the start line keeps
// its text before the range and takes the text up to the first break, the lines of the
// range in between are reused for the middle pieces (or new lines are collected), and the
// end line takes the last piece and its own rest.

#include "core/document/replace/line_guards.h"
#include "core/document/replace/replace_run.h"
#include "core/runtime/platform/no_memory.h"

#include <string>
#include <vector>

namespace {

/// One line of the result: up to two parts of text and its line end.
struct COutLine {
    const char16_t* p1;
    int64_t n1;
    const char16_t* p2;
    int64_t n2;
    uint8_t kind;
    int64_t Length() const { return n1 + n2; }
};

/// Collects a new line in document order, as records of at most the maximum line length
/// joined by kind 3 when it is longer (the long-line flag is then set).
void CollectNewLine(CReplaceRun& run, std::vector<CInsertLineInfo>& out, int64_t before, const COutLine& line)
{
    const int64_t most = std::max<int64_t>(run.m_tuning.m_nMaxLineLength, 1);
    const int64_t total = line.Length();
    std::u16string joined;
    const char16_t* text = line.p1;
    if (line.n2 > 0) {
        run.CountAlloc();
        joined.assign(line.p1 ? line.p1 : u"", size_t(line.n1));
        joined.append(line.p2, size_t(line.n2));
        text = joined.data();
    }
    if (total <= most) {
        out.push_back({run.CopyText(text, total), before, int32_t(total), line.kind});
        return;
    }
    run.m_bLongLine = true;
    for (int64_t from = 0; from < total; from += most) {
        const int64_t n = std::min(most, total - from);
        out.push_back({run.CopyText(text + from, n), before, int32_t(n), from + n == total ? line.kind : LineEndNone});
    }
}

/// Appends lines collected in document order to the run's list, which is bottom-most first.
void AppendReversed(CReplaceRun& run, const std::vector<CInsertLineInfo>& lines)
{
    run.m_aNewLines.insert(run.m_aNewLines.end(), lines.rbegin(), lines.rend());
}

/// Writes the text of an out line into an existing line record after its first keep
/// units, in one write: the line's new text is put together first, so a write that finds
/// no memory leaves the line as it was. The caller splits the line when it is too long.
ov::HRESULT WriteLine(CReplaceRun& run, CStrLine* rec, int32_t keep, const COutLine& line)
{
    CDocCore& doc = run.m_doc;
    const char16_t* text = line.p1;
    int64_t n = line.n1;
    std::u16string joined;
    if (line.n2 > 0) {
        // The second part may be the rest of this very line: copied before the write.
        run.CountAlloc();
        joined.assign(line.p1 ? line.p1 : u"", size_t(line.n1));
        joined.append(line.p2, size_t(line.n2));
        text = joined.data();
        n = int64_t(joined.size());
    }
    const ov::HRESULT status = ReplaceLineRange(rec, &doc, keep, rec->GetLength() - keep, text, int32_t(n));
    if (ov::Failed(status))
        return status;
    rec->SetLineEnd(line.kind);
    run.MarkLine(rec);
    return 0;
}

/// Splits a written line when it is too long, else lays it out.
void FinishLine(CReplaceRun& run, CStrLine* rec, int64_t y)
{
    if (rec->GetLength() > run.m_tuning.m_nMaxLineLength)
        run.SplitLongLine(rec, y);
    else
        run.LayOutLine(rec, y);
}

/// A write after the first one of a record failed: the record's text is partly changed,
/// which no entry can describe, so the run keeps no undo for it (the history is given up)
/// rather than a record that takes back only a part.
ov::HRESULT PartlyWritten(CReplaceRun& run, ov::HRESULT status)
{
    if (run.m_bUndo)
        run.DropUndo();
    return status;
}

}  // namespace

template <bool TSeparateCRLF>
ov::HRESULT CDocCore::InsertReplaceString(CReplaceRun& run, CStrLine* recS, CStrLine* recE, CPointU s, CPointU e,
                                          uint8_t endKind, const char16_t* text, int64_t n, bool mayJoin,
                                          CPointU& newEnd)
{
    const int64_t most = run.m_tuning.m_nMaxLineLength;
    const uint8_t own = GetReturnType(s.y);
    const uint8_t docStyle = own == LineEndNone ? m_byDefReturnType : own;
    const int64_t lenS = recS->GetLength();
    const char16_t* rest = recE->GetText() + e.x;
    const int64_t restLen = recE->GetLength() - e.x;

    // The pieces of the text between its breaks, each with the kind of the break after it.
    std::vector<COutLine> lines;
    int64_t at = 0;
    CTextBreak brk;
    while (FindTextBreak(text, n, at, brk)) {
        lines.push_back({text + at, brk.m_nAt - at, nullptr, 0, TSeparateCRLF ? brk.m_nKind : docStyle});
        at = brk.m_nAt + brk.m_nUnits;
    }
    lines.push_back({text + at, n - at, rest, restLen, endKind});
    bool joined = false;
    if constexpr (TSeparateCRLF) {
        // A text ending in CR before an LF line end: the CR and the LF make one CR LF.
        const size_t k = lines.size() - 1;
        if (mayJoin && k >= 1 && lines[k].Length() == 0 && lines[k - 1].kind == LineEndCr && endKind == LineEndLf &&
            e.y < GetLineCount() - 1) {
            lines[k - 1].kind = LineEndCrLf;
            lines.pop_back();
            joined = true;
        }
    }
    const size_t count = lines.size();
    bool tooLong = s.x + lines.front().Length() > most;
    for (const COutLine& line : lines)
        tooLong = tooLong || line.Length() > most;
    if (tooLong) {
        const ov::HRESULT given = run.GiveUpUndo();
        if (ov::Failed(given))
            return given;
    }
    const int64_t lastPiece = count == 1 ? s.x + lines.back().n1 : lines.back().n1;
    newEnd = {lastPiece + (joined ? 1 : 0), s.y + int64_t(count) - 1};

    if (e.y == s.y) {
        // The new lines, with the rest of the line, are copied before the line changes.
        std::vector<CInsertLineInfo> added;
        for (size_t j = 1; j < count; ++j)
            CollectNewLine(run, added, s.y + 1, lines[j]);
        run.ReserveNewLines(added.size());
        COutLine first = lines.front();
        if (count == 1 && first.n2 > 0) {
            // Only after a join: the rest is empty then, so nothing refers to the line itself.
            first.n2 = 0;
        }
        const ov::HRESULT status = WriteLine(run, recS, int32_t(s.x), first);
        if (ov::Failed(status))
            return status;
        (void)lenS;
        // At a line's start the line's bookmark goes with its text to the new line that holds
        // it, as a typed break takes it (the join that takes the break back at column 0
        // gives the marks of the line it keeps back to the line).
        if (s.x == 0 && !added.empty() && (recS->m_byFlags & LINE_BOOKMARK)) {
            recS->m_byFlags &= uint8_t(~LINE_BOOKMARK);
            added.back().m_byMarks |= LINE_BOOKMARK;
        }
        AppendReversed(run, added);
        FinishLine(run, recS, s.y);
        return 0;
    }

    if (s.x == 0)
        JoinLineState(*this, recS, recE, 0, recE->GetLineEnd());
    if (count == 1) {
        // The text's only break joined the end line's LF: one line remains.
        COutLine first = lines.front();
        first.n2 = 0;
        const ov::HRESULT status = WriteLine(run, recS, int32_t(s.x), first);
        if (ov::Failed(status))
            return status;
        FinishLine(run, recS, s.y);
        RemoveJoinedLines(*this, s.y, e.y);
        return 0;
    }
    const int64_t reusable = e.y - s.y - 1;
    const int64_t middles = int64_t(count) - 2;
    const int64_t reused = std::min(reusable, middles);
    std::vector<CInsertLineInfo> added;
    for (int64_t j = reused + 1; j <= middles; ++j)
        CollectNewLine(run, added, e.y, lines[size_t(j)]);
    run.ReserveNewLines(added.size());
    // The end line first: its rest is read from its own text, which the write keeps.
    COutLine last = lines.back();
    last.p2 = nullptr;
    last.n2 = 0;
    ov::HRESULT status = ReplaceLineRange(recE, this, 0, int32_t(e.x), last.p1, int32_t(last.n1));
    if (ov::Failed(status))
        return status;
    recE->SetLineEnd(last.kind);  // the end line's own, or CR LF after a join
    run.MarkLine(recE);
    FinishLine(run, recE, e.y);
    // The end line is written: what follows either completes the record or leaves it partly
    // written, whether it fails by its answer or by running out of memory below.
    ov::HRESULT written = 0;
    const ov::HRESULT memory = ov::RunNoMemoryScope([&] {
        for (int64_t j = 1; j <= reused; ++j) {
            CStrLine* mid = RecordAt(s.y + j);
            const COutLine& piece = lines[size_t(j)];
            written = mid->SetNewString(this, piece.p1 ? piece.p1 : u"", int32_t(piece.n1), s.y + j, false);
            if (ov::Failed(written))
                return;
            mid->SetLineEnd(piece.kind);
            run.MarkLine(mid);
        }
        written = WriteLine(run, recS, int32_t(s.x), lines.front());
    });
    if (ov::Failed(memory))
        return PartlyWritten(run, memory);
    if (ov::Failed(written))
        return PartlyWritten(run, written);
    // New lines go bottom-most first: those in front of the end line, then the chunks of
    // long reused lines from the bottom, then those of the start line.
    AppendReversed(run, added);
    for (int64_t j = reused; j >= 1; --j)
        FinishLine(run, RecordAt(s.y + j), s.y + j);
    FinishLine(run, recS, s.y);
    RemoveJoinedLines(*this, s.y + reused, e.y - 1);
    return 0;
}

template ov::HRESULT CDocCore::InsertReplaceString<false>(CReplaceRun&, CStrLine*, CStrLine*, CPointU, CPointU,
                                                          uint8_t, const char16_t*, int64_t, bool, CPointU&);
template ov::HRESULT CDocCore::InsertReplaceString<true>(CReplaceRun&, CStrLine*, CStrLine*, CPointU, CPointU,
                                                         uint8_t, const char16_t*, int64_t, bool, CPointU&);
