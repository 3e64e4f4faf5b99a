// The rebuild of one line from the replacements that fall on it, in place when the text
// does not grow, else through the loop's scratch buffer.

#include "core/document/replace/line_rebuild.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Counts at or above this are refused by raising. Below it, the byte size (two per unit) stays
// under 2^31 and a line length fits the int32_t that SetBlockLength is given.
constexpr int64_t ImpossibleUnits = 0x3FFFFFFF;

/// Copies (or moves, for overlapping ranges) units; long ones on the parallel kernels.
void CopyUnits(char16_t* dst, const char16_t* src, int64_t units, int64_t parallelFrom, bool overlap)
{
    // An empty copy returns before the null check, so a null source is accepted when there is
    // nothing to copy.
    if (units <= 0)
        return;
    if (units >= ImpossibleUnits || !src)
        ov::RaiseBadSize();
    const size_t bytes = size_t(units) * sizeof(char16_t);
    if (units > parallelFrom && g_nMaxThread > 1) {
        if (overlap)
            memmove_parallel(dst, src, bytes);
        else
            memcpy_parallel(dst, src, bytes);
    } else if (overlap) {
        std::memmove(dst, src, bytes);
    } else {
        std::memcpy(dst, src, bytes);
    }
}

/// Writes the run's new text to dst (which may be the line's own text when no record
/// grows it: the write position never passes the read position then).
int64_t BuildRun(char16_t* dst, const char16_t* old, int64_t len, const CReplaceInfo* records, size_t count,
                 int64_t parallelFrom, bool inPlace)
{
    int64_t w = 0;
    int64_t r = 0;
    for (size_t k = 0; k < count; ++k) {
        const CReplaceInfo& info = records[k];
        const int64_t sx = std::min<int64_t>(info.m_ptStart.x, len);
        // First the kept text between the previous record and this one. With "abcdef" and the
        // records [1,3) to "X" and [4,5) to nothing, the loop writes "a", "X", "d" and the tail
        // copy adds "f": "aXdf", 4 units, as RebuiltLength counts.
        CopyUnits(dst + w, old + r, sx - r, parallelFrom, inPlace);
        w += sx - r;
        if (info.m_nLength > 0) {
            CopyUnits(dst + w, info.m_pText, info.m_nLength, parallelFrom, inPlace);
            w += info.m_nLength;
        }
        // An end past the text is clamped to len, so a record that also covers the CR leaves an
        // empty tail. The max keeps the read position from falling behind the text already copied.
        r = std::max(sx, std::min<int64_t>(info.m_ptEnd.x, len));
    }
    CopyUnits(dst + w, old + r, len - r, parallelFrom, inPlace);
    return w + (len - r);
}

}  // namespace

int64_t RebuiltLength(int64_t len, const CReplaceInfo* records, size_t count)
{
    int64_t n = len;
    for (size_t k = 0; k < count; ++k) {
        const CReplaceInfo& info = records[k];
        // Both ends are clamped as in BuildRun, so the two agree. For len 5 and a record [3,6)
        // with one new unit: 5 + 1 + 3 - 5 = 4.
        n += int64_t(info.m_nLength) + std::min<int64_t>(info.m_ptStart.x, len) -
             std::min<int64_t>(info.m_ptEnd.x, len);
    }
    return n;
}

ov::HRESULT ActualReplaceLine_SingleLine(CStrLine* rec, CDocCore* doc, const CReplaceInfo* records, size_t count,
                                         CLineBuf& scratch, int64_t line)
{
    const int64_t len = rec->GetLength();
    const int64_t newLen = RebuiltLength(len, records, count);
    const int64_t parallelFrom = ReplaceTuningOf(doc).m_nParallelCopyUnits;
    bool grows = false;
    // Growth is judged record by record, not by the total: a run that adds 3 units and later drops
    // 5 ends shorter, yet its first record would overwrite text not yet read if built in place.
    for (size_t k = 0; k < count && !grows; ++k)
        grows = records[k].m_nLength > std::min<int64_t>(records[k].m_ptEnd.x, len) - records[k].m_ptStart.x;
    const bool takesCr = count > 0 && records[count - 1].m_ptEnd.x == len + 1 && rec->GetLineEnd() == LineEndCrLf;
    // Checked before the line is touched, so a raise here leaves it as it was.
    if (newLen >= ImpossibleUnits)
        ov::RaiseBadSize();
    if (!grows) {
        if (newLen > 0) {
            char16_t* p = rec->m_pText->Text();
            BuildRun(p, p, len, records, count, parallelFrom, true);
            p[newLen] = 0;
            rec->SetBlockLength(int32_t(newLen));
        } else {
            EnsureLineCapacity(rec, doc, 0);
        }
    } else {
        // A longer text gets a new block (the old one stays readable in its arena) and is
        // built there directly; a block that grows in place goes through scratch.
        const StrStruct* before = rec->m_pText;
        const char16_t* old = rec->GetText();
        char16_t* p = ReserveLineCapacity(rec, doc, newLen);
        if (!p)
            return ov::E_OUTOFMEMORY;
        // A changed block pointer means old and p are separate memory, so the run can be built
        // straight into the new block.
        if (rec->m_pText != before) {
            BuildRun(p, old, len, records, count, parallelFrom, false);
        } else {
            if (scratch.m_n < newLen + 33 && !scratch.TryGetBuf(int(newLen + 33))) {
                // Without scratch room the old length and terminator are set before returning; the
                // line end, the edited mark and the layout are not reached.
                rec->SetBlockLength(int32_t(len));
                p[len] = 0;
                return ov::E_OUTOFMEMORY;
            }
            BuildRun(scratch.m_p, p, len, records, count, parallelFrom, false);
            CopyUnits(p, scratch.m_p, newLen, parallelFrom, false);
        }
        p[newLen] = 0;
        rec->SetBlockLength(int32_t(newLen));
    }
    // Decided above against the old length, applied only once the text has been rebuilt.
    if (takesCr)
        rec->SetLineEnd(LineEndLf);
    rec->MarkEdited(doc);
    rec->CalcRetPos(doc, 0, line);
    return 0;
}

// A nonempty insertion has equal start and end, so it always counts as growing and takes the
// new-block or scratch path.
ov::HRESULT ActualReplaceLine_InsertSingleLine(CStrLine* rec, CDocCore* doc, const CReplaceInfo* records,
                                               size_t count, CLineBuf& scratch, int64_t line)
{
    return ActualReplaceLine_SingleLine(rec, doc, records, count, scratch, line);
}

namespace {

// Cuts [from, to) out of the line and, with join, appends that line's text from joinPos on.
// Returns 1 when the line was handled, 0 when from lies past the text and its line end, or a
// failure from SpliceText. The line is not laid out again here.
ov::HRESULT DeleteNoRecalc(CStrLine* rec, CDocCore* doc, int32_t from, int32_t to, int64_t line, bool* endChanged,
                           uint32_t options, CStrLine* join, int32_t joinPos, bool mark)
{
    const int32_t n = rec->GetLength();
    const uint8_t kind = rec->GetLineEnd();
    if (from >= n + LineEndUnits[kind])
        return 0;
    if (from < to && to > n && kind == LineEndCrLf) {
        // With n = 5 the CR is at 5 and the LF at 6: a range ending at 6 takes the CR and leaves
        // LF, while [6,7) takes the LF and leaves CR.
        if (to == n + 1) {
            rec->SetLineEnd(LineEndLf);
            if (endChanged)
                *endChanged = true;
        } else if (to == n + 2 && from == n + 1) {
            rec->SetLineEnd(LineEndCr);
        }
    }
    // From here on the range covers text only. One lying wholly in the line end becomes empty, so
    // no text moves, but the line is still flagged.
    to = std::min(to, n);
    from = std::min(from, to);
    if (join) {
        const int32_t joinLen = join->GetLength();
        joinPos = std::clamp(joinPos, 0, joinLen);
        const ov::HRESULT status =
            rec->SpliceText(doc, from, to - from, join->GetText() ? join->GetText() + joinPos : nullptr,
                            joinLen - joinPos);
        if (ov::Failed(status))
            return status;
        // The joined text now ends this line, so its line end comes along. When from is 0, an
        // active filter's hidden state is taken from the joined line too.
        rec->SetLineEnd(join->GetLineEnd());
        if (doc->IsFilterApplied() && doc->m_bFilterOff == 0 && from == 0)
            rec->m_byFlags = uint8_t((rec->m_byFlags & ~LINE_HIDDEN) | (join->m_byFlags & LINE_HIDDEN));
    } else if (from < to) {
        if (!(options & 1))
            doc->AdjustCellEnd(line, from, -(to - from));
        char16_t* p = rec->m_pText->Text();
        // The count includes the terminator: with n = 10 and [2,5) cut, 6 units move, 5 of text
        // and the NUL.
        CopyUnits(p + from, p + to, n + 1 - to, ReplaceTuningOf(doc).m_nParallelCopyUnits, true);
        rec->SetBlockLength(n - (to - from));
    }
    if (mark)
        rec->MarkEdited(doc);
    else
        rec->m_wFlags |= LineFlag::Held;
    return 1;
}

}  // namespace

ov::HRESULT CStrLine::DeleteStringNoRecalc(CDocCore* doc, int32_t from, int32_t to, int64_t line, bool* endChanged,
                                           uint32_t options, CStrLine* join, int32_t joinPos)
{
    return DeleteNoRecalc(this, doc, from, to, line, endChanged, options, join, joinPos, true);
}

// Makes the same change to text and line end, but sets only the Held flag instead of calling
// MarkEdited.
ov::HRESULT CStrLine::DeleteStringNoRecalcNoMark(CDocCore* doc, int32_t from, int32_t to, int64_t line,
                                                 bool* endChanged, uint32_t options, CStrLine* join, int32_t joinPos)
{
    return DeleteNoRecalc(this, doc, from, to, line, endChanged, options, join, joinPos, false);
}

// Removes count units at start and puts the source at the end of the line, not at start. With len
// 10, start 2, count 3 and n 4, the 5 tail units move to 2, the source lands at 7 and the new
// length is 11.
ov::HRESULT CStrLine::SpliceText(CDocCore* doc, int32_t start, int32_t count, const char16_t* source, int32_t n)
{
    const int64_t len = GetLength();
    const int64_t newLen = len - count + n;
    if (start < 0 || count < 0 || n < 0 || start + int64_t(count) > len || newLen >= ImpossibleUnits)
        ov::RaiseBadSize();
    if (newLen == len && count == 0)
        return 0;
    if (newLen == 0) {
        EnsureLineCapacity(this, doc, 0);
        return 0;
    }
    // The source may lie in this line's own block: it is read before the block moves.
    std::u16string copy;
    // Even in a block that stays put, the tail move below could overwrite such a source before it
    // is read.
    if (n > 0 && m_pText && source >= GetText() && source < GetText() + len)
        copy.assign(source, size_t(n)), source = copy.data();
    const int64_t parallelFrom = ReplaceTuningOf(doc).m_nParallelCopyUnits;
    char16_t* p = newLen > len ? EnsureLineCapacity(this, doc, newLen) : m_pText->Text();
    if (!p)
        return ov::E_OUTOFMEMORY;
    // The tail must close the gap first, because the source is then written at len - count, where
    // old tail units may still lie.
    if (start + count < len)
        CopyUnits(p + start, p + start + count, len - start - count, parallelFrom, true);
    CopyUnits(p + len - count, source, n, parallelFrom, false);
    p[newLen] = 0;
    SetBlockLength(int32_t(newLen));
    return 0;
}

// Adds to the counter without resetting it, so a caller can sum over lines. A wrapped line is laid
// out first, since its row count is read from that layout, and it counts as at least 1.
void CStrLine::AddViewLineCount(CDocCore* doc, uint64_t* counter)
{
    m_wFlags |= LineFlag::Held | LineFlag::Changed;
    if (!doc->IsSmall() && doc->m_byWrapMode != 0) {
        CalcRetPos(doc, 0, -1);
        *counter += uint64_t(std::max(GetLines2(doc), 1));
    } else {
        *counter += 1;
    }
}
