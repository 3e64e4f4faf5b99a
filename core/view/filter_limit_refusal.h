#pragma once
// The refusal of an edit that would add or remove lines while the filter limit keeps the
// lines as they are.

#include "core/document/replace/filter_line_change.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/view_core_hooks.h"

namespace ov {

/// True when the filter limit refuses an edit that adds or removes lines: the notice comes
/// first while it is on ("host.promptFilterLimit"); without it the refusal is told in words.
inline bool FilterLimitPromptRefuses(IViewCoreHooks& hooks)
{
    const bool notice = g_HostSettings.m_bPromptFilterLimit;
    if (!hooks.IsFilterLimitPrompt())
        return false;
    if (!notice)
        hooks.ReportError(E_FILTER_LIMITS_LINES);
    return true;
}

/// True when the filter limit ("host.filterLimit") holds, the edit then refused: the notice
/// the line commands show comes first while it is on; without it the refusal is told in
/// words.
inline bool RefusedByFilterLimit(IViewCoreHooks& hooks)
{
    if (!hooks.IsFilterEditLimited())
        return false;
    FilterLimitPromptRefuses(hooks);
    return true;
}

}  // namespace ov
