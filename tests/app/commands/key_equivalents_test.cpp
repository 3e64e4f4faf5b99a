// Menu key equivalents in the toolkit's accelerator form.

#include "app/commands/key_equivalents.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyEquivalents, ModifiersMapAndKeysKeepTheirNames)
{
    struct CCase {
        const char* key;
        const char* mask;
        const char* accelerator;
    } cases[] = {{"s", "", "<Control>s"},
                 {"s", "Cmd+Shift", "<Control><Shift>s"},
                 {"f", "Cmd+Option", "<Control><Alt>f"},
                 {",", "Cmd", "<Control>comma"},
                 {"F2", "none", "F2"},
                 {"F2", "Shift", "<Shift>F2"},
                 {"F12", "none", "F12"},
                 {"e", "Cmd", "<Control>e"},
                 {"", "Cmd", ""},
                 {"x", "Hyper", ""}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.mask);
        EXPECT_EQ(OVAcceleratorOf(c.key, c.mask), c.accelerator);
    }
}

}  // namespace
