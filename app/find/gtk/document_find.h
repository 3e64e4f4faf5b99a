#pragma once
// The find bar's owner in a document window, as functions over a document id: showing,
// hiding and focusing the bar above the document's panes, the bar's finds (incremental,
// forward and backward, across the window's tabs), counting, the highlight the command line
// asks for, the messages of a failed find, and the commands that reach all of it.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _OvEditorView OvEditorView;
typedef struct _OvFindBar OvFindBar;

namespace ov::gtk {

/// Whether the document shows its find bar (`findBarShown`).
bool OVFindBarShown(uint64_t id);
/// The document's bar, null before it was first shown or when the document is not open.
OvFindBar* OVFindBarOf(uint64_t id);
/// Shows the bar (made at first use) and focuses its find box; with initialText the find
/// string is first taken from the document by the bar's initial-text policy.
void OVShowFindBar(uint64_t id, bool initialText);
/// Hides the bar; the focus goes to the document's text when it was in the bar.
void OVHideFindBar(uint64_t id);
/// Shows the bar when hidden (with the initial text by the bar's policy), hides it when shown
/// (`toggleFindBar:`).
void OVToggleFindBar(uint64_t id);

/// The pane the document's finds go to: the focused pane when it is one of the document's,
/// else the pane whose caret the status shows; null while the document reads.
OvEditorView* OVFindTargetPane(uint64_t id);
/// The text for the initial find string (`textForFindInit:`): with bit 0 of policy the
/// selection (none when it holds more than 65,536 units), with bit 1 when that gave nothing
/// the word at the caret; empty for none.
std::u16string OVTextForFindInit(uint64_t id, int64_t policy);

/// Finds the shared find string with the shared flags forward or backward
/// (`findForward:allDocuments:selectionOnly:`). With allDocuments the search goes on in the
/// window's following tabs from their tops (backward: the preceding tabs from their ends),
/// then, with wrap, in the current one from its top (end); the tab with the match becomes
/// current. The find is checked first, so a bad expression or range fails before any pane
/// moves. A document still being read is refused (OVFindStillReading) and a tab still being
/// read is passed over: half a text can only give a wrong "not found". 0 found, 1 not found,
/// or the failure's status (0xA0000012 a selection-only find without a selection).
int32_t OVFindForward(uint64_t id, bool forward, bool allDocuments, bool selectionOnly);
/// Finds the shared find string as typed (`findIncremental`): 0 found, 1 not, or the failure
/// (OVFindStillReading while the document is being read).
int32_t OVFindIncremental(uint64_t id);
/// Counts the matches of the shared find string (in every tab of the window with
/// allDocuments) and shows "1 match was found." or "N matches were found."; a failure shows
/// why. The current document still being read fails the count (OVFindStillReading); another
/// tab still being read is left out and the message says how many were. With selection only
/// (and not allDocuments) it counts in the pane's search range, else in its selection, and
/// without either fails with 0xA0000012. The count, or the failure's status. The count's own
/// pass sets no highlight; afterFind says a find that set it comes just before (the count
/// option of the find bar and the Find panel): then the count's words are followed by why
/// that highlight cannot show a line, as the find's were (`OVShowFoundWords`).
int64_t OVCountMatches(uint64_t id, bool allDocuments, bool afterFind = false);
/// Highlights every match of text in the document's target pane, or hides the highlight for
/// an empty text (`autoFindHighlight:flags:`).
void OVAutoFindHighlight(uint64_t id, const std::u16string& text, uint64_t flags);
/// The words of a find that found its match in document id: none, or why the highlight the
/// find set shows no match on a line its expression cannot search (`OVHighlightTooLongText`).
/// The answer is kept in the document for its change count and highlight, so another find or
/// key with nothing changed reads no line again.
std::string OVFindHighlightWords(uint64_t id);
/// What a command that set the highlight and did its work says in the status bar and the find
/// bar of document id: message (empty: clears the words there), followed by the highlight's
/// words (`OVFindHighlightWords`) when there are any, then in red. The one maker of these words
/// for the find bar, F3, the Find panel, its batch (its find, one-pass replace and counts), the
/// count that follows a find and a command-line request.
void OVShowFoundWords(uint64_t id, std::string message = {}, int highlight = 0);
/// Tells why a find failed in the status bar (`showFindError:`), with a beep: nothing for 0
/// and for a cancel; a document that cannot be changed (0x80004005, 0xA00000F1) that is
/// read-only "The document is read-only."; a selection needed (0xA0000012) the warning alert
/// of `OVShowSelectionNeeded`, without a beep, while the main loop runs and no macro does;
/// 1 "The string cannot be found."; every other failure its own words.
void OVShowFindError(uint64_t id, int32_t status);
/// A frequent-item count's failure in the status bar of document id, in its words
/// (`OVFrequentErrorText`), with a beep; nothing for 0.
void OVShowFrequentError(uint64_t id, int32_t status);
/// A frequent-item count the user stopped (Stop or Escape in the progress window): says so
/// in the status bar of document id, without a beep.
void OVShowFrequentStopped(uint64_t id);
/// A frequent-item count refused before it began, in the words given, with a beep.
void OVShowFrequentRefusal(uint64_t id, const std::string& words);
/// The same for a replace's status, in the replace's words (`OVReplaceErrorText`).
void OVShowReplaceError(uint64_t id, int32_t status);

/// Shows the bar with its replace row and focuses its find box (`showReplaceDialog:` until
/// the Find panel comes); showing the row takes the replacement paired with the find string.
void OVShowReplaceBar(uint64_t id);
/// The window's tabs from the document's on, wrapping round to the first (`groupDocumentViews`).
std::vector<uint64_t> OVGroupDocuments(uint64_t id);
/// Replaces the selected match of the shared find string with the shared replace string and
/// selects the next one, or selects the first when no match is selected
/// (`replaceNextInAllDocuments:`). With allDocuments, when this document has no further
/// match the next one is selected in the following tabs (the tab becomes current), then,
/// with wrap, in this one from its top; the selection-only option is off then. A failure is
/// told. 0 done, 1 nothing found, or the failure's status.
int32_t OVReplaceNext(uint64_t id, bool allDocuments);
/// Replaces every match of the shared find string (inside the selection with the
/// selection-only option) in the document, or with allDocuments in every tab of its window
/// from it on (`replaceAllInAllDocuments:`); each document changed takes one undo step, and
/// the status bar says "1 string was replaced." or "N strings were replaced.". A failure in
/// one document stops the run: that tab becomes current and its message says how many
/// strings the documents before it had replaced. The count, or the failure's status.
int64_t OVReplaceAllMatches(uint64_t id, bool allDocuments);

/// Selects every match of the shared find string in the document's pane as a
/// multi-selection, inside the selection with the selection-only option
/// (`selectAllMatches:`), and says "N matches were found."; the count (0 when none or on a
/// failure, which is told).
int64_t OVSelectAllMatches(uint64_t id);
/// Bookmarks every line holding a match, in every tab of the window with allDocuments
/// (`bookmarkAllMatchesInAllDocuments:`); the count of matches found, as above.
int64_t OVBookmarkAllMatches(uint64_t id, bool allDocuments);
/// Extracts the matches (in every tab with allDocuments, this one first) into a new untitled
/// document in the document's configuration, written by the extract options' output display,
/// lines above and below and separator, and shows it edited without undo history
/// (`extractMatchesInAllDocuments:replace:`); with replace the replaced texts, or, with the
/// insert column option, the matches as a new column beside the selected columns. Nothing
/// found says so and shows no window. The count, or the failure's status.
int64_t OVExtractMatches(uint64_t id, bool allDocuments, bool replace);

/// Installs the performers of the find bar's commands: Find… ("ID_EDIT_FIND"), Find Next and
/// Previous, the bar's show, focus, close and toggle, and the "ID_FINDBAR_" commands.
void OVInstallFindBarCommands();

}  // namespace ov::gtk
