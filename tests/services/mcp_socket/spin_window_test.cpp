// The window after a message in which a waiter polls instead of sleeping: it opens only for a
// positive bound, a later end is kept when it is opened again, and it closes for good at the
// first look at or past its end.

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "services/mcp_socket/spin_window.h"

namespace mcp_socket {
namespace {

using namespace std::chrono_literals;
using Clock = CSpinWindow::Clock;

TEST(SpinWindow, OpensForItsBoundAndClosesAtTheFirstLookAtItsEnd)
{
    struct CStep {
        const char* what;
        enum { Open, Look } kind;
        int64_t at;            // the clock's microsecond for this step
        int64_t bound = 0;     // Open: microseconds
        bool open = false;     // Look: what it answers
    };
    const std::vector<CStep> steps = {
        {"closed at first", CStep::Look, 0, 0, false},
        {"no bound opens nothing", CStep::Open, 0, 0},
        {"still closed", CStep::Look, 1, 0, false},
        {"a negative bound opens nothing", CStep::Open, 1, -5},
        {"still closed after it", CStep::Look, 1, 0, false},
        {"opened for 100", CStep::Open, 10, 100},
        {"open inside", CStep::Look, 50, 0, true},
        {"open just before the end", CStep::Look, 109, 0, true},
        {"a shorter bound keeps the later end", CStep::Open, 20, 10},
        {"so still open", CStep::Look, 109, 0, true},
        {"a longer bound moves the end", CStep::Open, 100, 100},
        {"open past the old end", CStep::Look, 150, 0, true},
        {"closed at the end", CStep::Look, 200, 0, false},
        {"and stays closed though the clock goes back", CStep::Look, 120, 0, false},
        {"opened again", CStep::Open, 300, 5},
        {"open", CStep::Look, 304, 0, true},
        {"closed past the end", CStep::Look, 900, 0, false},
    };
    int64_t now = 0;
    CSpinWindow window([&] { return Clock::time_point(std::chrono::microseconds(now)); });
    for (const CStep& step : steps) {
        now = step.at;
        if (step.kind == CStep::Open)
            window.Open(std::chrono::microseconds(step.bound));
        else
            EXPECT_EQ(window.IsOpen(), step.open) << step.what;
    }
}

TEST(SpinWindow, AClosedWindowNeverReadsTheClock)
{
    int reads = 0;
    CSpinWindow window([&] {
        ++reads;
        return Clock::time_point(std::chrono::microseconds(reads));
    });
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(window.IsOpen());
    window.Open(0us);
    EXPECT_EQ(reads, 0);
    window.Open(3us); // read 1: the end is 4
    EXPECT_TRUE(window.IsOpen());  // read 2
    EXPECT_TRUE(window.IsOpen());  // read 3
    EXPECT_FALSE(window.IsOpen()); // read 4: at the end
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(reads, 4);
}

} // namespace
} // namespace mcp_socket
