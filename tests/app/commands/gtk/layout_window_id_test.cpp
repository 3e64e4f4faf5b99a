// The numbers layouts know windows by: a window made after another was closed, even where
// the closed one was in memory, is another window, and the closed one's number names none.

#include "app/commands/gtk/layouts_host.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

using namespace ov::gtk;

TEST(LayoutWindowId, AWindowClosedAndReplacedIsNotTheNewOne)
{
    OV_REQUIRE_DISPLAY();
    EXPECT_EQ(OVLayoutWindowId(nullptr), 0u);
    EXPECT_EQ(OVLayoutWindowOfId(0), nullptr);
    GtkWindow* first = GTK_WINDOW(gtk_window_new());
    const uint64_t id = OVLayoutWindowId(first);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(OVLayoutWindowId(first), id) << "asked again, the same number";
    EXPECT_EQ(OVLayoutWindowOfId(id), first);
    const uintptr_t address = reinterpret_cast<uintptr_t>(first);
    gtk_window_destroy(first);
    EXPECT_EQ(OVLayoutWindowOfId(id), nullptr) << "a closed window is gone";

    // New windows, until one is made at the closed one's address (the allocator's usual
    // choice) or a few tried: none of them takes its number.
    std::set<uint64_t> ids {id};
    bool reused = false;
    for (int i = 0; i < 8 && !reused; ++i) {
        GtkWindow* next = GTK_WINDOW(gtk_window_new());
        reused = reinterpret_cast<uintptr_t>(next) == address;
        const uint64_t nextId = OVLayoutWindowId(next);
        EXPECT_TRUE(ids.insert(nextId).second) << "window " << i << " has a number of its own";
        EXPECT_EQ(OVLayoutWindowOfId(id), nullptr);
        EXPECT_EQ(OVLayoutWindowOfId(nextId), next);
        gtk_window_destroy(next);
    }
    RecordProperty("address_reused", reused ? "yes" : "no");
}

}  // namespace
