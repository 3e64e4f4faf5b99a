// Menu key equivalents as key strings, and their accelerators at the menu model's edge.

#include "app/commands/key_equivalents.h"

#include "app/commands/keys/key_strings.h"
#include "app/shell/strings.h"

#include <gtest/gtest.h>

namespace {

// Runs each menu key and modifier mask through two chained conversions, first to a key string and
// then from that same string to an accelerator, so a wrong first step usually fails both checks.
TEST(KeyEquivalents, ModifiersMapAndKeysKeepTheirNames)
{
    struct CCase {
        const char* key;
        // An empty mask means the default Cmd, giving "@s", while "none" means no modifier; an
        // unknown name such as "Hyper" empties the whole result.
        const char* mask;
        // Prefixes precede the key in fixed order, so "Cmd+Shift" yields "$@s"; F2 at U+F705 puts
        // F12 ten later, at U+F70F.
        const char* keyString;
        const char* accelerator;
    } cases[] = {{"s", "", "@s", "<Control>s"},
                 {"s", "Cmd+Shift", "$@s", "<Control><Shift>s"},
                 {"f", "Cmd+Option", "~@f", "<Control><Alt>f"},
                 {",", "Cmd", "@,", "<Control>comma"},
                 {"F2", "none", "\uF705", "F2"},
                 {"F2", "Shift", "$\uF705", "<Shift>F2"},
                 {"F12", "none", "\uF70F", "F12"},
                 {"e", "Cmd", "@e", "<Control>e"},
                 {"?", "Cmd", "@?", "<Control>question"},
                 {"", "Cmd", "", ""},
                 {"x", "Hyper", "", ""}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.mask);
        const std::string key = OVKeyOfMenuKey(c.key, c.mask);
        EXPECT_EQ(key, c.keyString);
        EXPECT_EQ(OVAcceleratorOfKey(Utf8ToU16(key)), c.accelerator);
    }
}

}  // namespace
