#pragma once
// The instructions that install the orvane terminal command: the shell commands that link the
// wrapper beside the executable into a folder of the PATH, and the texts of the alert.

#include <string>
#include <string_view>

/// The command the user runs to link the wrapper at wrapperPath (quoted for the shell) as
/// ~/.local/bin/orvane.
std::string OVInstallCommand(std::string_view wrapperPath);
/// The same for all users: linked as /usr/local/bin/orvane through sudo.
std::string OVInstallCommandForAllUsers(std::string_view wrapperPath);

/// The alert's texts, localized; command is what "Copy Command" copies.
struct COVInstallInstructions {
    std::string message;
    std::string informative;
    std::string command;
    std::string copyButton;
    std::string doneButton;
};
COVInstallInstructions OVInstallInstructions(std::string_view wrapperPath);

/// The wrapper beside the running executable ("orvane" in its folder); empty when the
/// executable's path cannot be read.
std::string OVWrapperPath();
