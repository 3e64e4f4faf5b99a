// The colour triple table: per colour slot, the keep mask, value and style bits that colour
// a run with one fill or blend, equal to the plain form of a colour insertion of that slot.

#include "core/document/doc_core.h"

#include "core/document/colour/colour_state.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/kernels/kernel_table.h"

#include <algorithm>

namespace {

// Turns the configured colours into one keep/value/style triple per slot, then uses a slot's
// triple to recolour a run of a colour array. BuildScTripleTable must run first and again when the
// configuration's colours change, as ApplyScTriple reads only the stored table. An inherited part
// stays out of the write mask: slot 5 with only a text colour keeps 0xFFFFFF00 and has value 5.
ov::CScTriple TripleOf(uint32_t slot, uint32_t text, uint32_t back, int32_t attr)
{
    uint32_t writeMask = 0xFFFFFFu;
    uint32_t value = 0;
    if (text == ColorInherit)
        writeMask &= ~0xFFu;
    else
        value |= slot;
    if (back == ColorInherit)
        writeMask &= ~0xFF00u;
    else
        value |= slot << 8;
    if (attr == 0)
        writeMask &= ~0xFF0000u;
    else
        value |= slot << 16;
    ov::CScTriple triple;
    triple.m_nKeep = ~writeMask;  // the flags byte is always kept
    triple.m_nValue = value;
    triple.m_byStyle = attr == 2 ? 0x10 : attr == 3 ? 0x20 : uint8_t(attr);
    return triple;
}

}  // namespace

void CDocCore::BuildScTripleTable()
{
    // Emptied before the early returns, so without a configuration or colours every slot fails the
    // size test in ApplyScTriple and nothing is painted.
    ov::CColourState& state = ColourState();
    state.m_aTriples.clear();
    state.m_bTriplesBuilt = false;
    state.m_nTripleSlots = 0;
    if (!m_pConfig)
        return;
    const CColorInfo& colors = m_pConfig->m_ColorInfo;
    const size_t count = colors.m_anAttr.size();
    if (count == 0)
        return;
    state.m_aTriples.resize(count);
    for (size_t c = 0; c < count; ++c) {
        // A colour list shorter than the attribute list counts as inherited for the slots it
        // lacks.
        const uint32_t text = c < colors.m_adwTextColor.size() ? colors.m_adwTextColor[c] : ColorInherit;
        const uint32_t back = c < colors.m_adwBackColor.size() ? colors.m_adwBackColor[c] : ColorInherit;
        state.m_aTriples[c] = TripleOf(uint32_t(c & 0xFF), text, back, colors.m_anAttr[c]);
    }
    state.m_bTriplesBuilt = true;
    state.m_nTripleSlots = count;
}

void CDocCore::ApplyScTriple(CColorArrayInfo* info, int32_t from, int32_t to, uint8_t slot)
{
    if (!info || !info->m_pDoc || !info->m_pColorInfo)
        return;
    const ov::CColourState& state = ColourState();
    if (slot >= state.m_aTriples.size())
        return;
    const ov::CScTriple& t = state.m_aTriples[slot];
    if (t.m_nKeep == 0xFFFFFFFFu && t.m_byStyle == 0)
        return;
    const int32_t covered = info->m_nTo - info->m_nFrom;
    // Positions become offsets into info, clipped to its range and array: with info at 100 to 150,
    // a run of 90 to 120 gives 0 to 20.
    const int32_t start = std::max(from - info->m_nFrom, 0);
    const int32_t end = std::min({std::max(to - info->m_nFrom, 0), covered, int32_t(info->m_adwColor.size())});
    if (end <= start)
        return;
    unsigned* words = reinterpret_cast<unsigned*>(info->m_adwColor.data() + start);
    const unsigned long n = static_cast<unsigned long>(end - start);
    if (t.m_nKeep == 0)
        FillSc(words, n, t.m_nValue);
    else if (t.m_nKeep != 0xFFFFFFFFu)
        BlendSc(words, n, t.m_nKeep, t.m_nValue);
    if (t.m_byStyle) {
        // The style array has its own length, so it is clipped separately from the colour words.
        const int32_t styleEnd = std::min(end, int32_t(info->m_abFont.size()));
        if (styleEnd > start)
            OrFont(info->m_abFont.data() + start, static_cast<unsigned long>(styleEnd - start), t.m_byStyle);
    }
}
