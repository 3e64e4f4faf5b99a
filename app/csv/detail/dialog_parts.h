#pragma once
// The parts every column dialog model is made of: list titles from the string table, the
// controls a dialog made without its template still needs, check boxes, the selected how
// row's flags, column lists and making a model from its template. Main thread only.

#include "app/csv/csv_dialogs.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class OVColumnList;
class OVUserDefaults;

namespace ov::csvparts {

/// The beep of a refused OK or key.
constexpr int RefusedBeep = 2;

/// A title from the string table, else the fallback as it is.
std::string TitleOf(uint32_t entry, std::string_view fallback);

struct CControl {
    const char* id;
    OVControlKind kind;
    int32_t radioGroup = 0;
};

/// Adds each control the model does not hold yet (a dialog made without its template).
void AddMissing(COVDialogModel& model, std::span<const CControl> controls);
/// The controls of a template into a model made without it.
void CopyControls(const OVDialogTemplate* dialog, COVDialogModel& model);

OVUserDefaults& Defaults();
bool On(const COVDialogModel& model, std::string_view id);
void SetOn(COVDialogModel& model, std::string_view id, bool on);
/// The selected how row's flags, 0 without a selected row.
uint32_t HowFlags(const COVCsvList& how);
/// A list of the headings, one row each, every row ticked when checkable.
COVCsvList ColumnList(std::string title, const std::vector<std::string>& headings, bool checkable);

/// The move button a Ctrl key of a reorderable column list stands for ('u' "IDC_UP", 'd'
/// "IDC_DOWN", 't' "IDC_TOP", 'b' "IDC_BOTTOM"); null for another key.
const char* MoveButtonOfKey(char key);
/// Sets (on) or clears mask in the flag word of each of the rows.
void SetRowBits(std::vector<uint32_t>& flags, const std::vector<int64_t>& rows, uint32_t mask, bool on);
/// The boxes of a reorderable column list for its selected rows (ascending) and their flag
/// words: "IDC_COMBINE" (enabled unless row 0 is selected; mixed, on or off by the combine
/// bits), "IDC_CONCAT" and "IDC_COALESCE" by the coalesce bits, "IDC_ENABLE_ALL" by the
/// checks, and each move button by whether the list can move the selection.
void ShowColumnListBoxes(COVDialogModel& model, const OVColumnList& list, const std::vector<int64_t>& rows,
                         uint32_t combine, uint32_t coalesce);
/// The user-defaults dictionary under key, an empty object when it is absent or not one.
rapidjson::Document StoredDictionary(std::string_view key);
/// A whole number or a string of a stored dictionary; none when absent or of another kind.
std::optional<int64_t> StoredInt(const rapidjson::Value& object, const char* key);
std::optional<std::string> StoredString(const rapidjson::Value& object, const char* key);

/// The model of the named template; null when the template is unknown.
template <class T, class... A>
std::shared_ptr<T> MakeFrom(const char* name, A&&... args)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(name);
    if (!dialog)
        return nullptr;
    return std::make_shared<T>(&*dialog, std::forward<A>(args)...);
}

}  // namespace ov::csvparts
