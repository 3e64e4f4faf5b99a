// Repeat Last Command (see last_command.h).

#include "app/commands/last_command.h"

#include "app/commands/command_table.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

constexpr std::string_view NeverRecorded[] = {"submenuAction:",   "repeatLastCommand:", "searchCommands:",
                                              "searchAllCommands:", "searchOptions:",    "showKeyboardMap:",
                                              "showAllCommands:"};
// The commands of the actions above, never repeated by whatever actions the command table
// binds to them: Repeat Last Command, the command and option searches, the keyboard map and
// the list of all commands.
constexpr std::string_view NeverRecordedCommands[] = {"ID_REPEAT_LAST_COMMAND", "ID_SEARCH_ALL_COMMANDS",
                                                      "ID_QL_COMMANDS",         "ID_QL_OPTIONS",
                                                      "ID_KEYBOARD_MAP",        "ID_ALL_COMMANDS"};

bool IsNeverRecordedCommand(std::string_view command)
{
    return std::find(std::begin(NeverRecordedCommands), std::end(NeverRecordedCommands), command) !=
           std::end(NeverRecordedCommands);
}

// The excluded actions: the list above and the table's actions of the excluded commands.
const std::set<std::string, std::less<>>& NeverRecordedActions()
{
    static const std::set<std::string, std::less<>> actions = [] {
        std::set<std::string, std::less<>> all(std::begin(NeverRecorded), std::end(NeverRecorded));
        for (const COVCommandRow& row : OVCommandTable())
            if (IsNeverRecordedCommand(row.id))
                all.emplace(row.action);
        return all;
    }();
    return actions;
}

std::unique_ptr<COVMenuItem>& Record()
{
    static std::unique_ptr<COVMenuItem> record;  // main thread only
    return record;
}

}  // namespace

void OVRecordLastCommand(std::string_view action, const COVMenuItem* sender)
{
    if (action.empty() || !sender || NeverRecordedActions().count(action) || IsNeverRecordedCommand(sender->identifier))
        return;
    auto item = std::make_unique<COVMenuItem>();
    item->title = sender->title;
    item->action = std::string(action);
    item->tag = sender->tag;
    item->object = sender->object;
    item->identifier = sender->identifier;
    Record() = std::move(item);
}

bool OVHasLastCommand()
{
    return Record() != nullptr;
}

bool OVRepeatLastCommand(const std::function<bool(const COVMenuItem&)>& send)
{
    if (!Record())
        return false;
    const COVMenuItem item = *Record();  // the repeat records itself again
    return send(item);
}

const COVMenuItem* OVLastCommand()
{
    return Record().get();
}
