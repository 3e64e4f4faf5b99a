/*
 * Fills the find-in-files panel from the path and file-type menus, the syntax menu and the stored
 * start-up policies. ApplyInitPolicies reads the policy numbers into m_nPathInit and m_nFileInit;
 * the menus use the same numbers as item tags, and a chosen tag goes through FolderOfInit or
 * FileSpecOfInit to the panel. The chosen policy is written to the user defaults while "Save as
 * Default" is on. SyntaxMenuKind must run before MenuItemChosen, since it notes which box an
 * inserted text goes to.
 */
#include "app/find/grep_menus.h"

#include "app/find/batch_panel.h"
#include "app/find/find_init.h"
#include "app/find/find_panel.h"
#include "app/settings/config/config_catalogue.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

namespace {

namespace fs = std::filesystem;

OVUserDefaults& Defaults()
{
    return OVUserDefaults::Standard();
}

bool PathInitSave()
{
    return Defaults().Bool("OVGrepPathInitSave").value_or(false);
}

bool FileInitSave()
{
    return Defaults().Bool("OVGrepFileInitSave").value_or(false);
}

/// A policy read from the user defaults: 0, absent or out of range reads as fallback.
int64_t StoredPolicy(const char* key, int64_t last, int64_t fallback)
{
    const int64_t value = Defaults().Int(key).value_or(0);
    return value >= 1 && value <= last ? value : fallback;
}

COVSyntaxItem Item(int64_t tag, std::string title, bool enabled, bool checked)
{
    COVSyntaxItem item;
    item.tag = tag;
    item.title = std::move(title);
    item.enabled = enabled;
    item.checked = checked;
    return item;
}

COVSyntaxItem Separator()
{
    COVSyntaxItem item;
    item.kind = COVSyntaxItem::EKind::Separator;
    return item;
}

/// The parent of a standardised folder; "/" stays "/".
std::string ParentOf(const std::string& folder)
{
    if (folder == "/")
        return folder;
    // "/home" gives "/". A relative name such as "src" has an empty parent path and gives "/" too.
    const fs::path parent = fs::path(folder).parent_path();
    return parent.empty() ? std::string("/") : parent.string();
}

/// A folder's path made absolute and lexically normal, without a trailing slash.
std::string Standardised(const std::string& folder)
{
    std::error_code error;
    fs::path path = fs::absolute(fs::path(folder), error);
    if (error)
        path = fs::path(folder);
    // Works on the text alone and resolves no links: "/home/me/../you/" becomes "/home/you". The
    // trailing slash has to go, since the parent path of "/home/you/" would be "/home/you" itself.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.empty() ? std::string("/") : text;
}

}  // namespace

std::string OVGrepVolumeRoot(const std::string& folder)
{
    struct stat info {};
    std::string current = Standardised(folder);
    if (::stat(current.c_str(), &info) != 0)
        return "/";
    // The walk climbs while the parent is on this device. For "/mnt/disk/a/b" with a volume
    // mounted at "/mnt/disk", it stops there because "/mnt" has another device number. Each step
    // shortens the path, so it ends at "/" at the latest.
    const dev_t device = info.st_dev;
    while (current != "/") {
        const std::string parent = ParentOf(current);
        struct stat above {};
        if (::stat(parent.c_str(), &above) != 0)
            return "/";
        if (above.st_dev != device)
            return current;
        current = parent;
    }
    return current;
}

OVGrepMenus::OVGrepMenus(OVGrepPanelModel& panel, COVGrepMenuHooks hooks) : m_panel(panel), m_hooks(std::move(hooks)) {}

std::optional<COVGrepActiveDocument> OVGrepMenus::ActiveDocument() const
{
    return m_hooks.activeDocument ? m_hooks.activeDocument() : std::nullopt;
}

std::optional<std::string> OVGrepMenus::FolderOfInit(int64_t policy) const
{
    // Policies 1 to 4 come from the active document and 6 is the stored path. 5, the last used
    // value, gives none, which tells the caller to leave the folder alone.
    if (policy == 6)
        return Defaults().String("OVGrepFixedPath");
    if (policy < 1 || policy > 4)
        return std::nullopt;
    const std::optional<COVGrepActiveDocument> document = ActiveDocument();
    if (!document || document->currentFolder.empty())
        return std::nullopt;
    const std::string folder = Standardised(document->currentFolder);
    // For "/home/me/src/app", 1 gives the folder itself, 2 "/home/me/src", 3 "/home/me" and 4 the
    // root of its volume. A parent of "/" is "/" again.
    switch (policy) {
    case 1: return folder;
    case 2: return ParentOf(folder);
    case 3: return ParentOf(ParentOf(folder));
    default: return OVGrepVolumeRoot(folder);
    }
}

std::optional<std::string> OVGrepMenus::FileSpecOfInit(int64_t policy) const
{
    // The numbers differ from the path policies: 1 is the document's type, 2 its name, 4 its
    // extension and 5 the stored text; 3, the last used value, gives none.
    if (policy == 5)
        return Defaults().String("OVGrepFixedFileType");
    if (policy != 1 && policy != 2 && policy != 4)
        return std::nullopt;
    const std::optional<COVGrepActiveDocument> document = ActiveDocument();
    if (!document)
        return std::nullopt;
    // Needs a configuration name but no path, so it is answered before the path test below. The
    // hook, when set, replaces the built-in lookup.
    if (policy == 1)
        return m_hooks.grepFileTypes ? m_hooks.grepFileTypes(document->configurationName)
                                     : U16ToUtf8(OVConfigurationGrepFileTypes(Utf8ToU16(document->configurationName)));
    if (document->path.empty())
        return std::nullopt;
    const fs::path file = fs::path(document->path).filename();
    if (policy == 2)
        return file.string();
    // The extension is the last suffix with its dot: "a.tar.gz" gives ".gz" and so "*.gz".
    // "Makefile" and ".profile" have none and give "*.".
    const std::string extension = file.extension().string();
    return "*." + (extension.empty() ? std::string() : extension.substr(1));
}

std::vector<COVSyntaxItem> OVGrepMenus::PathMenu() const
{
    const std::optional<COVGrepActiveDocument> document = ActiveDocument();
    const bool folder = document && !document->currentFolder.empty();
    const bool save = PathInitSave();
    std::vector<COVSyntaxItem> menu;
    constexpr std::string_view Titles[] = {"Current Folder", "Parent Folder", "Grandparent Folder",
                                           "Root Folder",    "Last Used Value", "Fixed Value"};
    // Titles[tag - 1] pairs a title with its policy, so the order of the titles is fixed. The
    // first four need a document folder; the last two are enabled while saving is on.
    for (int64_t tag = 1; tag <= 6; ++tag)
        menu.push_back(Item(tag, OVLocalized(Titles[tag - 1]), tag <= 4 ? folder : save, tag == m_nPathInit));
    menu.push_back(Separator());
    menu.push_back(Item(OVGrepPathBrowse, OVLocalized("Browse") + "\u2026", true, false));
    menu.push_back(Item(OVGrepPathBrowseAdd, OVLocalized("Browse (Add)") + "\u2026", true, false));
    menu.push_back(Separator());
    menu.push_back(Item(OVGrepSaveAsDefault, OVLocalized("Save as Default"), true, save));
    return menu;
}

void OVGrepMenus::PathItemChosen(int64_t tag)
{
    OVUserDefaults& d = Defaults();
    if (tag == OVGrepPathBrowse) {
        if (m_hooks.chooseFolder)
            m_hooks.chooseFolder();
        return;
    }
    if (tag == OVGrepPathBrowseAdd) {
        if (m_hooks.addFolder)
            m_hooks.addFolder();
        return;
    }
    if (tag == OVGrepSaveAsDefault) {
        // Turning it on stores the current policy at once. Turning it off leaves the stored one in
        // place and stops later choices from replacing it.
        const bool save = !PathInitSave();
        d.SetBool("OVGrepPathInitSave", save);
        if (save)
            d.SetInt("OVGrepPathInit", m_nPathInit);
        return;
    }
    if (tag < 1 || tag > 6)
        return;
    m_nPathInit = tag;
    // Runs the other way: the panel's folder becomes the stored fixed path and the panel stays as
    // it is. For tag 5 neither branch acts and just the policy changes.
    if (tag == 6) {
        d.SetString("OVGrepFixedPath", m_panel.Folder());
    } else if (const std::optional<std::string> folder = FolderOfInit(tag)) {
        m_panel.SetFolder(*folder);
    }
    if (PathInitSave())
        d.SetInt("OVGrepPathInit", m_nPathInit);
}

std::vector<COVSyntaxItem> OVGrepMenus::FileMenu() const
{
    const std::optional<COVGrepActiveDocument> document = ActiveDocument();
    const bool file = document && !document->path.empty();
    const bool save = FileInitSave();
    const bool regex = m_panel.FileTypesRegex();
    std::vector<COVSyntaxItem> menu;
    // The items are not in tag order. The type needs just a document, while the extension and the
    // name need one with a path.
    menu.push_back(Item(1, OVLocalized("Current File Type"), document.has_value(), m_nFileInit == 1));
    menu.push_back(Item(4, OVLocalized("Current File Extension"), file, m_nFileInit == 4));
    menu.push_back(Item(2, OVLocalized("Current File"), file, m_nFileInit == 2));
    menu.push_back(Item(3, OVLocalized("Last Used Value"), save, m_nFileInit == 3));
    menu.push_back(Item(5, OVLocalized("Fixed Value"), save, m_nFileInit == 5));
    menu.push_back(Separator());
    menu.push_back(Item(OVGrepFileWildcards, OVLocalized("Use Wildcards"), true, !regex));
    menu.push_back(Item(OVGrepFileRegex, OVLocalized("Use Regular Expressions"), true, regex));
    menu.push_back(Separator());
    menu.push_back(Item(OVGrepSaveAsDefault, OVLocalized("Save as Default"), true, save));
    return menu;
}

void OVGrepMenus::FileItemChosen(int64_t tag)
{
    OVUserDefaults& d = Defaults();
    if (tag == OVGrepSaveAsDefault) {
        const bool save = !FileInitSave();
        d.SetBool("OVGrepFileInitSave", save);
        if (save)
            d.SetInt("OVGrepFileInit", m_nFileInit);
        return;
    }
    if (tag == OVGrepFileWildcards || tag == OVGrepFileRegex) {
        // The two tags set one switch, so FileMenu ticks exactly one of them. The panel changes
        // even when nothing is saved.
        m_panel.SetFileTypesRegex(tag == OVGrepFileRegex);
        if (FileInitSave())
            d.SetBool("OVGrepFileRegex", m_panel.FileTypesRegex());
        return;
    }
    if (tag < 1 || tag > 5)
        return;
    m_nFileInit = tag;
    if (tag == 5) {
        d.SetString("OVGrepFixedFileType", m_panel.FileSpec());
    } else if (const std::optional<std::string> types = FileSpecOfInit(tag)) {
        m_panel.SetFileSpec(*types);
        // The text filled in is meant as wildcards or a plain name. Read as a regular expression,
        // "*.cpp" would begin with a repeat that has nothing to repeat.
        m_panel.SetFileTypesRegex(false);
    }
    if (FileInitSave())
        d.SetInt("OVGrepFileInit", m_nFileInit);
}

void OVGrepMenus::ApplyInitPolicies()
{
    // The fallback 5 leaves the panel's folder as it was.
    m_nPathInit = StoredPolicy("OVGrepPathInit", 6, 5);
    if (m_nPathInit != 5)
        if (const std::optional<std::string> folder = FolderOfInit(m_nPathInit); folder && !folder->empty())
            m_panel.SetFolder(*folder);
    // Whatever the policy, a folder still empty falls back to the document's own; without one it
    // stays empty.
    if (m_panel.Folder().empty())
        if (const std::optional<std::string> folder = FolderOfInit(1))
            m_panel.SetFolder(*folder);
    m_nFileInit = StoredPolicy("OVGrepFileInit", 5, 3);
    // Must come before the policy is applied, because a file spec filled in below turns the switch
    // off again.
    m_panel.SetFileTypesRegex(Defaults().Bool("OVGrepFileRegex").value_or(false));
    if (m_nFileInit != 3)
        if (const std::optional<std::string> types = FileSpecOfInit(m_nFileInit); types && !types->empty()) {
            m_panel.SetFileSpec(*types);
            m_panel.SetFileTypesRegex(false);
        }
}

uint32_t OVGrepMenus::SyntaxMenuKind(bool replace)
{
    // Remembered for OVSyntaxTagEntry, where MenuItemChosen has to pass on the box the menu was
    // opened for.
    m_menuReplace = replace;
    uint32_t kind = replace ? OVSyntaxMenuReplaceBox
                            : (m_panel.ShowsBatch() ? 0x90u : 0x98u);
    kind |= OVSyntaxMenuInFiles;
    if (m_panel.Multiline())
        kind |= OVSyntaxMenuMultilineOn;
    return kind;
}

void OVGrepMenus::Swap()
{
    // Asked before EndEditing(), which could change the answer. It is passed to focusBox so that
    // the same box has the focus after the swap.
    const bool replaceEditing = m_hooks.replaceEditing && m_hooks.replaceEditing();
    m_panel.Views().EndEditing();
    // Both texts are copied before either is set; otherwise the replace box would get its own text
    // back.
    const std::u16string find = m_panel.FindString(), replace = m_panel.ReplaceString();
    m_panel.SetFindString(replace);
    m_panel.SetReplaceString(find);
    if (m_hooks.focusBox)
        m_hooks.focusBox(replaceEditing);
}

void OVGrepMenus::TakeInitialText()
{
    m_panel.Views().EndEditing();
    uint64_t flags = m_panel.FindFlags();
    const std::optional<std::u16string> text =
        m_hooks.initialText ? m_hooks.initialText(m_panel.Multiline(), flags) : std::nullopt;
    // Without a text the panel keeps both its find string and its flags. The find box gets the
    // focus either way.
    if (text) {
        m_panel.SetFindFlags(flags);
        m_panel.SetFindString(*text);
    }
    if (m_hooks.focusBox)
        m_hooks.focusBox(false);
}

void OVGrepMenus::MenuItemChosen(const COVSyntaxItem& item)
{
    switch (item.tag) {
    case OVSyntaxTagMultiline:
        if (m_hooks.toggleMultiline)
            m_hooks.toggleMultiline();
        break;
    case OVSyntaxTagSwap: Swap(); break;
    case OVSyntaxTagFuzzy:
        if (m_hooks.fuzzyOptions)
            m_hooks.fuzzyOptions();
        break;
    case OVSyntaxTagBatchItem: {
        // The list is fetched again at the time of the choice, so the index is checked against its
        // present length; one outside it changes nothing.
        const std::vector<OVBatchItem> items = m_hooks.batchItems ? m_hooks.batchItems() : OVBatchPanel::Shared().Items();
        if (item.batchIndex < 0 || size_t(item.batchIndex) >= items.size())
            break;
        const OVBatchItem& chosen = items[size_t(item.batchIndex)];
        m_panel.SetFindString(chosen.find);
        m_panel.SetFindFlags(OVFindPanel::FlagsWithBatchItem(m_panel.FindFlags(), chosen.Flags()));
        break;
    }
    case OVSyntaxTagInitSelectionOrWord:
    case OVSyntaxTagInitSelection:
    case OVSyntaxTagInitWord:
        // Done before TakeInitialText(), so the text is asked for with the new policy already
        // chosen.
        OVChooseFindDialogInit(item.tag == OVSyntaxTagInitSelectionOrWord ? 3 : item.tag == OVSyntaxTagInitSelection ? 1 : 2);
        TakeInitialText();
        break;
    case OVSyntaxTagInitLast: OVChooseFindDialogInit(0); break;
    case OVSyntaxTagInitFixed:
        OVChooseFindDialogInit(4);
        // The present find text becomes the fixed one, and the box itself does not change.
        OVSetFindInitFixed(m_panel.FindString());
        break;
    case OVSyntaxTagInitAutoSave:
        OVSetFindDialogInitAutoSave(!OVFindDialogInitAutoSave());
        // Puts the current policy through the same call again, now under the flipped auto-save
        // setting.
        OVChooseFindDialogInit(OVFindDialogInit());
        break;
    case OVSyntaxTagEditorFont:
        if (m_hooks.toggleEditorFont)
            m_hooks.toggleEditorFont();
        break;
    case OVSyntaxTagNumberRange:
        // The callback captures this, so the object must still exist when it runs. An empty result
        // leaves the find text alone.
        if (m_hooks.numberRange)
            m_hooks.numberRange(m_panel.FindString(), [this](std::optional<std::u16string> range) {
                if (range)
                    m_panel.SetFindString(*range);
            });
        break;
    case OVSyntaxTagEntry:
        if (m_hooks.insertText && !item.insert.empty())
            m_hooks.insertText(item.insert, m_menuReplace);
        break;
    default: break;
    }
}
