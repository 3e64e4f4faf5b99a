// The controls a find option sheet reads and writes, made by its model when no template
// gives them (a headless run): one table per sheet, one loop for all of them.
#pragma once

#include "app/dialogs/model/dialog_model.h"

#include <span>
#include <string_view>
#include <utility>

struct CSheetControl {
    const char* id;
    OVControlKind kind;
    int32_t radioGroup = 0;
};

/// Adds each control of controls that model does not hold yet; "IDOK" is the default button.
inline void AddMissingControls(COVDialogModel& model, std::span<const CSheetControl> controls)
{
    for (const CSheetControl& c : controls) {
        if (model.Value(c.id))
            continue;
        COVControlValue value;
        value.kind = c.kind;
        value.radioGroup = c.radioGroup;
        value.isDefault = std::string_view(c.id) == "IDOK";
        model.AddControl(c.id, std::move(value));
    }
}
