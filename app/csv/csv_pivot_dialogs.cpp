// The Pivot Table and Unpivot dialogs' rules (see csv_pivot_dialogs.h).

#include "app/csv/csv_pivot_dialogs.h"

#include "app/csv/detail/dialog_parts.h"
#include "app/settings/app_settings.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "core/runtime/host/csv_modes.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>

using namespace ov::csvparts;

namespace {

// Each dialog keeps its remembered choices as one JSON object under its own key: DialogOK writes
// the object and the constructor reads it back to seed the controls.
constexpr const char* PivotKey = "OVPivotTable";
constexpr const char* UnpivotKey = "OVUnpivot";
/// Labels hold at most this many UTF-16 units before their NUL.
constexpr size_t LabelUnits = 79;
// Counts the units before the NUL, as LabelUnits does, so the array it limits needs room for 85.
constexpr size_t LocaleUnits = 84;
// The highest heading or footer count on offer. The constructors clamp to it so that the number
// they select has an item in the lists of OVNumberTitlesFrom.
constexpr int32_t MaxHeader = 4;

// String-table numbers that go to TitleOf together with an English text.
constexpr uint32_t NoneEntry = 174;
constexpr uint32_t ColumnEntry = 391;
constexpr uint32_t CountEntry = 857;
constexpr uint32_t GrandTotalEntry = 929;
constexpr uint32_t SumEntry = 1032;
constexpr uint32_t AverageEntry = 1033;
constexpr uint32_t MaximumEntry = 1034;
constexpr uint32_t MinimumEntry = 1035;
constexpr uint32_t AttributeEntry = 1036;
constexpr uint32_t ValueEntry = 1037;

// Bits of the stored "flags" number, whose low four bits hold the aggregate type. Average (type 2)
// with row totals but no column totals is stored as 0x1002.
constexpr int64_t TotalRowBit = 0x1000;
constexpr int64_t TotalColBit = 0x2000;
constexpr int64_t DefaultPivotFlags = TotalRowBit | TotalColBit;
// Contains SortBit (0x04000000), so a field with no stored sort word starts out sorted and not at
// "(None)".
constexpr uint32_t DefaultSort = 0x84000000u;
/// The sort-how rows the pop-ups offer (all but random and reverse order).
constexpr size_t SortRows = 16;

constexpr CControl PivotControls[] = {
    {"IDC_COMBO_ROW", OVControlKind::Combo},       {"IDC_COMBO_COL", OVControlKind::Combo},
    {"IDC_COMBO_VALUE", OVControlKind::Combo},     {"IDC_COMBO_TYPE", OVControlKind::Combo},
    {"IDC_SORT_ROW", OVControlKind::Combo},        {"IDC_SORT_COL", OVControlKind::Combo},
    {"IDC_TOTAL_ROW", OVControlKind::Check},       {"IDC_TOTAL_COL", OVControlKind::Check},
    {"IDC_EDIT_TOTAL_ROW", OVControlKind::Edit},   {"IDC_EDIT_TOTAL_COL", OVControlKind::Edit},
    {"IDC_EDIT_DEC_PLACE", OVControlKind::Edit},   {"IDC_SPIN_DEC_PLACE", OVControlKind::UpDown},
    {"IDC_COMBO_HEADER", OVControlKind::Combo},    {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

constexpr CControl UnpivotControls[] = {
    {"IDC_LIST", OVControlKind::ListView},          {"IDC_ENABLE_ALL", OVControlKind::Check},
    {"IDC_EDIT_ATTR_LABEL", OVControlKind::Edit},   {"IDC_EDIT_VALUE_LABEL", OVControlKind::Edit},
    {"IDC_COMBO_HEADER", OVControlKind::Combo},     {"IDC_COMBO_FOOTER", OVControlKind::Combo},
    {"IDOK", OVControlKind::Button},                {"IDCANCEL", OVControlKind::Button},
};

std::string LabelText(const char16_t* label)
{
    return U16ToUtf8(std::u16string_view(label));
}

/// A stored label, else the string-table entry, else its English text.
std::string StoredLabel(const rapidjson::Value& stored, const char* key, uint32_t entry, std::string_view english)
{
    return StoredString(stored, key).value_or(TitleOf(entry, english));
}

// Builds one flat JSON object. The constructor opens it, Int and String add members, and Store
// closes and saves it, so Store comes last and once per writer.
class CJsonWriter {
public:
    CJsonWriter() : m_writer(m_buffer) { m_writer.StartObject(); }
    void Int(const char* key, int64_t value)
    {
        m_writer.Key(key);
        m_writer.Int64(value);
    }
    void String(const char* key, const std::string& value)
    {
        m_writer.Key(key);
        // The length is passed along, so a NUL inside the value does not end it early.
        m_writer.String(value.data(), rapidjson::SizeType(value.size()));
    }
    void Store(const char* key)
    {
        // The object has to be closed before the buffer is read, or the stored text would lack its
        // final brace.
        m_writer.EndObject();
        Defaults().SetJson(key, std::string_view(m_buffer.GetString(), m_buffer.GetSize()));
    }

private:
    // Must stay declared ahead of m_writer: members are built in declaration order, and the writer
    // keeps a reference to this buffer and writes the opening brace into it at once.
    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};

}  // namespace

// ---- pop-ups -------------------------------------------------------------------------------------

void OVFillPopUp(COVDialogModel& model, std::string_view id, std::vector<std::string>& items,
                 std::vector<std::string> titles, int64_t index)
{
    // The items are replaced first, so both tests below use the new count. An index outside the
    // list keeps the present selection if that still fits and clears it otherwise: with 3 new
    // items and index 5, selection 1 stays and selection 4 becomes -1.
    items = std::move(titles);
    if (index >= 0 && index < int64_t(items.size()))
        model.SetSelected(id, int32_t(index));
    else if (model.Selected(id) >= int32_t(items.size()))
        model.SetSelected(id, -1);
}

std::vector<std::string> OVNumberTitlesFrom(int32_t start)
{
    std::vector<std::string> titles;
    // Clamping start keeps the list from being empty. A list from 1 holds "1" to "4", so there a
    // number's item is the number less one, which OVUnpivotDialog has to allow for.
    for (int32_t i = std::clamp(start, 0, MaxHeader); i <= MaxHeader; ++i)
        titles.push_back(std::to_string(i));
    return titles;
}

void OVCopyLabel(std::string_view text, char16_t* into, size_t most)
{
    // Converted before cutting, because the limit counts UTF-16 units and not UTF-8 bytes.
    const std::u16string wide = Utf8ToU16(text);
    // A character whose two units straddle the cut is left out whole, never halved.
    const std::u16string_view cut = ov::CutAtCodePoint(wide, most);
    // The cut is at most "most" units long, so the NUL lands at index "most" at the latest. The
    // caller's array must have that extra unit.
    std::copy(cut.begin(), cut.end(), into);
    into[cut.size()] = 0;
}

std::vector<std::string> COVPopUpDialog::PopUpIds() const
{
    return m_popUpIds;
}

// Returns a copy of the titles, and an empty list for an id that was not filled.
std::vector<std::string> COVPopUpDialog::PopUpItems(std::string_view id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? std::vector<std::string>{} : found->second;
}

// The first fill of an id records it in m_popUpIds, which keeps the order of filling that the
// sorted map would lose. A later fill of the same id replaces its titles without listing it twice.
void COVPopUpDialog::FillPopUp(std::string_view id, std::vector<std::string> titles, int64_t index)
{
    auto found = m_items.find(id);
    if (found == m_items.end()) {
        m_popUpIds.emplace_back(id);
        found = m_items.emplace(std::string(id), std::vector<std::string>{}).first;
    }
    OVFillPopUp(*this, id, found->second, std::move(titles), index);
}

// ---- Pivot Table ---------------------------------------------------------------------------------

OVPivotTableDialog::OVPivotTableDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, int32_t header)
{
    // The controls must exist before anything below sets a text, check or selection on them.
    CopyControls(dialog, *this);
    AddMissing(*this, PivotControls);
    const rapidjson::Document stored = StoredDictionary(PivotKey);
    // The last column's index, or -1 without headings, which then turns all three fields into -1.
    const int64_t n = int64_t(headings.size()) - 1;
    // The stored index may come from a document with more columns, so it is capped at the last one
    // here: a stored 7 with 3 headings becomes 2. A stored -1, meaning no field, passes through.
    const auto field = [&](const char* key, int64_t fallback) {
        return int32_t(std::clamp<int64_t>(std::min(StoredInt(stored, key).value_or(fallback), n), INT32_MIN, INT32_MAX));
    };
    m_data.m_nRowColumn = field("row", 0);
    m_data.m_nColColumn = field("col", 1);
    m_data.m_nValueColumn = field("value", 2);
    const int64_t flags = StoredInt(stored, "flags").value_or(DefaultPivotFlags);
    m_data.m_nType = uint8_t(flags & 0xF);
    m_data.m_bTotalRows = (flags & TotalRowBit) != 0;
    m_data.m_bTotalCols = (flags & TotalColBit) != 0;
    // The word was stored as a non-negative 64-bit number, so narrowing it gives back the same 32
    // bits, the top one included.
    m_data.m_dwRowSort = uint32_t(StoredInt(stored, "sortRow").value_or(DefaultSort));
    m_data.m_dwColSort = uint32_t(StoredInt(stored, "sortCol").value_or(DefaultSort));
    m_data.m_nDecimals = int32_t(std::clamp<int64_t>(StoredInt(stored, "decimals").value_or(0), 0, MaxDecimals));
    m_data.m_nHeadingLines = std::clamp(header, 0, MaxHeader);
    // Without a column field the value field cannot be "(None)".
    if (m_data.m_nColColumn < 0 && m_data.m_nValueColumn < 0)
        m_data.m_nValueColumn = 0;

    // "(None)" takes item 0, so in the column and value pop-ups column 2 is item 3, and Save
    // subtracts the one again. The row pop-up uses the plain headings, where item and column are
    // equal.
    std::vector<std::string> withNone{TitleOf(NoneEntry, "(None)")};
    withNone.insert(withNone.end(), headings.begin(), headings.end());
    FillPopUp("IDC_COMBO_ROW", headings, m_data.m_nRowColumn);
    FillPopUp("IDC_COMBO_COL", withNone, int64_t(m_data.m_nColColumn) + 1);
    FillPopUp("IDC_COMBO_VALUE", withNone, int64_t(m_data.m_nValueColumn) + 1);

    const std::vector<std::string> how = OVSortHowTitles();
    m_sortTitles = {TitleOf(NoneEntry, "(None)")};
    m_sortTitles.insert(m_sortTitles.end(), how.begin(), how.begin() + int64_t(std::min(how.size(), SortRows)));
    // A word without the sort bit selects "(None)". Otherwise the sort-how row moves down by one
    // to make room for that entry; SortFlagsOf reverses this.
    const auto sortItem = [](uint32_t word) { return (word & SortBit) ? OVSortHowIndex(word) + 1 : 0; };
    FillPopUp("IDC_SORT_ROW", m_sortTitles, sortItem(m_data.m_dwRowSort));
    FillPopUp("IDC_SORT_COL", m_sortTitles, sortItem(m_data.m_dwColSort));

    // The order of these titles is the numbering of m_nType: Save stores the selected item as the
    // type, so reordering them would change what stored choices mean.
    std::vector<std::string> types{TitleOf(CountEntry, "Count"), TitleOf(SumEntry, ""), TitleOf(AverageEntry, ""),
                                   TitleOf(MaximumEntry, ""), TitleOf(MinimumEntry, "")};
    FillPopUp("IDC_COMBO_TYPE", std::move(types), m_data.m_nType);
    FillPopUp("IDC_COMBO_HEADER", OVNumberTitlesFrom(0), m_data.m_nHeadingLines);

    const std::string grandTotal = TitleOf(GrandTotalEntry, "Grand Total");
    SetText("IDC_EDIT_TOTAL_ROW", StoredString(stored, "totalRowLabel").value_or(grandTotal));
    SetText("IDC_EDIT_TOTAL_COL", StoredString(stored, "totalColLabel").value_or(grandTotal));
    if (COVControlValue* spin = Value("IDC_SPIN_DEC_PLACE")) {
        spin->rangeMin = 0;
        spin->rangeMax = MaxDecimals;
    }
    SetText("IDC_EDIT_DEC_PLACE", std::to_string(m_data.m_nDecimals));
    SetOn(*this, "IDC_TOTAL_ROW", m_data.m_bTotalRows);
    SetOn(*this, "IDC_TOTAL_COL", m_data.m_bTotalCols);
    // Must come last. It runs Save, which overwrites the record from the controls, so a value not
    // yet shown in its control would be lost here.
    ShowHide();
}

std::shared_ptr<OVPivotTableDialog> OVPivotTableDialog::Make(std::vector<std::string> headings, int32_t header)
{
    return MakeFrom<OVPivotTableDialog>("IDD_PIVOT_TABLE", std::move(headings), header);
}

// Reads item 0 and no selection (-1) alike as unsorted. Item 1 is sort-how row 0.
uint32_t OVPivotTableDialog::SortFlagsOf(std::string_view id) const
{
    const int32_t item = Selected(id);
    if (item <= 0)
        return 0;
    // Items past the sort-how rows keep only the sort bit.
    return OVSortHowFlags(item - 1) | SortBit;
}

// Rewrites the record from the controls even when it returns false, so the record follows the
// screen and not the last accepted state. A pop-up with nothing selected gives column 0 for the
// row field, no field for the column and value, and 0 for the type and the heading lines.
bool OVPivotTableDialog::Save()
{
    m_data.m_nRowColumn = std::max(Selected("IDC_COMBO_ROW"), 0);
    m_data.m_nColColumn = Selected("IDC_COMBO_COL") < 0 ? -1 : Selected("IDC_COMBO_COL") - 1;
    m_data.m_nValueColumn = Selected("IDC_COMBO_VALUE") < 0 ? -1 : Selected("IDC_COMBO_VALUE") - 1;
    m_data.m_nType = uint8_t(std::max(Selected("IDC_COMBO_TYPE"), 0));
    // Built afresh from the pop-ups, which also drops any sort options an earlier DialogOK had
    // joined in.
    m_data.m_dwRowSort = SortFlagsOf("IDC_SORT_ROW");
    m_data.m_dwColSort = SortFlagsOf("IDC_SORT_COL");
    m_data.m_bTotalCols = On(*this, "IDC_TOTAL_COL");
    m_data.m_bTotalRows = On(*this, "IDC_TOTAL_ROW");
    OVCopyLabel(Text("IDC_EDIT_TOTAL_ROW"), m_data.m_szTotalRowLabel, LabelUnits);
    OVCopyLabel(Text("IDC_EDIT_TOTAL_COL"), m_data.m_szTotalColLabel, LabelUnits);
    // A number out of range is limited in the record while the typed text stays as it is: 99
    // counts as 16.
    m_data.m_nDecimals = int32_t(std::clamp<int64_t>(OVFieldInteger(Text("IDC_EDIT_DEC_PLACE")), 0, MaxDecimals));
    m_data.m_nHeadingLines = std::max(Selected("IDC_COMBO_HEADER"), 0);
    return m_data.m_nColColumn >= 0 || m_data.m_nValueColumn >= 0;
}

void OVPivotTableDialog::ShowHide()
{
    // Save comes first because the tests below read the record it has just filled.
    const bool saved = Save();
    SetEnabled("IDOK", saved);
    const bool columns = m_data.m_nColColumn >= 0;
    SetEnabled("IDC_SORT_ROW", columns);
    SetEnabled("IDC_TOTAL_ROW", columns);
    SetEnabled("IDC_EDIT_TOTAL_ROW", columns && m_data.m_bTotalRows);
    SetEnabled("IDC_EDIT_TOTAL_COL", m_data.m_bTotalCols);
    // Decimal places can be edited for every type except the count.
    const bool numbers = m_data.m_nType != PivotCount;
    SetEnabled("IDC_EDIT_DEC_PLACE", numbers);
    SetEnabled("IDC_SPIN_DEC_PLACE", numbers);
}

bool OVPivotTableDialog::DialogOK()
{
    if (!Save())
        return false;
    CJsonWriter stored;
    stored.Int("row", m_data.m_nRowColumn);
    stored.Int("col", m_data.m_nColColumn);
    stored.Int("value", m_data.m_nValueColumn);
    // Packs the type and both totals the way the constructor takes them apart.
    stored.Int("flags", int64_t(m_data.m_nType) | (m_data.m_bTotalRows ? TotalRowBit : 0) |
                            (m_data.m_bTotalCols ? TotalColBit : 0));
    stored.Int("sortRow", m_data.m_dwRowSort);
    stored.Int("sortCol", m_data.m_dwColSort);
    stored.Int("decimals", m_data.m_nDecimals);
    stored.String("totalRowLabel", LabelText(m_data.m_szTotalRowLabel));
    stored.String("totalColLabel", LabelText(m_data.m_szTotalColLabel));
    stored.Store(PivotKey);
    // The options join after the choices are stored, so the defaults keep the bare word of the
    // pop-up and each OK takes the options in force at that time. A word of 0 gets none and stays
    // unsorted.
    const uint32_t options = OVSortOptions() & SortOptionsMask;
    if (m_data.m_dwRowSort & SortBit)
        m_data.m_dwRowSort |= options;
    if (m_data.m_dwColSort & SortBit)
        m_data.m_dwColSort |= options;
    return true;
}

// ---- Unpivot ---------------------------------------------------------------------------------------

OVUnpivotDialog::OVUnpivotDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, int32_t header)
{
    CopyControls(dialog, *this);
    AddMissing(*this, UnpivotControls);
    const rapidjson::Document stored = StoredDictionary(UnpivotKey);
    // At least one heading line is required here, unlike in the pivot dialog, which accepts 0.
    m_data.m_nHeadingLines = std::clamp(header, 1, MaxHeader);
    m_data.m_nFooterLines = int32_t(std::clamp<int64_t>(StoredInt(stored, "footer").value_or(0), 0, MaxHeader));
    SetText("IDC_EDIT_ATTR_LABEL", StoredLabel(stored, "attr", AttributeEntry, "Attribute"));
    SetText("IDC_EDIT_VALUE_LABEL", StoredLabel(stored, "value", ValueEntry, "Value"));
    // The first column is usually the key that every new line keeps.
    m_list = ColumnList(TitleOf(ColumnEntry, "Column"), headings, true);
    // Without headings there may be no rows, hence the test before the first one is touched.
    if (!m_list.checks.empty())
        m_list.checks[0] = 0;
    // This list starts at "1", so 3 heading lines select item 2, and Save adds the one back. The
    // footer list starts at "0" and needs no shift.
    FillPopUp("IDC_COMBO_HEADER", OVNumberTitlesFrom(1), m_data.m_nHeadingLines - 1);
    FillPopUp("IDC_COMBO_FOOTER", OVNumberTitlesFrom(0), m_data.m_nFooterLines);
    ShowHide();
}

std::shared_ptr<OVUnpivotDialog> OVUnpivotDialog::Make(std::vector<std::string> headings, int32_t header)
{
    return MakeFrom<OVUnpivotDialog>("IDD_UNPIVOT", std::move(headings), header);
}

// Refills the whole record whatever it returns; the result says whether a column is ticked, and so
// whether OK is allowed.
bool OVUnpivotDialog::Save()
{
    OVCopyLabel(Text("IDC_EDIT_ATTR_LABEL"), m_data.m_szAttrLabel, LabelUnits);
    OVCopyLabel(Text("IDC_EDIT_VALUE_LABEL"), m_data.m_szValueLabel, LabelUnits);
    m_data.m_nHeadingLines = Selected("IDC_COMBO_HEADER") < 0 ? 1 : Selected("IDC_COMBO_HEADER") + 1;
    m_data.m_nFooterLines = std::max(Selected("IDC_COMBO_FOOTER"), 0);
    m_data.m_vColumns.clear();
    for (const int8_t check : m_list.checks)
        m_data.m_vColumns.push_back(check > 0);
    // Save puts nothing into these three lists. They are emptied so that contents added through
    // DataPointer do not outlast a change of the controls.
    m_data.m_vValueColumns.clear();
    m_data.m_vKeptColumns.clear();
    m_data.m_vHeadings.clear();
    return m_list.AnyChecked();
}

void OVUnpivotDialog::ShowHide()
{
    // The box is derived from the column ticks on each pass, so it follows ticks changed one by
    // one in the list.
    SetCheck("IDC_ENABLE_ALL", OVShowEnableAll(m_list.checks));
    SetEnabled("IDOK", Save());
}

void OVUnpivotDialog::DialogCommand(const std::string& id)
{
    // A box in the mixed state (below 0) is taken as on, so a click there ticks every column. The
    // new ticks must be in place before ShowHide, which computes the box from them and would
    // otherwise undo the click.
    if (id == "IDC_ENABLE_ALL") {
        if (Check(id) < 0)
            SetCheck(id, 1);
        m_list.checks = OVChecksOfEnableAll(Check(id), m_list.rows.size());
    }
    ShowHide();
}

bool OVUnpivotDialog::DialogOK()
{
    if (!Save())
        return false;
    // Stores the labels and the footer count. Heading lines and column ticks are left out because
    // the constructor takes them from the document it is opened for.
    CJsonWriter stored;
    stored.String("attr", LabelText(m_data.m_szAttrLabel));
    stored.String("value", LabelText(m_data.m_szValueLabel));
    stored.Int("footer", m_data.m_nFooterLines);
    stored.Store(UnpivotKey);
    return true;
}

/// The locale a pivot table sorts its fields in: the given one, at most LocaleUnits units.
void OVFillPivotLocale(CPivotData& data, const std::u16string& locale)
{
    // A locale already in the request wins, so a second call changes nothing.
    if (data.m_szLocale[0] != 0)
        return;
    const std::u16string_view cut = ov::CutAtCodePoint(locale, LocaleUnits);
    std::copy(cut.begin(), cut.end(), data.m_szLocale);
    data.m_szLocale[cut.size()] = 0;
}
