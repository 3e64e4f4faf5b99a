// RedactSecret: every occurrence of a credential in a text built from an answer is replaced.

#include "services/ffi/redaction.h"

#include <gtest/gtest.h>

namespace api {
namespace {

TEST(RedactSecret, EveryOccurrenceOfALongEnoughSecret)
{
    struct CCase {
        const char* text;
        const char* secret;
        const char* expected;
    };
    const CCase cases[] = {
        {"key sk-12345678 refused", "sk-12345678", "key <redacted> refused"},
        {"sk-12345678sk-12345678", "sk-12345678", "<redacted><redacted>"},
        {"a sk-12345678 b sk-12345678", "sk-12345678", "a <redacted> b <redacted>"},
        {"sk-1234567 is shorter", "sk-12345678", "sk-1234567 is shorter"},
        {"no secret here", "sk-12345678", "no secret here"},
        {"short key k appears", "k", "short key k appears"},  // under the minimum: left
        {"empty secret", "", "empty secret"},
        {"", "sk-12345678", ""},
        // A secret that holds the replacement text cannot loop.
        {"x<redacted>y", "<redacted>", "x<redacted>y"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RedactSecret(c.text, c.secret), c.expected);
    }
}

} // namespace
} // namespace api
