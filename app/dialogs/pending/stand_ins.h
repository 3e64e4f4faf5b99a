#pragma once
// Stand-ins for members that later work owns: each answers a neutral value until its owner
// replaces it (one file per owner; the owner deletes its file).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The Quick Launch window (quick_launch.cpp).
/// Shows the Quick Launch window in a mode (1: options), as a default run, with a search text.
/// Here: a message in words saying the window is not there yet.
void OVShowQuickLaunch(int32_t mode, bool defaultRun, const std::string& search);
/// Why the Quick Launch window cannot be shown, in words for the user; empty when it can.
/// Here: always the words that it is not there yet.
std::string OVQuickLaunchRefusal();
