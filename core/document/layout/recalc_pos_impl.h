/*
 * Each slot runs the loop here over its first block of lines and then claims further blocks until
 * none is left. A line too short to reach the width loses its old wrap points without being
 * measured; the others go to CalcRetPosT with the kernel that fits their characters. Tab and class
 * findings are cached in flag bits of the text block, so later runs can skip the scans.
 */
#pragma once
// The body of the recalculation loop; included only by recalc_pos_dev.cpp and
// recalc_pos_column.cpp.

#include "core/document/layout/recalc_pos.h"
#include "core/document/layout/record_walk.h"
#include "core/document/layout/wrap_layout.h"
#include "core/runtime/kernels/kernel_table.h"

#include <vector>

namespace ov::recalc_detail {

/// Character class of a line (1 simple, 2 complex), scanned once and cached in its block.
inline uint8_t ClassifyLine(CDocCore* doc, CStrLine& r, uint8_t flags)
{
    // A cached class wins over all tests below. The caller stores the result, so a line passed as
    // simple without a scan is also cached as 1.
    if ((flags & 3) != 0)
        return flags & 3;
    // The text is scanned only if the document asks for checks, the line changed, or it lies
    // outside the source file while a temp file is used.
    const bool scan = doc->m_bCheckChars || (r.m_wFlags & LineFlag::Changed) || (doc->UsesTempFile() && !r.InSourceFile());
    if (doc->m_pMarkdown)
        return 2;
    if (!scan)
        return 1;
    const char16_t* text = r.m_pText->Text();
    return FindCombining(text, text + r.m_pText->m_nLen) ? 2 : 1;
}

}  // namespace ov::recalc_detail

template <bool TMeasured, class TWidth, bool TClassify>
void ThreadReCalcPosLoop(CDocCore* doc, CThreadReCalcData* data, CThreadReCalcUniqueData* slot, bool quote,
                         bool wordWrap, bool kinsoku, bool face)
{
    constexpr ERowKernel Simple = TMeasured ? ERowKernel::DevSimple : ERowKernel::ColumnFixed;
    constexpr ERowKernel Complex = TMeasured ? ERowKernel::DevCluster : ERowKernel::ColumnUnicode;
    TWidth width;
    if constexpr (std::is_same_v<TWidth, double>)
        width = data->dWrapWidth;
    else
        width = data->nWrapWidth;
    const int32_t shortAny = data->nShortAny, shortNoTab = data->nShortNoTab;
    CWrapOptions options;
    options.m_bWordWrap = wordWrap;
    options.m_bKinsoku = kinsoku;
    options.m_bFace = face;
    std::vector<int32_t> offsets;
    // The slot arrives with its first block already assigned, hence the do-while that claims only
    // afterwards.
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        WalkRecords<32>(doc->m_aLines, first, end, [&](CStrLine& r, int64_t line) {
            StrStruct* block = r.m_pText;
            const int32_t len = block ? block->m_nLen : 0;
            if (!block || len < shortAny) {
                // A line that became short may still hold wrap points from an earlier width.
                if (r.RetPosArray())
                    r.FreeRetPos(doc);
                return true;
            }
            uint8_t flags = block->m_byCharFlags;
            const uint8_t old = flags;
            // Bit 4 means no tab, bit 8 a tab, and neither means not yet scanned.
            if ((flags & 0x0C) == 0)
                flags |= wmemchr_fast(block->Text(), u'\t', (unsigned long)len) ? 8 : 4;
            if ((flags & 0x0C) == 4 && len < shortNoTab) {
                // Stored before the early return too, so the tab scan isn't repeated; the shared
                // empty block is never written.
                if (flags != old && block != &EmptyStrStruct)
                    block->m_byCharFlags = flags;
                if (r.RetPosArray())
                    r.FreeRetPos(doc);
                return true;
            }
            bool complex = false;
            if constexpr (TClassify) {
                const uint8_t cls = ov::recalc_detail::ClassifyLine(doc, r, flags);
                // Replaces the class and keeps the tab bits: 4 with class 2 becomes 6.
                flags = uint8_t((flags & ~3) | cls);
                complex = cls == 2;
            }
            if (flags != old && block != &EmptyStrStruct)
                block->m_byCharFlags = flags;
            if (complex)
                CalcRetPosT<TWidth, Complex>(&r, doc, 0, line, offsets, quote, width, options);
            else
                CalcRetPosT<TWidth, Simple>(&r, doc, 0, line, offsets, quote, width, options);
            return true;
        });
    } while (ClaimNextBlock(*data, first, end));
}
