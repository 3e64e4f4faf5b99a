#pragma once
// OVMenuOutline: the menu editor's tree on screen, a GtkListView over a GtkTreeListModel made
// from the editor's entries. Each row has an expander (popups expand and collapse) and the
// entry's name as an editable label (not for separators, drawn dimmed; Escape keeps the old
// name). Rows drag within the outline under a private type holding the entry's index and drop
// before, after or into popups; Delete and Backspace delete (with Shift: everything);
// Control+C, X and V copy, cut and paste the entries as plain text through the clipboard; a
// right click shows the menu "IDR_TREE_POPUP". Everything it does goes through the editor
// (app/commands/menus/menu_editor.h). Main thread only.
//
//     auto editor = std::make_shared<OVMenuEditor>();
//     auto outline = OVMenuOutline::InitWithScrollView(scroll, editor);
//     editor->SetEntries(entries, kind);

#include "app/commands/menus/menu_editor.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ov::gtk {

/// The private type of an entry dragged within an outline: its index in decimal.
inline constexpr const char* OVMenuItemMime = "application/x-orvane-menu-item";

class OVMenuOutline : public std::enable_shared_from_this<OVMenuOutline> {
public:
    /// initWithScrollView: the outline as the scroll view's child over editor, whose view
    /// hooks it takes. The outline lives while the scroll view does or the owner holds it.
    static std::shared_ptr<OVMenuOutline> InitWithScrollView(GtkScrolledWindow* scroll, std::shared_ptr<OVMenuEditor> editor);
    ~OVMenuOutline();
    OVMenuOutline(const OVMenuOutline&) = delete;
    OVMenuOutline& operator=(const OVMenuOutline&) = delete;

    OVMenuEditor& Editor() const { return *m_editor; }
    GtkListView* ListView() const { return m_list; }
    /// The commands the host carries out (insert and properties: it opens the menu item
    /// dialog); true when it did. Without it those commands beep.
    std::function<bool(std::string_view command)> hostCommand;

    /// The widget of the row that shows an entry now, or null (tests).
    GtkWidget* RowOf(int64_t index) const;
    /// treeMenu: the context menu for a right click at (x, y) of the list view: the row there
    /// selected alone, or none; answers the popover (tests).
    GtkPopover* PopUpTreeMenu(double x, double y);
    /// treeCommand: runs a command of the context menu or a key; false (after a beep) when it
    /// could not run.
    bool TreeCommand(std::string_view command);
    /// Pastes the clipboard's text (read first) after the selection.
    void Paste();

private:
    OVMenuOutline() = default;
    void Build(GtkScrolledWindow* scroll);
    void AddTreeActions();
    void AddInput();
    void AddDropTarget();
    void TakeEditorHooks();
    void Reload();
    void ShowSelection(int64_t index);
    void ExpansionChanged();
    GListModel* ChildrenModel(int64_t parent) const;
    int64_t PositionOf(int64_t index) const;
    std::optional<std::pair<int64_t, int64_t>> DropPlaceAt(double x, double y) const;
    bool KeyPressed(guint keyval, GdkModifierType state);
    /// Reads the clipboard's text, notes whether it may be pasted, then calls then with it
    /// (null without text).
    void ReadClipboard(std::function<void(const char* text)> then);
    friend struct COutlineParts;

    std::shared_ptr<OVMenuEditor> m_editor;
    GtkScrolledWindow* m_scroll = nullptr;
    GtkListView* m_list = nullptr;
    GtkSingleSelection* m_selection = nullptr;
    GtkTreeListModel* m_tree = nullptr;
    GSimpleActionGroup* m_actions = nullptr;
    bool m_bClipboardMayPaste = false;
    std::optional<std::u16string> m_pasting;  // the clipboard's text while it is pasted
    GdkDrag* m_drag = nullptr;
    int64_t m_dragIndex = -1;
    bool m_bSyncing = false;
};

}  // namespace ov::gtk
