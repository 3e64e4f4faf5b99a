// The menu models both the menu bar and the pop-up menus build: titles shown as they are keep
// their underscores, and an item's action, tag and key.

#include "app/commands/gtk/menu_model.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace ov::gtk;

TEST(MenuModel, TitlesShownAsTheyAreDoubleTheirUnderscores)
{
    struct CCase {
        const char* what;
        std::string identifier;
        std::string action;
        COVCommandObject object;
        const char* title;
        const char* shown;
    };
    const std::string list = std::string(OVListPrefix) + "ID_FILE_MRU_FILE1";
    const CCase cases[] = {
        {"a list's item", list, "openRecentURL:", {}, "my_notes.txt", "my__notes.txt"},
        {"a list's item, underscores side by side", list, "openRecentURL:", {}, "a__b_", "a____b__"},
        {"an item carrying a name", "ID_FILE_NEW_CONFIG1", "newDocumentWithConfiguration:", std::string("x_y"), "x_y", "x__y"},
        {"a configuration to select is localized", "ID_SELECT_CONFIG1", "selectConfiguration:", std::string("x_y"), "_Text",
         "_Text"},
        {"a command's title keeps its access key", "ID_EDIT_COPY", "copy:", {}, "_Copy", "_Copy"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        COVMenuItem item;
        item.identifier = c.identifier;
        item.action = c.action;
        item.object = c.object;
        item.title = c.title;
        EXPECT_EQ(OVMenuTitleOf(item), c.shown);
    }
}

TEST(MenuModel, AnEntryActivatesItsActionWithItsTagAndShowsItsKey)
{
    OV_REQUIRE_DISPLAY();
    GtkApplication* app = gtk_application_new("org.orvane.Test.MenuModel", G_APPLICATION_NON_UNIQUE);
    COVMenu menu;
    COVMenuItem open;
    open.title = "my_notes.txt";
    open.identifier = std::string(OVListPrefix) + "ID_FILE_MRU_FILE1";
    open.action = "openRecentURL:";
    open.tag = 7;
    open.keyEquivalent = "^o";
    COVMenuItem off = open;
    off.enabled = false;
    menu.items = {open, COVMenuItem::Separator(), off};
    GMenu* model = OVNewMenuModel(app, menu, {});
    ASSERT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(model)), 2) << "two sections";
    auto attribute = [&](int section, const char* name) {
        GMenuModel* items = g_menu_model_get_item_link(G_MENU_MODEL(model), section, G_MENU_LINK_SECTION);
        gchar* text = nullptr;
        g_menu_model_get_item_attribute(items, 0, name, "s", &text);
        std::string value = text ? text : "";
        g_free(text);
        g_object_unref(items);
        return value;
    };
    EXPECT_EQ(attribute(0, G_MENU_ATTRIBUTE_LABEL), "my__notes.txt");
    EXPECT_EQ(attribute(0, G_MENU_ATTRIBUTE_ACTION), "app.openRecentURL");
    EXPECT_FALSE(attribute(0, "accel").empty());
    EXPECT_EQ(attribute(1, G_MENU_ATTRIBUTE_ACTION), "app.menuListPlaceholder") << "a disabled item";
    GMenuModel* first = g_menu_model_get_item_link(G_MENU_MODEL(model), 0, G_MENU_LINK_SECTION);
    GVariant* target = g_menu_model_get_item_attribute_value(first, 0, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_INT64);
    ASSERT_NE(target, nullptr) << "an action the application does not know yet takes the tag";
    EXPECT_EQ(g_variant_get_int64(target), 7);
    g_variant_unref(target);
    g_object_unref(first);
    g_object_unref(model);
    g_object_unref(app);
}

TEST(MenuModel, AnEntryShowsAKeyOfAnotherLayout)
{
    // A key map may give a command a key that only another layout has (Control+Ö on a German
    // keyboard, Alt+Ж on a Russian one): its menu entry shows it like any other key. A key of
    // a character that shows nothing (a soft hyphen, a no-break space) shows none, since the
    // toolkit would label it otherwise than its key text.
    OV_REQUIRE_DISPLAY();
    GtkApplication* app = gtk_application_new("org.orvane.Test.MenuModelLayouts", G_APPLICATION_NON_UNIQUE);
    const std::pair<const char16_t*, const char*> cases[] = {{u"@\u00f6", "<Control>odiaeresis"},
                                                             {u"$~\u0436", "<Shift><Alt>Cyrillic_zhe"},
                                                             {u"@\u00ad", nullptr},
                                                             {u"~\u00a0", nullptr}};
    for (const auto& [key, accelerator] : cases) {
        COVMenuItem item;
        item.title = "_Copy";
        item.action = "copy:";
        GMenuItem* entry = OVNewMenuEntry(app, item, key);
        gchar* text = nullptr;
        EXPECT_EQ(g_menu_item_get_attribute(entry, "accel", "s", &text), accelerator != nullptr) << U16ToUtf8(key);
        EXPECT_STREQ(text, accelerator);
        g_free(text);
        g_object_unref(entry);
    }
    g_object_unref(app);
}

}  // namespace
