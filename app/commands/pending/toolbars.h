#pragma once
// Stand-ins for the toolbars' members that window layouts use: until the toolbar area lands
// no band is shown, its arrangement is an empty list and option changes are ignored
// (toolbars.cpp; the owners of the bands, options and arrangement replace them and delete
// both files).

#include <cstdint>
#include <string>

/// Whether toolbar band 0 to 4 is shown; false here.
bool OVToolbarBandShown(int band);
/// Shows or hides a band; ignored here.
void OVSetToolbarBandShown(int band, bool shown);
/// The default title of a band (band 1: "Sort").
std::string OVToolbarBandDefaultTitle(int band);
/// The toolbar area's arrangement as a JSON array; "[]" here.
std::string OVToolbarLayout();
/// Applies an arrangement (a JSON array); ignored here.
void OVSetToolbarLayout(const std::string& arrangement);
/// The option bits (bit 0 titles shown, bit 1 locked); 0 here.
uint32_t OVToolbarOptions();
/// Stores the option bits; ignored here.
void OVSetToolbarOptions(uint32_t options);
