#pragma once
// The Find panel's rules, no toolkit: how its option controls map to the shared find flags
// (committing them and showing them), which controls are enabled and how the advanced button
// is titled, which command a control's click runs, the check whether CR and LF should be
// treated separately, the validation of a pattern, the dialogs' initial find text, the move
// of the old lines-to-search default and the texts an added batch item gets. The window and
// its pages are app/find/gtk/find_panel.h. Main thread only.

#include "app/find/batch_items.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

/// One control of a page as the rules see it.
struct COVFindControl {
    /// The page's template has it.
    bool exists = false;
    bool hidden = false;
    bool on = false;
    bool enabled = true;
    /// The title (the advanced button's).
    std::string title;
    bool operator==(const COVFindControl&) const = default;
};
/// A page's controls by identifier.
using COVFindPage = std::map<std::string, COVFindControl, std::less<>>;

/// What ShowHide reads besides the page.
struct COVFindShowHideFacts {
    /// The shared flags.
    uint64_t flags = 0;
    /// The target document is a large-file document.
    bool largeFile = false;
    /// The stored incremental option ("OVFindIncremental").
    bool incremental = false;
    /// The lines-to-search host setting.
    int64_t linesSearch = 0;
    /// The advanced button's plain title.
    std::string advancedTitle;
};

/// The command a control's click runs (the rows of the panel's control table, in order).
enum class EFindPanelCommand {
    None,
    StoreOption,     // close when finished, count, incremental, all documents
    FuzzyTurnedOn,   // the fuzzy options follow; then TakeOptions
    NumberRange,     // the number range sheet
    FindNext,
    FindPrevious,
    SelectAll,
    Bookmark,
    Extract,
    Replace,
    ReplaceAll,
    ShowReplace,
    ShowFind,
    Batch,           // offered to the batch commands first
    Advanced,
    SyntaxMenu,
    FuzzyOptions,
    ShowBatch,
    AddBatch,
    Cancel,
    TakeOptions,     // the option check boxes and radio buttons
};

/// What the command table reads besides the identifier.
struct COVFindClickFacts {
    bool batch = false;
    /// "IDC_FUZZY" is on after the click, and the panel is visible.
    bool fuzzyTurnedOnVisible = false;
    /// The number range dialog is shown for a click on "IDC_NUMBER_RANGE".
    bool numberRangeDialog = false;
    /// The batch commands took the click (asked only when batch is set).
    std::function<bool()> batchCommand;
};

class OVFindPanel {
public:
    virtual ~OVFindPanel() = default;

    /// The flags takeOptions stores: the shared flags without escape sequences, expression and
    /// number range; each option box that exists and is not hidden sets or clears its bit; the
    /// radio buttons add their bit.
    static uint64_t TakeOptions(uint64_t flags, const COVFindPage& page);
    /// The flags shown on a page (appFindChanged: steps 2 and 3): the five boxes from their
    /// bits, the radio group from bits 8, 2 and 44 ("IDC_NONE" when none of them).
    static void ShowFlags(uint64_t flags, COVFindPage& page);
    /// Whether a find string the panel was told of switches it to the multi-line form: told by
    /// a notification, one-line now, the text is not the one the panel last knew (a change of
    /// an option, told the same way, leaves the user's choice alone) and it holds a newline
    /// character.
    static bool SwitchesToMultiline(bool notified, bool multiline, const std::u16string& known, const std::u16string& find);
    /// Whether advanced options are in use: any of bits 16, 29, 32 to 34, 54, 55, 57, 58, or
    /// lines to search other than 0.
    static bool AdvancedInUse(uint64_t flags, int64_t linesSearch);
    /// showHide on one page: the enabled states, the incremental box, the advanced title.
    /// The flags to store (all documents clears selection only), or none.
    static std::optional<uint64_t> ShowHide(const COVFindShowHideFacts& facts, COVFindPage& page);

    /// Whether a click on the control marks the batch list modified.
    static bool MarksBatchModified(std::string_view id);
    /// The command a click on the control runs.
    static EFindPanelCommand CommandOf(std::string_view id, const COVFindClickFacts& facts);
    /// The user default an option box stores ("OVFindCloseWhenFinished" ...), empty for others.
    static std::string_view DefaultOfOption(std::string_view id);

    /// popUpMenuOf:replace: the syntax menu's kind: the replace box's (replace box, "Synchronize
    /// with Find") or the find box's (batch list, the dialogs' initial-text items, number
    /// range), "Multiline" ticked in the multi-line form.
    static uint32_t SyntaxMenuKind(bool replace, bool multiline);
    /// The initial-text policy an item tag chooses (1004 to 1008), -1 for any other tag.
    static int64_t PolicyOfTag(int64_t tag);
    /// The flags after a batch item was chosen from the menu: its escape-sequence, expression,
    /// number-range and fuzzy bits, every other bit as it was.
    static uint64_t FlagsWithBatchItem(uint64_t flags, uint64_t itemFlags);

    /// needsSeparateCRLF:flags: with escape sequences or an expression, without bit 32, the
    /// unescaped text holds a carriage return.
    static bool NeedsSeparateCRLF(const std::u16string& text, uint64_t flags);
    /// invalidString:flags: the words for a number range or expression that cannot be used,
    /// none when it can (or the flags ask neither).
    static std::optional<std::string> InvalidString(const std::u16string& text, uint64_t flags);

    /// The item Add to Batch appends: the find string and (in replace mode) the replace
    /// string with their control characters escaped, the flags, escape sequences turned on
    /// when a plain text had to be escaped whole.
    static OVBatchItem BatchItemOf(const std::u16string& find, const std::u16string& replace, uint64_t flags, bool replaceMode);

    /// applyLinesSearch: "OVFindLinesSearch", when stored, clamped to 0 to 10,000,000 into the
    /// lines-to-search host setting, the key removed and the host settings saved; the host
    /// settings applied in every case.
    static void ApplyLinesSearch();

    /// Shows the panel on its replace page (replace) and batch page (batch) through the shower
    /// the window installs; false when none is installed.
    static bool ShowReplaceBatch(bool replace, bool batch);
    static void SetShower(std::function<bool(bool replace, bool batch)> shower);
};

/// OVFindDialogInitialText: the initial find text of a find dialog by the dialogs' policy
/// (multiline: the boxes are multi-line; flags may gain escape sequences); none for nothing.
/// textForFindInit answers the document's text for a policy (none without a document).
std::optional<std::u16string> OVFindDialogInitialText(bool multiline, uint64_t& flags,
                                                      const std::function<std::optional<std::u16string>(int64_t policy)>& textForFindInit);
