/*
 * Decides what a URL asks for and narrows the requests of untrusted senders. OVRequestOfUrl parses
 * the text, tries the grep reader and then picks the kind by host; whatever does not fit ends as
 * the default Invalid request. OVLimitUntrustedRequest works on that result in place. A refusal
 * returns a message but leaves the request as it was, so the caller has to act on the text.
 */
#include "app/shell/url_channel/url_request.h"

#include "app/shell/strings.h"

namespace {

COVUrlRequest OpenRequest(const COVCommandUrl& url)
{
    auto options = std::make_shared<OVCommandLineOptions>(OVOpenOptionsOfItems(url.items));
    if (options->path.empty() || options->path[0] != '/')
        return {};
    if (!options->saveAs.empty())
        options->fastView = options->tail = false;
    COVUrlRequest request;
    request.kind = OVUrlRequestKind::Open;
    // An Open request has its options set, which OVLimitUntrustedRequest relies on when it
    // dereferences them.
    request.options = std::move(options);
    return request;
}

// A second item, as in "action=save&x=1", makes the request invalid, and the action is compared
// with case.
COVUrlRequest WorkspaceRequest(const COVCommandUrl& url)
{
    // The query must be the action alone ("action=" and the rest of the query).
    if (url.items.size() != 1 || url.items[0].first != "action")
        return {};
    const std::string& action = url.items[0].second;
    if (action != "save" && action != "clear" && action != "load")
        return {};
    COVUrlRequest request;
    request.kind = OVUrlRequestKind::Workspace;
    request.workspaceAction = action;
    return request;
}

std::string Refused(const char* what)
{
    return OVLocalized("A request from outside the terminal was refused:") + " " + OVLocalized(what);
}

}  // namespace

COVUrlRequest OVRequestOfUrl(std::string_view text)
{
    const std::optional<COVCommandUrl> url = OVParseCommandUrl(text);
    if (!url)
        return {};
    COVUrlRequest request;
    // The grep reader checks the scheme itself. A grep URL it turns down matches no host below and
    // ends as Invalid.
    if (auto grep = OVGrepOfUrl(*url)) {
        request.kind = OVUrlRequestKind::Grep;
        request.grep = std::move(*grep);
        return request;
    }
    if (url->scheme != OVCommandUrlScheme)
        return {};
    if (url->host == "workspace")
        return WorkspaceRequest(*url);
    if (url->host == "closeall") {
        request.kind = OVUrlRequestKind::CloseAll;
        // "save=true" or "save=1&x=2" still asks to close, with closeAllSave false.
        request.closeAllSave = url->items.size() == 1 && url->items[0].first == "save" && url->items[0].second == "1";
        return request;
    }
    if (url->host == "new" || url->host == "opendialog") {
        request.kind = url->host == "new" ? OVUrlRequestKind::New : OVUrlRequestKind::OpenDialog;
        return request;
    }
    if (url->host == "open")
        return OpenRequest(*url);
    return {};
}

std::string OVLimitUntrustedRequest(COVUrlRequest& request)
{
    // A new kind needs its own case: without one it would reach the code for Open, which
    // dereferences options.
    switch (request.kind) {
    case OVUrlRequestKind::Invalid:
    case OVUrlRequestKind::New:
    case OVUrlRequestKind::OpenDialog:
        return {};
    case OVUrlRequestKind::Grep:
        // An empty replacement is present too, so it is refused like any other text.
        return request.grep.replace && !request.grep.dialog ? Refused("replace in files") : std::string();
    case OVUrlRequestKind::Workspace:
        return Refused("workspaces");
    case OVUrlRequestKind::CloseAll:
        return Refused("close all documents");
    case OVUrlRequestKind::Open:
        break;
    }
    const OVCommandLineOptions& asked = *request.options;
    if (asked.temporaryFile)
        return Refused("delete the file after opening");
    if (!asked.saveAs.empty() || asked.saveAsTarget)
        return Refused("save a copy");
    if (asked.workspace != 0)
        return Refused("workspaces");
    if (asked.print)
        return Refused("print");
    // Copied field by field into a fresh record, so what is not named here (find, replace, paste,
    // compareWith, newWindow) falls back to its default, and so would a field added to the struct
    // later. asked refers into the old record, so request.options is replaced last.
    auto kept = std::make_shared<OVCommandLineOptions>();
    kept->path = asked.path;
    kept->line = asked.line;
    kept->column = asked.column;
    kept->readOnly = asked.readOnly;
    kept->codePage = asked.codePage;
    kept->configuration = asked.configuration;
    kept->highlightFind = asked.highlightFind;
    request.options = std::move(kept);
    return {};
}
