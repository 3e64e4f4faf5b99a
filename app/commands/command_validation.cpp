// Menu validation without the toolkit (see command_validation.h).

#include "app/commands/command_validation.h"

#include <algorithm>
#include <iterator>

namespace {

COVCommandState Enabled(bool enabled)
{
    return {enabled, std::nullopt};
}

COVCommandState Checked(bool enabled, bool checked)
{
    return {enabled, checked};
}

// ---- the application's own actions ----

COVCommandState RepeatLastCommand(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.hasLastCommand);
}

// "Go to Orvane Home Page" needs an address to go to.
COVCommandState ShowHomePage(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.homePage);
}

// "Orvane Help" needs a help site to open.
COVCommandState ShowHelpTopics(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.helpSite);
}

// Only the toggle carries the check mark; "on" and "off" never do. Tabs cannot change while
// a document is shown in a compare split.
COVCommandState EnableTabs(int64_t tag, const COVValidationFacts& f)
{
    return Checked(!f.anyDocumentInCompareSplit, tag == 0 && f.openIn != 0);
}

// A new group takes a tab out of a window that has more than one.
COVCommandState NewGroup(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.mainWindowHasDocument && f.mainWindowTabs >= 2 && !f.mainDocumentInCompareSplit);
}

COVCommandState SelectSideDocument(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.frontWindowTabs > 1);
}

COVCommandState ToggleOverwrite(int64_t, const COVValidationFacts& f)
{
    return Checked(true, f.overwrite);
}

COVCommandState ToggleAutoCopy(int64_t, const COVValidationFacts& f)
{
    return Checked(true, f.autoCopy);
}

COVCommandState ToggleStatusBar(int64_t, const COVValidationFacts& f)
{
    return Checked(true, f.statusBarShown);
}

// The column header belongs to documents in a separated-values mode.
COVCommandState ToggleColumnHeader(int64_t, const COVValidationFacts& f)
{
    return Checked(f.currentDocument && f.currentCsvMode != 0, f.showHeader);
}

COVCommandState SetColumnHeaderType(int64_t tag, const COVValidationFacts& f)
{
    return Checked(f.showHeader, f.headerType == tag);
}

COVCommandState ToggleReadOnlyHeadings(int64_t, const COVValidationFacts& f)
{
    return Checked(true, f.noEditHeadings);
}

// ---- the edit commands, answered by the first responder ----

// A focused widget other than a pane answers them itself (its own actions decide).
COVCommandState Undo(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.responderPane ? f.paneCanUndo && f.paneEditable : f.responderWidget);
}

COVCommandState Redo(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.responderPane ? f.paneCanRedo && f.paneEditable : f.responderWidget);
}

COVCommandState Cut(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.responderPane ? f.paneSelection && f.paneEditable : f.responderWidget);
}

COVCommandState Copy(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.responderPane ? f.paneSelection : f.responderWidget);
}

COVCommandState Paste(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.responderPane ? f.paneEditable : f.responderWidget);
}

COVCommandState SelectAll(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.responderPane || f.responderWidget);
}

// The pane's own commands by number: a pane must answer them.
COVCommandState PaneCommand(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.responderPane);
}

// ---- the window system's commands ----

COVCommandState ActiveWindow(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.activeWindow);
}

COVCommandState DocumentWindows(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.documentWindows > 0);
}

// ---- document commands the application answers ----

COVCommandState SaveDocument(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.currentDocument && f.currentEdited && !f.currentReading);
}

COVCommandState SaveDocumentAs(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.currentDocument && !f.currentReading);
}

COVCommandState CurrentDocument(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.currentDocument);
}

COVCommandState CloseAllOthers(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.openDocuments > 1);
}

COVCommandState ReopenWithEncoding(int64_t, const COVValidationFacts& f)
{
    return Enabled(f.currentDocument && f.currentHasFile && !f.currentReading);
}

// Pasting in quotes (tags 1 and 2) comes with the pane's quote paste.
COVCommandState NewAndPaste(int64_t tag, const COVValidationFacts&)
{
    return Enabled(tag == 0);
}

constexpr COVValidationRow Rules[] = {
    {"repeatLastCommand:", RepeatLastCommand, false},
    {"showHomePage:", ShowHomePage, false},
    {"showHelpTopics:", ShowHelpTopics, false},
    {"enableTabs:", EnableTabs, true},
    {"newGroup:", NewGroup, false},
    {"selectSideDocument:", SelectSideDocument, false},
    {"toggleOverwrite:", ToggleOverwrite, true},
    {"toggleAutoCopy:", ToggleAutoCopy, true},
    {"toggleStatusBar:", ToggleStatusBar, true},
    {"toggleColumnHeader:", ToggleColumnHeader, true},
    {"setColumnHeaderType:", SetColumnHeaderType, true},
    {"toggleReadOnlyHeadings:", ToggleReadOnlyHeadings, true},
    {"saveDocument:", SaveDocument, false},
    {"saveDocumentAs:", SaveDocumentAs, false},
    {"performClose:", CurrentDocument, false},
    {"toggleSplit:", CurrentDocument, false},
    {"closeAllOthers:", CloseAllOthers, false},
    {"reopenWithEncoding:", ReopenWithEncoding, false},
    {"newAndPaste:", NewAndPaste, false},
    {"undo:", Undo, false},
    {"redo:", Redo, false},
    {"cut:", Cut, false},
    {"copy:", Copy, false},
    {"paste:", Paste, false},
    {"selectAll:", SelectAll, false},
    {"paneCommand:", PaneCommand, false},
    {"performMiniaturize:", ActiveWindow, false},
    {"performZoom:", ActiveWindow, false},
    {"arrangeInFront:", DocumentWindows, false},
};

}  // namespace

std::span<const COVValidationRow> OVValidationRules()
{
    return Rules;
}

const COVValidationRow* OVValidationRowOf(std::string_view action)
{
    const auto it = std::find_if(std::begin(Rules), std::end(Rules),
                                 [action](const COVValidationRow& row) { return row.action == action; });
    return it == std::end(Rules) ? nullptr : &*it;
}

bool OVCommandHasCheckMark(std::string_view action)
{
    const COVValidationRow* row = OVValidationRowOf(action);
    return row && row->checkMark;
}

COVCommandState OVValidateCommand(std::string_view action, int64_t tag, const COVValidationFacts& facts)
{
    const COVValidationRow* row = OVValidationRowOf(action);
    COVCommandState state = row ? row->rule(tag, facts) : COVCommandState {true, std::nullopt};
    // A modal window disables everything; check marks keep showing what they show.
    if (facts.modalWindow)
        state.enabled = false;
    return state;
}
