/*
 * Cuts the text from cursor to end at its line breaks and fills one existing line record of the
 * range per piece. Each pass finds a break, sets the record's line end, puts the text where Store
 * says and only then moves cursor on. What follows the last break is not stored: cursor is left at
 * its start for the caller. On failure cursor marks the first piece not stored, and the records
 * before it stay filled.
 */
#pragma once
// The split kernel; included only by the units that compile its instances.

#include "core/document/edit/kept_breaks.h"
#include "core/document/edit/split_lines.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/lines/progress_counter.h"

#include <algorithm>
#include <cstring>
#include <optional>

template <int Store, bool LfOnly, int Kind, bool Progress>
ov::HRESULT CDocCore::SplitToLinesT(int64_t first, int64_t last, const char16_t*& cursor, const char16_t* end,
                                    const std::u16string& prefix, uint64_t startOffset,
                                    const CKeptBreaks* kept)
{
    // Records the range really holds; a text with more pieces fails before writing past it.
    int64_t left = first >= 0 ? std::min<int64_t>(last, m_aLines.m_nCount) - first : 0;
    CStrLineArray::CIterator it;
    // With an empty or invalid range the iterator is never set up. A text without a break still
    // succeeds then; one with a break fails at the left == 0 test.
    if (left > 0)
        it.Init(m_aLines, first, last, 1, first, true);
    else
        left = 0;

    std::optional<ov::CProgressCounter> counter;
    if constexpr (Progress) {
        if (m_pEditProgress)
            counter.emplace(*m_pEditProgress);
    }
    std::u16string joined;
    if constexpr (Store == SplitArenaStore)
        joined = prefix;
    uint64_t offset = startOffset;
    const char16_t* p = cursor;
    CLineBreakWalk walk(kept);
    for (;;) {
        const int64_t rest = end - p;
        if (rest <= 0)
            break;
        const int64_t window = std::min<int64_t>(rest, SplitMaxLineUnits);
        const char16_t* found = walk.Next(p, p + window, LfOnly);
        int64_t piece;
        int64_t skip;
        uint8_t kind;
        // A run without a break is cut with skip 0, so no unit is lost. If exactly
        // SplitMaxLineUnits units stand before an LF, they become a line with LineEndNone, and the
        // next pass yields an empty piece ended by that LF.
        if (!found || found >= p + window) {
            if (rest <= SplitMaxLineUnits)
                break;  // the rest belongs to the last new line, which the caller fills
            piece = SplitMaxLineUnits;
            skip = 0;
            kind = LineEndNone;
        } else {
            piece = found - p;
            if (LfOnly || *found == u'\n') {
                skip = 1;
                kind = LineEndLf;
            } else if (found + 1 < end && found[1] == u'\n' && !walk.Kept(found + 1)) {
                // Tested against end, not the window, so a CR in the window's last place still
                // pairs with its LF. "ab\r\ncd" gives piece 2 and skip 2. If the walk reports the
                // LF as kept, the CR ends the line alone and the next piece starts with the LF.
                skip = 2;
                kind = LineEndCrLf;
            } else {
                skip = 1;
                kind = LineEndCr;
            }
            // Only the stored kind is replaced; skip still follows the break really found, and a
            // line cut for its length keeps LineEndNone.
            if constexpr (Kind >= 0)
                kind = uint8_t(Kind);
        }
        if (left == 0) {
            cursor = p;
            return ov::E_FAIL;
        }
        auto* rec = reinterpret_cast<CStrLine*>(it.m_pCur);
        rec->SetLineEnd(kind);

        if constexpr (Store == SplitTempStore) {
            CStrLineFile& file = m_TempLineFile;
            const uint64_t at = file.m_nEnd;
            const uint64_t prefixBytes = uint64_t(prefix.size()) * 2;
            const uint64_t pieceBytes = uint64_t(piece) * 2;
            // The second write goes to m_nEnd as the first one left it, so prefix and piece form
            // one run starting at the old end, as the single position and byte count below
            // require.
            if ((prefixBytes && !file.Write(at, prefix.data(), uint32_t(prefixBytes))) ||
                (pieceBytes && !file.Write(file.m_nEnd, p, uint32_t(pieceBytes)))) {
                cursor = p;
                return ov::E_ABORT;
            }
            rec->SetStoredPos(at);
            rec->m_cbStored = uint32_t(prefixBytes + pieceBytes);
            rec->m_wFlags |= LineFlag::Changed;
        } else if constexpr (Store == SplitTempPosStore) {
            rec->SetStoredPos(offset);
            rec->m_cbStored = uint32_t(piece * 2);
            rec->m_wFlags |= LineFlag::Changed;
            // The line end is counted too because it lies in the file: from offset 100, "ab\r\n"
            // is recorded as 4 bytes at 100 and the next line starts at 108.
            offset += uint64_t(piece + skip) * 2;
        } else {
            const char16_t* text = p;
            int64_t n = piece;
            if constexpr (Store == SplitArenaStore) {
                // Cuts back to the prefix and reuses the buffer for the next piece.
                joined.resize(prefix.size());
                joined.append(p, size_t(piece));
                text = joined.data();
                n = int64_t(joined.size());
            }
            if (n > 0) {
                StrStruct* block = AllocText(n);
                if (!block) {
                    cursor = p;
                    return ov::E_OUTOFMEMORY;
                }
                block->m_nLen = int32_t(n);
                block->m_byCharFlags = 0;
                std::memcpy(block->Text(), text, size_t(n) * 2);
                block->Text()[n] = 0;
                rec->m_pText = block;
                rec->m_wFlags &= uint16_t(~LineFlag::LayoutMark);
            } else {
                rec->m_pText = &EmptyStrStruct;
                rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
            }
            rec->m_wFlags |= LineFlag::Held | LineFlag::Changed;
        }

        p += piece + skip;
        cursor = p;
        // Stepping only while records remain keeps the iterator inside the range.
        if (--left > 0)
            it.Next();
        if constexpr (Progress) {
            // A split always runs to the end: the answer of the report is not looked at.
            if (counter)
                counter->Step(0, 0);
        }
    }
    cursor = p;
    return ov::S_OK;
}

#define OV_SPLIT_DEFINE(Store, Lf, Kind, Progress)                                                           \
    template ov::HRESULT CDocCore::SplitToLinesT<Store, Lf, Kind, Progress>(                                \
        int64_t, int64_t, const char16_t*&, const char16_t*, const std::u16string&, uint64_t, const CKeptBreaks*);
