// Inserting the new lines an apply loop collected, in one pass from the bottom so that
// every existing line record moves at most once, and removing the line slots the joins
// marked, in one pass.

#include "core/document/replace/insert_lines.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

/// Stores one collected line in a cleared record. Mode 2 marks a new line after a line
/// that is not modified only as held in memory.
ov::HRESULT StoreCollectedLine(CDocCore* doc, CStrLine* rec, const CInsertLineInfo& info, uint64_t& counter,
                               bool normalMode, bool lineBeforeChanged)
{
    if (info.m_nLen <= 0 || !info.m_pText) {
        // An empty line takes the shared empty text, also in a document with a line file.
        rec->SetViewLine(counter++);
        rec->SetLineEnd(info.m_nKind);
        rec->m_pText = &EmptyStrStruct;
        rec->m_wFlags |= LineFlag::Held | LineFlag::Changed;
    } else {
        const ov::HRESULT status = rec->StoreText(doc, info.m_pText, info.m_nLen, &counter, info.m_nKind);
        if (ov::Failed(status))
            return status;
    }
    if (!normalMode && !lineBeforeChanged)
        rec->m_wFlags &= uint16_t(~LineFlag::Changed);
    rec->m_byFlags |= info.m_byMarks;
    return 0;
}

}  // namespace

ov::HRESULT InsertCollectedLines(CStrLineArray& lines, CDocCore* doc, std::vector<CInsertLineInfo>& infos,
                                 bool normalMode, std::vector<int64_t>* slots)
{
    const int64_t k = int64_t(infos.size());
    if (k == 0)
        return 0;
    const int64_t n = lines.m_nCount;
    if (!lines.EnsureCapacity(n, n + k))
        return ov::E_OUTOFMEMORY;
    const uint32_t recordBytes = lines.RecordBytes();
    // Where each placed line went in, for the document's loaded lines' list.
    // Without memory for the list of places, each placement renumbers at once.
    const bool own = &lines == &doc->m_aLines;
    std::vector<int64_t> placedAt;
    bool eachAtOnce = false;
    if (own) {
        try {
            placedAt.reserve(size_t(k));
        } catch (const std::bad_alloc&) {
            eachAtOnce = true;
        }
    }
    auto renumber = [&] {
        if (own && !eachAtOnce) {
            std::reverse(placedAt.begin(), placedAt.end());
            doc->ShiftLoadedForInserted(placedAt);
        }
    };
    int64_t a = k;  // new lines still to place
    int64_t b = n;  // the lowest old line already moved
    uint64_t counter = 0;
    for (const CInsertLineInfo& info : infos) {
        const int64_t at = std::clamp<int64_t>(info.m_nLine, 0, b);
        if (at != b)
            lines.MoveLineSlots(at + a, at, b - at);
        const int64_t slot = a + at - 1;
        auto* rec = reinterpret_cast<CStrLine*>(lines.RecordAt(slot));
        std::memset(rec, 0, recordBytes);
        const bool before = at > 0 && (reinterpret_cast<CStrLine*>(lines.RecordAt(at - 1))->m_wFlags & LineFlag::Changed);
        const ov::HRESULT status = StoreCollectedLine(doc, rec, info, counter, normalMode, before);
        if (ov::Failed(status)) {
            // The slots of this line and of the lines not placed go; the old lines moved
            // for them come back. A bookmark they took from their lines goes with them.
            for (size_t i = size_t(k - a); i < infos.size(); ++i)
                if ((infos[i].m_byMarks & LINE_BOOKMARK) && doc->m_nBookmarks.load(std::memory_order_relaxed) > 0)
                    doc->m_nBookmarks.fetch_sub(1, std::memory_order_relaxed);
            lines.DeleteRange(at, at + a);
            lines.UpdateEnd();
            renumber();
            return status;
        }
        if (own && eachAtOnce)
            doc->ShiftLoadedForInsert(at, 1);
        else if (own)
            placedAt.push_back(at);
        if (slots)
            slots->push_back(slot);
        --a;
        b = at;
    }
    lines.UpdateEnd();
    renumber();
    doc->InvalidateLayout();
    return 0;
}

void CDocCore::CompactLineArray()
{
    if (m_nFlaggedLines <= 0)
        return;
    if (CompactLineArray(0, -1) > 0)
        SetModifiedFlag(true);
}
