#pragma once
// Stand-ins for members that later work owns: each does the least its caller needs until its
// owner replaces it (one file per owner; the owner deletes its file).

#include <string>

// The web bar of the side windows (web_bar.cpp).
/// Shows a help address in the web bar of the front document window; here in the default
/// browser, as the web bar does not exist yet; a page that cannot be opened beeps and says so
/// in an alert.
void OVWebBarOpenHelp(const std::string& url);
