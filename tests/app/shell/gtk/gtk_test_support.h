#pragma once
// Shared by the widget tests: the run's private folder, the display check, a main-loop
// spinner and the private fontconfig file.

#include "tests/support/private_fontconfig.h"

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

/// The run's private folder (XDG folders live below it); removed at the end of the run.
const std::filesystem::path& GtkTestRoot();
/// Whether GTK could open a display.
bool GtkTestHasDisplay();

/// How long a widget test waits for what must happen: far beyond what a load of 40 on 15
/// processors delays (a wait that succeeds ends at once; only a failing one waits this long).
inline constexpr double GtkTestPatience = 60;

/// Runs the main loop until done() holds or seconds pass; answers done().
inline bool SpinUntil(const std::function<bool()>& done, double seconds = GtkTestPatience)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
    return done();
}

#define OV_REQUIRE_DISPLAY()                          \
    do {                                              \
        if (!GtkTestHasDisplay())                     \
            GTEST_SKIP() << "no display";             \
    } while (0)

/// Writes a fontconfig file that lists only DejaVu (no hinting, greyscale antialiasing), its
/// cache in cache: pictures and text widths are the same on every machine.
inline void GtkTestWriteFontConfig(const std::filesystem::path& file, const std::filesystem::path& cache)
{
    WritePrivateFontConfig(file, cache);
}
