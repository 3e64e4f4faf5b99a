#pragma once
// OVBeep: the beep of a refused or failed user command, by level, as the options "Beep" and
// "BeepLevel" allow; the sound itself is the toolkit's (installed by the application).

#include <functional>

/// Sounds when the option "Beep" is on and level is at least the option "BeepLevel".
void OVBeep(int level);
/// What sounds (the display's bell); none installed: silent.
void OVSetBeepSound(std::function<void()> sound);
