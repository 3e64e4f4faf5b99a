/*
 * Checks tool call ids through their whole round: made from the clock or from given bytes, written
 * as text, and parsed back. An id is a 128-bit UUID of version 7 held in two 64-bit halves, hi and
 * lo, with the time in the top 48 bits. Its text is "toolcall_" and 26 digits of five bits each.
 */
#include "services/mcp_server/ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ids = api::mcp_server::ids;

namespace {

TEST(McpIds, FreshIdsParseBackUniqueAndInTimeOrder)
{
    constexpr int Count = 100000;
    std::vector<ids::ToolCallId> made;
    made.reserve(Count);
    std::set<std::string> texts;
    for (int i = 0; i < Count; ++i) {
        const ids::ToolCallId id = ids::new_tool_call_id();
        const std::string text = ids::to_text(id);
        // The 9 is the length of "toolcall_".
        ASSERT_EQ(text.size(), 9u + ids::DigitCount) << text;
        ASSERT_EQ(ids::parse_tool_call_id(text), id) << text;
        ASSERT_TRUE(texts.insert(text).second) << "repeated id " << text;
        // Version 7 and the RFC variant.
        ASSERT_EQ((id.hi >> 12) & 0xf, 7u);
        ASSERT_EQ(id.lo >> 62, 2u);
        made.push_back(id);
    }
    for (int i = 1; i < Count; ++i) {
        // Neighbours may share a millisecond, so equal times pass. Text order is checked only
        // where the times differ, since it is not promised within one millisecond.
        ASSERT_LE(ids::unix_ms_of(made[i - 1]), ids::unix_ms_of(made[i]));
        // The text sorts as the time does.
        if (ids::unix_ms_of(made[i - 1]) < ids::unix_ms_of(made[i])) {
            ASSERT_LT(ids::to_text(made[i - 1]), ids::to_text(made[i]));
        }
    }
}

TEST(McpIds, LayoutOfTimeAndRandomBits)
{
    // Ten bytes hold 80 bits, but 74 show in the id: 12 at the end of hi and 62 in lo. The version
    // 7 and the variant bits 10 take the other six places, hence 7fff and bfff below.
    const uint8_t random[10] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const ids::ToolCallId id = ids::make_v7(0x0123456789abULL, random);
    EXPECT_EQ(id.hi, 0x0123456789ab7fffULL);
    EXPECT_EQ(id.lo, 0xbfffffffffffffffULL);
    EXPECT_EQ(ids::unix_ms_of(id), 0x0123456789abULL);

    const uint8_t zero[10] = {};
    const ids::ToolCallId low = ids::make_v7(0, zero);
    // With time and random bits zero, only the fixed bits show: the version's three ones make the
    // digit 14, "e", and the variant's one makes "8".
    EXPECT_EQ(ids::to_text(low), "toolcall_0000000000e008000000000000");
}

TEST(McpIds, ExtremeDigitsParse)
{
    // The first digit gives 3 bits and the other 25 give 125, so 7 and then all z fill 128 bits
    // with ones. Neither id here has version 7: parsing does not ask for it.
    EXPECT_EQ(ids::parse_tool_call_id("toolcall_7zzzzzzzzzzzzzzzzzzzzzzzzz"), (ids::ToolCallId{~0ULL, ~0ULL}));
    EXPECT_EQ(ids::parse_tool_call_id("toolcall_00000000000000000000000000"), (ids::ToolCallId{0, 0}));
}

TEST(McpIds, MalformedTextsAreInvalid)
{
    const std::string good = "toolcall_01arz3ndektsv4rrffq69g5fav";
    // The unchanged text must parse, or the refusals below would prove nothing about the changes
    // made to it.
    ASSERT_TRUE(ids::parse_tool_call_id(good));
    const char* const cases[] = {
        "toolcall_01arz3ndektsv4rrffq69g5fa",     // 25 digits
        "toolcall_01arz3ndektsv4rrffq69g5fav0",   // 27 digits
        "toolcal_01arz3ndektsv4rrffq69g5fav",     // another prefix
        "Toolcall_01arz3ndektsv4rrffq69g5fav",    // prefix case
        "tool_call_01arz3ndektsv4rrffq69g5fav",   // prefix with its own underscore
        "toolcall__01arz3ndektsv4rrffq69g5fav",   // doubled underscore
        "toolcall_81arz3ndektsv4rrffq69g5fav",    // first digit over 7: 130 bits
        "toolcall_z1arz3ndektsv4rrffq69g5fav",
        "toolcall_01ARZ3NDEKTSV4RRFFQ69G5FAV",    // upper case
        "toolcall_01arz3ndektsv4rrffq69g5fau",    // u is not a digit
        "toolcall_01arz3ndektsv4rrffq69g5fai",    // nor i, l, o
        "toolcall_01arz3ndektsv4rrffq69g5fal",
        "toolcall_01arz3ndektsv4rrffq69g5fao",
        "toolcall 01arz3ndektsv4rrffq69g5fav",    // no underscore
        "toolcall_",
        "",
    };
    for (const char* text : cases)
        EXPECT_FALSE(ids::parse_tool_call_id(text)) << text;
    // The length 35 counts the NUL as the 26th digit. As a plain C string the text would end
    // before it and be refused for its length instead.
    EXPECT_FALSE(ids::parse_tool_call_id(std::string_view("toolcall_01arz3ndektsv4rrffq69g5fa\0", 35)));
}

} // namespace
