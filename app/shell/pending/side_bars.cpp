// Stand-ins for the side bars' members (see stand_ins.h).

#include "app/shell/pending/stand_ins.h"

#include "app/shell/options.h"

namespace {

// Keeps the status bar's visibility in the option store and calls one listener, if set, after each
// change request; the other bars answer hidden and ignore requests.
std::function<void()>& BarsChanged()
{
    static std::function<void()> listener;
    return listener;
}

}  // namespace

bool OVStatusBarShown()
{
    // The option is inverted, so a key that reads 0 for want of any value shows the bar.
    return !OVOptionBool("OVStatusBarHidden");
}

void OVSetStatusBarShown(bool shown)
{
    // Stored before the call, so a listener that asks OVStatusBarShown sees the new state.
    OVSetOptionInt("OVStatusBarHidden", shown ? 0 : 1);
    if (BarsChanged())
        BarsChanged()();
}

void OVSetBarsChangedListener(std::function<void()> listener)
{
    BarsChanged() = std::move(listener);
}

bool OVMarkersShown()
{
    return false;
}

void OVSetMarkersShown(bool) {}

bool OVFunctionBarShown()
{
    return false;
}

void OVSetFunctionBarShown(bool) {}

bool OVOutputBarShown()
{
    return false;
}

void OVSetOutputBarShown(bool) {}

bool OVValidationBarShown()
{
    return false;
}

void OVToggleValidationBar() {}

bool OVNotificationBarShown()
{
    return false;
}

void OVToggleNotificationBar() {}
