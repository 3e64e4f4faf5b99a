#pragma once
// The menu editor without the toolkit: one customisable menu's entry list edited as a tree.
// It inserts, replaces, renames, deletes and moves entries (by command and by a drop), copies
// subtrees as tab-separated text lines and pastes such text, and keeps one node per entry (its
// identity in the view, moved with it) and the expanded state of popups. Its outline
// (gtk/menu_outline.h) shows the rows and turns input into these calls; its host (the menus
// page of the Customize dialog) reads `Entries` whenever `changed` fires. Main thread only.
//
// Places name where an entry goes relative to a target: 0 before the target at its level,
// 1 after the target's subtree at its level, 2 into the target (a popup) as its last child.

#include "core/settings/menu_entry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// Whether text may be pasted as entries: it holds the four tabs of one entry's five fields.
/// Reads no further than the fourth tab (the clipboard may hold a very large text).
bool OVMenuTextMayPaste(std::string_view utf8);
bool OVMenuTextMayPaste(std::u16string_view text);

/// Where a drop or a move puts an entry.
struct COVMenuPlace {
    int64_t target = -1;
    int place = 0;
    bool operator==(const COVMenuPlace&) const = default;
};

class OVMenuEditor {
public:
    OVMenuEditor() = default;
    OVMenuEditor(const OVMenuEditor&) = delete;
    OVMenuEditor& operator=(const OVMenuEditor&) = delete;

    // ---- the host's blocks ------------------------------------------------------------------
    /// After every change of the entries.
    std::function<void()> changed;
    /// When the selection may have changed.
    std::function<void()> selectionChanged;
    /// A row that is not a popup was double-clicked.
    std::function<void()> doubleClicked;

    // ---- the view's hooks (the outline sets them) -------------------------------------------
    /// The rows are to be made again from the entries (and the expanded popups).
    std::function<void()> OnReload;
    /// The row of an entry is to show its name again.
    std::function<void(int64_t index)> OnReloadRow;
    /// The selected row changed by the editor (-1: none); expanded ancestors are shown.
    std::function<void(int64_t index)> OnSelected;
    /// Puts text on the clipboard as its only content, as plain text.
    std::function<void(const std::u16string& text)> OnCopyText;
    /// The plain text on the clipboard now; none without one.
    std::function<std::optional<std::u16string>()> OnClipboardText;
    /// Whether the clipboard's text may be pasted (`OVMenuTextMayPaste`), answered without
    /// converting it; without this hook the editor asks `OnClipboardText`.
    std::function<bool()> OnClipboardMayPaste;
    /// Starts editing the name in the row of an entry; false when it cannot.
    std::function<bool(int64_t index)> OnStartRename;

    // ---- entries ----------------------------------------------------------------------------
    /// setEntries:kind: copies the entries, takes the kind's reference list, makes new nodes
    /// (every popup collapsed), selects the first entry; `changed` is not called.
    void SetEntries(std::vector<ov::CMenuEntry> entries, int kind);
    const std::vector<ov::CMenuEntry>& Entries() const { return m_entries; }
    int Kind() const { return m_nKind; }
    const std::vector<ov::CMenuEntry>& DefaultNames() const { return m_defaultNames; }
    /// childrenOf: the entries of level 0 for -1; the children of an entry otherwise.
    std::vector<int64_t> ChildrenOf(int64_t index) const;
    /// The end of an entry's subtree: the first later entry at its level or above.
    size_t SubtreeEnd(size_t index) const;
    /// The nearest entry before index with a smaller level; -1 for none.
    int64_t ParentOf(int64_t index) const;
    /// The name the entry shows.
    std::u16string NameAt(int64_t index) const;
    /// shownNames: every entry's name after two spaces per level.
    std::vector<std::u16string> ShownNames() const;

    // ---- nodes and the expanded state -------------------------------------------------------
    /// The identity of an entry's node (kept while the entry moves); 0 outside the list.
    uint64_t NodeOf(int64_t index) const;
    /// The entry of a node; -1 for none.
    int64_t IndexOfNode(uint64_t node) const;
    bool IsExpanded(int64_t index) const;
    /// A popup's expanded state (the outline reports the user's expanding and collapsing).
    void SetExpanded(int64_t index, bool expanded);

    // ---- the selection ----------------------------------------------------------------------
    int64_t SelectedIndex() const { return m_selected; }
    /// setSelectedIndex: a valid index expands its ancestors and selects it; any other index
    /// deselects.
    void SetSelectedIndex(int64_t index);
    /// The outline's selection changed by the user.
    void SelectionChangedByView(int64_t index);
    /// editedSelecting: the rows again, then the selection, `changed` and `selectionChanged`.
    void EditedSelecting(int64_t index);

    // ---- editing ----------------------------------------------------------------------------
    /// insertEntry:place: relative to the selection (the host inserts what the menu item
    /// dialog gave); false when nothing was inserted.
    bool InsertEntry(ov::CMenuEntry entry, int place);
    /// insertEntry:at:place:.
    bool InsertEntryAt(ov::CMenuEntry entry, int64_t index, int place);
    /// setSelectedEntry: replaces the selected entry keeping its level; nothing when a
    /// popup with contents would become something else. False when nothing changed.
    bool SetSelectedEntry(ov::CMenuEntry entry);
    /// renameSelected: the trimmed text (cut to 255 units at a whole character) becomes the
    /// name, or the name is cleared when the text is empty or the default name.
    void RenameSelected(std::u16string_view text);
    /// moveIndex:to:place: moves an entry with its contents; false when it cannot.
    bool MoveIndex(int64_t from, int64_t to, int place);
    /// moveSelected:test: one step up or down among its siblings (leaving or entering popups).
    bool MoveSelected(bool up, bool testOnly);
    /// moveSelectedToEnd:test: to the top or the bottom of the top level.
    bool MoveSelectedToEnd(bool top, bool testOnly);
    /// deleteSelected: the selected entry with its contents.
    void DeleteSelected();

    // ---- text -------------------------------------------------------------------------------
    /// textOfItemAt: one "name\tfile\tcommand\tlevel\tkind\r\n" line per entry of the subtree
    /// (-1: of all entries).
    std::u16string TextOfItemAt(int64_t index) const;
    /// pasteText: inserts the entries of such text after the selection (into a selected
    /// popup); false, nothing changed, for text that is malformed or nests too deep.
    bool PasteText(std::u16string_view text);

    // ---- commands ---------------------------------------------------------------------------
    /// canPerform: / perform: the editor's commands ("IDC_DELETE", "ID_EDIT_COPY" ...).
    bool CanPerform(std::string_view command) const;
    bool Perform(std::string_view command);

    // ---- drops ------------------------------------------------------------------------------
    /// placeOfDrop: where dropping the entry moved on parent (-1 the root) at childIndex (-1:
    /// onto parent) puts it; none when refused.
    std::optional<COVMenuPlace> PlaceOfDrop(int64_t moved, int64_t parent, int64_t childIndex) const;
    /// acceptDrop: the drop; dropping an entry onto itself succeeds without change.
    bool AcceptDrop(int64_t moved, int64_t parent, int64_t childIndex);

private:
    bool Valid(int64_t index) const { return index >= 0 && size_t(index) < m_entries.size(); }
    std::u16string NameOf(const ov::CMenuEntry& entry) const;
    void Copy(int64_t index) const;
    /// The targets of a step and of a move to the top or bottom; none when there is none.
    std::optional<COVMenuPlace> StepTarget(bool up) const;
    std::optional<COVMenuPlace> EndTarget(bool top) const;
    uint64_t NewNode() { return ++m_lastNode; }

    std::vector<ov::CMenuEntry> m_entries;
    std::vector<ov::CMenuEntry> m_defaultNames;
    std::vector<uint64_t> m_nodes;
    std::set<uint64_t> m_expanded;
    uint64_t m_lastNode = 0;
    int m_nKind = 1;
    int64_t m_selected = -1;
};
