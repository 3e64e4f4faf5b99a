#pragma once
// Font metrics for view tests without a font: fixed pitch, and a proportional table of
// seeded whole widths with a cluster-width function for clusters of several units.

#include "core/document/layout/charset_info.h"
#include "core/runtime/host/core_globals.h"

#include <cstdint>
#include <random>

/// Every cell cellWidth device units (wide characters two cells), fixed pitch.
inline void SetFixedPitchMetrics(CCharsetInfo& info, double origin, double cellWidth, int32_t lineHeight)
{
    info.m_dOriginX = origin;
    info.m_dCellWidth = info.m_dColumnUnit = info.m_dAveCharWidth = cellWidth;
    info.m_nLineHeight = lineHeight;
    for (uint32_t c = 0; c < 65536; ++c)
        info.SetUnitWidth(char16_t(c), float((c < 161 ? 1 : g_abCharWidth[c]) * cellWidth));
    info.m_bProportional = 0;
    info.m_pfnMeasure = nullptr;
}

/// A cluster of n units (n >= 2): base plus a quarter of base for every unit after the first.
inline float MeasureTestCluster(void* context, const char16_t*, int32_t n)
{
    const double base = *static_cast<const double*>(context);
    return float(base + (n - 1) * (base / 4));
}

/// Proportional: each unit a seeded whole width between base / 2 and 3 base / 2, twice that
/// for wide characters; clusters of several units through MeasureTestCluster (context: the
/// base, which must outlive the metrics' use).
inline void SetProportionalMetrics(CCharsetInfo& info, uint32_t seed, double origin, const double& base,
                                   int32_t lineHeight)
{
    std::mt19937 rng(seed);
    const int low = int(base / 2), span = int(base) + 1;
    info.m_dOriginX = origin;
    info.m_dCellWidth = info.m_dColumnUnit = info.m_dAveCharWidth = base;
    info.m_nLineHeight = lineHeight;
    for (uint32_t c = 0; c < 65536; ++c) {
        const int cells = c < 161 ? 1 : g_abCharWidth[c];
        info.SetUnitWidth(char16_t(c), float(cells * (low + int(rng() % uint32_t(span)))));
    }
    info.m_bProportional = 1;
    info.m_pfnMeasure = &MeasureTestCluster;
    info.m_pMeasureContext = const_cast<double*>(&base);
}
