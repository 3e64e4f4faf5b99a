#pragma once
// The one arrangement of the toolbar area that every document window shares (no toolkit):
// one entry per band with its row break and preferred width, stored under "OVToolbarLayout"
// and read back normalised (every known band once, in the stored order, then the missing ones).

#include "app/commands/toolbar/toolbar_store.h"

#include <string>
#include <vector>

/// One band of the arrangement.
struct COVToolbarLayoutEntry {
    OVToolbarBand band = 0;
    bool brk = true;  ///< "break": the band begins a new row
    double cx = 0;    ///< "cx": the preferred width in points; 0 the natural width
    bool operator==(const COVToolbarLayoutEntry&) const = default;
};
using COVToolbarLayout = std::vector<COVToolbarLayoutEntry>;

/// The widest preferred width read; a stored "cx" that is not finite, negative or above it
/// counts as 0 (the natural width).
inline constexpr double OVToolbarMaxBandWidth = 10000;
/// A stored "cx" as the layout reads it.
double OVToolbarLayoutWidth(double stored);

/// The stored arrangement normalised: elements that are not objects, have no numeric "band",
/// name a band outside OVToolbarFreshLayoutBands or repeat one are skipped; then every known
/// band not taken, in the known order, beginning a row of its own at its natural width.
COVToolbarLayout OVToolbarLayout();
/// The same over an arrangement given as JSON text (anything but an array reads as empty).
COVToolbarLayout OVToolbarLayoutOf(const std::string& json);
/// The arrangement as JSON text ("[{"band":0,"break":true,"cx":0}, …]").
std::string OVToolbarLayoutJson(const COVToolbarLayout& layout);
/// The stored arrangement as JSON text (window layouts keep it), normalised.
std::string OVToolbarLayoutText();
/// Stores an arrangement and rebuilds every toolbar area (each lays out again); false when
/// the store refused it (while the core starts): nothing is rebuilt then.
bool OVSetToolbarLayout(const COVToolbarLayout& layout);
/// The same from JSON text (window layouts restore it); text that is not an array stores an
/// empty arrangement, which reads as the default one.
void OVSetToolbarLayoutText(const std::string& json);
