#pragma once
// The menu item dialog without the toolkit ("IDD_MENU_PROP"): one entry of a custom menu made
// a command chosen by category, a popup with a name, or a separator, with a name of the
// user's own. The menus page of the Customize dialog opens it for the selected entry or a
// new one and hands `Entry` to the menu editor on OK; its sheet (gtk/menu_item_sheet.h)
// shows the model. Main thread only.

#include "app/dialogs/model/dialog_model.h"
#include "core/settings/menu_entry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVMenuItemDialog : public COVDialogModel {
public:
    /// commandsOfCategory: the commands offered by a keyboard category (16 to 18 the
    /// owners' entries, 13 the enabled plug-ins first, 19 the tab commands, else the table's
    /// commands of the category), each once, available ones only, then the list commands of
    /// the category.
    static std::vector<std::string> CommandsOfCategory(int64_t category);

    /// initWithEntry:kind:hasChildren:defaultNames: over the template. A command entry whose
    /// command no category offers opens with no command selected (OK disabled until one is
    /// chosen).
    OVMenuItemDialog(const OVDialogTemplate& dialog, ov::CMenuEntry entry, int kind, bool hasChildren,
                     std::vector<ov::CMenuEntry> defaultNames);
    /// The dialog over "IDD_MENU_PROP"; null without the template.
    static std::shared_ptr<OVMenuItemDialog> Make(ov::CMenuEntry entry, int kind, bool hasChildren,
                                                  std::vector<ov::CMenuEntry> defaultNames);

    /// categoryList / commands: the category numbers and command IDs listed, one per row.
    const std::vector<int64_t>& CategoryList() const { return m_aCategory; }
    const std::vector<std::string>& Commands() const { return m_aCommand; }
    /// The rows' texts (category names, command titles).
    const std::vector<std::string>& CategoryRows() const { return m_categoryRows; }
    const std::vector<std::string>& CommandRows() const { return m_commandRows; }
    /// Counts the changes of the command rows (a sheet sets its rows again when it moves).
    uint64_t CommandRowsGeneration() const { return m_commandGeneration; }

    /// isOn: / setOn:of: a button's state.
    bool IsOn(std::string_view id) const;
    void SetOn(bool on, std::string_view id);
    /// showCommands: the commands of the selected category, the given one selected (else
    /// row 0; none for an empty list).
    void ShowCommands(const std::optional<std::string>& command);
    /// command: the selected command; empty for none.
    std::string Command() const;
    /// commandChosen: with the command button on, the name shows the command's title.
    void CommandChosen();
    /// chooseCommand: selects the first category listing the command and the command.
    bool ChooseCommand(std::string_view command);
    /// showHide: the enabled states and the explanation.
    void ShowHide();
    /// controlTextDidChange: typing in the name.
    void ControlTextDidChange(std::string_view id);
    /// The user selected a row of a list.
    void CategorySelected(int32_t row);
    void CommandSelected(int32_t row);
    /// dialogCommand:sender: the radio buttons.
    void DialogCommand(const std::string& id) override;
    /// entry: the resulting entry.
    ov::CMenuEntry Entry() const;
    bool NameChanged() const { return m_bNameChanged; }

private:
    ov::CMenuEntry m_entry;
    std::vector<ov::CMenuEntry> m_defaultNames;
    int m_nKind = 1;
    bool m_bHasChildren = false;
    bool m_bNameChanged = false;
    std::vector<int64_t> m_aCategory;
    std::vector<std::string> m_aCommand;
    std::vector<std::string> m_categoryRows, m_commandRows;
    uint64_t m_commandGeneration = 0;
};
