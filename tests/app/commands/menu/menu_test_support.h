#pragma once
// Small menus and templates for the main menu tests: items, submenus and template entries in
// one line each, the shape of a menu as text, and the English template read from the source
// tree into a private dialogs file.

#include "app/commands/command_registry.h"
#include "app/dialogs/model/dialog_template.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ov::menutest {

namespace fs = std::filesystem;

inline COVMenuItem Item(const char* title, const char* identifier, const char* action = "act:", int64_t tag = 0,
                        const char* key = "")
{
    COVMenuItem item;
    item.title = title;
    item.identifier = identifier;
    item.action = action;
    item.tag = tag;
    item.keyEquivalent = key;
    return item;
}

inline COVMenuItem Sub(const char* title, const char* identifier, std::vector<COVMenuItem> items)
{
    COVMenuItem item;
    item.title = title;
    item.identifier = identifier;
    item.submenu = std::make_shared<COVMenu>();
    item.submenu->title = title;
    item.submenu->items = std::move(items);
    return item;
}

inline COVMenuItem Sep()
{
    return COVMenuItem::Separator();
}

/// A shell menu: the empty application item, then the top-level menus.
inline COVMenu Shell(std::vector<COVMenuItem> tops)
{
    COVMenu menu;
    menu.items.push_back(Item("Orvane", "Orvane", ""));
    for (COVMenuItem& top : tops)
        menu.items.push_back(std::move(top));
    return menu;
}

inline COVMenuEntry T(const char* title, const char* id)
{
    COVMenuEntry entry;
    entry.kind = COVMenuEntry::Kind::Item;
    entry.title = title;
    entry.id = id;
    return entry;
}

inline COVMenuEntry TS(const char* title, std::vector<COVMenuEntry> children)
{
    COVMenuEntry entry;
    entry.kind = COVMenuEntry::Kind::Submenu;
    entry.title = title;
    entry.children = std::move(children);
    return entry;
}

inline COVMenuEntry TSep()
{
    return {};
}

/// The menu as text: items by title (with "(key)" when they have one), "-" for separators,
/// a submenu as "Title{...}".
inline std::string Shape(const COVMenu& menu)
{
    std::string out;
    for (const COVMenuItem& item : menu.items) {
        if (!out.empty())
            out += ' ';
        if (item.separator)
            out += '-';
        else if (item.submenu)
            out += item.title + "{" + Shape(*item.submenu) + "}";
        else
            out += item.title + (item.keyEquivalent.empty() ? "" : "(" + item.keyEquivalent + ")");
    }
    return out;
}

/// A private folder removed at the end.
class CTempFolder {
public:
    CTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "ov-menu-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~CTempFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Writes a dialogs file of one language whose "$menus" are menusJson, and reads dialogs from it.
inline void UseMenus(const fs::path& file, const std::string& menusJson)
{
    std::ofstream(file, std::ios::binary) << "{\"en-US\": {\"$menus\": " << menusJson << "}}";
    OVDialogTemplate::SetDialogsPath(file.string());
}

/// The English named menus of the source tree.
inline std::string SourceMenus()
{
    return ReadFile(fs::path(OV_SOURCE_DIR) / "resources/dialogs/en-US/_menus.json");
}

}  // namespace ov::menutest
