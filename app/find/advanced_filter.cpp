// The Advanced Filter sheet's rules (see advanced_filter.h).

#include "app/find/advanced_filter.h"

#include "app/dialogs/model/dialog_text.h"
#include "app/documents/document_record.h"
#include "app/find/batch_items.h"
#include "app/find/fuzzy_options.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/folder_access.h"
#include "app/shell/strings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/safe_replace.h"
#include "core/search/find_flags.h"
#include "core/search/num_range.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the rules for editing a list of filter conditions: m_conditions is the data, m_list shows
// it as rows, and the controls show the current condition. A change updates m_conditions, after
// which ReloadRows rebuilds the rows and ShowSelected refills the controls. The flags m_bReloading
// and m_bFilling keep these refreshes from being taken as user input. File choices, clipboard
// reads and questions go through optional hooks that answer by callback, so the callbacks hold a
// weak pointer to the sheet. ValidateAll must pass before the conditions reach applyHandler or
// abortHandler.
constexpr int CheckBeep = 2;
constexpr uint64_t EnabledBit = 1;
// The bits behind the radio buttons of Kinds. TakeFlags clears all of them before it sets one, and
// a condition with none of them is a plain string.
constexpr uint64_t KindBits = ovFindReplaceEscSeq | ovFindReplaceRegExp | ovExFindNumberRange;
constexpr uint64_t NewlineKinds = ovExFindCrOnly | ovExFindLfOnly | ovExFindCrLf | ovExFindNLOthers;
constexpr uint64_t LinkFile = uint64_t(1) << 53;
constexpr uint64_t FilterBegin = uint64_t(1) << 46;
constexpr uint64_t FilterEnd = uint64_t(1) << 47;
constexpr const char* CloseKey = "OVAdvancedFilterClose";
constexpr const char* FontKey = "OVAdvancedFilterFont";
constexpr const char* AdvancedFilterTemplate = "IDD_ADVANCED_FILTER";

/// The controls enabled exactly when there is a current condition.
constexpr const char* EditIds[] = {
    "IDC_DELETE",      "IDC_COMBO_COL",  "IDC_CASE",          "IDC_ONLY_WORD",  "IDC_WHOLE_STRING",
    "IDC_NEGATIVE",    "IDC_BOOKMARKED", "IDC_UNBOOKMARKED",  "IDC_NONE",       "IDC_REG_EXP",
    "IDC_ESCAPE",      "IDC_NUMBER_RANGE", "IDC_FUZZY",       "IDC_FUZZY_OPTIONS", "IDC_SPECIFY_NL",
    "IDC_BEGIN_FILTER", "IDC_END_FILTER", "IDC_LOGICAL_OR",   "IDC_LINK_FILE"};

// Ties a radio button to its bit in a condition's flags. The buttons exclude each other, so they
// are kept apart from the independent check boxes of OVFilterFlagBoxes.
struct CKind {
    const char* id;
    uint64_t bit;  // 0: plain string
};
constexpr CKind Kinds[] = {{"IDC_NONE", 0},
                           {"IDC_REG_EXP", ovFindReplaceRegExp},
                           {"IDC_ESCAPE", ovFindReplaceEscSeq},
                           {"IDC_NUMBER_RANGE", ovExFindNumberRange}};

// Returns a pointer into the static table, or nullptr when the id is not one of the kind buttons;
// TakeFlags uses that to tell buttons from check boxes.
const CKind* KindOf(std::string_view id)
{
    for (const CKind& k : Kinds)
        if (id == k.id)
            return &k;
    return nullptr;
}

const COVFilterFlagBox* FlagBoxOf(std::string_view id)
{
    for (const COVFilterFlagBox& box : OVFilterFlagBoxes())
        if (id == box.id)
            return &box;
    return nullptr;
}

/// A numbered text, its English text when the entry is empty.
std::string Entry(uint32_t number, std::string_view english)
{
    const std::string text = OVResourceString(number);
    return OVDialogText(text.empty() ? std::string(english) : text);
}

/// A field's whole number: spaces around, an optional sign, digits (clamped to 32 bits);
/// empty text is 0; anything else is none.
std::optional<int64_t> WholeNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // An empty field counts as 0, which TakeRange then raises to the lowest position, so clearing
    // a field does not mark it as wrong.
    if (text.empty())
        return 0;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Capping at 2147483648 on each digit keeps the product within 64 bits however long the
        // text is, while the loop still rejects a later non-digit. The cap is one above INT32_MAX
        // so that "-2147483648" comes out exact; "99999999999" ends as 2147483647.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(INT32_MAX) + 1);
    }
    return std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX);
}

/// A linked file's path with a leading "~" put as the home folder.
std::string ExpandedPath(const std::u16string& string)
{
    return OVFolderAccess::WithHomeExpanded(U16ToUtf8(string));
}

// One set for the whole process, made on first use, so files granted in one sheet stay listed for
// later ones.
std::set<std::string>& Granted()
{
    static std::set<std::string> granted;
    return granted;
}

}  // namespace

const std::vector<COVFilterFlagBox>& OVFilterFlagBoxes()
{
    // Static because FlagBoxOf hands out pointers into this vector. ShowSelected and TakeFlags
    // both read it, so a check box added here is shown and taken without further code, unless its
    // bit excludes another.
    static const std::vector<COVFilterFlagBox> boxes = {
        {"IDC_CASE", ovFindReplaceCase},
        {"IDC_ONLY_WORD", ovFindReplaceOnlyWord},
        {"IDC_WHOLE_STRING", ovFindWholeString},
        {"IDC_NEGATIVE", ovFindNegative},
        {"IDC_BOOKMARKED", ovExFindBookmarkedOnly},
        {"IDC_UNBOOKMARKED", ovExFindUnbookmarkedOnly},
        {"IDC_FUZZY", ovExFindFuzzy},
        {"IDC_LINK_FILE", LinkFile},
        {"IDC_LOGICAL_OR", ovFindLogicalOr},
        {"IDC_BEGIN_FILTER", FilterBegin},
        {"IDC_END_FILTER", FilterEnd},
        {"IDC_SPECIFY_NL", ovExFindMatchNL},
        {"IDC_CR_ONLY", ovExFindCrOnly},
        {"IDC_LF_ONLY", ovExFindLfOnly},
        {"IDC_CR_LF", ovExFindCrLf},
        {"IDC_OTHERS", ovExFindNLOthers},
    };
    return boxes;
}

// ---- making --------------------------------------------------------------------------------

std::shared_ptr<OVAdvancedFilterSheet> OVAdvancedFilterSheet::InitWithConditionsHeadings(std::vector<OVFilterCondition> conditions,
                                                                                         std::vector<std::string> headings)
{
    // Without the template the sheet is still made, through the constructor that takes no dialog;
    // both constructors end in Init.
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(AdvancedFilterTemplate);
    if (dialog)
        return std::make_shared<OVAdvancedFilterSheet>(*dialog, std::move(conditions), std::move(headings));
    return std::make_shared<OVAdvancedFilterSheet>(std::move(conditions), std::move(headings));
}

std::shared_ptr<OVAdvancedFilterSheet> OVAdvancedFilterSheet::InitWithConditionsColumns(std::vector<OVFilterCondition> conditions,
                                                                                        int32_t columns)
{
    std::vector<std::string> headings;
    // Columns without headings are named by their number counted from 1, so 3 columns give "1",
    // "2" and "3".
    for (int32_t i = 0; i < columns; ++i)
        headings.push_back(std::to_string(i + 1));
    return InitWithConditionsHeadings(std::move(conditions), std::move(headings));
}

OVAdvancedFilterSheet::OVAdvancedFilterSheet(const OVDialogTemplate& dialog, std::vector<OVFilterCondition> conditions,
                                             std::vector<std::string> headings)
    : COVDialogModel(dialog)
{
    Init(std::move(conditions), std::move(headings));
}

OVAdvancedFilterSheet::OVAdvancedFilterSheet(std::vector<OVFilterCondition> conditions, std::vector<std::string> headings)
{
    Init(std::move(conditions), std::move(headings));
}

// Shared by both constructors. The list callbacks are set before the first ReloadRows, which is
// harmless because ListChanged returns while m_bReloading is set. The rows must exist before
// SetSelectedIndex picks the first of them.
void OVAdvancedFilterSheet::Init(std::vector<OVFilterCondition> conditions, std::vector<std::string> headings)
{
    m_conditions = std::move(conditions);
    m_headings = std::move(headings);
    // Column 0 is the condition's string; the column and flag texts of the other two cells are
    // derived and change only through the controls.
    m_list.SetEditableColumn(0);
    m_list.changed = [this] { ListChanged(); };
    m_list.edited = [this](int64_t row, const std::string& text) {
        FindEdited(row, text);
        ChangedLater();
    };
    SetCheck("IDC_CLOSE_FINISHED", OVUserDefaults::Standard().Bool(CloseKey).value_or(true) ? 1 : 0);
    ReloadRows();
    SetSelectedIndex(m_conditions.empty() ? -1 : 0);
}

// Copies the conditions into the records that OVWriteFilterConditions takes. Copying and exporting
// both go through here, so a field left out would be missing from both.
std::vector<CFilterDlgItem> OVAdvancedFilterSheet::CoreItems(const std::vector<OVFilterCondition>& conditions)
{
    std::vector<CFilterDlgItem> items;
    items.reserve(conditions.size());
    for (const OVFilterCondition& c : conditions) {
        CFilterDlgItem item;
        item.m_strFind = c.string;
        item.m_nFlags = c.flags;
        item.m_nColumn = c.column;
        item.m_nBegin = c.begin;
        item.m_nEnd = c.end;
        items.push_back(std::move(item));
    }
    return items;
}

// ---- properties ----------------------------------------------------------------------------

void OVAdvancedFilterSheet::SetFilterOn(bool on)
{
    // m_bAborted is the reverse of the filter being on; ShowSelected then brings IDC_ABORT into
    // line.
    m_bAborted = !on;
    ShowSelected();
}

int64_t OVAdvancedFilterSheet::SelectedIndex() const
{
    const int64_t row = m_list.SelectedRow();
    // The row is checked against m_conditions because the list can briefly hold more rows than
    // there are conditions, between a change of the data and ReloadRows. Callers may index with
    // any result that is not -1.
    return row >= 0 && size_t(row) < m_conditions.size() ? row : -1;
}

void OVAdvancedFilterSheet::SetSelectedIndex(int64_t row)
{
    SelectOnly(row);
    ShowSelected();
}

// The pointer leads into m_conditions, so it must not be used after conditions are inserted or
// erased.
const OVFilterCondition* OVAdvancedFilterSheet::Selected() const
{
    const int64_t row = SelectedIndex();
    return row < 0 ? nullptr : &m_conditions[size_t(row)];
}

std::vector<size_t> OVAdvancedFilterSheet::SelectedIndexes() const
{
    std::vector<size_t> indexes;
    // Ranges are half open, and rows beyond the conditions are dropped, so each returned index can
    // be used on m_conditions.
    for (const auto& [first, end] : m_list.SelectedRows().Ranges())
        for (int64_t i = first; i < end && size_t(i) < m_conditions.size(); ++i)
            indexes.push_back(size_t(i));
    return indexes;
}

std::vector<OVFilterCondition> OVAdvancedFilterSheet::SelectedConditions() const
{
    std::vector<OVFilterCondition> selected;
    for (const size_t i : SelectedIndexes())
        selected.push_back(m_conditions[i]);
    return selected;
}

void OVAdvancedFilterSheet::SelectOnly(int64_t row)
{
    // The old value is put back instead of false, so a call made inside another guarded step does
    // not lift that step's guard. Without the guard ListChanged would treat this selection as the
    // user's and report a change.
    const bool was = std::exchange(m_bReloading, true);
    // A row out of range clears the selection instead of reaching the list.
    m_list.SetSelectedRow(row >= 0 && size_t(row) < m_conditions.size() ? row : -1);
    m_bReloading = was;
}

void OVAdvancedFilterSheet::ChangedLater()
{
    if (hooks.changedLater)
        hooks.changedLater();
}

void OVAdvancedFilterSheet::EndEdit()
{
    if (hooks.endEdit)
        hooks.endEdit();
}

void OVAdvancedFilterSheet::Alert(const std::string& message, const std::string& detail)
{
    // The beep stands in for the message only when there is no alert hook or the hook reports that
    // it showed nothing. Refuse differs: it beeps first in every case.
    if (!hooks.alert || !hooks.alert(message, detail))
        OVBeep(CheckBeep);
}

void OVAdvancedFilterSheet::Refuse(const std::string& message, const std::string& detail)
{
    OVBeep(CheckBeep);
    if (hooks.alert)
        hooks.alert(message, detail);
}

// ---- cells ---------------------------------------------------------------------------------

std::string OVAdvancedFilterSheet::ColumnText(const OVFilterCondition& c) const
{
    if (c.column == -1)
        return Entry(386, "(Whole line)");
    if (c.column == -2) {
        std::string range;
        // begin counts from 0 and end is the last position counted from 1, so only begin gets 1
        // added: begin 2 and end 5 show "3...5". With -1 for begin and 5 for end the text is
        // "*...5"; with 2 and -1 it is "3...*".
        if (c.begin == -1 && c.end != -1)
            range = "*..." + std::to_string(c.end);
        else if (c.end == -1)
            range = std::to_string(c.begin < 0 ? 1 : int64_t(c.begin) + 1) + "...*";
        else
            range = std::to_string(int64_t(c.begin) + 1) + "..." + std::to_string(c.end);
        return Entry(132, "Custom") + " (" + range + ")";
    }
    if (c.column >= 0 && size_t(c.column) < m_headings.size())
        return m_headings[size_t(c.column)];
    // A condition may name a column past the headings, for instance after an import; column 7 with
    // 3 headings is shown as "8".
    return std::to_string(int64_t(c.column) + 1);
}

std::string OVAdvancedFilterSheet::FlagsText(uint64_t flags)
{
    // The letters come padded with spaces for flags that are not set; only the outer ones are cut,
    // so gaps between letters stay.
    std::string letters = U16ToUtf8(OVFilterFlagLetters(flags));
    const size_t first = letters.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return letters.substr(first, letters.find_last_not_of(' ') - first + 1);
}

void OVAdvancedFilterSheet::ReloadRows()
{
    const bool was = std::exchange(m_bReloading, true);
    // The selection is copied before SetRows and put back afterwards, cut to the new number of
    // rows. It goes by index and not by condition, so callers that insert, remove or move
    // conditions set the selection themselves afterwards.
    COVIndexSet selection = m_list.SelectedRows();
    OVListRowTexts rows;
    rows.reserve(m_conditions.size());
    std::vector<int8_t> checks;
    checks.reserve(m_conditions.size());
    for (const OVFilterCondition& c : m_conditions) {
        rows.push_back({U16ToUtf8(c.string), ColumnText(c), FlagsText(c.flags)});
        checks.push_back(c.Enabled() ? 1 : 0);
    }
    m_list.SetRows(std::move(rows));
    m_list.SetChecks(std::move(checks));
    selection.Truncate(int64_t(m_conditions.size()));
    if (!(m_list.SelectedRows() == selection))
        m_list.SetSelectedRows(selection);
    m_bReloading = was;
}

// Called by the list for a click on a check box as well as for a new selection, so it first
// compares the check marks with the conditions to find out which it was.
void OVAdvancedFilterSheet::ListChanged()
{
    if (m_bReloading)
        return;
    // A row's check box clicked: its condition's enabled bit follows.
    const std::vector<int8_t>& checks = m_list.Checks();
    for (size_t i = 0; i < m_conditions.size() && i < checks.size(); ++i)
        if ((checks[i] == 1) != m_conditions[i].Enabled()) {
            EnabledClicked(int64_t(i), checks[i] == 1);
            // EnabledClicked reloads the rows and thereby rewrites the very check marks this loop
            // is reading, so the loop stops at the first row that differs.
            break;
        }
    ShowSelected();
    ChangedLater();
}

// ---- showing the current condition ---------------------------------------------------------

void OVAdvancedFilterSheet::ShowSelected()
{
    // While this is set, TextChanged, TakeFlags and the column choice do nothing, so filling the
    // controls does not write their half-filled state back into the conditions.
    const bool was = std::exchange(m_bFilling, true);
    // The range fields are refilled from the condition below, so marks for what was typed there no
    // longer apply.
    m_marked.clear();
    const OVFilterCondition* c = Selected();
    for (const char* id : EditIds)
        SetEnabled(id, c != nullptr);
    // Fuzzy search excludes these two kinds, as TakeFlags enforces in both directions, so its box
    // is disabled for them.
    if (c && (c->flags & (ovFindReplaceRegExp | ovExFindNumberRange)))
        SetEnabled("IDC_FUZZY", false);
    SetEnabled("IDC_ABORT", FilterOn());

    m_columnItems.clear();
    m_columnItems.emplace_back(-1, Entry(386, "(Whole line)"));
    m_columnItems.emplace_back(-2, Entry(132, "Custom"));
    // The choices reach as far as the condition's own column even without a heading. With 3
    // headings and column 7, n is 8 and the last five items are named "4" to "8". For -1 and -2
    // the second value is at most 0 and changes nothing.
    const int64_t n = std::max<int64_t>(int64_t(m_headings.size()), c ? int64_t(c->column) + 1 : 0);
    for (int64_t i = 0; i < n; ++i)
        m_columnItems.emplace_back(int32_t(i), size_t(i) < m_headings.size() ? m_headings[size_t(i)] : std::to_string(i + 1));
    const int32_t column = c ? c->column : -1;
    // Index 0 is the whole line, which also stands when there is no current condition.
    int32_t chosen = 0;
    for (size_t i = 0; i < m_columnItems.size(); ++i)
        if (m_columnItems[i].first == column)
            chosen = int32_t(i);
    SetSelected("IDC_COMBO_COL", chosen);

    const uint64_t flags = c ? c->flags : 0;
    for (const COVFilterFlagBox& box : OVFilterFlagBoxes())
        SetCheck(box.id, (flags & box.bit) ? 1 : 0);
    // The button with bit 0 is on when the condition has none of KindBits. Without a condition
    // every button is off.
    for (const CKind& k : Kinds)
        SetCheck(k.id, c && (k.bit ? (flags & k.bit) != 0 : (flags & KindBits) == 0) ? 1 : 0);
    // The line-end boxes mean something only while ovExFindMatchNL is set, so they follow it as
    // well as the condition.
    for (const char* id : {"IDC_CR_ONLY", "IDC_LF_ONLY", "IDC_CR_LF", "IDC_OTHERS"})
        SetEnabled(id, c && (flags & ovExFindMatchNL));
    // The first condition has none before it to be combined with; the index is also -1 here when
    // nothing is current.
    if (SelectedIndex() <= 0)
        SetEnabled("IDC_LOGICAL_OR", false);

    const bool custom = c && c->column == -2;
    const bool last = custom && c->begin == -1;
    const bool allRest = custom && c->end == -1;
    SetCheck("IDC_LAST", last ? 1 : 0);
    SetCheck("IDC_ALL_REST", allRest ? 1 : 0);
    SetEnabled("IDC_LAST", custom);
    SetEnabled("IDC_ALL_REST", custom);
    SetEnabled("IDC_BEGIN", custom && !last);
    SetEnabled("IDC_END", custom && !allRest);
    // Shows begin counted from 1, the reverse of TakeRange: a stored 2 appears as 3, while end is
    // shown as stored.
    SetText("IDC_BEGIN", custom && c->begin >= 0 ? std::to_string(int64_t(c->begin) + 1) : std::string());
    SetText("IDC_END", custom && c->end >= 0 ? std::to_string(c->end) : std::string());
    ShowEnableAll();
    m_bFilling = was;
}

void OVAdvancedFilterSheet::ShowEnableAll()
{
    const size_t on = size_t(std::count_if(m_conditions.begin(), m_conditions.end(),
                                           [](const OVFilterCondition& c) { return c.Enabled(); }));
    // Three states: 0 when no condition is enabled, which includes an empty list, 1 when all are,
    // and -1 for a mixture. With 2 of 3 enabled the box shows -1.
    SetCheck("IDC_ENABLE_ALL", on == 0 ? 0 : on == m_conditions.size() ? 1 : -1);
}

// ---- taking the controls -------------------------------------------------------------------

void OVAdvancedFilterSheet::TakeFlags(std::string_view id)
{
    const int64_t current = SelectedIndex();
    if (current < 0 || m_bFilling)
        return;
    const CKind* kind = KindOf(id);
    const COVFilterFlagBox* box = FlagBoxOf(id);
    if ((kind && Check(id) != 1) || (!kind && !box))
        return;  // a radio button turned off by its partner
    // Linking concerns the string, which holds a path then, so it is set for the current condition
    // alone; other flags go to the whole selection.
    std::vector<size_t> targets = id == "IDC_LINK_FILE" ? std::vector<size_t>{size_t(current)} : SelectedIndexes();
    const uint64_t currentBefore = m_conditions[size_t(current)].flags;
    std::vector<CNoted> noted;
    // The flags as they were before the change, kept so that a cancelled fuzzy question can be
    // undone for each target.
    for (const size_t t : targets)
        noted.push_back({t, m_conditions[t].flags});
    const bool on = Check(id) == 1;
    for (const size_t t : targets) {
        uint64_t f = m_conditions[t].flags;
        if (kind) {
            // Clearing all kinds first keeps them exclusive: going from regular expression to
            // number range drops the first bit before the second is set.
            f &= ~KindBits;
            f |= kind->bit;
            if (kind->bit == ovFindReplaceRegExp || kind->bit == ovExFindNumberRange)
                f &= ~ovExFindFuzzy;
        } else if (on) {
            // Turning a box on also clears the bits that contradict it: bookmarked against
            // unbookmarked, begin against end, fuzzy against regular expression and number range.
            // Turning on ovExFindMatchNL with no line-end kind chosen sets all four, as otherwise
            // no line end would be selected.
            f |= box->bit;
            if (box->bit == ovExFindBookmarkedOnly)
                f &= ~ovExFindUnbookmarkedOnly;
            else if (box->bit == ovExFindUnbookmarkedOnly)
                f &= ~ovExFindBookmarkedOnly;
            else if (box->bit == FilterBegin)
                f &= ~FilterEnd;
            else if (box->bit == FilterEnd)
                f &= ~FilterBegin;
            else if (box->bit == ovExFindMatchNL && !(f & NewlineKinds))
                f |= NewlineKinds;
            else if (box->bit == ovExFindFuzzy)
                f &= ~(ovFindReplaceRegExp | ovExFindNumberRange);
        } else {
            f &= ~box->bit;
        }
        m_conditions[t].flags = f;
    }
    ShowSelected();
    ReloadRows();
    // The question is asked only when the current condition changes from not fuzzy to fuzzy, so
    // clicks on other boxes of an already fuzzy condition do not repeat it.
    const bool gainedFuzzy = !(currentBefore & ovExFindFuzzy) && (m_conditions[size_t(current)].flags & ovExFindFuzzy);
    if (!gainedFuzzy)
        return;
    // The flags are already changed when the question is asked, and a result of 0 takes them back.
    // The sheet may be gone or the list shorter by the time of the answer, hence the weak pointer
    // and the index check.
    const auto done = [weak = Weak(), noted, current](int result) {
        const std::shared_ptr<OVAdvancedFilterSheet> self = weak.lock();
        if (!self || result != 0)
            return;
        // Cancelled: every target gets its flags back.
        for (const CNoted& n : noted)
            if (n.index < self->m_conditions.size())
                self->m_conditions[n.index].flags = n.flags;
        self->ReloadRows();
        if (self->SelectedIndex() == current)
            self->ShowSelected();
        self->ChangedLater();
    };
    if (hooks.confirmFuzzy)
        hooks.confirmFuzzy(done);
    else
        OVFuzzyOptions::TurnOnForWindow(nullptr, done);
}

// Stores the custom range from the two fields and their boxes. Nothing is stored while a needed
// field is no whole number; the field is marked instead, and ValidateAll refuses to go on until it
// is corrected. A field whose box is on is not needed and is not checked.
void OVAdvancedFilterSheet::TakeRange()
{
    const int64_t current = SelectedIndex();
    if (current < 0)
        return;
    const bool last = Check("IDC_LAST") == 1;
    const bool allRest = Check("IDC_ALL_REST") == 1;
    const std::optional<int64_t> begin = WholeNumber(Text("IDC_BEGIN"));
    const std::optional<int64_t> end = WholeNumber(Text("IDC_END"));
    m_marked.clear();
    if (!last && !begin)
        m_marked.insert("IDC_BEGIN");
    if (!allRest && !end)
        m_marked.insert("IDC_END");
    if (!m_marked.empty())
        return;  // the range waits until every field holds a whole number
    // Turns the typed begin into an offset from 0 and keeps end as typed, with 1 as the lowest
    // position for both. Typing 3 and 5 stores 2 and 5; typing 0 and 0 stores 0 and 1. -1 stands
    // for the box being on.
    const int32_t b = last ? -1 : *begin < 2 ? 0 : int32_t(*begin - 1);
    const int32_t e = allRest ? -1 : *end < 2 ? 1 : int32_t(*end);
    for (const size_t i : SelectedIndexes())
        if (int64_t(i) == current || m_conditions[i].column == -2) {
            m_conditions[i].begin = b;
            m_conditions[i].end = e;
        }
    ReloadRows();
}

void OVAdvancedFilterSheet::TextChanged(std::string_view id)
{
    if (!m_bFilling && (id == "IDC_BEGIN" || id == "IDC_END"))
        TakeRange();
}

// ---- validation and the actions ------------------------------------------------------------

bool OVAdvancedFilterSheet::ValidateAll()
{
    // An open cell edit is ended first, so that its text can reach the condition through
    // FindEdited before the conditions are checked.
    EndEdit();
    // The row is selected before the alert, so the message appears with the offending condition
    // already shown in the controls.
    const auto fail = [this](int64_t row, const std::string& message, const std::string& detail) {
        SelectOnly(row);
        ShowSelected();
        Alert(message, detail);
        return false;
    };
    // A range field holding no whole number keeps its text until it is mended.
    for (const char* id : {"IDC_BEGIN", "IDC_END"})
        if (FieldMarked(id)) {
            // Returns without going through fail, whose ShowSelected would clear the marks and
            // overwrite what the user typed.
            Alert(OVLocalizedWith("The range field “%s” does not hold a whole number.", Text(id)), Text(id));
            return false;
        }
    const CNumberLocale locale = BasicNumberLocale();
    for (size_t i = 0; i < m_conditions.size(); ++i) {
        const OVFilterCondition& c = m_conditions[i];
        // Disabled conditions are not checked, so an unfinished one can stay in the list without
        // blocking OK.
        if (!c.Enabled())
            continue;
        // The string of a linked condition is a path and not a range, so it is left to the file
        // check below.
        if ((c.flags & ovExFindNumberRange) && !(c.flags & LinkFile)) {
            CNumRange range;
            if (range.ParseStringChars(c.string.c_str(), locale.m_wchDec, locale.m_wchThousand, c.flags) == 0)
                return fail(int64_t(i), Entry(761, "An incorrect number/IP address range format was detected."),
                            U16ToUtf8(c.string));
        }
        if (c.flags & LinkFile) {
            const std::string path = ExpandedPath(c.string);
            struct stat st {};
            // Only ENOENT is reported as a missing file; other failures, such as a folder without
            // permission, fall through to the message that the file cannot be read.
            if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
                return fail(int64_t(i), OVLocalizedWith("The file “%s” does not exist.", OVDisplayText(path)), path);
            bool readable = false;
            // The type is tested before opening, because opening a pipe or device can have effects
            // of its own. The path could lead elsewhere by the time of the open, so O_NONBLOCK
            // keeps that from waiting on a pipe and fstat tests the type of what was really
            // opened.
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                if (fd >= 0) {
                    struct stat opened {};
                    readable = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
                    ::close(fd);
                }
            }
            if (!readable)
                return fail(int64_t(i), OVLocalizedWith("The file “%s” cannot be read.", OVDisplayText(path)), path);
        }
    }
    return true;
}

void OVAdvancedFilterSheet::EndWithResponse(int response)
{
    EndEdit();
    // Ending the edit runs the window's hook, and the dialog may have been ended before, so a
    // second end changes neither m_aborted nor the result.
    if (Finished())
        return;
    m_aborted = response == -1001;
    Finish(response == 1);
}

// Returns true when the caller should close the dialog, which is when validation passed and
// IDC_CLOSE_FINISHED is on. With the box off, the conditions go to applyHandler and the sheet
// stays open.
bool OVAdvancedFilterSheet::OkClicked(bool bookmark)
{
    if (!ValidateAll())
        return false;
    m_bookmark = bookmark;
    if (Check("IDC_CLOSE_FINISHED") == 1)
        return true;
    if (applyHandler) {
        EndEdit();
        applyHandler(m_conditions);
        m_bAborted = bookmark;  // a filter is in force after OK, not after Bookmark All
        ShowSelected();
    }
    return false;
}

// With an abortHandler the sheet stays open and only the filter is turned off; without one the
// dialog ends with -1001, which EndWithResponse records in m_aborted.
void OVAdvancedFilterSheet::AbortClicked()
{
    if (!ValidateAll())
        return;
    if (!abortHandler) {
        EndWithResponse(-1001);
        return;
    }
    abortHandler(m_conditions);
    m_bAborted = true;
    ShowSelected();
}

bool OVAdvancedFilterSheet::DialogOK()
{
    return OkClicked(false);
}

// Sends each control to its action. The order of the branches matters for IDC_LINK_FILE: turned on
// with a current condition it asks for a file, and in any other case it falls through to TakeFlags
// at the end.
void OVAdvancedFilterSheet::DialogCommand(const std::string& id)
{
    if (id == "IDC_BOOKMARK_ALL") {
        if (OkClicked(true))
            EndWithResponse(1);
    } else if (id == "IDC_ABORT") {
        AbortClicked();
    } else if (id == "IDC_IMPORT") {
        ImportConditions();
    } else if (id == "IDC_EXPORT") {
        ExportConditions();
    } else if (id == "IDC_ADD") {
        AddCondition();
    } else if (id == "IDC_DELETE") {
        DeleteCondition();
    } else if (id == "IDC_CONTEXT_MENU") {
        // The window pops the list menu up under the button.
    } else if (id == "IDC_LINK_FILE" && Check(id) == 1 && Selected()) {
        ChooseLinkedFile();
    } else if (id == "IDC_SELECT_ALL") {
        m_list.SelectAll();
        ShowSelected();
    } else if (id == "IDC_ENABLE_ALL") {
        // A click that lands on the mixed state counts as on, so the conditions are never left
        // mixed after it.
        if (Check(id) == -1)
            SetCheck(id, 1);
        const bool on = Check(id) == 1;
        for (OVFilterCondition& c : m_conditions)
            c.flags = on ? c.flags | EnabledBit : c.flags & ~EnabledBit;
        ReloadRows();
        ShowEnableAll();
    } else if (id == "IDC_CLOSE_FINISHED") {
        OVUserDefaults::Standard().SetBool(CloseKey, Check(id) == 1);
    } else if (id == "IDC_FUZZY_OPTIONS") {
        if (hooks.fuzzyOptions)
            hooks.fuzzyOptions();
    } else if (id == "IDC_COMBO_COL") {
        // Qualified because this class has a Selected of its own, which returns the current
        // condition.
        const int32_t index = COVDialogModel::Selected(id);
        if (index < 0 || size_t(index) >= m_columnItems.size() || m_bFilling)
            return;
        // The position in the box is not the column: two entries come before the real columns, so
        // index 3 is column 1. The tag stored beside the text gives the right value.
        const int32_t tag = m_columnItems[size_t(index)].first;
        for (const size_t i : SelectedIndexes())
            m_conditions[i].column = tag;
        ShowSelected();
        ReloadRows();
    } else if (id == "IDC_LAST" || id == "IDC_ALL_REST") {
        // TakeRange runs before ShowSelected refills the fields. Turning IDC_LAST off leaves
        // IDC_BEGIN empty, which reads as 0 and is stored as 0, and the field then shows 1.
        TakeRange();
        ShowSelected();
    } else {
        TakeFlags(id);
    }
}

// ---- the list commands ---------------------------------------------------------------------

std::set<std::string> OVAdvancedFilterSheet::ListMenuEnabled() const
{
    std::set<std::string> enabled = {"ID_EDIT_PASTE", "IDC_SELECT_ALL", "IDC_IMPORT", "IDC_EXPORT", "New", "AddLinkedFile",
                                     "EditorFont"};
    const std::vector<size_t> selected = SelectedIndexes();
    if (!selected.empty()) {
        enabled.insert({"ID_EDIT_CUT", "ID_EDIT_COPY", "IDC_DELETE", "IDC_RENAME"});
        // Moving needs room on the side in question. With 4 conditions and rows 0 and 2 selected,
        // the upward commands stay off and the downward ones are on.
        if (selected.front() > 0)
            enabled.insert({"IDC_UP", "IDC_TOP"});
        if (selected.back() + 1 < m_conditions.size())
            enabled.insert({"IDC_DOWN", "IDC_BOTTOM"});
        for (const size_t i : selected)
            if (m_conditions[i].flags & LinkFile)
                enabled.insert("Open");
    }
    return enabled;
}

void OVAdvancedFilterSheet::ListMenuCommand(std::string_view id)
{
    if (id == "ID_EDIT_CUT") {
        CopyConditions();
        DeleteCondition();
    } else if (id == "ID_EDIT_COPY") {
        CopyConditions();
    } else if (id == "ID_EDIT_PASTE") {
        PasteConditions();
    } else if (id == "IDC_DELETE") {
        DeleteCondition();
    } else if (id == "IDC_RENAME") {
        if (const int64_t row = SelectedIndex(); row >= 0)
            m_list.EditRowColumn(row, 0);
    } else if (id == "IDC_SELECT_ALL") {
        m_list.SelectAll();
        ShowSelected();
    } else if (id == "IDC_UP") {
        MoveSelected(-1);
    } else if (id == "IDC_DOWN") {
        MoveSelected(1);
    } else if (id == "IDC_TOP") {
        MoveSelected(-2);
    } else if (id == "IDC_BOTTOM") {
        MoveSelected(2);
    } else if (id == "IDC_IMPORT") {
        ImportConditions();
    } else if (id == "IDC_EXPORT") {
        ExportConditions();
    } else if (id == "New") {
        AddCondition();
    } else if (id == "AddLinkedFile") {
        AddLinkedFile();
    } else if (id == "Open") {
        OpenLinkedFiles();
    } else if (id == "EditorFont") {
        ToggleEditorFont();
    }
}

void OVAdvancedFilterSheet::CopyConditions()
{
    EndEdit();
    // With nothing selected the whole list is copied.
    const std::vector<OVFilterCondition> conditions = SelectedIndexes().empty() ? m_conditions : SelectedConditions();
    std::u16string text;
    std::string refusal;
    if (!OVWriteFilterConditions(CoreItems(conditions), text, refusal)) {
        Alert(refusal, "");
        return;
    }
    if (hooks.copyText)
        hooks.copyText(U16ToUtf8(text));
}

void OVAdvancedFilterSheet::PasteConditions()
{
    if (!hooks.readText)
        return;
    // The text comes by callback, possibly after the sheet has closed; the weak pointer makes that
    // a no-op. Empty text is passed over without a beep.
    hooks.readText([weak = Weak()](std::string text) {
        const std::shared_ptr<OVAdvancedFilterSheet> self = weak.lock();
        if (!self || text.empty())
            return;
        // The clipboard is bounded as a list file is, before anything is converted.
        if (text.size() > OVFolderAccess::MaxFileBytes) {
            self->Refuse(OVLocalized("The clipboard holds more than 16 MiB of text; nothing was pasted."), "");
            return;
        }
        std::u16string converted;
        try {
            converted = Utf8ToU16(text);
        } catch (const std::bad_alloc&) {
            self->Refuse(OVLocalized("There is not enough memory to read the list; nothing was added."), "");
            return;
        }
        // Assigning a new string gives up the large buffer before the list is parsed, so the
        // original and converted texts need not be in memory together with the records.
        text = std::string();
        self->InsertConditionsOfText(converted);
        self->ChangedLater();
    });
}

// Returns true only when conditions were added. A text that parses to no records gets just a beep,
// while a text that cannot be read gets the reader's own message.
bool OVAdvancedFilterSheet::InsertConditionsOfText(std::u16string_view text)
{
    std::vector<CFilterDlgItem> items;
    std::string refusal;
    if (!OVReadFilterConditions(text, EnabledBit, items, refusal)) {
        Refuse(refusal, "");
        return false;
    }
    if (items.empty()) {
        OVBeep(CheckBeep);
        return false;
    }
    return InsertRecords(items);
}

bool OVAdvancedFilterSheet::InsertRecords(const std::vector<CFilterDlgItem>& items)
{
    // The bound is the whole list's, whatever pastes and imports came before.
    if (m_conditions.size() > OVFilterConditionsMaxRecords - std::min(items.size(), OVFilterConditionsMaxRecords)) {
        Refuse(OVLocalizedWith("The list would hold more than %lld conditions; nothing was added.",
                               int64_t(OVFilterConditionsMaxRecords)),
               "");
        return false;
    }
    const int64_t current = SelectedIndex();
    // Records go in before the current condition, or at the end when there is none. AddCondition
    // differs and inserts after it.
    const size_t at = current < 0 ? m_conditions.size() : size_t(current);
    const size_t before = m_conditions.size();
    // ReloadRows does not put its flag back when it throws, so the value is kept here; a flag left
    // on would make ListChanged ignore the user from then on.
    const bool reloading = m_bReloading;
    try {
        // All new conditions are built apart from the list first, so running out of memory here
        // leaves m_conditions untouched.
        std::vector<OVFilterCondition> made;
        made.reserve(items.size());
        for (const CFilterDlgItem& item : items) {
            OVFilterCondition c = OVFilterCondition::ConditionWithString(item.m_strFind, item.m_nFlags);
            c.column = item.m_nColumn;
            c.begin = item.m_nBegin;
            c.end = item.m_nEnd;
            made.push_back(std::move(c));
        }
        m_conditions.insert(m_conditions.begin() + ptrdiff_t(at), std::make_move_iterator(made.begin()),
                            std::make_move_iterator(made.end()));
        ReloadRows();
    } catch (const std::bad_alloc&) {
        // Back to the list as it was: the inserted conditions go, and the rows follow.
        m_bReloading = reloading;
        // The size tells where memory ran out: if the list has already grown, the insertion
        // succeeded and ReloadRows failed, so exactly the inserted range is erased.
        if (m_conditions.size() == before + items.size())
            m_conditions.erase(m_conditions.begin() + ptrdiff_t(at), m_conditions.begin() + ptrdiff_t(at + items.size()));
        // Rebuilding the rows can run out of memory again. The conditions are already right by
        // then, so only the flag is restored.
        try {
            ReloadRows();
        } catch (const std::bad_alloc&) {
            m_bReloading = reloading;
        }
        Refuse(OVLocalized("There is not enough memory to read the list; nothing was added."), "");
        return false;
    }
    SetSelectedIndex(int64_t(at));
    return true;
}

void OVAdvancedFilterSheet::ImportConditions()
{
    EndEdit();
    if (!hooks.chooseOpenFile)
        return;
    hooks.chooseOpenFile(true, [weak = Weak()](std::optional<std::string> path) {
        const std::shared_ptr<OVAdvancedFilterSheet> self = weak.lock();
        if (self && path)
            self->ImportFile(*path);
    });
}

// Reads, decodes and parses the file before the list is touched, so a bad file costs the user
// nothing.
void OVAdvancedFilterSheet::ImportFile(const std::string& path)
{
    const std::optional<std::string> bytes = OVFolderAccess::ContentsOfFile(path);
    if (!bytes) {
        // A file too large to read says so; one that cannot be read at all is ignored.
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            uint64_t(info.st_size) > OVFolderAccess::MaxFileBytes)
            Refuse(OVLocalizedWith("The file “%s” is larger than 16 MiB; it was not read.", OVDisplayText(path)), path);
        return;
    }
    // The file is read and decoded before anything is asked or removed.
    const std::optional<std::u16string> text = OVListFileText(*bytes);
    std::vector<CFilterDlgItem> items;
    std::string refusal;
    if (!text || !OVReadFilterConditions(*text, EnabledBit, items, refusal) || items.empty()) {
        Refuse(refusal.empty() ? OVLocalized("The file has no filter conditions.") : refusal, path);
        ChangedLater();
        return;
    }
    // The answer is negative to cancel, 1 to remove the old conditions and 0 to keep them. The
    // items are captured by value because the answer can come after ImportFile has returned.
    const auto insert = [weak = Weak(), items](int answer) {
        const std::shared_ptr<OVAdvancedFilterSheet> self = weak.lock();
        if (!self || answer < 0)
            return;
        if (answer == 1) {
            self->m_conditions.clear();
            // Reloading after the clear also empties the selection, so InsertRecords finds no
            // current condition and starts at the front.
            self->ReloadRows();
        }
        self->InsertRecords(items);
        self->ChangedLater();
    };
    // An empty list has nothing to remove, and without the hook nobody can be asked; both cases
    // add the items and keep what is there.
    if (m_conditions.empty() || !hooks.askRemoveOld)
        insert(0);
    else
        hooks.askRemoveOld(insert);
}

void OVAdvancedFilterSheet::ExportConditions()
{
    EndEdit();
    std::u16string text;
    std::string refusal;
    if (!OVWriteFilterConditions(CoreItems(m_conditions), text, refusal)) {
        Alert(refusal, "");
        return;
    }
    if (!hooks.chooseSaveFile)
        return;
    // The text is made before the file is chosen and captured by value, so the export holds the
    // list as it was when the command was given, and a refusal comes before the user has to pick a
    // name.
    hooks.chooseSaveFile(std::string(OVFilterListFileName), [weak = Weak(), text](std::optional<std::string> path) {
        if (const std::shared_ptr<OVAdvancedFilterSheet> self = weak.lock(); self && path)
            self->ExportText(*path, text);
    });
}

bool OVAdvancedFilterSheet::ExportTo(const std::string& path)
{
    std::u16string text;
    std::string refusal;
    if (!OVWriteFilterConditions(CoreItems(m_conditions), text, refusal)) {
        Alert(refusal, "");
        return false;
    }
    return ExportText(path, text);
}

bool OVAdvancedFilterSheet::ExportText(const std::string& path, const std::u16string& text)
{
    const std::string data = OVListFileData(text);
    // A list the import could not read back is not written (a record takes more than 16
    // bytes, so a file within the bound holds fewer records than the reader allows).
    if (data.size() > OVFolderAccess::MaxFileBytes) {
        Refuse(OVLocalized("The list is larger than a list file may be (16 MiB); it was not exported."), path);
        return false;
    }
    // The data goes to a temporary file first, and Commit puts it in place only after every byte
    // was written. A failed write aborts and sets a failure status, which skips Commit and leads
    // to the message below.
    ov::CSafeReplace replace;
    const std::u16string target = ov::posix::PathFromUtf8(path);
    ov::HRESULT status = replace.Begin(target.c_str());
    if (!ov::Failed(status) && !ov::WriteAllTo(replace.TempFd(), data)) {
        replace.Abort();
        status = ov::E_FAIL;
    }
    if (!ov::Failed(status))
        status = replace.Commit();
    if (!ov::Failed(status))
        return true;
    // A copy over the file that stopped part-way has words of its own (where the old bytes are).
    const bool ownWords = status == ov::E_OLD_BYTES_KEPT_APART || status == ov::E_NO_ROOM_TO_KEEP_OLD_BYTES;
    Refuse(OVLocalizedWith("The file “%s” cannot be written.", OVDisplayText(path)),
           ownWords ? OVErrorCodeText(status) : path);
    return false;
}

// Moves the selected conditions as one block: -2 to the top, -1 up, 1 down and 2 to the bottom.
// The list is split into the selected ones and the rest, each in its old order, and the block is
// put back into the rest, so a scattered selection is contiguous afterwards.
void OVAdvancedFilterSheet::MoveSelected(int direction)
{
    EndEdit();
    const std::vector<size_t> selected = SelectedIndexes();
    if (selected.empty())
        return;
    std::vector<OVFilterCondition> moved, rest;
    size_t next = 0;
    for (size_t i = 0; i < m_conditions.size(); ++i) {
        if (next < selected.size() && selected[next] == i) {
            moved.push_back(std::move(m_conditions[i]));
            ++next;
        } else {
            rest.push_back(std::move(m_conditions[i]));
        }
    }
    // Everything before the first selected row is unselected, so this index means the same place
    // in rest. With A B C D E and B and D selected, first is 1: moving down inserts at 2 and gives
    // A C B D E, moving up inserts at 0 and gives B D A C E.
    const size_t first = selected.front();
    size_t at = 0;
    switch (direction) {
    case -2: at = 0; break;
    case 2: at = rest.size(); break;
    case -1: at = first == 0 ? 0 : first - 1; break;
    default: at = std::min(first + 1, rest.size()); break;
    }
    rest.insert(rest.begin() + ptrdiff_t(at), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
    m_conditions = std::move(rest);
    ReloadRows();
    const bool was = std::exchange(m_bReloading, true);
    // ReloadRows has kept the old row numbers, so the selection is set anew to follow the block.
    // The elements of moved were moved out, but its size is unchanged.
    m_list.SetSelectedRows(COVIndexSet::Range(int64_t(at), int64_t(moved.size())));
    m_bReloading = was;
    ShowSelected();
}

void OVAdvancedFilterSheet::AddCondition()
{
    EndEdit();
    const int64_t current = SelectedIndex();
    // The new condition goes right after the current one, or at the end without one, and its cell
    // is opened for editing at once.
    const size_t at = current < 0 ? m_conditions.size() : size_t(current) + 1;
    m_conditions.insert(m_conditions.begin() + ptrdiff_t(at), OVFilterCondition::ConditionWithString(u"", EnabledBit));
    ReloadRows();
    SetSelectedIndex(int64_t(at));
    m_list.EditRowColumn(int64_t(at), 0);
}

void OVAdvancedFilterSheet::DeleteCondition()
{
    const std::vector<size_t> selected = SelectedIndexes();
    if (selected.empty()) {
        OVBeep(CheckBeep);
        return;
    }
    EndEdit();
    // Erasing from the back keeps the remaining indexes valid; erasing row 1 first would shift row
    // 3 to 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_conditions.erase(m_conditions.begin() + ptrdiff_t(*it));
    ReloadRows();
    const size_t first = selected.front();
    // Selects the row that moved up into the first gap, or the last row if the gap was at the end:
    // deleting rows 3 and 4 of five selects row 2.
    SetSelectedIndex(m_conditions.empty() ? -1 : int64_t(std::min(first, m_conditions.size() - 1)));
}

void OVAdvancedFilterSheet::EnabledClicked(int64_t row, bool on)
{
    if (row < 0 || size_t(row) >= m_conditions.size())
        return;
    OVFilterCondition& c = m_conditions[size_t(row)];
    c.flags = on ? c.flags | EnabledBit : c.flags & ~EnabledBit;
    ReloadRows();
    ShowEnableAll();
}

// Receives the text of an edited cell from the list. The row is checked again because the list may
// have changed while the edit was open.
void OVAdvancedFilterSheet::FindEdited(int64_t row, const std::string& text)
{
    if (row < 0 || size_t(row) >= m_conditions.size())
        return;
    m_conditions[size_t(row)].string = Utf8ToU16(text);
    ReloadRows();
}

void OVAdvancedFilterSheet::Grant(const std::string& path)
{
    OVFolderAccess::GrantUrl(path);
    Granted().insert(path);
}

const std::set<std::string>& OVAdvancedFilterSheet::GrantedFiles()
{
    return Granted();
}

void OVAdvancedFilterSheet::ChooseLinkedFile()
{
    // Runs with the chosen path, or with none when the choice was cancelled or no hook is set.
    // Either way the check mark is set to the outcome first, because TakeFlags reads it to set or
    // clear the link bit. The current condition is looked up now, since the selection may have
    // changed meanwhile.
    const auto done = [weak = Weak()](std::optional<std::string> path) {
        const std::shared_ptr<OVAdvancedFilterSheet> self = weak.lock();
        if (!self || !self->Selected())
            return;
        const int64_t current = self->SelectedIndex();
        std::optional<std::u16string> text;
        if (path) {
            std::string refusal;
            text = OVLinkedPathText(*path, refusal);
            if (!text)
                self->Refuse(refusal, "");
        }
        if (text) {
            self->Grant(*path);
            // The string is replaced only after the path was accepted; on a refusal or a cancel
            // the condition keeps its text and loses only the link bit.
            self->m_conditions[size_t(current)].string = std::move(*text);
            self->SetCheck("IDC_LINK_FILE", 1);
        } else {
            self->SetCheck("IDC_LINK_FILE", 0);
        }
        self->TakeFlags("IDC_LINK_FILE");
        self->ReloadRows();
        self->ChangedLater();
    };
    if (hooks.chooseOpenFile)
        hooks.chooseOpenFile(false, done);
    else
        done(std::nullopt);
}

void OVAdvancedFilterSheet::AddLinkedFile()
{
    if (!hooks.chooseOpenFile)
        return;
    hooks.chooseOpenFile(false, [weak = Weak()](std::optional<std::string> path) {
        const std::shared_ptr<OVAdvancedFilterSheet> self = weak.lock();
        if (!self || !path)
            return;
        std::string refusal;
        if (std::optional<std::u16string> text = OVLinkedPathText(*path, refusal)) {
            self->AddLinkedFileURL(std::move(*text));
            self->ChangedLater();
        } else {
            self->Refuse(refusal, "");
        }
    });
}

void OVAdvancedFilterSheet::AddLinkedFileURL(std::u16string text)
{
    Grant(U16ToUtf8(text));
    EndEdit();
    const OVFilterCondition* current = Selected();
    // The new condition is enabled, linked and joined by OR, and takes over the case setting of
    // the current one. This is worked out before push_back, which may move the conditions and
    // leave current dangling.
    const uint64_t flags = EnabledBit | ovFindLogicalOr | LinkFile | (current ? current->flags & ovFindReplaceCase : 0);
    m_conditions.push_back(OVFilterCondition::ConditionWithString(std::move(text), flags));
    ReloadRows();
    SetSelectedIndex(int64_t(m_conditions.size()) - 1);
}

void OVAdvancedFilterSheet::OpenLinkedFiles()
{
    std::vector<std::string> paths;
    // Unlinked conditions in the selection are passed over, as their strings are no paths; a
    // leading "~" is expanded just as ValidateAll does it.
    for (const size_t i : SelectedIndexes())
        if (m_conditions[i].flags & LinkFile)
            paths.push_back(ExpandedPath(m_conditions[i].string));
    if (!paths.empty() && hooks.openFiles)
        hooks.openFiles(paths);
}

bool OVAdvancedFilterSheet::UseEditorFont()
{
    // Off until the user has chosen; the setting is stored in the user defaults and so applies to
    // every sheet.
    return OVUserDefaults::Standard().Bool(FontKey).value_or(false);
}

void OVAdvancedFilterSheet::ToggleEditorFont()
{
    OVUserDefaults::Standard().SetBool(FontKey, !UseEditorFont());
    ReloadRows();
    if (hooks.fontChanged)
        hooks.fontChanged();
}
