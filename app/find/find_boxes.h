#pragma once
// The layout of a find dialog page's find and replace boxes, no toolkit: each box exists
// twice on the page, as a one-line box ("IDC_FIND", "IDC_REPLACE") and as a multi-line view
// ("IDC_FIND_MULTI", "IDC_FIND_MULTI_R"); the multi-line form is taller, so the controls of
// the page's left part below a box, and everything from "IDC_ADD_BATCH" down, move down by
// the extra height for every box above them. Every layout starts from the frames the page
// had when the boxes were made. The y axis runs downwards. The widgets are
// app/find/gtk/find_panel.cpp's.

#include "app/shell/geometry.h"

#include <string>
#include <vector>

/// Where a control stands and whether it shows.
struct COVFindBoxPlace {
    std::string id;
    COVRect frame;
    bool hidden = false;
    bool operator==(const COVFindBoxPlace&) const = default;
};

class OVFindBoxes {
public:
    /// Records the page: its controls (identifiers and frames in template order), its size,
    /// the vertical dialog unit (the multi-line height is 48 units, rounded) and the control
    /// whose left edge starts the right-hand button column.
    OVFindBoxes(std::vector<COVFindBoxPlace> controls, COVSize size, double unitY, std::string rightId);

    bool Multiline() const { return m_bMultiline; }
    void SetMultiline(bool on) { m_bMultiline = on; }
    bool HasReplace() const { return m_bHasReplace; }
    double CyMultiline() const { return m_cyMultiline; }
    /// The recorded frame of a control, the zero rectangle for one not recorded.
    COVRect TemplateFrameOf(const std::string& id) const;

    /// layOut: every control's place for the current form, in template order, and the page
    /// size (the recorded width, the recorded height plus the extra height per box).
    std::vector<COVFindBoxPlace> LayOut(COVSize* size = nullptr) const;

private:
    std::vector<COVFindBoxPlace> m_controls;
    COVSize m_size;
    double m_cyMultiline = 0;
    std::string m_rightId;
    bool m_bMultiline = false;
    bool m_bHasReplace = false;
};
