#pragma once
// How far a join of lines reaches, known without allocating anything: a join that reaches
// no line after its first has no line break to take out and changes nothing.

#include "core/runtime/host/host_settings.h"

#include <cstdint>

namespace ov {

/// The last line a join from line startY to endX at line endY reaches: a range ending at the
/// start of a later line stops on the line before it when the settings say so.
inline int64_t LastJoinedLine(int64_t startY, int64_t endX, int64_t endY)
{
    const bool lowered = endX == 0 && g_HostSettings.m_bIgnoreLastCharSJ && endY > startY;
    return lowered ? endY - 1 : endY;
}

/// The join from line startY to endX at line endY has no line break to take out.
inline bool JoinsNoLine(int64_t startY, int64_t endX, int64_t endY)
{
    return startY >= LastJoinedLine(startY, endX, endY);
}

}  // namespace ov
