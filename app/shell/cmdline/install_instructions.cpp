/*
 * Builds the shell commands that link the terminal command into a folder, wraps them in localized
 * alert texts, and finds the wrapper from the running executable's own path.
 */
#include "app/shell/cmdline/install_instructions.h"

#include "app/shell/cmdline/command_line_args.h"
#include "app/shell/strings.h"

#include <climits>

#include <unistd.h>

std::string OVInstallCommand(std::string_view wrapperPath)
{
    // The "~" stays outside the quotes so that the shell expands it. "mkdir -p" accepts an
    // existing folder and "ln -sf" replaces an older link, so the command can be repeated.
    return "mkdir -p ~/.local/bin && ln -sf " + ShellQuote(wrapperPath) + " ~/.local/bin/orvane";
}

std::string OVInstallCommandForAllUsers(std::string_view wrapperPath)
{
    return "sudo mkdir -p /usr/local/bin && sudo ln -sf " + ShellQuote(wrapperPath) + " /usr/local/bin/orvane";
}

COVInstallInstructions OVInstallInstructions(std::string_view wrapperPath)
{
    COVInstallInstructions texts;
    texts.message = OVLocalized("Install Command Line Tool");
    texts.command = OVInstallCommand(wrapperPath);
    const std::string intro =
        OVLocalized("To open files in Orvane from a terminal with the orvane command, run this command in a terminal:");
    texts.informative = intro + "\n\n" + texts.command + "\n\n" + OVLocalized("Or, to install it for all users:") + "\n\n" +
        OVInstallCommandForAllUsers(wrapperPath) + "\n\n" +
        OVLocalized("Then type orvane -h for the switches, such as /l for the line and /r for read-only.");
    texts.copyButton = OVLocalized("Copy Command");
    texts.doneButton = OVLocalized("Done");
    return texts;
}

std::string OVWrapperPath()
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminator, so the length comes from n.
    std::string path(exe, size_t(n));
    const size_t slash = path.rfind('/');
    // Keeps the slash: "/opt/app/Orvane" gives "/opt/app/orvane". Whether the wrapper exists is
    // not checked.
    return path.substr(0, slash + 1) + "orvane";
}
