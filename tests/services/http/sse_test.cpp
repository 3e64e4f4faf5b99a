// The server-sent-events parser: each case is fed whole, in two pieces split at every
// position, and byte by byte; all must give the same events.

#include "services/http/sse.h"

#include <gtest/gtest.h>

#include <vector>

namespace api::http {
namespace {

struct CExpected {
    std::string event, data, id;
    bool operator==(const CExpected&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CExpected& e)
{
    return out << "{" << e.event << "|" << e.data << "|" << e.id << "}";
}

std::vector<CExpected> Parse(const std::vector<std::string_view>& pieces, SseParser& parser)
{
    std::vector<CExpected> out;
    auto sink = [&](const SseEvent& e) { out.push_back({e.event, e.data, e.id}); };
    for (auto piece : pieces)
        parser.Feed(piece, sink);
    return out;
}

TEST(SseParser, EventsWhateverThePieces)
{
    using namespace std::string_view_literals;
    struct CCase {
        const char* name;
        std::string_view input;
        std::vector<CExpected> expected;
    };
    const CCase cases[] = {
        {"lf", "data: a\n\n", {{"message", "a", ""}}},
        {"crlf", "data: a\r\n\r\n", {{"message", "a", ""}}},
        {"cr", "data: a\r\rdata: b\r\r", {{"message", "a", ""}, {"message", "b", ""}}},
        {"mixed_ends", "data: a\r\ndata: b\rdata: c\n\n", {{"message", "a\nb\nc", ""}}},
        {"bom_once", "\xEF\xBB\xBF" "data: a\n\n", {{"message", "a", ""}}},
        {"second_bom_is_text", "\xEF\xBB\xBF\xEF\xBB\xBF" "data: a\n\n", {}},
        {"comment", ": keep-alive\n\ndata: x\n: note\n\n", {{"message", "x", ""}}},
        {"event_and_id", "event: delta\nid: 7\ndata: {\"a\":1}\n\n", {{"delta", "{\"a\":1}", "7"}}},
        {"id_persists", "id: 1\ndata: a\n\ndata: b\n\n", {{"message", "a", "1"}, {"message", "b", "1"}}},
        {"id_with_nul_ignored", "id: 1\ndata: a\n\nid: 2\0x\ndata: b\n\n"sv,
         {{"message", "a", "1"}, {"message", "b", "1"}}},
        {"empty_data_dispatches", "data\n\ndata:\n\n", {{"message", "", ""}, {"message", "", ""}}},
        {"no_data_no_event", "event: ping\n\ndata: a\n\n", {{"message", "a", ""}}},
        {"one_space_removed", "data:  two\n\n", {{"message", " two", ""}}},
        {"no_space", "data:x\n\n", {{"message", "x", ""}}},
        {"unknown_field", "foo: bar\ndata: a\n\n", {{"message", "a", ""}}},
        {"cut_event_dropped", "data: a\n\ndata: b\n", {{"message", "a", ""}}},
        {"utf8_kept", "data: \xD0\xB6\xE2\x82\xAC\n\n", {{"message", "\xD0\xB6\xE2\x82\xAC", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SseParser parser;
            EXPECT_EQ(Parse({c.input}, parser), c.expected);
        }
        for (size_t split = 0; split <= c.input.size(); ++split) {
            SseParser parser;
            ASSERT_EQ(Parse({c.input.substr(0, split), c.input.substr(split)}, parser), c.expected) << "split " << split;
        }
        SseParser parser;
        std::vector<std::string_view> bytes;
        for (size_t i = 0; i < c.input.size(); ++i)
            bytes.push_back(c.input.substr(i, 1));
        EXPECT_EQ(Parse(bytes, parser), c.expected);
    }
}

TEST(SseParser, RetryTakesOnlyDigits)
{
    struct CCase {
        const char* name;
        std::string_view input;
        std::optional<uint64_t> retry;
    };
    const CCase cases[] = {
        {"digits", "retry: 3000\n", 3000},
        {"not_digits", "retry: 3s\n", std::nullopt},
        {"empty", "retry:\n", std::nullopt},
        {"last_valid_wins", "retry: 10\nretry: x\nretry: 20\n", 20},
        {"overflow_ignored", "retry: 99999999999999999999999\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SseParser parser;
        Parse({c.input}, parser);
        EXPECT_EQ(parser.Retry(), c.retry);
    }
}

} // namespace
} // namespace api::http
