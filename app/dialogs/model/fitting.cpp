/*
 * Fits the boxes of a built dialog by arithmetic alone, in three passes that change the controls
 * vector in place. Each pass takes a list of indexes into that vector but searches the whole
 * vector for obstacles, so a control outside the list still limits those in it. Boxes are handled
 * in list order, and a frame changed early is what later boxes and passes measure against, so the
 * order affects the result.
 */
#include "app/dialogs/model/fitting.h"

#include <algorithm>
#include <cmath>

namespace {

/// Group boxes, lines and tab views never stand in the way, nor do hidden controls.
bool IsObstacle(const COVControlBox& box)
{
    return !box.hidden && box.kind != COVControlBox::Kind::Box && box.kind != COVControlBox::Kind::Tab;
}

double CentreY(const COVRect& frame)
{
    return frame.y + frame.height / 2;
}

double NeededWidth(const COVControlBox& box, double fontSize)
{
    // A control with no measuring function needs 0, so it counts as fitting already. Rounding up
    // keeps a fraction of a pixel from being cut off.
    return box.neededWidth ? std::ceil(box.neededWidth(fontSize)) : 0;
}

}  // namespace

void WidenTexts(std::span<const size_t> list, std::vector<COVControlBox>& controls, double viewWidth, double systemFontSize)
{
    for (const size_t index : list) {
        if (index >= controls.size())
            continue;
        COVControlBox& box = controls[index];
        const double needed = NeededWidth(box, box.fontSize);
        if (box.frame.width >= needed)
            continue;
        // The limit starts 4 pixels inside the view and is pulled in by obstacles in the same
        // horizontal band. For a box at x 10 in a view 300 wide, an obstacle at x 120 lowers it
        // from 296 to 116, so the box may become 106 wide.
        double limit = viewWidth - 4;
        for (size_t other = 0; other < controls.size(); ++other) {
            const COVControlBox& obstacle = controls[other];
            if (other == index || !IsObstacle(obstacle))
                continue;
            // The slack of 1 still counts a control that overlaps the right edge by a pixel as
            // lying to the right.
            const bool toTheRight = obstacle.frame.x >= box.frame.Right() - 1;
            const bool overlaps = obstacle.frame.y < box.frame.Bottom() && box.frame.y < obstacle.frame.Bottom();
            if (toTheRight && overlaps)
                limit = std::min(limit, obstacle.frame.x - 4);
        }
        // The outer max keeps the present width when the limit leaves less room than the box
        // already takes.
        if (box.kind != COVControlBox::Kind::PushButton)
            box.frame.width = std::max(box.frame.width, std::min(needed, limit - box.frame.x));
        // The need is measured again at each size and the loop stops at the first that fits. With
        // a system size of 13 it tries 12, 11 and 10; 10 stays even if the text is still too wide.
        for (const double size : {systemFontSize - 1, systemFontSize - 2, systemFontSize - 3}) {
            if (box.frame.width >= NeededWidth(box, box.fontSize))
                break;
            box.fontSize = size;
        }
    }
}

void GrowTexts(std::span<const size_t> list, std::vector<COVControlBox>& controls, double viewHeight)
{
    for (const size_t index : list) {
        if (index >= controls.size())
            continue;
        COVControlBox& box = controls[index];
        // The height depends on the present width and font size, so both must be final by now.
        const double needed = box.neededHeight ? std::ceil(box.neededHeight(box.frame.width, box.fontSize)) : 0;
        if (box.frame.height >= needed)
            continue;
        double limit = viewHeight - 4;
        for (size_t other = 0; other < controls.size(); ++other) {
            const COVControlBox& obstacle = controls[other];
            if (other == index || !IsObstacle(obstacle))
                continue;
            const bool below = obstacle.frame.y >= box.frame.Bottom() - 1;
            const bool overlaps = obstacle.frame.x < box.frame.Right() && box.frame.x < obstacle.frame.Right();
            if (below && overlaps)
                limit = std::min(limit, obstacle.frame.y - 2);
        }
        box.frame.height = std::max(box.frame.height, std::min(needed, limit - box.frame.y));
    }
}

void OrderButtons(std::span<const size_t> list, std::vector<COVControlBox>& controls)
{
    const auto valid = [&](size_t index) { return index < controls.size(); };
    // The vector's size stands for "not found" here, since no valid index can equal it.
    size_t ok = controls.size();
    for (const size_t index : list)
        if (valid(index) && controls[index].id == "IDOK") {
            ok = index;
            break;
        }
    if (ok == controls.size())
        for (const size_t index : list)
            if (valid(index) && controls[index].isDefault) {
                ok = index;
                break;
            }
    if (ok == controls.size())
        return;
    const COVRect okFrame = controls[ok].frame;
    const double okCentre = CentreY(okFrame);
    std::vector<size_t> row;
    bool hasCancel = false;
    // Centres less than 4 pixels apart make one row, whatever the heights. A repeated index is
    // dropped, because mirroring a button twice would put it back where it was.
    for (const size_t index : list)
        if (valid(index) && std::find(row.begin(), row.end(), index) == row.end() &&
            std::fabs(CentreY(controls[index].frame) - okCentre) < 4) {
            row.push_back(index);
            hasCancel = hasCancel || controls[index].id == "IDCANCEL";
        }
    // The size test matters when the default button taken as OK is itself IDCANCEL and stands
    // alone.
    if (!hasCancel || row.size() < 2)
        return;
    double left = controls[row[0]].frame.x, right = controls[row[0]].frame.Right();
    for (const size_t index : row) {
        left = std::min(left, controls[index].frame.x);
        right = std::max(right, controls[index].frame.Right());
    }
    if (right <= okFrame.Right())
        return;
    for (size_t other = 0; other < controls.size(); ++other) {
        const COVControlBox& box = controls[other];
        if (std::find(row.begin(), row.end(), other) != row.end() || !IsObstacle(box))
            continue;
        // A foreign control within the span and level with OK stops the mirroring, which could
        // slide a button over it.
        const bool inSpan = left < box.frame.Right() && right > box.frame.x;
        if (inSpan && std::fabs(CentreY(box.frame) - okCentre) < okFrame.height / 2)
            return;
    }
    for (const size_t index : row) {
        COVRect& frame = controls[index].frame;
        // Mirroring keeps widths and gaps. With OK at 10 to 90 and Cancel at 100 to 180, the ends
        // sum to 190, so OK moves to 190 − 90 = 100 and Cancel to 190 − 180 = 10.
        frame.x = left + right - frame.Right();
    }
}
