// The memory load a test names for a started editor through the environment.

#include "app/shell/test_memory_load.h"

#include "core/runtime/memory/memory_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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

// A load the variable names becomes the process-wide one; a value naming none leaves the
// source as it was.
TEST(TestMemoryLoad, TheVariableSetsTheProcessWideLoad)
{
    const ov::PFN_MemoryLoadSource before = ov::SetProcessMemoryLoadSource([] { return std::uint32_t(42); });
    const char* saved = std::getenv(OVTestMemoryLoadVariable);
    const std::optional<std::string> had = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct CCase {
        const char* value;  // null: unset
        bool taken;
        std::uint32_t load;
    };
    const CCase cases[] = {{"95", true, 95}, {"3", true, 3}, {"high", false, 42}, {nullptr, false, 42}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ov::SetProcessMemoryLoadSource([] { return std::uint32_t(42); });
        if (c.value)
            ::setenv(OVTestMemoryLoadVariable, c.value, 1);
        else
            ::unsetenv(OVTestMemoryLoadVariable);
        EXPECT_EQ(OVTakeTestMemoryLoad(), c.taken);
        EXPECT_EQ(ov::ProcessMemoryLoad(), c.load);
    }
    if (had)
        ::setenv(OVTestMemoryLoadVariable, had->c_str(), 1);
    else
        ::unsetenv(OVTestMemoryLoadVariable);
    ov::SetProcessMemoryLoadSource(before);
}

}  // namespace
