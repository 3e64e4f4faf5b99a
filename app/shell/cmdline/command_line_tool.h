#pragma once
// The command-line tool mode: the switches parsed into CCommandLineArgs and printed as lines a
// POSIX shell evaluates (assignments "key='value'" and message words such as "add_file").
//
// The terminal command `orvane` (`scripts/orvane`, copied to `bin/` beside `Orvane`) runs
// `Orvane --parse-command-line`, which prints shell lines and exits 0 before anything else
// starts, shows its messages on standard error, then runs `Orvane --cmdline` with the same
// switches: that mode composes the request in the caller's folder (absolute paths, file checks,
// created targets; a failure is one line on standard error and exit 1) and starts the
// application with `{argv0, "--cmdline-handoff", items...}`, each item an `orvane-cmdline://`
// URL or an absolute path with its bytes kept, so the primary instance gets them in order on
// its command line. File names and path switches keep their bytes; free texts get U+FFFD.

#include "app/shell/cmdline/command_line_args.h"

#include <cstddef>
#include <span>
#include <string>

/// The switches of one command line, parsed.
struct COVParsedCommandLine {
    CCommandLineArgs args;
    /// The arguments after the first "--", bytes kept, never parsed.
    std::vector<std::string> trailingFiles;
    /// The message lines of the parse, in token order, "needs_arg" last.
    std::string messages;
};

/// Parses the arguments (those after "--parse-command-line", or of a macro's command line).
COVParsedCommandLine OVParseCommandLine(std::span<const std::string> arguments);

/// The open options of the "query" key: "&l=5&r=1" ...; empty when there are none.
std::string OVCommandLineQuery(const CCommandLineArgs& args);
/// The find-in-files options of the "grep_extra" key.
std::string OVCommandLineGrepExtra(const CCommandLineArgs& args);
/// The save options of the "save_query" key.
std::string OVCommandLineSaveQuery(const CCommandLineArgs& args);
/// The find flags of the "grep_flags" key (match case, whole word, regular expression,
/// subfolders).
long OVCommandLineFindFlags(const CCommandLineArgs& args);
/// Whether the find string goes to find in files (request kind 3, or the dialog kind 5 with a
/// find string and not for the open documents).
bool OVCommandLineIsGrep(const CCommandLineArgs& args);

/// Every output line of the tool for the parsed command line, in order.
std::string OVCommandLineOutput(const COVParsedCommandLine& parsed);

/// The tool mode: parses, prints the lines on standard output, flushes it and answers 0.
int OVCommandLineParseMain(size_t count, const std::string* arguments);
