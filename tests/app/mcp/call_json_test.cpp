// The JSON values of one call are emptied without allocating (services/mcp_server/json_release.h):
// with every allocation failing, a wide value, one nested past the recursion's depth and one
// that mixes both are released (a failure there would end the process) and left empty.
// Linked where the test programs' operator new can be made to fail.

#include "services/mcp_server/json_release.h"
#include "tests/support/alloc/alloc_failure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using nlohmann::json;
using api::mcp_server::CCallJson;
using api::mcp_server::release_json;

json Nested(int depth, bool objects)
{
    json value = "leaf";
    for (int i = 0; i < depth; ++i) {
        json outer = objects ? json::object() : json::array();
        if (objects) {
            outer["k" + std::to_string(i % 3)] = std::move(value);
            outer["n"] = nullptr;
        } else {
            outer.push_back(std::move(value));
            outer.push_back(nullptr);
        }
        value = std::move(outer);
    }
    return value;
}

TEST(CallJson, EveryShapeIsReleasedWithoutMemory)
{
    struct CCase {
        const char* name;
        json value;
    };
    json wide = json::object();
    for (int i = 0; i < 2000; ++i)
        wide["key" + std::to_string(i)] = json::array({i, "text of the value", json::object({{"in", true}})});
    json mixed = json::array();
    for (int i = 0; i < 50; ++i)
        mixed.push_back(Nested(40, i % 2 == 0));
    CCase cases[] = {
        {"a plain text", json("only a text")},
        {"empty containers", json::array({json::array(), json::object()})},
        {"wide", std::move(wide)},
        {"arrays nested past the recursion", Nested(5000, false)},
        {"objects nested past the recursion", Nested(5000, true)},
        {"many nested values side by side", std::move(mixed)},
    };
    for (CCase& k : cases) {
        SCOPED_TRACE(k.name);
        const bool plain = !k.value.is_array() && !k.value.is_object();
        {
            const CFailLargeAllocations everyAllocation(1);
            release_json(k.value);
        }
        if (plain) {
            EXPECT_EQ(k.value, json("only a text"));
        } else {
            EXPECT_TRUE(k.value.empty());
        }
    }
}

TEST(CallJson, AHeldValueGoesWithoutMemory)
{
    auto held = std::make_unique<CCallJson>(Nested(300, true));
    EXPECT_EQ((*held)->size(), 2u);
    CCallJson moved(std::move(*held));
    EXPECT_TRUE((*held)->is_null());
    {
        const CFailLargeAllocations everyAllocation(1);
        held.reset();
        moved = CCallJson();
    }
    EXPECT_TRUE(moved->is_null());
}

}  // namespace
