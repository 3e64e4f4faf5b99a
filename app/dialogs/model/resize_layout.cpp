/*
 * Repositions dialog controls when their window changes size, following rules read from the dialog
 * resource. BeginResizeLayout matches rules to controls and stores two offsets for each match;
 * ApplyResizeLayout then turns those offsets and a new window size into frames. Offsets and Place
 * are inverse halves of the same arithmetic, so a change to a flag in one needs the matching
 * change in the other. Entries refer to controls by index, which ties them to the control order
 * given at the beginning.
 */
#include "app/dialogs/model/resize_layout.h"

#include <algorithm>

namespace {

// Place skips a whole group when none of its bits are set, so a new flag must be added to the mask
// of the group whose branch handles it.
constexpr uint32_t MoveFlags = 0x1 | 0x2 | 0x10 | 0x80 | 0x400 | 0x1000 | 0x8000 | 0x20000 | 0x100000;
constexpr uint32_t SizeFlags = 0x4 | 0x8 | 0x20 | 0x40 | 0x100 | 0x200 | 0x800 | 0x2000 | 0x4000 | 0x10000 | 0x40000 | 0x80000 |
                               0x200000 | 0x400000;

/// The two offsets of a rule's flags for a frame at the base size, in their precedence.
void Offsets(uint32_t flags, const COVRect& f, double w0, double h0, double& first, double& second)
{
    // Everything is measured at the base size. For instance, with w0 = 400 and a frame from 220 to
    // 380, flag 0x40 stores first = 400 − 380 = 20 and second = 220 − 200 = 20.
    const double x0 = f.x, y0 = f.y, r0 = f.Right(), b0 = f.Bottom();
    first = second = 0;
    if (flags & 0x1)
        first = w0 - x0;
    else if (flags & 0x4)
        first = w0 - r0;
    else if (flags & 0x10)
        first = w0 / 2 - x0;
    else if (flags & 0x20)
        first = w0 / 2 - r0;
    else if (flags & 0x40)
        first = w0 - r0, second = x0 - w0 / 2;
    // A rule that sets both top and bottom needs both slots: 0x200, 0x2000 and 0x4000 put the top
    // offset in first, replacing any horizontal offset stored there.
    if (flags & 0x2)
        second = h0 - y0;
    else if (flags & 0x8)
        second = h0 - b0;
    else if (flags & 0x80)
        second = h0 / 2 - y0;
    else if (flags & 0x100)
        second = h0 / 2 - b0;
    else if (flags & 0x200)
        first = y0 - h0 / 2, second = h0 - b0;
    else if (flags & 0x400)
        second = h0 / 3 - y0;
    else if (flags & 0x800)
        second = h0 / 3 - b0;
    else if (flags & 0x1000)
        second = 2 * h0 / 3 - y0;
    else if (flags & 0x2000)
        first = y0 - h0 / 3, second = 2 * h0 / 3 - b0;
    else if (flags & 0x4000)
        first = y0 - 2 * h0 / 3, second = h0 - b0;
    else if (flags & 0x200000)
        second = 2 * h0 / 3 - b0;
    else if (flags & 0x8000)
        first = w0 / 3 - x0;
    else if (flags & 0x10000)
        first = w0 / 3 - r0;
    else if (flags & 0x400000)
        first = 2 * w0 / 3 - r0;
    else if (flags & 0x20000)
        first = 2 * w0 / 3 - x0;
    else if (flags & 0x40000)
        second = x0 - w0 / 3, first = 2 * w0 / 3 - r0;
    else if (flags & 0x80000)
        second = x0 - 2 * w0 / 3, first = w0 - r0;
    // Tested outside the chain above, so y0 takes the second slot whatever was stored in it.
    if (flags & 0x100000)
        second = y0;
}

/// The frame of an entry at W × H, from its current frame.
COVRect Place(const CResizeControl& e, COVRect f, double w, double h)
{
    // Sides that no flag sets come from the current frame rather than the base one, so a change
    // made through SetFrame carries through.
    const uint32_t flags = e.flags;
    if (flags & MoveFlags) {
        if (flags & 0x1)
            f.x = w - e.first;
        else if (flags & 0x10)
            f.x = w / 2 - e.first;
        else if (flags & 0x8000)
            f.x = w / 3 - e.first;
        else if (flags & 0x20000)
            f.x = 2 * w / 3 - e.first;
        if (flags & 0x2)
            f.y = h - e.second;
        else if (flags & 0x80)
            f.y = h / 2 - e.second;
        else if (flags & 0x400)
            f.y = h / 3 - e.second;
        else if (flags & 0x1000)
            f.y = 2 * h / 3 - e.second;
        else if (flags & 0x100000)
            f.y = e.second;
    }
    // Runs after the moves because width and height are computed from the f.x and f.y that result
    // from them.
    if (flags & SizeFlags) {
        // Optional rather than 0 by default, so that an edge computed as 0 still sets the size,
        // while an edge without a flag leaves it alone.
        std::optional<double> right, bottom;
        if (flags & 0x4)
            right = w;
        else if (flags & 0x20)
            right = w / 2;
        else if (flags & 0x40)
            f.x = w / 2 + e.second, right = w;
        else if (flags & 0x10000)
            right = w / 3;
        else if (flags & 0x40000)
            f.x = w / 3 + e.second, right = 2 * w / 3;
        else if (flags & 0x80000)
            f.x = 2 * w / 3 + e.second, right = w;
        else if (flags & 0x400000)
            right = 2 * w / 3;
        if (flags & 0x8)
            bottom = h;
        else if (flags & 0x100)
            bottom = h / 2;
        else if (flags & 0x200)
            f.y = h / 2 + e.first, bottom = h;
        else if (flags & 0x800)
            bottom = h / 3;
        else if (flags & 0x2000)
            f.y = h / 3 + e.first, bottom = 2 * h / 3;
        else if (flags & 0x4000)
            f.y = 2 * h / 3 + e.first, bottom = h;
        else if (flags & 0x200000)
            bottom = 2 * h / 3;
        // Continuing the 0x40 example at w = 600: f.x = 300 + 20 = 320 and the width is 600 − 20 −
        // 320 = 260. A window too narrow for the offsets gives 0 instead of a negative width.
        if (right)
            f.width = std::max(0.0, *right - e.first - f.x);
        if (bottom)
            f.height = std::max(0.0, *bottom - e.second - f.y);
    }
    return f;
}

}  // namespace

uint64_t OVResizeCategoryMask(uint64_t category)
{
    // Categories 0 and 1 both give 1, so the mask is never 0. A larger category is used as bits: 6
    // matches rules carrying bit 2 or bit 4.
    return category >= 2 ? category : 1;
}

void COVResizeLayout::BeginResizeLayout(std::span<const COVResizeRule> rules, std::span<const COVLayoutControl> controls, uint64_t category,
                            double width0, double height0)
{
    // Clears the entries of an earlier layout, whose indexes refer to the previous list of
    // controls.
    EndResizeLayout();
    const uint64_t mask = OVResizeCategoryMask(category);
    m_frames.clear();
    // Copies a frame for every control, with or without a rule, so that m_frames has the same
    // indexes as controls.
    for (const COVLayoutControl& control : controls)
        m_frames.push_back(control.frame);
    m_base = {width0, height0};
    for (const COVResizeRule& rule : rules) {
        if (!(rule.categories & mask))
            continue;
        const auto it = std::find_if(controls.begin(), controls.end(), [&](const COVLayoutControl& c) { return c.id == rule.id; });
        if (it == controls.end())
            continue;
        CResizeControl entry;
        // Two rules may name the same control; both are recorded, and Place applies them in rule
        // order, the later one starting from the frame the earlier one left.
        entry.control = size_t(it - controls.begin());
        entry.flags = rule.flags;
        Offsets(rule.flags, it->frame, width0, height0, entry.first, entry.second);
        m_entries.push_back(entry);
    }
    m_bActive = !m_entries.empty();
}

const std::vector<COVRect>& COVResizeLayout::ApplyResizeLayout(double width, double height)
{
    // The offsets stay fixed while only the window size varies, so repeated calls don't add up.
    // The returned reference is to m_frames itself, which later calls change.
    for (const CResizeControl& entry : m_entries)
        if (entry.control < m_frames.size())
            m_frames[entry.control] = Place(entry, m_frames[entry.control], width, height);
    return m_frames;
}

void COVResizeLayout::EndResizeLayout()
{
    // Frames and base size are kept, so Frames still answers with the last positions and
    // ApplyResizeLayout returns them unchanged.
    m_entries.clear();
    m_bActive = false;
}

void COVResizeLayout::SetFrame(size_t control, const COVRect& frame)
{
    if (control < m_frames.size())
        m_frames[control] = frame;
}

std::optional<std::vector<COVResizeRule>> ResizeRules(std::string_view templateName)
{
    const COVJsonRef table = OVDialogTemplate::TopLevelTable("$resize");
    if (!table || !table.value->IsObject())
        return std::nullopt;
    // The key refers to templateName's characters with an explicit length, so the name is neither
    // copied nor required to end in a null byte.
    const auto it = table.value->FindMember(
        rapidjson::Value(rapidjson::StringRef(templateName.data(), rapidjson::SizeType(templateName.size()))));
    if (it == table.value->MemberEnd() || !it->value.IsArray())
        return std::nullopt;
    std::vector<COVResizeRule> rules;
    for (const rapidjson::Value& rule : it->value.GetArray()) {
        if (!rule.IsArray() || rule.Size() <= 2)
            continue;
        COVResizeRule r;
        if (rule[0].IsString())
            r.id.assign(rule[0].GetString(), rule[0].GetStringLength());
        // A value that doesn't fit the unsigned type, such as a negative or fractional number,
        // becomes 0. Categories of 0 share no bit with any mask, so BeginResizeLayout passes over
        // such a rule.
        r.flags = rule[1].IsUint() ? rule[1].GetUint() : 0;
        r.categories = rule[2].IsUint64() ? rule[2].GetUint64() : 0;
        rules.push_back(std::move(r));
    }
    return rules;
}

bool HasResizeLayout(const std::optional<std::vector<COVResizeRule>>& rules)
{
    // A template without rules and one with an empty array both answer false.
    return rules && !rules->empty();
}

bool ResizesHorizontallyOnly(std::string_view templateName)
{
    const COVJsonRef table = OVDialogTemplate::TopLevelTable("$resizeHorizontal");
    if (!table || !table.value->IsArray())
        return false;
    for (const rapidjson::Value& name : table.value->GetArray())
        if (name.IsString() && std::string_view(name.GetString(), name.GetStringLength()) == templateName)
            return true;
    return false;
}
