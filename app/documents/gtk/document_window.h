#pragma once
// Document windows (GTK 4): each window holds pages of documents in the order of its tabs,
// one of them current (tabs as "OVOpenIn" asks); a document's page holds its editor panes (one, or two over the same text when
// split; none while the document reads), the reading progress with Stop, and the status bar. The entry points the
// application calls: open, untitled, save, close, status messages.

#include "app/documents/document.h"
#include "app/documents/review.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/quit.h"
#include "app/shell/url_channel/command_line_options.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::gtk {

/// What the application hears from the document windows.
struct COVDocumentHooks {
    /// A document's edited state changed.
    std::function<void()> editedChanged;
    /// The last document window is asked to close; answer true to keep it open (the
    /// application decides through its quit path).
    std::function<bool(uint64_t id)> closeRequested;
    /// Asks whether to save one edited document (the application's question), offering to
    /// answer for all that follow when offerAll; done(answer, forAll).
    std::function<void(const COVQuitDocument& doc, bool offerAll, std::function<void(OVReviewAnswer, bool)> done)>
        askSave;
};
void OVSetDocumentHooks(COVDocumentHooks hooks);

/// Opens an empty untitled document and shows it; answers its id.
uint64_t OVOpenUntitledDocument(GtkApplication* app);
/// Opens the file (`openDocumentWithContentsOfURL:display:`): an open document of the same
/// file (under any name) is shown; an empty untitled front document is replaced; files at
/// or above the background size show their window first and read on a worker. After the
/// read, a file that may open in a separated-values mode is detected and laid out by one
/// job on the document's work queue (the reading row shows it with Stop, no pane and no
/// command meanwhile; a Stop opens it as plain text). 0 with
/// error set when the file cannot be opened; 0 with no error when the command line marked
/// the path as something else than a document (a save-as target). Options the command
/// line left for the file are taken and handed to the applier with the document.
uint64_t OVOpenDocument(GtkApplication* app, const std::string& path, std::string& error);
/// What runs with an opened document when the command line left options for its file
/// (`applyOptions:toDocument:` and the save-as that follows); options->openedByCommand is
/// set when the open made the document.
using OVOpenOptionsApplier = std::function<void(uint64_t id, std::shared_ptr<OVCommandLineOptions> options)>;
void OVSetOpenOptionsApplier(OVOpenOptionsApplier applier);
/// Opens dropped files in the window (brought to the front first); false for none.
bool OVOpenDroppedFiles(GtkApplication* app, const std::vector<std::string>& paths, GtkWindow* window);
/// Shows the open panel.
void OVShowOpenPanel(GtkApplication* app, GtkWindow* parent, const std::string& folder = {});

/// The open documents in controller order.
std::vector<COVQuitDocument> OVOpenDocuments();
/// The document object of an open document, null when it is not open.
std::shared_ptr<COVDocument> OVDocumentOf(uint64_t id);
/// The window showing the document, null when it is not open.
GtkWindow* OVDocumentWindow(uint64_t id);
/// The window of the document the editor made current last, null when none is shown (a
/// panel hiding gives it the keys, also when it was shown in the same turn).
GtkWindow* OVCurrentDocumentWindow();
/// The document's editor panes (one, or two when split; none while it reads, while work in
/// place runs on it (its frozen panes are not offered) or when it is not open).
std::vector<OvEditorView*> OVDocumentPanes(uint64_t id);
/// The pane whose caret the status shows (the focused one of a split), null for none (as
/// for OVDocumentPanes, none while the document is busy).
OvEditorView* OVDocumentActivePane(uint64_t id);
/// The box above the document's panes where its bars go (the find bar), null when not open.
GtkBox* OVDocumentBarSlot(uint64_t id);
/// The box at a side of the document's panes where a side bar docks (0 left, 1 top, 2 right,
/// 3 bottom), null when not open or for another side.
GtkBox* OVDocumentDockSlot(uint64_t id, int side);
/// Adds a listener told of every document page made (its document may still be read).
void OVAddDocumentPageListener(std::function<void(uint64_t id)> listener);
/// The document's file path, empty for an untitled one.
std::string OVDocumentPath(uint64_t id);

/// Saves the document to its file through the core's atomic save, later on the main loop;
/// done(ok, reason) once. An untitled or reading document is not saved.
void OVSaveDocument(uint64_t id, std::function<void(bool ok, const std::string& reason)> done);
/// Saves to path in the encoding (the document's file from now on).
bool OVSaveDocumentAs(uint64_t id, const std::string& path, uint32_t codePage, bool signature, uint8_t newline,
                      std::string& error);
/// Makes the document untitled and deletes the file it was read from (`untitle`).
void OVUntitleDocument(uint64_t id);
/// Sets the name shown for a document without a file (`setGrepTitle:`; find-in-files results
/// and AI answers set it; none or an empty one removes it): its tab and window titles follow.
void OVSetGrepTitle(uint64_t id, std::optional<std::string> title);
/// Forgets the document's changes (they stay in the window until it closes).
void OVMarkDocumentUnchanged(uint64_t id);
/// Closes the document without asking; a read in progress is stopped.
void OVCloseDocument(uint64_t id);
/// Closes the documents in turn, asking about each edited one (`closeDocuments:all:done:`);
/// done(true) when all closed.
void OVCloseDocuments(const std::vector<uint64_t>& ids, std::function<void(bool)> done);
/// Switches the document to the named configuration (`setConfigurationName:`): false for a
/// name that is not a configuration; otherwise true, and the switch happens on the main loop
/// once the document's read and queued work ended, its panes drawing in the new colours.
bool OVSetDocumentConfiguration(uint64_t id, const std::string& name);
/// The document's configuration name (empty for no document).
std::string OVDocumentConfiguration(uint64_t id);

/// Reads the document's file again in codePage; an edited document asks first (a Cancel,
/// answered through the alert runner, keeps it as it is). done(ok, error) on the main loop.
void OVReloadDocument(uint64_t id, uint32_t codePage, std::function<void(bool ok, const std::string&)> done);
/// Stops a read in progress (the Stop button), or long work on the document.
void OVStopReading(uint64_t id);
/// Runs long work on the document's work queue: the panes go (the work owns the core's
/// lines), the reading row shows the document's progress with Stop, typing, commands and
/// saves are refused (the document reads as busy); then the panes come back with the caret,
/// selection and scroll each had, and completion(ran) runs on the main loop. False, running
/// nothing, when the document is busy, closed, or a view of it stays.
bool OVRunDocumentWork(uint64_t id, const std::string& message, std::function<void(CDocumentRecord&)> work,
                       std::function<void(bool ran)> completion);
/// Runs work on the document's work queue as OVRunDocumentWork does (typing, commands and
/// saves refused, the document busy; the reading row's Stop reaches the work through the
/// document's progress), but the panes stay: frozen, they draw the frame they drew last and
/// read nothing of the document, whose views are set aside meanwhile (the core tells them
/// nothing); the reading row with the message shows only once the work has run for
/// OVDocumentWorkRowDelayMs. When it ends the panes thaw and are laid out again before
/// completion(ran) runs on the main loop. False, running nothing, when the document is
/// busy or closed.
bool OVRunDocumentWorkInPlace(uint64_t id, const std::string& message, std::function<void(CDocumentRecord&)> work,
                              std::function<void(bool ran)> completion);
/// How long work in place runs before its reading row shows (milliseconds).
constexpr unsigned OVDocumentWorkRowDelayMs = 400;
/// Test setting: how long work in place started from now on runs before its row shows
/// (OVDocumentWorkRowDelayMs puts the default back), so a test needs no race with the clock.
void OVSetDocumentWorkRowDelayForTest(unsigned ms);
/// Test seam: the row delay of the document's work in place ends now, its row showing as it
/// would then; false when no row waits.
bool OVElapseDocumentWorkRowDelayForTest(uint64_t id);
/// Whether the document's reading row shows (the read, or long work, with its Stop).
bool OVReadingRowShown(uint64_t id);
/// For tests: how many values the reading row's bar was given by the document's progress
/// and its work in place (a row that stays hidden is given none).
uint64_t OVReadingRowProgressSets(uint64_t id);
/// For tests: how many reports of the document's progress (a begin, a fraction, an end) were
/// posted to the main loop so far. Work in place whose row still waits posts its fractions,
/// none of its ends, and of its begins only those that follow a fraction (the bar starts
/// again from none).
uint64_t OVProgressReportsPosted(uint64_t id);
/// Shows or removes the second pane over the same document (a reading document gets it
/// when the read ends).
void OVToggleSplit(uint64_t id);

/// Shows text in the first status field (0 plain, 2 yellow, 3 red, other: selection
/// colours); an empty text restores the field. The field's text.
void OVShowStatusMessage(uint64_t id, const std::string& text, int highlight = 0);
std::string OVStatusMessage(uint64_t id);
/// The label of the first status field (its tool tip is the message), null when not open.
GtkWidget* OVStatusMessageLabel(uint64_t id);
/// The colour the first status field shows its text in (the numbers above).
int OVStatusMessageHighlight(uint64_t id);
/// Refills the status fields. Under a COVStatusHold it fills nothing yet: the fill waits for
/// the hold's end, and the fields keep their old texts meanwhile.
void OVUpdateStatus(uint64_t id);
/// While one lives, the document's status fields wait: every fill asked meanwhile (a caret
/// move, an edit, a refill through OVUpdateStatus) becomes one fill, of the state as its last
/// hold ends; until then OVStatusFields gives the old texts. For an end of work that tells
/// several parts of its result in turn, each of which would fill them.
class COVStatusHold {
public:
    explicit COVStatusHold(uint64_t id);
    ~COVStatusHold();
    COVStatusHold(const COVStatusHold&) = delete;
    COVStatusHold& operator=(const COVStatusHold&) = delete;

private:
    uint64_t m_nId;
    bool m_bHeld = false;  // whether the page was there to hold
};
/// For tests: how many times the document's status fields were filled since its page was made.
uint64_t OVStatusFills(uint64_t id);
std::vector<std::string> OVStatusFields(uint64_t id);
/// The status fields the pane fills that the item settings show (OVStatusPaneItems), in bar
/// order: each shown one's field code and text.
std::vector<std::pair<int, std::string>> OVStatusItemFields(uint64_t id);
/// The label of a status field by its item: one of OVStatusWindowItems or OVStatusPaneItems;
/// null for others or an unknown id.
GtkWidget* OVStatusItemLabel(uint64_t id, int code);
/// Where each status field shows, in the order of OVStatusFields (the bar lays them out in
/// the item settings' order): its text, whether it is shown, and its left edge and width in
/// its window once laid out (-1 while hidden or not yet laid out).
struct COVStatusFieldPlace {
    std::string text;
    bool shown = false;
    int x = -1;
    int width = -1;
    bool operator==(const COVStatusFieldPlace&) const = default;
};
std::vector<COVStatusFieldPlace> OVStatusFieldPlaces(uint64_t id);
/// The progress bar of a read in progress, null when none is shown.
GtkProgressBar* OVReadingProgress(uint64_t id);

/// Saves like the save command and keeps the document open (`saveStayingOpenThen:`): an
/// untitled document asks for a file first. done(saved) once.
void OVSaveStayingOpen(uint64_t id, std::function<void(bool saved)> done);
/// Saves every edited document of ids, asking for a file where needed (`saveBeforeClose:done:`);
/// done(true) when all were saved or needed no saving, false at a failure or a cancel.
void OVSaveBeforeClose(const std::vector<uint64_t>& ids, std::function<void(bool)> done);
/// Saves every edited document (asking for files where needed), then closes every document
/// (`saveAllThenQuit`): one still unchanged closes at once; one edited after its save (a
/// queued edit, a tool's call) is asked about, never closed without its edit. done(true) when
/// all closed; false at a failed or cancelled save or a cancel.
void OVSaveAllThenClose(std::function<void(bool)> done);
/// Saves every edited document that has a file without asking, then closes every document
/// (`saveAndCloseAllWithoutQuestion:`): an untitled one, or one edited after its save, is
/// asked about; one whose save failed stays open with its text. done(true) when all closed.
void OVSaveFiledThenCloseAll(std::function<void(bool)> done);
/// Closes every document after the review of the edited ones
/// (`closeAllDocumentsWithDelegate:`); done(true) when all closed.
void OVCloseAllDocuments(std::function<void(bool)> done);
/// Asks about each edited document of ids without closing any (`review:all:workspace:done:`);
/// answerForAll -1 for none yet.
void OVReviewDocuments(const std::vector<uint64_t>& ids, int answerForAll, std::function<void(bool)> done);
/// Opens the most recently closed file that is not open now (`openMostRecentlyClosed:`); 0
/// (and a beep) when every one is open, none can be opened or the list is empty.
uint64_t OVReopenClosedDocument(GtkApplication* app);
/// Closes every document but the current one, asking about edited ones (`closeAllOthers:`).
void OVCloseAllOthers(std::function<void(bool)> done);
/// Selects the tab by places after the current one in window (negative: before), wrapping
/// (`selectSideDocument:`); false (and a beep) with fewer than two tabs.
bool OVSelectSideDocument(GtkWindow* window, int by);
/// The current document of window, 0 for none.
uint64_t OVCurrentDocumentIn(GtkWindow* window);
/// Where the keys of window's tab shown go when they are given to it: the widget it had them in
/// when they left it (its lent box, a dock) while it stands shown there, else its active pane's
/// text; null for no document window. A menu open during a switch hands them over this way.
GtkWidget* OVKeysTargetOfTabShown(GtkWindow* window);
/// Shows the save panel for the document over its window (`saveDocumentAs:`).
void OVShowSaveAsPanel(uint64_t id);
/// The document windows in the order they were made (each window with its tabs is a group).
std::vector<GtkWindow*> OVDocumentWindows();
/// The documents of a window in tab order.
std::vector<uint64_t> OVDocumentsIn(GtkWindow* window);
/// Moves the document's tab to target's tabs at index (the end for -1 or an index past the
/// last tab), or into a new window of its own when target is null, and selects it there; a
/// window left without tabs closes. The document's window afterwards, null when the document
/// or target is unknown. A document already in target stays where it is.
GtkWindow* OVMoveDocumentToWindow(uint64_t id, GtkWindow* target, int index = -1);
/// Puts the window's tabs in order (the ids of its documents; others keep their places after
/// them); the selected tab stays selected.
void OVOrderDocumentsIn(GtkWindow* window, const std::vector<uint64_t>& order);
/// Selects the document's tab and brings its window to the front; false when not open.
bool OVSelectDocument(uint64_t id);
/// The open documents by activation (selected tab or window brought to the front), the
/// most recent first; documents never activated come last.
std::vector<uint64_t> OVDocumentsByActivation();
/// Shows or hides the status bar of every document page, and of those made later.
void OVSetStatusBarsShown(bool shown);
/// Whether the document's status bar is visible.
bool OVStatusBarVisible(uint64_t id);
/// A new untitled document with the clipboard pasted into its pane (`newAndPaste:` tag 0);
/// done(pasted) on the main loop.
uint64_t OVNewAndPaste(GtkApplication* app, std::function<void(bool)> done = {});

/// A new untitled document, not shown, in the configuration of the source document, that an
/// extraction writes into (`newExtractDocument`); null (the user told why) when none can be
/// made. It waits for OVShowExtracted or OVReleaseExtracted.
std::shared_ptr<COVDocument> OVNewExtractDocument(uint64_t sourceId);
/// Shows such a document with its text as edited and without undo history, in the window a
/// new document goes to (`showExtracted:`); its id, 0 when it is not waiting.
uint64_t OVShowExtracted(uint64_t id);
/// Lets such a document go unshown (a failed extraction).
void OVReleaseExtracted(uint64_t id);
/// Shows a document made but not shown yet (find-in-files results) as it is, in the window a
/// new document goes to; its id.
uint64_t OVShowNewDocument(GtkApplication* app, const std::shared_ptr<COVDocument>& doc);

/// The object that emits "OVDocumentTextChangedNotification" (one guint64 argument: the
/// document's id) after a document's text changed; anyone may emit it for a document. It
/// also emits "OVPageSwitchedNotification" (a GtkWindow pointer, a guint64 id) once a window's
/// current page changed to the document's and everything that follows a switch was done.
GObject* OVDocumentNotifier();
/// The first part of what the document's page shows: its content, the bars above the panes
/// over the top dock. In its window, the first child of the box below the tab bar, only while
/// it is the window's current page; otherwise in no widget tree and hidden (as its other
/// parts). Null when the document is not open.
GtkWidget* OVDocumentContent(uint64_t id);
/// Everything the document's page shows, in the order of the box below the tab bar (the order
/// the eye reads, the keyboard's focus and the accessibility tree follow): its content, the
/// left dock, what stands in the panes' place, the right dock, and its foot (the bottom dock,
/// the reading row, the status bar). Empty when the document is not open.
std::vector<GtkWidget*> OVDocumentPageParts(uint64_t id);
/// The Reload submenu (`OVEncodingMenu`): "Auto-detect", then the shown encodings, each
/// activating "app.reopenWithEncoding" with its code page.
GMenu* OVNewEncodingMenu();

/// The main loop takes posted document work, and the core's alerts are message dialogs.
void OVInstallDocumentToolkit();
/// The alert on screen (a core question), null when none.
GtkWidget* OVOpenAlert();
/// How many document windows were made since the start.
int OVDocumentWindowsMade();
/// Whether a core question waits for its answer in a nested main loop: the calls below it
/// on the stack (an open, a save) still run, so nothing may destroy their document.
bool OVAlertWaiting();
/// Runs work now, or (posted to the main loop) once every waiting question has returned.
void OVWhenNoAlertWaits(std::function<void()> work);
/// Answers every waiting question with its default answer (the program is told to end).
void OVAnswerWaitingAlerts();
/// Tells the user that something failed, in words: a warning alert with an OK button over
/// the current document's window (not waited for), and the same line on standard error.
void OVShowFailure(const std::string& message, const std::string& detail = {});

}  // namespace ov::gtk
