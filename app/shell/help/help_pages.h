#pragma once
// Help pages of dialogs: the table from a dialog's template name to its page on the help site,
// the help address of a page in the user's language, and opening it. The site's address is the
// build setting ORVANE_HELP_BASE; without one (the default) no address is formed, no Help
// button is offered and the help commands are off, so a help key never opens a local path or a
// search for "/en/dlg/…".
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// The help page of a dialog, sheet page or wizard page by its template name ("IDD_FIND" gives
/// "dlg/find/index.html"); nothing for a name without one.
std::optional<std::string> OVHelpPageOfDialog(std::string_view templateName);
/// The number of dialogs with a help page.
size_t OVHelpPageCount();
/// The language folder of the help site for a string-table language: "ja", "ko", "zh-cn"
/// (zh-Hans), "zh-tw" (zh-Hant), else "en".
std::string OVHelpLanguageSegment(std::string_view language);
/// The help site's address (the build setting, or the one tests set); empty: there is no help.
std::string OVHelpBase();
/// Whether help can be shown (a site address is set).
bool OVHelpAvailable();
/// The help address of a page in the current string-table language: the base, "/", the
/// language folder, "/", the page; empty without a base.
std::string OVHelpURL(std::string_view page);
/// Opens the help address of a page (nothing without a base).
void OVHelpOpenPage(std::string_view page);
/// Opens an address as a help address: the opener tests set, else the web bar.
void OVHelpOpenURL(const std::string& url);
/// The help page to open for what a window shows: its dialog's page, else the start page
/// "index.html".
std::string OVHelpPageFor(const std::optional<std::string>& templateName);
/// Replaces the opener (nothing: addresses go to the web bar again).
void OVHelpSetOpenerForTests(std::function<void(const std::string& url)> opener);
/// Replaces the site's address (nothing: the build setting again).
void OVHelpSetBaseForTests(std::optional<std::string> base);
