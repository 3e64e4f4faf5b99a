#pragma once
// The desktop opens an address: the one road the links, pages and folders the editor hands to
// the desktop take, so a failure to open one is told in words rather than lost.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ov::gtk {

/// The desktop opens uri, launched from the display of from (null: the default display), or
/// the tests' recorder takes it when one is set (OVSetOpenUriHook). A failure, given at once
/// or when the desktop answers later, goes to told in words.
void OVOpenOnDesktop(GtkWidget* from, const std::string& uri, std::function<void(const std::string& failure)> told);

/// Tells text (a failure in words): in the status bar of document with a beep while it is
/// open, else in a message.
void OVTellInStatusOrMessage(uint64_t document, const std::string& text);

}  // namespace ov::gtk
