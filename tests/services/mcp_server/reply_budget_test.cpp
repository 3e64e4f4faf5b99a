// The server-wide bound on queued reply bytes, on a clock the test moves: who is closed, when,
// and with what logged reason.

#include "services/mcp_server/reply_budget.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace api::mcp_server::budget {
namespace {

using namespace std::chrono_literals;
using Clock = ReplyBudget::Clock;

class ReplyBudgetTest : public ::testing::Test {
protected:
    std::shared_ptr<ReplyBudget> Make(size_t limit)
    {
        ReplyBudget::Options options;
        options.limit = limit;
        options.stall = 1s;
        options.now = [this] { return m_now; };
        options.log = [this](std::string_view line) { m_logged.emplace_back(line); };
        return std::make_shared<ReplyBudget>(options);
    }

    std::unique_ptr<ReplyBudget::Holder> Join(ReplyBudget& budget, const std::string& name)
    {
        return budget.Join([this, name] { m_closed.push_back(name); }, m_io.get_executor());
    }

    asio::io_context m_io;  // never run: the re-check timer does not fire here
    Clock::time_point m_now = Clock::time_point(1000s);
    std::vector<std::string> m_closed;
    std::vector<std::string> m_logged;
};

// Over the bound, only holders whose bytes have not moved for the stall time are closed,
// largest first, until the rest fits; one that keeps taking its replies is never closed.
TEST_F(ReplyBudgetTest, ClosesTheLargestStoppedHoldersOnly)
{
    auto budget = Make(100);
    auto reader = Join(*budget, "reader");
    auto small = Join(*budget, "small");
    auto large = Join(*budget, "large");
    auto middle = Join(*budget, "middle");
    reader->Add(80);
    small->Add(10);
    large->Add(60);
    middle->Add(40);
    EXPECT_EQ(budget->Total(), 190u);
    EXPECT_TRUE(m_closed.empty());  // over, but nobody has stopped yet

    for (int step = 0; step < 6; ++step) {
        m_now += 400ms;
        reader->Taken(5);
        reader->Add(5);
        budget->Check();
    }
    // At 1.2 s the three that never moved have stopped; closing the largest two brings the
    // rest (80 + 10) under 100.
    EXPECT_EQ(m_closed, (std::vector<std::string>{"large", "middle"}));
    ASSERT_EQ(m_logged.size(), 2u);
    EXPECT_EQ(m_logged[0], std::string(ClosedLogStart) +
                               "it held 60 bytes of the 190 bytes queued for all clients, over the bound of 100 bytes.");
    // A closed holder's bytes count until its session lets them go.
    large->Dropped(60);
    large.reset();
    middle.reset();
    EXPECT_EQ(budget->Total(), 90u);
    m_now += 10s;
    budget->Check();
    EXPECT_EQ(m_closed.size(), 2u);
}

// A reader that holds more than the bound alone is still not closed while it reads.
TEST_F(ReplyBudgetTest, AReaderOverTheBoundAloneStaysOpen)
{
    auto budget = Make(100);
    auto reader = Join(*budget, "reader");
    reader->Add(500);
    for (int step = 0; step < 20; ++step) {
        m_now += 900ms;
        reader->Taken(1);
        budget->Check();
    }
    EXPECT_TRUE(m_closed.empty());
    m_now += 1s;
    budget->Check();
    EXPECT_EQ(m_closed, std::vector<std::string>{"reader"});
    EXPECT_EQ(m_logged.size(), 1u);
    // Closed once only.
    m_now += 5s;
    budget->Check();
    EXPECT_EQ(m_closed.size(), 1u);
}

// Sizes in the log are in mebibytes past one.
TEST_F(ReplyBudgetTest, LoggedSizesInMebibytes)
{
    auto budget = Make(size_t(256) << 20);
    auto holder = Join(*budget, "h");
    holder->Add(size_t(300) << 20);
    m_now += 2s;
    budget->Check();
    ASSERT_EQ(m_logged.size(), 1u);
    EXPECT_EQ(m_logged[0], std::string(ClosedLogStart) +
                               "it held 300.0 MiB of the 300.0 MiB queued for all clients, over the bound of 256.0 MiB.");
}

TEST(ReplyBudgetDefaults, StatedFigures)
{
    EXPECT_EQ(DefaultReplyBudgetBytes, size_t(256) << 20);
    EXPECT_EQ(DefaultStallTime, 5s);
}

} // namespace
} // namespace api::mcp_server::budget
