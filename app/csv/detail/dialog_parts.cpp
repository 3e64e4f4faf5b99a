// The parts of the column dialog models (see dialog_parts.h).

#include "app/csv/detail/dialog_parts.h"

#include "app/csv/column_list.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

namespace ov::csvparts {

// Supplies the shared steps of the column dialogs: filling a model with controls, showing the
// state of selected rows and reading stored settings. A dialog's controls come from CopyControls
// and then AddMissing, and both leave an id alone once the model holds it. ShowColumnListBoxes
// condenses the flag words of the selected rows into check states, while the Stored functions turn
// absent or mistyped JSON into an empty object or no value.
std::string TitleOf(uint32_t entry, std::string_view fallback)
{
    const std::string text = OVResourceString(entry);
    return text.empty() ? std::string(fallback) : OVDialogText(text);
}

void AddMissing(COVDialogModel& model, std::span<const CControl> controls)
{
    for (const CControl& c : controls) {
        if (model.Value(c.id))
            continue;
        COVControlValue value;
        value.kind = c.kind;
        value.radioGroup = c.radioGroup;
        // Only "IDOK" is marked as the default control.
        value.isDefault = std::string_view(c.id) == "IDOK";
        model.AddControl(c.id, std::move(value));
    }
}

void CopyControls(const OVDialogTemplate* dialog, COVDialogModel& model)
{
    if (!dialog)
        return;
    const COVDialogModel from(*dialog);
    for (const std::string& id : from.Ids())
        if (const COVControlValue* value = from.Value(id); value && !model.Value(id))
            model.AddControl(id, *value);
}

OVUserDefaults& Defaults()
{
    return OVUserDefaults::Standard();
}

bool On(const COVDialogModel& model, std::string_view id)
{
    // Mixed is -1 and so counts as not on.
    return model.Check(id) > 0;
}

void SetOn(COVDialogModel& model, std::string_view id, bool on)
{
    model.SetCheck(id, on ? 1 : 0);
}

uint32_t HowFlags(const COVCsvList& how)
{
    return how.selection.Empty() ? 0 : OVSortHowFlags(how.selection.First());
}

const char* MoveButtonOfKey(char key)
{
    return key == 'u' ? "IDC_UP" : key == 'd' ? "IDC_DOWN" : key == 't' ? "IDC_TOP" : key == 'b' ? "IDC_BOTTOM" : nullptr;
}

void SetRowBits(std::vector<uint32_t>& flags, const std::vector<int64_t>& rows, uint32_t mask, bool on)
{
    // Each row must be a valid index into flags; nothing is tested here.
    for (int64_t r : rows)
        flags[size_t(r)] = on ? (flags[size_t(r)] | mask) : (flags[size_t(r)] & ~mask);
}

namespace {

/// The summary of one bit over the rows: -2 none, 1 all set, 0 all clear, -1 mixed.
int Summary(const std::vector<uint32_t>& flags, const std::vector<int64_t>& rows, uint32_t bit)
{
    if (rows.empty())
        return -2;
    size_t set = 0;
    for (int64_t r : rows)
        if (flags[size_t(r)] & bit)
            ++set;
    return set == rows.size() ? 1 : set == 0 ? 0 : -1;
}

}  // namespace

void ShowColumnListBoxes(COVDialogModel& model, const OVColumnList& columns, const std::vector<int64_t>& rows,
                         uint32_t combine, uint32_t coalesce)
{
    const std::vector<uint32_t>& flags = columns.Flags();
    const int combined = Summary(flags, rows, combine);
    const int coalesced = Summary(flags, rows, coalesce);
    // The rows ascend, so the front one alone tells whether row 0 is selected.
    const bool enabled = !rows.empty() && rows.front() != 0;
    model.SetEnabled("IDC_COMBINE", enabled);
    model.SetCheck("IDC_COMBINE", enabled && combined == -1 ? -1 : enabled && combined == 1 ? 1 : 0);
    // With no rows, or all bits clear, "IDC_CONCAT" is on; with mixed bits neither of the two is
    // on.
    model.SetCheck("IDC_CONCAT", coalesced == -2 || coalesced == 0 ? 1 : 0);
    model.SetCheck("IDC_COALESCE", coalesced == 1 ? 1 : 0);
    // Reads the check just set above, so it must come after it. A mixed box is -1, not 0, and
    // leaves the two choices enabled.
    const bool radios = enabled && model.Check("IDC_COMBINE") != 0;
    model.SetEnabled("IDC_CONCAT", radios);
    model.SetEnabled("IDC_COALESCE", radios);
    model.SetCheck("IDC_ENABLE_ALL", OVShowEnableAll(columns.List().checks));
    for (const char* id : {"IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM"})
        model.SetEnabled(id, columns.CanMove(id));
}

COVCsvList ColumnList(std::string title, const std::vector<std::string>& headings, bool checkable)
{
    COVCsvList list;
    list.title = std::move(title);
    list.checkable = checkable;
    list.rows = headings;
    if (checkable)
        list.checks.assign(headings.size(), 1);
    return list;
}

rapidjson::Document StoredDictionary(std::string_view key)
{
    rapidjson::Document doc;
    const std::optional<std::string> json = Defaults().Json(key);
    if (json)
        doc.Parse(json->data(), json->size());
    // Both absence and a failed parse end in an empty object, so callers can look up members
    // without testing the kind first.
    if (!json || doc.HasParseError() || !doc.IsObject())
        doc.SetObject();
    return doc;
}

std::optional<int64_t> StoredInt(const rapidjson::Value& object, const char* key)
{
    const auto found = object.FindMember(key);
    if (found == object.MemberEnd())
        return std::nullopt;
    if (found->value.IsInt64())
        return found->value.GetInt64();
    // Reached only by values above 2^63 - 1, which wrap to negative: 2^64 - 1 reads as -1.
    if (found->value.IsUint64())
        return int64_t(found->value.GetUint64());
    return std::nullopt;
}

std::optional<std::string> StoredString(const rapidjson::Value& object, const char* key)
{
    const auto found = object.FindMember(key);
    if (found == object.MemberEnd() || !found->value.IsString())
        return std::nullopt;
    // The length is passed so that text with a null inside is kept whole.
    return std::string(found->value.GetString(), found->value.GetStringLength());
}

}  // namespace ov::csvparts
