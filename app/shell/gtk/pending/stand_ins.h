#pragma once
// Stand-ins for the document windows until they exist: a window per document holding a
// plain text view, its file read and saved whole, and a status line (one file per owner;
// the owner deletes it).

#include "app/shell/quit.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov::gtk {

/// What the application hears from the document windows.
struct COVDocumentHooks {
    /// A document's edited state changed.
    std::function<void()> editedChanged;
    /// A window is asked to close; answer true to keep it open (the application decides).
    std::function<bool(uint64_t id)> closeRequested;
};
void OVSetDocumentHooks(COVDocumentHooks hooks);

/// Opens an empty untitled document in a new window and shows it; answers its id.
uint64_t OVOpenUntitledDocument(GtkApplication* app);
/// Opens the file in a new window (or presents the window that has it); 0 with error set
/// when it cannot be read.
uint64_t OVOpenDocument(GtkApplication* app, const std::string& path, std::string& error);

/// The open documents in the order they were opened.
std::vector<COVQuitDocument> OVOpenDocuments();
/// The document's window, null when it is not open.
GtkWindow* OVDocumentWindow(uint64_t id);
/// The document's text buffer, null when it is not open.
GtkTextBuffer* OVDocumentBuffer(uint64_t id);
/// The document's file path, empty for an untitled one.
std::string OVDocumentPath(uint64_t id);
/// Writes the text to the document's file atomically, later on the main loop; done(ok,
/// reason) once. An untitled document cannot be saved here.
void OVSaveDocument(uint64_t id, std::function<void(bool ok, const std::string& reason)> done);
/// Forgets the document's changes (they stay in the window until it closes).
void OVMarkDocumentUnchanged(uint64_t id);
/// Closes the document's window without asking.
void OVCloseDocument(uint64_t id);
/// Shows text in the document's status line; the status line's text.
void OVShowStatusMessage(uint64_t id, const std::string& text);
std::string OVStatusMessage(uint64_t id);

}  // namespace ov::gtk
