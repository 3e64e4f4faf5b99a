#pragma once
// What a request URL asks (`handleURL:`'s decision, in its order: grep, workspace, close all,
// new, open panel, open), and what is left of it when it comes from an untrusted sender.

#include "app/shell/url_channel/command_line_options.h"
#include "app/shell/url_channel/grep_request.h"

#include <memory>
#include <string>
#include <string_view>

enum class OVUrlRequestKind : uint8_t { Invalid, Grep, Workspace, CloseAll, New, OpenDialog, Open };

struct COVUrlRequest {
    OVUrlRequestKind kind = OVUrlRequestKind::Invalid;
    COVGrepRequest grep;            ///< Grep
    std::string workspaceAction;    ///< Workspace: "save", "clear" or "load"
    bool closeAllSave = false;      ///< CloseAll: the query is exactly save=1
    std::shared_ptr<OVCommandLineOptions> options;  ///< Open (path absolute)
};

/// The request of a URL. Invalid (the URL is answered false and changes nothing) for another
/// scheme, an unknown host or workspace action, an invalid "grep" request and an "open"
/// without an absolute path. A save-as request clears fastView and tail.
COVUrlRequest OVRequestOfUrl(std::string_view text);

/// Where a request came from: the user's own terminal (`--cmdline`), or anything else (the
/// desktop's scheme handler, a file manager, another program).
enum class OVUrlSender : uint8_t { Trusted, Untrusted };

/// Limits a request from an untrusted sender: requests that delete, write, replace, print or
/// close (ims, sa, sat, ws, p, grep with replace unless dialog=1, closeall, workspace) are
/// refused, and the message to show is answered; an "open" keeps only line, column,
/// read-only, code page, configuration and find highlight. Empty when the request may run.
std::string OVLimitUntrustedRequest(COVUrlRequest& request);
