#include "app/shell/command_hook.h"

#include "app/commands/last_command.h"
#include "app/shell/crash/crash_reporter.h"
#include "app/shell/pending/stand_ins.h"

bool OVRunCommandAction(const std::string& action, const std::string& commandId, const char* senderClass, long tag,
                        const std::function<bool()>& perform, const COVMenuItem* menuItem)
{
    OVCrashReportNoteState(action.c_str(), senderClass, tag);
    const char* id = commandId.empty() ? nullptr : commandId.c_str();
    OVMacroNoteCommand(id);
    // The recorder's pair stays balanced whatever the action does, so nested commands
    // keep its count right.
    bool handled = false;
    try {
        handled = perform();
    } catch (...) {
        OVMacroCommandDone(false);
        throw;
    }
    if (handled && menuItem)
        OVRecordLastCommand(menuItem->action, menuItem);
    OVMacroCommandDone(handled);
    return handled;
}
