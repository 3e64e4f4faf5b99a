/*
 * Holds one process-wide error text, from the first raise until it is taken.
 */
#include "app/macros/objects/macro_host.h"

namespace {

std::optional<std::u16string>& ErrorSlot()
{
    static std::optional<std::u16string> slot;
    return slot;
}

}  // namespace

void OVMacroHost::RaiseErrorOutsideScript(const std::u16string& text)
{
    if (!ErrorSlot())
        ErrorSlot() = text;
}

std::optional<std::u16string> OVMacroHost::TakeErrorOutsideScript()
{
    std::optional<std::u16string> taken = std::move(ErrorSlot());
    // A moved-from optional still holds a value, so without this reset later raises would be
    // dropped.
    ErrorSlot().reset();
    return taken;
}
