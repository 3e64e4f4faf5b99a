#pragma once
// What agents and scripts ask of the document controller: temporary documents ("tempdoc://N"),
// the save without any panel or question, the titles scripts see, and showing a document.

#include "app/documents/document.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// Opens and shows a new untitled document (its window brought forward), unmodified and
/// without undo history, and gives it the next temporary identifier (`newEditTempDocument:`):
/// counting up from 1, wrapping to 1 after 4294967295, never one an open document has. The
/// identifier; 0 when no document could be made.
uint32_t OVNewEditTempDocument(GtkApplication* app);
/// The open temporary document with that identifier (`documentWithEditTempID:`); null for
/// none and for 0.
std::shared_ptr<COVDocument> OVDocumentWithEditTempID(uint32_t id);
/// Sets the identifier the next temporary document counts on from (tests).
void OVSetLastEditTempIDForTest(uint32_t last);

/// Saves the document to path in its encoding without any panel or question
/// (`saveSilentlyToURL:`); path then is its file, as after Save As. False, nothing written,
/// while it reads, in the large-file view, for a path that is not an absolute file path or
/// names a folder or the file of another open document, when text could be lost in the
/// document's encoding, or when the write fails (the file keeps its old bytes); reason then
/// says why in words.
bool OVSaveSilently(uint64_t id, const std::string& path, std::string* reason = nullptr);

/// The title scripts see (`macroTitle`): the grep title, else the file name, else the
/// display name; empty when the document is not open.
std::string OVMacroTitle(uint64_t id);
/// The grep title (`grepTitle`); none for a document without one or not open.
std::optional<std::string> OVGrepTitle(uint64_t id);

/// Selects the document's tab and presents its window (`showWindows`); the editor for agents
/// (`--mcp-server`) presents nothing. False when the document is not open.
bool OVShowWindows(uint64_t id);
