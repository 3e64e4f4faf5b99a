#pragma once
// Menu validation without the toolkit (`validateMenuItem:`): for an action and the sender's
// tag, whether the command is enabled and, for actions with a check mark, whether it carries
// one. The rules read a snapshot of the windows, documents and settings that the toolkit glue
// takes once per revalidation; the first matching rule decides: a modal window disables every
// command, then the action's own rule, and an action without a rule is always enabled.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

/// What the validation of an action answers.
struct COVCommandState {
    bool enabled = false;
    std::optional<bool> checked;  ///< set for actions with a check mark
    bool operator==(const COVCommandState&) const = default;
};

/// The state the rules read, taken at one moment.
struct COVValidationFacts {
    bool modalWindow = false;  ///< the application shows a modal window

    // The current document (the front document window's selected one).
    bool currentDocument = false;
    bool currentEdited = false;
    bool currentReading = false;
    bool currentHasFile = false;
    uint8_t currentCsvMode = 0;  ///< the core's separated-values mode, 0 none
    size_t openDocuments = 0;
    size_t recentlyClosedNotOpen = 0;  ///< recently closed files that are not open now

    // Windows: a document window and its tabs form one group.
    bool activeWindow = false;   ///< the application has a window to minimize or zoom
    size_t documentWindows = 0;  ///< visible document windows
    size_t frontWindowTabs = 0;  ///< documents in the front document window
    bool mainWindowHasDocument = false;
    size_t mainWindowTabs = 0;
    bool mainDocumentInCompareSplit = false;
    bool anyDocumentInCompareSplit = false;

    // The first responder of the edit commands: a pane, or another focused widget.
    bool responderPane = false;
    bool responderWidget = false;
    bool paneSelection = false;
    bool paneEditable = false;
    bool paneCanUndo = false;
    bool paneCanRedo = false;

    // Settings.
    int openIn = 1;  ///< "OVOpenIn" clamped to 0 to 2; tabs are on for 1 and 2
    bool overwrite = false;
    bool autoCopy = false;
    bool showHeader = false;
    int headerType = 0;
    bool noEditHeadings = false;
    bool statusBarShown = true;
    bool hasLastCommand = false;
    bool homePage = false;  ///< the home page has an address (or a crash test is asked for)
    bool helpSite = false;  ///< the help site has an address
};

using OVValidationRule = COVCommandState (*)(int64_t tag, const COVValidationFacts& facts);

/// One action's rule.
struct COVValidationRow {
    std::string_view action;
    OVValidationRule rule;
    bool checkMark;  ///< the action's items carry a check mark
};

/// The rules, one per action that has one, in the order they are tried.
std::span<const COVValidationRow> OVValidationRules();
/// The row of an action, null when it has no rule.
const COVValidationRow* OVValidationRowOf(std::string_view action);
/// Whether the action's items carry a check mark.
bool OVCommandHasCheckMark(std::string_view action);
/// The state of the action's item with the tag: the action's rule, else enabled without a check
/// mark; never enabled while a modal window is shown (check marks stay as the rule says).
COVCommandState OVValidateCommand(std::string_view action, int64_t tag, const COVValidationFacts& facts);
