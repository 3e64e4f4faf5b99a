// Drops on the toolbar area (see toolbar_drops.h).

#include "app/commands/toolbar/toolbar_drops.h"

#include "app/commands/toolbar/toolbar_store.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cmath>

namespace {

// Tells ShowInsertMarkAt which buttons of a band can anchor the mark. Any band number without a
// case falls to Favorite, so 4 needs no case of its own, while a new list band must get one or its
// mark would look for favourites buttons.
OVRebarItemKind KindOfBand(int64_t band)
{
    switch (band) {
    case 9:
        return OVRebarItemKind::Macro;
    case 6:
        return OVRebarItemKind::AIPrompt;
    case 7:
        return OVRebarItemKind::Snip;
    case 8:
        return OVRebarItemKind::Tool;
    default:
        return OVRebarItemKind::Favorite;
    }
}

// The dot must come after the last slash, so a dot in a folder name is no extension: "/a.b/run"
// has its slash at 4 and its dot at 2 and is refused. Only ASCII capitals are lowered before the
// comparison, which makes "Run.JSOV" a macro file too.
bool IsMacroFile(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == "jsov";
}

}  // namespace

// Copies the index together with what identifies the entry, because the list can change while the
// drag is under way. EntryStillThere later compares the two, so both must come from the same
// button.
COVToolbarDraggedEntry OVToolbarDraggedEntryOf(const COVRebarView& button)
{
    return {button.itemKind, button.itemIndex, button.itemIdentity, button.itemLine, button.itemColumn};
}

// Counts the buttons of kind whose centre lies left of the pointer. With three buttons 20 wide at
// x 0, 20 and 40 the centres are 10, 30 and 50, so a drag at x 35 gives 2, between the second and
// the third. A dragged button is counted as well, so a move has to allow for its own removal.
// Without the band, or with the pointer outside it, the answer is OVToolbarNoIndex.
int64_t COVRebarDrops::InsertIndexIn(const COVToolbarDrag& drag, OVToolbarBand band, OVRebarItemKind kind,
                                     size_t count) const
{
    const int64_t index = m_rebar.IndexOfBand(band);
    if (index < 0 || m_rebar.BandAt(drag.x, drag.y) != int64_t(band))
        return OVToolbarNoIndex;
    size_t before = 0;
    for (const COVRebarViewPtr& view : m_rebar.Bands()[size_t(index)])
        if (view->kind == OVRebarViewKind::Button && view->itemKind == kind &&
            view->frame.x + view->frame.width / 2 < drag.x)
            ++before;
    // The buttons may outnumber the entries the list holds now, so the count is capped to keep the
    // position within the list, its end included.
    return int64_t(std::min(before, count));
}

int64_t COVRebarDrops::FavoritesInsertIndex(const COVToolbarDrag& drag) const
{
    return InsertIndexIn(drag, OVToolbarBandFavorites, OVRebarItemKind::Favorite, m_lists.Favorites().size());
}

int64_t COVRebarDrops::SnippetsInsertIndex(const COVToolbarDrag& drag) const
{
    return InsertIndexIn(drag, OVToolbarBandSnippets, OVRebarItemKind::Snip, m_lists.Snippets().size());
}

int64_t COVRebarDrops::ToolsInsertIndex(const COVToolbarDrag& drag) const
{
    return InsertIndexIn(drag, OVToolbarBandTools, OVRebarItemKind::Tool, m_lists.Tools().size());
}

int64_t COVRebarDrops::MacrosInsertIndex(const COVToolbarDrag& drag) const
{
    return InsertIndexIn(drag, OVToolbarBandMacros, OVRebarItemKind::Macro, m_lists.Macros().size());
}

int64_t COVRebarDrops::PromptsInsertIndex(const COVToolbarDrag& drag) const
{
    return InsertIndexIn(drag, OVToolbarBandAI, OVRebarItemKind::AIPrompt, m_lists.Prompts().size());
}

// An entry counts as present only when the same identity stands at the same index, so one that
// merely shifted by a place is refused, as is an index past the end. The move that follows goes by
// index and would otherwise take a neighbour.
bool COVRebarDrops::EntryStillThere(const COVToolbarDraggedEntry& entry) const
{
    if (entry.index < 0)
        return false;
    const size_t at = size_t(entry.index);
    const auto same = [&](const std::vector<COVToolbarListEntry>& list) {
        return at < list.size() && list[at].identity == entry.identity;
    };
    switch (entry.kind) {
    case OVRebarItemKind::Favorite: {
        const std::vector<COVToolbarFavorite> list = m_lists.Favorites();
        // A favourite is compared with its line and column as well as its path, since one file can
        // be a favourite at several places.
        return at < list.size() && list[at] == COVToolbarFavorite{entry.identity, entry.line, entry.column, false};
    }
    case OVRebarItemKind::AIPrompt:
        return same(m_lists.Prompts());
    case OVRebarItemKind::Snip:
        return same(m_lists.Snippets());
    case OVRebarItemKind::Tool:
        return same(m_lists.Tools());
    case OVRebarItemKind::Macro:
        return same(m_lists.Macros());
    default:
        return false;
    }
}

// Gives the index the favourite is dragged from and writes the insert position to at. On refusal
// at keeps its old value, so callers set it beforehand; it may be null when only the answer
// matters, as in DraggingUpdated. The position still counts the dragged favourite itself.
int64_t COVRebarDrops::DroppedFavorite(const COVToolbarDrag& drag, int64_t* at) const
{
    if (!drag.Carries(OVRebarItemKind::Favorite))
        return OVToolbarNoIndex;
    const int64_t position = FavoritesInsertIndex(drag);
    if (position == OVToolbarNoIndex || !EntryStillThere(*drag.entry))
        return OVToolbarNoIndex;
    if (at)
        *at = position;
    return drag.entry->index;
}

// Works as DroppedFavorite does, with the position taken in the AI band. OVAIMovePrompt expects
// just such a position, counted before the removal.
int64_t COVRebarDrops::DroppedPrompt(const COVToolbarDrag& drag, int64_t* at) const
{
    if (!drag.Carries(OVRebarItemKind::AIPrompt))
        return OVToolbarNoIndex;
    const int64_t position = PromptsInsertIndex(drag);
    if (position == OVToolbarNoIndex || !EntryStillThere(*drag.entry))
        return OVToolbarNoIndex;
    if (at)
        *at = position;
    return drag.entry->index;
}

// Answers only for a tab held over Favorites. A document that was never saved has no path, so
// DraggingUpdated shows no mark for it and the drop adds nothing.
std::optional<std::string> COVRebarDrops::DroppedDocument(const COVToolbarDrag& drag) const
{
    if (!drag.tab || m_rebar.BandAt(drag.x, drag.y) != int64_t(OVToolbarBandFavorites))
        return std::nullopt;
    return m_host.SavedDocumentPath(*drag.tab);
}

// Files count here only over Favorites. Tabs and favourites are turned away by name;
// DraggingUpdated and PerformDragOperation have already returned for the other kinds of list
// button before they ask.
std::vector<std::string> COVRebarDrops::DroppedFiles(const COVToolbarDrag& drag) const
{
    if (drag.tab || drag.Carries(OVRebarItemKind::Favorite) || !drag.files || FavoritesInsertIndex(drag) == OVToolbarNoIndex)
        return {};
    return *drag.files;
}

std::vector<std::string> COVRebarDrops::DroppedMacroFiles(const COVToolbarDrag& drag) const
{
    if (drag.Internal() || !drag.files || MacrosInsertIndex(drag) == OVToolbarNoIndex)
        return {};
    std::vector<std::string> macros;
    for (const std::string& file : *drag.files)
        if (IsMacroFile(file))
            macros.push_back(file);
    return macros;
}

// Files take precedence over text: a drag that carries both is handled as files, even over the
// snippets band. Empty text makes no snippet.
std::optional<std::string> COVRebarDrops::DroppedSnippetText(const COVToolbarDrag& drag) const
{
    if (drag.Internal() || drag.files || !drag.text || drag.text->empty() ||
        SnippetsInsertIndex(drag) == OVToolbarNoIndex)
        return std::nullopt;
    return drag.text;
}

// Macro files over the macros band are not excluded here, so DroppedMacroFiles has to be asked
// first, as both callers do.
std::vector<std::string> COVRebarDrops::OpenedFiles(const COVToolbarDrag& drag) const
{
    // Tab drags and list buttons take part in no file drop; files over Favorites become favourites.
    if (drag.Internal() || !drag.files || FavoritesInsertIndex(drag) != OVToolbarNoIndex)
        return {};
    return *drag.files;
}

// Gathers the favourites of paths and puts them together at position, in the order of paths.
// Position counts the list before any removal. For A, B, C, D with paths A and D and position 2,
// taking out A lowers the position to 1, taking out D leaves it, and the result is B, A, D, C. A
// path that is not in the list is skipped.
void COVRebarDrops::MoveFavoritesOfPaths(const std::vector<std::string>& paths, int64_t position)
{
    const std::vector<COVToolbarFavorite> current = m_lists.Favorites();
    std::vector<COVToolbarFavorite> list = current;
    std::vector<COVToolbarFavorite> moved;
    for (const std::string& path : paths) {
        // The search runs from the end and stops at the first match, so of several favourites with
        // the same path only the last one moves.
        for (size_t i = list.size(); i-- > 0;) {
            if (list[i].path != path)
                continue;
            moved.push_back(list[i]);
            list.erase(list.begin() + ptrdiff_t(i));
            // An entry removed ahead of the position shifts what follows one place left; without
            // this step the group would land too far right.
            if (int64_t(i) < position)
                --position;
            break;
        }
    }
    const size_t at = size_t(std::clamp<int64_t>(position, 0, int64_t(list.size())));
    list.insert(list.begin() + ptrdiff_t(at), moved.begin(), moved.end());
    // An unchanged order is not stored again.
    if (list != current)
        m_lists.StoreFavorites(list);
}

// Places the mark for a drop at position, or hides it for OVToolbarNoIndex, whatever the band.
// Only visible buttons serve as anchors, so a band without them shows no mark even where the drop
// is accepted.
void COVRebarDrops::ShowInsertMarkAt(int64_t position, int64_t band)
{
    std::vector<const COVRebarView*> buttons;
    const int64_t index = band >= 0 ? m_rebar.IndexOfBand(OVToolbarBand(band)) : -1;
    if (position != OVToolbarNoIndex && index >= 0) {
        const OVRebarItemKind kind = KindOfBand(band);
        for (const COVRebarViewPtr& view : m_rebar.Bands()[size_t(index)])
            if (view->kind == OVRebarViewKind::Button && view->itemKind == kind && !view->hidden)
                buttons.push_back(view.get());
    }
    // Hiding leaves m_mark.band as it was. The band tests in DraggingUpdated can therefore hold
    // for a mark that is already hidden, and hiding it again changes nothing.
    if (buttons.empty()) {
        m_mark.shown = false;
        return;
    }
    m_mark.band = band;
    const size_t last = buttons.size() - 1;
    const COVRebarView& anchor = *buttons[std::min<size_t>(size_t(std::max<int64_t>(position, 0)), last)];
    // The mark stands left of the button at position, or right of the last one when position is
    // past the end. With buttons 20 wide at x 0, 20 and 40, position 1 gives a mark from 18 to 20
    // and position 3 one from 60 to 62.
    const double x = size_t(position) < buttons.size() ? anchor.frame.x - 1 : anchor.frame.x + anchor.frame.width + 1;
    m_mark.frame = {std::round(x) - 1, anchor.frame.y, 2, anchor.frame.height};
    m_mark.shown = true;
}

// The cases are tried in the same order as in PerformDragOperation, so the operation and the mark
// shown match what the drop will do; a change of order or condition belongs in both. Each list
// button of the first four kinds returns from its own case, even when refused, so it never reaches
// the file cases.
OVToolbarDragOperation COVRebarDrops::DraggingUpdated(const COVToolbarDrag& drag)
{
    using Op = OVToolbarDragOperation;
    const auto moveIf = [](bool ok) { return ok ? Op::Move : Op::None; };
    if (drag.Carries(OVRebarItemKind::Macro)) {
        const int64_t p = EntryStillThere(*drag.entry) ? MacrosInsertIndex(drag) : OVToolbarNoIndex;
        ShowInsertMarkAt(p, 9);
        return moveIf(p != OVToolbarNoIndex);
    }
    if (!DroppedMacroFiles(drag).empty()) {
        ShowInsertMarkAt(MacrosInsertIndex(drag), 9);
        return Op::Copy;
    }
    if (m_mark.band == 9)
        ShowInsertMarkAt(OVToolbarNoIndex, 9);
    if (drag.Carries(OVRebarItemKind::Tool)) {
        const int64_t p = EntryStillThere(*drag.entry) ? ToolsInsertIndex(drag) : OVToolbarNoIndex;
        ShowInsertMarkAt(p, 8);
        return moveIf(p != OVToolbarNoIndex);
    }
    if (drag.Carries(OVRebarItemKind::Snip)) {
        const int64_t p = EntryStillThere(*drag.entry) ? SnippetsInsertIndex(drag) : OVToolbarNoIndex;
        ShowInsertMarkAt(p, 7);
        return moveIf(p != OVToolbarNoIndex);
    }
    if (DroppedSnippetText(drag)) {
        ShowInsertMarkAt(SnippetsInsertIndex(drag), 7);
        return Op::Copy;
    }
    if (m_mark.band == 7)
        ShowInsertMarkAt(OVToolbarNoIndex, 7);
    if (drag.Carries(OVRebarItemKind::AIPrompt)) {
        int64_t at = OVToolbarNoIndex;
        const int64_t source = DroppedPrompt(drag, &at);
        ShowInsertMarkAt(source == OVToolbarNoIndex ? OVToolbarNoIndex : at, 6);
        return moveIf(source != OVToolbarNoIndex);
    }
    // A tab's document is shown as a move although the drop adds it to the list. Both conditions
    // hold only over Favorites, so the insert index asked for next belongs to that band.
    if (DroppedFavorite(drag, nullptr) != OVToolbarNoIndex || DroppedDocument(drag)) {
        ShowInsertMarkAt(FavoritesInsertIndex(drag), 4);
        return Op::Move;
    }
    if (!DroppedFiles(drag).empty()) {
        ShowInsertMarkAt(FavoritesInsertIndex(drag), 4);
        return Op::Copy;
    }
    // What is left has no place in a list, so no mark is shown. Files can still be opened by the
    // drop, which counts as a copy.
    ShowInsertMarkAt(OVToolbarNoIndex, 4);
    return OpenedFiles(drag).empty() ? Op::None : Op::Copy;
}

void COVRebarDrops::TellStopped(EDropStop stop, size_t added, bool macros)
{
    // Memory ran out: the words are made inside their own scope, and a bell alone is what
    // is left when even they find none.
    auto tell = [&] {
        std::string words;
        switch (stop) {
        case EDropStop::NoneAdded:
            words = macros ? OVLocalized("There is not enough memory to add the dropped files to My Macros.")
                           : OVLocalized("There is not enough memory to add the dropped files to Favorites.");
            break;
        case EDropStop::SomeAdded:
            // One file has its own sentence because the other wording puts the number into a
            // plural: 1 gives "Only one", 3 gives "Only 3".
            if (added == 1)
                words = macros ? OVLocalized("Only one of the dropped files was added to My Macros: there is not "
                                             "enough memory for the rest.")
                               : OVLocalized("Only one of the dropped files was added to Favorites: there is not "
                                             "enough memory for the rest.");
            else
                words = macros ? OVLocalizedWith("Only %lld of the dropped files were added to My Macros: there is "
                                                 "not enough memory for the rest.",
                                                 int64_t(added))
                               : OVLocalizedWith("Only %lld of the dropped files were added to Favorites: there is "
                                                 "not enough memory for the rest.",
                                                 int64_t(added));
            break;
        // This wording names Favorites alone, since macros are inserted at their position in one
        // call and have no separate placing step.
        case EDropStop::NotPlaced:
            words = OVLocalized("The dropped files were added to Favorites, but there is not enough memory to "
                                "place them where they were dropped.");
            break;
        }
        m_host.TellDropStopped(words);
    };
    // An empty string needs no memory, so this second call can be made even when the words could
    // not.
    if (!ov::CallCatchNoMemory(tell))
        m_host.TellDropStopped(std::string());
}

// Carries out the drop and returns whether it took effect. A list button dropped outside its own
// band, or whose entry has changed meanwhile, ends with false and is not tried as anything else.
bool COVRebarDrops::PerformDragOperation(const COVToolbarDrag& drag)
{
    ShowInsertMarkAt(OVToolbarNoIndex, 4);
    // A list button's move: the entry must still stand where the drag found it.
    const auto move = [&](OVRebarItemKind kind, int64_t position, auto&& moveFrom) {
        if (!drag.Carries(kind))
            return false;
        if (position == OVToolbarNoIndex || !EntryStillThere(*drag.entry))
            return false;
        return bool(moveFrom(drag.entry->index, position));
    };
    if (drag.Carries(OVRebarItemKind::Macro))
        return move(OVRebarItemKind::Macro, MacrosInsertIndex(drag),
                    [&](int64_t from, int64_t to) { return m_lists.MoveMacro(from, to); });
    if (const std::vector<std::string> macros = DroppedMacroFiles(drag); !macros.empty()) {
        // The list is read before the insertion, because a stopped insertion reports nothing about
        // how far it came; comparing with this copy tells the new entries from the old.
        const std::vector<COVToolbarListEntry> before = m_lists.Macros();
        const int64_t at = MacrosInsertIndex(drag);
        bool inserted = false;
        auto insert = [&] { inserted = m_lists.InsertMacros(macros, at); };
        const bool ran = ov::CallCatchNoMemory(insert);
        // Only the files the list holds now are granted: a refused or stopped insertion
        // grants none of the files it did not add.
        std::vector<std::string> added;
        auto grant = [&] {
            if (ran && inserted) {
                added = macros;
            } else if (!ran) {
                // An entry counts as added when it was not in the list before and its file was
                // among those dropped. If the list held a, the drop brings b, c and d, and the
                // list now holds a, b and c, then b and c are granted and the user is told that
                // only 2 were added.
                for (const COVToolbarListEntry& entry : m_lists.Macros())
                    if (std::find(before.begin(), before.end(), entry) == before.end() &&
                        std::find(macros.begin(), macros.end(), entry.identity) != macros.end())
                        added.push_back(entry.identity);
            }
            for (const std::string& file : added)
                m_host.GrantFile(file);
        };
        // The host's grant keeps nothing that can run out here; should it, the files stay
        // in the list ungranted and the drop ends as done.
        ov::CallCatchNoMemory(grant);
        if (!ran) {
            TellStopped(added.empty() ? EDropStop::NoneAdded : EDropStop::SomeAdded, added.size(), true);
            // A partly finished insertion still counts as a drop that took effect.
            return !added.empty();
        }
        return inserted;
    }
    if (drag.Carries(OVRebarItemKind::Tool))
        return move(OVRebarItemKind::Tool, ToolsInsertIndex(drag),
                    [&](int64_t from, int64_t to) { return m_lists.MoveTool(from, to); });
    if (drag.Carries(OVRebarItemKind::Snip))
        return move(OVRebarItemKind::Snip, SnippetsInsertIndex(drag),
                    [&](int64_t from, int64_t to) { return m_lists.MoveSnip(from, to); });
    if (const std::optional<std::string> text = DroppedSnippetText(drag))
        return m_lists.AddSnipText(*text, SnippetsInsertIndex(drag));
    if (drag.Carries(OVRebarItemKind::AIPrompt)) {
        int64_t at = OVToolbarNoIndex;
        const int64_t source = DroppedPrompt(drag, &at);
        return source != OVToolbarNoIndex && OVAIMovePrompt(m_lists, uint64_t(source), uint64_t(at));
    }
    int64_t position = OVToolbarNoIndex;
    if (const int64_t source = DroppedFavorite(drag, &position); source != OVToolbarNoIndex) {
        // DroppedFavorite has just checked source against the list, so it is a valid index into
        // this copy.
        const std::vector<COVToolbarFavorite> current = m_lists.Favorites();
        std::vector<COVToolbarFavorite> list = current;
        const COVToolbarFavorite item = list[size_t(source)];
        list.erase(list.begin() + ptrdiff_t(source));
        // Removing an entry ahead of the target moves the target one place left. In A, B, C, D,
        // moving index 0 to position 3 inserts at 2 and gives B, C, A, D; moving index 3 to
        // position 1 needs no shift and gives A, D, B, C.
        if (source < position)
            --position;
        list.insert(list.begin() + ptrdiff_t(std::min<int64_t>(position, int64_t(list.size()))), item);
        // Dropping a favourite just before or just after itself leaves the list equal, so nothing
        // is stored, yet the drop still counts as done.
        if (list != current)
            m_lists.StoreFavorites(list);
        return true;
    }
    if (drag.Carries(OVRebarItemKind::Favorite))
        return false;  // a favourite that is gone or moved meanwhile
    // Taken before anything is added, so it refers to the buttons as they stood when the user let
    // go. MoveFavoritesOfPaths uses it once the new favourites are in the list.
    position = FavoritesInsertIndex(drag);
    if (drag.tab) {
        // A tab takes part in no file drop: it adds its saved document or nothing.
        const std::optional<std::string> path = DroppedDocument(drag);
        if (!path || !m_host.AddDocumentToFavorites(*drag.tab))
            return false;
        MoveFavoritesOfPaths({*path}, position);
        return true;
    }
    if (const std::vector<std::string> files = DroppedFiles(drag); !files.empty()) {
        std::vector<std::string> added;
        // With the room taken up front, the vector need not grow between additions. Its size is
        // the count the user is told if memory runs out.
        added.reserve(files.size());
        bool allTried = false;
        auto add = [&] {
            for (const std::string& file : files)
                if (m_lists.AddFavorite(file, 0, 0))
                    added.push_back(file);
            // Set between adding and placing to tell the two failures apart. If memory runs out at
            // the third of three files, the first two are reported as added; if it runs out in the
            // move below, all were tried and only the placing is reported.
            allTried = true;
            // Only files that AddFavorite accepted are moved; a refused one leaves any favourite
            // it already has where it stands.
            MoveFavoritesOfPaths(added, position);
        };
        if (!ov::CallCatchNoMemory(add)) {
            // The favourites added stay where the list put them.
            const EDropStop stop = allTried       ? EDropStop::NotPlaced
                                   : added.empty() ? EDropStop::NoneAdded
                                                   : EDropStop::SomeAdded;
            TellStopped(stop, added.size(), false);
            return !added.empty();
        }
        return !added.empty();
    }
    // Reached by files dropped outside Favorites that no macro drop claimed; the area opens them
    // in its window.
    const std::vector<std::string> opened = OpenedFiles(drag);
    return !opened.empty() && m_host.OpenDroppedFiles(opened);
}
