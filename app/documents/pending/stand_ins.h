#pragma once
// Stand-ins for members that later work owns: each answers a neutral value until its owner
// replaces it (one file per owner; the owner deletes its file).

#include <cstdint>
#include <string>
#include <vector>

// Macro engine (macros.cpp).
/// Whether a macro of My Macros handles the "File dropped" event; false here.
bool OVMacroHandlesFileDropped();
/// Remembers the dropped files for macros; nothing here.
void OVSetDroppedFiles(const std::vector<std::string>& paths);
/// Fires the "File dropped" event in a window; nothing here.
void OVFireFileDroppedEvent(void* window);
/// Fires the "Tab moved" event for a window whose tabs were reordered; nothing here.
void OVFireTabMovedEvent(void* window);
/// A test run's prompt, answered by default; nothing is noted here.
void OVMacroNoteTestRunPrompt(const std::string& text);

// The large-file view (large_file_view.cpp): the one answer every caller asks (the MCP tools,
// the tab's symbol), so that they agree when the view lands.
/// Whether the large-file view holds the document; false here: no road puts one in it yet.
/// The tab bar asks only when told its tabs changed: the owner calls
/// `OVTabBarNeedsRefresh(OVDocumentWindow(id))` whenever a document goes in or out of it.
bool OVDocumentInLargeFileView(uint64_t id);
/// What the MCP document tools ask of the view holding a document (`FastViewModelIsIndexing`,
/// its unsaved edits and cell mode, `FastViewModelDiscardDiff`): nothing here, as no document
/// is ever in it.
bool OVLargeFileViewIndexing(uint64_t id);
bool OVLargeFileViewEdited(uint64_t id);
bool OVLargeFileViewCellMode(uint64_t id);
void OVLargeFileViewDiscardEdits(uint64_t id);

// The bars of one document view (bars.cpp): the large-file bar, the outline bar and the
// outline guides; none is shown yet and toggles are ignored (the filter and
// find bars' owners answer for those bars).
enum class OVViewBar : uint8_t { LargeFile, Outline, OutlineGuides };
bool OVViewBarShown(uint64_t document, OVViewBar bar);
void OVToggleViewBar(uint64_t document, OVViewBar bar);

// The document's Markdown bar kind (markdown_bar_kind.cpp): 0 none, 1 Markdown, 2 HTML.
/// The kind set for the document, else 0; the documents' own rule replaces it.
int OVDocumentMarkdownBarKind(uint64_t id);
/// Sets the kind of a document (0 forgets it); main thread.
void OVSetDocumentMarkdownBarKind(uint64_t id, int kind);
