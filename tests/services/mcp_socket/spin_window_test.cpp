// The window after a message in which a waiter polls instead of sleeping: it opens only for a
// positive bound, a later end is kept when it is opened again, and it closes for good at the
// first look at or past its end, or at a yield between polls that let other work run.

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

TEST(SpinWindow, AYieldThatLetOtherWorkRunClosesTheWindow)
{
    // The clock (of the window and of its yields) moves by the row's microseconds at every
    // read, so a yield (between two reads) takes that long: one that returns at once keeps the window open, one that took
    // BusyYield or longer closes it for good (until it is opened again).
    struct CRow {
        const char* what;
        int64_t yieldUs;
        bool open;
    };
    const int64_t busy = CSpinWindow::BusyYield.count();
    const CRow rows[] = {
        {"an instant yield", 0, true},
        {"a yield of a few microseconds", 3, true},
        {"just under the bound", busy - 1, true},
        {"at the bound", busy, false},
        {"a yield that gave the processor away for a millisecond", 1000, false},
    };
    for (const CRow& row : rows) {
        int64_t now = 0;
        const CSpinWindow::NowFn clock = [&] {
            const int64_t read = now;
            now += row.yieldUs;
            return Clock::time_point(std::chrono::microseconds(read));
        };
        CSpinWindow window(clock, clock);
        window.Open(1000000us);
        EXPECT_TRUE(window.IsOpen()) << row.what;
        window.Pause();
        EXPECT_EQ(window.IsOpen(), row.open) << row.what;
        window.Pause();
        EXPECT_EQ(window.IsOpen(), row.open) << row.what << ": a second yield";
        window.Open(1000000us);
        EXPECT_TRUE(window.IsOpen()) << row.what << ": opened again";
    }
    // A window on a clock of its own and no clock for its yields never times them.
    int64_t ticks = 0;
    CSpinWindow untimed([&] { return Clock::time_point(std::chrono::hours(++ticks > 100 ? 1 : 0)); });
    untimed.Open(1000000us);
    untimed.Pause();
    EXPECT_TRUE(untimed.IsOpen());
    EXPECT_EQ(ticks, 2);
}

} // namespace
} // namespace mcp_socket
