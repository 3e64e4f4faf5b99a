#pragma once
// The syntax menu of a find or replace box (no toolkit): the box's options (initial find text,
// multi-line form, editor font, automatic highlight, batch list, fuzzy options, swapping find
// and replace, synchronising replace with find, number range) followed by the syntax entries
// that fit the find flags: regular-expression elements for a find box, replacement-expression
// elements for a replace box, or escape sequences, read from named menus of the dialog
// resources. An entry's text is "insert text TAB description"; choosing one inserts the text
// before the TAB. The menu's owner does what a chosen item asks (by its tag). The same model
// gives the date format menu of a date field. Main thread only.

#include "app/dialogs/model/dialog_template.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Menu flags.
inline constexpr uint32_t OVSyntaxMenuReplaceBox = 0x1;    ///< a replace box's menu (else a find box's)
inline constexpr uint32_t OVSyntaxMenuInFiles = 0x2;       ///< no "Auto Highlight"; fewer argument entries
inline constexpr uint32_t OVSyntaxMenuMultilineOn = 0x4;   ///< "Multiline" is checked
inline constexpr uint32_t OVSyntaxMenuBatchList = 0x8;     ///< offer "Select from Batch List"
inline constexpr uint32_t OVSyntaxMenuDialogInit = 0x10;   ///< the find dialog's initial-text items, font, highlight
inline constexpr uint32_t OVSyntaxMenuBarInit = 0x20;      ///< the find bar's initial-text items, no "Multiline"
inline constexpr uint32_t OVSyntaxMenuSyncWithFind = 0x40; ///< offer "Synchronize with Find"
inline constexpr uint32_t OVSyntaxMenuNumberRange = 0x80;  ///< offer "Enter Number Range..."
/// The find bar's find box and replace box.
inline constexpr uint32_t OVSyntaxMenuBarFind = 160;
inline constexpr uint32_t OVSyntaxMenuBarReplace = 65;

// Item tags the menu's owner handles (0: a syntax entry, its insert text the item's text).
enum EOVSyntaxTag : int64_t {
    OVSyntaxTagEntry = 0,
    OVSyntaxTagMultiline = 1000,
    OVSyntaxTagSwap = 1001,
    OVSyntaxTagFuzzy = 1002,
    OVSyntaxTagBatchItem = 1003,
    OVSyntaxTagInitSelectionOrWord = 1004,
    OVSyntaxTagInitSelection = 1005,
    OVSyntaxTagInitWord = 1006,
    OVSyntaxTagInitLast = 1007,
    OVSyntaxTagInitFixed = 1008,
    OVSyntaxTagInitAutoSave = 1009,
    OVSyntaxTagEditorFont = 1010,
    OVSyntaxTagAutoHighlight = 1011,
    OVSyntaxTagSyncWithFind = 1012,
    OVSyntaxTagNumberRange = 1013,
};

/// The help pages of the two syntaxes.
inline constexpr std::string_view OVRegexHelpTopic = "howto/search/search_regexp_syntax.html";
inline constexpr std::string_view OVReplaceHelpTopic = "howto/search/replacement_expression_syntax.html";

struct COVSyntaxItem {
    enum class EKind : uint8_t { Item, Separator, Submenu, Help };
    EKind kind = EKind::Item;
    int64_t tag = OVSyntaxTagEntry;
    /// What the menu shows: the entry text trimmed (its description after the TAB included).
    std::string title;
    /// A syntax entry's text to insert (before the first TAB); empty for the option items.
    std::string insert;
    /// The part after the TAB, trimmed (the column beside the insert text).
    std::string description;
    /// The template's number code of a syntax entry (0 for the option items).
    int64_t code = 0;
    bool checked = false;
    bool enabled = true;
    /// A help entry's page.
    std::string helpTopic;
    /// A batch item's index in the batch list (tag 1003).
    int64_t batchIndex = -1;
    std::vector<COVSyntaxItem> submenu;
};

/// Reads a named menu of the dialog resources (nothing when it is absent).
using OVSyntaxTemplates = std::function<std::optional<std::vector<COVMenuEntry>>(std::string_view name)>;
/// The resources' own named menus (`menuNamed:`).
OVSyntaxTemplates OVSyntaxResourceTemplates();

/// What the menu reads besides the flags: the state of the moment it is built.
struct COVSyntaxMenuState {
    /// The initial-text policy and its auto-save flag of the menu's owner (bar or dialog).
    int64_t initPolicy = 3;
    bool initAutoSave = true;
    bool editorFont = false;
    bool autoHighlight = false;
    bool syncFindReplace = true;
    /// The find texts of the batch list's items, in order.
    std::vector<std::string> batchFinds;
};
/// The state now: the find bar's policy with OVSyntaxMenuBarInit, else the find dialog's; the
/// user defaults; the batch list.
COVSyntaxMenuState OVSyntaxMenuStateNow(uint32_t menuFlags);

/// The syntax item of an entry text: insert text before the first TAB, title trimmed.
COVSyntaxItem OVSyntaxItemOf(std::string_view entryText, int64_t code);
/// The menu of a box for the find flags and menu flags.
std::vector<COVSyntaxItem> OVSyntaxMenu(uint64_t findFlags, uint32_t menuFlags, const COVSyntaxMenuState& state,
                                        const OVSyntaxTemplates& templates);
/// The same over the state now and the resources.
std::vector<COVSyntaxItem> OVSyntaxMenu(uint64_t findFlags, uint32_t menuFlags);
/// The date format menu: the entries of "IDR_DATE_FORMAT_POPUP" (separators for the rest).
std::vector<COVSyntaxItem> OVDateFormatMenu(const OVSyntaxTemplates& templates);

/// The range a date code replaces, made safe for text: a range past the end becomes the end
/// with length 0, and an end or a location inside a surrogate pair moves to the pair's start.
/// Location and length in UTF-16 units.
struct COVTextRange {
    int64_t location = 0;
    int64_t length = 0;
};
COVTextRange OVClampTextRange(std::u16string_view text, COVTextRange range);
/// text with range replaced by code (the range clamped first); caret gets the unit after
/// the inserted code.
std::u16string OVReplaceTextRange(std::u16string_view text, COVTextRange range, std::u16string_view code,
                                  int64_t* caret);

/// The syntax help (`OVSyntaxHelp`): opens the help page of a topic, the help site's address
/// of the topic (`OVHelpURL`, `OVHelpOpenURL`). False (nothing opened) while the build has no
/// help site: help entries are disabled then.
class OVSyntaxHelp {
public:
    /// Puts an opener of topics in place of the help site (tests); none: the help site again.
    static void SetOpener(std::function<void(const std::string& topic)> opener);
    static bool Available();
    static bool OpenHelp(const std::string& topic);
};
