#pragma once
// The resize rules of a dialog as arithmetic: when the window grows or shrinks, each control
// named by a rule moves or stretches by its flags, keeping distances to the right or bottom
// side, to the middle or to a third of the window. The GTK view places its children at the
// frames this gives; nothing here draws.
//
// A rule is [control identifier, flags, categories]. Moves set the origin only, sizes the right
// or bottom edge (and some the left or top edge too); W0 × H0 is the size when the layout
// began, W × H the size now, x0, y0, r0 = x0 + width, b0 = y0 + height the control's frame then:
//
//   0x1       x = W − (W0 − x0)                 0x2       y = H − (H0 − y0)
//   0x4       right = W − (W0 − r0)             0x8       bottom = H − (H0 − b0)
//   0x10      x = W/2 − (W0/2 − x0)             0x80      y = H/2 − (H0/2 − y0)
//   0x20      right = W/2 − (W0/2 − r0)         0x100     bottom = H/2 − (H0/2 − b0)
//   0x40      x = W/2 + (x0 − W0/2),            0x200     y = H/2 + (y0 − H0/2),
//             right = W − (W0 − r0)                       bottom = H − (H0 − b0)
//   0x8000    x = W/3 − (W0/3 − x0)             0x400     y = H/3 − (H0/3 − y0)
//   0x10000   right = W/3 − (W0/3 − r0)         0x800     bottom = H/3 − (H0/3 − b0)
//   0x20000   x = 2W/3 − (2W0/3 − x0)           0x1000    y = 2H/3 − (2H0/3 − y0)
//   0x40000   x = W/3 + (x0 − W0/3),            0x2000    y = H/3 + (y0 − H0/3),
//             right = 2W/3 − (2W0/3 − r0)                 bottom = 2H/3 − (2H0/3 − b0)
//   0x80000   x = 2W/3 + (x0 − 2W0/3),          0x4000    y = 2H/3 + (y0 − 2H0/3),
//             right = W − (W0 − r0)                       bottom = H − (H0 − b0)
//   0x400000  right = 2W/3 − (2W0/3 − r0)       0x200000  bottom = 2H/3 − (2H0/3 − b0)
//                                               0x100000  y = y0
//
// Each entry keeps two offsets, so a rule combines at most one horizontal and one vertical
// anchoring that fit in them; a fixed precedence settles any other mix. A coordinate or size
// that no flag of the rule sets keeps its value; one a flag sets takes the computed value, 0
// included. Widths and heights never go below 0.

#include "app/dialogs/model/dialog_template.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// One resize rule.
struct COVResizeRule {
    std::string id;
    uint32_t flags = 0;
    uint64_t categories = 0;
    bool operator==(const COVResizeRule&) const = default;
};

/// A control the layout may move: its identifier and frame.
struct COVLayoutControl {
    std::string id;
    COVRect frame;
};

/// The entry of one control under a rule: the control's index, the flags and two offsets.
struct CResizeControl {
    size_t control = 0;
    uint32_t flags = 0;
    double first = 0;
    double second = 0;
};

/// The resize layout of one view.
class COVResizeLayout {
public:
    /// beginResizeLayout: drops the entries; records one per rule that is meant for category
    /// (categories sharing a bit with the category when it is 2 or more, else with 1) and
    /// whose identifier names a control (the first in order); W0 × H0 is the size now. The
    /// layout is active when an entry was recorded.
    void BeginResizeLayout(std::span<const COVResizeRule> rules, std::span<const COVLayoutControl> controls, uint64_t category,
               double width0, double height0);
    /// applyResizeLayout: the frames of every control at the size W × H (controls without a
    /// rule keep theirs), which also become the current frames.
    const std::vector<COVRect>& ApplyResizeLayout(double width, double height);
    /// endResizeLayout: inactive, entries dropped.
    void EndResizeLayout();

    bool Active() const { return m_bActive; }
    /// resizeBaseSize: W0 × H0.
    COVSize BaseSize() const { return m_base; }
    const std::vector<CResizeControl>& Entries() const { return m_entries; }
    const std::vector<COVRect>& Frames() const { return m_frames; }
    /// Sets a control's current frame (the view moved it by other means).
    void SetFrame(size_t control, const COVRect& frame);

private:
    std::vector<CResizeControl> m_entries;
    std::vector<COVRect> m_frames;
    COVSize m_base;
    bool m_bActive = false;
};

/// The category mask of a category: itself when it is 2 or more, else 1.
uint64_t OVResizeCategoryMask(uint64_t category);

/// The rules of "$resize" for a template, read from the current language's resource: nothing
/// when the member is not an array. Rules that are not arrays of more than two elements are
/// left out.
std::optional<std::vector<COVResizeRule>> ResizeRules(std::string_view templateName);
/// hasResizeLayout: rules has at least one element.
bool HasResizeLayout(const std::optional<std::vector<COVResizeRule>>& rules);
/// resizesHorizontallyOnly: "$resizeHorizontal" holds the template's name.
bool ResizesHorizontallyOnly(std::string_view templateName);
