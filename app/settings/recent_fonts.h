#pragma once
// Recent fonts and font names: the fonts the user used lately, newest first, in the user
// defaults ("OVRecentFonts", at most "MaxRecentFont"), so font menus can offer them again; a
// font made from a stored face and size; and a font's short readable name with its size.
//
// A font is a face, a Pango font description without its size ("DejaVu Sans Mono Bold"), and
// a size in logical pixels, the unit the stored lists use; Pango draws it at size × 0.75
// points. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;

struct COVFont {
    std::string face;
    double size = 0;
    bool operator==(const COVFont&) const = default;
};

/// Pango points per stored size unit (one logical pixel).
inline constexpr double OVFontPointsPerUnit = 0.75;
/// The largest font size a stored font takes, in logical pixels (a glyph of it is a surface of
/// about four megabytes; a larger size read from a file is left out).
inline constexpr double OVMaxFontSize = 1000;
/// The face that stands for the monospaced system font.
inline constexpr const char* OVMonospaceFace = "Monospace";

/// The font of face and size, or nullopt when the face's family names no installed font (a
/// generic family such as "Monospace" always resolves); a face beginning with
/// ".AppleSystemUIFontMonospaced" that names none gives the monospaced system font, regular,
/// at that size. nullopt for a size of 0 or less or above OVMaxFontSize.
std::optional<COVFont> OVFontNamed(const std::string& face, double size);
/// The stored fonts that can be made, newest first (entries of another kind, with a size of 0
/// or less or above OVMaxFontSize, or whose face names no font are left out but stay stored).
std::vector<COVFont> OVRecentFonts();
/// Puts font first in the list (dropping its older copy, keeping at most "MaxRecentFont";
/// below 1 removes the list); nothing for an empty face or when it is first already.
void OVAddRecentFont(const COVFont& font);
/// Removes the list (the clear-history command).
void OVClearRecentFonts();
/// Adds font one second later, unless another delayed addition came since (a quick series
/// of text size steps leaves only the last); the step holds the font, never a view.
void OVAddRecentFontLater(const COVFont& font);
/// Adds font unless a delayed addition is pending (a view made or given its configuration).
void OVNoteFontShown(const COVFont& font);
/// Whether a delayed addition is pending.
bool OVRecentFontPending();
/// "DejaVu Sans Mono Bold 12": the family as fontconfig resolves the face, the style when not
/// regular, and the size ("%g").
std::string OVFontDisplayName(const COVFont& font);

/// A new Pango description of font (size × 0.75 points); the caller frees it.
PangoFontDescription* OVPangoFontOf(const COVFont& font);
/// The font of a Pango description with a size in points (or absolute pixels).
COVFont OVFontOfPango(const PangoFontDescription* description);

/// The toolkit's timer: runs step on the main loop after seconds (null: at once).
using OVFontStepScheduler = std::function<void(double seconds, std::function<void()> step)>;
void OVSetRecentFontScheduler(OVFontStepScheduler scheduler);
