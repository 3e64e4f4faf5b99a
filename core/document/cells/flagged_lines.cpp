// Compaction of the lines flagged for deletion, with or without a multi-selection to keep
// on the surviving lines, the removal of marked or empty line records over a range, and the
// flagging of a range of lines for later deletion.

#include "core/document/doc_core.h"
#include "core/document/line_pins.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/lines/sel.h"

namespace {

constexpr uint64_t WrapAddressMask = 0xFFFFFFFFFFFFull;

// Drops what a deleted full record owns: its wrap positions and its text pointer (the
// comment state and layout flags in the top 16 bits of the wrap word stay).
void ReleaseDeletedRecord(CDocCore* doc, CStrLine* rec)
{
    if (rec->RetPosArray())
        rec->FreeRetPos(doc);
    rec->m_qwWrap &= ~WrapAddressMask;
    if (rec->m_pText != &EmptyStrStruct)
        rec->m_pText = nullptr;
    rec->m_wFlags &= uint16_t(~LineFlag::Held);
}

// The walk shared by both compactions: surviving lines gather in a pending run that is
// moved down in one block when the next flagged line is met.
template <bool TSmall, bool TBookmarks>
class CCompaction {
public:
    CCompaction(CDocCore* doc, int64_t first) : m_pDoc(doc), m_nRunStart(first), m_nRunDest(first), m_renumber(*doc)
    {
    }

    void Delete(int64_t y) { Delete(y, m_pDoc->RecordAt(y)); }

    /// rec is the record of line y; records from y on have not moved yet.
    void Delete(int64_t y, CStrLine* rec)
    {
        if constexpr (TBookmarks) {
            if (rec->m_byFlags & LINE_BOOKMARK)
                m_pDoc->m_nBookmarks.fetch_sub(1, std::memory_order_relaxed);
        }
        if constexpr (!TSmall)
            ReleaseDeletedRecord(m_pDoc, rec);
        Move(y);
        m_renumber.Remove(y);
        ++m_nDeleted;
        m_nRunStart = y + 1;
        m_nRunDest = y + 1 - m_nDeleted;
    }

    /// Moves the last run and every line after it; sets the new line count.
    int64_t Finish()
    {
        const int64_t total = m_pDoc->GetLineCount();
        if (m_nDeleted == 0)
            return 0;
        m_renumber.Finish();
        Move(total);
        m_pDoc->m_aLines.SetCount(total - m_nDeleted);
        return m_nDeleted;
    }

    int64_t Deleted() const { return m_nDeleted; }

private:
    void Move(int64_t runEnd)
    {
        if (runEnd <= m_nRunStart || m_nRunDest == m_nRunStart)
            return;
        const int64_t n = runEnd - m_nRunStart;
        if (!MoveShortRun(n))
            m_pDoc->m_aLines.MoveLineSlots(m_nRunDest, m_nRunStart, n);
    }

    /// A short run inside one chunk at both ends (the run lies before the line being walked,
    /// so it is in the array) moves with one memmove, without the checked piece cutting of
    /// MoveLineSlots; false for any other run.
    bool MoveShortRun(int64_t n)
    {
        constexpr int64_t Size = TSmall ? SmallRecordBytes : FullRecordBytes;
        CStrLineArray& lines = m_pDoc->m_aLines;
        if (n > ShortRunRecords)
            return false;
        const int64_t per = lines.m_nLinesPerChunk;
        char* src = nullptr;
        char* dst = nullptr;
        if (per == 0) {
            src = lines.m_apChunks[0] + m_nRunStart * Size;
            dst = lines.m_apChunks[0] + m_nRunDest * Size;
        } else {
            const int64_t s = m_nRunStart % per, d = m_nRunDest % per;
            if (s + n > per || d + n > per)
                return false;
            src = lines.m_apChunks[size_t(m_nRunStart / per)] + s * Size;
            dst = lines.m_apChunks[size_t(m_nRunDest / per)] + d * Size;
        }
        if (lines.m_pOrderIntact)
            lines.m_pOrderIntact->store(0, std::memory_order_relaxed);
        std::memmove(dst, src, size_t(n * Size));
        return true;
    }

    /// Runs up to this long skip MoveLineSlots (longer ones may use the parallel move).
    static constexpr int64_t ShortRunRecords = 4096;

    CDocCore* m_pDoc;
    int64_t m_nRunStart;
    int64_t m_nRunDest;
    int64_t m_nDeleted = 0;
    /// The loaded lines' list and the pins follow the records.
    CRemovedLines m_renumber;
};

/// Marked for deletion (the find mark doubles as the deletion mark).
struct CMarkedRecord {
    bool operator()(const CStrLine* rec) const { return (rec->m_byFlags & LINE_FIND_MARK) != 0; }
};

/// A line of no text: the block's length in memory, the stored bytes otherwise.
struct CEmptyRecord {
    bool operator()(const CStrLine* rec) const { return CDocCore::IsEmptyRecord(rec); }
};

/// One pass over [first, end) with the chunk cursor, removing the records TPick picks.
template <bool TSmall, bool TBookmarks, class TPick>
int64_t RemovePicked(CDocCore* doc, int64_t first, int64_t end)
{
    CCompaction<TSmall, TBookmarks> walk(doc, first);
    CStrLineArray::CIterator it;
    it.Init(doc->m_aLines, first, end, 1, first, true);
    const TPick pick;
    for (int64_t y = first; y < end; ++y, it.Next()) {
        CStrLine* rec = reinterpret_cast<CStrLine*>(it.m_pCur);
        if (pick(rec))
            walk.Delete(y, rec);
    }
    return walk.Finish();
}

/// The four forms: record kind by bookmarks present.
template <class TPick>
int64_t RemovePickedRecords(CDocCore* doc, int64_t first, int64_t end)
{
    end = std::min(end, doc->GetLineCount());
    first = std::max<int64_t>(first, 0);
    if (first >= end)
        return 0;
    const bool marks = doc->m_nBookmarks.load(std::memory_order_relaxed) > 0;
    if (doc->IsSmall())
        return marks ? RemovePicked<true, true, TPick>(doc, first, end)
                     : RemovePicked<true, false, TPick>(doc, first, end);
    return marks ? RemovePicked<false, true, TPick>(doc, first, end)
                 : RemovePicked<false, false, TPick>(doc, first, end);
}

}  // namespace

int64_t CDocCore::CompactLineArray(int64_t first, int64_t last)
{
    if (m_nFlaggedLines == 0)
        return 0;
    const int64_t end = last == -1 ? GetLineCount() : last + 1;
    const int64_t removed = RemovePickedRecords<CMarkedRecord>(this, first, end);
    m_nFlaggedLines = 0;
    return removed;
}

int64_t CDocCore::RemoveEmptyLineSlots(int64_t first, int64_t end)
{
    return RemovePickedRecords<CEmptyRecord>(this, first, end == -1 ? GetLineCount() : end);
}

template <bool TSmall, bool TBookmarks, bool TSels>
int64_t CDocCore::DeleteLinesBoolArrayT(int64_t first, int64_t end, const uint8_t* flags, std::vector<CSel>* sels)
{
    CCompaction<TSmall, TBookmarks> walk(this, first);
    if constexpr (!TSels) {
        (void)sels;
        for (int64_t y = first; y < end; ++y)
            if (flags[y - first])
                walk.Delete(y);
        return walk.Finish();
    } else {
        (void)end;
        // Bottom-first selections: walk them from the top of the document down.
        int64_t line = -1, shift = 0;
        bool gone = false;
        for (size_t i = sels->size(); i-- > 0;) {
            CSel& s = (*sels)[i];
            if (s.m_nStartLine != line) {
                line = s.m_nStartLine;
                shift = walk.Deleted();
                gone = line >= first && flags[line - first] != 0;
                if (gone)
                    walk.Delete(line);
            }
            if (gone) {
                s.m_nStartLine = s.m_nEndLine = s.m_nCaretLine = -1;
            } else {
                s.m_nStartLine -= shift;
                s.m_nEndLine -= shift;
                s.m_nCaretLine -= shift;
            }
        }
        return walk.Finish();
    }
}

template int64_t CDocCore::DeleteLinesBoolArrayT<true, true, true>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);
template int64_t CDocCore::DeleteLinesBoolArrayT<true, true, false>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);
template int64_t CDocCore::DeleteLinesBoolArrayT<true, false, true>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);
template int64_t CDocCore::DeleteLinesBoolArrayT<true, false, false>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);
template int64_t CDocCore::DeleteLinesBoolArrayT<false, true, true>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);
template int64_t CDocCore::DeleteLinesBoolArrayT<false, true, false>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);
template int64_t CDocCore::DeleteLinesBoolArrayT<false, false, true>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);
template int64_t CDocCore::DeleteLinesBoolArrayT<false, false, false>(int64_t, int64_t, const uint8_t*, std::vector<CSel>*);

int64_t CDocCore::DeleteLinesBoolArray(int64_t first, int64_t end, const uint8_t* flags, std::vector<CSel>* sels)
{
    if (!flags || first < 0)
        return 0;
    end = std::min(end, GetLineCount());
    const bool marks = m_nBookmarks.load(std::memory_order_relaxed) > 0;
    int64_t removed = 0;
    if (IsSmall()) {
        if (marks)
            removed = sels ? DeleteLinesBoolArrayT<true, true, true>(first, end, flags, sels)
                           : DeleteLinesBoolArrayT<true, true, false>(first, end, flags, sels);
        else
            removed = sels ? DeleteLinesBoolArrayT<true, false, true>(first, end, flags, sels)
                           : DeleteLinesBoolArrayT<true, false, false>(first, end, flags, sels);
    } else if (marks) {
        removed = sels ? DeleteLinesBoolArrayT<false, true, true>(first, end, flags, sels)
                       : DeleteLinesBoolArrayT<false, true, false>(first, end, flags, sels);
    } else {
        removed = sels ? DeleteLinesBoolArrayT<false, false, true>(first, end, flags, sels)
                       : DeleteLinesBoolArrayT<false, false, false>(first, end, flags, sels);
    }
    if (removed > 0)
        SetModifiedFlag(true);
    return removed;
}

void CDocCore::FlagToDeleteLines(int64_t first, int64_t end)
{
    end = std::min(end, GetLineCount());
    if (first < 0 || first >= end)
        return;
    if (UsesTempFile())
        ReleasePendingLines();
    for (int64_t y = end - 1; y >= first; --y) {
        CStrLine* rec = RecordAt(y);
        if (IsSmall()) {
            if (rec->m_pText != &EmptyStrStruct)
                rec->m_pText = nullptr;
            rec->m_wFlags &= uint16_t(~LineFlag::Held);
        } else {
            if (rec->RetPosArray())
                rec->FreeRetPos(this);
            rec->m_qwWrap &= ~WrapAddressMask;
        }
        rec->m_byFlags |= LINE_FIND_MARK;
    }
    m_nFlaggedLines += end - first;
}
