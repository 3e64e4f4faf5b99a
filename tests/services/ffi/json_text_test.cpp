// The JSON text of a value that may hold bytes that are not UTF-8: plain and ordered JSON,
// in a value or in a key, fail in words and never throw; everything else is the writer's text.

#include "services/ffi/json_text.h"

#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

template <class TJson>
void ExpectTextsOf()
{
    struct CCase {
        const char* name;
        TJson value;
        const char* text;  // null: refused as not UTF-8
    };
    const CCase cases[] = {
        {"plain text", TJson{{"k", "caf\xc3\xa9"}}, "{\"k\":\"caf\xc3\xa9\"}"},
        {"bad byte in a value", TJson{{"k", "caf\xe9"}}, nullptr},
        {"bad byte in a key", TJson{{"\xff", 1}}, nullptr},
        {"bad byte deep in an array", TJson{{"a", {1, "\xc3"}}}, nullptr},
        {"truncated sequence at the end", TJson("ok\xe2\x82"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api::Result<std::string> text = api::WriteJsonText(c.value);
        if (c.text) {
            ASSERT_TRUE(text.has_value()) << text.err_to_string();
            EXPECT_EQ(text.value(), c.text);
        } else {
            ASSERT_FALSE(text.has_value());
            EXPECT_EQ(text.err_to_string(), api::NotUtf8Text);
            EXPECT_FALSE(HoldsBareCode(text.err_to_string()));
        }
    }
}

TEST(JsonText, PlainJson) { ExpectTextsOf<nlohmann::json>(); }
TEST(JsonText, OrderedJson) { ExpectTextsOf<nlohmann::ordered_json>(); }

} // namespace
