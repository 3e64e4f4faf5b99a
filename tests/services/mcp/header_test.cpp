#include "services/mcp/header.h"

#include <gtest/gtest.h>

namespace {

using api::mcp::header::HeaderEntriesToEnv;
using api::mcp::header::HeaderEntriesToHeaderMap;
using api::mcp::header::HeaderEntriesToPairs;
using api::mcp::header::Pairs;

struct CConversionCase {
    const char* label;
    Pairs input;
    Pairs env;
    api::http::HeaderList headers;
};

class HeaderConversion : public testing::TestWithParam<CConversionCase> {};

TEST_P(HeaderConversion, GivesEnvironmentAndHeaders)
{
    const auto& c = GetParam();
    EXPECT_EQ(HeaderEntriesToEnv(c.input), c.env);
    EXPECT_EQ(HeaderEntriesToHeaderMap(c.input), c.headers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderConversion,
    testing::Values(
        CConversionCase{"empty", {}, {}, {}},
        CConversionCase{"case_merge",
                        {{"Authorization", "a"}, {"authorization", "b"}},
                        {{"Authorization", "b"}},
                        {{"authorization", "b"}}},
        CConversionCase{"equals_and_blank_names",
                        {{"A=B", "1"}, {"My Key", "2"}},
                        {{"My Key", "2"}},
                        {}},
        CConversionCase{"line_feed_and_nul_values",
                        {{"X-Lf", "a\nb"}, {"X-Nul", std::string("a\0b", 3)}, {"X-Tab", "a\tb"}},
                        {{"X-Lf", "a\nb"}, {"X-Tab", "a\tb"}},
                        {{"x-tab", "a\tb"}}},
        CConversionCase{"empty_name_and_value", {{"", "v"}, {"E", ""}}, {{"E", ""}}, {{"e", ""}}},
        CConversionCase{"non_ascii_case_is_distinct",
                        {{"\xC3\x84", "1"}, {"\xC3\xA4", "2"}},
                        {{"\xC3\x84", "1"}, {"\xC3\xA4", "2"}},
                        {}},
        CConversionCase{"del_and_high_bytes",
                        {{"X-Del", "a\x7F"}, {"X-High", "caf\xC3\xA9"}},
                        {{"X-Del", "a\x7F"}, {"X-High", "caf\xC3\xA9"}},
                        {{"x-high", "caf\xC3\xA9"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HeaderPairs, KeepEveryEntryInOrder)
{
    const std::vector<api::HeaderEntry> entries = {{"Authorization", "a"}, {"authorization", "b"}, {"", "x"}};
    const Pairs expected = {{"Authorization", "a"}, {"authorization", "b"}, {"", "x"}};
    EXPECT_EQ(HeaderEntriesToPairs(entries), expected);
    EXPECT_TRUE(HeaderEntriesToPairs({}).empty());
}

} // namespace
