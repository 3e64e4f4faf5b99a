// The syntax menus of the find and replace boxes and the date format menu, as item lists.

#include "app/find/syntax_menu.h"

#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/find/batch_panel.h"
#include "app/settings/user_defaults.h"
#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <utility>

namespace {

// The result is a view into the caller's text, so it must be copied before that text goes away.
// Only the four ASCII characters below are stripped.
std::string_view Trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads the entry's id as a decimal number, with -1 for an empty id or one holding a non-digit.
// The limit is tested before each multiplication, so the largest result is 10,000,009 and the
// arithmetic cannot overflow.
int64_t CodeOf(const COVMenuEntry& entry)
{
    int64_t code = 0;
    for (char c : entry.id) {
        if (c < '0' || c > '9' || code > 1'000'000)
            return -1;
        code = code * 10 + (c - '0');
    }
    return entry.id.empty() ? -1 : code;
}

COVSyntaxItem Separator()
{
    COVSyntaxItem item;
    item.kind = COVSyntaxItem::EKind::Separator;
    return item;
}

COVSyntaxItem Option(int64_t tag, const char* english, bool checked = false, bool enabled = true)
{
    COVSyntaxItem item;
    item.tag = tag;
    item.title = OVLocalized(english);
    item.checked = checked;
    item.enabled = enabled;
    return item;
}

void AddSeparator(std::vector<COVSyntaxItem>& menu)
{
    menu.push_back(Separator());
}

// The checked initial-text item of a policy.
int64_t CheckedInit(int64_t policy)
{
    // Both low bits are tested first, since a policy of 3 would also pass either single test
    // below. Lower bits win over bit 4: policy 5 gives the selected text, 4 the fixed value, 0 the
    // last used one.
    if ((policy & 3) == 3)
        return OVSyntaxTagInitSelectionOrWord;
    if (policy & 1)
        return OVSyntaxTagInitSelection;
    if (policy & 2)
        return OVSyntaxTagInitWord;
    if (policy & 4)
        return OVSyntaxTagInitFixed;
    return OVSyntaxTagInitLast;
}

// Appends the option groups in a fixed order: initial text, multi-line and editor options, batch
// list, fuzzy options. The bar's menu skips the multi-line item, and each later group brings its
// own leading separator.
void AddFindBoxOptions(std::vector<COVSyntaxItem>& menu, uint64_t flags, uint32_t menuFlags,
                       const COVSyntaxMenuState& state)
{
    const bool barInit = menuFlags & OVSyntaxMenuBarInit;
    if (menuFlags & (OVSyntaxMenuDialogInit | OVSyntaxMenuBarInit)) {
        const int64_t checked = CheckedInit(state.initPolicy);
        const std::pair<int64_t, const char*> inits[] = {
            {OVSyntaxTagInitSelectionOrWord, "Selected text or word at the cursor"},
            {OVSyntaxTagInitSelection, "Selected Text"},
            {OVSyntaxTagInitWord, "Word at the Cursor"},
            {OVSyntaxTagInitLast, "Last used value"},
            {OVSyntaxTagInitFixed, "Fixed value"},
        };
        for (const auto& [tag, title] : inits) {
            // With auto save off, the last used and fixed values are greyed but stay listed, and
            // one of them can still carry the check mark.
            const bool needsSave = tag == OVSyntaxTagInitLast || tag == OVSyntaxTagInitFixed;
            menu.push_back(Option(tag, title, tag == checked, !needsSave || state.initAutoSave));
        }
        AddSeparator(menu);
        menu.push_back(Option(OVSyntaxTagInitAutoSave, "Auto Save", state.initAutoSave));
        // This separator sets off "Multiline", which the bar lacks; adding it there would put two
        // separators in a row before the batch list or fuzzy group.
        if (!barInit)
            AddSeparator(menu);
    }
    if (!barInit)
        menu.push_back(Option(OVSyntaxTagMultiline, "Multiline", menuFlags & OVSyntaxMenuMultilineOn));
    if (menuFlags & OVSyntaxMenuDialogInit) {
        menu.push_back(Option(OVSyntaxTagEditorFont, "Use editor font", state.editorFont));
        if (!(menuFlags & OVSyntaxMenuInFiles))
            menu.push_back(Option(OVSyntaxTagAutoHighlight, "Auto Highlight", state.autoHighlight));
    }
    if ((menuFlags & OVSyntaxMenuBatchList) && !state.batchFinds.empty()) {
        AddSeparator(menu);
        COVSyntaxItem batch;
        batch.kind = COVSyntaxItem::EKind::Submenu;
        batch.title = OVLocalized("Select from Batch List");
        for (size_t i = 0; i < state.batchFinds.size(); ++i) {
            // Empty find texts get no row but still count in the index: finds "a", "", "b" give
            // rows with batchIndex 0 and 2, which match the positions in state.batchFinds.
            if (state.batchFinds[i].empty())
                continue;
            COVSyntaxItem item;
            item.tag = OVSyntaxTagBatchItem;
            item.title = state.batchFinds[i];
            item.batchIndex = int64_t(i);
            batch.submenu.push_back(std::move(item));
        }
        menu.push_back(std::move(batch));
    }
    // Fuzzy options are offered only while neither regular expressions nor a number range is on,
    // even if the fuzzy flag itself is set.
    if ((flags & ovExFindFuzzy) && !(flags & (ovFindReplaceRegExp | ovExFindNumberRange))) {
        AddSeparator(menu);
        menu.push_back(Option(OVSyntaxTagFuzzy, "Fuzzy Matching Options"));
    }
}

// The argument entries of the replacement menu, before its help entry.
void AddArguments(std::vector<COVSyntaxItem>& menu, uint32_t menuFlags, const OVSyntaxTemplates& templates)
{
    // When the named menu is absent nothing is added, not even the closing separator.
    const std::optional<std::vector<COVMenuEntry>> arguments = templates("IDR_ARG_POPUP");
    if (!arguments)
        return;
    for (const COVMenuEntry& entry : *arguments) {
        if (entry.kind != COVMenuEntry::Kind::Item)
            continue;
        const int64_t code = CodeOf(entry);
        // Codes 0 to 5 are listed for each replacement menu, 6 to 23 for none, and 24 upwards only
        // outside the in-files menu. Ids that are no number (-1) are dropped here.
        if (code < 0 || !(code < 6 || (code > 23 && !(menuFlags & OVSyntaxMenuInFiles))))
            continue;
        COVSyntaxItem item = OVSyntaxItemOf(entry.title, code);
        // Of the codes above 23 only 24 and 25 can be chosen; 26, for example, is shown greyed.
        item.enabled = code < 6 || code == 24 || code == 25;
        menu.push_back(std::move(item));
    }
    AddSeparator(menu);
}

}  // namespace

OVSyntaxTemplates OVSyntaxResourceTemplates()
{
    return [](std::string_view name) { return OVDialogTemplate::MenuNamed(name); };
}

// Takes a snapshot, so a menu built from it does not follow later changes to the settings or the
// batch list.
COVSyntaxMenuState OVSyntaxMenuStateNow(uint32_t menuFlags)
{
    COVSyntaxMenuState state;
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    if (menuFlags & OVSyntaxMenuBarInit) {
        state.initPolicy = OVFindBarInit();
        state.initAutoSave = OVFindBarInitAutoSave();
    } else {
        state.initPolicy = OVFindDialogInit();
        state.initAutoSave = OVFindDialogInitAutoSave();
    }
    state.editorFont = OVFindEditorFont();
    state.autoHighlight = defaults.Bool("OVAutoFindHighlight").value_or(false);
    state.syncFindReplace = OVFindBar::SyncFindReplace();
    // Empty texts are kept, because a text's position here becomes the item's batchIndex.
    for (const std::u16string& find : OVBatchPanel::Shared().ItemFinds())
        state.batchFinds.push_back(U16ToUtf8(find));
    return state;
}

// For "ab \tletters " the insert text is "ab " with its space kept, while the description is
// "letters". Kind and tag keep their defaults, which mark a plain syntax entry.
COVSyntaxItem OVSyntaxItemOf(std::string_view entryText, int64_t code)
{
    COVSyntaxItem item;
    item.code = code;
    const size_t tab = entryText.find('\t');
    item.insert = std::string(entryText.substr(0, tab));
    // Without a TAB the whole text is the insert text. The test is needed because npos + 1 wraps
    // to 0 and would make the whole text the description as well.
    if (tab != std::string_view::npos)
        item.description = std::string(Trimmed(entryText.substr(tab + 1)));
    item.title = std::string(Trimmed(entryText));
    return item;
}

// Builds the box's options first, then picks at most one named menu by the flags and appends its
// entries. State and templates come in as arguments, so the result can be built without the live
// settings or resources.
std::vector<COVSyntaxItem> OVSyntaxMenu(uint64_t flags, uint32_t menuFlags, const COVSyntaxMenuState& state,
                                        const OVSyntaxTemplates& templates)
{
    const bool replaceBox = menuFlags & OVSyntaxMenuReplaceBox;
    const bool regex = flags & ovFindReplaceRegExp;
    const bool numberRange = flags & ovExFindNumberRange;
    // Stays null when no syntax is on, and the menu then ends with the options. Regular
    // expressions take precedence over escape sequences, and in a replace box so does a number
    // range.
    const char* name = nullptr;
    if (!replaceBox && regex)
        name = "IDR_REGEXP_FIND_POPUP";
    else if (replaceBox && (regex || numberRange))
        name = "IDR_REGEXP_REPLACE_POPUP";
    else if (flags & ovFindReplaceEscSeq)
        name = "IDR_ESCSEQ_POPUP";
    const bool replacement = name && std::string_view(name) == "IDR_REGEXP_REPLACE_POPUP";

    std::vector<COVSyntaxItem> menu;
    if (!replaceBox) {
        AddFindBoxOptions(menu, flags, menuFlags, state);
    } else {
        menu.push_back(Option(OVSyntaxTagSwap, "Swap Find and Replace"));
        if (menuFlags & OVSyntaxMenuSyncWithFind)
            menu.push_back(Option(OVSyntaxTagSyncWithFind, "Synchronize with Find", state.syncFindReplace));
    }
    // A find box in number range mode ends here, so no escape sequence entries follow even when
    // that flag is set too. With regular expressions also on, this branch is skipped and their
    // entries are listed.
    if (!replaceBox && (menuFlags & OVSyntaxMenuNumberRange) && numberRange && !regex) {
        if (!menu.empty())
            AddSeparator(menu);
        const std::optional<std::vector<COVMenuEntry>> range = templates("IDR_NUMBER_RANGE");
        // The title comes from the named menu when its first entry is an item; otherwise the
        // localized default stays.
        const bool titled = range && !range->empty() && range->front().kind == COVMenuEntry::Kind::Item;
        COVSyntaxItem item = Option(OVSyntaxTagNumberRange, "Enter Number Range...");
        if (titled)
            item.title = range->front().title;
        menu.push_back(std::move(item));
        return menu;
    }
    // The lookup must not run with a null name, since a string_view cannot be made from a null
    // pointer.
    const std::optional<std::vector<COVMenuEntry>> entries =
        name ? templates(name) : std::optional<std::vector<COVMenuEntry>>();
    if (!entries || entries->empty())
        return menu;
    // The menu already holds at least one option here (initial-text items in the bar, "Multiline"
    // in other find boxes, "Swap" in a replace box), so this separator never comes first.
    AddSeparator(menu);
    for (const COVMenuEntry& entry : *entries) {
        if (entry.kind != COVMenuEntry::Kind::Item) {
            AddSeparator(menu);
            continue;
        }
        const int64_t code = CodeOf(entry);
        // Code 99 marks the help entry. The arguments go in just before it, so a replacement menu
        // without that entry lists none.
        if (code == 99) {
            if (replacement)
                AddArguments(menu, menuFlags, templates);
            COVSyntaxItem help;
            help.kind = COVSyntaxItem::EKind::Help;
            help.code = code;
            help.title = std::string(Trimmed(entry.title));
            help.helpTopic = std::string(replaceBox ? OVReplaceHelpTopic : OVRegexHelpTopic);
            // Availability is read while the menu is built; an opener set afterwards shows only in
            // the next menu.
            help.enabled = OVSyntaxHelp::Available();
            menu.push_back(std::move(help));
            continue;
        }
        // An entry whose id is no number is still listed, with code -1.
        COVSyntaxItem item = OVSyntaxItemOf(entry.title, code);
        if (replacement && (code == 19 || code == 21))
            item.enabled = false;
        // Codes 3 to 10, both included, are greyed rather than removed while a number range is on,
        // so the other entries keep their places.
        if (replaceBox && numberRange && code >= 3 && code <= 10)
            item.enabled = false;
        menu.push_back(std::move(item));
    }
    return menu;
}

std::vector<COVSyntaxItem> OVSyntaxMenu(uint64_t findFlags, uint32_t menuFlags)
{
    return OVSyntaxMenu(findFlags, menuFlags, OVSyntaxMenuStateNow(menuFlags), OVSyntaxResourceTemplates());
}

std::vector<COVSyntaxItem> OVDateFormatMenu(const OVSyntaxTemplates& templates)
{
    std::vector<COVSyntaxItem> menu;
    const std::optional<std::vector<COVMenuEntry>> entries = templates("IDR_DATE_FORMAT_POPUP");
    if (!entries)
        return menu;
    // Each entry gives one item, so separators stay where the template has them.
    for (const COVMenuEntry& entry : *entries)
        menu.push_back(entry.kind == COVMenuEntry::Kind::Item ? OVSyntaxItemOf(entry.title, CodeOf(entry)) : Separator());
    return menu;
}

COVTextRange OVClampTextRange(std::u16string_view text, COVTextRange range)
{
    const int64_t size = int64_t(text.size());
    // Comparing length with size - location avoids a sum that could overflow. With 10 units,
    // location 4 and length 7 fail (7 > 6) and give {10, 0}; negative values also go to the end,
    // not the start.
    if (range.location < 0 || range.length < 0 || range.location > size || range.length > size - range.location)
        return {size, 0};
    const auto insidePair = [&](int64_t at) {
        // The bounds are checked first so that both units read exist; position 0 and the text's
        // end never split a pair.
        return at > 0 && at < size && (text[size_t(at)] & 0xFC00) == 0xDC00 && (text[size_t(at - 1)] & 0xFC00) == 0xD800;
    };
    // The end is fixed before the location moves, or it would shift along with it. For "a", a
    // surrogate pair and "b", range {2, 1} ends at 3 and becomes {1, 2}, the whole pair, while {1,
    // 1} becomes {1, 0}.
    int64_t end = range.location + range.length;
    if (insidePair(range.location))
        --range.location;
    if (insidePair(end))
        --end;
    range.length = std::max<int64_t>(end - range.location, 0);
    return range;
}

// Replacing {1, 2} of "abcd" with "XY" gives "aXYd" and caret 3. The caret pointer may be null.
std::u16string OVReplaceTextRange(std::u16string_view text, COVTextRange range, std::u16string_view code,
                                  int64_t* caret)
{
    const COVTextRange safe = OVClampTextRange(text, range);
    std::u16string result(text.substr(0, size_t(safe.location)));
    result += code;
    result += text.substr(size_t(safe.location + safe.length));
    if (caret)
        *caret = safe.location + int64_t(code.size());
    return result;
}

namespace {
// Holds the one opener that the OVSyntaxHelp methods share. Being a local static, it is built on
// first use and so is ready even for a call made during static initialization.
std::function<void(const std::string&)>& HelpOpener()
{
    static std::function<void(const std::string&)> opener;
    return opener;
}
}  // namespace

void OVSyntaxHelp::SetOpener(std::function<void(const std::string& topic)> opener)
{
    HelpOpener() = std::move(opener);
}

bool OVSyntaxHelp::Available()
{
    return bool(HelpOpener()) || OVHelpAvailable();
}

// True means the topic was handed to the opener or its address to OVHelpOpenURL, not that a page
// was seen to open. A set opener takes precedence over the help site.
bool OVSyntaxHelp::OpenHelp(const std::string& topic)
{
    if (topic.empty())
        return false;
    if (HelpOpener()) {
        const auto opener = HelpOpener();  // the opener may replace itself
        opener(topic);
        return true;
    }
    const std::string url = OVHelpURL(topic);
    if (url.empty())
        return false;
    OVHelpOpenURL(url);
    return true;
}
