// The install instructions: the commands quote the wrapper's path for the shell, and the
// user's command, run by sh, links the wrapper into ~/.local/bin.

#include "app/shell/cmdline/install_instructions.h"

#include "app/shell/cmdline/command_line_args.h"
#include "tests/app/shell/cmdline/command_line_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

TEST(InstallInstructions, CommandsAndTexts)
{
    // Only the wrapper's path is quoted. The tilde stays outside quotes because sh does not expand
    // it inside them.
    EXPECT_EQ(OVInstallCommand("/opt/it's here/orvane"),
              "mkdir -p ~/.local/bin && ln -sf '/opt/it'\\''s here/orvane' ~/.local/bin/orvane");
    // sudo stands before both commands, since && starts a new command that would otherwise run
    // without it.
    EXPECT_EQ(OVInstallCommandForAllUsers("/opt/o/orvane"),
              "sudo mkdir -p /usr/local/bin && sudo ln -sf '/opt/o/orvane' /usr/local/bin/orvane");

    const COVInstallInstructions texts = OVInstallInstructions("/opt/o/orvane");
    EXPECT_EQ(texts.message, "Install Command Line Tool");
    EXPECT_EQ(texts.command, OVInstallCommand("/opt/o/orvane"));
    EXPECT_EQ(texts.informative,
              "To open files in Orvane from a terminal with the orvane command, run this command in a terminal:\n\n" +
                  OVInstallCommand("/opt/o/orvane") + "\n\nOr, to install it for all users:\n\n" +
                  OVInstallCommandForAllUsers("/opt/o/orvane") +
                  "\n\nThen type orvane -h for the switches, such as /l for the line and /r for read-only.");
    EXPECT_EQ(texts.copyButton, "Copy Command");
    EXPECT_EQ(texts.doneButton, "Done");

    const std::string wrapper = OVWrapperPath();
    EXPECT_EQ(std::filesystem::path(wrapper).filename(), "orvane");
    // A relative link target is looked up from the link's own folder, so the path has to be
    // absolute for the link to work.
    EXPECT_TRUE(std::filesystem::path(wrapper).is_absolute()) << wrapper;
}

TEST(InstallInstructions, TheCommandLinksTheWrapper)
{
    CCmdlineTempFolder tmp;
    // The folder name has a quote, a blank and a dollar sign; unquoted, sh would replace $x and
    // split the path.
    const std::string wrapper = tmp.Write("it's $x/orvane", "#!/bin/sh\n");
    // HOME is set for this one sh, so ~ leads into the temporary folder and the user's own folder
    // stays untouched. ShellQuote wraps the whole command again because two shells read it in
    // turn.
    const std::string command =
        "HOME='" + tmp.Path("home") + "' sh -c " + ShellQuote(OVInstallCommand(wrapper));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::filesystem::path link = tmp.Path("home/.local/bin/orvane");
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    // Compares the target stored in the link, without following it.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), wrapper);
}
