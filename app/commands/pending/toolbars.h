#pragma once
// Stand-ins for the toolbar area's arrangement that window layouts use: until the toolbar
// area lands its arrangement is an empty list (toolbars.cpp; the toolbar area's owner
// replaces them and deletes both files).

#include <string>

/// The toolbar area's arrangement as a JSON array; "[]" here.
std::string OVToolbarLayout();
/// Applies an arrangement (a JSON array); ignored here.
void OVSetToolbarLayout(const std::string& arrangement);
