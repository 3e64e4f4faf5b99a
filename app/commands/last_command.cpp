// Repeat Last Command (see last_command.h).

#include "app/commands/last_command.h"

#include <memory>

namespace {

constexpr std::string_view NeverRecorded[] = {"submenuAction:",   "repeatLastCommand:", "searchCommands:",
                                              "searchAllCommands:", "searchOptions:",    "showKeyboardMap:",
                                              "showAllCommands:"};

std::unique_ptr<COVMenuItem>& Record()
{
    static std::unique_ptr<COVMenuItem> record;  // main thread only
    return record;
}

}  // namespace

void OVRecordLastCommand(std::string_view action, const COVMenuItem* sender)
{
    if (action.empty() || !sender)
        return;
    for (std::string_view never : NeverRecorded)
        if (action == never)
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
