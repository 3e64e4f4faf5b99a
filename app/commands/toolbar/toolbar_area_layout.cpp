// The toolbar area's rows, band placing, chevrons and grip drags (see toolbar_area.h).

#include "app/commands/toolbar/toolbar_area.h"

#include "app/commands/keys/key_strings.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the window's band arrangement into frames and lets the user change it by dragging.
// m_layout holds the order, the row breaks and the stored widths; RowIndexes reads rows of band
// indexes from it, LayoutBands shares out the width, and PlaceBand sets the frames of one band's
// views and collects those that do not fit. The chevron commands and the overflow menu read that
// hidden list, so they reflect the last layout. A drag compares the pointer with the frames and
// row bottoms of the last layout, edits m_layout and lays out again at the width FitHeight kept.
constexpr double ChevronWidth = 16;
constexpr double MinAreaWidth = 200;

// Only the last view counts. PlaceBand gives a band ending in a bar just its title and that bar,
// so a view between the two would get no frame.
bool EndsWithBar(const std::vector<COVRebarViewPtr>& views)
{
    return !views.empty() && views.back()->kind == OVRebarViewKind::Bar;
}

bool StartsWithTitle(const std::vector<COVRebarViewPtr>& views)
{
    return !views.empty() && views.front()->kind == OVRebarViewKind::Title;
}

}  // namespace

// Gives the room a view takes along the band, which for a bar or separator is not its width field.
// PlaceBand adds up and steps by these same values, so its separator line, drawn 4 points in,
// relies on the 9 here.
double COVRebar::ViewWidth(const COVRebarView& view) const
{
    switch (view.kind) {
    case OVRebarViewKind::Bar:
        return view.naturalWidth;
    case OVRebarViewKind::Separator:
        return 9;  // 4 points of space, the line, 4 points
    default:
        return view.width;
    }
}

// A break stays pending until a shown band uses it. With A, then B (break, not shown), then C, the
// result is two rows, A and C, although C has no break of its own.
std::vector<std::vector<size_t>> COVRebar::RowIndexes() const
{
    std::vector<std::vector<size_t>> rows;
    bool pending = true;
    for (const COVToolbarLayoutEntry& entry : m_layout) {
        if (!pending)
            pending = entry.brk;
        const int64_t index = IndexOfBand(entry.band);
        if (index < 0)
            continue;  // a break on a band not shown carries over
        if (pending || rows.empty())
            rows.emplace_back();
        rows.back().push_back(size_t(index));
        pending = false;
    }
    return rows;
}

std::vector<std::vector<OVToolbarBand>> COVRebar::RowsOfBands() const
{
    std::vector<std::vector<OVToolbarBand>> rows;
    for (const std::vector<size_t>& row : RowIndexes()) {
        rows.emplace_back();
        for (size_t index : row)
            rows.back().push_back(m_bandKinds[index]);
    }
    return rows;
}

// The pointer goes into m_layout, so it must not be kept across SetLayoutRows, which replaces that
// vector. Null means a bad index or a band without an entry.
COVToolbarLayoutEntry* COVRebar::EntryOf(size_t index)
{
    if (index >= m_bandKinds.size())
        return nullptr;
    for (COVToolbarLayoutEntry& entry : m_layout)
        if (entry.band == m_bandKinds[index])
            return &entry;
    return nullptr;
}

int64_t COVRebar::BandAt(double x, double y) const
{
    for (size_t b = 0; b < m_bandKinds.size() && b < m_frames.size(); ++b) {
        const COVRect& f = m_frames[b];
        // The right and bottom edges are exclusive, and a point in the 6-point gap between two
        // bands belongs to neither. Bands with an empty frame are passed over.
        if (f.width > 0 && f.height > 0 && x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height)
            return int64_t(m_bandKinds[b]);
    }
    return -1;
}

COVRect COVRebar::FrameOfBand(OVToolbarBand band) const
{
    const int64_t index = IndexOfBand(band);
    return index < 0 ? COVRect{} : m_frames[size_t(index)];
}

double COVRebar::GripWidth() const
{
    return OVToolbarGripWidth();
}

double COVRebar::NaturalWidthOf(size_t index) const
{
    // The extra 2 points leave slack at the right edge, so a band given its natural width shows
    // all its views without a chevron.
    double width = GripWidth() + 2;
    for (const COVRebarViewPtr& v : m_bands[index])
        width += ViewWidth(*v);
    return width;
}

// A band of buttons can shrink until only its title, grip and chevron remain. For a bar with
// natural width 300 and least width 120, the end part is max(min(300, 100), 120) = 120; with a
// title of 40 and a grip of 10 the band needs 172.
double COVRebar::MinWidthOf(size_t index) const
{
    const std::vector<COVRebarViewPtr>& views = m_bands[index];
    const double title = StartsWithTitle(views) ? views.front()->width : 0;
    const double end = EndsWithBar(views)
                           ? std::max(std::min(views.back()->naturalWidth, 100.0), views.back()->minimumWidth)
                           : ChevronWidth;
    return title + GripWidth() + end + 2;
}

double COVRebar::LayoutBands(double width)
{
    const double w = std::max(width, MinAreaWidth);
    const double h = double(OVToolbarButtonHeight());
    m_rowBottoms.clear();
    double y = 0;
    for (const std::vector<size_t>& row : RowIndexes()) {
        double rowHeight = h + 8, x = 4;
        std::vector<std::pair<double, double>> placed;  // x and width of each band
        for (size_t k = 0; k < row.size(); ++k) {
            const size_t b = row[k];
            const double m = MinWidthOf(b);
            // Room is kept for the least widths of the bands still to come. In an area of 400 with
            // least widths 60 and 80, the first band has 392 available and rest is 86, so it gets
            // at most 392 - 6 - 86 = 300. The second then starts at 310 and has 86 left.
            double rest = 0;
            for (size_t after = k + 1; after < row.size(); ++after)
                rest += MinWidthOf(row[after]) + 6;
            const double available = w - 4 - x;
            double bandWidth = available;
            // The last band of a row ignores its stored width and fills what is left. The others
            // take their stored width, or their natural width when none is stored.
            if (k + 1 < row.size()) {
                const double cx = OVToolbarLayoutWidth(EntryOf(b) ? EntryOf(b)->cx : 0);
                const double wanted = cx > 0 ? std::max(cx, m) : NaturalWidthOf(b);
                bandWidth = std::min(available - 6 - rest, wanted);
            }
            // The least width wins over the space available, so a row with too many bands runs
            // past the right edge instead of squeezing a band below its minimum.
            bandWidth = std::max(bandWidth, m);
            if (EndsWithBar(m_bands[b]))
                rowHeight = std::max(rowHeight, m_bands[b].back()->barHeight);
            placed.emplace_back(x, bandWidth);
            x += bandWidth + 6;
        }
        // Placing waits for a second pass because a bar later in the row can still raise the
        // height that every band of the row shares.
        for (size_t k = 0; k < row.size(); ++k)
            PlaceBand(row[k], {placed[k].first, y, placed[k].second, rowHeight});
        y += rowHeight;
        m_rowBottoms.push_back(y);
    }
    return y;
}

// The row height rule here must match the one in LayoutBands, or the height reported would differ
// from the height laid out.
double COVRebar::RowsHeight() const
{
    const double h = double(OVToolbarButtonHeight());
    double height = 0;
    for (const std::vector<size_t>& row : RowIndexes()) {
        double rowHeight = h + 8;
        for (size_t b : row)
            if (EndsWithBar(m_bands[b]))
                rowHeight = std::max(rowHeight, m_bands[b].back()->barHeight);
        height += rowHeight;
    }
    return height;
}

void COVRebar::PlaceBand(size_t b, const COVRect& frame)
{
    m_frames[b] = frame;
    const double g = GripWidth();
    // A grip width of 0 hides the grip, and the views then start at the band's left edge.
    m_grips[b].hidden = g == 0;
    m_grips[b].frame = {frame.x, frame.y + 3, 6, frame.height - 6};
    const double right = frame.Right();
    double o = frame.x + g;
    std::vector<COVRebarViewPtr>& views = m_bands[b];
    if (EndsWithBar(views)) {
        if (StartsWithTitle(views)) {
            COVRebarView& label = *views.front();
            label.hidden = false;
            label.frame = {o, frame.y + (frame.height - label.height) / 2, label.width, label.height};
            o += label.width;
        }
        COVRebarView& bar = *views.back();
        bar.hidden = false;
        bar.frame = {o, frame.y, std::max(right - o, 0.0), bar.barHeight};
        // A bar takes all the width left and never overflows, so a hidden list from an earlier
        // layout is emptied and an existing chevron is put away.
        m_hidden[b].clear();
        if (m_chevrons[b])
            m_chevrons[b]->hidden = true;
        return;
    }
    const double h = double(OVToolbarButtonHeight());
    double total = 0;
    for (const COVRebarViewPtr& v : views)
        total += ViewWidth(*v);
    const double chevronX = right - ChevronWidth;
    // The chevron's 16 points are given up only when the views do not all fit. In a band without a
    // grip from 4 to 204 with 210 points of views, the limit is 188, so a button that would end at
    // 190 is hidden.
    const double limit = o + total > right ? right - ChevronWidth : right;
    const double yb = frame.y + (frame.height - h) / 2;
    std::vector<COVRebarViewPtr> hidden;
    for (const COVRebarViewPtr& v : views) {
        const double vw = ViewWidth(*v);
        // Once one view is hidden all later ones are too, even narrow ones that would fit, so the
        // overflow menu continues the band in order. A title at the front stays visible however
        // narrow the band is.
        if (!hidden.empty() || (v->kind != OVRebarViewKind::Title && o + vw > limit)) {
            v->hidden = true;
            hidden.push_back(v);
            continue;
        }
        v->hidden = false;
        if (v->kind == OVRebarViewKind::Separator)
            v->frame = {std::round(o + 4), std::round(yb + h / 4), 1, std::round(h / 2)};
        else if (v->kind == OVRebarViewKind::Title)
            v->frame = {o, yb + (h - v->height) / 2, v->width, v->height};
        else
            v->frame = {o, yb, v->width, h};
        o += vw;
    }
    // The overflow menu never starts with a separator.
    hidden.erase(hidden.begin(), std::find_if(hidden.begin(), hidden.end(), [](const COVRebarViewPtr& v) {
                     // Dropped separators leave only the list; their hidden flag stays set, so
                     // they are not shown in the band either. If nothing but separators
                     // overflowed, the list ends up empty and no chevron appears.
                     return v->kind != OVRebarViewKind::Separator;
                 }));
    m_hidden[b] = std::move(hidden);
    // A chevron is made the first time a band overflows. Afterwards it is kept and only hidden or
    // shown.
    if (COVRebarViewPtr chevron = ChevronAt(b, !m_hidden[b].empty())) {
        chevron->hidden = m_hidden[b].empty();
        chevron->frame = {chevronX, yb, ChevronWidth, h};
    }
}

double COVRebar::FitHeight(double width)
{
    // The width is remembered as given, since DragTo lays out again without being told one;
    // LayoutBands applies the minimum of 200 itself.
    m_width = width;
    return LayoutBands(width);
}

COVRebarViewPtr COVRebar::ChevronAt(size_t index, bool make)
{
    if (index >= m_chevrons.size())
        return nullptr;
    if (m_chevrons[index] || !make)
        return m_chevrons[index];
    auto chevron = std::make_shared<COVRebarView>();
    chevron->chevron = true;
    chevron->title = "\u00BB";
    chevron->imagePosition = 0;
    chevron->width = ChevronWidth;
    chevron->height = double(OVToolbarButtonHeight());
    chevron->action = "chevronClicked:";
    // The tag is the band number, not the index, which is what ChevronMenuOfBand takes.
    chevron->tag = int64_t(m_bandKinds[index]);
    chevron->buttonType = 7;
    chevron->accessibilityLabel = chevron->toolTip = OVLocalized("More buttons");
    m_chevrons[index] = chevron;
    return chevron;
}

std::vector<std::string> COVRebar::ChevronCommandsOfBand(OVToolbarBand band) const
{
    std::vector<std::string> commands;
    const int64_t index = IndexOfBand(band);
    if (index < 0)
        return commands;
    for (const COVRebarViewPtr& v : m_hidden[size_t(index)])
        commands.push_back(v->kind == OVRebarViewKind::Separator ? std::string(OVToolbarSeparator) : v->identifier);
    return commands;
}

namespace {

COVMenuItem ItemOfButton(const COVRebarView& button)
{
    COVMenuItem item;
    item.title = !button.baseToolTip.empty() ? button.baseToolTip
                 : !button.toolTip.empty()   ? button.toolTip
                                             : button.title;
    // The item runs the button's command with its tag, as the button would.
    item.action = button.action;
    item.tag = button.tag;
    item.identifier = button.commandID;
    item.object = button.object;
    // A button without an action gives a disabled item, as there is nothing to run.
    item.enabled = button.enabled && !button.action.empty();
    OVKeyboard::ShowKeyOfCommand(button.commandID, item);
    return item;
}

}  // namespace

// Title views get no item. A separator is added only after a real item, so two never follow each
// other.
std::optional<COVMenu> COVRebar::ChevronMenuOfBand(OVToolbarBand band,
                                                   const std::function<std::optional<COVMenu>(const std::string&)>& namedMenu) const
{
    const int64_t index = IndexOfBand(band);
    if (index < 0 || m_hidden[size_t(index)].empty())
        return std::nullopt;
    COVMenu menu;
    for (const COVRebarViewPtr& v : m_hidden[size_t(index)]) {
        if (v->kind == OVRebarViewKind::Separator) {
            if (!menu.items.empty() && !menu.items.back().separator)
                menu.items.push_back(COVMenuItem::Separator());
        } else if (v->kind == OVRebarViewKind::Combo) {
            COVMenuItem item;
            item.title = v->toolTip;
            item.enabled = v->enabled;
            item.submenu = std::make_shared<COVMenu>();
            for (const COVMenuItem& style : v->items)
                item.submenu->items.push_back(style);
            menu.items.push_back(std::move(item));
        } else if (v->kind == OVRebarViewKind::Button) {
            COVMenuItem item = ItemOfButton(*v);
            std::optional<COVMenu> sub;
            // Without a callback, or when it gives no menu or an empty one, the button stays a
            // plain item.
            if (v->popUp == 0 && !v->dropDownMenu.empty() && namedMenu)
                sub = namedMenu(v->dropDownMenu);
            if (sub && !sub->items.empty()) {
                // The submenu begins with the button's own command, so it stays one click away.
                sub->items.insert(sub->items.begin(), {item, COVMenuItem::Separator()});
                item.action.clear();
                // The parent item only opens the submenu, so it follows the button's own enabled
                // flag and not whether there is an action.
                item.enabled = v->enabled;
                item.submenu = std::make_shared<COVMenu>(std::move(*sub));
            }
            menu.items.push_back(std::move(item));
        }
    }
    return menu;
}

// A locked toolbar or a band not shown leaves no drag going, so the DragTo and EndDrag calls that
// follow do nothing.
void COVRebar::BeginDragOf(OVToolbarBand band, double x, double)
{
    const int64_t index = IndexOfBand(band);
    if (index < 0 || (OVToolbarOptions() & OVToolbarOptionLocked)) {
        m_iDrag = -1;
        return;
    }
    m_iDrag = index;
    // Keeping the distance from the pointer to the band's left edge stops the band from jumping to
    // the pointer on the first move.
    m_cxGrab = x - m_frames[size_t(index)].x;
}

// Applies each move at once to this area's m_layout; nothing is stored until EndDrag. The rows
// come from m_layout itself, so EntryOf finds an entry for every index in them.
void COVRebar::DragTo(double x, double y)
{
    if (m_iDrag < 0 || !std::isfinite(x) || !std::isfinite(y))
        return;
    const size_t dragged = size_t(m_iDrag);
    std::vector<std::vector<size_t>> rows = RowIndexes();
    size_t i = 0;
    while (i < rows.size() && std::find(rows[i].begin(), rows[i].end(), dragged) == rows[i].end())
        ++i;
    if (i == rows.size())
        return;
    // The target is -1 above the first row and rows.size() below the last; a point exactly on a
    // row's bottom counts as the next row.
    int64_t target = -1;
    if (y >= 0) {
        target = int64_t(rows.size());
        for (size_t r = 0; r < m_rowBottoms.size() && r < rows.size(); ++r)
            if (m_rowBottoms[r] > y) {
                target = int64_t(r);
                break;
            }
    }
    std::vector<size_t>& row = rows[i];
    if (target == int64_t(i)) {
        // This is where the band's left edge would be if it followed the pointer.
        const double e = x - m_cxGrab;
        const size_t pos = size_t(std::find(row.begin(), row.end(), dragged) - row.begin());
        if (pos > 0) {
            const size_t p = row[pos - 1];
            const double px = m_frames[p].x;
            // Left of the middle of the previous band's least width the two swap; otherwise the
            // previous band is resized so that this one starts at the pointer. With px = 4 and a
            // least width of 60, e = 20 swaps, while e = 150 stores 140, and 4 + 140 + 6 = 150.
            if (e < px + MinWidthOf(p) / 2) {
                std::swap(row[pos - 1], row[pos]);
                EntryOf(dragged)->cx = 0;
            } else {
                EntryOf(p)->cx = std::max(MinWidthOf(p), e - 6 - px);
            }
        } else if (row.size() > 1 && e > m_frames[row[1]].x) {
            const size_t second = row[1];
            std::swap(row[0], row[1]);
            EntryOf(second)->cx = 0;
        }
    } else {
        const bool alone = row.size() == 1;
        if ((target == -1 && alone && i == 0) || (target == int64_t(rows.size()) && alone && i + 1 == rows.size()))
            return;  // the only band of the first row up, or of the last row down
        // From here row must not be used once rows grows, because inserting or appending a row can
        // move the vectors it refers to.
        row.erase(std::find(row.begin(), row.end(), dragged));
        EntryOf(dragged)->cx = 0;
        if (target == -1) {
            rows.insert(rows.begin(), std::vector<size_t>{dragged});
        } else if (target == int64_t(rows.size())) {
            rows.push_back({dragged});
        } else {
            std::vector<size_t>& into = rows[size_t(target)];
            // The band goes before the first one whose middle is at or right of the pointer, or at
            // the end of the row.
            auto at = std::find_if(into.begin(), into.end(), [&](size_t b) {
                return m_frames[b].x + m_frames[b].width / 2 >= x;
            });
            into.insert(at, dragged);
        }
        // An emptied source row is removed only now, since target was counted with that row still
        // in place.
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const std::vector<size_t>& r) { return r.empty(); }),
                   rows.end());
    }
    SetLayoutRows(rows);
    LayoutBands(m_width);
}

bool COVRebar::EndDrag()
{
    if (m_iDrag < 0)
        return false;
    // The drag is over before the layout is stored, so anything that runs during the store sees
    // none going. The result tells only that a drag ended; a refusal is kept in m_endRefused.
    m_iDrag = -1;
    m_endRefused = !OVSetToolbarLayout(m_layout);
    return true;
}

// Rebuilds m_layout in the order of the rows, moving whole entries so that stored widths survive.
// Each entry is used at most once, and the first band of a row gets the break.
void COVRebar::SetLayoutRows(const std::vector<std::vector<size_t>>& rows)
{
    COVToolbarLayout layout;
    std::vector<bool> taken(m_layout.size(), false);
    for (const std::vector<size_t>& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            if (row[k] >= m_bandKinds.size())
                continue;
            for (size_t e = 0; e < m_layout.size(); ++e) {
                if (taken[e] || m_layout[e].band != m_bandKinds[row[k]])
                    continue;
                taken[e] = true;
                layout.push_back(m_layout[e]);
                layout.back().brk = k == 0;
                break;
            }
        }
    }
    // Entries the rows do not name, such as bands not shown, are kept at the end, each with its
    // own break. From A, B (not shown), C and the rows C and A, the new order is C, A, B.
    for (size_t e = 0; e < m_layout.size(); ++e)
        if (!taken[e]) {
            layout.push_back(m_layout[e]);
            layout.back().brk = true;
        }
    m_layout = std::move(layout);
}
