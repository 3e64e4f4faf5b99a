// The multi-key Sort dialog's rules (see csv_sort_multi_dialog.h).

#include "app/csv/csv_sort_multi_dialog.h"

#include "app/csv/csv_dialogs.h"
#include "app/csv/detail/dialog_parts.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

using namespace ov::csvparts;

namespace {

// Edits a list of sort keys held in three parallel vectors, m_cols, m_flags and m_list.checks,
// where one index is one key. Commands, how list changes and drags alter those vectors; ShowRows
// then rebuilds the visible rows where they changed, and ShowItem sets the pop-up, the how list
// and the buttons from the selected rows. TakeKeys packs the vectors into m_keys and stores them
// as JSON, which OVStoredSortMultiKeys reads back for the next dialog. OVSortMultiRunKeys turns
// the result into the keys a sort takes.
constexpr uint32_t ColumnsTitleEntry = 370;
constexpr uint32_t WholeLineEntry = 386;
constexpr uint32_t HowTitleEntry = 846;
// The one how row whose flags are settled here; the other rows go through OVSortHowFlags and
// OVSortHowIndex.
constexpr int64_t SimilarityRow = 17;

constexpr const char* KeysKey = "OVSortMultiKeys";
constexpr const char* EntireGroupKey = "OVSortMultiEntireGroup";
constexpr const char* SelOnlyKey = "OVSortMultiSelOnly";

/// The similarity row's flag word (the sort-how table's reverse row is another sort here).
constexpr uint32_t SimilarityFlags = 0x8000A000u;

// Needed when no template supplies them; AddMissing skips an id the model already holds.
constexpr CControl SortMultiControls[] = {
    {"IDC_LIST", OVControlKind::ListView},        {"IDC_LIST_HOW", OVControlKind::ListView},
    {"IDC_COMBO_COL", OVControlKind::Combo},      {"IDC_ADD", OVControlKind::Button},
    {"IDC_DELETE", OVControlKind::Button},        {"IDC_ENABLE_ALL", OVControlKind::Check},
    {"IDC_OPTIONS", OVControlKind::Button},       {"IDC_ENTIRE_GROUP", OVControlKind::Check},
    {"IDC_SEL_ONLY", OVControlKind::Check},       {"IDC_SORT_OPPOSITE", OVControlKind::Button},
    {"IDOK", OVControlKind::Button},              {"IDCANCEL", OVControlKind::Button},
};

std::string WholeLine()
{
    return TitleOf(WholeLineEntry, "Whole line");
}

bool Ticked(const std::vector<int8_t>& checks, size_t row)
{
    // A row past the end of the checks and a mixed check (-1) both count as not ticked.
    return row < checks.size() && checks[row] > 0;
}

}  // namespace

std::vector<CSortInfo> OVStoredSortMultiKeys(size_t headings)
{
    std::vector<CSortInfo> keys;
    const std::optional<std::string> json = Defaults().Json(KeysKey);
    if (!json)
        return keys;
    rapidjson::Document doc;
    doc.Parse(json->data(), json->size());
    // An unreadable value gives no keys, and the constructor then starts with one default key.
    if (doc.HasParseError() || !doc.IsArray())
        return keys;
    for (const rapidjson::Value& entry : doc.GetArray()) {
        // Two whole numbers in range, or the entry is dropped whole.
        if (!entry.IsArray() || entry.Size() < 2 || !entry[0].IsInt64() || !entry[1].IsInt64())
            continue;
        // Both numbers are tested at 64 bits before they are narrowed: cast first, a column of
        // 4294967296 would pass as column 0. With 3 headings, columns -1 to 2 are kept and 3 is
        // dropped.
        const int64_t column = entry[0].GetInt64();
        const int64_t flags = entry[1].GetInt64();
        if (column < -1 || column >= int64_t(headings) || flags < 0 || flags > int64_t(UINT32_MAX))
            continue;
        keys.push_back({int32_t(column), uint32_t(flags)});
    }
    return keys;
}

std::vector<CSortInfo> OVSortMultiRunKeys(const std::vector<CSortInfo>& keys, bool opposite, uint32_t sortOptions)
{
    std::vector<CSortInfo> run;
    for (const CSortInfo& key : keys) {
        if (!(key.m_dwFlags & OVSortMultiDialog::KeyUsed))
            continue;
        uint32_t flags = key.m_dwFlags & ~OVSortMultiDialog::KeyUsed;
        // Bit 31 is toggled, not set, so keys of mixed directions all turn round: 0x8000A000
        // becomes 0x0000A000 and the other way about. The sort options are or-ed in afterwards and
        // are not toggled.
        if (opposite)
            flags ^= 0x80000000u;
        run.push_back({key.m_nColumn, flags | sortOptions});
    }
    return run;
}

uint32_t OVSortMultiDialog::FlagsOfHow(int64_t row)
{
    return row == SimilarityRow ? SimilarityFlags : OVSortHowFlags(row);
}

int64_t OVSortMultiDialog::HowOfFlags(uint32_t flags)
{
    // The mask leaves out bit 31, so the direction does not change the row: 0x8000A000 and
    // 0x0000A000 both reduce to 0xA000 and give row 17.
    return (flags & 0x4078E000u) == 0xA000 ? SimilarityRow : OVSortHowIndex(flags);
}

OVSortMultiDialog::OVSortMultiDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, bool group,
                                     bool selection)
    : m_headings(std::move(headings)), m_bGroup(group), m_bSelection(selection)
{
    // The template goes first because neither call replaces an id already present; in the other
    // order the bare controls would keep the template's values out.
    CopyControls(dialog, *this);
    AddMissing(*this, SortMultiControls);
    m_howTitles = OVSortHowTitles();
    const std::optional<std::string> similarity = OVCommandTitle("ID_SORT_SIMILARITY");
    // The slot is written by index, so OVSortHowTitles must give at least 18 titles.
    m_howTitles[size_t(SimilarityRow)] =
        OVDialogText(similarity && !similarity->empty() ? *similarity : std::string("Sort by Similarity"));
    SetOn(*this, "IDC_ENTIRE_GROUP", Defaults().Bool(EntireGroupKey).value_or(false));
    // Without a selection the box starts off, whatever was stored.
    SetOn(*this, "IDC_SEL_ONLY", selection && Defaults().Bool(SelOnlyKey).value_or(false));

    m_list.title = TitleOf(ColumnsTitleEntry, "Columns");
    m_list.moreTitles = {TitleOf(HowTitleEntry, "How to sort")};
    m_list.widths = {50, 50};
    m_list.checkable = true;
    m_list.multiple = true;
    for (const CSortInfo& key : OVStoredSortMultiKeys(m_headings.size())) {
        // The used bit moves from the flag word into the check here, and TakeKeys puts it back.
        m_cols.push_back(key.m_nColumn);
        m_flags.push_back(key.m_dwFlags & ~KeyUsed);
        m_list.checks.push_back((key.m_dwFlags & KeyUsed) ? 1 : 0);
    }
    // The list never opens empty: with no usable stored key it gets one ticked whole-line key.
    if (m_cols.empty()) {
        m_cols.push_back(-1);
        m_flags.push_back(DefaultKeyFlags);
        m_list.checks.push_back(1);
    }
    ShowRows();
    m_list.selection = COVIndexSet{0};

    m_how.title = TitleOf(HowTitleEntry, "How to sort");
    m_how.rows = m_howTitles;
    SetEnabled("IDC_OPTIONS", false);
    ShowItem();
}

std::shared_ptr<OVSortMultiDialog> OVSortMultiDialog::Make(std::vector<std::string> headings, bool group, bool selection)
{
    return MakeFrom<OVSortMultiDialog>("IDD_SORT_MULTI", std::move(headings), group, selection);
}

COVCsvList* OVSortMultiDialog::List(std::string_view id)
{
    return id == "IDC_LIST" ? &m_list : id == "IDC_LIST_HOW" ? &m_how : nullptr;
}

void OVSortMultiDialog::ListChanged(std::string_view id)
{
    if (id == "IDC_LIST_HOW")
        HowChanged();
    else
        ShowItem();
}

std::vector<std::string> OVSortMultiDialog::PopUpItems(std::string_view id) const
{
    if (id != "IDC_COMBO_COL")
        return {};
    // The whole line takes item 0, so a column's item is its index plus one, the shift ShowItem
    // and the "IDC_COMBO_COL" command rely on.
    std::vector<std::string> items{WholeLine()};
    for (const std::string& heading : m_headings)
        items.push_back(heading.empty() ? std::string(" ") : heading);
    return items;
}

std::string OVSortMultiDialog::ColumnText(int32_t column) const
{
    if (column < 0)
        return WholeLine();
    // A column past the headings gives empty text instead of reading beyond the vector.
    return size_t(column) < m_headings.size() ? m_headings[size_t(column)] : std::string();
}

COVIndexSet OVSortMultiDialog::SelectedKeys() const
{
    COVIndexSet keys = m_list.selection;
    // Callers index m_cols and m_flags with these rows directly, so rows at or past the key count
    // must go first.
    keys.Truncate(int64_t(m_cols.size()));
    return keys;
}

void OVSortMultiDialog::ShowRows()
{
    // The checks stay when their count is the rows'; the selection stays as it is.
    std::vector<int8_t> checks = m_list.checks;
    m_list.rows.clear();
    m_list.moreCells.clear();
    for (size_t i = 0; i < m_cols.size(); ++i) {
        m_list.rows.push_back(ColumnText(m_cols[i]));
        const int64_t how = HowOfFlags(m_flags[i]);
        // A how row outside the titles leaves the cell empty.
        m_list.moreCells.push_back({how >= 0 && how < int64_t(m_howTitles.size()) ? m_howTitles[size_t(how)] : std::string()});
    }
    // On a count mismatch every tick is lost, so code that adds or removes a key must bring the
    // checks to the new count before calling this.
    if (checks.size() != m_cols.size())
        checks.assign(m_cols.size(), 0);
    m_list.checks = std::move(checks);
    ++m_list.generation;
}

void OVSortMultiDialog::ShowItem()
{
    // While this is set HowChanged returns at once, so filling the how list here cannot write
    // flags back into the keys.
    m_bShowing = true;
    const COVIndexSet keys = SelectedKeys();
    if (!keys.Empty()) {
        const std::vector<int64_t> rows = keys.Indexes();
        const size_t first = size_t(rows.front());
        bool sameColumn = true, sameHow = true;
        for (int64_t r : rows) {
            sameColumn = sameColumn && m_cols[size_t(r)] == m_cols[first];
            // How rows are compared, not flag words, so keys that differ only in bits HowOfFlags
            // ignores still count as alike.
            sameHow = sameHow && HowOfFlags(m_flags[size_t(r)]) == HowOfFlags(m_flags[first]);
        }
        // Column 2 selects item 3 and the whole line (-1) item 0; differing columns select
        // nothing.
        SetSelected("IDC_COMBO_COL", sameColumn ? m_cols[first] + 1 : -1);
        m_how.selection = sameHow ? COVIndexSet{HowOfFlags(m_flags[first])} : COVIndexSet{};
        SetEnabled("IDC_COMBO_COL", !m_headings.empty());
    } else {
        m_how.selection.Clear();
        SetEnabled("IDC_COMBO_COL", false);
    }
    m_how.enabled = !keys.Empty();
    SetEnabled("IDC_DELETE", !keys.Empty());
    SetCheck("IDC_ENABLE_ALL", OVShowEnableAll(m_list.checks));
    // A sort needs at least one ticked key, so both ways of running it are disabled without one.
    const bool anyUsed = m_list.AnyChecked();
    SetEnabled("IDOK", anyUsed);
    SetEnabled("IDC_SORT_OPPOSITE", anyUsed);
    SetEnabled("IDC_ENTIRE_GROUP", m_bGroup);
    SetEnabled("IDC_SEL_ONLY", m_bSelection || m_bGroup);
    // An empty std::function throws when called, so the callback is tested before it is asked.
    SetEnabled("IDC_OPTIONS", optionsEnabled && optionsEnabled());
    m_bShowing = false;
}

void OVSortMultiDialog::HowChanged()
{
    const COVIndexSet keys = SelectedKeys();
    // An empty how selection is what ShowItem leaves for keys that differ, and it must not
    // overwrite them.
    if (m_bShowing || keys.Empty() || m_how.selection.Empty())
        return;
    const uint32_t flags = FlagsOfHow(m_how.selection.First());
    for (int64_t r : keys.Indexes())
        m_flags[size_t(r)] = flags;
    ShowRows();
    ShowItem();
}

void OVSortMultiDialog::MoveRowsTo(const COVIndexSet& rows, int64_t to)
{
    const int64_t n = int64_t(m_cols.size());
    // The target may equal n, which is the place after the last row; checks out of step with the
    // keys refuse the move.
    if (m_list.checks.size() != m_cols.size() || rows.Empty() || rows.First() < 0 || to < 0 || to > n || rows.Last() >= n)
        return;
    COVIndexSet after;
    const std::vector<int64_t> order = OVOrderOfDrag(rows, n, to, after);
    if (order.empty())
        return;
    // One order is applied to all three vectors, so each key keeps its own column, flags and tick.
    m_cols = OVReordered(m_cols, order);
    m_flags = OVReordered(m_flags, order);
    m_list.checks = OVReordered(m_list.checks, order);
    ShowRows();
    m_list.selection = after;
    ShowItem();
}

void OVSortMultiDialog::DialogCommand(const std::string& id)
{
    const COVIndexSet keys = SelectedKeys();
    // Read before any edit, since adding starts from this row and deleting returns to it; negative
    // when nothing is selected.
    const int64_t f = keys.First();
    if (id == "IDC_ENABLE_ALL") {
        // A mixed state is settled as on before the box is applied to the rows.
        if (Check(id) < 0)
            SetCheck(id, 1);
        m_list.checks = OVChecksOfEnableAll(Check(id), m_cols.size());
    } else if (id == "IDC_OPTIONS") {
        if (showOptions && optionsEnabled && optionsEnabled())
            showOptions();
    } else if (id == "IDC_COMBO_COL") {
        const int32_t item = Selected(id);
        // Item 3 becomes column 2; item 0 and no item both become the whole line.
        const int32_t column = item <= 0 ? -1 : item - 1;
        for (int64_t r : keys.Indexes())
            m_cols[size_t(r)] = column;
        ShowRows();
    } else if (id == "IDC_ADD") {
        m_cols.push_back(-1);
        // A new key copies the way of sorting of the first selected key.
        m_flags.push_back(f >= 0 ? m_flags[size_t(f)] : DefaultKeyFlags);
        // Missing checks are padded up to the old count first, so the tick lands on the new key
        // and ShowRows finds matching counts.
        m_list.checks.resize(m_cols.size() - 1, 0);
        m_list.checks.push_back(1);
        ShowRows();
        m_list.selection = COVIndexSet{int64_t(m_cols.size()) - 1};
    } else if (id == "IDC_DELETE") {
        if (keys.Empty() || m_list.checks.size() != m_cols.size())
            return;
        std::vector<int64_t> rows = keys.Indexes();
        // Erasing from the highest row down keeps the remaining indexes valid: with rows 1 and 3,
        // erasing 3 leaves 1 in place.
        for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
            m_cols.erase(m_cols.begin() + *r);
            m_flags.erase(m_flags.begin() + *r);
            m_list.checks.erase(m_list.checks.begin() + *r);
        }
        m_list.selection.Clear();
        ShowRows();
        // The selection goes to the row now at the first deleted place, or to the last one:
        // deleting rows 2 and 3 of 4 selects row 1.
        if (!m_cols.empty())
            m_list.selection = COVIndexSet{std::min<int64_t>(f, int64_t(m_cols.size()) - 1)};
    } else if (id == "IDC_SORT_OPPOSITE") {
        // The keys are taken and stored with their directions unchanged; m_bOpposite carries the
        // turn, which OVSortMultiRunKeys applies when it is passed on.
        TakeKeys();
        m_bOpposite = true;
        Finish(true);
        return;
    }
    ShowItem();
}

bool OVSortMultiDialog::DialogOK()
{
    TakeKeys();
    return true;
}

void OVSortMultiDialog::TakeKeys()
{
    m_keys.clear();
    for (size_t i = 0; i < m_cols.size(); ++i)
        m_keys.push_back({m_cols[i], m_flags[i] | (Ticked(m_list.checks, i) ? KeyUsed : 0)});
    const bool entireGroup = On(*this, "IDC_ENTIRE_GROUP");
    // The result holds the group option only when there is a group, but the box's own state is
    // what gets stored below.
    m_bEntireGroup = m_bGroup && entireGroup;
    m_bSelectionOnly = On(*this, "IDC_SEL_ONLY");
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writer.StartArray();
    for (const CSortInfo& key : m_keys) {
        writer.StartArray();
        writer.Int64(key.m_nColumn);
        // Written unsigned because a word with bit 31 set would be negative as an int32 and be
        // dropped on reading. One ticked default key is stored as [[-1,2214592512]].
        writer.Uint64(key.m_dwFlags);
        writer.EndArray();
    }
    writer.EndArray();
    Defaults().SetJson(KeysKey, std::string_view(text.GetString(), text.GetSize()));
    Defaults().SetBool(EntireGroupKey, entireGroup);
    Defaults().SetBool(SelOnlyKey, m_bSelectionOnly);
}
