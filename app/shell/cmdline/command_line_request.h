#pragma once
// The request a parsed command line stands for: the sequence of "orvane-cmdline://" URLs and
// files handed to the running editor, composed with the caller's working folder and file
// checks; the terminal's "--cmdline" mode and the macro engine share it.

#include "app/shell/cmdline/command_line_tool.h"

#include <string>
#include <string_view>
#include <vector>

/// One step of the request: a URL of the scheme "orvane-cmdline", or a file to open by its
/// absolute path (bytes kept).
struct COVRequestItem {
    bool isUrl = false;
    std::string text;

    bool operator==(const COVRequestItem&) const = default;
};

/// The composed request, or the reason it cannot be made (then items is empty).
struct COVCommandLineRequest {
    std::vector<COVRequestItem> items;
    std::string error;

    bool Ok() const { return error.empty(); }
    std::vector<std::string> Urls() const;
    std::vector<std::string> Files() const;
};

/// Composes the request: relative paths taken under workingFolder (absolute), folders
/// expanded with "/rr", targets of save-as and saved workspaces created empty when missing,
/// files checked to exist (or created with "/ncp").
COVCommandLineRequest OVComposeCommandLineRequest(const COVParsedCommandLine& parsed, const std::string& workingFolder);

/// The regular files below folder (hidden names skipped at every level, links to folders not
/// followed), as absolute paths in the order of g_utf8_collate_key_for_filename applied to
/// each path component.
std::vector<std::string> OVFilesBelowFolder(const std::string& folder);

/// The argument vector that hands a request to the primary instance:
/// {argv0, "--cmdline-handoff", item texts in order}.
std::vector<std::string> OVCommandLineHandoffArgs(std::string_view argv0, const COVCommandLineRequest& request);

/// The first argument of the hand-over vector.
inline constexpr const char* OVCommandLineHandoffSwitch = "--cmdline-handoff";

/// The "--cmdline" mode before the application starts: parses and composes arguments (those
/// after "--cmdline") in the working folder. On failure it prints the reason on standard error
/// and answers 1; else it sets handoff (the vector above) and answers 0.
int OVRunCommandLineRequest(std::string_view argv0, const std::vector<std::string>& arguments,
                            std::vector<std::string>& handoff);
