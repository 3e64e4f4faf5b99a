// The base main menu (see base_menu.h).

#include "app/commands/base_menu.h"

#include "app/commands/key_equivalents.h"
#include "app/documents/encodings.h"
#include "app/settings/config/config_files.h"
#include "app/settings/config/config_names.h"
#include "app/shell/strings.h"
#include "core/runtime/host/csv_modes.h"

#include <algorithm>

#include <vector>

namespace {

struct CBuilder {
    COVMenu root;
    // The menus now open, innermost last; root is not among them, so an empty stack means top
    // level. The pointers stay good while the item vectors grow, because each submenu is held by
    // its own shared_ptr and does not move with its item.
    std::vector<COVMenu*> stack;

    // Needs an open menu: Item and Separator may be used only between Open and its Close.
    COVMenu& Current() { return *stack.back(); }
    void Open(const char* title)
    {
        COVMenuItem holder;
        holder.title = title;
        holder.submenu = std::make_shared<COVMenu>();
        holder.submenu->title = title;
        // A top-level menu is named by its English title; a submenu by what the map of
        // application texts records for it, if anything.
        holder.identifier = stack.empty() ? title : OVCommandOfTitle(title).value_or("");
        COVMenu& into = stack.empty() ? root : Current();
        into.items.push_back(std::move(holder));
        // Taken from the stored item, not from holder, whose submenu pointer was moved away by the
        // push_back.
        stack.push_back(into.items.back().submenu.get());
    }
    void Close() { stack.pop_back(); }
    void Item(const char* title, const char* action, int64_t tag, const char* key, const char* mask)
    {
        COVMenuItem item;
        item.title = title;
        // An "ID_" title is itself the identifier, and the shown title falls back to that ID when
        // the string table has none. Any other title is looked up the opposite way, from title to
        // ID, and the identifier stays empty when nothing matches.
        if (item.title.starts_with("ID_")) {
            // The command's own title from the string table, in words.
            item.identifier = item.title;
            item.title = OVCommandTitle(item.identifier).value_or(item.identifier);
        } else if (std::optional<std::string> id = OVCommandOfTitle(item.title)) {
            item.identifier = std::move(*id);
        }
        item.action = action;
        item.tag = tag;
        item.keyEquivalent = OVKeyOfMenuKey(key, mask);
        Current().items.push_back(std::move(item));
    }
    void Separator() { Current().items.push_back(COVMenuItem::Separator()); }
};

COVMenuItem* FindTitled(COVMenu& menu, std::string_view title)
{
    for (COVMenuItem& item : menu.items)
        if (item.title == title)
            return &item;
    return nullptr;
}

COVMenu Build()
{
    CBuilder b;
// Each row of base_menu.inc becomes one builder call, run in the order of the rows. The opening
// and closing rows must therefore pair up, or later items land in the wrong menu.
#define OV_MENU(title) b.Open(title);
#define OV_END_MENU b.Close();
#define OV_SUBMENU(title) b.Open(title);
#define OV_END_SUBMENU b.Close();
#define OV_ITEM(title, action, tag, key, mask) b.Item(title, action, tag, key, mask);
#define OV_SEPARATOR b.Separator();
#include "app/commands/base_menu.inc"
#undef OV_SEPARATOR
#undef OV_ITEM
#undef OV_END_SUBMENU
#undef OV_SUBMENU
#undef OV_END_MENU
#undef OV_MENU
    COVMenu& root = b.root;
    // The shell menu's first item stands for the application menu, which this desktop has
    // not: an empty item the template build keeps first and the menu bar never shows.
    COVMenuItem application;
    application.title = "Orvane";
    application.identifier = "Orvane";
    // Done before the lookups below: inserting at the front shifts the top-level items, which
    // would leave pointers from FindTitled referring to the wrong item or to freed memory.
    root.items.insert(root.items.begin(), std::move(application));
    // The application menu's items in their menus.
    if (COVMenuItem* file = FindTitled(root, "File")) {
        COVMenu& menu = *file->submenu;
        if (COVMenuItem* items = FindTitled(menu, "New")) {
            // The whole template submenu of the configurations for a new document.
            items->identifier = "MENU:ID_FILE_NEW_CONFIG";
            items->submenu->items = OVNewMenuItems(OVConfigurationNames(), OVDefaultConfiguration());
        }
        if (COVMenuItem* reload = FindTitled(menu, "Reload"))
            for (const COVEncodingItem& encoding : OVEncodingMenu()) {
                // A code page of 0 marks a divider in the encoding list, not an encoding.
                if (encoding.codePage == 0) {
                    reload->submenu->items.push_back(COVMenuItem::Separator());
                    continue;
                }
                COVMenuItem item;
                item.title = encoding.title;
                item.action = "reopenWithEncoding:";
                item.tag = int64_t(encoding.codePage);
                reload->submenu->items.push_back(std::move(item));
            }
        // Appended only after New and Reload are filled, because push_back may move the items that
        // those pointers refer to.
        menu.items.push_back(COVMenuItem::Separator());
        COVMenuItem quit;
        quit.title = "Quit Orvane";
        quit.action = "terminate:";
        quit.keyEquivalent = OVKeyOfMenuKey("q", "Cmd");
        menu.items.push_back(std::move(quit));
    }
    if (COVMenuItem* edit = FindTitled(root, "Edit")) {
        edit->submenu->items.push_back(COVMenuItem::Separator());
        COVMenuItem settings;
        settings.title = "Settings\u2026";
        settings.action = "showSettings:";
        settings.identifier = OVCommandOfTitle(settings.title).value_or("");
        settings.keyEquivalent = OVKeyOfMenuKey(",", "Cmd");
        edit->submenu->items.push_back(std::move(settings));
    }
    if (COVMenuItem* help = FindTitled(root, "Help")) {
        help->submenu->items.push_back(COVMenuItem::Separator());
        COVMenuItem about;
        about.title = "About Orvane";
        about.action = "showAbout:";
        about.identifier = OVCommandOfTitle(about.title).value_or("");
        help->submenu->items.push_back(std::move(about));
    }
    if (COVMenuItem* tools = FindTitled(root, "Tools"))
        if (COVMenuItem* select = FindTitled(*tools->submenu, "Select Configuration")) {
            select->identifier = "MENU:ID_SELECT_CONFIG";
            select->submenu->items = OVSelectConfigurationItems(OVConfigurationNames());
        }
    if (COVMenuItem* csv = FindTitled(root, "CSV"))
        OVRefreshCsvModeItems(*csv->submenu);
    // "Use Selection for Find" is hidden and keeps its key.
    std::function<void(COVMenu&)> hide = [&](COVMenu& menu) {
        for (COVMenuItem& item : menu.items) {
            if (item.action == "useSelectionForFind:")
                item.hidden = true;
            if (item.submenu)
                hide(*item.submenu);
        }
    };
    hide(root);
    return root;
}

}  // namespace

const COVMenu& OVBaseMenu()
{
    // Built at the first call, so configurations and modes that change later do not alter it by
    // themselves. Copying the returned menu copies the items but shares their submenus through
    // shared_ptr: a change inside a submenu of the copy shows here as well.
    static const COVMenu menu = Build();
    return menu;
}

std::vector<COVMenuItem> OVCsvModeItems()
{
    std::vector<COVMenuItem> items;
    for (size_t i = 0; i < g_SVArray.size(); ++i) {
        COVMenuItem item;
        // The name up to its terminator, never past the field.
        const std::u16string_view field(g_SVArray[i].m_szName, CSV::MaxText + 1);
        // Without a terminator find answers npos, and min then takes the whole field.
        item.title = U16ToUtf8(field.substr(0, std::min(field.find(u'\0'), field.size())));
        item.action = "setCsvMode:";
        // Counting from 1 keeps tag 0 free for "Normal Mode", which OVRefreshCsvModeItems must not
        // remove.
        item.tag = int64_t(i + 1);
        items.push_back(std::move(item));
    }
    return items;
}

void OVRefreshCsvModeItems(COVMenu& menu)
{
    // Going backwards keeps the indexes still to be visited valid after each erase. With Normal,
    // A, B and a separator, B at 2 goes first, then A at 1, which leaves Normal and the separator;
    // the new modes then go in at 1, between them.
    for (size_t i = menu.items.size(); i-- > 0;)
        if (menu.items[i].action == "setCsvMode:" && menu.items[i].tag != 0)
            menu.items.erase(menu.items.begin() + std::ptrdiff_t(i));
    std::vector<COVMenuItem> modes = OVCsvModeItems();
    // An empty menu has no position 1, so the modes then start at 0.
    const size_t at = std::min<size_t>(1, menu.items.size());
    menu.items.insert(menu.items.begin() + std::ptrdiff_t(at), modes.begin(), modes.end());
}

std::vector<COVMenuItem> OVNewMenuItems(const std::vector<std::u16string>& names, std::u16string_view defaultName)
{
    std::vector<COVMenuItem> items;
    for (size_t i = 0; i < names.size(); ++i) {
        COVMenuItem item;
        item.title = U16ToUtf8(names[i]);
        item.action = "newDocumentWithConfiguration:";
        item.tag = int64_t(i);
        item.object = item.title;
        items.push_back(std::move(item));
    }
    auto chosen = std::find_if(names.begin(), names.end(), [&](const std::u16string& n) { return n == defaultName; });
    // items and names have the same length and order, so the distance in names is also the index
    // in items. For the names X and Y with default Y it is 1; for an unknown default it is 0, the
    // first item.
    COVMenuItem* main = items.empty() ? nullptr : &items[chosen == names.end() ? 0 : size_t(chosen - names.begin())];
    if (!main) {
        items.emplace_back();
        main = &items.back();
        main->title = "New";
    }
    main->identifier = "ID_FILE_NEW";  // the default configuration's item takes New's key
    main->action = "newDocument:";
    // Only identifier, action, tag and key change: the default item keeps the configuration's name
    // as title and object, but loses its index. The other items keep theirs, so a default at index
    // 2 leaves the tags 0, 1, 0, 3.
    main->tag = 0;
    main->keyEquivalent = OVKeyOfMenuKey("n", "Cmd");
    return items;
}

std::vector<COVMenuItem> OVSelectConfigurationItems(const std::vector<std::u16string>& names)
{
    std::vector<COVMenuItem> items;
    for (size_t i = 0; i < names.size(); ++i) {
        COVMenuItem item;
        item.title = U16ToUtf8(names[i]);
        item.action = "selectConfiguration:";
        // The tag is a position in names as passed in, so it is only meaningful against a list in
        // that same order; the object carries the name itself.
        item.tag = int64_t(i);
        item.object = item.title;
        items.push_back(std::move(item));
    }
    items.push_back(COVMenuItem::Separator());
    COVMenuItem define;
    define.title = "Define Configurations\u2026";
    define.action = "defineConfigurations:";
    define.identifier = OVCommandOfTitle(define.title).value_or("");
    items.push_back(std::move(define));
    return items;
}
