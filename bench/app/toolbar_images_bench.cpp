// Toolbar images under Xvfb: a cached `OVToolbarImage` against a cached
// gtk_icon_theme_lookup_icon of the same name; the first images of the Main and Sort bands
// (lookup and snapshot) against the lookups and snapshots of their names alone, each run in
// a fresh icon theme; `OVToolbarIconsOfFile` of 100 PNG files against
// gdk_pixbuf_new_from_file_at_size of them. Peers in the same run.

#include "app/commands/gtk/toolbar_images.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "bench/support/app_bench_main.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

void BM_ToolbarImageCached(benchmark::State& state)
{
    GdkDisplay* display = gdk_display_get_default();
    // The first request is made outside the loop, so the timed ones find the image already made.
    OVToolbarImage(display, 13, 24);
    for (auto _ : state)
        benchmark::DoNotOptimize(OVToolbarImage(display, 13, 24));
}
BENCHMARK(BM_ToolbarImageCached);

void BM_PeerThemeLookupCached(benchmark::State& state)
{
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // Warms the theme in the same way; the icon itself is not wanted, so its reference is dropped
    // at once.
    g_object_unref(gtk_icon_theme_lookup_icon(theme, "edit-undo-symbolic", nullptr, 24, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)));
    for (auto _ : state) {
        GtkIconPaintable* icon =
            gtk_icon_theme_lookup_icon(theme, "edit-undo-symbolic", nullptr, 24, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0));
        benchmark::DoNotOptimize(icon);
        // Each lookup returns a reference of the caller's own, so giving it back is part of the
        // measured cost.
        g_object_unref(icon);
    }
}
BENCHMARK(BM_PeerThemeLookupCached);

// Rows with a negative image number are left out. An image used by several rows is kept as often
// as it occurs, so both benchmarks built on this list make the same number of requests.
std::vector<int32_t> BandImages()
{
    std::vector<int32_t> images;
    for (OVToolbarBand band : {OVToolbarBandMain, OVToolbarBandSort})
        for (const OVToolbarCommandInfo& row : OVToolbarBandRows(band))
            if (row.image >= 0)
                images.push_back(row.image);
    return images;
}

// Builds the render node and drops it without rendering. The drawing size is 24 whatever size the
// icon was looked up at, which keeps this part alike for both callers. The icon's reference stays
// with the caller.
void Snapshot(GdkPaintable* icon)
{
    GtkSnapshot* snapshot = gtk_snapshot_new();
    const GdkRGBA tint{0, 0, 0, 1};
    OVDrawToolbarImageAccent(snapshot, icon, 24, tint, 1, true, false);
    // GTK returns null instead of a node when nothing was drawn.
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot))
        gsk_render_node_unref(node);
}

// Each run from a new display's icon theme would need a new display; a fresh size per run
// (never asked before) makes every lookup a first one instead.
void BM_FirstBandImages(benchmark::State& state)
{
    GdkDisplay* display = gdk_display_get_default();
    const std::vector<int32_t> images = BandImages();
    // Raised before use, so 30 iterations ask for sizes 101 to 130, while the peer asks for 301 to
    // 330. The ranges must not meet, or one benchmark would warm the theme for the other; they
    // stay apart up to 200 iterations.
    int size = 100;
    for (auto _ : state) {
        ++size;
        for (int32_t image : images)
            Snapshot(OVToolbarImage(display, image, size));
    }
}
// The fixed count also avoids the library's trial calls for finding one: size starts at 100 again
// in every call, so sizes already asked for would come back.
BENCHMARK(BM_FirstBandImages)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_PeerFirstLookupsAndSnapshots(benchmark::State& state)
{
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // The names are resolved before the loop, leaving only lookups and snapshots in the timing.
    // Only pointers are kept, so the strings must last until the loop ends.
    std::vector<const char*> names;
    for (int32_t image : BandImages())
        names.push_back(OVToolbarIconName(image));
    int size = 300;
    for (auto _ : state) {
        ++size;
        for (const char* name : names) {
            GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, name, nullptr, size, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0));
            Snapshot(GDK_PAINTABLE(icon));
            g_object_unref(icon);
        }
    }
}
BENCHMARK(BM_PeerFirstLookupsAndSnapshots)->Iterations(30)->Unit(benchmark::kMillisecond);

// Writes the files at the first call and returns the same paths afterwards, so both PNG benchmarks
// read identical files. The process ID in the folder's name keeps simultaneous runs apart.
const std::vector<std::string>& PngFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> made;
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ov-icon-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 100; ++i) {
            GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
            // The pixel is red, green, blue and alpha from the highest byte down, so adding i
            // changes only the alpha, from 0 to 99, and no two files have the same content.
            gdk_pixbuf_fill(picture, 0x20408000u + uint32_t(i));
            const std::string path = (folder / ("icon" + std::to_string(i) + ".png")).string();
            gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
            g_object_unref(picture);
            made.push_back(path);
        }
        return made;
    }();
    return files;
}

void BM_IconsOfFile100Png(benchmark::State& state)
{
    std::string error;
    for (auto _ : state)
        for (const std::string& path : PngFiles())
            benchmark::DoNotOptimize(OVToolbarIconsOfFile(gdk_display_get_default(), path, error));
}
BENCHMARK(BM_IconsOfFile100Png)->Unit(benchmark::kMillisecond);

void BM_PeerPixbufAtSize100Png(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& path : PngFiles()) {
            // Scales to fit 64 by 64 with the proportions kept, so each 48 by 48 picture is
            // decoded and enlarged once.
            GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_size(path.c_str(), 64, 64, nullptr);
            benchmark::DoNotOptimize(picture);
            g_object_unref(picture);
        }
}
BENCHMARK(BM_PeerPixbufAtSize100Png)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::CApplicationBenchHooks hooks;
    hooks.startCore = false;
    // Removes the whole parent folder of the first file, so all the files must stay in that one
    // folder and nothing else may be put there. If no PNG benchmark was selected, this call is the
    // one that creates them.
    hooks.afterRun = [] {
        if (!PngFiles().empty())
            std::filesystem::remove_all(std::filesystem::path(PngFiles().front()).parent_path());
    };
    return ov::bench::RunApplicationBenchmarks(argc, argv, "toolbar_images_bench", hooks);
}
