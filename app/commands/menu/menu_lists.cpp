// The menu lists (see menu_lists.h).

#include "app/commands/menu/menu_lists.h"

#include "app/dialogs/model/dialog_text.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

// The items each list made last, by list ID (main thread only).
std::map<std::string, std::vector<COVMenuItem>, std::less<>>& Made()
{
    // Main menu code reads and writes this with no lock. The transparent comparator lets
    // OVMenuListItemAt look up by string_view without building a string.
    static std::map<std::string, std::vector<COVMenuItem>, std::less<>> made;
    return made;
}

// Takes the items by value, stores a copy under the ID and hands its own back to the menu, so the
// kept list and the shown list start out equal. A newer list replaces the older one whole, and a
// tag from the older one may then find another item or none.
std::vector<COVMenuItem> Remember(std::string_view id, std::vector<COVMenuItem> items)
{
    Made().insert_or_assign(std::string(id), items);
    return items;
}

// Works on the raw bytes: "/a/b" gives "/a", "/a" gives "/" and a name without a slash gives an
// empty string, which callers treat as having no folder.
std::string ParentOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A slash at position 0 is kept, since the root would otherwise become an empty string and
    // look like a missing folder.
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string MoreTitle()
{
    std::string title = OVDialogText(OVResourceString(396));
    // The search starts again from the front after each removal, so dots that come together into a
    // new "..." are removed too. Each pass shortens the title by three, so the loop ends.
    for (size_t at; (at = title.find("...")) != std::string::npos;)
        title.erase(at, 3);
    return title.empty() ? OVLocalized("More") : title;
}

template <typename TList>
std::vector<TList> Take(const std::function<std::vector<TList>()>& source)
{
    // An unset std::function throws when called, so a source that was not given is turned into an
    // empty list here.
    return source ? source() : std::vector<TList>();
}

COVMenuItem NamedItem(std::string title, std::string_view action, int64_t tag, std::string object)
{
    COVMenuItem item;
    item.title = std::move(title);
    item.action = std::string(action);
    item.tag = tag;
    item.object = std::move(object);
    return item;
}

std::vector<COVMenuItem> ConfigurationItems(const COVMenuListSources& sources, std::string_view action)
{
    std::vector<COVMenuItem> items;
    const std::vector<std::string> names = Take(sources.configurationNames);
    // The tag is the position in the names as they were when the list was made. The name itself
    // travels as object, so the choice does not depend on that position still being right.
    for (size_t i = 0; i < names.size(); ++i)
        items.push_back(NamedItem(names[i], action, int64_t(i), names[i]));
    return items;
}

std::vector<COVMenuItem> UndoItems(const COVMenuListSources& sources, bool redo)
{
    std::vector<COVMenuItem> items;
    if (!sources.undoSteps)
        return items;
    const std::vector<CUndoInfo> steps = sources.undoSteps(redo, 8);
    // The bound of 8 is checked here as well as passed to the source, so a source that returns
    // more cannot lengthen the menu. Tags start at 1 here, not at 0 as in the other lists: the
    // third entry has tag 3.
    for (size_t i = 0; i < steps.size() && i < 8; ++i) {
        COVMenuItem item;
        item.title = OVUndoStepTitle(steps[i]);
        item.action = redo ? "redoSteps:" : "undoSteps:";
        item.tag = int64_t(i + 1);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::string OVDisplayPath(std::string_view path)
{
    std::string bytes(path);
    const char* home = g_get_home_dir();
    const std::string_view homeDir = home ? home : "";
    std::string tilde;
    // The character after the home folder must be a slash or the end: with home "/home/a", the
    // path "/home/ab/x" keeps its full form. The size test shuts out an empty home, which would
    // otherwise match a path starting with "/" and put "~" before it.
    if (homeDir.size() > 1 && bytes.starts_with(homeDir) && (bytes.size() == homeDir.size() || bytes[homeDir.size()] == '/')) {
        tilde = "~";
        bytes.erase(0, homeDir.size());
    }
    return tilde + OVDisplayText(bytes);
}

std::string OVDisplayFileName(std::string_view path)
{
    return OVDisplayName(path);
}

std::vector<COVMenuItem> OVRecentFileItems(const std::vector<std::string>& paths, std::string_view action,
                                           std::string_view currentFolder, int64_t tagBase)
{
    // With the option off the folder stays empty, which makes inFolder false for the whole list,
    // so the paths are shown in full.
    const std::string folder = OVOptionBool("StripCurPath") ? std::string(currentFolder) : std::string();
    const size_t k = size_t(std::clamp<int64_t>(OVOptionInt("MorePopupCount"), 1, 64));
    std::vector<COVMenuItem> items;
    std::shared_ptr<COVMenu> more;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const bool inFolder = !folder.empty() && ParentOf(path) == folder;
        // The title is for display alone; the object keeps the path's original bytes, which a
        // cleaned title could not give back. Tags run on through the submenu: with base 65536 the
        // twelfth path has tag 65547 wherever it stands.
        COVMenuItem item = NamedItem(inFolder ? OVDisplayFileName(path) : OVDisplayPath(path), action,
                                     tagBase + int64_t(i), path);
        if (inFolder)
            item.toolTip = OVDisplayPath(path);
        if (more) {
            more->items.push_back(std::move(item));
            continue;
        }
        items.push_back(std::move(item));
        // The submenu is made just after the k-th item, and only when more paths follow. With k =
        // 10, ten paths give ten plain items; twelve give ten items and a submenu of two. The
        // holder shares the menu by pointer, so items added to it later still appear, and it has
        // no action of its own.
        if (i + 1 == k && paths.size() > k) {
            more = std::make_shared<COVMenu>();
            more->title = MoreTitle();
            COVMenuItem holder;
            holder.title = more->title;
            holder.submenu = more;
            items.push_back(std::move(holder));
        }
    }
    return items;
}

std::string OVClipboardTitle(std::u16string_view text)
{
    constexpr size_t Limit = 64;
    // The boundary at 64 depends on the units at 63 and 64 (and a low surrogate after them).
    std::u16string head(text.substr(0, Limit + 2));
    for (char16_t& c : head)
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029)
            c = u' ';
    // A text of 64 units or fewer is whole in head, which holds up to 66, so it needs neither a
    // cut nor an ellipsis.
    if (text.size() <= Limit)
        return U16ToUtf8(head);
    // Made once at first use and kept, because creating an iterator is costly. If ICU cannot make
    // one, the pointer stays null and the surrogate test below decides the cut.
    static std::unique_ptr<icu::BreakIterator> clusters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    size_t cut = Limit;
    if (clusters) {
        const icu::UnicodeString units(false, head.data(), int32_t(head.size()));
        clusters->setText(units);
        // The call finds the last boundary before 65, so a boundary at 64 itself counts. If a
        // character spans units 63 and 64, the cut falls at 63 and the character is dropped whole.
        // A first cluster longer than 64 units gives 0, and the title is then just the ellipsis.
        const int32_t boundary = clusters->preceding(int32_t(Limit) + 1);
        cut = boundary > 0 ? size_t(boundary) : 0;
        clusters->setText(icu::UnicodeString());
    } else if (head[Limit - 1] >= 0xD800 && head[Limit - 1] < 0xDC00) {
        cut = Limit - 1;
    }
    return U16ToUtf8(std::u16string_view(head).substr(0, cut)) + "\u2026";
}

std::string OVUndoStepTitle(const CUndoInfo& info)
{
    uint32_t id = 0;
    // The mask drops the other bits of the code before the kinds are compared. Code 2 with the
    // text "abc" gives string 631 followed by ": abc"; a kind not listed has no name, so its title
    // starts from an empty string.
    switch (info.m_nCode & 0x1F0F) {
    case 0:
    case 3: id = 630; break;
    case 1:
    case 2:
    case 5: id = 631; break;
    case 8: id = 632; break;
    case 9:
    case 14: id = 633; break;
    case 11: id = 634; break;
    case 256: id = 629; break;
    case 512: id = 635; break;
    default: id = 0; break;
    }
    std::string title = id ? OVResourceString(id) : std::string();
    if (info.m_nCode & UndoInfoNotModified)
        title = "# " + title;
    if (!info.m_strText.empty())
        title += ": " + U16ToUtf8(info.m_strText);
    return title;
}

void OVBindMenuLists(CCommandRegistry& registry, COVMenuListSources sources)
{
    // The builders share one constant copy of the sources, which lives as long as the registry
    // keeps one of them. The sources are called when a list is built, not here, so what they
    // capture must live that long too.
    auto s = std::make_shared<const COVMenuListSources>(std::move(sources));
    auto folder = [s] { return s->currentFolder ? s->currentFolder() : std::string(); };
    registry.SetMenuList("ID_SELECT_CONFIG", [s] { return Remember("ID_SELECT_CONFIG", ConfigurationItems(*s, "selectConfiguration:")); });
    registry.SetMenuList("ID_FILE_NEW_CONFIG",
                         [s] { return Remember("ID_FILE_NEW_CONFIG", ConfigurationItems(*s, "newDocumentWithConfiguration:")); });
    registry.SetMenuList("ID_FILE_MRU_FILE1", [s, folder] {
        // This list and the recently closed one send the same action, so their tag bases keep them
        // apart when OVMenuListItemOfAction looks for a choice.
        return Remember("ID_FILE_MRU_FILE1",
                        OVRecentFileItems(Take(s->recentDocuments), "openRecentURL:", folder(), OVRecentFilesTagBase));
    });
    registry.SetMenuList("ID_FILE_MRU_FOLDER1", [s] {
        std::vector<COVMenuItem> items;
        std::set<std::string> seen;
        // A folder is taken at its first appearance, so the order of the files is kept and repeats
        // take no tag: "/a/x", "/b/y", "/a/z" give "/a" with tag 0 and "/b" with tag 1.
        for (const std::string& path : Take(s->recentDocuments))
            if (std::string parent = ParentOf(path); !parent.empty() && seen.insert(parent).second)
                items.push_back(NamedItem(OVDisplayPath(parent), "openRecentFolder:", int64_t(items.size()), parent));
        return Remember("ID_FILE_MRU_FOLDER1", std::move(items));
    });
    registry.SetMenuList("ID_RECENT_CLOSED_FILE1", [s, folder] {
        return Remember("ID_RECENT_CLOSED_FILE1",
                        OVRecentFileItems(Take(s->recentlyClosed), "openRecentURL:", folder(), OVRecentlyClosedTagBase));
    });
    registry.SetMenuList("ID_MRU_FONT1", [s] {
        std::vector<COVMenuItem> items;
        for (const std::string& font : Take(s->recentFonts))
            items.push_back(NamedItem(font, "selectRecentFont:", int64_t(items.size()), font));
        return Remember("ID_MRU_FONT1", std::move(items));
    });
    registry.SetMenuList("ID_FILE_MRU_INSERT1", [s, folder] {
        return Remember("ID_FILE_MRU_INSERT1", OVRecentFileItems(Take(s->recentInserts), "insertRecentFile:", folder()));
    });
    registry.SetMenuList("ID_FAVORITE_FILE1", [s] {
        std::vector<COVMenuItem> items;
        for (const COVFavoriteEntry& favourite : Take(s->favourites)) {
            COVMenuItem item = NamedItem(favourite.title, "openFavorite:", int64_t(items.size()), favourite.path);
            item.toolTip = OVDisplayPath(favourite.path);
            items.push_back(std::move(item));
        }
        return Remember("ID_FAVORITE_FILE1", std::move(items));
    });
    registry.SetMenuList("ID_PASTE_RECENT", [s] {
        std::vector<COVMenuItem> items;
        const std::vector<std::u16string> texts = Take(s->clipboardHistory);
        // The object stays empty and the title may be shortened, so the tag, the position in the
        // history, is what identifies the text.
        for (size_t i = 0; i < texts.size(); ++i)
            items.push_back(NamedItem(OVClipboardTitle(texts[i]), "pasteRecent:", int64_t(i), {}));
        return Remember("ID_PASTE_RECENT", std::move(items));
    });
    registry.SetMenuList("ID_UNDO_RECENT", [s] { return Remember("ID_UNDO_RECENT", UndoItems(*s, false)); });
    registry.SetMenuList("ID_REDO_RECENT", [s] { return Remember("ID_REDO_RECENT", UndoItems(*s, true)); });
}

namespace {

// The first item of items (a "More" submenu's included) that match takes.
template <typename CMatch>
std::optional<COVMenuItem> MadeItem(const std::vector<COVMenuItem>& items, const CMatch& match)
{
    // Looks one level down, which is as deep as OVRecentFileItems nests. An item with a submenu is
    // not matched itself, and items without an action, such as separators, are passed over. The
    // result is a copy, so it outlasts a later refill of the list.
    for (const COVMenuItem& item : items) {
        if (item.submenu) {
            for (const COVMenuItem& inner : item.submenu->items)
                if (!inner.action.empty() && match(inner))
                    return inner;
        } else if (!item.action.empty() && match(item)) {
            return item;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<COVMenuItem> OVMenuListItemAt(std::string_view id, int64_t tag)
{
    auto it = Made().find(id);
    if (it == Made().end())
        return std::nullopt;
    return MadeItem(it->second, [tag](const COVMenuItem& item) { return item.tag == tag; });
}

void OVRememberMenuListItems(std::string_view id, std::vector<COVMenuItem> items)
{
    Remember(id, std::move(items));
}

std::optional<COVMenuItem> OVMenuListItemOfAction(std::string_view action, int64_t tag)
{
    // Lists are searched in the order of their IDs, so if two hold the same action and tag, the
    // one whose ID sorts first wins.
    for (const auto& [id, items] : Made())
        if (std::optional<COVMenuItem> found = MadeItem(
                items, [&](const COVMenuItem& item) { return item.tag == tag && item.action == action; }))
            return found;
    return std::nullopt;
}
