#pragma once
// The find-in-files panel's folder, file-type and syntax menus without a toolkit: the active
// document as the menus see it, the folder init policies (current, parent, grandparent or
// root folder of the active document, last used or fixed value) and the file-type init
// policies (the configuration's file types, the file's name or extension, last used or
// fixed value), the two pop-up menus with Browse, Browse (Add), wildcards or regular
// expressions and Save as Default, the policies applied each time the panel shows, and what
// the syntax menu's items do. A policy is remembered only while Save as Default is on. The
// menus are lists of COVSyntaxItem (app/find/syntax_menu.h), shown by
// app/find/gtk/grep_menus.h. Main thread only.

#include "app/find/batch_items.h"
#include "app/find/grep_panel_model.h"
#include "app/find/syntax_menu.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// The active document as the menus see it.
struct COVGrepActiveDocument {
    /// Its current folder (its file's folder), empty when it has none.
    std::string currentFolder;
    /// Its file's path, empty for an untitled document.
    std::string path;
    /// The name of its configuration.
    std::string configurationName;
};

/// Folder menu tags besides the policies 1 to 6.
inline constexpr int64_t OVGrepPathBrowse = 98;
inline constexpr int64_t OVGrepPathBrowseAdd = 97;
inline constexpr int64_t OVGrepSaveAsDefault = 99;
/// File-type menu tags besides the policies 1 to 5.
inline constexpr int64_t OVGrepFileWildcards = 10;
inline constexpr int64_t OVGrepFileRegex = 11;

/// The root of the volume holding folder: the highest folder above it on the same device;
/// "/" when that cannot be told.
std::string OVGrepVolumeRoot(const std::string& folder);

/// What the menus ask of the panel around them; every hook may be left empty.
struct COVGrepMenuHooks {
    /// The active document, none without one.
    std::function<std::optional<COVGrepActiveDocument>()> activeDocument;
    /// The find-in-files file types of a configuration (OVConfigurationGrepFileTypes when
    /// empty).
    std::function<std::string(const std::string& configuration)> grepFileTypes;
    /// chooseFolder:, addFolder:.
    std::function<void()> chooseFolder;
    std::function<void()> addFolder;
    /// Multi-line switched (the panel's form and "OVGrepMultiline").
    std::function<void()> toggleMultiline;
    /// Whether the replace box is being edited; the focus to the replace or the find box.
    std::function<bool()> replaceEditing;
    std::function<void(bool replace)> focusBox;
    /// The fuzzy options sheet over the panel.
    std::function<void()> fuzzyOptions;
    /// The number-range sheet with the find string; done gets the range text, none when
    /// cancelled.
    std::function<void(const std::u16string& find, std::function<void(std::optional<std::u16string>)> done)> numberRange;
    /// The find-dialog initial text for multi-line and the in/out flags, none without one.
    std::function<std::optional<std::u16string>(bool multiline, uint64_t& flags)> initialText;
    /// Use the editor font in the find boxes switched, and applied.
    std::function<void()> toggleEditorFont;
    /// The batch list's items (the shared batch panel's when empty).
    std::function<std::vector<OVBatchItem>()> batchItems;
    /// A syntax entry's text inserted into the find box, or the replace box.
    std::function<void(const std::string& text, bool replace)> insertText;
};

class OVGrepMenus {
public:
    OVGrepMenus(OVGrepPanelModel& panel, COVGrepMenuHooks hooks = {});
    COVGrepMenuHooks& Hooks() { return m_hooks; }

    int64_t PathInit() const { return m_nPathInit; }
    int64_t FileInit() const { return m_nFileInit; }
    bool MenuReplace() const { return m_menuReplace; }

    /// activeDocument.
    std::optional<COVGrepActiveDocument> ActiveDocument() const;
    /// folderOfInit:, fileSpecOfInit:.
    std::optional<std::string> FolderOfInit(int64_t policy) const;
    std::optional<std::string> FileSpecOfInit(int64_t policy) const;

    /// popUpPathMenuOf:'s items and pathItemChosen:.
    std::vector<COVSyntaxItem> PathMenu() const;
    void PathItemChosen(int64_t tag);
    /// popUpFileMenuOf:'s items and fileItemChosen:.
    std::vector<COVSyntaxItem> FileMenu() const;
    void FileItemChosen(int64_t tag);
    /// The policies applied as the panel shows (showPanelReplace:).
    void ApplyInitPolicies();

    /// popUpMenuOf:replace:'s menu kind (also stores replace).
    uint32_t SyntaxMenuKind(bool replace);
    /// menuItemChosen:.
    void MenuItemChosen(const COVSyntaxItem& item);

private:
    void Swap();
    void TakeInitialText();

    OVGrepPanelModel& m_panel;
    COVGrepMenuHooks m_hooks;
    int64_t m_nPathInit = 5;
    int64_t m_nFileInit = 3;
    bool m_menuReplace = false;
};
