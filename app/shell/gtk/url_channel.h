#pragma once
// The request channel of the command line on the main loop: runs request URLs
// (`handleURL:`), applies an "open" request's options to its document
// (`applyOptions:toDocument:`, again while the document reads, never after it closed) and
// writes a requested copy (`saveAs:document:tries:`). What comes from an untrusted sender is
// limited first (url_request.h).

#include "app/shell/url_channel/url_request.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ov::gtk {

/// Retries of a copy while its document reads or the write fails, 0.1 seconds apart.
inline constexpr int OVSaveAsTries = 50;

/// Installs the channel: the document controller hands it the options it takes for opened
/// files.
void OVInstallUrlChannel(GtkApplication* app);

/// Runs one request URL from sender; true when it was understood and not refused. A refused
/// or unavailable request shows why in the front document's status (and on standard error).
bool OVHandleUrl(GtkApplication* app, const std::string& url, OVUrlSender sender);

/// Applies options to the open document id; while it reads, again after 0.2 seconds; not
/// at all once it closed.
void OVApplyOptionsToDocument(std::shared_ptr<OVCommandLineOptions> options, uint64_t id);
/// Writes the copy options->saveAs asks for; while the document reads or the write fails,
/// again after 0.1 seconds while tries are left, then the error. A copy of a document the
/// request opened closes it.
void OVSaveCopyForRequest(std::shared_ptr<OVCommandLineOptions> options, uint64_t id, int tries);

/// The last message the channel showed (empty when none), and the error dialog of a copy
/// that could not be written (null when none is up).
const std::string& OVUrlChannelMessage();
GtkWidget* OVUrlChannelErrorDialog();
/// Retries (of reading documents and copies) waiting on the main loop now.
int OVUrlChannelRetriesWaiting();

}  // namespace ov::gtk
