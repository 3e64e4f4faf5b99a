// The base main menu (see base_menu.h).

#include "app/commands/base_menu.h"

#include "app/commands/key_equivalents.h"

#include <vector>

namespace {

struct CBuilder {
    COVMenu root;
    std::vector<COVMenu*> stack;

    COVMenu& Current() { return *stack.back(); }
    void Open(const char* title)
    {
        COVMenuItem holder;
        holder.title = title;
        holder.submenu = std::make_shared<COVMenu>();
        holder.submenu->title = title;
        COVMenu& into = stack.empty() ? root : Current();
        into.items.push_back(std::move(holder));
        stack.push_back(into.items.back().submenu.get());
    }
    void Close() { stack.pop_back(); }
    void Item(const char* title, const char* action, int64_t tag, const char* key, const char* mask)
    {
        COVMenuItem item;
        item.title = title;
        item.action = action;
        item.tag = tag;
        item.keyEquivalent = OVAcceleratorOf(key, mask);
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
    // The application menu's items in their menus.
    if (COVMenuItem* file = FindTitled(root, "File")) {
        COVMenu& menu = *file->submenu;
        if (COVMenuItem* items = FindTitled(menu, "New")) {
            COVMenuItem text;
            text.title = "Text";
            text.action = "newDocument:";
            text.keyEquivalent = OVAcceleratorOf("n", "Cmd");
            items->submenu->items.push_back(std::move(text));
        }
        menu.items.push_back(COVMenuItem::Separator());
        COVMenuItem quit;
        quit.title = "Quit Orvane";
        quit.action = "terminate:";
        quit.keyEquivalent = OVAcceleratorOf("q", "Cmd");
        menu.items.push_back(std::move(quit));
    }
    if (COVMenuItem* edit = FindTitled(root, "Edit")) {
        edit->submenu->items.push_back(COVMenuItem::Separator());
        COVMenuItem settings;
        settings.title = "Settings\u2026";
        settings.action = "showSettings:";
        settings.keyEquivalent = OVAcceleratorOf(",", "Cmd");
        edit->submenu->items.push_back(std::move(settings));
    }
    if (COVMenuItem* help = FindTitled(root, "Help")) {
        help->submenu->items.push_back(COVMenuItem::Separator());
        COVMenuItem about;
        about.title = "About Orvane";
        about.action = "showAbout:";
        help->submenu->items.push_back(std::move(about));
    }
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
    static const COVMenu menu = Build();
    return menu;
}
