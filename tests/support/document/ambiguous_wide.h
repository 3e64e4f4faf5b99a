#pragma once
// Ambiguous characters measured two columns wide for a test's scope: the setting and the
// width table it fills, both put back however the scope ends.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

/// Ambiguous characters count two columns while it lives (the setting's table); the table
/// and the setting are put back after.
struct CAmbiguousWide {
    CAmbiguousWide() : m_saved(std::begin(g_abCharWidth), std::end(g_abCharWidth)), m_bSaved(g_bBasicAmbiguousWide)
    {
        g_bBasicAmbiguousWide = true;
        ov::UnicodeCharacterWidthTable(g_abCharWidth, std::size(g_abCharWidth), true);
    }
    ~CAmbiguousWide()
    {
        std::copy(m_saved.begin(), m_saved.end(), std::begin(g_abCharWidth));
        g_bBasicAmbiguousWide = m_bSaved;
    }
    CAmbiguousWide(const CAmbiguousWide&) = delete;
    CAmbiguousWide& operator=(const CAmbiguousWide&) = delete;
    std::vector<uint8_t> m_saved;
    bool m_bSaved;
};
