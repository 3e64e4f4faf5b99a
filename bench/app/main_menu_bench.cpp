// The main menu: OVWindowsMainMenu on the English template over the base menu plus the menu
// model of the result (a GMenu per submenu, sections for separators), beside
// gtk_builder_new_from_string of the same menu written as GtkBuilder menu XML; one fit of the
// bar (its titles measured with Pango); a recent list of 64 files made and put in a section.
// Aims: the build at most 1.5 x GtkBuilder; a fit and a recent list at most 1 ms each. Items
// counted in both builds prove the same work. Runs under Xvfb when there is no display.

#include "app/commands/base_menu.h"
#include "app/commands/command_table.h"
#include "app/commands/menu/menu_bar_fit.h"
#include "app/commands/menu/menu_lists.h"
#include "app/commands/menu/windows_main_menu.h"
#include "bench/support/bench_display.h"

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Built on first use and shared from then on, so the benchmarks read the menu resource once. The
// menus file holds only the menus, so it is wrapped as the "$menus" entry of "en-US" in a
// temporary dialogs file that OVDialogTemplate can be pointed at.
const COVMainMenuTemplate& Template()
{
    static const COVMainMenuTemplate menuTemplate = [] {
        std::ifstream in(std::string(OV_SOURCE_DIR) + "/resources/dialogs/en-US/_menus.json", std::ios::binary);
        std::ostringstream menus;
        menus << in.rdbuf();
        // A writable array, because g_mkdtemp replaces the X characters in place. If it fails, the
        // template is returned as constructed, without entries.
        char folder[] = "/tmp/ov-menu-bench-XXXXXX";
        COVMainMenuTemplate t;
        if (!g_mkdtemp(folder))
            return t;
        const std::string file = std::string(folder) + "/dialogs.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before MenuNamed looks for it.
        std::ofstream(file, std::ios::binary) << "{\"en-US\": {\"$menus\": " << menus.str() << "}}";
        OVDialogTemplate::SetDialogsPath(file);
        if (auto entries = OVDialogTemplate::MenuNamed("IDR_MAINFRAME", &t.cutCommands))
            t.entries = std::move(*entries);
        // The path override is dropped before the folder goes, so it doesn't outlast the file it
        // names.
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        std::filesystem::remove_all(folder);
        return t;
    }();
    return menuTemplate;
}

CCommandRegistry& Registry()
{
    static CCommandRegistry registry = [] {
        CCommandRegistry r;
        OVRegisterEditorCommands(r);
        OVBindMenuLists(r, {});
        return r;
    }();
    return registry;
}

// The menu model of a menu, as the menu bar builds it; items counts the items made.
GMenu* Model(const COVMenu& menu, size_t& items)
{
    // The caller owns the returned reference. The counter is only added to, here and in the
    // recursion, so callers zero it before the outermost call.
    GMenu* model = g_menu_new();
    GMenu* section = g_menu_new();
    // Closes the current section and starts another. Empty sections are dropped, so the items A,
    // separator, separator, B give two sections, not three. Appending takes its own reference,
    // hence the unref of the local one.
    auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(model, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
    };
    for (const COVMenuItem& item : menu.items) {
        if (item.separator) {
            flush();
            continue;
        }
        if (item.hidden)
            continue;
        ++items;
        // A submenu counts as one item itself, and the recursion adds its contents to the same
        // counter.
        if (item.submenu) {
            GMenu* submenu = Model(*item.submenu, items);
            g_menu_append_submenu(section, item.title.c_str(), G_MENU_MODEL(submenu));
            g_object_unref(submenu);
            continue;
        }
        GMenuItem* entry = g_menu_item_new(item.title.c_str(), nullptr);
        // The action name ends before the first colon: "openRecentURL:" becomes
        // "app.openRecentURL". Without a colon, find gives npos and substr keeps the whole name.
        // The entry takes over the floating variant, so it needs no unref.
        g_menu_item_set_action_and_target_value(entry, ("app." + item.action.substr(0, item.action.find(':'))).c_str(),
                                                g_variant_new_int64(item.tag));
        g_menu_append_item(section, entry);
        g_object_unref(entry);
    }
    // Items after the last separator are still pending here. The flush leaves a fresh empty
    // section behind, which the next line releases.
    flush();
    g_object_unref(section);
    return model;
}

// Titles go into XML text, where a raw ampersand or angle bracket would make the parse fail.
std::string Escaped(const std::string& text)
{
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string out = escaped;
    g_free(escaped);
    return out;
}

// Follows the same skipping and action-name rules as Model, but writes a section even when nothing
// falls between two separators. Target type "x" is the 64-bit integer that Model stores.
void Xml(const COVMenu& menu, std::string& out)
{
    out += "<section>";
    for (const COVMenuItem& item : menu.items) {
        if (item.separator) {
            out += "</section><section>";
            continue;
        }
        if (item.hidden)
            continue;
        if (item.submenu) {
            out += "<submenu><attribute name=\"label\">" + Escaped(item.title) + "</attribute>";
            Xml(*item.submenu, out);
            out += "</submenu>";
            continue;
        }
        out += "<item><attribute name=\"label\">" + Escaped(item.title) + "</attribute><attribute name=\"action\">app." +
               item.action.substr(0, item.action.find(':')) + "</attribute><attribute name=\"target\" type=\"x\">" +
               std::to_string(item.tag) + "</attribute></item>";
    }
    out += "</section>";
}

// Section links are looked through without being counted, while a submenu counts as one plus its
// contents: a section of two plain items and a submenu of three gives 6. Each link comes back as a
// new reference and has to be released.
size_t CountItems(GMenuModel* model)
{
    size_t items = 0;
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            items += CountItems(section);
            g_object_unref(section);
            continue;
        }
        ++items;
        if (GMenuModel* sub = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
            items += CountItems(sub);
            g_object_unref(sub);
        }
    }
    return items;
}

void BM_WindowsMainMenuAndModel(benchmark::State& state)
{
    const COVMainMenuTemplate& t = Template();
    size_t items = 0;
    for (auto _ : state) {
        COVMenu menu = OVWindowsMainMenu(OVBaseMenu(), t, Registry(), nullptr, nullptr);
        // Reset on each pass, so the counter reports one build and not the sum over all
        // iterations.
        items = 0;
        GMenu* bar = Model(menu, items);
        benchmark::DoNotOptimize(bar);
        g_object_unref(bar);
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_WindowsMainMenuAndModel)->Unit(benchmark::kMillisecond);

void BM_GtkBuilderOfTheSameMenu(benchmark::State& state)
{
    // The menu and its XML are prepared before the loop, so the timing covers the parse and the
    // count.
    const COVMenu menu = OVWindowsMainMenu(OVBaseMenu(), Template(), Registry(), nullptr, nullptr);
    std::string xml = "<interface><menu id=\"bar\">";
    for (const COVMenuItem& top : menu.items)
        if (top.submenu) {
            xml += "<submenu><attribute name=\"label\">" + Escaped(top.title) + "</attribute>";
            Xml(*top.submenu, xml);
            xml += "</submenu>";
        }
    xml += "</menu></interface>";
    size_t items = 0;
    for (auto _ : state) {
        GtkBuilder* builder = gtk_builder_new_from_string(xml.c_str(), gssize(xml.size()));
        // The builder keeps ownership of the returned object, so the count has to come before the
        // unref.
        items = CountItems(G_MENU_MODEL(gtk_builder_get_object(builder, "bar")));
        g_object_unref(builder);
    }
    state.counters["items"] = double(items);  // the empty sections of GtkBuilder's count too
}
BENCHMARK(BM_GtkBuilderOfTheSameMenu)->Unit(benchmark::kMillisecond);

void BM_OneFit(benchmark::State& state)
{
    COVMenu menu = OVWindowsMainMenu(OVBaseMenu(), Template(), Registry(), nullptr, nullptr);
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* layout = pango_layout_new(context);
    COVMenuBarMetrics metrics;
    metrics.titlePadding = 16;
    // The length is passed along because a string_view need not end in a null character. The
    // lambda holds the bare layout pointer, so the layout is released only after the loop.
    metrics.textWidth = [layout](std::string_view text) {
        pango_layout_set_text(layout, text.data(), int(text.size()));
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        return double(width);
    };
    bool folded = false;
    for (auto _ : state) {
        const double end = OVMenuBarEnd("", OVMenuBarTitles(menu), 0, 0, metrics);
        // The menu is refolded only when the decision differs from the previous pass; otherwise a
        // pass costs just the measuring and the comparison with 500.
        const bool fold = OVMenuBarMustFold(end, 500);
        if (fold != folded)
            OVFoldMainMenu(menu, fold);
        folded = fold;
        benchmark::DoNotOptimize(end);
    }
    g_object_unref(layout);
    g_object_unref(context);
}
BENCHMARK(BM_OneFit)->Unit(benchmark::kMicrosecond);

void BM_RecentListOf64(benchmark::State& state)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i)
        paths.push_back("/home/user/projects/data/file-" + std::to_string(i) + ".csv");
    size_t items = 0;
    for (auto _ : state) {
        COVMenu list;
        list.items = OVRecentFileItems(paths, "openRecentURL:", "/home/user/projects/data");
        items = 0;
        GMenu* section = Model(list, items);
        g_object_unref(section);
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_RecentListOf64)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Comes before gtk_init, which ends the program when it can't open a display. A status of zero
    // or more becomes the exit code; a negative one means the benchmarks run in this process.
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "main_menu_bench"); status >= 0)
        return status;
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
