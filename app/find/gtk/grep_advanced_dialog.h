#pragma once
// The find-in-files advanced options on screen: the dialog model of app/find/grep_advanced.h
// bound to the "IDD_GREP_ADVANCED" template, shown as a sheet over the panel. Each date row
// is a check box and a menu button that shows the day; its popover holds a calendar. OK
// hands the advanced bits, the patterns and the days to the panel. Main thread only.

#include "app/find/grep_advanced.h"

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace ov::gtk {

/// showAdvanced: the sheet over parent with the flags, patterns and days of the panel that
/// panelNow gives (null once it is gone); on OK the panel, when still there, takes them
/// (OVGrepTakeAdvanced) and then done runs. False (nothing shown) without a panel, when the
/// template cannot be loaded or while a sheet is already up.
bool OVShowGrepAdvanced(GtkWindow* parent, std::function<OVGrepPanelModel*()> panelNow, std::function<void()> done);
/// The sheet on screen (tests), or null; its date row widgets.
GtkWindow* OVGrepAdvancedWindow();
OVGrepAdvancedDialog* OVGrepAdvancedModel();
GtkWidget* OVGrepAdvancedControl(std::string_view id);
GtkWidget* OVGrepAdvancedDateCheck(bool max);
GtkWidget* OVGrepAdvancedDateButton(bool max);

}  // namespace ov::gtk
