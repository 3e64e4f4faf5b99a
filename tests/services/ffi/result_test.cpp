// The bridge frame: joined error texts, the wrappers' contract stops, the entry guard and
// the interface version.

#include "services/ffi/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An error whose links, outermost first, carry the texts.
api::Error Chain(const std::vector<std::string>& texts)
{
    api::Error e(texts.back());
    for (size_t i = texts.size() - 1; i-- > 0;)
        e = std::move(e).Context(texts[i]);
    return e;
}

TEST(ErrorText, JoinsNonEmptyLinksOutermostFirst)
{
    struct CCase {
        const char* name;
        std::vector<std::string> links;
        std::string expected;
    };
    const CCase Cases[] = {
        {"middle_empty_dropped", {"A", "", "B"}, "A: B"},
        {"all_empty", {"", "", ""}, ""},
        {"one_link", {"connection refused"}, "connection refused"},
        {"one_empty_link", {""}, ""},
        {"first_empty", {"", "B"}, "B"},
        {"last_empty", {"A", ""}, "A"},
        {"repeats_kept", {"read failed: disk gone", "disk gone"}, "read failed: disk gone: disk gone"},
        {"separator_in_text_kept", {"a: b", "c"}, "a: b: c"},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        const api::Error e = Chain(c.links);
        ASSERT_EQ(e.links().size(), c.links.size());
        EXPECT_EQ(e.to_string(), c.expected);
        const api::ResultString r(e);
        EXPECT_FALSE(r.has_value());
        EXPECT_EQ(r.err_to_string(), c.expected);
        const api::ResultEmptyResponse empty(e);
        EXPECT_FALSE(empty.has_value());
        EXPECT_EQ(empty.err_to_string(), c.expected);
    }
}

TEST(ErrorText, KindTagsAreFoundThroughTheChain)
{
    api::Error root("bad byte", std::string(api::KindInvalidArgument));
    api::Error e = std::move(root).Context("reading the key");
    EXPECT_EQ(e.kind(), api::KindInvalidArgument);
    EXPECT_TRUE(e.has_kind(api::KindInvalidArgument));
    EXPECT_FALSE(e.has_kind("http_status"));
    EXPECT_EQ(e.to_string(), "reading the key: bad byte");
    EXPECT_EQ(api::Error("plain").kind(), "");
}

TEST(ResultWrapper, HoldsValueOrError)
{
    auto ok = api::MakeResult<api::ResultU16>(uint16_t(8123));
    ASSERT_TRUE(ok->has_value());
    EXPECT_EQ(ok->value(), 8123);

    auto s = api::MakeResult<api::ResultString>(std::string("token"));
    ASSERT_TRUE(s->has_value());
    s->value() += "s";
    EXPECT_EQ(s->value(), "tokens");

    auto done = api::MakeResult<api::ResultEmptyResponse>();
    EXPECT_TRUE(done->has_value());

    // A handle that was moved from frees nothing; the new owner frees the wrapper.
    std::unique_ptr<api::ResultString> moved = std::move(s);
    EXPECT_EQ(s, nullptr);
    s.reset();
    EXPECT_EQ(moved->value(), "tokens");
}

TEST(ResultWrapperDeathTest, ContractStopsWriteTheirLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using testing::StartsWith;
    const api::ResultString failed(Chain({"list failed", "", "HTTP 500"}));
    EXPECT_DEATH((void)failed.value(),
                 StartsWith("called value() on an error: Error [\"list failed\", \"\", \"HTTP 500\"]\n"));
    const api::ResultU16 port(uint16_t(1));
    EXPECT_DEATH((void)port.err_to_string(), StartsWith("called `Result::err_to_string()` on an `Ok` value\n"));
    const api::ResultEmptyResponse done;
    EXPECT_DEATH((void)done.err_to_string(), StartsWith("called `Result::err_to_string()` on an `Ok` value\n"));
    // A text with a line break stays on the one line.
    const api::ResultString tagged(api::Error("two\nlines \"quoted\"", "io"));
    EXPECT_DEATH((void)tagged.value(),
                 StartsWith("called value() on an error: Error [\"two\\nlines \\\"quoted\\\"\" (io)]\n"));
}

TEST(EntryGuardDeathTest, EscapingExceptionStopsWithTheEntryName)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using testing::StartsWith;
    EXPECT_DEATH(api::GuardEntry("mcp_result_chat_json", []() -> int { throw std::bad_alloc(); }),
                 StartsWith("bridge function mcp_result_chat_json stopped: std::bad_alloc\n"));
    EXPECT_DEATH(api::GuardEntry("fetch", [] { throw std::runtime_error("table broken"); }),
                 StartsWith("bridge function fetch stopped: table broken\n"));
    EXPECT_DEATH(api::GuardEntry("mcp_submit_result", [] { throw 7; }),
                 StartsWith("bridge function mcp_submit_result stopped: unknown exception\n"));
}

TEST(EntryGuard, PassesResultsThrough)
{
    EXPECT_EQ(api::GuardEntry("x", [] { return std::string("ok"); }), "ok");
    int calls = 0;
    api::GuardEntry("y", [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(BridgeVersion, IsFour)
{
    EXPECT_EQ(ov_api_version(), 4);
}

} // namespace
