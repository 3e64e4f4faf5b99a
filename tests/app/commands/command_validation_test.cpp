// Menu validation as a table: for an action, a tag and a snapshot of the windows, documents
// and settings, whether the item is enabled and its check mark; a modal window disables
// everything; every rule's action is bound by the command table or the base menu.

#include "app/commands/command_validation.h"

#include "app/commands/base_menu.h"
#include "app/commands/command_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using CFacts = std::function<void(COVValidationFacts&)>;

// One row of the table: the action and tag to validate, a function that sets up the facts, and the
// expected state.
struct CCase {
    const char* name;
    const char* action;
    int64_t tag;
    // Applied to default facts, so a row states only what differs from them.
    CFacts facts;
    bool enabled;
    // Three outcomes: no value means the action has no check mark at all, false means it has one
    // that is off, true that it is on.
    std::optional<bool> checked;
};

// Leaves the defaults alone. They are not all off: with them the tabs toggle and the status bar
// are both checked.
const CFacts None = [](COVValidationFacts&) {};

TEST(CommandValidation, EachActionFollowsItsRule)
{
    const CCase cases[] = {
        // No rule: always enabled, no check mark.
        {"no_rule", "showAbout:", 0, None, true, std::nullopt},
        {"help_without_a_site", "showHelpTopics:", 0, None, false, std::nullopt},
        {"help_with_a_site", "showHelpTopics:", 0, [](auto& f) { f.helpSite = true; }, true, std::nullopt},
        {"repeat_nothing_recorded", "repeatLastCommand:", 0, None, false, std::nullopt},
        {"repeat_recorded", "repeatLastCommand:", 0, [](auto& f) { f.hasLastCommand = true; }, true, std::nullopt},
        {"home_page_without_address", "showHomePage:", 0, None, false, std::nullopt},
        {"home_page_with_address", "showHomePage:", 0, [](auto& f) { f.homePage = true; }, true, std::nullopt},
        // Tabs: the toggle carries the check while tabs are on (1 and 2); on and off never.
        {"tabs_toggle_default_on", "enableTabs:", 0, None, true, true},
        {"tabs_toggle_files_only", "enableTabs:", 0, [](auto& f) { f.openIn = 2; }, true, true},
        {"tabs_toggle_off", "enableTabs:", 0, [](auto& f) { f.openIn = 0; }, true, false},
        {"tabs_on_never_checked", "enableTabs:", 1, None, true, false},
        {"tabs_off_never_checked", "enableTabs:", -1, None, true, false},
        {"tabs_compare_split", "enableTabs:", 0, [](auto& f) { f.anyDocumentInCompareSplit = true; }, false, true},
        // A new group needs a document window with at least two tabs, not in a compare split.
        {"group_two_tabs", "newGroup:", 2,
         [](auto& f) {
             // Both facts are needed. The row "group_no_document" has three tabs and is still
             // disabled because this one is missing.
             f.mainWindowHasDocument = true;
             f.mainWindowTabs = 2;
         },
         true, std::nullopt},
        {"group_one_tab", "newGroup:", 3,
         [](auto& f) {
             f.mainWindowHasDocument = true;
             f.mainWindowTabs = 1;
         },
         false, std::nullopt},
        {"group_no_document", "newGroup:", 0, [](auto& f) { f.mainWindowTabs = 3; }, false, std::nullopt},
        {"group_compare_split", "newGroup:", 1,
         [](auto& f) {
             f.mainWindowHasDocument = true;
             f.mainWindowTabs = 2;
             // The same two tabs that enable the command above no longer suffice once the document
             // is in a compare split.
             f.mainDocumentInCompareSplit = true;
         },
         false, std::nullopt},
        {"side_one_tab", "selectSideDocument:", 1, [](auto& f) { f.frontWindowTabs = 1; }, false, std::nullopt},
        {"side_two_tabs", "selectSideDocument:", -1, [](auto& f) { f.frontWindowTabs = 2; }, true, std::nullopt},
        // Toggles show their state and are always enabled.
        {"overwrite_on", "toggleOverwrite:", 0, [](auto& f) { f.overwrite = true; }, true, true},
        {"overwrite_off", "toggleOverwrite:", 0, None, true, false},
        {"auto_copy_on", "toggleAutoCopy:", 0, [](auto& f) { f.autoCopy = true; }, true, true},
        {"status_bar_shown", "toggleStatusBar:", 0, None, true, true},
        {"status_bar_hidden", "toggleStatusBar:", 0, [](auto& f) { f.statusBarShown = false; }, true, false},
        {"read_only_headings", "toggleReadOnlyHeadings:", 0, [](auto& f) { f.noEditHeadings = true; }, true, true},
        // The column header: only for a document in a separated-values mode.
        {"header_csv", "toggleColumnHeader:", 0,
         [](auto& f) {
             f.currentDocument = true;
             // The mode is what enables the item; the check follows `showHeader` alone. So the
             // plain-text row below is disabled yet checked, and the row without a document stays
             // disabled even in mode 2.
             f.currentCsvMode = 1;
             f.showHeader = true;
         },
         true, true},
        {"header_plain_text", "toggleColumnHeader:", 0,
         [](auto& f) {
             f.currentDocument = true;
             f.showHeader = true;
         },
         false, true},
        {"header_no_document", "toggleColumnHeader:", 0, [](auto& f) { f.currentCsvMode = 2; }, false, false},
        // Header types: disabled while the header is hidden; the check only on the chosen type.
        {"header_type_hidden", "setColumnHeaderType:", 1, [](auto& f) { f.headerType = 1; }, false, true},
        {"header_type_chosen", "setColumnHeaderType:", 1,
         [](auto& f) {
             // The rule compares the tag with `headerType`: tag 1 is checked and tag 2 is not.
             // With the header hidden, tag 1 keeps its check although it is disabled, so the
             // choice remains visible.
             f.showHeader = true;
             f.headerType = 1;
         },
         true, true},
        {"header_type_other", "setColumnHeaderType:", 2,
         [](auto& f) {
             f.showHeader = true;
             f.headerType = 1;
         },
         true, false},
        // Document commands.
        {"save_unchanged", "saveDocument:", 0, [](auto& f) { f.currentDocument = true; }, false, std::nullopt},
        {"save_edited", "saveDocument:", 0,
         [](auto& f) {
             f.currentDocument = true;
             // Saving needs unsaved changes, while "Save As" above all needs a document:
             // "save_as_untitled" is enabled with nothing edited.
             f.currentEdited = true;
         },
         true, std::nullopt},
        {"save_reading", "saveDocument:", 0,
         [](auto& f) {
             f.currentDocument = true;
             f.currentEdited = true;
             // A document still being read cannot be saved even when it counts as edited.
             f.currentReading = true;
         },
         false, std::nullopt},
        {"save_as_untitled", "saveDocumentAs:", 0, [](auto& f) { f.currentDocument = true; }, true, std::nullopt},
        {"save_as_none", "saveDocumentAs:", 0, None, false, std::nullopt},
        {"close_none", "performClose:", 0, None, false, std::nullopt},
        {"split_current", "toggleSplit:", 1, [](auto& f) { f.currentDocument = true; }, true, std::nullopt},
        {"others_one", "closeAllOthers:", 0, [](auto& f) { f.openDocuments = 1; }, false, std::nullopt},
        {"others_two", "closeAllOthers:", 0, [](auto& f) { f.openDocuments = 2; }, true, std::nullopt},
        {"reload_untitled", "reopenWithEncoding:", 65001, [](auto& f) { f.currentDocument = true; }, false,
         std::nullopt},
        {"reload_file", "reopenWithEncoding:", 65001,
         [](auto& f) {
             f.currentDocument = true;
             // Reloading needs a file to read from, so an untitled document, which sets only
             // `currentDocument`, leaves the command disabled.
             f.currentHasFile = true;
         },
         true, std::nullopt},
        // Edit commands: a pane answers by its state, another focused widget always.
        {"copy_nothing_focused", "copy:", 0, None, false, std::nullopt},
        {"copy_no_selection", "copy:", 0, [](auto& f) { f.responderPane = true; }, false, std::nullopt},
        {"copy_selection", "copy:", 0,
         [](auto& f) {
             f.responderPane = true;
             f.paneSelection = true;
         },
         true, std::nullopt},
        {"cut_read_only", "cut:", 0,
         [](auto& f) {
             // These are the facts that enable `copy:` in the row above. Cutting also changes the
             // text, so without `paneEditable` it is disabled.
             f.responderPane = true;
             f.paneSelection = true;
         },
         false, std::nullopt},
        {"paste_editable", "paste:", 0,
         [](auto& f) {
             // Pasting needs an editable pane but no selection.
             f.responderPane = true;
             f.paneEditable = true;
         },
         true, std::nullopt},
        {"undo_nothing_to_undo", "undo:", 0,
         [](auto& f) {
             f.responderPane = true;
             f.paneEditable = true;
         },
         false, std::nullopt},
        {"undo_step", "undo:", 0,
         [](auto& f) {
             f.responderPane = true;
             f.paneEditable = true;
             // Undo needs both an editable pane and a recorded step: the row above has only the
             // first, and "redo_read_only" below has only a step to redo, and both are disabled.
             f.paneCanUndo = true;
         },
         true, std::nullopt},
        {"redo_read_only", "redo:", 0,
         [](auto& f) {
             f.responderPane = true;
             f.paneCanRedo = true;
         },
         false, std::nullopt},
        {"select_all_entry", "selectAll:", 0, [](auto& f) { f.responderWidget = true; }, true, std::nullopt},
        {"undo_entry", "undo:", 0, [](auto& f) { f.responderWidget = true; }, true, std::nullopt},
        {"pane_command_entry", "paneCommand:", 4124, [](auto& f) { f.responderWidget = true; }, false,
         std::nullopt},
        {"pane_command_pane", "paneCommand:", 4124, [](auto& f) { f.responderPane = true; }, true, std::nullopt},
        {"minimize_no_window", "performMiniaturize:", 0, None, false, std::nullopt},
        {"zoom_window", "performZoom:", 0, [](auto& f) { f.activeWindow = true; }, true, std::nullopt},
        {"front_no_documents", "arrangeInFront:", 0, [](auto& f) { f.activeWindow = true; }, false, std::nullopt},
        {"front_documents", "arrangeInFront:", 0, [](auto& f) { f.documentWindows = 2; }, true, std::nullopt},
        {"new_paste_plain", "newAndPaste:", 0, None, true, std::nullopt},
        {"new_paste_quoted", "newAndPaste:", 2, None, false, std::nullopt},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each row, so no fact leaks from one case into the next.
        COVValidationFacts facts;
        c.facts(facts);
        const COVCommandState state = OVValidateCommand(c.action, c.tag, facts);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.checked, c.checked);
        // `OVCommandHasCheckMark` is asked by action alone, without tag or facts, so it must agree
        // with every row of that action. A rule that returned a check for some tags and none for
        // others would break this.
        EXPECT_EQ(OVCommandHasCheckMark(c.action), c.checked.has_value());
    }
}

// A modal window comes first: every action is disabled, whatever its rule; check marks stay.
TEST(CommandValidation, AModalWindowDisablesEveryAction)
{
    // These facts are chosen so that every rule is enabled with tag 0. `currentReading` and the
    // compare-split facts are left at their defaults, since setting them would disable saving, new
    // groups or the tabs toggle. A new rule that needs another fact has to have it set here.
    COVValidationFacts facts;
    facts.currentDocument = facts.currentEdited = facts.currentHasFile = true;
    facts.openDocuments = 3;
    // Three tabs in each window satisfy the rules that ask for at least two.
    facts.frontWindowTabs = facts.mainWindowTabs = 3;
    facts.mainWindowHasDocument = facts.hasLastCommand = facts.overwrite = facts.showHeader = true;
    facts.homePage = facts.helpSite = true;
    facts.activeWindow = true;
    facts.documentWindows = 1;
    facts.responderPane = facts.paneSelection = facts.paneEditable = facts.paneCanUndo = facts.paneCanRedo = true;
    // Without a mode the column header command would be disabled, despite the current document.
    facts.currentCsvMode = 1;
    // This pass is the baseline: since every rule is enabled here, the disabled states in the
    // second loop can come only from `modalWindow`, the one fact changed in between.
    for (const COVValidationRow& row : OVValidationRules())
        EXPECT_TRUE(OVValidateCommand(row.action, 0, facts).enabled) << row.action << " is enabled without a modal";
    facts.modalWindow = true;
    for (const COVValidationRow& row : OVValidationRules()) {
        SCOPED_TRACE(std::string(row.action));
        const COVCommandState state = OVValidateCommand(row.action, 0, facts);
        EXPECT_FALSE(state.enabled);
        // The rule is called directly, past the modal check in `OVValidateCommand`, to get the
        // check mark it gives by itself. The two must match, with no value also counting as a
        // match.
        EXPECT_EQ(state.checked, row.rule(0, facts).checked);
    }
    // These actions are named outright, so they stay covered whether or not the rules have a row
    // for them.
    EXPECT_FALSE(OVValidateCommand("showHomePage:", 0, facts).enabled);
    EXPECT_FALSE(OVValidateCommand("terminate:", 0, facts).enabled);
}

// Every rule belongs to an action some command or menu item names (a misspelt rule would
// never run), and no action has two rules.
TEST(CommandValidation, EveryRuleNamesAnActionOfTheCommands)
{
    // Holds copies of the names, so it does not depend on how long the menu that is walked lives.
    std::set<std::string> actions;
    for (const COVCommandRow& row : OVCommandTable())
        actions.insert(std::string(row.action));
    // The lambda calls itself, which needs a named type: with `auto` the variable could not be
    // used in its own initializer. It is captured by reference, so it has to stay in scope while
    // the walk runs.
    std::function<void(const COVMenu&)> walk = [&](const COVMenu& menu) {
        for (const COVMenuItem& item : menu.items) {
            // Items such as separators have no action, and an empty name in the set would let a
            // rule with an empty action pass.
            if (!item.action.empty())
                actions.insert(item.action);
            if (item.submenu)
                walk(*item.submenu);
        }
    };
    walk(OVBaseMenu());
    actions.insert("paneCommand:");  // the action the pane's own commands are registered with
    std::set<std::string_view> seen;
    for (const COVValidationRow& row : OVValidationRules()) {
        // `EXPECT` and not `ASSERT`, so one run lists every misspelt or doubled rule.
        EXPECT_TRUE(actions.count(std::string(row.action))) << row.action;
        // `second` is false when the action was already inserted, which means that two rows claim
        // it.
        EXPECT_TRUE(seen.insert(row.action).second) << row.action << " twice";
    }
}

}  // namespace
