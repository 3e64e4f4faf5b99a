// The toolkit's start of an Orvane process: with the cairo renderer its display opens without
// the GL drivers (none of their libraries is mapped), also when GDK_DEBUG is empty or holds
// other flags.

#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <signal.h>

namespace {

std::string OrvanePath()
{
    const char* path = std::getenv("OV_ORVANE");
    return path ? path : "";
}

// The GL libraries among the process's mappings, one per line.
std::string GlLibrariesMapped(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string found, line;
    while (std::getline(in, line))
        for (const char* name : {"/libEGL", "/libGLX", "/libGL.so", "_dri.so"})
            if (line.find(name) != std::string::npos && found.find(line.substr(line.rfind(' ') + 1)) == std::string::npos)
                found += line.substr(line.rfind(' ') + 1) + "\n";
    return found;
}

TEST(ToolkitStart, TheCairoRendererOpensTheDisplayWithoutGl)
{
    OV_REQUIRE_DISPLAY();
    const std::string orvane = OrvanePath();
    ASSERT_FALSE(orvane.empty()) << "OV_ORVANE names the program";
    for (const char* debug : {"GDK_DEBUG=", "GDK_DEBUG=misc"}) {
        SCOPED_TRACE(debug);
        CChild editor({orvane, "-OVLaunchTrace", "1"}, {"GSK_RENDERER=cairo", debug});
        ASSERT_GT(editor.Pid(), 0);
        ASSERT_TRUE(editor.WaitForLine("step launch done")) << editor.Text();
        EXPECT_EQ(GlLibrariesMapped(editor.Pid()), "");
        kill(editor.Pid(), SIGTERM);
        EXPECT_EQ(editor.Wait(), 0) << editor.Text();
    }
}

}  // namespace
