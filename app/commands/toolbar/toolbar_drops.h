#pragma once
// Drops on the toolbar area, without the toolkit: a list button dragged within its band
// reorders its list, files dropped on the Favorites band become favourites, a document tab
// dropped there adds its document, macro files dropped on the Macros band become macros, text
// dropped on the Snippets band becomes a snippet, and files dropped anywhere else open. While
// something is dragged over a band that takes it a 2-point insert mark shows where it goes.
// A dragged list button carries its entry's identity with its index: a drop whose list changed
// since the drag began (the entry at that index is another one, or none) is refused.

#include "app/commands/toolbar/toolbar_area.h"
#include "app/commands/toolbar/toolbar_clicks.h"
#include "app/commands/toolbar/toolbar_lists.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

/// The not-found position.
inline constexpr int64_t OVToolbarNoIndex = std::numeric_limits<int64_t>::max();

/// The operations a drag is offered.
enum class OVToolbarDragOperation { None = 0, Copy = 1, Move = 16 };

/// A dragged list button: its entry's kind, its index and its identity (a favourite's path,
/// line and column, a snippet's serial, a tool's name, a macro's file, a prompt's name).
struct COVToolbarDraggedEntry {
    OVRebarItemKind kind = OVRebarItemKind::None;
    int64_t index = -1;
    std::string identity;
    int64_t line = 0, column = 0;
};
/// The entry a list button's drag carries.
COVToolbarDraggedEntry OVToolbarDraggedEntryOf(const COVRebarView& button);

/// What a drag over the area carries, at a point of the area.
struct COVToolbarDrag {
    double x = 0, y = 0;
    std::optional<uint64_t> tab;                 ///< a document tab: its document
    std::optional<COVToolbarDraggedEntry> entry;  ///< a list button of this process
    std::optional<std::vector<std::string>> files;  ///< file paths (from the file-list type)
    std::optional<std::string> text;              ///< plain text
    /// Whether it carries one of the internal types (a tab or a list button).
    bool Internal() const { return tab || entry; }
    bool Carries(OVRebarItemKind kind) const { return entry && entry->kind == kind; }
};

/// The insert mark: shown, its frame in the area, and the band that last showed it.
struct COVToolbarInsertMark {
    bool shown = false;
    COVRect frame;
    int64_t band = 0;
};

/// The drop target of one area.
class COVRebarDrops {
public:
    COVRebarDrops(COVRebar& rebar, IOVToolbarActionsHost& host, IOVToolbarLists& lists)
        : m_rebar(rebar), m_host(host), m_lists(lists)
    {
    }

    /// The insert position in a list band under the drag, or OVToolbarNoIndex.
    int64_t FavoritesInsertIndex(const COVToolbarDrag& drag) const;
    int64_t SnippetsInsertIndex(const COVToolbarDrag& drag) const;
    int64_t ToolsInsertIndex(const COVToolbarDrag& drag) const;
    int64_t MacrosInsertIndex(const COVToolbarDrag& drag) const;
    int64_t PromptsInsertIndex(const COVToolbarDrag& drag) const;
    /// `droppedFavorite:insertAt:`: the dragged favourite's index (at: the insert position),
    /// OVToolbarNoIndex when it is none or no longer the same favourite.
    int64_t DroppedFavorite(const COVToolbarDrag& drag, int64_t* at) const;
    /// `droppedPrompt:insertAt:`.
    int64_t DroppedPrompt(const COVToolbarDrag& drag, int64_t* at) const;
    /// `droppedDocument:`: the file of a saved document whose tab is over the Favorites band.
    std::optional<std::string> DroppedDocument(const COVToolbarDrag& drag) const;
    /// `droppedFiles:`: files over the Favorites band.
    std::vector<std::string> DroppedFiles(const COVToolbarDrag& drag) const;
    /// `droppedMacroFiles:`: macro files (".jsov" in any case) over the Macros band.
    std::vector<std::string> DroppedMacroFiles(const COVToolbarDrag& drag) const;
    /// `droppedSnippetText:`: text over the Snippets band.
    std::optional<std::string> DroppedSnippetText(const COVToolbarDrag& drag) const;
    /// `openedFiles:`: files a drop outside the Favorites band opens.
    std::vector<std::string> OpenedFiles(const COVToolbarDrag& drag) const;
    /// `moveFavoritesOfPaths:toIndex:`.
    void MoveFavoritesOfPaths(const std::vector<std::string>& paths, int64_t position);
    /// `showInsertMarkAt:band:`.
    void ShowInsertMarkAt(int64_t position, int64_t band);
    /// `draggingEntered:` / `draggingUpdated:`: the operation offered; the mark follows.
    OVToolbarDragOperation DraggingUpdated(const COVToolbarDrag& drag);
    /// `draggingExited:` / `draggingEnded:`: hides the mark.
    void DraggingExited() { ShowInsertMarkAt(OVToolbarNoIndex, 4); }
    /// `performDragOperation:`: whether something was done.
    bool PerformDragOperation(const COVToolbarDrag& drag);

    const COVToolbarInsertMark& InsertMark() const { return m_mark; }

private:
    /// How a drop of files onto Favorites or My Macros stopped when memory ran out: none of
    /// them added, some added, or all added but not placed where they were dropped.
    enum class EDropStop { NoneAdded, SomeAdded, NotPlaced };
    /// Tells the host in words (the words themselves made under a scope of their own; empty
    /// words, the bell alone, when they find no memory either).
    void TellStopped(EDropStop stop, size_t added, bool macros);
    int64_t InsertIndexIn(const COVToolbarDrag& drag, OVToolbarBand band, OVRebarItemKind kind, size_t count) const;
    /// Whether the dragged entry still stands at its index in its list.
    bool EntryStillThere(const COVToolbarDraggedEntry& entry) const;

    COVRebar& m_rebar;
    IOVToolbarActionsHost& m_host;
    IOVToolbarLists& m_lists;
    COVToolbarInsertMark m_mark;
};
