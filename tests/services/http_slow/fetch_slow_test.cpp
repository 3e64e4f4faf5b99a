// The general fetch with its real 30-second limit against a server that never answers.
// Labelled "slow": `ctest -LE slow` leaves it out.

#include "services/http/fetch.h"
#include "services/ffi/http.h"
#include "services/http/kinds.h"
#include "tests/support/net/mock_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace api::http::fetch {
namespace {

TEST(FetchSlow, SilentServerEndsAtThirtySeconds)
{
    ov::test::CRawListener silent;
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
    const auto start = std::chrono::steady_clock::now();
    auto result = api::fetch(FetchRequest{url, {}});
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result->has_value());
    EXPECT_TRUE(result->error().has_kind(KindClientTimeout));
    EXPECT_EQ(result->err_to_string().rfind("error sending request for url (" + url + "): ", 0), 0u)
        << result->err_to_string();
    // The limit in force is the 30-second one, not a shorter or missing one. The transfer
    // library keeps that time on a clock of its own, in whole milliseconds, and ends it up to a
    // millisecond before this test's clock has seen 30 seconds; a shorter limit ends seconds
    // earlier.
    EXPECT_GE(waited, TotalLimit - std::chrono::milliseconds(5));
    EXPECT_EQ(silent.Connections(), 1u);
}

} // namespace
} // namespace api::http::fetch
