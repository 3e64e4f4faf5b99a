// The find bar's button table, placed items, layout and command rules.

#include "app/find/find_bar_model.h"

#include "app/find/find_state.h"
#include "core/runtime/host/find_flags.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t SeparatorKind = 20;
constexpr int32_t FindBoxKind = 21;
constexpr int32_t ReplaceBoxKind = 22;

// Each row reads kind, command identifier, icon index, find flag and row mode. The switches in
// OVValidateFindBarCommand and OVFindBarButtonClicked compare the kind with literal numbers, so
// renumbering a row here means changing those cases too. Row order is also the order of the
// default button list.
constexpr std::array<CFindButton, 27> Buttons = {{
    {FindBoxKind, "ID_FIND", 0, 0, 0},
    {0, "ID_FINDBAR_BROWSE_EXP_F", 132, 0, 0},
    {ReplaceBoxKind, "ID_FINDBAR_REPLACE", 0, 0, 2},
    {1, "ID_FINDBAR_BROWSE_EXP_R", 132, 0, 2},
    {2, "ID_FINDBAR_FIND_PREV", 133, 0, 0},
    {3, "ID_FINDBAR_FIND_NEXT", 134, 0, 0},
    {4, "ID_FINDBAR_REPLACE_NEXT", 145, 0, 2},
    {5, "ID_FINDBAR_REPLACE_ALL", 146, 0, 2},
    {SeparatorKind, nullptr, 0, 0, 0},
    {6, "ID_FINDBAR_INCREMENTAL", 135, 0, 0},
    {7, "ID_FINDBAR_OPEN_DOC", 136, 0, 0},
    {SeparatorKind, nullptr, 0, 0, 0},
    {8, "ID_FINDBAR_REG_EXP", 138, ovFindReplaceRegExp, 0},
    {9, "ID_FINDBAR_ESCAPE", 139, ovFindReplaceEscSeq, 0},
    {10, "ID_FINDBAR_NUMBER_RANGE", 119, ovExFindNumberRange, 0},
    {11, "ID_FINDBAR_FUZZY", 128, ovExFindFuzzy, 0},
    {SeparatorKind, nullptr, 0, 0, 0},
    {12, "ID_FINDBAR_CASE", 137, ovFindReplaceCase, 0},
    {13, "ID_FINDBAR_ONLY_WORD", 140, ovFindReplaceOnlyWord, 0},
    {14, "ID_FINDBAR_AROUND", 141, ovFindAround, 0},
    {15, "ID_FINDBAR_COUNT", 142, 0, 1},
    {16, "ID_FINDBAR_ADVANCED", 30, 0, 0},
    {SeparatorKind, nullptr, 0, 0, 0},
    {17, "ID_FINDBAR_SEL_ONLY", 144, ovFindReplaceSelOnly, 0},
    {SeparatorKind, nullptr, 0, 0, 0},
    {18, "ID_FINDBAR_REPLACE_DLG", 143, 0, 1},
    {19, "ID_FINDBAR_FIND_DLG", 147, 0, 2},
}};

/// The flags whose presence lights the advanced button.
constexpr uint64_t AdvancedFlags = ovFindMatchDotNL | ovFindReplaceEmbeddedNL | ovExFindSeparateCRLF |
                                   RegexEngineMask | ovExFindNoOverlap | ovExFindLookaround | ovExFindBOL |
                                   ovExFindEOL;
// Turning one of these on clears the other two. Fuzzy is not among them: its flag may stay set
// beside an expression or a number range, and its button is disabled instead.
constexpr uint64_t ExclusiveFlags = ovFindReplaceRegExp | ovFindReplaceEscSeq | ovExFindNumberRange;

// True when at least one bit of the mask is set, so a mask of several flags such as AdvancedFlags
// asks for any of them, not for all.
bool Has(uint64_t flags, uint64_t bit)
{
    return (flags & bit) != 0;
}

// The room an item asks for before any shrinking. A box counts 202, the 200 it is laid out with
// plus the gap of 2 after it; its own width field is ignored, as is a separator's.
int32_t LayoutWidth(const CFindBarLayoutItem& item)
{
    switch (item.kind) {
    case CFindBarLayoutItem::EKind::Box: return 202;
    case CFindBarLayoutItem::EKind::Separator: return 7;
    case CFindBarLayoutItem::EKind::Button: return item.width;
    }
    return item.width;
}

}  // namespace

std::span<const CFindButton> OVFindButtons()
{
    return Buttons;
}

// Separators have a null identifier, which must be tested before the comparison because a string
// view cannot be made from null.
const CFindButton* OVFindButtonOf(std::string_view commandId)
{
    for (const CFindButton& b : Buttons)
        if (b.commandID && commandId == b.commandID)
            return &b;
    return nullptr;
}

// Kinds 6, 7, 15 and 16 are named one by one because their table rows have no flag: their state
// comes from other settings or, for 16, from a group of flags.
bool OVFindButtonToggles(const CFindButton& button)
{
    return button.findFlag != 0 || button.kind == 6 || button.kind == 7 || button.kind == 15 || button.kind == 16;
}

bool OVFindButtonRowShown(int32_t row, bool showsReplace)
{
    return !(row == 1 && showsReplace) && !(row == 2 && !showsReplace);
}

std::vector<std::string> OVFindBarDefaultButtons()
{
    std::vector<std::string> list;
    for (const CFindButton& b : Buttons)
        list.emplace_back(b.commandID ? b.commandID : "|");
    return list;
}

// Only a missing box is inserted; one the band already lists keeps its position. A band of just
// "ID_FINDBAR_CASE" becomes "ID_FIND", "ID_FINDBAR_REPLACE", "ID_FINDBAR_CASE".
std::vector<std::string> OVArrangeFindBarItems(const std::vector<std::string>& band)
{
    std::vector<std::string> ids = band;
    if (std::find(ids.begin(), ids.end(), "ID_FIND") == ids.end())
        ids.insert(ids.begin(), "ID_FIND");
    // Must follow the insertion of "ID_FIND": the search below then surely finds it, and the
    // position after it is valid.
    if (std::find(ids.begin(), ids.end(), "ID_FINDBAR_REPLACE") == ids.end())
        ids.insert(std::find(ids.begin(), ids.end(), "ID_FIND") + 1, "ID_FINDBAR_REPLACE");
    return OVPlaceBarItems(ids, [](const std::string& id) { return OVFindButtonOf(id) != nullptr; });
}

// With A and B known, the list | A | | A B | gives A | B: the leading, doubled and trailing
// separators go, and so does the second A.
std::vector<std::string> OVPlaceBarItems(const std::vector<std::string>& ids,
                                         const std::function<bool(const std::string&)>& known)
{
    std::vector<std::string> placed;
    for (const std::string& id : ids) {
        if (id == "|") {
            // Compares with the last item placed, not the last one read, so an unknown identifier
            // between two separators does not leave both standing.
            if (!placed.empty() && placed.back() != "|")
                placed.push_back(id);
        } else if (known(id) && std::find(placed.begin(), placed.end(), id) == placed.end()) {
            placed.push_back(id);
        }
    }
    while (!placed.empty() && placed.back() == "|")
        placed.pop_back();
    return placed;
}

// Example: width 400, no grip, icon size 16, one box and eight buttons of 24. The need is 202 +
// 192 = 394, over the 384 available, so room is 368. The box takes 202, six buttons bring that to
// 346, and the seventh would reach 370: it and the eighth are clipped, with the chevron at 376.
CFindBarLayout OVLayoutFindBar(const std::vector<CFindBarLayoutItem>& items, int32_t barWidth, int32_t gripWidth,
                               int32_t iconSize)
{
    CFindBarLayout layout;
    layout.places.resize(items.size());
    int32_t need = 0;
    for (const CFindBarLayoutItem& item : items)
        if (!item.hidden)
            need += LayoutWidth(item);
    // The 16 is a margin of 8 at either end. The floor of 200 keeps the widths below positive in a
    // very narrow bar at ordinary icon sizes, though the row may then be wider than the bar.
    const int32_t available = std::max(barWidth - 16 - gripWidth, 200);
    const bool fits = need <= available;
    // On overflow the last 16 are kept free for the chevron.
    const int32_t room = fits ? available : available - 16;
    const int32_t x0 = gripWidth + 8;
    int32_t at = 0;
    bool clipping = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const CFindBarLayoutItem& item = items[i];
        if (item.hidden)
            continue;
        using EKind = CFindBarLayoutItem::EKind;
        // A box shrinks to leave space for one button of icon size + 8. At the floor, with icon
        // size 16, room is 184 and the box gets 160.
        const int32_t width = item.kind == EKind::Box         ? std::min(room - (iconSize + 8), 200)
                              : item.kind == EKind::Separator ? 7
                                                              : item.width;
        // Once set, this stays set, so a narrow item cannot slip in after a wider one was clipped.
        // The test on at spares the first shown item, however wide.
        clipping = clipping || (at > 0 && at + width > room);
        CFindBarPlace& place = layout.places[i];
        if (clipping) {
            place.clipped = true;
            continue;
        }
        place.x = x0 + at + (item.kind == EKind::Separator ? 3 : 0);
        place.width = item.kind == EKind::Separator ? 1 : width;
        at += width + (item.kind == EKind::Box ? 2 : 0);
    }
    layout.chevronShown = !fits;
    layout.chevronX = x0 + available - 16;
    layout.height = iconSize + 14;
    return layout;
}

// At this width OVLayoutFindBar has 16 more available than the items need, so nothing is clipped.
int32_t OVFindBarNaturalWidth(const std::vector<CFindBarLayoutItem>& items, int32_t gripWidth)
{
    int32_t width = 32 + gripWidth;
    for (const CFindBarLayoutItem& item : items)
        if (!item.hidden)
            width += LayoutWidth(item);
    return width;
}

// Reads the shared find state afresh and changes nothing, so the answer holds only until that
// state or the context changes.
CFindBarCommandState OVValidateFindBarCommand(std::string_view commandId, const CFindBarContext& context)
{
    const CFindButton* row = OVFindButtonOf(commandId);
    if (!row)
        return {};
    const uint64_t f = OVFindBar::FindFlags();
    const bool r = context.showsReplace, d = OVFindBar::AllDocuments();
    switch (row->kind) {
    case FindBoxKind:
    case ReplaceBoxKind: return {false, false};
    case 18: return {true, r};
    case 0: return {true, false};  // the find box's syntax menu
    case 1: return {r, false};     // the replace box's, while the replace row shows
    case 4:
    case 5: return {r, false};
    // Incremental find is disabled only when the replace row shows, one document is searched and
    // the search is limited to the selection.
    case 6: return {!(r && !d && Has(f, ovFindReplaceSelOnly)), OVFindBar::Incremental()};
    case 7: return {true, d};
    case 11: return {!Has(f, ovFindReplaceRegExp | ovExFindNumberRange), Has(f, ovExFindFuzzy)};
    case 13: return {!Has(f, ovExFindNumberRange), Has(f, ovFindReplaceOnlyWord)};
    case 15: return {!r, OVFindBar::CountMatches()};
    case 16: return {true, Has(f, AdvancedFlags) || context.linesSearch != 0};
    // Searching all documents disables this button but leaves its flag alone, so it can be
    // disabled and checked at once.
    case 17: return {!d, Has(f, ovFindReplaceSelOnly)};
    case 19: return {true, !r};
    default: return {true, row->findFlag != 0 && Has(f, row->findFlag)};
    }
}

// With escape sequences and case set, turning the expression on gives expression and case. Turning
// a flag off never brings back one cleared earlier.
uint64_t OVFindFlagsAfterToggle(uint64_t flags, uint64_t flag, bool on)
{
    if (!on)
        return flags & ~flag;
    if (flag & ExclusiveFlags)
        flags &= ~ExclusiveFlags;
    return flags | flag;
}

// Does not check whether the command is enabled, except for count; OVPerformFindBarCommand makes
// that check before it comes here.
EFindBarAction OVFindBarButtonClicked(const CFindButton& row, bool on, CFindBarContext& context)
{
    if (row.findFlag) {
        // The flag is stored before the owner gets FuzzyConfirm or NumberRange, so it is already
        // on when the owner acts.
        OVFindBar::SetFindFlags(OVFindFlagsAfterToggle(OVFindBar::FindFlags(), row.findFlag, on));
        if (on && row.findFlag == ovExFindFuzzy)
            return EFindBarAction::FuzzyConfirm;
        if (on && row.findFlag == ovExFindNumberRange)
            return EFindBarAction::NumberRange;
        return EFindBarAction::None;
    }
    switch (row.kind) {
    case 0:
    case 1: return EFindBarAction::SyntaxMenu;
    case 2: return EFindBarAction::FindPrevious;
    case 3: return EFindBarAction::FindNext;
    case 4: return EFindBarAction::Replace;
    case 5: return EFindBarAction::ReplaceAll;
    case 6: OVFindBar::SetIncremental(on); return EFindBarAction::None;
    case 7: OVFindBar::SetAllDocuments(on); return EFindBarAction::None;
    // The stored count state is flipped there and on is ignored. That function handles kind 15
    // itself, so the two do not call each other endlessly.
    case 15: return OVPerformFindBarCommand(row.commandID, context, nullptr);
    case 16: return EFindBarAction::Advanced;
    case 18:
    // A click picks the mode outright: 18 shows the replace row and 19 hides it, whatever on says.
    case 19: context.showsReplace = row.kind == 18; return EFindBarAction::ModeChanged;
    default: return EFindBarAction::None;
    }
}

EFindBarAction OVPerformFindBarCommand(std::string_view commandId, CFindBarContext& context, bool* performed)
{
    const CFindButton* row = OVFindButtonOf(commandId);
    const CFindBarCommandState state = OVValidateFindBarCommand(commandId, context);
    if (performed)
        *performed = row && state.enabled;
    if (!row || !state.enabled)
        return EFindBarAction::None;
    if (row->kind == 18 || row->kind == 19) {
        // Unlike a click, command 18 flips the mode, so repeating it hides the replace row again;
        // 19 always hides it.
        context.showsReplace = row->kind == 18 && !context.showsReplace;
        return EFindBarAction::ModeChanged;
    }
    if (row->kind == 15) {
        // The state was read before this change, so checked still means the old value: turning
        // count on asks for a count, turning it off asks for nothing.
        OVFindBar::SetCountMatches(!state.checked);
        return state.checked ? EFindBarAction::None : EFindBarAction::Count;
    }
    // Buttons without a checked state arrive with on true, which their cases ignore.
    return OVFindBarButtonClicked(*row, !state.checked, context);
}
