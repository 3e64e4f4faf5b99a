/*
 * Builds both sides of a menu comparison: literal menu entries going in, and a finished menu
 * flattened to one string coming out. The fixture installs callbacks that answer from its own
 * containers, so a test sets up a case by editing those containers and then running menu code. The
 * callbacks read the containers when called, so edits made after construction take effect without
 * installing anything again. Commands performed through the callbacks are recorded for the test to
 * check.
 */
#pragma once
// Shared by the custom menu tests: sources of named menus, available commands, titles and
// stored lists the test sets, and entries, template nodes and menu shapes in one line each.

#include "app/commands/menus/custom_menus.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ov::menustest {

inline uint16_t Cut() { return OVCommandNumberOfID("ID_EDIT_CUT"); }
inline uint16_t Copy() { return OVCommandNumberOfID("ID_EDIT_COPY"); }
inline uint16_t Paste() { return OVCommandNumberOfID("ID_EDIT_PASTE"); }

inline ov::CMenuEntry Cmd(uint16_t command, uint8_t level = 0, uint8_t kind = ov::MenuCommand)
{
    ov::CMenuEntry entry;
    entry.m_nCommand = command;
    entry.m_nLevel = level;
    entry.m_nKind = kind;
    return entry;
}
inline ov::CMenuEntry Sep(uint8_t level = 0)
{
    return Cmd(0, level, ov::MenuSeparator);
}
inline ov::CMenuEntry Popup(std::u16string name, uint8_t level = 0, uint16_t command = 0)
{
    ov::CMenuEntry entry = Cmd(command, level, ov::MenuPopup);
    entry.m_sName = std::move(name);
    return entry;
}
// Takes the command before the level, while Popup takes the level before the command; swapped
// small integers still compile.
inline ov::CMenuEntry Named(std::u16string name, uint8_t kind, uint16_t command = 0, uint8_t level = 0)
{
    ov::CMenuEntry entry = Cmd(command, level, kind);
    entry.m_sName = std::move(name);
    return entry;
}

inline COVMenuEntry Item(const char* title, const char* id)
{
    return {COVMenuEntry::Kind::Item, title, id, {}};
}
inline COVMenuEntry Sub(const char* title, std::vector<COVMenuEntry> children)
{
    return {COVMenuEntry::Kind::Submenu, title, {}, std::move(children)};
}
// Relies on a default COVMenuEntry being a separator.
inline COVMenuEntry Sepn()
{
    return {};
}

/// A menu as text: titles apart by spaces, "|" a separator, "Title[...]" a submenu.
inline std::string Shape(const COVMenu& menu)
{
    std::string text;
    for (const COVMenuItem& item : menu.items) {
        // Tests the text so far, not the position: a first item with an empty title leaves no
        // space before the second.
        if (!text.empty())
            text += ' ';
        text += item.separator ? "|" : item.title;
        // Cut, a separator and a submenu More holding Paste give "Cut | More[Paste]". An empty
        // submenu still shows as "More[]", since the pointer is tested and not the item count.
        if (item.submenu)
            text += "[" + Shape(*item.submenu) + "]";
    }
    return text;
}

class CMenusTest : public ::testing::Test {
protected:
    CMenusTest()
    {
        // The registry is shared and the destructor does not undo this, so an id that already has
        // an entry is left as it is.
        for (const char* id : {"ID_EDIT_CUT", "ID_EDIT_COPY", "ID_EDIT_PASTE"})
            if (!CCommandRegistry::Shared().Entry(id))
                CCommandRegistry::Shared().SetCommandAction(id, "menusTest:", 0);
        Reset();
        COVCustomMenuSources sources;
        sources.menuNamed = [this](std::string_view name) -> std::optional<std::vector<COVMenuEntry>> {
            const auto it = m_templates.find(std::string(name));
            // No value means an unknown name, which differs from a known menu with no entries.
            if (it == m_templates.end())
                return std::nullopt;
            return it->second;
        };
        sources.listEntryExists = [this](std::string_view command) { return m_exists.count(std::string(command)) != 0; };
        sources.isMenuList = [this](std::string_view id) { return m_lists.count(std::string(id)) != 0; };
        sources.hasAction = [this](std::string_view id) { return m_actions.count(std::string(id)) != 0; };
        sources.title = [this](std::string_view command) {
            const auto it = m_titles.find(std::string(command));
            // An untitled command gets a recognisable title, such as "T:ID_X" for ID_X.
            return it != m_titles.end() ? it->second : "T:" + std::string(command);
        };
        sources.storedMenu = [this](int kind, std::vector<ov::CMenuEntry>& entries) {
            const auto it = m_stored.find(kind);
            // Overwrites the caller's entries even when nothing is stored; the result tells a
            // stored empty menu from a missing one.
            entries = it != m_stored.end() ? it->second : std::vector<ov::CMenuEntry>();
            return it != m_stored.end();
        };
        sources.performCommand = [this](std::string_view command) {
            m_performed.emplace_back(command);
            return true;
        };
        OVSetCustomMenuSources(std::move(sources));
    }
    // The installed callbacks hold this fixture's pointer, so they must be replaced before it goes
    // away.
    ~CMenusTest() override { OVSetCustomMenuSources({}); }

    /// The sources as each case begins: the three edit commands available and titled, user
    /// menu 1 "Cut Copy | Paste", nothing stored.
    void Reset()
    {
        m_templates = {{"IDR_USER_MENU1", {Item("Cu&t", "ID_EDIT_CUT"), Item("&Copy", "ID_EDIT_COPY"), Sepn(), Item("&Paste", "ID_EDIT_PASTE")}},
                       {"IDR_USER_MENU_TEMPLATE", {Item("&Copy", "ID_EDIT_COPY")}}};
        m_actions = {"ID_EDIT_CUT", "ID_EDIT_COPY", "ID_EDIT_PASTE"};
        m_titles = {{"ID_EDIT_CUT", "Cut"}, {"ID_EDIT_COPY", "Copy"}, {"ID_EDIT_PASTE", "Paste"}};
        m_exists.clear();
        m_lists.clear();
        m_stored.clear();
        m_performed.clear();
    }

    std::map<std::string, std::vector<COVMenuEntry>> m_templates;
    std::set<std::string> m_actions, m_exists, m_lists;
    std::map<std::string, std::string> m_titles;
    std::map<int, std::vector<ov::CMenuEntry>> m_stored;
    std::vector<std::string> m_performed;
};

}  // namespace ov::menustest
