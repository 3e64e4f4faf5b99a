// The memory load a test names for a started editor through the environment.

#include "app/shell/test_memory_load.h"

#include "core/runtime/memory/memory_status.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(TestMemoryLoad, AWholeNumberOfPercentIsALoadAndNothingElse)
{
    struct CCase {
        const char* text;
        std::optional<std::uint32_t> load;
    };
    const CCase cases[] = {
        {"0", 0u},      {"10", 10u},    {"95", 95u},      {"100", 100u}, {"007", 7u},
        {"101", {}},    {"1000", {}},   {"99999999999", {}}, {"-1", {}},  {"+5", {}},
        {" 5", {}},     {"5 ", {}},     {"5%", {}},       {"", {}},      {"x", {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OVParseTestMemoryLoad(c.text), c.load);
    }
    EXPECT_EQ(OVParseTestMemoryLoad(nullptr), std::nullopt);
}

// A load the text names becomes the process-wide one; a text naming none, or none at all,
// leaves the source as it was. The environment is not touched: other threads of this
// program may read it.
TEST(TestMemoryLoad, ALoadTheTextNamesBecomesTheProcessWideLoad)
{
    const ov::PFN_MemoryLoadSource before = ov::SetProcessMemoryLoadSource([] { return std::uint32_t(42); });
    struct CCase {
        const char* value;  // null: no variable
        bool taken;
        std::uint32_t load;
    };
    const CCase cases[] = {{"95", true, 95}, {"3", true, 3}, {"0", true, 0},
                           {"high", false, 42}, {"101", false, 42}, {nullptr, false, 42}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "none");
        ov::SetProcessMemoryLoadSource([] { return std::uint32_t(42); });
        EXPECT_EQ(OVTakeTestMemoryLoadFrom(c.value), c.taken);
        EXPECT_EQ(ov::ProcessMemoryLoad(), c.load);
    }
    ov::SetProcessMemoryLoadSource(before);
}

}  // namespace
