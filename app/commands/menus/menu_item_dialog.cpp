// The menu item dialog without the toolkit (see menu_item_dialog.h).

#include "app/commands/menus/menu_item_dialog.h"

#include "app/commands/command_numbers.h"
#include "app/commands/keyboard/catalogue.h"
#include "app/commands/menus/custom_menus.h"
#include "app/commands/pending/stand_ins.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <set>

namespace {

// Turns one menu entry into the state of the dialog's controls and that state back into an entry.
// The constructor lists the categories that offer commands, sets the radio buttons and selects the
// entry's command. Afterwards a choice in a list or a radio button changes controls and ends in
// ShowHide, which derives the enabled states from them. The selected category decides the command
// rows, and the selected command fills the name. m_bNameChanged tells a name of the user's own
// from one filled in, and Entry reads it to decide what to store.
constexpr std::string_view CategoryControl = "IDC_LIST_CATEGORY";
constexpr std::string_view CommandControl = "IDC_LIST_COMMAND";
constexpr std::string_view RadioCommand = "IDC_RADIO_COMMAND";
constexpr std::string_view RadioPopup = "IDC_RADIO_POPUP";
constexpr std::string_view RadioSeparator = "IDC_RADIO_SEPARATOR";
constexpr std::string_view NameField = "IDC_NAME";

}  // namespace

std::vector<std::string> OVMenuItemDialog::CommandsOfCategory(int64_t category)
{
    using namespace ov::category;
    // These lists are returned as the catalogue gives them, without the duplicate and availability
    // checks below.
    if (category == Tools || category == MyMacros || category == Snippets)
        return OVKeyboard::CommandsOfCategory(category);
    std::vector<std::string> commands;
    // Holds views, not copies, so add may only be given ids that outlive this call, as those of
    // the global tables do.
    std::set<std::string_view> listed;
    auto add = [&](std::string_view id) {
        if (listed.insert(id).second && OVMenuCommandAvailable(id))
            commands.emplace_back(id);
    };
    // Compared by value here: passing these through add would leave views of strings that die with
    // this loop.
    if (category == PlugIns)
        for (const std::string& command : OVListEntryCommands(OVListOwner::PlugIns))
            if (std::find(commands.begin(), commands.end(), command) == commands.end())
                commands.push_back(command);
    // A table row counts only when the catalogue files its command under the same category; tab
    // commands need no such agreement.
    if (category >= 0 && category <= TabMenu)
        for (const ov::CCommandNumber& row : ov::g_aCommandTable)
            if (row.category == category && (category == TabMenu || OVKeyboard::CategoryOfCommand(row.id) == category))
                add(row.id);
    for (const ov::CCommandNumber& row : ov::g_aListCommandTable)
        if (row.category == category)
            add(row.id);
    return commands;
}

// The flag reads the member m_entry, which is declared, and so initialised, before it; the
// parameter has been moved from by then. An entry with a stored name opens as changed, so clicking
// the command button does not overwrite that name.
OVMenuItemDialog::OVMenuItemDialog(const OVDialogTemplate& dialog, ov::CMenuEntry entry, int kind, bool hasChildren,
                                   std::vector<ov::CMenuEntry> defaultNames)
    : COVDialogModel(dialog),
      m_entry(std::move(entry)),
      m_defaultNames(std::move(defaultNames)),
      m_nKind(kind),
      m_bHasChildren(hasChildren),
      m_bNameChanged(!m_entry.m_sName.empty())
{
    // The categories that offer something.
    std::vector<int64_t> candidates;
    if (kind == OVCustomMenuTab) {
        candidates.push_back(ov::category::TabMenu);
    } else {
        const size_t menus = OVKeyboard::Categories().size();
        for (size_t i = 0; i < menus; ++i)
            candidates.push_back(int64_t(i));
        for (int64_t extra : {ov::category::Tools, ov::category::MyMacros, ov::category::Snippets})
            candidates.push_back(extra);
    }
    for (int64_t category : candidates) {
        // Skipped before either push, so m_aCategory and m_categoryRows stay parallel and a row
        // number indexes both.
        if (CommandsOfCategory(category).empty())
            continue;
        m_aCategory.push_back(category);
        std::string name = OVKeyboard::NameOfCategory(category);
        if (name.empty())
            name = OVMenuKindTitle(OVCustomMenuTab);
        m_categoryRows.push_back(std::move(name));
    }
    // The radio buttons.
    const bool popup = OVMenuEntryIsPopup(m_entry) || m_bHasChildren;
    SetOn(popup, RadioPopup);
    SetOn(!popup && OVMenuEntryIsSeparator(m_entry), RadioSeparator);
    SetOn(!popup && !OVMenuEntryIsSeparator(m_entry), RadioCommand);
    // The category holding the entry's command, with the command selected.
    const std::string command = popup || OVMenuEntryIsSeparator(m_entry) ? std::string() : OVMenuEntryCommand(m_entry);
    int32_t row = 0;
    if (!command.empty())
        for (size_t i = 0; i < m_aCategory.size(); ++i) {
            // The first category listing the command wins; without a match row stays 0.
            const std::vector<std::string> commands = CommandsOfCategory(m_aCategory[i]);
            if (std::find(commands.begin(), commands.end(), command) != commands.end()) {
                row = int32_t(i);
                break;
            }
        }
    // Must come before ShowCommands, which reads the selected category to build its rows.
    SetSelected(CategoryControl, m_aCategory.empty() ? -1 : row);
    ShowCommands(command.empty() ? std::nullopt : std::optional(command));
    // A command entry whose command no category offers (one gone since, one of no category, a
    // number no table knows) selects none: OK would else make it the first command listed
    // although the user chose nothing. OK waits for a choice; Cancel keeps the entry.
    if (!popup && !OVMenuEntryIsSeparator(m_entry) && (command.empty() || Command() != command))
        SetSelected(CommandControl, -1);
    // The name.
    std::u16string name;
    if (!OVMenuEntryIsSeparator(m_entry))
        name = m_entry.m_sName.empty() ? OVMenuEntryName(m_entry, m_defaultNames) : m_entry.m_sName;
    SetText(NameField, U16ToUtf8(name));
    ShowHide();
}

std::shared_ptr<OVMenuItemDialog> OVMenuItemDialog::Make(ov::CMenuEntry entry, int kind, bool hasChildren,
                                                         std::vector<ov::CMenuEntry> defaultNames)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_MENU_PROP");
    if (!dialog)
        return nullptr;
    return std::make_shared<OVMenuItemDialog>(*dialog, std::move(entry), kind, hasChildren, std::move(defaultNames));
}

bool OVMenuItemDialog::IsOn(std::string_view id) const
{
    return Check(id) == 1;
}

void OVMenuItemDialog::SetOn(bool on, std::string_view id)
{
    SetCheck(id, on ? 1 : 0);
}

void OVMenuItemDialog::ShowCommands(const std::optional<std::string>& command)
{
    const int32_t category = Selected(CategoryControl);
    m_aCommand = category >= 0 && size_t(category) < m_aCategory.size() ? CommandsOfCategory(m_aCategory[size_t(category)])
                                                                        : std::vector<std::string>();
    // Titles are pushed in the order of m_aCommand, so one row number serves both: a command found
    // at index 3 selects row 3.
    m_commandRows.clear();
    for (const std::string& id : m_aCommand)
        m_commandRows.push_back(OVKeyboard::TitleOfCommand(id));
    ++m_commandGeneration;
    int32_t row = m_aCommand.empty() ? -1 : 0;
    if (command)
        if (const auto it = std::find(m_aCommand.begin(), m_aCommand.end(), *command); it != m_aCommand.end())
            row = int32_t(it - m_aCommand.begin());
    SetSelected(CommandControl, row);
}

std::string OVMenuItemDialog::Command() const
{
    const int32_t row = Selected(CommandControl);
    return row >= 0 && size_t(row) < m_aCommand.size() ? m_aCommand[size_t(row)] : std::string();
}

// Replaces whatever name was typed, or clears it when no command is selected. With another radio
// button on, the name and its flag stay as they are.
void OVMenuItemDialog::CommandChosen()
{
    if (IsOn(RadioCommand)) {
        const std::string command = Command();
        SetText(NameField, command.empty() ? std::string() : OVKeyboard::TitleOfCommand(command));
        m_bNameChanged = false;
    }
    ShowHide();
}

// Tries the categories in row order and returns false with nothing changed when none lists the
// command. The radio buttons are not touched.
bool OVMenuItemDialog::ChooseCommand(std::string_view command)
{
    for (size_t i = 0; i < m_aCategory.size(); ++i) {
        const std::vector<std::string> commands = CommandsOfCategory(m_aCategory[i]);
        if (std::find(commands.begin(), commands.end(), command) == commands.end())
            continue;
        SetSelected(CategoryControl, int32_t(i));
        ShowCommands(std::string(command));
        CommandChosen();
        return true;
    }
    return false;
}

// An entry with children has to stay a popup, so the other two buttons are disabled for it. OK is
// disabled only while the command button is on with no command selected.
void OVMenuItemDialog::ShowHide()
{
    const bool command = IsOn(RadioCommand);
    const std::string chosen = Command();
    SetEnabled(RadioCommand, !m_bHasChildren);
    SetEnabled(RadioSeparator, !m_bHasChildren);
    SetEnabled(CategoryControl, command);
    SetEnabled(CommandControl, command);
    SetText("IDC_EXPLANATION", command && !chosen.empty() ? OVKeyboard::DescriptionOfCommand(chosen) : std::string());
    SetEnabled(NameField, !IsOn(RadioSeparator));
    SetEnabled("IDOK", !(command && chosen.empty()));
}

void OVMenuItemDialog::ControlTextDidChange(std::string_view id)
{
    if (id == NameField)
        m_bNameChanged = true;
}

// Passing no command selects row 0, so choosing a category also chooses its first command and,
// with the command button on, renames the entry after it.
void OVMenuItemDialog::CategorySelected(int32_t row)
{
    SetSelected(CategoryControl, row >= 0 && size_t(row) < m_aCategory.size() ? row : -1);
    ShowCommands(std::nullopt);
    CommandChosen();
}

void OVMenuItemDialog::CommandSelected(int32_t row)
{
    SetSelected(CommandControl, row >= 0 && size_t(row) < m_aCommand.size() ? row : -1);
    CommandChosen();
}

// Choosing popup makes the text count as the user's own, so going back to command keeps it.
// Choosing separator empties the text but leaves the flag: if it was false, going back to command
// fills in the title again.
void OVMenuItemDialog::DialogCommand(const std::string& id)
{
    if (id == RadioPopup)
        m_bNameChanged = true;
    else if (id == RadioCommand && !m_bNameChanged)
        CommandChosen();
    else if (id == RadioSeparator)
        SetText(NameField, {});
    ShowHide();
}

ov::CMenuEntry OVMenuItemDialog::Entry() const
{
    const std::u16string text = OVMenuNameCut(Utf8ToU16(Text(NameField)));
    ov::CMenuEntry result;
    result.m_nLevel = m_entry.m_nLevel;
    if (IsOn(RadioSeparator)) {
        result.m_nKind = ov::MenuSeparator;
        return result;
    }
    if (IsOn(RadioPopup)) {
        result.m_nKind = ov::MenuPopup;
        // A nameless popup confirmed untouched keeps its empty name and its number, so the default
        // name shown in the field is not stored as the user's.
        if (OVMenuEntryIsPopup(m_entry) && !m_bNameChanged) {
            result.m_sName = m_entry.m_sName;
            result.m_nCommand = m_entry.m_nCommand;
        } else {
            result.m_sName = text;
        }
        return result;
    }
    const std::string command = Command();
    if (IsOn(RadioCommand) && !command.empty() && OVMenuEntryOfCommand(command, result)) {
        // An entry of separator kind that carries a command number keeps that kind while its
        // command is unchanged: with number 120, choosing 120 again stays a separator, choosing
        // 121 gives a command.
        if (m_entry.m_nKind == ov::MenuSeparator && m_entry.m_nCommand != 0 && result.m_nKind == ov::MenuCommand &&
            result.m_nCommand == m_entry.m_nCommand)
            result.m_nKind = ov::MenuSeparator;
        // Text equal to the name the entry would show anyway is not stored, nor is empty text.
        if (m_bNameChanged && !text.empty() && text != OVMenuEntryName(result, m_defaultNames))
            result.m_sName = text;
        return result;
    }
    // Reached when no command is selected or it cannot be made into an entry; the original comes
    // back unchanged.
    return m_entry;
}
