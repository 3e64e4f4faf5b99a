// The widget tests' main: private XDG folders for the whole run, GTK initialised once. Without
// a display the tests are skipped with a message, or fail under CI=true. Each case starts with
// the X server's key auto-repeat off. A case that leaves a document open (no_document_left.h) or its application alive (no_application_left.h) fails
// the run.

#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/keys_never_repeat.h"
#include "tests/app/shell/gtk/no_application_left.h"
#include "tests/app/shell/gtk/no_document_left.h"
#include "core/runtime/memory/memory_status.h"
#include "app/shell/strings.h"
#include "app/shell/test_memory_load.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::filesystem::path g_root;

}  // namespace

const std::filesystem::path& GtkTestRoot()
{
    return g_root;
}

bool GtkTestHasDisplay()
{
    static const bool has = [] {
        gtk_disable_setlocale();
        return gtk_init_check() != FALSE;
    }();
    return has;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Documents read a fixed low memory load, not the shared machine's: a high load there
    // would bring up the question whether to go on without undo in cases that do not ask it.
    ov::SetProcessMemoryLoadSource([] { return std::uint32_t(10); });
    // And so do the editors the cases start (through OV_ORVANE), which inherit it.
    ::setenv(OVTestMemoryLoadVariable, "10", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "ov-gtk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    g_root = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const std::filesystem::path folder = g_root / name;
        std::filesystem::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    // Fontconfig reads the fonts and writes its cache (in the run's folder) now, in this
    // thread: left to Pango, which starts it in a thread of its own, a short run could remove
    // the folder while the cache is still being written, and the cache would outlive the run.
    FcInit();
    if (!GtkTestHasDisplay()) {
        const char* ci = std::getenv("CI");
        if (ci && std::strcmp(ci, "true") == 0) {
            std::fprintf(stderr, "no display: the widget tests cannot run\n");
            std::filesystem::remove_all(g_root);
            return 1;
        }
        std::printf("no display: the widget tests are skipped\n");
    }
    // The resources of the program the run tests (its menu texts name the menu's commands),
    // as the program finds them beside itself; run by hand without OV_ORVANE, the build
    // tree's (else the menus and dialogs would be missing and the cases reading them fail).
    if (const char* orvane = std::getenv("OV_ORVANE"); orvane && *orvane)
        OVSetResourceFolders({(std::filesystem::path(orvane).parent_path() / ".." / "share" / "orvane").string()});
#ifdef OV_SHARE_DIR
    else
        OVSetResourceFolders({std::filesystem::path(OV_SHARE_DIR).string()});
#endif
    CKeysNeverRepeat::Install();
    const CNoApplicationOutlivesItsCase& leftAlive = CNoApplicationOutlivesItsCase::Install();
    const CNoDocumentOutlivesItsCase& leftOpen = CNoDocumentOutlivesItsCase::Install();
    const int status = leftAlive.RunStatus(leftOpen.Status(RUN_ALL_TESTS()));
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    return status;
}
