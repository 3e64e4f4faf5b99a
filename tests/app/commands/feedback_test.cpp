// The feedback form's address: the form by language, the query encoding, the pre-filled
// version, and nothing without an address.

#include "app/commands/feedback.h"

#include <gtest/gtest.h>

namespace {

// The match is on the whole string and its case: "ja-JP" and "zh-hans" both get the English form,
// as does an empty language. A caller with a regional tag has to shorten it first.
TEST(Feedback, TheFormFollowsTheLanguageExactly)
{
    struct CCase {
        const char* language;
        OVFeedbackForm form;
    } cases[] = {{"ja", OVFeedbackForm::Japanese},          {"zh-Hans", OVFeedbackForm::SimplifiedChinese},
                 {"zh-Hant", OVFeedbackForm::TraditionalChinese}, {"ko", OVFeedbackForm::English},
                 {"en-US", OVFeedbackForm::English},         {"ja-JP", OVFeedbackForm::English},
                 {"zh-hans", OVFeedbackForm::English},       {"", OVFeedbackForm::English}};
    for (const CCase& c : cases)
        EXPECT_EQ(OVFeedbackFormFor(c.language), c.form) << c.language;
}

TEST(Feedback, QueryEncodingKeepsWhatAQueryAllows)
{
    // Delimiters such as "/", "?", "=" and "&" pass through, so a value that contains "&" is not
    // protected by this function alone. Escaping works on bytes: the two UTF-8 bytes C3 A9 become
    // "%C3%A9".
    struct CCase {
        const char* text;
        const char* encoded;
    } cases[] = {{"1.2.3", "1.2.3"},
                 {"1.2 beta", "1.2%20beta"},
                 {"a/b?c=d&e", "a/b?c=d&e"},
                 {"50%", "50%25"},
                 {"\"#[]", "%22%23%5B%5D"},
                 {"\xC3\xA9", "%C3%A9"},
                 {"", ""}};
    for (const CCase& c : cases)
        EXPECT_EQ(OVPercentEncodeQuery(c.text), c.encoded) << c.text;
}

TEST(Feedback, TheAddressCarriesTheVersion)
{
    // Decoded, the parameter is {"Version":"1.2 beta, mac"}. Its quotes, braces, colon and comma
    // are all escaped, unlike the "?" and "=" around it.
    EXPECT_EQ(OVFeedbackURL("https://forms.example/f", "1.2 beta"),
              "https://forms.example/f?entry=%7B%22Version%22%3A%221.2%20beta%2C%20mac%22%7D");
    // The address already has a query, so the parameter is joined with "&" instead of "?".
    EXPECT_EQ(OVFeedbackURL("https://forms.example/f?usp=pp", "3"),
              "https://forms.example/f?usp=pp&entry=%7B%22Version%22%3A%223%2C%20mac%22%7D");
    // An empty version still gives a full address; only an empty address gives an empty result.
    EXPECT_EQ(OVFeedbackURL("https://forms.example/f", ""),
              "https://forms.example/f?entry=%7B%22Version%22%3A%22%2C%20mac%22%7D");
    EXPECT_EQ(OVFeedbackURL("", "1.0"), "") << "no address: nothing to open";
    for (OVFeedbackForm form : {OVFeedbackForm::English, OVFeedbackForm::Japanese, OVFeedbackForm::SimplifiedChinese,
                                OVFeedbackForm::TraditionalChinese})
        EXPECT_TRUE(OVFeedbackFormAddress(form).empty()) << "no form is chosen yet";
}

}  // namespace
