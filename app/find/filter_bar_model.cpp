// The filter bar's model: its table, layout, enabling and the rules of its buttons.

#include "app/find/filter_bar_model.h"

#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace {

// Holds the filter bar's rules apart from the drawing: one button table supplies the default
// order, the command lookup, the enabling and the click results. The model copies the stored find
// flags when it is made, then changes its copy on clicks and newline choices and writes each new
// value back to the user defaults. CommandState tells how a control looks now, while ButtonClicked
// and PerformMenuCommand update state and return an action for the caller to carry out. The
// incremental setting is read from the defaults at each use, and its listeners are told after a
// write. The layout functions work on plain item lists and touch no settings.
constexpr int32_t Sep = OVFilterSeparatorKind;

// Row order is the default bar's order. The first value is the kind that CommandState and
// ButtonClicked switch on, and the last is the find flag a kind 6 button turns on or off, 0 where
// the row has none. A separator has a null command id, so code that walks the table must test the
// id before comparing it.
constexpr CFilterButton Buttons[] = {
    {0, "ID_FILTER", 0, 0},
    {1, "ID_FILTERBAR_BROWSE_EXP_F", 132, 0},
    {2, "ID_COLUMN", 0, 0},
    {3, "ID_FILTERBAR_REFRESH", 103, 0},
    {4, "ID_FILTERBAR_ABORT", 104, 0},
    {Sep, nullptr, 0, 0},
    {5, "ID_FILTERBAR_INCREMENTAL", 135, 0},
    {Sep, nullptr, 0, 0},
    {6, "ID_FILTERBAR_REG_EXP", 138, ovFindReplaceRegExp},
    {6, "ID_FILTERBAR_ESCAPE", 139, ovFindReplaceEscSeq},
    {6, "ID_FILTERBAR_NUMBER_RANGE", 119, ovExFindNumberRange},
    {6, "ID_FILTERBAR_FUZZY", 128, ovExFindFuzzy},
    {Sep, nullptr, 0, 0},
    {6, "ID_FILTERBAR_CASE", 137, ovFindReplaceCase},
    {6, "ID_FILTERBAR_ONLY_WORD", 140, ovFindReplaceOnlyWord},
    {6, "ID_FILTERBAR_WHOLE_STRING", 123, ovFindWholeString},
    {6, "ID_FILTERBAR_NEGATIVE", 106, ovFindNegative},
    {Sep, nullptr, 0, 0},
    {6, "ID_FILTERBAR_BOOKMARKED_ONLY", 120, ovExFindBookmarkedOnly},
    {6, "ID_FILTERBAR_UNBOOKMARKED_ONLY", 121, ovExFindUnbookmarkedOnly},
    {Sep, nullptr, 0, 0},
    {9, "ID_FILTERBAR_MATCH_NL", 122, ovExFindMatchNL},
    {Sep, nullptr, 0, 0},
    {7, "ID_FILTERBAR_ADVANCED", 109, 0},
    {Sep, nullptr, 0, 0},
    {11, "ID_FILTERBAR_LIMIT", 105, 0},
    {Sep, nullptr, 0, 0},
    {8, "ID_FILTERBAR_BOOKMARK", 112, 0},
    {10, "ID_FILTERBAR_EXTRACT", 113, 0},
    {Sep, nullptr, 0, 0},
    {12, "IDS_VISIBLE_LINES_ABOVE", 0, 0},
    {Sep, nullptr, 0, 0},
    {13, "IDS_VISIBLE_LINES_BELOW", 0, 0},
};
static_assert(std::size(Buttons) == 33);

// The ways of reading the text that exclude one another: turning one on in OVFilterFlagsAfterClick
// clears the other two.
constexpr uint64_t ModeBits = ovFindReplaceRegExp | ovFindReplaceEscSeq | ovExFindNumberRange;
constexpr uint64_t NewlineKinds = ovExFindCrOnly | ovExFindLfOnly | ovExFindCrLf | ovExFindNLOthers;

constexpr const char* FlagsKey = "OVFilterFlags";
constexpr const char* IncrementalKey = "OVFilterIncremental";
constexpr const char* HistoryKey = "OVFilterHistory";
constexpr const char* ExtractFlagsKey = "OVFilterExtractFlags";
constexpr const char* ExtractDelimiterKey = "OVFilterExtractDelimiter";
// Two characters, a backslash and the letter t, not a tab character.
constexpr char16_t DefaultDelimiter[] = u"\\t";

OVUserDefaults& Defaults()
{
    return OVUserDefaults::Standard();
}

bool Has(uint64_t flags, uint64_t bits) { return (flags & bits) != 0; }

/// The newline kind of a menu command, 0 for another command.
uint64_t NewlineBitOf(std::string_view id)
{
    static const std::map<std::string_view, uint64_t> bits = {{"ID_FILTERBAR_CR_ONLY", ovExFindCrOnly},
                                                                {"ID_FILTERBAR_LF_ONLY", ovExFindLfOnly},
                                                                {"ID_FILTERBAR_CR_LF", ovExFindCrLf},
                                                                {"ID_FILTERBAR_NL_OTHERS", ovExFindNLOthers}};
    const auto it = bits.find(id);
    return it == bits.end() ? 0 : it->second;
}

struct CListeners {
    // Ids start at 1 and are not reused after a removal, so an old id cannot remove a newer
    // listener.
    uint64_t next = 1;
    std::map<uint64_t, std::function<void()>> all;
};
CListeners& IncrementalListeners()
{
    static CListeners listeners;
    return listeners;
}

int32_t LayoutWidth(const CFilterBarLayoutItem& item)
{
    using EKind = CFilterBarLayoutItem::EKind;
    return item.kind == EKind::TextBox ? 200 : item.kind == EKind::Separator ? 7 : item.width;
}

}  // namespace

std::span<const CFilterButton> OVFilterButtons()
{
    return Buttons;
}

// Finds the first row with this command id. The "|" of a default separator matches no row and
// gives null, as does an unknown id.
const CFilterButton* OVFilterButtonOf(std::string_view commandId)
{
    for (const CFilterButton& b : Buttons)
        if (b.commandID && commandId == b.commandID)
            return &b;
    return nullptr;
}

// Kinds 7 and 9 count as toggles because they show a checked state, although ButtonClicked answers
// them with an action and changes no flag itself.
bool OVFilterButtonToggles(const CFilterButton& row)
{
    return row.kind == 5 || row.kind == 6 || row.kind == 7 || row.kind == 9 || row.kind == 11;
}

std::vector<std::string> OVFilterBarDefaultButtons()
{
    std::vector<std::string> list;
    for (const CFilterButton& b : Buttons)
        list.emplace_back(b.commandID ? b.commandID : "|");
    return list;
}

// Puts "ID_FILTER" in front when the stored band lacks it, so the text box cannot be lost from the
// bar. The placing itself is left to OVPlaceBarItems, which is told which ids the table knows.
std::vector<std::string> OVArrangeFilterBarItems(const std::vector<std::string>& band)
{
    std::vector<std::string> ids = band;
    if (std::find(ids.begin(), ids.end(), "ID_FILTER") == ids.end())
        ids.insert(ids.begin(), "ID_FILTER");
    return OVPlaceBarItems(ids, [](const std::string& id) { return OVFilterButtonOf(id) != nullptr; });
}

// Places items from left to right and returns one place for each item, at the same index; a hidden
// item keeps its default place and takes no room. For example, with a bar width of 516 and no
// grip, 500 points are available. If the items need 520, the room shrinks to 484 and the chevron
// stands at 8 + 500 - 16 = 492.
CFindBarLayout OVLayoutFilterBar(const std::vector<CFilterBarLayoutItem>& items, int32_t barWidth, int32_t gripWidth,
                                 int32_t iconSize)
{
    CFindBarLayout layout;
    layout.places.resize(items.size());
    int32_t need = 0;
    for (const CFilterBarLayoutItem& item : items)
        if (!item.hidden)
            need += LayoutWidth(item) + item.gap;
    // The floor of 200 keeps the room positive on a very narrow bar, at the price of places that
    // may run past the bar's edge.
    const int32_t available = std::max(barWidth - 16 - gripWidth, 200);
    const bool fits = need <= available;
    const int32_t room = fits ? available : available - 16;
    const int32_t x0 = gripWidth + 8;
    int32_t at = 0;
    bool clipping = false;
    using EKind = CFilterBarLayoutItem::EKind;
    for (size_t i = 0; i < items.size(); ++i) {
        const CFilterBarLayoutItem& item = items[i];
        if (item.hidden)
            continue;
        // The text box gives way first: it shrinks so that one icon button with 6 points of
        // padding still fits beside it. With a room of 184 and 16 point icons it gets 184 - 22 =
        // 162 instead of 200.
        const int32_t width = item.kind == EKind::TextBox     ? std::min(room - (iconSize + 6), 200)
                              : item.kind == EKind::Separator ? 7
                                                              : item.width;
        // Once one item does not fit, every later visible item is clipped too, even a narrower
        // one, so the bar shows an unbroken run from the left.
        clipping = clipping || at + width > room;
        CFindBarPlace& place = layout.places[i];
        if (clipping) {
            place.clipped = true;
            continue;
        }
        place.x = x0 + at + (item.kind == EKind::Separator ? 3 : 0);
        place.width = item.kind == EKind::Separator ? 1 : width;
        at += width + item.gap;
    }
    layout.chevronShown = !fits;
    layout.chevronX = x0 + available - 16;
    layout.height = iconSize + 14;
    return layout;
}

int32_t OVFilterBarNaturalWidth(const std::vector<CFilterBarLayoutItem>& items, int32_t gripWidth)
{
    int32_t width = 32 + gripWidth;
    for (const CFilterBarLayoutItem& item : items)
        if (!item.hidden)
            width += LayoutWidth(item);
    return width;
}

// Turning a bit off clears just that bit; turning it on also clears the bits it cannot stand with.
// The clicked bit itself survives, so regular expression on top of escape sequence leaves regular
// expression alone.
uint64_t OVFilterFlagsAfterClick(uint64_t flags, uint64_t bit, bool on)
{
    uint64_t n = on ? flags | bit : flags & ~bit;
    if (!on)
        return n;
    if (Has(bit, ModeBits))
        n &= ~(ModeBits & ~bit);
    // Fuzzy excludes regular expression and number range in both directions, but may stand
    // together with escape sequences.
    if (bit == ovExFindFuzzy)
        n &= ~(ovFindReplaceRegExp | ovExFindNumberRange);
    else if (bit == ovFindReplaceRegExp || bit == ovExFindNumberRange)
        n &= ~ovExFindFuzzy;
    if (bit == ovExFindUnbookmarkedOnly)
        n &= ~ovExFindBookmarkedOnly;
    if (bit == ovExFindBookmarkedOnly)
        n &= ~ovExFindUnbookmarkedOnly;
    return n;
}

// Flips one bit. Turning newline matching on with no kind chosen selects all four kinds, since
// otherwise it would start with none. Turning it off leaves the kinds in place, so the next time
// on brings the same choice back.
uint64_t OVFilterFlagsAfterNewlineToggle(uint64_t flags, uint64_t bit)
{
    const bool kindBefore = Has(flags, NewlineKinds);
    flags ^= bit;
    if (bit == ovExFindMatchNL && Has(flags, ovExFindMatchNL) && !kindBefore)
        flags |= NewlineKinds;
    return flags;
}

// Reads a line count typed by the user: leading blanks, one sign, then digits up to the first
// other character. " +12x" gives 12, "250" gives 99, and "-5", "abc" or an empty text give 0.
int32_t OVFilterLinesOf(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // Capping at 1000 on each digit keeps a long run of digits from overflowing, and is still
        // above the final limit of 99.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1000);
    }
    if (!digits || negative)
        return 0;
    return int32_t(std::min<int64_t>(value, 99));
}

// ---- shared settings -----------------------------------------------------------------------

uint64_t OVFilterBarSettings::Flags()
{
    return uint64_t(Defaults().Int(FlagsKey).value_or(0)) & OVFilterKeptFlags;
}

void OVFilterBarSettings::SetFlags(uint64_t flags)
{
    Defaults().SetInt(FlagsKey, int64_t(flags & OVFilterKeptFlags));
}

bool OVFilterBarSettings::Incremental()
{
    return Defaults().Bool(IncrementalKey).value_or(true);
}

// Stores the value before telling the listeners, so one that reads Incremental() sees the new
// state. They run even when the value did not change.
void OVFilterBarSettings::SetIncremental(bool on)
{
    Defaults().SetBool(IncrementalKey, on);
    // A listener may remove itself (its bar closes): walk a copy of the ids.
    std::vector<uint64_t> ids;
    for (const auto& [id, fn] : IncrementalListeners().all)
        ids.push_back(id);
    for (uint64_t id : ids) {
        // Looked up again because an earlier listener may have removed this one. One added during
        // the walk is not called this time.
        const auto it = IncrementalListeners().all.find(id);
        if (it != IncrementalListeners().all.end()) {
            // The copy keeps the function alive while it runs; erasing its own map entry would
            // otherwise destroy it in mid-call.
            const std::function<void()> fn = it->second;
            fn();
        }
    }
}

uint64_t OVFilterBarSettings::AddIncrementalListener(std::function<void()> listener)
{
    CListeners& l = IncrementalListeners();
    const uint64_t id = l.next++;
    l.all[id] = std::move(listener);
    return id;
}

void OVFilterBarSettings::RemoveIncrementalListener(uint64_t id)
{
    IncrementalListeners().all.erase(id);
}

std::vector<std::u16string> OVFilterBarSettings::History()
{
    std::vector<std::u16string> out;
    // A settings file edited by hand may hold more, or longer, texts than are ever written.
    if (const std::optional<std::vector<std::string>> list = Defaults().Strings(HistoryKey))
        for (const std::string& s : *list) {
            if (out.size() >= OVFilterHistoryLength)
                break;
            // A UTF-16 unit needs at most 3 bytes of UTF-8, so this limit cannot reject a text
            // that is short enough to keep.
            if (s.size() > 4 * OVFilterHistoryMaxUnits)
                continue;  // longer than any kept text: not converted at all
            std::u16string text = Utf8ToU16(s);
            if (!text.empty() && text.size() <= OVFilterHistoryMaxUnits)
                out.push_back(std::move(text));
        }
    return out;
}

// Moves the text to the front, newest first, and drops the oldest beyond the limit. With "a", "b",
// "c" stored, adding "c" gives "c", "a", "b". The comparison is exact, so texts that differ in
// case are separate entries.
void OVFilterBarSettings::AddRecent(const std::u16string& text)
{
    if (text.empty() || text.size() > OVFilterHistoryMaxUnits)
        return;
    std::vector<std::u16string> list = History();
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
    list.insert(list.begin(), text);
    list.resize(std::min(list.size(), OVFilterHistoryLength));
    std::vector<std::string> utf8;
    for (const std::u16string& s : list)
        utf8.push_back(U16ToUtf8(s));
    Defaults().SetStrings(HistoryKey, utf8);
}

bool OVFilterExtractOptions::AllMatches()
{
    return (Defaults().Int(ExtractFlagsKey).value_or(0) & 1) != 0;
}

// A stored empty delimiter is returned as empty; the default is used when no string is stored.
std::u16string OVFilterExtractOptions::Delimiter()
{
    const std::optional<std::string> stored = Defaults().String(ExtractDelimiterKey);
    return stored ? Utf8ToU16(*stored) : std::u16string(DefaultDelimiter);
}

OVFilterExtractOptionsDialog::OVFilterExtractOptionsDialog()
{
    FillAll(OVFilterExtractOptions::AllMatches(), OVFilterExtractOptions::Delimiter());
}

void OVFilterExtractOptionsDialog::FillAll(bool all, std::u16string text)
{
    radioAll = all;
    delimiter = std::move(text);
    ShowHide();
}

void OVFilterExtractOptionsDialog::ShowHide()
{
    delimiterEnabled = radioAll;
}

// Reset changes only the sheet's fields, and nothing is stored until DialogOK. For any other
// control the caller must have set radioAll first, because ShowHide derives the enabling from it.
void OVFilterExtractOptionsDialog::DialogCommand(std::string_view control)
{
    if (control == "IDC_RESET")
        FillAll(false, DefaultDelimiter);
    else
        ShowHide();
}

// Stores the delimiter even while its field is disabled, so it is there again when all matches is
// next chosen.
void OVFilterExtractOptionsDialog::DialogOK()
{
    Defaults().SetInt(ExtractFlagsKey, radioAll ? 1 : 0);
    Defaults().SetString(ExtractDelimiterKey, U16ToUtf8(delimiter));
}

// ---- the bar's model -----------------------------------------------------------------------

COVFilterBarModel::COVFilterBarModel() : m_nFlags(OVFilterBarSettings::Flags())
{
    // Title 0 stands for all columns, so a column's index in m_nChosen is its position in the
    // document's titles plus 1.
    m_Titles.push_back(OVLocalized("All Columns"));
}

// Conditions and filter text exclude each other, so setting conditions clears the text; removing
// them does not bring it back. An empty list still counts as an advanced filter, and only a
// missing one ends it.
void COVFilterBarModel::SetConditions(std::optional<std::vector<OVFilterCondition>> conditions)
{
    m_Conditions = std::move(conditions);
    if (m_Conditions)
        m_strText.clear();
}

std::string COVFilterBarModel::Placeholder() const
{
    if (!m_Conditions)
        return OVLocalized("Filter");
    // Counts the enabled conditions alone: three conditions with one switched off read as 2.
    const int64_t n = std::count_if(m_Conditions->begin(), m_Conditions->end(),
                                    [](const OVFilterCondition& c) { return c.Enabled(); });
    return n == 1 ? OVLocalizedWith("Advanced Filter: %lu condition", n)
                  : OVLocalizedWith("Advanced Filter: %lu conditions", n);
}

// Replaces the titles and keeps the chosen column by its title, not its position. With "City"
// chosen at 2, new titles "City", "Name" move the choice to 1. If the title is gone the choice
// falls back to all columns, and of equal titles the first is taken.
void COVFilterBarModel::SetColumns(const std::vector<std::string>& titles)
{
    // Copied out before the list is rebuilt, since the old titles are lost in the next step.
    const std::optional<std::string> chosen =
        m_nChosen > 0 && m_nChosen < m_Titles.size() ? std::optional<std::string>(m_Titles[m_nChosen]) : std::nullopt;
    m_Titles.assign(1, OVLocalized("All Columns"));
    m_Titles.insert(m_Titles.end(), titles.begin(), titles.end());
    m_nChosen = 0;
    if (chosen) {
        const auto it = std::find(titles.begin(), titles.end(), *chosen);
        if (it != titles.end())
            m_nChosen = size_t(it - titles.begin()) + 1;
    }
}

// Gives the enabled state, then the checked state. While an advanced filter is set, the text box
// and the buttons for syntax, incremental and find flags are disabled, but refresh, abort and the
// advanced button stay usable. An unknown id gets the default state.
CFilterBarCommandState COVFilterBarModel::CommandState(std::string_view commandId, const CFilterBarContext& context) const
{
    const CFilterButton* row = OVFilterButtonOf(commandId);
    if (!row)
        return {};
    const bool c = m_Conditions.has_value();
    const uint64_t f = m_nFlags;
    // A context that cannot say whether it is filtered is treated as filtered, so abort, bookmark
    // and extract stay enabled there.
    const bool filterMode = !context.answersFilterMode || context.filtered;
    switch (row->kind) {
    case 0: return {!c, false};
    case 1: return {!c && Has(f, ovFindReplaceEscSeq | ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy), false};
    case 2: return {ChooserEnabled(), false};
    // Some flags filter without any text, so refresh is allowed for them even when the text box is
    // empty.
    case 3: return {c || !m_strText.empty() || Has(f, OVFilterNoTextFlags), false};
    case 4: return {filterMode || c, false};
    case 5: return {!c, OVFilterBarSettings::Incremental() && !c};
    case 6:
    case 9: {
        const uint64_t b = row->findFlag;
        // Flags without effect beside the current mode are barred from clicks but still show as
        // checked if set. The bar on fuzzy is one-way: regular expression must be turned off
        // before fuzzy can be clicked, while clicking regular expression simply drops fuzzy.
        const bool barred = ((b == ovFindReplaceCase || b == ovFindReplaceOnlyWord) && Has(f, ovExFindNumberRange)) ||
                            (b == ovFindWholeString && Has(f, ovExFindFuzzy)) ||
                            (b == ovExFindFuzzy && Has(f, ovFindReplaceRegExp | ovExFindNumberRange));
        return {!c && !barred, Has(f, b)};
    }
    case 7: return {true, c};
    case 8:
    case 10: return {filterMode, false};
    case 11: return {true, context.filterLimit};
    case 12:
    case 13: return {true, false};
    default: return {};
    }
}

// Updates the state for a click and returns what the caller must do next. Kinds without a case,
// such as the text box and the line count fields, return None.
EFilterBarAction COVFilterBarModel::ButtonClicked(const CFilterButton& row, bool on)
{
    switch (row.kind) {
    case 1: return EFilterBarAction::SyntaxMenu;
    case 3:
        // AddRecent ignores an empty text, so a refresh made for flags or conditions adds nothing
        // to the history.
        OVFilterBarSettings::AddRecent(m_strText);
        return EFilterBarAction::Apply;
    case 4: return EFilterBarAction::Abort;
    case 5: OVFilterBarSettings::SetIncremental(on); return EFilterBarAction::None;
    case 6: {
        const uint64_t b = row.findFlag;
        m_nFlags = OVFilterFlagsAfterClick(m_nFlags, b, on);
        // Stored before the action is returned, so fuzzy and number range are already on when the
        // caller handles their follow-up. Turning either off is a plain change.
        OVFilterBarSettings::SetFlags(m_nFlags);
        if (on && b == ovExFindFuzzy)
            return EFilterBarAction::FuzzyConfirm;
        if (on && b == ovExFindNumberRange)
            return EFilterBarAction::NumberRange;
        return EFilterBarAction::Changed;
    }
    case 7: return EFilterBarAction::Advanced;
    case 8: return EFilterBarAction::Bookmark;
    case 9: return EFilterBarAction::NewlineMenu;
    case 10: return EFilterBarAction::ExtractMenu;
    default: return EFilterBarAction::None;
    }
}

EFilterBarAction COVFilterBarModel::ToggleNewlineFlag(uint64_t bit)
{
    m_nFlags = OVFilterFlagsAfterNewlineToggle(m_nFlags, bit) & OVFilterKeptFlags;
    OVFilterBarSettings::SetFlags(m_nFlags);
    return EFilterBarAction::Changed;
}

// The newline kinds can be chosen only while newline matching is on and no advanced filter is set.
// The three extract commands are accepted in any state, and all other ids are refused.
bool COVFilterBarModel::CanPerformMenuCommand(std::string_view commandId) const
{
    if (NewlineBitOf(commandId))
        return !m_Conditions && Has(m_nFlags, ovExFindMatchNL);
    return commandId == "ID_FILTERBAR_EXTRACT" || commandId == "ID_FILTERBAR_EXTRACT_MATCHES" ||
           commandId == "ID_FILTERBAR_EXTRACT_OPTIONS";
}

EFilterBarAction COVFilterBarModel::PerformMenuCommand(std::string_view commandId)
{
    if (!CanPerformMenuCommand(commandId))
        return EFilterBarAction::None;
    if (const uint64_t bit = NewlineBitOf(commandId))
        return ToggleNewlineFlag(bit);
    if (commandId == "ID_FILTERBAR_EXTRACT")
        return EFilterBarAction::Extract;
    if (commandId == "ID_FILTERBAR_EXTRACT_MATCHES")
        return EFilterBarAction::ExtractMatches;
    // Reached only for the options command, because CanPerformMenuCommand has refused the rest. A
    // new id accepted there needs its own branch above, or it would open the options.
    return EFilterBarAction::ExtractOptions;
}
