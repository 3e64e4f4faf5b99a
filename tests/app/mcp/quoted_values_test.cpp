// The editor's own error words that name a value a client sent quote it to the replies'
// bound: the chat's unknown tool, and the quote of a platform text (a path, a reason) as
// OpenDocument's failure lines make it. A table of huge values: a 9 MiB name, a four-byte
// character and a JSON-special character at the cut.

#include "app/mcp/chat_tools.h"
#include "app/mcp/tool_result.h"
#include "app/shell/strings.h"
#include "services/ffi/strings.h"
#include "services/mcp_server/results.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

constexpr size_t Bound = api::mcp_server::results::MaxQuotedBytes;

struct CValue {
    const char* name;
    std::string value;
    std::string prefix;
};

const CValue Values[] = {
    {"a 9 MiB name", std::string(9u << 20, 'n'), std::string(Bound, 'n')},
    {"a four-byte character across the cut", std::string(Bound - 1, 'n') + "\xF0\x9F\x98\x80" + "tail",
     std::string(Bound - 1, 'n')},
    {"a quotation mark at the cut", std::string(Bound - 1, 'n') + "\"" + std::string(99, 't'),
     std::string(Bound - 1, 'n') + "\""},
};

TEST(QuotedValues, TheChatsUnknownToolQuotesABoundedPrefixOfItsName)
{
    for (const CValue& v : Values) {
        SCOPED_TRACE(v.name);
        const nlohmann::json reply = OVZozaDEToolResponse(
            {{"toolName", v.value}, {"args", nlohmann::json::object()}, {"historyID", "h"}, {"messageID", "m"}},
            nullptr);
        // The reply gives the call's identifiers back as they came (toolName among them, so
        // that the chat can match it); its words quote the name to the bound.
        const std::string words = reply["result"].value("errorString", "");
        EXPECT_TRUE(api::IsUtf8(words));
        EXPECT_EQ(words, "tool " + v.prefix + "\u2026 (a text of " + std::to_string(v.value.size()) +
                             " bytes) does not exist");
    }
}

TEST(QuotedValues, APlatformTextIsQuotedAtACharacterBoundary)
{
    EXPECT_EQ(OVMcpQuotedValue(u"/tmp/a.txt"), u"/tmp/a.txt");
    for (const CValue& v : Values) {
        SCOPED_TRACE(v.name);
        const std::u16string quoted = OVMcpQuotedValue(Utf8ToU16(v.value));
        EXPECT_EQ(U16ToUtf8(quoted), v.prefix + "\u2026 (a text of " + std::to_string(v.value.size()) + " bytes)");
    }
    // A pair of surrogates at the cut stays whole or goes whole.
    const std::u16string pairs = std::u16string(Bound / 4, u'\xD83D') + u"x";
    EXPECT_TRUE(api::IsUtf8(U16ToUtf8(OVMcpQuotedValue(pairs))));
}

}  // namespace
