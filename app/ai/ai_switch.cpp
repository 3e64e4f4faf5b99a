/*
 * Keeps the on/off state of the AI features and tells interested code when it is stored.
 * Availability comes from a replaceable hook, and Enabled combines it with the stored option, so
 * both must be true. SetEnabledOption writes the option first, then runs the turned-off hook when
 * switching off, then calls the listeners, so each of them already reads the new value.
 */
#include "app/ai/ai_switch.h"

#include "app/shell/options.h"

#include <map>
#include <vector>

namespace {

struct CListeners {
    // Keys start at 1 and grow, so 0 is free to mean no listener, and the map calls listeners in
    // the order they were added.
    uint64_t next = 1;
    std::map<uint64_t, std::function<void()>> byKey;
};

CListeners& Listeners()
{
    static CListeners listeners;
    return listeners;
}

}  // namespace

std::function<bool()>& OVAI::AvailableHook()
{
    static std::function<bool()> hook;
    return hook;
}

std::function<void()>& OVAI::TurnedOffHook()
{
    static std::function<void()> hook;
    return hook;
}

bool OVAI::Available()
{
    const std::function<bool()>& hook = AvailableHook();
    return hook ? hook() : true;
}

bool OVAI::Enabled()
{
    return Available() && OVOptionBool("EnableAI");
}

void OVAI::SetEnabledOption(bool on)
{
    OVSetOptionInt("EnableAI", on ? 1 : 0);
    if (!on)
        if (const std::function<void()>& hook = TurnedOffHook())
            hook();
    // A listener may add or remove listeners: the ones present now hear it.
    std::vector<std::function<void()>> listeners;
    for (const auto& [key, listener] : Listeners().byKey)
        listeners.push_back(listener);
    for (const std::function<void()>& listener : listeners)
        listener();
}

uint64_t OVAI::AddChangedListener(std::function<void()> listener)
{
    const uint64_t key = Listeners().next++;
    Listeners().byKey.emplace(key, std::move(listener));
    return key;
}

void OVAI::RemoveChangedListener(uint64_t key)
{
    Listeners().byKey.erase(key);
}
