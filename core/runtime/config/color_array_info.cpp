/*
 * Keeps one 32-bit colour cell per position of the range m_nFrom to m_nTo, and overlays items on
 * it. The lowest three bytes of a cell hold item numbers for text colour, background and
 * attribute. InsertColorPos clips a range to the cells, lets ChangeOf work out which bytes an item
 * alters, and applies that as one mask over the run; font bits go into the parallel m_abFont.
 */
#include "core/runtime/config/color_array_info.h"

#include "core/runtime/config/color_info.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

// Runs go through the kernel table; before the core start has filled it
// (tools, early tests) the same work is done by plain loops.
void FillCells(uint32_t* cells, size_t count, uint32_t value)
{
    if (FillSc)
        FillSc(cells, count, value);
    else
        std::fill_n(cells, count, value);
}

// setBits has to lie outside keepMask, because OR cannot clear a bit that was kept.
void BlendCells(uint32_t* cells, size_t count, uint32_t keepMask, uint32_t setBits)
{
    if (BlendSc) {
        BlendSc(cells, count, keepMask, setBits);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        cells[i] = (cells[i] & keepMask) | setBits;
}

void OrFontBytes(uint8_t* bytes, size_t count, uint8_t bits)
{
    if (OrFont) {
        OrFont(bytes, count, bits);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        bytes[i] |= bits;
}

uint8_t FontBitsOfAttr(int32_t attr)
{
    return attr == 2 ? 0x10 : attr == 3 ? 0x20 : static_cast<uint8_t>(attr);
}

struct CCellChange {
    uint32_t mask = 0;   // bits that change
    uint32_t value = 0;  // their new value
    // Values are ORed in, so a byte may be set only once per change.
    void Set(int byte, uint8_t item)
    {
        mask |= 0xFFu << (8 * byte);
        value |= uint32_t(item) << (8 * byte);
    }
};

// An inherited colour leaves its byte alone, so the item below shows through. Item 5 with a text
// colour, inherited background and attr 0, without replace, gives mask 0xFF and value 5.
CCellChange ChangeOf(const CColorInfo& colors, uint8_t item, bool replace, bool backgroundOnly, int32_t attr)
{
    CCellChange change;
    const bool keepText = colors.m_adwTextColor[item] == ColorInherit;
    const bool keepBack = colors.m_adwBackColor[item] == ColorInherit;
    if (!backgroundOnly && !keepText)
        change.Set(0, item);
    if ((backgroundOnly && replace) || !keepBack)
        change.Set(1, item);
    if (attr != 0 || replace)
        change.Set(2, item);
    if (replace)
        change.Set(3, 0);
    return change;
}

} // namespace

void CColorArrayInfo::InsertColorPos(int from, int to, uint8_t item, bool replace, bool backgroundOnly)
{
    if (!m_pDoc || !m_pColorInfo || item >= m_pColorInfo->m_anAttr.size() ||
        item >= m_pColorInfo->m_adwTextColor.size() || item >= m_pColorInfo->m_adwBackColor.size())
        return;
    // Positions become cell indexes here: with m_nFrom 100 and m_nTo 200, the range 95 to 110
    // covers cells 0 to 9.
    const int covered = m_nTo - m_nFrom;
    const int start = std::max(from - m_nFrom, 0);
    const int end = std::min({std::max(to - m_nFrom, 0), covered, static_cast<int>(m_adwColor.size())});
    if (end <= start)
        return;
    uint32_t* cells = m_adwColor.data() + start;
    const size_t n = static_cast<size_t>(end - start);
    if (replace && !backgroundOnly) {
        // The product copies the item into the three low bytes and clears the top one: item 5
        // gives 0x00050505.
        FillCells(cells, n, item * 0x010101u);
        return;
    }
    const int32_t attr = m_pColorInfo->m_anAttr[item];
    const CCellChange change = ChangeOf(*m_pColorInfo, item, replace, backgroundOnly, attr);
    if (change.mask == 0xFFFFFFFFu)
        FillCells(cells, n, change.value);
    else if (change.mask != 0)
        BlendCells(cells, n, ~change.mask, change.value);
    // Font bits are only added, so those of earlier items remain. m_abFont may be shorter than the
    // cells, hence its own limit.
    if (attr != 0) {
        const size_t fontEnd = std::min(static_cast<size_t>(end), m_abFont.size());
        if (fontEnd > static_cast<size_t>(start))
            OrFontBytes(m_abFont.data() + start, fontEnd - start, FontBitsOfAttr(attr));
    }
}

// In Markdown a backslash at pos moves the mark to the character after it. line is indexed by pos
// itself, so it must be readable there.
void CColorArrayInfo::InsertBold(int pos, const char16_t* line)
{
    if (line && m_bMarkdown && pos >= 0 && line[pos] == u'\\')
        ++pos;
    InsertColorPos(pos, pos + 1, BracesItem, false, false);
}

uint32_t CColorArrayInfo::GetPosColor(int pos) const
{
    if (!m_pDoc)
        return 0;
    // A position before m_nFrom reads the first cell, while one past the end gives 0.
    const int index = std::max(pos - m_nFrom, 0);
    if (index >= m_nTo - m_nFrom || static_cast<size_t>(index) >= m_adwColor.size())
        return 0;
    return m_adwColor[static_cast<size_t>(index)];
}

// Takes a cell index, not a position relative to m_nFrom as its neighbours do. Cells holding item
// 1 in any of the three item bytes are left alone, and a second call does not undo the first.
void CColorArrayInfo::InvertColorPos(int index)
{
    if (!m_pDoc || index < 0 || static_cast<size_t>(index) >= m_adwColor.size())
        return;
    uint32_t& cell = m_adwColor[static_cast<size_t>(index)];
    if ((cell & 0xFF) == 1 || ((cell >> 8) & 0xFF) == 1 || ((cell >> 16) & 0xFF) == 1)
        return;
    cell |= InvertedFlag;
}
