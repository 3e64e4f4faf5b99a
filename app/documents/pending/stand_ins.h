#pragma once
// Stand-ins for members that later work owns: each answers a neutral value until its owner
// replaces it (one file per owner; the owner deletes its file).

#include <string>

// Command line (command_line.cpp).
/// Whether the command line asked not to add path to the recent documents; false here.
bool OVIsNoRecentPath(const std::string& path);
/// Takes the command-line options waiting for path (`takeOptionsForURL:`) and answers
/// whether there were any; none here, so every open goes the usual way.
bool OVTakeCommandLineOptions(const std::string& path);
