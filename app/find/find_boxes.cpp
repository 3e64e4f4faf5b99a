/*
 * Computes where a find page's controls stand in its one-line and multi-line forms. The
 * constructor records the template frames, and LayOut derives each result from those, never from
 * an earlier result, so switching forms back and forth cannot add up shifts. SetMultiline only
 * sets the form; the caller must run LayOut again to get new places.
 */
#include "app/find/find_boxes.h"

#include <cmath>
#include <limits>

OVFindBoxes::OVFindBoxes(std::vector<COVFindBoxPlace> controls, COVSize size, double unitY, std::string rightId)
    : m_controls(std::move(controls)), m_size(size), m_cyMultiline(std::round(unitY * 48)), m_rightId(std::move(rightId))
{
    for (const COVFindBoxPlace& c : m_controls)
        if (c.id == "IDC_REPLACE")
            m_bHasReplace = true;
}

// An empty identifier matches nothing, even if controls without one were recorded. Of duplicates
// the first wins.
COVRect OVFindBoxes::TemplateFrameOf(const std::string& id) const
{
    for (const COVFindBoxPlace& c : m_controls)
        if (!id.empty() && c.id == id)
            return c.frame;
    return {};
}

std::vector<COVFindBoxPlace> OVFindBoxes::LayOut(COVSize* size) const
{
    const std::vector<std::string> boxes = m_bHasReplace ? std::vector<std::string>{"IDC_FIND", "IDC_REPLACE"}
                                                          : std::vector<std::string>{"IDC_FIND"};
    const std::vector<std::string> multi = m_bHasReplace ? std::vector<std::string>{"IDC_FIND_MULTI", "IDC_FIND_MULTI_R"}
                                                          : std::vector<std::string>{"IDC_FIND_MULTI"};
    // Zero in the one-line form, which cancels every shift and the page's growth below.
    const double h = m_bMultiline ? m_cyMultiline : 0;
    const double xr = TemplateFrameOf(m_rightId).x;
    const COVRect addBatch = TemplateFrameOf("IDC_ADD_BATCH");
    bool hasAddBatch = false;
    for (const COVFindBoxPlace& c : m_controls)
        hasAddBatch |= c.id == "IDC_ADD_BATCH";
    // Without the batch button no control reaches this limit, so only the left part moves.
    const double yb = hasAddBatch ? addBatch.y - 1 : std::numeric_limits<double>::max();
    std::vector<COVRect> boxFrames;
    for (const std::string& id : boxes)
        boxFrames.push_back(TemplateFrameOf(id));

    std::vector<COVFindBoxPlace> out;
    out.reserve(m_controls.size());
    for (const COVFindBoxPlace& c : m_controls) {
        COVFindBoxPlace place = c;
        size_t i = 0;
        while (i < multi.size() && multi[i] != c.id)
            ++i;
        if (!c.id.empty() && i < multi.size()) {
            const COVRect& box = boxFrames[i];
            // Each view also drops by the growth of the boxes before it: with h 96, a second box
            // at y 40 gets its view at 136, 118 high.
            place.frame = {box.x, box.y + double(i) * h, box.width - 3, h + 22};
            place.hidden = !m_bMultiline;
        } else {
            bool isBox = false;
            for (const std::string& id : boxes)
                isBox |= !c.id.empty() && c.id == id;
            if (isBox)
                place.hidden = m_bMultiline;
            // Compares recorded frames, so the order of controls does not matter. With boxes at y
            // 10 and 40 and h 96, a left control at 70 moves twice, to 262, and the second box
            // itself once.
            if (c.frame.x < xr - 1 || c.frame.y >= yb)
                for (const COVRect& box : boxFrames)
                    if (box.y + 1 < c.frame.y)
                        place.frame.y += h;
        }
        out.push_back(std::move(place));
    }
    if (size)
        *size = {m_size.width, m_size.height + h * double(boxes.size())};
    return out;
}
