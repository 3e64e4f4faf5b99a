// The levelled beep over the options.

#include "app/shell/beep.h"

#include "app/shell/options.h"

#include <utility>

namespace {

std::function<void()>& Sound()
{
    static std::function<void()> sound;
    return sound;
}

}  // namespace

void OVBeep(int level)
{
    // Sound() is tested because calling an empty std::function throws; with BeepLevel at 2, level
    // 1 stays silent and 2 sounds.
    if (OVOptionBool("Beep") && level >= OVOptionInt("BeepLevel") && Sound())
        Sound()();
}

void OVSetBeepSound(std::function<void()> sound)
{
    Sound() = std::move(sound);
}
